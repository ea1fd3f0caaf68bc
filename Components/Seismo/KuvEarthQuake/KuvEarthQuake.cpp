// Детектор землетрясений: one three-component sensor (X, Y, Z channels of the
// data server) read every half second, band-passed (and rotated by the
// bearing of Y), run through the shift-buffer STA/LTA detector; an ended event
// goes to a calculation thread that decides its type and gives the P and S
// arrivals, the origin time, the distance, the magnitude and the main periods.
// Detectors of one process may work as a group: an event counts when every
// active member triggered, and the members' results are merged.
#include "EarthQuakeJob.h"

#include <CDFlux.h>
#include <ComponentModule.h>
#include <CustomKuvThread.h>
#include <DKuvPath.h>
#include <DetectorShiftStaLta.h>
#include <IirFiltrDouble.h>
#include <KuvTime.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace kuv {

namespace {

// Ids of the child windows; OnEvent compares the source of an event with kFluxId.
constexpr int kFluxId = 1700, kPathId = 1701;
// The data timer runs only while detecting, the poll timer for as long as the component is in run
// mode.
constexpr std::uintptr_t kDataTimer = 1, kPollTimer = 2;
constexpr int kHistory = 50000;
constexpr double kBlockTime = 0.5;
// Placeholder date for an entry's end and S arrival until an event or a calculation supplies real
// ones.
constexpr double kNoDate = 77788.0;
// Marks the end of an event that is still open, and is the starting value when the earliest
// channel time is searched.
constexpr double kLargest = std::numeric_limits<double>::max();
// Each waiting event holds its own copy of three signals, so the queue is kept short.
constexpr std::size_t kMaxQueued = 4;
// Largest number of samples per component that SendResults copies into a shared buffer.
constexpr std::int32_t kMaxShared = 500000;

// m_nTypeWavelet is an index into this table and 2, the default, stands for "db2"; reordering the
// names would change what stored indexes mean.
const char* const kWavelets[] = {"Haar", "db1", "db2", "db3", "db4", "db5", "db6", "db7", "db8", "db9", "db10", "sym1",
                                 "sym2", "sym3", "sym4", "sym5", "sym6", "sym7", "coif1", "coif2", "coif3", "coif4",
                                 "coif5"};
constexpr int kWaveletCount = int(sizeof kWavelets / sizeof kWavelets[0]);

// States of a group entry.
enum : std::int32_t { kIdle = 0, kTriggered = 1, kCalculating = 2, kDone = 3, kFailed = 4, kTooShort = 5, kTooLong = 6 };

// What one detector shows the others, read and written under g_groupLock. The state goes from idle
// to triggered to calculating to done or failed, and back to idle once the results are sent; an
// unusable length gives too short or too long instead. pending is set from the trigger to its end,
// whatever the state.
struct EarthQuakeGroupEntry {
    std::uint8_t active = 0, pending = 0, groupWork = 0, sensorOk = 1;
    std::int32_t state = kIdle;
    std::int32_t type = 0;
    float magnitude = 0, distance = 0;
    double onset = 0, end = kNoDate;
    double pArrival = 0, sArrival = kNoDate, origin = 0;
    float tx = 0, ty = 0, tz = 0;
    bool ownConfirmed = false; // the confirmation of a detector outside the group
    bool alive = true;
};

// The process-wide group table: entries stay for the module's life.
std::mutex g_groupLock;
// Detectors keep their index into this table, so entries are only appended and never erased; a
// closed detector is marked as not alive instead.
std::deque<EarthQuakeGroupEntry> g_group;
// The confirmation shared by the whole group; a detector working alone uses ownConfirmed of its
// entry, chosen by ConfirmedFlag.
bool g_groupConfirmed = false;

// The caller holds g_groupLock. A detector turns active only when its long window is filled, so
// one that is still warming up does not hold back the others.
bool isMember(const EarthQuakeGroupEntry& e) { return e.alive && e.groupWork && e.active && e.sensorOk; }

// Priority 4 > 3 > 2 > 1 > 5.
std::int32_t CombineEventType(std::int32_t current, std::int32_t next) {
    // Folded over the members starting from 0, which takes any value: types 5, 1 and 3 go 5, then
    // 1, then 3. A later 0 or 5 does not replace a type from 1 to 4.
    switch (current) {
    case 1: return next == 2 || next == 3 || next == 4 ? next : 1;
    case 2: return next == 3 || next == 4 ? next : 2;
    case 3: return next == 4 ? 4 : 3;
    case 4: return 4;
    case 5: return next >= 1 && next <= 4 ? next : 5;
    default: return next;
    }
}

// A type of -1 means that there is nothing to send.
struct QuakeResults {
    std::int32_t type = -1;
    float magnitude = -1, distance = -1;
    double pArrival = 0, sArrival = 0, origin = 0;
    float periods[3] = {0, 0, 0};
};

QString wstr(const char* s) { return QString::fromLatin1(s); }

} // namespace

// DataTick feeds blocks to the detector, whose answers open an event in OnTriggerOn and close it
// in OnTriggerOff. Closing copies the event into an EarthQuakeJobData and StartJob hands it to a
// thread; a window message brings the end back to OnJobEnded, which updates the group entry and
// sends the results. One job runs at a time, the next ones wait in m_queued. The thread touches
// only its own job data and the flux.
class CKuvEarthQuakeCtrl final : public CKuvBasicOle, public IEventSink {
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

