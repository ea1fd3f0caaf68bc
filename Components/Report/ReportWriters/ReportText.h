#pragma once
// Template filling and the path texts of the report writers. Paths are Windows
// text ("C:\dir\f.txt"); a POSIX path ("/dir/f.txt") is taken as absolute.
#include "ReportValues.h"

#include <QString>

#include <functional>

namespace kuv::report {

// "&" + name + "/&".
QString Marker(const QString& name);
// Every marker of every variable, in table order, replaced by its value; text
// just inserted is not searched again for the same marker.
QString FillMarkers(QString text, const std::vector<ReportVariable>& values);
// Leftover markers ("&", a name without "&" or a line break, "/&") become "-".
QString RemoveLeftoverMarkers(QString text);
// The occurrences of a marker (all, or the first only) replaced by a text.
QString ReplaceMarker(QString text, const QString& name, const QString& with, bool all);

// The file name part of a path (after its last separator).
QString FileNamePart(const QString& path);
// The text after the last "." of the file name; empty without one.
QString FileExtension(const QString& path);
bool HasExtension(const QString& path);
// stem + "(k)" + extension for k = 2, 3, ... : the first name for which exists is false.
QString MakeNumberedFileName(const QString& path, const std::function<bool(const QString&)>& exists);
// A relative path against the current directory (see the report's rules: "..\"
// steps up, a bare name goes into the directory, "dir\name" stays relative).
QString ResolveRelativePath(const QString& path, const QString& currentDir);
// A text inside a double-quoted script string literal: every quote doubled.
QString ScriptString(const QString& text);
// Characters a report name may not hold.
bool HasForbiddenNameChar(const QString& name);

} // namespace kuv::report
