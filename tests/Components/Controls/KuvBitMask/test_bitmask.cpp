// The bit-mask editor through the test host, with the grid control hosted as
// child 1001: the mask shown as the grid's value row and read back from it after
// the operator's menu choices, the count of bits bounded, single bits read and
// set, the mask sent on a pulse, and the same without the grid.
#include <component_rig.h>

#include <MSFlexGrid.h>

#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/persist.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <climits>

using namespace kuv;
using namespace kuv::test;
using kuv::flexgrid::FlexGridCtrl;
using kuv::flexgrid::GridCall;

namespace {

// Checks the bit-mask editor by comparing three views of one mask: the ID_MASK property, the texts
// in the grid's value row and the values a linked probe receives. Property writes go from the
// control to the grid, while a menu choice goes the other way, with the mask worked out again from
// the cell texts. Sending is a separate step that takes Apply or the integer 1 on contact 1. The
// grid class keeps one journal of calls for all its windows, so tests clear it before the step
// they measure and filter it by window.
const QString kProgId = QStringLiteral("KUV.BitMask.1");
// The ids count up from 1 in the order the control's dispatch interface uses, so a name inserted
// in the middle would shift the ones after it.
enum : DISPID { ID_BIT = 1, ID_MASK, ID_APPLY, ID_BITQUANTITY, ID_FALSEVALUE, ID_TRUEVALUE, ID_BITSNAME, ID_VALUESNAME };
using Sent = std::vector<std::pair<std::int32_t, std::int32_t>>;   // word, type

// One write to the grid: id, the arguments as text with their variant types.
struct Write {
    DISPID id;
    std::vector<std::pair<VARTYPE, QString>> args;
    // Member-wise equality covers the variant types too: a "1" written as VT_I4 differs from a "1"
    // written as VT_BSTR.
    bool operator==(const Write&) const = default;
};
// GoogleTest prints a Write through this operator when two lists differ, so a failure shows ids,
// types and texts.
std::ostream& operator<<(std::ostream& os, const Write& w) {
    os << "{" << w.id;
    for (const auto& [vt, text] : w.args) os << ", " << vt << ":" << text.toStdString();
    return os << "}";
}
using Writes = std::vector<Write>;
// The grid's cell text write, id 65: row and column go as integers and the text as a string, in
// that order.
Write cellWrite(int row, int col, const QString& text) {
    return {65, {{VT_I4, QString::number(row)}, {VT_I4, QString::number(col)}, {VT_BSTR, text}}};
}

class BitMask : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvBitMask"));
        flexgrid::registerFlexGridControl();
        FlexGridCtrl::clearJournal();
        // The answerer stands in for the operator: it records each popup menu and returns the item
        // a test has put into menuAnswer. It captures this fixture, so TearDown has to remove it
        // before the fixture goes away.
        setPopupMenuAnswerer([this](const PopupMenuRequest& r) {
            menus.push_back(r);
            return menuAnswer;
        });
    }
    void TearDown() override {
        setPopupMenuAnswerer(nullptr);
        // Registers the grid again because one test revokes it, and the registration outlives a
        // single test.
        flexgrid::registerFlexGridControl();
    }

    // Called by each test and not by SetUp, so that a test can revoke the grid control before the
    // editor is created. Contact 2 of the editor goes to probe contact 2 and contact 3 to probe
    // contact 4.
    void place(bool operate = true) {
        mask = &host.create(kProgId, operate);
        probe = &host.createProbe(true, 0, &probeComponent);
        host.link(*mask, 2, *probeComponent, 2);
        host.link(*mask, 3, *probeComponent, 4);
    }
    HWND inner() const { return GetDlgItem(mask->wnd, 1001); }
    FlexGridCtrl* grid() const { return dynamic_cast<FlexGridCtrl*>(windowFromHandle(inner())); }
    // Keeps only property writes to this editor's own grid, in call order; reads and the calls of
    // other grids in the shared journal are left out.
    Writes writes() const {
        Writes out;
        for (const GridCall& c : FlexGridCtrl::journal()) {
            if (!c.isPut() || c.wnd != inner()) continue;
            Write w{c.id, {}};
            for (const Variant& a : c.args) w.args.push_back({a.vt(), a.toString()});
            out.push_back(w);
        }
        return out;
    }
    // The grid's value row from column 1 on.
    std::vector<QString> valueRow() const {
        std::vector<QString> out;
        for (int c = 1; c < grid()->GetCols(); ++c) out.push_back(grid()->GetTextMatrix(1, c));
        return out;
    }
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*mask, id, v), S_OK) << id; }
    std::int32_t maskValue() { return host.get(*mask, ID_MASK).toInt(); }
    // The bit number is the parameter of an indexed property, so the read goes through getProperty
    // and not through host.get.
    std::int32_t bit(std::int32_t num) {
        Variant r;
        EXPECT_EQ(getProperty(mask->dispatch(), ID_BIT, &r, num), S_OK);
        return r.toInt();
    }
    void setBit(std::int32_t num, std::int32_t value) {
        EXPECT_EQ(putProperty(mask->dispatch(), ID_BIT, num, value), S_OK);
    }
    // The probe's values in order of arrival. A float appears as its bit pattern, which is why
    // tests compare it with floatBits().
    Sent sent() const {
        Sent out;
        for (const Received& r : probe->received) out.push_back({r.value, r.type});
        return out;
    }
    // The operator picks the cell of bit b with the left button and chooses a menu item with the right one.
    void choose(int b, UINT item) {
        const QRect cell = grid()->cellRect(1, b + 1);
        const LPARAM at = MAKELPARAM(cell.center().x(), cell.center().y());
        SendMessage(inner(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(inner(), WM_LBUTTONUP, 0, at);
        menuAnswer = item;
        SendMessage(inner(), WM_RBUTTONDOWN, MK_RBUTTON, at);
        SendMessage(inner(), WM_RBUTTONUP, 0, at);
        processPending();
    }

    TestHost host;
    TestHost::Component* mask = nullptr;
    TestHost::Component* probeComponent = nullptr;
    Probe* probe = nullptr;
    std::vector<PopupMenuRequest> menus;
    // The item id the next menu returns; 0 means that the operator chose nothing.
    UINT menuAnswer = 0;
};

std::vector<QString> texts(std::initializer_list<const char*> l) {
    std::vector<QString> out;
    for (const char* s : l) out.push_back(QString::fromUtf8(s));
    return out;
}

} // namespace

