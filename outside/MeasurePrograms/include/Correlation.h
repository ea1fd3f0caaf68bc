#pragma once
// The correlation program "corr.exe" (a unit-client program): one record per
// analyzer instance (-1 n: n records, the first selected; -2 i: select record i;
// -5: a new record, selected), each naming two data-server channels by their
// positions in the server's list. Every averaging period of the service clock
// a working record with both channels gets one binary block (type 15, kind 0,
// instance = the record) computed from the newest samples of both channels, and
// a text (type 2, kind 1) whenever the whole seconds left until its next block
// change.
//
// Record parameters (as the analyzer sends them): 0 and 1 the channels, 2 the
// averaging time (s), 3 the length code (N = 2^(code + 7), 0..11), 4 band filter
// on, 5 high-pass and 6 low-pass cut-off (Hz, 0 = none), 7 the discrete filter
// (kept, not applied), 8 inversion of channel 2, 9 DC mode (0 remove the mean,
// 1 a DC-blocking filter, 2 keep it), 10 work on, 11 a result file (text: the
// next block is also written there), 12 decimation (decade 0 or 1), 13 distance
// shift, 15 distances instead of milliseconds, 16 view (0-5), 17 wave velocity,
// 18 function shift (axis units).
//
// Block: 48-byte header {u32 total size, u32 n, u32 0, u16 m, u8 0, u8 0,
// f32 peak times 1-4, 16 zero bytes}, then m arrays of n floats.
#include <UnitPrograms.h>

#include <kuv/finite.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace kuv::unit::corr {

constexpr char kCorrelationProgram[] = "corr.exe";
constexpr std::uint32_t kBlockHeader = 48;
constexpr std::int32_t kMaxLength = 262144;
constexpr std::int32_t kMaxBlocks = 64;        // averaged blocks at most
constexpr std::uint32_t kMaxBlockBytes = kBlockHeader + 4u * std::uint32_t(kMaxLength) * 4u;

struct Settings {
    std::int32_t lengthCode = 5;
    std::int32_t decimation = 0;
    std::int32_t dcMode = 2;
    std::int32_t view = 0;
    bool inversion = false;
    bool filter = false;
    double highPass = 0;
    double lowPass = 0;
    bool distance = false;
    double velocity = 330;
    double shiftDistance = 0;
    double shiftFunction = 0;

    std::int32_t length() const { return 1 << (std::clamp(lengthCode, 0, 11) + 7); }
};

struct Analysis {
    std::int32_t n = 0;
    std::vector<std::vector<float>> arrays;    // by view: see Analyze
    std::array<float, 4> peaks{};
};

// The lag axis of the functions: value i = offset + i * step (ms, or distance units).
struct Axis {
    double step = 0;
    double offset = 0;
};
KUV_API Axis AxisOf(const Settings& s, double rate);

// The analysis of x1, x2 (equal lengths, a multiple of N = s.length(); the
// blocks of N are averaged) at rate (Hz, after decimation). Lag k of the
// functions (-N/2 <= k < N/2) is array position k + N/2:
//   corr    r12[k] = mean over blocks of sum_n x1[n] x2[n + k] / N
//   env     |hilbert(corr)|
//   ml      the cross-spectrum weighted by g / (|G12| (1 - g)), g the coherence (at most 0.99)
//   rho     r12 / sqrt(r11[0] r22[0]);  ac11, ac22  r11 / r11[0], r22 / r22[0]
//   sub     rho[k] - ac11[k - s]: s the function shift in samples (view 5: the lag of rho's peak)
// Arrays: views 0, 1 {corr, env}; 2 {ml}; 3 {rho}; 4, 5 {sub, ac11, ac22, rho}.
// Peaks (axis units, parabola-refined): 1 the largest value of corr (view 0),
// env (1), ml (2), rho (3-5); 2 the largest of sub (views 4, 5); 3 and 4 the
// second and third local maxima of corr (view 0); others 0. Samples that are not all
// finite give no analysis (no arrays).
KUV_API Analysis Analyze(std::vector<float> x1, std::vector<float> x2, const Settings& s, double rate);

// The block of an analysis (header and arrays).
KUV_API QByteArray PackBlock(const Analysis& a);

class KUV_API CorrelationProgram : public RecordTableProgram {
public:
    explicit CorrelationProgram(const QString& name);
    std::int32_t onAttach() override;
    std::int32_t onParam(std::int32_t index, double value) override;
    std::int32_t onText(std::int32_t index, const QString& text) override;
    void poll(double now) override;

    // The settings of a record as last sent.
    Settings settingsOf(std::int32_t record) const;
    // Blocks published since the attach.
    std::int32_t published() const;
    // Files written (full names), in order.
    std::vector<QString> writtenFiles() const;

private:
    void publish(std::int32_t record, double now);
    bool writeFile(const QString& path, const Analysis& a, const Settings& s, double rate) const;

    std::map<std::int32_t, double> m_last;        // when a record's last period ended
    std::map<std::int32_t, std::int32_t> m_shownSeconds;
    std::map<std::int32_t, QString> m_pendingFile;
    std::map<std::int32_t, bool> m_warned;
    ResultRefusal m_refusal{QStringLiteral("MeasurePrograms")};
    double m_started = 0;
    std::int32_t m_published = 0;
    std::vector<QString> m_written;
};

} // namespace kuv::unit::corr
