// Цифровой порт: the digital port of one acquisition device in a project.
// Fourteen inputs set the port's output pins, fourteen outputs report its pin
// levels. The design-view instance keeps a hidden data-server control and a
// worker that polls the port every 20 ms, keeps the direction mask on it and
// reads the input word every 26th pass; pin changes are posted to the window,
// which sends them on while the project runs. Port calls of both threads are
// serialised; the worker is stopped and joined before the control goes.
#include <CDFlux.h>
#include <ComponentModule.h>

#include <kuv/protocol.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace kuv {

namespace {

// Pin levels travel in two directions here. A value arriving at a contact enters RefreshData,
// which turns the contact number into a zero-based pin and has SetPinOutput rewrite the output
// word; the dispatch methods end in the same helpers. In the other direction PollPort compares
// input words on the worker thread and posts one message for each changed pin, and windowProc
// turns the message into a value on an output contact. Both threads share m_flux under m_portLock
// and the device, mask and pin count as atomics. The lock is not recursive, so code already
// holding it must not call port().
constexpr UINT WM_DIGITAL_PIN_CHANGED = WM_USER + 10000;
constexpr int kFluxId = 10000;
constexpr std::int32_t kPins = 14;            // contacts per side
constexpr std::int32_t kNoControl = -101;
constexpr std::uint64_t kPassMs = 20;
constexpr int kPassesPerRead = 26;

} // namespace

class CKuvDigitalIOCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Destroying a joinable std::thread terminates the program, so the worker is joined here even
    // when OnClose did not run. The members it uses still exist at this point.
    ~CKuvDigitalIOCtrl() override { StopWorker(); }

    std::uint32_t componentVersion() const override { return 0x30002; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void SetInd(std::int32_t num, bool status) { SetPinOutput(num, status); }
    void SetAll() { SetAllOutputs(true); }
    void ResetAll() { SetAllOutputs(false); }
    void InvertPin(std::int32_t num);
    std::int32_t GetDevice() const { return m_nDevice; }
    void SetDevice(std::int32_t d);
    std::int32_t GetOutputMask() const { return m_nOutputMask; }
    void SetOutputMask(std::int32_t m);

private:
    void PollPort();
    void StopWorker();
    void SetPinOutput(std::int32_t index, bool level);
    void SetAllOutputs(bool level);
    // Port calls under the lock; -101 without a control.
    template <class F>
    std::int32_t port(F f) {
        std::lock_guard lock(m_portLock);
        // Callers that use the result test its sign, so a missing control and a negative answer
        // from the call take the same path.
        return m_flux.isWindow() ? f(m_flux) : kNoControl;
    }

    CDFlux m_flux;
    std::mutex m_portLock;
    std::atomic<std::int32_t> m_nDevice{0};
    // The last input word handed to the window, not the last one read. -1 means none yet, which
    // makes the first reported word post a message for each pin.
    std::atomic<std::int32_t> m_nLastInput{-1};
    std::atomic<std::int32_t> m_nOutputMask{0xFFFF};
    std::atomic<std::int32_t> m_nPinCount{0};
    // The worker's own view of the run state, kept atomic because OnRunMode sets it on another
    // thread.
    std::atomic<bool> m_bReporting{false};
    SteadySleeper m_sleeper;
    std::thread m_worker;
};

const DispatchTable& CKuvDigitalIOCtrl::staticDispatchTable() {
    using C = CKuvDigitalIOCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDigitalIO"), {
        method<&C::SetInd>(1, "SetInd").params({"num", "status"}).help("Установка состояния цифрового пина"),
        method<&C::SetAll>(2, "SetAll").help("Установка состояния логической единицы всех цифровых пинов"),
        method<&C::ResetAll>(3, "ResetAll").help("Установка состояния логического нуля всех цифровых пинов"),
        method<&C::InvertPin>(4, "InvertPin").params({"num"}).help("Инверсия цифрового пина"),
        property<&C::GetDevice, &C::SetDevice>(5, "Device").help("Номер устройства"),
        property<&C::GetOutputMask, &C::SetOutputMask>(6, "OutputMask").help("Маска вывода цифрового порта"),
    });
    return t;
}

int CKuvDigitalIOCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Цифровой порт");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    for (std::int32_t n = 1; n <= kPins; ++n)
        AddContact(n, QStringLiteral("Вход %1").arg(n), QStringLiteral("Управление состоянием %1-го канала цифрового порта.").arg(n),
                   0.0f, float(n) / 15, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    // Output contacts follow the inputs as numbers 15 to 28. The number windowProc computes for a
    // pin depends on this layout.
    for (std::int32_t n = 1; n <= kPins; ++n)
        AddContact(kPins + n, QStringLiteral("Выход %1").arg(n), QStringLiteral("%1 канал цифрового порта").arg(n), 1.0f,
                   float(n) / 15, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    if (!m_bOperateView) {
        if (m_flux.Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId)) port([](CDFlux& f) { return f.Connect(); });
        const std::int32_t c = port([&](CDFlux& f) { return f.GetDigitalPinCount(m_nDevice); });
        // An error or a missing control becomes a count of 0, and with that SetPinOutput,
        // InvertPin and RefreshData refuse every pin.
        m_nPinCount = std::max(c, 0);
        if (c > 0) OnGetContacts(0, 0);
        else if (m_nDevice != 0) SetDevice(0);
        m_sleeper.reset();
        m_worker = std::thread(&CKuvDigitalIOCtrl::PollPort, this);
        pthread_setname_np(m_worker.native_handle(), "kuv-digitalio");
    }
    return 0;
}

// Stopping the sleeper makes sleepFor return false, which ends PollPort after its current pass.
// The joinable test lets OnClose and the destructor both call this.
void CKuvDigitalIOCtrl::StopWorker() {
    m_sleeper.stop();
    if (m_worker.joinable()) m_worker.join();
}

void CKuvDigitalIOCtrl::OnClose() {
    // The worker is joined before the lock is taken: it needs the same lock to finish its pass, so
    // joining while holding it would deadlock.
    StopWorker();
    {
        std::lock_guard lock(m_portLock);
        m_flux.DestroyControl();
    }
    CKuvBasicOle::OnClose();
}

void CKuvDigitalIOCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x30002)) return;
    std::int32_t d = m_nDevice;
    px.exchange(QStringLiteral("Номер устройства"), d, std::optional<std::int32_t>(0));
    // Stored directly, so loading neither calls the control nor sets the modified flag as
    // SetDevice would.
    if (!px.isSaving()) m_nDevice = d;
}

// Selects a device and refreshes the pin count. If device 3 reports no pins, the loop runs again
// with 0 and m_nDevice ends as 0; device 0 is kept even without pins, which leaves a count of 0.
void CKuvDigitalIOCtrl::SetDevice(std::int32_t d) {
    for (;;) {
        m_nDevice = d;
        const std::int32_t c = port([&](CDFlux& f) { return f.GetDigitalPinCount(d); });
        m_nPinCount = std::max(c, 0);
        if (c > 0) {
            OnGetContacts(0, 0);
            break;
        }
        // A device without a port falls back to device 0 (once).
        if (d == 0) break;
        d = 0;
    }
    SetModifiedFlag();
}

void CKuvDigitalIOCtrl::SetOutputMask(std::int32_t m) {
    m_nOutputMask = m;
    port([&](CDFlux& f) { return f.SetDigitalDirection(m_nDevice, m); });
    SetModifiedFlag();
}

