Set d = CreateObject("Scripting.Dictionary")
d.CompareMode = 1
d.Add "a", 1
d("B") = Eval("d(""a"") + 1")
d.Key("a") = "c"
For Each k In d
  s = s & k & Escape(d(k))
Next
Execute "n = d.Count : d.Remove ""c"""
ExecuteGlobal "Function Twice(v)" & vbCrLf & "Twice = v * 2" & vbCrLf & "End Function"
Set f = GetRef("Twice")
x = f(n) & FormatCurrency(-1) & FormatPercent(0.5) & CCur(1.5) & Unescape("%41")
On Error Resume Next
d.Add "b", 2
d.Remove "zz"
