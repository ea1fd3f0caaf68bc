// Синхронный генератор KuvS66: the two-channel synchronous generator of the
// sensor network, set up by command records (frequency, level, offset and
// on/off of signals A and B, the phase of B against A).
#include <CommandRecordCtrl.h>
#include <ComponentModule.h>

#include <kuv/variant.h>

namespace kuv {

namespace {
// Holds nine settings of a two-channel generator and lays them out as the words of a command
// record. Input pins, through RefreshData, and the dispatch properties write the same members by
// way of base-class helpers, and CommandWords turns those members into the record. The family
// table pairs each accepted device type with its parameter address: 312 for type 17 and 244 for
// type 33. Pins, properties and record words each have their own numbering, so a new setting has
// to be placed in all three.
const CommandFamily kFamily{"Синхронный генератор KuvSx7", "Синхронный генератор KuvSx7", {{17, 312}, {33, 244}}};
}

class CKuvS66Ctrl : public CKuvCommandRecordCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvS66Ctrl() : CKuvCommandRecordCtrl(kFamily) {}

    // The pin numbers must match the table in AddDeviceContacts. A pin outside 1 to 9 changes no
    // setting but is still passed to the base class.
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        const float f = bitsFloat(parametr);
        switch (pinNum) {
        case 1: ReceiveFloat(m_freqA, f); break;
        case 2: ReceiveFloat(m_levelA, f); break;
        case 3: ReceiveFloat(m_offsetA, f); break;
        // The on/off pins carry an integer, so the raw parameter is stored here and not its float
        // reading. Any nonzero value counts as on and goes into the record unchanged.
        case 4: ReceiveLong(m_statusA, parametr); break;
        case 5: ReceiveFloat(m_freqB, f); break;
        case 6: ReceiveFloat(m_levelB, f); break;
        case 7: ReceiveFloat(m_offsetB, f); break;
        case 8: ReceiveLong(m_statusB, parametr); break;
        case 9: ReceiveFloat(m_phase, f); break;
        default: break;
        }
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

