// The matrix through the test host: a row or a column of its text on contact 2,
// chosen by the number on contact 1 or the Number property; its settings dialog
// with the grid (in-place cell edits, size changes, OK and Cancel) and text files
// saved and loaded through the file dialog.
#include "../array_test_helpers.h"

#include <component_rig.h>

#include <KuvFile.h>
#include <MSFlexGrid.h>

#include <kuv/commdlg.h>
#include <kuv/persist.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <test_paths.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace kuv;
using namespace kuv::test;
using kuv::flexgrid::FlexGridCtrl;

namespace {

// Drives a matrix block in a test host and compares what a probe on its output contact receives.
// The fixture owns the host, one block and one probe; `settings` opens the block's dialog, wraps
// it in a `DialogView` and lets the test act on it before giving the answer. Numbers sent to
// contact 1 or put into the Number property come out as float arrays, and `sent` drains them from
// the probe. The two dialog answerers are global hooks, so `TearDown` resets them after each test.
// Contact 1 and the Number property send arrays only between `host.start` and `host.stop`.
const QString kProgId = QStringLiteral("Kuv.Matrix.1");
enum : DISPID { ID_OUTTYPE = 1, ID_NUMBER = 2, ID_VARIABLELIST = 3 };
const QString kRows = QStringLiteral("Выдача строки по номеру");
const QString kColumns = QStringLiteral("Выдача столбца по номеру");
// Two rows of three cells: a tab parts cells and a line feed ends a row. Row and column numbers
// count from 0, so row 1 is 4, 5, 6 and column 2 is 3, 6.
const QString kSix = QStringLiteral("1\t2\t3\n4\t5\t6\n");

// What the dialog shows: the size edits and the grid's cells.
struct DialogView {
    // These pointers belong to the open dialog. They are filled in by `settings` and are good only
    // while its callback runs.
    QDialog* dialog = nullptr;
    HWND window = 0;
    FlexGridCtrl* grid = nullptr;
    QLineEdit* columns = nullptr;
    QLineEdit* rows = nullptr;
    // Gives null when no button has that name; the tests use the result directly, so the name must
    // match the dialog's object name.
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Cells of rows 1.. and columns 1.. of the grid.
    std::vector<std::vector<QString>> cells() const {
        std::vector<std::vector<QString>> out;
        // Row 0 and column 0 hold the headings, so a matrix of 3 by 3 has `GetRows()` and
        // `GetCols()` equal to 4 and the loops start at 1.
        for (std::int32_t r = 1; r < grid->GetRows(); ++r) {
            out.emplace_back();
            for (std::int32_t c = 1; c < grid->GetCols(); ++c) out.back().push_back(grid->GetTextMatrix(r, c));
        }
        return out;
    }
    QPoint centre(std::int32_t row, std::int32_t col) const { return grid->cellRect(row, col).center(); }
    void mouse(UINT msg, QPoint at) const {
        // The release carries no `MK_LBUTTON`, because the button is no longer held at that
        // moment; the press and the double-click carry it.
        SendMessage(grid->hwnd(), msg, msg == WM_LBUTTONUP ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(at.x(), at.y()));
    }
    // A double-click as the system delivers it: press, release, double-click, release.
    void doubleClick(std::int32_t row, std::int32_t col) const {
        // The point is taken once, before the first message, so all four messages hit the same
        // spot even if the grid changes in between.
        const QPoint at = centre(row, col);
        mouse(WM_LBUTTONDOWN, at);
        mouse(WM_LBUTTONUP, at);
        mouse(WM_LBUTTONDBLCLK, at);
        mouse(WM_LBUTTONUP, at);
    }
    void click(std::int32_t row, std::int32_t col) const {
        const QPoint at = centre(row, col);
        mouse(WM_LBUTTONDOWN, at);
        mouse(WM_LBUTTONUP, at);
    }
    // The in-place editor is the grid's child with id 2. It exists only during an edit, so a null
    // handle here means that no edit is open.
    HWND editor() const { return GetDlgItem(grid->hwnd(), 2); }
    QString editorText() const {
        QString t;
        // The text is returned through a pointer to a `QString`, not a character buffer. The size
        // passed is the length plus one, for the terminator that WM_GETTEXT counts.
        SendMessage(editor(), WM_GETTEXT, WPARAM(SendMessage(editor(), WM_GETTEXTLENGTH) + 1), LPARAM(&t));
        return t;
    }
    // Replaces the editor's whole text rather than adding to it; the grid cell changes only when
    // the edit is committed.
    void type(const QString& text) const { SendMessage(editor(), WM_SETTEXT, 0, LPARAM(&text)); }
    void setSize(QLineEdit* edit, const QString& text) const {
        edit->setText(text);
        // `setText` alone does not raise `editingFinished` in Qt, so the signal is emitted by hand
        // to stand for leaving the field.
        emit edit->editingFinished();
    }
};

using Cells = std::vector<std::vector<QString>>;

class Matrix : public ::testing::Test {
protected:
    void SetUp() override {
        // The module and the grid control have to be registered before the block is created and
        // its dialog is opened.
        registerComponentModule(QStringLiteral("KuvMatrix"));
        flexgrid::registerFlexGridControl();
        matrix = &host.create(kProgId, true);
        probe = &host.createProbe(true, 0, &probeComponent);
        // Contact 2 is the block's output; the probe's contact 8 records what arrives, and `sent`
        // reads it from there.
        host.link(*matrix, 2, *probeComponent, 8);
    }
    void TearDown() override {
        // Both answerers can hold references to a test's local variables, so neither may stay set
        // once the test is over.
        setModalDialogAnswerer(nullptr);
        setFileDialogAnswerer(nullptr);
    }

