// Интенсивность землетрясения по MSK-64: the three channels X, Y, Z of one
// sensor read from the data server a second at a time, band-passed (velocity
// differentiated, "g" scaled to m/s^2), the peak acceleration per axis and
// combined, rated on the MSK-64 scale, confirmed over ChoiceReactionTime
// seconds and reported as current values, threshold flags and the maxima of
// an event window. Instances with Group on decide together (majority without
// one, or all) through one list per module guarded by one mutex.
#include "Msk64Signal.h"

#include <CDFlux.h>
#include <ComponentModule.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace kuv {

namespace {

constexpr int kFluxId = 1700;
// Tick compares the timer id with this one; other ids go only to the base class.
constexpr std::uintptr_t kBlockTimer = 1;
// Length of a block in seconds of server time. It sets the samples per block in Start and the step
// by which m_dT advances, and each slot of m_decisions stands for one block.
constexpr double kBlockSeconds = 1.0;
// Channels slower than this are refused by Start, as are channels whose three rates differ.
constexpr double kMinRate = 100.0;
// Channel rates above this are refused (the block buffers are one second long).
constexpr double kMaxRate = 1.0e6;
// The longest decision time accepted, seconds.
constexpr std::int32_t kMaxReactionTime = 3600;
constexpr double kPi = 3.14159265358979323846;

// One instance's share of the group decision.
struct Msk64GroupRecord {
    bool grouped = false;
    bool started = false;
    bool sensorOk = true;
    bool settled = false;   // its filters have settled since it (re)started
    bool eventFresh = false;
    bool currentFresh = false;
    bool decision = false;
    float eventPeak = 0;
    float currentPeak = 0;
    std::int32_t currentPoints = 0;
    // Largest block peak per axis since the event window was opened. It is cleared on opening, not
    // on closing, so it can still be read after the window ends.
    float eventMax[3] = {0, 0, 0};

    // A member failing any of the four conditions is left out of the round altogether, so the
    // others don't wait for it. With three members and one sensor switched off, two fresh values
    // complete the round.
    bool takesPart() const { return grouped && started && sensorOk && settled; }
};

// The records of every instance of the module, under one lock.
struct Msk64Group {
    std::mutex lock;
    // Raw pointers that own nothing: each record belongs to its control's m_record. OnClose must
    // take the pointer out before the record is freed, or the other instances would read freed
    // memory.
    std::vector<Msk64GroupRecord*> records;

    // Never destroyed: an instance closed while the process ends still finds it.
    static Msk64Group& instance() {
        static Msk64Group* g = new Msk64Group;
        return *g;
    }
};

} // namespace

// The 20 ms timer calls Tick, which waits until all three channels have reached m_dT and then lets
// ProcessBlock handle that one second. Start must have succeeded first: it finds the channels,
// restarts the filters and sets m_bProcessing, without which Tick and OnEvent do nothing. Blocks
// are filtered from the start, but measured values are sent only once m_bSettled is set. Inputs
// arrive through RefreshData, which may restart processing, switch it on or off, or open and close
// the event window.
class CKuvMSK64Ctrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    void DrawInBuffer(Address image) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    bool GetActivate() const { return m_bActivate; }
    void SetActivate(bool v);
    float GetFmin() const;
    void SetFmin(float v);
    float GetFmax() const;
    void SetFmax(float v);
    QString GetTypePeak() const { return m_bAmplitude ? m_sAmplitude : m_sComponents; }
    void SetTypePeak(const QString& v);
    bool GetGroup() const { return m_bGroup; }
    void SetGroup(bool v);
    bool GetSensorOk() const { return m_bSensorOk; }
    void SetSensorOk(bool v);
    std::int32_t GetCorrection() const { return m_nCorrection; }
    void SetCorrection(std::int32_t v);
    std::int32_t GetStep1() const { return m_nStep[0]; }
    void SetStep1(std::int32_t v) { SetStep(0, v); }
    std::int32_t GetStep2() const { return m_nStep[1]; }
    void SetStep2(std::int32_t v) { SetStep(1, v); }
    std::int32_t GetStep3() const { return m_nStep[2]; }
    void SetStep3(std::int32_t v) { SetStep(2, v); }
    // The buffer's size is itself the property; there is no separate field for it.
    std::int32_t GetChoiceReactionTime() const { return std::int32_t(m_decisions.size()); }
    void SetChoiceReactionTime(std::int32_t v);
    QString GetPrincipleDecision() const { return m_nPrinciple == 0 ? m_sMajority : m_sAll; }
    void SetPrincipleDecision(const QString& v);
    float GetBearingY() const { return float(m_dBearing); }
    void SetBearingY(float v);

