// The distortion analyzer through the test host against the distortion program
// on the stepped data server: registration, contacts and properties, the run's
// parameter sequence and the single changes, the nine figures on their
// contacts, the on/off input, records the component refuses, the result
// channel, recording into a file, and the module's poll thread.
#include "../analyzer_rig.h"
#include "../../Measuring/unit_meter_rig.h"

#include <Distortion.h>

#include <kuv/commdlg.h>
#include <kuv/paths.h>
#include <kuv/protocol.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.HarmDist.1");
// Key under which the tests look up the started program. The component passes the same word in
// StartProgram, so both must change together.
constexpr char kProgram[] = "harmdist";
// Property numbers of the component. The parameter numbers it sends to the program differ: channel
// 0, calculation type 1, frequency range 2, averaging time 3, file name 4.
enum : DISPID { AVERAGE_TIME = 1, FREQ_RANGE = 2, CALC_TYPE = 3, FILE_NAME = 4 };

// The figures' contacts, in the order of the result, and where the probes receive them.
constexpr std::int32_t kFigureContacts[9] = {3, 4, 7, 8, 9, 10, 11, 12, 13};

// A sine plus one harmonic whose amplitude is relative to the fundamental, so the expected figures
// follow by hand: relative 0.01 is a distortion of 1 percent, and a largest spur 100 times below
// the tone. The lambda captures by value because it is called long after this function has
// returned.
std::shared_ptr<flux::FluxSource> sineWithHarmonic(double f, double amplitude, int order, double relative) {
    return flux::makeFunction([=](double t) {
        const double w = 2 * std::numbers::pi * f * t;
        return amplitude * (std::sin(w) + relative * std::sin(order * w));
    });
}

class HarmDist : public UnitMeterTest {
protected:
    // The base set-up runs first because the module registration and the served channels build on
    // it. The order in serve() matters too: sig gets index 0 and sig2 index 1, and the tests
    // expect these numbers in "SetParamLong 0 ...". Both harmonics, 100 Hz and 375 Hz, lie below
    // half the rate of 1000.
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvHarmDist"));
        serve({meterChannel(QStringLiteral("sig"), 1000, sineWithHarmonic(50, 1.0, 2, 0.01)),
               meterChannel(QStringLiteral("sig2"), 1000, sineWithHarmonic(125, 2.0, 3, 0.03))});
    }
    // The recording test installs an answerer that refers to its own local variables. These are
    // gone once the test body ends, so the answerer is removed here before anything else is torn
    // down.
    void TearDown() override {
        setFileDialogAnswerer(nullptr);
        UnitMeterTest::TearDown();
    }

    // A block with its channel list and probes on every output.
    struct Block {
        TestHost::Component* c = nullptr;
        Probe *a = nullptr, *b = nullptr, *d = nullptr;
    };
    // Spreads the ten outputs over three probes, at most four to a probe on input pins 2, 4, 6 and
    // 8. The channels are pushed once the probes are connected, and the wait of 1100 outlasts the
    // delay of 400 to 600 that AnnouncesTheProgramsChannel finds for the channel output.
    Block make() {
        Block k;
        k.c = &h().create(kProgId);
        k.a = withProbe(h(), *k.c, {{3, 2}, {4, 4}, {7, 6}, {8, 8}}).sink;
        k.b = withProbe(h(), *k.c, {{9, 2}, {10, 4}, {11, 6}, {12, 8}}).sink;
        k.d = withProbe(h(), *k.c, {{13, 2}, {5, 4}}).sink;
        h().pushServerChannels(*k.c);
        settle(1100);
        return k;
    }
    // Where a figure's contact arrives.
    static std::pair<Probe*, std::int32_t> probeOf(const Block& k, std::int32_t contact) {
        // Mirrors the wiring in make(), and the two must change together. A contact without a case
        // of its own lands on the pin of the result channel, contact 5, so a figure missing here
        // would be looked for in the wrong place without an error.
        switch (contact) {
        case 3: return {k.a, 2};
        case 4: return {k.a, 4};
        case 7: return {k.a, 6};
        case 8: return {k.a, 8};
        case 9: return {k.b, 2};
        case 10: return {k.b, 4};
        case 11: return {k.b, 6};
        case 12: return {k.b, 8};
        case 13: return {k.d, 2};
        default: return {k.d, 4};
        }
    }
    // The last value of each figure, NaN where none arrived.
    static std::vector<float> lastFigures(const Block& k) {
        // Keeps the order of kFigureContacts, which the tests index directly: 0 frequency, 1 THD,
        // 2 THD+N, 3 SFDR, 4 SNR, 5 SINAD, 6 ENOB, 7 FS, 8 ENOBFS. The NaN for a silent contact
        // fails any EXPECT_NEAR or EXPECT_EQ, so a missing figure cannot pass as a number.
        std::vector<float> out;
        for (std::int32_t contact : kFigureContacts) {
            const auto [p, pin] = probeOf(k, contact);
            const std::vector<float> got = floatsAt(*p, pin);
            out.push_back(got.empty() ? std::nanf("") : got.back());
        }
        return out;
    }
    // Counts values over all nine figure contacts, so one complete result adds 9 and two add 18.
    // Announcements on contact 5 are not counted.
    static std::size_t received(const Block& k) {
        std::size_t n = 0;
        for (std::int32_t contact : kFigureContacts) {
            const auto [p, pin] = probeOf(k, contact);
            n += floatsAt(*p, pin).size();
        }
        return n;
    }
    // Empties the third probe as well, which drops channel announcements along with the figures.
    static void clear(const Block& k) {
        k.a->clear();
        k.b->clear();
        k.d->clear();
    }
    std::shared_ptr<unit::DistortionProgram> running() { return program<unit::DistortionProgram>(kProgram); }
};

} // namespace

