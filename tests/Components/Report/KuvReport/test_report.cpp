// The report component through the test host: its pins and properties, the value
// table from every input kind (shown in its dialog), text, result-file and HTML
// reports with the output-file choices, numbered names, the report-name pin,
// missing templates, the clipboard insertion and showing a report.
#include <component_rig.h>
#include <pane_lines.h>

#include <KuvFile.h>
#include <MSFlexGrid.h>
#include <Spreadsheet.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/persist.h>
#include <kuv/registry.h>
#include <kuv/settings.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::flexgrid::FlexGridCtrl;

namespace {

const QString kProgId = QStringLiteral("Kuv.Report.1");
const CLSID kProbeClsid = Guid::parse(QStringLiteral("{1B7E4A90-2C3D-4F5E-8A9B-C0D1E2F3A4B5}"));
// The underlying type is DISPID, so these names pass straight into host.put, host.get and
// host.call. Properties and methods share one numbering: ID_PASTE and ID_CLEAR are invoked with
// host.call, while ID_TEMPLATE or ID_TYPE are read and written. 14 has no name here, so ID_ZERO
// has to keep its explicit 15.
enum : DISPID {
    ID_PASTE = 1, ID_SHOWREPORT = 2, ID_TEMPLATE = 3, ID_SHOW = 4, ID_REPLACE = 5, ID_RESET = 6, ID_PRECISION = 7,
    ID_AUTONAME = 8, ID_FOLDER = 9, ID_TYPE = 10, ID_BUFFERVAR = 11, ID_CLEAR = 12, ID_DELIMETER = 13, ID_ZERO = 15,
};
// The index is the type number used by setType and by the type fields of the case tables: 0 is
// txt, 1 doc, 2 docx, 4 xlsx, 5 dtu, 6 html. Reordering the entries would silently change which
// writer those tests exercise. The literals are UTF-8 and go through QString::fromUtf8, because
// the property itself holds the displayed name.
const char* const kTypes[7] = {"Блокнот (.txt)",          "Microsoft Word (.doc)",  "Microsoft Word (.docx)",
                               "Microsoft Excel (.xls/.xlsm)", "Microsoft Excel (.xlsx)", "Файл результатов (.dtu)",
                               "HTML-файл (.html)"};

} // namespace

// Records what the report asks the desktop to open.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls its handler by method name, so this must stay an invokable method
    // called open that takes one QUrl. The moc file included at the end of the source supplies the
    // meta-object that the lookup needs.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// Fixture with one report component wired on both sides. Values enter report pin 1 from two
