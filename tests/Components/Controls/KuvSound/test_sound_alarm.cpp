// The sound alarm through the test host and the recording sink of the audio
// output: what each command queues, the loop on the stepped clock, the stop, the
// one sound of the module, files that cannot be played, and the close.
#include <component_rig.h>
#include <test_paths.h>
#include <test_threads.h>

#include <kuv/module.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/sound.h>
#include <kuv/systemclock.h>
#include <kuv/wavfile.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives the alarm the way its host does and compares the sounds it queues, in order, with short
// strings of letters. The fixture gives each test one running alarm set to the first file and a
// steady clock that moves only when told to. A test sends a number to contact 1, steps the clock,
// then reads what the recorder collected; reading also empties it, so a string covers just what
// happened since the previous one and the order of the checks matters. The last test needs no
// fixture and looks at the module's registration.
const QString kProgId = QStringLiteral("KUV.Sound.1");
enum : DISPID { ID_FILENAME = 1, ID_LOOP = 2 };

// What the recorder saw, one letter per event: P a copy of the first file, Q of the
// second, T the tone, S a stop.
class SoundAlarm : public ::testing::Test {
protected:
    // The clock is switched to steps before the alarm is created, so no timing here depends on
    // real time. The two files differ in rate, length and sample value, which is how heard() tells
    // them apart.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvSound"));
        ASSERT_TRUE(dir.isValid());
        first = write(QStringLiteral("тревога.wav"), std::vector<std::int16_t>(8000, 1000), 16000);   // 500 ms
        second = write(QStringLiteral("second.wav"), std::vector<std::int16_t>(2400, -7), 8000);     // 300 ms
        setSteppedSteadyTime(true);
        alarm = &host.create(kProgId);
        put(ID_FILENAME, Variant(first));
        host.start();
    }
    // This also runs after an ASSERT has left a test early, so neither the message handler nor the
    // stepped clock leaks into the next test.
    void TearDown() override {
        qInstallMessageHandler(nullptr);
        setSteppedSteadyTime(false);
    }

    QString write(const QString& name, const std::vector<std::int16_t>& samples, std::uint32_t rate) {
        const QString path = QDir(dir.path()).filePath(name);
        // The file is closed when f goes out of scope, so the data are complete before the path
        // reaches an alarm.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(makeWav(samples, 1, rate, 16));
        return path;
    }
    // Without c the value goes to the fixture's alarm. A failed ASSERT returns from this helper
    // only; the calling test carries on.
    void put(DISPID id, const Variant& v, TestHost::Component* c = nullptr) {
        ASSERT_EQ(host.put(c ? *c : *alarm, id, v), S_OK) << id;
    }
    void pulse(std::int32_t v, TestHost::Component* c = nullptr) { host.sendLong(c ? *c : *alarm, 1, v); }
    // Whatever became due is handled in the one processPending() after the jump. A large step
    // therefore looks to the alarm like a window thread that stalled for that long.
    void step(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    // The size is compared before samples[0] is read, so an empty copy ends as '?' and not as a
    // read out of range. A sound with an unexpected rate, length or pitch also becomes '?' and
    // fails the comparison.
    std::string heard() {
        std::string out;
        for (const SoundEvent& e : rec.events()) {
            if (e.kind == SoundEvent::Stop) out += 'S';
            else if (e.kind == SoundEvent::Tone) out += (e.frequency == 800 && e.durationMs == 250) ? 'T' : '?';
            else if (e.sampleRate == 16000 && e.samples.size() == 8000 && e.samples[0] == 1000) out += 'P';
            else if (e.sampleRate == 8000 && e.samples.size() == 2400 && e.samples[0] == -7) out += 'Q';
            else out += '?';
        }
        rec.clear();
        return out;
    }

    // Members are destroyed in reverse order, so the directory with the files goes only after the
    // host and its alarms.
    QTemporaryDir dir;
    QString first, second;
    TestHost host;
    TestHost::Component* alarm = nullptr;
    SoundRecorder rec;
};

