// The in-memory zip archive that keeps its records as read, and the template
// filler of documents and workbooks, checked against unzip and against
// python-docx and openpyxl reading what was written.
#include <OfficeDocument.h>
#include <ZipFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

using namespace kuv::ooxml;

namespace {

// The folder is fixed at build time by a macro, so the tests do not depend on the working
// directory.
const QString kTemplates = QStringLiteral(KUV_OOXML_TEMPLATES);

QByteArray fileBytes(const QString& path) {
    // A file that cannot be opened gives an empty array, the same as an empty file. Comparisons
    // against it are meaningful only where the file is known to exist.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when all bytes were accepted; a short write counts as a failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void put16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, std::uint32_t v) {
    // The low half goes first, so 0x04034b50 comes out as the bytes P, K, 3, 4 that open a local
    // header.
    put16(b, std::uint16_t(v));
    put16(b, std::uint16_t(v >> 16));
}

// A member as another writer might lay it out.
struct Member {
    QByteArray name;
    QByteArray data;
    // 8 means deflate and 0 means stored. The builder compresses for 8 alone.
    std::uint16_t method = 8;
    std::uint16_t flags = 0;
    // DOS format. The time 0x6000 is hour 12 in the upper five bits. The date 0x5821 is 44 years
    // after 1980, month 1, day 1. Python reads it back below as 2024-01-01 12:00:00.
    std::uint16_t time = 0x6000, date = 0x5821;
    QByteArray extra;
    QByteArray centralExtra;
    QByteArray comment;
    bool descriptor = false;
    std::uint16_t madeBy = 0x031E;
    std::uint32_t external = 0x81A40000;
};

QByteArray buildArchive(const std::vector<Member>& members, const QByteArray& archiveComment,
                        const QByteArray& prefix = {}) {
    // The central directory grows in its own buffer while the members are written, because it has
    // to follow the last of them and needs the offset of each.
    QByteArray out = prefix, central;
    for (const Member& m : members) {
        QByteArray body = m.data;
        if (m.method == 8) deflateRaw(m.data, &body);
        // The checksum covers the uncompressed data, so it must be taken from the member and not
        // from the deflated body.
        const std::uint32_t crc = crc32Of(m.data);
        // Counted from the very first byte, prefix included, so the archive stays consistent even
        // when other bytes stand before it.
        const std::uint32_t offset = std::uint32_t(out.size());
        // Bit 3 tells a reader that checksum and sizes follow behind the data. It must be set in
        // both headers whenever a descriptor is written.
        const std::uint16_t flags = std::uint16_t(m.flags | (m.descriptor ? 0x8 : 0));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, m.method);
        put16(out, m.time);
        put16(out, m.date);
        // With a descriptor the local header carries zeros here, as a writer that streams its
        // output does not know the values yet. The central entry below has the real ones in either
        // case.
        put32(out, m.descriptor ? 0 : crc);
        put32(out, m.descriptor ? 0 : std::uint32_t(body.size()));
        put32(out, m.descriptor ? 0 : std::uint32_t(m.data.size()));
        put16(out, std::uint16_t(m.name.size()));
        put16(out, std::uint16_t(m.extra.size()));
        out.append(m.name);
        out.append(m.extra);
        out.append(body);
        if (m.descriptor) {
            // Signature, checksum, compressed size and uncompressed size: 16 bytes directly behind
            // the data.
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, std::uint32_t(body.size()));
            put32(out, std::uint32_t(m.data.size()));
        }
        put32(central, 0x02014b50);
        put16(central, m.madeBy);
        put16(central, 20);
        put16(central, flags);
        put16(central, m.method);
        put16(central, m.time);
        put16(central, m.date);
        put32(central, crc);
        put32(central, std::uint32_t(body.size()));
        put32(central, std::uint32_t(m.data.size()));
        // The three lengths come before the texts they measure, and the texts must follow the
        // fixed 46 bytes in the same order: name, extra field, comment.
        put16(central, std::uint16_t(m.name.size()));
        put16(central, std::uint16_t(m.centralExtra.size()));
        put16(central, std::uint16_t(m.comment.size()));
        put16(central, 0);
        put16(central, 0);
        put32(central, m.external);
        put32(central, offset);
        central.append(m.name);
        central.append(m.centralExtra);
        central.append(m.comment);
    }
    // Taken before the directory is appended, so it points at the first central entry.
    const std::uint32_t cdOffset = std::uint32_t(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice, once for this disk and once for the whole archive. A
    // single-volume archive has the same number in both.
    put16(out, std::uint16_t(members.size()));
    put16(out, std::uint16_t(members.size()));
    put32(out, std::uint32_t(central.size()));
    put32(out, cdOffset);
    put16(out, std::uint16_t(archiveComment.size()));
    out.append(archiveComment);
    return out;
}

std::vector<Member> sampleMembers() {
    // Six members, each with another trait a writer has to keep. The tests refer to them by index,
    // so new ones belong at the end, and the expected counts of 6 change with them.
    std::vector<Member> m(6);
    m[0].name = "[Content_Types].xml";
    m[0].data = QByteArray("<Types>").repeated(300);
    // The length is passed explicitly because the bytes include a zero, at which a plain C string
    // would end.
    m[0].extra = QByteArray("\x55\x54\x05\x00\x01\x12\x34\x56\x78", 9);
    m[0].centralExtra = QByteArray("\x55\x54\x05\x00\x01\x12\x34\x56\x78", 9);
    m[0].comment = "first";
    m[1].name = "folder/";
    // A folder entry: the name ends in a slash and there is no data, so it is stored rather than
    // deflated.
    m[1].method = 0;
    m[1].external = 0x41ED0010;
    m[2].name = "empty.txt";          // zero bytes, no descriptor
    m[3].name = "streamed.xml";       // a data descriptor behind its data
    m[3].data = QByteArray("<a>streamed</a>").repeated(100);
    m[3].descriptor = true;
    m[3].time = 0x1234;
    m[4].name = "stored.bin";
    m[4].method = 0;
    // Each byte value once, in order. The damage test later finds this member by its first six
    // bytes, which works because stored data appears unchanged in the archive.
    for (int i = 0; i < 256; ++i) m[4].data.append(char(i));
    m[4].comment = "Комментарий";
    // Bit 11 declares that name and comment are UTF-8.
    m[4].flags = 0x0800;
    m[5].name = "empty-streamed";     // zero bytes with a descriptor
    m[5].descriptor = true;
    return m;
}

