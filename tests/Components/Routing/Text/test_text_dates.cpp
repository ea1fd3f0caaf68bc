// The date blocks through the test host: the DATE-to-string converter, the date
// information on a pulse and the quality marker of log messages; the date
// arithmetic they share.
#include "text_rig.h"

#include <TextBlocks.h>

#include <kuv/oletime.h>
#include <kuv/persist.h>

#include <QImage>
#include <QRegularExpression>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

// Fixture for the three date blocks, with a new host for each test. The two DateArithmetic tests
// do without it, since they call the functions of the text namespace directly and compare them
// with literal texts. The block tests then use those same functions to compute what they expect,
// so a wrong format or month shift shows in the arithmetic tests first.
class Dates : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvConverterDATEtoStr", "KuvDate", "KuvTextLogQualMark"})
            registerComponentModule(QString::fromLatin1(m));
    }
    TestHost host;
};

// Runs fn between two readings of the local clock until both fall in the same
// second, so that what fn saw is that second.
template <class F>
LocalTimeFields atOneSecond(F&& fn) {
    // Repeats whenever the second changed while fn ran. fn may therefore run several times and has
    // to discard the results of its earlier run, which is why the callers clear their probe inside
    // the lambda and not before it.
    for (;;) {
        const LocalTimeFields before = text::localNow();
        fn();
        const LocalTimeFields after = text::localNow();
        // Month and year need no comparison: two readings that agree on day, hour, minute and
        // second could differ there only if fn had run for weeks.
        if (before.second == after.second && before.minute == after.minute && before.hour == after.hour &&
            before.day == after.day)
            return before;
    }
}

} // namespace

TEST(DateArithmetic, ShiftsByMonthsAndYears) {
    struct Case { int day, month, year, addMonths, addYears; const char* expected; };
    // Months carry into the year: month 2 plus 11 is 13, January of the next year, and one added
    // year makes that 2018. 15.12.2016 with 11 months and 3 years is month 23, November 2017, then
    // 2020. The rows for 2000 and 2100 cover the century rule, as only the first is a leap year. A
    // shift by years alone can shorten the day too, from 29.02.2016 to 28.02.2017.
    const Case cases[] = {
        {20, 2, 2016, 11, 0, "20.01.2017"},
        {20, 2, 2016, 11, 1, "20.01.2018"},
        {20, 2, 2016, 10, 0, "20.12.2016"},
        {5, 3, 2016, 0, 0, "05.03.2016"},
        {1, 12, 2016, 1, 0, "01.01.2017"},
        {15, 12, 2016, 11, 3, "15.11.2020"},
        // The day is kept unless the target month is shorter.
        {31, 1, 2016, 1, 0, "29.02.2016"},
        {31, 1, 2017, 1, 0, "28.02.2017"},
        {31, 1, 2100, 1, 0, "28.02.2100"},
        {31, 1, 2000, 1, 0, "29.02.2000"},
        {31, 3, 2016, 1, 0, "30.04.2016"},
        {29, 2, 2016, 0, 1, "28.02.2017"},
        {30, 11, 2016, 3, 0, "28.02.2017"},
    };
    for (const Case& c : cases) {
        const text::CalendarDate d = text::shiftDate(c.day, c.month, c.year, c.addMonths, c.addYears);
        EXPECT_EQ(text::dateText(d.day, d.month, d.year), QString::fromLatin1(c.expected))
            << c.day << "." << c.month << "." << c.year << " +" << c.addMonths << "m +" << c.addYears << "y";
    }
}

