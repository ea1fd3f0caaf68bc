// The ten two-operand blocks through the test host and their real modules.
#include <component_rig.h>
#include <test_paths.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Exercises ten blocks that combine two operands into one result, through a TestHost and the real
// modules. Inputs are contacts 1 and 2, the output is contact 3 and the manager contact is 4;
// properties 1 and 2 say whether an input triggers a send, and properties 3 and 4 hold the
// operands. A value arriving on an input replaces its operand, and the result travels to a probe
// linked on contact 2. Later tests follow the same values through persistence, pulls, chained
// blocks and run mode. The class registry is shared by the whole process, while each test has its
// own host.
const char* const kModules[] = {"KuvLogarithm", "KuvSubtraction", "KuvDivisionRem", "KuvDegree", "KuvDivision",
                                "KuvSum", "KuvMultiplication", "KuvAtan", "KuvEqual", "KuvComparison"};

class TwoOperand : public ::testing::Test {
protected:
    // The same modules are registered again before each test in SetUp, so registering a module
    // twice must leave its classes available.
    static void SetUpTestSuite() {
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
    void SetUp() override {
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }

    // A block with a probe on its output.
    Rig rig(const QString& progId) { return makeRig(host, progId, 3, 2); }
    // gtest builds a new fixture object for each test, so blocks, links and recorded events do not
    // carry over from one test to the next.
    TestHost host;
};

} // namespace

