// The example examples/indicators.kvx: a page of every drawn indicator fed by a
// counting chain that goes round once a minute, and a lamp that blinks with the
// count's parity. It opens with every component, and a run on the data server's
// stepped clock changes what the operator page shows; the page is written as
// indicators-page-<n>.png into the build folder for a look.
// With KUV_WRITE_EXAMPLES=<folder> the example is built through the frame and
// written there instead.
#include "app_fixture.h"

#include <Flux.h>

#include <test_host.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvTimer",          "KuvIncrement",     "KuvMultiplication", "KuvLogicalNot",
                                "KuvDivisionRem",
                                "KuvProcessInd",     "KuvVertProcessInd", "KuvTermometr",     "KuvColba",
                                "KuvHuebar",         "KuvLampInd",       "KuvGauge",          "KuvTableLCD",
                                "KuvTable",          "KuvPicture",       "KuvGeometricFigure", "KuvGroupBox",
                                "KuvAnalogIndicator"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/indicators.kvx"); }

// The chain's round: the indicators run from 0 to their ends in a minute, one step a second.
constexpr float kRound = 60.0f;

// An indicator of the page: where it sits on the operator page, and whether the running value moves it.
struct Shown {
    const char* progId;
    const char* caption;
    QRect place;
    bool showsValue;
};

const Shown kShown[] = {
    {"Kuv.TermometrCtrl.1", "Термометр", {20, 20, 90, 280}, true},
    {"Kuv.ColbaCtrl.1", "Колба", {120, 20, 110, 280}, true},
    {"Kuv.KuvGaugeCtrl.1", "Стрелочный индикатор", {240, 20, 260, 260}, true},
    {"Kuv.AnalogIndicator.1", "Стрелка", {510, 20, 220, 220}, true},
    {"Kuv.TableLCDCtrl.1", "ЖК индикатор", {740, 20, 240, 80}, true},
    {"Kuv.TableCtrl.1", "Цифровой индикатор", {740, 110, 160, 40}, true},
    {"Kuv.LampInd.1", "Лампа", {920, 110, 50, 50}, true},
    {"Kuv.ProcessIndCtrl.1", "Индикатор процесса", {510, 250, 260, 40}, true},
    {"Kuv.VertProcessInCtrl.1", "Вертикальный индикатор", {780, 160, 40, 240}, true},
    {"Kuv.HuebarCtrl.1", "Уровень", {20, 320, 300, 30}, true},
    {"Kuv.GeometricFigure.1", "Фигура", {340, 320, 100, 100}, false},
    {"Kuv.Picture.1", "Рисунок", {460, 320, 120, 120}, false},
    {"Kuv.GroupBoxCtrl.1", "Панель", {600, 310, 170, 130}, false},
};

class IndicatorPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Индикаторы"));
        ASSERT_TRUE(page);
        CCommon& c = frame->common();
        c.m_pages.front().rect = {0, 0, 1000, 600};
        c.m_pages.front().startVisibility = true;
        const std::int32_t timer = drop("Kuv.Timer.1", QStringLiteral("Таймер"), 40, 60);
        putProperty(control(timer), 3, 1.0f);
        putProperty(control(timer), 2, std::int32_t(1));
        const std::int32_t counter = drop("Kuv.Increment.1", QStringLiteral("Счётчик"), 190, 60);
        // The count goes round: 0 .. 59, then 0 again.
        const std::int32_t cycle = drop("Kuv.DivisionRem.1", QStringLiteral("Цикл"), 340, 60);
        set(cycle, QStringLiteral("Second"), Variant(kRound));
        const std::int32_t level = drop("Kuv.Multiplication.1", QStringLiteral("Доля"), 340, 180);
        set(level, QStringLiteral("Second"), Variant(1.0f / kRound));
        // The timer's beat is always 1: the lamp blinks with the count's parity, inverted to a logic value.
        const std::int32_t parity = drop("Kuv.DivisionRem.1", QStringLiteral("Чётность"), 190, 200);
        set(parity, QStringLiteral("Second"), Variant(2.0f));
        const std::int32_t blink = drop("Kuv.LogicalNot.1", QStringLiteral("Мигание"), 340, 300);
        link(timer, 2, counter, 2);
        link(counter, 3, cycle, 1);
        link(cycle, 3, level, 1);
        link(counter, 3, parity, 1);
        link(parity, 3, blink, 1);
        int x = 500, y = 20;
        for (const Shown& s : kShown) {
            // The group box is a component of the operator view only.
            const bool operateOnly = QLatin1String(s.progId) == QLatin1String("Kuv.GroupBoxCtrl.1");
            const std::int32_t d =
                drop(s.progId, QString::fromUtf8(s.caption), x, y, operateOnly ? Views::Operate : Views::Both);
            place(d, s.place.x(), s.place.y(), s.place.width(), s.place.height());
            y += 70;
            if (y > 500) {
                y = 20;
                x += 120;
            }
            const QLatin1String id(s.progId);
            // Scales to the chain's round.
            if (id == QLatin1String("Kuv.TermometrCtrl.1") || id == QLatin1String("Kuv.ColbaCtrl.1"))
                set(d, QStringLiteral("Конечное значение"), Variant(kRound));
            else if (id == QLatin1String("Kuv.KuvGaugeCtrl.1")) {
                set(d, QStringLiteral("ValueTo"), Variant(kRound));
                set(d, QStringLiteral("Multiplexor"), Variant(1.0f));
            } else if (id == QLatin1String("Kuv.TableLCDCtrl.1"))
                set(d, QStringLiteral("TextSize"), Variant(30.0f));
            else if (id == QLatin1String("Kuv.AnalogIndicator.1")) set(d, QStringLiteral("Max"), Variant(kRound));
            else if (id == QLatin1String("Kuv.ProcessIndCtrl.1") || id == QLatin1String("Kuv.VertProcessInCtrl.1"))
                set(d, QStringLiteral("maxValue"), Variant(kRound));
            else if (id == QLatin1String("Kuv.Picture.1"))
                set(d, QStringLiteral("pic1_FileName"), Variant(QStringLiteral("indicators-picture.png")));
            else if (id == QLatin1String("Kuv.GeometricFigure.1")) {
                set(d, QStringLiteral("FigureType"), Variant(QStringLiteral("Треугольник")));
                set(d, QStringLiteral("Color"), Variant(std::int32_t(0x3090E0)));
            }
            if (!s.showsValue) continue;
            if (id == QLatin1String("Kuv.LampInd.1")) link(blink, 2, d, 1);
            else if (id == QLatin1String("Kuv.HuebarCtrl.1")) link(level, 3, d, 1);
            else link(cycle, 3, d, 1);
        }
    }

};

} // namespace

