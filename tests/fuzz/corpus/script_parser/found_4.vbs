Option Explicit
 Kxplicit
Co K = b
Const K = 2
Function F(x, ByVal y)
  If x > y Then F = x 
 K = 1
Fuplicit
 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaK = 2
Functio= --- 1
FuNct2
Functio= 1
FuNctiom a(3), b
Co Expiclit
Dimion Explicit
Co K = 1
FFuunctinctio= 1
FuNctiom a(3), b
Co Explicit
DimioQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ2
Functio= --- 1
FuNct2
Funhtio= 1
FuNctiom a(3), b
Co Expiclit
Dimion ExFunctio= 1
FuNctiom a(3), b
Co Expiclit
Dimion Explicit
Co Ktiom a(3), b
Co Explicit
Dimion Explicit
 K = 1
Functio= 1
FuNctiom a(3), b
Co Explici7+t
 a888(3),  - K = 2
Frr.RaWiOp K = 2
Frr.RaWi- y Else F = y - x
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
Functm a(3), b
Co Explicit
Dimion Explicit
 plicit
Co K = 1
FFuunctinctio= 1
FuNctiom a(3), b
Co Explicit
Dimion Explicit
 K = 1
Functio= 1
FuNctiom a(3), b
Co Explici7+t
 a888(3),  - K = 2
Frr.RaWiOp K = 2
Frr.RaWi- y Else F = y - x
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
