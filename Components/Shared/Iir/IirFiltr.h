#pragma once
// Single-precision IIR filter objects over the IIR states of the signal library:
// the base CCustomIirFiltr, the fixed filters CIirFiltrSimple (pass-through,
// differences, integrators), the Butterworth sections CIirFiltrInternal and the
// band filter CIirFiltrBand made of one high-pass and one low-pass section.
//
// Every filter reads the sampling rate (Hz) through a pointer to a float the
// user owns, at each SetType or Reinit. The delay lines carry over from call to
// call, so consecutive blocks are filtered as one continuous signal; a
// successful SetType or Reinit starts from a zero delay line. A filter that is
// not ready refuses to filter and writes nothing.
#include "IirState.h"

#include <KuvIpp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kuv {

// Filter type codes.
enum IirFilterType : std::uint32_t {
    IIR_PASS = 0,           // output equals input
    IIR_DIFF1 = 2,          // central first difference, per second
    IIR_DIFF2 = 3,          // second difference, per second squared
    IIR_INTEGRATE = 4,      // trapezoidal integration over seconds
    IIR_INTEGRATE_G = 5,    // the same times 9807 (g to mm/s)
    IIR_INTEGRATE_MM = 6,   // the same times 1000 (m to mm)
    IIR_LOWPASS = 13,       // Butterworth low-pass
    IIR_HIGHPASS = 14,      // Butterworth high-pass
    IIR_BANDPASS = 15,      // band: high-pass then low-pass
    IIR_BANDSTOP = 16,      // band: sum of the low-pass and the high-pass output
    IIR_NONE = 22,          // no filter
};

class CCustomIirFiltr {
public:
    CCustomIirFiltr() = default;
    virtual ~CCustomIirFiltr();
    CCustomIirFiltr(const CCustomIirFiltr&) = delete;
    CCustomIirFiltr& operator=(const CCustomIirFiltr&) = delete;

    // Keeps the pointer to the sampling rate; true when it points at a value above 0.
    virtual bool SetParameter(float* parameter);
    // The base accepts only IIR_NONE (stores it; ready and state unchanged).
    virtual bool SetType(std::uint32_t type, float frequency);
    // Runs the state; false without writing when not ready or the library refuses.
    virtual bool Filter(const float* source, float* destination, int length);
    virtual bool FilterInPlace(float* samples, int length);
    // When ready and of a type other than IIR_NONE: SetType again with the
    // stored type and frequency (the current rate, a zero delay line).
    virtual bool Reinit();

    bool IsReady() const { return m_bReady; }
    std::uint32_t GetType() const { return m_nType; }
    float GetFrequency() const { return m_fFrequency; }

protected:
    // Frees the old state and creates one from taps with a zero delay line;
    // ready := success.
    bool CreateState(const float* taps, int order);

    IirState<float> m_state;
    bool m_bReady = false;
    std::uint32_t m_nType = 0;
    float m_fFrequency = 0;            // the cut-off of the sections, kept for Reinit
    float* m_pParameter = nullptr;     // the sampling rate, owned by the user
};

// Fixed first- and second-order filters of the types 0, 2, 3, 4, 5, 6 with taps
// scaled by the sampling rate x: y = x (s[n] - s[n-2]) / 2, y = x^2 (s[n] -
// 2 s[n-1] + s[n-2]), y[n] = y[n-1] + k (s[n] + s[n-1]) / (2 x) with k = 1,
// 9807, 1000. Other types, and a rate that is not a finite value above 0, leave
// the filter not ready (the stored type stays).
class CIirFiltrSimple : public CCustomIirFiltr {
public:
    bool SetType(std::uint32_t type, float frequency) override;

    const float* taps() const { return m_fTaps; }

private:
    float m_fTaps[6] = {};
};

// One Butterworth section: type 13 low-pass or 14 high-pass at a cut-off (Hz)
// clamped to [lower, rate / 2 - lower] with lower = max(rate / 25000, 0.2 / rate);
// a cut-off not above 0 or a rate not above 0 fails. With automatic order the
// order follows the distance d of the relative cut-off from 0 or from 0.5:
// 10 above 0.2, 8 above 0.1, 6 above 0.05, 4 above 0.01, else 2.
class CIirFiltrInternal : public CCustomIirFiltr {
public:
    bool SetType(std::uint32_t type, float frequency) override;

    int GetOrder() const { return m_nOrder; }
    bool automaticOrder() const { return m_bAutoOrder; }
    void setAutomaticOrder(bool on) { m_bAutoOrder = on; }
    const float* taps() const { return m_fTaps; }

    static constexpr int kMaxOrder = 10;

private:
    int m_nOrder = 0;
    bool m_bAutoOrder = true;
    float m_fTaps[2 * (kMaxOrder + 1)] = {};
    double m_dTaps[2 * (kMaxOrder + 1)] = {};
};

// The band filter: a high-pass section at the low edge and a low-pass section
// at the high edge, in series (IIR_BANDPASS) or in parallel (IIR_BANDSTOP: the
// sum of both outputs). A section whose edge is not above 0 is not used; with
// neither the data pass unchanged.
class CIirFiltrBand {
public:
    CIirFiltrBand() = default;
    // Makes both sections (automatic order) and hands them the rate.
    explicit CIirFiltrBand(float* rate);
    virtual ~CIirFiltrBand();
    CIirFiltrBand(const CIirFiltrBand&) = delete;
    CIirFiltrBand& operator=(const CIirFiltrBand&) = delete;

    // Makes the sections that do not exist and hands them the rate; when either
    // refuses it (a rate not above 0) both sections are destroyed and false returned.
    virtual bool SetParameter(float* rate);
    // Kind := IIR_BANDPASS; designs the sections whose edge is above 0;
    // ready := every used section designed.
    bool SetBand(float lowEdge, float highEdge);
    // IIR_BANDPASS or IIR_BANDSTOP, as an owner chooses after SetBand.
    void SetKind(std::int32_t kind) { m_nType = kind; }
    // Filters count samples from source into destination (may be the same).
    bool Filter(const float* source, float* destination, int count);
    bool Filter(float* samples, int count) { return Filter(samples, samples, count); }

    std::int32_t GetKind() const { return m_nType; }
    bool IsReady() const { return m_bReady; }
    bool HasHighPass() const { return m_bHighPass; }
    bool HasLowPass() const { return m_bLowPass; }
    CIirFiltrInternal* HighPass() const { return m_pHighPass.get(); }
    CIirFiltrInternal* LowPass() const { return m_pLowPass.get(); }

private:
    std::int32_t m_nType = 0;
    std::vector<float> m_work;
    std::unique_ptr<CIirFiltrInternal> m_pHighPass, m_pLowPass;
    bool m_bHighPass = false, m_bLowPass = false, m_bReady = false;
};

} // namespace kuv
