// The fractional-octave cross-spectrum through the test host and the
// "dvspectr" program: contacts and registration, the run-start parameters in
// order, single changes while running, the six arrays of a result (c / 6) and
// their switches, the on/off contact after a run, and the program's bands.
#include "../spectrum_rig.h"

#include <OctaveSpectrum.h>

#include <kuv/registry.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.DVSpectr.1");
constexpr char kUnit[] = "dvspectr";
// Numbering starts at 1 and runs on, so FILE_NAME is 9. The values go to the component as dispatch
// ids in put() and get(), so a name inserted in the middle would shift every id after it.
enum : DISPID { TYPE = 1, AVERAGE_TIME, SPECTR_VIEW, ACTIVATE, CALC_RE, CALC_IM, CALC_FASE, CALC_KOEF, FILE_NAME };

// Fixture for a block fed by two served channels and watched by two probes. The tests drive it
// through the host and check the calls logged for the unit, the arrays that reach the probes, or
// both.
class DVSpectr : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvDVSpectr"));
        // Both channels share a 1000 Hz sine, with amplitude 1 in x and amplitude 2 at -60 degrees
        // in y, plus weak noise in y. The expected level, phase and coherence further down follow
        // from these numbers. The serving order matters too: x gets index 0 and y index 1 in the
        // SetParam texts.
        serve({meterChannel(QStringLiteral("x"), 8000, flux::makeSine(1000, 1)),
               meterChannel(QStringLiteral("y"), 8000,
                            flux::makeSum({flux::makeSine(1000, 2, -60), flux::makeNoise(0.05, 0, 9)}))});
    }
    // A block with probes on its six outputs (5-8 on the first probe, 9-10 on the second).
    TestHost::Component& block(bool operate = true) {
        TestHost::Component& c = h().create(kProgId, operate);
        TestHost::Component* p1 = nullptr;
        TestHost::Component* p2 = nullptr;
        first = &h().createProbe(true, 0, &p1);
        second = &h().createProbe(true, 0, &p2);
        // Outputs 5, 6, 7 and 8 go to probe pins 2, 4, 6 and 8. at() computes the same mapping
        // backwards, so the two must change together.
        for (std::int32_t k = 0; k < 4; ++k) h().link(c, 5 + k, *p1, 2 + 2 * k);
        h().link(c, 9, *p2, 2);
        h().link(c, 10, *p2, 4);
        h().pushServerChannels(c);
        settle(1100);
        // Reading the log also empties it, so whatever creation and linking caused is dropped and
        // a test sees only its own calls.
        calls(kUnit);
        return c;
    }
    // Returns what arrived from one output contact, for 5 to 10 only. For example, contact 7 is
    // pin 6 of the first probe and contact 10 is pin 4 of the second.
    std::vector<Received> at(std::int32_t contact) const {
        const Probe* p = contact <= 8 ? first : second;
        const std::int32_t pin = contact <= 8 ? 2 + 2 * (contact - 5) : 2 + 2 * (contact - 9);
        return receivedOn(*p, pin);
    }
    bool nothing() const { return first->received.empty() && second->received.empty(); }
    void clearOutputs() {
        first->clear();
        second->clear();
    }
    void publish(std::int32_t count) { publishCount(kUnit, count); }
    // Both pointers are null until block() runs, and at(), nothing() and clearOutputs() use them
    // unchecked, so block() must come first. A further block() call points them at its new probes.
    Probe* first = nullptr;
    Probe* second = nullptr;
};

} // namespace

