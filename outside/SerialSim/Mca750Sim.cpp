// MCA 750-3000: u<volts>, i<amps>, f0/f1, N0/N1 (select), "?" (answer the
// selected quantity as "<v>VN" or "<v>AN"), "=" (local mode).
#include "PsuSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv::sim {

QByteArray Mca750Sim::handle(const QByteArray& raw) {
    const QByteArray item = raw.trimmed();
    std::lock_guard lock(m_mutex);
    State& s = m_state;
    // Parses everything behind the command letter and writes the target only when the number is
    // finite and in range, so a rejected setting keeps the old value.
    const auto number = [&](double lo, double hi, double* out) {
        double v = 0;
        if (!cParseDouble(QString::fromLatin1(item.mid(1)), &v) || !std::isfinite(v) || v < lo || v > hi) return false;
        *out = v;
        return true;
    };
    // A number out of range makes the condition false, and the item then falls through the tests
    // below to refuse().
    if (item.size() > 1 && item[0] == 'u' && number(0, 3000, &s.volts)) return {};
    if (item.size() > 1 && item[0] == 'i' && number(0, 0.75, &s.amps)) return {};
    if (item == "f0" || item == "f1") s.output = item[1] - '0';
    else if (item == "N0" || item == "N1") s.selected = item[1] - '0';
    else if (item == "=") s.local = true;
    else if (item == "?") {
        // The answer depends on the last N0 or N1. With the output on, 1000 V, a load of 5000 and
        // a limit of 0.5 A, N1 gives 0.2000AN.
        const double volts = s.output ? s.volts : 0.0;
        if (s.selected == 0) return QByteArray(csprintfStd("%.1fVN", volts).c_str());
        return QByteArray(csprintfStd("%.4fAN", s.output ? std::min(s.amps, volts / m_load) : 0.0).c_str());
    } else refuse(item);
    return {};
}

} // namespace kuv::sim
