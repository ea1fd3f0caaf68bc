#pragma once
// Signal archives: a folder with two files per recorded channel N, "sig%04d.anp"
// (parameters: keyword lines in the ANSI code page, LF or CR LF line ends) and
// "sig%04d.ana" (the samples, little-endian, no header).
//
// The parameters are found by searching every line for its keyword, as a word
// (not inside a longer word); a line may set several. A file of fewer than 14
// lines is not taken: its parameters keep their defaults, which leave the archive
// without a sampling rate.
//
//   FORMAT line          sample             value
//   "FORMAT i", "f"      16-bit integer     as it is
//   "FORMAT i2"          32-bit integer     integer * scale + DC
//   "FORMAT f2"          32-bit float       DC + the float
//   none / other         16-bit integer     as it is
// scale = ABSVOLT / GAIN / SENSE / AMPL, a divisor of 0 counting as 1.
// Sample k was taken at DATE START + k / FRQ (local time, whole seconds of START).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>

namespace kuv::archive {

enum class SampleFormat { Int16, Int32, Float32 };

struct Parameters {
    int lineCount = 0;
    bool complete = false;     // 14 lines or more: the values below were read from the file
    QString comment;           // the text before "COMMENT" on its line
    QString dateText;          // "DD.MM.YYYY"
    QString startText;         // "HH:MM:SS.mmm"
    QString formatText;        // what follows "FORMAT " on its line
    double gain = 1, absVolt = 0, rate = 0, sense = 1, ampl = 1, dc = 0;
    std::int32_t channel = 0;
    SampleFormat format = SampleFormat::Int16;

    double scale() const;
    int sampleSize() const { return format == SampleFormat::Int16 ? 2 : 4; }
    bool hasRate() const { return rate > 0 && rate < 1e12; }
    // The value of one stored sample (sampleSize() bytes, little-endian).
    float value(const unsigned char* sample) const;
};

// The parameters of a parameter file's bytes.
Parameters parseParameters(const QByteArray& bytes);
// The same for a file (Windows text or a POSIX path); false with the reason when
// it cannot be read (a missing, empty or over-large file).
bool readParameters(const QString& path, Parameters* out, QString* error = nullptr);

// "sig%04d" of the channel and the extension (".anp", ".ana").
QString channelFileName(std::int32_t channel, const char* extension);
// The file of a channel in an archive folder (Windows text or a POSIX path): the
// folder, a separator of its own kind and the file name.
QString channelPath(const QString& folder, std::int32_t channel, const char* extension);

// Seconds since 1970 of a local date "DD.MM.YYYY" and time "HH:MM:SS.mmm", taken
// as the archives write them: the day is the first two characters of the date,
// the month the first two of its last seven, the year its last four; the hour
// the first two characters of the time, the minutes the first two of its last
// nine, the seconds the whole part of its last six. Blanks around are ignored.
// Nothing for texts too short for their pieces or fields out of range.
std::optional<std::int64_t> archiveMoment(const QString& dateText, const QString& timeText);

// A stretch of samples: the first and how many.
struct Stretch {
    std::int64_t first = 0;
    std::int64_t count = 0;
};
constexpr std::int64_t kMaxStretch = 500000;

// The samples from `start` (seconds since 1970) for `interval` seconds in an
// archive that begins at `archiveStart` and holds `fileBytes` bytes of samples.
// Nothing, with the reason, unless the archive has a rate, the interval is above
// 0 and under kMaxStretch samples, and the stretch lies wholly inside the archive.
std::optional<Stretch> locateStretch(const Parameters& p, std::int64_t fileBytes, std::int64_t archiveStart,
                                     std::int64_t start, double interval, QString* error = nullptr);

// A sample file open for reading.
class SampleFile {
public:
    // Windows text or a POSIX path; false with the reason.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const { return m_file.isOpen(); }
    std::int64_t sizeBytes() const { return m_file.isOpen() ? m_file.size() : 0; }
    std::int64_t sampleCount(const Parameters& p) const { return sizeBytes() / p.sampleSize(); }
    // Up to `count` samples from sample `first` on, converted by the parameters into
    // out; how many were read (a sample cut off at the end is not).
    std::int64_t read(const Parameters& p, std::int64_t first, std::int64_t count, float* out);

private:
    QFile m_file;
};

} // namespace kuv::archive
