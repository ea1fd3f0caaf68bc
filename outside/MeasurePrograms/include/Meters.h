#pragma once
// The measuring programs behind the voltmeters, the tensometer and the
// vibrometer (the host starts them under the names of UnitPrograms.h). Each
// record (-1 count, -2 select) names a data-server channel by its position in
// the server's list; every averaging period of the service clock after the
// start, a record with a channel gets one result computed from the newest
// samples of that window. A clock that jumps gives one result, not a burst.
#include <UnitPrograms.h>

#include <map>
#include <optional>
#include <vector>

namespace kuv::unit::meters {

// The newest samples of a channel covering `seconds` (at least one, at most the
// server's buffer and 500000), with the channel time of the newest; nothing when
// the channel or its data is not there. Samples without data are left out.
struct Window {
    std::vector<float> samples;
    double time = 0;
    float frequency = 0;
    float reference = 0;
};
KUV_API std::optional<Window> ReadWindow(std::int32_t channel, double seconds);

// Statistics of the part that varies (the mean removed): 0 RMS, 1 peak
// (largest deviation), 2 amplitude (half the span).
KUV_API double Mean(const std::vector<float>& x);
KUV_API double Deviation(const std::vector<float>& x, int kind);
// The averaging period of index 0, 1, 2 (0.1, 1, 10 s; another index 0.1 s).
KUV_API double AveragingSeconds(std::int32_t index);

// Per record: when its last window ended on the service clock.
class KUV_API Schedule {
public:
    void start(double now);
    // True (and the record's window moves to now) when a period has passed.
    bool due(std::int32_t record, double now, double period);

private:
    double m_started = 0;
    std::map<std::int32_t, double> m_last;
};

// DC voltmeter: parameter 0 channel, 1 averaging; the value is the mean.
class KUV_API DcVoltmeterProgram : public MeasuringProgram {
public:
    explicit DcVoltmeterProgram(const QString& name) : MeasuringProgram(name, 100, 10, 16) {}
    std::int32_t onAttach() override;
    void poll(double now) override;

protected:
    // The record's value of one window; nothing to skip the record this time.
    virtual std::optional<float> value(std::int32_t record, const Window& w) const;
    Schedule m_schedule;
};

// AC voltmeter: also 2 measure type (0 RMS, 1 peak, 2 amplitude) and 3 scale
// (1: decibels against the channel's reference, 20 lg(v / reference)).
class KUV_API AcVoltmeterProgram : public DcVoltmeterProgram {
public:
    using DcVoltmeterProgram::DcVoltmeterProgram;

protected:
    std::optional<float> value(std::int32_t record, const Window& w) const override;
};

// Strain gauge: 0 measuring channel, 1 reference channel, 3 mode (1 sensor:
// value / sensitivity (4) x limit (5)), 8 measure type (1 relative: divided by
// the reference channel's mean), 10 inversion, 12 reset value, 13 smoothing in
// ms (the window; 100 ms when 0), 14 reset command (the next value becomes the
// reset value), 17 amplification (divided by 10^index). Result code record x 1000 + 1.
class KUV_API TensometerProgram : public MeasuringProgram {
public:
    explicit TensometerProgram(const QString& name) : MeasuringProgram(name, 1000, 10, 16) {}
    std::int32_t onAttach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    void poll(double now) override;

private:
    Schedule m_schedule;
    std::map<std::int32_t, double> m_offsets;
    std::map<std::int32_t, bool> m_resetPending;
};

// Vibration: 0 channel (acceleration), 1 averaging, 2 measure type (0 peak,
// 1 RMS, 2 amplitude), 7 band (kept; the simulated channels are measured
// whole). Velocity and displacement are the window integrated once and twice,
// each with its mean removed. State {3, {a, v, s}, record} and event 1 per record.
class KUV_API VibrationProgram : public VibrometerProgram {
public:
    explicit VibrationProgram(const QString& name) : VibrometerProgram(Kind::Unit, name) {}
    std::int32_t onAttach() override;
    void poll(double now) override;

private:
    Schedule m_schedule;
};

} // namespace kuv::unit::meters
