// The OPC DA tag pin through the test host: its contacts and names, the values
// the host's OPC DA client hands it (SetComplex) on contacts 3 and 4, and the
// values on its inputs going to the host as event 130.
#include <component_rig.h>
#include <test_host.h>

#include <test_paths.h>

#include <kuv/persist.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

constexpr char kProgId[] = "Kuv.OPCInput.1";

// Connects one tag pin to a probe that hears both outputs: contact 3 arrives at probe pin 8 and
// contact 4 at probe pin 4. Data runs in two directions. setComplex() plays the host delivering a
// server value, and onContact() finds what left the pin. Values sent to contacts 1 and 2 come back
// as host events, which writes() collects. Both directions share the pin's stored value and
// quality, so a step in a test often depends on the steps before it.
class OpcInput : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvOPCInput"));
        pin = &host.create(QString::fromLatin1(kProgId), false);
        value = &host.createProbe(true, 0, &valueC);
        host.link(*pin, 3, *valueC, 8);
        host.link(*pin, 4, *valueC, 4);
        // Properties 10, 9 and 12 hold the server, the tag and the host name. Event 130 repeats
        // them with each value, in the order server, tag, host.
        host.put(*pin, 10, Variant(QStringLiteral("Srv.A;Srv.B")));
        host.put(*pin, 9, Variant(QStringLiteral("t1;t2")));
        host.put(*pin, 12, Variant(QStringLiteral("pc1")));
        // This string is the text expected on outgoing numbers.
        host.put(*pin, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("pin")));
    }
    // SetComplex as the host calls it: the value by reference.
    void setComplex(const Variant& v, std::uint8_t quality) {
        // The method takes a pointer to a Variant it could change, so the caller's const value is
        // copied first.
        Variant copy = v;
        ASSERT_EQ(callMethod(pin->dispatch(), 15, nullptr, &copy, quality), S_OK);
    }
    // Returns the newest value received on that probe pin, since the loop runs to the end and
    // later matches replace earlier ones. The result is null when nothing came, and it points into
    // value->received, so it must not be used after value->clear().
    const Received* onContact(std::int32_t probePin) const {
        const Received* found = nullptr;
        for (const Received& r : value->received)
            if (r.pin == probePin) found = &r;
        return found;
    }
    // The stored value of the last event 130, with its quality and names.
    struct Write {
        Variant value;
        std::int32_t quality = -1;
        QString server, tag, host;
    };
    // Lists the events oldest first. An event without exactly five arguments is left out, so a
    // malformed one shows up as a wrong count in the test.
    std::vector<Write> writes() const {
        std::vector<Write> out;
        for (const FiredEvent* e : host.eventsOf(EVENT_KUV_OPC_DA_WRITE, pin)) {
            if (e->args.size() != 5) continue;
            // The first argument refers to a value held elsewhere; deref() gets the value itself,
            // so tests can compare it directly.
            out.push_back({e->args[0].deref(), e->args[1].toInt(), e->args[2].toString(), e->args[3].toString(),
                           e->args[4].toString()});
        }
        return out;
    }

    TestHost host;
    TestHost::Component* pin = nullptr;
    Probe* value = nullptr;
    TestHost::Component* valueC = nullptr;
};

} // namespace

