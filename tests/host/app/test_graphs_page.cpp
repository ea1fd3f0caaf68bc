// The example examples/graphs.kvx: arrays and measurements as graphs. A sine whose
// frequency and amplitude two sliders set, plus a fixed interference, is built of
// arrays; the chart grid shows its start, the same after a low-pass filter and
// rectified; the waterfall adds the amplitude spectrum of every new signal as its
// newest line, and a vertical graph shows that line with a cursor on the sine's
// frequency; the polar graph shows a directivity pattern whose shape a third
// slider sets. The test opens it, runs it, drags the sliders, presses the button
// and checks what the graphs hold against the formulas; the page is written as
// graphs-page-<n>.png into the build folder. With KUV_WRITE_EXAMPLES=<folder> the
// example is built through the frame and written there instead.
#include "app_fixture.h"
#include "example_signal.h"

#include <PolarCtrl.h>
#include <SonoviewCtrl.h>
#include <StackviewCtrl.h>
#include <TracefieldCtrl.h>
#include <test_host.h>

#include <kuv/control.h>
#include <kuv/protocol.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::example;

namespace {

const char* const kModules[] = {
    "KuvDetArray",          "KuvArrayAnalyzerConst",   "KuvArrayAnalyzerPolarToCart", "KuvArrayMakerPoly",
    "KuvArrayAnalyzerInv",  "KuvArrayAnalyzerFourier", "KuvArrayAnalyzerCartToPolar", "KuvArrayAnalyzerAbs",
    "KuvArrayAnalyzerTrim", "KuvArrayAnalyzerSize",    "KuvChartGrid",                "KuvPolarGrid",
    "KuvGramma",            "KuvStackview",            "KuvHorSlider",                "KuvStdNewPush",
    "KuvConst",             "KuvMultiplication",       "KuvStdLabelText"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/graphs.kvx"); }

constexpr int kShown = 256;          // samples on the chart: the first 0.125 s
constexpr int kBins = N / 2;
constexpr int kAngles = 360;         // the pattern: one value a degree
constexpr int kLines = 40;           // spectra the waterfall keeps

// Places on the operator page: the inputs on the left, the chart beside them, the
// pattern and the waterfall below.
constexpr int kSliderWidth = 300;
const QRect kTitle(20, 6, 960, 34);
const QRect kFrequencyText(20, 48, kSliderWidth, 24), kFrequency(20, 72, kSliderWidth, 45);
const QRect kAmplitudeText(20, 126, kSliderWidth, 24), kAmplitude(20, 150, kSliderWidth, 45);
const QRect kRecompute(20, 206, 170, 34);
QRect note(int row) { return {20, 250 + 20 * row, kSliderWidth, 20}; }
const QRect kChartText(340, 48, 640, 24), kChart(340, 72, 640, 270);
const QRect kShapeText(20, 366, kSliderWidth, 24), kShape(20, 390, kSliderWidth, 45);
const QRect kPolar(20, 442, kSliderWidth, 290);
const QRect kWaterfallText(340, 366, 470, 24), kWaterfall(340, 390, 470, 342);
const QRect kLastText(820, 366, 160, 24), kLast(820, 390, 160, 342);

const char* const kChartCaption = "Осциллограммы";
const char* const kPolarCaption = "Диаграмма направленности";
const char* const kWaterfallCaption = "Спектры";
const char* const kLastCaption = "Последний спектр";

// The pattern r(θ) = |1 - k + k·cos θ|: a circle at k = 0, a cardioid at 0.5, a figure eight at 1.
double patternAt(int degree, double k) { return std::fabs(1 + k * (std::cos(degree * M_PI / 180) - 1)); }

class GraphsPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    // A polynomial array of `count` X values from `first` to `last`, Y = 1 for every one.
    std::int32_t axis(const char* caption, QPoint at, int count, float first, float last) {
        const std::int32_t a = block("Kuv.DetArray.1", caption, at);
        set(a, QStringLiteral("FormType"), Variant(QStringLiteral("Полином")));
        set(a, QStringLiteral("FormulaQuantity"), Variant(float(count)));
        set(a, QStringLiteral("FormulaStart"), Variant(first));
        set(a, QStringLiteral("FormulaFinish"), Variant(last));
        set(a, QStringLiteral("Cpolynomial"), Variant(1.0f));
        return a;
    }
    // The first samples of an array under the name the graph shows.
    std::int32_t start(const char* name, QPoint at) {
        const std::int32_t trim = block("Kuv.ArrayAnalyzerTrim.1", (std::string("Начало: ") + name).c_str(), at);
        set(trim, QStringLiteral("CutSize"), Variant(std::int32_t(N - kShown)));
        set(trim, QStringLiteral("sHelpString"), Variant(QString::fromUtf8(name)));
        return trim;
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Графики"));
        ASSERT_TRUE(page);
        CCommon& c = frame->common();
        c.m_pages.front().rect = {0, 0, 1000, 750};
        c.m_pages.front().startVisibility = true;

        const std::int32_t title = label("Заголовок", kTitle, "Графики: сигнал, спектры, диаграмма направленности", 20);
        set(title, QStringLiteral("Alignment"), Variant(QStringLiteral("По середине")));
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Надпись частоты", kFrequencyText, "Частота синуса, Гц");
        label("Надпись амплитуды", kAmplitudeText, "Амплитуда синуса");
        label("Надпись графика", kChartText, "Сигнал, он же после ФНЧ 200 Гц и выпрямленный (первые 0,125 с)", 11);
        label("Надпись диаграммы", kShapeText, "Форма диаграммы k: r(θ) = |1 − k + k·cos θ|");
        label("Надпись спектров", kWaterfallText, "Амплитудные спектры, новый сверху (0 … 1022 Гц)", 11);
        label("Надпись последнего спектра", kLastText, "Последний спектр", 11);
        const char* const notes[] = {"Сигнал: A·sin(2π·f·t) + 0.2·sin(2π·700·t),", "1024 отсчёта с частотой 2048 Гц.",
                                     "Фильтр начинает с нуля: «Пересчитать»", "подаёт ему тот же сигнал ещё раз.",
                                     "k = 0: круг, 0,5: кардиоида, 1: восьмёрка."};
        for (int row = 0; row < 5; ++row)
            label((std::string("Пояснение ") + char('1' + row)).c_str(), note(row), notes[row]);

        // The operator's inputs.
        const std::int32_t frequency = slider("Частота", {20, 230}, kFrequency, 0, 400, 10, 50);
        set(frequency, QStringLiteral("Точность"), Variant(QStringLiteral("1")));
        const std::int32_t amplitude = slider("Амплитуда", {20, 330}, kAmplitude, 0, 5, 0.5f, 1);
        const std::int32_t shape = slider("Форма диаграммы", {20, 600}, kShape, 0, 1, 0.1f, 0.5f);
        const std::int32_t recompute = shown("Kuv.StdPush.1", "Пересчитать", {20, 130}, kRecompute);
        set(recompute, QStringLiteral("Текст во включенном состоянии"), Variant(QStringLiteral("Пересчитать")));

        // The graphs.
        const std::int32_t chart = shown("Kuv.ChartGrid.1", kChartCaption, {1130, 200}, kChart);
        set(chart, QStringLiteral("XYState"), Variant(QStringLiteral("y(x) - равномерно")));
        set(chart, QStringLiteral("XString"), Variant(QStringLiteral("с")));
        set(chart, QStringLiteral("XPrecision"), Variant(QStringLiteral("0.001")));
        set(chart, QStringLiteral("YPrecision"), Variant(QStringLiteral("0.01")));
        const std::int32_t waterfall = shown("Kuv.GrammaCtrl.1", kWaterfallCaption, {1130, 40}, kWaterfall);
        set(waterfall, QStringLiteral("LineQuantity"), Variant(std::int32_t(kLines)));
        set(waterfall, QStringLiteral("XAxis"), Variant(true));
        const std::int32_t polar = shown("Kuv.PolarGrid.1", kPolarCaption, {1130, 560}, kPolar);
        set(polar, QStringLiteral("XPrecision"), Variant(QStringLiteral("1")));

        // The waterfall's X axis: the bins' frequencies, before the first spectrum.
        const std::int32_t bins = axis("Частоты", {150, 500}, kBins, 0, float((kBins - 1) * Fs / N));
        set(bins, QStringLiteral("sHelpString"), Variant(QStringLiteral("Частота")));
        link(bins, 3, waterfall, 2);
        // Every input sends the axis again before the new signal.
        for (const std::int32_t input : {frequency, amplitude, recompute}) link(input, 1, bins, 1);

        // Time: t = n / Fs for n = 0 .. N-1; the chart's X axis is its start. The button computes
        // the signal again.
        const std::int32_t time = axis("Время", {150, 60}, N, 0, float((N - 1) / Fs));
        link(recompute, 1, time, 1);
        const std::int32_t shownTime = start("t", {830, 10});
        link(time, 3, shownTime, 1);
        link(shownTime, 2, chart, 2);

        const std::int32_t sum = example::buildSignal(*this, time, frequency, amplitude);

        // The chart: the signal, the filtered signal and its rectified form.
        const std::int32_t shownSignal = start("Сигнал", {830, 90});
        const std::int32_t filter = block("Kuv.ArrayAnalyzerLPF.1", "Фильтр", {690, 270});
        set(filter, QStringLiteral("fMin"), Variant(0.0f));
        set(filter, QStringLiteral("fMax"), Variant(float(kCutoffHz)));
        set(filter, QStringLiteral("frequency"), Variant(float(Fs)));
        const std::int32_t shownFiltered = start("После фильтра", {830, 270});
        const std::int32_t rectified = block("Kuv.ArrayAnalyzerCtrlAbs.1", "Выпрямление", {690, 360});
        const std::int32_t shownRectified = start("Выпрямленный", {830, 360});
        link(sum, 3, shownSignal, 1);
        link(sum, 3, filter, 1);
        link(filter, 2, shownFiltered, 1);
        link(filter, 2, rectified, 1);
        link(rectified, 2, shownRectified, 1);
        for (const std::int32_t graph : {shownSignal, shownFiltered, shownRectified}) link(graph, 2, chart, 1);

        // The waterfall: the spectrum's moduli times 2 / N are the amplitudes of its sines.
        const std::int32_t fourier = block("Kuv.ArrayAnalyzerFourier.1", "Спектр", {690, 40});
        const std::int32_t modulus = block("Kuv.ArrayAnalyzerCartToPolar.1", "Модуль спектра", {830, 180});
        const std::int32_t amplitudes = withConstant("Амплитуды", {980, 180}, "Умножение", float(2.0 / N));
        set(amplitudes, QStringLiteral("sHelpString"), Variant(QStringLiteral("Амплитуда")));
        link(sum, 3, fourier, 1);
        link(fourier, 2, modulus, 1);
        link(fourier, 3, modulus, 2);
        link(modulus, 3, amplitudes, 1);
        link(amplitudes, 2, waterfall, 1);
        // The newest spectrum down a vertical frequency axis, its cursor on the sine's frequency.
        const std::int32_t last = shown("Kuv.Stackview.1", kLastCaption, {1130, 380}, kLast);
        set(last, QStringLiteral("MinAxisX"), Variant(0.0f));
        set(last, QStringLiteral("IntervalAxisX"), Variant(5.0f));
        set(last, QStringLiteral("AutoScaleX"), Variant(false));
        link(bins, 3, last, 2);
        link(amplitudes, 2, last, 1);
        link(frequency, 1, last, 3);

        // The pattern over the angles 0 .. 359° (radians): cos θ, minus 1, times k, plus 1, its modulus.
        const std::int32_t angles = axis("Углы", {150, 600}, kAngles, 0, float((kAngles - 1) * M_PI / 180));
        const std::int32_t cosine = block("Kuv.ArrayAnalyzerPolarToCart.1", "cos θ", {290, 600});
        link(angles, 2, cosine, 1);
        link(angles, 3, cosine, 2);
        const std::int32_t lessOne = withConstant("cos θ − 1", {430, 560}, "Сложение", -1);
        const std::int32_t timesK = withConstant("k·(cos θ − 1)", {560, 560}, "Умножение", 0.5f);
        const std::int32_t plusOne = withConstant("1 + k·(cos θ − 1)", {690, 560}, "Сложение", 1);
        const std::int32_t radius = block("Kuv.ArrayAnalyzerCtrlAbs.1", "Радиус", {830, 560});
        set(radius, QStringLiteral("sHelpString"), Variant(QStringLiteral("r")));
        link(cosine, 3, lessOne, 1);
        link(lessOne, 2, timesK, 1);
        link(shape, 1, timesK, 3);
        link(timesK, 2, plusOne, 1);
        link(plusOne, 2, radius, 1);
        // The polar graph draws its arrays at a pulse: the count of each new pattern gives it.
        const std::int32_t count = block("Kuv.ArrayAnalyzerCtrlSize.1", "Число углов", {980, 640});
        link(radius, 2, polar, 1);
        link(radius, 2, count, 1);
        link(count, 2, polar, 2);

        // At run start, once every block is running, one pulse computes the page: the
        // waterfall's axis first, then the signal and the pattern.
        const std::int32_t pulse = block("Kuv.Const.1", "Пуск", {20, 40});
        set(pulse, QStringLiteral("ValueType"), Variant(QStringLiteral("long")));
        set(pulse, QStringLiteral("ValueLong"), Variant(std::int32_t(1)));
        for (const std::int32_t first : {bins, time, angles}) link(pulse, 1, first, 1);
    }

    void mouse(HWND h, UINT msg, QPoint p) {
        const WPARAM buttons = msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE ? 0 : WPARAM(MK_LBUTTON);
        SendMessage(h, msg, buttons, MAKELPARAM(p.x(), p.y()));
    }
    // A pointer press, moves and release in the control's client coordinates, as a user's.
    void drag(HWND h, QPoint from, QPoint to) {
        mouse(h, WM_MOUSEMOVE, from);
        mouse(h, WM_LBUTTONDOWN, from);
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
        }
        mouse(h, WM_LBUTTONUP, to);
        pump(200);
    }
    void click(HWND h, QPoint p) {
        mouse(h, WM_MOUSEMOVE, p);
        mouse(h, WM_LBUTTONDOWN, p);
        mouse(h, WM_LBUTTONUP, p);
        pump(200);
    }
    void recompute() { click(windowOf("Пересчитать"), {85, 17}); }
    // A slider dragged by its cursor from one value to another; its value after.
    float slide(const char* caption, double from, double to, double low, double high) {
        const HWND h = windowOf(caption);
        EXPECT_TRUE(h) << caption;
        if (!h) return 0;
        drag(h, {sliderPixel(from, low, high, kSliderWidth), 30}, {sliderPixel(to, low, high, kSliderWidth), 30});
        const std::int32_t i = recordOf(QString::fromUtf8(caption), true);
        Variant v;
        EXPECT_EQ(getProperty(frame->common().m_components[std::size_t(i)].control.get(), 3, &v), S_OK);
        return v.toFloat();
    }

