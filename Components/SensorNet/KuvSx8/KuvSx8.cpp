// Индикатор KuvSx8: a value for the display, a reset of the LEDs and the modes
// of the red and the green LED, set by command records. A reset goes out once:
// the record a change made clears it again.
#include <CommandRecordCtrl.h>
#include <ComponentModule.h>

#include <kuv/numbers.h>
#include <kuv/variant.h>

namespace kuv {

namespace {
// Collects a display value, two LED modes and a one-shot reset from four input pins and hands them
// over as a four-word command record. The settings stay until replaced, while the reset word is
// raised by its pin and cleared through AfterChangeWritten.
const CommandFamily kFamily{"Индикатор KuvSx8", "Индикатор KuvSx8", {{31, 240}}};
}

class CKuvSx8Ctrl : public CKuvCommandRecordCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvSx8Ctrl() : CKuvCommandRecordCtrl(kFamily) {}

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        const float f = bitsFloat(parametr);
        switch (pinNum) {
        case 1: ReceiveFloat(m_value, f); break;
        // The LED modes arrive as floats but are stored and sent as integers.
        case 2: ReceiveLong(m_red, x86Trunc(double(f))); break;
        case 3: ReceiveLong(m_green, x86Trunc(double(f))); break;
        case 4:
            // A zero is ignored, so the falling end of a pulse cannot cancel a reset that is still
            // waiting to go out.
            if (parametr != 0) {
                m_reset = 1;
                // This case does not go through ReceiveLong, so it marks the change itself.
                m_changed = true;
            }
            break;
        default: break;
        }
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

protected:
    void AddDeviceContacts() override {
        AddContact(1, QStringLiteral("Значение"), QStringLiteral("Значение для отображения на индикаторе"), 0.0f, 0.2f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(2, QStringLiteral("Кр. диод"), QStringLiteral("Режим индикации красного светодиода"), 0.0f, 0.4f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(3, QStringLiteral("Зел. диод"), QStringLiteral("Режим индикации зеленого светодиода"), 0.0f, 0.6f,
                   CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Сброс световых индикаторов устройства"), 0.0f, 0.8f,
                   CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    }
    // The reset is the second word although it is pin 4: value 0, reset 1, red 2 and green 3 give
    // the float bits of 0 followed by 1, 2, 3.
    std::vector<std::int32_t> CommandWords() const override { return {floatBits(m_value), m_reset, m_red, m_green}; }
    // Without this, later records would carry the reset again.
    void AfterChangeWritten() override { m_reset = 0; }

private:
    float m_value = 0;
    std::int32_t m_reset = 0, m_red = 0, m_green = 0;
};

const DispatchTable& CKuvSx8Ctrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvCommandRecordCtrl::staticDispatchTable(), QStringLiteral("_DKuvSx8"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSx8Ctrl, "KuvSx8", "{F7921D19-8ECE-433E-8566-C9D299B9CA02}", "{2D1A7C1F-1CDB-4137-85D5-3531B3EAD0BF}", "Kuv.Sx8.1", "Индикатор KuvSx8", 1, 0)
