// The digital indicator through the test host and its real module. Its text is
// checked on the painted face: two roads to the same text paint the same pixels.
#include <component_rig.h>

#include <kuv/registry.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.TableCtrl.1");

// NameLookupsAndTypeInformation checks most of these numbers as plain literals against the
// published names, so a renumbering in the module shows up there as well as in the property tests.
enum : DISPID {
    ID_RESETVALUE = 1, ID_INDVALUE = 2, ID_BACKCOLOR = 3, ID_TEXTCOLOR = 4, ID_TEXTSIZE = 5, ID_TEXTSTYLE = 6,
    ID_DIGITS = 7, ID_ENABLE = 8, ID_INACTIVECOLOR = 9, ID_VALUETYPE = 10,
};

// The red byte is the lowest one, so 0x0000FF is the colour that red() looks for as QColor(255, 0,
// 0), and 0xFF0000 is the one blue() looks for.
constexpr std::int32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhiteRef = 0xFFFFFF;   // COLORREF
// ValueType takes these texts exactly as spelled. A lower-case first letter is enough to miss the
// match and fall back to decimal.
const QString kOctal = QStringLiteral("Восьмеричный"), kDecimal = QStringLiteral("Десятичный"),
              kHex = QStringLiteral("Шестнадцатеричный");

// A new fixture, and with it a new host, is made for each test. Tests keep using a component
// reference after creating further components, for example across faceOfDouble, so the host has to
// keep earlier components alive and in place.
class Table : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvTable")); }

    // An indicator wide enough for 64-bit texts: red text, blue when inactive, on white.
    TestHost::Component& table(bool operate = true) {
        // With operate false the host makes the design-view instance. The default is the running
        // one, which takes values on its contacts.
        TestHost::Component& c = host.create(kProgId, operate);
        EXPECT_EQ(host.put(c, DISPID_KUV_WIDTH, Variant(std::uint32_t(300))), S_OK);
        EXPECT_EQ(host.put(c, DISPID_KUV_HEIGHT, Variant(std::uint32_t(40))), S_OK);
        host.put(c, ID_TEXTCOLOR, Variant(kRed));
        host.put(c, ID_INACTIVECOLOR, Variant(kBlue));
        host.put(c, ID_BACKCOLOR, Variant(kWhiteRef));
        return c;
    }

    // The component's part of the page image after DrawInBuffer.
    QImage face(const TestHost::Component& c) {
        // The canvas must hold the component's whole rectangle, 300 by 40 at its Left and Top.
        // QImage::copy fills whatever lies outside the source with zero pixels, so a larger or
        // shifted component could lose part of its text in the comparison.
        QImage img(420, 120, QImage::Format_ARGB32);
        // The grey is far enough from both text colours that pixels the component leaves unpainted
        // count neither as red nor as blue.
        img.fill(QColor(Qt::gray));
        EXPECT_EQ(callMethod(c.dispatch(), DISPID_KUV_DRAWINBUFFER, nullptr, Address(&img)), S_OK);
        const int left = host.get(c, DISPID_KUV_LEFT).toInt(), top = host.get(c, DISPID_KUV_TOP).toInt();
        // Cutting at the component's own Left and Top removes its place on the page from the
        // result. That lets the faces of two different components be compared pixel by pixel, as
        // long as their sizes agree.
        return img.copy(left, top, host.get(c, DISPID_KUV_WIDTH).toInt(), host.get(c, DISPID_KUV_HEIGHT).toInt());
    }

    // Pixels near a colour (text pixels are anti-aliased at their edges).
    static int count(const QImage& img, QColor want) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // The limit is strict on each channel. Against pure red, (255, 59, 59) counts and
                // (255, 60, 60) does not, so a half-blended edge pixel on white, about (255, 128,
                // 128), is left out. White fails too, and no pixel can count as both red and blue.
                if (std::abs(c.red() - want.red()) < 60 && std::abs(c.green() - want.green()) < 60 &&
                    std::abs(c.blue() - want.blue()) < 60)
                    ++n;
            }
        return n;
    }
    static int red(const QImage& img) { return count(img, QColor(255, 0, 0)); }
    static int blue(const QImage& img) { return count(img, QColor(0, 0, 255)); }

    // The face showing a double through contact 3 (decimal, precision by name).
    QImage faceOfDouble(double v, const QString& digits) {
        // The reference is a fresh component with ValueType at its decimal default and Enable on,
        // so nothing done to the component under test reaches it. Tests can therefore call this in
        // the middle of a sequence.
        TestHost::Component& ref = table();
        host.put(ref, ID_DIGITS, Variant(digits));
        host.sendDouble(ref, 3, v);
        return face(ref);
    }

    TestHost host;
};

