// Vector functions of the signal-function library: memory, statistics,
// arithmetic, conversion, filters and complex vectors. The FFT is in KuvIppFft.cpp.
#include "KuvIpp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Used both as the alignment and as the unit block sizes are rounded up to, so it must stay a
// power of two.
constexpr std::size_t kAlign = 64;

// Returns null for a zero or negative length as well as when the allocation fails, so a caller
// can't tell the two apart. The memory is not initialised, and it must be released through
// ippsFree.
template <class T>
T* alignedAlloc(int len) {
    if (len <= 0) return nullptr;
    // std::aligned_alloc expects a size that is a multiple of the alignment, hence the rounding
    // up: 10 floats are 40 bytes and take 64, 17 floats are 68 bytes and take 128. The length is
    // widened before the multiplication so that the product is not formed in int.
    const std::size_t bytes = (std::size_t(len) * sizeof(T) + kAlign - 1) / kAlign * kAlign;
    return static_cast<T*>(std::aligned_alloc(kAlign, bytes));
}

// The argument checks every vector function starts with.
inline IppStatus check(int len) { return len <= 0 ? ippStsSizeErr : ippStsNoErr; }
// Folds the null test over pointers of mixed types, so one call can cover sources and destinations
// together.
template <class... P>
inline bool anyNull(const P*... p) {
    return ((p == nullptr) || ...);
}

// Returns from the function that uses it, so it has to stand before the first write to a
// destination. Null is tested ahead of the length: a null pointer with length 0 reports
// ippStsNullPtrErr, not ippStsSizeErr. The do/while wrapper makes it a single statement that takes
// a semicolon.
#define KUV_CHECK(len, ...)                            \
    do {                                               \
        if (anyNull(__VA_ARGS__)) return ippStsNullPtrErr; \
        if ((len) <= 0) return ippStsSizeErr;          \
    } while (0)

// Element-wise loops: the compiler vectorises these (the library is built
// with -O3 and without errno from math functions). The destination may be
// the source.
template <class F>
inline void map1(const Ipp32f* s, Ipp32f* d, int len, F f) {
    // Each element is read before its own slot is written, which is why d == s works. A
    // destination that starts a few elements after the source would read values already replaced.
    for (int i = 0; i < len; ++i) d[i] = f(s[i]);
}
template <class F>
inline void map2(const Ipp32f* a, const Ipp32f* b, Ipp32f* d, int len, F f) {
    // d may be a or b; the in-place functions rely on this by passing their second source as the
    // destination.
    for (int i = 0; i < len; ++i) d[i] = f(a[i], b[i]);
}

