#pragma once
// CThreadFluxmultiSelf: the sensor's reading thread. Reads one second of each
// of its channels (X, Y, Z) at the same server time, calls the job with each
// block and, after a block that completed a second (job result bit 30 clear),
// posts WM_KUV_SENSOR_SECOND and waits on the data event until the owner has
// taken the second over. A poll answer of -1 posts WM_KUV_FLUX_END and ends
// the thread. The destructor stops and joins; nothing is killed.
#include <CustomThreadFlux.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kuv::seismo {

constexpr UINT WM_KUV_SENSOR_SECOND = 0x0400 + 501; // wParam slot, lParam job result
constexpr UINT WM_KUV_FLUX_END = 0x0400 + 504;

constexpr int kResultNothing = 0x40000000; // bit 30: nothing to hand over
constexpr int kResultWaitData = 0x20000000; // bit 29 (with 30): wait for the data event

struct ReadSchedule {
    bool active = true;
    bool flagA = false, flagB = false;
    int mode = 0; // start time: 0 whole second down, 1 plus 0.1 s, 2 as is
    double factor = 1.0;
    double step = 0.1; // s
    double time = 0;   // server time of the next block's end
};

struct ReadSlot {
    bool assigned = false;
    bool found = false;
    bool valid = false;
    bool lowRate = false;
    int index = -1;
    int id = -1;
    unsigned count = 0;
    unsigned maxCount = 0;
    int decade = 0;
    int result = 0;
    std::vector<float> buffer; // capacity = buffer.size()
    float rate = 0;
    ReadSchedule schedule;

    bool readable() const { return assigned && found && valid; }
    // samples = rate x step, rounded up when lowRate, else to nearest, at most 10^7,
    // and maxCount (when not 0); the buffer grows to hold them.
    bool ComputeBlock();
    void SetSchedule(double x);
};

struct ReadBlock {
    ReadSlot* slot = nullptr;
    int slotNumber = 0;
    bool isMain = false;
    std::uintptr_t jobArg = 0;
};

class CThreadFluxmultiSelf : public CCustomThreadFlux {
public:
    using SensorJob = std::function<int(const ReadBlock&)>;

    CThreadFluxmultiSelf() = default;
    ~CThreadFluxmultiSelf() override;

    // False for channels < 1, no control or no job. Starts the thread waiting
    // for the first Resume.
    bool Create(const std::string& name, HWND owner, CDFlux* flux, int channels, SensorJob job,
                std::uintptr_t jobArg);

    // Binds slot m_currentSlot to a data-server channel index; whether found.
    bool SetChannel(int index);
    // After a channel-list change (reader paused): follows each assigned
    // channel by its identifier; whether anything changed.
    bool RefreshChannels();
    // Every slot's time from its channel's time by its rounding mode.
    void SetTime(double ignored) override;
    float* GetBuffer(int index) override;

    ReadSlot* Slot(int k) { return k >= 0 && k < int(m_slots.size()) ? &m_slots[std::size_t(k)] : nullptr; }
    int SlotCount() const { return int(m_slots.size()); }
    static double StartTime(double serverTime, int mode);
    static int FindChannelById(CDFlux* flux, int id);

    int m_currentSlot = 0;
    float m_lowRateLimit = 50.0f;
    std::atomic<bool> m_bReadLowRate{true};
    // Slots whose job calls saw a failed read (test and diagnostics).
    std::atomic<int> m_failedReads{0};

protected:
    void ThreadMain() override;

private:
    bool readPass();
    std::vector<ReadSlot> m_slots;
    SensorJob m_sensorJob;
    std::uintptr_t m_sensorJobArg = 0;
    bool m_ready = false; // the data event was seen: the next try may read
};

} // namespace kuv::seismo
