// The tooltip message through the test host and its module.
#include <OldFontBlob.h>
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/protocol.h>
#include <kuv/systemclock.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::tooltip;

namespace {

// Drives the tooltip component through a TestHost. The fixture loads its module, creates
// components by program id and sets properties by dispatch number; results are read back from the
// pop-up window, a probe on contact 2, a grabbed image or a property bag. Time is stepped: step()
// moves the steady clock and then handles pending work, so a delay can be tested to the
// millisecond. The old font blob is tested twice, first on its reader alone and then through Load
// and Save.
const QString kProgId = QStringLiteral("Kuv.KuvTooltipTextCtrl.1");
// The values run on from 1, which makes ID_ONOFF 6 and ID_STYLE 7. They are passed straight to the
// dispatch interface, so a name inserted in the middle would shift all that follow.
enum : DISPID { ID_TEXT = 1, ID_SIZE, ID_TEXTCOLOR, ID_BACKCOLOR, ID_DELAY, ID_ONOFF, ID_STYLE };

class Tooltip : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvTooltipText"));
        // The clock switch lies outside the fixture, so TearDown has to turn it back for tests
        // that run later in the same process.
        setSteppedSteadyTime(true);
    }
    void TearDown() override { setSteppedSteadyTime(false); }

    TestHost::Component& tip(bool operate = true) { return host.create(kProgId, operate, 0, QRect(10, 10, 200, 50)); }
    // The tooltip window the component made (a top-level pop-up it owns).
    static HWND tipWindow(const TestHost::Component& c) {
        // Window handles are plain integers here, so the search tries 1 to 99999. A match must be
        // live, have the component as its parent and be of the tooltip class; 0 means none was
        // found.
        for (HWND h = 1; h < 100000; ++h)
            if (IsWindow(h) && GetParent(h) == c.wnd && GetClassName(h) == QStringLiteral("tooltips_class32")) return h;
        return 0;
    }
    void setText(const TestHost::Component& c, const QString& s) { host.put(c, ID_TEXT, Variant(s)); }
    // The order matters: the clock moves first, so that work which falls due within these
    // milliseconds is handled before the caller checks the result.
    void step(std::uint64_t ms) {
        advanceSteadyTime(ms);
        processPending();
    }
    static void hover(const TestHost::Component& c) { SendMessage(c.wnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20)); }
    static QImage face(const TestHost::Component& c) {
        QWidget* w = windowFromHandle(c.wnd)->widget();
        return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The record carries the caller's pointer and no copy of the text, so the string must outlive
    // the send. A null pointer is allowed and makes the null text case.
    static ValueRecord textRecord(const QString* s) {
        ValueRecord r;
        r.type = RECORD_TEXT;
        r.payload.pointer = s;
        return r;
    }
    TestHost host;
};

Variant blobOf(std::vector<std::uint8_t> bytes) {
    SafeArray a(VT_UI1, std::uint32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), a.data<std::uint8_t>());
    return Variant(std::move(a));
}
// The length prefix is written lowest byte first and is independent of the data size, so the two
// can disagree. withLength(92, 10) gives 14 bytes that start with 5C 00 00 00; resize() fills the
// new bytes and leaves the prefix alone.
std::vector<std::uint8_t> withLength(std::uint32_t length, std::size_t dataBytes, std::uint8_t fill = 0x5A) {
    std::vector<std::uint8_t> b{std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16),
                                std::uint8_t(length >> 24)};
    b.resize(4 + dataBytes, fill);
    return b;
}
// A value without an array gives an empty vector, so a wrong type shows up as a failed comparison
// and no null is dereferenced.
std::vector<std::uint8_t> bytesOf(const Variant& v) {
    if (!v.array()) return {};
    const SafeArray& a = *v.array();
    return std::vector<std::uint8_t>(a.data<std::uint8_t>(), a.data<std::uint8_t>() + a.count());
}

} // namespace

