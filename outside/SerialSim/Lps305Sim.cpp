// LPS-305: VSET1/2, ISET1/2 with a number, OUT0/1, VDD0/3/5, each answered
// "OK\r\n"; VOUT1 IOUT1 VOUT2 IOUT2 STATUS answer a value line and "OK\r\n".
#include "PsuSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv::sim {

namespace {

const QByteArray kOk = QByteArrayLiteral("OK\r\n");

bool valueOf(const QByteArray& item, const QByteArray& head, double* out) {
    if (!item.startsWith(head + ' ')) return false;
    double v = 0;
    if (!cParseDouble(QString::fromLatin1(item.mid(head.size() + 1)), &v) || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

} // namespace

Lps305Sim::State Lps305Sim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Lps305Sim::setLoad(double ohms) {
    std::lock_guard lock(m_mutex);
    m_load = ohms > 0 ? ohms : 10;
}

QByteArray Lps305Sim::handle(const QByteArray& raw) {
    const QByteArray item = raw.trimmed();
    std::lock_guard lock(m_mutex);
    State& s = m_state;
    double v = 0;
    for (int ch = 0; ch < 2; ++ch) {
        const QByteArray n = QByteArray::number(ch + 1);
        if (valueOf(item, "VSET" + n, &v)) {
            if (v < 0 || v > 32) break;
            s.vset[ch] = v;
            return kOk;
        }
        if (valueOf(item, "ISET" + n, &v)) {
            if (v < 0 || v > 3) break;
            s.iset[ch] = v;
            return kOk;
        }
        const double out = s.output ? s.vset[ch] : 0.0;
        if (item == "VOUT" + n) return QByteArray(csprintfStd("%.3f\r\n", out).c_str()) + kOk;
        if (item == "IOUT" + n)
            return QByteArray(csprintfStd("%.4f\r\n", s.output ? std::min(s.iset[ch], out / m_load) : 0.0).c_str()) + kOk;
    }
    if (item == "OUT0" || item == "OUT1") s.output = item.back() - '0';
    else if (item == "VDD0") s.vdd = 0;
    else if (item == "VDD3") s.vdd = 3;
    else if (item == "VDD5") s.vdd = 5;
    else if (item == "STATUS") return QByteArray(csprintfStd("%d\r\n", s.output).c_str()) + kOk;
    else {
        refuse(item);
        return {};
    }
    return kOk;
}

} // namespace kuv::sim
