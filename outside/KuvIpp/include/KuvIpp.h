#pragma once
// The signal-function library: vector functions with the names, argument order,
// results and status codes of the ipps* family.
//
// Conventions shared by every function below:
// - A null pointer argument gives ippStsNullPtrErr, a length of 0 or less
//   ippStsSizeErr; nothing is written then.
// - Negative status values are errors (nothing written), positive ones are
//   warnings: the results are written, the warning says what was met.
// - Two-source functions take the sources in IPP order: Sub and Div compute
//   pSrc2 - pSrc1 and pSrc2 / pSrc1; the _I forms pSrcDst - pSrc, pSrcDst / pSrc.
// - Destinations may be the sources themselves (element-wise functions).
// - Sums, means and deviations accumulate in double whatever the hint.
#include <cstdint>

#define KUVIPP_API __attribute__((visibility("default")))

typedef unsigned char Ipp8u;
typedef short Ipp16s;
typedef int Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

typedef struct {
    Ipp32f re;
    Ipp32f im;
} Ipp32fc;

typedef struct {
    Ipp64f re;
    Ipp64f im;
} Ipp64fc;

typedef enum {
    ippStsIIRPassbandRippleErr = -209, // IIR design: a Chebyshev ripple outside (0, 29] dB
    ippStsFilterFrequencyErr = -208,   // IIR design: a relative frequency outside (0, 0.5)
    ippStsIIRGenOrderErr = -206,       // IIR design: an order outside 1 .. 12
    ippStsMaskSizeErr = -33,   // a filter mask size is 0 or less
    ippStsIIROrderErr = -25,           // an IIR state of order 0 or less
    ippStsContextMatchErr = -17,       // an IIR state of the other precision
    ippStsFftFlagErr = -16,    // an FFT flag is none of the IPP_FFT_* values
    ippStsFftOrderErr = -15,   // an FFT order is out of 0 .. 27
    ippStsDivByZeroErr = -10,  // a division by a zero constant
    ippStsMemAllocErr = -9,    // memory could not be allocated
    ippStsNullPtrErr = -8,     // a pointer argument is null
    ippStsSizeErr = -6,        // a length is zero or negative
    ippStsBadArgErr = -5,      // an argument is outside its range
    ippStsNoMemErr = -4,       // not enough memory for the operation
    ippStsErr = -2,            // unspecified error
    ippStsNoErr = 0,
    ippStsSqrtNegArg = 3,         // Sqrt met negative elements (results NaN)
    ippStsEvenMedianMaskSize = 5, // an even median mask was reduced by one
    ippStsDivByZero = 6,          // Div met zero divisors (results Inf or NaN)
    ippStsLnZeroArg = 7,          // Ln met zero elements (results -Inf)
    ippStsLnNegArg = 8,           // Ln met negative elements (results NaN)
    ippStsNanArg = 9,             // a NaN element was met
} IppStatus;

typedef enum {
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2,
} IppHintAlgorithm;

typedef enum {
    ippCmpLess = 0,
    ippCmpLessEq = 1,
    ippCmpEq = 2,
    ippCmpGreaterEq = 3,
    ippCmpGreater = 4,
} IppCmpOp;

// FFT scaling flags: exactly one of them.
#define IPP_FFT_DIV_FWD_BY_N 1   // forward result divided by N, inverse not scaled
#define IPP_FFT_DIV_INV_BY_N 2   // inverse result divided by N, forward not scaled
#define IPP_FFT_DIV_BY_SQRTN 4   // both divided by sqrt(N)
#define IPP_FFT_NODIV_BY_ANY 8   // neither scaled

// Transform set-ups (opaque). The forward transform is
// X[k] = sum x[n] exp(-2 pi i k n / N), the inverse uses exp(+2 pi i k n / N).
typedef struct IppsFFTSpec_C_32f IppsFFTSpec_C_32f;
typedef struct IppsFFTSpec_C_32fc IppsFFTSpec_C_32fc;

