// The Excel document, worksheet and cell blocks through the test host, driving
// the spreadsheet server; what they save is read back by openpyxl.
#include "xlsx_reference.h"

#include <Spreadsheet.h>
#include <SecretText.h>
#include <test_host.h>

#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/settings.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>
#include <test_peers.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <set>

using namespace kuv;
using namespace kuv::excel;
using namespace kuv::test;

namespace {

const QString kDocument = QStringLiteral("Kuv.ExcelDocumentCtrl.1");
// These names have to match the registered ones letter for letter, `WorkSheeCtrl` included; the
// first test looks them up in the registry.
const QString kSheet = QStringLiteral("Kuv.ExcelWorkSheeCtrl.1");
const QString kCell = QStringLiteral("Kuv.KuvExcelWorkCell.1");

// A block of the test that takes the interfaces the Excel blocks hand on.
class Tap : public CKuvBasicOle {
    // Declares the staticDispatchTable that is defined below the class and makes RefreshData4
    // callable by its id.
    KUV_DECLARE_DISPATCH()
public:
    struct Got {
        std::int32_t pin;
        QString name;
        // What the object answered to when asked for each interface. The tap keeps these flags and
        // not the pointer, so it adds no lasting reference to the spreadsheet's objects.
        bool object, workbook, worksheet;
        QString objectName;     // the object's Name, read during the call
        std::int32_t kind;
    };
    // A failure of the base class is passed on before the contact is added. The contact has value
    // kind 13, the same as the workbook and worksheet outputs linked to it.
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Tap")) == -1) return -1;
        AddContact(1, QStringLiteral("in"), QString(), 0.0f, 0.5f, CONTACT_INPUT, IN_EXCEL_INTERFACE, 13, false, false,
                   false);
        return 0;
    }
    // Each call is recorded, also one with a null object, which is how a block says that there is
    // no workbook or worksheet any more.
    std::int32_t RefreshData4(std::int32_t, std::int32_t pin, const QString& name, IDispatch* object, std::int32_t kind) {
        Got g{pin, name, object != nullptr, bool(queryInterface<_Workbook>(object)), bool(queryInterface<_Worksheet>(object)),
              {}, kind};
        if (object) {
            Variant v;
            // When the name cannot be read, objectName stays empty.
            if (SUCCEEDED(getProperty(object, XL_NAME, &v))) g.objectName = v.toString();
        }
        got.push_back(g);
        return 0;
    }
    std::vector<Got> got;
    // Needs at least one recorded call, as back() on an empty vector is undefined. A new link
    // sends at once, so after chain() there is one until a test clears the list.
    const Got& last() const { return got.back(); }
};

const DispatchTable& Tap::staticDispatchTable() {
    // Built on first use. It refers to the table of the base class, so the inherited members stay
    // reachable beside RefreshData4.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DTap"), {
        method<&Tap::RefreshData4>(DISPID_KUV_REFRESHDATA4, "RefreshData4"),
    });
    return t;
}

class ExcelBlocks : public ::testing::Test {
protected:
    // The server, the logs and the settings are shared by the whole process, so each test starts
    // by clearing what an earlier one may have left.
    void SetUp() override {
        SpreadsheetServer::registerClass();
        SpreadsheetServer::reset();
        clearEventLog();
        clearMessageBoxLog();
        // Has to come before the first host.create, which finds the blocks by the names these
        // modules register.
        for (const char* m : {"KuvExcelDocument", "KuvExcelWorkSheet", "KuvExcelWorkCell"})
            registerComponentModule(QString::fromLatin1(m));
        ASSERT_TRUE(dir.isValid());
        // Drive C is the test folder; the current directory C:\work.
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        // After this C:\work\data.xlsx is the file work/data.xlsx in the temporary folder. The
        // folder `work` is made first, as it becomes the current directory.
        Settings::instance().writeString(QStringLiteral("Kuv\\KuvView\\Drives"), QStringLiteral("C"), dir.path());
        ASSERT_TRUE(setWinCurrentDirectory(QStringLiteral("C:\\work")));
    }
    void TearDown() override {
        // Some tests change the default locale and stop the clock. Both hold for the whole process
        // and would reach into the next test.
        QLocale::setDefault(QLocale::c());
        setSteppedSteadyTime(false);
        SpreadsheetServer::reset();
    }

