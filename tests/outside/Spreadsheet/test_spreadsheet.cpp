// The spreadsheet server "Excel.Application" on its own: its objects, the
// workbooks it opens and saves as real .xlsx files (read back by openpyxl),
// its events, its ending and its test hooks.
#include "xlsx_reference.h"

#include <Spreadsheet.h>

#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/window.h>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace kuv;
using namespace kuv::excel;

namespace {

// Keeps what one late-bound call gives: the code returned, the value and the exception details. A
// failure inside the server arrives as DISP_E_EXCEPTION in hr, with the actual code in
// excep.scode.
struct Result {
    HRESULT hr = S_OK;
    Variant value;
    ExcepInfo excep;
    // Borrowed from `value`, so the pointer must not outlive this Result unless a ComPtr takes it.
    // A nested get(get(...).object(), ...) works because the inner Result lives until the full
    // expression ends. It is null when the value is no object.
    IDispatch* object() const { return value.vt() == VT_DISPATCH ? value.dispatch() : nullptr; }
};

// The arguments are taken by value because DispParams points straight into the vector, which must
// live through the call. They are passed in the order written. A null object gives E_POINTER, so a
// failed step in a chain of calls shows as an error in the next one instead of a crash.
Result invoke(IDispatch* d, DISPID id, WORD flags, std::vector<Variant> args = {}) {
    Result r;
    DispParams p{args.data(), unsigned(args.size())};
    r.hr = d ? d->Invoke(id, flags, p, &r.value, &r.excep) : E_POINTER;
    return r;
}
Result get(IDispatch* d, DISPID id, std::vector<Variant> args = {}) { return invoke(d, id, DISPATCH_PROPERTYGET, std::move(args)); }
Result call(IDispatch* d, DISPID id, std::vector<Variant> args = {}) { return invoke(d, id, DISPATCH_METHOD, std::move(args)); }
// Index arguments come first and the new value last.
HRESULT put(IDispatch* d, DISPID id, std::vector<Variant> args) { return invoke(d, id, DISPATCH_PROPERTYPUT, std::move(args)).hr; }

// What an application event sink receives.
class Sink : public AppEvents {
public:
    struct Event {
        DISPID id;
        std::vector<Variant> args;
    };
    // The arguments are copied, since the array in p belongs to the caller and is needed by the
    // tests after the call.
    HRESULT Invoke(DISPID id, WORD, DispParams& p, Variant*, ExcepInfo*) override {
        events.push_back({id, std::vector<Variant>(p.args, p.args + p.count)});
        // The second argument refers to the caller's cancel flag. Assigning p[1] itself would
        // change only this array, so the value is written through the reference.
        if (id == XL_EVENT_WORKBOOKBEFORECLOSE && cancelClose && p.count == 2) p[1].assignThroughRef(Variant(true));
        // Runs last, after the event is recorded, because a callback may unadvise this sink and
        // release the application.
        if (onEvent) onEvent(id);
        return S_OK;
    }
    std::vector<Event> events;
    bool cancelClose = false;
    std::function<void(DISPID)> onEvent;
};

// Each test gets a server reset to its starting state, one application instance and an empty
// folder. The helpers work on whatever `app` points to at the moment, so a test can swap in
// another instance and go on using them.
class Spreadsheet : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered for each test anew, as one of them revokes the class.
        SpreadsheetServer::registerClass();
        SpreadsheetServer::reset();
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(CoCreateInstance(QString::fromLatin1(kExcelProgId), &app), S_OK);
        ASSERT_TRUE(queryInterface<_Application>(app));
        // With alerts off, saving and quitting ask nothing; the tests of the questions switch them
        // on for themselves.
        ASSERT_EQ(put(app.get(), XL_DISPLAYALERTS, {Variant(false)}), S_OK);
    }
    void TearDown() override {
        // The answerer is global and would otherwise go on answering the message boxes of later
        // tests.
        setMessageBoxAnswerer(nullptr);
        SpreadsheetServer::reset();
    }
    // A Windows path of a file in the test folder.
    QString winPath(const QString& name) const { return toWindows(dir.filePath(name)); }
    // The Result is gone on return, so the workbook is handed over in a ComPtr that holds a
    // reference of its own.
    ComPtr<IDispatch> addWorkbook() {
        Result books = get(app.get(), XL_WORKBOOKS);
        Result wb = call(books.object(), XL_ADD, {Variant::missing()});
        EXPECT_EQ(wb.hr, S_OK);
        return ComPtr<IDispatch>(wb.object());
    }
    // Sheets are counted from 1 here, while the server's user... hooks count them from 0.
    ComPtr<IDispatch> sheetOf(IDispatch* wb, std::int32_t n) {
        Result sheets = get(wb, XL_WORKSHEETS);
        Result ws = get(sheets.object(), XL_ITEM, {Variant(n)});
        EXPECT_EQ(ws.hr, S_OK);
        return ComPtr<IDispatch>(ws.object());
    }
    // Sets the cell through the indexed Item of the sheet's Cells: row, column, then the value.
    // Only the code is returned; putting a value that is refused gives DISP_E_EXCEPTION.
    HRESULT putCell(IDispatch* ws, std::int32_t r, std::int32_t c, const Variant& v) {
        Result cells = get(ws, XL_CELLS);
        return put(cells.object(), XL_ITEM, {Variant(r), Variant(c), v});
    }
    // A failed step also ends in an empty Variant, so an empty result alone does not prove that
    // the cell was cleared.
    Variant cellValue(IDispatch* ws, std::int32_t r, std::int32_t c) {
        Result cells = get(ws, XL_CELLS);
        Result cell = get(cells.object(), XL_ITEM, {Variant(r), Variant(c)});
        return get(cell.object(), XL_VALUE).value;
    }
    // SaveAs with the arguments the document block passes.
    Result saveAs(IDispatch* wb, const QString& path, const QString& password = {}, const QString& writePassword = {}) {
        // The arguments go by position: path, format, password to open, password to write, then
        // five options. Empty passwords are passed as empty texts and not left out, and for the
        // write password that makes a difference: an empty one removes the reservation.
        return call(wb, XL_SAVEAS, {Variant(path), Variant(xlOpenXMLWorkbook), Variant(password), Variant(writePassword),
                                    Variant(false), Variant(false), Variant(xlNoChange), Variant(xlLocalSessionChanges),
                                    Variant(false)});
    }
    Result open(const QString& path, const Variant& password = Variant::missing(),
                const Variant& writePassword = Variant::missing()) {
        Result books = get(app.get(), XL_WORKBOOKS);
        // The passwords are the fifth and sixth arguments, so the three between them and the path
        // are filled with the mark for an omitted one.
        return call(books.object(), XL_OPEN, {Variant(path), Variant::missing(), Variant::missing(), Variant::missing(),
                                              password, writePassword});
    }

    QTemporaryDir dir;
    ComPtr<IDispatch> app;
};

} // namespace

