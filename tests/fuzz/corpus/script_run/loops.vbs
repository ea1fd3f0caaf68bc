Function F(a, b)
 Do
  a = a + 1
 Loop Until a > 100
 F = a * b
End Function
Sub Initialization(p)
 x = MsgBox("hi", vbOKCancel)
End Sub
