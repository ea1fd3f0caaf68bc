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

} // namespace kuv::unit