TEST(DateArithmetic, MonthNames) {
    // True asks for the genitive, the form used after a day number, and false for the nominative.
    // May is tested in both forms because its ending differs from that of March.
    EXPECT_EQ(text::monthName(3, true), QStringLiteral("Марта"));
    EXPECT_EQ(text::monthName(3, false), QStringLiteral("Март"));
    EXPECT_EQ(text::monthName(5, false), QStringLiteral("Май"));
    EXPECT_EQ(text::monthName(5, true), QStringLiteral("Мая"));
    EXPECT_EQ(text::monthName(12, true), QStringLiteral("Декабря"));
    // Months outside 1 to 12 give an empty name. QString() compares equal to any empty string, so
    // the check does not tell null from empty.
    EXPECT_EQ(text::monthName(0, false), QString());
    EXPECT_EQ(text::monthName(13, true), QString());
    EXPECT_EQ(text::dateText(5, 3, 2016), QStringLiteral("05.03.2016"));
    EXPECT_EQ(text::timeText(7, 5, 9), QStringLiteral("07:05:09"));
    LocalTimeFields t;
    t.day = 5, t.month = 3, t.year = 2016, t.hour = 23, t.minute = 59, t.second = 1;
    // The " - " stands only between two parts. With one flag the part comes alone, and with none
    // the stamp is empty.
    EXPECT_EQ(text::logStamp(t, true, true), QStringLiteral("05.03.2016 - 23:59:01"));
    EXPECT_EQ(text::logStamp(t, true, false), QStringLiteral("05.03.2016"));
    EXPECT_EQ(text::logStamp(t, false, true), QStringLiteral("23:59:01"));
    EXPECT_EQ(text::logStamp(t, false, false), QString());
}

// ---- DATE to string ---------------------------------------------------------------------------------------

TEST_F(Dates, DateToTextWithThePrecision) {
    // precision is the smallest step of the seconds to show, so 0.01 means two decimals and 1
    // none. second carries its own fraction.
    struct Case { float precision; bool withDate; double second; const char* text; };
    // The time is rounded as a whole and not only in its seconds field: 59.96 to a tenth is 60.0,
    // which has to appear as the next minute with 00.0 seconds. A step of 5 counts as 1, so 9.7
    // becomes 10.
    const Case cases[] = {
        {0.01f, true, 9.123, "2016-03-05 14:07:09.12"},
        {1.0f, true, 9.123, "2016-03-05 14:07:09"},
        {0.001f, true, 9.123, "2016-03-05 14:07:09.123"},
        {0.0f, true, 9.123, "2016-03-05 14:07:09.123000"},      // 1e-6 at the least
        {5.0f, true, 9.7, "2016-03-05 14:07:10"},                // 1 at the most, rounded
        {0.1f, true, 59.96, "2016-03-05 14:08:00.0"},           // rounded into the next minute
        {0.01f, false, 9.123, "14:07:09.12"},                    // NeedData off: the time alone
    };
    for (const Case& c : cases) {
        Rig r = makeRig(host, QStringLiteral("Kuv.ConverterDATEtoStr.1"), {{2, 6}});
        host.put(*r.block, 1, Variant(c.precision));
        host.put(*r.block, 2, Variant(c.withDate));
        // An OLE date is a double that counts days. For a date in 2016 neighbouring values lie
        // about 0.6 microseconds apart, so six decimals are about all that it can carry.
        sendDouble(*r.block, 1, oleDateFromFields(2016, 3, 5, 14, 7, c.second), VT_KUV_DOUBLE);
        ASSERT_NE(r.sink->last(6), nullptr) << c.text;
        EXPECT_EQ(r.sink->last(6)->member, DISPID_KUV_REFRESHDATAU);
        EXPECT_EQ(r.sink->last(6)->text, QString::fromLatin1(c.text));
        // The longest form, date and time with six decimals, has 26 characters.
        EXPECT_LT(r.sink->last(6)->text.size(), 32);
    }
}

