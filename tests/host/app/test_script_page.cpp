// The example examples/script.kvx: a programmable component drives its
// neighbours by name. A timer's beat counts up a counter whose value arrives at
// the program; the program writes the count and the running sum into a text
// label by the label's caption (and colours it by the count's parity) and sends
// ten times the count on to a digital indicator. The test opens the example, runs
// it on the stepped server clock, checks the label and the indicator, writes
// the page as script-page.png into the build folder; closed, the example logs
// no error. With KUV_WRITE_EXAMPLES=<folder>
// the example is built through the frame and written there instead.
#include "app_fixture.h"

#include <Flux.h>

#include <test_host.h>

#include <kuv/control.h>
#include <kuv/eventlog.h>
#include <kuv/window.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

// Serves both examples, so a control added to either build function needs its module listed here
// as well.
const char* const kModules[] = {"KuvTimer", "KuvIncrement", "KuvScript", "KuvStdLabelText", "KuvTable"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/script.kvx"); }

// kState is used twice: build() places the label there, and the run test counts colours in the
// same area of the page shot. Moving the label through this constant keeps both in step.
const QRect kTitle(20, 10, 560, 30), kState(20, 60, 560, 40), kDigits(20, 120, 200, 44);

// The program as the user writes it: the label by its caption in lower case.
const char* const kProgram =
    "'Пример: значение счётчика приходит на вход, программа пишет его в надпись\n"
    "'по имени надписи и посылает десятикратное значение на цифровой индикатор\n"
    "dim total\n"
    "sub Initialization(param)\n"
    "\ttotal = 0\n"
    "\tсостояние_счёта.String = \"Ожидание счёта\"\n"
    "end sub\n"
    "sub NeighborCall(pType, helpString, param)\n"
    "\ttotal = total + param\n"
    "\tсостояние_счёта.String = \"Счёт \" & param & \", сумма \" & total\n"
    "\tIf param Mod 2 = 0 Then\n"
    "\t\tсостояние_счёта.TextColor = RGB(0, 128, 0)\n"
    "\tElse\n"
    "\t\tсостояние_счёта.TextColor = RGB(192, 0, 0)\n"
    "\tEnd If\n"
    "\tThis.SendFloat \"Программа\", param * 10\n"
    "end sub\n"
    "function onClose(param)\n"
    "\t'при удалении компонента соседей уже нет: надпись пишется только при останове\n"
    "\tOn Error Resume Next\n"
    "\tсостояние_счёта.String = \"Остановлено\"\n"
    "end function\n";

// The example examples/script_classes.kvx: a bearing's temperature, one reading a beat, in a class
// that keeps the last five readings and their mean, and a dictionary that counts the readings by range.
const char* const kClassesProgram =
    "'Пример: класс и словарь. Номер такта от счётчика задаёт показание датчика\n"
    "'температуры подшипника; класс RunningAverage держит пять последних показаний,\n"
    "'словарь считает показания по диапазонам\n"
    "Class RunningAverage\n"
    "\tPrivate Const Размер = 5\n"
    "\tPrivate значения(4), число, место\n"
    "\tPrivate Sub Class_Initialize\n"
    "\t\tчисло = 0\n"
    "\t\tместо = 0\n"
    "\tEnd Sub\n"
    "\tPublic Sub Add(v)\n"
    "\t\tзначения(место) = v\n"
    "\t\tместо = (место + 1) Mod Размер\n"
    "\t\tIf число < Размер Then число = число + 1\n"
    "\tEnd Sub\n"
    "\tPublic Property Get Count\n"
    "\t\tCount = число\n"
    "\tEnd Property\n"
    "\tPublic Property Get Average\n"
    "\t\tDim i, s\n"
    "\t\ts = 0\n"
    "\t\tFor i = 0 To число - 1\n"
    "\t\t\ts = s + значения(i)\n"
    "\t\tNext\n"
    "\t\tIf число > 0 Then Average = s / число\n"
    "\tEnd Property\n"
    "End Class\n"
    "dim среднее_т, диапазоны_т\n"
    "function Диапазон(t)\n"
    "\tIf t >= 80 Then\n"
    "\t\tДиапазон = \"авария\"\n"
    "\tElseIf t >= 70 Then\n"
    "\t\tДиапазон = \"выше нормы\"\n"
    "\tElse\n"
    "\t\tДиапазон = \"норма\"\n"
    "\tEnd If\n"
    "end function\n"
    "sub Initialization(param)\n"
    "\tSet среднее_т = New RunningAverage\n"
    "\tSet диапазоны_т = CreateObject(\"Scripting.Dictionary\")\n"
    "\tдиапазоны_т.Add \"норма\", 0\n"
    "\tдиапазоны_т.Add \"выше нормы\", 0\n"
    "\tдиапазоны_т.Add \"авария\", 0\n"
    "\tпоказание.String = \"Ожидание показаний\"\n"
    "end sub\n"
    "sub NeighborCall(pType, helpString, param)\n"
    "\tDim t, d, k, s\n"
    "\tt = 55 + (param * 7) Mod 30\n"
    "\td = Диапазон(t)\n"
    "\tсреднее_т.Add t\n"
    "\tдиапазоны_т(d) = диапазоны_т(d) + 1\n"
    "\tпоказание.String = \"Такт \" & param & \": \" & t & \" °C, \" & d\n"
    "\tIf d = \"авария\" Then\n"
    "\t\tпоказание.TextColor = RGB(192, 0, 0)\n"
    "\tElse\n"
    "\t\tпоказание.TextColor = RGB(0, 0, 0)\n"
    "\tEnd If\n"
    "\tсреднее.String = \"Среднее за \" & среднее_т.Count & \" изм.: \" & FormatNumber(среднее_т.Average, 1) & \" °C\"\n"
    "\ts = \"\"\n"
    "\tFor Each k In диапазоны_т\n"
    "\t\ts = s & k & \": \" & диапазоны_т(k) & \"; \"\n"
    "\tNext\n"
    "\tпо_диапазонам.String = Left(s, Len(s) - 2)\n"
    "\tThis.SendFloat \"Программа\", среднее_т.Average\n"
    "end sub\n"
    "function onClose(param)\n"
    "\t'при удалении компонента соседей уже нет: надпись пишется только при останове\n"
    "\tOn Error Resume Next\n"
    "\tпоказание.String = \"Остановлено\"\n"
    "end function\n";

// The rectangles of the second example; the lowest ends at 234, inside the page height of 250 set
// in buildClasses().
const QRect kClassesTitle(20, 10, 720, 34), kReading(20, 60, 560, 34), kMean(20, 100, 560, 34), kRanges(20, 140, 560, 34), kMeanDigits(20, 190, 200, 44);

// Holds the builders of both script examples and the checks of the first. The builders only matter
// when the examples are written: the other tests open the stored file, so a change in build() or
// kProgram reaches them after the example has been written again.
class ScriptPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    // Lays out the first example as a chain: timer, counter, program, indicator. The label has no
    // link, because the program reaches it by name. A failed ASSERT_TRUE leaves just this
    // function, as gtest assertions return from the function they stand in.
    void build() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Программа"));
        ASSERT_TRUE(page);
        // Takes the first page for the one just made, so the builder relies on a frame that has no
        // other page.
        frame->common().m_pages.front().rect = {0, 0, 600, 200};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kTitle, "Программируемый компонент ведёт соседей по имени", 14);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        // The program addresses this label as состояние_счёта: the caption in lower case with an
        // underscore for the space. Renaming the caption without changing kProgram breaks that
        // tie, and the run test looks the label up by the same caption.
        label("Состояние счёта", kState, "Пуск: F5", 16);
        const std::int32_t timer = block("Kuv.Timer.1", "Таймер", {40, 60});
        putProperty(control(timer), 3, 1.0f);
        putProperty(control(timer), 2, std::int32_t(1));
        const std::int32_t counter = block("Kuv.Increment.1", "Счётчик", {190, 60});
        const std::int32_t program = block("Kuv.Script.1", "Программа", {340, 60});
        set(program, QStringLiteral("ScriptText"), Variant(QString::fromUtf8(kProgram)));
        const std::int32_t digits = shown("Kuv.TableCtrl.1", "Десять счётов", {490, 60}, kDigits);
        // For a count of 3 the program receives 3, adds it to total, writes the label, colours it
        // red as odd, and sends 30 on to the indicator.
        link(timer, 2, counter, 2);
        link(counter, 3, program, 1);
        link(program, 2, digits, 1);
    }

    // Builds the second example on the same chain, with kClassesProgram in the middle. Beats 1 to
    // 5 give 62, 69, 76, 83 and 60, whose mean is 70. Beat 6 gives 67, and since место has wrapped
    // round to 0 it replaces the 62, so the mean becomes 71.
    void buildClasses() {
        CChildFrame* page = frame->NewPage(QStringLiteral("Температура подшипника"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 760, 250};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kClassesTitle, "Подшипник насоса: скользящее среднее и счёт по диапазонам", 14);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Показание", kReading, "Пуск: F5", 14);
        // This label and the next start empty and stay so until the first value arrives, because
        // Initialization writes only to показание.
        label("Среднее", kMean, "", 14);
        label("По диапазонам", kRanges, "", 14);
        const std::int32_t timer = block("Kuv.Timer.1", "Таймер", {40, 60});
        putProperty(control(timer), 3, 1.0f);
        putProperty(control(timer), 2, std::int32_t(1));
        const std::int32_t counter = block("Kuv.Increment.1", "Счётчик", {190, 60});
        const std::int32_t program = block("Kuv.Script.1", "Программа", {340, 60});
        set(program, QStringLiteral("ScriptText"), Variant(QString::fromUtf8(kClassesProgram)));
        // The caption must differ from the label's "Среднее", which the program addresses by name
        // and the tests look up by caption.
        const std::int32_t digits = shown("Kuv.TableCtrl.1", "Среднее, °C", {490, 60}, kMeanDigits);
        link(timer, 2, counter, 2);
        link(counter, 3, program, 1);
        // The indicator gets the mean as computed, while the label shows it rounded to one
        // decimal.
        link(program, 2, digits, 1);
    }

    // A property of the record with this caption (the operator page's record when it has one).
    Variant property(const QString& caption, DISPID id) {
        // A negative record means that the caption was not found. If neither search finds it, the
        // returned Variant is empty and the caller's comparison fails, instead of a bad record
        // being passed on. The live window is looked up on every call, so polling sees the current
        // value.
        std::int32_t r = recordOf(caption, true);
        if (r < 0) r = recordOf(caption);
        Variant v;
        if (r >= 0) getProperty(frame->common().GetLiveComponentWnd(r), id, &v);
        return v;
    }
};

} // namespace

