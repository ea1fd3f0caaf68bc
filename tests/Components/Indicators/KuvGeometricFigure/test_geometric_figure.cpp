// The geometric figure through the test host and its module.
#include <component_rig.h>

#include <kuv/numbers.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.GeometricFigure.1");
enum : DISPID { ID_COLOR = 1, ID_FIGURE = 2 };
// Differs from all the figure and page colours used below, so a pixel that still holds it was not
// painted.
constexpr QRgb kPage = 0xFF102030;   // what the page image holds before painting
// Both offsets are non-zero and differ from each other, so painting at the origin or with x and y
// swapped would show.
constexpr int kLeft = 20, kTop = 10;

// Most checks work on pixels: figure() prepares a component, face() lets it paint into a page
// image, and at() reads one pixel in the component's own coordinates. The tests change properties
// or contacts in between and look at the result.
class Figure : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvGeometricFigure")); }

    // A 100 x 60 figure placed at (kLeft, kTop) of the page image.
    TestHost::Component& figure(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate);
        host.put(c, DISPID_KUV_COMPWIDTH, Variant(std::int32_t(100)));
        host.put(c, DISPID_KUV_COMPHEIGHT, Variant(std::int32_t(60)));
        host.put(c, DISPID_KUV_LEFTX, Variant(std::int32_t(kLeft)));
        host.put(c, DISPID_KUV_LEFTY, Variant(std::int32_t(kTop)));
        // SendMessage returns only after the message has been handled, so the next face() already
        // shows white around the figure, as the probes expect.
        SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x00FFFFFF, 0);   // white page colour
        return c;
    }
    QImage face(const TestHost::Component& c) {
        // The figure covers x from 20 to 119 and y from 10 to 69. The image is larger on all
        // sides, so paint that spills over the edges becomes visible.
        QImage img(160, 90, QImage::Format_ARGB32);
        img.fill(kPage);
        host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&img))});
        return img;
    }
    // Paints a whole new page on each call, so it reflects the current properties. For many probes
    // of one state, take face() once and read from that.
    QRgb at(const TestHost::Component& c, int x, int y) { return face(c).pixel(kLeft + x, kTop + y); }

    TestHost host;
};

} // namespace

TEST_F(Figure, RegistersItsNameAndFlags) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Геометрическая фигура"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 1);
}

TEST_F(Figure, CreationGivesCaptionSizeContactsAndDefaults) {
    // Without the helper figure(), so the size and property values are those of a newly created
    // component.
    TestHost::Component& c = host.create(kProgId, true);
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 100);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 100);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Геометрическая фигура")));
    EXPECT_EQ(host.get(c, ID_COLOR).toInt(), 0);
    EXPECT_EQ(host.get(c, ID_FIGURE).toString(), QStringLiteral("Круг"));
    TestHost::Component& design = host.create(kProgId, false);
    const std::vector<std::int32_t>& sizes = host.standardSizes[std::int32_t(design.wnd)];
    // Guards the two index accesses below.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 115);
    EXPECT_EQ(sizes[1], 45);
    const auto& pins = announced(host, design);
    ASSERT_TRUE(pins.count(1));
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Цвет"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Цвет геометрической фигуры"));
    EXPECT_EQ(pins.at(1).contactType, IN_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    EXPECT_EQ(pins.at(1).x, 0.0f);
    EXPECT_EQ(pins.at(1).y, 0.5f);
    EXPECT_TRUE(pins.at(1).flag1);
    EXPECT_FALSE(pins.at(1).flag2);
    ASSERT_TRUE(pins.count(2));
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
}

// Color reads as 0 from the start, yet nothing is filled. Putting 0 explicitly must create the
// brush, so a setter that returned early on an equal value would break this.
TEST_F(Figure, TheFirstBrushIsTransparentUntilAColourIsSet) {
    TestHost::Component& c = figure();
    EXPECT_EQ(at(c, 29, 29), qRgb(255, 255, 255));   // only the page colour
    host.put(c, ID_COLOR, Variant(std::int32_t(0)));  // Color 0 now paints black
    EXPECT_EQ(at(c, 29, 29), qRgb(0, 0, 0));
}

