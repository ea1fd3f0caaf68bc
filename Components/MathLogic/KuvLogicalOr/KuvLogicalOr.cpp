// Логическое ИЛИ: 1 when either logic word is set.
#include <ComponentModule.h>
#include <TwoInputLogicBlock.h>

namespace kuv {

// Supplies the texts and the compute function that turn the shared two-input logic control into
// the OR block. The record is built once, on the first call. KuvLogicalAnd defines the same
// function, so each block needs a binary of its own.
const TwoInputLogicMember& twoInputLogicMember() {
    static const TwoInputLogicMember member = [] {
        TwoInputLogicMember s;
        s.module = "KuvLogicalOr";
        s.captionPrefix = "Операция ИЛИ";
        s.input1Name = "Операнд 1";
        s.input1Description = "Первый операнд";
        s.input2Name = "Операнд 2";
        s.input2Description = "Второй операнд";
        s.outputName = "Значение";
        s.outputDescription = "Логическое \"ИЛИ\" 1 и 2 операнда";
        s.compute = &logic::eitherSet;
        return s;
    }();
    return member;
}

class CKuvLogicalOrCtrl final : public CKuvTwoInputLogicCtrl {};

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvLogicalOrCtrl, "KuvLogicalOr", "{427497E4-2DBE-423E-BAB1-E3274883FDCB}", "{6F649066-E1DF-433C-95A4-3859F843B3BA}", "Kuv.LogicalOr.1", "Логическое ИЛИ", 1, 0)
