// Детектор STA/LTA: one channel or three (X, Y, Z) read from the data server
// every half second, band-passed, run through the shift-buffer STA/LTA
// detector; an event gives a flag, the data of its first frame (denoised by a
// wavelet packet in a worker thread) and the time; the amplitude and the
// STA/LTA value go out as two output channels of the data server.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <CustomKuvThread.h>
#include <DetectorShiftStaLta.h>
#include <IirFiltrDouble.h>
#include <PacketFdwt.h>

#include <kuv/protocol.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace kuv {

namespace {

constexpr int kFluxId = 1700;
constexpr std::uintptr_t kReadTimer = 1, kVitalityTimer = 2;
// Longest history in samples. StaLtaHistoryFor rounds it down to a multiple of the block, and
// Restart fits the windows and the event frame into 95% of the result.
constexpr int kHistory = 100000;
constexpr int kMaxComponents = 3;
// Cap on the samples OnJobEnded copies into one shared buffer.
constexpr std::int32_t kMaxShared = 500000;

} // namespace

// The worker's job: its own arrays (the window thread never touches them while it runs).
struct StaLtaJob {
    // Number of signal components, 1 or 3. The amplitude sits in the slot after them, so arrays
    // must hold components + 1 vectors of length samples before the worker starts.
    int components = 0;
    int length = 0;
    std::vector<std::vector<float>> arrays;   // components + amplitude
    double frequency = 0;
    double startTime = 0;
    double timeSta = 0, timeBefore = 0, timeAfter = 0;
    // Results.
    int frameStart = 0, frameLength = 0, firstIndex = 0;
};

// Amplitude, denoising and the first frame of one event. 0, -1 (transform) or -2 (nothing above the noise).
int RunStaLtaJob(StaLtaJob& job, const std::atomic<bool>& stop) {
    const int n = job.length, k3 = std::min(job.components, kMaxComponents);
    // The amplitude is built from the data as it came in, before denoising. The component arrays
    // are replaced further down, but this one is not.
    std::vector<float>& amp = job.arrays[std::size_t(k3)];
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int c = 0; c < k3; ++c) s += double(job.arrays[std::size_t(c)][std::size_t(i)]) * job.arrays[std::size_t(c)][std::size_t(i)];
        amp[std::size_t(i)] = float(std::sqrt(s));
    }
    // Leading samples used as pure noise. The frame starts max(3 STA, before) ahead of the
    // trigger, and the last STA of that lead is left out because the onset may already be in it.
    // With STA 10 s, before 5 s and 100 Hz: (30 - 10) * 100 = 2000 samples.
    const int noise = int((std::max(3 * job.timeSta, job.timeBefore) - job.timeSta) * job.frequency);
    COncePacketFDWT wt;
    if (wt.Setup(2, 4, true, n) < 0) return -1;
    std::vector<std::vector<float>> den(static_cast<std::size_t>(k3));
    for (int c = 0; c < k3; ++c) {
        // The stop flag is looked at once per component, so StopWorker may wait for one full
        // transform.
        if (stop.load()) return -1;
        // One transform object serves all components and is reset before the second and third.
        if (c > 0 && !wt.ResetAll()) return -1;
        // The inverse gets 4096 samples of room beyond n. The surplus is cut off below so that
        // indices match the input again.
        std::vector<float> out(std::size_t(n) + 4096, 0.0f);
        if (!wt.Forward(job.arrays[std::size_t(c)].data()) || !wt.ComputeThresholds(std::max(noise, 16)) ||
            !wt.ZeroBelowThresholds() || !wt.Inverse(out.data(), int(out.size())))
            return -1;
        out.resize(std::size_t(n));
        den[std::size_t(c)] = std::move(out);
    }
    // The onset is the first sample after the noise part where a denoised component is not exactly
    // zero. The outer loop runs over time, so the earliest sample wins whichever component it is
    // in.
    int k = -1;
    for (int i = std::max(noise, 0); i < n && k < 0; ++i)
        for (int c = 0; c < k3; ++c)
            if (den[std::size_t(c)][std::size_t(i)] != 0.0f) {
                k = i;
                break;
            }
    if (k < 0) return -2;
    // The denoised data replaces the input only once an onset is found, so a failed job leaves the
    // component arrays as they were.
    for (int c = 0; c < k3; ++c) job.arrays[std::size_t(c)] = std::move(den[std::size_t(c)]);
    // The frame runs from before the onset to after it and is cut at the end of the data. With
    // before 5 s, after 10 s, 100 Hz and n = 4000, m is 1500. An onset at 2900 gives start 2400
    // and the full 1500 samples; an onset at 3200 gives start 2700, and since 4200 > 4000, m
    // becomes 1299.
    int m = int((job.timeAfter + job.timeBefore) * job.frequency);
    const int s = std::max(0, k - int(job.timeBefore * job.frequency));
    if (n < m + s) m = n - s - 1;
    job.firstIndex = k;
    job.frameStart = s;
    job.frameLength = std::max(m, 0);
    return 0;
}

