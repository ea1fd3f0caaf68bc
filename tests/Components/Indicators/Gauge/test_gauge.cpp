// The dial gauge component through the test host: contacts, properties and
// their choice texts, the value on contact 1, painting in both views, persistence.
#include <component_rig.h>
#include <test_host.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Created by this text, so the module has to be registered first; SetUp does that.
const QString kProgId = QStringLiteral("Kuv.KuvGaugeCtrl.1");

// Dispatch ids numbered without gaps from CurrentValue = 1 to NeedleStyle = 37. The order is part
// of the meaning: an entry added in the middle would shift all later ids, and the persistence test
// loops over the whole range.
enum : DISPID {
    CurrentValue = 1, Style, DrawBorder, BorderColor, GaugeColor, DialBackColor, DigitsColor, BigLinesColor,
    LittleLinesColor, NeedleColor, UnderlineColor, UnderlineVisible, DigitsVisible, BigLinesLength,
    LittleLinesLength, BiglinesWidth, LittleLinesWidth, UnderlineWidth, NeedleLength, NeedleWidth,
    NeedleArrowWidth, AngleFrom, AngleTo, ValueFrom, ValueTo, Multiplexor, FontStyle, FontSize, WidthZoneLine,
    RedZonePercent, YellowZonePercent, GreenZonePercent, GradientZoneColorTone, DigitsPos, LLVS, ZoneDialType,
    NeedleStyle
};

class Gauge : public ::testing::Test {
protected:
    // Registers the class before a test creates a component from it.
    void SetUp() override { registerComponentModule(QStringLiteral("KuvGauge")); }

    // The size of 260 x 260 is what the pixel checks rely on. Two gauges made here get the same
    // rectangle, so their page images can be compared as a whole.
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(20, 30, 260, 260));
        return c;
    }
    // The component drawn into a page image (blue ground) through DrawInBuffer.
    QImage page(TestHost::Component& c, QColor ground = QColor(0, 0, 255)) {
        // Large enough to leave a margin around the gauge, also when a test enlarges it to 320 x
        // 320. A pixel that still has the ground colour was not painted.
        QImage image(400, 400, QImage::Format_ARGB32);
        image.fill(ground);
        EXPECT_EQ(host.call(c, DISPID_KUV_DRAWINBUFFER, {Variant::fromPointer(&image)}), S_OK);
        return image;
    }
    // Asks the component for its position, so the pixel checks follow wherever the host placed it.
    QPoint origin(TestHost::Component& c) {
        return {host.get(c, DISPID_KUV_LEFTX).toInt(), host.get(c, DISPID_KUV_LEFTY).toInt()};
    }
    // A pixel at a radius from the pointer's pivot towards a scale angle (a 260 x 260 layout: pivot 129).
    QRgb along(const QImage& image, QPoint at, double pivot, float deg, double radius) {
        // Angle 0 points left and 90 points up. For -40 degrees at radius 45 and pivot 129 the
        // offsets are -34 and +29, so pixel (95, 158) at the lower left is read.
        const double a = deg * M_PI / 180.0;
        return image.pixel(at.x() + int(std::lround(pivot - radius * std::cos(a))),
                           at.y() + int(std::lround(pivot - radius * std::sin(a))));
    }
    // Demands a strong red well above green and blue, which tolerates shading and softened edges
    // but rejects grey, white and yellow.
    static bool reddish(QRgb c) { return qRed(c) > 190 && qRed(c) - qGreen(c) > 80 && qRed(c) - qBlue(c) > 80; }

    TestHost host;
};

