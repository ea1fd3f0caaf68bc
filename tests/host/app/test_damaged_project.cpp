// A project file with one damaged byte in a GUID, opened with Ctrl+O and saved
// with Ctrl+S by the user's keys on an X display of the test's own: what was
// read stays open, the pane says what was not read, and the file on disk is
// never replaced by the part that was read.
#include "user_hands.h"

#include <test_host.h>

#include <QFileInfo>
#include <QMainWindow>

using namespace kuv;
using namespace kuv::test;

namespace {

class NothingLost : public UserHandsTest {
public:
    void SetUp() override {
        UserHandsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        registerDemoModules();
    }
    QStringList paneLines(const QString& holding) const {
        QStringList out;
        for (const LogMessage& m : frame->log().messages())
            if (m.text.contains(holding)) out << m.text;
        return out;
    }
};

} // namespace

// The demo's 21 components (6 of them in both views) and 13 links; the reading takes the
// operate-view elements of the page first, then the design-view ones in file order.
TEST_F(NothingLost, AReadingStoppedByABadGuidNeverReplacesTheFile) {
    const QByteArray demo = readFile(QStringLiteral(KUV_EXAMPLES_DIR "/demo.kvx"));
    ASSERT_FALSE(demo.isEmpty());
    struct Case {
        const char* what;
        const char* line;    // the start of the damaged element's text in the file
        int guidByte;        // which character of its first GUID gets one bit flipped
        int lineNumber;
        const char* element;
        const char* notRead;
        int componentsLeft;  // components open after the read
    };
    const Case cases[] = {
        {"a design block's GUID", "<Component GUID=\"{50666C5C-97EC-43D1-A410-E3A943209AFC}\" ProgID=\"Kuv.Sum.1\"", 1, 21,
         "Component", "не прочитано компонентов: 5 из 21, соединений: 13 из 13", 16},
        {"the timer's GUID", "<Component GUID=\"{4856A5DE-F45E-4B1E-BA44-B4032E9CAE34}\" ProgID=\"Kuv.Timer.1\"", 0, 17,
         "Component", "не прочитано компонентов: 9 из 21, соединений: 13 из 13", 12},
        {"a link's host GUID",
         "<ConnectionLink firstCont_hostGUID=\"{5393C973-D2FE-4005-9242-425E8C161A53}\" firstContNum=\"3\"", 30, 30,
         "ConnectionLink", "не прочитано компонентов: 0 из 21, соединений: 11 из 13", 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = demo;
        const qsizetype at = damaged.indexOf(c.line);
        ASSERT_GE(at, 0);
        const qsizetype guid = damaged.indexOf('{', at) + 1 + c.guidByte;
        damaged[guid] = char(damaged[guid] ^ 0x40);
        ASSERT_EQ(damaged.left(at).count('\n') + 1, c.lineNumber);
        const QString file = path(QStringLiteral("damaged.kvx"));
        const QString other = path(QStringLiteral("other.kvx"));
        QFile::remove(other);
        ASSERT_TRUE(writeFile(file, damaged));

        ASSERT_NO_FATAL_FAILURE(startFrame());
        int saveDialogs = 0;
        QString saveAnswer;    // the save dialog cancelled
        frame->chooseFile = [&](bool save, const QString&, const QString&) {
            if (!save) return file;
            ++saveDialogs;
            return saveAnswer;
        };
        pageKey(QStringLiteral("ctrl+o"));
        ASSERT_TRUE(pumpUntil([&] { return !paneLines(QStringLiteral("чтение проекта прервано")).isEmpty(); }, 5000));
        pump(200);
        std::int32_t open = 0;
        for (const ComponentInfo& r : frame->common().m_components) open += r.control ? 1 : 0;
        EXPECT_EQ(open, c.componentsLeft) << "what was read stays open";

        const QStringList lines = paneLines(QStringLiteral("чтение проекта прервано"));
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        const QString& line = lines.front();
        EXPECT_TRUE(line.contains(file + QStringLiteral(", строка ") + QString::number(c.lineNumber) +
                                  QStringLiteral(", элемент ") + QLatin1String(c.element)))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.notRead))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("сохраняется только под новым именем"))) << line.toStdString();

        // Ctrl+S asks for a name, as often as the user cancels; the file stays as it was.
        pageKey(QStringLiteral("ctrl+s"));
        EXPECT_TRUE(pumpUntil([&] { return saveDialogs == 1; }, 2000)) << "Ctrl+S asks for a new name";
        pageKey(QStringLiteral("ctrl+s"));
        EXPECT_TRUE(pumpUntil([&] { return saveDialogs == 2; }, 2000)) << "and asks again";
        pump(200);
        EXPECT_EQ(readFile(file), damaged) << "the damaged file is unchanged";

        // A name chosen: the project goes there, and later saves follow it.
        saveAnswer = other;
        pageKey(QStringLiteral("ctrl+s"));
        EXPECT_TRUE(pumpUntil([&] { return QFileInfo::exists(other); }, 3000));
        ASSERT_TRUE(writeFile(other, "-"));
        pageKey(QStringLiteral("ctrl+s"));
        EXPECT_TRUE(pumpUntil([&] { return readFile(other) != "-"; }, 3000));
        EXPECT_EQ(saveDialogs, 3);
        EXPECT_EQ(readFile(file), damaged) << "the damaged file is unchanged";
        frame->OnClose();
    }
}

// A file that is not a project, chosen with Ctrl+O while a new page holds a block: the pane says so and
// the page and its block stay.
TEST_F(NothingLost, AFileThatIsNotAProjectLeavesTheOpenProject) {
    const QString foreign = path(QStringLiteral("foreign.kvx"));
    ASSERT_NO_FATAL_FAILURE(startFrame());
    ASSERT_TRUE(newPage());
    const std::int32_t sum = place(QStringLiteral("Сложение"), {120, 120});
    ASSERT_GE(sum, 0);
    frame->chooseFile = [&](bool save, const QString&, const QString&) { return save ? QString() : foreign; };
    int n = 0;
    for (const QByteArray text : {QByteArray("<html><body/></html>"), QByteArray("<Project/>")}) {
        SCOPED_TRACE(text.constData());
        ASSERT_TRUE(writeFile(foreign, text));
        pageKey(QStringLiteral("ctrl+o"));
        EXPECT_TRUE(pumpUntil([&] { return paneLines(QStringLiteral("файл не является проектом")).size() == n + 1; }, 3000));
        pump(200);
        ++n;
        const QStringList lines = paneLines(QStringLiteral("файл не является проектом"));
        ASSERT_EQ(lines.size(), n);
        EXPECT_TRUE(lines.back().startsWith(QStringLiteral("Ошибка открытия файла проекта: ") + foreign))
            << lines.back().toStdString();
        EXPECT_EQ(frame->common().m_pages.size(), 1u) << "the page stays";
        EXPECT_EQ(records(QStringLiteral("Kuv.Sum.1")), std::vector<std::int32_t>{sum}) << "and its block";
        EXPECT_TRUE(frame->common().m_projectPath.isEmpty());
    }
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
}
