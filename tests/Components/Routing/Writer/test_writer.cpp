// The channel recording block through the test host: the channel selection and
// the command sequence it gives the recording program "writer" (the unit
// service's journal), the limits, design-mode switching, live changes, the
// program's state reports and restarts.
#include <component_rig.h>
#include <test_host.h>

#include <Flux.h>
#include <UnitPrograms.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.WriterCtrl.1");
// The numbers follow from the order: CHANNEL_LIST is 2 and PREAMBLE is 7. A name inserted in the
// middle would shift the rest and make the tests address other properties.
enum : DISPID { DURATION = 1, CHANNEL_LIST, EXCLUDE_LIST, INFINITE, UNIT_VISIBLE, ACTIVATE, PREAMBLE };

// One call as the tests write it: the op, a name in quotes, a parameter's number and value.
QString describe(const unit::Call& c) {
    // Number and value are added for SetParam calls and Run alone. A call thus reads as Attach
    // "writer", SetParam 3 -2 or Detach, which is the form the expected lists use.
    QString s = c.op;
    if (!c.text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(c.text);
    if (c.op.startsWith(QLatin1String("SetParam")) || c.op == QLatin1String("Run"))
        s += QStringLiteral(" %1 %2").arg(c.index).arg(c.value);
    return s;
}

// Each test changes the block through put() or a contact and then compares calls() with the
// expected commands. Because calls() empties the journal, each comparison covers just what
// happened since the previous one.
class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        units().reset();
        // The manual clock starts at 0, so a recording ends when a test advances the time and not
        // while it runs.
        units().setManualClock(0);
        setChannels({"ch1", "ch2", "ch3"});
        registerComponentModule(QStringLiteral("KuvWriter"));
        block = &host.create(kProgId);
        // Commands given while the block was created are discarded, so the first look in a test
        // starts from nothing.
        units().clearJournal();
    }
    void TearDown() override { units().reset(); }

    // The order matters: the selection commands use positions in this list counted from 1. Calling
    // it again replaces the whole configuration, which can give a channel another number.
    static void setChannels(std::initializer_list<const char*> names) {
        flux::FluxConfig config;
        for (const char* n : names) {
            flux::FluxChannelConfig c;
            c.name = QString::fromUtf8(n);
            config.channels.push_back(c);
        }
        flux::FluxServer::instance().configure(config);
    }
    // What the block asked of the recording program since the last look, one text a call.
    std::vector<QString> calls() {
        // Messages are handled first, so that commands triggered by a posted message are included.
        // Entries without a program name are kept too, next to those of the writer. Tests also
        // call this just to throw away commands they do not check.
        processPending(10);
        std::vector<QString> out;
        for (const auto& e : units().journal())
            if (e.program.compare(QLatin1String(unit::kWriter), Qt::CaseInsensitive) == 0 || e.program.isEmpty())
                out.push_back(describe(e.call));
        units().clearJournal();
        return out;
    }
    // The program is looked up anew on each call, so after a restart this gives the new instance
    // and not the one seen before.
    std::shared_ptr<unit::WriterProgram> program() { return units().program<unit::WriterProgram>(QLatin1String(unit::kWriter)); }
    // A failing ASSERT in this helper leaves the helper, not the test that called it, so the test
    // runs on with the old value.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*block, id, v), S_OK); }

    TestHost host;
    TestHost::Component* block = nullptr;
};

std::vector<QString> texts(std::initializer_list<const char*> l) {
    std::vector<QString> out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

// The start sequence for a selection and the default parameters.
std::vector<QString> startSequence(std::initializer_list<const char*> selection, const char* preamble = "0",
                                   const char* duration = "100", const char* continuous = "0") {
    // The order is part of what is checked: attach and run first, then parameter 3 once for each
    // channel, then preamble (1), duration (2) and the continuous switch (5). Parameter 255 closes
    // the sequence.
    std::vector<QString> out = texts({"Attach \"writer\"", "Run 0 0"});
    for (const char* s : selection) out.push_back(QStringLiteral("SetParam 3 %1").arg(QString::fromUtf8(s)));
    out.push_back(QStringLiteral("SetParam 1 %1").arg(QString::fromUtf8(preamble)));
    out.push_back(QStringLiteral("SetParam 2 %1").arg(QString::fromUtf8(duration)));
    out.push_back(QStringLiteral("SetParam 5 %1").arg(QString::fromUtf8(continuous)));
    out.push_back(QStringLiteral("SetParam 255 0"));
    return out;
}

const std::vector<QString> kStopSequence = texts({"SetParam 127 0", "Detach"});

} // namespace