    // Properties.
    float GetFmin() const { return m_fFmin; }
    // ApplyBand clamps the stored value, so the getter may return something other than what was
    // set.
    void SetFmin(float v) { m_fFmin = v; ApplyBand(); SetModifiedFlag(); }
    float GetFmax() const { return m_fFmax; }
    void SetFmax(float v) { m_fFmax = v; ApplyBand(); SetModifiedFlag(); }
    // Shows the pre-history in use after rounding down to samples: 2.1 with an STA of 333 samples
    // is 699 samples and reads back as about 2.099.
    float GetPreHistory() const { return m_nSta > 0 ? float(PreSamples()) / m_nSta : m_fPreHistory; }
    // Both limits are exclusive: 5 itself, like any value outside or NaN, falls back to 2.
    void SetPreHistory(float v) { m_fPreHistory = v > 2 && v < 5 ? v : 2.0f; SetModifiedFlag(); }
    float GetThresholdSTA() const { return m_detector.Threshold(); }
    // A threshold below 1.5 is ignored and the old one stays.
    void SetThresholdSTA(float v) { if (v >= 1.5f) m_detector.SetThreshold(v); SetModifiedFlag(); }
    float GetThresholdAccelEvent() const { return m_fThresholdAccel; }
    void SetThresholdAccelEvent(float v) { if (v > 0) m_fThresholdAccel = v; SetModifiedFlag(); }
    std::int32_t GetLevelWavelet() const { return m_nLevelWavelet; }
    // Keeps the level within 2 .. 7: 1 becomes 2 and 8 becomes 7.
    void SetLevelWavelet(std::int32_t v) { m_nLevelWavelet = v <= 1 ? 2 : v >= 8 ? 7 : v; SetModifiedFlag(); }
    float GetTimeSTA() const { return float(m_nSta / m_dF); }
    void SetTimeSTA(float v);
    float GetTimeLTA() const { return float(m_nLta / m_dF); }
    void SetTimeLTA(float v);
    QString GetTypeWavelet() const {
        return m_nTypeWavelet >= 0 && m_nTypeWavelet < kWaveletCount ? wstr(kWavelets[m_nTypeWavelet]) : QStringLiteral("no");
    }
    void SetTypeWavelet(const QString& v) {
        // Set first, so that an unknown name selects "db2".
        m_nTypeWavelet = 2;
        for (int i = 0; i < kWaveletCount; ++i)
            if (v == wstr(kWavelets[i])) m_nTypeWavelet = i;
        SetModifiedFlag();
    }
    bool GetActivate() const { return m_bActivate; }
    void SetActivate(bool v);
    // Like GetPreHistory, returns the window actually used, in STA lengths.
    float GetTimeAverage() const { return m_nSta > 0 ? float(PolarSamples()) / m_nSta : m_fTimeAverage; }
    void SetTimeAverage(float v) { m_fTimeAverage = v > 0 && v < 1 ? v : 0.2f; SetModifiedFlag(); }
    float GetSpeedPhaseP() const { return m_fVp; }
    void SetSpeedPhaseP(float v) { if (v > 0) m_fVp = v; SetModifiedFlag(); }
    float GetRatio() const { return m_fRatio; }
    // The distance divides by ratio - 1: a ratio not above 1 is refused.
    void SetRatio(float v) { if (v > 1 && std::isfinite(v)) m_fRatio = v; SetModifiedFlag(); }
    float GetBearingY() const { return m_fBearing; }
    void SetBearingY(float v);
    bool GetGroupWork() const { return m_bGroupWork; }
    void SetGroupWork(bool v);
    float GetFminForMag() const { return m_fFminMag; }
    void SetFminForMag(float v) { if (v > 0) m_fFminMag = v; SetModifiedFlag(); }
    float GetFmaxForMag() const { return m_fFmaxMag; }
    void SetFmaxForMag(float v) { if (v > 0) m_fFmaxMag = v; SetModifiedFlag(); }
    float GetThresholdZigZag() const { return float(ZigZagSamples() / m_dF); }
    // NaN is handled apart because clamp would pass it on.
    void SetThresholdZigZag(float v) { m_fZigZag = std::isnan(v) ? 1.0f : std::clamp(v, 0.1f, 10.0f); SetModifiedFlag(); }
    bool GetNeedDTU() const { return m_bNeedDtu; }
    void SetNeedDTU(bool v) { m_bNeedDtu = v; SetModifiedFlag(); }
    bool GetSensorOk() const { return m_bSensorOk; }
    void SetSensorOk(bool v);
    float GetMagnA() const { return m_fMagA; }
    void SetMagnA(float v) { m_fMagA = v; SetModifiedFlag(); }
    float GetMagnB() const { return m_fMagB; }
    void SetMagnB(float v) { m_fMagB = v; SetModifiedFlag(); }
    float GetMagnC() const { return m_fMagC; }
    void SetMagnC(float v) { m_fMagC = v; SetModifiedFlag(); }
    float GetMainPeriodAverage() const { return m_fMainPeriodAverage; }
    void SetMainPeriodAverage(float v) { if (v > 0.1f) m_fMainPeriodAverage = v; SetModifiedFlag(); }
    float GetAmplitudeRatio() const { return m_fAmplitudeRatio; }
    // The amplitude check accepts quotients within 1 - v .. 1 + v, so the lower limit stays above
    // 0.
    void SetAmplitudeRatio(float v) { if (v > 0 && v < 1) m_fAmplitudeRatio = v; SetModifiedFlag(); }

private:
    // These three turn settings into samples, rounding down. With the defaults at 100 Hz they give
    // 2000, 200 and 100. They follow the current rate and STA, so a change of either changes them
    // too.
    int PreSamples() const { return int(m_nSta * double(m_fPreHistory)); }
    int PolarSamples() const { return int(m_nSta * double(m_fTimeAverage)); }
    int ZigZagSamples() const { return int(m_dF * double(m_fZigZag)); }
    // Valid only after OnCreateComponent has set the index, and only with g_groupLock held.
    EarthQuakeGroupEntry& Entry() { return g_group[std::size_t(m_nGroupIndex)]; }
    // The caller holds g_groupLock, since both flags live under it.
    bool& ConfirmedFlag() { return m_bGroupWork ? g_groupConfirmed : Entry().ownConfirmed; }

    void ApplyBand();
    bool MakeDetector();
    void StartDetection();
    void StopDetection();
    void SyncReadTime();
    void DataTick();
    void PollTick();
    bool ResolveChannels();
    void OnTriggerOn(int position);
    void OnTriggerOff(int position);
    std::unique_ptr<EarthQuakeJobData> TakeSnapshot(int length);
    void StartJob(std::unique_ptr<EarthQuakeJobData> job);
    void OnJobEnded(bool done, LPARAM number);
    void StopJobs();
    bool IsGroupConfirmed();
    bool MergeGroupResults(const EarthQuakeJobData& own, QuakeResults* out);
    void SendResults(const EarthQuakeJobData& job);
    void ClearOutputs(bool sendEventOff);
    void SendDate(int textContact, int dateContact, double date, int slot);
    bool HasServer() const { return m_flux && m_flux->isWindow(); }

    // Parameters.
    float m_fFmin = 1.0f, m_fFmax = 10.0f;
    float m_fPreHistory = 2.0f, m_fTimeAverage = 0.2f;
    float m_fThresholdAccel = 0.03f;
    std::int32_t m_nLevelWavelet = 4, m_nTypeWavelet = 2;
    double m_dTimeSta = 10, m_dTimeLta = 190;
    bool m_bActivate = false;
    float m_fVp = 6.8f, m_fRatio = 1.74f;
    float m_fBearing = 0, m_fCos = 1, m_fSin = 0;
    bool m_bRotate = false;
    bool m_bGroupWork = false;
    float m_fFminMag = 0.2f, m_fFmaxMag = 20.0f;
    float m_fZigZag = 1.0f;
    bool m_bNeedDtu = true;
    bool m_bSensorOk = true;
    float m_fMagA = 0, m_fMagB = 0.6f, m_fMagC = 0;
    float m_fMainPeriodAverage = 0.5f;
    float m_fAmplitudeRatio = 0.3f;

    // Detection.
    std::int32_t m_id[3] = {0, 0, 0};
    // Server indexes of the channels whose ids are in m_id, -1 when not found; ResolveChannels
    // renews them at each start.
    std::int32_t m_active[3] = {-1, -1, -1};
    // The sampling rate. The block, STA and LTA lengths are kept in samples and must be rescaled
    // when it changes.
    double m_dF = 100;
    double m_dPeriod = 0.01;
    int m_nBlock = 50;
    int m_nHistory = kHistory;
    int m_nSta = 1000, m_nLta = 19000;
    // Server time at which the next block ends; it also dates the last sample of the detector's
    // history while that block is handled.
    double m_dReadTime = 0;
    std::unique_ptr<CIirFiltrBandDouble> m_filters[3];
    std::vector<float> m_block[3];
    // The filters work in double while the detector takes float, so each block passes through this
    // scratch buffer.
    std::vector<double> m_blockD;
    CDetectorShiftSTA_LTA m_detector;
    bool m_bDetecting = false;
    // Stays true until the detector is warm; only then does the entry join the group as active.
    bool m_bJustStarted = false;
    bool m_bHaveEvent = false;
    // Event start and trigger are indexes into the history, which moves on with every block;
    // DataTick shifts them to match. They mean something only while m_bHaveEvent is true.
    int m_nEventStart = 0;
    int m_nTriggerPos = 0;
    double m_dOnsetTime = 0, m_dOnsetDate = 0, m_dEndTime = 0;
    QString m_sResultFolder;
    QString m_sTitle;
    std::int32_t m_nGroupIndex = -1;

    // Calculation.
    std::unique_ptr<EarthQuakeJobData> m_job;
    // Not null from the start of a job until its end message is handled, and meanwhile m_job owns
    // the data the thread works on. Being declared after m_job, it is destroyed before it.
    std::unique_ptr<CThreadCalc> m_calc;
    std::deque<std::unique_ptr<EarthQuakeJobData>> m_queued;

