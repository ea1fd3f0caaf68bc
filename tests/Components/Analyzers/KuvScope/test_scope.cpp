// The oscilloscope front-end through the test host: its contacts and
// registration, the parameter set at run start, single parameters while
// running and none in design, the sweeps and measured values unpacked to their
// contacts (or refused), a failed start, and a real sweep of the data server's
// channels by the program.
#include "../unit_client_rig.h"

#include <Scope.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

// Texts as text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const QString kProgId = QStringLiteral("Kuv.Scope.1");
const QString kProgram = QStringLiteral("KuvScope");

// Paired properties alternate: channel 1 and channel 2 for the input settings, then source channel
// and quantity for each of the five measurements. Unlisted ids are reached by offset, so MEASURE_1
// + 2 is 22, the quantity of measurement 2, and MEASURE_1 + 5 is 25, the source channel of
// measurement 4.
enum : DISPID {
    SYNCHRONIZATION = 1, ACTIVATE = 2, FIRST_INPUT = 3, SECOND_INPUT = 4, FIRST_RESOLUTION = 5, SECOND_INPUT_TYPE = 8,
    FIRST_INPUT_PROBE = 9, SECOND_INVERSION = 12, SYNCHRO_INPUT = 13, SYNCHRO_FRONT = 14, SYNCHRO_MODE = 15,
    SYNCHRO_LEVEL = 16, TIME_BASE = 17, SHOW = 18, MEASURE_CHANNEL_1 = 19, MEASURE_1 = 20, MEASURE_CHANNEL_3 = 23,
    MEASURE_5 = 28, AVERAGE_QUANTITY = 29, FIRST_POSITION = 30, TIME_POSITION = 32,
};

// Holds one oscilloscope and the three probes wired to its outputs. A test calls place() first,
// then drives the component through the host or pushes result records, and reads back either the
// journal of program calls or what the probes received.
class Scope : public UnitClientTest {
protected:
    Scope() : UnitClientTest(QStringLiteral("KuvScope"), kProgram) {}
    // The oscilloscope with probes: arrays 2, 3, 4 -> a 2, 4, 6; values 5-8 -> b 2, 4, 6, 8; 9 -> c 2.
    void place(bool operate = true) {
        scope = &h().create(kProgId, operate);
        arrays = withProbe(h(), *scope, {{2, 2}, {3, 4}, {4, 6}});
        values = withProbe(h(), *scope, {{5, 2}, {6, 4}, {7, 6}, {8, 8}});
        last = withProbe(h(), *scope, {{9, 2}});
    }
    // The newest array a probe contact received.
    std::vector<float> arrayAt(std::int32_t pin) {
        return newestArray(*arrays.sink, pin);
    }
    // Empties all three probes, so that a following heard() counts only what arrives from here on.
    void clearProbes() {
        for (Rig* r : {&arrays, &values, &last}) r->sink->clear();
    }
    // Sums over the three probes, so a zero means that none of the eight output contacts sent
    // anything.
    std::size_t heard() {
        return arrays.sink->received.size() + values.sink->received.size() + last.sink->received.size();
    }

    // Set by place(). Destroying the component leaves this pointer stale, so a test that goes on
    // must call place() again before using it.
    TestHost::Component* scope = nullptr;
    Rig arrays, values, last;
};

// The whole parameter set with the defaults.
const char* const kDefaultSet =
    "SetParamLong 0 1|SetParamLong 1 1|SetParamFloat 2 5|SetParamLong 3 0|SetParamLong 4 0|SetParamLong 5 0|"
    "SetParamFloat 6 0|SetParamLong 0 2|SetParamLong 1 1|SetParamFloat 2 5|SetParamLong 3 0|SetParamLong 4 0|"
    "SetParamLong 5 0|SetParamFloat 6 0|SetParamDouble 21 1|SetParamFloat 20 0|SetParamFloat 22 0|"
    "SetParamLong 23 0|SetParamLong 24 0|SetParamLong 25 0|SetParamLong 41 0|SetParamLong 42 0|SetParamLong 43 0|"
    "SetParamLong 41 1|SetParamLong 42 0|SetParamLong 43 0|SetParamLong 41 2|SetParamLong 42 0|SetParamLong 43 0|"
    "SetParamLong 41 3|SetParamLong 42 0|SetParamLong 43 0|SetParamLong 41 4|SetParamLong 42 0|SetParamLong 43 0|"
    "SetParamLong 29 0";

} // namespace