TEST_F(Writer, RegistersWithItsContactsDefaultsAndHiddenControls) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Запись каналов"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);

    // A second block is created in the design view for its contacts; the properties below are read
    // from the block made in SetUp.
    const auto& c = announced(host, host.create(kProgId, false));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Включение и выключение записи сигналов"));
    EXPECT_EQ(c.at(1).contactType, IN_BOOL);
    EXPECT_FLOAT_EQ(c.at(1).y, 2.0f / 3.0f);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Каналы"));
    EXPECT_EQ(c.at(2).contactType, IN_POLYSIGNAL);
    EXPECT_FLOAT_EQ(c.at(2).y, 1.0f / 3.0f);
    EXPECT_EQ(c.at(3).contactType, IN_MANAGE);

    EXPECT_EQ(host.get(*block, DURATION).toFloat(), 100.0f);
    EXPECT_EQ(host.get(*block, PREAMBLE).toFloat(), 0.0f);
    EXPECT_EQ(host.get(*block, CHANNEL_LIST).toString(), QString());
    for (DISPID id : {INFINITE, UNIT_VISIBLE, ACTIVATE}) EXPECT_FALSE(host.get(*block, id).toBool()) << id;
    EXPECT_NE(GetDlgItem(block->wnd, 1001), HWND(0)) << "the unit control";
    EXPECT_NE(GetDlgItem(block->wnd, 1002), HWND(0)) << "the data-server control";
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(block->wnd, 1002)));
    // The unit control exists from the start, yet the recording program must not hear of it before
    // the block is switched on.
    EXPECT_TRUE(calls().empty()) << "nothing is attached before a recording starts";
}

TEST_F(Writer, DurationAndPreambleAreLimitedWhenStored) {
    struct Case {
        DISPID id;
        float in, stored;
    };
    // The duration has the lower limit 10, the preamble the range 0 to 1250, and values on the
    // limit stay as they are. NaN has rows of its own, since comparisons with it are false and a
    // plain range check could let it through; it becomes the lower limit.
    const Case cases[] = {
        {DURATION, 5, 10},         {DURATION, 10, 10},      {DURATION, 250.5f, 250.5f},
        {DURATION, std::nanf(""), 10}, {PREAMBLE, 2000, 1250}, {PREAMBLE, -1, 0},
        {PREAMBLE, 1250, 1250},    {PREAMBLE, 3.5f, 3.5f},  {PREAMBLE, std::nanf(""), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in);
        put(k.id, Variant(k.in));
        EXPECT_EQ(host.get(*block, k.id).toFloat(), k.stored);
    }
    EXPECT_TRUE(calls().empty()) << "not recording: nothing passed on";
}

