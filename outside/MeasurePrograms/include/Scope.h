#pragma once
// The two-channel oscilloscope program "KuvScope" (a unit-client program). It
// sweeps two data-server channels (positions 0 and 1 of the server's list
// unless setSources says otherwise) on the unit service's clock, triggers on
// one of them, averages sweeps and measures five parameters of the sweep.
//
// Parameters (SetParamLong / Float / Double): 0 selects channel 1 or 2 for
// 1 on, 2 volts per division, 3 coupling (0 DC, 1 AC: the sweep's mean taken
// off), 4 probe (0 1x, 1 10x; the sources are the voltages at the probe tip, so
// the values stay as they are), 5 inversion, 6 vertical position (divisions);
// 20 time position (divisions of pretrigger, 0..10), 21 seconds per division,
// 22 trigger level (divisions of the sync channel's resolution), 23 sync
// channel (0, 1), 24 edge (0 rising, 1 falling), 25 mode (0 automatic: a sweep
// without a trigger is shown too; 1 normal: only triggered sweeps), 29 averaging
// (index of 4, 8, 16, 32, 64 sweeps), 41 selects slot 0..4 for 42 its channel
// (0, 1) and 43 its parameter (0..15). A selector out of range answers
// UNIT_E_FAILED and the values that follow change nothing.
//
// Each sweep of ten divisions gives two type-7 records: kind 0 with the two
// channels' n samples each (channel 1 first; zeros for a channel that is off),
// then kind 3 with the five measured values.
#include <Unit.h>

#include <array>
#include <deque>
#include <vector>

namespace kuv::unit::scope {

constexpr char kScopeProgram[] = "KuvScope";
// Samples a sweep gives per channel at most (longer sweeps are averaged down).
constexpr std::int32_t kMaxSweep = 50000;
constexpr std::int32_t kMeasureCount = 16;

// State levels of a waveform by the histogram method of IEEE Std 181: 100 bins
// over [min, max]; low = the modal bin of the lower half, high = that of the
// upper half (the first bin of the highest count), each level the mean of the
// samples in its bin.
struct StateLevels {
    double low = 0;
    double high = 0;
};
KUV_API StateLevels Levels(const float* x, std::size_t n);

// One measured parameter of x (n samples at rate per second), by the index of
// the component's measurement names: 0 frequency, 1 period, 2 mean, 3 peak to
// peak, 4 RMS, 5 minimum, 6 maximum, 7 rise time, 8 fall time, 9 positive
// pulse width, 10 negative pulse width, 11 positive overshoot (max - high, V),
// 12 negative overshoot (low - min, V), 13 high, 14 low, 15 phase of x against
// other (degrees in (-180, 180]: 360 times the delay of other's first rising
// mesial crossing after x's, over x's period). Transitions run between the
// 10 % and 90 % reference levels of (high - low); times interpolate linearly
// and are means over every complete transition or pulse of the record. A
// parameter without the transitions it needs is 0.
KUV_API double Measure(std::int32_t parameter, const float* x, const float* other, std::size_t n, double rate);

class KUV_API ScopeProgram : public Program {
public:
    explicit ScopeProgram(const QString& name);

    std::int32_t onAttach() override;
    std::int32_t onRun(std::int16_t flag) override;
    std::int32_t onParam(std::int32_t index, double value) override;
    void poll(double now) override;

    // The data-server positions swept as channels 1 and 2.
    void setSources(std::int32_t first, std::int32_t second);
    bool visible() const;
    std::int32_t sweeps() const;     // sweeps published since the start

    struct Input {
        std::int32_t on = 1;
        float resolution = 5.0f;
        std::int32_t coupling = 0;
        std::int32_t probe = 0;
        std::int32_t inversion = 0;
        float position = 0;
    };
    struct Settings {
        std::array<Input, 2> inputs;
        float timePosition = 0;
        double timeBase = 1.0;
        float level = 0;
        std::int32_t syncChannel = 0;
        std::int32_t edge = 0;
        std::int32_t mode = 0;
        std::int32_t averaging = 0;
        std::array<std::int32_t, 5> slotChannel{};
        std::array<std::int32_t, 5> slotParameter{};
    };
    Settings settings() const;

private:
    bool sweep(std::vector<float>& a, std::vector<float>& b, double* rate);

    Settings m_settings;
    std::int32_t m_selected = 1;
    std::int32_t m_slot = 0;
    std::array<std::int32_t, 2> m_sources{0, 1};
    bool m_visible = false;
    double m_last = -1;
    std::int32_t m_sweeps = 0;
    std::deque<std::vector<float>> m_history;   // the sweeps averaged, both channels each
};

} // namespace kuv::unit::scope
