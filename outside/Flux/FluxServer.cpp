// The simulated data server: channel table, clock, ring buffers per decade,
// output channels of clients, digital ports, event windows and faults.
//
// Locks: the table lock guards the channel list, the ports, the settings and
// the clients' output slots; each channel's own lock guards its properties and
// buffers. The table lock is never taken while a channel lock is held. Events
// go to the clients after every lock is released.
#include <Flux.h>

#include <kuv/eventlog.h>

#include <QDateTime>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>

namespace kuv::flux {

namespace {

// Stands for a sample that does not exist: writeRing puts it into gaps between writes, cascade
// into means with a missing input, and read into the part of a request older than the ring.
// currentLevel leaves such values out of its sum.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kMaxOutputs = 64;
constexpr std::size_t kMaxEventWindows = 16;
constexpr std::size_t kMaxLogLines = 10000;
constexpr std::int32_t kOutputModuleBase = 0x4000;
constexpr std::int32_t kOutputSourceKind = 3;

// The number of decade 0 samples that one sample of decade d spans, so pow10i(2) is 100. For d of
// zero or less the loop does not run and the result is 1.
std::int64_t pow10i(int d) {
    std::int64_t m = 1;
    while (d-- > 0) m *= 10;
    return m;
}

// Rounds towards minus infinity, where plain division rounds towards zero. Sample numbers of
// output channels can be negative, when a client writes a block that begins before time zero:
// floorDiv(-1, 10) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b) != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}
// Rounds up through the negated floor: ceilDiv(11, 10) is -floorDiv(-11, 10), which is -(-2) = 2.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }
// For positive b the result lies in 0..b-1 even for negative a, which makes it usable as a ring
// position: floorMod(-1, 8) is 7, where -1 % 8 would give -1 and index before the array.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// The newest sample at or before x samples; the tolerance absorbs the rounding
// of times that callers compute from sample numbers.
std::int64_t sampleAt(double x) { return std::int64_t(std::floor(x + 1e-4)); }

// Sample numbers stay far inside 64 bits.
bool usableTime(double samples) { return std::isfinite(samples) && std::fabs(samples) < 1e15; }

// Sample number i lives at position floorMod(i, capacity), so no head or tail position is kept and
// from and to are sample numbers, not indexes. The held span is contiguous and no longer than the
// capacity. The array is allocated on first use by cover or writeRing, and clear keeps it for the
// next fill.
struct Ring {
    std::unique_ptr<float[]> data;
    std::int64_t from = 0, to = -1;      // the samples held, from..to
    bool empty() const { return to < from; }
    void clear() { from = 0; to = -1; }
};

// One recorded block of a channel. The id is what clients use to ask for it again in eventWindow.
struct EventWindow {
    std::int32_t id = 0;
    double time = 0;
    std::vector<float> samples;
};

// One entry of the channel table, held by shared_ptr so that a call already using it can finish
// after the channel leaves the table. capacity and decades are set by makeChannel before the
// channel is published and stay fixed, which is why readData may check decades without the
// channel's lock. rings is indexed by decade.
struct SimChannel {
    FluxChannelConfig cfg;               // under mutex
    bool output = false;
    std::int32_t owner = 0;              // client number of an output channel
    std::int32_t slot = -1;
    double createdAt = 0;
    std::int64_t capacity = 0;           // samples per ring
    int decades = 1;
    mutable std::shared_mutex mutex;
    mutable std::vector<Ring> rings;     // generated channels fill them while reading
    std::vector<EventWindow> windows;
    // Counts up for the life of the channel, so the id of a window that was dropped from the list
    // is not handed out again soon.
    std::int32_t nextWindow = 1;

