fim a()
ReDim a(5)
For Each v In Array(1, "2", 3.5, Null, Empty)
 r = r & TypeName(v)
Next
x = 4
o.TwiceFunction F(a, b)
 Do
  a = a + 1
 Loop Until a > 100
 F
 Do
  a = a + 1
 Loop Until a > 100
 F = a * b
EN10__cxxabFail
r = Err.Description
Funct.on F(a, b)
 Do
  a = a + 1
 Loop Until a > 100
 F
 Do
  a = a + 1
 Loop Until a > 100
 F = a * b
EN10__cxxabFail
r = Err.Description
Funct.on G(a, b)
 G = a & b
 x = MsgBox("hi", vbOKCancOpOptioExplicit
DiOptm a(3)2  < x - y Else ioF = yOptm a(3),   a(3)2  < x - y ElsoF = yOptm a(3),  < x - y ()
ReDim a(5)
For Each v In Array(1, "2", 3.5, Null, Empty)
 r = r & TypeName(v)
Next
x = 4
o.Twice x
o.Cel-nlse ioF = y -n E x b)
 G = a & l(2) = x
Sep p = o.Self
r = p.Value + o + Len(r)
On Error Resume Neb
 x = MsgBox("hi", vbOKCanc = a * b
EN10__cxxabFail
r = Err.Descrivtion
Funct.on G(a, b)
 G xt
o.Fail
r = Err.Description
Function G(a, b)
 G = a & b
 G = G(1, 2)
En a(5)
Fion
x
o.Cell(2) = x
Sep p = o.Self
r = p.Value + o + Len(r)
On Er= a & b
 x = MsgBox("hi", vbOKCancel)
End Sub
ror Resume Next
o.Fail
r = Err.Description
Function G(a, b)
 G = a & b
 G = G(1, 2)
En a(5)
Fion
