/*
 * Edits the matrix text in a grid with a heading row and a heading column. The text is the master
 * copy: FillGrid rebuilds the grid from it, and WriteGrid writes the grid back in the size typed
 * into the two fields. A size change runs both in turn, OK just the write, and loading a file
 * replaces the text and refills the grid. A flag shared by the two keeps a grid that could not
 * take the text from overwriting it.
 */
#include "TableDlg.h"

#include "MatrixText.h"

#include <KuvFile.h>

#include <kuv/commdlg.h>
#include <kuv/numbers.h>
#include <kuv/protocol.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace kuv::matrix {

namespace {
// 320 x 218 dialog units in pixels (8-point dialog font: 1.5 and 1.625 pixels a unit).
constexpr int kWidth = 480;
// 218 units * 1.625 = 354.25, cut to 354; the width is 320 * 1.5 = 480.
constexpr int kHeight = 354;
const char* kFilter = "Файл результатов (*.txt)|*.txt|Все файлы (*.*)|*.*|";
} // namespace

// The caller's text is held by reference and must outlive the dialog. The base class is
// initialised first, so translate is used for the title before it is moved into m_translate.
CTableDlg::CTableDlg(QString& text, Translator translate)
    : CDialogWindow(QStringLiteral("CTableDlg"), translate(QStringLiteral("Настройка")), QSize(kWidth, kHeight)),
      m_text(text), m_translate(std::move(translate)) {}

bool CTableDlg::OnInitDialog() {
    QDialog* d = dialog();
    const int line = kHeight - 40;
    auto button = [&](const char* name, const QString& text, int x, int w) {
        auto* b = new QPushButton(text, d);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, line, w, 26);
        // Keeps a button that merely has the focus from taking Enter; OK is made the default
        // explicitly.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* ok = button("ok", QStringLiteral("OK"), kWidth - 170, 75);
    ok->setDefault(true);
    QPushButton* cancel = button("cancel", QStringLiteral("Cancel"), kWidth - 85, 75);
    QPushButton* save = button("save", tr("Сохранить..."), 10, 95);
    QPushButton* load = button("load", tr("Загрузить..."), 110, 95);
    auto* size = new QLabel(tr("Размер"), d);
    size->setGeometry(10, line - 34, 60, 24);
    m_cols = new QLineEdit(d);
    m_cols->setObjectName(QStringLiteral("columns"));
    m_cols->setGeometry(72, line - 34, 60, 24);
    auto* by = new QLabel(tr("на"), d);
    by->setGeometry(140, line - 34, 30, 24);
    m_rows = new QLineEdit(d);
    m_rows->setObjectName(QStringLiteral("rows"));
    m_rows->setGeometry(172, line - 34, 60, 24);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, d, [this] { OnSave(); });
    QObject::connect(load, &QPushButton::clicked, d, [this] { OnLoad(); });
    QObject::connect(m_cols, &QLineEdit::editingFinished, d, [this] { OnSizeChanged(false); });
    QObject::connect(m_rows, &QLineEdit::editingFinished, d, [this] { OnSizeChanged(true); });

    const QRect gridRect(QPoint(5, 10), QPoint(kWidth - 10, kHeight - 70));
    m_grid.Create(QStringLiteral("grid"), WS_CHILD | WS_VISIBLE, gridRect, hwnd(), kGridId);
    // Read before the first FillGrid, which sets column 0 to half of this width; taking the
    // current width there would halve it again at each refill.
    m_col0Width = m_grid.GetColWidth(0);
    FillGrid();
    const MatrixText m = MatrixText::parse(m_text);
    ShowSize(m.colCount(), m.rowCount());
    return true;
}

// setText does not emit editingFinished, so showing a size does not set off OnSizeChanged.
void CTableDlg::ShowSize(std::int32_t cols, std::int32_t rows) {
    m_cols->setText(QString::number(cols));
    m_rows->setText(QString::number(rows));
}

void CTableDlg::FillGrid() {
    const MatrixText m = MatrixText::parse(m_text);
    const std::int32_t rows = m.rowCount(), cols = m.colCount();
    if (rows == 0 || cols == 0) return;
    // The heading row and column count towards the limit, and the product is taken in 64 bits
    // because two large sizes overflow 32. The limit is tested first, so an oversized matrix never
    // resizes the grid.
    if (std::int64_t(rows + 1) * std::int64_t(cols + 1) > kMaxGridCells || !m_grid.SetCols(cols + 1) ||
        !m_grid.SetRows(rows + 1)) {
        m_gridHoldsText = false;
        return;
    }
    m_gridHoldsText = true;
    for (std::int32_t k = 0; k <= cols; ++k) m_grid.SetColAlignment(k, 1);
    m_grid.SetColWidth(0, m_col0Width / 2);
    // Headings count from 0, as the Number property of the matrix component does, while the grid
    // cells themselves start at 1.
    for (std::int32_t k = 0; k < cols; ++k) m_grid.SetTextMatrix(0, k + 1, csprintf("%d", k));
    for (std::int32_t j = 0; j < rows; ++j) m_grid.SetTextMatrix(j + 1, 0, csprintf("%d", j));
    // A row with fewer cells than the first one leaves the rest of its cells empty.
    for (std::int32_t j = 0; j < rows; ++j) {
        const std::vector<QString>& cells = m.rows[std::size_t(j)];
        for (std::int32_t k = 0; k < cols; ++k)
            m_grid.SetTextMatrix(j + 1, k + 1, std::size_t(k) < cells.size() ? cells[std::size_t(k)] : QString());
    }
}

