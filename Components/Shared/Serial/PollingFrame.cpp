/*
 * Runs a query-and-reply cycle over a line it reaches only through hooks. A start-up thread waits,
 * runs its hook and then starts two workers: the sender, which makes one pass after another, and
 * the watchdog. A standard pass writes one queued command or the query of the current step, and a
 * query raises the awaiting flag. Received bytes come in through feed, which assembles a reply,
 * gives it to the hook and lowers the flag so that the next query can go. If no reply comes in
 * time, the watchdog lowers it instead. The threads share their state through atomics, and stop
 * wakes and joins them all.
 */
#include "PollingFrame.h"

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/window.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <pthread.h>

namespace kuvserial {

// ---- CommandQueue ------------------------------------------------------------------------

CommandQueue::CommandQueue(std::size_t capacity) : m_capacity(capacity ? capacity : 1) {}

// Keys matter only once the queue is full. With capacity 2 holding A/k1 and B/k2, pushing C/k1
// gives C, B in A's old place; pushing D with an empty key or an unknown one is refused and
// counted.
int CommandQueue::push(const QString& text, const QString& key) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() < m_capacity) {
        m_entries.push_back({text, key});
        return Appended;
    }
    if (!key.isEmpty()) {
        // Equal keys can be queued twice while there is room, so the search runs from the back:
        // the newest one is sent last and is the one that must carry the new text.
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->key == key) {
                it->text = text;
                return Replaced;
            }
        }
    }
    ++m_refused;
    return Refused;
}

bool CommandQueue::take(QString* text, QString* key) {
    std::lock_guard lock(m_mutex);
    if (m_entries.empty()) return false;
    if (text) *text = std::move(m_entries.front().text);
    if (key) *key = std::move(m_entries.front().key);
    m_entries.pop_front();
    return true;
}

// Puts a taken command back at the head, so the order holds. Capacity is not checked: with
// capacity 2, a push between take and restore can leave three entries, and push then appends
// nothing until the queue drains.
void CommandQueue::restore(const QString& text, const QString& key) {
    std::lock_guard lock(m_mutex);
    m_entries.push_front({text, key});
}

bool CommandQueue::empty() const {
    std::lock_guard lock(m_mutex);
    return m_entries.empty();
}

std::size_t CommandQueue::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::uint64_t CommandQueue::refused() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void CommandQueue::clear() {
    std::lock_guard lock(m_mutex);
    // The count of refused pushes is kept.
    m_entries.clear();
}

std::vector<QString> CommandQueue::texts() const {
    std::lock_guard lock(m_mutex);
    std::vector<QString> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries) out.push_back(e.text);
    return out;
}

// ---- PendingText -------------------------------------------------------------------------

void PendingText::set(const QString& text) {
    std::lock_guard lock(m_mutex);
    m_text = text;
    // A separate flag, so that an empty text can be pending too.
    m_pending = true;
}

bool PendingText::take(QString* text) {
    std::lock_guard lock(m_mutex);
    if (!m_pending) return false;
    if (text) *text = std::move(m_text);
    m_text.clear();
    m_pending = false;
    return true;
}

void PendingText::restore(const QString& text) {
    std::lock_guard lock(m_mutex);
    // A text set since the take is newer and wins; the restored one is let go.
    if (m_pending) return;
    m_text = text;
    m_pending = true;
}

bool PendingText::pending() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void PendingText::clear() {
    std::lock_guard lock(m_mutex);
    m_text.clear();
    m_pending = false;
}

// ---- ReplyAssembler ----------------------------------------------------------------------

ReplyAssembler::ReplyAssembler(Check check, int maxLength)
    : m_check(std::move(check)), m_maxLength(maxLength < 1 ? 1 : maxLength) {}

