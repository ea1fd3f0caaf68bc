// The file playback generator: its contacts and registration; the run-start set
// with the absolute path in the 8-bit code page; puts and inputs (the same name
// sends nothing, a record that is no text changes nothing, a name the code page
// cannot hold is refused with a log line); SetSignal; hosted mode (the name as
// put, the absolute path from the re-send and the contact); the persisted
// names; and the small .ana, .wav and .dtu files played by the unit, read back
// from the data server sample by sample as gain times the file's samples, once
// and cyclically.
#include "../generator_rig.h"
#include "playback_fixtures.h"

#include <kuv/codepage.h>
#include <kuv/eventlog.h>
#include <kuv/paths.h>

#include <QDir>
#include <QFile>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.GeneratorFile.1");
// The values count up from SET_SIGNAL = 1, so DELETE_SIGNAL is 2 and SERIAL_NUMBER is 9. An entry
// inserted in the middle shifts all those after it, and the tests would then address other
// members.
enum : DISPID {
    SET_SIGNAL = 1,
    DELETE_SIGNAL,
    FILE_NAME,
    AMPLIFY,
    CYCLE,
    ACTIVATE,
    NUMBER,
    DEVICE_TYPE,
    SERIAL_NUMBER,
};

// Joins up to three lists in order. The first is taken by value, so the caller's list stays as it
// was. The tests use it to set a path call between two runs of numeric calls.
std::vector<QString> cat(std::vector<QString> a, const std::vector<QString>& b, const std::vector<QString>& c = {}) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

flux::FluxServer& server() { return flux::FluxServer::instance(); }

// Gives each test the playback files under Cyrillic names in the current directory, so a relative
// name put to the component has a known absolute form. The helpers below build that form and the
// log text expected for it.
class FileGenerator : public GeneratorTest {
protected:
    void SetUp() override {
        GeneratorTest::SetUp();
        registerComponentModule(QStringLiteral("KuvGeneratorFile"));
        // The files in a folder whose name needs the 8-bit code page; it is the current directory.
        folder = tempHome() + QStringLiteral("/Сигналы");
        QDir().mkpath(folder);
        const QString from = QStringLiteral(KUV_PLAYBACK_FIXTURES);
        for (const char* ext : {"ana", "anp", "wav", "dtu"}) {
            const QString target = folder + QStringLiteral("/запись.") + QLatin1String(ext);
            // QFile::copy does not overwrite, so a file left by an earlier test would make the
            // copy below fail.
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(from + QStringLiteral("/playback.") + QLatin1String(ext), target)) << ext;
        }
        // The directory is set in its Windows form and then read back, because expected paths must
        // start with what the system reports and not with the Qt spelling in folder.
        ASSERT_TRUE(setWinCurrentDirectory(toWindows(folder)));
        cwd = winCurrentDirectory();
        // The separator follows the form of the reported directory: a backslash if it holds one,
        // otherwise a slash. absolute() adds it just when cwd does not already end with it.
        sep = cwd.contains(QLatin1Char('\\')) ? QStringLiteral("\\") : QStringLiteral("/");
    }
    void TearDown() override {
        setWinCurrentDirectory(QString());
        GeneratorTest::TearDown();
    }
    // A relative name as the unit gets it.
    QString absolute(const QString& name) const { return cwd + (cwd.endsWith(sep) ? QString() : sep) + name; }
    // The form in which the parameter log shows the path call: parameter 72 with the text in
    // quotes, where numeric parameters appear as (70, 2).
    QString ansiCall(const QString& path) const { return QStringLiteral("(72, \"%1\")").arg(path); }
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
    // after a refused put and its later checks may fail as well.
    void put(const TestHost::Component& c, DISPID id, const Variant& v) { ASSERT_EQ(h().put(c, id, v), S_OK); }
    std::shared_ptr<unit::dac::DacProgram> dac() {
        return units().program<unit::dac::DacProgram>(QString::fromLatin1(unit::dac::kDacUnit));
    }
    // folder keeps the forward slashes of Qt, cwd the form the system reports, and sep the
    // separator that fits cwd.
    QString folder, cwd, sep;
};