private:
    bool HasServer() const { return m_flux && m_flux->isWindow(); }
    void Start();
    void Stop();
    bool ResolveChannels();
    bool ResetTiming();
    void Tick();
    void ProcessBlock();
    void SetStep(int k, std::int32_t v);
    void RecomputeSmallestStep();
    double SettleEdge() const;
    void SetEventWindow(bool open);
    void ZeroOutputs();
    void SendCurrent(float peak, std::int32_t points, bool decision);
    void SendEvent(float peak, std::int32_t points);
    void SendAxisMaxima();

    // Properties.
    bool m_bActivate = false;
    double m_dReqLow = 1, m_dReqHigh = 10;   // the band as given; the filters hold it as accepted
    bool m_bAmplitude = true;
    bool m_bGroup = false;
    bool m_bSensorOk = true;
    std::int32_t m_nCorrection = 0;
    std::int32_t m_nStep[3] = {4, 6, 2};
    // Lowest threshold that is not 0, derived by RecomputeSmallestStep. A rating at or above it
    // needs confirmation; one below it does not.
    std::int32_t m_nSmallestStep = 2;
    int m_nPrinciple = 0;
    // The cosine and sine are cached by SetBearingY so that ProcessBlock needn't work them out for
    // every block.
    double m_dBearing = 0, m_dCos = 1, m_dSin = 0;
    bool m_bRotate = false;
    QString m_sMajority, m_sAll, m_sAmplitude, m_sComponents;

    // Working state.
    std::int32_t m_chan[3] = {-1, -1, -1};
    // Identifiers chosen through the three channel inputs, 0 for none. They outlast a changed
    // channel list, whereas the positions in m_chan are looked up again from them at each Start.
    std::int32_t m_id[3] = {0, 0, 0};
    msk64::SignalPath m_path;
    msk64::BlockPeaks m_peaks;
    bool m_bEvent = false;
    float m_eventPeak = 0;
    // m_dT is the server time of the next block. Once m_dT has passed m_dSettle, the filters count
    // as settled.
    double m_dT = 0, m_dSettle = 0;
    bool m_bTimed = false, m_bSettled = false;
    bool m_bG = false, m_bVelocity = false;
    // One flag per second, oldest first and newest at the back.
    std::vector<std::uint8_t> m_decisions = std::vector<std::uint8_t>(3, 0);
    bool m_bDecision = false;
    bool m_bProcessing = false;
    // Exists from OnCreateComponent to OnClose. Property setters can run outside that span, so
    // they test it before use.
    std::unique_ptr<Msk64GroupRecord> m_record;
    std::unique_ptr<CDFlux> m_flux;
};

const DispatchTable& CKuvMSK64Ctrl::staticDispatchTable() {
    using C = CKuvMSK64Ctrl;
    // Built on the first call and chained to the base class's table. The choices listed after the
    // colon in the help of TypePeak and PrincipleDecision are the same texts that their setters
    // compare with, so both places must change together.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMSK64"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Activate").help("Компонент вкл/выкл"),
        property<&C::GetFmin, &C::SetFmin>(2, "Fmin").help("Нижняя частота полосового фильтра, Гц"),
        property<&C::GetFmax, &C::SetFmax>(3, "Fmax").help("Верхняя частота полосового фильтра, Гц"),
        property<&C::GetTypePeak, &C::SetTypePeak>(4, "TypePeak").help("Тип пикового значения:По амплитуде;По компонентам;"),
        property<&C::GetGroup, &C::SetGroup>(5, "Group").help("Работа компонента в группе"),
        property<&C::GetSensorOk, &C::SetSensorOk>(6, "SensorOk").help("Состояние сейсмоприёмника"),
        property<&C::GetCorrection, &C::SetCorrection>(7, "Correction").help("Аддитивный корректировочный коэффициент на грунты, баллы"),
        property<&C::GetStep1, &C::SetStep1>(8, "Step1").help("Пороговое значение интенсивности 1, баллы"),
        property<&C::GetStep2, &C::SetStep2>(9, "Step2").help("Пороговое значение интенсивности 2, баллы"),
        property<&C::GetStep3, &C::SetStep3>(10, "Step3").help("Пороговое значение интенсивности 3, баллы"),
        property<&C::GetChoiceReactionTime, &C::SetChoiceReactionTime>(11, "ChoiceReactionTime").help("Время принятия решения, целое число сек, более 0"),
        property<&C::GetPrincipleDecision, &C::SetPrincipleDecision>(12, "PrincipleDecision").help("Принцип принятия решения:Мажоритарный без одного;По всем;"),
        property<&C::GetBearingY, &C::SetBearingY>(13, "BearingY").help("Пеленг оси Y сейсмоприёмника, от 0 до 360 град."),
    });
    return t;
}

