// The operator message window through the test host and its module: raised by its input
// or method, driven by clicks on its buttons, the login message and the stepped clocks.
#include <component_rig.h>
#include "../../Controls/control_threads.h"

#include <kuv/commctrl.h>
#include <kuv/module.h>
#include <kuv/oletime.h>
#include <kuv/registry.h>
#include <kuv/sound.h>
#include <kuv/systemclock.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Tests a message window that is raised, blinks, sounds and is then acknowledged, with a probe
// linked to its outputs to record what it sends. Time stands still until a test calls step(),
// which moves the steady clock by one 250 ms tick and handles what is due; the wall clock is set
// apart from it and gives the times in the texts. A raise reports status 1 at once, but showing,
// blinking and sound begin with the next tick. Acknowledging sends status 0, the message text and
// a chosen reason. Further tests cover rights, layout, the pop-up window, closing and persistence.
const QString kProgId = QStringLiteral("Kuv.MessageCtrl.1");
const QString kStem = QStringLiteral("Сообщение оператору");
// The numbers are dispatch ids, and 9 is skipped: cyclic sound is 8 and the sound frequency is set
// to 10, from where the rest count on to 18.
enum : DISPID {
    ID_CAUTIONTIME = 1, ID_SHOWTYPE, ID_WINDOWCOLOR, ID_WAVEFILENAME, ID_STRING, ID_SHOWALARM, ID_HIDEALARM,
    ID_CYCLICSOUND, ID_SOUNDFREQ = 10, ID_SOUNDDELAY, ID_SOUNDCYCLES, ID_HEADHEIGHT, ID_TEXTHEIGHT, ID_ALLOWSOUND,
    ID_BUTTONCAPTION, ID_SEPARATEWINDOW, ID_REASON
};
constexpr int kAck = 212, kPopupAck = 201, kFirstReason = 1000;
constexpr UINT WM_KUV_REGISTRATION = WM_KUV_USER_LOGGED_IN;
constexpr std::uint32_t kPage = 0x00204080;   // the base colour the host sets (COLORREF)
// The page colour in both byte orders: COLORREF 0x00204080 has red 0x80, green 0x40 and blue 0x20,
// which as ARGB is 0xFF804020.
constexpr QRgb kRed = 0xFFFF0000, kPageArgb = 0xFF804020;

// Built from local calendar fields, so the hour, minute and second given here are the ones
// expected in the texts, whatever the time zone.
double at(int h, int m, int s) { return double(unixFromLocalFields(2026, 3, 5, h, m, s)); }