    // A document, a sheet and a cell in a chain, the document's output and the
    // sheet's also on taps, the cell's outputs on a probe.
    void chain(bool withCell = true) {
        doc = &host.create(kDocument);
        sheet = &host.create(kSheet);
        // Contact 5 of the document is its workbook output and contact 1 of the sheet the input
        // for it; below, contact 3 of the sheet feeds contact 1 of the cell in the same way.
        host.link(*doc, 5, *sheet, 1);
        bookTap = &host.createLocal<Tap>(QStringLiteral("Test.Tap.1"), true, 0, &bookTapComponent);
        host.link(*doc, 5, *bookTapComponent, 1);
        sheetTap = &host.createLocal<Tap>(QStringLiteral("Test.Tap.1"), true, 0, &sheetTapComponent);
        host.link(*sheet, 3, *sheetTapComponent, 1);
        // Without a cell, `cell` and `probe` stay null.
        if (!withCell) return;
        cell = &host.create(kCell);
        host.link(*sheet, 3, *cell, 1);
        probe = &host.createProbe(true, 0, &probeComponent);
        // The cell's outputs arrive at the probe as 6 for the text, 4 for the whole number and 2
        // for the float, so the tests read probe->last(6), last(4) and last(2).
        host.link(*cell, 3, *probeComponent, 6);
        host.link(*cell, 4, *probeComponent, 4);
        host.link(*cell, 5, *probeComponent, 2);
    }
    // Sends a whole number, the type the command inputs react to; a float 1.0 is expected to do
    // nothing. processPending then runs the messages the blocks post to themselves.
    void pulse(TestHost::Component& c, std::int32_t pin, std::int32_t value = 1) {
        host.sendValue(c, pin, value, VT_KUV_LONG);
        processPending(10);
    }
    QString posixOf(const QString& win) const { return toPosix(win); }
    // A workbook file of a few sheets, filled by the test.
    QString workbookFile(const QString& winPath, int sheets, const std::function<void(ooxml::Workbook&)>& fill) {
        ooxml::Workbook wb = ooxml::Workbook::create(sheets);
        // `fill` may be empty, for a workbook with blank sheets.
        if (fill) fill(wb);
        QByteArray bytes;
        QString why;
        // EXPECT and not ASSERT, as ASSERT can be used only in functions that return void.
        EXPECT_TRUE(ooxml::writeXlsx(wb, &bytes, &why)) << why.toStdString();
        QFile f(toPosix(winPath));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return winPath;
    }
    // Journal positions: the index of the n-th call of a member, -1 when none.
    static int position(const QString& member, int nth = 0) {
        const std::vector<ExcelCall> j = SpreadsheetServer::journal();
        // nth is counted down only where the member matches, as && stops before it otherwise.
        // position("Quit", 1) is therefore the second Quit.
        for (std::size_t i = 0; i < j.size(); ++i)
            if (j[i].member == member && nth-- == 0) return int(i);
        return -1;
    }
    // DisplayAlerts := FALSE came just before the call at index i.
    static bool alertsOffBefore(int i) {
        // A new copy of the journal. The index fits it as long as no call was made since
        // position() looked.
        const std::vector<ExcelCall> j = SpreadsheetServer::journal();
        // For -1, the call that was not found, the loop does not run and the result is false, so a
        // missing call fails the check too.
        for (int k = i - 1; k >= 0; --k) {
            // The nearest setting before the call decides: true if it switched the alerts off,
            // false if it switched them on.
            if (j[std::size_t(k)].member == QLatin1String("DisplayAlerts") && j[std::size_t(k)].isPut())
                return !j[std::size_t(k)].args.back().toBool();
            // Any other call on the Application in between ends the search with false. Reading
            // Hwnd, ActiveWorkbook or Workbooks is let through, and so are calls on other objects.
            if (j[std::size_t(k)].object == QLatin1String("Application") && !j[std::size_t(k)].isPut() &&
                j[std::size_t(k)].member != QLatin1String("Hwnd") && j[std::size_t(k)].member != QLatin1String("ActiveWorkbook") &&
                j[std::size_t(k)].member != QLatin1String("Workbooks"))
                return false;
        }
        return false;
    }
    std::vector<EventLogRecord> reports() const { return eventLogRecords(QStringLiteral("KUV")); }

    // Declared before the host and so destroyed after it: the blocks are gone before their folder
    // is removed.
    QTemporaryDir dir;
    TestHost host;
    TestHost::Component* doc = nullptr;
    TestHost::Component* sheet = nullptr;
    TestHost::Component* cell = nullptr;
    Tap* bookTap = nullptr;
    Tap* sheetTap = nullptr;
    TestHost::Component* bookTapComponent = nullptr;
    TestHost::Component* sheetTapComponent = nullptr;
    Probe* probe = nullptr;
    TestHost::Component* probeComponent = nullptr;
};

} // namespace