extern "C" {

// ---- Library --------------------------------------------------------------

// Prepares the library for the processor; always succeeds.
KUVIPP_API IppStatus ippInit();
// The text of a status code ("Unknown status" for others).
KUVIPP_API const char* ippGetStatusString(IppStatus status);

// ---- Memory ---------------------------------------------------------------

// len elements aligned to 64 bytes, uninitialised; null for len <= 0 or when
// memory runs out. Release with ippsFree (which accepts null).
KUVIPP_API Ipp8u* ippsMalloc_8u(int len);
KUVIPP_API Ipp32f* ippsMalloc_32f(int len);
KUVIPP_API Ipp64f* ippsMalloc_64f(int len);
KUVIPP_API Ipp32fc* ippsMalloc_32fc(int len);
KUVIPP_API void ippsFree(void* ptr);

// Copy and Move allow overlapping ranges (either direction).
KUVIPP_API IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);
KUVIPP_API IppStatus ippsCopy_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len);
KUVIPP_API IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsZero_32f(Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsZero_32s(Ipp32s* pDst, int len);
KUVIPP_API IppStatus ippsZero_64f(Ipp64f* pDst, int len);
KUVIPP_API IppStatus ippsZero_32fc(Ipp32fc* pDst, int len);
KUVIPP_API IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len);

// ---- Statistics -----------------------------------------------------------

// Largest and smallest of len floats. A NaN element is passed over unless it is
// the first one (then the result is NaN).
KUVIPP_API IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax);
KUVIPP_API IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin);
// As Max/Min, with the index of the first occurrence (0 when the first
// element is NaN). pIndx may be null.
KUVIPP_API IppStatus ippsMaxIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax, int* pIndx);
KUVIPP_API IppStatus ippsMinIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, int* pIndx);
// Sum and arithmetic mean (NaN and Inf propagate as IEEE arithmetic does).
KUVIPP_API IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm hint);
KUVIPP_API IppStatus ippsMean_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean, IppHintAlgorithm hint);
// Sample standard deviation, divisor len - 1 (0 for a single element).
KUVIPP_API IppStatus ippsStdDev_32f(const Ipp32f* pSrc, int len, Ipp32f* pStdDev, IppHintAlgorithm hint);
KUVIPP_API IppStatus ippsMeanStdDev_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean, Ipp32f* pStdDev,
                                        IppHintAlgorithm hint);
// The binary exponent of the largest magnitude: the smallest order with
// max |x| < 2^order (0 for an all-zero vector; Inf gives 129). A NaN element
// gives ippStsNanArg (order over the other elements).
KUVIPP_API IppStatus ippsMaxOrder_32f(const Ipp32f* pSrc, int len, int* pOrder);

// ---- Arithmetic -----------------------------------------------------------

// pDst = pSrc1 + pSrc2, pSrc1 * pSrc2, pSrc2 - pSrc1, pSrc2 / pSrc1.
KUVIPP_API IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
// Zero divisors give Inf or NaN and the warning ippStsDivByZero.
KUVIPP_API IppStatus ippsDiv_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
// pSrcDst op= pSrc.
KUVIPP_API IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsDiv_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// With a constant: pSrc + val, pSrc - val, val - pSrc (CRev), pSrc * val,
// pSrc / val (a zero val gives ippStsDivByZeroErr), val / pSrc (CRev, zero
// elements give Inf or NaN and ippStsDivByZero).
KUVIPP_API IppStatus ippsAddC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsSubC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsSubCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsDivC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsDivCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsSubC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsSubCRev_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsDivCRev_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);

// x * x, square root (negative elements: NaN and ippStsSqrtNegArg), |x|.
KUVIPP_API IppStatus ippsSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsSqr_32f_I(Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsSqrt_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsSqrt_32f_I(Ipp32f* pSrcDst, int len);
KUVIPP_API IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsAbs_32f_I(Ipp32f* pSrcDst, int len);
// Natural logarithm: zero elements give -Inf and ippStsLnZeroArg, negative
// ones NaN and ippStsLnNegArg (the latter wins when both occur).
KUVIPP_API IppStatus ippsLn_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsLn_32f_I(Ipp32f* pSrcDst, int len);
// pDst = (pSrc - vSub) / vDiv; a zero vDiv gives ippStsDivByZeroErr.
KUVIPP_API IppStatus ippsNormalize_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f vSub, Ipp32f vDiv);
// Elements beyond level become level: relOp ippCmpLess replaces x < level,
// ippCmpGreater x > level (other relOp: ippStsBadArgErr). NaN stays NaN.
KUVIPP_API IppStatus ippsThreshold_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, IppCmpOp relOp);
KUVIPP_API IppStatus ippsThreshold_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level, IppCmpOp relOp);
KUVIPP_API IppStatus ippsThreshold_LT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level);
KUVIPP_API IppStatus ippsThreshold_GT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level);
KUVIPP_API IppStatus ippsThreshold_LT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level);
KUVIPP_API IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level);

