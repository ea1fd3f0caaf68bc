// Ударный спектр: the shock response spectrum of an arriving signal over a
// fractional-octave series of natural frequencies (Srs.h). The spectrum is
// computed on the block's worker thread; a newer signal supersedes the one in
// work, and only the newest result is sent, from the window thread.
#include "Srs.h"

#include <ArrayCommon.h>
#include <ComponentModule.h>

#include <kuv/finite.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kuv {

namespace {
// Carrying the generation lets OnResult recognise a message whose result has since been replaced.
constexpr UINT WM_KUV_SRS_DONE = WM_USER + 1;   // the worker has a result of the generation in wParam
}

// RefreshData2 passes an array to ComputeSrs, which packs it with the current settings into a
// numbered Job. WorkerLoop turns the job into a Result and posts its number; OnResult then copies
// the values into the shared buffers and sends them. The worker never touches the settings or
// those buffers: it shares only m_job, m_result and m_stop, under m_lock, and the two atomics.
class CKuvArrayAnalyzerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Destroying a thread that is still joinable ends the program, so the worker is joined here
    // too. After OnClose this second call finds nothing to join.
    ~CKuvArrayAnalyzerCtrl() override { StopWorker(); }
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void OnClose() override {
        // The worker posts to this window, so it has to end before the base closes.
        StopWorker();
        CKuvBasicOle::OnClose();
    }
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_SRS_DONE) {
            OnResult(std::uint32_t(w));
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    float GetSamplingRate() const { return m_fSamplingRate; }
    void SetSamplingRate(float v) {
        // A value out of range leaves the old one in place, and so does NaN, which fails both
        // comparisons.
        if (v > 0 && v < 4000000) m_fSamplingRate = v;
        SetModifiedFlag();
    }
    float GetFirstFrequency() const { return m_fFirstFrequency; }
    void SetFirstFrequency(float v) {
        // The first frequency must stay below the last, so the order of setting matters: to go
        // from 10-5000 to 6000-8000, set the last one first, or 6000 is refused.
        if (v > 0 && v < 4000000 && v < m_fLastFrequency) m_fFirstFrequency = v;
        SetModifiedFlag();
    }
    float GetLastFrequency() const { return m_fLastFrequency; }
    void SetLastFrequency(float v) {
        // The mirror case: to move the whole range below the present first frequency, lower the
        // first one before the last.
        if (v > 0 && v < 4000000 && v > m_fFirstFrequency) m_fLastFrequency = v;
        SetModifiedFlag();
    }
    float GetDampingKoef() const { return m_fDamping; }
    void SetDampingKoef(float v) {
        if (v > 0 && v < 1) m_fDamping = v;
        SetModifiedFlag();
    }
    std::int32_t GetFreqsInOctave() const { return m_nFreqsInOctave; }
    void SetFreqsInOctave(std::int32_t v) {
        // The number counts both ends of the octave: 16 gives 15 values, the start and 14 inside
        // it, each 2^(1/15) times the one before.
        if (v >= 1 && v <= 511) m_nFreqsInOctave = v;
        SetModifiedFlag();
    }

private:
    // Holds copies of everything the computation reads, so the sender may reuse its array and the
    // user may change properties while the worker runs.
    struct Job {
        std::uint32_t generation = 0;
        std::vector<double> signal;
        std::vector<double> frequencies;
        double damping = 0, rate = 0;
    };
    // Both vectors have the same length, since Spectrum sizes its output by the frequencies.
    struct Result {
        std::uint32_t generation = 0;
        std::vector<double> spectrum, frequencies;
    };

    void ComputeSrs(const float* data, std::int32_t n);
    void OnResult(std::uint32_t generation);
    void WorkerLoop();
    void StopWorker();

    float* m_pSpectrum = nullptr;     // KUV_MAX_ARRAY floats each: the host's, or the base's private buffers
    float* m_pFrequencies = nullptr;
    std::int32_t m_nBufferIndex = 0;
    float m_fSamplingRate = 25000.0f;
    float m_fFirstFrequency = 10.0f;
    float m_fLastFrequency = 5000.0f;
    float m_fDamping = 0.05f;
    std::int32_t m_nFreqsInOctave = 16;

    // Worker: the newest job waits in m_job; a job in work stops at the next
    // frequency once a newer generation was requested.
    std::thread m_worker;
    ResultRefusal m_refusal{QStringLiteral("KuvArrayAnalyzerSRS")};
    std::mutex m_lock;
    std::condition_variable m_wake;
    // Guarded by m_lock and read by the wait; m_stopping says the same to the running computation,
    // which checks it without the lock.
    bool m_stop = false;
    std::optional<Job> m_job;
    std::optional<Result> m_result;
    // Number of the newest request. It is only compared for equality, so wrapping past 32 bits
    // does no harm.
    std::atomic<std::uint32_t> m_requested{0};
    std::atomic<bool> m_stopping{false};
};

