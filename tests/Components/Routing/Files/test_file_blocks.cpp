// The file write and file read blocks through the test host: writes, appends and
// changes read back byte for byte, the pulse outcomes, the names and the dialog;
// reads as UTF-8 and ANSI, missing and empty files, unknown encodings.
#include "files_rig.h"

#include <KuvDictionary.h>

#include <kuv/codepage.h>
#include <kuv/commdlg.h>
#include <kuv/persist.h>

#include <file_size_limit.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kWrite = QStringLiteral("Kuv.FileWrite.1");
const QString kRead = QStringLiteral("Kuv.KuvFileRead.1");
// Number 2 is used twice: it is the working mode on the write block and the encoding on the read
// block.
enum { FILE_NAME = 1, TYPE_MODE = 2, WRITE_MODE = 3, CODE_NAME = 2 };

class FileBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvFileWrite"));
        registerComponentModule(QStringLiteral("KuvFileRead"));
    }
    // The dialog answerer, the translations and the language are global and would reach the next
    // test. The answerer also refers to locals of the test that set it.
    void TearDown() override {
        setFileDialogAnswerer(nullptr);
        kdClearTranslations();
        kdSetLanguageDst(QStringLiteral("ru-RU"));
    }
    // A running write block with a probe on its pulse output.
    Rig writer(const QString& name, const char* typeMode, const char* writeMode) {
        // The block's contact 3 is joined to the probe's contact 4, which is why the tests look
        // for pulses with wordsOn(sink, 4).
        Rig r = makeRig(host, kWrite, 3, 4);
        host.put(*r.block, FILE_NAME, Variant(name));
        host.put(*r.block, TYPE_MODE, Variant(QString::fromUtf8(typeMode)));
        host.put(*r.block, WRITE_MODE, Variant(QString::fromUtf8(writeMode)));
        // The properties are set before the run starts, as the block writes only while it runs.
        host.runMode(*r.block, true);
        return r;
    }
    // Contact 2 is joined to the probe's contact 6. The block is not put into run mode, because
    // reading works without it.
    Rig reader(const QString& name, const char* codeName = "UTF-8") {
        Rig r = makeRig(host, kRead, 2, 6);
        host.put(*r.block, FILE_NAME, Variant(name));
        host.put(*r.block, CODE_NAME, Variant(QString::fromUtf8(codeName)));
        return r;
    }
    // A synchro goes to contact 2 as a raw 32-bit word plus its type; a float has to be passed
    // through floatBits() first.
    void pulse(const Rig& r, std::int32_t word = 1, std::int32_t type = VT_KUV_LONG) {
        sendWord(*r.block, 2, word, type);
    }

    TempCurrentDir cwd;
    TestHost host;
};

} // namespace

// ---- file write ------------------------------------------------------------------------------------

