// СОУ - датчик давления: one pressure sensor of a leak-detection line. Its
// parameters come from the line's configuration file; its channel is read in
// one-second blocks by the sensor reading thread, which runs the block
// calculation (PressureBlock.h); the window publishes the event, fault,
// stationarity and start-mode records and the block's mean and deviation.
//
// The window touches the reader's slot only while the reader waits for a
// resume; a start that finds it still busy is finished from the poll timer.
// Each hand-over carries a generation: a block handed over before a restart is
// dropped, so the reader is never let on twice for one block.
#include "PressureBlock.h"

#include <CDFlux.h>
#include <ComponentModule.h>
#include <DKuvPath.h>
#include <LdsConfig.h>
#include <LdsSensorCommands.h>
#include <LdsStructures.h>
#include <SensorReader.h>

#include <kuv/oletime.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <cmath>
#include <cstdio>
#include <memory>

namespace kuv {

namespace {

constexpr int kFluxId = 1700;
constexpr int kPathId = 1701;
constexpr std::uintptr_t kPollTimer = 1, kSourceTimer = 2;
constexpr std::int32_t kMaxChannels = 100000;   // channel list scan bound

// OnCreateComponent adds the contacts in this order, with AddPropertyManagerContact between 9 and
// 11, and RefreshData switches on the same numbers for the incoming pins.
enum : std::int32_t {
    PIN_ONOFF = 1, PIN_RESTART = 2, PIN_EVENT = 3, PIN_FAULT = 4, PIN_STATIONARY = 5, PIN_START_MODE = 6,
    PIN_ABSOLUTE = 7, PIN_RELATIVE = 8, PIN_HAS_EVENT = 9, PIN_CHANNEL = 11
};

} // namespace

// Two threads meet here: the reader thread runs CalculateBlock, and the window thread does
// everything else. What they share lives in m_job and is touched under its mutex. StartCold copies
// the parameters and prepares the reader, FinishColdStart binds the channel and filter once the
// reader is idle, and StartHot clears the detection state alone. Results come back as posted
// messages, which windowProc turns into pin records.
class CKuvLdsPressureOneCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvLdsPressureOneCtrl() override { StopReader(); }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    bool GetActivate() const { return m_bActive; }
    void SetActivate(bool v);
    QString GetXmlFileName() const { return m_config.path(); }
    void SetXmlFileName(const QString& v) {
        // A path set while running is ignored, because OnRunMode loads the file only when a run
        // begins.
        if (!m_bRunning) m_config.setPath(v);
        SetModifiedFlag();
    }
    std::int32_t GetSensorID() const { return m_identity[0]; }
    void SetSensorID(std::int32_t v);
    bool GetDebugMode() const { return m_bDebug; }
    void SetDebugMode(bool v);
    // With no station selected the answer is true, so an unconfigured sensor does not show as
    // failed.
    bool GetSensorsOk() const {
        const lds::LdsParamPrs* p = selectedPrs();
        return p ? p->on : true;
    }
    void SetSensorsOk(bool v);
    float GetFreqFiltrLowPass() const {
        const lds::LdsParamPrs* p = selectedPrs();
        return p ? p->cutoff : 0.0f;
    }
    void SetFreqFiltrLowPass(float v) {
        // Without a reader readerIdle() is false, so the value is then dropped. An accepted cutoff
        // lands in the configuration data, and the filter takes it from there only at the next
        // FinishColdStart.
        if (lds::LdsParamPrs* p = selectedPrs(); p && v > 0 && readerIdle()) p->cutoff = v;
        SetModifiedFlag();
    }
    float GetDeltaPress() const {
        const lds::LdsParamPrs* p = selectedPrs();
        return p ? p->deltaPressure : 0.0f;
    }
    void SetDeltaPress(float v) {
        // The window's floorParameter is a copy made in FinishColdStart. A hot restart keeps that
        // copy, so a new threshold needs a cold start to take effect.
        if (lds::LdsParamPrs* p = selectedPrs(); p && v > 0 && readerIdle()) p->deltaPressure = v;
        SetModifiedFlag();
    }

private:
    // Stops the reader, lets it out of a hand-over wait and joins it.
    void StopReader() {
        if (!m_reader) return;
        // The stop request comes before the event, so that a thread woken from its hand-over wait
        // finds the request and does not begin another block.
        m_reader->Stop();
        if (m_reader->DataEvent()) m_reader->DataEvent()->Set();
        m_reader.reset();
    }
    void StartCold();
    void FinishColdStart();
    void StartHot(bool cold);
    void Stop();
    void LetReaderOn();
    void Resync();
    void SourceCheck();
    void OnBlockResult(std::int32_t generation);
    void ReportFault(std::int32_t bits);
    void OnStationarity(std::int32_t state);
    void OnStartMode(std::int32_t mode);
    void CopyIdentity();
    double DateOf(double serverSeconds);
    // Without a server window the time is -101, a negative marker that DateOf also uses for an
    // unknown start time.
    double Now() { return HasServer() ? m_flux->GetServerTime() : -101.0; }
    bool HasServer() const { return m_flux && m_flux->isWindow(); }
    // The reader exists and waits for a resume (or has ended).
    bool readerIdle() const { return m_reader && (m_reader->IsSuspended() || !m_reader->IsRunning()); }
    lds::LdsParamPrs* selectedPrs() const;
    void Trace(const char* fmt, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0) const;