const DispatchTable& CKuvArrayAnalyzerCtrl::staticDispatchTable() {
    using C = CKuvArrayAnalyzerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayAnalyzer"), {
        property<&C::GetSamplingRate, &C::SetSamplingRate>(1, "SamplingRate").help("Частота дискретизации, Гц"),
        property<&C::GetFirstFrequency, &C::SetFirstFrequency>(2, "FirstFrequency").help("Начальная частота, Гц"),
        property<&C::GetLastFrequency, &C::SetLastFrequency>(3, "LastFrequency").help("Конечная частота, Гц"),
        property<&C::GetDampingKoef, &C::SetDampingKoef>(4, "DampingKoef").help("Коэффициент затухания"),
        property<&C::GetFreqsInOctave, &C::SetFreqsInOctave>(5, "FreqsInOctave").help("Количество частот в октаве"),
    });
    return t;
}

int CKuvArrayAnalyzerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Ударный спектр");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Входной массив"), 0.0f, 0.5f, CONTACT_INPUT, IN_PARRAY,
               ARRAY_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("SRS"), QStringLiteral("Спектр ударного отклика"), 1.0f, 1.0f / 3.0f, CONTACT_OUTPUT,
               OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(3, QStringLiteral("Freqs"), QStringLiteral("Частотный ряд"), 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT,
               OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddPropertyManagerContact();
    m_pSpectrum = AllocSharedBuffer(&m_nBufferIndex);
    m_pFrequencies = AllocSharedBuffer(&m_nBufferIndex);
    return 0;
}

std::int32_t CKuvArrayAnalyzerCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address data, std::int32_t count,
                                                 std::int32_t kind) {
    // Arrays of another kind count as empty and start no computation.
    const std::int32_t n = kind == ARRAY_FLOAT ? boundedCount(data, count) : 0;
    if (pinNum == 1 && n > 1) ComputeSrs(data.as<const float>(), n);
    // No notice of a null or empty array.
    if (!data || count <= 0) return 0;
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

void CKuvArrayAnalyzerCtrl::ComputeSrs(const float* data, std::int32_t n) {
    // Without both buffers a result could not be sent, so no job is made.
    if (!m_pSpectrum || !m_pFrequencies) return;
    // One non-finite sample would spoil every response after it.
    if (!AllFinite(data, std::size_t(n))) {
        m_refusal.refuse(GetCaption(), NonFiniteReason());
        return;
    }
    m_refusal.accept(GetCaption());
    Job job;
    // The limit equals the size of the shared buffers, so a full series still fits them.
    job.frequencies = srs::FrequencySeries(m_nFreqsInOctave, double(m_fFirstFrequency), double(m_fLastFrequency),
                                           std::size_t(KUV_MAX_ARRAY));
    // Leaves before the generation is raised, so a job in work is not cancelled for nothing.
    if (job.frequencies.empty()) return;
    job.signal.assign(data, data + n);
    job.damping = double(m_fDamping);
    job.rate = double(m_fSamplingRate);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The number is raised and the job stored under one lock, so the waiting job is always the
        // newest request. The first one gets 1.
        job.generation = m_requested.fetch_add(1) + 1;
        m_job = std::move(job);
    }
    // The thread starts with the first job, which is already stored: even if the notification
    // comes before the worker waits, the wait condition finds it.
    if (!m_worker.joinable()) m_worker = std::thread([this] { WorkerLoop(); });
    m_wake.notify_one();
}

