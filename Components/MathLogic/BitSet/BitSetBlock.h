#pragma once
// The bit-set converters: a raw 32-bit word on contact 1 and 8, 16 or 32 bit
// contacts 2 ... Quantity + 1. One class serves both directions; each member
// module describes itself.
#include <KuvBasicOle.h>

namespace kuv {

struct BitSetMember {
    const char* module;                 // "KuvBitToNumber"
    const char* captionPrefix;
    bool toNumber = false;              // bits in, number out; else number in, bits out
};

// Supplied by each member module.
const BitSetMember& bitSetMember();

class CKuvBitSetCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvBitSetCtrl();

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetQuantity() const;
    void SetQuantity(const QString& text);

private:
    void rebuildContacts();

    const BitSetMember& m_member;
    std::int32_t m_quantity = 8;
    std::int32_t m_bits[32] = {};       // bits-to-number: last value of each bit input
};

} // namespace kuv
