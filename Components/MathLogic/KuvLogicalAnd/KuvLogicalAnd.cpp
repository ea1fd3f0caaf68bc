// Логическое И: the bitwise AND of two logic words.
#include <ComponentModule.h>
#include <TwoInputLogicBlock.h>

namespace kuv {

// Supplies the texts and the compute function that turn the shared two-input logic control into
// the AND block. The record is built once, on the first call, and the class below adds no
// behaviour.
const TwoInputLogicMember& twoInputLogicMember() {
    static const TwoInputLogicMember member = [] {
        TwoInputLogicMember s;
        s.module = "KuvLogicalAnd";
        s.captionPrefix = "Операция И";
        s.input1Name = "Вход 1";
        s.input1Description = "1 операнд";
        s.input2Name = "Вход 2";
        s.input2Description = "2 операнд";
        s.outputName = "Результат";
        s.outputDescription = "Результат логической операции \"И\"";
        s.compute = &logic::bitwiseAnd;
        // Set here, while KuvLogicalOr leaves this field at its default.
        s.echoInputs = true;
        return s;
    }();
    return member;
}

class CKuvLogicalAndCtrl final : public CKuvTwoInputLogicCtrl {};

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvLogicalAndCtrl, "KuvLogicalAnd", "{FE97FF9D-8BF8-41EF-91A1-2C2DF12BDC9C}", "{2A95C88E-EA55-4D99-877D-FE8A056ABAA9}", "Kuv.LogicalAnd.1", "Логическое И", 1, 0)
