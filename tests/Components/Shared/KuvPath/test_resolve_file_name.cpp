// Stored file names resolved against the current folder, as the data-file blocks do it.
#include <ResolveFileName.h>

#include <kuv/paths.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuv;

// A name with a plain folder part, such as sub\\r.dtu, stays relative; bare names and names led by
// a backslash or \"..\" are completed. For result files the extension is added to the resolved
// path: ..\\..\\..\\r from C:\\Work\\Run goes up to C:\\, becomes C:\\r and then C:\\r.dtu.
TEST(ResolveFileName, ResultFilesAndReadFiles) {
    struct Case { bool result; const char* dir; const char* name; const char* expected; };
    const Case cases[] = {
        // result files: ".dtu" appended when the path holds none
        {true, "C:\\Work\\Run", "", ""},
        {true, "C:\\Work\\Run", "data", "C:\\Work\\Run\\data.dtu"},
        {true, "C:\\Work\\Run", "data.dtu", "C:\\Work\\Run\\data.dtu"},
        {true, "C:\\Work\\Run", "..\\out\\r.dtu", "C:\\Work\\out\\r.dtu"},
        {true, "C:\\Work\\Run", "..\\..\\..\\r", "C:\\r.dtu"},
        {true, "C:\\Work\\Run", "../out/r", "C:\\Work\\out\\r.dtu"},
        {true, "C:\\Work\\Run", "\\x.dtu", "C:\\Work\\Run\\x.dtu"},
        {true, "C:\\Work\\Run", "sub\\r.dtu", "sub\\r.dtu"},
        {true, "C:\\Work\\Run", "sub\\r", "sub\\r.dtu"},
        {true, "C:\\Work\\Run", "D:\\x\\r.dtu", "D:\\x\\r.dtu"},
        {true, "C:\\Work\\Run", "D:/x/r", "D:/x/r.dtu"},
        {true, "C:\\Work\\Run", "/home/u/r", "/home/u/r.dtu"},
        {true, "C:\\", "..\\r", "C:\\r.dtu"},
        {true, "/srv/app", "data", "/srv/app/data.dtu"},
        {true, "/srv/app", "..\\r", "/srv/r.dtu"},
        {true, "/srv/app", "../../../r", "/r.dtu"},
        {true, "", "data", "data.dtu"},
        // files that are read: nothing appended
        {false, "C:\\Work\\Run", "data.dtu", "C:\\Work\\Run\\data.dtu"},
        {false, "C:\\Work\\Run", "..\\out\\r.dtu", "C:\\Work\\out\\r.dtu"},
        {false, "C:\\Work\\Run", "..\\..\\..\\r.dtu", "C:\\r.dtu"},
        {false, "C:\\Work\\Run", "sub\\r.dtu", "sub\\r.dtu"},
        {false, "C:\\Work\\Run", "x.ana", "C:\\Work\\Run\\x.ana"},
        {false, "C:\\Work\\Run", "/home/u/x.wav", "/home/u/x.wav"},
        {false, "C:\\Work\\Run", "", ""},
    };
    for (const Case& c : cases) {
        // The two rule sets share the table because they resolve folders alike in these rows. They
        // differ in the extension here, and in the length limit tested separately.
        const FileNameRules rules = c.result ? resultFileNameRules() : readFileNameRules();
        EXPECT_EQ(ResolveFileName(QString::fromUtf8(c.name), QString::fromUtf8(c.dir), rules),
                  QString::fromUtf8(c.expected))
            << c.dir << " + " << c.name << (c.result ? " (result)" : " (read)");
    }
}

TEST(ResolveFileName, ALongCurrentFolderKeepsTheNameOfAFileThatIsRead) {
    // Three characters of drive and root plus 257 letters make 260. For a file that is read, a
    // folder of that length is not joined and the bare name comes back.
    const QString dir = QStringLiteral("C:\\") + QString(257, u'a');   // 260 characters
    EXPECT_EQ(ResolveFileName(QStringLiteral("x.dtu"), dir, readFileNameRules()), QStringLiteral("x.dtu"));
    // One character less and the folder is used, although the joined path has 259 + 6 = 265
    // characters. The limit therefore applies to the folder and not to the result.
    EXPECT_EQ(ResolveFileName(QStringLiteral("x.dtu"), dir.left(259), readFileNameRules()),
              dir.left(259) + QStringLiteral("\\x.dtu"));
    // The rules for result files have no such cut at 260: the same folder is joined and the
    // extension is still appended.
    EXPECT_EQ(ResolveFileName(QStringLiteral("x"), dir, resultFileNameRules()), dir + QStringLiteral("\\x.dtu"));
}

TEST(ResolveFileName, FollowsTheProcessCurrentFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("run")));
    // The folder run is created first so that the current folder really exists. The files named
    // below are not created, so resolving works on the text of the names and needs no file on
    // disk.
    ASSERT_TRUE(setWinCurrentDirectory(toWindows(tmp.filePath(QStringLiteral("run")))));
    EXPECT_EQ(toPosix(ResolveFileName(QStringLiteral("data"), resultFileNameRules())),
              tmp.filePath(QStringLiteral("run/data.dtu")));
    EXPECT_EQ(toPosix(ResolveFileName(QStringLiteral("..\\out.dtu"), readFileNameRules())),
              tmp.filePath(QStringLiteral("out.dtu")));
    // Later tests in the same process would otherwise inherit a current folder that is deleted
    // together with tmp.
    setWinCurrentDirectory(QString());
}