TEST_F(Dates, DateToTextTakesOnlyDates) {
    Rig r = makeRig(host, QStringLiteral("Kuv.ConverterDATEtoStr.1"), {{2, 6}});
    const double date = oleDateFromFields(2024, 12, 31, 23, 59, 58.5);
    // The same valid date under four other type codes, two of them the bad and uncertain variants
    // of double. The code alone decides, so none may produce a text. The sends after the loop try
    // the wrong contact and a plain float.
    for (std::int32_t type : {VT_KUV_DOUBLE_BAD, VT_KUV_DOUBLE_UNCERTAIN, VT_KUV_LONG, VT_KUV_FLOAT})
        sendDouble(*r.block, 1, date, type);
    sendDouble(*r.block, 2, date, VT_KUV_DOUBLE);
    host.sendFloat(*r.block, 1, 45000.0f);
    EXPECT_TRUE(r.sink->received.empty());
    // Dates no calendar holds give an empty text, not a date of 1970.
    for (double bad : {std::nan(""), 1e9, -1e9, double(INFINITY)}) {
        r.sink->clear();
        sendDouble(*r.block, 1, bad, VT_KUV_DOUBLE);
        // An impossible date is still answered, with exactly one message whose text is empty. That
        // differs from the inputs above, which get no answer.
        ASSERT_EQ(r.sink->received.size(), 1u) << bad;
        EXPECT_EQ(r.sink->last(6)->text, QString()) << bad;
    }
    r.sink->clear();
    sendDouble(*r.block, 1, date, VT_KUV_DOUBLE);
    // With the default step of 0.01 the fraction always has two digits, so 58.5 is written as
    // 58.50. The number converter drops such zeros by default.
    EXPECT_EQ(r.sink->last(6)->text, QStringLiteral("2024-12-31 23:59:58.50"));

    EXPECT_FLOAT_EQ(host.get(*r.block, 1).toFloat(), 0.01f);
    EXPECT_EQ(host.get(*r.block, 2).boolVal(), VARIANT_TRUE);
    host.put(*r.block, 1, Variant(0.0f));
    EXPECT_FLOAT_EQ(host.get(*r.block, 1).toFloat(), 1e-6f);
    // After NaN the property still holds a finite step within its bounds. A NaN fails every
    // ordered comparison, so a clamp has to be written with that in mind.
    host.put(*r.block, 1, Variant(std::nanf("")));
    EXPECT_FLOAT_EQ(host.get(*r.block, 1).toFloat(), 1e-6f);
    host.put(*r.block, 1, Variant(5.0f));
    EXPECT_FLOAT_EQ(host.get(*r.block, 1).toFloat(), 1.0f);
}

TEST_F(Dates, DateToTextDrawsAnEllipseOnWhite) {
    auto& d = host.create(QStringLiteral("Kuv.ConverterDATEtoStr.1"), false);
    host.put(d, DISPID_KUV_WIDTH, Variant(std::uint32_t(40)));
    host.put(d, DISPID_KUV_HEIGHT, Variant(std::uint32_t(20)));
    // The page is larger than the block and filled with a colour the block does not draw, so an
    // untouched pixel can be told from a white one.
    QImage page(100, 100, QImage::Format_ARGB32);
    page.fill(Qt::blue);
    host.call(d, DISPID_KUV_DRAWINBUFFER, {Variant::fromPointer(&page)});
    // The points fit a block of 40 by 20 whose corner is at 10, 10: its middle is 30, 20, and the
    // ellipse meets the left side at 10, 20.
    EXPECT_EQ(page.pixelColor(11, 11), QColor(Qt::white)) << "a corner outside the ellipse";
    EXPECT_EQ(page.pixelColor(30, 20), QColor(Qt::white)) << "the middle";
    // Only darkness is required, because smoothing may blend the outline with the white around it.
    EXPECT_LT(page.pixelColor(10, 20).lightness(), 128) << "the ellipse touches the left side";
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::blue)) << "nothing outside the block";
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).contactType, IN_DOUBLE);
    EXPECT_EQ(c.at(1).valueKind, 14);
}

// ---- date information on a pulse --------------------------------------------------------------------------

