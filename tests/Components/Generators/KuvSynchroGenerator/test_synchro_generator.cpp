// The synchronous generator through the test host: its contacts and their
// rebuild by Quantity, the GenList text (worked default line, round trip, short
// and comma texts), the run-start batch to "SynchroChanDAC" and the outputs'
// texts, single changes while running, contact 1 converted by type, refused
// file names, the generated signals read back from the data server, and run
// start and stop (and close) leaving no unit attached.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>
#include <SynchroDac.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <QDialog>

#include <cmath>
#include <numbers>

using namespace kuv;
using namespace kuv::test;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to stand in the
// namespace QString is declared in. Outside it a failed comparison would print the text as a list
// of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const QString kProgId = QStringLiteral("Kuv.SynchroGenerator.1");
// One slot as GenList writes it: 28 fields split by tabs and closed by a line feed, numbers with
// six decimals. Field 0 is the DAC channel, field 1 the signal kind, and field 13, the empty one
// between two tabs, the file name.
const char kDefaultLine[] =
    "0\t0\t1.000000\t0.000000\t0.000000\t1.000000\t0.000000\t0.500000\t0.000000\t1.000000\t0.000000\t0.000000\t"
    "0.000000\t\t0\t1.000000\t10.000000\t1.000000\t19.930000\t10.000000\t0\t1.000000\t0.000000\t100.000000\t"
    "10.000000\t1\t0.000000\t0.000000\n";

// One parameter call as "n=v"; a text as "n=\"text\"".
QString callText(const unit::Call& c) {
    if (c.op == QLatin1String("SetParamString")) return QStringLiteral("%1=\"%2\"").arg(c.index).arg(c.text);
    return QStringLiteral("%1=%2").arg(c.index).arg(c.value, 0, 'g', 10);
}

// Shared fixture for these tests. Units, data server and host are process-wide or rebuilt per
// test, so SetUp and TearDown bring them back to a known state, and a test talks to the component
// through h() and reads what reached the unit through calls().
class SynchroGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        registerComponentModule(QStringLiteral("KuvSynchroGenerator"));
        flux::FluxServer::instance().configure(flux::FluxConfig{});
    }
    // The order matters. The dialog answerer goes first because it may refer to locals of the test
    // that has just ended. The host is released here rather than by the member's destructor, which
    // runs after TearDown, so components still running go before the unit registry is reset.
    void TearDown() override {
        setModalDialogAnswerer(nullptr);
        flux::FluxServer::instance().setDacOutputCount(0);
        host.reset();
        units().reset();
        flux::FluxServer::instance().setClock(flux::FluxClock::RealTime);
        flux::FluxServer::instance().configure(flux::FluxConfig::builtIn());
    }
    // The host is made on first use, which puts it after the module registration in SetUp. Tests
    // that call h() repeatedly get the same one.
    TestHost& h() {
        if (!host) host = std::make_unique<TestHost>();
        return *host;
    }
    // The unit calls since the last look: "Attach", "Run", "Detach" by name, parameters as "n=v".
    std::vector<QString> calls() {
        // Pending events run first, so calls still queued are in the journal before it is read.
        // Reading also clears it, so a bare calls() is how a test drops the run-start batch before
        // looking at single changes.
        processPending(5);
        std::vector<QString> out;
        for (const auto& e : units().journal())
            out.push_back(e.call.op.startsWith(QLatin1String("SetParam")) ? callText(e.call) : e.call.op);
        units().clearJournal();
        return out;
    }
    static std::vector<QString> seq(std::initializer_list<const char*> items) {
        std::vector<QString> out;
        for (const char* s : items) out.push_back(QString::fromUtf8(s));
        return out;
    }
    // The result can be null when no program exists, so tests check it before use. Being a shared
    // pointer, it also keeps the program alive for a look at isBound() after the component has
    // stopped or gone.
    std::shared_ptr<unit::SynchroDacProgram> program() {
        return units().program<unit::SynchroDacProgram>(QLatin1String(unit::kSynchroDacUnit));
    }
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion needs a function returning void.
    // After a failed read the caller gets an empty Variant.
    Variant getAt(const TestHost::Component& c, DISPID id, std::int32_t n) {
        Variant r;
        EXPECT_EQ(getProperty(c.dispatch(), id, &r, Variant(n)), S_OK);
        return r;
    }
    HRESULT putAt(const TestHost::Component& c, DISPID id, std::int32_t n, const Variant& v) {
        return putProperty(c.dispatch(), id, Variant(n), v);
    }
    QString genList(const TestHost::Component& c) { return h().get(c, 3).toString(); }

    std::unique_ptr<TestHost> host;
};

} // namespace

