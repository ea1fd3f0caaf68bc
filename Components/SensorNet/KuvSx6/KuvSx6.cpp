// Управление сетевыми устройствами: switches one network management device of
// the sensor network on or off through its record in the device server's
// network table and reports the state the server gives back. While the project
// runs a worker looks every 100 ms; it also asks the server to refresh the table
// when the mailbox has been idle for more than 30 passes (a bounded wait). Only
// the operate-view instance runs the worker (one writer per device). A server
// that was not there at creation is looked for again at each run start.
#include <ComponentModule.h>
#include <SensorDevice.h>
#include <SensorNet.h>

#include <atomic>

namespace kuv {

using namespace sensornet;

class CKuvSx6Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::uint64_t kPassMs = 100;
    static constexpr int kIdlePasses = 30;

    CKuvSx6Ctrl() { m_mem.open(); }
    ~CKuvSx6Ctrl() override {
        m_worker.stop();
        m_mem.close();
    }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Управление сетевыми устройствами");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Вкл/выкл"), QStringLiteral("Управление состоянием устройства"), 0.0f, 0.5f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
        AddContact(2, QStringLiteral("Статус"), QStringLiteral("Состояние устройства"), 1.0f, 0.5f, CONTACT_OUTPUT,
                   OUT_BOOL, VALUE_LONG, false, false, true);
        return 0;
    }

    void OnClose() override {
        m_worker.stop();
        CKuvBasicOle::OnClose();
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        if (m_bRunning) {
            // One instance per device writes: the design view's; an operator twin stays silent.
            if (m_bOperateView) return 0;
            m_worker.stop();
            if (!m_mem.isOpen()) m_mem.open();
            m_initialDone = false;
            m_worker.start("kuvsx6", [this] { Loop(); });
        } else {
            m_worker.stop();
        }
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) {
            m_requested = parametr != 0;
            m_pending = true;
        }
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

    QString GetSerialNumber() const { return QString::fromStdString(formatSerial(m_serial.load())); }
    void SetSerialNumber(const QString& text) {
        if (const auto v = parseSerial(text.toStdString())) m_serial = *v;
        SetModifiedFlag();
    }
    bool GetState() const { return m_requested.load(); }
    void SetState(bool v) {
        m_requested = v;
        if (m_bRunning) m_pending = true;
        SetModifiedFlag();
    }

private:
    void Loop() {
        int passes = 0;
        do {
            // A refresh of the network table once the mailbox has been idle a while.
            if (m_mem.mailboxRequest() == kRequestIdle && ++passes > kIdlePasses) {
                if (m_mem.refreshNetTable(m_worker.sleeper()) == MailboxStatus::Interrupted) break;
                passes = 0;
            }
            const std::uint64_t serial = m_serial.load();
            const int i = serial != 0 ? m_mem.findNetDevice(serial) : -1;
            if (i < 0) {
                m_initialDone = false;
                continue;
            }
            const std::int32_t state = m_mem.netDevice(i).state;
            if (state != m_lastSent.load()) {
                m_lastSent = state;
                SendRefreshData(2, m_sHelpString, state, VT_KUV_LONG);
            }
            if (!m_initialDone) {
                m_pending = false;
                m_mem.setRequestedState(i, m_requested.load() ? 1 : 0);
                m_initialDone = true;
            } else if (m_pending.exchange(false)) {
                m_mem.setRequestedState(i, m_requested.load() ? 1 : 0);
            }
        } while (m_worker.sleep(kPassMs));
    }

    SensorNetMemory m_mem;
    std::atomic<std::uint64_t> m_serial{0};
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_pending{false};
    bool m_initialDone = false;                  // the worker's
    std::atomic<std::int32_t> m_lastSent{-1};    // kept over stop and restart
    DeviceWorker m_worker;
};

const DispatchTable& CKuvSx6Ctrl::staticDispatchTable() {
    using C = CKuvSx6Ctrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSx6"), {
        property<&C::GetSerialNumber, &C::SetSerialNumber>(1, "SerialNumber").help("Серийный номер устройства"),
        property<&C::GetState, &C::SetState>(2, "State").help("Состояние устройства"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSx6Ctrl, "KuvSx6", "{D8F3751C-2527-4F95-BF78-9D2F1CA69F10}", "{CC258656-7CF8-4143-BAA3-BB4144C8BBF0}", "Kuv.Sx6.1", "Управление сетевыми устройствами", 1, 0)