    bool m_bActive = false;
    bool m_bDebug = false;
    bool m_bColdPending = false;   // a cold start waits for the reader to pause
    bool m_bResyncPending = false; // the source restarted: re-sync once the reader pauses
    // Set by source event 2. While it is true SourceCheck does not resume the reader; a re-sync or
    // a cold StartHot clears it.
    bool m_bSourcePaused = false;
    // True from the first source event 1 until SourceCheck has run; it keeps the re-sync from
    // resuming the reader ahead of that check.
    bool m_bCheckPending = false;
    bool m_bSourceFault = false;   // 0x200 was reported
    bool m_bTimers = false;
    // Side of the pressure range reported last: -1 below pressureStop, 1 above pressureStart, 0
    // before either. Restarts leave it alone, so they do not repeat the report.
    std::int32_t m_nRangeSide = 0;
    // Channel index chosen through PIN_CHANNEL; -1 makes FinishColdStart look the channel up by
    // its configured name.
    std::int32_t m_nChannel = -1;
    std::int32_t m_nReadChannel = -1;
    // Index into the line's stations, or -1 when the line has none. Go through selectedPrs(),
    // which checks it against the current list.
    int m_nSelected = -1;
    // Sensor number, a constant 1, line id and pipe id, in that order. CopyIdentity must follow
    // each change, since the four records hold their own copies.
    std::uint8_t m_identity[4] = {1, 1, 0, 0};
    lds::LdsSensorEvent m_event{};
    lds::LdsSensorFault m_fault{};
    lds::LdsSensorStationarity m_stationarity{};
    lds::LdsSensorStartMode m_startMode{};
    // Each entry points at one of the four records above, in the order event, fault, stationarity,
    // start mode. The send calls rely on these indexes.
    ValueRecord m_records[4];
    mutable lds::LdsConfig m_config;
    std::unique_ptr<CDFlux> m_flux;
    // Declared before m_reader and so destroyed after it: the reader's callback holds a raw
    // pointer to this job.
    std::unique_ptr<lds::PressureJob> m_job = std::make_unique<lds::PressureJob>();
    std::unique_ptr<seismo::CThreadFluxmultiSelf> m_reader;
};

const DispatchTable& CKuvLdsPressureOneCtrl::staticDispatchTable() {
    using C = CKuvLdsPressureOneCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLdsPressureOne"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Activate").help("Работа компонента"),
        property<&C::GetXmlFileName, &C::SetXmlFileName>(2, "XmlFileName").help("Имя конфигурационного xml-файла"),
        property<&C::GetSensorID, &C::SetSensorID>(3, "SensorID").help("Идентификатор датчика"),
        property<&C::GetDebugMode, &C::SetDebugMode>(4, "DebugMode").help("Режим отображения debug-информации"),
        property<&C::GetSensorsOk, &C::SetSensorsOk>(5, "SensorsOk").help("Состояние датчика"),
        property<&C::GetFreqFiltrLowPass, &C::SetFreqFiltrLowPass>(6, "FreqFiltrLowPass").help("Частота среза ФНЧ, Гц"),
        property<&C::GetDeltaPress, &C::SetDeltaPress>(7, "DeltaPress").help("Порог изменения давления, МПа"),
    });
    return t;
}

// The format must begin with an integer conversion for the sensor number, and all further
// conversions must be floating point, because every other argument arrives as a double. That is
// why counts and states are printed with %.0f. Text beyond the buffer is cut off.
void CKuvLdsPressureOneCtrl::Trace(const char* fmt, double a, double b, double c, double d, double e) const {
    if (!m_bDebug) return;
    char text[320];
    std::snprintf(text, sizeof text, fmt, int(m_identity[0]), a, b, c, d, e);
    std::fputs(text, stderr);
}

int CKuvLdsPressureOneCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("СОУ - датчик давления");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(PIN_ONOFF, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение/выключение датчика"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, false);
    AddContact(PIN_RESTART, QStringLiteral("Перезапуск"), QStringLiteral("Перезапуск датчика"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, false);
    AddContact(PIN_EVENT, QStringLiteral("Событие"), QStringLiteral("Параметры события"), 1.0f, 0.125f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, false);
    AddContact(PIN_FAULT, QStringLiteral("Неисправн."), QStringLiteral("Параметры неисправности"), 1.0f, 0.25f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, false);
    AddContact(PIN_STATIONARY, QStringLiteral("Стационарн."), QStringLiteral("Параметры стационарности"), 1.0f, 0.375f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, false);
    AddContact(PIN_START_MODE, QStringLiteral("Старт. режим"), QStringLiteral("Режим с ухудшенными характеристиками"),
               1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, false);
    AddContact(PIN_ABSOLUTE, QStringLiteral("Абс. значен."), QStringLiteral("Выдача абс. значения  давления"), 1.0f,
               0.625f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, false);
    AddContact(PIN_RELATIVE, QStringLiteral("Отн. значен."), QStringLiteral("Выдача отн. значения  давления"), 1.0f,
               0.75f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, false);
    AddContact(PIN_HAS_EVENT, QStringLiteral("Событие"), QStringLiteral("Есть/нет событие"), 1.0f, 0.875f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, false);
    AddPropertyManagerContact();
    AddContact(PIN_CHANNEL, QStringLiteral("Канал Flux"), QStringLiteral("Канал Kuv-сервера"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_POLYSIGNAL, VT_KUV_TEXT2, true, true, false);

    {
        CDKuvPath path;
        QString folder;
        if (path.Create(hwnd(), kPathId)) folder = path.GetFolder(QStringLiteral("DirConfig"));
        // If the path service gives no folder, the built-in default path is used, so the
        // configuration path is set either way.
        m_config.setPath(folder.isEmpty() ? QString::fromLatin1(lds::kDefaultPath) : folder + QStringLiteral("lds.xml"));
        path.DestroyWindow();
    }

    m_bActive = true;
    m_nRangeSide = 0;
    m_nChannel = -1;
    m_identity[0] = 1;
    m_identity[1] = 1;
    lds::initLdsRecord(&m_event);
    m_event.event.statisticsMode = -1;
    lds::initLdsRecord(&m_fault);
    lds::initLdsRecord(&m_stationarity);
    lds::initLdsRecord(&m_startMode);
    // OnStartMode sends only on a change. Since -1 is neither of its modes 0 and 1, the first call
    // goes out whichever mode it brings.
    m_startMode.value = -1;
    const void* records[4] = {&m_event, &m_fault, &m_stationarity, &m_startMode};
    for (int i = 0; i < 4; ++i) {
        m_records[i].type = RECORD_POINTER;
        m_records[i].stamp = -1.0;
        // The pins pass the address of the member, not a copy. A method therefore fills the member
        // first and then sends, and the members must stay in place as long as this object exists.
        m_records[i].payload.pointer = records[i];
    }
    CopyIdentity();

    m_flux = std::make_unique<CDFlux>();
    // The id given here comes back as sourceId in OnEvent, which ignores other sources.
    m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId, this);
    return 0;
}

// Gives null before a successful load and when the index does not fit the station list, so callers
// must test the result. The configuration is mutable so that const getters can share this with the
// setters.
lds::LdsParamPrs* CKuvLdsPressureOneCtrl::selectedPrs() const {
    auto& st = m_config.data.line.stations;
    if (!m_config.loaded() || m_nSelected < 0 || std::size_t(m_nSelected) >= st.size()) return nullptr;
    return &st[std::size_t(m_nSelected)].prs;
}

void CKuvLdsPressureOneCtrl::CopyIdentity() {
    lds::LdsSensorIdentity id{m_identity[0], m_identity[1], m_identity[2], m_identity[3]};
    m_event.identity = id;
    m_fault.identity = id;
    m_stationarity.identity = id;
    m_startMode.identity = id;
}

// OLE dates count days, so the seconds are divided by 86400: server second 43200 adds 0.5 to the
// start date. When the start time is negative or not finite the base is 0, and only the time since
// the server's start remains.
double CKuvLdsPressureOneCtrl::DateOf(double serverSeconds) {
    const double start = HasServer() ? m_flux->GetStartTime() : -101.0;
    const double base = start >= 0 && std::isfinite(start) ? oleDateFromUnix(start) : 0.0;
    return base + serverSeconds / 86400.0;
}

void CKuvLdsPressureOneCtrl::SetActivate(bool v) {
    const bool changed = v != m_bActive;
    m_bActive = v;
    SetModifiedFlag();
    // Only a real change may go on, otherwise a repeated "on" from the pin would restart the
    // sensor and lose its window and thresholds. Outside a run the call ends in Stop, which
    // returns at once if there is no reader.
    if (!changed) return;
    if (m_bRunning && v) StartCold();
    else Stop();
}

void CKuvLdsPressureOneCtrl::SetSensorID(std::int32_t v) {
    if (!m_bRunning && v > 0) {
        // The identity has one byte for the sensor, so only the low eight bits count: 258 becomes
        // 2. StartCold picks the station by this number, which is why it is fixed during a run.
        m_identity[0] = std::uint8_t(std::uint32_t(v) & 0xFF);
        CopyIdentity();
    }
    SetModifiedFlag();
}

void CKuvLdsPressureOneCtrl::SetDebugMode(bool v) {
    m_bDebug = v;
    {
        // The reader thread reads this flag in its own trace calls, hence the lock. The window's
        // Trace uses m_bDebug instead.
        std::lock_guard lock(m_job->mutex);
        m_job->debug = v;
    }
    SetModifiedFlag();
}

void CKuvLdsPressureOneCtrl::SetSensorsOk(bool v) {
    if (lds::LdsParamPrs* p = selectedPrs()) {
        p->on = v;
        // The job has its own copy of the parameters, so the switch must be written there too.
        // CalculateBlock tests it on the next block and needs no restart.
        std::lock_guard lock(m_job->mutex);
        m_job->params.prsOn = v;
    }
    SetModifiedFlag();
}

// ---- run, stop and the reader ----------------------------------------------------------------------

LRESULT CKuvLdsPressureOneCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base call goes first, because m_bRunning is tested after it to tell a start from a stop.
    CKuvBasicOle::OnRunMode(w, l);
    if (!m_flux) return 0;
    if (m_bRunning) {
        // If the file cannot be loaded, the run ends here with a fault record: no connection, no
        // timer and no reader. The stop branch copes with that state.
        if (!m_config.Load()) {
            for (const QString& m : m_config.messages()) qWarning().noquote() << "LDS - Prs:" << m;
            ReportFault(lds::LDS_FAULT_CONFIG);
            return 0;
        }
        m_flux->Connect();
        SetTimer(hwnd(), kPollTimer, 20);
        m_bTimers = true;
        StartCold();
    } else {
        Stop();
        if (HasServer()) m_flux->Disconnect();
        KillTimer(hwnd(), kPollTimer);
        KillTimer(hwnd(), kSourceTimer);
        m_bTimers = false;
        // A start, re-sync or source check left pending would otherwise be carried out by the
        // timer of the next run, against a new connection.
        m_bColdPending = m_bResyncPending = m_bCheckPending = false;
    }
    return 0;
}

