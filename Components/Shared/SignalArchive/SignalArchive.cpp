/*
 * Turns an archive's parameter text and its binary sample file into float values. parseParameters
 * fills a Parameters, whose rate and sample size let locateStretch convert a start moment and an
 * interval into a first sample and a count. SampleFile::read takes such a range and decodes it
 * through Parameters::value, so the same Parameters must serve both steps. archiveMoment turns
 * date and time texts into the whole-second moments this arithmetic works on. Failures come back
 * as false, nullopt or a short count, with a reason where an error pointer is taken.
 */
#include "SignalArchive.h"

#include <kuv/codepage.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kuv::archive {

namespace {

constexpr int kMinParameterLines = 14;
constexpr qint64 kMaxParameterFileBytes = 1 << 20;

bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Where the keyword stands in the line as a word of its own; -1 when nowhere.
qsizetype findWord(const QString& line, QLatin1StringView word) {
    // An occurrence inside a longer word is passed over: in "ADC 5 DC 2" the search for "DC"
    // rejects index 1 and returns 6. A keyword that itself ends in a blank needs no boundary after
    // it, so "FRQ " matches in "FRQ 250".
    for (qsizetype i = line.indexOf(word); i >= 0; i = line.indexOf(word, i + 1)) {
        const qsizetype end = i + word.size();
        const bool before = i == 0 || !wordChar(line[i - 1]);
        const bool after = end >= line.size() || !wordChar(line[end]) || !wordChar(word.back());
        if (before && after) return i;
    }
    return -1;
}

// The leading number of a text; false (value unchanged) when none begins it.
bool leadingNumber(const QString& text, double* value) {
    int used = 0;
    const double v = cStrToD(text, &used);
    if (used == 0 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The number after "<word> " on a line holding the word.
void numberAfterWord(const QString& line, QLatin1StringView word, double* value) {
    const qsizetype i = findWord(line, word);
    if (i < 0) return;
    const qsizetype after = i + word.size();
    // Exactly a blank must follow the word; "GAIN=2" leaves the value as it was.
    if (after >= line.size() || line[after] != u' ') return;
    leadingNumber(line.mid(after + 1), value);
}

// The line with its keyword taken out, trimmed; nothing when the keyword is not there.
void textWithoutWord(const QString& line, QLatin1StringView word, QString* text) {
    const qsizetype i = findWord(line, word);
    // Text on both sides of the keyword is kept and joined, so a value may stand before or after
    // it.
    if (i >= 0) *text = (line.left(i) + line.mid(i + word.size())).trimmed();
}

// Rounds to the nearest whole number when that is within float rounding of it.
double snapped(double x) {
    const double r = std::nearbyint(x);
    // Without this, floor and ceil would turn rounding noise into a whole sample: 0.07 * 100 gives
    // slightly more than 7, which ceil would make 8. The tolerance is relative above 1 and
    // absolute below.
    return std::fabs(x - r) <= 1e-6 * std::max(1.0, std::fabs(x)) ? r : x;
}

// Built byte by byte, so neither the host's byte order nor the alignment of b matters.
std::uint32_t le32(const unsigned char* b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

} // namespace

double Parameters::scale() const {
    // A zero divisor counts as 1 and keeps the scale finite: absVolt 10, gain 2, sense 0 and ampl
    // 5 give 10 / 2 / 1 / 5 = 1.
    const auto divisor = [](double d) { return d == 0 ? 1.0 : d; };
    return absVolt / divisor(gain) / divisor(sense) / divisor(ampl);
}

// The format also decides which parameters apply: Int32 gets scale and dc, Float32 gets dc alone,
// and Int16 is returned as stored. s must point to a whole sample of that format.
float Parameters::value(const unsigned char* s) const {
    switch (format) {
    case SampleFormat::Int32:
        // Computed in double, because a float cannot hold every 32-bit integer exactly.
        return float(double(std::int32_t(le32(s))) * scale() + dc);
    case SampleFormat::Float32: {
        const std::uint32_t bits = le32(s);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return float(dc) + f;
    }
    case SampleFormat::Int16:
    default:
        return float(std::int16_t(std::uint16_t(s[0] | s[1] << 8)));
    }
}

Parameters parseParameters(const QByteArray& bytes) {
    Parameters p;
    QStringList lines = fromAnsi(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();   // the end of the last line
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    p.lineCount = int(std::min<qsizetype>(lines.size(), 1 << 30));
    // With too few lines just lineCount is filled in; no keyword is looked at.
    if (p.lineCount < kMinParameterLines) return p;
    p.complete = true;
    // Every keyword is tried on a line, so one line may carry several, and a later line overrides
    // the values of an earlier one.
    for (const QString& line : lines) {
        // The comment is the text before the keyword, taken from the first such line where it is
        // not empty. That line is not searched for other keywords; once a comment is held, later
        // COMMENT lines are.
        if (p.comment.isEmpty()) {
            const qsizetype c = findWord(line, QLatin1StringView("COMMENT"));
            if (c >= 0) {
                QString before = line.left(c);
                while (!before.isEmpty() && before.back().isSpace()) before.chop(1);
                p.comment = before;
                continue;
            }
        }
        textWithoutWord(line, QLatin1StringView("DATE"), &p.dateText);
        textWithoutWord(line, QLatin1StringView("START"), &p.startText);
        for (const auto& [word, value] : {std::pair{QLatin1StringView("ABSVOLT "), &p.absVolt},
                                          std::pair{QLatin1StringView("FRQ "), &p.rate}}) {
            const qsizetype i = findWord(line, word);
            if (i >= 0) leadingNumber(line.mid(i + word.size()), value);
        }
        const qsizetype f = findWord(line, QLatin1StringView("FORMAT"));
        if (f >= 0) {
            const QString rest = line.mid(f);
            p.formatText = rest.mid(6).trimmed();
            // Each FORMAT line decides afresh, so an unrecognised one after a recognised one
            // brings the format back to Int16.
            p.format = SampleFormat::Int16;
            if (rest.contains(QLatin1StringView("FORMAT i2"))) p.format = SampleFormat::Int32;
            if (rest.contains(QLatin1StringView("FORMAT f2"))) p.format = SampleFormat::Float32;
        }
        numberAfterWord(line, QLatin1StringView("DC"), &p.dc);
        numberAfterWord(line, QLatin1StringView("GAIN"), &p.gain);
        numberAfterWord(line, QLatin1StringView("SENSE"), &p.sense);
        numberAfterWord(line, QLatin1StringView("AMPL"), &p.ampl);
        double channel = p.channel;
        numberAfterWord(line, QLatin1StringView("CHANNEL"), &channel);
        // The range is checked before the cast, since converting a double that does not fit an
        // int32 is undefined. A fraction is cut off (3.7 becomes 3), and a number out of range
        // keeps the previous channel.
        if (channel >= 0 && channel <= 1e9) p.channel = std::int32_t(channel);
    }
    return p;
}

// *out is reset first, so a failure leaves default parameters and no stale ones. True means the
// file was read; whether it had enough lines is told by out->complete.
bool readParameters(const QString& path, Parameters* out, QString* error) {
    *out = Parameters();
    const QString file = toPosix(path);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) return fail(error, QStringLiteral("\"%1\" does not exist").arg(path));
    if (info.size() == 0) return fail(error, QStringLiteral("\"%1\" is empty").arg(path));
    if (info.size() > kMaxParameterFileBytes)
        return fail(error, QStringLiteral("\"%1\" is larger than %2 bytes").arg(path).arg(kMaxParameterFileBytes));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("cannot read \"%1\": %2").arg(path, f.errorString()));
    *out = parseParameters(f.readAll());
    if (error) error->clear();
    return true;
}

QString channelFileName(std::int32_t channel, const char* extension) {
    // Four digits are the minimum width: channel 7 gives "sig0007", channel 12345 gives
    // "sig12345".
    return csprintf("sig%04d", channel) + QString::fromLatin1(extension);
}

QString channelPath(const QString& folder, std::int32_t channel, const char* extension) {
    const QString name = channelFileName(channel, extension);
    if (folder.isEmpty()) return name;
    if (folder.endsWith(u'\\') || folder.endsWith(u'/')) return folder + name;
    return folder + (winPathForm(folder) == WinPathForm::Posix ? u'/' : u'\\') + name;
}

std::optional<std::int64_t> archiveMoment(const QString& dateText, const QString& timeText) {
    const QString date = dateText.trimmed();
    const QString time = timeText.trimmed();
    // Shorter texts would have their pieces overlap.
    if (date.size() < 9 || time.size() < 11) return std::nullopt;
    // The fields are counted from both ends, so the separators are not checked. In "05.03.2021"
    // the last seven characters "03.2021" begin with the month; in "12:34:56.789" the last nine
    // begin with the minute and the last six are the seconds.
    const int day = cAtoi(date.left(2));
    const int month = cAtoi(date.right(7).left(2));
    const int year = cAtoi(date.right(4));
    const int hour = cAtoi(time.left(2));
    const int minute = cAtoi(time.right(9).left(2));
    const double seconds = cAtof(time.right(6));
    // The seconds test is written as a negation so that NaN fails it too. Their fraction is
    // dropped below: 56.789 becomes 56.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || !(seconds >= 0 && seconds < 60))
        return std::nullopt;
    bool ok = false;
    const std::int64_t t = unixFromLocalFields(year, month, day, hour, minute, int(seconds), &ok);
    if (!ok) return std::nullopt;
    return t;
}

std::optional<Stretch> locateStretch(const Parameters& p, std::int64_t fileBytes, std::int64_t archiveStart,
                                     std::int64_t start, double interval, QString* error) {
    if (!p.hasRate()) return fail(error, QStringLiteral("the archive has no sampling rate")), std::nullopt;
    if (!(interval > 0 && interval < 1e12)) return fail(error, QStringLiteral("the interval is not above 0")), std::nullopt;
    const double wanted = snapped(interval * p.rate);
    // Bounds the count while it is still a double, so the cast to an integer further down cannot
    // overflow.
    if (!(wanted < double(kMaxStretch)))
        return fail(error, QStringLiteral("the interval holds %1 samples or more").arg(kMaxStretch)), std::nullopt;
    if (start < archiveStart) return fail(error, QStringLiteral("the stretch begins before the archive")), std::nullopt;
    const double length = double(std::max<std::int64_t>(fileBytes, 0) / p.sampleSize()) / p.rate;
    // The archive's length is cut to whole seconds: 1050 samples at 100 per second count as 10 s,
    // so a stretch starting 4 s in may last 6 s at most.
    const double wholeLength = std::floor(snapped(length));
    if (double(archiveStart) + wholeLength - double(start) < interval)
        return fail(error, QStringLiteral("the stretch ends after the archive")), std::nullopt;
    Stretch s;
    // The start rounds down and the count up: at a rate of 2.5, a stretch 1 s in and 1 s long
    // gives first 2 and count 3.
    s.first = std::int64_t(std::floor(snapped(double(start - archiveStart) * p.rate)));
    s.count = std::int64_t(std::ceil(wanted));
    if (error) error->clear();
    return s;
}

bool SampleFile::open(const QString& path, QString* error) {
    // Closing first means that a failed open leaves no earlier file behind, and read then returns
    // 0.
    m_file.close();
    const QString file = toPosix(path);
    if (file.isEmpty() || !QFileInfo(file).isFile()) return fail(error, QStringLiteral("\"%1\" does not exist").arg(path));
    m_file.setFileName(file);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read \"%1\": %2").arg(path, m_file.errorString()));
    if (error) error->clear();
    return true;
}

