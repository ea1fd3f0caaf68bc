// The liquid-crystal indicator through the test host and its real module.
#include <component_rig.h>

#include <kuv/registry.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.TableLCDCtrl.1");

// The values are the dispatch identifiers used for property access and, for ID_RESETSTATE, for a
// method call. They must agree with the control's dispatch map, since put, get and call address
// members by number.
enum : DISPID {
    ID_RESETVALUE = 1, ID_RESETSTATE = 2, ID_INDVALUE = 3, ID_BACKCOLOR = 4, ID_TEXTCOLOR = 5, ID_TEXTSIZE = 6,
    ID_TEXTSTYLE = 7, ID_PRECISION = 8, ID_ENABLE = 9, ID_INACTIVECOLOR = 10, ID_INTEGERDIGITS = 11, ID_BOLDFONT = 12,
    ID_TEXTCHANGECOLOR = 13,
};

// COLORREF keeps red in the lowest byte, the reverse of QRgb. A control set to 0x0000FF therefore
// draws pixels that match qRgb(255, 0, 0).
constexpr std::int32_t kRed = 0x0000FF, kBlue = 0xFF0000;   // COLORREF

// The face at the default operator size (320 x 110, 40 points): with F = 40 the cells
// are 30 pixels wide, 50 apart, starting at x = 30; rows 15 to 45 lie between the top
// edge shading and the middle segment, so only the top and upper vertical segments
// (lit for "8", not for "-") fall there.
struct Band { int x0, x1; };
// Each band is a 30 pixel cell with 2 pixels of margin on both sides: the first cell, 30 to 60,
// gives 28 to 62. The first fraction cell starts at 210 and not at 30 + 3 * 50 = 180, so
// kFraction0 holds only while three integer places are set.
constexpr Band kPlace0{28, 62}, kFraction0{208, 242};
constexpr int kRow0 = 15, kRow1 = 45;

// Counts the pixels of a band whose three channels each lie less than 40 from the wanted colour,
// which lets softened edges count. Both limits are inclusive, so a band has 35 x 31 = 1085 pixels
// at most. (ox, oy) is the component's corner in the page image.
int countPixels(const QImage& img, int ox, int oy, Band b, QRgb colour) {
    int n = 0;
    for (int y = kRow0; y <= kRow1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) {
            const QColor c = img.pixelColor(ox + x, oy + y);
            const QColor want(colour);
            if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
                std::abs(c.blue() - want.blue()) < 40)
                ++n;
        }
    return n;
}

class TableLCD : public ::testing::Test {
protected:
    // Runs before each test, so the ProgID can be found when the test creates its first component.
    void SetUp() override { registerComponentModule(QStringLiteral("KuvTableLCD")); }

    // Creates an indicator in the operator view, or in the design view when operate is false. The
    // text and change colours are both 0 by default, so they are set apart here; otherwise changed
    // and unchanged places would look the same.
    TestHost::Component& lcd(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate);
        EXPECT_EQ(host.put(c, ID_TEXTCOLOR, Variant(kRed)), S_OK);
        EXPECT_EQ(host.put(c, ID_TEXTCHANGECOLOR, Variant(kBlue)), S_OK);
        return c;
    }

    // The page image after DrawInBuffer; the component sits at (left, top).
    QImage page(const TestHost::Component& c, int* left = nullptr, int* top = nullptr) {
        // Larger than the 320 x 110 face, so that white page remains around the component and
        // drawing outside its rectangle shows.
        QImage img(400, 200, QImage::Format_ARGB32);
        img.fill(QColor(Qt::white));
        // The method receives the address of the local image and draws into it, so the image has
        // to stay alive until the call returns.
        EXPECT_EQ(callMethod(c.dispatch(), DISPID_KUV_DRAWINBUFFER, nullptr, Address(&img)), S_OK);
        if (left) *left = host.get(c, DISPID_KUV_LEFT).toInt();
        if (top) *top = host.get(c, DISPID_KUV_TOP).toInt();
        return img;
    }

    // Draws the page anew on each call. A sum such as lit(red) + lit(blue) therefore looks at two
    // drawings of the same state, which works because drawing does not clear the change flags.
    int lit(const TestHost::Component& c, Band b, QRgb colour) {
        int left = 0, top = 0;
        const QImage img = page(c, &left, &top);
        return countPixels(img, left, top, b, colour);
    }

    TestHost host;
};

} // namespace

