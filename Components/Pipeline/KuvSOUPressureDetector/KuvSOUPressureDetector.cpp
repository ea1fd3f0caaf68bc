// Детектор СОУ по датчику давления: one pressure event detector per sensor
// (data-server channel) read block by block by the collection thread; the
// per-second record of each sensor goes out on contact 6, the events of each
// sensor (through the event worker) and of the combined detector over all
// complete sensors on contact 3, both also to the logger.
//
// Threads: the collection thread runs the detectors in its callback under the
// kit's lock and hands each block's figures over through a per-kit outbox; it
// reads up to 32 blocks of a kit ahead before it waits for the window thread,
// and every change of the kit table first releases it; the window thread reads the
// detectors' statistic buffers only under the kit's lock. The event worker is
// one std::thread at a time, joined when its completion message arrives or at
// close. Posted messages carry a kit index and a generation, never an address.
#include "CombinedDetector.h"
#include "LdsDefinitions.h"

#include <CDFlux.h>
#include <CollectionOfKits.h>
#include <ComponentModule.h>
#include <DKuvPath.h>
#include <KuvBasicLogger.h>
#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <KuvTime.h>
#include <LdsStructures.h>
#include <PressureDetectors.h>
#include <StructureDefinitions.h>

#include <kuv/eventlog.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kuv {

namespace {

namespace alg = kuv::algorithm::dsp::seismo;
using namespace kuv::lds;

constexpr int kFluxId = 1700, kPathId = 1701;
constexpr std::uintptr_t kQueueTimer = 2, kChannelTimer = 4;
constexpr UINT WM_KUV_EVENT_JOB_DONE = 0x0400 + 1530;   // wParam 0, lParam the job's generation
constexpr std::size_t kAheadOutbox = 32;     // blocks a kit reads ahead of the window thread
constexpr std::size_t kMaxOutbox = 64;       // kept at most (a block read while reading stops)
constexpr std::size_t kMaxEventQueue = 32;   // events waiting for the worker
const QString kTitle = QStringLiteral("Детектор СОУ по датчику давления");

// The configuration block of Lds_cfg_Pressure_Sensor.
struct SensorBlock : alg::CAlgorithmParameterSet {
    SensorBlock()
        : alg::CAlgorithmParameterSet(kTypeCfgPressureSensor, sizeof(Lds_cfg_Pressure_Sensor)),
          objectID(1u, 4294967295u, "ID sensor", 1u),
          bActivate(0u, 1u, "Activate sensor", 1u),
          coordinate(0.0f, 1e7f, "Coordinate, m", 0.0f),
          minValue(0.0f, 100000.0f, "The minimum value of channel pressure, kPa", 0.0f),
          maxValue(0.0f, 100000.0f, "The maximum value of channel pressure, kPa", 0.0f),
          bNeedDiagn(0u, 1u, "Need diagnostic", 0u),
          bNeedOutputDebug(0u, 1u, "Need output debug", 0u),
          bNeedDTU(0u, 1u, "Need DTU files", 0u),
          bNeedCopySecStrToLogger(0u, 1u, "Need copy second structures to logger", 1u) {}
    // Ties each parameter to its place in Lds_cfg_Pressure_Sensor by name and byte offset.
    // ToStructure copies the same nine fields by hand, so a field added to the structure has to be
    // entered in the constructor, here and there.
    std::vector<Field> Fields() override {
        using S = Lds_cfg_Pressure_Sensor;
        return {{"objectID", offsetof(S, objectID), &objectID},
                {"bActivate", offsetof(S, bActivate), &bActivate},
                {"coordinate", offsetof(S, coordinate), &coordinate},
                {"minValue", offsetof(S, minValue), &minValue},
                {"maxValue", offsetof(S, maxValue), &maxValue},
                {"bNeedDiagn", offsetof(S, bNeedDiagn), &bNeedDiagn},
                {"bNeedOutputDebug", offsetof(S, bNeedOutputDebug), &bNeedOutputDebug},
                {"bNeedDTU", offsetof(S, bNeedDTU), &bNeedDTU},
                {"bNeedCopySecStrToLogger", offsetof(S, bNeedCopySecStrToLogger), &bNeedCopySecStrToLogger}};
    }
    Lds_cfg_Pressure_Sensor ToStructure() const {
        Lds_cfg_Pressure_Sensor s;
        openLdsStructure(&s);
        s.objectID = objectID.GetValue();
        s.bActivate = bActivate.GetValue();
        s.coordinate = coordinate.GetValue();
        s.minValue = minValue.GetValue();
        s.maxValue = maxValue.GetValue();
        s.bNeedDiagn = bNeedDiagn.GetValue();
        s.bNeedOutputDebug = bNeedOutputDebug.GetValue();
        s.bNeedDTU = bNeedDTU.GetValue();
        s.bNeedCopySecStrToLogger = bNeedCopySecStrToLogger.GetValue();
        return s;
    }
    alg::CAlgorithmParameter<std::uint32_t> objectID, bActivate;
    alg::CAlgorithmParameter<float> coordinate, minValue, maxValue;
    alg::CAlgorithmParameter<std::uint32_t> bNeedDiagn, bNeedOutputDebug, bNeedDTU, bNeedCopySecStrToLogger;
};

// What the collection thread hands over for one block of a kit.
struct KitBlock {
    // The value of m_generation when the block was read; OnKitProcessed drops blocks whose number
    // differs from the one in its message.
    int generation = 0;
    double time = 0;           // the kit's time of the block, s
    bool becameFilled = false;
    bool filled = false;
    bool frameReady = false;
    int frameBlock = 0, framePre = 0, frameLength = 0;
    double frameTime = 0;
    bool hasResult = false;
    Lds_res_Detector_Pressure result{};
};

// One detected frame waiting in m_eventQueue. It holds the kit's index, not a pointer, so it can
// outlast a change of the kit count; OnQueueTimer checks the index before looking up the channel.
struct EventRecord {
    int kit = 0;
    int block = 0, pre = 0, length = 0;
    double time = 0;           // frame time, s
};

// The event worker's job: its own copies only.
struct EventJob {
    QString folder;
    int block = 0, length = 0, channel = -1;
    double frameTime = 0, date = 0;
    std::uint32_t objectID = 0;
    Lds_res_Detector_Event result{};
};

// The module's structure definitions, for the logger layer.
struct DefinitionTable {
    DefinitionTable() {
        static const detail::StructureDefinitionAdder a(1001, LdsDefinitionBytes(1001).data(), LdsDefinitionBytes(1001).size());
        static const detail::StructureDefinitionAdder b(1002, LdsDefinitionBytes(1002).data(), LdsDefinitionBytes(1002).size());
        static const detail::StructureDefinitionAdder c(1003, LdsDefinitionBytes(1003).data(), LdsDefinitionBytes(1003).size());
    }
};
const DefinitionTable g_definitions;

// Fills the job's event result; the frame's own calculation has no content of its own here.
void RunEventJob(EventJob& job) {
    // Runs on the worker thread and touches nothing but the job. The structure is opened before
    // its fields are set and is closed later, in SendStructure on the window thread.
    openLdsStructure(&job.result);
    job.result.objectID = job.objectID;
    job.result.direction = 0;   // sensor events start on drops only
    ktSetStructureTimeLocal(&job.result.header, job.date);
}

} // namespace

