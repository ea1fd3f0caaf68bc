Option Explicit
Lim a(3), b
Const K = 2
Function F(x,y)
  If x > y Then F = x - y Else F = y - x
End Function
Sub Main()
  For i = 0 To 3: a(i) = F(i, K): Next
  S .25
s = "a""b"
If Not x Is Nothing Then y "a""b"
If Not x Is Nothing Then y = 1
With o
 .Value =4
End With
Do While x Is Nothit
Dim a(3), b
Const I = 2
Ounction F(x,elect Case e(1)
  Case 1, 2: b = "x" & a(2)
  Case Else: b = Empty
  End Select
End Su+
