// The demo project examples/demo.kvx: it opens with every component and
// link, and running it on the data server's clock makes its chain compute.
// With KUV_WRITE_EXAMPLES=<folder> the demo is built through the frame and
// written there instead.
#include "app_fixture.h"

#include <Flux.h>

#include <test_host.h>
#include <test_paths.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QDir>

#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

// Builds the demo project, or opens the stored one and runs it. In build() a timer drives a
// counter whose value takes two ways: scaled and offset into a sum for the text and the
// indicators, and through a parity block to the lamp. The second test never calls build() but
// reads the file, so a change to the components or links there needs the file written anew and the
// expected numbers adjusted. It steps the data server's clock by hand, which ties the beats to its
// own loop.
QString demoPath() { return QStringLiteral(KUV_EXAMPLES_DIR "/demo.kvx"); }

class Demo : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        registerDemoModules();
        makeFrame();
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Демонстрация"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 1000, 600};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t timer = drop("Kuv.Timer.1", QStringLiteral("Таймер"), 40, 60);
        putProperty(control(timer), 3, 1.0f);
        putProperty(control(timer), 2, std::int32_t(1));
        const std::int32_t counter = drop("Kuv.Increment.1", QStringLiteral("Счётчик"), 190, 60);
        const std::int32_t scale = drop("Kuv.Multiplication.1", QStringLiteral("Масштаб"), 340, 60);
        // With the offset of 10 below, count n gives a sum of n * 0.5 + 10: count 4 makes 12.
        putProperty(control(scale), 4, 0.5f);
        const std::int32_t offset = drop("Kuv.Const.1", QStringLiteral("Смещение"), 340, 180);
        putProperty(control(offset), 1, 10.0f);
        const std::int32_t sum = drop("Kuv.Sum.1", QStringLiteral("Сумма"), 490, 100);
        const std::int32_t text = drop("Kuv.FloatToStr.1", QStringLiteral("Число в текст"), 640, 100);
        putProperty(control(text), 3, std::int32_t(1));
        const std::int32_t message = drop("Kuv.StrSum.1", QStringLiteral("Сообщение"), 790, 100);
        putProperty(control(message), 2, QStringLiteral("Значение: "));
        // The timer's beat is always 1: the lamp follows the count's parity, inverted to a logic value.
        const std::int32_t parity = drop("Kuv.DivisionRem.1", QStringLiteral("Чётность"), 190, 200);
        set(parity, QStringLiteral("Second"), Variant(2.0f));
        const std::int32_t inverse = drop("Kuv.LogicalNot.1", QStringLiteral("Инверсия"), 190, 320);
        // The last argument puts the component in the operate view as well, which adds a second
        // record for it.
        const std::int32_t exit = drop("Kuv.Exit.1", QStringLiteral("Выход"), 40, 320, true);
        putProperty(control(exit), 4, QStringLiteral("Выход"));
        link(timer, 2, counter, 2);
        link(counter, 3, scale, 1);
        link(scale, 3, sum, 1);
        link(offset, 1, sum, 2);
        link(sum, 3, text, 1);
        link(text, 2, message, 2);
        // A count of 3 leaves remainder 1, inverted to 0; a count of 4 leaves 0, inverted to 1.
        // The lamp therefore changes with each beat.
        link(counter, 3, parity, 1);
        link(parity, 3, inverse, 1);

        // The operator page shows the sum on indicators and the timer's beat on a lamp.
        const std::int32_t thermometer = drop("Kuv.TermometrCtrl.1", QStringLiteral("Термометр"), 490, 220, true);
        // The indicators stand side by side on the 1000 by 600 page: this one ends at x 270, the
        // gauge spans 290 to 540 and the digits start at 560. Keep the rectangles apart when
        // moving one.
        place(thermometer, 180, 20, 90, 280);
        set(thermometer, QStringLiteral("Конечное значение"), Variant(50.0f));
        const std::int32_t gauge = drop("Kuv.KuvGaugeCtrl.1", QStringLiteral("Стрелочный индикатор"), 640, 220, true);
        place(gauge, 290, 20, 250, 250);
        set(gauge, QStringLiteral("ValueTo"), Variant(50.0f));
        set(gauge, QStringLiteral("Multiplexor"), Variant(1.0f));
        const std::int32_t digits = drop("Kuv.TableCtrl.1", QStringLiteral("Цифровой индикатор"), 790, 220, true);
        place(digits, 560, 40, 160, 40);
        const std::int32_t progress = drop("Kuv.ProcessIndCtrl.1", QStringLiteral("Индикатор процесса"), 790, 340, true);
        place(progress, 560, 100, 240, 36);
        set(progress, QStringLiteral("maxValue"), Variant(50.0f));
        set(progress, QStringLiteral("ProcentVisible"), Variant(true));
        const std::int32_t lamp = drop("Kuv.LampInd.1", QStringLiteral("Такт"), 340, 300, true);
        place(lamp, 740, 35, 50, 50);
        // One output feeds four inputs, and each counts as a link of its own. The sum reaches the
        // 50 set as the upper end of the scales at count 80.
        for (std::int32_t shown : {thermometer, gauge, digits, progress}) link(sum, 3, shown, 1);
        link(inverse, 2, lamp, 1);
    }
};

} // namespace