    // Outputs.
    QString m_text[3];
    // Each record is built from the address of the text in the same slot of m_text, so both are
    // members and not locals.
    ValueRecord m_record[3];
    float* m_shared[3] = {};
    std::unique_ptr<CDFlux> m_flux;
};

const DispatchTable& CKuvEarthQuakeCtrl::staticDispatchTable() {
    using C = CKuvEarthQuakeCtrl;
    // Built once, at the first call. The numbers 3 to 27 are the dispatch ids of the properties,
    // so clients that bind by id depend on them.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvEarthQuake"), {
        property<&C::GetFmin, &C::SetFmin>(3, "Fmin").help("Нижняя частота полосы детектора, Гц"),
        property<&C::GetFmax, &C::SetFmax>(4, "Fmax").help("Верхняя частота полосы детектора, Гц"),
        property<&C::GetPreHistory, &C::SetPreHistory>(5, "PreHistory").help("Предыстория, в длинах STA"),
        property<&C::GetThresholdSTA, &C::SetThresholdSTA>(6, "ThresholdSTA").help("Порог STA/LTA"),
        property<&C::GetThresholdAccelEvent, &C::SetThresholdAccelEvent>(7, "ThresholdAccelEvent").help("Порог ускорения землетрясения, м/с^2"),
        property<&C::GetLevelWavelet, &C::SetLevelWavelet>(8, "LevelWavelet").help("Уровень вейвлет-разложения"),
        property<&C::GetTimeSTA, &C::SetTimeSTA>(9, "TimeSTA").help("Короткое окно STA, с"),
        property<&C::GetTimeLTA, &C::SetTimeLTA>(10, "TimeLTA").help("Длинное окно LTA, с"),
        property<&C::GetTypeWavelet, &C::SetTypeWavelet>(11, "TypeWavelet").help("Тип вейвлета"),
        property<&C::GetActivate, &C::SetActivate>(12, "Activate").help("Включение детектора"),
        property<&C::GetTimeAverage, &C::SetTimeAverage>(13, "TimeAverage").help("Окно поляризационного анализа, в длинах STA"),
        property<&C::GetSpeedPhaseP, &C::SetSpeedPhaseP>(14, "SpeedPhaseP").help("Скорость P-волны, км/с"),
        property<&C::GetRatio, &C::SetRatio>(15, "RatioSpeedPSpeedS").help("Отношение скоростей P и S волн"),
        property<&C::GetBearingY, &C::SetBearingY>(16, "BearingY").help("Пеленг оси Y, град."),
        property<&C::GetGroupWork, &C::SetGroupWork>(17, "GroupWork").help("Групповая работа"),
        property<&C::GetFminForMag, &C::SetFminForMag>(18, "FminForMag").help("Нижняя частота для магнитуды, Гц"),
        property<&C::GetFmaxForMag, &C::SetFmaxForMag>(19, "FmaxForMag").help("Верхняя частота для магнитуды, Гц"),
        property<&C::GetThresholdZigZag, &C::SetThresholdZigZag>(20, "ThresholdZigZag").help("Время значимости экстремума, с"),
        property<&C::GetNeedDTU, &C::SetNeedDTU>(21, "NeedDTU").help("Запись диагностических файлов"),
        property<&C::GetSensorOk, &C::SetSensorOk>(22, "SeismicSensorOk").help("Датчик исправен"),
        property<&C::GetMagnA, &C::SetMagnA>(23, "Magn_A").help("Коэффициент A магнитуды"),
        property<&C::GetMagnB, &C::SetMagnB>(24, "Magn_B").help("Коэффициент B магнитуды"),
        property<&C::GetMagnC, &C::SetMagnC>(25, "Magn_C").help("Коэффициент C магнитуды"),
        property<&C::GetMainPeriodAverage, &C::SetMainPeriodAverage>(26, "TimeAverageForMainPeriod").help("Окно сглаживания основного периода, с"),
        property<&C::GetAmplitudeRatio, &C::SetAmplitudeRatio>(27, "AmplitudeRation").help("Допустимое отличие амплитуд X, Y, Z"),
    });
    return t;
}

// Builds everything for the default 100 Hz; StartDetection rescales once the channels' real rate
// is known. The group entry comes last, and until then m_nGroupIndex is -1, which the property
// setters check before they touch the table.
int CKuvEarthQuakeCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Детектор землетрясений");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct In {
        int n;
        const char16_t *name, *desc;
        float y;
        ContactType type;
    };
    const In inputs[] = {
        {1, u"Канал X", u"Имя канала компоненты X", 0.2f, IN_POLYSIGNAL},
        {2, u"Канал Y", u"Имя канала компоненты Y", 0.4f, IN_POLYSIGNAL},
        {3, u"Канал Z", u"Имя канала компоненты Z", 0.6f, IN_POLYSIGNAL},
        {4, u"Вкл/Выкл", u"Включение/Выключение", 0.8f, IN_BOOL},
    };
    for (const In& c : inputs)
        AddContact(c.n, QString::fromUtf16(c.name), QString::fromUtf16(c.desc), 0.0f, c.y, CONTACT_INPUT, c.type,
                   VALUE_LONG, c.n == 4, false, true);
    struct Out {
        int n;
        const char16_t *name, *desc;
        ContactType type;
        std::int32_t kind;
    };
    const Out outputs[] = {
        {5, u"Да/нет", u"Есть или нет событие", OUT_BOOL, VALUE_LONG},
        {6, u"Тип", u"Тип события", OUT_SIGNAL, VALUE_FLOAT},
        {7, u"Магнитуда", u"Магнитуда", OUT_SIGNAL, VALUE_FLOAT},
        {8, u"Р-фаза, tp", u"Время вступления Р-фазы", OUT_STRING, VALUE_TEXT},
        {9, u"S-фаза, ts", u"Время вступления S-фазы", OUT_STRING, VALUE_TEXT},
        {10, u"Дистанция", u"Расстояние до гипоцентра", OUT_SIGNAL, VALUE_FLOAT},
        {11, u"Пеленг", u"Пеленг, от 0 до 360 град.", OUT_SIGNAL, VALUE_FLOAT},
        {12, u"Данные X", u"Данные события по компоненте X", OUT_PARRAY, 101},
        {13, u"Данные Y", u"Данные события по компоненте Y", OUT_PARRAY, 101},
        {14, u"Данные Z", u"Данные события по компоненте Z", OUT_PARRAY, 101},
        {16, u"Начало, t0", u"Начало события в очаге", OUT_STRING, VALUE_TEXT},
        {17, u"Р-фаза, tp", u"Время вступления Р-фазы", OUT_DOUBLE, VT_KUV_DOUBLE},
        {18, u"S-фаза, ts", u"Время вступления S-фазы", OUT_DOUBLE, VT_KUV_DOUBLE},
        {19, u"Начало, t0", u"Начало события в очаге", OUT_DOUBLE, VT_KUV_DOUBLE},
        {20, u"Tx", u"Основной период по X", OUT_SIGNAL, VALUE_FLOAT},
        {21, u"Ty", u"Основной период по Y", OUT_SIGNAL, VALUE_FLOAT},
        {22, u"Tz", u"Основной период по Z", OUT_SIGNAL, VALUE_FLOAT},
    };
    // Seventeen outputs at 1/18 to 17/18 of the height, evenly spaced.
    int row = 1;
    for (const Out& c : outputs) {
        // The property manager contact goes in between 14 and 16, which is why the table has no
        // contact 15.
        if (c.n == 16) AddPropertyManagerContact();
        AddContact(c.n, QString::fromUtf16(c.name), QString::fromUtf16(c.desc), 1.0f, float(row) / 18, CONTACT_OUTPUT,
                   c.type, c.kind, true, true, true);
        ++row;
    }
    for (float*& b : m_shared) b = AllocSharedBuffer();

    // Passing this as the sink makes the flux deliver its events to OnEvent.
    m_flux = std::make_unique<CDFlux>();
    m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId, this);

    // Half a second at 100 Hz is 50 samples.
    m_nBlock = int(m_dF * kBlockTime);
    m_blockD.assign(std::size_t(m_nBlock), 0.0);
    for (int c = 0; c < 3; ++c) {
        m_filters[c] = std::make_unique<CIirFiltrBandDouble>();
        m_filters[c]->SetParameter(&m_dF);
        m_block[c].assign(std::size_t(m_nBlock), 0.0f);
    }
    ApplyBand();
    // 10 s and 190 s give 1000 and 19000 samples, which leaves room in the history of 50000 for
    // the event itself.
    m_nSta = int(m_dF * m_dTimeSta);
    m_nLta = int(m_dF * m_dTimeLta);
    m_detector.Create(3, m_nHistory, m_nBlock, m_nSta, m_nLta, hwnd());
    m_detector.SetEndFactor(0.8f);
    m_detector.SetThreshold(3.0f);

    {
        // The index is taken under the same lock as the append, so two detectors created at once
        // cannot end up with one entry.
        std::lock_guard lock(g_groupLock);
        EarthQuakeGroupEntry e;
        e.groupWork = m_bGroupWork;
        e.sensorOk = m_bSensorOk;
        g_group.push_back(e);
        m_nGroupIndex = std::int32_t(g_group.size()) - 1;
    }
    for (int i = 0; i < 3; ++i) m_record[i].type = RECORD_TEXT;
    return 0;
}

