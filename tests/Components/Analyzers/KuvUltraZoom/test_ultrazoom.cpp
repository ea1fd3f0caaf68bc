// The ultra-zoom spectrum through the test host against its program on the
// stepped data server: registration, contacts and properties, the start
// sequence and what changes while running, the channel and on/off inputs, the
// five arrays, the two logger structures, records it refuses, the restart
// after the program's event 2 and the stop when it closes.
#include "../analyzer_rig.h"
#include "../../Measuring/unit_meter_rig.h"

#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <UltraZoom.h>

#include <kuv/codepage.h>
#include <kuv/protocol.h>

#include <zlib.h>

#include <cmath>
#include <cstring>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.UltraZoom.1");
const char* const kProgram = unit::kUltraZoomProgram;
enum : DISPID { ACTIVATE = 1, FREQ_F0 = 2, FREQ_BAND = 3, TIME_VIEW = 4, TYPE_RESOLUTION = 5 };
// A structure's type word holds one of these numbers; the definition of the same structure carries
// the number with the top bit set, 0x80000000.
constexpr std::uint32_t kResultType = 0x10071, kConfigType = 0x10072;

// Copies the bytes out because a field in a byte array need not be aligned for T. There is no
// bounds check, so the caller has to know that offset + sizeof(T) lies inside the array.
template <class T>
T at(const QByteArray& b, int offset) {
    T v;
    std::memcpy(&v, b.constData() + offset, sizeof v);
    return v;
}

// Checked the way zlib checks: the stored CRC is the one of the bytes before it.
void expectSound(const QByteArray& s, std::uint32_t type, std::uint32_t size) {
    // The later reads depend on this size. The assertion leaves only this helper, so the calling
    // test goes on after a failure.
    ASSERT_EQ(std::uint32_t(s.size()), size);
    EXPECT_EQ(at<std::uint32_t>(s, 0), size);
    EXPECT_EQ(at<std::uint32_t>(s, 4), type);
    EXPECT_EQ(at<std::uint32_t>(s, int(size) - 8), size);
    const auto* bytes = reinterpret_cast<const Bytef*>(s.constData());
    EXPECT_EQ(at<std::uint32_t>(s, int(size) - 4), std::uint32_t(crc32(0, bytes, uInt(size - 4))));
    EXPECT_EQ(std::uint32_t(crc32(0, bytes, uInt(size))), KT_CRC_RESIDUE);
}

// Picks the structures of one type from the logger's journal without emptying it. The counts
// therefore add up over a test, unlike those of calls(), which only shows what is new.
std::vector<QByteArray> loggedStructures(std::uint32_t type) {
    std::vector<QByteArray> out;
    for (const auto& e : logger::journal(logger::JournalEntry::Structure))
        if (at<std::uint32_t>(e.bytes, 4) == type) out.push_back(e.bytes);
    return out;
}

// Fixture with noise on channel 0 and a 50 Hz sine of amplitude 1.5 in mm/s on channel 1. A test
// mostly takes a block from make(), sets its properties, starts the host and then reads three
// places: the program's calls, the arrays on the probes and the logger's journal.
class UltraZoom : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        logger::clearJournal();
        registerComponentModule(QStringLiteral("KuvUltraZoom"));
        serve({meterChannel(QStringLiteral("Шум"), 1000, flux::makeNoise(0.1)),
               meterChannel(QStringLiteral("Вибрация"), 1000, flux::makeSine(50.0, 1.5, 30.0),
                            QStringLiteral("мм/с"))});
    }
    // The base goes first, so whatever its shutdown still logs is cleared too. The faults are
    // cleared because one set by a test would otherwise act on the next.
    void TearDown() override {
        UnitMeterTest::TearDown();
        logger::clearJournal();
        logger::clearFaults();
    }
    // A block with the server's channels, probes on its five outputs.
    struct Block {
        TestHost::Component* c = nullptr;
        Probe *arrays = nullptr, *series = nullptr;
    };
    // Contacts 3 to 6 go to pins 2, 4, 6 and 8 of one probe, contact 7 to pin 2 of another. The
    // journal is cleared at the end, so a test sees no calls from the set-up.
    Block make(bool operate = true) {
        Block k;
        k.c = &h().create(kProgId, operate);
        k.arrays = withProbe(h(), *k.c, {{3, 2}, {4, 4}, {5, 6}, {6, 8}}).sink;
        k.series = withProbe(h(), *k.c, {{7, 2}}).sink;
        h().pushServerChannels(*k.c);
        settle(1100);
        units().clearJournal();
        return k;
    }
    std::shared_ptr<unit::UltraZoomProgram> running() { return program<unit::UltraZoomProgram>(kProgram); }
    // The arrays a probe received on a contact: (name, values).
    static std::vector<std::pair<QString, std::vector<float>>> arraysAt(const Probe& p, std::int32_t pin) {
        std::vector<std::pair<QString, std::vector<float>>> out;
        for (const Received& r : p.received)
            if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == pin) out.emplace_back(r.text, r.floats);
        return out;
    }
    static void clear(const Block& k) {
        k.arrays->clear();
        k.series->clear();
    }
    // The apply that ends every start or channel change.
    static QString apply() { return QStringLiteral("SetParamLong 17 17"); }
};

} // namespace

