// Время сервера: the data server's clock as one measuring channel sees it: the
// channel's time as a float and a double, the same instant as date and time
// text, the server's start as text and the server's time as an OLE date. On a
// sync pulse, or automatically on a grid of 1 / Frequency seconds of channel
// time that starts at a whole second. The data-server control is connected only
// while the project runs; one module thread posts every instance a tick every
// 20 ms of steady time.
#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <KuvTime.h>
#include <ModuleThread.h>

#include <kuv/oletime.h>
#include <kuv/protocol.h>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

constexpr int kFluxId = 1001;
constexpr std::uint64_t kTickMs = 20;
constexpr int kTextSize = 32;   // characters of a date text, its terminator included
// A late tick catches up at most this much channel time (at least ten periods);
// a longer gap, or a clock that went back, starts the grid again at a whole second.
constexpr double kCatchUpSeconds = 1.0;
constexpr int kCatchUpPeriods = 10;

struct TickEntry {
    HWND owner = 0;
};

void postTicks(std::vector<TickEntry>& entries, std::uint64_t& last) {
    const std::uint64_t now = tickCount64();
    if (now - last < kTickMs) return;   // the first pass of a thread only starts its clock
    last = now;
    for (const TickEntry& e : entries)
        if (e.owner && IsWindow(e.owner)) PostMessage(e.owner, WM_KUV_POLL_TICK, WPARAM(e.owner), 0);
}

ModuleThread<TickEntry>& ticks() {
    static ModuleThread<TickEntry> list("kuv-srvtime", kTickMs, &postTicks);
    return list;
}

} // namespace

class CKuvServerTimeCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvServerTimeCtrl() override { Leave(); }

    std::uint32_t componentVersion() const override { return 0x30001; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ApplyChannels() override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    bool GetAuto() const { return m_auto; }
    void SetAuto(bool on) {
        const bool was = m_auto;
        m_auto = on;
        if (on && !was && m_bRunning && m_connected) SetBase(m_server.GetChannelTime(m_channel));
        SetModifiedFlag();
    }
    std::int32_t GetFrequency() const { return m_frequency; }
    void SetFrequency(std::int32_t f) {
        m_frequency = f <= 0 ? 1 : std::min(f, std::int32_t(1000));
        m_period = 1.0 / double(m_frequency);
        // The grid goes on from the last output at the new period.
        m_base = m_nextTime;
        m_step = 0;
        SetModifiedFlag();
    }
    void OnChannelSetChanged(std::int32_t) {
        if (m_connected) m_channel = m_server.FindChannelByIdentifier(m_channelId);
    }

private:
    void Leave();
    void Select(const QString& text, bool always);
    // The whole-second base: channel time truncated toward zero, the grid's start.
    void SetBase(double channelTime);
    void OnPollTick();
    void SendTimes(double t);
    // The server's start as a local OLE date, plus offset seconds.
    double StartDate(double offset);
    QString DateText(double date);

    CDFlux m_server;
    bool m_connected = false;
    std::int32_t m_channel = -1;
    std::int32_t m_channelId = 0;
    double m_channelTime = 0;
    double m_nextTime = 0;               // the instant of the last automatic output
    double m_base = 0;                   // the grid: m_base + k * m_period
    std::int64_t m_step = 0;             // k of m_nextTime
    bool m_auto = false;
    std::int32_t m_frequency = 1;
    double m_period = 1.0;
    QString m_channelText;
    QString m_timeText, m_startText;     // what the text records of contacts 7 and 8 point to
    ValueRecord m_timeRecord, m_startRecord;
    HWND m_listed = 0;
};

const DispatchTable& CKuvServerTimeCtrl::staticDispatchTable() {
    using C = CKuvServerTimeCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvServerTime"), {
        property<&C::GetAuto, &C::SetAuto>(1, "Auto").help("Автоматический опрос времени"),
        property<&C::GetFrequency, &C::SetFrequency>(2, "Frequency").help("Частота автоопроса, Гц"),
    });
    return t;
}

int CKuvServerTimeCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Время сервера");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Имя измерительного канала"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, VT_KUV_TEXT2, false, false, true);
    AddContact(2, QStringLiteral("Синхро"), QStringLiteral("Синхронизация вывода времени по каналу"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Время"), QStringLiteral("Время по измерительному каналу, сек"), 1.0f, 1.0f / 6.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    AddContact(5, QStringLiteral("Старт"), QStringLiteral("Синхронизация вывода времени старта сервера"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(6, QStringLiteral("Время"), QStringLiteral("Время по измерительному каналу, сек"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_DOUBLE, VT_KUV_DOUBLE, true, true, true);
    AddContact(7, QStringLiteral("Время"), QStringLiteral("Дата и время по измерительному каналу"), 1.0f, 2.0f / 3.0f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddContact(8, QStringLiteral("Т старта"), QStringLiteral("Дата и время старта сервера"), 1.0f, 5.0f / 6.0f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddContact(9, QStringLiteral("Время сервера"), QStringLiteral("Текущее время сервера в формате DATE"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_DOUBLE, VT_KUV_DOUBLE, true, true, true);
    if (!m_server.Create(QString(), WS_VISIBLE, QRect(), hwnd(), kFluxId, this))
        ReportFluxEvent(m_server, m_server.messageText(8));
    m_listed = hwnd();
    ticks().add(TickEntry{m_listed});
    m_timeRecord = ValueRecord::text(&m_timeText);
    m_startRecord = ValueRecord::text(&m_startText);
    return 0;
}

void CKuvServerTimeCtrl::Leave() {
    if (!m_listed) return;
    const HWND owner = m_listed;
    m_listed = 0;
    bool first = true;
    ticks().removeIf([&](const TickEntry& e) {
        if (!first || e.owner != owner) return false;
        first = false;
        return true;
    });
}

void CKuvServerTimeCtrl::OnClose() {
    Leave();
    m_connected = false;
    if (m_server.isWindow()) m_server.Disconnect();
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

void CKuvServerTimeCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    static const EventSinkMap<CKuvServerTimeCtrl> sinks = {
        onEvent<&CKuvServerTimeCtrl::OnChannelSetChanged>(1, kFluxId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

LRESULT CKuvServerTimeCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_POLL_TICK) {
        if (m_connected && w == WPARAM(hwnd())) OnPollTick();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvServerTimeCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        const std::int32_t r = m_server.Connect();
        m_connected = r == flux::FLUX_OK;
        if (!m_connected) ReportFluxError(m_server, r, hwnd());
        m_server.GetChannelIdentifier(m_channel, &m_channelId);
        SetBase(m_server.GetChannelTime(m_channel));
    } else {
        m_connected = false;
        if (m_server.isWindow()) m_server.Disconnect();
    }
    return 0;
}

void CKuvServerTimeCtrl::SetBase(double channelTime) {
    // A time that is not a number (or beyond any clock) leaves the grid where it is.
    if (!(std::fabs(channelTime) < 1e15)) return;
    m_base = std::trunc(channelTime);
    m_step = 0;
    m_channelTime = m_nextTime = m_base;
}

void CKuvServerTimeCtrl::Select(const QString& text, bool always) {
    m_channelText = text;
    SelectChannelsByName(text, 0);
    if (selectedChannels().empty()) {
        m_channel = -1;
        return;
    }
    const PickedChannel picked = PickChannel(channelSetup().requestedChannels, text);
    if (!picked.found()) return;   // the channel stays
    m_channel = picked.position;
    if (always || m_connected) {
        m_server.GetChannelIdentifier(m_channel, &m_channelId);
        SetBase(m_server.GetChannelTime(m_channel));
    }
}

void CKuvServerTimeCtrl::ApplyChannels() {
    Select(m_channelText, true);
    CKuvBasicOle::ApplyChannels();
}

void CKuvServerTimeCtrl::OnPollTick() {
    if (m_channel < 0) {
        if (m_server.isWindow()) m_server.Poll(0);
        return;
    }
    m_server.Poll(m_channel);
    if (!m_auto) return;
    const double t = m_server.GetChannelTime(m_channel);
    m_channelTime = t;
    if (!std::isfinite(t)) return;
    const double span = std::max(kCatchUpSeconds, kCatchUpPeriods * m_period);
    if (t < m_nextTime || t - m_nextTime > span) {
        SetBase(t);
        m_channelTime = t;
    }
    // One output per grid instant passed, each for its own instant; bounded by the span.
    const std::int64_t most = std::int64_t(span / m_period) + 2;
    for (std::int64_t n = 0; n < most; ++n) {
        const double due = m_base + double(m_step + 1) * m_period;
        if (!(t >= due)) break;
        ++m_step;
        m_nextTime = due;
        SendTimes(due);
    }
}

double CKuvServerTimeCtrl::StartDate(double offset) {
    const double start = m_server.GetStartTime();
    double date = 0;
    if (std::fabs(start) < 1e15) {
        bool ok = false;
        const LocalTimeFields f = localFieldsFromUnix(std::int64_t(start), &ok);
        if (ok) date = oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, double(f.second));
    }
    return date + offset / 86400.0;
}

QString CKuvServerTimeCtrl::DateText(double date) {
    QChar buffer[kTextSize];
    const double resolution = 1.0 / double(m_server.GetChannelFrequency(m_channel));
    if (CKuvTime(date).ConvertToString(buffer, kTextSize, resolution, nullptr, false) != 0) return QString();
    return QString(buffer);
}

void CKuvServerTimeCtrl::SendTimes(double t) {
    SendRefreshData(3, m_sHelpString, floatBits(float(t)), VT_KUV_FLOAT);
    SendDoubleToLinks(6, m_sHelpString, t);
    const double start = StartDate(0);
    SendDoubleToLinks(9, m_sHelpString, m_server.GetServerTime() / 86400.0 + start);
    m_timeText = DateText(start + t / 86400.0);
    SendRefreshDataU(7, m_sHelpString, &m_timeRecord);
}

std::int32_t CKuvServerTimeCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        Select(helpString, false);
    } else if (pinNum == 2) {
        if (!m_auto && parametrType == VT_KUV_LONG && parametr == 1 && m_channel >= 0 && m_connected) {
            m_channelTime = m_server.GetChannelTime(m_channel);
            SendTimes(m_channelTime);
        }
    } else if (pinNum == 5) {
        if (parametr == 1 && m_connected) {
            m_startText = DateText(StartDate(0));
            SendRefreshDataU(8, m_sHelpString, &m_startRecord);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvServerTime"), "{DA03EDE5-C847-42DB-A987-B36668A623B3}",
            ::kuv::componentClass<kuv::CKuvServerTimeCtrl>("{A07B28A1-10BB-4922-9ED7-1165004527AA}",
                                                           QStringLiteral("Kuv.ServerTime.1"),
                                                           QStringLiteral("Время сервера"), 1, 0,
                                                           QStringLiteral("KuvServerTime")));
        d.libMajor = 3;
        d.libMinor = 1;
        return d;
    }();
    return def;
}