TEST_F(SynchroGenerator, RegistersWithThreeContactsAndAHiddenUnit) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Синхронный генератор"));
    auto& g = h().create(kProgId, false);
    const auto& c = announced(h(), g);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Частота"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Частота периодического сигнала"));
    EXPECT_EQ(c.at(1).contactType, IN_SIGNAL);
    EXPECT_EQ(c.at(1).valueKind, 1);
    // Contacts on one side are spread at i / (n + 1) of the height: two inputs stand at 1/3 and
    // 2/3, the single output at 1/2.
    EXPECT_FLOAT_EQ(c.at(1).y, 1.0f / 3.0f);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Вкл/выкл"));
    EXPECT_EQ(c.at(2).contactType, IN_BOOL);
    EXPECT_FLOAT_EQ(c.at(2).y, 2.0f / 3.0f);
    EXPECT_EQ(c.at(3).name, QStringLiteral("Канал 1"));
    EXPECT_EQ(c.at(3).description, QStringLiteral("Канал генератора"));
    EXPECT_EQ(c.at(3).contactType, OUT_POLYSIGNAL);
    EXPECT_TRUE(c.at(3).flag1 && c.at(3).flag2);
    EXPECT_FLOAT_EQ(c.at(3).x, 1.0f);
    EXPECT_FLOAT_EQ(c.at(3).y, 0.5f);
    // The child window has to exist straight after creation, although the empty journal below
    // shows that no unit has been called yet.
    EXPECT_TRUE(GetDlgItem(g.wnd, 1001));
    EXPECT_TRUE(helpOf(h(), g).startsWith(QStringLiteral("Синхронный генератор_")));
    EXPECT_EQ(h().get(g, 1).toInt(), 1);
    EXPECT_FLOAT_EQ(h().get(g, 2).toFloat(), 1.0f);
    // Creation talks to no unit.
    EXPECT_TRUE(calls().empty());
}

// Each put is clamped to 1..20 and followed by a full rebuild of the outputs. The height is 16 per
// output plus 20, but at least 52: three outputs give 68, twenty give 340, and one output would
// give 36 and so gets 52.
TEST_F(SynchroGenerator, QuantityRebuildsOutputsAndHeight) {
    auto& g = h().create(kProgId, false);
    struct Case {
        std::int32_t put, count, height;
    };
    // The cases run on one component, so each starts from the count the last one left. The put of
    // -5 follows one that already gave a count of 1 and must still announce the contacts and the
    // geometry.
    for (const Case& k : {Case{3, 3, 68}, Case{0, 1, 52}, Case{-5, 1, 52}, Case{25, 20, 340}, Case{2, 2, 52}}) {
        h().clearEvents();
        ASSERT_EQ(h().put(g, 1, Variant(k.put)), S_OK);
        EXPECT_EQ(h().get(g, 1).toInt(), k.count) << k.put;
        const auto& c = announced(h(), g);
        for (std::int32_t i = 1; i <= k.count; ++i) {
            // Pins 1 and 2 are the inputs, so output i is pin i + 2. The rebuilt texts differ from
            // those at creation: the name starts in lower case, and the number joins the
            // description without a space.
            const AnnouncedContact& out = c.at(i + 2);
            EXPECT_EQ(out.name, QStringLiteral("канал %1").arg(i));
            EXPECT_EQ(out.description, QStringLiteral("Канал генератора%1").arg(i));
            EXPECT_FLOAT_EQ(out.y, float(i) / float(k.count + 1));
            EXPECT_EQ(out.kind, CONTACT_OUTPUT);
            EXPECT_EQ(out.contactType, OUT_POLYSIGNAL);
        }
        const auto geometry = h().eventsOf(EVENT_KUV_GEOMETRY_CHANGED, &g);
        // The host hears of the new geometry; two outputs are 16 * 2 + 20 = 52 high as well.
        EXPECT_FALSE(geometry.empty()) << k.put;
        EXPECT_EQ(h().get(g, DISPID_KUV_HEIGHT).toInt(), k.height) << k.put;
    }
}

TEST_F(SynchroGenerator, ReducingQuantityWithdrawsTheGoneOutputsFirst) {
    auto& g = h().create(kProgId, false);
    ASSERT_EQ(h().put(g, 1, Variant(std::int32_t(4))), S_OK);
    h().clearEvents();
    ASSERT_EQ(h().put(g, 1, Variant(std::int32_t(2))), S_OK);
    // The flag is true for a withdrawn contact. Going from 4 outputs to 2 takes away pins 5 and 6
    // first, then announces the two inputs and the remaining outputs 3 and 4 again. The comparison
    // is on the sequence, so a different order fails.
    const std::vector<std::pair<std::int32_t, bool>> want = {{5, true}, {6, true}, {1, false},
                                                             {2, false}, {3, false}, {4, false}};
    EXPECT_EQ(pinEvents(h(), g), want);
    // A withdrawn contact stays in the host's list with an empty name, so looking up pin 5 is
    // still valid here.
    EXPECT_EQ(announced(h(), g).at(5).name, QString());
}

