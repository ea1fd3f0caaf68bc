// The simulated acoustic modem on a device's UART.
#include "KadcDeviceSims.h"

namespace kadcsim {

// Plays the modem's side of a byte-by-byte dialogue. Bytes offered to uartWrite go one at a time
// through take, a state machine that queues its answers in m_out, and uartRead drains that queue.
// A command letter counts only in Idle; in the other states a byte is an echo or an argument.
// readAnswer lays out the twelve "R" bytes, clock first and then the surfacing time, for take to
// snapshot.
std::array<std::uint8_t, 12> ModemResponder::readAnswer() const {
    return {clock.second,  clock.minute,   clock.hour,    0,
            clock.day,     clock.month,    clock.year,    surfacing.minute,
            surfacing.hour, surfacing.day, surfacing.month, surfacing.year};
}

void ModemResponder::take(std::uint8_t b) {
    taken.push_back(b);
    if (asleep || silent) return;
    switch (m_state) {
    case State::Idle:
        if (b == 'R') {
            m_answer = readAnswer();
            m_out.push_back('R');
            m_out.push_back(m_answer[0]);
            m_state = State::ReadEcho;
            m_step = 0;
        } else if (b == 'S') {
            if (refuseClock) {
                m_out.push_back('?');
            } else {
                m_out.push_back('S');
                m_state = State::SetClock;
                m_step = 0;
            }
        } else if (b == 'A') {
            m_out.push_back('A');
            m_state = State::SetAlarm;
            m_step = 0;
        } else if (b == 'E') {
            m_out.push_back('E');
            asleep = true;
        }
        break;
    case State::ReadEcho:
        // A wrong echo is only counted and the next byte still goes out, so the exchange ends
        // after twelve echoes whatever they hold.
        if (b != m_answer[std::size_t(m_step)]) ++badEchoes;
        if (++m_step < 12) m_out.push_back(m_answer[std::size_t(m_step)]);
        else m_state = State::Idle;
        break;
    case State::SetClock:
        m_in[std::size_t(m_step)] = b;
        m_out.push_back(b);
        if (++m_step == 7) {
            m_state = State::Idle;
            // The marker 1 and the closing "S" decide whether the clock changes; seven bytes
            // without them are echoed all the same.
            if (m_in[2] == 1 && m_in[6] == 'S') {
                clock = Time{0, m_in[0], m_in[1], m_in[3], m_in[4], m_in[5]};
                ++clockSets;
            }
        }
        break;
    case State::SetAlarm:
        m_in[std::size_t(m_step)] = b;
        m_out.push_back(b);
        if (++m_step == 5) {
            m_state = State::Idle;
            surfacing = Time{0, m_in[0], m_in[1], m_in[2], m_in[3], m_in[4]};
            ++surfacingSets;
        }
        break;
    }
}

std::int32_t ModemResponder::uartWrite(const std::uint8_t* bytes, std::int32_t count) {
    std::int32_t n = 0;
    for (; n < count; ++n) {
        // -1 means no delay is armed for the coming byte. With writeDelay 2 and several bytes
        // offered per call, successive calls return 0, 0, 1, 0, 1.
        if (m_writeWait < 0) m_writeWait = writeDelay;
        if (m_writeWait > 0) {
            --m_writeWait;
            break;
        }
        m_writeWait = -1;
        take(bytes[n]);
    }
    return n;
}

std::int32_t ModemResponder::uartRead(std::uint8_t* bytes, std::int32_t count) {
    std::int32_t n = 0;
    while (n < count && !m_out.empty()) {
        // Armed only while a byte waits, so reads of an empty queue use up none of the delay.
        if (m_readWait < 0) m_readWait = readDelay;
        if (m_readWait > 0) {
            --m_readWait;
            break;
        }
        m_readWait = -1;
        bytes[n++] = m_out.front();
        m_out.pop_front();
    }
    return n;
}

std::int32_t ModemResponder::switchUart(bool on) {
    uartOn = on;
    ++uartSwitches;
    return KADC_OK;
}

std::int32_t ModemResponder::resetModem() {
    asleep = false;
    m_state = State::Idle;
    // Unread answers go too, so they cannot mix with those of the next command.
    m_out.clear();
    ++resets;
    return KADC_OK;
}

static ResponderRegistration modemKind("modem", [] { return std::make_unique<ModemResponder>(); });

} // namespace kadcsim