// Lets a reader that waits for its hand-over go on; a hand-over already posted is dropped.
void CKuvLdsPressureOneCtrl::LetReaderOn() {
    if (!m_reader || !m_reader->DataEvent()) return;
    {
        std::lock_guard lock(m_job->mutex);
        // The number is changed before the event is set. If a block was posted with 5, the word
        // becomes 6, and OnBlockResult sees the mismatch and returns without setting the event
        // again. The mask keeps the word non-negative and wraps 0x0FFFFFFF to 0.
        m_job->resultWord = (m_job->resultWord + 1) & 0x0FFFFFFF;
    }
    m_reader->DataEvent()->Set();
}

// Takes the loaded configuration into the job, makes the reader if there is none, and binds the
// channel through FinishColdStart. It may return with the work half done: with m_bColdPending set,
// OnTimer completes it when the reader has paused.
void CKuvLdsPressureOneCtrl::StartCold() {
    Trace("LDS - Prs = %2d: time = %.1f: Start_Cold\n", Now());
    m_event.event = lds::LdsEventPayload{};
    m_event.event.statisticsMode = -1;
    m_identity[2] = m_config.data.line.id;
    m_identity[3] = m_config.data.pipeId;
    CopyIdentity();
    const auto& stations = m_config.data.line.stations;
    // Sensor n uses station n - 1. A number without a station falls back to the first: with three
    // stations, 2 gives index 1 and 7 gives index 0. For number 0 the unsigned subtraction wraps
    // to a huge value, which also ends in index 0.
    m_nSelected = stations.empty() ? -1 : (std::size_t(m_identity[0]) - 1 < stations.size() ? m_identity[0] - 1 : 0);
    {
        // CalculateBlock reads these parameters on the reader thread, so the set is replaced as a
        // whole under the lock and no block sees half of it.
        std::lock_guard lock(m_job->mutex);
        lds::PressureParams& p = m_job->params;
        p = lds::PressureParams{};
        p.sensor = m_identity[0];
        if (m_nSelected >= 0) {
            const lds::LdsParamSS& s = stations[std::size_t(m_nSelected)];
            p.stationOn = s.on;
            p.prsOn = s.prs.on;
            p.pressOn = s.prs.pressureOn;
            p.calibration = s.prs.calibration;
        } else {
            // With no station there is nothing to measure, and this switch makes CalculateBlock
            // return before it looks at the samples.
            p.stationOn = false;
        }
        p.maxPressure = m_config.data.line.constLine.maxPressure;
        const double minutes = m_config.data.line.constLine.pumpStartMinutes;
        // The limit is a number of threshold calculations, one for each started 300 seconds of
        // pump start. Twelve minutes give 720 / 300 = 2.4, rounded up to 3. A negative setting
        // gives 0.
        m_job->state.warmUpLimit = std::uint32_t(std::max(0.0, std::ceil(minutes * 60.0 / 300.0)));
        m_job->debug = m_bDebug;
    }
    if (m_reader && !m_reader->IsRunning()) m_reader.reset();   // ended with the data server
    if (!m_reader) {
        auto reader = std::make_unique<seismo::CThreadFluxmultiSelf>();
        // The callbacks below keep these raw pointers, so the job and the flux object must outlive
        // the reader. OnClose joins the reader before it releases the flux.
        lds::PressureJob* job = m_job.get();
        const HWND owner = hwnd();
        CDFlux* flux = m_flux.get();
        // Posted, not sent: the calculation holds the job's lock here, and a send would wait for
        // the window thread, which may itself be waiting for that lock.
        job->post = [owner](unsigned msg, std::int32_t v) { PostMessage(owner, msg, 0, LPARAM(v)); };
        job->readHistory = [job, flux](double time, std::int32_t count, float* out) {
            // Called by the calculation, which holds the job's lock.
            return job->state.channelPresent && flux->GetChannelData(job->readChannel, 0, time, count, out) >= 0;
        };
        reader->m_bReadLowRate = true;
        const bool made = reader->Create(std::string(), owner, flux, 1,
                                         [job](const seismo::ReadBlock& b) {
                                             // The lock is held for the whole block, including any
                                             // history read, so the window's methods see the state
                                             // before or after a block and not in the middle of
                                             // one.
                                             std::lock_guard lock(job->mutex);
                                             seismo::ReadSlot* s = b.slot;
                                             lds::PressureBlockIn in;
                                             // An empty buffer becomes a null pointer with count
                                             // 0, which CheckSignalRange reports as a block
                                             // without data. A failed read becomes status 2, which
                                             // CalculateBlock treats as the same fault.
                                             in.samples = s->buffer.empty() ? nullptr : s->buffer.data();
                                             in.count = in.samples ? std::int32_t(s->count) : 0;
                                             in.status = s->result < 0 ? 2 : 0;
                                             in.time = s->schedule.time;
                                             in.step = s->schedule.step;
                                             return lds::CalculateBlock(*job, in);
                                         },
                                         0);
        if (!made) return;
        m_reader = std::move(reader);
    }
    if (!readerIdle()) {
        // Busy with a block: pause it and finish from the poll timer.
        m_reader->RequestPause();
        LetReaderOn();
        m_bColdPending = true;
        return;
    }
    FinishColdStart();
}

