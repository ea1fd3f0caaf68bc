// The sine generator through the test host: contacts and registration, its
// run-start set with the slot dance, single sends, the put tolerance, the
// address rule, inputs, hosted mode and its codes, SetSignal and DeleteSignal,
// the number menu, the channel report on contact 1 (with the 500 ms retry on
// the stepped clock), persistence, and its sine read back from the data server.
#include "../generator_rig.h"

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Used by place() to create the component. The registration test spells the same id out literally,
// so a change here alone would not hide a changed registration.
const QString kProgId = QStringLiteral("Kuv.GeneratorSinus.1");

// Dispatch ids for put, get and call. They are a separate numbering from the contacts passed to
// sendValue: the frequency is id 3 but contact 2, and the on/off state is id 6 but contact 5.
enum : DISPID {
    SET_SIGNAL = 1, DELETE_SIGNAL = 2, FREQUENCY = 3, LEVEL = 4, SHIFT = 5, ACTIVATE = 6, NUMBER = 7,
    SINUS_NUMBER = 8, DEVICE_TYPE = 9, SERIAL_NUMBER = 10,
};

// Fixture for one generator under test. The helpers work through gen, so place() has to run first.
// Recorded parameters and unit operations are taken with params() and ops(), which empty the
// record; many tests call them just to drop earlier traffic, so the next expectation sees only
// what the following step caused.
class Sine : public GeneratorTest {
protected:
    // The base fixture is set up first. The module has to be registered before place() can create
    // the component by its program id.
    void SetUp() override {
        GeneratorTest::SetUp();
        registerComponentModule(QStringLiteral("KuvGenerator"));
    }
    // Keeps the new component in gen and also returns it. A second call makes gen point at the
    // newer component, which the tests that rebuild the host rely on.
    TestHost::Component& place(bool operate = true) {
        gen = &h().create(kProgId, operate);
        return *gen;
    }
    // An ASSERT in a helper leaves only the helper, so a failed put is reported with its id but
    // the calling test goes on.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(h().put(*gen, id, v), S_OK) << id; }
    // Starts the run and discards the parameters sent at the start. A test that checks the start
    // sequence itself must call h().start() directly instead.
    void running() {
        h().start();
        params();
    }
    // The flag is cleared first, so the result tells whether fn itself set it and not an earlier
    // put.
    bool modifiedAfter(const std::function<void()>& fn) {
        gen->base()->SetModifiedFlag(false);
        fn();
        return gen->base()->modified();
    }
    // Plays the partner that hosts the generator. Code 100 switches hosting on or off by the
    // value, code 101 picks the slot, and the third argument is left empty. Returns what the
    // component answered, 0 when it accepted the call.
    std::int32_t hosted(float value, std::int32_t code = 100) {
        Variant r;
        h().call(*gen, DISPID_KUV_ONCHANGEGENPARAM, {Variant(code), Variant(value), Variant(QString())}, &r);
        return r.toInt();
    }
    // Set by place(). The pointer goes stale once the host is reset, until place() is called
    // again.
    TestHost::Component* gen = nullptr;
};

