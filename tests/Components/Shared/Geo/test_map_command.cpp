// The map command language as a table: text in, what the map is asked to do out.
#include <MapCommand.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv::geo;
using K = MapCommandKind;

namespace {

// One row of the table: the command text, then the expected fields. Rows stop at the last field
// that matters and the defaults fill the rest. Rows that expect a refusal or a mouse mode have to
// spell out the zeros and empty strings before it, since the fields are set by position.
struct Case {
    const char* text;
    K kind;
    // lat2 and lon2 are used by goto with four numbers: goto;56;37;55;38 puts 56 and 37 in the
    // first pair, 55 and 38 in the second.
    double lat = 0, lon = 0, lat2 = 0, lon2 = 0, radius = 0, width = 0;
    // Red is in the lowest byte, so #FF0000 is expected as 0x0000FF.
    std::uint32_t color = 0;
    const char* str = "";      // icon name, label text, or snapshot folder
    const char* name = "";     // snapshot name
    // Modes count from 0 in the order zoomin, zoomout, pan, select, none. An unknown word is still
    // a Mouse command, with -1.
    int mouse = -1;
    // Tells two kinds of None apart: a coordinate or radius that is no usable number, or a
    // snapshot name with a path in it, gives an error; an unknown or incomplete command is ignored
    // without one.
    bool refused = false;      // an error is given
};

// Command words are case-sensitive. Position and radius are strict, the rest is lenient: the width
// "wide" and the colour "red" both read as 0 and the circle is still made. A radius of 0 or below
// gives None without an error. Surplus pieces are ignored, as in clear;extra.
const Case kCases[] = {
    {"point;55.75;37.62;fire", K::Point, 55.75, 37.62, 0, 0, 0, 0, 0, "fire"},
    {"point;55.75;37.62", K::None},
    {";;point;;55.75;;37.62;;water;;", K::Point, 55.75, 37.62, 0, 0, 0, 0, 0, "water"},
    {"point; 55.75xyz;  37.62;fire", K::Point, 55.75, 37.62, 0, 0, 0, 0, 0, "fire"},
    {"point;north;37.62;fire", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"point;nan;37.62;fire", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"point;55;inf;fire", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"Point;55.75;37.62;fire", K::None},
    {"circle;55.75;37.62;10;2;#FF0000", K::Circle, 55.75, 37.62, 0, 0, 10, 2, 0x0000FF},
    {"circle;55.75;37.62;1;2;255", K::Circle, 55.75, 37.62, 0, 0, 1, 2, 255},
    {"circle;55.75;37.62;1;2;##00ff80", K::Circle, 55.75, 37.62, 0, 0, 1, 2, 0x80FF00},
    {"circle;55.75;37.62;1;wide;red", K::Circle, 55.75, 37.62, 0, 0, 1, 0, 0},
    {"circle;55.75;37.62;0;2;255", K::None},
    {"circle;55.75;37.62;-1;2;255", K::None},
    {"circle;55.75;37.62;far;2;255", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"circle;55.75;37.62;10;2", K::None},
    {"text;55.75;37.62;Alarm;#00FF00", K::Text, 55.75, 37.62, 0, 0, 0, 0, 0x00FF00, "Alarm"},
    {"text;55.75;37.62;Авария;#0000FF", K::Text, 55.75, 37.62, 0, 0, 0, 0, 0xFF0000, "Авария"},
    {"text;55.75;37.62;;#FF0000", K::None},
    {"text;1;2;label;#", K::Text, 1, 2, 0, 0, 0, 0, 0, "label"},
    {"text;1;2;label;16777215", K::Text, 1, 2, 0, 0, 0, 0, 0xFFFFFF, "label"},
    {"clear", K::Clear},
    {";clear;extra;", K::Clear},
    {"goto;start", K::GotoStart},
    {"goto;lock", K::GotoLock},
    {"goto;unlock", K::GotoUnlock},
    {"goto;56;37;55;38", K::GotoExtents, 56, 37, 55, 38},
    {"goto;56;37;55", K::None},
    {"goto", K::None},
    {"goto;start;1;2;3", K::GotoStart},
    {"goto;lock;1;2;3", K::GotoLock},
    {"goto;a;37;55;38", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"goto;Start", K::None},
    {"delete;point;55.75;37.62", K::DeletePoint, 55.75, 37.62},
    {"delete;text;55.75;37.62", K::DeleteText, 55.75, 37.62},
    {"delete;circle;55.75;37.62;10;2;#FF0000", K::DeleteCircle, 55.75, 37.62, 0, 0, 10, 2, 0x0000FF},
    {"delete;circle;55.75;37.62;10;2", K::None},
    {"delete;point;55.75", K::None},
    {"delete;line;55.75;37.62", K::None},
    {"delete;text;x;37.62", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"snapshot", K::Snapshot},
    {"snapshot;C:\\Shots;view1", K::Snapshot, 0, 0, 0, 0, 0, 0, 0, "C:\\Shots", "view1"},
    {"snapshot;/tmp", K::Snapshot, 0, 0, 0, 0, 0, 0, 0, "/tmp"},
    {"snapshot;/tmp;../escape", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"snapshot;/tmp;a\\b", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"snapshot;/tmp;..", K::None, 0, 0, 0, 0, 0, 0, 0, "", "", -1, true},
    {"mouse;zoomin", K::Mouse, 0, 0, 0, 0, 0, 0, 0, "", "", 0},
    {"mouse;zoomout", K::Mouse, 0, 0, 0, 0, 0, 0, 0, "", "", 1},
    {"mouse;pan", K::Mouse, 0, 0, 0, 0, 0, 0, 0, "", "", 2},
    {"mouse;select", K::Mouse, 0, 0, 0, 0, 0, 0, 0, "", "", 3},
    {"mouse;none", K::Mouse, 0, 0, 0, 0, 0, 0, 0, "", "", 4},
    {"mouse;ZoomIn", K::Mouse, 0, 0, 0, 0, 0, 0, 0, "", "", -1},
    {"mouse", K::None},
    {"a;;b", K::None},
    {"", K::None},
    {";;;", K::None},
};

} // namespace

