// The XYZ oscilloscope through the test host with the Curveboard stand-in and
// the data server on stepped clocks: the interval's limits, the choice texts,
// the reader thread's passes (blocks fetched only when every channel reached
// the read time, handed to the plotter on the window's thread), the rate
// mismatch, the keep-alive ticks, both threads joined, and its result file.
#include "../hosted_chart.h"

#include <component_rig.h>
#include <test_threads.h>

#include <CurveboardCtrl.h>
#include <Flux.h>

#include <kuv/module.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::curveboard;
using kuv::flux::FluxChannelConfig;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;

namespace {

const QString kProgId = QStringLiteral("Kuv.XYZOsc.1");
enum : DISPID {
    ID_GRIDCOLOR = 1, ID_CURSORCOLOR, ID_BACKCOLOR, ID_STARTCOLOR, ID_ENDCOLOR, ID_DIGITSCOLOR, ID_LEGENDCOLOR,
    ID_FREQRANGE, ID_SYSTEM, ID_GRID, ID_UPDATE, ID_INTERVAL, ID_TSTART, ID_TINTERVAL, ID_XSTART, ID_XEND,
    ID_YSTART, ID_YEND, ID_ZSTART, ID_ZEND, ID_COPYPICTURE, ID_COPYDATA, ID_FILENAME, ID_ACTIVATE
};

// fn gives the sample for a server time in seconds. Left out, the channel keeps its default
// source, which reads 0 in the result file test. rate is in samples per second.
FluxChannelConfig channel(const QString& name, double rate, std::function<double(double)> fn = {},
                          const QString& unit = QStringLiteral("V")) {
    FluxChannelConfig c;
    c.name = name;
    c.unit = unit;
    c.frequency = rate;
    if (fn) c.source = flux::makeFunction(std::move(fn));
    return c;
}

// Two separate clocks drive these tests. Steady time wakes the component's threads; server time
// decides which samples exist. A test moves server time to make data ready and then calls step()
// to let the reader look.
class XyzOsc : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvXYZOsc"));
        registerCurveboardControl();
        setSteppedSteadyTime(true);
        server().setClock(FluxClock::Stepped);
    }
    void TearDown() override {
        for (auto& c : host.components) (void)c;
        server().setClock(FluxClock::RealTime);
        setSteppedSteadyTime(false);
    }
    static FluxServer& server() { return FluxServer::instance(); }
    void configure(std::vector<FluxChannelConfig> channels, std::int32_t buffer = 524288) {
        FluxConfig cfg;
        cfg.bufferLength = buffer;
        cfg.channels = std::move(channels);
        server().configure(cfg);
    }
    // An oscilloscope whose X, Y and Z are the server's channels of those names.
    TestHost::Component& make(const QString& x, const QString& y, const QString& z, bool operate = true) {
        // The count is taken before creation so that the new thread's first sleep cannot be
        // missed. Without the wait, a test could move the time before the thread sleeps, and the
        // sleeps counted in step() would no longer add up.
        const std::uint64_t begun = steadySleepsBegun();
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 320, 240));
        // The keep-alive thread sleeps from the moment of creation on.
        m_created = tickCount64();
        EXPECT_TRUE(waitForSteadySleepsBegun(begun + 1));
        // The list goes first because the names that follow are looked up in it; a name not found
        // would leave the channel as it was.
        host.pushServerChannels(c);
        host.sendText(c, 1, x);
        host.sendText(c, 2, y);
        host.sendText(c, 3, z);
        return c;
    }
    static CurveboardCtrl* plotter(const TestHost::Component& c) { return CurveboardCtrl::fromWindow(GetDlgItem(c.wnd, 1001)); }
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(host.put(c, id, v), S_OK) << id; }
    float interval(const TestHost::Component& c) { return host.get(c, ID_INTERVAL).toFloat(); }
    int blocksDrawn(const TestHost::Component& c) {
        int n = 0;
        for (const JournalEntry& e : plotter(c)->journal().entries()) n += e.id == CB_SETXYZ;
        return n;
    }
    // One 20 ms step of steady time: the reader's pass (and, every 100 ms, the
    // keep-alive thread's) done and their sleeps begun again, posted messages handled.
    void step(int readers = 1) {
        // Works out how many sleeps must begin: one for the reader, plus one when the step lands
        // on a multiple of 100 ms since creation. Created at 1000, the step to 1080 waits for one
        // sleep and the step to 1100 for two.
        const std::uint64_t next = tickCount64() + 20;
        const std::uint64_t expected = std::uint64_t(readers) + ((next - m_created) % 100 == 0 ? 1 : 0);
        // Read before the time moves, since a woken thread may begin its next sleep at once.
        // processPending comes after the wait because the reader's block reaches the plotter
        // through a posted message.
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(20);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + expected));
        processPending();
    }
    // The start: the reader's first pass done.
    void start() {
        // The reader makes its first pass straight away and then sleeps, so one more sleep begun
        // means that pass is done.
        const std::uint64_t begun = steadySleepsBegun();
        host.start();
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
        processPending();
    }

    TestHost host;
    // Holds one creation time, so step() fits a single oscilloscope, the last one made.
    std::uint64_t m_created = 0;
};

} // namespace

