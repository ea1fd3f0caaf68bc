// The calendar through the test host: its date field set as the operator sets it, its
// calendar answered by the test.
#include "../chooser_rig.h"

#include <kuv/window.h>

#include <QDateEdit>
#include <QToolButton>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.DateTimeCtrl.1");
constexpr DISPID ID_DATEFORMAT = 1;

// Fixture with a calendar in the operator view that is already running when a test begins. Its
// contact 1 is linked to contact 8 of a probe which also records the name sent with each value.
// SetUp moves the output of the start into atStart, so a test begins with an empty probe.
class DateTime : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvDateTime"));
        calendar = &host.create(kProgId, true, 0, QRect(10, 10, 130, 24));
        probe = &host.createLocal<NamedProbe>(QStringLiteral("Test.NamedProbe.1"), true, 0, &probeComponent);
        host.link(*calendar, 1, *probeComponent, 8);
        // Set before the start because the help string travels as the name of each value, and
        // sent() expects that name on the very first one.
        host.put(*calendar, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("Дата1")));
        host.start();
        EnableWindow(calendar->wnd, true);   // as the main program's run start does
        atStart = sent();
    }

    HWND picker() const { return GetDlgItem(calendar->wnd, 1); }
    // Null when there is no picker window or it has no widget, and field() and arrow() pass that
    // on. Tests assert on them before use.
    QWidget* face() const {
        Window* w = windowFromHandle(picker());
        return w ? w->widget() : nullptr;
    }
    QDateEdit* field() const { return face() ? face()->findChild<QDateEdit*>() : nullptr; }
    QToolButton* arrow() const { return face() ? face()->findChild<QToolButton*>() : nullptr; }
    void setFormat(const QString& f) { ASSERT_EQ(host.put(*calendar, ID_DATEFORMAT, Variant(f)), S_OK); }
    // Returns the texts received since the last call and empties the probe, so calling it without
    // using the result discards earlier output. It also checks that each message is a text record
    // under the expected name.
    std::vector<QString> sent() {
        std::vector<QString> out;
        for (std::size_t i = 0; i < probe->received.size(); ++i) {
            const Received& r = probe->received[i];
            EXPECT_EQ(r.member, DISPID_KUV_REFRESHDATAU);
            EXPECT_EQ(r.record.type, std::uint32_t(RECORD_TEXT));
            EXPECT_EQ(probe->names.at(i), QStringLiteral("Дата1"));
            out.push_back(r.text);
        }
        probe->clear();
        // The names run parallel to the received messages and are read by the same index, so both
        // lists have to be cleared together.
        probe->names.clear();
        return out;
    }

    // Declared before the host and therefore destroyed after it, so the script for the dialogs
    // still exists while the host closes its components.
    DialogScript dialogs;
    TestHost host;
    TestHost::Component* calendar = nullptr;
    TestHost::Component* probeComponent = nullptr;
    NamedProbe* probe = nullptr;
    std::vector<QString> atStart;   // what the probe got at run start
};

} // namespace

TEST_F(DateTime, RegistrationContactsSizesAndThePickerOnlyInTheOperatorView) {
    expectRegistration(kProgId, "Календарь", 1, 1);
    EXPECT_EQ(host.get(*calendar, DISPID_KUV_WIDTH).toInt(), 130);
    EXPECT_EQ(host.get(*calendar, DISPID_KUV_HEIGHT).toInt(), 24);
    TestHost::Component& design = host.create(kProgId, false);
    // Standard sizes are kept per window handle, so this reads what the design view component
    // reported and not the running calendar.
    const std::vector<std::int32_t>& sizes = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 115);
    EXPECT_EQ(sizes[1], 45);
    expectContacts(host, design,
                   {{1, "Дата", "Выбранная дата", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true}}, true);
    EXPECT_TRUE(host.get(design, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Календарь_")));
    EXPECT_EQ(host.get(design, ID_DATEFORMAT).toString(), QStringLiteral("ДД.ММ.ГГ"));
    EXPECT_EQ(GetDlgItem(design.wnd, 1), HWND(0)) << "no picker in the design view";

    ASSERT_TRUE(field());
    ASSERT_TRUE(arrow());
    EXPECT_EQ(field()->date(), QDate::currentDate());
    QRect r;
    GetWindowRect(picker(), &r);
    EXPECT_EQ(r.size(), QSize(130, 24)) << "the picker fills the control";
    // Resizes the control from outside, and the picker has to follow to the full new size.
    MoveWindow(calendar->wnd, 10, 10, 200, 30, true);
    GetWindowRect(picker(), &r);
    EXPECT_EQ(r.size(), QSize(200, 30));
    // At run start the probe asked for the value: the date shown.
    EXPECT_EQ(atStart, std::vector<QString>{QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))});
    EXPECT_TRUE(sent().empty()) << "nothing more before the operator sets a date";
}

