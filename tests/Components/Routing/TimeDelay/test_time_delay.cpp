// The time delay through the test host, on a stepped data-server clock.
#include <component_rig.h>

#include <Flux.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxClock;
using kuv::flux::FluxServer;

namespace {

// Handles messages and timers until done() or the time is up.
bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    // QElapsedTimer measures real time, so the limit holds although the server clock stands still
    // between steps. The condition is tested before the limit: one that already holds returns true
    // without handling any message, and one that comes true during the last processPending still
    // counts.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        processPending(5);
    }
    return true;
}

// The tests build the block, set its properties, start the host, send values and then step the
// clock. The pointers refer to objects made through host and are null until build() has run.
// TearDown runs before host is destroyed, so the blocks are torn down with the clock already back
// on real time.
class TimeDelay : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvTimeDelay"));
        // The server is one instance shared by the whole process, so the mode set here would leak
        // into later tests if TearDown did not set it back. It is set before a block exists, so
        // that due times are counted on the stepped clock from the first value on.
        server().setClock(FluxClock::Stepped);
    }
    void TearDown() override { server().setClock(FluxClock::RealTime); }
    static FluxServer& server() { return FluxServer::instance(); }

    // The operate argument picks the view the block is created in; PropertiesAndContacts and the
    // array test also use the design view. Contact 2, the delayed output, goes to pin 8 of the
    // probe, so out->received lists what left the block.
    void build(bool operate = true) {
        delay = &host.create(QStringLiteral("Kuv.TimeDelay.1"), operate);
        out = &host.createProbe(true, 0, &outC);
        host.link(*delay, 2, *outC, 8);
        name = host.get(*delay, DISPID_KUV_HELPSTRING).toString();
    }
    // Moves the server clock and lets the block's worker look at it.
    void advance(double seconds) {
        // The clock jumps in one go and messages are handled afterwards, so a jump over several
        // due times makes them all due together. A test that needs to see values go out one by one
        // must take smaller steps.
        server().advance(seconds);
        processPending(40);
    }
    void settle() { processPending(40); }

    TestHost host;
    TestHost::Component* delay = nullptr;
    Probe* out = nullptr;
    TestHost::Component* outC = nullptr;
    QString name;
};

} // namespace

TEST_F(TimeDelay, PropertiesAndContacts) {
    build(false);
    EXPECT_FLOAT_EQ(host.get(*delay, 1).toFloat(), 1000.0f);
    EXPECT_EQ(host.get(*delay, 2).toString(), QStringLiteral("По времени"));
    EXPECT_TRUE(host.get(*delay, 3).toBool());
    struct Case { const char* text; const char* read; };
    // The cases run in order on one block. The two names are matched exactly: the first word in
    // lower case or an empty text reads back as "По времени".
    const Case types[] = {{"На один такт", "На один такт"}, {"По времени", "По времени"},
                          {"на один такт", "По времени"}, {"", "По времени"}};
    for (const Case& k : types) {
        host.put(*delay, 2, Variant(QString::fromUtf8(k.text)));
        EXPECT_EQ(host.get(*delay, 2).toString(), QString::fromUtf8(k.read)) << k.text;
    }
    host.put(*delay, 1, Variant(250.0f));
    EXPECT_FLOAT_EQ(host.get(*delay, 1).toFloat(), 250.0f);
    // The host keeps announced contacts by window handle, and the inner map is keyed by contact
    // number, which is why at(1) to at(3) are used rather than positions from 0.
    const auto& c = host.contacts[std::int32_t(delay->wnd)];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).description, QStringLiteral("На вход поступают данные, которые задерживаются на заданное время"));
    EXPECT_EQ(c.at(2).description, QStringLiteral("На выходе данные, после задержки"));
    EXPECT_EQ(c.at(3).contactType, IN_MANAGE);
    // The design view lends it the host's buffer.
    EXPECT_EQ(host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, delay).size(), 1u);
}

