// The FOR and WHILE loop blocks through the test host.
#include <test_host.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

// A loop body: what comes in on contact 2 is counted, and a report goes back
// on contact 1 at once (a float from `reports` in turn, else a pulse).
class Body : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Passes a failed creation on as -1 before any contact is added.
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Тело")) == -1) return -1;
        AddContact(1, QStringLiteral("Отчёт"), QString(), 1, 0.3f, CONTACT_OUTPUT, OUT_ALL, VALUE_LONG, true, true, false);
        AddContact(2, QStringLiteral("Вход"), QString(), 0, 0.6f, CONTACT_INPUT, IN_ALL, VALUE_LONG, true, false, false);
        return 0;
    }
    std::int32_t RefreshData(std::int32_t w, std::int32_t pin, const QString& text, std::int32_t value,
                             std::int32_t type) override {
        // The report is sent from inside this call, so the loop gets it while its own send to the
        // body is still under way. A loop that started the next pass right there would nest one
        // call deeper with every pass.
        if (pin == 2) {
            ++passes;
            if (keep) seen.push_back(bitsFloat(value));
            // The span between the lowest and the highest frame address shows how far the stack
            // depth varied over all passes; nested passes would widen it each time.
            const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            lowest = std::min(lowest, frame);
            highest = std::max(highest, frame);
            if (report) {
                if (reports.empty()) SendLong(1, 1);
                else SendFloat(1, reports[std::size_t(passes - 1) % reports.size()]);
            }
        }
        return CKuvBasicOle::RefreshData(w, pin, text, value, type);
    }

    bool report = true;
    // Switched off in the long runs, where storing every value would only cost memory.
    bool keep = true;
    std::vector<float> reports;
    std::vector<float> seen;
    std::int64_t passes = 0;
    // Opposite extremes, so the first pass sets both.
    std::uintptr_t lowest = UINTPTR_MAX, highest = 0;
};

// Adds no entries of its own and chains to the table of the base class. The static local is built
// once, at the first call.
const DispatchTable& Body::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DBody"), {});
    return t;
}

// Handles messages and timers until done() or the time is up.
bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        processPending(5);
    }
    return true;
}

// Keeps only the value words, in order of arrival; types and texts are left out.
std::vector<std::int32_t> longs(const Probe& p) {
    std::vector<std::int32_t> v;
    for (const Received& r : p.received) v.push_back(r.value);
    return v;
}

// SetUp only registers the modules. Each test calls build itself, since it chooses the kind of
// loop, and some build several times on one host.
class Loops : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvCycleFor"));
        registerComponentModule(QStringLiteral("KuvCycleWhile"));
    }
    // A loop with its body (contact 4 -> body -> contact 2) and a probe on its end output;
    // those of an earlier build go.
    void build(const char* progId) {
        for (TestHost::Component* c : {loop, bodyC, endC})
            if (c) host.destroy(*c);
        loop = &host.create(QString::fromLatin1(progId));
        body = &host.createLocal<Body>(QStringLiteral("Kuv.TestBody.1"), true, 0, &bodyC);
        // These two links form the ring; without the second the loop would never hear that a pass
        // is over.
        host.link(*loop, 4, *bodyC, 2);
        host.link(*bodyC, 1, *loop, 2);
        end = &host.createProbe(true, 0, &endC);
        host.link(*loop, 5, *endC, 4);
    }

    TestHost host;
    TestHost::Component* loop = nullptr;
    Body* body = nullptr;
    TestHost::Component* bodyC = nullptr;
    Probe* end = nullptr;
    TestHost::Component* endC = nullptr;
};

} // namespace

