// The OPC UA node pin through the test host: its contacts and defaults, the
// properties' readings, the writing road (event 179 with the node's address)
// and the reading road (SetData to the outputs by type and quality).
#include <component_rig.h>
#include <test_host.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Checks a block that carries values both ways between its contacts and an OPC UA node. The
// fixture builds one running block whose two outputs lead to a probe, so a test can push words,
// doubles or records into the inputs and read back the fired event 179, or call SetData and read
// what the probe received. The block remembers its last value and its quality between calls, so
// the order of sends within a test matters. Looking at the events also clears them, and each check
// therefore covers what was sent since the previous one.
constexpr DISPID kInputDataChanged = 179;
constexpr DISPID kSetData = 5;

// Each test gets a fresh host and block, because gtest builds a new fixture object per test. The
// value and quality that the block stores therefore never pass from one test to another.
class OpcUaNode : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvOpcUaNode"));
        // The pairs join the block's output 3 to probe pin 8 and its output 4 to probe pin 4. The
        // reading test relies on these numbers to tell the value from the quality.
        rig = makeRig(host, QStringLiteral("Kuv.OpcUaNode.1"), {{3, 8}, {4, 4}});
        pin = rig.block;
        // Drops whatever was fired while the rig was being built, so the first call of writes()
        // reports the test's own sends.
        host.clearEvents();
    }
    // The events 179 fired since the last look, as texts of their six arguments.
    std::vector<QStringList> writes() {
        std::vector<QStringList> out;
        for (const FiredEvent* e : host.eventsOf(kInputDataChanged, pin)) {
            QStringList args;
            // The value argument may arrive by reference. It is unwrapped first, so that vt()
            // gives the type of the value itself and not that of a reference.
            const Variant& v = e->args[0].isByRef() ? e->args[0].deref() : e->args[0];
            // The type number goes in front of the text, so a long 5 reads "3:5" and a double 7
            // reads "5:7". Without it a long and a double with the same digits would compare
            // equal.
            args << QString::number(v.vt()) + QLatin1Char(':') + v.toString();
            for (std::size_t i = 1; i < e->args.size(); ++i) args << e->args[i].toString();
            out.push_back(args);
        }
        // Must come after the loop, since the loop reads through pointers to events that the host
        // holds.
        host.clearEvents();
        return out;
    }
    void setData(const Variant& value, std::uint8_t quality) {
        // A local copy is needed because the method receives the address of a variant it may write
        // to, while the parameter is const.
        Variant v = value;
        Variant r;
        // A failed ASSERT here leaves just this helper and the calling test goes on, which is why
        // the reading test checks the number of received records again before indexing them.
        ASSERT_EQ(callMethod(pin->dispatch(), kSetData, &r, &v, quality), S_OK);
    }
    TestHost host;
    Rig rig;
    TestHost::Component* pin = nullptr;
};

// Builds the expected text of one event in the order of its arguments: value with its type number,
// quality, endpoint, namespace, node type, identifier. The defaults are the address a new block
// has, so a test that changes no property names just the value.
QStringList event(const QString& value, const char* quality = "0", const char* endpoint = "opc.tcp://localhost:16665",
                  const char* ns = "0", const char* type = "0", const char* node = "2262") {
    return {value, quality, endpoint, ns, type, QString::fromUtf8(node)};
}

} // namespace

