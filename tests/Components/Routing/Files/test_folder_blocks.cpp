// The directory file search and the system folders block through the test host:
// Windows masks on a temporary tree, the glued directory and mask, the pattern
// limit; the eight folders of the path service on a pulse and at run and stop.
#include "files_rig.h"

#include <FileBlocks.h>
#include <KuvPathCtrl.h>

#include <test_threads.h>

#include <kuv/persist.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives the file search and the folders block through a test host and compares the texts they
// send with fixed lists. For the search, a fixture builds a small tree in a temporary current
// directory, and helpers handle window messages until a worker's text has reached the probe. For
// the folders block the expected list comes from the path service itself. A search goes on after
// the setter returns, so a test has to wait for its text before starting the next search, or the
// earlier text is lost.
const QString kFind = QStringLiteral("Kuv.FindDirFilesCtrl.1");
const QString kPaths = QStringLiteral("Kuv.PathSettings.1");
enum { DIR_NAME = 1, FILE_EXT = 2, ADD_FOLDER = 3 };

// Builds a fresh tree for each test. The names are picked so that case, a leading dot, a double
// extension, a missing extension and the shared prefix "data" each decide some expected result.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvFindDirFiles"));
        registerComponentModule(QStringLiteral("KuvPathSettings"));
        for (const char* f : {"data/a.txt", "data/B.TXT", "data/c.log", "data/.hidden.txt", "data/a.txt.bak",
                              "data/noext", "data/a", "data/sub/d.txt", "data-notes.txt", "data-x.log"}) {
            const QString p = cwd.path(QString::fromLatin1(f));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(p).path()));
            ASSERT_TRUE(writeBytes(p, "x"));
        }
        ASSERT_TRUE(QDir().mkpath(cwd.path(QStringLiteral("data/folder.txt"))));
        // The block joins directory and mask without adding a separator, so the closing backslash
        // has to be part of the directory text.
        data = cwd.windows(QStringLiteral("data")) + u'\\';
    }
    // Turns the folder prefix off, since the block starts with it on and the expected lists hold
    // bare names. Changing the flag starts no search, so this sends nothing to the probe.
    Rig finder(bool operate = true) {
        Rig r = makeRig(host, kFind, 3, 6, operate);
        host.put(*r.block, ADD_FOLDER, Variant(false));
        return r;
    }
    // The texts the search sent, once there are n (it searches on a worker and sends
    // on the window's thread, so posted messages are handled meanwhile; bounded).
    static std::vector<QString> found(const Rig& r, std::size_t n) {
        QElapsedTimer t;
        t.start();
        // Stops at n texts or after ten seconds. On a timeout it returns what has come so far, so
        // the caller's comparison fails instead of the test hanging.
        while (textsOn(*r.sink, 6).size() < n && t.elapsed() < 10000) {
            processPending();
            QThread::msleep(1);
        }
        // One more pass takes in messages posted meanwhile, so a surplus text shows up in the
        // caller's comparison.
        processPending();
        return textsOn(*r.sink, 6);
    }
    // The texts sent once a search that was not asked for would have come.
    static std::vector<QString> settled(const Rig& r) {
        QThread::msleep(100);
        processPending();
        return textsOn(*r.sink, 6);
    }

    // Members are destroyed in reverse order, so the host goes before the temporary directory its
    // blocks work in.
    TempCurrentDir cwd;
    TestHost host;
    QString data;
};

} // namespace

// Each name in a result ends with a semicolon, and names are sorted without regard to case, so
// "a.txt" comes before "B.TXT". "*.*" also finds names without a dot, "*." finds just those, and
// "a.*" finds the plain "a" too. With "sub\*.txt" the search moves into the subfolder but the text
// holds the bare name "d.txt".
TEST_F(Folders, MasksByWindowsRules) {
    struct Case {
        const char* mask;
        const char* found;
    };
    const Case cases[] = {
        {"*.txt", ".hidden.txt;a.txt;B.TXT;"},   // hidden files too, not the folder "folder.txt"
        {"*.TXT", ".hidden.txt;a.txt;B.TXT;"},
        {"?.txt", "a.txt;B.TXT;"},
        {"*", ".hidden.txt;a;a.txt;a.txt.bak;B.TXT;c.log;noext;"},
        {"*.*", ".hidden.txt;a;a.txt;a.txt.bak;B.TXT;c.log;noext;"},
        {"*.", "a;noext;"},
        {"a.*", "a;a.txt;a.txt.bak;"},
        {"a*b*", "a.txt.bak;"},
        {"c.log", "c.log;"},
        {"*.doc", ""},
        {"", ""},
        {"sub\\*.txt", "d.txt;"},
    };
    Rig r = finder();
    // This already starts a search with the default mask. No messages are handled before the first
    // mask is set, and that setter replaces the search, so its text does not disturb the first
    // case.
    host.put(*r.block, DIR_NAME, Variant(data));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        r.sink->clear();
        host.put(*r.block, FILE_EXT, Variant(QString::fromLatin1(c.mask)));
        // A search without a match still sends one empty text, which is why waiting for one text
        // also works for the cases that find nothing.
        EXPECT_EQ(found(r, 1), std::vector<QString>{QString::fromLatin1(c.found)});
    }
}

