#pragma once
// Replies and frames of the serial power supplies, as pure functions: what the
// polling frame's check answers after each byte, and what a complete reply
// holds. Numbers are read and written in the C locale. A reply that holds no
// number where one belongs reads as nothing: the component then sends nothing.
#include <PollingFrame.h>

#include <QByteArray>
#include <QString>

namespace kuvserial::psu {

// A setting kept within lo..hi; not a number keeps the previous value.
float clampSetting(float value, float lo, float hi, float previous);

// PPE-3323: a reply ends with a carriage return.
ReplyScan ppeCheck(const QByteArray& text);
// The number at the start of a reply ("%f"); false when there is none.
bool ppeValue(const QByteArray& reply, float* value);

// LPS-305: a reply is complete at a line feed once "OK\r\n" has come; an
// acknowledgement with nothing before it (a command's) is dropped. A line that
// is neither a number nor the acknowledgement ends the reply at once (it then
// does not read).
ReplyScan lpsCheck(const QByteArray& text);
// The number at the start of a reply that ends with its "OK\r\n".
bool lpsValue(const QByteArray& reply, float* value);

// MCA 750-3000: a reply is complete once it holds "VN" or "AN". The value of
// step 0 is a number directly followed by "VN", of step 1 by "AN".
ReplyScan mcaCheck(const QByteArray& text);
bool mcaValue(const QByteArray& reply, int step, float* value);

// B5-85/1: 23-character replies, millivolts at 2..6, milliamperes at 8..12,
// degrees at 14..15, the sum of characters 0..20 modulo 256 as two hexadecimal
// digits at 21..22. The window slides one character while no frame checks.
constexpr int kB5ReplyLength = 23;
constexpr float kB5MaxSetting = 99.999f;   // five digits of milli-units
struct B5Reading {
    float voltage = 0;
    float current = 0;
    float temperature = 0;
};
ReplyScan b5Check(const QByteArray& text);
bool b5Reading(const QByteArray& reply, B5Reading* out);
// The sum of the bytes modulo 256.
int b5Sum(const QByteArray& bytes);
// Two upper-case hexadecimal digits of the sum.
QByteArray b5Checksum(const QByteArray& bytes);
// "s*VVVVV*IIIII*" with millivolts and milliamperes (truncated toward zero,
// the values kept within 0..99.999 so the fields stay five digits wide) and
// its checksum.
QString b5SettingsFrame(float volts, float amps);

} // namespace kuvserial::psu
