// Fast wavelet transform states: a two-channel filter bank with decimation
// (forward) and interpolation (inverse), each channel with its own taps,
// offset and delay line, computed in single precision.
#include "KuvIpp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace {

// Runs a two-channel wavelet filter bank over a stream cut into blocks. A state owns copies of
// both channels' taps, plus delay lines that carry the tail of one block into the next. The
// forward call filters one source into low and high outputs, one per two samples; the inverse sums
// two coefficient streams into twice as many samples. In both, the first outputs of a block are
// bounds-checked against the delay line, the rest come from plain loops over the source, and the
// delay lines move on last. The tags tell forward and inverse states apart, as they share one
// layout.
constexpr std::uint32_t kTagFwd = 0x57544657; // "WTFW"
constexpr std::uint32_t kTagInv = 0x57544957; // "WTIW"
// Also the largest offset accepted, so len + offs - 1 is at most 131071 and the int arithmetic on
// it cannot overflow.
constexpr int kMaxTaps = 1 << 16;

struct Channel {
    int len = 0;
    int offs = 0;
    // Floats of history the channel needs: input samples in a forward state, coefficients in an
    // inverse one.
    int dlyLen = 0;
    float* taps = nullptr;
    // Oldest value first: dly[dlyLen - 1] is the one just before src[0] of the next block.
    float* dly = nullptr;
};

struct WtState {
    std::uint32_t tag;
    // Low channel at 0, high channel at 1.
    Channel ch[2];
};

// Also accepts a half-built state: initAlloc zeroes the struct first, so arrays not yet allocated
// are null, which free ignores.
void freeBody(WtState* s) {
    if (!s) return;
    for (Channel& c : s->ch) {
        std::free(c.taps);
        std::free(c.dly);
    }
    s->tag = 0;
    std::free(s);
}

// Validates both channels before allocating and stores to *pp only on success, so a failed call
// leaves the caller's pointer as it was.
IppStatus initAlloc(std::uint32_t tag, void** pp, const float* const taps[2], const int lens[2], const int offs[2]) {
    if (!pp || !taps[0] || !taps[1]) return ippStsNullPtrErr;
    for (int c = 0; c < 2; ++c) {
        if (lens[c] < 1 || lens[c] > kMaxTaps) return ippStsSizeErr;
        // The forward may look one sample ahead within its block; the inverse only back.
        if (offs[c] < (tag == kTagFwd ? -1 : 0) || offs[c] > kMaxTaps) return ippStsBadArgErr;
    }
    WtState* s = static_cast<WtState*>(std::calloc(1, sizeof(WtState)));
    if (!s) return ippStsMemAllocErr;
    s->tag = tag;
    for (int c = 0; c < 2; ++c) {
        Channel& ch = s->ch[c];
        ch.len = lens[c];
        ch.offs = offs[c];
        // Forward output n reads src[2n - offs - k], so output 0 reaches back len + offs - 1
        // samples. The inverse makes two samples per coefficient and needs half of that, rounded
        // down: 8 taps at offset 0 give 7 and 3. One forward tap at offset -1 gives a span of -1,
        // clamped to 0.
        const int span = lens[c] + offs[c] - 1;
        ch.dlyLen = tag == kTagFwd ? (span > 0 ? span : 0) : (span > 0 ? span / 2 : 0);
        ch.taps = static_cast<float*>(std::malloc(sizeof(float) * std::size_t(ch.len)));
        // Zeroed, so a new stream starts as if zeros had preceded it. The extra element keeps the
        // request above zero bytes, for which calloc may return null and look like a failure.
        ch.dly = static_cast<float*>(std::calloc(std::size_t(ch.dlyLen) + 1, sizeof(float)));
        if (!ch.taps || !ch.dly) {
            freeBody(s);
            return ippStsMemAllocErr;
        }
        std::memcpy(ch.taps, taps[c], sizeof(float) * std::size_t(ch.len));
    }
    *pp = s;
    return ippStsNoErr;
}

// Gives null for a null handle and for a wrong tag alike; callers test for null first so the two
// cases get different status codes.
WtState* body(void* p, std::uint32_t tag) {
    WtState* s = static_cast<WtState*>(p);
    return s && s->tag == tag ? s : nullptr;
}

