Dim a()
ReDim a(5)
For Each v In Array(1, "2", 3.5, Null, Empty)
 r = r & TypeName(v)
Next
x = 4
o.Twice x
o.Cell(2) = x
Set p = o.Self
r = p.Value + o + Len(r)
On Error Resume Next
o.Fail
r = Err.Description
Function G(a, b)
 G = a & b
 G = G(1, 2)
End Function
