// Анализ нелинейных искажений: the front-end of the distortion program
// "harmdist". While the project runs it starts the program through a hidden
// unit-client control, sends it the analysed channel and the settings, passes
// the nine figures of each result (fundamental, THD, THD+N, SFDR, SNR, SINAD,
// ENOB, FS, ENOBFS) to its outputs, announces the program's result channel
// ("КНИ <channel>") and hands the program a file name to record into. The
// module's poll thread ticks each instance to poll its data-server control.
#include "HarmDistResult.h"

#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <DecadeMenu.h>
#include <FrontEndInputs.h>
#include <KuvFile.h>
#include <ModuleThread.h>
#include <ResultNames.h>
#include <UnitCln.h>

#include <kuv/protocol.h>

#include <QStringList>

#include <vector>

namespace kuv {

namespace harmdist {

// Ids of the two child controls. OnEvent recognises the unit client by kClientId, so Create and
// the event map must use the same one.
constexpr int kFluxId = 1000;
constexpr int kClientId = 1001;
// The timer delays the announcement of the result channel by half a second after a start or a
// change of channel.
constexpr std::uintptr_t kChannelTimer = 1;
constexpr UINT kChannelTimerMs = 500;
const QString kProgram = QStringLiteral("harmdist");
// How many frequency ranges FrequencyList asks for; the property stores an index into that list.
constexpr std::int32_t kRangeCount = 5;

// Parameter numbers of the program. The first four are sent together by SendParams; PARAM_FILE is
// sent by Record alone.
enum : std::int32_t { PARAM_CHANNEL = 0, PARAM_CALC_TYPE = 1, PARAM_RANGE = 2, PARAM_AVERAGE = 3, PARAM_FILE = 4 };

// The contacts that receive the figures, in the order of the result.
constexpr std::int32_t kFigureContacts[kFigures] = {3, 4, 7, 8, 9, 10, 11, 12, 13};

// The unit-client wrapper with the program's settings.
class CsetParamS : public CDUnitCln {
public:
    // In seconds. It is 0 until OnResetState or the property exchange gives it a value; both use 1
    // as the default.
    float m_fAverageTime = 0.0f;
    // Position in the list of requested channels, not the channel's id.
    std::int32_t m_nChannel = 0;
    QString m_sChannelName;
    // 1 is logarithmic, 0 linear. OnCreateComponent sets 0, so this initial 1 does not last beyond
    // creation.
    std::int32_t m_nCalcType = 1;
    std::int32_t m_nFreqRange = 0;
};

} // namespace harmdist

// Owns two child controls: the unit client, which runs the program and delivers its results as
// events, and the data-server control, which the poll thread's ticks keep polled. Settings live in
// the unit-client wrapper, so they can be changed while the program is not running and are sent at
// the next start.
class CKuvHarmDistCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // Covers a window that was never closed through OnClose; after OnClose the second call of
    // Leave does nothing.
    ~CKuvHarmDistCtrl() override { Leave(); }

    // The high word is the major version 3 and the low word the minor version 0, the same pair
    // that the module definition sets below.
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    void OnResetState() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override {
        // The map is built at the first event and shared by the instances; the instance is passed
        // to dispatch. Event 1 of the unit client leads to OnUnitResult.
        static const EventSinkMap<CKuvHarmDistCtrl> sinks = {
            onEvent<&CKuvHarmDistCtrl::OnUnitResult>(1, harmdist::kClientId)};
        sinks.dispatch(this, sourceId, id, params);
    }

