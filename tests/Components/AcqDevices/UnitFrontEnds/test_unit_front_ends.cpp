// The acquisition devices reached through measuring programs (telemetry
// receiver and sender, cable test, switching unit, relay bank, calibrator)
// against the simulated programs: the parameters each sends at run start, on
// changes while running and not in design, the detach at stop, the reports
// the unit hands back, and the bounds of what comes from the unit or a partner.
#include <component_rig.h>

#include <AcqUnits.h>
#include <MeasurePrograms.h>

#include <kuv/codepage.h>
#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QComboBox>
#include <QDialog>

#include <gtest/gtest.h>

#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

using Calls = std::vector<QString>;

// "SetParam i v", "SetParamString i "t"", "Run f", "Attach", "Detach", in order.
Calls describe(const std::shared_ptr<unit::Program>& p) {
    Calls out;
    // A null program gives an empty list, so a test that needs the program asserts it separately.
    if (!p) return out;
    for (const unit::Call& c : p->calls()) {
        // Twelve significant digits keep large masks whole: 3145729 stays as it is, where the
        // default six digits would print 3.14573e+06. Trailing zeros are dropped, so 12.5 and 250
        // appear in their short form.
        if (c.op == QLatin1String("SetParam")) out.push_back(QStringLiteral("SetParam %1 %2").arg(c.index).arg(c.value, 0, 'g', 12));
        else if (c.op == QLatin1String("SetParamString"))
            out.push_back(QStringLiteral("SetParamString %1 \"%2\"").arg(c.index).arg(c.text));
        else if (c.op == QLatin1String("Run")) out.push_back(QStringLiteral("Run %1").arg(c.index));
        else out.push_back(c.op);
    }
    return out;
}

// Builds the expected list from UTF-8 literals, because some expected texts, such as the cable
// test's profile path, contain Cyrillic letters.
Calls calls(std::initializer_list<const char*> l) {
    Calls out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

// Shared fixture: SetUp registers the modules and puts both clocks under the test's control,
// step() moves them, and changes() compares the calls a program recorded for one action at a time.
class FrontEnds : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvTelemetryReceiver", "KuvTelemetrySender", "KuvCableTest", "KuvUniCommBlock", "RelayBank",
                              "KuvCalibr"})
            registerComponentModule(QString::fromLatin1(m));
        units().reset();
        service().setManualClock(0);
        setSteppedSteadyTime(true);
    }
    // Runs even when an ASSERT leaves a test early. The dialog answerer has to go first of all,
    // since the one installed below captures locals of its test by reference and must not outlive
    // them.
    void TearDown() override {
        setModalDialogAnswerer(nullptr);
        setSteppedSteadyTime(false);
        service().reset();
    }
    static unit::UnitService& service() { return unit::UnitService::instance(); }
    static std::shared_ptr<unit::Program> newest(const char* name) { return service().program(QString::fromLatin1(name)); }
    // Moves the steady clock, in milliseconds, and the unit service, in seconds, by the same
    // amount. Events raised by the advance are handled before the poll, and those raised by the
    // poll are handled before the function returns, so a caller can check results at once.
    void step(unsigned ms) {
        advanceSteadyTime(ms);
        service().advance(ms / 1000.0);
        processPending();
        service().pollAll();
        processPending();
    }
    // Each change's calls, run one after another on a running block.
    struct Change {
        // Label for SCOPED_TRACE; it names the row in a failure message.
        const char* what;
        std::function<void()> act;
        // The complete list of calls in exact order. An empty list is a real expectation: the
        // action must send nothing.
        Calls expected;
    };
    // Clears the record before each row, so a row sees just its own calls. The component is not
    // reset in between: values set by one row stay for the next, which makes the order of rows
    // part of the test. The ASSERT leaves this helper alone; the calling test goes on after it.
    void changes(const std::shared_ptr<unit::Program>& p, const std::vector<Change>& list) {
        ASSERT_TRUE(p);
        for (const Change& c : list) {
            SCOPED_TRACE(c.what);
            p->clearCalls();
            c.act();
            EXPECT_EQ(describe(p), c.expected);
        }
    }
    // The arguments go in as index first, value last: {3, 1} switches relay 3 on. The vector is
    // taken by value because invokeArgs gets a pointer to its elements.
    HRESULT putIndexed(const TestHost::Component& c, DISPID id, std::vector<Variant> args) {
        return invokeArgs(c.dispatch(), id, DISPATCH_PROPERTYPUT, args.data(), unsigned(args.size()), nullptr);
    }
    // Hands back the value without the result code, so a failed call shows up only through what is
    // in the returned Variant.
    Variant getIndexed(const TestHost::Component& c, DISPID id, std::vector<Variant> args) {
        Variant r;
        invokeArgs(c.dispatch(), id, DISPATCH_PROPERTYGET, args.data(), unsigned(args.size()), &r);
        return r;
    }

    // As a fixture member it is destroyed after TearDown has run, so the components are still
    // there while the service is being reset.
    TestHost host;
};

} // namespace

