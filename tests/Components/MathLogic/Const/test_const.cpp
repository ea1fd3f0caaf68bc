// The constant block through the test host and its real module.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// The tests use bare property ids: 1 is the float value, 2 the bool, 3 the long, 4 the double, and
// 5 the name of the form that is sent. Contact 1 is the block's only output.
class Const : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvConst")); }

    // The sink is linked after the properties are set; what the link itself sends is forgotten.
    Rig rig(const std::vector<std::pair<DISPID, Variant>>& props = {}) {
        TestHost::Component& block = host.create(QStringLiteral("Kuv.Const.1"));
        // Setting a property can itself send the constant, but nothing is linked yet, so these
        // sends reach no probe.
        for (const auto& [id, v] : props) EXPECT_EQ(host.put(block, id, v), S_OK);
        Rig r = withProbe(host, block, {{1, 8}});
        // A new link makes the block send its constant. Without this clear, each test that expects
        // exactly one value would count that one too.
        r.sink->clear();
        return r;
    }

    TestHost host;
};

} // namespace

TEST_F(Const, RegistersWithItsProgIdAndName) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Const.1"));
    // Ends the test if the ProgID is unknown, since the record is dereferenced below.
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Константа"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
}

TEST_F(Const, RunStartSendsTheSelectedForm) {
    // One row gives the properties to set and the call the probe should then see. Only one of the
    // last two fields is compared, depending on the member.
    struct Case {
        const char* what;
        std::vector<std::pair<DISPID, Variant>> props;
        DISPID member;
        std::int32_t type;
        std::int32_t value;      // RefreshData's word
        double dvalue;           // RefreshData5
    };
    // The double has a call of its own, as its 64 bits do not fit the 32-bit word that carries the
    // other forms. A float travels as its bits and a bool as the long 1 or 0. Type names are
    // matched exactly: "Long" is not "long", so that row must send the float 4.0 and not the 9
    // stored in the long.
    const Case cases[] = {
        {"defaults", {}, DISPID_KUV_REFRESHDATA, VT_KUV_FLOAT, floatBits(0.0f), 0},
        {"float", {{1, Variant(-2.5f)}}, DISPID_KUV_REFRESHDATA, VT_KUV_FLOAT, floatBits(-2.5f), 0},
        {"long", {{5, Variant(QStringLiteral("long"))}, {3, Variant(std::int32_t(7))}}, DISPID_KUV_REFRESHDATA,
         VT_KUV_LONG, 7, 0},
        {"bool", {{5, Variant(QStringLiteral("bool"))}, {2, Variant(true)}}, DISPID_KUV_REFRESHDATA, VT_KUV_LONG, 1, 0},
        {"double", {{5, Variant(QStringLiteral("double"))}, {4, Variant(2.5)}}, DISPID_KUV_REFRESHDATA5,
         VT_KUV_DOUBLE, 0, 2.5},
        {"unknown type: float", {{5, Variant(QStringLiteral("Long"))}, {1, Variant(4.0f)}, {3, Variant(std::int32_t(9))}},
         DISPID_KUV_REFRESHDATA, VT_KUV_FLOAT, floatBits(4.0f), 0},
        {"empty type: float", {{5, Variant(QString())}, {1, Variant(1.0f)}}, DISPID_KUV_REFRESHDATA, VT_KUV_FLOAT,
         floatBits(1.0f), 0},
    };
    for (const Case& c : cases) {
        Rig r = rig(c.props);
        // Each row starts the host again, and the stop at the end of the loop lets the next row
        // begin from design mode.
        host.start();
        ASSERT_EQ(r.sink->received.size(), 1u) << c.what;
        const Received& got = r.sink->received[0];
        EXPECT_EQ(got.member, c.member) << c.what;
        EXPECT_EQ(got.type, c.type) << c.what;
        if (c.member == DISPID_KUV_REFRESHDATA5) EXPECT_EQ(got.dvalue, c.dvalue) << c.what;
        else EXPECT_EQ(got.value, c.value) << c.what;
        EXPECT_EQ(got.text, helpOf(host, *r.block));
        // Cleared before the stop, so that whatever the return to design might send would be seen
        // on its own.
        r.sink->clear();
        host.stop();
        EXPECT_TRUE(r.sink->received.empty()) << c.what << ": back to design sends nothing";
    }
}

TEST_F(Const, SettersSendTheirFormOnlyWhenItIsSelected) {
    // The setter is the property id written while the given type is selected. The word is the
    // 32-bit value expected at the probe; it has no meaning for rows that do not send, nor for the
    // double, which is checked apart.
    struct Case { const char* type; DISPID setter; Variant value; bool sends; std::int32_t word; };
    const Case cases[] = {
        {"float", 1, Variant(3.0f), true, floatBits(3.0f)},
        {"float", 3, Variant(std::int32_t(3)), false, 0},
        {"bool", 2, Variant(true), true, 1},
        {"bool", 2, Variant(false), true, 0},
        {"bool", 1, Variant(1.0f), false, 0},
        {"long", 3, Variant(std::int32_t(-12)), true, -12},
        {"long", 4, Variant(1.0), false, 0},
        {"double", 4, Variant(-7.25), true, 0},
        {"double", 2, Variant(true), false, 0},
    };
    for (const Case& c : cases) {
        // The type is chosen inside rig, before the probe is linked and cleared, so only the
        // setter under test can add to what the probe has received.
        Rig r = rig({{5, Variant(QString::fromLatin1(c.type))}});
        ASSERT_EQ(host.put(*r.block, c.setter, c.value), S_OK);
        if (!c.sends) {
            EXPECT_TRUE(r.sink->received.empty()) << c.type << " " << c.setter;
            continue;
        }
        ASSERT_EQ(r.sink->received.size(), 1u) << c.type << " " << c.setter << " (in design too)";
        // The only sending row with setter 4 is the double one, so its expected -7.25 is written
        // out here.
        if (c.setter == 4) {
            EXPECT_EQ(r.sink->received[0].member, DISPID_KUV_REFRESHDATA5);
            EXPECT_EQ(r.sink->received[0].dvalue, -7.25);
        } else {
            EXPECT_EQ(r.sink->received[0].value, c.word) << c.type;
        }
    }
    // The value type alone sends nothing; the next send uses the new form.
    Rig r = rig({{3, Variant(std::int32_t(5))}});
    // The 5 stored earlier under the long property was not sent while float was selected. Changing
    // the type sends nothing either; the start below is what delivers it, now as a long.
    host.put(*r.block, 5, Variant(QStringLiteral("long")));
    EXPECT_TRUE(r.sink->received.empty());
    EXPECT_EQ(host.get(*r.block, 5).toString(), QStringLiteral("long"));
    host.start();
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].value, 5);
    EXPECT_EQ(r.sink->received[0].type, VT_KUV_LONG);
    // The bool reads back as VARIANT_BOOL.
    host.put(*r.block, 2, Variant(true));
    // VARIANT_TRUE is -1, unlike the word 1 that the same value sends to a linked contact.
    EXPECT_EQ(host.get(*r.block, 2).boolVal(), VARIANT_TRUE);
}

// The block sends to its whole output at every new link and not to the new partner alone. The
// first probe therefore ends with two values and the second with one.
TEST_F(Const, EveryNewLinkGetsTheConstant) {
    auto& b = host.create(QStringLiteral("Kuv.Const.1"), false);
    host.put(b, 5, Variant(QStringLiteral("long")));
    host.put(b, 3, Variant(std::int32_t(42)));
    TestHost::Component *c1 = nullptr, *c2 = nullptr;
    Probe& p1 = host.createProbe(true, 0, &c1);
    Probe& p2 = host.createProbe(true, 0, &c2);
    // The properties were set before any link existed, so the one value received here comes from
    // the linking itself.
    host.link(b, 1, *c1, 8);
    ASSERT_EQ(p1.received.size(), 1u) << "linking sends, in design too";
    EXPECT_EQ(p1.received[0].value, 42);
    host.link(b, 1, *c2, 8);
    EXPECT_EQ(p1.received.size(), 2u) << "every partner of the output gets it again";
    ASSERT_EQ(p2.received.size(), 1u);
    EXPECT_EQ(p2.received[0].value, 42);

    // A pull gets nothing; a value pushed in is only echoed.
    p1.clear();
    Variant res;
    // Asks as the first probe's contact 8 for the block's output 1. The result variant is only
    // there to receive the return value.
    callMethod(b.dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(c1->wnd), std::int32_t(8), std::int32_t(1));
    // Contact 1 is the block's output, so this value comes in from the wrong side and must not be
    // passed on to the partners.
    host.sendFloat(b, 1, 1.0f);
    EXPECT_TRUE(p1.received.empty());
}

// The received value proves that the double really was sent, so the missing events cannot be
// explained by a start that did nothing. The float at the end is the counter-check: the same
// block, with events still on, does report it.
TEST_F(Const, TheDoubleFormFiresNoValueEvent) {
    Rig r = rig({{5, Variant(QStringLiteral("double"))}, {4, Variant(2.5)}});
    host.valueEvents(*r.block, true);
    // Setting up the rig may leave events behind; they are dropped so that only those of the start
    // are looked at.
    host.clearEvents();
    host.start();
    ASSERT_EQ(r.sink->received.size(), 1u);
    for (DISPID id : {EVENT_KUV_CONTACT_VALUE_FLOAT, EVENT_KUV_CONTACT_VALUE_LONG, EVENT_KUV_CONTACT_VALUE_STRING})
        EXPECT_TRUE(host.eventsOf(id, r.block).empty());
    host.put(*r.block, 5, Variant(QStringLiteral("float")));
    host.put(*r.block, 1, Variant(0.5f));
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, r.block).size(), 1u);
}

