// The report component's Word 97 and Excel 97 reports: a .doc template through
// the word processor's scripts and the RTF fill, an .xls template filled in
// process, both written into a folder whose name holds a quote and read back
// by LibreOffice and xlrd; the clipboard insertion into both; a template that
// is no workbook.
#include <component_rig.h>
#include <test_peers.h>

#include <KuvFile.h>
#include <MSFlexGrid.h>
#include <OfficeConvert.h>
#include <Spreadsheet.h>
#include <WordProcessor.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/settings.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

// Dispatch ids of the report's members, which the tests address by number. ID_PASTE is a method
// and goes through host.call(); the others are properties set with put().
enum : DISPID { ID_PASTE = 1, ID_TEMPLATE = 3, ID_SHOW = 4, ID_REPLACE = 5, ID_TYPE = 10, ID_BUFFERVAR = 11 };

// The arguments go to the interpreter as a list, with no shell between, so a path holding a quote
// reaches sys.argv[1] unchanged. The wait blocks this thread for up to 60 seconds and handles no
// events. A timeout or a non-zero exit is recorded without ending the test, and whatever was
// printed is still returned.
QString runPython(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// LibreOffice turns the document into plain text; the filter asks for UTF-8 so that the Cyrillic
// values can be compared after fromUtf8. A failed conversion is recorded without ending the test.
QString officeText(const QString& path) {
    QByteArray out;
    office::ConvertError e;
    EXPECT_TRUE(office::convertFile(path, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"), &out, &e))
        << e.text.toStdString();
    return QString::fromUtf8(out);
}

// Every cell of the first sheet as "row,col=value" lines.
QString xlsCells(const QString& path) {
    // Rows and columns count from 0 and empty cells are skipped. xlrd returns numeric cells as
    // floats, so a 42 in the sheet prints as "1,1=42.0", while a text cell prints as it is.
    return runPython(QStringLiteral("import sys, xlrd\n"
                                    "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                    "for r in range(s.nrows):\n"
                                    "    for c in range(s.ncols):\n"
                                    "        v = s.cell_value(r, c)\n"
                                    "        if v != '': print('%d,%d=%s' % (r, c, v))\n"),
                     {path});
}

// Links a variable list to a report and a probe to the report's output. A test writes a template,
// sets type and template, sends the variables with sendLines(), names the output with saveAs(),
// then starts the report with pulse() and reads the outcome from impulses(), messages and the
// written file.
class LegacyReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The stand-ins serve their ProgIDs once their libraries are loaded.
        (void)word::WordProcessorServer::liveCount();
        (void)excel::SpreadsheetServer::classId();
        registerComponentModule(QStringLiteral("KuvReport"));
        flexgrid::registerFlexGridControl();
        registerComponentModule(QStringLiteral("KuvVariableList"));
        // Drive C is the temporary directory, so "C:\work\t.doc" is the file work/t.doc in it, and
        // posix() gives the path for Qt and Python. The mapping has to stand before the current
        // directory is set to a path on that drive.
        Settings::instance().writeString(QStringLiteral("Kuv\\KuvView\\Drives"), QStringLiteral("C"), m_drive.path());
        // The quote in the folder name makes each output path one that would end a script string
        // early if it were inserted as it stands.
        QDir().mkpath(m_drive.path() + QStringLiteral("/work/q\"d"));
        ASSERT_TRUE(setWinCurrentDirectory(QStringLiteral("C:\\work")));
        // Each message box is answered at once and its text kept, so a test can require that none
        // appeared, or exactly which one did.
        setMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            messages << r.text;
            return IDOK;
        });
        setModalDialogAnswerer([](QDialog&, const ModalDialogRequest&) { return int(QDialog::Rejected); });
        report = &host.create(QStringLiteral("Kuv.Report.1"), true);
        sink = withProbe(host, *report, {{6, 4}, {3, 2}}).sink;
        list = &host.create(QStringLiteral("Kuv.VariableList.1"), true);
        host.link(*list, 2, *report, 1);
    }
    // The message answerer captures this fixture, so it has to be taken out before the fixture is
    // destroyed. The current directory is reset because it lies in the temporary drive, which goes
    // away with m_drive.
    void TearDown() override {
        setModalDialogAnswerer(nullptr);
        setMessageBoxAnswerer(nullptr);
        setFileDialogAnswerer(nullptr);
        setWinCurrentDirectory(QString());
    }
    // One variable per line, as "&name", a tab and the value; a value in quotes is taken as text.
    // The list must be in run mode before method 1 sends the lines. The ASSERTs here leave only
    // this helper, not the test that called it.
    void sendLines(const QString& text) {
        ASSERT_EQ(host.put(*list, 2, Variant(text)), S_OK);
        host.runMode(*list, true);
        ASSERT_EQ(host.call(*list, 1, {}), S_OK);
    }
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*report, id, v), S_OK); }
    void setType(const char* text) { put(ID_TYPE, Variant(QString::fromUtf8(text))); }
    // The answer stays in force until the next saveAs(), so it has to be set before the pulse
    // whose report it names. The path is captured by value and outlives the caller's string.
    void saveAs(const QString& path) {
        setFileDialogAnswerer([path](const FileDialogRequest&) -> std::optional<QString> { return path; });
    }
    void pulse() { sendWord(*report, 3, 1, VT_KUV_LONG); }
    // Counts the ones received from pin 4 since the test began. The count is not reset between
    // reports, so a test's second report is awaited with waitForImpulses(2).
    int impulses() const {
        int n = 0;
        for (const Received& r : sink->received)
            if (r.pin == 4 && r.value == 1) ++n;
        return n;
    }
    QString posix(const QString& win) const { return toPosix(win); }
    // The .doc report is written on its worker: its impulse comes when the file is there.
    void waitForImpulses(int n) {
        // Events have to be processed here, since the worker's result reaches the probe through
        // this thread. 60000 rounds of at least 1 ms give it a minute or more. Running out of
        // rounds is no failure in itself, so the caller checks impulses() afterwards.
        for (int i = 0; i < 60000 && impulses() < n; ++i) {
            processPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Declared first and so destroyed last: the directory is removed only after the host and its
    // components are gone.
    QTemporaryDir m_drive;
    TestHost host;
    // The host creates the components; these pointers only refer to them and are set in SetUp().
    TestHost::Component* report = nullptr;
    TestHost::Component* list = nullptr;
    Probe* sink = nullptr;
    QStringList messages;
};

} // namespace

