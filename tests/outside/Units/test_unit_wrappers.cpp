// The unit wrappers of the component modules: answers without a control,
// creation on demand, the unit count, parameter blocks and result records.
#include <UnitCln.h>
#include <UnitPrograms.h>
#include <Units.h>

#include <kuv/window.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace kuv;
using namespace kuv::unit;

namespace {
// Lets unit names and Cyrillic texts be written as plain UTF-8 literals.
QString q(const char* s) { return QString::fromUtf8(s); }
}

TEST(UnitWrappers, WithoutAWindowEveryCallAnswersMinus101AndLeavesItsOuts) {
    CDUnit unit;
    CDUnitCln client;
    EXPECT_FALSE(unit.Create(0, 1001)) << "a child needs a parent";
    EXPECT_FALSE(unit.isWindow());

    // Each out value starts with its own non-zero number, so a call that wrote to it in spite of
    // failing would be noticed at the end.
    std::int32_t count = 5, status = 6;
    float value = 7;
    std::uint32_t size = 8;
    CUnitResult r;
    // The braces are evaluated from left to right, so all the calls have been made before the
    // first answer is compared.
    const std::pair<const char*, std::int32_t> answers[] = {
        {"Detach", unit.Detach()},
        {"GetState", unit.GetState(&count, &value, &status)},
        {"GetState with room", unit.GetState(&count, &value, &status, 1)},
        {"Attach", unit.Attach(q(kWriter))},
        {"SetParam", unit.SetParam(1, 2)},
        {"Run", unit.Run(0)},
        {"SetParamAnsi", unit.SetParamAnsi(72, "x")},
        {"SetParamString", unit.SetParamString(1, q("x"))},
        {"StartProgram", client.StartProgram(q(kVoltmeterDC))},
        {"StopProgram", client.StopProgram()},
        {"ShowProgram", client.ShowProgram(1)},
        {"ReadResult", client.ReadResult(&r)},
        {"SetParamText", client.SetParamText(0, q("x"))},
        {"SetParamLong", client.SetParamLong(0, 1)},
        {"SetParamFloat", client.SetParamFloat(0, 1)},
        {"SetParamDouble", client.SetParamDouble(0, 1)},
        {"GetResultSize", client.GetResultSize(&size)},
        {"GetMaxResultSize", client.GetMaxResultSize(&size)},
    };
    for (const auto& [name, answer] : answers) EXPECT_EQ(answer, CDUnit::kNoWindow) << name;
    // This one answers with a double, so it stands outside the table of integer answers.
    EXPECT_EQ(unit.GetWorkState(), -101.0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(size, 8u);
    EXPECT_TRUE(UnitService::instance().journal().empty()) << "nothing reached a control";

    CUnit lazy;
    lazy.SetUnitName(q(kWriter));
    // Attach creates the control on demand and answers 0 when that fails, not the -101 of the
    // direct calls above.
    EXPECT_EQ(lazy.Attach(1), 0) << "no parent: the control cannot be created";
    EXPECT_EQ(lazy.m_pAttached, nullptr);
    EXPECT_FALSE(lazy.m_bCreated);
}

TEST(UnitWrappers, UnitsGetChildIdsFromTheModulesCountAndReuseTheirControl) {
    Window parent;
    parent.create(0, QRect(0, 0, 50, 50), 0, 0, QStringLiteral("component"));
    CUnit a, b;
    for (CUnit* u : {&a, &b}) {
        u->SetParent(parent.hwnd());
        u->SetUnitName(q(kWriter));
    }
    // The count belongs to the module, not to one unit. The ids below are right only if it starts
    // at 0: a new control gets 1001 plus the units already counted, so a gets 1001 and b 1002.
    const std::int32_t base = CUnit::UnitCount();
    ASSERT_EQ(base, 0);
    EXPECT_EQ(a.Attach(1), 1);
    EXPECT_EQ(b.Attach(1), 1);
    EXPECT_EQ(GetDlgCtrlID(a.hwnd()), 1001);
    EXPECT_EQ(GetDlgCtrlID(b.hwnd()), 1002);
    EXPECT_EQ(a.m_pAttached, &a);
    a.Attach(0);
    b.Attach(0);
    EXPECT_EQ(CUnit::UnitCount(), 0);
    // The mark therefore tells that a unit was attached at some time, not that it is attached now.
    EXPECT_FALSE(a.m_pAttached == nullptr) << "a detach does not clear the attached mark";

    // Detaching keeps the window, so the handle read here is still the one the next start will
    // use.
    const HWND first = a.hwnd();
    EXPECT_EQ(a.Attach(1), 1);
    EXPECT_EQ(a.hwnd(), first) << "a second run start reuses the control";
    EXPECT_EQ(UnitService::instance().program(q(kWriter))->calls(QStringLiteral("Attach")).size(), 1u)
        << "the new attach reached a new program instance";
    a.Attach(0);

    CUnit c;
    c.SetParent(parent.hwnd());
    c.SetUnitName(q(kWriter));
    EXPECT_EQ(c.Attach(1), 1);
    // The id follows the count at creation and not the controls that exist: a and b keep their
    // windows while the number begins again.
    EXPECT_EQ(GetDlgCtrlID(c.hwnd()), 1001) << "after both detached the next new control gets 1001 again";
    c.Attach(0);

    // A stop without a start must not push the next id out of the sink range 1001..1101.
    CUnit stray;
    // The count stops at 0. At -1 the next new control would get 1000, just below the range.
    stray.Attach(0);
    EXPECT_EQ(CUnit::UnitCount(), 0);
    EXPECT_EQ(stray.Attach(7), 0);
    EXPECT_EQ(CUnit::UnitCount(), 0) << "other modes do nothing";

    // A unit name nobody answers: FALSE, the control stays for the next try.
    CUnit unknown;
    unknown.SetParent(parent.hwnd());
    unknown.SetUnitName(q("nosuch"));
    EXPECT_EQ(unknown.Attach(1), 0);
    // Creating the control and attaching the unit are separate steps, and the second failing does
    // not undo the first.
    EXPECT_TRUE(unknown.isWindow());
    unknown.Attach(0);

    // A control that cannot be created: FALSE every time, the count still moves.
    UnitService::instance().setCreationFails(true);
    CUnit failing;
    failing.SetParent(parent.hwnd());
    failing.SetUnitName(q(kWriter));
    EXPECT_EQ(failing.Attach(1), 0);
    EXPECT_EQ(failing.m_pAttached, nullptr);
    EXPECT_EQ(CUnit::UnitCount(), 1);
    // A failed start has still raised the count, so it needs its stop like any other.
    failing.Attach(0);
    UnitService::instance().clearFaults();
}

TEST(UnitWrappers, ParameterBlockIsSentOnlyWhileAttached) {
    Window parent;
    parent.create(0, QRect(0, 0, 50, 50), 0, 0, QStringLiteral("component"));
    CsetParamS p;
    p.SetParent(parent.hwnd());
    p.SetUnitName(q(kVibrometerUnit));
    // Fields keep the order of their first setting. Setting 3 again changes the value only, so the
    // block is {3, 2.5}, {1, -1.0} and not sorted by number.
    p.SetField(3, 1.5);
    p.SetField(1, -1.0);
    p.SetField(3, 2.5);   // stays in its place
    EXPECT_FALSE(p.SendAllParams()) << "never attached: nothing is sent";
    EXPECT_TRUE(UnitService::instance().journal().empty());

    ASSERT_EQ(p.Attach(1), 1);
    // Attaching alone is not relied on to send the block; the values set earlier go out with this
    // call.
    ASSERT_TRUE(p.SendAllParams());
    auto program = UnitService::instance().program(q(kVibrometerUnit));
    EXPECT_EQ(program->params(QStringLiteral("SetParam")),
              (std::vector<std::pair<std::int32_t, double>>{{3, 2.5}, {1, -1.0}}));
    p.SetField(255, 0.0);
    EXPECT_EQ(program->params(QStringLiteral("SetParam")).back(), (std::pair<std::int32_t, double>{255, 0.0}))
        << "a change while attached goes out at once";
    // Read from the block kept in the wrapper, which holds the last value set.
    EXPECT_EQ(p.FieldValue(3), 2.5);
    p.Attach(0);
}

TEST(UnitResults, ReserveKeepsOrReplacesThePayload) {
    CUnitResult r;
    ASSERT_EQ(r.Reserve(64), 0);
    // Kept to tell reuse from a new allocation: 16 fits into 64 and leaves the pointer alone,
    // while 128 raises the capacity.
    void* first = r.data;
    EXPECT_EQ(r.capacity, 64u);
    EXPECT_EQ(r.Reserve(16), 0);
    EXPECT_EQ(r.data, first) << "a smaller size keeps the payload";
    EXPECT_EQ(r.Reserve(128), 0);
    EXPECT_EQ(r.capacity, 128u);
    r.FreeData();
    EXPECT_EQ(r.data, nullptr);

    CUnitResult borrowed;
    // Without ownership the record may use the memory but not replace it: 4 of 8 bytes is
    // accepted, 16 is refused with -30.
    borrowed.ownsData = 0;
    char outside[8];
    borrowed.data = outside;
    borrowed.capacity = 8;
    EXPECT_EQ(borrowed.Reserve(4), 0);
    EXPECT_EQ(borrowed.Reserve(16), -30) << "a payload it does not own is never grown";
    borrowed.FreeData();
    EXPECT_EQ(borrowed.data, outside) << "nor freed";
    // outside is declared after borrowed and so ends first. Clearing the pointer keeps the record
    // from holding an address that is no longer valid.
    borrowed.data = nullptr;
}

TEST(UnitResults, AccessorsCheckTheTypeAndTheLengths) {
    // Builds a record by hand from a Result. Reserve has to come before the copy, since it
    // provides the memory that data points to.
    auto fill = [](CUnitResult& r, const Result& src) {
        ASSERT_EQ(r.Reserve(std::uint32_t(src.payload.size())), 0);
        r.type = src.type;
        r.kind = src.kind;
        r.instance = src.instance;
        r.count = src.count;
        r.size = std::uint32_t(src.payload.size());
        std::memcpy(r.data, src.payload.constData(), r.size);
    };
    CUnitResult text, block, array, header;
    fill(text, Result::text(1, 2, q("готово")));
    fill(block, Result::binary(0, QByteArray("\x01\x02\x03", 3)));
    fill(array, Result::floats(7, 0, 0, {1.5f, 2.5f}));
    fill(header, Result::headerArray(12, 101, 4, 6, {1, 2, 3}));

    QString s;
    EXPECT_EQ(text.GetString(s), 0);
    EXPECT_EQ(s, q("готово"));
    EXPECT_EQ(text.instance, 2);
    // The nines are a marker: a call refused for its type must leave the destination as it was.
    char bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(block.GetArray(bytes), -44);
    EXPECT_EQ(bytes[0], 9) << "nothing copied for the wrong type";
    EXPECT_EQ(block.GetString(s), -44);
    EXPECT_EQ(block.GetBinary(nullptr), -60);
    EXPECT_EQ(block.GetBinary(bytes), 0);
    EXPECT_EQ(bytes[2], 3);
    float f[2] = {};
    EXPECT_EQ(array.GetArray(f), 0);
    EXPECT_EQ(f[1], 2.5f);

    float out[3] = {};
    ArrayDescriptor d;
    // The caller provides the room for the elements through d.data; the descriptor is not given
    // any memory by the call.
    EXPECT_EQ(header.GetArrayWithHeader(&d), -60) << "no destination for the elements";
    d.data = out;
    d.word1 = 77;
    EXPECT_EQ(header.GetArrayWithHeader(&d), 0);
    // The first and third words come from the record, while the second keeps the 77 set above.
    EXPECT_EQ(d.word0, 4u);
    EXPECT_EQ(d.word1, 77u) << "the second word is the reader's";
    EXPECT_EQ(d.word2, 6u);
    EXPECT_EQ(out[2], 3.0f);
    // 1000 floats need 4000 bytes, far more than were reserved. The count is checked against the
    // payload before copying, as out has room for three only.
    header.count = 1000;   // more elements than the payload holds
    EXPECT_EQ(header.GetArrayWithHeader(&d), -32);
    EXPECT_EQ(array.GetArrayWithHeader(&d), -44);
}

TEST(UnitResults, BufferAndQueueRules) {
    CUnitResultBuffer a;
    EXPECT_TRUE(a.Assign("abcdef", 6));
    const std::uint8_t* first = a.data();
    // Shrinking changes the size alone, so the six bytes of room remain for later use.
    EXPECT_TRUE(a.SetSize(3));
    EXPECT_EQ(a.data(), first) << "room enough: the data stay";
    EXPECT_EQ(a.capacity(), 6u);
    CUnitResultBuffer b(a);
    EXPECT_EQ(b.size(), 3u);
    // The copy holds the three bytes within the size, not all that the source has room for.
    EXPECT_EQ(std::memcmp(b.data(), "abc", 3), 0);
    CUnitResultBuffer empty;
    EXPECT_TRUE(b.Assign(empty));
    EXPECT_EQ(b.size(), 0u);

    // Take leaves a lone entry in place and marks it. The 2 then overwrites the taken 1, but the 3
    // finds the 2 not yet taken and is added, so the queue grows to two.
    UnitResultQueue<int> queue;
    int v = 0;
    EXPECT_FALSE(queue.Take(&v));
    queue.Store(1);
    EXPECT_TRUE(queue.Take(&v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(queue.size(), 1u) << "a single entry stays, marked taken";
    queue.Store(2);
    EXPECT_EQ(queue.size(), 1u) << "and is overwritten by the next";
    queue.Store(3);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue.Take(&v));
    EXPECT_EQ(v, 3) << "a longer queue gives its newest entry";
    // The longer queue really loses the entry it gave: 3 is gone and the older 2 remains.
    EXPECT_EQ(queue.size(), 1u);
}