TEST_F(FileBlocks, WriteModesReadBackByteExact) {
    // Steps: "t:<text>" a text on contact 1, "p" a synchro pulse, "0" a synchro of 0.
    struct Case {
        const char* what;
        const char* typeMode;
        const char* writeMode;
        std::vector<const char*> steps;
        const char* file;                      // read back; null: no file
        // One word per attempted write: 0 when it succeeded, and 1 when it failed, as
        // WriteNamesAndFailures shows.
        std::vector<std::int32_t> pulses;      // sent on contact 3
    };
    const char* change = "По изменению";
    const char* onPulse = "По импульсу";
    const char* over = "Перезаписывать";
    const char* append = "Добавлять в конец";
    // In the case where the same text comes twice on change, the first a is written, the second is
    // no change and is dropped, and b is written. The file holds ab and two pulses are sent. A
    // synchro makes no such comparison, so a text followed by a pulse gives aa.
    const Case cases[] = {
        {"pulse, overwrite", onPulse, over, {"t:один", "p", "t:два", "p"}, "два", {0, 0}},
        {"pulse, append, the same text twice", onPulse, append, {"t:ab", "p", "p"}, "abab", {0, 0}},
        {"a synchro of 0 writes nothing", onPulse, over, {"t:x", "0"}, nullptr, {}},
        {"a synchro before any text empties the file", onPulse, over, {"p"}, "", {0}},
        {"a float synchro writes, a float 0.0 does not", onPulse, append, {"t:f", "1.0f", "0.0f"}, "f", {0}},
        {"on change: the same text twice writes once", change, append, {"t:a", "t:a", "t:b"}, "ab", {0, 0}},
        {"on change: a synchro still writes", change, append, {"t:a", "p"}, "aa", {0, 0}},
        {"on change, overwrite", change, over, {"t:Давление 1,5\r\n", "t:Давление 2,5\r\n"}, "Давление 2,5\r\n", {0, 0}},
        {"no write mode: overwrite", onPulse, "", {"t:1", "p", "t:2", "p"}, "2", {0, 0}},
        {"another write mode: overwrite", onPulse, "append", {"t:1", "p", "t:2", "p"}, "2", {0, 0}},
        {"on pulse: texts alone write nothing", onPulse, append, {"t:a", "t:b"}, nullptr, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file of its own, so an append never finds the text of the case before
        // it.
        const QString name = QStringLiteral("w%1.txt").arg(++n);
        Rig r = writer(name, c.typeMode, c.writeMode);
        for (const char* step : c.steps) {
            const QByteArray s(step);
            if (s.startsWith("t:")) sendTextRecord(*r.block, 1, QString::fromUtf8(s.mid(2)));
            else if (s == "p") pulse(r);
            else if (s == "0") pulse(r, 0);
            else if (s == "1.0f") pulse(r, floatBits(1.0f), VT_KUV_FLOAT);
            else if (s == "0.0f") pulse(r, floatBits(0.0f), VT_KUV_FLOAT);
        }
        const QString path = cwd.path(name);
        if (c.file) {
            EXPECT_EQ(libraryText(path), std::optional<QString>(QString::fromUtf8(c.file)));
            // The bytes are compared as well because the library returns the text without its
            // mark. The mark must stand once at the front even after several appends, and a file
            // emptied by a pulse consists of these three bytes alone.
            EXPECT_EQ(fileBytes(path), QByteArray("\xEF\xBB\xBF") + QByteArray(c.file));
        } else {
            EXPECT_FALSE(QFile::exists(path));
        }
        // Compares number and order, so a write that should not have happened shows here even if
        // the file looks right.
        EXPECT_EQ(wordsOn(*r.sink, 4), c.pulses);
    }
}

TEST_F(FileBlocks, WriteOnlyWhileRunning) {
    Rig r = writer(QStringLiteral("run.txt"), "По изменению", "Добавлять в конец");
    // While stopped, neither a changed text nor a synchro may create the file, although this block
    // writes on change.
    host.runMode(*r.block, false);
    sendTextRecord(*r.block, 1, QStringLiteral("a"));
    pulse(r);
    EXPECT_FALSE(QFile::exists(cwd.path(QStringLiteral("run.txt"))));
    host.runMode(*r.block, true);
    // The text of the design time was not kept: the first text is a change.
    sendTextRecord(*r.block, 1, QStringLiteral("a"));
    // The same text was sent while stopped. Had the block remembered it, this one would be no
    // change and the file would be missing.
    EXPECT_EQ(libraryText(cwd.path(QStringLiteral("run.txt"))), std::optional<QString>(QStringLiteral("a")));
}

TEST_F(FileBlocks, WriteNamesAndFailures) {
    // Two obstacles: a file standing where a folder is needed, and a folder standing where the
    // file should be written. They lead to different outcomes below.
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("blocker")), "a file, not a folder"));
    ASSERT_TRUE(QDir().mkpath(cwd.path(QStringLiteral("folder/taken"))));
    struct Case {
        const char* what;
        QString name;
        QString written;                      // POSIX path expected to hold "x"; empty: none
        std::vector<std::int32_t> pulses;
    };
    // Neither abs nor deep exists yet, so the block has to make both folders.
    const QString absolute = cwd.root() + QStringLiteral("/abs/deep/x.txt");
    const Case cases[] = {
        {"a bare name goes into the current directory", QStringLiteral("bare.txt"), cwd.path(QStringLiteral("bare.txt")), {0}},
        {"a relative name with folders: the folders are made", QStringLiteral("sub\\dir\\f.txt"),
         cwd.path(QStringLiteral("sub/dir/f.txt")), {0}},
        {"a Windows absolute name", toWindows(absolute), absolute, {0}},
        {"a POSIX name", cwd.root() + QStringLiteral("/posix/p.txt"), cwd.root() + QStringLiteral("/posix/p.txt"), {0}},
        {"the folders cannot be made: nothing sent", QStringLiteral("blocker\\f.txt"), QString(), {}},
        {"the write fails: 1", QStringLiteral("folder\\taken"), QString(), {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r = writer(c.name, "По импульсу", "Перезаписывать");
        sendTextRecord(*r.block, 1, QStringLiteral("x"));
        pulse(r);
        if (!c.written.isEmpty()) EXPECT_EQ(libraryText(c.written), std::optional<QString>(QStringLiteral("x")));
        // Folders that cannot be made end the attempt before a pulse is sent. A write that was
        // tried and failed sends 1.
        EXPECT_EQ(wordsOn(*r.sink, 4), c.pulses);
    }
    // The failed attempts must leave both obstacles as they were.
    EXPECT_EQ(fileBytes(cwd.path(QStringLiteral("blocker"))), QByteArray("a file, not a folder"));
    EXPECT_TRUE(QFileInfo(cwd.path(QStringLiteral("folder/taken"))).isDir());
}

TEST_F(FileBlocks, AFailedWriteLeavesNoHalfFile) {
    // Files of this process may grow to 64 bytes only (also for root); the write of a
    // longer text fails part way.
    const QString dir = cwd.path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // Earlier content, mark included, that has to survive the failed overwrite.
    ASSERT_TRUE(writeBytes(dir + QStringLiteral("/f.txt"), "\xEF\xBB\xBFold"));
    Rig over = writer(QStringLiteral("out\\f.txt"), "По импульсу", "Перезаписывать");
    sendTextRecord(*over.block, 1, QString(1000, QLatin1Char('n')));
    {
        // The limit holds only while this object lives, so just the write itself runs under it.
        // The 1000 characters cannot fit into 64 bytes.
        FileSizeLimit limit(64);
        pulse(over);
    }
    EXPECT_EQ(wordsOn(*over.sink, 4), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(fileBytes(dir + QStringLiteral("/f.txt")), QByteArray("\xEF\xBB\xBFold"));
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // found.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.txt")});
    // With room again the same pulse writes the whole text.
    pulse(over);
    EXPECT_EQ(libraryText(dir + QStringLiteral("/f.txt")), std::optional<QString>(QString(1000, QLatin1Char('n'))));
    // The probe was not cleared, so the list holds the failure and then the success.
    EXPECT_EQ(wordsOn(*over.sink, 4), (std::vector<std::int32_t>{1, 0}));

    // A failed append leaves the file as it was.
    Rig add = writer(QStringLiteral("out\\f.txt"), "По импульсу", "Добавлять в конец");
    sendTextRecord(*add.block, 1, QStringLiteral("tail"));
    const QByteArray before = fileBytes(dir + QStringLiteral("/f.txt"));
    {
        // The file now has 3 + 1000 = 1003 bytes and the limit is 1005. Of the four bytes of the
        // new text only two fit, so the append breaks off in the middle and has to be taken back.
        FileSizeLimit limit(std::uint64_t(before.size()) + 2);
        pulse(add);
    }
    EXPECT_EQ(wordsOn(*add.sink, 4), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(fileBytes(dir + QStringLiteral("/f.txt")), before);
}

TEST_F(FileBlocks, WriteWithoutANameAsksEachTime) {
    std::vector<FileDialogRequest> asked;
    QString answer = cwd.path(QStringLiteral("chosen.dtu"));
    bool cancel = false;
    // Stands in for the file dialog: it notes each request and returns the chosen path, or nullopt
    // for a cancelled dialog.
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        if (cancel) return std::nullopt;
        return answer;
    });
    Rig r = writer(QString(), "По импульсу", "Добавлять в конец");
    sendTextRecord(*r.block, 1, QStringLiteral("z"));
    pulse(r);
    pulse(r);
    cancel = true;
    pulse(r);
    // Every pulse asks again, including the one that is cancelled.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    // The dialog belongs to the window of the block.
    EXPECT_EQ(asked[0].owner, r.block->wnd);
    EXPECT_EQ(asked[0].initial, QStringLiteral("file.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
    // Two pulses appended the same text to the chosen file. The cancelled third one wrote nothing
    // and sent no pulse, so only two zeros follow.
    EXPECT_EQ(libraryText(answer), std::optional<QString>(QStringLiteral("zz")));
    EXPECT_EQ(wordsOn(*r.sink, 4), (std::vector<std::int32_t>{0, 0}));
    // The chosen path is not stored as the file name, which is why the next pulse has to ask
    // again.
    EXPECT_EQ(host.get(*r.block, FILE_NAME).toString(), QString());
    // On change, an empty name is no file and no dialog.
    Rig c = writer(QString(), "По изменению", "Перезаписывать");
    sendTextRecord(*c.block, 1, QStringLiteral("q"));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(c.sink->received.empty());
}

TEST_F(FileBlocks, WriteModeTextsLiteralOrTranslated) {
    const QString section = QStringLiteral("KuvFileWrite.ocx");
    kdAddTranslation(section, QStringLiteral("По изменению"), QStringLiteral("On change"));
    kdAddTranslation(section, QStringLiteral("Добавлять в конец"), QStringLiteral("Append"));
    kdAddTranslation(section, QStringLiteral("Перезаписывать"), QStringLiteral("Overwrite"));
    // The language has to be set before the block is created, since a new block takes its default
    // texts from the translations.
    kdSetLanguageDst(QStringLiteral("en-US"));
    // A new block takes the translated texts.
    Rig fresh = makeRig(host, kWrite, 3, 4);
    EXPECT_EQ(host.get(*fresh.block, TYPE_MODE).toString(), QStringLiteral("On change"));
    EXPECT_EQ(host.get(*fresh.block, WRITE_MODE).toString(), QStringLiteral("Overwrite"));
    struct Case {
        const char* typeMode;
        const char* writeMode;
        const char* file;
    };
    // The Russian texts stay valid while the language is English. The comparison is
    // case-sensitive: "on change" matches neither form, so the texts alone write nothing and no
    // file appears.
    const Case cases[] = {
        {"On change", "Append", "ab"},
        {"По изменению", "Добавлять в конец", "ab"},
        {"On change", "Overwrite", "b"},
        {"on change", "Append", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeMode);
        const QString name = QStringLiteral("m%1.txt").arg(++n);
        Rig r = writer(name, c.typeMode, c.writeMode);
        // Two different texts and no synchro: appending gives ab, overwriting leaves b, and a
        // block that does not write on change leaves no file.
        sendTextRecord(*r.block, 1, QStringLiteral("a"));
        sendTextRecord(*r.block, 1, QStringLiteral("b"));
        if (c.file) EXPECT_EQ(libraryText(cwd.path(name)), std::optional<QString>(QString::fromUtf8(c.file)));
        else EXPECT_FALSE(QFile::exists(cwd.path(name)));
    }
}

TEST_F(FileBlocks, WriteBlockFace) {
    TestHost::Component& design = host.create(kWrite, false);
    const auto& pins = announced(host, design);
    // The contacts are looked up by their own numbers, 1 to 4.
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Данные"));
    EXPECT_EQ(pins.at(1).contactType, IN_STRING);
    EXPECT_EQ(pins.at(2).contactType, IN_BOOL);
    EXPECT_EQ(pins.at(3).contactType, OUT_BOOL);
    EXPECT_FALSE(pins.at(3).flag2);
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
    // Only the file name is stored; the modes come back as dispatch properties.
    Rig r = writer(QStringLiteral("f.txt"), "По импульсу", "Перезаписывать");
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Имя файла"))->toString(), QStringLiteral("f.txt"));
    // The working mode must not get into the bag, even though it was set on this block.
    EXPECT_FALSE(bag.contains(QStringLiteral("Режим работы")));
}

// ---- file read -------------------------------------------------------------------------------------

TEST_F(FileBlocks, ReadsAsUtf8AndAsAnsi) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* codeName;
        QString sent;
    };
    // Holds Cyrillic, a degree sign and both kinds of line end, so a wrong decoding or a changed
    // line end would show.
    const QString russian = QStringLiteral("Температура, °C\r\nДавление\n");
    // Both encodings end the text at the first zero. The first such case gives its length of 8 (3
    // for the mark, 2 + 1 + 2 for the rest), because without a length QByteArray itself would stop
    // at the zero. As ANSI the mark is not removed; its three bytes become characters.
    const Case cases[] = {
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + russian.toUtf8(), "UTF-8", russian},
        {"UTF-8 without a mark", russian.toUtf8(), "UTF-8", russian},
        {"cut at a zero character", QByteArray("\xEF\xBB\xBF" "ab\0cd", 8), "UTF-8", QStringLiteral("ab")},
        {"ANSI code page", toAnsi(QStringLiteral("Тест №1")), "ASCII", QStringLiteral("Тест №1")},
        {"ANSI takes the bytes as they are", QByteArray("\xEF\xBB\xBFok"), "ASCII", fromAnsi(QByteArray("\xEF\xBB\xBFok"))},
        {"ANSI cut at a zero byte", QByteArray("x\0y", 3), "ASCII", QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("in.txt")), c.bytes));
        Rig r = reader(QStringLiteral("in.txt"), c.codeName);
        // The word 1 on contact 1 starts the read.
        sendWord(*r.block, 1, 1, VT_KUV_LONG);
        // The vector holds one element, so a text sent twice would fail as well.
        EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{c.sent});
    }
}