class CKuvSOUPressureDetectorCtrl final : public CKuvBasicLogger, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // Repeats the shutdown for an object destroyed without OnClose; destroying a std::thread that
    // is still joinable would end the program. After OnClose it finds no collection thread and no
    // worker left to stop.
    ~CKuvSOUPressureDetectorCtrl() override { Shutdown(); }
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- properties ----
    bool GetActivate() const { return (m_bRunning ? m_sensorCfg.bActivate : m_sensorBlock.bActivate.GetValue()) != 0; }
    void SetActivate(bool v);
    // While running, these getters answer from the snapshot in use; otherwise from the editable
    // block. A value set during a run may therefore read back as the old one until the next
    // Restart.
    std::int32_t GetSensId() const {
        return std::int32_t(m_bRunning ? m_sensorCfg.objectID : m_sensorBlock.objectID.GetValue());
    }
    void SetSensId(std::int32_t v);
    bool GetNeedOutputDebug() const {
        return (m_bRunning ? m_sensorCfg.bNeedOutputDebug : m_sensorBlock.bNeedOutputDebug.GetValue()) != 0;
    }
    void SetNeedOutputDebug(bool v) {
        m_sensorBlock.bNeedOutputDebug.SetValue(v ? 1u : 0u);
        // Copied into the running snapshot at once, so that Debug follows the switch without a
        // restart; SetNeedDTU and SetNeedCopy leave the running copy as it is until ToStructure is
        // taken again.
        if (m_bRunning) m_sensorCfg.bNeedOutputDebug = m_sensorBlock.bNeedOutputDebug.GetValue();
        SetModifiedFlag();
    }
    bool GetNeedDTU() const { return (m_bRunning ? m_sensorCfg.bNeedDTU : m_sensorBlock.bNeedDTU.GetValue()) != 0; }
    void SetNeedDTU(bool v) {
        m_sensorBlock.bNeedDTU.SetValue(v ? 1u : 0u);
        SetModifiedFlag();
    }
    bool GetNeedCopy() const {
        return (m_bRunning ? m_sensorCfg.bNeedCopySecStrToLogger : m_sensorBlock.bNeedCopySecStrToLogger.GetValue()) !=
               0;
    }
    void SetNeedCopy(bool v) {
        m_sensorBlock.bNeedCopySecStrToLogger.SetValue(v ? 1u : 0u);
        SetModifiedFlag();
    }
    QString GetTypeDetector() const {
        const std::uint32_t t = m_bRunning ? m_runDetector.typeDtct : m_detectorBlock.typeDtct.GetValue();
        return t == 1 ? QStringLiteral("Gradient") : QStringLiteral("Const");
    }
    void SetTypeDetector(const QString& v) {
        if (v == QStringLiteral("Const")) m_detectorBlock.typeDtct.SetValue(0);
        else if (v == QStringLiteral("Gradient")) m_detectorBlock.typeDtct.SetValue(1);
        SetModifiedFlag();
    }
// Getter and setter for one detector setting. The setter changes m_detectorBlock only; during a
// run the getter shows m_runDetector, which Restart refills, so a new value takes effect and shows
// up after the next Restart.
#define KUV_DETECTOR_FLOAT(Get, Set, field)                                                                 \
    float Get() const { return m_bRunning ? m_runDetector.field : m_detectorBlock.field.GetValue(); }      \
    void Set(float v) {                                                                                    \
        m_detectorBlock.field.SetValue(v);                                                                 \
        SetModifiedFlag();                                                                                 \
    }
    KUV_DETECTOR_FLOAT(GetPreHistory, SetPreHistory, timePreHistory)
    KUV_DETECTOR_FLOAT(GetTimeSta, SetTimeSta, timeSTA)
    KUV_DETECTOR_FLOAT(GetTimeLta, SetTimeLta, timeLTA)
    KUV_DETECTOR_FLOAT(GetThreshold, SetThreshold, thresholdForSTA_LTA)
    KUV_DETECTOR_FLOAT(GetMinDuration, SetMinDuration, minDurationEventSTA_LTA)
    KUV_DETECTOR_FLOAT(GetFactor, SetFactor, factorSTA_LTA)
#undef KUV_DETECTOR_FLOAT
    std::int32_t GetQuantity() const { return m_nKits; }
    void SetQuantity(std::int32_t n);

