/*
 * Completes a relative file name with a current directory. The two-argument form does the work: it
 * picks the separator from the directory's form, rewrites the name with it, drops leading
 * separators or climbs one folder per leading "..", and joins the rest. The one-argument form
 * supplies the process's directory.
 */
#include "MakeAbsolutePath.h"

#include <kuv/paths.h>

#include <algorithm>

namespace kuv {

namespace {

bool isSep(QChar c) { return c == u'\\' || c == u'/'; }

bool keptAsItIs(const QString& p) {
    if (p.isEmpty() || p[0] == u'/') return true;
    return p.size() >= 3 && p[1] == u':' && isSep(p[2]);
}

// The length of the root of a current directory: "C:\" 3, "/" 1, "\\server\share\" up to the share.
int rootLength(const QString& dir) {
    if (dir.size() >= 3 && dir[1] == u':' && isSep(dir[2])) return 3;
    if (dir.size() >= 2 && dir[1] == u':') return 2;
    if (dir.startsWith(QLatin1String("\\\\")) || dir.startsWith(QLatin1String("//"))) {
        int seps = 0;
        // The root ends after the second separator past the leading pair: "\\srv\share\dir" gives
        // 12, the length of "\\srv\share\".
        for (int i = 2; i < dir.size(); ++i)
            if (isSep(dir[i]) && ++seps == 2) return i + 1;
        return int(dir.size());
    }
    if (!dir.isEmpty() && isSep(dir[0])) return 1;
    return 0;
}

// The directory one folder up, never above its root.
QString parentOf(const QString& dir) {
    const int root = rootLength(dir);
    int end = int(dir.size());
    while (end > root && isSep(dir[end - 1])) --end;
    while (end > root && !isSep(dir[end - 1])) --end;
    while (end > root && isSep(dir[end - 1])) --end;
    // "C:\a\b" gives "C:\a", and that gives "C:\", where the root stops the cut.
    return dir.left(std::max(end, root));
}

QString joined(const QString& dir, const QString& rest, QChar sep) {
    if (rest.isEmpty()) return dir;
    if (dir.isEmpty() || isSep(dir.back())) return dir + rest;
    return dir + sep + rest;
}

} // namespace

QString MakeAbsolutePath(const QString& path, const QString& currentDir) {
    if (keptAsItIs(path) || currentDir.isEmpty()) return path;
    const QChar sep = winPathForm(currentDir) == WinPathForm::Posix ? QChar(u'/') : QChar(u'\\');
    QString rest = path;
    for (QChar& c : rest)
        if (isSep(c)) c = sep;
    QString dir = currentDir;
    // Indexing is valid because keptAsItIs() has already returned the empty name.
    if (rest[0] == sep) {
        while (!rest.isEmpty() && rest[0] == sep) rest.remove(0, 1);
    } else {
        const QString up = QStringLiteral("..") + sep;
        // Separators are unified by now, so one pattern is enough. "..\..\x" under "C:\a\b"
        // becomes "C:\x"; a ".." further inside the name stays.
        while (rest.startsWith(up)) {
            rest.remove(0, up.size());
            dir = parentOf(dir);
        }
    }
    return joined(dir, rest, sep);
}

QString MakeAbsolutePath(const QString& path) {
    if (keptAsItIs(path)) return path;
    return MakeAbsolutePath(path, winCurrentDirectory());
}

} // namespace kuv