    // The charts hosted by the graphs (child 1001 of the component's window).
    tracefield::TracefieldCtrl* chart() {
        const HWND h = windowOf(kChartCaption);
        return h ? tracefield::TracefieldCtrl::fromWindow(GetDlgItem(h, 1001)) : nullptr;
    }
    polar::PolarCtrl* pattern() {
        const HWND h = windowOf(kPolarCaption);
        return h ? polar::PolarCtrl::fromWindow(GetDlgItem(h, 1001)) : nullptr;
    }
    stackview::StackviewCtrl* lastSpectrum() {
        const HWND h = windowOf(kLastCaption);
        return h ? stackview::StackviewCtrl::fromWindow(GetDlgItem(h, 1001)) : nullptr;
    }
    sonoview::SonoviewCtrl* waterfall() {
        const HWND h = windowOf(kWaterfallCaption);
        return h ? sonoview::SonoviewCtrl::fromWindow(GetDlgItem(h, 1001)) : nullptr;
    }

    // The chart's graphs for the sine of f Hz and amplitude a; the filtered one in its steady state.
    void expectChart(double f, double a) {
        tracefield::TracefieldCtrl* c = chart();
        ASSERT_TRUE(c);
        ASSERT_EQ(c->graphs().size(), 3u);
        const std::complex<double> response = lowPass(f);
        const double h = std::abs(response);
        // The grid draws at most every 100 ms: the last arrays of a burst come with its timer.
        pumpUntil([&] {
            const auto& filtered = c->graphs()[1].data;
            if (filtered.size() < std::size_t(kShown)) return false;
            for (int n = 0; n < kShown; ++n)
                if (std::fabs(filtered[std::size_t(n)] - a * h * std::sin(2 * M_PI * f * n / Fs + std::arg(response))) >
                    2e-3 * (a + 1))
                    return false;
            return true;
        });
        const auto& signal = c->graphs()[0].data;
        const auto& filtered = c->graphs()[1].data;
        const auto& rectified = c->graphs()[2].data;
        ASSERT_GE(signal.size(), std::size_t(kShown));
        ASSERT_GE(filtered.size(), std::size_t(kShown));
        ASSERT_GE(rectified.size(), std::size_t(kShown));
        for (int n = 0; n < kShown; ++n) {
            SCOPED_TRACE(n);
            EXPECT_NEAR(c->xOfPoint(n), n / Fs, 1e-6);
            EXPECT_NEAR(signal[std::size_t(n)], signalAt(n, f, a), 1e-3 * (a + 1));
            // The interference is gone; the sine is scaled and shifted by the filter's response.
            EXPECT_NEAR(filtered[std::size_t(n)], a * h * std::sin(2 * M_PI * f * n / Fs + std::arg(response)),
                        2e-3 * (a + 1));
            EXPECT_FLOAT_EQ(rectified[std::size_t(n)], std::fabs(filtered[std::size_t(n)]));
        }
    }
    // The newest spectrum: the sine's bin holds a, the interference's 0.2, the rest next to nothing.
    void expectNewestSpectrum(double f, double a) {
        sonoview::SonoviewCtrl* w = waterfall();
        ASSERT_TRUE(w);
        ASSERT_GE(w->lineCount(), 1u);
        const auto* line = w->line(0);
        ASSERT_TRUE(line);
        ASSERT_EQ(line->values.size(), std::size_t(kBins));
        const int sineBin = int(std::lround(f * N / Fs)), interferenceBin = int(kInterferenceHz * N / Fs);
        for (int k = 0; k < kBins; ++k) {
            const double expected = k == sineBin ? a : k == interferenceBin ? kInterferenceAmplitude : 0;
            EXPECT_NEAR(line->values[std::size_t(k)], expected, 2e-3) << "bin " << k;
        }
    }
    // The vertical graph: the newest spectrum over 0 .. 1022 Hz, its cursor at the slider's frequency.
    void expectLastSpectrum(int cursor) {
        stackview::StackviewCtrl* v = lastSpectrum();
        sonoview::SonoviewCtrl* w = waterfall();
        ASSERT_TRUE(v && w && w->line(0));
        EXPECT_EQ(v->values(), w->line(0)->values);
        EXPECT_EQ(v->m_first, 0);
        EXPECT_EQ(v->m_last, (kBins - 1) * Fs / N);
        EXPECT_EQ(v->m_axisPoints, kBins);
        EXPECT_EQ(v->m_cursor, cursor);
    }
    void expectPattern(double k) {
        polar::PolarCtrl* p = pattern();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->graphs().size(), 1u);
        ASSERT_EQ(p->GetPoints(), kAngles);
        const auto& r = p->graphs()[0].values;
        ASSERT_EQ(r.size(), std::size_t(kAngles));
        for (int d = 0; d < kAngles; ++d) {
            EXPECT_NEAR(p->angleOf(d), d, 1e-9);
            EXPECT_NEAR(r[std::size_t(d)], patternAt(d, k), 1e-5) << d << "°";
        }
    }
};

} // namespace

