// Преобразователь набора битов в число: 8, 16 or 32 bit inputs to one 32-bit word.
#include <BitSetBlock.h>
#include <ComponentModule.h>

namespace kuv {

const BitSetMember& bitSetMember() {
    static const BitSetMember member = [] {
        BitSetMember s;
        s.module = "KuvBitToNumber";
        s.captionPrefix = "Преобразование набора битов в число";
        s.toNumber = true;
        return s;
    }();
    return member;
}

class CKuvBitToNumberCtrl final : public CKuvBitSetCtrl {};

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvBitToNumberCtrl, "KuvBitToNumber", "{83AAC8DE-9C4D-4EAC-AC49-5F2FBE304723}", "{FFCBBA6C-3C95-4EA4-93D0-1302B3D923BA}", "Kuv.BitToNumber.1", "Преобразователь набора битов в число", 1, 0)