TEST_F(Gauge, ContactsAndSizes) {
    TestHost::Component& design = make(false);
    const auto& pins = announced(host, design);
    // Asserted before at(1), which would throw if the contact had not been announced.
    ASSERT_EQ(pins.count(1), 1u);
    const AnnouncedContact& in = pins.at(1);
    EXPECT_EQ(in.name, QStringLiteral("Число (Yn)"));
    EXPECT_EQ(in.description, QStringLiteral("Входное значение"));
    EXPECT_EQ(in.kind, CONTACT_INPUT);
    EXPECT_EQ(in.contactType, IN_SIGNAL);
    EXPECT_EQ(in.valueKind, VALUE_FLOAT);
    EXPECT_FLOAT_EQ(in.x, 1.0f);
    EXPECT_FLOAT_EQ(in.y, 0.5f);
    ASSERT_EQ(pins.count(2), 1u);
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
    // The second gauge in this host, which is why its caption carries the number 2.
    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, DISPID_KUV_COMPWIDTH).toInt(), 260);
    EXPECT_EQ(host.get(c, DISPID_KUV_COMPHEIGHT).toInt(), 260);
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Стрелочный индикатор №2")));
}

TEST_F(Gauge, Defaults) {
    TestHost::Component& c = make();
    struct Case {
        DISPID id;
        Variant value;
    };
    // Colours have red in the lowest byte, so the needle's 0x0A00FA is a strong red, which the
    // pointer checks look for. Needle width and LLVS are texts although they hold numbers.
    const Case cases[] = {
        {CurrentValue, Variant(0.0f)},
        {Style, Variant(QStringLiteral("Объемный"))},
        {DrawBorder, Variant(false)},
        {BorderColor, Variant(std::int32_t(0x663300))},
        {GaugeColor, Variant(std::int32_t(0xB9B9B9))},
        {DialBackColor, Variant(std::int32_t(0xA5A5A5))},
        {DigitsColor, Variant(std::int32_t(0))},
        {BigLinesColor, Variant(std::int32_t(0x663300))},
        {LittleLinesColor, Variant(std::int32_t(0x663300))},
        {NeedleColor, Variant(std::int32_t(0x0A00FA))},
        {UnderlineColor, Variant(std::int32_t(0x0AFAFA))},
        {UnderlineVisible, Variant(false)},
        {DigitsVisible, Variant(true)},
        {BigLinesLength, Variant(std::int32_t(10))},
        {LittleLinesLength, Variant(std::int32_t(5))},
        {BiglinesWidth, Variant(std::int32_t(2))},
        {LittleLinesWidth, Variant(std::int32_t(1))},
        {UnderlineWidth, Variant(std::int32_t(1))},
        {NeedleLength, Variant(std::int32_t(74))},
        {NeedleWidth, Variant(QStringLiteral("6"))},
        {NeedleArrowWidth, Variant(std::int32_t(1))},
        {AngleFrom, Variant(std::int32_t(-40))},
        {AngleTo, Variant(std::int32_t(220))},
        {ValueFrom, Variant(0.0f)},
        {ValueTo, Variant(260.0f)},
        {Multiplexor, Variant(std::int32_t(1000))},
        {FontStyle, Variant(QStringLiteral("FontStyleBold"))},
        {FontSize, Variant(std::int32_t(10))},
        {WidthZoneLine, Variant(std::int32_t(10))},
        {GradientZoneColorTone, Variant(std::int32_t(0xA5A5A5))},
        {DigitsPos, Variant(QStringLiteral("Числа над рисками"))},
        {LLVS, Variant(QStringLiteral("10"))},
        {ZoneDialType, Variant(QStringLiteral("Отдельно градиентная"))},
        {NeedleStyle, Variant(QStringLiteral("Style_2"))},
    };
    for (const Case& k : cases) EXPECT_EQ(host.get(c, k.id), k.value) << k.id;
    // Compared with a tolerance, because the percentages come from zone angles in degrees: of the
    // 260 degree span, 30, 25 and 45 percent are 78, 65 and 117 degrees.
    EXPECT_NEAR(host.get(c, RedZonePercent).toFloat(), 30, 1e-4);
    EXPECT_NEAR(host.get(c, YellowZonePercent).toFloat(), 25, 1e-4);
    EXPECT_NEAR(host.get(c, GreenZonePercent).toFloat(), 45, 1e-4);
}

