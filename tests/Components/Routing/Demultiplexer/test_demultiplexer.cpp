// The demultiplexer through the test host.
#include <test_host.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Checks that a demultiplexer passes each value on its data input to the one output its address
// selects, and drops it when no such output exists. The build helper creates the block and links
// every output to a probe of its own, so a test can send values and read from counts() which
// output got them. Contact 1 is the address and contact 2 the data, so output k is contact k + 2
// and its probe is probes[k - 1]. Through the properties, 1 is the number of outputs and 2 the
// current address.
class Demultiplexer : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvDemultiplexer")); }

    // A demultiplexer with `outputs` outputs, each linked to a probe of its own (probe contact 8).
    void build(std::int32_t outputs, bool operate = true) {
        demux = &host.create(QStringLiteral("Kuv.Demultiplexer.1"), operate);
        // A new block already has one output, so the count is put only when it differs; build(1)
        // thus tests the block as it is created.
        if (outputs != 1) {
            ASSERT_EQ(host.put(*demux, 1, Variant(outputs)), S_OK);
        }
        for (std::int32_t k = 1; k <= outputs; ++k) {
            TestHost::Component* c = nullptr;
            probes.push_back(&host.createProbe(true, 0, &c));
            host.link(*demux, k + 2, *c, 8);
        }
        // The block's own help string, kept because values that pass through carry it in their
        // text.
        name = host.get(*demux, DISPID_KUV_HELPSTRING).toString();
    }
    // How many values each output received.
    std::vector<std::size_t> counts() const {
        std::vector<std::size_t> n;
        for (const Probe* p : probes) n.push_back(p->received.size());
        return n;
    }

    TestHost host;
    TestHost::Component* demux = nullptr;
    std::vector<Probe*> probes;
    QString name;
};

} // namespace

// Covers the contacts of a new block and then how the output count changes them, including counts
// out of range.
TEST_F(Demultiplexer, ContactsAndHeights) {
    build(1, false);
    auto& c = host.contacts[std::int32_t(demux->wnd)];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Адрес"));
    EXPECT_EQ(c.at(1).description, QStringLiteral("Состояние демультиплексора"));
    EXPECT_EQ(c.at(1).valueKind, 1);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Вход"));
    EXPECT_EQ(c.at(2).contactType, IN_ALL);
    EXPECT_EQ(c.at(3).name, QStringLiteral("Выход 1"));
    EXPECT_EQ(c.at(3).contactType, OUT_ALL);
    // Outputs are spread evenly: output k of n sits at k / (n + 1). A single output is at 1/2, and
    // three are at 1/4, 2/4 and 3/4.
    EXPECT_FLOAT_EQ(c.at(3).y, 0.5f);
    EXPECT_TRUE(c.at(3).flag1);
    EXPECT_TRUE(c.at(3).flag2);

    struct Case { std::int32_t set, read, height; };
    // The count is held between 0 and 50, so 1000 reads back as 50 and -7 as 0. The height is 16 *
    // count + 20 but at least 52: 3 gives 68, 10 gives 180, 50 gives 820, while 0 and 1 stay at
    // 52. Going down again after 3 shows that the height shrinks too.
    const Case cases[] = {{2, 2, 52}, {3, 3, 68}, {1, 1, 52}, {0, 0, 52}, {10, 10, 180}, {1000, 50, 820}, {-7, 0, 52}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set);
        ASSERT_EQ(host.put(*demux, 1, Variant(k.set)), S_OK);
        EXPECT_EQ(host.get(*demux, 1).toInt(), k.read);
        EXPECT_EQ(host.get(*demux, DISPID_KUV_HEIGHT).toInt(), k.height);
    }
    host.put(*demux, 1, Variant(std::int32_t(3)));
    auto& r = host.contacts[std::int32_t(demux->wnd)];
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(r.at(k + 2).name, QStringLiteral("Выход %1").arg(k));
        EXPECT_FLOAT_EQ(r.at(k + 2).y, float(k) / 4);
    }
    // The numbers above the last output were withdrawn.
    EXPECT_TRUE(r.at(6).name.isEmpty());
}

