/*
 * Exchanges the clock and the surfacing time with the modem byte by byte, and turns those times
 * into text and back. A read or a set first drains the link, so that old bytes are not taken for
 * answers, then sends a command letter. The values follow in lockstep: read returns each byte it
 * gets, and set waits for an answer after each byte it sends.
 */
#include "ModemProtocol.h"
#include "KadcNumbers.h"

#include <QStringList>

namespace kuv::kadc {

QString modemTimeText(const ModemTime& t) {
    return QString::asprintf("20%02i-%02i-%02i %02i:%02i:%02i", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Nothing is written to *t unless the text has all its parts; t may be null to test the form only.
bool parseModemTime(const QString& text, ModemTime* t) {
    const QStringList date = text.split(u'-');
    if (date.size() != 3) return false;
    const QStringList dayTime = date[2].split(u' ');
    if (dayTime.size() != 2) return false;
    const QStringList hms = dayTime[1].split(u':');
    if (hms.size() != 3) return false;
    ModemTime r;
    r.year = leadingInt(date[0]);
    r.month = leadingInt(date[1]);
    r.day = leadingInt(dayTime[0]);
    r.hour = leadingInt(hms[0]);
    r.minute = leadingInt(hms[1]);
    r.second = leadingInt(hms[2]);
    if (t) *t = r;
    return true;
}

// A full year such as parseModemTime delivers becomes its last two digits: 2024 + 48 = 2072, whose
// low byte is 24.
std::uint8_t modemYearByte(int year) { return std::uint8_t(unsigned(year + 48) & 0xFFu); }

ModemTime ModemReading::clock() const {
    return ModemTime{bytes[6], bytes[5], bytes[4], bytes[2], bytes[1], bytes[0]};
}

ModemTime ModemReading::surfacing() const {
    return ModemTime{bytes[11], bytes[10], bytes[9], bytes[8], bytes[7], 0};
}

bool AcousticModemSession::send(std::uint8_t byte) {
    for (int i = 0; i < MODEM_TRIES; ++i)
        if (m_link.writeByte(byte) >= 1) return true;
    return false;
}

std::uint8_t AcousticModemSession::receive() {
    for (int i = 0; i < MODEM_TRIES; ++i) {
        std::uint8_t b = 0;
        if (m_link.readByte(&b) >= 1) return b;
    }
    return 0;
}

ModemReading AcousticModemSession::read() {
    ModemReading r;
    m_link.drain();
    send('R');
    // Without the echo the reading stays all zeros, so found() is false.
    if (receive() != 'R') return r;
    for (std::uint8_t& b : r.bytes) {
        b = receive();
        send(b);
    }
    return r;
}

bool AcousticModemSession::set(const ModemTime* clock, const ModemTime& surfacing) {
    m_link.drain();
    if (clock) {
        send('S');
        if (receive() != 'S') return false;
        // The clock goes out in the order read receives it but without seconds, with a fixed 1 in
        // the place of bytes[3], which clock() skips.
        const std::uint8_t out[] = {std::uint8_t(clock->minute), std::uint8_t(clock->hour), 1,
                                    std::uint8_t(clock->day),    std::uint8_t(clock->month), modemYearByte(clock->year),
                                    'S'};
        for (std::uint8_t b : out) {
            send(b);
            receive();
        }
    }
    send('A');
    receive();
    const std::uint8_t out[] = {std::uint8_t(surfacing.minute), std::uint8_t(surfacing.hour),
                                std::uint8_t(surfacing.day), std::uint8_t(surfacing.month),
                                modemYearByte(surfacing.year)};
    for (std::uint8_t b : out) {
        send(b);
        receive();
    }
    return true;
}

void AcousticModemSession::sleep() {
    send('E');
    receive();
}

} // namespace kuv::kadc
