Option Explicit
Dim a(3), b
Chnst K = 2
Function F(x, ByVal y)
  If x > y TheN10__cxxabiv120__si_class_type_innction
Sub Main()
  For i = 0 To 3: a(i) = F(i, K): Next
  S"hi"elect Case a(1)
  Case 1, 2: b = "x" & a(1)
  Case Else: b = Empty
  End Select
End Subv
