Class Meter
 Private Const Limit = 80, Name = "pump"
 Public Const Unit = -1.5
 Private last
 Private Function Twice(x)
  Twice = x * 2
 End Function
 Public Sub Add(v)
  Me.last = Me.Twice(v)
  If last > Limit Then last = Limit
 End Sub
 Public Property Get Value
  Value = Name & Me.last & Unit
 End Property
End Class
Set m = New Meter
m.Add 30
m.Add 50
r = m.Value & LenB(r) & AscB("A") & LeftB("Pump", 4) & MidB("Pump", 3, 2) & InStrB("Pump", "m")
Set d = GetObject("", "Scripting.Dictionary")
d.Add m.Unit, r
