// The XYZ result files of 100,000 rows (point number or time and three columns):
// the plotter's and the oscilloscope's writer (the text and its atomic replace)
// and the whole plotter component (three arrays in, the write pulse, the file
// replaced), against a plain fprintf("%f\t%f\t%f\t%f\r\n") loop of the same rows.
// Prints each time (best of several runs) and the ratios.
#include "bench_host.h"
#include "bench_timing.h"

#include <CurveboardCtrl.h>
#include <XyzResultFile.h>

#include <kuv/window.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kuv;

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 7;

// Fixes the run count for all four measurements. A negative result stands for a failed run, which
// main checks before it prints any ratio.
double bestMs(const std::function<bool()>& fn) { return bench::bestMs(fn, kRuns); }

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config, work;
    bench::prepareEnvironment(config.path());
    QApplication app(argc, argv);
    curveboard::registerCurveboardControl();
    std::vector<float> x(kRows), y(kRows), z(kRows);
    // Three columns of different widths, so the number formatting meets short and long values of
    // both signs: x stays within 12.5, y within about 1234.57, and z climbs from -5000 to about
    // 28333.
    for (int i = 0; i < kRows; ++i) {
        x[std::size_t(i)] = float(std::sin(0.001 * i) * 12.5);
        y[std::size_t(i)] = float(std::cos(0.0007 * i) * 1234.5678);
        z[std::size_t(i)] = float(i) / 3.0f - 5000.0f;
    }
    const QString path = work.filePath(QStringLiteral("bench.dtu"));
    const QByteArray native = QFile::encodeName(path);
    const xyz::ResultWords words;
    // Taken once, so both writers and all their runs put the same time into the text.
    const ResultStamp stamp = ResultStamp::now();

    // Building the text and replacing the file are timed together; SaveResultText reports success
    // as 0, and anything else fails the run.
    const double plotter = bestMs([&] {
        const std::string text = xyz::PlotterResultText(
            words, stamp,
            {xyz::PlotterInput{"X", x.data(), kRows, true}, xyz::PlotterInput{"Y", y.data(), kRows, true},
             xyz::PlotterInput{"Z", z.data(), kRows, true}});
        return xyz::SaveResultText(path, text) == 0;
    });
    const double oscilloscope = bestMs([&] {
        const std::string text = xyz::OscResultText(
            words, stamp, 100000.0, 1.0,
            {xyz::OscChannel{"X", "V", x.data()}, xyz::OscChannel{"Y", "V", y.data()}, xyz::OscChannel{"Z", "V", z.data()}});
        return xyz::SaveResultText(path, text) == 0;
    });
    QFile f(path);
    // The oscilloscope writer was the last to save to this path, so the size printed is that of
    // its file; 0 when it cannot be opened.
    const qint64 size = f.open(QIODevice::ReadOnly) ? f.size() : 0;
    f.close();

    // The whole plotter component in an operator view.
    if (!bench::registerModule(QStringLiteral("KuvXYZPlot"))) return 1;
    Window page;
    page.create(0, QRect(0, 0, 400, 300), 0);
    bench::Host host;
    if (!host.add(QStringLiteral("Kuv.XYZPlot.1"), page.hwnd())) return 1;
    // A borrowed pointer: host.blocks owns the control, so block is valid only until the list is
    // cleared at the end.
    Control* block = host.blocks[0].get();
    SendMessage(block->hwnd(), WM_KUV_RUN_MODE, 1, 1);
    putProperty(block, 19, path);
    const double whole = bestMs([&] {
        // Without the removal, the file of an earlier run would satisfy the exists check below
        // even if this run wrote nothing.
        QFile::remove(path);
        Variant r;
        const float* arrays[] = {x.data(), y.data(), z.data()};
        // Pins count from 1 and the pointer table from 0, hence pin - 1. All three arrays go in
        // before the pulse, because the pulse writes what the component holds by then.
        for (std::int32_t pin = 1; pin <= 3; ++pin)
            callMethod(block, DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), pin, QStringLiteral("V"),
                       Address(arrays[pin - 1]), std::int32_t(kRows), std::int32_t(ARRAY_FLOAT));
        // The value 1 on pin 5 is the write pulse. The file is looked for as soon as the call
        // returns, so the write has to be finished within it.
        callMethod(block, DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(5), QString(), std::int32_t(1),
                   std::int32_t(VT_KUV_LONG));
        return QFile::exists(path);
    });

    const double plainPrintf = bestMs([&] {
        std::FILE* out = std::fopen(native.constData(), "wb");
        if (!out) return false;
        std::fputs("\xEF\xBB\xBF", out);
        // The first column is the row number from 1 to 100000; a float holds whole numbers of that
        // size exactly.
        for (int i = 0; i < kRows; ++i)
            std::fprintf(out, "%f\t%f\t%f\t%f\r\n", double(float(i + 1)), double(x[std::size_t(i)]),
                         double(y[std::size_t(i)]), double(z[std::size_t(i)]));
        // fclose flushes the last buffer, so it belongs in the timed part, and its result catches
        // a failed write.
        return std::fclose(out) == 0;
    });
    if (plotter < 0 || oscilloscope < 0 || whole < 0 || plainPrintf < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("XYZ result files, %d rows of four columns (%lld bytes)\n", kRows, static_cast<long long>(size));
    std::printf("ours, plotter writer:          %.3f ms (text and atomic replace)\n", plotter);
    std::printf("ours, oscilloscope writer:     %.3f ms (text and atomic replace)\n", oscilloscope);
    std::printf("ours, whole plotter component: %.3f ms (three arrays copied in, pulse, file replaced)\n", whole);
    std::printf("plain fprintf loop:            %.3f ms\n", plainPrintf);
    std::printf("ratio plotter writer / fprintf:      %.2fx\n", plotter / plainPrintf);
    std::printf("ratio oscilloscope writer / fprintf: %.2fx\n", oscilloscope / plainPrintf);
    std::printf("ratio whole component / fprintf:     %.2fx\n", whole / plainPrintf);
    // Destroys the block while its page and the application still exist; block must not be used
    // after this.
    host.blocks.clear();
    return 0;
}