TEST_F(ExcelBlocks, EachModuleRegistersWithItsContactsAndProperties) {
    // A contact is given as its number, name, description, type and value kind.
    struct Row { const char* module; QString progId; const char* name; std::vector<std::tuple<int, const char*, const char*, int, int>> contacts; };
    const Row rows[] = {
        {"KuvExcelDocument", kDocument, "Документ Excel",
         {{1, "Вкл/Выкл", "Подключиться/Отключиться от документа", IN_BOOL, 0},
          {2, "Название", "Название документа, к которому подключаемся", IN_STRING, 4},
          {3, "Вкл/Выкл", "Спрятать/Показать документ", IN_BOOL, 0},
          {4, "Сохранить", "Сохранить документ", IN_BOOL, 0},
          {5, "Книга", "Указатель на документ Excel", OUT_EXCEL_INTERFACE, 13},
          {6, "", "Контакт связи с менеджером свойств", IN_MANAGE, 3}}},
        {"KuvExcelWorkSheet", kSheet, "Страница Excel",
         {{1, "Книга", "Указатель на рабочую книгу", IN_EXCEL_INTERFACE, 13},
          {2, "Печать", "Печать документа на принтере по умолчанию", IN_BOOL, 0},
          {3, "Страница", "Указатель на страницу Excel", OUT_EXCEL_INTERFACE, 13},
          {4, "", "Контакт связи с менеджером свойств", IN_MANAGE, 3}}},
        {"KuvExcelWorkCell", kCell, "Ячейка Excel",
         {{1, "Страница", "Указатель на рабочую книгу", IN_EXCEL_INTERFACE, 13},
          {2, "Данные", "Данные, которые будут записаны в ячейку", IN_ALL, 0},
          {3, "Данные", "Данные, находящиеся в ячейке (текст)", OUT_STRING, 4},
          {4, "Данные", "Данные, находящиеся в ячейке (bool)", OUT_BOOL, 0},
          {5, "Данные", "Данные, находящиеся в ячейке (float)", OUT_SIGNAL, 1},
          {6, "", "Контакт связи с менеджером свойств", IN_MANAGE, 3}}},
    };
    // The three classes must have different ids; insert tells when one is already there.
    std::set<CLSID> classes;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.module);
        auto rec = ClassRegistry::instance().findProgId(r.progId);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(r.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, 0);
        EXPECT_EQ(rec->miscStatus, 0x20191u);
        EXPECT_TRUE(classes.insert(rec->clsid).second);
        TestHost::Component& d = host.create(r.progId, false);
        const auto& announced = host.contacts[std::int32_t(d.wnd)];
        // The equal count, together with at(n) for each expected number below, shows that no
        // contact is missing and none is extra.
        ASSERT_EQ(announced.size(), r.contacts.size());
        for (const auto& [n, name, description, type, kind] : r.contacts) {
            EXPECT_EQ(announced.at(n).name, QString::fromUtf8(name)) << n;
            EXPECT_EQ(announced.at(n).description, QString::fromUtf8(description)) << n;
            EXPECT_EQ(announced.at(n).contactType, type) << n;
            EXPECT_EQ(announced.at(n).valueKind, kind) << n;
        }
        // Only the start is compared, as what follows the underscore is left open.
        EXPECT_TRUE(host.get(d, DISPID_KUV_CAPTION).toString().startsWith(QString::fromUtf8(r.name) + QLatin1Char('_')));
    }
    TestHost::Component& d = host.create(kDocument);
    EXPECT_EQ(host.get(d, 1), Variant(QString()));
    EXPECT_EQ(host.get(d, 2), Variant(std::int32_t(0)));
    TestHost::Component& s = host.create(kSheet);
    EXPECT_EQ(host.get(s, 1), Variant(std::int32_t(1)));
    EXPECT_EQ(host.get(s, 2), Variant(std::int32_t(0)));
    TestHost::Component& c = host.create(kCell);
    EXPECT_EQ(host.get(c, 1), Variant(std::int32_t(1)));
    EXPECT_EQ(host.get(c, 2), Variant(std::int32_t(1)));
    EXPECT_EQ(host.get(c, DISPID_KUV_HELPSTRING).toString(), QString()) << "the outputs carry no name";
    // Hides the fixture's `doc` for the rest of this test.
    QString doc;
    c.dispatch()->GetTypeInfo()->GetDocumentation(1, nullptr, &doc);
    EXPECT_EQ(doc, QStringLiteral("Строка, в которую производится запись"));
}

// Goes through the life of one connection: ignored before the run, made by a 1, replaced by a
// second 1 and ended by a 2. The journal and the count of live instances show what reached the
// spreadsheet.
TEST_F(ExcelBlocks, ConnectAddsAWorkbookForAMissingFileAndDisconnectEndsTheInstance) {
    chain();
    ASSERT_EQ(bookTap->got.size(), 1u) << "a new link gets the workbook at once";
    EXPECT_FALSE(bookTap->last().object);
    // Drops the empty workbook the link sent, so that anything recorded from here on comes from
    // the commands.
    bookTap->got.clear();
    host.put(*doc, 1, Variant(QStringLiteral("C:\\work\\missing.xlsx")));
    pulse(*doc, 1);
    EXPECT_TRUE(bookTap->got.empty()) << "nothing happens before the run";
    host.start();
    pulse(*doc, 1);
    ASSERT_FALSE(bookTap->got.empty());
    EXPECT_EQ(bookTap->last().name, QStringLiteral("WorkBook"));
    EXPECT_TRUE(bookTap->last().workbook);
    EXPECT_EQ(bookTap->last().kind, 13);
    EXPECT_EQ(sheetTap->last().name, QStringLiteral("WorkSheet"));
    EXPECT_TRUE(sheetTap->last().worksheet);
    // The name of the sheet in a workbook the server adds. The files made by workbookFile have
    // Sheet1, Sheet2 instead.
    EXPECT_EQ(sheetTap->last().objectName, QStringLiteral("Лист1"));
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    EXPECT_EQ(SpreadsheetServer::calls(QStringLiteral("Add")).size(), 1u);
    EXPECT_TRUE(SpreadsheetServer::calls(QStringLiteral("Open")).empty());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("work"))).entryList(QDir::Files).isEmpty()) << "nothing is saved yet";
    // The cell read its empty cell.
    ASSERT_TRUE(probe->last(6));
    EXPECT_EQ(probe->last(6)->text, QString());

    // Connecting again quits the running instance and starts another.
    const HWND first = SpreadsheetServer::instanceWindow(0);
    pulse(*doc, 1);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(SpreadsheetServer::calls(QStringLiteral("Quit")).size(), 1u);

    // A float 1.0 is no command; value 2 disconnects like 0.
    host.sendFloat(*doc, 1, 1.0f);
    // Two calls of Add, from the two connects above. A third would mean that the float was taken
    // as a command.
    EXPECT_EQ(SpreadsheetServer::calls(QStringLiteral("Add")).size(), 2u);
    pulse(*doc, 1, 2);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    EXPECT_FALSE(bookTap->last().object);
    EXPECT_FALSE(sheetTap->last().object);
    // The second Quit, as the first came from connecting again. With alerts on, quitting with
    // unsaved changes could stop at a question.
    EXPECT_TRUE(alertsOffBefore(position(QStringLiteral("Quit"), 1)));
    EXPECT_TRUE(messageBoxLog().empty()) << "no dialog ever waited for a user";
}

