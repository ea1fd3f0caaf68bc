// The channel survey block through the test host, on the stepped data-server
// and steady clocks: what a survey sends for a channel whose properties are set
// in the server, surveys on request (pulse, method, channel text), the automatic
// mode's status while the channel's time runs, stands or goes back, SynchroType
// and its persistence, exact name matching, and the threads (the module's tick
// thread, one channel-poll thread per instance, closing one leaving the others).
#include "../level_test_support.h"

#include <kuv/persist.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.ChanActivity.1");
enum : DISPID { GetWorkingTime = 1, GetChannelTime = 2, SynchroType = 3, Timeout = 4, Synchro = 5 };
// Contact 8 of the probe collects the survey values and contact 4 the status, so the helpers below
// can tell them apart by pin alone.
constexpr std::int32_t kSurveyed = 8, kStatus = 4;   // probe contacts
const QString kOnRequest = QStringLiteral("По запросу");
const QString kAuto = QStringLiteral("Авто (1 с)");

// The numeric properties all differ, so two outputs sent in the wrong order cannot pass unnoticed.
flux::FluxChannelConfig described() {
    flux::FluxChannelConfig c = fluxChannel(QStringLiteral("Вибрация"), 1000, flux::makeCounter(1));
    c.unit = QStringLiteral("мм/с");
    c.maxLevel = 7.5f;
    c.minLevel = -2.5f;
    c.reference = 0.001f;
    c.offset = 0.25f;
    c.sensitivity = 3.5f;
    c.group = QStringLiteral("Группа А");
    c.infoFile = QStringLiteral("C:\\info\\vib.txt");
    c.status = flux::fluxStatusWord(1, 2, 3);
    return c;
}

class ChanActivity : public ::testing::Test {
protected:
    // Steady time is switched to stepping before any block exists, because the blocks' threads
    // sleep on that clock. The server starts at 100 s, with the surveyed channel second in its
    // list.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvChanActivity"));
        setSteppedSteadyTime(true);
        steppedServer({fluxChannel(QStringLiteral("Другой"), 10, nullptr), described()}, 100.0);
    }
    void TearDown() override {
        releaseServer();
        setSteppedSteadyTime(false);
    }
    // A block with every survey output on one probe contact and the status on another.
    Rig make(const QString& channel = QStringLiteral("Вибрация;")) {
        RigLinks links;
        // Outputs 3 to 18 are sixteen contacts. Number 13 is the status, and the other fifteen
        // match the fifteen entries of expected().
        for (std::int32_t out = 3; out <= 18; ++out) links.push_back({out, out == 13 ? kStatus : kSurveyed});
        Rig r = makeRig(host, kProgId, links);
        // Counts the live blocks. tick() and the wait below expect one shared tick thread plus one
        // poll thread for each block, so the number must be kept in step whenever a block is
        // destroyed.
        ++m_instances;
        host.pushServerChannels(*r.block);
        // Choosing a known channel surveys at once, so after the default call the sink already
        // holds one survey. Tests that count surveys clear it first.
        if (!channel.isEmpty()) host.sendText(*r.block, 1, channel);
        EXPECT_TRUE(waitForSteadySleepers(1 + m_instances));
        return r;
    }
    // One second of steady time: the tick thread and every channel-poll thread pass once.
    void tick() { stepSteady(1000, 1 + m_instances); }
    // The survey outputs received so far: floats as "%g", texts as they are.
    static std::vector<QString> surveyed(const Probe& p) {
        // Keeps the order of arrival, so comparing with expected() checks the sequence of the
        // outputs as well as their values.
        std::vector<QString> out;
        for (const Received& got : p.received) {
            if (got.pin != kSurveyed) continue;
            out.push_back(got.member == DISPID_KUV_REFRESHDATAU ? got.text : QString::asprintf("%g", got.asFloat()));
        }
        return out;
    }
    // The times pass through float before they are printed, as the received values do. The last
    // three entries are the arguments of fluxStatusWord(1, 2, 3) in reverse order.
    static std::vector<QString> expected(double channelTime, double serverTime = 100.0) {
        return {QString::asprintf("%g", float(serverTime)), QString::asprintf("%g", float(channelTime)),
                QStringLiteral("1000"), QStringLiteral("мм/с"), QStringLiteral("7.5"), QStringLiteral("-2.5"),
                QStringLiteral("0.001"), QStringLiteral("0.25"), QStringLiteral("C:\\info\\vib.txt"),
                QStringLiteral("3.5"), QStringLiteral("Вибрация"), QStringLiteral("Группа А"),
                QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")};
    }
    float callFloat(const Rig& r, DISPID id) {
        Variant v;
        EXPECT_EQ(host.call(*r.block, id, {}, &v), S_OK);
        return v.toFloat();
    }
    static std::vector<std::int32_t> statuses(const Probe& p) {
        std::vector<std::int32_t> out;
        for (const auto& [value, type] : wordsOn(p, kStatus)) {
            EXPECT_EQ(type, VT_KUV_LONG);
            out.push_back(value);
        }
        return out;
    }
    TestHost host;
    int m_instances = 0;
};

} // namespace

