// Преобразователь числа в набор битов: one 32-bit word to 8, 16 or 32 bit outputs.
#include <BitSetBlock.h>
#include <ComponentModule.h>

namespace kuv {

const BitSetMember& bitSetMember() {
    static const BitSetMember member = [] {
        BitSetMember s;
        s.module = "KuvNumberToBit";
        s.captionPrefix = "Преобразование число - набор бит";
        return s;
    }();
    return member;
}

class CKuvNumberToBitCtrl final : public CKuvBitSetCtrl {};

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvNumberToBitCtrl, "KuvNumberToBit", "{D66F5994-1A05-4305-86BF-D0DF8889E9FE}", "{9B73266A-3A2B-401D-ADB7-5B87DC38E883}", "Kuv.NumberToBit.1", "Преобразователь числа в набор битов", 1, 0)
