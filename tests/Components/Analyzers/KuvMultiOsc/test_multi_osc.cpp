// The multi-channel oscilloscope through the test host, with the chart stand-in
// as its inner control and a stepped data server: channel choice, the interval
// limits, the X range kept with the chart (either side may change it), the
// trigger, the refresh timer, colours and decimation texts, persistence and the
// signal file.
#include <component_rig.h>

#include <Flux.h>
#include <ResultFile.h>
#include <TracefieldCtrl.h>

#include <kuv/commdlg.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::tracefield;

namespace {

const QString kProgId = QStringLiteral("Kuv.MultiOsc.1");
// Property numbers, not contact numbers: the interval is property 4 but contact 3, the X start
// property 5 but contact 4. Calls to put and get take these, the send calls take contacts.
enum : DISPID {
    ID_SETCHANNELLIST = 1, ID_INTERVAL = 4, ID_XSTART = 5, ID_XINTERVAL = 6, ID_YSTART = 7, ID_YINTERVAL = 8,
    ID_UPDATE = 9, ID_SYNCHRO = 10, ID_SYNCHROLEVEL = 11, ID_ACTIVATE = 12, ID_AUTOSCALE = 13, ID_FILENAME = 15,
    ID_GRAPHCOLORS = 16, ID_DECIMATION = 17,
};

// One name can occur several times in a bag, as the graph colours do; occurrence counts from 0. An
// absent entry gives an empty Variant, so the caller's comparison fails instead of a null pointer
// being read.
Variant valueIn(const PropertyBag& bag, const QString& name, int occurrence = 0) {
    const Variant* v = bag.find(name, occurrence);
    return v ? *v : Variant();
}

// Threads of the process that bear a name.
int threadsNamed(const char* name) {
    // Linux lists each thread as a directory whose comm file holds the name and a newline, hence
    // the trim. The kernel keeps at most 15 characters, which "KuvMultiOscFile" just fills; a
    // longer name would never match. A thread that ends between the listing and the open is simply
    // not counted.
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++n;
    }
    return n;
}

// One server for the whole process: its channels, clock and injected faults outlive a test unless
// they are reset.
flux::FluxServer& server() { return flux::FluxServer::instance(); }

flux::FluxChannelConfig channel(const QString& name, double rate, std::shared_ptr<flux::FluxSource> source,
                                const QString& unit = QStringLiteral("g")) {
    flux::FluxChannelConfig c;
    c.name = name;
    c.unit = unit;
    c.frequency = rate;
    c.source = std::move(source);
    return c;
}

class MultiOsc : public ::testing::Test {
protected:
    // Steady time is stepped before any component exists, so the refresh timers run only when a
    // test moves the time. The two counters run in opposite directions, so their samples cannot be
    // mistaken for each other, and Slow has a hundredth of their rate to show limits counted in
    // samples.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvMultiOsc"));
        registerTracefieldControl();
        setSteppedSteadyTime(true);
        configure({channel(QStringLiteral("A"), 1000, flux::makeCounter(1)),
                   channel(QStringLiteral("B"), 1000, flux::makeCounter(-1), QStringLiteral("V")),
                   channel(QStringLiteral("Slow"), 10, flux::makeCounter(1))});
    }
    // All of this is state of the process, not of the fixture. The dialog answerer in particular
    // may hold references to locals of the test that has just ended.
    void TearDown() override {
        server().clearFaults();
        server().setClock(flux::FluxClock::RealTime);
        setSteppedSteadyTime(false);
        setFileDialogAnswerer(nullptr);
    }
    // Leaves the server with a history of "at" seconds and a clock that stands still until advance
    // is called. Two refreshes in a row therefore read the same samples, which lets the tests
    // compare data exactly.
    static void configure(const std::vector<flux::FluxChannelConfig>& channels, double at = 100.0) {
        flux::FluxConfig cfg;
        cfg.channels = channels;
        server().setClock(flux::FluxClock::Stepped);
        server().configure(cfg);
        server().restart(1.7e9);
        server().advance(at);
    }
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 300, 200));
        host.pushServerChannels(c);
        return c;
    }
    // The chart is the child window with identifier 1001; a component made for design has no such
    // child.
    static TracefieldCtrl* chart(const TestHost::Component& c) {
        return TracefieldCtrl::fromWindow(GetDlgItem(c.wnd, 1001));
    }
    // Steady time for the window timers.
    static void wait(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    // One refresh (the period after a put of Update is 1 s).
    void pass(const TestHost::Component&) { wait(1000); }
    // Running, with a channel text and interval.
    TestHost::Component& running(const QString& channels, float interval) {
        TestHost::Component& c = make();
        host.put(c, ID_INTERVAL, Variant(interval));
        host.sendText(c, 1, channels);
        host.start();
        return c;
    }
    TestHost host;
};

