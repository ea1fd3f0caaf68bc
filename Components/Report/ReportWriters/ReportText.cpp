/*
 * Fills marker templates by plain text search and works out report file paths, all on strings
 * handed in and returned, with no state kept between calls. Filling has to come before the
 * leftover pass, which turns any marker still present into a dash. The path functions share one
 * notion of where the file name starts, so dots in directory names don't count as extensions.
 */
#include "ReportText.h"

namespace kuv::report {

QString Marker(const QString& name) { return QLatin1Char('&') + name + QStringLiteral("/&"); }

QString FillMarkers(QString text, const std::vector<ReportVariable>& values) {
    // A value that itself holds the marker of a later variable is expanded when the loop reaches
    // that variable; one naming an earlier variable stays as text.
    for (const ReportVariable& v : values) text.replace(Marker(v.name), v.value);
    return text;
}

QString RemoveLeftoverMarkers(QString text) {
    const QString close = QStringLiteral("/&");
    qsizetype from = 0;
    for (;;) {
        const qsizetype a = text.indexOf(QLatin1Char('&'), from);
        if (a < 0) return text;
        const qsizetype b = text.indexOf(close, a + 1);
        // Without a closing "/&" further on, no later "&" can open a marker either.
        if (b < 0) return text;
        const QStringView name = QStringView(text).mid(a + 1, b - a - 1);
        // In "R&D &x/&" the first "&" gives the name "D &x", so the search moves on one character,
        // finds "x" and the result is "R&D -".
        if (name.contains(QLatin1Char('&')) || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'))) {
            from = a + 1;   // a stray "&": the marker, if any, starts later
            continue;
        }
        text.replace(a, b + 2 - a, QStringLiteral("-"));
        from = a + 1;
    }
}

QString ReplaceMarker(QString text, const QString& name, const QString& with, bool all) {
    const QString m = Marker(name);
    if (all) return text.replace(m, with);
    const qsizetype at = text.indexOf(m);
    if (at >= 0) text.replace(at, m.size(), with);
    return text;
}

namespace {
// Gives -1 when there is no separator, so adding 1 yields the start of the name in either case.
qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}
} // namespace

QString FileNamePart(const QString& path) { return path.mid(lastSeparator(path) + 1); }

QString FileExtension(const QString& path) {
    const QString name = FileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool HasExtension(const QString& path) { return FileNamePart(path).contains(QLatin1Char('.')); }

QString MakeNumberedFileName(const QString& path, const std::function<bool(const QString&)>& exists) {
    const qsizetype nameStart = lastSeparator(path) + 1;
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the name belongs to a directory: "C:\a.b\f" becomes "C:\a.b\f(2)".
    if (dot < nameStart) dot = path.size();
    const QString stem = path.left(dot), ext = path.mid(dot);
    QString candidate;
    for (int k = 2; k < 1000000; ++k) {
        candidate = stem + QStringLiteral("(%1)").arg(k) + ext;
        if (!exists(candidate)) break;
    }
    return candidate;
}

QString ResolveRelativePath(const QString& pathIn, const QString& currentDir) {
    if (pathIn.isEmpty() || pathIn.startsWith(QLatin1Char('/')) || pathIn.mid(1, 2) == QLatin1String(":\\") ||
        pathIn.mid(1, 2) == QLatin1String(":/"))
        return pathIn;
    QString path = pathIn;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString cur = currentDir;
    if (cur.isEmpty() || cur.size() > 259) return pathIn;
    const QChar bs = QLatin1Char('\\');
    if (path.contains(bs) && !path.startsWith(bs)) {
        qsizetype up = 0;
        while (path.startsWith(QLatin1String("..\\"))) {
            path.remove(0, 3);
            ++up;
        }
        // For "..\f.txt" in "C:\a\b", s is 2 and up is 1, so n is 2 and the cut leaves "C:\a\",
        // giving "C:\a\f.txt". More steps up than there are levels stop at the first backslash.
        const qsizetype s = cur.mid(1).count(bs);
        // Cut after the n-th backslash counted from the second character.
        const qsizetype n = up <= s ? s - up + 1 : 1;
        qsizetype at = 0, seen = 0;
        for (qsizetype i = 1; i < cur.size(); ++i)
            if (cur[i] == bs && ++seen == n) {
                at = i;
                break;
            }
        // With no step up, n is s + 1 and is never reached, so the directory is dropped and
        // "dir\name" comes back relative.
        cur = seen == n ? cur.left(at + 1) : QString();
        if (cur.endsWith(bs) && path.startsWith(bs)) path.remove(0, 1);
        return cur + path;
    }
    // The bare name gets its own backslash and the directory loses a trailing one, so exactly one
    // joins them.
    if (!path.contains(bs)) path.prepend(bs);
    if (cur.endsWith(bs)) cur.chop(1);
    return cur + path;
}

QString ScriptString(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return t;
}

bool HasForbiddenNameChar(const QString& name) {
    for (const QChar c : name)
        if (QStringView(u"*|<>?/\"\\").contains(c)) return true;
    return false;
}

} // namespace kuv::report