TEST_F(Spreadsheet, EachInstanceIsPrivateAndEndsWithItsLastReference) {
    ComPtr<IDispatch> second;
    ASSERT_EQ(CoCreateInstance(QString::fromLatin1(kExcelProgId), &second), S_OK);
    EXPECT_NE(second.get(), app.get());
    EXPECT_EQ(SpreadsheetServer::liveCount(), 2);
    const HWND h = HWND(get(second.get(), XL_HWND).value.toInt());
    EXPECT_TRUE(IsWindow(h));
    // Instances are numbered from 0 in the order they were created, so 1 is the second.
    EXPECT_EQ(h, SpreadsheetServer::instanceWindow(1));
    EXPECT_NE(h, HWND(get(app.get(), XL_HWND).value.toInt()));
    // This was the only reference to the second instance; letting go of it ends the instance and
    // destroys its window.
    second = nullptr;
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    EXPECT_FALSE(IsWindow(h));
    // Without the class the program finds no server.
    SpreadsheetServer::revokeClass();
    CLSID clsid;
    EXPECT_NE(CLSIDFromProgID(QString::fromLatin1(kExcelProgId), &clsid), S_OK);
    SpreadsheetServer::registerClass();
    EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(kExcelProgId), &clsid), S_OK);
}

TEST_F(Spreadsheet, ANewWorkbookSavedIsReadBackByOpenpyxlCellForCell) {
    ComPtr<IDispatch> wb = addWorkbook();
    EXPECT_TRUE(queryInterface<_Workbook>(wb));
    EXPECT_EQ(get(get(wb.get(), XL_WORKSHEETS).object(), XL_COUNT).value.toInt(), 3);
    EXPECT_EQ(get(wb.get(), XL_NAME).value.toString(), QStringLiteral("Книга1"));
    // The very same object is expected, not just one that describes the same workbook.
    EXPECT_EQ(get(app.get(), XL_ACTIVEWORKBOOK).object(), wb.get());
    ComPtr<IDispatch> ws = sheetOf(wb.get(), 2);
    ASSERT_TRUE(queryInterface<_Worksheet>(ws));
    EXPECT_EQ(get(ws.get(), XL_NAME).value.toString(), QStringLiteral("Лист2"));
    // Five cells of different types on the second sheet; the first one stays empty, so a value
    // written to the wrong sheet would show.
    ASSERT_EQ(putCell(ws.get(), 1, 1, Variant(std::int32_t(12))), S_OK);
    ASSERT_EQ(putCell(ws.get(), 1, 2, Variant(12.5f)), S_OK);
    ASSERT_EQ(putCell(ws.get(), 2, 1, Variant(QStringLiteral("Текст"))), S_OK);
    ASSERT_EQ(putCell(ws.get(), 2, 2, Variant(0.1)), S_OK);
    ASSERT_EQ(putCell(ws.get(), 3, 1, Variant(true)), S_OK);
    EXPECT_FALSE(get(wb.get(), XL_SAVED).value.toBool());
    // A cell's range converts to its value (the default member).
    Result cell = get(get(ws.get(), XL_CELLS).object(), XL_ITEM, {Variant(1), Variant(2)});
    EXPECT_EQ(cell.value.toString(), QStringLiteral("12.5"));
    EXPECT_TRUE(queryInterface<Range>(ComPtr<IDispatch>(cell.object())));

    const QString path = winPath(QStringLiteral("new.xlsx"));
    ASSERT_EQ(saveAs(wb.get(), path).hr, S_OK);
    EXPECT_TRUE(get(wb.get(), XL_SAVED).value.toBool());
    EXPECT_EQ(get(wb.get(), XL_FULLNAME).value.toString(), path);
    EXPECT_EQ(get(wb.get(), XL_NAME).value.toString(), QStringLiteral("new.xlsx"));

    // Reached after the server's own answers have been checked, so those checks count even where
    // openpyxl is not installed.
    if (const QString m = test::openpyxlMissing(); !m.isEmpty()) KUV_PEER_MISSING(m.toStdString());
    QString why;
    const QJsonObject dump = test::referenceJson({QStringLiteral("dump"), toPosix(path)}, &why);
    ASSERT_FALSE(dump.isEmpty()) << why.toStdString();
    const QJsonArray sheets = dump[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[1][QStringLiteral("name")].toString(), QStringLiteral("Лист2"));
    const QJsonObject cells = sheets[1][QStringLiteral("cells")].toObject();
    // Exactly the five cells set: the file must not list blank ones.
    EXPECT_EQ(cells.size(), 5);
    // The whole number must come back as an integer, so it has to be stored without a fraction.
    // The fractional ones are compared as text, where 0.1 must read exactly so.
    EXPECT_EQ(cells[QStringLiteral("A1")].toArray(), (QJsonArray{QStringLiteral("int"), 12}));
    EXPECT_EQ(cells[QStringLiteral("B1")].toArray(), (QJsonArray{QStringLiteral("float"), QStringLiteral("12.5")}));
    EXPECT_EQ(cells[QStringLiteral("A2")].toArray(), (QJsonArray{QStringLiteral("str"), QStringLiteral("Текст")}));
    EXPECT_EQ(cells[QStringLiteral("B2")].toArray(), (QJsonArray{QStringLiteral("float"), QStringLiteral("0.1")}));
    EXPECT_EQ(cells[QStringLiteral("A3")].toArray(), (QJsonArray{QStringLiteral("bool"), true}));
    EXPECT_TRUE(sheets[0][QStringLiteral("cells")].toObject().isEmpty());
}

