// The project model: contact types, contact records and block sizes, lookups,
// selection and drag state.
#include "host_fixture.h"

#include <kuv/protocol.h>

using namespace kuv;
using namespace kuv::test;

// A row gives a contact type number with the name, link colour and watch colour the three lookups
// return for it. FORBIDDEN comes back for several numbers, yet the link colour still tells them
// apart: 0xFF8000 for 15 and 16, 0x781478 for 27 and 28. 0 and 99 get the same answer as 15, not a
// failure.
TEST(ContactTypes, NamesColoursAndLetters) {
    struct Case { std::int32_t type; const char* name; std::uint32_t link, watch; };
    const Case cases[] = {
        {1, "OUT_SIGNAL", 0x008000, 0xA6FFA6},      {2, "IN_SIGNAL", 0x008000, 0xA6FFA6},
        {3, "OUT_BOOL", 0x000080, 0xA6A6FF},        {4, "IN_BOOL", 0x000080, 0xA6A6FF},
        {5, "OUT_POLYSIGNAL", 0xFF9623, 0xFFDCB4},  {8, "IN_CONTROLS", 0x00B0B0, 0x9ED8D5},
        {9, "OUT_POWER", 0x959500, 0x959500},       {12, "IN_ALL", 0x00DC00, 0xE8FFE8},
        {13, "OUT_STRING", 0x000000, 0xC0C0C0},     {15, "FORBIDDEN", 0xFF8000, 0xFFFFFF},
        {16, "FORBIDDEN", 0xFF8000, 0xFFFFFF},      {18, "IN_PARRAY", 0xFF6A6A, 0xFFE9E9},
        {19, "OUT_MANAGE", 0x098AFF, 0xCDFAFF},     {22, "IN_PARRAY_STRING", 0x777639, 0xBABB5E},
        {23, "OUT_EXCEL_INTERFACE", 0x1DE6B5, 0xA0E6B5}, {26, "IN_DOUBLE", 0x00A600, 0xC0FFC0},
        {27, "FORBIDDEN", 0x781478, 0xFFFFFF},      {28, "FORBIDDEN", 0x781478, 0xFFFFFF},
        {0, "FORBIDDEN", 0xFF8000, 0xFFFFFF},       {99, "FORBIDDEN", 0xFF8000, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinTypeName(c.type), QString::fromLatin1(c.name)) << c.type;
        EXPECT_EQ(PinTypeLinkColor(c.type), c.link) << c.type;
        EXPECT_EQ(PinTypeWatchColor(c.type), c.watch) << c.type;
    }
}

TEST(ContactTypes, WhichTypesMayBeJoined) {
    // LinkTypeCompatible is asked in both orders, so a pair passes when either order accepts it.
    // The test does not fix which one does.
    auto joinable = [](int a, int b) { return LinkTypeCompatible(a, b) || LinkTypeCompatible(b, a); };
    EXPECT_TRUE(joinable(1, 2));
    EXPECT_TRUE(joinable(3, 8));
    EXPECT_TRUE(joinable(7, 4));
    EXPECT_TRUE(joinable(19, 20));
    EXPECT_TRUE(joinable(25, 26));
    // Neighbouring numbers are no rule for joining: 1 and 2 fit, 7 and 8 or 9 and 10 do not.
    EXPECT_FALSE(joinable(7, 8));
    EXPECT_FALSE(joinable(9, 10));
    EXPECT_FALSE(joinable(1, 4));
    EXPECT_FALSE(joinable(13, 2));
    // 11 and 12 fit each number from 0 to 30, even 0, 15 and 27, whose name is FORBIDDEN.
    for (int t = 0; t <= 30; ++t) {
        EXPECT_TRUE(joinable(11, t)) << t;
        EXPECT_TRUE(joinable(t, 12)) << t;
    }
}

