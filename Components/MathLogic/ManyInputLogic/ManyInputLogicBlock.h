#pragma once
// The many-input logic blocks: output 1 and `Input` logic inputs 2 ... Input + 1.
// One class serves both members; each member module describes itself.
#include <KuvBasicOle.h>

namespace kuv {

struct ManyInputLogicMember {
    const char* module;                 // "KuvLogicalOrPoly"
    const char* createTitle;            // "Операция ИЛИ"
    const char* captionPrefix;          // "Операция ИЛИ (множественное)"
    const char* outputDescription;
    bool conjunction = false;           // AND of the inputs, else OR
};

// Supplied by each member module.
const ManyInputLogicMember& manyInputLogicMember();

class CKuvManyInputLogicCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The host keeps contacts 1 to 100: the output and at most 99 inputs.
    static constexpr std::int32_t kMaxInputs = 99;

    CKuvManyInputLogicCtrl();

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;

    std::int32_t GetInput() const { return m_input; }
    void SetInput(std::int32_t n);

private:
    std::int32_t compute() const;
    void rebuildContacts();

    const ManyInputLogicMember& m_member;
    std::int32_t m_result = 0;
    std::int32_t m_input = 0;
    std::int32_t m_appliedInputs = 0;
};

} // namespace kuv
