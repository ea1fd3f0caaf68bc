// The example examples/meters.kvx: an instrument page on the data server's simulated
// channels. Channel lists pick the channels; the AC and DC voltmeters (programs the
// host serves), the frequency meter, the selective voltmeter, the current level, the
// server time and a tachometer on the pulse channel measure them, and digital
// indicators, a gauge, a level column and a label show the results. The test opens
// it, runs it on the stepped server clock and checks the shown values against the
// channels' known amplitudes, offsets and frequencies; the page is written as
// meters-page-<n>.png into the build folder. With KUV_WRITE_EXAMPLES=<folder> the
// example is built through the frame and written there instead.
#include "app_fixture.h"

#include <test_host.h>

#include <Flux.h>
#include <Unit.h>

#include <kuv/control.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxServer;

namespace {

const char* const kModules[] = {"KuvChanField",    "KuvVoltmetr",   "KuvVoltmetrDC", "KuvFreqmetr",
                                "KuvVoltmeterSel", "KuvCurrenlLevel", "KuvServerTime", "KuvTahoMeter",
                                "KuvTable",        "KuvGauge",      "KuvColba", "KuvStdLabelText", "KuvStdNewPush",
                                "KuvLabelText"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/meters.kvx"); }

// The built-in channels the page measures.
constexpr double kSine10Amplitude = 1.0;                        // В
constexpr double kSine50Amplitude = 100.0;                      // мВ
constexpr double kSine160Amplitude = 0.5, kSine160Offset = 0.1; // g
constexpr double kPulsePeriod = 1.0;                            // s, 0 .. 5 В
constexpr double kSelectiveHz = 160, kSelectiveBand = 10;
constexpr float kTachoLow = 1, kTachoHigh = 4;
// The server's start (s since 1970) and its time when the test runs the page.
constexpr double kServerStart = 1.7e9, kRunAt = 20.0;

// Places on the operator page: the results as rows of caption and digits on the left,
// the speed gauge and the level column on the right.
const QRect kTitle(20, 8, 960, 36);
const QRect kSubtitle(20, 46, 960, 24);
constexpr int kRowTop = 86, kRowStep = 50;
QRect rowText(int row) { return {20, kRowTop + kRowStep * row, 380, 40}; }
QRect rowDigits(int row) { return {410, kRowTop + kRowStep * row, 130, 40}; }
const QRect kDateText(20, kRowTop + kRowStep * 8, 200, 30), kDate(230, kRowTop + kRowStep * 8, 310, 30);
const QRect kGaugeText(570, 86, 260, 24), kGauge(570, 112, 260, 260);
const QRect kColumnText(850, 86, 130, 24), kColumn(860, 112, 110, 380);
const QRect kNote(570, 390, 280, 24), kReset(570, 424, 200, 34);

// The rows of results: caption, the indicator's caption, its digits.
struct Row {
    const char* text;
    const char* digits;
    const char* precision;
};
const Row kRows[] = {
    {"СКЗ «Синус 10 Гц», В", "СКЗ 10 Гц", "0.001"},
    {"Пик «Синус 10 Гц», В", "Пик 10 Гц", "0.001"},
    {"Постоянная составляющая «Синус 160 Гц», g", "Постоянная 160 Гц", "0.001"},
    {"Частота «Синус 50 Гц», Гц", "Частота 50 Гц", "0.01"},
    {"Селективное СКЗ на 160 Гц ± 5 Гц, g", "Селективное 160 Гц", "0.001"},
    {"Текущий уровень «Синус 50 Гц», мВ", "Уровень 50 Гц", "0.01"},
    {"Время сервера, с", "Время сервера", "0.1"},
    {"Число оборотов", "Обороты", "1"},
};
enum RowIndex { AcRms, AcPeak, DcMean, Frequency, Selective, Level, Time, Revolutions };

class MetersPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        // The built-in channels on the stepped clock; the programs measure on the server's time.
        server().setClock(flux::FluxClock::Stepped);
        server().configure(flux::FluxConfig::builtIn());
        server().restart(kServerStart);
        server().advance(kRunAt);
        unit::UnitService::instance().setClock([] { return FluxServer::instance().serverTime(); });
        makeFrame();
    }
    void TearDown() override {
        AppTest::TearDown();
        setSteppedSteadyTime(false);
        unit::UnitService::instance().setClock(nullptr);
        server().setClock(flux::FluxClock::RealTime);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // A channel list of one channel, sent at run start.
    std::int32_t channel(const char* name, QPoint at) {
        const std::int32_t c = block("KUV.ChanField.1", (std::string("Канал ") + name).c_str(), at);
        set(c, QStringLiteral("Channel"), Variant(QString::fromUtf8(name) + u';'));
        return c;
    }
    std::int32_t digits(int row, QPoint at) {
        const std::int32_t d = shown("Kuv.TableCtrl.1", kRows[row].digits, at, rowDigits(row));
        set(d, QStringLiteral("Digits"), Variant(QString::fromUtf8(kRows[row].precision)));
        set(d, QStringLiteral("TextSize"), Variant(std::int32_t(16)));
        return d;
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Приборы"));
        ASSERT_TRUE(page);
        CCommon& c = frame->common();
        c.m_pages.front().rect = {0, 0, 1000, 540};
        c.m_pages.front().startVisibility = true;

        const std::int32_t title = label("Заголовок", kTitle, "Измерительные приборы на каналах сервера данных", 20);
        set(title, QStringLiteral("Alignment"), Variant(QStringLiteral("По середине")));
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        const std::int32_t subtitle =
            label("Подзаголовок", kSubtitle, "Устройство SIM-16 №0001: синусы 10, 50 и 160 Гц, импульсы 1 Гц", 11);
        set(subtitle, QStringLiteral("Alignment"), Variant(QStringLiteral("По середине")));
        for (int row = 0; row < 8; ++row)
            label((std::string("Надпись: ") + kRows[row].text).c_str(), rowText(row), kRows[row].text, 11);
        label("Надпись даты", kDateText, "Дата и время канала", 11);
        label("Надпись тахометра", kGaugeText, "Тахометр «Импульсы», об/мин", 11);
        label("Надпись уровня", kColumnText, "Уровень, мВ", 11);
        label("Пояснение", kNote, "Пороги тахометра: 1 В и 4 В", 10);

        // The channels.
        const std::int32_t sine10 = channel("Синус 10 Гц", {20, 100});
        const std::int32_t sine50 = channel("Синус 50 Гц", {20, 410});
        const std::int32_t sine160 = channel("Синус 160 Гц", {20, 585});
        const std::int32_t pulses = channel("Импульсы", {20, 720});

        // The meters.
        const std::int32_t rms = block("Kuv.VoltmetrAC.1", "Вольтметр СКЗ", {220, 10});
        const std::int32_t peak = block("Kuv.VoltmetrAC.1", "Вольтметр пика", {220, 100});
        set(peak, QStringLiteral("MeasureType"), Variant(QStringLiteral("Пик")));
        const std::int32_t time = block("Kuv.ServerTime.1", "Время канала", {220, 230});
        set(time, QStringLiteral("Auto"), Variant(true));
        set(time, QStringLiteral("Frequency"), Variant(std::int32_t(1)));
        const std::int32_t frequency = block("Kuv.Freqmetr.1", "Частотомер", {220, 370});
        const std::int32_t level = block("KuvCurrenlLevelCtrl.1", "Текущий уровень", {220, 450});
        const std::int32_t mean = block("Kuv.VoltmetrDC.1", "Вольтметр постоянного тока", {220, 540});
        const std::int32_t selective = block("Kuv.VoltmeterSel.1", "Селективный вольтметр", {220, 630});
        set(selective, QStringLiteral("Frequency"), Variant(float(kSelectiveHz)));
        set(selective, QStringLiteral("FrequencyBar"), Variant(float(kSelectiveBand)));
        const std::int32_t tacho = block("Kuv.TahoMeter.1", "Тахометр", {220, 720});
        set(tacho, QStringLiteral("LowLevel"), Variant(kTachoLow));
        set(tacho, QStringLiteral("HighLevel"), Variant(kTachoHigh));
        link(sine10, 2, rms, 1);
        link(sine10, 2, peak, 1);
        link(sine10, 2, time, 1);
        link(sine50, 2, frequency, 1);
        link(sine50, 2, level, 1);
        link(sine160, 2, mean, 1);
        link(sine160, 2, selective, 1);
        link(pulses, 2, tacho, 1);
        const std::int32_t reset = shown("Kuv.StdPush.1", "Сброс оборотов", {20, 830}, kReset);
        set(reset, QStringLiteral("Текст во включенном состоянии"), Variant(QStringLiteral("Сброс оборотов")));
        link(reset, 1, tacho, 2);

        // The indicators.
        const std::pair<std::int32_t, int> sources[] = {{rms, 3},       {peak, 3},  {mean, 3}, {frequency, 3},
                                                        {selective, 3}, {level, 2}, {time, 3}, {tacho, 5}};
        for (int row = 0; row < 8; ++row) {
            const std::int32_t d = digits(row, {500, 10 + 90 * row});
            link(sources[row].first, sources[row].second, d, 1);
        }
        const std::int32_t date = shown("Kuv.LabelText.1", "Дата канала", {500, 730}, kDate);
        set(date, QStringLiteral("TextSize"), Variant(std::int16_t(12)));
        link(time, 7, date, 1);
        const std::int32_t gauge = shown("Kuv.KuvGaugeCtrl.1", "Скорость вращения", {700, 10}, kGauge);
        set(gauge, QStringLiteral("ValueFrom"), Variant(0.0f));
        set(gauge, QStringLiteral("ValueTo"), Variant(100.0f));
        set(gauge, QStringLiteral("Multiplexor"), Variant(1.0f));
        link(tacho, 4, gauge, 1);
        const std::int32_t column = shown("Kuv.ColbaCtrl.1", "Столбик уровня", {700, 300}, kColumn);
        set(column, QStringLiteral("Конечное значение"), Variant(100.0f));
        // The level comes ten times a second: the column shows each at once.
        set(column, QStringLiteral("AnimationEnabled"), Variant(false));
        link(level, 2, column, 1);
    }

    // Property id of the operator view's component.
    Variant property(const char* caption, DISPID id) {
        const std::int32_t i = recordOf(QString::fromUtf8(caption), true);
        Variant v;
        EXPECT_GE(i, 0) << caption;
        if (i >= 0) {
            EXPECT_EQ(getProperty(frame->common().m_components[std::size_t(i)].control.get(), id, &v), S_OK);
        }
        return v;
    }
    float shownDigits(int row) { return property(kRows[row].digits, 2).toFloat(); }

    // The server, the programs and the components' threads and timers a tenth of a second on.
    void step() {
        server().advance(0.1);
        unit::UnitService::instance().pollAll();
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(100);
        waitForSteadySleepsBegun(begun + 2, 1000);   // the level's and the server time's threads
        pump(5);
    }
    // A pointer press and release in the control's client coordinates, as a user's.
    void click(HWND h, QPoint p) {
        ASSERT_TRUE(h);
        SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));
        SendMessage(h, WM_LBUTTONDOWN, WPARAM(MK_LBUTTON), MAKELPARAM(p.x(), p.y()));
        SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(p.x(), p.y()));
        pump(5);
    }
    // Steps until every row shows a value other than 0, at most the seconds given.
    bool stepUntilShown(double seconds) {
        for (int i = 0; i < int(seconds * 10); ++i) {
            step();
            bool all = true;
            for (int row = 0; row < 8; ++row)
                if (row != Revolutions && shownDigits(row) == 0) all = false;
            if (all) return true;
        }
        return false;
    }
};

} // namespace