TEST(MapCommand, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The texts are UTF-8 because of the Cyrillic label; fromLatin1 would garble it.
        const MapCommand m = parseMapCommand(QString::fromUtf8(c.text));
        EXPECT_EQ(int(m.kind), int(c.kind));
        EXPECT_EQ(!m.error.isEmpty(), c.refused) << m.error.toStdString();
        // The error is compared before this point, so ignored and refused rows are still told
        // apart. For None the other fields carry no promise and aren't checked.
        if (m.kind == K::None) continue;
        // Exact comparison works because the text and the C++ literal name the same decimal number
        // and give the same double.
        EXPECT_EQ(m.lat, c.lat);
        EXPECT_EQ(m.lon, c.lon);
        EXPECT_EQ(m.lat2, c.lat2);
        EXPECT_EQ(m.lon2, c.lon2);
        EXPECT_EQ(m.radius, c.radius);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.color, c.color);
        // A snapshot fills folder and name; the other commands put their icon name or label in
        // text, so str has two meanings in the table.
        if (m.kind == K::Snapshot) {
            EXPECT_EQ(m.folder, QString::fromUtf8(c.str));
            EXPECT_EQ(m.name, QString::fromUtf8(c.name));
        } else {
            EXPECT_EQ(m.text, QString::fromUtf8(c.str));
        }
        if (m.kind == K::Mouse) EXPECT_EQ(m.mouseMode, c.mouse);
    }
}

TEST(MapCommand, SplitDropsEmptyPieces) {
    // Dropping an empty piece moves the later ones forward. That is why text;55.75;37.62;;#FF0000
    // in the table is one piece short and gives None, not a label with empty text.
    EXPECT_EQ(splitMapCommand(QStringLiteral("a;;b")), (QStringList{"a", "b"}));
    EXPECT_EQ(splitMapCommand(QStringLiteral(";a;b;")), (QStringList{"a", "b"}));
    EXPECT_TRUE(splitMapCommand(QStringLiteral(";;")).isEmpty());
    // Blanks are kept: only empty pieces go.
    EXPECT_EQ(splitMapCommand(QStringLiteral("a; ;b")), (QStringList{"a", " ", "b"}));
}

TEST(MapCommand, NumbersReadTheLongestPrefix) {
    struct N { const char* text; double value; bool ok; };
    // Leading blanks are skipped and reading stops at the first character that can't continue the
    // number: "12,5" gives 12, since the comma is no decimal point, and "1e" gives 1, since an
    // exponent needs digits. With no number at all the value is 0 and ok is false.
    for (const N& n : {N{"55.75", 55.75, true}, N{"  -3.5e2km", -350, true}, N{"\t12,5", 12, true}, N{"+7", 7, true},
                       N{"0x10", 16, true}, N{".5", 0.5, true}, N{"abc", 0, false}, N{"", 0, false}, N{"-", 0, false},
                       N{"1e", 1, true}}) {
        bool ok = false;
        EXPECT_EQ(parseMapNumber(QString::fromUtf8(n.text), &ok), n.value) << n.text;
        EXPECT_EQ(ok, n.ok) << n.text;
    }
    bool ok = false;
    // NaN counts as a number here; it is the command that refuses it, as the row
    // point;nan;37.62;fire shows.
    EXPECT_TRUE(std::isnan(parseMapNumber(QStringLiteral("nan"), &ok)));
    EXPECT_TRUE(ok);
}

TEST(MapCommand, ColoursHexSwapsRedAndBlueDecimalIsKept) {
    struct C { const char* text; std::uint32_t value; bool ok; };
    // Hex digits are read as one number and the lowest and third bytes swapped: #123456 becomes
    // 0x563412, and the short #12 is 0x000012, so 0x120000. Too many hex digits stop at
    // 0xFFFFFFFF, which the swap doesn't alter. In decimal, -1 wraps to 0xFFFFFFFF, while 1e20 is
    // refused and not read as 1.
    for (const C& c : {C{"#FF0000", 0x0000FF, true}, C{"#00FF00", 0x00FF00, true}, C{"#0000FF", 0xFF0000, true},
                       C{"#123456", 0x563412, true}, C{"###abcdef", 0xEFCDAB, true}, C{"#12", 0x120000, true},
                       C{"255", 255, true}, C{"16711680", 0xFF0000, true}, C{"-1", 0xFFFFFFFF, true},
                       C{"1e20", 0, false}, C{"#", 0, false}, C{"#zz", 0, false}, C{"red", 0, false},
                       C{"#FFFFFFFFFF", 0xFFFFFFFF, true}}) {
        // Starts as the opposite of the expected flag, so a parser that never writes ok fails in
        // both directions.
        bool ok = !c.ok;
        EXPECT_EQ(parseMapColor(QString::fromUtf8(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}