TEST_F(FileGenerator, ContactsCaptionAndRegistration) {
    TestHost::Component& c = h().create(kProgId, false);
    EXPECT_EQ(helpOf(h(), c), QStringLiteral("Воспроизведение из файла_1"));
    const PinSpec pins[] = {
        {1, "Канал", "Выход - канал генератора", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_POLYSIGNAL, 0, true, true},
        {2, "Файл", "Имя файла для воспроизведения", 0.0f, 0.2f, CONTACT_INPUT, IN_STRING, 4, false, false},
        {3, "Усиление", "Коэффициент усиления сигнала из файла", 0.0f, 0.4f, CONTACT_INPUT, IN_SIGNAL, 1, false, false},
        {4, "Цикличн.", "Цикличность сигнала из файла", 0.0f, 0.6f, CONTACT_INPUT, IN_BOOL, 0, false, false},
        {5, "Вкл/Выкл", "Включение генератора", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, 0, false, false},
    };
    expectContacts(h(), c, pins);
    const QString listed = listedRegistrations();
    // The tab closes the field, so a longer identifier such as Kuv.GeneratorFile.10 would not
    // match.
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.GeneratorFile.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvGeneratorFile.so\tВоспроизведение из файла\t1\t0")))
        << listed.toStdString();
}

TEST_F(FileGenerator, RunStartSendsTheAbsolutePathInTheCodePage) {
    TestHost::Component& c = h().create(kProgId);
    // The defaults are an empty name, gain 1 and cyclic playback. CyclicPlaybackRepeatsTheFile
    // relies on the last one, as it does not put CYCLE.
    EXPECT_EQ(h().get(c, FILE_NAME).toString(), QString());
    EXPECT_EQ(h().get(c, AMPLIFY).toFloat(), 1.0f);
    EXPECT_TRUE(h().get(c, CYCLE).toBool());
    put(c, FILE_NAME, Variant(QStringLiteral("сигнал.dat")));
    put(c, AMPLIFY, Variant(2.0f));
    EXPECT_EQ(params(), std::vector<QString>{}) << "design sends nothing";
    h().start();
    const QString path = absolute(QStringLiteral("сигнал.dat"));
    // The order is part of the check: generator number, kind, gain, cycle, then the path, and the
    // switch last. ACTIVATE was not put, so the set ends with the off pair 128 and 127; switched
    // on it would end with 256 and 255.
    EXPECT_EQ(params(), cat(seq("(126, 0) (0, 7) (70, 2) (71, 1)"), {ansiCall(path)}, seq("(128, 0) (127, 0)")));
    // What went through SetParamAnsi were the code page's bytes of the path.
    EXPECT_EQ(dac()->text(72), path);
    // The round trip shows that the code page holds each character of the path; one that it had to
    // replace would come back different.
    EXPECT_EQ(fromAnsi(toAnsi(path)), path);
    h().stop();
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Detach")}));
    // A run must leave no unit attached, so each program of the unit that is still known is
    // checked after the stop.
    for (const auto& p : units().programs(QString::fromLatin1(unit::dac::kDacUnit))) EXPECT_FALSE(p->isBound());
}

