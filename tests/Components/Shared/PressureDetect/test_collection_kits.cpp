#include <CollectionOfKits.h>

#include <CDFlux.h>
#include <Flux.h>
#include <FluxCtrl.h>

#include <kuv/window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kuv::lds {
namespace {

flux::FluxServer& server() { return flux::FluxServer::instance(); }

class Owner : public Window {
public:
    std::vector<std::pair<WPARAM, LPARAM>> processed;
    int ended = 0;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_KIT_PROCESSED) {
            processed.emplace_back(w, l);
            return 0;
        }
        if (msg == WM_KUV_SERVER_ENDED) {
            ++ended;
            return 0;
        }
        return Window::windowProc(msg, w, l);
    }
    ~Owner() override { destroy(); }
};

struct Block {
    int kit, pass;
    double time;
    float first, last;
    std::size_t count;
};

class CollectionOfKits : public ::testing::Test {
protected:
    void SetUp() override {
        flux::registerFluxControl();
        flux::FluxConfig cfg;
        flux::FluxChannelConfig c;
        c.name = QStringLiteral("P1");
        c.unit = QStringLiteral("kgf/cm^2");
        c.frequency = 100;
        c.source = flux::makeFunction([](double t) { return t; });
        cfg.channels = {c};
        server().setClock(flux::FluxClock::Stepped);
        server().configure(cfg);
        server().restart(1.7e9);
        ASSERT_TRUE(owner.create(0, QRect(), 0, 0, {}, true));
        ASSERT_TRUE(flux.Create(QString(), WS_CHILD, QRect(), owner.hwnd(), 1700));
        flux.Connect();
    }
    void TearDown() override {
        server().setGone(false);
        server().setClock(flux::FluxClock::RealTime);
    }
    void pumpUntil(const std::function<bool()>& done) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) processPending(2);
    }
    Owner owner;
    CDFlux flux;
    std::mutex mutex;
    std::vector<Block> blocks;
};

// One kit with a channel, one with none: the present one reads its blocks in
// order (the owner takes each), catching up at most 20 per pass; the absent one
// stores -24 and never advances; 1525 carries the kit index and the result.
TEST_F(CollectionOfKits, ReadsBlocksCatchesUpAndMarksAnAbsentChannel) {
    CThreadFlux_CollectionOfKits t;
    auto callback = [&](const CThreadFlux_CollectionOfKits::Context& c) {
        const ChannelEntry& e = c.pKit->entries[0];
        {
            std::lock_guard lock(mutex);
            blocks.push_back({c.kit, t.Passes(), c.pKit->time, e.buffer.front(), e.buffer.back(), e.buffer.size()});
        }
        c.pKit->event->Set();   // the owner's part: the block is taken
        return c.kit + 7;
    };
    EXPECT_FALSE(t.Create("kits", owner.hwnd(), nullptr, callback, 0));
    ASSERT_TRUE(t.Create("kits", owner.hwnd(), &flux, callback, 0));
    EXPECT_EQ(t.KitCount(), 1);
    t.SetKitCount(201);                 // above the limit: kept
    EXPECT_EQ(t.KitCount(), 1);
    t.SetKitCount(2);
    ASSERT_EQ(t.KitCount(), 2);
    EXPECT_FALSE(t.SetKitChannels(5, {0}));
    EXPECT_FALSE(t.SetKitChannels(0, {}));
    ASSERT_TRUE(t.SetKitChannels(0, {0}));
    ASSERT_TRUE(t.SetKitChannels(1, {-1}));
    Kit* k0 = t.GetKit(0);
    Kit* k1 = t.GetKit(1);
    EXPECT_EQ(k0->flags & (KIT_SOME_PRESENT | KIT_ALL_PRESENT), KIT_SOME_PRESENT | KIT_ALL_PRESENT);
    EXPECT_EQ(k1->flags & KIT_SOME_PRESENT, 0u);
    EXPECT_EQ(std::u16string(k0->entries[0].record.unit), u"kgf/cm\u00B2");
    t.SetStep(0, 1, 0);
    t.SetStep(1, 1, 0);

    server().advance(30.2);
    ASSERT_TRUE(t.Resume());
    pumpUntil([&] { return owner.processed.size() >= 30; });
    server().advance(3.0);
    pumpUntil([&] { return owner.processed.size() >= 33; });
    EXPECT_EQ(t.StopAndWait(), 0);
    EXPECT_FALSE(t.IsRunning());
    processPending();

    std::lock_guard lock(mutex);
    ASSERT_GE(blocks.size(), 33u);
    std::map<int, int> perPass;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        EXPECT_EQ(b.kit, 0);
        EXPECT_EQ(b.count, 100u);
        EXPECT_DOUBLE_EQ(b.time, blocks[0].time + double(i));   // one block per second
        EXPECT_NEAR(b.last, b.time, 0.02) << i;       // the block ends at its read time
        EXPECT_NEAR(b.last - b.first, 0.99, 0.011) << i;
        ++perPass[b.pass];
    }
    for (auto [pass, n] : perPass) EXPECT_LE(n, 20) << "pass " << pass;
    EXPECT_GE(perPass.size(), 2u);
    EXPECT_EQ(k1->entries[0].readResult, -24);
    EXPECT_EQ(k1->time, 0.0);
    ASSERT_GE(owner.processed.size(), 33u);
    for (auto [w, l] : owner.processed) {
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(l, 7);
    }
}

