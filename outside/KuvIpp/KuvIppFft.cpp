// Complex FFTs of the signal-function library over FFTW (single precision).
//
// Plans are kept per length, direction, placement and alignment for the life of
// the process and run with FFTW's new-array calls, which may run from several
// threads at once. A plan is first made from the wisdom kept on disk when it
// holds a measured one, else by FFTW's estimate, which takes well under a
// millisecond; a plan used a few times is then measured (FFTW_PATIENT, no time
// limit; short ones several times, the fastest kept) by one background thread
// and replaces the estimated one. The
// measurement runs in a forked child, whose planner is a copy of ours: it
// hands back its wisdom, from which our planner makes the same plan at once,
// so a caller needing a new plan never waits for a measurement and the thread
// stops at exit without waiting for one. FFTW's planner is not reentrant:
// every planner call holds plannerMutex_ (and FFTW's own lock).
#include "KuvIpp.h"

#include <kuv/eventlog.h>
#include <kuv/savefile.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fftw3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __SSE__
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int kMaxOrder = 27;
// Uses of a plan before it is measured.
constexpr int kUsesBeforeMeasuring = 4;
// How hard a measurement searches: FFTW_PATIENT tries more than FFTW_MEASURE, so
// that the noise of a busy machine less often picks a slow plan; it costs the
// child minutes at the longest lengths, once per machine.
constexpr unsigned kMeasured = FFTW_PATIENT;
// The sanitizers' allocator is not safe in a forked child of a threaded process (a
// lock another thread held at the fork is never released): their builds keep the
// estimated plans.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasureInChild = false;
#else
constexpr bool kMeasureInChild = true;
#endif
// Plans up to this length are measured kCandidates times, and the fastest of
// them, timed kChoiceRounds times in turns for at least kChoiceRoundMicros
// each, is kept.
constexpr int kChooseUpTo = 1 << 13;
constexpr int kCandidates = 4;
constexpr int kChoiceRounds = 40;
constexpr double kChoiceRoundMicros = 500;
// The wisdom file read at most (FFTW's wisdom of every length here is a few KiB).
constexpr qint64 kMaxWisdomBytes = 4 << 20;
// Split transforms of real signals from this length on take FFTW's real-input
// transform (shorter ones are no faster that way).
constexpr int kRealFrom = 1 << 12;
// Split transforms up to this length run FFTW's split-array plans directly
// once the same array distances recur (longer ones are faster interleaved);
// at most kMaxSplitPlans of them are kept.
constexpr int kSplitUpTo = 1 << 11;
constexpr std::size_t kMaxSplitPlans = 64;

enum class Kind { Forward, Backward, RealToHalf, HalfToReal, Split };

struct PlanKey {
    Kind kind;
    int n;
    bool inPlace;
    bool aligned;
    // Split plans only: imaginary minus real address, in floats, of the input
    // and of the output.
    std::ptrdiff_t sepIn = 0, sepOut = 0;
    bool operator<(const PlanKey& o) const {
        return std::tie(kind, n, inPlace, aligned, sepIn, sepOut) <
               std::tie(o.kind, o.n, o.inPlace, o.aligned, o.sepIn, o.sepOut);
    }
    bool operator==(const PlanKey& o) const {
        return sepIn == o.sepIn && sepOut == o.sepOut && n == o.n && kind == o.kind && inPlace == o.inPlace &&
               aligned == o.aligned;
    }
};

// One precision of FFTW: its plans, planner and wisdom.
struct Single {
    using Plan = fftwf_plan;
    using Real = float;
    using Complex = fftwf_complex;
    static constexpr const char* kWisdomFile = "fftw-wisdom-single";
    static void makeThreadSafe() { fftwf_make_planner_thread_safe(); }
    static int importWisdom(const char* text) { return fftwf_import_wisdom_from_string(text); }
    static char* exportWisdom() { return fftwf_export_wisdom_to_string(); }
    static void setTimeLimit(double seconds) { fftwf_set_timelimit(seconds); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static void* alloc(std::size_t bytes) { return fftwf_malloc(bytes); }
    static void release(void* p) { fftwf_free(p); }
    static Plan dft(int n, Complex* a, Complex* b, int sign, unsigned f) { return fftwf_plan_dft_1d(n, a, b, sign, f); }
    static Plan r2c(int n, Real* a, Complex* b, unsigned f) { return fftwf_plan_dft_r2c_1d(n, a, b, f); }
    static Plan c2r(int n, Complex* a, Real* b, unsigned f) { return fftwf_plan_dft_c2r_1d(n, a, b, f); }
    static Plan split(int n, Real* ri, Real* ii, Real* ro, Real* io, unsigned f) {
        fftwf_iodim dim{n, 1, 1};
        return fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ro, io, f);
    }
    static void forgetWisdom() { fftwf_forget_wisdom(); }
    static void runDft(Plan p, Complex* a, Complex* b) { fftwf_execute_dft(p, a, b); }
    static void runR2c(Plan p, Real* a, Complex* b) { fftwf_execute_dft_r2c(p, a, b); }
    static void runC2r(Plan p, Complex* a, Real* b) { fftwf_execute_dft_c2r(p, a, b); }
    static void runSplit(Plan p, Real* ri, Real* ii, Real* ro, Real* io) { fftwf_execute_split_dft(p, ri, ii, ro, io); }
};

