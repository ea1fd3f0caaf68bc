// RIFF/WAVE reading into 16-bit mono samples for the audio output.
#include <kuv/wavfile.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace kuv {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
// Marks a format chunk whose real format stands in the subtype at its end.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its first two bytes (the format tag).
constexpr unsigned char kPcmSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, since a top byte of 128 or more shifted by 24 would not
// fit a signed int.
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Clears the result along with setting the message, so a caller does not see half-filled data
// after a failure. Both pointers may be null, and the fixed return value allows "return
// fail(...)".
bool fail(QString* error, const QString& why, WavSound* out) {
    if (error) *error = why;
    if (out) *out = WavSound{};
    return false;
}

} // namespace

// Finds the format and data chunks and records where the samples lie, without judging whether the
// format can be played; readWav does that. A missing data chunk is no error here and only leaves
// hasData false.
bool readWavLayout(const QByteArray& bytes, WavLayout* out, QString* error) {
    if (!out) return false;
    *out = WavLayout{};
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        *out = WavLayout{};
        return false;
    };
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::uint64_t n = std::uint64_t(bytes.size());
    // The length test comes first because the signatures reach up to byte 12.
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0) return refuse(QStringLiteral("not a RIFF file"));
    if (std::memcmp(b + 8, "WAVE", 4) != 0) return refuse(QStringLiteral("a RIFF file but not WAVE"));

    bool haveFormat = false;
    WavLayout& l = *out;
    // The chunks may come in either order, and the walk ends once both are found. Positions are
    // 64-bit, so adding a 32-bit chunk size cannot wrap.
    for (std::uint64_t pos = 12; pos + 8 <= n && !(haveFormat && l.hasData);) {
        const unsigned char* id = b + pos;
        const std::uint64_t size = u32(b + pos + 4);
        const std::uint64_t body = pos + 8;
        // A chunk may claim more bytes than the input holds. Only those present are used, and
        // dataCut records the shortage for the sample data.
        const std::uint64_t avail = std::min(size, n - body);
        if (!haveFormat && std::memcmp(id, "fmt ", 4) == 0) {
            if (avail < 16) return refuse(QStringLiteral("the format chunk is shorter than 16 bytes"));
            const unsigned char* f = b + body;
            l.formatTag = u16(f);
            l.channels = u16(f + 2);
            l.rate = u32(f + 4);
            l.blockAlign = u16(f + 12);
            l.bitsPerSample = u16(f + 14);
            if (l.formatTag == kFormatExtensible) {
                if (avail < 40) return refuse(QStringLiteral("the extensible format chunk is shorter than 40 bytes"));
                // The subtype takes bytes 24 to 39, its first two being the format tag. When the
                // other 14 match, that tag replaces the extensible one; otherwise the extensible
                // tag stays and readWav refuses the format.
                if (std::memcmp(f + 26, kPcmSubtypeTail, sizeof kPcmSubtypeTail) == 0) l.formatTag = u16(f + 24);
            }
            haveFormat = true;
        } else if (!l.hasData && std::memcmp(id, "data", 4) == 0) {
            l.hasData = true;
            l.dataOffset = body;
            l.dataBytes = avail;
            l.dataCut = size > avail;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at 12 has its body at 20 and its successor at 26.
        pos = body + size + (size & 1);
    }
    if (!haveFormat) return refuse(QStringLiteral("no format chunk"));
    if (error) error->clear();
    return true;
}