TEST_F(Demultiplexer, TheValueGoesToTheOutputTheAddressSelects) {
    build(4);
    host.sendFloat(*demux, 1, 3.7f);              // truncated: output 3
    EXPECT_EQ(host.get(*demux, 2).toInt(), 3);
    host.sendLong(*demux, 2, 42, QStringLiteral("датчик"));
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 0, 1, 0}));
    // The text is the demultiplexer's name and not "датчик", the name the value came in with.
    const Received& r = probes[2]->received[0];
    EXPECT_EQ(r.type, VT_KUV_LONG);
    EXPECT_EQ(r.value, 42);
    EXPECT_EQ(r.text, name);

    // The expected counts are running totals, starting from the {0, 0, 1, 0} reached above. A row
    // that repeats the totals of the row before it stands for a dropped value.
    struct Case { std::int32_t address; std::int32_t type; std::vector<std::size_t> counts; };
    const Case cases[] = {
        {1, VT_KUV_FLOAT, {1, 0, 1, 0}},
        {4, VT_KUV_FLOAT_BAD, {1, 0, 1, 1}},
        {2, VT_KUV_FLOAT_UNCERTAIN, {1, 1, 1, 1}},
        {0, VT_KUV_FLOAT, {1, 1, 1, 1}},          // no output: dropped
        {5, VT_KUV_LONG, {1, 1, 1, 1}},
        {-1, VT_KUV_LONG, {1, 1, 1, 1}},
        {1, VT_KUV_TEXT, {1, 1, 1, 1}},           // a type-4 text is not passed
        {1, 99, {1, 1, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        host.sendLong(*demux, 1, k.address);
        host.sendValue(*demux, 2, floatBits(1.25f), k.type);
        EXPECT_EQ(counts(), k.counts);
    }
    // The quality in the type code and the bits of the value both come through unchanged.
    EXPECT_EQ(probes[3]->received.back().type, VT_KUV_FLOAT_BAD);
    EXPECT_FLOAT_EQ(probes[1]->received.back().asFloat(), 1.25f);
}

// The first value goes out before any address is sent and lands on output 1, which is the address
// a new block starts with. Had the later address change or the property sent that value again, the
// counts would not stay at {1, 0}.
TEST_F(Demultiplexer, TheAddressAloneAndStateSetSendNothing) {
    build(2);
    host.sendLong(*demux, 2, 5);
    host.sendLong(*demux, 1, 2);
    ASSERT_EQ(host.put(*demux, 2, Variant(std::int32_t(1))), S_OK);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 0}));
    // A float address of another type code leaves the address.
    host.sendValue(*demux, 1, floatBits(2.0f), VT_KUV_FLOAT_UNCERTAIN);
    EXPECT_EQ(host.get(*demux, 2).toInt(), 1);
}