TEST_F(BitMask, RegistersKuvBitMaskWithItsNamesAndContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Битовая маска"));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, QStringLiteral("Битовая маска"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    place();
    EXPECT_EQ(host.get(*mask, DISPID_KUV_WIDTH).toInt(), 130);
    EXPECT_EQ(host.get(*mask, DISPID_KUV_HEIGHT).toInt(), 46);
    TestHost::Component& design = host.create(kProgId, false);
    const auto& pins = announced(host, design);
    struct Pin { std::int32_t number; const char* name; std::int32_t kind, type, valueKind; float x, y; };
    // Contacts divide their side evenly: the single input sits at 1/2, the two outputs at 1/3 and
    // 2/3. The input has x at 0 and the outputs at 1.
    for (const Pin& p : {Pin{1, "Импульс", CONTACT_INPUT, IN_BOOL, VALUE_LONG, 0.0f, 0.5f},
                         Pin{2, "Маска", CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, 1.0f, 1.0f / 3},
                         Pin{3, "Маска (целое)", CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, 1.0f, 2.0f / 3}}) {
        // Checked before at(), which would throw on a missing contact and lose the message.
        ASSERT_TRUE(pins.count(p.number)) << p.number;
        const AnnouncedContact& c = pins.at(p.number);
        EXPECT_EQ(c.name, QString::fromUtf8(p.name));
        EXPECT_EQ(c.kind, p.kind);
        EXPECT_EQ(c.contactType, p.type);
        EXPECT_EQ(c.valueKind, p.valueKind);
        EXPECT_FLOAT_EQ(c.x, p.x);
        EXPECT_FLOAT_EQ(c.y, p.y);
    }
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(design.wnd, 1001))) << "hidden in the design view";
}