    // Forgets the samples of every decade together; clearing one alone would leave coarse means
    // that no longer match the fine samples. Needs the channel's lock exclusively.
    void clearData() {
        for (Ring& r : rings) r.clear();
    }
};

// Copies samples a..b of a ring.
void copyOut(const Ring& r, std::int64_t n, std::int64_t a, std::int64_t b, float* out) {
    // Runs at most twice for a range within the capacity, since a block can cross the end of the
    // array once. With n = 8 and samples 6..9, the first pass copies positions 6 and 7, the second
    // positions 0 and 1.
    for (std::int64_t i = a; i <= b;) {
        const std::int64_t pos = floorMod(i, n);
        const std::int64_t len = std::min(b - i + 1, n - pos);
        std::memcpy(out, r.data.get() + pos, std::size_t(len) * sizeof(float));
        out += len;
        i += len;
    }
}

// Stores samples a..b (NaN when src is null); b - a < n.
void store(Ring& r, std::int64_t n, std::int64_t a, std::int64_t b, const float* src) {
    // Same split at the end of the array as in copyOut. A range longer than n would come round and
    // overwrite its own beginning, hence the limit on b - a; writeRing trims its input to meet it.
    // The caller updates from and to.
    for (std::int64_t i = a; i <= b;) {
        const std::int64_t pos = floorMod(i, n);
        const std::int64_t len = std::min(b - i + 1, n - pos);
        float* dst = r.data.get() + pos;
        if (src) {
            std::memcpy(dst, src, std::size_t(len) * sizeof(float));
            src += len;
        } else {
            std::fill(dst, dst + len, kNaN);
        }
        i += len;
    }
}

// Generates samples a..b of decade d of a simulated channel (a >= 0, b - a < capacity).
void generate(const SimChannel& ch, Ring& r, int d, std::int64_t a, std::int64_t b) {
    const std::int64_t n = ch.capacity;
    for (std::int64_t i = a; i <= b;) {
        // Plain % is enough here because a is not negative: read limits generated channels to
        // samples from 0 on.
        const std::int64_t pos = i % n;
        const std::int64_t len = std::min(b - i + 1, n - pos);
        float* dst = r.data.get() + pos;
        // The source is told the decade, the number of the first sample and the frequency, so a
        // piece can be produced without the ones before it. That lets cover generate just the
        // missing ends. A channel without a source reads as zeros.
        if (ch.cfg.source) ch.cfg.source->fill(d, i, std::int32_t(len), ch.cfg.frequency, dst);
        else std::fill(dst, dst + len, 0.0f);
        i += len;
    }
}

// Makes the ring of a simulated channel hold lo..hi, keeping what it has
// that fits one window with them. Needs the channel's lock exclusively.
void cover(const SimChannel& ch, int d, std::int64_t lo, std::int64_t hi) {
    Ring& r = ch.rings[std::size_t(d)];
    const std::int64_t n = ch.capacity;
    if (!r.data) r.data.reset(new float[std::size_t(n)]);
    // The window ends at hi, unless the ring already holds newer samples that still fit in one
    // capacity together with lo; then they are kept. With n = 10, a ring of 5..14 and a request
    // for 0..6, 14 - 0 + 1 = 15 does not fit, so the window ends at 6 and 7..14 are given up.
    std::int64_t wTo = hi;
    if (!r.empty() && r.to > hi && r.to - lo + 1 <= n) wTo = r.to;
    // Reaches back as far as the old samples go, but not further than one capacity before the end.
    // With n = 10, a ring of 0..9 and a request for 8..12, the window is 3..12, samples 3..9 are
    // kept and 10..12 are generated. A request beyond the end of the ring also gets the samples in
    // between, so the held span stays without holes.
    const std::int64_t wFrom = r.empty() ? lo : std::max(std::min(lo, r.from), wTo - n + 1);
    // An empty ring yields the range 1..0, which sends it to the branch that generates the whole
    // window. So does a ring that has no sample in common with the window.
    const std::int64_t keepFrom = r.empty() ? 1 : std::max(r.from, wFrom);
    const std::int64_t keepTo = r.empty() ? 0 : std::min(r.to, wTo);
    if (keepFrom > keepTo) {
        generate(ch, r, d, wFrom, wTo);
    } else {
        // The new samples may take the positions of old ones, but just of those outside the
        // window: two different samples of one window cannot share a position, because it is no
        // longer than n.
        if (wFrom < keepFrom) generate(ch, r, d, wFrom, keepFrom - 1);
        if (keepTo < wTo) generate(ch, r, d, keepTo + 1, wTo);
    }
    r.from = wFrom;
    r.to = wTo;
}

// Writes samples a..b into a ring of an output channel; samples skipped
// between the old and the new ones become NaN. Returns the changed range.
std::pair<std::int64_t, std::int64_t> writeRing(Ring& r, std::int64_t n, std::int64_t a, std::int64_t b,
                                                const float* src) {
    if (!r.data) r.data.reset(new float[std::size_t(n)]);
    // A block longer than the ring would overwrite itself, so its oldest part is skipped and the
    // newest n samples are stored. src moves by the same number, to stay in step with a.
    if (b - a + 1 > n) {
        src += (b - n + 1) - a;
        a = b - n + 1;
    }
    if (r.empty()) {
        store(r, n, a, b, src);
        r.from = a;
        r.to = b;
        return {a, b};
    }
    // The ring ends at the newest sample ever given, old or new, and can hold nothing below
    // bottom. A late block that lies wholly below it is ignored, and the range 1..0 tells cascade
    // that nothing changed. One that lies partly below loses its oldest samples.
    const std::int64_t top = std::max(r.to, b);
    const std::int64_t bottom = top - n + 1;
    if (b < bottom) return {1, 0};
    if (a < bottom) {
        src += bottom - a;
        a = bottom;
    }
    std::int64_t ca = a, cb = b;
    // The positions between the old end and the new block still hold values of much older samples,
    // which would pass for real ones once to moves up. With n = 10, a ring of 0..4 and a block of
    // 8..9, samples 5..7 become NaN and the changed range is 5..9. After a longer jump the filling
    // begins at bottom instead.
    if (a > r.to + 1) {
        const std::int64_t gap = std::max(r.to + 1, bottom);
        if (gap <= a - 1) store(r, n, gap, a - 1, nullptr);
        ca = std::min(ca, gap);
    }
    // The mirror case: a late block that ends before the oldest held sample. The hole up to r.from
    // is filled too, and the changed range grows to include it, so that the coarser decades see
    // it.
    if (b < r.from - 1) {
        store(r, n, b + 1, r.from - 1, nullptr);
        cb = r.from - 1;
    }
    store(r, n, a, b, src);
    // The old beginning stays unless the new end has pushed it out; an earlier block extends it
    // downwards, but not below bottom.
    r.from = std::max(std::min(r.from, a), bottom);
    r.to = top;
    return {ca, cb};
}

// Decades 1 and up of an output channel: each sample is the mean of the ten of
// the decade below that end at its instant (NaN when one of them is missing).
void cascade(SimChannel& ch, std::int64_t ca, std::int64_t cb) {
    const std::int64_t n = ch.capacity;
    std::vector<float> values;
    // Each decade is built from the one just below, and the range writeRing reports for it is the
    // input of the next. The loop ends early when a write was too old to be kept, or when no group
    // of ten has been completed, since the decades above then have nothing new either.
    for (int d = 1; d < ch.decades && ca <= cb; ++d) {
        const Ring& prev = ch.rings[std::size_t(d - 1)];
        // Sample j covers 10j-9..10j of the decade below, so changed samples ca..cb touch
        // ceil(ca/10) to ceil(cb/10). Groups that end after prev.to are left for a later write.
        // With changes in 5..23 and prev.to = 23, j runs from 1 to min(3, 2) = 2: the means of
        // 1..10 and 11..20.
        std::int64_t jlo = ceilDiv(ca, 10);
        const std::int64_t jhi = std::min(floorDiv(cb + 9, 10), floorDiv(prev.to, 10));
        if (jlo > jhi) break;
        jlo = std::max(jlo, jhi - n + 1);
        values.assign(std::size_t(jhi - jlo + 1), 0.0f);
        for (std::int64_t j = jlo; j <= jhi; ++j) {
            double sum = 0;
            bool complete = true;
            for (std::int64_t k = 10 * j - 9; k <= 10 * j; ++k) {
                // Samples outside the held span must not be read, because their positions now
                // belong to other sample numbers. A NaN within the span needs no test, as it
                // carries through the sum.
                if (k < prev.from || k > prev.to) {
                    complete = false;
                    break;
                }
                sum += prev.data[std::size_t(floorMod(k, n))];
            }
            values[std::size_t(j - jlo)] = complete ? float(sum / 10.0) : kNaN;
        }
        const auto changed = writeRing(ch.rings[std::size_t(d)], n, jlo, jhi, values.data());
        ca = changed.first;
        cb = changed.second;
    }
}

struct PortState {
    FluxDigitalPort cfg;
    std::uint32_t direction = 0;
    std::uint32_t output = 0;
    // One bit for each pin of the port: 8 pins give 0xFF. The full word is a case of its own
    // because shifting a 32-bit value by 32 is undefined in C++.
    std::uint32_t mask() const { return cfg.pins >= 32 ? 0xFFFFFFFFu : ((1u << cfg.pins) - 1u); }
};

} // namespace

// One attached user of the server. The index in outputs is the slot number that clients pass to
// createOutput and putData. closed is set by detach and is final; calls that create or write
// output channels then answer FLUX_GONE.
struct FluxServer::Client {
    std::int32_t number = 0;
    FluxEventSink* sink = nullptr;
    // Under the table lock:
    bool connected = false;
    bool closed = false;
    std::vector<std::shared_ptr<SimChannel>> outputs;   // reserved slots; null until created
};

// The shared state, in groups that each have their own mutex: table and settings, clock, faults,
// client list and logs. gone, state and connectResult are atomic and can be read without one.
struct FluxServer::Impl {
    mutable std::shared_mutex table;
    std::vector<std::shared_ptr<SimChannel>> channels;
    std::vector<PortState> ports;
    std::int32_t instance = 1;
    std::int32_t bufferLength = 524288;
    std::int32_t decades = 4;
    std::int32_t dacOutputs = 2;
    std::int32_t nextClient = 1;
    QString configError;

    mutable std::mutex clockMutex;
    // In real time the server time is base plus what has passed since steadyBase; in stepped mode
    // it is base alone. A steady clock is used, so changes of the system time do not move the
    // server time.
    FluxClock mode = FluxClock::RealTime;
    double base = 0;
    std::chrono::steady_clock::time_point steadyBase = std::chrono::steady_clock::now();
    double start = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;

    std::atomic<bool> gone{false};
    std::atomic<std::int32_t> state{0};
    std::atomic<std::int32_t> connectResult{0};