TEST_F(Dates, APulseSendsTheDateInParts) {
    auto& block = host.create(QStringLiteral("Kuv.Date.1"));
    TestHost::Component* pc = nullptr;
    Probe& p = host.createProbe(true, 0, &pc);
    // Contacts 2 to 8 all lead to one probe, numbers to pin 2 and texts to pin 6. With a single
    // probe the received list also shows the order in which the contacts were served, which
    // separate sinks would hide.
    const std::pair<std::int32_t, std::int32_t> wiring[] = {{2, 2}, {3, 2}, {4, 6}, {5, 2}, {6, 6}, {7, 6}, {8, 6}};
    for (auto [own, pin] : wiring) host.link(block, own, *pc, pin);
    host.put(block, 1, Variant(true));
    host.put(block, 2, Variant(std::int32_t(11)));
    host.put(block, 3, Variant(std::int32_t(1)));

    // The block reads the clock itself, so the expected parts have to come from the same second. A
    // send across midnight would otherwise fail by a whole day.
    const LocalTimeFields now = atOneSecond([&] {
        p.clear();
        host.sendLong(block, 1, 1);
    });
    ASSERT_EQ(p.received.size(), 7u);
    // In the order of the contacts; numbers as floats, texts as records.
    std::vector<DISPID> members;
    for (const Received& r : p.received) members.push_back(r.member);
    EXPECT_EQ(members, (std::vector<DISPID>{DISPID_KUV_REFRESHDATA, DISPID_KUV_REFRESHDATA, DISPID_KUV_REFRESHDATAU,
                                            DISPID_KUV_REFRESHDATA, DISPID_KUV_REFRESHDATAU, DISPID_KUV_REFRESHDATAU,
                                            DISPID_KUV_REFRESHDATAU}));
    EXPECT_EQ(p.received[0].asFloat(), float(now.day));
    EXPECT_EQ(p.received[1].asFloat(), float(now.month));
    EXPECT_EQ(p.received[2].text, text::monthName(now.month, true));
    EXPECT_EQ(p.received[3].asFloat(), float(now.year));
    EXPECT_EQ(p.received[4].text, text::dateText(now.day, now.month, now.year));
    // Uses the 11 months and 1 year set in properties 2 and 3 above.
    const text::CalendarDate next = text::shiftDate(now.day, now.month, now.year, 11, 1);
    EXPECT_EQ(p.received[5].text, text::dateText(next.day, next.month, next.year));
    EXPECT_EQ(p.received[6].text, text::timeText(now.hour, now.minute, now.second));
    // The expected texts come from the shared formatting functions, so the two patterns check the
    // layout independently of them: two-digit day and month, four-digit year, colons in the time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$")).match(p.received[4].text).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(p.received[6].text).hasMatch());
    // Holds for the three numbers too, as they also arrive with a text.
    for (const Received& r : p.received) EXPECT_EQ(r.text.isEmpty(), false);

    // Only a logic 1 is a pulse: 0, 2 and the bits of 1.0 send nothing.
    p.clear();
    host.sendLong(block, 1, 0);
    host.sendLong(block, 1, 2);
    host.sendFloat(block, 1, 1.0f);
    EXPECT_TRUE(p.received.empty());
    host.put(block, 1, Variant(false));
    host.sendLong(block, 1, 1);
    ASSERT_EQ(p.received.size(), 7u);
    // In the nominative the name depends on the month in which the test runs, so only its presence
    // is checked; the forms themselves are covered by the arithmetic test.
    EXPECT_EQ(p.received[2].text.isEmpty(), false);
}

TEST_F(Dates, DateInformationProperties) {
    auto& d = host.create(QStringLiteral("Kuv.Date.1"), false);
    // The months are held to 0 to 11, since twelve would be a full year, and negative years become
    // 0. The order matters: the last row for each property leaves 7 months and 5 years, which the
    // saved bag is expected to hold below.
    struct { DISPID id; std::int32_t in, out; } cases[] = {{2, 15, 11}, {2, -1, 0}, {2, 7, 7}, {3, -2, 0}, {3, 5, 5}};
    for (const auto& c : cases) {
        host.put(d, c.id, Variant(c.in));
        EXPECT_EQ(host.get(d, c.id).toInt(), c.out) << c.id << " " << c.in;
    }
    // Any nonzero number turns the flag on. It reads back as a boolean, while the bag stores it as
    // a 32-bit integer.
    host.put(d, 1, Variant(std::int32_t(3)));
    EXPECT_EQ(host.get(d, 1).vt(), VT_BOOL);
    EXPECT_EQ(host.get(d, 1).boolVal(), VARIANT_TRUE);
    auto* persist = dynamic_cast<IPersistPropertyBag*>(d.control.get());
    PropertyBag bag;
    persist->Save(bag);
    EXPECT_EQ(bag.find(QStringLiteral("Склонение месяцев"))->vt(), VT_I4);
    EXPECT_EQ(bag.find(QStringLiteral("Количество месяцев для вычисления следующей даты"))->toInt(), 7);
    EXPECT_EQ(bag.find(QStringLiteral("Количество лет для вычисления следующей даты"))->toInt(), 5);
    bag.set(QStringLiteral("Количество месяцев для вычисления следующей даты"), Variant(std::int32_t(40)));
    // Load has to apply the same bound as the property: 40 from the bag becomes 11.
    persist->Load(bag);
    EXPECT_EQ(host.get(d, 2).toInt(), 11) << "a stored shift is bounded as the property is";

    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c.at(4).description, QStringLiteral("Месяц (строковое значение)"));
    EXPECT_EQ(c.at(4).contactType, OUT_STRING);
    EXPECT_EQ(c.at(8).name, QStringLiteral("Время"));
    EXPECT_EQ(c.at(8).y, 0.875f);
    EXPECT_EQ(c.at(9).contactType, IN_MANAGE);
}

