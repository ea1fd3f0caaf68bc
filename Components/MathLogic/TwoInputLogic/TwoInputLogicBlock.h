#pragma once
// The two-input logic blocks: logic words on inputs 1 and 2, one logic result on
// output 3. One class serves every member; each member module describes itself.
#include <KuvBasicOle.h>

namespace kuv {

struct TwoInputLogicMember {
    const char* module;                 // "KuvLogicalAnd"
    const char* captionPrefix;          // "Операция И"
    const char* input1Name;
    const char* input1Description;
    const char* input2Name;
    const char* input2Description;
    const char* outputName;
    const char* outputDescription;
    std::int32_t (*compute)(std::int32_t first, std::int32_t second);
    bool echoInputs = false;            // the block itself echoes each input word (event 162)
};

// Supplied by each member module.
const TwoInputLogicMember& twoInputLogicMember();

namespace logic {
inline std::int32_t bitwiseAnd(std::int32_t a, std::int32_t b) { return a & b; }
inline std::int32_t eitherSet(std::int32_t a, std::int32_t b) { return a != 0 || b != 0 ? 1 : 0; }
} // namespace logic

class CKuvTwoInputLogicCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvTwoInputLogicCtrl();

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;

    bool GetFirstReaction() const { return m_firstReaction != 0; }
    void SetFirstReaction(bool v);
    bool GetSecondReaction() const { return m_secondReaction != 0; }
    void SetSecondReaction(bool v);

private:
    bool inputsHoldValues() const;
    // Computes from the stored input words, keeps the result in contact 3's record and sends it.
    void computeAndSend();

    const TwoInputLogicMember& m_member;
    std::int32_t m_result = 0;
    std::int16_t m_firstReaction = -1;     // VARIANT_BOOL
    std::int16_t m_secondReaction = -1;
};

} // namespace kuv