TEST_F(Spreadsheet, CellsTakeTheValuesOfCellsAndRefuseTheOthers) {
    // The workbook's pointer is a temporary that goes at the end of this statement; the sheet
    // stays usable because the application keeps the workbook open.
    ComPtr<IDispatch> ws = sheetOf(addWorkbook().get(), 1);
    struct Case { const char* what; Variant in; HRESULT hr; Variant out; };
    // Numbers of each width, and dates too, come back as doubles, while "12,5" stays text and is
    // not parsed. An empty text and an empty value both clear the cell. A cell holds at most 32767
    // characters, so 32768 is the first length refused.
    const Case cases[] = {
        {"I4", Variant(std::int32_t(-7)), S_OK, Variant(-7.0)},
        {"I2", Variant(std::int16_t(300)), S_OK, Variant(300.0)},
        {"R4", Variant(0.5f), S_OK, Variant(0.5)},
        {"DATE", Variant::fromDate(45000.25), S_OK, Variant(45000.25)},
        {"BSTR", Variant(QStringLiteral("12,5")), S_OK, Variant(QStringLiteral("12,5"))},
        {"empty text clears", Variant(QString()), S_OK, Variant()},
        {"BOOL", Variant(false), S_OK, Variant(false)},
        {"#N/A", Variant::fromError(SCODE(0x800A07FAu)), S_OK, Variant::fromError(SCODE(0x800A07FAu))},
        {"EMPTY clears", Variant(), S_OK, Variant()},
        {"NaN", Variant(std::nan("")), DISP_E_EXCEPTION, Variant()},
        {"text too long", Variant(QString(32768, u'x')), DISP_E_EXCEPTION, Variant()},
        {"array", Variant(SafeArray(VT_R8, 2)), DISP_E_EXCEPTION, Variant()},
        {"omitted", Variant::missing(), DISP_E_EXCEPTION, Variant()},
    };
    for (const Case& c : cases) {
        // Filled before each case, so that the two outcomes differ: a cleared cell ends up empty,
        // a refused value leaves "before".
        ASSERT_EQ(putCell(ws.get(), 1, 1, Variant(QStringLiteral("before"))), S_OK);
        EXPECT_EQ(putCell(ws.get(), 1, 1, c.in), c.hr) << c.what;
        if (c.hr == S_OK) EXPECT_EQ(cellValue(ws.get(), 1, 1), c.out) << c.what;
        else EXPECT_EQ(cellValue(ws.get(), 1, 1), Variant(QStringLiteral("before"))) << c.what << ": a refused value changes nothing";
    }
    // Cells outside the sheet and one index counting row by row.
    Result cells = get(ws.get(), XL_CELLS);
    EXPECT_EQ(put(cells.object(), XL_ITEM, {Variant(0), Variant(1), Variant(1)}), DISP_E_EXCEPTION);
    EXPECT_EQ(put(cells.object(), XL_ITEM, {Variant(1), Variant(16385), Variant(1)}), DISP_E_EXCEPTION);
    // The last cell of the sheet is still allowed; row 0 and column 16385 above lie just outside.
    EXPECT_EQ(put(cells.object(), XL_ITEM, {Variant(1048576), Variant(16384), Variant(3)}), S_OK);
    // A row has 16384 columns, so index 16386 is 16384 + 2: the second cell of row 2.
    Result second = get(cells.object(), XL_ITEM, {Variant(16386)});
    EXPECT_EQ(get(second.object(), XL_ROW).value.toInt(), 2);
    EXPECT_EQ(get(second.object(), XL_COLUMN).value.toInt(), 2);
}

