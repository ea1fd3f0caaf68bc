// The signal playback block through the test host on the stepped steady and
// data-server clocks: the commands it gives the playback program (the unit
// service's journal), pause and resume, the end of a recording, the restart of
// a program that keeps failing, and a signal archive played into the data server.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>
#include <Sync.h>

#include <kuv/codepage.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Reader.1");
// Property numbers run from 1 to 6 and are not the contact numbers: switching on is property 5 but
// contact 2, pausing is property 6 but contact 3. The tests use both ways in.
enum : DISPID { DIRECTORY = 1, VELOCITY, INFINITE, UNIT_VISIBLE, ACTIVATE, PAUSED };

// Index and value are added for SetParam, SetParamString and Run; other operations show just their
// name and text, so "Detach" stands alone.
QString describe(const unit::Call& c) {
    QString s = c.op;
    if (!c.text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(c.text);
    if (c.op.startsWith(QLatin1String("SetParam")) || c.op == QLatin1String("Run"))
        s += QStringLiteral(" %1 %2").arg(c.index).arg(c.value);
    return s;
}

std::vector<QString> texts(std::initializer_list<const char*> l) {
    std::vector<QString> out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

// A recorded channel of `count` float samples k * 0.5 at 1000 Hz, commented "Запись".
void writeArchive(const QString& folder, int channel, int count) {
    const char* lines[] = {"Запись COMMENT", "GAIN 1",  "ABSVOLT 1", "FRQ  1000", "TMI 0",    "FRL 0",
                           "FRH 500",        "FORMAT f2", "START  10:00:00.000", "DATE  01.02.2020", "MAXLEVEL 10",
                           "SENSE 1",        "AMPL 1",  "DC 0"};
    QByteArray anp;
    for (const char* l : lines) anp += toAnsi(QString::fromUtf8(l)) + "\r\n";
    QByteArray ana;
    for (int k = 0; k < count; ++k) {
        // Sample k holds k * 0.5, so a value read back tells which sample it was: 50.0 is sample
        // 100.
        const float v = float(k) * 0.5f;
        ana.append(reinterpret_cast<const char*>(&v), 4);
    }
    QFile a(folder + QString::asprintf("/sig%04d.anp", channel)), b(folder + QString::asprintf("/sig%04d.ana", channel));
    // A failed ASSERT leaves this helper but not the calling test. Both files are closed when the
    // function returns, so the data is written out before anything is played.
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && a.write(anp) == anp.size());
    ASSERT_TRUE(b.open(QIODevice::WriteOnly) && b.write(ana) == ana.size());
}

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        units().setManualClock(0);
        setSteppedSteadyTime(true);
        flux::FluxServer::instance().setClock(flux::FluxClock::Stepped);
        registerComponentModule(QStringLiteral("KuvReader"));
        block = &host.create(kProgId);
        // Drops whatever creating the block put in the journal, so that a test's first calls()
        // starts from nothing.
        units().clearJournal();
    }
    void TearDown() override {
        host.destroy(*block);
        units().reset();
        flux::FluxServer::instance().configure(flux::FluxConfig::builtIn());
        setSteppedSteadyTime(false);
    }
    // Handles pending messages first, then empties the journal, so a second call in a row shows
    // just what happened in between.
    std::vector<QString> calls() {
        processPending(10);
        std::vector<QString> out;
        for (const auto& e : units().journal())
            if (e.call.op != QLatin1String("GetWorkState") && e.call.op != QLatin1String("GetState") &&
                e.program.compare(QLatin1String(unit::kPlaybackUnit), Qt::CaseInsensitive) == 0 || e.program.isEmpty())
                out.push_back(describe(e.call));
        units().clearJournal();
        return out;
    }
    // Moves in steps of 100 ms and handles messages after each, so that a tick is served at its
    // own time instead of several falling together in one big jump. A time that is not a multiple
    // of 100 is rounded up.
    void steady(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 100) {
            advanceSteadyTime(100);
            processPending();
        }
    }
    std::shared_ptr<unit::PlaybackProgram> program() {
        return units().program<unit::PlaybackProgram>(QLatin1String(unit::kPlaybackUnit));
    }
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*block, id, v), S_OK); }

    TestHost host;
    TestHost::Component* block = nullptr;
};

} // namespace

TEST_F(Reader, RegistersWithItsContactsAndDefaults) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Воспроизведение сигналов"));
    const auto& c = announced(host, host.create(kProgId, false));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Директория"));
    EXPECT_EQ(c.at(1).contactType, IN_STRING);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(c.at(3).name, QStringLiteral("Приостанов"));
    EXPECT_FLOAT_EQ(c.at(3).y, 0.75f);
    EXPECT_TRUE(host.get(*block, VELOCITY).toBool());
    for (DISPID id : {INFINITE, UNIT_VISIBLE, ACTIVATE, PAUSED}) EXPECT_FALSE(host.get(*block, id).toBool()) << id;
    EXPECT_NE(GetDlgItem(block->wnd, 1001), HWND(0));
    EXPECT_TRUE(calls().empty());
}

