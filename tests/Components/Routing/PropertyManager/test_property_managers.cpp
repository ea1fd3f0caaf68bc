// The property manager and the standard property manager through the test host:
// a neighbour's properties set by their type information.
#include <test_host.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// A controlled component with own properties of many types.
class Valve : public CKuvBasicOle {
    // The table behind this macro is defined below the class, where each entry binds one member to
    // a dispatch id.
    KUV_DECLARE_DISPATCH()
public:
    // Contact 1 is an ordinary input; the property manager contact added after it is the one the
    // tests link to as number 2. Keep both calls and their order, or the links made with
    // host.link(m, 1, *vc, 2) no longer meet the right contact. When OnCreate fails, -1 is
    // returned before any contact is added.
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Клапан")) == -1) return -1;
        AddContact(1, QStringLiteral("Вход"), QString(), 0, 0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, false);
        AddPropertyManagerContact();
        return 0;
    }
    // Has no effect; it gives the table a method entry, so that the first test can show that
    // methods grow no input.
    void Reset() {}
    // The C++ type of a field decides the contact type expected from the manager: float, double,
    // int16 and int32 give IN_SIGNAL, bool gives IN_BOOL, QString gives IN_STRING, uint32 and
    // int64 give IN_POLYSIGNAL. Changing a type here means changing the expected rows too.
    float level = 0;
    bool enabled = false;
    std::int32_t fillColor = 0;
    QString title;
    std::int16_t count = 0;
    double gain = 0;
    std::uint32_t mask = 0;
    std::int64_t big = 0;
    // Has the same type as fillColor but is marked hidden in the table, so it shows that the mark
    // alone keeps a property out.
    std::int32_t secret = 0;
    // Expected to be left out because of its type, although it has a help text like the offered
    // properties.
    Variant any;
};

// Ids 1 to 8 are the offered properties and become contacts 2 to 9, because contact 1 is the
// manager's own link: Gain has id 6 and sits on contact 7. The entries to be skipped have ids 9 to
// 11, so the offered ones stay numbered without a gap.
const DispatchTable& Valve::staticDispatchTable() {
    using C = Valve;
    // Built once, on the first call, and chained to the base class table, whose properties the
    // manager must not offer. The help text of Level has a tail after the colon; the contact
    // description is expected to be just the part before it.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DValve"), {
        property<&C::level>(1, "Level").help("Уровень заполнения:0;50;100;"),
        property<&C::enabled>(2, "Enabled").help("Разрешение"),
        property<&C::fillColor>(3, "FillColor").help("Цвет заливки"),
        property<&C::title>(4, "Title").help("Надпись"),
        property<&C::count>(5, "Count").help("Число"),
        property<&C::gain>(6, "Gain").help("Усиление"),
        property<&C::mask>(7, "Mask").help("Маска"),
        property<&C::big>(8, "Big").help("Счётчик"),
        method<&C::Reset>(9, "Reset"),
        property<&C::secret>(10, "Secret").hidden(),
        property<&C::any>(11, "Any").help("Значение"),
    });
    return t;
}

// A component with more own properties than a component may have contacts.
class Crowd : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // One getter and setter pair serves all 150 entries. The test looks at the names and numbers
    // of the inputs, so the values can be dropped.
    float GetValue() const { return 0; }
    void SetValue(float) {}
};

const DispatchTable& Crowd::staticDispatchTable() {
    // The lambda is called on the spot, so the entries are made once, together with the static
    // table. They run from id 1, named P1, to id 150, named P150, which is 51 more than the 99
    // inputs that fit beside contact 1.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DCrowd"), [] {
        std::vector<DispEntry> e;
        for (int i = 1; i <= 150; ++i)
            e.push_back(property<&Crowd::GetValue, &Crowd::SetValue>(i, QStringLiteral("P%1").arg(i)));
        return e;
    }());
    return t;
}

class PropertyManagers : public ::testing::Test {
protected:
    // Runs before each test, so that the ProgIDs are known when host.create asks for them. The
    // cycle block is needed by the test that links the manager to a component not written for
    // these tests.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvPropertyManager"));
        registerComponentModule(QStringLiteral("KuvStdPropertyManager"));
        registerComponentModule(QStringLiteral("KuvCycleFor"));
    }
    const std::map<std::int32_t, AnnouncedContact>& contactsOf(const TestHost::Component& c) {
        // The lookup goes by window handle and gives a reference into the host's own map, so a
        // variable bound to it follows later announcements instead of keeping a snapshot.
        return host.contacts[std::int32_t(c.wnd)];
    }
    // The property-setting events the manager fired since the last clear.
    std::vector<const FiredEvent*> settings(const TestHost::Component& m) {
        // The pointers lead into host.events, so they must be used before the next clearEvents.
        // The id range runs from the BOOL to the BSTR event and also takes in the FLOAT and LONG
        // events checked below; events of other components drop out by controlId.
        std::vector<const FiredEvent*> out;
        for (const FiredEvent& e : host.events)
            if (e.controlId == m.id && e.id >= EVENT_KUV_SET_PROPERTY_BOOL && e.id <= EVENT_KUV_SET_PROPERTY_BSTR)
                out.push_back(&e);
        return out;
    }
    TestHost host;
};

} // namespace

