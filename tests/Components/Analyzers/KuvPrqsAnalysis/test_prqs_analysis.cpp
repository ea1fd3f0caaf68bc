// The modal analysis and its unit "PrqsAnaliz": the unit's impulse measures
// against the numpy/scipy vectors; the component through the test host with the
// real unit on a stepped data server: contacts and registration, the run-start
// parameter sequence, single changes while running, design only storing, the
// choice texts, the on/off input, results spread over the outputs (count rules,
// oversized and short blocks refused), private buffers in the operator view,
// the write-to-file input, computed results from the channels and the module's
// poll thread.
#include "../analyzer_rig.h"
#include "../../Measuring/unit_meter_rig.h"
#include "../../../outside/MeasurePrograms/modal_vectors.h"

#include <ModalAnalysis.h>

#include <kuv/commdlg.h>
#include <kuv/paths.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.PrqsAnalysis.1");
const char* kUnit = "PrqsAnaliz";
// These are property numbers and not the unit's parameter numbers. INTERVAL, for example, is
// property 11 but goes to the unit as parameter 3, and COEFFICIENT is property 6 but parameter 8.
enum : DISPID {
    FREQ_RANGE = 1, REF_INVERSION, MEAS_INVERSION, MEAS_NORMALIZATION, THRESHOLD_TYPE, COEFFICIENT, ABS_REF, ABS_MEAS,
    FRONT_TYPE, QUALITY, INTERVAL, AUTO, AUTO_TIME, ACTIVATE, FILE_NAME
};

// ---- the unit's measures ---------------------------------------------------------------------------

bool near(double got, double want) { return std::fabs(got - want) <= 2e-4 * std::fabs(want) + 1e-12; }

TEST(ModalProgram, MeasuresMatchTheReference) {
    using namespace modal_vectors;
    // The rate and sample count used in this loop come from modal_vectors; the component tests'
    // own kRate is declared further down and is not visible here.
    for (const Case& c : kCases) {
        unit::modal::Settings s;
        s.invertReference = c.invertReference != 0;
        s.invertMeasuring = c.invertMeasuring != 0;
        s.normalise = c.normalise != 0;
        s.thresholdType = c.thresholdType;
        s.front = c.front;
        s.coefficient = c.coefficient;
        s.absoluteReference = c.absoluteReference;
        s.absoluteMeasuring = c.absoluteMeasuring;
        const std::vector<float> ref(c.reference, c.reference + kSamples), meas(c.measuring, c.measuring + kSamples);
        const std::vector<float> out = unit::modal::AnalyseBlock(ref, meas, kRate, s);
        // The block is 30 values followed by three arrays of equal length n, which begin at 30, 30
        // + n and 30 + 2n.
        ASSERT_EQ(out.size(), std::size_t(30 + 3 * kSamples)) << c.name;
        // The tolerance is relative, 2e-4 of the expected value, with a tiny absolute part so that
        // an expected zero can still match.
        for (int i = 0; i < 30; ++i) EXPECT_PRED2(near, out[std::size_t(i)], c.values[i]) << c.name << " value " << i;
        // The arrays: the channels as analysed (inverted), then the time axis.
        for (int i = 0; i < kSamples; i += 97) {
            // Negating a float is exact, so the channel samples are compared for equality, while
            // the time axis comes from a division and gets a few units of rounding.
            EXPECT_EQ(out[std::size_t(30 + i)], s.invertReference ? -ref[std::size_t(i)] : ref[std::size_t(i)]);
            EXPECT_FLOAT_EQ(out[std::size_t(30 + 2 * kSamples + i)], float(i / kRate));
        }
    }
}

