// The cross-spectrum front-end through the test host and the cross-spectrum
// program: registration and contacts, the settings and their words, the run
// start's parameter sequence, single changes while running, results by kind
// to their contacts and names, bounded results, private output buffers, the
// write-to-file input and the service mode.
#include "../analyzer_rig.h"
#include "../../Measuring/unit_meter_rig.h"

#include <CrossSpectrum.h>

#include <kuv/commdlg.h>
#include <kuv/paths.h>
#include <kuv/registry.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.VSpectr.1");
constexpr char kUnit[] = "vspectr";
// Member numbers run on from 2, so AVERAGE_TYPE is 6, CALC_REAL 10 and DECIMATION 18. They are not
// the parameter numbers the program receives: CALC_REAL goes out as parameter 14 and
// FREQ_RESOLUTION as parameter 8. Inserting a name in the middle shifts every later one.
enum : DISPID {
    FREQ_RESOLUTION = 2, RESOLUTION, USE_RESOLUTION, AVERAGE_TIME, AVERAGE_TYPE, ANALYSIS_TYPE, FUNCTION_TYPE,
    CALC_TYPE, CALC_REAL, CALC_IMAGE, CALC_FASE, CALC_KOEF, CALC_PEREH, CALC_SNOISE, FILE_NAME, ACTIVATE, DECIMATION,
};

// Output contact k's probe contact: outputs 5-8 go to the first probe, 9-12 to the second.
constexpr std::int32_t kProbePins[4] = {2, 4, 6, 8};

// Each test starts from SetUp(), which serves channels a and b and leaves a new operator-view
// block with two probes and an empty call log. Tests that need the design view, or fresh settings
// for each case, call place() again, which replaces block, low and high together.
class VSpectr : public UnitMeterTest {
protected:
    // The module is registered before place(), because place() creates the component by its
    // program name. Both channels carry a 50 Hz sine, b with twice the amplitude of a and shifted
    // by 30, and the cross-spectrum test reads that ratio and shift back.
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvVSpectr"));
        serve({meterChannel(QStringLiteral("a"), 1000,
                            flux::makeSum({flux::makeSine(50, 1.0), flux::makeNoise(0.2, 0, 3)})),
               meterChannel(QStringLiteral("b"), 1000,
                            flux::makeSum({flux::makeSine(50, 2.0, 30), flux::makeNoise(0.2, 0, 7)}))});
        place();
    }
    // The dialog answerer may be a lambda that refers to a test's local variables, so it is
    // removed here, which also covers a test that an ASSERT ended early.
    void TearDown() override {
        setFileDialogAnswerer(nullptr);
        UnitMeterTest::TearDown();
    }
    // A fresh block (operator view unless said) with its outputs on two probes.
    void place(bool operate = true) {
        // Dropping the old host makes the previous block and probes unusable, so nothing kept from
        // them may be read after this call. The calls(kUnit) at the end throws away what was
        // recorded during creation, so the next read shows just what the test itself caused.
        host.reset();
        TestHost::Component& c = h().create(kProgId, operate);
        h().pushServerChannels(c);
        settle(1100);
        low = withProbe(h(), c, {{5, 2}, {6, 4}, {7, 6}, {8, 8}});
        high = withProbe(h(), c, {{9, 2}, {10, 4}, {11, 6}, {12, 8}});
        block = &c;
        calls(kUnit);
    }
    // The arrays one output contact received, in order.
    std::vector<const Received*> arraysAt(std::int32_t contact) const {
        const Probe& p = contact <= 8 ? *low.sink : *high.sink;
        const std::int32_t pin = kProbePins[(contact - 5) % 4];
        std::vector<const Received*> out;
        for (const Received& r : p.received)
            if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == pin) out.push_back(&r);
        return out;
    }
    // Counts over both probes, whatever the contact. Together with arraysAt() it shows that a
    // result reached its own contact and no other.
    std::size_t arrayCount() const {
        std::size_t n = 0;
        for (const Probe* p : {low.sink, high.sink})
            for (const Received& r : p->received) n += r.member == DISPID_KUV_REFRESHDATA2;
        return n;
    }
    void clearProbes() {
        low.sink->clear();
        high.sink->clear();
    }
    // The program publishes one state as it does after a computation.
    void publish(std::int32_t kind, std::vector<float> values, std::optional<std::int32_t> count = std::nullopt) {
        auto p = program<unit::Program>(kUnit);
        ASSERT_TRUE(p);
        unit::State s;
        s.count = count ? *count : std::int32_t(values.size());
        s.values = std::move(values);
        s.status = kind;
        p->publishState(s);
        processPending(5);
    }
    void setOn() { put(*block, ACTIVATE, Variant(true)); }

    TestHost::Component* block = nullptr;
    Rig low, high;
};

// The start sequence with the channels a (0) and b (1) and these settings.
std::vector<QString> startWith(std::initializer_list<const char*> params) { return startCalls(kUnit, params, true); }

} // namespace

TEST_F(VSpectr, RegistersWithItsContactsAndNames) {
    place(false);   // the host learns contacts from the design view
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Взаимный узкополосный спектр"));
    // The outputs are spaced in ninths, but not in contact order: contact 11 sits at 8/9 and
    // contact 12 at 7/9, so the imaginary part of H12 comes directly after its real part.
    const PinSpec pins[] = {
        {1, "Канал 1", "Первый измерительный канал", 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Канал 2", "Второй измерительный канал", 0.0f, 0.4f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {3, "Вкл/Выкл", "Состояние работы взаимного узкополосного анализа", 0.0f, 0.6f, CONTACT_INPUT, IN_BOOL, 0,
         true, false},
        {4, "Запись", "Запись в файл", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {5, "{ Спектр }", "Мгновенный взаимный узкополосный спектр", 1.0f, 1.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101,
         true, true},
        {6, "{ Re }", "Действительная часть сигнала", 1.0f, 2.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {7, "{ Im }", "Мнимая часть сигнала", 1.0f, 3.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {8, "{ Фаза }", "Фаза", 1.0f, 4.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {9, "{ Коэф. }", "Коэффициент когерентности", 1.0f, 5.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {10, "{ Re H12 }", "Действительная часть передаточной функции H12", 1.0f, 6.0f / 9, CONTACT_OUTPUT,
         OUT_PARRAY, 101, true, true},
        {11, "{ Ряд }", "Частотный ряд", 1.0f, 8.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {12, "{ Im H12 }", "Мнимая часть передаточной функции H12", 1.0f, 7.0f / 9, CONTACT_OUTPUT, OUT_PARRAY, 101,
         true, true},
    };
    expectContacts(h(), *block, pins);
    EXPECT_EQ(h().get(*block, DISPID_KUV_CAPTION).toString(), QStringLiteral("Взаимный узкополосный спектр_1"));
    // DISPID 6 answers both its names.
    for (const char* name : {"AverageType", "UsredType", "usredtype"}) {
        // Reset for each name, so that a failed lookup cannot pass with the number found for the
        // name before it. The lower-case spelling in the list shows that the lookup ignores case.
        DISPID id = 0;
        EXPECT_EQ(block->dispatch()->GetIDsOfNames(QString::fromLatin1(name), &id), S_OK) << name;
        EXPECT_EQ(id, AVERAGE_TYPE) << name;
    }
    // The tab in the searched text makes the program name match as a complete field, so a longer
    // name with the same beginning would not do.
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.VSpectr.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvVSpectr.so\tВзаимный узкополосный спектр\t1\t0")))
        << listed.toStdString();
}

TEST_F(VSpectr, SettingsClampAndMatchTheirWords) {
    struct Case {
        DISPID id;
        Variant put;
        Variant get;
    };
    const auto text = [](const char* s) { return Variant(QString::fromUtf8(s)); };
    // The cases share one block and their order matters. An unknown word falls back to a default
    // instead of keeping the last choice: the lower-case spelling gives the linear kind although
    // the exponential one was just stored. Decimation differs: 30 turns the stored 1000 into 10,
    // and the rejected texts after it leave that 10 in place.
    const Case cases[] = {
        {FREQ_RESOLUTION, Variant(std::int32_t(10)), Variant(std::int32_t(50))},
        {FREQ_RESOLUTION, Variant(std::int32_t(30000)), Variant(std::int32_t(25000))},
        {FREQ_RESOLUTION, Variant(std::int32_t(400)), Variant(std::int32_t(400))},
        {RESOLUTION, Variant(0.0f), Variant(0.01f)},
        {RESOLUTION, Variant(5000.0f), Variant(1000.0f)},
        {AVERAGE_TIME, Variant(0.01f), Variant(0.1f)},
        {AVERAGE_TIME, Variant(2000.0f), Variant(1000.0f)},
        {AVERAGE_TYPE, text("Экспоненциальное"), text("Экспоненциальное")},
        {AVERAGE_TYPE, text("экспоненциальное"), text("Линейное")},
        {ANALYSIS_TYPE, text("Быстрое ПФ"), text("Быстрое ПФ")},
        {ANALYSIS_TYPE, text("Fast FT"), text("Дискретное ПФ")},
        {FUNCTION_TYPE, text("Кайзера"), text("Кайзера")},
        // The help string offers some words with a leading blank: compared trimmed.
        {FUNCTION_TYPE, text(" Блэкмана-Харриса (4)"), text("Блэкмана-Харриса (4)")},
        {FUNCTION_TYPE, text(" Наталла"), text("Наталла")},
        {FUNCTION_TYPE, text("Окно с плоской вершиной"), text("Окно с плоской вершиной")},
        {FUNCTION_TYPE, text("Hann"), text("Ханна")},
        {CALC_TYPE, text("Дв. интегрирование"), text("Дв. интегрирование")},
        {CALC_TYPE, text("нет"), text("Без обработки")},
        {DECIMATION, text("1000"), text("1000")},
        {DECIMATION, text("30"), text("10")},
        {DECIMATION, text("0"), text("10")},     // no positive number: kept
        {DECIMATION, text("-100"), text("10")},
        {DECIMATION, text("сто"), text("10")},
        {FILE_NAME, text("spectra\\x"), text("spectra\\x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.put.toString().toStdString());
        put(*block, c.id, c.put);
        const Variant got = h().get(*block, c.id);
        // The type of the expected value picks the comparison: floats are compared with a
        // tolerance of a few units in the last place, everything else by its text, which also
        // covers the whole numbers.
        if (c.get.vt() == VT_R4) EXPECT_FLOAT_EQ(got.toFloat(), c.get.toFloat());
        else EXPECT_EQ(got.toString(), c.get.toString());
    }
    EXPECT_EQ(h().get(*block, ACTIVATE).toBool(), false) << "a new component is off";
    // The block is in the operator view but the host was never started, so none of the puts above
    // may reach the program.
    EXPECT_TRUE(calls(kUnit).empty()) << "design only stores";
}

TEST_F(VSpectr, RunStartSendsTheParameterSequenceInOrder) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<QString> expected;
    };
    const auto text = [](const char* s) { return Variant(QString::fromUtf8(s)); };
    // The table is built before the loop calls place(), so the lambdas capture this and read block
    // when they run. A copy of the pointer taken here would refer to a block that no longer
    // exists.
    const Case cases[] = {
        {"defaults", [] {},
         startWith({"12 0", "0 0", "1 1", "2 0", "3 1", "4 1", "5 1", "6 2", "7 0", "8 2000", "14 0", "15 0", "16 0",
                    "17 0", "18 0", "127 0"})},
        {"resolution in Hz",
         [this] {
             // With USE_RESOLUTION on, parameter 21 takes the place of parameter 8 in the
             // sequence, and the two are not sent together. In the other mode parameter 8 carries
             // twice the band count, so 300 bands in the last case are sent as 600.
             put(*block, USE_RESOLUTION, Variant(true));
             put(*block, RESOLUTION, Variant(2.5f));
         },
         startWith({"12 0", "0 0", "1 1", "2 0", "3 1", "4 1", "5 1", "6 2", "7 0", "21 2.5", "14 0", "15 0", "16 0",
                    "17 0", "18 0", "127 0"})},
        {"every calculation on",
         [this] {
             // Switched-on calculations are sent as -1, the COM value for true. ACTIVATE is not a
             // parameter of its own kind here: it turns the closing 127 into 255.
             for (DISPID id : {CALC_REAL, CALC_IMAGE, CALC_FASE, CALC_KOEF, CALC_PEREH, ACTIVATE})
                 put(*block, id, Variant(true));
         },
         startWith({"12 0", "0 0", "1 1", "2 0", "3 1", "4 1", "5 1", "6 2", "7 0", "8 2000", "14 -1", "15 -1",
                    "16 -1", "17 -1", "18 -1", "255 0"})},
        {"self-noise in place of the coherence",
         [this] {
             // Both switches are on, yet only one is sent: parameter 20 stands where 17 would be,
             // and its value is 1 rather than -1.
             put(*block, CALC_KOEF, Variant(true));
             put(*block, CALC_SNOISE, Variant(true));
         },
         startWith({"12 0", "0 0", "1 1", "2 0", "3 1", "4 1", "5 1", "6 2", "7 0", "8 2000", "14 0", "15 0", "16 0",
                    "20 1", "18 0", "127 0"})},
        {"choices",
         [this, text] {
             // The puts are made in a different order from the expected list, which shows that the
             // sequence is fixed by the run start and not by the order of setting. Decimation is
             // sent as a step and not as the factor: 100 goes out as 2, while 10 goes out as 1.
             put(*block, DECIMATION, text("100"));
             put(*block, AVERAGE_TIME, Variant(5.0f));
             put(*block, ANALYSIS_TYPE, text("Быстрое ПФ"));
             put(*block, FUNCTION_TYPE, text("Кайзера"));
             put(*block, CALC_TYPE, text("Интегрирование"));
             put(*block, AVERAGE_TYPE, text("Экспоненциальное"));
             put(*block, FREQ_RESOLUTION, Variant(std::int32_t(300)));
         },
         startWith({"12 0", "0 0", "1 1", "2 2", "3 5", "4 0", "5 6", "6 3", "7 1", "8 600", "14 0", "15 0", "16 0",
                    "17 0", "18 0", "127 0"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block for each case brings back the default settings, so a case needs to set only
        // what it changes.
        place();
        c.setUp();
        h().sendText(*block, 1, QStringLiteral("a"));
        h().sendText(*block, 2, QStringLiteral("b"));
        EXPECT_TRUE(calls(kUnit).empty()) << "design sends nothing";
        h().start();
        EXPECT_EQ(calls(kUnit), c.expected);
        h().stop();
        EXPECT_EQ(calls(kUnit), texts({"Detach"}));
    }
}

TEST_F(VSpectr, ChangesWhileRunningSendTheSingleParameter) {
    h().sendText(*block, 1, QStringLiteral("a"));
    // Both inputs start on channel a, so that the later step to channel b is a real change, from
    // index 0 to index 1.
    h().sendText(*block, 2, QStringLiteral("a"));
    h().start();
    // Reading the log also empties it. The start sequence is dropped here, and each step below
    // then sees only its own calls.
    calls(kUnit);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<QString> sent;
    };
    const auto text = [](const char* s) { return Variant(QString::fromUtf8(s)); };
    // The steps run in this order on one running block and build on each other: 5.0 is only stored
    // while bands hold, and after the switch to resolution the band count is only stored in turn.
    // The switch itself sends nothing. Values go out after clamping, so 10 bands become 50 and are
    // sent as 100. The self-noise step sends its 0 although the switch was already off, so an
    // unchanged value is sent too. The long 256 has a zero low byte and must still count as on.
    // For "B;a" the first entry counts, matched without regard to case.
    const Step steps[] = {
        {"bands", [&] { put(*block, FREQ_RESOLUTION, Variant(std::int32_t(10))); }, texts({"SetParam 8 100"})},
        {"resolution while bands hold", [&] { put(*block, RESOLUTION, Variant(5.0f)); }, {}},
        {"use resolution", [&] { put(*block, USE_RESOLUTION, Variant(true)); }, {}},
        {"resolution", [&] { put(*block, RESOLUTION, Variant(0.0f)); }, texts({"SetParam 21 0.01"})},
        {"bands while resolution holds", [&] { put(*block, FREQ_RESOLUTION, Variant(std::int32_t(500))); }, {}},
        {"averaging", [&] { put(*block, AVERAGE_TIME, Variant(0.01f)); }, texts({"SetParam 3 0.1"})},
        {"averaging kind", [&] { put(*block, AVERAGE_TYPE, text("Экспоненциальное")); }, texts({"SetParam 7 1"})},
        {"analysis", [&] { put(*block, ANALYSIS_TYPE, text("Быстрое ПФ")); }, texts({"SetParam 4 0"})},
        {"window", [&] { put(*block, FUNCTION_TYPE, text(" Наталла")); }, texts({"SetParam 5 10"})},
        {"processing", [&] { put(*block, CALC_TYPE, text("Дифференцирование")); }, texts({"SetParam 6 1"})},
        {"real part", [&] { put(*block, CALC_REAL, Variant(true)); }, texts({"SetParam 14 -1"})},
        {"imaginary part", [&] { put(*block, CALC_IMAGE, Variant(true)); }, texts({"SetParam 15 -1"})},
        {"phase", [&] { put(*block, CALC_FASE, Variant(true)); }, texts({"SetParam 16 -1"})},
        {"coherence", [&] { put(*block, CALC_KOEF, Variant(true)); }, texts({"SetParam 17 -1"})},
        {"transfer", [&] { put(*block, CALC_PEREH, Variant(true)); }, texts({"SetParam 18 -1"})},
        {"self-noise", [&] { put(*block, CALC_SNOISE, Variant(false)); }, texts({"SetParam 20 0"})},
        {"file name", [&] { put(*block, FILE_NAME, text("x")); }, {}},
        {"decimation no number", [&] { put(*block, DECIMATION, text("abc")); }, {}},
        {"decimation", [&] { put(*block, DECIMATION, text("30")); }, texts({"SetParam 2 1"})},
        {"on", [&] { put(*block, ACTIVATE, Variant(true)); }, texts({"SetParam 255 0"})},
        {"off", [&] { put(*block, ACTIVATE, Variant(false)); }, texts({"SetParam 127 0"})},
        // Contact 3: any nonzero value by its type is on.
        {"float 1.0", [&] { h().sendFloat(*block, 3, 1.0f); }, texts({"SetParam 255 0"})},
        {"float 0", [&] { h().sendFloat(*block, 3, 0.0f); }, texts({"SetParam 127 0"})},
        {"float -1.0", [&] { h().sendFloat(*block, 3, -1.0f); }, texts({"SetParam 255 0"})},
        {"long 0", [&] { h().sendLong(*block, 3, 0); }, texts({"SetParam 127 0"})},
        {"long 256", [&] { h().sendLong(*block, 3, 256); }, texts({"SetParam 255 0"})},
        {"text 1", [&] { h().sendText(*block, 3, QStringLiteral("1")); }, texts({"SetParam 255 0"})},
        {"second channel", [&] { h().sendText(*block, 2, QStringLiteral("b")); }, texts({"SetParam 1 1"})},
        {"first channel unknown", [&] { h().sendText(*block, 1, QStringLiteral("zz")); }, {}},
        {"first channel", [&] { h().sendText(*block, 1, QStringLiteral("B;a")); }, texts({"SetParam 0 1"})},
        {"service mode on", [&] { SendMessage(block->wnd, WM_KUV_SERVICE_MODE, 1, 0); }, texts({"Run 1 1"})},
        {"service mode off", [&] { SendMessage(block->wnd, WM_KUV_SERVICE_MODE, 0, 0); }, texts({"Run 0 0"})},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(calls(kUnit), s.sent);
    }
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
    // Stopped: setters and inputs only store.
    put(*block, AVERAGE_TIME, Variant(2.0f));
    // An input that arrives while stopped must survive until the next start: this value is what
    // makes the second last call below parameter 255 instead of 127.
    h().sendFloat(*block, 3, 1.0f);
    h().sendText(*block, 1, QStringLiteral("a"));
    EXPECT_TRUE(calls(kUnit).empty());
    h().start();
    const std::vector<QString> sent = calls(kUnit);
    // Guards the fixed indices below. Entry 0 is the call before the parameters and entry 1 is
    // parameter 12, so the first channel is entry 2 and the averaging time entry 5. The on state
    // is the second last entry, because one more call follows the parameters.
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(sent[2], QStringLiteral("SetParam 0 0")) << "the channel stored while stopped";
    EXPECT_EQ(sent[5], QStringLiteral("SetParam 3 2"));
    EXPECT_EQ(sent[sent.size() - 2], QStringLiteral("SetParam 255 0"));
}

TEST_F(VSpectr, ResultsGoByKindToTheirContactsAndNames) {
    // The names belong to the kinds by position: kinds 1 to 7 take pieces 1 to 7 and kind 0, the
    // frequency row, takes the eighth. That is why its name stands last here although its kind is
    // the lowest.
    put(*block, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("S;Re;Im;F;K;ReH;ImH;Ряд")));
    h().start();
    setOn();
    struct Route {
        std::int32_t kind, contact;
        const char* name;
    };
    // The row for a kind must stay at that index, because the naming check further down looks up
    // routes[kind]. Contacts do not follow the kinds throughout: kind 0 goes to 11 and kind 7 to
    // 12.
    const Route routes[] = {{0, 11, "Ряд"}, {1, 5, "S"},  {2, 6, "Re"},  {3, 7, "Im"},
                            {4, 8, "F"},    {5, 9, "K"},  {6, 10, "ReH"}, {7, 12, "ImH"}};
    for (const Route& r : routes) {
        SCOPED_TRACE(r.kind);
        clearProbes();
        // The first value differs for each kind, so data left in a buffer by another kind would be
        // noticed. Halves are exact in a float, which allows the plain vector comparison below.
        publish(r.kind, {float(r.kind) + 0.5f, 2.0f, 3.0f});
        ASSERT_EQ(arrayCount(), 1u);
        const auto got = arraysAt(r.contact);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->text, QString::fromUtf8(r.name));
        EXPECT_EQ(got[0]->type, ARRAY_FLOAT);
        EXPECT_EQ(got[0]->floats, (std::vector<float>{float(r.kind) + 0.5f, 2.0f, 3.0f}));
    }
    clearProbes();
    // The kinds just outside the range 0 to 7 on either side must be dropped without reaching a
    // contact.
    publish(8, {1.0f});
    publish(-1, {1.0f});
    EXPECT_EQ(arrayCount(), 0u) << "other kinds change nothing";

    // Two names and an empty piece: entries past the list take the whole help string.
    put(*block, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("один;;два")));
    // The empty piece is skipped, so kind 2 gets the second real name. Kind 3 would need a third
    // name and kind 0 an eighth, so both take the full text.
    const std::pair<std::int32_t, const char*> named[] = {{1, "один"}, {2, "два"}, {3, "один;;два"}, {0, "один;;два"}};
    for (const auto& [kind, name] : named) {
        clearProbes();
        publish(kind, {1.0f});
        ASSERT_EQ(arrayCount(), 1u);
        const auto got = arraysAt(routes[kind].contact);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->text, QString::fromUtf8(name)) << kind;
    }

    // Switched off: results are dropped.
    h().sendLong(*block, 3, 0);
    clearProbes();
    publish(1, {1.0f});
    EXPECT_EQ(arrayCount(), 0u);
}

TEST_F(VSpectr, OversizedOrBadResultsAreBoundedByTheBuffers) {
    h().start();
    setOn();
    // The program offers more than the 50000 floats of the receive buffer: the
    // capacity-aware read takes 50000 and the output carries those.
    std::vector<float> big(60000);
    // Each value equals its index, and whole numbers of this size are exact in a float. The last
    // value therefore proves that the first 50000 were taken: it must be 49999, not 59999.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = float(i);
    publish(1, big);
    auto got = arraysAt(5);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0]->floats.size(), 50000u);
    EXPECT_EQ(got[0]->floats.back(), 49999.0f);
    // A count beyond what it wrote still stays within the receive buffer.
    clearProbes();
    // The state reports two billion values but holds two. The output is cut to 50000, and only the
    // values really written are checked; nothing is assumed about the rest.
    publish(2, {1.0f, 2.0f}, 2000000000);
    got = arraysAt(6);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->floats.size(), 50000u);
    EXPECT_EQ(got[0]->floats[1], 2.0f);
    // A negative count passes nothing on; an empty result sends an empty array.
    clearProbes();
    publish(3, {1.0f}, -5);
    EXPECT_EQ(arrayCount(), 0u);
    // Zero values are still a result: one array event arrives with nothing in it, unlike the
    // negative count, which causes no event.
    publish(3, {});
    got = arraysAt(7);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0]->floats.empty());
}

TEST_F(VSpectr, OutputBuffersAreTheHostsInDesignAndPrivateInTheOperatorView) {
    for (const bool operate : {false, true}) {
        SCOPED_TRACE(operate ? "operator view" : "design view");
        place(operate);
        // The block asks for one buffer for each result kind while it is being created, so the
        // requests are already recorded here. They come in kind order, which lets lent be indexed
        // by kind below.
        const auto asked = h().eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, block);
        ASSERT_EQ(asked.size(), 8u);
        std::vector<const void*> lent;
        for (const FiredEvent* e : asked) {
            // The checked arguments are the block's window, the capacity in floats and, in the
            // fifth place, the address that the host filled in. That address stays null in the
            // operator view.
            EXPECT_EQ(e->args[0].toInt(), std::int32_t(block->wnd));
            EXPECT_EQ(e->args[2].toInt(), 50000);
            lent.push_back(reinterpret_cast<const void*>(e->args[4].intPtr()));
        }
        h().start();
        setOn();
        // All eight kinds are published before any is checked, so a buffer shared by two kinds
        // would show up as overwritten values or as a wrong address.
        for (std::int32_t kind = 0; kind < 8; ++kind) publish(kind, {float(kind), 1.0f});
        ASSERT_EQ(arrayCount(), 8u);
        const std::int32_t contacts[8] = {11, 5, 6, 7, 8, 9, 10, 12};
        for (std::int32_t kind = 0; kind < 8; ++kind) {
            const auto got = arraysAt(contacts[kind]);
            ASSERT_EQ(got.size(), 1u) << kind;
            EXPECT_EQ(got[0]->floats, (std::vector<float>{float(kind), 1.0f}));
            // The address the probe was given, not that of its copy of the values. In the design
            // view it must be the lent buffer itself; in the operator view it must be non-null
            // although nothing was lent, so the block uses memory of its own.
            const void* at = got[0]->address.as<const void>();
            ASSERT_NE(at, nullptr);
            if (operate) {
                EXPECT_EQ(lent[std::size_t(kind)], nullptr) << "the operator view lends none";
            } else {
                EXPECT_EQ(at, lent[std::size_t(kind)]) << "output buffer " << kind << " is the host's";
            }
        }
        h().stop();
    }
}