void CTableDlg::WriteGrid(std::int32_t cols, std::int32_t rows) {
    if (!m_gridHoldsText) return;
    const std::int32_t gridRows = m_grid.GetRows(), gridCols = m_grid.GetCols();
    m_text = writeMatrix(cols, rows, [&](std::int32_t j, std::int32_t k) {
        // The + 1 steps over the headings. Cells outside the present grid are filled with "0":
        // growing from 2 to 3 columns gives every row a third cell of 0.
        return j + 1 < gridRows && k + 1 < gridCols ? m_grid.GetTextMatrix(j + 1, k + 1) : QStringLiteral("0");
    });
}

void CTableDlg::ReadSize(std::int32_t* cols, std::int32_t* rows, bool rowsChanged) {
    std::int32_t c = std::clamp(cAtoi(m_cols->text()), 1, KUV_MAX_ARRAY);
    std::int32_t r = std::clamp(cAtoi(m_rows->text()), 1, KUV_MAX_ARRAY);
    // The size just edited gives way first. If the limit were 1000 cells, 9 columns with 200 rows
    // typed would need 10 * 201 = 2010, so the rows drop to 1000 / 10 - 1 = 99, which fills the
    // limit exactly.
    auto fits = [&] { return std::int64_t(c + 1) * std::int64_t(r + 1) <= kMaxGridCells; };
    if (!fits()) {
        if (rowsChanged) r = std::max(1, std::int32_t(kMaxGridCells / (c + 1)) - 1);
        else c = std::max(1, std::int32_t(kMaxGridCells / (r + 1)) - 1);
    }
    // Reached when the other size is too large even beside a single row or column. With the same
    // limit, 1999 columns and 1 row need 4000 cells, so the columns drop to 1000 / 2 - 1 = 499.
    if (!fits()) {
        if (rowsChanged) c = std::int32_t(kMaxGridCells / (r + 1)) - 1;
        else r = std::int32_t(kMaxGridCells / (c + 1)) - 1;
    }
    if (m_cols->text() != QString::number(c)) m_cols->setText(QString::number(c));
    if (m_rows->text() != QString::number(r)) m_rows->setText(QString::number(r));
    *cols = c;
    *rows = r;
}

void CTableDlg::OnSizeChanged(bool rowsChanged) {
    std::int32_t cols = 0, rows = 0;
    ReadSize(&cols, &rows, rowsChanged);
    m_grid.EndCellEdit();
    // Must come before FillGrid, which rebuilds the grid from the text; in the other order the
    // cells typed since the last write would be lost.
    WriteGrid(cols, rows);
    FillGrid();
}

void CTableDlg::OnOK() {
    m_grid.EndCellEdit();
    std::int32_t cols = 0, rows = 0;
    // The size is read again because the text is written in the size now in the fields; if it is
    // over the limit, the columns are reduced first.
    ReadSize(&cols, &rows, false);
    WriteGrid(cols, rows);
}

void CTableDlg::OnSave() {
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.owner = hwnd();
    r.initial = tr("Файл сохранения.txt");
    r.filter = tr(kFilter);
    r.defaultExt = QStringLiteral("txt");
    const std::optional<QString> path = FileDialog(r);
    if (!path || path->isEmpty()) return;
    // The file is written after kfCreatePath has returned 0 for its path.
    if (kfCreatePath(*path) == 0) kfWriteFileTextW(*path, m_text);
}

void CTableDlg::OnLoad() {
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.owner = hwnd();
    r.filter = tr(kFilter);
    r.defaultExt = QStringLiteral("txt");
    const std::optional<QString> path = FileDialog(r);
    if (!path || path->isEmpty()) return;
    std::uint64_t size = 0;
    QString text;
    // An empty or unreadable file ends here, before the text or the grid is touched.
    if (kfGetFileSizeInBytes(*path, &size) != 0 || size == 0 || kfReadFileTextW(*path, &text) != 0) return;
    m_grid.EndCellEdit();
    // FillGrid reads m_text, so the new text has to be in place first; the size fields are then
    // set from the same text.
    m_text = text;
    FillGrid();
    const MatrixText m = MatrixText::parse(m_text);
    ShowSize(m.colCount(), m.rowCount());
}

} // namespace kuv::matrix