// Takes the contacts and the defaults from a fresh block in the design view. The defaults matter
// to later tests: the 10 of TIME_VIEW and the 0.1 of the resolution return in their expected
// numbers.
TEST_F(UltraZoom, RegistersWithItsContactsAndProperties) {
    TestHost::Component& c = h().create(kProgId, false);
    EXPECT_EQ(helpOf(h(), c), QStringLiteral("Спектр со сверхразрешением_1"));
    const PinSpec pins[] = {
        {1, "Канал", "Измерительный канал", 0, 1.0f / 3, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false},
        {2, "Вкл/Выкл", "Включение/Выключение", 0, 2.0f / 3, CONTACT_INPUT, IN_BOOL, 0, true, false},
        {3, "Спектр", "Текущие данные со спектром", 1, 1.0f / 6, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
        {4, "Амплитуда", "Текущие данные амплитуды центральной частоты", 1, 1.0f / 3, CONTACT_OUTPUT, OUT_PARRAY, 101,
         true, true},
        {5, "Изм. фазы", "Текущие данные изменения фазы центральной частоты", 1, 0.5f, CONTACT_OUTPUT, OUT_PARRAY,
         101, true, true},
        {6, "Среднее", "Текущие данные амплитуды усреднённого сигнала", 1, 2.0f / 3, CONTACT_OUTPUT, OUT_PARRAY, 101,
         true, true},
        {7, "Част. ряд", "Данные частотного ряда", 1, 5.0f / 6, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true},
    };
    expectContacts(h(), c, pins);
    // Five buffers from the design view, and the hidden unit-client control.
    const auto lent = h().eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, &c);
    EXPECT_EQ(lent.size(), 5u);
    EXPECT_TRUE(GetDlgItem(c.wnd, 1705));
    EXPECT_EQ(h().get(c, ACTIVATE).toBool(), true);
    EXPECT_FLOAT_EQ(h().get(c, FREQ_F0).toFloat(), 1.0f);
    EXPECT_FLOAT_EQ(h().get(c, FREQ_BAND).toFloat(), 0.1f);
    EXPECT_FLOAT_EQ(h().get(c, TIME_VIEW).toFloat(), 10.0f);
    EXPECT_EQ(h().get(c, TYPE_RESOLUTION).toString(), QStringLiteral("0.1"));
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.UltraZoom.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvUltraZoom.so\tСпектр со сверхразрешением\t1\t0")))
        << listed.toStdString();
}

TEST_F(UltraZoom, ResolutionWordsAndTheirIndices) {
    TestHost::Component& c = h().create(kProgId);
    struct Case {
        const char* put;
        const char* get;
        std::int32_t sent;
    };
    // Outer spaces are trimmed. A word outside the list falls back to 0.1 and does not keep the
    // old value: "0.5" comes after "0.0025" and still gives index 0.
    const Case cases[] = {{"0.05", "0.05", 1}, {" 0.005 ", "0.005", 4}, {"0.001", "0.001", 6},
                          {"0.0025", "0.0025", 5}, {"0.5", "0.1", 0},     {"", "0.1", 0},
                          {"0.01", "0.01", 3},   {"0.025", "0.025", 2},   {"0.1", "0.1", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.put);
        put(c, TYPE_RESOLUTION, Variant(QString::fromUtf8(k.put)));
        EXPECT_EQ(h().get(c, TYPE_RESOLUTION).toString(), QString::fromUtf8(k.get));
        EXPECT_TRUE(calls(kProgram).empty()) << "design only stores";
        h().start();
        const auto sent = calls(kProgram);
        // The resolution is the fifth of the seven start calls, so the length is asserted before
        // sent[4] is read.
        ASSERT_EQ(sent.size(), 7u);
        EXPECT_EQ(sent[4], QStringLiteral("SetParamLong 4 %1").arg(k.sent));
        h().stop();
        calls(kProgram);
    }
}