TEST_F(MetersPage, Write) {
    if (!writeExample("meters.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(MetersPage, TheMetersShowTheKnownMeasuresOfTheSimulatedChannels) {
    openCleanly(examplePath());
    setSteppedSteadyTime(true);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    frame->widget()->resize(1100, 720);
    frame->widget()->show();
    pump(50);
    ASSERT_TRUE(stepUntilShown(5)) << "every meter shows a result";
    // A few seconds more: the tachometer has seen several pulses.
    for (int i = 0; i < 40; ++i) step();

    // Whole periods in every window of 0.1 s: RMS and peak of the 10 Hz sine, the mean of the 160 Hz one.
    EXPECT_NEAR(shownDigits(AcRms), kSine10Amplitude / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(shownDigits(AcPeak), kSine10Amplitude, 2e-3);
    EXPECT_NEAR(shownDigits(DcMean), kSine160Offset, 1e-3);
    EXPECT_NEAR(shownDigits(Frequency), 50.0, 0.25);
    EXPECT_NEAR(shownDigits(Selective), kSine160Amplitude / std::sqrt(2.0), 5e-3);
    EXPECT_NEAR(shownDigits(Level), kSine50Amplitude / std::sqrt(2.0), 0.1);
    EXPECT_NEAR(property("Столбик уровня", 4).toFloat(), kSine50Amplitude / std::sqrt(2.0), 0.1);

    // The server time on the grid of whole seconds of the channel's time, and its date text.
    const double now = server().serverTime();
    const float shownTime = shownDigits(Time);
    EXPECT_EQ(shownTime, std::floor(shownTime)) << "a whole second";
    EXPECT_LE(shownTime, now + 1e-6);
    EXPECT_GT(shownTime, now - 1.0 - 1e-6);
    const QString expectedDate =
        QDateTime::fromSecsSinceEpoch(std::int64_t(kServerStart + shownTime)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(property("Дата канала", 5).toString().startsWith(expectedDate))
        << property("Дата канала", 5).toString().toStdString() << " / " << expectedDate.toStdString();

    // One pulse a second is 60 revolutions a minute; the count goes on by one a pulse.
    EXPECT_NEAR(property("Скорость вращения", 1).toFloat(), 60.0 / kPulsePeriod, 0.1);
    const float revolutions = shownDigits(Revolutions);
    EXPECT_GE(revolutions, 3.0f);
    for (int i = 0; i < 20; ++i) step();
    EXPECT_NEAR(shownDigits(Revolutions) - revolutions, 2.0 / kPulsePeriod, 1.0);
    // The button starts the count again; the speed stays.
    click(windowOf("Сброс оборотов"), {100, 17});
    for (int i = 0; i < 25; ++i) step();
    EXPECT_NEAR(shownDigits(Revolutions), 2.5 / kPulsePeriod, 1.0) << "counted again from the press";
    EXPECT_NEAR(property("Скорость вращения", 1).toFloat(), 60.0 / kPulsePeriod, 0.1);

    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("meters-page-1.png"))));
    for (const QRect& r : {kTitle, rowDigits(0), rowDigits(7), kDate, kGauge, kColumn, kReset})
        EXPECT_GE(colours(page, r), 2) << "a face at " << r.x() << "," << r.y();

    // Stopped, the indicators keep the last results.
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    setSteppedSteadyTime(false);
}
