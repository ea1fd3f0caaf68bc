#pragma once
// The acoustic modem's byte protocol over a device's UART: single-letter
// commands, every byte tried up to 70 times, and the date-time texts of its
// clock and surfacing time.
#include <QString>

#include <array>
#include <cstdint>

namespace kuv::kadc {

constexpr int MODEM_TRIES = 70;
constexpr int MODEM_READ_BYTES = 12;

// The UART as the modem exchange uses it.
class ModemLink {
public:
    virtual ~ModemLink() = default;
    // One byte out; the count the library reports (at least 1 = it went).
    virtual int writeByte(std::uint8_t byte) = 0;
    // One byte in; the count the library reports (at least 1 = *byte holds it).
    virtual int readByte(std::uint8_t* byte) = 0;
    // Discards what waits in the UART (one read of up to 64 bytes).
    virtual void drain() = 0;
};

// A date and time as the modem keeps it: two-digit year.
struct ModemTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const ModemTime&) const = default;
};

// "20%02i-%02i-%02i %02i:%02i:%02i".
QString modemTimeText(const ModemTime& t);
// "year-month-day hour:minute:second", each part a decimal integer from its
// start; false unless the text splits into exactly those parts.
bool parseModemTime(const QString& text, ModemTime* t);
// The byte a year travels as: the low byte of (year + 48).
std::uint8_t modemYearByte(int year);

// What a read brought: the twelve bytes in the order the modem sends them.
struct ModemReading {
    std::array<std::uint8_t, MODEM_READ_BYTES> bytes{};
    ModemTime clock() const;       // seconds, minutes, hours, -, day, month, year
    ModemTime surfacing() const;   // minutes, hours, day, month, year (second 0)
    // The clock's date is complete (year, month and day not 0).
    bool found() const { return bytes[6] != 0 && bytes[5] != 0 && bytes[4] != 0; }
};

class AcousticModemSession {
public:
    explicit AcousticModemSession(ModemLink& link) : m_link(link) {}

    // A byte out, tried up to 70 times; true when it went.
    bool send(std::uint8_t byte);
    // A byte in, tried up to 70 times; 0 when none came.
    std::uint8_t receive();

    // "R": the modem's clock and surfacing time, each byte echoed back.
    ModemReading read();
    // "S" (when clock is given) and "A"; false when the modem did not echo "S"
    // (then neither time is set).
    bool set(const ModemTime* clock, const ModemTime& surfacing);
    // "E".
    void sleep();

private:
    ModemLink& m_link;
};

} // namespace kuv::kadc