TEST_F(ScriptPage, Write) {
    // writeExample returns false when no folder is set, and the test then counts as skipped, not
    // failed.
    if (!writeExample("script.kvx", [this] { build(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

// The stored file is run by the test of script_classes.kvx, which holds its own copy of the
// reading rule and the range limits. Change 55, 7, 30, 70 or 80 in kClassesProgram and that copy
// has to follow.
TEST_F(ScriptPage, WriteClasses) {
    if (!writeExample("script_classes.kvx", [this] { buildClasses(); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(ScriptPage, TheProgramWritesTheLabelByNameAndSendsTheCountOn) {
    openCleanly(examplePath());
    // Compares the whole text, so kProgram and the stored example must be changed together.
    EXPECT_EQ(property(QStringLiteral("Программа"), 2).toString(), QString::fromUtf8(kProgram))
        << "the stored program keeps the label's text name";

    flux::FluxServer& server = flux::FluxServer::instance();
    // Set before the run starts, so that the beats follow the advance() calls below and not real
    // time.
    server.setClock(flux::FluxClock::Stepped);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    // Read before the clock has been advanced, so the text can only come from Initialization and
    // not from a count.
    EXPECT_EQ(property(QStringLiteral("Состояние счёта"), 5).toString(), QStringLiteral("Ожидание счёта"))
        << "Initialization ran inside the run command";
    EXPECT_TRUE(boxes().empty());

    const QRegularExpression shape(QStringLiteral("^Счёт (\\d+), сумма (\\d+)$"));
    auto state = [&] { return property(QStringLiteral("Состояние счёта"), 5).toString(); };
    // Each step moves the server by one second and then pumps, giving the beat time to pass
    // through counter and program before the next.
    for (int i = 0; i < 4; ++i) {
        server.advance(1.0);
        pump(60);
    }
    // The clock stands still in this wait; it only lets messages already under way arrive. A count
    // of 2 or more shows that the program was called for more than the first beat.
    ASSERT_TRUE(pumpUntil([&] {
        const auto m = shape.match(state());
        return m.hasMatch() && m.captured(1).toInt() >= 2;
    }, 3000)) << state().toStdString();
    const auto m = shape.match(state());
    const int count = m.captured(1).toInt();
    const int sum = m.captured(2).toInt();
    // The sum includes the current count, so it can never be smaller. With counts 1 to 4 it would
    // be 10.
    EXPECT_GE(sum, count) << "the program's global keeps the running sum";
    // A colour value keeps red in its lowest byte, so RGB(192, 0, 0) reads as 0x0000C0 and RGB(0,
    // 128, 0) as 0x008000. A count of 4 is green, 3 is red.
    EXPECT_EQ(property(QStringLiteral("Состояние счёта"), 8).toInt(),
              count % 2 == 0 ? 0x008000 : 0x0000C0) << "coloured by the parity";
    EXPECT_FLOAT_EQ(property(QStringLiteral("Десять счётов"), 2).toFloat(), float(count * 10));

    frame->widget()->resize(700, 400);
    // The widget is shown and the loop pumped before the shot, so that the page has been painted.
    frame->widget()->show();
    pump(30);
    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("script-page.png"))));
    // An empty label area would have a single colour; a second one shows that text was drawn.
    EXPECT_GE(colours(page, kState), 2);

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    pump(30);
    // At a stop the neighbours still exist, so onClose can write the label. When the project
    // closes they are gone, and On Error Resume Next in the program lets the same line fail
    // quietly.
    EXPECT_EQ(state(), QStringLiteral("Остановлено")) << "onClose at the stop";
    EXPECT_TRUE(boxes().empty());
    // The server is one shared instance, so the clock mode would otherwise carry over into later
    // tests.
    server.setClock(flux::FluxClock::RealTime);
}

TEST_F(ScriptPage, ClosingTheExampleLogsNoError) {
    // The components' close runs the program's onClose without the neighbours.
    openCleanly(examplePath());
    // Taken after opening and just before closing, so only records logged from the close onwards
    // are examined.
    const std::uint32_t before = eventLogNewestId();
    frame->CloseProject(false);
    pump(30);
    for (const EventLogRecord& r : eventLogRecordsAfter(before, 100))
        EXPECT_NE(r.type, EVENTLOG_ERROR_TYPE) << r.source.toStdString() << ": " << r.strings.join(u' ').toStdString();
    EXPECT_TRUE(boxes().empty());
}
