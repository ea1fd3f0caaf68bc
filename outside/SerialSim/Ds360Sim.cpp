/*
 * Simulates a signal generator that is set up by text commands. The handler takes one item at a
 * time, splits it at the first space into a command word and an argument, and stores accepted
 * settings in the shared state. Only the status query is answered; rejected items are collected in
 * an error list instead. Handler and accessors lock the same mutex, so a caller on another thread
 * gets a consistent copy of the state.
 */
#include "Ds360Sim.h"

namespace serialsim {

namespace {

// A whole number text (C locale, as the instrument reads it).
bool number(const QByteArray& text, double* out) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok) *out = v;
    return ok && !text.trimmed().isEmpty();
}

// Leaves the target untouched on failure, so handle() can pass state fields directly.
bool code(const QByteArray& text, int lo, int hi, int* out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < lo || v > hi) return false;
    *out = v;
    return true;
}

} // namespace

Ds360Sim::Ds360Sim() : LineInstrument("\n", ';', "\n") {}

Ds360Sim::State Ds360Sim::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Ds360Sim::setStatus(int status) {
    std::lock_guard lock(m_mutex);
    m_status = status;
}

QByteArray Ds360Sim::handle(const QByteArray& raw) {
    std::lock_guard lock(m_mutex);
    const QByteArray item = raw.trimmed();
    const qsizetype space = item.indexOf(' ');
    const QByteArray head = (space < 0 ? item : item.left(space)).toUpper();
    const QByteArray arg = space < 0 ? QByteArray() : item.mid(space + 1);
    State& s = m_state;
    bool ok = true;
    if (head == "*RST" && arg.isEmpty()) {
        State fresh;   // the settings go back to their defaults, the counters stay
        fresh.resets = s.resets + 1;
        fresh.clears = s.clears;
        fresh.statusQueries = s.statusQueries;
        fresh.errors = s.errors;
        s = fresh;
    } else if (head == "*CLS" && arg.isEmpty()) {
        ++s.clears;
    } else if (head == "STAT?" && arg.isEmpty()) {
        ++s.statusQueries;
        return QByteArray::number(m_status) + '\n';
    } else if (head == "FUNC") {
        ok = code(arg, 0, 1, &s.func);
    } else if (head == "FREQ") {
        double v = 0;
        // The range is checked on a local, so a rejected frequency never reaches the state.
        ok = number(arg, &v) && v >= 0.001 && v <= 200000.0;
        if (ok) s.freq = v;
    } else if (head == "AMPL") {
        double v = 0;
        // The unit is required and must be upper case, since only the command word is upper-cased:
        // AMPL 1.5VR stores 1.5, while AMPL 1.5 is an error.
        ok = arg.endsWith("VR") && number(arg.chopped(2), &v) && v >= 0;
        if (ok) s.ampl = v;
    } else if (head == "OFFS") {
        ok = number(arg, &s.offs);
    } else if (head == "OUTE") {
        ok = code(arg, 0, 1, &s.oute);
    } else if (head == "OUTM") {
        ok = code(arg, 0, 1, &s.outm);
    } else {
        ok = false;
    }
    if (!ok) s.errors << item;
    return {};
}

} // namespace serialsim