// senders, the source probe (its pin 7) and the variable list (its pin 2); a sink probe collects
// what the report sends out. Dialogs, message boxes and desktop opens are answered by callbacks
// that record them, so a test prepares the answers, calls pulse() and then inspects the files, the
// sink and the recorded lists.
class Report : public ::testing::Test {
protected:
    // Registration comes first because host.create looks components up by ProgID. The drive
    // mapping and the current directory are also in place before the report exists, so a bare
    // template name such as t.txt means C:\work\t.txt from the start.
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvReport"));
        flexgrid::registerFlexGridControl();
        registerComponentModule(QStringLiteral("KuvVariableList"));
        // Drive C is mapped to the temporary directory, so C:\work\x in a test is the file work/x
        // under m_drive. This is why some checks can look at m_drive.path() directly while others
        // use Windows paths.
        Settings::instance().writeString(QStringLiteral("Kuv\\KuvView\\Drives"), QStringLiteral("C"), m_drive.path());
        QDir().mkpath(m_drive.path() + QStringLiteral("/work"));
        ASSERT_TRUE(setWinCurrentDirectory(QStringLiteral("C:\\work")));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        // Each message box is answered with OK at once and its text kept. An unexpected box
        // therefore doesn't block the run; it shows up as an extra entry in messages, which is why
        // many tests end by requiring that list to be empty.
        setMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            messages << r.text;
            return IDOK;
        });
        report = &host.create(kProgId, true);
        // The second number of each pair is the pin on which the sink sees the output: pin 4
        // carries the impulse counted by impulses(), pin 2 the status text read through
        // sink->last(2).
        sink = withProbe(host, *report, {{6, 4}, {3, 2}}).sink;
        TestHost::Component* c = nullptr;
        source = &host.createProbe(true, 0, &c);
        source->setClassId(kProbeClsid);
        // The sender pin 7 given here is the one value() and the SendRefreshDataU calls use; a
        // different number there would not travel over this link.
        host.link(*c, 7, *report, 1);
        list = &host.create(QStringLiteral("Kuv.VariableList.1"), true);
        host.link(*list, 2, *report, 1);
    }
    // The answerers capture this and the URL handler points at opened, both of which die with the
    // fixture. They are removed here so that no later test can call into a destroyed object.
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        setModalDialogAnswerer(nullptr);
        setMessageBoxAnswerer(nullptr);
        setFileDialogAnswerer(nullptr);
        setWinCurrentDirectory(QString());
    }

    // The variable list sends its lines (it sends only while running).
    void sendLines(const QString& text) {
        ASSERT_EQ(host.put(*list, 2, Variant(text)), S_OK);
        host.runMode(*list, true);
        ASSERT_EQ(host.call(*list, 1, {}), S_OK);
    }
    // A failing ASSERT returns from this helper only, not from the test that called it. The
    // failure is recorded, but the test goes on with the property unchanged, so the first reported
    // failure is the one to read.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*report, id, v), S_OK); }
    QString text(DISPID id) { return host.get(*report, id).toString(); }
    void setType(int t) { put(ID_TYPE, Variant(QString::fromUtf8(kTypes[t]))); }
    QString posix(const QString& win) const { return toPosix(win); }
    void write(const QString& win, const QString& content) { ASSERT_EQ(kfWriteFileTextW(win, content), 0); }
    // A file that can't be read gives "<missing>" instead of an empty string, so a comparison can
    // tell an absent report from an empty one and the failure output says which it was.
    QString read(const QString& win) {
        QString t;
        return kfReadFileTextW(win, &t) == 0 ? t : QStringLiteral("<missing>");
    }
    bool exists(const QString& win) { return kfFileExistsW(win) == 1; }
    // Sends one named 32-bit word with its type tag. With VT_KUV_TEXT the word is not the value:
    // the text travels in the name, in front of the ampersand, so "25&Temp" arrives as the
    // variable Temp with the text 25.
    void value(const QString& name, std::int32_t word, std::int32_t type) { source->SendRefreshData(7, name, word, type); }
    // A float travels as its bit pattern, not converted to an integer: 1.0f is sent as 0x3F800000
    // with the float tag. A plain cast would send 1, which read as a float is practically zero.
    void number(const QString& name, float v) { value(name, std::bit_cast<std::int32_t>(v), VT_KUV_FLOAT); }
    // The integer 1 on pin 3 starts a report. Text, result-file and HTML reports are finished when
    // this returns, while docx and xlsx reports continue on a worker thread and have to be waited
    // for.
    void pulse() { sendWord(*report, 3, 1, VT_KUV_LONG); }
    // Counts since the last sink->clear(), so a test that expects exactly one impulse clears the
    // sink just before pulse().
    int impulses() const {
        int n = 0;
        for (const Received& r : sink->received)
            if (r.pin == 4 && r.value == 1) ++n;
        return n;
    }
    // The save dialog answers with this path (or Cancel when empty).
    void saveAs(const QString& path) {
        // The path is captured by value because the callback runs later, inside pulse(), when the
        // argument of saveAs may be gone. Each request is stored before it is answered, so a
        // cancelled dialog is recorded as well.
        setFileDialogAnswerer([path, this](const FileDialogRequest& r) -> std::optional<QString> {
            saveRequests.push_back(r);
            if (path.isEmpty()) return std::nullopt;
            return path;
        });
    }
    // The existing-file dialog: the radio button to click, or -1 for Esc.
    void existingFile(int choice) {
        // The choices, as ExistingFileChoices shows them: 0 overwrites the file, 1 keeps it and
        // writes nothing, 2 writes under a numbered name. Any other dialog is rejected but still
        // noted in dialogs, so an unexpected one is visible to the test.
        setModalDialogAnswerer([choice, this](QDialog& d, const ModalDialogRequest& r) {
            dialogs << r.name;
            if (r.name != QLatin1String("CChooseFileDlg")) return int(QDialog::Rejected);
            dialogText = d.findChild<QLabel*>(QStringLiteral("message"))->text();
            if (choice < 0) return int(QDialog::Rejected);
            d.findChild<QRadioButton*>(QStringLiteral("choice%1").arg(choice))->click();
            return int(QDialog::Accepted);
        });
    }
    // The value dialog's grid, row by row.
    std::vector<QStringList> shownTable() {
        std::vector<QStringList> rows;
        bool seen = false;
        setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest& r) {
            EXPECT_EQ(r.name, QStringLiteral("CCurrentValueDlg"));
            EXPECT_EQ(r.title, QStringLiteral("Текущие значения"));
            // The grid is reached as control 1 of the dialog through the window handle kept in the
            // kuvHwnd property. The null check stops the callback before the pointer is used; seen
            // then stays false and the test fails twice, at the cast and after the call.
            auto* grid = dynamic_cast<FlexGridCtrl*>(windowFromHandle(GetDlgItem(HWND(d.property("kuvHwnd").toUInt()), 1)));
            EXPECT_NE(grid, nullptr);
            if (!grid) return int(QDialog::Accepted);
            seen = true;
            EXPECT_EQ(grid->GetCols(), 2);
            for (std::int32_t i = 0; i < grid->GetRows(); ++i)
                rows.push_back({grid->GetTextMatrix(i, 0), grid->GetTextMatrix(i, 1)});
            return int(QDialog::Accepted);
        });
        sink->clear();
        sendWord(*report, 5, 1, VT_KUV_LONG);
        EXPECT_TRUE(seen);
        // The callback refers to the local variables rows and seen, so it has to be removed before
        // this function returns.
        setModalDialogAnswerer(nullptr);
        return rows;
    }
    // A txt report from the template text; the report's text.
    QString reportOf(const QString& templ, const QString& out = QStringLiteral("C:\\work\\out")) {
        write(QStringLiteral("C:\\work\\t.txt"), templ);
        put(ID_TEMPLATE, Variant(QStringLiteral("t.txt")));
        saveAs(out);
        pulse();
        return read(out + QStringLiteral(".txt"));
    }

    // Declared before host and therefore destroyed after it, so the mapped drive still exists
    // while the components shut down.
    QTemporaryDir m_drive;
    TestHost host;
    // The component and probe pointers refer to objects held by host. After host.destroy(*report)
    // this one must not be used any more, while sink stays usable for a last count.
    TestHost::Component* report = nullptr;
    Probe* sink = nullptr;
    Probe* source = nullptr;
    TestHost::Component* list = nullptr;
    OpenRecorder opened;
    QStringList messages, dialogs;
    QString dialogText;
    std::vector<FileDialogRequest> saveRequests;
};

