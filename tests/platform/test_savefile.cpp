// Whole-file replacement on a full disk: the old file stays as it was, no
// temporary file is left beside it, and the failure carries its reason.
#include <kuv/savefile.h>

#include <file_size_limit.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using kuv::SaveFileBytes;
using kuv::test::FileSizeLimit;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(NothingLost, AFullDiskLeavesTheOldFileAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("project.kvx"));
    const QByteArray old("<Project>old</Project>\n");
    ASSERT_TRUE(SaveFileBytes(path, old));

    // Smaller than a write buffer (lost at commit when buffered) and larger than one.
    for (qsizetype size : {qsizetype(200), qsizetype(300000)}) {
        QString why;
        bool saved = true;
        {
            FileSizeLimit limit(64);
            saved = SaveFileBytes(path, QByteArray(size, 'x'), &why);
        }
        EXPECT_FALSE(saved) << size;
        EXPECT_FALSE(why.isEmpty()) << size;
        EXPECT_EQ(contents(path), old) << size;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.kvx")})
            << size;
    }

    QString why = QStringLiteral("stale");
    const QByteArray fresh(300000, 'y');
    EXPECT_TRUE(SaveFileBytes(path, fresh, &why));
    EXPECT_TRUE(why.isEmpty());
    EXPECT_EQ(contents(path), fresh);
}

TEST(NothingLost, AFileInAMissingFolderIsRefused) {
    QTemporaryDir dir;
    QString why;
    EXPECT_FALSE(SaveFileBytes(dir.filePath(QStringLiteral("no/such/folder/f.txt")), "x", &why));
    EXPECT_FALSE(why.isEmpty());
}