// Sum in double over several lanes (independent adds, vectorisable).
double sumDouble(const Ipp32f* p, int len) {
    // A single running sum would force the additions to happen one after another, so eight
    // independent sums are kept. With len 19 the blocks start at 0 and 8, and the tail loop adds
    // elements 16 to 18.
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = 0;
    for (; i + 8 <= len; i += 8)
        for (int k = 0; k < 8; ++k) acc[k] += double(p[i + k]);
    double s = 0;
    for (; i < len; ++i) s += double(p[i]);
    // The grouping is part of the result: floating-point addition is not associative, so another
    // order can change the last bits.
    return s + ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

// Sum of squared deviations from m in double.
double sumSqDev(const Ipp32f* p, int len, double m) {
    // Same lane layout and final grouping as sumDouble. The subtraction is done in double against
    // an unrounded mean, so small deviations from a large mean are not lost before squaring.
    double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = 0;
    for (; i + 8 <= len; i += 8)
        for (int k = 0; k < 8; ++k) {
            const double d = double(p[i + k]) - m;
            acc[k] += d * d;
        }
    double s = 0;
    for (; i < len; ++i) {
        const double d = double(p[i]) - m;
        s += d * d;
    }
    return s + ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

// Max over lanes started at p[0]: m = x > m ? x : m per lane keeps a NaN first
// element and passes over later NaNs, as a plain loop does.
template <bool Max>
Ipp32f extreme(const Ipp32f* p, int len) {
    // Every lane starts at p[0], so lanes that never see a block still hold a valid candidate.
    // Comparisons with NaN are false, which gives the NaN rule: {3, NaN, 5} has the maximum 5,
    // while {NaN, 3} gives NaN.
    Ipp32f lane[8];
    for (float& l : lane) l = p[0];
    int i = 1;
    // Blocks start at 1 because p[0] is already in every lane. With len 10 one block covers 1 to 8
    // and the last loop handles element 9.
    for (; i + 8 <= len; i += 8)
        for (int k = 0; k < 8; ++k) {
            const Ipp32f x = p[i + k];
            lane[k] = (Max ? x > lane[k] : x < lane[k]) ? x : lane[k];
        }
    Ipp32f m = p[0];
    for (float l : lane) m = (Max ? l > m : l < m) ? l : m;
    for (; i < len; ++i) m = (Max ? p[i] > m : p[i] < m) ? p[i] : m;
    return m;
}

// Works in two passes: extreme finds the value, then a scan finds the first element equal to it.
// Duplicates therefore report the lowest index: the maximum of {2, 7, 7} is at 1.
template <bool Max>
IppStatus extremeIndx(const Ipp32f* pSrc, int len, Ipp32f* pVal, int* pIndx) {
    if (!pSrc || !pVal) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    const Ipp32f m = extreme<Max>(pSrc, len);
    // A NaN result means that element 0 is NaN, so index 0 is right. The scan must be skipped
    // then, because NaN differs from everything, itself included, and the loop would run past the
    // end. For any other m the loop stops, since m is one of the elements. The value is read back
    // from the source so that it matches the index even where -0 and +0 compare equal.
    int idx = 0;
    if (!std::isnan(m))
        while (pSrc[idx] != m) ++idx;
    *pVal = pSrc[idx];
    // The index is optional, the value is not.
    if (pIndx) *pIndx = idx;
    return ippStsNoErr;
}

// memmove allows the ranges to overlap, so the Copy and Move functions can share this body.
template <class T>
IppStatus copyT(const T* pSrc, T* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    std::memmove(pDst, pSrc, std::size_t(len) * sizeof(T));
    return ippStsNoErr;
}

// Clearing bytes is enough because all-zero bytes are the value 0 for the integer, floating-point
// and complex types used here.
template <class T>
IppStatus zeroT(T* pDst, int len) {
    KUV_CHECK(len, pDst);
    std::memset(pDst, 0, std::size_t(len) * sizeof(T));
    return ippStsNoErr;
}

// Less raises small values to the level, Greater lowers large ones. With level 2, {1, 2, 5}
// becomes {2, 2, 5} under Less and {1, 2, 2} under Greater. NaN fails both comparisons and passes
// through unchanged. Any other relOp returns ippStsBadArgErr with nothing written.
IppStatus threshold(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, IppCmpOp relOp) {
    KUV_CHECK(len, pSrc, pDst);
    if (relOp == ippCmpLess)
        map1(pSrc, pDst, len, [level](Ipp32f x) { return x < level ? level : x; });
    else if (relOp == ippCmpGreater)
        map1(pSrc, pDst, len, [level](Ipp32f x) { return x > level ? level : x; });
    else
        return ippStsBadArgErr;
    return ippStsNoErr;
}

// Total order for the median: NaN above every number.
inline bool medianLess(Ipp32f a, Ipp32f b) { return std::isnan(b) ? !std::isnan(a) : a < b; }

// Median of every window of m (odd) over the edge-extended source: a sorted
// window updated by one removal and one insertion per step.
void medianSorted(const Ipp32f* src, Ipp32f* dst, int len, int m) {
    // m is odd, so there are h samples on each side and w[h] is the middle: m = 5 gives h = 2. The
    // source must not share memory with dst, since later windows still read samples before
    // position i.
    const int h = m / 2;
    // Positions outside the source repeat its first or last sample, so every window has exactly m
    // values, even when m is larger than len.
    auto at = [&](long i) { return src[std::clamp<long>(i, 0, len - 1)]; };
    std::vector<Ipp32f> w(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) w[std::size_t(k)] = at(long(k) - h);
    std::sort(w.begin(), w.end(), medianLess);
    // Example with m = 3 and {5, 1, 9}: the first window {5, 5, 1} sorts to {1, 5, 5} and gives 5.
    // Dropping a 5 and adding 9 makes {1, 5, 9}, which gives 5, and the next step makes {1, 9, 9},
    // which gives 9. The output is {5, 5, 9}.
    for (int i = 0; i < len; ++i) {
        dst[i] = w[std::size_t(h)];
        if (i + 1 == len) break;
        // The window at i spans i - h to i + h, so moving on by one loses i - h and gains i + h +
        // 1.
        const Ipp32f out = at(long(i) - h), in = at(long(i) + h + 1);
        auto pos = std::lower_bound(w.begin(), w.end(), out, medianLess);
        // pos holds an element equal to out (NaN matches NaN in this order).
        auto ins = std::lower_bound(w.begin(), w.end(), in, medianLess);
        // Both positions were found while the old value was still in the window. When the new
        // value belongs at or before the old one, the elements between them move up one place into
        // the gap.
        if (ins <= pos) {
            std::move_backward(ins, pos, pos + 1);
            *ins = in;
        } else {
            // Here the elements after the old value move down one place. That shifts the insertion
            // point as well, so the new value goes to ins - 1 and not to ins.
            std::move(pos + 1, ins, pos);
            *(ins - 1) = in;
        }
    }
}

// The same for wide windows: ranks of the extended samples in a Fenwick tree,
// the median found by descending the tree.
void medianRanked(const Ipp32f* src, Ipp32f* dst, int len, int m) {
    // order maps a rank to a sample index and rank is its inverse. Equal samples still get
    // different ranks, so every sample has its own slot in the tree. For {5, 1, 9} order is {1, 0,
    // 2} and rank is {1, 0, 2}.
    const int h = m / 2;
    std::vector<int> order(static_cast<std::size_t>(len));
    for (int i = 0; i < len; ++i) order[std::size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [src](int a, int b) { return medianLess(src[a], src[b]); });
    std::vector<int> rank(static_cast<std::size_t>(len));
    for (int r = 0; r < len; ++r) rank[std::size_t(order[std::size_t(r)])] = r;
    // A Fenwick tree with 1-based slots, holding how many times each rank occurs in the current
    // window. A count can exceed 1, because the first and last samples are repeated beyond the
    // edges.
    std::vector<int> tree(std::size_t(len) + 1, 0);
    // i & -i is the lowest set bit of i; adding it walks through every slot whose range includes
    // this rank.
    auto add = [&](int r, int v) {
        for (int i = r + 1; i <= len; i += i & -i) tree[std::size_t(i)] += v;
    };
    // Largest power of two not above len, the first step of the descent: 8 for len 10.
    int top = 1;
    while (top * 2 <= len) top *= 2;
    // Skips a block of ranks whenever its count does not exceed k, taking that count off k, and
    // ends on the rank that holds the k-th element. If ranks 0 and 1 occur once and twice and k is
    // 1, rank 0 is skipped and the answer is rank 1.
    auto kth = [&](int k) {  // 0-based rank of the k-th (0-based) element present
        int pos = 0;
        for (int step = top; step; step >>= 1)
            if (pos + step <= len && tree[std::size_t(pos + step)] <= k) {
                pos += step;
                k -= tree[std::size_t(pos)];
            }
        return pos;
    };
    auto idx = [&](long i) { return int(std::clamp<long>(i, 0, len - 1)); };
    for (int k = 0; k < m; ++k) add(rank[std::size_t(idx(long(k) - h))], 1);
    for (int i = 0; i < len; ++i) {
        // h is the 0-based position of the median among m values. The tree holds exactly m entries
        // whenever kth is called, so the descent always ends on an existing rank.
        dst[i] = src[order[std::size_t(kth(h))]];
        if (i + 1 == len) break;
        // Drops the leaving sample and adds the entering one, with the same clamped positions as
        // in the initial fill. Any mismatch between the two would leave wrong counts for all later
        // windows.
        add(rank[std::size_t(idx(long(i) - h))], -1);
        add(rank[std::size_t(idx(long(i) + h + 1))], 1);
    }
}

// Checks and normalises the mask, then picks one of the two median algorithms, which give the same
// kind of edge-extended result.
IppStatus filterMedian(const Ipp32f* pSrc, Ipp32f* pDst, int len, int maskSize) {
    KUV_CHECK(len, pSrc, pDst);
    if (maskSize <= 0) return ippStsMaskSizeErr;
    IppStatus st = ippStsNoErr;
    if (maskSize % 2 == 0) {
        // An even mask is not refused: 8 is filtered as 7, and the status tells the caller about
        // the change although the output is complete.
        --maskSize;
        st = ippStsEvenMedianMaskSize;
    }
    // A window of one sample is the sample itself, so no working copy is needed.
    if (maskSize == 1) {
        if (pSrc != pDst) std::memmove(pDst, pSrc, std::size_t(len) * sizeof(Ipp32f));
        return st;
    }
    try {
        // The filters read samples behind the one they are writing, so they work from a private
        // copy. This is what lets pDst be pSrc, as in ippsFilterMedian_32f_I.
        std::vector<Ipp32f> src(pSrc, pSrc + len);
        // A sorted window may shift up to m elements per step, while the tree costs about
        // log2(len) steps whatever the mask. The test uses the reduced size, so 256 still takes
        // the sorted path and 257 the ranked one.
        if (maskSize <= 255)
            medianSorted(src.data(), pDst, len, maskSize);
        else
            medianRanked(src.data(), pDst, len, maskSize);
    } catch (const std::bad_alloc&) {
        // Both filters allocate their tables before their first output, so pDst is unchanged when
        // this is returned.
        return ippStsMemAllocErr;
    }
    return st;
}

} // namespace

// Cross-correlation over an FFT (KuvIppFft.cpp); false when memory runs out.
bool kuvIppCrossCorrFft(const Ipp32f* a, int na, const Ipp32f* b, int nb, Ipp32f* dst, int dstLen, int lowLag);

extern "C" {

IppStatus ippInit() { return ippStsNoErr; }

// The strings are literals: they stay valid for the whole run and must not be freed. A code
// without a case falls out of the switch to the generic text.
const char* ippGetStatusString(IppStatus status) {
    switch (status) {
    case ippStsIIRPassbandRippleErr: return "ippStsIIRPassbandRippleErr: Invalid value of the passband ripple";
    case ippStsFilterFrequencyErr: return "ippStsFilterFrequencyErr: Invalid value of the filter frequency";
    case ippStsIIRGenOrderErr: return "ippStsIIRGenOrderErr: Invalid order of the IIR filter design";
    case ippStsMaskSizeErr: return "ippStsMaskSizeErr: Invalid mask size";
    case ippStsIIROrderErr: return "ippStsIIROrderErr: Invalid order of the IIR filter";
    case ippStsContextMatchErr: return "ippStsContextMatchErr: Invalid context structure";
    case ippStsFftFlagErr: return "ippStsFftFlagErr: Invalid value for the FFT flag parameter";
    case ippStsFftOrderErr: return "ippStsFftOrderErr: Invalid value for the FFT order parameter";
    case ippStsDivByZeroErr: return "ippStsDivByZeroErr: An attempt to divide by zero";
    case ippStsMemAllocErr: return "ippStsMemAllocErr: Not enough memory allocated for the operation";
    case ippStsNullPtrErr: return "ippStsNullPtrErr: Null pointer error";
    case ippStsSizeErr: return "ippStsSizeErr: Incorrect value for data size";
    case ippStsBadArgErr: return "ippStsBadArgErr: Bad argument";
    case ippStsNoMemErr: return "ippStsNoMemErr: Not enough memory for the operation";
    case ippStsErr: return "ippStsErr: Unknown error";
    case ippStsNoErr: return "ippStsNoErr: No errors";
    case ippStsSqrtNegArg: return "ippStsSqrtNegArg: Negative value(s) of the argument in the function Sqrt";
    case ippStsEvenMedianMaskSize:
        return "ippStsEvenMedianMaskSize: Even size of the Median Filter mask was replaced by the odd one";
    case ippStsDivByZero: return "ippStsDivByZero: Zero value(s) of the divisor in the function Div";
    case ippStsLnZeroArg: return "ippStsLnZeroArg: Zero value(s) of the argument in the function Ln";
    case ippStsLnNegArg: return "ippStsLnNegArg: Negative value(s) of the argument in the function Ln";
    case ippStsNanArg: return "ippStsNanArg: Not a Number argument value warning";
    }
    return "Unknown status";
}

// ---- Memory

Ipp8u* ippsMalloc_8u(int len) { return alignedAlloc<Ipp8u>(len); }
Ipp32f* ippsMalloc_32f(int len) { return alignedAlloc<Ipp32f>(len); }
Ipp64f* ippsMalloc_64f(int len) { return alignedAlloc<Ipp64f>(len); }
Ipp32fc* ippsMalloc_32fc(int len) { return alignedAlloc<Ipp32fc>(len); }
// Releases what the ippsMalloc functions return; null is accepted and does nothing.
void ippsFree(void* ptr) { std::free(ptr); }

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return copyT(pSrc, pDst, len); }
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return copyT(pSrc, pDst, len); }
IppStatus ippsCopy_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len) { return copyT(pSrc, pDst, len); }
IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return copyT(pSrc, pDst, len); }
IppStatus ippsZero_32f(Ipp32f* pDst, int len) { return zeroT(pDst, len); }
IppStatus ippsZero_32s(Ipp32s* pDst, int len) { return zeroT(pDst, len); }
IppStatus ippsZero_64f(Ipp64f* pDst, int len) { return zeroT(pDst, len); }
IppStatus ippsZero_32fc(Ipp32fc* pDst, int len) { return zeroT(pDst, len); }

IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pDst);
    std::fill(pDst, pDst + len, val);
    return ippStsNoErr;
}

// ---- Statistics

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax) {
    KUV_CHECK(len, pSrc, pMax);
    *pMax = extreme<true>(pSrc, len);
    return ippStsNoErr;
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin) {
    KUV_CHECK(len, pSrc, pMin);
    *pMin = extreme<false>(pSrc, len);
    return ippStsNoErr;
}

IppStatus ippsMaxIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax, int* pIndx) {
    return extremeIndx<true>(pSrc, len, pMax, pIndx);
}

IppStatus ippsMinIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, int* pIndx) {
    return extremeIndx<false>(pSrc, len, pMin, pIndx);
}

// The hint is ignored. Adding in double and rounding once at the end keeps small terms: 16777216 +
// 1 + 1 gives 16777218, where a float sum would stay at 16777216.
IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm) {
    KUV_CHECK(len, pSrc, pSum);
    *pSum = Ipp32f(sumDouble(pSrc, len));
    return ippStsNoErr;
}

IppStatus ippsMean_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean, IppHintAlgorithm) {
    KUV_CHECK(len, pSrc, pMean);
    *pMean = Ipp32f(sumDouble(pSrc, len) / len);
    return ippStsNoErr;
}

// Gives the sample deviation, dividing by len - 1. For {1, 2, 3, 4} the mean is 2.5, the squared
// deviations sum to 5, and the result is sqrt(5 / 3), about 1.29. A single element would divide by
// zero, so its deviation is set to 0.
IppStatus ippsMeanStdDev_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean, Ipp32f* pStdDev, IppHintAlgorithm) {
    KUV_CHECK(len, pSrc, pMean, pStdDev);
    // Kept in double for sumSqDev; the float stored in pMean may already be rounded.
    const double m = sumDouble(pSrc, len) / len;
    *pMean = Ipp32f(m);
    *pStdDev = len < 2 ? 0.0f : Ipp32f(std::sqrt(sumSqDev(pSrc, len, m) / (len - 1)));
    return ippStsNoErr;
}