// Replaces the history of both channels. Each source must hold that channel's dlyLen floats,
// oldest first, and may be null only where dlyLen is 0.
IppStatus setDly(void* p, std::uint32_t tag, const float* low, const float* high) {
    if (!p) return ippStsNullPtrErr;
    WtState* s = body(p, tag);
    if (!s) return ippStsContextMatchErr;
    const float* src[2] = {low, high};
    // Both pointers are checked before either copy, so an error never leaves one channel changed
    // and the other not.
    for (int c = 0; c < 2; ++c)
        if (s->ch[c].dlyLen > 0 && !src[c]) return ippStsNullPtrErr;
    for (int c = 0; c < 2; ++c)
        if (s->ch[c].dlyLen > 0) std::memcpy(s->ch[c].dly, src[c], sizeof(float) * std::size_t(s->ch[c].dlyLen));
    return ippStsNoErr;
}

// Copies the history out in the order setDly takes it, so a saved pair can resume the stream
// later.
IppStatus getDly(const void* p, std::uint32_t tag, float* low, float* high) {
    if (!p) return ippStsNullPtrErr;
    const WtState* s = body(const_cast<void*>(p), tag);
    if (!s) return ippStsContextMatchErr;
    float* dst[2] = {low, high};
    for (int c = 0; c < 2; ++c)
        if (s->ch[c].dlyLen > 0 && !dst[c]) return ippStsNullPtrErr;
    for (int c = 0; c < 2; ++c)
        if (s->ch[c].dlyLen > 0) std::memcpy(dst[c], s->ch[c].dly, sizeof(float) * std::size_t(s->ch[c].dlyLen));
    return ippStsNoErr;
}

// The last dlyLen samples of the stream "delay line, then src[0..n-1]" become the delay line.
void shiftDelay(Channel& ch, const float* src, int n) {
    const int D = ch.dlyLen;
    // Ascending order makes the in-place move work: when the block is shorter than the line,
    // dly[i] is read from dly[n + i], not yet overwritten. With D = 5 and n = 2, dly[0..2] take
    // the old dly[2..4], then dly[3..4] take src[0..1].
    for (int i = 0; i < D; ++i) {
        const int j = n - D + i;
        ch.dly[i] = j >= 0 ? src[j] : ch.dly[D + j];
    }
}

// The body of the forward for the table's filter lengths, with the length fixed at compile time.
template <int L>
void forwardBody(const float* h, const float* x, float* dst, int count) {
    // A local copy cannot alias dst, so the taps need not be reloaded after each store.
    float t[L];
    for (int k = 0; k < L; ++k) t[k] = h[k];
    for (int n = 0; n < count; ++n, x += 2) {
        float acc = 0;
        for (int k = 0; k < L; ++k) acc += t[k] * x[-k];
        dst[n] = acc;
    }
}

// Returns true when the outputs are done, including when there are none to make, and false when
// the length has no case and the caller must run its general loop.
bool forwardFixedBody(const float* h, int L, const float* x, float* dst, int count) {
    if (count <= 0) return true;
    switch (L) {
#define KUV_WT_CASE(n) \
    case n: forwardBody<n>(h, x, dst, count); return true;
        KUV_WT_CASE(2) KUV_WT_CASE(4) KUV_WT_CASE(6) KUV_WT_CASE(8) KUV_WT_CASE(10) KUV_WT_CASE(12)
        KUV_WT_CASE(14) KUV_WT_CASE(16) KUV_WT_CASE(18) KUV_WT_CASE(20) KUV_WT_CASE(24) KUV_WT_CASE(30)
#undef KUV_WT_CASE
    default: return false;
    }
}

