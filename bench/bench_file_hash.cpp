// The file hash block on a 256 MiB file: the whole block (a signal, the file read
// in pieces, the digest text out) and the MD5 helper alone, against md5sum and a
// plain read loop over OpenSSL's EVP MD5 (64 KiB pieces); also EVP over the bytes
// already in memory, the cost of the digest itself. The file is read once before,
// so every reader finds it in the page cache. Prints the best time of several
// runs, MB/s and the ratios ours/peer (aim: within 1.2x).
#include "bench_host.h"

#include <Md5.h>

#include <kuv/window.h>

#include <openssl/evp.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace kuv;

namespace {

constexpr qint64 kSize = qint64(256) << 20;
constexpr int kRuns = 5;

double bestMs(const std::function<bool()>& fn) {
    using clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = clock::now();
        if (!fn()) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
    return best;
}

QString evpHex(const unsigned char* d, unsigned n) { return md5Text(QByteArray(reinterpret_cast<const char*>(d), int(n))); }

// A read loop over EVP MD5, as a program would write it without our helper.
QString evpOfFile(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_RDONLY);
    if (fd < 0) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    std::vector<unsigned char> piece(64 * 1024);
    ssize_t n;
    while ((n = ::read(fd, piece.data(), piece.size())) > 0) EVP_DigestUpdate(ctx, piece.data(), std::size_t(n));
    ::close(fd);
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, d, &len);
    EVP_MD_CTX_free(ctx);
    return n < 0 ? QString() : evpHex(d, len);
}

struct Sink : bench::Host {
    QString text;
    void OnEvent(std::int32_t id, DISPID event, DispParams& p) override {
        if (event == EVENT_KUV_CONTACT_VALUE_STRING && p.count >= 3) text = p[2].toString();
        bench::Host::OnEvent(id, event, p);
    }
};

void line(const char* name, double ms, double oursMs) {
    const double mbs = double(kSize) / (1 << 20) / (ms / 1000.0);
    if (oursMs > 0)
        std::printf("  %-36s %9.1f ms %8.0f MB/s   ours/this %5.2f\n", name, ms, mbs, oursMs / ms);
    else
        std::printf("  %-36s %9.1f ms %8.0f MB/s\n", name, ms, mbs);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config, work;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    const QString path = work.filePath(QStringLiteral("hash.bin"));
    const QByteArray native = QFile::encodeName(path);
    QByteArray bytes(kSize, Qt::Uninitialized);
    {
        QRandomGenerator g(2024);
        auto* words = reinterpret_cast<quint32*>(bytes.data());
        g.fillRange(words, std::size_t(kSize / 4));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != kSize) {
            std::fprintf(stderr, "cannot write %s\n", native.constData());
            return 1;
        }
    }

    // The block: a signal on contact 1, the digest as its text value event.
    if (!bench::registerModule(QStringLiteral("KuvHashCalc"))) return 1;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    Sink host;
    if (!host.add(QStringLiteral("Kuv.HashCalc.1"), page.hwnd())) return 1;
    Control* block = host.blocks[0].get();
    SendMessage(block->hwnd(), WM_KUV_VALUE_EVENTS, 0, 1);
    putProperty(block, 1, path);
    auto signal = [&] {
        host.text.clear();
        Variant r;
        callMethod(block, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1), QString(), std::int32_t(1),
                   std::int32_t(0));
        return host.text.size() == 32;
    };

    QString helperText, md5sumText, evpText, memoryText;
    evpOfFile(native);   // into the page cache
    const double blockMs = bestMs(signal);
    const QString blockText = host.text;
    const double helperMs = bestMs([&] {
        const std::optional<QByteArray> d = Md5::ofFile(path);
        helperText = d ? md5Text(*d) : QString();
        return d.has_value();
    });
    const QString md5sum = QStandardPaths::findExecutable(QStringLiteral("md5sum"));
    const double md5sumMs = md5sum.isEmpty() ? -1 : bestMs([&] {
        QProcess p;
        p.start(md5sum, {path});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) return false;
        md5sumText = QString::fromLatin1(p.readAllStandardOutput().left(32));
        return true;
    });
    const double evpMs = bestMs([&] {
        evpText = evpOfFile(native);
        return !evpText.isEmpty();
    });
    const double memoryMs = bestMs([&] {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        const bool ok = EVP_Digest(bytes.constData(), std::size_t(kSize), d, &len, EVP_md5(), nullptr) == 1;
        memoryText = evpHex(d, len);
        return ok;
    });

    std::printf("MD5 of a %lld MiB file (best of %d runs)\n", kSize >> 20, kRuns);
    line("the hash block (signal to digest)", blockMs, 0);
    line("the MD5 helper (Md5::ofFile)", helperMs, 0);
    if (md5sumMs > 0) line("md5sum", md5sumMs, blockMs);
    line("EVP MD5, read loop of 64 KiB", evpMs, blockMs);
    line("EVP MD5 over the bytes in memory", memoryMs, blockMs);
    const bool same = blockText == helperText && helperText == evpText && evpText == memoryText &&
                      (md5sum.isEmpty() || md5sumText == evpText);
    std::printf("  digests %s: %s\n", same ? "agree" : "DIFFER", qPrintable(evpText));
    DestroyWindow(block->hwnd());
    return same ? 0 : 1;
}