int CKuvMSK64Ctrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Интенсивность землетрясения по MSK-64");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал X"), QStringLiteral("Имя канала X"), 0.0f, 1.0f / 6, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал Y"), QStringLiteral("Имя канала Y"), 0.0f, 1.0f / 3, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Канал Z"), QStringLiteral("Имя канала Z"), 0.0f, 0.5f, CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Event"), QStringLiteral("Событие есть/нет"), 0.0f, 2.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение/Выключение"), 0.0f, 5.0f / 6, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    struct Out {
        const char16_t* name;
        const char16_t* description;
        std::int32_t type, kind;
    };
    static const Out outs[] = {
        {u"Ax", u"Текущее пиковое ускорение по X", OUT_SIGNAL, VALUE_FLOAT},
        {u"Ay", u"Текущее пиковое ускорение по Y", OUT_SIGNAL, VALUE_FLOAT},
        {u"Az", u"Текущее пиковое ускорение по Z", OUT_SIGNAL, VALUE_FLOAT},
        {u"EventPeakA", u"Пиковое ускорение за время события", OUT_SIGNAL, VALUE_FLOAT},
        {u"EventPoints", u"Интенсивность в баллах за время события", OUT_SIGNAL, VALUE_LONG},
        {u"EventStep1", u"Превышение первого порога за время события", OUT_BOOL, VALUE_FLOAT},
        {u"EventStep2", u"Превышение второго порога за время события", OUT_BOOL, VALUE_LONG},
        {u"EventStep3", u"Превышение третьего порога за время события", OUT_BOOL, VALUE_LONG},
        {u"CurPeakA", u"Текущее пиковое ускорение", OUT_SIGNAL, VALUE_FLOAT},
        {u"CurPoints", u"Текущая интенсивность в баллах", OUT_SIGNAL, VALUE_LONG},
        {u"CurStep1", u"Превышение текущим пиковым ускорением первого порога", OUT_BOOL, VALUE_FLOAT},
        {u"CurStep2", u"Превышение текущим пиковым ускорением второго порога", OUT_BOOL, VALUE_LONG},
        {u"CurStep3", u"Превышение текущим пиковым ускорением третьего порога", OUT_BOOL, VALUE_LONG},
        {u"Ax", u"Максимальное ускорение по X за событие", OUT_SIGNAL, VALUE_FLOAT},
        {u"Ay", u"Максимальное ускорение по Y за событие", OUT_SIGNAL, VALUE_FLOAT},
        {u"Az", u"Максимальное ускорение по Z за событие", OUT_SIGNAL, VALUE_FLOAT},
    };
    // The numbers given here are used as literals by the Send methods and ZeroOutputs, so the
    // order of the table matters. Entries 0 to 12 become contacts 6 to 18 and entries 13 to 15
    // become 20 to 22; for example CurPeakA, entry 8, is contact 14.
    for (int k = 0; k < 16; ++k) {
        if (k == 13) AddPropertyManagerContact();   // contact 19
        const std::int32_t number = k < 13 ? 6 + k : 20 + (k - 13);
        AddContact(number, QString::fromUtf16(outs[k].name), QString::fromUtf16(outs[k].description), 1.0f,
                   float(k + 1) / 17, CONTACT_OUTPUT, outs[k].type, outs[k].kind, true, true, true);
    }

    // Gives the filters the requested band now, because GetFmin and GetFmax answer from the
    // filters and not from the request.
    m_path.SetBand(m_dReqLow, m_dReqHigh);
    m_flux = std::make_unique<CDFlux>();
    // Passing this makes the control the receiver of the data client's events, which reach OnEvent
    // with kFluxId as the source.
    m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId, this);

    m_record = std::make_unique<Msk64GroupRecord>();
    // Properties may have been set before the record existed, so their present values are copied
    // into it before the others can see it.
    m_record->grouped = m_bGroup;
    m_record->sensorOk = m_bSensorOk;
    {
        Msk64Group& g = Msk64Group::instance();
        std::lock_guard lock(g.lock);
        g.records.push_back(m_record.get());
    }
    // The ids match the string table in the module definition at the end. The setters accept
    // either these translated texts or the fixed Russian ones.
    m_sMajority = LoadTranslatedString(3);
    m_sAll = LoadTranslatedString(4);
    m_sAmplitude = LoadTranslatedString(5);
    m_sComponents = LoadTranslatedString(6);
    return 0;
}

void CKuvMSK64Ctrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    DrawBlockFace(p, QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight));
}

// ---- properties ------------------------------------------------------------------------------

