#pragma once
// The MSK-64 component's arithmetic without the component: the signal path of
// one second of three axes (bearing, band filter, differentiation of velocity,
// "g" to m/s^2, per-axis and combined peaks), the rating and the group's
// decision over its members' current peaks and decisions.
#include <IirFiltrDouble.h>
#include <SensorHelpers.h>

#include <cstdint>
#include <vector>

namespace kuv::msk64 {

constexpr std::int32_t kMaxPoints = 12;
constexpr double kGravity = 9.81;

// MSK-64 points of a peak in m/s^2 plus the correction, never above 12. The
// peak counts as its shortest decimal form: a float that reads 0.15 takes the
// point of the bound 0.15 (the float itself lies just above it).
std::int32_t Rating(float peak, std::int32_t correction);

struct BlockOptions {
    bool g = false;          // samples in g
    bool velocity = false;   // samples in m/s: differentiated
    bool amplitude = true;   // combined peak of the vector amplitude, else the largest axis peak
    bool rotate = false;
    double cosBearing = 1, sinBearing = 0;
};

struct BlockPeaks {
    float axis[3] = {0, 0, 0};
    float combined = 0;
};

// Three band filters and three differentiators on one sampling rate, and the
// one-second blocks they work on. Not copyable: the filters keep a pointer to the rate.
class SignalPath {
public:
    SignalPath();
    SignalPath(const SignalPath&) = delete;
    SignalPath& operator=(const SignalPath&) = delete;

    // Designs the three band filters for (low, high) at the current rate; false when one is not ready.
    bool SetBand(double low, double high);
    // A new rate (finite, above 0): the band again, the differentiators restarted, blocks of
    // one second. False, nothing to process, when any of it fails.
    bool Restart(double rate, double low, double high);

    double Rate() const { return m_dRate; }
    std::int32_t BlockLength() const { return m_nBlock; }
    // The block of an axis (BlockLength samples) a reading fills.
    float* Block(int axis) { return m_block[axis].Data(); }
    const CIirFiltrBandDouble& Band(int axis) const { return m_band[axis]; }

    // One block of every axis through the path. False, filters untouched, when a
    // sample is not a finite number (it would stay in the delay lines); false too,
    // the filters started again, when a filtered sample is not.
    bool Process(const BlockOptions& options, BlockPeaks& peaks);

    // The largest block the path is made for, samples.
    static constexpr std::int32_t kMaxBlock = 1000000;

private:
    double m_dRate = 100;
    std::int32_t m_nBlock = 100;
    CIirFiltrBandDouble m_band[3];
    CIirFiltrSimpleDouble m_diff[3];
    seismo::CDataBuffer<float> m_block[3];
    seismo::CDataBuffer<double> m_work[3];
    double m_dLow = 0, m_dHigh = 0;
    std::vector<float> m_magnitude;
};

struct GroupDecision {
    bool decision = false;
    float peak = 0;
};

// The group's decision over n members (decisions nonzero: decided): principle 0 (majority without one:
// decided when at most one is not, the second smallest peak) or 1 (all: decided
// when every one is, the mean peak); no member: not decided, peak 0.
GroupDecision DecideGroup(const float* peaks, const std::uint8_t* decisions, std::size_t n, int principle);

} // namespace kuv::msk64