// Computes dst[n] = sum of h[k] * src[2n - o - k]. With 4 taps at offset 0, outputs 0 and 1 need
// the delay line; output 2 reads src[1..4] and starts the unchecked part.
void forwardChannel(const Channel& ch, const float* src, float* dst, int dstLen) {
    const float* h = ch.taps;
    const int L = ch.len, o = ch.offs, D = ch.dlyLen;
    int n = 0;
    // Outputs that reach back into the delay line.
    for (; n < dstLen && 2 * n - o - (L - 1) < 0; ++n) {
        float acc = 0;
        for (int k = 0; k < L; ++k) {
            // A negative j counts back from the block start, so -1 is the newest delay element,
            // dly[D - 1].
            const int j = 2 * n - o - k;
            acc += h[k] * (j >= 0 ? src[j] : (D + j >= 0 ? ch.dly[D + j] : 0.0f));
        }
        dst[n] = acc;
    }
    if (n >= dstLen) return;
    if (!forwardFixedBody(h, L, src + (n * 2 - o), dst + n, dstLen - n))
        for (; n < dstLen; ++n) {
            const float* x = src + (2 * n - o);
            float acc = 0;
            for (int k = 0; k < L; ++k) acc += h[k] * x[-k];
            dst[n] = acc;
        }
}

// One phase of the interpolation: out[2t + e] = sum(q) C[t - first - q] taps[q].
struct Phase {
    // Coefficients to step back from t before the phase's first tap applies.
    int first = 0;
    int count = 0;
    // Holds phases of up to 128 taps, so filters of up to 256 taps need no heap memory.
    float taps[2 * 64];
};

// The taps g[j] with j = 2 i + e - o, in the order of i.
bool phaseOf(const Channel& ch, int e, Phase& p, std::vector<float>& big) {
    const int o = ch.offs, L = ch.len;
    // C++ remainders keep the sign of the dividend, hence the + 2: e = 0, o = 1 gives -1, then 1.
    // The result is the first tap index, 0 or 1, with the parity of e - o.
    int j = ((e - o) % 2 + 2) % 2;
    p.first = (j + o - e) / 2;
    // Every second tap from j: 5 taps split into 3 for j = 0 and 2 for j = 1. A single tap leaves
    // the phase with j = 1 empty.
    p.count = j < L ? (L - 1 - j) / 2 + 1 : 0;
    float* out = p.count <= int(std::size(p.taps)) ? p.taps : (big.resize(std::size_t(p.count)), big.data());
    for (int q = 0; q < p.count; ++q, j += 2) out[q] = ch.taps[j];
    // False tells the caller that the taps are in big, not in p.taps.
    return out == p.taps;
}

// Writes (add = false) or adds the interpolated channel into dst (2 srcLen samples).
void inverseChannel(const Channel& ch, const float* src, float* dst, int srcLen, bool add) {
    const int D = ch.dlyLen;
    for (int e = 0; e < 2; ++e) {
        Phase p;
        std::vector<float> big;
        const float* g = phaseOf(ch, e, p, big) ? p.taps : big.data();
        const int back = p.first + p.count - 1; // the oldest coefficient an output reaches
        // An empty phase contributes nothing, but in write mode its samples must still be cleared,
        // as the second channel adds onto them.
        if (p.count == 0) {
            if (!add)
                for (int t = 0; t < srcLen; ++t) dst[2 * t + e] = 0.0f;
            continue;
        }
        // Outputs before t = back reach coefficients older than src[0], so each index is checked
        // here and not in the loop after.
        int t = 0;
        for (; t < srcLen && t - back < 0; ++t) {
            float acc = 0;
            for (int q = 0; q < p.count; ++q) {
                const int n = t - p.first - q;
                acc += g[q] * (n >= 0 ? src[n] : (D + n >= 0 ? ch.dly[D + n] : 0.0f));
            }
            float& out = dst[2 * t + e];
            out = add ? out + acc : acc;
        }
        for (; t < srcLen; ++t) {
            const float* c = src + (t - p.first);
            float acc = 0;
            for (int q = 0; q < p.count; ++q) acc += g[q] * c[-q];
            float& out = dst[2 * t + e];
            out = add ? out + acc : acc;
        }
    }
}