void CKuvMSK64Ctrl::SetActivate(bool v) {
    m_bActivate = v;
    SetModifiedFlag();
    if (!m_bRunning) return;
    if (v) Start();
    else Stop();
}

// Returns the edge the X filter accepted, which can differ from the value set, and 0 when the
// high-pass part is off.
float CKuvMSK64Ctrl::GetFmin() const {
    const CIirFiltrBandDouble& f = m_path.Band(0);
    return f.HasHighPass() && f.HighPass() ? float(f.HighPass()->GetParameter()) : 0.0f;
}

void CKuvMSK64Ctrl::SetFmin(float v) {
    // An infinite or NaN edge is ignored. Both edges are handed over together because the band is
    // designed as a pair, and the request is kept so that Start can design it again for the real
    // channel rate.
    if (std::isfinite(v)) {
        m_dReqLow = v;
        m_path.SetBand(m_dReqLow, m_dReqHigh);
    }
    SetModifiedFlag();
}

float CKuvMSK64Ctrl::GetFmax() const {
    const CIirFiltrBandDouble& f = m_path.Band(0);
    return f.HasLowPass() && f.LowPass() ? float(f.LowPass()->GetParameter()) : 0.0f;
}

void CKuvMSK64Ctrl::SetFmax(float v) {
    if (std::isfinite(v)) {
        m_dReqHigh = v;
        m_path.SetBand(m_dReqLow, m_dReqHigh);
    }
    SetModifiedFlag();
}

void CKuvMSK64Ctrl::SetTypePeak(const QString& v) {
    // Any text other than the amplitude choice selects the component mode, unlike
    // SetPrincipleDecision, which keeps its setting on an unknown text.
    m_bAmplitude = v == QStringLiteral("По амплитуде") || v == m_sAmplitude;
    SetModifiedFlag();
}

void CKuvMSK64Ctrl::SetGroup(bool v) {
    m_bGroup = v;
    if (m_record) {
        std::lock_guard lock(Msk64Group::instance().lock);
        m_record->grouped = v;
        // Switched on while processing: it takes part from the next second.
        if (v && m_bProcessing) m_record->started = true;
    }
    SetModifiedFlag();
}

void CKuvMSK64Ctrl::SetSensorOk(bool v) {
    const bool was = m_bSensorOk;
    m_bSensorOk = v;
    if (m_record) {
        std::lock_guard lock(Msk64Group::instance().lock);
        m_record->sensorOk = v;
    }
    // While the sensor was marked bad, Tick skipped ProcessBlock and the filters received no data.
    // The timing is therefore taken anew and the settling wait begins again.
    if (!was && m_bProcessing) ResetTiming();
    SetModifiedFlag();
}

void CKuvMSK64Ctrl::SetCorrection(std::int32_t v) {
    if (v >= 0 && v <= 10) m_nCorrection = v;
    SetModifiedFlag();
}

void CKuvMSK64Ctrl::SetStep(int k, std::int32_t v) {
    // A value outside the range leaves the threshold as it was. 0 is allowed and switches the
    // threshold off: its flags are no longer sent and it is ignored in the smallest step.
    if (v >= 0 && v <= msk64::kMaxPoints) {
        m_nStep[k] = v;
        RecomputeSmallestStep();
    }
    SetModifiedFlag();
}

// Takes the minimum over the thresholds in use: 4, 6, 2 gives 2, and 4, 0, 6 gives 4. With all
// three at 0 the result is 0, which any rating from 0 up reaches.
void CKuvMSK64Ctrl::RecomputeSmallestStep() {
    std::int32_t s = 0;
    for (std::int32_t v : m_nStep)
        if (v > 0 && (s == 0 || v < s)) s = v;
    m_nSmallestStep = s;
}

void CKuvMSK64Ctrl::SetChoiceReactionTime(std::int32_t v) {
    // Refused in run mode, since resizing would discard the seconds already collected. A new
    // length starts with all flags at 0.
    if (!m_bRunning && v > 0 && v <= kMaxReactionTime && std::size_t(v) != m_decisions.size())
        m_decisions.assign(std::size_t(v), 0);
    SetModifiedFlag();
}

void CKuvMSK64Ctrl::SetPrincipleDecision(const QString& v) {
    if (v == QStringLiteral("Мажоритарный без одного") || v == m_sMajority) m_nPrinciple = 0;
    else if (v == QStringLiteral("По всем") || v == m_sAll) m_nPrinciple = 1;
    SetModifiedFlag();
}

