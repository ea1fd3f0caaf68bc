// The file digest, the version texts and the splash window.
#include <SplashWnd.h>

#include <kuv/settings.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

using namespace kuv;

namespace {

// The QFile goes out of scope on return, which flushes and closes it, so the caller can read the
// path at once. A failed open is only a non-fatal failure and the path is still returned.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Runs pending events in slices until the condition holds or the time is up. The condition is
// asked once more at the end, so a change made by the last slice still counts. It must be cheap
// and repeatable, since it is called in each round.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) processPending(10);
    return done();
}

const QString kEmptyDigest = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

} // namespace

// Each text goes through a real file because OfFiles takes paths. One result is then checked in
// three forms: the returned text, text(), and the raw digest(), whose 16 bytes give the 32 hex
// digits.
TEST(FileDigest, Rfc1321TestSuite) {
    struct Case {
        const char* data;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case its own file name, "0", "1" and so on. QByteArray stops at
        // the terminating zero, so the first case writes a file of length 0.
        const QString path = writeFile(dir, QString::number(n++), QByteArray(c.data));
        FileDigest d;
        EXPECT_EQ(d.OfFiles({path}), QString::fromLatin1(c.digest)) << c.data;
        EXPECT_EQ(d.text(), QString::fromLatin1(c.digest));
        EXPECT_EQ(d.digest().toHex(), QByteArray(c.digest));
        EXPECT_EQ(d.digest().size(), 16);
    }
}

// "message " and "digest" together are the 14 bytes of "message digest", so the expected value is
// the one from the suite above. That holds only if no separator or file name enters the hash.
TEST(FileDigest, FilesAreConcatenatedAndUnreadableOnesSkipped) {
    QTemporaryDir dir;
    const QString a = writeFile(dir, "a", "message ");
    const QString b = writeFile(dir, "b", "digest");
    FileDigest d;
    // A missing file, a directory and an empty path stand between the two readable files. Stopping
    // at the first bad path would hash "message " alone and give another digest.
    EXPECT_EQ(d.OfFiles({a, dir.filePath("missing"), dir.path(), QString(), b}),
              QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0"));
    // Computed anew on every call.
    EXPECT_EQ(d.OfFiles({b}), QString::fromLatin1(QCryptographicHash::hash("digest", QCryptographicHash::Md5).toHex()));
    // No input at all still gives a proper digest, that of zero bytes. An empty result is kept for
    // a file that opens and then fails to read, as ReadFailureGivesNoDigest shows.
    EXPECT_EQ(d.OfFiles({}), kEmptyDigest);
    EXPECT_EQ(d.OfFiles({dir.filePath("missing")}), kEmptyDigest);
}

TEST(FileDigest, LargeFileIsStreamed) {
    // Not a multiple of the read piece; the reference is md5sum's answer for these bytes.
    const qsizetype n = 5 * 1048576 + 12345;
    QByteArray bytes(n, Qt::Uninitialized);
    // 131 is odd, so the low byte takes all 256 values before it repeats, and i >> 9 shifts the
    // pattern by one every 512 bytes: byte 0 is 0, byte 512 is 1.
    for (qsizetype i = 0; i < n; ++i) bytes[i] = char((i * 131 + (i >> 9)) & 0xFF);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "big.bin", bytes);
    FileDigest d;
    EXPECT_EQ(d.OfFiles({path}), QStringLiteral("45f3c196426a6aabbb5bfd03f5fda9a6"));
    // A path listed twice is hashed twice. The second copy starts at byte 5255225, so the running
    // hash has to continue across a file boundary that is not on a round offset.
    EXPECT_EQ(d.OfFiles({path, path}),
              QString::fromLatin1(QCryptographicHash::hash(bytes + bytes, QCryptographicHash::Md5).toHex()));
}