// A marker is 10 wide and 8 high. y is the place of its middle as a part of the block's height:
// 0.5 of 50 is 25, so rows 21 to 29. x picks the side: at 0 the marker starts at the left edge, at
// 1 it ends at the right edge, here columns 52 to 62.
TEST(ContactRecords, AnnouncingPlacesTheMarkerAndSizesTheBlock) {
    ComponentInfo r;
    r.main = {100, 200, 162, 250};   // 62 x 50
    r.SetContact(1, QStringLiteral("Вход"), QStringLiteral("первый"), 0.0f, 0.5f, 1, 2, 1, true, false, true);
    const ContactInfo* c = r.contact(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->marker, (HostRect{100, 221, 110, 229}));   // rows 21..29 moved by the block's top
    EXPECT_FLOAT_EQ(c->y, 0.5f);
    EXPECT_EQ(c->reserved, 65535);
    EXPECT_EQ(c->letter(), QStringLiteral("F"));
    EXPECT_EQ(c->fillColor, 0xA6FFA6u);
    EXPECT_EQ(c->currentFill, c->fillColor);
    EXPECT_TRUE(c->present);
    EXPECT_EQ(r.main.height(), 50) << "bulk: the block keeps its size";

    // With false as the last argument the block is sized at once, but after the marker is placed:
    // a quarter of the old height 50 gives rows 8 to 16, while a quarter of the new 52 would give
    // 9 to 17.
    r.SetContact(2, {}, {}, 1.0f, 0.25f, 2, 1, 1, false, false, false);
    EXPECT_EQ(r.contact(2)->marker, (HostRect{100 + 52, 200 + 8, 100 + 62, 200 + 16}));
    EXPECT_EQ(r.main.height(), 52);

    // Type 25 leaves the colours as they were and no letter.
    r.SetContact(3, {}, {}, 1.0f, 0.5f, 2, 25, 1, false, false, true);
    EXPECT_EQ(r.contact(3)->fillColor, 0u);
    EXPECT_EQ(r.contact(3)->linkColor, 0u);
    EXPECT_TRUE(r.contact(3)->letter().isEmpty());
    EXPECT_EQ(r.contact(0), nullptr);
    EXPECT_EQ(r.contactSlot(101), nullptr);
    EXPECT_EQ(r.contact(50), nullptr) << "never announced";
}

TEST(ContactRecords, TextsAreKeptOncePerPairAndLeaveWithTheirLastContact) {
    const QString name = QStringLiteral("Вход"), description = QStringLiteral("первый вход блока");
    // Building the string from its characters gives equal text at another address. A plain QString
    // copy would share the buffer, and the check for one shared pair would prove nothing.
    auto copyOf = [](const QString& s) { return QString(s.constData(), s.size()); };
    auto announce = [](ComponentInfo& r, std::int32_t n, const QString& name, const QString& description) {
        r.SetContact(n, name, description, 0.0f, 0.5f, 1, 2, 1, false, false, true);
    };
    // Many different texts, each gone with its block: it pushes the pairs before out of
    // the few the thread keeps at hand.
    auto announceOthers = [&] {
        std::vector<QString> names;   // all at addresses of their own
        for (int i = 0; i < 1000; ++i) {
            names.push_back(QStringLiteral("К%1").arg(i));
            ComponentInfo r;
            announce(r, 1, names.back(), description);
        }
    };
    // The store of pairs outlives a single record, so the test counts from what is there now and
    // not from zero.
    const std::size_t before = ContactTexts::keptPairs();
    {
        ComponentInfo a, b;
        announce(a, 1, name, description);
        announce(b, 1, copyOf(name), copyOf(description));
        EXPECT_EQ(ContactTexts::keptPairs(), before + 1) << "equal texts from other copies: one pair";
        EXPECT_EQ(b.contact(1)->name(), name);
        EXPECT_EQ(b.contact(1)->description(), description);
        EXPECT_EQ(a.contact(1)->name().constData(), b.contact(1)->name().constData());

        announce(a, 2, {}, {});
        EXPECT_TRUE(a.contact(2)->name().isEmpty() && a.contact(2)->description().isEmpty());
        EXPECT_EQ(ContactTexts::keptPairs(), before + 1) << "no texts: no pair";

        // Once a and b are replaced, this copy is what still holds the pair. The thousand other
        // texts then push the pair out of the thread's few, so finding it again rests on the copy
        // alone.
        ComponentInfo copy = a;
        a = ComponentInfo();
        b = ComponentInfo();
        announceOthers();
        EXPECT_EQ(copy.contact(1)->name(), name) << "a copy keeps the pair";
        ComponentInfo later;
        announce(later, 1, copyOf(name), copyOf(description));
        EXPECT_EQ(later.contact(1)->name().constData(), copy.contact(1)->name().constData());

        announce(copy, 1, name, QStringLiteral("другое"));
        EXPECT_EQ(copy.contact(1)->description(), QStringLiteral("другое")) << "announced again with other texts";
    }
    announceOthers();
    // The bound is 64 and not zero because the thread may still hold a few recent pairs. A
    // thousand names went through each time, so pairs that stayed behind would go far beyond it.
    EXPECT_LE(ContactTexts::keptPairs(), before + 64) << "pairs leave with their last contact";
}