TEST_F(Tooltip, CreationGivesContactsSizesAndDefaults) {
    TestHost::Component& design = tip(false);
    const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 180);
    EXPECT_EQ(standard[1], 52);
    const auto& pins = announced(host, design);
    // The keys are checked first because at() throws when one is missing.
    ASSERT_TRUE(pins.count(1) && pins.count(2) && pins.count(3));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Вход"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На вход подается строка"));
    EXPECT_EQ(pins.at(1).contactType, IN_STRING);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Выход"));
    EXPECT_EQ(pins.at(2).description, QStringLiteral("На выход подается строка"));
    EXPECT_EQ(pins.at(2).contactType, OUT_STRING);
    EXPECT_EQ(pins.at(2).valueKind, VALUE_LONG);
    EXPECT_EQ(pins.at(3).contactType, IN_MANAGE);

    TestHost::Component& c = tip();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 200);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 50);
    EXPECT_EQ(host.get(c, DISPID_KUV_QUEONRUN).toInt(), 1);
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), QStringLiteral("Введите текст сообщения"));
    EXPECT_EQ(host.get(c, ID_SIZE).toInt(), 12);
    EXPECT_EQ(host.get(c, ID_TEXTCOLOR).toInt(), 0);
    EXPECT_EQ(host.get(c, ID_BACKCOLOR).toInt(), 0xFFFFFF);
    EXPECT_EQ(host.get(c, ID_DELAY).toInt(), 500);
    // A true boolean read as an integer is -1, and false is 0.
    EXPECT_EQ(host.get(c, ID_ONOFF).toInt(), -1);
    host.put(c, ID_STYLE, Variant(QStringLiteral("FontStyleBold")));
    EXPECT_EQ(host.get(c, ID_STYLE).toString(), QString()) << "the style is always read empty";
    const HWND t = tipWindow(c);
    ASSERT_TRUE(t);
    EXPECT_EQ(SendMessage(t, TTM_GETMAXTIPWIDTH), 600);
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 0) << "no tool before a message text is set";
}

TEST_F(Tooltip, HoveringShowsTheBalloonAfterTheDelayAndANewTextUpdatesIt) {
    TestHost::Component& c = tip();
    host.put(c, ID_DELAY, Variant(std::int32_t(300)));
    setText(c, QStringLiteral("Клапан открыт"));
    const HWND t = tipWindow(c);
    ASSERT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 1);
    host.start();
    hover(c);
    // 299 and then 1 more reach exactly the 300 set above, so both sides of the limit are covered.
    step(299);
    EXPECT_FALSE(tooltipIsShown(t));
    step(1);
    ASSERT_TRUE(tooltipIsShown(t));
    EXPECT_EQ(tooltipText(t), QStringLiteral("Клапан открыт"));
    setText(c, QStringLiteral("Клапан закрыт"));
    EXPECT_EQ(tooltipText(t), QStringLiteral("Клапан закрыт"));
    // Still one tool: the new text replaces the old in place and adds no second entry.
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 1);
    SendMessage(c.wnd, WM_MOUSELEAVE);
    EXPECT_FALSE(tooltipIsShown(t));
}

TEST_F(Tooltip, OnOffTakesEffectAtTheNextMessageText) {
    TestHost::Component& c = tip();
    const HWND t = tipWindow(c);
    setText(c, QStringLiteral("a"));
    host.put(c, ID_ONOFF, Variant(false));
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 1) << "the tool goes only with the next text";
    setText(c, QStringLiteral("b"));
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 0);
    host.start();
    hover(c);
    // Four times the default delay of 500, so the absence of the pop-up can't be put down to too
    // short a wait.
    step(2000);
    EXPECT_FALSE(tooltipIsShown(t));
    host.put(c, ID_ONOFF, Variant(true));
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 0) << "OnOff alone brings nothing back";
    setText(c, QStringLiteral("c"));
    EXPECT_EQ(SendMessage(t, TTM_GETTOOLCOUNT), 1);
    hover(c);
    step(500);
    ASSERT_TRUE(tooltipIsShown(t));
    EXPECT_EQ(tooltipText(t), QStringLiteral("c"));
}

