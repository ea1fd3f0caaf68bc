// The variable through the test host.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Dispatch numbers of the four value properties; one number serves both host.get and host.put.
enum { V_FLOAT = 1, V_BOOL = 2, V_LONG = 3, V_DOUBLE = 4 };

class Variable : public ::testing::Test {
protected:
    // Output contact 2 of the block is wired to contact 8 of the sink probe, and a second probe
    // feeds input contact 1. The fixture keeps plain pointers to these objects and never frees
    // them.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvVariable"));
        const Rig r = makeRig(host, QStringLiteral("Kuv.VariableCtrl.1"), 2, 8);
        var = r.block;
        sink = r.sink;
        source = &sourceProbe(host, *var, 1, 7);
    }
    TestHost host;
    TestHost::Component* var = nullptr;
    Probe* sink = nullptr;
    Probe* source = nullptr;
};

} // namespace

TEST_F(Variable, IdentityAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.VariableCtrl.1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Переменная"));
    auto& d = host.create(QStringLiteral("Kuv.VariableCtrl.1"), false);
    // Contacts are looked up by window handle, so the list read here belongs to this new instance
    // and not to the one SetUp made.
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Знач. {Yn}"));
    EXPECT_EQ(c.at(1).contactType, IN_ALL);
    EXPECT_EQ(c.at(2).contactType, OUT_ALL);
    EXPECT_EQ(c.at(2).valueKind, 8);
    EXPECT_EQ(c.at(2).description, QStringLiteral("Выход"));
}

TEST_F(Variable, PassesEveryScalarOnWithItsTypeCode) {
    struct Case { std::int32_t word, type; bool passed; };
    // Each word is a raw 32-bit value: floats go in by their bits, so the comparison below is
    // exact. The type code alone decides whether a row is passed on.
    const Case cases[] = {
        {5, VT_KUV_LONG, true}, {7, 10, true}, {8, 11, true}, {9, 12, false},
        {floatBits(2.5f), VT_KUV_FLOAT, true}, {floatBits(-1), VT_KUV_FLOAT_BAD, true},
        {floatBits(3), VT_KUV_FLOAT_UNCERTAIN, true}, {0, VT_KUV_TEXT, false}, {0, VT_KUV_TEXT2, false},
    };
    for (const Case& c : cases) {
        sink->clear();
        Variant r;
        callMethod(var->dispatch(), DISPID_KUV_REFRESHDATA, &r, std::int32_t(0), std::int32_t(1),
                   QStringLiteral("текст"), c.word, c.type);
        if (!c.passed) {
            EXPECT_TRUE(sink->received.empty()) << c.type;
            continue;
        }
        ASSERT_EQ(sink->received.size(), 1u) << c.type;
        EXPECT_EQ(sink->received[0].value, c.word);
        EXPECT_EQ(sink->received[0].type, c.type);
        // The text that arrives is compared with the block's help string property, not with the
        // literal given in the call.
        EXPECT_EQ(sink->received[0].text, host.get(*var, DISPID_KUV_HELPSTRING).toString());
    }
    // The integer went to ValueLong and left ValueFloat as it was.
    EXPECT_EQ(host.get(*var, V_LONG).toInt(), 8);
    // The last float row is 3 with the uncertain code, so such a float is kept as well as passed
    // on. The integer stays 8 because the 9 came with the refused code 12.
    EXPECT_EQ(host.get(*var, V_FLOAT).toFloat(), 3.0f);

    // Doubles pass by RefreshData5 with their type code; others are ignored.
    for (std::int32_t type : {14, 15, 16, 1}) {
        sink->clear();
        Variant r;
        callMethod(var->dispatch(), DISPID_KUV_REFRESHDATA5, &r, std::int32_t(0), std::int32_t(1), QString(), 1.25,
                   type);
        if (type == 1) {
            EXPECT_TRUE(sink->received.empty());
            continue;
        }
        ASSERT_EQ(sink->received.size(), 1u);
        EXPECT_EQ(sink->received[0].member, DISPID_KUV_REFRESHDATA5);
        EXPECT_EQ(sink->received[0].dvalue, 1.25);
        EXPECT_EQ(sink->received[0].type, type);
    }
    EXPECT_EQ(host.get(*var, V_DOUBLE).toDouble(), 1.25);
}

TEST_F(Variable, SettersStoreAndSend) {
    // True goes in as -1, leaves on the contact as the integer 1, and reads back as VARIANT_TRUE.
    host.put(*var, V_BOOL, Variant(std::int32_t(-1)));
    ASSERT_NE(sink->last(), nullptr);
    EXPECT_EQ(sink->last()->value, 1);
    EXPECT_EQ(sink->last()->type, VT_KUV_LONG);
    EXPECT_EQ(host.get(*var, V_BOOL).boolVal(), VARIANT_TRUE);
    host.put(*var, V_LONG, Variant(std::int32_t(-42)));
    EXPECT_EQ(sink->last()->value, -42);
    host.put(*var, V_FLOAT, Variant(0.5f));
    EXPECT_EQ(sink->last()->asFloat(), 0.5f);
    EXPECT_EQ(sink->last()->type, VT_KUV_FLOAT);
    // 1e100 is beyond the range of a float, so it arrives whole only if no step narrows the
    // double.
    host.put(*var, V_DOUBLE, Variant(1e100));
    EXPECT_EQ(sink->last()->dvalue, 1e100);
    EXPECT_EQ(sink->last()->type, VT_KUV_DOUBLE);
    EXPECT_EQ(host.get(*var, V_DOUBLE).toDouble(), 1e100);
}

TEST_F(Variable, APullIsPassedBackOrAnsweredWithTheKeptFloat) {
    host.start();           // the sink's start pull reaches the variable, which asks its input
    EXPECT_FALSE(source->pullsAnswered.empty());
    source->clear();
    sink->clear();
    Variant r;
    auto pull = [&] {
        // The pull names the asking contact, 8 on the sink, and then the asked output, 2 on the
        // block.
        callMethod(var->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(0), std::int32_t(8), std::int32_t(2));
    };
    pull();
    EXPECT_EQ(source->pullsAnswered.size(), 1u) << "no value yet: its own input is asked";
    EXPECT_TRUE(sink->received.empty());
    host.sendFloat(*var, 1, 6.5f);
    host.sendLong(*var, 1, 9);
    // The two values just sent were passed on to the sink, so it is emptied to leave only the
    // answer to the pull.
    sink->clear();
    pull();
    ASSERT_EQ(sink->received.size(), 1u);
    EXPECT_EQ(sink->received[0].asFloat(), 6.5f) << "the float kept in the input, not the integer";
    EXPECT_EQ(sink->received[0].type, VT_KUV_FLOAT);
    // The source was not cleared after the first pull, so a count still at 1 means the second was
    // answered without asking the input.
    EXPECT_EQ(source->pullsAnswered.size(), 1u);
}
