// The polling frame on a stepped steady clock with a recording writer: the
// sender's order, the watchdog, reply assembly and the command queue.
#include <PollingFrame.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <clocale>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace kuvserial;

struct Written {
    QString text;
    std::uint64_t tick = 0;
};

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        kuv::setSteppedSteadyTime(true);
        t0 = kuv::tickCount64();
        frame.emplace();
    }
    void TearDown() override {
        frame->stop();
        kuv::setSteppedSteadyTime(false);
    }

    // Standard hooks: five queries, replies at CR, each reply kept with its step.
    PollingHooks hooks() {
        PollingHooks h;
        h.write = [this](const QString& t) {
            std::lock_guard lock(mutex);
            if (refuseNext > 0) {
                --refuseNext;
                return refuseCode;
            }
            written.push_back({t, kuv::tickCount64() - t0});
            return 0;
        };
        h.queries = {"Q0", "Q1", "Q2", "Q3", "Q4"};
        h.check = [](const QByteArray& t) { return t.endsWith('\r') ? ReplyScan::Complete : ReplyScan::More; };
        h.reply = [this](const QByteArray& r, int step) {
            replies.emplace_back(r, step);
            frame->setStep((step + 1) % 5);
        };
        return h;
    }
    std::vector<Written> taken() {
        std::lock_guard lock(mutex);
        return written;
    }
    QStringList texts() {
        QStringList out;
        for (const Written& w : taken()) out << w.text;
        return out;
    }
    // Moves the clock on by ms and waits until `sleeps` more sleeps have begun
    // (each woken thread has done its work and sleeps again).
    void step(std::uint64_t ms, int sleeps) {
        const std::uint64_t begun = kuv::steadySleepsBegun();
        kuv::advanceSteadyTime(ms);
        ASSERT_TRUE(kuv::waitForSteadySleepsBegun(begun + std::uint64_t(sleeps)));
    }
    // Start: the start-up thread's first wait, then sender and watchdog asleep.
    void startAndRun() {
        const std::uint64_t begun = kuv::steadySleepsBegun();
        frame->start();
        ASSERT_TRUE(kuv::waitForSteadySleepsBegun(begun + 1));
        step(100, 2);
    }
    void reply(const char* bytes) { frame->feed(QByteArray(bytes)); }
    // The next n writes are refused with the code.
    void refuse(int n, int code = kPollWriteBusy) {
        std::lock_guard lock(mutex);
        refuseNext = n;
        refuseCode = code;
    }

    std::optional<PollingFrame> frame;
    std::uint64_t t0 = 0;
    std::mutex mutex;
    std::vector<Written> written;
    int refuseNext = 0;
    int refuseCode = kPollWriteBusy;
    std::vector<std::pair<QByteArray, int>> replies;
};

TEST_F(Frame, CommandsGoBetweenQueriesAndNoQueryWhileAReplyIsAwaited) {
    frame->setHooks(hooks());
    frame->queue().push("A");
    startAndRun();                     // tick 100: the queued command, no reply awaited for it
    step(100, 2);                      // 200: Q0
    step(100, 2);                      // 300: nothing (Q0 unanswered)
    EXPECT_EQ(texts(), QStringList({"A", "Q0"}));
    reply("1.5\r");
    EXPECT_EQ(frame->awaiting(), false);
    frame->queue().push("B");
    step(100, 2);                      // 400: B
    step(100, 2);                      // 500: Q1
    reply("2.5\r");
    step(100, 2);                      // 600: Q2
    const std::vector<Written> w = taken();
    ASSERT_EQ(w.size(), 5u);
    const std::pair<const char*, std::uint64_t> expected[] = {{"A", 100}, {"Q0", 200}, {"B", 400}, {"Q1", 500},
                                                              {"Q2", 600}};
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].text, QString::fromLatin1(expected[i].first)) << i;
        EXPECT_EQ(w[i].tick, expected[i].second) << i;
    }
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], std::make_pair(QByteArray("1.5\r"), 0));
    EXPECT_EQ(replies[1], std::make_pair(QByteArray("2.5\r"), 1));
}

TEST_F(Frame, WatchdogGivesUpStrictlyAfterItsTimeAndKeepsOneQuietPass) {
    frame->setHooks(hooks());
    startAndRun();                     // 100: Q0
    reply("1\r");
    step(100, 2);                      // 200: Q1, never answered
    step(5000, 2);                     // 5200: exactly 5000 ms waited: still waiting
    EXPECT_TRUE(frame->awaiting());
    EXPECT_EQ(frame->watchdogResets(), 0u);
    step(100, 2);                      // 5300: given up
    EXPECT_EQ(frame->watchdogResets(), 1u);
    EXPECT_EQ(frame->step(), 0);
    EXPECT_FALSE(frame->awaiting());
    // A late answer to Q1 comes now: no query is awaited, it is dropped.
    reply("99\r");
    // The sender keeps one pass quiet (at 5300 or 5400, as the two threads
    // happen to wake), so the cycle starts again at Q0 no earlier than 5400.
    step(100, 2);
    step(100, 2);
    const std::vector<Written> w = taken();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[2].text, "Q0");
    EXPECT_GE(w[2].tick, 5400u);
    reply("3\r");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], std::make_pair(QByteArray("3\r"), 0));
}

TEST_F(Frame, RepliesAssembleAcrossChunksAndTheRestOfAChunkAnswersNothing) {
    frame->setHooks(hooks());
    reply("7\r");                      // before the run: dropped
    startAndRun();                     // Q0
    reply("12.");
    reply("34");
    EXPECT_TRUE(replies.empty());
    reply("\r5.0\r");                  // completes Q0; "5.0\r" answers no query
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].first, QByteArray("12.34\r"));
    EXPECT_TRUE(frame->replyText().isEmpty());
    step(100, 2);                      // Q1
    reply("8\r");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], std::make_pair(QByteArray("8\r"), 1));
}