class Message : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvMessage"));
        // Both clocks are put under control before build() creates the window, so its timers run
        // on stepped time from the beginning.
        setSteppedSteadyTime(true);
        setSteppedSystemTime(at(7, 8, 9));
    }
    // The clocks are set by free functions and not held by the host, so without this they would
    // stay stepped for the tests that follow. NaN takes the place of a time.
    void TearDown() override {
        setSteppedSteadyTime(false);
        setSteppedSystemTime(std::nan(""));
    }

    // The message window on the operator page with a probe on its three outputs, running.
    void build(bool run = true) {
        msg = &host.create(kProgId, true, 0, QRect(10, 10, 200, 120));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        // Each output gets its own probe pin, so the records can be told apart later: status on 4,
        // message text on 6 and reason on 8.
        host.link(*msg, 4, *pc, 4);
        host.link(*msg, 2, *pc, 6);
        host.link(*msg, 3, *pc, 8);
        MoveWindow(msg->wnd, 10, 10, 200, 120, true);
        SendMessage(msg->wnd, WM_KUV_SET_COLOR, kPage, 0);
        if (run) start();
        processPending();
        // Drops what linking and starting have sent, such as the status 0 reported at run start,
        // so a test sees its own effects alone.
        probe->clear();
    }
    // The main program enables the controls for the run (clicks reach them then) and disables them after.
    void start() {
        host.start();
        EnableWindow(msg->wnd, true);
    }
    // ASSERT in a helper leaves just the helper: after a failed put the calling test runs on with
    // the failure recorded.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*msg, id, v), S_OK) << id; }
    void call(DISPID id) { ASSERT_EQ(host.call(*msg, id, {}), S_OK) << id; }
    void login(WPARAM rights) { SendMessage(msg->wnd, WM_KUV_REGISTRATION, rights, 0); }
    void step(std::uint64_t ms = 250) {
        // The order matters: the clock moves first, then the timers that have fallen due are
        // handled. Two ticks need two calls, as a single larger step is not what the tests count
        // on.
        advanceSteadyTime(ms);
        processPending();
    }
    static void click(HWND b) {
        // Down and up both fall at (4, 4) inside the button, since a button counts a click when it
        // is released over itself.
        SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    // Looks at the window's own style bit, so the answer does not depend on whether a parent is
    // visible.
    static bool shown(HWND h) { return GetWindowLong(h, GWL_STYLE) & WS_VISIBLE; }
    // A button's face at its right end, past its caption.
    static QRgb background(HWND h) {
        QWidget* w = windowFromHandle(h)->widget();
        return w->grab().toImage().pixel(w->width() - 3, 2);
    }
    static bool checked(HWND h) { return SendMessage(h, BM_GETCHECK) == BST_CHECKED; }
    HWND ack() const { return GetDlgItem(msg->wnd, kAck); }
    // The reason buttons of a window, by control id.
    static std::vector<HWND> reasons(HWND parent) {
        std::vector<HWND> out;
        for (HWND h : GetChildWindows(parent))
            if (GetDlgCtrlID(h) >= kFirstReason && GetDlgCtrlID(h) <= 1100) out.push_back(h);
        // Sorted by id so that index 0 is the first reason in the list, whatever order the child
        // windows are listed in.
        std::sort(out.begin(), out.end(), [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
        return out;
    }
    static QStringList captions(const std::vector<HWND>& buttons) {
        QStringList out;
        for (HWND h : buttons) out << GetWindowText(h);
        return out;
    }
    // The pop-up the component made: a top-level window after it with the button 201.
    HWND popup() const {
        // Handles are plain numbers here, and the search relies on the pop-up having been created
        // after the component. Having no parent, the button 201 and the caption together identify
        // it; 0 means none was found.
        for (HWND h = msg->wnd + 1; h < msg->wnd + 100000; ++h)
            if (IsWindow(h) && !GetParent(h) && GetDlgItem(h, kPopupAck) && GetWindowText(h) == kStem) return h;
        return 0;
    }
    // Window h's rectangle relative to its parent's.
    static QRect inParent(HWND h) {
        QRect r, p;
        GetWindowRect(h, &r);
        GetWindowRect(GetParent(h), &p);
        return r.translated(-p.topLeft());
    }
    // The drawing colour: the face inside the message box, off its text and outline.
    QRgb colour() {
        QImage page(220, 140, QImage::Format_ARGB32);
        page.fill(0xFF000000);
        // The component draws itself into this page, which works for a hidden window as well, so
        // tests can read the blink colour before the first show and after the hide.
        host.call(*msg, DISPID_KUV_DRAWINBUFFER, {Variant::fromIntPtr(std::intptr_t(&page))});
        return page.pixel(10 + 6, 10 + 36);
    }
    std::vector<std::int32_t> statuses() const {
        std::vector<std::int32_t> out;
        for (const Received& r : probe->received)
            if (r.pin == 4) {
                EXPECT_EQ(r.type, VT_KUV_LONG);
                out.push_back(r.value);
            }
        return out;
    }
    // The texts received on a probe pin (6: acknowledged message, 8: reason).
    QStringList texts(std::int32_t pin) const {
        QStringList out;
        for (const Received& r : probe->received)
            if (r.pin == pin) {
                EXPECT_EQ(r.member, DISPID_KUV_REFRESHDATAU);
                EXPECT_EQ(r.record.type, std::uint32_t(RECORD_TEXT));
                out << r.text;
            }
        return out;
    }
    // Blink colours of n ticks after a raise.
    std::vector<QRgb> blink(int n) {
        std::vector<QRgb> out;
        for (int i = 0; i < n; ++i) {
            // The tick comes before the reading, so the first entry is the colour after the first
            // tick and not the one at the moment of the raise.
            step();
            out.push_back(colour());
        }
        return out;
    }

    TestHost host;
    TestHost::Component* msg = nullptr;
    Probe* probe = nullptr;
};

// The printed forms of at(7, 8, 9) and at(7, 9, 10); they have to change together with the date in
// at().
const QString kT1 = QStringLiteral("05.03.2026 - 07:08:09");
const QString kT2 = QStringLiteral("05.03.2026 - 07:09:10");

} // namespace

TEST_F(Message, RegistersAndReportsItsNameAndClass) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, kStem);
    EXPECT_EQ(rec->clsid, Guid::parse(QStringLiteral("{51C6B52B-44BF-44A3-9E39-FCCD3C1F5B4B}")));
    std::shared_ptr<Module> m;
    QString error;
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString progId, name;
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
    EXPECT_EQ(progId, kProgId);
    EXPECT_EQ(name, kStem);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(Message, CreationGivesContactsSizesDefaultsAndTheButtonInTheOperatorViewOnly) {
    TestHost::Component& design = host.create(kProgId, false);
    EXPECT_TRUE(host.get(design, DISPID_KUV_CAPTION).toString().startsWith(kStem + QLatin1Char('_')));
    const auto& standard = host.standardSizes[std::int32_t(design.wnd)];
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 180);
    EXPECT_EQ(standard[1], 68);
    EXPECT_FALSE(GetDlgItem(design.wnd, kAck)) << "no button in the design view";

    struct Pin { std::int32_t n; const char* name; const char* description; float x, y; std::int32_t kind, type, value;
                 bool flags; };
    const Pin pins[] = {
        {1, "Импульс", "Отобразить сообщение", 0, 0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false},
        {2, "Квитир.", "Принято к сведению", 1, 0.25f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true},
        {3, "Поясн.", "Пояснение при принятии к сведению", 1, 0.5f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true},
        {4, "Статус", "Статус текущего сообщения", 1, 0.75f, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true},
        {5, "", "Контакт связи с менеджером свойств", 0.5f, 1, CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, false},
    };
    const auto& got = announced(host, design);
    // The counts must be equal, so an additional contact fails the test as well as a missing one.
    ASSERT_EQ(got.size(), std::size(pins));
    for (const Pin& p : pins) {
        ASSERT_TRUE(got.count(p.n)) << p.n;
        const AnnouncedContact& c = got.at(p.n);
        EXPECT_EQ(c.name, QString::fromUtf8(p.name)) << p.n;
        EXPECT_EQ(c.description, QString::fromUtf8(p.description)) << p.n;
        EXPECT_FLOAT_EQ(c.x, p.x) << p.n;
        EXPECT_FLOAT_EQ(c.y, p.y) << p.n;
        EXPECT_EQ(c.kind, p.kind) << p.n;
        EXPECT_EQ(c.contactType, p.type) << p.n;
        EXPECT_EQ(c.valueKind, p.value) << p.n;
        EXPECT_EQ(c.flag1, p.flags) << p.n;
        EXPECT_EQ(c.flag2, p.flags) << p.n;
    }

    build(false);
    struct Default { DISPID id; Variant v; };
    const Default defaults[] = {
        {ID_CAUTIONTIME, Variant(std::int32_t(1500))},
        {ID_SHOWTYPE, Variant(QStringLiteral("Декремент расширяясь-сужаясь"))},
        {ID_WINDOWCOLOR, Variant(std::int32_t(255))}, {ID_WAVEFILENAME, Variant(QString())},
        {ID_STRING, Variant(QStringLiteral("-.-"))}, {ID_CYCLICSOUND, Variant(false)},
        {ID_SOUNDFREQ, Variant(std::int32_t(0))}, {ID_SOUNDDELAY, Variant(std::int32_t(0))},
        {ID_SOUNDCYCLES, Variant(std::int32_t(0))}, {ID_HEADHEIGHT, Variant(std::int32_t(12))},
        {ID_TEXTHEIGHT, Variant(std::int32_t(12))}, {ID_ALLOWSOUND, Variant(true)},
        {ID_BUTTONCAPTION, Variant(QStringLiteral("Квитировать"))}, {ID_SEPARATEWINDOW, Variant(false)},
        {ID_REASON, Variant(QString())},
    };
    // Both sides are compared as text, which lets one table hold numbers, flags and strings.
    for (const Default& d : defaults) EXPECT_EQ(host.get(*msg, d.id).toString(), d.v.toString()) << d.id;

    const HWND b = ack();
    ASSERT_TRUE(b);
    EXPECT_EQ(GetClassName(b), QStringLiteral("BUTTON"));
    EXPECT_EQ(GetWindowText(b), QStringLiteral("Квитировать"));
    // Margins of 5 and a height of 20 in a window of 200 x 120: the width is 200 - 10 = 190 and
    // the top 120 - 20 - 5 = 95. At 240 x 150 the same sums give 230 and 125.
    EXPECT_EQ(inParent(b), QRect(5, 95, 190, 20));
    EXPECT_TRUE(IsWindowEnabled(b));
    MoveWindow(msg->wnd, 10, 10, 240, 150, true);
    EXPECT_EQ(inParent(b), QRect(5, 125, 230, 20)) << "the button follows the size";
    put(ID_BUTTONCAPTION, Variant(QStringLiteral("Принять")));
    EXPECT_EQ(GetWindowText(b), QStringLiteral("Принять"));
    // The pop-up exists although the separate window is switched off, and a new caption has to
    // reach its button too.
    EXPECT_EQ(GetWindowText(GetDlgItem(popup(), kPopupAck)), QStringLiteral("Принять"));
}

