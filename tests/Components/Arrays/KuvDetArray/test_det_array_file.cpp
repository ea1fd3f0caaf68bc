// The determinate array's file reading on bytes and texts: the choice of reader
// by the path, number lists, data lines and their columns, the cap of 500000
// elements, and WAVE files whose chunks are not the canonical ones.
#include <DetFileReader.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::detarray;

namespace {

// Copies the value's bytes in host order, so the result is little-endian on a little-endian host.
// The explicit length keeps zero bytes, which a plain C string would end at.
QByteArray le16(std::int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray le32(std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
// The size field holds the body length without the pad byte: a 1-byte body gives size 1 but 10
// bytes in all (4 id, 4 size, 1 body, 1 pad). The id must supply four characters, hence the
// trailing space in "fmt ".
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray c(id, 4);
    c += le32(std::uint32_t(body.size()));
    c += body;
    if (body.size() & 1) c += '\0';
    return c;
}
// Byte rate and block size are derived from the other fields, so they always agree with them: 1
// channel, rate 100 and 16 bits give 200 and 2.
QByteArray fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return chunk("fmt ", le16(std::int16_t(tag)) + le16(std::int16_t(channels)) + le32(rate) +
                             le32(rate * channels * bits / 8) + le16(std::int16_t(channels * bits / 8)) +
                             le16(std::int16_t(bits)));
}
// The RIFF size counts "WAVE" and the chunks, but not the 8 bytes of the id and the size itself.
QByteArray riff(const QByteArray& chunks) { return "RIFF" + le32(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

} // namespace

TEST(DetArrayFile, KindByWhatThePathHolds) {
    // The mark may stand anywhere in the path, not just at its end: x.ana.wav is an Archive. Case
    // matters, so A.DTU falls through to Text.
    const std::pair<const char*, FileKind> cases[] = {
        {"C:\\data\\a.dtu", FileKind::Table}, {"/x/a.dtn", FileKind::Table}, {"a.ana", FileKind::Archive},
        {"a.wav", FileKind::Wave},            {"a.txt", FileKind::Text},     {"A.DTU", FileKind::Text},
        {"x.wav.dtu", FileKind::Table},       {"x.ana.wav", FileKind::Archive}};
    for (const auto& [path, kind] : cases) EXPECT_EQ(kindOf(QString::fromLatin1(path)), kind) << path;
}

TEST(DetArrayFile, NumberListsBecomeNumberedLines) {
    // Numbering runs on across lines, and a line that is not purely a list passes unchanged
    // without using a number. In the third case the tabbed line stays, so -4 gets 1 and 5 gets 2.
    const std::pair<const char*, const char*> cases[] = {
        {"1.5 2.5 3.5", "1\t1.5\n2\t2.5\n3\t3.5"},
        {"Title 1\n7\n 8  9 \r\n", "Title 1\n1\t7\n2\t8\n3\t9\n"},
        {"1\t2 3\n-4 5", "1\t2 3\n1\t-4\n2\t5"},
        {"x\n", "x\n"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(numberListsAsLines(QString::fromLatin1(in)), QString::fromLatin1(want)) << in;
}

TEST(DetArrayFile, DataLinesAndColumns) {
    struct Case {
        const char* text;
        std::int32_t column;
        std::vector<float> x, y;
    };
    // Columns count from 0, which is X itself, so column 0 yields Y equal to X. A column outside
    // the line's fields, such as 3 or -1 here, falls back to column 1.
    const Case cases[] = {
        {"H\tE\n1\t2\t3\n", 1, {1}, {2}},
        {"1\t2\t3\n", 2, {1}, {3}},
        {"1\t2\t3\t\n", 3, {1}, {2}},           // a trailing tab is no column
        {"1\t2\t3\n", -1, {1}, {2}},
        {"1\t2\t3\n", 0, {1}, {1}},
        {"5\n", 1, {5}, {0}},                    // a single field: Y 0
        {"5\tx\n", 1, {5}, {0}},                 // a Y that does not read: 0
        {"-2.5e1\t1,5\r\n.5\t2\n", 1, {-25, 0.5f}, {1.5f, 2}},
        {"Дата:\t01-02\n+3\t4\n", 1, {3}, {4}},
    };
    for (const Case& c : cases) {
        FileArrays out;
        QString why;
        ASSERT_TRUE(parseTableText(QString::fromUtf8(c.text), c.column, &out, &why)) << c.text << why.toStdString();
        EXPECT_EQ(out.x, c.x) << c.text;
        EXPECT_EQ(out.y, c.y) << c.text;
        EXPECT_FALSE(out.countFromFile);
    }
    FileArrays out;
    QString why;
    // A header, a blank line and a lone minus sign hold no data line, so the parse fails with a
    // reason.
    EXPECT_FALSE(parseTableText(QStringLiteral("X\tY\n\n-\t1\n"), 1, &out, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(out.x.empty() && out.y.empty());
}

TEST(DetArrayFile, AtMost500000Elements) {
    QString text;
    text.reserve(3 * 500010);
    // One long line of ones goes through the list numbering, so X is the element's number. The
    // last X of 500000 shows that the first elements are kept and the surplus 10 dropped.
    for (int i = 0; i < 500010; ++i) text += QStringLiteral("1 ");
    FileArrays out;
    ASSERT_TRUE(readTextBytes(text.toUtf8(), false, 1, &out, nullptr));
    EXPECT_EQ(out.y.size(), 500000u);
    EXPECT_EQ(out.x.back(), 500000.0f);
}

TEST(DetArrayFile, WaveChunks) {
    // A list chunk before the samples and one after them: only the data chunk is read.
    const QByteArray samples = le16(16384) + le16(-32768);
    const QByteArray file = riff(fmt(1, 1, 100, 16) + chunk("LIST", "INFOabcd") + chunk("data", samples) +
                                 chunk("LIST", QByteArray(6, '\x7f')));
    FileArrays out;
    QString why;
    ASSERT_TRUE(readWaveBytes(file, &out, &why)) << why.toStdString();
    // Samples are divided by 32768, so 16384 becomes 0.5; X is the index over the rate, 1 / 100 =
    // 0.01.
    EXPECT_EQ(out.y, (std::vector<float>{0.5f, -1.0f}));
    EXPECT_EQ(out.x, (std::vector<float>{0.0f, 0.01f}));
    EXPECT_TRUE(out.countFromFile);

    // A data chunk that claims more than the file holds: the whole samples there.
    QByteArray cut = riff(fmt(1, 1, 100, 16) + chunk("data", samples + le16(1)));
    // The data chunk still claims 6 bytes but 5 remain: two whole samples, and the odd byte is
    // dropped.
    cut.chop(1);
    ASSERT_TRUE(readWaveBytes(cut, &out, &why));
    EXPECT_EQ(out.y.size(), 2u);

    // Each text must occur in the reported reason. In the last case 4 bytes do not fill a 12-byte
    // frame either, yet the channel count is what must be reported.
    const std::pair<QByteArray, const char*> bad[] = {
        {QByteArray(), "RIFF"},
        {riff(fmt(3, 1, 100, 32) + chunk("data", samples)), "not PCM"},
        {riff(fmt(1, 1, 0, 16) + chunk("data", samples)), "rate"},
        {riff(fmt(1, 1, 100, 16) + chunk("data", QByteArray(1, '\1'))), "no samples"},
        {riff(fmt(1, 6, 100, 16) + chunk("data", samples)), "6 channels"},
    };
    for (const auto& [bytes, reason] : bad) {
        EXPECT_FALSE(readWaveBytes(bytes, &out, &why)) << reason;
        EXPECT_TRUE(why.contains(QString::fromLatin1(reason))) << reason << ": " << why.toStdString();
        // The first pass starts with the two samples of the preceding read in out, so this also
        // checks that a failed read clears old results.
        EXPECT_TRUE(out.y.empty() && out.x.empty()) << reason;
    }
}
