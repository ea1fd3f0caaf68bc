// The operator's input controls side by side: what the combo box, the list box, the text
// field and the check box send for the operator's input, as one table of value forms and
// type codes, and the inputs each of them shows.
#include <component_rig.h>

#include <kuv/commctrl.h>
#include <kuv/widgethost.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace kuv;
using namespace kuv::test;

namespace {

// Simulates operator input on four hosted controls and checks what reaches a probe, then sends
// values the other way and reads the widgets. The fixture links each control's output to its own
// contact of one probe, so the contact number of a received value tells which control sent it. In
// the first test each table row prepares its control, clears the probe, makes the input and
// reduces the one received value to an Out for comparison. The rows share one set of controls, so
// their order matters where a row builds on the state left by the one before.
enum class Form { Text, Float, Long };

// The form decides which member counts: text for Form::Text, number for the other two. The unused
// one keeps its default, so a table row can leave it empty.
struct Out {
    Form form;
    std::int32_t type;   // the type code of RefreshData, or the record's type word
    QString text;        // the text of a record
    double number = 0;   // the value of a float or an integer
};

class InputControls : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvComboBox", "KuvListBox", "KuvTextField", "KuvCheckBox"})
            registerComponentModule(QString::fromLatin1(m));
        combo = &host.create(QStringLiteral("KUV.KuvComboBox.1"), true, 0, QRect(10, 10, 130, 24));
        list = &host.create(QStringLiteral("KUV.ListBox.1"), true, 0, QRect(10, 40, 200, 150));
        field = &host.create(QStringLiteral("KUV.TextField.1"), true, 0, QRect(10, 200, 130, 25));
        check = &host.create(QStringLiteral("KUV.CheckBox.1"), true, 0, QRect(10, 230, 60, 20));
        sink = &host.createProbe(true, 0, &sinkComponent);
        host.link(*combo, 1, *sinkComponent, 2);
        host.link(*list, 2, *sinkComponent, 4);
        host.link(*field, 1, *sinkComponent, 6);
        host.link(*check, 1, *sinkComponent, 8);
        // The items are picked to read differently in each form: "2.5e1" is 25 as a number and
        // "abc" is 0. In the list below, "40 m" gives 40 from its leading digits, while "0x10"
        // stops at the x and gives 0.
        host.put(*combo, 1, Variant(QStringLiteral("7;2.5e1;abc")));
        host.put(*list, 1, Variant(QStringLiteral("40 m;0x10;2,5")));
        for (const auto& k : host.components) EnableWindow(k->wnd, true);
        host.start();
        // Drops anything sent while linking, filling and starting, so that a test begins with an
        // empty probe.
        sink->clear();
    }
    static Window* child(const TestHost::Component& c, int id) { return windowFromHandle(GetDlgItem(c.wnd, id)); }
    QComboBox* comboFace() const { return dynamic_cast<kuv::ComboBox*>(child(*combo, 1))->comboBox(); }
    // The list is child 100 of its component, while the other three controls have their window at
    // id 1.
    QListWidget* listFace() const { return qobject_cast<QListWidget*>(child(*list, 100)->widget()); }
    QPlainTextEdit* fieldFace() const { return qobject_cast<QPlainTextEdit*>(child(*field, 1)->widget()); }
    QAbstractButton* checkFace() const { return dynamic_cast<Button*>(child(*check, 1))->button(); }

    // Operator input through the platform's messages or the widgets' own event handling.
    void comboDown() const { SendMessage(GetDlgItem(combo->wnd, 1), WM_KEYDOWN, VK_DOWN, 1); }
    // The events go to the viewport and not to the list, because visualItemRect gives the row's
    // place in viewport coordinates. The release carries Qt::NoButton as its held buttons, since
    // the left one is already up by then.
    void listClick(int row) const {
        QListWidget* l = listFace();
        QWidget* v = l->viewport();
        const QPoint p = l->visualItemRect(l->item(row)).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &press);
        QApplication::sendEvent(v, &release);
    }
    // The character travels as the event's text and the key code stays unknown, so Cyrillic
    // letters need no key mapping. Moving the cursor to the end first makes the character append
    // to what is there.
    void typeKey(const QString& ch) const {
        fieldFace()->moveCursor(QTextCursor::End);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(fieldFace(), &press);
    }
    void checkClick() const {
        SendMessage(GetDlgItem(check->wnd, 1), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessage(GetDlgItem(check->wnd, 1), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }

    // A text is recognised by the member it came through and takes its type from the record. The
    // other values are told apart by r.type, and whatever is not an integer is read as a float.
    static Out outOf(const Received& r) {
        if (r.member == DISPID_KUV_REFRESHDATAU) return {Form::Text, std::int32_t(r.record.type), r.text};
        if (r.type == VT_KUV_LONG) return {Form::Long, r.type, {}, double(r.value)};
        return {Form::Float, r.type, {}, double(r.asFloat())};
    }

    TestHost host;
    TestHost::Component *combo = nullptr, *list = nullptr, *field = nullptr, *check = nullptr, *sinkComponent = nullptr;
    Probe* sink = nullptr;
};

} // namespace