TEST_F(FileGenerator, PutsAndInputsWhileRunning) {
    TestHost::Component& c = h().create(kProgId);
    h().start();
    // Drops the run-start set, so that the checks below see just what each put sends.
    params();
    put(c, FILE_NAME, Variant(QStringLiteral("запись.wav")));
    EXPECT_EQ(params(), std::vector<QString>{ansiCall(absolute(QStringLiteral("запись.wav")))});
    put(c, FILE_NAME, Variant(QStringLiteral("запись.wav")));
    EXPECT_EQ(params(), std::vector<QString>{}) << "the same name sends nothing";
    put(c, FILE_NAME, Variant(QStringLiteral("Запись.wav")));
    EXPECT_EQ(params().size(), 1u) << "names compare case-sensitively";
    // Absolute names go as they are, POSIX ones included.
    put(c, FILE_NAME, Variant(QStringLiteral("D:\\Сигналы\\a.wav")));
    EXPECT_EQ(params(), std::vector<QString>{ansiCall(QStringLiteral("D:\\Сигналы\\a.wav"))});
    put(c, FILE_NAME, Variant(folder + QStringLiteral("/запись.ana")));
    EXPECT_EQ(params(), std::vector<QString>{ansiCall(folder + QStringLiteral("/запись.ana"))});
    // A name the code page cannot hold is kept but not sent; the log says why.
    clearEventLog();
    put(c, FILE_NAME, Variant(QStringLiteral("信号.wav")));
    EXPECT_EQ(params(), std::vector<QString>{});
    EXPECT_EQ(h().get(c, FILE_NAME).toString(), QStringLiteral("信号.wav"));
    const auto log = eventLogRecords(QStringLiteral("KUV"));
    // An assertion and not an expectation, because the next line reads log[0].
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].strings.join(QString()).contains(QStringLiteral("信号.wav")));

    put(c, AMPLIFY, Variant(3.0f));
    EXPECT_EQ(params(), seq("(70, 3)"));
    // A change of about 0.0001 at gain 3 counts as no change. Without the tolerance, rounding in a
    // float could send the same gain again.
    put(c, AMPLIFY, Variant(3.0001f));
    EXPECT_EQ(params(), std::vector<QString>{}) << "within the tolerance";
    put(c, CYCLE, Variant(false));
    EXPECT_EQ(params(), seq("(71, 0)"));
    put(c, ACTIVATE, Variant(true));
    EXPECT_EQ(params(), seq("(256, 0) (255, 0)"));

    // Contact 2 takes a text record; a record that is no text changes nothing and sends nothing.
    const QString name = QStringLiteral("запись.dtu");
    // The record is given the address of name, so name is a local that lives through the send and
    // the comparisons after it.
    const ValueRecord text = ValueRecord::text(&name);
    h().sendRecord(c, 2, &text);
    EXPECT_EQ(params(), std::vector<QString>{ansiCall(absolute(name))});
    // A well-formed float record on the text contact. The name from the record before must survive
    // it, which the read of FILE_NAME below confirms.
    ValueRecord number;
    number.type = RECORD_FLOAT;
    number.payload.f32 = 1.0f;
    h().sendRecord(c, 2, &number);
    EXPECT_EQ(params(), std::vector<QString>{});
    EXPECT_EQ(h().get(c, FILE_NAME).toString(), name);
    h().sendFloat(c, 3, 0.5f);
    EXPECT_EQ(params(), seq("(70, 0.5)"));
    // Steps here build on the state left above: CYCLE was put to false and ACTIVATE to true, so a
    // 1 on contact 4 and a 0 on contact 5 are real changes and get sent.
    h().sendLong(c, 4, 1);
    EXPECT_EQ(params(), seq("(71, 1)"));
    h().sendLong(c, 5, 0);
    EXPECT_EQ(params(), seq("(128, 0) (127, 0)"));

    // SetSignal takes name, gain and cycle, and sends the whole set in the run-start order. The
    // generator was switched off just before, yet the set ends with the on pair, so the call also
    // switches it on.
    ASSERT_EQ(h().call(c, SET_SIGNAL, {Variant(QStringLiteral("запись.ana")), Variant(0.25f), Variant(false)}), S_OK);
    EXPECT_EQ(params(), cat(seq("(126, 0) (0, 7) (70, 0.25) (71, 0)"),
                            {ansiCall(absolute(QStringLiteral("запись.ana")))}, seq("(256, 0) (255, 0)")));
    // DeleteSignal sends 127 alone, unlike the off switch, which sends 128 and then 127.
    ASSERT_EQ(h().call(c, DELETE_SIGNAL, {}), S_OK);
    EXPECT_EQ(params(), seq("(127, 0)"));
}

TEST_F(FileGenerator, HostedModeCarriesTheNameAsPutAndTheAbsolutePathElsewhere) {
    TestHost::Component& c = h().create(kProgId);
    TestHost::Component* partner = nullptr;
    h().createProbe(true, 0, &partner);
    h().link(c, 1, *partner, 8);
    put(c, FILE_NAME, Variant(QStringLiteral("запись.wav")));
    put(c, AMPLIFY, Variant(2.0f));
    h().clearEvents();
    // Code 100 with value 1 enters hosted mode and makes the component re-send its settings to the
    // linked partner: the name as code 34, gain as 32, cycle as 33 and switch as 35, in that
    // order.
    ASSERT_EQ(h().call(c, 246, {Variant(std::int32_t(100)), Variant(1.0f), Variant(QString())}), S_OK);
    auto events = hostedEvents(c);
    ASSERT_EQ(events.size(), 4u);
    // Events carry their target as a 32-bit number, so the partner's window handle is cast the
    // same way before comparing.
    const std::int32_t target = std::int32_t(partner->wnd);
    EXPECT_EQ(events[0].code, 34);
    EXPECT_EQ(events[0].value, 0.0f);
    EXPECT_EQ(events[0].text, absolute(QStringLiteral("запись.wav")));
    EXPECT_EQ(events[1].code, 32);
    EXPECT_EQ(events[1].value, 2.0f);
    EXPECT_EQ(events[2].code, 33);
    EXPECT_EQ(events[2].value, 1.0f);
    EXPECT_EQ(events[3].code, 35);
    EXPECT_EQ(events[3].value, 0.0f);
    for (const auto& e : events) EXPECT_EQ(e.target, target);
    h().clearEvents();

    h().start();
    EXPECT_EQ(ops(), std::vector<QString>{}) << "hosted: no unit";
    put(c, FILE_NAME, Variant(QStringLiteral("запись.ana")));
    events = hostedEvents(c);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 34);
    EXPECT_EQ(events[0].text, QStringLiteral("запись.ana")) << "a put goes as put";
    h().clearEvents();
    // The same code 34 carries a different text by source: the put above arrives as the bare name,
    // while this name from contact 2 arrives with the current directory in front.
    const QString name = QStringLiteral("запись.dtu");
    const ValueRecord text = ValueRecord::text(&name);
    h().sendRecord(c, 2, &text);
    events = hostedEvents(c);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, 34);
    EXPECT_EQ(events[0].text, absolute(name)) << "the contact's name goes absolute";
    EXPECT_EQ(ops(), std::vector<QString>{});
}