    mutable std::mutex faultMutex;
    // Lets the normal read path skip faultMutex while no fault is set. The settings themselves are
    // read under the mutex.
    std::atomic<bool> faultsArmed{false};
    std::int32_t readErrors = 0;
    std::int32_t readErrorCode = FLUX_READ_ERROR;
    bool readErrorAny = true;
    // A weak pointer, so that a pending fault does not keep a removed channel alive. Once the
    // channel is gone, lock() gives null and matches no other channel.
    std::weak_ptr<SimChannel> readErrorChannel;

    std::mutex clientsMutex;
    // Plain pointers that do not own the clients: attach adds one and detach takes it out, so a
    // client must be detached before its last shared_ptr goes.
    std::vector<Client*> clients;

    mutable std::mutex logMutex;
    std::vector<QString> log;
    std::vector<FluxIcpRequest> icp;

    // Needs clockMutex, because mode, base and steadyBase must be read as one consistent set.
    double nowLocked() const {
        if (mode == FluxClock::Stepped) return base;
        return base + std::chrono::duration<double>(std::chrono::steady_clock::now() - steadyBase).count();
    }
    double now() const {
        std::lock_guard lock(clockMutex);
        return nowLocked();
    }

    // Hands out a shared_ptr, so the channel stays valid after the table lock is released, even if
    // another thread removes it meanwhile. An index is good just for this moment: insertions and
    // removals shift the channels behind them. Out of range gives null.
    std::shared_ptr<SimChannel> at(std::int32_t index) const {
        std::shared_lock lock(table);
        if (index < 0 || std::size_t(index) >= channels.size()) return nullptr;
        return channels[std::size_t(index)];
    }

    // Under the table lock: the first port of the device, null when none.
    PortState* port(std::int32_t device) {
        for (PortState& p : ports)
            if (p.cfg.device == device) return &p;
        return nullptr;
    }
    const PortState* port(std::int32_t device) const { return const_cast<Impl*>(this)->port(device); }

    // Under the table lock.
    std::shared_ptr<SimChannel> makeChannel(const FluxChannelConfig& cfg, bool output) const {
        auto ch = std::make_shared<SimChannel>();
        ch->cfg = cfg;
        ch->output = output;
        ch->capacity = bufferLength;
        ch->decades = decades;
        ch->rings.resize(std::size_t(decades));
        return ch;
    }

    // Under the table lock: an identifier from the device and the channel's place on it.
    void assignId(FluxChannelConfig& cfg, const std::vector<std::shared_ptr<SimChannel>>& list) const {
        if (cfg.id != 0) return;
        std::int32_t onDevice = 0;
        for (const auto& c : list)
            if (!c->output && c->cfg.deviceType == cfg.deviceType && c->cfg.deviceNumber == cfg.deviceNumber) ++onDevice;
        cfg.id = std::int32_t((std::uint32_t(cfg.deviceNumber) << 16) | ((std::uint32_t(cfg.deviceType) & 0xFF) << 8) |
                              (std::uint32_t(onDevice) & 0xFF));
    }

    // Holds clientsMutex during the calls, so once detach has taken its client out no event can
    // still be running in that sink. In return a sink must not attach, detach or cause another
    // event from within onFluxEvent on the same thread, because std::mutex is not recursive.
    void fire(DISPID event, double argument) {
        std::lock_guard lock(clientsMutex);
        for (Client* c : clients)
            if (c->sink) c->sink->onFluxEvent(event, argument);
    }

    void record(const QString& line) {
        std::lock_guard lock(logMutex);
        // Drops the oldest tenth in one go, 1000 lines of 10000. Erasing at the front moves the
        // rest of the vector, so this is done once in a thousand calls rather than on each one.
        if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + kMaxLogLines / 10);
        log.push_back(line);
    }

    std::int32_t takeReadError(const std::shared_ptr<SimChannel>& ch) {
        if (!faultsArmed.load()) return 0;
        std::lock_guard lock(faultMutex);
        if (readErrors == 0) return 0;
        // A read of another channel passes and does not use up the count.
        if (!readErrorAny && readErrorChannel.lock() != ch) return 0;
        // A positive count goes down with each error delivered, and the last one disarms the
        // fault. A negative count is not reduced, so the error repeats until clearFaults or a new
        // injection.
        if (readErrors > 0 && --readErrors == 0) faultsArmed = false;
        return readErrorCode;
    }

    std::int32_t read(const SimChannel& ch, int d, double t, std::int32_t count, float* out, double serverNow) const;

    void clearAllData() {
        std::vector<std::shared_ptr<SimChannel>> list;
        {
            std::shared_lock lock(table);
            // Copies the list, so that no more than one channel is locked at a time and the table
            // stays free while waiting for a busy channel.
            list = channels;
        }
        for (auto& c : list) {
            std::unique_lock w(c->mutex);
            c->clearData();
        }
    }

    // Under the table lock (exclusive): takes the client's output channels out of the list.
    bool dropOutputs(Client& c, std::size_t fromSlot) {
        bool removed = false;
        for (std::size_t s = fromSlot; s < c.outputs.size(); ++s) {
            if (!c.outputs[s]) continue;
            std::erase(channels, c.outputs[s]);
            c.outputs[s].reset();
            removed = true;
        }
        return removed;
    }
};

// Delivers the count samples of decade d that end at time t. Decade d runs at f / 10^d: with f =
// 1000, d = 1 and t = 2.5 the last sample is 250, and a count of 100 means 151..250. Output
// channels offer what was written to them, generated ones whatever the server clock has reached.
// Errors return before out is touched.
std::int32_t FluxServer::Impl::read(const SimChannel& ch, int d, double t, std::int32_t count, float* out,
                                    double serverNow) const {
    std::shared_lock lock(ch.mutex);
    if (!fluxStateReadable(ch.cfg.state)) return FLUX_NOT_WORKING;
    const std::int64_t m = pow10i(d);
    const double f = ch.cfg.frequency;
    const double wanted = t * f / double(m);
    if (!usableTime(wanted) || !usableTime(serverNow * f)) return FLUX_BAD_ARGUMENT;
    const std::int64_t last = sampleAt(wanted);
    const std::int64_t n = ch.capacity;
    const Ring& r = ch.rings[std::size_t(d)];
    std::int64_t newest = 0, oldest = 0;
    if (ch.output) {
        if (r.empty()) return FLUX_NOT_YET;
        newest = r.to;
        oldest = r.from;
    } else {
        // The newest sample is found in decade 0 first and then divided, so a coarse sample
        // appears once the fine sample at its instant has been reached: 1234 gives 12 in decade 2.
        // The past is limited to one capacity, as for a real ring, and to sample 0.
        const std::int64_t newest0 = sampleAt(serverNow * f);
        if (newest0 < 0) return FLUX_NOT_YET;
        newest = floorDiv(newest0, m);
        oldest = std::max<std::int64_t>(0, newest - n + 1);
    }
    // A request that ends in the future is refused whole, not shortened, while one that begins too
    // early is answered in part.
    if (last > newest) return FLUX_NOT_YET;
    const std::int64_t first = last - std::int64_t(count) + 1;
    const std::int64_t lo = std::max(first, oldest);
    const std::int64_t hi = last;
    if (hi < lo) return FLUX_TOO_OLD;
    // Samples are placed by their distance from the end of the request, so the last element of out
    // belongs to t even if older ones are missing; those become NaN and the result is
    // FLUX_PARTIAL. Runs with the channel's lock held, shared or exclusive, and sees the ring as
    // cover left it.
    auto deliver = [&] {
        copyOut(r, n, lo, hi, out + (lo - first));
        std::fill(out, out + (lo - first), kNaN);
        return lo > first ? FLUX_PARTIAL : FLUX_OK;
    };
    // Output rings cannot be filled on demand, so what they hold is the answer. Generated channels
    // take this path when an earlier read has already made the samples, which lets several readers
    // run side by side.
    if (ch.output || (!r.empty() && lo >= r.from && hi <= r.to)) return deliver();
    // A shared_mutex cannot be raised from shared to exclusive, so the lock is given up and taken
    // anew. lo and hi were computed from the old frequency, which is why it is compared again;
    // cover itself works from the ring as it finds it then.
    lock.unlock();
    std::unique_lock w(ch.mutex);
    // The channel may have changed while the lock was free.
    if (ch.cfg.frequency != f) return FLUX_NOT_YET;
    if (!fluxStateReadable(ch.cfg.state)) return FLUX_NOT_WORKING;
    cover(ch, d, lo, hi);
    return deliver();
}