// The band-edge rule, then both sections of every filter.
void CKuvEarthQuakeCtrl::ApplyBand() {
    // At 100 Hz the margin is the larger of 0.004 and 0.002, so the edges are held within 0.004 ..
    // 49.996 Hz. At 10 Hz the second term wins with 0.02. A value that is not positive, or NaN,
    // becomes 0.
    const double fs = m_dF;
    const double lo = std::max(fs / 25000, 0.2 / fs);
    auto edge = [&](float v) -> double {
        if (!(v > 0)) return 0.0;
        return std::clamp(double(v), lo, fs / 2 - lo);
    };
    m_fFmin = float(edge(m_fFmin));
    m_fFmax = float(edge(m_fFmax));
    // The filters do not exist before OnCreateComponent, while the band setters may already be
    // called.
    for (auto& f : m_filters)
        if (f) {
            f->SetParameter(&m_dF);
            f->SetBand(m_fFmin, m_fFmax);
        }
}

void CKuvEarthQuakeCtrl::SetTimeSTA(float v) {
    SetModifiedFlag();
    if (!(v > 0) || !std::isfinite(v)) return;
    const int sta = int(m_dF * v);
    // The new window is checked against the history, block and long window before anything
    // changes, so a refused value leaves the detector and the getter as they were.
    if (sta < 1 || CheckStaLtaLimits(m_nHistory, m_nBlock, sta, m_nLta) != kStaLtaOk) return;
    if (m_detector.SetShortWindow(sta) < 0) return;
    m_nSta = sta;
    m_dTimeSta = v;
}

void CKuvEarthQuakeCtrl::SetTimeLTA(float v) {
    SetModifiedFlag();
    if (!(v > 0) || !std::isfinite(v)) return;
    const int lta = int(m_dF * v);
    // A long window beyond the history is refused (nothing changes).
    if (lta < 1 || CheckStaLtaLimits(m_nHistory, m_nBlock, m_nSta, lta) != kStaLtaOk) return;
    // m_nLta is changed only after the detector has accepted the window, which keeps the two in
    // step.
    if (m_detector.SetLongWindow(lta) != kStaLtaOk) return;
    m_nLta = lta;
    m_dTimeLta = v;
}

void CKuvEarthQuakeCtrl::SetBearingY(float v) {
    SetModifiedFlag();
    // The range test is written as a negation so that NaN is refused as well; 360 is not accepted,
    // 0 is.
    if (!(v >= 0 && v < 360) || v == m_fBearing) return;
    m_fBearing = v;
    const double r = double(v) * 3.14159265358979323846 / 180;
    m_fCos = float(std::cos(r));
    m_fSin = float(std::sin(r));
    // The sine and cosine are kept for DataTick, and a bearing of 0 skips the rotation altogether.
    m_bRotate = v != 0;
}

void CKuvEarthQuakeCtrl::SetGroupWork(bool v) {
    m_bGroupWork = v;
    std::lock_guard lock(g_groupLock);
    // The entry mirrors the property because the other detectors see only the table.
    if (m_nGroupIndex >= 0) Entry().groupWork = v;
    SetModifiedFlag();
}

// A detector whose sensor is not in order drops out of isMember, so the rest of the group can
// confirm an event without it. DataTick goes on feeding its detector but ignores the triggers.
void CKuvEarthQuakeCtrl::SetSensorOk(bool v) {
    m_bSensorOk = v;
    std::lock_guard lock(g_groupLock);
    if (m_nGroupIndex >= 0) Entry().sensorOk = v;
    SetModifiedFlag();
}

// Outside run mode only the setting is stored, and OnRunMode starts the detection later. Switching
// on while already detecting starts afresh. Switching off ends the reading but leaves a
// calculation already under way to finish and report.
void CKuvEarthQuakeCtrl::SetActivate(bool v) {
    m_bActivate = v;
    SetModifiedFlag();
    if (v && m_bRunning) {
        StartDetection();
        return;
    }
    // Off: no more reading; the member leaves the group.
    if (hwnd()) KillTimer(hwnd(), kDataTimer);
    m_bDetecting = false;
    std::lock_guard lock(g_groupLock);
    if (m_nGroupIndex >= 0) {
        Entry().active = 0;
        Entry().pending = 0;
    }
}

bool CKuvEarthQuakeCtrl::ResolveChannels() {
    if (!HasServer()) return false;
    // The clamp turns a negative count into no channels and bounds the search at about a million.
    const std::int32_t n = std::clamp(m_flux->GetChannelCount(), 0, 1 << 20);
    for (int c = 0; c < 3; ++c) {
        m_active[c] = -1;
        // Id 0 stands for an input without a channel, and the index then stays -1.
        if (m_id[c] == 0) continue;
        for (std::int32_t i = 0; i < n && m_active[c] < 0; ++i) {
            std::int32_t id = 0;
            if (m_flux->GetChannelId(i, &id) == 0 && id == m_id[c]) m_active[c] = i;
        }
    }
    return m_active[0] >= 0 && m_active[1] >= 0 && m_active[2] >= 0;
}

// The history is the largest multiple of the block not above 50000, so that any rate's block divides it.
bool CKuvEarthQuakeCtrl::MakeDetector() {
    // At 75 Hz the block is 37 samples and the history 1351 * 37 = 49987; at 100 Hz the block of
    // 50 divides 50000 exactly.
    m_nHistory = (m_nBlock > 0 && m_nBlock < kHistory) ? (kHistory / m_nBlock) * m_nBlock : kHistory;
    // Read before Create and put back after it, so that a rebuild at a new rate keeps the user's
    // threshold.
    const float threshold = m_detector.Threshold();
    if (!m_detector.Create(3, m_nHistory, m_nBlock, m_nSta, m_nLta, hwnd())) return false;
    m_detector.SetEndFactor(0.8f);
    m_detector.SetThreshold(threshold);
    return true;
}