ValueRecord int64Record(std::int64_t v) {
    ValueRecord r;
    r.type = RECORD_INT64;
    r.payload.i64 = v;
    return r;
}

} // namespace

TEST_F(Table, RegistersWithItsProgIdContactsAndSize) {
    // The result is dereferenced right below, so a missing registration has to stop the test here.
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Цифровой индикатор"));
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 1);
    auto& c = host.create(kProgId);
    // Only the beginning is compared, which leaves room for a suffix that tells instances apart.
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Цифровой индикатор")));
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 100);
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 40);
    EXPECT_EQ(host.get(c, DISPID_KUV_QUEONRUN).toInt(), 3);
    // Contacts are announced by the design-view instance.
    const auto& pins = announced(host, host.create(kProgId, false));
    // The entries are looked up by contact number, starting at 1. With three of them, at(3) is the
    // last contact and not a position past the end.
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Число"));
    EXPECT_EQ(pins.at(1).contactType, IN_SIGNAL);
    EXPECT_EQ(pins.at(1).valueKind, VALUE_FLOAT);
    EXPECT_FLOAT_EQ(pins.at(1).y, 1.0f / 3);
    EXPECT_EQ(pins.at(2).contactType, IN_MANAGE);
    EXPECT_EQ(pins.at(3).name, QStringLiteral("Число"));
    EXPECT_EQ(pins.at(3).description, QStringLiteral("Данные для отображения"));
    EXPECT_EQ(pins.at(3).contactType, IN_DOUBLE);
    EXPECT_EQ(pins.at(3).valueKind, 14);
    EXPECT_FLOAT_EQ(pins.at(3).x, 0.0f);
    EXPECT_FLOAT_EQ(pins.at(3).y, 2.0f / 3);
}

TEST_F(Table, NameLookupsAndTypeInformation) {
    auto& c = host.create(kProgId);
    const TypeInfo* ti = c.dispatch()->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    struct Case { const char* name; DISPID id; VARTYPE vt; const char* help; };
    // The ids are literals here, not the enum above. VT_EMPTY marks resetValue as a method: it has
    // a name and a help text but no variable type to compare.
    const Case cases[] = {
        {"resetValue", 1, VT_EMPTY, "Сброс в Нуль"},
        {"IndValue", 2, VT_R4, "Отображаемое значение"},
        {"BackColor", 3, VT_I4, ""},
        {"TextSize", 5, VT_I2, ""},
        {"TextStyle", 6, VT_BSTR, "Стиль текста:FontStyleRegular;FontStyleBold;FontStyleItalic;FontStyleBoldItalic;"
                                  "FontStyleUnderline;FontStyleStrikeout;"},
        {"Digits", 7, VT_BSTR, "Точность:1;0.1;0.01;0.001;0.0001;0.00001;0.000001;"},
        {"Enable", 8, VT_BOOL, "Активен/Неактивен"},
        {"InactiveColor", 9, VT_I4, ""},
        {"ValueType", 10, VT_BSTR, "Формат отображения числа:Восьмеричный;Десятичный;Шестнадцатеричный;"},
    };
    for (const Case& k : cases) {
        // The id is set to -1 before each of the two lookups. Otherwise the number found through
        // the dispatch interface could hide a type information lookup that returns S_OK without
        // writing one.
        DISPID id = -1;
        EXPECT_EQ(c.dispatch()->GetIDsOfNames(QString::fromLatin1(k.name), &id), S_OK) << k.name;
        EXPECT_EQ(id, k.id) << k.name;
        id = -1;
        EXPECT_EQ(ti->GetIDsOfNames(QString::fromLatin1(k.name), &id), S_OK) << k.name;
        EXPECT_EQ(id, k.id) << k.name;
        QString name, doc;
        ASSERT_EQ(ti->GetDocumentation(k.id, &name, &doc), S_OK) << k.name;
        EXPECT_EQ(name, QString::fromLatin1(k.name));
        // Help texts hold Cyrillic and need the UTF-8 conversion, while the member names are plain
        // ASCII.
        EXPECT_EQ(doc, QString::fromUtf8(k.help)) << k.name;
        if (k.vt != VT_EMPTY) {
            // Without the flag, a property absent from vars would pass, because the comparison
            // inside the loop would not run for it.
            bool found = false;
            for (const VarDesc& v : ti->vars)
                if (v.memid == k.id) { found = true; EXPECT_EQ(v.vt, k.vt) << k.name; }
            EXPECT_TRUE(found) << k.name;
        }
    }
}

