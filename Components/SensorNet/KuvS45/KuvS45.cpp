// Управление реле KuvS45: the two relays of an S45 (state, start mode, start
// timer and pulse count of each), an eight-word block at byte address 192 of the
// device's parameter memory. A worker looks for the device by serial number
// every 50 ms; the first sight gets the whole block, later passes only the tail
// from the lowest changed word. A record that found no slot leaves its words
// unsent, so the next pass tries again. Only the operate-view instance runs the
// worker (one writer per device).
#include <ComponentModule.h>
#include <SensorCommands.h>
#include <SensorDevice.h>

#include <kuv/numbers.h>
#include <kuv/variant.h>

#include <array>
#include <atomic>
#include <cmath>

namespace kuv {

using namespace sensornet;

// Keeps the settings of two relays as eight 32-bit words, four per relay, and copies them to one
// device found by its serial number. Input pins, through RefreshData, and the dispatch properties
// both write m_words. SendLoop, on the worker's thread, takes a snapshot of the words on each pass
// and sends what differs from its own record of what went out before. The words and the two serial
// halves are atomic because the setters and the worker share them without a lock.
class CKuvS45Ctrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kWords = 8;
    static constexpr std::int32_t kBlockAddress = 192;
    static constexpr std::uint64_t kPassMs = 50;
    static constexpr int kReopenPasses = 20;

    CKuvS45Ctrl() { m_mem.open(); }
    ~CKuvS45Ctrl() override {
        // The worker uses m_mem on its own thread, so it has to stop before the memory is closed.
        m_worker.stop();
        m_mem.close();
    }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Управление реле");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        struct Pin {
            const char* name;
            const char* description;
        };
        // Pin n feeds word n - 1 of the block, so the row order must match both the switch in
        // RefreshData and the word order sent to the device. Pin 6, for example, is word 5, the
        // start mode of relay 2.
        static const Pin pins[kWords] = {
            {"Сост. Р1", "Состояние реле 1"},       {"Режим Р1", "Режим запуска реле 1"},
            {"Таймер Р1", "Таймер реле 1"},         {"Кол. им. Р1", "Количество импульсов реле 1"},
            {"Сост. Р2", "Состояние реле 2"},       {"Режим Р2", "Режим запуска реле 2"},
            {"Таймер Р2", "Таймер реле 2"},         {"Кол. им. Р2", "Количество импульсов реле 2"},
        };
        for (int n = 1; n <= kWords; ++n)
            AddContact(n, QString::fromUtf8(pins[n - 1].name), QString::fromUtf8(pins[n - 1].description), 0.0f,
                       float(n) / 9.0f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddPropertyManagerContact();
        // The translated names serve both directions: modeText returns them and SetModeText
        // compares its input with them.
        m_start = Translate(QStringLiteral("Старт"));
        m_timer = Translate(QStringLiteral("Таймер"));
        // Starts the worker only when m_bOperateView is false, and as the last step, when the pins
        // and mode names are already in place.
        if (!m_bOperateView) m_worker.start("kuvs45", [this] { SendLoop(); });
        return 0;
    }

    void OnClose() override {
        // The worker stops first, so that no pass runs while the base class closes.
        m_worker.stop();
        CKuvBasicOle::OnClose();
    }

    // Each handled pin value arrives as the bits of a float. State and mode are reduced to 0 or 1;
    // timer and pulse count are stored as they come. A pin outside 1 to 8 changes no word but
    // still reaches the base class.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        const float f = bitsFloat(parametr);
        switch (pinNum) {
        // Out-of-range numbers fall to opposite sides: a pin value of 2.0 gives state 1 here, but
        // mode 0 in the next case.
        case 1: case 5: SetLong(pinNum - 1, stateWord(x86Trunc(double(f)))); break;
        case 2: case 6: SetLong(pinNum - 1, modeWord(x86Trunc(double(f)))); break;
        case 3: case 4: case 7: case 8: SetFloat(pinNum - 1, f); break;
        default: break;
        }
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

    // Dispatch accessors.
    QString GetStateR1() const { return stateText(0); }
    void SetStateR1(const QString& t) { SetStateText(0, t); }
    QString GetModeStartR1() { return modeText(1); }
    void SetModeStartR1(const QString& t) { SetModeText(1, t); }
    float GetTimerR1() const { return Float(2); }
    void SetTimerR1(float v) { SetFloat(2, v); SetModifiedFlag(); }
    float GetPulseNumR1() const { return Float(3); }
    void SetPulseNumR1(float v) { SetFloat(3, v); SetModifiedFlag(); }
    QString GetStateR2() const { return stateText(4); }
    void SetStateR2(const QString& t) { SetStateText(4, t); }
    QString GetModeStartR2() { return modeText(5); }
    void SetModeStartR2(const QString& t) { SetModeText(5, t); }
    float GetTimerR2() const { return Float(6); }
    void SetTimerR2(float v) { SetFloat(6, v); SetModifiedFlag(); }
    float GetPulseNumR2() const { return Float(7); }
    void SetPulseNumR2(float v) { SetFloat(7, v); SetModifiedFlag(); }
    std::int32_t GetSerialNumH() const { return m_serialHigh.load(); }
    void SetSerialNumH(std::int32_t v) { m_serialHigh = v; SetModifiedFlag(); }
    std::int32_t GetSerialNumL() const { return m_serialLow.load(); }
    void SetSerialNumL(std::int32_t v) { m_serialLow = v; SetModifiedFlag(); }

