/*
 * Turns one semicolon-separated record into a MapCommand value and leaves acting on it to the
 * caller. parseMapCommand cuts the record, picks a branch by the first piece and reads the
 * arguments through the number and colour helpers, which convert in a fixed C locale. Fields are
 * filled as they are read and the kind is set last, so a record that is too short or refused ends
 * as None, possibly with some fields already filled.
 */
#include "MapCommand.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kuv::geo {

namespace {

// The C locale, so that "." is the decimal point whatever the process set.
locale_t cLocale() {
    // Made on the first call and kept for the life of the process; initialising a local static is
    // thread-safe.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// The text after leading blanks, as the narrow conversion functions read it
// (non-ASCII characters end the number anyway).
QByteArray afterBlanks(const QString& text) {
    // QChar::isSpace also accepts Unicode blanks such as U+00A0, which strtod_l would not skip in
    // the C locale.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    return text.mid(i).toUtf8();
}

bool finite(double v) { return std::isfinite(v); }

} // namespace

QStringList splitMapCommand(const QString& text) { return text.split(u';', Qt::SkipEmptyParts); }

double parseMapNumber(const QString& text, bool* ok) {
    const QByteArray s = afterBlanks(text);
    const char* begin = s.constData();
    char* end = nullptr;
    const double v = strtod_l(begin, &end, cLocale());
    // strtod_l leaves end at begin when it converts nothing, which tells a real zero from
    // unreadable text: "0" and "abc" both return 0.0, but only the first sets ok. "inf" and "nan"
    // count as read, so callers test for finite values themselves.
    const bool read = end != begin;
    if (ok) *ok = read;
    return read ? v : 0.0;
}

std::uint32_t parseMapColor(const QString& text, bool* ok) {
    if (ok) *ok = false;
    if (text.startsWith(u'#')) {
        qsizetype i = 0;
        while (i < text.size() && text[i] == u'#') ++i;
        const QByteArray s = afterBlanks(text.mid(i));
        const char* begin = s.constData();
        char* end = nullptr;
        unsigned long long v = strtoull_l(begin, &end, 16, cLocale());
        if (end == begin) return 0;
        // Capped rather than cut to its low 32 bits: "#100000000" becomes 0xFFFFFFFF, not 0.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        const auto rgb = std::uint32_t(v);
        if (ok) *ok = true;
        // Green and the top byte stay in place while the outer two colour bytes change sides:
        // "#FF8000" is read as 0x00FF8000 and returned as 0x000080FF.
        return (rgb & 0xFF00FF00u) | ((rgb & 0xFFu) << 16) | ((rgb >> 16) & 0xFFu);
    }
    bool read = false;
    const double v = parseMapNumber(text, &read);
    // Within these open bounds the truncated value lies in -2147483648..4294967295, so the casts
    // below are defined. Negative numbers wrap to their 32-bit pattern: "-1" gives 0xFFFFFFFF.
    if (!read || !finite(v) || v <= -2147483649.0 || v >= 4294967296.0) return 0;
    if (ok) *ok = true;
    return std::uint32_t(static_cast<long long>(v));
}

int mapMouseMode(const QString& word) {
    // The position in this table is the mode number, so reordering it changes the results; the
    // loop bound must match its length.
    static const char16_t* const words[] = {u"zoomin", u"zoomout", u"pan", u"select", u"none"};
    for (int i = 0; i < 5; ++i)
        if (word == QStringView(words[i])) return i;
    return -1;
}

MapCommand parseMapCommand(const QString& text) {
    MapCommand c;
    // An empty argument does not hold its place: "circle;50;30;2;;255" leaves four arguments, one
    // too few, and ends as None without an error.
    const QStringList p = splitMapCommand(text);
    if (p.isEmpty()) return c;
    const QString& word = p[0];
    // Counts the arguments without the word, so arg(1) to arg(n) exist. arg itself checks nothing;
    // each branch compares n before it reads.
    const qsizetype n = p.size() - 1;
    auto arg = [&](qsizetype i) -> const QString& { return p[i]; };

    // A finite number or a refusal naming the argument.
    auto number = [&](qsizetype i, const char* what, double* out) {
        bool ok = false;
        const double v = parseMapNumber(arg(i), &ok);
        if (!ok || !finite(v)) {
            // The callers chain these reads with && and ||, so the error names the first bad
            // argument and later ones are not read.
            c.error = QStringLiteral("\"%1\": %2 \"%3\" is not a number").arg(word, QLatin1String(what), arg(i));
            return false;
        }
        *out = v;
        return true;
    };
    // Width and colour count as 0 when they are not numbers.
    auto widthOf = [&](qsizetype i) {
        bool ok = false;
        const double v = parseMapNumber(arg(i), &ok);
        return ok && finite(v) ? v : 0.0;
    };
    auto refuse = [&] {
        c.kind = MapCommandKind::None;
        return c;
    };

    if (word == u"point") {
        if (n < 3) return c;
        if (!number(1, "latitude", &c.lat) || !number(2, "longitude", &c.lon)) return refuse();
        c.text = arg(3);
        c.kind = MapCommandKind::Point;
    } else if (word == u"circle") {
        if (n < 5) return c;
        if (!number(1, "latitude", &c.lat) || !number(2, "longitude", &c.lon) || !number(3, "radius", &c.radius))
            return refuse();
        c.width = widthOf(4);
        c.color = parseMapColor(arg(5));
        // A zero or negative radius leaves the kind at None with no error, unlike a radius that is
        // not a number.
        if (c.radius > 0) c.kind = MapCommandKind::Circle;
    } else if (word == u"text") {
        if (n < 4) return c;
        if (!number(1, "latitude", &c.lat) || !number(2, "longitude", &c.lon)) return refuse();
        c.text = arg(3);
        c.color = parseMapColor(arg(4));
        c.kind = MapCommandKind::Text;
    } else if (word == u"clear") {
        c.kind = MapCommandKind::Clear;
    } else if (word == u"goto") {
        if (n < 1) return c;
        if (arg(1) == u"start") {
            c.kind = MapCommandKind::GotoStart;
        } else if (arg(1) == u"lock") {
            c.kind = MapCommandKind::GotoLock;
        } else if (arg(1) == u"unlock") {
            c.kind = MapCommandKind::GotoUnlock;
        } else if (n >= 4) {
            // Reached when the first argument is none of the three words; with fewer than four
            // arguments the command stays None without an error.
            if (!number(1, "latitude", &c.lat) || !number(2, "longitude", &c.lon) ||
                !number(3, "latitude", &c.lat2) || !number(4, "longitude", &c.lon2))
                return refuse();
            c.kind = MapCommandKind::GotoExtents;
        }
    } else if (word == u"delete") {
        if (n < 1) return c;
        // The first argument names what to delete, so the coordinates start at 2:
        // "delete;point;50;30" has n = 3.
        if (arg(1) == u"point" && n >= 3) {
            if (!number(2, "latitude", &c.lat) || !number(3, "longitude", &c.lon)) return refuse();
            c.kind = MapCommandKind::DeletePoint;
        } else if (arg(1) == u"circle" && n >= 6) {
            if (!number(2, "latitude", &c.lat) || !number(3, "longitude", &c.lon) || !number(4, "radius", &c.radius))
                return refuse();
            c.width = widthOf(5);
            c.color = parseMapColor(arg(6));
            c.kind = MapCommandKind::DeleteCircle;
        } else if (arg(1) == u"text" && n >= 3) {
            if (!number(2, "latitude", &c.lat) || !number(3, "longitude", &c.lon)) return refuse();
            c.kind = MapCommandKind::DeleteText;
        }
    } else if (word == u"snapshot") {
        if (n >= 1) c.folder = arg(1);
        if (n >= 2) c.name = arg(2);
        if (c.name.contains(u'/') || c.name.contains(u'\\') || c.name.contains(QChar(0)) || c.name == u"." ||
            c.name == u"..") {
            c.error = QStringLiteral("\"snapshot\": the name \"%1\" is not a plain file name").arg(c.name);
            return refuse();
        }
        c.kind = MapCommandKind::Snapshot;
    } else if (word == u"mouse") {
        if (n < 1) return c;
        c.mouseMode = mapMouseMode(arg(1));
        c.kind = MapCommandKind::Mouse;
    }
    return c;
}

} // namespace kuv::geo
