// Опрос параметров канала: reports what the data server knows about one
// channel (server and channel time, rate, unit, limits, reference, offset,
// information file, sensitivity, names, three quality figures) on request or,
// automatically, once per second of channel time, and on output 13 whether the
// channel's time still runs. One module thread posts every instance a tick each
// second; each instance has its own thread that keeps every channel of its
// data-server control polled. Closing an instance ends only its own share.
#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <ModuleThread.h>

#include <kuv/protocol.h>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

constexpr std::uint64_t kSurveyMs = 1000;
constexpr std::uint64_t kChannelPollMs = 100;
constexpr std::int32_t kMaxPolledChannels = 4096;   // a channel count from the server is bounded

struct SurveyEntry {
    HWND owner = 0;
};

// Runs on the module thread and posts instead of sending, so it does not wait for any window and
// the survey itself runs on the window's own thread. The clock is set to the present time, not
// advanced by one period, so a late pass causes no burst: after a post at 6010 ms the next comes
// at 7010 or later.
void postSurveyTicks(std::vector<SurveyEntry>& entries, std::uint64_t& last) {
    const std::uint64_t now = tickCount64();
    if (now - last < kSurveyMs) return;   // the first pass of a thread only starts its clock
    last = now;
    for (const SurveyEntry& e : entries)
        if (e.owner && IsWindow(e.owner)) PostMessage(e.owner, WM_KUV_POLL_TICK, WPARAM(e.owner), 0);
}

// Created on first use and shared by the instances of the module, unlike the channel poll, which
// is a member of each instance.
ModuleThread<SurveyEntry>& surveyList() {
    static ModuleThread<SurveyEntry> list("kuv-chansurvey", kSurveyMs, &postSurveyTicks);
    return list;
}

// The pointer does not own the control. It points to the instance's m_server, so the entry must be
// removed before that control is destroyed.
struct PolledServer {
    HWND owner = 0;
    CDFlux* server = nullptr;            // used only during passes, under the thread's lock
};

// The clock argument is unused: every pass polls. Of 5000 reported channels, 0 to 4095 are polled,
// and a negative count polls none. The window is checked again before each channel, as it can
// vanish during the loop.
void pollAllChannels(std::vector<PolledServer>& entries, std::uint64_t&) {
    for (const PolledServer& e : entries) {
        if (!e.server) continue;
        const std::int32_t count = std::min(e.server->GetChannelCount(), kMaxPolledChannels);
        for (std::int32_t i = 0; i < count && e.server->isWindow(); ++i) e.server->Poll(i);
    }
}

} // namespace