// Runs the check after each byte and returns how many bytes were used. If a reply ends at index 4
// of an 8-byte chunk, the result is 5 and the last three bytes are left to the caller.
int ReplyAssembler::append(const unsigned char* data, int n, QByteArray* reply, bool* complete) {
    if (complete) *complete = false;
    if (!data || n <= 0) return 0;
    for (int i = 0; i < n; ++i) {
        // Tested before appending, so a reply of exactly the maximum length can still complete;
        // the byte after it starts a new text. One call can overflow more than once.
        if (m_text.size() >= m_maxLength) {
            m_text.clear();
            ++m_overflows;
        }
        m_text.append(char(data[i]));
        // Without a check the text just collects until it overflows.
        switch (m_check ? m_check(m_text) : ReplyScan::More) {
        case ReplyScan::More: break;
        // Drops the first byte to look for a frame start further on; the shortened text is checked
        // when the next byte has been added.
        case ReplyScan::Slide: m_text.remove(0, 1); break;
        case ReplyScan::Discard: m_text.clear(); break;
        case ReplyScan::Complete:
            if (reply) *reply = m_text;
            m_text.clear();
            if (complete) *complete = true;
            return i + 1;
        }
    }
    return n;
}

// ---- PollingFrame ------------------------------------------------------------------------

namespace {

// Linux takes thread names of at most 15 characters plus the terminator and refuses longer ones.
// Eleven from the prefix and a two-character suffix fit, as in "kuvpoll-s".
void nameThread(std::thread& t, const char* prefix, const char* what) {
    char name[16];
    std::snprintf(name, sizeof name, "%.11s%s", prefix ? prefix : "kuvpoll", what);
    pthread_setname_np(t.native_handle(), name);
}

} // namespace

PollingFrame::PollingFrame(PollingConfig config)
    : m_config(config), m_queue(config.queueCapacity), m_assembler({}, config.maxReplyLength) {
    // The assembler limits its own copy; this keeps the length quoted in the overflow message in
    // step with it.
    if (m_config.maxReplyLength < 1) m_config.maxReplyLength = 1;
    m_lastReply.store(kuv::tickCount64());
}

PollingFrame::~PollingFrame() { stop(); }

void PollingFrame::setHooks(PollingHooks hooks) {
    // The hooks are read by the running threads without a lock, so they may change only while the
    // frame is stopped.
    if (running()) return;
    m_hooks = std::move(hooks);
    m_assembler.setCheck(m_hooks.check);
}

void PollingFrame::start() {
    if (m_running.load()) return;
    // Assigning to a std::thread that is still joinable would end the process.
    stop();   // threads of an earlier run that ended by themselves
    m_awaiting.store(false);
    m_step.store(0);
    m_resync.store(false);
    m_quietPass.store(false);
    m_assembler.clear();
    m_lastReply.store(kuv::tickCount64());
    // stop leaves the sleeper stopped; without the reset the new threads' waits would end at once.
    m_sleeper.reset();
    m_running.store(true);
    std::lock_guard lock(m_threadMutex);
    // Cleared before the thread exists, so a quick thread's own true is not overwritten.
    m_startupDone.store(false);
    m_startup = std::thread([this] { startupMain(); });
    nameThread(m_startup, m_config.threadName, "-i");
}

// Each thread sets its done flag as its last act, so the join itself is short once the flag is
// seen.
void PollingFrame::joinThread(std::thread& t, std::atomic<bool>& done) {
    if (!t.joinable()) return;
    // A hook may wait for this thread (a call run on it): its messages are handled meanwhile.
    kuv::waitHandlingSent([&done] { return done.load(); });
    t.join();
}

void PollingFrame::stop() {
    // The flag goes down before the sleeper is stopped, so a woken thread already sees that it
    // must end. Call stop from outside the three threads, because it waits for each of them to
    // finish.
    m_running.store(false);
    m_sleeper.stop();
    // The start-up thread first: once it has gone, it starts nothing more.
    joinThread(m_startup, m_startupDone);
    joinThread(m_watchdog, m_watchdogDone);
    joinThread(m_sender, m_senderDone);
    m_awaiting.store(false);
    m_step.store(0);
}

void PollingFrame::startupMain() {
    // sleep returns false when stop came during the delay, and the start-up hook is then skipped.
    if (sleep(m_config.startDelayMs) && m_hooks.startup) m_hooks.startup(*this);
    {
        std::lock_guard lock(m_threadMutex);
        // Tested again because the hook may have run for long and stop may have come meanwhile.
        if (m_running.load()) startWorkers();
    }
    m_startupDone.store(true);
}

