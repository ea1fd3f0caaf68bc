Class Node
 Public nxt, v
 Private m
 Public Default Property Get Value
  Value = m
 End Property
 Property Let Value(x)
  m = x
 End Property
 Property Set Link(x)
  Set nxt = x
 End Property
 Function Walk(n)
  If n > 0 And Not nxt Is Nothing Then Walk = 1 + nxt.Walk(n - 1) Else Walk = 0
 End Function
 Sub Class_Initialize
  Set nxt = Nothing
 End Sub
 Sub Class_Terminate
  o.Value = o.Value + 1
 End Sub
End Class
Set a = New Node
Set b = New Node
Set a.Link = b
Set b.Link = a
a.Value = 3
r = a + a.Walk(5) & TypeName(a) & (a Is b)
Set a = Nothing