TEST_F(Sine, AnnouncesItsContactsAndRegisters) {
    TestHost::Component& c = place(false);
    const PinSpec pins[] = {
        {1, "Канал", "Выход - канал генератора", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_POLYSIGNAL, 5, true, true},
        {2, "Частота", "Частота синусоидального сигнала", 0.0f, 0.2f, CONTACT_INPUT, IN_SIGNAL, 1, true, false},
        {3, "Уровень", "Уровень синусоидального сигнала", 0.0f, 0.4f, CONTACT_INPUT, IN_SIGNAL, 1, true, false},
        {4, "Смещен.", "Смещение синусоидального сигнала", 0.0f, 0.6f, CONTACT_INPUT, IN_SIGNAL, 1, true, false},
        {5, "Вкл/Выкл", "Включение генератора", 0.0f, 0.8f, CONTACT_INPUT, IN_BOOL, 0, true, false},
    };
    expectContacts(h(), c, pins);
    // Counted as exactly one: the request belongs to placing the component and must not be
    // repeated for each contact.
    EXPECT_EQ(h().eventsOf(119, &c).size(), 1u) << "asks for the channel list";
    EXPECT_EQ(h().get(c, DISPID_KUV_QUEUE).toInt(), 5);
    EXPECT_TRUE(h().get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Синусоидальный сигнал_")));
    EXPECT_EQ(h().get(c, FREQUENCY).toFloat(), 100.0f);
    EXPECT_EQ(h().get(c, LEVEL).toFloat(), 1.0f);
    EXPECT_EQ(h().get(c, SHIFT).toFloat(), 0.0f);
    // The variant type is checked apart from the value, because toBool() on a numeric variant
    // could pass as well.
    EXPECT_EQ(h().get(c, ACTIVATE).vt(), VT_BOOL);
    EXPECT_FALSE(h().get(c, ACTIVATE).toBool());
    EXPECT_EQ(h().get(c, SINUS_NUMBER).toString(), QStringLiteral("1"));
    EXPECT_EQ(h().get(c, DEVICE_TYPE).toString(), QString());
    EXPECT_EQ(h().get(c, NUMBER).toInt(), 0);
    const QString listed = listedRegistrations();
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.GeneratorSinus.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvGenerator.so\tСинусоидальный сигнал\t1\t0"))) << listed.toStdString();
}

// Each expected string is the whole start sequence in order. The address comes first, then the
// other slot is selected and switched off with 128, then the own slot is selected and given 256,
// its three values and its final state. Slot "1" is selected by (0, 1) and slot "2" by (0, 8). The
// values use indices 1, 2, 5 in the first slot and 20, 21, 22 in the second. On ends with 255 and
// 256, off with 127 and 128.
TEST_F(Sine, RunStartSendsTheSlotDanceForEachSlotAndState) {
    struct Case {
        const char* slot;
        bool on;
        const char* want;
    };
    const Case cases[] = {
        {"1", true, "(126, 0) (0, 8) (128, 0) (0, 1) (256, 0) (1, 100) (2, 1) (5, 0) (255, 0) (0, 1) (256, 0)"},
        {"1", false, "(126, 0) (0, 8) (128, 0) (0, 1) (256, 0) (1, 100) (2, 1) (5, 0) (127, 0) (0, 1) (128, 0)"},
        {"2", true, "(126, 0) (0, 1) (128, 0) (0, 8) (256, 0) (20, 100) (21, 1) (22, 0) (255, 0) (0, 8) (256, 0)"},
        {"2", false, "(126, 0) (0, 1) (128, 0) (0, 8) (256, 0) (20, 100) (21, 1) (22, 0) (127, 0) (0, 8) (128, 0)"},
    };
    for (const Case& c : cases) {
        // A fresh host for each case, so that no slot, value or unit state from the case before
        // can shorten or change the sequence.
        host.reset();
        place();
        put(SINUS_NUMBER, Variant(QString::fromLatin1(c.slot)));
        put(ACTIVATE, Variant(c.on));
        // Drops whatever the puts recorded, so the comparison covers the start alone.
        params();
        h().start();
        EXPECT_EQ(params(), seq(c.want)) << c.slot << " " << c.on;
        h().stop();
    }
}

TEST_F(Sine, StartAndStopLeaveNoUnitAttached) {
    place();
    // Empties the log, so that Attach can be checked as the very first operation of the run.
    ops();
    h().start();
    const std::vector<QString> started = ops();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front(), QStringLiteral("Attach"));
    EXPECT_EQ(started.back(), QStringLiteral("Run")) << "SetServiceMode(0) after the parameters";
    // Looked up only after the start. The pointer is kept so the same program can be asked again
    // after the stop whether it is still bound.
    auto program = units().program(QString::fromLatin1(unit::dac::kDacUnit));
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->isBound());
    h().stop();
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Detach")}));
    EXPECT_FALSE(program->isBound());
    // A second run reuses the control: one more attach, the same child id.
    h().start();
    h().stop();
    // The ops() call above emptied the journal, so only the second run's Attach is in it. The list
    // therefore has one entry, and its id 1001 shows that no further control was created.
    std::vector<std::int32_t> ids;
    for (const auto& e : units().journal())
        if (e.call.op == QLatin1String("Attach")) ids.push_back(e.controlId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1001}));
    EXPECT_FALSE(units().program(QString::fromLatin1(unit::dac::kDacUnit))->isBound());
    // Hosting that begins while running still detaches at the stop; a hosted start attaches nothing.
    h().start();
    // Hosting starts here after the unit was attached. The stop must go by what is attached and
    // not by the current mode, or the unit would stay bound.
    hosted(1.0f);
    ops();
    h().stop();
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Detach")}));
    EXPECT_FALSE(units().program(QString::fromLatin1(unit::dac::kDacUnit))->isBound());
    // Still hosted from the step above, so this start and stop pass without any unit operation.
    h().start();
    h().stop();
    EXPECT_EQ(ops(), std::vector<QString>{});
}

