// The built-in functions of the script language and its named constants.
#include "ScriptValues.h"
#include "ScriptDictionary.h"

#include <kuv/codepage.h>
#include <kuv/dispatch.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kuv::script {

namespace {

using Args = std::span<const Variant>;

// ---- argument helpers -----------------------------------------------------------

bool given(Args a, std::size_t i) { return i < a.size() && !a[i].isMissing(); }
// An index past the last argument yields a missing value instead of an error, so functions with
// optional parameters can read a position without testing a.size() first.
Variant arg(Args a, std::size_t i) { return i < a.size() ? plainValue(a[i]) : Variant::missing(); }
bool isNull(const Variant& v) { return v.vt() == VT_NULL; }

// An optional numeric argument (Null is "Invalid use of Null").
std::int32_t longArg(Args a, std::size_t i, std::int32_t def) {
    // def is returned without any check, so it may be a value the caller refuses from a script.
    // Split, Mid and others pass -1 this way to mean "not given".
    if (!given(a, i)) return def;
    const Variant v = arg(a, i);
    if (isNull(v)) raise(kErrInvalidNull);
    return toLong(v);
}

// vbBinaryCompare (0) or vbTextCompare (1).
Qt::CaseSensitivity compareArg(Args a, std::size_t i) {
    const std::int32_t c = longArg(a, i, 0);
    // 2 (vbDatabaseCompare) is accepted and behaves as a text comparison; anything outside 0 to 2
    // raises.
    if (c < 0 || c > 2) raise(kErrInvalidCall);
    return c == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// Text of a string argument; Null raises 94.
QString textArg(Args a, std::size_t i) {
    const Variant v = arg(a, i);
    // A missing argument reads as empty text. Callers with another default ask given() first, as
    // Split does for its blank delimiter.
    if (v.isMissing()) return {};
    return toText(v);
}

// The reference points at the array that v holds, so the caller must keep v in a named local for
// as long as it uses the result; arrayBound, Join and Filter all do.
const SafeArray& arrayArg(const Variant& v) {
    if (!v.isArray()) raise(kErrTypeMismatch);
    if (!v.array()) raise(kErrSubscript);   // an array not dimensioned yet
    return *v.array();
}

// The parts land in elements 0 to size - 1 of a Variant array. An empty list gives an array with
// no elements, not Empty, so scripts can still loop over the result.
Variant textArray(const QStringList& parts) {
    SafeArray arr(VT_VARIANT, std::uint32_t(parts.size()), 0);
    for (qsizetype i = 0; i < parts.size(); ++i) arr.variants()[i] = Variant(parts[i]);
    return Variant(std::move(arr));
}

// ---- arrays ------------------------------------------------------------------------

Variant arrayBound(Args a, bool upper) {
    const Variant v = arg(a, 0);
    const SafeArray& arr = arrayArg(v);
    const std::int32_t dim = longArg(a, 1, 1);
    // Scripts count dimensions from 1, SafeArray from 0, hence the dim - 1 below. The test for dim
    // < 1 must come first, as a negative number cast to unsigned would become huge.
    if (dim < 1 || unsigned(dim) > arr.dims()) raise(kErrSubscript);
    return Variant(upper ? arr.ubound(unsigned(dim - 1)) : arr.lbound(unsigned(dim - 1)));
}

Variant fnUBound(BuiltinContext&, Args a) { return arrayBound(a, true); }
Variant fnLBound(BuiltinContext&, Args a) { return arrayBound(a, false); }
Variant fnIsArray(BuiltinContext&, Args a) { return Variant(arg(a, 0).isArray()); }

Variant fnArray(BuiltinContext&, Args a) {
    // The table allows Array() without arguments; the result is then an array with no elements.
    SafeArray arr(VT_VARIANT, std::uint32_t(a.size()), 0);
    for (std::size_t i = 0; i < a.size(); ++i) arr.variants()[i] = plainValue(a[i]);
    return Variant(std::move(arr));
}

Variant fnSplit(BuiltinContext&, Args a) {
    const Variant e = arg(a, 0);
    if (isNull(e)) raise(kErrInvalidNull);
    const QString text = toText(e);
    const QString delim = given(a, 1) ? textArg(a, 1) : QStringLiteral(" ");
    const std::int32_t count = longArg(a, 2, -1);
    if (count < -1) raise(kErrInvalidCall);
    const Qt::CaseSensitivity cs = compareArg(a, 3);
    QStringList parts;
    // Tested before the delimiter, so an empty text gives no elements even when the delimiter is
    // empty too. A non-empty text with an empty delimiter comes back whole as one element.
    if (text.isEmpty() || count == 0) return textArray(parts);
    if (delim.isEmpty()) return textArray({text});
    qsizetype from = 0;
    // With a limit the loop stops one part early and the rest goes in unsplit: "a,b,c" with count
    // 2 takes "a", then parts.size() is no longer below 1 and "b,c" becomes the last part.
    while (count < 0 || parts.size() < count - 1) {
        const qsizetype at = text.indexOf(delim, from, cs);
        if (at < 0) break;
        parts << text.mid(from, at - from);
        // delim is not empty here, so from moves forward on every round and the loop ends.
        from = at + delim.size();
    }
    // Also runs when the text ends in a delimiter: mid() at the very end is empty, so "a," gives
    // "a" and "".
    parts << text.mid(from);
    return textArray(parts);
}

Variant fnJoin(BuiltinContext&, Args a) {
    const Variant list = arg(a, 0);
    const SafeArray& arr = arrayArg(list);
    // The loop walks the elements by one flat index, which matches the script's order of elements
    // only for a single dimension.
    if (arr.dims() != 1) raise(kErrSubscript);
    const QString delim = given(a, 1) ? textArg(a, 1) : QStringLiteral(" ");
    QString out;
    for (std::uint32_t i = 0; i < arr.count(); ++i) {
        if (i) out += delim;
        const Variant v = arr.get(i);
        // An Empty element adds no text but keeps its delimiter: 1, Empty, 3 joined by "," gives
        // "1,,3".
        if (v.vt() != VT_EMPTY) out += toText(v);
        // Checked inside the loop so that a large array stops soon after passing the limit instead
        // of building the whole text first.
        if (out.size() > kMaxTextLength) raise(kErrOutOfStringSpace);
    }
    return Variant(out);
}

// ---- strings -----------------------------------------------------------------------

Variant fnLen(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) return Variant::null();
    // The length counts UTF-16 units, so a character stored as a surrogate pair counts as 2.
    return Variant(std::int32_t(toText(v).size()));
}

Variant leftRight(Args a, bool left) {
    const Variant v = arg(a, 0);
    const Variant n = arg(a, 1);
    // The length is judged before the text: a Null or negative length raises even when the text is
    // Null, which otherwise just gives Null.
    if (isNull(n)) raise(kErrInvalidNull);
    const std::int32_t len = toLong(n);
    if (len < 0) raise(kErrInvalidCall);
    if (isNull(v)) return Variant::null();
    const QString s = toText(v);
    // QString::left and right return the whole text when len exceeds its size, so a length that is
    // too large is no error.
    return Variant(left ? s.left(len) : s.right(len));
}

Variant fnLeft(BuiltinContext&, Args a) { return leftRight(a, true); }
Variant fnRight(BuiltinContext&, Args a) { return leftRight(a, false); }

Variant fnMid(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    const Variant st = arg(a, 1);
    if (isNull(st)) raise(kErrInvalidNull);
    const std::int32_t start = toLong(st);
    if (start < 1) raise(kErrInvalidCall);
    const std::int32_t len = longArg(a, 2, -1);
    // -1 is the internal mark for "up to the end". given() tells it from a negative length the
    // script really passed, which is refused.
    if (given(a, 2) && len < 0) raise(kErrInvalidCall);
    if (isNull(v)) return Variant::null();
    const QString s = toText(v);
    if (start > s.size()) return Variant(QString());
    // Positions are 1-based in scripts and 0-based in QString: Mid("abcdef", 3, 2) becomes
    // s.mid(2, 2), "cd".
    return Variant(len < 0 ? s.mid(start - 1) : s.mid(start - 1, len));
}

// The arguments of InStr and InStrB: [start, ]string1, string2[, compare].
struct SearchArgs {
    // 1-based; counted in characters by InStr and in bytes by InStrB.
    std::int32_t start = 1;
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    bool null = false;   // string1 or string2 is Null
    QString s1, s2;
};

// Sorts out the optional leading start for both search functions and validates everything before
// they look at the texts. When null is set, s1 and s2 stay empty and the caller returns Null.
SearchArgs searchArgs(Args a) {
    SearchArgs r;
    std::size_t first = 0;
    // With three or more arguments the first one is taken as start whatever its type, so a compare
    // mode can be passed only together with a start.
    if (a.size() >= 3) {
        const Variant s = arg(a, 0);
        if (isNull(s)) raise(kErrInvalidNull);
        r.start = toLong(s);
        if (r.start < 1) raise(kErrInvalidCall);
        first = 1;
    }
    // Fires only for fewer than two arguments, since three or more always leave room for both
    // texts. It guards calls that have not gone by the table's minimum.
    if (first + 1 >= a.size()) raise(kErrWrongArgCount);
    r.cs = compareArg(a, first + 2);
    const Variant v1 = arg(a, first), v2 = arg(a, first + 1);
    r.null = isNull(v1) || isNull(v2);
    if (!r.null) {
        r.s1 = toText(v1);
        r.s2 = toText(v2);
    }
    return r;
}

Variant fnInStr(BuiltinContext&, Args a) {
    const SearchArgs f = searchArgs(a);
    if (f.null) return Variant::null();
    const std::int32_t start = f.start;
    const Qt::CaseSensitivity cs = f.cs;
    const QString& s1 = f.s1;
    const QString& s2 = f.s2;
    // This order decides the edge case of an empty search text: InStr(2, "abc", "") gives 2, but
    // InStr(5, "abc", "") gives 0 because the start lies behind the text.
    if (start > s1.size()) return Variant(std::int32_t(0));
    if (s2.isEmpty()) return Variant(start);
    // Adding 1 turns the 0-based index into a position and the -1 for "not found" into 0: "c" in
    // "abcd" is index 2, result 3.
    return Variant(std::int32_t(s1.indexOf(s2, start - 1, cs) + 1));
}

// ---- the byte functions: a text as its UTF-16 bytes, low byte first ----------------
// A text here holds whole characters: a byte range that would split one is refused.

QString bytesToText(const QByteArray& b) {
    // Two bytes make one character, so an odd count raises: LeftB("ab", 2) gives "a" while
    // LeftB("ab", 3) fails.
    if (b.size() % 2) raise(kErrInvalidCall);
    QString out(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(char16_t(std::uint8_t(b[2 * i]) | (std::uint8_t(b[2 * i + 1]) << 8)));
    return out;
}

// The inverse of bytesToText. Shifts and masks fix the byte order as low byte first whatever the
// processor's own order is.
QByteArray textBytes(const QString& s) {
    QByteArray b(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        b[2 * i] = char(s[i].unicode() & 0xFF);
        b[2 * i + 1] = char(s[i].unicode() >> 8);
    }
    return b;
}

Variant fnLenB(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) return Variant::null();
    return Variant(std::int32_t(toText(v).size() * 2));
}

Variant fnAscB(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    const QString s = toText(v);
    if (s.isEmpty()) raise(kErrInvalidCall);
    // The first byte of the text is the low half of its first character, so U+0141 gives 0x41,
    // that is 65.
    return Variant(std::int16_t(s[0].unicode() & 0xFF));
}

Variant byteRange(Args a, int which) {   // 0 LeftB, 1 RightB, 2 MidB
    const Variant v = arg(a, 0);
    const Variant n = arg(a, 1);
    if (isNull(n)) raise(kErrInvalidNull);
    const std::int32_t first = toLong(n);
    // For MidB the number is a 1-based byte position, for LeftB and RightB a byte count, so zero
    // is allowed only for the latter two.
    if (which == 2 ? first < 1 : first < 0) raise(kErrInvalidCall);
    const std::int32_t len = which == 2 ? longArg(a, 2, -1) : 0;
    if (which == 2 && given(a, 2) && len < 0) raise(kErrInvalidCall);
    if (isNull(v)) return Variant::null();
    const QByteArray b = textBytes(toText(v));
    if (which == 0) return Variant(bytesToText(b.left(first)));
    if (which == 1) return Variant(bytesToText(b.right(first)));
    if (first > b.size()) return Variant(QString());
    // MidB("abc", 3, 2) takes b.mid(2, 2), the two bytes of "b". The result passes through
    // bytesToText, so an odd number of bytes raises here as well.
    return Variant(bytesToText(len < 0 ? b.mid(first - 1) : b.mid(first - 1, len)));
}

Variant fnLeftB(BuiltinContext&, Args a) { return byteRange(a, 0); }
Variant fnRightB(BuiltinContext&, Args a) { return byteRange(a, 1); }
Variant fnMidB(BuiltinContext&, Args a) { return byteRange(a, 2); }

Variant fnInStrB(BuiltinContext&, Args a) {
    // The byte where string2 starts in string1.
    SearchArgs f = searchArgs(a);
    if (f.null) return Variant::null();
    const std::int32_t start = f.start;
    QString& s1 = f.s1;
    QString& s2 = f.s2;
    // Bytes have no case, so a text comparison lowers both texts before they are turned into
    // bytes.
    if (f.cs == Qt::CaseInsensitive) {
        s1 = s1.toLower();
        s2 = s2.toLower();
    }
    const QByteArray b1 = textBytes(s1), b2 = textBytes(s2);
    if (start > b1.size()) return Variant(std::int32_t(0));
    if (b2.isEmpty()) return Variant(start);
    // The result is a 1-based byte position: "b" in "abc" starts at byte index 2, which gives 3
    // where InStr would give 2.
    return Variant(std::int32_t(b1.indexOf(b2, start - 1) + 1));
}

Variant fnInStrRev(BuiltinContext&, Args a) {
    const Variant v1 = arg(a, 0), v2 = arg(a, 1);
    const std::int32_t start = longArg(a, 2, -1);
    // -1 means "from the end" whether it was passed or is the default; 0 and lower numbers are
    // refused.
    if (start == 0 || start < -1) raise(kErrInvalidCall);
    const Qt::CaseSensitivity cs = compareArg(a, 3);
    if (isNull(v1) || isNull(v2)) return Variant::null();
    const QString s1 = toText(v1), s2 = toText(v2);
    const qsizetype end = start < 0 ? s1.size() : start;   // the search covers s1[0, end)
    if (end > s1.size()) return Variant(std::int32_t(0));
    if (s2.isEmpty()) return Variant(std::int32_t(end));
    if (s2.size() > end) return Variant(std::int32_t(0));
    // Cutting the text at end makes the whole match lie within the first end characters:
    // InStrRev("abcabc", "c", 5) searches "abcab" and gives 3, not 6.
    const qsizetype at = s1.left(end).lastIndexOf(s2, -1, cs);
    return Variant(std::int32_t(at + 1));
}

Variant fnReplace(BuiltinContext&, Args a) {
    const Variant e = arg(a, 0);
    if (isNull(e)) raise(kErrInvalidNull);
    const QString text = toText(e);
    const QString find = textArg(a, 1), with = textArg(a, 2);
    const std::int32_t start = longArg(a, 3, 1);
    const std::int32_t count = longArg(a, 4, -1);
    if (start < 1 || count < -1) raise(kErrInvalidCall);
    const Qt::CaseSensitivity cs = compareArg(a, 5);
    // A start behind the text gives an empty text, which agrees with the cut made on the next
    // line.
    if (start > text.size()) return Variant(QString());
    // start does more than set where the search begins: the text before it is dropped from the
    // result. Replace("abcabc", "a", "x", 4) works on "abc" and gives "xbc".
    const QString s = text.mid(start - 1);
    if (find.isEmpty() || count == 0) return Variant(s);
    QString out;
    qsizetype from = 0;
    int done = 0;
    while (count < 0 || done < count) {
        const qsizetype at = s.indexOf(find, from, cs);
        if (at < 0) break;
        // Measured before appending, so the text never grows beyond the limit by a long
        // replacement.
        if (out.size() + (at - from) + with.size() > kMaxTextLength) raise(kErrOutOfStringSpace);
        out += QStringView(s).mid(from, at - from);
        out += with;
        // The search goes on behind the match in the source, so inserted text is not searched
        // again and matches don't overlap: "aa" by "b" in "aaa" gives "ba".
        from = at + find.size();
        ++done;
    }
    out += QStringView(s).mid(from);
    return Variant(out);
}

// Strips blanks (U+0020) only; tabs and line ends stay. For a text of blanks alone the left loop
// moves b up to e, the right loop then has nothing to do, and the result is empty.
Variant trimmedText(Args a, bool left, bool right) {
    const Variant v = arg(a, 0);
    if (isNull(v)) return Variant::null();
    const QString s = toText(v);
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && s[b] == u' ') ++b;
    if (right)
        while (e > b && s[e - 1] == u' ') --e;
    return Variant(s.mid(b, e - b));
}

