// IIR design (Butterworth, Chebyshev type I) and IIR states in the transposed
// direct form, computed in double precision.
#include "KuvIpp.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using cplx = std::complex<double>;

// Sizes the stack arrays in design and polyFromRoots, so design must reject larger orders before
// touching them. Filtering itself is not bound by it: runAny takes higher orders.
constexpr int kMaxGenOrder = 12;
// Both sample types share one StateBody layout, so the tag is what tells a 32f state from a 64f
// one when a handle comes back.
constexpr std::uint32_t kTag32f = 0x49495233;   // "IIR3"
constexpr std::uint32_t kTag64f = 0x49495236;   // "IIR6"

// Analog prototype of cut-off 1 rad/s: poles and gain (as scipy's buttap / cheb1ap).
double prototype(int order, double ripple, IppsIIRFilterType type, cplx* poles) {
    const double pi = 3.14159265358979323846;
    if (type == ippButterworth) {
        // m steps by 2 from 1 - order to order - 1, which keeps the angles inside ±pi/2 and the
        // negated poles in the stable left half-plane. Order 2 gives m = -1 and 1, hence poles
        // -0.707 ± 0.707i.
        for (int i = 0; i < order; ++i) {
            const int m = -order + 1 + 2 * i;
            poles[i] = -std::exp(cplx(0.0, pi * m / (2.0 * order)));
        }
        return 1.0;
    }
    // Ripple is in decibels: 3 dB gives eps of about 0.998. A ripple of zero would make 1 / eps
    // below infinite, which design prevents by its range check.
    const double eps = std::sqrt(std::pow(10.0, 0.1 * ripple) - 1.0);
    const double mu = std::asinh(1.0 / eps) / order;
    cplx prod = 1.0;
    for (int i = 0; i < order; ++i) {
        const int m = -order + 1 + 2 * i;
        poles[i] = -std::sinh(cplx(mu, pi * m / (2.0 * order)));
        // The product of the negated poles is the denominator at s = 0, so using it as gain gives
        // unity at DC. Poles come in conjugate pairs, with a real one for odd orders, so only the
        // real part matters.
        prod *= -poles[i];
    }
    double gain = prod.real();
    // An even-order Chebyshev response sits at the bottom of its ripple at DC, so the gain drops
    // by sqrt(1 + eps^2), about 1.41 for 3 dB.
    if (order % 2 == 0) gain /= std::sqrt(1.0 + eps * eps);
    return gain;
}

// Coefficients of prod (z - roots[i]), highest power first, real parts.
void polyFromRoots(const cplx* roots, int n, double* out) {
    cplx c[kMaxGenOrder + 1];
    c[0] = 1.0;
    for (int i = 1; i <= n; ++i) c[i] = 0.0;
    // Multiplies by one factor at a time, in place. k must run downwards so that c[k - 1] still
    // holds the value from before this factor. Roots -1, -1 take c from 1,0,0 to 1,1,0 and then
    // 1,2,1.
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k >= 1; --k) c[k] -= roots[i] * c[k - 1];
    for (int i = 0; i <= n; ++i) out[i] = c[i].real();
}

// pTaps must hold 2 * (order + 1) values: the numerator first, then the denominator. Nothing is
// written to it unless all checks pass.
IppStatus design(bool highpass, double rFreq, double ripple, int order, double* pTaps, IppsIIRFilterType type) {
    if (!pTaps) return ippStsNullPtrErr;
    if (order < 1 || order > kMaxGenOrder) return ippStsIIRGenOrderErr;
    // rFreq is a fraction of the sampling rate, with 0.5 as the Nyquist limit. Writing the test as
    // a negated range also rejects NaN, which would pass a plain out-of-range comparison.
    if (!(rFreq > 0.0 && rFreq < 0.5)) return ippStsFilterFrequencyErr;
    if (type != ippButterworth && type != ippChebyshev1) return ippStsBadArgErr;
    // Ripple is checked only for Chebyshev; Butterworth ignores it.
    if (type == ippChebyshev1 && !(ripple > 0.0 && ripple <= 29.0)) return ippStsIIRPassbandRippleErr;

    cplx proto[kMaxGenOrder];
    const double k0 = prototype(order, ripple, type, proto);
    // Bilinear transform with the prewarped cut-off t = tan(pi rFreq).
    const double t = std::tan(3.14159265358979323846 * rFreq);
    cplx poles[kMaxGenOrder];
    cplx zeros[kMaxGenOrder];
    cplx gain = 1.0;
    if (!highpass) {
        for (int i = 0; i < order; ++i) {
            // Each prototype pole is scaled by t and mapped with z = (1 + s) / (1 - s). The analog
            // zeros at infinity land on z = -1. For order 1 at rFreq 0.25, t = 1 and the prototype
            // pole is -1, giving a digital pole at 0, gain 0.5 and numerator 0.5, 0.5.
            poles[i] = (1.0 + t * proto[i]) / (1.0 - t * proto[i]);
            zeros[i] = -1.0;
            gain *= t / (1.0 - t * proto[i]);
        }
        gain *= k0;
    } else {
        cplx prodNeg = 1.0;
        for (int i = 0; i < order; ++i) {
            // High-pass replaces s by t / s, so this is the same mapping with t / proto[i]
            // multiplied through. The zeros move to z = 1, which blocks DC. The order 1 example at
            // rFreq 0.25 now gives numerator 0.5, -0.5.
            poles[i] = (proto[i] + t) / (proto[i] - t);
            zeros[i] = 1.0;
            gain *= proto[i] / (proto[i] - t);
            prodNeg *= -proto[i];
        }
        // Dividing by prodNeg turns the prototype's DC gain into the gain at Nyquist: 1, or 1 /
        // sqrt(1 + eps^2) for even-order Chebyshev.
        gain *= k0 / prodNeg.real();
    }
    double b[kMaxGenOrder + 1], a[kMaxGenOrder + 1];
    polyFromRoots(zeros, order, b);
    polyFromRoots(poles, order, a);
    for (int i = 0; i <= order; ++i) {
        pTaps[i] = gain.real() * b[i];
        // a[0] is 1 here because polyFromRoots builds a monic polynomial, so only the numerator
        // carries the gain.
        pTaps[order + 1 + i] = a[i];
    }
    return ippStsNoErr;
}

// Taps over A0 (b[0..order], a[1..order]; a[0] unused) and the delay line.
struct StateBody {
    std::uint32_t tag;
    int order;
    // All three pointers lead into the same allocation as the struct and must not be freed
    // separately. Each array has order + 1 slots, though d uses only the first order of them.
    double* b;
    double* a;
    double* d;
};

StateBody* newBody(std::uint32_t tag, int order) {
    const std::size_t n = std::size_t(order) + 1;
    // One block holds the struct followed by b, a and d, so a single free releases everything.
    void* mem = std::malloc(sizeof(StateBody) + 3 * n * sizeof(double));
    if (!mem) return nullptr;
    StateBody* s = static_cast<StateBody*>(mem);
    double* taps = reinterpret_cast<double*>(s + 1);
    s->tag = tag;
    s->order = order;
    s->b = taps;
    s->a = taps + n;
    s->d = taps + 2 * n;
    // Zeroing matters for d: it is the starting state when the caller supplies no delay line.
    std::memset(taps, 0, 3 * n * sizeof(double));
    return s;
}

