// The example examples/indicators.kvx: a page of every drawn indicator fed by a
// counting chain. It opens with every component, and a run on the data server's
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

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvTimer",          "KuvIncrement",     "KuvMultiplication", "KuvLogicalNot",
                                "KuvProcessInd",     "KuvVertProcessInd", "KuvTermometr",     "KuvColba",
                                "KuvHuebar",         "KuvLampInd",       "KuvGauge",          "KuvTableLCD",
                                "KuvTable",          "KuvPicture",       "KuvGeometricFigure", "KuvGroupBox",
                                "KuvAnalogIndicator"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/indicators.kvx"); }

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
        const std::int32_t scale = drop("Kuv.Multiplication.1", QStringLiteral("Масштаб"), 340, 60);
        putProperty(control(scale), 4, 7.0f);
        const std::int32_t level = drop("Kuv.Multiplication.1", QStringLiteral("Доля"), 340, 180);
        putProperty(control(level), 4, 0.07f);
        const std::int32_t blink = drop("Kuv.LogicalNot.1", QStringLiteral("Мигание"), 190, 200);
        link(timer, 2, counter, 2);
        link(counter, 3, scale, 1);
        link(counter, 3, level, 1);
        link(timer, 2, blink, 1);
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
            // Scales to 50, the counting chain's values after a few seconds.
            if (id == QLatin1String("Kuv.TermometrCtrl.1") || id == QLatin1String("Kuv.ColbaCtrl.1"))
                set(d, QStringLiteral("Конечное значение"), Variant(50.0f));
            else if (id == QLatin1String("Kuv.KuvGaugeCtrl.1")) {
                set(d, QStringLiteral("ValueTo"), Variant(50.0f));
                set(d, QStringLiteral("Multiplexor"), Variant(1.0f));
            } else if (id == QLatin1String("Kuv.TableLCDCtrl.1"))
                set(d, QStringLiteral("TextSize"), Variant(30.0f));
            else if (id == QLatin1String("Kuv.AnalogIndicator.1")) set(d, QStringLiteral("Max"), Variant(50.0f));
            else if (id == QLatin1String("Kuv.ProcessIndCtrl.1") || id == QLatin1String("Kuv.VertProcessInCtrl.1"))
                set(d, QStringLiteral("maxValue"), Variant(50.0f));
            else if (id == QLatin1String("Kuv.Picture.1"))
                set(d, QStringLiteral("pic1_FileName"), Variant(QStringLiteral("indicators-picture.png")));
            else if (id == QLatin1String("Kuv.GeometricFigure.1")) {
                set(d, QStringLiteral("FigureType"), Variant(QStringLiteral("Треугольник")));
                set(d, QStringLiteral("Color"), Variant(std::int32_t(0x3090E0)));
            }
            if (!s.showsValue) continue;
            if (id == QLatin1String("Kuv.LampInd.1")) link(blink, 2, d, 1);
            else if (id == QLatin1String("Kuv.HuebarCtrl.1")) link(level, 3, d, 1);
            else link(scale, 3, d, 1);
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
    for (int i = 0; i < 4; ++i) {
        server.advance(1.0);
        pump(150);
    }
    pump(600);   // animations run to their targets
    const QImage later = shot();
    const QString folder = QStringLiteral(KUV_BUILD_DIR);
    EXPECT_TRUE(first.save(QDir(folder).filePath(QStringLiteral("indicators-page-1.png"))));
    EXPECT_TRUE(later.save(QDir(folder).filePath(QStringLiteral("indicators-page-2.png"))));

    for (const Shown& s : kShown) {
        // Every face is drawn: more than a flat fill inside its place.
        EXPECT_GE(colours(later, s.place), 2) << s.progId;
        if (s.showsValue) EXPECT_GT(changedPixels(first, later, s.place), 0) << s.progId << " did not move";
    }
    frame->OnCommand(ID_RUN_STOP);
    server.setClock(flux::FluxClock::RealTime);
}