// Call only while the reader is idle, as it rewrites the reader's slot. StartCold and OnTimer both
// check this first.
void CKuvLdsPressureOneCtrl::FinishColdStart() {
    m_bColdPending = false;
    if (!m_reader || !HasServer()) return;
    {
        std::lock_guard lock(m_job->mutex);
        // Cleared before the checks below, so that each early return leaves the channel marked
        // absent. Then readHistory refuses to read, and neither the re-sync nor SourceCheck
        // resumes the reader.
        m_job->state.channelPresent = false;
    }
    std::int32_t index = m_nChannel;
    // A channel given through the pin wins. Otherwise the list is searched for the configured
    // name, and the first match is taken.
    if (index == -1) {
        QString name;
        if (m_nSelected >= 0 && m_config.GetChannelName(std::uint32_t(m_nSelected) + 1, true, &name)) {
            const std::int32_t n = std::min(m_flux->GetChannelCount(), kMaxChannels);
            for (std::int32_t k = 0; k < n; ++k)
                if (m_flux->GetChannelName(k) == name) {
                    index = k;
                    break;
                }
        }
    }
    m_reader->m_currentSlot = 0;
    if (index < 0 || !m_reader->SetChannel(index)) return;
    const double fs = m_flux->GetChannelFrequency(index);
    // Written as a negated comparison so that NaN is rejected along with zero and negative rates;
    // the rate is a divisor below.
    if (!(fs > 0) || !std::isfinite(fs)) return;
    seismo::ReadSlot* slot = m_reader->Slot(0);
    slot->SetSchedule(1.0);
    slot->schedule.mode = 0;   // blocks end on whole seconds
    // The sample count n is a divisor in the noise scaling below, and an empty block could give no
    // mean.
    if (slot->count == 0) return;
    m_nReadChannel = index;
    const lds::LdsParamPrs* prs = selectedPrs();
    {
        std::lock_guard lock(m_job->mutex);
        lds::PressureJob& job = *m_job;
        job.state.channelPresent = true;
        job.readChannel = index;
        slot->schedule.active = prs ? prs->on : false;
        job.frequency = fs;
        if (!job.filter) job.filter = std::make_unique<CIirFiltrInternalDouble>();
        job.filter->SetParameter(&job.frequency);
        // The cutoff is kept above a floor that depends on the rate. At 100 Hz the two terms are
        // 0.0002 and 0.002, so a configured 0 is raised to 0.002. Without a station the cutoff
        // starts from 5.
        const double low = std::max(fs / 500000.0, 0.2 / fs);
        job.filter->SetType(IIR_LOWPASS, std::max(double(prs ? prs->cutoff : 5.0f), low));
        lds::StationarityWindow& w = job.state.window;
        w.Reset();
        w.floorParameter = prs && prs->deltaPressure > 0 ? prs->deltaPressure : 0.0f;
        const std::int32_t n = std::int32_t(slot->count);
        // The noise of a block mean falls with the square root of the number of samples, so the
        // base is rescaled when the block size changes. Going from 100 to 400 samples halves it,
        // for example from 0.02 to 0.01. previousBlock must then be updated, or the next cold
        // start would scale again.
        w.noiseBase = float(w.noiseBase * std::sqrt(double(w.previousBlock) / n));
        w.previousBlock = n;
    }
    if (m_bActive && m_bRunning) StartHot(true);
}