    // A failing ASSERT leaves only this helper; the calling test goes on with the old text.
    void setText(const QString& t) { ASSERT_EQ(host.put(*matrix, ID_VARIABLELIST, Variant(t)), S_OK); }
    QString text() { return host.get(*matrix, ID_VARIABLELIST).toString(); }
    std::int32_t number() { return host.get(*matrix, ID_NUMBER).toInt(); }
    // The arrays contact 2 sent since the last call.
    std::vector<std::vector<float>> sent() {
        // The outer vector has one entry per array sent. No sending gives `{}`, while one empty
        // array gives `{{}}`, and the tests rely on that difference.
        std::vector<std::vector<float>> out;
        for (const Received& r : probe->received)
            if (r.member == DISPID_KUV_REFRESHDATA2) out.push_back(r.floats);
        // Clearing the probe makes the next call report only newer arrays, so each call also
        // resets the state for the step after it.
        probe->clear();
        return out;
    }
    // Opens the settings; act runs on the dialog and gives its answer.
    LRESULT settings(const std::function<int(DialogView&)>& act) {
        // `act` is captured by value, so the stored answerer does not depend on the caller's
        // function object staying alive.
        setModalDialogAnswerer([act](QDialog& d, const ModalDialogRequest&) {
            DialogView v;
            v.dialog = &d;
            v.window = HWND(d.property("kuvHwnd").toUInt());
            v.grid = dynamic_cast<FlexGridCtrl*>(windowFromHandle(GetDlgItem(v.window, 1)));
            v.columns = d.findChild<QLineEdit*>(QStringLiteral("columns"));
            v.rows = d.findChild<QLineEdit*>(QStringLiteral("rows"));
            // Stops before `act` could use a null pointer. The dialog is then closed as cancelled,
            // and the test fails through the recorded failure.
            if (!v.grid || !v.columns || !v.rows) {
                ADD_FAILURE() << "the dialog has no grid or size edits";
                return int(QDialog::Rejected);
            }
            return act(v);
        });
        // `SendMessage` returns after the dialog has been answered, so the caller can check the
        // block's text right away. The result is 1 after OK.
        return SendMessage(matrix->wnd, WM_KUV_SHOW_SETTINGS);
    }