TEST_F(BitMask, TheGridIsWrittenInTheRefreshOrderWithItsTypes) {
    place();
    ASSERT_TRUE(grid());
    EXPECT_FALSE(IsWindowEnabled(inner())) << "created disabled";
    // The starting mask is read and not assumed; the expected cell texts below follow its two
    // lowest bits.
    const std::int32_t m = maskValue();
    // Cleared after creation, so the journal holds just the writes caused by changing the count.
    FlexGridCtrl::clearJournal();
    put(ID_BITQUANTITY, Variant(std::int32_t(2)));
    auto text = [&](int b) { return (m >> b) & 1 ? QStringLiteral("1") : QStringLiteral("0"); };
    // Two bits need three columns, one of them for the titles, and always two rows. The size comes
    // first, then the titles, then for each bit its column width, its value and its number. The
    // comparison covers the order as well as the contents.
    const Writes expected{
        {5, {{VT_I4, "3"}}},
        {4, {{VT_I4, "2"}}},
        cellWrite(0, 0, QStringLiteral("Биты")),
        cellWrite(1, 0, QStringLiteral("Значение")),
        {57, {{VT_I4, "1"}, {VT_I4, "320"}}},
        cellWrite(1, 1, text(0)),
        cellWrite(0, 1, "0"),
        {57, {{VT_I4, "2"}, {VT_I4, "320"}}},
        cellWrite(1, 2, text(1)),
        cellWrite(0, 2, "1"),
    };
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(grid()->GetTextMatrix(0, 0), QStringLiteral("Биты"));
    EXPECT_EQ(grid()->GetColWidth(1), 320);

    // BitsName shows at the next refresh; ValuesName at once.
    put(ID_BITSNAME, Variant(QStringLiteral("Разряды")));
    EXPECT_EQ(grid()->GetTextMatrix(0, 0), QStringLiteral("Биты"));
    put(ID_VALUESNAME, Variant(QStringLiteral("Состояние")));
    EXPECT_EQ(grid()->GetTextMatrix(0, 0), QStringLiteral("Разряды"));
    EXPECT_EQ(grid()->GetTextMatrix(1, 0), QStringLiteral("Состояние"));
}

TEST_F(BitMask, MaskToGridTable) {
    place();
    struct Case { std::int32_t quantity, mask; const char* f; const char* t; std::vector<QString> row; };
    // The lowest bit comes first, so 5 (binary 101) shows as 1, 0, 1 and then zeros. Bits beyond
    // the count are not shown: 0xFF with three bits gives three ones, and mask 2 with one bit
    // gives 0, because its set bit is bit 1.
    const Case cases[] = {
        {8, 5, "0", "1", texts({"1", "0", "1", "0", "0", "0", "0", "0"})},
        {3, 0xFF, "0", "1", texts({"1", "1", "1"})},
        {4, -1, "нет", "да", texts({"да", "да", "да", "да"})},
        {4, 0, "off", "on", texts({"off", "off", "off", "off"})},
        {1, 2, "0", "1", texts({"0"})},
    };
    for (const Case& c : cases) {
        put(ID_FALSEVALUE, Variant(QString::fromUtf8(c.f)));
        put(ID_TRUEVALUE, Variant(QString::fromUtf8(c.t)));
        put(ID_BITQUANTITY, Variant(c.quantity));
        put(ID_MASK, Variant(c.mask));
        EXPECT_EQ(grid()->GetRows(), 2);
        EXPECT_EQ(grid()->GetCols(), c.quantity + 1);
        EXPECT_EQ(valueRow(), c.row) << c.quantity << " " << c.mask;
        for (int b = 0; b < c.quantity; ++b) EXPECT_EQ(grid()->GetTextMatrix(0, b + 1), QString::number(b));
    }
    // Bit 31 in column 32.
    put(ID_BITQUANTITY, Variant(std::int32_t(32)));
    // INT_MIN has bit 31 set and no other, so column 31, which is bit 30, must stay 0.
    put(ID_MASK, Variant(std::int32_t(INT_MIN)));
    EXPECT_EQ(grid()->GetTextMatrix(1, 32), QStringLiteral("1"));
    EXPECT_EQ(grid()->GetTextMatrix(1, 31), QStringLiteral("0"));
}