void CKuvMSK64Ctrl::SetBearingY(float v) {
    // NaN fails both comparisons and is ignored, as is 360 itself. A bearing of 90 degrees gives a
    // cosine of about 0 and a sine of 1.
    if (v >= 0.0f && v < 360.0f && double(v) != m_dBearing) {
        m_dBearing = v;
        const double b = m_dBearing * kPi / 180.0;
        m_dCos = std::cos(b);
        m_dSin = std::sin(b);
        m_bRotate = v != 0.0f;
    }
    SetModifiedFlag();
}

// ---- run, start and stop ---------------------------------------------------------------------

LRESULT CKuvMSK64Ctrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base class goes first, and m_bRunning is read only after it has handled the change.
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        ZeroOutputs();
        if (m_bActivate) Start();
    } else {
        Stop();
    }
    return 0;
}

// Turns the stored identifiers into positions on the connected server, so it must follow Connect.
// All three are looked up even when an earlier one fails, which leaves no stale position in
// m_chan.
bool CKuvMSK64Ctrl::ResolveChannels() {
    const std::int32_t n = m_flux->GetChannelCount();
    bool ok = true;
    for (int c = 0; c < 3; ++c) {
        m_chan[c] = -1;
        if (m_id[c] != 0) m_chan[c] = m_flux->FindChannelByIdentifier(m_id[c]);
        ok = ok && m_chan[c] >= 0 && m_chan[c] < n;
    }
    return ok;
}

// Also serves as a restart, when a channel input or the server's channel list changes. The timer
// and the processing flag are therefore dropped first, and set again only if every check passes.
// An open event window stays open, but its combined peak begins again at 0.
void CKuvMSK64Ctrl::Start() {
    if (hwnd()) KillTimer(hwnd(), kBlockTimer);
    m_bProcessing = false;
    bool ok = HasServer() && m_flux->Connect() == 0 && ResolveChannels();
    if (ok) {
        const float f = m_flux->GetChannelFrequency(m_chan[0]);
        // One block length serves all three channels, so their rates must be exactly equal. At 250
        // Hz a block holds 250 samples. Restart is given the requested edges, not those accepted
        // at an earlier rate.
        ok = std::isfinite(f) && f >= kMinRate && f <= kMaxRate && m_flux->GetChannelFrequency(m_chan[1]) == f &&
             m_flux->GetChannelFrequency(m_chan[2]) == f && m_path.Restart(kBlockSeconds * f, m_dReqLow, m_dReqHigh);
    }
    if (ok) {
        const QString unit = m_flux->GetChannelUnit(m_chan[0]);
        // The unit of channel X decides the conversion for all three axes. A unit that is neither
        // of these leaves both flags off.
        m_bG = unit == QStringLiteral("g");
        m_bVelocity = unit == QStringLiteral("м/с") || unit == QStringLiteral("m/s");
    }
    if (ok) {
        m_eventPeak = 0;
        if (m_bGroup) {
            std::lock_guard lock(Msk64Group::instance().lock);
            m_record->grouped = true;
            m_record->started = true;
            m_record->sensorOk = m_bSensorOk;
            m_record->eventPeak = 0;
        }
        ResetTiming();
        std::fill(m_decisions.begin(), m_decisions.end(), std::uint8_t(0));
        m_bDecision = false;
        RecomputeSmallestStep();
        m_bProcessing = true;
        // The timer is much faster than the blocks, but a tick handles at most one. After a delay
        // the waiting seconds are thus worked off one per tick.
        SetTimer(hwnd(), kBlockTimer, 20);
    } else if (HasServer()) {
        m_flux->Disconnect();
    }
    // Clears the outputs on success and on failure alike, so values from a previous run don't
    // remain.
    ZeroOutputs();
}

// Can be called repeatedly and before anything was started; the disconnect happens only if
// processing was on. The outputs keep their last values.
void CKuvMSK64Ctrl::Stop() {
    if (hwnd()) KillTimer(hwnd(), kBlockTimer);
    if (m_bProcessing && HasServer()) m_flux->Disconnect();
    m_bProcessing = false;
    // A stopped member leaves the group until it starts again.
    if (m_record) {
        std::lock_guard lock(Msk64Group::instance().lock);
        m_record->started = m_record->settled = false;
        m_record->currentFresh = m_record->eventFresh = false;
    }
}

double CKuvMSK64Ctrl::SettleEdge() const {
    // The lower edge the X band filter was last designed with (also when its high-pass is off).
    const CIirFiltrInternalDouble* h = m_path.Band(0).HighPass();
    return h ? h->GetParameter() : 0.0;
}

