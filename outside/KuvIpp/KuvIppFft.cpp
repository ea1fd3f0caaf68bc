// Complex FFTs of the signal-function library over FFTW (single precision).
// Plans are made once per length, direction, placement and alignment, kept for
// the life of the process and run with FFTW's new-array calls, which may run
// from several threads at once; only planning is serialised.
#include "KuvIpp.h"

#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

namespace {

constexpr int kMaxOrder = 27;
// Lengths up to this are planned by measuring (once per process); longer ones
// by FFTW's estimate, so a first call never stalls for long.
constexpr int kMeasureUpTo = 1 << 18;

enum class Kind { Split, Forward, Backward, RealToHalf, HalfToReal };

struct PlanKey {
    Kind kind;
    int n;
    bool inPlace;
    bool aligned;
    bool operator<(const PlanKey& o) const {
        return std::tie(kind, n, inPlace, aligned) < std::tie(o.kind, o.n, o.inPlace, o.aligned);
    }
};

class PlanCache {
public:
    ~PlanCache() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [key, plan] : plans_) fftwf_destroy_plan(plan);
        plans_.clear();
    }

    fftwf_plan get(const PlanKey& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = plans_.find(key);
        if (it != plans_.end()) return it->second;
        fftwf_plan plan = make(key);
        if (plan) plans_.emplace(key, plan);
        return plan;
    }

private:
    static fftwf_plan make(const PlanKey& k) {
        const unsigned flags = (k.n <= kMeasureUpTo ? FFTW_MEASURE : FFTW_ESTIMATE) | (k.aligned ? 0u : FFTW_UNALIGNED);
        // Planning by measurement writes into the arrays: plan on scratch ones.
        // The imaginary half of a split array starts on a 64-byte boundary.
        const std::size_t complexCount = (std::size_t(k.n) + 2 + 15) / 16 * 16;
        auto* a = static_cast<float*>(fftwf_malloc(complexCount * 2 * sizeof(float)));
        auto* b = k.inPlace ? a : static_cast<float*>(fftwf_malloc(complexCount * 2 * sizeof(float)));
        fftwf_plan plan = nullptr;
        if (a && b) {
            switch (k.kind) {
            case Kind::Split: {
                fftwf_iodim dim{k.n, 1, 1};
                plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, a, a + complexCount, b, b + complexCount, flags);
                break;
            }
            case Kind::Forward:
            case Kind::Backward:
                plan = fftwf_plan_dft_1d(k.n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(b),
                                         k.kind == Kind::Forward ? FFTW_FORWARD : FFTW_BACKWARD, flags);
                break;
            case Kind::RealToHalf:
                plan = fftwf_plan_dft_r2c_1d(k.n, a, reinterpret_cast<fftwf_complex*>(b), flags);
                break;
            case Kind::HalfToReal:
                plan = fftwf_plan_dft_c2r_1d(k.n, reinterpret_cast<fftwf_complex*>(a), b, flags);
                break;
            }
        }
        if (b && b != a) fftwf_free(b);
        if (a) fftwf_free(a);
        return plan;
    }

    std::mutex mutex_;
    std::map<PlanKey, fftwf_plan> plans_;
};

PlanCache& cache() {
    static PlanCache c;
    return c;
}

inline bool aligned(const void* p) { return fftwf_alignment_of(const_cast<float*>(static_cast<const float*>(p))) == 0; }

// A set-up's plans, resolved from the cache on first use.
struct Slots {
    std::atomic<fftwf_plan> slot[2][2][2] = {};  // [direction][in place][aligned]

    fftwf_plan get(Kind kind, int dir, int n, bool inPlace, bool isAligned) {
        std::atomic<fftwf_plan>& s = slot[dir][inPlace][isAligned];
        fftwf_plan p = s.load(std::memory_order_acquire);
        if (!p) {
            p = cache().get(PlanKey{kind, n, inPlace, isAligned});
            s.store(p, std::memory_order_release);
        }
        return p;
    }
};

struct SpecBase {
    int order = 0;
    int n = 1;
    float fwdScale = 1;  // 1 means not scaled
    float invScale = 1;
    mutable Slots slots;
};