// Checks the layout, then mixes the frames down to mono and resamples if the rate lies outside the
// limits. Too long or cut input is shortened and marked truncated, not refused.
bool readWav(const QByteArray& bytes, WavSound* out, QString* error) {
    if (!out) return false;
    *out = WavSound{};
    WavLayout layout;
    QString why;
    if (!readWavLayout(bytes, &layout, &why)) return fail(error, why, out);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::uint16_t tag = layout.formatTag, channels = layout.channels, blockAlign = layout.blockAlign,
                        bits = layout.bitsPerSample;
    const std::uint32_t rate = layout.rate;
    const std::uint64_t dataAt = layout.dataOffset, dataLen = layout.dataBytes;
    const bool dataCut = layout.dataCut;
    if (tag != kFormatPcm)
        return fail(error, QStringLiteral("format %1 is not supported (PCM only)").arg(tag), out);
    if (channels != 1 && channels != 2)
        return fail(error, QStringLiteral("%1 channels are not supported (1 or 2)").arg(channels), out);
    if (bits != 8 && bits != 16)
        return fail(error, QStringLiteral("%1 bits per sample are not supported (8 or 16)").arg(bits), out);
    if (rate == 0) return fail(error, QStringLiteral("the sample rate is 0"), out);
    // The checks above leave 1, 2 or 4 bytes per frame, so the divisions below cannot divide by
    // zero.
    const std::uint32_t frameBytes = std::uint32_t(channels) * (bits / 8);
    if (blockAlign != frameBytes)
        return fail(error, QStringLiteral("block align %1 does not fit %2 channels of %3 bits")
                               .arg(blockAlign).arg(channels).arg(bits), out);
    if (!layout.hasData) return fail(error, QStringLiteral("no data chunk"), out);
    std::uint64_t frames = dataLen / frameBytes;
    if (frames == 0) return fail(error, QStringLiteral("no samples"), out);
    // A partial frame at the end was dropped by the integer division and counts as truncation too.
    bool truncated = dataCut || dataLen % frameBytes != 0;

    const std::uint32_t outRate = std::clamp(rate, kWavMinRate, kWavMaxRate);
    const std::uint64_t maxOut = std::uint64_t(kMaxWavSeconds) * outRate;
    // Input frames that make at most maxOut output frames.
    const std::uint64_t maxIn = outRate == rate ? maxOut : maxOut * rate / outRate + 1;
    // Limiting the input also bounds the memory for the output.
    if (frames > maxIn) {
        frames = maxIn;
        truncated = true;
    }

    const unsigned char* d = b + dataAt;
    // Brings one frame to the 16-bit range. Samples of 8 bits are unsigned around 128, so 0, 128
    // and 255 become -32768, 0 and 32512. Two channels are averaged in 32 bits, where their sum
    // cannot overflow.
    auto mono = [&](std::uint64_t i) -> std::int32_t {
        const unsigned char* p = d + i * frameBytes;
        if (bits == 8) {
            const std::int32_t l = (std::int32_t(p[0]) - 128) * 256;
            return channels == 1 ? l : (l + (std::int32_t(p[1]) - 128) * 256) / 2;
        }
        const std::int32_t l = std::int16_t(u16(p));
        return channels == 1 ? l : (l + std::int16_t(u16(p + 2))) / 2;
    };

    out->formatTag = kFormatPcm;
    out->channels = channels;
    out->fileRate = rate;
    out->bitsPerSample = bits;
    out->sampleRate = outRate;
    out->truncated = truncated;
    if (outRate == rate) {
        out->samples.resize(std::size_t(frames));
        for (std::uint64_t i = 0; i < frames; ++i) out->samples[std::size_t(i)] = std::int16_t(mono(i));
    } else {
        // At least one sample results, even when few frames at a high rate would round down to
        // none.
        const std::uint64_t count = std::max<std::uint64_t>(1, std::min(maxOut, frames * outRate / rate));
        out->samples.resize(std::size_t(count));
        const double step = double(rate) / double(outRate);
        for (std::uint64_t j = 0; j < count; ++j) {
            const double x = double(j) * step;
            // Interpolates between neighbouring frames: with a step of 0.5, output 3 lies at 1.5
            // and is half of frame 1 plus half of frame 2. Past the end both indexes stay on the
            // last frame, whose weights still add up to 1.
            const std::uint64_t k = std::min(std::uint64_t(x), frames - 1);
            const double f = x - double(k);
            const double v = mono(k) * (1.0 - f) + mono(std::min(k + 1, frames - 1)) * f;
            out->samples[std::size_t(j)] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    }
    if (error) error->clear();
    return true;
}

bool readWavFile(const QString& path, WavSound* out, QString* error) {
    if (!out) return false;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return fail(error, QStringLiteral("the file does not exist"), out);
    if (!info.isFile()) return fail(error, QStringLiteral("not a file"), out);
    if (info.size() > kMaxWavFileBytes)
        return fail(error, QStringLiteral("the file is larger than %1 bytes").arg(kMaxWavFileBytes), out);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("cannot read the file: ") + f.errorString(), out);
    // The read has its own limit, so a file that grew after the size check cannot exceed it.
    const QByteArray bytes = f.read(kMaxWavFileBytes);
    if (f.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("cannot read the file: ") + f.errorString(), out);
    return readWav(bytes, out, error);
}

// Builds a WAVE file in memory from 16-bit samples. For two channels they alternate left and
// right. To be readable by readWav, bitsPerSample must be 8 or 16.
QByteArray makeWav(const std::vector<std::int16_t>& interleaved, std::uint16_t channels, std::uint32_t rate,
                   std::uint16_t bitsPerSample) {
    const std::uint32_t bytesPer = bitsPerSample == 8 ? 1 : 2;
    const std::uint32_t dataBytes = std::uint32_t(interleaved.size()) * bytesPer;
    QByteArray w;
    auto put16 = [&](std::uint32_t v) { w.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    w.append("RIFF");
    // The size leaves out the first 8 bytes: 36 header bytes remain, plus data and padding. Three
    // 8-bit mono samples give 36 + 3 + 1 = 40, while the data chunk itself states 3.
    put32(36 + dataBytes + (dataBytes & 1));
    w.append("WAVE");
    w.append("fmt ");
    put32(16);
    put16(kFormatPcm);
    put16(channels);
    put32(rate);
    put32(rate * channels * bytesPer);
    put16(channels * bytesPer);
    put16(bitsPerSample);
    w.append("data");
    put32(dataBytes);
    for (std::int16_t v : interleaved) {
        // The high byte moves to the unsigned range, so -32768, 0 and 32767 become 0, 128 and 255;
        // the low byte is lost.
        if (bytesPer == 1) w.append(char(std::uint8_t((v >> 8) + 128)));
        else put16(std::uint16_t(v));
    }
    if (dataBytes & 1) w.append('\0');
    return w;
}

} // namespace kuv
