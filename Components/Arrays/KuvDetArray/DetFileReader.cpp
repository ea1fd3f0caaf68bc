/*
 * Turns a file into two float arrays, X and Y, of at most KUV_MAX_ARRAY elements.
 * readDeterminateFile picks the route from the path: an archive is read through its parameter and
 * sample files, while the other kinds are loaded whole by readBytes and then parsed in memory.
 * Texts take two steps, numberListsAsLines first and parseTableText second, so that plain number
 * lists and tables end in the same parser. Failures go through refuse, so a caller finds either
 * filled arrays or empty ones with a reason.
 */
#include "DetFileReader.h"

#include <ResultFile.h>
#include <SignalArchive.h>

#include <KuvFile.h>

#include <kuv/codepage.h>
#include <kuv/protocol.h>
#include <kuv/wavfile.h>

#include <QList>
#include <QStringView>

#include <algorithm>
#include <cstring>

namespace kuv::detarray {

namespace {

// Drops anything already stored in the result and returns false, so a reader can fail at any point
// with one return statement. error may be null.
bool refuse(FileArrays* out, QString* error, const QString& why) {
    *out = FileArrays{};
    if (error) *error = why;
    return false;
}

// The lines of a text, a CR before a line feed dropped.
QList<QStringView> linesOf(const QString& text) {
    // The views point into text, which must outlive the list. A text that ends in a line feed
    // gives one more, empty line.
    QList<QStringView> lines = QStringView(text).split(u'\n');
    for (QStringView& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    return lines;
}

bool readBytes(const QString& path, QByteArray* bytes, QString* error) {
    std::uint64_t size = 0;
    // The file functions return 0 on success. The size is asked for first, so a file over the
    // limit is refused before any of it is loaded.
    if (kfGetFileSizeInBytes(path, &size) != 0) {
        if (error) *error = QStringLiteral("the size of the file cannot be read");
        return false;
    }
    if (size == 0) {
        if (error) *error = QStringLiteral("the file is empty");
        return false;
    }
    if (size > std::uint64_t(kMaxFileBytes)) {
        if (error) *error = QStringLiteral("the file is larger than %1 bytes").arg(kMaxFileBytes);
        return false;
    }
    if (kfReadFileBinary(path, bytes) != 0) {
        if (error) *error = QStringLiteral("the file cannot be read");
        return false;
    }
    return true;
}

// Bytes are little-endian. 8-bit samples are unsigned around 128, so 0 gives -1 and 128 gives 0;
// the 16-bit bytes 00 80 form -32768 and give -1. The default case reads four bytes and relies on
// readWaveBytes letting just 8, 16 and 32 bits through.
float wavSample(const unsigned char* p, int bits) {
    switch (bits) {
    case 8:
        return float(int(p[0]) - 128) / 128.0f;
    case 16:
        return float(std::int16_t(std::uint16_t(p[0] | (p[1] << 8)))) / 32768.0f;
    default: {
        const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                (std::uint32_t(p[3]) << 24);
        // Scaled in double, because a float can't hold every 32-bit integer exactly.
        return float(double(std::int32_t(u)) / 2147483648.0);
    }
    }
}

bool readArchive(const QString& path, FileArrays* out, QString* error) {
    QString parameters = path;
    parameters.replace(QStringLiteral(".ana"), QStringLiteral(".anp"));
    archive::Parameters p;
    QString why;
    if (!archive::readParameters(parameters, &p, &why))
        return refuse(out, error, QStringLiteral("the parameter file %1: %2").arg(parameters, why));
    if (!p.complete) return refuse(out, error, QStringLiteral("the parameter file %1 is incomplete").arg(parameters));
    if (p.format != archive::SampleFormat::Float32)
        return refuse(out, error, QStringLiteral("FORMAT %1 is not read (f2 only)").arg(p.formatText.trimmed()));
    if (!p.hasRate()) return refuse(out, error, QStringLiteral("the archive has no sampling rate (FRQ)"));
    archive::SampleFile samples;
    if (!samples.open(path, &why)) return refuse(out, error, why);
    if (samples.sizeBytes() < 4) return refuse(out, error, QStringLiteral("the sample file holds no sample"));
    // Counts whole 4-byte samples, so trailing bytes are ignored: a file of 10 bytes holds 2.
    const std::int64_t n = std::min<std::int64_t>(samples.sizeBytes() / 4, KUV_MAX_ARRAY);
    out->y.assign(std::size_t(n), 0.0f);
    if (samples.read(p, 0, n, out->y.data()) != n) return refuse(out, error, QStringLiteral("the samples cannot be read"));
    out->x.resize(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) out->x[std::size_t(i)] = float(double(i) / p.rate);
    out->countFromFile = true;
    return true;
}

} // namespace

FileKind kindOf(const QString& path) {
    if (path.contains(QStringLiteral(".dtu")) || path.contains(QStringLiteral(".dtn"))) return FileKind::Table;
    if (path.contains(QStringLiteral(".ana"))) return FileKind::Archive;
    if (path.contains(QStringLiteral(".wav"))) return FileKind::Wave;
    return FileKind::Text;
}

// For example, the lines "1.5 2.5", "3<TAB>4" and "6" become "1<TAB>1.5", "2<TAB>2.5", "3<TAB>4"
// and "3<TAB>6": table lines pass unchanged and don't advance the numbering.
QString numberListsAsLines(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    std::int64_t n = 0;
    bool first = true;
    for (QStringView line : linesOf(text)) {
        if (!first) out += u'\n';
        first = false;
        if (!isDataLine(line) || line.contains(u'\t')) {
            out += line;
            continue;
        }
        // The line break before the first number was already written above, so breaks are added
        // here just between the numbers of one line.
        bool any = false;
        for (QStringView number : line.split(u' ', Qt::SkipEmptyParts)) {
            if (any) out += u'\n';
            any = true;
            out += QString::number(++n);
            out += u'\t';
            out += number;
        }
    }
    return out;
}

bool parseTableText(const QString& text, std::int32_t column, FileArrays* out, QString* error) {
    *out = FileArrays{};
    for (QStringView line : linesOf(text)) {
        if (!isDataLine(line)) continue;
        if (out->y.size() == std::size_t(KUV_MAX_ARRAY)) break;
        QList<QStringView> fields = line.split(u'\t');
        while (fields.size() > 1 && fields.back().trimmed().isEmpty()) fields.removeLast();
        double x = 0, y = 0;
        // The result needs no test: isDataLine has already established that the first field reads
        // as a number.
        readTableNumber(fields[0], &x);
        // column counts from 0. With the fields 1, 5 and 9, column 2 picks 9, while 7 or -1 falls
        // back to 5; a line with a single field has no second one either and gets Y = 0.
        const qsizetype c = column >= 0 && column < fields.size() ? column : 1;
        if (c >= fields.size() || !readTableNumber(fields[c], &y)) y = 0;
        out->x.push_back(float(x));
        out->y.push_back(float(y));
    }
    if (out->y.empty()) return refuse(out, error, QStringLiteral("the text has no data lines"));
    return true;
}

bool readTextBytes(const QByteArray& bytes, bool ansi, std::int32_t column, FileArrays* out, QString* error) {
    const QString text = ansi ? fromAnsi(bytes) : kfDecodeText(bytes);
    // Lists must be numbered first: they have no tabs, so the table parser would take a whole list
    // line as one field.
    return parseTableText(numberListsAsLines(text), column, out, error);
}

bool readWaveBytes(const QByteArray& bytes, FileArrays* out, QString* error) {
    WavLayout w;
    QString why;
    if (!readWavLayout(bytes, &w, &why)) return refuse(out, error, why);
    if (w.formatTag != 1) return refuse(out, error, QStringLiteral("format %1 is not PCM").arg(w.formatTag));
    if (w.bitsPerSample != 8 && w.bitsPerSample != 16 && w.bitsPerSample != 32)
        return refuse(out, error, QStringLiteral("%1 bits per sample are not read (8, 16 or 32)").arg(w.bitsPerSample));
    if (w.channels != 1)
        return refuse(out, error, QStringLiteral("%1 channels: only one-channel files are read").arg(w.channels));
    // The sample times below are divided by the rate.
    if (w.rate == 0) return refuse(out, error, QStringLiteral("the sample rate is 0"));
    if (!w.hasData) return refuse(out, error, QStringLiteral("no data chunk"));
    const int size = w.bitsPerSample / 8;
    // An incomplete last sample is dropped: 7 data bytes at 16 bits give 3 samples.
    const std::uint64_t n = std::min<std::uint64_t>(w.dataBytes / std::uint64_t(size), KUV_MAX_ARRAY);
    if (n == 0) return refuse(out, error, QStringLiteral("no samples"));
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData()) + w.dataOffset;
    out->y.resize(std::size_t(n));
    out->x.resize(std::size_t(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        out->y[std::size_t(i)] = wavSample(d + i * std::uint64_t(size), w.bitsPerSample);
        out->x[std::size_t(i)] = float(double(i) / double(w.rate));
    }
    out->countFromFile = true;
    return true;
}

bool readDeterminateFile(const QString& path, std::int32_t column, FileArrays* out, QString* error) {
    *out = FileArrays{};
    const FileKind kind = kindOf(path);
    // Archives branch off before readBytes, so the kMaxFileBytes limit does not apply to them;
    // readArchive limits the number of samples instead.
    if (kind == FileKind::Archive) return readArchive(path, out, error);
    QByteArray bytes;
    QString why;
    if (!readBytes(path, &bytes, &why)) return refuse(out, error, why);
    if (kind == FileKind::Wave) return readWaveBytes(bytes, out, error);
    return readTextBytes(bytes, kind == FileKind::Table && path.contains(QStringLiteral(".dtn")), column, out, error);
}

} // namespace kuv::detarray
