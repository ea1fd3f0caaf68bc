#pragma once
// The polling frame of the serial instrument components: a bounded command
// queue, a start-up thread, a sender thread on a fixed tick, a watchdog on
// steady time and the assembly of replies from WM_KUV_COM_DATA chunks.
//
// A component owns one PollingFrame, fills in its Hooks once (usually at
// window creation) and calls start() at run start and stop() at run stop, both
// on its window thread. The frame keeps its own running flag, so its threads
// never read the base's. Every sleep of its threads runs on steady time
// (SteadySleeper), so a test's stepped clock drives the frame; stop() ends the
// sleep under way at once and joins every thread before it returns.
//
// The sender's usual pass (standardPass): while no reply is awaited, the
// oldest queued command goes out (a command awaits no reply); with the queue
// empty the query of the current step goes out and a reply is awaited. A write
// the port refuses because its queue is full is tried again at the next pass
// (a command keeps its place at the front); a command the closed port refuses
// stays queued for the next run.
//
// The watchdog gives up a reply awaited strictly longer than watchdogMs since
// its query went out: the wait ends, the step goes back to 0, the partial
// reply is dropped at the next chunk and the sender keeps one tick quiet, so
// that a late reply that comes meanwhile is dropped too instead of being taken
// for the answer to the next query. The reason it gives is no answer, or a
// reply that does not read when bytes came that made no reply.
//
// Replies: feed() takes one chunk on the window thread. A chunk that comes
// while the frame is stopped or no reply is awaited is dropped. Otherwise its
// bytes are appended to the reply text and the component's check decides after
// each byte; at a complete reply the handler runs, the wait ends, and the rest
// of that chunk is dropped (it answers no query). A reply text that reaches
// maxReplyLength without completing is dropped and collecting starts again.
#include <kuv/systemclock.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kuvserial {

// What the write hook answers (CComPort::Write's codes): 0 sent, negative refused.
constexpr int kPollWriteNotOpen = -1;   // the port is closed
constexpr int kPollWriteBusy = -2;      // the port's write queue is full: try again later

// Commands waiting for the sender thread, oldest first, at most capacity of them.
// The window thread pushes, the sender thread takes; one lock guards both.
class CommandQueue {
public:
    static constexpr std::size_t kDefaultCapacity = 64;
    enum PushResult : int { Appended = 0, Replaced = 1, Refused = -1 };

    explicit CommandQueue(std::size_t capacity = kDefaultCapacity);

    // Appends a command. A full queue gives a waiting command of the same
    // (non-empty) key the new text in its place, so the newest value of that
    // setting still goes out; with no such command the new one is refused.
    int push(const QString& text, const QString& key = QString());
    // Takes the oldest command out; false when the queue is empty.
    bool take(QString* text, QString* key = nullptr);
    // Puts a command taken out back in front (its write was refused). It always
    // goes back, even when the window thread filled the queue meanwhile.
    void restore(const QString& text, const QString& key = QString());

    bool empty() const;
    std::size_t size() const;
    std::size_t capacity() const { return m_capacity; }
    std::uint64_t refused() const;   // pushes refused so far
    void clear();
    std::vector<QString> texts() const;   // oldest first (tests)

private:
    struct Entry {
        QString text;
        QString key;
    };
    mutable std::mutex m_mutex;
    std::deque<Entry> m_entries;
    std::size_t m_capacity;
    std::uint64_t m_refused = 0;
};

// One text waiting to be sent that a newer one replaces (the B5-85/1's
// settings frame). Any thread; one lock.
class PendingText {
public:
    void set(const QString& text);
    bool take(QString* text);   // false when nothing is pending
    void restore(const QString& text);   // back, unless a newer one came meanwhile
    bool pending() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QString m_text;
    bool m_pending = false;
};

// What the component's check answers after each byte appended to the reply text.
enum class ReplyScan {
    More,       // keep collecting
    Complete,   // the text is a whole reply: the handler gets it
    Slide,      // drop the first byte and keep collecting (a framed reply not yet found)
    Discard,    // drop the whole text and keep collecting (e.g. an acknowledgement)
};