// The mean goes to a local and is dropped; the argument checks happen in the called function.
IppStatus ippsStdDev_32f(const Ipp32f* pSrc, int len, Ipp32f* pStdDev, IppHintAlgorithm hint) {
    Ipp32f mean;
    return ippsMeanStdDev_32f(pSrc, len, &mean, pStdDev, hint);
}

// Finds the exponent e for which the largest absolute value lies in [2^(e-1), 2^e): 5 gives 3, 8
// gives 4 and 0.3 gives -1. NaNs are passed over but turn the status into ippStsNanArg, with the
// order still taken from the other elements. A vector of zeros gives 0.
IppStatus ippsMaxOrder_32f(const Ipp32f* pSrc, int len, int* pOrder) {
    KUV_CHECK(len, pSrc, pOrder);
    bool nan = false;
    Ipp32f big = 0;
    for (int i = 0; i < len; ++i) {
        const Ipp32f a = std::fabs(pSrc[i]);
        if (std::isnan(a))
            nan = true;
        else if (a > big)
            big = a;
    }
    int e = 0;
    // frexp leaves the exponent of an infinity unspecified, so it is set by hand to one more than
    // 128, the exponent of the largest finite float.
    if (std::isinf(big))
        e = 129;
    else if (big > 0)
        std::frexp(big, &e);
    *pOrder = e;
    return nan ? ippStsNanArg : ippStsNoErr;
}