Variant fnTrim(BuiltinContext&, Args a) { return trimmedText(a, true, true); }
Variant fnLTrim(BuiltinContext&, Args a) { return trimmedText(a, true, false); }
Variant fnRTrim(BuiltinContext&, Args a) { return trimmedText(a, false, true); }

Variant fnLCase(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    return isNull(v) ? Variant::null() : Variant(toText(v).toLower());
}
Variant fnUCase(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    return isNull(v) ? Variant::null() : Variant(toText(v).toUpper());
}

Variant fnStrComp(BuiltinContext&, Args a) {
    const Variant v1 = arg(a, 0), v2 = arg(a, 1);
    // Read before the Null test, so a bad compare mode raises even when one of the texts is Null.
    const Qt::CaseSensitivity cs = compareArg(a, 2);
    if (isNull(v1) || isNull(v2)) return Variant::null();
    const int c = QString::compare(toText(v1), toText(v2), cs);
    // QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 for
    // the script.
    return Variant(std::int16_t(c < 0 ? -1 : (c > 0 ? 1 : 0)));
}

Variant fnStrReverse(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    QString s = toText(v);
    std::reverse(s.begin(), s.end());
    return Variant(s);
}

Variant fnSpace(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    const std::int32_t n = toLong(v);
    if (n < 0) raise(kErrInvalidCall);
    // Checked before the QString is made, so an excessive count raises a script error rather than
    // trying a huge allocation.
    if (n > kMaxTextLength) raise(kErrOutOfStringSpace);
    return Variant(QString(n, u' '));
}

QChar charFromCode(std::int32_t code, bool wide) {
    if (wide) {
        // Negative codes are accepted because AscW returns a signed Integer: U+FFFD comes out of
        // it as -3, and -3 & 0xFFFF is 0xFFFD again.
        if (code < -32768 || code > 65535) raise(kErrInvalidCall);
        return QChar(char16_t(code & 0xFFFF));
    }
    if (code < 0 || code > 255) raise(kErrInvalidCall);
    // Below 128 the code is the character; 128 to 255 depend on the ANSI code page and go through
    // fromAnsi.
    if (code < 128) return QChar(char16_t(code));
    const QString s = fromAnsi(QByteArray(1, char(code)));
    // If the conversion yields nothing, the code itself serves as the character, so the caller
    // always gets exactly one.
    return s.isEmpty() ? QChar(char16_t(code)) : s[0];
}

Variant fnString(BuiltinContext&, Args a) {
    const Variant n = arg(a, 0), c = arg(a, 1);
    if (isNull(n) || isNull(c)) return Variant::null();
    const std::int32_t count = toLong(n);
    if (count < 0) raise(kErrInvalidCall);
    if (count > kMaxTextLength) raise(kErrOutOfStringSpace);
    QChar ch;
    // A text supplies its first character, while any other type is read as a character code; an
    // empty text has no first character and raises.
    if (c.vt() == VT_BSTR) {
        if (c.bstr().isEmpty()) raise(kErrInvalidCall);
        ch = c.bstr()[0];
    } else {
        // String(3, 321) uses 321 & 255 = 65 and gives "AAA". The mask also keeps the code within
        // the range that charFromCode accepts.
        ch = charFromCode(toLong(c) & 0xFF, false);   // a code beyond 255 is taken modulo 256
    }
    return Variant(QString(count, ch));
}

Variant fnChr(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    return Variant(QString(charFromCode(toLong(v), false)));
}
Variant fnChrW(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    return Variant(QString(charFromCode(toLong(v), true)));
}

Variant fnAsc(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    const QString s = toText(v);
    if (s.isEmpty()) raise(kErrInvalidCall);
    if (s[0].unicode() < 128) return Variant(std::int16_t(s[0].unicode()));
    const QByteArray b = toAnsi(s.left(1));
    if (b.isEmpty()) return Variant(std::int16_t('?'));
    // A double-byte character puts its lead byte in the high half: bytes 82 A0 make 0x82A0, which
    // as a signed Integer is -32096.
    if (b.size() >= 2) return Variant(std::int16_t((std::uint8_t(b[0]) << 8) | std::uint8_t(b[1])));
    return Variant(std::int16_t(std::uint8_t(b[0])));
}
Variant fnAscW(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    const QString s = toText(v);
    if (s.isEmpty()) raise(kErrInvalidCall);
    // Units from 0x8000 up come out negative because the result is a 16-bit signed Integer; ChrW
    // takes them back.
    return Variant(std::int16_t(s[0].unicode()));
}

// ---- conversions ---------------------------------------------------------------------

Variant nonNull(Args a) {
    // The common entry of the conversion functions: Null is refused here, so the conversion called
    // on the result never meets it.
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    return v;
}

Variant fnCStr(BuiltinContext&, Args a) { return Variant(toText(nonNull(a))); }
Variant fnCInt(BuiltinContext&, Args a) { return Variant(toInteger(nonNull(a))); }
Variant fnCLng(BuiltinContext&, Args a) { return Variant(toLong(nonNull(a))); }
Variant fnCDbl(BuiltinContext&, Args a) { return Variant(toDouble(nonNull(a))); }
Variant fnCSng(BuiltinContext&, Args a) { return Variant(toSingle(nonNull(a))); }
Variant fnCBool(BuiltinContext&, Args a) { return Variant(toBoolean(nonNull(a))); }
Variant fnCByte(BuiltinContext&, Args a) { return Variant(toByte(nonNull(a))); }
Variant fnCDate(BuiltinContext&, Args a) { return Variant::fromDate(toDate(nonNull(a))); }
// Currency: four decimals, half to even, within the type's range (kept as a Double, as every Currency here).
Variant fnCCur(BuiltinContext&, Args a) {
    const double x = toDouble(nonNull(a));
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    if (!(std::fabs(x) <= 922337203685477.5807)) raise(kErrOverflow);
    // nearbyint follows the current rounding mode, by default half to even: 0.03125 becomes 312.5,
    // then 312, and gives 0.0312.
    return Variant(std::nearbyint(x * 10000.0) / 10000.0);
}

// ---- math --------------------------------------------------------------------------

// A number argument for the functions that keep the argument's type; a text is a Double.
Variant numberArg(Args a) {
    Variant v = arg(a, 0);
    // Null passes through so that keepType can return it, Empty counts as Integer 0, and types not
    // listed become a Double. keepType relies on this narrowing.
    switch (v.vt()) {
    case VT_NULL:
    case VT_BOOL:
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE: return v;
    case VT_EMPTY: return Variant(std::int16_t(0));
    default: return Variant(toDouble(v));
    }
}

// Applies f to the number, keeping Integer, Long, Single, Double and Date.
template <class F>
Variant keepType(const Variant& v, F f) {
    switch (v.vt()) {
    case VT_NULL: return Variant::null();
    // True counts as -1 and the result is an Integer, so Abs(True) is 1.
    case VT_BOOL: return Variant(std::int16_t(f(v.boolVal() ? -1.0 : 0.0)));
    // Casting back to the narrow type is in range for the functions used here: rounding leaves
    // whole numbers as they are, and Abs deals with the lowest Integer and Long before coming
    // here.
    case VT_UI1: return Variant(std::uint8_t(f(double(v.ui1()))));
    case VT_I2: return Variant(std::int16_t(f(double(v.i2()))));
    case VT_I4: return Variant(std::int32_t(f(double(v.i4()))));
    case VT_R4: return Variant(float(f(double(v.r4()))));
    case VT_DATE: return Variant::fromDate(f(v.date()));
    // After numberArg only a Double can arrive at this case, so r8() matches the stored type.
    default: return Variant(f(v.r8()));
    }
}

Variant fnAbs(BuiltinContext&, Args a) {
    const Variant v = numberArg(a);
    // The lowest Integer and the lowest Long have no positive counterpart in their own type, so
    // the result moves up to Long or Double.
    if (v.vt() == VT_I2 && v.i2() == INT16_MIN) return Variant(std::int32_t(32768));
    if (v.vt() == VT_I4 && v.i4() == INT32_MIN) return Variant(2147483648.0);
    // Abs turns a Date into a plain Double, unlike Int, Fix and Round, which keep it a Date.
    if (v.vt() == VT_DATE) return Variant(std::fabs(v.date()));
    return keepType(v, [](double x) { return std::fabs(x); });
}
Variant fnInt(BuiltinContext&, Args a) {
    // Int rounds down and Fix cuts toward zero, which differs for negative numbers: Int(-2.5) is
    // -3, Fix(-2.5) is -2.
    return keepType(numberArg(a), [](double x) { return std::floor(x); });
}
Variant fnFix(BuiltinContext&, Args a) {
    return keepType(numberArg(a), [](double x) { return std::trunc(x); });
}

Variant fnRound(BuiltinContext&, Args a) {
    const Variant v = numberArg(a);
    const std::int32_t digits = longArg(a, 1, 0);
    if (digits < 0) raise(kErrInvalidCall);
    if (v.vt() == VT_BOOL) return Variant(std::int16_t(v.boolVal() ? -1 : 0));
    return keepType(v, [digits](double x) {
        // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives
        // 4. FormatNumber rounds halves away from zero instead.
        if (digits == 0) return std::nearbyint(x);
        if (digits > 22) return x;
        const double p = std::pow(10.0, digits);
        const double r = std::nearbyint(x * p) / p;
        // For a very large x the product x * p can overflow to infinity. Such a number has no
        // decimals to round, so it is returned unchanged.
        return std::isfinite(r) ? r : x;
    });
}

double mathArg(Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    return toDouble(v);
}

// Turns the floating-point signals of the C functions into script errors: NaN is an invalid call,
// infinity an overflow, as for Exp(1000).
Variant mathResult(double r) {
    if (std::isnan(r)) raise(kErrInvalidCall);
    if (std::isinf(r)) raise(kErrOverflow);
    return Variant(r);
}

Variant fnSqr(BuiltinContext&, Args a) {
    const double x = mathArg(a);
    if (x < 0) raise(kErrInvalidCall);
    return Variant(std::sqrt(x));
}
Variant fnSin(BuiltinContext&, Args a) { return mathResult(std::sin(mathArg(a))); }
Variant fnCos(BuiltinContext&, Args a) { return mathResult(std::cos(mathArg(a))); }
Variant fnTan(BuiltinContext&, Args a) { return mathResult(std::tan(mathArg(a))); }
Variant fnAtn(BuiltinContext&, Args a) { return mathResult(std::atan(mathArg(a))); }
Variant fnExp(BuiltinContext&, Args a) { return mathResult(std::exp(mathArg(a))); }
Variant fnLog(BuiltinContext&, Args a) {
    const double x = mathArg(a);
    // Tested here because log(0) is minus infinity, which mathResult would report as an overflow
    // instead of an invalid call.
    if (x <= 0) raise(kErrInvalidCall);
    return Variant(std::log(x));
}

Variant fnSgn(BuiltinContext&, Args a) {
    const double x = mathArg(a);
    return Variant(std::int16_t(x > 0 ? 1 : (x < 0 ? -1 : 0)));
}

Variant radixText(Args a, const char* fmt) {
    const Variant v = arg(a, 0);
    if (isNull(v)) return Variant::null();
    std::uint32_t n = 0;
    switch (v.vt()) {
    case VT_EMPTY: n = 0; break;
    case VT_UI1: n = v.ui1(); break;
    case VT_BOOL:
    // Going through uint16_t keeps negative Integers at 16 bits: Hex of Integer -1 is FFFF, while
    // a Long -1 takes the default case and gives FFFFFFFF. True counts as -1 here.
    case VT_I2: n = std::uint16_t(v.vt() == VT_BOOL ? (v.boolVal() ? -1 : 0) : v.i2()); break;
    default: n = std::uint32_t(toLong(v)); break;
    }
    return Variant(csprintf(fmt, unsigned(n)));
}
Variant fnHex(BuiltinContext&, Args a) { return radixText(a, "%X"); }
Variant fnOct(BuiltinContext&, Args a) { return radixText(a, "%o"); }

// Rnd: the 24-bit linear congruential generator of the language's documentation.
float nextRnd(BuiltinContext& c) {
    // The 32-bit multiplication may wrap; that does no harm, as the mask keeps only the low 24
    // bits.
    c.rndSeed = (c.rndSeed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    // Dividing a 24-bit state by 2^24 gives a number from 0 up to but not including 1. A float
    // holds 24 significant bits, so the largest value is exact and cannot round up to 1.
    c.lastRnd = float(double(c.rndSeed) / 16777216.0);
    return c.lastRnd;
}

Variant fnRnd(BuiltinContext& c, Args a) {
    // Without an argument, or with a positive one, the sequence moves on; zero repeats the last
    // number; a negative one reseeds first.
    if (!given(a, 0)) return Variant(nextRnd(c));
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    const float x = toSingle(v);
    if (x == 0) return Variant(c.lastRnd);
    if (x < 0) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &x, 4);
        // The state is replaced completely, so the same negative argument gives the same number
        // again. For -1 the bits are 0xBF800000; adding the top byte 0xBF and masking gives
        // 0x8000BF.
        c.rndSeed = (bits + (bits >> 24)) & 0xFFFFFFu;
    }
    return Variant(nextRnd(c));
}

Variant fnRGB(BuiltinContext&, Args a) {
    std::int32_t c[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const Variant v = arg(a, i);
        if (isNull(v)) raise(kErrInvalidNull);
        c[i] = toLong(v);
        if (c[i] < 0) raise(kErrInvalidCall);
        // Values above 255 are clamped, not refused, while negative ones have already raised
        // above.
        c[i] = std::min(c[i], 255);
    }
    // Red sits in the low byte: RGB(255, 0, 0) is 255, equal to vbRed, and RGB(0, 0, 255) is
    // 0xFF0000, equal to vbBlue.
    return Variant(std::int32_t(c[0] | (c[1] << 8) | (c[2] << 16)));
}

// ---- inspection ------------------------------------------------------------------------

Variant fnIsNumeric(BuiltinContext&, Args a) { return Variant(isNumericValue(arg(a, 0))); }
Variant fnIsEmpty(BuiltinContext&, Args a) { return Variant(arg(a, 0).vt() == VT_EMPTY); }
Variant fnIsNull(BuiltinContext&, Args a) { return Variant(arg(a, 0).vt() == VT_NULL); }
Variant fnIsObject(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    return Variant(v.vt() == VT_DISPATCH || v.vt() == VT_UNKNOWN);
}
Variant fnIsDate(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (v.vt() == VT_DATE) return Variant(true);
    DATE d = 0;
    // Besides real dates only text that parses as one counts; a plain number gives False even
    // though the date functions accept it through toDate.
    return Variant(v.vt() == VT_BSTR && parseDateText(v.bstr(), &d));
}
Variant fnTypeName(BuiltinContext&, Args a) { return Variant(typeName(arg(a, 0))); }
Variant fnVarType(BuiltinContext&, Args a) { return Variant(std::int16_t(varType(arg(a, 0)))); }

// ---- dates and times ---------------------------------------------------------------------

// Local time of the platform's clock as an OLE date (to the millisecond).
DATE localNow() {
    const double t = systemTimeNow();
    // The conversion to local fields takes whole seconds, so the fraction is split off here and
    // added back at the end.
    const double whole = std::floor(t);
    bool ok = false;
    const LocalTimeFields f = localFieldsFromUnix(std::int64_t(whole), &ok);
    // If the local fields can't be had, the clock's value is converted directly, without the
    // local-time step.
    if (!ok) return oleDateFromUnix(t);
    // The fraction may round up to a full second, as 0.9996 does to 1.000. Capping it at 0.999
    // below keeps the time within the second that the fields describe.
    const double ms = std::round((t - whole) * 1000.0) / 1000.0;
    return oleDateFromFields(f.year, f.month, f.day, 0, 0, 0) +
           (f.hour * 3600 + f.minute * 60 + f.second + std::min(ms, 0.999)) / 86400.0;
}

// A date as a day count and a time of day that run on one line (negative dates included).
double linearDate(DATE d) {
    if (d >= 0) return d;
    const double day = std::trunc(d);
    // In an OLE date before day 0 the fraction still counts forward from midnight: -1.25 is day -1
    // at 06:00. On one line that is -1 + 0.25 = -0.75, which can be added to and compared.
    return day + std::fabs(d - day);
}
DATE oleFromLinear(double l) {
    if (l >= 0) return l;
    // The inverse of linearDate: -0.75 splits into day -1 and fraction 0.25 and becomes -1.25. A
    // whole negative day is the same in both forms.
    const double day = std::floor(l);
    const double frac = l - day;
    return frac == 0 ? day : day - frac;
}

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double dayNumber = 0;   // the whole day
    int seconds = 0;        // of the day
};

// Most date functions work on this breakdown. The time is rounded to whole seconds first, and the
// date and time fields are then taken from the same rounded value, so they agree.
DateParts partsOf(DATE d) {
    DateParts p;
    const double l = linearDate(d);
    double day = std::floor(l);
    double secs = std::nearbyint((l - day) * 86400.0);
    // A time such as 23:59:59.7 rounds to 86400 seconds, which is midnight of the next day. The
    // day must move before the calendar fields are derived from it.
    if (secs >= 86400.0) {
        day += 1;
        secs = 0;
    }
    p.dayNumber = day;
    p.seconds = int(secs);
    int h = 0, mi = 0;
    double s = 0;
    // Only the whole day goes in, so h, mi and s carry nothing useful; the time fields come from
    // p.seconds, where 3725 gives 1:02:05.
    oleDateToFields(day, &p.year, &p.month, &p.day, &h, &mi, &s);
    p.hour = p.seconds / 3600;
    p.minute = p.seconds / 60 % 60;
    p.second = p.seconds % 60;
    return p;
}

// The range of OLE dates, from 1 January 100 to the end of 31 December 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999999;

// Takes a linear value, not an OLE date, so callers can simply add days and day fractions. Passing
// a negative OLE date with a time of day would shift that time.
Variant dateOf(double linear, std::int32_t errorNumber = kErrInvalidCall) {
    const DATE d = oleFromLinear(linear);
    // The negated form refuses NaN along with dates outside the range.
    if (!(d >= kMinDate && d <= kMaxDate + 1e-9)) raise(errorNumber);
    return Variant::fromDate(d);
}

// 0 = Sunday.
int weekdayOf(double dayNumber) {
    // day 0 (30 December 1899) was a Saturday
    const long long n = (long long)std::floor(dayNumber);
    // Day 0 gives 6, Saturday, and day 2 gives 1, Monday. The second + 7 is for days before 0,
    // where % yields a negative remainder: day -8 gives -2, then 5.
    return int(((n + 6) % 7 + 7) % 7);
}

double dayFromFields(int year, int month, int day) {
    // months and days beyond their range carry over
    long long m = (long long)year * 12 + (month - 1);
    // C++ division cuts toward zero, but the year needs rounding down, hence the separate form for
    // negative m. Month 0 of 2024 gives m = 24287, so y = 2023 and mo = 12.
    const long long y = m >= 0 ? m / 12 : -((-m + 11) / 12);
    const int mo = int(m - y * 12) + 1;
    // Checked after the carry, so an unusual month may still lead to a valid year.
    if (y < 100 || y > 9999) raise(kErrInvalidCall);
    return oleDateFromFields(int(y), mo, 1, 0, 0, 0) + (double(day) - 1);
}

Variant fnNow(BuiltinContext&, Args) {
    const DateParts p = partsOf(localNow());
    // Now is cut to whole seconds through partsOf, and Date and Time use the same rounding; Timer
    // keeps the fraction.
    return Variant::fromDate(p.dayNumber + p.seconds / 86400.0);
}
Variant fnDate(BuiltinContext&, Args) { return Variant::fromDate(partsOf(localNow()).dayNumber); }
Variant fnTime(BuiltinContext&, Args) { return Variant::fromDate(partsOf(localNow()).seconds / 86400.0); }
Variant fnTimer(BuiltinContext&, Args) {
    const DATE d = localNow();
    // Seconds since midnight, taken from the unrounded clock value so that hundredths survive.
    const double t = (d - std::floor(d)) * 86400.0;
    return Variant(float(std::round(t * 100.0) / 100.0));
}

// A date argument: Null gives nullopt (the function returns Null).
std::optional<DateParts> dateArg(Args a, std::size_t i) {
    // The result is already rounded to whole seconds by partsOf. Callers must test for nullopt
    // before reading any field.
    const Variant v = arg(a, i);
    if (isNull(v)) return std::nullopt;
    return partsOf(toDate(v));
}

template <int DateParts::*F>
Variant datePart(BuiltinContext&, Args a) {
    // One template serves Year, Month, Day, Hour, Minute and Second: the member pointer F in the
    // table picks the field.
    const std::optional<DateParts> p = dateArg(a, 0);
    if (!p) return Variant::null();
    return Variant(std::int16_t((*p).*F));
}

int firstDayArg(Args a, std::size_t i) {
    std::int32_t f = longArg(a, i, 1);
    if (f < 0 || f > 7) raise(kErrInvalidCall);
    return f == 0 ? 1 : f;   // vbUseSystem: Sunday in the C locale
}

Variant fnWeekday(BuiltinContext&, Args a) {
    const std::optional<DateParts> p = dateArg(a, 0);
    // Read before the Null test, so a bad first day raises even when the date is Null.
    const int first = firstDayArg(a, 1);
    if (!p) return Variant::null();
    const int w = weekdayOf(p->dayNumber) + 1;   // 1 = Sunday
    // Counts from the chosen first day: with Monday (2) as first, a Sunday has w = 1 and gives (1
    // - 2 + 7) % 7 + 1 = 7.
    return Variant(std::int16_t((w - first + 7) % 7 + 1));
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval intervalArg(Args a) {
    // Case and surrounding blanks don't matter. Take care with the short codes: "m" is the month
    // and "n" the minute, "y" is the day of the year and "yyyy" the year.
    const QString s = textArg(a, 0).trimmed().toLower();
    if (s == u"yyyy") return Interval::Year;
    if (s == u"q") return Interval::Quarter;
    if (s == u"m") return Interval::Month;
    if (s == u"y") return Interval::DayOfYear;
    if (s == u"d") return Interval::Day;
    if (s == u"w") return Interval::Weekday;
    if (s == u"ww") return Interval::Week;
    if (s == u"h") return Interval::Hour;
    if (s == u"n") return Interval::Minute;
    if (s == u"s") return Interval::Second;
    raise(kErrInvalidCall);
}

Variant fnDateAdd(BuiltinContext&, Args a) {
    const Interval iv = intervalArg(a);
    const Variant nv = arg(a, 1);
    if (isNull(nv)) raise(kErrInvalidNull);
    const double n = toLong(nv);   // a fraction rounds to the nearest whole number
    if (std::fabs(n) > 1e8) raise(kErrInvalidCall);
    const std::optional<DateParts> p = dateArg(a, 2);
    if (!p) return Variant::null();
    const double timeOfDay = p->seconds / 86400.0;
    switch (iv) {
    case Interval::Year:
    case Interval::Quarter:
    case Interval::Month: {
        const long long months = (long long)n * (iv == Interval::Year ? 12 : (iv == Interval::Quarter ? 3 : 1));
        // Year and month run on one count of months, so carries need no special case: January 2024
        // plus 1 month is 24289, which splits into year 2024 and month 2.
        long long m = (long long)p->year * 12 + (p->month - 1) + months;
        const long long y = m / 12;
        const int mo = int(m % 12) + 1;
        // Must stay before the table lookup: a negative m can leave mo outside 1 to 12, and the
        // year is then below 100 and raises here.
        if (y < 100 || y > 9999) raise(kErrInvalidCall);
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int dim = days[mo - 1];
        if (mo == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 29;
        // The day is held to the length of the target month instead of carrying over: 31 January
        // 2024 plus one month is 29 February 2024.
        return dateOf(oleDateFromFields(int(y), mo, std::min(p->day, dim), 0, 0, 0) + timeOfDay);
    }
    case Interval::DayOfYear:
    case Interval::Day:
    // "y", "d" and "w" all add plain days; weekends are not skipped.
    case Interval::Weekday: return dateOf(p->dayNumber + n + timeOfDay);
    case Interval::Week: return dateOf(p->dayNumber + 7 * n + timeOfDay);
    case Interval::Hour:
    case Interval::Minute:
    case Interval::Second: {
        const double unit = iv == Interval::Hour ? 3600 : (iv == Interval::Minute ? 60 : 1);
        // Counting in whole seconds avoids adding up day fractions. Three hours before 01:00 is
        // 7200 seconds before midnight; floor picks the previous day and leaves 79200 seconds,
        // 22:00.
        const double total = p->dayNumber * 86400.0 + p->seconds + n * unit;
        const double day = std::floor(total / 86400.0);
        return dateOf(day + (total - day * 86400.0) / 86400.0);
    }
    }
    raise(kErrInvalidCall);
}

Variant fnDateDiff(BuiltinContext&, Args a) {
    const Interval iv = intervalArg(a);
    const std::optional<DateParts> p1 = dateArg(a, 1);
    const std::optional<DateParts> p2 = dateArg(a, 2);
    const int first = firstDayArg(a, 3);
    if (!p1 || !p2) return Variant::null();
    const DateParts& x = *p1;
    const DateParts& y = *p2;
    auto total = [](const DateParts& p) { return p.dayNumber * 86400.0 + p.seconds; };
    double r = 0;
    switch (iv) {
    // Years, quarters and months count the calendar borders crossed, not the time elapsed: 31
    // December 2023 to 1 January 2024 is one year, one quarter and one month.
    case Interval::Year: r = y.year - x.year; break;
    case Interval::Quarter: r = (y.year * 4 + (y.month - 1) / 3) - (x.year * 4 + (x.month - 1) / 3); break;
    case Interval::Month: r = (y.year * 12 + y.month) - (x.year * 12 + x.month); break;
    case Interval::DayOfYear:
    case Interval::Day: r = y.dayNumber - x.dayNumber; break;
    // "w" counts full spans of seven days, cut toward zero, so 13 days give 1; "ww" below counts
    // crossed week starts instead.
    case Interval::Weekday: r = std::trunc((y.dayNumber - x.dayNumber) / 7); break;
    case Interval::Week: {
        // the number of first days of the week after date1 up to date2
        auto weekStart = [first](double day) {
            const int w = weekdayOf(day) + 1;
            // Moves back to the first day of that week. From a Saturday to the next day, with
            // Sunday first, the two week starts lie 7 days apart, so "ww" gives 1 where "w" gives
            // 0.
            return day - ((w - first + 7) % 7);
        };
        r = (weekStart(y.dayNumber) - weekStart(x.dayNumber)) / 7;
        break;
    }
    // Hours and minutes also count borders: 10:59 to 11:01 is one hour.
    case Interval::Hour: r = std::floor(total(y) / 3600) - std::floor(total(x) / 3600); break;
    case Interval::Minute: r = std::floor(total(y) / 60) - std::floor(total(x) / 60); break;
    case Interval::Second: r = total(y) - total(x); break;
    }
    // The result is a Long, and a difference in seconds leaves its range after about 68 years.
    if (std::fabs(r) > 2147483647.0) raise(kErrOverflow);
    return Variant(std::int32_t(r));
}

Variant fnDateSerial(BuiltinContext&, Args a) {
    std::int32_t f[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const Variant v = arg(a, i);
        if (isNull(v)) raise(kErrInvalidNull);
        f[i] = toLong(v);
    }
    int year = f[0];
    // Two-digit years are completed: 0 to 29 become 2000 to 2029, and 30 to 99 become 1930 to
    // 1999.
    if (year >= 0 && year < 30) year += 2000;
    else if (year >= 30 && year < 100) year += 1900;
    // Bounding the values first keeps f[2] - 1 below from overflowing an int.
    if (f[1] < -1000000 || f[1] > 1000000 || f[2] < -10000000 || f[2] > 10000000) raise(kErrInvalidCall);
    // Extra months carry in dayFromFields, extra days by plain addition: day 0 of March 2024 is 1
    // March minus one, 29 February 2024, and month 13 is January of the next year.
    return dateOf(dayFromFields(year, f[1], 1) + (f[2] - 1));
}

Variant fnTimeSerial(BuiltinContext&, Args a) {
    double total = 0;
    const double unit[3] = {3600, 60, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        const Variant v = arg(a, i);
        if (isNull(v)) raise(kErrInvalidNull);
        // The parts are added as seconds with their signs, so they may be negative or oversized:
        // TimeSerial(12, -15, 0) is 43200 - 900 = 42300 seconds, 11:45.
        total += toLong(v) * unit[i];
    }
    return dateOf(total / 86400.0);
}

// FormatNumber(expression[, digits[, leading digit[, parentheses[, grouping]]]])
Variant fnFormatNumber(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    const double x = toDouble(v);
    std::int32_t digits = longArg(a, 1, -1);
    // -1 stands for the default of two decimals, whether it was passed or the argument was left
    // out.
    if (digits == -1) digits = 2;
    if (digits < 0 || digits > 99) raise(kErrInvalidCall);
    auto tristate = [&](std::size_t i, bool def) {
        const std::int32_t t = longArg(a, i, -2);
        // -2 (vbUseDefault) or an omitted argument takes the default; any other non-zero number
        // means yes.
        return t == -2 ? def : t != 0;
    };
    const bool leading = tristate(2, true), parens = tristate(3, false), group = tristate(4, true);
    // Half away from zero on the decimal digits.
    const QString fixed = csprintf("%.*f", std::min<int>(digits + 3, 99), std::fabs(x));
    QString text;
    {
        // round the longer text by its own digits so that 2.5 gives 3 and 0.125 gives 0.13
        const qsizetype dot = fixed.indexOf(u'.');
        QString intPart = dot < 0 ? fixed : fixed.left(dot);
        QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
        // The digits are joined without the point so that a carry can run from the decimals into
        // the whole part. The sign is already gone and returns at the end.
        QString keep = intPart + frac.left(digits);
        // fixed normally carries three spare decimals, and the first of them decides. For 0.125
        // with two digits it is "0.12500": keep is "012", the next digit is 5, and the result is
        // 0.13.
        const bool up = frac.size() > digits && frac[digits] >= u'5';
        if (up) {
            qsizetype i = keep.size() - 1;
            while (i >= 0) {
                if (keep[i] == u'9') { keep[i] = u'0'; --i; }
                else { keep[i] = QChar(keep[i].unicode() + 1); break; }
            }
            // All digits were nines: 9.995 gives keep "999", which turns into "000" and then
            // "1000".
            if (i < 0) keep.prepend(u'1');
        }
        // Computed after the carry because a digit may have been added in front: "1000" with two
        // decimals splits into "10" and "00".
        const qsizetype intLen = keep.size() - digits;
        text = keep.left(intLen);
        if (digits > 0) text += u'.' + keep.mid(intLen);
    }
    qsizetype dot = text.indexOf(u'.');
    QString intPart = dot < 0 ? text : text.left(dot);
    const QString fracPart = dot < 0 ? QString() : text.mid(dot);
    if (group) {
        // Works from the right so that a comma doesn't shift the places still to come: 1234567
        // becomes 1234,567 and then 1,234,567.
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3) intPart.insert(i, u',');
    }
    // The zero is dropped only when decimals follow, as in ".50"; without them the text would be
    // empty.
    if (!leading && intPart == u"0" && !fracPart.isEmpty()) intPart.clear();
    QString out = intPart + fracPart;
    // A negative number that rounds to nothing but zeros loses its sign: -0.001 with two decimals
    // is "0.00".
    bool zero = true;
    for (QChar c : out)
        if (c.isDigit() && c != u'0') zero = false;
    if (x < 0 && !zero) out = parens ? u'(' + out + u')' : u'-' + out;
    return Variant(out);
}

// FormatNumber's text with the currency sign after the sign or the opening parenthesis;
// a negative amount is in parentheses unless told otherwise.
Variant fnFormatCurrency(BuiltinContext& c, Args a) {
    std::vector<Variant> args(a.begin(), a.end());
    // Pads with missing values so that position 3 exists and can be set below; the padding still
    // reads as not given.
    args.resize(std::max<std::size_t>(args.size(), 4), Variant::missing());
    // An omitted or vbUseDefault argument becomes True here, since FormatNumber's own default is
    // no parentheses: -5 gives "($5.00)".
    if (!given(args, 3) || longArg(args, 3, -2) == -2) args[3] = Variant(true);
    QString text = fnFormatNumber(c, args).bstr();
    const qsizetype at = text.startsWith(u'-') || text.startsWith(u'(') ? 1 : 0;
    text.insert(at, u'$');
    return Variant(text);
}

// The number times 100 with FormatNumber's rules, and the percent sign.
Variant fnFormatPercent(BuiltinContext& c, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    std::vector<Variant> args(a.begin(), a.end());
    // Only the number is replaced; the formatting arguments go on unchanged, so 0.125 becomes
    // "12.50%".
    args[0] = Variant(toDouble(v) * 100.0);
    QString text = fnFormatNumber(c, args).bstr();
    // The percent sign belongs inside a closing parenthesis: "(12.50%)".
    if (text.endsWith(u')')) text.insert(text.size() - 1, u'%');
    else text += u'%';
    return Variant(text);
}

// Indexed by the result of weekdayOf, so Sunday must stay first.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June",
                                   "July", "August", "September", "October", "November", "December"};