// Reply text collected byte by byte under a check (no threads; the frame's
// feed uses one, and so can a parser's fuzz target).
class ReplyAssembler {
public:
    using Check = std::function<ReplyScan(const QByteArray& text)>;
    explicit ReplyAssembler(Check check = {}, int maxLength = 512);
    void setCheck(Check check) { m_check = std::move(check); }
    void setMaxLength(int n) { m_maxLength = n < 1 ? 1 : n; }
    // Appends bytes until a reply completes: then *reply gets it, the text is
    // emptied and the number of bytes used (counting the last one of the reply)
    // is returned. Without a complete reply every byte is used: returns n.
    int append(const unsigned char* data, int n, QByteArray* reply, bool* complete);
    const QByteArray& text() const { return m_text; }
    void clear() { m_text.clear(); }
    std::uint64_t overflows() const { return m_overflows; }

private:
    Check m_check;
    int m_maxLength;
    QByteArray m_text;
    std::uint64_t m_overflows = 0;
};

class PollingFrame;

struct PollingHooks {
    // Writes a text to the port (CComPort::Write): 0 sent, kPollWriteNotOpen,
    // kPollWriteBusy. Called from the frame's threads only.
    std::function<int(const QString& text)> write;
    // The start-up thread's work, after its first tick (the settings the run
    // begins with, StartReading). Writes and sleeps through the frame; when it
    // returns and the frame still runs, the sender and the watchdog start.
    std::function<void(PollingFrame& frame)> startup;
    // One pass of the sender thread; returns the ms to sleep before the next.
    // Empty: standardPass(queries).
    std::function<std::uint64_t(PollingFrame& frame)> pass;
    // The queries of standardPass by step (the step wraps at their count).
    std::vector<QString> queries;
    // After each byte appended: what the reply text is.
    std::function<ReplyScan(const QByteArray& text)> check;
    // A complete reply (window thread), with the step it answers. The handler
    // moves the step on (setStep); the frame then ends the wait.
    std::function<void(const QByteArray& reply, int step)> reply;
    // The watchdog gave up a reply (watchdog thread, after the frame's reset).
    std::function<void(PollingFrame& frame)> watchdog;
    // The exchange as the user is told it (any of the frame's threads): down with the
    // reason (no answer within watchdogMs, a reply that does not read, a reply text too
    // long to be one), up at a reply that reads.
    std::function<void(const QString& why)> linkDown;
    std::function<void()> linkUp;
};

struct PollingConfig {
    std::uint64_t tickMs = 100;         // the sender's pass period (standardPass)
    std::uint64_t startDelayMs = 100;   // the start-up thread waits this long first
    std::uint64_t watchdogMs = 5000;    // a reply awaited strictly longer is given up
    std::uint64_t watchdogPeriodMs = 100;
    int maxReplyLength = 512;
    std::size_t queueCapacity = CommandQueue::kDefaultCapacity;
    const char* threadName = "kuvpoll";   // prefix of the threads' names (at most 11 characters)
};

class PollingFrame {
public:
    explicit PollingFrame(PollingConfig config = {});
    ~PollingFrame();   // stops and joins
    PollingFrame(const PollingFrame&) = delete;
    PollingFrame& operator=(const PollingFrame&) = delete;

    void setHooks(PollingHooks hooks);   // while stopped
    const PollingConfig& config() const { return m_config; }

    // Window thread. start(): the wait, step and reply text are cleared and the
    // start-up thread begins (nothing happens when the frame already runs).
    void start();
    // Window thread: clears the running flag, ends every sleep, joins the
    // start-up, watchdog and sender threads (handling messages sent to this
    // thread meanwhile), then clears the wait and the step. The queue is kept.
    void stop();
    bool running() const { return m_running.load(); }