TEST_F(Spreadsheet, OpenReadsASavedWorkbookAndRefusesWhatItCannotOpen) {
    ComPtr<IDispatch> wb = addWorkbook();
    ASSERT_EQ(putCell(sheetOf(wb.get(), 1).get(), 4, 2, Variant(QStringLiteral("сохранено"))), S_OK);
    const QString path = winPath(QStringLiteral("saved.xlsx"));
    ASSERT_EQ(saveAs(wb.get(), path).hr, S_OK);

    ComPtr<IDispatch> other;
    ASSERT_EQ(CoCreateInstance(QString::fromLatin1(kExcelProgId), &other), S_OK);
    // open() works on `app`, so the second instance is put there. The first stays alive in `other`
    // with its workbook, and the new one has to read the file from disk.
    std::swap(app, other);
    Result opened = open(path);
    ASSERT_EQ(opened.hr, S_OK) << opened.excep.description.toStdString();
    EXPECT_EQ(cellValue(sheetOf(opened.object(), 1).get(), 4, 2), Variant(QStringLiteral("сохранено")));
    EXPECT_EQ(open(path).object(), opened.object()) << "an open workbook is given again";
    EXPECT_FALSE(get(opened.object(), XL_READONLY).value.toBool());

    QFile text(dir.filePath(QStringLiteral("text.xlsx")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a workbook");
    text.close();
    // The password case names the intact file that is already open here: a password to open is
    // refused before the open workbook could be handed back.
    struct Case { const char* what; QString path; Variant password; };
    const Case cases[] = {
        {"missing file", winPath(QStringLiteral("missing.xlsx")), Variant::missing()},
        {"no workbook", winPath(QStringLiteral("text.xlsx")), Variant::missing()},
        {"a password to open", winPath(QStringLiteral("saved.xlsx")), Variant(QStringLiteral("pw"))},
        {"no name", QString(), Variant::missing()},
    };
    for (const Case& c : cases) {
        Result r = open(c.path, c.password);
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << c.what;
        // The code returned is the same for each failure of a member; the server's own code is in
        // the exception details.
        EXPECT_EQ(r.excep.scode, XL_E_FAILED) << c.what;
        EXPECT_FALSE(r.excep.description.isEmpty()) << c.what;
    }
    // The one workbook opened first: the refused ones leave nothing behind, and the first
    // instance's workbook is not counted.
    EXPECT_EQ(get(get(app.get(), XL_WORKBOOKS).object(), XL_COUNT).value.toInt(), 1);
}

TEST_F(Spreadsheet, AWriteReservationPasswordIsKeptAsAHashAndChecked) {
    ComPtr<IDispatch> wb = addWorkbook();
    const QString path = winPath(QStringLiteral("reserved.xlsx"));
    // The password to open stays empty; only writing is reserved.
    ASSERT_EQ(saveAs(wb.get(), path, {}, QStringLiteral("запись")).hr, S_OK);
    QFile f(toPosix(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ooxml::Workbook model;
    QString why;
    // The file is read with the library's reader and not through the server, which shows what was
    // really stored.
    ASSERT_TRUE(ooxml::readXlsx(f.readAll(), &model, &why));
    EXPECT_FALSE(model.sharing.hashValue.isEmpty());
    EXPECT_TRUE(model.sharing.checkPassword(QStringLiteral("запись")));
    // An open workbook is given again by Open, which would get around the password check, so it
    // has to be closed first.
    call(wb.get(), XL_CLOSE, {Variant(false)});

    // The three ways to open a reserved file: a wrong password fails, a missing one opens it
    // read-only, and the right one makes it writable.
    Result wrong = open(path, Variant::missing(), Variant(QStringLiteral("other")));
    EXPECT_EQ(wrong.hr, DISP_E_EXCEPTION);
    Result readOnly = open(path);
    ASSERT_EQ(readOnly.hr, S_OK);
    EXPECT_TRUE(get(readOnly.object(), XL_READONLY).value.toBool());
    EXPECT_EQ(saveAs(readOnly.object(), path).hr, DISP_E_EXCEPTION) << "a read-only workbook keeps its file";
    call(readOnly.object(), XL_CLOSE, {Variant(false)});
    Result writable = open(path, Variant::missing(), Variant(QStringLiteral("запись")));
    ASSERT_EQ(writable.hr, S_OK);
    EXPECT_FALSE(get(writable.object(), XL_READONLY).value.toBool());
    // The hash stays through a save without the argument and goes with an empty one.
    ASSERT_EQ(call(writable.object(), XL_SAVEAS, {Variant(path)}).hr, S_OK);
    f.seek(0);
    f.close();
    // Opened again by name, not just rewound, so that the bytes are those of the file now at this
    // path.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ooxml::readXlsx(f.readAll(), &model, &why));
    EXPECT_TRUE(model.sharing.hasPassword());
    // The write password goes in as an empty text here, where the call before left it out.
    ASSERT_EQ(saveAs(writable.object(), path, {}, {}).hr, S_OK);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ooxml::readXlsx(f.readAll(), &model, &why));
    EXPECT_FALSE(model.sharing.hasPassword());
}

TEST_F(Spreadsheet, SaveAsReplacesOnlyWithoutAlertsAndRefusesWhatItCannotWrite) {
    ComPtr<IDispatch> wb = addWorkbook();
    const QString path = winPath(QStringLiteral("replace.xlsx"));
    QFile old(toPosix(path));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // This content is the witness: as long as it is there, a refused save has not touched the
    // file.
    old.write("old content");
    old.close();
    // Reads the file anew at each call. A missing file gives an empty array, which matches none of
    // the expected contents.
    auto content = [&] {
        QFile f(toPosix(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    clearMessageBoxLog();
    ASSERT_EQ(put(app.get(), XL_DISPLAYALERTS, {Variant(true)}), S_OK);
    // The answer No makes SaveAs fail, so the caller can tell a declined save from a finished one.
    setMessageBoxAnswerer([](const MessageBoxRequest&) { return IDNO; });
    EXPECT_EQ(saveAs(wb.get(), path).hr, DISP_E_EXCEPTION);
    EXPECT_EQ(messageBoxLog().size(), 1u) << "with alerts on the user is asked";
    EXPECT_EQ(content(), QByteArray("old content"));
    // The first two name the existing file, so they must be refused before it is emptied or
    // replaced.
    struct Case { const char* what; std::vector<Variant> args; };
    const Case refused[] = {
        {"a format it does not write", {Variant(path), Variant(99)}},
        {"a password to open", {Variant(path), Variant(51), Variant(QStringLiteral("pw"))}},
        {"a folder that does not exist", {Variant(winPath(QStringLiteral("none/x.xlsx")))}},
        {"no name", {Variant(QString())}},
    };
    // With alerts off the failures below cannot come from a declined question.
    ASSERT_EQ(put(app.get(), XL_DISPLAYALERTS, {Variant(false)}), S_OK);
    for (const Case& c : refused) {
        EXPECT_EQ(call(wb.get(), XL_SAVEAS, c.args).hr, DISP_E_EXCEPTION) << c.what;
        EXPECT_EQ(content(), QByteArray("old content")) << c.what;
    }
    EXPECT_EQ(saveAs(wb.get(), path).hr, S_OK);
    EXPECT_EQ(messageBoxLog().size(), 1u) << "alerts off: replaced without a question";
    // An .xlsx file is a zip archive, and these start with "PK".
    EXPECT_TRUE(content().startsWith("PK"));
}

TEST_F(Spreadsheet, EventsReachTheAdvisedSinks) {
    auto* container = dynamic_cast<IConnectionPointContainer*>(app.get());
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(Guid::create(), &point), CONNECT_E_NOTFOUND);
    ASSERT_EQ(container->FindConnectionPoint(DIID_AppEvents(), &point), S_OK);
    DWORD cookie = 0;
    // Answers for IDispatch but not for AppEvents, which Advise has to notice.
    class Plain : public IDispatch {
    public:
        HRESULT Invoke(DISPID, WORD, DispParams&, Variant*, ExcepInfo*) override { return S_OK; }
    };
    ComPtr<IDispatch> plainSink = makeObject<Plain>();
    EXPECT_EQ(point->Advise(plainSink.get(), &cookie), CONNECT_E_CANNOTCONNECT) << "a sink must answer AppEvents";
    ComPtr<Sink> sink = makeObject<Sink>();
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    ComPtr<IDispatch> wb = addWorkbook();
    addWorkbook();

    // Instance, workbook and sheet count from 0, row and column from 1: sheet 1 is "Лист2", the
    // one sheetOf() calls 2. Exactly one event is expected, so adding the two workbooks after
    // Advise has reported nothing to the sink.
    ASSERT_TRUE(SpreadsheetServer::userEditCell(0, 0, 1, 3, 4, Variant(5)));
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0].id, XL_EVENT_SHEETCHANGE);
    ASSERT_EQ(sink->events[0].args.size(), 2u);
    EXPECT_EQ(get(sink->events[0].args[0].dispatch(), XL_NAME).value.toString(), QStringLiteral("Лист2"));
    EXPECT_EQ(get(sink->events[0].args[1].dispatch(), XL_ROW).value.toInt(), 3);
    EXPECT_EQ(get(sink->events[0].args[1].dispatch(), XL_COLUMN).value.toInt(), 4);
    EXPECT_EQ(cellValue(sheetOf(wb.get(), 2).get(), 3, 4), Variant(5.0));
    ASSERT_TRUE(SpreadsheetServer::userRecalculate(0, 0, 0));
    EXPECT_EQ(sink->events.back().id, XL_EVENT_SHEETCALCULATE);
    EXPECT_EQ(sink->events.back().args.size(), 1u);
    // There is no workbook 5, so the hook reports that it did nothing.
    EXPECT_FALSE(SpreadsheetServer::userEditCell(0, 5, 0, 1, 1, Variant(1)));

    // The user's close: a sink may cancel it.
    sink->cancelClose = true;
    // True means that the user's close was carried out as an action, not that the workbook is
    // gone: the sink cancels it and both stay open.
    ASSERT_TRUE(SpreadsheetServer::userCloseWorkbook(0, 0));
    EXPECT_EQ(sink->events.back().id, XL_EVENT_WORKBOOKBEFORECLOSE);
    ASSERT_EQ(sink->events.back().args.size(), 2u);
    EXPECT_EQ(sink->events.back().args[0].dispatch(), wb.get());
    EXPECT_EQ(get(get(app.get(), XL_WORKBOOKS).object(), XL_COUNT).value.toInt(), 2);
    sink->cancelClose = false;
    ASSERT_TRUE(SpreadsheetServer::userCloseWorkbook(0, 0));
    EXPECT_EQ(get(get(app.get(), XL_WORKBOOKS).object(), XL_COUNT).value.toInt(), 1);
    // The pointer is still held and may be called, but the object behind it has been cut off and
    // answers with an error.
    EXPECT_EQ(get(wb.get(), XL_NAME).hr, RPC_E_DISCONNECTED) << "a closed workbook's objects are gone";

    // Quit reports the close of each workbook, then the instance ends.
    sink->events.clear();
    ASSERT_EQ(call(app.get(), XL_QUIT).hr, S_OK);
    // One of the two workbooks was closed above, so a single event is left for Quit.
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0].id, XL_EVENT_WORKBOOKBEFORECLOSE);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    EXPECT_EQ(point->Unadvise(cookie), RPC_E_DISCONNECTED);
}

TEST_F(Spreadsheet, AnEventSinkMayReleaseTheApplicationWhileItReports) {
    auto* container = dynamic_cast<IConnectionPointContainer*>(app.get());
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_AppEvents(), &point), S_OK);
    ComPtr<Sink> sink = makeObject<Sink>();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    addWorkbook();
    // As a client does on WorkbookBeforeClose: unadvise and let go of everything.
    IDispatch* raw = app.get();
    // The handler below drops `app` while Quit is still running on the object. This reference
    // keeps the object alive until the call has returned.
    raw->AddRef();
    // Runs inside the Quit call. It unadvises while the connection point is still held, then lets
    // go of that and of the application.
    sink->onEvent = [&](DISPID id) {
        if (id != XL_EVENT_WORKBOOKBEFORECLOSE) return;
        point->Unadvise(cookie);
        point = nullptr;
        app = nullptr;
    };
    // Taken now, because after Quit there is no instance 0 to ask for its window.
    const HWND h = SpreadsheetServer::instanceWindow(0);
    EXPECT_EQ(call(raw, XL_QUIT).hr, S_OK);
    raw->Release();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
}