// ID_RESET is never set here, yet its key must be in the bag, so properties left alone are saved
// too. The type is the opposite case: it is set to 5 on the original, but the loaded copy still
// shows type 0.
TEST_F(Report, PersistsItsOwnPropertiesOnly) {
    put(ID_TEMPLATE, Variant(QStringLiteral("C:\\t\\a.txt")));
    put(ID_SHOW, Variant(true));
    put(ID_REPLACE, Variant(true));
    put(ID_PRECISION, Variant(std::int32_t(3)));
    put(ID_AUTONAME, Variant(true));
    put(ID_FOLDER, Variant(QStringLiteral("C:\\out")));
    put(ID_BUFFERVAR, Variant(QStringLiteral("clip")));
    setType(5);
    PropertyBag bag;
    persist(*report)->Save(bag);
    for (const char* name : {"Имя шаблона", "Показать отчет", "Заменить переменные", "Сбросить записанные значения",
                             "Точность", "Автоматическое присваивание имени отчету",
                             "Имя директории для автоматического присваивания имени отчету",
                             "Имя переменной для вставки из буфера обмена в момент формировки отчета"})
        EXPECT_TRUE(bag.contains(QString::fromUtf8(name))) << name;
    TestHost::Component& copy = host.create(kProgId, true);
    persist(copy)->Load(bag);
    EXPECT_EQ(host.get(copy, ID_TEMPLATE).toString(), QStringLiteral("C:\\t\\a.txt"));
    EXPECT_TRUE(host.get(copy, ID_SHOW).toBool());
    EXPECT_TRUE(host.get(copy, ID_REPLACE).toBool());
    EXPECT_FALSE(host.get(copy, ID_RESET).toBool());
    EXPECT_EQ(host.get(copy, ID_PRECISION).toInt(), 3);
    EXPECT_TRUE(host.get(copy, ID_AUTONAME).toBool());
    EXPECT_EQ(host.get(copy, ID_FOLDER).toString(), QStringLiteral("C:\\out"));
    EXPECT_EQ(host.get(copy, ID_BUFFERVAR).toString(), QStringLiteral("clip"));
    EXPECT_EQ(host.get(copy, ID_TYPE).toString(), QString::fromUtf8(kTypes[0])) << "the type comes from the project";
}

TEST_F(Report, PinsAndChoiceProperties) {
    EXPECT_EQ(text(ID_TYPE), QString::fromUtf8(kTypes[0]));
    for (int t = 0; t < 7; ++t) {
        setType(t);
        EXPECT_EQ(text(ID_TYPE), QString::fromUtf8(kTypes[t]));
    }
    // An unknown name selects type 0 and does not keep the previous choice: the loop above ended
    // on type 6, so a kept value would read back as HTML.
    put(ID_TYPE, Variant(QStringLiteral("Word")));
    EXPECT_EQ(text(ID_TYPE), QString::fromUtf8(kTypes[0]));
    // The precision is limited to 0 to 6 when it is set: 9 reads back as 6 and -2 as 0, without an
    // error from the put.
    put(ID_PRECISION, Variant(std::int32_t(9)));
    EXPECT_EQ(host.get(*report, ID_PRECISION).toInt(), 6);
    put(ID_PRECISION, Variant(std::int32_t(-2)));
    EXPECT_EQ(host.get(*report, ID_PRECISION).toInt(), 0);
    put(ID_DELIMETER, Variant(QStringLiteral("Точка")));
    EXPECT_EQ(text(ID_DELIMETER), QStringLiteral("Точка"));
    put(ID_DELIMETER, Variant(QStringLiteral("Запятая")));
    EXPECT_EQ(text(ID_DELIMETER), QStringLiteral("Запятая"));
    put(ID_SHOW, Variant(true));
    EXPECT_TRUE(host.get(*report, ID_SHOW).toBool());
}

TEST_F(Report, ValueTableFromEveryInputKindAndItsClearing) {
    // Precision and zero text are set before the first value because a value becomes text on
    // arrival; changing them afterwards would leave the rows already in the table as they are.
    put(ID_PRECISION, Variant(std::int32_t(2)));
    put(ID_ZERO, Variant(QStringLiteral("-")));
    number(QStringLiteral("pi"), 3.14159f);
    value(QStringLiteral("count"), 42, VT_KUV_LONG);
    value(QStringLiteral("none"), 0, VT_KUV_LONG);
    value(QStringLiteral("25&Temp"), 0, VT_KUV_TEXT);
    const QString said = QStringLiteral("hello");
    const ValueRecord rec = ValueRecord::text(&said);
    source->SendRefreshDataU(7, QStringLiteral("&gr&eet"), &rec);
    sendWord(*report, 1, 7, VT_KUV_LONG, QStringLiteral("stranger"));   // from no linked sender: nothing
    const float arr[] = {1.5f, 2.5f};
    EXPECT_EQ(sendArray(*report, 1, arr, 2, ARRAY_FLOAT), 0);   // an array without a name: nothing
    // Four forms of a line: a number takes the precision (1 becomes 1,00), a name without a tab
    // gets an empty value, quoted text is kept without its quotes, and the unquoted word abc shows
    // the zero text "-".
    sendLines(QStringLiteral("&a\t1\n&broken\n&b\t\"x\"\n&c\tabc\n"));

    const std::vector<QStringList> rows = shownTable();
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("Переменная"), QStringLiteral("Значение")}));
    QStringList names;
    for (std::size_t i = 1; i < rows.size(); ++i) names << rows[i][0] + QLatin1Char('=') + rows[i][1];
    // Rows stand in order of arrival. The long 42 gets no decimals, the long 0 becomes the zero
    // text, and the ampersands inside &gr&eet are dropped from the name. Neither the unlinked word
    // nor the unnamed array leaves a row.
    EXPECT_EQ(names, (QStringList{QStringLiteral("pi=3,14"), QStringLiteral("count=42"), QStringLiteral("none=-"),
                                  QStringLiteral("Temp=25"), QStringLiteral("greet=hello"), QStringLiteral("a=1,00"),
                                  QStringLiteral("broken="), QStringLiteral("b=x"), QStringLiteral("c=-")}));

    host.call(*report, ID_CLEAR, {});
    // The dialog still opens, since shownTable requires it, but its grid has two columns and not
    // even the heading row.
    EXPECT_TRUE(shownTable().empty()) << "an empty table shows no rows at all";
    number(QStringLiteral("x"), 1.0f);
    host.runMode(*report, true);
    EXPECT_TRUE(shownTable().empty()) << "starting the project empties the table";
}