TEST_F(DVSpectr, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Взаимный долеоктавный спектр"));
    TestHost::Component& c = h().create(kProgId, false);
    // The position fractions depend on how many contacts a side has: four inputs stand at steps of
    // 1/5 and six outputs at steps of 1/7. Adding a contact to a side would therefore move its
    // neighbours as well.
    const PinSpec pins[] = {
        {1, "Канал 1", "Первый измерительный канал", 0, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false},
        {2, "Канал 2", "Второй измерительный канал", 0, 0.4f, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false},
        {3, "Вкл/Выкл", "Включение спектра", 0, 0.6f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false},
        {4, "Запись", "Запись в файл", 0, 0.8f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false},
        {5, "{ Спектр }", "Текущий мгновенный взаимный спектр", 1, 1.0f / 7, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT,
         true, true},
        {6, "{ Re }", "Действительная часть взаимного спектра", 1, 2.0f / 7, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT,
         true, true},
        {7, "{ Im }", "Мнимая часть взаимного спектра", 1, 3.0f / 7, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
        {8, "{ Фаза }", "Фаза взаимного спектра", 1, 4.0f / 7, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
        {9, "{ Коэф. }", "Коэффициент когерентности взаимного спектра", 1, 5.0f / 7, CONTACT_OUTPUT, OUT_PARRAY,
         ARRAY_FLOAT, true, true},
        {10, "{ Ряд }", "Долеоктавный ряд", 1, 6.0f / 7, CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true},
    };
    expectContacts(h(), c, pins);
    EXPECT_TRUE(h().get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Взаимный долеоктавный спектр_")));
    EXPECT_TRUE(listedRegistrations().contains(kProgId));
}

TEST_F(DVSpectr, RunSendsTheSetUpInOrderAndChangesOneByOne) {
    TestHost::Component& c = block();
    h().sendText(c, 1, QStringLiteral("y"));
    // The capital X must still find channel x: the start list below expects "1 0" for this contact
    // and "0 1" for y on the first.
    h().sendText(c, 2, QStringLiteral("X"));
    put(c, CALC_IM, Variant(false));
    put(c, AVERAGE_TIME, Variant(2.0f));
    EXPECT_TRUE(calls(kUnit).empty()) << "design only stores";
    h().start();
    // The whole list is compared, so order counts, and the switch-on "255 0" comes last. Averaging
    // time 2 appears as "2 2" and the disabled imaginary part as "14 0", while "11 2" and "12 0"
    // are the values of properties this test has not yet set.
    EXPECT_EQ(calls(kUnit),
              startCalls(kUnit, {"5 0", "0 1", "1 0", "2 2", "11 2", "12 0", "13 1", "14 0", "15 1", "16 1", "255 0"},
                         true));
    struct Change {
        DISPID id;
        Variant value;
        const char* sent;
        Variant readBack;
    };
    // The rows run in sequence on one running block, so each starts from the state the previous
    // one left. An averaging time of 0 is raised to 0.1, and the unknown view "log" falls back to
    // linear. A flag turned on here is sent as -1, whereas the start list sends 1.
    const Change changes[] = {
        {TYPE, Variant(QStringLiteral("1/24-октавный")), "SetParam 11 3", Variant(QStringLiteral("1/24-октавный"))},
        {TYPE, Variant(QStringLiteral("1/3-октавный")), "SetParam 11 1", Variant(QStringLiteral("1/3-октавный"))},
        {TYPE, Variant(QStringLiteral("third")), "SetParam 11 1", Variant(QStringLiteral("1/3-октавный"))},
        {AVERAGE_TIME, Variant(0.0f), "SetParam 2 0.1", Variant(0.1f)},
        {SPECTR_VIEW, Variant(QStringLiteral("Логарифмическое (дБ)")), "SetParam 12 1",
         Variant(QStringLiteral("Логарифмическое (дБ)"))},
        {SPECTR_VIEW, Variant(QStringLiteral("log")), "SetParam 12 0", Variant(QStringLiteral("Линейное"))},
        {CALC_RE, Variant(false), "SetParam 13 0", Variant(false)},
        {CALC_IM, Variant(true), "SetParam 14 -1", Variant(true)},
        {CALC_FASE, Variant(false), "SetParam 15 0", Variant(false)},
        {CALC_KOEF, Variant(false), "SetParam 16 0", Variant(false)},
        {ACTIVATE, Variant(false), "SetParam 127 0", Variant(false)},
        {ACTIVATE, Variant(true), "SetParam 255 0", Variant(true)},
    };
    for (const Change& k : changes) {
        SCOPED_TRACE(k.sent);
        put(c, k.id, k.value);
        EXPECT_EQ(calls(kUnit), texts({k.sent}));
        EXPECT_EQ(h().get(c, k.id), k.readBack);
    }
    // Setting the file name sends nothing by itself: the next check finds only the channel change.
    put(c, FILE_NAME, Variant(QStringLiteral("x")));
    h().sendText(c, 2, QStringLiteral("y"));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 1 1"}));
    h().sendFloat(c, 3, 1.0f);
    h().sendFloat(c, 3, 0.0f);
    // Any non-zero value tried here means on, so -1 gives the same 255 as 1.
    h().sendFloat(c, 3, -1.0f);
    EXPECT_EQ(calls(kUnit), texts({"SetParam 255 0", "SetParam 127 0", "SetParam 255 0"}));
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
    h().sendLong(c, 3, 0);
    EXPECT_EQ(calls(kUnit), texts({"SetParam 127 0"})) << "after a run the switch still goes to the unit control";
    put(c, TYPE, Variant(QStringLiteral("1/1-октавный")));
    EXPECT_TRUE(calls(kUnit).empty()) << "a setter at design only stores";
}

TEST_F(DVSpectr, ASwitchBeforeTheFirstRunSendsNothing) {
    TestHost::Component& c = block();
    h().sendLong(c, 3, 0);
    h().sendLong(c, 3, 1);
    EXPECT_TRUE(calls(kUnit).empty());
}

TEST_F(DVSpectr, ResultsUnpackSixArraysByTheirNames) {
    TestHost::Component& c = block();
    // The names are given in contact order, 5 to 10, separated by semicolons. The results carry
    // the bands first, which is why the names array below starts with "bands".
    put(c, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("s;re;im;ph;coh;bands")));
    h().start();
    // Each published float equals its own index, so the expected values show directly which part
    // of the result an output took.
    publish(12);   // n = 2
    const std::pair<std::int32_t, std::vector<float>> expected[] = {
        {10, {0, 1}}, {5, {2, 3}}, {6, {4, 5}}, {7, {6, 7}}, {8, {8, 9}}, {9, {10, 11}}};
    const char* names[] = {"bands", "s", "re", "im", "ph", "coh"};
    for (std::size_t k = 0; k < 6; ++k) {
        const auto& [contact, floats] = expected[k];
        SCOPED_TRACE(contact);
        ASSERT_EQ(at(contact).size(), 1u);
        EXPECT_EQ(at(contact)[0].floats, floats);
        EXPECT_EQ(at(contact)[0].text, QString::fromLatin1(names[k]));
    }
    // A count that is no multiple of 6 is cut as the arrays' starts say: c = 14, n = 2.
    clearOutputs();
    // Array k starts at k * 14 / 6 in whole numbers, giving 0, 2, 4, 7, 9 and 11. Each takes two
    // floats, so floats 6 and 13 go nowhere.
    publish(14);
    EXPECT_EQ(at(10).at(0).floats, (std::vector<float>{0, 1}));
    EXPECT_EQ(at(5).at(0).floats, (std::vector<float>{2, 3}));
    EXPECT_EQ(at(6).at(0).floats, (std::vector<float>{4, 5}));
    EXPECT_EQ(at(7).at(0).floats, (std::vector<float>{7, 8}));
    EXPECT_EQ(at(8).at(0).floats, (std::vector<float>{9, 10}));
    EXPECT_EQ(at(9).at(0).floats, (std::vector<float>{11, 12}));
    // More than the receive buffer holds: cut to its 2448 floats (408 a array).
    clearOutputs();
    publish(6 * 1000);
    ASSERT_EQ(at(9).size(), 1u);
    EXPECT_EQ(at(9)[0].floats.size(), 408u);
    // The array starts must come from the cut count: 5 * 2448 / 6 = 2040. Starts taken from the
    // published 6000 would give 5000 here.
    EXPECT_EQ(at(9)[0].floats.front(), 2040.0f);
    // With the four switches off only the band series and the cross-spectrum.
    for (DISPID id : {CALC_RE, CALC_IM, CALC_FASE, CALC_KOEF}) put(c, id, Variant(false));
    // The probes still hold the earlier results, which would make the switched-off outputs look
    // active.
    clearOutputs();
    publish(12);
    EXPECT_EQ(at(10).size(), 1u);
    EXPECT_EQ(at(5).size(), 1u);
    EXPECT_TRUE(at(6).empty() && at(7).empty() && at(8).empty() && at(9).empty());
    // Off: dropped.
    h().sendLong(c, 3, 0);
    clearOutputs();
    publish(12);
    EXPECT_TRUE(nothing());
}

TEST_F(DVSpectr, TheProgramsCrossSpectrumReachesTheOutputs) {
    // The same measurement must come out with the block created in either operate mode. Each pass
    // builds its own block and probes, then stops the run before destroying the block.
    for (bool operate : {true, false}) {
        SCOPED_TRACE(operate);
        TestHost::Component& c = block(operate);
        h().sendText(c, 1, QStringLiteral("x"));
        h().sendText(c, 2, QStringLiteral("y"));
        put(c, TYPE, Variant(QStringLiteral("1/3-октавный")));
        h().start();
        measureFor(2.5);
        ASSERT_FALSE(at(10).empty());
        const std::vector<float> bands = at(10).back().floats, cross = at(5).back().floats,
                                 phase = at(8).back().floats, coherence = at(9).back().floats;
        ASSERT_FALSE(bands.empty());
        // Guards the loop below: without it, a series with no band near 1000 Hz would pass with
        // nothing compared.
        bool seen = false;
        for (std::size_t j = 0; j < bands.size(); ++j) {
            if (std::fabs(bands[j] - 1000.0f) > 1.0f) continue;
            seen = true;
            // With amplitudes 1 and 2 the level is 1 * 2 / 2 = 1. The same index j addresses one
            // band in all the arrays.
            EXPECT_NEAR(cross[j], 1.0f, 0.01f) << "A B / 2";
            EXPECT_NEAR(phase[j], -60.0f, 0.5f);
            EXPECT_NEAR(coherence[j], 1.0f, 0.01f);
        }
        EXPECT_TRUE(seen);
        h().stop();
        h().destroy(c);
    }
}

TEST_F(DVSpectr, TheWritePulseSendsTheFileNameAndTheProgramWritesIt) {
    QTemporaryDir dir;
    TestHost::Component& c = block();
    h().sendText(c, 1, QStringLiteral("x"));
    h().sendText(c, 2, QStringLiteral("y"));
    // The test does not create the "cross" folder, it only names it in the path.
    const QString name = dir.filePath(QStringLiteral("cross/dv.dtu"));
    put(c, FILE_NAME, Variant(name));
    h().sendLong(c, 4, 1);
    EXPECT_TRUE(calls(kUnit).empty()) << "stopped: nothing";
    h().start();
    // Drops the start parameters, so the single call expected next can come only from the write
    // pulse.
    calls(kUnit);
    h().sendFloat(c, 4, 1.0f);
    const auto sent = calls(kUnit);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("dv.dtu\" 17 0"))) << sent[0].toStdString();
    measureFor(1.5);
    auto p = units().program<unit::OctaveCrossSpectrumProgram>(QString::fromLatin1(kUnit));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->writtenFiles().size(), 1);
    QFile f(p->writtenFiles().front());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // Empty lines are skipped, so the indexes below count filled lines only: title at 0, column
    // heads at 3, first data row at 4. That is why at least five are required.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Взаимный долеоктавный спектр"));
    EXPECT_EQ(lines[3], QStringLiteral("Частота, Гц\tВзаимный спектр\tRe\tIm\tФаза, град\tКогерентность"));
    EXPECT_EQ(lines[4].split(QLatin1Char('\t')).size(), 6);
}