private:
    // The device knows states 0 ("A") and 1 ("B") and modes 0 (start) and 1 (timer).
    static std::int32_t stateWord(std::int32_t v) { return v == 0 ? 0 : 1; }
    static std::int32_t modeWord(std::int32_t v) { return v == 1 ? 1 : 0; }

    std::int32_t Long(int k) const { return m_words[std::size_t(k)].load(); }
    float Float(int k) const { return bitsFloat(m_words[std::size_t(k)].load()); }
    void SetLong(int k, std::int32_t v) { m_words[std::size_t(k)] = v; }
    void SetFloat(int k, float v) { m_words[std::size_t(k)] = floatBits(v); }
    // In each group of four words the first two are integers and the last two floats: 5 % 4 = 1
    // marks an integer word, 6 % 4 = 2 a float.
    static bool isLongWord(int k) { return k % 4 < 2; }

    QString stateText(int k) const { return Long(k) == 1 ? QStringLiteral("B") : QStringLiteral("A"); }
    void SetStateText(int k, const QString& t) {
        // Any text other than an exact "A" is stored as state 1.
        SetLong(k, t == QLatin1String("A") ? 0 : 1);
        SetModifiedFlag();
    }
    QString modeText(int k) {
        if (Long(k) == 1) return m_timer;
        // A word that is neither 0 nor 1 is shown as the start mode and also reset to 0, so the
        // stored word agrees with the text returned. This is why the getter is not const.
        if (Long(k) != 0) SetLong(k, 0);
        return m_start;
    }
    void SetModeText(int k, const QString& t) {
        // If both names translate to the same text, the start mode wins.
        SetLong(k, t == m_timer && t != m_start ? 1 : 0);
        SetModifiedFlag();
    }

    int FindSensor() const {
        // The casts through uint32_t keep a negative low half from spreading its sign into the
        // high half: high 1 and low -1 give 0x1FFFFFFFF.
        const std::uint64_t serial =
            (std::uint64_t(std::uint32_t(m_serialHigh.load())) << 32) | std::uint64_t(std::uint32_t(m_serialLow.load()));
        // Refuses zero, which is the initial value, and any number with the top bit set, that is,
        // any negative high half.
        if (std::int64_t(serial) <= 0) return -1;
        return findSensorForCommand(m_mem, serial);
    }

    // Words s..7 from address 192 + 4s; true when they reached a slot.
    bool WriteParams(int sensor, int s, const std::array<std::int32_t, kWords>& words) {
        // s must lie in 0 to 7. For s = 5 the span holds words 5 to 7 and the address is 192 + 20
        // = 212.
        const std::span<const std::int32_t> tail(words.data() + s, std::size_t(kWords - s));
        m_lastWrite = writeSensorCommand(m_mem, sensor, kBlockAddress + 4 * s, tail);
        return m_lastWrite == CommandWrite::Written;
    }

    // Gives relChanged a true numeric value for both kinds of word. Read as float bits, an integer
    // 1 would be about 1.4e-45, hardly different from 0.
    static float asFloat(int k, std::int32_t w) { return isLongWord(k) ? float(w) : bitsFloat(w); }

    void SendLoop() {
        // True once the device has taken the whole block since it was last found; until then a
        // failed write is repeated in full on the next pass.
        bool found = false;
        int reopen = 0;
        std::array<std::int32_t, kWords> sent{};
        do {
            // While the memory is closed, every 20th pass tries to open it, which at 50 ms a pass
            // is about once a second.
            if (!m_mem.isOpen() && ++reopen >= kReopenPasses) {
                reopen = 0;
                m_mem.open();
            }
            const int i = m_mem.isOpen() ? FindSensor() : -1;
            std::array<std::int32_t, kWords> now{};
            // One copy serves the comparison, the write and the record of what was sent, so a
            // setter running meanwhile cannot make them disagree.
            for (int k = 0; k < kWords; ++k) now[std::size_t(k)] = Long(k);
            if (i < 0) {
                // Forgetting the device here makes it get the whole block when it is found again.
                found = false;
            } else if (!found) {
                if (WriteParams(i, 0, now)) {
                    sent = now;
                    found = true;
                }
            } else {
                int s = -1;
                // The lowest changed word sets the start of the tail: if only the timer of relay 1
                // changed, s is 2 and words 2 to 7 go out.
                for (int k = 0; k < kWords; ++k)
                    if (relChanged(asFloat(k, now[std::size_t(k)]), asFloat(k, sent[std::size_t(k)]))) {
                        s = k;
                        break;
                    }
                if (s >= 0 && WriteParams(i, s, now)) {
                    // Only words that relChanged reports get a new base value. A smaller drift
                    // keeps the old one, so small steps add up until they count as a change.
                    for (int k = s; k < kWords; ++k)
                        if (relChanged(asFloat(k, now[std::size_t(k)]), asFloat(k, sent[std::size_t(k)])))
                            sent[std::size_t(k)] = now[std::size_t(k)];
                }
            }
        } while (m_worker.sleep(kPassMs));
    }

    // Starts as all zeros: both relays in state "A" and start mode, with timers and pulse counts
    // at 0.
    std::array<std::atomic<std::int32_t>, kWords> m_words{};
    std::atomic<std::int32_t> m_serialHigh{0}, m_serialLow{0};
    QString m_start, m_timer;
    SensorNetMemory m_mem;
    CommandWrite m_lastWrite = CommandWrite::NoSegment;
    DeviceWorker m_worker;
};