// Sets the format, then the date, and compares both the text sent and the format read back. The
// format is checked too because an unknown text is replaced when it is stored, not just when a
// date is written.
TEST_F(DateTime, EveryDateSetGoesOutInDateFormat) {
    struct Case { const char* format; QDate date; const char* text; const char* formatAfter; };
    // The year is padded to four digits only in the long form: 987 gives "0987-12-31" there but
    // "02.01.987" in the short one. "dd/MM/yyyy" and the empty text both read back as the short
    // form.
    const Case cases[] = {
        {"ДД.ММ.ГГ", QDate(2026, 3, 5), "05.03.2026", "ДД.ММ.ГГ"},
        {"ГГГГ-ММ-ДД", QDate(2026, 3, 6), "2026-03-06", "ГГГГ-ММ-ДД"},
        {"ГГГГ-ММ-ДД", QDate(987, 12, 31), "0987-12-31", "ГГГГ-ММ-ДД"},
        {"ДД.ММ.ГГ", QDate(987, 1, 2), "02.01.987", "ДД.ММ.ГГ"},   // the year keeps its digits
        {"dd/MM/yyyy", QDate(2027, 11, 20), "20.11.2027", "ДД.ММ.ГГ"},   // any other text becomes the short form
        {"", QDate(2027, 11, 21), "21.11.2027", "ДД.ММ.ГГ"},
    };
    ASSERT_TRUE(field());
    // QDateEdit by default accepts no date before September 1752, so the rows with the year 987
    // need a lower limit.
    field()->setMinimumDate(QDate(100, 1, 1));
    for (const Case& c : cases) {
        setFormat(QString::fromUtf8(c.format));
        // The date differs from the previous row in each case, because QDateEdit signals nothing
        // when it is set to the date it already shows.
        field()->setDate(c.date);
        EXPECT_EQ(sent(), std::vector<QString>{QString::fromUtf8(c.text)}) << c.format;
        EXPECT_EQ(host.get(*calendar, ID_DATEFORMAT).toString(), QString::fromUtf8(c.formatAfter)) << c.format;
    }
}

TEST_F(DateTime, TheCalendarOfTheArrowSetsTheDateAndCancelSendsNothing) {
    ASSERT_TRUE(field() && arrow());
    field()->setDate(QDate(2026, 1, 10));
    sent();
    setFormat(QStringLiteral("ГГГГ-ММ-ДД"));
    // One answer for each click below, used in order: a date, no value for Cancel, and the same
    // date once more.
    dialogs.dates = {QDateTime(QDate(2026, 2, 14), QTime(0, 0)), std::nullopt,
                     QDateTime(QDate(2026, 2, 14), QTime(0, 0))};
    arrow()->click();
    ASSERT_EQ(dialogs.dateRequests.size(), 1u);
    EXPECT_EQ(dialogs.dateRequests[0].initial.date(), QDate(2026, 1, 10)) << "offers the date shown";
    EXPECT_FALSE(dialogs.dateRequests[0].withTime);
    EXPECT_EQ(field()->date(), QDate(2026, 2, 14));
    // Exactly one text in the new format also shows that changing the format sent nothing by
    // itself.
    EXPECT_EQ(sent(), std::vector<QString>{QStringLiteral("2026-02-14")});

    arrow()->click();
    EXPECT_TRUE(sent().empty()) << "Cancel";
    EXPECT_EQ(field()->date(), QDate(2026, 2, 14));

    // The field already shows this date and would signal no change, so a choice made in the
    // calendar has to be sent even when the date stays the same.
    arrow()->click();
    EXPECT_EQ(sent(), std::vector<QString>{QStringLiteral("2026-02-14")}) << "the same date chosen again is sent again";
    EXPECT_EQ(dialogs.dateRequests.size(), 3u);
}