TEST_F(Const, PersistsItsFiveProperties) {
    auto& b = host.create(QStringLiteral("Kuv.Const.1"));
    PropertyBag defaults;
    ASSERT_EQ(persist(b)->Save(defaults), S_OK);
    EXPECT_EQ(defaults.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The selected form is stored by its name and not by a number.
    EXPECT_EQ(defaults.find(QStringLiteral("Тип значения константы"))->toString(), QStringLiteral("float"));

    host.put(b, 1, Variant(1.25f));
    host.put(b, 2, Variant(true));
    host.put(b, 3, Variant(std::int32_t(-3)));
    // 1e100 is far beyond the range of a float, so it survives saving, loading and sending only if
    // no step on the way narrows the double.
    host.put(b, 4, Variant(1e100));
    host.put(b, 5, Variant(QStringLiteral("double")));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    struct Entry { const char* name; VARTYPE vt; };
    // Each of the four values is saved in its own variant type, whichever form is selected, so
    // changing the form later loses nothing.
    const Entry entries[] = {
        {"Значение константы типа float", VT_R4}, {"Значение константы типа bool", VT_BOOL},
        {"Значение константы типа long", VT_I4}, {"Значение константы типа double", VT_R8},
        {"Тип значения константы", VT_BSTR}};
    for (const Entry& e : entries) {
        const Variant* v = bag.find(QString::fromUtf8(e.name));
        ASSERT_NE(v, nullptr) << e.name;
        EXPECT_EQ(v->vt(), e.vt) << e.name;
    }
    EXPECT_EQ(bag.find(QStringLiteral("Значение константы типа double"))->toDouble(), 1e100);

    TestHost::Component* sc = nullptr;
    Probe& sink = host.createProbe(true, 0, &sc);
    auto& other = host.create(QStringLiteral("Kuv.Const.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, 1).toFloat(), 1.25f);
    EXPECT_EQ(host.get(other, 2).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(host.get(other, 3).toInt(), -3);
    EXPECT_EQ(host.get(other, 5).toString(), QStringLiteral("double"));
    // The link is made after the load, and what it sends shows that the loaded value is in use.
    host.link(other, 1, *sc, 8);
    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_EQ(sink.received[0].dvalue, 1e100);
    sink.clear();
    // Loads once more, now with a partner linked, since a send during the first load would have
    // gone unseen.
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_TRUE(sink.received.empty()) << "loading sends nothing";

    // Older state keeps the defaults; a reset brings them back.
    auto& old = host.create(QStringLiteral("Kuv.Const.1"));
    PropertyBag older = bag;
    // 0xFFFF is one below 0x10000. The bag still names the double form, so reading back "float"
    // shows that its entries were passed over.
    older.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    ASSERT_EQ(persist(old)->Load(older), S_OK);
    EXPECT_EQ(host.get(old, 5).toString(), QStringLiteral("float"));
    // This block held the loaded values, so the defaults read below come from the reset.
    ASSERT_EQ(persist(other)->InitNew(), S_OK);
    EXPECT_EQ(host.get(other, 3).toInt(), 0);
    EXPECT_EQ(host.get(other, 5).toString(), QStringLiteral("float"));
}

TEST_F(Const, ContactAndHelpTexts) {
    auto& b = host.create(QStringLiteral("Kuv.Const.1"), false);
    const auto& pins = host.contacts[std::int32_t(b.wnd)];
    // One output and the manage contact, which comes last.
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Конст. {Yn}"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Выход"));
    EXPECT_EQ(pins.at(1).contactType, OUT_ALL);
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Константа_")));
    QString name, doc;
    b.dispatch()->GetTypeInfo()->GetDocumentation(5, &name, &doc);
    // The choices stand after the colon, each closed by a semicolon. The description of the double
    // value below has no such list.
    EXPECT_EQ(doc, QStringLiteral("Тип значения константы:float;bool;long;double;"));
    b.dispatch()->GetTypeInfo()->GetDocumentation(4, &name, &doc);
    EXPECT_EQ(doc, QStringLiteral("Значение константы типа double"));
    // No value has been set, so the property has its double type from the start.
    EXPECT_EQ(host.get(b, 4).vt(), VT_R8);
}
