// Keithley 2182A nanovolt meter: SYST:PRES, *RST, *CLS, SYST:KEY n,
// SENS:VOLT:RANG x and READ?, answered as "+1.234567E-03" and LF.
#include "MeterSims.h"

#include <kuv/numbers.h>

#include <cctype>
#include <cmath>

namespace kuv::sim {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

Keithley2182aSim::State Keithley2182aSim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// The new list starts from its first value at the next READ?.
void Keithley2182aSim::setReadings(std::vector<double> v) {
    std::lock_guard lock(m_mutex);
    m_readings.set(std::move(v));
}

// Runs under the mutex taken by MeterSim::handle, so it must not go through the locking accessors.
std::string Keithley2182aSim::command(const std::string& raw) {
    const std::string item = upper(raw);
    State& s = m_state;
    double v = 0;
    if (item == "SYST:PRES" || item == "*RST") {
        s.keys.clear();
        s.range = 0;
        ++s.resets;
        return {};
    }
    if (item == "*CLS") return {};
    if (argument(item, "SYST:KEY", &v, true)) {
        // Only whole key numbers from 1 to 31 count. SYST:KEY 2.5 parses as a number but drops out
        // of the chain to unknownCommand. Accepted keys are kept in order, repeats included.
        if (v == std::floor(v) && v >= 1 && v <= 31) {
            s.keys.push_back(int(v));
            return {};
        }
    } else if (argument(item, "SENS:VOLT:RANG", &v, true)) {
        if (v >= 0 && v <= 100) {
            s.range = v;
            return {};
        }
    } else if (item == "READ?") {
        // Each query consumes one reading; 0.001234567 is sent as +1.234567E-03.
        const double r = m_readings.next();
        return csprintfStd("%+.6E\n", r);
    }
    unknownCommand(raw);
    return {};
}

} // namespace kuv::sim
