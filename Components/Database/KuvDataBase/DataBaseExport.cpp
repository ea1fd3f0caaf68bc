// База данных: the printed report and the export to the spreadsheet server.
#include "KuvDataBase.h"

#include <ExcelApi.h>
#include <KuvFile.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <cstdlib>

namespace kuv {

namespace {

// Throws on a failed automation call, so the export stops at the first one.
struct ExcelFailed {};

// Nearly every automation call of the export goes through here: a null object or a failed result
// becomes ExcelFailed, so callers can chain calls without checking each one. Only the clean-up
// after a failure avoids it.
Variant call(IDispatch* d, DISPID id, WORD flags, std::vector<Variant> args) {
    if (!d) throw ExcelFailed{};
    Variant r;
    if (FAILED(invokeArgs(d, id, flags, args.data(), unsigned(args.size()), &r))) throw ExcelFailed{};
    return r;
}
// Both flags are passed because the wanted member may be a property (Worksheets) or a method
// (Add). A result that is not an object, or is a null one, throws too, so the returned pointer can
// be used unchecked.
ComPtr<IDispatch> object(IDispatch* d, DISPID id, std::vector<Variant> args = {}) {
    const Variant v = call(d, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
    if (v.vt() != VT_DISPATCH || !v.dispatch()) throw ExcelFailed{};
    return ComPtr<IDispatch>(v.dispatch());
}
void put(IDispatch* d, DISPID id, const Variant& value) { call(d, id, DISPATCH_PROPERTYPUT, {value}); }
// Rows and columns count from 1, as Excel counts them: (2, 1) is the first heading. Each use costs
// two calls into Excel, which is why the table body is written as one array instead.
ComPtr<IDispatch> cell(IDispatch* sheet, int row, int column) {
    ComPtr<IDispatch> cells = object(sheet, excel::XL_CELLS);
    return object(cells.get(), excel::XL_ITEM, {Variant(std::int32_t(row)), Variant(std::int32_t(column))});
}
// Both corners belong to the range. The two cells are held in locals so that they live until Excel
// has built the range from them.
ComPtr<IDispatch> range(IDispatch* sheet, int r1, int c1, int r2, int c2) {
    ComPtr<IDispatch> a = cell(sheet, r1, c1), b = cell(sheet, r2, c2);
    return object(sheet, excel::XL_RANGE, {Variant(a.get()), Variant(b.get())});
}
// A null value skips the first assignment and sets only the line style and the weight; the table
// body is framed that way.
void borders(IDispatch* rangeObject, const Variant* value, std::int32_t lineStyle, std::int32_t weight) {
    ComPtr<IDispatch> b = object(rangeObject, excel::XL_BORDERS);
    if (value) put(b.get(), excel::XL_VALUE, *value);
    put(b.get(), excel::XL_LINESTYLE, Variant(lineStyle));
    put(b.get(), excel::XL_WEIGHT, Variant(weight));
}

} // namespace

// Reuses the folder while it still exists and makes a new one if it was removed meanwhile. The
// result is empty when none can be made; printing then goes on without a file, and the export
// skips saving the workbook.
QString CKuvDataBaseCtrl::privateFolder() {
    if (!m_privateFolder.isEmpty() && QDir(m_privateFolder).exists()) return m_privateFolder;
    // A folder of this user only, named at random: no other user can put a file in the report's place.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kuvdatabase-XXXXXX"));
    // mkdtemp writes the random name over the X's in the buffer it is given, so the pattern must
    // be a writable array and not a literal.
    if (char* made = mkdtemp(pattern.data())) m_privateFolder = QFile::decodeName(made);
    else m_privateFolder.clear();
    return m_privateFolder;
}

// The HTML is built before the path is looked at, so m_reportHtml is fresh even when the result is
// false. False means only that no file was written.
bool CKuvDataBaseCtrl::writeReport(const QString& path) {
    Snapshot shown = shownResult();
    dbtable::ReportInput in;
    in.columnNames = std::move(shown.columnNames);
    in.rows = std::move(shown.rows);
    in.shown = std::move(shown.shown);
    in.colors = std::move(shown.colors);
    in.made = QDateTime::currentDateTime();
    m_reportHtml = dbtable::htmlReport(in);
    if (path.isEmpty()) return false;
    return kfCreatePath(path) == 0 && kfWriteFileTextW(path, m_reportHtml) == 0;
}

// A report that could not be written is only logged, because the preview is fed from m_reportHtml
// and not from the file.
void CKuvDataBaseCtrl::OnPrint() {
    showStatus(QStringLiteral("Данные отправляются на печать ..."));
    const QString folder = privateFolder();
    m_reportPath = folder.isEmpty() ? QString() : folder + QStringLiteral("/kuvdatabase_temp.html");
    if (!writeReport(m_reportPath))
        logEvent(EVENTLOG_WARNING_TYPE, QStringLiteral("отчет не записан в \"%1\"").arg(m_reportPath));
    // The preview shows the report as the file holds it.
    QTextDocument doc;
    doc.setHtml(m_reportHtml);
    m_reportDocumentText = doc.toPlainText();
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog preview(&printer);
    preview.setWindowTitle(Translate(QStringLiteral("Печать")));
    // The preview asks for painting again whenever its page settings change, so the document has
    // to outlive it. Holding it by reference works because doc is declared first and therefore
    // destroyed last.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&doc](QPrinter* p) { doc.print(p); });
    ExecModalDialog(preview, hwnd());
    showStatus(QStringLiteral("Данные на печать отправлены"));
}

// Each press starts a thread of its own, so several exports can run side by side.
void CKuvDataBaseCtrl::OnExcel() {
    // Finished exports are joined here; every one still running is kept for the close.
    for (auto it = m_exports.begin(); it != m_exports.end();) {
        // The flag is set at the very end of the thread's work, so this join waits only for the
        // thread to return and does not hold up the window.
        if (it->done->load()) {
            it->thread.join();
            it = m_exports.erase(it);
        } else {
            ++it;
        }
    }
    // Called for its effect: m_privateFolder has to be filled in before the new thread copies it.
    privateFolder();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Raised before the thread exists, so the decrement at the thread's end cannot come first.
    ++m_exportsRunning;
    ExportThread t;
    t.done = done;
    t.thread = std::thread([this, done] { ExcelExportThreadProc(done); });
    m_exports.push_back(std::move(t));
}

// Blocks until the running exports are through. It has to happen before the control goes away: the
// threads work on this object, and destroying a std::thread that was not joined ends the process.
void CKuvDataBaseCtrl::JoinExports() {
    for (ExportThread& t : m_exports)
        if (t.thread.joinable()) t.thread.join();
    m_exports.clear();
}

QString CKuvDataBaseCtrl::lastWorkbookPath() const {
    std::lock_guard lock(m_workbookMutex);
    return m_lastWorkbook;
}

void CKuvDataBaseCtrl::ExcelExportThreadProc(std::shared_ptr<std::atomic<bool>> done) {
    // The destructor runs on every way out of the thread. As finish is declared before the COM
    // pointers, it is destroyed after them, so done is reported only once Excel's objects are
    // released.
    struct Finish {
        CKuvDataBaseCtrl* c;
        std::shared_ptr<std::atomic<bool>> done;
        ~Finish() {
            --c->m_exportsRunning;
            done->store(true);
        }
    } finish{this, done};

    ComPtr<IDispatch> app, workbook, sheet;
    try {
        QString why;
        if (FAILED(CoCreateInstance(QString::fromLatin1(excel::kExcelProgId), &app, &why)) || !app) throw ExcelFailed{};
        ComPtr<IDispatch> books = object(app.get(), excel::XL_WORKBOOKS);
        workbook = object(books.get(), excel::XL_ADD);
        ComPtr<IDispatch> sheets = object(workbook.get(), excel::XL_WORKSHEETS);
        sheet = object(sheets.get(), excel::XL_ITEM, {Variant(std::int32_t(1))});
    } catch (const ExcelFailed&) {
        postStatus(QStringLiteral("Не удалось запустить Excel"));
        return;
    }

    dbtable::Rows rows;
    QStringList names;
    std::vector<int> shown;
    dbtable::KeywordSet keys;
    QString folder;
    int number;
    {
        // Everything is copied in one hold of the lock, so rows, columns and keywords belong to
        // the same result. The slow filling of the sheet then runs without the lock and does not
        // block the window.
        std::lock_guard lock(m_cs);
        rows = m_aRows;
        names = m_viewColumns;
        shown = dbtable::shownColumns(m_viewColumns, m_primaryKeys, m_bShowPrimaryKeys);
        keys = keywordSet();
        folder = m_privateFolder;
        number = ++m_exportCount;
    }
    postStatus(QStringLiteral("Данные отправляются в Excel ..."));
    try {
        put(app.get(), excel::XL_VISIBLE, Variant(false));
        put(app.get(), excel::XL_SCREENUPDATING, Variant(false));
        put(app.get(), excel::XL_CALCULATION, Variant(std::int32_t(excel::xlCalculationManual)));
        const QString made = QDateTime::currentDateTime().toString(QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
        put(cell(sheet.get(), 1, 1).get(), excel::XL_VALUE, Variant(made));
        put(cell(sheet.get(), 1, 2).get(), excel::XL_VALUE, Variant(QStringLiteral("Дата и время составления отчета")));
        ComPtr<IDispatch> page = object(sheet.get(), excel::XL_PAGESETUP);
        // Excel heeds the fit-to-pages settings only while Zoom is false. One page wide and False
        // for the height let a long table run over as many pages as it needs.
        put(page.get(), excel::XL_ZOOM, Variant(false));
        put(page.get(), excel::XL_FITTOPAGESWIDE, Variant(std::int32_t(1)));
        put(page.get(), excel::XL_FITTOPAGESTALL, Variant(false));
        put(page.get(), excel::XL_LEFTHEADER, Variant(made));
        put(page.get(), excel::XL_RIGHTHEADER, Variant(QStringLiteral("&P")));
        const int C = int(shown.size()), R = int(rows.size());
        // shown holds indexes into names: with shown = {1, 3}, cell A2 gets names[1] and B2 gets
        // names[3].
        for (int j = 0; j < C; ++j) put(cell(sheet.get(), 2, j + 1).get(), excel::XL_VALUE, Variant(names[shown[std::size_t(j)]]));
        if (C > 0) {
            const Variant nine(std::int32_t(9));
            borders(range(sheet.get(), 2, 1, 2, C).get(), &nine, excel::xlContinuous, excel::xlMedium);
        }
        // Without rows the range would run from row 3 back to row 2 and take in the headings, so
        // an empty result stops at the heading row.
        if (C > 0 && R > 0) {
            SafeArray data(VT_BSTR, {{std::uint32_t(R), 0}, {std::uint32_t(C), 0}});
            for (int r = 0; r < R; ++r)
                for (int c = 0; c < C; ++c) {
                    const int source = shown[std::size_t(c)];
                    const dbtable::Row& row = rows[std::size_t(r)];
                    // A row may hold fewer cells than there are columns; the missing ones become
                    // empty texts.
                    data.strings()[data.flatIndex({r, c})] = source < row.size() ? row[source] : QString();
                }
            // Row 1 holds the time stamp and row 2 the headings, so 5 rows of data fill sheet rows
            // 3 to 7.
            ComPtr<IDispatch> body = range(sheet.get(), 3, 1, R + 2, C);
            put(body.get(), excel::XL_VALUE2, Variant(std::move(data)));
            borders(body.get(), nullptr, excel::xlContinuous, excel::xlThin);
            ComPtr<IDispatch> bodyRows = object(body.get(), excel::XL_ROWS);
            // r counts inside the body range, from 1: r = 1 is sheet row 3 and takes its colour
            // from rows[0].
            for (int r = 1; r <= R; ++r) {
                ComPtr<IDispatch> one = object(bodyRows.get(), excel::XL_ITEM, {Variant(std::int32_t(r))});
                ComPtr<IDispatch> interior = object(one.get(), excel::XL_INTERIOR);
                put(interior.get(), excel::XL_COLOR, Variant(dbtable::rowColor(rows[std::size_t(r - 1)], keys)));
            }
        }
        ComPtr<IDispatch> columns = object(sheet.get(), excel::XL_COLUMNS);
        // Autofit measures what the cells hold, so it has to follow the filling.
        call(columns.get(), excel::XL_AUTOFIT, DISPATCH_METHOD, {});
        put(app.get(), excel::XL_SCREENUPDATING, Variant(true));
        put(app.get(), excel::XL_CALCULATION, Variant(std::int32_t(excel::xlCalculationAutomatic)));
        put(app.get(), excel::XL_VISIBLE, Variant(true));
        const HWND main = HWND(call(app.get(), excel::XL_HWND, DISPATCH_PROPERTYGET, {}).toInt());
        if (main) SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // The workbook is kept as a file of this user's private folder as well.
        if (!folder.isEmpty()) {
            // The running number keeps the names apart when two exports finish within the same
            // second.
            const QString path = QStringLiteral("%1/kuvdatabase_%2_%3.xlsx")
                                     .arg(folder, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                     .arg(number);
            call(workbook.get(), excel::XL_SAVEAS, DISPATCH_METHOD, {Variant(path), Variant(std::int32_t(excel::xlOpenXMLWorkbook))});
            // Reached only if the save succeeded, since a failed call throws; until then
            // lastWorkbookPath() keeps giving the earlier file.
            std::lock_guard lock(m_workbookMutex);
            m_lastWorkbook = path;
        }
    } catch (const ExcelFailed&) {
        // The clean-up uses calls that return a result instead of throwing, because an exception
        // leaving the thread function would end the process. If Excel refuses to quit, its main
        // window is asked to close.
        Variant ignored;
        if (FAILED(callMethod(app.get(), excel::XL_QUIT, &ignored))) {
            Variant h;
            if (SUCCEEDED(getProperty(app.get(), excel::XL_HWND, &h)) && h.toInt()) PostMessage(HWND(h.toInt()), WM_CLOSE);
        }
        postStatus(QStringLiteral("Ошибка связи с Excel"));
        return;
    }
    postStatus(QStringLiteral("Данные в Excel отправлены"));
}

} // namespace kuv
