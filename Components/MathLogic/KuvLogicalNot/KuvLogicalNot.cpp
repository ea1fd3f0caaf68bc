// Логическое Не: 1 for a zero input word, else 0, on every input value.
#include <ComponentModule.h>

namespace kuv {

// Turns the word on pin 1 into its logical inverse, keeps both words in the contact records and
// sends the inverse on pin 2. The call then goes on to the base class.
class CKuvLogicalNotCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Операция Не");
        // Contacts are added after a successful creation, else -1 goes back to the caller.
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Операнд"), QStringLiteral("Входное значение"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
                   VALUE_LONG, true, false, true);
        AddContact(2, QStringLiteral("! Операнд"), QStringLiteral("Логическая инверсия входного значения"), 1.0f, 0.5f,
                   CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
        AddPropertyManagerContact();
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) {
            // A logical inverse, not a bitwise one: 0 gives 1, while 1, 5 and -1 give 0.
            const std::int32_t inverted = parametr == 0 ? 1 : 0;
            // Records count from 0 and pins from 1, so pin 1 is record 0.
            StoreContactLong(0, parametr, helpString);
            StoreContactLong(1, inverted, helpString);
            // Sends what record 1 holds, so the store must come first. The computed value steps in
            // when that record does not exist.
            SendRefreshData(2, m_sHelpString, m_contacts.size() > 1 ? m_contacts[1].longValue : inverted, VT_KUV_LONG);
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }
};

const DispatchTable& CKuvLogicalNotCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLogicalNot"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvLogicalNotCtrl, "KuvLogicalNot", "{5C342EDE-AAB5-4D27-8AAF-6A31A35DC8B4}", "{FE742D83-82D1-4768-99AB-06791828CAE0}", "Kuv.LogicalNot.1", "Логическое Не", 1, 0)