TEST_F(SynchroGenerator, GenListWritesTheWorkedDefaultLineTwentyTimes) {
    auto& g = h().create(kProgId, false);
    QString want;
    // The text covers all 20 slots whatever Quantity says; here the count is still 1.
    for (int i = 0; i < 20; ++i) want += QString::fromUtf8(kDefaultLine);
    EXPECT_EQ(genList(g), want);
}

TEST_F(SynchroGenerator, GenListRoundTripsBetweenComponents) {
    auto& a = h().create(kProgId, false);
    auto& b = h().create(kProgId, false);
    ASSERT_EQ(h().put(a, 1, Variant(std::int32_t(3))), S_OK);
    ASSERT_EQ(putAt(a, 4, 1, Variant(std::int32_t(2))), S_OK);
    // The name holds a comma and a space on purpose. Fields are split by tabs and decimal commas
    // are accepted in numbers, so neither rule may touch the name on the way back.
    ASSERT_EQ(h().call(a, 7, {Variant(std::int32_t(1)), Variant(QStringLiteral("/данные/сигнал, 1.ana")),
                              Variant(2.5f), Variant(0.5f), Variant(12.5f), Variant(std::int32_t(1)), Variant(3.0f)}),
              S_OK);
    ASSERT_EQ(h().call(a, 8, {Variant(std::int32_t(19)), Variant(0.75f), Variant(250.0f), Variant(25.0f),
                              Variant(-0.5f), Variant(std::int32_t(4)), Variant(0.25f), Variant(90.0f)}),
              S_OK);
    // A value below the six decimals of the text: component a keeps it, the text says "0.000000",
    // and b therefore reads exactly 0. The two texts still agree.
    ASSERT_EQ(putAt(a, 11, 2, Variant(0.0000001f)), S_OK);
    ASSERT_EQ(putAt(a, 9, 2, Variant(3.5f)), S_OK);
    const QString text = genList(a);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 20);
    ASSERT_EQ(h().put(b, 3, Variant(text)), S_OK);
    EXPECT_EQ(genList(b), text);
    EXPECT_EQ(getAt(b, 4, 1).toInt(), 2);
    EXPECT_FLOAT_EQ(getAt(b, 9, 2).toFloat(), 3.5f);
    EXPECT_EQ(getAt(b, 11, 2).toFloat(), 0.0f);   // six decimals
    EXPECT_FLOAT_EQ(getAt(b, 17, 19).toFloat(), 250.0f);
    EXPECT_EQ(getAt(b, 20, 19).toInt(), 4);
    EXPECT_FLOAT_EQ(getAt(b, 22, 19).toFloat(), 90.0f);
    // The count is its own property, not in the text.
    EXPECT_EQ(h().get(b, 1).toInt(), 1);
}

TEST_F(SynchroGenerator, GenListReadsShortCommaAndBrokenTexts) {
    auto& g = h().create(kProgId, false);
    const QString before = genList(g);
    // An empty text is accepted and changes no slot; it does not reset the set to its defaults.
    ASSERT_EQ(h().put(g, 3, Variant(QString())), S_OK);
    EXPECT_EQ(genList(g), before);
    // Three lines change slots 0 to 2; a last line without a line feed is ignored;
    // a decimal comma reads; a field that does not read keeps its value; a kind outside 0..4 is kept.
    ASSERT_EQ(h().put(g, 3, Variant(QStringLiteral("4\t1\t1,5\n2\t9\tx\t7\n5\t3\n6\t2\t8.0"))), S_OK);
    EXPECT_FLOAT_EQ(getAt(g, 9, 0).toFloat(), 1.5f);
    EXPECT_EQ(getAt(g, 4, 0).toInt(), 1);
    EXPECT_EQ(getAt(g, 4, 1).toInt(), 9);
    EXPECT_FLOAT_EQ(getAt(g, 9, 1).toFloat(), 1.0f);
    EXPECT_FLOAT_EQ(getAt(g, 10, 1).toFloat(), 7.0f);
    EXPECT_EQ(getAt(g, 4, 2).toInt(), 3);
    EXPECT_EQ(getAt(g, 4, 3).toInt(), 0);
    EXPECT_FLOAT_EQ(getAt(g, 9, 3).toFloat(), 1.0f);
    const QStringList lines = genList(g).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("4\t1\t1.500000\t")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("5\t3\t1.000000\t")));
    // split() takes the line feed away, so it is put back before comparing with the default line.
    EXPECT_EQ(lines[3] + QLatin1Char('\n'), QString::fromUtf8(kDefaultLine));
}

// Slot numbers count from 0 to 19. A number outside goes to the nearest end for puts and gets
// alike: 25 reaches slot 19, and -1 and -7 both reach slot 0. The last check shows that the
// neighbouring slot is untouched.
TEST_F(SynchroGenerator, SlotNumbersAreClamped) {
    auto& g = h().create(kProgId, false);
    ASSERT_EQ(putAt(g, 9, 25, Variant(2.0f)), S_OK);
    EXPECT_FLOAT_EQ(getAt(g, 9, 19).toFloat(), 2.0f);
    ASSERT_EQ(putAt(g, 9, -1, Variant(3.0f)), S_OK);
    EXPECT_FLOAT_EQ(getAt(g, 9, 0).toFloat(), 3.0f);
    EXPECT_FLOAT_EQ(getAt(g, 9, -7).toFloat(), 3.0f);
    EXPECT_FLOAT_EQ(getAt(g, 9, 1).toFloat(), 1.0f);
}