struct Double {
    using Plan = fftw_plan;
    using Real = double;
    using Complex = fftw_complex;
    static constexpr const char* kWisdomFile = "fftw-wisdom-double";
    static void makeThreadSafe() { fftw_make_planner_thread_safe(); }
    static int importWisdom(const char* text) { return fftw_import_wisdom_from_string(text); }
    static char* exportWisdom() { return fftw_export_wisdom_to_string(); }
    static void setTimeLimit(double seconds) { fftw_set_timelimit(seconds); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static void* alloc(std::size_t bytes) { return fftw_malloc(bytes); }
    static void release(void* p) { fftw_free(p); }
    static Plan dft(int n, Complex* a, Complex* b, int sign, unsigned f) { return fftw_plan_dft_1d(n, a, b, sign, f); }
    static Plan r2c(int n, Real* a, Complex* b, unsigned f) { return fftw_plan_dft_r2c_1d(n, a, b, f); }
    static Plan c2r(int n, Complex* a, Real* b, unsigned f) { return fftw_plan_dft_c2r_1d(n, a, b, f); }
    static Plan split(int n, Real* ri, Real* ii, Real* ro, Real* io, unsigned f) {
        fftw_iodim dim{n, 1, 1};
        return fftw_plan_guru_split_dft(1, &dim, 0, nullptr, ri, ii, ro, io, f);
    }
    static void forgetWisdom() { fftw_forget_wisdom(); }
    static void runDft(Plan p, Complex* a, Complex* b) { fftw_execute_dft(p, a, b); }
    static void runR2c(Plan p, Real* a, Complex* b) { fftw_execute_dft_r2c(p, a, b); }
    static void runC2r(Plan p, Complex* a, Real* b) { fftw_execute_dft_c2r(p, a, b); }
    static void runSplit(Plan p, Real* ri, Real* ii, Real* ro, Real* io) { fftw_execute_split_dft(p, ri, ii, ro, io); }
};

// The arrays a split plan was first made on: FFTW keeps its plans (and its
// wisdom) for the distances and alignments of these, and plans again from
// wisdom on them without touching them.
struct SplitArrays {
    std::uintptr_t ri = 0, ii = 0, ro = 0, io = 0;
};

template <class F>
struct EntryOf {
    PlanKey key;
    SplitArrays at;  // split plans only
    typename F::Plan estimated = nullptr;
    std::atomic<typename F::Plan> measured{nullptr};
    std::atomic<int> uses{0};

