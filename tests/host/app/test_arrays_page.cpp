// The example examples/arrays.kvx: a sampled signal built of arrays, a sine whose
// frequency and amplitude come from two sliders plus a fixed interference, goes
// through a low-pass filter and a Fourier transform; reductions of the arrays
// (the spectrum's peak and its index, RMS, maximum, rectified mean) show on digital
// indicators, and the first samples show in a table as strings. The test opens it,
// runs it, drags the sliders, presses the button and checks the indicators and the
// table against the formulas; the page is written as arrays-page-<n>.png into the
// build folder. With KUV_WRITE_EXAMPLES=<folder> the example is built through the
// frame and written there instead.
#include "app_fixture.h"
#include "example_signal.h"

#include <test_host.h>

#include <kuv/control.h>
#include <kuv/protocol.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QTableWidget>
#include <QWidget>

#include <cmath>
#include <complex>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::example;

namespace {

const char* const kModules[] = {
    "KuvDetArray",          "KuvArrayAnalyzerConst", "KuvArrayAnalyzerPolarToCart", "KuvArrayMakerPoly",
    "KuvArrayAnalyzerInv",  "KuvArrayAnalyzerFourier", "KuvArrayAnalyzerCartToPolar", "KuvArrayAnalyzerMax",
    "KuvArrayAnalyzerRMS",  "KuvArrayAnalyzerAbs",   "KuvArrayAnalyzerAverage",     "KuvArrayAnalyzerTrim",
    "KuvFloatArrToStrArr",  "KuvStrViewer",          "KuvHorSlider",                "KuvStdNewPush",
    "KuvConst",             "KuvMultiplication",     "KuvTable",                    "KuvStdLabelText"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/arrays.kvx"); }

constexpr int kTableRows = 9;

// Places on the operator page: the inputs and the table on the left, the results and notes on the right.
constexpr int kSliderWidth = 560;
const QRect kTitle(20, 6, 960, 34);
const QRect kFrequencyText(20, 48, kSliderWidth, 24), kFrequency(20, 72, kSliderWidth, 45);
const QRect kAmplitudeText(20, 126, kSliderWidth, 24), kAmplitude(20, 150, kSliderWidth, 45);
const QRect kRecompute(20, 206, 170, 34);
// Every row shows without scrolling (the table scrolls to its last row when they do not fit).
const QRect kTable(20, 252, kSliderWidth, 306);
// The results: a caption and its digits per row.
constexpr int kResultLeft = 610, kResultTop = 48, kResultStep = 42;
QRect resultText(int row) { return {kResultLeft, kResultTop + kResultStep * row, 250, 36}; }
QRect resultDigits(int row) { return {kResultLeft + 260, kResultTop + kResultStep * row, 110, 36}; }
QRect note(int row) { return {kResultLeft, 316 + 26 * row, 370, 24}; }
const char* const kResults[] = {"Частота пика спектра, Гц", "Амплитуда по спектру",
                                "СКЗ сигнала",              "СКЗ после фильтра",
                                "Максимум после фильтра",   "Средневыпрямленное после фильтра"};
enum Result { PeakFrequency, PeakAmplitude, Rms, FilteredRms, FilteredMax, FilteredMean };

class ArraysPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    std::int32_t digits(const char* caption, QPoint at, const QRect& r, const char* precision) {
        const std::int32_t d = shown("Kuv.TableCtrl.1", caption, at, r);
        set(d, QStringLiteral("Digits"), Variant(QString::fromUtf8(precision)));
        set(d, QStringLiteral("TextSize"), Variant(std::int32_t(16)));
        return d;
    }
    // The first rows of an array as a column of the table, headed by its name.
    std::int32_t column(const char* name, const char* tag, int y, std::int32_t precision, std::int32_t table) {
        const std::string part = std::string(" (") + tag + ")";
        const std::int32_t trim = block("Kuv.ArrayAnalyzerTrim.1", ("Начало" + part).c_str(), {830, y});
        set(trim, QStringLiteral("CutSize"), Variant(std::int32_t(N - kTableRows)));
        const std::int32_t text = block("Kuv.FloatArrToStrArr.1", ("Строки" + part).c_str(), {990, y});
        set(text, QStringLiteral("Precision"), Variant(precision));
        set(text, QStringLiteral("sHelpString"), Variant(QString::fromUtf8(name)));
        link(trim, 2, text, 1);
        link(text, 2, table, 1);
        return trim;
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Массивы"));
        ASSERT_TRUE(page);
        CCommon& c = frame->common();
        c.m_pages.front().rect = {0, 0, 1000, 580};
        c.m_pages.front().startVisibility = true;

        const std::int32_t title = label("Заголовок", kTitle, "Массивы: сигнал, фильтр, спектр", 20);
        set(title, QStringLiteral("Alignment"), Variant(QStringLiteral("По середине")));
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Надпись частоты", kFrequencyText, "Частота синуса, Гц");
        label("Надпись амплитуды", kAmplitudeText, "Амплитуда синуса");
        const char* const notes[] = {"Сигнал: A·sin(2π·f·t) + 0.2·sin(2π·700·t),",
                                     "1024 отсчёта с частотой 2048 Гц (0,5 с).",
                                     "Спектр: шаг 2 Гц, пик = A·512.",
                                     "Фильтр: ФНЧ Баттерворта, срез 200 Гц;",
                                     "он начинает с нуля, «Пересчитать»",
                                     "подаёт ему тот же сигнал ещё раз."};
        for (int row = 0; row < 6; ++row)
            label((std::string("Пояснение ") + char('1' + row)).c_str(), note(row), notes[row]);
        for (int row = 0; row < 6; ++row)
            label((std::string("Надпись: ") + kResults[row]).c_str(), resultText(row), kResults[row], 11);

        // The operator's inputs.
        const std::int32_t frequency = slider("Частота", {20, 230}, kFrequency, 0, 400, 10, 50);
        const std::int32_t amplitude = slider("Амплитуда", {20, 330}, kAmplitude, 0, 5, 0.5f, 1);
        const std::int32_t recompute = shown("Kuv.StdPush.1", "Пересчитать", {20, 130}, kRecompute);
        set(recompute, QStringLiteral("Текст во включенном состоянии"), Variant(QStringLiteral("Пересчитать")));

        // Time: t = n / Fs for n = 0 .. N-1 (X of the polynomial); Y = 1 for every sample.
        const std::int32_t time = block("Kuv.DetArray.1", "Время", {150, 60});
        set(time, QStringLiteral("FormType"), Variant(QStringLiteral("Полином")));
        set(time, QStringLiteral("FormulaQuantity"), Variant(float(N)));
        set(time, QStringLiteral("FormulaStart"), Variant(0.0f));
        set(time, QStringLiteral("FormulaFinish"), Variant(float((N - 1) / Fs)));
        set(time, QStringLiteral("Cpolynomial"), Variant(1.0f));
        link(recompute, 1, time, 1);

        // The first samples as strings in the table: time, signal, filtered signal. A column
        // comes with its first array, so each source's first link feeds the table.
        const std::int32_t table = shown("Kuv.StrViewer.1", "Отсчёты", {1130, 510}, kTable);
        set(table, QStringLiteral("CollumnsWidth"), Variant(QStringLiteral("160;190;190;")));
        const std::int32_t timeColumn = column("t, с", "время", 430, 5, table);
        const std::int32_t signalColumn = column("Сигнал", "сигнал", 510, 4, table);
        const std::int32_t filteredColumn = column("После фильтра", "фильтр", 590, 4, table);
        link(time, 3, timeColumn, 1);

        const std::int32_t sum = example::buildSignal(*this, time, frequency, amplitude);
        link(sum, 3, signalColumn, 1);

        // The spectrum: its peak's index times Fs / N is the frequency, its height times 2 / N the amplitude.
        const std::int32_t fourier = block("Kuv.ArrayAnalyzerFourier.1", "Спектр", {690, 40});
        const std::int32_t modulus = block("Kuv.ArrayAnalyzerCartToPolar.1", "Модуль спектра", {830, 40});
        const std::int32_t peakIndex = block("Kuv.ArrayAnalyzerCtrlMax.1", "Номер пика", {980, 10});
        set(peakIndex, QStringLiteral("MaxType"), Variant(QStringLiteral("Индекс в массиве")));
        const std::int32_t peak = block("Kuv.ArrayAnalyzerCtrlMax.1", "Высота пика", {980, 90});
        const std::int32_t toHz = times("Номер в Гц", {1130, 10}, float(Fs / N));
        const std::int32_t toAmplitude = times("Высота в амплитуду", {1130, 90}, float(2.0 / N));
        link(sum, 3, fourier, 1);
        link(fourier, 2, modulus, 1);
        link(fourier, 3, modulus, 2);
        link(modulus, 3, peakIndex, 1);
        link(modulus, 3, peak, 1);
        link(peakIndex, 2, toHz, 1);
        link(peak, 2, toAmplitude, 1);

        // The filter and the reductions of the signal before and after it.
        const std::int32_t rms = block("Kuv.ArrayAnalyzerCtrlRMS.1", "СКЗ сигнала", {690, 170});
        const std::int32_t filter = block("Kuv.ArrayAnalyzerLPF.1", "Фильтр", {690, 270});
        set(filter, QStringLiteral("fMin"), Variant(0.0f));
        set(filter, QStringLiteral("fMax"), Variant(float(kCutoffHz)));
        set(filter, QStringLiteral("frequency"), Variant(float(Fs)));
        const std::int32_t filteredRms = block("Kuv.ArrayAnalyzerCtrlRMS.1", "СКЗ после фильтра", {830, 170});
        const std::int32_t filteredMax = block("Kuv.ArrayAnalyzerCtrlMax.1", "Максимум после фильтра", {830, 250});
        const std::int32_t rectified = block("Kuv.ArrayAnalyzerCtrlAbs.1", "Выпрямление", {830, 330});
        const std::int32_t mean = block("Kuv.ArrayAnalyzerCtrlAverage.1", "Средневыпрямленное", {980, 330});
        link(sum, 3, rms, 1);
        link(sum, 3, filter, 1);
        link(filter, 2, filteredColumn, 1);
        link(filter, 2, filteredRms, 1);
        link(filter, 2, filteredMax, 1);
        link(filter, 2, rectified, 1);
        link(rectified, 2, mean, 1);

        const std::int32_t sources[] = {toHz, toAmplitude, rms, filteredRms, filteredMax, mean};
        const int outputs[] = {3, 3, 2, 2, 2, 2};
        const char* const precisions[] = {"1", "0.001", "0.001", "0.001", "0.001", "0.001"};
        for (int row = 0; row < 6; ++row) {
            const std::int32_t d = digits(kResults[row], {1290, 10 + 80 * row}, resultDigits(row), precisions[row]);
            link(sources[row], outputs[row], d, 1);
        }

        // At run start, once every block is running, one pulse computes the page.
        const std::int32_t start = block("Kuv.Const.1", "Пуск", {20, 40});
        set(start, QStringLiteral("ValueType"), Variant(QStringLiteral("long")));
        set(start, QStringLiteral("ValueLong"), Variant(std::int32_t(1)));
        link(start, 1, time, 1);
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
        pump(50);
    }
    void click(HWND h, QPoint p) {
        mouse(h, WM_MOUSEMOVE, p);
        mouse(h, WM_LBUTTONDOWN, p);
        mouse(h, WM_LBUTTONUP, p);
        pump(50);
    }
    // A slider dragged by its cursor from one value to another.
    float slide(const char* caption, double from, double to, double low, double high) {
        const HWND h = windowOf(caption);
        EXPECT_TRUE(h) << caption;
        if (!h) return 0;
        drag(h, {sliderPixel(from, low, high, kSliderWidth), 30}, {sliderPixel(to, low, high, kSliderWidth), 30});
        return number(caption, 3);
    }

    // A property of the operator view's component.
    Variant property(const char* caption, DISPID id) {
        const std::int32_t i = recordOf(QString::fromUtf8(caption), true);
        Variant v;
        EXPECT_GE(i, 0) << caption;
        if (i >= 0) {
            EXPECT_EQ(getProperty(frame->common().m_components[std::size_t(i)].control.get(), id, &v), S_OK);
        }
        return v;
    }
    float number(const char* caption, DISPID id = 2) { return property(caption, id).toFloat(); }

    QTableWidget* table() {
        const HWND h = windowOf("Отсчёты");
        return h ? tableOfWindow(GetDlgItem(h, 1025)) : nullptr;
    }

    // What the indicators and the table show for the sine of f Hz and amplitude a.
    void expectResults(double f, double a, const char* when) {
        SCOPED_TRACE(when);
        const std::complex<double> response = lowPass(f);
        const double h = std::abs(response);
        EXPECT_FLOAT_EQ(number(kResults[PeakFrequency]), float(f));
        EXPECT_NEAR(number(kResults[PeakAmplitude]), a, 1e-3);
        // Whole periods: the mean square of a sum of sines is the sum of their mean squares.
        const double rms = std::sqrt(a * a / 2 + kInterferenceAmplitude * kInterferenceAmplitude / 2);
        EXPECT_NEAR(number(kResults[Rms]), rms, 0.003 * a + 1e-3);
        // The interference is gone after the filter; the sine keeps its gain's part.
        EXPECT_NEAR(number(kResults[FilteredRms]), a * h / std::sqrt(2.0), 0.003 * a + 1e-3);
        // The largest sample lies within half a sample's turn of the sine's crest.
        const float filteredMax = number(kResults[FilteredMax]);
        EXPECT_LE(filteredMax, a * h * 1.01 + 1e-3);
        EXPECT_GE(filteredMax, a * h * std::cos(M_PI * f / Fs) * 0.99 - 1e-3);
        EXPECT_NEAR(number(kResults[FilteredMean]), 2 * a * h / M_PI, 0.003 * a + 1e-3);

        QTableWidget* t = table();
        ASSERT_TRUE(t);
        ASSERT_EQ(t->columnCount(), 3);
        EXPECT_EQ(t->horizontalHeaderItem(0)->text(), QStringLiteral("t, с"));
        EXPECT_EQ(t->horizontalHeaderItem(1)->text(), QStringLiteral("Сигнал"));
        EXPECT_EQ(t->horizontalHeaderItem(2)->text(), QStringLiteral("После фильтра"));
        ASSERT_EQ(t->rowCount(), kTableRows);
        for (int n = 0; n < kTableRows; ++n) {
            ASSERT_TRUE(t->item(n, 0) && t->item(n, 1) && t->item(n, 2)) << "row " << n;
            EXPECT_NEAR(t->item(n, 0)->text().toDouble(), n / Fs, 0.6e-5) << "row " << n;
            EXPECT_NEAR(t->item(n, 1)->text().toDouble(), signalAt(n, f, a), 1e-3) << "row " << n;
            // The steady state: the sine scaled and shifted by the filter's response.
            EXPECT_NEAR(t->item(n, 2)->text().toDouble(), a * h * std::sin(2 * M_PI * f * n / Fs + std::arg(response)),
                        2e-3 * a)
                << "row " << n;
        }
    }
};

} // namespace