TEST_F(Loops, RegistrationAndContacts) {
    build("Kuv.CycleFor.1");
    TestHost::Component& w = host.create(QStringLiteral("Kuv.CycleWhile.1"), false);
    // Unlike the loop from build, these two have no links, as only their announced contacts and
    // captions are read.
    TestHost::Component& f = host.create(QStringLiteral("Kuv.CycleFor.1"), false);
    struct Row { TestHost::Component* c; std::int32_t n; const char* name; const char* description; std::int32_t type; };
    const Row rows[] = {
        {&f, 1, "Значение", "Начальное значение переменной цикла", IN_SIGNAL},
        {&f, 2, "Импульс", "Импульс окончания такта цикла", IN_ALL},
        {&f, 3, "Импульс", "Импульс прерывания цикла", IN_BOOL},
        {&f, 4, "Выход", "Выходная переменная в тело цикла", OUT_SIGNAL},
        {&f, 5, "Импульс", "Импульс об окончании цикла", OUT_BOOL},
        {&f, 6, "", "Контакт связи с менеджером свойств", IN_MANAGE},
        {&w, 1, "Импульс", "Импульс начала цикла", IN_BOOL},
        {&w, 2, "Значение", "Входное значение переменной цикла", IN_SIGNAL},
        {&w, 3, "Импульс", "Импульс прерывания цикла", IN_BOOL},
        {&w, 4, "Импульс", "Импульс начала следующего такта цикла", OUT_BOOL},
        {&w, 5, "Импульс", "Импульс об окончании цикла", OUT_BOOL},
    };
    for (const Row& r : rows) {
        const AnnouncedContact& a = host.contacts[std::int32_t(r.c->wnd)].at(r.n);
        EXPECT_EQ(a.name, QString::fromUtf8(r.name)) << r.n;
        EXPECT_EQ(a.description, QString::fromUtf8(r.description)) << r.n;
        EXPECT_EQ(a.contactType, r.type) << r.n;
    }
    // Only the beginning is compared, because something not fixed by this test follows the
    // underscore.
    EXPECT_TRUE(host.get(f, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Цикл FOR_")));
    EXPECT_TRUE(host.get(w, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Цикл WHILE_")));
}

// The pass count is held to at least 1, so 0 and -5 both read back as 1, and a negative delay
// becomes 0. The increment may be negative and stays as set.
TEST_F(Loops, ForPropertiesFollowTheirRules) {
    build("Kuv.CycleFor.1");
    struct Case { DISPID id; Variant set; Variant read; };
    const Case cases[] = {
        {1, Variant(std::int32_t(0)), Variant(std::int32_t(1))},
        {1, Variant(std::int32_t(-5)), Variant(std::int32_t(1))},
        {1, Variant(std::int32_t(7)), Variant(std::int32_t(7))},
        {2, Variant(-2.5f), Variant(-2.5f)},
        {3, Variant(-1.0f), Variant(0.0f)},
        {3, Variant(0.25f), Variant(0.25f)},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(host.put(*loop, k.id, k.set), S_OK);
        // Compared as doubles so that long and float rows share one check; 2.5 and 0.25 are exact
        // in binary, so equality is fine.
        EXPECT_EQ(host.get(*loop, k.id).toDouble(), k.read.toDouble()) << k.id;
    }
}

// Three passes with increment 2: a start at 10 gives 10, 12, 14, and a start at -1 gives -1, 1, 3.
// The start value itself is the first one sent, and the increment is added between passes.
TEST_F(Loops, ForStepsTheValueThroughTheBody) {
    build("Kuv.CycleFor.1");
    host.put(*loop, 1, Variant(std::int32_t(3)));
    host.put(*loop, 2, Variant(2.0f));
    host.start();
    host.sendFloat(*loop, 1, 10.0f);
    EXPECT_EQ(body->seen, (std::vector<float>{10, 12, 14}));
    EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{0, 1}));   // reset at the start, pulse at the end
    for (const Received& r : end->received) EXPECT_EQ(r.type, VT_KUV_LONG);
    // The loop is idle again: a new start runs it again.
    body->seen.clear();
    host.sendValue(*loop, 1, floatBits(-1.0f), VT_KUV_LONG);   // the word is read as a float
    EXPECT_EQ(body->seen, (std::vector<float>{-1, 1, 3}));
}

TEST_F(Loops, ForIgnoresAStartWhileActiveAndActsOnlyWhileRunning) {
    build("Kuv.CycleFor.1");
    host.put(*loop, 1, Variant(std::int32_t(3)));
    // With the body silent the loop halts after each pass, and the test plays the reports itself.
    body->report = false;
    host.sendFloat(*loop, 1, 1.0f);
    EXPECT_TRUE(body->seen.empty()) << "design mode";
    host.start();
    host.sendFloat(*loop, 1, 1.0f);
    // The first start still waits for its report, so 5.0 is dropped and neither restarts the loop
    // nor changes its value.
    host.sendFloat(*loop, 1, 5.0f);
    EXPECT_EQ(body->seen, (std::vector<float>{1}));
    // Reports go by records too.
    ValueRecord any;
    host.sendRecord(*loop, 2, &any);
    EXPECT_EQ(body->seen, (std::vector<float>{1, 1}));
    // A zero long is a report as well. The start gave pass 1, the record pass 2, and this one pass
    // 3.
    host.sendLong(*loop, 2, 0);
    EXPECT_EQ(body->seen, (std::vector<float>{1, 1, 1}));
    // The third report finds all three passes done, so it brings the end pulse instead of another
    // value.
    host.sendLong(*loop, 2, 0);
    EXPECT_EQ(body->seen.size(), 3u);
    EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(Loops, BreakEndsTheLoopAndAlwaysPulses) {
    for (const char* progId : {"Kuv.CycleFor.1", "Kuv.CycleWhile.1"}) {
        SCOPED_TRACE(progId);
        build(progId);
        host.start();
        // Drops whatever reached the probe while the loop was built and started.
        end->clear();
        host.sendLong(*loop, 3, 0);
        EXPECT_TRUE(end->received.empty());
        host.sendLong(*loop, 3, 1);                  // no loop running: still the pulse
        EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{1}));
        body->report = false;
        // Property 1 is the pass count of the FOR loop and the threshold of the WHILE loop; 5
        // keeps either of them from being finished after one pass.
        host.put(*loop, 1, Variant(std::int32_t(5)));
        host.sendLong(*loop, 1, 1);
        ASSERT_EQ(body->passes, 1);
        host.sendFloat(*loop, 3, 0.5f);              // any non-zero word
        host.sendLong(*loop, 2, 1);                  // a late report starts nothing
        EXPECT_EQ(body->passes, 1);
        EXPECT_EQ(end->received.back().value, 1);
        host.stop();
    }
}

// Leaving run makes the WHILE block pulse its end output even though no loop was started here,
// while the FOR block sends nothing. Both probes are cleared after the start, so only the stop is
// measured.
TEST_F(Loops, LeavingRunEndsTheWhileLoopWithItsPulseButNotTheForLoop) {
    build("Kuv.CycleWhile.1");
    TestHost::Component& f = host.create(QStringLiteral("Kuv.CycleFor.1"));
    Probe& fend = host.createProbe();
    host.link(f, 5, host.componentOf(fend), 4);
    host.start();
    end->clear();
    fend.clear();
    host.stop();
    EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(fend.received.empty());
    // Entering run with no loop active sends nothing.
    end->clear();
    host.start();
    EXPECT_TRUE(end->received.empty());
}

// The limit counts as crossed when it is met exactly. With threshold 5 and reports 1, 3, 5 the
// third pass is the last; in the falling mode 9, 6, 5 also ends at the third. The last row has
// threshold 0, where -1 and -2 keep the loop going and 0.5 ends it.
TEST_F(Loops, WhileRunsUntilTheThresholdIsCrossed) {
    struct Case {
        const char* mode;
        float threshold;
        std::vector<float> reports;
        std::int64_t passes;
    };
    const Case cases[] = {
        {"По превышению порога", 5, {1, 3, 5}, 3},   // ends when a value reaches the threshold
        {"По превышению порога", 5, {7}, 1},
        {"По принижению порога", 5, {9, 6, 5}, 3},   // ends when a value falls to it
        {"По принижению порога", 5, {4.9f}, 1},
        {"что-то иное", 0, {-1, -2, 0.5f}, 3},       // any other text: the first mode
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        build("Kuv.CycleWhile.1");
        host.put(*loop, 1, Variant(k.threshold));
        host.put(*loop, 3, Variant(QString::fromUtf8(k.mode)));
        body->reports = k.reports;
        host.start();
        end->clear();
        host.sendFloat(*loop, 1, 1.0f);              // a float 1.0 is no start pulse
        EXPECT_EQ(body->passes, 0);
        host.sendLong(*loop, 1, 1);
        // Checked straight after the send with no messages handled in between: without a delay the
        // whole loop runs before sendLong returns.
        EXPECT_EQ(body->passes, k.passes);
        EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{1}));
        host.stop();
    }
}

