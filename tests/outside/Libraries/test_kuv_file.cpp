// The file library: whole-file text and binary calls, encodings, streams, paths.
#include <KuvFile.h>

#include <test_paths.h>

#include <kuv/codepage.h>
#include <kuv/settings.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace kuv;

namespace {

// Chosen to break careless handling: Cyrillic, a CR LF and a lone LF, a tab, a check mark that
// CP1251 lacks, and a clef that takes two UTF-16 units.
const QString kRussian = QStringLiteral("Журнал событий: насос №2 остановлен\r\nДавление 1,5 МПа\t✓ 𝄞\n");

// Works in one folder under the temporary home. SetUp creates the folder but does not empty it, so
// the tests use file names of their own.
class KuvFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::tempHome() + QStringLiteral("/files");
        QDir().mkpath(dir);
    }
    QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }
    // Reads with Qt and not with the library, so that what was stored is checked independently. A
    // file that cannot be opened gives an empty array.
    static QByteArray bytesOf(const QString& p) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Puts exact bytes on disk without the library, for encodings its own writers would not
    // produce.
    static void write(const QString& p, const QByteArray& b) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    QString dir;
};

} // namespace

TEST_F(KuvFile, RussianTextWrittenReadsBackUnchanged) {
    const QString p = path(QStringLiteral("журнал.txt"));
    ASSERT_EQ(kfWriteFileTextW(p, kRussian), 0);
    const QByteArray stored = bytesOf(p);
    EXPECT_TRUE(stored.startsWith("\xEF\xBB\xBF")) << "UTF-8 with its mark";
    // After the three bytes of the mark the text must follow exactly, with CR LF and LF as they
    // were given.
    EXPECT_EQ(stored.mid(3), kRussian.toUtf8());

    std::uint32_t size = 0;
    ASSERT_EQ(kfGetFileSizeInBytes(p, &size), 0);
    EXPECT_EQ(size, std::uint32_t(stored.size()));
    // The callers' way: the size in bytes as capacity, a buffer one longer.
    std::vector<QChar> buffer(size + 1, QLatin1Char('#'));
    // The size in bytes is always room enough, because no character needs more UTF-16 units than
    // UTF-8 bytes: a Cyrillic letter is 2 bytes and one unit, the clef 4 bytes and two units. The
    // extra element takes the closing zero, and the # filling would show if it were not written.
    ASSERT_EQ(kfReadFileTextW(p, buffer.data(), size), 0);
    EXPECT_EQ(QString(buffer.data()), kRussian);
    QString text;
    ASSERT_EQ(kfReadFileTextW(p, &text), 0);
    EXPECT_EQ(text, kRussian);

    // Shorter than the first text, so any rest of the old contents would show at the end.
    ASSERT_EQ(kfWriteFileTextW(p, QStringLiteral("коротко")), 0);
    ASSERT_EQ(kfReadFileTextW(p, &text), 0);
    EXPECT_EQ(text, QStringLiteral("коротко")) << "an existing file is replaced";

    std::vector<char> raw(stored.size() + 1);
    ASSERT_EQ(kfGetFileSizeInBytes(p, &size), 0);
    // The same call pattern for bytes, but here the mark is part of what is read.
    ASSERT_EQ(kfReadFileTextA(p, raw.data(), size), 0);
    EXPECT_EQ(QByteArray(raw.data()), bytesOf(p)) << "the 8-bit read gives the bytes unchanged";
}

