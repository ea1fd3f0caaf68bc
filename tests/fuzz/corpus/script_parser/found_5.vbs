Option Explicit
 Kxplicit
Co K = b
Const K = 2
Function F(x, ByVal y)
  If x > y Then F = x - y Else F = y - x
End Function
 bSuMain()
  For i = 0 To 3: a(i) = F(i, K): Next
  Select Case a(1)
  Case 1, 2: b = "x" & a(1)
  Case Else: b, b
Co Explicit
Dimion Explicit
 K = 1
Functio= 1
Futiom.a(3), b
Cicit
 K = 1
Functio= 1
Futiom.a(3), b
Co Explicit
Dimion Explici4 - K = 3
Fu Sub