    float GetFrequencyA() const { return m_freqA; }
    void SetFrequencyA(float v) { SetFloatProperty(m_freqA, v); }
    float GetLevelA() const { return m_levelA; }
    void SetLevelA(float v) { SetFloatProperty(m_levelA, v); }
    float GetShiftA() const { return m_offsetA; }
    void SetShiftA(float v) { SetFloatProperty(m_offsetA, v); }
    bool GetStatusA() const { return m_statusA != 0; }
    // Stores -1 for true, the Automation form of a true boolean, so the record word has all bits
    // set; a pin may store another nonzero value. GetStatusA therefore tests against 0 and not
    // against one fixed value.
    void SetStatusA(bool v) { SetLongProperty(m_statusA, v ? -1 : 0); }
    float GetFrequencyB() const { return m_freqB; }
    void SetFrequencyB(float v) { SetFloatProperty(m_freqB, v); }
    float GetLevelB() const { return m_levelB; }
    void SetLevelB(float v) { SetFloatProperty(m_levelB, v); }
    float GetShiftB() const { return m_offsetB; }
    void SetShiftB(float v) { SetFloatProperty(m_offsetB, v); }
    bool GetStatusB() const { return m_statusB != 0; }
    void SetStatusB(bool v) { SetLongProperty(m_statusB, v ? -1 : 0); }
    float GetPhase() const { return m_phase; }
    void SetPhase(float v) { SetFloatProperty(m_phase, v); }

protected:
    void AddDeviceContacts() override {
        struct Pin {
            const char* name;
            const char* description;
            bool logic;
        };
        // The row index is the pin number minus 1. The logic flag selects a boolean pin with a
        // long value and must be true exactly where RefreshData calls ReceiveLong, on pins 4 and
        // 8.
        static const Pin pins[] = {
            {"Частота A", "Частота сигнала A генератора", false},
            {"Уровень A", "Уровень сигнала A генератора", false},
            {"Смещен. A", "Смещение сигнала A генератора относительно нуля", false},
            {"Вкл/выкл A", "Включение A генератора", true},
            {"Частота B", "Частота сигнала B генератора", false},
            {"Уровень B", "Уровень сигнала B генератора", false},
            {"Смещен. B", "Смещение сигнала B генератора относительно нуля", false},
            {"Вкл/выкл B", "Включение B генератора", true},
            {"Фаза", "Фаза сигнала B генератора относительно сигнала A генератора", false},
        };
        // The bound is written out and must equal the number of rows above. Pins are spaced by
        // 0.1, from 0.1 for pin 1 to 0.9 for pin 9.
        for (int n = 1; n <= 9; ++n) {
            const Pin& p = pins[n - 1];
            AddContact(n, QString::fromUtf8(p.name), QString::fromUtf8(p.description), 0.0f, 0.1f * float(n),
                       CONTACT_INPUT, p.logic ? IN_BOOL : IN_SIGNAL, p.logic ? VALUE_LONG : VALUE_FLOAT, p.logic,
                       false, true);
        }
    }
    // The record puts level before frequency, while the pins have frequency first, so the order
    // here must not be changed to match them. Floats travel as their bit patterns: with the
    // defaults the first two words are 0x3F800000 for level 1.0 and 0x447A0000 for frequency
    // 1000.0.
    std::vector<std::int32_t> CommandWords() const override {
        return {floatBits(m_levelA), floatBits(m_freqA), floatBits(m_offsetA), m_statusA, floatBits(m_levelB),
                floatBits(m_freqB),  floatBits(m_offsetB), m_statusB, floatBits(m_phase)};
    }

private:
    // Until a pin or property changes them, both signals have frequency 1000 Hz, level 1 V and no
    // offset, and are switched off.
    float m_freqA = 1000.0f, m_freqB = 1000.0f;
    float m_levelA = 1.0f, m_levelB = 1.0f;
    float m_offsetA = 0.0f, m_offsetB = 0.0f;
    std::int32_t m_statusA = 0, m_statusB = 0;
    float m_phase = 0.0f;
};

const DispatchTable& CKuvS66Ctrl::staticDispatchTable() {
    using C = CKuvS66Ctrl;
    // Ids start at 2, so pin n corresponds to id n + 1: the phase is pin 9 and id 10. The table is
    // chained to that of the command record base class.
    static const DispatchTable t(&CKuvCommandRecordCtrl::staticDispatchTable(), QStringLiteral("_DKuvS66"), {
        property<&C::GetFrequencyA, &C::SetFrequencyA>(2, "FrequencyA").help("Частота сигнала A генератора, Гц"),
        property<&C::GetLevelA, &C::SetLevelA>(3, "LevelA").help("Уровень сигнала A генератора, В"),
        property<&C::GetShiftA, &C::SetShiftA>(4, "ShiftA").help("Смещение сигнала A генератора относительно нуля, В"),
        property<&C::GetStatusA, &C::SetStatusA>(5, "StatusA").help("Состояние работы A генератора"),
        property<&C::GetFrequencyB, &C::SetFrequencyB>(6, "FrequencyB").help("Частота сигнала B генератора, Гц"),
        property<&C::GetLevelB, &C::SetLevelB>(7, "LevelB").help("Уровень сигнала B генератора, В"),
        property<&C::GetShiftB, &C::SetShiftB>(8, "ShiftB").help("Смещение сигнала B генератора относительно нуля, В"),
        property<&C::GetStatusB, &C::SetStatusB>(9, "Status_B").libname("StatusB").help("Состояние работы B генератора"),
        property<&C::GetPhase, &C::SetPhase>(10, "Phase")
            .help("Фаза сигнала B генератора относительно сигнала A генератора, град."),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS66Ctrl, "KuvS66", "{91D14520-838C-4B01-8D83-B994BCA9ADE7}", "{59978B25-3264-4A1E-8F76-AF7152084F81}", "Kuv.S66.1", "Синхронный генератор", 1, 0)