TEST_F(Tooltip, TextOnTheInputGoesToTheFaceAndTheOutputButNotTheBalloon) {
    TestHost::Component& c = tip();
    Rig r = withProbe(host, c, {{2, 6}});
    setText(c, QStringLiteral("подсказка"));
    const QString incoming = QStringLiteral("Давление");
    const ValueRecord rec = textRecord(&incoming);
    host.sendRecord(c, 1, &rec);
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), incoming);
    ASSERT_EQ(r.sink->received.size(), 1u);
    const Received& got = r.sink->received[0];
    EXPECT_EQ(got.record.type, RECORD_TEXT);
    ASSERT_TRUE(got.record.payload.pointer);
    EXPECT_EQ(*static_cast<const QString*>(got.record.payload.pointer), incoming);
    EXPECT_NE(got.record.payload.pointer, &incoming) << "the component's own text goes out";
    // A tooltip control finds a tool by its window and id together, so both must be filled in
    // before the text is asked for.
    TOOLINFOW q;
    q.hwnd = c.wnd;
    q.uId = 2000;
    SendMessage(tipWindow(c), TTM_GETTEXTW, 0, LPARAM(&q));
    EXPECT_EQ(q.lpszText, QStringLiteral("подсказка"));

    // Another type, a null text, another contact: nothing but the last record changes.
    struct Bad { std::int32_t pin; ValueRecord rec; };
    ValueRecord number;
    number.type = RECORD_FLOAT;
    number.payload.f32 = 1.5f;
    // The last entry is a good text sent to the output contact, so there it is the contact number
    // alone that must cause the refusal.
    const Bad bad[] = {{1, number}, {1, textRecord(nullptr)}, {2, rec}};
    for (const Bad& b : bad) host.sendRecord(c, b.pin, &b.rec);
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), incoming);
    EXPECT_EQ(r.sink->received.size(), 1u);

    TestHost::Component& design = tip(false);
    host.sendRecord(design, 1, &rec);
    EXPECT_EQ(host.get(design, ID_TEXT).toString(), QStringLiteral("Введите текст сообщения")) << "design view ignores it";
}

TEST_F(Tooltip, FaceShowsTheTextInDesignAndOnlyThePageColourWhileRunning) {
    TestHost::Component& c = tip();
    ShowWindow(c.wnd, SW_SHOW);
    setText(c, QStringLiteral("WWWWWWWW"));
    const QImage design = face(c);
    ASSERT_EQ(design.size(), QSize(200, 50));
    EXPECT_EQ(design.pixel(198, 2), 0xFFFFFFFFu) << "BackGroundColor";
    int dark = 0;
    // Counts dark pixels along row 25, the middle of the 50 high face; the white background has a
    // gray value of 255 and adds nothing.
    for (int x = 0; x < 100; ++x) dark += qGray(design.pixel(x, 25)) < 100;
    EXPECT_GT(dark, 0) << "the text in TextColor";
    // The colour is packed as 0x00BBGGRR: 0x00336699 has red 99, green 66 and blue 33, which a
    // QImage holds as 0xFF996633.
    SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x00336699);
    host.start();
    ShowWindow(c.wnd, SW_SHOW);
    const QImage run = face(c);
    // The two points in row 25 lie within the stretch scanned for text above, so they also show
    // that the text is gone.
    for (QPoint p : {QPoint(1, 1), QPoint(20, 25), QPoint(60, 25), QPoint(198, 48)})
        EXPECT_EQ(run.pixel(p), 0xFF996633u) << p.x() << "," << p.y();
    QImage page(300, 100, QImage::Format_ARGB32);
    page.fill(0xFF123456);
    // QImage shares its pixels until one copy is written to. Painting into the page would detach
    // it and leave this copy as it was.
    const QImage before = page;
    host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
    EXPECT_EQ(page, before) << "no part of a page picture";
}

TEST(OldFontBlob, OnlyALengthOf92WithItsBytesIsAccepted) {
    struct Case { const char* what; Variant blob; bool accepted; };
    // An accepted blob holds at least 4 + 92 = 96 bytes. "92 but short" has 95, and "no length"
    // has 3, too few for the prefix itself. In "huge", adding 4 to the length in 32 bits would
    // wrap to 3, so a size check on such a sum would let it through.
    const Case cases[] = {
        {"92 and its bytes", blobOf(withLength(92, 92)), true},
        {"92 and more bytes", blobOf(withLength(92, 100)), true},
        {"92 but short", blobOf(withLength(92, 91)), false},
        {"91", blobOf(withLength(91, 92)), false},
        {"0", blobOf(withLength(0, 92)), false},
        {"huge", blobOf(withLength(0xFFFFFFFFu, 92)), false},
        {"no length", blobOf({92, 0, 0}), false},
        {"empty", blobOf({}), false},
        {"not bytes", Variant(QStringLiteral("Arial")), false},
        {"a number", Variant(std::int32_t(92)), false},
    };
    for (const Case& k : cases) {
        const auto d = ReadOldFontBlob(k.blob);
        EXPECT_EQ(d.has_value(), k.accepted) << k.what;
        // 0x5A is the fill. The prefix would give 92, which is 0x5C, so this shows that the result
        // starts after the length.
        if (d) EXPECT_EQ((*d)[0], 0x5A) << k.what;
    }
    const FontDescription arial = DescribeFont(QStringLiteral("Arial"), 12);
    EXPECT_EQ(ReadOldFontBlob(MakeOldFontBlob(arial)), arial);
    // Joins bytes 0 to 3, lowest first, into a signed number; size 12 gives -16.
    EXPECT_EQ(std::int32_t(arial[0] | arial[1] << 8 | arial[2] << 16 | arial[3] << 24), -16);
    EXPECT_EQ(arial[28], 'A');
}

