// Источник питания PSH-3610: SCPI over a line device. At run start one line
// carries every setting; then, every 100 ms of steady time, one line goes out:
// the command waiting in the pending slot or, when no status query is
// outstanding, the seven-part status query, whose answers come back one line
// each on the device's reader thread. The measured voltage and current go to
// the window thread as posted values and out on contacts 4 and 5. A status
// query unanswered for more than 5 s is given up. At stop the output is
// switched off and the port closed.
#include <ComPortDevice.h>
#include <ComponentModule.h>
#include <MeterReplies.h>
#include <PollingFrame.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>

namespace kuv {

namespace {

// A measured value from the reader thread: wParam the contact, lParam the float's bits.
constexpr UINT WM_KUV_PSH_VALUE = WM_USER + 301;

constexpr std::int32_t kBaudRates[] = {1200, 2400, 4800, 9600};
constexpr std::uint64_t kTickMs = 100;
constexpr std::uint64_t kWatchdogMs = 5000;

const char* const kStatusQuery =
    ":chan1:meas:volt?;:chan1:meas:curr?;:chan1:curr?;:chan1:volt?;:chan1:prot:curr?;:chan:prot:volt?;:outp:stat?\n";

} // namespace

class CKuvPSH3610Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvPSH3610Ctrl();
    ~CKuvPSH3610Ctrl() override { EndWorker(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    std::int32_t GetPortNumber() const { return m_portNumber; }
    void SetPortNumber(std::int32_t v);
    std::int32_t GetBaudRate() const { return m_baudRate; }
    void SetBaudRate(std::int32_t v);
    float GetVoltage() const { return m_voltage.load(); }
    void SetVoltage(float v);
    float GetCurrent() const { return m_current.load(); }
    void SetCurrent(float v);
    float GetOVPValue() const { return m_ovp.load(); }
    void SetOVPValue(float v);
    bool GetOCPStatus() const { return m_ocp.load(); }
    void SetOCPStatus(bool v);
    bool GetOutputStatus() const { return m_output.load(); }
    void SetOutputStatus(bool v);

private:
    void StartRun();
    void StopRun();
    void EndWorker();
    void Worker();
    int OnLine(const QString& line);
    void Queue(const QString& command);
    int WriteLine(const QString& text);
    bool ApplyVoltage(float v);   // false for a value that is not a number
    bool ApplyCurrent(float v);

    CCOMPortDevice m_device;
    std::mutex m_portMutex;   // the device's open, close and writes
    std::int32_t m_portNumber = 1;
    std::int32_t m_baudRate = 9600;
    // Read by the worker for the start-up line while the window thread may set them.
    std::atomic<float> m_ovp{38.0f};
    std::atomic<bool> m_ocp{false};
    std::atomic<float> m_current{0};
    std::atomic<float> m_voltage{0};
    std::atomic<bool> m_output{false};

    // Read back by the status query (reader thread).
    float m_readOvp = 0, m_readCurrent = 0, m_readVoltage = 0;
    float m_measuredCurrent = 0, m_measuredVoltage = 0;

    kuvserial::PendingText m_pending;
    std::mutex m_answerMutex;   // outstanding mark, answer counter, last answer time
    bool m_outstanding = false;
    int m_answers = 0;
    bool m_unreadAnswer = false;   // a line of the outstanding query did not read
    std::uint64_t m_lastAnswer = 0;

    std::atomic<bool> m_active{false};   // this component's run flag (the base's is the window's)
    SteadySleeper m_sleeper;
    std::thread m_worker;
};

const DispatchTable& CKuvPSH3610Ctrl::staticDispatchTable() {
    using C = CKuvPSH3610Ctrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPSH3610"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с источником питания"),
        property<&C::GetBaudRate, &C::SetBaudRate>(2, "BaudRate")
            .help("Скорость обмена данными по последовательному (COM) порту с источником питания, бит/с"),
        property<&C::GetVoltage, &C::SetVoltage>(3, "Voltage").help("Значение выходного напряжения источника питания, В"),
        property<&C::GetCurrent, &C::SetCurrent>(4, "Current").help("Значение выходного тока источника питания, А"),
        property<&C::GetOVPValue, &C::SetOVPValue>(5, "OVPValue").help("Значение защитного уровня напряжения, В"),
        property<&C::GetOCPStatus, &C::SetOCPStatus>(6, "OCPStatus").help("Защита выхода от перегрузки"),
        property<&C::GetOutputStatus, &C::SetOutputStatus>(7, "OutputStatus").help("Состояние работы источника питания"),
    });
    return t;
}

