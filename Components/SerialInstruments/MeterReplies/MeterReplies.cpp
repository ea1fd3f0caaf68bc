#include "MeterReplies.h"

#include <kuv/codepage.h>
#include <kuv/numbers.h>

#include <cmath>
#include <limits>

namespace kuvserial {

std::optional<float> scanFloat(const QString& line) {
    int consumed = 0;
    const double d = kuv::cStrToD(line, &consumed);
    if (consumed == 0) return std::nullopt;
    const float f = float(d);
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

std::optional<std::int32_t> scanInt(const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || (line[i] >= u'\t' && line[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == u'+' || line[i] == u'-')) negative = line[i++] == u'-';
    const qsizetype first = i;
    long long v = 0;
    for (; i < line.size() && line[i] >= u'0' && line[i] <= u'9'; ++i) {
        v = v * 10 + (line[i].unicode() - u'0');
        if (v > 2147483648LL) return std::nullopt;
    }
    if (i == first) return std::nullopt;
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return std::int32_t(v);
}

PshAnswer readPshAnswer(int index, const QString& line) {
    static constexpr PshAnswer::Kind kinds[7] = {PshAnswer::MeasuredVoltage, PshAnswer::MeasuredCurrent,
                                                 PshAnswer::CurrentSetting,  PshAnswer::VoltageSetting,
                                                 PshAnswer::Flag,            PshAnswer::OvpLevel,
                                                 PshAnswer::Flag};
    PshAnswer a;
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
    return !text.isEmpty() && text.back() == '\n' ? ReplyScan::Complete : ReplyScan::More;
}

std::optional<float> readMeterReply(const QByteArray& reply) { return scanFloat(kuv::fromAnsi(reply)); }

} // namespace kuvserial
