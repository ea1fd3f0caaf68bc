#pragma once
// Reply lines of the serial meters and the PSH-3610 power supply: numbers read
// as scanf's "%f" and "%d" read them, always in the C locale. A reply that does
// not start with a number, or whose value a float cannot hold, reads as
// nothing: the caller then sends nothing.
#include <PollingFrame.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kuvserial {

// Leading blanks skipped, the longest number at the start; a finite float or nothing.
std::optional<float> scanFloat(const QString& line);
// Leading blanks skipped, an optional sign and decimal digits within 32 bits; or nothing.
std::optional<std::int32_t> scanInt(const QString& line);

// The seven answers of the PSH-3610 status query, by their number 0..6.
struct PshAnswer {
    enum Kind {
        MeasuredVoltage,   // 0: sent on contact 4
        MeasuredCurrent,   // 1: sent on contact 5
        CurrentSetting,    // 2
        VoltageSetting,    // 3
        Flag,              // 4, 6: an integer, not kept
        OvpLevel,          // 5
        Beyond             // any other number: not an answer
    };
    Kind kind = Beyond;
    std::optional<float> value;   // the number read (a flag's as a float)
    bool last = false;            // answer 6 completes the query
};
PshAnswer readPshAnswer(int index, const QString& line);

// The meters' replies (CA150, Keithley 2182A, Agilent 34401A): one line ended by LF.
ReplyScan meterLineCheck(const QByteArray& text);
// A whole reply line (ANSI bytes) read as "%f".
std::optional<float> readMeterReply(const QByteArray& reply);

} // namespace kuvserial
