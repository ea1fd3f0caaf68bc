// Property rows: reading them from type information, converting and setting values.
#include "host_fixture.h"

#include <hostcore/PropertyList.h>

#include <kuv/codepage.h>
#include <kuv/protocol.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Each test starts with one page and one Kuv.TestTyped.1 component on it. The probe reaches the
// live object behind that component, so a test can set members directly and see what the rows
// read, or set through a row and look at the object.
class Properties : public HostCoreTest {
protected:
    // The order matters: the base prepares the host state that the page goes into, drop needs the
    // page, and typedProbe needs the index that drop returns.
    void SetUp() override {
        HostCoreTest::SetUp();
        page = addPage();
        index = drop(QStringLiteral("Kuv.TestTyped.1"), page, false, 10, 10);
        probe = typedProbe(*common, index);
    }
    // Builds a new list on each call. The rows show the values and the selection at that moment,
    // so a test changes probe or m_selection first and then reads again.
    PropertyList read() {
        PropertyList list(*common);
        list.ReadComponentProperties(index, control(index), QStringLiteral("Kuv.TestTyped.1"));
        return list;
    }
    int page = 0, index = 0;
    TypedProbe* probe = nullptr;
};

} // namespace

TEST_F(Properties, RowsCarryTheTypeNamesOfTheVocabulary) {
    // 5000000000 does not fit into 32 bits, so the row shows it only if the value stays 64 bits
    // wide all the way.
    probe->m_big = 5000000000ll;
    probe->m_text = QStringLiteral("текст");
    probe->m_frameColor = 0x123456;
    const PropertyList list = read();
    struct Case { const char* name; const char* type; };
    // The order of this table is part of the check, because rows are compared by position.
    const Case expected[] = {
        {"LongValue", "long"}, {"ShortValue", "short"}, {"FloatValue", "float"}, {"DoubleValue", "double"},
        {"Text", "LPCOLESTR"}, {"Flag", "VARIANT_BOOL"}, {"WordValue", "WORD"}, {"DwordValue", "DWORD"},
        {"Big", "LONGLONG"}, {"UBig", "ULONGLONG"}, {"IntValue", "int"}, {"UintValue", "UINT"},
        {"FrameColor", "OLE_COLOR"}, {"GraphColors", "LPCOLESTR"}, {"ColorAdjustment", "VARIANT_BOOL"},
        {"Locked", "long"}, {"Broken", "long"},
    };
    // This stops the test on a mismatch, since the loop below indexes expected with the row number
    // and would run past its end if there were more rows.
    ASSERT_EQ(list.rows.size(), std::size(expected)) << "no base members without a single selection";
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        EXPECT_EQ(list.rows[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(list.rows[i].typeName, QString::fromLatin1(expected[i].type)) << expected[i].name;
        // Ids follow the row order from 1: Big is the ninth row, at i = 8, and has the id 9.
        EXPECT_EQ(list.rows[i].dispid, DISPID(i + 1));
        EXPECT_EQ(list.rows[i].ownerIndex, index);
        EXPECT_TRUE(list.rows[i].valueRead);
    }
    // A value sits in the member that fits its type: LONGLONG in longlongValue, LPCOLESTR in
    // textValue, and OLE_COLOR, like long, in longValue.
    EXPECT_EQ(list.find(QStringLiteral("Big"))->longlongValue, 5000000000ll);
    EXPECT_EQ(list.find(QStringLiteral("Text"))->textValue, QStringLiteral("текст"));
    EXPECT_EQ(list.find(QStringLiteral("FrameColor"))->longValue, 0x123456);
    EXPECT_EQ(list.find(QStringLiteral("LongValue"))->help, QStringLiteral("Целое"));
}

TEST_F(Properties, ASingleSelectedComponentAlsoListsTheBaseMembers) {
    common->m_selection = {std::uint32_t(index)};
    // The rectangle is left, top, right, bottom, so the rows below must show 120 - 20 = 100 for
    // Width and 80 - 30 = 50 for Height.
    common->m_components[std::size_t(index)].main = {20, 30, 120, 80};
    const PropertyList list = read();
    ASSERT_GE(list.rows.size(), 8u);
    // The base members come before the component's own properties, in this order.
    const char* base[] = {"Caption", "ToolTip", "VisibleInRun", "m_sHelpString", "Width", "Height", "Left", "Top"};
    for (std::size_t i = 0; i < std::size(base); ++i) EXPECT_EQ(list.rows[i].name, QString::fromLatin1(base[i]));
    // Geometry rows come from the record's rectangle.
    EXPECT_EQ(list.find(QStringLiteral("Width"))->dwordValue, 100u);
    EXPECT_EQ(list.find(QStringLiteral("Height"))->dwordValue, 50u);
    EXPECT_EQ(list.find(QStringLiteral("Left"))->dwordValue, 20u);
    EXPECT_EQ(list.find(QStringLiteral("Top"))->dwordValue, 30u);
    // Two entries make it a multiple selection, even though both name the same component, and the
    // base rows disappear.
    common->m_selection = {std::uint32_t(index), std::uint32_t(index)};
    EXPECT_EQ(read().find(QStringLiteral("Caption")), nullptr);
}

TEST_F(Properties, ValuesAreCheckedAndConvertedBeforeTheyAreSet) {
    struct Case { const char* row; Variant value; bool set; };
    // One component lives through all the cases, so accepted values stay and are checked together
    // at the end. 70000 is above the WORD limit of 65535 and is refused, not wrapped to 4464.
    // Reading a project file follows another rule, which takes 65535 for the same number.
    const Case cases[] = {
        {"FloatValue", Variant(2.5), false},                          // R4 takes only R4
        {"FloatValue", Variant(2.5f), true},
        {"DwordValue", Variant(static_cast<long long>(77)), true},    // integer kinds accept each other
        {"WordValue", Variant::fromUInt(70000), false},               // overflow
        {"WordValue", Variant::fromUInt(600), true},
        {"Big", Variant(std::int32_t(-3)), true},
        {"Text", Variant(std::int32_t(3)), false},
        {"Flag", Variant(true), true},
        {"Flag", Variant(std::int32_t(1)), false},
        {"UBig", Variant(static_cast<unsigned long long>(18446744073709551615ull)), true},
    };
    for (const Case& c : cases) {
        // row points into list.rows, so this list has to live, with its rows unchanged, until the
        // case is done.
        PropertyList list = read();
        PropertyRow* row = nullptr;
        for (PropertyRow& r : list.rows)
            if (r.name == QLatin1String(c.row)) row = &r;
        ASSERT_NE(row, nullptr);
        // Taken from the control and not from the row, so a refused value is shown not to have
        // reached the object.
        const Variant before = get(index, row->dispid);
        // A copy, because SetPropertyValue empties the variant it is given.
        Variant v = c.value;
        EXPECT_EQ(list.SetPropertyValue(*row, v), c.set) << c.row;
        // This holds for refused values too, so a caller that wants to try again needs its own
        // copy.
        EXPECT_TRUE(v.isEmpty()) << "the value passed in is cleared";
        if (!c.set) {
            EXPECT_EQ(get(index, row->dispid), before) << c.row;
        }
    }
    EXPECT_FLOAT_EQ(probe->m_float, 2.5f);
    EXPECT_EQ(probe->m_dword, 77u);
    EXPECT_EQ(probe->m_word, 600u);
    EXPECT_EQ(probe->m_big, -3);
    EXPECT_TRUE(probe->m_flag);
    // The largest unsigned 64-bit number would turn into -1 if it passed through a signed type.
    EXPECT_EQ(probe->m_ubig, 18446744073709551615ull);

    PropertyList list = read();
    PropertyRow orphan = list.rows[0];
    // A row is a plain copy that can outlast its component. An owner index with no component
    // behind it gives false.
    orphan.ownerIndex = 99;
    Variant v(std::int32_t(5));
    EXPECT_FALSE(list.SetPropertyValue(orphan, v));
}

// For a component dropped in design mode the Left row changes the rectangles in the component's
// record, while the control keeps its own position.
TEST_F(Properties, DesignGeometryMovesTheBlockInsteadOfTheControl) {
    const int d = drop(QStringLiteral("Kuv.TestTyped.1"), page, true, 100, 40);
    common->m_selection = {std::uint32_t(d)};
    PropertyList list(*common);
    list.ReadComponentProperties(d, control(d), QStringLiteral("Kuv.TestTyped.1"));
    // A copy is needed here, because r below is a reference to the same record and shows each
    // later change.
    const HostRect before = common->m_components[std::size_t(d)].block;
    PropertyRow* left = nullptr;
    PropertyRow* width = nullptr;
    for (PropertyRow& r : list.rows) {
        if (r.name == QLatin1String("Left")) left = &r;
        if (r.name == QLatin1String("Width")) width = &r;
    }
    ASSERT_TRUE(left && width);
    Variant v(std::uint32_t(300));
    EXPECT_TRUE(list.SetPropertyValue(*left, v));
    const ComponentInfo& r = common->m_components[std::size_t(d)];
    // The right edge moves along with the left one, so setting Left keeps the width, and top and
    // bottom stay.
    EXPECT_EQ(r.block, (HostRect{300, before.top, 300 + before.width(), before.bottom}));
    EXPECT_EQ(r.main, r.block);
    EXPECT_NE(get(d, DISPID_KUV_LEFT).toInt(), 300) << "not put to the hidden control";
    Variant w(std::uint32_t(500));
    // Setting Width, unlike Left, leaves the block as wide as it was.
    list.SetPropertyValue(*width, w);
    EXPECT_EQ(r.block.width(), before.width());
}

TEST_F(Properties, DisplayTexts) {
    // The values are picked so that a wrong width or sign shows in the text: 4000000000 read as a
    // signed 32-bit number would be -294967296, and 18000000000000000000 is above the signed
    // 64-bit maximum.
    probe->m_big = 5000000000ll;
    probe->m_ubig = 18000000000000000000ull;
    probe->m_float = 0.25f;
    probe->m_flag = true;
    probe->m_short = -4;
    probe->m_uint = 4000000000u;
    const PropertyList list = read();
    // ValueText takes a row number, so the name is looked up first. The "?" tells a missing row
    // from an empty text, which is what ValueText gives for a number past the end.
    auto text = [&](const char* name) {
        for (std::size_t i = 0; i < list.rows.size(); ++i)
            if (list.rows[i].name == QLatin1String(name)) return list.ValueText(i);
        return QStringLiteral("?");
    };
    EXPECT_EQ(text("Big"), QStringLiteral("5000000000"));
    EXPECT_EQ(text("UBig"), QStringLiteral("18000000000000000000"));
    EXPECT_EQ(text("FloatValue"), QStringLiteral("0.25"));
    EXPECT_EQ(text("Flag"), QStringLiteral("true"));
    EXPECT_EQ(text("ShortValue"), QStringLiteral("-4"));
    EXPECT_EQ(text("UintValue"), QStringLiteral("4000000000"));
    EXPECT_EQ(list.ValueText(999), QString());
}

TEST_F(Properties, HelpTextsFromAnotherCodePageAreReDecoded) {
    PropertyList list(*common);
    const QString russian = QStringLiteral("Частота");
    // Builds the damage by reading each CP1251 byte as one Latin-1 character: the first letter,
    // byte 0xD7, becomes a multiplication sign.
    const QString misread = QString::fromLatin1(encode("CP1251", russian));
    list.ruLocale = false;
    EXPECT_EQ(list.FixName(misread), russian);
    // These letters lie above U+00FF, where no Latin-1 reading could have put them.
    EXPECT_EQ(list.FixName(russian), russian) << "proper text stays";
    EXPECT_EQ(list.FixName(QStringLiteral("Frequency")), QStringLiteral("Frequency"));
    // The degree and plus-minus signs are above 0x7F too, so such a character alone must not
    // trigger the re-decoding.
    EXPECT_EQ(list.FixName(QStringLiteral("Temperature, °C ± 0.5")), QStringLiteral("Temperature, °C ± 0.5"));
    // The first letter is byte 0xA8 in CP1251, apart from the main run of letters at 0xC0 to 0xFF,
    // so a test for that run alone would miss it.
    const QString yo = QStringLiteral("Ёмкость");
    EXPECT_EQ(list.FixName(QString::fromLatin1(encode("CP1251", yo))), yo);
    list.ruLocale = true;
    EXPECT_EQ(list.FixName(misread), misread);
}

TEST_F(Properties, GroupAndPageRows) {
    const int g = common->InsertGroupRecord(common->m_pages[0].design);
    PropertyList list(*common);
    // The result is the number of components, not the number of rows read.
    EXPECT_EQ(list.ReadGroupProperties(g), std::int32_t(common->m_components.size()));
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].name, QStringLiteral("GroupName"));
    EXPECT_EQ(list.rows[0].textValue, QStringLiteral("Группа"));
    EXPECT_EQ(list.rows[1].typeName, QStringLiteral("OLE_COLOR"));
    EXPECT_EQ(list.rows[1].longValue, 3988700);
    // Editing a row changes the list; ApplyGroupProperties carries the values over to the record.
    list.rows[0].textValue = QStringLiteral("Насосы");
    list.rows[1].longValue = 255;
    list.ApplyGroupProperties(g);
    EXPECT_EQ(common->m_components[std::size_t(g)].caption, QStringLiteral("Насосы"));
    EXPECT_EQ(common->m_components[std::size_t(g)].backColor, 255u);

    // The same list is used again, and five rows, not seven, show that reading a page replaces the
    // group's rows.
    list.ReadPageProperties(page);
    ASSERT_EQ(list.rows.size(), 5u);
    const char* names[] = {"Name", "Back color", "Grid color", "Visible grid", "Visible on start"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.rows[std::size_t(i)].name, QString::fromLatin1(names[i]));
    EXPECT_EQ(list.rows[1].longValue, 0xEFEFEF);
    EXPECT_TRUE(list.rows[3].boolValue);
    list.rows[0].textValue = QStringLiteral("Схема");
    list.rows[4].boolValue = true;
    list.ApplyPageProperties(page);
    EXPECT_EQ(common->m_pages[0].name, QStringLiteral("Схема"));
    EXPECT_TRUE(common->m_pages[0].startVisibility);
}
