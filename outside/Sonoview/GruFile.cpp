// ".gru" pictures written and read.
#include <GruFile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kuv::sonoview {

namespace {

// The CR LF is part of the signature: a copy whose line ends were converted no longer matches, and
// readGru refuses it. The array has no terminating zero, so sizeof gives exactly the eight bytes
// to write and compare.
constexpr char kMagic[8] = {'K', 'U', 'V', 'G', 'R', 'U', '\r', '\n'};
constexpr std::uint32_t kVersion = 1;

void putBytes(QByteArray& out, const void* p, std::size_t n) { out.append(static_cast<const char*>(p), qsizetype(n)); }

// The type of v sets the width in the file, so callers cast counts to std::uint32_t first.
// Big-endian hosts reverse the bytes: a 32-bit 1 is stored as 01 00 00 00 on every machine.
template <class T>
void put(QByteArray& out, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
    putBytes(out, b, sizeof(T));
}

// Walks forward through the bytes. The getters compare with left() before they touch the target or
// m_pos, so m_pos stays within the array and the subtraction in left() cannot wrap. It keeps a
// reference, so the array must outlive the reader.
class Reader {
public:
    explicit Reader(const QByteArray& b) : m_b(b) {}
    template <class T>
    bool get(T* v) {
        if (left() < sizeof(T)) return false;
        unsigned char b[sizeof(T)];
        std::memcpy(b, m_b.constData() + m_pos, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
        std::memcpy(v, b, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }
    bool floats(std::vector<float>* out, std::size_t n) {
        // Dividing the bytes left, instead of multiplying n, cannot overflow: 10 bytes left hold 2
        // floats, so n = 3 is refused before the resize.
        if (left() / sizeof(float) < n) return false;
        out->resize(n);
        for (std::size_t i = 0; i < n; ++i) get(&(*out)[i]);
        return true;
    }
    bool bytes(QByteArray* out, std::size_t n) {
        if (left() < n) return false;
        *out = m_b.mid(qsizetype(m_pos), qsizetype(n));
        m_pos += n;
        return true;
    }
    std::size_t left() const { return std::size_t(m_b.size()) - m_pos; }

private:
    const QByteArray& m_b;
    std::size_t m_pos = 0;
};

// Returns false so that a caller can store the reason and leave in one statement; error may be
// null.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

} // namespace

// Checks the bounds that readGru checks, then builds the bytes in a local array. *out is assigned
// at the very end, so a refusal leaves it as it was.
bool writeGru(const GruPicture& pic, QByteArray* out, QString* error) {
    if (pic.points < 1 || pic.points > kGruMaxPoints) return fail(error, QStringLiteral("points per line out of bounds"));
    if (pic.lines.size() > kGruMaxLines || std::uint64_t(pic.points) * pic.lines.size() > kGruMaxValues)
        return fail(error, QStringLiteral("too many lines"));
    if (std::uint32_t(pic.texts.size()) > kGruMaxTexts) return fail(error, QStringLiteral("too many text lines"));
    if (!pic.xValues.empty() && pic.xValues.size() != pic.points)
        return fail(error, QStringLiteral("the X values are not one per point"));
    for (const GruLine& l : pic.lines)
        if (l.values.size() != pic.points) return fail(error, QStringLiteral("a line is not points long"));
    QByteArray b;
    b.reserve(qsizetype(64 + pic.lines.size() * (8 + 4 * std::size_t(pic.points))));
    putBytes(b, kMagic, sizeof kMagic);
    // From here the order and width of the puts are the file layout, and readGru must read the
    // same sequence.
    put(b, kVersion);
    put(b, pic.points);
    put(b, std::uint32_t(pic.lines.size()));
    put(b, std::uint32_t(pic.xValues.empty() ? 0 : 1));
    put(b, pic.xStart);
    put(b, pic.xEnd);
    put(b, pic.lineInterval);
    put(b, pic.lowLevel);
    put(b, pic.highLevel);
    put(b, std::uint32_t(pic.texts.size()));
    for (const QString& t : pic.texts) {
        const QByteArray u = t.toUtf8();
        // The limit counts UTF-8 bytes, not characters.
        if (std::uint32_t(u.size()) > kGruMaxTextBytes) return fail(error, QStringLiteral("a text line is too long"));
        put(b, std::uint32_t(u.size()));
        b.append(u);
    }
    for (float x : pic.xValues) put(b, x);
    for (const GruLine& l : pic.lines) {
        put(b, l.stamp);
        for (float v : l.values) put(b, v);
    }
    *out = std::move(b);
    return true;
}

// Decodes into a local picture and moves it to *out after the last check, so a refused file
// changes nothing there. Each count is bounded before it drives a loop or an allocation.
bool readGru(const QByteArray& bytes, GruPicture* out, QString* error) {
    Reader r(bytes);
    QByteArray magic;
    if (!r.bytes(&magic, sizeof kMagic) || std::memcmp(magic.constData(), kMagic, sizeof kMagic) != 0)
        return fail(error, QStringLiteral("not a picture file"));
    std::uint32_t version = 0, points = 0, lines = 0, flags = 0, texts = 0;
    if (!r.get(&version) || !r.get(&points) || !r.get(&lines) || !r.get(&flags))
        return fail(error, QStringLiteral("the header is cut off"));
    if (version != kVersion) return fail(error, QStringLiteral("version %1 is not known").arg(version));
    if (points < 1 || points > kGruMaxPoints) return fail(error, QStringLiteral("points per line out of bounds"));
    // The product needs 64 bits: 500000 points by 10000 lines is 5,000,000,000, which would wrap
    // in 32 bits and could pass the test.
    if (lines > kGruMaxLines || std::uint64_t(points) * lines > kGruMaxValues)
        return fail(error, QStringLiteral("too many lines"));
    // Bit 0 is the one flag in use, so a value of 2 or more is refused rather than read with the
    // wrong layout.
    if (flags > 1) return fail(error, QStringLiteral("unknown flags"));
    GruPicture p;
    p.points = points;
    if (!r.get(&p.xStart) || !r.get(&p.xEnd) || !r.get(&p.lineInterval) || !r.get(&p.lowLevel) ||
        !r.get(&p.highLevel) || !r.get(&texts))
        return fail(error, QStringLiteral("the header is cut off"));
    if (texts > kGruMaxTexts) return fail(error, QStringLiteral("too many text lines"));
    for (std::uint32_t i = 0; i < texts; ++i) {
        std::uint32_t n = 0;
        QByteArray u;
        if (!r.get(&n)) return fail(error, QStringLiteral("text line %1 is cut off").arg(i + 1));
        if (n > kGruMaxTextBytes) return fail(error, QStringLiteral("text line %1 is too long").arg(i + 1));
        if (!r.bytes(&u, n)) return fail(error, QStringLiteral("text line %1 is cut off").arg(i + 1));
        p.texts << QString::fromUtf8(u);
    }
    // Everything after the texts has a known size: check it before allocating.
    const std::uint64_t need = (flags & 1 ? 4ull * points : 0) + std::uint64_t(lines) * (8 + 4ull * points);
    // With 3 points, 2 lines and X values, need is 12 + 2 * (8 + 12) = 52 bytes, and exactly that
    // many must be left.
    if (r.left() < need) return fail(error, QStringLiteral("the picture is cut off"));
    if (r.left() > need) return fail(error, QStringLiteral("bytes after the last line"));
    // The reads below ignore their results because the size check has already proved that they
    // fit.
    if (flags & 1) r.floats(&p.xValues, points);
    p.lines.resize(lines);
    for (GruLine& l : p.lines) {
        r.get(&l.stamp);
        r.floats(&l.values, points);
    }
    *out = std::move(p);
    return true;
}

} // namespace kuv::sonoview
