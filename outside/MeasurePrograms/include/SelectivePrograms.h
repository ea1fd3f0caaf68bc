#pragma once
// The measuring programs of the channel meters that attach their own unit:
// selective voltmeter, frequency meter, phase meter, resistance thermometer,
// arithmetic channel, tachometer and thermocouple thermometer.
//
// Each measures data-server channels (FluxServer) on the unit service's clock:
// at every period it reads the newest samples and publishes its result (unit
// event 1). Programs with a result channel add it to the data server as an
// output channel named as their components look it up, and release it when
// they are detached. The parameters are those their components send.
#include <Unit.h>

#include <Flux.h>

#include <kuv/finite.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace kuv::unit {

constexpr char kSelectiveVoltmeterUnit[] = "KuvVoltmeterSel";
constexpr char kFrequencyMeterUnit[] = "KuvFreqmetr";
constexpr char kPhaseMeterUnit[] = "KuvFasoMeter";
constexpr char kResistanceThermometerUnit[] = "KuvThermoMeter";
constexpr char kArithmeticUnit[] = "KuvArithmometr";
constexpr char kTachometerUnit[] = "KuvTahoMeter";
constexpr char kThermocoupleUnit[] = "KuvTCouple";

namespace measure {
// Samples a measurement reads at most.
constexpr std::int32_t kMaxSamples = 1 << 18;
// The frequency of x's periods (rate in Hz): a period goes below 30 % of the block's span and
// then above 70 %, timed where it passes the middle; 0 (no reading) with fewer than two, with
// periods that spread more than a fifth of their mean, or with a non-finite sample.
KUV_API double CrossingFrequency(const float* x, std::size_t n, double rate);
// The RMS of the spectrum's part within band around frequency (bins of n samples at rate), in
// full up to the Nyquist frequency; a band of 0 is the centre bin and one bin on each side.
KUV_API double BandRms(const float* x, std::size_t n, double rate, double frequency, double band);
// The phase of x's component at frequency relative to y's (radians, -pi..pi]:
// least-squares fits of a sine of that frequency and a constant to each block.
KUV_API double PhaseDifference(const float* x, const float* y, std::size_t n, double rate, double frequency);
// Temperature (°C) of a resistance thermometer of the type at the resistance ratio R/R0.
KUV_API double ResistanceTemperature(std::int32_t type, double ratio);
// The sensitivity (µV/°C) of a thermocouple type, 0 for an unknown one.
KUV_API double ThermocoupleSensitivity(std::int32_t type);
// The arithmetic operations 0-8 of the arithmetic channel.
KUV_API float Combine(std::int32_t operation, float a, float b);
// The result channel's name: the operation's short name, blanks, the first channel's name.
KUV_API QString ArithmeticName(std::int32_t operation, const QString& first);
} // namespace measure

// The common part: the period, the reading of channels and the result channel.
class KUV_API ChannelMeterProgram : public Program {
public:
    explicit ChannelMeterProgram(const QString& name);
    ~ChannelMeterProgram() override;
    std::int32_t onAttach() override;
    void onDetach() override;
    void poll(double now) override;

    // Results published since the attach.
    std::int32_t published() const { return m_published.load(); }
    // The result channel's name (empty when none) and its position in the server's list (-1).
    QString outputName() const;
    std::int32_t outputIndex() const;

protected:
    // Seconds between two results.
    virtual double period() const = 0;
    // Measures at the service time; the states to publish, in order.
    virtual std::vector<State> measure(double now) = 0;

    std::int32_t intParam(std::int32_t index, std::int32_t def = 0) const { return std::int32_t(param(index, def)); }
    // The newest samples of the channel over seconds (at least one); false when unusable.
    bool readLatest(std::int32_t channel, double seconds, std::vector<float>& out, double* rate = nullptr,
                    double* time = nullptr);
    // The samples of the channel after `after` up to `until` (server time), at most kMaxSamples.
    bool readSince(std::int32_t channel, double after, double until, std::vector<float>& out, double* rate);
    std::optional<flux::FluxChannelInfo> channelInfo(std::int32_t channel) const;
    // Writes samples whose last is at time into the result channel, made or renamed first.
    void writeOutput(const QString& name, const QString& unit, double rate, double time, const float* data,
                     std::int32_t count, float maxLevel = 1000, float minLevel = -1000);
    void releaseOutput();
    // One log line per new problem (none while it lasts).
    void problem(const QString& text);
    void clearProblem() { m_problem.clear(); }
    // A result the samples cannot support: one pane line while it lasts; accepted() after
    // a result was published (one line when results come again).
    void refuse(const QString& why) { m_refusal.refuse(name(), why); }
    void accepted() { m_refusal.accept(name()); }

private:
    mutable std::mutex m_work;
    double m_next = -1;
    std::atomic<std::int32_t> m_published{0};
    std::shared_ptr<flux::FluxServer::Client> m_client;
    QString m_outName, m_outUnit;
    double m_outRate = 0;
    QString m_problem;
    ResultRefusal m_refusal{QStringLiteral("MeasurePrograms")};
};