void CKuvDigitalIOCtrl::PollPort() {
    int passes = 0;
    for (;;) {
        port([](CDFlux& f) { return f.Poll(0); });
        // The counter starts at 0, so the first read comes on the 27th pass. The reset is followed
        // by the increment below, so later reads are 26 passes apart, about 520 ms plus the time
        // of the calls.
        if (passes >= kPassesPerRead) {
            passes = 0;
            const std::int32_t device = m_nDevice, mask = m_nOutputMask;
            std::int32_t d = port([&](CDFlux& f) { return f.GetDigitalDirection(device); });
            // A failed direction read counts as already matching, so no write follows until the
            // device answers again.
            if (d < 0) d = mask;
            if (d != mask) port([&](CDFlux& f) { return f.SetDigitalDirection(device, mask); });
            const std::int32_t last = m_nLastInput;
            std::int32_t w = port([&](CDFlux& f) { return f.GetDigitalInput(device); });
            if (w < 0) w = last;
            // While reporting is off the last word stays untouched, so a pin that changed in the
            // meantime is posted at the first read after the start. With last 5 (binary 101) and w
            // 6 (binary 110), pins 1 and 2 are posted with levels 0 and 1, and pin 3 is not.
            if (w != last && m_bReporting) {
                // Pins past the fourteenth have no contact: they are not reported.
                const std::int32_t n = std::min(m_nPinCount.load(), kPins);
                for (std::int32_t i = 0; i < n; ++i) {
                    const std::int32_t bit = (w >> i) & 1;
                    if (last < 0 || bit != ((last >> i) & 1)) PostMessage(hwnd(), WM_DIGITAL_PIN_CHANGED, WPARAM(i + 1), LPARAM(bit));
                }
                m_nLastInput = w;
            }
        }
        ++passes;
        if (!m_sleeper.sleepFor(kPassMs)) return;
    }
}

LRESULT CKuvDigitalIOCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_DIGITAL_PIN_CHANGED) {
        const std::int32_t pin = std::int32_t(w);
        // A message still queued when the project stops is dropped here. Integer division gives 14
        // for 28 or 29 contacts, so pin 3 goes out on contact 17.
        if (pin >= 1 && pin <= kPins && m_bRunning)
            SendRefreshData(std::int32_t(m_contacts.size()) / 2 + pin, QString(), std::int32_t(l), VT_KUV_LONG);
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvDigitalIOCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum < 1 || pinNum > std::min(m_nPinCount.load(), kPins)) return -1;
    SetPinOutput(pinNum - 1, parametr != 0);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Rebuilds the output word pin by pin with one bit replaced. With 4 pins, a current word of 5,
// index 1 and a high level, it writes 7. Reading and writing share one lock so that no other port
// call comes between them; bits past the pin count become 0, and an unchanged word is not written.
void CKuvDigitalIOCtrl::SetPinOutput(std::int32_t index, bool level) {
    const std::int32_t n = m_nPinCount;
    if (index < 0 || index >= n) return;
    const std::int32_t device = m_nDevice;
    std::lock_guard lock(m_portLock);
    if (!m_flux.isWindow()) return;
    const std::int32_t current = m_flux.GetDigitalOutput(device);
    if (current < 0) return;
    std::uint32_t word = 0;
    for (std::int32_t j = 0; j < n && j < 32; ++j)
        if (j == index ? level : ((std::uint32_t(current) >> j) & 1u)) word |= 1u << j;
    if (m_flux.GetDigitalOutput(device) == std::int32_t(word)) return;
    m_flux.SetDigitalOutput(device, std::int32_t(word));
}

void CKuvDigitalIOCtrl::InvertPin(std::int32_t num) {
    const std::int32_t n = m_nPinCount;
    if (num < 0 || num >= n) return;
    std::int32_t current;
    {
        // This scope ends before SetPinOutput is called, because that method takes the same lock.
        std::lock_guard lock(m_portLock);
        if (!m_flux.isWindow()) return;
        current = m_flux.GetDigitalOutput(m_nDevice);
    }
    if (current >= 0) SetPinOutput(num, ((current >> num) & 1) == 0);
}

void CKuvDigitalIOCtrl::SetAllOutputs(bool level) {
    // Shifting a 32-bit value by 32 is undefined, hence the limit. Fourteen pins give the word
    // 0x3FFF.
    const std::int32_t n = std::min(m_nPinCount.load(), 32);
    std::uint32_t word = 0;
    if (level)
        for (std::int32_t j = 0; j < n; ++j) word |= 1u << j;
    port([&](CDFlux& f) { return f.SetDigitalOutput(m_nDevice, std::int32_t(word)); });
}

LRESULT CKuvDigitalIOCtrl::OnRunMode(WPARAM w, LPARAM) {
    HideControl(w != 0);
    m_bRunning = w != 0;
    m_bReporting = m_bRunning;
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDigitalIOCtrl, "KuvDigitalIO", "{E77053B2-B86C-4968-BDC4-BFD7F78A20B8}",
                     "{E649D200-DA3D-4EEF-895D-090A50297791}", "Kuv.DigitalIO.1", "Цифровой порт", 1, 0)