    // ---- for the hooks (frame threads) -------------------------------------------
    // A write through the hook; counted. Returns the hook's result.
    int write(const QString& text);
    // Sleeps on steady time; false when the frame is stopping (the sleep ended early).
    bool sleep(std::uint64_t ms);
    // The usual pass (see above); returns tickMs.
    std::uint64_t standardPass();
    // Sends one query and awaits its reply: the wait begins before the write
    // (a fast reply is not missed); a refused write (full port queue) ends it
    // again so that the next pass asks once more. Returns the write's result.
    int sendQuery(const QString& text);
    // Sends the oldest queued command; false when the queue was empty. A
    // refused write puts the command back in front.
    bool sendQueuedCommand();
    // True once after each watchdog reset: the sender keeps that pass quiet.
    bool takeQuietPass() { return m_quietPass.exchange(false); }

    CommandQueue& queue() { return m_queue; }
    PendingText& pendingText() { return m_pending; }

    // ---- state shared by the threads ----------------------------------------------
    bool awaiting() const { return m_awaiting.load(); }
    void setAwaiting(bool on);   // on: the wait begins now (the watchdog's reference)
    int step() const { return m_step.load(); }
    void setStep(int step) { m_step.store(step); }
    // Steady time of the last reply (or of the last reset).
    std::uint64_t lastReplyTick() const { return m_lastReply.load(); }

    // ---- window thread ----------------------------------------------------------------
    // One WM_KUV_COM_DATA chunk; returns the number of complete replies handled (0 or 1).
    int feed(const unsigned char* data, int n);
    int feed(const QByteArray& bytes) { return feed(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size())); }
    // From the reply handler: the reply does not read (counted; the link goes down).
    void refuseReply() { m_refused = true; }
    // The reply collected so far (tests).
    const QByteArray& replyText() const { return m_assembler.text(); }
    void clearReply() { m_assembler.clear(); }

    // ---- counters (tests, diagnostics) --------------------------------------------------
    std::uint64_t writes() const { return m_writes.load(); }
    std::uint64_t refusedWrites() const { return m_refusedWrites.load(); }
    std::uint64_t watchdogResets() const { return m_watchdogResets.load(); }
    std::uint64_t repliesHandled() const { return m_replies.load(); }
    std::uint64_t droppedChunks() const { return m_droppedChunks.load(); }
    std::uint64_t overflows() const { return m_assembler.overflows(); }
    std::uint64_t refusedReplies() const { return m_refusedReplies.load(); }

private:
    void startupMain();
    void senderMain();
    void watchdogMain();
    void startWorkers();
    void joinThread(std::thread& t, std::atomic<bool>& done);

    PollingConfig m_config;
    PollingHooks m_hooks;
    CommandQueue m_queue;
    PendingText m_pending;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_awaiting{false};
    std::atomic<int> m_step{0};
    std::atomic<std::uint64_t> m_lastReply{0};
    std::atomic<std::uint64_t> m_waitSince{0};
    std::atomic<bool> m_resync{false};
    std::atomic<bool> m_quietPass{false};
    std::atomic<bool> m_heardSinceQuery{false};   // bytes of the awaited reply that made none yet

    kuv::SteadySleeper m_sleeper;
    std::mutex m_threadMutex;   // the start-up thread starts the others under it
    std::thread m_startup, m_sender, m_watchdog;
    std::atomic<bool> m_startupDone{true}, m_senderDone{true}, m_watchdogDone{true};

    ReplyAssembler m_assembler;   // window thread
    bool m_refused = false;       // window thread: the handler refused the reply under way
    std::uint64_t m_overflowsSeen = 0;

    std::atomic<std::uint64_t> m_writes{0}, m_refusedWrites{0}, m_watchdogResets{0}, m_replies{0},
        m_droppedChunks{0}, m_refusedReplies{0};
};

// ---- number texts in the C locale (the process locale may use a decimal comma) ----

// "%f" read from the start of a text as sscanf does it (leading blanks
// skipped, the longest number prefix). False for no number or a value that is
// not finite as a float; *value is then left alone. *used gets the bytes read.
bool scanLeadingFloat(const QByteArray& text, float* value, int* used = nullptr);
// A decimal integer of exactly the given bytes (no sign, no blanks); false otherwise.
bool parseDigits(const QByteArray& text, int pos, int count, int* value);
// "%.<decimals>f" of a value (the C locale).
QString fixed(double value, int decimals);

} // namespace kuvserial