// Clears the detection so that thresholds are learned anew, while channel, filter settings and
// noise base stay. A cold call also places the slot in time and resumes the reader. Stop uses the
// hot form to leave a cleared state behind.
void CKuvLdsPressureOneCtrl::StartHot(bool cold) {
    Trace("LDS - Prs = %2d: time = %.1f, Start_Hot(%.0f)\n", Now(), cold ? 1 : 0);
    {
        std::lock_guard lock(m_job->mutex);
        lds::PressureSensorState& s = m_job->state;
        // CalculateBlock passes the next good block through the filter but gives no result for it,
        // so the transient of the fresh filter stays out of the window.
        s.discard = true;
        s.report = false;
        // After a hot restart the thresholds are taken as soon as the window is full. After a cold
        // one blockCounter must have reached the window length as well.
        s.recomputeNow = !cold;
        s.thresholdsReady = false;
        // Until there are thresholds there is no centre to compare with, and NaN is what
        // PIN_RELATIVE then shows.
        s.deviation = std::numeric_limits<float>::quiet_NaN();
        if (m_job->filter) m_job->filter->Reinit();
        s.stats.Clear();
        s.eventState = 0;
        s.eventStart = s.eventEnd = 0;
        const float floorParameter = s.window.floorParameter, noise = s.window.noiseBase;
        const float halfFloor = s.window.halfBandFloor, limit = s.window.limit;
        const std::int32_t previous = s.window.previousBlock;
        s.window.Reset();
        s.window.floorParameter = floorParameter;
        s.window.noiseBase = noise;
        s.window.halfBandFloor = halfFloor;
        s.window.limit = limit;
        s.window.previousBlock = previous;
    }
    m_bCheckPending = false;
    if (cold && m_reader) {
        if (readerIdle() && m_reader->IsRunning()) {
            // The slot's time must be set before Resume, since afterwards the slot belongs to the
            // reader.
            Resync();
            Trace("LDS - Prs = %2d: time = %.1f: Thread start\n", Now());
            m_bSourcePaused = false;
            m_reader->Resume();
        }
        OnStartMode(1);
    }
    LetReaderOn();
}

void CKuvLdsPressureOneCtrl::Stop() {
    if (!m_reader) return;
    Trace("LDS - Prs = %2d: time = %.1f: Thread stop\n", Now());
    // The thread is paused and not ended, so a later StartCold can use it again. StartHot below
    // then calls LetReaderOn, which lets a waiting reader reach this pause.
    if (m_reader->IsRunning() && !m_reader->IsSuspended()) m_reader->RequestPause();
    StartHot(false);
}

// The slot's next block: the whole second after the channel's newest sample.
void CKuvLdsPressureOneCtrl::Resync() {
    seismo::ReadSlot* slot = m_reader ? m_reader->Slot(0) : nullptr;
    if (!slot || slot->index < 0 || !HasServer()) return;
    m_flux->Poll(slot->index);
    const double t = m_flux->GetChannelTime(slot->index);
    if (!(t >= 0) || !std::isfinite(t)) return;
    slot->schedule.time = std::floor(t) + slot->schedule.step;
    Trace("LDS - Prs = %2d: time = %.1f: SetNewTimeFlux -> time = %.1f\n", Now(), t);
}

void CKuvLdsPressureOneCtrl::OnTimer(std::uintptr_t id) {
    if (m_bRunning) {
        if (id == kPollTimer) {
            seismo::ReadSlot* slot = m_reader ? m_reader->Slot(0) : nullptr;
            if (HasServer()) m_flux->Poll(slot && slot->index >= 0 ? slot->index : 0);
            // The cold start goes before the re-sync: it may rebind the slot's channel, and the
            // re-sync reads the time of whichever channel the slot holds.
            if (m_bColdPending && readerIdle()) FinishColdStart();
            if (m_bResyncPending && readerIdle()) {
                m_bResyncPending = false;
                Resync();
                m_bSourcePaused = false;
                bool present = false;
                {
                    std::lock_guard lock(m_job->mutex);
                    present = m_job->state.channelPresent;
                }
                // The reader is resumed here only if nobody else is due to do so. A pending source
                // check resumes it in SourceCheck, and a pending cold start in StartHot.
                if (m_bActive && present && !m_bColdPending && !m_bCheckPending && m_reader->IsRunning()) {
                    LetReaderOn();
                    m_reader->Resume();
                }
            }
        } else if (id == kSourceTimer) {
            // The timer is meant to fire once. If the reader is still busy it is set again with 20
            // ms, until the slot may be touched.
            KillTimer(hwnd(), kSourceTimer);
            if (readerIdle()) SourceCheck();
            else SetTimer(hwnd(), kSourceTimer, 20);
        }
    }
    CKuvBasicOle::OnTimer(id);
}