// ---- Arithmetic

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc1, pSrc2, pDst);
    map2(pSrc1, pSrc2, pDst, len, [](Ipp32f a, Ipp32f b) { return a + b; });
    return ippStsNoErr;
}

// The first source is subtracted from the second: 1 and 5 give 4. Swapping the arguments changes
// the sign.
IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc1, pSrc2, pDst);
    map2(pSrc1, pSrc2, pDst, len, [](Ipp32f a, Ipp32f b) { return b - a; });
    return ippStsNoErr;
}

IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc1, pSrc2, pDst);
    map2(pSrc1, pSrc2, pDst, len, [](Ipp32f a, Ipp32f b) { return a * b; });
    return ippStsNoErr;
}

// Divides the second source by the first. A zero divisor does not stop the loop: that element
// becomes an infinity or NaN, the rest are computed as usual, and ippStsDivByZero is returned at
// the end.
IppStatus ippsDiv_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc1, pSrc2, pDst);
    int zero = 0;
    for (int i = 0; i < len; ++i) {
        const Ipp32f a = pSrc1[i], b = pSrc2[i];
        zero |= a == 0.0f;
        pDst[i] = b / a;
    }
    return zero ? ippStsDivByZero : ippStsNoErr;
}

IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsAdd_32f(pSrc, pSrcDst, pSrcDst, len); }
// pSrcDst is passed as the second source, so this computes pSrcDst - pSrc; ippsDiv_32f_I likewise
// computes pSrcDst / pSrc.
IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsSub_32f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsMul_32f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsDiv_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsDiv_32f(pSrc, pSrcDst, pSrcDst, len); }

IppStatus ippsAddC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    map1(pSrc, pDst, len, [val](Ipp32f x) { return x + val; });
    return ippStsNoErr;
}

IppStatus ippsSubC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    map1(pSrc, pDst, len, [val](Ipp32f x) { return x - val; });
    return ippStsNoErr;
}

// The reversed form: the constant minus the element, where ippsSubC_32f is the element minus the
// constant.
IppStatus ippsSubCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    map1(pSrc, pDst, len, [val](Ipp32f x) { return val - x; });
    return ippStsNoErr;
}

IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    map1(pSrc, pDst, len, [val](Ipp32f x) { return x * val; });
    return ippStsNoErr;
}

IppStatus ippsDivC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    // A zero constant would spoil every element, so this is an error and pDst is left untouched,
    // unlike the element-wise divisions, which write their output and only warn.
    if (val == 0.0f) return ippStsDivByZeroErr;
    map1(pSrc, pDst, len, [val](Ipp32f x) { return x / val; });
    return ippStsNoErr;
}

// Here the elements are the divisors, so a zero among them gives a warning status and a full
// output vector, as in ippsDiv_32f.
IppStatus ippsDivCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    int zero = 0;
    for (int i = 0; i < len; ++i) {
        const Ipp32f x = pSrc[i];
        zero |= x == 0.0f;
        pDst[i] = val / x;
    }
    return zero ? ippStsDivByZero : ippStsNoErr;
}

IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsAddC_32f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsSubC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsSubC_32f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsSubCRev_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsSubCRev_32f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsMulC_32f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsDivC_32f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsDivCRev_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) { return ippsDivCRev_32f(pSrcDst, val, pSrcDst, len); }

IppStatus ippsSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    map1(pSrc, pDst, len, [](Ipp32f x) { return x * x; });
    return ippStsNoErr;
}
IppStatus ippsSqr_32f_I(Ipp32f* pSrcDst, int len) { return ippsSqr_32f(pSrcDst, pSrcDst, len); }

IppStatus ippsSqrt_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    int neg = 0;
    for (int i = 0; i < len; ++i) {
        const Ipp32f x = pSrc[i];
        // -0 is not below zero, so it raises no warning and its root is -0.
        neg |= x < 0.0f;
        pDst[i] = std::sqrt(x);  // NaN for a negative x
    }
    return neg ? ippStsSqrtNegArg : ippStsNoErr;
}
IppStatus ippsSqrt_32f_I(Ipp32f* pSrcDst, int len) { return ippsSqrt_32f(pSrcDst, pSrcDst, len); }

IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    map1(pSrc, pDst, len, [](Ipp32f x) { return std::fabs(x); });
    return ippStsNoErr;
}
IppStatus ippsAbs_32f_I(Ipp32f* pSrcDst, int len) { return ippsAbs_32f(pSrcDst, pSrcDst, len); }

// The whole vector is computed whatever it holds: a zero gives minus infinity and a negative value
// gives NaN.
IppStatus ippsLn_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    int zero = 0, neg = 0;
    for (int i = 0; i < len; ++i) {
        const Ipp32f x = pSrc[i];
        zero |= x == 0.0f;
        neg |= x < 0.0f;
        pDst[i] = std::log(x);
    }
    // One status has to cover the vector, and a negative value outranks a zero: {0, -1} returns
    // ippStsLnNegArg.
    return neg ? ippStsLnNegArg : zero ? ippStsLnZeroArg : ippStsNoErr;
}
IppStatus ippsLn_32f_I(Ipp32f* pSrcDst, int len) { return ippsLn_32f(pSrcDst, pSrcDst, len); }

// Subtracts first, then divides: 7 with vSub 5 and vDiv 2 gives 1. A zero vDiv is refused before
// anything is written.
IppStatus ippsNormalize_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f vSub, Ipp32f vDiv) {
    KUV_CHECK(len, pSrc, pDst);
    if (vDiv == 0.0f) return ippStsDivByZeroErr;
    map1(pSrc, pDst, len, [vSub, vDiv](Ipp32f x) { return (x - vSub) / vDiv; });
    return ippStsNoErr;
}

IppStatus ippsThreshold_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, IppCmpOp relOp) {
    return threshold(pSrc, pDst, len, level, relOp);
}
IppStatus ippsThreshold_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level, IppCmpOp relOp) {
    return threshold(pSrcDst, pSrcDst, len, level, relOp);
}
IppStatus ippsThreshold_LT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level) {
    return threshold(pSrc, pDst, len, level, ippCmpLess);
}
IppStatus ippsThreshold_GT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level) {
    return threshold(pSrc, pDst, len, level, ippCmpGreater);
}
IppStatus ippsThreshold_LT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level) {
    return threshold(pSrcDst, pSrcDst, len, level, ippCmpLess);
}
IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level) {
    return threshold(pSrcDst, pSrcDst, len, level, ippCmpGreater);
}

// ---- Conversion

IppStatus ippsConvert_8u32f(const Ipp8u* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i) pDst[i] = Ipp32f(pSrc[i]);
    return ippStsNoErr;
}

IppStatus ippsConvert_16s32f(const Ipp16s* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i) pDst[i] = Ipp32f(pSrc[i]);
    return ippStsNoErr;
}