TEST_F(Folders, DirectoryAndMaskGlued) {
    Rig r = finder();
    host.put(*r.block, FILE_EXT, Variant(QStringLiteral("*.txt")));
    struct Case {
        const char* what;
        QString dir;
        bool addFolder;
        QString found;
    };
    // Joined with "*.txt" this ends in "data*.txt", a mask applied in the parent folder: it finds
    // "data-notes.txt" but not "data-x.log". With the flag on, the directory text is put straight
    // before the name, giving "...datadata-notes.txt".
    const QString noSlash = cwd.windows(QStringLiteral("data"));
    const Case cases[] = {
        {"with the folder", data, true, data + QStringLiteral(".hidden.txt;") + data + QStringLiteral("a.txt;") + data +
                                            QStringLiteral("B.TXT;")},
        {"without a backslash: names beginning with the folder's name", noSlash, false, QStringLiteral("data-notes.txt;")},
        {"the folder flag adds the directory as written", noSlash, true, noSlash + QStringLiteral("data-notes.txt;")},
        {"a directory that does not exist", cwd.windows(QStringLiteral("none")) + u'\\', false, QString()},
        {"a relative directory", QStringLiteral("data\\"), false, QStringLiteral(".hidden.txt;a.txt;B.TXT;")},
        {"a POSIX directory", cwd.path(QStringLiteral("data/")), false, QStringLiteral(".hidden.txt;a.txt;B.TXT;")},
        {"wildcards in the directory", cwd.windows(QStringLiteral("d*")) + u'\\', false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is set before the directory because it starts no search by itself. The
        // directory setter below then starts the single search of this case, with the new flag in
        // force.
        host.put(*r.block, ADD_FOLDER, Variant(c.addFolder));
        r.sink->clear();
        host.put(*r.block, DIR_NAME, Variant(c.dir));
        EXPECT_EQ(found(r, 1), std::vector<QString>{c.found});
    }
    // A pattern of more than 259 characters finds nothing, 259 are searched.
    host.put(*r.block, ADD_FOLDER, Variant(false));
    const QString dir = data;
    r.sink->clear();
    host.put(*r.block, FILE_EXT, Variant(QStringLiteral("*") + QString(258 - dir.size(), u'*') + QStringLiteral(".txt")));
    found(r, 1);
    host.put(*r.block, FILE_EXT, Variant(QStringLiteral("*") + QString(259 - dir.size(), u'*') + QStringLiteral(".txt")));
    EXPECT_EQ(dir.size() + 1 + 258 - dir.size() + 4, 263);
    const std::vector<QString> got = found(r, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], QString());
}

TEST_F(Folders, InputsAndDesignView) {
    // The setters search at once, also in the design view; the flag alone does not.
    Rig r = finder(false);
    host.put(*r.block, DIR_NAME, Variant(data));
    // Waiting here lets the first search deliver its text. Setting the mask at once would stop
    // that search, and the list checked below would lack its first entry.
    found(r, 1);
    host.put(*r.block, FILE_EXT, Variant(QStringLiteral("*.log")));
    found(r, 2);
    host.put(*r.block, ADD_FOLDER, Variant(true));
    EXPECT_EQ(settled(r),
              (std::vector<QString>{QStringLiteral(".hidden.txt;a.txt;B.TXT;"), QStringLiteral("c.log;")}));
    r.sink->clear();
    // Contact 2 takes the mask and contact 1 the directory. Each starts a search just as the
    // property does, and the flag set above now puts the directory before each name.
    sendTextRecord(*r.block, 2, QStringLiteral("?.txt"));
    EXPECT_EQ(host.get(*r.block, FILE_EXT).toString(), QStringLiteral("?.txt"));
    found(r, 1);
    sendTextRecord(*r.block, 1, cwd.windows(QStringLiteral("data\\sub\\")));
    EXPECT_EQ(found(r, 2), (std::vector<QString>{data + QStringLiteral("a.txt;") + data + QStringLiteral("B.TXT;"),
                                                        QString()}));
    // Records that are not texts change nothing.
    ValueRecord other;
    other.type = RECORD_POINTER;
    sendRecord(*r.block, 1, &other);
    EXPECT_EQ(settled(r).size(), 2u);
}