// Settings are kept twice, as edited and as applied, and a start copies the first to the second.
// The test moves through design, run, off and on again to show when each is used.
TEST_F(UltraZoom, RunStartSendsTheSettingsInOrderAndChangesWaitForTheNextStart) {
    Block k = make();
    const TestHost::Component& c = *k.c;
    put(c, FREQ_F0, Variant(50.0f));
    put(c, FREQ_BAND, Variant(2.5f));
    put(c, TIME_VIEW, Variant(3.75f));
    put(c, TYPE_RESOLUTION, Variant(QStringLiteral("0.025")));
    EXPECT_TRUE(calls(kProgram).empty()) << "design only stores";
    h().sendValue(c, 1, 0, VT_KUV_TEXT2, QStringLiteral("Вибрация;"));
    EXPECT_TRUE(calls(kProgram).empty());
    h().start();
    // TIME_VIEW was put as 3.75 but goes out as the whole number 3, and 0.025 goes out as its
    // index 2. The apply "17 17" comes last, after all the settings.
    EXPECT_EQ(calls(kProgram), texts({"StartProgram \"UltraZoom.exe\"", "SetParamLong 0 1", "SetParamFloat 2 50",
                                      "SetParamFloat 3 2.5", "SetParamLong 4 2", "SetParamLong 5 3",
                                      "SetParamLong 17 17"}));
    auto p = running();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->applied().channel, 1);
    EXPECT_DOUBLE_EQ(p->applied().f0, 50.0);
    // While running the properties store; the getters keep the applied values.
    put(c, FREQ_F0, Variant(60.0f));
    put(c, TYPE_RESOLUTION, Variant(QStringLiteral("0.001")));
    EXPECT_TRUE(calls(kProgram).empty());
    // The edits are stored but not yet applied, so the getters still answer 50 and 0.025. After
    // the restart below, 60 and index 6 are sent and the getter gives 60.
    EXPECT_FLOAT_EQ(h().get(c, FREQ_F0).toFloat(), 50.0f);
    EXPECT_EQ(h().get(c, TYPE_RESOLUTION).toString(), QStringLiteral("0.025"));
    // Off and on again: a new start with what was edited.
    put(c, ACTIVATE, Variant(false));
    EXPECT_EQ(calls(kProgram), texts({"StopProgram"}));
    put(c, ACTIVATE, Variant(false));
    EXPECT_TRUE(calls(kProgram).empty()) << "no change, nothing sent";
    put(c, ACTIVATE, Variant(true));
    EXPECT_EQ(calls(kProgram), texts({"StartProgram \"UltraZoom.exe\"", "SetParamLong 0 1", "SetParamFloat 2 60",
                                      "SetParamFloat 3 2.5", "SetParamLong 4 6", "SetParamLong 5 3",
                                      "SetParamLong 17 17"}));
    EXPECT_FLOAT_EQ(h().get(c, FREQ_F0).toFloat(), 60.0f);
    h().stop();
    EXPECT_EQ(calls(kProgram), texts({"StopProgram"}));
    // Off in design: the next run starts the program all the same.
    put(c, ACTIVATE, Variant(false));
    EXPECT_TRUE(calls(kProgram).empty());
    h().start();
    EXPECT_EQ(calls(kProgram).size(), 7u);
}