// ---- the server ----------------------------------------------------------------------------------

namespace {

// What was wrong with the channel file, for the user's message pane.
void reportConfigError(const QString& error) {
    if (error.isEmpty()) return;
    ReportToUser(QStringLiteral("FluxServer"), EVENTLOG_WARNING_TYPE, QStringLiteral("Сервер данных"),
                 QStringLiteral("файл каналов ") + error);
}

} // namespace

FluxServer::FluxServer() : d(std::make_unique<Impl>()) {}
FluxServer::~FluxServer() = default;

FluxServer& FluxServer::instance() {
    // The initialiser of a local static runs once, even with several threads calling. The server
    // is not deleted, so it is still there for clients that detach while the process is ending.
    static FluxServer* server = [] {
        auto* s = new FluxServer;
        QString error;
        s->configure(FluxConfig::load(FluxConfig::defaultFilePath(), &error));
        // Comes after configure, which clears configError.
        s->d->configError = error;
        reportConfigError(error);
        return s;
    }();
    return *server;
}

// Replaces settings, ports and generated channels, and sets the clock back to zero while keeping
// its mode. Clients' output channels survive but move behind the new ones, so their indexes can
// change. The clock is set after the table lock is released, and the event goes out last.
void FluxServer::configure(const FluxConfig& config) {
    std::int32_t count = 0;
    {
        std::unique_lock lock(d->table);
        d->instance = config.instance;
        // Out-of-range settings are brought into range rather than refused: at least 16 samples
        // per ring and 1 to 8 decades.
        d->bufferLength = std::max(16, config.bufferLength);
        d->decades = std::clamp(config.decades, 1, 8);
        d->dacOutputs = config.dacOutputs;
        d->ports.clear();
        for (const FluxDigitalPort& p : config.digitalPorts) d->ports.push_back(PortState{p});
        std::vector<std::shared_ptr<SimChannel>> list;
        for (FluxChannelConfig c : config.channels) {
            // Written as !(x > 0) so that NaN is caught as well. The frequency is a divisor in
            // channelTime and channelRecord.
            if (!(c.frequency > 0) || !std::isfinite(c.frequency)) continue;
            d->assignId(c, list);
            list.push_back(d->makeChannel(c, false));
        }
        for (auto& c : d->channels)
            if (c->output) list.push_back(c);
        d->channels = std::move(list);
        d->configError.clear();
        count = std::int32_t(d->channels.size());
    }
    {
        std::lock_guard lock(d->clockMutex);
        d->base = 0;
        d->steadyBase = std::chrono::steady_clock::now();
    }
    d->fire(FLUX_EVENT_CHANNELS, count);
}

// A missing file is not an error: the built-in configuration is used. A file that cannot be opened
// or parsed leaves the channels as they are and returns false. A file that parses but leaves a
// message in why is applied, and the message is kept for configError.
bool FluxServer::reloadConfig(const QString& path) {
    const QString p = path.isEmpty() ? FluxConfig::defaultFilePath() : path;
    QFile f(p);
    if (!f.exists()) {
        configure(FluxConfig::builtIn());
        return true;
    }
    QString why;
    std::optional<FluxConfig> c;
    if (f.open(QIODevice::ReadOnly)) c = FluxConfig::fromJson(f.readAll(), &why);
    else why = f.errorString();
    if (!c) {
        std::unique_lock lock(d->table);
        d->configError = p + QStringLiteral(": ") + why + QStringLiteral("; каналы остаются прежними");
        // configError takes the same table lock, so calling it before this unlock would block the
        // thread on itself.
        lock.unlock();
        reportConfigError(configError());
        return false;
    }
    configure(*c);
    std::unique_lock lock(d->table);
    d->configError = why.isEmpty() ? QString() : p + QStringLiteral(": ") + why;
    const QString error = d->configError;
    lock.unlock();
    reportConfigError(error);
    return true;
}

QString FluxServer::configError() const {
    std::shared_lock lock(d->table);
    return d->configError;
}

std::int32_t FluxServer::channelCount() const {
    std::shared_lock lock(d->table);
    return std::int32_t(d->channels.size());
}

std::optional<FluxChannelInfo> FluxServer::channel(std::int32_t index) const {
    auto ch = d->at(index);
    if (!ch) return std::nullopt;
    FluxChannelInfo info;
    {
        std::shared_lock lock(ch->mutex);
        info.config = ch->cfg;
        info.output = ch->output;
    }
    // Called after the channel's lock is released, because channelTime takes that lock itself.
    info.time = channelTime(index);
    return info;
}

std::vector<FluxChannelInfo> FluxServer::channels() const {
    std::vector<FluxChannelInfo> out;
    const std::int32_t n = channelCount();
    // The list may shrink while this runs, as each channel is looked up under its own lock;
    // indexes that no longer exist are left out.
    for (std::int32_t i = 0; i < n; ++i)
        if (auto info = channel(i)) out.push_back(*info);
    return out;
}

std::int32_t FluxServer::indexOf(const QString& name) const {
    std::shared_lock lock(d->table);
    for (std::size_t i = 0; i < d->channels.size(); ++i) {
        // Takes the channel's lock inside the table lock, the one order allowed here. The first
        // match wins, and -1 means no such name.
        std::shared_lock c(d->channels[i]->mutex);
        if (d->channels[i]->cfg.name == name) return std::int32_t(i);
    }
    return -1;
}

std::int32_t FluxServer::indexOfId(std::int32_t id) const {
    std::shared_lock lock(d->table);
    for (std::size_t i = 0; i < d->channels.size(); ++i) {
        std::shared_lock c(d->channels[i]->mutex);
        if (d->channels[i]->cfg.id == id) return std::int32_t(i);
    }
    return -1;
}