// Detection is switched off first and on again only at the very end, so each early return leaves
// the component idle with an inactive entry. A later channel assignment or activation tries again.
void CKuvEarthQuakeCtrl::StartDetection() {
    if (hwnd()) KillTimer(hwnd(), kDataTimer);
    m_bDetecting = false;
    ClearOutputs(true);
    m_bJustStarted = true;
    {
        // Clears what an earlier run left in the table, so that the group neither waits for this
        // detector nor merges its old results.
        std::lock_guard lock(g_groupLock);
        ConfirmedFlag() = false;
        EarthQuakeGroupEntry& e = Entry();
        e.active = e.pending = 0;
        e.groupWork = m_bGroupWork;
        e.sensorOk = m_bSensorOk;
        e.state = kIdle;
        e.type = 0;
        e.magnitude = e.distance = 0;
        e.tx = e.ty = e.tz = 0;
        e.onset = 0;
        e.end = kNoDate;
        e.pArrival = 0;
        e.sArrival = kNoDate;
        e.origin = 0;
    }
    if (!ResolveChannels()) return;
    const float f = m_flux->GetChannelFrequency(m_active[0]);
    // The tolerance is relative: around 100 Hz two rates count as equal when they differ by no
    // more than 0.01 Hz.
    auto same = [](double a, double b) { return std::fabs(a - b) <= 5e-5 * (a + b); };
    for (int c = 1; c < 3; ++c)
        if (!same(f, m_flux->GetChannelFrequency(m_active[c]))) return;
    // At these limits a block holds from 5 to 200 samples. NaN fails the test too.
    if (!(f >= 10.0f && f <= 400.0f)) return;
    // The windows are scaled by the ratio of the rates so that their length in seconds holds: from
    // 100 to 200 Hz an STA of 1000 becomes 2000 and an LTA of 19000 becomes 38000. The rate is
    // stored before ApplyBand and MakeDetector, which both depend on it.
    if (!same(f, m_dF) || m_detector.HistorySize() == 0) {
        const double r = f / m_dF;
        m_dF = f;
        m_dPeriod = 1.0 / f;
        m_nBlock = int(f * kBlockTime);
        for (int c = 0; c < 3; ++c) m_block[c].assign(std::size_t(m_nBlock), 0.0f);
        m_blockD.assign(std::size_t(m_nBlock), 0.0);
        m_nSta = std::max(1, int(r * m_nSta));
        m_nLta = std::max(1, int(r * m_nLta));
        ApplyBand();
        if (!MakeDetector()) {
            qDebug() << "EarthQuake: windows do not fit the history at" << f << "Hz";
            return;
        }
    } else {
        for (auto& flt : m_filters) flt->SetBand(m_fFmin, m_fFmax);   // a zero delay line
    }
    // Samples from before the stop must not share a window with the new ones.
    m_detector.Reset();
    m_sTitle = m_flux->GetChannelName(m_active[0]);
    // Removes the second character after the first dash, so "AB-1X2" becomes "AB-12". A shorter
    // name stays as it is.
    const qsizetype dash = m_sTitle.indexOf(QLatin1Char('-'));
    if (dash >= 0 && dash + 2 < m_sTitle.size()) m_sTitle.remove(dash + 2, 1);
    SyncReadTime();
    m_bHaveEvent = false;
    m_bDetecting = true;
    // The timer is much faster than the half-second block. DataTick simply returns while a block
    // is incomplete, and a backlog is worked off at one block per tick.
    SetTimer(hwnd(), kDataTimer, 20);
}

// Aligns the reading to the slowest channel: if the earliest of the three times is 1234.2, the
// next block ends at 1235.5. When a channel is not resolved, or no usable time comes back, the
// read time stays unchanged.
void CKuvEarthQuakeCtrl::SyncReadTime() {
    if (!HasServer()) return;
    double t = kLargest;
    for (int c = 0; c < 3; ++c) {
        if (m_active[c] < 0) return;
        m_flux->Poll(m_active[c]);
        t = std::min(t, m_flux->GetChannelTime(m_active[c]));
    }
    if (t < kLargest && t > -100) m_dReadTime = std::ceil(t) + kBlockTime;
}

// Unlike switching Activate off, this also ends the polling of the server.
void CKuvEarthQuakeCtrl::StopDetection() {
    if (hwnd()) {
        KillTimer(hwnd(), kDataTimer);
        KillTimer(hwnd(), kPollTimer);
    }
    m_bDetecting = false;
    std::lock_guard lock(g_groupLock);
    if (m_nGroupIndex >= 0) {
        Entry().active = 0;
        Entry().pending = 0;
    }
}

void CKuvEarthQuakeCtrl::OnTimer(std::uintptr_t id) {
    if (id == kDataTimer) DataTick();
    else if (id == kPollTimer) PollTick();
    CKuvBasicOle::OnTimer(id);
}

void CKuvEarthQuakeCtrl::PollTick() {
    if (!HasServer()) return;
    bool any = false;
    for (int c = 0; c < 3; ++c)
        if (m_active[c] >= 0) {
            m_flux->Poll(m_active[c]);
            any = true;
        }
    // Without a resolved channel, channel 0 is polled instead, so the connection is still
    // exercised.
    if (!any) m_flux->Poll(0);
}

void CKuvEarthQuakeCtrl::DataTick() {
    if (!m_bDetecting || !HasServer()) return;
    for (int c = 0; c < 3; ++c) {
        m_flux->Poll(m_active[c]);
        // If one channel has not reached the end of the block, nothing is consumed and the same
        // block is tried again at the next tick.
        if (m_flux->GetChannelTime(m_active[c]) < m_dReadTime) return;
    }
    // The block counts only when all three channels deliver it. After a failed read the detector
    // is not fed, but the read time still moves on below, so one bad block cannot stall the loop.
    bool read = true;
    for (int c = 0; c < 3 && read; ++c)
        read = m_flux->GetChannelData(m_active[c], 0, m_dReadTime, m_nBlock, m_block[c].data()) == 0;
    if (read) {
        // Must come before the filters: they are recursive, and a single NaN would stay in their
        // state and spoil the samples that follow.
        for (int c = 0; c < 3; ++c)
            for (float& v : m_block[c])
                if (!std::isfinite(v)) v = 0.0f;
        // A bearing of 90 degrees gives cos = 0 and sin = 1, so the new X is the old Y and the new
        // Y is minus the old X. Both old values are saved first, as x[i] is overwritten before
        // y[i] is worked out.
        if (m_bRotate) {
            float* x = m_block[0].data();
            float* y = m_block[1].data();
            for (int i = 0; i < m_nBlock; ++i) {
                const float a = x[i], b = y[i];
                x[i] = m_fCos * a + m_fSin * b;
                y[i] = m_fCos * b - m_fSin * a;
            }
        }
        const float* blocks[3];
        for (int c = 0; c < 3; ++c) {
            std::vector<float>& v = m_block[c];
            for (int i = 0; i < m_nBlock; ++i) m_blockD[std::size_t(i)] = v[std::size_t(i)];
            // The filter carries its state from block to block, so blocks must arrive in time
            // order. A filter that is not ready leaves the block unfiltered.
            if (m_filters[c]->IsReady()) m_filters[c]->Filter(m_blockD.data(), m_nBlock);
            for (int i = 0; i < m_nBlock; ++i) v[std::size_t(i)] = float(m_blockD[std::size_t(i)]);
            blocks[c] = v.data();
        }
        // Read before Process, which may change it; afterwards an event that was already open
        // could not be told from one opened by this block.
        const bool wasTriggered = m_detector.IsTriggered();
        // The smallest int means that no position was given.
        int pos = std::numeric_limits<int>::min();
        const int r = m_detector.Process(blocks, &pos);
        // The detector has processed the block in any case, so its averages are up to date when
        // the sensor is marked good again.
        if (m_bSensorOk) {
            if (r == CDetectorShiftSTA_LTA::kTriggerOn) {
                // An end and a new trigger in one block: the end is the longest event's, or at the latest
                // the new trigger.
                if (wasTriggered && m_bHaveEvent) OnTriggerOff(std::min(pos, m_nTriggerPos + m_detector.MaxEventLength()));
                // Comes after the closing of the old event, because it overwrites the start and
                // trigger positions that OnTriggerOff needs.
                OnTriggerOn(pos);
            } else if (r == CDetectorShiftSTA_LTA::kTriggerOff && wasTriggered) {
                // A forced end (the longest event reached) gives no position: it is where the length was reached.
                if (pos == std::numeric_limits<int>::min()) pos = m_nTriggerPos + m_detector.MaxEventLength();
                OnTriggerOff(pos);
            }
            // A trigger and its end within one block is shorter than any event: nothing is reported.
        }
        // The next block pushes the history on by m_nBlock, so a trigger at 49960 will be found at
        // 49910. This must follow the trigger handling above, which uses positions in the current
        // history.
        if (m_bHaveEvent) {
            m_nEventStart -= m_nBlock;
            m_nTriggerPos -= m_nBlock;
        }
        // From here on the group counts this detector and waits for its trigger.
        if (m_bJustStarted && m_detector.Channel(0) && m_detector.Channel(0)->IsWarm()) {
            m_bJustStarted = false;
            std::lock_guard lock(g_groupLock);
            Entry().active = 1;
        }
    }
    m_dReadTime += kBlockTime;
}