TEST_F(Message, DispidEightIsCyclicSoundOnceAndTheTypeLibraryListsThePublishedMembers) {
    build(false);
    // Walks the whole table and not a lookup by id, which would stop at one match and hide a
    // second entry with the same id.
    std::vector<const DispEntry*> eight;
    for (const DispEntry* e : msg->control->dispatchTable().entries())
        if (e->id == ID_CYCLICSOUND) eight.push_back(e);
    ASSERT_EQ(eight.size(), 1u);
    EXPECT_EQ(eight[0]->name, QStringLiteral("CyclicSound"));
    EXPECT_EQ(eight[0]->vt, VT_BOOL);
    DISPID id = 0;
    ASSERT_EQ(msg->dispatch()->GetIDsOfNames(QStringLiteral("CyclicSound"), &id), S_OK);
    EXPECT_EQ(id, ID_CYCLICSOUND);
    EXPECT_NE(msg->dispatch()->GetIDsOfNames(QStringLiteral("textFont"), &id), S_OK);
    put(ID_CYCLICSOUND, Variant(true));
    EXPECT_TRUE(host.get(*msg, ID_CYCLICSOUND).toBool());
    // The put itself succeeds, as the helper asserts S_OK, yet the value still reads 0: callers
    // that set it get no error.
    put(ID_SOUNDFREQ, Variant(std::int32_t(700)));
    EXPECT_EQ(host.get(*msg, ID_SOUNDFREQ).toInt(), 0) << "kept nowhere";
    put(ID_SEPARATEWINDOW, Variant(std::int32_t(5)));
    EXPECT_EQ(host.get(*msg, ID_SEPARATEWINDOW).toInt(), -1) << "any non-zero value is TRUE";

    const TypeInfo* ti = msg->dispatch()->GetTypeInfo();
    ASSERT_NE(ti, nullptr);
    EXPECT_EQ(ti->name, QStringLiteral("_DKuvMessage"));
    struct Doc { DISPID id; const char* name; const char* help; };
    const Doc docs[] = {
        {ID_CAUTIONTIME, "CautionTime", "Время привлечения внимания задается в мс"},
        {ID_WINDOWCOLOR, "WindowColor", ""},
        {ID_STRING, "String", "Строка сообщения"},
        {ID_SHOWALARM, "showAlarm", "Выдает аварийный сигнал"},
        {ID_HIDEALARM, "hideAlarm", "Скрывает аварийный сигнал"},
        {ID_HEADHEIGHT, "HeadHeight", "Высота заголовочного текста"},
        {ID_TEXTHEIGHT, "TextHeight", "Высота основного текста"},
        {ID_ALLOWSOUND, "AllowSound", "Разрешить звуковую сигнализацию"},
        {ID_BUTTONCAPTION, "ButtonCaption", "Название кнопки"},
        {ID_SEPARATEWINDOW, "SeparateWindow", "Выводить сообщение в отдельном окне"},
        {ID_REASON, "Reason", "Пояснение при закрытии окна оповещения"},
    };
    for (const Doc& d : docs) {
        QString name, doc;
        ASSERT_EQ(ti->GetDocumentation(d.id, &name, &doc), S_OK) << d.name;
        EXPECT_EQ(name, QString::fromUtf8(d.name));
        EXPECT_EQ(doc, QString::fromUtf8(d.help)) << d.name;
    }
    // These members answer to get and put by id, as the defaults above show, but the type
    // information must not describe them.
    for (DISPID hidden : {ID_SHOWTYPE, ID_WAVEFILENAME, ID_CYCLICSOUND, ID_SOUNDFREQ, ID_SOUNDDELAY, ID_SOUNDCYCLES}) {
        QString name, doc;
        EXPECT_NE(ti->GetDocumentation(hidden, &name, &doc), S_OK) << "dispatch map only: " << hidden;
    }
}