// Pins the full start sequence: attach, run, the count as "0=", the common frequency as "1=", then
// for each slot up to Quantity a "2=" that selects it and its values, and "256=0" to end the
// batch. Slots beyond the count are not sent.
TEST_F(SynchroGenerator, RunStartSendsTheWholeSetThenTheOutputTexts) {
    auto& g = h().create(kProgId, false);
    Probe& p3 = h().createProbe();
    Probe& p4 = h().createProbe();
    ASSERT_EQ(h().put(g, 1, Variant(std::int32_t(2))), S_OK);
    ASSERT_EQ(h().put(g, 2, Variant(50.0f)), S_OK);
    ASSERT_EQ(putAt(g, 4, 1, Variant(std::int32_t(2))), S_OK);
    // This text comes after the indexed put and sets channel and kind of the first two slots
    // again. Slot 1 ends with channel 3 and kind 2, and the other fields keep their defaults.
    ASSERT_EQ(h().put(g, 3, Variant(QStringLiteral("0\t0\n3\t2\n"))), S_OK);
    h().link(g, 3, h().componentOf(p3), 2);
    h().link(g, 4, h().componentOf(p4), 2);
    EXPECT_TRUE(calls().empty());
    h().start();
    std::vector<QString> want = seq({"Attach", "Run", "0=2", "1=50"});
    for (int k = 0; k < 2; ++k) {
        const auto slot = seq({"3=", "4=", "10=1", "11=0", "12=0", "20=1", "21=0", "22=0.5", "23=0", "31=1", "32=0",
                               "33=0", "34=0", "35=0", "40=1", "41=1", "42=10", "43=10", "44=19.93000031", "45=0",
                               "50=1", "51=100", "52=10", "53=0", "54=1", "55=0", "56=0"});
        want.push_back(QStringLiteral("2=%1").arg(k));
        for (const QString& s : slot) want.push_back(s);
    }
    // Four entries precede the slots, and each slot takes 28: its "2=" and 27 values. So slot 0
    // has its channel at 4 + 1 and its kind at 4 + 2, and slot 1 has them 28 further on, at 33 and
    // 34. Adding a value to the slot list above shifts these places.
    want[4 + 1] = QStringLiteral("3=0");
    want[4 + 2] = QStringLiteral("4=0");
    want[4 + 28 + 1] = QStringLiteral("3=3");
    want[4 + 28 + 2] = QStringLiteral("4=2");
    want.push_back(QStringLiteral("256=0"));
    EXPECT_EQ(calls(), want);
    const QString help = helpOf(h(), g);
    ASSERT_TRUE(p3.last(2));
    // The text names the DAC channel counted from 1, not the output's place: the second output
    // drives channel 3 and reads "Генератор 4". The component's help text follows the semicolon.
    EXPECT_EQ(p3.last(2)->text, QStringLiteral("Генератор 1;") + help);
    EXPECT_EQ(p3.last(2)->value, 0);
    EXPECT_EQ(p3.last(2)->type, VT_KUV_LONG);
    ASSERT_TRUE(p4.last(2));
    EXPECT_EQ(p4.last(2)->text, QStringLiteral("Генератор 4;") + help);
    // The program holds the set as sent.
    auto prog = program();
    ASSERT_TRUE(prog);
    EXPECT_EQ(prog->count(), 2);
    EXPECT_EQ(prog->slot(1).channel, 3);
    EXPECT_EQ(prog->slot(1).kind, 2);
    EXPECT_TRUE(prog->isBound());
    h().stop();
    EXPECT_EQ(calls(), seq({"Detach"}));
    EXPECT_FALSE(prog->isBound());
    // A second run attaches again through the same control.
    h().start();
    EXPECT_EQ(calls().front(), QStringLiteral("Attach"));
    h().stop();
    // After the stop there may be no program at all, so both a null result and an unbound program
    // count as detached.
    EXPECT_FALSE(program() && program()->isBound());
}

