// The example examples/spectrum.kvx: narrow-band spectra of the data server's
// simulated channels drawn by charts. One spectrum shows the peak amplitudes of
// "Синус 160 Гц" (0.5 g at 160 Hz on 0.1 g), the other the power spectral
// density of "Шум" (σ = 0.1 V) with its running maximum and mean. The test
// opens it, runs it on the stepped server clock and checks what the charts
// hold against the channels' known figures; the page is written as
// spectrum-page-<n>.png into the build folder. With KUV_WRITE_EXAMPLES=<folder>
// the example is built through the frame and written there instead. The other
// tests follow the host's registrations across projects.
#include "app_fixture.h"

#include <test_host.h>

#include <DeviceUnits.h>
#include <Flux.h>
#include <TracefieldCtrl.h>
#include <Unit.h>
#include <UnitPrograms.h>

#include <kuv/control.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <numeric>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxServer;

namespace {

const char* const kModules[] = {"KuvChanField", "KuvMultiUzSpectr", "KuvChartGrid", "KuvStdLabelText"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/spectrum.kvx"); }

// Both the registration checks and the one-spectrum project of the reopening test use this id, so
// the components counted and the component created are of the same kind.
const QString kSpectrumProgId = QStringLiteral("Kuv.SpectrMultiUz.1");
// SetUp restarts the server clock at 1.7e9 and moves it 20 s on before the frame is made, so every
// test starts from the same server time.
constexpr double kServerStart = 1.7e9, kRunAt = 20.0;
// "Синус 160 Гц": 10 kHz read at a tenth, 400 bands by DFT: 800 points, 1.25 Hz bins up to 500 Hz.
constexpr double kToneHz = 160, kToneAmplitude = 0.5, kToneOffset = 0.1, kToneBin = 1.25;
constexpr int kToneBins = 400;
// "Шум": σ = 0.1 V at 1 kHz, 200 bands by FFT: 512 points; its density is σ² / 500 Hz.
constexpr double kNoiseSigma = 0.1, kNoiseRate = 1000;
// Half of the 512 points. The bins are 1000 / 512 = 1.953 Hz wide, and there are more of them than
// the 200 bands set in the block.
constexpr int kNoiseBins = 256;

const QRect kTitle(20, 8, 960, 36);
const QRect kToneText(20, 50, 960, 24), kToneChart(20, 76, 960, 300);
const QRect kNoiseText(20, 390, 960, 24), kNoiseChart(20, 416, 960, 300);
// These captions are also the keys by which chartOf() finds the charts in the opened example. A
// change here needs the example written again, or the lookups return null.
const char* const kToneChartCaption = "Спектр синуса";
const char* const kNoiseChartCaption = "Спектр шума";

// Ties three clocks together: the data server's, the unit programs' and the components' steady
// time. The server and the unit service are process-wide instances, so SetUp puts them into a
// known state and TearDown gives them back; stepped steady time is switched on and off by the
// tests that need it.
class SpectrumPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        // On the stepped clock the tests move server time themselves with advance(), so the
        // spectra don't depend on how fast the machine runs.
        server().setClock(flux::FluxClock::Stepped);
        server().configure(flux::FluxConfig::builtIn());
        server().restart(kServerStart);
        server().advance(kRunAt);
        // The programs take their time from the server, so a step of the server is also a step for
        // them. With a clock of their own they would drift from the samples they read.
        unit::UnitService::instance().setClock([] { return FluxServer::instance().serverTime(); });
        makeFrame();
    }
    // The frame goes first, while the clocks it ran on are still set; only then are the shared
    // instances reset for the tests that follow in the same process.
    void TearDown() override {
        AppTest::TearDown();
        unit::UnitService::instance().setClock(nullptr);
        server().setClock(flux::FluxClock::RealTime);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // The Channel property takes the name closed by a semicolon, for example "Шум;", while the
    // block itself is captioned "Канал Шум". Returns the component's number for link().
    std::int32_t channel(const char* name, QPoint at) {
        const std::int32_t c = block("KUV.ChanField.1", (std::string("Канал ") + name).c_str(), at);
        set(c, QStringLiteral("Channel"), Variant(QString::fromUtf8(name) + u';'));
        return c;
    }
    // The y precision of six decimals is needed by the noise chart: its density is about 0.00002
    // V²/Hz and would show as zero with fewer than five.
    std::int32_t chart(const char* caption, QPoint at, const QRect& r, const char* unit) {
        const std::int32_t c = shown("Kuv.ChartGrid.1", caption, at, r);
        set(c, QStringLiteral("XYState"), Variant(QStringLiteral("y(x) - равномерно")));
        set(c, QStringLiteral("XString"), Variant(QStringLiteral("Гц")));
        set(c, QStringLiteral("YString"), Variant(QString::fromUtf8(unit)));
        set(c, QStringLiteral("XPrecision"), Variant(QStringLiteral("1")));
        set(c, QStringLiteral("YPrecision"), Variant(QStringLiteral("0.000001")));
        return c;
    }

    // Runs only when the example is being written; the other tests open the stored file. The
    // tone's blocks are created before the noise's, and the run start test relies on that order:
    // the tone's spectrum is registration 0, the noise's 1.
    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Спектры"));
        ASSERT_TRUE(page);
        CCommon& c = frame->common();
        c.m_pages.front().rect = {0, 0, 1000, 730};
        c.m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kTitle, "Узкополосные спектры каналов сервера данных", 20);
        set(title, QStringLiteral("Alignment"), Variant(QStringLiteral("По середине")));
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Надпись синуса", kToneText,
              "«Синус 160 Гц»: пиковые значения, окно Хэмминга, 400 полос по ДПФ, децимация 10 (0 … 500 Гц)", 11);
        label("Надпись шума", kNoiseText,
              "«Шум»: спектральная плотность, окно Ханна, 200 полос по БПФ; мгновенная, максимальная и средняя", 11);

        // Sine: the peak presentation on a linear scale.
        const std::int32_t sine = channel("Синус 160 Гц", {20, 80});
        // The window and the kind of transform are not set here, so the component's own values
        // apply. The run start test expects its window as 3 in parameter 11, against 1 for the
        // noise spectrum, which is set to "Ханна".
        const std::int32_t toneSpectrum = block("Kuv.SpectrMultiUz.1", "Узкополосный спектр синуса", {220, 60});
        set(toneSpectrum, QStringLiteral("CalcType"), Variant(QStringLiteral("Пиковое значение")));
        set(toneSpectrum, QStringLiteral("ScaleType"), Variant(QStringLiteral("Линейный")));
        set(toneSpectrum, QStringLiteral("FreqResolution"), Variant(QStringLiteral("400")));
        set(toneSpectrum, QStringLiteral("Decimation"), Variant(QStringLiteral("10")));
        set(toneSpectrum, QStringLiteral("AverageTime"), Variant(1.0f));
        set(toneSpectrum, QStringLiteral("sHelpString"), Variant(QStringLiteral("Пик;Макс;Сред;Частота")));
        link(sine, 2, toneSpectrum, 1);
        const std::int32_t toneChart = chart(kToneChartCaption, {460, 40}, kToneChart, "g");
        // Output 4 carries the values to the chart's contact 1 and output 5 the frequencies to
        // contact 2; the noise spectrum below is wired the same way.
        link(toneSpectrum, 4, toneChart, 1);
        link(toneSpectrum, 5, toneChart, 2);

        // Noise: the density with its maximum and mean, Hann window, FFT.
        const std::int32_t noise = channel("Шум", {20, 300});
        const std::int32_t noiseSpectrum = block("Kuv.SpectrMultiUz.1", "Узкополосный спектр шума", {220, 280});
        set(noiseSpectrum, QStringLiteral("CalcType"), Variant(QStringLiteral("Спектральная плотность")));
        set(noiseSpectrum, QStringLiteral("ScaleType"), Variant(QStringLiteral("Линейный")));
        set(noiseSpectrum, QStringLiteral("FunctionType"), Variant(QStringLiteral("Ханна")));
        set(noiseSpectrum, QStringLiteral("AnalysisType"), Variant(QStringLiteral("Быстрое ПФ")));
        set(noiseSpectrum, QStringLiteral("FreqResolution"), Variant(QStringLiteral("200")));
        set(noiseSpectrum, QStringLiteral("AverageTime"), Variant(1.0f));
        set(noiseSpectrum, QStringLiteral("CalcMax"), Variant(true));
        set(noiseSpectrum, QStringLiteral("CalcSred"), Variant(true));
        set(noiseSpectrum, QStringLiteral("sHelpString"), Variant(QStringLiteral("Мгновенная;Максимальная;Средняя;Частота")));
        link(noise, 2, noiseSpectrum, 1);
        const std::int32_t noiseChart = chart(kNoiseChartCaption, {460, 280}, kNoiseChart, "В²/Гц");
        // Three outputs share the chart's contact 1 and become three graphs. The test reads graphs
        // 0, 1 and 2 as instantaneous, maximum and mean, which is the order of these links.
        link(noiseSpectrum, 4, noiseChart, 1);
        link(noiseSpectrum, 6, noiseChart, 1);
        link(noiseSpectrum, 7, noiseChart, 1);
        link(noiseSpectrum, 5, noiseChart, 2);
    }

    // The caption finds the component's window, and the chart control is its child with the id
    // 1001. Gives null when there is no such window, so callers check the result before using it.
    tracefield::TracefieldCtrl* chartOf(const char* caption) {
        const HWND h = windowOf(caption);
        return h ? tracefield::TracefieldCtrl::fromWindow(GetDlgItem(h, 1001)) : nullptr;
    }
    // The server, the programs and the components' timers a tenth of a second on.
    void step() {
        // The order matters: new samples first, then the programs that compute on them, then the
        // components' timers, and last the messages these have caused. The 0.1 s here and the 100
        // ms below are the same step and must be changed together.
        server().advance(0.1);
        unit::UnitService::instance().pollAll();
        advanceSteadyTime(100);
        pump(5);
    }
    void stepFor(double seconds) {
        // Adding 0.5 rounds to the nearest step, so a product just under a whole number doesn't
        // lose one: 8.0 s gives int(80.5) = 80 steps.
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i) step();
    }
    CDeviceUnits& units() { return frame->units(); }
    // The host's spectrum registrations name the live spectrum components, each by its position.
    void expectRegistrationsOfTheProject(std::size_t expected) {
        const auto& list = units().records(CDeviceUnits::Spectrum);
        // Both sizes are asserted before the loop, so the indexing below stays in range. A failed
        // assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(list.size(), expected);
        const std::vector<std::int32_t> live = records(kSpectrumProgId);
        ASSERT_EQ(live.size(), expected);
        for (std::size_t i = 0; i < expected; ++i) {
            EXPECT_EQ(list[i].instance, std::int32_t(i)) << "the component's index is its position";
            // records() gives numbers in the project's component list, not positions among the
            // spectra, hence the second lookup before the window handles are compared.
            const auto& rec = frame->common().m_components[std::size_t(live[i])];
            EXPECT_EQ(list[i].window, std::int32_t(rec.control->hwnd())) << i;
        }
    }
};

} // namespace

