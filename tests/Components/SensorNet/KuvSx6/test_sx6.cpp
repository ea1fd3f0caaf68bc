// The network device state component against the simulated device server: the
// requested state written once when the device is first listed and then only
// on changes, the state the server reports sent on changes (kept over a
// restart), the contact's bit pattern, the refresh of the network table after
// an idle mailbox, a silent server, one writer per device, a late server.
#include "../sensor_device_rig.h"

using namespace kuv;
using namespace kuv::test;
using namespace kuv::test::sensors;

namespace {

const QString kProgId = QStringLiteral("Kuv.Sx6.1");
enum : DISPID { SERIAL = 1, STATE = 2 };
constexpr std::uint64_t kSerial = 0x80000000FFFFFFF0ull;   // top bits set in both halves
constexpr std::int32_t kProbeLong = 4;

class Sx6 : public SensorDeviceTest {
protected:
    void SetUp() override {
        SensorDeviceTest::SetUp();
        registerComponentModule(QStringLiteral("KuvSx6"));
        sim.addNetDevice(0x77, 1);
    }
    void startServer() {
        sim::SimOptions o;
        o.createEvents = false;
        o.publishChannels = false;
        ASSERT_TRUE(sim.start(o));
    }
    TestHost::Component& device(bool operate = false) {
        TestHost::Component& c = make(kProgId, 0, operate);
        host.put(c, SERIAL, QString::number(kSerial, 16));
        rig = withProbe(host, c, {{2, kProbeLong}});
        return c;
    }
    void start(int workers = 1) {
        host.start();
        sleepers += workers;
        settle();
    }
    void stop(int workers = 1) {
        host.stop();
        sleepers -= workers;
    }
    std::vector<std::int32_t> states() const {
        std::vector<std::int32_t> out;
        for (const Received& r : rig.sink->received) out.push_back(r.value);
        return out;
    }
    std::size_t refreshes() const {
        std::size_t n = 0;
        for (const sim::MailboxRecord& r : sim.mailboxLog())
            if (r.request == kRequestRead && r.deviceIndex == -1) ++n;
        return n;
    }

    Rig rig;
};

} // namespace

TEST_F(Sx6, TheRequestedStateIsWrittenOnceListedThenOnChangesAndTheStateIsReported) {
    startServer();
    TestHost::Component& c = device();
    host.put(c, STATE, true);   // in design mode: written at the run's first sight
    start();
    run(300, 100);
    EXPECT_TRUE(states().empty()) << "the device is not listed yet";

    const int i = sim.addNetDevice(kSerial, 1);
    run(100, 100);
    EXPECT_EQ(sim.requestedState(i), 1);
    EXPECT_EQ(states(), std::vector<std::int32_t>{1});

    // The server changes the state: each change reported once, whatever the number.
    for (std::int16_t s : {0, -1, 2, 2}) {
        sim.setNetState(i, s);
        run(100, 100);
    }
    EXPECT_EQ(states(), (std::vector<std::int32_t>{1, 0, -1, 2}));

    // Changes through the property and the contact; several in one pass: the last.
    host.put(c, STATE, false);
    run(100, 100);
    EXPECT_EQ(sim.requestedState(i), 0);
    sendWord(c, 1, floatBits(-0.0f), VT_KUV_FLOAT);
    run(100, 100);
    EXPECT_EQ(sim.requestedState(i), 1) << "-0.0 is a bit pattern other than 0";
    sendWord(c, 1, floatBits(0.0f), VT_KUV_FLOAT);
    sendWord(c, 1, 5, VT_KUV_LONG);
    sendWord(c, 1, 0, VT_KUV_LONG);
    run(100, 100);
    EXPECT_EQ(sim.requestedState(i), 0);
    EXPECT_FALSE(host.get(c, STATE).toBool());

    // The server overrides it: nothing is written again without a change.
    sim.setNetDevice(i, kSerial, 2);
    storeLE<std::uint16_t>(sim.dataSegment() + kNetTableOffset + std::size_t(i) * kNetRecordSize + kNetRequestedState, 7);
    run(300, 100);
    EXPECT_EQ(sim.requestedState(i), 7);
}

TEST_F(Sx6, TheLastStateSentOutlivesARestartAndTheFirstWriteComesAgain) {
    const int i = sim.addNetDevice(kSerial, 1);
    startServer();
    TestHost::Component& c = device();
    start();
    run(100, 100);
    EXPECT_EQ(states(), std::vector<std::int32_t>{1});
    stop();
    storeLE<std::uint16_t>(sim.dataSegment() + kNetTableOffset + std::size_t(i) * kNetRecordSize + kNetRequestedState, 1);
    host.put(c, STATE, false);   // not running: no change pending, but the run's first write
    start();
    run(200, 100);
    EXPECT_EQ(states(), std::vector<std::int32_t>{1}) << "the same state is not sent again";
    EXPECT_EQ(sim.requestedState(i), 0);
    sim.setNetState(i, 0);
    run(100, 100);
    EXPECT_EQ(states(), (std::vector<std::int32_t>{1, 0}));
}

TEST_F(Sx6, AnIdleMailboxGetsARefreshEveryThirtyOnePassesAndASilentServerStopsPromptly) {
    startServer();
    TestHost::Component& c = device();
    host.put(c, SERIAL, QStringLiteral("0"));
    start();
    run(2900, 100);
    EXPECT_EQ(refreshes(), 0u);
    run(200, 100);
    EXPECT_EQ(refreshes(), 1u) << "after more than 30 idle passes";
    run(3200, 100);
    EXPECT_EQ(refreshes(), 2u);
    EXPECT_TRUE(states().empty()) << "serial 0: only refreshes";

    // A server that never answers: the wait is bounded and ends with the run.
    sim.setMailboxFault(sim::MailboxFault::NoAnswer);
    run(3300, 100);
    ASSERT_EQ(loadLE<std::int32_t>(sim.dataSegment() + kMbDone), 0);
    stop();
    EXPECT_EQ(steadySleepersWaiting(), 0) << "the worker has ended";
}

TEST_F(Sx6, OnlyTheDesignViewWritesAndAServerMissingAtCreationIsFoundAtTheRun) {
    TestHost::Component& design = device(false);
    TestHost::Component& operate = device(true);
    host.put(operate, STATE, true);
    startServer();
    const int i = sim.addNetDevice(kSerial, 0);
    sim.setNetState(i, 0);
    start(1);
    run(200, 100);
    EXPECT_EQ(sim.requestedState(i), 0) << "the operator twin writes nothing";
    host.put(design, STATE, true);
    run(100, 100);
    EXPECT_EQ(sim.requestedState(i), 1);
}
