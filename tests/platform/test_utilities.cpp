/*
 * Checks the settings store, Windows-style paths, code pages, message boxes, number parsing and
 * local time, mostly by running tables of inputs against expected results. Much of what is tested
 * is state of the whole process: the single Settings instance and its file, the environment, the
 * locale, the time zone, the current Windows directory, the message box answerers and their log.
 * Tests therefore begin by clearing what they depend on, and fixtures or guard objects put back
 * what they change. The groups are linked through the store, because drive roots and the ANSI and
 * OEM code pages are read from it, so a value left behind by one test would change the results of
 * another.
 */
#include <kuv/codepage.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/settings.h>

#include "test_paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

// GoogleTest finds these printers by the namespace of the argument's type, so they stand in the
// global namespace beside QString and QByteArray rather than in the unnamed one below.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Bytes are printed as hex, so a failed comparison stays readable when they are not text.
void PrintTo(const QByteArray& b, std::ostream* os) { *os << b.toHex(' ').toStdString(); }

using namespace kuv;

namespace {

const QString kMain = QStringLiteral("Kuv\\KuvView");
const QString kLab = QStringLiteral("SOFTWARE\\KUV\\KUVLAB");
// Each value under this key is named by a drive letter and holds the POSIX folder that serves as
// the root of that drive.
const QString kDrives = QStringLiteral("Kuv\\KuvView\\Drives");

// Tests may share one process when the program is run by hand: start from an empty store.
void clearSettings() {
    // Reloads first, so that what gets removed is what the file holds now. Removing the top-level
    // keys takes everything below them along; the values of the root itself need the second loop,
    // because removeKey refuses the root.
    Settings& s = Settings::instance();
    s.reload();
    for (const QString& k : s.subKeys({})) s.removeKey(k);
    for (const QString& n : s.valueNames({})) s.removeValue({}, n);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that care
// about the difference must test for existence themselves.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT leaves only this helper, not the test that called it. The data is complete on disk on
// return, because the destructor of QFile closes the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Collects Qt warnings while alive.
struct WarningCapture {
    // Qt takes a plain function pointer as its handler, so the lambda cannot capture and reaches
    // the list through this static pointer. That allows one live capture at a time.
    static inline std::vector<QString>* messages = nullptr;
    std::vector<QString> list;
    QtMessageHandler previous;
    WarningCapture() {
        messages = &list;
        // The pointer is set before the handler goes in, and the destructor takes the handler out
        // before clearing it, so a message never meets a null list. The handler ignores the
        // message type: debug output counts as well, which matters to tests that expect exactly
        // one entry.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages->push_back(m); });
    }
    ~WarningCapture() {
        qInstallMessageHandler(previous);
        messages = nullptr;
    }
};

} // namespace

// ---- settings ------------------------------------------------------------------------

TEST(UtilitiesSettings, EveryKindSurvivesAReadOfTheFile) {
    // Writes values of each kind, drops the copy in memory with reload() and reads everything
    // back, so the checks show what the file holds and not what was cached.
    clearSettings();
    Settings& s = Settings::instance();
    EXPECT_EQ(s.filePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kuvview/settings.json"));

    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty.
    const QByteArray blob("\x00\xff\x01\x80\x7f", 5);
    ASSERT_TRUE(s.writeString(kMain, QStringLiteral("LastPath"), QStringLiteral("C:\\Проекты\\станция 1.kpr")));
    // An empty name is a valid value name of its own, stored beside the named values of the key.
    ASSERT_TRUE(s.writeString(kMain, QString(), QStringLiteral("по умолчанию")));
    ASSERT_TRUE(s.writeString(kMain, QStringLiteral("Empty"), QString()));
    ASSERT_TRUE(s.writeDword(kMain, QStringLiteral("bScrollLines"), 0xFFFFFFFFu));
    ASSERT_TRUE(s.writeQword(kMain, QStringLiteral("Big"), 0xFFFFFFFFFFFFFFFFull));
    // Passed through a double, this number would come back as 9007199254740992.
    ASSERT_TRUE(s.writeQword(kMain, QStringLiteral("Odd"), 9007199254740993ull));   // 2^53 + 1: not a double
    ASSERT_TRUE(s.writeBinary(kMain, QStringLiteral("Layout"), blob));
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(s.writeString(kMain + QStringLiteral("\\Last Projects"), QStringLiteral("File%1").arg(i),
                                  QStringLiteral("D:\\p%1.kpr").arg(i)));
    ASSERT_TRUE(QFile::exists(s.filePath()));

    s.reload();
    EXPECT_EQ(s.readString(kMain, QStringLiteral("LastPath")), QStringLiteral("C:\\Проекты\\станция 1.kpr"));
    EXPECT_EQ(s.readString(kMain, QString()), QStringLiteral("по умолчанию"));
    EXPECT_EQ(s.kind(kMain, QStringLiteral("Empty")), SettingKind::String);
    // A stored empty string is a value, so the default "def" is not used. Null and empty QStrings
    // compare equal here, which is why the kind is checked separately.
    EXPECT_EQ(s.readString(kMain, QStringLiteral("Empty"), QStringLiteral("def")), QString());
    EXPECT_EQ(s.readDword(kMain, QStringLiteral("bScrollLines")), 0xFFFFFFFFu);
    EXPECT_EQ(s.readQword(kMain, QStringLiteral("Big")), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(s.readQword(kMain, QStringLiteral("Odd")), 9007199254740993ull);
    EXPECT_EQ(s.readBinary(kMain, QStringLiteral("Layout")), blob);
    // Only direct children are listed, by their own names and not by full paths.
    EXPECT_EQ(s.subKeys(kMain), QStringList{QStringLiteral("Last Projects")});
    QStringList files = s.valueNames(kMain + QStringLiteral("\\Last Projects"));
    EXPECT_EQ(files.size(), 10);
    EXPECT_EQ(s.readString(kMain + QStringLiteral("\\Last Projects"), QStringLiteral("File10")), QStringLiteral("D:\\p10.kpr"));
}

TEST(UtilitiesSettings, KeysAndNamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    clearSettings();
    Settings& s = Settings::instance();
    s.writeString(kMain, QStringLiteral("LastPath"), QStringLiteral("a"));
    // The same key and value as on the line before, in another case and with a trailing separator:
    // this replaces "a" by "b" and keeps the first spelling of the names.
    s.writeString(QStringLiteral("kuv\\KUVVIEW\\"), QStringLiteral("lastpath"), QStringLiteral("b"));
    // A leading separator and a doubled one are dropped, so this is the plain key
    // SOFTWARE\KUV\KUVLAB.
    s.writeString(QStringLiteral("\\SOFTWARE\\\\KUV\\KUVLAB"), QStringLiteral("DirScada"), QStringLiteral("/opt/kuv"));
    s.writeDword(QStringLiteral("Kuv\\Каналы"), QStringLiteral("Число"), 5);
    s.reload();

    EXPECT_EQ(s.readString(QStringLiteral("KUV\\kuvview"), QStringLiteral("LASTPATH")), QStringLiteral("b"));
    EXPECT_EQ(s.valueNames(kMain), QStringList{QStringLiteral("LastPath")});
    EXPECT_EQ(s.subKeys({}), (QStringList{QStringLiteral("Kuv"), QStringLiteral("SOFTWARE")}));
    EXPECT_EQ(s.subKeys(QStringLiteral("kuv")), (QStringList{QStringLiteral("KuvView"), QStringLiteral("Каналы")}));
    EXPECT_TRUE(s.hasKey(QStringLiteral("software\\kuv\\kuvlab")));
    EXPECT_EQ(s.readString(QStringLiteral("Software\\Kuv\\KuvLab"), QStringLiteral("dirscada")), QStringLiteral("/opt/kuv"));
    // Case is ignored for Cyrillic letters too, not only for ASCII ones.
    EXPECT_EQ(s.readDword(QStringLiteral("KUV\\КАНАЛЫ"), QStringLiteral("число")), 5u);
    // A key must match as a whole name; the beginning of an existing one is not enough.
    EXPECT_FALSE(s.hasKey(QStringLiteral("Kuv\\KuvVie")));
}

TEST(UtilitiesSettings, ReadingAnotherKindConvertsAsTheRegistryDoes) {
    // One row per stored kind, with the result of reading it as each of the four types. Numbers
    // read as binary give little-endian bytes, and the string "12" gives UTF-16 with its
    // terminator, 31 00 32 00 00 00. Binary reads as a number only when its length fits exactly: 4
    // bytes for a dword, 8 for a qword.
    struct Case {
        const char* what;
        std::function<void(Settings&, const QString&)> write;
        SettingKind kind;
        QString asString;
        std::uint32_t asDword;
        std::uint64_t asQword;
        QByteArray asBinary;
    };
    // Each default differs from every stored value, so a refused conversion shows clearly. The
    // string "12" read as a dword gives 77, not 12, and a dword read as a qword gives 78, because
    // nothing is parsed or widened.
    const QString defS = QStringLiteral("def");
    const std::uint32_t defD = 77;
    const std::uint64_t defQ = 78;
    const QByteArray defB("none");
    const Case cases[] = {
        {"string", [](Settings& s, const QString& n) { s.writeString(kMain, n, QStringLiteral("12")); },
         SettingKind::String, QStringLiteral("12"), defD, defQ, QByteArray("1\0" "2\0" "\0\0", 6)},
        {"dword", [](Settings& s, const QString& n) { s.writeDword(kMain, n, 0x01020304); },
         SettingKind::Dword, defS, 0x01020304, defQ, QByteArray("\x04\x03\x02\x01")},
        {"qword", [](Settings& s, const QString& n) { s.writeQword(kMain, n, 0x0102030405060708ull); },
         SettingKind::Qword, defS, defD, 0x0102030405060708ull, QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01")},
        {"binary of 4", [](Settings& s, const QString& n) { s.writeBinary(kMain, n, QByteArray("\x04\x03\x02\x01")); },
         SettingKind::Binary, defS, 0x01020304, defQ, QByteArray("\x04\x03\x02\x01")},
        {"binary of 8", [](Settings& s, const QString& n) { s.writeBinary(kMain, n, QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01")); },
         SettingKind::Binary, defS, defD, 0x0102030405060708ull, QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01")},
        {"binary of 3", [](Settings& s, const QString& n) { s.writeBinary(kMain, n, QByteArray("abc")); },
         SettingKind::Binary, defS, defD, defQ, QByteArray("abc")},
        {"missing", [](Settings&, const QString&) {}, SettingKind::None, defS, defD, defQ, defB},
    };
    clearSettings();
    Settings& s = Settings::instance();
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.what);
        c.write(s, name);
        // A value of another kind is replaced, whatever it was.
        if (c.kind != SettingKind::None) {
            // The value is first set to a qword, then overwritten by the row's own kind, so the
            // kind has to change along with the data.
            s.writeQword(kMain, QStringLiteral("Replaced"), 1);
            c.write(s, QStringLiteral("Replaced"));
        }
    }
    s.reload();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.what);
        EXPECT_EQ(s.kind(kMain, name), c.kind);
        EXPECT_EQ(s.hasValue(kMain, name), c.kind != SettingKind::None);
        EXPECT_EQ(s.readString(kMain, name, defS), c.asString);
        EXPECT_EQ(s.readDword(kMain, name, defD), c.asDword);
        EXPECT_EQ(s.readQword(kMain, name, defQ), c.asQword);
        EXPECT_EQ(s.readBinary(kMain, name, defB), c.asBinary);
    }
    // The last row that writes anything is "binary of 3", so its kind and bytes are what remains
    // under this name.
    EXPECT_EQ(s.kind(kMain, QStringLiteral("Replaced")), SettingKind::Binary);
    EXPECT_EQ(s.readBinary(kMain, QStringLiteral("Replaced")), QByteArray("abc"));
}

TEST(UtilitiesSettings, RemovalIsRecursiveAndSaved) {
    clearSettings();
    Settings& s = Settings::instance();
    const QString projects = kMain + QStringLiteral("\\Last Projects");
    s.writeString(kMain, QStringLiteral("LastPath"), QStringLiteral("C:\\"));
    s.writeString(projects, QStringLiteral("File1"), QStringLiteral("a"));
    s.writeString(projects, QStringLiteral("File2"), QStringLiteral("b"));
    s.writeString(QStringLiteral("Kuv\\Other"), QStringLiteral("x"), QStringLiteral("kept"));

    EXPECT_TRUE(s.removeValue(QStringLiteral("kuv\\kuvview\\last projects"), QStringLiteral("FILE1")));
    // The result tells whether something was removed. The value went in the call above, under
    // another spelling, so a second removal finds nothing; a missing key gives false as well.
    EXPECT_FALSE(s.removeValue(projects, QStringLiteral("File1")));
    EXPECT_FALSE(s.removeValue(QStringLiteral("Kuv\\Missing"), QStringLiteral("x")));
    s.reload();
    EXPECT_EQ(s.valueNames(projects), QStringList{QStringLiteral("File2")});

    EXPECT_TRUE(s.removeKey(QStringLiteral("KUV\\KUVVIEW")));
    EXPECT_FALSE(s.removeKey(kMain));
    // An empty path and a lone separator both name the root, which cannot be removed as a key.
    EXPECT_FALSE(s.removeKey(QString()));
    EXPECT_FALSE(s.removeKey(QStringLiteral("\\")));
    s.reload();
    EXPECT_FALSE(s.hasKey(projects));
    EXPECT_FALSE(s.hasKey(kMain));
    // Removing KuvView leaves its parent and its sibling in place.
    EXPECT_EQ(s.subKeys(QStringLiteral("Kuv")), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(s.readString(QStringLiteral("Kuv\\Other"), QStringLiteral("x")), QStringLiteral("kept"));

    // A key written again after removal starts empty.
    s.writeDword(kMain, QStringLiteral("ApplicationLook"), 2);
    EXPECT_EQ(s.valueNames(kMain), QStringList{QStringLiteral("ApplicationLook")});
    EXPECT_TRUE(s.subKeys(kMain).isEmpty());
}

// The test starts its own program again, filtered to this same test. The environment variable both
// marks the second process and carries the configuration folder of the first, so that the two work
// on one file.
TEST(UtilitiesSettings, ASecondProcessReadsAndAddsValuesWithoutLosingOurs) {
    const QByteArray childConfig = qgetenv("KUV_SETTINGS_CHILD");
    if (!childConfig.isEmpty()) {   // the second process
        // Set before the child asks for the Settings instance, so that it opens the parent's file
        // and not one of its own.
        qputenv("XDG_CONFIG_HOME", childConfig);
        Settings& s = Settings::instance();
        // The parent looks for this exact line in the output, line break included, so the format
        // here and the check below must change together.
        std::printf("child read: %s|%u\n", qUtf8Printable(s.readString(kMain, QStringLiteral("LastPath"))),
                    s.readDword(kMain, QStringLiteral("bScrollLines")));
        ASSERT_TRUE(s.writeString(kLab, QStringLiteral("DirScada"), QStringLiteral("/opt/kuv/Скада")));
        // The child must stop here. Further on it would clear the parent's values and start yet
        // another process.
        return;
    }
    clearSettings();
    Settings& s = Settings::instance();
    s.writeString(kMain, QStringLiteral("LastPath"), QStringLiteral("C:\\Проекты\\a.kpr"));
    s.writeDword(kMain, QStringLiteral("bScrollLines"), 3);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KUV_SETTINGS_CHILD"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=UtilitiesSettings.ASecondProcessReadsAndAddsValuesWithoutLosingOurs")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The exit code of a test program is not 0 when a check in it failed, so this also covers the
    // ASSERT on the child's write.
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("child read: C:\\Проекты\\a.kpr|3\n"))) << out.toStdString();

    // Our next change is made on the file as it is now, the child's value included.
    ASSERT_TRUE(s.writeString(kMain, QStringLiteral("ApplicationLook"), QStringLiteral("Office")));
    // Read before reload(): the write just above has already brought the child's value into
    // memory.
    EXPECT_EQ(s.readString(kLab, QStringLiteral("DirScada")), QStringLiteral("/opt/kuv/Скада"));
    s.reload();
    EXPECT_EQ(s.readString(kLab, QStringLiteral("DirScada")), QStringLiteral("/opt/kuv/Скада"));
    EXPECT_EQ(s.readString(kMain, QStringLiteral("ApplicationLook")), QStringLiteral("Office"));
    EXPECT_EQ(s.readString(kMain, QStringLiteral("LastPath")), QStringLiteral("C:\\Проекты\\a.kpr"));
}

// Puts six kinds of damaged content in place of the file, one after another. Each must read as an
// empty store, be moved aside with its bytes unchanged and give one warning, and the next write
// must start a new file.
TEST(UtilitiesSettings, AnUnreadableFileIsMovedAsideReportedOnceAndNeverOverwritten) {
    clearSettings();
    Settings& s = Settings::instance();
    s.writeString(kMain, QStringLiteral("LastPath"), QStringLiteral("C:\\x"));
    const QString path = s.filePath();
    // Leftovers of an earlier run would take the first names and shift the numbering that the loop
    // expects.
    for (const QString& old : QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*.broken*")}))
        QFile::remove(QFileInfo(path).absolutePath() + u'/' + old);
    const QByteArray good = fileBytes(path);
    ASSERT_FALSE(good.isEmpty());
    // Valid JSON in which only a type name is unknown; one such value is enough to have the whole
    // file refused.
    const QByteArray badValue = QByteArray(good).replace("REG_SZ", "REG_NONE");
    // Makes sure that the replacement found something, since otherwise the last row would be a
    // good file.
    ASSERT_NE(badValue, good);
    const QByteArray contents[] = {
        good.left(good.size() / 2),   // truncated
        QByteArray(),                 // empty
        QByteArray("not json \xff"),
        QByteArray("[1, 2, 3]"),
        QByteArray(R"({"format": "something-else", "version": 1, "root": {}})"),
        badValue,
    };
    int n = 0;
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        ++n;
        writeFile(path, content);
        WarningCapture warnings;
        s.reload();
        EXPECT_FALSE(s.hasKey(QStringLiteral("Kuv")));
        EXPECT_FALSE(QFile::exists(path));
        // Earlier broken files stay as they are; each gets the next free name.
        const QString aside = path + (n == 1 ? QStringLiteral(".broken") : QStringLiteral(".broken.%1").arg(n));
        EXPECT_EQ(fileBytes(aside), content);
        // The file is gone by now, and a missing file is just an empty store, so this second read
        // must add no warning.
        s.reload();
        ASSERT_EQ(warnings.list.size(), 1u);
        EXPECT_TRUE(warnings.list[0].contains(aside)) << warnings.list[0].toStdString();

        ASSERT_TRUE(s.writeDword(kMain, QStringLiteral("bScrollLines"), 1));
        s.reload();
        EXPECT_EQ(s.readDword(kMain, QStringLiteral("bScrollLines")), 1u);
        EXPECT_EQ(fileBytes(aside), content);
    }
    // Five more damaged files have been put aside since, and the first one still has its own
    // bytes.
    EXPECT_EQ(fileBytes(path + QStringLiteral(".broken")), contents[0]);
}

// Each of the 8 threads writes 25 values under a key of its own while all of them share one store
// and one file. A save that left out another thread's change would show as a missing value after
// the reload.
TEST(UtilitiesSettings, ThreadsWritingAtOnceLoseNothing) {
    clearSettings();
    Settings& s = Settings::instance();
    constexpr int kThreads = 8, kValues = 25;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const QString key = QStringLiteral("Kuv\\Threads\\T%1").arg(t);
            for (int i = 0; i < kValues; ++i) {
                // The value encodes its writer: thread 3 stores 3007 as V7, so a mix-up between
                // threads cannot pass unnoticed.
                s.writeDword(key, QStringLiteral("V%1").arg(i), std::uint32_t(t * 1000 + i));
                if (s.readDword(key, QStringLiteral("V%1").arg(i)) != std::uint32_t(t * 1000 + i)) ++mismatches;
                // The result is not used; the call walks the list of keys while other threads are
                // adding to it.
                s.subKeys(QStringLiteral("Kuv\\Threads"));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, 0);
    s.reload();
    ASSERT_EQ(s.subKeys(QStringLiteral("Kuv\\Threads")).size(), kThreads);
    // The default 0xDEAD is 57005, far above the largest written value of 7024, so a lost value
    // cannot look like a right one.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValues; ++i)
            ASSERT_EQ(s.readDword(QStringLiteral("Kuv\\Threads\\T%1").arg(t), QStringLiteral("V%1").arg(i), 0xDEAD),
                      std::uint32_t(t * 1000 + i));
}

// ---- paths ---------------------------------------------------------------------------

class UtilitiesPaths : public ::testing::Test {
protected:
    // POSIX roots of the drives D, E and C, and the folder that holds drives without a root of
    // their own. C is not in the settings, so its root is the folder "c" inside data.
    QString droot, eroot, croot, data;

