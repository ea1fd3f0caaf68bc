#pragma once
// Fast discrete wavelet transforms for wavelet-packet denoising:
// CCustomFDWT (wavelet choice, filters, level and length bookkeeping),
// CCustomPacketFDWT (the transform states of every packet of every level) and
// COncePacketFDWT (the coefficient arrays, the full forward and inverse
// packet transform and the thresholding).
//
// A denoising pass: Setup once per block length, then per block Forward,
// ComputeThresholds (from the quiet start of the block), ZeroBelowThresholds,
// Inverse, and ResetAll before the next block or channel. Each packet is
// transformed as one period of a periodic signal, so Inverse rebuilds the
// padded block exactly (up to rounding) when nothing was zeroed.
#include <KuvIpp.h>

#include <cstdint>
#include <vector>

namespace kuv {

// Setup result bits; a negative code (bit 31) means the states or arrays could not be made.
enum FdwtSetupBits : std::int32_t {
    FDWT_UNKNOWN_TYPE = 1, // the type was unknown and "Haar" is used
    FDWT_LEVELS_CHANGED = 2,
    FDWT_PADDED = 4,
};

class CCustomFDWT {
public:
    static constexpr int kWaveletCount = 23;
    static constexpr int kMaxFilter = 30;
    static constexpr int kMaxLevels = 13;
    // The longest signal Setup accepts.
    static constexpr int kMaxSignal = 1 << 26;

    CCustomFDWT();
    virtual ~CCustomFDWT();
    CCustomFDWT(const CCustomFDWT&) = delete;
    CCustomFDWT& operator=(const CCustomFDWT&) = delete;

    virtual void SetInverse(bool wanted) { m_bInverseWanted = wanted; }
    // Selects the wavelet, clamps the levels to 1 .. 13, pads the length to a
    // multiple of 2^levels; returns the FdwtSetupBits met.
    virtual std::int32_t Setup(int type, int levels, bool inverse, int length);

    static const char* WaveletName(int type);
    // The tabulated forward low-pass taps of a type (null for an unknown one) and their count.
    static const float* WaveletTaps(int type, int* count);

    int levels() const { return m_nLevels; }
    int levelsPossible() const { return m_nLevelsPossible; }
    int filterLength() const { return m_nFilterLength; }
    int paddedLength() const { return m_nPaddedLength; }
    int signalLength() const { return m_nSignalLength; }
    int waveletType() const { return m_nType; }
    int levelLength(int k) const { return k >= 0 && k < 32 ? m_nLevelLength[k] : 0; }
    const float* forwardLow() const { return m_fFwdLow; }
    const float* forwardHigh() const { return m_fFwdHigh; }
    const float* inverseLow() const { return m_fInvLow; }
    const float* inverseHigh() const { return m_fInvHigh; }
    bool forwardReady() const { return m_bFwdReady; }
    bool inverseReady() const { return m_bInvReady; }

protected:
    // Loads the filters of a type; an unknown one loads "Haar" and returns false.
    bool SetWavelet(int type);

    int m_nFwdOffset = -1;
    int m_nInvOffset = 0;
    bool m_bFwdReady = false, m_bInvReady = false, m_bInverseWanted = false;
    int m_nLevels = 0;
    int m_nLevelsPossible = 0;
    int m_nMaxLevels = kMaxLevels;
    int m_nFilterLength = 0;
    int m_nPaddedLength = 0;
    int m_nSignalLength = 0;
    int m_nType = kWaveletCount;
    float m_fFwdLow[kMaxFilter] = {}, m_fFwdHigh[kMaxFilter] = {}, m_fInvLow[kMaxFilter] = {},
          m_fInvHigh[kMaxFilter] = {};
    int m_nLevelLength[32] = {};
};

class CCustomPacketFDWT : public CCustomFDWT {
public:
    CCustomPacketFDWT();
    ~CCustomPacketFDWT() override;

    // Re-creates every state (a zero delay line); true when all were made.
    virtual bool ResetStates();
    // Frees and re-creates the states for the present levels.
    virtual bool Rebuild();
    std::int32_t Setup(int type, int levels, bool inverse, int length) override;

    int packetsAtLastLevel() const { return m_nLastPackets; }

protected:
    bool InitForward();
    bool InitInverse();
    void FreeForward();
    void FreeInverse();
    bool ResetForward();
    bool ResetInverse();

    int m_nStateLevels = 0;
    int m_nPrevThresholdPackets = 0;
    std::vector<std::vector<IppsWTFwdState_32f*>> m_fwd;
    std::vector<std::vector<IppsWTInvState_32f*>> m_inv;
    int m_nCoefLevels = 0;
    int m_nLastPackets = 0;
    int m_nPacketsPerLevel[31] = {};
};

class COncePacketFDWT : public CCustomPacketFDWT {
public:
    COncePacketFDWT() = default;
    ~COncePacketFDWT() override;

    std::int32_t Setup(int type, int levels, bool inverse, int length) override;
    bool Rebuild() override;
    virtual bool ReallocateCoefficients();

    // Re-creates the states and zeroes every coefficient array.
    bool ResetAll();
    // The full packet decomposition of signal length samples.
    bool Forward(const float* samples);
    // One threshold per last-level packet from the first noise / 2^levels
    // coefficients: their largest magnitude plus twice their standard deviation.
    bool ComputeThresholds(int noiseLength);
    // Zeroes every last-level coefficient whose magnitude is at or below its packet's threshold.
    bool ZeroBelowThresholds();
    // Rebuilds the block from the last-level packets into output (room samples, at least the padded length).
    bool Inverse(float* output, int room);

    // Packet j of level k (level 0 is the signal buffer), null when there is none.
    float* packet(int k, int j);
    float* level0() { return packet(0, 0); }
    const std::vector<float>& thresholds() const { return m_thresholds; }

protected:
    bool AllocateCoefficients();
    void FreeCoefficients();

private:
    std::vector<std::vector<std::vector<float>>> m_coef;
    std::vector<float> m_thresholds;
    std::vector<float> m_scratch;
    bool m_bPeriodic = true;
};

} // namespace kuv