// The history the detector keeps: the largest multiple of the block not above
// 100000, so that every block rate divides it.
int StaLtaHistoryFor(int block) {
    // Block 50 gives 100000; block 30 gives 3333 * 30 = 99990. A block that is zero, negative or
    // not below the limit gets the plain limit.
    if (block <= 0 || block >= kHistory) return kHistory;
    return (kHistory / block) * block;
}

// Everything here runs on the window thread except RunStaLtaJob. ReadTick feeds the detector,
// whose trigger messages reach OnTriggerOn through windowProc; that marks a frame as pending, a
// later ReadTick copies it out of the history and starts the worker, and the worker's message ends
// in OnJobEnded, which sends the data. The worker touches its own job, the two atomics and nothing
// else of the object.
class CKuvDetectorSTA_LTACtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    bool GetActivate() const { return m_bActivate; }
    void SetActivate(bool v);
    QString GetSignal() const { return m_nComponents == 1 ? QStringLiteral("Скалярный") : QStringLiteral("Векторный 3D"); }
    void SetSignal(const QString& v);
    float GetPeriodVitality() const { return float(m_dPeriodVitality); }
    // A value out of range is ignored without an error, here and in the setters below. The new
    // period takes effect when Restart next sets the timer.
    void SetPeriodVitality(float v) { if (v > 0) m_dPeriodVitality = v; SetModifiedFlag(); }
    float GetFmin() const { return float(m_dFmin); }
    void SetFmin(float v) { if (!m_bRunning && v > 0 && v < m_dFmax) m_dFmin = v; SetModifiedFlag(); }
    float GetFmax() const { return float(m_dFmax); }
    // The upper limit depends on m_dF, which is 100 until Restart reads the rate of the channel,
    // so up to then the value must be below 50 Hz.
    void SetFmax(float v) { if (!m_bRunning && v > m_dFmin && v < m_dF / 2) m_dFmax = v; SetModifiedFlag(); }
    float GetTimeSTA() const { return float(m_dTimeSta); }
    void SetTimeSTA(float v) { if (!m_bRunning && v > 0) m_dTimeSta = v; SetModifiedFlag(); }
    float GetTimeLTA() const { return float(m_dTimeLta); }
    void SetTimeLTA(float v) { if (!m_bRunning && v > 0) m_dTimeLta = v; SetModifiedFlag(); }
    float GetThreshold() const { return m_detector.Threshold(); }
    // The threshold is kept in the detector, with no copy here, and can be changed while running.
    void SetThreshold(float v) { if (v > 1.5f) m_detector.SetThreshold(v); SetModifiedFlag(); }
    float GetTimeBefore() const { return float(m_dTimeBefore); }
    // Accepted while running too: the next trigger uses the new value, but it is fitted to the
    // history only in Restart.
    void SetTimeBefore(float v) { if (v > 0) m_dTimeBefore = v; SetModifiedFlag(); }
    float GetTimeAfter() const { return float(m_dTimeAfter); }
    void SetTimeAfter(float v) { if (v > 0) m_dTimeAfter = v; SetModifiedFlag(); }
    // Read-only: the history the detector holds now.
    std::int32_t GetHistorySize() const { return m_detector.HistorySize(); }

private:
    void Restart();
    void Halt();
    void StopWorker();
    bool ResolveChannels();
    bool CheckFrequency();
    void Resync();
    void ReadTick();
    void VitalityTick();
    void OnTriggerOn();
    void OnTriggerOff();
    void OnJobEnded(bool done, LPARAM generation);
    // -1 on the vitality output marks a configuration that cannot run. The timers stay off until
    // something calls Restart again.
    void Fail() {
        SendFloat(6, -1.0f);
        Halt();
    }
    bool HasServer() const { return m_flux && m_flux->isWindow(); }
    float LatestRatio() const;

    bool m_bActivate = true;
    int m_nComponents = 3;
    // Index of each component's channel on the server, -1 when not found. It is derived from m_id
    // and looked up again by ResolveChannels.
    std::int32_t m_chan[kMaxComponents] = {-1, -1, -1};
    // Channel ids chosen through contacts 1 to 3; 0 means not chosen.
    std::int32_t m_id[kMaxComponents] = {0, 0, 0};
    double m_dF = 100;
    int m_nBlock = 50;
    // End time of the next block to read. It moves on by 0.5 s per block, the same span that
    // m_nBlock covers.
    double m_dDataTime = 0;
    double m_dPeriodVitality = 1, m_dFmin = 0.5, m_dFmax = 10, m_dTimeSta = 10, m_dTimeLta = 190, m_dTimeBefore = 5,
           m_dTimeAfter = 10;
    std::unique_ptr<CIirFiltrBandDouble> m_filters[kMaxComponents];
    CDetectorShiftSTA_LTA m_detector;
    std::vector<float> m_blockF[kMaxComponents];
    std::vector<double> m_blockD;
    std::vector<float> m_amp;
    // m_bPending means an event was triggered and its frame is still filling; the end of the event
    // does not clear it.
    bool m_bEvent = false, m_bPending = false;
    double m_dFrameEnd = 0;
    int m_nFrameLength = 0;
    // Slots 0 to 2 carry the components, slot 3 the amplitude.
    float* m_shared[4] = {};
    // Owned here while the worker uses it through a raw pointer, so it may be released only after
    // the thread is joined.
    std::unique_ptr<StaLtaJob> m_job;
    std::thread m_worker;
    std::atomic<bool> m_stopWorker{false};
    std::atomic<int> m_workerResult{0};
    // Number of the current job, carried in the worker's message. StopWorker raises it too, so
    // results of an abandoned job no longer match.
    LPARAM m_nGeneration = 0;
    bool m_bJobRunning = false;
    bool m_bAttached = false, m_bOutputs = false, m_bTimers = false;
    double m_dLastSpread = 0;
    std::unique_ptr<CDFlux> m_flux;
};