void CKuvArrayAnalyzerCtrl::WorkerLoop() {
    const HWND owner = hwnd();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            // The condition guards against spurious wakeups and notifications sent while the
            // worker was computing.
            m_wake.wait(hold, [this] { return m_stop || m_job.has_value(); });
            if (m_stop) return;
            job = std::move(*m_job);
            // An optional that was moved from still has a value; without the reset the loop would
            // take the emptied job again.
            m_job.reset();
        }
        Result r;
        r.generation = job.generation;
        r.frequencies = std::move(job.frequencies);
        // Asked before each frequency; a false answer abandons the job and its partial spectrum.
        // Relaxed reads are enough, as the data itself passes under m_lock.
        const bool done = srs::Spectrum(job.signal, r.frequencies, job.damping, job.rate, &r.spectrum, [&] {
            return m_requested.load(std::memory_order_relaxed) == job.generation &&
                   !m_stopping.load(std::memory_order_relaxed);
        });
        if (!done) continue;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // A stop may have come during the last frequency; then nothing is stored or posted.
            if (m_stop) return;
            m_result = std::move(r);
        }
        // Posting does not wait for the window thread. A blocking send could deadlock with
        // StopWorker, which waits for this thread to end.
        PostMessage(owner, WM_KUV_SRS_DONE, WPARAM(job.generation), 0);
    }
}

void CKuvArrayAnalyzerCtrl::OnResult(std::uint32_t generation) {
    std::optional<Result> r;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // If result 4 replaced result 3 before message 3 was handled, that message leaves it alone
        // and message 4 picks it up.
        if (!m_result || m_result->generation != generation) return;
        // Taken out under the lock and copied after it, so the worker is not held up by sending.
        r = std::move(m_result);
        m_result.reset();
    }
    // A result overtaken by a newer signal is not sent.
    if (r->generation != m_requested.load() || !m_pSpectrum || !m_pFrequencies) return;
    const std::size_t m = std::min(r->spectrum.size(), std::size_t(KUV_MAX_ARRAY));
    for (std::size_t i = 0; i < m; ++i) {
        m_pSpectrum[i] = float(r->spectrum[i]);
        m_pFrequencies[i] = float(r->frequencies[i]);
    }
    // Trailing values that are not finite are cut, down to index 1.
    std::size_t length = m;
    // With 100 values and the last finite one at index 97 the length becomes 98. The frequencies
    // are sent with the same length, so the two arrays stay paired.
    for (std::size_t i = m - 1; i >= 1; --i)
        if (std::isfinite(r->spectrum[i])) {
            length = i + 1;
            break;
        }
    SendRefreshData2(2, m_sHelpString, m_pSpectrum, std::int32_t(length));
    SendRefreshData2(3, m_sHelpString, m_pFrequencies, std::int32_t(length));
}

void CKuvArrayAnalyzerCtrl::StopWorker() {
    // Set ahead of the lock so that a running computation ends at its next check, and the join
    // below waits for one frequency at most.
    m_stopping.store(true);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Changed under the lock, or the worker could test the condition, miss the notification
        // and sleep on.
        m_stop = true;
    }
    m_wake.notify_one();
    // Not joinable if no job ever came or the worker was joined before.
    if (m_worker.joinable()) m_worker.join();
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayAnalyzerCtrl, "KuvArrayAnalyzerSRS", "{CA56825A-2A5F-4C9D-B5AC-2A8FDB3C27B2}",
                     "{299CEA5D-AEAC-452F-B755-07CEACD107F1}", "Kuv.ArrayAnalyzerSRS.1", "Ударный спектр", 1, 0)