std::int32_t FluxServer::addChannel(const FluxChannelConfig& config, std::int32_t position) {
    if (!(config.frequency > 0) || !std::isfinite(config.frequency)) return -1;
    std::int32_t index = 0, count = 0;
    {
        std::unique_lock lock(d->table);
        FluxChannelConfig c = config;
        d->assignId(c, d->channels);
        auto ch = d->makeChannel(c, false);
        // A negative position or one past the end appends. Inserting further forward moves the
        // channels from there on up by one index.
        if (position < 0 || std::size_t(position) > d->channels.size()) position = std::int32_t(d->channels.size());
        d->channels.insert(d->channels.begin() + position, ch);
        index = position;
        count = std::int32_t(d->channels.size());
    }
    d->fire(FLUX_EVENT_CHANNELS, count);
    return index;
}

std::optional<FluxChannelConfig> FluxServer::removeChannel(std::int32_t index) {
    FluxChannelConfig removed;
    std::int32_t count = 0;
    {
        std::unique_lock lock(d->table);
        if (index < 0 || std::size_t(index) >= d->channels.size()) return std::nullopt;
        auto ch = d->channels[std::size_t(index)];
        if (ch->output) return std::nullopt;    // a client's; it goes with the client
        {
            std::shared_lock c(ch->mutex);
            removed = ch->cfg;
        }
        d->channels.erase(d->channels.begin() + index);
        count = std::int32_t(d->channels.size());
    }
    d->fire(FLUX_EVENT_CHANNELS, count);
    // The returned configuration still has its id, which assignId leaves alone, so handing it to
    // addChannel brings the channel back under the same id, though with empty rings.
    return removed;
}

bool FluxServer::updateChannel(std::int32_t index, const FluxChannelConfig& config) {
    if (!(config.frequency > 0) || !std::isfinite(config.frequency)) return false;
    std::int32_t count = 0;
    {
        // A shared table lock is enough, since the list itself does not change; the channel's own
        // exclusive lock covers its contents.
        std::shared_lock lock(d->table);
        if (index < 0 || std::size_t(index) >= d->channels.size()) return false;
        auto ch = d->channels[std::size_t(index)];
        if (ch->output) return false;
        std::unique_lock w(ch->mutex);
        FluxChannelConfig c = config;
        if (c.id == 0) c.id = ch->cfg.id;
        // The ring holds samples made from the old frequency and source, and cover would keep them
        // as valid. Other changes, such as the name or the levels, leave the data in place. An id
        // of zero in the new configuration means keep the old one.
        if (c.frequency != ch->cfg.frequency || c.source != ch->cfg.source) ch->clearData();
        ch->cfg = c;
        count = std::int32_t(d->channels.size());
    }
    d->fire(FLUX_EVENT_CHANNELS, count);
    return true;
}

bool FluxServer::setChannelState(std::int32_t index, std::int32_t state) {
    auto ch = d->at(index);
    if (!ch) return false;
    {
        std::unique_lock w(ch->mutex);
        ch->cfg.state = state;
    }
    d->fire(FLUX_EVENT_STATE, index);
    return true;
}

bool FluxServer::setChannelStatus(std::int32_t index, std::int32_t status) {
    auto ch = d->at(index);
    if (!ch) return false;
    {
        std::unique_lock w(ch->mutex);
        ch->cfg.status = status;
    }
    d->fire(FLUX_EVENT_STATE, index);
    return true;
}

// ---- clock -----------------------------------------------------------------------------------------

void FluxServer::setClock(FluxClock mode) {
    std::lock_guard lock(d->clockMutex);
    if (d->mode == mode) return;
    // Carries the current time over, so that switching does not make it jump. It has to be
    // computed before steadyBase and mode change: real time at 12.5 s becomes a stepped clock
    // standing at 12.5 until advance is called.
    d->base = d->nowLocked();
    d->steadyBase = std::chrono::steady_clock::now();
    d->mode = mode;
}

FluxClock FluxServer::clock() const {
    std::lock_guard lock(d->clockMutex);
    return d->mode;
}

void FluxServer::advance(double seconds) {
    if (!std::isfinite(seconds)) return;
    std::lock_guard lock(d->clockMutex);
    // Works in both modes, because the real-time clock also counts from base. No event is sent and
    // no data is cleared.
    d->base += seconds;
}

void FluxServer::setServerTime(double seconds) {
    if (!std::isfinite(seconds)) return;
    {
        std::lock_guard lock(d->clockMutex);
        d->base = seconds;
        d->steadyBase = std::chrono::steady_clock::now();
    }
    // What clients wrote belongs to the old time line.
    std::vector<std::shared_ptr<SimChannel>> list;
    {
        std::shared_lock lock(d->table);
        list = d->channels;
    }
    for (auto& c : list) {
        // Generated channels keep their rings: their samples are found by number, and read decides
        // from the clock which of them exist.
        if (!c->output) continue;
        std::unique_lock w(c->mutex);
        c->clearData();
    }
    d->fire(FLUX_EVENT_TIME, seconds);
}

double FluxServer::serverTime() const { return d->now(); }

double FluxServer::startTime() const {
    std::lock_guard lock(d->clockMutex);
    return d->start;
}

// Unlike setServerTime this sets the time to zero, records a new start time and empties the rings
// of generated channels too.
void FluxServer::restart(double startTime) {
    {
        std::lock_guard lock(d->clockMutex);
        d->start = startTime;
        d->base = 0;
        d->steadyBase = std::chrono::steady_clock::now();
    }
    d->clearAllData();
    d->fire(FLUX_EVENT_RESTART, d->state.load());
}

// ---- state and faults ----------------------------------------------------------------------------------

void FluxServer::setServerState(std::int32_t state) {
    d->state = state;
    // The argument -1 means the server as a whole; setChannelState and setChannelStatus send a
    // channel index with the same event.
    d->fire(FLUX_EVENT_STATE, -1);
}

std::int32_t FluxServer::serverState() const { return d->state.load(); }

void FluxServer::setGone(bool gone) {
    // The exchange lets one caller see the change from gone to present, so the return is announced
    // once. Going away sends no event; clients notice it by the FLUX_GONE that their calls return.
    const bool was = d->gone.exchange(gone);
    if (was && !gone) {
        d->fire(FLUX_EVENT_RESTART, d->state.load());
        d->fire(FLUX_EVENT_CHANNELS, channelCount());
    }
}

bool FluxServer::gone() const { return d->gone.load(); }

void FluxServer::setConnectResult(std::int32_t result) { d->connectResult = result; }

// A negative index applies the error to reads of whichever channel comes next. A count of 3 fails
// the next three matching reads, 0 disarms, and a negative count goes on without end. An index
// past the table matches no channel. The channel is looked up first, so the table lock is not
// taken inside faultMutex.
void FluxServer::injectReadErrors(std::int32_t count, std::int32_t code, std::int32_t index) {
    std::shared_ptr<SimChannel> ch = index >= 0 ? d->at(index) : nullptr;
    std::lock_guard lock(d->faultMutex);
    d->readErrors = count;
    d->readErrorCode = code;
    d->readErrorAny = index < 0;
    d->readErrorChannel = ch;
    d->faultsArmed = count != 0;
}