TEST_F(Writer, TheSelectionFollowsNamesAndExcludeWords) {
    struct Case {
        const char* list;
        const char* exclude;
        std::initializer_list<const char*> selection;
    };
    // A negative number takes a channel out, a positive one puts it in; those taken out come
    // first, each group in channel order. An exclude word works anywhere in the name: with list
    // "ch1;ch2" and word "2", ch2 is listed but dropped and ch3 is not listed, which gives -2, -3,
    // 1. Empty parts between semicolons are ignored; an empty exclude word would otherwise occur
    // in every name.
    const Case cases[] = {
        {"ch1;ch2", "2", {"-2", "-3", "1"}},
        {"", "2", {"-2", "1", "3"}},          // empty list: every channel without an exclude word
        {"", "", {"1", "2", "3"}},
        {"ch3;ch1", "", {"-2", "1", "3"}},    // channel order, not list order
        {"CH1;ch", "", {"-1", "-2", "-3"}},   // names match exactly, case and all
        {";ch2;;ch3;", "x;;3", {"-1", "-3", "2"}},
        {"ch1;ch2;ch3", "h", {"-1", "-2", "-3"}},
    };
    host.start();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.list) + " / " + k.exclude);
        put(CHANNEL_LIST, Variant(QString::fromUtf8(k.list)));
        put(EXCLUDE_LIST, Variant(QString::fromUtf8(k.exclude)));
        // The host runs but the block is switched off, so changed lists are stored and nothing is
        // sent. The selection is worked out when the block is switched on.
        EXPECT_TRUE(calls().empty());
        put(ACTIVATE, Variant(true));
        EXPECT_EQ(calls(), startSequence(k.selection));
        put(ACTIVATE, Variant(false));
        EXPECT_EQ(calls(), kStopSequence);
    }
    setChannels({});
    put(ACTIVATE, Variant(true));
    EXPECT_EQ(calls(), startSequence({})) << "a server without channels: no selection";
}

TEST_F(Writer, SwitchedOnAtDesignItStartsWithEveryRun) {
    put(PREAMBLE, Variant(2.0f));
    put(DURATION, Variant(30.0f));
    // A long on contact 1 sets the same switch as the ACTIVATE property. In design mode it is
    // merely remembered.
    host.sendLong(*block, 1, 1);
    EXPECT_TRUE(host.get(*block, ACTIVATE).toBool());
    EXPECT_TRUE(calls().empty()) << "at design nothing starts";

    // Two runs show that stopping the host ends the recording but leaves the switch on, so the
    // next start records again without a new signal.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        host.start();
        EXPECT_EQ(calls(), startSequence({"1", "2", "3"}, "2", "30"));
        ASSERT_TRUE(program());
        EXPECT_TRUE(program()->recording());
        EXPECT_EQ(program()->recordedChannels(), (std::vector<std::int32_t>{1, 2, 3}));
        host.stop();
        EXPECT_EQ(calls(), kStopSequence);
        EXPECT_TRUE(host.get(*block, ACTIVATE).toBool()) << "the switch stays on";
    }

    host.sendLong(*block, 1, 0);
    host.start();
    // The switch was turned off while the host was stopped, so this start sends nothing.
    EXPECT_TRUE(calls().empty());
    host.sendLong(*block, 1, 7);
    EXPECT_EQ(calls(), startSequence({"1", "2", "3"}, "2", "30")) << "any value but 0 switches on";
    // The block compares states, not values: 7 and 1 both mean on, so the second one brings no new
    // start sequence.
    host.sendLong(*block, 1, 1);
    EXPECT_TRUE(calls().empty()) << "the same state again sends nothing";
    put(ACTIVATE, Variant(true));
    EXPECT_TRUE(calls().empty());
    host.sendLong(*block, 1, 0);
    EXPECT_EQ(calls(), kStopSequence);
    host.sendLong(*block, 1, 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Writer, ChangesWhileRecordingArePassedOnAtOnce) {
    host.start();
    put(ACTIVATE, Variant(true));
    calls();
    // Out-of-range values are limited before they are passed on: 5 is sent as 10, and 2000 below
    // as 1250.
    put(DURATION, Variant(5.0f));
    put(PREAMBLE, Variant(2000.0f));
    put(INFINITE, Variant(true));
    put(UNIT_VISIBLE, Variant(true));
    SendMessage(block->wnd, WM_KUV_SERVICE_MODE, 0, 0);
    // Five actions give exactly five commands in the same order. The last two are both Run: one
    // for the visible switch, one for the service mode message.
    EXPECT_EQ(calls(), texts({"SetParam 2 10", "SetParam 1 1250", "SetParam 5 1", "Run 1 1", "Run 0 0"}));
    // A text on contact 2 replaces the channel list. The whole selection is sent again, including
    // the channels to take out, because the program keeps what it was told before.
    host.sendText(*block, 2, QStringLiteral("ch2"));
    EXPECT_EQ(host.get(*block, CHANNEL_LIST).toString(), QStringLiteral("ch2"));
    EXPECT_EQ(calls(), texts({"SetParam 3 -1", "SetParam 3 -3", "SetParam 3 2"}));
    // The list names ch2 alone and the exclude word now drops it, so no channel is left. The
    // recording itself goes on; no stop sequence is sent.
    put(EXCLUDE_LIST, Variant(QStringLiteral("2")));
    EXPECT_EQ(calls(), texts({"SetParam 3 -1", "SetParam 3 -2", "SetParam 3 -3"}));
    EXPECT_TRUE(program()->recordedChannels().empty());
    EXPECT_EQ(program()->duration(), 10.0);
    EXPECT_EQ(program()->preamble(), 1250.0);
    EXPECT_TRUE(program()->continuous());

    put(ACTIVATE, Variant(false));
    calls();
    put(DURATION, Variant(50.0f));
    host.sendText(*block, 2, QStringLiteral("ch1"));
    EXPECT_TRUE(calls().empty()) << "switched off: stored only";
    EXPECT_EQ(host.get(*block, CHANNEL_LIST).toString(), QStringLiteral("ch1"));
}