// ---- Conversion -----------------------------------------------------------

KUVIPP_API IppStatus ippsConvert_8u32f(const Ipp8u* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsConvert_16s32f(const Ipp16s* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int len);

// ---- Filters --------------------------------------------------------------

// Running median over maskSize elements centred on each element; the vector
// is extended at both ends by repeating its first and last element. An even
// maskSize is reduced by one (warning ippStsEvenMedianMaskSize); maskSize 1
// leaves the data as it is; maskSize <= 0 gives ippStsMaskSizeErr and leaves
// the data unfiltered. NaN elements sort above every number.
KUVIPP_API IppStatus ippsFilterMedian_32f_I(Ipp32f* pSrcDst, int len, int maskSize);
KUVIPP_API IppStatus ippsFilterMedian_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, int maskSize);
// pDst[n] = sum over i of pSrc1[i] * pSrc2[i + n + lowLag], n = 0 .. dstLen-1,
// elements of pSrc2 outside 0 .. src2Len-1 taken as 0.
KUVIPP_API IppStatus ippsCrossCorr_32f(const Ipp32f* pSrc1, int src1Len, const Ipp32f* pSrc2, int src2Len,
                                       Ipp32f* pDst, int dstLen, int lowLag);

// ---- Complex vectors ------------------------------------------------------

// Interleaves real and imaginary parts; either source may be null (zeros).
KUVIPP_API IppStatus ippsRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int len);
// Splits complex values; either destination may be null (not written).
KUVIPP_API IppStatus ippsCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm, int len);
// |z|^2 of complex values, from interleaved or split parts.
KUVIPP_API IppStatus ippsPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len);
KUVIPP_API IppStatus ippsPowerSpectr_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int len);
// Complex products.
KUVIPP_API IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len);
KUVIPP_API IppStatus ippsMul_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len);
// Complex sums, quotients and operations with a complex constant: pSrcDst op= pSrc,
// pSrc + val, pSrcDst + val, pSrcDst * val. Div gives pSrc2 / pSrc1 (pSrcDst / pSrc
// in place); a zero divisor gives Inf or NaN and the warning ippStsDivByZero.
KUVIPP_API IppStatus ippsAdd_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len);
KUVIPP_API IppStatus ippsDiv_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len);
KUVIPP_API IppStatus ippsDiv_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len);
KUVIPP_API IppStatus ippsAddC_32fc(const Ipp32fc* pSrc, Ipp32fc val, Ipp32fc* pDst, int len);
KUVIPP_API IppStatus ippsAddC_32fc_I(Ipp32fc val, Ipp32fc* pSrcDst, int len);
KUVIPP_API IppStatus ippsMulC_32fc_I(Ipp32fc val, Ipp32fc* pSrcDst, int len);
// Magnitude sqrt(re^2 + im^2) and phase atan2(im, re) in radians, and back.
KUVIPP_API IppStatus ippsCartToPolar_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstMagn,
                                         Ipp32f* pDstPhase, int len);
KUVIPP_API IppStatus ippsPolarToCart_32f(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32f* pDstRe,
                                         Ipp32f* pDstIm, int len);
KUVIPP_API IppStatus ippsCartToPolar_32fc(const Ipp32fc* pSrc, Ipp32f* pDstMagn, Ipp32f* pDstPhase, int len);
KUVIPP_API IppStatus ippsPolarToCart_32fc(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32fc* pDst, int len);

// ---- FFT ------------------------------------------------------------------