    TestHost host;
    TestHost::Component* matrix = nullptr;
    Probe* probe = nullptr;
    TestHost::Component* probeComponent = nullptr;
};

TEST_F(Matrix, AnnouncesItsContacts) {
    // This is a second block, created only for its contacts. `text()` and the output type below
    // are read from the fixture's own block, which shows the defaults of a fresh one.
    const auto& c = announced(host, host.create(kProgId, false));   // the design view announces them
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(3).contactType, IN_MANAGE);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Номер"));
    EXPECT_EQ(c.at(1).contactType, IN_SIGNAL);
    EXPECT_EQ(c.at(1).valueKind, VALUE_FLOAT);
    EXPECT_EQ(c.at(2).name, QStringLiteral("{Данные}"));
    EXPECT_EQ(c.at(2).contactType, OUT_PARRAY);
    EXPECT_EQ(c.at(2).valueKind, VALUE_LONG);
    EXPECT_TRUE(c.at(2).flag1);
    EXPECT_FALSE(c.at(2).flag2);
    EXPECT_EQ(text(), QStringLiteral("0\n"));
    EXPECT_EQ(host.get(*matrix, ID_OUTTYPE).toString(), kRows);
}

// Every case sets the text and the type, sends a number to contact 1 and checks both the arrays
// sent and the number kept. Fractions are cut, so 1.9 picks row 1. A number past the end becomes
// the last index: 7 with two rows gives 1. With no rows at all the last index is 0 - 1 = -1, and
// one empty array goes out.
TEST_F(Matrix, SendsTheRowOrColumnOfTheNumberOnContact1) {
    struct Case {
        const char* what;
        QString text;
        const QString& type;
        float value;
        // `{}` expects that nothing is sent, `{{}}` that one array without elements is sent.
        std::vector<std::vector<float>> sent;
        std::int32_t numberAfter;
    };
    const QString cr = QStringLiteral("1\t2\r\n3\t4\r\n");
    // Empty cells and blank lines do not count: "1, empty, 3", a blank line and "empty, 4, empty,
    // 5" are read as rows {1, 3} and {4, 5}, so column 1 is {3, 5}. A cell gives its leading
    // number: "abc" is 0, "2.5e1x" is 25, and "-3,5" stops at the comma and is -3. When one row
    // lacks the chosen column, nothing is sent although the number is kept.
    const Case cases[] = {
        {"row 1", kSix, kRows, 1.0f, {{4, 5, 6}}, 1},
        {"column 2", kSix, kColumns, 2.0f, {{3, 6}}, 2},
        {"row beyond is the last row", kSix, kRows, 7.0f, {{4, 5, 6}}, 1},
        {"column beyond is the last column", kSix, kColumns, 9.0f, {{3, 6}}, 2},
        {"1.9 is row 1", kSix, kRows, 1.9f, {{4, 5, 6}}, 1},
        {"negative sends nothing", kSix, kRows, -1.0f, {}, -1},
        {"not a number sends nothing", kSix, kRows, std::nanf(""), {}, INT_MIN},
        {"a row too short for the column", QStringLiteral("1\t2\t3\n4\t5\n"), kColumns, 2.0f, {}, 2},
        {"empty matrix", QString(), kRows, 0.0f, {{}}, -1},
        {"empty matrix by columns", QStringLiteral("\n\n"), kColumns, 3.0f, {{}}, -1},
        {"no line feed is one row", QStringLiteral("7\t8"), kRows, 0.0f, {{7, 8}}, 0},
        {"empty cells are skipped", QStringLiteral("1\t\t3\n\n\t4\t\t5\n"), kColumns, 1.0f, {{3, 5}}, 1},
        {"CR LF lines", cr, kColumns, 1.0f, {{2, 4}}, 1},
        {"leading numbers of cells", QStringLiteral("abc\t2.5e1x\t-3,5\t 7"), kRows, 0.0f, {{0, 25, -3, 7}}, 0},
    };
    // Contact 1 is ignored outside a run, so the run has to begin before the first case.
    host.start();
    for (const Case& c : cases) {
        setText(c.text);
        ASSERT_EQ(host.put(*matrix, ID_OUTTYPE, Variant(c.type)), S_OK);
        host.sendFloat(*matrix, 1, c.value);
        // The comparison covers everything since the last case, so an array sent merely by setting
        // the text or the type would show up as an extra entry.
        EXPECT_EQ(sent(), c.sent) << c.what;
        EXPECT_EQ(number(), c.numberAfter) << c.what;
    }
}

