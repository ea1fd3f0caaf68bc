/*
 * Turns reply text into numbers and recognises a finished line. The number readers all rest on
 * scanFloat or scanInt, which give an empty optional instead of an unusable value, so a caller has
 * one test to make.
 */
#include "MeterReplies.h"

#include <kuv/codepage.h>
#include <kuv/numbers.h>

#include <cmath>
#include <limits>

namespace kuvserial {

std::optional<float> scanFloat(const QString& line) {
    double d = 0;
    if (!kuv::cScanNumber(line, &d)) return std::nullopt;
    const float f = float(d);
    // 1e39 fits a double but becomes infinity as a float, and is dropped here.
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

std::optional<std::int32_t> scanInt(const QString& line) {
    long long v = 0;
    if (!kuv::cScanNumber(line, &v)) return std::nullopt;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(v);
}

PshAnswer readPshAnswer(int index, const QString& line) {
    static constexpr PshAnswer::Kind kinds[7] = {PshAnswer::MeasuredVoltage, PshAnswer::MeasuredCurrent,
                                                 PshAnswer::CurrentSetting,  PshAnswer::VoltageSetting,
                                                 PshAnswer::Flag,            PshAnswer::OvpLevel,
                                                 PshAnswer::Flag};
    PshAnswer a;
    // An index outside 0 to 6 keeps the defaults: kind Beyond, no value, not last.
    if (index < 0 || index > 6) return a;
    a.kind = kinds[index];
    a.last = index == 6;
    if (a.kind == PshAnswer::Flag) {
        if (const auto n = scanInt(line)) a.value = float(*n);
    } else {
        a.value = scanFloat(line);
    }
    return a;
}

ReplyScan meterLineCheck(const QByteArray& text) {
    // The empty test must come first, since back() needs at least one byte.
    return !text.isEmpty() && text.back() == '\n' ? ReplyScan::Complete : ReplyScan::More;
}

std::optional<float> readMeterReply(const QByteArray& reply) { return scanFloat(kuv::fromAnsi(reply)); }

} // namespace kuvserial
