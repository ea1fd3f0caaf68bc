// Мгновенное значение: a server time on contact 2 reads the sample the chosen
// channel had at that time and sends it on contact 3. A time the channel has not
// reached yet, but within TimeWait of it, is tried again up to ten times on a
// window timer half the gap apart; a time further ahead gets the channel's newest
// sample. Requests are answered one after another in the order they came. The
// module's poll thread posts each instance a tick every 20 ms on which it polls
// its own data-server control.
#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <ModuleThread.h>

#include <kuv/protocol.h>

#include <cmath>
#include <deque>

namespace kuv {

namespace {

constexpr std::uintptr_t kWaitTimer = 1;
constexpr int kTries = 10;
// Requests kept while one waits; one more finishes the waiting one early.
constexpr std::size_t kMaxPending = 64;

} // namespace

class CKuvTimeValueCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvTimeValueCtrl() override { Leave(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float GetTimeWait() const { return float(m_timeWait); }
    void SetTimeWait(float v) {
        if (v > 0) m_timeWait = double(v);
        SetModifiedFlag();
    }

private:
    struct Request {
        double time = 0;
        bool done = false;               // the value for it has been read
    };
    void Leave();
    void Answer();
    // Reads for the request at the queue's head; false while it waits.
    bool Begin(Request& r);
    // One read at the requested time; true when the server delivered it.
    bool Try();
    void Finish(bool delivered);
    void Read(double time);

    CDFlux m_server;
    std::int32_t m_channel = 0;
    double m_requestedTime = 0;
    double m_timeWait = 0.2;
    float m_value = 0;
    std::deque<Request> m_pending;
    int m_tries = 0;
    bool m_waiting = false;
    bool m_serving = false;
    HWND m_listed = 0;
};

const DispatchTable& CKuvTimeValueCtrl::staticDispatchTable() {
    using C = CKuvTimeValueCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTimeValue"), {
        property<&C::GetTimeWait, &C::SetTimeWait>(1, "TimeWait").help("Допустимое время рассинхронизации, сек"),
    });
    return t;
}

int CKuvTimeValueCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Мгновенное значение");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Имя канала"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Время"), QStringLiteral("Время сервера"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Число(Yn)"), QStringLiteral("На выходе получаем значение"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    CreateFluxControl(m_server, hwnd());
    m_listed = hwnd();
    PollWindowsThread::instance().addWindow(m_listed);
    m_timeWait = 0.2;
    AddPropertyManagerContact();
    return 0;
}

void CKuvTimeValueCtrl::Leave() {
    if (!m_listed) return;
    PollWindowsThread::instance().removeWindow(m_listed);
    m_listed = 0;
}

void CKuvTimeValueCtrl::OnClose() {
    if (m_server.isWindow()) m_server.Disconnect();
    Leave();
    KillTimer(hwnd(), kWaitTimer);
    m_pending.clear();
    m_waiting = false;
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvTimeValueCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_POLL_TICK) {
        if (w == WPARAM(hwnd()) && m_server.isWindow()) m_server.Poll(m_channel);
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvTimeValueCtrl::Read(double time) {
    float v = 0;
    const std::int32_t r = m_server.GetChannelData(m_channel, 0, time, 1, &v);
    if (r == flux::FLUX_OK || r == flux::FLUX_PARTIAL) m_value = v;   // else the last value stands
}

bool CKuvTimeValueCtrl::Try() {
    if (m_server.isWindow()) m_server.Poll(m_channel);
    m_server.GetChannelTime(m_channel);
    if (!m_server.isWindow()) return false;
    float v = 0;
    if (m_server.GetChannelData(m_channel, 0, m_requestedTime, 1, &v) != flux::FLUX_OK) return false;
    m_value = v;
    return true;
}

bool CKuvTimeValueCtrl::Begin(Request& r) {
    m_requestedTime = r.time;
    if (m_server.isWindow()) m_server.Poll(m_channel);
    const double now = m_server.GetChannelTime(m_channel);
    if (now >= m_requestedTime) {
        Read(m_requestedTime);
    } else if (m_timeWait >= m_requestedTime - now) {
        // Half the gap between tries, in whole milliseconds.
        const auto step = UINT((m_requestedTime - now) * 500.0);
        m_tries = 0;
        if (step > 0) {
            m_waiting = true;
            SetTimer(hwnd(), kWaitTimer, step);
            return false;
        }
        bool delivered = false;
        while (!delivered && m_tries++ < kTries) delivered = Try();
        if (!delivered) m_value = 0;
    } else {
        if (!std::isfinite(m_requestedTime))
            ReportFluxEvent(m_server, QStringLiteral("время не число, значение по текущему времени канала"));
        Read(now);
    }
    r.done = true;
    return true;
}

void CKuvTimeValueCtrl::Finish(bool delivered) {
    KillTimer(hwnd(), kWaitTimer);
    m_waiting = false;
    if (!delivered) m_value = 0;
    if (!m_pending.empty()) m_pending.front().done = true;
}

void CKuvTimeValueCtrl::Answer() {
    if (m_serving) return;   // a partner answering our output: its request waits its turn
    m_serving = true;
    while (!m_pending.empty()) {
        if (!m_pending.front().done && (m_waiting || !Begin(m_pending.front()))) break;
        m_pending.pop_front();
        SendRefreshData(3, m_sHelpString, floatBits(m_value), VT_KUV_FLOAT);
    }
    m_serving = false;
}

void CKuvTimeValueCtrl::OnTimer(std::uintptr_t id) {
    if (id != kWaitTimer) {
        CKuvBasicOle::OnTimer(id);
        return;
    }
    if (!m_waiting) {
        KillTimer(hwnd(), kWaitTimer);
        return;
    }
    const bool delivered = Try();
    if (delivered || ++m_tries >= kTries) {
        Finish(delivered);
        Answer();
    }
}

std::int32_t CKuvTimeValueCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        SelectChannelsByName(helpString, 0);
        const PickedChannel picked = PickChannel(channelSetup().requestedChannels, helpString);
        if (picked.found()) m_channel = picked.position;   // else the channel stays
    } else if (pinNum == 2) {
        if (m_pending.size() >= kMaxPending && m_waiting) {
            // Too many behind the waiting one: it gets what one more try gives.
            Finish(Try());
        }
        m_pending.push_back(Request{double(bitsFloat(parametr))});
        Answer();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvTimeValue"), "{EE3CEDFD-EDBE-4F1C-B793-CA2717F70759}",
            ::kuv::componentClass<kuv::CKuvTimeValueCtrl>("{C6483309-A65E-4622-BC46-EF4437A33EFC}",
                                                          QStringLiteral("Kuv.TimeValue.1"),
                                                          QStringLiteral("Мгновенное значение"), 1, 0,
                                                          QStringLiteral("KuvTimeValue")));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
