#pragma once
// CDetectorShiftSTA_LTA: a multi-channel STA/LTA detector fed block by block.
// Each channel keeps its history and ratios (CShiftBufferSTA_LTA); the
// channels' ratios are combined (sum - (channels - 1)) into one value per
// sample, kept in a combined shift buffer, and a trigger with an energy-like
// end criterion runs over it. Window, step and size changes that would break
// the buffer limits are refused with a StaLtaLimit code and change nothing.
//
// Messages to the owner carry positions only: WM_KUV_TRIGGER_ON (wParam the
// buffer position) and WM_KUV_TRIGGER_OFF (the position, or 0 on a forced
// end); lParam is 0, the times are read with OnsetTime()/EndTime().
#include "ShiftBuffer.h"
#include "StaLtaBuffer.h"

#include <kuv/types.h>

#include <memory>
#include <vector>

namespace kuv {

constexpr UINT WM_KUV_TRIGGER_ON = 0x0400 + 511;  // 1535
constexpr UINT WM_KUV_TRIGGER_OFF = 0x0400 + 512; // 1536

class CDetectorShiftSTA_LTA {
public:
    static constexpr int kMaxChannels = 64;
    static constexpr int kNothing = 0, kTriggerOn = -1, kTriggerOff = 1;

    CDetectorShiftSTA_LTA() = default;
    virtual ~CDetectorShiftSTA_LTA() = default;
    CDetectorShiftSTA_LTA(const CDetectorShiftSTA_LTA&) = delete;
    CDetectorShiftSTA_LTA& operator=(const CDetectorShiftSTA_LTA&) = delete;

    // False when the channel count is outside 1..kMaxChannels or a limit is
    // broken (LastLimit() tells which); nothing is kept then.
    bool Create(int channels, int history, int block, int sta, int lta, HWND owner);
    // S + L (> 0) when accepted, else a StaLtaLimit code (< 0) and no change.
    virtual int SetShortWindow(int samples);
    // kStaLtaOk or a StaLtaLimit code (no change).
    int SetLongWindow(int samples);
    // New channels (cleared) with the current size, step and windows.
    bool SetChannelCount(int channels);
    // Every history re-laid and cleared; false (LastLimit() tells why) and no
    // change when a limit is broken.
    virtual bool SetBufferSize(int history);
    // kStaLtaOk or a code (no change); every channel is cleared.
    virtual int SetStep(int block);
    // Idle; the combined history back to 1.0 (the rest value); channels cleared.
    void Reset();
    // One block per channel (Block() samples each). 0 nothing, -1 trigger on,
    // 1 trigger end (the last that happened in the block); *outPosition gets
    // the buffer position of a trigger or a normal end.
    int Process(const float* const* blocks, int* outPosition);

    // Per buffer position time stamps (a history laid out as the detector's):
    // onset and end times are read from it when set. Not owned.
    void SetTimeSource(const CShiftBuffer<double>* source) { m_timeSource = source; }
    void SetThreshold(float t) { m_threshold = t; }
    void SetEndFactor(float f) { m_endFactor = f; }
    void SetSingleChannelSuppression(bool on) { m_bSuppressSingle = on; }
    void SetOwner(HWND owner) { m_owner = owner; }

    bool IsTriggered() const { return m_bTriggered; }
    int ChannelCount() const { return m_channelCount; }
    int Sta() const { return m_sta; }
    int Lta() const { return m_lta; }
    int MaxEventLength() const { return m_maxEventLength; }
    int EventCounter() const { return m_eventCounter; }
    double EndSum() const { return m_endSum; }
    double OnsetTime() const { return m_onsetTime; }
    double EndTime() const { return m_endTime; }
    float Threshold() const { return m_threshold; }
    int Block() const { return m_combined ? m_combined->step() : 0; }
    int HistorySize() const { return m_combined ? m_combined->size() : 0; }
    int LastLimit() const { return m_lastLimit; }
    const CShiftBuffer<float>* Combined() const { return m_combined.get(); }
    const CShiftBufferSTA_LTA* Channel(int k) const {
        return k >= 0 && k < m_channelCount ? m_channels[std::size_t(k)].get() : nullptr;
    }

private:
    double timeAt(int pos) const;
    void post(UINT msg, int pos) const;
    bool makeChannels(int channels, int history, int block, std::vector<std::unique_ptr<CShiftBufferSTA_LTA>>& out);

    bool m_bTriggered = false;
    int m_channelCount = 0;
    int m_lta = 0;
    int m_sta = 0;
    int m_maxEventLength = 0;
    int m_eventCounter = 0;
    float m_endFactor = 0.8f;
    std::vector<float> m_channelRatios;
    double m_endSum = 0;
    HWND m_owner = 0;
    std::unique_ptr<CShiftBuffer<float>> m_combined;
    std::vector<std::unique_ptr<CShiftBufferSTA_LTA>> m_channels;
    double m_onsetTime = 0;
    double m_endTime = 0;
    const CShiftBuffer<double>* m_timeSource = nullptr;
    bool m_bSuppressSingle = false;
    float m_threshold = 3.0f;
    int m_lastLimit = kStaLtaOk;
};

// A centred moving average of an odd window (Set(w) makes w odd).
class CMovingAverageFiltr {
public:
    virtual ~CMovingAverageFiltr() = default;
    // window = w | 1, half = window / 2; false for w below 1.
    bool Set(int w);
    // False when not set or n <= window. Edges: growing windows at the start,
    // shrinking ones at the end (as the detector family has always done).
    bool Filter(const float* source, int n);
    const float* Output() const { return m_output.data(); }
    int Window() const { return m_window; }
    int Half() const { return m_half; }
    bool IsReady() const { return m_bReady; }

private:
    std::vector<float> m_output;
    int m_window = 0;
    int m_half = 0;
    bool m_bReady = false;
};

} // namespace kuv
