#pragma once
// QString <-> 8-bit code pages through iconv, in one place.
//
// The ANSI code page is the setting "Kuv\KuvView" value "AnsiCodePage"
// (default "CP1251"), the OEM code page "Kuv\KuvView" value "OemCodePage"
// (default "CP866"); a setting iconv does not know falls back to the default
// (reported once on stderr). Code page names are iconv names; a plain number
// means "CP<number>" (65001 is UTF-8).
//
// Encoding: a character the code page lacks becomes '?' (one per character,
// surrogate pairs included), as WideCharToMultiByte's default character.
// Decoding: a byte the code page does not define becomes U+FFFD.
// Every thread converts with its own iconv descriptors.
#include <kuv/types.h>
#include <QByteArray>
#include <QString>

namespace kuv {

KUV_API QString ansiCodePage();   // the name in effect
KUV_API QString oemCodePage();

KUV_API QByteArray toAnsi(const QString& s);
KUV_API QString fromAnsi(const QByteArray& bytes);
KUV_API QString fromAnsi(const char* s);   // NUL-terminated; null gives ""
KUV_API QByteArray toOem(const QString& s);
KUV_API QString fromOem(const QByteArray& bytes);

// Any code page; one iconv does not know gives an empty result (reported once).
KUV_API QByteArray encode(const char* codepage, const QString& s);
KUV_API QString decode(const char* codepage, const QByteArray& bytes);

} // namespace kuv