// Sample numbers ending at last, each multiplied by step: counterRun(100000, -1, 3) gives -99998,
// -99999, -100000. Numbers of this size are exact in float, so the tests can compare with
// equality.
std::vector<float> counterRun(double last, double step, int n) {
    std::vector<float> v;
    v.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = float((last - (n - 1 - i)) * step);
    return v;
}

} // namespace

TEST_F(MultiOsc, ChosenChannelsAreDrawnInTheOrderOfTheTextUnknownNamesLeftOut) {
    TestHost::Component& c = running(QStringLiteral("B;Nothing;A;"), 0.02f);
    pass(c);
    TracefieldCtrl* ch = chart(c);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(ch->GetGraphs(), 2);
    // rate x interval, truncated: 0.02f is a little below 0.02.
    const int n = int(std::trunc(1000 * double(0.02f)));
    EXPECT_EQ(ch->GetPoints(), n);
    const auto& g = ch->graphs();
    // Counter channels: sample n of A is n, of B -n; the newest is at the channel time.
    const double newest = std::round(server().serverTime() * 1000);
    EXPECT_EQ(g[0].data, counterRun(newest, -1, n));
    EXPECT_EQ(g[1].data, counterRun(newest, 1, n));
    EXPECT_EQ(g[0].format, QStringLiteral("B = %.2f V"));
    EXPECT_EQ(g[1].format, QStringLiteral("A = %.2f g"));
    EXPECT_EQ(ch->xFormat(), QStringLiteral("Time %.6f сек"));
    EXPECT_EQ(ch->GetXUnit(), QStringLiteral("t"));
    EXPECT_EQ(ch->GetYUnit(), QStringLiteral("y"));

    // No channel at all: one trace, hidden.
    host.sendText(c, 1, QStringLiteral("Nothing"));
    pass(c);
    EXPECT_EQ(ch->GetGraphs(), 1);
    EXPECT_FALSE(ch->graphs()[0].shown);
}

TEST_F(MultiOsc, TheIntervalIsKeptBetweenTenSamplesAndHalfWhatTheServerKeeps) {
    // The limit is in samples: half the server's buffer, but no more than 500000. At 1000 samples
    // a second that is at most 500 s.
    const double kept = std::min(server().bufferLength(0) / 2, 500000);
    struct Case {
        const char* what;
        const char* channels;
        float interval;
        float expected;
    };
    // The lower limit is also in samples: ten of them last 0.01 s at 1000 a second and 1 s at 10 a
    // second.
    const Case cases[] = {
        {"0 is raised to ten samples", "A", 0.0f, 0.01f},
        {"ten samples of a slow channel", "Slow", 0.0f, 1.0f},
        {"within the limits", "A", 0.5f, 0.5f},
        {"above half of what is kept", "A", 1e6f, float(kept / 1000.0)},
    };
    for (const Case& k : cases) {
        TestHost::Component& c = running(QString::fromUtf8(k.channels), k.interval);
        pass(c);
        EXPECT_FLOAT_EQ(host.get(c, ID_INTERVAL).toFloat(), k.expected) << k.what;
        // The std::string makes this a comparison of the text; two char pointers would be compared
        // by address.
        const double rate = k.channels == std::string("Slow") ? 10 : 1000;
        // The points are truncated from the float interval: 0.01f is slightly below 0.01, so the
        // raised interval still gives 9 points, not 10.
        EXPECT_EQ(chart(c)->GetPoints(), std::int32_t(std::trunc(rate * double(k.expected)))) << k.what;
        EXPECT_DOUBLE_EQ(chart(c)->GetXLast(), double(k.expected)) << k.what;
        // Each case gets a new component, because a limited interval is written back to the
        // property and would carry over to the next case.
        host.stop();
        host.destroy(c);
    }
}

