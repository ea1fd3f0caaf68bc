// The variable list through the test host: its contacts and members, the lines
// that values of each type set on contact 3 (also in design mode), sending the
// list only while the project runs, the settings sheet (cells edited in place,
// rows added, OK dropping incomplete rows, list files saved and loaded) and the
// persistence of the list and the grid's column widths.
#include <component_rig.h>

#include <KuvFile.h>
#include <MSFlexGrid.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/persist.h>

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kuv;
using namespace kuv::test;
using kuv::flexgrid::FlexGridCtrl;

namespace {

const QString kProgId = QStringLiteral("Kuv.VariableList.1");
// Dispatch ids of the component: the method that sends the list and the property that holds its
// text. AnnouncesItsContactsAndMembers checks ID_SEND against the id that the name lookup returns.
enum : DISPID { ID_SEND = 1, ID_LIST = 2 };
// 65536 / 3 gives 21845 whole rows of three columns; one of them is the title row, so 21844
// variables fit. The full grid then has kMaxRows + 1 = 21845 rows, or 65535 cells.
constexpr std::int32_t kMaxRows = std::int32_t((std::int64_t(1) << 16) / 3) - 1;

// Base of the tests here: a host with the component and the grid control registered, and helpers
// to write the list, read it back and collect what the output sent.
class VariableList : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvVariableList"));
        flexgrid::registerFlexGridControl();
    }
    // The answerers are set through free functions and outlive a test body, while many of them
    // capture its locals by reference. They are cleared here so that a later test cannot call one
    // whose captures are gone.
    void TearDown() override {
        setModalDialogAnswerer(nullptr);
        setMessageBoxAnswerer(nullptr);
        setFileDialogAnswerer(nullptr);
    }

    // A list with a probe on its output (contact 2 -> the probe's text input 6).
    TestHost::Component& list(bool operate = true) {
        TestHost::Component& c = host.create(kProgId, operate);
        TestHost::Component* pc = nullptr;
        // The probe comes back as the return value and its component through pc, because link
        // needs the component and sent() needs the probe. A second list() in one test would point
        // probe at the newer one.
        probe = &host.createProbe(true, 0, &pc);
        host.link(c, 2, *pc, 6);
        return c;
    }
    QString text(const TestHost::Component& c) { return host.get(c, ID_LIST).toString(); }
    // ASSERT_EQ needs a function that returns void, and a failure here leaves only this helper:
    // the calling test goes on with the old list.
    void setText(const TestHost::Component& c, const QString& t) { ASSERT_EQ(host.put(c, ID_LIST, Variant(t)), S_OK); }
    // The lists that came out since the last call.
    std::vector<QString> sent() {
        std::vector<QString> out;
        // Only data arriving at the probe's text input 6 counts; other notifications are passed
        // over, but the clear below drops them as well.
        for (const Received& r : probe->received)
            if (r.member == DISPID_KUV_REFRESHDATAU && r.pin == 6) out.push_back(r.text);
        // Clearing empties the whole record, so each call reports only what came since the one
        // before. A test that needs more than the text must copy the entry first, as
        // SendsOnlyWhileRunning does.
        probe->clear();
        return out;
    }

    TestHost host;
    // Null until list() has run, so sent() may be used only after it.
    Probe* probe = nullptr;
};

