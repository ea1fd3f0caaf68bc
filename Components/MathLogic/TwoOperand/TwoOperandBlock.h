#pragma once
// The two-operand blocks: two numbers on inputs 1 and 2, one result on output 3.
// One class serves every member; each member module supplies its TwoOperandSpec.
#include <KuvBasicOle.h>

namespace kuv {

enum class PullVariant {
    None,        // the base answers pulls (nothing stored for the output)
    Ask,         // both inputs valued: send; otherwise ask the inputs' partners
    Store,       // inputs kept in the contact records; pull recomputes and sends
    Comparison,  // inputs and result kept in the contact records
};

struct TwoOperandSpec {
    const char* module;                 // "KuvLogarithm"
    const char* title;                  // display name, also the caption stem
    const char* outputDescription;
    // Number members: the result; logic members: 0 or 1, false when nothing is computed.
    float (*compute)(float first, float second) = nullptr;
    bool (*computeLogic)(float first, float second, std::int32_t* result) = nullptr;
    PullVariant pull = PullVariant::None;
    const char* input1Name = "Вход 1";
    const char* input1Description = "На вход подается первый операнд";
    const char* input2Name = "Вход 2";
    const char* input2Description = "На вход подается второй операнд";
    const char* secondReactionName = "SecondReaction";
    const char* reaction1Help = "Реакция на изменение данных на входе №1";
    const char* reaction2Help = "Реакция на изменение данных на входе №2";
    const char* firstHelp = "Значение по умолчанию первого операнда";
    const char* secondHelp = "Значение по умолчанию второго операнда";
    float operandDefault = 1.0f;        // persisted default of both operands
    bool persistOwn = true;             // the four own properties are persisted
    bool outputFlag2 = true;            // second flag of the output contact
    std::int32_t queOnRun = 3;
};

// Supplied by each member module.
const TwoOperandSpec& twoOperandSpec();

class CKuvTwoOperandCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvTwoOperandCtrl();

    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    // The direct way in: this class's RefreshData, called as such.
    std::int32_t ReceiveValue(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, std::int32_t value,
                              std::int32_t type) override {
        return RefreshData(sourceWnd, pinNum, helpString, value, type);
    }
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;
    void ExchangeOwnProperties(PropExchange& px) override;

    bool isLogic() const { return m_spec.computeLogic != nullptr; }

    // Dispatch accessors.
    bool GetFirstReaction() const { return m_firstReaction != 0; }
    void SetFirstReaction(bool v);
    bool GetSecondReaction() const { return m_secondReaction != 0; }
    void SetSecondReaction(bool v);
    float GetFirst() const { return m_first; }
    void SetFirst(float v);
    float GetSecond() const { return m_second; }
    void SetSecond(float v);

    const TwoOperandSpec& m_spec;
    float m_first = 0;
    float m_second = 0;
    float m_result = 0;            // number members
    std::int32_t m_logicResult = 0;
    std::int32_t m_firstReaction = 0;
    std::int32_t m_secondReaction = 0;

private:
    // Recomputes; false when a logic member computes nothing (non-finite operands).
    bool recompute();
    void sendResult();
    // RefreshData while the value events are on: the operand, then the base's events.
    [[gnu::noinline]] std::int32_t refreshWithEvents(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, std::int32_t parametr,
                                                     std::int32_t parametrType);
    // A new operand of input Input (0 or 1), from a link (the help string the sender's) or through
    // the property (the block's own): kept, recomputed and passed on as the block reacts; through
    // the property only a running comparison or logic member recomputes. 0, for RefreshData to return.
    template <int Input>
    [[gnu::always_inline]] inline std::int32_t setOperand(float v, const QString& helpString, bool fromLink);
    // setOperand's way for a comparison member: operands and result kept in the contact records.
    [[gnu::noinline]] std::int32_t comparisonOperand(int input, float v, const QString& helpString, bool fromLink);
    bool reacts(int input) const { return (input == 0 ? m_firstReaction : m_secondReaction) != 0; }
    bool inputHasValue(int input) const { return std::size_t(input) < m_contacts.size() && m_contacts[std::size_t(input)].hasValue; }
    bool inputLinked(int input) const { return std::size_t(input) < m_contacts.size() && m_contacts[std::size_t(input)].linked; }
};

} // namespace kuv