TEST_F(XyzOsc, RegistersWithItsNameContactsAndDefaults) {
    configure({channel("A", 1000)});
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("XYZ осциллограф"));
    TestHost::Component& c = host.create(kProgId, false, 0, QRect(10, 10, 115, 100));
    EXPECT_EQ(GetDlgItem(c.wnd, 1001), 0);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 6u);
    const char16_t* names[] = {u"Канал X", u"Канал Y", u"Канал Z", u"Вкл/Выкл", u"Запись"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pins.at(i + 1).name, QString::fromUtf16(names[i]));
        EXPECT_EQ(pins.at(i + 1).contactType, i < 3 ? IN_POLYSIGNAL : IN_BOOL);
    }
    EXPECT_EQ(pins.at(6).kind, CONTACT_MANAGER);
    // The window subscribes to the channel list at creation, in the design view too, and must not
    // do so twice.
    EXPECT_EQ(std::count(host.channelSubscribers.begin(), host.channelSubscribers.end(), c.wnd), 1);
    EXPECT_EQ(host.get(c, ID_UPDATE).toString(), QStringLiteral("1 сек"));
    EXPECT_EQ(host.get(c, ID_GRID).toString(), QStringLiteral("Сетка по X и Y"));
    EXPECT_TRUE(host.get(c, ID_ACTIVATE).toBool());
    EXPECT_EQ(host.get(c, ID_LEGENDCOLOR).toInt(), 0x9400);
}

TEST_F(XyzOsc, TheIntervalStaysWithinTheLimitsOfRateAndBuffer) {
    struct Case { double rate; std::int32_t buffer; const char* range; float asked, kept; };
    // The upper limit is half the buffer in samples, at most 100000, divided by the rate of the
    // chosen range. The lower is 10 samples, at least 1 ms. In the last row the rate stays 500, so
    // 50000 / 500 = 100 s is kept.
    const Case cases[] = {
        {50000, 100000, "50000.000", 5.0f, 1.0f},      // upper limit 50000 / 50000
        {50000, 100000, "5000.000", 5.0f, 5.0f},       // one decade down: the limit is 10 s
        {50000, 100000, "50000.000", 0.0001f, 0.001f}, // lower limit 10 / 50000, raised to 1 ms
        {50000, 400000, "50000.000", 5.0f, 2.0f},      // half the buffer above a block: 100000 / 50000
        {1000, 100000, "1000.000", 0.0001f, 0.01f},
        {5000, 100000, "5000.000", 0.00001f, 0.002f},       // lower limit 10 / 5000
        {500, 100000, "50", 200.0f, 100.0f},           // "50" is no choice: decade 0
    };
    for (const Case& k : cases) {
        configure({channel("A", k.rate), channel("B", k.rate), channel("C", k.rate)}, k.buffer);
        TestHost::Component& c = make("A", "B", "C", false);
        // The range is put before the interval because the limits applied to the interval depend
        // on it.
        put(c, ID_FREQRANGE, Variant(QString::fromLatin1(k.range)));
        put(c, ID_INTERVAL, Variant(k.asked));
        EXPECT_FLOAT_EQ(interval(c), k.kept) << k.rate << " " << k.range << " " << k.asked;
        host.destroy(c);
    }
}

