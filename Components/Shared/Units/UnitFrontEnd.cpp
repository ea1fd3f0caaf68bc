/*
 * Reads a unit's state into a bounded float buffer, cuts texts out of blocks of 32-bit words, and
 * holds numbered parameters until a unit is attached to take them. PendingParams fixes its set of
 * numbers at construction; Set and MarkAll raise flags, and Send passes on the flagged values and
 * lowers them.
 */
#include "UnitFrontEnd.h"

#include <algorithm>

namespace kuv {

bool ReadUnitState(CDUnit& unit, float* values, std::int32_t capacity, std::int32_t* count, std::int32_t* status) {
    if (!values || capacity <= 0) return false;
    std::int32_t n = capacity, error = 0;
    if (unit.GetState(&n, values, &error, capacity) != 0) return false;
    // The clamp lets callers loop over values by this count: with capacity 64 a reported 80
    // becomes 64 and a negative count becomes 0.
    if (count) *count = std::clamp(n, 0, capacity);
    if (status) *status = error;
    return true;
}

std::vector<QString> UnitNameFields(const std::uint32_t* words, std::int32_t n, std::int32_t width, std::int32_t max) {
    std::vector<QString> out;
    if (!words || n <= 0 || width <= 0) return out;
    const auto* units = reinterpret_cast<const char16_t*>(words);
    // Ten words are 20 units, so width 8 gives two fields and the last 4 units are dropped. The
    // product is 64-bit so that a large n can't overflow.
    const std::int64_t fields = std::min<std::int64_t>(2 * std::int64_t(n) / width, max);
    for (std::int64_t i = 0; i < fields; ++i) out.emplace_back(reinterpret_cast<const QChar*>(units + i * width), width);
    return out;
}

QString UnitText(const std::uint32_t* words, std::int32_t n) {
    if (!words || n <= 0) return {};
    const auto* units = reinterpret_cast<const char16_t*>(words);
    const std::int64_t max = 2 * std::int64_t(n);
    std::int64_t len = 0;
    while (len < max && units[len] != 0) ++len;
    return QString(reinterpret_cast<const QChar*>(units), qsizetype(len));
}

PendingParams::PendingParams(std::initializer_list<std::pair<std::int32_t, double>> declared) {
    for (const auto& [index, value] : declared) m_params.push_back({index, value, true});
}

PendingParams::Param* PendingParams::find(std::int32_t index) {
    auto it = std::find_if(m_params.begin(), m_params.end(), [&](const Param& p) { return p.index == index; });
    return it == m_params.end() ? nullptr : &*it;
}

const PendingParams::Param* PendingParams::find(std::int32_t index) const {
    return const_cast<PendingParams*>(this)->find(index);
}

void PendingParams::Set(std::int32_t index, double value) {
    // An index that wasn't declared is ignored. Setting an equal value still raises the flag, so
    // it is sent again.
    if (Param* p = find(index)) {
        p->value = value;
        p->pending = true;
    }
}

double PendingParams::Value(std::int32_t index) const {
    const Param* p = find(index);
    return p ? p->value : 0.0;
}

bool PendingParams::Pending(std::int32_t index) const {
    const Param* p = find(index);
    return p && p->pending;
}

void PendingParams::MarkAll() {
    for (Param& p : m_params) p.pending = true;
}

bool PendingParams::Send(CUnit& unit) {
    if (!unit.IsAttached()) return false;
    for (Param& p : m_params)
        if (p.pending) {
            unit.SetParam(p.index, p.value);
            p.pending = false;
        }
    return true;
}

} // namespace kuv