TEST(ModalProgram, NoImpulseNothingAndTheBlockBounded) {
    unit::modal::Settings s;
    // A flat reference triggers nothing, whatever the response does.
    EXPECT_TRUE(unit::modal::AnalyseBlock(std::vector<float>(1000, 0.5f), std::vector<float>(1000, 1.0f), 1000, s)
                    .empty());
    // Type 1 compares with the absolute level and not with one derived from the noise, so the
    // outcome depends just on whether the one raised sample passes 2.0.
    s.thresholdType = 1;
    s.absoluteReference = 2.0;
    std::vector<float> ref(1000, 0.0f);
    ref[500] = 1.5f;   // under the absolute level
    EXPECT_TRUE(unit::modal::AnalyseBlock(ref, std::vector<float>(1000, 0.0f), 1000, s).empty());
    ref[500] = 2.5f;
    // One sample above the level is enough, even with a response that stays at zero: 30 + 3 * 1000
    // = 3030 floats.
    EXPECT_EQ(unit::modal::AnalyseBlock(ref, std::vector<float>(1000, 0.0f), 1000, s).size(), std::size_t(3030));
    // More samples than the 500000-float block holds: the arrays are cut to (500000 - 30) / 3.
    std::vector<float> big(200000, 0.0f);
    // The limit is 499970 / 3 = 166656 samples. The impulse at 150000 lies inside it, so the block
    // is cut and still gives a result: 30 + 3 * 166656 = 499998 floats, two short of the block.
    big[150000] = 3.0f;
    const auto out = unit::modal::AnalyseBlock(big, big, 1000, s);
    EXPECT_EQ(out.size(), std::size_t(30 + 3 * unit::modal::kMaxSamples));
    EXPECT_LE(out.size(), std::size_t(unit::modal::kBlockFloats));
}

// ---- the component ---------------------------------------------------------------------------------

constexpr double kRate = 10000.0;
// At 10000 samples a second this delay is exactly 20 samples.
constexpr double kDelay = 0.002;

// A half-sine impact of 5 (4 ms) at 0.25 s into every second on a negative baseline with a
// little hum; the response 0.4 of it, kDelay later.
double impact(double t) {
    // u is the time since the impact began within the current second. Using floor keeps this right
    // for the slightly negative times the delayed response asks for at the very start.
    const double u = t - std::floor(t) - 0.25;
    const double pulse = u >= 0 && u < 0.004 ? 5.0 * std::sin(std::numbers::pi * u / 0.004) : 0.0;
    return pulse - 0.02 + 0.01 * std::sin(2 * std::numbers::pi * 37 * t);
}

// Adds the module, two synthetic channels and readers for the fired events to the unit rig. Tests
// either let the real unit analyse the channels or hand it a finished block through publish(),
// which separates the distribution of results from their computation.
class PrqsAnalysis : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvPrqsAnalysis"));
        // The order matters: the component sends channels to the unit by their position in this
        // list, so the impact is 0 and the response is 1.
        serve({meterChannel(QStringLiteral("Удар"), kRate, flux::makeFunction(impact)),
               meterChannel(QStringLiteral("Отклик"), kRate,
                            flux::makeFunction([](double t) { return 0.4 * impact(t - kDelay); }))});
    }
    void TearDown() override {
        // The file test's answerer refers to local variables of that test, so it is removed before
        // anything else is torn down.
        setFileDialogAnswerer(nullptr);
        UnitMeterTest::TearDown();
    }
    // A component with its channel list; value events on; a probe on the three arrays (probe 2, 4, 6).
    Rig make(bool operate = true) {
        Rig r = makeRig(h(), kProgId, {{35, 2}, {36, 4}, {37, 6}}, operate);
        h().pushServerChannels(*r.block);
        // The readers below work from fired value events, so without this they would find nothing.
        h().valueEvents(*r.block, true);
        processPending(5);
        return r;
    }
    std::shared_ptr<unit::ModalAnalysisProgram> unitProgram() { return program<unit::ModalAnalysisProgram>(kUnit); }
    // The floats the values of outputs 5-34 went out with, by contact, since the last clear.
    std::map<std::int32_t, std::vector<float>> values(const TestHost::Component& c) {
        // A list is kept for each contact, so a value sent twice shows up as two entries and does
        // not overwrite the first.
        std::map<std::int32_t, std::vector<float>> out;
        for (const FiredEvent* e : h().eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, &c))
            out[e->args[1].toInt()].push_back(e->args[2].toFloat());
        return out;
    }
    // The counts of the array notices, by contact.
    std::map<std::int32_t, std::vector<std::int32_t>> arrayCounts(const TestHost::Component& c) {
        std::map<std::int32_t, std::vector<std::int32_t>> out;
        for (const FiredEvent* e : h().eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, &c))
            out[e->args[1].toInt()].push_back(e->args[2].toInt());
        return out;
    }
    // The announced count is passed separately from the floats, so a test can describe blocks
    // whose count is too small, negative or too large.
    void publish(std::int32_t count, std::vector<float> v, std::int32_t status = 0) {
        unitProgram()->publishState(unit::State{count, std::move(v), status});
        processPending(5);
    }
};

