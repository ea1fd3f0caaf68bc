#pragma once
// IIR functions of the signal-function library (included by KuvIpp.h).
//
// Taps of an IIR of order N are 2 (N + 1) values B0..BN, A0..AN:
//   A0 y[n] = sum(k = 0..N) Bk x[n - k] - sum(k = 1..N) Ak y[n - k].
// A state keeps the taps divided by A0 and its delay line, so consecutive calls
// filter consecutive pieces of one signal. Single-precision states compute in
// double precision and round each output to float.
#include "KuvIpp.h"

typedef enum {
    ippButterworth = 0,
    ippChebyshev1 = 1,
} IppsIIRFilterType;

typedef struct IppsIIRState_32f IppsIIRState_32f;
typedef struct IppsIIRState_64f IppsIIRState_64f;

extern "C" {

// ---- Design ----------------------------------------------------------------

// Low-pass and high-pass designs of order 1 .. 12 at the cut-off rFreq given as
// a fraction of the sampling rate (0 < rFreq < 0.5), by the bilinear transform
// of the analog prototype with the cut-off prewarped: the taps of
// scipy.signal.butter(order, 2 rFreq, btype) and cheby1(order, ripple, ...),
// A0 = 1. pTaps receives 2 (order + 1) values. ripple (dB, 0 < ripple <= 29)
// is read only for ippChebyshev1. Errors: ippStsNullPtrErr,
// ippStsIIRGenOrderErr, ippStsFilterFrequencyErr, ippStsIIRPassbandRippleErr,
// ippStsBadArgErr (another filter type); nothing is written then.
KUVIPP_API IppStatus ippsIIRGenLowpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* pTaps,
                                           IppsIIRFilterType filterType);
KUVIPP_API IppStatus ippsIIRGenHighpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* pTaps,
                                            IppsIIRFilterType filterType);

// ---- States ----------------------------------------------------------------

// A new state of order >= 1 from 2 (order + 1) taps. pDlyLine (order values)
// may be null for a zero delay line. Errors: ippStsNullPtrErr (ppState or
// pTaps), ippStsIIROrderErr, ippStsDivByZeroErr (A0 = 0), ippStsMemAllocErr;
// *ppState is left as it was then.
KUVIPP_API IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order,
                                          const Ipp32f* pDlyLine);
KUVIPP_API IppStatus ippsIIRInitAlloc_64f(IppsIIRState_64f** ppState, const Ipp64f* pTaps, int order,
                                          const Ipp64f* pDlyLine);
// Releases a state (ippStsNullPtrErr for null, ippStsContextMatchErr for
// something that is not a state of that precision).
KUVIPP_API IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState);
KUVIPP_API IppStatus ippsIIRFree_64f(IppsIIRState_64f* pState);

// Filters len samples; the destination may be the source. The delay line
// carries over to the next call.
KUVIPP_API IppStatus ippsIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, IppsIIRState_32f* pState);
KUVIPP_API IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState);
KUVIPP_API IppStatus ippsIIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, IppsIIRState_64f* pState);
KUVIPP_API IppStatus ippsIIR_64f_I(Ipp64f* pSrcDst, int len, IppsIIRState_64f* pState);

// The delay line (order values) in the transposed direct form: the next
// output is B0 x + d[0], then d[k] = Bk+1 x - Ak+1 y + d[k + 1] (taps over A0).
KUVIPP_API IppStatus ippsIIRGetDlyLine_32f(const IppsIIRState_32f* pState, Ipp32f* pDlyLine);
KUVIPP_API IppStatus ippsIIRSetDlyLine_32f(IppsIIRState_32f* pState, const Ipp32f* pDlyLine);
KUVIPP_API IppStatus ippsIIRGetDlyLine_64f(const IppsIIRState_64f* pState, Ipp64f* pDlyLine);
KUVIPP_API IppStatus ippsIIRSetDlyLine_64f(IppsIIRState_64f* pState, const Ipp64f* pDlyLine);

// ---- Helpers of the filter users ---------------------------------------------

// Rounds doubles to floats (out-of-range values become +-Inf) and widens floats.
KUVIPP_API IppStatus ippsConvert_64f32f(const Ipp64f* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsConvert_32f64f(const Ipp32f* pSrc, Ipp64f* pDst, int len);
// pSrcDst += pSrc.
KUVIPP_API IppStatus ippsAdd_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len);

}
