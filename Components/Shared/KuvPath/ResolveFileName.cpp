/*
 * Resolves a stored file name against the current folder under a set of rules. resolved() tries
 * the cases in order, and each either returns the name untouched or joins it to the folder,
 * shortened first by leading ".." parts. ResolveFileName then adds the extension to whatever came
 * back, joined or not.
 */
#include "ResolveFileName.h"

#include <kuv/paths.h>

namespace kuv {

namespace {

bool isSep(QChar c) { return c == u'\\' || c == u'/'; }

bool takenAsItIs(const QString& name) {
    if (name.startsWith(u'/')) return true;
    return name.size() >= 3 && name[1] == u':' && isSep(name[2]);
}

// The length of a folder's root: "C:\" 3, "/" 1, none 0.
int rootLength(const QString& dir) {
    if (dir.size() >= 3 && dir[1] == u':' && isSep(dir[2])) return 3;
    if (dir.size() >= 2 && dir[1] == u':') return 2;
    if (!dir.isEmpty() && isSep(dir[0])) return 1;
    return 0;
}

// The folder with its last level taken off, never shorter than its root, without a trailing separator.
QString upOneLevel(const QString& dir) {
    const int root = rootLength(dir);
    int end = int(dir.size());
    while (end > root && isSep(dir[end - 1])) --end;
    while (end > root && !isSep(dir[end - 1])) --end;
    while (end > root && isSep(dir[end - 1])) --end;
    return dir.left(end);
}

// The folder, a separator and the rest, whose separators become the folder's.
QString joined(const QString& dir, QString rest, QChar sep) {
    for (QChar& c : rest)
        if (isSep(c)) c = sep;
    if (dir.isEmpty() || isSep(dir.back())) return dir + rest;
    return dir + sep + rest;
}

QString resolved(const QString& name, const QString& currentDir, const FileNameRules& rules) {
    if (takenAsItIs(name)) return name;
    if (currentDir.isEmpty()) return name;
    // With readFileNameRules() a folder of 259 characters still joins, while one of 260 leaves the
    // name as it was.
    if (rules.maxFolderLength >= 0 && currentDir.size() > rules.maxFolderLength) return name;
    const QChar sep = winPathForm(currentDir) == WinPathForm::Posix ? QChar(u'/') : QChar(u'\\');
    if (!name.contains(u'\\') && !name.contains(u'/')) return joined(currentDir, name, sep);
    if (name.startsWith(u'\\')) {
        QString rest = name;
        while (!rest.isEmpty() && isSep(rest[0])) rest.remove(0, 1);
        return joined(currentDir, rest, sep);
    }
    QString rest = name;
    QString dir = currentDir;
    int removed = 0;
    // Both separators are accepted here because joined() unifies them later. "..\data\x.dtu" under
    // "C:\a\b" becomes "C:\a\data\x.dtu".
    while (rest.size() >= 3 && rest[0] == u'.' && rest[1] == u'.' && isSep(rest[2])) {
        rest.remove(0, 3);
        dir = upOneLevel(dir);
        ++removed;
    }
    // Names with folders but no climb, such as "data\x.dat", end here unless the rules ask for a
    // join.
    if (removed == 0 && !rules.joinRelativeFolders) return name;
    return joined(dir, rest, sep);
}

} // namespace

FileNameRules resultFileNameRules() {
    FileNameRules r;
    r.extension = QStringLiteral(".dtu");
    return r;
}

FileNameRules readFileNameRules() {
    FileNameRules r;
    r.maxFolderLength = MAX_PATH - 1;
    return r;
}

QString ResolveFileName(const QString& name, const QString& currentDir, const FileNameRules& rules) {
    // Returning before the extension step keeps an empty name from turning into a bare ".dtu".
    if (name.isEmpty()) return name;
    QString path = resolved(name, currentDir, rules);
    // The search covers the whole path and is case-sensitive: "run" gains ".dtu", "run.dtu" stays.
    if (!rules.extension.isEmpty() && !path.contains(rules.extension)) path += rules.extension;
    return path;
}

QString ResolveFileName(const QString& name, const FileNameRules& rules) {
    return ResolveFileName(name, winCurrentDirectory(), rules);
}

} // namespace kuv