const DispatchTable& CKuvDetectorSTA_LTACtrl::staticDispatchTable() {
    using C = CKuvDetectorSTA_LTACtrl;
    // Built on the first call and chained to the base class table. The words in the help of Signal
    // are the ones GetSignal returns and SetSignal compares with, so they must change together.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDetectorSTA_LTA"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Activate").help("Включение детектора"),
        property<&C::GetSignal, &C::SetSignal>(2, "Signal").help("Тип сигнала:Скалярный;Векторный 3D;"),
        property<&C::GetPeriodVitality, &C::SetPeriodVitality>(3, "PeriodVitality").help("Период сигнала живучести, с"),
        property<&C::GetFmin, &C::SetFmin>(4, "Fmin").help("Нижняя частота полосы, Гц"),
        property<&C::GetFmax, &C::SetFmax>(5, "Fmax").help("Верхняя частота полосы, Гц"),
        property<&C::GetTimeSTA, &C::SetTimeSTA>(6, "TimeSTA").help("Короткое окно STA, с"),
        property<&C::GetTimeLTA, &C::SetTimeLTA>(7, "TimeLTA").help("Длинное окно LTA, с"),
        property<&C::GetThreshold, &C::SetThreshold>(8, "Threshold").help("Порог STA/LTA"),
        property<&C::GetTimeBefore, &C::SetTimeBefore>(9, "TimeBefore").help("Время до события, с"),
        property<&C::GetTimeAfter, &C::SetTimeAfter>(10, "TimeAfter").help("Время после события, с"),
    });
    return t;
}

int CKuvDetectorSTA_LTACtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Детектор STA/LTA");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact numbers are used as plain literals elsewhere: 1 to 5 in RefreshData, 6 to 14 in
    // the Send calls. OnJobEnded computes 10 + component, so 10 to 12 must stay in the order X, Y,
    // Z.
    AddContact(1, QStringLiteral("Канал X"), QStringLiteral("Имя канала компоненты X"), 0.0f, 1.0f / 6, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал Y"), QStringLiteral("Имя канала компоненты Y"), 0.0f, 1.0f / 3, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Канал Z"), QStringLiteral("Имя канала компоненты Z"), 0.0f, 0.5f, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение/Выключение"), 0.0f, 2.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("ReStart"), QStringLiteral("Перезапуск компонента"), 0.0f, 5.0f / 6, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(6, QStringLiteral("Живучесть"), QStringLiteral("Сигнал живучести компонента"), 1.0f, 0.1f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(7, QStringLiteral("Синхронизация"), QStringLiteral("Разница времён по каналам"), 1.0f, 0.2f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(8, QStringLiteral("Да/нет"), QStringLiteral("Есть или нет событие"), 1.0f, 0.3f, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddContact(9, QStringLiteral("Time"), QStringLiteral("Время первого кадра"), 1.0f, 0.4f, CONTACT_OUTPUT, OUT_STRING, VT_KUV_TEXT, true, true, true);
    AddContact(10, QStringLiteral("Данные X"), QStringLiteral("Данные события по компоненте X"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true, true);
    AddContact(11, QStringLiteral("Данные Y"), QStringLiteral("Данные события по компоненте Y"), 1.0f, 0.6f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true, true);
    AddContact(12, QStringLiteral("Данные Z"), QStringLiteral("Данные события по компоненте Z"), 1.0f, 0.7f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true, true);
    AddContact(13, QStringLiteral("Данные Ampl"), QStringLiteral("Данные события по амплитуде"), 1.0f, 0.8f, CONTACT_OUTPUT, OUT_PARRAY, 101, true, true, true);
    AddContact(14, QStringLiteral("Канал амплитуды"), QStringLiteral("ID канала амплитуды"), 1.0f, 0.9f, CONTACT_OUTPUT, OUT_POLYSIGNAL, VALUE_LONG, true, true, true);
    Translate(QStringLiteral("Скалярный"));
    Translate(QStringLiteral("Векторный 3D"));
    Translate(QStringLiteral("Амплитуда"));
    for (float*& b : m_shared) b = AllocSharedBuffer();

    // The id given here comes back as sourceId in OnEvent, which ignores other sources.
    m_flux = std::make_unique<CDFlux>();
    m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId, this);

    m_nBlock = int(0.5 * m_dF);
    for (auto& f : m_filters) {
        f = std::make_unique<CIirFiltrBandDouble>();
        f->SetParameter(&m_dF);
        f->SetBand(m_dFmin, m_dFmax);
    }
    // Starting sizes from the defaults at 100 Hz: block 50, history 100000, STA 1000 and LTA 19000
    // samples. Restart replaces them once the real rate is known.
    m_detector.Create(m_nComponents, StaLtaHistoryFor(m_nBlock), m_nBlock, int(m_dTimeSta * m_dF),
                      int(m_dTimeLta * m_dF), hwnd());
    m_detector.SetThreshold(3.0f);
    m_detector.SetEndFactor(0.8f);
    return 0;
}