TEST_F(UltraZoom, TheChannelInputAndTheSwitch) {
    Block k = make();
    const TestHost::Component& c = *k.c;
    h().start();
    calls(kProgram);
    struct Channel {
        const char* text;
        const char* sent;   // empty: nothing
    };
    // Each row depends on the one before, since only a change of channel is sent. "Вибрация"
    // without its semicolon is the same channel, so nothing goes out. "шум;" differs in case,
    // matches nothing and gives -1; "Нет;" is -1 as well and stays silent.
    const Channel channels[] = {
        {"Вибрация;", "SetParamLong 0 1"}, {"Вибрация", ""},  {"Шум", "SetParamLong 0 0"},
        {"шум;", "SetParamLong 0 -1"},     {"Нет;", ""},      {"Шум;", "SetParamLong 0 0"},
    };
    for (const Channel& ch : channels) {
        SCOPED_TRACE(ch.text);
        h().sendValue(c, 1, 0, VT_KUV_TEXT2, QString::fromUtf8(ch.text));
        if (*ch.sent) EXPECT_EQ(calls(kProgram), (std::vector<QString>{QString::fromUtf8(ch.sent), apply()}));
        else EXPECT_TRUE(calls(kProgram).empty());
    }
    // The block is on channel 0 after the table, so an accepted "Вибрация;" would have sent "0 1".
    // The silence shows that the type of the value decided.
    h().sendValue(c, 1, 0, VT_KUV_TEXT, QStringLiteral("Вибрация;"));
    EXPECT_TRUE(calls(kProgram).empty()) << "a channel comes as a text of type 5";
    // Any nonzero value by its type switches it on.
    struct Switch {
        std::int32_t word, type;
        const char* sent;
    };
    // The word is read by its type: -0.0f has a nonzero bit pattern but is zero as a float, so it
    // switches off. The rows alternate between off and on because a repeated state sends nothing,
    // which the last row checks with -1 while already on.
    const Switch switches[] = {
        {0, VT_KUV_LONG, "StopProgram"},
        {1, VT_KUV_LONG, "StartProgram \"UltraZoom.exe\""},
        {floatBits(0.0f), VT_KUV_FLOAT, "StopProgram"},
        {floatBits(1.0f), VT_KUV_FLOAT, "StartProgram \"UltraZoom.exe\""},
        {floatBits(-0.0f), VT_KUV_FLOAT, "StopProgram"},
        {floatBits(-1.0f), VT_KUV_FLOAT, "StartProgram \"UltraZoom.exe\""},
        {-1, VT_KUV_LONG, ""},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.sent);
        h().sendValue(c, 2, s.word, s.type);
        const auto got = calls(kProgram);
        if (*s.sent) {
            ASSERT_FALSE(got.empty());
            // Only the first call is compared, since a start brings its settings along after it.
            EXPECT_EQ(got[0], QString::fromUtf8(s.sent));
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}

// Follows one measurement all the way: the program's record to the five contacts, and the same
// numbers into the logged result. Then it checks the configuration record, a second measurement
// and a second run.
TEST_F(UltraZoom, ArraysReachTheirContactsAndTheStructuresTheLogger) {
    Block k = make();   // the operate view: private buffers
    const TestHost::Component& c = *k.c;
    put(c, FREQ_F0, Variant(50.0f));
    put(c, FREQ_BAND, Variant(12.0f));
    h().sendValue(c, 1, 0, VT_KUV_TEXT2, QStringLiteral("Вибрация;"));
    h().start();
    ASSERT_TRUE(running());
    measureFor(0.2);

    // A band of 12 Hz in steps of 0.1 gives 12 / 0.1 + 1 = 121 values, and the centre has index
    // 121 / 2 + 1 = 61. In the spectrum array one extra float stands before the values, so the
    // centre is read at 1 + 61 = 62.
    const std::uint32_t ns = 121, c0 = ns / 2 + 1;
    const auto spectrum = arraysAt(*k.arrays, 2);
    ASSERT_EQ(spectrum.size(), 1u);
    EXPECT_EQ(spectrum[0].first, QStringLiteral("LineGramma_new"));
    ASSERT_EQ(spectrum[0].second.size(), ns + 1);
    const std::vector<float>& v = spectrum[0].second;
    // The centre shows the amplitude 1.5 of the served sine, because F0 was set to exactly its 50
    // Hz.
    EXPECT_NEAR(v[1 + c0], 1.5, 1e-3);
    const auto amplitude = arraysAt(*k.arrays, 4);
    ASSERT_EQ(amplitude.size(), 1u);
    EXPECT_EQ(amplitude[0].first, QStringLiteral("Ampl_f0"));
    ASSERT_EQ(amplitude[0].second.size(), 1u);
    EXPECT_FLOAT_EQ(amplitude[0].second[0], v[1 + c0]);
    const auto phase = arraysAt(*k.arrays, 6);
    ASSERT_EQ(phase.size(), 1u);
    EXPECT_EQ(phase[0].first, QStringLiteral("dPhase_f0"));
    // After a single record there is no earlier phase to compare with, and the change is 0.
    EXPECT_EQ(phase[0].second, std::vector<float>{0.0f});
    const auto average = arraysAt(*k.arrays, 8);
    ASSERT_EQ(average.size(), 1u);
    EXPECT_EQ(average[0].first, QStringLiteral("Signal_aver"));
    // With only one spectrum so far, the average equals it. The average comes without the extra
    // first float, so the comparison starts at begin() + 1.
    EXPECT_EQ(average[0].second, std::vector<float>(v.begin() + 1, v.end()));
    const auto series = arraysAt(*k.series, 2);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].first, helpOf(h(), c));
    ASSERT_EQ(series[0].second.size(), ns);
    // The frequency series has no extra first float, so here the centre is at index 61 itself. The
    // name sent with it is the block's help string.
    EXPECT_NEAR(series[0].second[c0], 50.0, 1e-4);

    // Both definitions registered once, under the block's identity.
    const auto definitions = logger::journal(logger::JournalEntry::Definition);
    // The order counts: the result's definition comes before the configuration's, and the identity
    // checked in the records below is taken from the first.
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(at<std::uint32_t>(definitions[0].bytes, 4), 0x80000000u | kResultType);
    EXPECT_EQ(at<std::uint32_t>(definitions[1].bytes, 4), 0x80000000u | kConfigType);
    for (const auto& d : definitions) {
        expectSound(d.bytes, at<std::uint32_t>(d.bytes, 4), std::uint32_t(d.bytes.size()));
        EXPECT_NE(definitions[0].id.moduleId, 0u);
    }
    const SKuvLoggerStructureId id = definitions[0].id;

    // The configuration at the run start.
    const auto configs = loggedStructures(kConfigType);
    ASSERT_EQ(configs.size(), 1u);
    const QByteArray& cfg = configs[0];
    expectSound(cfg, kConfigType, 88);
    EXPECT_EQ(at<std::uint64_t>(cfg, 8), id.programId);
    EXPECT_EQ(at<std::uint32_t>(cfg, 16), id.moduleId);
    EXPECT_EQ(at<std::uint16_t>(cfg, 20), id.programNumber);
    EXPECT_EQ(at<std::uint16_t>(cfg, 22), id.moduleInstance);
    EXPECT_EQ(at<std::uint32_t>(cfg, 40), 1u);
    EXPECT_EQ(QByteArray(cfg.constData() + 44, 16), QByteArray(16, '\0'));
    EXPECT_EQ(at<std::uint8_t>(cfg, 60), 0);
    EXPECT_EQ(at<std::uint32_t>(cfg, 64), 1u);
    // TIME_VIEW was not touched in this test, so its default 10 is expected here, next to the F0
    // and the band that were set.
    EXPECT_FLOAT_EQ(at<float>(cfg, 68), 10.0f);
    EXPECT_FLOAT_EQ(at<float>(cfg, 72), 50.0f);
    EXPECT_FLOAT_EQ(at<float>(cfg, 76), 12.0f);
    double utc = 0;
    ASSERT_EQ(ktGetStructureTimeUTC(reinterpret_cast<const KuvHeader*>(cfg.constData()), &utc), KT_OK);
    // The time counts days, so an unstamped zero would fail this check.
    EXPECT_GT(utc, 40000.0) << "stamped";

    // The result: 101 points around F0, all filled from 121 values.
    const auto results = loggedStructures(kResultType);
    ASSERT_EQ(results.size(), 1u);
    const QByteArray& r = results[0];
    // 101 points of two floats take 808 bytes. The 96 others are the 88 before the points and the
    // closing size and CRC, which makes 904 in all.
    expectSound(r, kResultType, 96 + 8 * 101);
    EXPECT_EQ(at<std::uint64_t>(r, 8), id.programId);
    EXPECT_EQ(at<std::uint32_t>(r, 16), id.moduleId);
    EXPECT_EQ(at<std::uint16_t>(r, 22), id.moduleInstance);
    EXPECT_EQ(at<std::uint32_t>(r, 40), 1u);
    const auto served = meterServer().channel(1);
    ASSERT_TRUE(served);
    EXPECT_EQ(at<std::uint32_t>(r, 44), std::uint32_t(served->config.id));
    EXPECT_EQ(at<std::uint32_t>(r, 48), std::uint32_t(served->config.deviceType));
    // The array is built from a bare pointer and so ends at the first zero byte; the unit text is
    // compared in the ANSI code page.
    EXPECT_EQ(QByteArray(r.constData() + 60), toAnsi(QStringLiteral("мм/с")));
    // The peak is sought from begin() + 1, leaving out the extra first float, which is no value of
    // the spectrum. The frequency of the peak follows at 84.
    EXPECT_FLOAT_EQ(at<float>(r, 80), *std::max_element(v.begin() + 1, v.end()));
    EXPECT_NEAR(at<float>(r, 84), 50.0, 1e-4);
    // Point 50 is F0, so the points cover 45 to 55 Hz. Point j takes value 61 + j - 50: point 0
    // reads v[12] and point 100 reads v[112], both inside the 122 floats.
    for (int j = 0; j < 101; ++j) {
        EXPECT_NEAR(at<float>(r, 88 + 8 * j), 50.0 + (j - 50) * 0.1, 1e-4) << j;
        EXPECT_FLOAT_EQ(at<float>(r, 92 + 8 * j), v[std::size_t(1 + c0 + j - 50)]) << j;
    }
    double local = 0;
    ASSERT_EQ(ktGetStructureTimeLocal(reinterpret_cast<const KuvHeader*>(r.constData()), &local), KT_OK);
    // The expected time is the server's start as a date plus the channel's seconds divided by
    // 86400, in days. The tolerance is a quarter of a second.
    EXPECT_NEAR(local, unit::ultrazoom::LocalDate(std::int64_t(meterServer().startTime())) +
                           meterServer().channelTime(1) / 86400.0, 0.25 / 86400) << "the newest sample's time";

    // A second later the centre history has two values; no new configuration.
    clear(k);
    measureFor(1.0);
    const auto later = arraysAt(*k.arrays, 4);
    // Each record brings the whole history of the centre, so one delivery now holds two values.
    // The journal was not cleared with the probes, so the logged results count 2.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].second.size(), 2u);
    EXPECT_TRUE(arraysAt(*k.series, 2).empty()) << "the series comes after an apply";
    EXPECT_EQ(loggedStructures(kConfigType).size(), 1u);
    EXPECT_EQ(loggedStructures(kResultType).size(), 2u);
    // The next run: the configuration again, the definitions not.
    h().stop();
    h().start();
    EXPECT_EQ(loggedStructures(kConfigType).size(), 2u);
    EXPECT_EQ(logger::journal(logger::JournalEntry::Definition).size(), 2u);
}