void FluxServer::clearFaults() {
    {
        std::lock_guard lock(d->faultMutex);
        d->readErrors = 0;
        d->faultsArmed = false;
        d->readErrorChannel.reset();
    }
    // Reset before setGone, so a client that reconnects on the restart event already gets the
    // normal result. setGone sends events and therefore comes after faultMutex is released.
    d->connectResult = 0;
    setGone(false);
}

// ---- devices -----------------------------------------------------------------------------------------------

void FluxServer::setDigitalInput(std::int32_t device, std::uint32_t word) {
    std::unique_lock lock(d->table);
    for (PortState& p : d->ports)
        if (p.cfg.device == device) p.cfg.input = word;
}

// Answers even while the server is gone; getDigitalOutput is the same with that check in front.
std::int32_t FluxServer::digitalOutput(std::int32_t device) const {
    std::shared_lock lock(d->table);
    const PortState* p = d->port(device);
    return p ? std::int32_t(p->output) : FLUX_BAD_CHANNEL;
}

std::int32_t FluxServer::digitalDirection(std::int32_t device) const {
    std::shared_lock lock(d->table);
    const PortState* p = d->port(device);
    return p ? std::int32_t(p->direction) : FLUX_BAD_CHANNEL;
}

std::vector<FluxIcpRequest> FluxServer::icpLog() const {
    std::lock_guard lock(d->logMutex);
    return d->icp;
}

std::int32_t FluxServer::addEventWindow(std::int32_t index, double time, std::vector<float> samples) {
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    std::unique_lock w(ch->mutex);
    EventWindow e;
    e.id = ch->nextWindow++;
    e.time = time;
    e.samples = std::move(samples);
    ch->windows.push_back(std::move(e));
    // Keeps the newest 16 windows by dropping the first. The new one is at the back, so its id can
    // still be returned after the erase.
    if (ch->windows.size() > kMaxEventWindows) ch->windows.erase(ch->windows.begin());
    return ch->windows.back().id;
}

void FluxServer::setDacOutputCount(std::int32_t n) {
    std::unique_lock lock(d->table);
    d->dacOutputs = n;
}

void FluxServer::setInstanceNumber(std::int32_t n) {
    std::unique_lock lock(d->table);
    d->instance = n;
}

std::vector<QString> FluxServer::commandLog() const {
    std::lock_guard lock(d->logMutex);
    return d->log;
}

void FluxServer::clearCommandLog() {
    std::lock_guard lock(d->logMutex);
    d->log.clear();
    d->icp.clear();
}

// ---- clients ---------------------------------------------------------------------------------------------------

std::shared_ptr<FluxServer::Client> FluxServer::attach(FluxEventSink* sink) {
    auto c = std::make_shared<Client>();
    c->sink = sink;
    {
        std::unique_lock lock(d->table);
        c->number = d->nextClient++;
    }
    std::lock_guard lock(d->clientsMutex);
    d->clients.push_back(c.get());
    return c;
}

void FluxServer::detach(const std::shared_ptr<Client>& client) {
    if (!client) return;
    {
        // Taken out of the list first, so the client does not get the event about its own channels
        // disappearing and its sink can go once this returns.
        std::lock_guard lock(d->clientsMutex);
        std::erase(d->clients, client.get());
    }
    bool removed = false;
    std::int32_t count = 0;
    {
        std::unique_lock lock(d->table);
        // A second detach of the same client ends here, so the channels are removed and announced
        // once.
        if (client->closed) return;
        client->closed = true;
        client->connected = false;
        removed = d->dropOutputs(*client, 0);
        client->outputs.clear();
        count = std::int32_t(d->channels.size());
    }
    if (removed) d->fire(FLUX_EVENT_CHANNELS, count);
}

std::int32_t FluxServer::connect(Client& c) {
    // Recorded before the checks, so refused attempts show up in the command log too.
    d->record(QStringLiteral("Connect %1").arg(c.number));
    if (d->gone) return FLUX_GONE;
    const std::int32_t r = d->connectResult.load();
    std::unique_lock lock(d->table);
    c.connected = r == 0 && !c.closed;
    return r;
}

std::int32_t FluxServer::disconnect(Client& c) {
    d->record(QStringLiteral("Disconnect %1").arg(c.number));
    {
        std::unique_lock lock(d->table);
        c.connected = false;
    }
    return d->gone ? FLUX_GONE : FLUX_OK;
}

std::int32_t FluxServer::poll(std::int32_t channel) const {
    if (d->gone) return FLUX_GONE;
    // Zero or a negative number asks about the server alone. An index past the table is answered
    // with FLUX_GONE, as if the server had left.
    if (channel > 0) {
        std::shared_lock lock(d->table);
        if (std::size_t(channel) >= d->channels.size()) return FLUX_GONE;
    }
    return d->state.load();
}

std::int32_t FluxServer::bufferLength() const {
    std::shared_lock lock(d->table);
    return d->gone ? FLUX_GONE : d->bufferLength;
}

std::int32_t FluxServer::bufferLength(std::int32_t decade) const {
    std::shared_lock lock(d->table);
    if (d->gone) return FLUX_GONE;
    return decade >= 0 && decade < d->decades ? d->bufferLength : FLUX_BAD_ARGUMENT;
}

std::int32_t FluxServer::instanceNumber() const {
    std::shared_lock lock(d->table);
    return d->gone ? FLUX_GONE : d->instance;
}

std::int32_t FluxServer::dacOutputCount() const {
    std::shared_lock lock(d->table);
    return d->gone ? FLUX_GONE : d->dacOutputs;
}

// The time of the newest sample, not the clock itself. A generated channel at 1000 Hz and server
// time 1.23456 has reached sample 1234 and gives 1.234. An output channel gives the time of the
// last sample written, or its creation time while it is empty.
double FluxServer::channelTime(std::int32_t index) const {
    if (d->gone) return FLUX_GONE;
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    const double now = d->now();
    std::shared_lock lock(ch->mutex);
    const double f = ch->cfg.frequency;
    if (ch->output) {
        const Ring& r = ch->rings[0];
        return r.empty() ? ch->createdAt : double(r.to) / f;
    }
    if (!usableTime(now * f)) return now;
    return double(sampleAt(now * f)) / f;
}

std::int32_t FluxServer::readData(std::int32_t index, std::int32_t decade, double time, std::int32_t count,
                                  float* buffer) const {
    if (d->gone) return FLUX_GONE;
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    if (decade < 0 || decade >= ch->decades || count <= 0 || !buffer || !std::isfinite(time)) return FLUX_BAD_ARGUMENT;
    // Comes after the argument checks, so a faulty call does not use up an injected error.
    if (std::int32_t e = d->takeReadError(ch)) return e;
    return d->read(*ch, decade, time, count, buffer, d->now());
}