// Two threads are involved. The poll thread uses m_server alone, while the remaining state is
// changed on the window's thread, which receives the survey ticks as messages. Every survey goes
// through Survey, whether a tick, an input or the Synchro method asks for it.
class CKuvChanActivityCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvChanActivityCtrl() : m_channelPoll("kuv-chanpoll", kChannelPollMs, &pollAllChannels) {}
    // Covers an instance destroyed without OnClose. After OnClose it does nothing, since m_listed
    // is already 0.
    ~CKuvChanActivityCtrl() override { Leave(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetWorkingTime() { return float(m_workingTime); }
    float GetChannelTime() { return float(m_channelTime); }
    QString GetSynchroType() {
        if (m_synchroType != 0 && m_synchroType != 1) m_synchroType = 0;
        return m_synchroType == 1 ? m_textAuto : m_textOnRequest;
    }
    // Any text other than the translated automatic one selects the mode on request.
    void SetSynchroType(const QString& text) {
        m_synchroType = text == m_textAuto ? 1 : 0;
        InvalidateRect(hwnd());
        SetModifiedFlag();
    }
    float GetTimeout() const { return float(m_timeout); }
    void SetTimeout(float v) {
        m_timeout = double(v);
        SetModifiedFlag();
    }
    void Synchro() {
        if (m_bRunning) Survey();
    }

private:
    void Leave();
    void ResolveChannel();
    void Survey();
    void OnSurveyTick();
    void SendStatus(std::int32_t running) { SendRefreshData(13, m_sHelpString, running, VT_KUV_LONG); }
    // The record holds a pointer to the text, so the text must be a member that outlives the call;
    // a local string would leave the record dangling.
    void SendTextRecord(std::int32_t contact, QString& text, ValueRecord& record, const QString& value) {
        text = value;
        record = ValueRecord::text(&text);
        SendRefreshDataU(contact, m_sHelpString, &record);
    }

    CDFlux m_server;
    // Position of the channel in the server's list, or -1 while none is selected.
    std::int32_t m_channel = -1;
    QString m_channelName;
    // m_lastTime is the channel time that the next tick is compared with. m_idleSeconds counts
    // ticks without a full second of progress, not measured time.
    double m_channelTime = 0, m_lastTime = 0, m_workingTime = 0, m_idleSeconds = 0;
    std::int32_t m_synchroType = 0;
    double m_timeout = 5.0;
    float m_frequency = 0, m_maxLevel = 0, m_minLevel = 0, m_reference = 0, m_offset = 0, m_sensitivity = 0;
    QString m_unit, m_infoFile, m_groupName, m_name;
    std::int32_t m_status = 0;
    // The texts the records of contacts 6, 11, 14 and 15 point to while they go out.
    QString m_text6, m_text11, m_text14, m_text15;
    ValueRecord m_record6, m_record11, m_record14, m_record15;
    QString m_textOnRequest = QStringLiteral("По запросу");
    QString m_textAuto = QStringLiteral("Авто (1 с)");
    ModuleThread<PolledServer> m_channelPoll;   // this instance's own channel poll
    // The window under which both thread lists know this instance; 0 means it is in neither.
    HWND m_listed = 0;
};

const DispatchTable& CKuvChanActivityCtrl::staticDispatchTable() {
    using C = CKuvChanActivityCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvChanActivity"), {
        method<&C::GetWorkingTime>(1, QStringLiteral("Время работы KuvServer"))
            .libname(QStringLiteral("GetWorkingTime")).help(QStringLiteral("Глобальное время KuvServer, с")),
        method<&C::GetChannelTime>(2, QStringLiteral("Время по каналу"))
            .libname(QStringLiteral("GetChannelTime")).help(QStringLiteral("Текущее время по каналу, с")),
        property<&C::GetSynchroType, &C::SetSynchroType>(3, "SynchroType")
            .help(QStringLiteral("Тип выдачи информации:По запросу;Авто (1 с);")),
        property<&C::GetTimeout, &C::SetTimeout>(4, "Timeout")
            .help(QStringLiteral("Время, по истечению которого выдается статус канала, когда время по нему не течет, с")),
        method<&C::Synchro>(5, QStringLiteral("Обновить данные по каналу"))
            .libname(QStringLiteral("Synchro")).help(QStringLiteral("Обновить данные по каналу")),
    });
    return t;
}

int CKuvChanActivityCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Опрос параметров канала");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Импульс"), QStringLiteral("Синхронизация"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    struct Output {
        const char16_t* name;
        const char16_t* description;
        std::int32_t type, kind;
    };
    static const Output outputs[] = {
        {u"T общее", u"Общее время", OUT_SIGNAL, VALUE_FLOAT},
        {u"T канала", u"Время канала", OUT_SIGNAL, VALUE_FLOAT},
        {u"Частота", u"Частота дискретизации по каналу", OUT_SIGNAL, VALUE_FLOAT},
        {u"Ед. измер.", u"Единица измерения канала", OUT_STRING, VALUE_TEXT},
        {u"Макс. ур.", u"Максимально допустимый уровень по каналу", OUT_SIGNAL, VALUE_FLOAT},
        {u"Мин. ур.", u"Минимально допустимый уровень по каналу", OUT_SIGNAL, VALUE_FLOAT},
        {u"Опора", u"Значение опоры для расчета уровней в децибелах для канала", OUT_SIGNAL, VALUE_FLOAT},
        {u"Смещ.", u"Смещение постоянной составляющей в канале", OUT_SIGNAL, VALUE_FLOAT},
        {u"Файл",
         u"Имя файла, в котором может храниться пользовательская информация о канале, например, частотно-зависимые "
         u"поправки АЧХ тракта",
         OUT_STRING, VALUE_TEXT},
        {u"Чувствит.", u"Чувствительность преобразования канала", OUT_SIGNAL, VALUE_FLOAT},
        {u"Статус", u"Работает ли канал", OUT_BOOL, VALUE_LONG},
        {u"Название", u"Название канала в сервере", OUT_STRING, VALUE_TEXT},
        {u"Гр. имя", u"Групповое имя канала в сервере", OUT_STRING, VALUE_TEXT},
        {u"Data Q", u"Качество данных", OUT_SIGNAL, VALUE_FLOAT},
        {u"Power Q", u"Качество питания", OUT_SIGNAL, VALUE_FLOAT},
        {u"Synchro Q", u"Качество синхронизации", OUT_SIGNAL, VALUE_FLOAT},
    };
    // The outputs are numbered 3 to 18 in table order, and Survey and SendStatus use these numbers
    // as literals, so a new entry belongs at the end. The divisor 17 spreads the sixteen outputs
    // evenly, from 1/17 to 16/17 of the height; adding one means changing it too.
    std::int32_t number = 3;
    for (const Output& o : outputs) {
        AddContact(number, QString::fromUtf16(o.name), QString::fromUtf16(o.description), 1.0f,
                   float(number - 2) / 17.0f, CONTACT_OUTPUT, o.type, o.kind, true, true, true);
        ++number;
    }
    AddPropertyManagerContact();
    // GetSynchroType returns these texts and SetSynchroType compares with them, so both sides must
    // use the translated form.
    m_textOnRequest = Translate(QStringLiteral("По запросу"));
    m_textAuto = Translate(QStringLiteral("Авто (1 с)"));
    m_record6 = ValueRecord::text(&m_text6);
    m_record11 = ValueRecord::text(&m_text11);
    m_record14 = ValueRecord::text(&m_text14);
    m_record15 = ValueRecord::text(&m_text15);
    // The control has to exist before it is handed to the poll thread, which may use it as soon as
    // it is added.
    CreateFluxControl(m_server, hwnd());
    m_listed = hwnd();
    surveyList().add(SurveyEntry{m_listed});
    m_channelPoll.add(PolledServer{m_listed, &m_server});
    return 0;
}

