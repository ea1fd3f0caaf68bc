// The arithmetic block with a selectable operation, through the test host.
#include <component_rig.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Dispatch ids of the block's properties, as host.put and host.get take them. They are not contact
// numbers: contact 1 feeds the first operand, which as a property has id 4, and contact 2 feeds
// the one with id 5.
enum : DISPID { kOperation = 1, kFirstReaction = 2, kSecondReaction = 3, kFirst = 4, kSecond = 5 };

// Gtest builds a new fixture object for each test, so properties, links and recorded values never
// pass from one test to the next. SetUp must register the module before a test creates a block by
// its ProgID.
class Calc : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvCalc")); }

    // Links the block's output 3 to contact 2 of a probe, which is why the tests read the result
    // with last(2). An empty operation leaves the block on its own default. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and so cannot be used in a function
    // that returns a Rig.
    Rig rig(const QString& operation = QString()) {
        Rig r = makeRig(host, QStringLiteral("Kuv.Calc.1"), 3, 2);
        if (!operation.isEmpty()) EXPECT_EQ(host.put(*r.block, kOperation, Variant(operation)), S_OK);
        return r;
    }
    TestHost host;
};

// Plain == will not do here: it holds 0.0 and -0.0 equal, which would hide which operand the
// maximum or minimum picked, and it fails for two NaNs. Comparing the bits keeps the two zeros
// apart, and the second half accepts any NaN for any other, whatever its payload.
bool sameBits(float a, float b) { return floatBits(a) == floatBits(b) || (std::isnan(a) && std::isnan(b)); }

} // namespace

TEST_F(Calc, RegistersWithItsProgIdAndName) {
    auto rec = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Calc.1"));
    // The record is dereferenced in the next lines, so a failed lookup has to end the test here.
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Арифметика"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
    EXPECT_EQ(rec->miscStatus, 0x20191u);
    // SetUp registers only the arithmetic module, so the adder has to be added before its class id
    // can be compared.
    registerComponentModule(QStringLiteral("KuvAdder"));
    auto adder = ClassRegistry::instance().findProgId(QStringLiteral("Kuv.Adder.1"));
    ASSERT_TRUE(adder);
    EXPECT_NE(adder->clsid, rec->clsid);
}

// Each case gets a block of its own, so no operand is left over from the case before. Both inputs
// react by default, so every case sends twice and only the last result is compared.
TEST_F(Calc, TheTenOperations) {
    struct Case { const char* operation; float first, second, expected; };
    const float nan = std::nanf("");
    // The first value is the dividend, the base of the power, the number under the logarithm and
    // the radicand; the second is the divisor, exponent, logarithm base and root degree. Division
    // gives 0 for a zero divisor but still divides by 1e-30, so the guard must not be widened to a
    // tolerance of that size. The last operation is the length of a vector: sqrt(3*3 + 4*4) = 5,
    // and the signs drop out.
    const Case cases[] = {
        {"Сложение", 1.5f, 2.25f, 3.75f},
        {"Вычитание", 5, 7.5f, -2.5f},
        {"Умножение", 1.5f, -2, -3},
        {"Деление", 7, 2, 3.5f},
        {"Деление", 7, 0, 0},
        {"Деление", 2, 1e-30f, 2e30f},
        {"Деление", 2, INFINITY, 0},
        {"Степень", 2, 10, 1024},
        {"Степень", -8, 1.0f / 3.0f, nan},             // sent as pow gives it
        {"Логарифм", 8, 2, 3},                         // log of 8 to base 2 (the reverse of the logarithm block)
        {"Логарифм", 8, 1.00001f, 0},                  // base within the tolerance of 1
        {"Логарифм", -8, 2, 0},
        {"Логарифм", 8, 0, 0},
        {"Корень", 27, 3, 3},
        {"Корень", -8, 3, 0},
        {"Корень", 16, -2, 0},
        {"Максимум", 2, 5, 5},
        {"Максимум", 0.0f, -0.0f, 0.0f},               // equal operands: First
        {"Максимум", nan, 4, 4},                       // a NaN in either gives Second
        {"Максимум", 4, nan, nan},
        {"Минимум", 2, 5, 2},
        {"Минимум", 0.0f, -0.0f, -0.0f},               // equal operands: Second
        {"Минимум", nan, 4, nan},                      // a NaN in either gives First
        {"Минимум", 4, nan, 4},
        {"Модуль", 3, 4, 5},
        {"Модуль", -6, 8, 10},
    };
    for (const Case& c : cases) {
        Rig r = rig(QString::fromUtf8(c.operation));
        // This already sends a result worked out with the default second operand 1. For the
        // subtraction of 7.5 from 5 the probe first gets 5 - 1 = 4, and then -2.5 after the next
        // line.
        host.sendFloat(*r.block, 1, c.first);
        host.sendFloat(*r.block, 2, c.second);
        // The latest value on the probe's contact 2, which skips the interim result of the first
        // send.
        const Received* got = r.sink->last(2);
        ASSERT_NE(got, nullptr) << c.operation;
        EXPECT_EQ(got->type, VT_KUV_FLOAT);
        // Results travel with the block's help string as their text.
        EXPECT_EQ(got->text, host.get(*r.block, DISPID_KUV_HELPSTRING).toString());
        EXPECT_TRUE(sameBits(got->asFloat(), c.expected))
            << c.operation << " " << c.first << ", " << c.second << " gave " << got->asFloat() << " not " << c.expected;
    }
}