// The heights follow 16 for each contact of the longer side plus 20, with 52 as the least: 5
// contacts give 100, 4 give 84, 2 give 52, and one or none stays at 52. The contacts are announced
// in bulk, so the size comes from the UpdateBlockSize call.
TEST(ContactRecords, BlockHeightFollowsTheLongerSide) {
    struct Case { int left, right; bool wide; std::int32_t height, width; };
    const Case cases[] = {{3, 5, false, 100, 62}, {0, 0, false, 52, 62}, {2, 1, false, 52, 62},
                          {4, 0, true, 84, 180}, {1, 1, true, 52, 180}};
    for (const Case& c : cases) {
        ComponentInfo r;
        r.main = {10, 20, 30, 40};
        r.wideBlock = c.wide;
        int n = 0;
        for (int i = 0; i < c.left; ++i) r.SetContact(++n, {}, {}, 0, 0.5f, 1, 2, 1, false, false, true);
        for (int i = 0; i < c.right; ++i) r.SetContact(++n, {}, {}, 1, 0.5f, 2, 1, 1, false, false, true);
        r.UpdateBlockSize();
        EXPECT_EQ(r.main.height(), c.height) << c.left << "/" << c.right;
        EXPECT_EQ(r.main.width(), c.width);
        EXPECT_EQ(r.block, r.main);
    }
}

// All three values are set at once, so the text shows which one was read. For types such as 1, 3
// and 13 the type decides; for 11 and 12 valueKind does: 0 reads the whole number, 1 the float, 4
// the text, and 7 gives dashes.
TEST(ContactRecords, WatchTextsOfValues) {
    ContactInfo c;
    c.floatValue = 1.5f;
    c.longValue = 1;
    c.textValue = QStringLiteral("текст");
    struct Case { std::int32_t type, valueKind; const char* text; };
    const Case cases[] = {{3, 0, "TRUE"}, {1, 0, "1.500000"}, {13, 0, "текст"}, {6, 0, "текст"},
                          {11, 0, "1"},   {12, 1, "1.500000"}, {12, 4, "текст"}, {11, 7, "---"}, {19, 0, "---"}};
    for (const Case& k : cases) {
        c.type = k.type;
        c.valueKind = k.valueKind;
        EXPECT_EQ(FormatContactValue(c), QString::fromUtf8(k.text)) << k.type;
    }
    c.type = 4;
    c.longValue = 0;
    EXPECT_EQ(FormatContactValue(c), QStringLiteral("FALSE"));
}

// The words are the 16 bytes of the GUID read as little-endian 32-bit numbers. The 16-bit fields
// 5566 and 7788 therefore join as 0x77885566, and the bytes 99 AA BB CC as 0xCCBBAA99. The second
// check gives the fields in reading order and must fail.
TEST(ContactRecords, GuidComparedAsFourWords) {
    ComponentInfo r;
    r.guid = Guid::parse(QStringLiteral("{11223344-5566-7788-99AA-BBCCDDEEFF00}"));
    EXPECT_TRUE(r.HasGuid(0x11223344u, 0x77885566u, 0xCCBBAA99u, 0x00FFEEDDu));
    EXPECT_FALSE(r.HasGuid(0x11223344u, 0x55667788u, 0xCCBBAA99u, 0x00FFEEDDu));
}

