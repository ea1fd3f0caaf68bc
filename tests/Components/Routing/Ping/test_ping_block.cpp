// The ping block through the test host. Echoes go to loopback only, inside a
// network namespace each test makes (so its requests can be counted, answers
// switched off and the clock of its time-outs stepped).
#include <component_rig.h>
#include <test_netns.h>
#include <test_threads.h>
#include <test_paths.h>

#include <kuv/module.h>
#include <kuv/registry.h>

#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

// Exercises a block that, on a pulse, sends a number of echo requests to a host and reports 1 or 0
// on its output. Tests of the properties run on the plain fixture; those that send echoes use the
// loopback fixture and skip where the namespace cannot be set up. Results reach the sink while
// pending events are processed, so a test waits by pumping events, not by sleeping. With answers
// off and the clock stepped, a time-out passes just when the test advances the time.
const QString kPing = QStringLiteral("Kuv.PingCtrl.1");
constexpr DISPID HOST = 1, COUNT = 2, TIMEOUT = 3;

// Tests the condition first and then lets events run in short turns until it holds. The limit is
// measured in real time, so it still ends the wait when the stepped clock stands still.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        processPending(2);
    }
    return true;
}

class PingBlock : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvPing")); }
    // Kept apart from SetUp so that a test can first silence the network or count the threads, and
    // can choose a rig that is not operating.
    void build(bool operate = true) {
        rig = makeRig(host, kPing, 2, 4, operate);
        ping = rig.block;
    }
    void pulse(std::int32_t value = 1) { sendWord(*ping, 1, value, VT_KUV_LONG); }
    // The sink is not cleared between runs, so the list is the history of the whole test: two runs
    // without answers give {0, 0}.
    std::vector<std::int32_t> results() const {
        std::vector<std::int32_t> out;
        for (const Received& r : rig.sink->received) out.push_back(r.value);
        return out;
    }

    TestHost host;
    Rig rig;
    TestHost::Component* ping = nullptr;
};

// In a network of the test's own, where the process may have datagram ICMP sockets.
class PingBlockOnLoopback : public PingBlock {
protected:
    // The private network has to be ready before the group range is set, and both come before the
    // module is used. The range covers all group numbers from 0 to 2147483647, which lets the
    // process open ICMP sockets without special rights. GTEST_SKIP in SetUp keeps the test body
    // from running.
    void SetUp() override {
        if (!net.ok()) GTEST_SKIP() << net.reason().toStdString();
        if (!PrivateNetwork::set("ipv4/ping_group_range", "0 2147483647"))
            GTEST_SKIP() << "the namespace's ping_group_range cannot be set";
        PingBlock::SetUp();
    }
    // Gives real time back to the tests that follow, as the stepped clock is not part of the
    // fixture object.
    void TearDown() override { setSteppedSteadyTime(false); }
    // No answers, time-outs on the stepped clock.
    void silence() {
        // The kernel then drops echo requests without replying. They still count as sent, so
        // outEchos() keeps showing the progress of a run.
        ASSERT_TRUE(PrivateNetwork::set("ipv4/icmp_echo_ignore_all", "1"));
        setSteppedSteadyTime(true);
    }
    // The number is a total since the namespace was made, not since the last pulse. After a run of
    // two requests, the next one is number 3.
    bool echosReach(long n) {
        return waitFor([&] { return PrivateNetwork::outEchos() >= n; });
    }
    PrivateNetwork net;
};

} // namespace

