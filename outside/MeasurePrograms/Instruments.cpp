/*
 * Publishes the state of simple instruments at a fixed period. onRun starts the clock, each poll
 * that finds the period over takes a reading and publishes it, and onDetach stops this. Subclasses
 * supply only reading(), which draws on parameters or on a value set from outside under the shared
 * mutex.
 */
#include <Instruments.h>
#include <MeasurePrograms.h>

#include <algorithm>
#include <cmath>

namespace kuv::unit {

InstrumentProgram::InstrumentProgram(const QString& name, double periodSeconds)
    : Program(Kind::Unit, name), m_period(periodSeconds) {}

std::int32_t InstrumentProgram::onRun(std::int16_t) {
    std::lock_guard lock(m_mutex);
    m_started = true;
    m_next = now() + m_period;
    return 0;
}

void InstrumentProgram::onDetach() {
    std::lock_guard lock(m_mutex);
    m_started = false;
}

bool InstrumentProgram::started() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

void InstrumentProgram::poll(double t) {
    State s;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || t < m_next) return;
        // Counted from t, so readings missed by a late poll are not made up.
        m_next = t + m_period;
        // reading() runs with m_mutex held; overrides use m_load or m_value without locking.
        s = reading();
    }
    publishState(s);
}

void Psm2010Program::setLoad(double ohms) {
    std::lock_guard lock(m_mutex);
    m_load = ohms;
}

State Psm2010Program::reading() {
    const double uLimit = std::max(0.0, param(0)), iLimit = std::max(0.0, param(1));
    const bool on = param(2) != 0;
    double u = 0, i = 0;
    if (on && m_load > 0) {
        // Whichever limit is reached first rules: with 10 V, 1 A and 5 ohms the output is 5 V at 1
        // A, with 20 ohms 10 V at 0.5 A.
        u = std::min(uLimit, iLimit * m_load);
        i = u / m_load;
    }
    State s;
    s.values.assign(13, 0.0f);
    s.values[0] = float(u);
    s.values[1] = float(i);
    s.values[2] = float(uLimit);
    s.values[3] = float(iLimit);
    s.values[4] = on ? 1.0f : 0.0f;
    s.values[5] = float(param(13, 1));
    s.count = 13;
    return s;
}

void SingleReadingProgram::setValue(float v) {
    std::lock_guard lock(m_mutex);
    m_value = v;
}

State SingleReadingProgram::reading() {
    State s;
    s.values = {m_value};
    s.count = 1;
    return s;
}

namespace {
class HleIdProgram : public SingleReadingProgram {
public:
    explicit HleIdProgram(const QString& name) : SingleReadingProgram(name, 12.5f) {}
};
class Bp05mcProgram : public SingleReadingProgram {
public:
    explicit Bp05mcProgram(const QString& name) : SingleReadingProgram(name, 0.25f) {}
};
} // namespace

KUV_MEASURE_PROGRAM(Kind::Unit, kPsm2010Program, Psm2010Program);
KUV_MEASURE_PROGRAM(Kind::Unit, kHleIdProgram, HleIdProgram);
KUV_MEASURE_PROGRAM(Kind::Unit, kBp05mcProgram, Bp05mcProgram);

} // namespace kuv::unit
