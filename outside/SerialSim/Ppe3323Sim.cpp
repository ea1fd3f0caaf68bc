// PPE-3323: VSET1/2, ISET1/2, OVPSET1/2 with a number, OCP0/1, OUT0/1, VDD3.3,
// VDD5; VOUT1? IOUT1? VOUT2? IOUT2? STATUS? answer with CR.
#include "PsuSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv::sim {

QByteArray Ppe3323Sim::handle(const QByteArray& raw) {
    const QByteArray item = raw.trimmed();
    std::lock_guard lock(m_mutex);
    State& s = m_state;
    double v = 0;
    for (int ch = 0; ch < 2; ++ch) {
        const QByteArray n = QByteArray::number(ch + 1);
        if (valueAfter(item, "VSET" + n, &v)) {
            // An out-of-range value leaves the loop and reaches refuse() at the end of the chain,
            // with the old setting kept.
            if (v < 0 || v > 34) break;
            s.vset[ch] = v;
            return {};
        }
        if (valueAfter(item, "ISET" + n, &v)) {
            if (v < 0 || v > 3) break;
            s.iset[ch] = v;
            return {};
        }
        if (valueAfter(item, "OVPSET" + n, &v)) {
            // Unlike the other two settings, the protection voltage has a lower limit of 1, so 0
            // is refused.
            if (v < 1 || v > 34) break;
            s.ovp[ch] = v;
            return {};
        }
        // The protection level caps the output voltage rather than switching it off: 30 V set with
        // a level of 20 V reads 20.000. The current below is worked out from this capped voltage.
        const double out = s.output ? std::min(s.vset[ch], s.ovp[ch]) : 0.0;
        if (item == "VOUT" + n + '?') return QByteArray(csprintfStd("%.3f\r", out).c_str());
        if (item == "IOUT" + n + '?')
            return QByteArray(csprintfStd("%.4f\r", s.output ? std::min(s.iset[ch], out / m_load) : 0.0).c_str());
    }
    // Settings are accepted without an answer; only the queries return text. The status query
    // packs the output into bit 0 and OCP into bit 1, so both on gives 3.
    if (item == "OCP0" || item == "OCP1") s.ocp = item.back() - '0';
    else if (item == "OUT0" || item == "OUT1") s.output = item.back() - '0';
    else if (item == "VDD3.3") s.vdd = 3.3;
    else if (item == "VDD5") s.vdd = 5;
    else if (item == "STATUS?") return QByteArray(csprintfStd("%d\r", s.output | (s.ocp << 1)).c_str());
    else refuse(item);
    return {};
}

} // namespace kuv::sim
