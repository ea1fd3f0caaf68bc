// The cross-correlation analyzer and its program "corr.exe": the program's
// functions against numpy/scipy vectors, the block reader, the settings sent at
// run start and while running, two instances sharing one program (results and
// texts routed to each by WM_KUV_UNIT_RESULT), restart, closing the first
// instance while the second runs, blocks that do not fit, the write input, and
// the buffers of the operator view.
#include "../../Measuring/unit_meter_rig.h"
#include "../analyzer_rig.h"

#include "../../../../Components/Analyzers/KuvCorr/CorrBlock.h"
#include "../../../outside/MeasurePrograms/corr_vectors.h"

#include <Correlation.h>

#include <kuv/commdlg.h>
#include <kuv/registry.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

// Texts as texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace kuv;
using namespace kuv::test;
namespace corr = kuv::unit::corr;

namespace {

const QString kProgId = QStringLiteral("Kuv.Corr.1");
enum : DISPID {
    AVERAGE_TIME = 1, LENGTH = 2, FILTER = 3, FREQ_LPF = 4, FREQ_HPF = 5, FILTER_DISCRET = 6, INVERSION = 7,
    MODE_DC = 8, ACTIVATE = 9, FILE_NAME = 11, DECIMATION = 12, SHIFT_DISTANCE = 13, CALC_DISTANCE = 14,
    TYPE_VIEW = 15, WAVE_VELOSITY = 16, SHIFT_FUNC = 18,
};

// The settings a record gets at run start, in order, for the defaults.
std::vector<QString> defaultSettings(const char* channels = "-1|-1") {
    // The two positions of the channels in the server's list; -1 means that none is chosen.
    const QStringList ch = QString::fromLatin1(channels).split(u'|');
    // List position and parameter number part ways after 13, because there is no parameter 14:
    // element 14 is parameter 15, and element 15 is parameter 16. Tests that patch single elements
    // depend on this.
    return {QStringLiteral("SetParamLong 0 ") + ch[0],
            QStringLiteral("SetParamLong 1 ") + ch[1],
            QStringLiteral("SetParamFloat 2 1"),
            QStringLiteral("SetParamLong 3 5"),
            QStringLiteral("SetParamLong 4 0"),
            QStringLiteral("SetParamFloat 5 0"),
            QStringLiteral("SetParamFloat 6 0"),
            QStringLiteral("SetParamLong 7 0"),
            QStringLiteral("SetParamLong 8 0"),
            QStringLiteral("SetParamLong 9 2"),
            QStringLiteral("SetParamLong 10 1"),
            QStringLiteral("SetParamText 11 0"),
            QStringLiteral("SetParamLong 12 0"),
            QStringLiteral("SetParamFloat 13 0"),
            QStringLiteral("SetParamLong 15 0"),
            QStringLiteral("SetParamLong 16 0"),
            QStringLiteral("SetParamFloat 17 330"),
            QStringLiteral("SetParamFloat 18 0")};
}

// Lets an expected sequence of calls be written as its parts: the start, a record, the selection
// of the next one, another record.
std::vector<QString> concat(std::initializer_list<std::vector<QString>> parts) {
    std::vector<QString> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A broadband-ish signal and the same, delayed by 7 ms and scaled, on two channels of 1 kHz.
double signal(double t) {
    constexpr double pi = 3.14159265358979323846;
    // The four frequencies share no short period, so over the lags examined the correlation has
    // one largest peak, at the true delay.
    return std::sin(2 * pi * 37 * t) + 0.7 * std::sin(2 * pi * 91.3 * t + 1) + 0.5 * std::sin(2 * pi * 173.1 * t + 2) +
           0.3 * std::sin(2 * pi * 241.7 * t + 0.5);
}

// The pointers lead into p.received, so they must not be used after the probe is cleared or
// receives more.
std::vector<const Received*> arraysAt(const Probe& p, std::int32_t pin) {
    std::vector<const Received*> out;
    for (const Received& r : p.received)
        if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == pin) out.push_back(&r);
    return out;
}

std::vector<QString> textsAt(const Probe& p, std::int32_t pin) {
    std::vector<QString> out;
    for (const Received& r : p.received)
        if (r.member == DISPID_KUV_REFRESHDATAU && r.pin == pin) out.push_back(r.text);
    return out;
}

// Builds a result block by hand: total at byte 0, n at 4, m at 12, four peaks from 16 and the
// values from 48 on. The fields are written as given and need not agree with each other or with
// the real length, which is how the blocks that do not fit are made.
QByteArray block(std::uint32_t total, std::uint32_t n, std::uint16_t m, std::size_t bytes, const float peaks[4]) {
    // The header's fields as far as the bytes reach.
    QByteArray b(qsizetype(std::max<std::size_t>(bytes, 48)), '\0');
    // The buffer has at least 48 bytes at this point, so these copies stay inside it even when a
    // block of 20 bytes is asked for.
    std::memcpy(b.data(), &total, 4);
    std::memcpy(b.data() + 4, &n, 4);
    std::memcpy(b.data() + 12, &m, 2);
    std::memcpy(b.data() + 16, peaks, 16);
    // The cut comes after the header is in place; for a short block it drops the fields past the
    // end.
    b.truncate(qsizetype(bytes));
    // The values count up 0, 1, 2 and so on. For a block of 48 bytes or fewer the loop does not
    // run.
    for (std::size_t i = 48; i + 4 <= bytes; i += 4) {
        const float v = float((i - 48) / 4);
        std::memcpy(b.data() + i, &v, 4);
    }
    return b;
}

class Corr : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvCorr"));
        // The order of the channels matters, because the program is told a channel by its
        // position: A is 0, B is 1, C is 2. C runs at 2 kHz for the cases that need unequal rates.
        serve({meterChannel(QStringLiteral("A"), 1000, flux::makeFunction(signal)),
               meterChannel(QStringLiteral("B"), 1000, flux::makeFunction([](double t) { return 0.8 * signal(t - 0.007); })),
               meterChannel(QStringLiteral("C"), 2000)});
    }
    void TearDown() override {
        // A test body may install an answerer that refers to its local variables, so it is removed
        // before the base class takes the rig down.
        setFileDialogAnswerer(nullptr);
        UnitMeterTest::TearDown();
    }
    // The calls to the program, without the reads of results.
    std::vector<QString> programCalls() {
        // Asking for the calls also uses them up: each check sees what came since the last one,
        // and some tests call this just to drop earlier calls. Reads of results are left out,
        // because they follow the arrival of results and not the settings under test.
        std::vector<QString> out;
        for (const QString& c : calls("corr.exe"))
            if (!c.startsWith(QLatin1String("GetResultSize")) && !c.startsWith(QLatin1String("ReadResult")))
                out.push_back(c);
        return out;
    }
    // Searches from the end, because a restarted program stands after the one it replaces. Gives
    // null when there is no correlation program. The caller shares ownership for as long as it
    // keeps the pointer.
    std::shared_ptr<corr::CorrelationProgram> live() {
        // The newest.
        const auto all = units().programs();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (auto c = std::dynamic_pointer_cast<corr::CorrelationProgram>(*it)) return c;
        return nullptr;
    }
    // An analyzer with the server's channels and a probe on its outputs (probe pin = contact 1..8 map).
    Rig analyzer(const RigLinks& links, bool operate = true) {
        Rig r = makeRig(h(), kProgId, links, operate);
        // The block has to know the server's channels before one can be chosen, so tests call
        // channels() on the finished rig.
        h().pushServerChannels(*r.block);
        settle(1100);
        return r;
    }
    void channels(const Rig& r, const char* a, const char* b) {
        // Type 5 marks the word as a channel identifier; the same identifier sent as VT_KUV_LONG
        // is not taken.
        sendWord(*r.block, 1, servedChannelId(QString::fromLatin1(a)), 5);
        sendWord(*r.block, 2, servedChannelId(QString::fromLatin1(b)), 5);
    }
};

} // namespace