// Returns the number of samples written, which may be below count; out needs room for count
// floats, and those past the returned number are left untouched.
std::int64_t SampleFile::read(const Parameters& p, std::int64_t first, std::int64_t count, float* out) {
    if (!m_file.isOpen() || first < 0 || count <= 0) return 0;
    const int size = p.sampleSize();
    const std::int64_t available = sampleCount(p) - first;
    const std::int64_t n = std::min(count, available);
    if (n <= 0 || !m_file.seek(first * size)) return 0;
    constexpr std::int64_t chunk = 16384;
    // One buffer of at most a chunk serves the whole range: 40000 samples are read as 16384, 16384
    // and 7232.
    std::vector<unsigned char> buffer(std::size_t(std::min(n, chunk) * size));
    std::int64_t done = 0;
    while (done < n) {
        const std::int64_t want = std::min(chunk, n - done);
        const qint64 got = m_file.read(reinterpret_cast<char*>(buffer.data()), want * size);
        if (got <= 0) break;
        const std::int64_t samples = got / size;
        for (std::int64_t i = 0; i < samples; ++i) out[done + i] = p.value(buffer.data() + i * size);
        done += samples;
        // The whole samples before the cut are kept; reading on would start in the middle of a
        // sample and misplace all that follow.
        if (got % size) break;   // a sample cut off
        if (samples < want) break;
    }
    return done;
}

} // namespace kuv::archive