TEST_F(FileGenerator, PersistedNames) {
    TestHost::Component& c = h().create(kProgId);
    // Name, gain and cycle all differ from their defaults, so a Load that restored nothing would
    // be noticed on the second component.
    put(c, FILE_NAME, Variant(QStringLiteral("запись.wav")));
    put(c, AMPLIFY, Variant(2.5f));
    put(c, CYCLE, Variant(false));
    put(c, NUMBER, Variant(std::int32_t(2)));
    put(c, SERIAL_NUMBER, Variant(std::int32_t(9)));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    // The names are the keys under which saved projects hold these values. Changing one would
    // leave existing projects without that setting.
    EXPECT_EQ(bag.find(QStringLiteral("Название файла для воспроизведения"))->toString(), QStringLiteral("запись.wav"));
    EXPECT_FALSE(bag.find(QStringLiteral("Цикличность воспроизведения"))->toBool());
    EXPECT_FALSE(bag.find(QStringLiteral("Включен ли сигнал"))->toBool());
    EXPECT_EQ(bag.find(QStringLiteral("Коэффициент усиления"))->toFloat(), 2.5f);
    EXPECT_EQ(bag.find(QStringLiteral("Номер генератора"))->toInt(), 2);
    EXPECT_EQ(bag.find(QStringLiteral("Серийный номер устройства"))->toInt(), 9);
    TestHost::Component& d = h().create(kProgId);
    ASSERT_EQ(persist(d)->Load(bag), S_OK);
    EXPECT_EQ(h().get(d, FILE_NAME).toString(), QStringLiteral("запись.wav"));
    EXPECT_EQ(h().get(d, AMPLIFY).toFloat(), 2.5f);
    EXPECT_FALSE(h().get(d, CYCLE).toBool());
    EXPECT_EQ(h().get(d, SERIAL_NUMBER).toInt(), 9);
}

// ---- played back ---------------------------------------------------------------------------------

struct Fixture {
    const char* file;
    // Points to one of the arrays in playback_fixtures and does not own it; count gives its
    // length.
    const float* samples;
    std::size_t count;
    // Samples per second of the file, so count / rate is its length in seconds.
    double rate;
    // GoogleTest finds this by its name and prints the file name for a failing parameter instead
    // of the raw bytes of the struct.
    friend void PrintTo(const Fixture& f, std::ostream* os) { *os << f.file; }
};

class Playback : public FileGenerator, public ::testing::WithParamInterface<Fixture> {
protected:
    void SetUp() override {
        FileGenerator::SetUp();
        server().setClock(flux::FluxClock::Stepped);
        server().advance(20.0);
        // The unit reads its time from the server, whose clock moves by advance() here. Both
        // therefore share one timeline, and what is written does not depend on the speed of the
        // machine.
        units().setClock([] { return flux::FluxServer::instance().serverTime(); });
        setSteppedSteadyTime(true);
    }
    // Server time goes on in 10 ms steps; the unit writes at each.
    void playFor(double seconds) {
        // Rounded because a quotient just below a whole number would lose a step if cut off; 0.15
        // s gives 15 steps.
        for (int i = 0; i < int(std::lround(seconds / 0.01)); ++i) {
            // The server moves first, so that the unit finds new time to fill when it is polled.
            // Steady time follows by the same 10 ms before pending messages are handled.
            server().advance(0.01);
            units().pollAll();
            advanceSteadyTime(10);
            processPending(5);
        }
    }
};

