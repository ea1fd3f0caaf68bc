/*
 * Lets the user edit the variable list as a grid of number, name and value, and save it to or load
 * it from a text file. m_sText carries the text in and out: it is parsed into m_aNames and
 * m_aValues, which fill the grid, and lines beyond the row limit wait in m_sHidden and are
 * appended when the text is rebuilt. Once filled, the grid holds the current state, and the two
 * arrays catch up with it only during a load. The buttons and the grid have to be created before
 * layout and filling.
 */
#include "VariableSheet.h"

#include "VariableListCtrl.h"

#include <VariableText.h>

#include <KuvFile.h>

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>

namespace kuv {

namespace {

// Labels and patterns alternate between the bars. The whole string goes through tr(), so a
// translation has to keep the bars and patterns in place.
const char* kFilter = "Файл результатов (*.txt)|*.txt|Все файлы (*.*)|*.*|";
const char* kDefaultName = "Файл сохранения.txt";

} // namespace

// The widths are copied, and OnApply writes them back. The owner is held by reference and must
// outlive the sheet.
CVariableSheet::CVariableSheet(CKuvVariableListCtrl& owner)
    : CDialogWindow(QStringLiteral("CVariableSheet"), QStringLiteral("Список переменных"),
                    QSize(kSheetWidth, kSheetHeight)),
      m_nColWidth(owner.m_nColWidth), m_owner(owner) {}

CVariableSheet::~CVariableSheet() = default;

QString CVariableSheet::tr(const char* text) const { return m_owner.Translate(QString::fromUtf8(text)); }

bool CVariableSheet::OnInitDialog() {
    QDialog* d = dialog();
    d->setWindowTitle(tr("Список переменных"));
    m_sHeader = {tr("№"), tr("Имя переменной"), tr("Значение")};
    m_tab = new QTabWidget(d);
    m_tab->addTab(new QWidget, tr("Настройки"));
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, d);
        b->setObjectName(QString::fromLatin1(name));
        // With autoDefault on, Enter in the dialog could press one of these buttons. The width
        // follows the size hint so that a longer translation still fits.
        b->setAutoDefault(false);
        b->resize(b->sizeHint().width() + 10, 26);
        return b;
    };
    m_btnAdd = button("addRow", tr("Добавить строку"));
    m_btnSave = button("save", tr("Сохранить..."));
    m_btnLoad = button("load", tr("Загрузить..."));
    m_btnOk = button("ok", QStringLiteral("OK"));
    m_btnCancel = button("cancel", tr("Отмена"));
    m_btnApply = button("apply", tr("Применить"));
    // Layout measures m_btnOk alone and places all three by it, so they must share one size.
    for (QPushButton* b : {m_btnOk, m_btnCancel, m_btnApply}) b->resize(90, 26);
    QObject::connect(m_btnOk, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(m_btnCancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(m_btnApply, &QPushButton::clicked, d, [this] { OnApply(); });
    QObject::connect(m_btnAdd, &QPushButton::clicked, d, [this] { OnAddRow(); });
    QObject::connect(m_btnSave, &QPushButton::clicked, d, [this] { OnSave(); });
    QObject::connect(m_btnLoad, &QPushButton::clicked, d, [this] { OnLoad(); });

    // The rectangle is provisional; Layout, called next, sets the real one.
    m_grid.Create(QStringLiteral("grid"), WS_CHILD | WS_VISIBLE, QRect(15, 35, 100, 100), hwnd(), kGridId);
    Layout();
    if (m_grid.exists()) {
        // ParseText appends to these three, so they are emptied before the first parse.
        m_aNames.clear();
        m_aValues.clear();
        m_sHidden.clear();
        ParseText(m_sText);
        FillGrid();
        ReportHidden();
    }
    return true;
}

void CVariableSheet::Layout() {
    const int cx = kSheetWidth, cy = kSheetHeight;
    const int w = m_btnOk->width(), h = m_btnOk->height();
    // With w = 90 the buttons start at cx - 285, cx - 190 and cx - 95, which leaves gaps of 5 and
    // a right margin of 5.
    m_btnOk->move(cx - 3 * (w + 5), cy - h - 10);
    m_btnCancel->move(cx - 2 * w - 10, cy - h - 10);
    m_btnApply->move(cx - w - 5, cy - h - 10);
    m_tab->setGeometry(5, 5, cx - 10, cy - h - 20);
    // The page's controls, over the page at (10, 30): the buttons along its bottom, the grid above them.
    const int buttons = cy - h - 15 - 10 - h;
    // With h = 26 this row starts at cy - 77 and ends at cy - 51, 10 above the lower edge of the
    // tab at cy - 41. The grid ends 8 above the row.
    m_btnAdd->move(15, buttons);
    m_btnLoad->move(cx - 15 - m_btnLoad->width(), buttons);
    // Save is placed from Load's position, so Load has to be moved first.
    m_btnSave->move(m_btnLoad->x() - 5 - m_btnSave->width(), buttons);
    if (m_grid.exists()) MoveWindow(m_grid.hwnd(), 15, 35, cx - 30, buttons - 8 - 35);
}

// ---- the text and the grid -------------------------------------------------------------------------------------------

void CVariableSheet::ParseText(const QString& text) {
    // The min keeps the unsigned subtraction from wrapping: once the arrays hold kMaxRows rows or
    // more, room is 0.
    const std::size_t room = std::size_t(kMaxRows) - std::min(m_aNames.size(), std::size_t(kMaxRows));
    // stop is the offset at which parsing ended; the text from there on is kept as it is in
    // m_sHidden. The line break added below stops the last line already hidden from running into
    // the first new one.
    const qsizetype stop = varlist::ParseText(text, m_aNames, m_aValues, room);
    if (stop >= text.size()) return;
    if (!m_sHidden.isEmpty() && !m_sHidden.endsWith(QLatin1Char('\n'))) m_sHidden += QLatin1Char('\n');
    m_sHidden += QStringView(text).mid(stop);
}

void CVariableSheet::ReportHidden() {
    if (m_sHidden.isEmpty()) return;
    messageBox(dialog(),
               tr("Таблица показывает не больше %1 строк; остальные строки списка сохраняются без изменений.")
                   .arg(kMaxRows),
               tr("Список переменных"), MB_OK | MB_ICONINFORMATION);
}

void CVariableSheet::FillGrid() {
    if (!m_grid.exists()) return;
    const std::int32_t rows = std::int32_t(std::min(m_aNames.size(), std::size_t(kMaxRows)));
    m_grid.SetCols(3);
    // Row 0 is the header, hence one row more than there are variables; grid row r shows array
    // element r - 1.
    m_grid.SetRows(rows + 1);
    for (std::int32_t c = 0; c < 3; ++c) m_grid.SetColAlignment(c, 1);
    m_grid.SetRedraw(1);
    // Only three zeros count as not set; a single stored width keeps the whole set. If the grid's
    // columns were 960 wide, the defaults would be 320, 1920 and 1920.
    if (std::all_of(m_nColWidth.begin(), m_nColWidth.end(), [](std::int32_t w) { return w == 0; }))
        m_nColWidth = {m_grid.GetColWidth(0) / 3, 2 * m_grid.GetColWidth(1), 2 * m_grid.GetColWidth(2)};
    for (std::int32_t c = 0; c < 3; ++c) m_grid.SetColWidth(c, m_nColWidth[std::size_t(c)]);
    for (std::int32_t c = 0; c < 3; ++c) m_grid.SetTextMatrix(0, c, m_sHeader[std::size_t(c)]);
    for (std::int32_t r = 1; r <= rows; ++r) {
        m_grid.SetTextMatrix(r, 0, QString::number(r));
        m_grid.SetTextMatrix(r, 1, m_aNames[std::size_t(r - 1)]);
        m_grid.SetTextMatrix(r, 2, m_aValues[std::size_t(r - 1)]);
    }
}

void CVariableSheet::OnAddRow() {
    if (!m_grid.exists()) return;
    // The count includes the header, so it is also the index of the next row: with 4 variables it
    // is 5, and the new row is number 5. The check below stops once kMaxRows variables are shown.
    const std::int32_t rows = m_grid.GetRows();
    if (rows > kMaxRows) return;
    m_grid.SetRows(rows + 1);
    m_grid.SetTextMatrix(rows, 0, QString::number(rows));
}

QString CVariableSheet::GridText() {
    // An open cell edit is closed before the cells are read, so that the text being typed is
    // included.
    m_grid.EndCellEdit();
    QString text;
    const std::int32_t rows = m_grid.GetRows();
    for (std::int32_t r = 1; r < rows; ++r) {
        const QString name = varlist::CleanField(m_grid.GetTextMatrix(r, 1));
        const QString value = varlist::CleanField(m_grid.GetTextMatrix(r, 2));
        // A row needs both fields after cleaning; a half-filled one is left out of the text. Name
        // "a" with value "5" becomes "a", a tab, "5" and a line break.
        if (name.isEmpty() || value.isEmpty()) continue;
        text += name;
        text += QLatin1Char('\t');
        text += value;
        text += QLatin1Char('\n');
    }
    // The hidden lines go back in after the visible rows; without this, applying would cut the
    // list to what the grid shows.
    varlist::AppendCompleteLines(text, m_sHidden);
    return text;
}

void CVariableSheet::TakeGridRows() {
    m_grid.EndCellEdit();
    m_aNames.clear();
    m_aValues.clear();
    const std::int32_t rows = m_grid.GetRows();
    for (std::int32_t r = 1; r < rows; ++r) {
        QString name = m_grid.GetTextMatrix(r, 1), value = m_grid.GetTextMatrix(r, 2);
        // Looser than GridText: a row with just one field filled is kept, uncleaned, so a load
        // does not discard a row still being typed.
        if (name.isEmpty() && value.isEmpty()) continue;
        m_aNames.push_back(std::move(name));
        m_aValues.push_back(std::move(value));
    }
}

// The text goes to m_sText alone and waits for the caller, while the widths reach the owner at
// once. Without a grid, m_sText stays as it was.
void CVariableSheet::OnApply() {
    if (!m_grid.exists()) return;
    m_sText = GridText();
    for (std::int32_t c = 0; c < 3; ++c) m_nColWidth[std::size_t(c)] = m_grid.GetColWidth(c);
    m_owner.m_nColWidth = m_nColWidth;
}

void CVariableSheet::OnOK() { OnApply(); }

// ---- files ----------------------------------------------------------------------------------------------------------

void CVariableSheet::OnSave() {
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.owner = hwnd();
    r.initial = tr(kDefaultName);
    r.filter = tr(kFilter);
    r.defaultExt = QStringLiteral("txt");
    const std::optional<QString> path = FileDialog(r);
    if (!path || path->isEmpty()) return;
    // The file gets what the grid shows; the grid counts as applied once it is written.
    const QString text = m_grid.exists() ? GridText() : m_sText;
    // A non-zero result means failure, and the write is tried only after the path step succeeds.
    // On failure the sheet stays unapplied.
    if (kfCreatePath(*path) != 0 || kfWriteFileTextW(*path, text) != 0) {
        messageBox(dialog(), tr("Не удалось записать файл") + QStringLiteral(":\n") + *path, tr("Список переменных"),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    OnApply();
}

void CVariableSheet::OnLoad() {
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.owner = hwnd();
    r.filter = tr(kFilter);
    r.defaultExt = QStringLiteral("txt");
    const std::optional<QString> path = FileDialog(r);
    if (!path || path->isEmpty()) return;
    std::uint64_t size = 0;
    if (kfGetFileSizeInBytes(*path, &size) != 0) {
        messageBox(dialog(), tr("Не удалось прочитать файл") + QStringLiteral(":\n") + *path, tr("Список переменных"),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    // An empty file changes nothing and shows no message.
    if (size == 0) return;
    QString text;
    // The size is checked before the read, so an oversized file is not brought into memory.
    if (size > kMaxFileBytes) {
        messageBox(dialog(), tr("Файл слишком велик для списка переменных") + QStringLiteral(":\n") + *path,
                   tr("Список переменных"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (kfReadFileTextW(*path, &text) != 0) {
        messageBox(dialog(), tr("Не удалось прочитать файл") + QStringLiteral(":\n") + *path, tr("Список переменных"),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    // The rows shown, edits included, stay; the file's lines follow them.
    const bool hidden = !m_sHidden.isEmpty();
    // The arrays may lag behind edits in the grid, and ParseText counts its free room from them,
    // so they are refreshed first. With 10 rows in use, the file may add up to kMaxRows - 10; the
    // rest becomes hidden.
    if (m_grid.exists()) TakeGridRows();
    ParseText(text);
    FillGrid();
    // The notice appears only when this load is the first to hide lines; if some were hidden
    // before, it is not repeated.
    if (!hidden) ReportHidden();
}

} // namespace kuv