Variant fnFormatDateTime(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) raise(kErrInvalidNull);
    const DATE d = toDate(v);
    const std::int32_t format = longArg(a, 1, 0);
    const DateParts p = partsOf(d);
    // On the 12-hour clock both hour 0 and hour 12 show as 12: 00:05 is "12:05:00 AM".
    const QString time = csprintf("%d:%02d:%02d %s", p.hour % 12 == 0 ? 12 : p.hour % 12, p.minute, p.second,
                                  p.hour < 12 ? "AM" : "PM");
    switch (format) {
    case 0: return Variant(dateText(d));
    case 1:
        return Variant(csprintf("%s, %s %d, %04d", kDayNames[weekdayOf(p.dayNumber)], kMonthNames[p.month - 1], p.day,
                                p.year));
    case 2: return Variant(csprintf("%d/%d/%04d", p.month, p.day, p.year));
    case 3: return Variant(time);
    case 4: return Variant(csprintf("%02d:%02d", p.hour, p.minute));
    default: raise(kErrInvalidCall);
    }
}

Variant fnMonthName(BuiltinContext&, Args a) {
    const std::int32_t m = longArg(a, 0, 0);
    if (m < 1 || m > 12) raise(kErrInvalidCall);
    const bool shortName = given(a, 1) && toBoolean(arg(a, 1));
    const QString n = QString::fromLatin1(kMonthNames[m - 1]);
    return Variant(shortName ? n.left(3) : n);
}

Variant fnWeekdayName(BuiltinContext&, Args a) {
    const std::int32_t w = longArg(a, 0, 0);
    if (w < 1 || w > 7) raise(kErrInvalidCall);
    const bool shortName = given(a, 1) && toBoolean(arg(a, 1));
    const int first = firstDayArg(a, 2);
    // Both numbers are 1-based: the first day of a week that starts on Monday is (1 - 1 + 2 - 1) %
    // 7 = 1, "Monday".
    const QString n = QString::fromLatin1(kDayNames[(w - 1 + first - 1) % 7]);
    return Variant(shortName ? n.left(3) : n);
}

// The first day of week 1 of a year by the firstweekofyear rule (1 Jan 1, 2 four days, 3 full week).
double firstWeekStart(int year, int firstDay, int rule) {
    const double jan1 = oleDateFromFields(year, 1, 1, 0, 0, 0);
    const int w = (weekdayOf(jan1) + 1 - firstDay + 7) % 7;   // days since the week began
    // The week that holds 1 January has 7 - w days in the new year and counts from four days on. 1
    // January 2021 was a Friday: with Monday first w is 4, only 3 days remain, and week 1 starts
    // on 4 January.
    if (rule == 2) return 7 - w >= 4 ? jan1 - w : jan1 - w + 7;
    // Only a week that lies wholly in the year counts, so unless 1 January is itself the first
    // day, week 1 begins with the following week.
    if (rule == 3) return w == 0 ? jan1 : jan1 - w + 7;
    return jan1 - w;
}

Variant fnDatePart(BuiltinContext&, Args a) {
    const Interval iv = intervalArg(a);
    const std::optional<DateParts> p = dateArg(a, 1);
    const int first = firstDayArg(a, 2);
    std::int32_t rule = longArg(a, 3, 1);
    if (rule < 0 || rule > 3) raise(kErrInvalidCall);
    if (rule == 0) rule = 1;
    if (!p) return Variant::null();
    switch (iv) {
    case Interval::Year: return Variant(std::int32_t(p->year));
    case Interval::Quarter: return Variant(std::int32_t((p->month - 1) / 3 + 1));
    case Interval::Month: return Variant(std::int32_t(p->month));
    case Interval::DayOfYear:
        return Variant(std::int32_t(p->dayNumber - oleDateFromFields(p->year, 1, 1, 0, 0, 0) + 1));
    case Interval::Day: return Variant(std::int32_t(p->day));
    case Interval::Weekday: return Variant(std::int32_t((weekdayOf(p->dayNumber) + 1 - first + 7) % 7 + 1));
    case Interval::Week: {
        int year = p->year;
        double start = firstWeekStart(year, first, rule);
        // Days before week 1 belong to the last week of the year before: 1 January 2021 under rule
        // 2 with Monday first is counted from 30 December 2019, 368 days back, and gives week 53.
        // The year test keeps --year from falling below 100.
        if (p->dayNumber < start && year > 100) start = firstWeekStart(--year, first, rule);
        return Variant(std::int32_t(std::floor((p->dayNumber - start) / 7) + 1));
    }
    case Interval::Hour: return Variant(std::int32_t(p->hour));
    case Interval::Minute: return Variant(std::int32_t(p->minute));
    case Interval::Second: return Variant(std::int32_t(p->second));
    }
    raise(kErrInvalidCall);
}

Variant fnDateValue(BuiltinContext&, Args a) {
    const std::optional<DateParts> p = dateArg(a, 0);
    if (!p) return Variant::null();
    return Variant::fromDate(oleFromLinear(p->dayNumber));
}

Variant fnTimeValue(BuiltinContext&, Args a) {
    const std::optional<DateParts> p = dateArg(a, 0);
    if (!p) return Variant::null();
    // Taken from the seconds of the day, so the result is a plain time of day, also for dates
    // before day 0.
    return Variant::fromDate(p->seconds / 86400.0);
}

// Filter(strings, value[, include[, compare]]): the elements that hold (or lack) the value.
Variant fnFilter(BuiltinContext&, Args a) {
    const Variant list = arg(a, 0);
    const SafeArray& arr = arrayArg(list);
    if (arr.dims() != 1) raise(kErrSubscript);
    const Variant v = arg(a, 1);
    if (isNull(v)) raise(kErrInvalidNull);
    const QString value = toText(v);
    // Leaving out include means True: keep the elements that hold the value.
    const bool include = !given(a, 2) || toBoolean(arg(a, 2));
    const Qt::CaseSensitivity cs = compareArg(a, 3);
    QStringList kept;
    for (std::uint32_t i = 0; i < arr.count(); ++i) {
        const Variant e = arr.get(i);
        if (isNull(e)) raise(kErrInvalidNull);
        const QString t = toText(e);
        // One comparison serves both modes. An empty value is contained in any text, so it keeps
        // all elements when including and none when excluding.
        if (t.contains(value, cs) == include) kept << t;
    }
    return textArray(kept);
}

// ---- message boxes and objects -----------------------------------------------------

QWidget* ownerWidget(const BuiltinContext& c) {
    // Without an owner, or when its handle leads to no window, the result is null and the box gets
    // no parent.
    if (!c.owner) return nullptr;
    Window* w = windowFromHandle(c.owner);
    return w ? w->widget() : nullptr;
}

Variant fnMsgBox(BuiltinContext& c, Args a) {
    const Variant prompt = arg(a, 0);
    if (isNull(prompt)) raise(kErrInvalidNull);
    const QString text = toText(prompt);
    // One number holds the sum of button, icon and default constants, for example vbYesNo +
    // vbQuestion = 4 + 32 = 36.
    const std::int32_t buttons = longArg(a, 1, 0);
    const QString title = given(a, 2) ? textArg(a, 2) : QStringLiteral("VBScript");
    const std::uint64_t shown = tickCount64();
    const int answer = messageBox(ownerWidget(c), text, title, std::uint32_t(buttons));
    // The time a box stayed open is added up in the context, apart from the time the script itself
    // ran; InputBox does the same.
    c.waitedMs += tickCount64() - shown;
    return Variant(std::int16_t(answer));
}

