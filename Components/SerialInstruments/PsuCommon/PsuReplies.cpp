/*
 * Decides from the bytes collected so far whether a supply's reply is finished, reads numbers out
 * of finished replies, and builds one settings frame. A check may call a reply complete that the
 * matching value function then refuses, so junk ends the wait without becoming a measurement. The
 * b5 check is stricter: it answers Complete only when the reading itself succeeds. Nothing is kept
 * between calls, so each check judges the text it is given from scratch.
 */
#include "PsuReplies.h"

#include <kuv/numbers.h>

#include <cmath>

namespace kuvserial::psu {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

float clampSetting(float value, float lo, float hi, float previous) {
    // NaN must be caught first: both comparisons below are false for it, so it would be returned
    // as a setting.
    if (std::isnan(value)) return previous;
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

ReplyScan ppeCheck(const QByteArray& text) {
    return !text.isEmpty() && text.back() == '\r' ? ReplyScan::Complete : ReplyScan::More;
}

bool ppeValue(const QByteArray& reply, float* value) { return scanLeadingFloat(reply, value); }

ReplyScan lpsCheck(const QByteArray& text) {
    if (text.isEmpty() || text.back() != '\n') return ReplyScan::More;
    const qsizetype ok = text.indexOf("OK\r\n");
    if (ok < 0) {
        // The line just ended is no value and no acknowledgement: no "OK" will make it one.
        const qsizetype start = text.lastIndexOf('\n', text.size() - 2) + 1;
        // "12.0\r\n" gives "12.0", a number, so the wait for "OK" goes on; "ERR\r\n" ends the
        // reply.
        const QByteArray line = text.mid(start).trimmed();
        return line.isEmpty() || scanLeadingFloat(line, nullptr) ? ReplyScan::More : ReplyScan::Complete;
    }
    for (qsizetype i = 0; i < ok; ++i)
        if (!isBlank(text[i])) return ReplyScan::Complete;
    return ReplyScan::Discard;
}

bool lpsValue(const QByteArray& reply, float* value) {
    return reply.endsWith("OK\r\n") && scanLeadingFloat(reply, value);
}

ReplyScan mcaCheck(const QByteArray& text) {
    return text.endsWith("VN") || text.endsWith("AN") ? ReplyScan::Complete : ReplyScan::More;
}

bool mcaValue(const QByteArray& reply, int step, float* value) {
    float v = 0;
    int end = 0;
    if (!scanLeadingFloat(reply, &v, &end)) return false;
    // The unit must start right where the number ends, so "12.34VN" reads at step 0 and is refused
    // at step 1.
    if (reply.mid(end, 2) != (step == 0 ? "VN" : "AN")) return false;
    if (value) *value = v;
    return true;
}

int b5Sum(const QByteArray& bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<unsigned char>(c);
    return int(sum & 0xFF);
}

// A sum of 422 is reduced to 166, which is 0xA6 and gives "A6".
QByteArray b5Checksum(const QByteArray& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    const int sum = b5Sum(bytes);
    QByteArray out(2, '0');
    out[0] = digits[(sum >> 4) & 0xF];
    out[1] = digits[sum & 0xF];
    return out;
}

ReplyScan b5Check(const QByteArray& text) {
    if (text.size() < kB5ReplyLength) return ReplyScan::More;
    return b5Reading(text, nullptr) ? ReplyScan::Complete : ReplyScan::Slide;
}

bool b5Reading(const QByteArray& reply, B5Reading* out) {
    if (reply.size() != kB5ReplyLength) return false;
    const int hi = hexDigit(reply[21]), lo = hexDigit(reply[22]);
    if (hi < 0 || lo < 0 || hi * 16 + lo != b5Sum(reply.left(21))) return false;
    int mv = 0, ma = 0, deg = 0;
    // The fields are parsed into locals, so a refused reply leaves *out untouched.
    if (!parseDigits(reply, 2, 5, &mv) || !parseDigits(reply, 8, 5, &ma) || !parseDigits(reply, 14, 2, &deg))
        return false;
    if (out) {
        out->voltage = float(mv) / 1000.0f;
        out->current = float(ma) / 1000.0f;
        out->temperature = float(deg);
    }
    return true;
}

// 12.5 V and 1.25 A give "s*12500*01250*" with the sum 737, modulo 256 that is 225, so "E1" is
// appended.
QString b5SettingsFrame(float volts, float amps) {
    const auto milli = [](float v) {
        // With 0 as the previous value, NaN becomes a zero setting.
        const float kept = clampSetting(v, 0.0f, kB5MaxSetting, 0.0f);
        const std::int32_t m = kuv::x86Trunc(kept * 1000.0f);   // single precision, as the frame was always made
        return m < 0 ? 0 : m > 99999 ? 99999 : m;
    };
    const QByteArray head = kuv::csprintfStd("s*%05d*%05d*", int(milli(volts)), int(milli(amps))).c_str();
    return QString::fromLatin1(head + b5Checksum(head));
}

} // namespace kuvserial::psu