// A UTF-8 file with bad bytes keeps its text: only the bad sequence becomes U+FFFD.
class NothingLost : public FileBlocks {};

TEST_F(NothingLost, Utf8FileWithABadSequenceKeepsItsText) {
    const QString bad(QChar(0xFFFD));
    // The bytes FF and FE cannot occur in UTF-8, so each becomes its own U+FFFD. A lone D0 opens a
    // two-byte sequence, but the next byte opens another one, so only D0 is replaced and the
    // letter after it survives. B0 is a continuation byte with nothing before it to continue.
    const struct {
        const char* what;
        QByteArray bytes;
        QString sent;
    } cases[] = {
        {"two bad bytes amid Cyrillic", QByteArray("abc\xff\xfe") + QStringLiteral("деф").toUtf8(),
         QStringLiteral("abc") + bad + bad + QStringLiteral("деф")},
        {"a sequence cut short", QStringLiteral("да").toUtf8() + QByteArray("\xd0") + QStringLiteral("нет").toUtf8(),
         QStringLiteral("да") + bad + QStringLiteral("нет")},
        {"an 8-bit byte after UTF-8 text", QStringLiteral("°C").toUtf8() + QByteArray(" \xb0"),
         QStringLiteral("°C ") + bad},
        // "Т»" happens to be a UTF-8 pair; the rest makes it an 8-bit text.
        {"an 8-bit text stays one", toAnsi(QStringLiteral("«ТЕСТ» пройден")), QStringLiteral("«ТЕСТ» пройден")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("in.txt")), c.bytes));
        Rig r = reader(QStringLiteral("in.txt"));
        sendWord(*r.block, 1, 1, VT_KUV_LONG);
        EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{c.sent});
    }
}