TEST_F(HarmDist, RegistersWithItsContactsAndProperties) {
    TestHost::Component& c = h().create(kProgId, false);
    EXPECT_EQ(helpOf(h(), c), QStringLiteral("Анализ нелинейных искажений_1"));
    // The ten outputs sit at multiples of 1/11 down the right edge, which leaves an equal gap
    // above the first and below the last. Contact 5 takes the tenth place although its number is
    // among the lowest.
    const float e = 1.0f / 11;
    const PinSpec pins[] = {
        {1, "Канал", "Измерительный канал", 0, 0.25f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Вкл/Выкл", "Включение анализа нелинейных искажений", 0, 0.5f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {6, "Запись", "Запись в файл", 0, 0.75f, CONTACT_INPUT, IN_BOOL, 0, false, false},
        {3, "Частота", "Частота основного тона в сигнале", 1, e, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {4, "THD", "Значение коэффициента нелинейных искажений", 1, 2 * e, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {5, "Канал", "Канал нелинейных искажений", 1, 10 * e, CONTACT_OUTPUT, OUT_POLYSIGNAL, 0, true, true},
        {7, "THD+N", "Коэффициент нелинейных искажений с шумом", 1, 3 * e, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {8, "SFDR", "Динамический диапазон, свободный от паразитных составляющих", 1, 4 * e, CONTACT_OUTPUT,
         OUT_SIGNAL, 1, true, true},
        {9, "SNR", "Отношение сигнал/шум", 1, 5 * e, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {10, "SINAD", "Отношение сигнал / шум + искажения", 1, 6 * e, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {11, "ENOB", "Эффективное количество бит", 1, 7 * e, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {12, "FS", "Остаток до полного диапазона", 1, 8 * e, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {13, "ENOBFS", "Эффективное количество бит в полном диапазоне", 1, 9 * e, CONTACT_OUTPUT, OUT_SIGNAL, 1,
         true, true},
    };
    expectContacts(h(), c, pins);
    EXPECT_EQ(h().get(c, DISPID_KUV_QUEUE).toInt(), 10);
    EXPECT_FLOAT_EQ(h().get(c, AVERAGE_TIME).toFloat(), 1.0f);
    EXPECT_EQ(h().get(c, CALC_TYPE).toString(), QStringLiteral("Линейное"));
    EXPECT_EQ(h().get(c, FREQ_RANGE).toString(), QStringLiteral("1000.000")) << "channel 0's rate";
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.HarmDist.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvHarmDist.so\tАнализ нелинейных искажений\t1\t0")))
        << listed.toStdString();
}

TEST_F(HarmDist, ChoiceWordsAndFrequencyRanges) {
    TestHost::Component& c = h().create(kProgId);
    const std::pair<const char*, const char*> calc[] = {
        {"Логарифмическое (дБ)", "Логарифмическое (дБ)"}, {"Линейное", "Линейное"},
        {" Логарифмическое (дБ) ", "Логарифмическое (дБ)"}, {"логарифмическое (дБ)", "Линейное"},
        {"", "Линейное"},
    };
    // Surrounding spaces are ignored but case counts. The lower-case word comes directly after a
    // logarithmic setting and still reads back as linear, so an unknown word resets the choice and
    // does not keep the previous one.
    for (const auto& [set, get] : calc) {
        put(c, CALC_TYPE, Variant(QString::fromUtf8(set)));
        EXPECT_EQ(h().get(c, CALC_TYPE).toString(), QString::fromUtf8(get)) << set;
    }
    const std::pair<const char*, const char*> ranges[] = {
        {"10.000", "10.000"}, {"0.100", "0.100"}, {"7", "1000.000"}, {"100.000 ", "100.000"}, {"1.000", "1.000"},
    };
    // Only listed ranges are accepted, again after trimming. "7" follows "0.100" and gives
    // "1000.000", so an unlisted value falls back to the default range.
    for (const auto& [set, get] : ranges) {
        put(c, FREQ_RANGE, Variant(QString::fromUtf8(set)));
        EXPECT_EQ(h().get(c, FREQ_RANGE).toString(), QString::fromUtf8(get)) << set;
    }
}

TEST_F(HarmDist, RunSendsTheSettingsInOrderAndChangesOneByOne) {
    Block k = make();
    // Design only stores.
    h().sendText(*k.c, 1, QStringLiteral("sig2"));
    put(*k.c, AVERAGE_TIME, Variant(0.5f));
    put(*k.c, CALC_TYPE, Variant(QStringLiteral("Логарифмическое (дБ)")));
    put(*k.c, FREQ_RANGE, Variant(QStringLiteral("100.000")));
    put(*k.c, FILE_NAME, Variant(QStringLiteral("x")));
    // calls() hands over the recorded calls and empties the record. Each comparison therefore sees
    // only what was sent since the previous one, and a bare calls(kProgram) discards what a later
    // check must not see.
    EXPECT_TRUE(calls(kProgram).empty());

    h().start();
    // The properties set before the start arrive as numbers: sig2 is channel 1, logarithmic is 1
    // and "100.000" is range 1. The stored file name is absent from the sequence.
    const std::vector<QString> start = texts({"StartProgram \"harmdist\"", "SetParamLong 0 1", "SetParamLong 1 1",
                                              "SetParamLong 2 1", "SetParamFloat 3 0.5", "ShowProgram"});
    EXPECT_EQ(calls(kProgram), start);

    struct Change {
        DISPID id;
        Variant value;
        const char* sent;
    };
    const Change changes[] = {
        {AVERAGE_TIME, Variant(2.0f), "SetParamFloat 3 2"},
        {CALC_TYPE, Variant(QStringLiteral("Линейное")), "SetParamLong 1 0"},
        {FREQ_RANGE, Variant(QStringLiteral("10.000")), "SetParamLong 2 2"},
    };
    // Each change during the run must produce exactly one call. Linear becomes 0 and "10.000"
    // becomes range 2; a component that resent all its settings would fail here.
    for (const Change& c : changes) {
        put(*k.c, c.id, c.value);
        EXPECT_EQ(calls(kProgram), texts({c.sent})) << c.sent;
    }
    put(*k.c, FILE_NAME, Variant(QStringLiteral("y")));
    EXPECT_TRUE(calls(kProgram).empty()) << "the file name goes only with a recording";
    h().sendText(*k.c, 1, QStringLiteral("sig"));
    EXPECT_EQ(calls(kProgram), texts({"SetParamLong 0 0"}));
    // The service mode shows and hides the program.
    for (const int on : {1, 0}) {
        // The newest ShowProgram call is the one to check, since the start has already recorded
        // one.
        SendMessage(k.c->wnd, WM_KUV_SERVICE_MODE, WPARAM(on), 0);
        const std::vector<unit::Call> shown = running()->calls(QStringLiteral("ShowProgram"));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().value, on);
    }
    calls(kProgram);
    // The earlier selection survives an unknown name: the next start still sends channel 0, which
    // is sig.
    h().sendText(*k.c, 1, QStringLiteral("no such channel"));
    EXPECT_TRUE(calls(kProgram).empty()) << "an unknown name selects nothing";

    h().stop();
    EXPECT_EQ(calls(kProgram), texts({"StopProgram"}));
    h().start();
    EXPECT_EQ(calls(kProgram), texts({"StartProgram \"harmdist\"", "SetParamLong 0 0", "SetParamLong 1 0",
                                      "SetParamLong 2 2", "SetParamFloat 3 2", "ShowProgram"}))
        << "a second run sends the settings as they stand";
}

// A bag saved by a fresh component serves as a valid template, and three of its values are then
// replaced before a second component loads it.
TEST_F(HarmDist, ChannelIndexBeyondTheListStartsAtTheFirst) {
    TestHost::Component& c = h().create(kProgId);
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    bag.set(QStringLiteral("Канал"), Variant(std::int32_t(7)));
    bag.set(QStringLiteral("Усреднение"), Variant(0.25f));
    bag.set(QStringLiteral("Имя канала"), Variant(QStringLiteral("sig2")));
    TestHost::Component& loaded = h().create(kProgId);
    ASSERT_EQ(persist(loaded)->Load(bag), S_OK);
    EXPECT_FLOAT_EQ(h().get(loaded, AVERAGE_TIME).toFloat(), 0.25f);
    h().pushServerChannels(loaded);
    // The channels go to the loaded component first, yet its start sequence is expected second.
    // The order follows creation, and the averaging times 1 and 0.25 tell the two sequences apart.
    h().pushServerChannels(c);
    settle(1100);
    calls(kProgram);
    h().start();
    const std::vector<QString> got = calls(kProgram);
    const std::vector<QString> first = texts({"StartProgram \"harmdist\"", "SetParamLong 0 0", "SetParamLong 1 0",
                                              "SetParamLong 2 0", "SetParamFloat 3 1", "ShowProgram"});
    const std::vector<QString> second = texts({"StartProgram \"harmdist\"", "SetParamLong 0 0", "SetParamLong 1 0",
                                               "SetParamLong 2 0", "SetParamFloat 3 0.25", "ShowProgram"});
    std::vector<QString> both = first;
    both.insert(both.end(), second.begin(), second.end());
    // The stored name sig2 does not rescue the bad index: the loaded component starts on channel
    // 0, not on 1. The exact comparison also requires that one component finishes its sequence
    // before the other begins.
    EXPECT_EQ(got, both) << "channel 7 is outside a list of two";
    PropertyBag saved;
    ASSERT_EQ(persist(loaded)->Save(saved), S_OK);
    EXPECT_EQ(saved.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The corrected index is what gets saved, so the 7 does not return with the next load, while
    // the stored name stays as it was.
    EXPECT_EQ(saved.find(QStringLiteral("Канал"))->toInt(), 0);
    EXPECT_EQ(saved.find(QStringLiteral("Имя канала"))->toString(), QStringLiteral("sig2"));
}

TEST_F(HarmDist, FiguresReachTheirContacts) {
    Block k = make();
    h().sendText(*k.c, 1, QStringLiteral("sig"));
    put(*k.c, AVERAGE_TIME, Variant(0.5f));
    h().start();
    // With an averaging time of 0.5, a run of 1.3 completes two results, at 0.5 and 1.0. That
    // gives the 2 published results and the 18 received values below.
    measureFor(1.3);
    std::vector<float> f = lastFigures(k);
    EXPECT_NEAR(f[0], 50.0f, 1e-3f);
    EXPECT_NEAR(f[1], 1.0f, 1e-3f) << "THD in percent";
    EXPECT_NEAR(f[2], 1.0f, 1e-3f) << "THD+N: no noise on the channel";
    // In linear mode this is a plain ratio: 1 / 0.01 = 100.
    EXPECT_NEAR(f[3], 100.0f, 0.1f) << "SFDR: the harmonic is the largest spur";
    EXPECT_NEAR(f[5], 100.0f, 0.1f) << "SINAD";
    EXPECT_NEAR(f[7], 10.0f, 1e-3f) << "FS: amplitude 1 in ±10";
    // The full-range bit count exceeds the ordinary one by the unused headroom. Amplitude 1 in a
    // range of 10 leaves a factor of 10, or log2(10), about 3.32 bits.
    EXPECT_NEAR(f[8] - f[6], std::log2(10.0f), 1e-3f);
    EXPECT_EQ(running()->published(), 2);
    EXPECT_EQ(received(k), 18u) << "each result once on each figure's contact";

    // The other channel in decibels.
    h().sendText(*k.c, 1, QStringLiteral("sig2"));
    put(*k.c, CALC_TYPE, Variant(QStringLiteral("Логарифмическое (дБ)")));
    // Results that still mix the old channel or calculation type may arrive after the switch. Two
    // averaging periods pass and are cleared away, and the figures are then read from the one
    // period that follows.
    measureFor(1.0);
    clear(k);
    measureFor(0.5);
    f = lastFigures(k);
    EXPECT_NEAR(f[0], 125.0f, 1e-3f);
    // 20 * log10(0.03) is about -30.5 dB. The full-range figure below is 10 / 2 = 5, or about 14
    // dB.
    EXPECT_NEAR(f[1], 20 * std::log10(0.03f), 1e-2f);
    EXPECT_NEAR(f[7], 20 * std::log10(5.0f), 1e-2f) << "amplitude 2 in ±10";
    h().stop();
    clear(k);
    // Two averaging periods pass after the stop, enough for a program still running to deliver 18
    // values.
    measureFor(1.0);
    EXPECT_EQ(received(k), 0u) << "nothing after the run";
}

TEST_F(HarmDist, OnOffInputTakesAnyNonzeroValueByItsType) {
    Block k = make();
    // Connecting a source to contact 2 is what makes the component wait for a value. In the other
    // tests the contact stays unconnected and figures flow from the start.
    sourceProbe(h(), *k.c, 2, 1);
    put(*k.c, AVERAGE_TIME, Variant(0.5f));
    h().start();
    measureFor(1.0);
    EXPECT_EQ(received(k), 0u) << "linked: nothing before a first value";
    struct Case {
        const char* what;
        std::int32_t word;
        std::int32_t type;
        bool passes;
    };
    // The expected outcomes alternate, so each value has to change the state left by the one
    // before, and an ignored value would show. The word must be read by its type: -0.0 has a
    // nonzero bit pattern but counts as off. NaN counts as off as well, although it compares
    // unequal to zero.
    const Case cases[] = {
        {"long 1", 1, VT_KUV_LONG, true},
        {"long 0", 0, VT_KUV_LONG, false},
        {"float 1.0", floatBits(1.0f), VT_KUV_FLOAT, true},
        {"float 0.0", floatBits(0.0f), VT_KUV_FLOAT, false},
        {"float -1.0", floatBits(-1.0f), VT_KUV_FLOAT, true},
        {"float -0.0", floatBits(-0.0f), VT_KUV_FLOAT, false},
        {"long -1", -1, VT_KUV_LONG, true},
        {"float NaN", floatBits(std::nanf("")), VT_KUV_FLOAT, false},
    };
    for (const Case& c : cases) {
        // The value is sent before the probes are cleared, so only figures that come after the
        // switch are counted. One averaging period of 0.5 then yields one result, which is 9
        // values, or none.
        sendWord(*k.c, 2, c.word, c.type);
        clear(k);
        measureFor(0.5);
        EXPECT_EQ(received(k), c.passes ? 9u : 0u) << c.what;
    }
}

TEST_F(HarmDist, RecordsItDoesNotTrustAreDropped) {
    Block k = make();
    h().start();
    auto p = running();
    ASSERT_TRUE(p);
    // Consecutive numbers make each figure traceable to its position in the record, so swapped
    // contacts would show.
    auto floats = [](std::size_t n, float from) {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = from + float(i);
        return v;
    };
    auto bytesOf = [](const std::vector<float>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(float)));
    };
    struct Case {
        const char* what;
        unit::Result record;
        bool passes;
    };
    // A record passes only with type 7, code 2, instance 0 and enough data for nine floats. The
    // stated count must also fit the payload: 9 floats need 36 bytes, but 8 floats supply 32. A
    // count of 1000000 condemns the record even though nine real floats are present.
    const Case cases[] = {
        {"nine floats, code 2", unit::Result::floats(7, 2, 0, floats(9, 1)), true},
        {"ten floats: the first nine", unit::Result::floats(7, 2, 0, floats(10, 20)), true},
        {"eight floats", unit::Result::floats(7, 2, 0, floats(8, 1)), false},
        {"kind 1", unit::Result::floats(7, 1, 0, floats(9, 1)), false},
        {"for instance 1", unit::Result::floats(7, 2, 1, floats(9, 1)), false},
        {"type 6", unit::Result::floats(6, 2, 0, floats(9, 1)), false},
        {"a text", unit::Result::text(2, 0, QStringLiteral("THD")), false},
        {"count 9 over 8 floats", unit::Result::withCode(7, 2, bytesOf(floats(8, 1)), 9), false},
        {"count 1000000 over 9 floats", unit::Result::withCode(7, 2, bytesOf(floats(9, 1)), 1000000), false},
        {"a million floats", unit::Result::floats(7, 2, 0, floats(1000000, 1)), false},
    };
    for (const Case& c : cases) {
        clear(k);
        p->pushResult(c.record);
        processPending(5);
        EXPECT_EQ(received(k), c.passes ? 9u : 0u) << c.what;
        if (c.passes) {
            const std::vector<float> got = lastFigures(k);
            // Tells the two passing records apart by size. Nine floats take 36 bytes and start at
            // 1; the ten-float record takes 40 and starts at 20, so its figures are 20 to 28 and
            // the 29 is dropped.
            const float from = unit::Result(c.record).payload.size() > 36 ? 20.0f : 1.0f;
            for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(got[i], from + float(i)) << c.what << " " << i;
        }
        // This check does not end the test, so the loop after it removes whatever is left.
        // Otherwise one failing case would spill its record into the next.
        EXPECT_EQ(p->pendingResults(), 0u) << c.what << ": read or skipped, not left to block the next";
        while (p->pendingResults() > 0) p->takeResult(nullptr);
    }
}

TEST_F(HarmDist, AnnouncesTheProgramsChannel) {
    Block k = make();
    h().sendText(*k.c, 1, QStringLiteral("sig2"));
    put(*k.c, AVERAGE_TIME, Variant(0.5f));
    h().start();
    // Only waiting happens here, no measuring, so the program has not yet produced its channel.
    // The announcement therefore carries the name with id 0.
    settle(600);
    EXPECT_EQ(announcementsAt(*k.d, 4), (std::vector<Announcement>{{QStringLiteral("КНИ sig2;"), 0, 0}}))
        << "half a second after the start, before the program made it";
    measureFor(1.0);
    ASSERT_EQ(running()->outputName(), QStringLiteral("КНИ sig2"));
    const std::int32_t id = servedChannelId(QStringLiteral("КНИ sig2"));
    ASSERT_GT(id, 0);
    // The component gets the refreshed channel list, which now includes the program's own channel.
    // Selecting sig2 again then leads to a new announcement, this time with the real id.
    h().pushServerChannels(*k.c);
    k.d->clear();
    h().sendText(*k.c, 1, QStringLiteral("sig2"));
    // Silence after 400 and an announcement after 200 more place the delay between 400 and 600.
    settle(400);
    EXPECT_TRUE(announcementsAt(*k.d, 4).empty()) << "not before the timer";
    settle(200);
    EXPECT_EQ(announcementsAt(*k.d, 4), (std::vector<Announcement>{{QStringLiteral("КНИ sig2;"), id, 0}}));
    settle(1000);
    EXPECT_EQ(announcementsAt(*k.d, 4).size(), 1u) << "one shot";
    // The channel carries THD, one sample per result.
    std::vector<float> thd(1);
    // The server's read call takes the position in its list, not the id used in the announcement,
    // so the channel is looked up again by name.
    const std::int32_t index = meterServer().indexOf(QStringLiteral("КНИ sig2"));
    ASSERT_EQ(meterServer().readData(index, 0, meterServer().channelTime(index), 1, thd.data()), flux::FLUX_OK);
    EXPECT_NEAR(thd[0], 3.0f, 1e-2f);
    h().stop();
    EXPECT_LT(meterServer().indexOf(QStringLiteral("КНИ sig2")), 0) << "released when the program stops";
}

TEST_F(HarmDist, RecordingHandsTheProgramAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file name "own" used further down is relative. Setting the current folder to the
    // temporary one makes its full path predictable and keeps the file inside it.
    ASSERT_TRUE(setWinCurrentDirectory(toWindows(dir.path())));
    Block k = make();
    put(*k.c, AVERAGE_TIME, Variant(0.5f));
    int dialogs = 0;
    std::optional<QString> answer;
    FileDialogRequest seen;
    // The answerer reads answer by reference, so assigning to it later changes the next reply.
    // While it is empty, the dialog counts as cancelled.
    setFileDialogAnswerer([&](const FileDialogRequest& r) {
        ++dialogs;
        seen = r;
        return answer;
    });
    sendWord(*k.c, 6, 1, VT_KUV_LONG);
    EXPECT_EQ(dialogs, 0) << "no dialog while stopped";
    h().start();
    // Just over one averaging period, so a result exists before the first recording is asked for.
    // The check that the file is written at once depends on it.
    measureFor(0.6);
    calls(kProgram);

    // An empty name asks every time; a cancelled dialog records nothing.
    sendWord(*k.c, 6, 1, VT_KUV_LONG);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(seen.initial, QStringLiteral("harmanaliz.dtu"));
    EXPECT_EQ(seen.defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(seen.filter, QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
    EXPECT_TRUE(calls(kProgram).empty());
    // The folder "sub" does not exist in the temporary directory yet, so finding the file there
    // later also shows that the missing folder was created.
    const QString chosen = toWindows(dir.filePath(QStringLiteral("sub/chosen.dtu")));
    answer = chosen;
    // No zero is sent between this value and the previous one. Contact 6 acts on each nonzero
    // value, not on a change from off to on, and it accepts a float as well as a long.
    sendWord(*k.c, 6, floatBits(1.0f), VT_KUV_FLOAT);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(calls(kProgram), std::vector<QString>{QStringLiteral("SetParamText \"%1\" 4 0").arg(chosen)});
    ASSERT_EQ(running()->writtenFile(), chosen) << "written at once from the last result";
    QFile written(dir.filePath(QStringLiteral("sub/chosen.dtu")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Анализ нелинейных искажений\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Частота, Гц\tTHD\tTHD+N\tSFDR\tSNR\tSINAD\tENOB\tFS\tENOBFS\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("50.000000\t1.000"))) << text.toStdString();

    // A name of its own: variant A under the current folder, no dialog.
    put(*k.c, FILE_NAME, Variant(QStringLiteral("own")));
    sendWord(*k.c, 6, 1, VT_KUV_LONG);
    EXPECT_EQ(dialogs, 2);
    // The extension is added to the bare name, giving own.dtu in the current folder.
    EXPECT_EQ(running()->text(4), toWindows(dir.path()) + QStringLiteral("\\own.dtu"));
    sendWord(*k.c, 6, 0, VT_KUV_LONG);
    EXPECT_EQ(running()->filesWritten(), 2) << "a zero is no pulse";

    // Folders that cannot be made: nothing is sent.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    put(*k.c, FILE_NAME, Variant(toWindows(dir.filePath(QStringLiteral("file/inside/x.dtu")))));
    // Discards the calls left by the previous recording, so that the check after the pulse covers
    // this attempt alone.
    calls(kProgram);
    sendWord(*k.c, 6, 1, VT_KUV_LONG);
    EXPECT_TRUE(calls(kProgram).empty());
    EXPECT_EQ(running()->filesWritten(), 2);
}

TEST_F(HarmDist, ClosingOneInstanceKeepsTheOtherPolling) {
    const char* thread = "kuv-pollwnds";
    // The thread count covers the whole process, so this also requires that earlier tests left no
    // polling thread behind.
    EXPECT_EQ(threadsNamed(thread), 0);
    Block first = make();
    Block second = make();
    EXPECT_EQ(threadsNamed(thread), 1) << "one thread for the module";
    h().sendText(*second.c, 1, QStringLiteral("sig"));
    put(*second.c, AVERAGE_TIME, Variant(0.5f));
    h().start();
    // The first instance is closed in the middle of the run. Its pointers in first are dead from
    // here on and must not be used.
    h().destroy(*first.c);
    EXPECT_EQ(threadsNamed(thread), 1) << "the other instance is still served";
    settle(200);
    measureFor(0.6);
    // 0.6 covers one averaging period of 0.5, hence one result of nine values.
    EXPECT_EQ(received(second), 9u) << "the second still works";
    h().stop();
    h().destroy(*second.c);
    // Nothing waits between the close and this check, so closing the last instance must itself
    // wait for the thread to end.
    EXPECT_EQ(threadsNamed(thread), 0) << "joined by the last close";
}