TEST_F(UltraZoom, PointsWithoutValuesStayZero) {
    Block k = make(false);   // the design view lends the buffers
    put(*k.c, FREQ_F0, Variant(50.0f));
    put(*k.c, FREQ_BAND, Variant(5.0f));
    h().sendValue(*k.c, 1, 0, VT_KUV_TEXT2, QStringLiteral("Вибрация;"));
    h().start();
    measureFor(0.2);
    const auto spectrum = arraysAt(*k.arrays, 2);
    ASSERT_EQ(spectrum.size(), 1u);
    const std::vector<float>& v = spectrum[0].second;
    ASSERT_EQ(v.size(), 52u);   // 51 values after the first, the centre at 26
    const auto results = loggedStructures(kResultType);
    ASSERT_EQ(results.size(), 1u);
    const QByteArray& r = results[0];
    for (int j = 0; j < 101; ++j) {
        // A 5 Hz band gives 51 values with the centre at 51 / 2 + 1 = 26. Point j takes value 26 +
        // j - 50, so point 25 gets value 1 and point 74 gets value 50, the last one. The points
        // outside must hold exact zeros in both floats.
        const bool filled = j >= 25 && j <= 74;   // value 26 + 25 would be past the 51
        const float x = at<float>(r, 88 + 8 * j), y = at<float>(r, 92 + 8 * j);
        if (filled) {
            EXPECT_NEAR(x, 50.0 + (j - 50) * 0.1, 1e-4) << j;
            EXPECT_FLOAT_EQ(y, v[std::size_t(1 + 26 + j - 50)]) << j;
        } else {
            EXPECT_EQ(x, 0.0f) << j;
            EXPECT_EQ(y, 0.0f) << j;
        }
    }
}