TEST_F(Message, RaiseBlinksAndTheButtonAcknowledgesWithBothTimes) {
    build();
    EXPECT_FALSE(shown(msg->wnd));
    host.sendLong(*msg, 1, 1);
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(probe->received.at(0).text, helpOf(host, *msg)) << "sent under the help string";
    EXPECT_FALSE(shown(msg->wnd)) << "shown by the first tick";
    EXPECT_EQ(GetWindowCursor(ack()), IDC_HAND);

    // Counter 0 the page colour, odd ticks the message colour, from 1500 / 250 = 6 on the message colour.
    const std::vector<QRgb> expected = {kPageArgb, kRed, kPageArgb, kRed, kPageArgb, kRed, kRed, kRed, kRed};
    EXPECT_EQ(blink(9), expected);
    EXPECT_TRUE(shown(msg->wnd));

    // A second raise keeps the first time and restarts the blink with the new title time.
    setSteppedSystemTime(at(7, 9, 10));
    call(ID_SHOWALARM);
    // The counter is back at 0: without a restart both ticks would show the message colour, since
    // the blink had already ended.
    EXPECT_EQ(blink(2), (std::vector<QRgb>{kPageArgb, kRed}));
    EXPECT_TRUE(texts(6).isEmpty());

    click(ack());
    // The second raise reports 1 again although the message was already up, so a receiver can see
    // the same status twice in a row.
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1, 1, 0}));
    // The span starts at the first raise and not at the second. Its end, kT2, is the clock at both
    // the second raise and the click.
    EXPECT_EQ(texts(6), QStringList{QStringLiteral("-.- (c ") + kT1 + QStringLiteral(" по ") + kT2 + QLatin1Char(')')});
    EXPECT_TRUE(texts(8).isEmpty()) << "no reason configured";
    EXPECT_FALSE(shown(msg->wnd));
    // Two ticks had passed since the second raise, page colour and then red. A blink still running
    // would give the page colour again at the next tick.
    EXPECT_EQ(blink(3), (std::vector<QRgb>{kRed, kRed, kRed})) << "the blink stopped where it was";

    // After the acknowledgement the next raise starts a new first time; an empty message sends no text.
    probe->clear();
    setSteppedSystemTime(at(8, 0, 0));
    call(ID_SHOWALARM);
    call(ID_HIDEALARM);
    EXPECT_EQ(texts(6), QStringList{QStringLiteral("-.- (c 05.03.2026 - 08:00:00 по 05.03.2026 - 08:00:00)")});
    probe->clear();
    put(ID_STRING, Variant(QString()));
    call(ID_SHOWALARM);
    call(ID_HIDEALARM);
    // An empty message holds back the text alone; the status still goes from 1 to 0.
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_TRUE(texts(6).isEmpty());
}

