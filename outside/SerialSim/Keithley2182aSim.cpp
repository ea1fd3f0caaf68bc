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

bool argument(const std::string& item, const char* head, double* out) {
    const std::string h(head);
    if (item.size() <= h.size() + 1 || item.compare(0, h.size(), h) != 0 || item[h.size()] != ' ') return false;
    const std::string rest = item.substr(h.size() + 1);
    char* end = nullptr;
    const double v = cStrToD(rest.c_str(), &end);
    if (end == rest.c_str() || *end != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

} // namespace

Keithley2182aSim::State Keithley2182aSim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Keithley2182aSim::setReadings(std::vector<double> v) {
    std::lock_guard lock(m_mutex);
    if (v.empty()) v.push_back(0.0);
    m_readings = std::move(v);
    m_next = 0;
}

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
    if (argument(item, "SYST:KEY", &v)) {
        if (v == std::floor(v) && v >= 1 && v <= 31) {
            s.keys.push_back(int(v));
            return {};
        }
    } else if (argument(item, "SENS:VOLT:RANG", &v)) {
        if (v >= 0 && v <= 100) {
            s.range = v;
            return {};
        }
    } else if (item == "READ?") {
        const double r = m_readings[std::min(m_next, m_readings.size() - 1)];
        if (m_next < m_readings.size()) ++m_next;
        return csprintfStd("%+.6E\n", r);
    }
    unknownCommand(raw);
    return {};
}

} // namespace kuv::sim