// The rows build on each other, each starting from the state the last one left, so their order
// matters. The tolerance is relative: 50.002 differs from 50 by 0.002, which is 4e-5 of the value
// and below 5e-5, so nothing is sent. A stored 0 has no such margin, so even 1e-30 goes out, and
// only once. After the switch to slot "2" the same properties use 20 to 22. The text "x" names no
// slot and just repeats the sequence of slot "2", the current one.
TEST_F(Sine, ChangesWhileRunningGoAloneWithTheSlotsIndices) {
    place();
    running();
    struct Case {
        DISPID id;
        Variant value;
        const char* want;
    };
    const Case slot1[] = {
        {FREQUENCY, Variant(50.0f), "(1, 50)"},
        {FREQUENCY, Variant(50.002f), ""},           // within 5e-5
        {LEVEL, Variant(2.5f), "(2, 2.5)"},
        {SHIFT, Variant(1e-30f), "(5, 1.000000003e-30)"},   // away from 0 always counts
        {SHIFT, Variant(1e-30f), ""},
        {ACTIVATE, Variant(true), "(256, 0) (255, 0)"},
        {ACTIVATE, Variant(true), ""},
        {ACTIVATE, Variant(false), "(128, 0) (127, 0)"},
        {SINUS_NUMBER, Variant(QStringLiteral("2")), "(0, 1) (128, 0) (0, 8) (256, 0)"},
        {FREQUENCY, Variant(70.0f), "(20, 70)"},
        {LEVEL, Variant(0.5f), "(21, 0.5)"},
        {SHIFT, Variant(0.25f), "(22, 0.25)"},
        {SINUS_NUMBER, Variant(QStringLiteral("x")), "(0, 1) (128, 0) (0, 8) (256, 0)"},
        {SINUS_NUMBER, Variant(QStringLiteral("1")), "(0, 8) (128, 0) (0, 1) (256, 0)"},
    };
    for (const Case& c : slot1) {
        // Expected for every row, also those that send nothing: a put marks the component modified
        // even when the value is within tolerance or unchanged.
        EXPECT_TRUE(modifiedAfter([&] { put(c.id, c.value); })) << c.id << " " << c.want;
        EXPECT_EQ(params(), seq(c.want)) << c.id << " " << c.want;
    }
    // Both slots share one set of properties, so going back to slot "1" keeps the 70 that was put
    // while slot "2" was current.
    EXPECT_EQ(h().get(*gen, FREQUENCY).toFloat(), 70.0f);
    // In design the puts only store.
    h().stop();
    // Clears what the stop may have recorded, so the empty sequence below speaks for the two puts
    // alone.
    params();
    put(LEVEL, Variant(3.0f));
    put(SINUS_NUMBER, Variant(QStringLiteral("2")));
    EXPECT_EQ(params(), seq(""));
    EXPECT_EQ(h().get(*gen, LEVEL).toFloat(), 3.0f);
    EXPECT_EQ(h().get(*gen, SINUS_NUMBER).toString(), QStringLiteral("2"));
}

