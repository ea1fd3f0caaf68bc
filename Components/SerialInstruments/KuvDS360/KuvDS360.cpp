// Генератор DS360: drives the function generator over a COM port. Run start sends
// one reset-and-setup line; while running every changed setting is queued and a
// 100 ms sender sends one command per tick, or a status query when nothing waits
// and no reply is pending; a watchdog ends a wait after more than 5 s. The user is
// told when the generator stops answering or answers what does not read, and when
// it answers again.
#include <ComPort.h>
#include <ComponentModule.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <array>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

namespace kuv {

namespace {

// SetBaudRate takes these rates alone; a value outside the list, say 14400, becomes 9600.
constexpr std::array<std::int32_t, 7> kRates = {300, 600, 1200, 2400, 4800, 9600, 19200};
// SenderThread sends at most one command per tick, so a full queue needs at least 64 × 100 ms =
// 6.4 s to drain.
constexpr std::size_t kQueueLimit = 64;
// One period serves the pauses around the setup line, the sender and the watchdog, so changing it
// shifts all three.
constexpr std::uint64_t kTickMs = 100;
constexpr std::uint64_t kReplyTimeoutMs = 5000;

// The first word of a command ("FREQ" of "FREQ 1.000\n").
QString headOf(const QString& command) {
    const qsizetype end = command.indexOf(QLatin1Char(' '));
    // Text without a space comes back whole, line feed included. The commands given to Queue here
    // each have a space after their first word.
    return end < 0 ? command : command.left(end);
}

} // namespace

// Settings live in plain members, and the setters and the input contacts share the Apply methods,
// which check the value, store it and queue a command while running. StartThreads launches
// InitThread, which sends the setup line and then starts SenderThread and WatchdogThread. Replies
// come back through windowProc to OnComData. The flag m_awaiting ties them together: the sender
// raises it with a query, and a reply or the watchdog lowers it, after which the sender may write
// again.
class CKuvDS360Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Destroying a std::thread that is still joinable ends the process, so the threads are joined
    // here too. Repeating this after OnClose is harmless to them, because StopThreads joins only
    // what is joinable.
    ~CKuvDS360Ctrl() override {
        StopThreads();
        m_port.Close();
    }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Генератор DS360");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        // The getters return these translated texts and the setters compare against the same ones,
        // so both sides must use the members rather than the literals.
        m_sSine = Translate(QStringLiteral("Синус"));
        m_sSquare = Translate(QStringLiteral("Меандр"));
        m_sUnbalanced = Translate(QStringLiteral("Небалансный"));
        m_sBalanced = Translate(QStringLiteral("Балансный"));
        AddContact(1, QStringLiteral("Частота"), QStringLiteral("Частота генерируемого сигнала, Гц"), 0.0f, 0.2f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(2, QStringLiteral("Уровень"), QStringLiteral("Уровень генерируемого сигнала, В"), 0.0f, 0.4f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(3, QStringLiteral("Смещен."), QStringLiteral("Смещение нуля генерируемого сигнала, В"), 0.0f, 0.6f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(4, QStringLiteral("Вкл/выкл"), QStringLiteral("Состояние работы генератора"), 0.0f, 0.8f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
        AddPropertyManagerContact();
        m_port.SetOwnerWindow(hwnd());
        return 0;
    }

    void OnClose() override {
        StopThreads();
        m_port.Close();
        CKuvBasicOle::OnClose();
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // w is the number of bytes received. Being a window message, it is handled on the window's
        // own thread, not on the sender or watchdog thread.
        if (msg == WM_KUV_COM_DATA) return OnComData(w);
        return CKuvBasicOle::windowProc(msg, w, l);
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
        if (w) {
            m_port.SetPortNumber(m_nPortNumber);
            m_port.SetReportAs(moduleName(), GetCaption());
            m_port.Open();
            ConfigureLine();
            // Reading from the start: chunks before the first query are not awaited and go unused.
            m_port.StartReading();
            // Comes last because InitThread writes to the port, which must be open and configured
            // by then.
            StartThreads();
        } else {
            StopAndClose();
        }
        return r;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // Contacts 1 to 3 carry a float inside the integer parameter; contact 4 is a plain integer
        // where any nonzero value means on. Calling the Apply methods instead of the setters
        // changes the stored setting without SetModifiedFlag.
        switch (pinNum) {
        case 1: ApplyFrequency(bitsFloat(parametr)); break;
        case 2: ApplyAmplitude(bitsFloat(parametr)); break;
        case 3: ApplyOffset(bitsFloat(parametr)); break;
        case 4: ApplyOutput(parametr != 0); break;
        default: break;
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    // ---- properties ----
    std::int32_t GetPortNumber() const { return m_nPortNumber; }
    void SetPortNumber(std::int32_t n) {
        // Out-of-range numbers move to the nearest limit: 0 becomes 1 and 500 becomes 100.
        n = std::clamp(n, 1, 100);
        SetModifiedFlag();
        if (n == m_nPortNumber) return;
        m_nPortNumber = n;
        if (!m_bRunning) return;
        // A change during a run moves the whole session: the old port gets "OUTE 0" and is closed
        // while it is still the selected one, and StartThreads later sends the full setup line on
        // the new port.
        StopAndClose();
        m_port.SetPortNumber(n);
        m_port.SetReportAs(moduleName(), GetCaption());
        m_port.Open();
        m_port.StartReading();
        StartThreads();
    }
    std::int32_t GetBaudRate() const { return m_nBaudRate; }
    void SetBaudRate(std::int32_t rate) {
        if (std::find(kRates.begin(), kRates.end(), rate) == kRates.end()) rate = 9600;
        m_nBaudRate = rate;
        std::int32_t applied = rate;
        m_port.SetBaudRate(rate, &applied);
        SetModifiedFlag();
    }
    QString GetSignalType() {
        if (m_nSignalType != 0 && m_nSignalType != 1) m_nSignalType = 0;
        return m_nSignalType == 1 ? m_sSquare : m_sSine;
    }
    void SetSignalType(const QString& text) {
        // Only an exact match with the translated square-wave text selects 1; any other text falls
        // back to sine.
        m_nSignalType = text == m_sSquare ? 1 : 0;
        if (m_bRunning) Queue(csprintf("FUNC %d\n", m_nSignalType));
        SetModifiedFlag();
    }
    float GetFrequency() const { return m_fFrequency; }
    void SetFrequency(float v) {
        ApplyFrequency(v);
        SetModifiedFlag();
    }
    float GetAmplitude() const { return m_fAmplitude; }
    void SetAmplitude(float v) {
        ApplyAmplitude(v);
        SetModifiedFlag();
    }
    float GetOffset() const { return m_fOffset; }
    void SetOffset(float v) {
        ApplyOffset(v);
        SetModifiedFlag();
    }
    bool GetOutputStatus() const { return m_nOutputOn != 0; }
    void SetOutputStatus(bool on) {
        ApplyOutput(on);
        SetModifiedFlag();
    }
    QString GetOutputMode() const { return m_nOutputMode == 1 ? m_sBalanced : m_sUnbalanced; }
    void SetOutputMode(const QString& text) {
        m_nOutputMode = text == m_sBalanced ? 1 : 0;
        if (m_bRunning) Queue(csprintf("OUTM %d\n", int(m_nOutputMode)));
        SetModifiedFlag();
    }

private:
    // Values that are no number never reach the instrument: the setting stays.
    void ApplyFrequency(float v) {
        // NaN must be caught first: both comparisons below are false for it, so it would be stored
        // and sent.
        if (std::isnan(v)) return;
        // Infinities are clamped like other values. For example, 250000 is stored as 200000 and
        // sent as "FREQ 200000.000", while 0 becomes 0.001, the smallest step that three decimals
        // can show.
        m_fFrequency = v > 200000.0f ? 200000.0f : v < 0.001f ? 0.001f : v;
        if (m_bRunning) Queue(csprintf("FREQ %.3f\n", double(m_fFrequency)));
    }
    void ApplyAmplitude(float v) {
        // Drops NaN and plus infinity but lets minus infinity through, because the next line turns
        // every negative level into 0.
        if (!std::isfinite(v) && !(v < 0)) return;
        m_fAmplitude = v < 0 ? 0.0f : v;
        if (m_bRunning) Queue(AmplitudeCommand());
    }
    void ApplyOffset(float v) {
        // Unlike frequency and amplitude, the offset has no limits here; only NaN and infinities
        // are refused.
        if (!std::isfinite(v)) return;
        m_fOffset = v;
        if (m_bRunning) Queue(csprintf("OFFS %.5f\n", double(m_fOffset)));
    }
    void ApplyOutput(bool on) {
        m_nOutputOn = on ? 1 : 0;
        if (m_bRunning) Queue(csprintf("OUTE %d\n", int(m_nOutputOn)));
    }
    QString AmplitudeCommand() const {
        // Zero has its own fixed text. It also catches negative zero, which passes the v < 0 test
        // unchanged but equals 0.0f, so no minus sign is sent.
        return m_fAmplitude == 0.0f ? QStringLiteral("AMPL 0.0VR\n") : csprintf("AMPL %.6fVR\n", double(m_fAmplitude));
    }
    // Reset and status clearing lead the line, since a reset after the settings would undo them.
    // With the initial member values it reads "*RST;*CLS;FUNC 0;FREQ 1000.000;AMPL 1.000000VR;OFFS
    // 0.00000;OUTE 0;OUTM 0". The zero amplitude case repeats the rule of AmplitudeCommand, so the
    // two must change together.
    QString SetupLine() const {
        if (m_fAmplitude == 0.0f)
            return csprintf("*RST;*CLS;FUNC %d;FREQ %.3f;AMPL 0.0VR;OFFS %.5f;OUTE %d;OUTM %d\n", m_nSignalType,
                            double(m_fFrequency), double(m_fOffset), int(m_nOutputOn), int(m_nOutputMode));
        return csprintf("*RST;*CLS;FUNC %d;FREQ %.3f;AMPL %.6fVR;OFFS %.5f;OUTE %d;OUTM %d\n", m_nSignalType,
                        double(m_fFrequency), double(m_fAmplitude), double(m_fOffset), int(m_nOutputOn),
                        int(m_nOutputMode));
    }

    // Bounded: when full, the oldest command of the same kind gives way to the newer one,
    // so the instrument still ends up with every latest setting.
    void Queue(const QString& command) {
        std::lock_guard lock(m_queueMutex);
        // With 64 commands waiting, a new "FREQ 20.000" removes the oldest FREQ entry and joins at
        // the back, so the size stays at 64.
        if (m_queue.size() >= kQueueLimit) {
            const QString head = headOf(command);
            auto same = std::find_if(m_queue.begin(), m_queue.end(), [&](const QString& c) { return headOf(c) == head; });
            m_queue.erase(same != m_queue.end() ? same : m_queue.begin());
        }
        m_queue.push_back(command);
    }

    void ConfigureLine() {
        std::int32_t rate = m_nBaudRate;
        // The property takes over the rate reported by the port only when the call succeeds;
        // otherwise the requested one stays.
        if (m_port.SetBaudRate(m_nBaudRate, &rate) == 0) m_nBaudRate = rate;
        std::int16_t v = 0;
        m_port.SetParity(0, &v);
        m_port.SetByteSize(8, &v);
        m_port.SetStopBits(0, &v);
    }

    void StartThreads() {
        // Assigning to a std::thread that is still joinable ends the process, so earlier threads
        // are joined before m_init is set below.
        StopThreads();
        m_sReply.clear();
        m_awaiting = false;
        // Must be true before any thread starts, because the sender and watchdog loops leave as
        // soon as they see it false.
        m_active = true;
        for (SteadySleeper* s : {&m_initSleep, &m_sendSleep, &m_watchSleep}) s->reset();
        // Built here and captured by value, so InitThread does not read the setting members while
        // a setter may be changing them.
        const QString setup = SetupLine();
        m_init = std::thread([this, setup] { InitThread(setup); });
    }

    // Cooperative: every loop sleeps on a sleeper that stop() ends at once.
    void StopThreads() {
        m_active = false;
        for (SteadySleeper* s : {&m_initSleep, &m_sendSleep, &m_watchSleep}) s->stop();
        // InitThread creates the other two threads, so it has to finish first; only then are
        // m_sender and m_watchdog settled enough to test and join.
        if (m_init.joinable()) m_init.join();
        if (m_watchdog.joinable()) m_watchdog.join();
        if (m_sender.joinable()) m_sender.join();
    }

    // Output off, then the port closes once the line has taken it (at most 100 ms).
    void StopAndClose() {
        // With the sender joined, no queued command can follow the "OUTE 0" below. m_nOutputOn is
        // left alone, so the next setup line restores the output state the user chose.
        StopThreads();
        if (m_port.Write(QStringLiteral("OUTE 0\n")) == 0) m_port.WaitWritesDone(100);
        m_port.Close();
        m_awaiting = false;
    }

    void InitThread(const QString& setup) {
        if (!m_initSleep.sleepFor(kTickMs)) return;
        m_port.Write(setup);
        // The sender starts only after this second pause, so the setup line is written ahead of
        // every queued command. A false result means the run is being stopped.
        if (!m_initSleep.sleepFor(kTickMs)) return;
        if (!m_active) return;
        m_sender = std::thread([this] { SenderThread(); });
        m_watchdog = std::thread([this] { WatchdogThread(); });
    }

    void SenderThread() {
        while (m_active) {
            // While a reply is awaited nothing is written, so a changed setting waits until the
            // reply comes or the watchdog gives up.
            if (!m_awaiting) {
                QString command;
                {
                    std::lock_guard lock(m_queueMutex);
                    if (!m_queue.empty()) command = m_queue.front();
                }
                if (command.isEmpty()) {
                    // Waiting before the query is written, so that a quick reply is not missed.
                    m_waitSince = tickCount64();
                    m_awaiting = true;
                    // A query the port did not accept brings no reply, so the wait is withdrawn
                    // and the next tick tries again.
                    if (m_port.Write(QStringLiteral("STAT?\n")) == kComQueueFull) m_awaiting = false;
                } else if (m_port.Write(command) != kComQueueFull) {
                    std::lock_guard lock(m_queueMutex);
                    // The lock is not held during the write, so Queue may have removed the front
                    // entry meanwhile; comparing first avoids popping a command that was never
                    // sent. When the port's queue is full this branch is skipped and the command
                    // stays for the next tick.
                    if (!m_queue.empty() && m_queue.front() == command) m_queue.pop_front();
                }
            }
            if (!m_sendSleep.sleepFor(kTickMs)) break;
        }
    }

    // A query unanswered for more than 5 s since it went out is given up (a wait that
    // began after a run of commands is not cut short).
    void WatchdogThread() {
        while (m_active) {
            if (!m_watchSleep.sleepFor(kTickMs)) break;
            const std::uint64_t now = tickCount64();
            if (m_awaiting && now - m_waitSince.load() > kReplyTimeoutMs) {
                // Lowering the flag lets the sender go on with waiting commands or a new query at
                // its next tick.
                m_awaiting = false;
                m_port.LinkDown(QStringLiteral("нет ответа за %1 мс").arg(kReplyTimeoutMs));
            }
        }
    }

    LRESULT OnComData(WPARAM w) {
        const int n = int(std::min<WPARAM>(w, WPARAM(kComBufferSize)));
        std::memcpy(m_receiveCopy.data(), m_port.ReadBuffer(), m_receiveCopy.size());
        if (!m_bRunning) {
            m_awaiting = false;
            return 0;
        }
        // A reply that arrives after its wait was given up is dropped here.
        if (!m_awaiting) return 0;
        for (int i = 0; i < n; ++i) {
            const unsigned char b = m_receiveCopy[std::size_t(i)];
            m_sReply += QChar(char16_t(b));
            if (b == 10) {
                // The status is a number; anything else is no answer the generator gives.
                bool reads = false;
                // Trimming removes the line ending, so "0\r\n" reads as 0 while "ERR\n" fails.
                // Either result ends the wait; they differ only in the link state reported.
                m_sReply.trimmed().toInt(&reads);
                if (reads) m_port.LinkUp();
                else m_port.LinkDown(QStringLiteral("ответ не разобран"));
                m_sReply.clear();
                m_awaiting = false;
            } else if (m_sReply.size() > kComBufferSize) {
                m_sReply.clear();   // no line feed in sight: the watchdog ends the wait
            }
        }
        return 0;
    }

    CComPort m_port;
    std::int32_t m_nPortNumber = 1;
    std::int32_t m_nBaudRate = 9600;
    std::int32_t m_nSignalType = 0;
    float m_fFrequency = 1000.0f;
    float m_fAmplitude = 1.0f;
    float m_fOffset = 0.0f;
    std::uint8_t m_nOutputMode = 0;
    // The requested state, not the live one: StopAndClose switches the output off without changing
    // it.
    std::uint8_t m_nOutputOn = 0;
    QString m_sSine, m_sSquare, m_sUnbalanced, m_sBalanced;

    // Guards m_queue, which the setters fill and SenderThread empties.
    std::mutex m_queueMutex;
    std::deque<QString> m_queue;
    std::atomic<bool> m_awaiting{false};
    std::atomic<std::uint64_t> m_waitSince{0};   // when the awaited query went out
    std::atomic<bool> m_active{false};
    // Collects a reply across messages, since one line may arrive in several chunks.
    QString m_sReply;
    std::array<unsigned char, kComBufferSize> m_receiveCopy{};

    SteadySleeper m_initSleep, m_sendSleep, m_watchSleep;
    std::thread m_init, m_sender, m_watchdog;
};

const DispatchTable& CKuvDS360Ctrl::staticDispatchTable() {
    // Clients and the base table rely on the numbers and names given here, so a property keeps its
    // number when others are added.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDS360"), {
        property<&CKuvDS360Ctrl::GetPortNumber, &CKuvDS360Ctrl::SetPortNumber>(1, QStringLiteral("PortNumber"))
            .help(QStringLiteral("Номер последовательного (COM) порта для работы с генератором")),
        property<&CKuvDS360Ctrl::GetBaudRate, &CKuvDS360Ctrl::SetBaudRate>(2, QStringLiteral("BaudRate"))
            .help(QStringLiteral("Скорость обмена данными по последовательному (COM) порту с генератором, бит/с")),
        property<&CKuvDS360Ctrl::GetSignalType, &CKuvDS360Ctrl::SetSignalType>(3, QStringLiteral("SignalType"))
            .help(QStringLiteral("Тип генерируемого сигнала:Синус;Меандр;")),
        property<&CKuvDS360Ctrl::GetFrequency, &CKuvDS360Ctrl::SetFrequency>(4, QStringLiteral("Frequency"))
            .help(QStringLiteral("Частота генерируемого сигнала, Гц")),
        property<&CKuvDS360Ctrl::GetAmplitude, &CKuvDS360Ctrl::SetAmplitude>(5, QStringLiteral("Amplitude"))
            .help(QStringLiteral("Уровень СКЗ генерируемого сигнала, В")),
        property<&CKuvDS360Ctrl::GetOffset, &CKuvDS360Ctrl::SetOffset>(6, QStringLiteral("Offset"))
            .help(QStringLiteral("Смещение нуля генерируемого сигнала, В")),
        property<&CKuvDS360Ctrl::GetOutputStatus, &CKuvDS360Ctrl::SetOutputStatus>(7, QStringLiteral("OutputStatus"))
            .help(QStringLiteral("Состояние работы генератора")),
        property<&CKuvDS360Ctrl::GetOutputMode, &CKuvDS360Ctrl::SetOutputMode>(8, QStringLiteral("OutputMode"))
            .help(QStringLiteral("Режим выхода:Небалансный;Балансный;")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDS360Ctrl, "KuvDS360", "{76DB5467-1CC3-4076-84D7-1A052EAD3967}",
                     "{1DF82A05-3435-4EEA-BB45-C532E32A7D5A}", "Kuv.DS360.1", "Генератор DS360", 1, 0)