TEST_F(Figure, FiguresHaveTheirGeometry) {
    TestHost::Component& c = figure();
    host.put(c, ID_COLOR, Variant(std::int32_t(0x0000FF)));   // red
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    struct Probe { int x, y; QRgb colour; };
    struct Case { const char* figure; std::vector<Probe> probes; };
    // The circle takes the shorter side of 100 x 60, so (75, 29) is page colour, and (2, 2) lies
    // about 39 from the centre, beyond the radius of 29.5. The triangle widens from its apex by 50
    // pixels to each side over 60 rows: at y = 30 it spans about 25 to 75, so (10, 30) is outside.
    // The unknown name comes after the triangle, which shows that it selects the circle and does
    // not keep the previous figure.
    const Case cases[] = {
        // Diameter 59 in the top-left corner, touching the left and top edges.
        {"Круг", {{29, 1, red}, {1, 29, red}, {29, 57, red}, {57, 29, red}, {29, 59, white}, {60, 29, white},
                  {75, 29, white}, {2, 2, white}}},
        {"Прямоугольник", {{0, 0, red}, {99, 59, red}, {50, 30, red}}},
        // Apex at (50, 0), base along the bottom edge.
        {"Треугольник", {{50, 2, red}, {45, 2, white}, {2, 58, red}, {97, 58, red}, {10, 30, white}, {50, 40, red}}},
        {"Шестиугольник", {{29, 1, red}, {75, 29, white}}},   // unknown: the circle
    };
    for (const Case& k : cases) {
        ASSERT_EQ(host.put(c, ID_FIGURE, Variant(QString::fromUtf8(k.figure))), S_OK);
        const QImage img = face(c);
        for (const Probe& p : k.probes)
            EXPECT_EQ(img.pixel(kLeft + p.x, kTop + p.y), p.colour) << k.figure << " at " << p.x << "," << p.y;
        // Nothing outside the component.
        EXPECT_EQ(img.pixel(kLeft - 1, kTop + 5), kPage) << k.figure;
        // These probes sit on the first row or column beyond an edge: column 100 and row 60 are
        // the first ones past a 100 x 60 area.
        EXPECT_EQ(img.pixel(kLeft + 5, kTop - 1), kPage) << k.figure;
        EXPECT_EQ(img.pixel(kLeft + 100, kTop + 5), kPage) << k.figure;
        EXPECT_EQ(img.pixel(kLeft + 5, kTop + 60), kPage) << k.figure;
    }
    // The put of an unknown name succeeds, but reading back gives the circle's name and not the
    // text that was put.
    host.put(c, ID_FIGURE, Variant(QStringLiteral("Шестиугольник")));
    EXPECT_EQ(host.get(c, ID_FIGURE).toString(), QStringLiteral("Круг"));
    host.put(c, ID_FIGURE, Variant(QStringLiteral("Треугольник")));
    EXPECT_EQ(host.get(c, ID_FIGURE).toString(), QStringLiteral("Треугольник"));
}

TEST_F(Figure, TheColourContactTakesTruncatedFloats) {
    TestHost::Component& c = figure();
    struct Case { const char* what; std::int32_t word; std::int32_t type; std::int32_t color; QRgb centre; };
    // The word is taken as float bits whatever type is sent with it. The integer 255 is then a
    // tiny number close to 3.6e-43, which truncates to 0. Values above the range end at 0xFFFFFF,
    // negative ones and NaN at 0. These limits must apply before the conversion, as casting an
    // out-of-range float to an integer is undefined in C++.
    const Case cases[] = {
        {"float 255", floatBits(255.0f), VT_KUV_FLOAT, 0xFF, qRgb(255, 0, 0)},
        {"float of green", floatBits(float(0x00FF00)), VT_KUV_FLOAT, 0xFF00, qRgb(0, 255, 0)},
        {"float 255.9 truncates", floatBits(255.9f), VT_KUV_FLOAT, 0xFF, qRgb(255, 0, 0)},
        {"integer 255 read as a float", 255, VT_KUV_LONG, 0, qRgb(0, 0, 0)},
        {"NaN", floatBits(NAN), VT_KUV_FLOAT, 0, qRgb(0, 0, 0)},
        {"huge", floatBits(1e30f), VT_KUV_FLOAT, 0xFFFFFF, qRgb(255, 255, 255)},
        {"+inf", floatBits(INFINITY), VT_KUV_FLOAT, 0xFFFFFF, qRgb(255, 255, 255)},
        {"negative", floatBits(-7.0f), VT_KUV_FLOAT, 0, qRgb(0, 0, 0)},
        {"-inf", floatBits(-INFINITY), VT_KUV_FLOAT, 0, qRgb(0, 0, 0)},
    };
    for (const Case& k : cases) {
        // A starting colour that no row expects, so a result of 0 proves that the contact wrote
        // it. The put may mark the component as edited, which is why the flag is cleared before
        // the value is sent.
        host.put(c, ID_COLOR, Variant(std::int32_t(0x123456)));
        persist(c);   // the control exists
        host.put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
        host.sendValue(c, 1, k.word, k.type);
        EXPECT_EQ(host.get(c, ID_COLOR).toInt(), k.color) << k.what;
        EXPECT_EQ(at(c, 29, 29), k.centre) << k.what;
        EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 0) << k.what;   // a value is no edit
    }
}