// qInstallMessageHandler takes a plain function, which cannot carry a vector along, so this
// pointer tells it where to write. While it is null, warnings are dropped.
std::vector<QString>* g_warnings = nullptr;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && g_warnings) g_warnings->push_back(text);
}

} // namespace

TEST_F(SoundAlarm, APulseOfOnePlaysTheFileOnceAndAnyOtherValueStopsIt) {
    struct Case { const char* what; std::int32_t word, type; const char* heard; };
    // The rows run on one alarm, each from the state the row before left. Value and type both
    // count: 1.0f is the word 0x3F800000, or 1065353216, and the word 1 read as a float is about
    // 1.4e-45. An S is recorded even when nothing is playing, as in the first row.
    const Case cases[] = {
        {"1 plays, replacing what played", 1, VT_KUV_LONG, "SP"},
        {"1 again: from the start", 1, VT_KUV_LONG, "SP"},
        {"0 stops", 0, VT_KUV_LONG, "S"},
        {"2 stops", 2, VT_KUV_LONG, "S"},
        {"-1 stops", -1, VT_KUV_LONG, "S"},
        {"the bits of 1.0 stop", floatBits(1.0f), VT_KUV_FLOAT, "S"},
        {"the word 1 as a float stops", 1, VT_KUV_FLOAT, "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.sendValue(*alarm, 1, c.word, c.type);
        EXPECT_EQ(heard(), c.heard);
    }
    pulse(1);
    EXPECT_EQ(heard(), "SP");
    // Six steps make 1500 ms, three times the length of the file. A sound that reaches its own end
    // records no stop either.
    for (int i = 0; i < 6; ++i) step(250);
    EXPECT_EQ(heard(), "") << "once: nothing follows";
    host.sendLong(*alarm, 2, 1);   // the property-manager contact
    EXPECT_EQ(heard(), "");

    host.stop();
    for (std::int32_t v : {1, 0, 2}) pulse(v);
    EXPECT_EQ(heard(), "") << "outside a run nothing is taken";
}

TEST_F(SoundAlarm, ALoopRepeatsWithoutAGapUntilAStopAndOutlivesTheRun) {
    put(ID_LOOP, Variant(true));
    EXPECT_TRUE(host.get(*alarm, ID_LOOP).toBool());
    // Two copies are queued at once, 1000 ms of sound. When the first ends at 500 ms a third is
    // added, so one copy stays in reserve and no gap can be heard.
    pulse(1);
    EXPECT_EQ(heard(), "SPP") << "one copy plays, the next waits behind it";
    step(250);
    EXPECT_EQ(heard(), "");
    step(250);
    EXPECT_EQ(heard(), "P");
    for (int i = 0; i < 8; ++i) step(250);
    EXPECT_EQ(heard(), "PPPP") << "one copy per 500 ms";

    host.stop();
    step(500);
    EXPECT_EQ(heard(), "P") << "the switch to design leaves the loop alone";
    pulse(0);
    step(500);
    EXPECT_EQ(heard(), "P") << "and a stop outside a run is not taken";

    host.start();
    pulse(0);
    EXPECT_EQ(heard(), "S");
    for (int i = 0; i < 8; ++i) step(250);
    EXPECT_EQ(heard(), "") << "stopped";

    // A stalled window thread: the copies missed are not heaped up.
    pulse(1);
    EXPECT_EQ(heard(), "SPP");
    // Ten copies' worth of time passes in one jump and both queued copies run out. A fresh pair is
    // queued, as at the start, and the next step is back to one copy per 500 ms.
    advanceSteadyTime(5000);
    processPending();
    EXPECT_EQ(heard(), "PP");
    step(500);
    EXPECT_EQ(heard(), "P");
}

TEST_F(SoundAlarm, TheModulePlaysOneSoundAtATime) {
    // This alarm is added after the start() in SetUp, hence the second start() before it gets a
    // pulse.
    TestHost::Component* other = &host.create(kProgId);
    put(ID_FILENAME, Variant(second), other);
    host.start();
    put(ID_LOOP, Variant(true));
    pulse(1);
    EXPECT_EQ(heard(), "SPP");
    pulse(1, other);
    EXPECT_EQ(heard(), "SQ") << "the other's sound replaces the loop";
    // These 2000 ms cover four periods of the loop, so a repeat still pending for the first alarm
    // would show as a P.
    for (int i = 0; i < 8; ++i) step(250);
    EXPECT_EQ(heard(), "") << "and the loop is over";

    pulse(1);
    EXPECT_EQ(heard(), "SPP");
    // The alarm that gets the 0 is not the one that started the loop.
    pulse(0, other);
    EXPECT_EQ(heard(), "S") << "any alarm's stop stops the module's sound";
    step(500);
    EXPECT_EQ(heard(), "");

    pulse(1);
    EXPECT_EQ(heard(), "SPP");
    host.destroy(*other);
    step(500);
    EXPECT_EQ(heard(), "P") << "closing another alarm leaves the loop alone";
}

TEST_F(SoundAlarm, ClosingEndsItsLoopAndLeavesNoThread) {
    // Counted with the alarm running but before its first sound, so a thread started for playing
    // would raise the later count.
    const int before = threadCount();
    put(ID_LOOP, Variant(true));
    pulse(1);
    EXPECT_EQ(heard(), "SPP");
    step(500);
    EXPECT_EQ(heard(), "P");
    // The handle is copied because alarm points to a destroyed component after the next line. From
    // there on the helpers are given another component explicitly.
    const HWND w = alarm->wnd;
    host.destroy(*alarm);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(heard(), "S") << "the loop does not survive its alarm";
    for (int i = 0; i < 8; ++i) step(250);
    EXPECT_EQ(heard(), "");
    EXPECT_EQ(threadCount(), before) << "no thread of its own";

    // A sound played once is left to end by itself.
    TestHost::Component& once = host.create(kProgId);
    put(ID_FILENAME, Variant(second), &once);
    host.start();
    pulse(1, &once);
    EXPECT_EQ(heard(), "SQ");
    host.destroy(once);
    EXPECT_EQ(heard(), "");
}

TEST_F(SoundAlarm, AFileThatCannotBePlayedIsLoggedAndATonePlaysInstead) {
    std::vector<QString> warnings;
    g_warnings = &warnings;
    qInstallMessageHandler(keepWarnings);
    QFile broken(QDir(dir.path()).filePath(QStringLiteral("broken.wav")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The length is given because the data contain zero bytes; as a C string they would end after
    // five. The RIFF and WAVE marks are in place, so reading gets as far as the search for a
    // format chunk.
    broken.write(QByteArray("RIFF\x10\0\0\0WAVEjunk", 16));
    broken.close();
    struct Case { QString name; const char* reason; };
    const Case cases[] = {
        {QDir(dir.path()).filePath(QStringLiteral("нет.wav")), "the file does not exist"},
        {broken.fileName(), "no format chunk"},
        {QString(), "no file name"},
        {dir.path(), "not a file"},
    };
    // The sound of a loop before is not what plays next.
    put(ID_LOOP, Variant(true));
    pulse(1);
    EXPECT_EQ(heard(), "SPP");
    // The loop of the first file is still running here. Its S comes with the first pulse below, so
    // a file that cannot be played still ends the old sound before the tone.
    put(ID_LOOP, Variant(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        warnings.clear();
        put(ID_FILENAME, Variant(c.name));
        pulse(1);
        EXPECT_EQ(heard(), "ST");
        // An ASSERT, because the next lines read element 0.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.reason))) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("a tone instead")));
        EXPECT_TRUE(warnings[0].contains(host.get(*alarm, DISPID_KUV_CAPTION).toString()));
    }
    // Looped: the tone and a pause as long, over and over.
    put(ID_LOOP, Variant(true));
    // The file name is still the last bad one, the directory. A 250 ms tone and a 250 ms pause
    // make a period of 500 ms, and unlike a looped file no second sound is queued ahead, so one T
    // is heard and not two.
    pulse(1);
    EXPECT_EQ(heard(), "ST");
    step(250);
    EXPECT_EQ(heard(), "");
    step(250);
    EXPECT_EQ(heard(), "T");
    step(500);
    EXPECT_EQ(heard(), "T");
    pulse(0);
    step(500);
    EXPECT_EQ(heard(), "S");
    // The vector is local to this test, while the handler stays installed until TearDown.
    g_warnings = nullptr;
}

TEST_F(SoundAlarm, NamesAreTakenAgainstTheCurrentDirectoryAndLinuxPathsAreAbsolute) {
    ASSERT_TRUE(setWinCurrentDirectory(toWindows(dir.path())));
    const QString posix = QDir(dir.path()).filePath(QStringLiteral("second.wav"));
    // Each of these names must lead to the second file. A name that was ignored would give P, the
    // file set in SetUp, and one that was not found would give T. No folder "sub" is created, so
    // "sub\\..\\" has to be folded away as text before the file is opened.
    const QString cases[] = {
        QStringLiteral("second.wav"),
        QStringLiteral(".\\second.wav"),
        QStringLiteral("sub\\..\\second.wav"),
        toWindows(posix),
        posix,                                              // "/tmp/..."
        QStringLiteral("Z:") + posix,                       // "Z:/tmp/...", drive Z is "/"
    };
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        put(ID_FILENAME, Variant(name));
        pulse(1);
        EXPECT_EQ(heard(), "SQ");
    }
    setWinCurrentDirectory(QString());
}

TEST_F(SoundAlarm, ContactsAndTheStoredFileName) {
    TestHost::Component& d = host.create(kProgId, false);
    const auto& c = announced(host, d);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Команда на сигнализацию"));
    EXPECT_EQ(c.at(1).contactType, IN_BOOL);
    EXPECT_EQ(c.at(2).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Звуковая сигнализация_")));

    // Nothing is played here, so the file need not exist. The text must come back as typed,
    // backslashes included, and not as a Linux path.
    put(ID_FILENAME, Variant(QStringLiteral("C:\\Звуки\\сирена.wav")), &d);
    // Set against its default, so that the false read after loading shows the flag did not travel
    // through the bag.
    put(ID_LOOP, Variant(true), &d);
    PropertyBag bag;
    ASSERT_EQ(persist(d)->Save(bag), S_OK);
    const Variant* stored = bag.find(QStringLiteral("Имя файла"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toString(), QStringLiteral("C:\\Звуки\\сирена.wav"));
    for (const auto& [name, value] : bag.items())
        EXPECT_FALSE(name == QStringLiteral("FlagLoopSound") || name.startsWith(QStringLiteral("Многократное")));

    TestHost::Component& loaded = host.create(kProgId, false);
    ASSERT_EQ(persist(loaded)->Load(bag), S_OK);
    EXPECT_EQ(host.get(loaded, ID_FILENAME).toString(), QStringLiteral("C:\\Звуки\\сирена.wav"));
    EXPECT_FALSE(host.get(loaded, ID_LOOP).toBool()) << "the loop flag is the host's to keep";
}

TEST(SoundAlarmModule, RegistersItsProgIdAndTheToolListsIt) {
    registerComponentModule(QStringLiteral("KuvSound"));
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->progId, kProgId) << "the spelling \"KUV.\" is kept";
    EXPECT_EQ(rec->displayName, QStringLiteral("Звуковая сигнализация"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Звуковая сигнализация"));
    EXPECT_EQ((std::pair{a, b}), (std::pair{1, 0}));
    QProcess tool;
    // The tool is a process of its own, so its list cannot come from the ClassRegistry object used
    // above.
    tool.start(test::binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    // The tab makes the match cover the whole ProgID: "KUV.Sound.10" would not pass. In the next
    // check the 1 and 0 are the two numbers getCompInfo returned.
    EXPECT_TRUE(listed.contains(kProgId + u'\t')) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvSound.so\tЗвуковая сигнализация\t1\t0"))) << listed.toStdString();
}