    float GetAverageTime() const { return m_unit.m_fAverageTime; }
    void SetAverageTime(float v) {
        m_unit.m_fAverageTime = v;
        // Before a start the value is just stored, and SendParams delivers it when the run begins.
        // The range and calculation setters follow the same pattern.
        if (m_bRunning) m_unit.SetParamFloat(harmdist::PARAM_AVERAGE, v);
        SetModifiedFlag();
    }
    QString GetFreqRange() {
        const QStringList list = FrequencyList();
        // The list is rebuilt from the current channel frequency, so a stored index is checked
        // against its present length before it is used.
        if (m_unit.m_nFreqRange < 0 || m_unit.m_nFreqRange >= list.size())
            throw DispatchException(QStringLiteral("FreqRange"), E_INVALIDARG);
        return list.at(m_unit.m_nFreqRange);
    }
    void SetFreqRange(const QString& text) {
        const QStringList list = FrequencyList();
        const QString wanted = text.trimmed();
        // Text that matches no entry selects the first range and raises no error.
        std::int32_t index = 0;
        for (std::int32_t i = 0; i < list.size(); ++i)
            if (list.at(i) == wanted) {
                index = i;
                break;
            }
        m_unit.m_nFreqRange = index;
        if (m_bRunning) m_unit.SetParamLong(harmdist::PARAM_RANGE, index);
        SetModifiedFlag();
    }
    QString GetCalcType() {
        // Reading repairs the field: a value other than 0 or 1 becomes 0, so the next SendParams
        // sends a valid type too.
        if (m_unit.m_nCalcType != 0 && m_unit.m_nCalcType != 1) m_unit.m_nCalcType = 0;
        return m_unit.m_nCalcType == 1 ? m_sLogarithmic : m_sLinear;
    }
    void SetCalcType(const QString& text) {
        const QString word = text.trimmed();
        // Both sides are trimmed before comparing. Unknown text means linear, and linear also wins
        // if a translation gives both words the same text.
        m_unit.m_nCalcType = word != m_sLinear.trimmed() && word == m_sLogarithmic.trimmed() ? 1 : 0;
        if (m_bRunning) m_unit.SetParamLong(harmdist::PARAM_CALC_TYPE, m_unit.m_nCalcType);
        SetModifiedFlag();
    }
    QString GetFileName() const { return m_sFileName; }
    // Nothing is sent here; the name is used when contact 6 starts a recording.
    void SetFileName(const QString& v) {
        if (v != m_sFileName) m_sFileName = v;
        SetModifiedFlag();
    }

    void OnUnitResult();

private:
    QStringList FrequencyList();
    void SendParams();
    void PublishResultChannel();
    void Record();
    void PollServer();
    void Leave();

    harmdist::CsetParamS m_unit;
    QString m_sFileName;
    // Id sent with the result channel's name; 0 until PublishResultChannel finds a channel of that
    // name.
    std::int32_t m_nResultId = 0;
    QString m_sResultName;
    CDFlux m_server;
    QString m_sLinear, m_sLogarithmic, m_sThd;
    // Gate for the figures: they pass when it is 1. OnRunMode sets it at a start, contact 2
    // afterwards.
    std::int32_t m_nOnOff = 0;
    // The handle given to the poll thread, or 0 when this window is not in its list.
    HWND m_listed = 0;
};

const DispatchTable& CKuvHarmDistCtrl::staticDispatchTable() {
    using C = CKuvHarmDistCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvHarmDist"), {
        property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime").help("Время усреднения, с"),
        property<&C::GetFreqRange, &C::SetFreqRange>(2, "FreqRange").help("Частотный диапазон, Гц"),
        property<&C::GetCalcType, &C::SetCalcType>(3, "CalcType")
            .help("Представление расчета:Линейное;Логарифмическое (дБ);"),
        property<&C::GetFileName, &C::SetFileName>(4, "FileName").help("Имя файла для записи результатов"),
    });
    return t;
}

int CKuvHarmDistCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Анализ нелинейных искажений");
    // If creation fails, no contacts, controls or polling are set up.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение анализа нелинейных искажений"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(6, QStringLiteral("Запись"), QStringLiteral("Запись в файл"), 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    struct Output {
        std::int32_t number;
        const char* name;
        const char* description;
        float y;
        std::int32_t type, value;
    };
    // Drawn at elevenths of the height, in another order than the numbers. Contact 5 carries the
    // name and id of the result channel instead of a figure, which is why kFigureContacts steps
    // from 4 to 7 (6 is the recording input).
    static const Output outputs[] = {
        {3, "Частота", "Частота основного тона в сигнале", 1.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {4, "THD", "Значение коэффициента нелинейных искажений", 2.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {5, "Канал", "Канал нелинейных искажений", 10.0f / 11, OUT_POLYSIGNAL, VALUE_LONG},
        {7, "THD+N", "Коэффициент нелинейных искажений с шумом", 3.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {8, "SFDR", "Динамический диапазон, свободный от паразитных составляющих", 4.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {9, "SNR", "Отношение сигнал/шум", 5.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {10, "SINAD", "Отношение сигнал / шум + искажения", 6.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {11, "ENOB", "Эффективное количество бит", 7.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {12, "FS", "Остаток до полного диапазона", 8.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
        {13, "ENOBFS", "Эффективное количество бит в полном диапазоне", 9.0f / 11, OUT_SIGNAL, VALUE_FLOAT},
    };
    for (const Output& o : outputs)
        AddContact(o.number, QString::fromUtf8(o.name), QString::fromUtf8(o.description), 1.0f, o.y, CONTACT_OUTPUT,
                   o.type, o.value, true, true, true);
    AddPropertyManagerContact();

    // The translated words are kept because GetCalcType returns them and SetCalcType compares with
    // them; a change here changes which text the property accepts.
    m_sLinear = Translate(QStringLiteral("Линейное"));
    m_sLogarithmic = Translate(QStringLiteral("Логарифмическое (дБ)"));
    m_sThd = Translate(QStringLiteral("КНИ"));
    m_unit.m_nCalcType = 0;
    // Connects once the control really has a window. A failure here does not fail the component:
    // PollServer and OnClose test the window again.
    if (m_server.Create(QString(), WS_VISIBLE, QRect(), hwnd(), harmdist::kFluxId) && m_server.isWindow())
        m_server.Connect();
    // Passing this as the event sink is what brings the program's results to OnEvent. The control
    // is created without WS_VISIBLE.
    m_unit.Create(QString(), WS_CHILD, QRect(), hwnd(), harmdist::kClientId, this);
    SetQueue(10);
    // Stored before the window is added, so that Leave removes exactly the handle that was listed.
    m_listed = hwnd();
    PollWindowsThread::instance().addWindow(m_listed);
    return 0;
}

// May be called more than once: OnClose calls it and so does the destructor, and the zero handle
// makes the second call harmless.
void CKuvHarmDistCtrl::Leave() {
    if (!m_listed) return;
    // Only this window leaves the module's list; the thread ends with the last one.
    PollWindowsThread::instance().removeWindow(m_listed);
    m_listed = 0;
}

// The order matters: the timer stops and the window leaves the poll list before the controls that
// they use are destroyed. The base class closes last.
void CKuvHarmDistCtrl::OnClose() {
    KillTimer(hwnd(), harmdist::kChannelTimer);
    if (m_server.isWindow()) m_server.Disconnect();
    Leave();
    m_unit.DestroyWindow();
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

// The values are the same as the defaults in ExchangeOwnProperties; keep the two in step.
void CKuvHarmDistCtrl::OnResetState() {
    CKuvBasicOle::OnResetState();
    m_unit.m_fAverageTime = 1.0f;
    m_unit.m_nChannel = 0;
    m_unit.m_sChannelName.clear();
}

void CKuvHarmDistCtrl::ExchangeOwnProperties(PropExchange& px) {
    // When the version test fails, nothing is exchanged and the three fields keep the values they
    // have.
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Канал"), m_unit.m_nChannel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Усреднение"), m_unit.m_fAverageTime, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Имя канала"), m_unit.m_sChannelName, std::optional<QString>(QString()));
}

// The ranges follow the frequency of server channel 0, whichever channel is being analysed. Both
// property accessors call this, so text and index refer to the same kind of list.
QStringList CKuvHarmDistCtrl::FrequencyList() {
    return analyzers::DecadeFrequencyList(double(m_server.GetChannelFrequency(0)), harmdist::kRangeCount);
}

// Reads the stored settings, so a changed setting must be stored before this call. It is called
// right after the program starts.
void CKuvHarmDistCtrl::SendParams() {
    m_unit.SetParamLong(harmdist::PARAM_CHANNEL, m_unit.m_nChannel);
    m_unit.SetParamLong(harmdist::PARAM_CALC_TYPE, m_unit.m_nCalcType);
    m_unit.SetParamLong(harmdist::PARAM_RANGE, m_unit.m_nFreqRange);
    m_unit.SetParamFloat(harmdist::PARAM_AVERAGE, m_unit.m_fAverageTime);
}

LRESULT CKuvHarmDistCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base class goes first; the branch below reads m_bRunning after it has handled the
    // message.
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        // The program is started before its parameters are sent; SendParams needs a receiver.
        m_unit.StartProgram(harmdist::kProgram);
        const auto listed = std::int32_t(channelSetup().requestedChannels.size());
        // The stored position may come from a project with more channels. With four requested
        // channels 0 to 3 are kept, while 4 or -1 becomes 0; an empty list gives 0 as well.
        if (m_unit.m_nChannel >= listed || m_unit.m_nChannel < 0) m_unit.m_nChannel = 0;
        SendParams();
        m_unit.ShowProgram(0);
        // The result channel is announced when this timer fires, not during the start itself.
        SetTimer(hwnd(), harmdist::kChannelTimer, harmdist::kChannelTimerMs);
        // Unlinked, the results always pass; linked, only after an "on" has arrived.
        bool linked = false;
        for (const ContactPin& c : m_contacts)
            if (c.number == 2) linked = c.linked;
        m_nOnOff = linked ? 0 : 1;
    } else {
        // Drops an announcement still waiting, so that none is made after the stop.
        KillTimer(hwnd(), harmdist::kChannelTimer);
        m_unit.StopProgram();
    }
    return 0;
}

LRESULT CKuvHarmDistCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_POLL_TICK:
        // The tick names its window; one meant for another window is consumed without polling.
        if (w == WPARAM(hwnd())) PollServer();
        return 0;
    case WM_KUV_SERVICE_MODE:
        // Takes the low 16 bits as a signed number, so 0xFFFF becomes -1.
        m_unit.ShowProgram(std::int16_t(w));
        return 0;
    default: break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// Runs in answer to the tick message, not directly on the poll thread. The window test covers a
// server control that was not created or is already destroyed.
void CKuvHarmDistCtrl::PollServer() {
    if (!m_server.isWindow()) return;
    const auto n = std::int32_t(channelSetup().requestedChannels.size());
    // With no requested channels, channel 0 is still polled once per tick; otherwise positions 0
    // to n - 1 are.
    if (n == 0) {
        m_server.Poll(0);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) m_server.Poll(i);
}

void CKuvHarmDistCtrl::OnTimer(std::uintptr_t id) {
    if (id == harmdist::kChannelTimer) {
        // A Windows timer repeats until it is killed; stopping it first makes this a single
        // announcement per start or change of channel.
        KillTimer(hwnd(), harmdist::kChannelTimer);
        PublishResultChannel();
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvHarmDistCtrl::PublishResultChannel() {
    const auto& list = channelSetup().requestedChannels;
    // Without a chosen channel the first requested one gives its name, and the name is kept from
    // then on.
    if (m_unit.m_sChannelName.isEmpty() && !list.empty()) m_unit.m_sChannelName = list.front().name;
    m_sResultName = m_sThd + QStringLiteral(" ") + m_unit.m_sChannelName;
    // Looks for the program's own channel by its composed name: for an input named "A1" and the
    // untranslated word, that is "КНИ A1". Its id then goes out with the name on contact 5.
    for (const ChannelRequest& c : list)
        if (c.name == m_sResultName) m_nResultId = c.id;
    SendRefreshData(5, m_sResultName + QStringLiteral(";"), m_nResultId, VT_KUV_LONG);
}

void CKuvHarmDistCtrl::Record() {
    // A cancelled dialog records nothing.
    const std::optional<QString> path = analyzers::ResultFileOrAsk(*this, m_sFileName, QStringLiteral("harmanaliz.dtu"));
    // The name reaches the program when there is a path and kfCreatePath returns 0 for it;
    // otherwise no recording is requested.
    if (path && kfCreatePath(*path) == 0) m_unit.SetParamText(harmdist::PARAM_FILE, *path);
}

std::int32_t CKuvHarmDistCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: {
        // This value leaves the channel as it is; the base class still receives the call after the
        // switch.
        if (parametr == 0xFFFF) break;
        SelectChannelsByName(helpString, 0);
        // Searches the list as it stands after SelectChannelsByName, so the position found matches
        // the list that is indexed next.
        const PickedChannel picked = PickChannel(channelSetup().requestedChannels, helpString);
        // An unknown name keeps the previous channel and its name.
        if (!picked.found()) break;
        m_unit.m_nChannel = picked.position;
        m_unit.m_sChannelName = channelSetup().requestedChannels[std::size_t(picked.position)].name;
        if (m_bRunning) {
            m_unit.SetParamLong(harmdist::PARAM_CHANNEL, m_unit.m_nChannel);
            // Setting a running timer again restarts it, so several changes within half a second
            // lead to one announcement, of the last channel. When stopped, OnRunMode does both
            // steps at the next start.
            SetTimer(hwnd(), harmdist::kChannelTimer, harmdist::kChannelTimerMs);
        }
        break;
    }
    // The program is not told: it goes on calculating, and OnUnitResult holds its figures back.
    case 2: m_nOnOff = analyzers::NonzeroValue(parametr, parametrType) ? 1 : 0; break;
    case 6:
        // A zero value, or any value while stopped, starts no recording.
        if (m_bRunning && analyzers::NonzeroValue(parametr, parametrType)) Record();
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Asks for the size, reads the record into a buffer of that size, checks it and sends the figures.
// Any failed step ends the call with the outputs unchanged.
void CKuvHarmDistCtrl::OnUnitResult() {
    std::uint32_t size = 0;
    if (m_unit.GetResultSize(&size) != 0) return;
    // Tested before Reserve, so that a size reported by the program cannot cause a large
    // allocation. Nine floats take 36 bytes, far below the limit of 65536.
    if (size > harmdist::kMaxResultBytes) {
        m_unit.SkipResult();
        return;
    }
    CUnitResult result;
    if (result.Reserve(size) != 0) return;
    if (m_unit.ReadResult(&result) != 0) return;
    const std::optional<harmdist::FigureValues> figures = harmdist::FiguresOf(result, size);
    // Tested after the read, so records are still taken from the unit while the switch is off and
    // do not pile up to appear later.
    if (!figures || m_nOnOff != 1) return;
    // The index in the result picks the contact: figure 0 goes to contact 3, figure 2 to contact 7
    // and figure 8 to contact 13.
    for (std::uint32_t i = 0; i < harmdist::kFigures; ++i) SendFloat(harmdist::kFigureContacts[i], (*figures)[i]);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, at the first request. The lambda lets the version be set on the definition
    // before it becomes constant.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvHarmDist"), "{43D1FE1C-87D4-4F2D-9A49-7F005353C96B}",
            ::kuv::componentClass<kuv::CKuvHarmDistCtrl>("{BDB952B9-D95F-4D69-A0EA-38CAEE27D2F5}",
                                                         QStringLiteral("Kuv.HarmDist.1"),
                                                         QStringLiteral("Анализ нелинейных искажений"), 1, 0,
                                                         QStringLiteral("KuvHarmDist")));
        // Must match componentVersion(), which returns the same 3.0 as 0x30000.
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