TEST_F(OpcInput, ContactsDefaultsAndSavedNames) {
    const auto& c = announced(host, *pin);
    struct Expect {
        std::int32_t n;
        const char* name;
        const char* description;
        float x, y;
        std::int32_t kind, type, valueKind;
        bool flag2;
    };
    // Inputs are at x 0 and outputs at x 1, with two contacts on each side at one third and two
    // thirds of the height.
    const Expect expected[] = {
        {1, "Тег", "Данные для записи в тег", 0, 1.0f / 3, CONTACT_INPUT, IN_ALL, VALUE_FLOAT, false},
        {2, "Качество", "Метка качества входных данных", 0, 2.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false},
        {3, "Выход", "Чтение тега", 1, 1.0f / 3, CONTACT_OUTPUT, OUT_ALL, VALUE_FLOAT, true},
        {4, "Качество", "Метка качества выходных данных", 1, 2.0f / 3, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.n);
        ASSERT_TRUE(c.count(e.n));
        const AnnouncedContact& a = c.at(e.n);
        EXPECT_EQ(a.name, QString::fromUtf8(e.name));
        EXPECT_EQ(a.description, QString::fromUtf8(e.description));
        EXPECT_FLOAT_EQ(a.x, e.x);
        EXPECT_FLOAT_EQ(a.y, e.y);
        EXPECT_EQ(a.kind, e.kind);
        EXPECT_EQ(a.contactType, e.type);
        EXPECT_EQ(a.valueKind, e.valueKind);
        EXPECT_TRUE(a.flag1);
        EXPECT_EQ(a.flag2, e.flag2);
    }
    // The pin also announces a fifth contact, of which only the type is checked.
    ASSERT_TRUE(c.count(5));
    EXPECT_EQ(c.at(5).contactType, IN_MANAGE);

    // SetUp() has already written names to pin, so the defaults are read from a second, untouched
    // component.
    TestHost::Component& fresh = host.create(QString::fromLatin1(kProgId), false);
    // The quality starts at 64, which counts as uncertain. The input test relies on this for its
    // first four events.
    EXPECT_EQ(host.get(fresh, 14).toInt(), 64);
    EXPECT_TRUE(host.get(fresh, 13).isEmpty());
    EXPECT_EQ(host.get(fresh, 16).vt(), VT_BOOL);
    EXPECT_FALSE(host.get(fresh, 16).toBool());
    EXPECT_TRUE(host.get(fresh, 9).toString().isEmpty());
    EXPECT_TRUE(host.get(fresh, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Вход (OPC)_")));

    // The three names are saved under their Russian names; AutoUpdate is not.
    host.put(*pin, 16, Variant(true));
    PropertyBag bag;
    ASSERT_EQ(persist(*pin)->Save(bag), S_OK);
    // 0x30001 is 3 in the upper 16 bits and 1 in the lower, the same pair as the type library's
    // major and minor numbers in the last test.
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30001);
    EXPECT_EQ(bag.find(QStringLiteral("Название тега"))->toString(), QStringLiteral("t1;t2"));
    EXPECT_EQ(bag.find(QStringLiteral("Название сервера"))->toString(), QStringLiteral("Srv.A;Srv.B"));
    EXPECT_EQ(bag.find(QStringLiteral("Имя хоста"))->toString(), QStringLiteral("pc1"));
    ASSERT_EQ(persist(fresh)->Load(bag), S_OK);
    EXPECT_EQ(host.get(fresh, 9).toString(), QStringLiteral("t1;t2"));
    EXPECT_EQ(host.get(fresh, 12).toString(), QStringLiteral("pc1"));
    EXPECT_FALSE(host.get(fresh, 16).toBool());
    EXPECT_EQ(host.get(*pin, 16).boolVal(), VARIANT_TRUE);
}

// Qualities from 192 up are good, 64 to 191 uncertain, and low ones such as 0, 7 or 10 bad. Floats
// and doubles show this in their type code. Integers go out as VT_KUV_LONG whatever the quality,
// so for them only contact 4 tells good (1) from the rest (0).
TEST_F(OpcInput, ValuesFromTheServerLeaveByTheirTypeAndQuality) {
    struct Case {
        const char* name;
        Variant v;
        std::uint8_t quality;
        DISPID member;            // what contact 3 receives
        std::int32_t word;        // RefreshData's word (227)
        std::int32_t type;        // type code
        double dvalue;            // RefreshData5's value (253)
        std::int32_t good;        // contact 4
    };
    // The rows fix the edges: 0xBF is 191, the last uncertain quality, and 64 still counts as
    // uncertain. Small integers widen with their sign, so -5 stays -5 and byte 200 stays 200. True
    // becomes -1, and 0xFFFFFFFF keeps its bits and reads as -1. A type the pin cannot send, or an
    // empty value, goes out as 0.
    const Case cases[] = {
        {"float good", Variant(2.5f), 192, DISPID_KUV_REFRESHDATA, floatBits(2.5f), VT_KUV_FLOAT, 0, 1},
        {"float uncertain", Variant(2.5f), 100, DISPID_KUV_REFRESHDATA, floatBits(2.5f), VT_KUV_FLOAT_UNCERTAIN, 0, 0},
        {"float bad", Variant(2.5f), 0, DISPID_KUV_REFRESHDATA, floatBits(2.5f), VT_KUV_FLOAT_BAD, 0, 0},
        {"float 0xBF", Variant(1.0f), 0xBF, DISPID_KUV_REFRESHDATA, floatBits(1.0f), VT_KUV_FLOAT_UNCERTAIN, 0, 0},
        {"double good", Variant(7.25), 255, DISPID_KUV_REFRESHDATA5, 0, VT_KUV_DOUBLE, 7.25, 1},
        // A double of bad or uncertain quality keeps its value; the code tells the quality.
        {"double bad", Variant(7.25), 0, DISPID_KUV_REFRESHDATA5, 0, VT_KUV_DOUBLE_BAD, 7.25, 0},
        {"double uncertain", Variant(-1.5), 64, DISPID_KUV_REFRESHDATA5, 0, VT_KUV_DOUBLE_UNCERTAIN, -1.5, 0},
        {"short", Variant(std::int16_t(-5)), 192, DISPID_KUV_REFRESHDATA, -5, VT_KUV_LONG, 0, 1},
        {"bool", Variant(true), 192, DISPID_KUV_REFRESHDATA, -1, VT_KUV_LONG, 0, 1},
        {"char", Variant(std::int8_t(-3)), 192, DISPID_KUV_REFRESHDATA, -3, VT_KUV_LONG, 0, 1},
        {"byte", Variant(std::uint8_t(200)), 192, DISPID_KUV_REFRESHDATA, 200, VT_KUV_LONG, 0, 1},
        {"word", Variant(std::uint16_t(65535)), 192, DISPID_KUV_REFRESHDATA, 65535, VT_KUV_LONG, 0, 1},
        {"long", Variant(std::int32_t(-70000)), 10, DISPID_KUV_REFRESHDATA, -70000, VT_KUV_LONG, 0, 0},
        {"unsigned long", Variant(std::uint32_t(0xFFFFFFFFu)), 192, DISPID_KUV_REFRESHDATA, -1, VT_KUV_LONG, 0, 1},
        {"int64 is no type of the pin", Variant(5LL), 192, DISPID_KUV_REFRESHDATA, 0, VT_KUV_LONG, 0, 1},
        {"empty", Variant(), 64, DISPID_KUV_REFRESHDATA, 0, VT_KUV_LONG, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Without this, onContact() could return the value of an earlier row when the current one
        // sends nothing.
        value->clear();
        setComplex(k.v, k.quality);
        const Received* out = onContact(8);
        // Stops the test here, because the pointer is used right below.
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->member, k.member);
        EXPECT_EQ(out->type, k.type);
        if (k.member == DISPID_KUV_REFRESHDATA) EXPECT_EQ(out->value, k.word);
        else EXPECT_EQ(out->dvalue, k.dvalue);
        EXPECT_EQ(out->text, QStringLiteral("pin"));
        const Received* quality = onContact(4);
        ASSERT_NE(quality, nullptr);
        EXPECT_EQ(quality->value, k.good);
        // Property 14 gives back the quality exactly as delivered, not just its good, uncertain or
        // bad class.
        EXPECT_EQ(host.get(*pin, 14).toInt(), k.quality);
        // The original value is kept even when it could not be sent: the int64 row sends 0 on
        // contact 3 but still reads back as 5.
        EXPECT_EQ(host.get(*pin, 13), k.v);
    }
}

TEST_F(OpcInput, TextsAndArraysFromTheServer) {
    // A text goes as a text record whatever its quality, and names the values.
    setComplex(Variant(QStringLiteral("Насос 1")), 0);
    const Received* text = onContact(8);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(text->text, QStringLiteral("Насос 1"));
    EXPECT_EQ(text->record.type, RECORD_TEXT);
    EXPECT_EQ(onContact(4)->value, 0);
    // After a text, contact 4 carries that text as its name instead of the help string.
    EXPECT_EQ(onContact(4)->text, QStringLiteral("Насос 1"));

    // A float array: the elements of its first dimension, whatever the quality.
    value->clear();
    // Each pair is an element count and a lower bound. Only the first dimension goes out, so three
    // of the six elements arrive, and the lower bound of 5 does not shift them.
    SafeArray a(VT_R4, {{3, 5}, {2, 0}});   // 3 x 2 elements, lower bound 5
    // Fills the elements in memory order, where the first dimension runs fastest. The first three
    // are therefore 0.5, 1.5 and 2.5.
    for (std::uint32_t i = 0; i < a.count(); ++i) a.data<float>()[i] = float(i) + 0.5f;
    setComplex(Variant(a), 64);
    const Received* arr = onContact(8);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->member, DISPID_KUV_REFRESHDATA2);
    EXPECT_EQ(arr->type, ARRAY_FLOAT);
    EXPECT_EQ(arr->floats, (std::vector<float>{0.5f, 1.5f, 2.5f}));
    // The staging buffer is the host's, asked once and used again.
    setComplex(Variant(SafeArray(VT_R4, 4)), 192);
    EXPECT_EQ(onContact(8)->floats.size(), 4u);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_ALLOC_SHARED_BUFFER, pin).size(), 1u);
    // Other arrays give 0.
    value->clear();
    // An array of doubles is not converted to floats; it is treated like any other type the pin
    // cannot send.
    setComplex(Variant(SafeArray(VT_R8, 2)), 192);
    EXPECT_EQ(onContact(8)->member, DISPID_KUV_REFRESHDATA);
    EXPECT_EQ(onContact(8)->value, 0);

    // The two properties deliver as well.
    value->clear();
    // Writing the value sends it with the stored quality, and writing the quality below sends the
    // stored value again. With quality 7 the same 4.0 leaves as a bad float.
    host.put(*pin, 13, Variant(4.0f));
    EXPECT_EQ(onContact(8)->type, VT_KUV_FLOAT);   // quality 192 from the last SetComplex
    host.put(*pin, 14, Variant(std::uint8_t(7)));
    EXPECT_EQ(onContact(8)->type, VT_KUV_FLOAT_BAD);
    EXPECT_EQ(onContact(8)->value, floatBits(4.0f));
    EXPECT_EQ(onContact(4)->value, 0);
}