// Covers what needs no network: the limits of the properties, the announced contacts and the saved
// state.
TEST_F(PingBlock, PropertiesContactsAndWhatIsSaved) {
    build(false);
    EXPECT_EQ(host.get(*ping, HOST).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(host.get(*ping, COUNT).toInt(), 3);
    EXPECT_EQ(host.get(*ping, TIMEOUT).toInt(), 2000);
    struct Put {
        DISPID id;
        std::int32_t value, kept;
    };
    // Count keeps its value unless the new one is above 0, Timeout unless it is 0 or above.
    const Put puts[] = {{COUNT, 0, 3}, {COUNT, -1, 3}, {COUNT, 5, 5}, {COUNT, 1, 1},
                        {TIMEOUT, -1, 2000}, {TIMEOUT, 0, 0}, {TIMEOUT, 150, 150}};
    // A refused value is no error: put answers S_OK and the old value stays. Each row builds on
    // the one before, so Count goes 3, 3, 5, 1.
    for (const Put& p : puts) {
        EXPECT_EQ(host.put(*ping, p.id, Variant(p.value)), S_OK);
        EXPECT_EQ(host.get(*ping, p.id).toInt(), p.kept) << p.id << " := " << p.value;
    }
    const auto& c = announced(host, *ping);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Синхро"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Импульс для начала пинга"));
    EXPECT_EQ(c.at(1).contactType, IN_BOOL);
    EXPECT_FALSE(c.at(1).flag1);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Состояние"));
    EXPECT_EQ(c.at(2).description, QStringLiteral("Состояние пинга"));
    EXPECT_EQ(c.at(2).contactType, OUT_BOOL);
    EXPECT_FLOAT_EQ(c.at(2).x, 1.0f);
    EXPECT_TRUE(c.at(2).flag1 && c.at(2).flag2);
    EXPECT_EQ(c.at(3).contactType, IN_MANAGE);
    EXPECT_EQ(helpOf(host, *ping), QStringLiteral("Пинг_1"));

    host.put(*ping, HOST, Variant(QStringLiteral("plant-7")));
    PropertyBag bag;
    ASSERT_EQ(persist(*ping)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Имя"))->toString(), QStringLiteral("plant-7"));
    // The saved state holds the host name but neither of the two numbers; the search is by part of
    // the key, so a prefixed key would be found too.
    for (const auto& [name, value] : bag.items())
        EXPECT_FALSE(name.contains(QStringLiteral("Count")) || name.contains(QStringLiteral("Timeout"))) << name.toStdString();
    auto& other = host.create(kPing, false);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, HOST).toString(), QStringLiteral("plant-7"));
    // A state saved by a version that did not keep the name leaves the default.
    PropertyBag old;
    old.set(QStringLiteral("_Version"), Variant(std::int32_t(0x10000)));
    old.set(QStringLiteral("Имя"), Variant(QStringLiteral("ignored")));
    auto& third = host.create(kPing, false);
    persist(third)->Load(old);
    EXPECT_EQ(host.get(third, HOST).toString(), QStringLiteral("127.0.0.1"));
}