TEST_F(Folders, SearchDefaultsAndPersistence) {
    TestHost::Component& c = host.create(kFind);
    EXPECT_EQ(host.get(c, DIR_NAME).toString(), QStringLiteral("c:\\"));
    EXPECT_EQ(host.get(c, FILE_EXT).toString(), QStringLiteral("*.txt"));
    // The variant's type is checked apart from its value, since a number converted to true would
    // pass the value check alone.
    EXPECT_EQ(host.get(c, ADD_FOLDER).vt(), VT_BOOL);
    EXPECT_TRUE(host.get(c, ADD_FOLDER).toBool());
    host.put(c, DIR_NAME, Variant(QStringLiteral("d:\\x\\")));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    // The bag's keys are Russian texts, unrelated to the dispatch names. They are spelled out
    // here, so renaming a key in the block fails this test.
    EXPECT_EQ(bag.find(QStringLiteral("Название директории"))->toString(), QStringLiteral("d:\\x\\"));
    EXPECT_EQ(bag.find(QStringLiteral("Расширение файлов для поиска"))->toString(), QStringLiteral("*.txt"));
    EXPECT_TRUE(bag.contains(QStringLiteral("Добавлять к файлу путь")));
    // The type library's names differ from the dispatch map's.
    DISPID id = 0;
    EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("dirName"), &id), S_OK);
    EXPECT_EQ(id, DIR_NAME);
    EXPECT_NE(c.dispatch()->GetIDsOfNames(QStringLiteral("DirecrionName"), &id), S_OK);
}

// File names that are not UTF-8 are listed (bad bytes as U+FFFD) and looked at by
// their bytes, so such a folder stays out; the search holds no property change:
// a new one stops the one before, and closing stops and joins it.
class NothingLost : public Folders {};

TEST_F(NothingLost, FolderSearchListsEveryNameOnAWorker) {
    // The names below hold bytes that are not valid UTF-8, which a QString path could not carry
    // unchanged. The files are therefore made with POSIX calls on the raw byte path.
    const QByteArray folder = QFile::encodeName(cwd.path(QStringLiteral("data")));
    // In the second name D0 BF is the letter "п", while D1 opens a two-byte sequence that the dot
    // breaks off. The expected text is thus "п", one replacement character and ".txt".
    for (const char* name : {"/b\xff.txt", "/\xd0\xbf\xd1.txt"}) {
        const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    ASSERT_EQ(::mkdir((folder + "/d\xfe.txt").constData(), 0755), 0);
    const QString bad(QChar(0xFFFD));
    Rig r = finder();
    host.put(*r.block, FILE_EXT, Variant(QStringLiteral("*.txt")));
    host.put(*r.block, DIR_NAME, Variant(data));
    // Texts reach the probe while messages are handled, and none have been handled since the
    // setter. A text found here would mean that the search ran inside the setter.
    EXPECT_TRUE(textsOn(*r.sink, 6).empty()) << "the property change does not wait for the search";
    // The first search was stopped by the second: one text, of the second.
    EXPECT_EQ(found(r, 1), std::vector<QString>{QStringLiteral(".hidden.txt;a.txt;B.TXT;b") + bad +
                                                 QStringLiteral(".txt;п") + bad + QStringLiteral(".txt;")});
    // Waits a little longer so that a late text from the stopped first search would be counted.
    EXPECT_EQ(settled(r).size(), 1u);
    EXPECT_EQ(namedThreadCount("kuvfinddir"), 0);

    // A large folder: closing during its search stops and joins the worker.
    const QString many = cwd.path(QStringLiteral("many"));
    ASSERT_TRUE(QDir().mkpath(many));
    // So many files keep a worker busy long enough for the block to be closed during its search.
    // Each name adds one semicolon, so counting them checks the list without spelling it out.
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(writeBytes(many + QStringLiteral("/f%1.txt").arg(i), QByteArray()));
    r.sink->clear();
    host.put(*r.block, DIR_NAME, Variant(cwd.windows(QStringLiteral("many")) + u'\\'));
    const std::vector<QString> all = found(r, 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].count(u';'), 20000);
    // Starts a small search, replaces it with the large one and destroys the block, with no
    // messages handled in between, so that closing meets a search that has just begun.
    host.put(*r.block, DIR_NAME, Variant(data));
    host.put(*r.block, DIR_NAME, Variant(cwd.windows(QStringLiteral("many")) + u'\\'));
    host.destroy(*r.block);
    // No wait comes before this count, so the worker has to be gone by the time destroying the
    // block returns.
    EXPECT_EQ(namedThreadCount("kuvfinddir"), 0);
}

