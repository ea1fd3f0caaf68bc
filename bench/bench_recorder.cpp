// The array recorder writing 500,000 rows (X and Y arrays of 500,000 floats) into
// a result file: the whole block (arrays in, a pulse, the writer thread until the
// file is there) and the writer alone (the text and its atomic replace), against
// a plain fwrite of the same bytes and a plain fprintf("%f\t%f\n") loop.
// Prints each time (best of several runs) and the ratios.
#include "bench_host.h"
#include "bench_timing.h"

#include <ResultFile.h>

#include <kuv/window.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kuv;

namespace {

constexpr int kCount = 500000;
constexpr int kRuns = 7;

// Best time of kRuns runs of fn, in milliseconds; -1 when a run fails.
double bestMs(const std::function<bool()>& fn) { return bench::bestMs(fn, kRuns); }

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config, work;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    std::vector<float> x(kCount), y(kCount);
    for (int i = 0; i < kCount; ++i) {
        x[std::size_t(i)] = float(i) / 25000.0f;
        y[std::size_t(i)] = float(std::sin(0.0025 * i) * 1234.5678);
    }
    const QString path = work.filePath(QStringLiteral("bench.dtu"));
    const QByteArray native = QFile::encodeName(path);

    // The writer alone: the recorder's text and the atomic replace.
    const double writer = bestMs([&] {
        ResultFileWriter w;
        w.line(QStringLiteral("Массив данных"));
        w.dateTime(ResultStamp::now());
        w.header({QStringLiteral("X"), QStringLiteral("Y")});
        w.reserve(std::size_t(kCount) * 24);
        for (int i = 0; i < kCount; ++i) w.row(x[std::size_t(i)], y[std::size_t(i)]);
        return w.save(path);
    });
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = f.readAll();
    f.close();

    // The whole block.
    if (!bench::registerModule(QStringLiteral("KuvArrayRecorder"))) return 1;
    Window page;
    page.create(0, QRect(0, 0, 100, 100), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.ArrayRecorder.1"), page.hwnd())) return 1;
    Control* block = host.blocks[0].get();
    SendMessage(block->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    putProperty(block, 1, path);
    const double whole = bestMs([&] {
        QFile::remove(path);
        Variant r;
        callMethod(block, DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1), QStringLiteral("Y"),
                   Address(y.data()), std::int32_t(kCount), std::int32_t(ARRAY_FLOAT));
        callMethod(block, DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(2), QStringLiteral("X"),
                   Address(x.data()), std::int32_t(kCount), std::int32_t(ARRAY_FLOAT));
        callMethod(block, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(3), QString(), std::int32_t(1),
                   std::int32_t(VT_KUV_LONG));
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(path)) {
            if (t.elapsed() > 60000) return false;
            processPending(0);
        }
        processPending(20);   // the window joins the writer
        return true;
    });

    // A plain fwrite of the same bytes.
    const double plainWrite = bestMs([&] {
        std::FILE* out = std::fopen(native.constData(), "wb");
        if (!out) return false;
        const bool ok = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) == std::size_t(bytes.size());
        return std::fclose(out) == 0 && ok;
    });
    // A plain fprintf loop of the rows.
    const double plainPrintf = bestMs([&] {
        std::FILE* out = std::fopen(native.constData(), "wb");
        if (!out) return false;
        for (int i = 0; i < kCount; ++i)
            std::fprintf(out, "%f\t%f\r\n", double(x[std::size_t(i)]), double(y[std::size_t(i)]));
        return std::fclose(out) == 0;
    });
    if (writer < 0 || whole < 0 || plainWrite < 0 || plainPrintf < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    std::printf("Array recorder, %d rows (%lld bytes)\n", kCount, static_cast<long long>(bytes.size()));
    std::printf("ours, whole block:           %.3f ms (arrays in, pulse, writer thread, file replaced)\n", whole);
    std::printf("ours, writer:                %.3f ms (text and atomic replace)\n", writer);
    std::printf("plain fwrite, same bytes:    %.3f ms\n", plainWrite);
    std::printf("plain fprintf loop:          %.3f ms\n", plainPrintf);
    std::printf("ratio whole block / fwrite:  %.2fx\n", whole / plainWrite);
    std::printf("ratio writer / fwrite:       %.2fx\n", writer / plainWrite);
    std::printf("ratio writer / fprintf loop: %.2fx\n", writer / plainPrintf);
    host.blocks.clear();
    return 0;
}