// Pushes hand-made records past the program's own calculation. An information block gives Ns and
// Nc, and the spectrum record after it fits only with exactly 1 + 2 Ns + 2 Nc floats: 15 for (5,
// 2).
TEST_F(UltraZoom, RecordsThatDoNotFitAreRefused) {
    Block k = make();
    h().start();
    auto p = running();
    ASSERT_TRUE(p);
    // Builds a block that starts with its size word 72, Ns and Nc, the rest being zeros. The copy
    // is cut to the given size, so a block of 8 bytes carries the size word and Ns but no Nc.
    auto info = [](std::uint32_t ns, std::uint32_t nc, int size = 72) {
        QByteArray b(size, '\0');
        const std::uint32_t words[3] = {72, ns, nc};
        std::memcpy(b.data(), words, std::min<std::size_t>(sizeof words, std::size_t(size)));
        return b;
    };
    auto spectrum = [](std::size_t count, std::uint32_t type = 13, std::int32_t code = 2) {
        return unit::Result::headerArray(type, code, 0, 0, std::vector<float>(count, 0.5f));
    };
    struct Case {
        const char* what;
        std::vector<unit::Result> records;
        std::vector<std::size_t> counts;   // arrays on contacts 3, 6, 4, 5 (empty: none)
        std::size_t series;                // floats on contact 7 (0: nothing)
    };
    // The cases share one block and must stay in this order. The short block sets Ns to 4 and
    // keeps Nc = 1 from the long one before it, so 1 + 8 + 2 = 11 floats fit; the zero block
    // changes nothing, so 11 fit again. The last series has 9 floats and is cut to the Ns = 5 left
    // by the case above it.
    const std::vector<Case> cases = {
        {"a fitting record", {unit::Result::binary(0, info(5, 2)), spectrum(15)}, {6, 5, 2, 2}, 0},
        {"one float short", {unit::Result::binary(0, info(5, 2)), spectrum(14)}, {}, 0},
        {"one float over", {unit::Result::binary(0, info(5, 2)), spectrum(16)}, {}, 0},
        {"another type", {unit::Result::binary(0, info(5, 2)), spectrum(15, 12)}, {}, 0},
        {"another instance", {unit::Result::binary(0, info(5, 2)), spectrum(15, 13, 0x10002)}, {}, 0},
        {"a long block: 72 bytes of it", {unit::Result::binary(0, info(3, 1, 200)), spectrum(9)}, {4, 3, 1, 1}, 0},
        {"a short block keeps the rest", {unit::Result::binary(0, info(4, 0, 8)), spectrum(11)}, {5, 4, 1, 1}, 0},
        {"a size word of 0 is no block", {unit::Result::binary(0, QByteArray(72, '\0')), spectrum(11)}, {5, 4, 1, 1}, 0},
        {"no room for the spectrum", {unit::Result::binary(0, info(500000, 0)), spectrum(1000001)}, {}, 0},
        {"more than a record may be", {unit::Result::binary(0, info(600000, 0)), spectrum(1200001)}, {}, 0},
        {"a series shorter than Ns", {unit::Result::binary(0, info(5, 2)), unit::Result::floats(7, 1, 0, {1, 2, 3})},
         {}, 3},
        {"a series longer than Ns", {unit::Result::floats(7, 1, 0, std::vector<float>(9, 1.0f))}, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear(k);
        for (const auto& r : c.records) p->pushResult(r);
        processPending(10);
        // The pins follow the order of counts: contacts 3, 6, 4 and 5. For a fitting record they
        // get 1 + Ns, Ns, Nc and Nc floats, so (5, 2) gives 6, 5, 2 and 2.
        const std::int32_t pins[4] = {2, 8, 4, 6};
        for (int i = 0; i < 4; ++i) {
            const auto got = arraysAt(*k.arrays, pins[i]);
            if (c.counts.empty()) {
                EXPECT_TRUE(got.empty()) << pins[i];
            } else {
                ASSERT_EQ(got.size(), 1u) << pins[i];
                EXPECT_EQ(got[0].second.size(), c.counts[std::size_t(i)]) << pins[i];
            }
        }
        const auto series = arraysAt(*k.series, 2);
        if (c.series == 0) {
            EXPECT_TRUE(series.empty());
        } else {
            ASSERT_EQ(series.size(), 1u);
            EXPECT_EQ(series[0].second.size(), c.series);
        }
        // A refused record is still taken from the queue; left there, it would stand in the way of
        // the next case.
        EXPECT_EQ(p->pendingResults(), 0u);
    }
}

// Event 2 makes the block stop the program at once and start it again after half a second. The two
// waits lie on either side of that: nothing at 400 ms, the full start at 600.
TEST_F(UltraZoom, TheProgramsRestartWaitsOnATimerAndClosingStopsIt) {
    Block k = make();
    h().start();
    calls(kProgram);
    auto p = running();
    ASSERT_TRUE(p);
    p->notify(2);
    processPending(10);
    EXPECT_EQ(calls(kProgram), texts({"StopProgram"}));
    settle(400);
    EXPECT_TRUE(calls(kProgram).empty()) << "half a second's pause";
    settle(200);
    EXPECT_EQ(calls(kProgram).size(), 7u);
    // A stop during the pause: no start after it.
    running()->notify(2);
    processPending(10);
    h().stop();
    calls(kProgram);
    // Twice the length of the pause, so a timer left running by the stop would have fired by now.
    settle(1000);
    EXPECT_TRUE(calls(kProgram).empty());
    // Closing while running stops the program.
    h().start();
    // The shared pointer keeps the program object alive after the block is destroyed, so that its
    // binding can still be checked at the end.
    auto last = running();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isBound());
    calls(kProgram);
    h().destroy(*k.c);
    processPending(10);
    EXPECT_EQ(calls(kProgram), texts({"StopProgram"}));
    EXPECT_FALSE(last->isBound());
}