template <class T>
IppStatus initAlloc(std::uint32_t tag, void** ppState, const T* pTaps, int order, const T* pDlyLine) {
    if (!ppState || !pTaps) return ippStsNullPtrErr;
    if (order < 1) return ippStsIIROrderErr;
    // The leading denominator tap follows the order + 1 numerator taps. It is tested before
    // allocating, so this failure leaves nothing to release.
    const double a0 = double(pTaps[order + 1]);
    if (a0 == 0.0) return ippStsDivByZeroErr;
    StateBody* s = newBody(tag, order);
    if (!s) return ippStsMemAllocErr;
    // Normalising once keeps division out of the sample loops. Numerator 2, 2 with denominator 4,
    // 1 is stored as 0.5, 0.5 and 1, 0.25.
    for (int i = 0; i <= order; ++i) {
        s->b[i] = double(pTaps[i]) / a0;
        s->a[i] = double(pTaps[order + 1 + i]) / a0;
    }
    // Supplied delay values are taken as they are, not divided by a0, so they must belong to the
    // normalised filter.
    if (pDlyLine)
        for (int i = 0; i < order; ++i) s->d[i] = double(pDlyLine[i]);
    *ppState = s;
    return ippStsNoErr;
}

IppStatus freeState(std::uint32_t tag, void* state) {
    if (!state) return ippStsNullPtrErr;
    StateBody* s = static_cast<StateBody*>(state);
    // On a mismatch the block stays allocated and the caller still owns it.
    if (s->tag != tag) return ippStsContextMatchErr;
    s->tag = 0;
    std::free(s);
    return ippStsNoErr;
}

// One pass in the transposed direct form with the order fixed at compile time,
// so the delay line stays in registers.
template <int N, class T>
void runFixed(const T* src, T* dst, int len, StateBody* s) {
    double b[N + 1], a[N + 1], d[N];
    for (int i = 0; i <= N; ++i) {
        b[i] = s->b[i];
        a[i] = s->a[i];
    }
    for (int i = 0; i < N; ++i) d[i] = s->d[i];
    for (int n = 0; n < len; ++n) {
        const double x = double(src[n]);
        const double y = b[0] * x + d[0];
        // Ascending k is required: d[k + 1] must still be the previous sample's value when d[k] is
        // computed. The last element has no successor and is set after the loop.
        for (int k = 0; k + 1 < N; ++k) d[k] = b[k + 1] * x - a[k + 1] * y + d[k + 1];
        d[N - 1] = b[N] * x - a[N] * y;
        // Only the output is rounded to T; the feedback above used the full double y.
        dst[n] = T(y);
    }
    // A delay line decayed into the subnormal range is zero for every purpose
    // and would only slow the next call down.
    for (int i = 0; i < N; ++i) s->d[i] = std::fabs(d[i]) < 1e-300 ? 0.0 : d[i];
}

// Orders 1 and 2 run in the direct form I after the first samples, with the
// feedback of the last output applied last: the chain from one output to the
// next is one multiplication and one subtraction. The delay line is brought
// back to the transposed form at the end.
template <class T>
void runFirstOrder(const T* src, T* dst, int len, StateBody* s) {
    const double b0 = s->b[0], b1 = s->b[1], a1 = s->a[1];
    // The state keeps no past input or output, so the first sample must go through d[0]. Reading
    // src[0] relies on run having rejected len <= 0.
    double xm1 = double(src[0]);
    double ym1 = b0 * xm1 + s->d[0];
    dst[0] = T(ym1);
    for (int n = 1; n < len; ++n) {
        const double x = double(src[n]);
        const double y = (b0 * x + b1 * xm1) - a1 * ym1;
        dst[n] = T(y);
        xm1 = x;
        ym1 = y;
    }
    // This is what the transposed form would hold after the last sample. With b0 = b1 = 0.25, a1 =
    // -0.5, zero state and input 1, 0, the outputs are 0.25 and 0.375, and d0 becomes 0.1875.
    const double d0 = b1 * xm1 - a1 * ym1;
    s->d[0] = std::fabs(d0) < 1e-300 ? 0.0 : d0;
}