TEST_F(ExcelBlocks, AnExistingWorkbookIsOpenedAndItsCellsRead) {
    // setCell takes the line first, then the position in it, both from 1. The text is thus in B3
    // and the number in A1 of the second sheet, sheets[1].
    workbookFile(QStringLiteral("C:\\work\\data.xlsx"), 2, [](ooxml::Workbook& wb) {
        wb.sheets[1].setCell(3, 2, ooxml::Cell::ofText(QStringLiteral("12,5")));
        wb.sheets[1].setCell(1, 1, ooxml::Cell::ofNumber(-7.25));
    });
    chain();
    host.put(*doc, 1, Variant(QStringLiteral("data")));   // completed to C:\work\data.xlsx
    // The block counts sheets from 1, so 2 is sheets[1].
    host.put(*sheet, 1, Variant(std::int32_t(2)));
    host.put(*cell, 1, Variant(std::int32_t(3)));
    host.put(*cell, 2, Variant(std::int32_t(2)));
    // Copied into a string, because a later setlocale may overwrite the memory the returned
    // pointer refers to.
    const std::string processLocale = setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    host.start();
    pulse(*doc, 1);
    const std::vector<ExcelCall> opens = SpreadsheetServer::calls(QStringLiteral("Open"));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].args[0].toString(), QStringLiteral("C:\\work\\data.xlsx"));
    // The empty passwords are passed as empty strings, while argument 1 is left out altogether. A
    // missing password would let the spreadsheet ask for one.
    EXPECT_EQ(opens[0].args[4], Variant(QString())) << "Password";
    EXPECT_EQ(opens[0].args[5], Variant(QString())) << "WriteResPassword";
    EXPECT_TRUE(opens[0].args[1].isMissing());
    EXPECT_TRUE(alertsOffBefore(position(QStringLiteral("Open"))));
    EXPECT_EQ(sheetTap->last().objectName, QStringLiteral("Sheet2"));
    // "12,5" under a decimal comma gives 12 and 12.5.
    ASSERT_TRUE(probe->last(6) && probe->last(4) && probe->last(2));
    EXPECT_EQ(probe->last(6)->text, QStringLiteral("12,5"));
    EXPECT_EQ(probe->last(4)->value, 12);
    EXPECT_EQ(probe->last(2)->asFloat(), 12.5f);
    // A number is given in the user's form and sent as it is.
    host.put(*cell, 1, Variant(std::int32_t(1)));
    host.put(*cell, 2, Variant(std::int32_t(1)));
    processPending(10);
    EXPECT_EQ(probe->last(6)->text, QStringLiteral("-7,25"));
    // The fraction is cut off towards zero: -7.25 gives -7, not -8.
    EXPECT_EQ(probe->last(4)->value, -7);
    EXPECT_EQ(probe->last(2)->asFloat(), -7.25f);
    EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), processLocale) << "the process locale is left alone";
    // Under the C locale the comma ends the number.
    QLocale::setDefault(QLocale::c());
    // Changing the locale reads nothing by itself. The address is set again to make the block read
    // B3 once more.
    host.put(*cell, 1, Variant(std::int32_t(3)));
    host.put(*cell, 2, Variant(std::int32_t(2)));
    processPending(10);
    EXPECT_EQ(probe->last(2)->asFloat(), 12.0f);
}

