/*
 * Supplies the sensor code's sample storage and small numeric steps: rounding to decimals,
 * acceleration to points, vector length, peak and range check. The buffer's template bodies stand
 * here and are instantiated for float and double alone, so another sample type fails to link. The
 * free functions keep no state between calls, and the float and double forms of magnitude and peak
 * share one template each.
 */
#include "SensorHelpers.h"

#include <SensorStructures.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace kuv::seismo {

// Keeps the samples when n fits the capacity, but frees the old block before it allocates a larger
// one, so growth loses the contents and the caller must refill. After Resize(100), Resize(40)
// leaves the capacity at 100 and a later Resize(90) reuses the block with its old values.
template <typename T>
bool CDataBuffer<T>::Resize(std::uint64_t n)
{
    if (n == m_size)
        return true;
    if (n <= m_capacity) {
        m_size = std::uint32_t(n);
        return true;
    }
    m_data.reset();
    m_size = m_capacity = 0;
    // Below kLimit, n also fits the 32-bit size fields, so the casts lose nothing.
    if (n >= kLimit)
        return false;
    m_data.reset(new (std::nothrow) T[n]());
    if (!m_data)
        return false;
    m_size = m_capacity = std::uint32_t(n);
    return true;
}

template <typename T>
bool CDataBuffer<T>::Assign(const T* src, std::uint64_t n)
{
    if (!src || n == 0) {
        m_size = 0;
        return true;
    }
    if (!Resize(n)) {
        m_size = 0;
        return false;
    }
    std::memmove(m_data.get(), src, std::size_t(n) * sizeof(T));
    return true;
}

template class CDataBuffer<float>;
template class CDataBuffer<double>;

bool RoundToDigits(double& value, int n)
{
    if (n <= 0 || std::isnan(value))
        return false;
    // The longest double has 309 digits before the point, so with sign and point 201 decimals
    // still fit. Infinity survives as text and returns true; 2.3456 with n 2 is written as 2.35
    // and read back.
    char text[512];
    auto w = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, n);
    if (w.ec != std::errc())
        return false;
    double back = 0;
    auto r = std::from_chars(text, w.ptr, back);
    if (r.ec != std::errc())
        return false;
    value = back;
    return true;
}

bool RoundToDigits(float& value, int n)
{
    if (n <= 0 || std::isnan(value))
        return false;
    char text[128];
    auto w = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, n);
    if (w.ec != std::errc())
        return false;
    float back = 0;
    auto r = std::from_chars(text, w.ptr, back);
    if (r.ec != std::errc())
        return false;
    value = back;
    return true;
}

namespace {
// A rounding that fails leaves its field as it was and the result is ignored, so a NaN peak stays
// NaN.
template <typename S>
void roundPeaks(S& s, int accel, int velocity, int motion)
{
    for (float* v : {&s.peakAccelX, &s.peakAccelY, &s.peakAccelZ, &s.peakAccelA})
        RoundToDigits(*v, accel);
    for (float* v : {&s.peakVelocityX, &s.peakVelocityY, &s.peakVelocityZ, &s.peakVelocityA})
        RoundToDigits(*v, velocity);
    for (float* v : {&s.peakMotionX, &s.peakMotionY, &s.peakMotionZ, &s.peakMotionA})
        RoundToDigits(*v, motion);
}
} // namespace

void RoundOutputValues(Ssm_str_PeakAccel& s, int accel, int velocity, int motion)
{
    roundPeaks(s, accel, velocity, motion);
}

void RoundOutputValues(Ssm_str_EventParam& s, int accel, int velocity, int motion)
{
    roundPeaks(s, accel, velocity, motion);
    for (float* v : {&s.mainPeriodX, &s.mainPeriodY, &s.mainPeriodZ})
        RoundToDigits(*v, 2);
    RoundToDigits(s.signalSrcSNR, 3);
    for (double* v : {&s.dTps, &s.durationEvent, &s.endEventTimeFlux})
        RoundToDigits(*v, 2);
}

std::uint32_t AccelToMsk64Points(double a)
{
    // Inclusive upper ends: 0.02 gives 1, 0.03 passes the first bound and gives 2, and a value
    // above 19.2 gives 12.
    static constexpr double kBounds[] = {0.02, 0.04, 0.075, 0.15, 0.3, 0.6, 1.2, 2.4, 4.8, 9.6, 19.2};
    if (std::isnan(a) || a < 0.01)
        return 0;
    for (std::uint32_t k = 0; k < std::size(kBounds); ++k)
        if (a <= kBounds[k])
            return k + 1;
    return 12;
}

namespace {
template <typename T>
bool magnitude(const T* x, const T* y, const T* z, std::size_t n, T* result)
{
    if (!x || !y || !z || !result || n == 0) {
        if (result)
            std::fill(result, result + n, T(0));
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        result[i] = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
    return true;
}

template <typename T>
T maxAbs(const T* v, std::size_t n)
{
    T m = 0;
    if (!v)
        return 0;
    // Skipping NaN and infinity keeps one broken sample, or a magnitude that one axis made NaN,
    // from hiding the peak of the rest.
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(v[i]))
            m = std::max(m, std::fabs(v[i]));
    return m;
}
} // namespace

bool VectorMagnitude(const float* x, const float* y, const float* z, std::size_t n, float* result)
{
    return magnitude(x, y, z, n, result);
}
bool VectorMagnitude(const double* x, const double* y, const double* z, std::size_t n, double* result)
{
    return magnitude(x, y, z, n, result);
}
float MaxAbsFinite(const float* v, std::size_t n) { return maxAbs(v, n); }
double MaxAbsFinite(const double* v, std::size_t n) { return maxAbs(v, n); }

bool RangeCheck(const float* samples, std::size_t n, float minimum, float maximum, int& fault)
{
    fault = 0;
    if (!samples || n == 0) {
        fault = 8;
        return false;
    }
    const bool hasMin = minimum != kNoMinimum;
    const bool hasMax = maximum != kNoMaximum;
    // With both limits off, even NaN samples pass.
    if (!hasMin && !hasMax)
        return true;
    // Each starts at the opposite extreme, so the first finite sample sets both. With limits -5
    // and 5, the samples 1, -7, 9 give lo -7 and hi 9, and the fault word becomes 0xE0.
    float lo = kNoMaximum, hi = -kNoMaximum;
    bool nonFinite = false;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = samples[i];
        if (!std::isfinite(v)) {
            nonFinite = true;
            continue;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A sample that is not a number is out of any range.
    if (hasMin && (nonFinite || lo < minimum))
        fault |= 0x60;
    if (hasMax && (nonFinite || hi > maximum))
        fault |= 0xA0;
    return fault == 0;
}

} // namespace kuv::seismo