TEST_F(Message, OnlyTheInteger1OnContact1WhileRunningInTheOperatorViewRaises) {
    build();
    struct Case { std::int32_t pin, word, type; };
    // The comparison is with the whole word 1, so 2 and -1 do not count, and neither does the
    // float 1.0, whose bits are 0x3F800000.
    const Case none[] = {
        {1, 0, VT_KUV_LONG}, {1, 2, VT_KUV_LONG}, {1, -1, VT_KUV_LONG},
        {1, std::int32_t(floatBits(1.0f)), VT_KUV_FLOAT}, {2, 1, VT_KUV_LONG}, {5, 1, VT_KUV_LONG},
    };
    for (const Case& k : none) host.sendValue(*msg, k.pin, k.word, k.type);
    // The window would show at a tick and not at the send, so a tick has to pass before its
    // absence proves anything.
    step();
    EXPECT_TRUE(statuses().empty());
    EXPECT_FALSE(shown(msg->wnd));
    host.sendValue(*msg, 1, 1, VT_KUV_FLOAT);
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1})) << "the word 1 whatever the type";
    host.sendLong(*msg, 1, 0);
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1})) << "the input never hides";

    // Stopped: the input does nothing; the design view's showAlarm does nothing.
    host.stop();
    probe->clear();
    host.sendLong(*msg, 1, 1);
    EXPECT_TRUE(statuses().empty());
    TestHost::Component& design = host.create(kProgId, false);
    TestHost::Component* pc = nullptr;
    // The design view gets its own probe, because the first one is linked to the operator's window
    // and would miss anything sent from here.
    Probe& p2 = host.createProbe(false, 0, &pc);
    host.link(design, 4, *pc, 4);
    ASSERT_EQ(host.call(design, ID_SHOWALARM, {}), S_OK);
    step();
    EXPECT_TRUE(p2.received.empty());

    // Run start hides a raised message and reports 0.
    start();
    call(ID_SHOWALARM);
    step();
    ASSERT_TRUE(shown(msg->wnd));
    probe->clear();
    host.stop();
    start();
    // Run start resets without acknowledging: the status 0 goes out, but no message text, unlike
    // after the button or hideAlarm.
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(shown(msg->wnd));
    EXPECT_TRUE(texts(6).isEmpty());
}

TEST_F(Message, CautionTimeDecidesTheNumberOfBlinkTicks) {
    struct Case { std::int32_t ms; std::vector<QRgb> colours; };
    // The time is divided by 250 and truncated to a tick count n, and from tick n on the message
    // colour stays. 249 gives 0, so there is no blink; 1250 gives 5, so ticks 0, 2 and 4 show the
    // page colour. A negative time behaves like 0.
    const Case cases[] = {
        {0, {kRed, kRed, kRed}},
        {-500, {kRed, kRed, kRed}},   // ends at the first tick too
        {249, {kRed, kRed, kRed}},
        {1000, {kPageArgb, kRed, kPageArgb, kRed, kRed, kRed, kRed}},
        {1250, {kPageArgb, kRed, kPageArgb, kRed, kPageArgb, kRed, kRed}},
    };
    build();
    for (const Case& k : cases) {
        put(ID_CAUTIONTIME, Variant(k.ms));
        call(ID_SHOWALARM);
        EXPECT_EQ(blink(int(k.colours.size())), k.colours) << k.ms;
        // Closes the raise, so the next case starts from a message that is down.
        call(ID_HIDEALARM);
    }
    put(ID_WINDOWCOLOR, Variant(std::int32_t(0x00FF00)));
    EXPECT_EQ(colour(), 0xFF00FF00) << "the colour set is drawn at once";
}

TEST_F(Message, AReasonMustBeChosenBeforeTheButtonAcknowledges) {
    build();
    put(ID_REASON, Variant(QStringLiteral("Ошибка датчика;Проверка;;")));
    // Setting the reasons builds new buttons, so handles are fetched after the put. The empty
    // pieces behind the last semicolons make no button.
    std::vector<HWND> rs = reasons(msg->wnd);
    ASSERT_EQ(captions(rs), (QStringList{QStringLiteral("Ошибка датчика"), QStringLiteral("Проверка")}));
    EXPECT_EQ(GetDlgCtrlID(rs[0]), 1000);
    EXPECT_EQ(GetDlgCtrlID(rs[1]), 1001);
    login(1);
    for (HWND r : rs) EXPECT_TRUE(IsWindowEnabled(r));
    EXPECT_TRUE(IsWindowEnabled(ack())) << "rights and no reason checked yet: no reason met";

    call(ID_SHOWALARM);
    step();
    EXPECT_FALSE(IsWindowEnabled(ack())) << "a raise with reasons waits for one";
    EXPECT_EQ(background(rs[1]), kPageArgb) << "the reasons' background follows the blink";
    step();
    EXPECT_EQ(background(rs[1]), kRed);
    click(ack());
    // The click on the disabled button had no effect: no 0 has followed the 1.
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1}));
    click(rs[1]);
    EXPECT_TRUE(checked(rs[1]));
    EXPECT_TRUE(IsWindowEnabled(ack()));
    click(ack());
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(texts(6), QStringList{QStringLiteral("-.- (c ") + kT1 + QStringLiteral(" по ") + kT1 + QLatin1Char(')')});
    EXPECT_EQ(texts(8), QStringList{QStringLiteral("Проверка")});
    EXPECT_FALSE(checked(rs[1])) << "the reason is unchecked with the acknowledgement";

    // The next acknowledgement without a choice sends no reason.
    probe->clear();
    call(ID_SHOWALARM);
    // The method does not wait for a reason as the button does, so a raise can end without one and
    // pin 8 stays silent.
    call(ID_HIDEALARM);
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_TRUE(texts(8).isEmpty());
}