private:
    void Debug(const QString& text) const {
        if (m_sensorCfg.bNeedOutputDebug) qDebug().noquote() << text;
    }
    std::uint32_t SensId() const { return m_sensorCfg.objectID; }
    void AddContacts();
    void RebuildContacts(std::int32_t oldMax);
    void SetKitCount(int n);
    void QuiesceReading();
    void HoldReading();
    void ResumeReading();
    void Restart();
    void StopReading();
    void StopWorker();
    void Shutdown();
    double DateOf(double seconds);
    int OnKit(const CThreadFlux_CollectionOfKits::Context& c);
    void OnKitProcessed(int kit, LPARAM generation);
    void Combined();
    void OnQueueTimer();
    void OnChannelTimer();
    void OnEventJobDone(LPARAM generation);
    void SendStructure(KuvHeader* s, std::int32_t contact, bool toLogger);

    SensorBlock m_sensorBlock;
    Lds_cfg_Pressure_Sensor m_sensorCfg{};
    Lds_cfg_Detector_PressureProxy m_detectorBlock;
    Lds_cfg_Detector_Pressure m_runDetector{};
    std::int32_t m_nKits = 1;
    std::vector<int> m_channelIds{-1};
    std::vector<Kit*> m_kits;   // the thread's kits, stable between kit-count changes
    // Owns the detectors. Each kit holds a raw pointer to its entry, read by the collection
    // thread, so an entry is replaced or freed only under that kit's lock or after the thread is
    // gone.
    std::vector<std::unique_ptr<CDetector_Pressure>> m_detectors;
    std::mutex m_outboxLock;
    // One queue per kit, filled by OnKit and emptied by OnKitProcessed; each access holds
    // m_outboxLock.
    std::vector<std::deque<KitBlock>> m_outbox;
    // Raised by QuiesceReading, so that blocks and messages from before a stop or restart can be
    // told from the current ones.
    std::atomic<int> m_generation{1};
    bool m_bReading = false;   // the thread was told to read
    // The second the combined detector takes next, in the kits' time. Restart sets it to the
    // furthest nextRead among the kits; Combined moves it on by 1 for each second it completes.
    double m_processTime = 0;
    // Shared by the sensor records and the combined record; receivers get its address, so it is a
    // member and not a local.
    Lds_res_Detector_Pressure m_secondResult{};
    Lds_res_Detector_Event m_eventResult{};
    std::deque<EventRecord> m_eventQueue;
    bool m_bQueueTimer = false;

    CCombinedPressureDetector m_combined;

    // The event worker.
    std::unique_ptr<EventJob> m_job;
    std::thread m_worker;
    bool m_bJobRunning = false;
    LPARAM m_jobGeneration = 0;

    ValueRecord m_record;
    std::unique_ptr<CDFlux> m_flux;
    std::unique_ptr<CDKuvPath> m_path;
    // Declared after m_flux, whose pointer it was given, so that it is destroyed first.
    std::unique_ptr<CThreadFlux_CollectionOfKits> m_thread;
};

const DispatchTable& CKuvSOUPressureDetectorCtrl::staticDispatchTable() {
    using C = CKuvSOUPressureDetectorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSOUPressureDetector"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Sens_Activate").help("Включение датчика"),
        property<&C::GetSensId, &C::SetSensId>(2, "Sens_ID").help("Идентификатор датчика"),
        property<&C::GetNeedOutputDebug, &C::SetNeedOutputDebug>(3, "Sens_bNeedOutputDebug")
            .help("Вывод отладочной информации"),
        property<&C::GetNeedDTU, &C::SetNeedDTU>(4, "Sens_bNeedDTU").help("Запись файлов DTU"),
        property<&C::GetNeedCopy, &C::SetNeedCopy>(5, "Sens_bNeedCopySecStrToLogger")
            .help("Копировать секундные структуры в логгер"),
        property<&C::GetTypeDetector, &C::SetTypeDetector>(6, "Dtct_TypeDetector").help("Тип детектора:Const;Gradient;"),
        property<&C::GetPreHistory, &C::SetPreHistory>(7, "Dtct_PreHistory").help("Предыстория, с"),
        property<&C::GetTimeSta, &C::SetTimeSta>(8, "Dtct_STA_TimeSTA").help("Короткое окно, с"),
        property<&C::GetTimeLta, &C::SetTimeLta>(9, "Dtct_STA_TimeLTA").help("Длинное окно, с"),
        property<&C::GetThreshold, &C::SetThreshold>(10, "Dtct_STA_Threshold").help("Порог детектора"),
        property<&C::GetMinDuration, &C::SetMinDuration>(11, "Dtct_STA_MinDurationEvent")
            .help("Минимальная длительность события, с"),
        property<&C::GetFactor, &C::SetFactor>(12, "Dtct_STA_Factor").help("Коэффициент детектора"),
        property<&C::GetQuantity, &C::SetQuantity>(13, "Sens_Quantity").help("Количество датчиков"),
    });
    return t;
}

// Order matters: the window handle is used only after the base class's OnCreate; the flux exists
// before the collection thread that is handed its pointer; the thread exists before SetKitCount
// asks it for kits; and the snapshot is taken before SensId is read. A path or thread that cannot
// be created leaves a null pointer, tested where it is used, and the component still comes up.
int CKuvSOUPressureDetectorCtrl::OnCreateComponent() {
    SetConnectToServer();
    if (CKuvBasicLogger::OnCreate(kTitle) == -1) return -1;
    SetIndexedCaption(kTitle);
    m_path = std::make_unique<CDKuvPath>();
    if (!m_path->Create(hwnd(), kPathId)) m_path.reset();
    m_flux = std::make_unique<CDFlux>();
    m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId, this);
    m_thread = std::make_unique<CThreadFlux_CollectionOfKits>();
    m_thread->m_includeSlow = false;   // slow channels are not read
    if (!m_thread->Create("SOU pressure", hwnd(), m_flux.get(), [this](const auto& c) { return OnKit(c); }, 0))
        m_thread.reset();
    m_sensorCfg = m_sensorBlock.ToStructure();
    m_runDetector = m_detectorBlock.ToStructure();
    SetKitCount(m_nKits);
    AddContacts();
    m_nStdHeight = 16 * m_nKits + 36;
    openLdsStructure(&m_eventResult);
    m_eventResult.objectID = SensId();
    openLdsStructure(&m_secondResult);
    return 0;
}