class ModelTest : public HostCoreTest {};

TEST_F(ModelTest, LookupsOnAnEmptyTableMissInBand) {
    // A miss is a value of the normal result type and differs between lookups: 65535 for a window,
    // a link or the primary, -1 for a twin. A caller must test for the one that belongs to the
    // call.
    EXPECT_EQ(common->FindComponentByHwnd(12345), 65535);
    EXPECT_EQ(common->FindTwinComponent(0), -1);
    EXPECT_EQ(common->m_currentLink, 65535) << "the current link starts at no link";
    EXPECT_EQ(common->m_nPrimary, 65535);
    EXPECT_EQ(common->GetLiveComponentWnd(0), nullptr);
}

TEST_F(ModelTest, TwinsShareGuidAndProgIdAcrossViews) {
    const int page = addPage();
    const int design = drop(QStringLiteral("Kuv.Sum.1"), page, true, 10, 10, true);
    // The operate twin stands in the table just before the design record whose index drop returns.
    const int operate = design - 1;
    EXPECT_EQ(common->FindTwinComponent(design), operate);
    EXPECT_EQ(common->FindTwinComponent(operate), design);
    // Same GUID with another ProgID is no twin.
    common->m_components[std::size_t(operate)].progId = QStringLiteral("Kuv.Logarithm.1");
    EXPECT_EQ(common->FindTwinComponent(design), -1);
    const std::int32_t wnd = common->m_components[std::size_t(design)].wnd;
    EXPECT_EQ(common->FindComponentByHwnd(wnd), design);
}

// The records of a GUID come in table order, whenever the lookups come between the records
// added (the index grows on the way), and a record that took another GUID is left out.
TEST_F(ModelTest, RecordsOfAGuidComeInTableOrderWhateverTheLookupsBetween) {
    // Each GUID on two neighbouring records, and on a third one after the index grew.
    std::vector<Guid> guids(1000);
    for (Guid& g : guids) ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // The reference answer is a plain scan from the first record, so it is in table order without
    // any index.
    const auto expected = [&](const Guid& g) {
        std::vector<std::int32_t> v;
        for (std::size_t i = 0; i < common->m_components.size(); ++i)
            if (common->m_components[i].guid == g) v.push_back(std::int32_t(i));
        return v;
    };
    // With 1 a lookup follows each added record; with 3000 there is a single one after the last,
    // so the index has to take in the whole table at once.
    for (int lookEvery : {1, 7, 250, 3000}) {
        SCOPED_TRACE(lookEvery);
        common->m_components.clear();
        common->CloseProject();
        for (int i = 0; i < 3000; ++i) {
            ComponentInfo r;
            // Records 0 and 1 take GUID 0, records 2 and 3 GUID 1, and from record 2000 the GUIDs
            // start over, so the first 500 end with four records each and the others with two.
            r.guid = guids[std::size_t((i / 2) % 1000)];
            common->m_components.push_back(r);
            if ((i + 1) % lookEvery == 0) {
                // The GUID asked for may not be in the table yet: after record 1 it is number 7,
                // whose first record is 14, and the answer must be empty.
                const Guid& g = guids[std::size_t((i * 7) % 1000)];
                ASSERT_EQ(common->FindByGuid(g), expected(g)) << "after " << i + 1 << " records";
            }
        }
        for (const Guid& g : guids) ASSERT_EQ(common->FindByGuid(g), expected(g));
        Guid unknown;
        ASSERT_EQ(CoCreateGuid(&unknown), S_OK);
        EXPECT_TRUE(common->FindByGuid(unknown).empty());
        // Record 14 takes another GUID after it was indexed.
        const Guid before = common->m_components[14].guid;
        // The GUID is changed in the record directly, with no call that could tell the index. The
        // lookup for number 7 must now give 15, 2014 and 2015.
        common->m_components[14].guid = unknown;
        EXPECT_EQ(common->FindByGuid(before), expected(before));
    }
}