TEST_F(Gauge, ChoiceTexts) {
    TestHost::Component& c = make();
    struct Case {
        DISPID id;
        QString set, get;
    };
    // The cases run in order on one gauge. An unknown text does not keep the current choice but
    // returns to the default: "плоский" in lower case, right after the valid "Плоский", reads back
    // as "Объемный". Number texts may have leading spaces and trailing letters, so " 8px" gives 8.
    const Case cases[] = {
        {Style, QStringLiteral("Плоский"), QStringLiteral("Плоский")},
        {Style, QStringLiteral("плоский"), QStringLiteral("Объемный")},
        {Style, QStringLiteral("Объемный"), QStringLiteral("Объемный")},
        {ZoneDialType, QStringLiteral("Отсутствует"), QStringLiteral("Отсутствует")},
        {ZoneDialType, QStringLiteral("На рисках только красная"), QStringLiteral("На рисках только красная")},
        {ZoneDialType, QStringLiteral("радуга"), QStringLiteral("Отдельно градиентная")},
        {DigitsPos, QStringLiteral("Числа под рисками"), QStringLiteral("Числа под рисками")},
        {DigitsPos, QStringLiteral("сбоку"), QStringLiteral("Числа над рисками")},
        {FontStyle, QStringLiteral("FontStyleStrikeout"), QStringLiteral("FontStyleStrikeout")},
        {FontStyle, QStringLiteral("bold"), QStringLiteral("FontStyleBold")},
        {FontStyle, QStringLiteral("FontStyleRegular"), QStringLiteral("FontStyleRegular")},
        {NeedleStyle, QStringLiteral("Style_7"), QStringLiteral("Style_7")},
        {NeedleStyle, QStringLiteral("Style_8"), QStringLiteral("Style_2")},
        {NeedleStyle, QStringLiteral("Style_1"), QStringLiteral("Style_1")},
        // Number texts: not a number or below 1 gives 1; the little-mark count is bounded.
        {NeedleWidth, QStringLiteral("12"), QStringLiteral("12")},
        {NeedleWidth, QStringLiteral("0"), QStringLiteral("1")},
        {NeedleWidth, QStringLiteral("-4"), QStringLiteral("1")},
        {NeedleWidth, QStringLiteral("узкая"), QStringLiteral("1")},
        {NeedleWidth, QStringLiteral(" 8px"), QStringLiteral("8")},
        {LLVS, QStringLiteral("5"), QStringLiteral("5")},
        {LLVS, QStringLiteral("0"), QStringLiteral("1")},
        {LLVS, QStringLiteral("много"), QStringLiteral("1")},
        {LLVS, QStringLiteral("99999999999"), QStringLiteral("1000")},
    };
    for (const Case& k : cases) {
        // Names the text in the failure message, since several cases share one id.
        SCOPED_TRACE(k.set.toStdString());
        ASSERT_EQ(host.put(c, k.id, Variant(k.set)), S_OK);
        EXPECT_EQ(host.get(c, k.id).toString(), k.get);
    }
}

TEST_F(Gauge, ColoursAndZonePercents) {
    TestHost::Component& c = make();
    host.put(c, BorderColor, Variant(std::int32_t(0x0000FF)));
    EXPECT_EQ(host.get(c, BorderColor).toInt(), 0x0000FF);
    host.put(c, GaugeColor, Variant(std::int32_t(0x7F123456)));   // the top byte is ignored
    EXPECT_EQ(host.get(c, GaugeColor).toInt(), 0x123456);
    // The border in 0x0000FF draws red on the rim's edge.
    host.put(c, DrawBorder, Variant(true));
    EXPECT_EQ(host.get(c, DrawBorder), Variant(true));
    const QImage image = page(c);
    const QPoint at = origin(c);
    // The middle of the top row, where the round rim touches the edge of the component.
    const QRgb edge = image.pixel(at.x() + 129, at.y());
    EXPECT_TRUE(reddish(edge)) << std::hex << edge;

    // 50 percent of the 260 degree span fixes the zone at 130 degrees. With the end angle at 320
    // the span is 360, and 130 / 360 is 36.11 percent.
    host.put(c, RedZonePercent, Variant(50.0f));
    EXPECT_NEAR(host.get(c, RedZonePercent).toFloat(), 50, 1e-4);
    host.put(c, AngleTo, Variant(std::int32_t(320)));   // the zone keeps its 130 degrees
    EXPECT_NEAR(host.get(c, RedZonePercent).toFloat(), 36.11, 0.01);
    host.put(c, AngleTo, Variant(std::int32_t(-40)));   // no span: no division by zero
    EXPECT_EQ(host.get(c, RedZonePercent).toFloat(), 0.0f);
}

