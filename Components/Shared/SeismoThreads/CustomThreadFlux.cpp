/*
 * Holds the control a channel reader works with and turns channel times into m_time, so that a
 * failed read, or one before Create has stored a control, leaves the last good time standing.
 */
#include "CustomThreadFlux.h"

#include "CDFlux.h"

#include <cmath>

namespace kuv {

CCustomThreadFlux::~CCustomThreadFlux() {
    // The loop of a derived reader may wait on the events: end it before they go.
    StopAndJoin();
}

bool CCustomThreadFlux::Create(const std::string& name, HWND owner, CDFlux* flux, int param, Job job,
                               std::uintptr_t jobArg) {
    if (!flux) return false;
    if (!CCustomKuvThread::Create(name, owner, std::move(job), jobArg)) return false;
    m_pExtension = &m_pFlux;
    m_pFlux = flux;
    m_param = param;
    m_dataEvent = std::make_unique<AutoResetEvent>(true);
    m_runEvent = std::make_unique<ManualResetEvent>(true);
    return m_dataEvent && m_runEvent;
}

double CCustomThreadFlux::ReadChannelTime(int channel) {
    return m_pFlux ? m_pFlux->GetChannelTime(channel) : kNoTime;
}

double CCustomThreadFlux::RoundTime(double t, int mode) {
    const double factor = mode == 1 ? 1.0 : mode == 2 ? 0.1 : 10.0;
    // In mode 2 a time of 47 gives trunc(4.7 + 0.5) = 5 and so 50, while 44 gives 40.
    return std::trunc(t * factor + 0.5) / factor;
}

double CCustomThreadFlux::GetRoundedChannelTime(int channel, int mode) {
    const double t = ReadChannelTime(channel);
    // Written as !(t >= 0) so that NaN is refused too; isfinite then stops infinity.
    if (!(t >= 0) || !std::isfinite(t)) return kNoTime;
    m_time = RoundTime(t, mode);
    return m_time;
}

void CCustomThreadFlux::UpdateTime(int channel, int mode) {
    const double t = GetRoundedChannelTime(channel, mode);
    if (t != kNoTime) m_time = t + m_timeOffset;
}

} // namespace kuv