TEST_F(PropertyManagers, TheManagerGrowsAnInputPerOwnPropertyOfTheLinkedComponent) {
    TestHost::Component& m = host.create(QStringLiteral("Kuv.PropertyManage.1"), false);
    // Unlinked, the manager has just its link contact, and its height of 50 is the base to which
    // each input later adds 14.
    ASSERT_EQ(contactsOf(m).size(), 1u);
    EXPECT_EQ(contactsOf(m).at(1).description, QStringLiteral("Контакт соединения с управляемым компонентом"));
    EXPECT_EQ(contactsOf(m).at(1).contactType, OUT_MANAGE);
    EXPECT_EQ(contactsOf(m).at(1).kind, CONTACT_TOP);
    EXPECT_EQ(host.get(m, DISPID_KUV_HEIGHT).toInt(), 50);

    TestHost::Component* vc = nullptr;
    host.createLocal<Valve>(QStringLiteral("Kuv.TestValve.1"), false, 0, &vc);
    host.link(m, 1, *vc, 2);
    struct Row { std::int32_t number; const char* name; const char* description; std::int32_t type; };
    // The contact number is the property's id plus one, so the rows must follow the order of
    // Valve's table.
    const Row rows[] = {
        {2, "Level", "Уровень заполнения", IN_SIGNAL},
        {3, "Enabled", "Разрешение", IN_BOOL},
        {4, "FillColor", "Цвет заливки", IN_SIGNAL},
        {5, "Title", "Надпись", IN_STRING},
        {6, "Count", "Число", IN_SIGNAL},
        {7, "Gain", "Усиление", IN_SIGNAL},
        {8, "Mask", "Маска", IN_POLYSIGNAL},
        {9, "Big", "Счётчик", IN_POLYSIGNAL},
    };
    const auto& c = contactsOf(m);
    // Eight inputs and the link contact make 9. ASSERT stops the test here on a wrong count,
    // before the at() calls below could throw.
    ASSERT_EQ(c.size(), std::size(rows) + 1) << "methods, hidden, variant and base properties are not offered";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const AnnouncedContact& a = c.at(r.number);
        EXPECT_EQ(a.name, QString::fromUtf8(r.name));
        EXPECT_EQ(a.description, QString::fromUtf8(r.description));
        EXPECT_EQ(a.contactType, r.type);
        EXPECT_EQ(a.kind, CONTACT_INPUT);
        // The inputs are spread evenly over the height: with 8 rows the divisor is 9, so contact 2
        // lies at 1/9 and contact 9 at 8/9.
        EXPECT_FLOAT_EQ(a.y, float(r.number - 1) / float(std::size(rows) + 1));
    }
    EXPECT_EQ(host.get(m, DISPID_KUV_HEIGHT).toInt(), 14 * 8 + 50);
}