TEST_F(SpectrumPage, Write) {
    if (!writeExample("spectrum.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(SpectrumPage, TheChartsShowTheSpectraOfTheSimulatedChannels) {
    openCleanly(examplePath());
    // Checked before the run: the registrations are made when the project opens, not when it
    // starts.
    expectRegistrationsOfTheProject(2);
    // Switched before the run starts, so that the components' timers are driven by stepFor() from
    // their first tick.
    setSteppedSteadyTime(true);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    frame->widget()->resize(1100, 1000);
    frame->widget()->show();
    pump(50);
    stepFor(8.0);

    tracefield::TracefieldCtrl* tone = chartOf(kToneChartCaption);
    tracefield::TracefieldCtrl* noise = chartOf(kNoiseChartCaption);
    ASSERT_TRUE(tone && noise);
    // The results arrive through messages, so the graphs may lag behind the last step. The noise
    // chart is ready only when all three of its graphs are there.
    pumpUntil([&] { return !tone->graphs().empty() && noise->graphs().size() >= 3; });
    ASSERT_EQ(tone->graphs().size(), 1u);
    const std::vector<float>& peak = tone->graphs()[0].data;
    ASSERT_GE(peak.size(), std::size_t(kToneBins));
    EXPECT_NEAR(tone->xOfPoint(1), kToneBin, 1e-6);
    const int toneBin = int(kToneHz / kToneBin);
    EXPECT_NEAR(tone->xOfPoint(toneBin), kToneHz, 1e-4);
    EXPECT_NEAR(peak[std::size_t(toneBin)], kToneAmplitude, 5e-3);
    // Bin 0 holds the constant part of the signal, shown at its own value of 0.1 and not doubled.
    EXPECT_NEAR(peak[0], kToneOffset, 5e-3);
    // Away from the tone and its window's lobes, next to nothing.
    for (int k = 5; k < kToneBins; ++k)
        if (std::abs(k - toneBin) > 2) EXPECT_LT(peak[std::size_t(k)], 5e-3) << k;

    ASSERT_EQ(noise->graphs().size(), 3u);
    const auto& instant = noise->graphs()[0].data;
    const auto& maximum = noise->graphs()[1].data;
    const auto& mean = noise->graphs()[2].data;
    ASSERT_GE(mean.size(), std::size_t(kNoiseBins));
    // 0.1² / 500 = 2e-5 V²/Hz, so the tolerance of a tenth below is 2e-6.
    const double density = kNoiseSigma * kNoiseSigma / (kNoiseRate / 2);
    double sum = 0;
    // Starts at 1 to leave out the constant part, so 255 bins are summed and the divisor is
    // kNoiseBins - 1. Single bins of noise scatter widely; only their average is compared with the
    // density.
    for (int k = 1; k < kNoiseBins; ++k) {
        EXPECT_GE(maximum[std::size_t(k)], mean[std::size_t(k)]) << k;
        EXPECT_GE(maximum[std::size_t(k)], instant[std::size_t(k)]) << k;
        sum += mean[std::size_t(k)];
    }
    EXPECT_NEAR(sum / (kNoiseBins - 1), density, 0.1 * density) << "white noise: σ² over half the rate";

    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("spectrum-page-1.png"))));
    for (const QRect& r : {kTitle, kToneChart, kNoiseChart}) EXPECT_GE(colours(page, r), 3) << r.y();

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    setSteppedSteadyTime(false);
}

