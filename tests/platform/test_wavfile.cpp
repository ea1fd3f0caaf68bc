// WAV files into 16-bit mono samples: the formats read, the broken files refused.
#include <kuv/wavfile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

using namespace kuv;

namespace {

// Overwrites two bytes that are already in the array, low byte first, as RIFF stores its numbers.
void put16(QByteArray& b, int at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
// Low half first keeps the whole value little-endian: 0x12345678 becomes 78 56 34 12.
void put32(QByteArray& b, int at, std::uint32_t v) {
    put16(b, at, std::uint16_t(v & 0xFFFF));
    put16(b, at + 2, std::uint16_t(v >> 16));
}
// The size field counts the body without the pad byte that keeps the next chunk on an even offset:
// "abc" records 3 but takes 12 bytes in all.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray c(id, 4);
    c.append(4, '\0');
    put32(c, 4, std::uint32_t(body.size()));
    c.append(body);
    if (body.size() & 1) c.append('\0');
    return c;
}

// The extensible form of a canonical file: a 40-byte format chunk with the sub-format given.
QByteArray extensible(const QByteArray& canonical, std::uint16_t subformat, bool pcmGuid = true) {
    // The format body starts after the 12-byte RIFF header and the 8-byte chunk header.
    QByteArray fmt = canonical.mid(20, 16);
    // The bytes go through uint8_t first, since a signed char of 0x80 or more would be
    // sign-extended and spoil the upper half.
    const std::uint16_t bits = std::uint16_t(std::uint8_t(fmt[14]) | (std::uint8_t(fmt[15]) << 8));
    // This tag, 65534 in decimal, says that the real format is in the sub-format field further on.
    put16(fmt, 0, 0xFFFE);
    QByteArray ext(24, '\0');
    put16(ext, 0, 22);          // cbSize
    put16(ext, 2, bits);        // valid bits
    put32(ext, 4, 3);           // channel mask
    put16(ext, 8, subformat);
    const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // Offset 10 plus 14 bytes fills the 24-byte extension exactly.
    std::memcpy(ext.data() + 10, tail, sizeof tail);
    // Changes one byte behind the sub-format number, so a reader that looks at the number alone
    // would still take the file for PCM.
    if (!pcmGuid) ext[20] = 0x01;
    fmt.append(ext);
    // The canonical file's data chunk begins at 36, after 12 header bytes and a 24-byte format
    // chunk.
    QByteArray w = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVE" + chunk("fmt ", fmt) + canonical.mid(36);
    // Written last because the total is known only now; RIFF counts everything after its first 8
    // bytes.
    put32(w, 4, std::uint32_t(w.size() - 8));
    return w;
}

} // namespace

TEST(WavFile, TheFormatsReadTo16BitMonoAtAPlayableRate) {
    const std::vector<std::int16_t> mono = {0, 1000, -1000, 32767, -32768, 256};
    // Samples of the two channels alternate, so these are four frames: 1000 and 3000 mix to 2000,
    // -32768 and 0 to -16384.
    const std::vector<std::int16_t> stereo = {1000, 3000, -2000, -4000, 32767, 32767, -32768, 0};
    struct Case {
        const char* name;
        QByteArray file;
        std::uint16_t channels, bits;
        // fileRate is what the header says, rate what the samples have after any resampling: 400
        // samples at 4000 Hz become 800 at 8000 Hz.
        std::uint32_t fileRate, rate;
        std::vector<std::int16_t> samples;   // empty: only the count is checked
        std::size_t count;
    };
    // In 8-bit stereo each channel loses its low byte before the mix: 1000 and 3000 become 768 and
    // 2816, whose mean is 1792.
    const Case cases[] = {
        {"16-bit mono", makeWav(mono, 1, 44100, 16), 1, 16, 44100, 44100, mono, 6},
        {"16-bit stereo: the mean of both", makeWav(stereo, 2, 22050, 16), 2, 16, 22050, 22050,
         {2000, -3000, 32767, -16384}, 4},
        // 8 bits keep the high byte: 1000 -> 3 * 256, -1000 -> -4 * 256.
        {"8-bit mono", makeWav(mono, 1, 8000, 8), 1, 8, 8000, 8000, {0, 768, -1024, 32512, -32768, 256}, 6},
        {"8-bit stereo", makeWav(stereo, 2, 11025, 8), 2, 8, 11025, 11025, {1792, -3072, 32512, -16384}, 4},
        {"extensible PCM", extensible(makeWav(stereo, 2, 48000, 16), 1), 2, 16, 48000, 48000,
         {2000, -3000, 32767, -16384}, 4},
        {"4000 Hz: up to 8000", makeWav(std::vector<std::int16_t>(400, 100), 1, 4000, 16), 1, 16, 4000, 8000, {}, 800},
        {"96000 Hz: down to the output's 48000", makeWav(std::vector<std::int16_t>(400, 100), 1, 96000, 16), 1, 16,
         96000, 48000, {}, 200},
        {"48000 Hz as it is", makeWav(std::vector<std::int16_t>(400, 100), 1, 48000, 16), 1, 16, 48000, 48000, {}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSound s;
        QString why;
        ASSERT_TRUE(readWav(c.file, &s, &why)) << why.toStdString();
        EXPECT_TRUE(why.isEmpty());
        // The extensible row must report 1 as well, so the tag comes from its sub-format and not
        // from the 0xFFFE in the header.
        EXPECT_EQ(s.formatTag, 1);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.bitsPerSample, c.bits);
        EXPECT_EQ(s.fileRate, c.fileRate);
        EXPECT_EQ(s.sampleRate, c.rate);
        EXPECT_FALSE(s.truncated);
        EXPECT_EQ(s.samples.size(), c.count);
        // Resampled rows have a constant input of 100, and resampling must keep it constant right
        // up to both ends.
        if (!c.samples.empty()) EXPECT_EQ(s.samples, c.samples);
        else for (std::int16_t v : s.samples) EXPECT_EQ(v, 100);
    }
}