const DispatchTable& CKuvS45Ctrl::staticDispatchTable() {
    using C = CKuvS45Ctrl;
    // Built on the first call and chained to the base table. Ids 1 to 8 follow the word order, so
    // id n reads and writes word n - 1.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvS45"), {
        property<&C::GetStateR1, &C::SetStateR1>(1, "StateR1").help("Состояние реле 1:A;B;"),
        property<&C::GetModeStartR1, &C::SetModeStartR1>(2, "ModeStartR1").help("Режим запуска реле 1:Старт;Таймер;"),
        property<&C::GetTimerR1, &C::SetTimerR1>(3, "TimerR1").libname("timerR1").help("Таймер запуска реле 1, сек."),
        property<&C::GetPulseNumR1, &C::SetPulseNumR1>(4, "PulseNumR1").libname("pulseNumR1")
            .help("Количество импульсов реле 1, (-1) - постоянно"),
        property<&C::GetStateR2, &C::SetStateR2>(5, "StateR2").help("Состояние реле 2:A;B;"),
        property<&C::GetModeStartR2, &C::SetModeStartR2>(6, "ModeStartR2").help("Режим запуска реле 2:Старт;Таймер;"),
        property<&C::GetTimerR2, &C::SetTimerR2>(7, "TimerR2").libname("timerR2").help("Таймер запуска реле 2, сек."),
        property<&C::GetPulseNumR2, &C::SetPulseNumR2>(8, "PulseNumR2").libname("pulseNumR2")
            .help("Количество импульсов реле 2, (-1) - постоянно"),
        property<&C::GetSerialNumH, &C::SetSerialNumH>(9, "SerialNumH").libname("serialNumH")
            .help("Старшая часть серийного номера"),
        property<&C::GetSerialNumL, &C::SetSerialNumL>(10, "SerialNumL").libname("serialNumL")
            .help("Младшая часть серийного номера"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS45Ctrl, "KuvS45", "{924F0D18-8647-4145-8F91-DA829995118C}", "{03B9B89E-1F51-4F8F-96A8-97DFA2A8CF64}", "Kuv.S45.1", "Синхронный генератор", 1, 0)