TEST_F(SpectrumPage, RunStartSendsEachRegistrationsSettingsAndAChangeGoesAloneWhileRunning) {
    openCleanly(examplePath());
    // Drops the calls journalled while the project was opening, so the list below begins with
    // those of the run start.
    unit::UnitService::instance().clearJournal();
    frame->OnCommand(ID_RUN_STOP);
    pump(50);
    auto program = unit::UnitService::instance().program(QString::fromLatin1(unit::kNarrowBandSpectrum));
    ASSERT_TRUE(program);
    std::vector<std::pair<std::int32_t, double>> sent;
    for (const unit::Call& c : program->calls())
        if (c.op.startsWith(QLatin1String("SetParam"))) sent.emplace_back(c.index, c.value);
    // The components' own settings, not the host's defaults (window 2, off): every one was
    // reported after the registration. Channels 2 ("Синус 160 Гц") and 3 ("Шум") of the built-in list.
    const std::vector<std::pair<std::int32_t, double>> want = {
        {-1, 2},
        {-2, 0}, {26, 0}, {0, 2}, {1, 1}, {3, 1.0}, {4, 3}, {8, 400}, {10, 1}, {11, 3}, {13, 2}, {14, 0},
        {20, 0}, {21, 0}, {22, 100.0}, {28, 0}, {255, 0},
        {-2, 1}, {26, 0}, {0, 3}, {1, 0}, {3, 1.0}, {4, 0}, {8, 200}, {10, 0}, {11, 1}, {13, 2}, {14, 0},
        {20, 255}, {21, 255}, {22, 100.0}, {28, 0}, {255, 0},
    };
    // Only the first 33 pairs are compared, one leading pair and 16 for each registration;
    // whatever is sent after them is cut off. Within those 33 the order counts too. Each block
    // opens with -2 and the registration's index.
    ASSERT_GE(sent.size(), want.size());
    sent.resize(want.size());
    EXPECT_EQ(sent, want);
    // A change while running: the registration selected, then the one parameter.
    program->clearCalls();
    const std::int32_t noise = recordOf(QStringLiteral("Узкополосный спектр шума"));
    ASSERT_GE(noise, 0);
    // Property 4 is the window function: the text "Наталла" must arrive as the value 10 of
    // parameter 11, after -2 has selected registration 1, the noise. Two pairs and no more show
    // that the other settings are not sent again.
    putProperty(frame->common().m_components[std::size_t(noise)].control.get(), 4, Variant(QStringLiteral("Наталла")));
    sent.clear();
    for (const unit::Call& c : program->calls())
        if (c.op.startsWith(QLatin1String("SetParam"))) sent.emplace_back(c.index, c.value);
    EXPECT_EQ(sent, (std::vector<std::pair<std::int32_t, double>>{{-2, 1}, {11, 10}}));
    frame->OnCommand(ID_RUN_STOP);
}