TEST_F(Reader, SwitchingOnPausingAndOffGiveTheCommandSequences) {
    put(DIRECTORY, Variant(QStringLiteral("/data/rec")));
    put(ACTIVATE, Variant(true));
    EXPECT_TRUE(calls().empty()) << "outside a run only the flag changes";
    host.start();   // switched on in design: playing starts with the run
    // The speed flag is sent inverted: VELOCITY is on by default and goes out as "SetParam 1 0",
    // while switching it off below gives "SetParam 1 1". INFINITE is sent as it is, in parameter
    // 2.
    EXPECT_EQ(calls(), texts({"Attach \"KuvReader\"", "Run 0 0", "SetParamString \"/data/rec\" 0 0", "SetParam 1 0",
                              "SetParam 2 0"}));
    // The play command, 255, comes three seconds after the start: nothing at 2900 ms, then the
    // command at 3000 ms.
    steady(2900);
    EXPECT_TRUE(calls().empty());
    steady(100);
    EXPECT_EQ(calls(), texts({"SetParam 255 0"}));
    put(ACTIVATE, Variant(true));
    EXPECT_TRUE(calls().empty()) << "the same state does nothing";

    put(PAUSED, Variant(true));
    put(PAUSED, Variant(false));
    put(INFINITE, Variant(true));
    put(VELOCITY, Variant(false));
    // A null record changes nothing and sends nothing, so the expected list has one folder
    // command, from the record below.
    host.sendRecord(*block, 1, nullptr);
    QString dir = QStringLiteral("/data/other");
    ValueRecord r;
    r.type = RECORD_TEXT;
    // The record carries a pointer to the local string, which therefore has to live until
    // sendRecord returns.
    r.payload.pointer = &dir;
    host.sendRecord(*block, 1, &r);
    EXPECT_EQ(calls(), texts({"SetParam 256 0", "SetParam 255 0", "SetParam 2 1", "SetParam 1 1",
                              "SetParamString \"/data/other\" 0 0"}));
    EXPECT_EQ(host.get(*block, DIRECTORY).toString(), dir);

    host.sendLong(*block, 2, 0);
    EXPECT_EQ(calls(), texts({"SetParam 127 0", "Detach"}));
    // On again while paused: play, then pause.
    put(PAUSED, Variant(true));
    host.sendLong(*block, 2, 1);
    steady(3000);
    const auto on = calls();
    // Guards the index size() - 2 below. Just the last two calls are compared, since the attach
    // and the settings come before them.
    ASSERT_GE(on.size(), 2u);
    EXPECT_EQ(on[on.size() - 2], QStringLiteral("SetParam 255 0"));
    EXPECT_EQ(on.back(), QStringLiteral("SetParam 256 0"));
    host.stop();
    EXPECT_EQ(calls(), texts({"SetParam 127 0", "Detach"}));
    EXPECT_TRUE(host.get(*block, ACTIVATE).toBool()) << "kept for the next run";
}

TEST_F(Reader, ARecordingIsPlayedIntoTheDataServerAndItsEndSwitchesOff) {
    QTemporaryDir dir;
    // 250 samples at 1000 Hz last 0.25 s: the first advance of 0.1 s stays inside the recording,
    // and the further 0.2 s passes its end.
    writeArchive(dir.path(), 1, 250);
    flux::FluxServer& server = flux::FluxServer::instance();
    server.advance(5.0);
    put(DIRECTORY, Variant(dir.path()));
    put(VELOCITY, Variant(false));   // normal speed
    host.start();
    host.sendLong(*block, 2, 1);
    steady(3000);
    auto p = program();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->playing());
    const std::int32_t index = server.indexOf(QStringLiteral("Запись"));
    ASSERT_GE(index, 0) << "the recording's output channel";
    server.advance(0.1);
    // The server's clock alone does not move the recording; the program is polled so that it takes
    // up the new time.
    units().pollAll();
    std::vector<float> got(100);
    // The 100 values end at the channel's current time, so they are samples 1 to 100 and not 0 to
    // 99; hence k + 1 in the comparison.
    ASSERT_EQ(server.readData(index, 0, server.channelTime(index), 100, got.data()), 0);
    for (int k = 0; k < 100; ++k) ASSERT_FLOAT_EQ(got[std::size_t(k)], float(k + 1) * 0.5f) << k;
    calls();
    server.advance(0.2);
    units().pollAll();
    processPending(10);
    // Reaching the end clears the switch itself, unlike host.stop(), which leaves it on for the
    // next run.
    EXPECT_FALSE(host.get(*block, ACTIVATE).toBool()) << "the recording ended";
    EXPECT_EQ(calls(), texts({"SetParam 127 0", "Detach"}));
    EXPECT_LT(server.indexOf(QStringLiteral("Запись")), 0) << "its channel went with the play";
}

TEST_F(Reader, AProgramThatKeepsFailingIsRestartedAfterTenTicks) {
    QTemporaryDir empty;   // nothing to play: the program reports that it does not work
    put(DIRECTORY, Variant(empty.path()));
    put(INFINITE, Variant(true));
    host.start();
    host.sendLong(*block, 2, 1);
    // Three seconds bring the block up to its play command; the commands sent so far are then
    // dropped, so that the failing ticks are counted from here.
    steady(3000);
    calls();
    steady(10000);
    EXPECT_TRUE(calls().empty()) << "ten failing ticks are tolerated";
    // With one tick a second, this is the eleventh failing tick, the first one beyond the
    // tolerated ten.
    steady(1000);
    const auto restart = calls();
    // The restart stops, detaches and attaches again in this order. More calls must follow the
    // attach, but their content is not compared here.
    ASSERT_GE(restart.size(), 4u);
    EXPECT_EQ(restart[0], QStringLiteral("SetParam 127 0"));
    EXPECT_EQ(restart[1], QStringLiteral("Detach"));
    EXPECT_EQ(restart[2], QStringLiteral("Attach \"KuvReader\""));
}
