/*
 * Converts signal archives, one-channel WAVE files and number tables between their stored form and
 * sample values. An archive is a parameter text plus a headerless run of samples, so the
 * parameters come first: their format sets the sample width, and their factors turn stored numbers
 * into values. ArchiveSamples reads such a run piecewise from an open file, while archiveValues
 * converts one already in memory. Binary fields pass through getLE and putLE, which fix the byte
 * order whatever the host, and numbers in text pass through leadingNumber. Tables are decoded by
 * tableText before parseTable splits them into x and y.
 */
#include <SimFiles.h>

#include <kuv/codepage.h>
#include <kuv/paths.h>

#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace kuv::unit::simfiles {

namespace {

// Builds the value from the highest byte down, so the bytes 34 12 (hex) give 0x1234. Nothing is
// sign-extended: callers with signed samples cast through the matching width. n may be at most 4.
std::uint32_t getLE(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void putLE(QByteArray* out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out->append(char((v >> (8 * i)) & 0xFF));
}

// A number in its shortest fixed form that reads back exactly.
QByteArray plainNumber(double v) {
    // leadingNumber needs digits, so "inf" or "nan" in a file could not be read back.
    if (!std::isfinite(v)) return "0";
    // Fixed notation spells out every place, so 1e300 alone takes 301 characters.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc{} ? QByteArray(buf, int(r.ptr - buf)) : QByteArray("0");
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A number that a float holds (its magnitude under FLT_MAX).
bool floatNumber(QStringView text, double* value) {
    return leadingNumber(text, value) && std::fabs(*value) <= double(std::numeric_limits<float>::max());
}

} // namespace

// Reads a number at the start of the text and ignores whatever follows, so "1,5 kHz" gives 1.5.
// The text is first copied into a plain form that from_chars accepts, with a point for a comma. On
// failure *value keeps its old content, which parseTable has to allow for.
bool leadingNumber(QStringView text, double* value) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i])) ++i;
    std::string s;
    // A leading plus is skipped but not copied, because from_chars rejects it there.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') s += '-';
        ++i;
    }
    int digits = 0;
    for (; i < n && isDigit(text[i]); ++i, ++digits) s += char(text[i].unicode());
    if (i < n && (text[i] == u'.' || text[i] == u',')) {
        s += '.';
        for (++i; i < n && isDigit(text[i]); ++i, ++digits) s += char(text[i].unicode());
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, a lone sign or point does
    // not.
    if (digits == 0) return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string e = "e";
        if (j < n && (text[j] == u'+' || text[j] == u'-')) e += char(text[j++].unicode());
        const qsizetype from = j;
        for (; j < n && isDigit(text[j]) && j - from < 6; ++j) e += char(text[j].unicode());
        // The exponent is added only once it has a digit, so "3 e" or "3em" still reads as 3.
        if (j > from) s += e;
    }
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc{} || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// ---- signal archives -----------------------------------------------------------------------------------

SampleType ArchiveParams::type() const {
    const QString f = format.trimmed();
    if (f == QLatin1String("i2")) return SampleType::Int32;
    if (f == QLatin1String("f2")) return SampleType::Float32;
    return SampleType::Int16;
}

// A zero divisor counts as 1, so an unset factor drops out instead of giving infinity. With
// absVolt 10, gain 0, sense 2 and ampl 1 the result is 5.
double ArchiveParams::scale() const {
    const auto d = [](double v) { return v == 0 ? 1.0 : v; };
    return absVolt / d(gain) / d(sense) / d(ampl);
}

// The three types are treated differently: 16-bit samples come back as the stored integer, 32-bit
// integers are multiplied by scale() and shifted by dc, and floats are only shifted by dc. The
// pointer must have 2 or 4 readable bytes, according to type().
float ArchiveParams::value(const unsigned char* sample) const {
    switch (type()) {
    case SampleType::Int16: return float(std::int16_t(std::uint16_t(getLE(sample, 2))));
    case SampleType::Int32: return float(double(std::int32_t(getLE(sample, 4))) * scale() + dc);
    case SampleType::Float32: {
        const std::uint32_t bits = getLE(sample, 4);
        float f;
        std::memcpy(&f, &bits, 4);
        return float(dc) + f;
    }
    }
    return 0;
}