TEST_F(SpectrumPage, AnotherProjectAndTheSameReopenedKeepTheirRegistrationsAndRouting) {
    // A project of one spectrum first, then the example: the second counts from 0 again.
    open(ProjectText({{{kSpectrumProgId, QStringLiteral("S"), false, {}, {}}}}), QStringLiteral("one.kvx"));
    expectRegistrationsOfTheProject(1);
    frame->CloseProject(false);
    // Closing must empty the list; a leftover entry would shift the positions that the next
    // project's components are checked against.
    EXPECT_TRUE(units().records(CDeviceUnits::Spectrum).empty());
    // The second round opens the same example after it has been run and closed, so anything kept
    // from the first round would show up in the counts or in the charts.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame->common().m_projectPath = examplePath();
        // SendMessage returns only after the project has been handled, so the registrations can be
        // checked at once.
        SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
        expectRegistrationsOfTheProject(2);
        setSteppedSteadyTime(true);
        frame->OnCommand(ID_RUN_STOP);
        stepFor(3.0);
        // Each spectrum's results reach its own chart: the tone's 400 bins, the noise's 256.
        tracefield::TracefieldCtrl* tone = chartOf(kToneChartCaption);
        tracefield::TracefieldCtrl* noise = chartOf(kNoiseChartCaption);
        ASSERT_TRUE(tone && noise);
        pumpUntil([&] { return !tone->graphs().empty() && noise->graphs().size() >= 3; });
        // pumpUntil() may also end without its condition met, so the graphs are asserted before
        // element 0 is read.
        ASSERT_FALSE(tone->graphs().empty());
        ASSERT_FALSE(noise->graphs().empty());
        // The two sizes differ, 400 against 256, so results sent to the wrong chart can't pass.
        EXPECT_EQ(tone->graphs()[0].data.size(), std::size_t(kToneBins));
        EXPECT_EQ(noise->graphs()[0].data.size(), std::size_t(kNoiseBins));
        EXPECT_NEAR(tone->graphs()[0].data[std::size_t(kToneHz / kToneBin)], kToneAmplitude, 5e-3);
        frame->OnCommand(ID_RUN_STOP);
        setSteppedSteadyTime(false);
        frame->CloseProject(false);
    }
}

// Works on the host's list directly, with made-up window numbers and no project. Event 187 sets
// parameter 4 and event 189 parameter 11; both start at 2. The first event names window 2222, so
// record 1 gets 3 although the index says 0. The second has no window, so index 0 decides and
// record 0 gets 12.
TEST_F(SpectrumPage, ASettingWhoseIndexNamesAnotherWindowGoesToTheSendersRegistration) {
    CDeviceUnits& u = units();
    u.Register(CDeviceUnits::Spectrum, 1111, 0);
    u.Register(CDeviceUnits::Spectrum, 2222, 0);   // a stale index: both say 0
    u.OnSettingEvent(187, 0, Variant(std::int32_t(3)), 2222);
    u.OnSettingEvent(189, 0, Variant(std::int32_t(12)), 0);   // without a window the index holds
    const auto& list = u.records(CDeviceUnits::Spectrum);
    EXPECT_EQ(list[0].number(4), 2);
    EXPECT_EQ(list[1].number(4), 3);
    EXPECT_EQ(list[0].number(11), 12);
    EXPECT_EQ(list[1].number(11), 2);
    // Removes the records with the made-up windows before the frame is taken down.
    u.Clear();
}
