// PSH-3610 power supply: ":chan1:..." settings, "*rst", "*cls" and the seven
// status queries, each answered with one line ended by LF.
#include "MeterSims.h"

#include <kuv/numbers.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kuv::sim {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

Psh3610Sim::State Psh3610Sim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// The fraction scales the set current in the current measurement. It is held outside State, so
// *rst does not change it.
void Psh3610Sim::setLoad(double fraction) {
    std::lock_guard lock(m_mutex);
    m_load = fraction;
}

std::string Psh3610Sim::command(const std::string& raw) {
    const std::string item = lower(raw);
    State& s = m_state;
    double v = 0;
    if (item == "*rst") {
        // The reset counter is saved first because the assignment puts every field of the state
        // back to its default.
        const int resets = s.resets;
        s = State{};
        s.resets = resets + 1;
        return {};
    }
    if (item == "*cls") return {};
    // Out-of-range settings are clamped, not rejected: 40 V on :chan1:volt is stored as 36. Since
    // argument() wants a space right after the head, the protection and plain forms cannot be
    // mistaken for each other. Text after the number is ignored.
    if (argument(item, ":chan1:prot:volt", &v, false)) { s.ovp = std::clamp(v, 0.0, 38.0); return {}; }
    if (argument(item, ":chan1:prot:curr", &v, false)) { s.ocp = v != 0; return {}; }
    if (argument(item, ":chan1:volt", &v, false)) { s.volt = std::clamp(v, 0.0, 36.0); return {}; }
    if (argument(item, ":chan1:curr", &v, false)) { s.curr = std::clamp(v, 0.0, 10.0); return {}; }
    if (argument(item, ":outp:stat", &v, false)) { s.output = v != 0; return {}; }
    if (item == ":chan1:meas:volt?") return csprintfStd("%.3f\n", s.output ? s.volt : 0.0);
    // With 2 A set and a load fraction of 0.5 this answers 1.000; with the output off it is 0.000.
    // The query without meas returns the setting whatever the output does.
    if (item == ":chan1:meas:curr?") return csprintfStd("%.3f\n", s.output ? s.curr * m_load : 0.0);
    if (item == ":chan1:curr?") return csprintfStd("%.3f\n", s.curr);
    if (item == ":chan1:volt?") return csprintfStd("%.3f\n", s.volt);
    if (item == ":chan1:prot:curr?") return csprintfStd("%d\n", s.ocp);
    // Both spellings, with and without the channel number, get the same answer.
    if (item == ":chan:prot:volt?" || item == ":chan1:prot:volt?") return csprintfStd("%.3f\n", s.ovp);
    if (item == ":outp:stat?") return csprintfStd("%d\n", s.output);
    unknownCommand(raw);
    return {};
}

} // namespace kuv::sim