// A picture of an archive for comparison. Fields that may change when it is saved are blanked, so
// that two archives can be compared list by list with plain equality.
struct Fields {
    std::vector<QByteArray> local, central;   // headers without CRC, sizes and offsets
    std::vector<QByteArray> names, extras, centralExtras, comments, data;
    std::vector<bool> descriptors;
    QByteArray comment;
    std::uint16_t count = 0;
};

Fields fieldsOf(const CZipFile& z) {
    Fields f;
    for (const ZipLocalEntry& e : z.m_localEntries) {
        QByteArray h(reinterpret_cast<const char*>(e.header.data()), 30);
        // Bytes 14 to 25 of a local header are the checksum and the two sizes. They are blanked
        // only for members without a descriptor. With one they should be zero anyway, so leaving
        // them in reveals a writer that fills them.
        if (!e.hasDescriptor()) h.replace(14, 12, QByteArray(12, '\0'));
        f.local.push_back(h);
        f.names.push_back(e.name);
        f.extras.push_back(e.extra);
        f.data.push_back(e.data);
        f.descriptors.push_back(e.hasDescriptor());
    }
    for (const ZipCentralEntry& e : z.m_centralEntries) {
        QByteArray h(reinterpret_cast<const char*>(e.header.data()), 46);
        // In a central entry the checksum and sizes are bytes 16 to 27 and the offset of the local
        // header is bytes 42 to 45. The offsets do move here, because the prefix is not written
        // back.
        h.replace(16, 12, QByteArray(12, '\0'));
        h.replace(42, 4, QByteArray(4, '\0'));
        f.central.push_back(h);
        f.centralExtras.push_back(e.extra);
        f.comments.push_back(e.comment);
    }
    f.comment = z.m_endRecord.comment;
    // The total number of entries, low byte first, at offset 10 of the end record.
    f.count = std::uint16_t(z.m_endRecord.record[10] | (z.m_endRecord.record[11] << 8));
    return f;
}

// unzip's own test of an archive: empty when it passes.
QString unzipTest(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-q"), path});
    // Also false when the program cannot be started, so a machine without unzip fails the test
    // instead of passing it.
    if (!p.waitForFinished(60000)) return QStringLiteral("unzip did not finish");
    // The exit status is looked at as well, since the exit code means nothing after a crash.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return {};
}

// Runs a Python script with Debian's interpreter; its printed JSON.
QJsonValue python(const QString& script, const QStringList& args, QString* error) {
    QProcess p;
    // `error` is written only on failure. Callers pass an empty string and check that it is still
    // empty, because a null result can be a valid answer.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000)) {
        *error = QStringLiteral("python did not finish");
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError pe;
    // A JSON document must be an array or an object at the top. The added brackets let a script
    // print a bare value too, and the last line takes it out again.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + out + "]", &pe);
    if (pe.error != QJsonParseError::NoError) *error = QString::fromUtf8(out);
    return doc.array().at(0);
}

// LibreOffice headless converting a file (private profile); the converted text.
QString libreOffice(const QString& file, const QString& filter, const QString& extension, QString* error) {
    const QFileInfo info(file);
    QProcess p;
    // The profile lies in the file's own folder, so the run neither touches the user's settings
    // nor collides with an instance that is already open.
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("--headless"), QStringLiteral("--norestore"),
             QStringLiteral("-env:UserInstallation=file://") + info.absolutePath() + QStringLiteral("/lo-profile"),
             QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), info.absolutePath(), file});
    if (!p.waitForStarted(10000) || !p.waitForFinished(180000)) {
        *error = QStringLiteral("soffice did not run");
        return {};
    }
    // The converter picks the output name itself: report.docx with the extension txt becomes
    // report.txt in the same folder.
    const QString out = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
    // Success is judged by whether the output exists, not by the exit code. What the program
    // printed becomes the error text.
    if (!QFile::exists(out)) *error = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return QString::fromUtf8(fileBytes(out));
}

} // namespace