// The fused inverse for phases of C taps each starting at the current coefficient.
template <int C>
void inverseBody(const Phase* pl, const Phase* ph, const float* a, const float* b, float* dst, int from, int to) {
    // Reads a[t - q] unchecked, so from must be at least C - 1; the head computed in inverseFused
    // ensures that whenever the loop runs.
    float l0[C], l1[C], h0[C], h1[C];
    for (int q = 0; q < C; ++q) {
        l0[q] = pl[0].taps[q];
        l1[q] = pl[1].taps[q];
        h0[q] = ph[0].taps[q];
        h1[q] = ph[1].taps[q];
    }
    for (int t = from; t < to; ++t) {
        float e0 = 0, e1 = 0;
        for (int q = 0; q < C; ++q) {
            e0 += l0[q] * a[t - q] + h0[q] * b[t - q];
            e1 += l1[q] * a[t - q] + h1[q] * b[t - q];
        }
        dst[2 * t] = e0;
        dst[2 * t + 1] = e1;
    }
}

// Switches on one count for all four phases; inverseFused has checked that they are equal.
bool inverseFixedBody(const Phase* pl, const Phase* ph, const float* a, const float* b, float* dst, int from, int to) {
    switch (pl[0].count) {
#define KUV_WT_CASE(n) \
    case n: inverseBody<n>(pl, ph, a, b, dst, from, to); return true;
        KUV_WT_CASE(1) KUV_WT_CASE(2) KUV_WT_CASE(3) KUV_WT_CASE(4) KUV_WT_CASE(5) KUV_WT_CASE(6)
        KUV_WT_CASE(7) KUV_WT_CASE(8) KUV_WT_CASE(9) KUV_WT_CASE(10) KUV_WT_CASE(12) KUV_WT_CASE(15)
#undef KUV_WT_CASE
    default: return false;
    }
}

// Both channels of equal length and offset in one pass (the usual filter bank).
bool inverseFused(const Channel& lo, const Channel& hi, const float* srcLo, const float* srcHi, float* dst,
                  int srcLen) {
    // Equal length and offset give both channels the same phase layout, so one count and one start
    // can drive both sums.
    if (lo.len != hi.len || lo.offs != hi.offs) return false;
    Phase pl[2], ph[2];
    // Only a sink for phases too long for Phase::taps; needing it makes the function return false
    // before dst is touched.
    std::vector<float> big;
    for (int e = 0; e < 2; ++e)
        if (!phaseOf(lo, e, pl[e], big) || !phaseOf(hi, e, ph[e], big)) return false;
    const int back = std::max(pl[0].first + pl[0].count, pl[1].first + pl[1].count) - 1;
    // Outputs before head may need the delay lines. With 8 taps at offset 0 each phase has 4 taps,
    // so back is 3 and the fused loop starts at t = 3, or not at all in a shorter block.
    const int head = std::min(srcLen, std::max(0, back));
    // The low channel overwrites and the high one adds, so this order must stay.
    inverseChannel(lo, srcLo, dst, head, false);
    inverseChannel(hi, srcHi, dst, head, true);
    if (pl[0].count == pl[1].count && pl[0].first == 0 && pl[1].first == 0 && ph[0].count == pl[0].count &&
        ph[1].count == pl[0].count && ph[0].first == 0 && ph[1].first == 0 &&
        inverseFixedBody(pl, ph, srcLo, srcHi, dst, head, srcLen))
        return true;
    // General form for odd lengths, nonzero offsets, or counts with no fixed case.
    for (int t = head; t < srcLen; ++t) {
        for (int e = 0; e < 2; ++e) {
            const float* a = srcLo + (t - pl[e].first);
            const float* b = srcHi + (t - ph[e].first);
            float acc = 0;
            for (int q = 0; q < pl[e].count; ++q) acc += pl[e].taps[q] * a[-q] + ph[e].taps[q] * b[-q];
            dst[2 * t + e] = acc;
        }
    }
    return true;
}

} // namespace

