#pragma once
// Fast wavelet transform states of the signal-function library (included by KuvIpp.h).
//
// Forward, filter h of length L and offset o (o >= -1), over the stream X of
// the delay line followed by the source:
//   dstLow[n] = sum(k = 0..L-1) hLow[k] X[2n - o - k]   (the same for High),
// n = 0 .. dstLen-1; the source holds 2 dstLen samples. The delay line holds
// the L + o - 1 samples before the source, oldest first (zero after InitAlloc).
//
// Inverse, synthesis filter g of length L and offset o (o >= 0), over the
// coefficient streams C of the delay lines followed by the sources:
//   dst[m] = sum(n) CLow[n] gLow[m - o - 2n] + CHigh[n] gHigh[m - o - 2n],
// m = 0 .. 2 srcLen-1; each delay line holds the (L + o - 1) / 2 coefficients
// before its source, oldest first. With orthonormal filters (g the reversed
// h), forward offset -1, inverse offset 0 and the delay lines loaded
// periodically, the inverse rebuilds the forward's source exactly.
//
// Errors: ippStsNullPtrErr, ippStsSizeErr (a filter length or a length below
// 1), ippStsBadArgErr (an offset out of range), ippStsMemAllocErr,
// ippStsContextMatchErr (not a state of that kind); nothing is written then.
#include "KuvIpp.h"

typedef struct IppsWTFwdState_32f IppsWTFwdState_32f;
typedef struct IppsWTInvState_32f IppsWTInvState_32f;

extern "C" {

KUVIPP_API IppStatus ippsWTFwdInitAlloc_32f(IppsWTFwdState_32f** ppState, const Ipp32f* pTapsLow, int lenLow,
                                            int offsLow, const Ipp32f* pTapsHigh, int lenHigh, int offsHigh);
KUVIPP_API IppStatus ippsWTFwdSetDlyLine_32f(IppsWTFwdState_32f* pState, const Ipp32f* pDlyLow,
                                             const Ipp32f* pDlyHigh);
KUVIPP_API IppStatus ippsWTFwdGetDlyLine_32f(const IppsWTFwdState_32f* pState, Ipp32f* pDlyLow, Ipp32f* pDlyHigh);
KUVIPP_API IppStatus ippsWTFwd_32f(const Ipp32f* pSrc, Ipp32f* pDstLow, Ipp32f* pDstHigh, int dstLen,
                                   IppsWTFwdState_32f* pState);
KUVIPP_API IppStatus ippsWTFwdFree_32f(IppsWTFwdState_32f* pState);

KUVIPP_API IppStatus ippsWTInvInitAlloc_32f(IppsWTInvState_32f** ppState, const Ipp32f* pTapsLow, int lenLow,
                                            int offsLow, const Ipp32f* pTapsHigh, int lenHigh, int offsHigh);
KUVIPP_API IppStatus ippsWTInvSetDlyLine_32f(IppsWTInvState_32f* pState, const Ipp32f* pDlyLow,
                                             const Ipp32f* pDlyHigh);
KUVIPP_API IppStatus ippsWTInvGetDlyLine_32f(const IppsWTInvState_32f* pState, Ipp32f* pDlyLow, Ipp32f* pDlyHigh);
KUVIPP_API IppStatus ippsWTInv_32f(const Ipp32f* pSrcLow, const Ipp32f* pSrcHigh, int srcLen, Ipp32f* pDst,
                                   IppsWTInvState_32f* pState);
KUVIPP_API IppStatus ippsWTInvFree_32f(IppsWTInvState_32f* pState);

}