// Pins the announced contacts, the host buffers, the property defaults and the registration
// listing of a component created in design view.
TEST_F(Scope, RegistersWithItsContactsBuffersAndLoadOrder) {
    auto& c = h().create(kProgId, false);
    // The single input sits halfway down the left edge; the eight outputs share the right edge at
    // k/9 of the height for k = 1 to 8.
    const PinSpec pins[] = {
        {1, "Вкл/Выкл", "Включение осциллографа", 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL, 0, false, false},
        {2, "{ Y1 }", "Выходной массив первого канала", 1.0f, 1.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {3, "{ Y2 }", "Выходной массив второго канала", 1.0f, 2.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {4, "{ X }", "Размерность массива", 1.0f, 3.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {5, "Измер. 1", "Значение первого измеренного параметра", 1.0f, 4.0f / 9, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {6, "Измер. 2", "Значение второго измеренного параметра", 1.0f, 5.0f / 9, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {7, "Измер. 3", "Значение третьего измеренного параметра", 1.0f, 6.0f / 9, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {8, "Измер. 4", "Значение четвертого измеренного параметра", 1.0f, 7.0f / 9, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {9, "Измер. 5", "Значение пятого измеренного параметра", 1.0f, 8.0f / 9, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
    };
    expectContacts(h(), c, pins);
    EXPECT_EQ(h().eventsOf(140, &c).size(), 3u) << "three buffers from the host";
    EXPECT_EQ(h().get(c, DISPID_KUV_QUEUE).toInt(), 15);
    // Only the beginning of the caption is compared, so the text after the underscore is left
    // open.
    EXPECT_TRUE(h().get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Высокочастотный осциллограф_")));
    EXPECT_TRUE(GetDlgItem(c.wnd, 1001)) << "the hidden unit-client control";
    EXPECT_EQ(h().get(c, TIME_BASE).toString(), QStringLiteral("1.000000000"));
    EXPECT_EQ(h().get(c, MEASURE_1).toString(), QStringLiteral("Частота (Гц)"));
    EXPECT_EQ(h().get(c, AVERAGE_QUANTITY).toString(), QStringLiteral("4"));
    EXPECT_EQ(h().get(c, SYNCHRO_FRONT).toString(), QStringLiteral("Восходящий"));
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.Scope.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvScope.so\tВысокочастотный осциллограф\t1\t0"))) << listed.toStdString();
}

// Runs one table of property changes twice, first on a component in design and then on a fresh one
// that is running, and compares the journal after each step.
TEST_F(Scope, RunStartSendsTheWholeSetChangesWhileRunningSendOneDesignOnlyStores) {
    place();
    struct Change {
        DISPID id;
        Variant value;
        const char* sent;     // while running
        const char* after;    // what the getter answers afterwards (empty: not checked)
    };
    // Order matters: a rejected text keeps the value left by an earlier row, so "volts" still
    // answers 0.500000 and a time base of 0 still answers 0.001. Channel settings are sent after
    // selector 0 (1 or 2) and measurement settings after selector 41, which counts from zero:
    // measurement 3 is "41 2". Lists are sent as indexes, so averaging 16 goes out as 2, and 100
    // ends at 64, index 4.
    const Change changes[] = {
        {FIRST_INPUT, Variant(false), "SetParamLong 0 1|SetParamLong 1 0", ""},
        {SECOND_INPUT, Variant(true), "SetParamLong 0 2|SetParamLong 1 -1", ""},
        {FIRST_RESOLUTION, Variant(QStringLiteral("0.5")), "SetParamLong 0 1|SetParamFloat 2 0.5", "0.500000"},
        {FIRST_RESOLUTION, Variant(QStringLiteral("volts")), "SetParamLong 0 1|SetParamFloat 2 0.5", "0.500000"},
        {SECOND_INPUT_TYPE, Variant(QStringLiteral("AC")), "SetParamLong 0 2|SetParamLong 3 1", "AC"},
        {SECOND_INPUT_TYPE, Variant(QStringLiteral(" DC ")), "SetParamLong 0 2|SetParamLong 3 0", "DC"},
        {FIRST_INPUT_PROBE, Variant(QStringLiteral("10x")), "SetParamLong 0 1|SetParamLong 4 1", "10x"},
        {SECOND_INVERSION, Variant(true), "SetParamLong 0 2|SetParamLong 5 -1", ""},
        {SYNCHRO_INPUT, Variant(QStringLiteral("Второй")), "SetParamDouble 23 1", "Второй"},
        {SYNCHRO_FRONT, Variant(QStringLiteral("Нисходящий")), "SetParamLong 24 1", "Нисходящий"},
        {SYNCHRO_MODE, Variant(QStringLiteral("Обычный")), "SetParamLong 25 1", "Обычный"},
        {SYNCHRO_LEVEL, Variant(150.0f), "SetParamFloat 22 100", ""},
        {TIME_BASE, Variant(QStringLiteral("0.001")), "SetParamDouble 21 0.001", "0.001000000"},
        {TIME_BASE, Variant(QStringLiteral("0")), "SetParamDouble 21 0.001", "0.001000000"},
        {SHOW, Variant(true), "ShowProgram 1 1", ""},
        {MEASURE_CHANNEL_3, Variant(QStringLiteral("2")), "SetParamLong 41 2|SetParamLong 42 1", "2"},
        {MEASURE_CHANNEL_3, Variant(QStringLiteral("7")), "SetParamLong 41 2|SetParamLong 42 1", "2"},
        {MEASURE_5, Variant(QStringLiteral("Фаза (°)")), "SetParamLong 41 4|SetParamLong 43 15", "Фаза (°)"},
        {MEASURE_5, Variant(QStringLiteral("Скорость")), "SetParamLong 41 4|SetParamLong 43 15", "Фаза (°)"},
        {AVERAGE_QUANTITY, Variant(QStringLiteral("16")), "SetParamLong 29 2", "16"},
        {AVERAGE_QUANTITY, Variant(QStringLiteral("100")), "SetParamLong 29 4", "64"},
        {FIRST_POSITION, Variant(-200.0f), "SetParamLong 0 1|SetParamFloat 6 -100", ""},
        {TIME_POSITION, Variant(3.5f), "SetParamFloat 20 3.5", ""},
        {ACTIVATE, Variant(true), "", ""},
    };
    // Drops whatever creating the component put in the journal, so the check after the loop sees
    // only what the setters caused.
    units().clearJournal();
    // In design the setters only store.
    for (const Change& c : changes) {
        // The setter answers S_OK for rejected texts as well; a refusal shows only in the value
        // read back.
        ASSERT_EQ(h().put(*scope, c.id, c.value), S_OK);
        if (*c.after) EXPECT_EQ(h().get(*scope, c.id).toString(), QString::fromUtf8(c.after)) << c.id;
    }
    EXPECT_TRUE(calls().empty());
    // These two rows leave the text column empty, so the clamping is checked here as numbers: 150
    // became 100 and -200 became -100.
    EXPECT_FLOAT_EQ(h().get(*scope, SYNCHRO_LEVEL).toFloat(), 100.0f);
    EXPECT_FLOAT_EQ(h().get(*scope, FIRST_POSITION).toFloat(), -100.0f);
    // The table has changed nearly every setting, so the default set can only be expected from a
    // new component.
    h().destroy(*scope);
    units().clearJournal();

    // A fresh one starts with the defaults, in this order.
    place();
    h().start();
    // The expected start has three parts: the program is started, then gets the whole parameter
    // set, and is shown or hidden last.
    std::vector<QString> want{QStringLiteral("StartProgram \"KuvScope\"")};
    for (const QString& s : parts(kDefaultSet)) want.push_back(s);
    want.push_back(QStringLiteral("ShowProgram 0 0"));
    EXPECT_EQ(calls(), want);
    // calls() hands over the journal and empties it, so each comparison covers just the one setter
    // before it. Rejected values are sent too: "volts" repeats the stored 0.5 instead of staying
    // silent.
    for (const Change& c : changes) {
        ASSERT_EQ(h().put(*scope, c.id, c.value), S_OK);
        // A row with nothing to send, such as ACTIVATE, is compared with an explicitly empty list.
        EXPECT_EQ(calls(), *c.sent ? parts(c.sent) : std::vector<QString>{}) << c.id;
    }
    h().stop();
    EXPECT_EQ(calls(), parts("StopProgram"));
    // After the run the setters store again.
    ASSERT_EQ(h().put(*scope, TIME_POSITION, Variant(1.0f)), S_OK);
    EXPECT_TRUE(calls().empty());
}

// One method call sets channel, edge, mode and level together, and answers with the complete set
// instead of four single parameters.
TEST_F(Scope, SynchronizationStoresDividesAndSendsTheWholeSet) {
    place();
    units().clearJournal();
    ASSERT_EQ(h().call(*scope, SYNCHRONIZATION, {Variant(std::int32_t(1)), Variant(std::int32_t(1)),
                                                 Variant(std::int32_t(1)), Variant(50.0f)}),
              S_OK);
    // Not clamped, divided by the channel scale 200; sent in design too (the control answers that nothing runs).
    std::vector<QString> want = parts(kDefaultSet);
    // Each of the four default entries occurs once in the set, so replacing by text is
    // unambiguous. The level argument 50 becomes 50 / 200 = 0.25, and the three choices become
    // index 1.
    for (QString& s : want) {
        if (s == QLatin1String("SetParamFloat 22 0")) s = QStringLiteral("SetParamFloat 22 0.25");
        if (s == QLatin1String("SetParamLong 23 0")) s = QStringLiteral("SetParamLong 23 1");
        if (s == QLatin1String("SetParamLong 24 0")) s = QStringLiteral("SetParamLong 24 1");
        if (s == QLatin1String("SetParamLong 25 0")) s = QStringLiteral("SetParamLong 25 1");
    }
    // No StartProgram or ShowProgram is expected around the set, unlike at run start.
    EXPECT_EQ(calls(), want);
    // The getter returns the divided level, not the 50 that was passed in.
    EXPECT_FLOAT_EQ(h().get(*scope, SYNCHRO_LEVEL).toFloat(), 0.25f);
    EXPECT_EQ(h().get(*scope, SYNCHRO_INPUT).toString(), QStringLiteral("Второй"));
    EXPECT_EQ(h().get(*scope, SYNCHRO_MODE).toString(), QStringLiteral("Обычный"));
}

// Runs the same records through both view modes, since the sweeps pass through different buffers
// in each.
TEST_F(Scope, ResultsReachTheirContactsOnlyWhileActive) {
    for (bool operate : {true, false}) {
        SCOPED_TRACE(operate ? "operate view: private buffers" : "design view: the host's buffers");
        place(operate);
        // Set before the start; the time axis expected below depends on it.
        ASSERT_EQ(h().put(*scope, TIME_BASE, Variant(QStringLiteral("0.5"))), S_OK);
        h().start();
        // Inactive: nothing goes out.
        push(unit::Result::floats(7, 0, 0, {1, 2, 3, 4, 5, 6, 7}));
        // In a record of type 7, kind 0 carries a sweep and kind 3 the measured values.
        push(unit::Result::floats(7, 3, 0, {9, 8, 7, 6, 5}));
        EXPECT_EQ(heard(), 0u);
        // A float 1.0 on contact 1 switches it on; an odd count gives (N - 1) / 2 samples.
        h().sendValue(*scope, 1, floatBits(1.0f), VT_KUV_FLOAT);
        push(unit::Result::floats(7, 0, 0, {1, 2, 3, 4, 5, 6, 7}));
        // Seven floats give (7 - 1) / 2 = 3 samples a channel: 1 to 3 for the first, 4 to 6 for
        // the second, and the 7 is left over.
        EXPECT_EQ(arrayAt(2), (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(arrayAt(4), (std::vector<float>{4, 5, 6}));
        const std::vector<float> x = arrayAt(6);
        ASSERT_EQ(x.size(), 3u);
        // The divisor is the record's float count, 7, not twice the sample count. With a time base
        // of 0.5 the points are 0, 20 / 7 * 0.5 = 1.43 and 40 / 7 * 0.5 = 2.86.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(x[i], float(20 * i) / 7.0f * 0.5f);
        // The time axis first, then channel 1, then channel 2.
        ASSERT_EQ(arrays.sink->received.size(), 3u);
        EXPECT_EQ(arrays.sink->received[0].pin, 6);
        EXPECT_EQ(arrays.sink->received[1].pin, 2);
        // Each under the component's help string, arrays of floats.
        for (const Received& r : arrays.sink->received) {
            EXPECT_EQ(r.text, helpOf(h(), *scope));
            EXPECT_EQ(r.type, ARRAY_FLOAT);
        }
        push(unit::Result::floats(7, 3, 0, {9, 8, 7, 6, 5}));
        // The five values go in order to contacts 5 to 9: the 9 to contact 5, the 6 to contact 8
        // and the 5 to contact 9, which has its own probe.
        EXPECT_EQ(floatsAt(*values.sink, 2), std::vector<float>{9});
        EXPECT_EQ(floatsAt(*values.sink, 8), std::vector<float>{6});
        EXPECT_EQ(floatsAt(*last.sink, 2), std::vector<float>{5});
        clearProbes();
        // -1.0 is on too, a long 0 off.
        h().sendValue(*scope, 1, 0, VT_KUV_LONG);
        push(unit::Result::floats(7, 3, 0, {1, 1, 1, 1, 1}));
        EXPECT_EQ(heard(), 0u);
        h().sendValue(*scope, 1, floatBits(-1.0f), VT_KUV_FLOAT);
        push(unit::Result::floats(7, 3, 0, {1, 1, 1, 1, 1}));
        // One message for each of the five measurements.
        EXPECT_EQ(heard(), 5u);
        clearProbes();
        // Other types, kinds and instances are ignored.
        push(unit::Result::floats(6, 0, 0, {1, 2}));
        push(unit::Result::floats(7, 1, 0, {1, 2}));
        push(unit::Result::floats(7, 0, 1, {1, 2}));
        push(unit::Result::text(3, 0, QStringLiteral("x")));
        EXPECT_EQ(heard(), 0u);
        h().stop();
        h().destroy(*scope);
        // The next pass calls place() again and builds new probes, so this pass's probe components
        // are removed along with the oscilloscope.
        for (Rig* r : {&arrays, &values, &last}) h().destroy(*r->sinkComponent);
        units().clearJournal();
    }
}

// Sends records at and past the limits of the sweep buffers, and checks that a refused one neither
// reaches a contact nor holds up its successors.
TEST_F(Scope, OversizedShortAndMalformedRecordsAreRefused) {
    place();
    h().start();
    h().sendValue(*scope, 1, 1, VT_KUV_LONG);
    // Exactly two full buffers fit: 500000 samples a channel.
    std::vector<float> full(1000000);
    // Whole numbers below 1000 are exact in a float, so the last sample can be compared for
    // equality.
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = float(i % 1000);
    push(unit::Result::floats(7, 0, 0, full));
    ASSERT_EQ(arrayAt(2).size(), 500000u);
    EXPECT_EQ(arrayAt(4)[499999], full[999999]);
    clearProbes();
    // One float more does not fit: refused, and nothing written or sent.
    full.push_back(1.0f);
    // By the odd-count rule 1000001 floats would still give 500000 samples a channel, so the limit
    // is on the floats in the record, not on the samples taken from it.
    push(unit::Result::floats(7, 0, 0, full));
    EXPECT_EQ(heard(), 0u);
    EXPECT_EQ(program()->pendingResults(), 0u) << "dropped, not left to block the next";
    // A count the bytes do not hold.
    push(unit::Result::withCode(7, 0, QByteArray(8, '\0'), 100));
    // Eight bytes hold two floats, while the records claim 100 and 5. Both are dropped whole,
    // unlike the short measurement record below, whose count matches its data.
    push(unit::Result::withCode(7, 3, QByteArray(8, '\0'), 5));
    EXPECT_EQ(heard(), 0u);
    // A short measurement record gives the values it has, to their contacts only.
    push(unit::Result::floats(7, 3, 0, {4, 5, 6}));
    EXPECT_EQ(floatsAt(*values.sink, 2), std::vector<float>{4});
    EXPECT_EQ(floatsAt(*values.sink, 6), std::vector<float>{6});
    EXPECT_TRUE(floatsAt(*values.sink, 8).empty());
    EXPECT_TRUE(last.sink->received.empty());
    // The component still reads what follows.
    clearProbes();
    push(unit::Result::floats(7, 0, 0, {1, 2}));
    EXPECT_EQ(arrayAt(2), std::vector<float>{1});
}

// After a refused start the component drops its control and does not try again, even once the
// program would start.
TEST_F(Scope, AFailedStartGivesTheProgramUpForGood) {
    place();
    units().refuse(kProgram);
    h().start();
    EXPECT_EQ(calls(), parts("StartProgram \"KuvScope\"|StopProgram"));
    EXPECT_FALSE(GetDlgItem(scope->wnd, 1001)) << "the control is gone";
    // With the control gone the setter still succeeds; it just has nobody to send to.
    ASSERT_EQ(h().put(*scope, TIME_POSITION, Variant(2.0f)), S_OK);
    h().stop();
    // Lifting the refusal matters: the empty journal below then shows that the component makes no
    // second attempt, not that one failed. It also covers the setter and the stop above.
    units().clearFaults();
    h().start();
    EXPECT_TRUE(calls().empty());
}

TEST_F(Scope, ClosingWhileRunningStopsTheProgram) {
    place();
    h().start();
    // Called only to empty the journal of the start, so that the destruction is compared alone.
    calls();
    h().destroy(*scope);
    EXPECT_EQ(calls(), parts("StopProgram"));
}

// Takes the whole path with no hand-made records: served channels, the program's triggered sweeps
// and measurements, the component, and the probes on its contacts.
TEST_F(Scope, TheProgramSweepsTriggersAndMeasuresTheServedChannels) {
    flux::FluxServer& server = flux::FluxServer::instance();
    flux::FluxConfig cfg;
    flux::FluxChannelConfig pulse, sine;
    pulse.name = QStringLiteral("Импульсы");
    pulse.frequency = 10000;
    // 40 samples high of every 100; the edges half a sample off the sampling instants.
    pulse.source = flux::makePulse(0.01, 0.004, 2.0, 0.0, 0.00005);
    sine.name = QStringLiteral("Синус");
    sine.frequency = 10000;
    // A 100 Hz sine of amplitude 1, hence the peak to peak of 2 expected below.
    sine.source = flux::makeSine(100.0, 1.0);
    cfg.channels = {pulse, sine};
    // Stepped time moves with the advance() calls, which keeps the sweeps independent of how fast
    // the test runs.
    server.setClock(flux::FluxClock::Stepped);
    server.configure(cfg);
    server.advance(1.0);
    // The program reads its time from the server, so both stay on the same stepped clock.
    units().setClock([] { return flux::FluxServer::instance().serverTime(); });
    place();
    struct Setting {
        DISPID id;
        Variant value;
    };
    const Setting settings[] = {
        {TIME_BASE, Variant(QStringLiteral("0.005"))},        // 500 samples a sweep
        {SYNCHRO_LEVEL, Variant(0.2f)},                        // 1 V on channel 1 (5 V a division)
        {SYNCHRO_MODE, Variant(QStringLiteral("Обычный"))},
        {MEASURE_1, Variant(QStringLiteral("Частота (Гц)"))},
        {MEASURE_1 + 2, Variant(QStringLiteral("Высокое (В)"))},
        {MEASURE_1 + 4, Variant(QStringLiteral("Полож. импульс (с)"))},
        {MEASURE_1 + 5, Variant(QStringLiteral("2"))},
        {MEASURE_1 + 6, Variant(QStringLiteral("Размах (В)"))},
        {MEASURE_5, Variant(QStringLiteral("Низкое (В)"))},
    };
    // Written before the start, so the settings reach the program within the whole set sent at run
    // start.
    for (const Setting& s : settings) ASSERT_EQ(h().put(*scope, s.id, s.value), S_OK) << s.id;
    h().sendValue(*scope, 1, 1, VT_KUV_LONG);
    h().start();
    // A sweep spans ten time bases, 10 * 0.005 = 0.05 s, which is 500 samples at 10000 a second.
    // Each step therefore serves one more sweep of data, lets the program poll, and then lets the
    // component handle the results.
    for (int i = 0; i < 6; ++i) {
        server.advance(0.05);
        units().pollAll();
        processPending(5);
    }
    const auto p = units().program<unit::scope::ScopeProgram>(kProgram);
    ASSERT_TRUE(p);
    // Six steps are made, but five sweeps are enough.
    EXPECT_GE(p->sweeps(), 5);
    const std::vector<float> y1 = arrayAt(2), y2 = arrayAt(4), x = arrayAt(6);
    ASSERT_EQ(y1.size(), 500u);
    ASSERT_EQ(y2.size(), 500u);
    ASSERT_EQ(x.size(), 500u);
    EXPECT_FLOAT_EQ(x[499], 20.0f * 499 / 1000 * 0.005f);
    // Triggered on the rising edge through 1 V: the sweep begins high.
    EXPECT_FLOAT_EQ(y1[0], 2.0f);
    // The pulse is high for 0.004 s, 40 samples, so index 39 is the last high one and index 40 the
    // first low one.
    EXPECT_FLOAT_EQ(y1[39], 2.0f);
    EXPECT_FLOAT_EQ(y1[40], 0.0f);
    // Takes the newest value on a contact. If none came it returns NaN, which fails every
    // EXPECT_NEAR instead of passing for a zero, as the low level expected last would otherwise
    // allow.
    const auto value = [&](const Rig& r, std::int32_t pin) {
        const std::vector<float> v = floatsAt(*r.sink, pin);
        return v.empty() ? std::nanf("") : v.back();
    };
    EXPECT_NEAR(value(values, 2), 100.0f, 1e-3);     // frequency of channel 1
    EXPECT_NEAR(value(values, 4), 2.0f, 1e-6);       // its high level
    EXPECT_NEAR(value(values, 6), 0.004f, 1e-7);     // its positive pulse, mesial to mesial
    EXPECT_NEAR(value(values, 8), 2.0f, 0.01);       // peak to peak of channel 2
    EXPECT_NEAR(value(last, 2), 0.0f, 1e-6);         // low level of channel 1
    h().stop();
    // The program object is still held here after the stop, so its release from the component can
    // be checked.
    EXPECT_FALSE(p->isBound());
}