// Splits each line at its first blank into a key and a value. Unknown keys are skipped, as are
// numeric keys whose value does not start with a number, so those fields keep their defaults. If a
// key repeats, the last usable line wins.
ArchiveParams parseArchiveParams(const QByteArray& bytes) {
    QList<QByteArray> raw = bytes.left(kMaxArchiveParamBytes).split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();   // after the last line end
    ArchiveParams p;
    p.lines = int(raw.size());
    // Too few lines return early with only the line count filled in, before valid is set.
    if (p.lines < kMinArchiveLines) return p;
    p.valid = true;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r')) line.chop(1);
        const QString text = fromAnsi(line);
        // Only the first line can hold the comment, which is the text before the word COMMENT.
        // Without that word the line is parsed as an ordinary key.
        if (i == 0) {
            const qsizetype at = text.indexOf(QLatin1String("COMMENT"));
            if (at >= 0) {
                p.comment = text.left(at).trimmed();
                continue;
            }
        }
        const QString t = text.trimmed();
        qsizetype blank = 0;
        while (blank < t.size() && !isBlank(t[blank])) ++blank;
        const QString key = t.left(blank);
        const QString value = t.mid(blank).trimmed();
        double v = 0;
        const bool number = leadingNumber(value, &v);
        if (key == QLatin1String("FORMAT")) p.format = value;
        else if (key == QLatin1String("START")) p.start = value;
        else if (key == QLatin1String("DATE")) p.date = value;
        else if (key == QLatin1String("CONVERT")) p.convert = value;
        else if (!number) continue;
        else if (key == QLatin1String("GAIN")) p.gain = v;
        else if (key == QLatin1String("ABSVOLT")) p.absVolt = v;
        else if (key == QLatin1String("FRQ")) p.frq = v;
        else if (key == QLatin1String("TMI")) p.tmi = v;
        else if (key == QLatin1String("FRL")) p.frl = v;
        else if (key == QLatin1String("FRH")) p.frh = v;
        else if (key == QLatin1String("MAXLEVEL")) p.maxLevel = v;
        else if (key == QLatin1String("SENSE")) p.sense = v;
        else if (key == QLatin1String("AMPL")) p.ampl = v;
        else if (key == QLatin1String("REFER")) p.refer = v;
        else if (key == QLatin1String("DC")) p.dc = v;
        else if (key == QLatin1String("CHANNEL") && std::fabs(v) < 2e9) p.channel = std::int32_t(v);
    }
    return p;
}

// Writes the keys parseArchiveParams looks for, with the comment first because it is recognised
// only there. The differing number of spaces after the keys does not matter on reading, since
// values are trimmed.
QByteArray archiveParamBytes(const ArchiveParams& p) {
    QByteArray out;
    const auto line = [&](const char* key, const QByteArray& value) { out += key + value + "\r\n"; };
    out += toAnsi(p.comment) + " COMMENT\r\n";
    line("GAIN ", plainNumber(p.gain));
    line("ABSVOLT ", plainNumber(p.absVolt));
    line("FRQ  ", plainNumber(p.frq));
    line("TMI ", plainNumber(p.tmi));
    line("FRL ", plainNumber(p.frl));
    line("FRH ", plainNumber(p.frh));
    line("FORMAT ", toAnsi(p.format));
    line("START  ", toAnsi(p.start));
    line("DATE  ", toAnsi(p.date));
    line("MAXLEVEL ", plainNumber(p.maxLevel));
    line("SENSE ", plainNumber(p.sense));
    line("CONVERT ", toAnsi(p.convert));
    line("AMPL ", plainNumber(p.ampl));
    line("REFER ", plainNumber(p.refer));
    line("DC ", plainNumber(p.dc));
    line("CHANNEL ", QByteArray::number(p.channel));
    return out;
}

// Takes numbers as they are to be stored; scale() and dc are not undone here. Integers are clamped
// before rounding so that the narrowing cast cannot wrap: 40000 as Int16 is stored as 32767, the
// bytes FF 7F.
QByteArray archiveSampleBytes(SampleType type, const std::vector<double>& raw) {
    QByteArray out;
    for (double v : raw) {
        switch (type) {
        case SampleType::Int16: putLE(&out, std::uint16_t(std::int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)))), 2); break;
        case SampleType::Int32:
            putLE(&out, std::uint32_t(std::int32_t(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)))), 4);
            break;
        case SampleType::Float32: {
            const float f = float(v);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            putLE(&out, bits, 4);
            break;
        }
        }
    }
    return out;
}