// Parameters 0 channel, 1 averaging (0.1, 1, 10 s), 2 automatic frequency,
// 3 frequency, 4 band: the RMS of the band around the frequency (the measured
// frequency in automatic mode).
class KUV_API SelectiveVoltmeterProgram : public ChannelMeterProgram {
public:
    using ChannelMeterProgram::ChannelMeterProgram;
protected:
    double period() const override;
    std::vector<State> measure(double now) override;
};

// Parameters 0 channel, 1 averaging: the frequency of the rising crossings.
class KUV_API FrequencyMeterProgram : public ChannelMeterProgram {
public:
    using ChannelMeterProgram::ChannelMeterProgram;
protected:
    double period() const override;
    std::vector<State> measure(double now) override;
};

// Parameters 0 first channel, 1 second, 2 averaging, 3 unit (0 degrees, 1
// radians): the first channel's phase less the second's at the first one's
// frequency; result channel "Фаза <first channel>".
class KUV_API PhaseMeterProgram : public ChannelMeterProgram {
public:
    using ChannelMeterProgram::ChannelMeterProgram;
protected:
    double period() const override;
    std::vector<State> measure(double now) override;
};

// Parameters 0 measuring channel (voltage over the thermometer), 1 reference
// channel (voltage over the reference resistor, R0), 2 type (W100 1.391,
// 1.385, 1.428, 1.426, 1.617), 3 correction (°C); every 0.1 s; result channel
// "Темп. <measuring channel>".
class KUV_API ResistanceThermometerProgram : public ChannelMeterProgram {
public:
    using ChannelMeterProgram::ChannelMeterProgram;
protected:
    double period() const override { return 0.1; }
    std::vector<State> measure(double now) override;
};

// Parameters 0 measuring channel (thermocouple voltage in its unit: В, мВ or
// мкВ), 1 compensator channel (cold-junction temperature, °C), 2 type (0-9),
// 3 compensator on; every 0.1 s; result channel "Темп. <measuring channel>".
class KUV_API ThermocoupleProgram : public ChannelMeterProgram {
public:
    using ChannelMeterProgram::ChannelMeterProgram;
protected:
    double period() const override { return 0.1; }
    std::vector<State> measure(double now) override;
};

// Parameters 0 first channel, 1 second, 2 operation, 3 multiply constant,
// 4 add constant: every sample of the first channel combined with the second
// channel's sample nearest in time, into the result channel (the first
// channel's rate); every 0.1 s the state {samples written, last value}.
class KUV_API ArithmeticProgram : public ChannelMeterProgram {
public:
    using ChannelMeterProgram::ChannelMeterProgram;
protected:
    double period() const override { return 0.1; }
    std::vector<State> measure(double now) override;
private:
    double m_done = -1;   // server time of the last sample written
};

// Parameters 0 channel, 2 reset of the count, 3-5 drive and 6-8 driven shaft
// parameters (ratio = product of drive / product of driven), 9 automatic
// thresholds, 10 low and 11 high threshold, 12 multiplier, 13 per second
// instead of per minute, 14 revolutions channel "Обороты <channel>". One pulse
// is one revolution of the drive shaft. Every 0.5 s: kind 0 the speed, kind 1
// the count of revolutions.
class KUV_API TachometerProgram : public ChannelMeterProgram {
public:
    using ChannelMeterProgram::ChannelMeterProgram;
    std::int32_t onParam(std::int32_t index, double value) override;
protected:
    double period() const override { return 0.5; }
    std::vector<State> measure(double now) override;
private:
    std::atomic<bool> m_reset{false};
    double m_done = -1;
    bool m_high = false;
    double m_previous = std::numeric_limits<double>::quiet_NaN();   // the last sample of the pass before
    double m_lastEdge = -1, m_lastInterval = 0;
    double m_edges = 0;
    float m_speed = 0;
};

} // namespace kuv::unit