TEST_F(Tooltip, PersistenceKeepsTheSwappedNamesAndReadsOnlyASoundOldFont) {
    TestHost::Component& a = tip();
    // The two colours differ, so an exchange of the stored names can be told from a plain save.
    host.put(a, ID_TEXTCOLOR, Variant(std::int32_t(0x0000FF)));
    host.put(a, ID_BACKCOLOR, Variant(std::int32_t(0x00FF00)));
    host.put(a, ID_ONOFF, Variant(false));
    setText(a, QStringLiteral("Сохранено"));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    EXPECT_EQ(bag.find(QStringLiteral("Строка пометки"))->toString(), QStringLiteral("Сохранено"));
    EXPECT_EQ(bag.find(QStringLiteral("Цвет фона"))->toInt(), 0x0000FF) << "the text colour, under the old name";
    EXPECT_EQ(bag.find(QStringLiteral("Цвет текста"))->toInt(), 0x00FF00);
    // OnOff is what lies under this name, and it was set to false above.
    EXPECT_FALSE(bag.find(QStringLiteral("Прозрачность"))->toBool(true));
    EXPECT_FALSE(bag.contains(QStringLiteral("Размер цифр"))) << "only from version 0x10001";
    const FontDescription standard = DescribeFont(QStringLiteral("Arial"), 12);
    // No old font was loaded into this component, so Save writes the one described by Arial at
    // size 12.
    EXPECT_EQ(bytesOf(*bag.find(QStringLiteral("Data Base"))), bytesOf(MakeOldFontBlob(standard)));

    TestHost::Component& b = tip();
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, ID_TEXT).toString(), QStringLiteral("Сохранено"));
    EXPECT_EQ(host.get(b, ID_TEXTCOLOR).toInt(), 0x0000FF);
    EXPECT_EQ(host.get(b, ID_BACKCOLOR).toInt(), 0x00FF00);
    EXPECT_EQ(host.get(b, ID_ONOFF).toInt(), 0);

    // A stored font: kept and written back when sound, dropped otherwise; the rest loads either way.
    struct Case { const char* what; Variant blob; std::uint32_t version; bool kept; };
    const Case cases[] = {
        {"sound", blobOf(withLength(92, 92, 0x11)), 0x10000, true},
        {"length 4096", blobOf(withLength(4096, 92, 0x22)), 0x10000, false},
        {"cut short", blobOf(withLength(92, 10, 0x33)), 0x10000, false},
        {"a text", Variant(QStringLiteral("x")), 0x10000, false},
        {"a later version", blobOf(withLength(92, 92, 0x44)), 0x10001, false},
    };
    for (const Case& k : cases) {
        // A fresh copy per case, so that the font and the version are the only entries that differ
        // from the bag saved above.
        PropertyBag in = bag;
        in.set(QStringLiteral("Data Base"), k.blob);
        in.set(QStringLiteral("_Version"), Variant(k.version));
        TestHost::Component& c = tip();
        ASSERT_EQ(persist(c)->Load(in), S_OK) << k.what;
        EXPECT_EQ(host.get(c, ID_TEXT).toString(), QStringLiteral("Сохранено")) << k.what;
        PropertyBag out;
        ASSERT_EQ(persist(c)->Save(out), S_OK);
        const std::vector<std::uint8_t> written = bytesOf(*out.find(QStringLiteral("Data Base")));
        // A kept font must come back byte for byte, prefix included. A dropped one is replaced by
        // the standard font; the blob itself isn't written back.
        if (k.kept) EXPECT_EQ(written, bytesOf(k.blob)) << k.what;
        else EXPECT_EQ(written, bytesOf(MakeOldFontBlob(standard))) << k.what;
    }
}