// The .doc report: the template saved as RTF by the word processor, the values
// filled there, the clipboard marker kept and filled by the closing script, the
// report saved as a Word 97 file; then the clipboard into a marker left over.
TEST_F(LegacyReport, DocReportThroughTheWordProcessor) {
    ASSERT_TRUE(office::officeInstalled()) << "LibreOffice belongs to the set-up";
    const QString docx = posix(QStringLiteral("C:\\work\\t.docx"));
    // Three markers for three fates: "title" is filled from the variable list, "clip" is named as
    // the clipboard's marker, and "later" has no value. python-docx writes only .docx, so the Word
    // 97 template is made from it by a conversion.
    runPython(QStringLiteral("import sys, docx\n"
                             "d = docx.Document()\n"
                             "d.add_paragraph('Title &title/& here')\n"
                             "d.add_paragraph('Clip: &clip/& end')\n"
                             "d.add_paragraph('Later &later/& end')\n"
                             "d.save(sys.argv[1])\n"),
              {docx});
    QByteArray doc;
    office::ConvertError e;
    ASSERT_TRUE(office::convertFile(docx, QStringLiteral("doc:MS Word 97"), QStringLiteral("doc"), &doc, &e))
        << e.text.toStdString();
    QFile templ(posix(QStringLiteral("C:\\work\\t.doc")));
    ASSERT_TRUE(templ.open(QIODevice::WriteOnly));
    templ.write(doc);
    templ.close();
    QFile::remove(docx);

    setType("Microsoft Word (.doc)");
    put(ID_TEMPLATE, Variant(QStringLiteral("t.doc")));
    put(ID_BUFFERVAR, Variant(QStringLiteral("clip")));
    sendLines(QStringLiteral("&title\t\"Привет\"\n"));
    // Set before the pulse, since the closing script takes the clipboard's contents while the
    // report is being written.
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
    const QString out = QStringLiteral("C:\\work\\q\"d\\rep.doc");
    saveAs(out);
    pulse();
    waitForImpulses(1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(impulses(), 1);
    QFile written(posix(out));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(4).startsWith("\xD0\xCF\x11\xE0")) << "a Word 97 compound file";
    written.close();
    QString text = officeText(posix(out));
    EXPECT_TRUE(text.contains(QStringLiteral("Title Привет here"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Clip: PASTED end"))) << text.toStdString();
    // Replace has not been switched on, so a marker without a value stays in the text; the paste
    // below needs it.
    EXPECT_TRUE(text.contains(QStringLiteral("Later &later/& end"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(posix(QStringLiteral("C:\\work\\t.rtf")))) << "the RTF copy is removed";
    // No word processor object may outlive the report that started it.
    EXPECT_EQ(word::WordProcessorServer::liveCount(), 0);

    // The clipboard into the report at a marker the fill left.
    QGuiApplication::clipboard()->setText(QStringLiteral("LATER"));
    // The marker is named without its "&" and "/&". The call names no file: it works on the report
    // just written, and the file is read again straight after the call returns.
    ASSERT_EQ(host.call(*report, ID_PASTE, {Variant(QStringLiteral("later"))}), S_OK);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    text = officeText(posix(out));
    EXPECT_TRUE(text.contains(QStringLiteral("Later LATER end"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Title Привет here"))) << text.toStdString();

    // With Replace on every leftover marker becomes "-" but the clipboard's, which takes the clipboard.
    put(ID_REPLACE, Variant(true));
    QGuiApplication::clipboard()->setText(QStringLiteral("AGAIN"));
    const QString second = QStringLiteral("C:\\work\\q\"d\\second.doc");
    saveAs(second);
    pulse();
    waitForImpulses(2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(impulses(), 2);
    text = officeText(posix(second));
    EXPECT_TRUE(text.contains(QStringLiteral("Clip: AGAIN end"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Later - end"))) << text.toStdString();
    // The variable lines were sent once, before the first report; the value recorded then fills
    // the second one as well.
    EXPECT_TRUE(text.contains(QStringLiteral("Title Привет here"))) << text.toStdString();
}

// The .xls report: filled in process, leftover markers removed (a text with
// "&&" keeps its own), numbers untouched; a template that is no workbook writes
// nothing, logs a line and sends no impulse.
TEST_F(LegacyReport, XlsReportFilledInProcess) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(KUV_COMPOUND_FIXTURES "/template.xls"), posix(QStringLiteral("C:\\work\\t.xls"))));
    // QFile::copy carries over the source's permissions, so a read-only fixture would give a
    // read-only template; the copy is made writable for its owner.
    QFile::setPermissions(posix(QStringLiteral("C:\\work\\t.xls")), QFile::ReadOwner | QFile::WriteOwner);
    setType("Microsoft Excel (.xls/.xlsm)");
    put(ID_TEMPLATE, Variant(QStringLiteral("t.xls")));
    put(ID_REPLACE, Variant(true));
    // The quotes make 21,5 a text, so its comma reaches the cell unchanged, whatever the number
    // format is.
    sendLines(QStringLiteral("&temp\t\"21,5\"\n&x\t\"X\"\n&name\t\"Имя\"\n"));
    const QString out = QStringLiteral("C:\\work\\q\"d\\rep.xls");
    saveAs(out);
    pulse();
    waitForImpulses(1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(impulses(), 1);
    const QString cells = xlsCells(posix(out));
    // The line end added to each expected text fixes where the value stops: "1,0=A X B" would
    // otherwise also match a cell holding more after the B. Cell 6,0 holds "&gone/&" in the
    // template, as the run without Replace shows below, and becomes "-" here.
    for (const char* expected : {"0,0=Температура: 21,5 °C", "0,1=3.25", "1,0=A X B", "1,1=42.0", "2,0=a&&b 21,5",
                                 "3,0=Имя", "4,0=21,521,5 и Имя", "5,3=без маркеров", "6,0=-"})
        EXPECT_TRUE(cells.contains(QString::fromUtf8(expected) + QLatin1Char('\n')))
            << expected << "\n" << cells.toStdString();

    // The clipboard into the report at a marker: the spreadsheet's script.
    put(ID_REPLACE, Variant(false));
    const QString kept = QStringLiteral("C:\\work\\q\"d\\kept.xls");
    saveAs(kept);
    pulse();
    // No wait is needed: an .xls is filled on the calling thread, so its impulse has arrived when
    // pulse() returns.
    ASSERT_EQ(impulses(), 2);
    EXPECT_TRUE(xlsCells(posix(kept)).contains(QStringLiteral("6,0=&gone/&\n")));
    QGuiApplication::clipboard()->setText(QStringLiteral("77"));
    ASSERT_EQ(host.call(*report, ID_PASTE, {Variant(QStringLiteral("gone"))}), S_OK);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const QString pasted = xlsCells(posix(kept));
    // Compared without a line end, because the pasted 77 may be stored as a text, printed "77", or
    // as a number, printed "77.0".
    EXPECT_TRUE(pasted.contains(QStringLiteral("6,0=77"))) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains(QStringLiteral("1,0=A X B"))) << pasted.toStdString();

    // No workbook: nothing written, no impulse, a line in the message log.
    clearEventLog();
    QFile bad(posix(QStringLiteral("C:\\work\\bad.xls")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a workbook");
    bad.close();
    put(ID_TEMPLATE, Variant(QStringLiteral("bad.xls")));
    saveAs(QStringLiteral("C:\\work\\bad-out.xls"));
    pulse();
    // Still the two impulses of the earlier reports: the failed one adds none.
    EXPECT_EQ(impulses(), 2);
    EXPECT_FALSE(QFile::exists(posix(QStringLiteral("C:\\work\\bad-out.xls"))));
    const std::vector<EventLogRecord> log = eventLogRecords(QStringLiteral("KuvReport"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().strings.join(QLatin1Char(' ')).contains(QStringLiteral("bad.xls")));
}

// An .xlsm template goes through the spreadsheet's script: filled, leftover
// markers removed, saved as a workbook under the output name.
TEST_F(LegacyReport, XlsmReportThroughTheSpreadsheet) {
    const QString templ = posix(QStringLiteral("C:\\work\\t.xlsm"));
    // A1 has a marker inside a text, B1 a number that must stay a number, A2 a marker without a
    // value, A3 a "&&" that is no marker, and A4 the same marker twice.
    runPython(QStringLiteral("import sys, openpyxl\n"
                             "wb = openpyxl.Workbook()\n"
                             "ws = wb.active\n"
                             "ws['A1'] = 'T &temp/& C'\n"
                             "ws['B1'] = 5\n"
                             "ws['A2'] = '&gone/&'\n"
                             "ws['A3'] = 'a&&b &x/&'\n"
                             "ws['A4'] = '&x/& and &x/&'\n"
                             "wb.save(sys.argv[1])\n"),
              {templ});
    setType("Microsoft Excel (.xls/.xlsm)");
    put(ID_TEMPLATE, Variant(QStringLiteral("t.xlsm")));
    put(ID_REPLACE, Variant(true));
    sendLines(QStringLiteral("&temp\t\"21,5\"\n&x\t\"X\"\n"));
    // A folder name that would be code if its quotes were not doubled.
    ASSERT_TRUE(QDir().mkpath(posix(QStringLiteral("C:\\work\\q\" & Err.Raise(5) & \"d"))));
    // Inserted unchanged between quotes, this path would end its string after q, evaluate
    // Err.Raise(5) and join the rest to the result. With each quote doubled the whole path remains
    // one string.
    const QString out = QStringLiteral("C:\\work\\q\" & Err.Raise(5) & \"d\\rep.xlsm");
    saveAs(out);
    pulse();
    waitForImpulses(1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(impulses(), 1);
    const QString cells = runPython(QStringLiteral("import sys, openpyxl\n"
                                                   "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                                   "for a in ('A1', 'B1', 'A2', 'A3', 'A4'): print(a, ws[a].value)\n"),
                                    {posix(out)});
    // The whole output is compared, so B1 has to read back as the integer 5, and A2, which had no
    // value, as "-".
    EXPECT_EQ(cells, QStringLiteral("A1 T 21,5 C\nB1 5\nA2 -\nA3 a&&b X\nA4 X and X\n"));

    // A template the spreadsheet cannot open: its error shown, a log line, nothing written, no impulse.
    clearEventLog();
    QFile bad(posix(QStringLiteral("C:\\work\\bad.xlsm")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a package");
    bad.close();
    put(ID_TEMPLATE, Variant(QStringLiteral("bad.xlsm")));
    saveAs(QStringLiteral("C:\\work\\bad-out.xlsm"));
    messages.clear();
    pulse();
    // Here the user sees one message besides the log line. The checks follow the pulse directly,
    // so the error has to be reported before pulse() returns.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(impulses(), 1);
    EXPECT_FALSE(QFile::exists(posix(QStringLiteral("C:\\work\\bad-out.xlsm"))));
    const std::vector<EventLogRecord> log = eventLogRecords(QStringLiteral("KuvReport"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().strings.join(QLatin1Char(' ')).contains(QStringLiteral("bad.xlsm")));
}

// A missing template: the message, nothing written, and the report's impulse as every finished writer sends.
TEST_F(LegacyReport, MissingTemplatesWriteNothing) {
    // One case for each way of writing: the .xls filled in process, the .xlsm through the
    // spreadsheet and the .doc on its worker. Both Excel cases share a type, and the template's
    // extension tells them apart.
    const struct {
        const char* type;
        const char* templ;
        const char* out;
    } cases[] = {{"Microsoft Excel (.xls/.xlsm)", "absent.xls", "C:\\work\\none.xls"},
                 {"Microsoft Excel (.xls/.xlsm)", "absent.xlsm", "C:\\work\\none.xlsm"},
                 {"Microsoft Word (.doc)", "absent.doc", "C:\\work\\none.doc"}};
    int pulses = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        setType(c.type);
        put(ID_TEMPLATE, Variant(QString::fromUtf8(c.templ)));
        saveAs(QString::fromUtf8(c.out));
        messages.clear();
        pulse();
        // Comparing the whole list also rules out a second message. Nothing is waited for, even
        // for the .doc, so the missing template has to be noticed before any work goes to the
        // worker.
        EXPECT_EQ(messages, QStringList{QStringLiteral("Шаблон не существует")});
        EXPECT_EQ(impulses(), ++pulses);
        EXPECT_FALSE(QFile::exists(posix(QString::fromUtf8(c.out))));
    }
}

// Records what the report asks the desktop to open.
class DocOpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through Qt's meta-object system, so this slot and the string "open" given to
    // setUrlHandler have to change together; a mismatch shows only at run time.
    void open(const QUrl& url) { urls << url; }
};

namespace {
// Adds a handler for file URLs, so that a report asked to show its result is recorded in opened
// instead of starting a desktop application.
class FailuresShown : public LegacyReport {
protected:
    void SetUp() override {
        LegacyReport::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    }
    void TearDown() override {
        // Qt keeps a pointer to opened, so the handler is removed before that member is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        LegacyReport::TearDown();
    }
    DocOpenRecorder opened;
};
} // namespace

// The .doc report's conversions run on its worker: a timer on the window thread keeps firing
// meanwhile; two reports asked for one after another are written in that order, and each
// impulse comes when its file is there.
TEST_F(FailuresShown, TheDocReportLeavesTheWindowThreadFree) {
    if (!office::officeInstalled()) KUV_PEER_MISSING("LibreOffice (apt-get install libreoffice-writer)");
    QByteArray doc;
    office::ConvertError e;
    ASSERT_TRUE(office::convertFile(QStringLiteral(KUV_REPORT_TEMPLATES "/split-marker.docx"),
                                    QStringLiteral("doc:MS Word 97"), QStringLiteral("doc"), &doc, &e))
        << e.text.toStdString();
    QFile templ(posix(QStringLiteral("C:\\work\\split.doc")));
    ASSERT_TRUE(templ.open(QIODevice::WriteOnly));
    templ.write(doc);
    templ.close();
    setType("Microsoft Word (.doc)");
    put(ID_TEMPLATE, Variant(QStringLiteral("split.doc")));
    put(ID_SHOW, Variant(true));
    sendLines(QStringLiteral("&Давл\t\"101,3\"\n&Темп\t\"20\"\n"));

    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    qint64 lastTick = 0, longestGap = 0;
    QTimer timer;
    timer.setInterval(20);
    // Runs on this thread from processPending(), so the counters need no lock. The gap is the time
    // since the previous tick, and for the first tick the time since the clock started; a blocked
    // window thread shows up as one long gap.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    timer.start();
    const QString outputs[2] = {QStringLiteral("C:\\work\\q\"d\\first.doc"), QStringLiteral("C:\\work\\q\"d\\second.doc")};
    saveAs(outputs[0]);
    pulse();
    // The answer is changed right after the first pulse returns, so the first report must already
    // have taken its name by then, or both would go to second.doc.
    saveAs(outputs[1]);
    pulse();
    const qint64 handedOver = clock.elapsed();
    bool writtenBeforeImpulse[2] = {false, false};
    int seen = 0;
    while (seen < 2 && clock.elapsed() < 120000) {
        processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Both files are looked up after the events of this round were handled. The first impulse
        // counts as right only if first.doc exists and second.doc does not yet, the second if
        // second.doc exists. Two impulses arriving in the same round therefore fail the first
        // check.
        const bool firstThere = QFile::exists(posix(outputs[0])), secondThere = QFile::exists(posix(outputs[1]));
        for (; seen < impulses() && seen < 2; ++seen)
            writtenBeforeImpulse[seen] = seen == 0 ? firstThere && !secondThere : secondThere;
    }
    const qint64 total = clock.elapsed();
    timer.stop();
    ASSERT_EQ(impulses(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(writtenBeforeImpulse[0]) << "the first report's impulse comes with its file, before the second's";
    EXPECT_TRUE(writtenBeforeImpulse[1]) << "the second report's impulse comes with its file";
    EXPECT_LT(handedOver, 1500) << "the window thread handed both reports over";
    // Guards the checks around it: if the conversions were over almost at once, an unbroken timer
    // would prove nothing about the worker.
    EXPECT_GT(total, handedOver + 1000) << "the conversions took their time on the worker";
    EXPECT_LT(longestGap, 1000) << "the timer kept firing";
    // Asks for more than a quarter of the ticks a 20 ms timer could give: for a total of 4000 ms
    // that is 200 possible ticks, so more than 50 are needed.
    EXPECT_GT(ticks, int(total / 20 / 4));
    for (const QString& out : outputs) {
        const QString text = officeText(posix(out));
        EXPECT_TRUE(text.contains(QStringLiteral("Давление: 101,3 кПа"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Температура: 20"))) << text.toStdString();
    }
    // Each written report opens its own file.
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(posix(outputs[0])), QUrl::fromLocalFile(posix(outputs[1]))}));
    EXPECT_EQ(word::WordProcessorServer::liveCount(), 0);
}

#include "test_report_legacy.moc"