// Contact positions are fractions of the height, with the channels placed before the restart
// input. For n = 3, d is 5: channel 1 sits at 0.2, channels 8 and 9 at 0.4 and 0.6, and contact 2
// at 0.8.
void CKuvSOUPressureDetectorCtrl::AddContacts() {
    const std::int32_t n = m_nKits;
    const float d = float(n + 2);
    const QString channel = QStringLiteral("Канал"), channelHelp = QStringLiteral("Канал датчика давления");
    AddContact(1, channel, channelHelp, 0.0f, 1.0f / d, CONTACT_INPUT, IN_POLYSIGNAL, VT_KUV_TEXT2, false, false, true);
    AddContact(2, QStringLiteral("Перезапуск"), QStringLiteral("Перезапуск датчика"), 0.0f, float(n + 1) / d,
               CONTACT_INPUT, IN_BOOL, VT_KUV_LONG, false, false, true);
    AddContact(3, QStringLiteral("Результаты"), QStringLiteral("Результаты работы компонента"), 1.0f, 0.2f,
               CONTACT_OUTPUT, 27, RECORD_POINTER, true, true, true);
    AddContact(4, QStringLiteral("Неисправн."), QStringLiteral("Параметры неисправностей"), 1.0f, 0.4f, CONTACT_OUTPUT,
               27, RECORD_POINTER, true, true, true);
    AddContact(5, QStringLiteral("Диагностика"), QStringLiteral("Диагностические данные"), 1.0f, 0.6f, CONTACT_OUTPUT,
               27, RECORD_POINTER, true, true, true);
    AddContact(6, QStringLiteral("Тренажёр"), QStringLiteral("Данные для тренажёра"), 1.0f, 0.8f, CONTACT_OUTPUT, 27,
               RECORD_POINTER, true, true, true);
    // The first sensor uses contact 1; further ones start at 8, so contact number minus 7 is the
    // sensor index, as RefreshData reckons it. With one sensor the loop adds nothing.
    for (std::int32_t number = 8; number <= n + 6; ++number)
        AddContact(number, channel, channelHelp, 0.0f, float(number - 6) / d, CONTACT_INPUT, IN_POLYSIGNAL,
                   VT_KUV_TEXT2, false, false, true);
}

void CKuvSOUPressureDetectorCtrl::RebuildContacts(std::int32_t oldMax) {
    m_contacts.clear();
    AddContacts();
    const std::int32_t height = 16 * m_nKits + 36;
    m_nStdHeight = height;
    SetHeight(std::uint32_t(height));
    // Numbers above the new last channel are withdrawn. Going from 4 sensors to 2, oldMax is 10
    // and contacts 9 and 10 go; when the count grows the loop does not run.
    for (std::int32_t number = m_nKits + 7; number <= oldMax; ++number) WithdrawContact(number);
    OnGetContacts(0, 0);
    FireWindowGeometry();
}

// Resizes the per-kit tables together, which keeps one index valid in all of them. Sensors that
// remain keep their channel, new ones get -1. Shrinking destroys detectors, so reading must be off
// and the kits' detector pointers cleared beforehand, as SetQuantity does. Without a thread m_kits
// holds nulls, which the users of the table test for.
void CKuvSOUPressureDetectorCtrl::SetKitCount(int n) {
    n = std::clamp(n, 1, int(kMaxDetectorSensors));
    m_nKits = n;
    m_channelIds.resize(std::size_t(n), -1);
    m_detectors.resize(std::size_t(n));
    {
        std::lock_guard lock(m_outboxLock);
        m_outbox.assign(std::size_t(n), {});
    }
    m_kits.assign(std::size_t(n), nullptr);
    if (!m_thread) return;
    m_thread->SetKitCount(n);
    for (int i = 0; i < n; ++i) m_kits[std::size_t(i)] = m_thread->GetKit(i);
}

void CKuvSOUPressureDetectorCtrl::SetActivate(bool v) {
    const std::uint32_t want = v ? 1u : 0u;
    m_sensorBlock.bActivate.SetValue(want);
    SetModifiedFlag();
    // Outside a run only the stored setting changes; in a run, a repeated value does not restart
    // the detectors.
    if (!m_bRunning || m_sensorCfg.bActivate == want) return;
    // Set before Restart, which rereads the other settings from the block but keeps this one
    // during a run.
    m_sensorCfg.bActivate = want;
    if (v) Restart();
    else StopReading();
}

// Zero and negative IDs are ignored. The detectors' own results get their IDs in Restart, so
// sensor records carry the new number from the next restart on.
void CKuvSOUPressureDetectorCtrl::SetSensId(std::int32_t v) {
    if (v <= 0) return;
    m_sensorBlock.objectID.SetValue(std::uint32_t(v));
    if (m_bRunning) m_sensorCfg.objectID = m_sensorBlock.objectID.GetValue();
    m_eventResult.objectID = m_sensorBlock.objectID.GetValue();
    SetModifiedFlag();
}

void CKuvSOUPressureDetectorCtrl::SetQuantity(std::int32_t requested) {
    SetModifiedFlag();
    QString message;
    const std::int32_t n = boundSensorQuantity(requested, m_nKits, &message);
    if (!message.isEmpty())
        ReportEvent(QStringLiteral("KuvSOUPressureDetector"), EVENTLOG_WARNING_TYPE, 0, 0, {GetCaption() + QStringLiteral(": ") + message});
    if (n == m_nKits) return;
    const std::int32_t oldMax = m_nKits + 6;
    QuiesceReading();
    for (std::size_t i = 0; i < m_kits.size(); ++i) {
        if (!m_kits[i]) continue;
        // OnKit runs with this lock held, so the detector cannot be freed in the middle of its
        // Calculate.
        std::lock_guard lock(m_kits[i]->lock);
        m_kits[i]->detector = nullptr;
        m_detectors[i].reset();
    }
    SetKitCount(n);
    RebuildContacts(oldMax);
    Restart();
}

// Reading off: the callback in progress (if any) is waited out, the thread passes over the kits.
void CKuvSOUPressureDetectorCtrl::QuiesceReading() {
    // Raised first, so that messages posted up to now no longer match when OnKitProcessed gets to
    // them.
    m_generation.fetch_add(1);
    m_bReading = false;
    HoldReading();
}