// The mode is set and read as text but saved as a number, 1 for the falling mode. A stored number
// without a mode, such as 7, gives the first mode.
TEST_F(Loops, WhileStopModeTexts) {
    build("Kuv.CycleWhile.1");
    EXPECT_EQ(host.get(*loop, 3).toString(), QStringLiteral("По превышению порога"));
    host.put(*loop, 3, Variant(QStringLiteral("По принижению порога")));
    EXPECT_EQ(host.get(*loop, 3).toString(), QStringLiteral("По принижению порога"));
    PropertyBag bag;
    auto* persist = dynamic_cast<IPersistPropertyBag*>(loop->control.get());
    ASSERT_EQ(persist->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Остановка цикла"))->toInt(), 1);
    bag.set(QStringLiteral("Остановка цикла"), Variant(std::int32_t(7)));
    ASSERT_EQ(persist->Load(bag), S_OK);
    EXPECT_EQ(host.get(*loop, 3).toString(), QStringLiteral("По превышению порога"));
    // Only the whole text selects the falling mode; its beginning alone does not.
    host.put(*loop, 3, Variant(QStringLiteral("По принижению")));
    EXPECT_EQ(host.get(*loop, 3).toString(), QStringLiteral("По превышению порога"));
}

// Saves a changed FOR loop and loads the state into a fresh one. The stored version decides
// whether the block's own properties are read at all.
TEST_F(Loops, OwnPropertiesPersistFromVersion3On) {
    build("Kuv.CycleFor.1");
    host.put(*loop, 1, Variant(std::int32_t(9)));
    host.put(*loop, 2, Variant(0.5f));
    host.put(*loop, 3, Variant(1.5f));
    PropertyBag bag;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(loop->control.get())->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Количество циклов"))->toInt(), 9);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Инкремент входного значения"))->toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Задержка выполнения следующего такта цикла"))->toFloat(), 1.5f);
    TestHost::Component& other = host.create(QStringLiteral("Kuv.CycleFor.1"), false);
    auto* persist = dynamic_cast<IPersistPropertyBag*>(other.control.get());
    // This copy still holds all three own properties, and only its version is lower. The count
    // staying at 1 instead of 9 shows that they are skipped because of the version.
    PropertyBag old = bag;
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x20000)));
    ASSERT_EQ(persist->Load(old), S_OK);
    EXPECT_EQ(host.get(other, 1).toInt(), 1) << "an older state has none of the own properties";
    // A loaded count obeys the same lower limit as one that is put: 0 becomes 1, while the delay
    // of 1.5 is taken as stored.
    bag.set(QStringLiteral("Количество циклов"), Variant(std::int32_t(0)));
    ASSERT_EQ(persist->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, 1).toInt(), 1);
    EXPECT_FLOAT_EQ(host.get(other, 3).toFloat(), 1.5f);
}