// Each case gives the contact, the raw 32-bit word, the type that says how to read it, and the
// text for text values. A long 3 is sent as 3, while a float travels as its bits. The type also
// matters for on/off: the bits of -0.0 are not a zero word, yet as a float it equals 0 and
// switches off. Text accepts a decimal comma, so "0,5" gives 0.5.
TEST_F(Sine, InputsSendAtOnceConvertedByTypeWithoutMarkingModified) {
    place();
    running();
    struct Case {
        std::int32_t pin;
        std::int32_t word;
        std::int32_t type;
        QString text;
        const char* want;
    };
    const Case cases[] = {
        {2, floatBits(250.0f), VT_KUV_FLOAT, {}, "(1, 250)"},
        {2, floatBits(250.0f), VT_KUV_FLOAT, {}, "(1, 250)"},   // no tolerance on inputs
        {3, 3, VT_KUV_LONG, {}, "(2, 3)"},                       // a long as its value
        {4, 0, VT_KUV_TEXT, QStringLiteral("0,5"), "(5, 0.5)"},
        {4, 0, VT_KUV_TEXT, QStringLiteral("abc"), ""},          // nothing usable
        {2, floatBits(std::nanf("")), VT_KUV_FLOAT, {}, ""},     // a non-finite value is not sent
        {5, 1, VT_KUV_LONG, {}, "(256, 0) (255, 0)"},
        {5, floatBits(-0.0f), VT_KUV_FLOAT, {}, "(128, 0) (127, 0)"},   // -0.0 is off
        {5, floatBits(2.0f), VT_KUV_FLOAT, {}, "(256, 0) (255, 0)"},
    };
    for (const Case& c : cases) {
        // Inputs change values during a run without the user editing anything, so unlike puts they
        // must leave the flag clear.
        EXPECT_FALSE(modifiedAfter([&] { h().sendValue(*gen, c.pin, c.word, c.type, c.text); })) << c.pin;
        EXPECT_EQ(params(), seq(c.want)) << c.pin << " " << c.want;
    }
    // The last usable inputs are kept as the properties. The NaN did not replace 250, nor did
    // "abc" replace 0.5.
    EXPECT_EQ(h().get(*gen, FREQUENCY).toFloat(), 250.0f);
    EXPECT_EQ(h().get(*gen, LEVEL).toFloat(), 3.0f);
    EXPECT_EQ(h().get(*gen, SHIFT).toFloat(), 0.5f);
}

TEST_F(Sine, AddressRuleAndPendingFlag) {
    // The address takes one of two forms. With both a serial number and a device type set, index
    // 125 carries number + serial * 65536 + type code * 256 + 100; otherwise index 126 carries the
    // bare number. Here the serial is set but the type is still empty, so the start sends (126,
    // 2).
    place();
    // Serial 0 or no type: the number goes by 126.
    put(SERIAL_NUMBER, Variant(std::int32_t(5)));
    put(NUMBER, Variant(std::int32_t(2)));
    h().start();
    EXPECT_EQ(params().front(), QStringLiteral("(126, 2)"));
    h().stop();
    // Serial 5, "Kuv D22", number 2: 2 + 5 * 65536 + 16 * 256 + 100.
    put(DEVICE_TYPE, Variant(QStringLiteral("Kuv D22")));
    EXPECT_EQ(h().get(*gen, DEVICE_TYPE).toString(), QStringLiteral("Kuv D22"));
    params();
    h().start();
    EXPECT_EQ(params().front(), QStringLiteral("(125, 331878)"));
    // The sine clears the flag after the full send: the same number sends nothing, a new one its address.
    put(NUMBER, Variant(std::int32_t(2)));
    EXPECT_EQ(params(), seq(""));
    // The packed address has the number in its lowest part, so going from 2 to 3 raises 331878 by
    // one.
    put(NUMBER, Variant(std::int32_t(3)));
    EXPECT_EQ(params(), seq("(125, 331879)"));
    // An unknown type keeps the code; a type or serial put sends nothing until the next Number put.
    EXPECT_TRUE(modifiedAfter([&] { put(DEVICE_TYPE, Variant(QStringLiteral("Kuv D99"))); }));
    EXPECT_EQ(h().get(*gen, DEVICE_TYPE).toString(), QStringLiteral("Kuv D22"));
    // The type put leaves the address pending, so the next put of the unchanged number 3 does
    // send. This type has code 14: 3 + 5 * 65536 + 14 * 256 + 100 = 331367.
    put(DEVICE_TYPE, Variant(QStringLiteral("KuvM50-U4/8")));
    EXPECT_EQ(params(), seq(""));
    put(NUMBER, Variant(std::int32_t(3)));
    EXPECT_EQ(params(), seq("(125, 331367)"));
    // Serial 0 brings back the plain form even though a device type is still set.
    put(SERIAL_NUMBER, Variant(std::int32_t(0)));
    put(NUMBER, Variant(std::int32_t(3)));
    EXPECT_EQ(params(), seq("(126, 3)"));
}