// Writes one value of each kind into its own cell, saves, and lets openpyxl read the file, so the
// types are checked by a program that shares no code with the server.
TEST_F(ExcelBlocks, SavedValuesAreReadBackByOpenpyxlWithTheirTypes) {
    chain();
    host.put(*doc, 1, Variant(QStringLiteral("out\\values")));
    QDir(dir.filePath(QStringLiteral("work"))).mkpath(QStringLiteral("out"));
    host.start();
    pulse(*doc, 1);
    struct Write { std::int32_t line, row; std::function<void()> send; };
    // The record refers to `text` by address and the sends below refer to the record, so both have
    // to live until the loop is done.
    ValueRecord record;
    const QString text = QStringLiteral("Запись");
    record = ValueRecord::text(&text);
    const Write writes[] = {
        {1, 1, [&] { host.sendLong(*cell, 2, 12); }},
        {1, 2, [&] { host.sendFloat(*cell, 2, 12.5f); }},
        {2, 1, [&] { host.sendDouble(*cell, 2, 0.1); }},
        {2, 2, [&] { host.sendRecord(*cell, 2, &record); }},
        {3, 1, [&] { host.sendValue(*cell, 2, 0, VT_KUV_TEXT, QStringLiteral("имя")); }},
        {3, 2, [&] { host.sendValue(*cell, 2, 5, 99); }},
    };
    // The messages are not run inside the loop, so all six writes are waiting at its end. Each has
    // to go to the address that was set when its value came.
    for (const Write& w : writes) {
        host.put(*cell, 1, Variant(w.line));
        host.put(*cell, 2, Variant(w.row));
        w.send();
    }
    processPending(10);
    // The save input takes a whole number, as the connect input does. This send must leave no
    // SaveAs in the journal.
    host.sendFloat(*doc, 4, 1.0f);
    EXPECT_TRUE(SpreadsheetServer::calls(QStringLiteral("SaveAs")).empty()) << "a float is no save";
    pulse(*doc, 4);
    const std::vector<ExcelCall> saves = SpreadsheetServer::calls(QStringLiteral("SaveAs"));
    ASSERT_EQ(saves.size(), 1u);
    const QString path = QStringLiteral("out\\values.xlsx");
    EXPECT_EQ(saves[0].args[0].toString(), path) << "a relative name without ..\\ stays relative";
    EXPECT_EQ(saves[0].args[1], Variant(std::int32_t(51)));
    EXPECT_EQ(saves[0].args[6], Variant(std::int32_t(1)));
    EXPECT_EQ(saves[0].args[7], Variant(std::int32_t(2)));
    EXPECT_EQ(saves[0].args[8], Variant(false));
    EXPECT_TRUE(alertsOffBefore(position(QStringLiteral("SaveAs"))));
    // The relative path was resolved against the current directory C:\work, which is `work` in the
    // test folder.
    const QString file = dir.filePath(QStringLiteral("work/out/values.xlsx"));
    ASSERT_TRUE(QFile::exists(file));

    // The checks above need no openpyxl; those below do.
    if (const QString m = openpyxlMissing(); !m.isEmpty()) KUV_PEER_MISSING(m.toStdString());
    QString why;
    const QJsonObject dump = referenceJson({QStringLiteral("dump"), file}, &why);
    ASSERT_FALSE(dump.isEmpty()) << why.toStdString();
    // The dump has an array of sheets, each with an object of cells by address, and a cell is a
    // pair of type and value. Floats come as text, so their digits are compared exactly.
    const QJsonObject cells = dump[QStringLiteral("sheets")].toArray()[0][QStringLiteral("cells")].toObject();
    EXPECT_EQ(cells[QStringLiteral("A1")].toArray(), (QJsonArray{QStringLiteral("int"), 12}));
    EXPECT_EQ(cells[QStringLiteral("B1")].toArray(), (QJsonArray{QStringLiteral("float"), QStringLiteral("12.5")}));
    // The double must not pass through a float on its way, which would give 0.10000000149 instead
    // of 0.1.
    EXPECT_EQ(cells[QStringLiteral("A2")].toArray(), (QJsonArray{QStringLiteral("float"), QStringLiteral("0.1")}));
    EXPECT_EQ(cells[QStringLiteral("B2")].toArray(), (QJsonArray{QStringLiteral("str"), QStringLiteral("Запись")}));
    EXPECT_EQ(cells[QStringLiteral("A3")].toArray(), (QJsonArray{QStringLiteral("str"), QStringLiteral("имя")}));
    EXPECT_FALSE(cells.contains(QStringLiteral("B3"))) << "a value of an unknown type writes an empty cell";
}

TEST_F(ExcelBlocks, DocumentNamesAreCompletedToPaths) {
    QDir(dir.path()).mkpath(QStringLiteral("a/b"));
    ASSERT_TRUE(setWinCurrentDirectory(QStringLiteral("C:\\a\\b")));
    chain(false);
    host.start();
    // The name is still empty, so this connects to an added workbook, which the cases below save
    // again and again under other names.
    pulse(*doc, 1);
    struct Case { const char* name; const char* path; };
    const Case cases[] = {
        {"report", "C:\\a\\b\\report.xlsx"},
        {"data.xls", "C:\\a\\b\\data.xls"},
        {"..\\out\\r.xlsx", "C:\\a\\out\\r.xlsx"},
        {"..\\..\\..\\top.xlsx", "C:\\top.xlsx"},
        {"sub\\r.xlsx", "sub\\r.xlsx"},
        {"\\rooted.xlsx", "C:\\a\\b\\rooted.xlsx"},
        {"C:\\made\\on\\the\\way.xlsx", "C:\\made\\on\\the\\way.xlsx"},
    };
    for (const Case& c : cases) {
        host.put(*doc, 1, Variant(QString::fromUtf8(c.name)));
        // Saves without connecting again: the name is read at the time of the save.
        pulse(*doc, 4);
        const std::vector<ExcelCall> saves = SpreadsheetServer::calls(QStringLiteral("SaveAs"));
        ASSERT_FALSE(saves.empty()) << c.name;
        EXPECT_EQ(saves.back().args[0].toString(), QString::fromUtf8(c.path)) << c.name;
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("made/on/the/way.xlsx")))) << "the folders of an absolute name are made";
    // Earlier cases have saved already, so the number of calls is compared and not their absence.
    const std::size_t before = SpreadsheetServer::calls(QStringLiteral("SaveAs")).size();
    host.put(*doc, 1, Variant(QString()));
    pulse(*doc, 4);
    EXPECT_EQ(SpreadsheetServer::calls(QStringLiteral("SaveAs")).size(), before) << "an empty name saves nothing";
    // The file that would appear if the extension were added to the empty name.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a/b/.xlsx"))));
}

