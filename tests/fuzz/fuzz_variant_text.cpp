// VariantChangeType from text: the first byte picks the target type and the
// flags, the rest is the text (UTF-8). A whole number read from text is
// written back as text that reads as the same number.
#include "fuzz_support.h"

#include <kuv/variant.h>

namespace {

const kuv::VARTYPE kTypes[] = {kuv::VT_EMPTY, kuv::VT_NULL, kuv::VT_I2,   kuv::VT_I4,      kuv::VT_R4,      kuv::VT_R8,
                               kuv::VT_CY,    kuv::VT_DATE, kuv::VT_BSTR, kuv::VT_ERROR,   kuv::VT_BOOL,    kuv::VT_VARIANT,
                               kuv::VT_DECIMAL, kuv::VT_I1, kuv::VT_UI1,  kuv::VT_UI2,     kuv::VT_UI4,     kuv::VT_I8,
                               kuv::VT_UI8,   kuv::VT_INT,  kuv::VT_UINT, kuv::VT_INT_PTR, kuv::VT_UINT_PTR, kuv::VT_DISPATCH};

bool wholeNumber(kuv::VARTYPE vt) {
    switch (vt) {
    case kuv::VT_I1: case kuv::VT_I2: case kuv::VT_I4: case kuv::VT_I8: case kuv::VT_UI1: case kuv::VT_UI2:
    case kuv::VT_UI4: case kuv::VT_UI8: case kuv::VT_INT: case kuv::VT_UINT: case kuv::VT_BOOL:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const kuv::VARTYPE vt = kTypes[(data[0] & 0x1F) % (sizeof kTypes / sizeof kTypes[0])];
    const std::uint16_t flags = (data[0] >> 5) & 3;
    const kuv::Variant text(QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    kuv::Variant out;
    const kuv::HRESULT hr = kuv::VariantChangeType(&out, text, flags, vt);
    // Pointer-sized unsigned results are carried as VT_INT_PTR, as addresses are.
    const kuv::VARTYPE expected = vt == kuv::VT_UINT_PTR ? kuv::VT_INT_PTR : vt;
    if (kuv::SUCCEEDED(hr) && vt != kuv::VT_VARIANT && out.vt() != expected)
        kuv::fuzz::fail("a conversion succeeded with another type", kuv::vartypeName(out.vt()));
    if (kuv::FAILED(hr) || !wholeNumber(vt)) return 0;
    kuv::Variant back, again;
    if (kuv::FAILED(kuv::VariantChangeType(&back, out, flags, kuv::VT_BSTR)))
        kuv::fuzz::fail("a number does not become text", kuv::vartypeName(vt));
    if (kuv::FAILED(kuv::VariantChangeType(&again, back, flags, vt)) || !(again == out))
        kuv::fuzz::fail("a number written as text reads differently", back.toString());
    // Into every other type too: no crash, nothing left over.
    for (kuv::VARTYPE other : kTypes) {
        kuv::Variant v;
        (void)kuv::VariantChangeType(&v, out, 0, other);
    }
    return 0;
}