TEST_F(BitMask, TheOperatorsMenuChoicesAreReadBackIntoTheMaskAndNothingIsSent) {
    place();
    // The grid is created disabled and takes the operator's clicks only at run, so the start comes
    // before the choices.
    host.start();
    EXPECT_TRUE(IsWindowEnabled(inner())) << "the grid is enabled at run";
    put(ID_BITQUANTITY, Variant(std::int32_t(8)));
    put(ID_MASK, Variant(std::int32_t(5)));
    probe->clear();
    struct Case { int bit; UINT item; std::int32_t mask; };
    // Each case continues from the mask before it: 5 with bit 3 set is 13, with bit 0 cleared 12,
    // with bit 2 set again still 12, with bit 7 set 12 + 128 = 140. The last menu is closed
    // without a choice and leaves 140.
    for (const Case& c : {Case{3, 1001, 13}, Case{0, 1000, 12}, Case{2, 1001, 12}, Case{7, 1001, 140},
                          Case{5, 0, 140}}) {
        choose(c.bit, c.item);
        EXPECT_EQ(maskValue(), c.mask) << c.bit;
        EXPECT_EQ(grid()->GetCol(), c.bit + 1);
    }
    EXPECT_TRUE(probe->received.empty()) << "nothing is sent until a pulse or Apply";
    host.sendLong(*mask, 1, 1);
    EXPECT_EQ(sent(), (Sent{{floatBits(140.0f), VT_KUV_FLOAT}, {140, VT_KUV_LONG}})) << "the operator's mask";
    // The menu: FalseValue (1000) and TrueValue (1001), 10 pixels below the click in screen coordinates.
    ASSERT_FALSE(menus.empty());
    const PopupMenuRequest& r = menus.back();
    ASSERT_EQ(r.menu.items.size(), 2u);
    EXPECT_EQ(r.menu.items[0].id, 1000u);
    EXPECT_EQ(r.menu.items[0].text, QStringLiteral("0"));
    EXPECT_EQ(r.menu.items[1].id, 1001u);
    EXPECT_EQ(r.menu.items[1].text, QStringLiteral("1"));
    // The last menu was opened on bit 5, and that bit is in column 6.
    const QPoint click = grid()->cellRect(1, 6).center();
    EXPECT_EQ(r.pos, ClientToScreen(mask->wnd, click + QPoint(0, 10)));
    // A left click is no menu; a click on the fixed column moves no bit.
    const std::size_t before = menus.size();
    const QPoint fixed = grid()->cellRect(1, 0).center();
    SendMessage(inner(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(fixed.x(), fixed.y()));
    SendMessage(inner(), WM_LBUTTONUP, 0, MAKELPARAM(fixed.x(), fixed.y()));
    EXPECT_EQ(menus.size(), before);
    EXPECT_EQ(grid()->GetCol(), 6);

    // Equal texts: every bit reads as set when the mask is recomputed.
    put(ID_FALSEVALUE, Variant(QStringLiteral("x")));
    put(ID_TRUEVALUE, Variant(QStringLiteral("x")));
    // The chosen item is the false one, yet its text equals TrueValue, so all eight cells count as
    // set: 2^8 - 1 = 255.
    choose(1, 1000);
    EXPECT_EQ(maskValue(), 255);
}

TEST_F(BitMask, ApplyAndAPulseSendTheMaskAsFloatAndAsInteger) {
    place();
    put(ID_BITQUANTITY, Variant(std::int32_t(8)));
    put(ID_MASK, Variant(std::int32_t(5)));
    // Value events are switched on and cleared only after the properties are set, so that the
    // events counted below come from Apply.
    host.valueEvents(*mask, true);
    host.clearEvents();
    probe->clear();
    ASSERT_EQ(host.call(*mask, ID_APPLY, {}), S_OK);
    EXPECT_EQ(sent(), (Sent{{floatBits(5.0f), VT_KUV_FLOAT}, {5, VT_KUV_LONG}}));
    EXPECT_EQ(probe->received.at(0).pin, 2);
    EXPECT_EQ(probe->received.at(1).pin, 4);
    // Two values go out, but only the one sent as a float raises the float event; its third
    // argument is the value.
    ASSERT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, mask).size(), 1u);
    EXPECT_EQ(host.eventsOf(EVENT_KUV_CONTACT_VALUE_FLOAT, mask)[0]->args.at(2).toDouble(), 5.0);

    // Only the integer 1 on contact 1 is a pulse.
    struct Pulse { std::int32_t word, type; bool sends; };
    // The count is still 8, but the whole mask is sent: the probe gets -1 and not 255.
    put(ID_MASK, Variant(std::int32_t(-1)));
    for (const Pulse& p : {Pulse{1, VT_KUV_LONG, true}, Pulse{0, VT_KUV_LONG, false}, Pulse{2, VT_KUV_LONG, false},
                           Pulse{floatBits(1.0f), VT_KUV_FLOAT, false}}) {
        probe->clear();
        host.sendValue(*mask, 1, p.word, p.type);
        EXPECT_EQ(sent(), p.sends ? (Sent{{floatBits(-1.0f), VT_KUV_FLOAT}, {-1, VT_KUV_LONG}}) : Sent{}) << p.word;
    }
}

