// A new user's first projects, by pointer and keyboard in one run of the main
// frame: blocks and indicators dropped from the library pane, wired by clicks
// and by a drag, set in the property grid, shown in the operator view (F6) and
// run (F5); what the operator view's indicator shows follows the timer on the
// data server's stepped clock, or the slider the user drags. The first project
// is saved (Ctrl+S), opened again (Ctrl+O) and compared.
#include "user_hands.h"

#include <Flux.h>

#include <test_host.h>

#include <PropertiesWnd.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvTimer", "KuvIncrement", "KuvTable", "KuvHorSlider"};

class FirstProject : public UserHandsTest {
public:
    void SetUp() override {
        UserHandsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
    void TearDown() override {
        flux::FluxServer::instance().setClock(flux::FluxClock::RealTime);
        UserHandsTest::TearDown();
    }

    // The operator-view indicator of a design record: the value it holds and the picture it draws.
    float shownValue(std::int32_t digits) {
        return property(frame->common().FindTwinComponent(digits), QStringLiteral("IndValue")).toFloat();
    }
    static QImage picture(QWidget* control) { return control->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

} // namespace

TEST_F(FirstProject, ATimerCountsOnTheOperatorViewIndicatorAndTheProjectOpensAgainTheSame) {
    ASSERT_NO_FATAL_FAILURE(startFrame());
    ASSERT_TRUE(newPage());

    const std::int32_t timer = place(QStringLiteral("Таймер"), {90, 90});
    const std::int32_t count = place(QStringLiteral("Инкрементирование"), {280, 90});
    const std::int32_t digits = place(QStringLiteral("Цифровой индикатор"), {470, 90});
    for (std::int32_t i : {timer, count, digits}) ASSERT_GE(i, 0);
    wire(timer, 2, count, 2);
    wireByDrag(count, 3, digits, 1);
    ASSERT_EQ(liveLinks(), 2);

    // The timer selected, its status and period typed into the grid's rows.
    click(blockOnScreen(timer));
    ASSERT_TRUE(pumpUntil([&] {
        const PropertyList* rows = frame->propertiesPane()->list();
        return rows && rows->progId == QLatin1String("Kuv.Timer.1") && gridRow(QStringLiteral("status"));
    })) << "the property grid shows the selected timer";
    EXPECT_TRUE(typeIntoGrid(QStringLiteral("status"), QStringLiteral("1")));
    EXPECT_TRUE(typeIntoGrid(QStringLiteral("timer"), QStringLiteral("0.5")));
    auto status = [&] { return property(timer, QStringLiteral("status")).toInt(); };
    auto period = [&] { return property(timer, QStringLiteral("timer")).toFloat(); };
    EXPECT_TRUE(pumpUntil([&] { return status() == 1 && period() == 0.5f; }))
        << "the timer's status " << status() << ", period " << period();
    shot(QStringLiteral("first-1-built"));
    const Built built = fromModel();

    pageKey(QStringLiteral("F6"));
    ASSERT_TRUE(pumpUntil([&] { return showsOperatorView(); })) << "F6 shows the operator view";
    QWidget* shown = operatorControl(digits);
    ASSERT_TRUE(shown && shown->isVisible()) << "the operator view shows the indicator";

    flux::FluxServer& server = flux::FluxServer::instance();
    server.setClock(flux::FluxClock::Stepped);
    pageKey(QStringLiteral("F5"));
    ASSERT_TRUE(pumpUntil([&] { return frame->isRunning(); }, 2000));
    pump(100);
    const float start = shownValue(digits);
    const QImage before = picture(shown);

    // Two periods a second: every step of the clock shows a greater count.
    std::vector<float> values{start};
    for (int step = 0; step < 4; ++step) {
        server.advance(1.0);
        pumpUntil([&] { return shownValue(digits) > values.back(); }, 2000);
        values.push_back(shownValue(digits));
    }
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]) << "the operator-view indicator shows " << values[i] << " after step " << i
                                            << " (it started at " << start << ")";
    EXPECT_GT(changedPixels(before, picture(shown), shown->rect()), 0) << "the indicator draws the new count";
    EXPECT_EQ(shownValue(digits), property(digits, QStringLiteral("IndValue")).toFloat())
        << "both views' indicators show the same count";
    shot(QStringLiteral("first-2-operator-running"));
    pageKey(QStringLiteral("F5"));
    ASSERT_TRUE(pumpUntil([&] { return !frame->isRunning(); }, 2000));

