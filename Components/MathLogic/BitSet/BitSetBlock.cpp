/*
 * Packs separate bit inputs into one 32-bit word or spreads such a word over bit outputs; the
 * member record, bound at construction, fixes the direction. Creation and a change of the bit
 * count lay the contacts out anew, with bit j on contact j + 2. RefreshData relies on that
 * numbering to find a bit from its contact and, when packing, on the bits remembered from earlier
 * calls. It then hands the data on to the base class.
 */
#include "BitSetBlock.h"

#include <kuv/numbers.h>

namespace kuv {

namespace {
const char* const kQuantityHelp = "Количество бит:8;16;32;";

// 8, 16 or 32; anything else counts as 8.
std::int32_t validQuantity(std::int32_t n) { return n == 16 || n == 32 ? n : 8; }
} // namespace

CKuvBitSetCtrl::CKuvBitSetCtrl() : m_member(bitSetMember()) {}

const DispatchTable& CKuvBitSetCtrl::staticDispatchTable() {
    using C = CKuvBitSetCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(),
                                 QStringLiteral("_D") + QString::fromLatin1(bitSetMember().module),
                                 {
                                     property<&C::GetQuantity, &C::SetQuantity>(1, "Quantity")
                                         .help(QString::fromUtf8(kQuantityHelp)),
                                 });
    return t;
}

int CKuvBitSetCtrl::OnCreateComponent() {
    const QString prefix = QString::fromUtf8(m_member.captionPrefix);
    if (OnCreate(prefix) == -1) return -1;
    SetIndexedCaption(prefix);
    m_quantity = 8;
    rebuildContacts();
    return 0;
}

void CKuvBitSetCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QString::fromUtf8(kQuantityHelp), m_quantity, std::optional<std::int32_t>(8));
    // A stored count other than 8, 16 or 32 would index past the 32 bits.
    m_quantity = validQuantity(m_quantity);
}

QString CKuvBitSetCtrl::GetQuantity() const { return csprintf("%d", m_quantity); }

void CKuvBitSetCtrl::SetQuantity(const QString& text) {
    // The match is exact, so a text such as "24" or " 16" gives 8.
    m_quantity = text == QLatin1String("16") ? 16 : text == QLatin1String("32") ? 32 : 8;
    rebuildContacts();
    SetModifiedFlag();
}

void CKuvBitSetCtrl::rebuildContacts() {
    const bool toNumber = m_member.toNumber;
    m_contacts.clear();
    if (toNumber) {
        AddContact(1, QStringLiteral("Число"), QStringLiteral("Выходное значение"), 1.0f, 0.5f, CONTACT_OUTPUT,
                   OUT_SIGNAL, VALUE_FLOAT, true, false, true);
    } else {
        AddContact(1, QStringLiteral("Число"), QStringLiteral("Входное значение"), 0.0f, 0.5f, CONTACT_INPUT,
                   IN_SIGNAL, VALUE_FLOAT, true, false, true);
    }
    const QString bit = TranslateKeepBlanks(QString(), QStringLiteral("Бит"));
    const QString description =
        TranslateKeepBlanks(QString(), toNumber ? QStringLiteral("Битовый вход") : QStringLiteral("Битовый выход"));
    for (std::int32_t j = 0; j < m_quantity; ++j) {
        // Contact 1 is the number, so bit j sits on j + 2. The height fraction leaves a gap at
        // both ends: with 8 bits the first contact is at 1/9 and the last at 8/9.
        AddContact(j + 2, bit + csprintf(" %d", j), description, toNumber ? 0.0f : 1.0f,
                   float(j + 1) / float(m_quantity + 1), toNumber ? CONTACT_INPUT : CONTACT_OUTPUT,
                   toNumber ? IN_BOOL : OUT_BOOL, VALUE_LONG, true, true, false);
    }
    // The host drops the bit contacts of a larger earlier count.
    for (std::int32_t n = m_quantity + 2; n <= 33; ++n)
        WithdrawContact(n);
    OnGetContacts(0, 0);
}

std::int32_t CKuvBitSetCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    if (m_member.toNumber) {
        // Since the count is at most 32, this range keeps the index below within 0 ... 31; other
        // contacts change no bit and send nothing.
        if (pinNum >= 2 && pinNum <= m_quantity + 1) {
            m_bits[pinNum - 2] = parametr != 0 ? 1 : 0;
            // Every bit counts, also those above a count that was larger once.
            std::uint32_t sum = 0;
            // Bits 0 and 3 set give 1 + 8 = 9. The shift is unsigned because bit 31 would not fit
            // a signed 1. The word goes out after each bit received, even when it has not changed.
            for (int k = 0; k < 32; ++k)
                if (m_bits[k]) sum |= 1u << k;
            // The number travels as its integer bit pattern under type code 1.
            SendRefreshData(1, m_sHelpString, std::int32_t(sum), VT_KUV_FLOAT);
        }
    } else if (pinNum == 1) {
        // Unsigned, so that the shifts below bring in zeros for a negative input. A word of 5 with
        // 8 bits sends 1 to contacts 2 and 4 and 0 to the other six; word bits above the count are
        // ignored.
        const std::uint32_t word = std::uint32_t(parametr);
        for (std::int32_t j = 0; j < m_quantity; ++j)
            SendRefreshData(j + 2, m_sHelpString, std::int32_t((word >> j) & 1u), VT_KUV_LONG);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv
