// The fractional-octave spectrum through the test host and the "dspectr"
// program: contacts and registration, the run-start parameters in order,
// single changes while running, results unpacked to the contacts (5 n + 2),
// results refused, the write-to-file pulse and the program's own bands.
#include "../spectrum_rig.h"

#include <OctaveSpectrum.h>

#include <kuv/commdlg.h>
#include <kuv/registry.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <numbers>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.SpectrMultiOct.1");
constexpr char kUnit[] = "dspectr";
// The ids run on from 1, so FILE_NAME is 10 and CORRECTION 12. They are property ids, not the
// parameter numbers sent to the program: TYPE is property 1 but goes out as parameter 8, and
// AVERAGE_TIME is property 2 but parameter 1.
enum : DISPID {
    TYPE = 1, AVERAGE_TIME, ACTIVATE, CALC_TYPE, SPECTR_VIEW, CALC_MAX, CALC_MIN, CALC_SRED, CALC_TIME, FILE_NAME,
    INT_DIFF, CORRECTION
};
// Where each output goes: contact -> (probe, probe pin).
struct Outputs {
    Probe* arrays = nullptr;   // contacts 4, 5, 6, 7 on pins 2, 4, 6, 8
    Probe* more = nullptr;     // contacts 8, 10, 11 on pins 2, 4, 6
};

// Fixture with two served sines whose levels are easy to work out: channel 0, "a", is 1000 Hz with
// amplitude sqrt(2), so its RMS is 1; channel 1, "b", is 250 Hz with amplitude 1, so its RMS is
// sqrt(0.5). A test calls block() first, since at() and clearOutputs() use the probes it stores in
// out.
class Spectr : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvSpectr"));
        serve({meterChannel(QStringLiteral("a"), 8000, flux::makeSine(1000, std::sqrt(2.0))),
               meterChannel(QStringLiteral("b"), 8000, flux::makeSine(250, 1.0))});
    }
    void TearDown() override {
        // Answerers set by a test capture its locals by reference, and those are gone by now, so
        // the answerer is dropped before the base takes the rest down.
        setFileDialogAnswerer(nullptr);
        UnitMeterTest::TearDown();
    }
    // A block with probes on all its outputs (operator view unless said).
    TestHost::Component& block(bool operate = true) {
        // The order matters: the probes are linked before the server's channels are pushed, and
        // the journal is drained last, so a test's first calls(kUnit) shows only what the test
        // itself caused. A second call points out at new probes, and at() then reads those.
        TestHost::Component& c = h().create(kProgId, operate);
        TestHost::Component* p1 = nullptr;
        TestHost::Component* p2 = nullptr;
        out.arrays = &h().createProbe(true, 0, &p1);
        out.more = &h().createProbe(true, 0, &p2);
        const std::pair<std::int32_t, std::int32_t> first[] = {{4, 2}, {5, 4}, {6, 6}, {7, 8}};
        for (const auto& [own, pin] : first) h().link(c, own, *p1, pin);
        const std::pair<std::int32_t, std::int32_t> second[] = {{8, 2}, {10, 4}, {11, 6}};
        for (const auto& [own, pin] : second) h().link(c, own, *p2, pin);
        h().pushServerChannels(c);
        settle(1100);
        calls(kUnit);
        return c;
    }
    // What reached an output contact: the arrays (with their names) or the values.
    std::vector<Received> at(std::int32_t contact) const {
        const Probe* p = contact <= 7 ? out.arrays : out.more;
        // Contacts 4 to 7 map by 2 * (contact - 3), so 4 gives pin 2 and 7 gives pin 8. On the
        // second probe 8 gives 2, 10 gives 4, and whatever is left, meant for 11, gives 6. This
        // must match the links made in block().
        const std::int32_t pin = contact <= 7 ? 2 * (contact - 3) : contact == 8 ? 2 : contact == 10 ? 4 : 6;
        return receivedOn(*p, pin);
    }
    void clearOutputs() {
        out.arrays->clear();
        out.more->clear();
    }
    // With no values given, the floats read back equal their own positions (0, 1, 2 and so on),
    // which lets the tests see from a value where in the result it came from.
    void publish(std::int32_t count, std::vector<float> values = {}) { publishCount(kUnit, count, std::move(values)); }
    Outputs out;
};

} // namespace