TEST_F(PrqsAnalysis, ContactsCaptionAndRegistration) {
    TestHost::Component& c = h().create(kProgId, false);
    EXPECT_EQ(helpOf(h(), c), QStringLiteral("Модальный анализ_1"));
    // Spreads the 33 outputs evenly at steps of 1/34: contact 5 stands at 1/34 and contact 37 at
    // 33/34, so neither touches an edge.
    auto y = [](int n) { return float(n - 4) / 34.0f; };
    const PinSpec pins[] = {
        {1, "Канал 1", "Опорный канал", 0.0f, 0.2f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Канал 2", "Измерительный канал", 0.0f, 0.4f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {3, "Вкл/Выкл", "Включение модального анализа", 0.0f, 0.6f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {4, "Запись", "Запись в файл", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {5, "Амп. имп.", "Амплитуда импульса на опорном канале", 1, y(5), 2, 1, 1, true, true},
        {6, "Амп. имп.", "Амплитуда импульса на измерительном канале", 1, y(6), 2, 1, 1, true, true},
        {7, "Ширина (50%)", "Ширина импульса на опорном канале по 50-процентному уровню", 1, y(7), 2, 1, 1, true, true},
        {8, "Ширина (50%)", "Ширина импульса на измерительном канале по 50-процентному уровню", 1, y(8), 2, 1, 1, true,
         true},
        {9, "Ширина (10%)", "Ширина импульса на опорном канале по 10-процентному уровню", 1, y(9), 2, 1, 1, true, true},
        {10, "Ширина (10%)", "Ширина импульса на измерительном канале по 10-процентному уровню", 1, y(10), 2, 1, 1,
         true, true},
        {11, "СКЗ шума", "СКЗ шума на опорном канале до импульса", 1, y(11), 2, 1, 1, true, true},
        {12, "СКЗ шума", "СКЗ шума на измерительном канале до импульса", 1, y(12), 2, 1, 1, true, true},
        {13, "Порог", "Порог срабатывания на импульс на опорном канале", 1, y(13), 2, 1, 1, true, true},
        {14, "Порог", "Порог срабатывания на импульс на измерительном канале", 1, y(14), 2, 1, 1, true, true},
        {15, "Интеграл", "Интеграл первого порядка от импульса на опорном канале", 1, y(15), 2, 1, 1, true, true},
        {16, "Интеграл", "Интеграл первого порядка от импульса на измерительном канале", 1, y(16), 2, 1, 1, true, true},
        {17, "Интеграл 2", "Интеграл второго порядка от импульса на опорном канале", 1, y(17), 2, 1, 1, true, true},
        {18, "Интеграл 2", "Интеграл второго порядка от импульса на измерительном канале", 1, y(18), 2, 1, 1, true,
         true},
        {19, "Интеграл F*S", "Интеграл произведения силы на перемещение на опорном канале", 1, y(19), 2, 1, 1, true,
         true},
        {20, "Интеграл F*S", "Интеграл произведения силы на перемещения на измерительном канале", 1, y(20), 2, 1, 1,
         true, true},
        {21, "Время", "Время прохождения импульса на опорном канале", 1, y(21), 2, 1, 1, true, true},
        {22, "Время", "Время прохождения импульса на измерительном канале", 1, y(22), 2, 1, 1, true, true},
        {23, "S / N", "Соотношение сигнал-шум на опорном канале", 1, y(23), 2, 1, 1, true, true},
        {24, "S / N", "Соотношение сигнал-шум на измерительном канале", 1, y(24), 2, 1, 1, true, true},
        {25, "A2 / A1", "Отношение амплитуд импульсов на измерительном и опорном каналах", 1, y(25), 2, 1, 1, true,
         true},
        {26, "dT", "Разность времени следования импульсов на измерительном и опорном каналах", 1, y(26), 2, 1, 1, true,
         true},
        {27, "Нарастание", "Время нарастания сигнала на опорном канале", 1, y(27), 2, 1, 1, true, true},
        {28, "Нарастание", "Время нарастания сигнала на измерительном канале", 1, y(28), 2, 1, 1, true, true},
        {29, "Спад", "Время спада сигнала на опорном канале", 1, y(29), 2, 1, 1, true, true},
        {30, "Спад", "Время спада сигнала на измерительном канале", 1, y(30), 2, 1, 1, true, true},
        {31, "Провал", "Минимум сигнала перед ударом на опорном канале", 1, y(31), 2, 1, 1, true, true},
        {32, "Провал", "Минимум сигнала перед ударом на измерительном канале", 1, y(32), 2, 1, 1, true, true},
        {33, "Ширина (0%)", "Ширина импульса на опорном канале по 0-ому уровню", 1, y(33), 2, 1, 1, true, true},
        {34, "Ширина (0%)", "Ширина импульса на измерительном канале по 10-ому уровню", 1, y(34), 2, 1, 1, true, true},
        {35, "{Канал 1}", "Данные с опорного канала", 1, y(35), 2, OUT_PARRAY, 101, true, true},
        {36, "{Канал 2}", "Данные с измерительного канала", 1, y(36), 2, OUT_PARRAY, 101, true, true},
        {37, "{Время}", "Временной ряд", 1, y(37), 2, OUT_PARRAY, 101, true, true},
    };
    expectContacts(h(), c, pins);
    // One buffer is requested for each of the array outputs 35, 36 and 37.
    EXPECT_EQ(h().eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, &c).size(), 3u);
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.PrqsAnalysis.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvPrqsAnalysis.so\tМодальный анализ\t1\t0"))) << listed.toStdString();
}