// Switching on goes through a full Restart. Switching off stops reading but does not cancel a
// running job, so its result can still be sent.
void CKuvDetectorSTA_LTACtrl::SetActivate(bool v) {
    m_bActivate = v;
    SetModifiedFlag();
    if (!m_bRunning) return;
    if (v) Restart();
    else Halt();
}

void CKuvDetectorSTA_LTACtrl::SetSignal(const QString& v) {
    if (!m_bRunning) {
        // The word is accepted as written or translated; any other text selects three components.
        m_nComponents = v == QStringLiteral("Скалярный") || v == Translate(QStringLiteral("Скалярный")) ? 1 : 3;
        m_detector.SetChannelCount(m_nComponents);
    }
    SetModifiedFlag();
}

void CKuvDetectorSTA_LTACtrl::StopWorker() {
    if (m_worker.joinable()) {
        // The flag must be raised before the join, or the join would wait for the whole job. It is
        // lowered only afterwards, so the next job does not stop at once.
        m_stopWorker = true;
        m_worker.join();
    }
    m_stopWorker = false;
    m_bJobRunning = false;
    m_job.reset();
    ++m_nGeneration;   // a message of the joined worker still in the queue is dropped
}

// Stops reading and gives the output channels back. Both flags are cleared so that Restart
// reserves and creates them anew. It works when nothing is running, and must come before the flux
// is released.
void CKuvDetectorSTA_LTACtrl::Halt() {
    if (HasServer() && m_bAttached) m_flux->ReleaseOutputChannels();
    m_bAttached = false;
    m_bOutputs = false;
    if (hwnd()) {
        KillTimer(hwnd(), kReadTimer);
        KillTimer(hwnd(), kVitalityTimer);
    }
    // A timer message already in the queue can still arrive after KillTimer; ReadTick checks this
    // flag and ignores it.
    m_bTimers = false;
}

// Finds the server index of each component by its id. The loop goes on after a miss, so the other
// components still get fresh indices; an id of 0 never matches.
bool CKuvDetectorSTA_LTACtrl::ResolveChannels() {
    if (!HasServer()) return false;
    const std::int32_t n = m_flux->GetChannelCount();
    bool ok = true;
    for (int c = 0; c < m_nComponents; ++c) {
        m_chan[c] = -1;
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t id = 0;
            if (m_flux->GetChannelId(i, &id) == 0 && id == m_id[c] && m_id[c] != 0) {
                m_chan[c] = i;
                break;
            }
        }
        ok = ok && m_chan[c] >= 0;
    }
    return ok;
}

bool CKuvDetectorSTA_LTACtrl::CheckFrequency() {
    if (m_chan[0] < 0) return false;
    const float f = m_flux->GetChannelFrequency(m_chan[0]);
    // Written as a negated range so that NaN fails as well. The limits mean blocks of 25 to 500
    // samples.
    if (!(f >= 50.0f && f <= 1000.0f)) return false;
    for (int c = 1; c < m_nComponents; ++c)
        if (m_chan[c] < 0 || m_flux->GetChannelFrequency(m_chan[c]) != f) return false;
    return true;
}

void CKuvDetectorSTA_LTACtrl::Resync() {
    double t = 1e300;
    for (int c = 0; c < m_nComponents; ++c) {
        if (m_chan[c] < 0) continue;
        m_flux->Poll(m_chan[c]);
        t = std::min(t, m_flux->GetChannelTime(m_chan[c]));
    }
    // Jumps to the first half-second mark after the next whole second of the slowest channel: 12.3
    // gives 13.5. With no channel found the time stays as it is.
    if (t < 1e300) m_dDataTime = std::ceil(t) + 0.5;
}

