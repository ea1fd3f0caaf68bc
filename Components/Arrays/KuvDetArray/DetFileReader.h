#pragma once
// The files a determinate array reads, chosen by what the path holds (searched
// case-sensitively, in this order):
//   ".dtu" / ".dtn"  a table text: a result file or any tab-separated table
//                    (".dtn" in the ANSI code page, ".dtu" as the file library decodes it);
//   ".ana"           the samples of a signal archive, with its ".anp" parameters
//                    (FORMAT f2 only), X the time of each sample from 0;
//   ".wav"           a one-channel PCM WAVE file of 8, 16 or 32 bits, samples
//                    scaled to -1 .. 1 (8-bit ones about 128), X the time of each;
//   anything else    a text of numbers.
// Texts: a data line is one whose first field reads as a number; a data line
// without a tab is a list of numbers separated by blanks, each becoming an
// element numbered from 1 on (the numbering runs on through the file). Of a data
// line X is the first field and Y the field `column` (the second when the line has
// no such field; 0 when that does not read). At most 500000 elements are read.
// Every failure leaves the result empty and says why.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv::detarray {

enum class FileKind { Table, Archive, Wave, Text };
FileKind kindOf(const QString& path);

struct FileArrays {
    std::vector<float> y, x;
    bool countFromFile = false;   // archive and WAVE: the count becomes the element count
};

constexpr std::int64_t kMaxFileBytes = std::int64_t(256) << 20;

// Reads the file (Windows text or a POSIX path, already resolved).
bool readDeterminateFile(const QString& path, std::int32_t column, FileArrays* out, QString* error);

// The steps, on what is in memory.
// Number lists (data lines without a tab) as numbered lines "n<TAB>value".
QString numberListsAsLines(const QString& text);
// The data lines of a text into X and Y.
bool parseTableText(const QString& text, std::int32_t column, FileArrays* out, QString* error);
// A text of the given kind from its bytes (Table or Text: decoded, then both steps above).
bool readTextBytes(const QByteArray& bytes, bool ansi, std::int32_t column, FileArrays* out, QString* error);
bool readWaveBytes(const QByteArray& bytes, FileArrays* out, QString* error);

} // namespace kuv::detarray