float FluxServer::currentLevel(std::int32_t index) const {
    if (d->gone) return FLUX_GONE;
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    std::int64_t n = 0;
    {
        std::shared_lock lock(ch->mutex);
        // 44100 Hz gives 4410 samples. The limits keep at least one sample for slow channels and
        // no more than the ring can hold.
        n = std::clamp<std::int64_t>(std::llround(0.1 * ch->cfg.frequency), 1, ch->capacity);
    }
    // The RMS of the last tenth of a second.
    std::vector<float> block(std::size_t(n), kNaN);
    // The lock is free here because channelTime and read take it themselves. Calling Impl::read
    // directly passes by injected errors. A failed read writes nothing, so the block is still NaN
    // throughout and the level is 0.
    if (d->read(*ch, 0, channelTime(index), std::int32_t(n), block.data(), d->now()) < 0 &&
        std::all_of(block.begin(), block.end(), [](float v) { return std::isnan(v); }))
        return 0.0f;
    double sum = 0;
    std::size_t used = 0;
    // Divides by the samples found rather than by the block length, so a channel that has just
    // started is not shown too low.
    for (float v : block) {
        if (!std::isfinite(v)) continue;
        sum += double(v) * double(v);
        ++used;
    }
    return used ? float(std::sqrt(sum / double(used))) : 0.0f;
}

std::int32_t FluxServer::channelKey(std::int32_t index, FluxChannelKey* key) const {
    if (d->gone) return FLUX_GONE;
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    if (!key) return FLUX_BAD_ARGUMENT;
    std::shared_lock lock(ch->mutex);
    key->identifier = std::uint32_t(ch->cfg.id);
    key->deviceType = ch->cfg.deviceType;
    key->deviceNumber = ch->cfg.deviceNumber;
    key->sourceKind = ch->cfg.sourceKind;
    return FLUX_OK;
}

std::int32_t FluxServer::channelRecord(std::int32_t index, void* buffer, std::uint32_t size) const {
    if (d->gone) return FLUX_GONE;
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    if (!buffer || size < sizeof(FluxChannelRecord)) return FLUX_BAD_ARGUMENT;
    FluxChannelRecord rec;
    // Called before the lock below, because channelKey locks the same channel itself.
    channelKey(index, &rec.key);
    std::shared_lock lock(ch->mutex);
    const FluxChannelConfig& c = ch->cfg;
    rec.state = c.state;
    auto text = [](const QString& s, char16_t* out) {
        // Cuts at 199 UTF-16 units to leave room for the closing zero.
        const qsizetype n = std::min<qsizetype>(s.size(), 199);
        std::memcpy(out, s.utf16(), std::size_t(n) * sizeof(char16_t));
        out[n] = 0;
    };
    text(c.name, rec.name);
    text(c.unit, rec.unit);
    rec.frequency = c.frequency;
    rec.maxLevel = c.maxLevel;
    rec.minLevel = c.minLevel;
    rec.reference = c.reference;
    rec.sensitivity = c.sensitivity;
    rec.offset = c.offset;
    rec.bufferSeconds = double(ch->capacity) / c.frequency;
    // The record is built locally and copied as bytes, so the caller's buffer needs no special
    // alignment. A larger size is accepted, and just the record is written.
    std::memcpy(buffer, &rec, sizeof rec);
    return FLUX_OK;
}

// ---- output channels --------------------------------------------------------------------------------------------

std::int32_t FluxServer::reserveOutputs(Client& c, std::int32_t count) {
    d->record(QStringLiteral("ReserveOutputChannels %1 %2").arg(c.number).arg(count));
    if (d->gone) return FLUX_GONE;
    if (count < 0 || count > kMaxOutputs) return FLUX_BAD_ARGUMENT;
    bool removed = false;
    std::int32_t n = 0;
    {
        std::unique_lock lock(d->table);
        if (c.closed) return FLUX_GONE;
        // Shrinking from 4 to 2 slots removes the channels in slots 2 and 3 from the table before
        // resize drops their pointers. Lower slots keep their channels, and added ones are null
        // until createOutput fills them.
        removed = d->dropOutputs(c, std::size_t(count));
        c.outputs.resize(std::size_t(count));
        n = std::int32_t(d->channels.size());
    }
    if (removed) d->fire(FLUX_EVENT_CHANNELS, n);
    return FLUX_OK;
}

std::int32_t FluxServer::releaseOutputs(Client& c) {
    d->record(QStringLiteral("ReleaseOutputChannels %1").arg(c.number));
    if (d->gone) return FLUX_GONE;
    bool removed = false;
    std::int32_t n = 0;
    {
        std::unique_lock lock(d->table);
        removed = d->dropOutputs(c, 0);
        c.outputs.clear();
        n = std::int32_t(d->channels.size());
    }
    if (removed) d->fire(FLUX_EVENT_CHANNELS, n);
    return FLUX_OK;
}

std::int32_t FluxServer::createOutput(Client& c, std::int32_t slot, const QString& name, const QString& unit,
                                      float frequency, float maxLevel, float minLevel, float reference) {
    d->record(QStringLiteral("CreateOutputChannel %1 %2 %3").arg(c.number).arg(slot).arg(name));
    if (d->gone) return FLUX_GONE;
    if (!(frequency > 0) || !std::isfinite(frequency)) return FLUX_BAD_ARGUMENT;
    bool changed = false;
    std::int32_t n = 0;
    // Read before the table lock, so that clockMutex is not taken inside it.
    const double now = d->now();
    {
        std::unique_lock lock(d->table);
        if (c.closed) return FLUX_GONE;
        if (slot < 0 || std::size_t(slot) >= c.outputs.size()) return FLUX_BAD_CHANNEL;
        const QString shownName = name.isEmpty() ? QStringLiteral("Выход %1.%2").arg(c.number).arg(slot + 1) : name;
        // What the caller describes; the rest of an existing channel stays.
        auto describe = [&](FluxChannelConfig& cfg) {
            cfg.name = shownName;
            cfg.unit = unit;
            cfg.frequency = frequency;
            cfg.maxLevel = maxLevel;
            cfg.minLevel = minLevel;
            cfg.reference = reference;
        };
        // A reference into the slot, so the assignment further down also fills the client's slot.
        // Slot and table then share one channel object.
        std::shared_ptr<SimChannel>& ch = c.outputs[std::size_t(slot)];
        if (ch) {
            std::unique_lock w(ch->mutex);
            FluxChannelConfig& cfg = ch->cfg;
            // Repeating a call with the same description changes nothing and sends no event. The
            // float is widened the same way as when it was stored, so an equal frequency compares
            // equal.
            changed = cfg.name != shownName || cfg.unit != unit || cfg.frequency != double(frequency) ||
                      cfg.maxLevel != maxLevel || cfg.minLevel != minLevel || cfg.reference != reference;
            // Sample numbers count periods of the frequency; under a new one the stored samples
            // would stand for other times.
            if (cfg.frequency != double(frequency)) ch->clearData();
            describe(cfg);
        } else {
            FluxChannelConfig cfg;
            describe(cfg);
            cfg.group = QStringLiteral("Выходные каналы");
            cfg.deviceType = 0;
            cfg.deviceNumber = 0;
            cfg.sourceKind = kOutputSourceKind;
            // The client number and a base go into the upper half, the slot into the lower: client
            // 1, slot 0 gives 0x40010000. Slots stay below 64, so they do not reach the upper
            // half.
            cfg.id = std::int32_t((std::uint32_t(kOutputModuleBase + c.number) << 16) | std::uint32_t(slot));
            ch = d->makeChannel(cfg, true);
            ch->owner = c.number;
            ch->slot = slot;
            ch->createdAt = now;
            d->channels.push_back(ch);
            changed = true;
        }
        n = std::int32_t(d->channels.size());
    }
    if (changed) d->fire(FLUX_EVENT_CHANNELS, n);
    return FLUX_OK;
}