TEST(WavFile, OtherChunksAreSkippedAndACutDataChunkGivesTheWholeFramesThere) {
    const std::vector<std::int16_t> v = {10, 20, 30, 40};
    const QByteArray canonical = makeWav(v, 1, 8000, 16);
    // Both slices keep their 8-byte chunk headers, so they can be joined in another order.
    const QByteArray fmt = canonical.mid(12, 24), data = canonical.mid(36);
    auto riff = [](const QByteArray& chunks) {
        QByteArray w = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVE" + chunks;
        put32(w, 4, std::uint32_t(w.size() - 8));
        return w;
    };
    // One object serves all the reads below, so each read has to replace the samples of the one
    // before.
    WavSound s;
    // An odd-sized chunk with its pad byte, the data before the format, a wrong RIFF size.
    ASSERT_TRUE(readWav(riff(chunk("LIST", "abc") + fmt + data), &s));
    EXPECT_EQ(s.samples, v);
    // The data cannot be interpreted until the format is known, so the reader must not depend on
    // their order.
    ASSERT_TRUE(readWav(riff(data + chunk("fact", "1234") + fmt), &s));
    EXPECT_EQ(s.samples, v);
    QByteArray badSize = canonical;
    // A size of 4 would cover only the word WAVE; the chunks behind it must still be read.
    put32(badSize, 4, 4);
    ASSERT_TRUE(readWav(badSize, &s));
    EXPECT_EQ(s.samples, v);

    struct Cut { const char* name; QByteArray file; std::vector<std::int16_t> samples; };
    QByteArray claimsMore = canonical;
    // Offset 40 is the size field of the data chunk.
    put32(claimsMore, 40, 0xFFFFFFFF);          // as streamed recordings write it
    QByteArray halfFrame = canonical;
    // Leaves 7 of the 8 data bytes: three whole 16-bit frames and one byte that must be dropped.
    halfFrame.chop(1);
    const Cut cuts[] = {
        {"the data chunk claims more", claimsMore, v},
        {"a half frame at the end", halfFrame, {10, 20, 30}},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(readWav(c.file, &s));
        EXPECT_EQ(s.samples, c.samples);
        EXPECT_TRUE(s.truncated);
    }

    // More than the limit of sound is cut there.
    const std::uint32_t rate = 8000;
    // One second over the limit; 8 bits at a low rate keep the file small.
    const QByteArray longFile = makeWav(std::vector<std::int16_t>(std::size_t(rate) * (kMaxWavSeconds + 1), 0), 1,
                                        rate, 8);
    ASSERT_TRUE(readWav(longFile, &s));
    EXPECT_EQ(s.samples.size(), std::size_t(rate) * kMaxWavSeconds);
    EXPECT_TRUE(s.truncated);
    // The duration follows the samples kept, not the length of the file.
    EXPECT_EQ(s.durationMs(), kMaxWavSeconds * 1000);
}