TEST_F(Spreadsheet, TheInstanceEndsByQuitByItsWindowOrByTheWindowsDestruction) {
    // The cookie is dropped, so the sink stays advised until the instance ends. The pointer
    // returned lets a test read the events even after that.
    auto sinkOf = [](IDispatch* a) {
        ComPtr<IConnectionPoint> point;
        dynamic_cast<IConnectionPointContainer*>(a)->FindConnectionPoint(DIID_AppEvents(), &point);
        ComPtr<Sink> sink = makeObject<Sink>();
        DWORD cookie;
        point->Advise(sink.get(), &cookie);
        return sink;
    };
    // Quit ignored: the instance goes on.
    SpreadsheetServer::setQuitIgnored(true);
    addWorkbook();
    ComPtr<Sink> sink = sinkOf(app.get());
    EXPECT_EQ(call(app.get(), XL_QUIT).hr, S_OK);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    EXPECT_TRUE(sink->events.empty());
    // WM_CLOSE ignored too (a hung instance), then the window is destroyed: it ends without a word.
    SpreadsheetServer::setCloseIgnored(true);
    const HWND h = SpreadsheetServer::instanceWindow(0);
    SendMessage(h, WM_CLOSE);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    // Destroying the window ends the instance even with both switches on and without asking the
    // sink. `app` is still a valid pointer afterwards but answers RPC_E_DISCONNECTED.
    DestroyWindow(h);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    EXPECT_TRUE(sink->events.empty());
    EXPECT_EQ(get(app.get(), XL_VISIBLE).hr, RPC_E_DISCONNECTED);

    // The user closing the program: each workbook is reported, then the instance ends.
    SpreadsheetServer::reset();
    ComPtr<IDispatch> next;
    ASSERT_EQ(CoCreateInstance(QString::fromLatin1(kExcelProgId), &next), S_OK);
    // addWorkbook() and the other helpers work on `app`, so the new instance has to be put there
    // first.
    app = next;
    addWorkbook();
    sink = sinkOf(app.get());
    SendMessage(SpreadsheetServer::instanceWindow(0), WM_CLOSE);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0].id, XL_EVENT_WORKBOOKBEFORECLOSE);

    // Quit with alerts on and unsaved changes asks; Cancel keeps it running.
    ASSERT_EQ(CoCreateInstance(QString::fromLatin1(kExcelProgId), &next), S_OK);
    app = next;
    // The change leaves the workbook unsaved, which gives Quit a reason to ask.
    putCell(sheetOf(addWorkbook().get(), 1).get(), 1, 1, Variant(1));
    clearMessageBoxLog();
    setMessageBoxAnswerer([](const MessageBoxRequest&) { return IDCANCEL; });
    // Cancel is no error to the caller: Quit answers S_OK and the instance simply stays.
    EXPECT_EQ(call(app.get(), XL_QUIT).hr, S_OK);
    EXPECT_EQ(messageBoxLog().size(), 1u);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    // With alerts off Quit ends the instance despite the unsaved change, and the message box count
    // stays at 1.
    put(app.get(), XL_DISPLAYALERTS, {Variant(false)});
    EXPECT_EQ(call(app.get(), XL_QUIT).hr, S_OK);
    EXPECT_EQ(messageBoxLog().size(), 1u);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
}