TEST_F(Spectr, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Долеоктавный спектр"));
    TestHost::Component& c = h().create(kProgId, false);
    // The numbers jump from 8 to 10 because the table leaves out contact 9, which is passed to
    // expectContacts separately.
    const PinSpec pins[] = {
        {1, "Канал", "Измерительный канал", 0, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false},
        {2, "Вкл/Выкл", "Включение спектра", 0, 0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false},
        {3, "Запись", "Запись в файл", 0, 0.75f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false},
        {4, "{ Спектр }", "Текущий мгновенный спектр", 1, 0.125f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
        {5, "{ Ряд }", "Долеоктавный ряд", 1, 0.625f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
        {6, "{ Макс. }", "Текущий максимальный спектр", 1, 0.25f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
        {7, "{ Мин. }", "Текущий минимальный спектр", 1, 0.375f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
        {8, "{ Сред. }", "Текущий средний спектр", 1, 0.5f, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
        {10, "Инт. уров.", "Интегральный уровень спектра без учёта корректирующей функции", 1, 0.75f, CONTACT_OUTPUT,
         OUT_SIGNAL, VALUE_FLOAT, true, true},
        {11, "Коррект. уровень", "Интегральный уровень спектра с учётом корректирующей функции", 1, 0.875f,
         CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true},
    };
    // The manager stands between the arrays and the levels.
    expectContacts(h(), c, pins, 9);
    EXPECT_EQ(h().get(c, DISPID_KUV_QUEUE).toInt(), 15);
    EXPECT_TRUE(h().get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Долеоктавный спектр_")));
    EXPECT_TRUE(listedRegistrations().contains(kProgId));
}

// Checks three phases: in design nothing is sent, at the start the whole set goes out in a fixed
// order, and while running each change sends exactly one message. It relies on calls() handing
// over the journal and emptying it, so each comparison covers only what happened since the last
// one.
TEST_F(Spectr, RunSendsTheSetUpInOrderAndChangesOneByOne) {
    TestHost::Component& c = block();
    h().sendText(c, 1, QStringLiteral("b"));
    put(c, INT_DIFF, Variant(QStringLiteral("Интегрирование")));
    put(c, CALC_MAX, Variant(true));
    EXPECT_TRUE(calls(kUnit).empty()) << "design only stores";
    h().start();
    // The three edits made in design show up here: "0 1" is channel "b", "14 3" the integration
    // and "10 -1" the maximum switched on, true being sent as -1. The rest are defaults, and the
    // on state "255 0" closes the list.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 1", "1 1", "7 1", "9 0", "8 1", "10 -1", "11 0", "12 0", "2 100",
                                               "15 0", "14 3", "16 0", "255 0"},
                                       true));
    struct Change {
        DISPID id;
        Variant value;
        const char* sent;
        Variant readBack;
    };
    // The rows run in order on one block. Numbers are clamped: averaging to 0.1..100 and the
    // calculation time to 5..100000. Unknown words fall back to a fixed choice and not to the
    // previous one: "octave" follows 1/1 yet gives 1/3. Outer spaces are trimmed, as in "
    // Коррекция C ". "dB" after linear sends the same 0 again, so an unchanged value is still
    // sent.
    const Change changes[] = {
        {TYPE, Variant(QStringLiteral("1/12-октавный")), "SetParam 8 2", Variant(QStringLiteral("1/12-октавный"))},
        {TYPE, Variant(QStringLiteral("1/24-октавный")), "SetParam 8 3", Variant(QStringLiteral("1/24-октавный"))},
        {TYPE, Variant(QStringLiteral("1/1-октавный")), "SetParam 8 0", Variant(QStringLiteral("1/1-октавный"))},
        {TYPE, Variant(QStringLiteral("octave")), "SetParam 8 1", Variant(QStringLiteral("1/3-октавный"))},
        {AVERAGE_TIME, Variant(0.05f), "SetParam 1 0.1", Variant(0.1f)},
        {AVERAGE_TIME, Variant(500.0f), "SetParam 1 100", Variant(100.0f)},
        {CALC_TYPE, Variant(QStringLiteral("Пиковое значение")), "SetParam 9 1", Variant(QStringLiteral("Пиковое значение"))},
        {CALC_TYPE, Variant(QStringLiteral("peak")), "SetParam 9 0", Variant(QStringLiteral("СКЗ"))},
        {SPECTR_VIEW, Variant(QStringLiteral("Линейное")), "SetParam 7 0", Variant(QStringLiteral("Линейное"))},
        {SPECTR_VIEW, Variant(QStringLiteral("dB")), "SetParam 7 0", Variant(QStringLiteral("Линейное"))},
        {CALC_MIN, Variant(true), "SetParam 11 -1", Variant(true)},
        {CALC_SRED, Variant(true), "SetParam 12 -1", Variant(true)},
        {CALC_TIME, Variant(1.0f), "SetParam 2 5", Variant(5.0f)},
        {CALC_TIME, Variant(1e6f), "SetParam 2 100000", Variant(100000.0f)},
        {INT_DIFF, Variant(QStringLiteral("Дв. дифференцирование")), "SetParam 14 0",
         Variant(QStringLiteral("Дв. дифференцирование"))},
        {INT_DIFF, Variant(QStringLiteral("?")), "SetParam 14 2", Variant(QStringLiteral("Без обработки"))},
        {CORRECTION, Variant(QStringLiteral(" Коррекция C ")), "SetParam 15 3", Variant(QStringLiteral("Коррекция C"))},
        {CORRECTION, Variant(QStringLiteral("Коррекция Z")), "SetParam 15 0", Variant(QStringLiteral("Без коррекции"))},
        {ACTIVATE, Variant(false), "SetParam 127 0", Variant(false)},
        {ACTIVATE, Variant(true), "SetParam 255 0", Variant(true)},
    };
    for (const Change& k : changes) {
        SCOPED_TRACE(k.sent);
        put(c, k.id, k.value);
        EXPECT_EQ(calls(kUnit), texts({k.sent}));
        // The getter returns the value after clamping or fallback, not the text or number that was
        // put.
        EXPECT_EQ(h().get(c, k.id), k.readBack);
    }
    put(c, FILE_NAME, Variant(QStringLiteral("x")));
    EXPECT_TRUE(calls(kUnit).empty()) << "FileName only stores";
    // The on/off contact: any nonzero value by its type.
    h().sendFloat(c, 2, 0.0f);
    // Both 1.0 and -1.0 count as on, and the second one sends "255 0" again although the block is
    // on already: repeated states are not filtered here.
    h().sendFloat(c, 2, 1.0f);
    h().sendFloat(c, 2, -1.0f);
    h().sendLong(c, 2, 0);
    h().sendLong(c, 2, 7);
    EXPECT_EQ(calls(kUnit), texts({"SetParam 127 0", "SetParam 255 0", "SetParam 255 0", "SetParam 127 0",
                                   "SetParam 255 0"}));
    // The served name is a small "a"; the capital letter still gets channel 0.
    h().sendText(c, 1, QStringLiteral("A"));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 0"}));
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
    put(c, TYPE, Variant(QStringLiteral("1/3-октавный")));
    h().sendFloat(c, 2, 1.0f);
    EXPECT_TRUE(calls(kUnit).empty()) << "stopped: nothing is sent";
}

// A result of 5 n + 2 floats holds five arrays of n and then two levels. The test reads the layout
// from the values, first with maximum, minimum and mean off, then on, and then tries the limits of
// the count.
TEST_F(Spectr, ResultsUnpackToTheContactsByTheirNames) {
    TestHost::Component& c = block();
    // The names come in a different order from the data: the series is last in the help string but
    // second in the result, straight after the instant spectrum. Swapping the two orders would put
    // wrong names on four of the arrays.
    put(c, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("inst;max;min;mean;series")));
    h().start();
    // The 12 floats split as 0-1 instant, 2-3 series, 4-5 maximum, 6-7 minimum, 8-9 mean, with 10
    // and 11 as the two levels.
    publish(12);   // n = 2
    const auto instant = at(4), series = at(5), low = at(10), high = at(11);
    ASSERT_EQ(instant.size(), 1u);
    EXPECT_EQ(instant[0].floats, (std::vector<float>{0, 1}));
    EXPECT_EQ(instant[0].text, QStringLiteral("inst"));
    EXPECT_EQ(instant[0].type, ARRAY_FLOAT);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].floats, (std::vector<float>{2, 3}));
    EXPECT_EQ(series[0].text, QStringLiteral("series"));
    EXPECT_TRUE(at(6).empty() && at(7).empty() && at(8).empty()) << "maximum, minimum and mean are off";
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].asFloat(), 10.0f);
    EXPECT_EQ(low[0].type, VT_KUV_FLOAT);
    // A level carries the whole help string; only the arrays get their own part of it.
    EXPECT_EQ(low[0].text, QStringLiteral("inst;max;min;mean;series"));
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0].asFloat(), 11.0f);

    // The switches take effect with the next result, without a restart. The positions in the
    // result stay the same whether an array is on or off.
    put(c, CALC_MAX, Variant(true));
    put(c, CALC_MIN, Variant(true));
    put(c, CALC_SRED, Variant(true));
    clearOutputs();
    publish(12);
    ASSERT_EQ(at(6).size(), 1u);
    EXPECT_EQ(at(6)[0].floats, (std::vector<float>{4, 5}));
    EXPECT_EQ(at(6)[0].text, QStringLiteral("max"));
    EXPECT_EQ(at(7)[0].floats, (std::vector<float>{6, 7}));
    EXPECT_EQ(at(7)[0].text, QStringLiteral("min"));
    EXPECT_EQ(at(8)[0].floats, (std::vector<float>{8, 9}));
    EXPECT_EQ(at(8)[0].text, QStringLiteral("mean"));

    // Counts: 2 gives empty arrays and the levels; others not of the form 5 n + 2, or beyond the room, are refused.
    clearOutputs();
    // Here n is 0, so the levels sit at positions 0 and 1, right at the start.
    publish(2);
    ASSERT_EQ(at(4).size(), 1u);
    EXPECT_TRUE(at(4)[0].floats.empty());
    EXPECT_EQ(at(10).at(0).asFloat(), 0.0f);
    EXPECT_EQ(at(11).at(0).asFloat(), 1.0f);
    // 13 leaves a remainder (13 - 2 = 11 is no multiple of 5), and 1, 0 and -5 are too small to
    // hold even the two levels. 2042 = 5 * 408 + 2 and 5002 have the right form but exceed the
    // 2040 floats of room.
    for (std::int32_t count : {13, 1, 0, -5, 2042, 5 * 1000 + 2}) {
        SCOPED_TRACE(count);
        clearOutputs();
        publish(count);
        EXPECT_TRUE(out.arrays->received.empty() && out.more->received.empty());
    }
    // The largest result that fits: 407 bands in the 2040 floats.
    clearOutputs();
    // 2037 = 5 * 407 + 2; one band more would need 2042. The second level is the last float, so it
    // reads 2036.
    publish(2037);
    ASSERT_EQ(at(4).size(), 1u);
    EXPECT_EQ(at(4)[0].floats.size(), 407u);
    EXPECT_EQ(at(11).at(0).asFloat(), 2036.0f);

    // Off: the result is not even read.
    h().sendLong(c, 2, 0);
    clearOutputs();
    publish(12);
    EXPECT_TRUE(out.arrays->received.empty() && out.more->received.empty());
}