TEST_F(ArraysPage, Write) {
    if (!writeExample("arrays.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(ArraysPage, TheSlidersSetTheSignalAndTheIndicatorsShowItsMeasures) {
    openCleanly(examplePath());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    frame->widget()->resize(1100, 780);
    frame->widget()->show();
    pump(300);
    const QImage first = shot();
    ASSERT_FALSE(first.isNull());
    const QString folder = QStringLiteral(KUV_BUILD_DIR);
    EXPECT_TRUE(first.save(QDir(folder).filePath(QStringLiteral("arrays-page-1.png"))));
    for (const QRect& r : {kTitle, kFrequency, kAmplitude, kRecompute, kTable, resultDigits(0), resultDigits(5)})
        EXPECT_GE(colours(first, r), 2) << "a face at " << r.x() << "," << r.y();

    // The page computed at run start: 50 Hz of amplitude 1. The filter starts from rest, so the
    // button sends the same signal again for its steady state.
    EXPECT_FLOAT_EQ(number(kResults[PeakFrequency]), 50.0f) << "computed at run start";
    click(windowOf("Пересчитать"), {85, 17});
    expectResults(50, 1, "at run start");

    // The frequency dragged to 150 Hz, the amplitude to 2.5.
    const float f = slide("Частота", 50, 155, 0, 400);
    EXPECT_FLOAT_EQ(f, 150.0f);
    const float a = slide("Амплитуда", 1, 2.6, 0, 5);
    EXPECT_FLOAT_EQ(a, 2.5f);
    click(windowOf("Пересчитать"), {85, 17});
    expectResults(f, a, "at 150 Hz");

    // Above the filter's cut-off the spectrum still finds the sine; the filter lets little of it through.
    const float above = slide("Частота", f, 305, 0, 400);
    EXPECT_FLOAT_EQ(above, 300.0f);
    click(windowOf("Пересчитать"), {85, 17});
    expectResults(above, a, "at 300 Hz");
    EXPECT_LT(number(kResults[FilteredRms]), 0.1 * number(kResults[Rms]));

    pump(300);
    const QImage later = shot();
    EXPECT_TRUE(later.save(QDir(folder).filePath(QStringLiteral("arrays-page-2.png"))));
    for (const QRect& r : {kFrequency, kAmplitude, resultDigits(0), resultDigits(1), resultDigits(3), kTable})
        EXPECT_GT(changedPixels(first, later, r), 0) << "at " << r.x() << "," << r.y() << " nothing changed";
    frame->OnCommand(ID_RUN_STOP);
}