void CKuvEarthQuakeCtrl::OnTriggerOn(int position) {
    const int pre = PreSamples();
    m_bHaveEvent = true;
    m_nTriggerPos = position;
    // The event starts one pre-history and one STA window ahead of the trigger: position 49960
    // with 2000 and 1000 samples gives 46960.
    m_nEventStart = position - pre - m_nSta;
    // The last sample of the history belongs to m_dReadTime, so a start at 46960 of 50000 lies
    // 3040 samples, or 30.4 s at 100 Hz, before it.
    m_dOnsetTime = m_dReadTime - double(m_nHistory - m_nEventStart) / m_dF;
    double start = m_flux->GetStartTime();
    double date = 0;
    if (start > 0) {
        const CKuvTime t{std::int64_t(std::floor(start)), 0u};
        date = t.GetDateLocal();
    }
    // Without a start time from the server the date stays 0, which stands for unknown; otherwise
    // the onset seconds are added as a fraction of days.
    m_dOnsetDate = date != 0 ? date + m_dOnsetTime / 86400 : 0.0;
    bool confirmed = false;
    {
        std::lock_guard lock(g_groupLock);
        EarthQuakeGroupEntry& e = Entry();
        // Has to be set before IsGroupConfirmed runs, because that counts this detector among the
        // pending ones.
        e.pending = 1;
        e.state = kTriggered;
        e.onset = m_dOnsetDate;
        e.end = kLargest;
        e.pArrival = 0;
        e.sArrival = kNoDate;
    }
    // Called outside the locked block on purpose: it takes g_groupLock itself, and a std::mutex
    // must not be locked twice by one thread.
    confirmed = IsGroupConfirmed();
    if (confirmed) {
        {
            std::lock_guard lock(g_groupLock);
            ConfirmedFlag() = true;
        }
        // In a group this is reached by the member whose trigger completes the set; the earlier
        // ones only leave their pending mark.
        SendLong(5, 1);
        ClearOutputs(false);
    }
}

// Copies settings and samples, so that neither a property change nor the moving history can affect
// a calculation under way or waiting. Returns null when the event no longer lies wholly inside the
// history.
std::unique_ptr<EarthQuakeJobData> CKuvEarthQuakeCtrl::TakeSnapshot(int length) {
    auto job = std::make_unique<EarthQuakeJobData>();
    job->needDtu = m_bNeedDtu;
    job->fs = m_dF;
    job->dt = m_dPeriod;
    job->sta = m_nSta;
    job->npre = PreSamples();
    job->w = PolarSamples();
    job->zigzag = ZigZagSamples();
    job->mainPeriodAverage = m_fMainPeriodAverage;
    job->thresholdAccel = m_fThresholdAccel;
    job->fminMag = m_fFminMag;
    job->fmaxMag = m_fFmaxMag;
    job->vp = m_fVp;
    job->k = m_fRatio;
    job->magA = m_fMagA;
    job->magB = m_fMagB;
    job->magC = m_fMagC;
    job->amplitudeRatio = m_fAmplitudeRatio;
    job->waveletIndex = m_nTypeWavelet;
    job->waveletLevel = m_nLevelWavelet;
    job->bearing = m_fBearing;
    job->n = length;
    job->tOn = m_dOnsetTime;
    job->dOn = m_dOnsetDate;
    job->tEnd = m_dEndTime;
    job->resultFolder = m_sResultFolder;
    job->title = m_sTitle;
    for (int c = 0; c < 3; ++c) {
        job->names[c] = m_flux->GetChannelName(m_active[c]);
        job->units[c] = m_flux->GetChannelUnit(m_active[c]);
        const CShiftBufferSTA_LTA* ch = m_detector.Channel(c);
        if (!ch || !ch->History() || m_nEventStart < 0 || m_nEventStart + length > ch->HistorySize()) return nullptr;
        const float* from = ch->History() + m_nEventStart;
        job->data[c].assign(from, from + length);
    }
    return job;
}

void CKuvEarthQuakeCtrl::OnTriggerOff(int position) {
    bool proceed = false;
    {
        std::lock_guard lock(g_groupLock);
        // An event that the group did not confirm is closed below without a calculation.
        proceed = m_bHaveEvent && Entry().state == kTriggered && ConfirmedFlag();
    }
    if (proceed) {
        const int length = position - m_nEventStart;
        std::int32_t state = kTriggered;
        // The start lies exactly this far before the trigger, so with unchanged settings the
        // length falls short only when the end position comes before the trigger.
        if (length < PreSamples() + m_nSta) state = kTooShort;
        else if (m_nEventStart < 0 || length > kQuakeMaxEvent || position > m_nHistory) state = kTooLong;
        if (state == kTriggered) {
            // The same reckoning as for the onset; the job reads its raw data back from this time,
            // which lines them up with the snapshot.
            m_dEndTime = m_dReadTime - double(m_nHistory - position) / m_dF;
            {
                std::lock_guard lock(g_groupLock);
                Entry().end = m_dOnsetDate + length / m_dF / 86400;
            }
            // An empty folder tells the job to write no files, which is also the outcome when the
            // path object cannot be created.
            m_sResultFolder.clear();
            if (m_bNeedDtu) {
                CDKuvPath path;
                // The path object is a temporary child window, needed only to look up the folder.
                if (path.Create(hwnd(), kPathId)) {
                    m_sResultFolder = path.GetFolder(QStringLiteral("DirResult"));
                    path.DestroyWindow();
                }
            }
            std::unique_ptr<EarthQuakeJobData> job = TakeSnapshot(length);
            if (!job) {
                state = kTooLong;
            } else if (m_calc) {
                // The previous event is still being calculated: this one waits for its message.
                if (m_queued.size() < kMaxQueued) m_queued.push_back(std::move(job));
                else qDebug() << "EarthQuake: an ended event is dropped, the calculation queue is full";
                state = kCalculating;
            } else {
                StartJob(std::move(job));
                state = kCalculating;
            }
        }
        std::lock_guard lock(g_groupLock);
        Entry().state = state;
    }
    m_bHaveEvent = false;
    {
        std::lock_guard lock(g_groupLock);
        Entry().pending = 0;
        ConfirmedFlag() = false;
        if (m_bGroupWork) {
            // While another member is still inside its event, the shared confirmation is restored
            // and the event output stays on. Only the last member to end goes on to send the 0.
            for (const EarthQuakeGroupEntry& e : g_group)
                if (isMember(e) && e.pending) {
                    g_groupConfirmed = true;
                    return;
                }
        }
    }
    SendLong(5, 0);
    float report = 0;
    {
        std::lock_guard lock(g_groupLock);
        if (m_bGroupWork) {
            // Types 5 and 6 are reported at once, with no calculation behind them. In a group they
            // go out only if the members all ended the same way; a mixture gives 0 and nothing is
            // sent.
            bool all5 = true, all6 = true;
            for (const EarthQuakeGroupEntry& e : g_group) {
                if (!isMember(e)) continue;
                all5 = all5 && e.state == kTooShort;
                all6 = all6 && e.state == kTooLong;
            }
            report = all5 ? 5.0f : all6 ? 6.0f : 0.0f;
        } else if (m_bSensorOk) {
            const std::int32_t s = Entry().state;
            report = s == kTooShort ? 5.0f : s == kTooLong ? 6.0f : 0.0f;
        }
    }
    if (report != 0) SendFloat(6, report);
}