TEST_F(ModelTest, ClearingTheSelectionSkipsStaleIndicesAndTellsTheFrame) {
    Window frame;
    ASSERT_TRUE(frame.create(0, QRect(), 0, 0, {}, true));
    common->m_mainFrame = frame.hwnd();
    const int page = addPage();
    const int a = drop(QStringLiteral("Kuv.Sum.1"), page, true, 10, 10);
    common->m_components[std::size_t(a)].selected = true;
    // 999 and 77 name no record. They must be stepped over while the flags of the real component
    // and link are still cleared.
    common->m_selection = {std::uint32_t(a), 999};
    common->m_links.emplace_back();
    common->m_links[0].selected = true;
    common->m_selectedLinks = {0, 77};
    common->ClearSelection();
    EXPECT_FALSE(common->m_components[std::size_t(a)].selected);
    EXPECT_FALSE(common->m_links[0].selected);
    EXPECT_TRUE(common->m_selection.empty());
    EXPECT_TRUE(common->m_selectedLinks.empty());
    Msg m;
    ASSERT_TRUE(PeekMessage(&m, frame.hwnd(), WM_KUV_SELECTION_CHANGED, WM_KUV_SELECTION_CHANGED, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(-1));
}

TEST_F(ModelTest, DraggingFindsThePressedSelectedComponent) {
    const int page = addPage();
    const int a = drop(QStringLiteral("Kuv.Sum.1"), page, false, 10, 10);
    const int b = drop(QStringLiteral("Kuv.Sum.1"), page, false, 200, 10);
    common->m_selection = {std::uint32_t(a), std::uint32_t(b)};
    const HostRect rb = common->m_components[std::size_t(b)].main;
    common->BeginDrag(rb.left + 3, rb.top + 4, common->m_pages[0].operate, true);
    EXPECT_TRUE(common->m_bPressOnSelection);
    EXPECT_EQ(common->m_nPrimary, 1);
    EXPECT_EQ(common->m_components[std::size_t(b)].dragOffsets[0], 3);
    EXPECT_EQ(common->m_components[std::size_t(b)].dragOffsets[1], 4);
    EXPECT_EQ(common->m_components[std::size_t(b)].drag, rb);
    // A press that hits no selected block must also undo the result of the press before it, or the
    // drag would go on with the old primary.
    common->BeginDrag(600, 500, common->m_pages[0].operate, true);
    EXPECT_FALSE(common->m_bPressOnSelection);
    EXPECT_EQ(common->m_nPrimary, 65535);
}

// Types 11 and 12 fit any type, so the other end gives the colour: 11 with 2 takes that of 2, 19
// with 12 that of 19. When 12 meets 11, the colour of 12 is used. Links with an end of type 19 or
// 20 are also vertical.
TEST_F(ModelTest, LinkColourFollowsTheContactTypes) {
    struct Case { std::int32_t first, second; std::uint32_t colour; bool vertical; };
    const Case cases[] = {{1, 2, 0x008000, false}, {11, 2, 0x008000, false}, {12, 11, 0x00DC00, false},
                          {4, 3, 0x000080, false}, {19, 12, 0x098AFF, true}, {11, 20, 0x098AFF, true}};
    for (const Case& c : cases) {
        common->AddLink();
        common->m_firstContactType = c.first;
        common->m_secondContactType = c.second;
        common->SetLinkColor();
        const LinkInfo& l = common->m_links.back();
        EXPECT_EQ(l.linkColor, c.colour) << c.first << "," << c.second;
        EXPECT_EQ(l.isVertical, c.vertical);
    }
    // Each AddLink makes its new link the current one, which SetLinkColor then paints. After six
    // cases the current link is 5.
    EXPECT_EQ(common->m_currentLink, std::int32_t(std::size(cases)) - 1);
}