TEST_F(PrqsAnalysis, RunStartSendsEveryParameterInOrderAndStopDetaches) {
    Rig r = make();
    h().start();
    // The parameters go out by ascending number, here with their defaults, and the on/off command
    // comes last, so the unit has its settings before it is switched on. That command is 255 for
    // on and 127 for off.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 0", "1 0", "2 0", "3 1", "4 0", "5 0", "6 0", "7 0", "8 10", "9 10",
                                               "10 10", "11 0", "12 50", "13 0", "14 10", "255 0"},
                                       false));
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));

    // Settings made in design are stored only, and go out at the next start.
    put(*r.block, COEFFICIENT, Variant(3.5f));
    put(*r.block, REF_INVERSION, Variant(true));
    put(*r.block, MEAS_NORMALIZATION, Variant(true));
    put(*r.block, THRESHOLD_TYPE, Variant(QStringLiteral("Абсолютный")));
    // Surrounding spaces are ignored in the choice text, so this is expected to arrive as
    // parameter 11 with value 1.
    put(*r.block, FRONT_TYPE, Variant(QStringLiteral(" Положительный ")));
    put(*r.block, INTERVAL, Variant(0.25f));
    put(*r.block, AUTO, Variant(true));
    put(*r.block, AUTO_TIME, Variant(2.0f));
    put(*r.block, ABS_REF, Variant(1.5f));
    put(*r.block, ABS_MEAS, Variant(0.5f));
    put(*r.block, QUALITY, Variant(20.0f));
    put(*r.block, ACTIVATE, Variant(false));
    // The name is resolved while stopped. The response stands at position 1 of the list, which
    // appears as "1 1" in the next start.
    h().sendText(*r.block, 2, QStringLiteral("отклик;"));
    EXPECT_TRUE(calls(kUnit).empty());
    h().start();
    // The order is that of the parameter numbers and not the order in which the properties were
    // set. The switched-off state ends the sequence as 127.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 0", "1 1", "2 0", "3 0.25", "4 1", "5 0", "6 1", "7 1", "8 3.5",
                                               "9 1.5", "10 0.5", "11 1", "12 20", "13 1", "14 2", "127 0"},
                                       false));
}

