#pragma once
// The measuring programs' own reading and writing of the files they play: signal
// archives (".anp" keyword lines, ".ana" samples), one-channel PCM WAVE files and
// tab-separated number tables. Kept apart from the components' file code, so a
// wrong keyword, offset or field order on either side shows up against the other.
#include <kuv/types.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::unit::simfiles {

// ---- signal archives -----------------------------------------------------------------------------------

enum class SampleType { Int16, Int32, Float32 };

// A parameter file: the first line "<comment> COMMENT", then one "KEYWORD value"
// a line in this order (the writer's order; the reader takes any order):
// GAIN, ABSVOLT, FRQ, TMI, FRL, FRH, FORMAT, START, DATE, MAXLEVEL, SENSE,
// CONVERT, AMPL, REFER, DC, CHANNEL.
struct KUV_API ArchiveParams {
    QString comment;
    double gain = 1, absVolt = 0, frq = 0, tmi = 0, frl = 0, frh = 0;
    QString format;            // "i", "f" (16-bit), "i2" (32-bit integer), "f2" (float)
    QString start;             // "HH:MM:SS.mmm"
    QString date;              // "DD.MM.YYYY"
    double maxLevel = 0, sense = 1;
    QString convert;
    double ampl = 1, refer = 0, dc = 0;
    std::int32_t channel = 0;
    int lines = 0;             // lines read
    bool valid = false;        // kMinArchiveLines lines or more; otherwise every value is the default

    SampleType type() const;
    int sampleBytes() const { return type() == SampleType::Int16 ? 2 : 4; }
    // ABSVOLT / GAIN / SENSE / AMPL, a divisor of 0 taken as 1.
    double scale() const;
    bool hasRate() const { return frq > 0 && frq < 1e12; }
    // The value of one stored sample (sampleBytes() bytes, little-endian).
    float value(const unsigned char* sample) const;
};

constexpr int kMinArchiveLines = 14;
constexpr qint64 kMaxArchiveParamBytes = 1 << 16;

KUV_API ArchiveParams parseArchiveParams(const QByteArray& bytes);
// The parameter file of the record (ANSI code page, CR LF lines), numbers in
// their shortest exact form.
KUV_API QByteArray archiveParamBytes(const ArchiveParams& p);
// Stored samples: each raw value (the integer, or the float) little-endian.
KUV_API QByteArray archiveSampleBytes(SampleType type, const std::vector<double>& raw);
// Every whole sample of the bytes as values.
KUV_API std::vector<float> archiveValues(const ArchiveParams& p, const QByteArray& bytes);

// "sig%04d" and the extension.
KUV_API QString archiveFileName(std::int32_t channel, const char* extension);
// The file in a folder given as Windows text ("\") or a POSIX path ("/").
KUV_API QString archivePath(const QString& folder, std::int32_t channel, const char* extension);
// A parameter file from disk (Windows text or POSIX); false with the reason.
KUV_API bool readArchiveParams(const QString& path, ArchiveParams* out, QString* error);

// A sample file open for reading pieces.
class KUV_API ArchiveSamples {
public:
    bool open(const QString& path, QString* error);
    std::int64_t count(const ArchiveParams& p) const;
    // Up to `count` values from sample `first` on; how many were read.
    std::int64_t read(const ArchiveParams& p, std::int64_t first, std::int64_t count, float* out);

private:
    QFile m_file;
};

// ---- WAVE ------------------------------------------------------------------------------------------------

// The canonical 44-byte header: "RIFF" size "WAVE", "fmt " 16, PCM 1, channels,
// rate, bytes a second, block, bits, "data" size. One channel of 8 (unsigned, 128
// the middle), 16 or 32 bits; values in -1 .. 1 (divided by 128, 32768, 2^31).
struct Wave {
    std::vector<float> values;
    std::uint32_t rate = 0;
    int bits = 16;
};
constexpr std::size_t kMaxPlaySamples = 500000;
KUV_API bool parseWave(const QByteArray& bytes, Wave* out, QString* error);
// A one-channel file of 16-bit samples.
KUV_API QByteArray waveBytes(std::uint32_t rate, const std::vector<std::int16_t>& samples);

// ---- number tables -----------------------------------------------------------------------------------

// Lines whose first field begins with a number (a comma counts as the point):
// with a tab, X the first field and Y the second (0 when it does not read);
// without one, every blank-separated number is an element of its own, X its
// number counted from 1 over the file. Other lines, and a row or element with
// a number beyond a float's range, are skipped. At most kMaxPlaySamples elements.
struct Table {
    std::vector<float> x, y;
};
KUV_API void parseTable(const QString& text, Table* out);
// A table file's text: a UTF-8 (EF BB BF) or UTF-16 (FF FE) mark says so; without
// one UTF-8, or the ANSI code page when `ansi`.
KUV_API QString tableText(const QByteArray& bytes, bool ansi);
// The leading number of a text (blanks before it skipped); false when none.
KUV_API bool leadingNumber(QStringView text, double* value);

} // namespace kuv::unit::simfiles