template <class T>
void runSecondOrder(const T* src, T* dst, int len, StateBody* s) {
    // The direct form needs two past samples, which a single-sample call cannot provide.
    if (len < 2) {
        runFixed<2>(src, dst, len, s);
        return;
    }
    const double b0 = s->b[0], b1 = s->b[1], b2 = s->b[2], a1 = s->a[1], a2 = s->a[2];
    const double x0 = double(src[0]), x1 = double(src[1]);
    const double y0 = b0 * x0 + s->d[0];
    // The bracket is the value d[0] would have after the first sample. Both inputs are read before
    // either output is stored, which keeps in-place filtering correct.
    const double y1 = b0 * x1 + (b1 * x0 - a1 * y0 + s->d[1]);
    dst[0] = T(y0);
    dst[1] = T(y1);
    double xm1 = x1, xm2 = x0, ym1 = y1, ym2 = y0;
    for (int n = 2; n < len; ++n) {
        const double x = double(src[n]);
        const double y = ((b0 * x + b1 * xm1 + b2 * xm2) - a2 * ym2) - a1 * ym1;
        dst[n] = T(y);
        xm2 = xm1;
        xm1 = x;
        ym2 = ym1;
        ym1 = y;
    }
    // The b2 and a2 terms on the older sample are the d[1] left by the step before last, already
    // folded into d[0] by the transposed recursion.
    const double d0 = b1 * xm1 + b2 * xm2 - a1 * ym1 - a2 * ym2;
    const double d1 = b2 * xm1 - a2 * ym1;
    s->d[0] = std::fabs(d0) < 1e-300 ? 0.0 : d0;
    s->d[1] = std::fabs(d1) < 1e-300 ? 0.0 : d1;
}

// The same recursion as runFixed, working directly on the state's arrays because the order is
// known only at run time. It serves orders above 12.
template <class T>
void runAny(const T* src, T* dst, int len, StateBody* s) {
    const int N = s->order;
    const double* b = s->b;
    const double* a = s->a;
    double* d = s->d;
    for (int n = 0; n < len; ++n) {
        const double x = double(src[n]);
        const double y = b[0] * x + d[0];
        for (int k = 0; k + 1 < N; ++k) d[k] = b[k + 1] * x - a[k + 1] * y + d[k + 1];
        d[N - 1] = b[N] * x - a[N] * y;
        dst[n] = T(y);
    }
    for (int i = 0; i < N; ++i)
        if (std::fabs(d[i]) < 1e-300) d[i] = 0.0;
}

template <class T>
IppStatus run(std::uint32_t tag, const T* src, T* dst, int len, void* state) {
    if (!src || !dst || !state) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    StateBody* s = static_cast<StateBody*>(state);
    if (s->tag != tag) return ippStsContextMatchErr;
    // Turns the run-time order into a compile-time one. Every branch leaves d in transposed form,
    // so a later call continues the signal where this one stopped.
    switch (s->order) {
    case 1: runFirstOrder(src, dst, len, s); break;
    case 2: runSecondOrder(src, dst, len, s); break;
    case 3: runFixed<3>(src, dst, len, s); break;
    case 4: runFixed<4>(src, dst, len, s); break;
    case 5: runFixed<5>(src, dst, len, s); break;
    case 6: runFixed<6>(src, dst, len, s); break;
    case 7: runFixed<7>(src, dst, len, s); break;
    case 8: runFixed<8>(src, dst, len, s); break;
    case 9: runFixed<9>(src, dst, len, s); break;
    case 10: runFixed<10>(src, dst, len, s); break;
    case 11: runFixed<11>(src, dst, len, s); break;
    case 12: runFixed<12>(src, dst, len, s); break;
    default: runAny(src, dst, len, s); break;
    }
    return ippStsNoErr;
}

template <class T>
IppStatus getDly(std::uint32_t tag, const void* state, T* out) {
    if (!state || !out) return ippStsNullPtrErr;
    const StateBody* s = static_cast<const StateBody*>(state);
    if (s->tag != tag) return ippStsContextMatchErr;
    // For 32f the double state is rounded here, so reading it and setting it back can change later
    // output slightly.
    for (int i = 0; i < s->order; ++i) out[i] = T(s->d[i]);
    return ippStsNoErr;
}

template <class T>
IppStatus setDly(std::uint32_t tag, void* state, const T* in) {
    if (!state) return ippStsNullPtrErr;
    StateBody* s = static_cast<StateBody*>(state);
    if (s->tag != tag) return ippStsContextMatchErr;
    // A null input is allowed and resets the filter to silence, whereas getDly treats a null
    // buffer as an error.
    for (int i = 0; i < s->order; ++i) s->d[i] = in ? double(in[i]) : 0.0;
    return ippStsNoErr;
}

} // namespace

extern "C" {

IppStatus ippsIIRGenLowpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* pTaps, IppsIIRFilterType filterType) {
    return design(false, rFreq, ripple, order, pTaps, filterType);
}

IppStatus ippsIIRGenHighpass_64f(Ipp64f rFreq, Ipp64f ripple, int order, Ipp64f* pTaps, IppsIIRFilterType filterType) {
    return design(true, rFreq, ripple, order, pTaps, filterType);
}

IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order, const Ipp32f* pDlyLine) {
    return initAlloc(kTag32f, reinterpret_cast<void**>(ppState), pTaps, order, pDlyLine);
}

IppStatus ippsIIRInitAlloc_64f(IppsIIRState_64f** ppState, const Ipp64f* pTaps, int order, const Ipp64f* pDlyLine) {
    return initAlloc(kTag64f, reinterpret_cast<void**>(ppState), pTaps, order, pDlyLine);
}

IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState) { return freeState(kTag32f, pState); }
IppStatus ippsIIRFree_64f(IppsIIRState_64f* pState) { return freeState(kTag64f, pState); }

IppStatus ippsIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, IppsIIRState_32f* pState) {
    return run(kTag32f, pSrc, pDst, len, pState);
}

// Source and destination may be the same buffer because each run variant reads an input sample
// before writing the output at that index.
IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState) {
    return run(kTag32f, pSrcDst, pSrcDst, len, pState);
}

IppStatus ippsIIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, IppsIIRState_64f* pState) {
    return run(kTag64f, pSrc, pDst, len, pState);
}

IppStatus ippsIIR_64f_I(Ipp64f* pSrcDst, int len, IppsIIRState_64f* pState) {
    return run(kTag64f, pSrcDst, pSrcDst, len, pState);
}

IppStatus ippsIIRGetDlyLine_32f(const IppsIIRState_32f* pState, Ipp32f* pDlyLine) {
    return getDly(kTag32f, pState, pDlyLine);
}

IppStatus ippsIIRSetDlyLine_32f(IppsIIRState_32f* pState, const Ipp32f* pDlyLine) {
    return setDly(kTag32f, pState, pDlyLine);
}

IppStatus ippsIIRGetDlyLine_64f(const IppsIIRState_64f* pState, Ipp64f* pDlyLine) {
    return getDly(kTag64f, pState, pDlyLine);
}

IppStatus ippsIIRSetDlyLine_64f(IppsIIRState_64f* pState, const Ipp64f* pDlyLine) {
    return setDly(kTag64f, pState, pDlyLine);
}

IppStatus ippsConvert_64f32f(const Ipp64f* pSrc, Ipp32f* pDst, int len) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    // Narrowing rounds to float precision; the conversion in the other direction is exact.
    for (int i = 0; i < len; ++i) pDst[i] = Ipp32f(pSrc[i]);
    return ippStsNoErr;
}

IppStatus ippsConvert_32f64f(const Ipp32f* pSrc, Ipp64f* pDst, int len) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    for (int i = 0; i < len; ++i) pDst[i] = Ipp64f(pSrc[i]);
    return ippStsNoErr;
}

IppStatus ippsAdd_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) {
    if (!pSrc || !pSrcDst) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    for (int i = 0; i < len; ++i) pSrcDst[i] += pSrc[i];
    return ippStsNoErr;
}

}