TEST_P(Playback, OutputIsTheGainTimesTheFileSamples) {
    const Fixture& fx = GetParam();
    TestHost::Component& c = h().create(kProgId);
    h().pushServerChannels(c);
    put(c, FILE_NAME, Variant(QString::fromUtf8(fx.file)));
    put(c, AMPLIFY, Variant(2.0f));
    put(c, CYCLE, Variant(false));
    put(c, ACTIVATE, Variant(true));
    h().start();
    playFor(0.1);
    const auto unit = dac();
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->fileError(), QString());
    // Channel names count from 1 while NUMBER counts from 0, so the default number 0 plays on this
    // channel.
    const std::int32_t index = server().indexOf(QStringLiteral("Генератор 1"));
    ASSERT_GE(index, 0);
    const std::int64_t origin = unit->origin(unit::dac::kFileKind);
    // The file once (not cyclic), then zeros: 0.1 s at the unit's rate.
    const std::int64_t played = std::int64_t(std::ceil(double(fx.count) / fx.rate * unit::dac::kDacRate));
    // The 200 samples past the end of the file are there to catch a repeat or a held last value.
    // The whole stretch must fit into the time played above.
    const std::int32_t n = std::int32_t(played + 200);
    std::vector<float> out(static_cast<std::size_t>(n));
    // readData takes the time of the last sample wanted. With the end at origin + n - 1, out[0] is
    // the sample at which the file began.
    ASSERT_EQ(server().readData(index, 0, double(origin + n - 1) / unit::dac::kDacRate, n, out.data()), 0);
    for (std::int32_t j = 0; j < n; ++j) {
        // The unit holds a file sample until the next is due and does not interpolate. For a file
        // at half the unit's rate, j = 0 and 1 give k = 0, and j = 2 and 3 give k = 1. The 1e-9
        // keeps a product such as 2.9999999999 from being floored to 2.
        const std::int64_t k = std::int64_t(std::floor(double(j) / unit::dac::kDacRate * fx.rate + 1e-9));
        const float want = k < std::int64_t(fx.count) ? 2.0f * fx.samples[k] : 0.0f;
        ASSERT_NEAR(out[std::size_t(j)], want, 1e-6f) << fx.file << " sample " << j;
    }
    h().stop();
}

TEST_P(Playback, CyclicPlaybackRepeatsTheFile) {
    const Fixture& fx = GetParam();
    TestHost::Component& c = h().create(kProgId);
    put(c, FILE_NAME, Variant(QString::fromUtf8(fx.file)));
    // A negative gain also checks that the signal is inverted.
    put(c, AMPLIFY, Variant(-0.5f));
    put(c, ACTIVATE, Variant(true));
    h().start();
    playFor(0.15);
    const auto unit = dac();
    ASSERT_TRUE(unit);
    const std::int32_t index = server().indexOf(QStringLiteral("Генератор 1"));
    ASSERT_GE(index, 0);
    const std::int64_t origin = unit->origin(unit::dac::kFileKind);
    // Two and a half passes of the file.
    const std::int32_t n = std::int32_t(std::ceil(2.5 * double(fx.count) / fx.rate * unit::dac::kDacRate));
    std::vector<float> out(static_cast<std::size_t>(n));
    ASSERT_EQ(server().readData(index, 0, double(origin + n - 1) / unit::dac::kDacRate, n, out.data()), 0);
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int64_t k = std::int64_t(std::floor(double(j) / unit::dac::kDacRate * fx.rate + 1e-9));
        // The remainder wraps k into the file: with 100 samples, k = 230 compares with sample 30.
        ASSERT_NEAR(out[std::size_t(j)], -0.5f * fx.samples[k % std::int64_t(fx.count)], 1e-6f)
            << fx.file << " sample " << j;
    }
}

using namespace playback_fixtures;
INSTANTIATE_TEST_SUITE_P(Files, Playback,
                         ::testing::Values(Fixture{"запись.ana", kAna, std::size(kAna), kAnaRate},
                                           Fixture{"запись.wav", kWav, std::size(kWav), kWavRate},
                                           Fixture{"запись.dtu", kDtu, std::size(kDtu), kDtuRate}),
                         [](const ::testing::TestParamInfo<Fixture>& i) {
                             // The suffix goes by position, so it must follow the order of the
                             // values above. GoogleTest wants unique names of plain letters and
                             // digits, which the file names are not; a fourth fixture would need
                             // its own branch here, or it would be a second "Table".
                             return std::string(i.index == 0 ? "Archive" : i.index == 1 ? "Wave" : "Table");
                         });

}   // namespace
