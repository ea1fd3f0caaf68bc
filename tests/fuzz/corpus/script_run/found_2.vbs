Dim ah)
ReDim a( a()
ReDim a(5)
For E1, .5, Null, Empty)
 r 3.5, 
 r  a(5)
For E1, .5, Null, Empty)
 r 3.5, 
 r = r &3.5, Null5)
For E1, .5, Null, Empty)
 r al y)
  If x > y Then F = x - Main()
 3.5, 
 r = r &3.5, Null,a(5= r &3.5, Null5)
For E1, .5, Null, Empty)
 r al y)
  If x > y Then F = x - y Else F = y - e
End Function
Sub Main()
  For i = 0 To 3: a(i) = F(i, K): Next
  Select Case a(1)
  Case 1 2: b = "x" & a(1)
  Main()
 3.5, 
 r = r &3.5, Null,a(5)
Fo+++++++++++++eName(v)
Next
x = 4
o.Twice+++++++++++++U+++)e
