// Проход_по_массиву: walks through the last float array it received, one
// element per PassDelay seconds: each element's position and value, a pulse
// SignalDelay seconds into each step, and an end pulse after the last element.
// A worker counts the time in ticks of 10 ms of steady time and raises notices;
// a 10 ms window timer sends what they mark.
#include <ComponentModule.h>

#include <kuv/systemclock.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kuv {

// Plays a stored array back in time, split between two threads. RefreshData2 stores the array and
// RefreshData rewinds, starts or stops the pass, both under m_mutex. The worker runs Tick, which
// moves the position and only raises atomic flags; OnTimer takes the flags on the window's side
// and does the sending. The first element is the exception: RefreshData sends it directly, and
// step notices cover the second element onward. The worker must be joined before the members it
// uses go away.
class CKuvArrayPassCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::int32_t kMaxPassCount = 100000;
    static constexpr std::uintptr_t kSendTimer = 1;
    static constexpr std::uint64_t kTickMs = 10;

    // Destroying a std::thread that is still joinable ends the process. After OnClose has joined
    // the worker, this second call finds nothing to join.
    ~CKuvArrayPassCtrl() override { StopWorker(); }

    int OnCreateComponent() override;
    void OnClose() override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    float GetPassDelay() const { return m_passDelay.load(); }
    // Stored without the mutex, which is why the delay is atomic. Tick reads it afresh each time,
    // so a change also applies to the element now being passed.
    void SetPassDelay(float v) {
        m_passDelay = v;
        SetModifiedFlag();
    }
    float GetSignalDelay() const { return m_signalDelay.load(); }
    void SetSignalDelay(float v) {
        m_signalDelay = v;
        SetModifiedFlag();
    }

private:
    void Work();
    void Tick();
    // The stop must come before the join: Work leaves its loop only when the sleeper reports
    // stopping, and a join first would wait forever.
    void StopWorker() {
        m_sleeper.stop();
        if (m_worker.joinable()) m_worker.join();
    }
    void Pulse(std::int32_t contact) {
        SendRefreshData(contact, m_sHelpString, 1, VT_KUV_LONG);
        SendRefreshData(contact, m_sHelpString, 0, VT_KUV_LONG);
    }

    // The pass state, shared with the worker under the lock.
    std::mutex m_mutex;
    // Keeps its full size from construction on; only m_nCount varies. So m_values[0] can be read
    // before an array has arrived, and a position clamped to kMaxPassCount - 1 is in range.
    std::vector<float> m_values = std::vector<float>(std::size_t(kMaxPassCount), 0.0f);
    std::int32_t m_nCount = 0;
    std::int32_t m_nPosition = 1;          // counted from 1
    std::int32_t m_nStepTicks = 0;
    std::int32_t m_nSignalTicks = 0;
    // Kept apart from m_nPosition, which runs one past the last element at the end of a pass.
    std::int32_t m_nStepShown = 0;         // the position the step notice is for (from 0)
    bool m_bPassing = false;
    // Raised by the worker, taken by the window timer (all three raised at the start).
    std::atomic<bool> m_signalNotice{true}, m_stepNotice{true}, m_endNotice{true};
    std::atomic<float> m_passDelay{1.0f};
    std::atomic<float> m_signalDelay{0.5f};
    SteadySleeper m_sleeper;
    std::thread m_worker;
};

const DispatchTable& CKuvArrayPassCtrl::staticDispatchTable() {
    using C = CKuvArrayPassCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayPass"), {
        property<&C::GetPassDelay, &C::SetPassDelay>(2, "PassDelay")
            .libname(QStringLiteral("DelayPass"))
            .help("Задержка одного прохода"),
        property<&C::GetSignalDelay, &C::SetSignalDelay>(3, "SignalDelay")
            .libname(QStringLiteral("DelaySignal"))
            .help("Задержка выходного сигнала"),
    });
    return t;
}

int CKuvArrayPassCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Проход_по_массиву");
    if (OnCreate(title) == -1) return -1;
    SetQueOnRun(2);
    SetModifiedFlag();
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Старт/Стоп"), QStringLiteral("Начать проход"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Массив"), QStringLiteral("Входной массив"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Номер"), QStringLiteral("Текущий номер"), 1.0f, 0.2f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Значение"), QStringLiteral("Текущее значение"), 1.0f, 0.4f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Сигнал"), QStringLiteral("Сигнал задержки"), 1.0f, 0.6f, CONTACT_OUTPUT, OUT_BOOL,
               VALUE_LONG, true, true, true);
    AddContact(6, QStringLiteral("Окончание"), QStringLiteral("Окончание"), 1.0f, 0.8f, CONTACT_OUTPUT, OUT_BOOL,
               VALUE_LONG, true, true, true);
    // Work tests the sleeper's stop state as its first act, so the reset has to precede the
    // thread's start.
    m_sleeper.reset();
    m_worker = std::thread(&CKuvArrayPassCtrl::Work, this);
    AddPropertyManagerContact();
    SetTimer(hwnd(), kSendTimer, UINT(kTickMs));
    return 0;
}