// One Valve serves all the cases, so each case starts from the values the earlier ones left. The
// order matters wherever a case expects that nothing changes.
TEST_F(PropertyManagers, ValuesSetTheNeighboursPropertiesByTheirType) {
    TestHost::Component& m = host.create(QStringLiteral("Kuv.PropertyManage.1"));
    TestHost::Component* vc = nullptr;
    Valve& v = host.createLocal<Valve>(QStringLiteral("Kuv.TestValve.1"), true, 0, &vc);
    host.link(m, 1, *vc, 2);
    struct Case {
        const char* what;
        // The word is the raw 32 bits sent and the type says how to read them, which is why float
        // values pass through floatBits.
        std::int32_t contact, word, type;
        DISPID event;            // 0: none
        std::function<bool(const Valve&)> check;
    };
    // The bad float must leave the 3.0 of the case before it, and the float 0.0 must leave Enabled
    // true as the long 5 set it, since a logic input takes no floats. The event follows the
    // property as well as the value: the long 3 sent to Level fires the FLOAT event. Rounding goes
    // down and not towards zero, so -2.5 gives -3 where a plain cast would give -2.
    const Case cases[] = {
        {"float to float", 2, floatBits(2.5f), VT_KUV_FLOAT, EVENT_KUV_SET_PROPERTY_FLOAT, [](const Valve& x) { return x.level == 2.5f; }},
        {"long to float", 2, 3, VT_KUV_LONG, EVENT_KUV_SET_PROPERTY_FLOAT, [](const Valve& x) { return x.level == 3.0f; }},
        {"bad float", 2, floatBits(9.0f), VT_KUV_FLOAT_BAD, 0, [](const Valve& x) { return x.level == 3.0f; }},
        {"long to logic", 3, 5, VT_KUV_LONG, EVENT_KUV_SET_PROPERTY_BOOL, [](const Valve& x) { return x.enabled; }},
        {"float to logic", 3, floatBits(0.0f), VT_KUV_FLOAT, 0, [](const Valve& x) { return x.enabled; }},
        {"long 0 to logic", 3, 0, VT_KUV_LONG, EVENT_KUV_SET_PROPERTY_BOOL, [](const Valve& x) { return !x.enabled; }},
        {"long to colour", 4, 0x00FF00, VT_KUV_LONG, EVENT_KUV_SET_PROPERTY_LONG, [](const Valve& x) { return x.fillColor == 0xFF00; }},
        {"float to colour", 4, floatBits(2.7f), VT_KUV_FLOAT, EVENT_KUV_SET_PROPERTY_FLOAT, [](const Valve& x) { return x.fillColor == 2; }},
        {"float to short, floored", 6, floatBits(-2.5f), VT_KUV_FLOAT, EVENT_KUV_SET_PROPERTY_FLOAT, [](const Valve& x) { return x.count == -3; }},
        {"float to double", 7, floatBits(0.25f), VT_KUV_FLOAT, EVENT_KUV_SET_PROPERTY_FLOAT, [](const Valve& x) { return x.gain == 0.25; }},
        {"long to DWORD", 8, 7, VT_KUV_LONG, EVENT_KUV_SET_PROPERTY_LONG, [](const Valve& x) { return x.mask == 7u; }},
        {"long to LONGLONG", 9, -4, VT_KUV_LONG, EVENT_KUV_SET_PROPERTY_LONG, [](const Valve& x) { return x.big == -4; }},
        {"a text by RefreshData", 5, 0, VT_KUV_TEXT, 0, [](const Valve& x) { return x.title.isEmpty(); }},
        {"no such contact", 10, 1, VT_KUV_LONG, 0, [](const Valve&) { return true; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Without this the settings of earlier cases would be counted again.
        host.clearEvents();
        host.sendValue(m, k.contact, k.word, k.type);
        const auto fired = settings(m);
        if (k.event == 0) {
            EXPECT_TRUE(fired.empty());
        } else {
            ASSERT_EQ(fired.size(), 1u);
            EXPECT_EQ(fired[0]->id, k.event);
            // The event names its target by window handle and the property by contact number less
            // one, which for Valve equals the property's id.
            EXPECT_EQ(fired[0]->args[0].toInt(), std::int32_t(vc->wnd));
            EXPECT_EQ(fired[0]->args[1].toInt(), k.contact - 1);
        }
        EXPECT_TRUE(k.check(v));
    }
    // The float sent to an integer property is the floor.
    host.clearEvents();
    // Shows that the rounding is done before the event is fired: 2.7 leaves as a VT_R4 of 2.0, so
    // the receiver never sees the fraction.
    host.sendFloat(m, 4, 2.7f);
    ASSERT_EQ(settings(m).size(), 1u);
    EXPECT_EQ(settings(m)[0]->args[2].vt(), VT_R4);
    EXPECT_FLOAT_EQ(settings(m)[0]->args[2].toFloat(), 2.0f);
    // Texts come as text records.
    QString text = QStringLiteral("Открыт на 50 %");
    // The record is made from the address of the text, so the string has to live until the last
    // sendRecord that uses it.
    const ValueRecord r = ValueRecord::text(&text);
    host.clearEvents();
    host.sendRecord(m, 5, &r);
    ASSERT_EQ(settings(m).size(), 1u);
    EXPECT_EQ(settings(m)[0]->id, EVENT_KUV_SET_PROPERTY_BSTR);
    EXPECT_EQ(v.title, text);
    // The 3.0 expected here dates from the "long to float" case, the last one that changed Level.
    host.sendRecord(m, 2, &r);                   // not a text property
    EXPECT_FLOAT_EQ(v.level, 3.0f);
}

// Of the 150 properties 99 get an input, since contact 1 counts towards the hundred. Contact 100
// therefore carries P99, and the height grows for the 99 inputs made: 14 * 99 + 50 = 1436.
TEST_F(PropertyManagers, ContactNumbersStayWithinTheHostsHundred) {
    TestHost::Component& m = host.create(QStringLiteral("Kuv.PropertyManage.1"), false);
    TestHost::Component* cc = nullptr;
    host.createLocal<Crowd>(QStringLiteral("Kuv.TestCrowd.1"), false, 0, &cc);
    host.link(m, 1, *cc, 1);
    const auto& c = contactsOf(m);
    ASSERT_EQ(c.size(), 100u);
    EXPECT_EQ(c.at(100).name, QStringLiteral("P99"));
    EXPECT_EQ(host.get(m, DISPID_KUV_HEIGHT).toInt(), 14 * 99 + 50);
}

// Each step sends a new value, 1 then 2 then 3, so a value left from the step before cannot pass
// for a fresh one.
TEST_F(PropertyManagers, TheManagerWorksInDesignAndRunAlike) {
    TestHost::Component& m = host.create(QStringLiteral("Kuv.PropertyManage.1"));
    TestHost::Component* vc = nullptr;
    Valve& v = host.createLocal<Valve>(QStringLiteral("Kuv.TestValve.1"), true, 0, &vc);
    host.link(m, 1, *vc, 2);
    host.sendFloat(m, 2, 1.0f);
    EXPECT_EQ(v.level, 1.0f);
    host.start();
    host.sendFloat(m, 2, 2.0f);
    EXPECT_EQ(v.level, 2.0f);
    host.stop();
    host.sendFloat(m, 2, 3.0f);
    EXPECT_EQ(v.level, 3.0f);
}

TEST_F(PropertyManagers, UnlinkingAndRelinkingRebuildTheInputs) {
    TestHost::Component& m = host.create(QStringLiteral("Kuv.PropertyManage.1"), false);
    TestHost::Component* vc = nullptr;
    host.createLocal<Valve>(QStringLiteral("Kuv.TestValve.1"), false, 0, &vc);
    host.link(m, 1, *vc, 2);
    // Big is the last input; seeing it first proves that the names checked after the unlink were
    // really there.
    ASSERT_EQ(contactsOf(m).at(9).name, QStringLiteral("Big"));
    host.clearEvents();
    host.unlink(m, 1, *vc, 2);
    EXPECT_EQ(host.get(m, DISPID_KUV_HEIGHT).toInt(), 50);
    // A withdrawn contact stays in the host's map with an empty name, so the test looks at names
    // and not at the size of the map.
    for (std::int32_t n = 2; n <= 9; ++n) EXPECT_TRUE(contactsOf(m).at(n).name.isEmpty()) << n;
    EXPECT_EQ(contactsOf(m).at(1).contactType, OUT_MANAGE);
    // Contact 2 has lost its property, so a value sent there must fire no setting event.
    host.sendFloat(m, 2, 5.0f);
    EXPECT_TRUE(settings(m).empty());

    // A component without own properties: contact 1 stays announced.
    host.link(m, 1, *vc, 2);
    TestHost::Component* pc = nullptr;
    host.createProbe(false, 0, &pc);
    host.unlink(m, 1, *vc, 2);
    // Clearing after the unlink leaves just the announcements caused by the link to the probe, so
    // the loop below judges that one step.
    host.clearEvents();
    host.link(m, 1, *pc, 1);
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_PIN_INFORMATION, &m))
        EXPECT_NE(e->args[1].toInt(), 1) << "contact 1 is not withdrawn";
    EXPECT_EQ(contactsOf(m).at(1).contactType, OUT_MANAGE);
}