TEST_F(Spreadsheet, CallsAreJournalledAsPassedAndFaultsAreInjectedPerMember) {
    ComPtr<IDispatch> wb = addWorkbook();
    // Drops the calls made by the set-up and by addWorkbook(), so that the counts below start from
    // zero.
    SpreadsheetServer::clearJournal();
    // The member is named with its object, and the last argument is the number of calls to fail.
    // The first save gets the error, the second goes through.
    SpreadsheetServer::failCall(QStringLiteral("Workbook.SaveAs"), XL_E_FAILED, 1);
    const QString path = winPath(QStringLiteral("fault.xlsx"));
    Result failed = saveAs(wb.get(), path);
    EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(failed.excep.scode, XL_E_FAILED);
    // The injected fault takes the place of the save, so no file appears.
    EXPECT_FALSE(QFile::exists(toPosix(path)));
    EXPECT_EQ(saveAs(wb.get(), path).hr, S_OK) << "the fault was for one call";
    // The failed call is journalled along with its result, which makes two entries for two
    // attempts.
    const std::vector<ExcelCall> calls = SpreadsheetServer::calls(QStringLiteral("SaveAs"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].object, QStringLiteral("Workbook"));
    EXPECT_EQ(calls[0].result, DISP_E_EXCEPTION);
    EXPECT_EQ(calls[1].result, S_OK);
    ASSERT_EQ(calls[1].args.size(), 9u) << "the arguments as passed, not padded";
    // The types are kept as passed too: the format is still an I4 and the fifth argument a BOOL.
    EXPECT_EQ(calls[1].args[1].vt(), VT_I4);
    EXPECT_EQ(calls[1].args[4].vt(), VT_BOOL);
    // Left-off optional arguments work; a member that does not exist is no call.
    EXPECT_EQ(call(get(app.get(), XL_WORKBOOKS).object(), XL_OPEN, {Variant(path)}).hr, S_OK);
    EXPECT_EQ(call(app.get(), 0x7777).hr, DISP_E_MEMBERNOTFOUND);
    // Printing is journalled with the copies as passed.
    ComPtr<IDispatch> ws = sheetOf(wb.get(), 1);
    EXPECT_EQ(call(ws.get(), XL_PRINTOUT, {Variant::missing(), Variant::missing(), Variant(std::int32_t(2))}).hr, S_OK);
    EXPECT_EQ(call(ws.get(), XL_PRINTOUT).hr, S_OK);
    const std::vector<PrintJob> prints = SpreadsheetServer::printJournal();
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].sheet, QStringLiteral("Лист1"));
    // The number of copies is the third argument. Where it is left off, the journal says so
    // instead of putting in a default.
    EXPECT_EQ(prints[0].copies, Variant(std::int32_t(2)));
    EXPECT_TRUE(prints[1].copies.isMissing());
}

TEST_F(Spreadsheet, CallsFromAnotherThreadRunOnTheInstancesThread) {
    ComPtr<IDispatch> ws = sheetOf(addWorkbook().get(), 1);
    std::atomic<bool> done{false};
    // Not atomic: it is read only after join(), which makes the worker's write visible. Starting
    // from E_FAIL, it cannot pass by accident.
    HRESULT hr = E_FAIL;
    std::thread worker([&] {
        hr = putCell(ws.get(), 2, 2, Variant(QStringLiteral("из потока")));
        done = true;
    });
    // The worker's calls run on this thread, which therefore has to handle sent messages while it
    // waits. Joining straight away would leave both threads waiting for each other. The wait is
    // limited to 20 seconds.
    EXPECT_TRUE(waitHandlingSent([&] { return done.load(); }, 20000));
    worker.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(cellValue(ws.get(), 2, 2), Variant(QStringLiteral("из потока")));
}
