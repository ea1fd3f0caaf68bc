// B5-85/1: "Y*", "N*", "M*" and "s*VVVVV*IIIII*HH". The measurement frame is
// "M*VVVVV*IIIII*TT*0000" (millivolts, milliamperes, degrees) and the two
// upper-case hexadecimal digits of the sum of those 21 characters modulo 256.
#include "PsuSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv::sim {

namespace {

int sum(const QByteArray& bytes) {
    unsigned s = 0;
    for (char c : bytes) s += static_cast<unsigned char>(c);
    return int(s & 0xFF);
}

QByteArray hex2(int v) { return QByteArray(csprintfStd("%02X", v & 0xFF).c_str()); }

// The caller must make sure that pos + n lies within b. The result is written only when all n
// characters are digits.
bool digits(const QByteArray& b, int pos, int n, int* out) {
    int v = 0;
    for (int i = pos; i < pos + n; ++i) {
        if (b[i] < '0' || b[i] > '9') return false;
        v = v * 10 + (b[i] - '0');
    }
    *out = v;
    return true;
}

constexpr int kSettingsLength = 16;   // s*VVVVV*IIIII*HH

} // namespace

void B5_85_1Sim::setTemperature(int degrees) {
    std::lock_guard lock(m_mutex);
    m_degrees = std::clamp(degrees, 0, 99);
}

// The clamps keep each field at its fixed width, so the head is always 21 characters. For 5000 mV,
// 1000 mA and 25 degrees the head is M*05000*01000*25*0000, whose bytes add up to 1026, and 1026
// modulo 256 gives the digits 02.
QByteArray B5_85_1Sim::measurementFrame(int millivolts, int milliamps, int degrees) {
    const QByteArray head = QByteArray(csprintfStd("M*%05d*%05d*%02d*0000", std::clamp(millivolts, 0, 99999),
                                                   std::clamp(milliamps, 0, 99999), std::clamp(degrees, 0, 99))
                                           .c_str());
    return head + hex2(sum(head));
}

// Bytes may arrive in any split: m_pending holds an incomplete command until a later call brings
// the rest.
void B5_85_1Sim::onBytes(const QByteArray& bytes, serialsim::Port& port) {
    m_pending += bytes;
    while (!m_pending.isEmpty()) {
        const char c = m_pending[0];
        if (c == 's') {
            if (m_pending.size() < kSettingsLength) break;
            const QByteArray frame = m_pending.left(kSettingsLength);
            m_pending.remove(0, kSettingsLength);
            port.command(frame);
            int mv = 0, ma = 0;
            std::lock_guard lock(m_mutex);
            // The checksum covers the first 14 characters, the last star included: s*05000*01000*
            // adds up to 727, so D7 must follow, and d7 is refused. The values are parsed into
            // locals, so a refused frame leaves m_state as it was.
            const bool ok = frame[1] == '*' && frame[7] == '*' && frame[13] == '*' && digits(frame, 2, 5, &mv) &&
                            digits(frame, 8, 5, &ma) && frame.mid(14, 2) == hex2(sum(frame.left(14)));
            if (!ok) {
                refuse(frame);
                continue;
            }
            m_state.millivolts = mv;
            m_state.milliamps = ma;
            ++m_state.frames;
            continue;
        }
        if (c == 'Y' || c == 'N' || c == 'M') {
            if (m_pending.size() < 2) break;
            const QByteArray cmd = m_pending.left(2);
            m_pending.remove(0, 2);
            port.command(cmd);
            QByteArray answer;
            {
                std::lock_guard lock(m_mutex);
                if (cmd[1] != '*') {
                    refuse(cmd);
                    continue;
                }
                if (c == 'Y') m_state.remote = true;
                else if (c == 'N') m_state.remote = false;
                else {
                    const int mv = m_state.remote ? m_state.millivolts : 0;
                    // Millivolts divided by the load give milliamperes: 5000 mV across a load of
                    // 10 draws 500 mA, or the set current if that is lower.
                    const int ma = m_state.remote ? std::min<int>(m_state.milliamps, int(std::lround(mv / m_load))) : 0;
                    answer = measurementFrame(mv, ma, m_degrees);
                }
            }
            // The reply goes out after the lock is released; Y and N leave the answer empty and
            // send nothing.
            if (!answer.isEmpty()) port.reply(answer);
            continue;
        }
        // A byte that starts no command.
        {
            // Dropping a single byte lets the loop pick up again at the next command letter.
            std::lock_guard lock(m_mutex);
            refuse(m_pending.left(1));
        }
        m_pending.remove(0, 1);
    }
    if (m_pending.size() > 4096) m_pending.clear();
}

} // namespace kuv::sim
