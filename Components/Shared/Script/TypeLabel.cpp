/*
 * Turns a numeric variant type code into the C type text shown for it. One switch does all the
 * work and no state is kept, so a result depends on the argument alone.
 */
#include "TypeLabel.h"

namespace kuv::script {

// The code is matched whole, with no flag bits masked off: 3 gives "long", while 16387 (16384 + 3)
// fits no case and gives an empty string. A caller with a combined code has to split it first.
QString typeLabel(std::int32_t vt) {
    switch (vt) {
    case 2: return QStringLiteral("short");
    case 3: return QStringLiteral("long");
    case 4: return QStringLiteral("float");
    case 5: return QStringLiteral("double");
    case 6: return QStringLiteral("CY or CY*");
    case 7: return QStringLiteral("DATE");
    case 8: return QStringLiteral("LPCOLESTR");
    case 9: return QStringLiteral("IDispatch*");
    case 10: return QStringLiteral("SCODE");
    case 11: return QStringLiteral("VARIANT_BOOL");
    // Codes that share a label cannot be told apart again from the text, so a label is no
    // substitute for the code.
    case 12: case 26: return QStringLiteral("VARIANT(& or *)");
    case 13: case 14: return QStringLiteral("IUnknown*");
    case 16: return QStringLiteral("signed char");
    case 17: return QStringLiteral("BYTE");
    case 18: return QStringLiteral("WORD");
    case 19: return QStringLiteral("DWORD");
    case 20: return QStringLiteral("LONGLONG");
    case 21: return QStringLiteral("ULONGLONG");
    case 22: return QStringLiteral("int");
    case 23: return QStringLiteral("UINT");
    case 24: return QStringLiteral("void");
    case 25: return QStringLiteral("HRESULT");
    case 27: return QStringLiteral("VT_SAFEARRAY");
    case 28: return QStringLiteral("VT_CARRAY");
    case 29: return QStringLiteral("OLE_HANDLE");
    case 30: return QStringLiteral("VT_LPSTR");
    case 31: return QStringLiteral("VT_LPWSTR");
    case 36: return QStringLiteral("VT_RECORD");
    case 37: return QStringLiteral("int*");
    case 38: return QStringLiteral("UINT*");
    case 64: return QStringLiteral("VT_FILETIME");
    case 65: case 68: return QStringLiteral("VT_BLOB");
    case 66: return QStringLiteral("VT_STREAM");
    case 67: return QStringLiteral("VT_STORAGE");
    case 69: return QStringLiteral("VT_STORED_OBJECT");
    case 70: case 71: case 72: return QStringLiteral("VT_BLOB_OBJECT");
    case 73: return QStringLiteral("VT_VERSIONED_STREAM");
    case 4095: return QStringLiteral("VT_BSTR_BLOB");
    case 4096: case 8192: return QStringLiteral("SAFEARRAY*");
    case 16384: return QStringLiteral("*");
    case 32768: return QStringLiteral("VT_RESERVED");
    case 65535: return QStringLiteral("VT_ILLEGAL");
    // Reached by the gaps in the list too, such as 0, 1, 15 and 32 to 35, and by negative numbers.
    default: return {};
    }
}

}  // namespace kuv::script