TEST_F(ChanActivity, SurveysOnRequest) {
    Rig r = make(QString());
    host.sendText(*r.block, 1, QStringLiteral("Вибрация;"));
    EXPECT_EQ(surveyed(*r.sink), expected(100.0)) << "a channel text surveys at once, in design too";

    struct Case {
        const char* what;
        bool running;
        const char* type;
        std::int32_t word;   // into contact 2, or 0x7fffffff for the Synchro method
        bool surveys;
    };
    constexpr std::int32_t kMethod = 0x7fffffff;
    // The pulse and the method follow opposite rules: a pulse works outside a run too but needs
    // the on-request type, while the method works with either type but needs a run. Only the
    // integer 1 is a pulse. The bits of 1.0f, sent under the integer code, read as 1065353216 and
    // do nothing.
    const Case cases[] = {
        {"pulse on request", true, "По запросу", 1, true},
        {"pulse 1.0 as a float", true, "По запросу", floatBits(1.0f), false},
        {"pulse 2", true, "По запросу", 2, false},
        {"pulse in automatic mode", true, "Авто (1 с)", 1, false},
        {"pulse outside a run", false, "По запросу", 1, true},
        {"method on request", true, "По запросу", kMethod, true},
        {"method in automatic mode", true, "Авто (1 с)", kMethod, true},
        {"method outside a run", false, "По запросу", kMethod, false},
    };
    for (const Case& c : cases) {
        if (c.running) host.start();
        host.put(*r.block, SynchroType, Variant(QString::fromUtf8(c.type)));
        // Moves the server on in each case, so a survey holding the time of an earlier case would
        // not match.
        fluxServer().advance(0.5);
        r.sink->clear();
        if (c.word == kMethod) host.call(*r.block, Synchro, {});
        else sendWord(*r.block, 2, c.word, VT_KUV_LONG);
        const double now = fluxServer().serverTime();
        const bool autoMode = QString::fromUtf8(c.type) == kAuto;
        // In automatic mode the survey sends the channel time the ticks keep (0 after the run start).
        EXPECT_EQ(surveyed(*r.sink), c.surveys ? expected(autoMode ? 0.0 : now, now) : std::vector<QString>{})
            << c.what;
        if (c.running) host.stop();
    }
    EXPECT_FLOAT_EQ(callFloat(r, GetWorkingTime), 0.0f) << "the run's stop clears it";
    // Choosing the channel again surveys outside a run, which sets the working time to the
    // server's present time.
    host.sendText(*r.block, 1, QStringLiteral("Вибрация;"));
    EXPECT_FLOAT_EQ(callFloat(r, GetWorkingTime), float(fluxServer().serverTime()));
}

TEST_F(ChanActivity, StatusFollowsTheChannelTime) {
    Rig r = make();
    host.put(*r.block, SynchroType, Variant(kAuto));
    // A tick is one second of steady time, so a Timeout of 3 is reached on the third tick without
    // progress.
    host.put(*r.block, Timeout, Variant(3.0f));
    tick();
    // The survey made when the channel was chosen went to the other contact, so it does not
    // disturb this count.
    EXPECT_EQ(statuses(*r.sink), std::vector<std::int32_t>{0}) << "outside a run every tick says 0";

    host.start();
    r.sink->clear();
    tick();   // the first tick of a run surveys at once
    EXPECT_EQ(surveyed(*r.sink), expected(100.0));
    EXPECT_EQ(statuses(*r.sink), std::vector<std::int32_t>{1});

    struct Step {
        double advance;       // server seconds before the tick
        std::vector<std::int32_t> status;
        bool survey;
    };
    // Progress is counted in whole seconds of channel time. From 100 the steps lead to 100, 100.5
    // and 100.9, all still second 100 and therefore idle; 101.1 is second 101, which brings status
    // 1 and a survey.
    const Step steps[] = {
        {0.0, {}, false},  {0.5, {}, false},  {0.4, {0}, false},   // the third idle tick reaches Timeout
        {0.0, {0}, false},                                          // and so on while it stands
        {0.2, {1}, true},                                           // a whole second since the last survey
    };
    for (const Step& s : steps) {
        r.sink->clear();
        fluxServer().advance(s.advance);
        tick();
        EXPECT_EQ(statuses(*r.sink), s.status) << s.advance;
        EXPECT_EQ(!surveyed(*r.sink).empty(), s.survey) << s.advance;
    }
    EXPECT_FLOAT_EQ(callFloat(r, GetChannelTime), 101.0f) << "the whole second";

    // The clock restarts: status 1 at once, surveys again a second later.
    r.sink->clear();
    // Going back from 101.1 to 0.5 counts as a change, so the status is 1, but the whole second is
    // now 0 and no survey is sent.
    fluxServer().setServerTime(0.5);
    tick();
    EXPECT_EQ(statuses(*r.sink), std::vector<std::int32_t>{1});
    EXPECT_TRUE(surveyed(*r.sink).empty());
    r.sink->clear();
    fluxServer().advance(1.0);
    tick();
    EXPECT_EQ(statuses(*r.sink), std::vector<std::int32_t>{1});
    // At server time 1.5 the channel time sent is the whole second, 1, while the server time keeps
    // its fraction.
    EXPECT_EQ(surveyed(*r.sink), expected(1.0, 1.5));
}