// The thread gets bare pointers to the job and the flux, so both must outlive it: m_job keeps the
// data until the thread is joined, and the flux is released only after StopJobs.
void CKuvEarthQuakeCtrl::StartJob(std::unique_ptr<EarthQuakeJobData> job) {
    m_job = std::move(job);
    EarthQuakeJobData* data = m_job.get();
    CDFlux* flux = m_flux.get();
    // The channel indexes are copied, so a later ResolveChannels cannot redirect a job that is
    // still reading.
    const std::int32_t ch[3] = {m_active[0], m_active[1], m_active[2]};
    auto calc = std::make_unique<CThreadCalc>();
    const bool made = calc->Create(
        "Поток Calc", hwnd(),
        [data, flux, ch](std::uintptr_t) {
            QuakeRawReader read;
            if (flux)
                read = [flux, ch](int c, double t, int n, float* out) {
                    // Any status other than 0 makes the job end with kQuakeReadFailed.
                    if (!flux->isWindow()) return -101;
                    return int(flux->GetChannelData(ch[c], 0, t, n, out));
                };
            return RunEarthQuakeJob(*data, read);
        },
        0);
    if (!made) {
        m_job.reset();
        return;
    }
    m_calc = std::move(calc);
    // The thread is set going only after m_calc holds it, since OnJobEnded needs its number to
    // recognise the end message.
    m_calc->Resume();
}

// Cooperative stop of a running job and join; queued events are dropped.
void CKuvEarthQuakeCtrl::StopJobs() {
    // The order matters: raise the flag, join the thread, then free the data it was using. The job
    // looks at the flag between its steps and within the polarization loop, so the wait lasts as
    // long as the step in progress.
    if (m_job) m_job->stop = true;
    m_calc.reset();
    m_job.reset();
    m_queued.clear();
}

void CKuvEarthQuakeCtrl::OnJobEnded(bool done, LPARAM number) {
    if (!m_calc || !m_job || LPARAM(m_calc->ThreadNumber()) != number) return;   // a stopped job's message
    m_calc.reset();   // the job has returned: the thread only waits, the join is at once
    // Taken out of m_job so that the member is free for the next queued event.
    std::unique_ptr<EarthQuakeJobData> job = std::move(m_job);
    {
        // Failed jobs are copied as well, because values found before the failure, such as the P
        // arrival or type 1, still count in the merge.
        std::lock_guard lock(g_groupLock);
        EarthQuakeGroupEntry& e = Entry();
        e.state = done ? kDone : kFailed;
        e.type = job->type;
        e.magnitude = job->magnitude;
        e.distance = job->distance;
        e.pArrival = job->pArrival;
        e.sArrival = job->sArrival;
        e.origin = job->origin;
        e.tx = job->periods[0];
        e.ty = job->periods[1];
        e.tz = job->periods[2];
    }
    // The entry must be up to date first, as the merge reads the table, and the lock must be
    // released, as SendResults takes it again.
    SendResults(*job);
    job.reset();
    if (!m_queued.empty()) {
        std::unique_ptr<EarthQuakeJobData> next = std::move(m_queued.front());
        m_queued.pop_front();
        // Started after the results are out. The state is set last because SendResults may just
        // have put it back to idle, and the group has to wait for this event too.
        StartJob(std::move(next));
        std::lock_guard lock(g_groupLock);
        Entry().state = kCalculating;
    }
}

bool CKuvEarthQuakeCtrl::IsGroupConfirmed() {
    if (!m_bGroupWork) return true;
    if (!m_bSensorOk) return false;
    std::lock_guard lock(g_groupLock);
    // Confirmed when as many members are pending as there are members: with three members, two
    // triggers are not enough. Equal counts of 0 also pass.
    int members = 0, pending = 0;
    for (const EarthQuakeGroupEntry& e : g_group) {
        if (!isMember(e)) continue;
        ++members;
        if (e.pending) ++pending;
    }
    return members == pending;
}

// False means that nothing may be sent yet. Each member calls this when its own job ends, so the
// last one to finish sends for the whole group.
bool CKuvEarthQuakeCtrl::MergeGroupResults(const EarthQuakeJobData& own, QuakeResults* out) {
    if (!m_bGroupWork) {
        out->type = own.type;
        out->magnitude = own.magnitude;
        out->distance = own.distance;
        out->pArrival = own.pArrival;
        out->sArrival = own.sArrival;
        out->origin = own.origin;
        for (int c = 0; c < 3; ++c) out->periods[c] = own.periods[c];
        return true;
    }
    std::lock_guard lock(g_groupLock);
    bool any = false;
    for (const EarthQuakeGroupEntry& e : g_group) {
        if (!isMember(e)) continue;
        // One member still in its event or its calculation holds the merge back.
        if (e.state == kTriggered || e.state == kCalculating) return false;
        if (e.state == kDone || e.state == kFailed) any = true;
    }
    if (!any) return false;
    QuakeResults r;
    r.type = 0;
    int done = 0, nd = 0, np[3] = {0, 0, 0};
    float mag = 0, dist = 0, per[3] = {0, 0, 0};
    double origin = 0, p = 0, s = 0;
    // Failed members add their type and arrivals, while the rest comes from done members only: the
    // largest magnitude, the earliest origin and the means of the positive distances and periods.
    // Distances of 90, 110 and -1 give 100; magnitudes of 4.1 and 4.5 give 4.5.
    for (const EarthQuakeGroupEntry& e : g_group) {
        if (!isMember(e)) continue;
        r.type = CombineEventType(r.type, e.type);
        // Only calculated members have arrivals: the others hold the "unknown" dates.
        if (e.state != kDone && e.state != kFailed) continue;
        // Keeps the earliest arrival; p = 0 means that none has been found so far.
        if (e.pArrival > 0 && (p == 0 || e.pArrival < p)) p = e.pArrival;
        if (e.sArrival > 0 && e.sArrival < kLargest && (s == 0 || e.sArrival < s)) s = e.sArrival;
        if (e.state != kDone) continue;
        ++done;
        mag = std::max(mag, e.magnitude);
        if (e.distance > 0) {
            dist += e.distance;
            ++nd;
        }
        const float t[3] = {e.tx, e.ty, e.tz};
        for (int c = 0; c < 3; ++c)
            if (t[c] > 0) {
                per[c] += t[c];
                ++np[c];
            }
        if (e.origin > 0 && (origin == 0 || e.origin < origin)) origin = e.origin;
    }
    // If no member finished its calculation, -1 marks magnitude and distance as unknown, while
    // type and arrivals may still be sent.
    if (done > 0) {
        r.magnitude = mag;
        r.distance = nd > 0 ? dist / nd : -1.0f;
        for (int c = 0; c < 3; ++c) r.periods[c] = np[c] > 0 ? per[c] / np[c] : 0.0f;
        r.origin = origin;
    } else {
        r.magnitude = -1;
        r.distance = -1;
        r.origin = 0;
    }
    r.pArrival = p;
    r.sArrival = s;
    *out = r;
    return true;
}