bool scalesFor(int flag, int n, float& fwd, float& inv) {
    switch (flag) {
    case IPP_FFT_DIV_FWD_BY_N: fwd = 1.0f / float(n); inv = 1; return true;
    case IPP_FFT_DIV_INV_BY_N: fwd = 1; inv = 1.0f / float(n); return true;
    case IPP_FFT_DIV_BY_SQRTN: fwd = inv = float(1.0 / std::sqrt(double(n))); return true;
    case IPP_FFT_NODIV_BY_ANY: fwd = inv = 1; return true;
    }
    return false;
}

template <class Spec>
IppStatus initAlloc(Spec** pp, int order, int flag) {
    if (!pp) return ippStsNullPtrErr;
    *pp = nullptr;
    if (order < 0 || order > kMaxOrder) return ippStsFftOrderErr;
    const int n = 1 << order;
    float fwd, inv;
    if (!scalesFor(flag, n, fwd, inv)) return ippStsFftFlagErr;
    Spec* s = new (std::nothrow) Spec;
    if (!s) return ippStsMemAllocErr;
    s->order = order;
    s->n = n;
    s->fwdScale = fwd;
    s->invScale = inv;
    *pp = s;
    return ippStsNoErr;
}

void scale(float* p, std::size_t count, float f) {
    if (f == 1.0f) return;
    for (std::size_t i = 0; i < count; ++i) p[i] *= f;
}

} // namespace

struct IppsFFTSpec_C_32f : SpecBase {};
struct IppsFFTSpec_C_32fc : SpecBase {};

namespace {

IppStatus runSplit(const float* re, const float* im, float* dre, float* dim, const IppsFFTSpec_C_32f* spec, bool fwd) {
    if (!re || !im || !dre || !dim || !spec) return ippStsNullPtrErr;
    const bool inPlace = re == dre && im == dim;
    if (!inPlace && (re == dre || im == dim)) {
        // One part in place, the other not: FFTW wants one or the other.
        if (re != dre) std::memcpy(dre, re, std::size_t(spec->n) * sizeof(float));
        if (im != dim) std::memcpy(dim, im, std::size_t(spec->n) * sizeof(float));
        return runSplit(dre, dim, dre, dim, spec, fwd);
    }
    const bool al = aligned(re) && aligned(im) && aligned(dre) && aligned(dim);
    fftwf_plan p = spec->slots.get(Kind::Split, 0, spec->n, inPlace, al);
    if (!p) return ippStsMemAllocErr;
    // The backward transform is the forward one with real and imaginary swapped.
    if (fwd)
        fftwf_execute_split_dft(p, const_cast<float*>(re), const_cast<float*>(im), dre, dim);
    else
        fftwf_execute_split_dft(p, const_cast<float*>(im), const_cast<float*>(re), dim, dre);
    const float f = fwd ? spec->fwdScale : spec->invScale;
    scale(dre, std::size_t(spec->n), f);
    scale(dim, std::size_t(spec->n), f);
    return ippStsNoErr;
}

IppStatus runInterleaved(const Ipp32fc* src, Ipp32fc* dst, const IppsFFTSpec_C_32fc* spec, bool fwd) {
    if (!src || !dst || !spec) return ippStsNullPtrErr;
    const bool inPlace = src == dst;
    const bool al = aligned(src) && aligned(dst);
    fftwf_plan p = spec->slots.get(fwd ? Kind::Forward : Kind::Backward, fwd ? 0 : 1, spec->n, inPlace, al);
    if (!p) return ippStsMemAllocErr;
    fftwf_execute_dft(p, reinterpret_cast<fftwf_complex*>(const_cast<Ipp32fc*>(src)),
                      reinterpret_cast<fftwf_complex*>(dst));
    scale(reinterpret_cast<float*>(dst), std::size_t(spec->n) * 2, fwd ? spec->fwdScale : spec->invScale);
    return ippStsNoErr;
}

} // namespace