// A label linked to the calendar asks for its value at run start: it gets the date the
// picker shows, today's until the operator sets another; the design view's calendar,
// which has no picker, answers nothing.
TEST_F(DateTime, APartnerAskingGetsTheDateThePickerShows) {
    // Passes the asking window, its contact 8 and the calendar's contact 1, the same pair as in
    // the link. The answer is read from the probe, not from r.
    auto ask = [&](TestHost::Component& c) {
        Variant r;
        callMethod(c.dispatch(), DISPID_KUV_GETUNCERTAINDATA, &r, std::int32_t(probeComponent->wnd), std::int32_t(8),
                   std::int32_t(1));
    };
    ask(*calendar);
    EXPECT_EQ(sent(), std::vector<QString>{QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))});
    ASSERT_TRUE(field());
    field()->setDate(QDate(2026, 4, 9));
    // Discards the output of setDate, so that what follows is only the answer to the question.
    // That answer uses the format valid when it is asked, not the one valid when the date was set.
    sent();
    setFormat(QStringLiteral("ГГГГ-ММ-ДД"));
    ask(*calendar);
    EXPECT_EQ(sent(), std::vector<QString>{QStringLiteral("2026-04-09")});

    TestHost::Component& design = host.create(kProgId, false);
    host.link(design, 1, *probeComponent, 8);
    ask(design);
    EXPECT_TRUE(sent().empty());
}

TEST_F(DateTime, ValueEventsCarryTheText) {
    host.valueEvents(*calendar, true);
    // Drops the events of the start, which leaves the single one caused by setDate. Its argument 1
    // is the contact and argument 2 the text.
    host.clearEvents();
    field()->setDate(QDate(2030, 7, 1));
    const auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, calendar);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->args.at(1).toInt(), 1);
    EXPECT_EQ(events[0]->args.at(2).toString(), QStringLiteral("01.07.2030"));
}

TEST_F(DateTime, DateFormatPersistsFromVersion10001) {
    setFormat(QStringLiteral("ГГГГ-ММ-ДД"));
    PropertyBag bag;
    ASSERT_EQ(persist(*calendar)->Save(bag), S_OK);
    ASSERT_TRUE(bag.find(QStringLiteral("Формат даты")));
    EXPECT_EQ(bag.find(QStringLiteral("Формат даты"))->toString(), QStringLiteral("ГГГГ-ММ-ДД"));
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_DATEFORMAT).toString(), QStringLiteral("ГГГГ-ММ-ДД"));

    // The copy still holds the long format and only its version is lowered. The default that comes
    // back therefore shows that loading skipped the entry, not that it was absent.
    PropertyBag old = bag;
    old.set(QStringLiteral("_Version"), Variant(std::int32_t(0x10000)));
    TestHost::Component& older = host.create(kProgId, true);
    ASSERT_EQ(persist(older)->Load(old), S_OK);
    EXPECT_EQ(host.get(older, ID_DATEFORMAT).toString(), QStringLiteral("ДД.ММ.ГГ")) << "not read before 1.1";
}

TEST_F(DateTime, ClosingTakesThePickerAlong) {
    const HWND p = picker();
    ASSERT_TRUE(IsWindow(p));
    host.destroy(*calendar);
    processPending();
    EXPECT_FALSE(IsWindow(p));
}

TEST_F(DateTime, ClosedWhileTheCalendarIsOpenNothingIsSent) {
    ASSERT_TRUE(arrow());
    // Taken beforehand, because arrow() looks through the calendar's window and the calendar is
    // destroyed while the click is still being handled.
    QToolButton* button = arrow();
    // Runs while the calendar dialog is open. The dialog then still returns a date, and the
    // component has to notice that it has been closed before it uses that answer.
    dialogs.duringDialog = [&] { host.destroy(*calendar); };
    dialogs.dates = {QDateTime(QDate(2026, 5, 5), QTime(0, 0))};
    button->click();
    processPending();
    EXPECT_EQ(dialogs.dateRequests.size(), 1u);
    EXPECT_TRUE(probe->received.empty());
}