TEST(FileDigest, ReadFailureGivesNoDigest) {
    // /proc/self/mem opens but cannot be read at offset 0.
    FileDigest d;
    QFile mem(QStringLiteral("/proc/self/mem"));
    if (!mem.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no /proc/self/mem";
    char c;
    // QFile::read gives -1 for an error and 0 at the end of the data. Without an error here there
    // is no failure to test, so the test is skipped and does not fail.
    if (mem.read(&c, 1) >= 0) GTEST_SKIP() << "/proc/self/mem is readable at 0";
    mem.close();
    EXPECT_EQ(d.OfFiles({QStringLiteral("/proc/self/mem")}), QString());
    EXPECT_TRUE(d.digest().isEmpty());
}

TEST(SplashWnd, DigestOfTheRunningProgramAndLowerCaseLine) {
    CSplashWnd splash;
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(self.readAll(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(splash.digestPath(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(splash.digestText(), expected.toUpper());
    EXPECT_EQ(splash.digestLine(), QStringLiteral("md5 ") + expected);

    QTemporaryDir dir;
    // The digest was already read for the running program, so this also shows that a new path
    // replaces a result the object has given before.
    splash.setDigestPath(writeFile(dir, "abc", "abc"));
    EXPECT_EQ(splash.digestText(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(splash.digestLine(), QStringLiteral("md5 900150983cd24fb0d6963f7d28e17f72"));

    // A missing program file: the digest of no data, nothing reported.
    splash.setDigestPath(dir.filePath("kuvview"));
    EXPECT_EQ(splash.digestLine(), QStringLiteral("md5 ") + kEmptyDigest);
}

TEST(SplashWnd, VersionFromTheInstallerSettingElseTheBuild) {
    // The leading blank belongs to the version text. That is why versionLine can put "Версия"
    // directly in front of it without adding a separator.
    const QRegularExpression form(QStringLiteral("^ \\d{4}\\.\\d{2}\\.\\d{2}$"));
    EXPECT_TRUE(form.match(CSplashWnd::BuildVersion()).hasMatch()) << CSplashWnd::BuildVersion().toStdString();
    // This needs a settings store without InstalledVersion. The test writes that value further
    // down and removes it again, so later readers of the same store are not affected.
    EXPECT_EQ(CSplashWnd::GetInstalledVersion(), QString());
    CSplashWnd splash;
    EXPECT_EQ(splash.versionText(), CSplashWnd::BuildVersion());
    EXPECT_EQ(splash.versionLine(), QStringLiteral("Версия") + CSplashWnd::BuildVersion());

    Settings::instance().writeString(QStringLiteral("Kuv\\KuvView"), QStringLiteral("InstalledVersion"),
                                     QStringLiteral("27.03.05"));
    EXPECT_EQ(CSplashWnd::GetInstalledVersion(), QStringLiteral(" 2027.03.05"));
    EXPECT_EQ(splash.versionText(), QStringLiteral(" 2027.03.05"));
    // The installer's text is bounded.
    Settings::instance().writeString(QStringLiteral("Kuv\\KuvView"), QStringLiteral("InstalledVersion"),
                                     QString(5000, QLatin1Char('9')));
    // The prefix " 20" has three characters, as in "27.03.05" becoming " 2027.03.05". Of the 5000
    // nines 256 are kept, so the result has 259 characters.
    EXPECT_EQ(CSplashWnd::GetInstalledVersion().size(), 3 + 256);
    Settings::instance().removeValue(QStringLiteral("Kuv\\KuvView"), QStringLiteral("InstalledVersion"));
    EXPECT_EQ(splash.versionText(), CSplashWnd::BuildVersion());
}

TEST(SplashWnd, RendersPictureAndTextsWithFittedFonts) {
    CSplashWnd splash;
    // A fixed file, so the digest line's text (and its pixels) is the same in every build.
    QTemporaryDir dir;
    splash.setDigestPath(writeFile(dir, "program", "abc"));
    const QImage img = splash.render();
    ASSERT_EQ(img.size(), QSize(CSplashWnd::kWidth, CSplashWnd::kHeight));
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 200);

    // Each text is drawn where its rectangle is: dark text on the light field,
    // the light notice on the dark band.
    const qreal D = CSplashWnd::kHeight;
    // At 600 by 290, the window size expected below, the search starts at x = 226. The product
    // line is then sought in rows 161 to 198, the digest line in 199 to 237, the version line in
    // 76 to 151 and the notice from 240 down.
    const int x0 = int(CSplashWnd::kWidth / 2.65);
    // Counts pixels whose red, green and blue each lie within the tolerance. For 0xFF464646 and 12
    // that is 58 to 82 per channel, so blended glyph edges outside that range do not count.
    auto countNear = [&](int top, int bottom, QRgb colour, int tolerance) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = x0; x < CSplashWnd::kWidth; ++x) {
                const QRgb p = img.pixel(x, y);
                if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                    std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                    ++n;
            }
        return n;
    };
    EXPECT_GT(countNear(int(D / 1.8), int(D / 1.8 + D / 7.5), 0xFF464646, 12), 30) << "product line";
    EXPECT_GT(countNear(int(D / 1.8 + D / 7.5), int(D / 1.8 + 2 * D / 7.5), 0xFF464646, 12), 30) << "digest line";
    EXPECT_GT(countNear(int(D / 3.8), int(2 * D / 3.8), 0xFF464646, 12), 10) << "version line";
    EXPECT_GT(countNear(int(D - D / 5.9), CSplashWnd::kHeight, 0xFFC8C8C8, 12), 30) << "notice";

    const qreal width = CSplashWnd::kWidth - CSplashWnd::kWidth / 2.65;
    QFontMetricsF notice(splash.noticeFont(), &img);
    // The huge rectangle keeps the layout from limiting the text, so the measured width is that of
    // the longest line of the notice.
    EXPECT_LE(notice.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, CSplashWnd::noticeText()).width(), width);
    EXPECT_LE(splash.noticeFont().pointSizeF(), 9.0);
    EXPECT_GE(splash.noticeFont().pointSizeF(), 1.0);
    EXPECT_EQ(splash.smallFont().pointSizeF(), 8.0);
    EXPECT_TRUE(CSplashWnd::noticeText().contains(QStringLiteral("\n\"SCADA-система KUVVIEW\"\n")));
    // Fitted once: a second paint draws the same.
    EXPECT_EQ(splash.render(), img);
}

TEST(SplashWnd, ShowsFramelessOnTopAndClosesOnItsTimer) {
    CSplashWnd splash;
    ASSERT_TRUE(splash.ShowSplash(80));
    ASSERT_TRUE(splash.isShown());
    QWidget* w = splash.widget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(600, 290));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    // The 5000 ms are only an upper limit for a slow machine. The splash was shown with 80, so it
    // should go long before that.
    EXPECT_TRUE(waitUntil([&] { return !splash.isShown(); }, 5000));
}

TEST(SplashWnd, ClosesOnPostedCloseAndOnClose) {
    CSplashWnd splash;
    // 60000 is far longer than the 2000 ms wait below, so a splash that disappears was closed by
    // the posted message and not by its timer.
    ASSERT_TRUE(splash.ShowSplash(60000));
    processPending(20);
    PostMessage(splash.hwnd(), WM_CLOSE);
    EXPECT_TRUE(waitUntil([&] { return !splash.isShown(); }, 2000));

    // Shown again, closed directly; a second Close does nothing.
    ASSERT_TRUE(splash.ShowSplash(60000));
    EXPECT_TRUE(splash.isShown());
    splash.Close();
    EXPECT_FALSE(splash.isShown());
    splash.Close();
    EXPECT_FALSE(splash.isShown());
}