// Compares the Number property with contact 1. Both need a run to send, but the property raises a
// negative number to 0 and sends row 0, whereas a negative number on the contact is kept and sends
// nothing.
TEST_F(Matrix, NumberPropertyAndType) {
    setText(kSix);
    host.sendFloat(*matrix, 1, 1.0f);
    EXPECT_TRUE(sent().empty()) << "contact 1 outside a run";
    EXPECT_EQ(number(), 0);

    ASSERT_EQ(host.put(*matrix, ID_NUMBER, Variant(std::int32_t(1))), S_OK);
    EXPECT_TRUE(sent().empty()) << "Number outside a run";
    host.start();
    ASSERT_EQ(host.put(*matrix, ID_NUMBER, Variant(std::int32_t(0))), S_OK);
    EXPECT_EQ(sent(), (std::vector<std::vector<float>>{{1, 2, 3}}));
    ASSERT_EQ(host.put(*matrix, ID_NUMBER, Variant(std::int32_t(-4))), S_OK);
    EXPECT_EQ(number(), 0);
    EXPECT_EQ(sent(), (std::vector<std::vector<float>>{{1, 2, 3}}));
    // Two rows allow 0 and 1, so 5 is lowered to 1 and the last row goes out.
    ASSERT_EQ(host.put(*matrix, ID_NUMBER, Variant(std::int32_t(5))), S_OK);
    EXPECT_EQ(number(), 1);
    EXPECT_EQ(sent(), (std::vector<std::vector<float>>{{4, 5, 6}}));

    // `kColumns` is put before each unknown text, so reading `kRows` afterwards shows a real fall
    // back to rows and not an old value left in place. The lower-case spelling counts as unknown
    // because the match respects letter case.
    for (const auto& [given, read] : std::vector<std::pair<QString, QString>>{
             {kColumns, kColumns}, {QStringLiteral("abc"), kRows}, {kColumns, kColumns}, {kColumns.toLower(), kRows}})
    {
        ASSERT_EQ(host.put(*matrix, ID_OUTTYPE, Variant(given)), S_OK);
        EXPECT_EQ(host.get(*matrix, ID_OUTTYPE).toString(), read) << given.toStdString();
    }
    host.stop();
    ASSERT_EQ(host.put(*matrix, ID_VARIABLELIST, Variant(QStringLiteral("a\tb"))), S_OK);
    EXPECT_EQ(text(), QStringLiteral("a\tb")) << "stored unchanged";
    EXPECT_TRUE(sent().empty()) << "setting the text sends nothing";
}

// Saves three values in a bag, loads them into a second block and then resets that block with
// `InitNew`. The output type is stored as an index, 0 for rows and 1 for columns, not as its text.
TEST_F(Matrix, Persistence) {
    setText(kSix);
    ASSERT_EQ(host.put(*matrix, ID_OUTTYPE, Variant(kColumns)), S_OK);
    ASSERT_EQ(host.put(*matrix, ID_NUMBER, Variant(std::int32_t(2))), S_OK);
    PropertyBag bag;
    ASSERT_EQ(persist(*matrix)->Save(bag), S_OK);
    // The names are checked with ASSERT first, since the results of `find` are dereferenced right
    // after.
    for (const char* name : {"Матрица значений", "Тип выдачи матрицы", "Номер выдаваемых строки/столбца"})
        ASSERT_TRUE(bag.contains(QString::fromUtf8(name))) << name;
    EXPECT_EQ(bag.find(QStringLiteral("Матрица значений"))->toString(), kSix);
    EXPECT_EQ(bag.find(QStringLiteral("Тип выдачи матрицы"))->toInt(), 1);
    EXPECT_EQ(bag.find(QStringLiteral("Номер выдаваемых строки/столбца"))->toInt(), 2);

    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_VARIABLELIST).toString(), kSix);
    EXPECT_EQ(host.get(other, ID_OUTTYPE).toString(), kColumns);
    EXPECT_EQ(host.get(other, ID_NUMBER).toInt(), 2);

    // Called on a block that already holds loaded values, so the defaults seen next come from the
    // reset and not from creation.
    ASSERT_EQ(persist(other)->InitNew(), S_OK);
    EXPECT_EQ(host.get(other, ID_VARIABLELIST).toString(), QStringLiteral("0\n"));
    EXPECT_EQ(host.get(other, ID_OUTTYPE).toString(), kRows);
    EXPECT_EQ(host.get(other, ID_NUMBER).toInt(), 0);
}