// Runs the same one-band result (7 = 5 * 1 + 2) through an operator-view block and a design-view
// block. Each pass ends by stopping, destroying the block and resetting the units, so the second
// starts without leftovers of the first.
TEST_F(Spectr, BothViewsDeliverFromTheirBuffers) {
    for (bool operate : {true, false}) {
        SCOPED_TRACE(operate);
        TestHost::Component& c = block(operate);
        h().start();
        publish(7, {1, 2, 3, 4, 5, 6, 7});
        ASSERT_EQ(at(4).size(), 1u);
        EXPECT_EQ(at(4)[0].floats, (std::vector<float>{1}));
        EXPECT_TRUE(bool(at(4)[0].address)) << "never a null buffer";
        h().stop();
        h().destroy(c);
        units().reset();
    }
}

// Follows a pulse on contact 3 through each way of getting a name: a set FileName, a cancelled
// dialog, an answered dialog, and a path whose folder cannot be made. Only a pulse that is
// nonzero, comes while running and ends in a usable name sends anything.
TEST_F(Spectr, TheWritePulseSendsTheResolvedFileName) {
    QTemporaryDir dir;
    TestHost::Component& c = block();
    const QString named = dir.filePath(QStringLiteral("sub/octave.dtu"));
    put(c, FILE_NAME, Variant(named));
    h().sendLong(c, 3, 1);
    EXPECT_TRUE(calls(kUnit).empty()) << "stopped: nothing";
    h().start();
    calls(kUnit);
    h().sendLong(c, 3, 0);
    EXPECT_TRUE(calls(kUnit).empty()) << "a zero pulse";
    h().sendLong(c, 3, 1);
    const auto sent = calls(kUnit);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("SetParamString \""))) << sent[0].toStdString();
    // Only the start and the end of the message are compared, leaving the form of the resolved
    // path open. The name goes out as string parameter 13.
    EXPECT_TRUE(sent[0].contains(QStringLiteral("octave.dtu\" 13"))) << sent[0].toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir()) << "the folders are made";

    // An empty FileName asks the dialog; a cancelled one sends nothing.
    put(c, FILE_NAME, Variant(QString()));
    QString offered;
    // An empty optional stands for a cancelled dialog. The name it was offered is kept, to show
    // that an empty FileName still proposes a default.
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        offered = r.initial;
        return std::nullopt;
    });
    h().sendFloat(c, 3, 1.0f);
    EXPECT_EQ(offered, QStringLiteral("dspectr.dtu"));
    EXPECT_TRUE(calls(kUnit).empty()) << "cancelled";
    const QString chosen = dir.filePath(QStringLiteral("chosen.dtu"));
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return chosen; });
    h().sendFloat(c, 3, 1.0f);
    EXPECT_EQ(calls(kUnit), texts({QStringLiteral("SetParamString \"%1\" 13 0").arg(chosen).toUtf8().constData()}));

    // The program writes its table there with its next result.
    measureFor(1.5);
    auto p = units().program<unit::OctaveSpectrumProgram>(QString::fromLatin1(kUnit));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->writtenFiles().contains(chosen));
    EXPECT_TRUE(QFileInfo::exists(chosen));

    // A folder that cannot be made: nothing is sent.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    put(c, FILE_NAME, Variant(dir.filePath(QStringLiteral("file/x.dtu"))));
    h().sendLong(c, 3, 1);
    EXPECT_TRUE(calls(kUnit).empty());
}

