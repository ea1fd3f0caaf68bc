// Модуль управления реле KuvS88: three relay words, set by command records.
// The S44 (type 49) is accepted but has no known parameter address: it gets nothing.
#include <CommandRecordCtrl.h>
#include <ComponentModule.h>

namespace kuv {

namespace {
// Takes three relay words from input pins and hands them over, in pin order, as the words of a
// command record for the device types listed here.
const CommandFamily kFamily{"Модуль управления реле", "Модуль управления реле", {{49, -1}, {52, 208}}};
}

class CKuvS88Ctrl : public CKuvCommandRecordCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvS88Ctrl() : CKuvCommandRecordCtrl(kFamily) {}

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        // The range check guards the array index: pin 0 would otherwise turn into a huge unsigned
        // index. Other pins go only to the base class.
        if (pinNum >= 1 && pinNum <= 3) ReceiveLong(m_relays[std::size_t(pinNum - 1)], parametr);
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

protected:
    void AddDeviceContacts() override {
        // Spaces the pins by 0.25, so pin 3 sits at 0.75. The count must match the array size and
        // the range check in RefreshData.
        for (int n = 1; n <= 3; ++n)
            AddContact(n, QStringLiteral("Реле %1").arg(n), QStringLiteral("Управление состоянием реле %1").arg(n), 0.0f,
                       0.25f * float(n), CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    }
    // Relay n is word n - 1 of the record, passed on exactly as received.
    std::vector<std::int32_t> CommandWords() const override { return {m_relays.begin(), m_relays.end()}; }

private:
    std::array<std::int32_t, 3> m_relays{};
};

const DispatchTable& CKuvS88Ctrl::staticDispatchTable() {
    // Adds no properties of its own to the base table.
    static const DispatchTable t(&CKuvCommandRecordCtrl::staticDispatchTable(), QStringLiteral("_DKuvS88"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvS88Ctrl, "KuvS88", "{B54F6854-299D-4837-AE69-825E713F74D5}", "{E270C791-BC9F-4431-A23F-855E441DE9BB}", "Kuv.S88.1", "Модуль управления реле", 1, 0)