TEST_F(TableLCD, RegistersWithItsProgIdAndName) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("ЖК индикатор"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 1);
    auto& c = host.create(kProgId);
    // Only the start of the caption is compared, so text that follows the display name does not
    // matter.
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("ЖК индикатор")));
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 320);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 110);
    // Contacts are announced by the design-view instance.
    const auto& pins = announced(host, host.create(kProgId, false));
    // The map is keyed by contact number, starting at 1. The size is asserted first because at()
    // throws for a contact that was not announced.
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Число"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("Данные для отображения"));
    EXPECT_EQ(pins.at(1).contactType, IN_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    EXPECT_FLOAT_EQ(pins.at(1).x, 0.0f);
    EXPECT_FLOAT_EQ(pins.at(1).y, 0.5f);
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
}

TEST_F(TableLCD, NameLookupsAndTypeInformationKeepTheirOwnNames) {
    auto& c = host.create(kProgId);
    // The same name can mean different members in the two lookups: "Digits" is 8 through the
    // dispatch map but 11 through the type information. A -1 marks a name that the lookup in
    // question must refuse.
    struct Case { const char* name; DISPID map; DISPID lib; };
    const Case cases[] = {
        {"Digits", 8, 11},                      // the precision in the map, the integer places in the library
        {"Digits_", 11, -1},
        {"Precision", -1, 8},
        {"ResetValue", 1, 1},                   // names compare case-insensitively
        {"ResetState", 2, 2},
        {"TextStyle", 7, -1},                   // not in the type library
        {"IndValue", 3, 3},
        {"BoldFont", 12, 12},
        {"TextChangeColor", 13, 13},
    };
    const TypeInfo* ti = c.dispatch()->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    for (const Case& k : cases) {
        // Cleared before each lookup, so that an identifier left by the preceding name cannot
        // satisfy the comparison.
        DISPID id = -1;
        const HRESULT hm = c.dispatch()->GetIDsOfNames(QString::fromLatin1(k.name), &id);
        if (k.map < 0) EXPECT_EQ(hm, DISP_E_UNKNOWNNAME) << k.name;
        else EXPECT_EQ(id, k.map) << k.name;
        id = -1;
        const HRESULT hl = ti->GetIDsOfNames(QString::fromLatin1(k.name), &id);
        if (k.lib < 0) EXPECT_EQ(hl, DISP_E_UNKNOWNNAME) << k.name;
        else EXPECT_EQ(id, k.lib) << k.name;
    }
    struct Doc { DISPID id; const char* name; const char* help; };
    const Doc docs[] = {
        {1, "resetValue", "Сброс в Нуль"},
        {2, "resetState", "Сброс в неопределённость"},
        {8, "Precision", "Точность:1;0.1;0.01;0.001;0.0001;0.00001;0.000001;"},
        {11, "Digits", "Цифр до запятой:1;2;3;4;5;6;"},
    };
    for (const Doc& d : docs) {
        QString name, doc;
        ASSERT_EQ(ti->GetDocumentation(d.id, &name, &doc), S_OK) << d.id;
        EXPECT_EQ(name, QString::fromLatin1(d.name));
        // The help texts are Cyrillic and need UTF-8 decoding, while the member names above are
        // plain ASCII and can go through Latin-1.
        EXPECT_EQ(doc, QString::fromUtf8(d.help));
    }
}

