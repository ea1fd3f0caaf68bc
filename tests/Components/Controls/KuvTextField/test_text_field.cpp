// The text field through the test host and its module: typing and setting in both modes,
// the pulse, the text input, a new link, Editability, the font, the line check, the close.
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/widgethost.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.TextField.1");
enum : DISPID { ID_TEXT = 1, ID_TYPE = 2, ID_EDITABILITY = 3, ID_FONTSIZE = 4 };
// Child id under which GetDlgItem finds the edit window inside the component's window.
constexpr int kEditId = 1;
// The Type text that makes each change go out at once; it is also the default, and other texts act
// as pulse mode.
const QString kOnChange = QStringLiteral("по изменению");
const QString kOnPulse = QStringLiteral("по импульсу");

// Components are not created in SetUp: a test calls make(), then run() when it needs the field to
// work, and reads what left contact 1 through sent().
class TextField : public ::testing::Test {
protected:
    void SetUp() override { registerComponentModule(QStringLiteral("KuvTextField")); }
    TestHost::Component& make(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate, 0, QRect(10, 10, 130, 60));
        // Each call replaces rig, so rig.sink and sent() follow the component made last.
        rig = withProbe(host, c, {{1, 2}});
        rig.sink->clear();   // the link got the text at once
        return c;
    }
    static HWND edit(const TestHost::Component& c) { return GetDlgItem(c.wnd, kEditId); }
    // Gives null when the edit window is gone or its widget is of another class, so callers can
    // assert on it.
    static QPlainTextEdit* face(const TestHost::Component& c) {
        Window* w = windowFromHandle(edit(c));
        return w ? qobject_cast<QPlainTextEdit*>(w->widget()) : nullptr;
    }
    // Enables the component windows before starting; design() goes the opposite way, stopping
    // first and disabling afterwards.
    void run() {
        for (const auto& k : host.components) EnableWindow(k->wnd, true);
        host.start();
    }
    void design() {
        host.stop();
        for (const auto& k : host.components) EnableWindow(k->wnd, false);
    }
    // The operator types into the field, at its end.
    static void type(const TestHost::Component& c, const QString& keys) {
        QPlainTextEdit* e = face(c);
        ASSERT_TRUE(e);
        e->moveCursor(QTextCursor::End);
        for (QChar ch : keys) {
            // A new line must arrive as the Return key with no text, while other characters are
            // taken from the event's text and need no real key code.
            const int key = ch == QLatin1Char('\n') ? int(Qt::Key_Return) : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch == QLatin1Char('\n') ? QString() : QString(ch));
            QApplication::sendEvent(e, &press);
        }
    }
    static void backspace(const TestHost::Component& c) {
        face(c)->moveCursor(QTextCursor::End);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(face(c), &press);
    }
    // Checks the member and the record type of each delivery while collecting, so every test that
    // compares texts also verifies how they were sent.
    QStringList sent() const {
        QStringList out;
        for (const Received& r : rig.sink->received) {
            EXPECT_EQ(r.member, DISPID_KUV_REFRESHDATAU);
            EXPECT_EQ(r.record.type, std::uint32_t(RECORD_TEXT));
            out << r.text;
        }
        return out;
    }
    void sendText(const TestHost::Component& c, const QString& text) {
        // The record is built from the address of text, so both need to live until sendRecord
        // returns.
        const ValueRecord r = ValueRecord::text(&text);
        host.sendRecord(c, 3, &r);
    }
    TestHost host;
    Rig rig;
};

} // namespace

