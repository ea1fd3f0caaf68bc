// Модуль управления цифровым портом KuvSx3: four channel words of a digital
// port module, set by command records.
#include <CommandRecordCtrl.h>
#include <ComponentModule.h>

namespace kuv {

namespace {
// Takes four channel words from input pins and hands them over as a command record, whose
// parameter address is 628 for device type 14 and 408 for type 35.
const CommandFamily kFamily{"Модуль управления цифовым портом", "Цифровой порт KuvSx3", {{14, 628}, {35, 408}}};
}

class CKuvSx3Ctrl : public CKuvCommandRecordCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvSx3Ctrl() : CKuvCommandRecordCtrl(kFamily) {}

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // Pins 1 to 4 map to indexes 0 to 3; the check keeps other numbers away from the array.
        // The integer is stored as it came, with no float conversion.
        if (pinNum >= 1 && pinNum <= 4) ReceiveLong(m_channels[std::size_t(pinNum - 1)], parametr);
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

protected:
    void AddDeviceContacts() override {
        // The pins sit at 0.2, 0.4, 0.6 and 0.8. A further channel needs a larger array and a
        // wider check in RefreshData too.
        for (int n = 1; n <= 4; ++n)
            AddContact(n, QStringLiteral("Канал %1").arg(n), QStringLiteral("Управление состоянием канала %1").arg(n),
                       0.0f, 0.2f * float(n), CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    }
    // The array order is the record order, so channel 4 is the last word.
    std::vector<std::int32_t> CommandWords() const override { return {m_channels.begin(), m_channels.end()}; }

private:
    // All channels start at 0.
    std::array<std::int32_t, 4> m_channels{};
};

const DispatchTable& CKuvSx3Ctrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvCommandRecordCtrl::staticDispatchTable(), QStringLiteral("_DKuvSx3"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSx3Ctrl, "KuvSx3", "{06A38E0D-81E5-4FD4-9DEE-0857E7A9887A}", "{55839726-410C-4D82-AE5E-C4E4852651C8}", "Kuv.Sx3.1", "Модуль управления цифровым портом", 1, 0)