    void SetUp() override {
        clearSettings();
        // The current Windows directory belongs to the process, so one left by an earlier test
        // would change how relative paths resolve.
        setWinCurrentDirectory(QString());
        data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kuvview/drives");
        croot = data + QStringLiteral("/c");
        droot = test::tempHome() + QStringLiteral("/drive-d");
        eroot = test::tempHome() + QStringLiteral("/drive-e");
        // Drive D is built anew for each test. Since existing names are matched without regard to
        // case, folders left over from another test could alter the spelling of a result.
        QDir(droot).removeRecursively();
        QDir().mkpath(droot + QStringLiteral("/work/sub"));
        Settings::instance().writeString(kDrives, QStringLiteral("D"), droot);
        // No folder is made for drive E: mapping a path does not need its root to exist.
        Settings::instance().writeString(kDrives, QStringLiteral("e"), eroot + QStringLiteral("/"));   // lower case, trailing '/'
        Settings::instance().writeString(kDrives, QStringLiteral("G"), QStringLiteral("relative/dir"));   // ignored
    }
    void TearDown() override { setWinCurrentDirectory(QString()); }

    // "%C", "%D", "%E", "%DATA", "%HOME" in an expected path.
    QString expand(const char* text) const {
        // The order matters: %DATA has to be replaced before %D, or "%DATA/f" would turn into the
        // root of D followed by "ATA/f".
        return QString::fromUtf8(text)
            .replace(QStringLiteral("%DATA"), data)
            .replace(QStringLiteral("%HOME"), test::tempHome())
            .replace(QStringLiteral("%C"), croot)
            .replace(QStringLiteral("%D"), droot)
            .replace(QStringLiteral("%E"), eroot);
    }
};

TEST_F(UtilitiesPaths, FormsOfWindowsText) {
    const struct { const char* text; WinPathForm form; bool absolute; } cases[] = {
        {"", WinPathForm::Empty, false},
        {"x.txt", WinPathForm::Relative, false},
        {"..\\x", WinPathForm::Relative, false},
        {"1:\\x", WinPathForm::Relative, false},
        {"C:", WinPathForm::DriveRelative, false},
        {"c:dir\\f", WinPathForm::DriveRelative, false},
        {"C:\\", WinPathForm::DriveAbsolute, true},
        {"C:/dir", WinPathForm::DriveAbsolute, true},
        {"\\\\?\\C:\\x", WinPathForm::DriveAbsolute, true},
        {"\\root\\f", WinPathForm::Rooted, true},
        {"\\\\server\\share\\f", WinPathForm::Unc, true},
        {"\\\\.\\COM1", WinPathForm::Device, true},
        {"\\\\?\\UNC\\server\\share", WinPathForm::Device, true},
        {"/usr/lib", WinPathForm::Posix, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(winPathForm(QString::fromUtf8(c.text)), c.form);
        EXPECT_EQ(isAbsoluteWinPath(QString::fromUtf8(c.text)), c.absolute);
    }
}

TEST_F(UtilitiesPaths, NormalisingAndCombining) {
    // A ".." removes the folder before it. With none left, an absolute path drops it and a
    // relative one keeps it: "C:\..\..\x" gives "C:\x", but "a\..\..\x" gives "..\x". Server and
    // share together act as the root of a UNC path. Drive letters become upper case, and a
    // trailing separator is kept.
    const struct { const char* in; const char* out; } normal[] = {
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"c:/a//b/", "C:\\a\\b\\"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"..\\x", "..\\x"},
        {"a\\..\\..\\x", "..\\x"},
        {"a\\..", "."},
        {".\\a", "a"},
        {"C:a\\..\\..\\b", "C:..\\b"},
        {"\\a\\..\\..", "\\"},
        {"\\\\srv\\share\\a\\..\\..\\b", "\\\\srv\\share\\b"},
        {"\\\\srv\\share\\a\\..", "\\\\srv\\share\\"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\"},   // a normalised path is normalised
        {"\\\\srv\\share", "\\\\srv\\share"},
        {"x\\..\\a:\\b", ".\\a:\\b"},   // still relative, not drive A
        {".\\a:\\b", ".\\a:\\b"},
        {"\\\\\\?\\C:\\d\\..\\f", "\\\\\\?\\C:\\d\\..\\f"},   // not made a device path
        {"\\\\?/C:/x", "\\\\?/C:/x"},
        {"\\\\?\\d:\\a\\..\\b", "D:\\b"},
        {"\\\\.\\COM1", "\\\\.\\COM1"},
        {"/usr/./lib/../bin/", "/usr/bin/"},
        {"/a\\b/c", "/a\\b/c"},   // a POSIX name may hold '\'
        {"", ""},
    };
    for (const auto& c : normal) EXPECT_EQ(normalizeWinPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // An absolute second part replaces the base. One with only a drive letter is appended when the
    // drive is the same, so "D:\a" and "d:b" give "D:\a\b"; for another drive it starts at that
    // drive's root. A POSIX base turns the separators of the second part into '/'.
    const struct { const char* base; const char* more; const char* out; } combined[] = {
        {"a", "b", "a\\b"},
        {"", "x", "x"},
        {"C:", "x", "C:x"},
        {"C:\\", "x", "C:\\x"},
        {"C:\\a", "", "C:\\a"},
        {"C:\\a", "D:\\b", "D:\\b"},
        {"D:\\a", "\\b", "C:\\b"},   // a rooted path always means drive C
        {"D:\\a", "d:b", "D:\\a\\b"},
        {"D:\\a", "E:b", "E:\\b"},
        {"/home/u/proj", "..\\x\\y", "/home/u/x/y"},
        {"\\\\srv\\share", "x", "\\\\srv\\share\\x"},
    };
    for (const auto& c : combined)
        EXPECT_EQ(combineWinPath(QString::fromUtf8(c.base), QString::fromUtf8(c.more)), QString::fromUtf8(c.out))
            << c.base << " + " << c.more;
}

TEST_F(UtilitiesPaths, ResolvingAgainstACurrentFolder) {
    // This folder counts only in the last rows, where the given folder is relative or empty, and
    // in the call without a folder at the end.
    ASSERT_TRUE(setWinCurrentDirectory(QStringLiteral("D:\\work")));
    // "d:sub" seen from a folder on C gives "D:\sub", although the current directory is D:\work:
    // no folder is remembered per drive. An empty path stays empty and does not become the folder
    // itself.
    const struct { const char* cwd; const char* path; const char* full; } cases[] = {
        {"C:\\work\\proj", "C:\\a\\b.txt", "C:\\a\\b.txt"},
        {"C:\\work\\proj", "..\\x", "C:\\work\\x"},
        {"C:\\work\\proj", "x.txt", "C:\\work\\proj\\x.txt"},
        {"C:\\work\\proj", ".\\sub\\..\\y.txt", "C:\\work\\proj\\y.txt"},
        {"C:\\work\\proj", "\\root\\f", "C:\\root\\f"},
        {"C:\\work\\proj", "..\\..\\..\\..\\x", "C:\\x"},
        {"C:\\work\\proj", "C:sub\\f", "C:\\work\\proj\\sub\\f"},
        {"C:\\work\\proj", "C:", "C:\\work\\proj"},
        {"C:\\work\\proj", "d:sub", "D:\\sub"},
        {"C:\\work\\proj", "D:\\data\\..\\f", "D:\\f"},
        {"C:\\work\\proj", "a/b", "C:\\work\\proj\\a\\b"},
        {"C:\\work\\proj", "/tmp/x", "/tmp/x"},
        {"C:\\work\\proj", "", ""},
        {"C:\\work\\proj\\", "x", "C:\\work\\proj\\x"},
        {"E:\\w", "\\root\\f", "C:\\root\\f"},
        {"/home/u/proj", "..\\x", "/home/u/x"},
        {"sub", "x", "D:\\work\\sub\\x"},   // a relative folder is taken against the current directory
        {"", "x", "D:\\work\\x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveWinPath(QString::fromUtf8(c.path), QString::fromUtf8(c.cwd)), QString::fromUtf8(c.full))
            << c.path << " in " << c.cwd;
    EXPECT_EQ(resolveWinPath(QStringLiteral("..\\f")), QStringLiteral("D:\\f"));
}

TEST_F(UtilitiesPaths, MappingToPosix) {
    ASSERT_TRUE(setWinCurrentDirectory(QStringLiteral("D:\\work")));
    // F has no root set and the one for G is not absolute, so both fall back to a folder named by
    // the lower-case letter under the data folder. Z stands for the POSIX root unless it is set.
    // Share and device paths have no POSIX form and give an empty string.
    const struct { const char* windows; const char* posix; } cases[] = {
        {"D:\\data\\f.txt", "%D/data/f.txt"},
        {"d:\\", "%D"},
        {"D:\\dir\\", "%D/dir"},
        {"D:", "%D/work"},
        {"x.txt", "%D/work/x.txt"},
        {"..\\x.txt", "%D/x.txt"},
        {"C:\\a\\b.txt", "%C/a/b.txt"},
        {"\\root\\f", "%C/root/f"},
        {"E:\\x\\Y", "%E/x/Y"},
        {"F:\\Data", "%DATA/f/Data"},
        {"G:\\x", "%DATA/g/x"},
        {"Z:\\etc\\hosts", "/etc/hosts"},
        {"Z:\\", "/"},
        {"\\\\?\\D:\\x", "%D/x"},
        {"D:\\Проекты\\Станция 1.kpr", "%D/Проекты/Станция 1.kpr"},
        {"/usr/lib/x\\y", "/usr/lib/x\\y"},
        {"\\\\server\\share\\f", ""},
        {"\\\\.\\COM1", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toPosix(QString::fromUtf8(c.windows)), expand(c.posix)) << c.windows;
    // The letter may be in either case; a character that is no drive letter gives an empty root.
    EXPECT_EQ(driveRoot(u'd'), droot);
    EXPECT_EQ(driveRoot(u'1'), QString());
}

TEST_F(UtilitiesPaths, MappingBackToWindows) {
    // A root that lies inside the root of D, so that two drives could claim the same file.
    Settings::instance().writeString(kDrives, QStringLiteral("N"), droot + QStringLiteral("/nested"));
    // The path is normalised before a root is looked for, so "sub/.." disappears first. Folders
    // under the data folder lead back to their letter, as "q" does to Q. Text that is already a
    // Windows path is only normalised.
    const struct { const char* posix; const char* windows; } cases[] = {
        {"%D/data/f.txt", "D:\\data\\f.txt"},
        {"%D", "D:\\"},
        {"%D/", "D:\\"},
        {"%D/sub/../x", "D:\\x"},
        {"%D/nested/f", "N:\\f"},   // the longest root wins
        {"%E/x", "E:\\x"},
        {"%C/a", "C:\\a"},
        {"%DATA/q/r", "Q:\\r"},
        {"/etc/hosts", "Z:\\etc\\hosts"},
        {"/", "Z:\\"},
        {"/tmp/a\\b", "/tmp/a\\b"},   // '\' in a name: stays POSIX
        {"C:\\x\\..\\y", "C:\\y"},
    };
    for (const auto& c : cases) EXPECT_EQ(toWindows(expand(c.posix)), expand(c.windows)) << c.posix;

    // A root is a whole folder, not a prefix of the text.
    const QString sibling = droot + QStringLiteral("-other/x");
    // The folder "drive-d-other" begins with the text of D's root but lies outside it, so the path
    // ends up under Z.
    EXPECT_EQ(toWindows(sibling), QStringLiteral("Z:") + QString(sibling).replace(u'/', u'\\'));

    // With Z taken elsewhere, paths under no root stay POSIX and map back to themselves.
    Settings::instance().writeString(kDrives, QStringLiteral("Z"), test::tempHome() + QStringLiteral("/z"));
    // Without a drive for the root folder there is no Windows form to give, and the text passes
    // through both functions unchanged.
    EXPECT_EQ(toWindows(QStringLiteral("/etc/hosts")), QStringLiteral("/etc/hosts"));
    EXPECT_EQ(toPosix(toWindows(QStringLiteral("/etc/hosts"))), QStringLiteral("/etc/hosts"));
}

// Normalised paths must survive the way there and back in both directions. Other spellings come
// back in normal form, as the mixed separators and the lower-case drive letter in the single check
// show.
TEST_F(UtilitiesPaths, RoundTrips) {
    const char* windows[] = {"C:\\a\\b.txt", "D:\\", "D:\\Проекты\\Станция 1.kpr", "Z:\\etc\\hosts", "E:\\x\\y", "D:\\a b\\c.d.e"};
    for (const char* w : windows) EXPECT_EQ(toWindows(toPosix(QString::fromUtf8(w))), QString::fromUtf8(w));
    EXPECT_EQ(toWindows(toPosix(QStringLiteral("d:/a//b/./c"))), QStringLiteral("D:\\a\\b\\c"));
    const char* posix[] = {"%D/x", "%C", "/usr/share/zoneinfo", "/tmp/a\\b", "/"};
    for (const char* p : posix) EXPECT_EQ(toPosix(toWindows(expand(p))), expand(p));
}

TEST_F(UtilitiesPaths, ExistingNamesMatchWithoutRegardToCase) {
    QDir().mkpath(droot + QStringLiteral("/Data/Sub"));
    // Two folders that differ only in case need a case-sensitive file system below the test
    // folder.
    QDir().mkpath(droot + QStringLiteral("/Twin"));
    QDir().mkpath(droot + QStringLiteral("/twin"));
    writeFile(droot + QStringLiteral("/Data/Report.TXT"), "r");
    // Each part of the path is matched in turn: "data" finds Data, "SUB" finds Sub, and from the
    // first part that does not exist the rest keeps its spelling, so "New\f" stays. TWIN has two
    // candidates, and Twin comes first because 'T' sorts before 't'.
    const struct { const char* windows; const char* posix; } cases[] = {
        {"D:\\Data\\Report.TXT", "%D/Data/Report.TXT"},
        {"D:\\DATA\\report.txt", "%D/Data/Report.TXT"},
        {"D:\\data\\new.txt", "%D/Data/new.txt"},
        {"D:\\data\\SUB\\New\\f", "%D/Data/Sub/New/f"},
        {"D:\\Nope\\X.txt", "%D/Nope/X.txt"},   // nothing to match: kept as written
        {"D:\\twin\\x", "%D/twin/x"},           // an exact name wins
        {"D:\\TWIN\\x", "%D/Twin/x"},           // else the first in name order
    };
    for (const auto& c : cases) EXPECT_EQ(toPosix(QString::fromUtf8(c.windows)), expand(c.posix)) << c.windows;
}

TEST_F(UtilitiesPaths, TheCurrentDirectory) {
    // Kept because the next lines move the working directory of the whole process, which other
    // tests rely on.
    const QString posixCwd = QDir::currentPath();
    EXPECT_EQ(winCurrentDirectory(), toWindows(posixCwd));
    ASSERT_TRUE(QDir::setCurrent(droot));
    EXPECT_EQ(winCurrentDirectory(), QStringLiteral("D:\\")) << "follows the POSIX working directory until set";
    ASSERT_TRUE(QDir::setCurrent(posixCwd));

    // The stored form has an upper-case drive letter and no trailing separator, except for a drive
    // root, which needs it.
    EXPECT_TRUE(setWinCurrentDirectory(QStringLiteral("d:\\work\\")));
    EXPECT_EQ(winCurrentDirectory(), QStringLiteral("D:\\work"));
    EXPECT_TRUE(setWinCurrentDirectory(QStringLiteral("sub")));
    EXPECT_EQ(winCurrentDirectory(), QStringLiteral("D:\\work\\sub"));
    // Relative folders build on the directory set before, so this steps from D:\work\sub back to
    // D:\work.
    EXPECT_TRUE(setWinCurrentDirectory(QStringLiteral("..\\")));
    EXPECT_EQ(winCurrentDirectory(), QStringLiteral("D:\\work"));
    // A folder that is missing or has no POSIX form is refused, and the directory set earlier
    // stays in force.
    for (const char* bad : {"D:\\missing", "\\\\server\\share", "\\\\.\\COM1"}) {
        EXPECT_FALSE(setWinCurrentDirectory(QString::fromUtf8(bad))) << bad;
        EXPECT_EQ(winCurrentDirectory(), QStringLiteral("D:\\work"));
    }
    EXPECT_TRUE(setWinCurrentDirectory(QStringLiteral("D:\\")));
    EXPECT_EQ(winCurrentDirectory(), QStringLiteral("D:\\"));
    // A POSIX folder is accepted as well and is kept in its Windows form.
    EXPECT_TRUE(setWinCurrentDirectory(droot + QStringLiteral("/work/")));
    EXPECT_EQ(winCurrentDirectory(), QStringLiteral("D:\\work"));
    EXPECT_EQ(QDir::currentPath(), posixCwd) << "no chdir";

    // An empty string takes the setting away, after which the working directory of the process
    // counts again.
    EXPECT_TRUE(setWinCurrentDirectory(QString()));
    EXPECT_EQ(winCurrentDirectory(), toWindows(posixCwd));
}

TEST_F(UtilitiesPaths, CreatingParentFolders) {
    // The last part of the path is taken as a file name: the folders above it are made, the file
    // is not.
    EXPECT_TRUE(createParentDirs(QStringLiteral("D:\\new\\deep\\f.txt")));
    EXPECT_TRUE(QFileInfo(droot + QStringLiteral("/new/deep")).isDir());
    EXPECT_FALSE(QFileInfo::exists(droot + QStringLiteral("/new/deep/f.txt")));
    const QString posix = test::tempHome() + QStringLiteral("/p/q/r.txt");
    EXPECT_TRUE(createParentDirs(posix));
    EXPECT_TRUE(QFileInfo(test::tempHome() + QStringLiteral("/p/q")).isDir());
    // A share path has no POSIX form, so there is nowhere to create the folders.
    EXPECT_FALSE(createParentDirs(QStringLiteral("\\\\server\\share\\f")));
}

// ---- code pages ----------------------------------------------------------------------

namespace {
// Unknown code pages are reported once per name and process: a new name each time.
QByteArray unknownCodePage() {
    // The counter makes each name new, so a test that expects exactly one warning does not depend
    // on which tests ran before it.
    static int n = 0;
    return "NO-SUCH-CP-" + QByteArray::number(++n);
}
} // namespace

TEST(UtilitiesCodePages, KnownBytes) {
    // A code page may be named with "CP" or by its bare number, and 65001 means UTF-8. The bytes
    // are given in hex, and every row is checked in both directions.
    const struct { const char* cp; const char* text; const char* hex; } cases[] = {
        {"CP1251", "Привет", "cff0e8e2e5f2"},
        {"CP866", "Привет", "8fe0a8a2a5e2"},
        {"CP1251", "Ёё№", "a8b8b9"},
        {"CP866", "Ёё№", "f0f1fc"},
        {"CP1251", "Z\xc2\xb0", "5ab0"},   // "Z°"
        {"1251", "Я", "df"},
        {"866", "я", "ef"},
        {"CP1252", "é€", "e980"},
        {"65001", "Я", "d0af"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cp) + " " + c.text);
        const QString text = QString::fromUtf8(c.text);
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        EXPECT_EQ(encode(c.cp, text), bytes);
        EXPECT_EQ(decode(c.cp, bytes), text);
    }
}

TEST(UtilitiesCodePages, RussianTextAndEveryDefinedByteRoundTrip) {
    // toAnsi and toOem take their code pages from the settings, so the store must be empty for
    // CP1251 and CP866 to apply.
    clearSettings();
    const QString russian = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю! "
                                           "ЁЖИК Щ Ъ Ы Э Ю Я ёжик щ ъ ы э ю я 0123456789 №");
    EXPECT_EQ(fromAnsi(toAnsi(russian)), russian);
    EXPECT_EQ(fromOem(toOem(russian)), russian);
    // One byte for each character, as both code pages are single-byte ones.
    EXPECT_EQ(toAnsi(russian).size(), russian.size());
    EXPECT_EQ(toAnsi(QStringLiteral("«»")), QByteArray("\xab\xbb"));
    EXPECT_EQ(toOem(QStringLiteral("«»")), QByteArray("??")) << "CP866 has no guillemets";

    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("б");
    // The length is given because of the zero byte in the middle. Conversion goes by length and
    // does not stop there, so the letter after it must arrive too.
    EXPECT_EQ(toAnsi(withNul), QByteArray("a\0\xe1", 3));
    EXPECT_EQ(fromAnsi(QByteArray("a\0\xe1", 3)), withNul);

    // Every byte a code page defines decodes to one character and encodes back.
    for (const char* cp : {"CP1251", "CP866"}) {
        // Holds all 256 bytes for CP866 and 255 for CP1251, which leaves 0x98 undefined. Equal
        // sizes after decoding show that each byte gave one character.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            if (!(b == 0x98 && std::string(cp) == "CP1251")) all.append(char(b));
        const QString text = decode(cp, all);
        EXPECT_EQ(text.size(), all.size()) << cp;
        EXPECT_FALSE(text.contains(QChar(0xFFFD))) << cp;
        EXPECT_EQ(encode(cp, text), all) << cp;
    }
}

TEST(UtilitiesCodePages, WhatACodePageCannotHold) {
    // Each character that does not fit becomes one '?'. A lone half of a surrogate pair counts as
    // such a character, whether it stands in the middle, alone or at the end of the text.
    const struct { const char* cp; QString text; QByteArray bytes; } unmappable[] = {
        {"CP866", QStringLiteral("a€b"), "a?b"},
        {"CP1251", QStringLiteral("日本"), "??"},
        {"CP1251", QStringLiteral("x😀y"), "x?y"},   // a surrogate pair is one character
        {"CP1251", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), "a?b"},
        {"CP1251", QString(QChar(0xDC00)), "?"},
        {"CP1251", QStringLiteral("ab") + QChar(0xD83D), "ab?"},
        {"CP1251", QString(), ""},
    };
    for (const auto& c : unmappable) EXPECT_EQ(encode(c.cp, c.text), c.bytes) << c.cp << " " << c.text.toStdString();

    // Going the other way, bytes without a meaning become U+FFFD and decoding goes on after them.
    // The literal "\xff" "b" is split because the b would otherwise be read as another hex digit.
    const struct { const char* cp; QByteArray bytes; QString text; } invalid[] = {
        {"CP1251", "\x98", QString(QChar(0xFFFD))},
        {"CP1251", "a\x98\xe0", QStringLiteral("a\uFFFDа")},
        {"UTF-8", "\xff" "b", QStringLiteral("\uFFFDb")},
        {"UTF-8", "a\xd0", QStringLiteral("a\uFFFD")},   // cut off
    };
    for (const auto& c : invalid) EXPECT_EQ(decode(c.cp, c.bytes), c.text) << c.cp << " " << c.bytes.toHex().toStdString();

    EXPECT_TRUE(encode("", QStringLiteral("x")).isEmpty()) << "no name is no code page, not the locale's";
    // The capture starts after the call with the empty name, so the count covers only the unknown
    // name, which is used twice and reported once.
    WarningCapture warnings;
    const QByteArray unknown = unknownCodePage();
    EXPECT_TRUE(encode(unknown, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(decode(unknown, "x").isEmpty());
    EXPECT_EQ(warnings.list.size(), 1u);
}

TEST(UtilitiesCodePages, AnsiAndOemFollowTheSettings) {
    clearSettings();
    Settings& s = Settings::instance();
    EXPECT_EQ(ansiCodePage(), QStringLiteral("CP1251"));
    EXPECT_EQ(oemCodePage(), QStringLiteral("CP866"));
    EXPECT_EQ(toAnsi(QStringLiteral("Привет")), QByteArray::fromHex("cff0e8e2e5f2"));
    EXPECT_EQ(fromAnsi("\xcf\xf0\xe8\xe2\xe5\xf2"), QStringLiteral("Привет"));
    // A null pointer reads as empty text; the cast makes the argument a const char*.
    EXPECT_EQ(fromAnsi(static_cast<const char*>(nullptr)), QString());

    // The new code pages must hold from the next call on, so the setting is looked at again and
    // not kept from the first use. The same letter é is then E9 in the one and 82 in the other.
    s.writeString(kMain, QStringLiteral("AnsiCodePage"), QStringLiteral("CP1252"));
    s.writeString(kMain, QStringLiteral("OemCodePage"), QStringLiteral("437"));
    EXPECT_EQ(ansiCodePage(), QStringLiteral("CP1252"));
    EXPECT_EQ(toAnsi(QStringLiteral("é")), QByteArray("\xe9"));
    EXPECT_EQ(toOem(QStringLiteral("é")), QByteArray("\x82"));
    EXPECT_EQ(fromOem("\x82"), QStringLiteral("é"));

    WarningCapture warnings;
    // An unknown name in the settings falls back to CP1251 instead of failing, and the two calls
    // that meet it give a single warning.
    s.writeString(kMain, QStringLiteral("AnsiCodePage"), QString::fromLatin1(unknownCodePage()));
    EXPECT_EQ(ansiCodePage(), QStringLiteral("CP1251"));
    EXPECT_EQ(toAnsi(QStringLiteral("Я")), QByteArray("\xdf"));
    EXPECT_EQ(warnings.list.size(), 1u);
}

// Eight threads use two code pages at once, through both the named functions and those that read
// the settings. Converter state shared between calls would show up as wrong text.
TEST(UtilitiesCodePages, ThreadsConvertAtTheSameTime) {
    clearSettings();
    const QString text = QStringLiteral("Привет, мир! Ёлка № 5");
    const QByteArray ansi = encode("CP1251", text), oem = encode("CP866", text);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (toAnsi(text) != ansi || fromOem(oem) != text || decode("CP1251", ansi) != text) ++wrong;
                // Digits have the same bytes in CP866 as in ASCII, so the expected result can be
                // built by appending the number to the bytes made beforehand.
                if (encode("CP866", text + QString::number(i)) != oem + QByteArray::number(i)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

// ---- message boxes -------------------------------------------------------------------

class UtilitiesMessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        hadAuto = qEnvironmentVariableIsSet("KUV_AUTO_ANSWER");
        autoValue = qgetenv("KUV_AUTO_ANSWER");
        // Removed so that a value set outside cannot answer the boxes; tests that want automatic
        // answers set it themselves.
        qunsetenv("KUV_AUTO_ANSWER");
        setMessageBoxAnswerer(nullptr);
        setInputBoxAnswerer(nullptr);
        clearMessageBoxLog();
    }
    // Answerers may refer to local variables of the test that set them, so none may stay behind.
    // The variable is put back or removed again, as it was before the test.
    void TearDown() override {
        setMessageBoxAnswerer(nullptr);
        setInputBoxAnswerer(nullptr);
        if (hadAuto) qputenv("KUV_AUTO_ANSWER", autoValue);
        else qunsetenv("KUV_AUTO_ANSWER");
    }
    // Needed beside the value, since an unset variable and an empty one would both be read as an
    // empty array.
    bool hadAuto = false;
    QByteArray autoValue;
};

TEST_F(UtilitiesMessageBox, AnswerersAnswerAndTheLogRecords) {
    std::vector<MessageBoxRequest> seen;
    // Starts at a number the log cannot have here, so the later check for 0 also proves that the
    // answerer ran.
    std::size_t loggedBefore = 99;
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        // Sees an empty log because a request is recorded only after it has been answered. The log
        // must also be readable from inside an answerer without blocking.
        loggedBefore = messageBoxLog().size();   // an answerer may look at the log
        return IDNO;
    });
    // The default button is the third, Cancel, so IDNO can only have come from the answerer.
    EXPECT_EQ(messageBox(nullptr, QStringLiteral("Сохранить изменения?"), QStringLiteral("KuvView"),
                         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3),
              IDNO);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Сохранить изменения?"));
    EXPECT_EQ(seen[0].caption, QStringLiteral("KuvView"));
    EXPECT_EQ(seen[0].type, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    EXPECT_FALSE(seen[0].input);
    EXPECT_EQ(loggedBefore, 0u);

    bool ok = false;
    // A string in the optional stands for OK with that text, an empty optional for Cancel.
    setInputBoxAnswerer([](const MessageBoxRequest& r) { return std::optional<QString>(r.defaultText + QStringLiteral("!")); });
    EXPECT_EQ(inputBox(nullptr, QStringLiteral("Имя канала"), QStringLiteral("Канал"), QStringLiteral("T1"), &ok),
              QStringLiteral("T1!"));
    EXPECT_TRUE(ok);
    setInputBoxAnswerer([](const MessageBoxRequest&) { return std::optional<QString>(); });
    // Cancel gives an empty string and sets ok to false; the default text "T2" is not returned.
    EXPECT_EQ(inputBox(nullptr, QStringLiteral("Имя"), QString(), QStringLiteral("T2"), &ok), QString());
    EXPECT_FALSE(ok);

    // The log holds message and input boxes together in the order of the calls. An input box is
    // marked by its input flag and records IDOK or IDCANCEL as its answer.
    const std::vector<MessageBoxRequest> log = messageBoxLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].answer, IDNO);
    EXPECT_TRUE(log[1].input);
    EXPECT_EQ(log[1].text, QStringLiteral("Имя канала"));
    EXPECT_EQ(log[1].defaultText, QStringLiteral("T1"));
    EXPECT_EQ(log[1].answer, IDOK);
    EXPECT_EQ(log[2].answer, IDCANCEL);
    clearMessageBoxLog();
    EXPECT_TRUE(messageBoxLog().empty());

    // A null answerer restores the default answer.
    setMessageBoxAnswerer(nullptr);
    setInputBoxAnswerer(nullptr);
    qputenv("KUV_AUTO_ANSWER", "1");
    EXPECT_EQ(messageBox(nullptr, QStringLiteral("x"), QString(), MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(inputBox(nullptr, QStringLiteral("y"), QString(), QStringLiteral("d"), &ok), QStringLiteral("d"));
    // Still one entry: the first answerer was not asked again once it had been taken away.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(UtilitiesMessageBox, AutoAnswerTakesTheDefaultButton) {
    qputenv("KUV_AUTO_ANSWER", "1");
    // The answer is the button that the default flag points at, counted in the button set. If the
    // set has fewer buttons the first one counts, so MB_YESNO with the third as default gives
    // IDYES. The unknown set 0x6 is treated as a plain OK box.
    const struct { std::uint32_t type; int answer; } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONHAND | MB_DEFBUTTON2, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},   // no third button: the first
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {0x6, IDOK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageBoxDefaultAnswer(c.type), c.answer) << std::hex << c.type;
        EXPECT_EQ(messageBox(nullptr, QStringLiteral("t"), QStringLiteral("c"), c.type), c.answer) << std::hex << c.type;
    }
    // One entry per row: messageBox logs its call, while messageBoxDefaultAnswer only works out
    // the answer and leaves the log alone.
    EXPECT_EQ(messageBoxLog().size(), std::size(cases));

    // Without a window the text still has to reach somebody, so caption and message are expected
    // on stderr.
    testing::internal::CaptureStderr();
    messageBox(nullptr, QStringLiteral("Канал не найден"), QStringLiteral("Ошибка"), MB_OK);
    bool ok = false;
    const QString text = inputBox(nullptr, QStringLiteral("Имя"), QStringLiteral("Канал"), QStringLiteral("T1"), &ok);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(err.contains(QStringLiteral("Канал не найден")) && err.contains(QStringLiteral("Ошибка"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Имя"))) << err.toStdString();
    EXPECT_EQ(text, QStringLiteral("T1"));
    EXPECT_TRUE(ok);
}

// The fixture has removed both the answerers and the environment variable, so being off the main
// thread is the only reason for the default answer. Qt widgets may be used in the main thread
// only.
TEST_F(UtilitiesMessageBox, OtherThreadsGetTheDefaultWithoutABox) {
    int answer = 0;
    QString text;
    bool ok = false;
    std::thread worker([&] {
        answer = messageBox(nullptr, QStringLiteral("from a worker"), QString(), MB_YESNO | MB_DEFBUTTON2);
        text = inputBox(nullptr, QStringLiteral("name"), QString(), QStringLiteral("w"), &ok);
    });
    worker.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(text, QStringLiteral("w"));
    EXPECT_TRUE(ok);
    // Calls from other threads are logged like any others.
    EXPECT_EQ(messageBoxLog().size(), 2u);
}

namespace {

// Runs `act` on the first modal widget that appears, from the event loop of its exec().
void onModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    // The slot is a const lambda, so the count lives behind a pointer, which the lambda can still
    // change.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before act runs, so that the same timer cannot fire again for this box. It
            // is deleted later because this code runs inside its own signal.
            timer->stop();
            timer->deleteLater();
            // act has to close the widget, or the call that opened it will not return.
            act(w);
        } else if (++*ticks > 3000) {   // never shown: stop waiting
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

} // namespace

TEST_F(UtilitiesMessageBox, TheRealBoxHasTheButtonsOfItsType) {
    // The first two rows click a button other than the default one, so their answers must come
    // from the click. The last two click the default.
    const struct {
        std::uint32_t type;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton click;
        int answer;
    } cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::No, QMessageBox::Question, QMessageBox::Cancel, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Abort, QMessageBox::Critical, QMessageBox::Ignore, IDIGNORE},
        {MB_RETRYCANCEL | MB_ICONEXCLAMATION, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry,
         QMessageBox::Warning, QMessageBox::Retry, IDRETRY},
        {MB_OK | MB_ICONASTERISK, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Shows that a box really appeared; without it, an answer given with no box on screen
        // would pass.
        bool seen = false;
        onModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            seen = true;
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
            EXPECT_EQ(box->icon(), c.icon);
            // The tags must appear as typed, so a channel name or file name that looks like markup
            // is shown unchanged.
            EXPECT_EQ(box->text(), QStringLiteral("<b>Канал</b> 1"));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("KuvView"));
            box->button(c.click)->click();
        });
        EXPECT_EQ(messageBox(nullptr, QStringLiteral("<b>Канал</b> 1"), QStringLiteral("KuvView"), c.type), c.answer);
        EXPECT_TRUE(seen);
    }

    for (bool accept : {true, false}) {
        onModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(dlg);
            EXPECT_EQ(dlg->labelText(), QStringLiteral("Имя канала"));
            EXPECT_EQ(dlg->textValue(), QStringLiteral("T1"));
            // Changed in both rounds: accepting returns the new text, while rejecting drops it and
            // returns an empty string.
            dlg->setTextValue(QStringLiteral("Давление"));
            if (accept) dlg->accept();
            else dlg->reject();
        });
        // Starts as the opposite of the expected result, so inputBox must write it in either case.
        bool ok = !accept;
        const QString text = inputBox(nullptr, QStringLiteral("Имя канала"), QStringLiteral("Канал"), QStringLiteral("T1"), &ok);
        EXPECT_EQ(ok, accept);
        EXPECT_EQ(text, accept ? QStringLiteral("Давление") : QString());
    }
    // Boxes answered on screen are logged too: four message boxes and two input boxes make six.
    EXPECT_EQ(messageBoxLog().size(), std::size(cases) + 2);
}

