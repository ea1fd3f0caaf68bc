#pragma once
// The histogram program "KuvHistograph" (a unit-client program). It reads one
// data-server channel on the unit service's clock and, every accumulation time,
// publishes the histogram of the newest samples with its fitted distributions
// and thirteen statistics.
//
// Parameters: 0 calculation mode (0 by value, 1 by ADC code: a 16-bit converter
// over the channel's [min level, max level], codes -32768..32767), 1 column
// width (in the mode's units), 2 channel identifier, 3 presentation (0 counts,
// 1 probability density, 2 probability), 4 accumulation time (s: how often a
// result comes), 5 averaging time (s: the samples of the newest
// max(1, round(averaging / accumulation)) accumulation times are pooled),
// 6 normal, 7 harmonic, 8 chi-square fit (nonzero = on), 9 chi-square degrees of
// freedom; text 10: the path of a result file (".dtu") that gets the newest
// histogram; commands 255 (accumulate, the state after a start) and 127 (stop).
//
// Records, all type 7: kind 0 the column centres, 1 the histogram, 2-4 the
// fits that are on, 5 the 13 statistics (mean, standard deviation, variance,
// skewness, excess kurtosis, crest factor max|x| / RMS, range, mid-range,
// the largest distance between the histogram's distribution function and that
// of the normal, harmonic and chi-square fits at the column edges (0 for a fit
// that is off), the entropy H = -sum p ln(p / width) in nats, and the entropic
// coefficient exp(H) / (2 sigma)).
#include <Unit.h>

#include <array>
#include <vector>

namespace kuv::unit::histogram {

constexpr char kHistogramProgram[] = "KuvHistograph";
constexpr std::int32_t kMaxColumns = 500000;
constexpr std::int32_t kStatistics = 13;

struct Settings {
    std::int32_t presentation = 0;
    double width = 1.0;
    bool normal = false;
    bool harmonic = false;
    bool chiSquare = false;
    std::int32_t degrees = 1;
};

struct Analysis {
    std::vector<float> axis, histogram, normal, harmonic, chiSquare;
    std::array<float, kStatistics> statistics{};
};

// The histogram of x: columns of the width aligned to its multiples, from the
// one that holds the minimum to the one that holds the maximum (a value on an
// edge goes to the upper column). Fits are the columns' shares of the fitted
// distribution (normal with the sample's mean and deviation; harmonic: arcsine
// on mean -+ sigma sqrt 2; chi-square of k degrees moved and scaled to the
// sample's mean and deviation), in the presentation's units. False (and
// *error) for no samples, a width that is not positive or more than
// kMaxColumns columns.
KUV_API bool Analyse(const std::vector<double>& x, const Settings& settings, Analysis* out, QString* error = nullptr);

// The ADC code of a value for a channel range (mode 1).
KUV_API double AdcCode(double value, double minLevel, double maxLevel);

class KUV_API HistogramProgram : public Program {
public:
    explicit HistogramProgram(const QString& name);

    std::int32_t onAttach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void poll(double now) override;

    bool accumulating() const;
    std::int32_t results() const;            // histograms published since the start
    QString lastFile() const;                // the last result file written
    QString lastError() const;

private:
    void writeFile(const QString& path);
    void problem(const QString& text);

    bool m_on = true;
    double m_next = -1;
    std::int32_t m_results = 0;
    Analysis m_last;
    bool m_haveLast = false;
    QString m_pendingFile, m_lastFile, m_error;
};

} // namespace kuv::unit::histogram