// The address stays at 2 until the last step, so everything that passes lands in probes[1] and its
// growing size tells what was let through.
TEST_F(Demultiplexer, TextsArraysDoublesAndRecords) {
    build(2);
    host.sendLong(*demux, 1, 2);
    host.sendValue(*demux, 2, 0, VT_KUV_TEXT2, QStringLiteral("abc"));
    ASSERT_EQ(probes[1]->received.size(), 1u);
    // For this text type the name is appended to the text, so "abc" arrives as "abc" followed by
    // the block's name.
    EXPECT_EQ(probes[1]->received[0].text, QStringLiteral("abc") + name);
    EXPECT_EQ(probes[1]->received[0].type, VT_KUV_TEXT2);

    const float data[] = {1, 2, 3};
    host.sendArray(*demux, 2, data, 3, 7);
    ASSERT_EQ(probes[1]->received.size(), 2u);
    EXPECT_EQ(probes[1]->received[1].type, ARRAY_FLOAT);
    EXPECT_EQ(probes[1]->received[1].floats, (std::vector<float>{1, 2, 3}));
    host.sendArray(*demux, 1, data, 3);            // arrays only on the data input
    EXPECT_EQ(probes[1]->received.size(), 2u);

    host.sendDouble(*demux, 2, 6.5, VT_KUV_DOUBLE_BAD);
    ASSERT_EQ(probes[1]->received.size(), 3u);
    EXPECT_DOUBLE_EQ(probes[1]->received[2].dvalue, 6.5);
    EXPECT_EQ(probes[1]->received[2].type, VT_KUV_DOUBLE_BAD);
    // A double sent under a float type code is dropped; the type code has to be one of the double
    // ones for it to pass.
    host.sendDouble(*demux, 2, 6.5, VT_KUV_FLOAT);
    EXPECT_EQ(probes[1]->received.size(), 3u);

    // Text records: only while running, with the name of the last value taken.
    QString text = QStringLiteral("Авария насоса");
    const ValueRecord rec = ValueRecord::text(&text);
    host.sendRecord(*demux, 2, &rec);
    // Not running yet, so the record is dropped, although the values above passed without a start.
    EXPECT_EQ(probes[1]->received.size(), 3u);
    host.start();
    host.sendRecord(*demux, 2, &rec, QStringLiteral("не это имя"));
    ASSERT_EQ(probes[1]->received.size(), 4u);
    EXPECT_EQ(probes[1]->received[3].member, DISPID_KUV_REFRESHDATAU);
    EXPECT_EQ(probes[1]->received[3].text, text);
    // Address 0 selects no output, and records obey that just as plain values do.
    host.sendLong(*demux, 1, 0);
    host.sendRecord(*demux, 2, &rec);
    EXPECT_EQ(probes[1]->received.size(), 4u);
}

// Two more probes act as sources, one linked to the address and one to the data input. A pull at
// the output must reach both, since the outcome depends on both inputs.
TEST_F(Demultiplexer, APullAsksTheAddressAndDataSources) {
    build(1);
    Probe& a = host.createProbe();
    Probe& d = host.createProbe();
    host.link(host.componentOf(a), 7, *demux, 1);
    host.link(host.componentOf(d), 7, *demux, 2);
    host.start();
    // Clearing after the start leaves only what the call below causes to be counted.
    a.clear();
    d.clear();
    Variant r;
    // 3 is the block's first output and 8 the probe contact linked to it. The pull only asks the
    // sources; nothing is pushed to the output's probe.
    callMethod(demux->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(0), std::int32_t(8), std::int32_t(3));
    EXPECT_EQ(a.pullsAnswered.size(), 1u);
    EXPECT_EQ(d.pullsAnswered.size(), 1u);
    EXPECT_TRUE(probes[0]->received.empty());
}

// Saves one block into a bag and loads the bag into a second, newly created one, so the values
// read at the end can only come from the bag.
TEST_F(Demultiplexer, OutputCountAndStatePersist) {
    build(1, false);
    host.put(*demux, 1, Variant(std::int32_t(6)));
    host.put(*demux, 2, Variant(std::int32_t(4)));
    PropertyBag bag;
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(demux->control.get())->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("Количество выходов"))->toInt(), 6);
    EXPECT_EQ(bag.find(QStringLiteral("Состояние"))->toInt(), 4);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    TestHost::Component& other = host.create(QStringLiteral("Kuv.Demultiplexer.1"), false);
    ASSERT_EQ(dynamic_cast<IPersistPropertyBag*>(other.control.get())->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, 1).toInt(), 6);
    EXPECT_EQ(host.get(other, 2).toInt(), 4);
    // Output 6 is contact 6 + 2. Finding its name shows that loading also announces the outputs,
    // and does not merely store the count.
    EXPECT_EQ(host.contacts[std::int32_t(other.wnd)].at(8).name, QStringLiteral("Выход 6"));
}