TEST_F(Figure, ThePageColourChangeRepaintsTheBackground) {
    TestHost::Component& c = figure();
    host.put(c, ID_COLOR, Variant(std::int32_t(0x0000FF)));
    // (80, 30) lies to the right of the circle, which ends before x = 60, and so shows the page
    // colour; (29, 29) is inside it and must keep the figure's colour.
    EXPECT_EQ(at(c, 80, 30), qRgb(255, 255, 255));
    SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x00FF0000, 0);   // blue
    EXPECT_EQ(at(c, 80, 30), qRgb(0, 0, 255));
    EXPECT_EQ(at(c, 29, 29), qRgb(255, 0, 0));
}

TEST_F(Figure, OperatorViewPaintsTheFaceDesignViewPaintsIntoThePageOnly) {
    TestHost::Component& o = figure(true);
    TestHost::Component& d = figure(false);
    for (auto* c : {&o, &d}) host.put(*c, ID_COLOR, Variant(std::int32_t(0x0000FF)));
    EXPECT_EQ(at(d, 29, 29), qRgb(255, 0, 0));
    // Gives the windows several rounds of event handling, so a design window that was going to
    // appear would have done so by now.
    for (int i = 0; i < 5; ++i) processPending(20);
    EXPECT_FALSE(IsWindowVisible(d.wnd));
    // grab() renders the widget itself, without the page image, so the coordinates carry no kLeft
    // and kTop.
    const QImage oi = o.control->widget()->grab().toImage();
    EXPECT_EQ(oi.pixel(29, 29), qRgb(255, 0, 0));
    EXPECT_EQ(oi.pixel(95, 5), qRgb(255, 255, 255));   // the window is 100 x 100: its corner
}

TEST_F(Figure, PersistenceKeepsTheBaseOnlyAndTheAttributesCarryTheRest) {
    TestHost::Component& a = figure();
    host.put(a, ID_COLOR, Variant(std::int32_t(0x00FF00)));
    host.put(a, ID_FIGURE, Variant(QStringLiteral("Прямоугольник")));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    // Searches for parts of the names, so a property saved under a longer name would be found too.
    for (const auto& item : bag.items()) {
        EXPECT_FALSE(item.first.contains(QStringLiteral("Цвет"))) << item.first.toStdString();
        EXPECT_FALSE(item.first.contains(QStringLiteral("фигур"))) << item.first.toStdString();
    }
    TestHost::Component& b = figure();
    // b holds its defaults, and loading the bag must leave them as they are, since the bag carries
    // neither colour nor figure.
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, ID_COLOR).toInt(), 0);
    EXPECT_EQ(host.get(b, ID_FIGURE).toString(), QStringLiteral("Круг"));
    // The host's attributes: the properties of the type information, copied over.
    const TypeInfo* info = a.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    for (const VarDesc& v : info->vars)
        if (v.memid == ID_COLOR || v.memid == ID_FIGURE) ASSERT_EQ(host.put(b, v.memid, host.get(a, v.memid)), S_OK);
    EXPECT_EQ(host.get(b, ID_COLOR).toInt(), 0x00FF00);
    EXPECT_EQ(host.get(b, ID_FIGURE).toString(), QStringLiteral("Прямоугольник"));
    // The corner pixel checks both properties at once: a circle would leave the white page colour
    // there, and only the rectangle in the copied colour makes it green.
    EXPECT_EQ(at(b, 0, 0), qRgb(0, 255, 0));
}