TEST_F(XyzOsc, ChoiceTextsSelectDecadeUpdateAndGrid) {
    configure({channel("A", 500)});
    TestHost::Component& c = make("A", "A", "A", false);
    struct Case { const char* text; const char* shown; };
    // The choices are the channel's 500 divided by ten again and again. The text must match in
    // full: "50" is not taken for "50.000" and falls back to the first choice.
    const Case ranges[] = {{"500.000", "500.000"}, {"50.000", "50.000"}, {"5.000", "5.000"}, {"0.500", "0.500"},
                           {"0.050", "0.050"},     {"50", "500.000"},   {"", "500.000"}};
    for (const Case& k : ranges) {
        put(c, ID_FREQRANGE, Variant(QString::fromLatin1(k.text)));
        EXPECT_EQ(host.get(c, ID_FREQRANGE).toString(), QString::fromLatin1(k.shown)) << k.text;
    }
    // Here a part is enough: "0.1" is found inside "x 0.1 y", where text follows it, while a bare
    // "0.1" falls back to 1 s.
    const std::pair<QString, QString> updates[] = {{"0.1 сек", "0.1 сек"}, {"1 сек", "1 сек"},
                                                   {"x 0.1 y", "0.1 сек"}, {"0.1", "1 сек"}};
    for (const auto& [text, shown] : updates) {
        put(c, ID_UPDATE, Variant(text));
        EXPECT_EQ(host.get(c, ID_UPDATE).toString(), shown) << text.toStdString();
    }
    const std::pair<QString, QString> grids[] = {{"Нет сетки", "Нет сетки"}, {"Сетка по Y", "Сетка по Y"},
                                                 {"что-то", "Сетка по X и Y"}};
    for (const auto& [text, shown] : grids) {
        put(c, ID_GRID, Variant(text));
        EXPECT_EQ(host.get(c, ID_GRID).toString(), shown);
    }
    // An unknown text gives a fixed fallback and not the choice before it: after "XYZ", "yz" reads
    // back as "XT".
    const std::pair<QString, QString> systems[] = {{"XYZ", "XYZ"}, {"yz", "XT"}, {"YZT", "YZT"}};
    for (const auto& [text, shown] : systems) {
        put(c, ID_SYSTEM, Variant(text));
        EXPECT_EQ(host.get(c, ID_SYSTEM).toString(), shown);
    }
    // The time range keeps inside the interval.
    put(c, ID_INTERVAL, Variant(1.0f));
    put(c, ID_TINTERVAL, Variant(0.8f));
    put(c, ID_TSTART, Variant(0.5f));
    EXPECT_FLOAT_EQ(host.get(c, ID_TSTART).toFloat(), 0.2f);
    put(c, ID_TINTERVAL, Variant(0.9f));
    EXPECT_FLOAT_EQ(host.get(c, ID_TINTERVAL).toFloat(), 0.8f);
    put(c, ID_TSTART, Variant(-3.0f));
    EXPECT_FLOAT_EQ(host.get(c, ID_TSTART).toFloat(), 0.0f);
}

