// Agilent 34401A multimeter: SYST:REM, SYST:LOC, *RST, *CLS, the eleven
// CONF: functions, TRIG:DEL, DET:BAND and READ?, answered as
// "+1.23456789E+00" and LF.
#include "MeterSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kuv::sim {

namespace {

std::string upper(std::string s) {
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Compared with the whole upper-cased item, so a CONF: command with a range or resolution behind
// it matches nothing here.
const char* const kFunctions[] = {"CONF:VOLT:DC", "CONF:VOLT:DC:RAT", "CONF:VOLT:AC", "CONF:CURR:DC",
                                  "CONF:CURR:AC", "CONF:RES",         "CONF:FRES",    "CONF:FREQ",
                                  "CONF:PER",     "CONF:CONT",        "CONF:DIOD"};

} // namespace

Agilent34401aSim::State Agilent34401aSim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Agilent34401aSim::setReadings(std::vector<double> v) {
    std::lock_guard lock(m_mutex);
    m_readings.set(std::move(v));
}

// MeterSim::handle calls this with m_mutex held, so m_state and m_readings are used without
// locking. Matching ignores case, while unknownCommand gets the text as it was sent.
std::string Agilent34401aSim::command(const std::string& raw) {
    const std::string item = upper(raw);
    State& s = m_state;
    if (item == "SYST:REM") { s.remote = true; return {}; }
    if (item == "SYST:LOC") { s.remote = false; return {}; }
    // The remote flag and the reading list are left alone, so a reset does not end remote mode.
    if (item == "*RST") {
        s.function = "CONF:VOLT:DC";
        s.trigDelay = 0;
        s.band.clear();
        ++s.resets;
        return {};
    }
    if (item == "*CLS") return {};
    if (std::find_if(std::begin(kFunctions), std::end(kFunctions), [&](const char* f) { return item == f; }) !=
        std::end(kFunctions)) {
        s.function = item;
        return {};
    }
    if (item == "TRIG:DEL 1") { s.trigDelay = 1; return {}; }
    if (item == "DET:BAND MIN") { s.band = "MIN"; return {}; }
    // Without remote mode READ? falls through to unknownCommand and takes no reading from the
    // list.
    if (item == "READ?" && s.remote) {
        const double r = m_readings.next();
        return csprintfStd("%+.8E\n", r);
    }
    unknownCommand(raw);
    return {};
}

} // namespace kuv::sim
