#pragma once
// Basic scalar types and codes shared by the whole system.
#include <cstdint>

#if defined(KUV_PLATFORM_BUILD)
// Default visibility keeps a marked symbol exported from a shared library even when it is compiled
// with -fvisibility=hidden.
#define KUV_API __attribute__((visibility("default")))
#else
#define KUV_API __attribute__((visibility("default")))
#endif

namespace kuv {

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using VARTYPE = std::uint16_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using UINT = std::uint32_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using BOOL = std::int32_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;

// A window handle is a 32-bit id from a process-wide table, never reused.
using HWND = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using SHORT = std::int16_t;

// A colour as 0x00BBGGRR.
using COLORREF = std::uint32_t;
// Each channel is cut to its low 8 bits, not clamped: 256 becomes 0 and -1 becomes 255. RGB(255,
// 128, 0) gives 0x000080FF, with red in the lowest byte.
constexpr COLORREF RGB(int r, int g, int b) {
    return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

// All 16 bits are set, so ~VARIANT_FALSE equals VARIANT_TRUE. A plain 1 is not equal to it; test
// against VARIANT_FALSE when the value may come from elsewhere.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Only the sign bit decides, so S_FALSE (1) also counts as success; compare with S_OK where the
// two must differ.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The literal does not fit a signed 32-bit integer; the cast keeps its bits and makes it negative
// (-2147467263 here), which FAILED needs.
constexpr HRESULT E_NOTIMPL = std::int32_t(0x80004001u);
constexpr HRESULT E_NOINTERFACE = std::int32_t(0x80004002u);
constexpr HRESULT E_POINTER = std::int32_t(0x80004003u);
constexpr HRESULT E_ABORT = std::int32_t(0x80004004u);
constexpr HRESULT E_FAIL = std::int32_t(0x80004005u);
constexpr HRESULT E_UNEXPECTED = std::int32_t(0x8000FFFFu);
// Codes starting 0x8007 wrap a Win32 error number in the low 16 bits: 5 here, 0x57 (87) in
// E_INVALIDARG.
constexpr HRESULT E_ACCESSDENIED = std::int32_t(0x80070005u);
constexpr HRESULT E_HANDLE = std::int32_t(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = std::int32_t(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = std::int32_t(0x80070057u);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = std::int32_t(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = std::int32_t(0x80020003u);
// Doubles as the marker of an omitted optional argument when carried in a VT_ERROR variant.
constexpr HRESULT DISP_E_PARAMNOTFOUND = std::int32_t(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = std::int32_t(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = std::int32_t(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = std::int32_t(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = std::int32_t(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = std::int32_t(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = std::int32_t(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = std::int32_t(0x8002000Bu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = std::int32_t(0x8002000Fu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = std::int32_t(0x8002000Eu);
constexpr HRESULT DISP_E_DIVBYZERO = std::int32_t(0x80020012u);

constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = std::int32_t(0x8002802Bu);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = std::int32_t(0x80029C4Au);

constexpr HRESULT CLASS_E_NOAGGREGATION = std::int32_t(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = std::int32_t(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = std::int32_t(0x80040154u);
constexpr HRESULT REGDB_E_WRITEREGDB = std::int32_t(0x80040151u);
constexpr HRESULT SELFREG_E_TYPELIB = std::int32_t(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = std::int32_t(0x80040201u);
constexpr HRESULT CO_E_CLASSSTRING = std::int32_t(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = std::int32_t(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = std::int32_t(0x800401F9u);
constexpr HRESULT CO_E_OBJNOTCONNECTED = std::int32_t(0x800401FDu);
constexpr HRESULT RPC_E_WRONG_THREAD = std::int32_t(0x8001010Eu);
constexpr HRESULT RPC_E_DISCONNECTED = std::int32_t(0x80010108u);

// The code the host and the components log for missing controls and load failures.
constexpr std::uint32_t KUV_EVENT_ERROR_CODE = 0xC0020008u;

} // namespace kuv