// Chooses the time of the first block and restarts the settling wait. The earliest valid channel
// time t is rounded up to a whole second and one block is added: t = 12.3 gives m_dT = 14. With a
// lower edge of 1 Hz the wait is 10 / 1 = 10 s, so m_dSettle = 24. At 0.1 Hz it would be 100 s.
bool CKuvMSK64Ctrl::ResetTiming() {
    double t = 0;
    for (int c = 0; c < 3; ++c) {
        m_flux->Poll(m_chan[c]);
        const double tc = m_flux->GetChannelTime(m_chan[c]);
        // Channels with no valid time yet are passed over, so one channel with a time is enough to
        // set the clock. Tick still waits for all three.
        if (std::isfinite(tc) && tc > 0 && (t == 0 || tc < t)) t = tc;
    }
    m_bSettled = false;
    if (m_record) {
        std::lock_guard lock(Msk64Group::instance().lock);
        m_record->settled = false;
    }
    m_bTimed = t > 0;
    if (!m_bTimed) return false;   // taken again at the first tick that sees a channel time
    m_dT = std::ceil(t) + kBlockSeconds;
    const double edge = SettleEdge();
    m_dSettle = m_dT + (edge > 0 ? 10.0 / edge : 0.0);
    return true;
}

void CKuvMSK64Ctrl::OnTimer(std::uintptr_t id) {
    if (id == kBlockTimer) Tick();
    CKuvBasicOle::OnTimer(id);
}

void CKuvMSK64Ctrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    // Events can also arrive while stopped; acting on them then would start processing that nobody
    // switched on.
    if (sourceId != kFluxId || !m_bProcessing) return;
    if (id == 1) Start();                        // the channel list changed: find the channels again
    else if (id == 3 || id == 4) ResetTiming();  // a new start or a time jump
}

void CKuvMSK64Ctrl::Tick() {
    if (!m_bProcessing || !HasServer()) return;
    if (!m_bTimed && !ResetTiming()) return;
    for (int c = 0; c < 3; ++c) {
        m_flux->Poll(m_chan[c]);
        // Written as a negated comparison so that a NaN time also counts as not yet reached.
        if (!(m_flux->GetChannelTime(m_chan[c]) >= m_dT)) return;
    }
    if (m_bSensorOk) ProcessBlock();
    // The clock moves on even when the block was skipped or its data could not be read; that
    // second is not tried again.
    m_dT += kBlockSeconds;
    // Shifts the flags one place towards the front, which frees the last slot for the next second.
    // With a length of 1 nothing is copied and the slot is simply overwritten.
    if (!m_decisions.empty()) std::copy(m_decisions.begin() + 1, m_decisions.end(), m_decisions.begin());
    // Checked after the advance, so with m_dT = 14 and m_dSettle = 24 the blocks at 14 to 24 are
    // withheld and the one at 25 is the first to be sent.
    if (!m_bSettled && m_dT > m_dSettle) {
        m_bSettled = true;
        std::lock_guard lock(Msk64Group::instance().lock);
        m_record->settled = true;
    }
}