TEST_F(FrontEnds, RegisterWithTheirNamesAndContacts) {
    struct Case {
        const char* progId;
        const char* display;
        // Number of contacts the component announces when it is created without the operate view.
        std::size_t contacts;
    };
    const Case cases[] = {
        {"Kuv.TelemetryReceiver.1", "Приемник телеметрии", 5}, {"Kuv.TelemetrySender.1", "Посылка телеметрии", 4},
        {"Kuv.CableTest.1", "Контроль параметров электрических цепей", 10},
        {"Kuv.UniCommBlock.1", "Универсальный комм. блок", 2}, {"Kuv.RelayBank.1", "Управление коммутатором", 3},
        {"Kuv.Calibr.1", "Калибратор", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(c.progId));
        // Must stop the test here, because the record is dereferenced on the next line.
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(c.display));
        EXPECT_EQ(announced(host, host.create(QString::fromLatin1(c.progId), false)).size(), c.contacts);
    }
}

// ---- telemetry receiver ------------------------------------------------------------------------------------------

TEST_F(FrontEnds, TelemetryReceiverSendsItsSettingsASecondAfterTheStartThenEachChange) {
    TestHost::Component& rx = host.create(QStringLiteral("Kuv.TelemetryReceiver.1"));
    // The dispatch map's name and the type library's both reach the device number.
    for (const char* name : {"PortNumber", "DeviceNumber"}) {
        // Starts from 0, so a lookup that leaves the id untouched fails the comparison with 1 as
        // well.
        DISPID id = 0;
        EXPECT_EQ(rx.dispatch()->GetIDsOfNames(QString::fromLatin1(name), &id), S_OK) << name;
        EXPECT_EQ(id, 1) << name;
    }
    // Given as text, yet it goes out as the number in "SetParam 1 9600" once the delayed settings
    // are sent.
    ASSERT_EQ(host.put(rx, 2, Variant(QStringLiteral("9600"))), S_OK);     // design: stored, nothing sent
    host.start();
    auto p = newest(unit::kTelemetryReceiverUnit);
    ASSERT_TRUE(p);
    EXPECT_EQ(describe(p), calls({"Attach", "Run 0"}));
    // One millisecond short of the second: the list must still hold just Attach and Run. The
    // following single millisecond completes the delay, which pins the limit from both sides.
    step(999);
    EXPECT_EQ(describe(p).size(), 2u);
    step(1);
    // The device type (9) comes before the port settings 0 to 4, and 255, the same call that
    // switching reception on sends below, closes the list after all settings are in place.
    EXPECT_EQ(describe(p), calls({"Attach", "Run 0", "SetParam 9 0", "SetParam 0 1", "SetParam 1 9600", "SetParam 2 8",
                                  "SetParam 3 0", "SetParam 4 0", "SetParam 6 0", "SetParamString 7 \"00;\"",
                                  "SetParam 8 10", "SetParam 10 1", "SetParam 11 1", "SetParam 12 1", "SetParam 13 50",
                                  "SetParamString 14 \"\"", "SetParam 15 1", "SetParam 255 0"}));
    // The rows build on each other. The device number is limited to 0..99, so 250 becomes 99, and
    // that 99 is sent again when the type changes to FTDI, together with the parity 2 and stop
    // bits 2 set before. An unknown parity falls back to 0, while an unknown device type keeps the
    // old one and sends nothing. Read on is expected as -1, the value of VARIANT_TRUE, where the
    // start list has 1.
    changes(p, {
        {"device number below 0", [&] { host.put(rx, 1, Variant(std::int32_t(-5))); }, calls({"SetParam 0 0"})},
        {"device number above 99", [&] { host.put(rx, 1, Variant(std::int32_t(250))); }, calls({"SetParam 0 99"})},
        {"unknown parity", [&] { host.put(rx, 4, Variant(QStringLiteral("xyz"))); }, calls({"SetParam 3 0"})},
        {"parity Чет", [&] { host.put(rx, 4, Variant(QStringLiteral("Чет"))); }, calls({"SetParam 3 2"})},
        {"stop bits other", [&] { host.put(rx, 5, Variant(QStringLiteral("3"))); }, calls({"SetParam 4 2"})},
        {"receive type", [&] { host.put(rx, 6, Variant(QStringLiteral("По количеству байт"))); }, calls({"SetParam 6 1"})},
        {"unknown device type", [&] { host.put(rx, 10, Variant(QStringLiteral("USB"))); }, calls({})},
        {"device type FTDI", [&] { host.put(rx, 10, Variant(QStringLiteral("FTDI"))); },
         calls({"SetParam 9 1", "SetParam 0 99", "SetParam 1 9600", "SetParam 2 8", "SetParam 3 2", "SetParam 4 2"})},
        {"text filter", [&] { host.put(rx, 9, Variant(QStringLiteral("$GP"))); }, calls({})},
        {"data source", [&] { host.put(rx, 18, Variant(QStringLiteral("Вход компонента"))); }, calls({})},
        {"read off", [&] { host.put(rx, 12, Variant(false)); }, calls({"SetParam 10 0"})},
        {"read on", [&] { host.put(rx, 12, Variant(true)); }, calls({"SetParam 10 -1"})},
        {"file", [&] { host.put(rx, 11, Variant(QStringLiteral("/tmp/t.dat"))); }, calls({"SetParamString 14 \"/tmp/t.dat\""})},
        {"reception off", [&] { host.sendLong(rx, 1, 0); }, calls({"SetParam 127 0"})},
        {"reception on", [&] { host.sendLong(rx, 1, 1); }, calls({"SetParam 255 0"})},
    });
    struct Read {
        DISPID id;
        const char* text;
    };
    // Reads back what was kept, not what was put: 250 reads as 99 and stop bits "3" as "2". The
    // data source sent no call when it changed, but it must have been stored.
    for (const Read& r : {Read{1, "99"}, Read{4, "Чет"}, Read{5, "2"}, Read{10, "FTDI"}, Read{18, "Вход компонента"}})
        EXPECT_EQ(host.get(rx, r.id).toString(), QString::fromUtf8(r.text)) << r.id;
    host.stop();
    EXPECT_EQ(p->calls().back().op, QStringLiteral("Detach"));
}