std::int32_t FluxServer::outputId(Client& c, std::int32_t slot, std::int32_t* id) const {
    if (d->gone) return FLUX_GONE;
    std::shared_lock lock(d->table);
    if (slot < 0 || std::size_t(slot) >= c.outputs.size() || !c.outputs[std::size_t(slot)]) return FLUX_BAD_CHANNEL;
    if (!id) return FLUX_BAD_ARGUMENT;
    std::shared_lock w(c.outputs[std::size_t(slot)]->mutex);
    *id = c.outputs[std::size_t(slot)]->cfg.id;
    return FLUX_OK;
}

// time belongs to the last sample of the block. At 1000 Hz, a time of 1.5 and a count of 100 write
// samples 1401..1500. Blocks may come late, overlap or leave gaps; writeRing settles these cases.
std::int32_t FluxServer::putData(Client& c, std::int32_t slot, double time, std::int32_t count, const float* data) {
    if (d->gone) return FLUX_GONE;
    if (count <= 0 || !data || !std::isfinite(time)) return FLUX_BAD_ARGUMENT;
    std::shared_ptr<SimChannel> ch;
    {
        std::shared_lock lock(d->table);
        if (c.closed) return FLUX_GONE;
        if (slot < 0 || std::size_t(slot) >= c.outputs.size() || !c.outputs[std::size_t(slot)]) return FLUX_BAD_CHANNEL;
        // The shared_ptr keeps the channel alive after the table lock is released, so copying a
        // long block does not hold up the table.
        ch = c.outputs[std::size_t(slot)];
    }
    std::unique_lock w(ch->mutex);
    const double at = time * ch->cfg.frequency;
    if (!usableTime(at)) return FLUX_BAD_ARGUMENT;
    // Rounds to the nearest sample, so a time slightly off through floating-point error still
    // lands on the intended number.
    const std::int64_t last = std::llround(at);
    const auto changed = writeRing(ch->rings[0], ch->capacity, last - count + 1, last, data);
    // Done under the same exclusive lock as the write, so a reader cannot see the coarse decades
    // lag behind decade 0.
    cascade(*ch, changed.first, changed.second);
    return FLUX_OK;
}

// ---- digital ports ------------------------------------------------------------------------------------------------

std::int32_t FluxServer::setDigitalDirection(std::int32_t device, std::int32_t mask) {
    d->record(QStringLiteral("SetDigitalDirection %1 %2").arg(device).arg(mask));
    if (d->gone) return FLUX_GONE;
    std::unique_lock lock(d->table);
    PortState* p = d->port(device);
    if (!p) return FLUX_BAD_CHANNEL;
    // A set bit makes the pin an output. Bits beyond the port's pins are dropped.
    p->direction = std::uint32_t(mask) & p->mask();
    return FLUX_OK;
}

std::int32_t FluxServer::getDigitalDirection(std::int32_t device) const {
    if (d->gone) return FLUX_GONE;
    return digitalDirection(device);
}

std::int32_t FluxServer::getDigitalInput(std::int32_t device) const {
    if (d->gone) return FLUX_GONE;
    std::shared_lock lock(d->table);
    const PortState* p = d->port(device);
    if (!p) return FLUX_BAD_CHANNEL;
    // Pins set as outputs read back what is written to them.
    return std::int32_t(((p->cfg.input & ~p->direction) | (p->output & p->direction)) & p->mask());
}

std::int32_t FluxServer::getDigitalOutput(std::int32_t device) const {
    if (d->gone) return FLUX_GONE;
    return digitalOutput(device);
}

std::int32_t FluxServer::setDigitalOutput(std::int32_t device, std::int32_t word) {
    d->record(QStringLiteral("SetDigitalOutput %1 %2").arg(device).arg(word));
    if (d->gone) return FLUX_GONE;
    std::unique_lock lock(d->table);
    PortState* p = d->port(device);
    if (!p) return FLUX_BAD_CHANNEL;
    // Bits for pins that are inputs at present are stored as well and show up in getDigitalInput
    // once the direction is changed.
    p->output = std::uint32_t(word) & p->mask();
    return FLUX_OK;
}

std::int32_t FluxServer::digitalPinCount(std::int32_t device) const {
    if (d->gone) return FLUX_GONE;
    std::shared_lock lock(d->table);
    const PortState* p = d->port(device);
    return p ? p->cfg.pins : FLUX_BAD_CHANNEL;
}

std::int32_t FluxServer::setIcpPower(std::int32_t device, std::int32_t channel, std::int32_t mode) {
    d->record(QStringLiteral("SetIcpPower %1 %2 %3").arg(device).arg(channel).arg(mode));
    if (d->gone) return FLUX_GONE;
    if (device < 0 || channel < 0 || (mode != 0 && mode != 2)) return FLUX_BAD_ARGUMENT;
    // record has released logMutex by now, so taking it again does not block. The request is kept
    // for icpLog.
    std::lock_guard lock(d->logMutex);
    d->icp.push_back(FluxIcpRequest{device, channel, mode});
    return FLUX_OK;
}

// ---- event windows --------------------------------------------------------------------------------------------------

std::int32_t FluxServer::eventWindowInfo(std::int32_t index, double* time, std::int32_t* count,
                                         std::int32_t* id) const {
    if (d->gone) return FLUX_GONE;
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    std::shared_lock lock(ch->mutex);
    if (ch->windows.empty()) return FLUX_NOT_YET;
    const EventWindow& w = ch->windows.back();
    if (time) *time = w.time;
    if (id) *id = w.id;
    if (!count) return FLUX_OK;
    // count works both ways: capacity in, size of the newest window out. A caller can pass 0, get
    // FLUX_TOO_SMALL with the size needed, and then fetch the window by id through eventWindow.
    const std::int32_t capacity = *count;
    *count = std::int32_t(w.samples.size());
    return std::int64_t(w.samples.size()) <= capacity ? FLUX_OK : FLUX_TOO_SMALL;
}

std::int32_t FluxServer::eventWindow(std::int32_t index, std::int32_t id, double* time, std::int32_t* count,
                                     float* buffer) const {
    if (d->gone) return FLUX_GONE;
    auto ch = d->at(index);
    if (!ch) return FLUX_BAD_CHANNEL;
    if (!count || (*count > 0 && !buffer)) return FLUX_BAD_ARGUMENT;
    std::shared_lock lock(ch->mutex);
    for (const EventWindow& w : ch->windows) {
        if (w.id != id) continue;
        const std::int32_t capacity = std::max(0, *count);
        // A buffer that is too small gets the beginning of the window, and count becomes the
        // number copied, not the size needed as in eventWindowInfo. A negative capacity is treated
        // as zero.
        const std::int32_t n = std::min<std::int32_t>(capacity, std::int32_t(w.samples.size()));
        if (n > 0) std::memcpy(buffer, w.samples.data(), std::size_t(n) * sizeof(float));
        *count = n;
        if (time) *time = w.time;
        return std::int64_t(w.samples.size()) <= capacity ? FLUX_OK : FLUX_TOO_SMALL;
    }
    // Given for an id that is not in the list, which is the usual end of a window pushed out by
    // newer ones.
    return FLUX_TOO_OLD;
}

} // namespace kuv::flux
