#pragma once
// ".gru" files: one time-frequency picture as the Sonoview control saves it.
// Little-endian binary:
//
//   8 bytes   "KUVGRU\r\n"
//   u32       version (1)
//   u32       points per line        1 .. kGruMaxPoints
//   u32       lines                  0 .. kGruMaxLines, points x lines <= kGruMaxValues
//   u32       flags                  bit 0: the X values of a non-uniform axis follow
//   f64 x 3   X axis start, X axis end, line interval
//   f32 x 2   lower and upper level
//   u32       text lines             0 .. kGruMaxTexts
//   per text  u32 byte count (<= kGruMaxTextBytes), UTF-8 bytes
//   [f32 x points]  X values (flag bit 0)
//   per line  f64 time stamp (NaN: none), f32 x points values
//
// Line 0 is the newest line. A file with anything after the last line, a
// count out of bounds or fewer bytes than its counts need is refused.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace kuv::sonoview {

inline constexpr std::uint32_t kGruMaxPoints = 500000;
inline constexpr std::uint32_t kGruMaxLines = 10000;
inline constexpr std::uint64_t kGruMaxValues = 16u * 1024u * 1024u;
inline constexpr std::uint32_t kGruMaxTexts = 16;
inline constexpr std::uint32_t kGruMaxTextBytes = 4096;

struct GruLine {
    double stamp = 0;             // NaN when the line has none
    std::vector<float> values;    // points values
};

struct GruPicture {
    std::uint32_t points = 1;
    double xStart = 0, xEnd = 1, lineInterval = 1;
    float lowLevel = 0, highLevel = 1;
    QStringList texts;
    std::vector<float> xValues;   // empty for a uniform axis, else points values
    std::vector<GruLine> lines;   // newest first
};

// The bytes of a picture; false with the reason when it breaks the bounds above
// (a line or an X array of another length than points, too many texts...).
bool writeGru(const GruPicture& picture, QByteArray* out, QString* error = nullptr);
// The picture of the bytes; false with the reason (nothing in *out is kept then).
bool readGru(const QByteArray& bytes, GruPicture* out, QString* error = nullptr);

} // namespace kuv::sonoview
