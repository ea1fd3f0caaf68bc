/*
 * Polls the data server on a thread of its own and passes fixed-length sample blocks, one slot per
 * channel, to a job callback. Binding a slot to a channel fixes its rate and block length; each
 * pass then reads every block whose end time the server has reached and moves that slot's schedule
 * on. The job's result bits decide whether the owner gets a message and whether reading halts
 * until the data event is seen again. Slots are shared between the thread and the methods that
 * bind or refresh them, so a refresh needs the reader paused.
 */
#include "SensorReader.h"

#include <CDFlux.h>

#include <kuv/window.h>

#include <cmath>
#include <limits>

namespace kuv::seismo {

bool ReadSlot::ComputeBlock()
{
    const double exact = double(rate) * schedule.step;
    // The 1e-9 keeps a product that is whole but for rounding error from being raised by one. At
    // step 1, a low rate of 2.5 gives 3 samples and a normal rate of 100.4 gives 100.
    double samples = lowRate ? std::ceil(exact - 1e-9) : std::floor(exact + 0.5);
    // Written as a negation so that a NaN rate also ends up as 0.
    if (!(samples >= 0))
        samples = 0;
    if (samples > 1e7) // ten seconds at 1 MHz: far beyond any channel's block
        samples = 1e7;
    unsigned n = unsigned(samples);
    if (maxCount != 0 && n > maxCount)
        n = maxCount;
    // The buffer never shrinks to a smaller block, so count, not buffer.size(), tells how many
    // samples belong to it. A failed allocation leaves count 0, which the read pass treats as a
    // failed read.
    if (n != 0 && buffer.size() < n) {
        try {
            buffer.resize(n);
        } catch (...) {
            buffer.clear();
            count = 0;
            return false;
        }
    }
    count = n;
    return true;
}

void ReadSlot::SetSchedule(double x)
{
    schedule.active = true;
    schedule.flagA = schedule.flagB = false;
    // An x such as 0.5 selects ten-second blocks: a 100 Hz slot then asks for 1000 samples,
    // subject to maxCount.
    if (x == 0 || x >= 1) {
        schedule.mode = 1;
        schedule.factor = 1.0;
        schedule.step = 1.0;
    } else {
        schedule.mode = 2;
        schedule.factor = 10.0;
        schedule.step = 10.0;
    }
    ComputeBlock();
}

CThreadFluxmultiSelf::~CThreadFluxmultiSelf()
{
    // The loop is ours: stop it and join before the slots go.
    StopAndJoin();
}

bool CThreadFluxmultiSelf::Create(const std::string& name, HWND owner, CDFlux* flux, int channels, SensorJob job,
                                  std::uintptr_t jobArg)
{
    if (channels < 1 || !job)
        return false;
    // The base class gets a job that only returns 0, because ThreadMain is overridden here and
    // calls m_sensorJob itself. Job and slots must be in place before StartThread, as the new
    // thread uses them.
    if (!CCustomThreadFlux::Create(name, owner, flux, channels, [](std::uintptr_t) { return 0; }, jobArg))
        return false;
    m_sensorJob = std::move(job);
    m_sensorJobArg = jobArg;
    m_slots.assign(std::size_t(channels), ReadSlot{});
    m_pContext = &m_slots;
    return StartThread();
}

bool CThreadFluxmultiSelf::SetChannel(int index)
{
    ReadSlot* s = Slot(m_currentSlot);
    if (!s || !m_pFlux)
        return false;
    s->index = index;
    if (index >= 0 && index < m_pFlux->GetChannelCount()) {
        std::int32_t id = -1;
        const bool ok = m_pFlux->GetChannelId(index, &id) == 0;
        s->assigned = s->found = ok;
        if (ok) {
            s->id = id;
            const int kind = m_pFlux->GetChannelSourceKind(index);
            // Source kinds 4, 5, 7 and negative ones are not read. The slot stays assigned, so
            // RefreshChannels can make it valid later if the kind changes.
            s->valid = !(kind == 4 || kind == 5 || kind == 7 || kind < 0);
            s->rate = m_pFlux->GetChannelFrequency(index);
            s->lowRate = s->rate < m_lowRateLimit;
            const int len = m_pFlux->GetBufferLength(s->decade);
            // A block may fill at most half of the server's buffer; a length of 0 or less means no
            // cap.
            s->maxCount = len > 0 ? unsigned(len) / 2 : 0;
            s->ComputeBlock();
        }
        return ok;
    }
    s->assigned = s->found = false;
    s->id = -1;
    s->valid = false;
    return false;
}

int CThreadFluxmultiSelf::FindChannelById(CDFlux* flux, int id)
{
    if (!flux)
        return -1;
    const int n = flux->GetChannelCount();
    for (int k = 0; k < n; ++k) {
        std::int32_t got = -1;
        if (flux->GetChannelId(k, &got) == 0 && got == id)
            return k;
    }
    return -1;
}

bool CThreadFluxmultiSelf::RefreshChannels()
{
    if (m_dataEvent)
        m_dataEvent->Reset();
    bool changed = false;
    for (auto& s : m_slots) {
        if (!s.assigned)
            continue;
        std::int32_t id = -1;
        // Once one channel has moved, the later slots are searched by identifier too. If a channel
        // is inserted at index 0, the one with identifier 7 moves from 0 to 1 and its slot
        // follows.
        if (s.index < 0 || m_pFlux->GetChannelId(s.index, &id) != 0 || id != s.id || changed) {
            const int index = FindChannelById(m_pFlux, s.id);
            if (index != s.index)
                changed = true;
            s.index = index;
        }
        // A vanished channel keeps its identifier and its assignment, so a later refresh can find
        // it again.
        if (s.index < 0) {
            s.valid = false;
            continue;
        }
        const int kind = m_pFlux->GetChannelSourceKind(s.index);
        s.valid = !(kind == 4 || kind == 5 || kind == 7 || kind < 0);
        if (s.valid) {
            const float rate = m_pFlux->GetChannelFrequency(s.index);
            if (rate != s.rate) {
                s.rate = rate;
                s.lowRate = rate < m_lowRateLimit;
                s.ComputeBlock();
                changed = true;
            }
        }
    }
    if (m_dataEvent)
        m_dataEvent->Set();
    return changed;
}

// For a server time of 12.7, mode 0 gives 12, mode 1 gives 12.8 and any other mode 12.7.
double CThreadFluxmultiSelf::StartTime(double t, int mode)
{
    switch (mode) {
    case 0: return std::floor(t);
    case 1: return t + 0.1;
    default: return t;
    }
}

void CThreadFluxmultiSelf::SetTime(double)
{
    for (auto& s : m_slots) {
        if (s.index < 0)
            continue;
        const double t = m_pFlux->GetChannelTime(s.index);
        if (t >= 0)
            s.schedule.time = StartTime(t, s.schedule.mode);
    }
}

float* CThreadFluxmultiSelf::GetBuffer(int index)
{
    ReadSlot* s = Slot(index);
    return s && !s->buffer.empty() ? s->buffer.data() : nullptr;
}

void CThreadFluxmultiSelf::ThreadMain()
{
    if (!WaitForResume())
        return;
    while (!StopRequested()) {
        if (PauseRequested()) {
            if (!WaitForResume())
                break;
            continue;
        }
        if (!readPass())
            break;
        if (!PauseRequested() && !SleepUnlessStopped(m_pollStep))
            break;
    }
}

// One pass over the slots; false when the thread must end.
bool CThreadFluxmultiSelf::readPass()
{
    if (m_runEvent)
        m_runEvent->Wait(m_waitTimeout);
    for (auto& s : m_slots) {
        // A slot that can't be read polls channel 0 instead, so the end of the server is noticed
        // even when no slot is bound.
        const int ch = s.readable() ? s.index : 0;
        if (m_pFlux->Poll(ch) == -1) {
            if (Owner())
                PostMessage(Owner(), WM_KUV_FLUX_END, 0, 0);
            return false;
        }
    }
    if (StopRequested())
        return false;
    for (int k = 0; k < int(m_slots.size()); ++k) {
        if (PauseRequested())
            return true;
        ReadSlot& s = m_slots[std::size_t(k)];
        if (!s.readable())
            continue;
        double server = m_pFlux->GetChannelTime(s.index);
        // A schedule more than 60 s off in either direction jumps to the server's time instead of
        // catching up block by block: at server time 1000, a mode 0 schedule of 930 becomes 1000.
        if (server >= 0 && std::fabs(server - s.schedule.time) > 60.0)
            s.schedule.time = StartTime(server, s.schedule.mode);
        // The limit lets a slot catch up on late blocks without holding the pass forever; waits
        // for the data event use up attempts too.
        for (int attempt = 0; attempt < 101 && !StopRequested() && !PauseRequested(); ++attempt) {
            server = m_pFlux->GetChannelTime(s.index);
            if (server < s.schedule.time)
                break;
            if (!m_ready) {
                m_ready = m_dataEvent && m_dataEvent->Wait(m_waitTimeout);
                continue;
            }
            // A low-rate slot that is switched off skips the read, but its schedule still advances
            // below, so it doesn't fall behind.
            if (!(s.lowRate && !m_bReadLowRate.load())) {
                s.result = s.count == 0 ? -1
                                        : m_pFlux->GetChannelData(s.index, s.decade, s.schedule.time,
                                                                  std::int32_t(s.count), s.buffer.data());
                if (s.result < 0) {
                    // Nothing of an earlier block may pass for this one.
                    std::fill(s.buffer.begin(), s.buffer.end(), std::numeric_limits<float>::quiet_NaN());
                    ++m_failedReads;
                }
                const int r = m_sensorJob(ReadBlock{&s, k, k == m_currentSlot, m_sensorJobArg});
                // With bit 30 clear the owner is told and the next read waits for the data event.
                // Bits 30 and 29 together wait without a message; bit 30 alone lets the next block
                // be read at once.
                if (!(r & kResultNothing)) {
                    m_ready = false;
                    if (Owner())
                        PostMessage(Owner(), WM_KUV_SENSOR_SECOND, WPARAM(k), LPARAM(r));
                } else if (r & kResultWaitData) {
                    m_ready = false;
                }
            }
            // Advances after a failed read as well, so a lost block is not tried again.
            s.schedule.time += s.schedule.step;
        }
    }
    return true;
}

} // namespace kuv::seismo