TEST_F(VSpectr, TheProgramComputesTheCrossSpectrumOfTheChannels) {
    h().sendText(*block, 1, QStringLiteral("a"));
    h().sendText(*block, 2, QStringLiteral("b"));
    put(*block, FREQ_RESOLUTION, Variant(std::int32_t(100)));   // 200-point segments: 5 Hz
    // CALC_PEREH alone turns on both parts of H12, contacts 10 and 12. The real and imaginary
    // parts of the spectrum have their own switches and stay off, which the end of this block
    // checks.
    for (DISPID id : {CALC_FASE, CALC_KOEF, CALC_PEREH, ACTIVATE}) put(*block, id, Variant(true));
    h().start();
    measureFor(2.5);
    auto p = program<unit::CrossSpectrumProgram>(kUnit);
    ASSERT_TRUE(p);
    EXPECT_GE(p->published(), 2);
    const auto freq = arraysAt(11);
    ASSERT_FALSE(freq.empty());
    // 200-point segments give 200 / 2 + 1 = 101 frequencies from 0 to 500 Hz. At 5 Hz a step the
    // 50 Hz sine falls exactly on index 10, the index used in the checks below.
    ASSERT_EQ(freq.back()->floats.size(), 101u);
    EXPECT_FLOAT_EQ(freq.back()->floats[10], 50.0f);
    EXPECT_FLOAT_EQ(freq.back()->floats[100], 500.0f);
    const auto re = arraysAt(10), im = arraysAt(12), phase = arraysAt(8), coh = arraysAt(9);
    ASSERT_FALSE(re.empty());
    ASSERT_FALSE(im.empty());
    ASSERT_FALSE(phase.empty());
    ASSERT_FALSE(coh.empty());
    // The magnitude of H12 at 50 Hz is the amplitude of b over that of a, 2.0 / 1.0. The
    // tolerances leave room for the noise in both channels.
    EXPECT_NEAR(std::hypot(re.back()->floats[10], im.back()->floats[10]), 2.0, 0.05);
    EXPECT_NEAR(phase.back()->floats[10], 30.0, 2.0);
    EXPECT_GT(coh.back()->floats[10], 0.98);
    EXPECT_TRUE(arraysAt(6).empty()) << "the real part is off";
    EXPECT_TRUE(arraysAt(7).empty()) << "the imaginary part is off";
    // The same arrays as the estimate of the program's own last arrays.
    const auto last = p->lastArrays();
    ASSERT_EQ(last.size(), 8u);
    // The program's arrays are indexed by kind, so entry 5 is the coherence that arrives at
    // contact 9.
    EXPECT_EQ(last[5], coh.back()->floats);

    // Decimation 10: 100 Hz, 200-point segments give 0.5 Hz bins.
    put(*block, DECIMATION, Variant(QStringLiteral("10")));
    clearProbes();
    // At 100 Hz a 200-point segment lasts 2 seconds instead of 0.2, so this needs a longer
    // measurement than before. The 50 Hz line now lies at index 100, the last one, since 100 * 0.5
    // Hz = 50 Hz.
    measureFor(3.5);
    const auto slow = arraysAt(11);
    ASSERT_FALSE(slow.empty());
    EXPECT_FLOAT_EQ(slow.back()->floats[100], 50.0f);

    // Off: the program stops publishing.
    put(*block, ACTIVATE, Variant(false));
    const std::int32_t before = p->published();
    measureFor(1.5);
    EXPECT_EQ(p->published(), before);
}