void CKuvMSK64Ctrl::ProcessBlock() {
    const std::int32_t n = m_path.BlockLength();
    // If any channel fails to deliver, the block is abandoned before the filters, the decision
    // buffer or the group record are touched.
    for (int c = 0; c < 3; ++c)
        if (m_flux->GetChannelData(m_chan[c], 0, m_dT, n, m_path.Block(c)) != 0) return;
    msk64::BlockOptions o;
    o.g = m_bG;
    o.velocity = m_bVelocity;
    o.amplitude = m_bAmplitude;
    o.rotate = m_bRotate;
    o.cosBearing = m_dCos;
    o.sinBearing = m_dSin;
    if (!m_path.Process(o, m_peaks)) return;
    const float* axis = m_peaks.axis;
    const float combined = m_peaks.combined;
    if (m_bSettled)
        for (int c = 0; c < 3; ++c) SendFloat(6 + c, axis[c]);

    const std::int32_t r = msk64::Rating(combined, m_nCorrection);

    // The decision: the rating reached the smallest step in every second of the buffer.
    if (!m_decisions.empty()) m_decisions.back() = r >= m_nSmallestStep ? 1 : 0;
    // Every slot must be set. With a length of 3 and a strong signal from the first second, the
    // buffer reads 0 0 1, then 0 1 1, then 1 1 1, so the decision falls in the third second. A
    // single weak second undoes it for the next three.
    bool own = !m_decisions.empty();
    for (std::uint8_t d : m_decisions) own = own && d != 0;
    m_bDecision = own;

    if (!m_bGroup) {
        if (m_bSettled) SendCurrent(combined, r, m_bDecision);
    } else {
        bool complete = false, decision = false;
        float peak = 0;
        {
            Msk64Group& g = Msk64Group::instance();
            std::lock_guard lock(g.lock);
            m_record->decision = m_bDecision;
            m_record->currentPeak = combined;
            m_record->currentPoints = r;
            m_record->currentFresh = true;
            // The round completes only when this instance takes part and every participant has
            // reported since the last round. If A, B and C report in that order, A and B find it
            // incomplete, and C clears the flags and sends the result.
            complete = m_record->takesPart();
            std::vector<float> peaks;
            std::vector<std::uint8_t> decisions;
            for (const Msk64GroupRecord* rec : g.records)
                if (rec->takesPart()) {
                    complete = complete && rec->currentFresh;
                    peaks.push_back(rec->currentPeak);
                    decisions.push_back(rec->decision ? 1 : 0);
                }
            if (complete) {
                for (Msk64GroupRecord* rec : g.records)
                    if (rec->takesPart()) rec->currentFresh = false;
                // Runs under the lock on copies of the participants' values, with the principle
                // set on this instance. Peaks and decisions share the same index.
                const msk64::GroupDecision d =
                    msk64::DecideGroup(peaks.data(), decisions.data(), peaks.size(), m_nPrinciple);
                decision = d.decision;
                peak = d.peak;
            }
        }
        // Sent after the lock is released. The mutex is not recursive, so an output leading back
        // into a method that takes it would block. The group's peak is rated with this instance's
        // own correction.
        if (complete && m_bSettled) SendCurrent(peak, msk64::Rating(peak, m_nCorrection), decision);
    }

    if (!m_bEvent) return;
    {
        std::lock_guard lock(Msk64Group::instance().lock);
        for (int c = 0; c < 3; ++c) m_record->eventMax[c] = std::max(m_record->eventMax[c], axis[c]);
    }
    // A peak rated below the smallest step counts at once; a higher one only when this instance's
    // own decision is taken. With a smallest step of 2 and 3 s to decide, a single second rated 5
    // is left out of the event peak.
    if (combined > m_eventPeak && (r < m_nSmallestStep || m_bDecision)) m_eventPeak = combined;
    if (!m_bGroup) {
        if (m_bSettled) SendEvent(m_eventPeak, msk64::Rating(m_eventPeak, m_nCorrection));
        return;
    }
    bool complete = false;
    float peak = 0;
    {
        // The same round as for the current values, but with its own fresh flags, since members
        // may have their event windows open at different times. The result is simply the largest
        // event peak; no vote is needed because each member has already confirmed its own.
        Msk64Group& g = Msk64Group::instance();
        std::lock_guard lock(g.lock);
        m_record->eventPeak = m_eventPeak;
        m_record->eventFresh = true;
        complete = m_record->takesPart();
        for (const Msk64GroupRecord* rec : g.records)
            if (rec->takesPart()) {
                complete = complete && rec->eventFresh;
                peak = std::max(peak, rec->eventPeak);
            }
        if (complete)
            for (Msk64GroupRecord* rec : g.records)
                if (rec->takesPart()) rec->eventFresh = false;
    }
    if (complete && m_bSettled) SendEvent(peak, msk64::Rating(peak, m_nCorrection));
}

// ---- outputs ----------------------------------------------------------------------------------

void CKuvMSK64Ctrl::ZeroOutputs() {
    // Contact 19 is absent because it belongs to the property manager. The rating outputs 10 and
    // 15 are cleared as floats, the form in which SendEvent and SendCurrent send them.
    for (std::int32_t c : {6, 7, 8, 9, 10, 14, 15, 20, 21, 22}) SendFloat(c, 0.0f);
    for (std::int32_t c : {11, 12, 13, 16, 17, 18}) SendLong(c, 0);
}

// With thresholds 4, 6, 2, a rating of 5 and the decision taken, contacts 16, 17 and 18 receive 1,
// 0 and 1. Without the decision all three receive 0. The flag of a threshold set to 0 is not sent
// at all.
void CKuvMSK64Ctrl::SendCurrent(float peak, std::int32_t points, bool decision) {
    for (int k = 0; k < 3; ++k)
        if (m_nStep[k] > 0) SendLong(16 + k, decision && points >= m_nStep[k] ? 1 : 0);
    // Unconfirmed: the rating reached the smallest step but the decision is not taken.
    const std::int32_t type = points >= m_nSmallestStep && !decision ? VT_KUV_FLOAT_BAD : VT_KUV_FLOAT;
    // The value travels as the bit pattern of a float in an integer parameter, so the type must go
    // with it. Peak and rating carry the same type and are marked bad together.
    SendRefreshData(14, m_sHelpString, floatBits(peak), type);
    SendRefreshData(15, m_sHelpString, floatBits(float(points)), type);
}