void PollingFrame::startWorkers() {
    // Cleared before the thread is created: clearing it afterwards could wipe out the true of a
    // thread that has already ended, and stop would wait for it forever.
    m_senderDone.store(false);
    m_sender = std::thread([this] { senderMain(); });
    nameThread(m_sender, m_config.threadName, "-s");
    m_watchdogDone.store(false);
    m_watchdog = std::thread([this] { watchdogMain(); });
    nameThread(m_watchdog, m_config.threadName, "-w");
}

void PollingFrame::senderMain() {
    m_awaiting.store(false);
    m_step.store(0);
    // Only a flag, because while the frame runs the assembler is left to the thread that calls
    // feed.
    m_resync.store(true);   // the reply text is emptied at the next chunk
    while (m_running.load()) {
        // A pass hook replaces the standard pass entirely; either way the result is the pause in
        // milliseconds before the next pass.
        const std::uint64_t pause = m_hooks.pass ? m_hooks.pass(*this) : standardPass();
        if (!sleep(pause)) break;
    }
    m_senderDone.store(true);
}

void PollingFrame::watchdogMain() {
    m_lastReply.store(kuv::tickCount64());
    while (m_running.load()) {
        // The wait is looked at once per period, so with a period of 100 ms and a limit of 1000 ms
        // a silent line is noticed after roughly 1000 to 1100 ms.
        if (!sleep(m_config.watchdogPeriodMs)) break;
        if (!m_awaiting.load()) continue;
        const std::uint64_t now = kuv::tickCount64();
        const std::uint64_t since = m_waitSince.load();
        // A query may be sent just after now was read. With now 1000 and since 1005 the unsigned
        // difference would wrap to a huge number, hence the comparison first.
        if (now > since && now - since > m_config.watchdogMs) {
            m_quietPass.store(true);
            m_resync.store(true);
            m_step.store(0);
            m_lastReply.store(now);
            m_awaiting.store(false);
            m_watchdogResets.fetch_add(1);
            // Bytes that never made a reply (a frame that does not check, a reply without its end)
            // are not silence.
            const bool heard = m_heardSinceQuery.exchange(false);
            if (m_hooks.linkDown)
                m_hooks.linkDown(heard ? QStringLiteral("ответ не разобран")
                                       : QStringLiteral("нет ответа за %1 мс").arg(m_config.watchdogMs));
            if (m_hooks.watchdog) m_hooks.watchdog(*this);
        }
    }
    m_watchdogDone.store(true);
}

// False means the frame is stopping, and the loops end on it. A pause of 0 does not touch the
// sleeper.
bool PollingFrame::sleep(std::uint64_t ms) {
    if (!m_running.load()) return false;
    if (ms == 0) return m_running.load();
    return m_sleeper.sleepFor(ms) && m_running.load();
}

int PollingFrame::write(const QString& text) {
    // Without a write hook the port counts as not open, and the write as refused.
    const int r = m_hooks.write ? m_hooks.write(text) : kPollWriteNotOpen;
    if (r < 0) m_refusedWrites.fetch_add(1);
    else m_writes.fetch_add(1);
    return r;
}

void PollingFrame::setAwaiting(bool on) {
    if (on) {
        m_heardSinceQuery.store(false);
        // The time is stored before the flag goes up; otherwise the watchdog could measure the new
        // wait from the previous query.
        m_waitSince.store(kuv::tickCount64());
    }
    m_awaiting.store(on);
}

int PollingFrame::sendQuery(const QString& text) {
    // Raised before the write, because the reply may arrive on another thread before write
    // returns, and feed drops chunks that nobody awaits.
    setAwaiting(true);
    const int r = write(text);
    // A full port queue: ask again at the next pass. A closed port: the query
    // counts as lost, and the watchdog gives it up.
    if (r == kPollWriteBusy) m_awaiting.store(false);
    return r;
}

// Returns true even when the write was refused: the command is back at the head, and the pass
// sends no query ahead of it. A command does not raise the awaiting flag.
bool PollingFrame::sendQueuedCommand() {
    QString text, key;
    if (!m_queue.take(&text, &key)) return false;
    if (write(text) < 0) m_queue.restore(text, key);
    return true;
}