TEST(ZipFile, RoundTripKeepsEveryRecordButDataSizesAndOffsets) {
    const QByteArray original = buildArchive(sampleMembers(), "archive comment", "prefix bytes");
    CZipFile a;
    ASSERT_EQ(a.OpenBytes(original), 0) << a.lastError().toStdString();
    ASSERT_EQ(a.m_localEntries.size(), 6u);
    // This member has sizes of zero in its header just like the streamed ones, so zeros alone must
    // not be taken for a descriptor.
    EXPECT_FALSE(a.m_localEntries[2].hasDescriptor());
    EXPECT_TRUE(a.m_localEntries[3].hasDescriptor());
    EXPECT_TRUE(a.m_localEntries[5].hasDescriptor());
    // The data is held inflated, so tests and callers compare and edit plain text.
    EXPECT_EQ(a.m_localEntries[0].data, QByteArray("<Types>").repeated(300));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.zip"));
    ASSERT_EQ(a.Save(path), 0) << a.lastError().toStdString();
    EXPECT_EQ(unzipTest(path), QString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";

    CZipFile b;
    // The saved file is read again with the same class. That alone would not reveal an error
    // shared by reader and writer, which is why unzip and Python look at it too.
    ASSERT_EQ(b.Open(path), 0) << b.lastError().toStdString();
    const Fields fa = fieldsOf(a), fb = fieldsOf(b);
    EXPECT_EQ(fb.names, fa.names);
    EXPECT_EQ(fb.local, fa.local) << "versions, flags, methods and times";
    EXPECT_EQ(fb.central, fa.central);
    EXPECT_EQ(fb.extras, fa.extras);
    EXPECT_EQ(fb.centralExtras, fa.centralExtras);
    EXPECT_EQ(fb.comments, fa.comments);
    EXPECT_EQ(fb.descriptors, fa.descriptors);
    EXPECT_EQ(fb.data, fa.data);
    EXPECT_EQ(fb.comment, QByteArray("archive comment"));
    EXPECT_EQ(fb.count, 6);
    EXPECT_EQ(fileBytes(path).left(4), QByteArray("PK\3\4")) << "the prefix is not written back";

    // Python's zipfile reads the same members, times and comments.
    QString why;
    // testzip checks the checksum of each member and returns None if all agree, which arrives here
    // as a JSON null.
    const QJsonValue py = python(QStringLiteral("import json,sys,zipfile\n"
                                                "z=zipfile.ZipFile(sys.argv[1])\n"
                                                "print(json.dumps({'bad':z.testzip(),'comment':z.comment.decode(),"
                                                "'m':[[i.filename,i.file_size,list(i.date_time),i.comment.decode()] "
                                                "for i in z.infolist()]}))"),
                                 {path}, &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_TRUE(py[QStringLiteral("bad")].isNull());
    const QJsonArray m = py[QStringLiteral("m")].toArray();
    ASSERT_EQ(m.size(), 6);
    EXPECT_EQ(m[4].toArray()[0].toString(), QStringLiteral("stored.bin"));
    EXPECT_EQ(m[4].toArray()[1].toInt(), 256);
    EXPECT_EQ(m[4].toArray()[3].toString(), QStringLiteral("Комментарий"));
    EXPECT_EQ(m[0].toArray()[2].toArray(), QJsonArray({2024, 1, 1, 12, 0, 0}));
    EXPECT_EQ(m[2].toArray()[1].toInt(), 0);

    // A replaced member: new data, CRC and sizes in the header; the descriptor's
    // member keeps zeros in its header and gets them in the descriptor.
    a.setMemberData(3, QByteArray("changed"));
    a.setMemberData(2, QByteArray("now with text"));
    QByteArray again;
    ASSERT_EQ(a.SaveBytes(&again), 0);
    CZipFile c;
    ASSERT_EQ(c.OpenBytes(again), 0) << c.lastError().toStdString();
    EXPECT_EQ(c.m_localEntries[3].data, QByteArray("changed"));
    EXPECT_EQ(c.m_localEntries[2].data, QByteArray("now with text"));
    // Checksum and both sizes, 12 bytes from offset 14, must still be zero after the data was
    // replaced.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.m_localEntries[3].header.data()) + 14, 12), QByteArray(12, '\0'));
}

TEST(ZipFile, OfficeTemplatesSaveUnchangedAndPassUnzip) {
    QTemporaryDir dir;
    for (const char* name : {"template.docx", "template.xlsx", "template-lo.docx", "template-lo.xlsx"}) {
        CZipFile z;
        ASSERT_EQ(z.Open(kTemplates + QLatin1Char('/') + QLatin1String(name)), 0) << z.lastError().toStdString();
        const std::size_t members = z.m_localEntries.size();
        const QString out = dir.filePath(QLatin1String(name) + QStringLiteral(".zip"));
        ASSERT_EQ(z.Save(out), 0);
        EXPECT_EQ(unzipTest(out), QString()) << name;
        CZipFile back;
        ASSERT_EQ(back.Open(out), 0);
        EXPECT_EQ(back.m_localEntries.size(), members);
        for (std::size_t k = 0; k < members; ++k) {
            EXPECT_EQ(back.m_localEntries[k].data, z.m_localEntries[k].data);
            // The templates with -lo in their name have a descriptor on each member, the others on
            // none. Checking this after saving shows that the layout survives in both directions.
            EXPECT_EQ(back.m_localEntries[k].hasDescriptor(), QByteArray(name).contains("-lo")) << name;
        }
    }
}

TEST(ZipFile, BrokenArchivesFailCleanly) {
    const QByteArray good = buildArchive(sampleMembers(), "c");
    // Every truncation of a sound archive fails and keeps nothing.
    for (qsizetype n = 0; n < good.size(); ++n) {
        // The archive comment is one byte long, so even a cut of the final byte has to be
        // detected, through a comment length that no longer fits.
        CZipFile z;
        const int rc = z.OpenBytes(good.left(n));
        ASSERT_NE(rc, 0) << "cut at " << n;
        // A failed open leaves both lists empty, so a caller cannot go on with half an archive.
        EXPECT_TRUE(z.m_localEntries.empty() && z.m_centralEntries.empty());
        EXPECT_FALSE(z.lastError().isEmpty());
    }

    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    };
    std::vector<Case> cases;
    {
        // A bomb: 64 MiB of zeros announced as 100 bytes.
        Member m;
        m.name = "bomb";
        m.data = QByteArray(64 << 20, '\0');
        QByteArray zip = buildArchive({m}, {});
        // Patch the uncompressed size in both headers to 100.
        const qsizetype central = zip.indexOf(QByteArray("PK\1\2"));
        // The uncompressed size is at offset 22 of a local header and 24 of a central entry. Both
        // are patched alike, so that the reader cannot refuse the file merely because they
        // disagree. The compressed stream stays intact and would inflate to 67108864 bytes.
        for (qsizetype at : {qsizetype(22), central + 24}) {
            zip[at] = 100;
            zip[at + 1] = zip[at + 2] = zip[at + 3] = 0;
        }
        cases.push_back({"a stream longer than announced", zip, CZipFile::Broken});
    }
    {
        Member m;
        m.name = "huge";
        m.data = QByteArray("x");
        QByteArray zip = buildArchive({m}, {});
        const qsizetype central = zip.indexOf(QByteArray("PK\1\2"));
        // Sets the top byte of the size, so 1 becomes 0x7F000001. The separate code TooLarge shows
        // that the declared size was the reason for refusal.
        for (qsizetype at : {qsizetype(22), central + 24}) zip[at + 3] = char(0x7F);   // ~2 GiB
        cases.push_back({"a declared size beyond the limit", zip, CZipFile::TooLarge});
    }
    {
        QByteArray zip = buildArchive(sampleMembers(), {});
        const qsizetype data = zip.indexOf(QByteArray("\0\1\2\3\4\5", 6));
        // The value 10 becomes 0xEE. The layout stays sound, so only the checksum can reveal the
        // damage.
        zip[data + 10] = char(0xEE);
        cases.push_back({"damaged stored data", zip, CZipFile::Broken});
    }
    {
        Member m;
        m.name = "secret";
        m.data = "x";
        // Bit 0 marks an encrypted member. The data here is not really encrypted, so the flag
        // alone has to be enough.
        m.flags = 1;
        cases.push_back({"an encrypted member", buildArchive({m}, {}), CZipFile::Unsupported});
    }
    {
        Member m;
        m.name = "a";
        m.data = "x";
        QByteArray zip = buildArchive({m, m}, {});
        const qsizetype central = zip.indexOf(QByteArray("PK\1\2"));
        // 46 fixed bytes plus the one-letter name; this entry has neither an extra field nor a
        // comment.
        zip.remove(central, 47);   // one central entry gone (counts left as they were)
        cases.push_back({"members and directory differ", zip, CZipFile::Broken});
    }
    // Cuts just before the end record. Members and directory are complete, but nothing says where
    // the directory starts.
    cases.push_back({"no end record", good.left(good.indexOf(QByteArray("PK\5\6"))), CZipFile::Broken});
    for (const Case& c : cases) {
        CZipFile z;
        EXPECT_EQ(z.OpenBytes(c.bytes), c.code) << c.what << ": " << z.lastError().toStdString();
        EXPECT_TRUE(z.m_localEntries.empty()) << c.what;
    }

    CZipFile z;
    // Without a path both calls give -1. A failure of the system comes back as its errno value, as
    // the next checks show with ENOENT.
    EXPECT_EQ(z.Open(QString()), -1);
    EXPECT_EQ(z.Save(QString()), -1);
    EXPECT_EQ(z.Open(QStringLiteral("/nonexistent/folder/x.docx")), ENOENT);
    QTemporaryDir dir;
    ASSERT_EQ(z.OpenBytes(good), 0);
    EXPECT_EQ(z.Save(dir.filePath(QStringLiteral("missing/x.zip"))), ENOENT);
    EXPECT_FALSE(z.lastError().isEmpty());
    // An existing file is replaced whole.
    const QString path = dir.filePath(QStringLiteral("x.zip"));
    // The old file is 1 MiB and larger than the archive. If it were merely overwritten from the
    // start, its tail would remain behind the end record.
    ASSERT_TRUE(writeFile(path, QByteArray(1 << 20, 'z')));
    ASSERT_EQ(z.Save(path), 0);
    EXPECT_EQ(unzipTest(path), QString());
}

TEST(OfficeBase, FindAndReplaceCodes) {
    ZipWriter w;
    w.add(QStringLiteral("word/document.xml"), QByteArray("<w>abc&amp;X/&amp;abc</w>"));
    COfficeBase doc;
    ASSERT_EQ(doc.OpenBytes(w.finish()), 0);
    EXPECT_EQ(doc.FindText(QStringLiteral("abc"), 0), -1) << "nothing is current before a part is selected";
    EXPECT_EQ(doc.SelectPart("Word/document.xml"), -1) << "names compare exactly";
    ASSERT_EQ(doc.SelectPart("word/document.xml"), 0);
    // Positions are offsets into the raw XML. The first abc follows the 3 characters of the tag.
    // Each escaped ampersand takes 5, so the second one starts at 3 + 3 + 5 + 2 + 5 = 18.
    EXPECT_EQ(doc.FindText(QStringLiteral("abc"), 0), 3);
    EXPECT_EQ(doc.FindText(QStringLiteral("abc"), 4), 18);
    EXPECT_EQ(doc.FindText(QStringLiteral("abc"), 100), -1);
    EXPECT_EQ(doc.ReplaceRange(-1, 1, "x"), -2);
    // The part is 25 bytes long and 20 + 10 = 30 lies beyond it. Each refusal has its own code: -2
    // for a negative start, -4 for a replacement past the end and -3 for a deletion past it. None
    // of them changes the text.
    EXPECT_EQ(doc.ReplaceRange(20, 10, "x"), -4);
    EXPECT_EQ(doc.DeleteRange(20, 10), -3);
    EXPECT_EQ(doc.ReplaceText(QStringLiteral("zzz"), QStringLiteral("y")), -1);
    // Replaces the first occurrence only; the abc near the end is still there below.
    EXPECT_EQ(doc.ReplaceText(QStringLiteral("abc"), QStringLiteral("Ж")), 0);
    EXPECT_EQ(*doc.currentPart(), QByteArray("<w>Ж&amp;X/&amp;abc</w>"));
    // The size in the member's header has to follow each edit, here from 25 down to 24.
    EXPECT_EQ(doc.m_localEntries[0].size(), std::uint32_t(doc.currentPart()->size()));
    // The Cyrillic letter takes two bytes in UTF-8, so ranges are counted in bytes. The return
    // value is the position where the deletion took place.
    EXPECT_EQ(doc.DeleteRange(3, 2), 3);
    EXPECT_EQ(*doc.currentPart(), QByteArray("<w>&amp;X/&amp;abc</w>"));
}

TEST(OfficeBase, MarkersFilledAndLeftoversRemovedOnlyWhereMarkerShaped) {
    struct Case {
        const char* text;
        // A list of pairs, not a map, because the order matters: a value can bring in the marker
        // of a variable that comes later in the list.
        std::vector<std::pair<QString, QString>> values;
        // False leaves markers that no variable fills as they are; true turns them into a dash.
        bool replace;
        const char* expected;
    };
    // In the XML the marker &A/& appears as &amp;A/&amp;. Values are escaped on insertion, and a
    // value holding its own marker is not filled again, which would never end. In the last row the
    // control character inside the value is dropped, as XML 1.0 cannot hold it, while the one
    // already in the template stays.
    const std::vector<Case> cases = {
        {"<t>&amp;A/&amp; &amp;A/&amp;</t>", {{"A", "1"}}, false, "<t>1 1</t>"},
        {"<t>&amp;A/&amp;</t>", {{"A", "a<b & c>"}}, false, "<t>a&lt;b &amp; c&gt;</t>"},
        {"<t>&amp;A/&amp;|&amp;A/&amp;</t>", {{"A", "[&A/&]"}}, false, "<t>[&amp;A/&amp;]|[&amp;A/&amp;]</t>"},
        // A value holding a later variable's marker is filled by that one.
        {"<t>&amp;A/&amp;</t>", {{"A", "&B/&"}, {"B", "b"}}, false, "<t>b</t>"},
        {"<t>&amp;A/&amp; &amp;Z/&amp;</t>", {{"A", "1"}}, true, "<t>1 -</t>"},
        // A stray ampersand does not swallow text up to the next marker's end.
        {"<t>Tom &amp; Jerry</t><t>&amp;Z/&amp;</t>", {}, true, "<t>Tom &amp; Jerry</t><t>-</t>"},
        {"<t>a &amp; b</t><t>c/&amp;</t><t>&amp;d</t></p>", {}, true, "<t>a -</t><t>&amp;d</t></p>"},
        {"<t>a &amp; b</t></p><t>c/&amp;</t>", {}, true, "<t>a &amp; b</t></p><t>c/&amp;</t>"},
        // A marker split over runs goes whole, markup included.
        {"<r><t>&amp;Sp</t></r><r><rPr><b/></rPr><t>lit/&amp;</t></r>", {}, true, "<r><t>-</t></r>"},
        {"<t>&amp;Sp</t></r><r><t>lit/&amp;</t>", {}, false, "<t>&amp;Sp</t></r><r><t>lit/&amp;</t>"},
        {"<t>\x01&amp;A/&amp;</t>", {{"A", QStringLiteral("x\x02y")}}, false, "<t>\x01xy</t>"},
    };
    for (const Case& c : cases) {
        ZipWriter w;
        w.add(QStringLiteral("word/document.xml"), QByteArray(c.text));
        CWordDocx doc;
        ASSERT_EQ(doc.OpenBytes(w.finish()), 0);
        // No part is selected here, so opening the document must already have made the main part
        // current.
        doc.FillMarkers(c.values, c.replace);
        EXPECT_EQ(*doc.currentPart(), QByteArray(c.expected)) << c.text;
    }
}

// A marker an editor split over the runs of one paragraph is gathered into its first run and
// filled there; what is no variable's marker, or spans paragraphs, stays as the bytes stood.
TEST(FailuresShown, SplitMarkersAreFilledInTheirFirstRun) {
    // `replace` has the same meaning as in the test above: whether markers without a variable
    // become a dash.
    struct Case {
        const char* name;
        const char* text;
        bool replace;
        const char* expected;
    };
    // The first value contains a character that must be escaped, so a split marker has to take the
    // same path as a whole one.
    const std::vector<std::pair<QString, QString>> values = {{QStringLiteral("Давл"), QStringLiteral("1<2")},
                                                             {QStringLiteral("B"), QStringLiteral("b")}};
    // In the first row the marker starts in run one, so the value goes there. Run two loses the
    // marker's end but keeps its bold setting and the text behind it. Filled markers leave emptied
    // runs in place. The row with Replace differs: the dash takes the whole stretch from the first
    // ampersand to the last, including the second run and its bold setting.
    const Case cases[] = {
        {"two runs, the second bold",
         "<w:p><w:r><w:t>&amp;Да</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>вл/&amp; кПа</w:t></w:r></w:p>", false,
         "<w:p><w:r><w:t>1&lt;2</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t> кПа</w:t></w:r></w:p>"},
        {"three runs",
         "<w:p><w:r><w:t xml:space=\"preserve\">x &amp;</w:t></w:r><w:r><w:t>B</w:t></w:r><w:r><w:t>/&amp;y</w:t></w:r></w:p>",
         false,
         "<w:p><w:r><w:t xml:space=\"preserve\">x b</w:t></w:r><w:r><w:t></w:t></w:r><w:r><w:t>y</w:t></w:r></w:p>"},
        {"two split markers sharing a run",
         "<w:p><w:r><w:t>&amp;B</w:t></w:r><w:r><w:t>/&amp;&amp;Д</w:t></w:r><w:r><w:t>авл/&amp;</w:t></w:r></w:p>", false,
         "<w:p><w:r><w:t>b</w:t></w:r><w:r><w:t>1&lt;2</w:t></w:r><w:r><w:t></w:t></w:r></w:p>"},
        {"an empty text element between",
         "<w:p><w:r><w:t>&amp;B</w:t><w:t/><w:tab/></w:r><w:r><w:t>/&amp;</w:t></w:r></w:p>", false,
         "<w:p><w:r><w:t>b</w:t><w:t/><w:tab/></w:r><w:r><w:t></w:t></w:r></w:p>"},
        {"over two paragraphs: not one marker",
         "<w:p><w:r><w:t>&amp;B</w:t></w:r></w:p><w:p><w:r><w:t>/&amp;</w:t></w:r></w:p>", false,
         "<w:p><w:r><w:t>&amp;B</w:t></w:r></w:p><w:p><w:r><w:t>/&amp;</w:t></w:r></w:p>"},
        {"no variable's: stays",
         "<w:p><w:r><w:t>&amp;Z</w:t></w:r><w:r><w:t>z/&amp;</w:t></w:r></w:p>", false,
         "<w:p><w:r><w:t>&amp;Z</w:t></w:r><w:r><w:t>z/&amp;</w:t></w:r></w:p>"},
        {"no variable's, with Replace: the stretch becomes -",
         "<w:p><w:r><w:t>&amp;Z</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>z/&amp;</w:t></w:r></w:p>", true,
         "<w:p><w:r><w:t>-</w:t></w:r></w:p>"},
        {"a stray ampersand before the marker",
         "<w:p><w:r><w:t>Tom &amp; </w:t></w:r><w:r><w:t>&amp;B</w:t></w:r><w:r><w:t>/&amp;</w:t></w:r></w:p>", true,
         "<w:p><w:r><w:t>Tom &amp; </w:t></w:r><w:r><w:t>b</w:t></w:r><w:r><w:t></w:t></w:r></w:p>"},
        {"other elements between the runs do not part them",
         "<w:p><w:r><w:t>&amp;B</w:t></w:r><w:tbl><w:r><w:t>/&amp;</w:t></w:r></w:tbl></w:p>", false,
         "<w:p><w:r><w:t>b</w:t></w:r><w:tbl><w:r><w:t></w:t></w:r></w:tbl></w:p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipWriter w;
        w.add(QStringLiteral("word/document.xml"), QByteArray(c.text));
        CWordDocx doc;
        ASSERT_EQ(doc.OpenBytes(w.finish()), 0);
        doc.FillMarkers(values, c.replace);
        EXPECT_EQ(doc.currentPart()->toStdString(), std::string(c.expected));
    }
}

// A package without the part its markers live in cannot be opened, and says so.
TEST(FailuresShown, AMissingMainPartIsNamed) {
    ZipWriter w;
    w.add(QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray("<worksheet/>"));
    // One package serves both classes, since it has a sheet but neither shared strings nor a
    // document part. Each class must name the part it needs itself.
    const QByteArray package = w.finish();
    CExcelXlsx book;
    EXPECT_EQ(book.OpenBytes(package), -1);
    EXPECT_EQ(book.lastError(), QStringLiteral("no shared strings part"));
    CWordDocx doc;
    EXPECT_EQ(doc.OpenBytes(package), -1);
    EXPECT_EQ(doc.lastError(), QStringLiteral("no document part"));
}

namespace {

// The smallest package the workbook class opens: the shared strings part is required, and the
// sheets are added under the names given.
QByteArray workbookPackage(const QByteArray& shared, const std::vector<std::pair<QString, QByteArray>>& sheets) {
    ZipWriter w;
    w.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
    w.add(QStringLiteral("xl/sharedStrings.xml"), shared);
    for (const auto& [name, xml] : sheets) w.add(name, xml);
    return w.finish();
}

// Wraps cells in a single row, so that input and expected output differ only in the cells.
QByteArray sheet(const QByteArray& cells) { return "<worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>"; }

} // namespace

TEST(ExcelXlsx, NumericStringsBecomeNumbersAndTheRestAreRenumbered) {
    // Strings are numbered from 0. Numbers 1 and 4 are numeric and leave the table, so 0, 2, 3 and
    // 5 become 0, 1, 2 and 3. The empty string is no number, and the 7 stays because its text sits
    // in a formatted run.
    const QByteArray sst = "<sst count=\"7\" uniqueCount=\"6\"><si><t>a</t></si><si><t>12,5</t></si><si><t></t></si>"
                           "<si><r><t>7</t></r></si><si><t>1e3</t></si><si><t>b</t></si></sst>";
    // The cells point at strings by number. The last two are not strings: an error result behind a
    // formula, and a cell without content.
    const QByteArray s1 = sheet("<c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
                                "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
                                "<c r=\"E1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"F1\"/>");
    const QByteArray s2 = sheet("<c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>5</v></c>");
    // A sheet after a gap in the numbering is renumbered too.
    const QByteArray s4 = sheet("<c r=\"A1\" t=\"s\"><v>4</v></c><c r=\"B1\" t=\"s\"><v>5</v></c>");
    CExcelXlsx x;
    ASSERT_EQ(x.OpenBytes(workbookPackage(sst, {{"xl/worksheets/sheet1.xml", s1},
                                                {"xl/worksheets/sheet2.xml", s2},
                                                {"xl/worksheets/sheet4.xml", s4}})),
              0);
    EXPECT_EQ(x.ConvertNumericStrings(), 0);
    // The part must exist: an index of -1 would turn into a huge position here.
    auto part = [&](const char* n) { return x.m_localEntries[std::size_t(x.memberIndex(n))].data; };
    // Both counts in the header are rewritten to the 4 strings that are left.
    EXPECT_EQ(part("xl/sharedStrings.xml"), QByteArray("<sst count=\"4\" uniqueCount=\"4\"><si><t>a</t></si>"
                                                       "<si><t></t></si><si><r><t>7</t></r></si><si><t>b</t></si></sst>"));
    EXPECT_EQ(part("xl/worksheets/sheet1.xml"),
              sheet("<c r=\"A1\"><v>12.5</v></c><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c>"
                    "<c r=\"D1\" t=\"s\"><v>2</v></c><c r=\"E1\"><f>1/0</f></c><c r=\"F1\"/>"));
    EXPECT_EQ(part("xl/worksheets/sheet2.xml"), sheet("<c r=\"A1\"><v>12.5</v></c><c r=\"B1\" t=\"s\"><v>3</v></c>"));
    // B1 moves from 5 to 3, as two removed strings stood before it. 1e3 is written as it was
    // typed, not expanded to 1000.
    EXPECT_EQ(part("xl/worksheets/sheet4.xml"), sheet("<c r=\"A1\"><v>1e3</v></c><c r=\"B1\" t=\"s\"><v>3</v></c>"));

    // Leading spaces, leading zeros, an exponent and a decimal comma are accepted.
    for (const char* yes : {"007", "1e3", "-1.5", " 2", "12,5", ".5"}) EXPECT_TRUE(CExcelXlsx::ParseWholeNumber(yes)) << yes;
    // Trailing spaces, hexadecimal, the words for infinity and not-a-number, and values that
    // overflow a double are refused. The C library's number parser would take several of these, so
    // its result alone does not decide.
    for (const char* no : {"", "0x10", "inf", "nan", "1e", "1,2,3", "12 ", "+", "1e999"})
        EXPECT_FALSE(CExcelXlsx::ParseWholeNumber(no)) << no;

    CExcelXlsx none;
    ZipWriter w;
    w.add(QStringLiteral("xl/workbook.xml"), "<workbook/>");
    EXPECT_EQ(none.OpenBytes(w.finish()), -1) << "a workbook without shared strings";
}

namespace {

// Prints paragraphs, pictures, the author and the result of the archive check as one JSON object.
// Picture data goes out as hex, since JSON cannot carry raw bytes.
const char* const kReadDocx = R"(
import json, sys, zipfile, docx
d = docx.Document(sys.argv[1])
z = zipfile.ZipFile(sys.argv[1])
pics = [p for p in d.part.package.parts if p.partname.startswith('/word/media/')]
print(json.dumps({'paragraphs': [p.text for p in d.paragraphs],
                  'pictures': [[str(p.partname), p.content_type, p.blob.hex()] for p in pics],
                  'author': d.core_properties.author,
                  'bad': z.testzip()}))
)";

// Gives the Python type beside each value, so a number that was stored as text shows up as str.
// Keys have the form Sheet!A1, and empty cells are left out.
const char* const kReadXlsx = R"(
import json, sys, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
z = zipfile.ZipFile(sys.argv[1])
cells = {}
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[ws.title + '!' + c.coordinate] = [type(c.value).__name__, c.value]
print(json.dumps({'cells': cells, 'image': z.read('xl/media/image1.png').hex(), 'bad': z.testzip()}))
)";

} // namespace