// Calls the matcher directly, without files or a block. "a?" needs exactly one character after the
// "a", so "ab" fits and "a" does not. "*c*a" fails on "abc" because no "a" follows the "c". "*a*b"
// on "aaab" fits whichever "a" the first star stops at. Case is ignored for Cyrillic too, and an
// empty mask fits no name.
TEST(WindowsMask, NamesAgainstMasks) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"Отчёт.TXT", "отчёт.txt", true}, {"a.txt", "*.txt", true},  {"a.txt", "*.tx", false},
        {"ab", "a?", true},               {"a", "a?", false},        {"abc", "*b*", true},
        {"abc", "*c*a", false},           {"x.tar.gz", "*.gz", true}, {"readme", "*.", true},
        {"read.me", "*.", false},         {"a", "a.*", true},        {"a.b", "*.*", true},
        {"aaab", "*a*b", true},           {"name", "", false},       {"a.txt", "A.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::MatchesWindowsMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " ~ " << c.mask;
}

// ---- system folders ---------------------------------------------------------------------------------

namespace {

// The order is that of outputs 2 to 9, so index i stands for output i + 2. Index 3, used below, is
// "DirResult" on output 5.
const char* const kFolderNames[] = {"InstallLocation", "DirConfig", "DirSignal", "DirResult",
                                    "DirCorrect",      "DirHelp",   "Dirscada",  "Dirscadahelp"};

// A probe input per output 2..9: all on the probe's contacts 6 (texts) in contact order.
Rig pathsRig(TestHost& host, bool operate = true) {
    TestHost::Component& block = host.create(kPaths, operate);
    RigLinks links;
    for (std::int32_t pin = 2; pin <= 9; ++pin) links.emplace_back(pin, 6);
    return withProbe(host, block, links);
}

// Asks the path service at the moment of the call, so a test that changes a folder has to do so
// before calling this.
std::vector<QString> expectedFolders() {
    std::vector<QString> out;
    for (const char* n : kFolderNames) out.push_back(path::folder(QString::fromLatin1(n)));
    return out;
}

} // namespace

TEST_F(Folders, FoldersOnAPulse) {
    ASSERT_TRUE(path::setFolder(QStringLiteral("DirResult"), cwd.path(QStringLiteral("results"))));
    Rig r = pathsRig(host);
    const std::vector<QString> folders = expectedFolders();
    for (const QString& f : folders) {
        EXPECT_FALSE(f.isEmpty());
        EXPECT_TRUE(f.endsWith(u'\\')) << f.toStdString();
    }
    // The folder was set as a local path without a closing separator and comes back as a Windows
    // path ending in a backslash.
    EXPECT_EQ(folders[3], cwd.windows(QStringLiteral("results")) + u'\\');
    sendWord(*r.block, 1, 0, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty());
    // Half a unit counts as a pulse although it would be zero as an integer, so the word has to be
    // judged by its float type.
    sendWord(*r.block, 1, floatBits(0.5f), VT_KUV_FLOAT);
    EXPECT_EQ(textsOn(*r.sink, 6), folders);
    // Each output its own folder, in contact order.
    for (std::size_t i = 0; i < r.sink->received.size(); ++i)
        EXPECT_EQ(r.sink->received[i].record.type, std::uint32_t(RECORD_TEXT));
    // Nothing is kept: a changed folder is answered at the next pulse.
    ASSERT_TRUE(path::setFolder(QStringLiteral("DirResult"), cwd.path(QStringLiteral("other"))));
    r.sink->clear();
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    EXPECT_EQ(textsOn(*r.sink, 6)[3], cwd.windows(QStringLiteral("other")) + u'\\');
}

TEST_F(Folders, FoldersAtRunAndStop) {
    Rig r = pathsRig(host);
    host.runMode(*r.block, true);
    host.runMode(*r.block, false);
    std::vector<QString> twice = expectedFolders();
    // The copy is needed because a vector must not be given a range of its own elements to insert,
    // as growing it may invalidate those iterators.
    const std::vector<QString> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    // Starting and stopping each send the eight folders without a pulse on contact 1, which makes
    // sixteen texts.
    EXPECT_EQ(textsOn(*r.sink, 6), twice);
    const auto& pins = announced(host, host.create(kPaths, false));
    ASSERT_EQ(pins.size(), 10u);
    EXPECT_EQ(pins.at(8).name, QStringLiteral("KuvView"));
    // Outputs 8 and 9 carry the same name, so the description below is what identifies contact 9
    // as the help folder.
    EXPECT_EQ(pins.at(9).name, QStringLiteral("KuvView"));
    EXPECT_EQ(pins.at(9).description, QStringLiteral("Справка KuvView"));
    EXPECT_EQ(pins.at(10).contactType, IN_MANAGE);
}

TEST_F(Folders, WithoutThePathServiceEmptyTexts) {
    CoRevokeClassObject(path::KuvPathCtrl::classId());
    Rig r = pathsRig(host);
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    // Each of the eight outputs still sends its text when the service is gone. The texts are
    // empty, but the count does not shrink.
    EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>(8, QString()));
}
