#pragma once
// The synchronous generator unit "SynchroChanDAC": up to 20 generator slots
// set up in batches and generated into output channels of the data server.
//
// Parameters: 0 slots in use (0..20), 1 common frequency (Hz), 2 selects the
// slot that the following parameters describe, 3 its DAC output (0-based),
// 4 its kind (0 sine, 1 pulse, 2 file, 3 logarithmic sweep, 4 radio pulse);
// 10-12 sine level (RMS), shift, phase (degrees); 20-23 pulse amplitude,
// shift, duty, phase; text 30 and 31-35 file name, koeff, delay, compression,
// cycle, start time; 40-45 sweep level (RMS), start and end frequency,
// duration, speed, inversion; 50-56 radio level (RMS), fill and follow
// frequency, shift, periods per pulse, additional level (RMS) and phase.
// What comes between two 256 is one batch; 256 applies it at once (values not
// numbers, slots outside 0..19 and the parameters after them are refused).
// 255 switches the generators on, 127 off (the outputs then carry 0).
//
// The first batch starts the generators. Each DAC output that a slot in use
// drives becomes an output channel "Генератор n" (n = output + 1, outputs
// 0..kMaxOutput) of the program's own data-server client at kRate samples a
// second on the data server's clock; slots on one output add up. Sample n of
// a channel is the value at t = n / kRate - start (start: the server time of
// the first sample after the start), per slot:
//   sine   level·√2·sin(2π F t + φ) + shift                      (F the common frequency)
//   pulse  shift + amplitude while frac(F t + phase/360) < duty, else shift
//   sweep  level·√2·sin(θ(τ)), τ = t mod duration, logarithmic from the start to the end
//          frequency (θ as scipy's chirp 'logarithmic' with phi -90); inversion runs
//          it from the end frequency to the start one
//   radio  shift + level·√2·sin(2π fill τ) for τ < periods / fill, with τ = t mod (1 / follow);
//          plus the additional burst (its level, same fill and periods) starting at
//          additional phase / 360 of the follow period
//   file   koeff·x[k] with k = floor(u · rate of the file), u = (t - delay) · 100 / (100 - compression)
//          + start time; 0 before the delay (u < 0), after the end unless cycle (then k mod n),
//          and while the file cannot be read. The file (.ana, .wav, .dtu, ...) is read through
//          the determinate array reader when a batch brings a new name (dac::ReadPlayFile).
// A kind outside 0..4 gives 0.
#include <Dac.h>
#include <Unit.h>

#include <Flux.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace kuv::unit {

constexpr char kSynchroDacUnit[] = "SynchroChanDAC";

class KUV_API SynchroDacProgram : public Program {
public:
    static constexpr int kSlots = 20;
    static constexpr double kRate = 10000.0;
    static constexpr std::int32_t kMaxOutput = 999;
    static constexpr std::int64_t kMaxPass = 1 << 18;   // samples of one channel per pass

    struct Slot {
        std::int32_t channel = 0;
        std::int32_t kind = 0;
        std::map<std::int32_t, double> values;   // parameter number -> value (10..56)
        QString fileName;
        std::shared_ptr<const dac::FileSignal> file;   // the samples of fileName, null when not readable
    };
    struct Batch {
        std::vector<std::pair<std::int32_t, double>> params;   // in the order received, 256 excluded
        std::vector<std::pair<std::int32_t, QString>> texts;
    };

    explicit SynchroDacProgram(const QString& name);
    ~SynchroDacProgram() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void onDetach() override;
    void poll(double now) override;

    // What the applied batches made of the set.
    std::int32_t count() const;
    double frequency() const;
    Slot slot(int k) const;
    bool on() const;
    bool started() const;
    double startTime() const;            // server time of the first generated sample
    std::vector<Batch> batches() const;  // applied batches, oldest first
    // The names of the output channels made (one per DAC output in use).
    QStringList outputNames() const;
    // Why the file of slot k gives nothing (empty when it plays or none is named).
    QString fileError(int k) const;

    // The value of slot k at generator time t (the formulas above).
    double value(int k, double t) const;
    static double SlotValue(const Slot& s, double frequency, double t);

private:
    void apply();
    void describeOutputs();
    void generate();
    void release();

    // Staged (the batch under way) and applied set.
    std::int32_t m_stagedCount = 1, m_count = 0;
    double m_stagedFrequency = 1.0, m_frequency = 1.0;
    std::array<Slot, kSlots> m_staged{}, m_slots{};
    int m_selected = 0;                  // -1: a refused slot number, its parameters are dropped
    Batch m_batch;
    std::vector<Batch> m_batches;
    bool m_on = true;
    bool m_started = false;
    std::int64_t m_startSample = 0;      // index on the kRate grid of generator time 0
    std::int64_t m_last = 0;             // the last sample written
    std::vector<std::int32_t> m_outputs;   // DAC output of each output slot
    std::shared_ptr<flux::FluxServer::Client> m_client;
    std::vector<float> m_buffer;
    std::array<QString, kSlots> m_loadedName{}, m_fileError{};
};

} // namespace kuv::unit
