// MD5 through OpenSSL: the RFC 1321 vectors, data added in any pieces, files of
// sizes around the block and piece boundaries against Python's hashlib and
// md5sum, and files that cannot be read.
#include <Md5.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <algorithm>
#include <sys/stat.h>

using namespace kuv;

namespace {

QString hex(QByteArrayView bytes) { return md5Text(Md5::of(bytes)); }

// The seed fixes the bytes, so a failing size or piece fails again in the next run. The array may
// start uninitialized because the loop sets every byte.
QByteArray randomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) b[i] = char(g.generate() & 0xFF);
    return b;
}

// A short write counts as failure. The file is closed on return, so its bytes are complete before
// a digest is taken.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The first word of each output line of a program run on the files.
QStringList firstWords(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A timeout, a crash or an error code gives an empty list, which cannot equal the digests
    // expected, so a failed program does not pass for agreement.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    QStringList words;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) words << QString::fromLatin1(line.split(' ').front());
    return words;
}

} // namespace

TEST(Md5, Rfc1321Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors) EXPECT_EQ(hex(QByteArray(text)), QLatin1String(digest)) << text;
    // The raw digest has its bytes in the order of the text: the first pair is 90, the last 72.
    const QByteArray d = Md5::of("abc");
    ASSERT_EQ(d.size(), 16);
    EXPECT_EQ(quint8(d[0]), 0x90);
    EXPECT_EQ(quint8(d[15]), 0x72);
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
    const QByteArray data = randomBytes(100000, 7);
    const QByteArray whole = Md5::of(data);
    // MD5 works on blocks of 64 bytes and ends with a padding byte and an 8-byte length. A tail of
    // 55 bytes just fits, as 55 + 1 + 8 = 64, and 56 needs another block. A piece of 99999 leaves
    // a last one of 1 byte, which std::min cuts to size.
    for (const qsizetype piece : {1, 3, 55, 56, 63, 64, 65, 4096, 99999}) {
        Md5 md5;
        for (qsizetype at = 0; at < data.size(); at += piece) md5.add(QByteArrayView(data).sliced(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(md5.result(), whole) << piece;
    }
    // After a result the digest starts again.
    Md5 md5;
    md5.add("junk", 4);
    // Called only for its effect: it ends the digest of "junk", so that "abc" starts afresh.
    md5.result();
    md5.add("abc", 3);
    EXPECT_EQ(md5Text(md5.result()), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Md5, FilesAgainstHashlibAndMd5sum) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const qsizetype piece = qsizetype(Md5::kFilePiece);
    // Sizes on both sides of the 64-byte block and of the piece in which files are read, and the
    // empty file. The size also names the file, so a repeated one would overwrite an earlier file.
    const qsizetype sizes[] = {0, 1, 55, 56, 64, 65, 4095, piece - 1, piece, piece + 1, 3 * piece + 17};
    QStringList paths;
    QStringList ours;
    quint32 seed = 1;
    for (const qsizetype n : sizes) {
        const QString p = tmp.filePath(QStringLiteral("f%1.bin").arg(n));
        ASSERT_TRUE(writeFile(p, randomBytes(n, seed++)));
        paths << p;
        const std::optional<QByteArray> d = Md5::ofFile(p);
        ASSERT_TRUE(d) << n;
        ours << md5Text(*d);
    }
    if (QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        const QString script = QStringLiteral(
            "import hashlib, sys\n"
            "for p in sys.argv[1:]:\n"
            "    print(hashlib.md5(open(p, 'rb').read()).hexdigest())\n");
        // The programs print one line per argument in the order given, so the lists can be
        // compared as they are.
        EXPECT_EQ(firstWords(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + paths), ours);
    }
    const QString md5sum = QStandardPaths::findExecutable(QStringLiteral("md5sum"));
    if (md5sum.isEmpty()) KUV_PEER_MISSING("no md5sum (coreutils)");
    EXPECT_EQ(firstWords(md5sum, paths), ours);
}

TEST(Md5, FilesThatCannotBeRead) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString fifo = tmp.filePath(QStringLiteral("fifo"));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& p : {tmp.filePath(QStringLiteral("missing")), tmp.path(), fifo, QString()}) {
        EXPECT_FALSE(Md5::ofFile(p)) << p.toStdString();
        Md5 md5;
        EXPECT_EQ(md5.addFile(p), Md5::FileStatus::NotOpened) << p.toStdString();
    }
    // Several files into one digest.
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("a")), "ab"));
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("b")), "c"));
    // addFile leaves the digest open, so "ab" and "c" together give the digest of "abc".
    Md5 md5;
    EXPECT_EQ(md5.addFile(tmp.filePath(QStringLiteral("a"))), Md5::FileStatus::Read);
    EXPECT_EQ(md5.addFile(tmp.filePath(QStringLiteral("b"))), Md5::FileStatus::Read);
    EXPECT_EQ(md5Text(md5.result()), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}