TEST_F(Table, ChoicePropertiesAndDefaults) {
    auto& c = host.create(kProgId);
    // 0x7F7F is red 7F, green 7F and blue 0. The same colour appears as the decimal 32639 in the
    // persistence test and as QColor(0x7F, 0x7F, 0x00) in the drawing test.
    EXPECT_EQ(host.get(c, ID_BACKCOLOR).toInt(), 0x7F7F);
    EXPECT_EQ(host.get(c, ID_TEXTCOLOR).toInt(), 0);
    EXPECT_EQ(host.get(c, ID_INACTIVECOLOR).toInt(), 0xC0C0C0);
    EXPECT_EQ(host.get(c, ID_TEXTSIZE).toInt(), 14);
    EXPECT_EQ(host.get(c, ID_TEXTSTYLE).toString(), QStringLiteral("FontStyleBoldItalic"));
    EXPECT_EQ(host.get(c, ID_DIGITS).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(host.get(c, ID_ENABLE).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(host.get(c, ID_VALUETYPE).toString(), kDecimal);

    struct Case { DISPID id; QString set, got; };
    // The rows run in order on one component, and the value before a bad one matters. "2" follows
    // "1" and reads back as "0.1", so an unknown choice goes to the default and does not keep the
    // old setting. The lower-case octal name follows the real one for the same reason.
    const Case cases[] = {
        {ID_DIGITS, QStringLiteral("0.001"), QStringLiteral("0.001")},
        {ID_DIGITS, QStringLiteral("1"), QStringLiteral("1")},
        {ID_DIGITS, QStringLiteral("2"), QStringLiteral("0.1")},
        {ID_VALUETYPE, kHex, kHex},
        {ID_VALUETYPE, kOctal, kOctal},
        {ID_VALUETYPE, QStringLiteral("восьмеричный"), kDecimal},
        {ID_VALUETYPE, QString(), kDecimal},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(host.put(c, k.id, Variant(k.set)), S_OK);
        EXPECT_EQ(host.get(c, k.id).toString(), k.got) << k.set.toStdString();
    }
    // Enable keeps 0 and 13 and turns anything else into -1.
    struct EnableCase { std::int32_t set; bool reads; };
    for (const EnableCase& k : {EnableCase{0, false}, EnableCase{13, true}, EnableCase{5, true}, EnableCase{-1, true}}) {
        EXPECT_EQ(host.put(c, ID_ENABLE, Variant(k.set)), S_OK);
        // Reading gives a boolean, so 13 and -1 look alike here. That 13 itself is kept shows in
        // the stored value that PersistenceRoundTripAndGroups checks.
        EXPECT_EQ(host.get(c, ID_ENABLE).boolVal() != 0, k.reads) << k.set;
    }
}

TEST_F(Table, AValueOnContactOneChangesTheFace) {
    auto& c = table();
    const QImage blank = face(c);
    EXPECT_GT(red(blank), 0) << "\"* * *\" at first";
    host.sendFloat(c, 1, 42.5f);
    const QImage shown = face(c);
    EXPECT_NE(shown, blank);
    // Both faces use the text colour, so the number is told from the stars by its larger count of
    // red pixels.
    EXPECT_GT(red(shown), red(blank));
    EXPECT_EQ(blue(shown), 0);
    EXPECT_FLOAT_EQ(host.get(c, ID_INDVALUE).toFloat(), 42.5f);
    // 42.5 is exact both as a float and as a double, so the two contacts have the same number to
    // format and no rounding can separate the pictures.
    EXPECT_EQ(face(c), faceOfDouble(42.5, QStringLiteral("0.1"))) << "contacts 1 and 3 show one text";

    // Type 0 is a 32-bit integer, any other type a float's bits.
    host.sendLong(c, 1, 7);
    EXPECT_EQ(face(c), faceOfDouble(7.0, QStringLiteral("0.1")));
    // The bits of 7.0f are 0x40E00000. Taken as an integer they would show 1088421888, so the
    // match with 7.0 depends on type 77 being read as a float.
    host.sendValue(c, 1, floatBits(7.0f), 77);
    EXPECT_EQ(face(c), faceOfDouble(7.0, QStringLiteral("0.1")));
}

TEST_F(Table, FormatsOnTheFace) {
    struct Case { const char* what; QString format, digits; double value; double decimalTwin; };
    // Each value in its format paints what its decimal twin paints with no places.
    const Case cases[] = {
        {"precision 0.01", kDecimal, QStringLiteral("0.01"), 3.14159, 0},
        {"octal 3.9 shows 3", kOctal, QStringLiteral("0.01"), 3.9, 3},
        {"octal 8 shows 10", kOctal, QStringLiteral("0.1"), 8, 10},
        {"octal 1e10 shows 20000000000", kOctal, QStringLiteral("0.1"), 1e10, 20000000000.0},
        {"octal -1 shows 37777777777", kOctal, QStringLiteral("0.1"), -1, 37777777777.0},
    };
    for (const Case& k : cases) {
        auto& c = table();
        // The format is set before Digits and before the value, because a change of ValueType
        // alone leaves the text as it was.
        host.put(c, ID_VALUETYPE, Variant(k.format));
        host.put(c, ID_DIGITS, Variant(k.digits));
        host.sendDouble(c, 3, k.value);
        // The decimal row does not use decimalTwin. It is compared with 3.14 at two places and
        // must differ from 3.1 at one place, which shows that the precision really reaches the
        // picture.
        if (k.format == kDecimal) {
            EXPECT_EQ(face(c), faceOfDouble(3.14, QStringLiteral("0.01"))) << k.what;
            EXPECT_NE(face(c), faceOfDouble(3.1, QStringLiteral("0.1"))) << k.what;
        } else {
            EXPECT_EQ(face(c), faceOfDouble(k.decimalTwin, QStringLiteral("1"))) << k.what;
        }
    }
    // Hexadecimal: truncation toward zero, the 32-bit two's complement, -2^31 outside the range.
    struct Same { double a, b; };
    // Hexadecimal text may contain letters that a decimal twin cannot paint, so two hexadecimal
    // components are compared with each other. For example -1.5 truncates to -1 and both show
    // ffffffff, while 1e10 and -1e10 are both out of range and show 80000000.
    const Same same[] = {{-1.5, -1.0}, {1e10, -1e10}, {1e10, 2147483648.0}, {1e300, -2147483648.0}, {255.9, 255.0}};
    for (const Same& s : same) {
        auto& a = table();
        auto& b = table();
        host.put(a, ID_VALUETYPE, Variant(kHex));
        host.put(b, ID_VALUETYPE, Variant(kHex));
        host.sendDouble(a, 3, s.a);
        host.sendDouble(b, 3, s.b);
        EXPECT_EQ(face(a), face(b)) << s.a << " and " << s.b;
    }
    // The pairs above would also match if the hexadecimal face were the same for every value.
    // These two neighbours, on either side of the 32-bit limit, must differ.
    auto& a = table();
    host.put(a, ID_VALUETYPE, Variant(kHex));
    host.sendDouble(a, 3, 2147483647.0);
    auto& b = table();
    host.put(b, ID_VALUETYPE, Variant(kHex));
    host.sendDouble(b, 3, 2147483648.0);
    EXPECT_NE(face(a), face(b)) << "7fffffff and 80000000";
}

TEST_F(Table, SixtyFourBitRecords) {
    // 2^40 does not fit in 32 bits, so the 32-bit path could not show it. It equals 2 * 8^13 and
    // 16^10, so its octal and hexadecimal texts contain decimal digits only and can have decimal
    // twins. It is also exact as a double.
    const std::int64_t big = std::int64_t(1) << 40;
    const ValueRecord rec = int64Record(big);
    struct Case { QString format; double decimalTwin; };
    const Case cases[] = {
        {kDecimal, 1099511627776.0}, {kOctal, 20000000000000.0}, {kHex, 10000000000.0},
    };
    for (const Case& k : cases) {
        auto& c = table();
        host.put(c, ID_VALUETYPE, Variant(k.format));
        host.sendRecord(c, 1, &rec);
        const QImage shown = face(c);
        EXPECT_EQ(shown, faceOfDouble(k.decimalTwin, QStringLiteral("1"))) << k.format.toStdString();
        // resetValue and IndValue change the shown value, not the integer's text.
        host.call(c, ID_RESETVALUE, {});
        host.put(c, ID_INDVALUE, Variant(5.0f));
        // The integer is held apart from the shown value. IndValue reads 5 afterwards, yet the
        // face still carries the text of the integer.
        EXPECT_EQ(face(c), shown);
        EXPECT_FLOAT_EQ(host.get(c, ID_INDVALUE).toFloat(), 5.0f);
        // A value of another kind leaves the integer path.
        host.sendFloat(c, 1, 5.0f);
        host.put(c, ID_VALUETYPE, Variant(kDecimal));
        host.put(c, ID_DIGITS, Variant(QStringLiteral("1")));
        EXPECT_EQ(face(c), faceOfDouble(5.0, QStringLiteral("1")));
    }
    // Contact 3 takes records too; contact 2 does not.
    auto& c = table();
    host.put(c, ID_DIGITS, Variant(QStringLiteral("1")));
    host.sendRecord(c, 3, &rec);
    EXPECT_EQ(face(c), faceOfDouble(1099511627776.0, QStringLiteral("1")));
    const ValueRecord small = int64Record(3);
    // Contact 2 is the IN_MANAGE contact. If it took the record, the face would change from
    // 1099511627776 to 3.
    host.sendRecord(c, 2, &small);
    EXPECT_EQ(face(c), faceOfDouble(1099511627776.0, QStringLiteral("1")));
}

TEST_F(Table, ValueRecordsOfEachType) {
    auto rec = [](std::uint32_t type) { ValueRecord r; r.type = type; return r; };
    struct Case { const char* what; ValueRecord record; double shows; };
    std::vector<Case> cases;
    // Each row starts from a new record, so no bits of an earlier payload remain beside a narrower
    // one.
    ValueRecord r = rec(RECORD_LONG); r.payload.i32 = -12; cases.push_back({"long", r, -12});
    r = rec(RECORD_STAMPED_LONG); r.payload.i32 = 9; cases.push_back({"stamped long", r, 9});
    r = rec(RECORD_FLOAT); r.payload.f32 = 2.5f; cases.push_back({"float", r, 2.5});
    r = rec(RECORD_STAMPED_VALUE); r.payload.f32 = 1.5f; cases.push_back({"stamped value", r, 1.5});
    r = rec(RECORD_DOUBLE); r.payload.f64 = 123456.75; cases.push_back({"double", r, 123456.75});
    r = rec(RECORD_STAMPED_DOUBLE); r.payload.f64 = -0.25; cases.push_back({"stamped double", r, -0.25});
    // The record is built from the address of this string, so the string has to outlive the loop
    // that sends the record.
    QString text = QStringLiteral("12");
    r = ValueRecord::text(&text); cases.push_back({"text: value unchanged", r, 4.0});
    for (const Case& k : cases) {
        auto& c = table();
        host.put(c, ID_DIGITS, Variant(QStringLiteral("0.01")));
        // 4.0 is in place before the record arrives, and no readable row shows 4. A face with 4.00
        // therefore means that the record left the value alone. Two places are used because
        // 123456.75 and -0.25 need them.
        host.sendFloat(c, 1, 4.0f);
        host.sendRecord(c, 1, &k.record);
        EXPECT_EQ(face(c), faceOfDouble(k.shows, QStringLiteral("0.01"))) << k.what;
    }
}

TEST_F(Table, StructureRecordsAreReadOnlyInsideTheirSize) {
    struct Case { const char* what; std::uint32_t bytes, sizeWord, mark; double shows; };
    // The size word is at byte 0, the mark at byte 4 and the float at byte 16, so 20 bytes is the
    // smallest structure that holds the value. Sizes 20 and 24 are accepted with mark 0x777. A
    // size of 64 would have room enough but is still refused, and 4.0 stays.
    const Case cases[] = {
        {"20 bytes", 20, 20, 0x777, 6.5},
        {"24 bytes", 24, 24, 0x777, 6.5},
        {"another mark", 24, 24, 0x778, 4.0},
        {"size 16", 16, 16, 0x777, 4.0},
        {"size 8", 8, 8, 0x777, 4.0},
        {"size 4", 4, 4, 0x777, 4.0},
        {"size 64 is neither", 64, 64, 0x777, 4.0},
    };
    for (const Case& k : cases) {
        // The buffer has exactly the stated number of bytes, so a read of the float in a shorter
        // structure runs off the allocation, where a sanitizer can report it.
        auto s = std::make_unique<unsigned char[]>(k.bytes);
        std::memset(s.get(), 0, k.bytes);
        std::memcpy(s.get(), &k.sizeWord, 4);
        // The test's own writes follow the same bounds: the 4-byte row has no room for a mark, and
        // rows under 20 bytes have none for the float.
        if (k.bytes >= 8) std::memcpy(s.get() + 4, &k.mark, 4);
        const float v = 6.5f;
        if (k.bytes >= 20) std::memcpy(s.get() + 16, &v, 4);
        ValueRecord r;
        r.type = RECORD_POINTER;
        r.payload.pointer = s.get();
        auto& c = table();
        host.sendFloat(c, 1, 4.0f);
        host.sendRecord(c, 3, &r);
        EXPECT_EQ(face(c), faceOfDouble(k.shows, QStringLiteral("0.1"))) << k.what;
    }
    auto& c = table();
    host.sendFloat(c, 1, 4.0f);
    ValueRecord none;
    none.type = RECORD_POINTER;
    none.payload.pointer = nullptr;
    host.sendRecord(c, 1, &none);
    EXPECT_EQ(face(c), faceOfDouble(4.0, QStringLiteral("0.1"))) << "no structure";
    // This is the free sendRecord, not the host's method, because the result of the call is what
    // is checked.
    EXPECT_EQ(sendRecord(c, 1, nullptr), 0) << "no record at all";
}

TEST_F(Table, ValueStatesAndEnable) {
    auto& c = table();
    host.sendFloat(c, 1, 12.5f);
    const QImage normal = face(c);
    EXPECT_GT(red(normal), 0);

    host.sendValue(c, 1, floatBits(12.5f), VT_KUV_FLOAT_UNCERTAIN);
    const QImage off = face(c);
    EXPECT_EQ(red(off), 0) << "type 8: \"* * *\" in the inactive colour";
    EXPECT_GT(blue(off), 0);
    // The fresh component has never received a value, so its stars cannot carry anything over from
    // 12.5.
    EXPECT_EQ(off, [&] {
        auto& fresh = table();
        host.put(fresh, ID_ENABLE, Variant(false));
        return face(fresh);
    }()) << "the same stars as a control that is off";
    // As an integer these bits would be 1095237632, but the stars stay: a long does not lift the
    // state set by type 8. The plain float sent next does.
    host.sendValue(c, 1, floatBits(12.5f), VT_KUV_LONG);
    EXPECT_EQ(face(c), off) << "type 0 leaves the state";
    host.sendValue(c, 1, floatBits(12.5f), VT_KUV_FLOAT);
    EXPECT_EQ(face(c), normal);

    host.sendValue(c, 1, floatBits(12.5f), VT_KUV_FLOAT_BAD);
    const QImage dimmed = face(c);
    EXPECT_EQ(red(dimmed), 0) << "type 7: the number, dimmed";
    EXPECT_GT(blue(dimmed), 0);
    // Both faces are blue with no red, so the difference lies in the text: the number here, stars
    // there.
    EXPECT_NE(dimmed, off);
    host.sendValue(c, 1, floatBits(12.5f), VT_KUV_FLOAT);
    host.put(c, ID_ENABLE, Variant(std::int32_t(13)));
    EXPECT_EQ(face(c), dimmed) << "Enable 13 dims the text and keeps the number";

    // RefreshData5 on contact 3 sets Enable (persisted, the control marked modified).
    host.put(c, ID_ENABLE, Variant(true));
    // The modified mark is cleared after Enable is put back, so a mark left by that put cannot be
    // taken for the one that the value on contact 3 must set.
    host.put(c, DISPID_KUV_IDENTMODIFY, Variant(std::int32_t(0)));
    host.sendDouble(c, 3, 12.5, VT_KUV_DOUBLE_UNCERTAIN);
    EXPECT_EQ(host.get(c, ID_ENABLE).boolVal(), VARIANT_FALSE);
    EXPECT_EQ(host.get(c, DISPID_KUV_IDENTMODIFY).toInt(), 1);
    EXPECT_EQ(face(c), off);
    host.sendDouble(c, 3, 12.5, VT_KUV_DOUBLE);
    EXPECT_EQ(host.get(c, ID_ENABLE).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(face(c), normal);
    host.sendDouble(c, 3, 12.5, VT_KUV_DOUBLE_BAD);
    EXPECT_EQ(face(c), dimmed);
    // A good double ends the dimmed state, so that the face is back to normal before the ignored
    // values are compared with it.
    host.sendDouble(c, 3, 12.5, VT_KUV_DOUBLE);

    // The wrong contacts are ignored.
    host.sendFloat(c, 3, 99.0f);
    host.sendDouble(c, 1, 99.0);
    EXPECT_EQ(face(c), normal);
}

TEST_F(Table, ValueTypeAloneDoesNotReformat) {
    auto& c = table();
    host.sendFloat(c, 1, 255.0f);
    const QImage decimal = face(c);
    host.put(c, ID_VALUETYPE, Variant(kHex));
    EXPECT_EQ(face(c), decimal);
    // "0.1" is already the current precision, but setting it still rebuilds the text, now in
    // hexadecimal, so 255 becomes ff.
    host.put(c, ID_DIGITS, Variant(QStringLiteral("0.1")));
    const QImage hex = face(c);
    EXPECT_NE(hex, decimal);
    auto& other = table();
    host.put(other, ID_VALUETYPE, Variant(kHex));
    host.sendFloat(other, 1, 255.0f);
    // Setting the format before the value arrives leads to the same text as setting it afterwards
    // and touching Digits.
    EXPECT_EQ(face(other), hex);
}

TEST_F(Table, ValuesThatAreNotFiniteShowStars) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // One picture made from NaN in the default format serves all the combinations below, so the
    // stars must depend neither on the format nor on which non-finite value came in.
    auto& ref = table();
    host.sendFloat(ref, 1, nan);
    const QImage stars = face(ref);
    EXPECT_GT(red(stars), 0) << "\"***\" in the text colour";
    for (const QString& format : {kOctal, kDecimal, kHex}) {
        for (float v : {nan, inf, -inf}) {
            auto& c = table();
            host.put(c, ID_VALUETYPE, Variant(format));
            // A finite value comes first, so the stars must come from v and not from the state of
            // a fresh component.
            host.sendFloat(c, 1, 3.0f);
            host.sendFloat(c, 1, v);
            EXPECT_EQ(face(c), stars) << v;
            host.sendDouble(c, 3, double(v));
            EXPECT_EQ(face(c), stars) << v;
            host.put(c, ID_INDVALUE, Variant(v));
            EXPECT_EQ(face(c), stars) << v;
            host.sendFloat(c, 1, 3.0f);
            EXPECT_NE(face(c), stars) << "a finite value shows again";
        }
    }
    // The 64-bit path too: a shown value that is not finite wins.
    auto& c = table();
    const ValueRecord rec = int64Record(5);
    host.sendRecord(c, 1, &rec);
    // In SixtyFourBitRecords a finite IndValue leaves the integer on the face. NaN does not: the
    // check for a finite value comes before the choice of the integer.
    host.put(c, ID_INDVALUE, Variant(nan));
    EXPECT_EQ(face(c), stars);
}

TEST_F(Table, DrawInBufferComposesAtTheComponentsPlace) {
    // This component keeps the default colours and the default 100 by 40 size, unlike those from
    // table(). At (50, 20) it covers x from 50 to 149 and y from 20 to 59.
    auto& c = host.create(kProgId);
    host.put(c, DISPID_KUV_LEFT, Variant(std::uint32_t(50)));
    host.put(c, DISPID_KUV_TOP, Variant(std::uint32_t(20)));
    QImage img(300, 100, QImage::Format_ARGB32);
    img.fill(QColor(Qt::white));
    callMethod(c.dispatch(), DISPID_KUV_DRAWINBUFFER, nullptr, Address(&img));
    EXPECT_EQ(img.pixelColor(50 + 20, 20 + 5), QColor(0x7F, 0x7F, 0x00)) << "the box in BackColor";
    // The four outside points lie two pixels from the box: x 48 and 151, y 18 and 61. The row and
    // column touching the edge are not tested.
    EXPECT_EQ(img.pixelColor(48, 30), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(70, 18), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(50 + 101, 30), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(70, 20 + 41), QColor(Qt::white));
}

TEST_F(Table, PersistenceRoundTripAndGroups) {
    auto& a = host.create(kProgId);
    PropertyBag defaults;
    ASSERT_EQ(persist(a)->Save(defaults), S_OK);
    EXPECT_EQ(defaults.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    struct Stored { const char* name; Variant value; };
    // The stored form differs from the property. Digits is saved as its place in the list, where
    // "0.1" is 1, colours are plain integers (12632256 is 0xC0C0C0), and Enable is a 16-bit
    // number.
    const Stored stored[] = {
        {"Цвет Фона", Variant(std::int32_t(32639))}, {"Цвет текста", Variant(std::int32_t(0))},
        {"Точность", Variant(std::int32_t(1))}, {"Размер цифр", Variant(std::int32_t(14))},
        {"Стиль текста", Variant(QStringLiteral("FontStyleBoldItalic"))}, {"Активность", Variant(std::int16_t(-1))},
        {"Цвет текста в неактивном состоянии", Variant(std::int32_t(12632256))},
    };
    for (const Stored& s : stored) {
        const Variant* v = defaults.find(QString::fromUtf8(s.name));
        ASSERT_NE(v, nullptr) << s.name;
        EXPECT_EQ(*v, s.value) << s.name;
    }
    // A second untouched component must save the same number of items, so nothing in the set
    // depends on the instance.
    EXPECT_EQ(defaults.items().size(), [&] {
        PropertyBag base;
        auto& plain = host.create(QStringLiteral("Kuv.TableCtrl.1"));
        persist(plain)->Save(base);
        return base.items().size();
    }());

    const std::vector<std::pair<DISPID, Variant>> props = {
        {ID_BACKCOLOR, Variant(std::int32_t(0x102030))}, {ID_TEXTCOLOR, Variant(std::int32_t(0x405060))},
        {ID_TEXTSIZE, Variant(std::int16_t(-20))}, {ID_TEXTSTYLE, Variant(QStringLiteral("FontStyleUnderline"))},
        {ID_DIGITS, Variant(QStringLiteral("0.00001"))}, {ID_INACTIVECOLOR, Variant(std::int32_t(0x708090))},
    };
    for (const auto& [id, v] : props) ASSERT_EQ(host.put(a, id, v), S_OK) << id;
    // Enable is kept out of props because reading it gives a boolean, which would not show whether
    // 13 survived. It is followed through the stored number instead, before loading and after
    // saving again.
    host.put(a, ID_ENABLE, Variant(std::int32_t(13)));
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    EXPECT_EQ(*bag.find(QStringLiteral("Активность")), Variant(std::int16_t(13)));
    EXPECT_EQ(*bag.find(QStringLiteral("Размер цифр")), Variant(std::int32_t(-20)));
    auto& b = host.create(kProgId);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    for (const auto& [id, v] : props) EXPECT_EQ(host.get(b, id), host.get(a, id)) << id;
    PropertyBag again;
    ASSERT_EQ(persist(b)->Save(again), S_OK);
    EXPECT_EQ(*again.find(QStringLiteral("Активность")), Variant(std::int16_t(13)));

    // Version 0x10000 carries the first group only.
    PropertyBag first = bag;
    // The copy still holds the entries of the later groups and only the version is lowered.
    // Loading must go by the version: TextSize stays 14 although -20 is in the bag, and
    // InactiveColor keeps its default.
    first.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));
    auto& f = host.create(kProgId);
    ASSERT_EQ(persist(f)->Load(first), S_OK);
    EXPECT_EQ(host.get(f, ID_BACKCOLOR).toInt(), 0x102030);
    EXPECT_EQ(host.get(f, ID_DIGITS).toString(), QStringLiteral("0.00001"));
    EXPECT_EQ(host.get(f, ID_TEXTSIZE).toInt(), 14);
    EXPECT_EQ(host.get(f, ID_INACTIVECOLOR).toInt(), 0xC0C0C0);
}

TEST_F(Table, StoredPrecisionOutsideTheListIsOnePlace) {
    auto& a = host.create(kProgId);
    PropertyBag bag;
    ASSERT_EQ(persist(a)->Save(bag), S_OK);
    // The list has seven choices, so valid places run from 0 to 6 and 7 is the first one past the
    // end. The smallest integer is written as a subtraction because 2147483648 does not fit in an
    // int before the minus sign is applied.
    for (std::int32_t stored : {7, 99, -1, -2147483647 - 1, 2147483647}) {
        bag.set(QStringLiteral("Точность"), Variant(stored));
        auto& c = table();
        ASSERT_EQ(persist(c)->Load(bag), S_OK);
        // Loading brings in the default colours stored in the bag, so the ones from table() have
        // to be set again before the faces can match.
        host.put(c, ID_TEXTCOLOR, Variant(kRed));
        host.put(c, ID_BACKCOLOR, Variant(kWhiteRef));
        host.put(c, ID_INACTIVECOLOR, Variant(kBlue));
        host.sendFloat(c, 1, 2.25f);
        EXPECT_EQ(face(c), faceOfDouble(2.25, QStringLiteral("0.1"))) << stored;
        EXPECT_EQ(host.get(c, ID_DIGITS).toString(), QStringLiteral("0.1")) << stored;
    }
}

TEST_F(Table, BadSizesDrawSafely) {
    auto& c = table();
    host.sendFloat(c, 1, 123.45f);
    // No picture is compared here. The check is the S_OK that face() expects from drawing, with a
    // zero, a negative, a tiny and an oversized text height.
    for (std::int16_t size : {std::int16_t(0), std::int16_t(-5), std::int16_t(1), std::int16_t(300)}) {
        ASSERT_EQ(host.put(c, ID_TEXTSIZE, Variant(size)), S_OK);
        face(c);
    }
    // The text size is still 300 from the last round, so this draws very large text into a single
    // pixel.
    host.put(c, DISPID_KUV_WIDTH, Variant(std::uint32_t(1)));
    host.put(c, DISPID_KUV_HEIGHT, Variant(std::uint32_t(1)));
    face(c);
}
