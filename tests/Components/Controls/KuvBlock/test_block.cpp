// The block frame through the test host: its properties, names and face.
#include "../chooser_rig.h"

#include <kuv/window.h>

#include <QImage>

using namespace kuv;
using namespace kuv::test;

namespace {

// Tests a captioned frame by setting its dispatch properties and examining the pixels it draws.
// The rendering tests go through face(), which has the control paint into a picture of its own and
// cuts out the block, and ink(), which finds the caption there by its dark pixels. Exact colours
// are compared for the fill and the frame, while the caption is judged by the size and place of
// its box, since glyph shapes depend on the font. One block serves a whole test, so properties set
// earlier stay in force until they are set again.
const QString kProgId = QStringLiteral("KUV.BlockCtrl.1");
// The ids run without a gap from ID_TEXT to ID_ALIGNMENT; the copy loops of the last test depend
// on that.
enum : DISPID {
    ID_TEXT = 1, ID_TEXTPOSITION, ID_TEXTSIZE, ID_TEXTSTYLE, ID_TEXTCOLOR, ID_FRAMECOLOR, ID_BACKCOLOR, ID_TRANSPARENT,
    ID_ALIGNMENT
};
constexpr int W = 110, H = 200;
constexpr COLORREF kPage = 0x00FFFFFF;   // white page: the black caption is what is dark

class Block : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvBlock"));
        block = &host.create(kProgId, true, 0, QRect(10, 10, W, H));
        // A transparent block is filled with the page colour, which it learns from this message.
        // White gives the caption enough contrast for ink().
        SendMessage(block->wnd, WM_KUV_SET_COLOR, kPage, 0);
    }

    // Writes to the fixture's block unless another component is given, as the copying test does.
    void put(DISPID id, const Variant& v, const TestHost::Component* c = nullptr) {
        ASSERT_EQ(host.put(c ? *c : *block, id, v), S_OK) << id;
    }
    // The face as DrawInBuffer puts it into a page picture at the block's place.
    QImage face(const TestHost::Component* c = nullptr) {
        QImage page(W + 40, H + 40, QImage::Format_ARGB32);
        // Opaque green is used by no test, so a pixel the block failed to paint would stand out.
        page.fill(0xFF00FF00);
        host.put(c ? *c : *block, DISPID_KUV_LEFT, Variant(std::int32_t(20)));
        host.put(c ? *c : *block, DISPID_KUV_TOP, Variant(std::int32_t(20)));
        host.call(c ? *c : *block, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
        return page.copy(20, 20, W, H);
    }
    // The bounding box of the dark (caption) pixels, empty when none.
    static QRect ink(const QImage& img) {
        QRect box;
        for (int y = 1; y < img.height() - 1; ++y)
            for (int x = 1; x < img.width() - 1; ++x)
                if (qGray(img.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
        return box;
    }

    TestHost host;
    TestHost::Component* block = nullptr;
};

// c over f with alpha a (0..255), per channel.
int blend(int c, int f, int a) { return (c * a + f * (255 - a) + 127) / 255; }

} // namespace

TEST_F(Block, RegistrationSizesAndNoContacts) {
    expectRegistration(kProgId, "Групповой выбор", 0, 1);
    EXPECT_EQ(host.get(*block, DISPID_KUV_WIDTH).toInt(), W);
    EXPECT_EQ(host.get(*block, DISPID_KUV_HEIGHT).toInt(), H);
    TestHost::Component& design = host.create(kProgId, false);
    // The host files the announced sizes under the window handle, so the design view's entry is
    // separate from that of the running block.
    const std::vector<std::int32_t>& sizes = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 0);
    EXPECT_EQ(sizes[1], 0);
    EXPECT_TRUE(announced(host, design).empty()) << "no contacts, not even the property manager";
    EXPECT_TRUE(host.get(design, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Групповой выбор_")));
    const TypeInfo* info = design.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvBlock"));
}

TEST_F(Block, DefaultsAndTheNamesOfPositionAndAlignment) {
    struct Default { DISPID id; Variant v; };
    for (const Default& d : {Default{ID_TEXT, Variant(QString())},
                             Default{ID_TEXTPOSITION, Variant(QStringLiteral("Горизонтально"))},
                             Default{ID_TEXTSIZE, Variant(std::int16_t(12))},
                             Default{ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleRegular"))},
                             Default{ID_TEXTCOLOR, Variant(std::int32_t(0))},
                             Default{ID_FRAMECOLOR, Variant(std::int32_t(0x808080))},
                             Default{ID_BACKCOLOR, Variant(std::int32_t(0x808080))},
                             Default{ID_TRANSPARENT, Variant(true)},
                             Default{ID_ALIGNMENT, Variant(QStringLiteral("По левому краю"))}}) {
        // The variant type is compared as well as the text, because a text size of 12 must come
        // back as a 16-bit integer.
        const Variant got = host.get(*block, d.id);
        EXPECT_EQ(got.vt(), d.v.vt()) << d.id;
        EXPECT_EQ(got.toString(), d.v.toString()) << d.id;
    }
    struct Name { DISPID id; const char* set; const char* get; };
    // A name that is not recognised selects the default and does not keep the previous choice: "По
    // центру" comes after the right alignment and reads back as left. Position names need the
    // exact case, and the number "1" is not accepted in their place.
    const Name names[] = {
        {ID_TEXTPOSITION, "Поворот на 90°", "Поворот на 90°"},
        {ID_TEXTPOSITION, "Поворот на -90°", "Поворот на -90°"},
        {ID_TEXTPOSITION, "Горизонтально", "Горизонтально"},
        {ID_TEXTPOSITION, "поворот на 90°", "Горизонтально"},   // names compare exactly
        {ID_TEXTPOSITION, "1", "Горизонтально"},
        {ID_ALIGNMENT, "По середине", "По середине"},
        {ID_ALIGNMENT, "По правому краю", "По правому краю"},
        {ID_ALIGNMENT, "По центру", "По левому краю"},
    };
    for (const Name& n : names) {
        put(n.id, Variant(QString::fromUtf8(n.set)));
        EXPECT_EQ(host.get(*block, n.id).toString(), QString::fromUtf8(n.get)) << n.set;
    }
    // Unlike position and alignment, the style is not checked against a list when it is set; an
    // unknown one matters only in drawing.
    put(ID_TEXTSTYLE, Variant(QStringLiteral("Жирный")));
    EXPECT_EQ(host.get(*block, ID_TEXTSTYLE).toString(), QStringLiteral("Жирный")) << "kept as given";
}

TEST_F(Block, EverySetterMarksTheControlModified) {
    struct Set { DISPID id; Variant v; };
    for (const Set& s : {Set{ID_TEXT, Variant(QStringLiteral("А"))}, Set{ID_TEXTPOSITION, Variant(QStringLiteral("x"))},
                         Set{ID_TEXTSIZE, Variant(std::int16_t(9))}, Set{ID_TEXTSTYLE, Variant(QStringLiteral("x"))},
                         Set{ID_TEXTCOLOR, Variant(std::int32_t(1))}, Set{ID_FRAMECOLOR, Variant(std::int32_t(1))},
                         Set{ID_BACKCOLOR, Variant(std::int32_t(1))}, Set{ID_TRANSPARENT, Variant(false)},
                         Set{ID_ALIGNMENT, Variant(QStringLiteral("x"))}}) {
        // The flag is reset before each setter, otherwise the first one would leave it at 1 for
        // all that follow. The unknown name "x" has to mark the control too, although it selects a
        // default.
        put(DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
        put(s.id, s.v);
        EXPECT_EQ(host.get(*block, DISPID_KUV_IDENTMODIFY).toInt(), 1) << s.id;
    }
}

TEST_F(Block, TheFillIsThePageColourUnlessOpaqueAndTheFrameIsHalfSeeThrough) {
    // Colours are COLORREF values with red in the lowest byte, so 0x00FF0000 is blue.
    put(ID_FRAMECOLOR, Variant(std::int32_t(0x00FF0000)));   // blue
    QImage img = face();
    EXPECT_EQ(img.pixel(W / 2, H / 2), qRgb(255, 255, 255)) << "transparent: the page colour";
    // One pixel in from the corner is already the fill, so the frame is one pixel wide.
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
    // The frame is drawn with alpha 0x96, which is 150 of 255. Blue over white keeps blue at 255,
    // and red and green become 255 * 105 / 255 = 105.
    const QRgb frameOnWhite = qRgb(blend(0, 255, 0x96), blend(0, 255, 0x96), 255);
    for (const QPoint p : {QPoint(0, 0), QPoint(W / 2, 0), QPoint(W - 1, H / 2), QPoint(W / 2, H - 1), QPoint(0, H - 1)})
        EXPECT_EQ(img.pixel(p), frameOnWhite) << p.x() << "," << p.y();

    put(ID_TRANSPARENT, Variant(false));
    put(ID_BACKCOLOR, Variant(std::int32_t(0x000000C0)));   // dark red
    img = face();
    EXPECT_EQ(img.pixel(W / 2, H / 2), qRgb(0xC0, 0, 0));
    // The frame now lies over the block's own fill: red is 192 * 105 / 255, about 79, and blue is
    // 150. The page colour no longer shows through.
    EXPECT_EQ(img.pixel(0, 0), qRgb(blend(0, 0xC0, 0x96), 0, blend(255, 0, 0x96)));
    EXPECT_EQ(qAlpha(img.pixel(W - 1, H - 1)), 255) << "opaque to the corner";
}

TEST_F(Block, TheCaptionSitsByPositionAndAlignment) {
    put(ID_TEXT, Variant(QStringLiteral("Группа")));
    struct Case { const char* position; const char* alignment; const char* where; };
    // Alignment follows the reading direction. At 90° the text runs downwards, so left means the
    // top; at -90° it runs upwards, so left means the bottom. That is why "down to the bottom" and
    // "up from the bottom" share one check below.
    const Case cases[] = {
        {"Горизонтально", "По левому краю", "left"},
        {"Горизонтально", "По середине", "centre"},
        {"Горизонтально", "По правому краю", "right"},
        {"Поворот на 90°", "По левому краю", "down from the top"},
        {"Поворот на 90°", "По правому краю", "down to the bottom"},
        {"Поворот на -90°", "По левому краю", "up from the bottom"},
        {"Поворот на -90°", "По середине", "up, in the middle"},
    };
    for (const Case& c : cases) {
        put(ID_TEXTPOSITION, Variant(QString::fromUtf8(c.position)));
        put(ID_ALIGNMENT, Variant(QString::fromUtf8(c.alignment)));
        const QRect box = ink(face());
        // An empty box would make the position checks meaningless, so the test stops here if no
        // caption was drawn.
        ASSERT_FALSE(box.isEmpty()) << c.where;
        const std::string what = c.where;
        const QPointF centre = QRectF(box).center();
        // A horizontal caption has a box wider than high and a turned one the reverse. The few
        // pixels of tolerance leave room for font metrics.
        if (what == "left" || what == "centre" || what == "right") {
            EXPECT_GT(box.width(), box.height()) << what;
            EXPECT_NEAR(centre.y(), H / 2.0, 4) << what << ": centred across the height";
            if (what == "left") EXPECT_LE(box.left(), 5);
            if (what == "centre") EXPECT_NEAR(centre.x(), W / 2.0, 4);
            if (what == "right") EXPECT_GE(box.right(), W - 6);
        } else {
            EXPECT_GT(box.height(), box.width()) << what;
            EXPECT_NEAR(centre.x(), W / 2.0, 4) << what << ": centred across the width";
            if (what == "down from the top") EXPECT_LE(box.top(), 5);
            if (what == "down to the bottom" || what == "up from the bottom") EXPECT_GE(box.bottom(), H - 6) << what;
            if (what == "up, in the middle") EXPECT_NEAR(centre.y(), H / 2.0, 4);
        }
    }
    // The two turns are each other turned over: the same caption, mirrored through the centre.
    put(ID_ALIGNMENT, Variant(QStringLiteral("По середине")));
    put(ID_TEXTPOSITION, Variant(QStringLiteral("Поворот на 90°")));
    const QImage down = face();
    put(ID_TEXTPOSITION, Variant(QStringLiteral("Поворот на -90°")));
    const QImage up = face();
    // Both captions are centred and about equally large, so their boxes could not tell the turns
    // apart; the pixels have to differ.
    EXPECT_NE(down, up);
}

TEST_F(Block, TextStyleAndSizeOfTheCaption) {
    put(ID_TEXT, Variant(QStringLiteral("Группа")));
    const QImage regular = face();
    put(ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleNone")));
    // "FontStyleNone" is stored as given but not known to the drawing code, so the whole picture
    // must equal the regular one, pixel for pixel.
    EXPECT_EQ(face(), regular) << "an unknown style draws regular";
    put(ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleBold")));
    EXPECT_NE(face(), regular);
    put(ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleRegular")));
    // Measured after the style is back to regular, so that only the size changes between the two
    // widths.
    const int small = ink(face()).width();
    put(ID_TEXTSIZE, Variant(std::int16_t(20)));
    // From 12 to 20 points the width should grow by about 1.67; one and a half times leaves room
    // for rounding.
    EXPECT_GT(ink(face()).width(), small * 3 / 2) << "size in points";
    put(ID_TEXTCOLOR, Variant(std::int32_t(0x00FF0000)));
    const QImage blue = face();
    const QRect box = ink(regular);
    bool blueInk = false;
    // Looks for one pixel of pure blue. Smoothed glyph edges are mixed with the page, so only the
    // inside of a stroke can show the full colour.
    for (int y = 0; y < H && !blueInk; ++y)
        for (int x = 0; x < W && !blueInk; ++x) blueInk = blue.pixel(x, y) == qRgb(0, 0, 255);
    EXPECT_TRUE(blueInk) << "the caption in TextColor, opaque";
    EXPECT_FALSE(box.isEmpty());

    // A caption wider than the block wraps at its words and stays inside.
    put(ID_TEXTCOLOR, Variant(std::int32_t(0)));
    put(ID_TEXTSIZE, Variant(std::int16_t(12)));
    put(ID_TEXT, Variant(QStringLiteral("Группа насосов")));
    const QRect wrapped = ink(face());
    EXPECT_LE(wrapped.right(), W - 3);
    EXPECT_GT(wrapped.height(), box.height() * 3 / 2) << "two lines";
}

TEST_F(Block, TheHostKeepsThePropertiesTheBaseExchangeOnlyItsOwn) {
    PropertyBag bag;
    ASSERT_EQ(persist(*block)->Save(bag), S_OK);
    ASSERT_TRUE(bag.find(QStringLiteral("_Version")));
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // None of the nine properties may appear in the saved bag; whoever hosts the block has to read
    // and write them through dispatch.
    for (const auto& [name, value] : bag.items())
        for (const char* own : {"Text", "TextPosition", "TextSize", "TextStyle", "TextColor", "FrameColor", "BackColor",
                                "Transparent", "Alignment"})
            EXPECT_NE(name, QString::fromUtf8(own));

    // What the host writes back through the dispatch interface gives the same block.
    put(ID_TEXT, Variant(QStringLiteral("Насосы")));
    put(ID_TEXTPOSITION, Variant(QStringLiteral("Поворот на -90°")));
    put(ID_TEXTSIZE, Variant(std::int16_t(14)));
    put(ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleItalic")));
    put(ID_TEXTCOLOR, Variant(std::int32_t(0x000080)));
    put(ID_FRAMECOLOR, Variant(std::int32_t(0x004000)));
    put(ID_BACKCOLOR, Variant(std::int32_t(0xE0E0FF)));
    put(ID_TRANSPARENT, Variant(false));
    put(ID_ALIGNMENT, Variant(QStringLiteral("По правому краю")));
    TestHost::Component& copy = host.create(kProgId, true, 0, QRect(10, 10, W, H));
    // The page colour is not among the copied properties, so the copy has to be told it
    // separately.
    SendMessage(copy.wnd, WM_KUV_SET_COLOR, kPage, 0);
    for (DISPID id = ID_TEXT; id <= ID_ALIGNMENT; ++id) put(id, host.get(*block, id), &copy);
    for (DISPID id = ID_TEXT; id <= ID_ALIGNMENT; ++id)
        EXPECT_EQ(host.get(copy, id).toString(), host.get(*block, id).toString()) << id;
    // Equal property texts could still hide a setter that does not reach the drawing, so the two
    // pictures are compared as well.
    EXPECT_EQ(face(&copy), face());
}