TEST_F(PingBlockOnLoopback, APulseSendsCountRequestsAndReportsTheAnswer) {
    build();
    host.start();
    pulse();
    ASSERT_TRUE(waitFor([&] { return !rig.sink->received.empty(); }));
    // Gives a surplus result time to arrive, so that the list {1} proves three requests make one
    // report.
    processPending(20);
    EXPECT_EQ(results(), std::vector<std::int32_t>{1});
    EXPECT_EQ(rig.sink->received[0].type, VT_KUV_LONG);
    EXPECT_EQ(rig.sink->received[0].text, helpOf(host, *ping));
    EXPECT_EQ(PrivateNetwork::outEchos(), 3) << "the default: three requests";
    // One more request brings the total from 3 to 4, which shows that the new Count is used by the
    // next run.
    host.put(*ping, COUNT, Variant(std::int32_t(1)));
    pulse();
    ASSERT_TRUE(waitFor([&] { return rig.sink->received.size() == 2; }));
    EXPECT_EQ(results(), (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(PrivateNetwork::outEchos(), 4);
}

// Walks through a run of two requests with 1000 ms each: request, step, request, step, then a
// single 0. The requests are sent one after another, the second one once the first has timed out.
TEST_F(PingBlockOnLoopback, WithoutAnswersZeroAfterTheTimeOutsAndPulsesMeanwhileIgnored) {
    silence();
    build();
    host.put(*ping, COUNT, Variant(std::int32_t(2)));
    host.put(*ping, TIMEOUT, Variant(std::int32_t(1000)));
    host.start();
    pulse();
    // The request must be out before the clock is stepped, or the step could pass before the wait
    // for its answer has begun.
    ASSERT_TRUE(echosReach(1));
    pulse();                    // busy: ignored
    host.put(*ping, COUNT, Variant(std::int32_t(3)));   // the run keeps what it copied
    advanceSteadyTime(1000);
    ASSERT_TRUE(echosReach(2));
    processPending(20);
    EXPECT_TRUE(rig.sink->received.empty()) << "sent before the second time-out";
    advanceSteadyTime(1000);
    ASSERT_TRUE(waitFor([&] { return !rig.sink->received.empty(); }));
    processPending(30);
    EXPECT_EQ(results(), std::vector<std::int32_t>{0});
    EXPECT_EQ(PrivateNetwork::outEchos(), 2) << "the pulse during the run started nothing";

    // A result that comes after the project stopped is not sent; the next run starts afresh.
    host.put(*ping, COUNT, Variant(std::int32_t(1)));
    pulse();
    ASSERT_TRUE(echosReach(3));
    host.stop();
    advanceSteadyTime(1000);
    // Time for the late result to come in while the project is stopped. If it were sent, the sink
    // would hold one result too many at the end.
    processPending(50);
    host.start();
    pulse();
    ASSERT_TRUE(echosReach(4)) << "still busy with the run of the last start";
    advanceSteadyTime(1000);
    ASSERT_TRUE(waitFor([&] { return rig.sink->received.size() == 2; }));
    EXPECT_EQ(results(), (std::vector<std::int32_t>{0, 0}));
}

// The network is silent and the clock still, so a run started by mistake would show as a request
// in the count.
TEST_F(PingBlockOnLoopback, PulsesOutsideARunAndOtherValuesStartNothing) {
    silence();
    build();
    pulse();                    // design mode
    host.start();
    for (std::int32_t v : {0, 2, -1}) pulse(v);
    // As a word, 1.0f is 1065353216 and so is no pulse, though as a number it equals 1.
    sendWord(*ping, 1, floatBits(1.0f), VT_KUV_FLOAT);   // the word, not the number, must be 1
    processPending(50);
    EXPECT_EQ(PrivateNetwork::outEchos(), 0);
    sendWord(*ping, 1, 1, VT_KUV_FLOAT);                  // the word 1, whatever its type
    EXPECT_TRUE(echosReach(1));
}

TEST_F(PingBlockOnLoopback, ANameThatDoesNotResolveGivesZeroWithoutWaiting) {
    silence();                  // a wait for a time-out would need the clock stepped
    build();
    // Names under .invalid are reserved and never resolve, so the result does not depend on the
    // machine's name service.
    host.put(*ping, HOST, Variant(QStringLiteral("no-such-host.invalid")));
    host.start();
    pulse();
    ASSERT_TRUE(waitFor([&] { return !rig.sink->received.empty(); }));
    EXPECT_EQ(results(), std::vector<std::int32_t>{0});
    EXPECT_EQ(PrivateNetwork::outEchos(), 0);
}

TEST_F(PingBlockOnLoopback, ClosingDuringARunEndsItAndJoinsTheWorker) {
    silence();
    // Counted before the block exists, so that the comparison at the end includes any thread the
    // block starts.
    const int threads = threadCount();
    build();
    // With these limits the run cannot end by itself: the clock is never stepped, and one time-out
    // alone is 600 seconds.
    host.put(*ping, TIMEOUT, Variant(std::int32_t(600000)));
    host.put(*ping, COUNT, Variant(std::int32_t(1000000)));
    host.start();
    pulse();
    ASSERT_TRUE(echosReach(1));
    host.destroy(*ping);        // no step of the clock: the close itself ends the wait
    // Read right after destroy returns, without waiting, so the worker has to be gone by then.
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(PrivateNetwork::outEchos(), 1);
    EXPECT_TRUE(rig.sink->received.empty());
}

TEST(PingModule, RegistersWithItsTypeLibraryAndTheToolListsIt) {
    registerComponentModule(QStringLiteral("KuvPing"));
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.PingCtrl.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Пинг"));
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 0}));
    auto lib = ClassRegistry::instance().findTypeLib(rec->libid);
    ASSERT_TRUE(lib);
    EXPECT_EQ((std::pair{lib->major, lib->minor}), (std::pair{WORD(3), WORD(0)}));
    QProcess tool;
    // The tool is a separate process, so its listing does not depend on the registration made in
    // this one. Columns are parted by tabs; the second text below holds the module file, the
    // display name and the two component numbers.
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.PingCtrl.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvPing.so\tПинг\t1\t0"))) << listed.toStdString();
}
