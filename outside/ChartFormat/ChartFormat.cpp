/*
 * Formats chart readouts from a printf-like text without handing that text to the C library. parse
 * cuts it into pieces, each holding literal text and at most one conversion, and render walks the
 * pieces, using up one value per conversion. RenderReadout joins the two and shows the text
 * unchanged if it does not parse.
 */
#include "ChartFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kuv::chart {

std::optional<ReadoutFormat> ReadoutFormat::parse(const QString& text) {
    ReadoutFormat f;
    Piece cur;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'%') { cur.literal += c; continue; }
        if (++i >= n) return std::nullopt;
        if (text[i] == u'%') { cur.literal += u'%'; continue; }
        for (; i < n; ++i) {
            const QChar g = text[i];
            if (g == u'-') cur.left = true;
            else if (g == u'+') cur.plus = true;
            else if (g == u' ') cur.space = true;
            else if (g == u'0') cur.zero = true;
            else break;
        }
        // Reads at most two digits, so a width or precision of 100 or more rejects the whole text.
        // Without digits, out keeps its value: "%.f" therefore has precision 0, set just before
        // the call. The test against 128 shuts out digits of other scripts, which isDigit accepts.
        auto digits = [&](int& out) {
            int v = 0, count = 0;
            while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
                if (++count > 2) return false;
                v = v * 10 + (text[i].unicode() - '0');
                ++i;
            }
            if (count) out = v;
            return true;
        };
        if (!digits(cur.width)) return std::nullopt;
        if (i < n && text[i] == u'.') {
            ++i;
            cur.precision = 0;
            if (!digits(cur.precision)) return std::nullopt;
        }
        if (i >= n) return std::nullopt;
        const char16_t k = text[i].unicode();
        if (k == u'd' || k == u'i') cur.kind = 'd';
        else if (k == u'f' || k == u'g' || k == u'e') cur.kind = char(k);
        else return std::nullopt;
        cur.conversion = true;
        f.m_pieces.push_back(cur);
        ++f.m_conversions;
        // Starts afresh so that flags, width and literal text don't carry over into the next
        // conversion.
        cur = Piece{};
    }
    if (!cur.literal.isEmpty()) f.m_pieces.push_back(cur);
    return f;
}

namespace {

QString pad(QString body, const ReadoutFormat::Piece& p, bool numeric) {
    if (p.width <= body.size()) return body;
    const qsizetype fill = p.width - body.size();
    if (p.left) return body + QString(fill, u' ');
    // Zeros go between the sign and the digits: "-3.5" at width 7 becomes "-0003.5". Left
    // alignment, tested first, overrides the zero flag.
    if (p.zero && numeric) {
        const qsizetype sign = (!body.isEmpty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) ? 1 : 0;
        return body.left(sign) + QString(fill, u'0') + body.mid(sign);
    }
    return QString(fill, u' ') + body;
}

QString one(const ReadoutFormat::Piece& p, double v) {
    QString body;
    if (std::isnan(v) || std::isinf(v)) {
        body = std::isnan(v) ? QStringLiteral("nan") : QStringLiteral("inf");
        if (v < 0) body.prepend(u'-');
        else if (p.plus) body.prepend(u'+');
        return pad(body, p, false);
    }
    if (p.kind == 'd') {
        const double t = std::trunc(v);
        // Casting a double beyond the range of long long is undefined, so such values are held at
        // the limits first.
        const long long x = t >= 9.2e18 ? std::numeric_limits<long long>::max()
                          : t <= -9.2e18 ? std::numeric_limits<long long>::min() : (long long)t;
        // Negating the smallest long long would overflow, so one is added before the negation and
        // again afterwards as unsigned: -5 goes through 4 to 5.
        body = QString::number(x < 0 ? -(x + 1) + 1ULL : (unsigned long long)x);
        if (p.precision >= 0 && body.size() < p.precision) body = QString(p.precision - body.size(), u'0') + body;
        if (p.precision == 0 && x == 0) body.clear();
        if (x < 0) body.prepend(u'-');
        else if (p.plus) body.prepend(u'+');
        else if (p.space) body.prepend(u' ');
        // An explicit precision turns zero filling off, as in printf: "%05.2d" with 7 gives three
        // spaces and "07".
        return pad(body, p, p.precision < 0);
    }
    const int prec = p.precision < 0 ? 6 : p.precision;
    const std::chars_format form = p.kind == 'f' ? std::chars_format::fixed
                                 : p.kind == 'e' ? std::chars_format::scientific : std::chars_format::general;
    char buf[400];   // 99 decimals of the largest double fit
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), form, p.kind == 'g' && prec == 0 ? 1 : prec);
    body = r.ec == std::errc() ? QString::fromLatin1(buf, r.ptr - buf) : QString();
    if (p.kind != 'f') {   // the C library's exponent: a sign and at least two digits
        const qsizetype e = body.indexOf(u'e');
        if (e >= 0) {
            QString exp = body.mid(e + 1);
            const QChar sign = exp.startsWith(u'-') ? u'-' : u'+';
            if (exp.startsWith(u'-') || exp.startsWith(u'+')) exp.remove(0, 1);
            if (exp.size() < 2) exp.prepend(u'0');
            body = body.left(e + 1) + sign + exp;
        }
    }
    // The digits were made from the absolute value, so the sign is added here. signbit also
    // catches negative zero, which a comparison with 0 would miss.
    if (std::signbit(v)) body.prepend(u'-');
    else if (p.plus) body.prepend(u'+');
    else if (p.space) body.prepend(u' ');
    return pad(body, p, true);
}

} // namespace

// Missing values are shown as 0 and surplus ones are ignored: "%d of %d" with only 3 gives "3 of
// 0". A "%%" became literal text in parse and uses up no value.
QString ReadoutFormat::render(std::span<const double> values) const {
    QString out;
    std::size_t next = 0;
    for (const Piece& p : m_pieces) {
        out += p.literal;
        if (!p.conversion) continue;
        out += one(p, next < values.size() ? values[next] : 0.0);
        ++next;
    }
    return out;
}

QString RenderReadout(const QString& text, std::span<const double> values) {
    const auto f = ReadoutFormat::parse(text);
    return f ? f->render(values) : text;
}

} // namespace kuv::chart