TEST_F(Calc, OperationIsAChoiceOfExactNames) {
    // No probe is linked, as this test reads only properties and type information.
    auto& b = host.create(QStringLiteral("Kuv.Calc.1"));
    EXPECT_EQ(host.get(b, kOperation).toString(), QStringLiteral("Сложение")) << "a new block adds";
    for (const char* name : {"Вычитание", "Корень", "Модуль"}) {
        host.put(b, kOperation, Variant(QString::fromUtf8(name)));
        EXPECT_EQ(host.get(b, kOperation).toString(), QString::fromUtf8(name));
    }
    // Anything but an exact name selects addition.
    for (const char* name : {"сложение", "Сравнение", "Модуль ", ""}) {
        // Selecting the power first makes the fallback visible. If the block ignored a bad name
        // instead of turning to addition, the getter would still answer with the power.
        host.put(b, kOperation, Variant(QStringLiteral("Степень")));
        host.put(b, kOperation, Variant(QString::fromUtf8(name)));
        EXPECT_EQ(host.get(b, kOperation).toString(), QStringLiteral("Сложение")) << name;
    }
    QString name, doc;
    b.dispatch()->GetTypeInfo()->GetDocumentation(kOperation, &name, &doc);
    // The choices follow the colon, each closed by a semicolon, and their order is that of the
    // stored codes counted from 0: the fourth, division, is saved as 3 and the seventh, the root,
    // as 6. Reordering them would change the meaning of saved state.
    EXPECT_EQ(doc, QStringLiteral("Вариант вычислительной операции:Сложение;Вычитание;Умножение;Деление;Степень;"
                                  "Логарифм;Корень;Максимум;Минимум;Модуль;"));
    DISPID id = 0;
    EXPECT_EQ(b.dispatch()->GetIDsOfNames(QStringLiteral("SecondRaction"), &id), S_OK);
    EXPECT_EQ(id, kSecondReaction);
}

// Code 42 can come only from stored state, since the setter turns every unknown name into
// addition. The order of steps matters: reading the property replaces the code by 0, so a get
// before the second send would make that send add instead of repeating 5.
TEST_F(Calc, AnUnknownStoredCodeKeepsTheResultAndReadsAsEmpty) {
    Rig r = rig();
    host.sendFloat(*r.block, 1, 4);                  // 4 + 1
    PropertyBag bag;
    bag.set(QStringLiteral("Действие"), Variant(std::int32_t(42)));
    ASSERT_EQ(persist(*r.block)->Load(bag), S_OK);
    host.sendFloat(*r.block, 1, 10);
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[1].asFloat(), 5.0f) << "no operation: the previous result goes out again";
    // Two equal reads on purpose: the first sees the unknown code and resets it, the second sees
    // the effect of that reset.
    EXPECT_EQ(host.get(*r.block, kOperation).toString(), QString());
    EXPECT_EQ(host.get(*r.block, kOperation).toString(), QStringLiteral("Сложение")) << "the getter stored code 0";
}

