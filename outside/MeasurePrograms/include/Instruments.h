#pragma once
// The programs of the instruments read through a unit: the PSM-2010 power
// supply, the HLE_ID micrometer and the BP05MC scales. Once started (Run) each
// publishes a reading every period of the service clock until it is detached;
// a test sets what the instrument shows.
#include <Unit.h>

#include <mutex>

namespace kuv::unit {

constexpr char kPsm2010Program[] = "PSM2010";
constexpr char kHleIdProgram[] = "HLE_ID";
constexpr char kBp05mcProgram[] = "BP05MC";

class KUV_API InstrumentProgram : public Program {
public:
    InstrumentProgram(const QString& name, double periodSeconds);
    std::int32_t onRun(std::int16_t flag) override;
    void onDetach() override;
    void poll(double now) override;
    bool started() const;

protected:
    // The block one publication carries.
    virtual State reading() = 0;

private:
    double m_period;
    double m_next = 0;
    bool m_started = false;
};

// PSM-2010 on a resistive load: parameter 0 the voltage limit (V), 1 the
// current limit (A), 2 the output switch, 13 the status poll. It measures the
// voltage the load takes within both limits while the output is on; 13 floats:
// voltage, current, then the limits, the switch, the poll flag and zeros.
class KUV_API Psm2010Program : public InstrumentProgram {
public:
    explicit Psm2010Program(const QString& name) : InstrumentProgram(name, 0.5) {}
    void setLoad(double ohms);

protected:
    State reading() override;

private:
    double m_load = 10.0;
};

// One value (the distance in mm or the weight in kg) a test can set.
class KUV_API SingleReadingProgram : public InstrumentProgram {
public:
    SingleReadingProgram(const QString& name, float initial) : InstrumentProgram(name, 0.2), m_value(initial) {}
    void setValue(float v);

protected:
    State reading() override;

private:
    float m_value;
};

} // namespace kuv::unit
