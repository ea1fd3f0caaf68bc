#pragma once
// RIFF/WAVE files as the audio output (kuv/sound.h) takes them: PCM of 8 or 16
// bits, mono or stereo (also in the WAVE_FORMAT_EXTENSIBLE form), decoded to
// 16-bit mono samples at 8000..48000 Hz (the audio output plays at 48000 Hz; a
// file outside that range is resampled to the nearer end).
//
// The bytes come from outside: every size is checked against what is there.
// Chunks other than "fmt " and "data" are skipped; a data chunk that claims more
// bytes than the file holds gives the whole frames that are there (`truncated`).
// More than kMaxWavSeconds of sound is cut there (`truncated` too).
#include <kuv/types.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv {

constexpr std::uint32_t kMaxWavSeconds = 300;
constexpr std::uint32_t kWavMinRate = 8000, kWavMaxRate = 48000;
constexpr qint64 kMaxWavFileBytes = 256ll << 20;

struct WavSound {
    // As stored in the file.
    std::uint16_t formatTag = 0;      // 1 PCM (0xFFFE with a PCM sub-format counts as 1)
    std::uint16_t channels = 0;
    std::uint32_t fileRate = 0;
    std::uint16_t bitsPerSample = 0;
    // What plays: mono, 16 bits, at sampleRate.
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> samples;
    bool truncated = false;

    std::uint32_t durationMs() const {
        return sampleRate ? std::uint32_t(std::uint64_t(samples.size()) * 1000 / sampleRate) : 0;
    }
};

// The chunks of a RIFF/WAVE file as stored: the format fields and where the
// samples of its data chunk are.
struct WavLayout {
    std::uint16_t formatTag = 0;      // 1 PCM (0xFFFE with a PCM sub-format counts as 1)
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    bool hasData = false;             // a data chunk was found
    std::uint64_t dataOffset = 0;     // its first byte
    std::uint64_t dataBytes = 0;      // its bytes that the file holds
    bool dataCut = false;             // the chunk claims more bytes than the file holds
};

// False with a reason in *error when the bytes are no RIFF/WAVE file with a
// format chunk (a missing data chunk is hasData false).
KUV_API bool readWavLayout(const QByteArray& bytes, WavLayout* out, QString* error = nullptr);

// False with a reason in *error (English, one line) when the bytes are no WAV
// file that can be played; the sound is then empty.
KUV_API bool readWav(const QByteArray& bytes, WavSound* out, QString* error = nullptr);
// The same for a file (a POSIX path); a missing, unreadable or over-large
// (kMaxWavFileBytes) file is an error too.
KUV_API bool readWavFile(const QString& path, WavSound* out, QString* error = nullptr);

// A canonical 44-byte-header PCM file of interleaved samples (8-bit samples are
// stored unsigned, from the high byte of each value). For tests and tools.
KUV_API QByteArray makeWav(const std::vector<std::int16_t>& interleaved, std::uint16_t channels,
                           std::uint32_t rate, std::uint16_t bitsPerSample);

} // namespace kuv