// ---- numbers under a Russian locale --------------------------------------------------

TEST(UtilitiesNumbers, TheCLocaleHoldsUnderARussianLocale) {
    // Restores the locale on every way out, also when one of the ASSERTs below leaves the test
    // early.
    struct LocaleGuard {
        // Copied into a string because the text behind the pointer from setlocale may change with
        // the next call.
        std::string old = std::setlocale(LC_ALL, nullptr);
        ~LocaleGuard() { std::setlocale(LC_ALL, old.c_str()); }
    } guard;
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "no Russian locale: run scripts/setup (locales-all)";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    // Without this check the test would pass under a locale with a decimal point and prove
    // nothing.
    ASSERT_STREQ(buf, "2,5") << "the Russian locale is in effect";

    EXPECT_EQ(csprintf("%.3f", 1234.5), QStringLiteral("1234.500"));
    EXPECT_EQ(csprintf("%g|%e", 0.25, 1.5), QStringLiteral("0.25|1.500000e+00"));
    // -0.125 is exactly halfway and exact in binary, so rounding to even gives -0.12 and not
    // -0.13.
    EXPECT_EQ(QString::fromStdString(csprintfStd("%.2f", -0.125)), QStringLiteral("-0.12"));

    // The count includes leading blanks, so "  .5" uses 4 characters, and it stops at the first
    // one that cannot belong to the number: 6 for "-1.5e3xyz".
    const struct { const char* text; double value; int consumed; } parsed[] = {
        {"3.75", 3.75, 4},
        {"3,75", 3.0, 1},   // a comma is not a decimal point
        {"-1.5e3xyz", -1500.0, 6},
        {"  .5", 0.5, 4},
    };
    for (const auto& c : parsed) {
        int consumed = -1;
        EXPECT_EQ(cStrToD(QString::fromLatin1(c.text), &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
        EXPECT_EQ(cAtof(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    char* end = nullptr;
    const char* s = "2.25;";
    EXPECT_EQ(cStrToD(s, &end), 2.25);
    // Points at the ';', the first character after the number.
    EXPECT_EQ(end, s + 4);
    double d = 0;
    EXPECT_TRUE(cParseDouble(QStringLiteral("2.5"), &d));
    EXPECT_EQ(d, 2.5);
    // cParseDouble wants the whole text to be a number, whereas cStrToD would read 2 here and stop
    // at the comma.
    EXPECT_FALSE(cParseDouble(QStringLiteral("2,5"), &d));

    // Leading numbers: what follows is left, no number leaves the value as it was.
    const struct { const char* text; bool ok; double value; long long integer; int used; } scans[] = {
        {" 3,75V", true, 3.0, 3, 2},
        {"\t-1.5e3xyz", true, -1500.0, -1, 7},
        {"+", false, 7.0, 7, -1},
        {"", false, 7.0, 7, -1},
        {"x1", false, 7.0, 7, -1},
        {"99999999999999999999", true, 1e20, LLONG_MAX, 20},
    };
    // Each text is scanned as double, float and integer, from three string types. The integer scan
    // stops at the point, so "-1.5e3" gives -1 there and -1500 as a double, and a number too large
    // for long long is held at LLONG_MAX. The starting values 7 and -1 show that a failed scan
    // writes neither the value nor the count.
    for (const auto& c : scans) {
        double dv = 7;
        float fv = 7;
        long long iv = 7;
        int used = -1;
        EXPECT_EQ(cScanNumber(QByteArray(c.text), &dv, &used), c.ok) << c.text;
        EXPECT_EQ(dv, c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
        EXPECT_EQ(cScanNumber(c.text, &fv), c.ok) << c.text;
        EXPECT_EQ(fv, float(c.value)) << c.text;
        EXPECT_EQ(cScanNumber(QString::fromLatin1(c.text), &iv), c.ok) << c.text;
        EXPECT_EQ(iv, c.integer) << c.text;
    }
    int used = -1;
    // A number must come first after any blanks; other text before it makes the scan fail.
    EXPECT_FALSE(cScanNumber(QStringLiteral("Ж 5"), &d, &used));
    EXPECT_TRUE(cScanNumber(QStringLiteral("  2.5Ж"), &d, &used));
    EXPECT_EQ(d, 2.5);
    // Two blanks and three characters of the number; the Cyrillic letter after them ends the scan.
    EXPECT_EQ(used, 5);
}

// ---- local time ----------------------------------------------------------------------

namespace {

// Remembers TZ when created and restores it when it goes out of scope, since the zone holds for
// the whole process. tzset has to follow each change so that the C library takes up the new value.
struct TzGuard {
    bool had = qEnvironmentVariableIsSet("TZ");
    QByteArray old = qgetenv("TZ");
    void set(const char* tz) {
        qputenv("TZ", tz);
        tzset();
    }
    ~TzGuard() {
        if (had) qputenv("TZ", old);
        else qunsetenv("TZ");
        tzset();
    }
};

} // namespace

TEST(UtilitiesLocalTime, UtcToLocalFieldsByTheZoneRules) {
    // Without the zone data the C library would quietly work in UTC, and the rows below would fail
    // for no visible reason.
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"))) << "tzdata is missing (scripts/setup)";
    TzGuard tz;
    // The pairs of rows lie one second apart around each change in Berlin. In spring 1:59:59 is
    // followed by 3:00:00; in autumn 2:59:59 is followed by 2:00:00, and only dst and the offset
    // tell the repeated hour apart. Days of the week count from Sunday as 0, and offsets are
    // seconds east of UTC.
    const struct {
        const char* zone;
        std::int64_t seconds;
        int y, mo, d, h, mi, s, dow;
        bool dst;
        long offset;
    } cases[] = {
        {"Europe/Berlin", 1616893199, 2021, 3, 28, 1, 59, 59, 0, false, 3600},   // the last second of winter time
        {"Europe/Berlin", 1616893200, 2021, 3, 28, 3, 0, 0, 0, true, 7200},
        {"Europe/Berlin", 1635641999, 2021, 10, 31, 2, 59, 59, 0, true, 7200},
        {"Europe/Berlin", 1635642000, 2021, 10, 31, 2, 0, 0, 0, false, 3600},   // 2:00 again
        {"Europe/Berlin", 7258118400, 2200, 1, 1, 1, 0, 0, 3, false, 3600},
        {"Europe/Berlin", -1, 1970, 1, 1, 0, 59, 59, 4, false, 3600},
        {"Europe/Moscow", 1277942400, 2010, 7, 1, 4, 0, 0, 4, true, 14400},
        {"Europe/Moscow", 1616893200, 2021, 3, 28, 4, 0, 0, 0, false, 10800},
        {"UTC", 0, 1970, 1, 1, 0, 0, 0, 4, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        tz.set(c.zone);
        bool ok = false;
        const LocalTimeFields f = localFieldsFromUnix(c.seconds, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(f.year, c.y);
        EXPECT_EQ(f.month, c.mo);
        EXPECT_EQ(f.day, c.d);
        EXPECT_EQ(f.hour, c.h);
        EXPECT_EQ(f.minute, c.mi);
        EXPECT_EQ(f.second, c.s);
        EXPECT_EQ(f.dayOfWeek, c.dow);
        EXPECT_EQ(f.dst, c.dst);
        EXPECT_EQ(f.utcOffset, c.offset);
    }
    tz.set("Europe/Berlin");
    bool ok = true;
    // The year for this many seconds does not fit an int. The call must clear ok, which starts as
    // true here, and return zeros instead of half-filled fields.
    const LocalTimeFields f = localFieldsFromUnix(INT64_MAX, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(f.year, 0);
    EXPECT_EQ(f.month, 0);
    EXPECT_EQ(f.day, 0);
    EXPECT_EQ(f.utcOffset, 0);
}

// The caller gives no summer time flag; the zone decides. Noon in Berlin is 11:00 UTC in January
// and 10:00 UTC in July. Day 32 of December carries over into 1 January 2022.
TEST(UtilitiesLocalTime, LocalFieldsToUtcWithTheZonesDstDecision) {
    TzGuard tz;
    const struct {
        const char* zone;
        int y, mo, d, h, mi, s;
        std::int64_t seconds;
    } cases[] = {
        {"Europe/Berlin", 2021, 1, 1, 12, 0, 0, 1609498800},
        {"Europe/Berlin", 2021, 7, 1, 12, 0, 0, 1625133600},
        {"Europe/Berlin", 2200, 7, 1, 12, 0, 0, 7273792800},   // past 2038, summer time by the rule
        {"Europe/Berlin", 2021, 12, 32, 0, 0, 0, 1640991600},  // fields carry over
        {"Europe/Berlin", 1900, 1, 1, 0, 0, 0, -2208992400},
        {"Europe/Berlin", 1970, 1, 1, 0, 59, 59, -1},          // a valid -1
        {"Europe/Moscow", 2010, 7, 1, 12, 0, 0, 1277971200},
        {"Europe/Moscow", 2021, 7, 1, 12, 0, 0, 1625130000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        tz.set(c.zone);
        bool ok = false;
        EXPECT_EQ(unixFromLocalFields(c.y, c.mo, c.d, c.h, c.mi, c.s, &ok), c.seconds);
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    // Failure returns -1, which is also the right answer for 0:59:59 on 1 January 1970 in Berlin,
    // so only ok tells the two apart.
    EXPECT_EQ(unixFromLocalFields(INT_MAX, INT_MAX, 1, 0, 0, 0, &ok), -1);
    EXPECT_FALSE(ok);
}
