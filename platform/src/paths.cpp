#include <kuv/paths.h>
#include <kuv/settings.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace kuv {

namespace {

bool isSep(QChar c) { return c == u'\\' || c == u'/'; }
bool isLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool hasDrive(const QString& p) { return p.size() >= 2 && isLetter(p[0]) && p[1] == u':'; }

QStringList splitSegments(const QString& s, bool posix) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == u'/' || (!posix && s[i] == u'\\')) {
            if (i > start) out << s.mid(start, i - start);
            start = i + 1;
        }
    }
    return out;
}

// Applies "." and ".."; keepUp: leading ".." stay (relative paths).
QStringList collapse(const QStringList& in, bool keepUp) {
    QStringList out;
    for (const QString& seg : in) {
        if (seg == u".") continue;
        if (seg == u"..") {
            if (!out.isEmpty() && out.last() != u"..") out.removeLast();
            else if (keepUp) out << seg;
            continue;
        }
        out << seg;
    }
    return out;
}

QString dataHome() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!base.startsWith(u'/')) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base;
}

QString joinPosix(const QString& root, const QString& name) {
    return root.endsWith(u'/') ? root + name : root + u'/' + name;
}

// root + parts; when that does not exist, missing components matched case-insensitively.
QString matchCase(const QString& root, const QStringList& parts) {
    QString exact = parts.isEmpty() ? root : joinPosix(root, parts.join(u'/'));
    if (parts.isEmpty() || QFileInfo::exists(exact)) return exact;
    QString cur = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString next = joinPosix(cur, parts[i]);
        if (!QFileInfo::exists(next)) {
            const QStringList entries = QDir(cur).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            auto it = std::find_if(entries.begin(), entries.end(), [&](const QString& e) {
                return e.compare(parts[i], Qt::CaseInsensitive) == 0;
            });
            if (it == entries.end()) return joinPosix(cur, parts.mid(i).join(u'/'));
            next = joinPosix(cur, *it);
        }
        cur = next;
    }
    return cur;
}

std::mutex g_cwdMutex;
QString g_cwd;   // empty: follow the POSIX working directory

} // namespace

WinPathForm winPathForm(const QString& p) {
    if (p.isEmpty()) return WinPathForm::Empty;
    if (p[0] == u'/') return WinPathForm::Posix;
    if (p.startsWith(QLatin1String("\\\\"))) {
        if (p.startsWith(QLatin1String("\\\\?\\"))) {
            QString rest = p.mid(4);
            return hasDrive(rest) && rest.size() > 2 && isSep(rest[2]) ? WinPathForm::DriveAbsolute : WinPathForm::Device;
        }
        if (p.startsWith(QLatin1String("\\\\.\\"))) return WinPathForm::Device;
        return WinPathForm::Unc;
    }
    if (p[0] == u'\\') return WinPathForm::Rooted;
    if (hasDrive(p)) return p.size() > 2 && isSep(p[2]) ? WinPathForm::DriveAbsolute : WinPathForm::DriveRelative;
    return WinPathForm::Relative;
}

bool isAbsoluteWinPath(const QString& p) {
    switch (winPathForm(p)) {
    case WinPathForm::Empty:
    case WinPathForm::Relative:
    case WinPathForm::DriveRelative: return false;
    default: return true;
    }
}

QString normalizeWinPath(const QString& p) {
    const WinPathForm form = winPathForm(p);
    QString root, rest = p;
    bool keepUp = false;
    switch (form) {
    case WinPathForm::Empty: return {};
    case WinPathForm::Device: return p;
    case WinPathForm::Posix: {
        QStringList segs = collapse(splitSegments(p, true), false);
        QString out = u'/' + segs.join(u'/');
        if (!segs.isEmpty() && p.endsWith(u'/')) out += u'/';
        return out;
    }
    case WinPathForm::DriveAbsolute:
        if (rest.startsWith(QLatin1String("\\\\?\\"))) rest = rest.mid(4);
        root = rest[0].toUpper() + QStringLiteral(":\\");
        rest = rest.mid(3);
        break;
    case WinPathForm::DriveRelative:
        root = rest[0].toUpper() + QStringLiteral(":");
        rest = rest.mid(2);
        keepUp = true;
        break;
    case WinPathForm::Rooted: root = QStringLiteral("\\"); break;
    case WinPathForm::Unc: {
        QStringList parts = splitSegments(p, false);   // server, share, ...
        // "\\\?\C:" or "\\?/C:" spells a device path oddly; collapsing it would make one.
        if (parts.value(0) == u"?" || parts.value(0) == u".") return p;
        root = QStringLiteral("\\\\") + parts.value(0);
        if (parts.size() > 1) root += u'\\' + parts[1];
        // The share's separator stays, as a trailing one does elsewhere.
        if (parts.size() > 2 || (parts.size() == 2 && isSep(p.back()))) root += u'\\';
        rest = parts.mid(2).join(u'\\');
        if (parts.size() > 2 && isSep(p.back())) rest += u'\\';
        break;
    }
    case WinPathForm::Relative: keepUp = true; break;
    }
    QStringList segs = collapse(splitSegments(rest, false), keepUp);
    // A relative path whose first name looks like a drive ("x\..\a:\b") stays relative.
    if (form == WinPathForm::Relative && !segs.isEmpty() && hasDrive(segs.first())) segs.prepend(QStringLiteral("."));
    QString out = root + segs.join(u'\\');
    if (!segs.isEmpty() && !rest.isEmpty() && isSep(rest.back())) out += u'\\';
    if (out.isEmpty()) return QStringLiteral(".");
    return out;
}