TEST_F(TableLCD, DefaultsAndChoiceProperties) {
    auto& c = host.create(kProgId);
    // As a COLORREF this is red 7F, green 7F and blue 0, which the pixel tests below meet as
    // QColor(0x7F, 0x7F, 0x00).
    EXPECT_EQ(host.get(c, ID_BACKCOLOR).toInt(), 0x007F7F);
    EXPECT_EQ(host.get(c, ID_TEXTCOLOR).toInt(), 0);
    EXPECT_EQ(host.get(c, ID_TEXTSIZE).toInt(), 40);
    EXPECT_EQ(host.get(c, ID_TEXTSTYLE).toString(), QStringLiteral("FontStyleBoldItalic"));
    EXPECT_EQ(host.get(c, ID_PRECISION).toString(), QStringLiteral("0.01"));
    EXPECT_EQ(host.get(c, ID_ENABLE).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(host.get(c, ID_INACTIVECOLOR).toInt(), 0xC0C0C0);
    EXPECT_EQ(host.get(c, ID_INTEGERDIGITS).toString(), QStringLiteral("3"));
    EXPECT_EQ(host.get(c, ID_BOLDFONT).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(host.get(c, ID_TEXTCHANGECOLOR).toInt(), 0);

    // The order of the precision rows matters. "0,1" follows "0.000001", so reading back "0.01"
    // shows that an unknown text selects the default and does not keep the value before it. For
    // the integer digits an unknown text selects "1".
    struct Case { DISPID id; const char* set; const char* got; };
    const Case cases[] = {
        {ID_PRECISION, "0.001", "0.001"}, {ID_PRECISION, "1", "1"}, {ID_PRECISION, "0.000001", "0.000001"},
        {ID_PRECISION, "0,1", "0.01"}, {ID_PRECISION, "", "0.01"},
        {ID_INTEGERDIGITS, "5", "5"}, {ID_INTEGERDIGITS, "6", "6"}, {ID_INTEGERDIGITS, "1", "1"},
        {ID_INTEGERDIGITS, "7", "1"}, {ID_INTEGERDIGITS, "0", "1"}, {ID_INTEGERDIGITS, "2", "2"},
    };
    for (const Case& k : cases) {
        // A text that is not among the choices is still accepted with S_OK; the replacement is
        // visible only through the getter.
        EXPECT_EQ(host.put(c, k.id, Variant(QString::fromLatin1(k.set))), S_OK);
        EXPECT_EQ(host.get(c, k.id).toString(), QString::fromLatin1(k.got)) << k.id << " " << k.set;
    }

    // Every setter marks the control modified except the change colour's.
    host.put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    host.put(c, ID_TEXTCHANGECOLOR, Variant(std::int32_t(0x123456)));
    EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 0);
    // This is the colour already in place, so the flag has to be set by the act of writing and not
    // by a difference in value.
    host.put(c, ID_BACKCOLOR, Variant(std::int32_t(0x007F7F)));
    EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 1);
}

TEST_F(TableLCD, AValueOnContactOneChangesTheFace) {
    auto& c = lcd();
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    EXPECT_EQ(lit(c, kPlace0, red) + lit(c, kPlace0, blue), 0) << "a new control shows dashes";

    // Going from dashes to digits changes each place, so the whole number is drawn in the change
    // colour.
    host.sendFloat(c, 1, 888.88f);
    EXPECT_GT(lit(c, kPlace0, blue), 40) << "every place changed: the change colour";
    EXPECT_GT(lit(c, kFraction0, blue), 40);
    EXPECT_EQ(lit(c, kPlace0, red), 0);

    // Sending the same value again clears the flags, because each update compares with the digits
    // of the one before.
    host.sendFloat(c, 1, 888.88f);
    EXPECT_GT(lit(c, kPlace0, red), 40) << "unchanged places: the text colour";
    EXPECT_EQ(lit(c, kPlace0, blue), 0);

    // Only the first fraction place moves.
    host.sendFloat(c, 1, 888.08f);
    // The digit goes from 8 to 0. A 0 lights the segments of an 8 except the middle pair 11 and
    // 12, so the upper rows of this band stay lit and only their colour tells of the change.
    EXPECT_GT(lit(c, kFraction0, blue), 20);
    EXPECT_GT(lit(c, kPlace0, red), 40);

    host.call(c, ID_RESETSTATE, {});
    EXPECT_EQ(lit(c, kPlace0, red) + lit(c, kPlace0, blue), 0) << "reset to dashes";
}

