// LPS-305: VSET1/2, ISET1/2 with a number, OUT0/1, VDD0/3/5, each answered
// "OK\r\n"; VOUT1 IOUT1 VOUT2 IOUT2 STATUS answer a value line and "OK\r\n".
#include "PsuSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv::sim {

namespace {

const QByteArray kOk = QByteArrayLiteral("OK\r\n");

} // namespace

QByteArray Lps305Sim::handle(const QByteArray& raw) {
    const QByteArray item = raw.trimmed();
    std::lock_guard lock(m_mutex);
    State& s = m_state;
    double v = 0;
    for (int ch = 0; ch < 2; ++ch) {
        const QByteArray n = QByteArray::number(ch + 1);
        if (valueAfter(item, "VSET" + n, &v)) {
            // Leaving the channel loop skips the return of OK; no later test matches the item, so
            // it ends in refuse() with an empty answer.
            if (v < 0 || v > 32) break;
            s.vset[ch] = v;
            return kOk;
        }
        if (valueAfter(item, "ISET" + n, &v)) {
            if (v < 0 || v > 3) break;
            s.iset[ch] = v;
            return kOk;
        }
        // With the output off both measured quantities read zero, while the settings are kept for
        // the next OUT1.
        const double out = s.output ? s.vset[ch] : 0.0;
        if (item == "VOUT" + n) return QByteArray(csprintfStd("%.3f\r\n", out).c_str()) + kOk;
        // The current is what the load draws, capped by the channel's limit. With 12 V set, a load
        // of 10 and a limit of 1 A, the load would draw 1.2 A, so the value line is 1.0000.
        if (item == "IOUT" + n)
            return QByteArray(csprintfStd("%.4f\r\n", s.output ? std::min(s.iset[ch], out / m_load) : 0.0).c_str()) + kOk;
    }
    // Accepted commands in this chain share the OK below; STATUS returns on its own because its
    // value line comes first.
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