void CKuvMSK64Ctrl::SendEvent(float peak, std::int32_t points) {
    // A peak of 0 is not sent, so the contact keeps its last value, while the rating and flags are
    // always refreshed.
    if (peak > 0) SendFloat(9, peak);
    SendFloat(10, float(points));
    for (int k = 0; k < 3; ++k)
        if (m_nStep[k] > 0) SendLong(11 + k, points >= m_nStep[k] ? 1 : 0);
}

// In a group, each axis takes the largest value among the participants, so the three numbers may
// come from different sensors. They are copied under the lock and sent after it.
void CKuvMSK64Ctrl::SendAxisMaxima() {
    float m[3] = {0, 0, 0};
    {
        Msk64Group& g = Msk64Group::instance();
        std::lock_guard lock(g.lock);
        if (m_bGroup) {
            for (const Msk64GroupRecord* rec : g.records)
                if (rec->takesPart())
                    for (int c = 0; c < 3; ++c) m[c] = std::max(m[c], rec->eventMax[c]);
        } else {
            std::copy_n(m_record->eventMax, 3, m);
        }
    }
    for (int c = 0; c < 3; ++c) SendFloat(20 + c, m[c]);
}

// Opening clears this instance's maxima and closing keeps them, yet both send. Without a group,
// opening therefore reports zeros and closing reports the finished event.
void CKuvMSK64Ctrl::SetEventWindow(bool open) {
    m_eventPeak = 0;
    m_bEvent = open;
    if (open) {
        std::lock_guard lock(Msk64Group::instance().lock);
        std::fill_n(m_record->eventMax, 3, 0.0f);
    }
    SendAxisMaxima();
}

// ---- inputs -----------------------------------------------------------------------------------

std::int32_t CKuvMSK64Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    const bool floatValue =
        parametrType == VT_KUV_FLOAT || parametrType == VT_KUV_FLOAT_BAD || parametrType == VT_KUV_FLOAT_UNCERTAIN;
    // A float arrives as its bit pattern, and negative zero has a bit set. It is therefore
    // converted before the comparison instead of testing the integer.
    const bool nonzero = floatValue ? bitsFloat(parametr) != 0.0f : parametr != 0;
    switch (pinNum) {
    case 1: case 2: case 3: {
        const int c = pinNum - 1;
        const auto& list = channelSetup().requestedChannels;
        // Only the text before the first semicolon names the channel. It is matched by identifier
        // if it is a number, or by exact name, and the first hit in the list wins: "17;x" finds
        // identifier 17 or a channel named 17.
        const QString first = helpString.section(QLatin1Char(';'), 0, 0).trimmed();
        std::int32_t pos = -1, id = 0;
        if (!first.isEmpty()) {
            bool numeric = false;
            const std::int32_t asId = first.toInt(&numeric);
            for (std::size_t i = 0; i < list.size(); ++i)
                if ((numeric && list[i].id == asId) || list[i].name == first) {
                    pos = std::int32_t(i);
                    id = list[i].id;
                    break;
                }
        }
        // This is the position in the requested list. Start replaces it with the position on the
        // server, found through the identifier. If nothing matched, the identifier is 0 and Start
        // will fail to resolve the channel.
        m_chan[c] = pos;
        m_id[c] = id;
        if (m_bRunning && m_bActivate) Start();
        else Stop();
        break;
    }
    case 4:
        SetEventWindow(nonzero);
        break;
    case 5:
        SetActivate(nonzero);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvMSK64Ctrl::OnClose() {
    // Stop comes first because it still needs the data client and the record. The record is then
    // unlisted under the lock before it is freed, and the base class closes last.
    Stop();
    if (m_flux) {
        m_flux->DestroyControl();
        m_flux.reset();
    }
    if (m_record) {
        Msk64Group& g = Msk64Group::instance();
        std::lock_guard lock(g.lock);
        g.records.erase(std::remove(g.records.begin(), g.records.end(), m_record.get()), g.records.end());
    }
    m_record.reset();
    CKuvBasicOle::OnClose();
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, on the first call. String ids 3 to 6 are the ones OnCreateComponent loads, so
    // they must stay in step.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvMSK64Ctrl>(
            "{406B9269-38C1-40A8-8B6D-D10A08C786EE}", QStringLiteral("Kuv.MSK64.1"),
            QStringLiteral("Интенсивность землетрясения по MSK-64"), 1, 0, QStringLiteral("KuvMSK64"));
        cls.miscStatus = 0x30191;
        return ::kuv::componentModule(QStringLiteral("KuvMSK64"), "{EB390061-2ADC-4D02-80E6-2411E9651A25}",
                                      std::move(cls),
                                      {{3, QStringLiteral("Мажоритарный без одного")}, {4, QStringLiteral("По всем")},
                                       {5, QStringLiteral("По амплитуде")}, {6, QStringLiteral("По компонентам")}});
    }();
    return def;
}