    // Stopped, the page shows its diagram again.
    ASSERT_TRUE(pumpUntil([&] { return !showsOperatorView() && design()->widget()->isVisible(); }));
    server.setClock(flux::FluxClock::RealTime);

    // Saved with Ctrl+S, the file dialog answered with a name.
    const QString saved = path(QStringLiteral("first.kvx"));
    frame->chooseFile = [&](bool save, const QString&, const QString&) { return save ? saved : QString(); };
    pageKey(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(saved); }, 3000));
    const Built inFile = fromFile(saved);
    EXPECT_EQ(inFile.progIds, built.progIds);
    EXPECT_EQ(inFile.wires, built.wires);

    // The program started again, the file opened with Ctrl+O: the same blocks, links and timer.
    frame->OnClose();
    ASSERT_NO_FATAL_FAILURE(startFrame());
    frame->chooseFile = [&](bool save, const QString&, const QString&) { return save ? QString() : saved; };
    pageKey(QStringLiteral("ctrl+o"));
    ASSERT_TRUE(pumpUntil([&] { return frame->common().m_components.size() >= built.progIds.size(); }, 3000));
    const Built reopened = fromModel();
    EXPECT_EQ(reopened.progIds, built.progIds);
    EXPECT_EQ(reopened.wires, built.wires);
    const std::vector<std::int32_t> timers = records(QStringLiteral("Kuv.Timer.1"));
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(property(timers.front(), QStringLiteral("timer")).toFloat(), 0.5f);
    EXPECT_EQ(property(timers.front(), QStringLiteral("status")).toInt(), 1);
    shot(QStringLiteral("first-3-reopened"));
}

TEST_F(FirstProject, ASliderDraggedWhileRunningSetsTheOperatorViewIndicator) {
    ASSERT_NO_FATAL_FAILURE(startFrame());
    ASSERT_TRUE(newPage());

    const std::int32_t slider = place(QStringLiteral("Горизонтальная прокрутка"), {90, 90});
    const std::int32_t digits = place(QStringLiteral("Цифровой индикатор"), {300, 90});
    for (std::int32_t i : {slider, digits}) ASSERT_GE(i, 0);
    wire(slider, 1, digits, 1);
    ASSERT_EQ(liveLinks(), 1);

    pageKey(QStringLiteral("F6"));
    ASSERT_TRUE(pumpUntil([&] { return showsOperatorView(); })) << "F6 shows the operator view";
    QWidget* track = operatorControl(slider);
    QWidget* shown = operatorControl(digits);
    ASSERT_TRUE(track && shown && track->isVisible() && shown->isVisible());
    // Both came to the same corner of the operator view: the one a click there selects is dragged off.
    if (track->geometry().intersects(shown->geometry())) {
        click(centreOf(shown));
        pump(QApplication::doubleClickInterval() + 100);   // a press, not a double click
        drag(centreOf(shown), centreOf(shown) + QPoint(0, track->height() + shown->height()));
    }
    ASSERT_TRUE(pumpUntil([&] { return !track->geometry().intersects(shown->geometry()); }, 1000))
        << "the slider and the indicator apart";

    pageKey(QStringLiteral("F5"));
    ASSERT_TRUE(pumpUntil([&] { return frame->isRunning(); }, 2000));
    pump(100);
    const std::int32_t operateSlider = frame->common().FindTwinComponent(slider);
    const float from = property(operateSlider, QStringLiteral("Начальное значение")).toFloat();
    const float to = property(operateSlider, QStringLiteral("Конечное значение")).toFloat();
    ASSERT_LT(from, to);
    EXPECT_EQ(shownValue(digits), 0.0f);

    // The thumb stands at the start of the track (27 .. width - 29): dragged to three quarters of it.
    const int left = 27, length = track->width() - 56;
    const QPoint thumb = track->mapToGlobal(QPoint(left, track->height() - 8));
    drag(thumb, thumb + QPoint(length * 3 / 4, 0));
    const float set = property(operateSlider, QStringLiteral("Текущее значение")).toFloat();
    EXPECT_NEAR(set, from + (to - from) * 0.75f, (to - from) * 0.02f) << "the slider follows the drag";
    EXPECT_TRUE(pumpUntil([&] { return shownValue(digits) == set; }, 2000))
        << "the operator-view indicator shows " << shownValue(digits) << ", the slider stands at " << set;
    shot(QStringLiteral("slider-running"));
    pageKey(QStringLiteral("F5"));
    ASSERT_TRUE(pumpUntil([&] { return !frame->isRunning(); }, 2000));
}
