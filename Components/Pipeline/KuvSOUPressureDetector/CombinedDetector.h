#pragma once
// The combined detector of the pressure detector over its complete sensors:
// for each sample of a second, A = K / s and B = g of every sensor give
// Y = mean(B) * standard deviation of A (sample form, n - 1); a running window
// of the last nSta values of Y gives its mean. An event opens when |Y| reaches
// the threshold and goes on while the sum of log10(|Y| / threshold) stays
// above 0; a start is reported only after more than one second (f samples) of
// quiet before it.
//
// Sound forms: a sensor whose s is 0 (or not finite) gives no A for that
// sample; fewer than two A give a deviation of 0; a threshold that is not
// above 0 opens no event (no division by it); a Y that is not finite counts as 0.
#include <PressureDetectors.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kuv::lds {

// Where the second `processTime` lies in each complete sensor's statistic
// buffers (history length L, f samples a second): false when a sensor's time
// is still before it (the second waits for that sensor); otherwise starts[k]
// = L - f * (E_k + 1) with E_k the whole seconds sensor k is ahead, or -1 when
// that lies before the buffer's start (the sensor contributes zeros).
bool CombinedSecondStarts(const std::vector<double>& kitTimes, double processTime, int f, int L,
                          std::vector<long>* starts);

class CCombinedPressureDetector {
public:
    struct Second {
        float peakY = 0;        // the Y of largest magnitude
        float peakMean = 0;     // the window mean of largest magnitude
        float peakLog = 0;      // the largest log sum
        bool started = false;   // a start was reported in this second
        std::uint32_t direction = 0;   // 1 when Y >= 0 at that start
    };
    // One second of `kits` sensors: K, g and s hold f samples per sensor, one
    // sensor after the other. The histories (length L) are resized and the
    // state cleared when L changes. False (nothing changed) when f < 1, kits is
    // 0, nSta < 1 or L <= f + nSta.
    bool Process(const float* K, const float* G, const float* S, std::size_t kits, int f, int nSta, int L,
                 float threshold, Second* out);
    void Reset();

    bool InEvent() const { return m_inEvent; }
    int Length() const { return m_length; }
    const CShiftBufferArbitraryPage<float>& Y() const { return m_y; }
    const CShiftBufferArbitraryPage<float>& WindowMean() const { return m_mean; }

private:
    CShiftBufferArbitraryPage<float> m_y, m_mean;
    int m_length = 0;
    double m_sum = 0;
    float m_logSum = 0;
    bool m_inEvent = false;
    int m_quiet = 0;
};

} // namespace kuv::lds
