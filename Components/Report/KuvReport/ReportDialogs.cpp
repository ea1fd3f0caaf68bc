/*
 * Lays out two modal windows from dialog-unit coordinates and, for one of them, hands an answer
 * back to the caller. OnInitDialog fills the window as it opens. In the question about an existing
 * file a click records the chosen button and OnOK copies it into what choice() returns, so a
 * window closed any other way still reports the initial 1. The value window writes nothing back:
 * it reads the table it was given by reference, which must outlive the window.
 */
#include "ReportDialogs.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace kuv::report {

namespace {
// Dialog units in pixels (8-point dialog font: 1.5 and 1.625 pixels a unit).
QRect units(int x, int y, int w, int h) {
    // The casts cut the fraction off: units(81, 181, 50, 14) gives x 121, y 294, width 75 and
    // height 22, so the OK button of the value window starts below the grid, which ends at pixel
    // 285.
    return QRect(int(x * 1.5), int(y * 1.625), int(w * 1.5), int(h * 1.625));
}
// Wider than the classic 235 units: the desktop font is wider than the old dialog font.
constexpr int kChooseWidth = 275;
} // namespace

// The base class is built before the members, so the title is translated while translate still
// holds its function; moving it into m_translate comes after.
CChooseFileDlg::CChooseFileDlg(const QString& path, Translator translate)
    : CDialogWindow(QStringLiteral("CChooseFileDlg"), translate(QStringLiteral("Создание файла отчета")),
                    units(0, 0, kChooseWidth, 103).size()),
      m_path(path), m_translate(std::move(translate)) {}

bool CChooseFileDlg::OnInitDialog() {
    QDialog* d = dialog();
    auto* text = new QLabel(m_translate(QStringLiteral("Файл отчета с именем ")) + m_path +
                                m_translate(QStringLiteral(" уже существует.\nВыберите ваши действия:")),
                            d);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setGeometry(units(7, 7, kChooseWidth - 14, 35));
    static const char* const labels[3] = {"Заменить файл отчета", "Оставить существующий файл отчета",
                                          "Оставить существующий файл отчета и создать новый"};
    static const int tops[3] = {46, 57, 68};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(m_translate(QString::fromUtf8(labels[i])), d);
        b->setObjectName(QStringLiteral("choice%1").arg(i));
        b->setGeometry(units(7, tops[i], kChooseWidth - 14, 10));
        QObject::connect(b, &QRadioButton::clicked, d, [this, i] { m_selected = i; });
        m_buttons[i] = b;
    }
    // Matches the initial m_selected of 0, so OK pressed at once answers "replace".
    m_buttons[0]->setChecked(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), d);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(units(kChooseWidth - 57, 82, 50, 14));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    return true;
}

void CChooseFileDlg::OnOK() {
    // Asks the buttons themselves, because a button checked by code, as setChecked does, emits no
    // clicked signal and would not reach m_selected.
    for (int i = 0; i < 3; ++i)
        if (m_buttons[i] && m_buttons[i]->isChecked()) m_selected = i;
    m_choice = m_selected;
}

CCurrentValueDlg::CCurrentValueDlg(const ValueTable& values, Translator translate)
    : CDialogWindow(QStringLiteral("CCurrentValueDlg"), translate(QStringLiteral("Текущие значения")),
                    units(0, 0, 138, 202).size()),
      m_values(values), m_translate(std::move(translate)) {}

bool CCurrentValueDlg::OnInitDialog() {
    QDialog* d = dialog();
    auto* ok = new QPushButton(QStringLiteral("OK"), d);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(units(81, 181, 50, 14));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);

    m_grid.Create(QStringLiteral("grid"), WS_CHILD | WS_VISIBLE, QRect(QPoint(5, 5), QPoint(205, 285)), hwnd(), kGridId);
    m_grid.SetCols(2);
    for (std::int32_t c = 0; c < 2; ++c) {
        m_grid.SetColAlignment(c, 1);
        // A fifth wider, and at least half the grid (97 pixels) so the headings fit.
        m_grid.SetColWidth(c, std::max(std::int32_t(m_grid.GetColWidth(c) * 1.2), std::int32_t(97 * 15)));
    }
    const std::vector<ReportVariable>& e = m_values.entries();
    // A table larger than a grid holds shows its first entries.
    const std::size_t shown = std::min<std::size_t>(e.size(), std::size_t(CMSFlexGrid::kMaxEditorCells / 2 - 1));
    // An empty table shows no rows at all, not even the headings.
    if (shown == 0) {
        m_grid.SetRows(0);
        return true;
    }
    // One row more for the headings, so entry i goes to row i + 1. With a limit of 100 cells, for
    // instance, 49 entries would show: 50 rows of two columns.
    m_grid.SetRows(std::int32_t(shown + 1));
    m_grid.SetTextMatrix(0, 0, m_translate(QStringLiteral("Переменная")));
    m_grid.SetTextMatrix(0, 1, m_translate(QStringLiteral("Значение")));
    for (std::size_t i = 0; i < shown; ++i) {
        m_grid.SetTextMatrix(std::int32_t(i + 1), 0, e[i].name);
        m_grid.SetTextMatrix(std::int32_t(i + 1), 1, e[i].value);
    }
    return true;
}

} // namespace kuv::report