TEST_F(IndicatorPage, Write) {
    if (!writeExample("indicators.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(IndicatorPage, EveryIndicatorShowsItsFaceAndTheRunningValuesMoveThem) {
    openCleanly(examplePath());
    CCommon& c = frame->common();
    for (const Shown& s : kShown)
        EXPECT_EQ(records(QString::fromLatin1(s.progId), true).size(), 1u) << s.progId;

    flux::FluxServer& server = flux::FluxServer::instance();
    server.setClock(flux::FluxClock::Stepped);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    ASSERT_EQ(c.m_pages.front().mode, QStringLiteral("operate"));
    frame->widget()->resize(1100, 760);
    frame->widget()->show();
    pump(200);
    const QImage first = shot();
    ASSERT_FALSE(first.isNull());
    // A step a second for 15 s: the lamp blinks, and the digits follow the count.
    std::vector<bool> lamp;
    QImage later, at10;
    for (int second = 1; second <= 15; ++second) {
        server.advance(1.0);
        pump(150);
        lamp.push_back(shownProperty("Лампа", 2).toBool());
        if (second == 4 || second == 10) {
            pump(600);   // animations run to their targets
            (second == 4 ? later : at10) = shot();
        }
    }
    pump(600);
    const QImage at15 = shot();
    const QString folder = QStringLiteral(KUV_BUILD_DIR);
    EXPECT_TRUE(first.save(QDir(folder).filePath(QStringLiteral("indicators-page-1.png"))));
    EXPECT_TRUE(later.save(QDir(folder).filePath(QStringLiteral("indicators-page-2.png"))));
    EXPECT_TRUE(at15.save(QDir(folder).filePath(QStringLiteral("indicators-page-3.png"))));
    int switches = 0;
    for (std::size_t i = 1; i < lamp.size(); ++i) switches += lamp[i] != lamp[i - 1];
    EXPECT_GE(switches, 10) << "the lamp blinks";
    const float count = shownValue("Цифровой индикатор");
    EXPECT_GE(count, 13.0f);
    EXPECT_LE(count, 15.0f);
    EXPECT_EQ(count, std::round(count));

    for (const Shown& s : kShown) {
        // Every face is drawn: more than a flat fill inside its place.
        EXPECT_GE(colours(later, s.place), 2) << s.progId;
        if (!s.showsValue) continue;
        EXPECT_GT(changedPixels(first, later, s.place), 0) << s.progId << " did not move";
        // Still moving after 10 s: no indicator stands at its end.
        EXPECT_GT(changedPixels(at10, at15, s.place), 0) << s.progId << " stopped between 10 and 15 s";
    }
    frame->OnCommand(ID_RUN_STOP);
    server.setClock(flux::FluxClock::RealTime);
}