bool kuvIppCrossCorrFft(const Ipp32f* a, int na, const Ipp32f* b, int nb, Ipp32f* dst, int dstLen, int lowLag) {
    const long full = long(na) + long(nb) - 1;
    long L = 1;
    while (L < full) L *= 2;
    if (L > (1L << kMaxOrder)) return false;
    const int n = int(L), half = n / 2 + 1;
    fftwf_plan fwd = cache().get(PlanKey{Kind::RealToHalf, n, false, true});
    fftwf_plan inv = cache().get(PlanKey{Kind::HalfToReal, n, false, true});
    auto* x = static_cast<float*>(fftwf_malloc(std::size_t(n) * sizeof(float)));
    auto* A = static_cast<fftwf_complex*>(fftwf_malloc(std::size_t(half) * sizeof(fftwf_complex)));
    auto* B = static_cast<fftwf_complex*>(fftwf_malloc(std::size_t(half) * sizeof(fftwf_complex)));
    const bool ok = fwd && inv && x && A && B;
    if (ok) {
        std::memset(x, 0, std::size_t(n) * sizeof(float));
        std::memcpy(x, a, std::size_t(na) * sizeof(float));
        fftwf_execute_dft_r2c(fwd, x, A);
        std::memset(x, 0, std::size_t(n) * sizeof(float));
        std::memcpy(x, b, std::size_t(nb) * sizeof(float));
        fftwf_execute_dft_r2c(fwd, x, B);
        // conj(A) * B / L: the circular correlation, lag k at index k mod L.
        const float s = 1.0f / float(n);
        for (int k = 0; k < half; ++k) {
            const float ar = A[k][0], ai = -A[k][1], br = B[k][0], bi = B[k][1];
            B[k][0] = (ar * br - ai * bi) * s;
            B[k][1] = (ar * bi + ai * br) * s;
        }
        fftwf_execute_dft_c2r(inv, B, x);
        for (int i = 0; i < dstLen; ++i) {
            const long lag = long(i) + lowLag;
            dst[i] = (lag <= -long(na) || lag >= long(nb)) ? 0.0f : x[(lag % L + L) % L];
        }
    }
    fftwf_free(B);
    fftwf_free(A);
    fftwf_free(x);
    return ok;
}

extern "C" {

IppStatus ippsFFTInitAlloc_C_32f(IppsFFTSpec_C_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm) {
    return initAlloc(ppFFTSpec, order, flag);
}

IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int order, int flag, IppHintAlgorithm) {
    return initAlloc(ppFFTSpec, order, flag);
}

IppStatus ippsFFTFree_C_32f(IppsFFTSpec_C_32f* pFFTSpec) {
    if (!pFFTSpec) return ippStsNullPtrErr;
    delete pFFTSpec;
    return ippStsNoErr;
}

IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* pFFTSpec) {
    if (!pFFTSpec) return ippStsNullPtrErr;
    delete pFFTSpec;
    return ippStsNoErr;
}

IppStatus ippsFFTGetBufSize_C_32f(const IppsFFTSpec_C_32f* pFFTSpec, int* pSize) {
    if (!pFFTSpec || !pSize) return ippStsNullPtrErr;
    *pSize = 0;
    return ippStsNoErr;
}

IppStatus ippsFFTGetBufSize_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pSize) {
    if (!pFFTSpec || !pSize) return ippStsNullPtrErr;
    *pSize = 0;
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec, false);
}

IppStatus ippsFFTFwd_CToC_32f_I(Ipp32f* pSrcDstRe, Ipp32f* pSrcDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcDstRe, pSrcDstIm, pSrcDstRe, pSrcDstIm, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32f_I(Ipp32f* pSrcDstRe, Ipp32f* pSrcDstIm, const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u*) {
    return runSplit(pSrcDstRe, pSrcDstIm, pSrcDstRe, pSrcDstIm, pFFTSpec, false);
}

IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrc, pDst, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrc, pDst, pFFTSpec, false);
}

IppStatus ippsFFTFwd_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrcDst, pSrcDst, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*) {
    return runInterleaved(pSrcDst, pSrcDst, pFFTSpec, false);
}

}