TEST_F(ExcelBlocks, PasswordsAreKeptProtectedAndGoToTheSpreadsheetInTheClear) {
    chain(false);
    // Property 4 is the password for writing, property 3 the one for opening.
    host.put(*doc, 4, Variant(QStringLiteral("запись")));
    // Reading the property gives the protected form. That is what a project stores, so the clear
    // text can be looked for in it.
    const QString stored = host.get(*doc, 4).toString();
    EXPECT_TRUE(isProtectedSecret(stored)) << "the project never holds the clear text";
    EXPECT_FALSE(stored.contains(QStringLiteral("запись")));
    // A project of old (clear) and one written now both load.
    TestHost::Component& other = host.create(kDocument);
    // A value that is already protected must be kept as it is; protecting it once more would make
    // the text read back differ.
    host.put(other, 4, Variant(stored));
    EXPECT_EQ(host.get(other, 4).toString(), stored);
    host.put(*doc, 1, Variant(QStringLiteral("C:\\work\\locked")));
    host.start();
    pulse(*doc, 1);
    pulse(*doc, 4);
    const std::vector<ExcelCall> saves = SpreadsheetServer::calls(QStringLiteral("SaveAs"));
    ASSERT_EQ(saves.size(), 1u);
    // The spreadsheet gets the clear text, as it has to compare it with what a user types.
    EXPECT_EQ(saves[0].args[3], Variant(QStringLiteral("запись")));
    EXPECT_EQ(saves[0].result, S_OK);
    // Reconnecting opens it with the write password.
    pulse(*doc, 1, 0);
    pulse(*doc, 1);
    ASSERT_EQ(SpreadsheetServer::calls(QStringLiteral("Open")).size(), 1u);
    EXPECT_EQ(SpreadsheetServer::calls(QStringLiteral("Open"))[0].result, S_OK);
    EXPECT_TRUE(bookTap->last().workbook);

    // A password to open asks for encryption, which the server refuses: reported, nothing connected.
    host.put(*doc, 3, Variant(QStringLiteral("чтение")));
    EXPECT_TRUE(isProtectedSecret(host.get(*doc, 3).toString()));
    // Connecting first ends the running instance and then fails to open the file, so no instance
    // is left and the linked blocks get a null object.
    pulse(*doc, 1);
    EXPECT_FALSE(bookTap->last().object);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    ASSERT_FALSE(reports().empty());
    EXPECT_TRUE(reports().back().strings.value(0).startsWith(QStringLiteral("KuvExcelDocument: opening")))
        << reports().back().strings.value(0).toStdString();
    pulse(*doc, 4);
    EXPECT_EQ(SpreadsheetServer::calls(QStringLiteral("SaveAs")).size(), 1u) << "not connected: no save";
}

TEST_F(ExcelBlocks, TheUsersEditsAndClosesReachTheLinkedBlocks) {
    chain();
    host.put(*cell, 1, Variant(std::int32_t(2)));
    host.put(*cell, 2, Variant(std::int32_t(3)));
    host.start();
    pulse(*doc, 1);
    const std::size_t sent = bookTap->got.size();
    // The instance, its workbook and the sheet are counted from 0 here, the cell from 1, so this
    // is C2 of the first sheet.
    ASSERT_TRUE(SpreadsheetServer::userEditCell(0, 0, 0, 2, 3, Variant(QStringLiteral("от пользователя"))));
    processPending(10);
    // Exactly one more: a single edit must not send the workbook twice. The new workbook passes
    // through the sheet to the cell, which then reads C2 again.
    EXPECT_EQ(bookTap->got.size(), sent + 1) << "a change sends the workbook again";
    EXPECT_EQ(probe->last(6)->text, QStringLiteral("от пользователя")) << "and the cells read again";
    ASSERT_TRUE(SpreadsheetServer::userRecalculate(0, 0, 0));
    EXPECT_EQ(bookTap->got.size(), sent + 2);

    // The user closes the workbook: the linked blocks get none, the block lets go of the instance.
    ASSERT_TRUE(SpreadsheetServer::userCloseWorkbook(0, 0));
    processPending(10);
    EXPECT_FALSE(bookTap->last().object);
    EXPECT_FALSE(sheetTap->last().object);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    // After the user's close the block is not connected, so a save must be ignored although the
    // block still runs.
    pulse(*doc, 4);
    EXPECT_TRUE(SpreadsheetServer::calls(QStringLiteral("SaveAs")).empty());
}

TEST_F(ExcelBlocks, ClosingTheBlockEndsTheInstanceAndSendsNoWorkbook) {
    chain();
    host.start();
    pulse(*doc, 1);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    // `doc` must not be used after this. The sheet and the taps remain, and they have to be told
    // that the workbook is gone while the block is closing.
    host.destroy(*doc);
    processPending(10);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    EXPECT_FALSE(bookTap->last().object);
    EXPECT_FALSE(sheetTap->last().object);
}