TEST_F(InputControls, EachControlSendsTheOperatorsInputInItsValueFormAndTypeCode) {
    struct Row {
        const char* what;
        std::function<void()> setup;
        // Kept apart from setup so that values sent while preparing are cleared before the input
        // that is being judged.
        std::function<void()> input;
        std::int32_t pin;   // the probe's contact
        Out want;
    };
    // The inner lambda copies t because it runs after this call has returned; a reference to the
    // parameter would dangle by then.
    auto comboType = [&](const char* t) { return [&, t] { host.put(*combo, 2, Variant(QString::fromUtf8(t))); }; };
    auto listType = [&](const char* t) { return [&, t] { host.put(*list, 2, Variant(QString::fromUtf8(t))); }; };
    auto fieldType = [&](const char* t) { return [&, t] { host.put(*field, 2, Variant(QString::fromUtf8(t))); }; };
    auto comboTo = [&](int row) { return [&, row] { comboFace()->setCurrentIndex(row); }; };
    auto none = [] {};
    // comboDown moves one row on from where setup left the combo: from row 0 to "2.5e1", from row
    // 1 to "abc", whose index 2 counts from zero. The pulse row sends the "я" typed in the row
    // before it, and the check box rows go on, off and on again. "Indices" is no type name the
    // list knows here, so the item goes out as text.
    const Row rows[] = {
        {"combo, strings", [&] { comboType("Строки")(); comboTo(0)(); }, [&] { comboDown(); }, 2,
         {Form::Text, RECORD_TEXT, "2.5e1"}},
        {"combo, numbers", [&] { comboType("Численные значения")(); comboTo(0)(); }, [&] { comboDown(); }, 2,
         {Form::Float, VT_KUV_FLOAT, {}, 25}},
        {"combo, letters as a number", [&] { comboType("Численные значения")(); comboTo(1)(); }, [&] { comboDown(); }, 2,
         {Form::Float, VT_KUV_FLOAT, {}, 0}},
        {"combo, indices", [&] { comboType("Индексы")(); comboTo(1)(); }, [&] { comboDown(); }, 2,
         {Form::Float, VT_KUV_FLOAT, {}, 2}},
        {"list, strings", listType("Строки"), [&] { listClick(1); }, 4, {Form::Text, RECORD_TEXT, "0x10"}},
        {"list, numbers (leading digits)", listType("Численные значения"), [&] { listClick(0); }, 4,
         {Form::Float, VT_KUV_FLOAT, {}, 40}},
        {"list, 0x10 as a number", listType("Численные значения"), [&] { listClick(1); }, 4,
         {Form::Float, VT_KUV_FLOAT, {}, 0}},
        {"list, indices", listType("Индексы"), [&] { listClick(2); }, 4, {Form::Float, VT_KUV_FLOAT, {}, 2}},
        {"list, another language's name", listType("Indices"), [&] { listClick(0); }, 4,
         {Form::Text, RECORD_TEXT, "40 m"}},
        {"text field, on change", fieldType("по изменению"), [&] { typeKey(QStringLiteral("я")); }, 6,
         {Form::Text, RECORD_TEXT, "я"}},
        {"text field, on pulse", fieldType("по импульсу"), [&] { host.sendLong(*field, 2, 1); }, 6,
         {Form::Text, RECORD_TEXT, "я"}},
        {"check box, on", none, [&] { checkClick(); }, 8, {Form::Long, VT_KUV_LONG, {}, 1}},
        {"check box, off", none, [&] { checkClick(); }, 8, {Form::Long, VT_KUV_LONG, {}, 0}},
        {"check box, Check", none, [&] { host.put(*check, 1, Variant(true)); }, 8, {Form::Long, VT_KUV_LONG, {}, 1}},
    };
    for (const Row& r : rows) {
        r.setup();
        sink->clear();
        r.input();
        // Exactly one value per input: a control that sends twice fails as well as a silent one.
        // The assertion stops the test, because front() needs an element and later rows may depend
        // on this one.
        ASSERT_EQ(sink->received.size(), 1u) << r.what;
        const Received& got = sink->received.front();
        EXPECT_EQ(got.pin, r.pin) << r.what;
        const Out o = outOf(got);
        EXPECT_EQ(int(o.form), int(r.want.form)) << r.what;
        EXPECT_EQ(o.type, r.want.type) << r.what;
        if (r.want.form == Form::Text) {
            EXPECT_EQ(o.text, r.want.text) << r.what;
        } else {
            EXPECT_EQ(o.number, r.want.number) << r.what;
        }
    }
}

TEST_F(InputControls, EachControlShowsWhatArrivesOnItsInput) {
    const QString comboList = QStringLiteral("север;юг");
    const QString listList = QStringLiteral("раз;два;");
    const QString fieldText = QStringLiteral("строка 1\nстрока 2");
    // The record is built from a pointer to the string, so each text is a named local that
    // outlives its send.
    ValueRecord r = ValueRecord::text(&comboList);
    host.sendRecord(*combo, 2, &r);
    r = ValueRecord::text(&listList);
    host.sendRecord(*list, 1, &r);
    r = ValueRecord::text(&fieldText);
    host.sendRecord(*field, 3, &r);
    host.put(*check, 1, Variant(true));

    QStringList comboItems, listItems;
    for (int i = 0; i < comboFace()->count(); ++i) comboItems << comboFace()->itemText(i);
    for (int i = 0; i < listFace()->count(); ++i) listItems << listFace()->item(i)->text();
    EXPECT_EQ(comboItems, (QStringList{QStringLiteral("север"), QStringLiteral("юг")}));
    EXPECT_EQ(comboFace()->currentText(), QStringLiteral("север"));
    // The semicolon at the end of "раз;два;" opens a third, empty item. Both lists must also have
    // replaced the items given in SetUp, not added to them.
    EXPECT_EQ(listItems, (QStringList{QStringLiteral("раз"), QStringLiteral("два"), QString()}));
    EXPECT_EQ(fieldFace()->toPlainText(), fieldText);
    EXPECT_TRUE(checkFace()->isChecked());
}