TEST_F(VSpectr, TheWriteInputResolvesTheNameAndHandsItToTheProgram) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString oldDir = QDir::currentPath();
    // A file name without a folder is resolved against the current folder, so the test moves into
    // the temporary one. The old folder is put back at the end, because the setting belongs to the
    // whole process.
    QDir::setCurrent(tmp.path());
    std::vector<FileDialogRequest> asked;
    std::optional<QString> answer;
    // The lambda returns whatever answer holds at the time of the dialog, so a test step chooses
    // the reply by setting it first. An empty optional stands for a cancelled dialog.
    setFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    // Reads and empties the whole log but keeps only the string parameters, so each result covers
    // just the time since the last read. Other calls made in that time are lost.
    const auto sentName = [&] {
        std::vector<QString> out;
        for (const QString& c : calls(kUnit))
            if (c.startsWith(QLatin1String("SetParamString"))) out.push_back(c);
        return out;
    };
    const auto paramString = [](const QString& name) {
        return std::vector<QString>{QStringLiteral("SetParamString \"%1\" 19 0").arg(name)};
    };

    // Stopped: nothing, and no dialog.
    h().sendLong(*block, 4, 1);
    EXPECT_TRUE(sentName().empty());
    EXPECT_TRUE(asked.empty());

    h().sendText(*block, 1, QStringLiteral("a"));
    h().sendText(*block, 2, QStringLiteral("b"));
    setOn();
    h().start();
    measureFor(1.5);
    calls(kUnit);
    // A zero value does nothing; a float 1.0 is a pulse.
    h().sendFloat(*block, 4, 0.0f);
    EXPECT_TRUE(sentName().empty());
    put(*block, FILE_NAME, Variant(QStringLiteral("res")));
    h().sendFloat(*block, 4, 1.0f);
    // The name as the program gets it: Windows text under the current folder.
    const QString full = toWindows(tmp.path() + QStringLiteral("/res.dtu"));
    EXPECT_TRUE(full.endsWith(QLatin1String("\\res.dtu"))) << full.toStdString();
    EXPECT_EQ(sentName(), paramString(full));
    EXPECT_TRUE(asked.empty()) << "a name needs no dialog";
    auto p = program<unit::CrossSpectrumProgram>(kUnit);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->lastFile(), full);
    EXPECT_TRUE(p->lastFileWritten());
    QFile f(tmp.path() + QStringLiteral("/res.dtu"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first three bytes are skipped before decoding, the length of a UTF-8 byte order mark;
    // otherwise the first line would not compare equal to the title.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Взаимный узкополосный спектр"));
    EXPECT_EQ(lines[5], QStringLiteral("Частота, Гц\tСпектр"));
    EXPECT_EQ(lines.size(), 6 + 1000 + 2) << "1001 frequencies of 2000-point segments and the last line feed";

    // No name: the save dialog; its answer's folders are made.
    put(*block, FILE_NAME, Variant(QString()));
    // The folders d and e do not exist yet. The dialog's answer is passed on as it is, with its
    // forward slashes, whereas the typed name above was sent as Windows text.
    answer = tmp.path() + QStringLiteral("/d/e/chosen.dtu");
    h().sendLong(*block, 4, -1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].owner, block->wnd);
    EXPECT_EQ(asked[0].initial, QStringLiteral("vspectr.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
    EXPECT_EQ(sentName(), paramString(*answer));
    EXPECT_TRUE(QDir(tmp.path() + QStringLiteral("/d/e")).exists());
    EXPECT_EQ(h().get(*block, FILE_NAME).toString(), QString()) << "the dialog does not change FileName";

    // A cancelled dialog sends nothing (no empty name).
    answer.reset();
    h().sendLong(*block, 4, 1);
    // The dialog did open a second time, so the missing call comes from the cancel and not from an
    // ignored pulse.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(sentName().empty());

    // Folders that cannot be made: nothing is sent.
    QFile blocker(tmp.path() + QStringLiteral("/file.txt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    put(*block, FILE_NAME, Variant(tmp.path() + QStringLiteral("/file.txt/sub/x.dtu")));
    h().sendLong(*block, 4, 1);
    EXPECT_TRUE(sentName().empty());
    QDir::setCurrent(oldDir);
}