// Reading off, and a kit held back by the window thread released, so that the
// thread ends its pass over the kits (it keeps their table locked meanwhile).
void CKuvSOUPressureDetectorCtrl::HoldReading() {
    if (!m_thread) return;
    // Off before the events are set: a kit woken while reading was still on could read one more
    // block.
    m_thread->SetReading(false);
    for (Kit* k : m_kits)
        if (k) k->event->Set();
}

void CKuvSOUPressureDetectorCtrl::StopReading() {
    QuiesceReading();
    if (m_thread) m_thread->RequestPause();
}

double CKuvSOUPressureDetectorCtrl::DateOf(double seconds) {
    // Without a flux, or with a negative start time, the day is 0 and the result is just the
    // elapsed time in days: 43200 s gives 0.5.
    const double start = m_flux ? m_flux->GetStartTime() : -101.0;
    const double day = start >= 0 ? CKuvTime::FromUnixSeconds(start).GetDateLocal() : 0.0;
    return (std::isfinite(day) ? day : 0.0) + seconds / 86400.0;
}

// Stops reading, binds the channels again, builds a fresh detector for each kit and starts over.
// It is the common path for a new sensor count, a changed channel, an activation, a file event and
// the restart contact, so detector settings edited in the meantime come into force here.
void CKuvSOUPressureDetectorCtrl::Restart() {
    Debug(QStringLiteral("SOU sens %1: ReStart, m_cfg_Sens.bActivate = %2").arg(SensId()).arg(m_sensorCfg.bActivate));
    QuiesceReading();
    if (!m_thread) return;
    m_processTime = 0;
    for (int i = 0; i < m_nKits; ++i) {
        m_thread->SetKitChannels(i, {m_channelIds[std::size_t(i)]});
        m_thread->SetStep(i, 1, 1);
        if (Kit* k = m_kits[std::size_t(i)]) {
            std::lock_guard lock(k->lock);
            // The furthest nextRead is taken, so that the first combined second is not one that
            // some sensor has already passed: with 100, 103 and 101 it starts at 103.
            m_processTime = std::max(m_processTime, k->nextRead);
        }
    }
    const bool running = m_bRunning;
    const std::uint32_t activate = m_sensorCfg.bActivate;
    m_sensorCfg = m_sensorBlock.ToStructure();
    if (running) m_sensorCfg.bActivate = activate;
    m_thread->RequestPause();
    {
        std::lock_guard lock(m_outboxLock);
        // Empty queues also give the kits room, so ResumeReading can wake all of them.
        for (auto& o : m_outbox) o.clear();
    }
    const std::uint32_t type = m_detectorBlock.typeDtct.GetValue();
    for (int i = 0; i < m_nKits; ++i) {
        Kit* k = m_kits[std::size_t(i)];
        if (!k) continue;
        // A copy per sensor, because the sampling frequency comes from that sensor's channel; the
        // stored settings stay unchanged. Without a channel, or with a frequency not above 0, the
        // configured freqADC stands.
        Lds_cfg_Detector_PressureProxy block = m_detectorBlock;
        const int channel = m_channelIds[std::size_t(i)];
        if (channel >= 0 && m_flux) {
            const float f = m_flux->GetChannelFrequency(channel);
            if (f > 0) block.freqADC.SetValue(f);
        }
        std::unique_ptr<CDetector_Pressure> d = makePressureDetector(type);
        if (d) {
            d->Initialize(block);
            // Consecutive IDs: with Sens_ID 10 and three sensors the records carry 10, 11 and 12,
            // and the combined detector 13.
            d->Result().objectID = SensId() + std::uint32_t(i);
        }
        // Combined works with the first sensor's settings and frequency for all sensors.
        if (i == 0) m_runDetector = block.ToStructure();
        std::lock_guard lock(k->lock);
        // The kit gets the new pointer before the move below destroys the old detector, and both
        // happen under the lock OnKit runs with. If no detector was made the pointer is null, and
        // OnKit then hands over blocks without a result.
        k->detector = d.get();
        m_detectors[std::size_t(i)] = std::move(d);
    }
    m_combined.Reset();
    Debug(QStringLiteral("SOU sens %1: start Thread").arg(SensId()));
    m_thread->Resume();
    ResumeReading();
}

// Reading on; every kit with room in its outbox may read.
void CKuvSOUPressureDetectorCtrl::ResumeReading() {
    if (!m_thread) return;
    m_bReading = true;
    m_thread->ResumeReading();
    std::lock_guard lock(m_outboxLock);
    for (std::size_t i = 0; i < m_kits.size(); ++i)
        if (m_kits[i] && (i >= m_outbox.size() || m_outbox[i].size() < kAheadOutbox)) m_kits[i]->event->Set();
}

// ---- the collection thread's side ------------------------------------------------------------------

int CKuvSOUPressureDetectorCtrl::OnKit(const CThreadFlux_CollectionOfKits::Context& c) {
    // Runs on the collection thread. It feeds the block to the detector, copies what the window
    // thread needs into a KitBlock and queues it, so the window thread does not have to read the
    // detector for the sensor record.
    Kit* k = c.pKit;   // its lock is held by the thread during the callback
    KitBlock b;
    b.generation = m_generation.load();
    b.time = k->time;
    if (auto* d = static_cast<CDetector_Pressure*>(k->detector)) {
        if (!k->entries.empty()) {
            const ChannelEntry& e = k->entries.front();
            // A failed or empty read skips the calculation, but a block with the detector's last
            // result is still handed over.
            if (e.readResult >= 0 && !e.buffer.empty()) {
                const bool was = d->m_filled;
                d->Calculate(e.buffer.data(), int(e.buffer.size()));
                b.becameFilled = !was && d->m_filled;
            }
        }
        if (d->m_filled && d->m_frameReady) d->m_frameTime = k->time;
        b.filled = d->m_filled;
        b.frameReady = d->m_frameReady;
        b.frameBlock = d->m_frameBlock;
        b.framePre = d->m_framePre;
        b.frameLength = d->m_frameLength;
        b.frameTime = d->m_frameTime;
        b.result = d->Result();
        b.hasResult = true;
        d->m_frameReady = false;   // handed over once
    }
    bool ahead = false;
    {
        std::lock_guard lock(m_outboxLock);
        if (std::size_t(c.kit) < m_outbox.size()) {
            auto& o = m_outbox[std::size_t(c.kit)];
            // At the limit the oldest block is lost, so the queue stays bounded even if the window
            // thread does not keep up.
            if (o.size() >= kMaxOutbox) o.pop_front();
            o.push_back(b);
            ahead = o.size() >= kAheadOutbox;
        }
    }
    // Taken; far enough ahead, the kit's next block waits until the window thread has caught up.
    if (!ahead) k->event->Set();
    // The low 30 bits are the same cut that OnKitProcessed applies to m_generation before
    // comparing.
    return b.generation & 0x3FFFFFFF;
}

