#pragma once
// The damping of a structure from its spectrum: the resonance peak between two
// frequencies, a resonance curve fitted by least squares (1/S² as a quadratic
// in F²), the logarithmic decrement, the quality factor and the peak's moments;
// and the linear and exponential averaging of successive band spectra.
#include <cstdint>
#include <deque>
#include <vector>

namespace kuv {

struct DecrementResult {
    float peakFrequency = 0, peak = 0, frequency = 0, frequencyDelta = 0, deviation = 0, skewness = 0, kurtosis = 0,
          snr = 0, decrement = 0, decrementDelta = 0, period = 0, qfactor = 0, level = 0, energy = 0;
    std::uint32_t number = 0;
    static DecrementResult Nan();
};

struct DecrementFlags {
    std::uint32_t leftBoundary = 0, rightBoundary = 0, deviationDown = 0, deviationUp = 0, lowNumber = 0,
                  lowResolution = 0, nanInResult = 0;
    std::uint32_t Total() const {
        return leftBoundary + 2 * rightBoundary + 4 * deviationDown + 8 * deviationUp + 16 * lowNumber +
               32 * lowResolution + 64 * nanInResult;
    }
};

class DecrementAnalyzer {
public:
    float minFrequency = 0.01f, maxFrequency = 10000.0f, threshold = 0.7f;
    DecrementFlags flags;
    std::vector<float> curve;                 // the resonance curve of the last successful analysis
    std::vector<DecrementResult> results;     // of the current cycle

    // Three analyses (1.1 x, 0.9 x, x) and the flags; the x result.
    DecrementResult Analyze(const std::vector<float>& s, const std::vector<float>& f);
    // One analysis at level factor k; NaN fields and number 0 when no peak.
    DecrementResult AnalyzeLevel(const std::vector<float>& s, const std::vector<float>& f, float k,
                                 bool* left = nullptr, bool* right = nullptr);
    // The index of the resonance peak, -1 when none.
    static int FindResonancePeak(const std::vector<float>& s);
};

// Linear accumulator of band spectra: empty slots take no part in the average.
class SpectrumAccumulator {
public:
    void SetCapacity(int capacity);           // empties it, capacity empty slots
    int Capacity() const { return m_capacity; }
    void Clear();                             // every stored spectrum emptied, the slots stay
    // Appends the band (a new length empties it first); the average into *out.
    void Add(const std::vector<float>& band, std::vector<float>* out);
    // Every slot and the average become copies of the newest stored spectrum.
    void FillWithNewest();
    const std::vector<float>& Average() const { return m_average; }
    std::size_t Length() const { return m_length; }

private:
    void average();
    std::deque<std::vector<float>> m_slots;
    int m_capacity = 1;
    std::size_t m_length = 0;
    std::vector<float> m_average;
};

} // namespace kuv