// ---- the program's functions --------------------------------------------------------------------------------

TEST(CorrProgram, FunctionsMatchNumpyAndScipy) {
    using namespace corrvectors;
    const std::vector<float> x1(std::begin(kX1), std::end(kX1)), x2(std::begin(kX2), std::end(kX2));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        corr::Settings s;
        s.lengthCode = kLengthCode;
        s.dcMode = c.dcMode;
        s.view = c.view;
        s.inversion = c.inversion;
        s.filter = c.filter;
        s.highPass = c.highPass;
        s.lowPass = c.lowPass;
        s.distance = c.distance;
        s.velocity = c.velocity;
        s.shiftDistance = c.shiftDistance;
        s.shiftFunction = c.shiftFunction;
        const corr::Analysis a = corr::Analyze(x1, x2, s, kRate);
        // Asserted, because the loops below index the arrays by kLength and by the expected number
        // of arrays.
        ASSERT_EQ(a.n, kLength);
        ASSERT_EQ(int(a.arrays.size()), c.arrays);
        for (int k = 0; k < c.arrays; ++k) {
            // The tolerance follows the largest expected value of the array, so arrays of
            // different scale are judged alike. The small constant added to it keeps it above zero
            // for an array of zeros.
            float scale = 0;
            for (int i = 0; i < kLength; ++i) scale = std::max(scale, std::fabs(c.expected[k][i]));
            for (int i = 0; i < kLength; ++i)
                ASSERT_NEAR(a.arrays[std::size_t(k)][std::size_t(i)], c.expected[k][i], 2e-5f * scale + 1e-7f)
                    << "array " << k << " at " << i;
        }
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.peaks[std::size_t(k)], c.peaks[k], 1e-3f) << "peak " << k + 1;
    }
    // The delay of the test signals: 7 samples at 1 kHz.
    EXPECT_NEAR(kCases[0].peaks[0], 7.0f, 0.05f);
}

// One NaN sample in either channel gives no functions (not the functions of the block with a 0
// there); the clean block matches the numpy vectors above.
TEST(RightNumbers, CorrelationRefusesANanSample) {
    using namespace corrvectors;
    const Case& c = kCases[0];
    corr::Settings s;
    s.lengthCode = kLengthCode;
    s.dcMode = c.dcMode;
    s.view = c.view;
    s.inversion = c.inversion;
    s.filter = c.filter;
    s.highPass = c.highPass;
    s.lowPass = c.lowPass;
    s.distance = c.distance;
    s.velocity = c.velocity;
    s.shiftDistance = c.shiftDistance;
    s.shiftFunction = c.shiftFunction;
    const std::vector<float> x1(std::begin(kX1), std::end(kX1)), x2(std::begin(kX2), std::end(kX2));
    // The first round spoils one sample in channel 1, the second the same sample in channel 2,
    // while the other channel stays whole.
    for (int which = 0; which < 2; ++which) {
        std::vector<float> a = x1, b = x2;
        (which == 0 ? a : b)[std::size_t(kLength / 3)] = std::nanf("");
        EXPECT_TRUE(corr::Analyze(a, b, s, kRate).arrays.empty()) << which;
    }
    // The same settings with unspoilt samples give all the arrays, so the refusals above come from
    // the NaN alone.
    ASSERT_EQ(int(corr::Analyze(x1, x2, s, kRate).arrays.size()), c.arrays);
}