// An array named x becomes the entries 1_x, 2_x and so on, plus x itself with the last element.
// When a shorter array follows, the numbered entries are removed and added anew, so 3_x vanishes
// and 1_x and 2_x move behind a_xy, while x keeps its place and changes from 3 to 8.
TEST_F(Report, NamedArraysReplaceTheirEntries) {
    const float three[] = {1.0f, 2.0f, 3.0f};
    const float two[] = {7.0f, 8.0f};
    Variant r;
    callMethod(report->dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1), QStringLiteral("x"),
               Address(three), std::int32_t(3), std::int32_t(ARRAY_FLOAT));
    // The name a_xy contains _x but does not belong to the array. It must survive the second send,
    // which guards against removing entries by a loose text match.
    number(QStringLiteral("a_xy"), 5.0f);
    callMethod(report->dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1), QStringLiteral("x"),
               Address(two), std::int32_t(2), std::int32_t(ARRAY_FLOAT));
    const QString words[] = {QStringLiteral("u"), QStringLiteral("v")};
    callMethod(report->dispatch(), DISPID_KUV_REFRESHDATA2, &r, std::int32_t(0), std::int32_t(1), QStringLiteral("s"),
               Address(words), std::int32_t(2), std::int32_t(ARRAY_STRING));
    QStringList names;
    for (const QStringList& row : shownTable()) names << row[0] + QLatin1Char('=') + row[1];
    EXPECT_EQ(names, (QStringList{QStringLiteral("Переменная=Значение"), QStringLiteral("x=8"), QStringLiteral("a_xy=5"),
                                  QStringLiteral("1_x=7"), QStringLiteral("2_x=8"), QStringLiteral("1_s=u"),
                                  QStringLiteral("2_s=v"), QStringLiteral("s=v")}));
}

TEST_F(Report, TextResultFileAndHtmlReports) {
    put(ID_PRECISION, Variant(std::int32_t(1)));   // numbers are formatted when they arrive
    number(QStringLiteral("T"), 21.5f);
    value(QStringLiteral("ok&state"), 0, VT_KUV_TEXT);
    const struct {
        int type;
        const char* ext;
    } kinds[] = {{0, "txt"}, {5, "dtu"}, {6, "html"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.ext);
        const QString ext = QString::fromLatin1(k.ext);
        setType(k.type);
        // The line covers a marker used twice, one without a variable, and lone ampersands in
        // plain text. With T at 21,5 and state at ok it becomes 21,5 ok 21,5 - A & B: the unknown
        // marker turns into "-" because Replace is on, and the & between A and B is left alone.
        write(QStringLiteral("C:\\work\\tmpl.") + ext, QStringLiteral("<p>&T/& &state/& &T/& &gone/& A & B</p>\n"));
        put(ID_TEMPLATE, Variant(QStringLiteral("tmpl.") + ext));
        put(ID_REPLACE, Variant(true));
        put(ID_SHOW, Variant(true));
        // The test never creates rep.d, so the report has to make the folder itself. The dot in
        // the folder name must not pass for a file extension either: the result is still r.txt,
        // r.dtu or r.html.
        saveAs(QStringLiteral("C:\\work\\rep.d\\r"));
        sink->clear();
        opened.urls.clear();
        pulse();
        const QString out = QStringLiteral("C:\\work\\rep.d\\r.") + ext;
        EXPECT_EQ(read(out), QStringLiteral("<p>21,5 ok 21,5 - A & B</p>\n"));
        EXPECT_EQ(impulses(), 1);
        // The pointer is checked with ASSERT because the next line dereferences it; null would
        // mean that no status had reached sink pin 2.
        ASSERT_NE(sink->last(2), nullptr);
        EXPECT_EQ(sink->last(2)->text, QStringLiteral("setStatus"));
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(posix(out)));
        ASSERT_FALSE(saveRequests.empty());
        EXPECT_EQ(saveRequests.back().kind, FileDialogKind::Save);
        EXPECT_EQ(saveRequests.back().defaultExt, ext);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        // The last report opens again on pin 4.
        sendWord(*report, 4, 1, VT_KUV_LONG);
        EXPECT_EQ(opened.urls.size(), 2);
    }
    // Without Replace the leftover marker stays.
    setType(0);
    put(ID_REPLACE, Variant(false));
    // Show is switched off again so that this last report opens nothing. T needs no new value: the
    // table survives a report unless Reset is on.
    put(ID_SHOW, Variant(false));
    EXPECT_EQ(reportOf(QStringLiteral("&T/&;&gone/&")), QStringLiteral("21,5;&gone/&"));
}