TEST(WavFile, BrokenFilesAreRefusedWithTheirReason) {
    // Two stereo frames. The offsets patched below are 20 for the format tag, 22 for channels, 24
    // for the rate, 32 for block align and 34 for bits per sample.
    const QByteArray good = makeWav({1, 2, 3, 4}, 2, 8000, 16);
    // Each call patches a fresh copy, so a row has only its own defect.
    auto with16 = [&](int at, std::uint16_t v) { QByteArray b = good; put16(b, at, v); return b; };
    auto with32 = [&](int at, std::uint32_t v) { QByteArray b = good; put32(b, at, v); return b; };
    QByteArray noData = good.left(36);
    // Keeps the data chunk's header but none of its bytes; with the size set to 0 the chunk is
    // truly empty rather than cut short.
    QByteArray emptyData = good.left(44);
    put32(emptyData, 40, 0);
    QByteArray shortFmt = good;
    put32(shortFmt, 16, 14);                    // the next chunk then starts inside the format
    QByteArray noFmt = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVE" + good.mid(36);
    // The junk chunk claims 4294967295 bytes, so stepping over it leaves the file before the
    // intact format chunk is reached.
    QByteArray hugeChunk = good.left(12) + QByteArray("JUNK") + QByteArray(4, '\xFF') + good.mid(12);

    struct Case { const char* name; QByteArray file; const char* reason; };
    // The reasons are compared word for word, numbers included. Block align 3 fails because 2
    // channels of 16 bits need 4 bytes per frame.
    const Case cases[] = {
        {"empty", QByteArray(), "not a RIFF file"},
        {"short", QByteArray("RIFF"), "not a RIFF file"},
        {"big-endian RIFX", QByteArray("RIFX") + good.mid(4), "not a RIFF file"},
        {"not WAVE", good.left(8) + "AVI " + good.mid(12), "a RIFF file but not WAVE"},
        {"no format chunk", noFmt, "no format chunk"},
        {"a chunk past the end hides the rest", hugeChunk, "no format chunk"},
        {"format chunk too short", shortFmt, "the format chunk is shorter than 16 bytes"},
        {"float samples", with16(20, 3), "format 3 is not supported (PCM only)"},
        {"ADPCM", with16(20, 2), "format 2 is not supported (PCM only)"},
        {"no channels", with16(22, 0), "0 channels are not supported (1 or 2)"},
        {"three channels", with16(22, 3), "3 channels are not supported (1 or 2)"},
        {"24 bits", with16(34, 24), "24 bits per sample are not supported (8 or 16)"},
        {"rate 0", with32(24, 0), "the sample rate is 0"},
        {"block align wrong", with16(32, 3), "block align 3 does not fit 2 channels of 16 bits"},
        {"no data chunk", noData, "no data chunk"},
        {"empty data chunk", emptyData, "no samples"},
        {"extensible, not PCM", extensible(good, 1, false), "format 65534 is not supported (PCM only)"},
        {"extensible, float", extensible(good, 3), "format 3 is not supported (PCM only)"},
        {"extensible, short", with16(20, 0xFFFE), "the extensible format chunk is shorter than 40 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSound s;
        // A leftover sample, so that the check below proves a failed read clears the result.
        s.samples = {1};
        QString why;
        EXPECT_FALSE(readWav(c.file, &s, &why));
        EXPECT_EQ(why.toStdString(), c.reason);
        EXPECT_TRUE(s.samples.empty());
        EXPECT_EQ(s.sampleRate, 0u);
    }
}

TEST(WavFile, FilesMissingOrNotFilesAreErrors) {
    QTemporaryDir dir;
    // The Cyrillic name checks that the path reaches the file system without losing characters.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("звонок.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(makeWav({5, 6, 7}, 1, 16000, 16));
    // Flushes Qt's write buffer; until then the bytes may not be visible to a reader that opens
    // the path itself.
    f.close();
    WavSound s;
    QString why;
    ASSERT_TRUE(readWavFile(path, &s, &why)) << why.toStdString();
    EXPECT_EQ(s.samples, (std::vector<std::int16_t>{5, 6, 7}));
    EXPECT_FALSE(readWavFile(path + QStringLiteral(".нет"), &s, &why));
    EXPECT_EQ(why, QStringLiteral("the file does not exist"));
    // A directory exists, so it needs a reason different from that of a missing path.
    EXPECT_FALSE(readWavFile(dir.path(), &s, &why));
    EXPECT_EQ(why, QStringLiteral("not a file"));
    // For an empty path only the refusal is required; its reason is left open.
    EXPECT_FALSE(readWavFile(QString(), &s, &why));
}
