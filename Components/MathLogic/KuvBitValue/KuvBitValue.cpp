// Двоичное число: a float truncated to a 32-bit integer, its lowest BitQuantity bits on outputs of their own.
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

// Splits an incoming number into bits and sends each of the lowest m_bitQuantity bits on its own
// output contact. Contact 1 is the input and contact k + 1 carries bit k, counted from 1, so the
// contact list has to match m_bitQuantity. Both loading and the property setter therefore bound
// the count first and then call rebuildContacts().
class CKuvBitValueCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Bits 0 to 31 of the number exist.
    static constexpr std::int32_t kMaxBits = 32;

    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x30000; }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (versionsReach(0x30000)) {
            px.exchange(QStringLiteral("Количество бит"), m_bitQuantity, std::optional<std::int32_t>(1));
            // The stored count is bounded again because loaded data does not pass through
            // SetBitQuantity().
            m_bitQuantity = boundedCount(m_bitQuantity);
        }
        if (px.isLoading()) rebuildContacts();
    }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Двоичное число");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Число"), QStringLiteral("Число, двоичное представление которого надо найти"), 0.0f,
                   0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddContact(2, QStringLiteral("Бит 1"), QStringLiteral("1 бит числа"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_BOOL,
                   VALUE_LONG, true, true, true);
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) {
            // NaN and floats beyond 32 bits give INT_MIN, as x86 truncation does.
            const std::uint32_t n = std::uint32_t(x86Trunc(double(bitsFloat(parametr))));
            // The number is unsigned, so the shift brings in zeros. An input of 5.9 truncates to
            // 5, binary 101, and three outputs send 1, 0, 1 on contacts 2, 3 and 4.
            for (std::int32_t k = 0; k < m_bitQuantity; ++k)
                SendRefreshData(k + 2, m_sHelpString, std::int32_t((n >> k) & 1u), VT_KUV_LONG);
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    std::int32_t GetBitQuantity() const { return m_bitQuantity; }
    void SetBitQuantity(std::int32_t n) {
        m_bitQuantity = boundedCount(n);
        rebuildContacts();
        SetModifiedFlag();
    }

private:
    // Zero and negative counts become 1, and 40 becomes 32. The upper bound also keeps the shift
    // in RefreshData() at 31 or less; shifting a 32-bit value by 32 is undefined.
    static std::int32_t boundedCount(std::int32_t n) { return n <= 0 ? 1 : std::min(n, kMaxBits); }

    void rebuildContacts() {
        if (m_contacts.size() < 2) return;   // the window does not exist yet
        // One contact is the input, so the rest are the old outputs. This must be read before the
        // list is cleared.
        const std::int32_t oldCount = std::int32_t(m_contacts.size()) - 1;
        m_contacts.clear();
        AddContact(1, QStringLiteral("Число"), QStringLiteral("Число, двоичное представление которого надо найти"), 0.0f,
                   0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
        for (std::int32_t k = 1; k <= m_bitQuantity; ++k) {
            // Outputs are spaced evenly without touching the edges: three bits sit at 0.25, 0.5
            // and 0.75.
            AddContact(k + 1, QStringLiteral("Бит %1").arg(k), QStringLiteral("%1 бит числа").arg(k), 1.0f,
                       float(k) / float(m_bitQuantity + 1), CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
        }
        // Withdraws the numbers that no longer exist, highest first. Going from 8 bits to 3
        // withdraws contacts 9 down to 5; when the count grows or stays the same the loop does not
        // run.
        for (std::int32_t n = oldCount + 1; n >= m_bitQuantity + 2; --n)
            WithdrawContact(n);
        OnGetContacts(0, 0);
    }

    std::int32_t m_bitQuantity = 1;
};

const DispatchTable& CKuvBitValueCtrl::staticDispatchTable() {
    using C = CKuvBitValueCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvBitValue"), {
        property<&C::GetBitQuantity, &C::SetBitQuantity>(1, "BitQuantity"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvBitValueCtrl, "KuvBitValue", "{979620EE-742F-4AD0-9262-0A3291EFA5D7}", "{2DB2425A-E501-44B7-B717-EEE6EC14C986}", "Kuv.BitValue.1", "Двоичное число", 1, 0)
