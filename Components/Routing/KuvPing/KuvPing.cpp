// Пинг: a pulse sends Count echo requests to Host on a worker thread; the
// output then goes to 1 when at least one was answered, else to 0.
#include <ComponentModule.h>
#include <Ping.h>

#include <memory>
#include <thread>

namespace kuv {

namespace {
// Posted by the ping worker as its last act (lParam: 1 answered, 0 not).
constexpr UINT WM_KUV_PING_DONE = WM_USER + 248;
} // namespace

class CKuvPingCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvPingCtrl() override { StopRun(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x10001; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Пинг");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Синхро"), QStringLiteral("Импульс для начала пинга"), 0.0f, 0.5f, CONTACT_INPUT,
                   IN_BOOL, VALUE_LONG, false, false, true);
        AddContact(2, QStringLiteral("Состояние"), QStringLiteral("Состояние пинга"), 1.0f, 0.5f, CONTACT_OUTPUT,
                   OUT_BOOL, VALUE_LONG, true, true, true);
        AddPropertyManagerContact();
        m_host = QStringLiteral("127.0.0.1");
        return 0;
    }

    void OnClose() override {
        StopRun();
        CKuvBasicOle::OnClose();
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_PING_DONE) {
            OnPingDone(l);
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1 && parametr == 1 && m_bRunning && !m_busy) StartRun();
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    QString GetHost() const { return m_host; }
    void SetHost(const QString& host) {
        m_host = host;
        SetModifiedFlag();
    }
    std::int32_t GetCount() const { return m_count; }
    void SetCount(std::int32_t count) {
        if (count > 0) m_count = count;
        SetModifiedFlag();
    }
    std::int32_t GetTimeout() const { return m_timeout; }
    void SetTimeout(std::int32_t ms) {
        if (ms >= 0) m_timeout = ms;
        SetModifiedFlag();
    }

private:
    // The run works on copies of the settings and its own CPing, which the
    // window cancels and joins before the control goes.
    void StartRun() {
        m_busy = true;
        m_ping = std::make_unique<CPing>();
        CPing* ping = m_ping.get();
        const QString host = m_host;
        const std::int32_t count = m_count;
        const std::int32_t timeout = m_timeout;
        const HWND owner = hwnd();
        m_worker = std::thread([ping, host, count, timeout, owner] {
            bool answered = false;
            for (std::int32_t i = 0; i < count && !ping->cancelled(); ++i) {
                EchoResult r;
                const std::uint32_t status = ping->Ping(host, &r, timeout) ? r.status : IP_STATUS_BAD_REQ;
                if (status == IP_STATUS_SUCCESS) answered = true;
            }
            PostMessage(owner, WM_KUV_PING_DONE, 0, answered ? 1 : 0);
        });
    }

    void JoinRun() {
        if (m_worker.joinable()) m_worker.join();
        m_ping.reset();
    }

    void StopRun() {
        if (m_ping) m_ping->Cancel();
        JoinRun();
        m_busy = false;
    }

    void OnPingDone(LPARAM answered) {
        if (!m_busy) return;   // a run that the control ended itself
        JoinRun();
        m_busy = false;
        if (m_bRunning) SendRefreshData(2, m_sHelpString, std::int32_t(answered), VT_KUV_LONG);
    }

    QString m_host = QStringLiteral("127.0.0.1");
    std::int32_t m_count = 3;
    std::int32_t m_timeout = 2000;
    bool m_busy = false;
    std::unique_ptr<CPing> m_ping;
    std::thread m_worker;
};

const DispatchTable& CKuvPingCtrl::staticDispatchTable() {
    using C = CKuvPingCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPing"), {
        property<&C::GetHost, &C::SetHost>(1, "Host").help("Имя или IP адрес")
            .persist("Имя", Variant(QStringLiteral("127.0.0.1"))),
        property<&C::GetCount, &C::SetCount>(2, "Count").help("Количество попыток"),
        property<&C::GetTimeout, &C::SetTimeout>(3, "Timeout").help("Время ожидания"),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvPing"), "{FF659F12-327D-412A-BDFF-E82332F5B922}",
            ::kuv::componentClass<kuv::CKuvPingCtrl>("{A9C1F0E2-8437-492C-ADF8-E758E094D7FE}", QStringLiteral("Kuv.PingCtrl.1"),
                                                     QStringLiteral("Пинг"), 1, 0, QStringLiteral("KuvPing")));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
