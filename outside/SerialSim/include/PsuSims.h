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
    mutable std::mutex m_mutex;

private:
    std::vector<std::string> m_unknown;
};

// PPE-3323: LF-ended lines of ";"-separated items; queries answer with CR.
class KUV_API Ppe3323Sim : public serialsim::LineInstrument, public PsuSimRecord {
public:
    Ppe3323Sim() : LineInstrument("\n", ';', "\r") {}
    struct State {
        double vset[2] = {0, 0};
        double iset[2] = {0, 0};
        double ovp[2] = {34, 34};
        int ocp = 0;
        int output = 0;
        double vdd = 3.3;
    };
    State state() const;
    // The load on both channels (ohms); the measured current is the smaller of
    // the limit and voltage / load.
    void setLoad(double ohms);

protected:
    QByteArray handle(const QByteArray& item) override;

private:
    State m_state;
    double m_load = 10;
};

// LPS-305: CR LF-ended commands acknowledged with "OK\r\n"; a query's value
// comes as a line of its own before the acknowledgement.
class KUV_API Lps305Sim : public serialsim::LineInstrument, public PsuSimRecord {
public:
    Lps305Sim() : LineInstrument("\r\n", 0, "\r\n") {}
    struct State {
        double vset[2] = {0, 0};
        double iset[2] = {0, 0};
        int output = 0;
        int vdd = 0;   // 0 off, 3, 5
    };
    State state() const;
    void setLoad(double ohms);

protected:
    QByteArray handle(const QByteArray& item) override;

private:
    State m_state;
    double m_load = 10;
};

// B5-85/1: "Y*" remote, "N*" local, "M*" measure (a 23-character frame),
// "s*VVVVV*IIIII*HH" settings in millivolts and milliamperes with the checksum.
class KUV_API B5_85_1Sim : public serialsim::Instrument, public PsuSimRecord {
public:
    struct State {
        bool remote = false;
        int millivolts = 0;
        int milliamps = 0;
        int frames = 0;   // settings frames taken
    };
    State state() const;
    void setTemperature(int degrees);
    void setLoad(double ohms);
    // The measurement frame for these values (the reference the tests compare with).
    static QByteArray measurementFrame(int millivolts, int milliamps, int degrees);

    void onBytes(const QByteArray& bytes, serialsim::Port& port) override;
    QByteArray replyTerminator() const override { return {}; }

private:
    QByteArray m_pending;
    State m_state;
    int m_degrees = 25;
    double m_load = 10;
};

// MCA 750-3000: LF-ended one-letter commands; "N0"/"N1" select voltage or
// current and "?" answers it as "<value>VN" or "<value>AN".
class KUV_API Mca750Sim : public serialsim::LineInstrument, public PsuSimRecord {
public:
    Mca750Sim() : LineInstrument("\n", 0, "N") {}
    struct State {
        double volts = 0;
        double amps = 0;
        int output = 0;
        int selected = 0;
        bool local = false;   // "=" came
    };
    State state() const;
    void setLoad(double ohms);

protected:
    QByteArray handle(const QByteArray& item) override;

private:
    State m_state;
    double m_load = 10000;
};

} // namespace kuv::sim
