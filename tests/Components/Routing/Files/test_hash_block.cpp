// The file hash block through the test host: digests of files read in pieces
// against md5sum, the empty file, files that cannot be read, the signal and the
// hash type.
#include "files_rig.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kHash = QStringLiteral("Kuv.HashCalc.1");
enum { FILE_NAME = 1, HASH_TYPE = 2 };

class HashBlock : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvHashCalc")); }
    Rig hasher(const QString& name) {
        Rig r = makeRig(host, kHash, 2, 6);
        host.put(*r.block, FILE_NAME, Variant(name));
        return r;
    }
    TempCurrentDir cwd;
    TestHost host;
};

} // namespace

TEST_F(HashBlock, DigestsOfFiles) {
    QByteArray big(3 * (1 << 20) + 5, Qt::Uninitialized);
    QRandomGenerator g(11);
    for (char& c : big) c = char(g.generate() & 0xFF);
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("big.bin")), big));
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("empty.bin")), ""));
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("abc.txt")), "abc"));
    QString bigDigest;
    if (const QString md5sum = QStandardPaths::findExecutable(QStringLiteral("md5sum")); !md5sum.isEmpty()) {
        QProcess p;
        p.start(md5sum, {cwd.path(QStringLiteral("big.bin"))});
        ASSERT_TRUE(p.waitForFinished(60000));
        bigDigest = QString::fromLatin1(p.readAllStandardOutput().left(32));
    }
    struct Case {
        QString name;
        QString digest;
    };
    const Case cases[] = {
        {QStringLiteral("abc.txt"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72")},
        {QStringLiteral("empty.bin"), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
        {cwd.windows(QStringLiteral("abc.txt")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72")},
        {QStringLiteral("missing.bin"), QString()},
        {QStringLiteral("."), QString()},   // a folder
        {QStringLiteral("big.bin"), bigDigest},
    };
    for (const Case& c : cases) {
        if (c.digest.isEmpty() && c.name == QStringLiteral("big.bin")) continue;   // no md5sum
        SCOPED_TRACE(c.name.toStdString());
        Rig r = hasher(c.name);
        sendWord(*r.block, 1, 1, VT_KUV_LONG);
        EXPECT_EQ(textsOn(*r.sink, 6), std::vector<QString>{c.digest});
    }
}

TEST_F(HashBlock, SignalsAndHashType) {
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("f.txt")), "a"));
    Rig r = hasher(QStringLiteral("f.txt"));
    // Any value of any type, design time or run; each signal reads the file again.
    sendWord(*r.block, 1, 0, VT_KUV_LONG);
    ASSERT_TRUE(writeBytes(cwd.path(QStringLiteral("f.txt")), "abc"));
    sendWord(*r.block, 1, floatBits(2.5f), VT_KUV_FLOAT);
    EXPECT_EQ(textsOn(*r.sink, 6), (std::vector<QString>{QStringLiteral("0cc175b9c0f1b6a831c399e269772661"),
                                                        QStringLiteral("900150983cd24fb0d6963f7d28e17f72")}));
    // Only "MD5" is a hash type; other texts leave it.
    EXPECT_EQ(host.get(*r.block, HASH_TYPE).toString(), QStringLiteral("MD5"));
    host.put(*r.block, HASH_TYPE, Variant(QStringLiteral("md5")));
    EXPECT_EQ(host.get(*r.block, HASH_TYPE).toString(), QStringLiteral("MD5"));
    // An empty name sends nothing.
    r.sink->clear();
    host.put(*r.block, FILE_NAME, Variant(QString()));
    sendWord(*r.block, 1, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty());
    // Other contacts compute nothing.
    host.put(*r.block, FILE_NAME, Variant(QStringLiteral("f.txt")));
    sendWord(*r.block, 2, 1, VT_KUV_LONG);
    EXPECT_TRUE(r.sink->received.empty());
}