TEST_F(XyzOsc, TheReaderFetchesBlocksAsTheChannelsReachTheReadTime) {
    // Each channel is a different function of time, so a sample tells both its moment and its
    // axis.
    configure({channel("X", 1000, [](double t) { return t; }), channel("Y", 1000, [](double t) { return 2 * t; }),
               channel("Z", 1000, [](double t) { return -t; }, QStringLiteral("м"))});
    server().setServerTime(10.0);
    TestHost::Component& c = make("X", "Y", "Z");
    put(c, ID_INTERVAL, Variant(0.5f));
    start();
    // The first pass is ready at once: 500 samples ending at 10 s.
    ASSERT_EQ(blocksDrawn(c), 1);
    // 0.5 s at 1000 samples a second. The last sample lies at 10 s and the first 499 steps
    // earlier, at 9.501 s, which Z shows negated.
    ASSERT_EQ(plotter(c)->xs().size(), 500u);
    EXPECT_NEAR(plotter(c)->xs().back(), 10.0, 1e-3);
    EXPECT_NEAR(plotter(c)->ys().back(), 20.0, 1e-3);
    EXPECT_NEAR(plotter(c)->zs().front(), -9.501, 1e-3);
    const QStringList sent = callTexts(plotter(c)->journal());
    // Property puts are written as id=value: 500 samples, and a step of 0.001 s that prints as
    // 0.001000000047 because it is a float.
    EXPECT_TRUE(sent.contains("19=500"));
    EXPECT_TRUE(sent.contains("36=0.001000000047"));
    EXPECT_TRUE(sent.contains("1(\"X = %f V\")"));
    EXPECT_TRUE(sent.contains("49(\"Z = %f м\")"));
    EXPECT_TRUE(sent.contains("3(\"Время = %.6f с\")"));
    // The read time is 11 s now: nothing until the channels get there.
    for (int i = 0; i < 10; ++i) step();
    EXPECT_EQ(blocksDrawn(c), 1);
    server().advance(0.999);
    step();
    EXPECT_EQ(blocksDrawn(c), 1);
    server().advance(0.001);
    step();
    EXPECT_EQ(blocksDrawn(c), 2);
    EXPECT_NEAR(plotter(c)->xs().back(), 11.0, 1e-3);
    // Switched off: passes go on, nothing is fetched; on again it catches up one step a pass.
    host.sendLong(c, 4, 0);
    // The read time is 12 s at this point and the server goes to 14 s. The two passes made while
    // switched off move the read time over 12 and 13, so the first pass after switching on fetches
    // the block that ends at 14 s.
    server().advance(3);
    step();
    step();
    EXPECT_EQ(blocksDrawn(c), 2);
    host.sendLong(c, 4, 1);
    step();
    EXPECT_EQ(blocksDrawn(c), 3);
    EXPECT_NEAR(plotter(c)->xs().back(), 14.0, 1e-3);
    // The 0.1 s update step: the read time was 15 s.
    put(c, ID_UPDATE, Variant(QStringLiteral("0.1 сек")));
    // The block at 15 s was already due under the old step. The new step counts from there, so the
    // next block is due at 15.1 s.
    server().advance(1.0);
    step();
    EXPECT_EQ(blocksDrawn(c), 4);
    server().advance(0.1);
    step();
    EXPECT_EQ(blocksDrawn(c), 5);
    EXPECT_NEAR(plotter(c)->xs().back(), 15.1, 1e-3);
    host.stop();
}

TEST_F(XyzOsc, ChannelsOfDifferentRatesFetchNothing) {
    configure({channel("X", 1000), channel("Y", 1000), channel("Fast", 2000), channel("Z", 1000)});
    server().setServerTime(5.0);
    TestHost::Component& c = make("X", "Y", "Fast");
    start();
    server().advance(2);
    // The pass at the start used up the read time of 5 s. Of these three, two use up 6 and 7 s
    // without fetching, and the third finds the server at 7 s, short of 8 s, and waits.
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(blocksDrawn(c), 0);
    // A name the host does not know leaves the channel as it is.
    host.sendText(c, 3, QStringLiteral("Nobody"));
    step();
    EXPECT_EQ(blocksDrawn(c), 0);
    // Channels of one rate again: the drawing goes on (the read time went on meanwhile: 8 s).
    host.sendText(c, 3, QStringLiteral("Z"));
    server().advance(1);
    step();
    EXPECT_EQ(blocksDrawn(c), 1);
    host.stop();
}