// Runs with the reader paused: it drops a block posted before the pause, renews the channel list,
// reports a change of the source's state and resumes the reader. States in neither group below
// leave the last report standing.
void CKuvLdsPressureOneCtrl::SourceCheck() {
    m_bCheckPending = false;
    if (!m_reader || !HasServer()) return;
    LetReaderOn();
    m_reader->RefreshChannels();
    const seismo::ReadSlot* slot = m_reader->Slot(0);
    if (slot && slot->index >= 0) {
        const std::int32_t state = m_flux->GetChannelSourceKind(slot->index);
        if (state == 0 || state == 3) {
            // m_bSourceFault lets through one fault record for each loss and one for each return,
            // however often the check runs.
            if (!m_bSourceFault) {
                m_bSourceFault = true;
                ReportFault(lds::LDS_FAULT_SOURCE_STATE);
            }
        } else if (state == 4 || state == 5 || state == 7 || state == -3) {
            if (m_bSourceFault) {
                m_bSourceFault = false;
                ReportFault(lds::LDS_FAULT_SOURCE_BACK);
            }
        }
    }
    bool present = false;
    {
        std::lock_guard lock(m_job->mutex);
        present = m_job->state.channelPresent;
    }
    // After source event 2 the reader stays paused here, until a re-sync or a cold start has
    // placed its slot in time again.
    if (m_bActive && present && !m_bColdPending && !m_bSourcePaused && m_reader->IsRunning()) m_reader->Resume();
}

void CKuvLdsPressureOneCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (sourceId != kFluxId || !m_bRunning) return;
    switch (id) {
    case 1:
        Trace("LDS - Prs = %2d: time = %.1f, OnModifyFlux, SetTimer\n", Now());
        // Setting the timer again restarts its 500 ms, so a burst of changes leads to one check
        // after the last of them. m_bCheckPending likewise keeps the pause request to one.
        SetTimer(hwnd(), kSourceTimer, 500);
        if (!m_bCheckPending) {
            m_bCheckPending = true;
            if (m_reader && m_reader->IsRunning() && !m_reader->IsSuspended()) m_reader->RequestPause();
        }
        break;
    case 2:
        if (m_reader && m_reader->IsRunning() && !m_reader->IsSuspended()) {
            m_reader->RequestPause();
            m_bSourcePaused = true;
        }
        break;
    case 3:
    case 4:
        if (m_reader && m_reader->IsRunning()) {
            if (!m_reader->IsSuspended()) {
                m_reader->RequestPause();
                // Lets the reader out of a hand-over wait so that it reaches the pause; the poll
                // timer then does the re-sync.
                LetReaderOn();
            }
            m_bResyncPending = true;
        }
        break;
    default: break;
    }
}

// ---- results ---------------------------------------------------------------------------------------

void CKuvLdsPressureOneCtrl::OnBlockResult(std::int32_t generation) {
    if (!m_reader) return;
    bool report = false, full = false;
    double time = 0;
    float mean = 0, deviation = 0;
    lds::LdsEventPayload payload{};
    {
        std::lock_guard lock(m_job->mutex);
        lds::PressureSensorState& s = m_job->state;
        // The event is not set on this path, because LetReaderOn already set it when it changed
        // the word.
        if (generation != m_job->resultWord) return;   // handed over before a restart
        time = s.blockTime;
        mean = s.mean;
        deviation = s.deviation;
        full = s.window.full;
        report = s.report;
        if (report) {
            s.report = false;
            payload.statisticsMode = s.stats.mode;
            payload.average = s.stats.average;
            payload.blocks = s.stats.count;
            payload.peak = s.stats.peak;
            payload.intensity = s.stats.intensity;
            payload.state = s.eventState;
            payload.start = s.eventStart;
            payload.end = s.eventEnd;
        }
    }
    if (m_reader->DataEvent()) m_reader->DataEvent()->Set();
    if (report) {
        m_event.event = payload;
        Trace("LDS - Prs = %2d: time = %.1f: Pin_Leak, average = %f, counter = %.0f, intensity = %f, status = %.0f\n",
              time, payload.average, payload.blocks, payload.intensity, payload.state);
        m_event.time = DateOf(time);
        SendRefreshDataU(PIN_EVENT, m_sHelpString, &m_records[0]);
        // State 1 is the first block of an event and 3 its end. The periodic reports in state 2
        // leave the pin as it is.
        if (payload.state == 1) SendLong(PIN_HAS_EVENT, 1);
        else if (payload.state == 3) SendLong(PIN_HAS_EVENT, 0);
    }
    SendFloat(PIN_ABSOLUTE, mean);
    SendFloat(PIN_RELATIVE, deviation);
    if (full) {
        const lds::LdsConstLine& c = m_config.data.line.constLine;
        // The two limits form a hysteresis. With a stop of 0.3 and a start of 0.5, a mean of 0.2
        // reports detection off, 0.4 reports nothing, and 0.6 reports detection on. The full
        // window keeps the first blocks after a restart from deciding this.
        if (mean < c.pressureStop) {
            if (m_nRangeSide != -1) {
                m_nRangeSide = -1;
                ReportFault(lds::LDS_FAULT_DETECTION_OFF);
            }
        } else if (mean > c.pressureStart) {
            if (m_nRangeSide != 1) {
                m_nRangeSide = 1;
                ReportFault(lds::LDS_FAULT_DETECTION_ON);
            }
        }
    }
}

// There is no check for repeats, so a block fault goes out for each bad block. Callers that want
// one report per change keep their own flag.
void CKuvLdsPressureOneCtrl::ReportFault(std::int32_t bits) {
    m_fault.time = DateOf(Now());
    m_fault.value = bits;
    Trace("LDS - Prs = %2d: time = %.1f: Pin_Fault = %.0f\n", Now(), bits);
    SendRefreshDataU(PIN_FAULT, m_sHelpString, &m_records[1]);
}