namespace {
// Declared ahead so that the tests can stand before the longer bodies.
void fillDocx(const QString& templatePath);
void fillXlsx(const QString& templatePath);
} // namespace

TEST(OfficeTemplates, DocxFilledReadsBackInPythonDocx) {
    // As python-docx writes it, and as LibreOffice saves it (data descriptors).
    for (const char* name : {"template.docx", "template-lo.docx"}) {
        SCOPED_TRACE(name);
        fillDocx(kTemplates + QLatin1Char('/') + QLatin1String(name));
    }
}

namespace {

void fillDocx(const QString& templatePath) {
    // Each run has its own folder, which also holds the converter's profile and output. The
    // assertions leave only this function, so after a failure the loop in the test still goes on
    // to the next template.
    QTemporaryDir dir;
    CWordDocx doc;
    ASSERT_EQ(doc.Open(templatePath), 0) << doc.lastError().toStdString();
    doc.FillMarkers({{QStringLiteral("Name"), QStringLiteral("Иван")},
                     {QStringLiteral("Special"), QStringLiteral("a<b & c>d")},
                     {QStringLiteral("Self"), QStringLiteral("x &Self/& y")}},
                    true);
    // Refusals first: -1 without a path and -4 for a file that cannot be read. The document must
    // remain usable, because the same object takes the real picture next.
    EXPECT_EQ(doc.ReplaceImage(QString()), -1);
    EXPECT_EQ(doc.ReplaceImage(dir.filePath(QStringLiteral("missing.jpg"))), -4);
    ASSERT_EQ(doc.ReplaceImage(kTemplates + QStringLiteral("/green.jpg")), 0);
    const QString out = dir.filePath(QStringLiteral("report.docx"));
    ASSERT_EQ(doc.Save(out), 0) << doc.lastError().toStdString();
    EXPECT_EQ(unzipTest(out), QString());

    QString why;
    const QJsonValue r = python(QString::fromUtf8(kReadDocx), {out}, &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_TRUE(r[QStringLiteral("bad")].isNull());
    QStringList paragraphs;
    // Paragraphs without text are skipped, so the expected list does not depend on spacing in the
    // template.
    for (const QJsonValue& p : r[QStringLiteral("paragraphs")].toArray())
        if (!p.toString().isEmpty()) paragraphs << p.toString();
    EXPECT_EQ(paragraphs, QStringList({QStringLiteral("Name: Иван"), QStringLiteral("Twice: Иван and Иван"),
                                       QStringLiteral("Special: a<b & c>d"), QStringLiteral("Self: x - y"),
                                       QStringLiteral("Left: - end"), QStringLiteral("Tom & Jerry"),
                                       QStringLiteral("Split: -")}));
    EXPECT_EQ(r[QStringLiteral("author")].toString(), QStringLiteral("KuvView"));
    const QJsonArray pics = r[QStringLiteral("pictures")].toArray();
    // Exactly one picture: the new one takes the place of the old and is not added beside it.
    ASSERT_EQ(pics.size(), 1);
    // The extension follows the new file, and the content type has to change with it, or the
    // package would declare the wrong format.
    EXPECT_EQ(pics[0].toArray()[0].toString(), QStringLiteral("/word/media/image1.jpg"));
    EXPECT_EQ(pics[0].toArray()[1].toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(pics[0].toArray()[2].toString(),
              QString::fromLatin1(fileBytes(kTemplates + QStringLiteral("/green.jpg")).toHex()));

    // A second, independent reader. It repairs or rejects different mistakes than python-docx, and
    // two sample lines are enough to show that the text arrived.
    const QString text = libreOffice(out, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"), &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Twice: Иван and Иван"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Special: a<b & c>d"))) << text.toStdString();
}

} // namespace

TEST(OfficeTemplates, XlsxFilledReadsBackInOpenpyxl) {
    for (const char* name : {"template.xlsx", "template-lo.xlsx"}) {
        SCOPED_TRACE(name);
        fillXlsx(kTemplates + QLatin1Char('/') + QLatin1String(name));
    }
}

namespace {

void fillXlsx(const QString& templatePath) {
    QTemporaryDir dir;
    CExcelXlsx x;
    ASSERT_EQ(x.Open(templatePath), 0) << x.lastError().toStdString();
    x.FillMarkers({{QStringLiteral("Name"), QStringLiteral("Отчёт №1")},
                   {QStringLiteral("Num"), QStringLiteral("12,5")},
                   {QStringLiteral("Special"), QStringLiteral("<&>")}},
                  true);
    // The new picture is a PNG like the old one, so the member keeps the name that the reading
    // script asks for.
    ASSERT_EQ(x.ReplaceImage(kTemplates + QStringLiteral("/blue.png")), 0);
    // Has to come after the filling: before it the shared strings still hold markers, which are
    // not numbers.
    EXPECT_EQ(x.ConvertNumericStrings(), 0);
    const QString out = dir.filePath(QStringLiteral("report.xlsx"));
    ASSERT_EQ(x.Save(out), 0) << x.lastError().toStdString();
    EXPECT_EQ(unzipTest(out), QString());

    QString why;
    const QJsonValue r = python(QString::fromUtf8(kReadXlsx), {out}, &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_TRUE(r[QStringLiteral("bad")].isNull());
    const QJsonObject cells = r[QStringLiteral("cells")].toObject();
    // A cell that does not exist gives an empty array, so the comparison fails with a readable
    // difference.
    auto cell = [&](const char* ref) { return cells.value(QLatin1String(ref)).toArray(); };
    EXPECT_EQ(cell("Report!A1"), QJsonArray({"str", QStringLiteral("Отчёт №1")}));
    EXPECT_EQ(cell("Report!A2"), QJsonArray({"float", 12.5}));
    EXPECT_EQ(cell("Report!B2"), QJsonArray({"float", 12.5}));
    EXPECT_EQ(cell("Report!A3"), QJsonArray({"int", 7}));
    EXPECT_EQ(cell("Report!A4"), QJsonArray({"str", "keep me"}));
    EXPECT_EQ(cell("Report!B4"), QJsonArray({"str", "<&>"}));
    EXPECT_EQ(cell("Report!A5"), QJsonArray({"str", "Tom & Jerry"}));
    // A leftover marker becomes a dash. That is not a number, so the cell remains a string.
    EXPECT_EQ(cell("Report!A6"), QJsonArray({"str", "-"}));
    EXPECT_EQ(cell("Report!C1"), QJsonArray({"int", 42}));
    EXPECT_EQ(cell("Second!A1"), QJsonArray({"str", "keep me"}));
    EXPECT_EQ(cell("Second!A2"), QJsonArray({"float", 12.5}));
    EXPECT_EQ(r[QStringLiteral("image")].toString(),
              QString::fromLatin1(fileBytes(kTemplates + QStringLiteral("/blue.png")).toHex()));

    // LibreOffice reads the numbers as numbers (the first sheet as CSV, texts quoted).
    const QString csv = libreOffice(out, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("csv"),
                                    &why);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QStringList lines = csv.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6) << csv.toStdString();
    // The quotes mark text, while 42 has none. The empty field between them is the unused cell B1.
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("\"Отчёт №1\",,42"));
    // Without quotes 12.5 is a true number; left as text it would appear in quotes and with its
    // comma.
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("12.5,12.5,"));
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("7,,"));
    EXPECT_EQ(lines[3].trimmed(), QStringLiteral("\"keep me\",\"<&>\","));
}

} // namespace