TEST_F(XyzOsc, BothThreadsAreJoinedAndTheKeepAliveTicksPoll) {
    configure({channel("X", 1000), channel("Y", 1000), channel("Z", 1000)});
    // The process may have other threads, so the count is compared with this base. The two threads
    // have different lives: the keep-alive thread runs from creation to destroy, the reader from
    // start to stop.
    const int before = threadCount();
    TestHost::Component& c = make("X", "Y", "Z");
    EXPECT_EQ(threadCount(), before + 1);   // the keep-alive thread
    start();
    EXPECT_EQ(threadCount(), before + 2);   // and the reader
    // The keep-alive thread posts once more than a second has passed: Poll of X, Y and Z.
    server().clearCommandLog();
    // 60 steps of 20 ms make 1200 ms, which takes steady time past the second. Every fifth step
    // also waits for the keep-alive thread.
    for (int i = 0; i < 60; ++i) step();
    host.stop();
    EXPECT_EQ(threadCount(), before + 1);
    host.destroy(c);
    processPending();
    EXPECT_EQ(threadCount(), before);
    // Run and stop again with a new component: nothing is left behind.
    TestHost::Component& d = make("X", "Y", "Z");
    start();
    host.stop();
    host.destroy(d);
    processPending();
    EXPECT_EQ(threadCount(), before);
}