TEST(CorrProgram, BlockLayoutAndTheReadersChecks) {
    corr::Analysis a;
    a.n = 4;
    a.arrays = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    a.peaks = {1.5f, 2.5f, 3.5f, 4.5f};
    const QByteArray packed = corr::PackBlock(a);
    // The header takes 48 bytes and the 2 arrays of 4 floats take 32, which makes 80.
    ASSERT_EQ(packed.size(), 48 + 2 * 4 * 4);
    corrblock::Block b;
    ASSERT_TRUE(corrblock::Parse(reinterpret_cast<const std::uint8_t*>(packed.constData()), std::size_t(packed.size()), &b));
    EXPECT_TRUE(b.arraysValid);
    EXPECT_EQ(b.n, 4u);
    EXPECT_EQ(b.m, 2u);
    EXPECT_EQ(b.peaks[3], 4.5f);
    float got[4] = {};
    // Arrays count from 0, so array 1 is the second one, 5 .. 8, and array 2 is already past the
    // end.
    ASSERT_TRUE(corrblock::CopyArray(b, 1, got));
    EXPECT_EQ(got[0], 5.0f);
    EXPECT_EQ(got[3], 8.0f);
    EXPECT_FALSE(corrblock::CopyArray(b, 2, got)) << "only m arrays";

    const float peaks[4] = {1, 2, 3, 4};
    // Each block gets two verdicts: header is what Parse returns, arrays is the arraysValid flag.
    // A block can pass the first and fail the second.
    struct Shape {
        const char* what;
        std::uint32_t total, n;
        std::uint16_t m;
        std::size_t bytes;
        bool header, arrays;
    };
    // The first block fits with 48 + 96 = 144 bytes. In the third, total says 84 where 80 bytes
    // are present. In the fourth, total agrees with the bytes, but 2 arrays of 8 values would need
    // 112. The value count 262145 is one more than a lent buffer holds.
    const Shape shapes[] = {
        {"fits", 48 + 3 * 8 * 4, 8, 3, 48 + 3 * 8 * 4, true, true},
        {"shorter than a header", 20, 0, 0, 20, false, false},
        {"total not the bytes read", 48 + 8 * 4 + 4, 8, 1, 48 + 8 * 4, true, false},
        {"total not m * n * 4 + 48", 48 + 8 * 4, 8, 2, 48 + 8 * 4, true, false},
        {"more values than the lent buffers", 48 + 262145 * 4, 262145, 1, 48 + 262145 * 4, true, false},
        // 4 * 2^30 * 4 + 48 wraps to 48 in 32 bits.
        {"a product that wraps in 32 bits", 48, 0x40000000u, 4, 48, true, false},
    };
    for (const Shape& s : shapes) {
        const QByteArray bytes = block(s.total, s.n, s.m, s.bytes, peaks);
        // The Block is new in each round, so a flag set by the round before cannot pass for this
        // one's verdict.
        corrblock::Block parsed;
        EXPECT_EQ(corrblock::Parse(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size(), &parsed),
                  s.header)
            << s.what;
        EXPECT_EQ(parsed.arraysValid, s.arrays) << s.what;
        // The peaks lie inside the header, so they can be read even when the arrays are refused.
        if (s.header) {
            EXPECT_EQ(parsed.peaks[1], 2.0f) << s.what;
        }
    }
}

// ---- the component ---------------------------------------------------------------------------------------------