void CKuvChanActivityCtrl::Leave() {
    if (!m_listed) return;
    const HWND owner = m_listed;
    // Cleared before the removals, so a second call returns at once.
    m_listed = 0;
    surveyList().remove(owner);   // the last instance stops and joins the tick thread
    m_channelPoll.remove(owner);  // joined: no pass touches the control after this
}

// The order matters: Leave joins the poll thread before the control is destroyed, otherwise a pass
// could still be calling into it. The base closes last.
void CKuvChanActivityCtrl::OnClose() {
    if (m_server.isWindow()) m_server.Disconnect();
    Leave();
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

// Each property has its own version threshold. Data older than 0x10002 holds no timeout, and
// m_timeout then keeps the value it has, 5 seconds in a new instance.
void CKuvChanActivityCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (versionsReach(0x10001))
        px.exchange(QStringLiteral("Тип выдачи информации"), m_synchroType, std::optional<std::int32_t>(0));
    if (versionsReach(0x10002)) px.exchange(QStringLiteral("Таймаут"), m_timeout, std::optional<double>(5.0));
}

LRESULT CKuvChanActivityCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_POLL_TICK) {
        // The tick carries the window it was meant for; one with another handle is dropped.
        if (w == WPARAM(hwnd())) OnSurveyTick();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvChanActivityCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Cleared on starting and on stopping. With m_lastTime at 0, the first automatic tick of a run
    // surveys at once if the channel time has reached 1 second.
    m_channelTime = m_lastTime = m_workingTime = m_idleSeconds = 0;
    return 0;
}

// Looks the channel up by name before each use, because its position can change when the channel
// list does. An empty selection clears the channel, but a name that is not found leaves the last
// position and name in place.
void CKuvChanActivityCtrl::ResolveChannel() {
    if (selectedChannels().empty()) {
        m_channel = -1;
        m_channelName.clear();
        return;
    }
    const PickedChannel picked =
        PickChannelByName(channelSetup().requestedChannels, selectedChannels().front().name, NameMatch::Exact);
    if (!picked.found()) return;   // both keep their values
    m_channel = picked.position;
    m_channelName = picked.name;
}