// Only the file's own mark is dropped: a text that starts with U+FEFF (a doubled
// mark, a journal row beginning with one) reads back with it, every way it is read.
TEST_F(KuvFile, AMarkCharacterStartingTheTextIsKept) {
    const QString t = QStringLiteral("\uFEFF1\tзначение\n");
    const QString p = path(QStringLiteral("mark.txt"));
    for (const bool append : {false, true}) {
        // Removed so that the append has to create the file and put the mark there itself.
        QFile::remove(p);
        ASSERT_EQ(append ? kfAddTextToFileW(p, t) : kfWriteFileTextW(p, t), 0) << append;
        // The mark is stored twice, once for the file and once as the first character of the text.
        EXPECT_EQ(bytesOf(p), QByteArray("\xEF\xBB\xBF") + t.toUtf8()) << append;
        QString text;
        ASSERT_EQ(kfReadFileTextW(p, &text), 0);
        EXPECT_EQ(text, t) << append;
        std::uint32_t size = 0;
        ASSERT_EQ(kfGetFileSizeInBytes(p, &size), 0);
        std::vector<QChar> buffer(size + 1);
        ASSERT_EQ(kfReadFileTextW(p, buffer.data(), size), 0);
        EXPECT_EQ(QString(buffer.data()), t) << append;
        KfFile* in = nullptr;
        ASSERT_EQ(kfOpenFile(p, QStringLiteral("rt, ccs=UTF-8"), &in), 0);
        QChar c[32] = {};
        std::size_t n = 0;
        // The text has 12 characters. Asking for 31 still succeeds, and n says how many came.
        ASSERT_EQ(kfReadFromFileW(in, c, 31, &n), 0);
        EXPECT_EQ(QString(c, qsizetype(n)), t) << append;
        kfCloseFile(in);
    }
    EXPECT_EQ(kfDecodeText(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx")), QStringLiteral("\uFEFFx"));
    EXPECT_EQ(kfDecodeText(QByteArray("\xEF\xBB\xBFx")), QStringLiteral("x"));
}

TEST_F(KuvFile, AppendingCreatesThenExtendsInTheFilesEncoding) {
    const QString p = path(QStringLiteral("events.log"));
    // The first call creates the file with its mark, and the second must add text alone.
    ASSERT_EQ(kfAddTextToFileW(p, QStringLiteral("первая\n")), 0);
    ASSERT_EQ(kfAddTextToFileW(p, QStringLiteral("вторая\n")), 0);
    QString text;
    ASSERT_EQ(kfReadFileTextW(p, &text), 0);
    EXPECT_EQ(text, QStringLiteral("первая\nвторая\n"));
    EXPECT_EQ(bytesOf(p).count("\xEF\xBB\xBF"), 1) << "one mark, at the start";

    const QString wide = path(QStringLiteral("wide.log"));
    // Four letters of two bytes each make the 8. The mark's length is given as well, so the bytes
    // are taken as they are and not as a string.
    write(wide, QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"один"), 8));
    // The added text has to be encoded like the rest of the file; UTF-8 bytes here would read back
    // as other characters.
    ASSERT_EQ(kfAddTextToFileW(wide, QStringLiteral(" два")), 0);
    ASSERT_EQ(kfReadFileTextW(wide, &text), 0);
    EXPECT_EQ(text, QStringLiteral("один два")) << "a UTF-16LE file stays UTF-16LE";

    EXPECT_EQ(kfAddTextToFileW(path(QStringLiteral("no/such/folder/x.log")), QStringLiteral("x")), KF_E_NOT_FOUND);
}

TEST_F(KuvFile, ReadingRecognisesTheEncodings) {
    const QString t = QStringLiteral("Привет, мир");
    QByteArray le(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    QByteArray be = le;
    // Swapping the bytes of each pair turns the little-endian text into big-endian.
    for (qsizetype i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    // The cases without a mark can be told apart by their bytes alone. In CP1251 the text starts
    // with CF F0, which is no valid UTF-8 sequence.
    struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + t.toUtf8()},
        {"UTF-8 without a mark", t.toUtf8()},
        {"UTF-16LE with a mark", QByteArray("\xFF\xFE", 2) + le},
        {"UTF-16LE without a mark", le},
        {"UTF-16BE with a mark", QByteArray("\xFE\xFF", 2) + be},
        {"CP1251", toAnsi(t)},
    };
    for (const auto& c : cases) {
        const QString p = path(QStringLiteral("enc.txt"));
        write(p, c.bytes);
        QString text;
        // The file call and kfDecodeText must come to the same text for the same bytes.
        ASSERT_EQ(kfReadFileTextW(p, &text), 0) << c.name;
        EXPECT_EQ(text, t) << c.name;
        EXPECT_EQ(kfDecodeText(c.bytes), t) << c.name;
    }
}