TEST_F(MultiOsc, AUserZoomIsAdoptedAndALaterPutIsPushedAndCutToTheInterval) {
    TestHost::Component& c = running(QStringLiteral("A"), 1.0f);
    pass(c);
    TracefieldCtrl* ch = chart(c);
    EXPECT_DOUBLE_EQ(ch->GetXStart(), 0.0);
    EXPECT_DOUBLE_EQ(ch->GetXLength(), 1.0);
    // The operator zooms in the chart.
    ch->SetXStart(0.25);
    ch->SetXLength(0.5);
    ch->SetYStart(-3);
    ch->SetYLength(6);
    pass(c);
    EXPECT_FLOAT_EQ(host.get(c, ID_XSTART).toFloat(), 0.25f);
    EXPECT_FLOAT_EQ(host.get(c, ID_XINTERVAL).toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(host.get(c, ID_YSTART).toFloat(), -3.0f);
    EXPECT_FLOAT_EQ(host.get(c, ID_YINTERVAL).toFloat(), 6.0f);
    // The component's put wins again: X start at most interval - X length.
    host.put(c, ID_XSTART, Variant(0.75f));
    EXPECT_FLOAT_EQ(host.get(c, ID_XSTART).toFloat(), 0.5f);
    // The chart has the limited start before any refresh. The following pass then checks that the
    // refresh does not take an older range back from the chart.
    EXPECT_DOUBLE_EQ(ch->GetXStart(), 0.5);
    pass(c);
    EXPECT_DOUBLE_EQ(ch->GetXStart(), 0.5);
    EXPECT_DOUBLE_EQ(ch->GetXLength(), 0.5);
    // Contact 4 moves the start; the length is cut so that both fit.
    host.sendFloat(c, 4, 0.8f);
    pass(c);
    EXPECT_NEAR(ch->GetXStart(), 0.8, 1e-6);
    EXPECT_NEAR(ch->GetXLength(), 0.2, 1e-6);
    // Contact 3: a new interval shows all of it from 0 at the next pass.
    host.sendFloat(c, 3, 0.5f);
    pass(c);
    EXPECT_DOUBLE_EQ(ch->GetXLast(), 0.5);
    EXPECT_DOUBLE_EQ(ch->GetXStart(), 0.0);
    EXPECT_DOUBLE_EQ(ch->GetXLength(), 0.5);
    EXPECT_EQ(ch->GetPoints(), 500);
    // Y from contacts 6 and 7 goes to the chart at once while on.
    host.sendFloat(c, 6, -1.0f);
    host.sendFloat(c, 7, 2.0f);
    EXPECT_DOUBLE_EQ(ch->GetYStart(), -1.0);
    EXPECT_DOUBLE_EQ(ch->GetYLength(), 2.0);
}

TEST_F(MultiOsc, TheTriggerStartsEachTraceAtItsFirstRiseAboveTheLevel) {
    // A: a ramp that rises through the level in the first half of the block read; B: always below it.
    configure({channel(QStringLiteral("A"), 1000, flux::makeFunction([](double t) { return t - 99.971; })),
               channel(QStringLiteral("B"), 1000, flux::makeConstant(-1))});
    TestHost::Component& c = make();
    host.put(c, ID_INTERVAL, Variant(0.02f));
    host.put(c, ID_SYNCHRO, Variant(true));
    host.put(c, ID_SYNCHROLEVEL, Variant(0.0f));
    host.sendText(c, 1, QStringLiteral("A;B"));
    host.start();
    pass(c);
    TracefieldCtrl* ch = chart(c);
    ASSERT_EQ(ch->GetGraphs(), 2);
    // Twice the points read, ending at the channel time; the trace is n of them.
    const int n = int(std::trunc(1000 * double(0.02f)));
    ASSERT_EQ(ch->GetPoints(), n);
    std::vector<float> block(std::size_t(2 * n));
    // The test reads the same block itself and searches it independently. This works because the
    // server clock stands still between the refresh and this read.
    CDFlux& f = host.flux();
    const double t = f.GetChannelTime(0);
    ASSERT_EQ(f.GetChannelData(0, 0, t, 2 * n, block.data()), 0);
    // The search begins at 1 because a rise needs a sample before it, and ends before n so that n
    // points from the start still fit in the 2n read. The start stays 0 when nothing is found.
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (block[std::size_t(i)] > 0.0f && block[std::size_t(i)] > block[std::size_t(i - 1)]) {
            start = i;
            break;
        }
    // Makes sure the trigger has something to do: a start at 0 would look the same as no trigger.
    // The 38 samples cover about 99.963 to 100 s and the ramp crosses zero at 99.971, about 8
    // samples in.
    ASSERT_GT(start, 5);
    EXPECT_EQ(ch->graphs()[0].data, std::vector<float>(block.begin() + start, block.begin() + start + n));
    // B never rises above the level: it starts where A did.
    std::vector<float> flat(std::size_t(2 * n));
    ASSERT_EQ(f.GetChannelData(1, 0, f.GetChannelTime(1), 2 * n, flat.data()), 0);
    EXPECT_EQ(ch->graphs()[1].data, std::vector<float>(flat.begin() + start, flat.begin() + start + n));

    // A read twice as long as the trace must fit the buffer: with the trigger a
    // trace has at most 250000 points.
    if (server().bufferLength(0) / 2 > 250000) {
        host.put(c, ID_INTERVAL, Variant(400.0f));
        pass(c);
        EXPECT_EQ(ch->GetPoints(), 250000);
    }
}

TEST_F(MultiOsc, ANewUpdatePeriodRestartsTheTimerAtTheNextPass) {
    TestHost::Component& c = running(QStringLiteral("A"), 0.01f);
    TracefieldCtrl* ch = chart(c);
    // With a single channel each refresh hands the chart one set of data, so these journal entries
    // count the refreshes.
    auto passes = [&] {
        int n = 0;
        for (const JournalEntry& e : ch->journal().entries()) n += e.id == TF_SETDATA;
        return n;
    };
    ch->clearJournal();
    // One millisecond short of the period and then the last one pins the period to exactly 1 s.
    wait(999);
    EXPECT_EQ(passes(), 0);
    wait(1);
    EXPECT_EQ(passes(), 1);
    // The property reads back at once, but the running timer keeps its old period of 1 s until it
    // fires once more.
    host.put(c, ID_UPDATE, Variant(QStringLiteral("0.1 сек")));
    EXPECT_EQ(host.get(c, ID_UPDATE).toString(), QStringLiteral("0.1 сек"));
    wait(1000);   // the pass that restarts the timer
    ch->clearJournal();
    // One period at a time, so that each timer message is handled before the next falls due.
    for (int i = 0; i < 5; ++i) wait(100);
    EXPECT_EQ(passes(), 5);
    // Off through contact 2: no more passes; 1 switches it on again.
    host.sendLong(c, 2, 0);
    ch->clearJournal();
    wait(1000);
    EXPECT_EQ(passes(), 0);
    host.sendLong(c, 2, 1);
    // The shorter period has survived the switch off and on: one refresh after 100 ms, not after a
    // second.
    wait(100);
    EXPECT_EQ(passes(), 1);
    // Stopped: nothing.
    host.stop();
    ch->clearJournal();
    wait(1000);
    EXPECT_EQ(passes(), 0);
}

TEST_F(MultiOsc, AFailedReadShowsAGapNotAnotherChannelsSamples) {
    TestHost::Component& c = running(QStringLiteral("A;B"), 0.01f);
    server().injectReadErrors(-1, flux::FLUX_READ_ERROR, 1);
    pass(c);
    // One failure is injected for two channels. A keeps its samples and every point of B is NaN;
    // samples of A left in a shared buffer would show up here as numbers.
    const auto& g = chart(c)->graphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_FALSE(std::isnan(g[0].data[0]));
    for (float v : g[1].data) EXPECT_TRUE(std::isnan(v));
}

TEST_F(MultiOsc, PropertyTexts) {
    TestHost::Component& c = make();
    struct Case {
        const char* put;
        const char* get;
    };
    // The value is rounded to a power of ten on the logarithm: 30 has 1.48 and becomes 10, 40 has
    // 1.60 and becomes 100. Zero, negative numbers and text that is no number give 100, and the
    // top is 10 to the power 9.
    const Case decimations[] = {{"1000", "1000"}, {"1", "1"}, {"30", "10"}, {"40", "100"}, {"0", "100"},
                                {"-10", "100"}, {"x", "100"}, {"1e30", "1000000000"}};
    for (const Case& d : decimations) {
        host.put(c, ID_DECIMATION, Variant(QString::fromUtf8(d.put)));
        EXPECT_EQ(host.get(c, ID_DECIMATION).toString(), QString::fromUtf8(d.get)) << d.put;
    }
    EXPECT_EQ(host.get(c, ID_UPDATE).toString(), QStringLiteral("1 сек"));
    host.put(c, ID_UPDATE, Variant(QStringLiteral("0.1 сек")));
    EXPECT_EQ(host.get(c, ID_UPDATE).toString(), QStringLiteral("0.1 сек"));
    // An unknown text does not leave the previous 0.1 s in place but goes back to 1 s.
    host.put(c, ID_UPDATE, Variant(QStringLiteral("0.1 sec")));
    EXPECT_EQ(host.get(c, ID_UPDATE).toString(), QStringLiteral("1 сек"));

    // 61 colours: the first 60 taken; text after the last ";" ignored.
    QString colors;
    // Colours 1000 to 1060; the list read back ends with 1059, and neither the 61st nor the
    // unfinished 77 appears.
    for (int i = 0; i < 61; ++i) colors += QString::number(1000 + i) + u';';
    host.put(c, ID_GRAPHCOLORS, Variant(colors + QStringLiteral("77")));
    QString expected;
    for (int i = 0; i < 60; ++i) expected += QString::number(1000 + i) + u';';
    EXPECT_EQ(host.get(c, ID_GRAPHCOLORS).toString(), expected);

    host.put(c, ID_ACTIVATE, Variant(true));
    EXPECT_TRUE(host.get(c, ID_ACTIVATE).toBool());
    host.put(c, ID_AUTOSCALE, Variant(false));
    EXPECT_FALSE(host.get(c, ID_AUTOSCALE).toBool());
}

TEST_F(MultiOsc, ColoursGoToTheChartAtRunAndComeBackWhenTheOperatorChangesThem) {
    TestHost::Component& c = make();
    // Three colours for two channels: the third has no trace, yet must still be there after the
    // operator's change below.
    host.put(c, ID_GRAPHCOLORS, Variant(QStringLiteral("11;22;33;")));
    host.put(c, ID_INTERVAL, Variant(0.01f));
    host.sendText(c, 1, QStringLiteral("A;B"));
    host.start();
    pass(c);
    TracefieldCtrl* ch = chart(c);
    ASSERT_EQ(ch->GetGraphs(), 2);
    EXPECT_EQ(ch->graphs()[0].color, 11u);
    EXPECT_EQ(ch->graphs()[1].color, 22u);
    // Stands for the operator choosing a colour. 0x00FF00 is 65280 in decimal, and the property
    // shows it without a refresh in between.
    ch->chooseGraphColor(1, 0x00FF00);
    EXPECT_TRUE(host.get(c, ID_GRAPHCOLORS).toString().startsWith(QStringLiteral("11;65280;33;")));
}

TEST_F(MultiOsc, SettingsAreSavedUnderTheirNamesAndLoadedBack) {
    TestHost::Component& a = make(false);
    host.put(a, ID_INTERVAL, Variant(2.5f));
    host.put(a, ID_DECIMATION, Variant(QStringLiteral("100")));
    host.put(a, ID_SYNCHRO, Variant(true));
    host.put(a, ID_SYNCHROLEVEL, Variant(0.75f));
    host.put(a, ID_FILENAME, Variant(QStringLiteral("data")));
    host.put(a, ID_GRAPHCOLORS, Variant(QStringLiteral("5;6;")));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    // The bag holds the exponent, not the text: a decimation of 100 is saved as 2.
    EXPECT_EQ(valueIn(bag, QStringLiteral("Частота")).toInt(), 2);
    EXPECT_FLOAT_EQ(valueIn(bag, QStringLiteral("Интервал")).toFloat(), 2.5f);
    EXPECT_EQ(valueIn(bag, QStringLiteral("Цвет графика"), 1).toInt(), 6);
    // All 60 colours are saved under the same name, the last as occurrence 59. Only two were
    // given, so the others keep the default 255.
    EXPECT_EQ(valueIn(bag, QStringLiteral("Цвет графика"), 59).toInt(), 255);
    EXPECT_EQ(valueIn(bag, QStringLiteral("Имя файла для записи результатов")).toString(), QStringLiteral("data"));
    // Loading into a second, untouched component shows that the values come from the bag and not
    // from the instance that saved them.
    TestHost::Component& b = make(false);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_FLOAT_EQ(host.get(b, ID_INTERVAL).toFloat(), 2.5f);
    EXPECT_EQ(host.get(b, ID_DECIMATION).toString(), QStringLiteral("100"));
    EXPECT_TRUE(host.get(b, ID_SYNCHRO).toBool());
    EXPECT_FLOAT_EQ(host.get(b, ID_SYNCHROLEVEL).toFloat(), 0.75f);
    EXPECT_EQ(host.get(b, ID_FILENAME).toString(), QStringLiteral("data"));
    EXPECT_TRUE(host.get(b, ID_GRAPHCOLORS).toString().startsWith(QStringLiteral("5;6;255;")));
}

// ---- the signal file ------------------------------------------------------------------------------

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up in the caller's check of
// the content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(MultiOsc, TheSignalFileHoldsTheLatestSamplesOfEveryShownChannel) {
    QTemporaryDir tmp;
    // The file name set below is relative, so it depends on this directory. It goes up one level
    // and back into the temporary directory, then into "sub", which the test does not create; the
    // ".dtu" is not given either. The component must supply both.
    ASSERT_TRUE(setWinCurrentDirectory(tmp.path()));
    configure({channel(QStringLiteral("A"), 10, flux::makeCounter(1)),
               channel(QStringLiteral("B"), 10, flux::makeCounter(-0.5), QStringLiteral("V"))});
    TestHost::Component& c = make();
    host.put(c, ID_INTERVAL, Variant(1.0f));
    host.put(c, ID_FILENAME, Variant(QStringLiteral("..") + QDir::separator() + QFileInfo(tmp.path()).fileName() +
                                     QStringLiteral("/sub/osc")));
    host.sendText(c, 1, QStringLiteral("A;B"));
    host.sendLong(c, 8, 1);   // stopped: no request
    host.start();
    pass(c);
    // Taken on both sides of the request, since the real clock gives the stamp in the file and
    // cannot be stepped.
    const ResultStamp before = ResultStamp::now();
    host.sendLong(c, 8, 1);
    pass(c);
    const ResultStamp after = ResultStamp::now();
    host.stop();
    const QString path = tmp.filePath(QStringLiteral("sub/osc.dtu"));
    const QByteArray text = readAll(path);
    ASSERT_FALSE(text.isEmpty());
    // Rebuilds the whole file, byte for byte, for one stamp: a UTF-8 mark, the title, the
    // frequency range, date, time, then the names, the units and the samples.
    auto expectedAt = [&](const ResultStamp& s) {
        QByteArray expected = "\xEF\xBB\xBF"
                              "Временная реализация сигнала\n\n"
                              "Частотный диапазон - от 0Гц до 10.000000Гц\n";
        expected += QStringLiteral("Дата:   %1-%2-%3\n").arg(s.day, 2, 10, QChar(u'0')).arg(s.month, 2, 10, QChar(u'0'))
                        .arg(s.year, 4).toUtf8();
        // The hour is padded with a space and minutes and seconds with zeros, so five past nine
        // reads " 9:05:00".
        expected += QStringLiteral("m_strTime:  %1:%2:%3\n").arg(s.hour, 2).arg(s.minute, 2, 10, QChar(u'0'))
                        .arg(s.second, 2, 10, QChar(u'0')).toUtf8();
        expected += "m_strTime\tA\tB\nc\tg\tV\n";
        // At 100 s and 10 samples a second the newest is number 1000, so the ten rows hold 991 to
        // 1000 for A and -495.5 to -500 for B, with times from 0 to 0.9.
        const double newest = std::round(server().serverTime() * 10);
        for (int i = 0; i < 10; ++i) {
            const double n = newest - 9 + i;
            // The time is calculated in float and only then widened, because the text must match
            // to the last printed digit.
            expected += QString::asprintf("%f\t%f\t%f\n", double(float(i) * 1.0f / 10.0f), n, -0.5 * n).toUtf8();
        }
        return expected;
    };
    // The file is stamped while the request is served: the clock may pass a second meanwhile.
    if (text != expectedAt(before)) {
        EXPECT_EQ(text, expectedAt(after));
    }
    // Written once per request: a later pass does not write it again.
    QFile::remove(path);
    // A new run with a refresh would write the file again if the request were still pending.
    host.start();
    pass(c);
    host.stop();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MultiOsc, AnEmptyFileNameAsksForAFileOnEveryRequest) {
    QTemporaryDir tmp;
    std::vector<FileDialogRequest> asked;
    // Empty means the operator cancels. The answerer holds it by reference, so setting it later
    // changes what the next dialog returns.
    std::optional<QString> answer;
    setFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    TestHost::Component& c = make();
    host.sendText(c, 1, QStringLiteral("A"));
    host.sendLong(c, 8, 1);   // stopped: no dialog
    EXPECT_TRUE(asked.empty());
    host.start();
    host.sendLong(c, 8, 1);   // cancelled: nothing
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].initial, QStringLiteral("osc.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
    EXPECT_EQ(asked[0].owner, c.wnd);
    answer = tmp.filePath(QStringLiteral("chosen.dtu"));
    host.sendLong(c, 8, 1);
    // Asked again, now with an answer: the earlier dialog did not settle the name for later
    // requests.
    EXPECT_EQ(asked.size(), 2u);
    pass(c);
    host.stop();
    EXPECT_TRUE(readAll(*answer).startsWith("\xEF\xBB\xBF" "Временная реализация сигнала\n"));
}