TEST_F(SynchroGenerator, FileNameGoesAsTextOnlyWhenSet) {
    auto& g = h().create(kProgId, false);
    const QString name = QStringLiteral("/home/оператор/сигналы/удар.ana");
    // The flag passed as -1 is sent as "34=1": a value other than zero is brought to 1 on the way
    // to the unit.
    ASSERT_EQ(h().call(g, 7, {Variant(std::int32_t(0)), Variant(name), Variant(2.0f), Variant(1.5f), Variant(10.0f),
                              Variant(std::int32_t(-1)), Variant(0.25f)}),
              S_OK);
    EXPECT_TRUE(calls().empty());   // stored only in design
    h().start();
    const std::vector<QString> run = calls();
    // The name has its own place in the slot's sequence, between "23=" and "31=". The five entries
    // after it are the other values of the same call, in argument order.
    const auto at = std::find(run.begin(), run.end(), QStringLiteral("30=\"%1\"").arg(name));
    ASSERT_NE(at, run.end());
    EXPECT_EQ(*(at - 1), QStringLiteral("23=0"));
    EXPECT_EQ(std::vector<QString>(at + 1, at + 6), seq({"31=2", "32=1.5", "33=10", "34=1", "35=0.25"}));
    EXPECT_EQ(program()->slot(0).fileName, name);
    // While running: the method's group.
    ASSERT_EQ(h().call(g, 7, {Variant(std::int32_t(0)), Variant(QString()), Variant(1.0f), Variant(0.0f),
                              Variant(0.0f), Variant(std::int32_t(0)), Variant(0.0f)}),
              S_OK);
    EXPECT_EQ(calls(), seq({"2=0", "31=1", "32=0", "33=0", "34=0", "35=0", "256=0"}));
    h().stop();
}

// Tab and line feed are the separators of the GenList text, so a name holding one would break its
// slot's line into more fields or lines. Such a name is dropped and the earlier one stays, while
// the call still returns S_OK.
TEST_F(SynchroGenerator, ANameWithAControlCharacterIsRefusedAndLogged) {
    auto& g = h().create(kProgId, false);
    const QString good = QStringLiteral("/tmp/a.wav");
    ASSERT_EQ(h().call(g, 7, {Variant(std::int32_t(0)), Variant(good), Variant(1.0f), Variant(0.0f), Variant(0.0f),
                              Variant(std::int32_t(0)), Variant(0.0f)}),
              S_OK);
    clearEventLog();
    for (const QString& bad : {QStringLiteral("/tmp/a\tb.wav"), QStringLiteral("/tmp/a\nb.wav")}) {
        ASSERT_EQ(h().call(g, 7, {Variant(std::int32_t(0)), Variant(bad), Variant(4.0f), Variant(0.0f),
                                  Variant(0.0f), Variant(std::int32_t(0)), Variant(0.0f)}),
                  S_OK);
    }
    // The log was cleared just before the loop, so two records mean one for each refused name.
    EXPECT_EQ(eventLogRecords(QStringLiteral("KUV")).size(), 2u);
    const QStringList fields = genList(g).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 28);
    EXPECT_EQ(fields[13], good);
    EXPECT_EQ(fields[9], QStringLiteral("4.000000"));   // the other values are taken
    EXPECT_EQ(genList(g).count(QLatin1Char('\n')), 20);
}