// Unlike the tests that publish hand-made floats, this one lets the program compute from the
// served sines and compares the outputs with levels known beforehand. The linear view is chosen so
// that the outputs can be compared as RMS values, not decibels.
TEST_F(Spectr, TheProgramsBandsReachTheOutputs) {
    TestHost::Component& c = block();
    h().sendText(c, 1, QStringLiteral("a"));
    put(c, SPECTR_VIEW, Variant(QStringLiteral("Линейное")));
    put(c, CORRECTION, Variant(QStringLiteral("Коррекция A")));
    h().start();
    measureFor(2.5);
    // back() on an empty vector is undefined, so the test must stop here if no result came. The
    // last result is used.
    ASSERT_FALSE(at(4).empty());
    const Received spectrum = at(4).back();
    const Received series = at(5).back();
    ASSERT_EQ(spectrum.floats.size(), series.floats.size());
    ASSERT_FALSE(series.floats.empty());
    for (std::size_t j = 0; j < series.floats.size(); ++j)
        if (std::fabs(series.floats[j] - 1000.0f) < 1.0f) EXPECT_NEAR(spectrum.floats[j], 1.0f, 0.01f);
    EXPECT_NEAR(at(10).back().asFloat(), 1.0f, 0.01f) << "RMS 1 in all bands";
    EXPECT_NEAR(at(11).back().asFloat(), 1.0f, 0.01f) << "A weighting is 0 dB at 1 kHz";

    h().sendText(c, 1, QStringLiteral("b"));   // 250 Hz: A weighting takes 8.6 dB
    measureFor(2.5);
    // A sine of amplitude 1 has RMS sqrt(0.5), about 0.707. The next line takes the ratio of the
    // weighted to the plain level, so the signal's own level cancels and only the weighting at 250
    // Hz remains, a factor of about 0.37.
    EXPECT_NEAR(at(10).back().asFloat(), std::sqrt(0.5f), 0.01f);
    EXPECT_NEAR(20 * std::log10(at(11).back().asFloat() / at(10).back().asFloat()), -8.6f, 0.15f);
}

