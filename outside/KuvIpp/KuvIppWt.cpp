// Fast wavelet transform states: a two-channel filter bank with decimation
// (forward) and interpolation (inverse), each channel with its own taps,
// offset and delay line, computed in single precision.
#include "KuvIpp.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kTagFwd = 0x57544657; // "WTFW"
constexpr std::uint32_t kTagInv = 0x57544957; // "WTIW"
constexpr int kMaxTaps = 1 << 16;

struct Channel {
    int len = 0;
    int offs = 0;
    int dlyLen = 0;
    float* taps = nullptr;
    float* dly = nullptr;
};

struct WtState {
    std::uint32_t tag;
    Channel ch[2];
};

void freeBody(WtState* s) {
    if (!s) return;
    for (Channel& c : s->ch) {
        std::free(c.taps);
        std::free(c.dly);
    }
    s->tag = 0;
    std::free(s);
}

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
        const int span = lens[c] + offs[c] - 1;
        ch.dlyLen = tag == kTagFwd ? (span > 0 ? span : 0) : (span > 0 ? span / 2 : 0);
        ch.taps = static_cast<float*>(std::malloc(sizeof(float) * std::size_t(ch.len)));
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

WtState* body(void* p, std::uint32_t tag) {
    WtState* s = static_cast<WtState*>(p);
    return s && s->tag == tag ? s : nullptr;
}

IppStatus setDly(void* p, std::uint32_t tag, const float* low, const float* high) {
    if (!p) return ippStsNullPtrErr;
    WtState* s = body(p, tag);
    if (!s) return ippStsContextMatchErr;
    const float* src[2] = {low, high};
    for (int c = 0; c < 2; ++c)
        if (s->ch[c].dlyLen > 0 && !src[c]) return ippStsNullPtrErr;
    for (int c = 0; c < 2; ++c)
        if (s->ch[c].dlyLen > 0) std::memcpy(s->ch[c].dly, src[c], sizeof(float) * std::size_t(s->ch[c].dlyLen));
    return ippStsNoErr;
}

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
    for (int i = 0; i < D; ++i) {
        const int j = n - D + i;
        ch.dly[i] = j >= 0 ? src[j] : ch.dly[D + j];
    }
}

void forwardChannel(const Channel& ch, const float* src, float* dst, int dstLen) {
    const float* h = ch.taps;
    const int L = ch.len, o = ch.offs, D = ch.dlyLen;
    int n = 0;
    // Outputs that reach back into the delay line.
    for (; n < dstLen && 2 * n - o - (L - 1) < 0; ++n) {
        float acc = 0;
        for (int k = 0; k < L; ++k) {
            const int j = 2 * n - o - k;
            acc += h[k] * (j >= 0 ? src[j] : (D + j >= 0 ? ch.dly[D + j] : 0.0f));
        }
        dst[n] = acc;
    }
    for (; n < dstLen; ++n) {
        const float* x = src + (2 * n - o);
        float acc = 0;
        for (int k = 0; k < L; ++k) acc += h[k] * x[-k];
        dst[n] = acc;
    }
}

// Adds the interpolated channel into dst (2 srcLen samples).
void inverseChannel(const Channel& ch, const float* src, float* dst, int srcLen) {
    const float* g = ch.taps;
    const int L = ch.len, o = ch.offs, D = ch.dlyLen;
    const int outLen = 2 * srcLen;
    for (int m = 0; m < outLen; ++m) {
        // n runs over the coefficients whose tap index m - o - 2n lies in 0 .. L-1.
        const int top = m - o;
        if (top < 0) continue;
        const int nhi = top / 2;
        const int lowNum = top - L + 1;
        const int nlo = lowNum <= 0 ? -((-lowNum) / 2) : (lowNum + 1) / 2;
        float acc = 0;
        if (nlo >= 0) {
            for (int n = nlo; n <= nhi; ++n) acc += src[n] * g[top - 2 * n];
        } else {
            for (int n = nlo; n <= nhi; ++n) {
                const float c = n >= 0 ? src[n] : (D + n >= 0 ? ch.dly[D + n] : 0.0f);
                acc += c * g[top - 2 * n];
            }
        }
        dst[m] += acc;
    }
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

IppStatus ippsWTFwd_32f(const Ipp32f* pSrc, Ipp32f* pDstLow, Ipp32f* pDstHigh, int dstLen,
                        IppsWTFwdState_32f* pState) {
    if (!pSrc || !pDstLow || !pDstHigh || !pState) return ippStsNullPtrErr;
    if (dstLen < 1) return ippStsSizeErr;
    WtState* s = body(pState, kTagFwd);
    if (!s) return ippStsContextMatchErr;
    forwardChannel(s->ch[0], pSrc, pDstLow, dstLen);
    forwardChannel(s->ch[1], pSrc, pDstHigh, dstLen);
    for (Channel& ch : s->ch) shiftDelay(ch, pSrc, 2 * dstLen);
    return ippStsNoErr;
}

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

IppStatus ippsWTInv_32f(const Ipp32f* pSrcLow, const Ipp32f* pSrcHigh, int srcLen, Ipp32f* pDst,
                        IppsWTInvState_32f* pState) {
    if (!pSrcLow || !pSrcHigh || !pDst || !pState) return ippStsNullPtrErr;
    if (srcLen < 1) return ippStsSizeErr;
    WtState* s = body(pState, kTagInv);
    if (!s) return ippStsContextMatchErr;
    std::memset(pDst, 0, sizeof(float) * std::size_t(srcLen) * 2);
    inverseChannel(s->ch[0], pSrcLow, pDst, srcLen);
    inverseChannel(s->ch[1], pSrcHigh, pDst, srcLen);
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
