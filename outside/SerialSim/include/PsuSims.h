#pragma once
// Simulators of the serial power supplies for SerialSim: PPE-3323, LPS-305,
// B5-85/1 and MCA 750-3000, each with its command set. Settings are kept as
// the instrument would keep them; a command item it does not take (unknown
// name, a number it cannot read, a frame whose checksum is wrong) changes
// nothing, gets no reply and is kept in `unknown`. State is read from any thread.
#include "SerialSim.h"

#include <kuv/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace kuv::sim {

// What every power-supply simulator keeps.
class KUV_API PsuSimRecord {
public:
    std::vector<std::string> unknown() const;
    void clearUnknown();

protected:
    void refuse(const QByteArray& item);
    // "<head> <number>" with a whole finite number in the C locale.
    static bool valueAfter(const QByteArray& item, const QByteArray& head, double* out);
    mutable std::mutex m_mutex;

private:
    std::vector<std::string> m_unknown;
};

// A simulator's settings, read under the record's lock, and the load on its
// outputs (ohms; one not above 0 sets the default again).
template <class State>
class PsuSimState : public PsuSimRecord {
public:
    State state() const {
        std::lock_guard lock(m_mutex);
        return m_state;
    }
    void setLoad(double ohms) {
        std::lock_guard lock(m_mutex);
        m_load = ohms > 0 ? ohms : m_defaultLoad;
    }

protected:
    explicit PsuSimState(double defaultLoad = 10) : m_load(defaultLoad), m_defaultLoad(defaultLoad) {}
    State m_state;
    double m_load;

private:
    double m_defaultLoad;
};

struct Ppe3323State {
    double vset[2] = {0, 0};
    double iset[2] = {0, 0};
    double ovp[2] = {34, 34};
    int ocp = 0;
    int output = 0;
    double vdd = 3.3;
};

// PPE-3323: LF-ended lines of ";"-separated items; queries answer with CR.
// The load is on both channels; the measured current is the smaller of the
// limit and voltage / load.
class KUV_API Ppe3323Sim : public serialsim::LineInstrument, public PsuSimState<Ppe3323State> {
public:
    using State = Ppe3323State;
    Ppe3323Sim() : LineInstrument("\n", ';', "\r") {}

protected:
    QByteArray handle(const QByteArray& item) override;
};

struct Lps305State {
    double vset[2] = {0, 0};
    double iset[2] = {0, 0};
    int output = 0;
    int vdd = 0;   // 0 off, 3, 5
};

// LPS-305: CR LF-ended commands acknowledged with "OK\r\n"; a query's value
// comes as a line of its own before the acknowledgement.
class KUV_API Lps305Sim : public serialsim::LineInstrument, public PsuSimState<Lps305State> {
public:
    using State = Lps305State;
    Lps305Sim() : LineInstrument("\r\n", 0, "\r\n") {}

protected:
    QByteArray handle(const QByteArray& item) override;
};

struct B5_85_1State {
    bool remote = false;
    int millivolts = 0;
    int milliamps = 0;
    int frames = 0;   // settings frames taken
};

// B5-85/1: "Y*" remote, "N*" local, "M*" measure (a 23-character frame),
// "s*VVVVV*IIIII*HH" settings in millivolts and milliamperes with the checksum.
class KUV_API B5_85_1Sim : public serialsim::Instrument, public PsuSimState<B5_85_1State> {
public:
    using State = B5_85_1State;
    void setTemperature(int degrees);
    // The measurement frame for these values (the reference the tests compare with).
    static QByteArray measurementFrame(int millivolts, int milliamps, int degrees);

    void onBytes(const QByteArray& bytes, serialsim::Port& port) override;
    QByteArray replyTerminator() const override { return {}; }

private:
    QByteArray m_pending;
    int m_degrees = 25;
};

struct Mca750State {
    double volts = 0;
    double amps = 0;
    int output = 0;
    int selected = 0;
    bool local = false;   // "=" came
};

// MCA 750-3000: LF-ended one-letter commands; "N0"/"N1" select voltage or
// current and "?" answers it as "<value>VN" or "<value>AN".

class KUV_API Mca750Sim : public serialsim::LineInstrument, public PsuSimState<Mca750State> {
public:
    using State = Mca750State;
    Mca750Sim() : LineInstrument("\n", 0, "N"), PsuSimState(10000) {}

protected:
    QByteArray handle(const QByteArray& item) override;
};

} // namespace kuv::sim