extern "C" {

IppStatus ippsWTFwdInitAlloc_32f(IppsWTFwdState_32f** ppState, const Ipp32f* pTapsLow, int lenLow, int offsLow,
                                 const Ipp32f* pTapsHigh, int lenHigh, int offsHigh) {
    const float* taps[2] = {pTapsLow, pTapsHigh};
    const int lens[2] = {lenLow, lenHigh}, offs[2] = {offsLow, offsHigh};
    return initAlloc(kTagFwd, reinterpret_cast<void**>(ppState), taps, lens, offs);
}

IppStatus ippsWTFwdSetDlyLine_32f(IppsWTFwdState_32f* pState, const Ipp32f* pDlyLow, const Ipp32f* pDlyHigh) {
    return setDly(pState, kTagFwd, pDlyLow, pDlyHigh);
}

IppStatus ippsWTFwdGetDlyLine_32f(const IppsWTFwdState_32f* pState, Ipp32f* pDlyLow, Ipp32f* pDlyHigh) {
    return getDly(pState, kTagFwd, pDlyLow, pDlyHigh);
}

// Reads 2 * dstLen samples and writes dstLen to each output. The source is read again after the
// low output is written, so the two must not overlap.
IppStatus ippsWTFwd_32f(const Ipp32f* pSrc, Ipp32f* pDstLow, Ipp32f* pDstHigh, int dstLen,
                        IppsWTFwdState_32f* pState) {
    if (!pSrc || !pDstLow || !pDstHigh || !pState) return ippStsNullPtrErr;
    if (dstLen < 1) return ippStsSizeErr;
    WtState* s = body(pState, kTagFwd);
    if (!s) return ippStsContextMatchErr;
    forwardChannel(s->ch[0], pSrc, pDstLow, dstLen);
    forwardChannel(s->ch[1], pSrc, pDstHigh, dstLen);
    // Must follow both filter passes, which still need the previous block's history.
    for (Channel& ch : s->ch) shiftDelay(ch, pSrc, 2 * dstLen);
    return ippStsNoErr;
}

// Unlike free, reports a null handle as an error; an inverse state is refused and stays allocated.
IppStatus ippsWTFwdFree_32f(IppsWTFwdState_32f* pState) {
    if (!pState) return ippStsNullPtrErr;
    WtState* s = body(pState, kTagFwd);
    if (!s) return ippStsContextMatchErr;
    freeBody(s);
    return ippStsNoErr;
}

IppStatus ippsWTInvInitAlloc_32f(IppsWTInvState_32f** ppState, const Ipp32f* pTapsLow, int lenLow, int offsLow,
                                 const Ipp32f* pTapsHigh, int lenHigh, int offsHigh) {
    const float* taps[2] = {pTapsLow, pTapsHigh};
    const int lens[2] = {lenLow, lenHigh}, offs[2] = {offsLow, offsHigh};
    return initAlloc(kTagInv, reinterpret_cast<void**>(ppState), taps, lens, offs);
}

IppStatus ippsWTInvSetDlyLine_32f(IppsWTInvState_32f* pState, const Ipp32f* pDlyLow, const Ipp32f* pDlyHigh) {
    return setDly(pState, kTagInv, pDlyLow, pDlyHigh);
}

IppStatus ippsWTInvGetDlyLine_32f(const IppsWTInvState_32f* pState, Ipp32f* pDlyLow, Ipp32f* pDlyHigh) {
    return getDly(pState, kTagInv, pDlyLow, pDlyHigh);
}

// Writes 2 * srcLen samples. pDst must not overlap the sources, which are read again for the delay
// lines after the output is written.
IppStatus ippsWTInv_32f(const Ipp32f* pSrcLow, const Ipp32f* pSrcHigh, int srcLen, Ipp32f* pDst,
                        IppsWTInvState_32f* pState) {
    if (!pSrcLow || !pSrcHigh || !pDst || !pState) return ippStsNullPtrErr;
    if (srcLen < 1) return ippStsSizeErr;
    WtState* s = body(pState, kTagInv);
    if (!s) return ippStsContextMatchErr;
    // A false return has written nothing, so the channels can simply be run one after the other.
    if (!inverseFused(s->ch[0], s->ch[1], pSrcLow, pSrcHigh, pDst, srcLen)) {
        inverseChannel(s->ch[0], pSrcLow, pDst, srcLen, false);
        inverseChannel(s->ch[1], pSrcHigh, pDst, srcLen, true);
    }
    shiftDelay(s->ch[0], pSrcLow, srcLen);
    shiftDelay(s->ch[1], pSrcHigh, srcLen);
    return ippStsNoErr;
}

IppStatus ippsWTInvFree_32f(IppsWTInvState_32f* pState) {
    if (!pState) return ippStsNullPtrErr;
    WtState* s = body(pState, kTagInv);
    if (!s) return ippStsContextMatchErr;
    freeBody(s);
    return ippStsNoErr;
}

}