TEST(OfficeBase, PictureReplacementCodesAndRenaming) {
    QTemporaryDir dir;
    const QString jpg = kTemplates + QStringLiteral("/green.jpg");
    // %1 stands for the target and is replaced in each case.
    const QByteArray imageRel = "<Relationship Id=\"rId9\" Type=\"http://schemas/relationships/image\" Target=\"%1\"/>";
    auto rels = [&](const QByteArray& body) { return "<Relationships>" + body + "</Relationships>"; };
    struct Case {
        const char* what;
        bool workbook;
        // Null and empty differ here: null leaves the part out, while an empty text would write
        // the part without any relationship.
        QByteArray relsBody;     // null: no relationships part
        int expected;
    };
    // Targets are relative to the folder of the part that owns them: word/ for the document, and
    // xl/drawings/ for the workbook, hence the leading ../ there. The codes depend on the class
    // too: without a relationships part the document gives -2 and the workbook -1.
    const std::vector<Case> cases = {
        {"no relationships part", false, {}, -2},
        {"no image relationship", false, "<Relationship Id=\"r\" Type=\"x/styles\" Target=\"styles.xml\"/>", -2},
        {"no target", false, "<Relationship Id=\"r\" Type=\"x/relationships/image\"/>", -3},
        {"a target that names no member", false, QByteArray(imageRel).replace("%1", "media/other.png"), -5},
        {"a document picture", false, QByteArray(imageRel).replace("%1", "media/image1.png"), 0},
        {"no drawing relationships", true, {}, -1},
        {"an empty workbook target", true, QByteArray(imageRel).replace("%1", ""), -3},
        {"a workbook picture", true, QByteArray(imageRel).replace("%1", "../media/image1.png"), 0},
    };
    for (const Case& c : cases) {
        const QByteArray media = c.workbook ? "xl/media/image1.png" : "word/media/image1.png";
        ZipWriter w;
        // The picture's type is declared twice, by extension and by part name, so that both places
        // can be checked after the renaming.
        w.add(QStringLiteral("[Content_Types].xml"),
              "<Types><Default Extension=\"png\" ContentType=\"image/png\"/><Override PartName=\"/" + media +
                  "\" ContentType=\"image/png\"/></Types>");
        w.add(c.workbook ? QStringLiteral("xl/sharedStrings.xml") : QStringLiteral("word/document.xml"), "<x/>");
        if (!c.relsBody.isNull())
            w.add(c.workbook ? QStringLiteral("xl/drawings/_rels/drawing1.xml.rels")
                             : QStringLiteral("word/_rels/document.xml.rels"),
                  rels(c.relsBody));
        w.add(QString::fromLatin1(media), "old picture");
        const QByteArray zip = w.finish();
        CWordDocx doc;
        CExcelXlsx book;
        // The checks below are the same for both kinds, so they go through the common base.
        // ReplaceImage is called on the concrete object, since each kind looks in its own
        // relationships part.
        COfficeBase& office = c.workbook ? static_cast<COfficeBase&>(book) : doc;
        ASSERT_EQ(office.OpenBytes(zip), 0) << c.what;
        const int rc = c.workbook ? book.ReplaceImage(jpg) : doc.ReplaceImage(jpg);
        EXPECT_EQ(rc, c.expected) << c.what;
        const QByteArray newName = QByteArray(media).replace(".png", ".jpg");
        if (rc != 0) {
            // A refused replacement must not rename the picture: its old name is still found.
            EXPECT_GE(office.memberIndex(media), 0) << c.what << ": nothing changed";
            continue;
        }
        const int k = office.memberIndex(newName);
        ASSERT_GE(k, 0) << c.what;
        // A member is named in both lists under the same index. Renaming only one of them would
        // make the members and the directory disagree.
        EXPECT_EQ(office.m_centralEntries[std::size_t(k)].name, newName);
        EXPECT_EQ(office.m_localEntries[std::size_t(k)].data, fileBytes(jpg));
        const QByteArray types = office.m_localEntries[std::size_t(office.memberIndex("[Content_Types].xml"))].data;
        // The entry by part name is renamed and retyped, and an entry for the new extension is
        // added as well.
        EXPECT_TRUE(types.contains("PartName=\"/" + newName + "\" ContentType=\"image/jpeg\"")) << types.constData();
        EXPECT_TRUE(types.contains("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>")) << types.constData();
        // The replacement leaves the content types as the current part. Code that edits text
        // afterwards has to select its part again.
        EXPECT_EQ(office.currentIndex(), office.memberIndex("[Content_Types].xml"));
        const int r = office.memberIndex(c.workbook ? "xl/drawings/_rels/drawing1.xml.rels" : "word/_rels/document.xml.rels");
        // The new target keeps its relative form; only the extension differs.
        EXPECT_TRUE(office.m_localEntries[std::size_t(r)].data.contains(c.workbook ? "Target=\"../media/image1.jpg\""
                                                                                   : "Target=\"media/image1.jpg\""));
        QByteArray saved;
        ASSERT_EQ(office.SaveBytes(&saved), 0);
        const QString path = dir.filePath(QStringLiteral("p.zip"));
        // The path is used again in each case, and opening for writing cuts the previous file to
        // zero length first.
        ASSERT_TRUE(writeFile(path, saved));
        EXPECT_EQ(unzipTest(path), QString()) << c.what;
    }
}