// Skipped in an ordinary run, so the stored example changes only on request.
TEST_F(Demo, Write) {
    if (!writeExample("demo.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the demo";
}

TEST_F(Demo, OpensWithEveryComponentAndRunsItsChain) {
    openCleanly(demoPath());
    CCommon& c = frame->common();
    ASSERT_EQ(c.m_pages.size(), 1u);
    // Records, not distinct components: build() drops 15, and the 6 dropped with true have one in
    // each view, 15 + 6 = 21.
    EXPECT_EQ(c.m_components.size(), 21u);
    // Only live links count, since the list may hold others: 8 between the blocks, 4 from the sum
    // to its indicators and 1 to the lamp.
    EXPECT_EQ(std::count_if(c.m_links.begin(), c.m_links.end(), [](const LinkInfo& l) { return l.isLive(); }), 13);

    flux::FluxServer& server = flux::FluxServer::instance();
    // Set before the run starts, so that time moves only through advance(). The server is a shared
    // instance, hence the return to real time at the end.
    server.setClock(flux::FluxClock::Stepped);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    // The exit button is on the operator page, the blocks compute behind it.
    EXPECT_EQ(c.m_pages.front().mode, QStringLiteral("operate"));
    const std::int32_t message = recordOf(QStringLiteral("Сообщение"));
    ASSERT_GE(message, 0);
    // Reads the property afresh on each call, as the polling below needs.
    auto text = [&] {
        Variant v;
        getProperty(c.GetLiveComponentWnd(message), 1, &v);
        return v.toString();
    };
    // The lamp shows the beat: it changes with every second.
    std::vector<bool> lamp;
    for (int i = 0; i < 6; ++i) {
        server.advance(1.0);
        // Lets the beat travel along the links to the lamp before it is sampled.
        pump(60);
        lamp.push_back(shownProperty("Такт", 2).toBool());
    }
    int switches = 0;
    for (std::size_t i = 1; i < lamp.size(); ++i) switches += lamp[i] != lamp[i - 1];
    // Six samples have five neighbouring pairs. Four changes are enough, which allows for a first
    // beat that comes late: off, off, on, off, on, off still passes.
    EXPECT_GE(switches, 4) << "the lamp blinks";
    // Only the prefix is compared, so the check doesn't depend on the count reached. The clock
    // stands still during this wait; the text has to come from the beats already given.
    ASSERT_TRUE(pumpUntil([&] { return text().startsWith(QStringLiteral("Значение: ")); }, 3000)) << text().toStdString();
    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    server.setClock(flux::FluxClock::RealTime);
}