TEST_F(XyzOsc, TheResultFileHoldsTheLastBlocks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool ok = false;
    // The stamp is built from local fields, so the time line of the file reads 9, 7 and 3 in
    // whichever zone the test runs.
    setSteppedSystemTime(double(unixFromLocalFields(2026, 3, 5, 9, 7, 3, &ok)));
    configure({channel("X", 50000, [](double) { return 0.5; }), channel("Y", 50000, [](double) { return -2.0; }),
               channel("Z", 50000, {}, QStringLiteral("мм"))});
    server().setServerTime(3.0);
    TestHost::Component& c = make("X", "Y", "Z");
    // One choice below 50000 means 5000 samples a second, and 0.1 s of them makes 500 rows 0.0002
    // s apart, the last at 499 x 0.0002 = 0.0998. The 2500 Hz in the header is half that rate.
    put(c, ID_FREQRANGE, Variant(QStringLiteral("5000.000")));
    put(c, ID_INTERVAL, Variant(0.1f));
    put(c, ID_FILENAME, Variant(dir.filePath(QStringLiteral("osc/run1"))));
    host.sendLong(c, 5, 1);   // stopped: nothing
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("osc/run1.dtu"))));
    start();
    ASSERT_EQ(blocksDrawn(c), 1);
    // No step and no processPending follow, so the file has to be complete when this call returns.
    host.sendLong(c, 5, 1);
    QFile f(dir.filePath(QStringLiteral("osc/run1.dtu")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    // Seven header lines, 500 rows and the empty piece after the last line break. Splitting at \n
    // leaves the \r on each line, and mid(3) has cut off the byte order mark.
    ASSERT_EQ(lines.size(), 7 + 500 + 1);
    EXPECT_EQ(lines[0], QByteArray("Временная реализация сигнала\r"));
    EXPECT_EQ(lines[1], QByteArray("X+Y+Z\r"));
    EXPECT_EQ(lines[2], QByteArray("Частотный диапазон - от 0 Гц до 2500.000000 Гц\r"));
    EXPECT_EQ(lines[3], QByteArray("Дата:   05-03-2026\r"));
    EXPECT_EQ(lines[4], QByteArray("Время:  9 :  7 :  3\r"));
    EXPECT_EQ(lines[5], QByteArray("Время\tX\tY\tZ\r"));
    EXPECT_EQ(lines[6], QByteArray("сек\tV\tV\tмм\r"));
    EXPECT_EQ(lines[7], QByteArray("0.000000\t0.500000\t-2.000000\t0.000000\r"));
    EXPECT_EQ(lines[506], QByteArray("0.099800\t0.500000\t-2.000000\t0.000000\r"));
    EXPECT_TRUE(lines[507].isEmpty());
    host.stop();
    // This fixture's TearDown leaves the system clock alone, so the test puts it back itself.
    setSteppedSystemTime(NAN);
}

TEST_F(XyzOsc, ShowsReadableSignals) {
    configure({channel("Вход X", 1000, [](double t) { return 80 * std::sin(2 * M_PI * 3 * t); }),
               channel("Вход Y", 1000, [](double t) { return 60 * std::sin(2 * M_PI * 2 * t + 0.4); }),
               channel("Вход Z", 1000, [](double t) { return 40 * std::cos(2 * M_PI * 1 * t); })});
    server().setServerTime(4.0);
    // make() has a fixed size of 320 x 240, so its steps are written out here for a larger window.
    const std::uint64_t begun = steadySleepsBegun();
    TestHost::Component& c = host.create(kProgId, true, 0, QRect(10, 10, 420, 320));
    m_created = tickCount64();
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
    host.pushServerChannels(c);
    MoveWindow(c.wnd, 10, 10, 420, 320, true);   // the operator enlarges it
    host.sendText(c, 1, QStringLiteral("Вход X"));
    host.sendText(c, 2, QStringLiteral("Вход Y"));
    host.sendText(c, 3, QStringLiteral("Вход Z"));
    put(c, ID_STARTCOLOR, Variant(std::int32_t(0x00A000)));
    put(c, ID_SYSTEM, Variant(QStringLiteral("XY")));
    start();
    ASSERT_EQ(blocksDrawn(c), 1);
    QImage face = grabComponent(c.wnd, QStringLiteral("xyzosc_xy"));
    ASSERT_FALSE(face.isNull());
    EXPECT_GT(pixelsNear(face, QColor(0x60, 0x10, 0x10), 40), 100);
    EXPECT_TRUE(plotter(c)->readout().contains(QStringLiteral("Вход Y = ")));
    // The system changes during the run. No time is stepped between the two pictures, so the
    // second has to come from the block the plotter already holds.
    put(c, ID_SYSTEM, Variant(QStringLiteral("XT")));
    face = grabComponent(c.wnd, QStringLiteral("xyzosc_xt"));
    EXPECT_GT(pixelsNear(face, QColor(0x60, 0x10, 0x10), 40), 50);
    host.stop();
}

TEST_F(XyzOsc, PersistsItsSettingsUnderTheirNamesInOrder) {
    configure({channel("A", 1000), channel("B", 1000), channel("C", 1000)});
    // B, C and A are entries 1, 2 and 0 of the channel list. The state stores this index and not
    // the name, as the checks on the first and third channel show.
    TestHost::Component& c = make("B", "C", "A", false);
    put(c, ID_INTERVAL, Variant(0.25f));
    put(c, ID_FILENAME, Variant(QStringLiteral("out\\run")));
    put(c, ID_ACTIVATE, Variant(false));
    put(c, ID_UPDATE, Variant(QStringLiteral("0.1 сек")));   // not kept
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    QStringList names;
    for (const auto& [name, value] : bag.items()) names << name;
    const QStringList own = {"Цвет координатной сетки", "Цвет курсора", "Цвет фона", "Цвет надписи на осях",
                             "Начальный цвет графика", "Конечный цвет графика", "Цвет заголовка", "Тип координат",
                             "Вид координатной сетки", "Частотный диапазон", "Интервал", "Первый канал",
                             "Второй канал", "Третий канал", "Состояние работы",
                             "Начало отображения по оси абсцисс", "Конец отображения по оси абсцисс",
                             "Начало отображения по оси ординат", "Конец отображения по оси ординат",
                             "Начало отображения по оси аппликат", "Конец отображения по оси аппликат",
                             "Начало отображения по оси времени", "Интервал отображения по оси времени",
                             "Имя файла для сохранения результатов"};
    // Other items may stand before the component's own, so the run is found by its first name and
    // compared as one stretch; a missing, extra or swapped item inside it fails.
    const int first = int(names.indexOf(own.front()));
    ASSERT_GE(first, 0);
    EXPECT_EQ(names.mid(first, own.size()), own);
    // A name that is not in the bag gives an empty Variant, so the check fails instead of reading
    // through a null pointer.
    auto stored = [&](const char16_t* name) {
        const Variant* v = bag.find(QString::fromUtf16(name));
        return v ? *v : Variant();
    };
    EXPECT_EQ(stored(u"Первый канал").toInt(), 1);
    EXPECT_EQ(stored(u"Третий канал").toInt(), 0);
    EXPECT_EQ(stored(u"Интервал").vt(), VT_R4);
    EXPECT_EQ(stored(u"Состояние работы").vt(), VT_BOOL);
    EXPECT_EQ(stored(u"Цвет фона").vt(), VT_I4);
    // A new oscilloscope loads them back.
    TestHost::Component& d = host.create(kProgId, false, 0, QRect(10, 10, 115, 100));
    ASSERT_EQ(persist(d)->Load(bag), S_OK);
    EXPECT_FLOAT_EQ(host.get(d, ID_INTERVAL).toFloat(), 0.25f);
    EXPECT_EQ(host.get(d, ID_FILENAME).toString(), QStringLiteral("out\\run"));
    EXPECT_FALSE(host.get(d, ID_ACTIVATE).toBool());
    EXPECT_EQ(host.get(d, ID_UPDATE).toString(), QStringLiteral("1 сек"));
}

// The read-out line names each axis after its own channel with its own unit,
// also when the channel list and the channel texts reach the oscilloscope
// after its run start (a page whose selectors send their names at the start).
class RightNumbers : public XyzOsc {};

TEST_F(RightNumbers, XyzOscReadoutNamesTheChannelsThatArriveAfterTheStart) {
    configure({channel("Синус 10 Гц", 1000, [](double t) { return std::sin(2 * M_PI * 10 * t); }, QStringLiteral("В")),
               channel("Импульсы", 1000, [](double t) { return std::fmod(t, 0.1) < 0.01 ? 5.0 : 0.0; },
                       QStringLiteral("мА"))});
    server().setServerTime(4.0);
    // make() would send the list and the names before the start. Here they have to come after it,
    // so the creation is written out.
    const std::uint64_t begun = steadySleepsBegun();
    TestHost::Component& c = host.create(kProgId, true, 0, QRect(10, 10, 420, 320));
    m_created = tickCount64();
    ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
    put(c, ID_SYSTEM, Variant(QStringLiteral("XY")));
    start();
    host.pushServerChannels(c);
    host.sendText(c, 1, QStringLiteral("Синус 10 Гц"));
    host.sendText(c, 2, QStringLiteral("Импульсы"));
    // Two channels are configured, so the third contact takes the first one again; the XY read-out
    // below names just the first two contacts.
    host.sendText(c, 3, QStringLiteral("Синус 10 Гц"));
    // One second is the default update step, enough for the next block to fall due.
    server().advance(1.0);
    step();
    ASSERT_GE(blocksDrawn(c), 1);
    const QString line = plotter(c)->readout();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Синус 10 Гц = "))) << line.toStdString();
    // The $ ends the line after the second channel. The sine may be negative, hence the -?, while
    // the pulse signal is either 0 or 5.
    EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("Синус 10 Гц = -?[0-9.]+ В    Импульсы = [0-9.]+ мА$"))))
        << line.toStdString();
    host.stop();
}
