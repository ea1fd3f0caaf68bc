Sub A()
	x = 1 ' note
End Sub
function f(b)
 f = "s" & vbCrLf
end function
rem tail