TEST_F(PrqsAnalysis, ChangesWhileRunningSendTheOneParameter) {
    Rig r = make();
    h().start();
    // Reading the calls also empties the record, so the start sequence is discarded here and later
    // comparisons see one change at a time.
    calls(kUnit);
    const float f = float(kRate);
    struct Case {
        DISPID id;
        Variant value;
        const char* sent;
        Variant readBack;
    };
    // The frequency choice is sent as an index: kRate / 100 is the text "100.000" and index 2.
    // Unknown text falls back to index 0 and reads back as that choice's text, not as what was
    // written. A trailing semicolon makes the front text unknown too. The last two cases leave the
    // analysis switched on.
    const Case cases[] = {
        {FREQ_RANGE, Variant(QString::asprintf("%.3f", double(f) / 100)), "SetParam 2 2",
         Variant(QString::asprintf("%.3f", double(f) / 100))},
        {FREQ_RANGE, Variant(QStringLiteral("12345")), "SetParam 2 0", Variant(QString::asprintf("%.3f", double(f)))},
        {REF_INVERSION, Variant(true), "SetParam 4 1", Variant(true)},
        {MEAS_INVERSION, Variant(true), "SetParam 5 1", Variant(true)},
        {MEAS_NORMALIZATION, Variant(true), "SetParam 6 1", Variant(true)},
        {THRESHOLD_TYPE, Variant(QStringLiteral("Абсолютный")), "SetParam 7 1", Variant(QStringLiteral("Абсолютный"))},
        {THRESHOLD_TYPE, Variant(QStringLiteral("Другой")), "SetParam 7 0",
         Variant(QStringLiteral("Адаптивный (СКЗ * К)"))},
        {COEFFICIENT, Variant(4.5f), "SetParam 8 4.5", Variant(4.5f)},
        {ABS_REF, Variant(2.5f), "SetParam 9 2.5", Variant(2.5f)},
        {ABS_MEAS, Variant(0.25f), "SetParam 10 0.25", Variant(0.25f)},
        {FRONT_TYPE, Variant(QStringLiteral("Положительный;")), "SetParam 11 0", Variant(QStringLiteral("Любой"))},
        {FRONT_TYPE, Variant(QStringLiteral("Положительный")), "SetParam 11 1", Variant(QStringLiteral("Положительный"))},
        {QUALITY, Variant(30.0f), "SetParam 12 30", Variant(30.0f)},
        {INTERVAL, Variant(0.5f), "SetParam 3 0.5", Variant(0.5f)},
        {AUTO, Variant(true), "SetParam 13 1", Variant(true)},
        {AUTO_TIME, Variant(5.0f), "SetParam 14 5", Variant(5.0f)},
        {ACTIVATE, Variant(false), "SetParam 127 0", Variant(false)},
        {ACTIVATE, Variant(true), "SetParam 255 0", Variant(true)},
    };
    for (const Case& c : cases) {
        put(*r.block, c.id, c.value);
        EXPECT_EQ(calls(kUnit), texts({c.sent})) << c.sent;
        // Reading back catches a value that was sent to the unit but stored differently, which
        // matters most for the texts that fall back to the first choice.
        EXPECT_EQ(h().get(*r.block, c.id), c.readBack) << c.sent;
    }
    // The file name is only stored.
    put(*r.block, FILE_NAME, Variant(QStringLiteral("/tmp/x.dtu")));
    EXPECT_TRUE(calls(kUnit).empty());

    // The channels by name: the position in the pushed list; an unknown name changes nothing.
    h().sendText(*r.block, 2, QStringLiteral("ОТКЛИК"));
    // The text before the first semicolon counts, so contact 1 gets the response and sends
    // position 1, not the impact named after it.
    h().sendText(*r.block, 1, QStringLiteral("Отклик;Удар"));
    h().sendText(*r.block, 1, QStringLiteral("Нет такого"));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 1 1", "SetParam 0 1"}));

    // The on/off input: any nonzero value by its type is on.
    struct Switch {
        std::int32_t word, type;
        const char* sent;
    };
    // The word is judged by its declared type. The bits of -0.0 are not zero, yet as a float it is
    // zero and means off, while -1 is on in both types.
    const Switch switches[] = {
        {floatBits(0.0f), VT_KUV_FLOAT, "SetParam 127 0"}, {floatBits(1.0f), VT_KUV_FLOAT, "SetParam 255 0"},
        {0, VT_KUV_LONG, "SetParam 127 0"},                 {floatBits(-1.0f), VT_KUV_FLOAT, "SetParam 255 0"},
        {floatBits(-0.0f), VT_KUV_FLOAT, "SetParam 127 0"}, {-1, VT_KUV_LONG, "SetParam 255 0"},
    };
    for (const Switch& s : switches) {
        sendWord(*r.block, 3, s.word, s.type);
        EXPECT_EQ(calls(kUnit), texts({s.sent})) << s.sent;
    }
    // The last switch was on, and the property must agree with it.
    EXPECT_EQ(h().get(*r.block, ACTIVATE), Variant(true));
}

