#pragma once
// The simulated data server: one per process, shared by every data-server
// control ("Flux.FluxCtrl.1") of the process and safe to call from any thread.
//
// Channels come from $XDG_CONFIG_HOME/kuvview/flux.json (see FluxConfig) or a
// built-in set. Channel k of rate f has its decade-0 sample n at n / f seconds
// of server time; decade d holds every 10^d-th instant (rate f / 10^d), each
// ring buffer keeping bufferLength samples. The clock runs in real time or is
// stepped by the caller (tests). The host and the tests drive the server
// through this class: channel table, clock, faults.
#include <FluxInterface.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kuv::flux {

// A signal generator. fill() writes n samples of decade d starting at index
// first (sample j stands for the instant j * 10^d / rate). Indices below 0 are
// never asked for. Called from any thread; must not keep state between calls.
class KUV_API FluxSource {
public:
    virtual ~FluxSource();
    // Decade 0: the value at sample n. Decade d > 0 by default: the mean of the
    // 10^d decade-0 samples ending at the instant.
    virtual double value(std::int64_t n, double rate) const = 0;
    virtual void fill(int decade, std::int64_t first, std::int32_t n, double rate, float* out) const;
};

// Generators (levels in the channel's unit, times in seconds, phase in degrees).
// Decimated, a sine below 0.45 of the decade's rate keeps its amplitude and one
// above it is removed; noise keeps its mean with sigma / sqrt(10^d); pulses are
// averaged over the decimation interval; a counter gives its value at the instant.
KUV_API std::shared_ptr<FluxSource> makeSine(double frequency, double amplitude, double phaseDeg = 0, double offset = 0);
KUV_API std::shared_ptr<FluxSource> makeNoise(double sigma, double mean = 0, std::uint64_t seed = 1);
KUV_API std::shared_ptr<FluxSource> makePulse(double period, double width, double high, double low = 0, double delay = 0);
KUV_API std::shared_ptr<FluxSource> makeCounter(double step = 1, double modulo = 0, double start = 0);
KUV_API std::shared_ptr<FluxSource> makeConstant(double value);
// A decaying tone a sin(2 pi f tau + phase) exp(-3 tau / duration) for tau from 0
// to duration after delay, and again every period seconds (period 0: once); zero
// elsewhere.
KUV_API std::shared_ptr<FluxSource> makeBurst(double frequency, double amplitude, double delay, double duration,
                                              double period = 0, double phaseDeg = 0);
KUV_API std::shared_ptr<FluxSource> makeSum(std::vector<std::shared_ptr<FluxSource>> parts);
// fn(t) gives the value at t seconds; deeper decades average it.
KUV_API std::shared_ptr<FluxSource> makeFunction(std::function<double(double)> fn);

struct FluxChannelConfig {
    QString name;
    QString unit;
    std::int32_t id = 0;               // 0: (device number << 16) | (device type << 8) | index on the device
    double frequency = 1000;           // Hz
    float maxLevel = 10;
    float minLevel = -10;
    float reference = 1;               // decibel reference
    float offset = 0;
    float sensitivity = 1;
    QString group;
    QString infoFile;
    std::int32_t deviceType = 1;
    std::int32_t deviceNumber = 1;
    std::int32_t sourceKind = 0;
    std::int32_t state = 0;            // 4, 5 and 7: not readable
    std::int32_t status = fluxStatusWord(3, 3, 3);
    std::shared_ptr<const FluxSource> source;   // null: zeros
};

struct FluxDigitalPort {
    std::int32_t device = 0;
    std::int32_t pins = 16;
    std::uint32_t input = 0;           // levels on the input pins
};

