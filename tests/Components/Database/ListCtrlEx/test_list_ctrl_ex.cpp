// The editable report list: editors laid over cells, the end of an edit by
// Enter, Escape, a click elsewhere or the focus, an open drop-down that keeps
// the edit, Tab through the editable cells, and the row colours.
#include <ListCtrlEx.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace kuv;

namespace {

struct Dialog {
    QDialog dialog;
    CListCtrlEx* list = new CListCtrlEx;
    QPushButton* other = new QPushButton(QStringLiteral("OK"));
    QLineEdit* edit = new QLineEdit;
    QComboBox* combo = new QComboBox;
    std::vector<std::pair<QString, bool>> ends;   // (text, accept)

    Dialog() {
        auto* l = new QVBoxLayout(&dialog);
        l->addWidget(list);
        l->addWidget(other);
        edit->hide();
        combo->hide();
        combo->addItems({QStringLiteral("Администраторы"), QStringLiteral("Операторы")});
        edit->setParent(&dialog);
        combo->setParent(&dialog);
        list->setColumnCount(3);
        list->setRowCount(2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) list->SetCellText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        // Column 0 read-only; column 1 a text editor, column 2 a choice, on every row.
        for (int r = 0; r < 2; ++r) {
            ListCellInfo* t = list->SetCellEditor(r, 1);
            t->editor = edit;
            t->begin = [this](QWidget*, int, int, const QString& text, std::int32_t, CListCtrlEx*) {
                edit->setText(text);
                return true;
            };
            t->end = [this](QWidget*, int, int, QString* text, std::int32_t, CListCtrlEx*, bool accept) {
                ends.emplace_back(edit->text(), accept);
                if (accept) *text = edit->text();
                return accept;   // Escape keeps the cell
            };
            ListCellInfo* c = list->SetCellEditor(r, 2);
            c->editor = combo;
        }
        list->SetColumnReadOnly(0, true);
        dialog.resize(400, 300);
        dialog.show();
        QApplication::processEvents();
    }
    void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QApplication::sendEvent(w, &press);
        QApplication::processEvents();
    }
};

} // namespace

TEST(ListCtrlEx, EnterAcceptsEscapeCancels) {
    Dialog d;
    EXPECT_FALSE(d.list->BeginEdit(0, 0));   // read-only column
    ASSERT_TRUE(d.list->BeginEdit(0, 1));
    EXPECT_TRUE(d.edit->isVisible());
    EXPECT_EQ(d.edit->parentWidget(), d.list->viewport());
    EXPECT_EQ(d.edit->text(), QStringLiteral("r0c1"));
    d.edit->setText(QStringLiteral("новое"));
    d.key(d.edit, Qt::Key_Return);
    EXPECT_FALSE(d.list->IsEditing());
    EXPECT_FALSE(d.edit->isVisible());
    EXPECT_EQ(d.list->CellText(0, 1), QStringLiteral("новое"));
    ASSERT_TRUE(d.list->BeginEdit(1, 1));
    d.edit->setText(QStringLiteral("брошено"));
    d.key(d.edit, Qt::Key_Escape);
    EXPECT_EQ(d.list->CellText(1, 1), QStringLiteral("r1c1"));
    ASSERT_EQ(d.ends.size(), 2u);
    EXPECT_TRUE(d.ends[0].second);
    EXPECT_FALSE(d.ends[1].second);
    // A combo box without callbacks takes the cell's text and gives back its choice.
    d.list->SetCellText(0, 2, QStringLiteral("Операторы"));
    ASSERT_TRUE(d.list->BeginEdit(0, 2));
    EXPECT_EQ(d.combo->currentText(), QStringLiteral("Операторы"));
    d.combo->setCurrentIndex(0);
    d.list->EndEdit(true);
    EXPECT_EQ(d.list->CellText(0, 2), QStringLiteral("Администраторы"));
}

TEST(ListCtrlEx, ClickElsewhereEndsTheEditOpenDropDownKeepsIt) {
    Dialog d;
    ASSERT_TRUE(d.list->BeginEdit(0, 2));
    d.combo->showPopup();
    QApplication::processEvents();
    QMouseEvent inPopup(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.combo->view()->viewport(), &inPopup);
    EXPECT_TRUE(d.list->IsEditing());
    d.combo->hidePopup();
    QApplication::processEvents();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.other, &press);
    EXPECT_FALSE(d.list->IsEditing());
}

TEST(ListCtrlEx, TabWalksTheEditableCellsThenLeaves) {
    Dialog d;
    ASSERT_TRUE(d.list->BeginEdit(0, 1));
    d.key(d.edit, Qt::Key_Tab);
    EXPECT_EQ(d.list->EditRow(), 0);
    EXPECT_EQ(d.list->EditColumn(), 2);
    d.key(d.combo, Qt::Key_Tab);   // past the row's end, column 0 is read-only
    EXPECT_EQ(d.list->EditRow(), 1);
    EXPECT_EQ(d.list->EditColumn(), 1);
    d.key(d.edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(d.list->EditRow(), 0);
    EXPECT_EQ(d.list->EditColumn(), 2);
    ASSERT_TRUE(d.list->BeginEdit(1, 2));
    d.key(d.combo, Qt::Key_Tab);   // the last editable cell: the list is left
    EXPECT_FALSE(d.list->IsEditing());
}

TEST(ListCtrlEx, RowsKeepTheirRecordsAndColours) {
    Dialog d;
    ListItemData* row = d.list->GetItemData(1);
    ASSERT_NE(row, nullptr);
    row->rowValue = 42;
    d.list->SetRowColors(1, 0x0000FF, 0xFFFFFF);
    // A row inserted above moves the record with its row.
    d.list->insertRow(0);
    EXPECT_EQ(d.list->GetItemData(2), row);
    EXPECT_EQ(d.list->GetItemData(2)->rowValue, 42);
    EXPECT_EQ(d.list->GetItemData(2)->background, 0x0000FF);
    EXPECT_EQ(d.list->GetItemData(0), nullptr);
    EXPECT_EQ(d.list->EnsureItemData(2)->rowValue, 0);
    // A double-click on a row without editors opens nothing.
    EXPECT_FALSE(d.list->BeginEdit(0, 1));
    EXPECT_EQ(d.list->SetCellEditor(5, 0), nullptr);
    EXPECT_EQ(d.list->SetCellEditor(0, 9), nullptr);
}