TEST_F(PrqsAnalysis, FreqRangeChoicesAndWhatItPersists) {
    Rig r = make();
    put(*r.block, FREQ_RANGE, Variant(QStringLiteral("10.000")));   // 10000 / 1000
    EXPECT_EQ(h().get(*r.block, FREQ_RANGE), Variant(QStringLiteral("10.000")));
    PropertyBag bag;
    ASSERT_EQ(persist(*r.block)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    // The index of the choice is stored, not its text: 10.000 is the rate divided by 1000, which
    // is choice 3.
    EXPECT_EQ(bag.find(QStringLiteral("Частотный диапазон"))->toInt(), 3);
    TestHost::Component& other = h().create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(h().get(other, FREQ_RANGE), Variant(QStringLiteral("10.000")));
    // An index outside the five choices is refused by the getter.
    bag.set(QStringLiteral("Частотный диапазон"), Variant(7));
    // Loading accepts the index 7 without complaint; the refusal comes when the property is read.
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    Variant got;
    EXPECT_NE(getProperty(other.dispatch(), FREQ_RANGE, &got), S_OK);
}

TEST_F(PrqsAnalysis, ResultsSpreadOverTheOutputsAndBadBlocksAreRefused) {
    // Both views must distribute and refuse blocks alike although their buffers differ, so the
    // same cases run once in each.
    for (const bool operate : {true, false}) {
        SCOPED_TRACE(operate ? "operator view: private buffers" : "design view: lent buffers");
        Rig r = make(operate);
        h().start();
        ASSERT_TRUE(unitProgram());
        h().clearEvents();

        struct Case {
            std::int32_t count;
            std::size_t floats;     // what the unit holds
            std::int32_t status;
            std::int32_t arrays;    // -1: refused
        };
        // The arrays get (count - 30) / 3 floats each, rounded down: 42 gives 4, 32 gives 0 with
        // two floats left over, 500000 gives 166656. For 500001 the unit really holds more floats
        // than that, so copying by the announced count would run past the block. The accepted case
        // at the end also shows that refusals do not block later results.
        const Case cases[] = {
            {30 + 3 * 4, 42, 0, 4},
            {30, 30, 0, 0},                 // the values and three empty arrays
            {32, 32, 0, 0},                 // (count - 30) / 3
            {29, 29, 0, -1},                // short: not even the values
            {-5, 0, 0, -1},
            {42, 42, 1, -1},                // a status other than 0
            {500001, 500010, 0, -1},        // more than the block: nothing written past it, nothing sent
            {500000, 500000, 0, (500000 - 30) / 3},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.count);
            std::vector<float> v(c.floats);
            // Each float encodes its own position, so a value that reaches the wrong output is
            // recognised by its number. The halves are exact in a float at this size, which allows
            // comparison for equality.
            for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(i) + 0.5f;
            r.sink->clear();
            h().clearEvents();
            publish(c.count, v, c.status);
            const auto got = values(*r.block);
            const auto counts = arrayCounts(*r.block);
            // A refused block must leave no trace: neither values nor array notices nor data at
            // the probe, not even the part that would have been valid.
            if (c.arrays < 0) {
                EXPECT_TRUE(got.empty());
                EXPECT_TRUE(counts.empty());
                EXPECT_TRUE(r.sink->received.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 30u);
            // Value i belongs to contact 5 + i and must have been sent exactly once.
            for (std::int32_t i = 0; i < 30; ++i) EXPECT_EQ(got.at(5 + i), std::vector<float>{float(i) + 0.5f}) << i;
            const std::int32_t n = c.arrays;
            for (std::int32_t contact : {35, 36, 37}) EXPECT_EQ(counts.at(contact), std::vector<std::int32_t>{n});
            // Output 35 gets array 1, 36 array 2, 37 array 3 (through the probe's inputs 2, 4, 6).
            ASSERT_EQ(r.sink->received.size(), 3u);
            const std::int32_t probePins[] = {2, 4, 6};
            // Array a begins at 30 + a * n. With n = 4 the first floats are numbers 30, 34 and 38
            // and the last ones 33, 37 and 41.
            for (int a = 0; a < 3; ++a) {
                const Received& got3 = r.sink->received[std::size_t(a)];
                EXPECT_EQ(got3.pin, probePins[a]);
                ASSERT_EQ(got3.floats.size(), std::size_t(n));
                // Empty arrays are still delivered, so the probe has three entries here too, but
                // front() and back() of an empty vector are undefined.
                if (n > 0) {
                    EXPECT_EQ(got3.floats.front(), float(30 + a * n) + 0.5f);
                    EXPECT_EQ(got3.floats.back(), float(30 + (a + 1) * n - 1) + 0.5f);
                }
            }
        }
        h().stop();
        // Ends this pass's host together with the component that r refers to, so the other view
        // does not inherit it.
        host.reset();
    }
}

TEST_F(PrqsAnalysis, ComputesTheImpactFromTheChannels) {
    Rig r = make();
    h().sendText(*r.block, 1, QStringLiteral("Удар;"));
    h().sendText(*r.block, 2, QStringLiteral("Отклик;"));
    // Half-second blocks put the impact and the rest of the second into different blocks, so one
    // block has an impulse and the next has none.
    put(*r.block, INTERVAL, Variant(0.5f));
    h().start();
    // The server stands at 20 s: blocks of 0.5 s end about 20.5 and 21 s; the impact of 20.25 s is in the first.
    measureFor(1.1);
    const auto got = values(*r.block);
    ASSERT_FALSE(got.empty());
    // The block without an impact must send nothing; a second entry here would mean that the hum
    // had triggered the analysis.
    ASSERT_EQ(got.at(5).size(), 1u) << "one impact in the blocks";
    EXPECT_NEAR(got.at(5).front(), 5.0f, 0.03f);
    // The response is 0.4 of the impact, so an amplitude of 5 becomes 2.0 and the ratio at output
    // 25 is 0.4.
    EXPECT_NEAR(got.at(6).front(), 2.0f, 0.012f);
    EXPECT_NEAR(got.at(25).front(), 0.4f, 1e-3f);
    // The tolerance is one and a half sample periods, since one sample lasts 1e-4 s.
    EXPECT_NEAR(got.at(26).front(), float(kDelay), 1.5e-4f);
    // A half-sine is above half its height from T/6 to 5T/6. With T = 4 ms that is about 2.67 ms.
    EXPECT_NEAR(got.at(7).front(), 0.004f * 2 / 3, 1e-4f) << "a half-sine's width at half height: 2 T / 3";
    EXPECT_NEAR(got.at(33).front(), 0.004f, 1e-4f);
    // The noise measure includes the constant offset: the baseline of 0.02 and the hum's 0.01 /
    // sqrt(2) combine to about 0.0212.
    EXPECT_NEAR(got.at(11).front(), std::hypot(0.02f, 0.01f / std::sqrt(2.0f)), 1.5e-3f);
    // The area under a half-sine is amplitude * 2T / pi, here about 0.0127.
    EXPECT_NEAR(got.at(15).front(), float(5.0 * 2 * 0.004 / std::numbers::pi), 2e-4f);
    // The hum swings by 0.01 around the baseline of -0.02, so the minimum before the impact lies
    // between -0.03 and -0.01.
    EXPECT_LT(got.at(31).front(), -0.01f) << "the baseline before the impact";
    const auto counts = arrayCounts(*r.block);
    // 0.5 s at 10000 samples a second are 5000 samples in each array.
    EXPECT_EQ(counts.at(35), std::vector<std::int32_t>{5000});
    ASSERT_EQ(r.sink->received.size(), 3u);
    // The third array received is the time axis. It starts at zero, so its second entry is one
    // sample period.
    EXPECT_NEAR(r.sink->received[2].floats[1], 1e-4f, 1e-9f) << "the time axis";
    EXPECT_EQ(unitProgram()->published(), 1);
}

TEST_F(PrqsAnalysis, WriteToFileInput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Rig r = make();
    std::vector<FileDialogRequest> asked;
    // An empty optional stands for a cancelled dialog. The answerer refers to this variable, so
    // assigning a path later turns the next dialog into an accepted one.
    std::optional<QString> answer;
    setFileDialogAnswerer([&](const FileDialogRequest& q) {
        asked.push_back(q);
        return answer;
    });
    // Stopped: nothing, no dialog.
    sendWord(*r.block, 4, 1, VT_KUV_LONG);
    EXPECT_TRUE(asked.empty());
    h().sendText(*r.block, 1, QStringLiteral("Удар;"));
    h().sendText(*r.block, 2, QStringLiteral("Отклик;"));
    h().start();
    measureFor(1.1);
    // Writing needs a finished result. With the default interval of 1 s, 1.1 s of measuring gives
    // exactly one block, which also settles the line count checked further down.
    ASSERT_EQ(unitProgram()->published(), 1);
    calls(kUnit);

    // No name: the dialog; cancelled, nothing goes out.
    sendWord(*r.block, 4, floatBits(1.0f), VT_KUV_FLOAT);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initial, QStringLiteral("prqs.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_TRUE(calls(kUnit).empty());

    // Chosen: the folders are made and the path goes to the unit, which writes the file.
    const QString chosen = dir.filePath(QStringLiteral("new/folder/prqs.dtu"));
    answer = chosen;
    sendWord(*r.block, 4, 1, VT_KUV_LONG);
    // The path travels as a string parameter with number 15, apart from the numeric ones. The
    // component makes the folders first, so the unit can open the file at once.
    EXPECT_EQ(calls(kUnit), std::vector<QString>{QStringLiteral("SetParamString \"%1\" 15 0").arg(chosen)});
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "the UTF-8 byte-order mark";
    // The three bytes of the mark are dropped before splitting, otherwise they would be part of
    // the first line.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    // Stops the test before the indexed lines are read from a list that is too short.
    ASSERT_GT(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Модальный анализ"));
    EXPECT_EQ(lines[2], QStringLiteral("Частотный диапазон - от 0Гц до 10000.000000Гц"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Дата:   ")));
    EXPECT_EQ(lines[5], QStringLiteral("Время\tКанал 1\tКанал 2"));
    // Six heading lines, one line for each of the 10000 samples, and the empty piece that
    // splitting leaves after the final line break.
    EXPECT_EQ(lines.size(), 6 + 10000 + 1);

    // A name given: variant A, ".dtu" added, no dialog; a pulse of 0 does nothing.
    asked.clear();
    put(*r.block, FILE_NAME, Variant(dir.filePath(QStringLiteral("named"))));
    sendWord(*r.block, 4, 0, VT_KUV_LONG);
    // Any nonzero value triggers writing, negative ones included. Together with the zero before
    // it, exactly one call is expected.
    sendWord(*r.block, 4, floatBits(-1.0f), VT_KUV_FLOAT);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(calls(kUnit),
              std::vector<QString>{QStringLiteral("SetParamString \"%1\" 15 0").arg(dir.filePath("named.dtu"))});
    EXPECT_TRUE(QFile::exists(dir.filePath("named.dtu")));

    // Folders that cannot be made (a file stands in their place): nothing goes out.
    QFile blocker(dir.filePath("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "plain" is an ordinary file, so no folder can be created beneath it and the component must
    // stop before it calls the unit.
    put(*r.block, FILE_NAME, Variant(dir.filePath(QStringLiteral("plain/sub/r.dtu"))));
    sendWord(*r.block, 4, 1, VT_KUV_LONG);
    EXPECT_TRUE(calls(kUnit).empty());
}

TEST_F(PrqsAnalysis, ServiceModeAndThePollThread) {
    const char* thread = "kuv-pollwnds";
    EXPECT_EQ(threadsNamed(thread), 0);
    Rig a = make();
    Rig b = make();
    EXPECT_EQ(threadsNamed(thread), 1) << "one thread for the module";
    SendMessage(a.block->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    EXPECT_TRUE(calls(kUnit).empty()) << "no unit control before the first run";
    // The unit is first reached at a run start. The calls of that start are read and dropped, so
    // that the service command stands alone below.
    h().start();
    calls(kUnit);
    SendMessage(a.block->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    EXPECT_EQ(calls(kUnit), texts({"Run 1 1"}));
    h().stop();
    // Discards the calls made by stopping, which are checked in the run-start test.
    calls(kUnit);
    // Closing one instance leaves the other served; the last close joins the thread.
    h().destroy(*a.block);
    EXPECT_EQ(threadsNamed(thread), 1) << "the other instance is still polled";
    // Steady time is moved on while one instance is closed and the other open, so the last close
    // does not follow directly on the first.
    stepSteady(25, 1);
    h().destroy(*b.block);
    EXPECT_EQ(threadsNamed(thread), 0) << "joined by the last close";
}

} // namespace