TEST_F(ChanActivity, NamesMatchExactlyAndAnUnknownNameKeepsTheChannel) {
    Rig r = make(QString());
    struct Case {
        const char* text;
        bool surveys;
    };
    // The order of the rows matters. The first two run before any channel has been chosen, so
    // there is nothing to survey; the last surveys only because the row before it chose a channel.
    const Case cases[] = {
        {"вибрация;", false},          // letter case counts here
        {"", false},
        {"Вибрация;Другой;", true},
        {"Нет такого;", true},         // the previous channel stays
    };
    for (const Case& c : cases) {
        r.sink->clear();
        host.sendText(*r.block, 1, QString::fromUtf8(c.text));
        EXPECT_EQ(!surveyed(*r.sink).empty(), c.surveys) << c.text;
    }
}

TEST_F(ChanActivity, SynchroTypeTextsAndPersistence) {
    TestHost::Component& c = host.create(kProgId);
    EXPECT_EQ(host.get(c, SynchroType).toString(), kOnRequest);
    EXPECT_FLOAT_EQ(host.get(c, Timeout).toFloat(), 5.0f);
    // The last pair comes directly after the automatic type, so it shows that an unmatched text
    // resets the property to on request and does not leave it as it was.
    const std::pair<QString, QString> cases[] = {
        {kAuto, kAuto}, {kOnRequest, kOnRequest}, {QStringLiteral("авто (1 с)"), kOnRequest},
        {kAuto, kAuto}, {QStringLiteral("Что-то"), kOnRequest},
    };
    for (const auto& [set, got] : cases) {
        host.put(c, SynchroType, Variant(set));
        EXPECT_EQ(host.get(c, SynchroType).toString(), got) << set.toStdString();
    }
    host.put(c, Timeout, Variant(-2.0f));
    EXPECT_FLOAT_EQ(host.get(c, Timeout).toFloat(), -2.0f) << "any value is kept";

    host.put(c, SynchroType, Variant(kAuto));
    host.put(c, Timeout, Variant(2.5f));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    // The type is stored as a number, 1 for automatic and 0 for on request, and not as its text.
    EXPECT_EQ(bag.find(QStringLiteral("Тип выдачи информации"))->toInt(), 1);
    EXPECT_DOUBLE_EQ(bag.find(QStringLiteral("Таймаут"))->toDouble(), 2.5);
    // A new block starts with on request and 5 s, so the values read after the load can only come
    // from the bag.
    TestHost::Component& other = host.create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, SynchroType).toString(), kAuto) << "a loaded SynchroType is kept";
    EXPECT_FLOAT_EQ(host.get(other, Timeout).toFloat(), 2.5f);

    bag.set(QStringLiteral("Тип выдачи информации"), Variant(std::int32_t(7)));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, SynchroType).toString(), kOnRequest) << "an unknown stored type reads as 0";
    PropertyBag again;
    // Saving again shows that the unknown 7 was replaced in the block's state and not merely
    // displayed as on request.
    ASSERT_EQ(persist(other)->Save(again), S_OK);
    EXPECT_EQ(again.find(QStringLiteral("Тип выдачи информации"))->toInt(), 0);
}

TEST_F(ChanActivity, ClosingOneInstanceEndsOnlyItsOwnThreads) {
    // The tick thread exists only while the module has blocks: none before the first, one shared
    // by two, and none again after the last is destroyed.
    EXPECT_EQ(threadsNamed("kuv-chansurvey"), 0);
    Rig a = make();
    Rig b = make();
    EXPECT_EQ(threadsNamed("kuv-chansurvey"), 1);
    EXPECT_EQ(threadsNamed("kuv-chanpoll"), 2);
    for (const Rig* r : {&a, &b}) host.put(*r->block, SynchroType, Variant(kAuto));
    host.start();
    tick();
    EXPECT_EQ(statuses(*a.sink), std::vector<std::int32_t>{1});
    EXPECT_EQ(statuses(*b.sink), std::vector<std::int32_t>{1});

    host.destroy(*a.block);
    // Must come before the next tick(), which would otherwise wait for the poll thread that has
    // just ended.
    --m_instances;
    EXPECT_EQ(threadsNamed("kuv-chansurvey"), 1);
    EXPECT_EQ(threadsNamed("kuv-chanpoll"), 1);
    fluxServer().advance(1.0);
    tick();
    // The sink was not cleared, so this is the first status followed by the new one. The server
    // moved on by a full second, hence 1 again.
    EXPECT_EQ(statuses(*b.sink), (std::vector<std::int32_t>{1, 1})) << "the other still ticks";
    // Only the block was destroyed; its probe remains and can still be read, and it received
    // nothing more.
    EXPECT_EQ(statuses(*a.sink), std::vector<std::int32_t>{1});

    host.destroy(*b.block);
    m_instances = 0;
    EXPECT_EQ(threadsNamed("kuv-chansurvey"), 0);
    EXPECT_EQ(threadsNamed("kuv-chanpoll"), 0);
}