// The block tries three ways in turn to end an instance: Quit, then WM_CLOSE, then ending it by
// force. The test steps the clock by 1000 ms for each stage and looks at the window in between.
TEST_F(ExcelBlocks, AnInstanceThatDoesNotQuitIsAskedToCloseThenEnded) {
    // Time now moves only through advanceSteadyTime, so the stages follow without real waiting.
    setSteppedSteadyTime(true);
    chain(false);
    host.start();
    SpreadsheetServer::setQuitIgnored(true);
    SpreadsheetServer::setCloseIgnored(true);
    pulse(*doc, 1);
    ComPtr<IDispatch> held = SpreadsheetServer::instance(0);   // someone else holds it too
    const HWND window = SpreadsheetServer::instanceWindow(0);
    pulse(*doc, 1, 0);
    // The linked blocks lose the workbook at once, while the instance itself is still there.
    EXPECT_FALSE(bookTap->last().object);
    EXPECT_TRUE(IsWindow(window)) << "Quit was ignored";
    advanceSteadyTime(1000);
    processPending(10);
    EXPECT_TRUE(IsWindow(window)) << "WM_CLOSE was ignored too";
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    // The second 1000 ms have passed without an answer to WM_CLOSE, so now the window has to go,
    // whatever the instance ignores and whoever holds it.
    advanceSteadyTime(1000);
    processPending(10);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    // One that closes on WM_CLOSE is done after the first step.
    SpreadsheetServer::setCloseIgnored(false);
    pulse(*doc, 1);
    // Taking the new instance also lets go of the reference to the first.
    held = SpreadsheetServer::instance(0);
    const HWND second = SpreadsheetServer::instanceWindow(0);
    pulse(*doc, 1, 0);
    advanceSteadyTime(1000);
    processPending(10);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
}

TEST_F(ExcelBlocks, FailuresOfTheSpreadsheetAreReportedAndHandled) {
    chain();
    host.start();
    // Adding fails: the instance is treated as lost and quit.
    SpreadsheetServer::failCall(QStringLiteral("Add"));
    pulse(*doc, 1);
    // The tap may have nothing recorded, and last() needs an entry; an empty list counts as no
    // workbook.
    EXPECT_FALSE(bookTap->got.empty() ? false : bookTap->last().object);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    ASSERT_EQ(reports().size(), 1u);
    // Without a server every command is ignored.
    SpreadsheetServer::revokeClass();
    pulse(*doc, 1);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    // A missing server is no failure to report: the count stays at the one from Add.
    EXPECT_EQ(reports().size(), 1u);
    SpreadsheetServer::registerClass();
    // A refused save keeps the workbook and its changes.
    pulse(*doc, 1);
    // The name is set after connecting, so the workbook was added and this is where it will be
    // saved.
    host.put(*doc, 1, Variant(QStringLiteral("kept")));
    host.sendLong(*cell, 2, 42);
    processPending(10);
    SpreadsheetServer::failCall(QStringLiteral("SaveAs"));
    pulse(*doc, 4);
    EXPECT_EQ(reports().size(), 2u);
    // Unlike a failed Add or Visible, a refused save does not end the connection, since that would
    // lose the 42 just written. The second save then succeeds with the same workbook.
    EXPECT_EQ(SpreadsheetServer::liveCount(), 1);
    EXPECT_TRUE(bookTap->last().workbook);
    pulse(*doc, 4);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("work/kept.xlsx"))));
    // Showing fails: lost.
    SpreadsheetServer::failCall(QStringLiteral("Visible"));
    // Contact 3 shows or hides the document. When that fails the instance counts as lost: it is
    // ended and the linked blocks get a null object.
    pulse(*doc, 3, 1);
    EXPECT_EQ(SpreadsheetServer::liveCount(), 0);
    EXPECT_FALSE(bookTap->last().object);
}

