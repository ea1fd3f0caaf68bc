// Логическое И with a configurable number of inputs: 1 when every input word is odd.
#include <ComponentModule.h>
#include <ManyInputLogicBlock.h>

namespace kuv {

const ManyInputLogicMember& manyInputLogicMember() {
    static const ManyInputLogicMember member = [] {
        ManyInputLogicMember s;
        s.module = "KuvLogicalAndPoly";
        s.createTitle = "Операция И";
        s.captionPrefix = "Операция И (множественное)";
        s.outputDescription = "Результат логической операции \"И\"";
        s.conjunction = true;
        return s;
    }();
    return member;
}

class CKuvLogicalAndPolyCtrl final : public CKuvManyInputLogicCtrl {};

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvLogicalAndPolyCtrl, "KuvLogicalAndPoly", "{3D32D53B-AD2F-4A85-811E-5C53859099F1}", "{F6639D5F-75EE-4164-97DD-1FE7F0146724}", "Kuv.LogicalAndPoly.1", "Логическое И", 1, 0)