TEST_F(TextField, CreationGivesContactsSizesAndADisabledField) {
    TestHost::Component& d = make(false);
    const auto& standard = host.standardSizes[std::int32_t(d.wnd)];
    ASSERT_GE(standard.size(), 2u);
    // The announced standard size is 180 by 50, independent of the rectangle the component was
    // created with.
    EXPECT_EQ(standard[0], 180);
    EXPECT_EQ(standard[1], 50);
    EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Текстовое поле_")));
    // The x and y values are fractions of the control: the two data inputs sit on the left edge at
    // one third and two thirds of the height, and the output is at the middle of the right edge.
    struct Pin { std::int32_t number; const char* name; const char* description; float x, y; std::int32_t kind, type; bool f1, f2; };
    const Pin pins[] = {
        {1, "Текст", "Надпись текстового поля", 1, 0.5f, CONTACT_OUTPUT, OUT_STRING, true, true},
        {2, "Текст", "Передать строку", 0, 1.0f / 3, CONTACT_INPUT, IN_BOOL, false, false},
        {3, "Текст", "Передать строку", 0, 2.0f / 3, CONTACT_INPUT, IN_STRING, true, false},
        {4, "", "Контакт связи с менеджером свойств", 0.5f, 1, CONTACT_MANAGER, IN_MANAGE, false, false},
    };
    const auto& got = announced(host, d);
    ASSERT_EQ(got.size(), 4u);
    for (const Pin& p : pins) {
        const AnnouncedContact& a = got.at(p.number);
        EXPECT_EQ(a.name, QString::fromUtf8(p.name)) << p.number;
        EXPECT_EQ(a.description, QString::fromUtf8(p.description)) << p.number;
        EXPECT_FLOAT_EQ(a.x, p.x) << p.number;
        EXPECT_FLOAT_EQ(a.y, p.y) << p.number;
        EXPECT_EQ(a.kind, p.kind) << p.number;
        EXPECT_EQ(a.contactType, p.type) << p.number;
        EXPECT_EQ(a.flag1, p.f1) << p.number;
        EXPECT_EQ(a.flag2, p.f2) << p.number;
    }
    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, DISPID_KUV_WIDTH).toInt(), 130);
    // The rectangle asked for a height of 60, but the control settles at 25; the width of 130 is
    // kept.
    EXPECT_EQ(host.get(c, DISPID_KUV_HEIGHT).toInt(), 25);
    ASSERT_TRUE(face(c));
    // The field stays disabled until the host runs, although Editability is already true.
    EXPECT_FALSE(IsWindowEnabled(edit(c)));
    EXPECT_EQ(host.get(c, ID_TYPE).toString(), kOnChange);
    EXPECT_TRUE(host.get(c, ID_EDITABILITY).toBool());
    EXPECT_EQ(host.get(c, ID_FONTSIZE).toInt(), 15);
    EXPECT_EQ(face(c)->font().pixelSize(), 15);
    QRect r, outer;
    ASSERT_TRUE(GetWindowRect(edit(c), &r));
    ASSERT_TRUE(GetWindowRect(c.wnd, &outer));
    // The edit window covers the whole component, leaving no border.
    EXPECT_EQ(r, outer);

    // The font: at least 4 pixels, a new handle each time and the old one gone.
    const HFONT first = HFONT(SendMessage(edit(c), WM_GETFONT));
    // Sizes below 4, negative ones included, become 4: 2 and -5 both give 4, while 22 is kept.
    for (auto [set, want] : {std::pair{2, 4}, std::pair{22, 22}, std::pair{-5, 4}}) {
        host.put(c, ID_FONTSIZE, Variant(std::int32_t(set)));
        EXPECT_EQ(host.get(c, ID_FONTSIZE).toInt(), want) << set;
        EXPECT_EQ(face(c)->font().pixelSize(), want) << set;
    }
    EXPECT_FALSE(IsFontHandle(first));
}