TEST_F(MultiOsc, TwoRequestsForOneFileAreWrittenOneAfterTheOther) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("o.dtu"));
    TestHost::Component& c = running(QStringLiteral("A"), 0.01f);
    host.put(c, ID_FILENAME, Variant(path));
    host.sendLong(c, 8, 1);
    pass(c);
    // Moves the samples on, so that the two snapshots differ: the newest number goes from 100000
    // to 101000. Without it the file would look the same whichever was written last.
    server().advance(1.0);
    host.sendLong(c, 8, 1);
    pass(c);
    host.destroy(c);   // the writer is done before the component goes
    const QByteArray text = readAll(path);
    // The second snapshot is the one on disk: its newest sample is one second later.
    const QByteArray last = QByteArray::number(std::round(server().serverTime() * 1000), 'f', 6);
    EXPECT_TRUE(text.trimmed().endsWith(last)) << text.right(40).toStdString();
}

TEST_F(MultiOsc, DesignViewDrawsNothingAndTheModuleListsOneClass) {
    TestHost::Component& d = make(false);
    EXPECT_EQ(GetDlgItem(d.wnd, 1001), HWND(0));
    // A design instance has no chart to draw to; two seconds of running give a refresh every
    // chance to reach for one.
    host.start();
    wait(2000);
    host.stop();
    const auto& pins = announced(host, d);
    ASSERT_EQ(pins.size(), 9u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Каналы"));
    EXPECT_EQ(pins.at(8).name, QStringLiteral("Запись"));
}

TEST_F(MultiOsc, InstancesShareOnePollThreadAndTheWriterIsJoinedBeforeTheLastGoes) {
    const char* poll = "kuv-pollwnds";
    const char* writer = "KuvMultiOscFile";
    // No component exists yet, so a thread left by an earlier test would be noticed here and not
    // be counted as this test's own.
    EXPECT_EQ(threadsNamed(poll), 0);
    TestHost::Component& a = make();
    TestHost::Component& b = make();
    EXPECT_EQ(threadsNamed(poll), 1);
    QTemporaryDir tmp;
    host.put(a, ID_FILENAME, Variant(tmp.filePath(QStringLiteral("a"))));
    host.put(a, ID_INTERVAL, Variant(0.02f));
    host.sendText(a, 1, QStringLiteral("A"));
    host.start();
    host.sendLong(a, 8, 1);
    pass(a);
    // Destroyed while the project still runs and just after its file was requested. The thread
    // must have ended and the file must be complete on return, since the checks below do not wait.
    host.destroy(a);
    EXPECT_EQ(threadsNamed(writer), 0);
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("a.dtu"))));
    // The second component still needs the shared thread; only the destruction of the last one
    // ends it.
    EXPECT_EQ(threadsNamed(poll), 1);
    host.stop();
    host.destroy(b);
    EXPECT_EQ(threadsNamed(poll), 0);
}