// The owner that does not take a block holds the kit; a gone server ends the
// thread with 1528; a destructor joins a waiting thread.
TEST_F(CollectionOfKits, WaitsForTheOwnerAndEndsWithTheServer) {
    int calls = 0;
    {
        CThreadFlux_CollectionOfKits t;
        ASSERT_TRUE(t.Create("kits", owner.hwnd(), &flux,
                             [&](const CThreadFlux_CollectionOfKits::Context&) { return ++calls, 0x40000000; }, 0));
        ASSERT_TRUE(t.SetKitChannels(0, {0}));
        server().advance(10.5);
        ASSERT_TRUE(t.Resume());
        pumpUntil([&] { return calls >= 1; });
        for (int i = 0; i < 20; ++i) processPending(2);
        EXPECT_EQ(calls, 1);                 // the event was not signalled again
        EXPECT_TRUE(owner.processed.empty()); // bit 0x40000000: nothing posted
        t.SignalAll();
        pumpUntil([&] { return calls >= 2; });
        EXPECT_EQ(calls, 2);
        server().setGone(true);
        pumpUntil([&] { return owner.ended > 0; });
        EXPECT_EQ(owner.ended, 1);
        pumpUntil([&] { return !t.IsRunning(); });
        EXPECT_FALSE(t.IsRunning());
    }
    {
        CThreadFlux_CollectionOfKits t;   // destroyed while waiting for its resume
        ASSERT_TRUE(t.Create("kits", owner.hwnd(), &flux, [](const auto&) { return 0; }, 0));
    }
}

// The channel table changes under the kit: found again by its identifier at a
// new index, a new rate marks it for resizing, state 4 makes it absent, a
// channel gone from the table is absent too.
TEST_F(CollectionOfKits, RefreshFollowsTheChannelTable) {
    CThreadFlux_CollectionOfKits t;
    ASSERT_TRUE(t.Create("kits", owner.hwnd(), &flux, [](const auto&) { return 0; }, 0));
    ASSERT_TRUE(t.SetKitChannels(0, {0}));
    Kit* k = t.GetKit(0);
    k->entries[0].flags &= ~std::uint32_t(MARK_ALL);
    EXPECT_FALSE(t.RefreshChannels()) << std::hex << k->entries[0].flags;   // nothing changed
    flux::FluxChannelConfig other;
    other.name = QStringLiteral("Other");
    other.frequency = 100;
    server().addChannel(other, 0);                       // P1 moves to index 1
    EXPECT_FALSE(t.RefreshChannels() && (k->entries[0].flags & MARK_RESIZE));
    EXPECT_EQ(k->entries[0].channel, 1);
    EXPECT_TRUE(k->entries[0].flags & ENTRY_PRESENT);
    flux::FluxChannelConfig p1 = server().channel(1)->config;
    p1.frequency = 200;
    ASSERT_TRUE(server().updateChannel(1, p1));
    k->entries[0].flags &= ~std::uint32_t(MARK_ALL);
    EXPECT_TRUE(t.RefreshChannels());
    EXPECT_TRUE(k->entries[0].flags & MARK_RESIZE);
    EXPECT_FALSE(k->entries[0].flags & MARK_NAME);
    EXPECT_DOUBLE_EQ(k->entries[0].record.frequency, 200.0);
    ASSERT_TRUE(server().setChannelState(1, 4));
    EXPECT_TRUE(t.RefreshChannels());
    EXPECT_FALSE(k->entries[0].flags & ENTRY_PRESENT);
    EXPECT_EQ(k->flags & KIT_SOME_PRESENT, 0u);
    EXPECT_TRUE(k->flags & KIT_CHANGED);
    ASSERT_TRUE(server().setChannelState(1, 0));
    EXPECT_TRUE(t.RefreshChannels());
    EXPECT_TRUE(k->entries[0].flags & ENTRY_PRESENT);
    ASSERT_TRUE(server().removeChannel(1));
    EXPECT_TRUE(t.RefreshChannels());
    EXPECT_FALSE(k->entries[0].flags & ENTRY_PRESENT);
}

} // namespace
} // namespace kuv::lds
