// Yokogawa CA150 calibrator: SFn SRn MFn MRn SOn MOn SD<value> and OD, which
// answers the measured value with LF.
#include "MeterSims.h"

#include <kuv/numbers.h>

#include <cmath>

namespace kuv::sim {

namespace {

// Two upper-case letters followed by digits 0..max.
bool code(const std::string& item, const char* head, int max, int* out) {
    if (item.size() < 3 || item.compare(0, 2, head) != 0) return false;
    int v = 0;
    for (std::size_t i = 2; i < item.size(); ++i) {
        // The test on v stops the loop before a long run of digits could overflow it. Leading
        // zeros are accepted, so SF05 means SF5.
        if (item[i] < '0' || item[i] > '9' || v > 99) return false;
        v = v * 10 + (item[i] - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

} // namespace

Ca150Sim::State Ca150Sim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Ca150Sim::setMeasured(double v) {
    std::lock_guard lock(m_mutex);
    m_fixed = true;
    m_measured = v;
}

std::string Ca150Sim::command(const std::string& item) {
    State& s = m_state;
    // code() writes its target only on success, so the state fields can be passed directly: SF6
    // changes nothing and ends in unknownCommand. Lower-case letters are not recognised.
    if (code(item, "SF", 5, &s.sf) || code(item, "SR", 9, &s.sr) || code(item, "MF", 5, &s.mf) ||
        code(item, "MR", 4, &s.mr) || code(item, "SO", 1, &s.so) || code(item, "MO", 1, &s.mo))
        return {};
    if (item.size() > 2 && item.compare(0, 2, "SD") == 0) {
        const std::string rest = item.substr(2);
        char* end = nullptr;
        const double v = cStrToD(rest.c_str(), &end);
        // Text behind the number, infinity and NaN are all turned down and end in unknownCommand.
        if (end != rest.c_str() && *end == 0 && std::isfinite(v)) {
            s.sd = v;
            return {};
        }
    }
    if (item == "OD") {
        // With measuring off the answer is 0. Otherwise a value from setMeasured wins, then the
        // source value while the source is on: after SO1, MO1 and SD1.5 with no fixed value, OD
        // answers 1.50000.
        const double v = !s.mo ? 0.0 : m_fixed ? m_measured : s.so ? s.sd : 0.0;
        return csprintfStd("%.5f\n", v);
    }
    unknownCommand(item);
    return {};
}

} // namespace kuv::sim