// Complex transforms of length 2^order (order 0 .. 27) with one of the
// IPP_FFT_* flags; hint is not used. Set-ups of one length share cached FFTW
// plans (estimated at once, measured in the background once used a few
// times); a set-up may be used from several threads at once. The work buffer
// pBuffer of the transform calls may be null (the library needs none; its
// size is reported as 0).
KUVIPP_API IppStatus ippsFFTInitAlloc_C_32f(IppsFFTSpec_C_32f** ppFFTSpec, int order, int flag,
                                            IppHintAlgorithm hint);
KUVIPP_API IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int order, int flag,
                                             IppHintAlgorithm hint);
KUVIPP_API IppStatus ippsFFTFree_C_32f(IppsFFTSpec_C_32f* pFFTSpec);
KUVIPP_API IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* pFFTSpec);
KUVIPP_API IppStatus ippsFFTGetBufSize_C_32f(const IppsFFTSpec_C_32f* pFFTSpec, int* pSize);
KUVIPP_API IppStatus ippsFFTGetBufSize_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pSize);

// Split form: real and imaginary parts in separate arrays of 2^order floats.
KUVIPP_API IppStatus ippsFFTFwd_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe,
                                         Ipp32f* pDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer);
KUVIPP_API IppStatus ippsFFTInv_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe,
                                         Ipp32f* pDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer);
KUVIPP_API IppStatus ippsFFTFwd_CToC_32f_I(Ipp32f* pSrcDstRe, Ipp32f* pSrcDstIm, const IppsFFTSpec_C_32f* pFFTSpec,
                                           Ipp8u* pBuffer);
KUVIPP_API IppStatus ippsFFTInv_CToC_32f_I(Ipp32f* pSrcDstRe, Ipp32f* pSrcDstIm, const IppsFFTSpec_C_32f* pFFTSpec,
                                           Ipp8u* pBuffer);
// Interleaved form: 2^order complex values.
KUVIPP_API IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec,
                                          Ipp8u* pBuffer);
KUVIPP_API IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec,
                                          Ipp8u* pBuffer);
KUVIPP_API IppStatus ippsFFTFwd_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);
KUVIPP_API IppStatus ippsFFTInv_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);

// Waits until the plans queued for measurement are measured (for benchmarks:
// results never depend on it, only the speed).
KUVIPP_API void kuvIppFinishFftPlans();

// FFTW's double-precision real-input transform of n points (out of place, on
// arrays from fftw_malloc), planned as the FFTs above: at once from the kept
// wisdom or by estimate, measured in the background after a few uses. The
// plan lives as long as the process; null when FFTW cannot plan n.
struct KuvIppRealPlan64f;
KUVIPP_API const KuvIppRealPlan64f* kuvIppRealPlan64f(int n);
// in: n doubles, out: n / 2 + 1 fftw_complex values.
KUVIPP_API void kuvIppRealFft64f(const KuvIppRealPlan64f* plan, double* in, void* out);
// Its inverse, planned the same way: in: n / 2 + 1 fftw_complex values (overwritten),
// out: n doubles, n times the inverse transform.
struct KuvIppHalfToRealPlan64f;
KUVIPP_API const KuvIppHalfToRealPlan64f* kuvIppHalfToRealPlan64f(int n);
KUVIPP_API void kuvIppHalfToRealFft64f(const KuvIppHalfToRealPlan64f* plan, void* in, double* out);
// The complex transform of n fftw_complex values, unscaled, backward (FFTW's +1
// sign) or forward, in place (in == out) or out of place as planned.
struct KuvIppComplexPlan64f;
KUVIPP_API const KuvIppComplexPlan64f* kuvIppComplexPlan64f(int n, int backward, int inPlace);
KUVIPP_API void kuvIppComplexFft64f(const KuvIppComplexPlan64f* plan, void* in, void* out);

}

// The IIR functions (design, states, delay lines).
#if __has_include("KuvIppIir.h")
#include "KuvIppIir.h"
#endif

// The fast wavelet transform states.
#if __has_include("KuvIppWt.h")
#include "KuvIppWt.h"
#endif