void CKuvLdsPressureOneCtrl::OnStationarity(std::int32_t state) {
    m_stationarity.time = DateOf(Now());
    if (state == m_stationarity.value) return;
    m_stationarity.value = state;
    Trace("LDS - Prs = %2d: time = %.1f: Pin_Stationary = %.0f\n", Now(), state);
    SendRefreshDataU(PIN_STATIONARY, m_sHelpString, &m_records[2]);
}

// Mode 1 means the sensor works without settled thresholds, after a cold start or a pump start;
// mode 0 follows when CalculateBlock posts new ones. The record's time moves on even when an equal
// mode is not sent.
void CKuvLdsPressureOneCtrl::OnStartMode(std::int32_t mode) {
    m_startMode.time = DateOf(Now());
    if (mode == m_startMode.value) return;
    m_startMode.value = mode;
    Trace("LDS - Prs = %2d: time = %.1f: Pin_BadParam = %.0f\n", Now(), mode);
    SendRefreshDataU(PIN_START_MODE, m_sHelpString, &m_records[3]);
}

LRESULT CKuvLdsPressureOneCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case seismo::WM_KUV_SENSOR_SECOND: OnBlockResult(std::int32_t(l)); return 0;
    case seismo::WM_KUV_FLUX_END:
        // The data server ended: the reader is gone; say so once.
        if (!m_bSourceFault) {
            m_bSourceFault = true;
            ReportFault(lds::LDS_FAULT_SOURCE_STATE);
        }
        return 0;
    case lds::WM_KUV_LDS_FAULT: ReportFault(std::int32_t(l)); return 0;
    case lds::WM_KUV_LDS_STATIONARITY: OnStationarity(std::int32_t(l)); return 0;
    case lds::WM_KUV_LDS_THRESHOLDS: OnStartMode(0); return 0;
    default: return CKuvBasicOle::windowProc(msg, w, l);
    }
}

std::int32_t CKuvLdsPressureOneCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, std::int32_t parametr,
                                                 std::int32_t parametrType) {
    if (m_bRunning) {
        switch (pinNum) {
        case PIN_ONOFF:
            Trace("LDS - Prs = %2d: time = %.1f: Pin_OnOff = %.0f\n", Now(), parametr != 0);
            SetActivate(parametr != 0);
            break;
        case PIN_RESTART: {
            if (parametrType != VT_KUV_LONG) break;
            Trace("LDS - Prs = %2d: time = %.1f: Pin_ReStart = %.0f\n", Now(), parametr);
            if (!lds::ldsCommandIsFor(parametr, m_identity[0])) break;
            const std::uint16_t command = lds::ldsCommandCode(parametr);
            // A hot restart is handled here and not in ApplySensorCommand, because it must also
            // let the reader on.
            if (command == lds::LDS_CMD_HOT_RESTART) {
                if (m_bActive) StartHot(false);
            } else if (command == lds::LDS_CMD_PUMP_STARTED) {
                bool begun = false;
                {
                    std::lock_guard lock(m_job->mutex);
                    // Read before the command is applied, since the command itself sets warmUp. A
                    // repeated pump start during warm-up thus sends nothing.
                    begun = !m_job->state.warmUp;
                    lds::ApplySensorCommand(m_job->state, command);
                }
                if (begun) {
                    Trace("LDS - Prs = %2d: time = %.1f: bPumpStart = true\n", Now());
                    OnStartMode(1);
                }
            } else {
                std::lock_guard lock(m_job->mutex);
                lds::ApplySensorCommand(m_job->state, command);
            }
            break;
        }
        case PIN_CHANNEL:
            if (m_config.loaded() && m_nSelected >= 0 && readerIdle() && HasServer()) {
                std::int32_t id = parametr;
                bool numeric = false;
                const std::int32_t fromText = helpString.section(QLatin1Char(';'), 0, 0).trimmed().toInt(&numeric);
                // The number in the text is used only when the parameter is 0: "17;abc" then gives
                // 17. The index found is stored and takes effect at the next cold start.
                if (id == 0 && numeric) id = fromText;
                m_nChannel = seismo::CThreadFluxmultiSelf::FindChannelById(m_flux.get(), id);
            }
            break;
        default: break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvLdsPressureOneCtrl::OnClose() {
    if (hwnd()) {
        KillTimer(hwnd(), kPollTimer);
        KillTimer(hwnd(), kSourceTimer);
    }
    // The reader is joined before the flux object is released, because both its reading and
    // readHistory use that object.
    StopReader();
    releaseFlux(m_flux);
    CKuvBasicOle::OnClose();
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvLdsPressureOne"), "{03E71CB5-0A1E-4743-994D-4823F3BC63B4}",
        ::kuv::componentClass<kuv::CKuvLdsPressureOneCtrl>("{25D6695E-6B81-4803-967F-60C9E0945F5D}", QStringLiteral("Kuv.LdsPressureOne.1"),
                                                           QStringLiteral("СОУ - датчик давления"), 1, 0,
                                                           QStringLiteral("KuvLdsPressureOne")),
        {});
    return def;
}
