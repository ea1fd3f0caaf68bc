#pragma once
// Simulators of the meters and of the PSH-3610 power supply for SerialSim:
// the instruments' command sets; SCPI instruments compare case-insensitively.
// Their state is read by tests from any thread.
#include "SerialSim.h"

#include <kuv/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kuv::sim {

// One simulated instrument: every command item it receives is kept in order
// (as text, trimmed), an item it does not know also in `unknown` (no reply).
class KUV_API MeterSim : public serialsim::LineInstrument {
public:
    MeterSim(QByteArray terminator, char separator, QByteArray replyTerminator);

    std::vector<std::string> commands() const;
    std::vector<std::string> unknown() const;
    void clearCommands();

protected:
    QByteArray handle(const QByteArray& item) final;
    // One command item (trimmed, never empty), under the lock; the reply or "".
    virtual std::string command(const std::string& item) = 0;
    void unknownCommand(const std::string& item) { m_unknown.push_back(item); }
    // "<head> <number>" read in the C locale: the number (finite), or false when
    // the item is not that command; whole: nothing may follow the number.
    static bool argument(const std::string& item, const char* head, double* out, bool whole);
    mutable std::mutex m_mutex;

private:
    std::vector<std::string> m_commands, m_unknown;
};

// PSH-3610: SCPI, ":chan1:..." settings and the seven status queries.
class KUV_API Psh3610Sim : public MeterSim {
public:
    Psh3610Sim() : MeterSim("\n", ';', "\n") {}
    struct State {
        double volt = 0, curr = 0, ovp = 38;
        int ocp = 0, output = 0;
        int resets = 0;
    };
    State state() const;
    // Measured current with the output on, as a fraction of the current limit.
    void setLoad(double fraction);

protected:
    std::string command(const std::string& item) override;

private:
    State m_state;
    double m_load = 0.5;
};

// Yokogawa CA150: two-letter commands ended by CR LF; "OD" answers the measured value.
class KUV_API Ca150Sim : public MeterSim {
public:
    Ca150Sim() : MeterSim("\r\n", 0, "\n") {}
    struct State {
        int sf = 0, sr = 0, mf = 0, mr = 0, so = 0, mo = 0;
        double sd = 0;
    };
    State state() const;
    // The value "OD" answers while measuring (else 0); by default the source value.
    void setMeasured(double v);

protected:
    std::string command(const std::string& item) override;

private:
    State m_state;
    bool m_fixed = false;
    double m_measured = 0;
};

// Readings answered in turn, the last one repeating.
class KUV_API ReadingList {
public:
    explicit ReadingList(double first) : m_values{first} {}
    void set(std::vector<double> v);   // none: 0
    double next();

private:
    std::vector<double> m_values;
    std::size_t m_next = 0;
};

// Keithley 2182A: reset, front-panel keys, the range and READ?.
class KUV_API Keithley2182aSim : public MeterSim {
public:
    Keithley2182aSim() : MeterSim("\n", ';', "\n") {}
    struct State {
        std::vector<int> keys;     // keys pressed since the last reset
        double range = 0;
        int resets = 0;
    };
    State state() const;
    // The readings READ? gives in turn (the last repeats); default 1.234567e-3.
    void setReadings(std::vector<double> v);

protected:
    std::string command(const std::string& item) override;

private:
    State m_state;
    ReadingList m_readings{1.234567e-3};
};

// Agilent 34401A: remote/local, reset, CONF:..., trigger delay, detector band, READ?.
class KUV_API Agilent34401aSim : public MeterSim {
public:
    Agilent34401aSim() : MeterSim("\n", ';', "\n") {}
    struct State {
        bool remote = false;
        std::string function;      // the CONF: text, upper case
        double trigDelay = 0;
        std::string band;
        int resets = 0;
    };
    State state() const;
    void setReadings(std::vector<double> v);

protected:
    std::string command(const std::string& item) override;

private:
    State m_state;
    ReadingList m_readings{1.23456789};
};

} // namespace kuv::sim