TEST_F(Report, ExistingFileChoices) {
    number(QStringLiteral("v"), 2.0f);
    write(QStringLiteral("C:\\work\\out.txt"), QStringLiteral("old"));
    const struct {
        int choice;
        const char* out;          // the file written
        // The order of the cases matters, since they share one folder. The second choice 2 finds
        // out(2).txt already taken and moves on to out(3).txt, and the overwriting case comes last
        // because the others still expect "old" in out.txt.
        const char* original;     // what out.txt then holds
    } cases[] = {
        {-1, nullptr, "old"},                 // Esc keeps the file
        {1, nullptr, "old"},
        {2, "C:\\work\\out(2).txt", "old"},
        {2, "C:\\work\\out(3).txt", "old"},
        {0, "C:\\work\\out.txt", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        existingFile(c.choice);
        sink->clear();
        dialogs.clear();
        // The returned text is ignored, because for most cases it is the old content of out.txt;
        // the checks below read the files themselves. The impulse is expected even when the user
        // keeps the file and nothing is written.
        reportOf(QStringLiteral("&v/&"));
        EXPECT_EQ(dialogs, QStringList{QStringLiteral("CChooseFileDlg")});
        EXPECT_TRUE(dialogText.contains(QStringLiteral("C:\\work\\out.txt")));
        EXPECT_TRUE(dialogText.contains(QStringLiteral("уже существует")));
        if (c.out) EXPECT_EQ(read(QString::fromUtf8(c.out)), QStringLiteral("2"));
        EXPECT_EQ(read(QStringLiteral("C:\\work\\out.txt")), QString::fromUtf8(c.original));
        EXPECT_EQ(impulses(), 1);
    }
    // Two numbered reports were asked for, so a further number would mean that another case had
    // written a file as well.
    EXPECT_FALSE(exists(QStringLiteral("C:\\work\\out(4).txt")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Report, FailuresShowTheirMessageAndStillPulse) {
    const struct {
        const char* templ;     // template property
        int type;
        const char* save;      // the save dialog's answer, "" for Cancel
        // The first case shows that extensions are compared with regard to case: TXT does not
        // match the txt type. Only the start of each message is compared, so text may follow it,
        // as after the line break in the last case.
        const char* message;
    } cases[] = {
        {"t.TXT", 0, "C:\\work\\a", "Расширения шаблона и типа отчета не совпадают"},
        {"none.txt", 0, "C:\\work\\a", "Шаблон не существует"},
        {"t.txt", 0, "", "Неверное имя файла"},
        {"t.doc", 1, "C:\\work\\a", "Невозможно вызвать приложение Microsoft Word!\n"},   // no word processor here
    };
    write(QStringLiteral("C:\\work\\t.txt"), QStringLiteral("&v/&"));
    write(QStringLiteral("C:\\work\\t.doc"), QStringLiteral("&v/&"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        setType(c.type);
        put(ID_TEMPLATE, Variant(QString::fromUtf8(c.templ)));
        saveAs(QString::fromUtf8(c.save));
        messages.clear();
        sink->clear();
        pulse();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.message))) << messages[0].toStdString();
        EXPECT_FALSE(exists(QStringLiteral("C:\\work\\a.txt"))) << "nothing half-done";
        EXPECT_EQ(impulses(), 1);
    }
    // The float 1.0 is no impulse.
    setType(0);
    put(ID_TEMPLATE, Variant(QStringLiteral("t.txt")));
    messages.clear();
    saveRequests.clear();
    sink->clear();
    source->SendRefreshData(7, QString(), 0, VT_KUV_LONG);
    // The word is not zero, as 1.0f has the bits 0x3F800000, but the type is float. No save dialog
    // may appear, which shows that the report did not even start.
    sendWord(*report, 3, std::bit_cast<std::int32_t>(1.0f), VT_KUV_FLOAT);
    EXPECT_TRUE(saveRequests.empty());
    EXPECT_EQ(impulses(), 0);
}

TEST_F(Report, ReportNamePinAndAutomaticNames) {
    number(QStringLiteral("v"), 3.0f);
    write(QStringLiteral("C:\\work\\t.txt"), QStringLiteral("v=&v/&"));
    put(ID_TEMPLATE, Variant(QStringLiteral("t.txt")));
    put(ID_AUTONAME, Variant(true));
    put(ID_FOLDER, Variant(QStringLiteral("C:\\out")));
    QDir().mkpath(m_drive.path() + QStringLiteral("/out"));
    // Sends a report name to pin 2. The record is built from the address of n, so it is created
    // and sent within the same call, while the string is alive.
    const auto name = [&](const QString& n) {
        const ValueRecord r = ValueRecord::text(&n);
        sendRecord(*report, 2, &r);
    };
    name(QStringLiteral("day 1"));
    EXPECT_EQ(text(ID_FOLDER), QStringLiteral("C:\\out\\"));
    pulse();
    EXPECT_EQ(read(QStringLiteral("C:\\out\\day 1.txt")), QStringLiteral("v=3"));
    EXPECT_FALSE(QFileInfo::exists(m_drive.path() + QStringLiteral("/work/day 1"))) << "the name test leaves nothing";
    // A relative folder is taken under the current directory.
    put(ID_FOLDER, Variant(QStringLiteral("sub")));
    QDir().mkpath(m_drive.path() + QStringLiteral("/work/sub"));
    // The name already ends in the extension of the type, so .txt is not added again, and the
    // inner .dtu is kept as part of the name.
    name(QStringLiteral("n.dtu.txt"));
    pulse();
    EXPECT_EQ(read(QStringLiteral("C:\\work\\sub\\n.dtu.txt")), QStringLiteral("v=3"));
    // A forbidden character stops the writer after its message.
    name(QStringLiteral("a?b"));
    messages.clear();
    sink->clear();
    pulse();
    EXPECT_EQ(messages, QStringList{QStringLiteral("В имени файла недопустимые символы")});
    EXPECT_EQ(impulses(), 1);
}

TEST_F(Report, ResetEmptiesTheTableAfterTheReport) {
    put(ID_RESET, Variant(true));
    number(QStringLiteral("v"), 3.0f);
    // The report must contain 3 although the table is empty afterwards: clearing before the
    // markers are filled would lose the value.
    EXPECT_EQ(reportOf(QStringLiteral("&v/&")), QStringLiteral("3"));
    EXPECT_TRUE(shownTable().empty());
}

TEST_F(Report, PasteFromTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    const struct {
        int type;
        const char* ext;
        // The paste works on the report just written. It fills both markers in txt and html but
        // just the first one in a result file, so dtu keeps its second &c/&.
        const char* expected;
    } cases[] = {{0, "txt", "pasted pasted"}, {6, "html", "pasted pasted"}, {5, "dtu", "pasted &c/&"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const QString ext = QString::fromLatin1(c.ext);
        setType(c.type);
        // No variable c exists and Replace is left off, so the report keeps &c/& as it is. With
        // Replace on the marker would already have become "-" and the paste would find nothing to
        // fill.
        write(QStringLiteral("C:\\work\\p.") + ext, QStringLiteral("&c/& &c/&"));
        put(ID_TEMPLATE, Variant(QStringLiteral("p.") + ext));
        saveAs(QStringLiteral("C:\\work\\pasted.") + ext);
        existingFile(0);
        pulse();
        ASSERT_EQ(host.call(*report, ID_PASTE, {Variant(QStringLiteral("c"))}), S_OK);
        EXPECT_EQ(read(QStringLiteral("C:\\work\\pasted.") + ext), QString::fromUtf8(c.expected));
    }
}

// Python's readers and writers of office files (python-docx, openpyxl); the script's output.
QString python(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError()).trimmed();
}

TEST_F(Report, DocxAndXlsxReportsOnTheWorker) {
    put(ID_PRECISION, Variant(std::int32_t(1)));
    number(QStringLiteral("T"), 21.5f);
    // The characters <, & and > have a meaning in the XML inside both office formats. They must
    // come back unchanged from the readers, so the value has to be escaped when written.
    const QString who = QStringLiteral("A<&B>");
    const ValueRecord whoRecord = ValueRecord::text(&who);
    source->SendRefreshDataU(7, QStringLiteral("who"), &whoRecord);
    const QString docxTemplate = posix(QStringLiteral("C:\\work\\t.docx"));
    const QString xlsxTemplate = posix(QStringLiteral("C:\\work\\t.xlsx"));
    ASSERT_EQ(python(QStringLiteral("import docx,sys\n"
                                    "d=docx.Document()\n"
                                    "d.add_paragraph('T=&T/& who=&who/& gone=&gone/&')\n"
                                    "d.save(sys.argv[1])\n"),
                     {docxTemplate}),
              QString());
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(KUV_REPORT_TEST_DIR "/make_xlsx_template.py"), xlsxTemplate, QStringLiteral("&T/&"),
                 QStringLiteral("&who/&"), QStringLiteral("&gone/&")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    put(ID_REPLACE, Variant(true));
    put(ID_SHOW, Variant(true));
    // Runs pending events in this thread until the worker's impulse arrives, for up to 5000 rounds
    // of at least 1 ms. It gives up silently, so the impulse check after it reports a timeout. The
    // sink has to be cleared before pulse(), or an earlier impulse ends the wait at once.
    const auto waitForImpulse = [&] {
        for (int i = 0; i < 5000 && impulses() == 0; ++i) {
            processPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    setType(2);
    put(ID_TEMPLATE, Variant(QStringLiteral("t.docx")));
    saveAs(QStringLiteral("C:\\work\\rep"));
    sink->clear();
    pulse();
    number(QStringLiteral("late"), 1.0f);   // values keep arriving while the worker fills
    waitForImpulse();
    EXPECT_EQ(impulses(), 1);
    EXPECT_EQ(python(QStringLiteral("import docx,sys\nprint(docx.Document(sys.argv[1]).paragraphs[0].text)"),
                     {posix(QStringLiteral("C:\\work\\rep.docx"))}),
              QStringLiteral("T=21,5 who=A<&B> gone=-"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(posix(QStringLiteral("C:\\work\\rep.docx"))));

    setType(4);
    put(ID_TEMPLATE, Variant(QStringLiteral("t.xlsx")));
    saveAs(QStringLiteral("C:\\work\\rep"));
    sink->clear();
    // Empties the call journal before the report starts, so that the exact sequence checked below
    // belongs to this workbook alone.
    excel::SpreadsheetServer::reset();
    pulse();
    waitForImpulse();
    EXPECT_EQ(impulses(), 1);
    // The spreadsheet recalculated the written workbook with an instance of its own, and ended it.
    {
        QStringList members;
        // Keeps the calls on Application plus Open, and writes property puts as name=value. The
        // order is part of the check: the instance is hidden and its alerts are off before a
        // workbook is opened, and Save comes before Quit.
        for (const excel::ExcelCall& c : excel::SpreadsheetServer::journal())
            if (c.object == QLatin1String("Application") || c.member == QLatin1String("Open"))
                members << (c.isPut() ? QStringLiteral("%1=%2").arg(c.member, c.args.at(0).toString()) : c.member);
        EXPECT_EQ(members.join(QLatin1Char(' ')),
                  QStringLiteral("Visible=0 DisplayAlerts=0 Workbooks Open CalculateFull Save Quit"));
        const std::vector<excel::ExcelCall> opens = excel::SpreadsheetServer::calls(QStringLiteral("Open"));
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].args.at(0).toString(), posix(QStringLiteral("C:\\work\\rep.xlsx")));
        EXPECT_EQ(excel::SpreadsheetServer::liveCount(), 0);
    }
    // repr tells numbers from text: T is stored as the number 21.5, without quotes and with a
    // point, although the docx shows 21,5. The other two cells hold strings, including the "-" for
    // the unknown marker.
    EXPECT_EQ(python(QStringLiteral("import openpyxl,sys\n"
                                    "s=openpyxl.load_workbook(sys.argv[1]).active\n"
                                    "print(repr(s['A1'].value), repr(s['A2'].value), repr(s['A3'].value))"),
                     {posix(QStringLiteral("C:\\work\\rep.xlsx"))}),
              QStringLiteral("21.5 'A<&B>' '-'"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The late value is in the table.
    bool late = false;
    for (const QStringList& row : shownTable()) late = late || row[0] == QLatin1String("late");
    EXPECT_TRUE(late);

    // A template that is no package: nothing written, no impulse, a line in the message log.
    clearEventLog();
    write(QStringLiteral("C:\\work\\bad.docx"), QStringLiteral("not a zip"));
    setType(2);
    put(ID_TEMPLATE, Variant(QStringLiteral("bad.docx")));
    saveAs(QStringLiteral("C:\\work\\bad-out"));
    sink->clear();
    pulse();
    // There is no impulse to wait for in this case, so a fixed 200 rounds give a wrong one time to
    // arrive.
    for (int i = 0; i < 200; ++i) {
        processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Joining the worker also makes the log complete, which is why the checks come after it. From
    // here on the report pointer is dead; impulses() reads only the sink.
    host.destroy(*report);   // joins the worker
    EXPECT_EQ(impulses(), 0);
    const std::vector<EventLogRecord> log = eventLogRecords(QStringLiteral("KuvReport"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().strings.join(QLatin1Char(' ')).contains(QStringLiteral("bad.docx")));
    EXPECT_FALSE(exists(QStringLiteral("C:\\work\\bad-out.docx")));
}

// The spreadsheet missing or failing in the recalculation: the workbook stays as written and
// the report completes; a refused Quit still ends the instance.
TEST_F(Report, XlsxReportCompletesWhenTheSpreadsheetFails) {
    number(QStringLiteral("T"), 3.0f);
    const QString xlsxTemplate = posix(QStringLiteral("C:\\work\\f.xlsx"));
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(KUV_REPORT_TEST_DIR "/make_xlsx_template.py"), xlsxTemplate, QStringLiteral("&T/&"),
                 QStringLiteral("x"), QStringLiteral("y")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    put(ID_SHOW, Variant(true));
    setType(4);
    put(ID_TEMPLATE, Variant(QStringLiteral("f.xlsx")));
    struct Case {
        const char* name;
        const char* failing;   // the member that fails, or "" for none
        bool quitIgnored;
        bool missing;
        // Quit fails twice in the last case, so the second attempt made after the first failure is
        // refused too, and still no instance may remain.
        int times = 1;
    };
    const Case cases[] = {
        {"not installed", "", false, true},
        {"Open fails", "Open", false, false},
        {"CalculateFull fails", "CalculateFull", false, false},
        {"Save fails and Quit is ignored", "Save", true, false},
        {"Quit fails, also after the failure", "Quit", false, false, 2},
    };
    // Serves both as the number in the output name and as the expected total of opened files. Each
    // case thus writes a new file, without the existing-file dialog, and opened.urls is never
    // cleared between cases.
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        excel::SpreadsheetServer::reset();
        if (c.missing) excel::SpreadsheetServer::revokeClass();
        if (*c.failing) excel::SpreadsheetServer::failCall(QString::fromUtf8(c.failing), excel::XL_E_FAILED, c.times);
        excel::SpreadsheetServer::setQuitIgnored(c.quitIgnored);
        const QString out = QStringLiteral("C:\\work\\fout%1").arg(shown);
        saveAs(out);
        sink->clear();
        pulse();
        for (int i = 0; i < 5000 && impulses() == 0; ++i) {
            processPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The class is restored only after the wait, because the recalculation happens while the
        // worker finishes the report; restoring it earlier could let that case find the
        // spreadsheet after all.
        if (c.missing) excel::SpreadsheetServer::registerClass();
        EXPECT_EQ(impulses(), 1);
        ++shown;
        ASSERT_EQ(opened.urls.size(), std::size_t(shown));
        EXPECT_EQ(opened.urls.back(), QUrl::fromLocalFile(posix(out + QStringLiteral(".xlsx"))));
        // Whatever failed in the recalculation, A1 must hold the number 3 in a readable workbook,
        // so the filled file is complete before the spreadsheet touches it.
        EXPECT_EQ(python(QStringLiteral("import openpyxl,sys\n"
                                        "print(repr(openpyxl.load_workbook(sys.argv[1]).active['A1'].value))"),
                         {posix(out + QStringLiteral(".xlsx"))}),
                  QStringLiteral("3"));
        EXPECT_EQ(excel::SpreadsheetServer::liveCount(), 0);
        if (!c.missing) EXPECT_FALSE(excel::SpreadsheetServer::calls(QStringLiteral("Quit")).empty());
    }
    // Takes back the failures and the ignored Quit of the last cases, which would otherwise carry
    // over to later tests in the same process.
    excel::SpreadsheetServer::reset();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(Report, MissingOfficeTemplateWritesNothing) {
    setType(2);
    put(ID_TEMPLATE, Variant(QStringLiteral("absent.docx")));
    saveAs(QStringLiteral("C:\\work\\none"));
    // The checks follow without a wait, so the missing template is noticed in the calling thread,
    // before any work on the worker. Unlike the txt case none.txt above, an office type sends no
    // impulse here.
    pulse();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Шаблон не существует")});
    EXPECT_FALSE(exists(QStringLiteral("C:\\work\\none.docx")));
    EXPECT_EQ(impulses(), 0);
}

// Failures and results the operator must see: the pane's lines, collected as the main program receives them.
class FailuresShown : public Report {
protected:
    QStringList lines() const { return pane.lines(); }
    // Until an impulse or a pane line has come (the worker's end), at most 10 s.
    void waitForTheWorker() {
        // Either sign ends the wait, so tests that run several reports clear the pane and the sink
        // before each pulse(); a leftover line would end it immediately. The closing
        // processPending() delivers what was still queued.
        for (int i = 0; i < 10000 && impulses() == 0 && lines().isEmpty(); ++i) {
            processPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        processPending();
    }
    QString caption() { return host.get(*report, 210).toString(); }
    void copyTemplate(const char* name, const QString& win) {
        // QFile::copy refuses to overwrite an existing file, so a previous copy is removed first.
        QFile::remove(posix(win));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KUV_REPORT_TEST_DIR "/templates/") + QLatin1String(name), posix(win)));
    }

    PaneLines pane;
};

// A marker split over runs by an editor is filled, the value in the first run's format; a split
// marker of no variable still becomes "-"; the page header stays as it was.
TEST_F(FailuresShown, ASplitMarkerIsFilled) {
    put(ID_PRECISION, Variant(std::int32_t(1)));
    number(QStringLiteral("Давл"), 101.3f);
    number(QStringLiteral("Темп"), 20.0f);
    copyTemplate("split-marker.docx", QStringLiteral("C:\\work\\split.docx"));
    setType(2);
    put(ID_REPLACE, Variant(true));
    put(ID_TEMPLATE, Variant(QStringLiteral("split.docx")));
    saveAs(QStringLiteral("C:\\work\\split-out"));
    pulse();
    waitForTheWorker();
    EXPECT_EQ(impulses(), 1);
    EXPECT_TRUE(lines().isEmpty()) << lines().join(QLatin1Char('|')).toStdString();
    // The run lists show more than the text: the value sits in a run of its own between the
    // unchanged neighbours, and runs left empty are skipped by the if. The header line still has
    // its raw marker, so filling is limited to the body.
    EXPECT_EQ(python(QStringLiteral("import docx,sys\n"
                                    "d=docx.Document(sys.argv[1])\n"
                                    "for p in d.paragraphs: print(p.text)\n"
                                    "print('header:', d.sections[0].header.paragraphs[0].text)\n"
                                    "print([(r.text, bool(r.bold)) for r in d.paragraphs[0].runs if r.text])\n"
                                    "print([(r.text, bool(r.italic)) for r in d.paragraphs[1].runs if r.text])\n"),
                     {posix(QStringLiteral("C:\\work\\split-out.docx"))}),
              QStringLiteral("Давление: 101,3 кПа\n"
                             "Температура: 20,0\n"
                             "Нет: -\n"
                             "header: Шапка &Давл/&\n"
                             "[('Давление: ', False), ('101,3', False), (' кПа', False)]\n"
                             "[('Температура: ', False), ('20,0', False)]"));
}

// A template that cannot be used at all: one pane line with the caption, the file and the
// reason; no report is written, so no impulse says one was.
TEST_F(FailuresShown, AnInlineStringWorkbookIsRefusedWithItsReason) {
    copyTemplate("inline-strings.xlsx", QStringLiteral("C:\\work\\inline.xlsx"));
    write(QStringLiteral("C:\\work\\nozip.docx"), QStringLiteral("not a zip"));
    const struct {
        int type;
        const char* templ;
        const char* reason;
    } cases[] = {
        {4, "inline.xlsx", "no shared strings part"},
        {2, "nozip.docx", ""},   // the archive reader's own words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        pane.clear();
        setType(c.type);
        put(ID_TEMPLATE, Variant(QString::fromUtf8(c.templ)));
        saveAs(QStringLiteral("C:\\work\\refused"));
        sink->clear();
        pulse();
        waitForTheWorker();
        for (int i = 0; i < 100; ++i) processPending(1);   // an impulse would have come by now
        EXPECT_EQ(impulses(), 0);
        const QStringList shown = lines();
        ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
        // The full line reads caption, fixed text, file, reason, joined by colons. The file is
        // named by its real path on the mapped drive, not as C:\work.
        const QString prefix = caption() + QStringLiteral(": шаблон отчёта не прочитан: ") +
                               posix(QStringLiteral("C:\\work\\") + QString::fromUtf8(c.templ)) + QStringLiteral(": ");
        EXPECT_TRUE(shown[0].startsWith(prefix)) << shown[0].toStdString();
        const QString reason = shown[0].mid(prefix.size());
        EXPECT_FALSE(reason.trimmed().isEmpty());
        // An empty reason in the table means that any wording is accepted, as long as it is not
        // blank.
        if (*c.reason) EXPECT_EQ(reason.toStdString(), c.reason);
        // The part after the first dot is the extension, so inline.xlsx leads to a check for
        // refused.xlsx.
        EXPECT_FALSE(exists(QStringLiteral("C:\\work\\refused.") + QString::fromUtf8(c.templ).section(QLatin1Char('.'), 1)));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// An output that cannot be written (its folder is a file): one pane line naming the file and the
// system's reason, nothing written, no message box.
TEST_F(FailuresShown, AnUnwritableOutputIsNamed) {
    // A path below a regular file fails with ENOTDIR, so the folder can't be created and the file
    // can't be opened, whatever rights the test runs with.
    write(QStringLiteral("C:\\work\\blocker"), QStringLiteral("a file where the folder should be"));
    write(QStringLiteral("C:\\work\\t.txt"), QStringLiteral("&v/&"));
    copyTemplate("split-marker.docx", QStringLiteral("C:\\work\\t.docx"));
    const struct {
        int type;
        const char* templ;
        const char* output;
        int impulses;   // the text writer's impulse follows every report
    } cases[] = {
        {0, "t.txt", "C:\\work\\blocker\\rep.txt", 1},
        {2, "t.docx", "C:\\work\\blocker\\rep.docx", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        pane.clear();
        setType(c.type);
        put(ID_TEMPLATE, Variant(QString::fromUtf8(c.templ)));
        saveAs(QString::fromUtf8(c.output));
        sink->clear();
        pulse();
        waitForTheWorker();
        // For the text report the impulse ends the wait at once, so these rounds give the pane
        // line time to arrive; for the docx report they give a wrong impulse time to show up.
        for (int i = 0; i < 100; ++i) processPending(1);
        EXPECT_EQ(impulses(), c.impulses);
        const QStringList shown = lines();
        ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
        // strerror returns the system's text in the local 8-bit encoding, hence fromLocal8Bit.
        // Building the expected line from it keeps the test independent of the language of the
        // system messages.
        EXPECT_EQ(shown[0].toStdString(),
                  (caption() + QStringLiteral(": отчёт не записан: ") + posix(QString::fromUtf8(c.output)) +
                   QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOTDIR)))
                      .toStdString());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace

#include "test_report.moc"