// Announces a second block in design mode and compares its contacts, then reads the defaults from
// the fixture's running block. The fifth contact is the property-manager one and is checked by
// type alone.
TEST_F(OpcUaNode, ContactsAndDefaults) {
    TestHost::Component& design = host.create(QStringLiteral("Kuv.OpcUaNode.1"), false);
    const auto& c = announced(host, design);
    ASSERT_EQ(c.size(), 5u);
    struct Case {
        std::int32_t number;
        const char* name;
        const char* description;
        float x, y;
        std::int32_t kind, type, valueKind;
        bool flag2;
    };
    const Case cases[] = {
        {1, "Данные", "Значение для записи в OPC UA", 0, 1.0f / 3, CONTACT_INPUT, IN_ALL, VALUE_FLOAT, false},
        {2, "Качество", "Качество входных данных", 0, 2.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false},
        {3, "Данные", "Значение из OPC UA", 1, 1.0f / 3, CONTACT_OUTPUT, OUT_ALL, VALUE_FLOAT, true},
        {4, "Качество", "Качество выходных данных", 1, 2.0f / 3, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        const AnnouncedContact& a = c.at(k.number);
        EXPECT_EQ(a.name, QString::fromUtf8(k.name));
        EXPECT_EQ(a.description, QString::fromUtf8(k.description));
        // EXPECT_EQ on the floats is exact, so the announced heights must be the same values as
        // 1.0f / 3 and 2.0f / 3, not merely close to them.
        EXPECT_EQ(a.x, k.x);
        EXPECT_EQ(a.y, k.y);
        EXPECT_EQ(a.kind, k.kind);
        EXPECT_EQ(a.contactType, k.type);
        EXPECT_EQ(a.valueKind, k.valueKind);
        EXPECT_TRUE(a.flag1);
        EXPECT_EQ(a.flag2, k.flag2);
    }
    EXPECT_EQ(c.at(5).contactType, IN_MANAGE);
    // Just the beginning is compared, because a number that depends on the block follows the
    // underscore.
    EXPECT_TRUE(helpOf(host, *pin).startsWith(QStringLiteral("Обмен с OPC UA_")));
    EXPECT_EQ(host.get(*pin, 1).toString(), QStringLiteral("opc.tcp://localhost:16665"));
    EXPECT_EQ(host.get(*pin, 2).toInt(), 0);
    EXPECT_EQ(host.get(*pin, 3).toString(), QStringLiteral("Numeric"));
    EXPECT_EQ(host.get(*pin, 4).toString(), QStringLiteral("2262"));
    // A value on the input goes to the host with the default address.
    sendWord(*pin, 1, 5, VT_KUV_LONG);
    // The quality in this event is "0", the state of the block before anything has reached contact
    // 2.
    EXPECT_EQ(writes(), std::vector<QStringList>{event(QStringLiteral("3:5"))});
}

// Shows that an identifier has two faces: the text as stored and the text as read back through the
// property. With the type "String" both agree; otherwise reading gives the leading digits as an
// unsigned 32-bit number, so "12abc" reads "12" and "007" reads "7", while the event still carries
// "12abc" and "007".
TEST_F(OpcUaNode, NodeTypeAndIdentifierReadings) {
    struct Case {
        const char* type;
        const char* id;
        const char* typeRead;
        const char* idRead;
        const char* typeSent;
    };
    // 4294967295 is the largest unsigned 32-bit number and survives the reading; one more reads as
    // 0. The empty type and the lower-case "string" both fall back to Numeric, which the event
    // sends as "0", whereas String is sent as "1".
    const Case cases[] = {
        {"String", "Насос.1", "String", "Насос.1", "1"},
        {"string", "12abc", "Numeric", "12", "0"},          // only the exact text makes a string node
        {"Numeric", "abc", "Numeric", "0", "0"},
        {"Numeric", "4294967295", "Numeric", "4294967295", "0"},   // identifiers are unsigned
        {"Numeric", "4294967296", "Numeric", "0", "0"},
        {"", "007", "Numeric", "7", "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // Type and identifier are both put again in each pass, as the block would otherwise keep
        // those of the previous case.
        host.put(*pin, 3, Variant(QString::fromUtf8(k.type)));
        host.put(*pin, 4, Variant(QString::fromUtf8(k.id)));
        EXPECT_EQ(host.get(*pin, 3).toString(), QString::fromUtf8(k.typeRead));
        EXPECT_EQ(host.get(*pin, 4).toString(), QString::fromUtf8(k.idRead));
        sendWord(*pin, 1, 1, VT_KUV_LONG);
        // The event carries the identifier as stored.
        EXPECT_EQ(writes(), std::vector<QStringList>{event(QStringLiteral("3:1"), "0", "opc.tcp://localhost:16665", "0",
                                                           k.typeSent, k.id)});
    }
}

// Follows one block through a long series of inputs. Later expectations build on the value and
// quality left by earlier sends, so a step cannot be moved or removed without recomputing those
// after it.
TEST_F(OpcUaNode, TheWritingRoad) {
    host.put(*pin, 1, Variant(QStringLiteral("opc.tcp://server:4841/UA")));
    host.put(*pin, 2, Variant(std::int32_t(3)));
    host.put(*pin, 3, Variant(QStringLiteral("String")));
    host.put(*pin, 4, Variant(QStringLiteral("Задвижка")));
    auto ev = [](const QString& value, const char* quality) {
        return event(value, quality, "opc.tcp://server:4841/UA", "3", "1", "Задвижка");
    };
    sendWord(*pin, 1, -7, VT_KUV_LONG);
    // The word with type code 11 is taken as a long as well and leaves as "3:9".
    sendWord(*pin, 1, 9, 11);
    sendWord(*pin, 1, floatBits(2.5f), VT_KUV_FLOAT);
    // The bad mark on the float does not reach the event: its quality stays "0", the same as for
    // the good float before it. The quality argument follows contact 2, not the type code on
    // contact 1.
    sendWord(*pin, 1, floatBits(-1.5f), VT_KUV_FLOAT_BAD);
    sendWord(*pin, 1, 0, VT_KUV_TEXT, QStringLiteral("x"));   // not a value: the stored one goes again
    // The list stands in its own parentheses because the preprocessor would split the braces at
    // their commas into several macro arguments.
    EXPECT_EQ(writes(), (std::vector<QStringList>{ev("3:-7", "0"), ev("3:9", "0"), ev("4:2.5", "0"), ev("4:-1.5", "0"),
                                                  ev("4:-1.5", "0")}));
    // A logic value on contact 2 changes the quality of the next event and fires none.
    sendWord(*pin, 2, 1, VT_KUV_LONG);
    EXPECT_TRUE(writes().empty());
    sendDouble(*pin, 1, 0.25, VT_KUV_DOUBLE);
    // Though marked uncertain, this double also leaves with 192, the quality set by the word 1 on
    // contact 2.
    sendDouble(*pin, 1, 7.0, VT_KUV_DOUBLE_UNCERTAIN);
    EXPECT_EQ(writes(), (std::vector<QStringList>{ev("5:0.25", "192"), ev("5:7", "192")}));
    // A double on contact 2 sets the quality and fires.
    sendDouble(*pin, 2, 0.0, VT_KUV_DOUBLE);
    // The value is the 7 stored by the last send on contact 1; just the quality has changed, from
    // 192 to 0.
    EXPECT_EQ(writes(), std::vector<QStringList>{ev("5:7", "0")});
    sendDouble(*pin, 2, 1e300, VT_KUV_DOUBLE);   // saturated for the base, no fault
    EXPECT_EQ(writes(), std::vector<QStringList>{ev("5:7", "192")});
    // A text record on contact 1; any other record fires nothing.
    const QString text = QStringLiteral("Открыть");
    // The record is made from the string's address, so the string is a named local that outlives
    // the send.
    const ValueRecord record = ValueRecord::text(&text);
    sendRecord(*pin, 1, &record);
    ValueRecord number;
    number.type = RECORD_DOUBLE;
    sendRecord(*pin, 1, &number);
    // Both records were sent before this look, so a single event in the list proves that the
    // double record fired nothing. The 192 is left over from the saturated double.
    EXPECT_EQ(writes(), std::vector<QStringList>{ev(QStringLiteral("8:Открыть"), "192")});
    // Contact 3 and the property-manager contact are not inputs of values.
    sendWord(*pin, 3, 1, VT_KUV_LONG);
    sendWord(*pin, 5, 1, VT_KUV_LONG);
    EXPECT_TRUE(writes().empty());
}

// One SetData call must give two messages in a fixed order, the value first and its quality
// second. The member that delivers the value depends on its type: words go by REFRESHDATA, doubles
// by REFRESHDATA5 and texts by REFRESHDATAU.
TEST_F(OpcUaNode, TheReadingRoadByTypeAndQuality) {
    Probe& probe = *rig.sink;
    // Values other than texts travel with the block's help text, so it is read once here for
    // comparison.
    const QString help = helpOf(host, *pin);
    // For REFRESHDATA the field word is compared, for REFRESHDATA5 dvalue; the other one is filler
    // in that row.
    struct Case {
        const char* what;
        Variant value;
        std::uint8_t quality;
        DISPID member;
        std::int32_t word, type;
        double dvalue;
        std::int32_t good;
    };
    // Quality falls into three bands by its top two bits: 63 is still bad, 100 is uncertain, 192
    // and 255 are good. Floats and doubles show the band in their type code, while integers stay
    // VT_KUV_LONG and leave it to the second message. True becomes -1, and the UInt32 4000000000
    // keeps its bits and arrives as -294967296. An empty value or a date arrives as the long 0,
    // the date still with good quality.
    const Case cases[] = {
        {"a good float", Variant(1.5f), 192, DISPID_KUV_REFRESHDATA, floatBits(1.5f), VT_KUV_FLOAT, 0, 1},
        {"an uncertain float", Variant(1.5f), 100, DISPID_KUV_REFRESHDATA, floatBits(1.5f), VT_KUV_FLOAT_UNCERTAIN, 0, 0},
        {"a bad float", Variant(1.5f), 0, DISPID_KUV_REFRESHDATA, floatBits(1.5f), VT_KUV_FLOAT_BAD, 0, 0},
        {"a good double", Variant(2.25), 255, DISPID_KUV_REFRESHDATA5, 0, VT_KUV_DOUBLE, 2.25, 1},
        // Doubles of any quality keep their value.
        {"an uncertain double", Variant(2.25), 100, DISPID_KUV_REFRESHDATA5, 0, VT_KUV_DOUBLE_UNCERTAIN, 2.25, 0},
        {"a bad double", Variant(2.25), 63, DISPID_KUV_REFRESHDATA5, 0, VT_KUV_DOUBLE_BAD, 2.25, 0},
        {"Int16", Variant(std::int16_t(-5)), 192, DISPID_KUV_REFRESHDATA, -5, VT_KUV_LONG, 0, 1},
        {"Boolean", Variant(true), 192, DISPID_KUV_REFRESHDATA, -1, VT_KUV_LONG, 0, 1},
        {"SByte", Variant(std::int8_t(-3)), 192, DISPID_KUV_REFRESHDATA, -3, VT_KUV_LONG, 0, 1},
        {"Byte", Variant(std::uint8_t(200)), 192, DISPID_KUV_REFRESHDATA, 200, VT_KUV_LONG, 0, 1},
        {"UInt16", Variant(std::uint16_t(60000)), 192, DISPID_KUV_REFRESHDATA, 60000, VT_KUV_LONG, 0, 1},
        {"Int32", Variant(std::int32_t(-100000)), 64, DISPID_KUV_REFRESHDATA, -100000, VT_KUV_LONG, 0, 0},
        {"UInt32", Variant(std::uint32_t(4000000000u)), 192, DISPID_KUV_REFRESHDATA, std::int32_t(4000000000u),
         VT_KUV_LONG, 0, 1},
        // 64-bit integers arrive as doubles.
        {"Int64", Variant(static_cast<long long>(-5000000000LL)), 192, DISPID_KUV_REFRESHDATA5, 0, VT_KUV_DOUBLE, -5e9, 1},
        {"UInt64", Variant(static_cast<unsigned long long>(5000000000ULL)), 0, DISPID_KUV_REFRESHDATA5, 0,
         VT_KUV_DOUBLE_BAD, 5e9, 0},
        {"nothing", Variant(), 0, DISPID_KUV_REFRESHDATA, 0, VT_KUV_LONG, 0, 0},
        {"a date", Variant::fromDate(45000.5), 192, DISPID_KUV_REFRESHDATA, 0, VT_KUV_LONG, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Needed in each pass, since the messages are then taken by index 0 and 1.
        probe.received.clear();
        setData(k.value, k.quality);
        ASSERT_EQ(probe.received.size(), 2u);
        const Received& value = probe.received[0];
        EXPECT_EQ(value.pin, 8);
        EXPECT_EQ(value.member, k.member);
        EXPECT_EQ(value.type, k.type);
        EXPECT_EQ(value.text, help);
        if (k.member == DISPID_KUV_REFRESHDATA5) EXPECT_EQ(value.dvalue, k.dvalue);
        else EXPECT_EQ(value.value, k.word);
        const Received& quality = probe.received[1];
        EXPECT_EQ(quality.pin, 4);
        EXPECT_EQ(quality.type, VT_KUV_LONG);
        // Uncertain and bad both give 0 here; just the good band gives 1.
        EXPECT_EQ(quality.value, k.good);
    }
    // A text goes as a text record whatever its quality, and names itself.
    probe.received.clear();
    setData(Variant(QStringLiteral("Насос")), 0);
    ASSERT_EQ(probe.received.size(), 2u);
    EXPECT_EQ(probe.received[0].member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(probe.received[0].record.type, std::uint32_t(RECORD_TEXT));
    // In the text field a text value takes the place that the help text has for other types.
    EXPECT_EQ(probe.received[0].text, QStringLiteral("Насос"));
    EXPECT_EQ(probe.received[1].value, 0);
    // SetData keeps the value: the next input event carries it.
    sendWord(*pin, 2, 1, VT_KUV_LONG);
    // Clears the events so that the check below sees just the one fired from contact 1.
    host.clearEvents();
    // A word of text type is not a value, so the block sends its stored one, here the text from
    // SetData. The 192 comes from the word 1 put on contact 2.
    sendWord(*pin, 1, 0, VT_KUV_TEXT);
    EXPECT_EQ(writes(), std::vector<QStringList>{event(QStringLiteral("8:Насос"), "192")});
}

// Needs no rig: it reads the class record from the registry and then the type information of a
// live object.
TEST(OpcUaNodeModule, RegistersItsClassAndNames) {
    registerComponentModule(QStringLiteral("KuvOpcUaNode"));
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.OpcUaNode.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Обмен с OPC UA"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
    EXPECT_EQ(rec->miscStatus, 0x20191u);
    EXPECT_EQ(rec->clsid.toString(), QStringLiteral("{B86CD807-E8DB-49E2-BB30-F89E312E244D}"));
    // The choices of the node type come from its help text.
    TestHost host;
    TestHost::Component& c = host.create(QStringLiteral("Kuv.OpcUaNode.1"));
    const TypeInfo* info = c.dispatch()->GetTypeInfo();
    ASSERT_TRUE(info);
    QString name, doc;
    // Member 3 is the same number under which the tests above put the node type. Its help text
    // holds a title, a colon and the choices, each closed by a semicolon, and the choice "String"
    // must match the exact text the block looks for.
    ASSERT_EQ(info->GetDocumentation(3, &name, &doc), S_OK);
    EXPECT_EQ(name, QStringLiteral("NodeType"));
    EXPECT_EQ(doc, QStringLiteral("OPC UA node type:Numeric;String;"));
    ASSERT_EQ(info->GetDocumentation(1, &name, &doc), S_OK);
    EXPECT_EQ(doc, QStringLiteral("OPC UA Server endpoint"));
}