// ---- quality marker ------------------------------------------------------------------------------------------

TEST_F(Dates, QualityMarkerColours) {
    Rig r = makeRig(host, QStringLiteral("Kuv.TextLogQualMark.1"), {{3, 6}});
    host.runMode(*r.block, true);
    struct Case { float marker; std::uint32_t colour; };
    // A marker is cut to a whole number, so 2.9 selects entry 2 and 1.5 entry 1. Below 0, from 4
    // on and for NaN the colour is 0. The range has to be settled before the conversion, because
    // in C++ turning NaN or 1e10 into an int is undefined.
    const Case cases[] = {{0, 0xFFFFFF}, {1, 0x0FEDFF}, {2.9f, 0x0000FF}, {3, 0x00FF00}, {-1, 0},
                          {4, 0},        {std::nanf(""), 0}, {1e10f, 0}, {1.5f, 0x0FEDFF}};
    for (const Case& c : cases) {
        // The marker alone sends nothing to check; the block keeps it and applies its colour to
        // the text that comes next. It therefore has to be sent before the message.
        host.sendFloat(*r.block, 2, c.marker);
        sendTextRecord(*r.block, 1, QStringLiteral("Авария"));
        ASSERT_NE(r.sink->last(6), nullptr);
        EXPECT_EQ(r.sink->last(6)->record.second, c.colour) << c.marker;
        EXPECT_EQ(r.sink->last(6)->record.type, RECORD_TEXT);
    }
    // The colours are properties, and the marker stays across a stop.
    host.put(*r.block, 4, Variant(std::int32_t(0x123456)));
    // Marker 2 takes its colour from property 4. No marker is sent after the restart, so the
    // colour below can only come from the kept one.
    host.sendFloat(*r.block, 2, 2);
    host.runMode(*r.block, false);
    host.runMode(*r.block, true);
    sendTextRecord(*r.block, 1, QStringLiteral("x"));
    EXPECT_EQ(r.sink->last(6)->record.second, 0x123456u);
}

TEST_F(Dates, QualityMarkerMessages) {
    struct Case {
        bool date, time;
        const char* devider;
        const char* pattern;   // the stamp as a regular expression, then the divider
    };
    // The first row asks for a space but for neither date nor time, and the message stays bare:
    // the divider belongs to the stamp and is not added without one. The last row names an unknown
    // divider, which acts like the choice that adds no symbol.
    const Case cases[] = {
        {false, false, "Пробел", ""},
        {true, false, "Пробел", "\\d\\d\\.\\d\\d\\.\\d{4} "},
        {false, true, "Табуляция", "\\d\\d:\\d\\d:\\d\\d\t"},
        {true, true, "Не добавлять символ", "\\d\\d\\.\\d\\d\\.\\d{4} - \\d\\d:\\d\\d:\\d\\d"},
        {true, true, "что-то", "\\d\\d\\.\\d\\d\\.\\d{4} - \\d\\d:\\d\\d:\\d\\d"},
    };
    const QString text = QStringLiteral("Давление выше нормы (P > 12,5 бар)");
    for (const Case& c : cases) {
        Rig r = makeRig(host, QStringLiteral("Kuv.TextLogQualMark.1"), {{3, 6}});
        host.put(*r.block, 7, Variant(c.date));
        host.put(*r.block, 1, Variant(c.time));
        host.put(*r.block, 6, Variant(QString::fromUtf8(c.devider)));
        sendTextRecord(*r.block, 1, text);
        EXPECT_TRUE(r.sink->received.empty()) << "nothing in design mode";
        host.runMode(*r.block, true);
        const LocalTimeFields now = atOneSecond([&] {
            r.sink->clear();
            sendTextRecord(*r.block, 1, text);
        });
        ASSERT_EQ(r.sink->received.size(), 1u);
        const QString message = r.sink->last(6)->text;
        // The message text contains parentheses, which would form a group in a pattern, so it has
        // to be escaped. The anchors make sure that nothing stands before the stamp or after the
        // text.
        const QRegularExpression re(QStringLiteral("^") + QString::fromUtf8(c.pattern) +
                                    QRegularExpression::escape(text) + QStringLiteral("$"));
        EXPECT_TRUE(re.match(message).hasMatch()) << message.toStdString();
        // If the block read the clock once for the date and again for the time, a message at
        // midnight could join the old day with the new hour.
        if (c.date && c.time)
            EXPECT_TRUE(message.startsWith(text::logStamp(now, true, true))) << "date and time of one reading";
    }
}