Variant fnInputBox(BuiltinContext& c, Args a) {
    const Variant prompt = arg(a, 0);
    if (isNull(prompt)) raise(kErrInvalidNull);
    const QString text = toText(prompt);
    const QString title = given(a, 1) ? textArg(a, 1) : QStringLiteral("VBScript");
    const QString def = given(a, 2) ? textArg(a, 2) : QString();
    bool ok = false;
    const std::uint64_t shown = tickCount64();
    const QString answer = inputBox(ownerWidget(c), text, title, def, &ok);
    c.waitedMs += tickCount64() - shown;
    // Cancelling gives an empty text, the same as confirming an empty entry.
    return Variant(ok ? answer : QString());
}

// Escape: every character but letters, digits and @*_+-./ as %XX or %uXXXX.
Variant fnEscape(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) return Variant::null();
    const QString text = toText(v);
    // One character grows to at most six (%uXXXX), so this single check up front makes a length
    // test inside the loop unnecessary.
    if (text.size() > kMaxTextLength / 6) raise(kErrOutOfStringSpace);
    QString out;
    out.reserve(text.size());
    static const char hex[] = "0123456789ABCDEF";
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        // strchr also finds the terminating zero of its text, so without u != 0 the character
        // U+0000 would pass unescaped. u < 128 comes first because the cast to char would cut
        // larger units.
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
            (u < 128 && std::strchr("@*_+-./", char(u)) && u != 0)) {
            out += ch;
        } else if (u < 256) {
            out += u'%';
            // The high half byte comes first: U+00E9 becomes %E9.
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 15]);
        } else {
            out += QLatin1String("%u");
            // Four digits from the highest down: U+20AC becomes %u20AC.
            for (int sh = 12; sh >= 0; sh -= 4) out += QLatin1Char(hex[(u >> sh) & 15]);
        }
    }
    return Variant(out);
}