TEST_F(TextField, OnChangeTypingSendsTheWholeTextAndSettingSendsItOnce) {
    TestHost::Component& c = make();
    run();
    ASSERT_TRUE(IsWindowEnabled(edit(c)));
    type(c, QStringLiteral("ab"));
    EXPECT_EQ(sent(), (QStringList{QStringLiteral("a"), QStringLiteral("ab")}))
        << "the operator's first edit after creation is sent too";
    rig.sink->clear();
    // Setting the text also changes the widget, which could trigger the path that typing uses; a
    // single delivery shows that the two do not add up.
    host.put(c, ID_TEXT, Variant(QStringLiteral("задано")));
    EXPECT_EQ(face(c)->toPlainText(), QStringLiteral("задано"));
    EXPECT_EQ(sent(), QStringList{QStringLiteral("задано")}) << "once, not again by the change it causes";
    rig.sink->clear();
    backspace(c);
    EXPECT_EQ(sent(), QStringList{QStringLiteral("задан")});
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), QStringLiteral("задан"));

    // A text on contact 3 is shown and sent once; its sender's buffer may change afterwards.
    rig.sink->clear();
    // fromRawData does not copy the characters, so overwriting raw[0] after the call would turn
    // the text into "#k" if the component had kept the sender's buffer.
    QChar raw[] = {QLatin1Char('o'), QLatin1Char('k')};
    sendText(c, QString::fromRawData(raw, 2));
    raw[0] = QLatin1Char('#');
    EXPECT_EQ(face(c)->toPlainText(), QStringLiteral("ok"));
    EXPECT_EQ(sent(), QStringList{QStringLiteral("ok")});
    // Not running or in the design view contact 3 does nothing.
    design();
    rig.sink->clear();
    sendText(c, QStringLiteral("later"));
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), QStringLiteral("ok"));
    EXPECT_TRUE(rig.sink->received.empty());
}

TEST_F(TextField, OnPulseTypingSendsNothingAndAPulseOfOneSendsTheText) {
    TestHost::Component& c = make();
    host.put(c, ID_TYPE, Variant(kOnPulse));
    // The text is set before the host runs and is not sent, but it stays in the field, so typing
    // "yz" later makes "xyz".
    host.put(c, ID_TEXT, Variant(QStringLiteral("x")));
    EXPECT_TRUE(rig.sink->received.empty());
    run();
    type(c, QStringLiteral("yz"));
    EXPECT_TRUE(rig.sink->received.empty());
    struct Case { const char* what; std::int32_t word, type; bool sends; };
    // The word is compared as an integer and the type code does not matter: 1 sends even when
    // labelled float, while 1.0f has the bits 0x3F800000, which is not 1.
    const Case cases[] = {
        {"integer 1", 1, VT_KUV_LONG, true},
        {"2", 2, VT_KUV_LONG, false},
        {"0", 0, VT_KUV_LONG, false},
        {"the bits of 1.0", floatBits(1.0f), VT_KUV_FLOAT, false},
        {"1 under a float type code", 1, VT_KUV_FLOAT, true},
    };
    for (const Case& k : cases) {
        rig.sink->clear();
        host.sendValue(c, 2, k.word, k.type);
        EXPECT_EQ(sent(), k.sends ? QStringList{QStringLiteral("xyz")} : QStringList{}) << k.what;
    }
    // Any other Type text is a pulse mode too.
    host.put(c, ID_TYPE, Variant(QStringLiteral("on change")));
    rig.sink->clear();
    type(c, QStringLiteral("!"));
    EXPECT_TRUE(rig.sink->received.empty());
    // Not running, and in the design view, a pulse does nothing.
    design();
    host.sendLong(c, 2, 1);
    TestHost::Component& d = make(false);
    host.runMode(d, true);
    host.sendLong(d, 2, 1);
    EXPECT_TRUE(rig.sink->received.empty());
}