TEST_F(TimeDelay, ByTimeEveryValueGoesOutItsDelayAfterItsArrival) {
    build();
    // With 500 ms, the values sent at 0, 0.1 and 0.2 s fall due at 0.5, 0.6 and 0.7 s.
    host.put(*delay, 1, Variant(500.0f));
    host.start();
    host.sendFloat(*delay, 1, 1.0f, QStringLiteral("a"));
    advance(0.1);
    host.sendFloat(*delay, 1, 2.0f, QStringLiteral("b"));
    advance(0.1);
    host.sendFloat(*delay, 1, 3.0f, QStringLiteral("c"));
    advance(0.29);                                         // 0.49 s after the first
    EXPECT_TRUE(out->received.empty());
    // Each step names the jump and the whole output expected so far. The clock reaches 0.505,
    // 0.555, 0.605, 0.705 and 1.705 s: the second step shows that nothing goes early, the last
    // that nothing goes twice.
    struct Step { double by; std::vector<float> out; };
    // Clear of the dues at 0.5, 0.6 and 0.7 s, whatever the rounding of the sums.
    const Step steps[] = {{0.015, {1}}, {0.05, {1}}, {0.05, {1, 2}}, {0.1, {1, 2, 3}}, {1.0, {1, 2, 3}}};
    for (const Step& s : steps) {
        server().advance(s.by);
        // The result is not checked here, because the comparison below reports a missing value
        // better. Where no new value is expected the wait returns at once, and settle() then gives
        // an unexpected one the chance to show up.
        waitFor([&] { return out->received.size() >= s.out.size(); }, 2000);
        settle();
        EXPECT_EQ(floatsOf(*out), s.out);
    }
    EXPECT_EQ(out->received[0].text, QStringLiteral("a"));
    EXPECT_EQ(out->received[2].text, QStringLiteral("c"));
    EXPECT_EQ(out->received[2].type, VT_KUV_FLOAT);
}

TEST_F(TimeDelay, ALoweredDelayLetsALaterValueGoAtItsOwnDueTime) {
    // As if every value had its own wait: each due moment sends the oldest waiting value.
    build();
    host.put(*delay, 1, Variant(1000.0f));
    host.start();
    host.sendLong(*delay, 1, 1);                           // due at 1.0 s
    advance(0.1);
    // Lowering the property does not reschedule the value already waiting: its due time stays at
    // 1.0 s, while the next value is counted with 100 ms from 0.1 s.
    host.put(*delay, 1, Variant(100.0f));
    host.sendLong(*delay, 1, 2);                           // due at 0.2 s
    advance(0.05);
    EXPECT_TRUE(out->received.empty());
    server().advance(0.1);                                 // 0.25 s: the second due has passed
    ASSERT_TRUE(waitFor([&] { return !out->received.empty(); }, 2000)) << "the earlier due waited behind the first";
    settle();
    ASSERT_EQ(out->received.size(), 1u);
    // The due time that passed belongs to the second value, yet the first one goes out: due times
    // trigger sending, and the queue keeps the order of arrival.
    EXPECT_EQ(out->received[0].value, 1);
    // 0.75 s lies between the two due times, so the value still waiting must not follow early. It
    // goes out when the clock passes 1.0 s.
    advance(0.5);                                          // 0.75 s
    EXPECT_EQ(out->received.size(), 1u);
    server().advance(0.3);                                 // 1.05 s
    ASSERT_TRUE(waitFor([&] { return out->received.size() >= 2; }, 2000));
    settle();
    ASSERT_EQ(out->received.size(), 2u);
    EXPECT_EQ(out->received[1].value, 2);
}

TEST_F(TimeDelay, WithoutSendAllOnlyTheLatestGoesOut) {
    build();
    host.put(*delay, 1, Variant(500.0f));
    // With property 3 off, a value is dropped if a newer one came before its due time. The due
    // times are 0.5, 0.6 and 0.7 s; at 0.55 s the first has passed without output, and at 0.75 s
    // just the value 3 appears.
    host.put(*delay, 3, Variant(false));
    host.start();
    host.sendLong(*delay, 1, 1);
    advance(0.1);
    host.sendLong(*delay, 1, 2);
    advance(0.1);
    host.sendLong(*delay, 1, 3);
    advance(0.35);                                         // past the first due: dropped
    EXPECT_TRUE(out->received.empty());
    server().advance(0.2);
    ASSERT_TRUE(waitFor([&] { return !out->received.empty(); }));
    // The wait ends at the first value received. Without settling, a second one sent shortly after
    // it would escape the exact count below.
    settle();
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].value, 3);
    EXPECT_EQ(out->received[0].type, VT_KUV_LONG);
}