TEST_F(Gauge, ValueOnContactOneMovesThePointer) {
    TestHost::Component& c = make();
    host.put(c, NeedleStyle, Variant(QStringLiteral("Style_1")));   // a solid pointer
    const QPoint at = origin(c);
    // Stopped: the value is not taken (the base still handles it).
    host.sendFloat(c, 1, 200.0f);
    EXPECT_EQ(host.get(c, CurrentValue).toFloat(), 0.0f);
    QImage image = page(c);
    // At value 0 the pointer lies at the start angle, -40 degrees.
    EXPECT_TRUE(reddish(along(image, at, 129, -40, 45)));

    host.start();
    host.sendFloat(c, 1, 200.0f);
    EXPECT_EQ(host.get(c, CurrentValue).toFloat(), 200.0f);
    image = page(c);
    // The scale's 260 degrees cover 275 units here: 200 x 260 / 275 = 189.09, less 40 gives 149.09
    // degrees.
    const float angle = 200.0f * 260 / 275 - 40;
    EXPECT_TRUE(reddish(along(image, at, 129, angle, 45)));
    // The old place must be free again, so the pointer has moved and not been drawn a second time.
    EXPECT_FALSE(reddish(along(image, at, 129, -40, 45)));

    // Relative difference below 0.00005: no change.
    host.sendFloat(c, 1, 100.0f);
    // The difference is 0.004 / 100 = 0.00004, under the limit, so the stored value stays 100. The
    // 100.1 that follows differs by 0.001 and is taken.
    host.sendFloat(c, 1, 100.004f);
    EXPECT_EQ(host.get(c, CurrentValue).toFloat(), 100.0f);
    host.sendFloat(c, 1, 100.1f);
    EXPECT_EQ(host.get(c, CurrentValue).toFloat(), 100.1f);
    // Other contacts do nothing; an integer with type code 0 is read as float bits.
    host.sendFloat(c, 2, 50.0f);
    EXPECT_EQ(host.get(c, CurrentValue).toFloat(), 100.1f);
    // The integer 1 is not converted to 1.0: its bits are taken as a float, which is the smallest
    // positive one, about 1.4e-45.
    host.sendValue(c, 1, 1, VT_KUV_LONG);
    EXPECT_EQ(host.get(c, CurrentValue).toFloat(), bitsFloat(1));
    // A value that is not a number draws the pointer at the start; the next value is taken.
    host.sendValue(c, 1, floatBits(std::numeric_limits<float>::quiet_NaN()), VT_KUV_FLOAT);
    // Only has to return: the stored value is not a number while the face is drawn.
    page(c);
    // A comparison with a stored NaN is false, so the relative difference check must be built so
    // that it does not hold back this value.
    host.sendFloat(c, 1, 260.0f);
    EXPECT_EQ(host.get(c, CurrentValue).toFloat(), 260.0f);
}

