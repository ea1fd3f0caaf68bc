#pragma once
// CCustomThreadFlux: the base of the worker threads that read channels through
// a component's data-server control. Adds the control, a count given at
// Create, two events the owner gates the reader with, and the current reading
// time with an offset and three rounding modes. Derived readers start the
// thread (StartThread) and run their own loop.
#include "CustomKuvThread.h"
#include "ThreadEvents.h"

#include <memory>

namespace kuv {

class CDFlux;

class CCustomThreadFlux : public CCustomKuvThread {
public:
    CCustomThreadFlux() = default;
    ~CCustomThreadFlux() override;

    // False without a control or a job; stores the values and creates both
    // events signalled. Starts no thread.
    virtual bool Create(const std::string& name, HWND owner, CDFlux* flux, int param, Job job,
                        std::uintptr_t jobArg);
    virtual void SetTime(double t) { m_time = t; }
    virtual void SetTimeOffset(double dt) { m_timeOffset = dt; }
    virtual float* GetBuffer(int /*index*/) { return nullptr; }
    // m_time = the rounded channel time + m_timeOffset; a failed read keeps m_time.
    virtual void UpdateTime(int channel, int mode);
    virtual void ResetTime() { m_time = 0; }

    // Mode 1: whole seconds; 2: tens of seconds; any other: tenths. Rounds half
    // up, stores the result in m_time and returns it. A failed read (no control
    // window: -101, or any negative time) keeps m_time and returns kNoTime.
    double GetRoundedChannelTime(int channel, int mode);
    static double RoundTime(double t, int mode);
    static constexpr double kNoTime = -101.0;

    CDFlux* Flux() const { return m_pFlux; }
    int Param() const { return m_param; }
    double Time() const { return m_time; }
    double TimeOffset() const { return m_timeOffset; }
    // Null before Create.
    AutoResetEvent* DataEvent() const { return m_dataEvent.get(); }
    ManualResetEvent* RunEvent() const { return m_runEvent.get(); }

protected:
    // The newest sample's server time of a channel (data-server call 32).
    virtual double ReadChannelTime(int channel);
    using CCustomKuvThread::Create;

    CDFlux* m_pFlux = nullptr;
    int m_param = 0;
    std::unique_ptr<AutoResetEvent> m_dataEvent;
    std::unique_ptr<ManualResetEvent> m_runEvent;
    void* m_pContext = nullptr;
    double m_time = 0;
    double m_timeOffset = 0.1;
};

} // namespace kuv