TEST_F(TimeDelay, OneTickSendsTheValueBeforeWhenTheNextComes) {
    build();
    host.put(*delay, 2, Variant(QStringLiteral("На один такт")));
    host.start();
    host.sendLong(*delay, 1, 10, QStringLiteral("a"));
    EXPECT_TRUE(out->received.empty());
    // No messages are handled between this send and the checks, so the earlier value has to leave
    // inside the send call itself. It keeps its own text "a", not that of the value that pushed it
    // out.
    host.sendLong(*delay, 1, 20, QStringLiteral("b"));
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].value, 10);
    EXPECT_EQ(out->received[0].text, QStringLiteral("a"));
    // The queue mixes types: a text pushes out the long 20, and later the long 30 pushes out the
    // text.
    host.sendText(*delay, 1, QStringLiteral("текст"));
    ASSERT_EQ(out->received.size(), 2u);
    EXPECT_EQ(out->received[1].value, 20);
    advance(5.0);
    EXPECT_EQ(out->received.size(), 2u) << "the last value waits for the next";
    // StopWorking acts only on a running by-time delay: the tick queue stays.
    host.call(*delay, 240, {});
    host.sendLong(*delay, 1, 30);
    ASSERT_EQ(out->received.size(), 3u);
    EXPECT_EQ(out->received[2].type, VT_KUV_TEXT);
    EXPECT_EQ(out->received[2].text, QStringLiteral("текст"));
}

TEST_F(TimeDelay, StopWorkingDropsWhatIsWaiting) {
    build();
    host.put(*delay, 1, Variant(200.0f));
    host.start();
    host.sendLong(*delay, 1, 1);
    host.sendLong(*delay, 1, 2);
    // Both values are due at 0.2 s, so at 0.1 s they are still waiting when the stop comes. The
    // clock then runs to 0.6 s, well past their due time.
    advance(0.1);
    ASSERT_EQ(host.call(*delay, 240, {}), S_OK);
    advance(0.5);
    EXPECT_TRUE(out->received.empty());
    // It works again afterwards.
    host.sendLong(*delay, 1, 3);
    // The new value was sent at 0.6 s and is due at 0.8 s; the step ends at 0.85 s. Receiving
    // exactly one value also proves that the two dropped ones did not come back.
    server().advance(0.25);
    ASSERT_TRUE(waitFor([&] { return !out->received.empty(); }));
    settle();
    ASSERT_EQ(out->received.size(), 1u);
    EXPECT_EQ(out->received[0].value, 3);
}

TEST_F(TimeDelay, AChangeOfTheServersStateStopsTheDelay) {
    build();
    host.put(*delay, 1, Variant(200.0f));
    host.start();
    host.sendLong(*delay, 1, 1);
    server().setServerState(3);                            // event 2 of the block's control
    // The change of state has to reach the block before the clock moves. Otherwise the value, due
    // at 0.2 s, could go out before the stop is handled.
    settle();
    advance(0.5);
    EXPECT_TRUE(out->received.empty());
    // The state belongs to the shared server, so it is put back for the tests that follow. The
    // check above is an EXPECT, which does not leave the test, so this line is reached even when
    // it fails.
    server().setServerState(0);
}

TEST_F(TimeDelay, ValuesInDesignModeAreNotDelayedAndDoublesNever) {
    build();
    // With value events on, the echo of the incoming long can be counted. The host has not been
    // started yet, so this value must be echoed and not queued.
    host.valueEvents(*delay, true);
    host.sendLong(*delay, 1, 5);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG, delay).size(), 1u) << "only echoed";
    host.put(*delay, 1, Variant(10.0f));
    host.start();
    host.sendDouble(*delay, 1, 2.5);
    // One second is a hundred times the delay of 10 ms. The empty output covers both the double
    // sent now and the long sent before the start.
    advance(1.0);
    EXPECT_TRUE(out->received.empty());
}