TEST_F(Message, WithoutRightsTheButtonsAreDisabledAndHideAlarmStillAcknowledges) {
    build();
    put(ID_REASON, Variant(QStringLiteral("А;Б;В")));
    login(0);
    const std::vector<HWND> rs = reasons(msg->wnd);
    ASSERT_EQ(rs.size(), 3u);
    for (HWND r : rs) EXPECT_FALSE(IsWindowEnabled(r));
    EXPECT_FALSE(IsWindowEnabled(ack()));

    call(ID_SHOWALARM);
    step();
    // Clicks are sent straight to the handles, past any check by the host, so the buttons
    // themselves have to refuse them while disabled.
    for (HWND r : rs) click(r);
    click(ack());
    for (HWND r : rs) EXPECT_FALSE(checked(r));
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1})) << "the operator cannot acknowledge";
    EXPECT_TRUE(shown(msg->wnd));
    call(ID_HIDEALARM);
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(texts(6).size(), 1);
    EXPECT_TRUE(texts(8).isEmpty());
    EXPECT_FALSE(shown(msg->wnd));

    // Rights given: a reason is chosen; rights taken: it is unchecked; given again: all enabled, the
    // button waits for a new choice.
    login(7);
    for (HWND r : rs) EXPECT_TRUE(IsWindowEnabled(r));
    click(rs[0]);
    ASSERT_TRUE(checked(rs[0]));
    login(0);
    EXPECT_FALSE(checked(rs[0]));
    for (HWND r : rs) EXPECT_FALSE(IsWindowEnabled(r));
    EXPECT_FALSE(IsWindowEnabled(ack()));
    login(7);
    for (HWND r : rs) EXPECT_TRUE(IsWindowEnabled(r));
    // Disabled in spite of the rights, because taking them away had unchecked the reason and the
    // message waits for a choice again.
    EXPECT_FALSE(IsWindowEnabled(ack()));
    click(rs[2]);
    EXPECT_TRUE(IsWindowEnabled(ack()));

    // Without reasons, rights taken disable the button too.
    put(ID_REASON, Variant(QString()));
    EXPECT_TRUE(reasons(msg->wnd).empty());
    login(0);
    EXPECT_FALSE(IsWindowEnabled(ack()));
    login(1);
    EXPECT_TRUE(IsWindowEnabled(ack()));
}