void CKuvEarthQuakeCtrl::SendDate(int textContact, int dateContact, double date, int slot) {
    // Unknown dates go out as an empty text and 0.0, so that receivers do not see the placeholder
    // value.
    const bool known = date > 0 && date < kLargest;
    m_text[slot] = known ? CKuvTime(date).ConvertToString(m_dPeriod) : QString();
    if (m_text[slot].size() > 31) m_text[slot].truncate(31);
    // The record refers to the text in its slot, so dates sent together need different slots: 0
    // for P, 1 for S, 2 for the origin.
    m_record[slot] = ValueRecord::text(&m_text[slot]);
    SendRefreshDataU(textContact, m_sHelpString, &m_record[slot]);
    SendDoubleToLinks(dateContact, m_sHelpString, known ? date : 0.0);
}

void CKuvEarthQuakeCtrl::SendResults(const EarthQuakeJobData& job) {
    QuakeResults r;
    if (MergeGroupResults(job, &r)) {
        if (r.type != -1) {
            SendFloat(6, float(r.type));
            // Only types 3 and 4 passed through the whole calculation. For the others magnitude
            // and distance are sent as -1 and the event arrays are left alone.
            if (r.type == 3 || r.type == 4) {
                SendFloat(7, r.magnitude);
                SendFloat(10, r.distance);
                // The arrays come from this detector's own job even in a group. The count is
                // limited by the samples from the P arrival on, by kMaxShared and by the vector
                // itself.
                const std::int32_t count = std::clamp(job.dataCount, 0, kMaxShared);
                for (int c = 0; c < 3; ++c) {
                    const std::vector<float>& d = job.data[c];
                    const std::int32_t m = std::min<std::int32_t>(count, std::int32_t(d.size()));
                    std::copy_n(d.data(), m, m_shared[c]);
                    SendRefreshData2(12 + c, m_sHelpString, m_shared[c], m);
                }
            } else {
                SendFloat(7, -1.0f);
                SendFloat(10, -1.0f);
            }
            SendDate(8, 17, r.pArrival, 0);
            SendDate(9, 18, r.sArrival, 1);
            SendDate(16, 19, r.origin, 2);
            for (int c = 0; c < 3; ++c) SendFloat(20 + c, r.periods[c]);
        }
        // Only the members (or this detector alone) start over.
        std::lock_guard lock(g_groupLock);
        // The states go back to idle once the results are out; a kDone left behind would be merged
        // into the next event.
        if (m_bGroupWork) {
            for (EarthQuakeGroupEntry& e : g_group)
                if (isMember(e)) e.state = kIdle;
        }
        Entry().state = kIdle;
    }
}

// The flag is false when an event has just been announced: contact 5 was set to 1 a moment before
// and must not be switched off again.
void CKuvEarthQuakeCtrl::ClearOutputs(bool sendEventOff) {
    if (sendEventOff) SendLong(5, 0);
    SendFloat(6, 0.0f);
    SendFloat(7, 0.0f);
    for (int i = 0; i < 3; ++i) {
        m_text[i].clear();
        m_record[i] = ValueRecord::text(&m_text[i]);
    }
    SendRefreshDataU(8, m_sHelpString, &m_record[0]);
    SendRefreshDataU(9, m_sHelpString, &m_record[1]);
    SendRefreshDataU(16, m_sHelpString, &m_record[2]);
    SendFloat(10, 0.0f);
    SendDoubleToLinks(17, m_sHelpString, 0.0);
    SendDoubleToLinks(18, m_sHelpString, 0.0);
    SendDoubleToLinks(19, m_sHelpString, 0.0);
    for (int c = 0; c < 3; ++c) SendFloat(20 + c, 0.0f);
}

// The end of a job arrives here as a window message, so OnJobEnded runs in the window's thread
// like the timers and needs no lock for m_job, m_calc and m_queued.
LRESULT CKuvEarthQuakeCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_JOB_DONE: OnJobEnded(true, l); return 0;
    case WM_KUV_JOB_FAILED: OnJobEnded(false, l); return 0;
    case WM_KUV_TRIGGER_ON:
    case WM_KUV_TRIGGER_OFF: return 0;   // the detector's return value is used
    default: return CKuvBasicOle::windowProc(msg, w, l);
    }
}

LRESULT CKuvEarthQuakeCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        // The connection is requested before the poll timer and the detection start, as both work
        // through the flux.
        if (HasServer()) m_flux->Connect();
        SetTimer(hwnd(), kPollTimer, 20);
        if (m_bActivate) StartDetection();
    } else {
        // A running calculation is stopped and joined: nothing is sent after the stop.
        StopJobs();
        StopDetection();
        // Comes last: a job still running reads its raw data through this connection, and StopJobs
        // has joined it by now.
        if (HasServer()) m_flux->Disconnect();
    }
    return 0;
}

void CKuvEarthQuakeCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (sourceId != kFluxId) return;
    // After these events the channel times may have jumped, so the read time is lined up with them
    // again.
    if (id == 1 || id == 3 || id == 4) SyncReadTime();
}

std::int32_t CKuvEarthQuakeCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: case 2: case 3: {
        const int c = pinNum - 1;
        const auto& list = channelSetup().requestedChannels;
        // Only the first item of a list separated by semicolons is used: "12;13" selects 12.
        const QString first = helpString.section(QLatin1Char(';'), 0, 0).trimmed();
        m_id[c] = 0;
        if (!first.isEmpty()) {
            bool numeric = false;
            const std::int32_t asId = first.toInt(&numeric);
            // A number may match an id or a name, and the first entry of the list that fits wins.
            // Without a match m_id stays 0 and detection cannot start.
            for (const auto& entry : list)
                if ((numeric && entry.id == asId) || entry.name == first) {
                    m_id[c] = entry.id;
                    break;
                }
        }
        // Assigning any of the three inputs restarts a running detector, but only when all three
        // channels are known, so the first assignments do not start it too early.
        if (m_bActivate && m_bRunning && m_id[0] != 0 && m_id[1] != 0 && m_id[2] != 0) StartDetection();
        break;
    }
    case 4:
        // The on/off input has an effect only in run mode; at other times the stored setting
        // stays.
        if (m_bRunning) SetActivate(parametr != 0);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// The job is joined before the flux is released, because the thread reads through it. The entry is
// only marked as dead: erasing it would shift the indexes held by the other detectors.
void CKuvEarthQuakeCtrl::OnClose() {
    StopJobs();
    StopDetection();
    {
        std::lock_guard lock(g_groupLock);
        if (m_nGroupIndex >= 0) {
            EarthQuakeGroupEntry& e = Entry();
            e.alive = false;
            e.active = e.pending = 0;
            e.groupWork = 0;
            e.ownConfirmed = false;
        }
    }
    releaseFlux(m_flux);
    for (auto& f : m_filters) f.reset();
    CKuvBasicOle::OnClose();
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // The definition is built once, at the first call, and the same object is returned from then
    // on. The class id and the program name identify the component to whoever creates it, so they
    // must stay as they are.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvEarthQuakeCtrl>(
            "{AF6AC19A-A36C-45DF-B73F-F60971B0B4B3}", QStringLiteral("Kuv.EarthQuakeCtrl.1"),
            QStringLiteral("Детектор землетрясений"), 1, 0, QStringLiteral("KuvEarthQuake"));
        cls.miscStatus = 0x30191;
        return ::kuv::componentModule(QStringLiteral("KuvEarthQuake"), "{DEB0936C-791B-47A4-8B54-6B244EEA04EE}", std::move(cls), {});
    }();
    return def;
}