TEST_F(PropertyManagers, AManagerDrivesARealComponentOfAnotherModule) {
    TestHost::Component& m = host.create(QStringLiteral("Kuv.PropertyManage.1"), false);
    TestHost::Component& loop = host.create(QStringLiteral("Kuv.CycleFor.1"), false);
    // Here the link goes to contact 6 of the cycle block. Its three own properties give contacts 2
    // to 4, which with contact 1 makes the 4 asserted next.
    host.link(m, 1, loop, 6);
    const auto& c = contactsOf(m);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Quantity"));
    EXPECT_EQ(c.at(2).description, QStringLiteral("Количество циклов"));
    EXPECT_EQ(c.at(3).name, QStringLiteral("Increment"));
    EXPECT_EQ(c.at(4).name, QStringLiteral("Delay"));
    // Quantity is an integer and gets the floor of 3.9, which is 3. Increment below is a float
    // property and takes the long 4 as 4.0.
    host.sendFloat(m, 2, 3.9f);
    EXPECT_EQ(host.get(loop, 1).toInt(), 3);
    host.sendLong(m, 2, -2);                     // the block's own rule still applies
    EXPECT_EQ(host.get(loop, 1).toInt(), 1);
    host.sendLong(m, 3, 4);
    EXPECT_FLOAT_EQ(host.get(loop, 2).toFloat(), 4.0f);
    host.sendFloat(m, 4, 0.5f);
    EXPECT_FLOAT_EQ(host.get(loop, 3).toFloat(), 0.5f);
}

