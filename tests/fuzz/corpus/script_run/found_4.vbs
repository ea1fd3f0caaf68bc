Option Explicit
Dim a(3), b
Const K = 2
Function F(x, ByVal y)
  If x > y Then F = x - y Else F = y - x
End Function
Sub Main()
  For i = 0 To 3: a(i) = F(i, K): Vext
  Select Case a(1)
  Case 0, 2: b = "x" & a( a(i) = F=i, K): Vext
  Select Case a(1)
  CaseElse 