// Brings the whole chain to a fresh start: worker and timers stop first, then the settings are
// fitted to the channel's rate, and the timers are set last, when buffers and detector are ready.
// An early return leaves reading stopped.
void CKuvDetectorSTA_LTACtrl::Restart() {
    StopWorker();
    if (hwnd()) {
        KillTimer(hwnd(), kReadTimer);
        KillTimer(hwnd(), kVitalityTimer);
    }
    m_bEvent = m_bPending = false;
    SendFloat(6, 0.0f);
    SendFloat(7, 0.0f);
    SendLong(8, 0);
    SendText(9, QString());
    if (!HasServer()) return;
    // The reservation outlives a restart; only Halt gives it back.
    if (!m_bAttached) {
        if (m_flux->ReserveOutputChannels(2) != 0) return;
        m_bAttached = true;
    }
    // The result is not needed here, since CheckFrequency fails on a component left at -1.
    ResolveChannels();
    if (!CheckFrequency()) return Fail();
    m_dF = m_flux->GetChannelFrequency(m_chan[0]);
    // The band is checked again because the channel may be slower than the rate the setters used:
    // Fmax 40 Hz passes at 100 Hz but not at 50 Hz, where the limit is 25.
    if (!(m_dFmin > 0 && m_dFmin <= m_dFmax && m_dFmax <= m_dF / 2)) return Fail();
    for (int c = 0; c < m_nComponents; ++c)
        if (!m_filters[c]->SetParameter(&m_dF) || !m_filters[c]->SetBand(m_dFmin, m_dFmax)) return Fail();

    m_nBlock = int(0.5 * m_dF);
    const int history = StaLtaHistoryFor(m_nBlock);
    const double h = 0.95 * history;
    // STA may take at most 5% of the usable history, which is 4750 samples for a history of
    // 100000.
    const double s = std::floor(std::min(0.05 * h, m_dTimeSta * m_dF));
    double l = m_dTimeLta * m_dF, e = 0.95;
    // LTA shrinks until three STA and one LTA fit, by a factor that starts at 0.94 and drops by
    // 0.01 a step. At 1000 Hz with the default times, STA is capped at 4750 and LTA starts at
    // 190000; after nine steps it is about 73337, and 14250 + 73337 is within 95000.
    while (3 * s + l > h) {
        e -= 0.01;
        l *= e;
    }
    l = std::floor(l);
    // History first (its block must divide it), then step and windows.
    if (m_detector.HistorySize() != history || m_detector.Block() != m_nBlock) {
        if (!m_detector.Create(m_nComponents, history, m_nBlock, int(s), int(l), hwnd())) return Fail();
    } else if (m_detector.SetShortWindow(int(s)) < 0 || m_detector.SetLongWindow(int(l)) != kStaLtaOk) {
        return Fail();
    }
    // The fitted values overwrite the properties, so the getters show what is really used and the
    // next Restart starts from them, even at a lower rate.
    m_dTimeSta = s / m_dF;
    m_dTimeLta = l / m_dF;
    double b = m_dTimeBefore * m_dF;
    // Capping the time after at h - 3 STA lets the loop below end: once the time before has shrunk
    // to 3 STA, the sum no longer exceeds h. OnTriggerOn builds its frame length from the same
    // sum.
    const double a = std::min(h - 3 * s, m_dTimeAfter * m_dF);
    double r = 0.96;
    while (std::max(b, 3 * s) + a > h) {
        r -= 0.01;
        b *= r;
    }
    m_dTimeBefore = b / m_dF;
    m_dTimeAfter = a / m_dF;

    // The windows are fitted even if reading is not to start. An STA of 9 samples or fewer also
    // ends here.
    if (!(m_detector.Sta() > 9 && m_bRunning && m_bActivate)) return;
    m_detector.Reset();
    for (auto& v : m_blockF) v.assign(std::size_t(m_nBlock), 0.0f);
    m_blockD.assign(std::size_t(m_nBlock), 0.0);
    m_amp.assign(std::size_t(m_nBlock), 0.0f);
    double t = 1e300;
    for (int c = 0; c < m_nComponents; ++c) {
        m_flux->Poll(m_chan[c]);
        t = std::min(t, m_flux->GetChannelTime(m_chan[c]));
    }
    // The slowest channel's time is rounded to 0.1 s and half a second added: 12.34 gives 12.8.
    // The first block therefore ends just ahead of the data already there.
    m_dDataTime = std::floor(10 * t + 0.5) / 10 + 0.5;
    if (m_dDataTime < 0) return;

    if (!m_bOutputs) {
        // The amplitude channel takes its unit and levels from the last component.
        const std::int32_t last = m_chan[m_nComponents - 1];
        QString name0 = GetCaption() + QStringLiteral(" ") + Translate(QStringLiteral("Амплитуда"));
        QString unit0 = m_flux->GetChannelUnit(last);
        QString name1 = GetCaption() + QStringLiteral(" - STA_LTA");
        QString unit1 = QStringLiteral("ед.");
        const bool ok0 = m_flux->CreateOutputChannel(0, &name0, &unit0, float(m_dF), m_flux->GetChannelMaxLevel(last),
                                                     m_flux->GetChannelMinLevel(last), m_flux->GetChannelReference(last)) == 0;
        const bool ok1 = m_flux->CreateOutputChannel(1, &name1, &unit1, float(m_dF), 1000.0f, 0.001f, 1.0f) == 0;
        // If either channel cannot be created, detection still runs but nothing is written to the
        // outputs.
        if (ok0 && ok1) {
            m_bOutputs = true;
            std::int32_t id = 0;
            m_flux->GetOutputChannelId(0, &id);
            SendLong(14, id);
        }
    }
    // The tick is only a poll every 20 ms; a block is processed when all channels have reached
    // m_dDataTime.
    SetTimer(hwnd(), kReadTimer, 20);
    SetTimer(hwnd(), kVitalityTimer, UINT(std::max(1.0, m_dPeriodVitality * 1000)));
    m_bTimers = true;
}