// The division drops an incomplete sample at the end: 7 bytes of 2-byte samples give 3 values.
std::vector<float> archiveValues(const ArchiveParams& p, const QByteArray& bytes) {
    const int b = p.sampleBytes();
    std::vector<float> out(std::size_t(bytes.size() / b));
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = p.value(d + k * std::size_t(b));
    return out;
}

// Pads to at least four digits: channel 7 gives "sig0007" and 12345 gives "sig12345". The
// extension is appended as it stands, so it must bring its own dot.
QString archiveFileName(std::int32_t channel, const char* extension) {
    return QString::asprintf("sig%04d", int(channel)) + QLatin1String(extension);
}

QString archivePath(const QString& folder, std::int32_t channel, const char* extension) {
    // A backslash anywhere or a colon as second character marks a Windows path, which decides the
    // separator added when the folder does not already end in one.
    const bool windows = folder.contains(u'\\') || (folder.size() >= 2 && folder[1] == u':');
    const QChar sep = windows ? u'\\' : u'/';
    QString out = folder;
    if (!out.endsWith(u'\\') && !out.endsWith(u'/')) out += sep;
    return out + archiveFileName(channel, extension);
}

// True means only that the file was read and parsed; a text with too few lines still returns true,
// so look at out->valid as well. On failure *out is untouched.
bool readArchiveParams(const QString& path, ArchiveParams* out, QString* error) {
    QFile f(toPosix(path));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    // parseArchiveParams would silently cut a longer text at this limit, so the size is refused
    // beforehand.
    if (f.size() <= 0 || f.size() > kMaxArchiveParamBytes) {
        *error = QStringLiteral("parameter file of %1 bytes").arg(f.size());
        return false;
    }
    *out = parseArchiveParams(f.readAll());
    return true;
}

bool ArchiveSamples::open(const QString& path, QString* error) {
    // QFile must not be renamed while open, so closing first lets one object be reused for another
    // file.
    m_file.close();
    m_file.setFileName(toPosix(path));
    if (m_file.open(QIODevice::ReadOnly)) return true;
    *error = m_file.errorString();
    return false;
}

std::int64_t ArchiveSamples::count(const ArchiveParams& p) const {
    return m_file.isOpen() ? m_file.size() / p.sampleBytes() : 0;
}

// Returns how many values were written to out, which can be fewer than asked for near the end of
// the file or after a short read. out needs room for the requested count. Each call moves the
// position of the shared m_file.
std::int64_t ArchiveSamples::read(const ArchiveParams& p, std::int64_t first, std::int64_t count, float* out) {
    const std::int64_t total = this->count(p);
    if (first < 0 || first >= total || count <= 0) return 0;
    // Comparing with the remainder avoids adding first and count, which could overflow. With 100
    // samples, first 90 and count 20, n is 10.
    const std::int64_t n = std::min(count, total - first);
    const int b = p.sampleBytes();
    if (!m_file.seek(first * b)) return 0;
    const QByteArray bytes = m_file.read(n * b);
    const std::int64_t got = bytes.size() / b;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (std::int64_t k = 0; k < got; ++k) out[k] = p.value(d + k * b);
    return got;
}

// ---- WAVE ------------------------------------------------------------------------------------------------

