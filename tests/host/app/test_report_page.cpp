// The example examples/report.kvx: a timer's beat counts up a counter whose
// value the report records; the push button "Записать отчёт" writes a text
// report from examples/report-template.txt into the file the user chooses and
// shows it. The test opens the example, runs it on the stepped server clock,
// presses the button, checks the written report and writes the page as
// report-page.png into the build folder. With KUV_WRITE_EXAMPLES=<folder> the
// example is built through the frame and written there instead.
#include "app_fixture.h"

#include <Flux.h>

#include <test_host.h>

#include <kuv/commdlg.h>
#include <kuv/control.h>
#include <kuv/paths.h>
#include <kuv/window.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

// Records what the report asks the desktop to open.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

namespace {

const char* const kModules[] = {"KuvTimer", "KuvIncrement", "KuvReport", "KuvPush", "KuvStdLabelText", "KuvTable"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/report.kvx"); }

const QRect kTitle(20, 10, 560, 30), kDigits(20, 60, 200, 44), kPush(260, 60, 200, 44);

class ReportPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Отчёт"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 600, 140};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kTitle, "Отчёт по кнопке: F5, затем «Записать отчёт»", 14);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        const std::int32_t timer = block("Kuv.Timer.1", "Таймер", {40, 60});
        putProperty(control(timer), 3, 1.0f);
        putProperty(control(timer), 2, std::int32_t(1));
        const std::int32_t counter = block("Kuv.Increment.1", "Счётчик", {190, 60});
        set(counter, QStringLiteral("sHelpString"), Variant(QStringLiteral("счёт")));   // the value's name in the report
        const std::int32_t digits = shown("Kuv.TableCtrl.1", "Счёт", {340, 60}, kDigits);
        const std::int32_t push = shown("Kuv.Push.1", "Записать отчёт", {40, 200}, kPush);
        set(push, QStringLiteral("Текст во включенном состоянии"), Variant(QStringLiteral("Запись отчёта")));
        set(push, QStringLiteral("Текст в выключенном состоянии"), Variant(QStringLiteral("Записать отчёт")));
        const std::int32_t report = block("Kuv.Report.1", "Отчет", {340, 200});
        set(report, QStringLiteral("FileTemplateName"), Variant(QStringLiteral("report-template.txt")));
        set(report, QStringLiteral("Precision"), Variant(std::int32_t(0)));
        set(report, QStringLiteral("Show"), Variant(true));
        link(timer, 2, counter, 2);
        link(counter, 3, digits, 1);
        link(counter, 3, report, 1);
        link(push, 1, report, 3);
    }

    // A click on the operator view's "Записать отчёт" button.
    void pressWrite() {
        const HWND push = windowOf("Записать отчёт");
        ASSERT_TRUE(push);
        SendMessage(push, WM_MOUSEMOVE, 0, MAKELPARAM(50, 15));
        SendMessage(push, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 15));
        SendMessage(push, WM_LBUTTONUP, 0, MAKELPARAM(50, 15));
        pump(60);
    }
};

} // namespace

TEST_F(ReportPage, Write) {
    if (!writeExample("report.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(ReportPage, TheButtonWritesTheCountIntoTheTextReport) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString file = out.filePath(QStringLiteral("Отчет.txt"));
    OpenRecorder opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    flux::FluxServer& server = flux::FluxServer::instance();
    // The user takes two seconds over the save dialog; the count goes on meanwhile.
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> {
        for (int i = 0; i < 2; ++i) {
            server.advance(1.0);
            pump(60);
        }
        return toWindows(file);
    });
    openCleanly(examplePath());

    server.setClock(flux::FluxClock::Stepped);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    for (int i = 0; i < 3; ++i) {
        server.advance(1.0);
        pump(60);
    }
    const std::int32_t digits = recordOf(QStringLiteral("Счёт"), true);
    ASSERT_GE(digits, 0);
    Variant count;
    getProperty(frame->common().GetLiveComponentWnd(digits), 2, &count);
    ASSERT_GE(count.toFloat(), 1.0f);

    ASSERT_NO_FATAL_FAILURE(pressWrite());
    // The report takes the count when the dialog is confirmed.
    Variant confirmed;
    getProperty(frame->common().GetLiveComponentWnd(digits), 2, &confirmed);
    EXPECT_EQ(confirmed.toFloat(), count.toFloat() + 2);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("Отчёт о счёте\nСчёт: %1\n").arg(int(confirmed.toFloat())));

    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(file));

    frame->widget()->resize(700, 300);
    frame->widget()->show();
    pump(30);
    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("report-page.png"))));

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    setFileDialogAnswerer(nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(boxes().empty());
    server.setClock(flux::FluxClock::RealTime);
}

// Without a program that opens the written report (no xdg-open, no browser) the report is
// written and the message pane says why it was not opened; nothing stops the run.
TEST_F(ReportPage, WithoutAProgramToOpenTheReportThePaneSaysSo) {
    QTemporaryDir out, noPrograms;
    ASSERT_TRUE(out.isValid() && noPrograms.isValid());
    const QString file = out.filePath(QStringLiteral("Отчет.txt"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", noPrograms.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> { return toWindows(file); });
    openCleanly(examplePath());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    ASSERT_NO_FATAL_FAILURE(pressWrite());
    qputenv("PATH", path);
    setFileDialogAnswerer(nullptr);
    EXPECT_TRUE(QFile::exists(file));
    QStringList lines;
    for (const LogMessage& m : frame->log().messages()) lines << m.text;
    const QStringList said = lines.filter(QStringLiteral("не открыт"));
    ASSERT_EQ(said.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Отчет: "))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QDir::cleanPath(file))) << said[0].toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("xdg-open"))) << said[0].toStdString();
    EXPECT_TRUE(frame->isRunning());
    EXPECT_TRUE(boxes().empty());
    frame->OnCommand(ID_RUN_STOP);
}

#include "test_report_page.moc"