TEST_F(Message, ReasonButtonsAreLaidOutInRowsOfTwoAtMostSix) {
    build();
    // Window 200 x 120, offset 27: the last row at 72, the rows above at 52 and 32.
    const QRect L72(10, 72, 90, 20), R72(100, 72, 90, 20), C72(50, 72, 100, 20);
    const QRect L52(10, 52, 90, 20), R52(100, 52, 90, 20), L32(10, 32, 90, 20), R32(100, 32, 90, 20);
    struct Case { const char* reason; QStringList captions; std::vector<QRect> rects; };
    // Empty pieces are dropped before counting, and a seventh reason is left out. Rows fill from
    // the top and the last row stays at 72, so more reasons push the first row up; an odd one out
    // sits centred in the last row. Three reasons take rows 52 and 72.
    const Case cases[] = {
        {"a", {"a"}, {C72}},
        {";a;", {"a"}, {C72}},
        {"a;b", {"a", "b"}, {L72, R72}},
        {"a;;b;;", {"a", "b"}, {L72, R72}},
        {"a;b;c", {"a", "b", "c"}, {L52, R52, C72}},
        {"a;b;c;d", {"a", "b", "c", "d"}, {L52, R52, L72, R72}},
        {"a;b;c;d;e", {"a", "b", "c", "d", "e"}, {L32, R32, L52, R52, C72}},
        {"a;b;c;d;e;f", {"a", "b", "c", "d", "e", "f"}, {L32, R32, L52, R52, L72, R72}},
        {"a;b;c;d;e;f;g", {"a", "b", "c", "d", "e", "f"}, {L32, R32, L52, R52, L72, R72}},
        {";;;", {}, {}},
        {"", {}, {}},
    };
    for (const Case& k : cases) {
        put(ID_REASON, Variant(QString::fromUtf8(k.reason)));
        const std::vector<HWND> rs = reasons(msg->wnd);
        EXPECT_EQ(captions(rs), k.captions) << k.reason;
        std::vector<QRect> rects;
        for (HWND h : rs) rects.push_back(inParent(h));
        EXPECT_EQ(rects, k.rects) << k.reason;
        // Ids follow the kept reasons without gaps: in ";a;" the single button is 1000 although it
        // is the second piece.
        for (std::size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(GetDlgCtrlID(rs[i]), kFirstReason + int(i)) << k.reason;
        EXPECT_EQ(reasons(popup()).size(), rs.size()) << "the pop-up has its own: " << k.reason;
    }
    put(ID_REASON, Variant(QStringLiteral("a;b;c")));
    MoveWindow(msg->wnd, 10, 10, 300, 160, true);
    call(ID_SHOWALARM);   // a hidden window learns its new size when it is shown
    step();
    std::vector<QRect> rects;
    for (HWND h : reasons(msg->wnd)) rects.push_back(inParent(h));
    // For 300 x 160 the pairs are (300 - 20) / 2 = 140 wide, the single one 150 from x = 75, and
    // the last row lies at 160 - 48 = 112, as 120 - 48 was 72 before.
    EXPECT_EQ(rects, (std::vector<QRect>{QRect(10, 92, 140, 20), QRect(150, 92, 140, 20), QRect(75, 112, 150, 20)}))
        << "rebuilt for the new size";
}

TEST_F(Message, ARaisePlaysFiveRoundsOfTwoTones) {
    using Tones = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    Tones five;
    for (int i = 0; i < 5; ++i) {
        five.push_back({500, 250});
        five.push_back({800, 250});
    }
    build();
    // Catches the tones in place of listening for them; it has to exist before the raise whose
    // tones are checked.
    SoundRecorder rec;
    // The blink is over at the first tick, so the tones that follow show that the sound does not
    // depend on the caution time.
    put(ID_CAUTIONTIME, Variant(std::int32_t(0)));
    call(ID_SHOWALARM);
    EXPECT_TRUE(rec.tones().empty()) << "the first tick starts it";
    step();
    EXPECT_EQ(rec.tones(), (Tones{{500, 250}})) << "the first tone at the first tick";
    call(ID_HIDEALARM);   // the sequence is not tied to the blink or the raise
    // One tone has sounded and nine are left; the spare ticks show that nothing comes after the
    // tenth.
    for (int i = 0; i < 15; ++i) step();
    EXPECT_EQ(rec.tones(), five);
    const std::vector<SoundEvent> ev = rec.events();
    // The distance is in stepped milliseconds, one tone at each tick, so the check is exact and
    // does not depend on the machine's speed.
    for (std::size_t i = 1; i < ev.size(); ++i) EXPECT_EQ(ev[i].tick - ev[i - 1].tick, 250u) << i;

    // A new raise during a sequence starts it again from its first tone.
    rec.clear();
    call(ID_SHOWALARM);
    step();
    step();
    step();
    call(ID_SHOWALARM);
    for (int i = 0; i < 15; ++i) step();
    // Three ticks give the first three tones of the broken sequence. The new raise then brings all
    // ten from the start, 13 in total and not the remaining seven.
    Tones again = {{500, 250}, {800, 250}, {500, 250}};
    again.insert(again.end(), five.begin(), five.end());
    EXPECT_EQ(rec.tones(), again);

    rec.clear();
    put(ID_ALLOWSOUND, Variant(false));
    call(ID_SHOWALARM);
    for (int i = 0; i < 12; ++i) step();
    EXPECT_TRUE(rec.tones().empty()) << "sound not allowed";
}

TEST_F(Message, ClosingWhileBlinkingAndToningLeavesNothingBehind) {
    build();
    // Counted after build(), so threads that creation itself may have started are part of the
    // baseline.
    const int before = threadsButPooled();
    SoundRecorder rec;
    put(ID_SEPARATEWINDOW, Variant(true));
    const HWND pop = popup();
    ASSERT_TRUE(pop);
    call(ID_SHOWALARM);
    step();
    step();
    // Two of ten tones have sounded and the pop-up is on screen, so the close falls in the middle
    // of both the blink and the sequence.
    ASSERT_EQ(rec.tones().size(), 2u);
    ASSERT_TRUE(shown(pop));
    EXPECT_EQ(threadsButPooled(), before) << "no worker of its own";
    // Copied beforehand, as the handle is still needed for the check after the component is
    // destroyed.
    const HWND w = msg->wnd;
    host.destroy(*msg);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(pop)) << "the pop-up goes with it";
    // Twenty ticks are more than the eight tones left would need, so a forgotten timer would be
    // heard.
    for (int i = 0; i < 20; ++i) step();
    EXPECT_EQ(rec.tones().size(), 2u) << "nothing plays after the close";
    EXPECT_EQ(threadsButPooled(), before);
}