// A float holds 24 significant bits, so larger integers are rounded: 16777217 becomes 16777216.
// The 8-bit and 16-bit conversions are exact.
IppStatus ippsConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i) pDst[i] = Ipp32f(pSrc[i]);
    return ippStsNoErr;
}

// ---- Filters

IppStatus ippsFilterMedian_32f_I(Ipp32f* pSrcDst, int len, int maskSize) {
    return filterMedian(pSrcDst, pSrcDst, len, maskSize);
}

IppStatus ippsFilterMedian_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, int maskSize) {
    return filterMedian(pSrc, pDst, len, maskSize);
}

IppStatus ippsCrossCorr_32f(const Ipp32f* pSrc1, int src1Len, const Ipp32f* pSrc2, int src2Len, Ipp32f* pDst,
                            int dstLen, int lowLag) {
    // pDst[n] is the sum of pSrc1[i] * pSrc2[i + n + lowLag] over the indices valid in both. With
    // {1, 2}, {3, 4, 5}, lowLag -1 and dstLen 4, the result is {6, 11, 14, 5}. The cost estimate
    // that follows is formed in double because the product of two ints could overflow.
    if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
    if (src1Len <= 0 || src2Len <= 0 || dstLen <= 0) return ippStsSizeErr;
    // Direct sums while they are cheap, an FFT beyond.
    if (double(src1Len) * double(dstLen) > double(1 << 20) &&
        kuvIppCrossCorrFft(pSrc1, src1Len, pSrc2, src2Len, pDst, dstLen, lowLag))
        return ippStsNoErr;
    // Reached for small jobs and also when the FFT reports that memory ran out, so that failure
    // costs time and not the result. The sums go to a separate buffer, so pDst may overlap either
    // source.
    std::vector<Ipp32f> out;
    try {
        out.resize(static_cast<std::size_t>(dstLen));
    } catch (const std::bad_alloc&) {
        return ippStsMemAllocErr;
    }
    for (int n = 0; n < dstLen; ++n) {
        const long lag = long(n) + lowLag;
        // i with 0 <= i < src1Len and 0 <= i + lag < src2Len
        const long lo = std::max<long>(0, -lag), hi = std::min<long>(src1Len, long(src2Len) - lag);
        // Where the shifted vectors do not overlap, lo is not below hi, the loop does not run and
        // the output is 0.
        double s = 0;
        for (long i = lo; i < hi; ++i) s += double(pSrc1[i]) * double(pSrc2[i + lag]);
        out[std::size_t(n)] = Ipp32f(s);
    }
    std::memcpy(pDst, out.data(), out.size() * sizeof(Ipp32f));
    return ippStsNoErr;
}

// ---- Complex vectors

IppStatus ippsRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int len) {
    // One missing part is allowed and read as zeros; only both missing is an error.
    if (!pDst || (!pSrcRe && !pSrcIm)) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    for (int i = 0; i < len; ++i) {
        const Ipp32f re = pSrcRe ? pSrcRe[i] : 0.0f, im = pSrcIm ? pSrcIm[i] : 0.0f;
        pDst[i].re = re;
        pDst[i].im = im;
    }
    return ippStsNoErr;
}

IppStatus ippsCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm, int len) {
    // Either output may be null, which extracts just the other part.
    if (!pSrc || (!pDstRe && !pDstIm)) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    for (int i = 0; i < len; ++i) {
        const Ipp32fc z = pSrc[i];
        if (pDstRe) pDstRe[i] = z.re;
        if (pDstIm) pDstIm[i] = z.im;
    }
    return ippStsNoErr;
}

// This is the squared magnitude, with no root taken: 3 + 4i gives 25.
IppStatus ippsPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i) {
        const Ipp32fc z = pSrc[i];
        pDst[i] = z.re * z.re + z.im * z.im;
    }
    return ippStsNoErr;
}

IppStatus ippsPowerSpectr_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int len) {
    KUV_CHECK(len, pSrcRe, pSrcIm, pDst);
    map2(pSrcRe, pSrcIm, pDst, len, [](Ipp32f re, Ipp32f im) { return re * re + im * im; });
    return ippStsNoErr;
}

IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len) {
    KUV_CHECK(len, pSrc1, pSrc2, pDst);
    for (int i = 0; i < len; ++i) {
        // Both operands are copied first, because pDst may be one of the sources. Without the
        // copies, the new real part would enter the calculation of the imaginary part.
        const Ipp32fc a = pSrc1[i], b = pSrc2[i];
        pDst[i].re = a.re * b.re - a.im * b.im;
        pDst[i].im = a.re * b.im + a.im * b.re;
    }
    return ippStsNoErr;
}

IppStatus ippsMul_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len) { return ippsMul_32fc(pSrc, pSrcDst, pSrcDst, len); }