bool parseWave(const QByteArray& bytes, Wave* out, QString* error) {
    *out = Wave{};
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto tag = [&](int at, const char* four) { return std::memcmp(d + at, four, 4) == 0; };
    // The size test must stay first, as it keeps the tag comparisons inside the buffer. Tags are
    // expected at fixed offsets, so a file with another chunk before "data" is refused.
    if (bytes.size() < 44 || !tag(0, "RIFF") || !tag(8, "WAVE") || !tag(12, "fmt ") || !tag(36, "data")) {
        *error = QStringLiteral("not a canonical WAVE file");
        return false;
    }
    const std::uint32_t pcm = getLE(d + 20, 2), channels = getLE(d + 22, 2), rate = getLE(d + 24, 4),
                        bits = getLE(d + 34, 2), dataBytes = getLE(d + 40, 4);
    if (pcm != 1 || channels != 1 || (bits != 8 && bits != 16 && bits != 32) || rate == 0) {
        *error = QStringLiteral("not a one-channel PCM file of 8, 16 or 32 bits");
        return false;
    }
    const std::size_t b = bits / 8;
    // The header's data length is not relied on alone: if it says 1000 bytes but 500 follow,
    // 16-bit audio gives 250 samples.
    const std::size_t n = std::min<std::size_t>(std::min<std::size_t>(dataBytes, std::size_t(bytes.size()) - 44) / b,
                                                kMaxPlaySamples);
    out->values.resize(n);
    out->rate = rate;
    out->bits = int(bits);
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char* s = d + 44 + k * b;
        double v = 0;
        // 8-bit samples are unsigned around 128, so 0 becomes -1 and 128 becomes 0. The wider ones
        // are signed and only need dividing by their full scale.
        if (bits == 8) v = (double(s[0]) - 128.0) / 128.0;
        else if (bits == 16) v = double(std::int16_t(std::uint16_t(getLE(s, 2)))) / 32768.0;
        else v = double(std::int32_t(getLE(s, 4))) / 2147483648.0;
        out->values[k] = float(v);
    }
    return true;
}

QByteArray waveBytes(std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    const std::uint32_t data = std::uint32_t(samples.size() * 2);
    QByteArray w("RIFF");
    // The RIFF length counts everything after its own field, which is the 44-byte header less 8,
    // plus the data. Three samples give 6 data bytes and a length of 42.
    putLE(&w, 36 + data, 4);
    w += "WAVEfmt ";
    // A format chunk of 16 bytes puts the "data" tag at offset 36, where parseWave expects it.
    putLE(&w, 16, 4);
    putLE(&w, 1, 2);          // PCM
    putLE(&w, 1, 2);          // one channel
    putLE(&w, rate, 4);
    putLE(&w, rate * 2, 4);   // bytes a second
    putLE(&w, 2, 2);          // bytes a sample
    putLE(&w, 16, 2);
    w += "data";
    putLE(&w, data, 4);
    for (std::int16_t s : samples) putLE(&w, std::uint16_t(s), 2);
    return w;
}

// ---- number tables -----------------------------------------------------------------------------------

QString tableText(const QByteArray& bytes, bool ansi) {
    // A byte order mark overrides the ansi flag, which decides only for unmarked text.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    return ansi ? fromAnsi(bytes) : QString::fromUtf8(bytes);
}

// A line with a tab gives one point from its first two columns. A line without one gives a point
// for each space-separated word, with x as a running number from 1 that continues across such
// lines.
void parseTable(const QString& text, Table* out) {
    *out = Table{};
    std::int64_t element = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (out->y.size() >= kMaxPlaySamples) break;
        if (line.endsWith(u'\r')) line.chop(1);
        double x = 0, y = 0;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab >= 0) {
            // Drops heading rows, whose first column is not a number.
            if (!floatNumber(line.left(tab), &x)) continue;
            QStringView second = line.mid(tab + 1);
            const qsizetype next = second.indexOf(u'\t');
            if (next >= 0) second = second.left(next);
            if (!floatNumber(second, &y)) {
                // Separates a number too large for a float, which skips the row, from text that is
                // no number, which plays as 0.
                if (leadingNumber(second, &y)) continue;   // beyond a float: the row is not played
                y = 0;
            }
            out->x.push_back(float(x));
            out->y.push_back(float(y));
            continue;
        }
        if (!leadingNumber(line, &x)) continue;
        for (QStringView word : line.split(u' ', Qt::SkipEmptyParts)) {
            // Checked again here because a single line can hold more words than the limit.
            if (out->y.size() >= kMaxPlaySamples) break;
            if (!floatNumber(word, &y)) {
                if (leadingNumber(word, &y)) continue;
                // y still holds the previous word's value when parsing fails, so it must be
                // cleared.
                y = 0;
            }
            // The number advances only for stored words: "3 abc 5" gives (1,3), (2,0), (3,5),
            // while "3 1e50 5" gives (1,3), (2,5).
            out->x.push_back(float(++element));
            out->y.push_back(float(y));
        }
    }
}

} // namespace kuv::unit::simfiles
