/*
 * Completes file names, matches them against masks, reads column widths and sends texts for the
 * blocks that work with files. MakeLogPath builds on MakeAbsolutePath, while MakeFullPath follows
 * a simpler rule of its own; MatchesWindowsMask settles the special mask endings before it hands
 * the rest to GlobMatch. The functions keep no state, but the path functions depend on the current
 * directory at the time of the call.
 */
#include "FileBlocks.h"

#include <ResolveFileName.h>
#include <TextBlocks.h>

#include <kuv/paths.h>

#include <algorithm>

namespace kuv::files {

QString MakeAbsolutePath(const QString& path) { return ResolveFileName(path, readFileNameRules()); }

QString MakeLogPath(const QString& name) {
    if (name.isEmpty()) return name;
    QString path = MakeAbsolutePath(name);
    // The whole path is searched, not just its end: "log" gains the ending, "log.txt.old" stays as
    // it is.
    if (!path.contains(QLatin1String(".txt"))) path += QLatin1String(".txt");
    return path;
}

QString MakeFullPath(const QString& name) {
    if (name.isEmpty() || name.contains(u'\\') || name.contains(u'/')) return name;
    const QString dir = winCurrentDirectory();
    if (dir.isEmpty() || dir.size() >= MAX_PATH) return name;
    const QChar sep = winPathForm(dir) == WinPathForm::Posix ? QChar(u'/') : QChar(u'\\');
    // A root such as "C:\" already ends with its separator, and a second one must not be added.
    if (dir.endsWith(sep)) return dir + name;
    return dir + sep + name;
}

namespace {

// '*' and '?' over case-folded texts; a '*' is retried one character further on a mismatch.
bool GlobMatch(const QString& name, const QString& mask) {
    const QString n = name.toCaseFolded(), m = mask.toCaseFolded();
    qsizetype i = 0, j = 0, star = -1, resume = 0;
    while (i < n.size()) {
        // The test against '*' keeps a star in the mask from being used up as an ordinary
        // character when the name holds one too.
        if (j < m.size() && (m[j] == u'?' || (m[j] != u'*' && m[j] == n[i]))) {
            ++i;
            ++j;
        } else if (j < m.size() && m[j] == u'*') {
            star = j++;
            resume = i;
        } else if (star >= 0) {
            // Lets the last star swallow one character more and starts again behind it. For
            // "abcbd" against "a*bd" the first "b" matches but "c" is not "d", so the star grows
            // over "bc" and the second "b" fits. Going back to earlier stars is not needed.
            j = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    while (j < m.size() && m[j] == u'*') ++j;
    return j == m.size();
}

} // namespace

bool MatchesWindowsMask(const QString& name, const QString& mask) {
    if (mask.isEmpty() || name.isEmpty()) return false;
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*")) return true;
    // "a.*" is tried as "a" here, for names without an extension; "a.txt" fails this test and is
    // matched by the full mask at the end.
    if (mask.endsWith(QLatin1String(".*")) && GlobMatch(name, mask.chopped(2))) return true;
    if (mask.size() > 1 && mask.endsWith(u'.') && !mask.endsWith(QLatin1String("*.*")))
        return !name.contains(u'.') && GlobMatch(name, mask.chopped(1));
    return GlobMatch(name, mask);
}

std::optional<int> ReadWidth(const QString& piece) {
    constexpr int kMaxWidth = 32767;
    int i = 0;
    const int n = int(piece.size());
    while (i < n && piece[i].isSpace()) ++i;
    bool negative = false;
    if (i < n && (piece[i] == u'-' || piece[i] == u'+')) negative = piece[i++] == u'-';
    const int first = i;
    long long v = 0;
    while (i < n && piece[i] >= u'0' && piece[i] <= u'9') {
        // Capping at each digit keeps v at 327679 or less before the cut, so a long row of digits
        // cannot overflow.
        v = std::min<long long>(v * 10 + (piece[i].unicode() - u'0'), kMaxWidth);
        ++i;
    }
    // A lone sign or blanks give nothing, which differs from a width of 0: "-5" gives 0 and "12px"
    // gives 12.
    if (i == first) return std::nullopt;
    return negative ? 0 : int(v);
}

void SendText(CKuvBasicOle& block, std::int32_t contact, const QString& text, ValueRecord& record) {
    const QString copy = text;
    // The record points at the copy during the call, so a receiver must take the text before it
    // returns.
    text::sendTextRecord(block, contact, copy, record);
    record.payload.pointer = nullptr;   // the copy is gone
}

} // namespace kuv::files