TEST_F(Message, TheSeparateWindowBlinksOnTopAndAcknowledgesAlone) {
    build();
    put(ID_SEPARATEWINDOW, Variant(true));
    put(ID_REASON, Variant(QStringLiteral("Ложная;Учебная")));
    login(1);
    const HWND pop = popup();
    ASSERT_TRUE(pop);
    EXPECT_FALSE(shown(pop));
    const HWND pack = GetDlgItem(pop, kPopupAck);
    EXPECT_EQ(GetWindowText(pack), QStringLiteral("Квитировать"));
    const std::vector<HWND> rs = reasons(pop);
    ASSERT_EQ(captions(rs), (QStringList{QStringLiteral("Ложная"), QStringLiteral("Учебная")}));

    call(ID_SHOWALARM);
    // The raise disables the pop-up's button at once, before the first tick shows the window, so
    // there is no moment at which it could be pressed without a reason.
    EXPECT_FALSE(IsWindowEnabled(pack));
    step();
    EXPECT_TRUE(shown(pop));
    EXPECT_TRUE(GetWindowLong(pop, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(shown(msg->wnd)) << "the component stays as the run start left it";
    QWidget* face = windowFromHandle(pop)->widget();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->grab().toImage().pixel(6, face->height() / 4 + 8), kPageArgb) << "the pop-up blinks";
    step();
    // The same point as one tick earlier, now in the message colour: the pop-up follows the same
    // alternation as the component's own face.
    EXPECT_EQ(face->grab().toImage().pixel(6, face->height() / 4 + 8), kRed);

    click(rs[0]);
    EXPECT_TRUE(IsWindowEnabled(pack));
    click(pack);
    EXPECT_FALSE(shown(pop));
    EXPECT_EQ(statuses(), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(texts(6).size(), 1);
    EXPECT_EQ(texts(8), QStringList{QStringLiteral("Ложная")});
    EXPECT_FALSE(checked(rs[0]));

    // A close asked of the pop-up only hides it.
    call(ID_SHOWALARM);
    step();
    SendMessage(pop, WM_CLOSE);
    // The handle has to outlive the close, because later raises use the same pop-up again.
    EXPECT_TRUE(IsWindow(pop));
    EXPECT_FALSE(shown(pop));
}

TEST_F(Message, PersistsItsGroupsUnderTheirNames) {
    build(false);
    put(ID_CAUTIONTIME, Variant(std::int32_t(2000)));
    put(ID_SHOWTYPE, Variant(QStringLiteral("Верх-низ")));
    put(ID_WINDOWCOLOR, Variant(std::int32_t(0x00FF00)));
    put(ID_STRING, Variant(QStringLiteral("Давление выше нормы")));
    put(ID_HEADHEIGHT, Variant(std::int32_t(14)));
    put(ID_TEXTHEIGHT, Variant(std::int32_t(10)));
    put(ID_ALLOWSOUND, Variant(false));
    put(ID_REASON, Variant(QStringLiteral("a;b")));
    PropertyBag bag;
    ASSERT_EQ(persist(*msg)->Save(bag), S_OK);
    struct Stored { const char* name; Variant v; };
    // The names are the keys in stored data and must stay letter for letter as they are, including
    // the long one that lists the display types. A changed letter would make existing stores lose
    // that value on loading.
    const Stored stored[] = {
        {"Время привлечения внимания (мс)", Variant(std::int32_t(2000))},
        {"Тип проявления: Простое появление; Лево-право; Декремент лево-право; Верх-низ; Декремент верх-низ; "
         "Расширяясь-сужаясь; Декремент расширяясь-сужаясь;", Variant(QStringLiteral("Верх-низ"))},
        {"Цвет окна", Variant(std::int32_t(0x00FF00))},
        {"Сообщение", Variant(QStringLiteral("Давление выше нормы"))},
        {"Высота заголовочного текста", Variant(std::int32_t(14))},
        {"Высота осногвного текста", Variant(std::int32_t(10))},
        {"Разрешение звуковой сигнализации", Variant(false)},
    };
    for (const Stored& s : stored) {
        const Variant* v = bag.find(QString::fromUtf8(s.name));
        ASSERT_TRUE(v) << s.name;
        EXPECT_EQ(v->toString(), s.v.toString()) << s.name;
    }
    // Looks for the value and not for a key, so the reasons would be found under whatever name
    // they had been written.
    for (const auto& [name, v] : bag.items()) EXPECT_NE(v.toString(), QStringLiteral("a;b")) << "not persisted: Reason";

    TestHost::Component& b = host.create(kProgId);
    ASSERT_EQ(persist(b)->Load(bag), S_OK);
    // All but the reasons, which are not stored, are compared with the source window, so a group
    // that is saved but not loaded fails here.
    for (DISPID id : {ID_CAUTIONTIME, ID_SHOWTYPE, ID_WINDOWCOLOR, ID_STRING, ID_HEADHEIGHT, ID_TEXTHEIGHT, ID_ALLOWSOUND})
        EXPECT_EQ(host.get(b, id).toString(), host.get(*msg, id).toString()) << id;

    // An older store: the later groups keep their defaults.
    struct Old { std::uint32_t version; bool second, third; };
    // Each version adds a group: 0x10000 loads the caution time, 0x10001 also the message and the
    // text heights, 0x10002 also the sound permission. The bag holds non-default values for all of
    // them, so the height reads 14 where its group is loaded and 12 where it is skipped.
    for (const Old& o : {Old{0x10000, false, false}, Old{0x10001, true, false}, Old{0x10002, true, true}}) {
        PropertyBag old = bag;
        old.set(QStringLiteral("_Version"), Variant(o.version));
        TestHost::Component& c = host.create(kProgId);
        ASSERT_EQ(persist(c)->Load(old), S_OK);
        EXPECT_EQ(host.get(c, ID_CAUTIONTIME).toInt(), 2000) << o.version;
        EXPECT_EQ(host.get(c, ID_STRING).toString(),
                  o.second ? QStringLiteral("Давление выше нормы") : QStringLiteral("-.-")) << o.version;
        EXPECT_EQ(host.get(c, ID_HEADHEIGHT).toInt(), o.second ? 14 : 12) << o.version;
        // The stored permission is false and the default true, so TRUE means that the third group
        // was skipped.
        EXPECT_EQ(host.get(c, ID_ALLOWSOUND).toBool(), !o.third) << o.version;
    }
}

