Option Explicit
Dim a(3), b
Const K = 2
Function F(x, ByVal y)
  If x > y Then F = x - y Else F = y - x
End Function
Sub Main()
  For i = 0 To 3: a(i) = F(i, K): Next
  Select Case a(1)
  Case 1, 2: b = "x" & a(1)
  Case Else: b = Empty
  End Select
End Sub