// A running SetSignal stores the three values, switches the signal on and sends the same sequence
// as a run start, without the leading address. DeleteSignal sends only (127, 0), without the slot
// selection and the 128 that a run start in the off state would add.
TEST_F(Sine, SetSignalAndDeleteSignalActOnlyWhileRunning) {
    place();
    Variant r;
    EXPECT_EQ(h().call(*gen, SET_SIGNAL, {Variant(300.0f), Variant(2.0f), Variant(0.5f)}, &r), S_OK);
    EXPECT_EQ(h().get(*gen, FREQUENCY).toFloat(), 100.0f) << "design: nothing stored";
    running();
    EXPECT_EQ(h().call(*gen, SET_SIGNAL, {Variant(300.0f), Variant(2.0f), Variant(0.5f)}, &r), S_OK);
    EXPECT_EQ(params(), seq("(0, 8) (128, 0) (0, 1) (256, 0) (1, 300) (2, 2) (5, 0.5) (255, 0) (0, 1) (256, 0)"));
    EXPECT_TRUE(h().get(*gen, ACTIVATE).toBool());
    EXPECT_EQ(h().call(*gen, DELETE_SIGNAL, {}, &r), S_OK);
    EXPECT_EQ(params(), seq("(127, 0)"));
    EXPECT_FALSE(h().get(*gen, ACTIVATE).toBool());
    // An argument that is no number changes nothing.
    EXPECT_EQ(h().call(*gen, SET_SIGNAL, {Variant(QStringLiteral("abc")), Variant(2.0f), Variant(0.5f)}, &r), S_OK);
    EXPECT_EQ(params(), seq(""));
    EXPECT_EQ(h().get(*gen, FREQUENCY).toFloat(), 300.0f);
}

// A hosted parameter code is a base plus 0 for frequency, 1 for level, 2 for shift and 3 for
// on/off. The base is 0 for the first slot and 36 for the second. On entry the base follows the
// partner's contact on each link, 2 or 9 here; later changes use the base of the generator's own
// slot.
TEST_F(Sine, HostedModeResendsByThePartnerContactAndRelaysChanges) {
    place();
    TestHost::Component* first = nullptr;
    TestHost::Component* second = nullptr;
    h().createProbe(true, 0, &first);
    h().createProbe(true, 0, &second);
    h().link(*gen, 1, *first, 2);
    h().link(*gen, 1, *second, 9);
    // Both are set to something other than the defaults, so the resent values show that the
    // current properties go out.
    put(FREQUENCY, Variant(60.0f));
    put(ACTIVATE, Variant(true));
    h().clearEvents();
    EXPECT_EQ(hosted(1.0f), 0);
    auto events = hostedEvents(*gen);
    // Four values for each of the two links, in link order.
    ASSERT_EQ(events.size(), 8u);
    const std::int32_t codes[] = {0, 1, 2, 3, 36, 37, 38, 39};
    const float values[] = {60, 1, 0, 1, 60, 1, 0, 1};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(events[i].target, std::int32_t(i < 4 ? first->wnd : second->wnd)) << i;
        EXPECT_EQ(events[i].code, codes[i]) << i;
        EXPECT_EQ(events[i].value, values[i]) << i;
    }
    // The last link is the target; puts and inputs go there with the current slot's code; no unit traffic.
    h().clearEvents();
    // Emptied before the start, so the check for no unit operations covers the start as well as
    // the puts.
    ops();
    h().start();
    put(LEVEL, Variant(2.0f));
    // Moves the generator to slot "2", so the frequency put next is relayed as 36 + 0 and the off
    // input as 36 + 3, while the level before it still went out as 1.
    hosted(2.0f, 101);                        // the second slot
    put(FREQUENCY, Variant(50.0f));
    h().sendValue(*gen, 5, 0, VT_KUV_LONG);
    put(NUMBER, Variant(std::int32_t(4)));    // ignored while hosted
    put(SINUS_NUMBER, Variant(QStringLiteral("1")));   // ignored while hosted
    // Asks for the number menu, which must not open while hosted.
    SendMessage(gen->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    events = hostedEvents(*gen);
    // Three events for the level, the frequency and the on/off input. The ignored number and slot
    // puts and the slot change by code 101 relay nothing.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, 1);
    EXPECT_EQ(events[0].value, 2.0f);
    EXPECT_EQ(events[1].code, 36);
    EXPECT_EQ(events[1].value, 50.0f);
    EXPECT_EQ(events[2].code, 39);
    EXPECT_EQ(events[2].value, 0.0f);
    for (const auto& e : events) EXPECT_EQ(e.target, std::int32_t(second->wnd));
    EXPECT_EQ(h().get(*gen, NUMBER).toInt(), 0);
    EXPECT_EQ(h().get(*gen, SINUS_NUMBER).toString(), QStringLiteral("2"));
    EXPECT_TRUE(popupMenuLog().empty());
    EXPECT_EQ(ops(), std::vector<QString>{}) << "hosted: the unit is left alone";
    h().stop();
    // Code 101 near 1 is the first slot; code 100 with 0 ends hosting; other codes do nothing.
    hosted(1.00001f, 101);
    EXPECT_EQ(h().get(*gen, SINUS_NUMBER).toString(), QStringLiteral("1"));
    hosted(0.0f);
    // Sent after hosting has ended, so an unknown code with a nonzero value must not switch it on
    // again.
    hosted(5.0f, 7);
    h().clearEvents();
    put(LEVEL, Variant(4.0f));
    EXPECT_TRUE(hostedEvents(*gen).empty());
    h().start();
    EXPECT_FALSE(params().empty()) << "back to the unit";
}