void CKuvChanActivityCtrl::Survey() {
    ResolveChannel();
    if (m_channel < 0) return;
    const std::int32_t count = m_server.GetChannelCount();
    // A position kept from an earlier lookup may lie beyond the present list, so it is checked
    // before the server is asked.
    if (!(m_channel < count)) return;
    // In automatic mode OnSurveyTick has already set the time to a whole second, which a fresh
    // reading here would overwrite.
    if (m_synchroType == 0) m_channelTime = m_server.GetChannelTime(m_channel);
    m_workingTime = m_server.GetServerTime();
    m_frequency = m_server.GetChannelFrequency(m_channel);
    m_unit = m_server.GetChannelUnit(m_channel);
    m_name = m_server.GetChannelName(m_channel);
    m_maxLevel = m_server.GetChannelMaxLevel(m_channel);
    m_minLevel = m_server.GetChannelMinLevel(m_channel);
    m_reference = m_server.GetChannelReference(m_channel);
    m_offset = m_server.GetChannelOffset(m_channel);
    m_infoFile = m_server.GetChannelInfoFile(m_channel);
    m_sensitivity = m_server.GetChannelSensitivity(m_channel);
    m_groupName = m_server.GetChannelGroupName(m_channel);
    m_status = m_server.GetChannelStatus(m_channel);

    // Sending starts after all values have been read. Output 13 is not among them; it is sent by
    // OnSurveyTick.
    SendFloat(3, float(m_workingTime));
    SendFloat(4, float(m_channelTime));
    SendFloat(5, m_frequency);
    SendTextRecord(6, m_text6, m_record6, m_unit);
    SendFloat(7, m_maxLevel);
    SendFloat(8, m_minLevel);
    SendFloat(9, m_reference);
    SendFloat(10, m_offset);
    SendTextRecord(11, m_text11, m_record11, m_infoFile);
    SendFloat(12, m_sensitivity);
    SendTextRecord(14, m_text14, m_record14, m_name);
    SendTextRecord(15, m_text15, m_record15, m_groupName);
    // Three two-bit figures from 0 to 3 are cut out of the status; bits 2 and 3 are not used. A
    // status of 0xB6 (10 11 01 10) gives 2 on output 16, 3 on output 17 and 2 on output 18.
    SendFloat(16, float((m_status >> 6) & 3));
    SendFloat(17, float((m_status >> 4) & 3));
    SendFloat(18, float(m_status & 3));
}

// A stopped block reports 0 on every tick. A running one reports the status in automatic mode
// alone; on request, output 13 gets nothing from here.
void CKuvChanActivityCtrl::OnSurveyTick() {
    if (!m_bRunning) {
        SendStatus(0);
        return;
    }
    ResolveChannel();
    if (m_synchroType != 1 || m_channel == -1) return;
    const double t = m_server.GetChannelTime(m_channel);
    m_channelTime = t;
    // Also catches a switch to a channel whose time is behind the previous one's, as m_lastTime is
    // kept when the channel changes. Counting restarts from the new time without a survey.
    if (t < m_lastTime) {   // the channel's clock went back
        SendStatus(1);
        m_lastTime = t;
        m_idleSeconds = 0;
    } else if (t - m_lastTime >= 1.0) {
        // Rounding down keeps the steps on whole seconds. After a survey at 12.3 the mark is 12,
        // so a tick at 13.2 surveys again; with 12.3 as the mark it would count as idle. A jump
        // from 12 to 20.7 gives one survey, at 20.
        m_channelTime = m_lastTime = std::floor(t);
        Survey();
        m_idleSeconds = 0;
        SendStatus(1);
    } else {
        // A tick counts as idle even if the time moved by less than a second. With a timeout of 5,
        // the fifth such tick in a row sends 0, and so does each later one until a full second has
        // passed on the channel or its time goes back.
        m_idleSeconds += 1;
        if (m_idleSeconds >= m_timeout) SendStatus(0);
    }
}

std::int32_t CKuvChanActivityCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    // The times belong to the previous channel and are cleared first. The selection must be made
    // before Survey, which resolves the channel from it. This survey runs even while the block is
    // stopped, unlike the one in Synchro.
    if (pinNum == 1) {
        m_workingTime = 0;
        m_channelTime = 0;
        SelectChannelsByName(helpString, 0);
        Survey();
    } else if (pinNum == 2) {
        // Only the value 1 triggers a survey, and in automatic mode the pulse is ignored because
        // the ticks do the work.
        if (parametr == 1 && m_synchroType == 0) Survey();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // The lambda runs once, on the first call, so later calls return the same finished definition.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvChanActivity"), "{8B5F8A43-A144-476C-AC3B-F1D00FA4B48F}",
            ::kuv::componentClass<kuv::CKuvChanActivityCtrl>("{B6B6173E-4166-47F1-BFCE-9AB8300DB07F}",
                                                             QStringLiteral("Kuv.ChanActivity.1"),
                                                             QStringLiteral("Опрос параметров канала"), 1, 0,
                                                             QStringLiteral("KuvChanActivity")));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
