// Values of a project file that the types cannot hold: each is taken by one
// rule (the nearest value the type holds, or refused) with one pane line, and
// what was taken is what the next save writes and the next read takes again.
// Files that are not projects are refused; a project is known by its first tag.
#include "host_fixture.h"

#include <hostcore/HostStrings.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kSum = "{1C30490E-196E-488E-AC59-53E09CFB7672}";
const char* const kTyped = "{5B0E7A51-3C2D-4E8F-9A61-7D2C4B1E0A01}";
// Instance ids, as opposed to the class ids above. A link names its two ends by them.
const char* const G1 = "{0A000000-0000-4000-8000-000000000001}";
const char* const G2 = "{0A000000-0000-4000-8000-000000000002}";

// Wraps the parts in a project with a single page. The page's name is fixed because it comes back
// in the expected pane lines, and a part left out gives an empty section.
QByteArray project(const QByteArray& pageAttributes, const QByteArray& components, const QByteArray& links = {},
                   const QByteArray& configuration = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.2\"><Page name=\"Страница\" " +
           pageAttributes + ">" + components + "</Page><Connections>" + links + "</Connections><Configuration>" +
           configuration + "</Configuration></Project>";
}

QByteArray typed(const QByteArray& attributes) {
    return QByteArray("<Component GUID=\"") + G1 + "\" ProgID=\"Kuv.TestTyped.1\" CLSID=\"" + kTyped +
           "\" IsOperatorView=\"True\" " + attributes + "/>";
}

// Two components with the ids that linkOf uses, so both ends of a link exist and only the contact
// number can be the reason to refuse it.
QByteArray sums() {
    QByteArray out;
    for (const char* g : {G1, G2})
        out += QByteArray("<Component GUID=\"") + g + "\" ProgID=\"Kuv.Sum.1\" CLSID=\"" + kSum + "\" IsOperatorView=\"False\"/>";
    return out;
}

// The contact numbers are text, so a case can write any number it likes into the file.
QByteArray linkOf(const char* first, const char* second) {
    return QByteArray("<ConnectionLink firstCont_hostGUID=\"") + G1 + "\" firstContNum=\"" + first +
           "\" secondCont_hostGUID=\"" + G2 + "\" secondContNum=\"" + second + "\"/>";
}

class NothingLost : public HostCoreTest {
protected:
    // Returns the bytes as they are on disk, so a test compares what was written and not what is
    // in memory.
    QByteArray saved(const QString& name) {
        const QString p = path(name);
        EXPECT_TRUE(file->SaveProject(p));
        return readFile(p);
    }
    QStringList logged() const {
        QStringList out;
        for (const auto& l : services->log) out << l.text;
        return out;
    }
};

} // namespace