TEST_F(Calc, ReactionFlagsResetInputAndSetters) {
    Rig r = rig(QStringLiteral("Вычитание"));
    // With the flag off, input 1 still stores its value: the 5 sent below appears in the result
    // once input 2 gets 3, as 5 - 3 = 2.
    host.put(*r.block, kFirstReaction, Variant(false));
    EXPECT_EQ(host.get(*r.block, kFirstReaction).boolVal(), 0);
    host.sendFloat(*r.block, 1, 5);
    EXPECT_TRUE(r.sink->received.empty()) << "input 1 does not react";
    host.sendFloat(*r.block, 2, 3);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].asFloat(), 2.0f);

    // Setters store only: no recomputation, nothing sent.
    host.put(*r.block, kFirst, Variant(100.0f));
    // A recomputation here would have sent 100 * 3 = 300, so the unchanged count shows that
    // neither setter triggers one.
    host.put(*r.block, kOperation, Variant(QStringLiteral("Умножение")));
    EXPECT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(host.get(*r.block, kFirst).toFloat(), 100.0f);

    // "Сброс" zeroes both operands and sends nothing, whatever it receives.
    host.put(*r.block, kOperation, Variant(QStringLiteral("Сложение")));
    // Input 1 has to react again, or the send that checks the reset would give no result.
    host.put(*r.block, kFirstReaction, Variant(true));
    EXPECT_EQ(host.get(*r.block, kFirstReaction).boolVal(), VARIANT_TRUE);
    // Contact 4 is the reset input. The 123 is there to show that the value itself plays no part.
    host.sendFloat(*r.block, 4, 123.0f);
    EXPECT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(host.get(*r.block, kFirst).toFloat(), 0.0f);
    EXPECT_EQ(host.get(*r.block, kSecond).toFloat(), 0.0f);
    // The second operand is now 0 and not its default 1, which would have given 8.5.
    host.sendFloat(*r.block, 1, 7.5f);
    ASSERT_EQ(r.sink->received.size(), 2u);
    EXPECT_EQ(r.sink->received[1].asFloat(), 7.5f) << "v + 0 after the reset";

    // Both flags off: nothing leaves.
    host.put(*r.block, kFirstReaction, Variant(false));
    host.put(*r.block, kSecondReaction, Variant(false));
    host.sendFloat(*r.block, 1, 1);
    host.sendFloat(*r.block, 2, 1);
    EXPECT_EQ(r.sink->received.size(), 2u);
}

