// The word processor's zip container against a package written by hand from the
// zip format's records, and against the components' package code: each reader
// reads the hand-written bytes, both writers give them back, and deflated
// archives of one side open on the other.
#include <PackageZip.h>

#include <Zip.h>

#include <gtest/gtest.h>

#include <vector>

using namespace kuv;

namespace {

QByteArray le16(std::uint32_t v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Two stored entries: "a.xml" holding "<a/>" (CRC-32 0x01D11CD4) and
// "word/document.xml" holding "<w:document/>" (CRC-32 0x0D865ADD).
QByteArray handWritten() {
    QByteArray out;
    // Local header 1 at 0: signature, version 20, flags 0, stored, time 0, date 1980-01-01,
    // CRC, sizes 4 and 4, name length 5, extra 0; the name, the data.
    out += le32(0x04034B50) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(0x01D11CD4) + le32(4) + le32(4) +
           le16(5) + le16(0) + "a.xml" + "<a/>";
    const std::uint32_t second = std::uint32_t(out.size());   // 39
    out += le32(0x04034B50) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(0x0D865ADD) + le32(13) + le32(13) +
           le16(17) + le16(0) + "word/document.xml" + "<w:document/>";
    const std::uint32_t dirAt = std::uint32_t(out.size());
    // Central entries: signature, made by 20, needs 20, flags, method, time, date, CRC,
    // sizes, name length, extra, comment, disk, internal and external attributes, offset, name.
    QByteArray dir;
    dir += le32(0x02014B50) + le16(20) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(0x01D11CD4) + le32(4) +
           le32(4) + le16(5) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(0) + "a.xml";
    dir += le32(0x02014B50) + le16(20) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(0x0D865ADD) + le32(13) +
           le32(13) + le16(17) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(second) + "word/document.xml";
    out += dir;
    // End record: signature, disks 0 and 0, two entries on this disk and in all, directory size and offset, no comment.
    out += le32(0x06054B50) + le16(0) + le16(0) + le16(2) + le16(2) + le32(std::uint32_t(dir.size())) + le32(dirAt) + le16(0);
    return out;
}

const std::vector<word::ZipPart> kParts = {{QStringLiteral("a.xml"), "<a/>"},
                                           {QStringLiteral("word/document.xml"), "<w:document/>"}};

} // namespace

TEST(PackageZipFixtures, HandWrittenPackageReadsAndWritesTheSameOnBothSides) {
    const QByteArray bytes = handWritten();
    ASSERT_EQ(bytes.size(), 39 + 60 + 51 + 63 + 22);

    std::vector<word::ZipPart> parts;
    QString why;
    ASSERT_TRUE(word::readZipParts(bytes, &parts, &why)) << why.toStdString();
    ASSERT_EQ(parts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(parts[i].name, kParts[i].name);
        EXPECT_EQ(parts[i].data, kParts[i].data);
    }
    ooxml::ZipReader component;
    ASSERT_TRUE(component.open(bytes, &why)) << why.toStdString();
    ASSERT_EQ(component.entries().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        QByteArray data;
        EXPECT_EQ(component.entries()[i].name, kParts[i].name);
        ASSERT_TRUE(component.read(component.entries()[i], &data, &why)) << why.toStdString();
        EXPECT_EQ(data, kParts[i].data);
    }

    EXPECT_EQ(word::writeZipParts(kParts, false), bytes);
    ooxml::ZipWriter writer;
    for (const auto& p : kParts) writer.add(p.name, p.data, false);
    EXPECT_EQ(writer.finish(), bytes);
}

TEST(PackageZipFixtures, DeflatedPackagesOfEachSideOpenOnTheOther) {
    const QByteArray body = QByteArray("<w:p><w:r><w:t>Отчёт</w:t></w:r></w:p>").repeated(50);
    const std::vector<word::ZipPart> parts = {{QStringLiteral("word/document.xml"), body},
                                              {QStringLiteral("docProps/описание.xml"), "<x/>"}};
    QString why;
    ooxml::ZipReader component;
    ASSERT_TRUE(component.open(word::writeZipParts(parts), &why)) << why.toStdString();
    ASSERT_EQ(component.entries().size(), 2u);
    EXPECT_EQ(component.entries()[0].method, 8);
    for (std::size_t i = 0; i < 2; ++i) {
        QByteArray data;
        EXPECT_EQ(component.entries()[i].name, parts[i].name);
        ASSERT_TRUE(component.read(component.entries()[i], &data, &why)) << why.toStdString();
        EXPECT_EQ(data, parts[i].data);
    }
    ooxml::ZipWriter writer;
    for (const auto& p : parts) writer.add(p.name, p.data);
    std::vector<word::ZipPart> got;
    ASSERT_TRUE(word::readZipParts(writer.finish(), &got, &why)) << why.toStdString();
    ASSERT_EQ(got.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].name, parts[i].name);
        EXPECT_EQ(got[i].data, parts[i].data);
    }
}

TEST(PackageZipFixtures, UnsoundArchivesAreRefusedWithAReason) {
    const QByteArray good = handWritten();
    struct Case {
        const char* what;
        int at;          // byte to change (from the end when negative)
        char value;
    };
    const Case cases[] = {
        {"a CRC-32 that differs", 14, 0x55},
        {"a stored size past the data", 22, 0x7F},
        {"a directory offset past the archive", -6, 0x7F},
        {"an encrypted entry", 6, 0x01},
        {"an unknown method", 8, 0x09},
        {"entry counts that differ", -12, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        const int at = c.at < 0 ? int(bad.size()) + c.at : c.at;
        bad[at] = c.value;
        // The central copies of the local fields are changed with them.
        if (c.at >= 6 && c.at < 30) bad[bad.indexOf(QByteArray("PK\x01\x02", 4)) + c.at + 2] = c.value;
        std::vector<word::ZipPart> parts;
        QString why;
        EXPECT_FALSE(word::readZipParts(bad, &parts, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(parts.empty());
    }
    std::vector<word::ZipPart> parts;
    QString why;
    EXPECT_FALSE(word::readZipParts(good.left(good.size() - 1), &parts, &why));
    word::ZipBounds one;
    one.maxEntries = 1;
    EXPECT_FALSE(word::readZipParts(good, &parts, &why, one));
}