// ---- the window thread's side ----------------------------------------------------------------------

void CKuvSOUPressureDetectorCtrl::OnKitProcessed(int kit, LPARAM generation) {
    // The kit count may have shrunk since the message was posted.
    if (kit < 0 || kit >= m_nKits) return;
    KitBlock b;
    bool have = false, room = true;
    {
        std::lock_guard lock(m_outboxLock);
        auto& o = m_outbox[std::size_t(kit)];
        // A message from an earlier generation takes no block; a current one takes at most one,
        // after older blocks at the front are discarded.
        if (generation == (m_generation.load() & 0x3FFFFFFF)) {
            // Blocks of an earlier generation (read while restarting) are dropped.
            while (!o.empty() && (o.front().generation & 0x3FFFFFFF) != generation) o.pop_front();
            if (!o.empty()) {
                b = o.front();
                o.pop_front();
                have = true;
            }
        }
        room = o.size() < kAheadOutbox;
    }
    if (room && m_kits[std::size_t(kit)]) m_kits[std::size_t(kit)]->event->Set();   // the thread may read on
    // The kit is released before this test, so a sensor without a detector goes on being read.
    if (!have || !b.hasResult) return;
    const double date = DateOf(b.time);
    if (b.becameFilled && m_sensorCfg.bNeedOutputDebug)
        Debug(QStringLiteral("SOU sens %1 number %2: FunctionFirst: initialized detector")
                  .arg(SensId()).arg(m_channelIds[std::size_t(kit)]));
    ktSetStructureTimeLocal(&b.result.header, date);
    m_secondResult = b.result;
    SendStructure(&m_secondResult.header, 6, m_sensorCfg.bNeedCopySecStrToLogger != 0);
    if (b.filled && b.frameReady) {
        if (m_eventQueue.size() < kMaxEventQueue) {
            m_eventQueue.push_back({kit, b.frameBlock, b.framePre, b.frameLength, b.frameTime});
        } else {
            Debug(QStringLiteral("SOU sens %1: event queue full, event dropped").arg(SensId()));
        }
        // The timer runs only while events wait; OnQueueTimer stops it once the queue is empty.
        if (!m_bQueueTimer) {
            SetTimer(hwnd(), kQueueTimer, 50);
            m_bQueueTimer = true;
        }
    }
    Combined();
}

// Processes at most one second per call, the one at m_processTime. It reads the detectors'
// histories as they stand now, which may be well ahead of the block just taken from the outbox, so
// CombinedSecondStarts locates the second in each sensor's own buffer.
void CKuvSOUPressureDetectorCtrl::Combined() {
    struct Member {
        int kit;
        double time;
    };
    std::vector<Member> complete;
    for (int i = 0; i < m_nKits; ++i) {
        Kit* k = m_kits[std::size_t(i)];
        if (!k || !(k->flags.load() & KIT_ALL_PRESENT)) continue;
        std::lock_guard lock(k->lock);
        complete.push_back({i, k->time});
    }
    if (complete.size() < 2) return;
    std::vector<double> times;
    for (const Member& p : complete) times.push_back(p.time);
    if (!CombinedSecondStarts(times, m_processTime, 1, 1, nullptr)) return;   // a sensor lags: later
    {
        QString line;
        for (const Member& p : complete) line += QStringLiteral("%1, ").arg(qint64(std::floor(p.time)));
        qDebug().noquote() << line + QStringLiteral("realnumber %1").arg(complete.size());
    }
    const Lds_cfg_Detector_Pressure& cfg = m_runDetector;
    const double fa = cfg.freqADC;
    const int f = int(std::lround(fa));
    const int nSta = int(float(std::floor(fa * cfg.timeSTA)));
    const int nPre = int(float(std::floor(fa * cfg.timePreHistory)));
    const int nLta = int(float(std::floor(fa * cfg.timeLTA)));
    // For 10 Hz, STA 2 s, prehistory 1.5 s and LTA 30 s: nSta 20, nPre 15, nLta 300 and L = 300 +
    // 2 * 35 = 370.
    const int L = nLta + 2 * (nPre + nSta);
    if (f <= 0 || nSta <= 0 || L <= f + nSta) return;

    // f samples of K, g and s of the second m_processTime from each complete kit.
    const std::size_t m = complete.size();
    // Zeros stand for a sensor that cannot supply this second: its s of 0 gives no A, while its g
    // of 0 still counts in the mean, because Process divides by all m sensors.
    std::vector<float> K(m * std::size_t(f), 0.0f), G(K.size(), 0.0f), S(K.size(), 0.0f);
    for (std::size_t j = 0; j < m; ++j) {
        Kit* k = m_kits[std::size_t(complete[j].kit)];
        std::lock_guard lock(k->lock);
        const auto* d = static_cast<const CDetector_Pressure*>(k->detector);
        if (!d || !d->m_filled || !d->Param()) continue;
        std::vector<long> starts;
        // The time is read again under the same lock as the buffers, since the collection thread
        // may have added a block after the times were gathered; start then fits the data being
        // copied. The length is this detector's own history, not L.
        if (!CombinedSecondStarts({k->time}, m_processTime, f, d->HistoryLength(), &starts)) continue;
        const long start = starts.front();
        if (start < 0) continue;   // too far ahead of the others: zeros
        using P = Param_STA_LTA_Pressure;
        std::copy_n(d->Param()->Buf(P::Ratio).Data() + start, f, K.data() + j * std::size_t(f));
        std::copy_n(d->Param()->Buf(P::RatioSlope).Data() + start, f, G.data() + j * std::size_t(f));
        std::copy_n(d->Param()->Buf(P::RatioStdDev).Data() + start, f, S.data() + j * std::size_t(f));
    }

    // The second processed, not the block of whichever sensor came last, dates the records.
    const double date = DateOf(m_processTime);
    CCombinedPressureDetector::Second second;
    if (!m_combined.Process(K.data(), G.data(), S.data(), m, f, nSta, L, cfg.thresholdForSTA_LTA, &second)) return;
    if (second.started) {
        openLdsStructure(&m_eventResult);
        m_eventResult.objectID = SensId() + std::uint32_t(m_nKits);   // as the combined second record
        m_eventResult.direction = second.direction;
        ktSetStructureTimeLocal(&m_eventResult.header, date);
        SendStructure(&m_eventResult.header, 3, true);
    }
    // Written over the last sensor's record; fields not set here keep that sensor's values.
    m_secondResult.objectID = SensId() + std::uint32_t(m_nKits);
    m_secondResult.peakSignal = second.peakY;
    m_secondResult.peakStDev = second.peakMean;
    m_secondResult.peakEnvelope = second.peakLog;
    ktSetStructureTimeLocal(&m_secondResult.header, date);
    // Moved on before the send, so the second already counts as done while receivers handle its
    // record.
    m_processTime += 1.0;
    SendStructure(&m_secondResult.header, 6, m_sensorCfg.bNeedCopySecStrToLogger != 0);
}