TEST_F(Loops, ADelayedNextPassComesOncePerReport) {
    build("Kuv.CycleFor.1");
    host.put(*loop, 1, Variant(std::int32_t(3)));
    // The delay is in seconds, so each wait lasts about 30 ms.
    host.put(*loop, 3, Variant(0.03f));
    host.start();
    QElapsedTimer t;
    t.start();
    host.sendFloat(*loop, 1, 0.0f);
    EXPECT_EQ(body->passes, 1);
    ASSERT_TRUE(waitFor([&] { return body->passes == 2; }));
    // The limits lie a little below the nominal times, 25 for one wait of 30 ms and 55 for two, so
    // that coarse timers do not fail the test.
    EXPECT_GE(t.elapsed(), 25);
    ASSERT_TRUE(waitFor([&] { return end->received.size() == 2; }));
    EXPECT_GE(t.elapsed(), 55);
    // Longer than two more delays: a stray second tick for the same report would show up here as
    // an extra pass.
    processPending(80);
    EXPECT_EQ(body->passes, 3);
    EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{0, 1}));
}

// The report 1 stays below the threshold 10, so after pass 1 the loop would go on in 30 ms. The
// break arrives during that wait, and 100 ms later there is still no second pass.
TEST_F(Loops, ABreakEndsAPendingWait) {
    build("Kuv.CycleWhile.1");
    host.put(*loop, 1, Variant(10.0f));
    host.put(*loop, 2, Variant(0.03f));
    body->reports = {1};
    host.start();
    host.sendLong(*loop, 1, 1);
    ASSERT_EQ(body->passes, 1);
    host.sendLong(*loop, 3, 1);
    processPending(100);
    EXPECT_EQ(body->passes, 1);
    EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{1}));
    // A tick message from elsewhere than the block itself is ignored.
    SendMessage(loop->wnd, WM_USER + 1, 0, 0);
    EXPECT_EQ(body->passes, 1);
    // With the block's own window in wParam the message is accepted as a tick and a pass follows
    // at once, here even after the break.
    SendMessage(loop->wnd, WM_USER + 1, WPARAM(loop->wnd), 0);
    EXPECT_EQ(body->passes, 2);
}

TEST_F(Loops, AMillionPassesRunWithoutGrowingTheStack) {
    build("Kuv.CycleFor.1");
    body->keep = false;
    host.put(*loop, 1, Variant(std::int32_t(1000000)));
    host.put(*loop, 2, Variant(1.0f));
    host.start();
    host.sendFloat(*loop, 1, 0.0f);
    // No messages are handled between the send and this check, so all the passes have run inside
    // the one sendFloat call.
    EXPECT_EQ(body->passes, 1000000);
    EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{0, 1}));
    // Every pass reached the body at the same depth.
    EXPECT_LT(body->highest - body->lowest, 4096u);
}

TEST_F(Loops, TheWhileLoopIteratesToo) {
    build("Kuv.CycleWhile.1");
    body->keep = false;
    // Only the last of the 300000 reports reaches the threshold of 1, so the loop must end at
    // exactly that pass. This relies on the default mode, which stops when a value rises to the
    // threshold.
    std::vector<float> reports(300000, 0.0f);
    reports.back() = 1.0f;
    body->reports = reports;
    host.put(*loop, 1, Variant(1.0f));
    host.start();
    host.sendLong(*loop, 1, 1);
    EXPECT_EQ(body->passes, 300000);
    EXPECT_EQ(longs(*end), (std::vector<std::int32_t>{1}));
    EXPECT_LT(body->highest - body->lowest, 4096u);
}