// The logger is a side output: with each of its three faults, two measurements must still deliver
// two spectra and two centre histories to the contacts.
TEST_F(UltraZoom, TheArraysGoOutWhateverTheLoggerDoes) {
    struct Case {
        const char* what;
        bool noClient, writesThrow, writesRefused;
    };
    const Case cases[] = {{"no client", true, false, false},
                          {"writes throw", false, true, false},
                          {"writes refused", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger::clearFaults();
        logger::clearJournal();
        // This fault is set before make(), so that it is in force while the block is created; the
        // two write faults only need to stand before the run starts. Clearing first leaves each
        // case with its own fault alone.
        logger::setCreationFails(c.noClient);
        Block k = make();
        logger::setWritesThrow(c.writesThrow);
        logger::setWritesRefused(c.writesRefused);
        put(*k.c, FREQ_F0, Variant(50.0f));
        h().sendValue(*k.c, 1, 0, VT_KUV_TEXT2, QStringLiteral("Вибрация;"));
        h().start();
        measureFor(1.1);
        EXPECT_EQ(arraysAt(*k.arrays, 2).size(), 2u);
        EXPECT_EQ(arraysAt(*k.arrays, 4).size(), 2u);
        if (c.noClient) EXPECT_TRUE(logger::journal(logger::JournalEntry::Structure).empty());
        h().stop();
        h().destroy(*k.c);
        processPending(10);
    }
}

// The analysis settings are not part of what is saved. This is checked from both sides: the bag
// holds neither their names nor the value, and a second block loaded from it still has its
// defaults.
TEST_F(UltraZoom, PersistsOnlyTheBaseProperties) {
    TestHost::Component& a = h().create(kProgId);
    put(a, FREQ_F0, Variant(42.0f));
    put(a, TYPE_RESOLUTION, Variant(QStringLiteral("0.01")));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    for (const auto& [name, value] : bag.items()) {
        EXPECT_NE(name, QStringLiteral("FreqF0"));
        EXPECT_NE(name, QStringLiteral("TypeResolution"));
        // The value is looked for under every name, so a resolution saved under some other key
        // would be noticed as well.
        EXPECT_NE(value.toString(), QStringLiteral("0.01")) << name.toStdString();
    }
    TestHost::Component& b = h().create(kProgId);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    // The first block had 42 and 0.01; the defaults 1 and 0.1 here show that loading brought
    // neither along.
    EXPECT_FLOAT_EQ(h().get(b, FREQ_F0).toFloat(), 1.0f);
    EXPECT_EQ(h().get(b, TYPE_RESOLUTION).toString(), QStringLiteral("0.1"));
}