TEST_F(KuvFile, ShortBuffersAndBinaryReads) {
    const QString p = path(QStringLiteral("music.txt"));
    // Four UTF-16 units, since the clef is a pair. A capacity of 3 would cut the pair in two, so
    // the read stops after "ab" and closes the string there.
    ASSERT_EQ(kfWriteFileTextW(p, QStringLiteral("ab𝄞")), 0);
    QChar buffer[4] = {QLatin1Char('#'), QLatin1Char('#'), QLatin1Char('#'), QLatin1Char('#')};
    ASSERT_EQ(kfReadFileTextW(p, buffer, 3), 0);
    EXPECT_EQ(QString(buffer), QStringLiteral("ab")) << "at most capacity characters, no half of a pair";

    const QString bin = path(QStringLiteral("data.bin"));
    // A zero and an FF byte, which must come back unchanged; the binary calls take the length from
    // the caller.
    const char bytes[] = {0, 1, 2, 3, char(0xFF)};
    ASSERT_EQ(kfWriteFileBinary(bin, bytes, sizeof bytes), 0);
    char back[5] = {};
    ASSERT_EQ(kfReadFileBinary(bin, back, 5), 0);
    EXPECT_EQ(QByteArray(back, 5), QByteArray(bytes, 5));
    EXPECT_EQ(kfReadFileBinary(bin, back, 6), KF_E_IO) << "the file is shorter than asked";
    // Asking for fewer bytes than the file has is fine; it is asking for 6 of 5 that is an error
    // and not a short read.
    ASSERT_EQ(kfReadFileBinary(bin, back, 2), 0);
}

TEST_F(KuvFile, FailuresAreCodesAndLoseNothing) {
    const QString missing = path(QStringLiteral("missing.txt"));
    // Start values that a failed call must leave as they are.
    std::uint32_t size = 77;
    QString text = QStringLiteral("kept");
    QChar buffer[4];
    EXPECT_EQ(kfFileExistsW(missing), 0);
    EXPECT_EQ(kfFileExistsW(dir), 0) << "a folder is no file";
    EXPECT_EQ(kfFileExistsW(QString()), 0);
    EXPECT_EQ(kfGetFileSizeInBytes(missing, &size), KF_E_NOT_FOUND);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(kfGetFileSizeInBytes(dir, &size), KF_E_IS_DIR);
    EXPECT_EQ(kfReadFileTextW(missing, &text), KF_E_NOT_FOUND);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(kfReadFileTextW(missing, buffer, 3), KF_E_NOT_FOUND);
    // The cast picks the overload with a buffer, since a bare nullptr would fit the QString form
    // as well.
    EXPECT_EQ(kfReadFileTextW(missing, static_cast<QChar*>(nullptr), 3), KF_E_ARGUMENT);
    EXPECT_EQ(kfWriteFileTextW(path(QStringLiteral("none/x.txt")), text), KF_E_NOT_FOUND) << "folders are not made";
    EXPECT_EQ(kfWriteFileTextW(QStringLiteral("\\\\server\\share\\x.txt"), text), KF_E_ARGUMENT) << "no such path here";

    EXPECT_EQ(kfWriteFileTextW(dir, text), KF_E_IS_DIR);
    // The refused write must not have put a file in the folder's place.
    EXPECT_TRUE(QFileInfo(dir).isDir());

    if (geteuid() == 0) return;   // root writes into read-only folders
    const QString kept = path(QStringLiteral("kept.txt"));
    ASSERT_EQ(kfWriteFileTextW(kept, QStringLiteral("старое")), 0);
    // The file itself stays writable; just its folder is closed to new entries. That the write
    // fails shows that it goes through the folder and does not overwrite the old contents in
    // place.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_NE(kfWriteFileTextW(kept, QStringLiteral("новое")), 0);
    // The rights are restored before the next ASSERT, so that a failure there cannot leave the
    // folder closed to the other tests.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(kfReadFileTextW(kept, &text), 0);
    EXPECT_EQ(text, QStringLiteral("старое")) << "a failed replace leaves the old file whole";
}

