#include "ResultNames.h"

#include <kuv/paths.h>
#include <kuv/types.h>

namespace kuv::analyzers {

namespace {

bool isSep(QChar c) { return c == u'\\' || c == u'/'; }

bool isAbsolute(const QString& name) {
    if (name.startsWith(u'/')) return true;
    return name.size() >= 3 && name[1] == u':' && isSep(name[2]);
}

// dir + sep + rest without doubling a separator; the rest's separators become sep.
QString joined(const QString& dir, QString rest, QChar sep) {
    for (QChar& c : rest)
        if (isSep(c)) c = sep;
    while (!rest.isEmpty() && rest[0] == sep && !dir.isEmpty() && isSep(dir.back())) rest.remove(0, 1);
    if (dir.isEmpty() || isSep(dir.back()) || rest.startsWith(sep)) return dir + rest;
    return dir + sep + rest;
}

QString levels(const QString& name, const QString& dir, QChar sep) {
    const bool hasSep = name.contains(u'\\') || name.contains(u'/');
    if (!hasSep) return joined(dir, name, sep);
    if (isSep(name[0])) return joined(dir, name, sep);
    QString rest = name;
    int up = 0;
    while (rest.size() >= 3 && rest[0] == u'.' && rest[1] == u'.' && isSep(rest[2])) {
        rest.remove(0, 3);
        ++up;
    }
    if (up == 0) return name;   // a relative path with folders stays relative
    // The folder is cut
    // behind the one that leaves it `up` levels shorter, or behind the first.
    std::vector<int> seps;
    for (int i = 0; i < dir.size(); ++i)
        if (isSep(dir[i])) seps.push_back(i);
    if (seps.empty()) return joined(dir, rest, sep);
    const int n = int(seps.size());
    // A trailing separator ends no level.
    const int levelsBelow = isSep(dir.back()) ? n - 1 : n;
    const int keep = up >= levelsBelow ? 0 : levelsBelow - up;
    return joined(dir.left(seps[std::size_t(keep)] + 1), rest, sep);
}

QString nameOnly(const QString& name, const QString& dir, QChar sep) {
    int cut = int(name.size());
    while (cut > 0 && !isSep(name[cut - 1])) --cut;
    return joined(dir, name.mid(cut), sep);
}

} // namespace

QString GetFullResultFileName(const QString& name, ResultNameRule rule, const QString& currentDir) {
    if (name.isEmpty()) return name;
    QString path = name;
    if (!isAbsolute(name) && !currentDir.isEmpty() && currentDir.size() < MAX_PATH) {
        const QChar sep = winPathForm(currentDir) == WinPathForm::Posix ? QChar(u'/') : QChar(u'\\');
        path = rule == ResultNameRule::Levels ? levels(name, currentDir, sep) : nameOnly(name, currentDir, sep);
    }
    if (!path.contains(QStringLiteral(".dtu"))) path += QStringLiteral(".dtu");
    return path;
}

QString GetFullResultFileName(const QString& name, ResultNameRule rule) {
    return GetFullResultFileName(name, rule, winCurrentDirectory());
}

} // namespace kuv::analyzers