TEST_F(FileBlocks, WrittenTextReadsBackUnchanged) {
    // The ruble sign and the dash take three bytes in UTF-8 and the emoji four, as well as two
    // QString units. Tab and both kinds of line end must also come back as they were.
    const QString text = QStringLiteral("строка 1\tполе\r\nстрока 2 — ₽ 😀\n");
    Rig w = writer(QStringLiteral("round.txt"), "По импульсу", "Перезаписывать");
    sendTextRecord(*w.block, 1, text);
    pulse(w);
    Rig r = reader(QStringLiteral("round.txt"));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    // The mark that the write block puts at the front must not appear in the text sent.
    EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{text});
}

TEST_F(FileBlocks, ReadPulsesAndFailures) {
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("a.txt")), "first"));
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("empty.txt")), ""));
    Rig r = reader(QStringLiteral("a.txt"));
    // Only the word 1 reads: not 2, not a float 1.0; the run state does not matter.
    sendWord(*r.block, 1, 2, VT_KUV_LONG);
    // The bits of 1.0 make the word 1065353216, so the test for 1 fails.
    sendWord(*r.block, 1, floatBits(1.0f), VT_KUV_FLOAT);
    EXPECT_TRUE(r.sink->received.empty());
    // The same type with the raw word 1 does read: the word decides and not its type.
    sendWord(*r.block, 1, 1, VT_KUV_FLOAT);
    EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{QStringLiteral("first")});
    r.sink->clear();
    // A missing or empty file sends nothing.
    for (const char* name : {"missing.txt", "empty.txt"}) {
        // The name is changed on the same block, which already holds the text of an earlier read;
        // that text must not be sent in place of the missing one.
        host.put(*r.block, FILE_NAME, Variant(QString::fromLatin1(name)));
        sendWord(*r.block, 1, 1, VT_KUV_LONG);
    }
    EXPECT_TRUE(r.sink->received.empty());
    // An encoding it does not know sends the text read before.
    host.put(*r.block, FILE_NAME, Variant(QStringLiteral("a.txt")));
    // The file changes as well, so the expected "first" can only be the text kept from the earlier
    // read.
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("a.txt")), "second"));
    // Encoding names are case-sensitive, so the lower-case form counts as unknown.
    host.put(*r.block, CODE_NAME, Variant(QStringLiteral("utf-8")));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{QStringLiteral("first")});
    // A fresh block with an unknown encoding sends the empty text.
    Rig other = reader(QStringLiteral("a.txt"), "KOI8-R");
    sendWord(*other.block, 1, 1, VT_KUV_LONG);
    // No earlier read exists here, so what is kept is still empty, and it is sent all the same.
    EXPECT_EQ(textsOn(*other.sink, 6), std::vector<QString>{QString()});
    // A file that cannot be read (a folder by that name) sends the text read before.
    ASSERT_TRUE(QDir().mkpath(cwd.path(QStringLiteral("folder.txt"))));
    host.put(*r.block, CODE_NAME, Variant(QStringLiteral("UTF-8")));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    host.put(*r.block, FILE_NAME, Variant(QStringLiteral("folder.txt")));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    EXPECT_EQ(textsOn(*r.sink, 6),
              (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(FileBlocks, ReadNamesAgainstTheCurrentDirectory) {
    ASSERT_TRUE(QDir().mkpath(cwd.path(QStringLiteral("sub"))));
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("bare.txt")), "bare"));
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("sub/in.txt")), "sub"));
    // Lies one level above the current directory, which is the folder run under the root.
    ASSERT_TRUE(writeBytes(cwd.root() + QStringLiteral("/up.txt"), "up"));
    const struct {
        QString name;
        const char* sent;
    } cases[] = {
        {QStringLiteral("bare.txt"), "bare"},
        {QStringLiteral("sub\\in.txt"), "sub"},
        {QStringLiteral("\\sub\\in.txt"), "sub"},
        {QStringLiteral("..\\up.txt"), "up"},
        {toWindows(cwd.root() + QStringLiteral("/up.txt")), "up"},
        {cwd.root() + QStringLiteral("/up.txt"), "up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Rig r = reader(c.name);
        sendWord(*r.block, 1, 1, VT_KUV_LONG);
        EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{QString::fromLatin1(c.sent)});
    }
}