TEST_F(KuvFile, CreatePathMakesTheFoldersOfAFile) {
    EXPECT_EQ(kfCreatePath(path(QStringLiteral("a/b/c/file.txt"))), 0);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b/c"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a/b/c/file.txt")))) << "the last name is the file's";
    EXPECT_EQ(kfCreatePath(path(QStringLiteral("a/b/c/file.txt"))), 0) << "existing folders are fine";
    EXPECT_EQ(kfCreatePath(path(QStringLiteral("d/e/"))), 0);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("d/e"))).isDir()) << "a trailing separator names a folder";
    EXPECT_EQ(kfCreatePath(QString()), KF_E_ARGUMENT);
    // A plain file where the next path needs a folder, which gives a code of its own.
    ASSERT_EQ(kfWriteFileTextW(path(QStringLiteral("plain")), QStringLiteral("x")), 0);
    EXPECT_EQ(kfCreatePath(path(QStringLiteral("plain/sub/f.txt"))), KF_E_NOT_DIR);
}

TEST_F(KuvFile, WindowsPathsAreMapped) {
    const QString root = test::tempHome() + QStringLiteral("/drive-c");
    QDir().mkpath(root);
    // Maps drive C to a folder under the temporary home, so that Windows paths lead to a place the
    // test can look into.
    Settings::instance().writeString(QStringLiteral("Kuv\\KuvView\\Drives"), QStringLiteral("C"), root);
    const QString win = QStringLiteral("C:\\KuvLab\\Результаты\\отчёт.txt");
    ASSERT_EQ(kfCreatePath(win), 0);
    ASSERT_EQ(kfWriteFileTextW(win, kRussian), 0);
    // Looked up with Qt at the mapped place: backslashes have become folders, and the names keep
    // the letter case they were created with.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/KuvLab/Результаты/отчёт.txt")));
    // The path differs from the stored one in drive letter, separators and case, the Cyrillic
    // names included.
    EXPECT_EQ(kfFileExistsW(QStringLiteral("c:/kuvlab/результаты/ОТЧЁТ.TXT")), 1) << "names match case-insensitively";
    QString text;
    ASSERT_EQ(kfReadFileTextW(QStringLiteral("\\KuvLab\\Результаты\\отчёт.txt"), &text), 0) << "a rooted path is drive C";
    EXPECT_EQ(text, kRussian);
}