// At most one write per pass. Commands go before queries, but neither goes while a reply is
// awaited.
std::uint64_t PollingFrame::standardPass() {
    if (takeQuietPass()) return m_config.tickMs;
    if (m_awaiting.load()) return m_config.tickMs;
    if (sendQueuedCommand()) return m_config.tickMs;
    if (!m_hooks.queries.empty()) {
        const int n = int(m_hooks.queries.size());
        int s = m_step.load();
        // A step past the last query wraps: with three queries, step 3 becomes 0.
        if (s < 0 || s >= n) {
            s = 0;
            m_step.store(0);
        }
        sendQuery(m_hooks.queries[std::size_t(s)]);
    }
    return m_config.tickMs;
}

int PollingFrame::feed(const unsigned char* data, int n) {
    // Done before the other tests, so an old partial reply is gone even if this chunk is dropped.
    if (m_resync.exchange(false)) m_assembler.clear();
    if (!data || n <= 0) return 0;
    if (!m_running.load() || !m_awaiting.load()) {
        m_droppedChunks.fetch_add(1);
        return 0;
    }
    QByteArray reply;
    bool complete = false;
    const int used = m_assembler.append(data, n, &reply, &complete);
    // The assembler carries on after an overflow, so only its counter shows one; comparing it with
    // the last seen value reports it once per chunk.
    if (m_assembler.overflows() != m_overflowsSeen) {
        m_overflowsSeen = m_assembler.overflows();
        if (m_hooks.linkDown)
            m_hooks.linkDown(QStringLiteral("ответ не разобран (длиннее %1 байт)").arg(m_config.maxReplyLength));
    }
    if (!complete) {
        // Part of a reply is held, so a later time-out is told as an unreadable reply and not as
        // silence.
        if (!m_assembler.text().isEmpty()) m_heardSinceQuery.store(true);
        return 0;
    }
    const int step = m_step.load();
    // Cleared before the hook and taken after it, so a refusal marked during the hook counts for
    // this reply alone.
    m_refused = false;
    if (m_hooks.reply) m_hooks.reply(reply, step);
    if (std::exchange(m_refused, false)) {
        m_refusedReplies.fetch_add(1);
        if (m_hooks.linkDown) m_hooks.linkDown(QStringLiteral("ответ не разобран"));
    } else if (m_hooks.linkUp) {
        m_hooks.linkUp();
    }
    m_replies.fetch_add(1);
    m_lastReply.store(kuv::tickCount64());
    // Lowered only after the hook has returned, so a standard pass does not send the next query
    // while this reply is still being handled. A refused reply ends the wait as well.
    m_awaiting.store(false);
    if (used < n) m_droppedChunks.fetch_add(1);   // the rest answers no query
    return 1;
}

// ---- numbers -------------------------------------------------------------------------------

bool scanLeadingFloat(const QByteArray& text, float* value, int* used) {
    double d = 0;
    int n = 0;
    if (!kuv::cScanNumber(text, &d, &n)) return false;
    // A value such as 1e39 is a finite double but does not fit a float. On false the outputs stay
    // untouched.
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
    if (value) *value = float(d);
    if (used) *used = n;
    return true;
}

bool parseDigits(const QByteArray& text, int pos, int count, int* value) {
    // Nine digits are the most that surely fit a 32-bit int: 999999999 does, 9999999999 does not.
    if (pos < 0 || count <= 0 || count > 9 || pos + count > text.size()) return false;
    int v = 0;
    for (int i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        // For "A0123" with pos 1 and count 4, v goes 0, 1, 12, 123. A sign or a blank fails the
        // digit test.
        v = v * 10 + (c - '0');
    }
    if (value) *value = v;
    return true;
}

QString fixed(double value, int decimals) {
    // printf treats a negative precision as absent and would print six decimals, so it is raised
    // to 0. A request for 12 gives 9: 1.25 becomes "1.250000000".
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    return kuv::csprintf("%.*f", decimals, value);
}

} // namespace kuvserial