void CKuvArrayPassCtrl::OnClose() {
    StopWorker();
    KillTimer(hwnd(), kSendTimer);
    CKuvBasicOle::OnClose();
}

void CKuvArrayPassCtrl::Work() {
    while (!m_sleeper.stopping()) {
        Tick();
        // The sleep is outside Tick and so outside its lock; the window's side can take the mutex
        // between ticks.
        m_sleeper.sleepFor(kTickMs);
    }
}

void CKuvArrayPassCtrl::Tick() {
    std::lock_guard lock(m_mutex);
    if (!m_bPassing) return;
    ++m_nStepTicks;
    ++m_nSignalTicks;
    // The comparison is strict: a delay of 0.5 s gives 50 ticks, and the notice is raised on the
    // 51st. With a signal delay longer than the pass delay, the step below zeroes the counter
    // first and no signal comes; with equal delays both are raised in the same tick.
    if (float(m_nSignalTicks) > m_signalDelay.load() * 1000.0f / 10.0f) {
        m_signalNotice = true;
        // From here the counter needs some ten million ticks, near 28 hours, to turn positive
        // again; normally the next step sets it back to 0 long before.
        m_nSignalTicks = -9999999;   // once per element
    }
    if (float(m_nStepTicks) > m_passDelay.load() * 1000.0f / 10.0f) {
        // With 3 elements the position starts at 1 and steps to 2 and 3, showing indexes 1 and 2;
        // the third step makes it 4, which ends the pass. So the last element also gets its full
        // delay before the end notice.
        ++m_nPosition;
        m_nStepTicks = m_nSignalTicks = 0;
        if (m_nPosition <= m_nCount) {   // past the last element only the end goes out
            m_nStepShown = m_nPosition - 1;
            m_stepNotice = true;
        }
    }
    // Tested on each tick, not just after a step: a start with no elements ends on its first tick,
    // as does a pass whose array is replaced by one shorter than the position reached.
    if (m_nPosition > m_nCount) {
        m_endNotice = true;
        m_bPassing = false;
    }
}

void CKuvArrayPassCtrl::OnTimer(std::uintptr_t id) {
    if (id == kSendTimer) {
        // exchange reads and clears a flag in one step, so a notice raised meanwhile is kept for
        // the next timer message. The flags are not counters: two steps between messages give one
        // send, of the later position. As they begin raised, the first message sends on all four
        // outputs without a pass.
        if (m_signalNotice.exchange(false)) Pulse(5);
        if (m_stepNotice.exchange(false)) {
            std::int32_t position = 0;
            float value = 0;
            {
                // Position and value are copied together under the lock, and sent after it is
                // released, so the worker is not held up by the sending.
                std::lock_guard lock(m_mutex);
                position = m_nStepShown;
                value = m_values[std::size_t(std::clamp(position, 0, kMaxPassCount - 1))];
            }
            SendRefreshData(3, m_sHelpString, floatBits(float(position)), VT_KUV_FLOAT);
            SendRefreshData(4, m_sHelpString, floatBits(value), VT_KUV_FLOAT);
        }
        if (m_endNotice.exchange(false)) Pulse(6);
    }
    CKuvBasicOle::OnTimer(id);
}

std::int32_t CKuvArrayPassCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        bool any = false;
        float first = 0;
        {
            std::lock_guard lock(m_mutex);
            // Whatever arrives on contact 1 rewinds to the first element, a stop included; there
            // is no resuming from the middle.
            m_nStepTicks = m_nSignalTicks = 0;
            m_nPosition = 1;
            m_nStepShown = 0;
            // One integer test serves both types because a float arrives as its bits: 1.0f is
            // 0x3F800000, a positive integer, while a negative float has the top bit set and reads
            // as negative.
            m_bPassing = parametr > 0;   // a positive float or integer starts, 0 or below stops
            any = m_nCount >= 1;
            first = m_values[0];
        }
        SendRefreshData(3, m_sHelpString, floatBits(0.0f), VT_KUV_FLOAT);
        if (any) SendRefreshData(4, m_sHelpString, floatBits(first), VT_KUV_FLOAT);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvArrayPassCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t kind) {
    if (pinNum == 2 && kind == ARRAY_FLOAT) {
        // A longer array is cut to what a pass holds.
        const std::int32_t n = data ? std::clamp(count, 0, kMaxPassCount) : 0;
        const float* p = data.as<const float>();
        std::lock_guard lock(m_mutex);
        std::copy(p, p + n, m_values.begin());
        // The position is left alone: a pass under way goes on from where it is with the new
        // values.
        m_nCount = n;
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayPassCtrl, "KuvArrayPass", "{0572427F-1895-404D-BB14-3CBC70DFA6F9}",
                     "{FB3F339C-9E56-4A98-A080-CA2C06BC813B}", "Kuv.ArrayPass.1", "Проход_по_массиву", 1, 0)
