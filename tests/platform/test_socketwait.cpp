// The socket wait: readiness both ways, a wake from another thread that holds
// until reset, and time limits on the stepped steady clock.
#include <kuv/oletime.h>
#include <kuv/socketwait.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kuv;

namespace {

// A connected pair of stream sockets, closed with the object. Both ends stay -1 if the pair cannot
// be made, which is why tests check p.a first.
struct Pair {
    int a = -1, b = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
        }
    }
    ~Pair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
};

// The wait on another thread, its result once it ended.
std::future<SocketWaitResult> waitAsync(SocketWaiter& w, int fd, SocketWaitFor what, std::uint64_t due) {
    // The launch policy forces a real thread; without it the wait could be put off until get().
    // The waiter is captured by reference and must outlive the future, whose destructor blocks
    // until the wait has ended.
    return std::async(std::launch::async, [&w, fd, what, due] { return w.wait(fd, what, due); });
}

// False means still waiting. Checks that expect false spend the whole time, so they use 50 ms;
// those that expect true return early and can allow 5000.
bool endsWithin(std::future<SocketWaitResult>& f, int ms) {
    return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

// The stepped clock is a process-wide switch, so it is turned off again even when a test stops at
// a failed assertion.
class SocketWaitStepped : public ::testing::Test {
protected:
    void SetUp() override { setSteppedSteadyTime(true); }
    void TearDown() override { setSteppedSteadyTime(false); }
};

} // namespace

TEST(SocketWait, ReadyForReadingOnceTheOtherEndWritesOrHangsUp) {
    Pair p;
    ASSERT_GE(p.a, 0);
    SocketWaiter w;
    auto f = waitAsync(w, p.a, SocketWaitFor::Read, SocketWaiter::kForever);
    EXPECT_FALSE(endsWithin(f, 50));
    ASSERT_EQ(::write(p.b, "x", 1), 1);
    ASSERT_TRUE(endsWithin(f, 5000));
    EXPECT_EQ(f.get(), SocketWaitResult::Ready);
    char c = 0;
    // Takes the only byte out, so the next readiness can come from the hang-up alone. The final
    // read then returns 0, the end of the stream.
    ASSERT_EQ(::read(p.a, &c, 1), 1);
    // A hang-up is ready too: the read that follows reports it.
    ::shutdown(p.b, SHUT_WR);
    EXPECT_EQ(w.waitFor(p.a, SocketWaitFor::Read, -1), SocketWaitResult::Ready);
    EXPECT_EQ(::read(p.a, &c, 1), 0);
}

TEST(SocketWait, ReadyForWritingWhenTheOtherEndMakesRoom) {
    Pair p;
    ASSERT_GE(p.a, 0);
    ::fcntl(p.a, F_SETFL, ::fcntl(p.a, F_GETFL) | O_NONBLOCK);
    SocketWaiter w;
    EXPECT_EQ(w.waitFor(p.a, SocketWaitFor::Write, -1), SocketWaitResult::Ready);
    char block[4096] = {};
    int rounds = 0;
    // Fills the buffer until a write is refused, which needs the non-blocking mode set above: a
    // blocking write would hang here. The cap ends the loop after at most 100000 blocks of 4096
    // bytes.
    while (::write(p.a, block, sizeof block) > 0 && ++rounds < 100000) {
    }
    ASSERT_LT(rounds, 100000) << "the socket buffer never filled";
    auto f = waitAsync(w, p.a, SocketWaitFor::Write, SocketWaiter::kForever);
    EXPECT_FALSE(endsWithin(f, 50));
    ::fcntl(p.b, F_SETFL, ::fcntl(p.b, F_GETFL) | O_NONBLOCK);
    // Empties the other end completely, since freeing only a little room need not make the socket
    // writable.
    while (::read(p.b, block, sizeof block) > 0) {
    }
    ASSERT_TRUE(endsWithin(f, 5000));
    EXPECT_EQ(f.get(), SocketWaitResult::Ready);
}

TEST(SocketWait, AWakeEndsTheWaitAndLaterOnesUntilReset) {
    Pair p;
    ASSERT_GE(p.a, 0);
    SocketWaiter w;
    auto f = waitAsync(w, p.a, SocketWaitFor::Read, SocketWaiter::kForever);
    EXPECT_FALSE(endsWithin(f, 50));
    w.wake();
    ASSERT_TRUE(endsWithin(f, 5000)) << "the wake did not end a blocked wait";
    EXPECT_EQ(f.get(), SocketWaitResult::Woken);
    EXPECT_TRUE(w.woken());
    ASSERT_EQ(::write(p.b, "x", 1), 1);
    // Data is waiting as well, so this also fixes the precedence: a wake wins over a ready socket.
    EXPECT_EQ(w.waitFor(p.a, SocketWaitFor::Read, -1), SocketWaitResult::Woken) << "a wake holds until reset";
    w.reset();
    EXPECT_FALSE(w.woken());
    EXPECT_EQ(w.waitFor(p.a, SocketWaitFor::Read, -1), SocketWaitResult::Ready);
}

TEST(SocketWait, NoSocketFails) {
    SocketWaiter w;
    EXPECT_EQ(w.waitFor(-1, SocketWaitFor::Read, -1), SocketWaitResult::Failed);
    Pair p;
    // Gives a descriptor number that was valid a moment ago. Nothing is opened between the close
    // and the wait, so the number is not taken again.
    const int closed = ::dup(p.a);
    ::close(closed);
    EXPECT_EQ(w.waitFor(closed, SocketWaitFor::Read, -1), SocketWaitResult::Failed);
}

TEST_F(SocketWaitStepped, TheTimeLimitFollowsSteadyTime) {
    Pair p;
    ASSERT_GE(p.a, 0);
    SocketWaiter w;
    EXPECT_EQ(w.waitFor(p.a, SocketWaitFor::Read, 0), SocketWaitResult::TimedOut);
    // The due tick is computed here, before the clock moves, so 499 leaves the wait one tick short
    // and the next step of 1 reaches it.
    auto f = waitAsync(w, p.a, SocketWaitFor::Read, tickCount64() + 500);
    advanceSteadyTime(499);
    EXPECT_FALSE(endsWithin(f, 50)) << "ended before its due tick";
    advanceSteadyTime(1);
    ASSERT_TRUE(endsWithin(f, 5000));
    EXPECT_EQ(f.get(), SocketWaitResult::TimedOut);
    // Data that is there is reported, also once the time is up.
    ASSERT_EQ(::write(p.b, "x", 1), 1);
    EXPECT_EQ(w.wait(p.a, SocketWaitFor::Read, tickCount64() + 500), SocketWaitResult::Ready);
    EXPECT_EQ(w.waitFor(p.a, SocketWaitFor::Read, 0), SocketWaitResult::Ready);
}
