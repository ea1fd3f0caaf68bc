Optio2
Function F(x, ByVal y)
  If x > y Then F = x uMain()
  For i = 0 To 3: a(i) = F(i, K): Next
  Select Case a(1)
  Case 1, 2: b = "x" & a(1)se a(1)
  C ݬelect Case a(1)
  Case 1, 2: b = "x" & a(1)snd With
Do While x > 0: x = x \ 2
 rr.Raise 5
ReDim Prese a(1)
  Case 1, 2: b = "x" & a(1)
  Case Elsase 1, 2: b = "x" & a(1)
  Case Else: b = Empty
  An dSelect
1)
  Case 1, 2: b = "x" & a(1)
  Case Elsase 1, 2: b = "x" & a(1)
  se Elsase 1, 2: b = "x" & a(1)
  Case Else: b = Empty
  AE.d SSub