TEST_F(TableLCD, MinusBarAndGround) {
    auto& c = lcd();
    host.put(c, ID_INACTIVECOLOR, Variant(std::int32_t(0x00FF00)));   // green
    int left = 0, top = 0;
    // The minus bar after the first place: (g/2, mid - g/2, 2g, g) = (5, 50, 20, 10).
    auto bar = [&] { return page(c, &left, &top).pixelColor(left + 15, top + 55); };
    // x = 70 lies in the gap between the first cell, 30 to 60, and the second, which starts at 80.
    // No segment covers it, so the pixel shows the ground colour.
    auto ground = [&] { return page(c, &left, &top).pixelColor(left + 70, top + 20); };
    EXPECT_EQ(ground(), QColor(0x7F, 0x7F, 0x00));

    // Three digits fill the three places and the sign needs the separate bar. With -5.25 the
    // places read "-05", so the bar must go out again.
    host.sendFloat(c, 1, -123.4f);
    EXPECT_EQ(bar(), QColor(255, 0, 0)) << "lit when the places leave no room for the sign";
    host.sendFloat(c, 1, -5.25f);
    EXPECT_NE(bar(), QColor(255, 0, 0)) << "the first place shows the sign";

    // The value stays 1.0 through this sequence and only the type code varies, so a change of
    // ground colour comes from the code alone.
    host.sendValue(c, 1, floatBits(1.0f), VT_KUV_FLOAT_BAD);
    EXPECT_EQ(ground(), QColor(0, 255, 0)) << "type 7: the inactive colour";
    host.sendValue(c, 1, floatBits(1.0f), VT_KUV_FLOAT);
    EXPECT_EQ(ground(), QColor(0x7F, 0x7F, 0x00));
    host.sendValue(c, 1, floatBits(1.0f), VT_KUV_FLOAT_UNCERTAIN);
    EXPECT_EQ(ground(), QColor(0, 255, 0)) << "type 8";
    // Sent straight after type 8, while the ground is green. Following a plain float instead, it
    // could not show that this type leaves the earlier state standing.
    host.sendValue(c, 1, floatBits(1.0f), VT_KUV_LONG);
    EXPECT_EQ(ground(), QColor(0, 255, 0)) << "type 0 leaves the state";
    host.sendFloat(c, 1, 1.0f);
    host.put(c, ID_ENABLE, Variant(false));
    EXPECT_EQ(ground(), QColor(0, 255, 0)) << "not enabled";
}

TEST_F(TableLCD, ValuesThatAreNotFiniteDrawDashes) {
    auto& c = lcd();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // Walks 3 x 3 x 3 combinations, covering the smallest and largest number of places on both
    // sides of the point.
    for (const char* digits : {"1", "3", "6"})
        for (const char* precision : {"1", "0.01", "0.000001"})
            for (float v : bad) {
                host.put(c, ID_INTEGERDIGITS, Variant(QString::fromLatin1(digits)));
                host.put(c, ID_PRECISION, Variant(QString::fromLatin1(precision)));
                // Puts real digits on the face first, so that the dashes have something to
                // replace. An 8 lights the sampled rows and a dash does not, hence the expected
                // count of 0.
                host.sendFloat(c, 1, 888.0f);
                host.sendFloat(c, 1, v);
                EXPECT_EQ(lit(c, kPlace0, qRgb(255, 0, 0)) + lit(c, kPlace0, qRgb(0, 0, 255)), 0)
                    << v << " with " << digits << " and " << precision;
                // The property path takes the value as it is: the getter answers a NaN or an
                // infinity, although the face shows dashes.
                host.put(c, ID_INDVALUE, Variant(v));
                EXPECT_TRUE(std::isnan(host.get(c, ID_INDVALUE).toFloat()) || std::isinf(host.get(c, ID_INDVALUE).toFloat()));
            }
    host.sendFloat(c, 1, 8.0f);
    // With six places 8.0 reads 000008, and the repeated send leaves its places unflagged.
    // Dropping to one place then puts an 8 in the first cell, which counts as a change and is
    // drawn in blue.
    host.sendFloat(c, 1, 8.0f);
    host.put(c, ID_INTEGERDIGITS, Variant(QStringLiteral("1")));
    host.sendFloat(c, 1, 8.0f);
    EXPECT_GT(lit(c, kPlace0, qRgb(0, 0, 255)), 40) << "a finite value shows again";
}