// Contact 4 of the partner belongs to neither slot. Hosting still begins, but nothing is resent
// and no target is chosen, so a later put is relayed with target 0.
TEST_F(Sine, HostedWithoutAMatchingLinkHasNoTarget) {
    place();
    TestHost::Component* probe = nullptr;
    h().createProbe(true, 0, &probe);
    h().link(*gen, 1, *probe, 4);
    h().clearEvents();
    hosted(1.0f);
    EXPECT_TRUE(hostedEvents(*gen).empty());
    put(LEVEL, Variant(2.0f));
    const auto events = hostedEvents(*gen);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, 0);
    // A value that is not a number is taken as 0 (no hosting).
    hosted(std::nanf(""));
    h().start();
    EXPECT_FALSE(params().empty());
}

// Item ids start at 1001, so id minus 1001 is the number. A number past the end checks the last
// item: 7 of 3 gives 1003. The list stops at 60 items, so 70 outputs still give 60. With no
// outputs the menu is empty and nothing is checked.
TEST_F(Sine, NumberMenuListsTheGeneratorsAndItsChoiceIsANumberPut) {
    place();
    h().setScrollPosition(0, 7, 3);
    struct Case {
        std::int32_t count, number;
        std::size_t items;
        UINT checked;
    };
    const Case cases[] = {{3, 7, 3, 1003}, {3, 2, 3, 1003}, {3, 0, 3, 1001}, {70, 5, 60, 1006}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        flux::FluxServer::instance().setDacOutputCount(c.count);
        put(NUMBER, Variant(c.number));
        const PopupMenuRequest shown = openNumberMenu(gen->wnd);
        SCOPED_TRACE(testing::Message() << c.count << " " << c.number);
        expectNumberMenu(shown.menu, c.items, QStringLiteral("Генератор "), std::int64_t(c.checked) - 1001);
        EXPECT_TRUE(shown.flags & TPM_RIGHTBUTTON);
        QRect page;
        GetWindowRect(GetParent(gen->wnd), &page);
        // The menu opens relative to the page, so the scroll offsets are subtracted: 3 from x and
        // 7 from y.
        EXPECT_EQ(shown.pos, QPoint(10 - 3 + page.left(), 10 + 52 - 7 + page.top()));
    }
    // Choosing an item: the number, the address and the modified mark, sent while running.
    flux::FluxServer::instance().setDacOutputCount(4);
    put(NUMBER, Variant(std::int32_t(0)));
    put(SERIAL_NUMBER, Variant(std::int32_t(5)));
    put(DEVICE_TYPE, Variant(QStringLiteral("Kuv D22")));
    // Started after the address parts are in place, so their traffic is dropped and only the
    // choice shows in params().
    running();
    // Answers the menu as if the third item were picked: 1003 - 1001 = 2.
    setPopupMenuAnswerer([](const PopupMenuRequest&) -> UINT { return 1003; });
    gen->base()->SetModifiedFlag(false);
    SendMessage(gen->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    // The answer is handled through the message queue, so pending messages have to run before the
    // number is read.
    processPending(5);
    EXPECT_EQ(h().get(*gen, NUMBER).toInt(), 2);
    EXPECT_TRUE(gen->base()->modified());
    EXPECT_EQ(params(), seq("(125, 331878)"));
    // Commands beyond 1060 and 1000 itself do nothing.
    for (UINT id : {1000u, 1061u, 1070u}) {
        SendMessage(gen->wnd, WM_COMMAND, id, 0);
        EXPECT_EQ(h().get(*gen, NUMBER).toInt(), 2) << id;
    }
}

TEST_F(Sine, ReportsItsChannelOnContact1AndRetriesUntilItAppears) {
    // Both clocks are stepped by hand: the steady time drives the component's retry timer, the
    // server clock its channels. The retries then depend on the test's steps and not on real
    // waiting.
    setSteppedSteadyTime(true);
    flux::FluxServer::instance().setClock(flux::FluxClock::Stepped);
    place();
    Rig rig = withProbe(h(), *gen, {{1, 2}});
    // Channel names count from 1 and the number from 0, so number 1 is reported as "Генератор 2".
    put(NUMBER, Variant(std::int32_t(1)));
    put(ACTIVATE, Variant(true));
    h().start();
    processPending(10);
    EXPECT_TRUE(rig.sink->received.empty()) << "not in the host's list yet";
    // Two seconds later the host's list has it: one report, then the timer stops.
    for (int i = 0; i < 3; ++i) {
        advanceSteadyTime(500);
        processPending(5);
    }
    EXPECT_TRUE(rig.sink->received.empty());
    h().pushServerChannels(*gen);
    const std::int32_t index = flux::FluxServer::instance().indexOf(QStringLiteral("Генератор 2"));
    ASSERT_GE(index, 0);
    // The push only updates the list. The report waits for the next 500 ms tick, so the sink is
    // still empty here.
    EXPECT_TRUE(rig.sink->received.empty());
    advanceSteadyTime(500);
    processPending(5);
    ASSERT_EQ(rig.sink->received.size(), 1u);
    const Received& got = rig.sink->received[0];
    EXPECT_EQ(got.text, QStringLiteral("Генератор 2;"));
    EXPECT_EQ(got.type, VT_KUV_TEXT2);
    EXPECT_EQ(got.value, flux::FluxServer::instance().channel(index)->config.id);
    for (int i = 0; i < 4; ++i) {
        advanceSteadyTime(500);
        processPending(5);
    }
    EXPECT_EQ(rig.sink->received.size(), 1u) << "the timer stopped";
    // A second run: the output channel is made again and found at the next tick after the push.
    h().stop();
    // The first report is removed, so a count of 1 below belongs to the second run.
    rig.sink->clear();
    // The search has to begin again with each start, because the timer ended after the first run's
    // report.
    h().start();
    processPending(10);
    h().pushServerChannels(*gen);
    advanceSteadyTime(500);
    processPending(5);
    EXPECT_EQ(rig.sink->received.size(), 1u);
}

TEST_F(Sine, ItsSineIsReadBackFromTheDataServer) {
    flux::FluxServer& server = flux::FluxServer::instance();
    server.setClock(flux::FluxClock::Stepped);
    place();
    put(FREQUENCY, Variant(37.0f));
    put(LEVEL, Variant(1.5f));
    put(SHIFT, Variant(-0.25f));
    put(ACTIVATE, Variant(true));
    h().start();
    // Cast to the concrete program to reach its sample positions, which give the exact phase. It
    // can only be fetched once the run has started.
    auto dac = std::dynamic_pointer_cast<unit::dac::DacProgram>(units().program(QString::fromLatin1(unit::dac::kDacUnit)));
    ASSERT_TRUE(dac);
    const std::int32_t index = server.indexOf(QStringLiteral("Генератор 1"));
    ASSERT_GE(index, 0);
    server.advance(0.3);
    units().pollAll();
    // The sample at which the sine has phase 0. It is read once and also used after the level
    // change, which therefore must not restart the phase.
    const std::int64_t origin = dac->origin(1);
    const std::int64_t last = dac->lastSample();
    std::vector<float> got(2000);
    // The block ends at the newest sample, so entry i is sample last - 1999 + i, and its time is
    // its distance from the origin divided by the rate.
    ASSERT_EQ(server.readData(index, 0, server.channelTime(index), 2000, got.data()), 0);
    for (std::int64_t i = 0; i < 2000; ++i) {
        const double t = double(last - 1999 + i - origin) / unit::dac::kDacRate;
        ASSERT_NEAR(got[std::size_t(i)], 1.5 * std::sin(2 * M_PI * 37.0 * t) - 0.25, 2e-6) << i;
    }
    // A change while running shows in the samples after it.
    put(LEVEL, Variant(0.5f));
    server.advance(0.1);
    units().pollAll();
    const std::int64_t last2 = dac->lastSample();
    // The block is shorter than before so that it lies within the 0.1 s since the put and holds no
    // samples with the old level.
    ASSERT_EQ(server.readData(index, 0, server.channelTime(index), 500, got.data()), 0);
    for (std::int64_t i = 0; i < 500; ++i) {
        const double t = double(last2 - 499 + i - origin) / unit::dac::kDacRate;
        ASSERT_NEAR(got[std::size_t(i)], 0.5 * std::sin(2 * M_PI * 37.0 * t) - 0.25, 2e-6) << i;
    }
    h().stop();
    EXPECT_LT(server.indexOf(QStringLiteral("Генератор 1")), 0) << "the output goes with the unit";
}

// Values other than the defaults are used, so a property that was not restored would show up in
// the second component.
TEST_F(Sine, PersistsItsPropertiesAndSlot) {
    place();
    put(FREQUENCY, Variant(12.5f));
    put(ACTIVATE, Variant(true));
    put(SINUS_NUMBER, Variant(QStringLiteral("2")));
    put(NUMBER, Variant(std::int32_t(3)));
    put(SERIAL_NUMBER, Variant(std::int32_t(9)));
    PropertyBag bag;
    ASSERT_EQ(persist(*gen)->Save(bag), S_OK);
    for (const char* name : {"Включен ли сигнал", "Частота сигнала", "Уровень сигнала", "Смещение сигнала",
                             "Номер генератора", "Сигнал", "Серийный номер устройства"})
        EXPECT_TRUE(bag.contains(QString::fromUtf8(name))) << name;
    // The slot is stored by its selection code, the same 8 that (0, 8) sends to the unit, and not
    // by the text "2".
    EXPECT_EQ(bag.find(QStringLiteral("Сигнал"))->toInt(), 8);
    TestHost::Component& other = h().create(kProgId);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(h().get(other, FREQUENCY).toFloat(), 12.5f);
    EXPECT_TRUE(h().get(other, ACTIVATE).toBool());
    EXPECT_EQ(h().get(other, SINUS_NUMBER).toString(), QStringLiteral("2"));
    EXPECT_EQ(h().get(other, NUMBER).toInt(), 3);
    EXPECT_EQ(h().get(other, SERIAL_NUMBER).toInt(), 9);
    // A stored slot that is none of the two is the first.
    bag.set(QStringLiteral("Сигнал"), Variant(std::int32_t(5)));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(h().get(other, SINUS_NUMBER).toString(), QStringLiteral("1"));
}

// The message acts only through a unit control, which exists from the first start. Before that it
// is ignored; during a run it causes a single Run operation.
TEST_F(Sine, ServiceModeReachesTheUnit) {
    place();
    SendMessage(gen->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    EXPECT_EQ(ops(), std::vector<QString>{}) << "no unit control yet";
    h().start();
    ops();
    SendMessage(gen->wnd, WM_KUV_SERVICE_MODE, 1, 0);
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Run")}));
}

} // namespace