TEST_F(Frame, AReplyWithoutEndIsCappedAndThePartialTextGoesAtTheWatchdog) {
    PollingConfig c;
    c.maxReplyLength = 16;
    frame.reset();
    frame.emplace(c);
    frame->setHooks(hooks());
    startAndRun();
    reply("0123456789012345678");     // 19 bytes: the first 16 dropped at the cap
    EXPECT_EQ(frame->overflows(), 1u);
    EXPECT_EQ(frame->replyText(), QByteArray("678"));
    step(5100, 2);                     // given up
    ASSERT_EQ(frame->watchdogResets(), 1u);
    step(100, 2);                      // quiet
    step(100, 2);                      // Q0 again
    reply("4\r");                      // the partial text of before is gone
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].first, QByteArray("4\r"));
}

TEST_F(Frame, RefusedWritesAreTriedAgainAndNothingGoesTwice) {
    frame->setHooks(hooks());
    frame->queue().push("A");
    refuse(1);                         // the port's queue is full once
    startAndRun();                     // A refused, kept in front
    step(100, 2);                      // A
    step(100, 2);                      // Q0
    EXPECT_EQ(texts(), QStringList({"A", "Q0"}));
    reply("1\r");
    refuse(1);
    step(100, 2);                      // Q1 refused: not awaited
    EXPECT_FALSE(frame->awaiting());
    step(100, 2);                      // Q1
    EXPECT_EQ(texts(), QStringList({"A", "Q0", "Q1"}));
    EXPECT_EQ(frame->refusedWrites(), 2u);
    // A closed port: the command stays queued for the next run.
    frame->stop();
    frame->queue().push("B");
    refuse(100, kPollWriteNotOpen);
    startAndRun();
    EXPECT_EQ(frame->queue().texts(), std::vector<QString>{"B"});
}

TEST_F(Frame, StopEndsEverySleepAtOnceAndAFrameStartsAgain) {
    PollingHooks h = hooks();
    h.startup = [](PollingFrame& f) { f.sleep(1000000); };   // a start-up that would last for ever
    frame->setHooks(h);
    const std::uint64_t begun = kuv::steadySleepsBegun();
    frame->start();
    ASSERT_TRUE(kuv::waitForSteadySleepsBegun(begun + 1));
    kuv::advanceSteadyTime(100);
    ASSERT_TRUE(kuv::waitForSteadySleepsBegun(begun + 2));
    QElapsedTimer t;
    t.start();
    frame->stop();                      // the clock does not move: only the stop ends the sleep
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(frame->running());
    EXPECT_TRUE(texts().isEmpty());    // neither sender nor watchdog started
    frame->setHooks(hooks());
    startAndRun();
    EXPECT_EQ(texts(), QStringList({"Q0"}));
}

TEST(CommandQueue, BoundedWithTheNewestValueOfAKeyKept) {
    CommandQueue q(3);
    EXPECT_EQ(q.push("V 1", "V"), CommandQueue::Appended);
    EXPECT_EQ(q.push("I 1", "I"), CommandQueue::Appended);
    EXPECT_EQ(q.push("V 2", "V"), CommandQueue::Appended);   // room left: both V go, in order
    EXPECT_EQ(q.push("V 3", "V"), CommandQueue::Replaced);   // full: the newest V takes the last V's place
    EXPECT_EQ(q.push("O 1", "O"), CommandQueue::Refused);
    EXPECT_EQ(q.push("X"), CommandQueue::Refused);
    EXPECT_EQ(q.texts(), (std::vector<QString>{"V 1", "I 1", "V 3"}));
    EXPECT_EQ(q.refused(), 2u);
    QString t, k;
    ASSERT_TRUE(q.take(&t, &k));
    EXPECT_EQ(t, "V 1");
    q.push("O 1", "O");
    q.restore(t, k);                   // back in front even though the queue is full again
    EXPECT_EQ(q.texts(), (std::vector<QString>{"V 1", "I 1", "V 3", "O 1"}));
}

TEST(PendingText, ANewerTextReplacesAndARestoreNeverOverwritesIt) {
    PendingText p;
    QString t;
    EXPECT_FALSE(p.take(&t));
    p.set("a");
    p.set("b");
    ASSERT_TRUE(p.take(&t));
    EXPECT_EQ(t, "b");
    p.set("c");
    p.restore("b");
    ASSERT_TRUE(p.take(&t));
    EXPECT_EQ(t, "c");
    p.restore("b");
    ASSERT_TRUE(p.take(&t));
    EXPECT_EQ(t, "b");
}

TEST(PollingNumbers, CLocaleUnderARussianLocale) {
    const char* got = std::setlocale(LC_ALL, "ru_RU.UTF-8");
    if (!got) got = std::setlocale(LC_ALL, "ru_RU.utf8");
    if (!got) GTEST_SKIP() << "no Russian locale";
    EXPECT_EQ(fixed(12.5, 2), "12.50");
    EXPECT_EQ(fixed(0.25f, 3), "0.250");
    EXPECT_EQ(fixed(12.5, 6), "12.500000");
    const struct {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"12.34\r", true, 12.34f}, {"  -0.5OK", true, -0.5f}, {"+1.234567E-03\n", true, 1.234567e-3f},
        {"12,34", true, 12.0f},     {"abc", false, 0},        {"", false, 0},
        {"1e39", false, 0},         {"nan", false, 0},        {"inf\r", false, 0},
    };
    for (const auto& c : cases) {
        float v = -7;
        EXPECT_EQ(scanLeadingFloat(c.text, &v), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.ok ? c.value : -7.0f) << c.text;
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