// Sends s to the logger if asked and then to the contact. Receivers get the pointer itself, not a
// copy, so s has to be a member that stays in place; the callers pass m_secondResult or
// m_eventResult.
void CKuvSOUPressureDetectorCtrl::SendStructure(KuvHeader* s, std::int32_t contact, bool toLogger) {
    if (toLogger) {
        if (CKuvLoggerClient* client = loggerClient()) {
            try {
                s->id = loggerId();
                if (ktCloseStructure(s) == KT_OK) client->writeStructureToBuff(s);
            } catch (...) {
                // the logger's trouble is not the detector's
            }
        }
    }
    // Closed here for records that skip the logger too; a field changed after this point would
    // need the structure closed again.
    ktCloseStructure(s);
    m_record = ValueRecord();
    m_record.type = RECORD_POINTER;
    ktGetStructureTimeLocal(s, &m_record.stamp);
    m_record.payload.pointer = s;
    SendRefreshDataU(contact, m_sHelpString, &m_record);
}

void CKuvSOUPressureDetectorCtrl::OnQueueTimer() {
    if (m_eventQueue.empty()) {
        KillTimer(hwnd(), kQueueTimer);
        m_bQueueTimer = false;
        return;
    }
    // One job at a time; the event stays queued for a later tick.
    if (m_bJobRunning) return;
    const EventRecord e = m_eventQueue.front();
    m_eventQueue.pop_front();
    auto job = std::make_unique<EventJob>();
    job->block = e.block;
    job->length = e.length;
    job->frameTime = e.time;
    job->date = DateOf(e.time);
    // The queue survives a change of the kit count, so the index may lie past the end.
    job->channel = e.kit < int(m_channelIds.size()) ? m_channelIds[std::size_t(e.kit)] : -1;
    job->objectID = SensId() + std::uint32_t(e.kit);
    if (m_path) job->folder = m_path->GetFolder(QStringLiteral("DirResult"));
    // Assigning to a std::thread that is still joinable ends the program.
    if (m_worker.joinable()) m_worker.join();
    m_job = std::move(job);
    m_bJobRunning = true;
    const LPARAM gen = ++m_jobGeneration;
    const HWND owner = hwnd();
    // The worker gets the job's address, a number and the window handle, not this. m_job must stay
    // alive until the thread is joined, as OnEventJobDone and StopWorker see to.
    EventJob* work = m_job.get();
    m_worker = std::thread([work, gen, owner] {
        RunEventJob(*work);
        PostMessage(owner, WM_KUV_EVENT_JOB_DONE, 0, gen);
    });
}

void CKuvSOUPressureDetectorCtrl::OnEventJobDone(LPARAM generation) {
    // Stale after StopWorker, which has already joined the worker and dropped the job.
    if (generation != m_jobGeneration || !m_bJobRunning) return;
    // Posting this message is the worker's last step, so the wait is short; the job is taken over
    // only after the join.
    if (m_worker.joinable()) m_worker.join();
    m_bJobRunning = false;
    std::unique_ptr<EventJob> job = std::move(m_job);
    Debug(QStringLiteral("Tremix sens %1: OnEndCalc").arg(SensId()));
    if (!job) return;
    m_eventResult = job->result;
    SendStructure(&m_eventResult.header, 3, true);
}

void CKuvSOUPressureDetectorCtrl::StopWorker() {
    // Joined before the job is freed, since the worker writes into it.
    if (m_worker.joinable()) m_worker.join();
    m_bJobRunning = false;
    m_job.reset();
    ++m_jobGeneration;   // a completion still queued is dropped
}