TEST_F(GraphsPage, Write) {
    if (!writeExample("graphs.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(GraphsPage, TheSlidersChangeTheSignalAndThePatternAndTheGraphsFollow) {
    openCleanly(examplePath());
    // Run as a user runs it: the window on screen, then F5.
    frame->widget()->resize(1100, 1000);
    frame->widget()->show();
    pump(100);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    pump(300);

    // Computed at run start: 50 Hz of amplitude 1, a cardioid; the waterfall's first line and
    // the vertical graph show the spectrum from this first computation, the cursor on 50 Hz.
    expectNewestSpectrum(50, 1);
    expectLastSpectrum(50);
    expectPattern(0.5);
    {
        // The sine's bin, one of 512 on fewer pixels, is drawn in the newest line at full scale.
        const QImage page = shot();
        const QRect plot = waterfall()->plotRect().translated(kWaterfall.topLeft());
        int lit = 0;
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QRgb c = page.pixel(x, plot.top() + 3);
            lit += qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
        }
        EXPECT_GE(lit, 1) << "the 50 Hz line of the first spectrum is not drawn";
    }
    // The filter starts from rest, so the button sends the same signal again for its steady state.
    recompute();
    expectChart(50, 1);
    expectLastSpectrum(50);
    pump(300);
    const QImage first = shot();
    ASSERT_FALSE(first.isNull());
    const QString folder = QStringLiteral(KUV_BUILD_DIR);
    EXPECT_TRUE(first.save(QDir(folder).filePath(QStringLiteral("graphs-page-1.png"))));
    for (const QRect& r : {kTitle, kFrequency, kAmplitude, kShape, kRecompute, kChart, kPolar, kWaterfall, kLast})
        EXPECT_GE(colours(first, r), 2) << "a face at " << r.x() << "," << r.y();

    // Every new signal adds its spectrum to the waterfall.
    const std::size_t linesBefore = waterfall()->lineCount();
    const float f = slide("Частота", 50, 155, 0, 400);
    EXPECT_FLOAT_EQ(f, 150.0f);
    const float a = slide("Амплитуда", 1, 2.6, 0, 5);
    EXPECT_FLOAT_EQ(a, 2.5f);
    EXPECT_GT(waterfall()->lineCount(), linesBefore);
    expectNewestSpectrum(f, a);
    expectLastSpectrum(150);
    recompute();
    expectChart(f, a);

    // Above the cut-off the filter lets little of the sine through; the waterfall keeps its last lines only.
    for (int i = 0; i < 3; ++i) {
        const float above = slide("Частота", i % 2 ? 250 : 150, i % 2 ? 155 : 255, 0, 400);
        EXPECT_FLOAT_EQ(above, i % 2 ? 150.0f : 250.0f);
    }
    const float above = slide("Частота", 250, 305, 0, 400);
    EXPECT_FLOAT_EQ(above, 300.0f);
    recompute();
    expectChart(above, a);
    expectNewestSpectrum(above, a);
    expectLastSpectrum(300);
    EXPECT_LE(waterfall()->lineCount(), std::size_t(kLines));
    const auto& filtered = chart()->graphs()[1].data;
    EXPECT_LT(*std::max_element(filtered.begin(), filtered.end()), 0.2 * a);

    // The pattern's shape: a figure eight, then a circle.
    const float eight = slide("Форма диаграммы", 0.5, 1.0, 0, 1);
    EXPECT_FLOAT_EQ(eight, 1.0f);
    expectPattern(1.0);
    const QImage eightShot = shot();
    const float circle = slide("Форма диаграммы", 1.0, 0.0, 0, 1);
    EXPECT_FLOAT_EQ(circle, 0.0f);
    expectPattern(0.0);
    EXPECT_GT(changedPixels(eightShot, shot(), kPolar), 0) << "the circle is drawn";

    pump(300);
    const QImage later = shot();
    EXPECT_TRUE(later.save(QDir(folder).filePath(QStringLiteral("graphs-page-2.png"))));
    for (const QRect& r : {kFrequency, kAmplitude, kShape, kChart, kPolar, kWaterfall, kLast})
        EXPECT_GT(changedPixels(first, later, r), 0) << "at " << r.x() << "," << r.y() << " nothing changed";
    frame->OnCommand(ID_RUN_STOP);
}