TEST_F(Calc, ContactsAndCaption) {
    auto& b = host.create(QStringLiteral("Kuv.Calc.1"), false);
    // The host keeps contacts by the block's window, and within it by contact number, starting at
    // 1.
    const auto& c = host.contacts[std::int32_t(b.wnd)];
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c.at(1).description, QStringLiteral("На вход подается первое число"));
    EXPECT_EQ(c.at(1).y, 0.25f);
    EXPECT_EQ(c.at(2).y, 0.5f);
    EXPECT_EQ(c.at(3).description, QStringLiteral("На выходе результат действия над числами"));
    EXPECT_EQ(c.at(3).contactType, OUT_SIGNAL);
    EXPECT_TRUE(c.at(3).flag2);
    EXPECT_EQ(c.at(4).name, QStringLiteral("Сброс"));
    EXPECT_EQ(c.at(4).description, QStringLiteral("Сброс в ноль"));
    EXPECT_EQ(c.at(4).contactType, IN_BOOL);
    EXPECT_EQ(c.at(4).valueKind, VALUE_LONG);
    // The three inputs on contacts 1, 2 and 4 stand at quarters of the height: 0.25, 0.5 and 0.75.
    EXPECT_EQ(c.at(4).y, 0.75f);
    EXPECT_EQ(c.at(5).contactType, IN_MANAGE);
    EXPECT_TRUE(host.get(b, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Арифметика_")));
}

TEST_F(Calc, PersistenceWithTheRussianNamesAndTheOperandsOfLaterVersions) {
    auto& b = host.create(QStringLiteral("Kuv.Calc.1"));
    // Every value set here except the first reaction flag differs from the default of a new block,
    // so a property that is not saved or not loaded shows up in the second block.
    host.put(b, kOperation, Variant(QStringLiteral("Корень")));
    host.put(b, kSecondReaction, Variant(false));
    host.put(b, kFirst, Variant(8.0f));
    host.put(b, kSecond, Variant(3.0f));
    PropertyBag bag;
    ASSERT_EQ(persist(b)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    EXPECT_EQ(bag.find(QStringLiteral("Действие"))->vt(), VT_I4);
    EXPECT_EQ(bag.find(QStringLiteral("Действие"))->toInt(), 6);
    EXPECT_NE(bag.find(QStringLiteral("Реакция на изменение первого операнда"))->toInt(), 0);
    EXPECT_EQ(bag.find(QStringLiteral("Реакция на изменение второго операнда"))->toInt(), 0);
    EXPECT_EQ(bag.find(QStringLiteral("Первый операнд"))->toFloat(), 8.0f);
    EXPECT_EQ(bag.find(QStringLiteral("Второй операнд"))->toFloat(), 3.0f);

    auto& other = host.create(QStringLiteral("Kuv.Calc.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, kOperation).toString(), QStringLiteral("Корень"));
    EXPECT_FALSE(host.get(other, kSecondReaction).toBool());
    EXPECT_EQ(host.get(other, kFirst).toFloat(), 8.0f);
    EXPECT_EQ(host.get(other, kSecond).toFloat(), 3.0f);

    // Version 0x10000 restores the operation and the flags, not the operands.
    PropertyBag old = bag;
    // An older version number on otherwise full state. The 99 put in below would show up if the
    // operand were read; the block must keep its default 1 instead.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));
    old.set(QStringLiteral("Действие"), Variant(std::int32_t(3)));
    old.set(QStringLiteral("Первый операнд"), Variant(99.0f));
    auto& third = host.create(QStringLiteral("Kuv.Calc.1"));
    ASSERT_EQ(persist(third)->Load(old), S_OK);
    EXPECT_EQ(host.get(third, kOperation).toString(), QStringLiteral("Деление"));
    EXPECT_FALSE(host.get(third, kSecondReaction).toBool());
    EXPECT_EQ(host.get(third, kFirst).toFloat(), 1.0f);

    // A new block: addition, both flags on, both operands 1.
    ASSERT_EQ(persist(third)->InitNew(), S_OK);
    // The block held division and a cleared second flag until now, so these reads show that
    // InitNew resets a used block and does not merely leave a new one alone.
    EXPECT_EQ(host.get(third, kOperation).toString(), QStringLiteral("Сложение"));
    EXPECT_TRUE(host.get(third, kFirstReaction).toBool());
    EXPECT_TRUE(host.get(third, kSecondReaction).toBool());
    EXPECT_EQ(host.get(third, kFirst).toFloat(), 1.0f);
    EXPECT_EQ(host.get(third, kSecond).toFloat(), 1.0f);
}

TEST_F(Calc, PullsGoToTheBaseAndRunStartAsksTheInputs) {
    Probe& src = host.createProbe();
    Rig r = rig();
    host.link(host.componentOf(src), 1, *r.block, 1);
    // The value must be stored before the start, because the start pass pulls it from the probe.
    // Input 2 has no link and keeps its default, hence 10 + 1 = 11 at the sink.
    src.StoreContactValue(0, 10, QString());
    host.start();
    EXPECT_EQ(src.pullsAnswered, std::vector<std::int32_t>{1}) << "the start pass asks the linked input";
    ASSERT_NE(r.sink->last(2), nullptr);
    EXPECT_EQ(r.sink->last(2)->asFloat(), 11.0f);
    r.sink->clear();
    Variant res;
    // The arguments are the asking window, the asker's contact 2 and the block's output 3.
    callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(r.sinkComponent->wnd),
               std::int32_t(2), std::int32_t(3));
    EXPECT_TRUE(r.sink->received.empty()) << "no stored output: a pull sends nothing";
}

TEST_F(Calc, ValueEventsShowTheOutputBeforeTheInput) {
    Rig r = rig(QStringLiteral("Умножение"));
    host.valueEvents(*r.block, true);
    host.sendFloat(*r.block, 1, 3);
    auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, r.block);
    // One send gives two events: first output 3 with 3 * 1 = 3, then the echo of input 1. In each,
    // args[1] is the contact number and args[2] the value.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->args[1].toInt(), 3);
    EXPECT_EQ(events[0]->args[2].toFloat(), 3.0f);
    EXPECT_EQ(events[1]->args[1].toInt(), 1);
    host.clearEvents();
    // Sent as a long, so its echo is the long event. A single event means that no output event
    // went with it.
    host.sendLong(*r.block, 4, 1);
    auto resets = host.eventsOf(EVENT_KUV_CONTACT_VALUE_LONG, r.block);
    ASSERT_EQ(resets.size(), 1u) << "the reset is only echoed";
    EXPECT_EQ(resets[0]->args[1].toInt(), 4);
}