IppStatus ippsAdd_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len) {
    KUV_CHECK(len, pSrc, pSrcDst);
    for (int i = 0; i < len; ++i) {
        pSrcDst[i].re += pSrc[i].re;
        pSrcDst[i].im += pSrc[i].im;
    }
    return ippStsNoErr;
}

// As in ippsDiv_32f, the first source is the divisor. The quotient is a times the conjugate of b
// over |b| squared: a = 2 and b = 1 + i give den = 2 and the result 1 - i.
IppStatus ippsDiv_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len) {
    KUV_CHECK(len, pSrc1, pSrc2, pDst);
    int zero = 0;
    for (int i = 0; i < len; ++i) {
        const Ipp32fc b = pSrc1[i], a = pSrc2[i];
        // Only a divisor with both parts zero counts; a purely real or purely imaginary one is
        // valid.
        zero |= b.re == 0.0f && b.im == 0.0f;
        const Ipp32f den = b.re * b.re + b.im * b.im;
        pDst[i].re = (a.re * b.re + a.im * b.im) / den;
        pDst[i].im = (a.im * b.re - a.re * b.im) / den;
    }
    return zero ? ippStsDivByZero : ippStsNoErr;
}

IppStatus ippsDiv_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len) { return ippsDiv_32fc(pSrc, pSrcDst, pSrcDst, len); }

IppStatus ippsAddC_32fc(const Ipp32fc* pSrc, Ipp32fc val, Ipp32fc* pDst, int len) {
    KUV_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i) {
        pDst[i].re = pSrc[i].re + val.re;
        pDst[i].im = pSrc[i].im + val.im;
    }
    return ippStsNoErr;
}

IppStatus ippsAddC_32fc_I(Ipp32fc val, Ipp32fc* pSrcDst, int len) { return ippsAddC_32fc(pSrcDst, val, pSrcDst, len); }

IppStatus ippsMulC_32fc_I(Ipp32fc val, Ipp32fc* pSrcDst, int len) {
    KUV_CHECK(len, pSrcDst);
    for (int i = 0; i < len; ++i) {
        // The old element is needed for both parts, so it is saved before its real part is
        // overwritten.
        const Ipp32fc a = pSrcDst[i];
        pSrcDst[i].re = a.re * val.re - a.im * val.im;
        pSrcDst[i].im = a.re * val.im + a.im * val.re;
    }
    return ippStsNoErr;
}

// The phase is in radians between -pi and pi, with im as the first argument of atan2 so that the
// quadrant is kept: 3 and 4 give magnitude 5 and phase about 0.927. hypot avoids overflow in the
// intermediate squares.
IppStatus ippsCartToPolar_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstMagn, Ipp32f* pDstPhase,
                              int len) {
    KUV_CHECK(len, pSrcRe, pSrcIm, pDstMagn, pDstPhase);
    for (int i = 0; i < len; ++i) {
        // Both inputs are read before either output is written, so the outputs may reuse the input
        // arrays.
        const Ipp32f re = pSrcRe[i], im = pSrcIm[i];
        pDstMagn[i] = std::hypot(re, im);
        pDstPhase[i] = std::atan2(im, re);
    }
    return ippStsNoErr;
}

// The inverse of ippsCartToPolar_32f, with the phase in radians. Any phase is accepted, also
// outside -pi to pi, since sine and cosine are periodic.
IppStatus ippsPolarToCart_32f(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              int len) {
    KUV_CHECK(len, pSrcMagn, pSrcPhase, pDstRe, pDstIm);
    for (int i = 0; i < len; ++i) {
        const Ipp32f m = pSrcMagn[i], p = pSrcPhase[i];
        pDstRe[i] = m * std::cos(p);
        pDstIm[i] = m * std::sin(p);
    }
    return ippStsNoErr;
}

IppStatus ippsCartToPolar_32fc(const Ipp32fc* pSrc, Ipp32f* pDstMagn, Ipp32f* pDstPhase, int len) {
    KUV_CHECK(len, pSrc, pDstMagn, pDstPhase);
    for (int i = 0; i < len; ++i) {
        const Ipp32fc z = pSrc[i];
        pDstMagn[i] = std::hypot(z.re, z.im);
        pDstPhase[i] = std::atan2(z.im, z.re);
    }
    return ippStsNoErr;
}

// The same conversion as ippsPolarToCart_32f, but with the two parts stored together in one
// complex element.
IppStatus ippsPolarToCart_32fc(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32fc* pDst, int len) {
    KUV_CHECK(len, pSrcMagn, pSrcPhase, pDst);
    for (int i = 0; i < len; ++i) {
        const Ipp32f m = pSrcMagn[i], p = pSrcPhase[i];
        Ipp32fc z;
        z.re = m * std::cos(p);
        z.im = m * std::sin(p);
        pDst[i] = z;
    }
    return ippStsNoErr;
}

}