TEST_F(BitMask, BitQuantityStaysWithinOneTo32) {
    place();
    struct Case { std::int32_t in, kept; };
    // Zero and negative counts are ignored and leave the last good one, so 0 and -3 keep 8. Counts
    // above 32 are cut to 32, INT_MAX included, where adding the title column first would
    // overflow.
    for (const Case& c : {Case{8, 8}, Case{0, 8}, Case{-3, 8}, Case{33, 32}, Case{1000000000, 32}, Case{INT_MAX, 32},
                          Case{INT_MIN, 32}, Case{1, 1}}) {
        put(ID_BITQUANTITY, Variant(c.in));
        EXPECT_EQ(host.get(*mask, ID_BITQUANTITY).toInt(), c.kept) << c.in;
        EXPECT_EQ(grid()->GetCols(), c.kept + 1) << c.in;
    }
    // A stored count is bounded the same way.
    for (const Case& c : {Case{100000, 32}, Case{-5, 1}, Case{12, 12}}) {
        // The bag comes from a live control and only its count is replaced, so the other
        // properties load as usual. A stored -5 ends as 1 and 100000 as 32, and the new grid has
        // one column more than that.
        PropertyBag bag;
        ASSERT_EQ(persist(*mask)->Save(bag), S_OK);
        bag.set(QStringLiteral("Количество числовых разрядов"), Variant(c.in));
        TestHost::Component& other = host.create(kProgId, true);
        ASSERT_EQ(persist(other)->Load(bag), S_OK);
        EXPECT_EQ(host.get(other, ID_BITQUANTITY).toInt(), c.kept) << c.in;
        auto* otherGrid = dynamic_cast<FlexGridCtrl*>(windowFromHandle(GetDlgItem(other.wnd, 1001)));
        ASSERT_NE(otherGrid, nullptr);
        EXPECT_EQ(otherGrid->GetCols(), c.kept + 1);
    }
}

