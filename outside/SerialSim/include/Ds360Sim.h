#pragma once
// The DS360 function generator's command set: LF-terminated lines of
// ";"-separated commands; STAT? answers a number and a line feed.
#include "SerialSim.h"

#include <mutex>

namespace serialsim {

class KUV_API Ds360Sim : public LineInstrument {
public:
    struct State {
        int func = 0;
        double freq = 1000.0;
        double ampl = 1.0;   // RMS volts
        double offs = 0.0;
        int oute = 0;
        int outm = 0;
        int resets = 0;
        int clears = 0;
        int statusQueries = 0;
        QList<QByteArray> errors;   // commands it did not understand
    };
    Ds360Sim();
    State state() const;
    void setStatus(int status);

protected:
    QByteArray handle(const QByteArray& item) override;

private:
    mutable std::mutex m_mutex;
    State m_state;
    int m_status = 0;
};

} // namespace serialsim