// The text reaches a new link even in pulse mode and before the host runs, so a late receiver need
// not wait for a pulse.
TEST_F(TextField, ANewLinkAtTheOutputGetsTheTextAtOnce) {
    TestHost::Component& c = make();
    host.put(c, ID_TYPE, Variant(kOnPulse));
    host.put(c, ID_TEXT, Variant(QStringLiteral("сейчас")));
    TestHost::Component* pc = nullptr;
    Probe& late = host.createProbe(true, 0, &pc);
    // The link comes after the text is set, so the single delivery below can only stem from
    // linking.
    host.link(c, 1, *pc, 4);
    ASSERT_EQ(late.received.size(), 1u);
    EXPECT_EQ(late.received[0].text, QStringLiteral("сейчас"));
    EXPECT_EQ(late.received[0].member, DISPID_KUV_REFRESHDATAU);
}

TEST_F(TextField, EditabilityAndTheLineCheckDecideWhetherTheFieldTakesInput) {
    TestHost::Component& c = make();
    // Set before the start, to show that starting respects Editability and does not simply enable
    // the field.
    host.put(c, ID_EDITABILITY, Variant(false));
    run();
    EXPECT_FALSE(IsWindowEnabled(edit(c)));
    host.put(c, ID_EDITABILITY, Variant(true));
    EXPECT_TRUE(IsWindowEnabled(edit(c)));
    design();
    EXPECT_FALSE(IsWindowEnabled(edit(c)));
    host.put(c, ID_EDITABILITY, Variant(true));
    EXPECT_FALSE(IsWindowEnabled(edit(c))) << "only while running";
    // Two lines, because a changed line count is what makes the field enable itself and take the
    // focus while running.
    host.put(c, ID_TEXT, Variant(QStringLiteral("a\nb")));
    EXPECT_FALSE(IsWindowEnabled(edit(c))) << "a new line count re-enables only while running";

    // Typing on one line leaves the focus; a new line gives it back to the field.
    run();
    QWidget* top = face(c)->window();
    // Qt gives keyboard focus only within an active window, so the top window is shown and
    // activated, and the events are processed, before the focus is checked.
    top->show();
    top->activateWindow();
    QApplication::processEvents();
    // Moves the focus away from the edit first, since otherwise its return on a new line could not
    // be noticed.
    SetFocus(c.wnd);
    type(c, QStringLiteral("c"));
    EXPECT_NE(GetFocus(), edit(c));
    type(c, QStringLiteral("\n"));
    EXPECT_EQ(GetFocus(), edit(c));
    EXPECT_TRUE(IsWindowEnabled(edit(c)));
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), QStringLiteral("a\nbc\n"));
}

TEST_F(TextField, OnlyTheBaseIsStoredAndClosingLeavesNothingBehind) {
    TestHost::Component& c = make();
    host.put(c, ID_TEXT, Variant(QStringLiteral("текст")));
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30002);
    // Searches by value and not by name, so the text would be found under whatever name it was
    // stored.
    for (const auto& [name, v] : bag.items()) EXPECT_NE(v.toString(), QStringLiteral("текст")) << "the host keeps Text";
    // A copy marked with the lower version 0x10000 must still load without error.
    PropertyBag old = bag;
    old.set(QStringLiteral("_Version"), Variant(std::uint32_t(0x10000)));
    ASSERT_EQ(persist(c)->Load(old), S_OK);
    EXPECT_EQ(host.get(c, ID_TEXT).toString(), QStringLiteral("текст")) << "a load leaves the text";

    run();
    // The handles are saved now because c cannot be asked for them once it is destroyed.
    const HWND e = edit(c);
    const HFONT font = HFONT(SendMessage(e, WM_GETFONT));
    ASSERT_TRUE(IsFontHandle(font));
    const HWND w = c.wnd;
    host.destroy(c);
    QApplication::processEvents();
    // processEvents does not carry out deferred deletions, so they are delivered explicitly;
    // otherwise a widget released with deleteLater would still be alive in the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(e));
    EXPECT_FALSE(IsFontHandle(font));
    // Looks through all widgets of the application, so a field that lost its parent but was not
    // deleted is found as well.
    for (QWidget* x : QApplication::allWidgets()) EXPECT_FALSE(qobject_cast<QPlainTextEdit*>(x)) << "the field went";
}
