#pragma once
// The record that binds a configured channel (by its identifier) to the data
// server, and the writer of the diagnostic signal files of the event stage.
#include <QString>

#include <cstdint>

namespace kuv {
class CDFlux;
}

namespace kuv::seismo {

// One configured channel: the identifier received on an input contact and
// where the data server keeps it. good / badCount rate the channel's data
// (for the power channel its supply).
struct SensorChannel {
    std::uint8_t found = 0;
    std::uint8_t usable = 0;
    std::uint8_t good = 1;
    std::uint8_t badCount = 0;
    std::int32_t index = -1;
    std::int32_t id = 0;
    QString name;

    // Identifier 0 clears the record. Otherwise index = the channel whose
    // identifier equals id (-1 when none), found = index >= 0, name from the
    // server; usable when found, the control has a window and the channel's
    // source kind can be read (not negative, 4, 5 or 7). Returns found.
    bool Bind(CDFlux* flux);
    void Clear();
};

// Whether a data-server source kind can be read.
bool SourceKindReadable(std::int32_t kind);

struct SignalFileColumns {
    QString names[3];
    QString units[3];
};

// Writes one diagnostic signal file (UTF-8 with a byte-order mark): the
// header block, then count rows of the time (from firstTime, step 1/fs) and
// either the vector magnitude of x, y, z (magnitude) or the first channels
// (1..3) columns. startDate is a local date (days); numbers are written in
// the C locale. False, nothing written, when the file cannot be opened or the
// arguments are unusable (a null axis that is needed, count < 0, fs <= 0,
// channels outside 1..3).
bool WriteSignalFile(const QString& path, const QString& title, bool magnitude, const float* x, const float* y,
                     const float* z, const SignalFileColumns& columns, double startDate, double firstTime,
                     std::int64_t count, int channels, double fs);

} // namespace kuv::seismo