TEST_F(Corr, RegistersWithItsContactsAndBorrowsFiveBuffers) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Взаимнаый корреляционный анализ"));
    EXPECT_TRUE(listedRegistrations().contains(kProgId));

    auto& design = h().create(kProgId, false);
    // A design instance asks for its buffers as it is created, with one event per buffer; the
    // third argument is the number of values.
    const auto events = h().eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, &design);
    ASSERT_EQ(events.size(), 5u);
    for (const FiredEvent* e : events) EXPECT_EQ(e->args[2].toInt(), 262144);
    EXPECT_EQ(h().get(design, DISPID_KUV_CAPTION).toString(), QStringLiteral("Взаимный корреляционный анализ_1"));

    const auto& c = announced(h(), design);
    struct Pin {
        std::int32_t number;
        const char* name;
        float y;
        std::int32_t kind, type, value;
        bool flag1, flag2;
    };
    // The thirteen outputs are spread down the right edge at k / 14, and their order from top to
    // bottom is not that of their numbers: 16 stands right below 9, and 15 comes last.
    const Pin pins[] = {
        {1, "Канал 1", 0.2f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {2, "Канал 2", 0.4f, CONTACT_INPUT, IN_POLYSIGNAL, 0, false, false},
        {3, "Corr {Y}", 1 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {4, "{T}", 8 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {5, "Вкл/Выкл", 0.6f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {6, "Запись", 0.8f, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {7, "Огибающая", 2 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {9, "Время пика", 9 / 14.0f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {16, "Время пика 2", 10 / 14.0f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {10, "MaxTrue {Y}", 3 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {11, "NormFunc {Y}", 4 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {12, "SubFunc {Y}", 5 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {13, "AC11 {Y}", 6 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {14, "AC22 {Y}", 7 / 14.0f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {15, "BackTimer", 13 / 14.0f, CONTACT_OUTPUT, OUT_STRING, 4, true, true},
        {17, "Время пика 3", 11 / 14.0f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
        {18, "Время пика 4", 12 / 14.0f, CONTACT_OUTPUT, OUT_SIGNAL, 1, true, true},
    };
    // The one contact beyond the table is number 8, which is of the manager kind and is checked by
    // its kind alone.
    ASSERT_EQ(c.size(), std::size(pins) + 1);
    EXPECT_EQ(c.at(8).kind, CONTACT_MANAGER);
    for (const Pin& p : pins) {
        SCOPED_TRACE(p.number);
        ASSERT_TRUE(c.count(p.number));
        const AnnouncedContact& a = c.at(p.number);
        EXPECT_EQ(a.name, QString::fromUtf8(p.name));
        EXPECT_FLOAT_EQ(a.x, p.kind == CONTACT_INPUT ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(a.y, p.y);
        EXPECT_EQ(a.kind, p.kind);
        EXPECT_EQ(a.contactType, p.type);
        EXPECT_EQ(a.valueKind, p.value);
        EXPECT_EQ(a.flag1, p.flag1);
        EXPECT_EQ(a.flag2, p.flag2);
    }
    EXPECT_EQ(c.at(13).description, QStringLiteral("Массив значений автокорреляционной функции сигнала 1"));
    EXPECT_EQ(c.at(16).description, QStringLiteral("Уточнённое значение времени корреляционного пика 2"));
}

// The puts run in order on one block, so a refused value has to leave what an earlier row stored.
// Reordering the rows changes what they expect.
TEST_F(Corr, PropertiesStoreInDesignAndFollowTheirRules) {
    Rig r = analyzer({});
    auto& b = *r.block;
    struct Put {
        DISPID id;
        Variant value;
        Variant expect;   // what the getter gives afterwards
    };
    // A length goes to the nearest power of two: log2(5000) = 12.29 rounds to 12, less 7 is code
    // 5, and 2^(5 + 7) = 4096 is read back. For 100000000 the code is 27 - 7 = 20, which is
    // refused, so 2048 stays, as it does for a text without a number. The mode and the view act
    // differently: an unknown word sets a fixed fallback.
    const Put puts[] = {
        {LENGTH, Variant(QStringLiteral("5000")), Variant(QStringLiteral("4096 точек"))},       // round(12.29) - 7
        {LENGTH, Variant(QStringLiteral(" 2048 точек")), Variant(QStringLiteral("2048 точек"))},
        {LENGTH, Variant(QStringLiteral("100000000")), Variant(QStringLiteral("2048 точек"))},  // code 20: refused
        {LENGTH, Variant(QStringLiteral("points")), Variant(QStringLiteral("2048 точек"))},
        {MODE_DC, Variant(QStringLiteral(" Filtering DC ")), Variant(QStringLiteral("Filtering DC"))},
        {MODE_DC, Variant(QStringLiteral("anything")), Variant(QStringLiteral("Remove DC"))},
        {DECIMATION, Variant(QStringLiteral("10")), Variant(QStringLiteral("10"))},
        {DECIMATION, Variant(QStringLiteral(" 1")), Variant(QStringLiteral("1"))},
        {TYPE_VIEW, Variant(QStringLiteral("Разностная функция - auto")), Variant(QStringLiteral("Разностная функция - auto"))},
        {TYPE_VIEW, Variant(QStringLiteral(" Правдоподобие")), Variant(QStringLiteral("Правдоподобие"))},
        {TYPE_VIEW, Variant(QStringLiteral("?")), Variant(QStringLiteral("Корреляция"))},
        {AVERAGE_TIME, Variant(0.05f), Variant(1.0f)},
        {AVERAGE_TIME, Variant(2.5f), Variant(2.5f)},
        {WAVE_VELOSITY, Variant(0.5f), Variant(330.0f)},
        {WAVE_VELOSITY, Variant(1500.0f), Variant(1500.0f)},
        {SHIFT_DISTANCE, Variant(-1.0f), Variant(0.0f)},
        {SHIFT_DISTANCE, Variant(12.0f), Variant(12.0f)},
        {SHIFT_FUNC, Variant(1.0f), Variant(0.0f)},        // no channel 1 yet
        {FILE_NAME, Variant(QStringLiteral("x")), Variant(QStringLiteral("x"))},
        {FILE_NAME, Variant(QString()), Variant(QStringLiteral("x"))},
    };
    for (const Put& p : puts) {
        ASSERT_EQ(h().put(b, p.id, p.value), S_OK) << p.id;
        // Compared as text, so that one table can serve both strings and floats.
        EXPECT_EQ(h().get(b, p.id).toString(), p.expect.toString()) << p.id << " " << p.value.toString().toStdString();
    }
    // ShiftFunc: |v| <= 0.25 * N/2 * T * 1000 with T = N / F (2048 points at 1 kHz: 524288 ms).
    channels(r, "A", "B");
    // With N = 2048 the limit is 0.25 * 1024 * 2.048 * 1000 = 524288. A value on the limit is
    // taken; 524300 is past it and leaves the old one. The limit needs the sampling rate, which is
    // why even 1 was refused before channel 1 was set.
    put(b, SHIFT_FUNC, Variant(524288.0f));
    EXPECT_EQ(h().get(b, SHIFT_FUNC).toFloat(), 524288.0f);
    put(b, SHIFT_FUNC, Variant(524300.0f));
    EXPECT_EQ(h().get(b, SHIFT_FUNC).toFloat(), 524288.0f);
    EXPECT_TRUE(programCalls().empty()) << "design only stores";
}

// Both instances write into one program, each into its own record: 0 for the first, 1 for the
// second. SetParamLong -2 n directs the parameters after it to record n, so it goes before each
// change made during the run.
TEST_F(Corr, RunStartSendsEveryRecordInOrderAndChangesGoOneByOne) {
    Rig first = analyzer({});
    Rig second = analyzer({});
    channels(first, "A", "B");
    put(*second.block, TYPE_VIEW, Variant(QStringLiteral("Нормированная функция")));
    // A name stored before the run is not part of the record sent at start: the expected settings
    // below keep SetParamText without a text. A name put during the run is sent.
    put(*second.block, FILE_NAME, Variant(QStringLiteral("design.dtu")));
    EXPECT_TRUE(programCalls().empty());
    h().start();
    std::vector<QString> secondSettings = defaultSettings();
    // Element 15 is parameter 16, the view, and the word chosen above has the code 3.
    secondSettings[15] = QStringLiteral("SetParamLong 16 3");
    // The first instance starts the program and fills its record; the second finds it running and
    // sends no StartProgram. Its channels were not chosen, hence the -1 in its first two settings.
    EXPECT_EQ(programCalls(), concat({{QStringLiteral("StartProgram \"corr.exe\""), QStringLiteral("SetParamLong -1 1")},
                                      defaultSettings("0|1"),
                                      {QStringLiteral("SetParamLong -5 0")},
                                      secondSettings}));

    // Changes while running: the record, then the single parameter; equal values send nothing.
    struct Change {
        const TestHost::Component* block;
        DISPID id;
        Variant value;
        std::vector<QString> calls;
    };
    // An averaging time of 2 put twice goes out once, and 100000 is refused without a call. The
    // file name is the exception to the rule on equal values: the same name put again is sent
    // again.
    const Change changes[] = {
        {second.block, AVERAGE_TIME, Variant(2.0f), {"SetParamLong -2 1", "SetParamFloat 2 2"}},
        {second.block, AVERAGE_TIME, Variant(2.0f), {}},
        {second.block, AVERAGE_TIME, Variant(100000.0f), {}},
        {first.block, INVERSION, Variant(true), {"SetParamLong -2 0", "SetParamLong 8 1"}},
        {first.block, MODE_DC, Variant(QStringLiteral("Remove DC")), {"SetParamLong -2 0", "SetParamLong 9 0"}},
        {first.block, FREQ_LPF, Variant(300.0f), {"SetParamLong -2 0", "SetParamFloat 6 300"}},
        {first.block, CALC_DISTANCE, Variant(true), {"SetParamLong -2 0", "SetParamLong 15 1"}},
        {second.block, FILE_NAME, Variant(QStringLiteral("r.dtu")), {"SetParamLong -2 1", "SetParamText \"r.dtu\" 11 0"}},
        {second.block, FILE_NAME, Variant(QStringLiteral("r.dtu")), {"SetParamLong -2 1", "SetParamText \"r.dtu\" 11 0"}},
    };
    for (const Change& c : changes) {
        ASSERT_EQ(h().put(*c.block, c.id, c.value), S_OK);
        std::vector<QString> want;
        for (const QString& s : c.calls) want.push_back(s);
        EXPECT_EQ(programCalls(), want) << c.id;
    }
    // Length also sends the delay axis again; the channel input selects and sends the position.
    first.sink->clear();
    // The code sent for 1024 points is log2(1024) - 7 = 3.
    put(*first.block, LENGTH, Variant(QStringLiteral("1024 точек")));
    EXPECT_EQ(programCalls(), texts({"SetParamLong -2 0", "SetParamLong 3 3"}));
    sendWord(*first.block, 2, servedChannelId(QStringLiteral("C")), 5);
    EXPECT_EQ(programCalls(), texts({"SetParamLong -2 0", "SetParamLong 1 2"}));
    sendWord(*first.block, 2, servedChannelId(QStringLiteral("C")), 5);
    sendWord(*first.block, 2, servedChannelId(QStringLiteral("B")), VT_KUV_LONG);
    EXPECT_TRUE(programCalls().empty()) << "the same channel, or not a channel value";
    // A channel field sends the names with 0: the first name counts.
    sendWord(*first.block, 2, 0, 5, QStringLiteral("b;C;"));
    // The name is matched without regard to case, so b finds B at position 1, and the C after it
    // is not used. A name that no channel has, as in the next step, sends -1.
    EXPECT_EQ(programCalls(), texts({"SetParamLong -2 0", "SetParamLong 1 1"}));
    sendWord(*first.block, 2, 0, 5, QStringLiteral("nowhere;"));
    EXPECT_EQ(programCalls(), texts({"SetParamLong -2 0", "SetParamLong 1 -1"}));

    // The on/off input: any nonzero value by its type is on, sent as 1.
    struct Word {
        std::int32_t value, type;
        const char* call;
    };
    // The block is on at first, and the words go off, on, off, on, so each of them is a change
    // that has to be sent. A float of -1 counts as on and still goes out as 1.
    const Word words[] = {{0, VT_KUV_LONG, "SetParamLong 10 0"}, {floatBits(-1.0f), VT_KUV_FLOAT, "SetParamLong 10 1"},
                          {floatBits(0.0f), VT_KUV_FLOAT, "SetParamLong 10 0"}, {floatBits(1.0f), VT_KUV_FLOAT, "SetParamLong 10 1"}};
    for (const Word& w : words) {
        sendWord(*first.block, 5, w.value, w.type);
        EXPECT_EQ(programCalls(), texts({"SetParamLong -2 0", w.call})) << w.value;
    }
    EXPECT_TRUE(h().get(*first.block, ACTIVATE).toBool());
    // The service mode shows the shared program, from either instance.
    SendMessage(second.block->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    ASSERT_TRUE(live());
    EXPECT_EQ(programCalls(), texts({"ShowProgram"}));
    EXPECT_EQ(live()->calls(QStringLiteral("ShowProgram")).at(0).index, 1);

    h().stop();
    // Two instances stop, yet the program they share is stopped once.
    EXPECT_EQ(programCalls(), texts({"StopProgram"}));
    // After the stop a put goes back to storing the value without a call.
    put(*first.block, AVERAGE_TIME, Variant(5.0f));
    EXPECT_TRUE(programCalls().empty());
}

TEST_F(Corr, TwoInstancesShareOneProgramAndEachGetsItsOwnResults) {
    // Outputs to the probes: 3 -> 2, 4 -> 4, 9 -> 6, 15 -> 8 (first); the second's view 4 arrays.
    Rig first = analyzer({{3, 2}, {4, 4}, {9, 6}, {15, 8}});
    Rig second = analyzer({{12, 2}, {13, 4}, {16, 6}, {15, 8}});
    for (Rig* r : {&first, &second}) {
        channels(*r, "A", "B");
        // With 256 points at 1 kHz, lag 0 is at index 128 and neighbouring values are 1 ms apart.
        // The indexes checked below count from there.
        put(*r->block, LENGTH, Variant(QStringLiteral("256 точек")));
    }
    put(*second.block, TYPE_VIEW, Variant(QStringLiteral("Разностная функция")));
    // Names for the outputs, divided by semicolons: the first goes with the peak, the second with
    // the correlation, the third with the axis. The second instance is given none and keeps its
    // defaults, such as Func_corr.
    put(*first.block, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("Пик;Корр;Ось;")));
    h().start();
    ASSERT_EQ(units().programs(QStringLiteral("corr.exe")).size(), 1u) << "one program for both";
    programCalls();
    first.sink->clear();
    second.sink->clear();
    // Just over the default averaging time of 1 s, so each of the two records finishes one block,
    // which gives the 2 published.
    measureFor(1.05);
    ASSERT_TRUE(live());
    EXPECT_EQ(live()->published(), 2);

    // The first: the correlation under its own names, the axis, the peak at the 7 ms delay, a countdown text.
    const auto corrArrays = arraysAt(*first.sink, 2);
    ASSERT_EQ(corrArrays.size(), 1u);
    EXPECT_EQ(corrArrays[0]->text, QStringLiteral("Корр"));
    ASSERT_EQ(corrArrays[0]->floats.size(), 256u);
    const auto axis = arraysAt(*first.sink, 4);
    ASSERT_EQ(axis.size(), 1u);
    EXPECT_EQ(axis[0]->text, QStringLiteral("Ось"));
    ASSERT_EQ(axis[0]->floats.size(), 256u);
    EXPECT_FLOAT_EQ(axis[0]->floats[0], -128.0f);
    // Index i stands for i - 128 ms, so the 7 ms delay is at index 135, where the largest
    // correlation value is expected as well.
    EXPECT_FLOAT_EQ(axis[0]->floats[135], 7.0f);
    const auto peak = announcementsAt(*first.sink, 6);
    ASSERT_EQ(peak.size(), 1u);
    // The peak time need not fall on a sample; the tolerance is a fifth of the 1 ms step.
    EXPECT_NEAR(bitsFloat(peak[0].value), 7.0f, 0.2f);
    EXPECT_EQ(peak[0].text, QStringLiteral("Пик"));
    const auto& c = corrArrays[0]->floats;
    EXPECT_EQ(std::max_element(c.begin(), c.end()) - c.begin(), 135) << "the largest value at lag +7";
    EXPECT_FALSE(textsAt(*first.sink, 8).empty());

    // The second (instance 1): its view's arrays, default names, its own texts.
    const auto sub = arraysAt(*second.sink, 2);
    const auto ac11 = arraysAt(*second.sink, 4);
    ASSERT_EQ(sub.size(), 1u);
    ASSERT_EQ(ac11.size(), 1u);
    EXPECT_EQ(sub[0]->text, QStringLiteral("Func_corr"));
    EXPECT_FLOAT_EQ(ac11[0]->floats[128], 1.0f) << "a normalised autocorrelation";
    EXPECT_EQ(announcementsAt(*second.sink, 6).size(), 1u);
    const auto secondTexts = textsAt(*second.sink, 8);
    ASSERT_FALSE(secondTexts.empty());
    EXPECT_EQ(secondTexts.front(), QStringLiteral("1 с"));
    // A long text for instance 1 arrives whole.
    const QString longText = QStringLiteral("Осталось до конца усреднения: 12345 с");
    // This text is addressed to instance 1 and does not come from the program's own countdown.
    // Comparing the last text of both probes shows that it went to one instance and not to both.
    live()->pushResult(unit::Result::text(1, 1, longText));
    processPending(5);
    EXPECT_EQ(textsAt(*second.sink, 8).back(), longText);
    EXPECT_NE(textsAt(*first.sink, 8).back(), longText);
    h().stop();
}

TEST_F(Corr, RestartResendsEveryRecordAndClosingTheFirstKeepsTheProgram) {
    Rig first = analyzer({});
    Rig second = analyzer({{3, 2}});
    for (Rig* r : {&first, &second}) {
        channels(*r, "A", "B");
        put(*r->block, LENGTH, Variant(QStringLiteral("256 точек")));
    }
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.dtu"));
    h().start();
    // Put during the run, so the name belongs to the record and has to come back after the
    // restart.
    put(*second.block, FILE_NAME, Variant(kept));
    programCalls();
    // Keeping the old program alive means that the new one cannot get the same address, so the
    // comparison of the two pointers below proves a real change.
    auto before = live();
    ASSERT_TRUE(before);
    before->loseConnection();   // event 2: restart
    processPending(5);
    // Both lengths are 256 points, and log2(256) - 7 gives the code 1.
    std::vector<QString> firstRecord = defaultSettings("0|1"), secondRecord = defaultSettings("0|1");
    firstRecord[3] = secondRecord[3] = QStringLiteral("SetParamLong 3 1");
    secondRecord[11] = QStringLiteral("SetParamText \"%1\" 11 0").arg(kept);
    // A restart does not repeat the calls of a run start. SetParamLong -1 gets 2 at once, and both
    // records are then selected with -2 and filled, whereas at run start the second record came
    // after -5.
    EXPECT_EQ(programCalls(), concat({{QStringLiteral("StopProgram"), QStringLiteral("StartProgram \"corr.exe\""),
                                       QStringLiteral("SetParamLong -1 2"), QStringLiteral("SetParamLong -2 0")},
                                      firstRecord,
                                      {QStringLiteral("SetParamLong -2 1")},
                                      secondRecord}));
    auto program = live();
    ASSERT_TRUE(program);
    EXPECT_NE(program, before);
    EXPECT_EQ(program->recordCount(), 2);
    EXPECT_EQ(program->recordText(1, 11), kept);

    // The first instance goes while the second runs: the program stays and the second keeps its results.
    h().destroy(*first.block);
    processPending(5);
    // Parameter 10 is the on/off switch. The record of the destroyed instance is switched off and
    // not removed, so number 1 still leads to the record of the second instance.
    EXPECT_EQ(programCalls(), texts({"SetParamLong -2 0", "SetParamLong 10 0"})) << "its record off, no stop";
    ASSERT_TRUE(live());
    second.sink->clear();
    measureFor(1.05);
    EXPECT_EQ(arraysAt(*second.sink, 2).size(), 1u);
    EXPECT_EQ(live()->published(), 1) << "only the second's record works";
    // The test lets go of its own pointers, so that they do not keep a program in the list that
    // has to be empty after the stop.
    before.reset();
    program.reset();
    h().stop();
    // The second instance was the last user, so now the program really stops.
    EXPECT_EQ(programCalls(), texts({"StopProgram"}));
    EXPECT_TRUE(units().programs(QStringLiteral("corr.exe")).empty());
}

TEST_F(Corr, BlocksThatDoNotFitSendNoArraysButTheAxisAndPeaks) {
    // The probe watches the first array, the axis, and peaks 1 and 3, which leave by contacts 9
    // and 17.
    Rig r = analyzer({{3, 2}, {4, 4}, {9, 6}, {17, 8}});
    channels(r, "A", "B");
    put(*r.block, LENGTH, Variant(QStringLiteral("128 точек")));
    put(*r.block, ACTIVATE, Variant(false));   // the program makes nothing of its own
    h().start();
    auto program = live();
    ASSERT_TRUE(program);
    const float peaks[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    struct Scripted {
        const char* what;
        QByteArray bytes;
        std::uint16_t instance;
        std::size_t arrays, axis;   // arrays on output 3, values of the axis (0: none sent)
        std::size_t peaksSent;
    };
    // The axis has 128 values because that is the length set on the block, whatever n a result
    // claims, so it goes out even when the arrays are refused. Without a full header, or for an
    // instance that does not exist, nothing goes out at all. The last result is 4 bytes longer
    // than 64 MiB.
    const Scripted results[] = {
        {"fits", block(48 + 2 * 128 * 4, 128, 2, 48 + 2 * 128 * 4, peaks), 0, 1, 128, 1},
        {"more values than the lent buffers", block(48 + 262145 * 4, 262145, 1, 48 + 262145 * 4, peaks), 0, 0, 128, 1},
        {"a product that wraps in 32 bits", block(48, 0x40000000u, 4, 48, peaks), 0, 0, 128, 1},
        {"total not the bytes read", block(48 + 2 * 128 * 4 + 8, 128, 2, 48 + 2 * 128 * 4, peaks), 0, 0, 128, 1},
        {"shorter than its header", block(40, 0, 0, 40, peaks), 0, 0, 0, 0},
        {"an instance beyond the table", block(48 + 2 * 128 * 4, 128, 2, 48 + 2 * 128 * 4, peaks), 3, 0, 0, 0},
        {"too large to read at all (skipped unread)", QByteArray((64 << 20) + 4, '\0'), 0, 0, 0, 0},
    };
    for (const Scripted& s : results) {
        SCOPED_TRACE(s.what);
        r.sink->clear();
        // The instance number sits in the high 16 bits of the result's code, so instance 3 gives
        // 0x30000.
        program->pushResult(unit::Result::binary(std::int32_t(std::uint32_t(s.instance) << 16), s.bytes));
        processPending(5);
        // A refused result has to leave the queue as well, or it would hold up the results after
        // it.
        EXPECT_EQ(program->pendingResults(), 0u) << "read";
        EXPECT_EQ(arraysAt(*r.sink, 2).size(), s.arrays);
        const auto axis = arraysAt(*r.sink, 4);
        ASSERT_EQ(axis.size(), s.axis ? 1u : 0u);
        if (s.axis) {
            EXPECT_EQ(axis[0]->floats.size(), s.axis);
        }
        const auto sent = announcementsAt(*r.sink, 6);
        // Asserted before the first element is read; when no peak is expected, nothing below may
        // touch the empty list.
        ASSERT_EQ(sent.size(), s.peaksSent);
        if (s.peaksSent) {
            EXPECT_EQ(bitsFloat(sent[0].value), 1.5f);
            EXPECT_EQ(bitsFloat(announcementsAt(*r.sink, 8).at(0).value), 3.5f) << "peak 3 in view 0";
        }
    }
    h().stop();
}

TEST_F(Corr, WriteInputResolvesTheNameAsksAndPassesThePath) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // A name without a folder is resolved against the current folder, so the test works in one of
    // its own and goes back at the end.
    QDir::setCurrent(dir.path());
    Rig r = analyzer({{15, 8}});
    channels(r, "A", "B");
    put(*r.block, LENGTH, Variant(QStringLiteral("128 точек")));
    std::vector<FileDialogRequest> asked;
    std::optional<QString> answer;
    // The answer is looked up when the dialog is asked for, so the test steers the dialog by
    // assigning to this variable. While it holds no value, as now, the dialog counts as cancelled.
    setFileDialogAnswerer([&](const FileDialogRequest& q) {
        asked.push_back(q);
        return answer;
    });
    sendWord(*r.block, 6, 1, VT_KUV_LONG);
    EXPECT_TRUE(asked.empty()) << "no dialog while stopped";
    h().start();
    programCalls();

    sendWord(*r.block, 6, 1, VT_KUV_LONG);
    EXPECT_TRUE(asked.empty()) << "an empty name records nothing";
    EXPECT_TRUE(programCalls().empty());

    put(*r.block, FILE_NAME, Variant(QStringLiteral("sub/res")));
    programCalls();
    // Cancelled: the resolved name (folders dropped, ".dtu" added) is kept.
    sendWord(*r.block, 6, floatBits(1.0f), VT_KUV_FLOAT);
    ASSERT_EQ(asked.size(), 1u);
    // The dialog proposes the fixed name corr.dtu, not the name that the block holds.
    EXPECT_EQ(asked[0].initial, QStringLiteral("corr.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
    // The current folder in the system's drive form, the file-name part of the name.
    const auto resolved = programCalls();
    // Even a cancelled dialog leads to two calls: the selection of the record and the resolved
    // path.
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0], QStringLiteral("SetParamLong -2 0"));
    EXPECT_TRUE(resolved[1].startsWith(QStringLiteral("SetParamText \"")));
    // The comparison covers the last folder and the file name, because the drive and the folders
    // before them depend on the system.
    EXPECT_TRUE(resolved[1].endsWith(QDir(dir.path()).dirName() + QStringLiteral("\\res.dtu\" 11 0"))) << resolved[1].toStdString();

    // Chosen: that path, its folders made; the program writes its next block there.
    const QString chosen = dir.filePath(QStringLiteral("deep/er/corr.dtu"));
    answer = chosen;
    sendWord(*r.block, 6, 1, VT_KUV_LONG);
    EXPECT_EQ(programCalls(), texts({"SetParamLong -2 0", qPrintable(QStringLiteral("SetParamText \"%1\" 11 0").arg(chosen))}));
    // This covers one averaging time of 1 s, so a single block is finished and the chosen file is
    // written once.
    measureFor(1.05);
    ASSERT_TRUE(live());
    EXPECT_EQ(live()->writtenFiles(), std::vector<QString>{chosen});
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // Five heading lines come first, then one row per delay; 128 points at 1 ms begin at -64 ms.
    // The check also keeps the indexing below inside the list.
    ASSERT_GE(lines.size(), 6 + 128);
    EXPECT_EQ(lines[0], QStringLiteral("Взаимная корреляционная функция"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Дата:   ")));
    EXPECT_EQ(lines[4], QStringLiteral("Задержка, мс\tFunc_corr\tEnvelope"));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("-64.000000\t")));

    // A path whose folders cannot be made sends nothing.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // An ordinary file now stands where the path needs a folder, so making the folders fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    answer = dir.filePath(QStringLiteral("file/x.dtu"));
    sendWord(*r.block, 6, 1, VT_KUV_LONG);
    EXPECT_TRUE(programCalls().empty());
    h().stop();
    // Goes back before dir deletes its folder at the end of the scope.
    QDir::setCurrent(old);
}

TEST_F(Corr, WithoutTheProgramTheAxisStillGoesOutAndTheDesignViewLends) {
    units().refuse(QStringLiteral("corr.exe"));
    // The design view lends the buffers, the operate view gives private ones: both work.
    Rig design = analyzer({{4, 4}}, false);
    Rig operate = analyzer({{4, 4}}, true);
    channels(design, "A", "B");
    channels(operate, "A", "C");   // rates differ: an all-zero axis
    h().start();
    // The run goes on without a program. The axis follows from the length and the sampling rates,
    // so a block can send it on its own.
    EXPECT_FALSE(live());
    const auto a = arraysAt(*design.sink, 4);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(a[0]->floats.size(), 4096u);
    // The default length is 4096 points at 1 ms each, so the axis starts at -4096 / 2.
    EXPECT_FLOAT_EQ(a[0]->floats[0], -2048.0f);
    const auto b = arraysAt(*operate.sink, 4);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0]->floats.size(), 4096u);
    EXPECT_TRUE(std::all_of(b[0]->floats.begin(), b[0]->floats.end(), [](float v) { return v == 0.0f; }));
    // There is no program to take this change; the put and the stop after it still have to go
    // through.
    put(*design.block, AVERAGE_TIME, Variant(3.0f));
    h().stop();
    // Lifts the refusal of corr.exe that was set at the top.
    units().reset();
}

TEST_F(Corr, DistancesAndDecimationReachTheProgramsResults) {
    struct Case {
        const char* what;
        const char* decimation;
        bool distance;
        float axisStart, peak, tolerance;
    };
    // v = 1000, shift 5: distance = 5 + v / 2 * 7 ms. Decimated by 10 only the 37 Hz part stays,
    // whose peaks repeat every period: 7 ms + k / 37 s.
    const Case cases[] = {
        {"distances", "1", true, 5.0f - 128 * 0.5f, 8.5f, 0.1f},
        {"decimation 10", "10", false, -1280.0f, 7.0f, 2.0f},
    };
    // The correlation of a 37 Hz sine repeats every 27.03 ms, so the largest value may lie a whole
    // number of periods away from 7 ms.
    const double period = 1000.0 / 37.0;
    // With distances on, 1 ms of delay is 1000 / 2 * 0.001 = 0.5 of distance: the axis starts at 5
    // - 64 = -59, and the peak lies at 5 + 3.5 = 8.5. Decimation by 10 makes the step 10 ms, and
    // 128 steps put the start at -1280.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r = analyzer({{4, 4}, {9, 6}});
        channels(r, "A", "B");
        put(*r.block, LENGTH, Variant(QStringLiteral("256 точек")));
        put(*r.block, DECIMATION, Variant(QString::fromLatin1(c.decimation)));
        put(*r.block, CALC_DISTANCE, Variant(c.distance));
        // The velocity and the shift are set in both cases; with distances off they must not
        // change the axis, which stays in milliseconds.
        put(*r.block, WAVE_VELOSITY, Variant(1000.0f));
        put(*r.block, SHIFT_DISTANCE, Variant(5.0f));
        h().start();
        measureFor(1.05);
        ASSERT_TRUE(live());
        EXPECT_EQ(live()->published(), 1);
        const auto axis = arraysAt(*r.sink, 4);
        ASSERT_GE(axis.size(), 2u) << "at run start and with the block";
        // The last axis is the one that came with the block; the one from run start is in the list
        // before it.
        EXPECT_FLOAT_EQ(axis.back()->floats.at(0), c.axisStart);
        const auto peak = announcementsAt(*r.sink, 6);
        ASSERT_EQ(peak.size(), 1u);
        double off = bitsFloat(peak[0].value) - c.peak;
        // Takes off the nearest whole number of periods: a peak at 34 ms is 27 ms away, which is
        // one period of 27.03, and leaves about -0.03.
        if (!c.distance) off -= std::round(off / period) * period;
        EXPECT_NEAR(off, 0.0, c.tolerance) << bitsFloat(peak[0].value);
        h().stop();
        // The block goes away so that the next case again has a single record, as the check for 1
        // published block requires.
        h().destroy(*r.block);
        processPending(5);
    }
}