TEST_F(KuvFile, StreamsReadAndWriteCharacters) {
    const QString p = path(QStringLiteral("stream.dtu"));
    KfFile* out = nullptr;
    ASSERT_EQ(kfOpenFile(p, QStringLiteral("wt, ccs=UTF-8"), &out), 0);
    // Two writes to one stream must follow each other directly, with one mark at the start of the
    // file.
    ASSERT_EQ(kfWriteIntoFileW(out, QStringLiteral("Время\t")), 0);
    ASSERT_EQ(kfWriteIntoFileW(out, QStringLiteral("Давление\n")), 0);
    ASSERT_EQ(kfCloseFile(out), 0);
    EXPECT_TRUE(bytesOf(p).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytesOf(p).mid(3), QStringLiteral("Время\tДавление\n").toUtf8());

    write(p, QByteArray("\xEF\xBB\xBF") + QStringLiteral("один\r\nдва").toUtf8());
    KfFile* in = nullptr;
    ASSERT_EQ(kfOpenFile(p, QStringLiteral("rt, ccs=UTF-8"), &in), 0);
    QString got;
    QChar c[2];
    std::size_t n = 0;
    // Reading one character at a time is the hard case for line ends: a single request has to take
    // CR and LF together and hand out one LF. The loop stops at any code but 0, so the check after
    // it makes sure that this was the end of the file.
    while (kfReadFromFileW(in, c, 1, &n) == 0) {
        ASSERT_EQ(n, 1u);
        got += c[0];
    }
    EXPECT_EQ(got, QStringLiteral("один\nдва")) << "text mode reads CR LF as LF, without the mark";
    EXPECT_EQ(kfReadFromFileW(in, c, 1, &n), KF_EOF);
    EXPECT_EQ(kfCloseFile(in), 0);

    // Writing LF in text mode stores a plain LF, and the CR LF already in the file stays as it
    // was.
    ASSERT_EQ(kfOpenFile(p, QStringLiteral("a, ccs=UTF-8"), &out), 0);
    kfWriteIntoFileW(out, QStringLiteral("\nтри"));
    kfCloseFile(out);
    QString text;
    ASSERT_EQ(kfReadFileTextW(p, &text), 0);
    EXPECT_EQ(text, QStringLiteral("один\r\nдва\nтри")) << "appending writes no second mark";

    const QString bmp = path(QStringLiteral("picture.bmp"));
    ASSERT_EQ(kfOpenFile(bmp, QStringLiteral("wb"), &out), 0);
    // The length is given because the data contains zeros, where a string would end.
    ASSERT_EQ(kfWriteIntoFile(out, "BM\0\0", 4), 0);
    // A binary stream has no encoding to convert to, so the character goes out as its two UTF-16LE
    // bytes, 78 00, without a mark. With the 4 bytes before, that makes 6.
    EXPECT_EQ(kfWriteIntoFileW(out, QStringLiteral("x")), 0);
    ASSERT_EQ(kfCloseFile(out), 0);
    EXPECT_EQ(bytesOf(bmp), QByteArray("BM\0\0x\0", 6)) << "binary streams write what they get";
    ASSERT_EQ(kfOpenFile(bmp, QStringLiteral("rb"), &in), 0);
    char head[2];
    ASSERT_EQ(kfReadFromFile(in, head, 2, &n), 0);
    EXPECT_EQ(QByteArray(head, 2), QByteArray("BM"));
    kfCloseFile(in);

    // An encoding is accepted for text modes alone, and it must be a known one. The last mode is
    // well formed but insists on a new file, and picture.bmp already exists.
    const struct {
        const char* mode;
        int answer;
    } bad[] = {{"", KF_E_ARGUMENT}, {"q", KF_E_ARGUMENT}, {"r+t", KF_E_ARGUMENT},
               {"rb, ccs=UTF-8", KF_E_ARGUMENT}, {"w, ccs=KOI8-R", KF_E_ARGUMENT}, {"wx", KF_E_EXISTS}};
    for (const auto& b : bad) {
        // Starts as a pointer that is not null and is never followed, so the check shows that a
        // failed open clears it.
        KfFile* f = reinterpret_cast<KfFile*>(1);
        EXPECT_EQ(kfOpenFile(bmp, QString::fromLatin1(b.mode), &f), b.answer) << b.mode;
        EXPECT_EQ(f, nullptr) << b.mode;
    }
    KfFile* f = nullptr;
    // Here the mode is good and the file is what is wrong, so the code differs from those for a
    // bad mode.
    EXPECT_EQ(kfOpenFile(path(QStringLiteral("missing")), QStringLiteral("r"), &f), KF_E_NOT_FOUND);
    EXPECT_EQ(kfCloseFile(nullptr), KF_E_ARGUMENT);
}