TEST_F(TwoOperand, EveryBlockRegistersWithItsProgIdAndName) {
    struct { const char* progId; const char* name; } expected[] = {
        {"Kuv.Logarithm.1", "Логарифм"}, {"Kuv.Subtraction.1", "Вычитание"}, {"Kuv.DivisionRem.1", "Остаток от деления"},
        {"Kuv.Degree.1", "Степень"}, {"Kuv.Division.1", "Деление"}, {"Kuv.Sum.1", "Сложение"},
        {"Kuv.Multiplication.1", "Умножение"}, {"Kuv.Atan.1", "Арктангенс"}, {"Kuv.Equal.1", "Сравнение"},
        {"Kuv.Comparison.1", "Сравнение"}};
    // Display names are not unique, since Equal and Comparison share one; the CLSID and the ProgID
    // are what tell the blocks apart.
    std::set<CLSID> clsids;
    for (const auto& e : expected) {
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(e.progId));
        ASSERT_TRUE(rec) << e.progId;
        EXPECT_EQ(rec->displayName, QString::fromUtf8(e.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
        EXPECT_EQ(rec->miscStatus, 0x20191u);
        EXPECT_TRUE(clsids.insert(rec->clsid).second) << "each member has its own class";
    }
    // The registration tool lists them the same way.
    QProcess p;
    p.start(test::binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    // Output is read only after the tool has ended, since reading earlier could give a partial
    // list. The limit is 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Kuv.Logarithm.1\t")));
    // The tabs pin whole columns: the display name followed by the values 1 and 0 that compInfo1
    // and compInfo2 have above.
    EXPECT_TRUE(out.contains(QStringLiteral("\tЛогарифм\t1\t0")));
}

TEST_F(TwoOperand, TheOperationsOfEveryMember) {
    struct Case { const char* progId; float first, second, expected; };
    const float nan = std::nanf("");
    // The first operand is the base for the logarithm, the dividend for the divisions and X for
    // the arctangent. The remainder works on operands cut to integers: 7.9 and 3.2 become 7 and 3
    // and leave 1, -7 and 3 leave -1, and a divisor of 0.99 becomes 0 and gives 0. Division gives
    // 0 for a zero, infinite or NaN divisor, yet 1e-30 is still divided by, so a tiny divisor does
    // not count as zero.
    const Case cases[] = {
        {"Kuv.Logarithm.1", 2, 8, 3},
        {"Kuv.Logarithm.1", 1.00001f, 8, 0},          // base within the tolerance of 1
        {"Kuv.Logarithm.1", 10, 0, 0},
        {"Kuv.Logarithm.1", -2, 8, 0},
        {"Kuv.Logarithm.1", 10, 1000, 3},
        {"Kuv.Subtraction.1", 5, 7.5f, -2.5f},
        {"Kuv.DivisionRem.1", 7.9f, 3.2f, 1},
        {"Kuv.DivisionRem.1", -7, 3, -1},
        {"Kuv.DivisionRem.1", 5, 0.99f, 0},
        {"Kuv.DivisionRem.1", 5, -1.5f, 0},
        {"Kuv.DivisionRem.1", nan, 3, 0},
        {"Kuv.DivisionRem.1", -3e9f, -1, 0},           // INT_MIN % -1 would trap
        {"Kuv.Degree.1", 2, 0.5f, 1.4142135f},
        {"Kuv.Degree.1", -8, 1.0f / 3.0f, nan},        // sent as it is
        {"Kuv.Division.1", 1, 0, 0},
        {"Kuv.Division.1", 2, 1e-30f, 2e30f},
        {"Kuv.Division.1", 2, INFINITY, 0},
        {"Kuv.Division.1", 2, nan, 0},
        {"Kuv.Sum.1", 1.5f, 2.25f, 3.75f},
        {"Kuv.Multiplication.1", 1.5f, -2, -3},
        {"Kuv.Atan.1", 0, -5, 90},
        {"Kuv.Atan.1", -1, 0, 180.00002f},
        {"Kuv.Atan.1", 1, 1, 45.000004f},
        {"Kuv.Atan.1", -1, -1, -135.00002f},
    };
    for (const Case& c : cases) {
        Rig r = rig(QString::fromLatin1(c.progId));
        host.sendFloat(*r.block, 1, c.first);
        host.sendFloat(*r.block, 2, c.second);
        // Both inputs react on a new block, so the first value already produces a result with the
        // default second operand. Only the last one received belongs to the case.
        const Received* got = r.sink->last(2);
        ASSERT_NE(got, nullptr) << c.progId;
        EXPECT_EQ(got->type, VT_KUV_FLOAT);
        // The cube root of -8 is expected as NaN, so sameFloat has to accept NaN against NaN,
        // which == would not.
        EXPECT_TRUE(sameFloat(got->asFloat(), c.expected))
            << c.progId << " " << c.first << ", " << c.second << " gave " << got->asFloat() << " not " << c.expected;
    }
}

TEST_F(TwoOperand, LogicMembersSendLongs) {
    struct Case { const char* progId; float first, second; std::int32_t expected; };
    // Equality allows for the size of the numbers: 100 and 100.004 count as equal, while 0 and
    // 1e-30 do not, so the tolerance is not a fixed distance. Comparison gives 1 when the first
    // operand is greater than or equal to the second, as 2 and 2 show.
    const Case cases[] = {
        {"Kuv.Equal.1", 100, 100.004f, 1}, {"Kuv.Equal.1", 0, 0, 1}, {"Kuv.Equal.1", 0, 1e-30f, 0},
        {"Kuv.Equal.1", 1, 2, 0}, {"Kuv.Comparison.1", 2, 2, 1}, {"Kuv.Comparison.1", 1, 2, 0},
        {"Kuv.Comparison.1", 3, -2, 1},
    };
    for (const Case& c : cases) {
        Rig r = rig(QString::fromLatin1(c.progId));
        host.sendFloat(*r.block, 1, c.first);
        host.sendFloat(*r.block, 2, c.second);
        const Received* got = r.sink->last(2);
        ASSERT_NE(got, nullptr);
        // Logic results travel as integers, so the type is checked and value is read directly
        // instead of through asFloat.
        EXPECT_EQ(got->type, VT_KUV_LONG);
        EXPECT_EQ(got->value, c.expected) << c.progId << " " << c.first << ", " << c.second;
    }
    // A non-finite operand stops the comparison: nothing is sent.
    for (float bad : {std::nanf(""), INFINITY}) {
        Rig r = rig(QStringLiteral("Kuv.Comparison.1"));
        host.sendFloat(*r.block, 1, bad);
        // The second operand is finite, but the first one is still NaN or infinite, so this value
        // must not trigger a send either.
        host.sendFloat(*r.block, 2, 1);
        EXPECT_TRUE(r.sink->received.empty());
    }
    // The output is a logic contact.
    Rig r = rig(QStringLiteral("Kuv.Equal.1"));
    CKuvBasicOle* dummy = nullptr;
    (void)dummy;
    auto design = &host.create(QStringLiteral("Kuv.Equal.1"), false);
    const auto& contacts = host.contacts[std::int32_t(design->wnd)];
    // Two inputs, the output and the manager contact, keyed from 1 to 4.
    ASSERT_EQ(contacts.size(), 4u);
    EXPECT_EQ(contacts.at(3).contactType, OUT_BOOL);
    EXPECT_EQ(contacts.at(3).valueKind, VALUE_LONG);
    EXPECT_EQ(contacts.at(3).description, QStringLiteral("На выходе результат сравнения чисел"));
}

TEST_F(TwoOperand, ContactsOfTheTemplateAndItsMembers) {
    auto& log = host.create(QStringLiteral("Kuv.Logarithm.1"), false);
    const auto& c = host.contacts[std::int32_t(log.wnd)];
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Вход 1"));
    // The inputs sit at one third and two thirds of the height. The comparison is exact, so the
    // block must arrive at the same single-precision quotients.
    EXPECT_EQ(c.at(1).y, 1.0f / 3.0f);
    EXPECT_EQ(c.at(2).y, 2.0f / 3.0f);
    EXPECT_EQ(c.at(3).description, QStringLiteral("На выходе логарифм второго операнда по основанию первого"));
    EXPECT_TRUE(c.at(3).flag1);
    EXPECT_TRUE(c.at(3).flag2);
    EXPECT_EQ(c.at(4).kind, CONTACT_MANAGER);
    EXPECT_EQ(c.at(4).contactType, IN_MANAGE);

    auto& deg = host.create(QStringLiteral("Kuv.Degree.1"), false);
    // Blocks may replace the common input names, here with the number and its power; the contact
    // numbers stay the same.
    EXPECT_EQ(host.contacts[std::int32_t(deg.wnd)].at(1).name, QStringLiteral("Число"));
    EXPECT_EQ(host.contacts[std::int32_t(deg.wnd)].at(2).name, QStringLiteral("Степень"));
    auto& atan = host.create(QStringLiteral("Kuv.Atan.1"), false);
    EXPECT_EQ(host.contacts[std::int32_t(atan.wnd)].at(1).name, QStringLiteral("Вход X"));
    // The arctangent declares its output without flag2, unlike the logarithm above.
    EXPECT_FALSE(host.contacts[std::int32_t(atan.wnd)].at(3).flag2);

    // Captions are the title numbered by the design instances of the module.
    EXPECT_TRUE(host.get(log, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Логарифм_")));
    EXPECT_EQ(host.get(log, DISPID_KUV_HELPSTRING).toString(), host.get(log, DISPID_KUV_CAPTION).toString());
}

TEST_F(TwoOperand, ReactionFlagsDecideWhichInputSends) {
    Rig r = rig(QStringLiteral("Kuv.Subtraction.1"));
    // Property 1 is the reaction flag of input 1. Switching it off stops the send but not the
    // storing of the value, which is why 5 - 3 gives 2 below.
    ASSERT_EQ(host.put(*r.block, 1, Variant(false)), S_OK);
    EXPECT_EQ(host.get(*r.block, 1).vt(), VT_BOOL);
    EXPECT_EQ(host.get(*r.block, 1).boolVal(), 0);
    host.sendFloat(*r.block, 1, 5);
    EXPECT_TRUE(r.sink->received.empty()) << "input 1 does not react";
    host.sendFloat(*r.block, 2, 3);
    // Exactly one value may have arrived; a late send for input 1 would make it two.
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->received[0].asFloat(), 2.0f) << "5 taken in silently, sent with the next value";
    EXPECT_EQ(r.sink->received[0].text, host.get(*r.block, DISPID_KUV_HELPSTRING).toString());

    ASSERT_EQ(host.put(*r.block, 2, Variant(false)), S_OK);
    host.sendFloat(*r.block, 2, 1);
    host.sendFloat(*r.block, 1, 1);
    EXPECT_EQ(r.sink->received.size(), 1u) << "both off: nothing leaves on its own";
    EXPECT_EQ(host.get(*r.block, 1).boolVal(), 0);
    host.put(*r.block, 1, Variant(true));
    // An automation boolean holds -1 for true, so the property must read back as VARIANT_TRUE and
    // not as 1.
    EXPECT_EQ(host.get(*r.block, 1).boolVal(), VARIANT_TRUE);
}

TEST_F(TwoOperand, NewBlocksStartWithTheExchangeDefaults) {
    struct Case { const char* progId; float operand; bool reactions; };
    // Defaults differ between blocks: the operands start at 1 for the logarithm and the equality,
    // and at 0 for the multiplication and the arctangent. Both reaction flags start on in all
    // four.
    const Case cases[] = {{"Kuv.Logarithm.1", 1, true}, {"Kuv.Multiplication.1", 0, true}, {"Kuv.Atan.1", 0, true},
                          {"Kuv.Equal.1", 1, true}};
    for (const Case& c : cases) {
        auto& b = host.create(QString::fromLatin1(c.progId));
        EXPECT_EQ(host.get(b, 3).toFloat(), c.operand) << c.progId;
        EXPECT_EQ(host.get(b, 4).toFloat(), c.operand) << c.progId;
        EXPECT_EQ(host.get(b, 1).toBool(), c.reactions) << c.progId;
        EXPECT_EQ(host.get(b, 2).toBool(), c.reactions) << c.progId;
    }
    // A new logarithm with 100 on input 2 computes log of 100 to base 1: 0.
    Rig r = rig(QStringLiteral("Kuv.Logarithm.1"));
    host.sendFloat(*r.block, 2, 100);
    // Tells a result of 0 that was sent from no result at all.
    ASSERT_NE(r.sink->last(2), nullptr);
    EXPECT_EQ(r.sink->last(2)->asFloat(), 0.0f);
}

TEST_F(TwoOperand, TypeLibraryNamesAndHelpTexts) {
    auto& mul = host.create(QStringLiteral("Kuv.Multiplication.1"));
    DISPID id = 0;
    // Multiplication publishes property 2 under this spelling, while Sum below lists
    // SecondReaction. A caller that binds by name depends on the spelling of the block it uses, so
    // a rename in the type library would break it.
    EXPECT_EQ(mul.dispatch()->GetIDsOfNames(QStringLiteral("SecondRection"), &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(mul.dispatch()->GetIDsOfNames(QStringLiteral("SecondReaction"), &id), DISP_E_UNKNOWNNAME);
    auto help = [](TestHost::Component& c, DISPID memid) {
        QString name, doc;
        c.dispatch()->GetTypeInfo()->GetDocumentation(memid, &name, &doc);
        return doc;
    };
    auto& eq = host.create(QStringLiteral("Kuv.Equal.1"));
    EXPECT_EQ(help(eq, 3), QStringLiteral("Значение по умолчанию второго операнда"));
    auto& sum = host.create(QStringLiteral("Kuv.Sum.1"));
    EXPECT_EQ(help(sum, 1), QStringLiteral("Реакция на изменение данных на входе №1"));
    EXPECT_EQ(help(sum, 3), QStringLiteral("Значение по умолчанию первого операнда"));
    auto& atan = host.create(QStringLiteral("Kuv.Atan.1"));
    EXPECT_EQ(help(atan, 4), QStringLiteral("Значение по умолчанию второго операнда (Y)"));
    // Own members follow the base members in the type information.
    const TypeInfo* ti = sum.dispatch()->GetTypeInfo();
    QStringList names;
    for (const VarDesc& v : ti->vars) names << v.name;
    // The first eight variables come from the base, so index 8 is FirstReaction, a boolean, and
    // index 10 is First, a float.
    EXPECT_EQ(names.mid(8), (QStringList{"FirstReaction", "SecondReaction", "First", "Second"}));
    EXPECT_EQ(ti->vars[8].vt, VT_BOOL);
    EXPECT_EQ(ti->vars[10].vt, VT_R4);
}

TEST_F(TwoOperand, PersistenceRoundTripWithTheRussianNamesAndVersionGating) {
    auto& sum = host.create(QStringLiteral("Kuv.Sum.1"));
    // The cast gives null when the block does not implement the persistence interface, which the
    // assert below catches before any use.
    auto persist = [](TestHost::Component& c) { return dynamic_cast<IPersistPropertyBag*>(c.dispatch()); };
    ASSERT_NE(persist(sum), nullptr);
    // The values differ from the defaults of true and 1, so a Load that did nothing could not pass
    // for a round trip.
    host.put(sum, 1, Variant(false));
    host.put(sum, 3, Variant(4.5f));
    host.put(sum, 4, Variant(-2.0f));
    host.put(sum, DISPID_KUV_ISSOURCE, Variant(std::int32_t(1)));   // the base takes part again
    PropertyBag bag;
    ASSERT_EQ(persist(sum)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Реакция на изменение первого операнда"))->toInt(), 0);
    // Any non-zero number counts as true here, so the test does not fix how the flag is written.
    EXPECT_NE(bag.find(QStringLiteral("Реакция на изменение второго операнда"))->toInt(), 0);
    EXPECT_EQ(bag.find(QStringLiteral("Первый операнд"))->toFloat(), 4.5f);
    EXPECT_EQ(bag.find(QStringLiteral("Второй операнд"))->toFloat(), -2.0f);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    EXPECT_TRUE(bag.contains(QStringLiteral("Порядковый номер загрузки")));

    auto& other = host.create(QStringLiteral("Kuv.Sum.1"));
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_FALSE(host.get(other, 1).toBool());
    EXPECT_EQ(host.get(other, 3).toFloat(), 4.5f);
    EXPECT_EQ(host.get(other, 4).toFloat(), -2.0f);

    // State older than the block's version leaves its own properties alone.
    PropertyBag old = bag;
    // One below the block's own version 0x10000, the closest value that still counts as older.
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    // A marker value: if the version were ignored, the operand would read 99 and not keep its 4.5.
    old.set(QStringLiteral("Первый операнд"), Variant(99.0f));
    ASSERT_EQ(persist(other)->Load(old), S_OK);
    EXPECT_EQ(host.get(other, 3).toFloat(), 4.5f);
    // Without a version entry the declared version counts; a missing value takes its default.
    PropertyBag unversioned;
    // Only the first operand is in this bag. The second goes from -2 back to 1 and the first flag
    // from off to on, so Load resets what it does not find instead of keeping the current value.
    unversioned.set(QStringLiteral("Первый операнд"), Variant(7.0f));
    ASSERT_EQ(persist(other)->Load(unversioned), S_OK);
    EXPECT_EQ(host.get(other, 3).toFloat(), 7.0f);
    EXPECT_EQ(host.get(other, 4).toFloat(), 1.0f);
    EXPECT_TRUE(host.get(other, 1).toBool());

    // Reset gives the exchange defaults.
    ASSERT_EQ(persist(other)->InitNew(), S_OK);
    // The operand was 7 after the last Load, so 1 can only come from InitNew.
    EXPECT_EQ(host.get(other, 3).toFloat(), 1.0f);

    // The arctangent persists nothing of its own.
    auto& atan = host.create(QStringLiteral("Kuv.Atan.1"));
    // 3 differs from the default of 0, so the missing entry cannot be explained by an unchanged
    // value.
    host.put(atan, 3, Variant(3.0f));
    PropertyBag ab;
    persist(atan)->Save(ab);
    EXPECT_FALSE(ab.contains(QStringLiteral("Первый операнд")));
}

TEST_F(TwoOperand, PullVariantAAsksTheInputsOrSends) {
    Probe& src1 = host.createProbe();
    Probe& src2 = host.createProbe();
    auto& c1 = host.componentOf(src1);
    auto& c2 = host.componentOf(src2);
    Rig r = rig(QStringLiteral("Kuv.Subtraction.1"));
    // Both inputs are linked and each source holds a value before the start, so the pulls can
    // deliver 10 and 4 and the result is 10 - 4 = 6.
    host.link(c1, 1, *r.block, 1);
    host.link(c2, 1, *r.block, 2);
    src1.StoreContactValue(0, 10, QString());
    src2.StoreContactValue(0, 4, QString());
    host.start();
    // The block pulls its inputs, and the sink's pull of the block pulls them again.
    EXPECT_EQ(src1.pullsAnswered.size(), 2u);
    EXPECT_EQ(src2.pullsAnswered.size(), 2u);
    ASSERT_NE(r.sink->last(2), nullptr);
    EXPECT_EQ(r.sink->last(2)->asFloat(), 6.0f);

    // A pull on the block's output goes back to the inputs (it never stores their values).
    src1.pullsAnswered.clear();
    // The start has already delivered 6, so the probe is emptied to show that the next 6 comes
    // from the pull.
    r.sink->clear();
    Variant res;
    // The arguments are the window of the asking component, its receiving contact 2 and the
    // block's output contact 3.
    callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(r.sinkComponent->wnd),
               std::int32_t(2), std::int32_t(3));
    EXPECT_EQ(src1.pullsAnswered.size(), 1u);
    EXPECT_EQ(r.sink->last(2)->asFloat(), 6.0f);
}

TEST_F(TwoOperand, PullVariantBKeepsInputsAndRecomputesOnRequest) {
    Rig r = rig(QStringLiteral("Kuv.Sum.1"));
    host.start();
    ASSERT_NE(r.sink->last(2), nullptr) << "the sink's start pull got the result of the defaults";
    // No input is linked or has been sent a value, so both operands are at their default and the
    // sum is 1 + 1.
    EXPECT_EQ(r.sink->last(2)->asFloat(), 2.0f);
    r.sink->clear();
    // With both reactions off, the values 2 and 3 are kept without a send, and only the explicit
    // pull can bring out the 5.
    host.put(*r.block, 1, Variant(false));
    host.put(*r.block, 2, Variant(false));
    host.sendFloat(*r.block, 1, 2);
    host.sendFloat(*r.block, 2, 3);
    EXPECT_TRUE(r.sink->received.empty());
    Variant res;
    callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(r.sinkComponent->wnd),
               std::int32_t(2), std::int32_t(3));
    ASSERT_NE(r.sink->last(2), nullptr) << "unlinked inputs count as ready: the result goes out whatever the flags";
    EXPECT_EQ(r.sink->last(2)->asFloat(), 5.0f);

    // A linked input without a value is asked first.
    Probe& src = host.createProbe();
    // The probe is given no value to hand on, so it can be asked and input 1 still stays without
    // one.
    host.link(host.componentOf(src), 1, *r.block, 1);
    host.stop();
    // Without this restart the 2 sent to input 1 earlier would still count as its value, and the
    // block would have no reason to ask the source.
    host.start();            // run mode cleared the input values
    // Leaves only the pull made below in the count, whatever the start itself asked for.
    src.pullsAnswered.clear();
    r.sink->clear();
    callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(r.sinkComponent->wnd),
               std::int32_t(2), std::int32_t(3));
    EXPECT_EQ(src.pullsAnswered.size(), 1u);
    EXPECT_TRUE(r.sink->received.empty()) << "input 1 is linked and still has no value";
}

TEST_F(TwoOperand, LogicSettersComputeWhileRunning) {
    Rig r = rig(QStringLiteral("Kuv.Equal.1"));
    host.put(*r.block, 3, Variant(5.0f));
    EXPECT_TRUE(r.sink->received.empty()) << "not running: the setter only stores";
    host.start();
    // Before this put the operands are 5 and the default 1, which are not equal. The 1 read below
    // therefore shows that the setter computed and sent a new result.
    host.put(*r.block, 4, Variant(5.0f));
    ASSERT_NE(r.sink->last(2), nullptr);
    EXPECT_EQ(r.sink->last(2)->value, 1);

    // The comparison keeps its result and answers pulls with it; it starts in pass 2.
    Rig c = rig(QStringLiteral("Kuv.Comparison.1"));
    EXPECT_EQ(host.get(*c.block, DISPID_KUV_QUEONRUN).toInt(), 2);
    host.start();
    // 7 is at least 3, so the kept result is 1. The probe is cleared after both sends, and what it
    // holds later is the answer to the pull.
    host.sendFloat(*c.block, 1, 7);
    host.sendFloat(*c.block, 2, 3);
    c.sink->clear();
    Variant res;
    callMethod(c.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(c.sinkComponent->wnd),
               std::int32_t(2), std::int32_t(3));
    ASSERT_NE(c.sink->last(2), nullptr);
    EXPECT_EQ(c.sink->last(2)->value, 1);
    EXPECT_EQ(c.sink->last(2)->text, host.get(*c.block, DISPID_KUV_HELPSTRING).toString());
}

TEST_F(TwoOperand, ChainsSendDepthFirstOutputBeforeTheInputEcho) {
    auto& a = host.create(QStringLiteral("Kuv.Sum.1"));
    auto& b = host.create(QStringLiteral("Kuv.Sum.1"));
    TestHost::Component* sinkC = nullptr;
    // Links need the component and not the probe object, so createProbe also hands the component
    // back through its last argument.
    Probe& sink = host.createProbe(true, 0, &sinkC);
    host.link(a, 3, b, 1);
    host.link(b, 3, *sinkC, 2);
    host.valueEvents(a, true);
    host.valueEvents(b, true);
    // The operands that receive nothing stay at the default 1, so a gives 3 and passes it to b,
    // which gives 4.
    host.sendFloat(a, 1, 2);          // a = 2 + 1, b = 3 + 1
    ASSERT_NE(sink.last(2), nullptr);
    EXPECT_EQ(sink.last(2)->asFloat(), 4.0f) << "the chain completes inside the first call";
    // Events in order: b's output, b's input echo, a's output... no: a's output is
    // fired before a calls b; then b's output, b's input echo, then a's input echo.
    std::vector<std::pair<std::int32_t, std::int32_t>> order;   // (control id, contact)
    for (const FiredEvent& e : host.events)
        if (e.id == EVENT_KUV_CONTACT_VALUE_FLOAT) order.emplace_back(e.controlId, e.args[1].toInt());
    std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{a.id, 3}, {b.id, 3}, {b.id, 1}, {a.id, 1}};
    EXPECT_EQ(order, expected);
}

TEST_F(TwoOperand, ClosedPartnersAreSkipped) {
    auto& block = host.create(QStringLiteral("Kuv.Sum.1"));
    std::vector<Probe*> sinks;
    std::vector<TestHost::Component*> comps;
    for (int i = 0; i < 3; ++i) {
        TestHost::Component* c = nullptr;
        sinks.push_back(&host.createProbe(true, 0, &c));
        comps.push_back(c);
        host.link(block, 3, *c, 2);
    }
    // The middle one of three links is closed, so the block has to pass over it and still reach
    // the partner behind it. The matching entry in sinks is not used after this.
    host.destroy(*comps[1]);
    host.sendFloat(block, 1, 1);
    EXPECT_EQ(sinks[0]->received.size(), 1u);
    EXPECT_EQ(sinks[2]->received.size(), 1u);
}

TEST_F(TwoOperand, RunModeClearsInputValuesButNotTheOperands) {
    Rig r = rig(QStringLiteral("Kuv.Sum.1"));
    host.sendFloat(*r.block, 1, 5);
    host.start();
    host.stop();
    host.sendFloat(*r.block, 2, 1);
    // 5 + 1 gives 6. Had run mode put the first operand back to its default, the sum would be 1 +
    // 1 = 2.
    EXPECT_EQ(r.sink->last(2)->asFloat(), 6.0f) << "First keeps the value of the earlier run";
}