TEST_F(ExcelBlocks, TheSheetBlockSelectsPrintsAndLimitsItsProperties) {
    workbookFile(QStringLiteral("C:\\work\\two.xlsx"), 2, nullptr);
    chain(false);
    host.put(*doc, 1, Variant(QStringLiteral("two")));
    struct Limit { DISPID id; std::int32_t in, out; };
    // Pairs of the value set and the value read back. The sheet number has 1 as its lowest value,
    // the copies lie between 1 and 99, so 500 gives 99 and -5 gives 1.
    const Limit limits[] = {{1, 0, 1}, {1, -4, 1}, {1, 2, 2}, {2, 500, 99}, {2, -5, 1}, {2, 7, 7}};
    // A sheet block of its own, so that the linked one keeps its untouched copies of 0 for the
    // first print below.
    TestHost::Component& fresh = host.create(kSheet);
    for (const Limit& l : limits) {
        host.put(fresh, l.id, Variant(l.in));
        EXPECT_EQ(host.get(fresh, l.id).toInt(), l.out) << l.id << " " << l.in;
    }
    host.start();
    pulse(*doc, 1);
    EXPECT_EQ(sheetTap->last().objectName, QStringLiteral("Sheet1"));
    // The file has two sheets. Asking for a third sends a null object but keeps the workbook, so
    // choosing sheet 2 next works without connecting again.
    host.put(*sheet, 1, Variant(std::int32_t(3)));
    EXPECT_FALSE(sheetTap->last().object) << "no third sheet";
    host.put(*sheet, 1, Variant(std::int32_t(2)));
    EXPECT_EQ(sheetTap->last().objectName, QStringLiteral("Sheet2"));
    // Printing: the stored copies, 0 before any was set.
    pulse(*sheet, 2);
    host.put(*sheet, 2, Variant(std::int32_t(3)));
    pulse(*sheet, 2);
    host.sendFloat(*sheet, 2, 1.0f);
    const std::vector<PrintJob> prints = SpreadsheetServer::printJournal();
    // Two jobs from three sends: the float 1.0 printed nothing.
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].copies, Variant(std::int32_t(0)));
    EXPECT_EQ(prints[1].copies, Variant(std::int32_t(3)));
    EXPECT_EQ(prints[1].sheet, QStringLiteral("Sheet2"));
    // Other names and other objects are no workbook.
    const std::size_t got = sheetTap->got.size();
    // This is the application object and not a workbook, which the second call below depends on.
    ComPtr<IDispatch> book = SpreadsheetServer::instance(0);
    Variant r;
    // The small b in `Workbook` differs from the name the document sends, so the call is ignored
    // and the tap gets nothing.
    callMethod(sheet->dispatch(), DISPID_KUV_REFRESHDATA4, &r, std::int32_t(0), std::int32_t(1), QStringLiteral("Workbook"),
               book.get(), std::int32_t(13));
    EXPECT_EQ(sheetTap->got.size(), got) << "names are exact";
    callMethod(sheet->dispatch(), DISPID_KUV_REFRESHDATA4, &r, std::int32_t(0), std::int32_t(1), QStringLiteral("WorkBook"),
               book.get(), std::int32_t(13));
    EXPECT_FALSE(sheetTap->last().object) << "an application is no workbook";
    // Failures while selecting and printing send none.
    pulse(*doc, 1);
    SpreadsheetServer::failCall(QStringLiteral("Sheets.Count"));
    host.put(*sheet, 1, Variant(std::int32_t(1)));
    EXPECT_FALSE(sheetTap->last().object);
    // The call that failed would succeed now, but the block has let go of the workbook, so
    // selecting again finds nothing until the document sends another.
    host.put(*sheet, 1, Variant(std::int32_t(1)));
    EXPECT_FALSE(sheetTap->last().object) << "no workbook until the next one arrives";
    pulse(*doc, 1);
    EXPECT_TRUE(sheetTap->last().worksheet);
    SpreadsheetServer::failCall(QStringLiteral("PrintOut"));
    pulse(*sheet, 2);
    EXPECT_FALSE(sheetTap->last().object);
    // One for Sheets.Count and one for PrintOut. The sheet that does not exist and the wrong
    // object were not reported.
    EXPECT_EQ(reports().size(), 2u);
}

TEST_F(ExcelBlocks, TheCellBlockWritesInArrivalOrderAndDropsWhatComesBeforeASheet) {
    chain();
    host.start();
    host.sendLong(*cell, 2, 1);
    processPending(10);
    // Neither a read nor a write reached the sheet. The 1 is not kept for later either: it does
    // not appear among the writes counted below.
    EXPECT_TRUE(SpreadsheetServer::calls(QStringLiteral("Range.Item")).empty()) << "no worksheet yet: dropped";
    pulse(*doc, 1);
    // Two values before their message: each to the address it arrived for.
    host.put(*cell, 1, Variant(std::int32_t(0)));
    EXPECT_EQ(host.get(*cell, 1).toInt(), 1);
    host.put(*cell, 2, Variant(std::int32_t(4)));
    host.sendLong(*cell, 2, 10);
    host.put(*cell, 2, Variant(std::int32_t(5)));
    host.sendLong(*cell, 2, 20);
    // The address goes back to D1 while both writes still wait. If they used the address at the
    // time of writing, 10 and 20 would both land in D1.
    host.put(*cell, 2, Variant(std::int32_t(4)));
    processPending(10);
    ooxml::Workbook model;
    ASSERT_TRUE(SpreadsheetServer::workbookModel(0, 0, &model));
    ASSERT_TRUE(model.sheets[0].cell(1, 4) && model.sheets[0].cell(1, 5));
    EXPECT_EQ(model.sheets[0].cell(1, 4)->number, 10);
    EXPECT_EQ(model.sheets[0].cell(1, 5)->number, 20);
    // The journal has the reads of the cell under the same member, so the writes are picked out.
    // Their arguments are line, row and value.
    std::vector<ExcelCall> puts;
    for (const ExcelCall& c : SpreadsheetServer::calls(QStringLiteral("Range.Item")))
        if (c.isPut()) puts.push_back(c);
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].args[1], Variant(std::int32_t(4)));
    EXPECT_EQ(puts[1].args[1], Variant(std::int32_t(5)));
    // The whole number is written as VT_I4 and not turned into text or a double.
    EXPECT_EQ(puts[0].args[2].vt(), VT_I4);
    // The address change while running read the cell again (10 at D1).
    EXPECT_EQ(probe->last(4)->value, 10);
    // A write that fails leaves the block without a usable sheet.
    SpreadsheetServer::failCall(QStringLiteral("Range.Item"));
    host.sendLong(*cell, 2, 30);
    processPending(10);
    // Would succeed if it were tried, since the failure was for one call. D1 still holds 10
    // afterwards because the block dropped the sheet, and the single report shows that the 40 was
    // passed over silently.
    host.sendLong(*cell, 2, 40);
    processPending(10);
    ASSERT_TRUE(SpreadsheetServer::workbookModel(0, 0, &model));
    EXPECT_EQ(model.sheets[0].cell(1, 4)->number, 10);
    EXPECT_EQ(reports().size(), 1u);
}