    typename F::Plan plan() const {
        typename F::Plan p = measured.load(std::memory_order_acquire);
        return p ? p : estimated;
    }
};

template <class F>
class Planner {
    using Entry = EntryOf<F>;
    using Plan = typename F::Plan;
    using Real = typename F::Real;
    using Complex = typename F::Complex;

public:
    Planner() {
        F::makeThreadSafe();
        if (pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
        loadWisdom();
    }

    ~Planner() {
        {
            std::lock_guard<std::mutex> lock(jobMutex_);
            stop_ = true;
            jobs_.clear();
        }
        jobCv_.notify_all();
        if (stopPipe_[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] const ssize_t w = write(stopPipe_[1], &c, 1);
        }
        if (worker_.joinable()) worker_.join();
        for (int fd : stopPipe_)
            if (fd >= 0) close(fd);
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (auto& [key, e] : table_) {
            if (e->estimated) F::destroy(e->estimated);
            if (Plan m = e->measured.load()) F::destroy(m);
        }
        table_.clear();
    }

    // The entry of a key with at least its estimated plan; null when FFTW
    // cannot plan it. Planning a new key may wait for a measurement running in
    // the background; lookups of known keys never do, and those of
    // power-of-two lengths take no lock.
    Entry* entry(const PlanKey& key) {
        std::atomic<Entry*>* fast = fastSlot(key);
        if (fast)
            if (Entry* e = fast->load(std::memory_order_acquire)) return e;
        Entry* e = findOrMake(key);
        if (fast && e) fast->store(e, std::memory_order_release);
        return e;
    }

private:
    Entry* findOrMake(const PlanKey& key) {
        {
            std::lock_guard<std::mutex> lock(tableMutex_);
            auto it = table_.find(key);
            if (it != table_.end()) return it->second.get();
        }
        // A measured plan when the wisdom has one, else the estimate.
        Plan measured = key.kind == Kind::Split ? nullptr : make(key, kMeasured | FFTW_WISDOM_ONLY);
        Plan p = make(key, FFTW_ESTIMATE);
        if (!p) {
            if (measured) destroy(measured);
            return nullptr;
        }
        Entry* e = keep(key, p);
        if (e && measured) {
            Plan none = nullptr;
            if (!e->measured.compare_exchange_strong(none, measured)) destroy(measured);
        } else if (measured) {
            destroy(measured);
        }
        return e;
    }

    std::atomic<Entry*>* fastSlot(const PlanKey& k) {
        const int kind = int(k.kind);
        if (k.kind == Kind::Split || k.n <= 0 || (k.n & (k.n - 1)) != 0) return nullptr;
        return &fast_[kind][k.inPlace][k.aligned][__builtin_ctz(unsigned(k.n))];
    }

public:
    // Counts a use; the kUsesBeforeMeasuring-th queues the measurement.
    void used(Entry* e) {
        if (!kMeasureInChild || e->measured.load(std::memory_order_relaxed)) return;
        if (e->uses.fetch_add(1, std::memory_order_relaxed) + 1 != kUsesBeforeMeasuring) return;
        std::lock_guard<std::mutex> lock(jobMutex_);
        if (stop_) return;
        try {
            jobs_.push_back(e);
            if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
        } catch (const std::exception&) {
            jobs_.clear();  // no measuring then: the estimated plans serve
            return;
        }
        jobCv_.notify_one();
    }

    void waitForMeasurements() {
        std::unique_lock<std::mutex> lock(jobMutex_);
        idleCv_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

    // The split-array plan of these arrays' distances when one exists, or
    // when they have been seen before and the planner is free right now (the
    // wisdom's measured plan or an estimate, on the arrays themselves, which
    // FFTW leaves untouched then); null otherwise, and the caller takes the
    // interleaved way. Its measurement is queued like the others'.
    Entry* splitEntry(const PlanKey& key, Real* ri, Real* ii, Real* ro, Real* io) {
        {
            std::lock_guard<std::mutex> lock(tableMutex_);
            auto it = table_.find(key);
            if (it != table_.end()) return it->second.get();
            if (splitCount_ >= kMaxSplitPlans) return nullptr;
            if (seenSplits_.size() > 4 * kMaxSplitPlans) seenSplits_.clear();
            try {
                if (++seenSplits_[key] < 2) return nullptr;
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        std::unique_lock<std::mutex> planning(plannerMutex_, std::try_to_lock);
        if (!planning.owns_lock()) return nullptr;
        const SplitArrays at{addr(ri), addr(ii), addr(ro), addr(io)};
        Plan measured = splitOn(key, at, kMeasured | FFTW_WISDOM_ONLY);
        Plan p = splitOn(key, at, FFTW_ESTIMATE);
        if (!p) {
            if (measured) F::destroy(measured);
            return nullptr;
        }
        planning.unlock();
        Entry* e = keep(key, p, at);
        if (e && measured) {
            Plan none = nullptr;
            if (!e->measured.compare_exchange_strong(none, measured)) destroy(measured);
        } else if (measured) {
            destroy(measured);
        }
        return e;
    }

private:
    static std::uintptr_t addr(const Real* p) { return reinterpret_cast<std::uintptr_t>(p); }
    static Real* ptr(std::uintptr_t a) { return reinterpret_cast<Real*>(a); }

    // A split plan for the arrays of at, with planner held; an estimate or
    // wisdom only does not touch them.
    static Plan splitOn(const PlanKey& k, const SplitArrays& at, unsigned effort) {
        return F::split(k.n, ptr(at.ri), ptr(at.ii), ptr(at.ro), ptr(at.io), effort | (k.aligned ? 0u : FFTW_UNALIGNED));
    }

    // Arrays of n values at the distances of the models m[0 .. count - 1] from
    // one another, each at the same place within a cache line as its model,
    // in fresh address space of which only their pages are ever used (the
    // child's measurement of a split plan, whose callers' arrays may be gone
    // or shared by then).
    static bool reserveLike(const std::uintptr_t* m, std::uintptr_t* r, int count, int n) {
        constexpr std::uintptr_t kLine = 64;
        const std::uintptr_t lo = *std::min_element(m, m + count), hi = *std::max_element(m, m + count);
        const std::uintptr_t span = hi - lo + std::uintptr_t(n) * sizeof(Real) + kLine;
        void* at = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at == MAP_FAILED) return false;
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(at) + lo % kLine;  // at is page-aligned
        for (int i = 0; i < count; ++i) r[i] = base + (m[i] - lo);
        return true;
    }

    // Arrays like at's for measuring k: all four as far from one another as
    // the callers' (the same cache sets), else each part pair on its own;
    // false when there is no room for them.
    static bool reserveLike(const PlanKey& k, const SplitArrays& at, SplitArrays& s) {
        std::uintptr_t m[4] = {at.ri, at.ii, at.ro, at.io}, r[4];
        const int count = k.inPlace ? 2 : 4;
        if (!reserveLike(m, r, count, k.n) &&
            (k.inPlace || !reserveLike(m, r, 2, k.n) || !reserveLike(m + 2, r + 2, 2, k.n)))
            return false;
        s = k.inPlace ? SplitArrays{r[0], r[1], r[0], r[1]} : SplitArrays{r[0], r[1], r[2], r[3]};
        return true;
    }

    // The entry of a new plan (or of the one another thread made meanwhile).
    Entry* keep(const PlanKey& key, Plan p, const SplitArrays& at = {}) {
        try {
            std::lock_guard<std::mutex> lock(tableMutex_);
            auto it = table_.find(key);
            if (it == table_.end()) {
                auto e = std::make_unique<Entry>();
                e->key = key;
                e->at = at;
                e->estimated = p;
                it = table_.emplace(key, std::move(e)).first;
                if (key.kind == Kind::Split) {
                    ++splitCount_;
                    seenSplits_.erase(key);
                }
                return it->second.get();
            }
            destroy(p);
            return it->second.get();
        } catch (const std::bad_alloc&) {
            destroy(p);
            return nullptr;
        }
    }

    void destroy(Plan p) {
        std::lock_guard<std::mutex> lock(plannerMutex_);
        F::destroy(p);
    }

    void work() {
        std::unique_lock<std::mutex> lock(jobMutex_);
        for (;;) {
            jobCv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) break;
            Entry* e = jobs_.front();
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            if (!e->measured.load(std::memory_order_acquire)) {
                QString why;
                if (Plan p = measure(*e, why)) {
                    e->measured.store(p, std::memory_order_release);
                    saveWisdom();
                } else if (!why.isEmpty()) {
                    kuv::ReportToUser(QStringLiteral("KuvIpp"), kuv::EVENTLOG_WARNING_TYPE, QStringLiteral("БПФ"),
                                      QStringLiteral("план длины %1 не измерен (%2): считается по оценочному")
                                          .arg(e->key.n)
                                          .arg(why));
                }
            }
            lock.lock();
            busy_ = false;
            idleCv_.notify_all();
        }
        busy_ = false;
        idleCv_.notify_all();
    }

    Plan make(const PlanKey& k, unsigned effort) {
        std::lock_guard<std::mutex> lock(plannerMutex_);
        return makeLocked(k, effort);
    }

    // The measured plan of k: a forked child measures it and writes its wisdom
    // into a pipe; our planner takes the wisdom and makes the plan from it.
    // Null with why empty when stopped, with the reason otherwise.
    Plan measure(const Entry& e, QString& why) {
        const PlanKey& k = e.key;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why = QStringLiteral("нет канала: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        pid_t child;
        {
            // Forked with the planner held, so the child's copy is whole.
            std::lock_guard<std::mutex> lock(plannerMutex_);
            child = fork();
            if (child == 0) measureInChild(e, fds[1]);
        }
        close(fds[1]);
        if (child < 0) {
            close(fds[0]);
            why = QStringLiteral("нет процесса: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        QByteArray wisdom;
        bool stopped = false, tooLong = false;
        for (;;) {
            pollfd p[2] = {{fds[0], POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (poll(p, stopPipe_[0] >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (p[1].revents) {
                stopped = true;
                break;
            }
            char buffer[65536];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (wisdom.size() + got > kMaxWisdomBytes) {
                tooLong = true;
                break;
            }
            wisdom.append(buffer, int(got));
        }
        close(fds[0]);
        if (stopped || tooLong) kill(child, SIGKILL);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (stopped) return nullptr;
        if (tooLong) {
            why = QStringLiteral("ответ длиннее %1 байт").arg(kMaxWisdomBytes);
            return nullptr;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why = WIFSIGNALED(status)         ? QStringLiteral("измеряющий процесс снят сигналом %1").arg(WTERMSIG(status))
                  : WEXITSTATUS(status) == 2 ? QStringLiteral("нет адресного пространства для массивов")
                                             : QStringLiteral("FFTW не построил план");
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(plannerMutex_);
        if (!F::importWisdom(wisdom.constData())) {
            why = QStringLiteral("FFTW не принял результат измерения");
            return nullptr;
        }
        Plan p = k.kind == Kind::Split ? splitOn(k, e.at, kMeasured | FFTW_WISDOM_ONLY)
                                       : makeLocked(k, kMeasured | FFTW_WISDOM_ONLY);
        if (!p) why = QStringLiteral("FFTW не построил план по результату измерения");
        return p;
    }

    // The child: nothing of the parent but FFTW, the arrays it plans on and the pipe.
    [[noreturn]] void measureInChild(const Entry& e, int out) {
        const PlanKey& k = e.key;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (out != 3) {
            dup2(out, 3);
            out = 3;
        }
        close_range(4, ~0u, 0);
        F::setTimeLimit(FFTW_NO_TIMELIMIT);
        SplitArrays s;
        if (k.kind == Kind::Split && !reserveLike(k, e.at, s)) _exit(2);
        std::string w;
        if (k.n <= kChooseUpTo) {
            w = fastestMeasured(k, s);
        } else if (Plan p = measuredIn(k, s)) {
            w = wisdomText();
            F::destroy(p);
        }
        if (w.empty()) _exit(1);
        const std::size_t len = w.size() + 1;  // with its terminating zero
        for (std::size_t at = 0; at < len;) {
            const ssize_t put = write(out, w.c_str() + at, len - at);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) _exit(1);
            at += std::size_t(put);
        }
        _exit(0);
    }

    // The child's measured plan of k (split ones on the arrays of s).
    Plan measuredIn(const PlanKey& k, const SplitArrays& s) {
        return k.kind == Kind::Split ? splitOn(k, s, kMeasured) : makeLocked(k, kMeasured);
    }

    static std::string wisdomText() {
        std::string text;
        if (char* w = F::exportWisdom()) {
            text = w;
            std::free(w);
        }
        return text;
    }

    // Short plans differ little, and one measurement on a busy machine often
    // keeps a slower one: the wisdom of the fastest of kCandidates measurements,
    // each by a planner that has forgotten the others, timed here in turns
    // (subnormals flushed, so that no run on leftover values is slowed).
    std::string fastestMeasured(const PlanKey& k, const SplitArrays& s) {
#ifdef __SSE__
        _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
        const std::size_t floats = (std::size_t(k.n) + 2) * 2;
        Real* a = nullptr;
        Real* b = nullptr;
        if (k.kind != Kind::Split) {
            a = static_cast<Real*>(F::alloc(floats * sizeof(Real)));
            b = k.inPlace ? a : static_cast<Real*>(F::alloc(floats * sizeof(Real)));
            if (!a || !b) return {};
        }
        std::vector<Plan> plans;
        std::vector<std::string> texts;
        for (int c = 0; c < kCandidates; ++c) {
            F::forgetWisdom();
            Plan p = measuredIn(k, s);
            if (!p) continue;
            std::string text = wisdomText();
            if (text.empty()) {
                F::destroy(p);
                continue;
            }
            plans.push_back(p);
            texts.push_back(std::move(text));
        }
        if (plans.empty()) return {};
        auto* ca = reinterpret_cast<Complex*>(a);
        auto* cb = reinterpret_cast<Complex*>(b);
        if (a)
            for (std::size_t i = 0; i < floats; ++i) a[i] = Real(std::sin(0.37 * double(i)));
        auto run = [&](Plan p) {
            switch (k.kind) {
            case Kind::Forward:
            case Kind::Backward: F::runDft(p, ca, cb); break;
            case Kind::RealToHalf: F::runR2c(p, a, cb); break;
            case Kind::HalfToReal: F::runC2r(p, ca, b); break;
            case Kind::Split: F::runSplit(p, ptr(s.ri), ptr(s.ii), ptr(s.ro), ptr(s.io)); break;
            }
        };
        std::vector<double> best(plans.size(), 1e300);
        using Clock = std::chrono::steady_clock;
        for (int r = 0; r < kChoiceRounds; ++r)
            for (std::size_t c = 0; c < plans.size(); ++c) {
                long calls = 0;
                const auto t0 = Clock::now();
                double us = 0;
                do {
                    run(plans[c]);
                    ++calls;
                    us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                } while (us < kChoiceRoundMicros);
                best[c] = std::min(best[c], us / double(calls));
            }
        return texts[std::size_t(std::min_element(best.begin(), best.end()) - best.begin())];
    }

    static QString wisdomPath() {
        QString base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
        return base + QStringLiteral("/kuvview/") + QLatin1String(F::kWisdomFile);
    }

    // The wisdom of earlier runs; a damaged file is reported once and written
    // anew. FFTW's import checks the text and keeps its wisdom when it fails.
    void loadWisdom() {
        QFile f(wisdomPath());
        if (!f.exists()) return;
        QString why;
        if (!f.open(QIODevice::ReadOnly)) {
            why = f.errorString();
        } else if (f.size() > kMaxWisdomBytes) {
            why = QStringLiteral("длиннее %1 байт").arg(kMaxWisdomBytes);
        } else {
            const QByteArray text = f.readAll();
            if (text.contains('\0') || !F::importWisdom(text.constData())) why = QStringLiteral("не прочитаны");
        }
        if (why.isEmpty()) return;
        kuv::ReportToUser(QStringLiteral("KuvIpp"), kuv::EVENTLOG_WARNING_TYPE, QStringLiteral("БПФ"),
                          QStringLiteral("сохранённые планы %1 повреждены (%2): записываются заново")
                              .arg(f.fileName(), why));
        saveWisdom();
    }

    void saveWisdom() {
        QByteArray text;
        {
            std::lock_guard<std::mutex> lock(plannerMutex_);
            char* w = F::exportWisdom();
            if (w) text = QByteArray(w);
            std::free(w);
        }
        const QString path = wisdomPath();
        QString why;
        if (text.isEmpty()) {
            why = QStringLiteral("FFTW не выдал планы");
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            kuv::SaveFileBytes(path, text, &why);
        }
        if (!why.isEmpty() && !saveFailed_.exchange(true))
            kuv::ReportToUser(QStringLiteral("KuvIpp"), kuv::EVENTLOG_WARNING_TYPE, QStringLiteral("БПФ"),
                              QStringLiteral("измеренные планы не сохранены в %1: %2").arg(path, why));
    }

    Plan makeLocked(const PlanKey& k, unsigned effort) {
        const unsigned flags = effort | (k.aligned ? 0u : FFTW_UNALIGNED);
        // Measuring writes into the arrays: plan on scratch ones.
        const std::size_t floats = (std::size_t(k.n) + 2) * 2;
        auto* a = static_cast<Real*>(F::alloc(floats * sizeof(Real)));
        auto* b = k.inPlace ? a : static_cast<Real*>(F::alloc(floats * sizeof(Real)));
        Plan plan = nullptr;
        if (a && b) {
            auto* ca = reinterpret_cast<Complex*>(a);
            auto* cb = reinterpret_cast<Complex*>(b);
            switch (k.kind) {
            case Kind::Forward: plan = F::dft(k.n, ca, cb, FFTW_FORWARD, flags); break;
            case Kind::Backward: plan = F::dft(k.n, ca, cb, FFTW_BACKWARD, flags); break;
            case Kind::RealToHalf: plan = F::r2c(k.n, a, cb, flags); break;
            case Kind::HalfToReal: plan = F::c2r(k.n, ca, b, flags); break;
            case Kind::Split: break;  // planned on the callers' arrays (splitEntry)
            }
        }
        if (b && b != a) F::release(b);
        if (a) F::release(a);
        return plan;
    }

    std::mutex tableMutex_;
    std::map<PlanKey, std::unique_ptr<Entry>> table_;
    // [kind][in place][aligned][log2 length] of the table's power-of-two entries.
    std::atomic<Entry*> fast_[4][2][2][31] = {};
    std::map<PlanKey, int> seenSplits_;
    std::size_t splitCount_ = 0;
    std::mutex plannerMutex_;
    std::mutex jobMutex_;
    std::condition_variable jobCv_, idleCv_;
    std::deque<Entry*> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    int stopPipe_[2] = {-1, -1};  // written at exit: a measurement's wait ends
    std::atomic<bool> saveFailed_{false};
    std::thread worker_;
};

template <class F>
Planner<F>& planner() {
    static Planner<F> p;
    return p;
}

using Entry = EntryOf<Single>;

// FFTW's alignment for its vector code, found once from fftwf_alignment_of.
std::uintptr_t fftwAlignment() {
    static const std::uintptr_t a = [] {
        std::uintptr_t p = sizeof(float);
        while (p < 4096 && fftwf_alignment_of(reinterpret_cast<float*>(p)) != 0) p *= 2;
        return p;
    }();
    return a;
}

inline bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % fftwAlignment() == 0; }

// A set-up's plan entries, looked up on first use.
struct Slots {
    std::atomic<Entry*> slot[2][2][2] = {};  // [backward][in place][aligned]
    std::atomic<Entry*> real[2] = {};        // real input, [aligned]
    std::atomic<Entry*> lastSplit{nullptr};  // the split plan used last

    Entry* get(bool fwd, int n, bool inPlace, bool isAligned) {
        return lookup(slot[!fwd][inPlace][isAligned], PlanKey{fwd ? Kind::Forward : Kind::Backward, n, inPlace, isAligned});
    }
    Entry* getReal(int n, bool isAligned) {
        return lookup(real[isAligned], PlanKey{Kind::RealToHalf, n, false, isAligned});
    }

private:
    static Entry* lookup(std::atomic<Entry*>& s, const PlanKey& key) {
        Entry* e = s.load(std::memory_order_acquire);
        if (!e) {
            e = planner<Single>().entry(key);
            s.store(e, std::memory_order_release);
        }
        return e;
    }
};

struct SpecBase {
    int order = 0;
    int n = 1;
    float fwdScale = 1;  // 1 means not scaled
    float invScale = 1;
    mutable Slots planSlots;
};

bool scalesFor(int flag, int n, float& fwd, float& inv) {
    switch (flag) {
    case IPP_FFT_DIV_FWD_BY_N: fwd = 1.0f / float(n); inv = 1; return true;
    case IPP_FFT_DIV_INV_BY_N: fwd = 1; inv = 1.0f / float(n); return true;
    case IPP_FFT_DIV_BY_SQRTN: fwd = inv = float(1.0 / std::sqrt(double(n))); return true;
    case IPP_FFT_NODIV_BY_ANY: fwd = inv = 1; return true;
    }
    return false;
}

template <class Spec>
IppStatus initAlloc(Spec** pp, int order, int flag) {
    if (!pp) return ippStsNullPtrErr;
    *pp = nullptr;
    if (order < 0 || order > kMaxOrder) return ippStsFftOrderErr;
    const int n = 1 << order;
    float fwd, inv;
    if (!scalesFor(flag, n, fwd, inv)) return ippStsFftFlagErr;
    Spec* s = new (std::nothrow) Spec;
    if (!s) return ippStsMemAllocErr;
    s->order = order;
    s->n = n;
    s->fwdScale = fwd;
    s->invScale = inv;
    *pp = s;
    return ippStsNoErr;
}

// An aligned work area of the calling thread, grown on demand.
float* threadScratch(std::size_t floats) {
    struct Area {
        float* p = nullptr;
        std::size_t n = 0;
        ~Area() { fftwf_free(p); }
    };
    thread_local Area area;
    if (area.n < floats) {
        fftwf_free(area.p);
        area.p = static_cast<float*>(fftwf_malloc(floats * sizeof(float)));
        area.n = area.p ? floats : 0;
    }
    return area.p;
}

// Split parts to interleaved values and back (scaled by f), and the mirrored
// conjugates of a half spectrum: vector code for the moves around the
// transform, which otherwise cost as much as a short transform itself.
void interleave(const float* a, const float* b, float* w, int n) {
    int i = 0;
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(a + i), y = _mm_loadu_ps(b + i);
        _mm_storeu_ps(w + 2 * i, _mm_unpacklo_ps(x, y));
        _mm_storeu_ps(w + 2 * i + 4, _mm_unpackhi_ps(x, y));
    }
#endif
    for (; i < n; ++i) {
        w[2 * i] = a[i];
        w[2 * i + 1] = b[i];
    }
}

void deinterleave(const float* w, float* a, float* b, int n, float f) {
    int i = 0;
#ifdef __SSE2__
    const __m128 s = _mm_set1_ps(f);
    for (; i + 4 <= n; i += 4) {
        const __m128 p = _mm_loadu_ps(w + 2 * i), q = _mm_loadu_ps(w + 2 * i + 4);
        _mm_storeu_ps(a + i, _mm_mul_ps(_mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)), s));
        _mm_storeu_ps(b + i, _mm_mul_ps(_mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)), s));
    }
#endif
    for (; i < n; ++i) {
        a[i] = w[2 * i] * f;
        b[i] = w[2 * i + 1] * f;
    }
}

// a[k] = w[n - k].re * f, b[k] = -w[n - k].im * f for k = from .. n - 1.
void mirrorConjugates(const float* w, float* a, float* b, int from, int n, float f) {
    int k = from;
#ifdef __SSE2__
    const __m128 s = _mm_set1_ps(f), neg = _mm_set1_ps(-f);
    for (; k + 4 <= n; k += 4) {
        const int m = n - k - 3;  // w[m .. m + 3] in ascending order
        const __m128 p = _mm_loadu_ps(w + 2 * m), q = _mm_loadu_ps(w + 2 * m + 4);
        const __m128 re = _mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(a + k, _mm_mul_ps(_mm_shuffle_ps(re, re, _MM_SHUFFLE(0, 1, 2, 3)), s));
        _mm_storeu_ps(b + k, _mm_mul_ps(_mm_shuffle_ps(im, im, _MM_SHUFFLE(0, 1, 2, 3)), neg));
    }
#endif
    for (; k < n; ++k) {
        a[k] = w[2 * (n - k)] * f;
        b[k] = -w[2 * (n - k) + 1] * f;
    }
}

// d[0 .. count - 1] *= f.
void scale(float* d, std::size_t count, float f) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128 s = _mm_set1_ps(f);
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_ps(d + i, _mm_mul_ps(_mm_loadu_ps(d + i), s));
        _mm_storeu_ps(d + i + 4, _mm_mul_ps(_mm_loadu_ps(d + i + 4), s));
    }
#endif
    for (; i < count; ++i) d[i] *= f;
}

} // namespace

struct IppsFFTSpec_C_32f : SpecBase {};
struct IppsFFTSpec_C_32fc : SpecBase {};

namespace {

// The transform of a real signal from its half spectrum (FFTW's r2c of the
// real parts): X[k] for k <= N/2, the conjugates mirrored above. Backward
// transforms come here with the parts swapped, so the mirror is the same.
IppStatus runRealSplit(const float* re, float* dre, float* dim, const IppsFFTSpec_C_32f* spec, float f) {
    const int n = spec->n, half = n / 2 + 1;
    Entry* e = spec->planSlots.getReal(n, aligned(re));
    float* w = threadScratch(std::size_t(half) * 2);
    if (!e || !w) return ippStsMemAllocErr;
    fftwf_execute_dft_r2c(e->plan(), const_cast<float*>(re), reinterpret_cast<fftwf_complex*>(w));
    planner<Single>().used(e);
    deinterleave(w, dre, dim, half, f);
    mirrorConjugates(w, dre, dim, half, n, f);
    return ippStsNoErr;
}

inline std::uintptr_t addr(const float* p) { return reinterpret_cast<std::uintptr_t>(p); }

inline bool disjoint(const float* p, const float* q, int n) {
    const std::uintptr_t bytes = std::uintptr_t(n) * sizeof(float);
    return addr(p) + bytes <= addr(q) || addr(q) + bytes <= addr(p);
}

// FFTW's own split-array transform, when a plan for these array distances
// is at hand (see Planner::splitEntry); false leaves the work to the caller.
bool runSplitDirect(const float* a, const float* b, float* da, float* db, const IppsFFTSpec_C_32f* spec, float f) {
    const int n = spec->n;
    const bool inPlace = a == da && b == db;
    if (!inPlace && !(disjoint(a, da, n) && disjoint(a, db, n) && disjoint(b, da, n) && disjoint(b, db, n)))
        return false;  // partly in place: FFTW takes one or the other
    PlanKey key{Kind::Split, n, inPlace, aligned(a) && aligned(b) && aligned(da) && aligned(db),
                std::ptrdiff_t(addr(b) - addr(a)) / std::ptrdiff_t(sizeof(float)),
                std::ptrdiff_t(addr(db) - addr(da)) / std::ptrdiff_t(sizeof(float))};
    if ((addr(b) - addr(a)) % sizeof(float) || (addr(db) - addr(da)) % sizeof(float)) return false;
    Entry* e = spec->planSlots.lastSplit.load(std::memory_order_acquire);
    if (!e || !(e->key == key)) {
        e = planner<Single>().splitEntry(key, const_cast<float*>(a), const_cast<float*>(b), da, db);
        if (!e) return false;
        spec->planSlots.lastSplit.store(e, std::memory_order_release);
    }
    fftwf_execute_split_dft(e->plan(), const_cast<float*>(a), const_cast<float*>(b), da, db);
    planner<Single>().used(e);
    if (f != 1.0f) {
        scale(da, std::size_t(n), f);
        scale(db, std::size_t(n), f);
    }
    return true;
}

inline bool allZero(const float* p, int n) {
    int any = 0;
    for (int i = 0; i < n; ++i) any |= p[i] != 0.0f;
    return !any;
}

// FFTW's split-array plans are bound to the distance between the real and the
// imaginary array, and its vector code wants interleaved values: split data
// goes through an interleaved work area (in and out halves); short ones take
// FFTW's split plans directly once their array distances recur. A long
// real signal (imaginary parts all zero, as from the Fourier block) takes the
// real-input transform, about half the work.
IppStatus runSplit(const float* re, const float* im, float* dre, float* dim, const IppsFFTSpec_C_32f* spec, bool fwd) {
    if (!re || !im || !dre || !dim || !spec) return ippStsNullPtrErr;
    const int n = spec->n;
    const float f = fwd ? spec->fwdScale : spec->invScale;
    // The backward transform is the forward one with real and imaginary swapped.
    const float* a = fwd ? re : im;
    const float* b = fwd ? im : re;
    float* da = fwd ? dre : dim;
    float* db = fwd ? dim : dre;
    if (n >= kRealFrom && allZero(b, n)) return runRealSplit(a, da, db, spec, f);
    if (n <= kSplitUpTo && runSplitDirect(a, b, da, db, spec, f)) return ippStsNoErr;
    Entry* e = spec->planSlots.get(true, n, false, true);
    const std::size_t outAt = (std::size_t(n) * 2 + 15) / 16 * 16;  // 64-byte aligned
    float* w = threadScratch(outAt * 2);
    if (!e || !w) return ippStsMemAllocErr;
    interleave(a, b, w, n);
    fftwf_execute_dft(e->plan(), reinterpret_cast<fftwf_complex*>(w), reinterpret_cast<fftwf_complex*>(w + outAt));
    planner<Single>().used(e);
    deinterleave(w + outAt, da, db, n, f);
    return ippStsNoErr;
}

IppStatus runInterleaved(const Ipp32fc* src, Ipp32fc* dst, const IppsFFTSpec_C_32fc* spec, bool fwd) {
    if (!src || !dst || !spec) return ippStsNullPtrErr;
    const bool inPlace = src == dst;
    Entry* e = spec->planSlots.get(fwd, spec->n, inPlace, aligned(src) && aligned(dst));
    if (!e) return ippStsMemAllocErr;
    fftwf_execute_dft(e->plan(), reinterpret_cast<fftwf_complex*>(const_cast<Ipp32fc*>(src)),
                      reinterpret_cast<fftwf_complex*>(dst));
    planner<Single>().used(e);
    const float f = fwd ? spec->fwdScale : spec->invScale;
    if (f != 1.0f) scale(reinterpret_cast<float*>(dst), std::size_t(spec->n) * 2, f);
    return ippStsNoErr;
}

} // namespace

bool kuvIppCrossCorrFft(const Ipp32f* a, int na, const Ipp32f* b, int nb, Ipp32f* dst, int dstLen, int lowLag) {
    const long full = long(na) + long(nb) - 1;
    long L = 2;
    while (L < full) L *= 2;
    if (L > (1L << kMaxOrder)) return false;
    const int n = int(L), half = n / 2 + 1;
    Entry* fwd = planner<Single>().entry(PlanKey{Kind::RealToHalf, n, false, true});
    Entry* inv = planner<Single>().entry(PlanKey{Kind::HalfToReal, n, false, true});
    auto* x = static_cast<float*>(fftwf_malloc(std::size_t(n) * sizeof(float)));
    auto* A = static_cast<fftwf_complex*>(fftwf_malloc(std::size_t(half) * sizeof(fftwf_complex)));
    auto* B = static_cast<fftwf_complex*>(fftwf_malloc(std::size_t(half) * sizeof(fftwf_complex)));
    const bool ok = fwd && inv && x && A && B;
    if (ok) {
        std::memset(x, 0, std::size_t(n) * sizeof(float));
        std::memcpy(x, a, std::size_t(na) * sizeof(float));
        fftwf_execute_dft_r2c(fwd->plan(), x, A);
        std::memset(x, 0, std::size_t(n) * sizeof(float));
        std::memcpy(x, b, std::size_t(nb) * sizeof(float));
        fftwf_execute_dft_r2c(fwd->plan(), x, B);
        // conj(A) * B / L: the circular correlation, lag k at index k mod L.
        const float s = 1.0f / float(n);
        for (int k = 0; k < half; ++k) {
            const float ar = A[k][0], ai = -A[k][1], br = B[k][0], bi = B[k][1];
            B[k][0] = (ar * br - ai * bi) * s;
            B[k][1] = (ar * bi + ai * br) * s;
        }
        fftwf_execute_dft_c2r(inv->plan(), B, x);
        planner<Single>().used(fwd);
        planner<Single>().used(inv);
        for (int i = 0; i < dstLen; ++i) {
            const long lag = long(i) + lowLag;
            dst[i] = (lag <= -long(na) || lag >= long(nb)) ? 0.0f : x[(lag % L + L) % L];
        }
    }
    fftwf_free(B);
    fftwf_free(A);
    fftwf_free(x);
    return ok;
}

extern "C" {

void kuvIppFinishFftPlans() {
    planner<Single>().waitForMeasurements();
    planner<Double>().waitForMeasurements();
}

const KuvIppRealPlan64f* kuvIppRealPlan64f(int n) {
    if (n < 1) return nullptr;
    return reinterpret_cast<const KuvIppRealPlan64f*>(planner<Double>().entry(PlanKey{Kind::RealToHalf, n, false, true}));
}

void kuvIppRealFft64f(const KuvIppRealPlan64f* plan, double* in, void* out) {
    auto* e = const_cast<EntryOf<Double>*>(reinterpret_cast<const EntryOf<Double>*>(plan));
    fftw_execute_dft_r2c(e->plan(), in, static_cast<fftw_complex*>(out));
    planner<Double>().used(e);
}

const KuvIppHalfToRealPlan64f* kuvIppHalfToRealPlan64f(int n) {
    if (n < 1) return nullptr;
    return reinterpret_cast<const KuvIppHalfToRealPlan64f*>(
        planner<Double>().entry(PlanKey{Kind::HalfToReal, n, false, true}));
}

void kuvIppHalfToRealFft64f(const KuvIppHalfToRealPlan64f* plan, void* in, double* out) {
    auto* e = const_cast<EntryOf<Double>*>(reinterpret_cast<const EntryOf<Double>*>(plan));
    fftw_execute_dft_c2r(e->plan(), static_cast<fftw_complex*>(in), out);
    planner<Double>().used(e);
}

const KuvIppComplexPlan64f* kuvIppComplexPlan64f(int n, int backward, int inPlace) {
    if (n < 1) return nullptr;
    return reinterpret_cast<const KuvIppComplexPlan64f*>(
        planner<Double>().entry(PlanKey{backward ? Kind::Backward : Kind::Forward, n, inPlace != 0, true}));
}

void kuvIppComplexFft64f(const KuvIppComplexPlan64f* plan, void* in, void* out) {
    auto* e = const_cast<EntryOf<Double>*>(reinterpret_cast<const EntryOf<Double>*>(plan));
    fftw_execute_dft(e->plan(), static_cast<fftw_complex*>(in), static_cast<fftw_complex*>(out));
    planner<Double>().used(e);
}

IppStatus ippsFFTInitAlloc_C_32f(IppsFFTSpec_C_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm) {
    return initAlloc(ppFFTSpec, order, flag);
}

IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int order, int flag, IppHintAlgorithm) {
    return initAlloc(ppFFTSpec, order, flag);
}

IppStatus ippsFFTFree_C_32f(IppsFFTSpec_C_32f* pFFTSpec) {
    if (!pFFTSpec) return ippStsNullPtrErr;
    delete pFFTSpec;
    return ippStsNoErr;
}

IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* pFFTSpec) {
    if (!pFFTSpec) return ippStsNullPtrErr;
    delete pFFTSpec;
    return ippStsNoErr;
}

IppStatus ippsFFTGetBufSize_C_32f(const IppsFFTSpec_C_32f* pFFTSpec, int* pSize) {
    if (!pFFTSpec || !pSize) return ippStsNullPtrErr;
    *pSize = 0;
    return ippStsNoErr;
}

IppStatus ippsFFTGetBufSize_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pSize) {
    if (!pFFTSpec || !pSize) return ippStsNullPtrErr;
    *pSize = 0;
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec, false);
}

IppStatus ippsFFTFwd_CToC_32f_I(Ipp32f* pSrcDstRe, Ipp32f* pSrcDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcDstRe, pSrcDstIm, pSrcDstRe, pSrcDstIm, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32f_I(Ipp32f* pSrcDstRe, Ipp32f* pSrcDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcDstRe, pSrcDstIm, pSrcDstRe, pSrcDstIm, pFFTSpec, false);
}

IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrc, pDst, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrc, pDst, pFFTSpec, false);
}

IppStatus ippsFFTFwd_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrcDst, pSrcDst, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrcDst, pSrcDst, pFFTSpec, false);
}

}
