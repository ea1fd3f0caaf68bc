#pragma once
// Small helpers of the seismic sensor: the growable sample buffer, rounding
// to a number of decimals (C locale), the MSK-64 points of an acceleration,
// the three-axis vector magnitude and the range check of a sample block.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kuv::seismo {

// A buffer of samples that only grows; size counts the valid samples.
template <typename T>
class CDataBuffer {
public:
    CDataBuffer() = default;
    CDataBuffer(const CDataBuffer&) = delete;
    CDataBuffer& operator=(const CDataBuffer&) = delete;

    // Requests of kLimit samples or more fail (size, capacity 0, no block).
    static constexpr std::uint64_t kLimit = sizeof(T) == 4 ? (1ull << 30) : (1ull << 29);

    bool Resize(std::uint64_t n);
    // Copies n samples; a null source or n 0 empties the buffer (true).
    bool Assign(const T* src, std::uint64_t n);
    void Clear() { m_size = 0; }

    std::uint32_t Size() const { return m_size; }
    std::uint32_t Capacity() const { return m_capacity; }
    T* Data() { return m_data.get(); }
    const T* Data() const { return m_data.get(); }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }

private:
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    std::unique_ptr<T[]> m_data;
};

extern template class CDataBuffer<float>;
extern template class CDataBuffer<double>;

// Fixed-point rounding to n decimals, always with a '.' (never the locale's
// separator). False, value unchanged, for n <= 0, NaN or a value that does not
// fit the text form.
bool RoundToDigits(double& value, int n);
bool RoundToDigits(float& value, int n);

struct Ssm_str_EventParam;
struct Ssm_str_PeakAccel;
// Rounding of a structure copy before it is sent: accelerations to 2
// decimals, velocities to 4, displacements to 3; the event's periods and
// times to 2 and its SNR to 3 (a NaN stays NaN).
void RoundOutputValues(Ssm_str_PeakAccel& s, int accel = 2, int velocity = 4, int motion = 3);
void RoundOutputValues(Ssm_str_EventParam& s, int accel = 2, int velocity = 4, int motion = 3);

// MSK-64 points 0..12 of a peak acceleration in m/s^2 (NaN gives 0).
std::uint32_t AccelToMsk64Points(double a);

// result[i] = sqrt(x^2 + y^2 + z^2). Null inputs or n 0: false (a result
// block that exists is zeroed).
bool VectorMagnitude(const float* x, const float* y, const float* z, std::size_t n, float* result);
bool VectorMagnitude(const double* x, const double* y, const double* z, std::size_t n, double* result);

// Range check of a block. kNoMinimum / kNoMaximum switch a limit off. Fault
// word: 8 null block or count, 0x60 a sample below the minimum, 0xA0 above the
// maximum (both may be set). Returns whether the block passes (fault 0).
constexpr float kNoMinimum = 1.17549435e-38f;
constexpr float kNoMaximum = 3.40282347e+38f;
bool RangeCheck(const float* samples, std::size_t n, float minimum, float maximum, int& fault);

// Largest |v| over the finite samples; 0 when there is none.
float MaxAbsFinite(const float* v, std::size_t n);
double MaxAbsFinite(const double* v, std::size_t n);

} // namespace kuv::seismo