TEST_F(SynchroGenerator, ChangesWhileRunningGoOutAsGroups) {
    auto& g = h().create(kProgId, false);
    // In design nothing is sent.
    ASSERT_EQ(putAt(g, 9, 0, Variant(2.0f)), S_OK);
    ASSERT_EQ(h().put(g, 2, Variant(5.0f)), S_OK);
    EXPECT_TRUE(calls().empty());
    h().start();
    calls();
    struct Case {
        const char* what;
        std::function<HRESULT()> act;
        std::vector<QString> want;
    };
    // A change on a slot goes out as "2=" with the slot number, the changed values and "256=0".
    // Frequency has no slot number because the slots share it. The number sent is the clamped one:
    // SinusLevel on 25 gives "2=19". An empty list means that nothing may reach the unit. The
    // cases share one component, and the checks after the loop rely on what they left.
    const std::vector<Case> cases = {
        {"Frequency", [&] { return h().put(g, 2, Variant(20.0f)); }, seq({"1=20", "256=0"})},
        {"SignalType", [&] { return putAt(g, 4, 3, Variant(std::int32_t(4))); }, seq({"2=3", "4=4", "256=0"})},
        {"SinusLevel(25)", [&] { return putAt(g, 9, 25, Variant(2.0f)); }, seq({"2=19", "10=2", "256=0"})},
        {"SinusShift", [&] { return putAt(g, 10, 1, Variant(0.5f)); }, seq({"2=1", "11=0.5", "256=0"})},
        {"SinusPhase", [&] { return putAt(g, 11, 1, Variant(90.0f)); }, seq({"2=1", "12=90", "256=0"})},
        {"PulseAmplitude", [&] { return putAt(g, 12, 2, Variant(3.0f)); }, seq({"2=2", "20=3", "256=0"})},
        {"PulseShift", [&] { return putAt(g, 13, 2, Variant(-1.0f)); }, seq({"2=2", "21=-1", "256=0"})},
        {"PulsePorosity", [&] { return putAt(g, 14, 2, Variant(0.25f)); }, seq({"2=2", "22=0.25", "256=0"})},
        {"PulsePhase", [&] { return putAt(g, 15, 2, Variant(45.0f)); }, seq({"2=2", "23=45", "256=0"})},
        {"RadioPulseLevel", [&] { return putAt(g, 16, 4, Variant(2.0f)); }, seq({"2=4", "50=2", "256=0"})},
        {"RadioPulseFill", [&] { return putAt(g, 17, 4, Variant(500.0f)); }, seq({"2=4", "51=500", "256=0"})},
        {"RadioPulseFollow", [&] { return putAt(g, 18, 4, Variant(50.0f)); }, seq({"2=4", "52=50", "256=0"})},
        {"RadioPulseShift", [&] { return putAt(g, 19, 4, Variant(0.25f)); }, seq({"2=4", "53=0.25", "256=0"})},
        {"RadioPulseQuantity", [&] { return putAt(g, 20, 4, Variant(std::int32_t(3))); }, seq({"2=4", "54=3", "256=0"})},
        {"RadioPulseAddLevel", [&] { return putAt(g, 21, 4, Variant(0.5f)); }, seq({"2=4", "55=0.5", "256=0"})},
        {"RadioPulseAddPhase", [&] { return putAt(g, 22, 4, Variant(180.0f)); }, seq({"2=4", "56=180", "256=0"})},
        {"SetSinusParameters",
         [&] { return h().call(g, 5, {Variant(std::int32_t(5)), Variant(1.5f), Variant(0.25f), Variant(30.0f)}); },
         seq({"2=5", "10=1.5", "11=0.25", "12=30", "256=0"})},
        {"SetPulseParameters",
         [&] {
             return h().call(g, 6, {Variant(std::int32_t(6)), Variant(2.0f), Variant(0.5f), Variant(0.75f),
                                    Variant(10.0f)});
         },
         seq({"2=6", "20=2", "21=0.5", "22=0.75", "23=10", "256=0"})},
        {"SetRadioPulseParameters",
         [&] {
             // The seven values after the slot number go out in argument order as 50 to 56. They
             // are nearly all different, so swapped arguments would show in the expected list.
             return h().call(g, 8, {Variant(std::int32_t(7)), Variant(1.0f), Variant(200.0f), Variant(20.0f),
                                    Variant(0.0f), Variant(std::int32_t(2)), Variant(0.5f), Variant(90.0f)});
         },
         seq({"2=7", "50=1", "51=200", "52=20", "53=0", "54=2", "55=0.5", "56=90", "256=0"})},
        // The text form changes the set but reaches the program only at the next run start.
        {"GenList", [&] { return h().put(g, 3, Variant(QStringLiteral("1\t1\n"))); }, {}},
        {"Quantity", [&] { return h().put(g, 1, Variant(std::int32_t(3))); }, {}},
        // A frequency that is not a number is not sent; the batch still ends.
        {"Frequency NaN", [&] { return h().put(g, 2, Variant(std::nanf(""))); }, seq({"256=0"})},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.act(), S_OK) << c.what;
        EXPECT_EQ(calls(), c.want) << c.what;
    }
    // The GenList case in between had a single line, so it changed slot 0 and left the kind set
    // earlier on slot 3.
    EXPECT_EQ(getAt(g, 4, 3).toInt(), 4);
    EXPECT_EQ(getAt(g, 4, 0).toInt(), 1);   // from the GenList put
    h().stop();
}

// Contact values carry a raw 32-bit word and a type that says how to read it. The frequency
// contact must convert by that type, the switch contact sends "255=0" or "127=0" without a closing
// "256=0", and neither does anything while stopped.
TEST_F(SynchroGenerator, InputsAreTakenByTheirTypeOnlyWhileRunning) {
    auto& g = h().create(kProgId, false);
    // Stopped: nothing changes.
    h().sendFloat(g, 1, 7.0f);
    EXPECT_FLOAT_EQ(h().get(g, 2).toFloat(), 1.0f);
    h().sendLong(g, 2, 1);
    EXPECT_TRUE(calls().empty());
    h().start();
    calls();
    struct Case {
        const char* what;
        // The word holds either an integer or the bits of a float. Read without its type, the word
        // for 12.5 would give a huge integer instead of a frequency.
        std::int32_t pin, word, type;
        std::vector<QString> want;
        float frequency;
    };
    // The last case is why the switch must compare the value and not the word: -0.0f has its sign
    // bit set, so its word is not zero, yet as a number it equals zero and means off. The
    // frequency stays at 40 through the switch cases.
    for (const Case& c : {
             Case{"float", 1, floatBits(12.5f), VT_KUV_FLOAT, seq({"1=12.5", "256=0"}), 12.5f},
             Case{"uncertain float", 1, floatBits(3.0f), VT_KUV_FLOAT_UNCERTAIN, seq({"1=3", "256=0"}), 3.0f},
             Case{"long", 1, 40, VT_KUV_LONG, seq({"1=40", "256=0"}), 40.0f},
             Case{"switch on", 2, 1, VT_KUV_LONG, seq({"255=0"}), 40.0f},
             Case{"switch off", 2, 0, VT_KUV_LONG, seq({"127=0"}), 40.0f},
             Case{"switch float on", 2, floatBits(1.0f), VT_KUV_FLOAT, seq({"255=0"}), 40.0f},
             Case{"switch float -0", 2, floatBits(-0.0f), VT_KUV_FLOAT, seq({"127=0"}), 40.0f},
         }) {
        h().sendValue(g, c.pin, c.word, c.type);
        EXPECT_EQ(calls(), c.want) << c.what;
        EXPECT_FLOAT_EQ(h().get(g, 2).toFloat(), c.frequency) << c.what;
    }
    h().sendText(g, 1, QStringLiteral("25.5"));
    EXPECT_EQ(calls(), seq({"1=25.5", "256=0"}));
    // A text that is not a number sends nothing, not even the closing "256=0". That differs from a
    // NaN put to the Frequency property, where the batch is still ended.
    h().sendText(g, 1, QStringLiteral("быстро"));
    EXPECT_TRUE(calls().empty());
    h().sendDouble(g, 1, 60.25);
    EXPECT_EQ(calls(), seq({"1=60.25", "256=0"}));
    EXPECT_FLOAT_EQ(h().get(g, 2).toFloat(), 60.25f);
    h().stop();
}