TEST_F(FrontEnds, TelemetryReceiverForwardsInputArraysAsTextWithoutTouchingThem) {
    TestHost::Component& rx = host.create(QStringLiteral("Kuv.TelemetryReceiver.1"));
    // Must be chosen for the array to be forwarded at all; the end of this test switches to the
    // file and the same array then sends nothing.
    host.put(rx, 18, Variant(QStringLiteral("Вход компонента")));
    host.start();
    auto p = newest(unit::kTelemetryReceiverUnit);
    // Drops the calls of the start. No time is stepped in this test, so the delayed settings do
    // not mix with the forwarded text.
    p->clearCalls();
    // 254 + 1 is byte 255 (я in the ANSI code page); 300 is limited to 255, which gives byte 0 and ends the text.
    const std::vector<float> input = {0, 64, 254, 300, 10};
    // A separate copy, since sendArray gets a pointer to writable data; comparing it with the
    // input afterwards shows whether the component changed the sender's array.
    std::vector<float> sent = input;
    host.sendArray(rx, 4, sent.data(), std::int32_t(sent.size()));
    // Each value goes out as the byte one higher: 0 gives 0x01, 64 gives 0x41 (A), 254 gives 0xFF.
    // The zero byte from 300 ends the text, so the last value, 10, must not appear. The literal is
    // split after \x01 because the compiler would otherwise take the A as a further hex digit.
    EXPECT_EQ(describe(p), (Calls{QStringLiteral("SetParamString 16 \"%1\"").arg(fromAnsi(QByteArray("\x01" "A\xFF")))}));
    EXPECT_EQ(sent, input);
    // With the file as the source nothing goes out.
    host.put(rx, 18, Variant(QStringLiteral("Файл")));
    p->clearCalls();
    host.sendArray(rx, 4, sent.data(), std::int32_t(sent.size()));
    EXPECT_TRUE(describe(p).empty());
    host.stop();
}

