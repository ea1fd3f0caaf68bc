x = &HFF + &O17 + 1.5e3 - .25
s = "a""b" & _
  "c"
If Not x Is Nothing Then y = 1
With o
 .Value = 3
End With
Do While x > 0: x = x \ 2: Loop
On Error Resume Next
Err.Raise 5
ReDim Preserve a(2, 3)