TEST_F(NothingLost, NumbersTheTypesCannotHoldAreTakenByOneRuleAndSavedAsTaken) {
    struct Case {
        const char* what;
        QByteArray file;
        const char* written;    // in the saved file ("!" first: must not be there)
        const char* line;       // the one pane line's end
    };
    // The same value as 1e23 but in plain digits, so both spellings of a number too large for 64
    // bits are covered.
    const QByteArray tooBig = "100000000000000000000000";
    // Numbers go to the nearer end of the type's range: -40000 for a short becomes -32768. NaN has
    // no nearest value, so it is not applied and 0 is saved. A link with a bad contact number is
    // dropped whole, since another number would connect something else.
    const Case cases[] = {
        {"a width of 1e23", project({}, typed("Width=\"1e23\"")), "Width=\"16777216\"",
         "Width = \"1e23\": число вне допустимых значений, взято ближайшее 16777216"},
        {"a height of 24 digits", project({}, typed("height=\"" + tooBig + "\"")), "height=\"16777216\"",
         "взято ближайшее 16777216"},
        {"a page right edge of 1e23", project("Right=\"1e23\"", typed({})), "Right=\"16777216\"",
         "Страница Страница: Right = \"1e23\": число вне допустимых значений, взято ближайшее 16777216"},
        {"a long of 1e23", project({}, typed("LongValue=\"1e23\"")), "LongValue=\"2147483647\"", "взято ближайшее 2147483647"},
        {"a short of 24 digits", project({}, typed("ShortValue=\"" + tooBig + "\"")), "ShortValue=\"32767\"",
         "взято ближайшее 32767"},
        {"a short below its range", project({}, typed("ShortValue=\"-40000\"")), "ShortValue=\"-32768\"",
         "взято ближайшее -32768"},
        {"a word of 70000", project({}, typed("WordValue=\"70000\"")), "WordValue=\"65535\"", "взято ближайшее 65535"},
        {"a 64-bit value of 1e30", project({}, typed("Big=\"1e30\"")), "Big=\"9223372036854775807\"",
         "взято ближайшее 9223372036854775807"},
        {"a float of 1e308", project({}, typed("FloatValue=\"1e308\"")), "FloatValue=\"3.4028235e+38\"",
         "взято ближайшее 3.4028235e+38"},
        {"a float of -inf", project({}, typed("FloatValue=\"-inf\"")), "FloatValue=\"-3.4028235e+38\"",
         "взято ближайшее -3.4028235e+38"},
        {"a double of 1e400", project({}, typed("DoubleValue=\"1e400\"")), "DoubleValue=\"1.7976931348623157e+308\"",
         "взято ближайшее 1.7976931348623157e+308"},
        {"a float of nan", project({}, typed("FloatValue=\"nan\"")), "FloatValue=\"0\"",
         "FloatValue = \"nan\": значение не определено (NaN) и не применено"},
        {"a link to contact 2147483647", project({}, sums(), linkOf("3", "2147483647")), "!<ConnectionLink",
         "номер контакта вне допустимых значений, соединение не загружено"},
        {"a link from contact -1", project({}, sums(), linkOf("-1", "1")), "!<ConnectionLink",
         "номер контакта вне допустимых значений, соединение не загружено"},
        {"configuration records of other names",
         project({}, typed({}), {},
                 "<Junk a=\"1\"/><Tab Name=\"Вкладка\"><Row/><Property Name=\"P\" Value=\"1\"><Bad/></Property></Tab>"),
         "!Name=\"\"", "не являющиеся её записями: <Junk>, <Row>, <Bad>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty project and an empty log. The framework has already run SetUp
        // once and runs TearDown after the test, so calling them in this order keeps the pairs
        // matched.
        TearDown();
        SetUp();
        ASSERT_EQ(readText(c.file), ReadResult::Read);
        // This must stop the test on an empty log, because front() is called next. Exactly one
        // line also means that the value is not reported twice.
        ASSERT_EQ(logged().size(), 1) << logged().join(u'\n').toStdString();
        // Only the end is compared, as a line may begin with the place where the value was found.
        EXPECT_TRUE(logged().front().endsWith(QString::fromUtf8(c.line))) << logged().front().toStdString();
        const QByteArray first = saved(QStringLiteral("first.kvx"));
        // A leading "!" is cut off before the search and turns the expectation round:
        // "!<ConnectionLink" passes when the saved file has no such tag.
        const QByteArray written = c.written[0] == '!' ? QByteArray(c.written + 1) : QByteArray(c.written);
        EXPECT_EQ(first.contains(written), c.written[0] != '!') << first.constData();
        // What was saved is read again as it stands, and saved the same.
        TearDown();
        SetUp();
        ASSERT_EQ(readText(first, QStringLiteral("again.kvx")), ReadResult::Read);
        // A value that was taken must not be reported again. The float limit is the delicate one:
        // 3.4028235e+38 is rounded up and, read as a double, lies slightly above the largest
        // float, yet it has to pass as in range.
        EXPECT_TRUE(logged().isEmpty()) << logged().join(u'\n').toStdString();
        const QByteArray second = saved(QStringLiteral("second.kvx"));
        // Only the searched text is compared between the two files, not all their bytes.
        EXPECT_EQ(first.contains(written), second.contains(written));
    }
}

TEST_F(NothingLost, AFileThatIsNotAProjectIsRefused) {
    // The second and third texts show that a root called Project is not enough to make a file a
    // project.
    for (const QByteArray text : {QByteArray("<html><body/></html>"), QByteArray("<?xml version=\"1.0\"?><Project/>"),
                                  QByteArray("<Project><Pages/></Project>")}) {
        SCOPED_TRACE(text.constData());
        TearDown();
        SetUp();
        const QString p = path(QStringLiteral("foreign.kvx"));
        ASSERT_TRUE(writeFile(p, text));
        // ForeignFile gives a non-empty text for a file to refuse and an empty one for a project,
        // and can be asked before anything is opened.
        EXPECT_FALSE(ProjectFile::ForeignFile(p).isEmpty()) << "the frame keeps its project";
        EXPECT_EQ(file->OpenProject(p), ReadResult::OpenFailed);
        EXPECT_TRUE(common->m_pages.empty());
        ASSERT_EQ(logged().size(), 1);
        EXPECT_TRUE(logged().front().startsWith(QStringLiteral("Ошибка открытия файла проекта: ") + p +
                                                QStringLiteral(": файл не является проектом (<")))
            << logged().front().toStdString();
    }
    // An empty project of this program is one.
    const QString p = path(QStringLiteral("empty.kvx"));
    // There is no SetUp after the last refused file, so this also shows that the same object can
    // still save and open.
    ASSERT_TRUE(file->SaveProject(p));
    EXPECT_TRUE(ProjectFile::ForeignFile(p).isEmpty());
    EXPECT_EQ(file->OpenProject(p), ReadResult::Read);
}

TEST_F(NothingLost, AProjectIsKnownByItsFirstStartTagWithoutReadingOn) {
    // The file is a pipe whose writer sends the root's tag, then waits for the
    // answer before it sends the rest.
    const QString p = path(QStringLiteral("head.kvx"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
    std::mutex m;
    std::condition_variable cv;
    // answered is guarded by m, while closed is atomic because the main thread reads it without
    // the lock.
    bool answered = false;
    std::atomic<bool> closed{false};
    std::thread writer([&] {
        // A reader that has gone makes the last write fail, not end the test.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // The mask belongs to this thread alone. With the signal blocked, a write to a pipe that
        // has no reader returns an error.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // Opened once the reader has opened it (a reader that never does leaves after 5 s).
        int fd = -1;
        for (int i = 0; i < 500 && fd < 0; ++i) {
            // Without O_NONBLOCK the open would wait for a reader, and if none ever came the join
            // below would hang. With it the open fails at once and is tried 500 times, 10 ms
            // apart.
            fd = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        // A byte order mark, the declaration and a comment stand before the root, so the check has
        // to get past all three to find the first start tag.
        const QByteArray head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n<Project "
                                "ComponentCount=\"0\" ProjectXMLVersion=\"1.2\">";
        [[maybe_unused]] ssize_t w = ::write(fd, head.constData(), std::size_t(head.size()));
        {
            std::unique_lock lock(m);
            // The time limit keeps a failure from becoming a deadlock: if the reader insists on
            // the rest, the writer goes on after 5 s and the test fails instead of hanging.
            cv.wait_for(lock, std::chrono::seconds(5), [&] { return answered; });
        }
        w = ::write(fd, "<Page name=\"p\"/></Project>", 26);
        // Set before the descriptor is closed, so a reader that has seen the end of the file finds
        // the flag already true.
        closed = true;
        ::close(fd);
    });
    const QString foreign = ProjectFile::ForeignFile(p);
    // Has to be read before answered is set, because after that the writer sends the rest and sets
    // closed in any case.
    const bool closedBeforeTheAnswer = closed;
    {
        // Changing the flag under the lock keeps the wake-up from falling between the writer's
        // check and its wait.
        std::lock_guard lock(m);
        answered = true;
    }
    cv.notify_all();
    // The thread is joined before the results are checked, as destroying a thread that is still
    // joinable ends the program.
    writer.join();
    EXPECT_TRUE(foreign.isEmpty()) << foreign.toStdString();
    EXPECT_FALSE(closedBeforeTheAnswer) << "the whole file was read";
}
