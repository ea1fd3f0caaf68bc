/*
 * Shows the modal settings sheet of a determinate array, where the user picks a table, a file or a
 * formula as its source. RunDetSettings works on a copy of the settings: the sheet and the dialogs
 * it opens write to that copy, and it replaces the caller's settings only when the sheet itself is
 * accepted. The source is 0 for the table, 1 for the file, 2 for a polynomial and 3 for the
 * exponent. The last two share one radio button, so the sheet keeps the formula's dependency
 * beside the choice and ChosenSource combines them.
 */
#include "DetSettings.h"

#include <DialogWindow.h>
#include <FlexGrid.h>

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/protocol.h>

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kuv::detarray {

namespace {

QString numberText(float v) { return csprintf("%g", double(v)); }
float numberOf(const QLineEdit* e) { return float(cAtof(e->text())); }
// Brings a count into 0 .. KUV_MAX_ARRAY, so -5 becomes 0; the table dialog sizes its rows by the
// result.
std::int32_t countOf(const QLineEdit* e) { return std::clamp(cAtoi(e->text()), 0, KUV_MAX_ARRAY); }

// The parent owns the edit. The object name identifies the field independently of the translated
// labels.
QLineEdit* namedEdit(QWidget* parent, const char* name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// ---- the table dialog -----------------------------------------------------------------------------------------------

class CArrayTableDlg final : public CDialogWindow {
public:
    CArrayTableDlg(std::vector<TableRow>& rows, std::int32_t& count, const Translator& tr)
        : CDialogWindow(QStringLiteral("CArrayTableDlg"), tr(QStringLiteral("Массив")), QSize(400, 380)),
          m_rows(rows), m_count(count), m_tr(tr) {}

protected:
    bool OnInitDialog() override {
        QDialog* d = dialog();
        auto* label = new QLabel(m_tr(QStringLiteral("Количество элементов:")), d);
        label->setGeometry(5, 5, 170, 24);
        m_edit = namedEdit(d, "count", QString::number(m_count));
        m_edit->setGeometry(180, 5, 90, 24);
        QObject::connect(m_edit, &QLineEdit::editingFinished, d, [this] { OnCountChanged(); });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
        buttons->setGeometry(5, 380 - 40, 390, 30);
        QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
        const int top = m_edit->height() + 10;
        // QRect takes two corner points, both inclusive. With an edit 24 high, top is 34 and the
        // grid covers 386 by 277 pixels, ending above the buttons at 340.
        m_grid.Create(QStringLiteral("grid"), WS_CHILD | WS_VISIBLE, QRect(QPoint(5, top), QPoint(400 - 10, 380 - 70)),
                      hwnd(), 1);
        // Kept before the first Fill, which sets column 0 to half of this width; halving the
        // current width instead would shrink the column on every refill.
        m_col0Width = m_grid.GetColWidth(0);
        Grow();
        Fill();
        return true;
    }

    // OK: the rows from the grid (an empty cell is 0); rows the grid could not show stay.
    void OnOK() override {
        // An open cell editor is closed before the cells are read, here and in OnCountChanged.
        m_grid.EndCellEdit();
        // The count is read from the field again, so the grid may still have the rows of an older
        // count. If it was filled for 10 and the field now says 12, shown is 10 and the last two
        // rows come from m_rows, where Grow has put them.
        m_count = countOf(m_edit);
        Grow();
        const std::int32_t shown = std::min(Shown(), m_grid.GetRows() - 1);
        std::vector<TableRow> rows(static_cast<std::size_t>(m_count));
        for (std::int32_t i = 0; i < m_count; ++i) {
            if (i < shown) {
                rows[std::size_t(i)].x = float(cAtof(m_grid.GetTextMatrix(i + 1, 1)));
                rows[std::size_t(i)].y = float(cAtof(m_grid.GetTextMatrix(i + 1, 2)));
            } else {
                rows[std::size_t(i)] = m_rows[std::size_t(i)];
            }
        }
        // Here the table takes exactly the length of the count, so rows beyond it are dropped on
        // OK.
        m_rows = std::move(rows);
    }

private:
    // How many data rows the grid gets: three cells to a row, less one row for the header. With a
    // limit of 30 cells that would be 9 data rows, which make 30 cells together with the header.
    std::int32_t Shown() const {
        return std::min<std::int32_t>(m_count, std::int32_t(CMSFlexGrid::kMaxEditorCells / 3) - 1);
    }
    // The table grows with (0, 0) rows up to the count; it never shrinks here.
    void Grow() {
        if (m_rows.size() < std::size_t(m_count)) m_rows.resize(std::size_t(m_count));
    }
    void OnCountChanged() {
        m_grid.EndCellEdit();
        // What the grid shows is kept before it is filled again.
        const std::int32_t shown = std::min<std::int32_t>(m_grid.GetRows() - 1, std::int32_t(m_rows.size()));
        // Grid row 0 is the header, so element i is in row i + 1. This must run before m_count
        // changes, while the grid still matches the old count.
        for (std::int32_t i = 0; i < shown; ++i) {
            m_rows[std::size_t(i)].x = float(cAtof(m_grid.GetTextMatrix(i + 1, 1)));
            m_rows[std::size_t(i)].y = float(cAtof(m_grid.GetTextMatrix(i + 1, 2)));
        }
        // Lowering the count keeps the rows beyond it in m_rows, so going from 10 to 4 and back to
        // 10 shows the old rows 5 to 10 again.
        m_count = countOf(m_edit);
        // Shows the count really used when the typed text differs, as with "-5", which becomes
        // "0". setText does not emit editingFinished, so this does not call the method again.
        if (m_edit->text() != QString::number(m_count)) m_edit->setText(QString::number(m_count));
        Grow();
        Fill();
    }
    void Fill() {
        const std::int32_t shown = Shown();
        m_grid.SetCols(3);
        m_grid.SetRows(shown + 1);
        for (std::int32_t k = 0; k < 3; ++k) m_grid.SetColAlignment(k, 1);
        m_grid.SetColWidth(0, m_col0Width / 2);
        m_grid.SetTextMatrix(0, 0, QStringLiteral("№"));
        m_grid.SetTextMatrix(0, 1, QStringLiteral("X"));
        m_grid.SetTextMatrix(0, 2, QStringLiteral("Y"));
        for (std::int32_t i = 0; i < shown; ++i) {
            m_grid.SetTextMatrix(i + 1, 0, csprintf("%d", i + 1));
            m_grid.SetTextMatrix(i + 1, 1, csprintf("%f", double(m_rows[std::size_t(i)].x)));
            m_grid.SetTextMatrix(i + 1, 2, csprintf("%f", double(m_rows[std::size_t(i)].y)));
        }
    }

    std::vector<TableRow>& m_rows;
    std::int32_t& m_count;
    const Translator& m_tr;
    CMSFlexGrid m_grid;
    QLineEdit* m_edit = nullptr;
    std::int32_t m_col0Width = 0;
};

// ---- the formula dialog ---------------------------------------------------------------------------------------------

enum Dependency { Constant, Linear, Quadratic, Exponent };

// Edits the formula part of the settings. Nothing is written to the settings or the dependency
// before OK, so cancelling leaves both as they were.
class CFormulaDlg final : public QDialog {
public:
    CFormulaDlg(DetSettings& s, Dependency& dependency, const Translator& tr)
        : m_s(s), m_dependency(dependency) {
        setObjectName(QStringLiteral("CFormulaDlg"));
        setWindowTitle(tr(QStringLiteral("Формула")));
        auto* layout = new QGridLayout(this);
        auto row = [&](int r, const char* label, QLineEdit* edit) {
            layout->addWidget(new QLabel(tr(QString::fromUtf8(label)), this), r, 0);
            layout->addWidget(edit, r, 1);
        };
        m_count = namedEdit(this, "count", QString::number(s.formulaCount));
        m_start = namedEdit(this, "start", numberText(s.start));
        m_end = namedEdit(this, "end", numberText(s.end));
        row(0, "Количество элементов", m_count);
        row(1, "Начало расчета", m_start);
        row(2, "Конец расчета", m_end);
        auto* group = new QGroupBox(tr(QStringLiteral("Зависимость")), this);
        auto* g = new QGridLayout(group);
        // The order of these arrays, of fieldTexts and of m_edits must follow the Dependency
        // values, which serve as index, button id and grid row alike.
        const char* names[4] = {"constant", "linear", "quadratic", "exponent"};
        const char* texts[4] = {"Константа", "Линейная", "Квадратичная", "Экспонента"};
        // The constant and the linear form are the quadratic one with its leading coefficients at
        // 0, so these three share a, b and c. The linear "k" is b and the linear "b" is c.
        m_edits[Constant] = {namedEdit(group, "constantA", numberText(s.c))};
        m_edits[Linear] = {namedEdit(group, "linearK", numberText(s.b)), namedEdit(group, "linearB", numberText(s.c))};
        m_edits[Quadratic] = {namedEdit(group, "quadraticA", numberText(s.a)),
                              namedEdit(group, "quadraticB", numberText(s.b)),
                              namedEdit(group, "quadraticC", numberText(s.c))};
        m_edits[Exponent] = {namedEdit(group, "exponentK", numberText(s.k))};
        const std::vector<std::vector<const char*>> fieldTexts = {
            {"а ="}, {"k =", "b ="}, {"a =", "b =", "c ="}, {"k ="}};
        auto* choices = new QButtonGroup(this);
        for (int d = 0; d < 4; ++d) {
            m_choice[d] = new QRadioButton(tr(QString::fromUtf8(texts[d])), group);
            m_choice[d]->setObjectName(QString::fromLatin1(names[d]));
            choices->addButton(m_choice[d], d);
            g->addWidget(m_choice[d], d, 0);
            for (std::size_t f = 0; f < m_edits[d].size(); ++f) {
                // The radio button has column 0 and the fields follow in pairs of label and edit:
                // field 0 takes columns 1 and 2, field 2 takes columns 5 and 6.
                g->addWidget(new QLabel(QString::fromUtf8(fieldTexts[std::size_t(d)][f]), group), d, int(1 + 2 * f));
                g->addWidget(m_edits[d][f], d, int(2 + 2 * f));
            }
        }
        layout->addWidget(group, 3, 0, 1, 2);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons, 4, 0, 1, 2);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // idClicked comes from clicks and not from setChecked, so Choose can check the button
        // itself without being called again.
        connect(choices, &QButtonGroup::idClicked, this, [this](int d) { Choose(Dependency(d)); });
        Choose(dependency);
    }

    // Accepting and rejecting both end here, which makes it the one place where the fields are
    // stored. m_done keeps a second accept from storing them again.
    void done(int r) override {
        if (r == QDialog::Accepted && !m_done) {
            m_done = true;
            m_s.formulaCount = countOf(m_count);
            m_s.start = numberOf(m_start);
            m_s.end = numberOf(m_end);
            const auto& e = m_edits[m_chosen];
            // A linear formula with k = 2 and b = 3 is stored as a = 0, b = 2, c = 3. The exponent
            // writes k alone and the other forms don't touch it, so the parameters of the form not
            // chosen survive.
            switch (m_chosen) {
            case Constant: m_s.a = 0; m_s.b = 0; m_s.c = numberOf(e[0]); break;
            case Linear: m_s.a = 0; m_s.b = numberOf(e[0]); m_s.c = numberOf(e[1]); break;
            case Quadratic: m_s.a = numberOf(e[0]); m_s.b = numberOf(e[1]); m_s.c = numberOf(e[2]); break;
            case Exponent: m_s.k = numberOf(e[0]); break;
            }
            m_dependency = m_chosen;
        }
        QDialog::done(r);
    }

private:
    // The choice enables its own fields only.
    void Choose(Dependency d) {
        m_chosen = d;
        m_choice[d]->setChecked(true);
        for (int i = 0; i < 4; ++i)
            for (QLineEdit* e : m_edits[i]) e->setEnabled(i == d);
    }

    DetSettings& m_s;
    Dependency& m_dependency;
    Dependency m_chosen = Quadratic;
    bool m_done = false;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QRadioButton* m_choice[4] = {};
    std::vector<QLineEdit*> m_edits[4];
};

// ---- the sheet --------------------------------------------------------------------------------------------------------

class CDetArraySheet final : public QDialog {
public:
    CDetArraySheet(QWidget* parent, HWND owner, DetSettings& s, const Translator& tr)
        : QDialog(parent), m_owner(owner), m_s(s), m_tr(tr) {
        setObjectName(QStringLiteral("CDetArraySheet"));
        setWindowTitle(tr(QStringLiteral("Детерминированный массив")));
        // The stored source tells the exponent from the polynomials but not the polynomials from
        // each other, so a linear formula is first shown again as a quadratic one with a = 0.
        m_dependency = s.source == 3 ? Exponent : Quadratic;
        auto* tabs = new QTabWidget(this);
        // Created without a parent because addTab hands it to the tab widget, which then owns it.
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("Настройка"));
        tabs->addTab(page, tr(QStringLiteral("Настройка")));
        auto* group = new QGroupBox(tr(QStringLiteral("Детерминированный массив")), page);
        auto* g = new QGridLayout(group);
        const char* names[3] = {"fromTable", "fromFile", "fromFormula"};
        const char* buttonNames[3] = {"tableButton", "fileButton", "formulaButton"};
        const char* texts[3] = {"из таблицы:", "из файла:", "из формулы"};
        m_choices = new QButtonGroup(this);
        for (int i = 0; i < 3; ++i) {
            m_choice[i] = new QRadioButton(tr(QString::fromUtf8(texts[i])), group);
            m_choice[i]->setObjectName(QString::fromLatin1(names[i]));
            m_choices->addButton(m_choice[i], i);
            m_button[i] = new QPushButton(QStringLiteral("..."), group);
            m_button[i]->setObjectName(QString::fromLatin1(buttonNames[i]));
            // Push buttons in a QDialog are auto-default, so without this Enter could press a
            // "..." button instead of OK.
            m_button[i]->setAutoDefault(false);
            g->addWidget(m_choice[i], i, 0);
            g->addWidget(m_button[i], i, 1);
        }
        (new QVBoxLayout(page))->addWidget(group);
        // Source 3 has no radio button of its own, so none is checked, m_chosen stays -1 and the
        // source remains 3 unless a button is clicked.
        if (s.source >= 0 && s.source <= 2) {
            m_chosen = s.source;
            m_choice[m_chosen]->setChecked(true);
        }
        Enable();
        connect(m_choices, &QButtonGroup::idClicked, this, [this](int i) {
            m_chosen = i;
            Enable();
        });
        connect(m_button[0], &QPushButton::clicked, this, [this] { OpenTable(); });
        connect(m_button[1], &QPushButton::clicked, this, [this] { OpenFile(); });
        connect(m_button[2], &QPushButton::clicked, this, [this] { OpenFormula(); });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addWidget(buttons);
    }

    // The source the sheet hands back: the page's choice, the formula's dependency
    // deciding between the polynomial and the exponent; no choice keeps it.
    std::int32_t ChosenSource() const {
        // With the formula chosen, an Exponent dependency gives 3 and the other three give 2; the
        // table and the file give their button ids, 0 and 1.
        if (m_chosen < 0) return m_s.source;
        if (m_chosen == 2) return m_dependency == Exponent ? 3 : 2;
        return m_chosen;
    }

private:
    // For a chosen source only its own button is enabled; without a choice all are.
    void Enable() {
        for (int i = 0; i < 3; ++i) m_button[i]->setEnabled(m_chosen < 0 || m_chosen == i);
    }
    void OpenTable() {
        CArrayTableDlg dlg(m_s.rows, m_s.count, m_tr);
        dlg.DoModal(m_owner);
    }
    // The chosen path becomes the file name; a cancelled dialog keeps it.
    void OpenFile() {
        FileDialogRequest r;
        r.kind = FileDialogKind::Open;
        r.owner = m_owner;
        r.initial = m_s.fileName;
        // The filters offer the four extensions that kindOf looks for in a path.
        r.filter = m_tr(QStringLiteral("Файл массива (*.dtu)|*.dtu|Файл массива (*.dtn)|*.dtn|Файл массива (*.ana)|*.ana|"
                                       "Файл записи (*.wav)|*.wav|"));
        if (const std::optional<QString> path = FileDialog(r); path && !path->isEmpty()) m_s.fileName = *path;
    }
    void OpenFormula() {
        // m_dependency goes in by reference: it preselects the form and, after OK, holds the one
        // chosen, which ChosenSource then uses.
        CFormulaDlg dlg(m_s, m_dependency, m_tr);
        ExecModalDialog(dlg, m_owner);
    }

    HWND m_owner;
    DetSettings& m_s;
    const Translator& m_tr;
    QButtonGroup* m_choices = nullptr;
    QRadioButton* m_choice[3] = {};
    QPushButton* m_button[3] = {};
    int m_chosen = -1;
    Dependency m_dependency = Quadratic;
};

} // namespace

bool RunDetSettings(HWND owner, DetSettings& settings, const Translator& tr) {
    // Declared before the sheet, which keeps a reference to it for as long as it exists.
    DetSettings copy = settings;
    Window* window = windowFromHandle(owner);
    // If the parent widget is destroyed while the dialog runs, Qt deletes the sheet with it. The
    // QPointer then becomes null, and the call returns false with the settings unchanged.
    const QPointer<CDetArraySheet> sheet = new CDetArraySheet(window ? window->widget() : nullptr, owner, copy, tr);
    const int result = ExecModalDialog(*sheet, owner);
    if (!sheet) return false;
    // Fetched while the sheet still exists, since it is deleted on the next line whatever the
    // result was.
    const std::int32_t source = sheet->ChosenSource();
    delete sheet.data();
    if (result != QDialog::Accepted) return false;
    copy.source = source;
    settings = std::move(copy);
    return true;
}

} // namespace kuv::detarray