void CKuvSOUPressureDetectorCtrl::OnChannelTimer() {
    KillTimer(hwnd(), kChannelTimer);
    Debug(QStringLiteral("SOU sens %1: OnModifyFlux").arg(SensId()));
    if (!m_thread) return;
    // No block is read while the table is compared: a read clears the marks.
    const bool reading = m_bReading;
    // HoldReading, not QuiesceReading: the generation and m_bReading stay as they are, so blocks
    // already queued remain valid if no restart turns out to be needed.
    HoldReading();
    m_thread->RefreshChannels();
    bool restart = false;
    for (int i = 0; i < m_nKits; ++i) {
        Kit* k = m_kits[std::size_t(i)];
        if (!k) continue;
        std::lock_guard lock(k->lock);
        if (k->entries.empty()) continue;
        ChannelEntry& e = k->entries.front();
        if (e.flags & MARK_RESIZE) restart = true;
        e.flags &= ~std::uint32_t(MARK_NAME);
        // A channel that is missing or slow gives -1, as the thread was set up without slow
        // channels.
        const bool usable = (e.flags & ENTRY_PRESENT) && !(e.flags & ENTRY_SLOW);
        m_channelIds[std::size_t(i)] = usable ? e.channel : -1;
    }
    // If reading was off it stays off; the channels noted above are used by the next Restart.
    if (restart && reading) Restart();
    else if (reading) ResumeReading();
}

void CKuvSOUPressureDetectorCtrl::OnTimer(std::uintptr_t id) {
    if (id == kQueueTimer) OnQueueTimer();
    else if (id == kChannelTimer) OnChannelTimer();
    CKuvBasicLogger::OnTimer(id);
}

LRESULT CKuvSOUPressureDetectorCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_KIT_PROCESSED: OnKitProcessed(int(w), l); return 0;
    case WM_KUV_EVENT_JOB_DONE: OnEventJobDone(l); return 0;
    case WM_KUV_SERVER_ENDED: Debug(QStringLiteral("SOU sens %1: server ended").arg(SensId())); return 0;
    default: return CKuvBasicLogger::windowProc(msg, w, l);
    }
}

LRESULT CKuvSOUPressureDetectorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicLogger::OnRunMode(w, l);
    Debug(QStringLiteral("SOU sens %1: OnStartAll(%2)").arg(SensId()).arg(m_bRunning ? 1 : 0));
    if (m_bRunning) {
        m_sensorCfg = m_sensorBlock.ToStructure();
        // Connected before Restart, which asks the flux for channel frequencies.
        if (m_flux && m_flux->isWindow()) m_flux->Connect();
        if (m_sensorCfg.bActivate) Restart();
        else StopReading();   // a reader started in design mode stops too
    } else {
        // Only the channel timer stops here; the queue timer goes on until the events already
        // queued have been taken.
        KillTimer(hwnd(), kChannelTimer);
        if (m_flux && m_flux->isWindow()) m_flux->Disconnect();
        StopReading();
    }
    return 0;
}

void CKuvSOUPressureDetectorCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (sourceId != kFluxId) return;
    switch (id) {
    case 1:
        // The delay gathers a burst of changes: setting the same timer again restarts its second,
        // so one table comparison follows the last change.
        if (m_bRunning && m_thread) SetTimer(hwnd(), kChannelTimer, 1000);
        break;
    case 2:
        Debug(QStringLiteral("SOU sens %1: OnFileModeFlux").arg(SensId()));
        if (m_bRunning) SetTimer(hwnd(), kChannelTimer, 1000);
        Restart();
        break;
    case 3:
        Debug(QStringLiteral("SOU sens %1: OnStartFileFlux").arg(SensId()));
        Restart();
        break;
    case 4: Debug(QStringLiteral("SOU sens %1: OnSetTimeFlux").arg(SensId())); break;
    default: break;
    }
}

std::int32_t CKuvSOUPressureDetectorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                       const QString& helpString, std::int32_t parametr,
                                                       std::int32_t parametrType) {
    int sensor = -1;
    // Pin 1 is sensor 0 and pins 8 to m_nKits + 6 are sensors 1 onward; with three sensors, pin 9
    // is sensor 2.
    if (pinNum == 1) sensor = 0;
    else if (pinNum >= 8 && pinNum <= m_nKits + 6) sensor = pinNum - 7;
    if (sensor >= 0) {
        int index = -1;
        if (parametrType == VT_KUV_TEXT2 && parametr != 0) {
            // The applied list counts once there is one; the requested list serves until then.
            // What is stored is the position in the list, not the channel's ID, and an ID that is
            // not found leaves -1.
            const auto& list = channelSetup().appliedChannels.empty() ? channelSetup().requestedChannels
                                                                      : channelSetup().appliedChannels;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].id == parametr) {
                    index = int(i);
                    break;
                }
        }
        const bool changed = m_channelIds[std::size_t(sensor)] != index;
        m_channelIds[std::size_t(sensor)] = index;
        // Outside a run the channel is only noted, for the next Restart.
        if (changed && m_bRunning) Restart();
    } else if (pinNum == 2 && m_bRunning && parametrType == VT_KUV_LONG && parametr == 1) {
        Restart();
    }
    return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Called from OnClose and again from the destructor. The order keeps the threads off freed memory:
// releasing held kits lets the collection thread finish, the thread is joined before the detectors
// it uses go, and the worker before its job.
void CKuvSOUPressureDetectorCtrl::Shutdown() {
    if (hwnd()) {
        KillTimer(hwnd(), kQueueTimer);
        KillTimer(hwnd(), kChannelTimer);
    }
    m_bQueueTimer = false;
    QuiesceReading();
    m_thread.reset();   // stops and joins the collection thread
    StopWorker();
    for (auto& d : m_detectors) d.reset();
}

// The flux is released only after Shutdown, because the collection thread holds its pointer.
void CKuvSOUPressureDetectorCtrl::OnClose() {
    Shutdown();
    releaseFlux(m_flux);
    if (m_path) {
        m_path->DestroyWindow();
        m_path.reset();
    }
    CKuvBasicLogger::OnClose();
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built on the first call and kept; later calls return the same definition.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvSOUPressureDetectorCtrl>(
            "{0C656658-AD41-4CDE-8116-524E84A36C09}", QStringLiteral("Kuv.SOUPressureDetector.1"),
            QStringLiteral("Детектор СОУ по датчику давления"), 1, 0, QStringLiteral("KuvSOUPressureDetector"));
        cls.miscStatus = 0x20191;
        return ::kuv::componentModule(QStringLiteral("KuvSOUPressureDetector"), "{8F72E14E-F974-4E67-984C-FA2AE4D65BA0}", std::move(cls), {});
    }();
    return def;
}
