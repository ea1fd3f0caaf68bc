#pragma once
// The encoder program: counts the marks of a quadrature encoder recorded as
// data-server channels and makes the displacement and speed channels
// ("Перемещение <phase A>", "Скорость <phase A>").
//
// Parameters: 0 phase A, 1 phase B, 2 mark (channel positions, -1 none),
// 3 phase B on, 4 mark on, 5 unit (0 мм, 1 см, 2 м, 3 градус, 4 оборот),
// 6 resolution (marks per unit), 7 reset (command), 8 displacement channel on,
// 9 speed channel on, 10 inverted direction (with phase B), 11 automatic
// thresholds, 12 high and 13 low threshold. A rising edge of phase A is one
// mark, backwards while phase B is high; a rising edge of the mark sets the
// count to 0. The derived channels carry one sample per k samples of phase A,
// k = max(1, rate / 100); the speed is the displacement's change over the last
// tenth of a second, in units per second.
#include <Unit.h>

#include <Flux.h>

#include <memory>
#include <vector>

namespace kuv::unit {

constexpr char kEncoderProgram[] = "KuvEncoder";

class KUV_API EncoderProgram : public Program {
public:
    explicit EncoderProgram(const QString& name);
    ~EncoderProgram() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onRun(std::int16_t flag) override;
    void onDetach() override;
    void poll(double now) override;

    // The marks counted since the start, the last reset or the last mark.
    std::int64_t count() const;
    // The thresholds in use (the automatic ones once the signal has a range).
    float lowThreshold() const;
    float highThreshold() const;
    // The names of the channels this program made (empty when none).
    QString displacementName() const;
    QString speedName() const;

    // The most samples of phase A taken in one pass; older ones are skipped.
    static constexpr std::int32_t kMaxPass = 1 << 16;

private:
    void process();
    void ensureOutputs(const QString& nameA, double rate);
    void releaseOutputs();

    bool m_running = false;
    bool m_started = false;       // the first pass has taken its position
    std::int64_t m_last = 0;      // the last phase-A sample taken
    std::int64_t m_count = 0;
    bool m_levelA = false, m_levelB = false, m_levelMark = false;
    bool m_rangeKnown = false;
    float m_min = 0, m_max = 0;
    std::vector<float> m_a, m_b, m_mark, m_path, m_speed;
    std::vector<double> m_history;   // the last displacements, for the speed
    std::size_t m_historyPos = 0;
    std::shared_ptr<flux::FluxServer::Client> m_client;
    QString m_pathName, m_speedName;
    double m_outRate = 0;
};

// New samples of one data-server channel, pass by pass: the first pass takes
// the channel's newest sample as its start, later ones what came since (at most
// kMaxPass, older ones skipped).
class KUV_API SampleFollower {
public:
    static constexpr std::int32_t kMaxPass = 1 << 16;
    // The samples since the last pass into out; their count (0 when none or the channel is not readable).
    std::int32_t take(std::int32_t channel, std::vector<float>& out);
    // The time of the newest sample taken, and the channel's rate.
    double time() const { return m_time; }
    double rate() const { return m_rate; }
    void restart() { m_started = false; }

private:
    bool m_started = false;
    std::int32_t m_channel = -1;
    std::int64_t m_last = 0;
    double m_time = 0, m_rate = 0;
};

// The filtering program of the filter channels ("filtrdiff", in place of the
// unit service's plain one). Parameter 0 is the number of records; record i
// (from 0) has its fields at 10 (i + 1) + k: 0 input channel, 1 type (0 linear,
// 1 and 2 the first and second derivative, 3 and 4 the single and double
// integral), 2 high-pass on, 3 its cut-off (Hz), 4 low-pass on, 5 its cut-off,
// 6 envelope on, 7 its integration time (ms), 9 the output channel's name
// (text), 1002 resonator on, 1003 its frequency (Hz), 1005 its decrement. Each
// named record with a readable input makes its channel (the input's rate and
// unit) and writes the filtered samples: high-pass, low-pass (first order),
// type, resonator (second order band-pass), envelope (rectified and smoothed).
class KUV_API FilterProgram : public Program {
public:
    explicit FilterProgram(const QString& name);
    ~FilterProgram() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void onDetach() override;
    void poll(double now) override;

    static constexpr std::int32_t kMaxRecords = 64;

private:
    struct Stage;
    struct Record;
    void process(Record& r, std::int32_t slot);
    std::vector<std::unique_ptr<Record>> m_records;
    std::shared_ptr<flux::FluxServer::Client> m_client;
};

// A formula over channels, as the formula program evaluates it: numbers,
// + - * / ^, parentheses, unary minus, the functions sin cos tan abs sqrt exp
// ln log10 and the time t (s); a channel is named in square brackets,
// "[Вход А]". Parsing never throws: a formula that does not parse gives the
// reason and the position.
class KUV_API Formula {
public:
    bool parse(const QString& text, QString* error = nullptr);
    // The channel names the formula uses, in the order of their first use.
    const std::vector<QString>& channels() const { return m_channels; }
    // The value with the channels' values (in the order of channels()) at time t.
    double evaluate(const std::vector<double>& values, double t) const;

    static constexpr int kMaxNodes = 4096;

private:
    struct Node {
        int op = 0;
        double value = 0;
        int a = -1, b = -1;
    };
    std::vector<Node> m_nodes;
    int m_root = -1;
    std::vector<QString> m_channels;
    friend struct FormulaParser;
};

// The formula program of the formula channels ("KuvFormula", in place of the
// unit service's plain one). Parameter 0 is the number of records; record i
// (from 0) has its fields at 10 (i + 1) + k: 0 name, 1 unit and 4 formula
// (texts), 2 maximum, 3 decibel reference, 5 minimum, 6 frequency (Hz). Each
// named record with a formula that parses makes its channel at that rate and
// writes the formula's values at each of its instants of the server's clock,
// each input channel taken at its newest sample at or before the instant; an
// input the server lacks counts as 0. A formula that does not parse makes no
// channel; formulaError() gives the reason.
class KUV_API FormulaProgram : public Program {
public:
    explicit FormulaProgram(const QString& name);
    ~FormulaProgram() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void onDetach() override;
    void poll(double now) override;
    QString formulaError(std::int32_t record) const;

    static constexpr std::int32_t kMaxRecords = 64;
    static constexpr std::int32_t kMaxPass = 1 << 16;

private:
    struct Record;
    void process(Record& r, std::int32_t slot);
    std::vector<std::unique_ptr<Record>> m_records;
    std::shared_ptr<flux::FluxServer::Client> m_client;
};

} // namespace kuv::unit
