// PPE-3323: VSET1/2, ISET1/2, OVPSET1/2 with a number, OCP0/1, OUT0/1, VDD3.3,
// VDD5; VOUT1? IOUT1? VOUT2? IOUT2? STATUS? answer with CR.
#include "PsuSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv::sim {

namespace {

// "NAME<blank>number" with a whole number text in the C locale.
bool valueOf(const QByteArray& item, const char* name, double* out) {
    const QByteArray head(name);
    if (!item.startsWith(head + ' ')) return false;
    double v = 0;
    if (!cParseDouble(QString::fromLatin1(item.mid(head.size() + 1)), &v) || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

} // namespace

Ppe3323Sim::State Ppe3323Sim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Ppe3323Sim::setLoad(double ohms) {
    std::lock_guard lock(m_mutex);
    m_load = ohms > 0 ? ohms : 10;
}

QByteArray Ppe3323Sim::handle(const QByteArray& raw) {
    const QByteArray item = raw.trimmed();
    std::lock_guard lock(m_mutex);
    State& s = m_state;
    double v = 0;
    for (int ch = 0; ch < 2; ++ch) {
        const QByteArray n = QByteArray::number(ch + 1);
        if (valueOf(item, ("VSET" + n).constData(), &v)) {
            if (v < 0 || v > 34) break;
            s.vset[ch] = v;
            return {};
        }
        if (valueOf(item, ("ISET" + n).constData(), &v)) {
            if (v < 0 || v > 3) break;
            s.iset[ch] = v;
            return {};
        }
        if (valueOf(item, ("OVPSET" + n).constData(), &v)) {
            if (v < 1 || v > 34) break;
            s.ovp[ch] = v;
            return {};
        }
        const double out = s.output ? std::min(s.vset[ch], s.ovp[ch]) : 0.0;
        if (item == "VOUT" + n + '?') return QByteArray(csprintfStd("%.3f\r", out).c_str());
        if (item == "IOUT" + n + '?')
            return QByteArray(csprintfStd("%.4f\r", s.output ? std::min(s.iset[ch], out / m_load) : 0.0).c_str());
    }
    if (item == "OCP0" || item == "OCP1") s.ocp = item.back() - '0';
    else if (item == "OUT0" || item == "OUT1") s.output = item.back() - '0';
    else if (item == "VDD3.3") s.vdd = 3.3;
    else if (item == "VDD5") s.vdd = 5;
    else if (item == "STATUS?") return QByteArray(csprintfStd("%d\r", s.output | (s.ocp << 1)).c_str());
    else refuse(item);
    return {};
}

} // namespace kuv::sim