void CKuvDetectorSTA_LTACtrl::OnTimer(std::uintptr_t id) {
    if (id == kReadTimer) ReadTick();
    else if (id == kVitalityTimer) VitalityTick();
    CKuvBasicOle::OnTimer(id);
}

// Takes complete blocks while there are any, each through filter, amplitude, detector and outputs.
// The frame of a pending event is cut after Process, so the history already holds the current
// block.
void CKuvDetectorSTA_LTACtrl::ReadTick() {
    if (!HasServer() || !m_bTimers) return;
    // Catch up at most a few blocks per tick so the window stays responsive.
    for (int round = 0; round < 8; ++round) {
        for (int c = 0; c < m_nComponents; ++c)
            if (m_flux->GetChannelTime(m_chan[c]) < m_dDataTime) return;
        const float* blocks[kMaxComponents] = {};
        for (int c = 0; c < m_nComponents; ++c) {
            std::vector<float>& v = m_blockF[c];
            if (m_flux->GetChannelData(m_chan[c], 0, m_dDataTime, m_nBlock, v.data()) != 0) return;
            // The filter works in double and in place, so the block passes through the common
            // scratch array and back.
            for (int i = 0; i < m_nBlock; ++i) m_blockD[std::size_t(i)] = v[std::size_t(i)];
            m_filters[c]->Filter(m_blockD.data(), m_nBlock);
            for (int i = 0; i < m_nBlock; ++i) v[std::size_t(i)] = float(m_blockD[std::size_t(i)]);
            blocks[c] = v.data();
        }
        for (int i = 0; i < m_nBlock; ++i) {
            double s = 0;
            for (int c = 0; c < m_nComponents; ++c) s += double(m_blockF[c][std::size_t(i)]) * m_blockF[c][std::size_t(i)];
            // With one component this is the absolute value of the signal.
            m_amp[std::size_t(i)] = float(std::sqrt(s));
        }
        if (m_bOutputs) m_flux->PutChannelData(0, m_dDataTime, m_nBlock, m_amp.data());
        int pos = 0;
        const int trigger = m_detector.Process(blocks, &pos);
        const CShiftBuffer<float>* comb = m_detector.Combined();
        if (m_bOutputs && comb) {
            // The newest valid ratio lies STA samples before the end of the buffer. For a size of
            // 100000, STA 1000 and block 50 the slice is 98950 to 98999, and LatestRatio reads
            // that same last sample.
            const int start = comb->size() - m_detector.Sta() - m_nBlock;
            if (start >= 0) m_flux->PutChannelData(1, m_dDataTime, m_nBlock, comb->data() + start);
        }
        // The small tolerance keeps rounding in the summed times from delaying the frame by a
        // whole block.
        if (m_bPending && m_dDataTime >= m_dFrameEnd - 1e-9) {
            m_bPending = false;
            // One job at a time: a frame that completes while another is being processed is
            // dropped. This also guarantees that m_worker is not joinable when a new thread is
            // assigned to it, which would otherwise terminate the program.
            if (!m_bJobRunning) {
                auto job = std::make_unique<StaLtaJob>();
                job->components = m_nComponents;
                job->length = m_nFrameLength;
                job->frequency = m_dF;
                job->startTime = m_dFrameEnd - m_nFrameLength / m_dF;
                job->timeSta = m_dTimeSta;
                job->timeBefore = m_dTimeBefore;
                job->timeAfter = m_dTimeAfter;
                job->arrays.resize(std::size_t(m_nComponents) + 1);
                bool ok = true;
                for (int c = 0; c < m_nComponents && ok; ++c) {
                    const CShiftBufferSTA_LTA* ch = m_detector.Channel(c);
                    ok = ch && ch->History() && m_nFrameLength <= ch->HistorySize();
                    if (ok) {
                        // The frame is the newest m_nFrameLength samples, copied so that later
                        // blocks cannot change what the worker reads.
                        const float* end = ch->History() + ch->HistorySize();
                        job->arrays[std::size_t(c)].assign(end - m_nFrameLength, end);
                    }
                }
                job->arrays[std::size_t(m_nComponents)].assign(std::size_t(m_nFrameLength), 0.0f);
                if (ok) {
                    m_job = std::move(job);
                    m_bJobRunning = true;
                    const LPARAM gen = ++m_nGeneration;
                    const HWND owner = hwnd();
                    // Taken after the move, so the pointer refers to the job m_job now owns.
                    StaLtaJob* work = m_job.get();
                    m_worker = std::thread([this, work, gen, owner] {
                        const int r = RunStaLtaJob(*work, m_stopWorker);
                        m_workerResult = r;
                        // A stopped worker posts nothing; a message posted just before the stop is
                        // caught by the generation number.
                        if (!m_stopWorker.load())
                            PostMessage(owner, r == 0 ? WM_KUV_JOB_DONE : WM_KUV_JOB_FAILED, WPARAM(std::intptr_t(r)), gen);
                    });
                }
            }
        }
        m_dDataTime += 0.5;
        // The trigger's message is handled before the next block, so the frame is timed from this one.
        if (trigger != CDetectorShiftSTA_LTA::kNothing) return;
    }
}