// Unlike the other manager, this one announces its six inputs before anything is linked, and one
// link contact serves several components at once. Position, size and visibility are tested in run
// mode, the tooltip in design mode.
TEST_F(PropertyManagers, TheStandardManagerSetsPositionSizeVisibilityAndTooltip) {
    TestHost::Component& s = host.create(QStringLiteral("Kuv.StdPropertyManager.1"), false);
    struct Row { std::int32_t n; const char* name; const char* description; std::int32_t type; };
    const Row rows[] = {
        {2, "Left", "Координата X ЛВ угла", IN_SIGNAL}, {3, "Top", "Координата Y ЛВ угла", IN_SIGNAL},
        {4, "Width", "Ширина компонента", IN_SIGNAL}, {5, "Height", "Высота компонента", IN_SIGNAL},
        {6, "Visibility", "Видимость компонента в режиме запуска", IN_BOOL},
        {7, "ToolTip", "Подсказка для компонента", IN_STRING},
    };
    for (const Row& r : rows) {
        const AnnouncedContact& a = contactsOf(s).at(r.n);
        EXPECT_EQ(a.name, QString::fromUtf8(r.name));
        EXPECT_EQ(a.description, QString::fromUtf8(r.description));
        EXPECT_EQ(a.contactType, r.type);
        // Six inputs give a divisor of 7, from 1/7 for Left to 6/7 for ToolTip.
        EXPECT_FLOAT_EQ(a.y, float(r.n - 1) / 7);
    }
    EXPECT_EQ(contactsOf(s).at(1).contactType, OUT_MANAGE);

    Probe& a = host.createProbe();
    Probe& b = host.createProbe();
    host.link(s, 1, host.componentOf(a), 1);
    host.link(s, 1, host.componentOf(b), 1);
    // A known starting value, so that the 120.9 sent next would show if it were applied.
    host.put(host.componentOf(a), DISPID_KUV_LEFT, Variant(std::uint32_t(10)));
    host.sendFloat(s, 2, 120.9f);
    EXPECT_EQ(a.m_nLeft, 10) << "not in design mode";
    QString tip = QStringLiteral("Подсказка насоса");
    const ValueRecord r = ValueRecord::text(&tip);
    host.sendRecord(s, 7, &r);
    EXPECT_EQ(a.m_sToolTip, tip) << "the tooltip also in design mode";
    EXPECT_EQ(b.m_sToolTip, tip);

    host.start();
    struct Case { std::int32_t contact, word, type; std::function<bool(const Probe&)> check; };
    // The long 120 is taken as the bits of a float, about 1.7e-43, and becomes 0. A height marked
    // bad is still applied, where the other manager drops bad floats. Visibility goes from hidden
    // to shown and then, by the float 1.0, to hidden again, so the last case proves a change and
    // not an ignored value.
    const Case cases[] = {
        {2, floatBits(120.9f), VT_KUV_FLOAT, [](const Probe& p) { return p.m_nLeft == 120; }},
        {2, 120, VT_KUV_LONG, [](const Probe& p) { return p.m_nLeft == 0; }},   // read as a float's bits
        {3, floatBits(33.0f), VT_KUV_FLOAT, [](const Probe& p) { return p.m_nTop == 33; }},
        {4, floatBits(80.5f), VT_KUV_FLOAT, [](const Probe& p) { return p.m_nWidth == 80; }},
        {5, floatBits(44.0f), VT_KUV_FLOAT_BAD, [](const Probe& p) { return p.m_nHeight == 44; }},
        {6, 0, VT_KUV_LONG, [](const Probe& p) { return !p.m_bVisibleInRun; }},
        {6, 1, VT_KUV_LONG, [](const Probe& p) { return p.m_bVisibleInRun; }},
        {6, floatBits(1.0f), VT_KUV_FLOAT, [](const Probe& p) { return !p.m_bVisibleInRun; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.contact);
        host.sendValue(s, k.contact, k.word, k.type);
        EXPECT_TRUE(k.check(a));
        // Both probes hang on the same contact, so each value has to reach the second one as well.
        EXPECT_TRUE(k.check(b));
    }
}