TEST_F(TableLCD, TheDesignViewKeepsItsDashes) {
    auto& c = lcd(false);
    // Taken before any value arrives. QImage compares by content, so a single differing pixel
    // would fail the test.
    const QImage before = page(c);
    // Both ways in are tried, the contact here and the property on the next line, since either
    // could reach the digits.
    host.sendFloat(c, 1, 888.0f);
    host.put(c, ID_INDVALUE, Variant(888.0f));
    EXPECT_EQ(page(c), before) << "the digit update runs only in the operator view";
}

TEST_F(TableLCD, DrawInBufferComposesAtTheComponentsPlace) {
    auto& c = lcd();
    host.put(c, DISPID_KUV_LEFT, Variant(std::uint32_t(40)));
    host.put(c, DISPID_KUV_TOP, Variant(std::uint32_t(30)));
    int left = 0, top = 0;
    // At (40, 30) the face covers x 40 to 359 and y 30 to 139. The 400 x 200 page leaves room on
    // each side for the probes, such as x = 40 + 322 = 362 on the right.
    const QImage img = page(c, &left, &top);
    ASSERT_EQ(left, 40);
    ASSERT_EQ(top, 30);
    EXPECT_EQ(img.pixelColor(left + 70, top + 20), QColor(0x7F, 0x7F, 0x00));
    EXPECT_EQ(img.pixelColor(left - 2, top + 20), QColor(Qt::white)) << "left of the component";
    EXPECT_EQ(img.pixelColor(left + 70, top - 2), QColor(Qt::white)) << "above it";
    EXPECT_EQ(img.pixelColor(left + 322, top + 20), QColor(Qt::white)) << "right of it";
}

