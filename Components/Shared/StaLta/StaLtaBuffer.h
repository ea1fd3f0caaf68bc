#pragma once
// CShiftBufferSTA_LTA: the running ratio of a short-term to a long-term mean of
// absolute values, one ratio per sample, over a history of N samples shifted by
// one block at a time. For the new sample at history index t the short window
// is [t - S + 1, t] and the long one the L samples ending with the short
// window's first sample. Both sums are updated incrementally (in double).
#include "ShiftBuffer.h"

#include <memory>
#include <vector>

namespace kuv {

// Why a history size / block / window combination is refused (0: accepted).
enum StaLtaLimit : int {
    kStaLtaOk = 0,
    kStaLtaBadHistory = -1,    // N below 2 or above the shift buffer's bound
    kStaLtaBadBlock = -2,      // block below 1
    kStaLtaBlockNotDivide = -3, // N not a whole multiple of the block
    kStaLtaBlockTooLong = -4,  // block N or more
    kStaLtaBadWindow = -5,     // S or L below 1
    kStaLtaWindowsTooLong = -6, // S + L N or more
    kStaLtaWindowsAndBlock = -7, // S + L + block above N + 1: the long window would start before the history
};

// The first limit a combination breaks, or kStaLtaOk.
int CheckStaLtaLimits(int history, int block, int sta, int lta);

class CShiftBufferSTA_LTA {
public:
    CShiftBufferSTA_LTA() = default;
    virtual ~CShiftBufferSTA_LTA() = default;
    CShiftBufferSTA_LTA(const CShiftBufferSTA_LTA&) = delete;
    CShiftBufferSTA_LTA& operator=(const CShiftBufferSTA_LTA&) = delete;

    // False (and nothing created) when CheckStaLtaLimits refuses the values.
    bool Create(int history, int block, int sta, int lta);
    // Another block length: re-lays the history (zeroed) and clears; a code of
    // CheckStaLtaLimits (nothing changed) when the new block breaks a limit.
    int SetBlock(int block);
    // New windows, each checked against the limits; the channel is cleared.
    int SetWindows(int sta, int lta);
    // History zeroed, sums, counters and warm flag cleared, ratios zeroed.
    void Clear();
    // Another history size (zeroed, cleared); a limit code when refused.
    int SetHistorySize(int history);

    // Shifts the history by one block and copies block samples from source in.
    bool Push(const float* source) { return m_history && m_history->Shift(source); }
    // One ratio per sample of the newest block into Ratios().
    void Calculate();

    bool IsCreated() const { return bool(m_history); }
    const float* Ratios() const { return m_ratio.data(); }
    int Block() const { return m_history ? m_history->step() : 0; }
    int HistorySize() const { return m_history ? m_history->size() : 0; }
    int Sta() const { return m_staLength; }
    int Lta() const { return m_ltaLength; }
    int WarmLength() const { return m_warmLength; }
    bool IsWarm() const { return m_bWarm; }
    int BlocksBeforeWarm() const { return m_blocksBeforeWarm; }
    int Start() const { return m_start; }
    float* History() const { return m_history ? m_history->data() : nullptr; }

private:
    void applyWindows(int sta, int lta);

    int m_staLength = 0;
    int m_ltaLength = 0;
    int m_warmLength = 0;
    int m_warmCount = 0;
    int m_blocksBeforeWarm = 0;
    std::vector<float> m_ratio;
    bool m_bWarm = false;
    double m_staSum = 0;
    double m_ltaSum = 0;
    double m_scale = 1;
    std::unique_ptr<CShiftBuffer<float>> m_history;
    int m_start = 0;
};

} // namespace kuv