// Unescape: %XX and %uXXXX back to their characters; anything else as it is.
Variant fnUnescape(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (isNull(v)) return Variant::null();
    const QString text = toText(v);
    // Reads n hexadecimal digits at from. It writes the result only when all n are there and
    // valid, so a damaged escape leaves ch unset and is copied as plain text.
    auto hexAt = [&](qsizetype from, int n, char16_t* out) {
        if (from + n > text.size()) return false;
        unsigned value = 0;
        for (int i = 0; i < n; ++i) {
            const int d = QChar(text[from + i]).isDigit() ? text[from + i].unicode() - u'0'
                        : (text[from + i].toUpper() >= u'A' && text[from + i].toUpper() <= u'F')
                              ? text[from + i].toUpper().unicode() - u'A' + 10 : -1;
            if (d < 0) return false;
            value = value * 16 + unsigned(d);
        }
        *out = char16_t(value);
        return true;
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t ch;
        if (text[i] == u'%') {
            // The long form is tried first. If its four digits are not there, the short form fails
            // on the "u" as well, and the percent sign is copied as it stands.
            if (i + 1 < text.size() && (text[i + 1] == u'u' || text[i + 1] == u'U') && hexAt(i + 2, 4, &ch)) {
                out += QChar(ch);
                // Together with the loop's own ++i this steps over the six characters of %uXXXX;
                // the short form skips three the same way.
                i += 5;
                continue;
            }
            if (hexAt(i + 1, 2, &ch)) {
                out += QChar(ch);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return Variant(out);
}

// The formats here are those of English (United States) only: SetLocale takes that
// locale (or the default, 0) and refuses another rather than formatting as it does not.
constexpr std::int32_t kLocaleEnUs = 1033;
Variant fnGetLocale(BuiltinContext&, Args) { return Variant(kLocaleEnUs); }
Variant fnSetLocale(BuiltinContext&, Args a) {
    const Variant v = arg(a, 0);
    if (v.vt() == VT_BSTR) {
        if (v.bstr().compare(QLatin1String("en-us"), Qt::CaseInsensitive) != 0 && !v.bstr().isEmpty())
            raise(kErrInvalidCall);
    } else if (given(a, 0)) {
        const std::int32_t id = toLong(v);
        if (id != 0 && id != kLocaleEnUs) raise(kErrInvalidCall);
    }
    // The locale can't change, so the one in effect before the call and the one after it are the
    // same number.
    return Variant(kLocaleEnUs);
}

Variant fnScriptEngine(BuiltinContext&, Args) { return Variant(QStringLiteral("VBScript")); }
Variant fnScriptEngineMajorVersion(BuiltinContext&, Args) { return Variant(std::int32_t(5)); }
Variant fnScriptEngineMinorVersion(BuiltinContext&, Args) { return Variant(std::int32_t(8)); }
Variant fnScriptEngineBuildVersion(BuiltinContext&, Args) { return Variant(std::int32_t(16384)); }

Variant fnCreateObject(BuiltinContext&, Args a) {
    const QString progId = textArg(a, 0).trimmed();
    if (progId.isEmpty()) raise(kErrCannotCreate);
    // Built-in objects take precedence: CoCreateInstance is asked only for names that
    // createBuiltinObject returns nothing for.
    if (ComPtr<IDispatch> own = createBuiltinObject(progId)) return Variant(own.get());
    ComPtr<IDispatch> obj;
    QString error;
    const HRESULT hr = CoCreateInstance(progId, &obj, &error);
    if (FAILED(hr) || !obj) raise(kErrCannotCreate);
    return Variant(obj.get());
}

// GetObject([pathname][, class]): a new object of the class for an empty path name; there are
// no running objects or files that open as objects here.
Variant fnGetObject(BuiltinContext& c, Args a) {
    const bool hasPath = given(a, 0);
    const QString path = hasPath ? textArg(a, 0) : QString();
    // An empty path with a class creates a new object; subspan(1) drops the path so that the class
    // becomes CreateObject's first argument.
    if (hasPath && path.isEmpty() && given(a, 1)) return fnCreateObject(c, a.subspan(1));
    if (!hasPath && given(a, 1)) raise(kErrCannotCreate);
    // Reached with a non-empty path, with an empty path but no class, and with no arguments at
    // all.
    raise(432);
}

}  // namespace

// Program text run while the program runs (ScriptEval.cpp).
Variant fnEval(BuiltinContext&, std::span<const Variant>);
// These stand between the two unnamed namespaces on purpose: declared inside one they would have
// internal linkage and not refer to the definitions in ScriptEval.cpp.
Variant fnExecute(BuiltinContext&, std::span<const Variant>);
Variant fnExecuteGlobal(BuiltinContext&, std::span<const Variant>);
Variant fnGetRef(BuiltinContext&, std::span<const Variant>);

namespace {

// ---- the table ---------------------------------------------------------------------

const Builtin kBuiltins[] = {
    {"Abs", 1, 1, fnAbs},
    {"Array", 0, -1, fnArray},
    {"Asc", 1, 1, fnAsc},
    {"AscB", 1, 1, fnAscB},
    {"AscW", 1, 1, fnAscW},
    {"Atn", 1, 1, fnAtn},
    {"CBool", 1, 1, fnCBool},
    {"CCur", 1, 1, fnCCur},
    {"CByte", 1, 1, fnCByte},
    {"CDate", 1, 1, fnCDate},
    {"CDbl", 1, 1, fnCDbl},
    {"Chr", 1, 1, fnChr},
    {"ChrW", 1, 1, fnChrW},
    {"CInt", 1, 1, fnCInt},
    {"CLng", 1, 1, fnCLng},
    {"Cos", 1, 1, fnCos},
    {"CreateObject", 1, 2, fnCreateObject},
    {"CSng", 1, 1, fnCSng},
    {"CStr", 1, 1, fnCStr},
    {"Date", 0, 0, fnDate},
    {"DateAdd", 3, 3, fnDateAdd},
    {"DateDiff", 3, 5, fnDateDiff},
    {"DatePart", 2, 4, fnDatePart},
    {"DateSerial", 3, 3, fnDateSerial},
    {"DateValue", 1, 1, fnDateValue},
    {"Day", 1, 1, datePart<&DateParts::day>},
    {"Escape", 1, 1, fnEscape},
    {"Eval", 1, 1, fnEval},
    {"Execute", 1, 1, fnExecute},
    {"ExecuteGlobal", 1, 1, fnExecuteGlobal},
    {"Exp", 1, 1, fnExp},
    {"Filter", 2, 4, fnFilter},
    {"Fix", 1, 1, fnFix},
    {"FormatCurrency", 1, 5, fnFormatCurrency},
    {"FormatDateTime", 1, 2, fnFormatDateTime},
    {"FormatNumber", 1, 5, fnFormatNumber},
    {"FormatPercent", 1, 5, fnFormatPercent},
    {"GetLocale", 0, 0, fnGetLocale},
    {"GetObject", 0, 2, fnGetObject},
    {"GetRef", 1, 1, fnGetRef},
    {"Hex", 1, 1, fnHex},
    {"Hour", 1, 1, datePart<&DateParts::hour>},
    {"InputBox", 1, 7, fnInputBox},
    {"InStr", 2, 4, fnInStr},
    {"InStrB", 2, 4, fnInStrB},
    {"InStrRev", 2, 4, fnInStrRev},
    {"Int", 1, 1, fnInt},
    {"IsArray", 1, 1, fnIsArray},
    {"IsDate", 1, 1, fnIsDate},
    {"IsEmpty", 1, 1, fnIsEmpty},
    {"IsNull", 1, 1, fnIsNull},
    {"IsNumeric", 1, 1, fnIsNumeric},
    {"IsObject", 1, 1, fnIsObject},
    {"Join", 1, 2, fnJoin},
    {"LBound", 1, 2, fnLBound},
    {"LCase", 1, 1, fnLCase},
    {"Left", 2, 2, fnLeft},
    {"LeftB", 2, 2, fnLeftB},
    {"Len", 1, 1, fnLen},
    {"LenB", 1, 1, fnLenB},
    {"Log", 1, 1, fnLog},
    {"LTrim", 1, 1, fnLTrim},
    {"Mid", 2, 3, fnMid},
    {"MidB", 2, 3, fnMidB},
    {"Minute", 1, 1, datePart<&DateParts::minute>},
    {"Month", 1, 1, datePart<&DateParts::month>},
    {"MonthName", 1, 2, fnMonthName},
    {"MsgBox", 1, 5, fnMsgBox},
    {"Now", 0, 0, fnNow},
    {"Oct", 1, 1, fnOct},
    {"Replace", 3, 6, fnReplace},
    {"RGB", 3, 3, fnRGB},
    {"Right", 2, 2, fnRight},
    {"RightB", 2, 2, fnRightB},
    {"Rnd", 0, 1, fnRnd},
    {"Round", 1, 2, fnRound},
    {"RTrim", 1, 1, fnRTrim},
    {"ScriptEngine", 0, 0, fnScriptEngine},
    {"ScriptEngineBuildVersion", 0, 0, fnScriptEngineBuildVersion},
    {"ScriptEngineMajorVersion", 0, 0, fnScriptEngineMajorVersion},
    {"ScriptEngineMinorVersion", 0, 0, fnScriptEngineMinorVersion},
    {"Second", 1, 1, datePart<&DateParts::second>},
    {"SetLocale", 1, 1, fnSetLocale},
    {"Sgn", 1, 1, fnSgn},
    {"Sin", 1, 1, fnSin},
    {"Space", 1, 1, fnSpace},
    {"Split", 1, 4, fnSplit},
    {"Sqr", 1, 1, fnSqr},
    {"StrComp", 2, 3, fnStrComp},
    {"String", 2, 2, fnString},
    {"StrReverse", 1, 1, fnStrReverse},
    {"Tan", 1, 1, fnTan},
    {"Time", 0, 0, fnTime},
    {"Timer", 0, 0, fnTimer},
    {"TimeSerial", 3, 3, fnTimeSerial},
    {"TimeValue", 1, 1, fnTimeValue},
    {"Trim", 1, 1, fnTrim},
    {"TypeName", 1, 1, fnTypeName},
    {"UBound", 1, 2, fnUBound},
    {"UCase", 1, 1, fnUCase},
    {"Unescape", 1, 1, fnUnescape},
    {"VarType", 1, 1, fnVarType},
    {"Weekday", 1, 2, fnWeekday},
    {"WeekdayName", 1, 3, fnWeekdayName},
    {"Year", 1, 1, datePart<&DateParts::year>},
};

const QHash<QString, const Builtin*>& builtinIndex() {
    // Built once on first use. The values point into the static table, so they stay valid as long
    // as the program runs.
    static const QHash<QString, const Builtin*> index = [] {
        QHash<QString, const Builtin*> h;
        // Keys are stored in lower case, so lookups must lower the name as well. insert() replaces
        // an equal key, so of two entries with the same name the later one would win.
        for (const Builtin& b : kBuiltins) h.insert(QString::fromLatin1(b.name).toLower(), &b);
        return h;
    }();
    return index;
}

// ---- constants -----------------------------------------------------------------------

struct Constant {
    const char* name;
    // A function instead of a stored value: the Variant is made at each lookup, and the table
    // itself holds nothing but plain pointers.
    Variant (*make)();
};

// With the number as a template argument each instance is a function without parameters, which is
// the form that Constant::make needs.
template <std::int32_t N>
Variant longConst() { return Variant(N); }

template <char16_t... C>
Variant textConst() {
    const char16_t s[] = {C..., 0};
    // The length is passed explicitly so that vbNullChar becomes a text of one U+0000 character;
    // relying on the terminator would make it empty.
    return Variant(QString::fromUtf16(s, sizeof...(C)));
}

// Different names may share a value, as vbCrLf and vbNewLine do. The colours keep red in the low
// byte, matching RGB.
const Constant kConstants[] = {
    {"Empty", [] { return Variant(); }},
    {"Null", [] { return Variant::null(); }},
    {"Nothing", [] { return Variant(static_cast<IDispatch*>(nullptr)); }},
    {"True", [] { return Variant(true); }},
    {"False", [] { return Variant(false); }},
    {"vbBlack", longConst<0x000000>},
    {"vbRed", longConst<0x0000FF>},
    {"vbGreen", longConst<0x00FF00>},
    {"vbYellow", longConst<0x00FFFF>},
    {"vbBlue", longConst<0xFF0000>},
    {"vbMagenta", longConst<0xFF00FF>},
    {"vbCyan", longConst<0xFFFF00>},
    {"vbWhite", longConst<0xFFFFFF>},
    {"vbBinaryCompare", longConst<0>},
    {"vbTextCompare", longConst<1>},
    {"vbDatabaseCompare", longConst<2>},
    {"vbGeneralDate", longConst<0>},
    {"vbLongDate", longConst<1>},
    {"vbShortDate", longConst<2>},
    {"vbLongTime", longConst<3>},
    {"vbShortTime", longConst<4>},
    {"vbSunday", longConst<1>},
    {"vbMonday", longConst<2>},
    {"vbTuesday", longConst<3>},
    {"vbWednesday", longConst<4>},
    {"vbThursday", longConst<5>},
    {"vbFriday", longConst<6>},
    {"vbSaturday", longConst<7>},
    {"vbUseSystem", longConst<0>},
    {"vbUseSystemDayOfWeek", longConst<0>},
    {"vbFirstJan1", longConst<1>},
    {"vbFirstFourDays", longConst<2>},
    {"vbFirstFullWeek", longConst<3>},
    {"vbObjectError", longConst<std::int32_t(0x80040000u)>},
    {"vbOKOnly", longConst<0>},
    {"vbOKCancel", longConst<1>},
    {"vbAbortRetryIgnore", longConst<2>},
    {"vbYesNoCancel", longConst<3>},
    {"vbYesNo", longConst<4>},
    {"vbRetryCancel", longConst<5>},
    {"vbCritical", longConst<16>},
    {"vbQuestion", longConst<32>},
    {"vbExclamation", longConst<48>},
    {"vbInformation", longConst<64>},
    {"vbDefaultButton1", longConst<0>},
    {"vbDefaultButton2", longConst<256>},
    {"vbDefaultButton3", longConst<512>},
    {"vbDefaultButton4", longConst<768>},
    {"vbApplicationModal", longConst<0>},
    {"vbSystemModal", longConst<4096>},
    {"vbOK", longConst<1>},
    {"vbCancel", longConst<2>},
    {"vbAbort", longConst<3>},
    {"vbRetry", longConst<4>},
    {"vbIgnore", longConst<5>},
    {"vbYes", longConst<6>},
    {"vbNo", longConst<7>},
    {"vbUseDefault", longConst<-2>},
    {"vbTrue", longConst<-1>},
    {"vbFalse", longConst<0>},
    {"vbCr", textConst<u'\r'>},
    {"vbCrLf", textConst<u'\r', u'\n'>},
    {"vbFormFeed", textConst<u'\f'>},
    {"vbLf", textConst<u'\n'>},
    {"vbNewLine", textConst<u'\r', u'\n'>},
    {"vbNullChar", textConst<u'\0'>},
    {"vbNullString", [] { return Variant(QString()); }},
    {"vbTab", textConst<u'\t'>},
    {"vbVerticalTab", textConst<u'\v'>},
    {"vbEmpty", longConst<0>},
    {"vbNull", longConst<1>},
    {"vbInteger", longConst<2>},
    {"vbLong", longConst<3>},
    {"vbSingle", longConst<4>},
    {"vbDouble", longConst<5>},
    {"vbCurrency", longConst<6>},
    {"vbDate", longConst<7>},
    {"vbString", longConst<8>},
    {"vbObject", longConst<9>},
    {"vbError", longConst<10>},
    {"vbBoolean", longConst<11>},
    {"vbVariant", longConst<12>},
    {"vbDataObject", longConst<13>},
    {"vbDecimal", longConst<14>},
    {"vbByte", longConst<17>},
    {"vbArray", longConst<8192>},
};

const QHash<QString, const Constant*>& constantIndex() {
    // Works like builtinIndex: built once, keyed in lower case, pointing into the static table.
    static const QHash<QString, const Constant*> index = [] {
        QHash<QString, const Constant*> h;
        for (const Constant& c : kConstants) h.insert(QString::fromLatin1(c.name).toLower(), &c);
        return h;
    }();
    return index;
}

}  // namespace

// Finds the name whatever its case, and returns null when there is no such built-in.
const Builtin* findBuiltin(QStringView name) {
    return builtinIndex().value(name.toString().toLower(), nullptr);
}

std::span<const Builtin> builtins() { return kBuiltins; }

// nullopt means there is no such constant. That must stay distinct from the constant Empty, which
// is found and yields an empty Variant.
std::optional<Variant> findConstant(QStringView name) {
    const Constant* c = constantIndex().value(name.toString().toLower(), nullptr);
    if (!c) return std::nullopt;
    return c->make();
}

void randomize(BuiltinContext& c, const Variant& seed) {
    double d = 0;
    if (seed.isMissing()) {
        const DATE now = localNow();
        // Without a seed the seconds since midnight serve, rounded to a Single.
        d = float((now - std::floor(now)) * 86400.0);
    } else {
        d = toDouble(seed);
    }
    // The high word of the double's bits folded into the middle of the 24-bit state.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    std::uint32_t hi = std::uint32_t(bits >> 32);
    // Both halves of the high word are combined so that sign, exponent and leading digits all
    // count. Seed 1 has the high word 0x3FF00000, which gives 0x3FF0 and, shifted, 0x3FF000.
    hi = ((hi & 0xFFFFu) ^ (hi >> 16)) << 8;
    // The low byte of the old state survives, so the same seed need not start the same sequence
    // again. Calling Rnd with a negative number first sets all 24 bits and makes it repeatable.
    c.rndSeed = (c.rndSeed & 0xFFu) | (hi & 0xFFFF00u);
}

}  // namespace kuv::script