TEST_F(Gauge, RunningGaugeKeepsItsLayout) {
    TestHost::Component& c = make();
    host.put(c, NeedleStyle, Variant(QStringLiteral("Style_1")));
    const QPoint at = origin(c);
    // Started before any paint: the first paint still lays the gauge out for its size.
    host.start();
    // 130 x 260 / 275 - 40 is about 82.9 degrees, so the pointer stands almost upright.
    host.sendFloat(c, 1, 130.0f);
    QImage image = page(c);
    EXPECT_TRUE(reddish(along(image, at, 129, 130.0f * 260 / 275 - 40, 45)));
    // Resized while running: drawn as before, the new area is left to the page.
    host.put(c, DISPID_KUV_COMPWIDTH, Variant(std::int32_t(320)));
    host.put(c, DISPID_KUV_COMPHEIGHT, Variant(std::int32_t(320)));
    image = page(c);
    // Column 300 lies within the new width of 320 but beyond the old 260, so it tells which layout
    // was used.
    EXPECT_EQ(image.pixel(at.x() + 300, at.y() + 150), qRgb(0, 0, 255));
    EXPECT_TRUE(reddish(along(image, at, 129, 130.0f * 260 / 275 - 40, 45)));
    // Stopped: the next paint follows the size.
    host.stop();
    image = page(c);
    EXPECT_NE(image.pixel(at.x() + 300, at.y() + 150), qRgb(0, 0, 255));
    // The pivot follows the size: 320 / 2 - 1 = 159, as 260 / 2 - 1 = 129 before. The radius is
    // larger to suit the larger face.
    EXPECT_TRUE(reddish(along(image, at, 159, 130.0f * 260 / 275 - 40, 55)));
}

TEST_F(Gauge, DrawInBufferPlacesTheFaceAndKeepsThePageOutside) {
    TestHost::Component& c = make();
    const QPoint at = origin(c);
    const QImage image = page(c);
    // The component's own rectangle is filled (its background is opaque), the page around stays.
    EXPECT_EQ(image.pixel(at.x() - 1, at.y() + 100), qRgb(0, 0, 255));
    // The face covers columns 0 to 259, so this is the first column outside it.
    EXPECT_EQ(image.pixel(at.x() + 260, at.y() + 100), qRgb(0, 0, 255));
    EXPECT_NE(image.pixel(at.x() + 129, at.y() + 60), qRgb(0, 0, 255));
    // Around the instrument: the component colour the host gave (0xEFEFEF), and a new one when it changes.
    EXPECT_EQ(image.pixel(at.x() + 2, at.y() + 2), qRgb(0xEF, 0xEF, 0xEF));
    // Red is the lowest byte of the colour sent: 0x0080FF is red 255, green 128, blue 0.
    // SendMessage returns once the message is handled, so the next page already shows it.
    SendMessage(c.wnd, WM_KUV_SET_COLOR, 0x0080FF, 0);
    EXPECT_EQ(page(c).pixel(at.x() + 2, at.y() + 2), qRgb(0xFF, 0x80, 0));
}

TEST_F(Gauge, DesignViewPaintsTheDefaultGeometry) {
    TestHost::Component& c = make(false);
    const QPoint at = origin(c);
    host.put(c, DISPID_KUV_COMPWIDTH, Variant(std::int32_t(115)));   // the block's size in the design view
    host.put(c, DISPID_KUV_COMPHEIGHT, Variant(std::int32_t(45)));
    const QImage image = page(c);
    // No layout: the 201 rim of the model's defaults, no background of the component's size.
    EXPECT_EQ(image.pixel(at.x() + 2, at.y() + 2), qRgb(0, 0, 255));
    // For a circle 201 across from the origin, the centre is near (100, 100). (35, 35) is about 92
    // from it and so inside, while (2, 2) is about 139 away and outside.
    EXPECT_NE(image.pixel(at.x() + 35, at.y() + 35), qRgb(0, 0, 255));
}

TEST_F(Gauge, BadNumbersDrawSafely) {
    TestHost::Component& c = make();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        DISPID id;
        Variant v;
    };
    // Nothing is reset between cases, so each bad number is drawn together with those before it.
    // ValueTo 0 leaves no value range, -10 turns it round, and AngleFrom 220 equals the default
    // AngleTo, which leaves no angle span.
    const Case cases[] = {
        {ValueTo, Variant(0.0f)},        {ValueTo, Variant(-10.0f)},  {ValueTo, Variant(nan)},
        {ValueFrom, Variant(-1e30f)},    {AngleFrom, Variant(std::int32_t(220))},
        {LLVS, Variant(QStringLiteral("0"))}, {NeedleWidth, Variant(QStringLiteral("0"))},
        {NeedleWidth, Variant(QStringLiteral("нет"))}, {FontSize, Variant(std::int32_t(-5))},
        {WidthZoneLine, Variant(std::int32_t(0))}, {CurrentValue, Variant(nan)},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(host.put(c, k.id, k.v), S_OK) << k.id;
        const QImage image = page(c);
        // This corner belongs to the component's background, so a colour other than the ground
        // shows that painting took place.
        EXPECT_NE(image.pixel(origin(c).x() + 5, origin(c).y() + 5), qRgb(0, 0, 255)) << k.id;
    }
}