// The server's configuration. JSON file:
//   {"instance": 1, "bufferLength": 524288, "decades": 4, "dacOutputs": 2,
//    "channels": [{"name": "...", "unit": "В", "frequency": 1000, "id": 0, "maxLevel": 10,
//                  "minLevel": -10, "reference": 1, "offset": 0, "sensitivity": 1, "group": "...",
//                  "infoFile": "", "deviceType": 1, "deviceNumber": 1, "sourceKind": 0, "state": 0,
//                  "status": 243,
//                  "source": {"kind": "sine", "frequency": 10, "amplitude": 1, "phase": 0, "offset": 0}}],
//    "digitalPorts": [{"device": 0, "pins": 16, "input": 0}]}
// Source kinds: sine (frequency, amplitude, phase, offset), noise (sigma, mean, seed),
// pulse (period, width, high, low, delay), burst (frequency, amplitude, delay, duration, period, phase),
// counter (step, modulo, start), constant (value);
// an array of sources is their sum. Numbers may be given as "nan", "inf", "-inf".
struct KUV_API FluxConfig {
    std::int32_t instance = 1;
    std::int32_t bufferLength = 524288;
    std::int32_t decades = 4;
    std::int32_t dacOutputs = 2;
    std::vector<FluxChannelConfig> channels;
    std::vector<FluxDigitalPort> digitalPorts;

    // Sines of several frequencies and levels, noise, a pulse train and a counter; two digital ports.
    static FluxConfig builtIn();
    // "$XDG_CONFIG_HOME/kuvview/flux.json" (XDG_CONFIG_HOME defaults to ~/.config).
    static QString defaultFilePath();
    // Parses a configuration. Entries that cannot be used are skipped and named in
    // *error; a text that is no configuration at all gives nullopt.
    static std::optional<FluxConfig> fromJson(const QByteArray& json, QString* error);
    // The file's configuration; the built-in one when the file is missing, and
    // also when it cannot be read, *error then naming the file and the reason
    // ("<path>: <reason>; используются встроенные каналы").
    static FluxConfig load(const QString& path, QString* error);
};

enum class FluxClock { RealTime, Stepped };

// A snapshot of one channel of the list.
struct FluxChannelInfo {
    FluxChannelConfig config;
    bool output = false;               // an output channel of a client
    double time = 0;                   // channel time (newest sample), s
};

struct FluxIcpRequest {
    std::int32_t device = 0, channel = 0, mode = 0;
};

// Receives the server's events (from any thread, with no server lock held).
class FluxEventSink {
public:
    virtual ~FluxEventSink() = default;
    virtual void onFluxEvent(DISPID event, double argument) = 0;
};

class KUV_API FluxServer {
public:
    // The process's server, configured on first use from the configuration file.
    static FluxServer& instance();

    // ---- configuration and channel table (each change fires event 1) ----------------------
    // Replaces channels, ports and settings; the clock goes back to 0; output channels stay.
    void configure(const FluxConfig& config);
    // Reads the file again (the default path when empty); false when it could not be used.
    bool reloadConfig(const QString& path = {});
    // What was wrong with the last configuration read (empty when nothing).
    QString configError() const;

    std::int32_t channelCount() const;
    std::vector<FluxChannelInfo> channels() const;
    std::optional<FluxChannelInfo> channel(std::int32_t index) const;
    std::int32_t indexOf(const QString& name) const;            // -1 when none
    std::int32_t indexOfId(std::int32_t id) const;
    // Inserts at position (appends when out of range); the new index.
    std::int32_t addChannel(const FluxChannelConfig& config, std::int32_t position = -1);
    std::optional<FluxChannelConfig> removeChannel(std::int32_t index);
    // New properties for a channel; a new frequency drops its buffered samples.
    bool updateChannel(std::int32_t index, const FluxChannelConfig& config);
    // Event 2 with the channel.
    bool setChannelState(std::int32_t index, std::int32_t state);
    bool setChannelStatus(std::int32_t index, std::int32_t status);

    // ---- clock ------------------------------------------------------------------------------
    void setClock(FluxClock mode);                // the time goes on from where it is
    FluxClock clock() const;
    void advance(double seconds);                 // moves the time forward (either mode)
    void setServerTime(double seconds);           // a jump: event 4; output channels lose their samples
    double serverTime() const;                    // s from the start
    double startTime() const;                     // s since 1970
    // A new start (start time, time from 0, buffers emptied): event 3.
    void restart(double startTime);