TEST_F(TimeDelay, ArraysAreCopiedAndGoOutFromTheBuffer) {
    for (bool operate : {false, true}) {
        SCOPED_TRACE(operate ? "operate view: a buffer of its own" : "design view: the host's buffer");
        // The second round replaces the first round's block. build() also makes a new probe, so
        // the wait below starts from an empty list.
        if (delay) host.destroy(*delay);
        build(operate);
        host.put(*delay, 1, Variant(100.0f));
        host.start();
        std::vector<float> data(600000);
        // The repeating pattern makes each position predictable: elements 999 and 499999 both hold
        // 999, so checking them covers an early and a late part of the copy.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = float(i % 1000);
        host.sendArray(*delay, 1, data.data(), std::int32_t(data.size()), ARRAY_FLOAT, QStringLiteral("массив"));
        // Overwriting the source before the due time exposes a block that kept just the address:
        // it would deliver -1 everywhere.
        std::fill(data.begin(), data.end(), -1.0f);       // the sender reuses its memory
        server().advance(0.2);
        ASSERT_TRUE(waitFor([&] { return !out->received.empty(); }));
        const Received& r = out->received.back();
        EXPECT_EQ(r.type, ARRAY_FLOAT);
        // The expected length is KUV_MAX_ARRAY and not data.size(), both in the announced value
        // and in the floats read.
        EXPECT_EQ(r.value, KUV_MAX_ARRAY);
        EXPECT_EQ(r.text, QStringLiteral("массив"));
        ASSERT_EQ(r.floats.size(), std::size_t(KUV_MAX_ARRAY));
        EXPECT_FLOAT_EQ(r.floats[999], 999.0f);
        EXPECT_FLOAT_EQ(r.floats[499999], 999.0f);
        EXPECT_NE(r.address.value, Address(data.data()).value);
        out->clear();
        host.stop();
    }
}

TEST_F(TimeDelay, RecordsKeepTheirWordsAndTheirOwnText) {
    build();
    host.put(*delay, 1, Variant(100.0f));
    host.start();
    {
        QString text = QStringLiteral("Уровень высокий");
        ValueRecord t = ValueRecord::text(&text);
        t.second = 4;
        t.stamp = 33.5;
        host.sendRecord(*delay, 1, &t, QStringLiteral("не имя"));
        // The record points at this string, which changes here and is gone after the brace. The
        // old text can arrive later only if it was copied on receipt. The name given to sendRecord
        // must not replace it.
        text = QStringLiteral("изменён");
    }
    ValueRecord stamped;
    stamped.type = RECORD_STAMPED_VALUE;
    stamped.second = 2;
    stamped.stamp = 1.25;
    stamped.payload.f32 = 8.0f;
    host.sendRecord(*delay, 1, &stamped);
    server().advance(0.2);
    ASSERT_TRUE(waitFor([&] { return out->received.size() == 2; }));
    EXPECT_EQ(out->received[0].text, QStringLiteral("Уровень высокий"));
    EXPECT_EQ(out->received[0].record.second, 4u);
    EXPECT_DOUBLE_EQ(out->received[0].record.stamp, 33.5);
    EXPECT_EQ(out->received[1].record.type, RECORD_STAMPED_VALUE);
    EXPECT_FLOAT_EQ(out->received[1].record.payload.f32, 8.0f);
    EXPECT_DOUBLE_EQ(out->received[1].record.stamp, 1.25);
}