float CKuvDetectorSTA_LTACtrl::LatestRatio() const {
    const CShiftBuffer<float>* comb = m_detector.Combined();
    if (!comb) return 0.0f;
    const int pos = comb->size() - m_detector.Sta() - 1;
    return pos >= 0 ? comb->data()[pos] : 0.0f;
}

void CKuvDetectorSTA_LTACtrl::VitalityTick() {
    if (!HasServer()) return;
    // The ratio doubles as the sign of life, so a healthy component sends 0 or more and a failed
    // one -1.
    SendFloat(6, LatestRatio());
    if (m_nComponents > 1) {
        double lo = 1e300, hi = -1e300;
        for (int c = 0; c < m_nComponents; ++c) {
            const double t = m_flux->GetChannelTime(m_chan[c]);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        const double spread = hi - lo;
        // A spread is sent when it is above 1 s and differs from the last one sent by more than
        // about 0.1%. After 2.000, a value of 2.001 is held back (0.001 against 0.0020) and 2.003
        // goes out.
        if (spread > 1.0 && std::fabs(spread - m_dLastSpread) > 5e-4 * std::fabs(spread + m_dLastSpread)) {
            m_dLastSpread = spread;
            SendFloat(7, float(spread));
        }
    }
}

void CKuvDetectorSTA_LTACtrl::OnTriggerOn() {
    m_bEvent = true;
    SendLong(8, 1);
    // The lead is at least three STA, so that RunStaLtaJob has noise to measure. With the defaults
    // at 100 Hz: (10 + 30) * 100 = 4000 samples.
    const double len = (m_dTimeAfter + std::max(3 * m_dTimeSta, m_dTimeBefore)) * m_dF;
    const int L = int(len);
    // A frame that does not fit in the history cancels the event, and the flag already sent is
    // taken back.
    if (L <= 0 || L >= m_detector.HistorySize()) {
        m_bEvent = m_bPending = false;
        SendLong(8, 0);
        return;
    }
    // The arrays are taken per job when the frame is complete; a running job keeps its own.
    m_nFrameLength = L;
    m_bPending = true;
    // A trigger that comes while a frame is still pending overwrites its length and end, so one
    // job covers the later event.
    m_dFrameEnd = m_dDataTime + m_dTimeAfter;
}

// Lowers the flag only; the frame keeps filling until m_dFrameEnd.
void CKuvDetectorSTA_LTACtrl::OnTriggerOff() {
    m_bEvent = false;
    SendLong(8, 0);
}

void CKuvDetectorSTA_LTACtrl::OnJobEnded(bool done, LPARAM generation) {
    if (generation != m_nGeneration || !m_bJobRunning) return;
    // Posting is the worker's last step, so this wait is short. The join has to come before the
    // job is released and before another thread can start.
    if (m_worker.joinable()) m_worker.join();
    m_bJobRunning = false;
    std::unique_ptr<StaLtaJob> job = std::move(m_job);
    // No onset above the noise is handled like a failed transform: the time is cleared and no data
    // is sent.
    if (!done || !job) {
        SendText(9, QString());
        return;
    }
    // The computer's time, with the sampling step as resolution.
    const int digits = std::clamp(int(std::ceil(std::log10(std::max(1.0, job->frequency)))), 0, 3);
    QString text = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    if (digits > 0) text += QStringLiteral(".") + QDateTime::currentDateTime().toString(QStringLiteral("zzz")).left(digits);
    SendText(9, text);
    const int m = std::min(job->frameLength, kMaxShared);
    for (int i = 0; i <= job->components; ++i) {
        const std::vector<float>& a = job->arrays[std::size_t(i)];
        // The count is limited by what is left of the array after frameStart, by the frame length
        // and by the shared buffer cap.
        const int n = std::clamp(int(a.size()) - job->frameStart, 0, m);
        // The amplitude goes to slot 3 and contact 13 in scalar mode too, where contacts 11 and 12
        // get nothing.
        float* out = m_shared[i == job->components ? 3 : i];
        std::copy_n(a.data() + job->frameStart, n, out);
        SendRefreshData2(i == job->components ? 13 : 10 + i, m_sHelpString, out, n);
    }
}

LRESULT CKuvDetectorSTA_LTACtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_TRIGGER_ON: OnTriggerOn(); return 0;
    case WM_KUV_TRIGGER_OFF: OnTriggerOff(); return 0;
    // For both job messages lParam is the generation number, not a pointer.
    case WM_KUV_JOB_DONE: OnJobEnded(true, l); return 0;
    case WM_KUV_JOB_FAILED: OnJobEnded(false, l); return 0;
    default: return CKuvBasicOle::windowProc(msg, w, l);
    }
}