TEST_F(Dates, QualityMarkerOtherRecordsAndProperties) {
    Rig r = makeRig(host, QStringLiteral("Kuv.TextLogQualMark.1"), {{3, 6}});
    // Properties 2 to 5 hold the colours of markers 0 to 3 in that order.
    EXPECT_EQ(host.get(*r.block, 2).toInt(), 0xFFFFFF);
    EXPECT_EQ(host.get(*r.block, 3).toInt(), 0x0FEDFF);
    EXPECT_EQ(host.get(*r.block, 4).toInt(), 0x0000FF);
    EXPECT_EQ(host.get(*r.block, 5).toInt(), 0x00FF00);
    EXPECT_EQ(host.get(*r.block, 6).toString(), QStringLiteral("Не добавлять символ"));
    host.put(*r.block, 6, Variant(QStringLiteral("Табуляция")));
    EXPECT_EQ(host.get(*r.block, 6).toString(), QStringLiteral("Табуляция"));
    host.runMode(*r.block, true);
    host.sendFloat(*r.block, 2, 1);
    ValueRecord other;
    other.type = RECORD_STAMPED_VALUE;
    // A record without text still gives a message that carries the marker's colour, whereas the
    // text-to-number block drops such a record. Its text is completely empty because neither date
    // nor time is switched on here.
    sendRecord(*r.block, 1, &other);
    ASSERT_EQ(r.sink->received.size(), 1u);
    EXPECT_EQ(r.sink->last(6)->text, QString()) << "no text: an empty message";
    EXPECT_EQ(r.sink->last(6)->record.second, 0x0FEDFFu);
    sendRecord(*r.block, 1, nullptr);
    // The count stays at one: a null record sends nothing.
    EXPECT_EQ(r.sink->received.size(), 1u);

    auto* persist = dynamic_cast<IPersistPropertyBag*>(r.block->control.get());
    PropertyBag bag;
    persist->Save(bag);
    // The bag holds the divider character itself and not the name of the choice, so loading has to
    // map it back to a name.
    EXPECT_EQ(bag.find(QStringLiteral("Разделитель между временем и строкой"))->toString(), QStringLiteral("\t"));
    EXPECT_EQ(bag.find(QStringLiteral("Цвет текста в случае возникновения события, требующего внимания оператора"))->toInt(),
              0x0FEDFF);
    bag.set(QStringLiteral("Разделитель между временем и строкой"), Variant(QStringLiteral(";")));
    persist->Load(bag);
    // A stored divider that matches none of the choices reads back as the one that adds no symbol,
    // in place of the tab set before.
    EXPECT_EQ(host.get(*r.block, 6).toString(), QStringLiteral("Не добавлять символ"));

    auto& d = host.create(QStringLiteral("Kuv.TextLogQualMark.1"), false);
    const auto& c = host.contacts[std::int32_t(d.wnd)];
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(3).valueKind, 6);
    EXPECT_EQ(c.at(2).contactType, IN_SIGNAL);
}