TEST_F(SynchroGenerator, ServiceModeReachesTheUnit) {
    auto& g = h().create(kProgId, false);
    h().start();
    calls();
    SendMessage(g.wnd, WM_KUV_SERVICE_MODE, 1, 0);
    // The journal is read directly because calls() would reduce the entry to "Run" and lose its
    // value. No pending events are processed here either, so the call has to be made before
    // SendMessage returns.
    const auto journal = units().journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].call.op, QStringLiteral("Run"));
    EXPECT_EQ(journal[0].call.value, 1.0);
    h().stop();
}

// Checks the numbers themselves: the generator runs on a clock the test moves, and the samples the
// data server holds are compared with formulas in the time since the program's start.
TEST_F(SynchroGenerator, TheSignalsReadBackFromTheDataServer) {
    auto& server = flux::FluxServer::instance();
    server.setClock(flux::FluxClock::Stepped);
    server.advance(5.0);
    auto& g = h().create(kProgId, false);
    ASSERT_EQ(h().put(g, 1, Variant(std::int32_t(3))), S_OK);
    ASSERT_EQ(h().put(g, 2, Variant(50.0f)), S_OK);
    // Slots 0 and 2 share DAC output 0; slot 1 drives output 2 with a pulse.
    ASSERT_EQ(h().call(g, 5, {Variant(std::int32_t(0)), Variant(2.0f), Variant(0.5f), Variant(30.0f)}), S_OK);
    ASSERT_EQ(h().call(g, 5, {Variant(std::int32_t(2)), Variant(1.0f), Variant(0.0f), Variant(90.0f)}), S_OK);
    ASSERT_EQ(putAt(g, 4, 1, Variant(std::int32_t(1))), S_OK);
    ASSERT_EQ(h().call(g, 6, {Variant(std::int32_t(1)), Variant(3.0f), Variant(-1.0f), Variant(0.3f), Variant(40.0f)}),
              S_OK);
    // Lines with a single field change just the channel. Slots 0, 1 and 2 go to outputs 0, 2 and
    // 0, and the levels, phases and kinds set above stay.
    ASSERT_EQ(h().put(g, 3, Variant(QStringLiteral("0\n2\n0\n"))), S_OK);
    h().start();
    auto prog = program();
    ASSERT_TRUE(prog);
    // Time moves in ten steps of 0.02 s with a poll after each, so the program can produce the
    // samples for that step. The 0.2 s must cover the 1500 samples that check reads.
    for (int i = 0; i < 10; ++i) {
        server.advance(0.02);
        units().pollAll();
    }
    const double start = prog->startTime();
    const double rate = unit::SynchroDacProgram::kRate;
    const double r2 = std::numbers::sqrt2;
    // A failed ASSERT inside the lambda leaves the lambda, not the test, so the later checks and
    // the stop still run.
    auto check = [&](const QString& name, auto formula) {
        const std::int32_t index = server.indexOf(name);
        ASSERT_GE(index, 0) << name.toStdString();
        std::vector<float> got(1500);
        const double end = server.channelTime(index);
        ASSERT_EQ(server.readData(index, 0, end, 1500, got.data()), 0);
        const std::int64_t newest = std::llround(end * rate);
        const std::int64_t first = std::llround(start * rate);
        for (int i = 0; i < 1500; ++i) {
            // The buffer ends with the newest sample, so entry i lies 1499 - i samples before it.
            // Times are first rounded to whole sample numbers and subtracted as integers, which
            // keeps rounding errors of large clock times out of t.
            const double t = double(newest - (1499 - i) - first) / rate;
            ASSERT_NEAR(got[std::size_t(i)], formula(t), 2e-5) << name.toStdString() << " sample " << i;
        }
    };
    const double pi = std::numbers::pi;
    check(QStringLiteral("Генератор 1"), [&](double t) {
        // The sine level is an effective value, so level 2 has a peak of 2 times the root of 2,
        // about 2.83. Phases are in degrees: 30 is pi/6 and 90 is pi/2. Slots on the same DAC
        // output are added together.
        return 2 * r2 * std::sin(2 * pi * 50 * t + pi / 6) + 0.5 + r2 * std::sin(2 * pi * 50 * t + pi / 2);
    });
    check(QStringLiteral("Генератор 3"), [&](double t) {
        // The phase of 40 degrees is 0.111 of a period and the pulse is high for the first 0.3 of
        // it, so after the start it stays high for (0.3 - 0.111) / 50 s, about 3.8 ms. High is
        // amplitude plus shift, 3 - 1 = 2, and low is the shift, -1.
        const double u = 50 * t + 40.0 / 360;
        return u - std::floor(u) < 0.3 ? 2.0 : -1.0;
    });
    // The common frequency on contact 1 reaches the signal.
    h().sendFloat(g, 1, 20.0f);
    // The same 0.2 s again, so that the 1500 newest samples all lie after the change of frequency.
    for (int i = 0; i < 10; ++i) {
        server.advance(0.02);
        units().pollAll();
    }
    check(QStringLiteral("Генератор 3"), [&](double t) {
        // The phase is still counted from the start of the run with the new frequency, not carried
        // on from where the 50 Hz signal stood.
        const double u = 20 * t + 40.0 / 360;
        return u - std::floor(u) < 0.3 ? 2.0 : -1.0;
    });
    h().stop();
    // A negative index means the name is unknown: stopping takes the generated signals off the
    // server.
    EXPECT_LT(server.indexOf(QStringLiteral("Генератор 1")), 0);
    EXPECT_LT(server.indexOf(QStringLiteral("Генератор 3")), 0);
}