LRESULT CKuvDetectorSTA_LTACtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base call comes first, and m_bRunning is read after it.
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning && m_bActivate) {
        Restart();
    } else {
        StopWorker();
        Halt();
    }
    return 0;
}

void CKuvDetectorSTA_LTACtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (sourceId != kFluxId || !m_bRunning || !m_bActivate) return;
    switch (id) {
    case 1:
        // The lookup refreshes the indices, so reading simply continues if the channels are still
        // valid; otherwise it stops.
        if (!ResolveChannels() || !CheckFrequency()) Halt();
        break;
    case 2:
        if (ResolveChannels() && CheckFrequency()) Restart();
        else Halt();
        break;
    // Restart may return before it sets the time, so Resync has moved it already. Event 4 moves
    // only the time and keeps the detector's history and windows.
    case 3: Resync(); Restart(); break;
    case 4: Resync(); break;
    default: break;
    }
}

std::int32_t CKuvDetectorSTA_LTACtrl::RefreshData(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                                  std::int32_t parametr, std::int32_t) {
    switch (pinNum) {
    case 1: case 2: case 3: {
        const int c = pinNum - 1;
        const auto& list = channelSetup().requestedChannels;
        // Only the part before the first semicolon counts. It may be an id or a name, and a number
        // is compared with both; the first match wins.
        const QString first = helpString.section(QLatin1Char(';'), 0, 0).trimmed();
        std::int32_t pos = -1, id = 0;
        if (!list.empty() && !first.isEmpty()) {
            bool numeric = false;
            const std::int32_t asId = first.toInt(&numeric);
            for (std::size_t i = 0; i < list.size(); ++i)
                if ((numeric && list[i].id == asId) || list[i].name == first) {
                    pos = std::int32_t(i);
                    id = list[i].id;
                    break;
                }
        }
        m_chan[c] = pos;
        // When nothing matches, the stored id is kept, so a later ResolveChannels can still find
        // the earlier channel.
        if (pos >= 0) {
            const bool changed = id != m_id[c];
            m_id[c] = id;
            if (changed && m_bRunning && m_bActivate) Restart();
        }
        break;
    }
    case 4:
        // Outside run mode this contact is ignored and the property keeps its value.
        if (m_bRunning) SetActivate(parametr != 0);
        break;
    case 5:
        if (m_bRunning && m_bActivate) Restart();
        break;
    default: break;
    }
    return 0;
}

void CKuvDetectorSTA_LTACtrl::OnClose() {
    // The worker uses this object and its window, so it is joined first. Halt still needs the flux
    // to give the channels back, and the base class closes last.
    StopWorker();
    Halt();
    releaseFlux(m_flux);
    for (auto& f : m_filters) f.reset();
    CKuvBasicOle::OnClose();
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once on the first call; later calls return the same object.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvDetectorSTA_LTACtrl>(
            "{59C7342A-7ED4-45DB-AFDE-DA22BA4FE8EF}", QStringLiteral("Kuv.DetectorSTA_LTA.1"),
            QStringLiteral("Детектор STA/LTA"), 1, 0, QStringLiteral("KuvDetectorSTA_LTA"));
        cls.miscStatus = 0x30191;
        return ::kuv::componentModule(QStringLiteral("KuvDetectorSTA_LTA"), "{B1D16D19-FE7F-4B68-8546-823832357C69}",
                                      std::move(cls), {});
    }();
    return def;
}
