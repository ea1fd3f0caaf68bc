// The signal quality block through the test host: attached to the
// synchronisation-control unit while running, one array per unit report on the
// contact of its kind (the channels' qualities from their status words), counts
// bounded to the 400 values it reads, and the same in a view where the host
// lends no buffers.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>
#include <Sync.h>

#include <kuv/eventlog.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Quality.1");

class Quality : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        units().setManualClock(0);
        registerComponentModule(QStringLiteral("KuvQuality"));
        flux::FluxConfig config;
        const std::int32_t status[] = {flux::fluxStatusWord(3, 3, 3), flux::fluxStatusWord(1, 2, 0),
                                       flux::fluxStatusWord(0, 1, 2)};
        for (std::int32_t s : status) {
            flux::FluxChannelConfig c;
            c.name = QStringLiteral("к%1").arg(s);
            c.status = s;
            config.channels.push_back(c);
        }
        flux::FluxServer::instance().configure(config);
    }
    void TearDown() override {
        units().reset();
        flux::FluxServer::instance().configure(flux::FluxConfig::builtIn());
    }
    // The arrays the probe received: (probe pin, values).
    static std::vector<std::pair<std::int32_t, std::vector<float>>> arrays(Probe& p) {
        processPending(10);
        std::vector<std::pair<std::int32_t, std::vector<float>>> out;
        for (const Received& r : p.received)
            if (r.member == 244) out.emplace_back(r.pin, r.floats);
        p.clear();
        return out;
    }
    std::shared_ptr<unit::SyncControlProgram> program() {
        return units().program<unit::SyncControlProgram>(QLatin1String(unit::kSyncControlUnit));
    }

    TestHost host;
};

using Arrays = std::vector<std::pair<std::int32_t, std::vector<float>>>;

} // namespace

TEST_F(Quality, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Качество сигнала"));
    auto& block = host.create(kProgId, false);
    const auto& c = announced(host, block);
    ASSERT_EQ(c.size(), 4u);
    const char* names[] = {"Данные", "Синхро", "Питание"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.at(i + 1).name, QString::fromUtf8(names[i]));
        EXPECT_EQ(c.at(i + 1).contactType, OUT_PARRAY);
        EXPECT_EQ(c.at(i + 1).valueKind, 101);
        EXPECT_FLOAT_EQ(c.at(i + 1).y, 0.25f * float(i + 1));
    }
    EXPECT_EQ(c.at(4).contactType, IN_MANAGE);
    EXPECT_TRUE(GetDlgItem(block.wnd, 1001));
}

TEST_F(Quality, EachReportGivesOneArrayOnTheContactOfItsKind) {
    for (bool operate : {false, true}) {   // the operate view lends no buffers: the block's own serve
        SCOPED_TRACE(operate);
        Rig r = makeRig(host, kProgId, {{1, 2}, {2, 4}, {3, 6}}, operate);
        units().clearJournal();
        units().advance(5.0);
        EXPECT_TRUE(arrays(*r.sink).empty()) << "design: not attached";
        host.runMode(*r.block, true);
        ASSERT_TRUE(program());
        units().advance(1.0);
        // Data quality (bits 6-7), synchronisation (0-1), power (4-5) of the three channels.
        EXPECT_EQ(arrays(*r.sink), (Arrays{{2, {3, 0, 2}}, {4, {3, 1, 0}}, {6, {3, 2, 1}}}));

        struct Case {
            unit::State state;
            Arrays heard;
        };
        const Case cases[] = {
            {{0, {}, 1}, {{4, {}}}},                       // a count of 0: an empty array
            {{2, {7, 8}, 2}, {{6, {7, 8}}}},
            {{1, {5}, 3}, {}},                              // kind 3: nothing
            {{1, {5}, -1}, {}},
            {{-4, {5}, 0}, {}},                             // a negative count: nothing
        };
        for (const Case& k : cases) {
            program()->publishState(k.state);
            EXPECT_EQ(arrays(*r.sink), k.heard) << k.state.count << " " << k.state.status;
        }
        // More than 400 values: the first 400, and a log line.
        clearEventLog();
        unit::State big;
        big.count = 500;
        big.status = 0;
        for (int i = 0; i < 500; ++i) big.values.push_back(float(i));
        program()->publishState(big);
        const Arrays got = arrays(*r.sink);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].second.size(), 400u);
        EXPECT_EQ(got[0].second.back(), 399.0f);
        EXPECT_EQ(eventLogRecords(QStringLiteral("KUV")).size(), 1u);

        SendMessage(r.block->wnd, WM_KUV_SERVICE_MODE, 1, 0);
        host.runMode(*r.block, false);
        std::vector<QString> ops;
        for (const auto& e : units().journal())
            if (e.call.op != QLatin1String("GetState") && e.call.op != QLatin1String("GetStateN")) ops.push_back(e.call.op);
        EXPECT_EQ(ops, (std::vector<QString>{QStringLiteral("Attach"), QStringLiteral("Run"), QStringLiteral("Detach")}));
        units().advance(5.0);
        EXPECT_TRUE(arrays(*r.sink).empty()) << "detached";
        host.destroy(*r.block);
    }
}