    // ---- server state and faults -----------------------------------------------------------
    void setServerState(std::int32_t state);      // what Poll(0) answers; event 2 with -1
    std::int32_t serverState() const;
    // A gone server answers -1 to Poll and Connect and to every read.
    void setGone(bool gone);
    bool gone() const;
    void setConnectResult(std::int32_t result);   // what Connect answers (0: connected)
    // The next count reads (-1: every read) of the channel at index (-1: of any
    // channel) fail with code.
    void injectReadErrors(std::int32_t count, std::int32_t code = FLUX_READ_ERROR, std::int32_t index = -1);
    void clearFaults();

    // ---- devices ------------------------------------------------------------------------------
    void setDigitalInput(std::int32_t device, std::uint32_t word);
    std::int32_t digitalOutput(std::int32_t device) const;     // FLUX_BAD_CHANNEL when unknown
    std::int32_t digitalDirection(std::int32_t device) const;
    std::vector<FluxIcpRequest> icpLog() const;
    // Adds an event window to a channel; its id.
    std::int32_t addEventWindow(std::int32_t index, double time, std::vector<float> samples);
    void setDacOutputCount(std::int32_t n);
    void setInstanceNumber(std::int32_t n);

    // Commands clients gave, in order ("Connect 1", "ReserveOutputChannels 1 2", ...).
    std::vector<QString> commandLog() const;
    void clearCommandLog();

    // ---- what the control answers (client numbers from attach) --------------------------------
    struct Client;
    std::shared_ptr<Client> attach(FluxEventSink* sink);
    void detach(const std::shared_ptr<Client>& client);   // releases its output channels

    std::int32_t connect(Client& c);
    std::int32_t disconnect(Client& c);
    std::int32_t poll(std::int32_t channel) const;
    std::int32_t bufferLength() const;
    std::int32_t bufferLength(std::int32_t decade) const;
    std::int32_t instanceNumber() const;
    std::int32_t dacOutputCount() const;
    // -1 when gone; the channel's time, FLUX_BAD_CHANNEL when there is none.
    double channelTime(std::int32_t index) const;
    std::int32_t readData(std::int32_t index, std::int32_t decade, double time, std::int32_t count, float* buffer) const;
    float currentLevel(std::int32_t index) const;
    std::int32_t channelKey(std::int32_t index, FluxChannelKey* key) const;
    std::int32_t channelRecord(std::int32_t index, void* buffer, std::uint32_t size) const;
    std::int32_t reserveOutputs(Client& c, std::int32_t count);
    std::int32_t releaseOutputs(Client& c);
    std::int32_t createOutput(Client& c, std::int32_t slot, const QString& name, const QString& unit, float frequency,
                              float maxLevel, float minLevel, float reference);
    std::int32_t outputId(Client& c, std::int32_t slot, std::int32_t* id) const;
    std::int32_t putData(Client& c, std::int32_t slot, double time, std::int32_t count, const float* data);
    std::int32_t setDigitalDirection(std::int32_t device, std::int32_t mask);
    std::int32_t getDigitalDirection(std::int32_t device) const;
    std::int32_t getDigitalInput(std::int32_t device) const;
    std::int32_t getDigitalOutput(std::int32_t device) const;
    std::int32_t setDigitalOutput(std::int32_t device, std::int32_t word);
    std::int32_t digitalPinCount(std::int32_t device) const;
    std::int32_t setIcpPower(std::int32_t device, std::int32_t channel, std::int32_t mode);
    std::int32_t eventWindowInfo(std::int32_t index, double* time, std::int32_t* count, std::int32_t* id) const;
    std::int32_t eventWindow(std::int32_t index, std::int32_t id, double* time, std::int32_t* count, float* buffer) const;

    ~FluxServer();

private:
    FluxServer();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kuv::flux
