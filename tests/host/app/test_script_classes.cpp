// The example examples/script_classes.kvx as a user meets it: opened in the
// program, run by F5 on the real timer. Its program keeps a bearing's last five
// temperature readings in a class of its own and counts the readings by range in
// a dictionary; the page shows the newest reading, the mean of the last five and
// the counts, and the digital indicator the mean. The test works out the readings
// from the beat numbers by the rule the example states and checks what the page
// shows against them; a shot of the screen goes to the test's shots.
#include "user_hands.h"

#include <pane_lines.h>
#include <test_host.h>

#include <kuv/commdlg.h>
#include <kuv/eventlog.h>

#include <QDialog>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvTimer", "KuvIncrement", "KuvScript", "KuvStdLabelText", "KuvTable"};

// The example's rule: beat n reads 55 + (7n mod 30) °C; 80 and up is "авария", 70 and up "выше нормы".
int readingOf(int beat) { return 55 + (beat * 7) % 30; }
QString rangeOf(int t) {
    return t >= 80 ? QStringLiteral("авария") : t >= 70 ? QStringLiteral("выше нормы") : QStringLiteral("норма");
}

class ClassesExample : public UserHandsTest {
public:
    void SetUp() override {
        UserHandsTest::SetUp();
        if (IsSkipped()) return;
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
    Variant shown(const char* caption, const char* property) {
        const std::int32_t r = recordOf(QString::fromUtf8(caption), true);
        EXPECT_GE(r, 0) << caption;
        return r >= 0 ? UserHandsTest::property(r, QString::fromLatin1(property)) : Variant();
    }
    QString text(const char* caption) { return shown(caption, "String").toString(); }
};

} // namespace

TEST_F(ClassesExample, RunByF5ThePageShowsTheMeanOfTheLastFiveAndTheCountsByRange) {
    startFrame();
    frame->OpenDocument(QStringLiteral(KUV_EXAMPLES_DIR "/script_classes.kvx"));
    ASSERT_TRUE(pumpUntil([&] { return recordOf(QStringLiteral("По диапазонам"), true) >= 0; }, 5000));
    pump(200);
    for (const LogMessage& m : frame->log().messages()) ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(text("Показание").toStdString(), "Пуск: F5");
    PaneLines pane;
    const std::uint32_t logBefore = eventLogNewestId();
    std::vector<QString> dialogs;
    setModalDialogAnswerer([&](QDialog&, const ModalDialogRequest& r) {
        dialogs.push_back(r.title);
        return int(QDialog::Rejected);
    });

    pageKey(QStringLiteral("F5"));
    ASSERT_TRUE(pumpUntil([&] { return frame->isRunning(); }, 3000));
    EXPECT_EQ(text("Показание").toStdString(), "Ожидание показаний") << "Initialization ran at the start";

    // Six beats or more: the class's window of five has turned over.
    const QRegularExpression readingShape(QStringLiteral("^Такт (\\d+): (\\d+) °C, (норма|выше нормы|авария)$"));
    const QRegularExpression meanShape(QStringLiteral("^Среднее за (\\d+) изм\\.: (\\d+\\.\\d) °C$"));
    const QRegularExpression rangesShape(QStringLiteral("^норма: (\\d+); выше нормы: (\\d+); авария: (\\d+)$"));
    ASSERT_TRUE(pumpUntil([&] {
        const auto m = readingShape.match(text("Показание"));
        return m.hasMatch() && m.captured(1).toInt() >= 6;
    }, 12000)) << text("Показание").toStdString() << "\n" << pane.lines().join(u'\n').toStdString();
    // The three labels are written in one call of the program: read them together.
    const QString reading = text("Показание"), mean = text("Среднее"), ranges = text("По диапазонам");
    const float indicator = shown("Среднее, °C", "IndValue").toFloat();
    const std::int32_t colour = shown("Показание", "TextColor").toInt();
    shot(QStringLiteral("script-classes"));
    pageKey(QStringLiteral("F5"));
    EXPECT_TRUE(pumpUntil([&] { return !frame->isRunning(); }, 3000));
    pump(100);
    EXPECT_EQ(text("Показание").toStdString(), "Остановлено") << "onClose at the stop";
    setModalDialogAnswerer(nullptr);
    EXPECT_TRUE(dialogs.empty()) << "the program's editor opened: " << dialogs.front().toStdString();
    for (const EventLogRecord& e : eventLogRecordsAfter(logBefore, 100))
        EXPECT_NE(e.type, EVENTLOG_ERROR_TYPE) << e.source.toStdString() << ": " << e.strings.join(u' ').toStdString();

    const auto r = readingShape.match(reading);
    ASSERT_TRUE(r.hasMatch()) << reading.toStdString();
    const int beat = r.captured(1).toInt();
    const int t = r.captured(2).toInt();
    EXPECT_EQ(t, readingOf(beat)) << reading.toStdString();
    EXPECT_EQ(r.captured(3).toStdString(), rangeOf(t).toStdString());
    EXPECT_EQ(colour, rangeOf(t) == QStringLiteral("авария") ? 0x0000C0 : 0) << "a reading in alarm is red";

    // The dictionary's counts: every beat from the first up to this one, each in its range.
    const auto g = rangesShape.match(ranges);
    ASSERT_TRUE(g.hasMatch()) << ranges.toStdString();
    const int normal = g.captured(1).toInt(), high = g.captured(2).toInt(), alarm = g.captured(3).toInt();
    const int total = normal + high + alarm;
    ASSERT_GE(total, 6);
    ASSERT_LE(total, beat + 1) << "a count for every beat, no more";
    int expected[3] = {};
    for (int n = beat - total + 1; n <= beat; ++n) {
        const QString range = rangeOf(readingOf(n));
        ++expected[range == QStringLiteral("норма") ? 0 : range == QStringLiteral("выше нормы") ? 1 : 2];
    }
    EXPECT_EQ(normal, expected[0]) << ranges.toStdString();
    EXPECT_EQ(high, expected[1]) << ranges.toStdString();
    EXPECT_EQ(alarm, expected[2]) << ranges.toStdString();

    // The class's mean: the last five readings.
    const auto a = meanShape.match(mean);
    ASSERT_TRUE(a.hasMatch()) << mean.toStdString();
    EXPECT_EQ(a.captured(1).toInt(), 5);
    double sum = 0;
    for (int n = beat - 4; n <= beat; ++n) sum += readingOf(n);
    EXPECT_EQ(a.captured(2).toStdString(), QString::number(sum / 5, 'f', 1).toStdString());
    EXPECT_NEAR(indicator, sum / 5, 1e-4) << "the digital indicator shows the mean";

    EXPECT_TRUE(pane.matching(QStringLiteral("KuvScript")).isEmpty()) << pane.lines().join(u'\n').toStdString();
    EXPECT_TRUE(boxes().empty());
}
