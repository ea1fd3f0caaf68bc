#pragma once
// Double-precision IIR filter objects, the twins of the single-precision family
// of IirFiltr.h (which this header brings along): the base
// CCustomIirFiltrDouble, the fixed filters CIirFiltrSimpleDouble, the
// Butterworth sections CIirFiltrInternalDouble and the band filter
// CIirFiltrBandDouble.
//
// Every filter reads the sampling rate (Hz) through a pointer to a double the
// user owns, at each SetType or Reinit. The delay lines carry over from call to
// call; a successful SetType or Reinit starts from a zero delay line. A filter
// that is not ready refuses to filter and leaves the data as they were.
#include <IirFiltr.h>
#include <KuvIpp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kuv {

class CCustomIirFiltrDouble {
public:
    CCustomIirFiltrDouble() = default;
    virtual ~CCustomIirFiltrDouble();
    CCustomIirFiltrDouble(const CCustomIirFiltrDouble&) = delete;
    CCustomIirFiltrDouble& operator=(const CCustomIirFiltrDouble&) = delete;

    // Keeps the pointer to the sampling rate; true when it points at a value above 0.
    virtual bool SetParameter(double* rate);
    // The base accepts only IIR_NONE (stores it; ready and state unchanged).
    virtual bool SetType(std::uint32_t type, double parameter);
    // Runs the state; false without writing when not ready or the library refuses.
    virtual bool Filter(const double* source, double* destination, int count);
    virtual bool FilterInPlace(double* samples, int count);
    // When ready and of a type other than IIR_NONE: SetType again with the
    // stored type and parameter (the current rate, a zero delay line).
    virtual bool Reinit();

    bool IsReady() const { return m_bReady; }
    std::uint32_t GetType() const { return m_nType; }
    double GetParameter() const { return m_dParameter; }

protected:
    // Frees the old state and creates one from taps with a zero delay line; ready := success.
    bool CreateState(const double* taps, int order);
    // The rate read through the pointer, 0 when there is none or it is not finite.
    double rate() const;

    IirState<double> m_state;
    bool m_bReady = false;
    std::uint32_t m_nType = 0;
    double m_dParameter = 0;
    double* m_pRate = nullptr;
};

// Fixed filters 0 (pass-through), 2 (y = fs (x[n] - x[n-2]) / 2), 3 (fs^2 (x[n]
// - 2 x[n-1] + x[n-2])), 4 (y[n] = y[n-1] + (0.875 x[n] + 0.125 x[n-1]) / fs),
// 5 (that times 1000 times the float 9.807), 6 (that times 1000). Other types,
// and a rate that is not a finite value above 0, leave the filter not ready.
class CIirFiltrSimpleDouble : public CCustomIirFiltrDouble {
public:
    bool SetType(std::uint32_t type, double parameter) override;
    const double* taps() const { return m_dTaps; }
    int order() const { return m_nOrder; }

private:
    double m_dTaps[6] = {};
    int m_nOrder = 0;
};

// One Butterworth section: 13 low-pass or 14 high-pass at a cut-off clamped to
// [fs / 500000, fs / 2 - fs / 500000] (a cut-off not above 0 fails). With
// automatic order the order follows the distance d of the relative cut-off from
// 0 or 0.5: 12 above 0.1, 10 above 0.05, 8 above 0.02, 6 above 0.005, 4 above
// 0.0001, else 2.
class CIirFiltrInternalDouble : public CCustomIirFiltrDouble {
public:
    bool SetType(std::uint32_t type, double cutoff) override;

    int GetOrder() const { return m_nOrder; }
    bool automaticOrder() const { return m_bAutoOrder; }
    void setAutomaticOrder(bool on) { m_bAutoOrder = on; }
    const double* taps() const { return m_dTaps; }

    static constexpr int kMaxOrder = 12;
    // The order the automatic choice gives for a relative cut-off r.
    static int orderFor(double r);

private:
    int m_nOrder = 0;
    bool m_bAutoOrder = true;
    double m_dTaps[2 * (kMaxOrder + 1)] = {};
};

// The band filter: a high-pass section at the low edge and a low-pass section
// at the high edge, in series (IIR_BANDPASS) or in parallel (IIR_BANDSTOP: the
// sum of both outputs). A section whose edge is not above 0 is not used; with
// neither the data pass unchanged.
class CIirFiltrBandDouble {
public:
    CIirFiltrBandDouble() = default;
    virtual ~CIirFiltrBandDouble();
    CIirFiltrBandDouble(const CIirFiltrBandDouble&) = delete;
    CIirFiltrBandDouble& operator=(const CIirFiltrBandDouble&) = delete;

    // Makes the sections that do not exist and hands them the rate; when either
    // refuses it both sections are destroyed and false returned.
    virtual bool SetParameter(double* rate);
    // Kind := IIR_BANDPASS; designs the sections whose edge is above 0;
    // ready := every used section designed.
    bool SetBand(double lowEdge, double highEdge);
    // IIR_BANDPASS or IIR_BANDSTOP, as an owner chooses after SetBand.
    void SetKind(std::int32_t kind) { m_nType = kind; }
    // Filters count samples in place.
    bool Filter(double* samples, int count);

    std::int32_t GetKind() const { return m_nType; }
    bool IsReady() const { return m_bReady; }
    bool HasHighPass() const { return m_bHighPass; }
    bool HasLowPass() const { return m_bLowPass; }
    CIirFiltrInternalDouble* HighPass() const { return m_pHighPass.get(); }
    CIirFiltrInternalDouble* LowPass() const { return m_pLowPass.get(); }

    // The largest block the band-stop work buffer is taken for.
    static constexpr int kMaxWork = (1 << 29) - 1;

private:
    std::int32_t m_nType = 0;
    std::vector<double> m_work;
    std::unique_ptr<CIirFiltrInternalDouble> m_pHighPass, m_pLowPass;
    bool m_bHighPass = false, m_bLowPass = false, m_bReady = false;
};

} // namespace kuv