CKuvPSH3610Ctrl::CKuvPSH3610Ctrl() { m_lastAnswer = tickCount64(); }

int CKuvPSH3610Ctrl::OnCreateComponent() {
    const QString title = QStringLiteral("Источник питания PSH-3610");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вых. напр."), QStringLiteral("Значение выходного напряжения источника питания, В"),
               0.0f, 0.25f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Вых. ток"), QStringLiteral("Значение выходного тока источника питания, А"), 0.0f,
               0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Вкл/выкл"), QStringLiteral("Состояние работы источника питания"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Тек. напр."), QStringLiteral("Текущее значение выходного напряжения источника питания"),
               1.0f, 1.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Тек. ток"), QStringLiteral("Текущее значение выходного тока источника питания"), 1.0f,
               2.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    m_device.m_sDelimiter = QStringLiteral("\n");
    m_device.ConnectLineHandler([this](QString line) { return OnLine(line); });
    return 0;
}

void CKuvPSH3610Ctrl::OnClose() {
    EndWorker();
    CKuvBasicOle::OnClose();
}

// ---- properties ------------------------------------------------------------------

void CKuvPSH3610Ctrl::SetPortNumber(std::int32_t v) {
    m_portNumber = std::clamp(v, 1, 100);
    {
        std::lock_guard lock(m_portMutex);
        if (m_device.IsOpen()) {
            m_device.Close();
            m_device.m_nPortNumber = m_portNumber;
            m_device.SetReportAs(moduleName(), GetCaption());
            m_device.Open();
        }
    }
    SetModifiedFlag();
}

void CKuvPSH3610Ctrl::SetBaudRate(std::int32_t v) {
    if (std::find(std::begin(kBaudRates), std::end(kBaudRates), v) == std::end(kBaudRates)) v = 9600;
    std::int32_t applied = v;
    {
        std::lock_guard lock(m_portMutex);
        m_device.SetBaudRate(v, &applied);
    }
    m_baudRate = applied;
    SetModifiedFlag();
}

bool CKuvPSH3610Ctrl::ApplyVoltage(float v) {
    if (std::isnan(v)) return false;
    m_voltage = std::clamp(v, 0.0f, m_ovp.load() - 1.0f);
    return true;
}

bool CKuvPSH3610Ctrl::ApplyCurrent(float v) {
    if (std::isnan(v)) return false;
    m_current = std::clamp(v, 0.0f, 10.0f);
    return true;
}

void CKuvPSH3610Ctrl::SetVoltage(float v) {
    if (ApplyVoltage(v) && m_bRunning) Queue(csprintf(":chan1:volt %.2f\n", double(m_voltage.load())));
    SetModifiedFlag();
}

void CKuvPSH3610Ctrl::SetCurrent(float v) {
    if (ApplyCurrent(v) && m_bRunning) Queue(csprintf(":chan1:curr %.2f\n", double(m_current.load())));
    SetModifiedFlag();
}

void CKuvPSH3610Ctrl::SetOVPValue(float v) {
    SetModifiedFlag();
    if (std::isnan(v)) return;
    const float level = std::clamp(v, 1.0f, 38.0f);
    m_ovp = level;
    if (m_voltage.load() + 1.0f > level) {
        m_voltage = level - 1.0f;
        if (m_bRunning)
            Queue(csprintf(":chan1:volt %.2f;:chan1:prot:volt %.2f\n", double(level - 1.0f), double(level)));
    } else if (m_bRunning) {
        Queue(csprintf(":chan1:prot:volt %.2f\n", double(level)));
    }
}

void CKuvPSH3610Ctrl::SetOCPStatus(bool v) {
    m_ocp = v;
    if (m_bRunning) Queue(csprintf(":chan1:prot:curr %d\n", v ? 1 : 0));
    SetModifiedFlag();
}

void CKuvPSH3610Ctrl::SetOutputStatus(bool v) {
    m_output = v;
    if (m_bRunning) Queue(csprintf(":outp:stat %d\n", v ? 1 : 0));
    SetModifiedFlag();
}

std::int32_t CKuvPSH3610Ctrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        if (ApplyVoltage(bitsFloat(parametr)) && m_bRunning)
            Queue(csprintf(":chan1:volt %.2f\n", double(m_voltage.load())));
    } else if (pinNum == 2) {
        if (ApplyCurrent(bitsFloat(parametr)) && m_bRunning)
            Queue(csprintf(":chan1:curr %.2f\n", double(m_current.load())));
    } else if (pinNum == 3) {
        m_output = parametr != 0;
        if (m_bRunning) Queue(csprintf(":outp:stat %d\n", parametr != 0 ? 1 : 0));
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvPSH3610Ctrl::Queue(const QString& command) { m_pending.set(command); }

// ---- run and stop --------------------------------------------------------------------

LRESULT CKuvPSH3610Ctrl::OnRunMode(WPARAM w, LPARAM l) {
    const bool was = m_active.load();
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    if (w && !was) StartRun();
    else if (!w && was) StopRun();
    return r;
}

void CKuvPSH3610Ctrl::StartRun() {
    EndWorker();   // the shutdown of the last run, if it still runs
    {
        std::lock_guard lock(m_portMutex);
        if (m_device.IsOpen()) m_device.Close();
        m_device.m_nPortNumber = m_portNumber;
        m_device.SetReportAs(moduleName(), GetCaption());
        m_device.Open();   // a missing port is reported; every write then fails
        std::int32_t rate = m_baudRate;
        m_device.SetBaudRate(m_baudRate, &rate);
        m_baudRate = rate;
        std::int16_t out = 0;
        m_device.SetParity(0, &out);
        m_device.SetCharacterSize(8, &out);
        m_device.SetStopBits(0, &out);
    }
    {
        std::lock_guard lock(m_answerMutex);
        m_outstanding = false;
        m_answers = 0;
        m_lastAnswer = tickCount64();
    }
    // The start-up line carries every setting: a command left over from the last run would undo a newer one.
    m_pending.clear();
    m_sleeper.reset();
    m_active = true;
    m_worker = std::thread(&CKuvPSH3610Ctrl::Worker, this);
    pthread_setname_np(m_worker.native_handle(), "kuvpsh3610");
}

void CKuvPSH3610Ctrl::StopRun() {
    // The worker leaves its loop at once, switches the output off and closes the port.
    m_active = false;
    m_sleeper.wake();
}

void CKuvPSH3610Ctrl::EndWorker() {
    m_active = false;
    m_sleeper.stop();
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard lock(m_portMutex);
    if (m_device.IsOpen()) m_device.Close();
}

int CKuvPSH3610Ctrl::WriteLine(const QString& text) {
    std::lock_guard lock(m_portMutex);
    return m_device.Write(text);
}

void CKuvPSH3610Ctrl::Worker() {
    // Start-up: the whole setting in one line.
    if (m_sleeper.sleepFor(kTickMs) && m_active) {
        WriteLine(csprintf("*rst;*cls;:chan1:prot:volt %.2f;:chan1:prot:curr %d;:chan1:volt %.2f;:chan1:curr %.2f;"
                           ":outp:stat %d\n",
                           double(m_ovp.load()), m_ocp.load() ? 1 : 0, double(m_voltage.load()),
                           double(m_current.load()), m_output.load() ? 1 : 0));
        m_sleeper.sleepFor(kTickMs);
    }
    while (m_active.load()) {
        bool ask = false, send = false, silent = false;
        QString command;
        {
            std::lock_guard lock(m_answerMutex);
            const std::uint64_t now = tickCount64();
            if (now - m_lastAnswer > kWatchdogMs) {   // more than 5.0 s without a complete answer
                silent = m_outstanding;
                m_outstanding = false;
                m_answers = 0;
                m_lastAnswer = now;
            }
            if (!m_outstanding) {
                send = m_pending.take(&command);
                if (!send) {
                    // The mark goes up before the query leaves, so no fast answer is missed.
                    m_outstanding = true;
                    m_answers = 0;
                    m_unreadAnswer = false;
                    ask = true;
                }
            }
        }
        if (silent) m_device.LinkDown(QStringLiteral("нет ответа за %1 мс").arg(kWatchdogMs));
        // Writes go out without the answer lock: the reader needs it while Close waits for the reader.
        if (send && WriteLine(command) != 0) m_pending.restore(command);   // refused: again at the next tick
        if (ask) WriteLine(QString::fromLatin1(kStatusQuery));
        if (!m_sleeper.sleepFor(kTickMs) && m_sleeper.stopping()) break;
    }
    // Shutdown: the output is switched off at every stop.
    WriteLine(QStringLiteral(":outp:stat 0\n"));
    m_sleeper.sleepFor(kTickMs);
    {
        std::lock_guard lock(m_portMutex);
        m_device.Close();
    }
    std::lock_guard lock(m_answerMutex);
    m_outstanding = false;
    m_answers = 0;
}

// Reader thread: one answer line.
int CKuvPSH3610Ctrl::OnLine(const QString& line) {
    if (!m_active.load()) return 0;
    std::int32_t contact = 0;
    float value = 0;
    bool answered = false, unread = false;
    {
        std::lock_guard lock(m_answerMutex);
        if (!m_outstanding) return 0;
        const kuvserial::PshAnswer a = kuvserial::readPshAnswer(m_answers++, line);
        if (!a.value) m_unreadAnswer = true;
        if (a.value) {
            switch (a.kind) {
            case kuvserial::PshAnswer::MeasuredVoltage: m_measuredVoltage = value = *a.value; contact = 4; break;
            case kuvserial::PshAnswer::MeasuredCurrent: m_measuredCurrent = value = *a.value; contact = 5; break;
            case kuvserial::PshAnswer::CurrentSetting: m_readCurrent = *a.value; break;
            case kuvserial::PshAnswer::VoltageSetting: m_readVoltage = *a.value; break;
            case kuvserial::PshAnswer::OvpLevel: m_readOvp = *a.value; break;
            default: break;
            }
        }
        if (a.last || a.kind == kuvserial::PshAnswer::Beyond) {
            m_answers = 0;
            m_outstanding = false;
            m_lastAnswer = tickCount64();
            answered = true;
            unread = std::exchange(m_unreadAnswer, false);
        }
    }
    // A query is answered when all seven lines read; one that does not is told (and counted while it lasts).
    if (answered && unread) m_device.LinkDown(QStringLiteral("ответ не разобран"));
    else if (answered) m_device.LinkUp();
    // An answer that does not read as a number sends nothing.
    if (contact) PostMessage(hwnd(), WM_KUV_PSH_VALUE, WPARAM(contact), LPARAM(std::uint32_t(floatBits(value))));
    return 0;
}

LRESULT CKuvPSH3610Ctrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_PSH_VALUE) {
        // Values of a run that has ended are not sent.
        if (m_active.load() && (w == 4 || w == 5))
            SendRefreshData(std::int32_t(w), m_sHelpString, std::int32_t(std::uint32_t(l)), VT_KUV_FLOAT);
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPSH3610Ctrl, "KuvPSH3610", "{400E58C0-B17D-45E2-B566-D8BC2FA46496}",
                     "{64E8CB1F-B83F-40CB-AA14-A9C4994EB680}", "Kuv.PSH3610.1", "Источник питания PSH-3610", 1, 0)
