// Логическое ИЛИ with a configurable number of inputs: the bitwise OR of the input words.
#include <ComponentModule.h>
#include <ManyInputLogicBlock.h>

namespace kuv {

const ManyInputLogicMember& manyInputLogicMember() {
    static const ManyInputLogicMember member = [] {
        ManyInputLogicMember s;
        s.module = "KuvLogicalOrPoly";
        s.createTitle = "Операция ИЛИ";
        s.captionPrefix = "Операция ИЛИ (множественное)";
        s.outputDescription = "Результат логической операции \"ИЛИ\"";
        return s;
    }();
    return member;
}

class CKuvLogicalOrPolyCtrl final : public CKuvManyInputLogicCtrl {};

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvLogicalOrPolyCtrl, "KuvLogicalOrPoly", "{3CD23264-F118-444F-B9CC-1D22D702E249}", "{ADD0F4B5-3735-4966-83D1-A081E56D0499}", "Kuv.LogicalOrPoly.1", "Логическое ИЛИ", 1, 0)