TEST_F(TableLCD, PersistenceRoundTrip) {
    auto& a = host.create(kProgId);
    PropertyBag defaults;
    ASSERT_EQ(persist(a)->Save(defaults), S_OK);
    EXPECT_EQ(defaults.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The names are the keys under which the state is stored, so they must match letter for letter
    // or saved documents lose those values. Colours are kept as COLORREF numbers: 32639 is 0x7F7F
    // and 12632256 is 0xC0C0C0. The precision text "0.01" is stored as the number 2.
    struct Stored { const char* name; Variant value; };
    const Stored stored[] = {
        {"Цвет Фона", Variant(std::int32_t(32639))}, {"Цвет текста", Variant(std::int32_t(0))},
        {"Точность", Variant(std::int32_t(2))}, {"Размер цифр", Variant(std::int32_t(40))},
        {"Стиль текста", Variant(QStringLiteral("FontStyleBoldItalic"))}, {"Активность", Variant(true)},
        {"Цвет текста в неактивном состоянии", Variant(std::int32_t(12632256))},
        {"Цифр до запятой", Variant(std::int32_t(3))}, {"Цифр после запятой", Variant(std::int32_t(2))},
        {"Жирный шрифт", Variant(true)}, {"Цвет измененного разряда", Variant(std::int32_t(0))},
    };
    for (const Stored& s : stored) {
        const Variant* v = defaults.find(QString::fromUtf8(s.name));
        ASSERT_NE(v, nullptr) << s.name;
        EXPECT_EQ(*v, s.value) << s.name;
    }

    // Each value differs from the control's default, so a property that was not saved or not
    // loaded shows up as a mismatch in the second control.
    const std::vector<std::pair<DISPID, Variant>> props = {
        {ID_BACKCOLOR, Variant(std::int32_t(0x102030))}, {ID_TEXTCOLOR, Variant(std::int32_t(0x405060))},
        {ID_TEXTSIZE, Variant(std::int16_t(30))}, {ID_TEXTSTYLE, Variant(QStringLiteral("bold"))},
        {ID_PRECISION, Variant(QStringLiteral("0.0001"))}, {ID_ENABLE, Variant(false)},
        {ID_INACTIVECOLOR, Variant(std::int32_t(0x708090))}, {ID_INTEGERDIGITS, Variant(QStringLiteral("5"))},
        {ID_BOLDFONT, Variant(false)}, {ID_TEXTCHANGECOLOR, Variant(std::int32_t(0xA0B0C0))},
    };
    for (const auto& [id, v] : props) ASSERT_EQ(host.put(a, id, v), S_OK) << id;
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    auto& b = host.create(kProgId);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    for (const auto& [id, v] : props) EXPECT_EQ(host.get(b, id), host.get(a, id)) << id;
    EXPECT_EQ(host.get(b, ID_TEXTSIZE).toInt(), 30);
    EXPECT_EQ(host.get(b, ID_TEXTSTYLE).toString(), QStringLiteral("bold"));

    // State of a version below 0x10000 keeps the defaults.
    PropertyBag older = bag;
    // 0xFFFF is the last version below the limit. Loading still answers S_OK, but the other
    // entries in the bag, such as five integer places, must not be taken over.
    older.set(QStringLiteral("_Version"), Variant(std::uint32_t(0xFFFF)));
    auto& o = host.create(kProgId);
    ASSERT_EQ(persist(o)->Load(older), S_OK);
    EXPECT_EQ(host.get(o, ID_INTEGERDIGITS).toString(), QStringLiteral("3"));
    EXPECT_EQ(host.get(o, ID_BACKCOLOR).toInt(), 0x007F7F);
}

TEST_F(TableLCD, StoredDigitCountsOutsideTheTablesAreClamped) {
    // The fraction count appears as a precision text: 3 places read "0.001" and 0 places read "1".
    // The clamped counts have to come out of the getters, so -1 also reads "1".
    struct Case { std::int32_t integer, fraction; const char* integerText; const char* precisionText; };
    const Case cases[] = {
        {99, 99, "6", "0.000001"},
        {7, 7, "6", "0.000001"},
        {0, -1, "1", "1"},
        {-2147483647 - 1, -2147483647 - 1, "1", "1"},
        {2147483647, 2147483647, "6", "0.000001"},
        {4, 3, "4", "0.001"},
    };
    auto& a = host.create(kProgId);
    PropertyBag bag;
    // A complete bag from a default control is the base, so only the two counts replaced below
    // differ from a valid state.
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    for (const Case& k : cases) {
        bag.set(QStringLiteral("Цифр до запятой"), Variant(k.integer));
        bag.set(QStringLiteral("Цифр после запятой"), Variant(k.fraction));
        auto& b = lcd();
        ASSERT_EQ(persist(b)->Load(bag), S_OK);
        EXPECT_EQ(host.get(b, ID_INTEGERDIGITS).toString(), QString::fromLatin1(k.integerText)) << k.integer;
        EXPECT_EQ(host.get(b, ID_PRECISION).toString(), QString::fromLatin1(k.precisionText)) << k.fraction;
        // Drawing after each value runs the digit code with the loaded counts: more digits than
        // places, a sign, and dashes. There is no expectation on the pixels; the point is that
        // each drawing completes.
        for (float v : {123456.75f, -1.5f, std::numeric_limits<float>::quiet_NaN()}) {
            host.sendFloat(b, 1, v);
            page(b);
        }
    }
}

TEST_F(TableLCD, BadSizesDrawSafely) {
    auto& c = lcd();
    host.sendFloat(c, 1, 123.45f);
    // Zero, negative, tiny and far too large sizes are all accepted by the setter, so the drawing
    // code has to cope with cells of no width as well as cells larger than the face.
    for (std::int16_t size : {std::int16_t(0), std::int16_t(-5), std::int16_t(1), std::int16_t(400)}) {
        ASSERT_EQ(host.put(c, ID_TEXTSIZE, Variant(size)), S_OK);
        page(c);
    }
    host.put(c, DISPID_KUV_WIDTH, Variant(std::uint32_t(1)));
    host.put(c, DISPID_KUV_HEIGHT, Variant(std::uint32_t(1)));
    // Goes back to the usual digit size after the face has shrunk to one pixel, so that here it is
    // the component's area and not the text size that is extreme.
    host.put(c, ID_TEXTSIZE, Variant(std::int16_t(40)));
    page(c);
}