TEST_F(BitMask, BitReadsAndSetsSingleBitsAndIsSafeOutOfRange) {
    place();
    put(ID_BITQUANTITY, Variant(std::int32_t(8)));
    put(ID_MASK, Variant(std::int32_t(5)));
    struct Get { std::int32_t num, value; };
    // Bits 10 and 31 are within the 32-bit mask and clear in 5, so they read 0. Numbers below 0 or
    // above 31 read 0 too; they must not reach a shift, which C++ leaves undefined for such
    // amounts.
    for (const Get& g : {Get{0, 1}, Get{1, 0}, Get{2, 1}, Get{10, 0}, Get{31, 0}, Get{-1, 0}, Get{32, 0},
                         Get{1000, 0}, Get{INT_MIN, 0}, Get{INT_MAX, 0}})
        EXPECT_EQ(bit(g.num), g.value) << g.num;
    put(ID_MASK, Variant(std::int32_t(INT_MIN)));
    // The result is not cut to one bit: INT_MIN shifted right by 31 copies the sign and gives -1,
    // so a caller can't test bit 31 against 1.
    EXPECT_EQ(bit(31), -1) << "the sign bit shifted down";
    put(ID_MASK, Variant(std::int32_t(5)));

    struct Put { std::int32_t num, value, mask; };
    // Starting from 5, clearing bit 2 gives 1 and setting bit 1 gives 3. The values 2 and -1 on
    // bits already set leave 3, as do bit numbers outside the count, such as 8 with eight bits.
    // Bit 7 then adds 128 and gives 131.
    for (const Put& p : {Put{2, 1, 5}, Put{2, 0, 1}, Put{1, 1, 3}, Put{1, 2, 3}, Put{0, -1, 3}, Put{8, 1, 3},
                         Put{-1, 1, 3}, Put{32, 1, 3}, Put{INT_MIN, 0, 3}, Put{INT_MAX, 1, 3}, Put{7, 1, 131}}) {
        setBit(p.num, p.value);
        EXPECT_EQ(maskValue(), p.mask) << p.num << " := " << p.value;
        EXPECT_EQ(grid()->GetTextMatrix(1, 8), (p.mask & 0x80) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Bit 31 of a 32-bit mask.
    put(ID_BITQUANTITY, Variant(std::int32_t(32)));
    put(ID_MASK, Variant(std::int32_t(0)));
    setBit(31, 1);
    EXPECT_EQ(maskValue(), INT_MIN);
    setBit(31, 0);
    EXPECT_EQ(maskValue(), 0);
}

TEST_F(BitMask, WithoutTheGridTheSettersOnlyStore) {
    // Must come before place(): the editor looks for the grid control when it is created, and
    // without it there is no child 1001.
    flexgrid::revokeFlexGridControl();
    place();
    EXPECT_FALSE(inner());
    put(ID_BITQUANTITY, Variant(std::int32_t(40)));
    EXPECT_EQ(host.get(*mask, ID_BITQUANTITY).toInt(), 32);
    put(ID_MASK, Variant(std::int32_t(5)));
    put(ID_FALSEVALUE, Variant(QStringLiteral("нет")));
    put(ID_TRUEVALUE, Variant(QStringLiteral("да")));
    put(ID_BITSNAME, Variant(QStringLiteral("b")));
    put(ID_VALUESNAME, Variant(QStringLiteral("v")));
    setBit(1, 1);
    setBit(0, 0);
    // 5 with bit 1 set is 7, and clearing bit 0 leaves 6. The mask itself holds the bits here, as
    // there are no cells to read back.
    EXPECT_EQ(maskValue(), 6) << "single bits work from the mask";
    EXPECT_EQ(bit(2), 1);
    EXPECT_EQ(host.get(*mask, ID_TRUEVALUE).toString(), QStringLiteral("да"));
    host.start();
    probe->clear();
    ASSERT_EQ(host.call(*mask, ID_APPLY, {}), S_OK);
    EXPECT_EQ(sent(), (Sent{{floatBits(6.0f), VT_KUV_FLOAT}, {6, VT_KUV_LONG}}));
    // SetUp emptied the journal, so an entry here would mean that some setter had still called a
    // grid.
    EXPECT_TRUE(FlexGridCtrl::journal().empty());
}

TEST_F(BitMask, StoredPropertiesComeBackAndRefreshTheGrid) {
    place();
    put(ID_BITQUANTITY, Variant(std::int32_t(6)));
    // 0x29 is binary 101001. Read from the lowest bit it gives T, F, F, T, F, T, the row expected
    // from the second control.
    put(ID_MASK, Variant(std::int32_t(0x29)));
    put(ID_FALSEVALUE, Variant(QStringLiteral("F")));
    put(ID_TRUEVALUE, Variant(QStringLiteral("T")));
    PropertyBag bag;
    ASSERT_EQ(persist(*mask)->Save(bag), S_OK);
    for (const char* name : {"Количество числовых разрядов", "Маска", "Значение лжи", "Значение истины"})
        EXPECT_TRUE(bag.contains(QString::fromUtf8(name))) << name;
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_MASK).toInt(), 0x29);
    auto* otherGrid = dynamic_cast<FlexGridCtrl*>(windowFromHandle(GetDlgItem(other.wnd, 1001)));
    ASSERT_NE(otherGrid, nullptr);
    std::vector<QString> row;
    for (int c = 1; c < otherGrid->GetCols(); ++c) row.push_back(otherGrid->GetTextMatrix(1, c));
    EXPECT_EQ(row, texts({"T", "F", "F", "T", "F", "T"}));
}

TEST_F(BitMask, ClosingLeavesNoGridBehind) {
    // The count covers all grids alive in the process, so the test compares with the number before
    // and not with zero.
    const int before = FlexGridCtrl::liveCount();
    place();
    // The handle is kept in a local because inner() needs the editor's window, which is gone after
    // destroy().
    const HWND g = inner();
    ASSERT_TRUE(g);
    EXPECT_EQ(FlexGridCtrl::liveCount(), before + 1);
    host.destroy(*mask);
    processPending();
    EXPECT_FALSE(IsWindow(g));
    EXPECT_EQ(FlexGridCtrl::liveCount(), before);
}