TEST_F(FrontEnds, TelemetryReceiverPutsTheUnitsPacketsOnItsOutput) {
    // Both views have to give the same output, although the packet data lies in a different buffer
    // in each.
    for (bool operate : {false, true}) {
        SCOPED_TRACE(operate ? "operate view (private buffer)" : "design view (host buffer)");
        TestHost::Component& rx = host.create(QStringLiteral("Kuv.TelemetryReceiver.1"), operate);
        // The pair links the component's contact 2 to contact 1 of the probe, hence last(1) below.
        Rig rig = withProbe(host, rx, {{2, 1}});
        host.start();
        auto p = std::dynamic_pointer_cast<unit::TelemetryReceiverProgram>(service().programs(QString::fromLatin1(unit::kTelemetryReceiverUnit)).back());
        ASSERT_TRUE(p);
        rig.sink->clear();
        struct Case {
            const char* what;
            std::vector<float> values;
            // Anything but 0 keeps the packet from the output, even when it carries values.
            std::int32_t error;
            bool out;
        };
        const Case cases[] = {
            {"a packet", {1, 2, 3}, 0, true},
            {"an error word", {4, 5}, 3, false},
            {"an empty packet", {}, 0, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Without this the rows that expect no output would still find the packet {1, 2, 3} of
            // the first row.
            rig.sink->clear();
            p->packet(c.values, c.error);
            processPending();
            const Received* r = rig.sink->last(1);
            // Compares presence first; the rows without output pass here with a null pointer,
            // which is why the next line tests it again.
            ASSERT_EQ(r != nullptr, c.out);
            if (r) EXPECT_EQ(r->floats, c.values);
        }
        // Reception off: packets are not taken.
        host.sendLong(rx, 1, 0);
        // Empties the sink so that a null result can only mean that the packet below was not
        // passed on.
        rig.sink->clear();
        p->packet({7, 8});
        processPending();
        EXPECT_FALSE(rig.sink->last(1));
        // A packet larger than the receive buffer is cut to it.
        host.sendLong(rx, 1, 1);
        // 600000 values against a buffer of 500000: the packet is still delivered, shortened,
        // rather than dropped. Reception has to be on again for this, after the previous check
        // switched it off.
        p->packet(std::vector<float>(600000, 1.0f));
        processPending();
        ASSERT_TRUE(rig.sink->last(1));
        EXPECT_EQ(rig.sink->last(1)->floats.size(), 500000u);
        host.stop();
    }
}

// ---- telemetry sender --------------------------------------------------------------------------------------------

TEST_F(FrontEnds, TelemetrySenderBatchesAndChanges) {
    TestHost::Component& tx = host.create(QStringLiteral("Kuv.TelemetrySender.1"));
    host.start();
    auto p = newest(unit::kTelemetrySenderUnit);
    ASSERT_TRUE(p);
    // Parameters 0 to 7 are common settings, closed by "SetParam 8 0". Then 10 selects channel 0,
    // 11 to 19 carry its nine values in the order of the fields in the parameters text (0, 2400,
    // 0, 8, ...), and another "SetParam 8 0" closes the channel.
    EXPECT_EQ(describe(p), calls({"Attach", "SetParam 0 1", "SetParam 1 1", "SetParamString 2 \"\"", "SetParam 3 0",
                                  "SetParam 4 0", "SetParam 5 0", "SetParam 6 0", "SetParam 7 0", "SetParam 8 0",
                                  "SetParam 10 0", "SetParam 11 0", "SetParam 12 2400", "SetParam 13 0", "SetParam 14 8",
                                  "SetParam 15 0", "SetParam 16 0", "SetParam 17 0", "SetParam 18 0", "SetParam 19 0",
                                  "SetParam 8 0"}));
    // A changed setting is followed by the closing "SetParam 8 0"; switching the sending on or off
    // is not. A channel value needs its channel selected first, hence 10 before 17. Channels count
    // from 0 to 9, so 10 is refused without a call. A mode of 2.9 loses its fraction and goes out
    // as 2.
    changes(p, {
        {"delay of channel 3", [&] { host.call(tx, 12, {Variant(std::int32_t(3)), Variant(12.5f)}); },
         calls({"SetParam 10 3", "SetParam 17 12.5", "SetParam 8 0"})},
        {"channel 10 is no channel", [&] { host.call(tx, 8, {Variant(std::int32_t(10)), Variant(std::int32_t(9600))}); },
         calls({})},
        {"front down", [&] { host.put(tx, 6, Variant(QStringLiteral("Down"))); }, calls({"SetParam 7 1", "SetParam 8 0"})},
        {"front lower case", [&] { host.put(tx, 6, Variant(QStringLiteral("down"))); }, calls({"SetParam 7 0", "SetParam 8 0"})},
        {"external synchronisation", [&] { host.put(tx, 4, Variant(true)); }, calls({"SetParam 4 1", "SetParam 8 0"})},
        {"mode 2.9", [&] { host.sendFloat(tx, 2, 2.9f); }, calls({"SetParam 3 2", "SetParam 8 0"})},
        {"sending on", [&] { host.sendLong(tx, 3, 1); }, calls({"SetParam 255 0"})},
        {"sending off", [&] { host.sendLong(tx, 3, 0); }, calls({"SetParam 127 0"})},
    });
    // The comparison of the front is case sensitive: "down" is not "Down" and falls back to Up,
    // even though Down was set just before.
    EXPECT_EQ(host.get(tx, 6).toString(), QStringLiteral("Up"));
    // More channels than the table holds: the count goes out, ten channels follow.
    p->clearCalls();
    host.put(tx, 1, Variant(std::int32_t(12)));
    const Calls sent = describe(p);
    EXPECT_EQ(sent.front(), QStringLiteral("SetParam 0 12"));
    // Eleven closings: one after the common settings and one for each of the ten channels.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), QStringLiteral("SetParam 8 0")), 11);
    // A channel takes eleven calls: the selection, nine values and the closing. Counting eleven
    // back from the end therefore lands on the selection of the last channel, number 9.
    EXPECT_EQ(sent[sent.size() - 11], QStringLiteral("SetParam 10 9"));
    host.stop();
    EXPECT_EQ(p->calls().back().op, QStringLiteral("Detach"));
}

TEST_F(FrontEnds, TelemetrySenderParametersText) {
    TestHost::Component& tx = host.create(QStringLiteral("Kuv.TelemetrySender.1"));
    // Nine tab-separated fields of a channel with its default values; the seventh and eighth are
    // written with six decimals.
    const QString line = QStringLiteral("0\t2400\t0\t8\t0\t0\t0.000000\t0.000000\t0\n");
    EXPECT_EQ(host.get(tx, 7).toString(), line.repeated(10));
    // Empty lines take no record; an empty field does not count; a non-number keeps the value.
    host.put(tx, 7, Variant(QStringLiteral("\n\n1\t9600\t2\t7\t1\t1\t5.5\t0.5\t3\n2400\t\t0\nx\t1200")));
    const QStringList lines = host.get(tx, 7).toString().split(QLatin1Char('\n'));
    // The two leading line breaks used up no record, so the first line with content fills record
    // 0.
    EXPECT_EQ(lines[0], QStringLiteral("1\t9600\t2\t7\t1\t1\t5.500000\t0.500000\t3"));
    // The empty field between the two tabs is skipped, so the 0 after it becomes the second field
    // and replaces 2400. The third and later fields keep their defaults.
    EXPECT_EQ(lines[1], QStringLiteral("2400\t0\t0\t8\t0\t0\t0.000000\t0.000000\t0"));
    // The x leaves the first field at 0 but does use up its place: 1200 still goes to the second
    // field.
    EXPECT_EQ(lines[2], QStringLiteral("0\t1200\t0\t8\t0\t0\t0.000000\t0.000000\t0"));
    // A record the text did not reach keeps its defaults. The final line break is cut from the
    // pattern because split() has removed it from the lines.
    EXPECT_EQ(lines[3], line.chopped(1));
    // Lines past the tenth record are dropped.
    host.put(tx, 7, Variant(QStringLiteral("5\n").repeated(12)));
    // Ten records plus the empty piece that split() returns after the last line break.
    EXPECT_EQ(host.get(tx, 7).toString().split(QLatin1Char('\n')).size(), 11);
}

// ---- cable test --------------------------------------------------------------------------------------------------

TEST_F(FrontEnds, CableTestSettingsAndStart) {
    TestHost::Component& ct = host.create(QStringLiteral("Kuv.CableTest.1"));
    EXPECT_EQ(host.get(ct, 6).toString(), QStringLiteral("2.5В"));
    // Set in design, so it is not sent now but appears as parameter 3 in the start list. The
    // Cyrillic file name must arrive unchanged.
    host.put(ct, 4, Variant(QStringLiteral("/tmp/профиль.prf")));
    host.start();
    auto p = newest(unit::kCableTestUnit);
    ASSERT_TRUE(p);
    // The start sends settings and Run but no "SetParam 255 0": the check itself waits for the
    // contact or the Run method.
    EXPECT_EQ(describe(p), calls({"Attach", "SetParam 0 0", "SetParam 1 0", "SetParamString 2 \"\"",
                                  "SetParamString 3 \"/tmp/профиль.prf\"", "SetParam 4 1", "SetParam 5 0", "Run 0"}));
    changes(p, {
        {"insulation", [&] { host.put(ct, 2, Variant(QStringLiteral("Изоляция"))); }, calls({"SetParam 1 1"})},
        {"unknown check", [&] { host.put(ct, 2, Variant(QStringLiteral("Вода"))); }, calls({"SetParam 1 0"})},
        {"5 V", [&] { host.put(ct, 6, Variant(QStringLiteral("5В"))); }, calls({"SetParam 5 1"})},
        {"rounding off", [&] { host.put(ct, 5, Variant(false)); }, calls({"SetParam 4 0"})},
        {"contact start", [&] { host.sendLong(ct, 1, 1); }, calls({"SetParam 255 0"})},
        {"Run FALSE", [&] { host.call(ct, 240, {Variant(false)}); }, calls({"SetParam 127 0"})},
        {"Run TRUE", [&] { host.call(ct, 240, {Variant(true)}); }, calls({"SetParam 255 0"})},
    });
    // The unknown check did not keep the insulation set one row earlier; it went back to
    // resistance, the choice sent as 0.
    EXPECT_EQ(host.get(ct, 2).toString(), QStringLiteral("Сопротивление"));
    host.stop();
}

TEST_F(FrontEnds, CableTestReportsReachTheirContactsWithinTheirBuffers) {
    TestHost::Component& ct = host.create(QStringLiteral("Kuv.CableTest.1"));
    RigLinks links;
    // Same number on both sides, so the sink's contact numbers below are those of the component.
    for (std::int32_t n = 2; n <= 9; ++n) links.push_back({n, n});
    Rig rig = withProbe(host, ct, links);
    host.start();
    auto p = std::dynamic_pointer_cast<unit::CableTestProgram>(newest(unit::kCableTestUnit));
    ASSERT_TRUE(p);
    rig.sink->clear();

    // A report of kind k leaves on contact k + 2: 0 on 2, 3 on 5, 4 on 6, 5 on 7. The text and
    // single value reports further down follow the same shift.
    for (std::int32_t kind : {0, 3, 4, 5}) {
        p->reportFloats(kind, {1.5f, 2.5f});
        processPending();
        const Received* r = rig.sink->last(kind == 0 ? 2 : kind + 2);
        ASSERT_TRUE(r) << kind;
        EXPECT_EQ(r->floats, (std::vector<float>{1.5f, 2.5f})) << kind;
    }
    // Twenty words are forty units: two names, the last eight units dropped.
    std::vector<std::uint32_t> words(20, 0);
    const QString a = QStringLiteral("X1:1"), b = QStringLiteral("X1:2");
    // A name takes 16 UTF-16 units, that is 8 words. Sizes are doubled because memcpy counts
    // bytes: the four characters of the first name are 8 bytes at the start of its slot.
    std::memcpy(words.data(), a.utf16(), std::size_t(a.size()) * 2);
    // The cast makes the offset count in units: 16 units are 32 bytes, the start of the second
    // name.
    std::memcpy(reinterpret_cast<char16_t*>(words.data()) + 16, b.utf16(), std::size_t(b.size()) * 2);
    p->report(1, words);
    processPending();
    const Received* names = rig.sink->last(3);
    ASSERT_TRUE(names);
    // 40 units divided by 16 give two whole names; the remaining 8 units are no name.
    ASSERT_EQ(names->strings.size(), 2u);
    EXPECT_EQ(names->strings[0].left(4), a);
    // The filling zeros stay in the string up to the full 16 units, which is why the text is
    // compared through left(4).
    EXPECT_EQ(names->strings[0].size(), 16);
    EXPECT_EQ(names->strings[1].left(4), b);

    p->reportFloats(6, {1.0f});
    processPending();
    ASSERT_TRUE(rig.sink->last(8));
    EXPECT_EQ(rig.sink->last(8)->asFloat(), 1.0f);

    p->reportMessage(QStringLiteral("Обрыв цепи X1:2"));
    processPending();
    ASSERT_TRUE(rig.sink->last(9));
    EXPECT_EQ(rig.sink->last(9)->text, QStringLiteral("Обрыв цепи X1:2"));
    // A message without a zero character is the whole block.
    p->report(7, {0x00420041u, 0x00440043u});
    processPending();
    // The low half of a word comes first: 0x00420041 holds 0x0041 (A) and then 0x0042 (B), and the
    // second word gives C and D.
    EXPECT_EQ(rig.sink->last(9)->text, QStringLiteral("ABCD"));

    // Counts past the buffers are cut: 1000 floats, 1000 names of the 8000-word block.
    p->reportFloats(0, std::vector<float>(1500, 3.0f));
    // 9000 words are limited to 8000, and at 8 words a name that makes 1000 names.
    p->report(2, std::vector<std::uint32_t>(9000, 0x00410041u));
    processPending();
    EXPECT_EQ(rig.sink->last(2)->floats.size(), 1000u);
    ASSERT_TRUE(rig.sink->last(4));
    EXPECT_EQ(rig.sink->last(4)->strings.size(), 1000u);

    // Needed for the check below, which looks at the whole record of the sink and not at a single
    // contact.
    rig.sink->clear();
    p->report(9, {1, 2, 3});
    processPending();
    EXPECT_TRUE(rig.sink->received.empty());
    host.stop();
}

TEST_F(FrontEnds, CableTestCheckRunsThroughTheProgram) {
    TestHost::Component& ct = host.create(QStringLiteral("Kuv.CableTest.1"));
    Rig rig = withProbe(host, ct, {{2, 2}, {3, 3}, {8, 8}, {9, 9}});
    host.start();
    auto p = std::dynamic_pointer_cast<unit::CableTestProgram>(newest(unit::kCableTestUnit));
    // One circuit with one value; that 2.5 is what has to come back on contact 2 at the end.
    p->setCircuits({QStringLiteral("A1")}, {QStringLiteral("B1")}, {2.5f});
    host.sendLong(ct, 1, 1);
    // The check moves on with the stepped clocks, not with real time: six steps of 100 ms give it
    // 600 ms to reach its closing message.
    for (int i = 0; i < 6; ++i) step(100);
    ASSERT_TRUE(rig.sink->last(9));
    EXPECT_EQ(rig.sink->last(9)->text, QStringLiteral("Проверка завершена: нарушений 1"));
    EXPECT_EQ(rig.sink->last(8)->asFloat(), 0.0f);
    EXPECT_EQ(rig.sink->last(2)->floats, std::vector<float>{2.5f});
    host.stop();
}

// ---- switching unit and relay bank ----------------------------------------------------------------------------------

TEST_F(FrontEnds, SwitchingUnitRelaysAndMask) {
    TestHost::Component& sw = host.create(QStringLiteral("Kuv.UniCommBlock.1"));
    // 0x8001 sets the lowest and the highest of the 16 relay bits. It must read back as 32769 and
    // not as a negative 16-bit number.
    ASSERT_EQ(host.put(sw, 3, Variant(std::int32_t(0x8001))), S_OK);
    EXPECT_EQ(host.get(sw, 3).toInt(), 32769);
    // In design a relay set stores nothing.
    putIndexed(sw, 1, {Variant(std::int32_t(5)), Variant(std::int32_t(1))});
    EXPECT_EQ(getIndexed(sw, 1, {Variant(std::int32_t(5))}).toInt(), 0);
    host.start();
    auto p = newest(unit::kRelayMatrixUnit);
    ASSERT_TRUE(p);
    // The mask set in design goes out before Run, without a trace of relay 5: its bit would have
    // made the value 32785.
    EXPECT_EQ(describe(p), calls({"Attach", "SetParam 0 0", "SetParam 3 32769", "Run 0"}));
    // Switching relay n on sends parameter 29 + n with 0, switching it off 9 + n with 1: relay 3
    // gives 32 and 12, relay 16 off gives 25. An index outside 1..16 is moved to the nearest end.
    // Mask and device number travel as a pair, device first, whichever of them changed, and 5.9 is
    // cut to 5.
    changes(p, {
        {"relay 3 on", [&] { putIndexed(sw, 1, {Variant(std::int32_t(3)), Variant(std::int32_t(1))}); }, calls({"SetParam 32 0"})},
        {"relay 3 off", [&] { putIndexed(sw, 1, {Variant(std::int32_t(3)), Variant(std::int32_t(0))}); }, calls({"SetParam 12 1"})},
        {"index 0 is relay 1", [&] { putIndexed(sw, 1, {Variant(std::int32_t(0)), Variant(std::int32_t(1))}); }, calls({"SetParam 30 0"})},
        {"index 40 is relay 16", [&] { putIndexed(sw, 1, {Variant(std::int32_t(40)), Variant(std::int32_t(0))}); }, calls({"SetParam 25 1"})},
        {"mask 5.9 from the contact", [&] { host.sendFloat(sw, 1, 5.9f); }, calls({"SetParam 0 0", "SetParam 3 5"})},
        {"device number", [&] { host.put(sw, 5, Variant(std::int32_t(2))); }, calls({"SetParam 0 2", "SetParam 3 5"})},
        {"set", [&] { host.call(sw, 4, {}); }, calls({"SetParam 1 0"})},
    });
    // The set method sent no mask, yet the mask property has to follow it and show all 16 relays
    // on; the method called next brings it to 0.
    EXPECT_EQ(host.get(sw, 3).toInt(), 0xFFFF);
    host.call(sw, 2, {});
    EXPECT_EQ(host.get(sw, 3).toInt(), 0);
    host.stop();
}

TEST_F(FrontEnds, SignalProcessorIsChosenAmongThePushedDevices) {
    for (const char* progId : {"Kuv.UniCommBlock.1", "Kuv.RelayBank.1"}) {
        SCOPED_TRACE(progId);
        TestHost::Component& c = host.create(QString::fromLatin1(progId), false);
        // The device number is property 3 on the relay bank and property 5 on the switching unit.
        const DISPID device = QLatin1String(progId) == QLatin1String("Kuv.RelayBank.1") ? 3 : 5;
        // Packs the device number from bit 16 up, the type from bit 8 and the channel in the low
        // byte: id(10, 7, 1) is 7 * 65536 + 10 * 256 + 1 = 461313.
        auto id = [](std::uint32_t type, std::uint32_t number, std::uint32_t k) { return std::int32_t(number << 16 | type << 8 | k); };
        host.pushChannels(c, {{QStringLiteral("a"), id(10, 7, 0)}, {QStringLiteral("b"), id(10, 7, 1)},
                              {QStringLiteral("c"), id(3, 1, 0)}, {QStringLiteral("d"), id(19, 2, 0)}});
        QStringList offered;
        int pick = 1;
        // Captures by reference, so setting pick to -1 later changes how the same answerer treats
        // the next dialog: nothing is selected and the dialog is rejected.
        setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
            auto* list = d.findChild<QComboBox*>(QStringLiteral("201"));
            // The answerer runs once per dialog; without clearing, the names of the second dialog
            // would be added to those of the first.
            offered.clear();
            for (int i = 0; list && i < list->count(); ++i) offered << list->itemText(i);
            if (list) list->setCurrentIndex(pick);
            return pick >= 0 ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        // SendMessage returns after the window has handled the message, so the dialog has been
        // answered by the time the list is checked.
        SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
        // Four channels give two entries: the two channels of type 10, number 7 belong to one
        // device and are offered once, and the device of type 3 is left out.
        EXPECT_EQ(offered, (QStringList{QStringLiteral("KuvD21 №7"), QStringLiteral("KuvD24 №2")}));
        EXPECT_EQ(host.get(c, device).toInt(), 1);
        // Cancelled: the number stays.
        pick = -1;
        SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
        EXPECT_EQ(host.get(c, device).toInt(), 1);
    }
}

TEST_F(FrontEnds, RelayBankMasks) {
    TestHost::Component& rb = host.create(QStringLiteral("Kuv.RelayBank.1"));
    // A put in design is stored and goes out at the start as "SetParam 6 5", in contrast to a
    // value arriving at a contact in design, which the next line shows to be ignored.
    host.put(rb, 2, Variant(std::int32_t(5)));
    host.sendFloat(rb, 1, 9.0f);                 // design: changes nothing
    EXPECT_EQ(host.get(rb, 1).toInt(), 0);
    host.start();
    auto p = newest(unit::kPortCommutationUnit);
    ASSERT_TRUE(p);
    EXPECT_EQ(describe(p), calls({"Attach", "SetParam 0 0", "SetParam 3 0", "SetParam 6 5", "Run 0"}));
    // Here just the changed parameter is sent; the device number does not bring the masks with it
    // as it does on the switching unit.
    changes(p, {
        {"Tx with bits past the lines", [&] { host.put(rb, 1, Variant(std::int32_t(0x300001))); }, calls({"SetParam 3 3145729"})},
        {"Rx 3.7 from the contact", [&] { host.sendFloat(rb, 2, 3.7f); }, calls({"SetParam 6 3"})},
        {"device", [&] { host.put(rb, 3, Variant(std::int32_t(4))); }, calls({"SetParam 0 4"})},
    });
    // 3145729 went to the program whole, but bits 20 and 21 lie past the lines and are missing
    // from the property, which leaves 1.
    EXPECT_EQ(host.get(rb, 1).toInt(), 1);
    EXPECT_EQ(host.get(rb, 2).toInt(), 3);
    host.stop();
}

// ---- calibrator --------------------------------------------------------------------------------------------------

TEST_F(FrontEnds, CalibratorValuesAndCommands) {
    TestHost::Component& cal = host.create(QStringLiteral("Kuv.Calibr.1"));
    host.start();
    auto p = newest(unit::kCalibrUnit);
    ASSERT_TRUE(p);
    EXPECT_EQ(describe(p), calls({"Attach", "SetParam 1 1", "SetParam 2 1000", "SetParam 3 1000", "SetParam 5 1",
                                  "SetParam 6 1000", "SetParam 7 1000", "Run 1"}));
    // Save reacts to the integer 1 alone: the integer 2 and even the float 1.0 send nothing.
    // Parameters 255 and 127 stand for save and clear here. The level has to keep double precision
    // on its way, since 707.1 held as a float would show as 707.099975586 with twelve digits.
    changes(p, {
        {"DAC channel 3.9", [&] { host.sendFloat(cal, 5, 3.9f); }, calls({"SetParam 5 3"})},
        {"save on integer 1", [&] { host.sendLong(cal, 9, 1); }, calls({"SetParam 255 0"})},
        {"save on integer 2", [&] { host.sendLong(cal, 9, 2); }, calls({})},
        {"save on float 1.0", [&] { host.sendFloat(cal, 9, 1.0f); }, calls({})},
        {"clear", [&] { host.sendLong(cal, 10, 1); }, calls({"SetParam 127 0"})},
        {"ADC adjustment", [&] { host.sendLong(cal, 4, 1); }, calls({"SetParam 4 0"})},
        {"DAC level", [&] { host.call(cal, 6, {Variant(707.1)}); }, calls({"SetParam 7 707.1"})},
        {"ADC reference", [&] { host.sendFloat(cal, 2, 250.0f); }, calls({"SetParam 2 250"})},
    });
    host.stop();
    // The values stay for the next run.
    host.start();
    // The list starts again with Attach and has the same order as in the first run, now with the
    // reference 250, the DAC channel 3 already without its fraction, and the level 707.1. The save
    // and clear commands are not repeated.
    EXPECT_EQ(describe(newest(unit::kCalibrUnit)),
              calls({"Attach", "SetParam 1 1", "SetParam 2 250", "SetParam 3 1000", "SetParam 5 3", "SetParam 6 1000",
                     "SetParam 7 707.1", "Run 1"}));
    host.stop();
}