QString combineWinPath(const QString& base, const QString& more) {
    switch (winPathForm(more)) {
    case WinPathForm::Empty: return normalizeWinPath(base);
    case WinPathForm::DriveAbsolute:
    case WinPathForm::Unc:
    case WinPathForm::Device:
    case WinPathForm::Posix: return normalizeWinPath(more);
    case WinPathForm::Rooted: return normalizeWinPath(QStringLiteral("C:") + more);
    case WinPathForm::DriveRelative: {
        const QChar drive = more[0].toUpper();
        const QString tail = more.mid(2);
        const QString b = normalizeWinPath(base);
        const WinPathForm bf = winPathForm(b);
        if ((bf == WinPathForm::DriveAbsolute || bf == WinPathForm::DriveRelative) && b[0] == drive)
            return combineWinPath(b, tail);
        return normalizeWinPath(drive + QStringLiteral(":\\") + tail);
    }
    case WinPathForm::Relative: break;
    }
    const WinPathForm bf = winPathForm(base);
    if (bf == WinPathForm::Empty) return normalizeWinPath(more);
    if (bf == WinPathForm::Posix) return normalizeWinPath(base + u'/' + QString(more).replace(u'\\', u'/'));
    const bool bare = isSep(base.back()) || (bf == WinPathForm::DriveRelative && base.size() == 2);   // "X:\", "C:"
    const QString joined = bare ? base + more : base + u'\\' + more;
    return bf == WinPathForm::Device ? joined : normalizeWinPath(joined);
}

QString resolveWinPath(const QString& path, const QString& currentDir) {
    if (path.isEmpty()) return {};
    if (isAbsoluteWinPath(path)) return combineWinPath(QString(), path);
    const WinPathForm cf = winPathForm(currentDir);
    QString base = currentDir;
    if (cf != WinPathForm::DriveAbsolute && cf != WinPathForm::Unc && cf != WinPathForm::Device && cf != WinPathForm::Posix)
        base = combineWinPath(winCurrentDirectory(), currentDir);
    return combineWinPath(base, path);
}

QString resolveWinPath(const QString& path) {
    if (path.isEmpty() || isAbsoluteWinPath(path)) return resolveWinPath(path, QString());   // no current directory needed
    return resolveWinPath(path, winCurrentDirectory());
}

QString winCurrentDirectory() {
    {
        std::lock_guard lock(g_cwdMutex);
        if (!g_cwd.isEmpty()) return g_cwd;
    }
    return toWindows(QDir::currentPath());
}

bool setWinCurrentDirectory(const QString& dir) {
    if (dir.isEmpty()) {
        std::lock_guard lock(g_cwdMutex);
        g_cwd.clear();
        return true;
    }
    QString full = resolveWinPath(dir);
    QString posix = toPosix(full);
    if (posix.isEmpty() || !QFileInfo(posix).isDir()) return false;
    if (winPathForm(full) == WinPathForm::Posix) full = toWindows(posix);
    while (full.size() > 3 && full.endsWith(u'\\')) full.chop(1);
    if (full.size() > 1 && full.endsWith(u'/')) full.chop(1);
    std::lock_guard lock(g_cwdMutex);
    g_cwd = full;
    return true;
}

QString driveRoot(QChar letter) {
    if (!isLetter(letter)) return {};
    const QChar drive = letter.toUpper();
    QString set = Settings::instance().readString(QStringLiteral("Kuv\\KuvView\\Drives"), QString(drive));
    if (set.startsWith(u'/')) return QDir::cleanPath(set);
    if (drive == u'Z') return QStringLiteral("/");
    return QDir::cleanPath(dataHome() + QStringLiteral("/kuvview/drives/") + drive.toLower());
}

QString toPosix(const QString& text) {
    switch (winPathForm(text)) {
    case WinPathForm::Empty:
    case WinPathForm::Unc:
    case WinPathForm::Device: return {};
    case WinPathForm::Posix: return text;
    default: break;
    }
    const QString full = resolveWinPath(text);
    switch (winPathForm(full)) {
    case WinPathForm::Posix: return full.size() > 1 && full.endsWith(u'/') ? full.chopped(1) : full;
    case WinPathForm::DriveAbsolute: break;
    default: return {};
    }
    return matchCase(driveRoot(full[0]), splitSegments(full.mid(3), false));
}

QString toWindows(const QString& path) {
    QString p;
    switch (winPathForm(path)) {
    case WinPathForm::Empty: return {};
    case WinPathForm::Posix: p = QDir::cleanPath(path); break;
    case WinPathForm::Relative: p = QDir::cleanPath(QDir::current().absoluteFilePath(path)); break;
    default: return resolveWinPath(path);
    }
    QChar best;
    qsizetype bestLen = -1;
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        const QString root = driveRoot(QChar(c));
        const bool under = root == u"/" || p == root || p.startsWith(root + u'/');
        if (under && root.size() > bestLen) {
            best = QChar(c);
            bestLen = root.size();
        }
    }
    if (bestLen < 0) return p;
    QString rest = p.mid(bestLen);
    if (rest.startsWith(u'/')) rest.remove(0, 1);
    if (rest.contains(u'\\')) return p;
    return best + QStringLiteral(":\\") + rest.replace(u'/', u'\\');
}

bool createParentDirs(const QString& path) {
    const QString posix = winPathForm(path) == WinPathForm::Posix ? path : toPosix(path);
    if (posix.isEmpty()) return false;
    return QDir().mkpath(QFileInfo(posix).absolutePath());
}

} // namespace kuv