namespace {
// Reads what a record's payload points to while the call lasts.
class PayloadReader : public Probe {
public:
    // One entry for each call, left empty when the record is of another type or has no payload.
    // The entry is added before the base class is called, so both lists grow together.
    std::vector<std::vector<std::uint32_t>> words;
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        std::vector<std::uint32_t> v;
        if (r && r->type == RECORD_STAMPED_LIST && r->payload.pointer) {
            const auto* p = static_cast<const std::uint32_t*>(r->payload.pointer);
            // For a list, second is the number of 32-bit words to read.
            v.assign(p, p + r->second);
        } else if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            const auto* p = static_cast<const std::uint32_t*>(r->payload.pointer);
            // The first word gives the size in bytes, itself included: 12 / 4 = 3 words.
            v.assign(p, p + p[0] / 4);
        }
        words.push_back(v);
        return Probe::RefreshDataU(w, pin, h, record);
    }
};
} // namespace

TEST_F(TimeDelay, ListAndStructureRecordsAreCopiedOnReceipt) {
    build();
    TestHost::Component* rc = nullptr;
    PayloadReader& reader = host.createLocal<PayloadReader>(QStringLiteral("Kuv.TestReader.1"), true, 0, &rc);
    host.link(*delay, 2, *rc, 8);
    host.put(*delay, 1, Variant(100.0f));
    host.start();
    {
        std::vector<std::uint32_t> list = {7, 8, 9};
        ValueRecord l;
        l.type = RECORD_STAMPED_LIST;
        l.second = 3;
        l.payload.pointer = list.data();
        host.sendRecord(*delay, 1, &l);
        std::vector<std::uint32_t> structure = {12, 0xABCD, 0x1234};   // its first word: the size in bytes
        ValueRecord st;
        st.type = RECORD_POINTER;
        st.payload.pointer = structure.data();
        host.sendRecord(*delay, 1, &st);
        // Both sources are wiped while the records wait. The structure keeps its first word, since
        // that is the size, and only the words behind it are cleared.
        std::fill(list.begin(), list.end(), 0u);
        std::fill(structure.begin() + 1, structure.end(), 0u);
        // Records that cannot be copied are not kept.
        ValueRecord broken;
        // This list claims ten words, but no payload is set. The next record claims nearly 4 GiB
        // while just one word stands behind its pointer, so copying by the claimed size would run
        // far out of bounds.
        broken.type = RECORD_STAMPED_LIST;
        broken.second = 10;
        host.sendRecord(*delay, 1, &broken);
        std::uint32_t huge = 0xFFFFFFF0u;
        broken.type = RECORD_POINTER;
        broken.payload.pointer = &huge;
        host.sendRecord(*delay, 1, &broken);
    }
    server().advance(0.2);
    ASSERT_TRUE(waitFor([&] { return reader.words.size() == 2; }));
    // The wait ends at two records; settling lets a wrongly kept third or fourth arrive before the
    // exact count.
    settle();
    ASSERT_EQ(reader.words.size(), 2u);
    EXPECT_EQ(reader.words[0], (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_EQ(reader.words[1], (std::vector<std::uint32_t>{12, 0xABCD, 0x1234}));
}

TEST_F(TimeDelay, TheDataServerIsConnectedWhileRunning) {
    build();
    // The log is emptied after build(), so that the commands counted belong to the run. It is read
    // after stop(), because the disconnect is logged no earlier.
    server().clearCommandLog();
    host.start();
    processPending(60);
    host.stop();
    const std::vector<QString> log = server().commandLog();
    auto count = [&](const QString& prefix) {
        return std::count_if(log.begin(), log.end(), [&](const QString& s) { return s.startsWith(prefix); });
    };
    EXPECT_GE(count(QStringLiteral("Connect")), 1);
    EXPECT_GE(count(QStringLiteral("Disconnect")), 1);
}

TEST_F(TimeDelay, ClosingWhileValuesWaitIsClean) {
    build();
    host.put(*delay, 1, Variant(100.0f));
    host.start();
    for (int i = 0; i < 50; ++i) host.sendLong(*delay, 1, i);
    // The block goes away without a stop and with 50 values queued. The clock then passes their
    // due time while the probe still lives, so anything that outlived the block would show up
    // there.
    host.destroy(*delay);
    server().advance(1.0);
    processPending(40);
    EXPECT_TRUE(out->received.empty());
}