TEST_F(SynchroGenerator, ClosingWhileRunningLeavesNoUnitAttached) {
    auto& g = h().create(kProgId, false);
    h().start();
    auto prog = program();
    ASSERT_TRUE(prog && prog->isBound());
    // The reference g must not be used from here on. What remains to check is the program, which
    // prog keeps alive.
    h().destroy(g);
    processPending(5);
    EXPECT_FALSE(prog->isBound());
}

// The dialog works on its own copy of the set, so a cancelled edit leaves the component as it was,
// and an accepted one changes the stored set without sending it to the running unit.
TEST_F(SynchroGenerator, SettingsEditACopyThatOkHandsBack) {
    auto& g = h().create(kProgId, false);
    ASSERT_EQ(h().put(g, 1, Variant(std::int32_t(2))), S_OK);
    ASSERT_EQ(putAt(g, 9, 0, Variant(2.0f)), S_OK);
    flux::FluxServer::instance().setDacOutputCount(6);
    h().start();
    calls();
    // Rejected has to come first: both passes expect the combo to open on entry 0, and after an
    // accepted pass it would stand on 4.
    for (const int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        int opened = 0;
        setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest& r) {
            ++opened;
            EXPECT_EQ(r.name, QStringLiteral("CGeneratorSettings"));
            EXPECT_EQ(r.title, QStringLiteral("Настройка параметров синхронного генератора"));
            // The combo offers the host's six DAC outputs; the user picks the fifth for row 0.
            const HWND dialog = HWND(d.property("kuvHwnd").toUInt());
            const HWND combo = GetDlgItem(dialog, 201);
            EXPECT_EQ(SendMessage(combo, CB_GETCOUNT), 6);
            EXPECT_EQ(SendMessage(combo, CB_GETCURSEL), 0);
            // CB_SETCURSEL does not notify the parent window, so the WM_COMMAND that a user's
            // choice would cause is sent by hand. Without it the dialog would not hear of the new
            // channel.
            SendMessage(combo, CB_SETCURSEL, 4);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(201, CBN_SELENDOK), LPARAM(combo));
            return answer;
        });
        // The result is 1 for a cancelled dialog as well, so it cannot tell whether the settings
        // were taken; the GenList text below does.
        EXPECT_EQ(SendMessage(g.wnd, WM_KUV_SHOW_SETTINGS, 0, 0), 1);
        EXPECT_EQ(opened, 1);
        const QString line = genList(g).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(line.startsWith(answer == QDialog::Accepted ? QStringLiteral("4\t0\t2.000000\t")
                                                                : QStringLiteral("0\t0\t2.000000\t")))
            << line.toStdString();
        // Nothing reaches the unit before the next run start.
        EXPECT_TRUE(calls().empty()) << answer;
    }
    h().stop();
    calls();
    h().start();
    const std::vector<QString> run = calls();
    // Channel 4 was chosen for slot 0 only, so finding "3=4" in the batch shows that the accepted
    // edit reached the unit with this start.
    EXPECT_NE(std::find(run.begin(), run.end(), QStringLiteral("3=4")), run.end());
    h().stop();
}