// Nine sends give nine events, because a send that changes nothing still reports the stored value
// and quality. Contact 1 sets the value and contact 2 the quality: nonzero means 192 and zero
// means 0.
TEST_F(OpcInput, InputsGoToTheHostWithTheNames) {
    sendWord(*pin, 1, 42, VT_KUV_LONG);
    // Type code 12 is taken as an integer too, so the value becomes 43.
    sendWord(*pin, 1, 43, 12);
    sendWord(*pin, 1, floatBits(1.25f), VT_KUV_FLOAT_UNCERTAIN);
    sendWord(*pin, 1, 99, VT_KUV_TEXT, QStringLiteral("x"));   // no value of the pin: the stored one goes again
    sendWord(*pin, 2, 1, VT_KUV_LONG);                          // quality 192, value unchanged
    sendWord(*pin, 2, 0, VT_KUV_LONG);
    sendDouble(*pin, 1, 2.5e10, VT_KUV_DOUBLE_BAD);
    // 0.5 counts as nonzero and gives 192. Cutting it to an integer first would have given 0.
    sendDouble(*pin, 2, 0.5, VT_KUV_DOUBLE);
    sendDouble(*pin, 1, 1.0, 3);                               // no double code: the value stays
    const std::vector<Write> w = writes();
    ASSERT_EQ(w.size(), 9u);
    struct Expect {
        Variant v;
        std::int32_t quality;
    };
    // Read beside the sends above: the value stays 1.25 from the third event to the sixth while
    // the quality goes 64, 64, 192, 0. The 2.5e10 then stays to the end, as the last send has no
    // double code.
    const Expect expected[] = {
        {Variant(42), 64},    {Variant(43), 64},    {Variant(1.25f), 64},   {Variant(1.25f), 64},  {Variant(1.25f), 192},
        {Variant(1.25f), 0},  {Variant(2.5e10), 0}, {Variant(2.5e10), 192}, {Variant(2.5e10), 192},
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w[i].value, expected[i].v);
        EXPECT_EQ(w[i].quality, expected[i].quality);
        EXPECT_EQ(w[i].server, QStringLiteral("Srv.A;Srv.B"));
        EXPECT_EQ(w[i].tag, QStringLiteral("t1;t2"));
        EXPECT_EQ(w[i].host, QStringLiteral("pc1"));
    }
    // Contacts 3 and 4 are not inputs.
    host.clearEvents();
    // These two are outputs, so sending to them must not raise an event.
    sendWord(*pin, 3, 1, VT_KUV_LONG);
    sendWord(*pin, 4, 1, VT_KUV_LONG);
    EXPECT_TRUE(writes().empty());

    // A float array is kept as a copy; a text record as a text; a string array is not floats.
    host.clearEvents();
    std::vector<float> data = {1, 2, 3};
    sendArray(*pin, 1, data.data(), 3, ARRAY_FLOAT);
    // Overwrites the sender's buffer after the call. The 3.0 checked below shows that the pin does
    // not read from it later.
    data.assign(3, 0);
    QString strings[2] = {QStringLiteral("a"), QStringLiteral("b")};
    // Unlike a word with an unknown type, a string array raises no event at all, not even a repeat
    // of the stored value.
    sendArray(*pin, 1, strings, 2, ARRAY_STRING);
    const QString text = QStringLiteral("Задвижка");
    const ValueRecord record = ValueRecord::text(&text);
    sendRecord(*pin, 1, &record);
    ValueRecord number;
    number.type = RECORD_DOUBLE;
    // A record holding a number is ignored in the same way, so only the float array and the text
    // record are counted below.
    sendRecord(*pin, 1, &number);
    const std::vector<Write> w2 = writes();
    ASSERT_EQ(w2.size(), 2u);
    ASSERT_EQ(w2[0].value.vt(), VT_ARRAY | VT_R4);
    ASSERT_EQ(w2[0].value.array()->count(), 3u);
    EXPECT_EQ(w2[0].value.array()->data<float>()[2], 3.0f);
    EXPECT_EQ(w2[1].value, Variant(text));
    // A value from an input lands in the same property as one from the server, so whichever came
    // last is read back.
    EXPECT_EQ(host.get(*pin, 13), Variant(text));
}

// Runs without the fixture, so it registers the module itself before looking up the class.
TEST(OpcInputModule, RegistersItsClassAndIsListed) {
    registerComponentModule(QStringLiteral("KuvOPCInput"));
    const auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(kProgId));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Вход (OPC)"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
    EXPECT_EQ(rec->miscStatus, 0x20191u);
    const auto lib = ClassRegistry::instance().findTypeLib(rec->libid);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->major, 3);
    EXPECT_EQ(lib->minor, 1);
    QProcess tool;
    // The tool is a separate process and does not see this test's registry, so it has to find the
    // module on its own.
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    // Also fails when the tool cannot be started. The limit of 30 seconds keeps a hanging tool
    // from blocking the run.
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    // The tab after the ProgID makes sure the whole name matched and not the start of a longer
    // one.
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.OPCInput.1\t"))) << listed.toStdString();
    // The last two columns are 1 and 0, the same values as compInfo1 and compInfo2 in the class
    // record above.
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvOPCInput.so\tВход (OPC)\t1\t0"))) << listed.toStdString();
}
