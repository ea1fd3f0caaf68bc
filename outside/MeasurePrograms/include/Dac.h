#pragma once
// The generator unit "DAC_OCX": one generator channel of a DAC device per
// attachment, with its thirteen signal kinds.
//
// Parameters: SetParam(0, k) selects kind k (1-13); every other index goes to
// the selected kind's record (the kinds share index numbers). 256 switches the
// selected kind into the output, 128 out of it; 255 starts the output, 127
// stops it (zeros are written while stopped). 126 (a number) or 125 (a device
// address, number + serial * 65536 + type * 256 + 100) choose the channel.
// At the first start the output becomes a data-server output channel of the
// program's own client, named "Генератор <channel + 1>" at kDacRate samples
// per second, and GetState answers state 1 with the channel in values[0]
// (event 1). Every kind's time runs from the sample at which it went into a
// running output; the output is the sum of the kinds in it.
//
// Kinds and their indices (t: time from the kind's origin):
//   1 sine 1      1 f, 2 a, 5 offset                 a sin(2 pi f t) + offset
//   8 sine 2      20 f, 21 a, 22 offset              the same
//   2 radio       8 fill f, 9 a, 10 repetition fr, 11 periods n, 45 cyclic (1),
//                 46 Tukey window (alpha 0.5), 47 delay d: bursts of n periods of
//                 a sin(2 pi f tau), tau from each burst's start d + m / fr
//   3 noise       12 a, 13 f0, 14 f1, 15 type: 0 white (Gaussian, sigma a),
//                 1 band, 2 pink (100 tones, linear or logarithmic between f0 and
//                 f1, random phases), 3 deterministic (Schroeder phases); RMS a
//   4 linear      1 f0, 6 f1, 2 a, 3 cyclic, 4 speed, 7 duration T (else
//                 (f1 - f0) / speed): a cos(2 pi (f0 t + (f1 - f0) t^2 / 2T))
//   5 logarithmic the same indices, T else log2(f1 / f0) / speed * 60:
//                 a cos(2 pi f0 T / ln(f1 / f0) ((f1 / f0)^(t / T) - 1))
//   6 impulse     16 f, 17 a, 18 offset, 19 duty (0.5): a square(2 pi f t, duty) + offset
//   7 file        70 gain (1), 71 cyclic (1), text 72 the file: a number table
//                 (".dtu", ".dtn", X the time of each sample), a signal archive
//                 (".ana" with its ".anp", at FRQ), a one-channel PCM ".wav", or
//                 a text of numbers (the program's own reading, SimFiles.h):
//                 gain x[t * rate of the file]
//   9 AM          23 fc, 24 a, 25 fm, 26 m: a (1 + m sin(2 pi fm t)) sin(2 pi fc t)
//   10 FM         27 fc, 28 a, 29 fm, 30 beta: a sin(2 pi fc t + beta sin(2 pi fm t))
//   11 saw        31 f, 32 a, 33 offset, 34 type (0 rising, 1 falling, 2 triangle),
//                 35 cyclic (1): a sawtooth(2 pi f t, width 1, 0, 0.5) + offset
//   12 input      43 (or 35) a data-server channel's position, 44 (or 36) gain (1):
//                 gain times the channel's newest sample at or before each instant
//   13            no signal form (silent)
// A kind that is not cyclic gives 0 after its one sweep, burst or period; a
// kind whose parameters give no signal (no frequency, no duration) gives 0.
#include <Flux.h>
#include <Unit.h>

#include <map>
#include <memory>
#include <vector>

namespace kuv::unit::dac {

constexpr char kDacUnit[] = "DAC_OCX";
constexpr double kDacRate = 10000.0;
constexpr std::int32_t kKindCount = 13;
constexpr std::int32_t kFileKind = 7;
constexpr std::int32_t kInputKind = 12;

// One kind's parameters as last set while it was selected.
struct KindParams {
    std::map<std::int32_t, double> values;
    double get(std::int32_t index, double def = 0) const {
        const auto it = values.find(index);
        return it == values.end() ? def : it->second;
    }
};

// The samples of a played file.
struct FileSignal {
    std::vector<float> samples;
    double rate = 0;       // samples per second of the file
};

// Sample j (from the kind's origin, at rate) of a kind without outside data
// (every kind but 7 and 12); 0 for kinds without a form. seed drives the noise.
KUV_API double KindSample(std::int32_t kind, const KindParams& p, std::int64_t j, double rate, std::uint64_t seed = 1);
// Sample j of a played file.
KUV_API double FileSample(const FileSignal& file, const KindParams& p, std::int64_t j, double rate);
// Reads a file to play; false with the reason when it gives nothing to play.
KUV_API bool ReadPlayFile(const QString& path, FileSignal* out, QString* error);
// scipy.signal.windows.tukey(m, alpha)[j].
KUV_API double Tukey(std::int64_t j, std::int64_t m, double alpha);

class KUV_API DacProgram : public Program {
public:
    explicit DacProgram(const QString& name);
    ~DacProgram() override;
    std::int32_t onAttach() override;
    void onDetach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void poll(double now) override;

    std::int32_t channel() const;               // from 126 or 125
    bool running() const;                       // 255 .. 127
    QString outputName() const;                 // empty before the first start
    std::int32_t selected() const;              // the kind of SetParam 0
    bool inOutput(std::int32_t kind) const;     // switched in by 256
    std::int64_t origin(std::int32_t kind) const;   // the sample its time runs from
    KindParams kindParams(std::int32_t kind) const;
    QString fileError() const;                  // why the last file gives nothing
    std::int64_t lastSample() const;            // the newest sample written

private:
    struct Signal {
        KindParams params;
        bool inOutput = false;
        bool active = false;
        std::int64_t origin = 0;
        QString text;
    };
    Signal* kindOf(std::int32_t k);
    void activate(Signal& k);
    void startOutput();
    void write(double now);
    // Kind 12's input over samples first .. last at the output rate (held samples; NaN gives 0).
    void readInput(const Signal& k, std::int64_t first, std::int64_t last, std::vector<double>* out) const;

    std::vector<Signal> m_kinds;
    std::int32_t m_selected = 0;
    std::int32_t m_channel = 0;
    bool m_running = false;
    std::shared_ptr<flux::FluxServer::Client> m_client;
    QString m_outputName;
    std::int64_t m_last = 0;     // the newest sample written
    FileSignal m_file;
    QString m_fileError;
    std::vector<float> m_out;
};

} // namespace kuv::unit::dac