TEST_F(Gauge, PersistenceRoundTrip) {
    TestHost::Component& a = make();
    const struct {
        DISPID id;
        Variant v;
    } changes[] = {
        {Style, Variant(QStringLiteral("Плоский"))}, {DrawBorder, Variant(true)},
        {BorderColor, Variant(std::int32_t(0x112233))}, {DialBackColor, Variant(std::int32_t(0x445566))},
        {NeedleWidth, Variant(QStringLiteral("12"))}, {AngleFrom, Variant(std::int32_t(-90))},
        {AngleTo, Variant(std::int32_t(180))}, {ValueFrom, Variant(-20.0f)}, {ValueTo, Variant(80.0f)},
        {RedZonePercent, Variant(20.0f)}, {FontStyle, Variant(QStringLiteral("FontStyleItalic"))},
        {DigitsPos, Variant(QStringLiteral("Числа под рисками"))}, {LLVS, Variant(QStringLiteral("4"))},
        {ZoneDialType, Variant(QStringLiteral("На рисках"))}, {NeedleStyle, Variant(QStringLiteral("Style_5"))},
        {CurrentValue, Variant(33.5f)}, {DISPID_KUV_CAPTION, Variant(QStringLiteral("Давление"))},
    };
    // The angles come before the red percentage in the list. A zone keeps its degrees, so a later
    // change of angle would alter the percentage; here 20 percent of 270 gives 54 degrees.
    for (const auto& k : changes) ASSERT_EQ(host.put(a, k.id, k.v), S_OK) << k.id;

    // The control's own exchange holds the base's properties only: loading it
    // changes none of the gauge's properties.
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    TestHost::Component& b = make();
    // Differs both from the default 260 and from the 80 set on the first gauge, so a load that
    // reset or copied the property would show.
    host.put(b, ValueTo, Variant(500.0f));
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    EXPECT_EQ(host.get(b, ValueTo).toFloat(), 500.0f);
    EXPECT_EQ(host.get(b, Style).toString(), QStringLiteral("Объемный"));

    // The project file's typed attributes: every property of the type information,
    // read from one control and set on the other in type-information order.
    const TypeInfo* info = a.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    int copied = 0;
    for (const VarDesc& v : info->vars) {
        // Leaves out the base's properties, which the exchange above carries.
        if (v.memid < 1 || v.memid > NeedleStyle) continue;
        // A percentage becomes degrees by the span at the moment of the put, so the angles have to
        // reach the second gauge before the zones do.
        ASSERT_EQ(host.put(b, v.memid, host.get(a, v.memid)), S_OK) << v.name.toStdString();
        ++copied;
    }
    // One for each id from 1 to NeedleStyle, so a property absent from the type information is
    // noticed.
    EXPECT_EQ(copied, 37);
    for (DISPID id = CurrentValue; id <= NeedleStyle; ++id) {
        const Variant va = host.get(a, id), vb = host.get(b, id);
        // Floats get a tolerance because the percentages pass through degrees and back; other
        // types must match exactly.
        if (va.vt() == VT_R4) EXPECT_NEAR(va.toFloat(), vb.toFloat(), 1e-4) << id;
        else EXPECT_EQ(va, vb) << id;
    }
    // Both gauges have the same rectangle, so equal properties must give equal pictures, pixel for
    // pixel.
    EXPECT_EQ(page(a), page(b));
}

} // namespace
