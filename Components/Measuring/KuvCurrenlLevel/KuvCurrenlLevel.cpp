// Текущий уровень: puts out the current level of one data-server channel. One
// thread per module watches the server time through every instance's own
// data-server control and posts the instance a tick whenever its server time
// has moved on by more than 0.1 s; the window reads the level on the tick and
// sends it while the project runs.
#include <CDFlux.h>
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <ModuleThread.h>

#include <kuv/protocol.h>

namespace kuv {

namespace {

constexpr int kFluxId = 1001;
constexpr double kTickStep = 0.1;        // s of server time between ticks
constexpr std::uint64_t kPassMs = 100;

// One live instance as the module's thread sees it.
struct LevelClient {
    HWND owner = 0;                      // the component's window
    CDFlux* server = nullptr;            // used only during passes, under the list's lock
    double lastPosted = 0;               // server time of the last tick posted
    double serverTime = 0;               // server time of the latest pass
    std::int32_t channel = -1;
};

void levelPass(std::vector<LevelClient>& clients, std::uint64_t&) {
    for (LevelClient& c : clients) {
        if (!c.server || !c.server->isWindow()) continue;
        c.server->Poll(c.channel >= 0 ? c.channel : 0);
        c.serverTime = c.server->GetServerTime();
        if (c.serverTime - c.lastPosted > kTickStep) {
            c.lastPosted = c.serverTime;
            if (IsWindow(c.owner)) PostMessage(c.owner, WM_KUV_THREAD_TICK, 0, 0);
        }
    }
}

ModuleThread<LevelClient>& clients() {
    static ModuleThread<LevelClient> list("kuv-levelpoll", kPassMs, &levelPass);
    return list;
}

} // namespace

class CKuvCurrenlLevelCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvCurrenlLevelCtrl() override { Leave(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

private:
    void OnLevelTick();
    void Leave();

    std::unique_ptr<CDFlux> m_server;
    std::int32_t m_channel = -1;
    HWND m_listed = 0;                   // the window this instance's record carries
    bool m_reportedNoServer = false;
};

const DispatchTable& CKuvCurrenlLevelCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCurrenlLevel"), {});
    return t;
}

int CKuvCurrenlLevelCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Текущий уровень");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Текущий канал"), 0.0f, 0.5f, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Уровень"), QStringLiteral("Текущий уровень сигнала"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    m_server = std::make_unique<CDFlux>();
    if (m_server->Create(QString(), WS_VISIBLE, QRect(), hwnd(), kFluxId)) m_server->Connect();
    else ReportFluxEvent(*m_server, m_server->messageText(8));
    const double now = m_server->GetServerTime();
    m_listed = hwnd();
    clients().add(LevelClient{m_listed, m_server.get(), now, now, m_channel});
    AddPropertyManagerContact();
    return 0;
}

void CKuvCurrenlLevelCtrl::Leave() {
    if (!m_listed) return;
    const HWND owner = m_listed;
    m_listed = 0;
    // Only this instance's record goes; the last one stops and joins the thread.
    bool first = true;
    clients().removeIf([&](const LevelClient& c) {
        if (!first || c.owner != owner) return false;
        first = false;
        return true;
    });
}

void CKuvCurrenlLevelCtrl::OnClose() {
    Leave();   // no pass touches the control after this
    releaseFlux(m_server);
    CKuvBasicOle::OnClose();
}

LRESULT CKuvCurrenlLevelCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_THREAD_TICK) {
        OnLevelTick();
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvCurrenlLevelCtrl::OnLevelTick() {
    if (!m_bRunning) return;
    if (m_channel < 0) {
        SendRefreshData(2, m_sHelpString, 0, VT_KUV_FLOAT_BAD);
        return;
    }
    // A control without a window has no level: nothing goes out rather than its -101.
    if (!m_server || !m_server->isWindow()) {
        if (!m_reportedNoServer && m_server) ReportFluxEvent(*m_server, m_server->messageText(8));
        m_reportedNoServer = true;
        return;
    }
    m_reportedNoServer = false;
    SendRefreshData(2, m_sHelpString, floatBits(m_server->GetCurrentLevel(m_channel)), VT_KUV_FLOAT);
}

std::int32_t CKuvCurrenlLevelCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        SelectChannelsByName(helpString, 0);
        m_channel = PickChannel(channelSetup().requestedChannels, helpString).position;
        const HWND owner = hwnd();
        const std::int32_t channel = m_channel;
        clients().withEntries([&](std::vector<LevelClient>& list) {
            for (LevelClient& c : list)
                if (c.owner == owner) c.channel = channel;
        });
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvCurrenlLevelCtrl, "KuvCurrenlLevel", "{1C78688B-B890-4B6E-8157-65AEB6525F0C}",
                     "{97B32499-89F1-4769-AE6C-55CC40E5A2C3}", "KuvCurrenlLevelCtrl.1", "Текущий уровень", 1, 0)
