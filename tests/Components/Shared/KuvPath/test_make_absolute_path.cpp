// File names completed against the current directory.
#include <MakeAbsolutePath.h>

#include <kuv/paths.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuv;

// A name starting with a backslash is placed under the current directory, while one starting with
// a slash or a drive is taken as complete. Going up stops at the root: from C:\\work\\proj four
// \"..\\\" parts use up two folders and the rest have no effect, giving C:\\data. Parts that are
// not leading stay as written, so a\\..\\b is not shortened.
TEST(MakeAbsolutePath, NamesAgainstACurrentDirectory) {
    struct Case { const char* dir; const char* path; const char* expected; };
    const Case cases[] = {
        // kept as they are
        {"C:\\work\\proj", "", ""},
        {"C:\\work\\proj", "D:\\data\\x.txt", "D:\\data\\x.txt"},
        {"C:\\work\\proj", "D:/data/x.txt", "D:/data/x.txt"},
        {"C:\\work\\proj", "/home/user/x.txt", "/home/user/x.txt"},
        {"", "x.txt", "x.txt"},
        // under the current directory
        {"C:\\work\\proj", "x.txt", "C:\\work\\proj\\x.txt"},
        {"C:\\work\\proj", "\\x.txt", "C:\\work\\proj\\x.txt"},
        {"C:\\work\\proj", "sub\\x.txt", "C:\\work\\proj\\sub\\x.txt"},
        {"C:\\work\\proj", "sub/x.txt", "C:\\work\\proj\\sub\\x.txt"},
        {"C:\\work\\proj\\", "sub\\x.txt", "C:\\work\\proj\\sub\\x.txt"},
        {"C:\\work\\proj", "a\\..\\b", "C:\\work\\proj\\a\\..\\b"},
        // leading "..\" parts go up, never above the root
        {"C:\\work\\proj", "..\\data", "C:\\work\\data"},
        {"C:\\work\\proj", "../data/x.txt", "C:\\work\\data\\x.txt"},
        {"C:\\work\\proj", "..\\..\\..\\..\\data", "C:\\data"},
        {"C:\\work\\proj", "..\\", "C:\\work"},
        {"C:\\", "x", "C:\\x"},
        {"C:\\", "..\\x", "C:\\x"},
        // a POSIX current directory gives POSIX names
        {"/srv/app", "x\\y.txt", "/srv/app/x/y.txt"},
        {"/srv/app", "..\\..\\..\\y.txt", "/y.txt"},
        {"/srv/app", "\\y.txt", "/srv/app/y.txt"},
    };
    // The directory is passed explicitly, so the rows do not depend on where the test runs. The
    // separator of the result follows the directory, which is why x\\y.txt under /srv/app comes
    // out with slashes.
    for (const Case& c : cases)
        EXPECT_EQ(MakeAbsolutePath(QString::fromUtf8(c.path), QString::fromUtf8(c.dir)), QString::fromUtf8(c.expected))
            << c.dir << " + " << c.path;
}

TEST(MakeAbsolutePath, FollowsTheProcessCurrentDirectory) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("proj")));
    // Without a directory argument the function uses this process-wide setting. Starting in proj
    // makes \"..\\data\" land directly in the temporary folder.
    ASSERT_TRUE(setWinCurrentDirectory(toWindows(tmp.filePath(QStringLiteral("proj")))));
    const QString parent = toWindows(tmp.path());
    EXPECT_EQ(MakeAbsolutePath(QStringLiteral("..\\data")), parent + QStringLiteral("\\data"));
    EXPECT_EQ(toPosix(MakeAbsolutePath(QStringLiteral("..\\data"))), tmp.filePath(QStringLiteral("data")));
    EXPECT_EQ(MakeAbsolutePath(QStringLiteral("/home/x")), QStringLiteral("/home/x"));
    // The setting outlives the test while tmp is deleted at the end of it, so it must not go on
    // naming the deleted folder.
    setWinCurrentDirectory(QString());
}