TEST_F(Matrix, DialogShowsTheMatrixAndOkWritesTheGrid) {
    setText(QStringLiteral("1\t2\t3\n4\t5\n7\t8\t9\n"));
    const LRESULT answer = settings([](DialogView& v) {
        EXPECT_EQ(v.dialog->windowTitle(), QStringLiteral("Настройка"));
        EXPECT_EQ(v.columns->text(), QStringLiteral("3"));
        EXPECT_EQ(v.rows->text(), QStringLiteral("3"));
        EXPECT_EQ(v.grid->GetCols(), 4);
        EXPECT_EQ(v.grid->GetRows(), 4);
        for (std::int32_t k = 0; k < 3; ++k) {
            // Headings count from 0 like the numbers on contact 1, while grid positions count from
            // 1: the heading of grid column 1 is "0".
            EXPECT_EQ(v.grid->GetTextMatrix(0, k + 1), QString::number(k));
            EXPECT_EQ(v.grid->GetTextMatrix(k + 1, 0), QString::number(k));
        }
        for (std::int32_t k = 0; k <= 3; ++k) EXPECT_EQ(v.grid->GetColAlignment(k), 1);
        EXPECT_EQ(v.grid->GetColWidth(0), flexgrid::kDefaultColWidth / 2);
        // The short row leaves its last cell empty; the rows after it are filled.
        EXPECT_EQ(v.cells(), (Cells{{"1", "2", "3"}, {"4", "5", ""}, {"7", "8", "9"}}));

        // Grid row 3, column 2 is the third line's second cell, which holds "8".
        v.doubleClick(3, 2);
        EXPECT_TRUE(v.editor()) << "an editor over the cell after the double-click";
        EXPECT_EQ(v.editorText(), QStringLiteral("8"));
        v.type(QStringLiteral("80"));
        v.click(1, 1);      // the release commits
        EXPECT_FALSE(v.editor());
        EXPECT_EQ(v.grid->GetTextMatrix(3, 2), QStringLiteral("80"));

        v.doubleClick(0, 2);
        EXPECT_FALSE(v.editor()) << "nothing over the header row";
        // This is the cell missing from the short second row. Its edit is left open on purpose, so
        // that OK has to commit it; the row is then written with all three cells.
        v.doubleClick(2, 3);
        v.type(QStringLiteral("6"));
        return int(QDialog::Accepted);    // OK commits the open edit
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(text(), QStringLiteral("1\t2\t3\n4\t5\t6\n7\t80\t9\n"));
}

TEST_F(Matrix, FocusLossCommitsAnEdit) {
    setText(kSix);
    settings([](DialogView& v) {
        v.doubleClick(1, 1);
        v.type(QStringLiteral("10"));
        SendMessage(v.grid->hwnd(), WM_KILLFOCUS);
        // Pending events are handled before the check, so the editor's closing does not have to
        // happen inside the WM_KILLFOCUS call.
        processPending();
        EXPECT_FALSE(v.editor());
        EXPECT_EQ(v.grid->GetTextMatrix(1, 1), QStringLiteral("10"));
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(text(), kSix) << "Cancel keeps the text";
}

// A size edit rewrites the block's text immediately, unlike a cell edit, which waits for OK. New
// cells are filled with "0", and cells cut away are lost: after shrinking to one row and growing
// to three, the added rows hold zeros and not 4, 5, 6.
TEST_F(Matrix, SizeChangesWriteTheTextAtOnce) {
    setText(kSix);
    settings([](DialogView& v) {
        v.setSize(v.columns, QStringLiteral("5"));
        EXPECT_EQ(v.cells(), (Cells{{"1", "2", "3", "0", "0"}, {"4", "5", "6", "0", "0"}}));
        v.setSize(v.rows, QStringLiteral("0"));
        EXPECT_EQ(v.rows->text(), QStringLiteral("1")) << "0 or less becomes 1";
        EXPECT_EQ(v.cells(), (Cells{{"1", "2", "3", "0", "0"}}));
        v.setSize(v.rows, QStringLiteral("3"));
        v.setSize(v.columns, QStringLiteral("2000000"));
        // Three rows plus the heading row make 4, and 65536 / 4 = 16384 grid columns; one of them
        // is the heading column, which leaves 16383.
        EXPECT_EQ(v.columns->text(), QStringLiteral("16383")) << "the dialog grid's limit of 65536 cells";
        v.setSize(v.columns, QStringLiteral("2"));
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(text(), QStringLiteral("1\t2\n0\t0\n0\t0\n")) << "a size change stays after Cancel";
}

// The text has one row of 70000 cells, more than the grid can hold. The size field still shows the
// true count, but neither a size change nor OK may write a cut matrix back over the text.
TEST_F(Matrix, TextTooLargeForTheGridIsKept) {
    QString wide;
    for (int k = 0; k < 70000; ++k) wide += QStringLiteral("%1\t").arg(k);
    wide += QStringLiteral("\n");
    setText(wide);
    settings([](DialogView& v) {
        EXPECT_EQ(v.columns->text(), QStringLiteral("70000"));
        v.setSize(v.rows, QStringLiteral("2"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(text(), wide);
}

TEST_F(Matrix, SavesAndLoadsTextFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("m.txt"));
    const QString loaded = dir.filePath(QStringLiteral("in.txt"));
    ASSERT_EQ(kfWriteFileTextW(loaded, QStringLiteral("9\t8\n7\t6\n5\t4\n")), 0);
    std::vector<FileDialogRequest> asked;
    // Shared by reference with the answerer, so changing it between clicks decides what the next
    // file dialog returns: a path, or a cancel when it is empty.
    QString answer = saved;
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        if (answer.isEmpty()) return std::nullopt;
        return answer;
    });
    setText(kSix);
    settings([&](DialogView& v) {
        v.doubleClick(1, 1);
        v.type(QStringLiteral("100"));
        v.click(2, 2);
        v.button("save")->click();   // the stored text: the cell edit is not in it
        answer = dir.filePath(QStringLiteral("missing.txt"));
        v.button("load")->click();   // a file that is not there changes nothing
        EXPECT_EQ(v.grid->GetTextMatrix(1, 1), QStringLiteral("100"));
        answer.clear();
        v.button("load")->click();   // cancelled
        answer = loaded;
        v.button("load")->click();
        // A load replaces the grid and both size fields, and drops the 100 typed earlier, which
        // had not reached the stored text.
        EXPECT_EQ(v.cells(), (Cells{{"9", "8"}, {"7", "6"}, {"5", "4"}}));
        EXPECT_EQ(v.columns->text(), QStringLiteral("2"));
        EXPECT_EQ(v.rows->text(), QStringLiteral("3"));
        return int(QDialog::Rejected);
    });
    QString written;
    ASSERT_EQ(kfReadFileTextW(saved, &written), 0);
    EXPECT_EQ(written, kSix);
    EXPECT_EQ(text(), QStringLiteral("9\t8\n7\t6\n5\t4\n")) << "a load stays after Cancel";
    // Guards the indexing below. Entry 0 is the save, and entry 1 is the load of the missing file.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].initial, QStringLiteral("Файл сохранения.txt"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.txt)|*.txt|Все файлы (*.*)|*.*|"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("txt"));
    EXPECT_EQ(asked[1].kind, FileDialogKind::Open);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.txt"))));
}

TEST(MatrixRegistration, ListedByTheRegistrationTool) {
    registerComponentModule(QStringLiteral("KuvMatrix"));
    QString listed;
    // An ASSERT inside the helper would end only the helper; this wrapper ends the test too, so
    // `listed` is not checked when it could not be filled.
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.Matrix.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvMatrix.so\tМатрица\t1\t0"))) << listed.toStdString();
}

} // namespace