// Pins the interface that projects and scripts depend on: contact numbers, names, types and
// positions, the caption prefix, and the members in the type information.
TEST_F(VariableList, AnnouncesItsContactsAndMembers) {
    const TestHost::Component& c = host.create(kProgId, false);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Импульс"));
    EXPECT_EQ(pins.at(1).description, QStringLiteral("На вход подается импульс"));
    EXPECT_EQ(pins.at(1).contactType, IN_BOOL);
    // The position is a fraction of the height, a third here and two thirds for contact 3. Both
    // sides are compared as float, since neither third has an exact binary form.
    EXPECT_FLOAT_EQ(float(pins.at(1).y), 1.0f / 3.0f);
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Список"));
    EXPECT_EQ(pins.at(2).contactType, OUT_STRING);
    EXPECT_EQ(pins.at(2).kind, CONTACT_OUTPUT);
    EXPECT_TRUE(pins.at(2).flag1);
    EXPECT_TRUE(pins.at(2).flag2);
    EXPECT_EQ(pins.at(3).name, QStringLiteral("Данные"));
    EXPECT_EQ(pins.at(3).description, QStringLiteral("На вход приходят переменные"));
    EXPECT_EQ(pins.at(3).contactType, IN_ALL);
    EXPECT_FLOAT_EQ(float(pins.at(3).y), 2.0f / 3.0f);
    EXPECT_EQ(pins.at(4).contactType, IN_MANAGE);
    // Only the prefix is compared; what follows the underscore is left open.
    EXPECT_TRUE(host.get(c, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Список переменных_")));
    EXPECT_TRUE(text(c).isEmpty());
    const TypeInfo* ti = c.dispatch()->GetTypeInfo();
    ASSERT_TRUE(ti);
    // The method is looked up by name and description together, so the order of the functions in
    // the type information does not matter.
    EXPECT_TRUE(std::any_of(ti->funcs.begin(), ti->funcs.end(), [](const FuncDesc& f) {
        return f.name == QLatin1String("SendVariables") && f.doc == QStringLiteral("Посылка списка переменных");
    }));
    EXPECT_TRUE(std::any_of(ti->vars.begin(), ti->vars.end(), [](const VarDesc& v) { return v.name == QLatin1String("VariableList"); }));
    DISPID id = 0;
    // The name is asked for in lower case while the type information has "SendVariables", so this
    // also shows that the lookup ignores case.
    EXPECT_EQ(c.dispatch()->GetIDsOfNames(QStringLiteral("sendvariables"), &id), S_OK)
        << "a script reaches the method by its name";
    EXPECT_EQ(id, ID_SEND);
}

// One list is carried through the whole test, and each expected text builds on the one before.
// Inserting a step in the middle changes the expectations after it.
TEST_F(VariableList, InputsOfEachTypeSetTheirLines) {
    TestHost::Component& c = list(false);   // inputs set the list in design mode too
    setText(c, QStringLiteral("first\tone\n"));
    // The variable's name starts at the first "&": "x&speed" sets "&speed" and the "x" is dropped.
    // The existing line "first" stays in front, as new variables go to the end.
    sendWord(c, 3, 5, VT_KUV_LONG, QStringLiteral("x&speed"));
    EXPECT_EQ(text(c), QStringLiteral("first\tone\n&speed\t5\n"));
    // A float travels as its bit pattern in the integer word, hence floatBits. It is written with
    // six decimals, so 2.5 becomes "2.500000".
    sendWord(c, 3, floatBits(2.5f), VT_KUV_FLOAT, QStringLiteral("&f"));
    // For a text the word is unused: the string has the value before the "&" and the name from it
    // on, so "12.7&temp" gives "&temp" the value "12.7".
    sendWord(c, 3, 0, VT_KUV_TEXT, QStringLiteral("12.7&temp"));
    EXPECT_EQ(text(c), QStringLiteral("first\tone\n&speed\t5\n&f\t2.500000\n&temp\t12.7\n"));
    // A second value replaces the first in place; the order of the lines stays.
    sendWord(c, 3, 7, VT_KUV_LONG, QStringLiteral("y&speed"));
    sendWord(c, 3, 0, VT_KUV_TEXT, QStringLiteral("-3&temp"));
    EXPECT_EQ(text(c), QStringLiteral("first\tone\n&speed\t7\n&f\t2.500000\n&temp\t-3\n"));

    // Nothing for a name without "&", other type codes or other contacts.
    const QString before = text(c);
    // Each of the four calls breaks one condition: no "&" in the name, two type codes that are not
    // taken, and the pulse contact 1 instead of 3.
    sendWord(c, 3, 9, VT_KUV_LONG, QStringLiteral("speed"));
    sendWord(c, 3, floatBits(1.0f), VT_KUV_FLOAT_BAD, QStringLiteral("&f"));
    sendWord(c, 3, 0, VT_KUV_TEXT2, QStringLiteral("1&g"));
    sendWord(c, 1, 1, VT_KUV_LONG, QStringLiteral("&h"));
    EXPECT_EQ(text(c), before);

    // An array: one line per element, "%s_%d" from the first "&" on.
    const float arr[3] = {1.5f, -2.0f, 0.25f};
    // Element numbers start at 1 and the "p" before the "&" is dropped, so the first value 1.5
    // lands in "&arr_1".
    host.sendArray(c, 3, arr, 3, ARRAY_FLOAT, QStringLiteral("p&arr"));
    EXPECT_EQ(text(c), before + QStringLiteral("&arr_1\t1.500000\n&arr_2\t-2.000000\n&arr_3\t0.250000\n"));
    // The shorter array replaces only the elements it has: "&arr_3" keeps 0.25 from the first
    // array, since lines are not removed.
    const float again[2] = {4.0f, 5.0f};
    host.sendArray(c, 3, again, 2, ARRAY_FLOAT, QStringLiteral("&arr"));
    EXPECT_EQ(text(c), before + QStringLiteral("&arr_1\t4.000000\n&arr_2\t5.000000\n&arr_3\t0.250000\n"));
    const QString withArray = text(c);
    // Five arrays that must set nothing: a name without "&", a count of zero, a negative count, a
    // null pointer with a count of 3, and the output contact 2.
    host.sendArray(c, 3, arr, 3, ARRAY_FLOAT, QStringLiteral("arr"));
    host.sendArray(c, 3, arr, 0, ARRAY_FLOAT, QStringLiteral("&z"));
    host.sendArray(c, 3, arr, -4, ARRAY_FLOAT, QStringLiteral("&z"));
    host.sendArray(c, 3, nullptr, 3, ARRAY_FLOAT, QStringLiteral("&z"));
    host.sendArray(c, 2, arr, 3, ARRAY_FLOAT, QStringLiteral("&z"));
    EXPECT_EQ(text(c), withArray);

    // A text record: the whole name argument is the name, the record's text the value.
    const QString value = QStringLiteral("on\tline");
    // The record refers to the string through a pointer, so value has to stay alive until the
    // sends below are done.
    const ValueRecord rec = ValueRecord::text(&value);
    host.sendRecord(c, 3, &rec, QStringLiteral("x&mode"));
    EXPECT_TRUE(text(c).endsWith(QStringLiteral("x&mode\ton line\n"))) << "a tab inside a value would split its line";
    // A name without "&" is refused for records too, although a record otherwise keeps the text in
    // front of the "&".
    host.sendRecord(c, 3, &rec, QStringLiteral("mode"));
    // A record of a number is passed over: only text records set a line through this path. The
    // text record without a string and the null record below set nothing either.
    ValueRecord number;
    number.type = RECORD_DOUBLE;
    number.payload.f64 = 3.0;
    host.sendRecord(c, 3, &number, QStringLiteral("&n"));
    ValueRecord empty = ValueRecord::text(nullptr);
    host.sendRecord(c, 3, &empty, QStringLiteral("&n"));
    host.sendRecord(c, 3, nullptr, QStringLiteral("&n"));
    // Eight lines: "first", "&speed", "&f", "&temp", three of "&arr" and "x&mode". A line added by
    // one of the refused records would make it nine.
    EXPECT_EQ(text(c).count(QLatin1Char('\n')), 8);
    EXPECT_TRUE(sent().empty()) << "nothing goes out in design mode";
}

TEST_F(VariableList, ANameInsideAnotherNameIsAVariableOfItsOwn) {
    // On purpose "&a" no longer replaces the value of a line that begins with "&ab" (a name
    // found inside a longer one set the wrong variable): a variable is matched as a whole
    // name at a line's start only, never inside a name or a value.
    TestHost::Component& c = list();
    // "&a" stands here as the start of "&ab", as the value of "&x" and as the tail of "z&a". None
    // of these is its own line, so the first set appends "&a\t5" at the end.
    setText(c, QStringLiteral("&ab\t1\n&x\t&a\nz&a\t2\n"));
    sendWord(c, 3, 5, VT_KUV_LONG, QStringLiteral("&a"));
    EXPECT_EQ(text(c), QStringLiteral("&ab\t1\n&x\t&a\nz&a\t2\n&a\t5\n"));
    sendWord(c, 3, 6, VT_KUV_LONG, QStringLiteral("&a"));
    // The longer name must still find its own line: "&ab" goes from 1 to 7 while "&a" keeps the 6
    // just set.
    sendWord(c, 3, 7, VT_KUV_LONG, QStringLiteral("&ab"));
    EXPECT_EQ(text(c), QStringLiteral("&ab\t7\n&x\t&a\nz&a\t2\n&a\t6\n"));
}

TEST_F(VariableList, CountsAndRecordsFromOutside) {
    TestHost::Component& c = list();
    // A count beyond the largest array reads no further than that many elements.
    std::vector<float> big(std::size_t(KUV_MAX_ARRAY), 1.0f);
    host.sendArray(c, 3, big.data(), 0x7FFFFFFF, ARRAY_FLOAT, QStringLiteral("&b"));
    const QString t = text(c);
    EXPECT_EQ(t.count(QLatin1Char('\n')), KUV_MAX_ARRAY);
    // The last name shows that the clamp keeps the full 500000 elements, and not one fewer.
    EXPECT_TRUE(t.endsWith(QStringLiteral("&b_500000\t1.000000\n")));
    // The large buffer is given up before the second half, which no longer needs it.
    big.clear();
    big.shrink_to_fit();

    // The record's text is the sender's only during the call: it is copied.
    setText(c, QString());
    // The string is on the heap so that it can be changed and then freed while the list lives on.
    // A list that kept the pointer would show "92" or read freed memory; the copy still says "12".
    auto value = std::make_unique<QString>(QStringLiteral("12"));
    const ValueRecord rec = ValueRecord::text(value.get());
    host.sendRecord(c, 3, &rec, QStringLiteral("&r"));
    (*value)[0] = QLatin1Char('9');
    value.reset();
    EXPECT_EQ(text(c), QStringLiteral("&r\t12\n"));
}

// Both ways of sending, the method and the pulse on contact 1, are tried in design mode, while
// running and after the stop.
TEST_F(VariableList, SendsOnlyWhileRunning) {
    TestHost::Component& c = list();
    setText(c, QStringLiteral("&a\t1\n"));
    host.call(c, ID_SEND, {});
    sendWord(c, 1, 1, VT_KUV_LONG);
    EXPECT_TRUE(sent().empty()) << "design mode";
    host.start();
    sendWord(c, 1, 0, VT_KUV_LONG);
    sendWord(c, 1, 2, VT_KUV_LONG);
    // The bits of 1.0f are not the integer 1, and the type code is float, so this is no pulse.
    sendWord(c, 1, floatBits(1.0f), VT_KUV_FLOAT);
    EXPECT_TRUE(sent().empty()) << "only the integer 1 is a pulse";
    sendWord(c, 1, 1, VT_KUV_LONG);
    // Setting a variable while running sends nothing by itself. The two lists expected below come
    // from the pulse before it, with the value 1, and from the method call after it, with the
    // value 2.
    sendWord(c, 3, 2, VT_KUV_LONG, QStringLiteral("&a"));
    host.call(c, ID_SEND, {});
    // Copied by value before sent() is called, because sent() clears the record that back() refers
    // to.
    const Received last = probe->received.back();
    EXPECT_EQ(sent(), (std::vector<QString>{QStringLiteral("&a\t1\n"), QStringLiteral("&a\t2\n")}));
    EXPECT_EQ(last.record.type, RECORD_TEXT);
    EXPECT_EQ(last.record.second, 0u);
    EXPECT_EQ(last.record.stamp, -1.0);
    EXPECT_EQ(last.text, QStringLiteral("&a\t2\n"));
    EXPECT_EQ(probe->received.size(), 0u);
    // Stopping the project closes both ways again, so the running state is looked at on each send
    // and not just once.
    host.stop();
    host.call(c, ID_SEND, {});
    sendWord(c, 1, 1, VT_KUV_LONG);
    EXPECT_TRUE(sent().empty());
}

// ---- the settings sheet ------------------------------------------------------------------------------------------------

struct Sheet {
    // Both pointers are borrowed from the dialog handed to the answerer, so a Sheet is good only
    // inside that call.
    QDialog* dialog = nullptr;
    FlexGridCtrl* grid = nullptr;
    QString cell(std::int32_t r, std::int32_t c) const { return grid->GetTextMatrix(r, c); }
    void mouse(UINT msg, std::int32_t row, std::int32_t col) const {
        // The click goes to the middle of the cell, so it follows the current column widths and
        // cannot hit a border between two cells.
        const QPoint at = grid->cellRect(row, col).center();
        // On button-up the key state is 0, since MK_LBUTTON would say that the left button is
        // still held.
        SendMessage(grid->hwnd(), msg, msg == WM_LBUTTONUP ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(at.x(), at.y()));
    }
    // Sends the four messages Windows gives for a double-click, in which the second press arrives
    // as WM_LBUTTONDBLCLK instead of a second WM_LBUTTONDOWN.
    void doubleClick(std::int32_t r, std::int32_t c) const {
        mouse(WM_LBUTTONDOWN, r, c);
        mouse(WM_LBUTTONUP, r, c);
        mouse(WM_LBUTTONDBLCLK, r, c);
        mouse(WM_LBUTTONUP, r, c);
    }
    // The in-place editor is the grid's child window with id 2. It exists only during an edit, so
    // IsWindow on the result tells whether a cell is open.
    HWND editor() const { return GetDlgItem(grid->hwnd(), 2); }
    // The message carries a pointer to the QString itself, not to a C string. SendMessage returns
    // only after it is handled, so the reference stays valid long enough.
    void type(const QString& text) const { SendMessage(editor(), WM_SETTEXT, 0, LPARAM(&text)); }
    // A cell edited in place: double-click, type.
    void edit(std::int32_t r, std::int32_t c, const QString& text) const {
        // The editor is left open afterwards, with the text not yet in the cell. A click on
        // another cell, a button of the sheet or OK writes it back, and the tests rely on this.
        doubleClick(r, c);
        EXPECT_TRUE(IsWindow(editor())) << r << "," << c;
        type(text);
    }
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
    void press(const char* name) const { button(name)->click(); }
};

// Adds the settings sheet to the list fixture. The sheet is modal, so each test passes its work on
// it as a function that runs while the sheet is open.
class VariableSheet : public VariableList {
protected:
    // Opens the settings as the host does; act works on the sheet and gives its answer.
    LRESULT settings(const TestHost::Component& c, const std::function<int(Sheet&)>& act) {
        // The answerer runs in place of the user when the dialog opens, and the number it returns
        // is the dialog's result: Accepted acts as OK, Rejected as Cancel.
        setModalDialogAnswerer([act](QDialog& d, const ModalDialogRequest&) {
            Sheet s;
            s.dialog = &d;
            // The dialog carries its window handle in the property "kuvHwnd", and the grid is its
            // child with id 1. The cast gives null when that child is missing or is another
            // control.
            s.grid = dynamic_cast<FlexGridCtrl*>(windowFromHandle(GetDlgItem(HWND(d.property("kuvHwnd").toUInt()), 1)));
            if (!s.grid) {
                // ADD_FAILURE is used because ASSERT macros return nothing and this function must
                // return an int. Rejecting closes the sheet, so the test does not hang.
                ADD_FAILURE() << "the sheet has no grid";
                return int(QDialog::Rejected);
            }
            return act(s);
        });
        // The call comes back only after act has run and the sheet has closed, so the caller can
        // check the list right away.
        return SendMessage(c.wnd, WM_KUV_SHOW_SETTINGS);
    }
    // Temporary folder for the list files, deleted together with the fixture.
    QTemporaryDir dir;
};

TEST_F(VariableSheet, ShowsTheListInTheGrid) {
    TestHost::Component& c = list();
    // Four lines with one of them empty: the grid gets the title row and three variables. "alpha"
    // has a tab but no value and is still shown.
    setText(c, QStringLiteral("&a\t1\n\nalpha\t\n&b\t2\tmore\n"));
    const LRESULT r = settings(c, [](Sheet& s) {
        EXPECT_EQ(s.dialog->windowTitle(), QStringLiteral("Список переменных"));
        const auto* tab = s.dialog->findChild<QTabWidget*>();
        EXPECT_TRUE(tab && tab->count() == 1 && tab->tabText(0) == QStringLiteral("Настройки"));
        EXPECT_EQ(s.button("addRow")->text(), QStringLiteral("Добавить строку"));
        EXPECT_EQ(s.button("save")->text(), QStringLiteral("Сохранить..."));
        EXPECT_EQ(s.button("load")->text(), QStringLiteral("Загрузить..."));
        EXPECT_EQ(s.grid->GetCols(), 3);
        EXPECT_EQ(s.grid->GetRows(), 4) << "the empty line is skipped";
        EXPECT_EQ(s.cell(0, 0), QStringLiteral("№"));
        EXPECT_EQ(s.cell(0, 1), QStringLiteral("Имя переменной"));
        EXPECT_EQ(s.cell(0, 2), QStringLiteral("Значение"));
        EXPECT_EQ(s.cell(2, 0), QStringLiteral("2"));
        EXPECT_EQ(s.cell(2, 1), QStringLiteral("alpha"));
        EXPECT_EQ(s.cell(2, 2), QString());
        EXPECT_EQ(s.cell(3, 2), QStringLiteral("2")) << "further fields are not shown";
        for (std::int32_t col = 0; col < 3; ++col) EXPECT_EQ(s.grid->GetColAlignment(col), 1);
        // With redraw left off the grid would not repaint after it was filled.
        EXPECT_EQ(s.grid->GetRedraw(), 1);
        EXPECT_EQ(s.grid->GetColWidth(0), flexgrid::kDefaultColWidth / 3);
        EXPECT_EQ(s.grid->GetColWidth(1), 2 * flexgrid::kDefaultColWidth);
        EXPECT_EQ(s.grid->GetColWidth(2), 2 * flexgrid::kDefaultColWidth);
        // The grid fills the page above its buttons.
        QRect grid, add;
        // Both positions are in screen coordinates, so the grid's bottom edge can be compared with
        // the top of the button. The 40 below leaves room for the margins.
        GetWindowRect(s.grid->hwnd(), &grid);
        EXPECT_LT(grid.bottom(), s.dialog->mapToGlobal(s.button("addRow")->geometry().topLeft()).y());
        EXPECT_GT(grid.width(), s.dialog->width() - 40);
        return int(QDialog::Rejected);
    });
    // The message answers 1 although the sheet was cancelled, so the result does not tell OK from
    // Cancel.
    EXPECT_EQ(r, 1);
}

TEST_F(VariableSheet, EditsAddsRowsAndOkDropsIncompleteRows) {
    TestHost::Component& c = list();
    setText(c, QStringLiteral("&a\t1\n&b\t2\n&c\t3\n"));
    settings(c, [](Sheet& s) {
        s.edit(2, 2, QStringLiteral("20"));
        // The click on the title row opens no editor, yet it ends the edit in progress: the 20 is
        // in its cell right after.
        s.doubleClick(0, 1);
        EXPECT_FALSE(IsWindow(s.editor())) << "nothing over the title row";
        EXPECT_EQ(s.cell(2, 2), QStringLiteral("20"));
        s.doubleClick(1, 0);
        EXPECT_FALSE(IsWindow(s.editor())) << "nor over the numbers";
        s.edit(1, 1, QStringLiteral("&alpha"));
        // Double-clicking a second cell writes the first back.
        s.edit(3, 2, QString());
        EXPECT_EQ(s.cell(1, 1), QStringLiteral("&alpha"));
        s.press("addRow");
        s.press("addRow");
        s.press("addRow");
        // One title row, three variables and three new rows. The new rows take the next numbers, 4
        // to 6.
        EXPECT_EQ(s.grid->GetRows(), 7);
        EXPECT_EQ(s.cell(4, 0), QStringLiteral("4"));
        EXPECT_EQ(s.cell(6, 0), QStringLiteral("6"));
        s.edit(4, 1, QStringLiteral("&d"));
        s.edit(4, 2, QStringLiteral("4"));
        s.edit(5, 1, QStringLiteral("no value"));
        // This cell is still open when the sheet is accepted, so it also takes the write-back done
        // by OK.
        s.edit(6, 2, QStringLiteral("no name"));
        return int(QDialog::Accepted);   // OK writes the open edit back first
    });
    // Row 3 lost its value in the sheet, row 5 never got one and row 6 has no name, so three of
    // the six rows remain.
    EXPECT_EQ(text(c), QStringLiteral("&alpha\t1\n&b\t20\n&d\t4\n")) << "rows without a name or a value are dropped";

    // Apply and Cancel: the list changes only on OK.
    settings(c, [](Sheet& s) {
        s.edit(1, 2, QStringLiteral("100"));
        // Apply with an edit open, followed by Cancel, must leave the stored list alone: the 100
        // shows up nowhere.
        s.press("apply");
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(text(c), QStringLiteral("&alpha\t1\n&b\t20\n&d\t4\n"));
}

TEST_F(VariableSheet, SavesAndLoadsListFiles) {
    TestHost::Component& c = list();
    setText(c, QStringLiteral("&a\t1\n&b\t2\n&c\t3\n"));
    // The folders "lists/new" do not exist yet, so saving has to create them.
    const QString file = dir.path() + QStringLiteral("/lists/new/vars.txt");
    std::vector<FileDialogRequest> asked;
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        return file;
    });
    settings(c, [](Sheet& s) {
        // Save is pressed while this cell is still open, so the 22 in the file shows that the edit
        // is written back before saving.
        s.edit(2, 2, QStringLiteral("22"));
        s.press("save");
        return int(QDialog::Rejected);
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.txt)|*.txt|Все файлы (*.*)|*.*|"));
    EXPECT_EQ(asked[0].initial, QStringLiteral("Файл сохранения.txt"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("txt"));
    QString saved;
    ASSERT_EQ(kfReadFileTextW(file, &saved), 0) << "the folders of the path are made";
    EXPECT_EQ(saved, QStringLiteral("&a\t1\n&b\t22\n&c\t3\n")) << "the file has what the grid shows";
    EXPECT_EQ(text(c), QStringLiteral("&a\t1\n&b\t2\n&c\t3\n")) << "Cancel keeps the list";

    // Loading appends the file's lines to the rows shown, edits and new rows included.
    ASSERT_EQ(kfWriteFileTextW(file, QStringLiteral("&x\t10\r\n\n&y\t20\n&z\n")), 0);
    setText(c, QStringLiteral("&a\t1\n&b\t2\n&c\t3\n"));
    settings(c, [](Sheet& s) {
        s.edit(1, 2, QStringLiteral("11"));
        s.press("addRow");
        s.edit(4, 1, QStringLiteral("&new"));
        s.edit(4, 2, QStringLiteral("4"));
        s.press("load");
        // Title row, three variables, the added row and three lines from the file make 8. The
        // empty line is skipped, and "&z" without a tab becomes a row with no value.
        EXPECT_EQ(s.grid->GetRows(), 8);
        EXPECT_EQ(s.cell(1, 2), QStringLiteral("11"));
        EXPECT_EQ(s.cell(4, 1), QStringLiteral("&new"));
        EXPECT_EQ(s.cell(5, 1), QStringLiteral("&x"));
        EXPECT_EQ(s.cell(5, 2), QStringLiteral("10"));
        EXPECT_EQ(s.cell(7, 1), QStringLiteral("&z"));
        EXPECT_EQ(s.cell(7, 0), QStringLiteral("7"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(asked.back().kind, FileDialogKind::Open);
    EXPECT_EQ(asked.back().defaultExt, QStringLiteral("txt"));
    // OK drops "&z", which has no value, and the "\r" of the line with "&x" does not end up in its
    // value.
    EXPECT_EQ(text(c), QStringLiteral("&a\t11\n&b\t2\n&c\t3\n&new\t4\n&x\t10\n&y\t20\n"));

    // A file that cannot be read or written is reported and changes nothing.
    std::vector<QString> boxes;
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    const QString before = text(c);
    // No file of this name was made, so loading fails. The grid keeps its title row and six
    // variables, and accepting the sheet writes the same list back.
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return file + QStringLiteral(".none"); });
    settings(c, [](Sheet& s) {
        s.press("load");
        EXPECT_EQ(s.grid->GetRows(), 7);
        return int(QDialog::Accepted);
    });
    // A folder takes the name of the file to be saved, which makes the write fail although the
    // path exists.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.txt")));
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return dir.path() + "/folder.txt"; });
    settings(c, [](Sheet& s) {
        s.edit(1, 2, QStringLiteral("changed"));
        s.press("save");
        return int(QDialog::Rejected);
    });
    // One box for the failed load and one for the failed save. The count must still be 2 at the
    // end, as an empty file and a cancelled dialog are no errors.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(text(c), before);
    // An empty file loads nothing; Cancel in the file dialog does nothing.
    ASSERT_EQ(kfWriteFileBinary(file, QByteArray()), 0);
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return file; });
    settings(c, [](Sheet& s) {
        s.press("load");
        EXPECT_EQ(s.grid->GetRows(), 7);
        return int(QDialog::Accepted);
    });
    // No value stands for a cancelled file dialog. Both buttons must then leave the grid as it is
    // and show no box.
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return std::nullopt; });
    settings(c, [](Sheet& s) {
        s.press("load");
        s.press("save");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(text(c), before);
}

TEST_F(VariableSheet, LinesBeyondTheGridAreKept) {
    TestHost::Component& c = list();
    QString t;
    // Three lines more than the grid can show, 21847 in all. Each name ends in its value, so a
    // lost or swapped line would show in the final comparison.
    for (std::int32_t i = 1; i <= kMaxRows + 3; ++i) t += QStringLiteral("&v%1\t%1\n").arg(i);
    setText(c, t);
    std::vector<QString> boxes;
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    settings(c, [](Sheet& s) {
        // The grid stops at 21844 variables and the title row; the last three lines have no row of
        // their own.
        EXPECT_EQ(s.grid->GetRows(), kMaxRows + 1);
        EXPECT_EQ(s.cell(kMaxRows, 1), QStringLiteral("&v%1").arg(kMaxRows));
        s.edit(1, 2, QStringLiteral("first"));
        s.press("addRow");
        EXPECT_EQ(s.grid->GetRows(), kMaxRows + 1) << "the grid is full";
        return int(QDialog::Accepted);
    });
    // Opening the sheet, pressing "addRow" on the full grid and accepting give a single box
    // together.
    EXPECT_EQ(boxes.size(), 1u);
    // The first five characters, "&v1\t1", are replaced in a copy, since replace changes the
    // string it is called on. All else must be unchanged, including the three lines the grid did
    // not show.
    EXPECT_EQ(text(c), QString(t).replace(0, QStringLiteral("&v1\t1").size(), QStringLiteral("&v1\tfirst")));
}

TEST_F(VariableSheet, PersistsTheListAndTheColumnWidths) {
    TestHost::Component& c = list();
    setText(c, QStringLiteral("&a\t1\n"));
    settings(c, [](Sheet& s) {
        // A width changed in the grid has to reach the component on OK, because the grid is gone
        // by the time of Save.
        s.grid->SetColWidth(1, 3000);
        return int(QDialog::Accepted);
    });
    PropertyBag bag;
    persist(c)->Save(bag);
    // The keys are written out here because a round trip alone would not notice if Save and Load
    // both changed a name, and then stored projects would lose their values.
    ASSERT_TRUE(bag.find(QStringLiteral("Список переменных")));
    EXPECT_EQ(bag.find(QStringLiteral("Список переменных"))->toString(), QStringLiteral("&a\t1\n"));
    ASSERT_TRUE(bag.find(QStringLiteral("Ширина второго столбца")));
    EXPECT_EQ(bag.find(QStringLiteral("Ширина второго столбца"))->toInt(), 3000);
    // Columns that were not resized are stored too, with the widths the sheet gave them: a third
    // of the default for the numbers and twice the default for the values.
    EXPECT_EQ(bag.find(QStringLiteral("Ширина первого столбца"))->toInt(), flexgrid::kDefaultColWidth / 3);
    EXPECT_EQ(bag.find(QStringLiteral("Ширина третьего столбца"))->toInt(), 2 * flexgrid::kDefaultColWidth);
    // A second component loads the bag, so its list and widths can only have come from there and
    // not from the first one's memory.
    TestHost::Component& d = host.create(kProgId, true);
    persist(d)->Load(bag);
    EXPECT_EQ(text(d), QStringLiteral("&a\t1\n"));
    settings(d, [](Sheet& s) {
        EXPECT_EQ(s.grid->GetColWidth(1), 3000);
        EXPECT_EQ(s.cell(1, 1), QStringLiteral("&a"));
        return int(QDialog::Rejected);
    });
}

} // namespace