TEST_F(Writer, AFinishedRecordingSwitchesOffUnlessContinuous) {
    host.start();
    put(PREAMBLE, Variant(1.0f));
    put(DURATION, Variant(10.0f));
    put(ACTIVATE, Variant(true));
    calls();
    // Preamble and duration add up to 11 s. At 10.5 s the program is still recording, at 11.5 s it
    // has finished. Advancing moves the clock; pollAll() then lets the programs act on it.
    units().advance(10.5);
    units().pollAll();
    EXPECT_TRUE(calls().empty()) << "not yet";
    units().advance(1.0);
    units().pollAll();
    EXPECT_EQ(calls(), kStopSequence) << "the program reported the end";
    EXPECT_FALSE(host.get(*block, ACTIVATE).toBool());

    put(INFINITE, Variant(true));
    put(ACTIVATE, Variant(true));
    calls();
    // With the continuous switch on, the same kind of report that ended the recording before must
    // leave the block switched on.
    program()->publishState({1, {0.0f}, 1});
    EXPECT_TRUE(calls().empty()) << "continuous: a finished report does not switch off";
    EXPECT_TRUE(host.get(*block, ACTIVATE).toBool());
    program()->publishState({1, {2.5f}, 2});
    EXPECT_TRUE(calls().empty()) << "a report with a value other than 0 means nothing";
}

TEST_F(Writer, ANewChannelListReportSendsTheSelectionAgain) {
    // ch4 is not among the channels of SetUp, so the recording starts with ch1 alone. The name
    // stays in the list and takes effect once the server has such a channel.
    put(CHANNEL_LIST, Variant(QStringLiteral("ch1;ch4")));
    host.start();
    put(ACTIVATE, Variant(true));
    calls();
    setChannels({"ch4", "ch2", "ch1"});
    program()->channelListChanged();
    // Names decide, not old numbers: ch4 is now channel 1, ch1 has moved to 3, and ch2 at position
    // 2 is taken out.
    EXPECT_EQ(calls(), texts({"SetParam 3 -2", "SetParam 3 1", "SetParam 3 3"}));
    EXPECT_EQ(program()->recordedChannels(), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(Writer, ARestartEventStartsTheRecordingAgain) {
    host.start();
    put(ACTIVATE, Variant(true));
    calls();
    // Holding the first instance keeps it alive through the restart. Its address can therefore not
    // be reused by the new instance, which makes the pointer comparison below meaningful, and its
    // binding can still be asked for.
    auto first = program();
    ASSERT_TRUE(first);
    first->notify(2);
    // A restart is a full stop followed by a full start: the new instance knows nothing of the
    // earlier parameters, so the whole selection and all settings are sent again.
    std::vector<QString> expected = kStopSequence;
    for (const QString& s : startSequence({"1", "2", "3"})) expected.push_back(s);
    EXPECT_EQ(calls(), expected);
    EXPECT_NE(program(), first) << "attached to a new instance";
    EXPECT_TRUE(program()->recording());
    EXPECT_FALSE(first->isBound());
}