TEST_F(Spectr, PersistsTheChannelAveragingAndState) {
    TestHost::Component& c = block();
    h().sendText(c, 1, QStringLiteral("b"));
    put(c, AVERAGE_TIME, Variant(2.5f));
    h().sendLong(c, 2, 0);
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_FLOAT_EQ(bag.find(QStringLiteral("Усреднение"))->toFloat(), 2.5f);
    EXPECT_EQ(bag.find(QStringLiteral("Канал"))->toInt(), 1);
    EXPECT_EQ(bag.find(QStringLiteral("Имя канала"))->toString(), QStringLiteral("b"));
    EXPECT_EQ(bag.find(QStringLiteral("Состояние"))->toBool(), false);
    EXPECT_FALSE(bag.find(QStringLiteral("Type"))) << "the analysis settings are not kept";

    // Loads the bag into a second block and reads the restored values from the start sequence:
    // channel 1, averaging 2.5 and the off state.
    TestHost::Component& other = block();
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    h().start();
    const auto sent = calls(kUnit);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1], QStringLiteral("SetParam 0 1"));
    EXPECT_EQ(sent[2], QStringLiteral("SetParam 1 2.5"));
    // The state is the last parameter of the start, but "Run 0 0" may follow it; in that case the
    // entry before is taken. Off is "127 0" where a block that is on sends "255 0".
    EXPECT_EQ(sent.back() == QStringLiteral("Run 0 0") ? sent[sent.size() - 2] : sent.back(),
              QStringLiteral("SetParam 127 0"));
}
