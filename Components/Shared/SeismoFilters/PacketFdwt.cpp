/*
 * Splits a signal into a binary tree of wavelet packets, can zero small coefficients at the
 * deepest level, and joins the packets again. CCustomFDWT picks the taps and works out the
 * lengths, CCustomPacketFDWT owns one library state per parent packet and direction, and
 * COncePacketFDWT owns the coefficient buffers. Setup passes through all three and must come
 * first; then follow Forward, ComputeThresholds on a block with a quiet start, ZeroBelowThresholds
 * and Inverse. A Setup result below 0 means failure, while other bits are notices.
 */
#include "PacketFdwt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace kuv {

namespace {

// The index is the wavelet type: 0 is Haar, 1 to 10 are db1 to db10, 11 to 17 sym1 to sym7, 18 to
// 22 coif1 to coif5. The sym numbers are not orders: sym1 has 8 taps, as the Symlet of order 4
// does. The sequence must match kRows, which starts at type 1.
const char* const kNames[CCustomFDWT::kWaveletCount] = {
    "Haar", "db1", "db2", "db3", "db4", "db5", "db6", "db7", "db8", "db9", "db10", "sym1",
    "sym2", "sym3", "sym4", "sym5", "sym6", "sym7", "coif1", "coif2", "coif3", "coif4", "coif5"};

// Rows shorter than the array are filled up with zeros, so count tells how many taps are real. The
// longest, coif5, has 30.
struct WaveletRow {
    int count;
    float taps[CCustomFDWT::kMaxFilter];
};

// Forward low-pass filters of the types 1 .. 22: Daubechies (largest taps
// last), Symlets of orders 4 .. 10 in the reverse order, Coiflets.
const WaveletRow kRows[CCustomFDWT::kWaveletCount - 1] = {
    // db1
    {2, {0.707106769f, 0.707106769f}},
    // db2
    {4, {-0.129409522f, 0.224143863f, 0.836516321f, 0.482962906f}},
    // db3
    {6, {0.0352262929f, -0.0854412764f, -0.135011017f, 0.459877491f, 0.806891501f, 0.33267054f}},
    // db4
    {8, {-0.0105974022f, 0.0328830108f, 0.0308413822f, -0.187034816f, -0.0279837698f, 0.630880773f,
        0.714846551f, 0.230377808f}},
    // db5
    {10, {0.00333572528f, -0.0125807524f, -0.00624149013f, 0.0775714964f, -0.0322448686f, -0.242294893f,
        0.138428152f, 0.72430855f, 0.603829265f, 0.160102397f}},
    // db6
    {12, {-0.0010773011f, 0.00477725733f, 0.000553842227f, -0.0315820388f, 0.0275228657f, 0.0975016057f,
        -0.129766867f, -0.2262647f, 0.315250337f, 0.751133919f, 0.494623899f, 0.111540742f}},
    // db7
    {14, {0.000353713811f, -0.00180164073f, 0.00042957798f, 0.0125509985f, -0.0165745411f, -0.0380299352f,
        0.0806126073f, 0.0713092163f, -0.224036187f, -0.143905997f, 0.469782293f, 0.729132116f,
        0.39653933f, 0.0778520554f}},
    // db8
    {16, {-0.000117476782f, 0.000675449381f, -0.000391740381f, -0.0048703528f, 0.00874609407f, 0.0139810275f,
        -0.0440882556f, -0.0173693001f, 0.128747433f, 0.000472484564f, -0.284015536f, -0.0158291049f,
        0.585354686f, 0.675630748f, 0.312871605f, 0.0544158407f}},
    // db9
    {18, {3.93473201e-05f, -0.000251963182f, 0.000230385762f, 0.0018476469f, -0.00428150361f, -0.00472320477f,
        0.0223616622f, 0.000250947109f, -0.0676328316f, 0.0307256822f, 0.14854075f, -0.096840784f,
        -0.293273777f, 0.133197382f, 0.657288074f, 0.604823112f, 0.243834674f, 0.0380779468f}},
    // db10
    {20, {-1.32642026e-05f, 9.3588671e-05f, -0.000116466857f, -0.000685856678f, 0.00199240539f, 0.00139535172f,
        -0.0107331751f, 0.00360655366f, 0.0332126729f, -0.0294575375f, -0.0713941455f, 0.0930573642f,
        0.127369344f, -0.195946276f, -0.249846429f, 0.281172335f, 0.688459039f, 0.527201176f,
        0.188176796f, 0.0266700573f}},
    // sym1
    {8, {0.0322231017f, -0.0126039675f, -0.0992195457f, 0.297857791f, 0.803738773f, 0.497618675f,
        -0.0296355281f, -0.075765714f}},
    // sym2
    {10, {0.0195388831f, -0.0211018343f, -0.175328091f, 0.0166021064f, 0.633978963f, 0.723407686f,
        0.199397534f, -0.0391342491f, 0.0295194909f, 0.0273330677f}},
    // sym3
    {12, {-0.00780070852f, 0.00176771183f, 0.0447249003f, -0.0210602917f, -0.0726375207f, 0.337929428f,
        0.787641168f, 0.491055936f, -0.0483117439f, -0.117990114f, 0.00349071203f, 0.0154041089f}},
    // sym4
    {14, {0.0102681769f, 0.00401024474f, -0.10780824f, -0.140047237f, 0.288629621f, 0.76776433f,
        0.536101937f, 0.017441256f, -0.0495528355f, 0.067892693f, 0.0305155125f, -0.012636303f,
        -0.00104738493f, 0.0026818146f}},
    // sym5
    {16, {0.00188995036f, -0.000302920525f, -0.0149522582f, 0.00380875194f, 0.0491371788f, -0.0272190291f,
        -0.0519458391f, 0.364441901f, 0.777185738f, 0.481359661f, -0.0612733588f, -0.143294245f,
        0.0076074875f, 0.0316950865f, -0.000542132359f, -0.00338241598f}},
    // sym6
    {18, {0.00106948998f, -0.000473154505f, -0.0102640642f, 0.00885926746f, 0.0620777905f, -0.0182337705f,
        -0.191550836f, 0.0352724865f, 0.617338479f, 0.717897058f, 0.238760918f, -0.0545689575f,
        0.000583462766f, 0.0302248783f, -0.0115282098f, -0.0132719679f, 0.000619780913f, 0.00140091556f}},
    // sym7
    {20, {-0.000459329429f, 5.70360826e-05f, 0.00459317351f, -0.000804358919f, -0.0203549396f, 0.00576491188f,
        0.0499949716f, -0.0319900587f, -0.03553674f, 0.383826762f, 0.769510031f, 0.471690655f,
        -0.0708805323f, -0.159494281f, 0.0116098942f, 0.0459272377f, -0.00146538264f, -0.00864129886f,
        9.56326694e-05f, 0.000770159822f}},
    // coif1
    {6, {0.226584271f, 0.745687544f, 0.607491612f, -0.077161558f, -0.126969129f, 0.038580779f}},
    // coif2
    {12, {-0.000720549433f, -0.00182320888f, 0.00561143504f, 0.0236801729f, -0.0594344176f, -0.0764885992f,
        0.417005181f, 0.812723637f, 0.386110067f, -0.0673725531f, -0.041464936f, 0.016387336f}},
    // coif3
    {18, {-3.45997723e-05f, -7.09833039e-05f, 0.000466216967f, 0.00111751875f, -0.00257451762f, -0.00900797639f,
        0.0158805456f, 0.0345550291f, -0.0823019296f, -0.0717998222f, 0.428483486f, 0.793777227f,
        0.405176908f, -0.0611233898f, -0.0657719076f, 0.0234526955f, 0.00778259663f, -0.00379351294f}},
    // coif4
    {24, {-1.7849909e-06f, -3.25964788e-06f, 3.12298616e-05f, 6.23388551e-05f, -0.000259974331f, -0.000589020201f,
        0.0012665611f, 0.00375143462f, -0.00565828383f, -0.0152117284f, 0.0250822529f, 0.0393344238f,
        -0.0962204263f, -0.0666274726f, 0.434386045f, 0.78223896f, 0.415308416f, -0.0560773201f,
        -0.0812667087f, 0.0266823042f, 0.0160689466f, -0.00734616816f, -0.00162949238f, 0.000892313896f}},
    // coif5
    {30, {-9.60401039e-08f, -1.62379948e-07f, 2.06122036e-06f, 3.7007278e-06f, -2.12702216e-05f, -4.12198606e-05f,
        0.000140356322f, 0.000301857945f, -0.000637558929f, -0.00166162732f, 0.00243157544f, 0.00676152017f,
        -0.00915950723f, -0.0197583921f, 0.0326748006f, 0.0412875302f, -0.105563149f, -0.0620377511f,
        0.437982321f, 0.774293602f, 0.421571255f, -0.0520466715f, -0.0919215903f, 0.0281697437f,
        0.0234083217f, -0.0101315845f, -0.0041593127f, 0.00217829435f, 0.00035857773f, -0.000212081868f}},
};

// Only the sign bit is set, so or-ing it in makes a code negative and keeps its notice bits
// readable.
constexpr std::int32_t kFailed = INT_MIN;

} // namespace

// ---- CCustomFDWT ----------------------------------------------------------------------------------

CCustomFDWT::CCustomFDWT() = default;
CCustomFDWT::~CCustomFDWT() = default;

const char* CCustomFDWT::WaveletName(int type) { return type >= 0 && type < kWaveletCount ? kNames[type] : nullptr; }

const float* CCustomFDWT::WaveletTaps(int type, int* count) {
    // Type 0 has no row, because SetWavelet spells out its taps, so it is answered like an unknown
    // type. For the others the pointer leads into constant data that the caller must not free.
    if (type < 1 || type >= kWaveletCount) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kRows[type - 1].count;
    return kRows[type - 1].taps;
}

bool CCustomFDWT::SetWavelet(int type) {
    // Clearing first keeps a shorter wavelet from leaving taps of a longer one behind its own.
    std::fill(std::begin(m_fFwdLow), std::end(m_fFwdLow), 0.0f);
    std::fill(std::begin(m_fFwdHigh), std::end(m_fFwdHigh), 0.0f);
    std::fill(std::begin(m_fInvLow), std::end(m_fInvLow), 0.0f);
    std::fill(std::begin(m_fInvHigh), std::end(m_fInvHigh), 0.0f);
    const bool known = type >= 0 && type < kWaveletCount;
    if (!known || type == 0) {
        m_nType = 0;
        m_nFilterLength = 2;
        // These taps keep the signal's scale: the pair 6, 2 becomes the mean 4 and the half
        // difference 2, and the inverse gives back 4 + 2 and 4 - 2. Type 1 uses 0.7071 instead, so
        // its low-pass output for a constant grows by the square root of 2 per level.
        const float fl[2] = {0.5f, 0.5f}, fh[2] = {-0.5f, 0.5f}, il[2] = {1.0f, 1.0f}, ih[2] = {1.0f, -1.0f};
        std::copy(fl, fl + 2, m_fFwdLow);
        std::copy(fh, fh + 2, m_fFwdHigh);
        std::copy(il, il + 2, m_fInvLow);
        std::copy(ih, ih + 2, m_fInvHigh);
        return known;
    }
    m_nType = type;
    const WaveletRow& row = kRows[type - 1];
    const int n = row.count;
    m_nFilterLength = n;
    for (int i = 0; i < n; ++i) {
        m_fFwdLow[i] = row.taps[i];
        // The high-pass is the low-pass reversed with alternating signs: low taps a, b, c, d give
        // -d, c, -b, a.
        m_fFwdHigh[n - 1 - i] = (i % 2 ? -1.0f : 1.0f) * row.taps[i];
    }
    // The inverse filters are the forward ones reversed. This needs its own loop, since it starts
    // from the last low-pass tap, which the loop above fills last.
    for (int i = 0; i < n; ++i) {
        m_fInvLow[i] = m_fFwdLow[n - 1 - i];
        m_fInvHigh[i] = m_fFwdHigh[n - 1 - i];
    }
    return true;
}

std::int32_t CCustomFDWT::Setup(int type, int levels, bool inverse, int length) {
    std::int32_t code = 0;
    m_nSignalLength = length;
    m_bInverseWanted = inverse;
    if (!SetWavelet(type)) code |= FDWT_UNKNOWN_TYPE;
    m_nLevels = std::clamp(levels, 1, m_nMaxLevels);
    std::fill(std::begin(m_nLevelLength), std::end(m_nLevelLength), 0);
    // A negative length prepares taps and levels only. The level lengths stay 0, so the packets
    // are empty and Forward refuses.
    if (length < 0) {
        // No length yet: states only.
        m_nSignalLength = -1;
        m_nPaddedLength = 0;
        m_nLevelsPossible = m_nMaxLevels;
    } else {
        if (length > kMaxSignal) {
            m_nPaddedLength = 0;
            return kFailed | code;
        }
        auto pad = [&](int lv) {
            // Rounds up to a multiple of 2^lv, in 64 bits so that the sum cannot overflow. For
            // 1000 samples and 4 levels the step is 16 and the result 1008, with level lengths
            // 1008, 504, 252, 126 and 63.
            const long long step = 1LL << lv;
            return int((length + step - 1) / step * step);
        };
        m_nPaddedLength = pad(m_nLevels);
        int digits = 0;
        for (unsigned v = unsigned(m_nPaddedLength); v; v >>= 1) ++digits;
        m_nLevelsPossible = digits;
        // A length above 0 is padded to at least 2^levels, which has levels + 1 binary digits, so
        // 5 samples at 6 levels simply become 64. Only length 0 falls short; it ends with 0
        // levels, and Forward and Inverse then refuse to run.
        if (digits < m_nLevels) {
            m_nLevels = digits;
            m_nPaddedLength = pad(m_nLevels);
        }
        for (int k = 0; k <= m_nLevels; ++k) m_nLevelLength[k] = m_nPaddedLength >> k;
        if (m_nPaddedLength != length) code |= FDWT_PADDED;
    }
    if (m_nLevels != levels) code |= FDWT_LEVELS_CHANGED;
    return code;
}

// ---- CCustomPacketFDWT ----------------------------------------------------------------------------

CCustomPacketFDWT::CCustomPacketFDWT() {
    // Level k has 2^k packets. The table ends at 30 because 2^31 does not fit in an int.
    for (int k = 0; k < 31; ++k) m_nPacketsPerLevel[k] = 1 << k;
}

CCustomPacketFDWT::~CCustomPacketFDWT() {
    // The vectors hold bare library pointers, so their own destructors would not release the
    // states.
    FreeForward();
    FreeInverse();
}

bool CCustomPacketFDWT::InitForward() {
    // Existing states are kept whatever taps they were made with, so new taps need FreeForward
    // first, as in Rebuild.
    if (!m_fwd.empty()) return m_bFwdReady;
    m_bFwdReady = true;
    m_fwd.resize(std::size_t(m_nStateLevels));
    for (int k = 0; k < m_nStateLevels && m_bFwdReady; ++k) {
        // Each parent packet needs a state of its own, because the state carries that packet's
        // delay line: 4 levels take 1 + 2 + 4 + 8 = 15. Filling the level with null first lets
        // FreeForward skip the entries not yet made after a failure.
        m_fwd[std::size_t(k)].assign(std::size_t(m_nPacketsPerLevel[k]), nullptr);
        for (IppsWTFwdState_32f*& s : m_fwd[std::size_t(k)]) {
            if (ippsWTFwdInitAlloc_32f(&s, m_fFwdLow, m_nFilterLength, m_nFwdOffset, m_fFwdHigh, m_nFilterLength,
                                       m_nFwdOffset) != ippStsNoErr) {
                s = nullptr;
                m_bFwdReady = false;
                break;
            }
        }
    }
    if (!m_bFwdReady) FreeForward();
    return m_bFwdReady;
}

bool CCustomPacketFDWT::InitInverse() {
    if (!m_inv.empty()) return m_bInvReady;
    m_bInvReady = true;
    m_inv.resize(std::size_t(m_nStateLevels));
    for (int k = 0; k < m_nStateLevels && m_bInvReady; ++k) {
        // Entry j of level k rebuilds packet j of that level from its two children one level
        // deeper, so the shape equals that of m_fwd.
        m_inv[std::size_t(k)].assign(std::size_t(m_nPacketsPerLevel[k]), nullptr);
        for (IppsWTInvState_32f*& s : m_inv[std::size_t(k)]) {
            if (ippsWTInvInitAlloc_32f(&s, m_fInvLow, m_nFilterLength, m_nInvOffset, m_fInvHigh, m_nFilterLength,
                                       m_nInvOffset) != ippStsNoErr) {
                s = nullptr;
                m_bInvReady = false;
                break;
            }
        }
    }
    if (!m_bInvReady) FreeInverse();
    return m_bInvReady;
}

void CCustomPacketFDWT::FreeForward() {
    for (auto& level : m_fwd)
        for (IppsWTFwdState_32f* s : level)
            if (s) ippsWTFwdFree_32f(s);
    m_fwd.clear();
    m_bFwdReady = false;
}

void CCustomPacketFDWT::FreeInverse() {
    for (auto& level : m_inv)
        for (IppsWTInvState_32f* s : level)
            if (s) ippsWTInvFree_32f(s);
    m_inv.clear();
    m_bInvReady = false;
}

bool CCustomPacketFDWT::ResetForward() {
    if (m_fwd.empty()) return InitForward();
    // A state as new is one with a zero delay line: cleared in place, made anew only where missing.
    const float zeros[kMaxFilter] = {};
    // Unlike InitForward, a failure here does not discard the other states. After it no further
    // state is created, entries that cannot be cleared become null, and a later reset tries them
    // again.
    m_bFwdReady = true;
    for (auto& level : m_fwd)
        for (IppsWTFwdState_32f*& s : level) {
            if (s && ippsWTFwdSetDlyLine_32f(s, zeros, zeros) == ippStsNoErr) continue;
            if (s) ippsWTFwdFree_32f(s);
            s = nullptr;
            if (m_bFwdReady && ippsWTFwdInitAlloc_32f(&s, m_fFwdLow, m_nFilterLength, m_nFwdOffset, m_fFwdHigh,
                                                      m_nFilterLength, m_nFwdOffset) != ippStsNoErr) {
                s = nullptr;
                m_bFwdReady = false;
            }
        }
    return m_bFwdReady;
}

bool CCustomPacketFDWT::ResetInverse() {
    if (m_inv.empty()) return InitInverse();
    const float zeros[kMaxFilter] = {};
    m_bInvReady = true;
    for (auto& level : m_inv)
        for (IppsWTInvState_32f*& s : level) {
            if (s && ippsWTInvSetDlyLine_32f(s, zeros, zeros) == ippStsNoErr) continue;
            if (s) ippsWTInvFree_32f(s);
            s = nullptr;
            if (m_bInvReady && ippsWTInvInitAlloc_32f(&s, m_fInvLow, m_nFilterLength, m_nInvOffset, m_fInvHigh,
                                                      m_nFilterLength, m_nInvOffset) != ippStsNoErr) {
                s = nullptr;
                m_bInvReady = false;
            }
        }
    return m_bInvReady;
}

bool CCustomPacketFDWT::ResetStates() {
    const bool fwd = ResetForward();
    // ResetInverse stands first in the expression so that it runs even when the forward part has
    // failed.
    return m_bInverseWanted ? ResetInverse() && fwd : fwd;
}

bool CCustomPacketFDWT::Rebuild() {
    m_nLastPackets = m_nPacketsPerLevel[m_nLevels];
    // The order matters: the Init methods return early while their lists are filled, and they take
    // their depth from m_nStateLevels.
    FreeForward();
    FreeInverse();
    m_nStateLevels = m_nLevels;
    bool ok = InitForward();
    if (ok && m_bInverseWanted) ok = InitInverse();
    return ok;
}

std::int32_t CCustomPacketFDWT::Setup(int type, int levels, bool inverse, int length) {
    std::int32_t code = CCustomFDWT::Setup(type, levels, inverse, length);
    if (code < 0) {
        FreeForward();
        FreeInverse();
        return code;
    }
    // States of an earlier Setup have another wavelet or depth: always made anew.
    if (!Rebuild()) code |= kFailed;
    return code;
}

// ---- COncePacketFDWT ------------------------------------------------------------------------------

COncePacketFDWT::~COncePacketFDWT() { FreeCoefficients(); }

bool COncePacketFDWT::AllocateCoefficients() {
    // Existing buffers are taken as fitting, so a new length or depth requires FreeCoefficients
    // first.
    if (!m_coef.empty()) return true;
    try {
        m_coef.resize(std::size_t(m_nLevels) + 1);
        // Each level holds the whole padded signal, cut into 2^k packets: 1008 samples at 4 levels
        // take 5 * 1008 = 5040 floats, plus one packet of scratch space.
        for (int k = 0; k <= m_nLevels; ++k)
            m_coef[std::size_t(k)].assign(std::size_t(m_nPacketsPerLevel[k]),
                                          std::vector<float>(std::size_t(std::max(0, m_nLevelLength[k])), 0.0f));
        m_nCoefLevels = m_nLevels;
        m_scratch.resize(std::size_t(std::max(0, m_nLevelLength[m_nLevels])));
    } catch (const std::bad_alloc&) {
        FreeCoefficients();
        return false;
    }
    return true;
}

void COncePacketFDWT::FreeCoefficients() {
    m_coef.clear();
    m_coef.shrink_to_fit();
    m_scratch.clear();
    m_nCoefLevels = 0;
}

bool COncePacketFDWT::ReallocateCoefficients() {
    FreeCoefficients();
    return AllocateCoefficients();
}

bool COncePacketFDWT::Rebuild() {
    const bool states = CCustomPacketFDWT::Rebuild();
    // The buffers are remade even when the states have failed, so they follow the current lengths
    // either way.
    return ReallocateCoefficients() && states;
}

std::int32_t COncePacketFDWT::Setup(int type, int levels, bool inverse, int length) {
    // Old buffers go first, or AllocateCoefficients would keep them with the former sizes. The
    // thresholds belong to the former packets.
    FreeCoefficients();
    m_thresholds.clear();
    std::int32_t code = CCustomPacketFDWT::Setup(type, levels, inverse, length);
    if (code < 0) return code;
    if (!AllocateCoefficients()) code |= kFailed;
    return code;
}

float* COncePacketFDWT::packet(int k, int j) {
    // The pointer is good until the buffers are freed or remade, so fetch it again after Setup. An
    // empty packet gives null, as an index out of range does.
    if (k < 0 || k >= int(m_coef.size()) || j < 0 || j >= int(m_coef[std::size_t(k)].size())) return nullptr;
    std::vector<float>& v = m_coef[std::size_t(k)][std::size_t(j)];
    return v.empty() ? nullptr : v.data();
}

bool COncePacketFDWT::ResetAll() {
    bool ok = ResetStates();
    // Thresholds are left in place, so limits learned earlier still apply after the reset.
    for (auto& level : m_coef)
        for (auto& p : level) std::fill(p.begin(), p.end(), 0.0f);
    return ok;
}

bool COncePacketFDWT::Forward(const float* samples) {
    if (!m_bFwdReady || !samples || m_nSignalLength <= 0 || m_nLevels < 1 || int(m_coef.size()) != m_nLevels + 1)
        return false;
    std::vector<float>& top = m_coef[0][0];
    // The samples may be the signal buffer itself.
    if (samples != top.data()) std::memmove(top.data(), samples, sizeof(float) * std::size_t(m_nSignalLength));
    std::fill(top.begin() + m_nSignalLength, top.end(), 0.0f);
    const int taps = m_nFilterLength;
    for (int k = 0; k < m_nLevels; ++k) {
        const int len = m_nLevelLength[k];
        const int half = m_nLevelLength[k + 1];
        for (int j = 0; j < m_nPacketsPerLevel[k]; ++j) {
            float* src = m_coef[std::size_t(k)][std::size_t(j)].data();
            IppsWTFwdState_32f* s = m_fwd[std::size_t(k)][std::size_t(j)];
            // The packet's end ahead of its start: one period of a periodic signal.
            if (m_bPeriodic && len > taps - 2) {
                // Without m_bPeriodic the delay line holds what the last call left, so successive
                // blocks are filtered as one stream until ResetStates. A packet of taps - 2
                // samples or fewer cannot supply the tail and uses the carried values as well;
                // with 20 taps it needs more than 18.
                const float* tail = src + (len - (taps - 2));
                if (ippsWTFwdSetDlyLine_32f(s, tail, tail) != ippStsNoErr) return false;
            }
            // High-pass filtering and halving the rate turn a band's spectrum upside down. Below
            // parent 1 the low-pass output is therefore the upper half of the band and goes to
            // child 3, and the high-pass output goes to child 2.
            float* even = m_coef[std::size_t(k) + 1][std::size_t(2 * j)].data();
            float* odd = m_coef[std::size_t(k) + 1][std::size_t(2 * j + 1)].data();
            // Odd parents swap their children, keeping every level in frequency order.
            float* low = j % 2 ? odd : even;
            float* high = j % 2 ? even : odd;
            if (ippsWTFwd_32f(src, low, high, half, s) != ippStsNoErr) return false;
        }
    }
    return true;
}

bool COncePacketFDWT::ComputeThresholds(int noiseLength) {
    const int packets = m_nPacketsPerLevel[std::clamp(m_nLevels, 0, 30)];
    // The size is tested too, because Setup empties the list without changing the remembered
    // count. Fresh limits are 0 and remove nothing, so a refusal right after this leaves the
    // signal intact.
    if (m_nPrevThresholdPackets != packets || int(m_thresholds.size()) != packets) {
        m_thresholds.assign(std::size_t(packets), 0.0f);
        m_nPrevThresholdPackets = packets;
    }
    if (noiseLength < 1 || int(m_coef.size()) != m_nLevels + 1 || m_nLevels < 1) return false;
    // The quiet start halves with each level: 200 samples at 4 levels leave 12 coefficients per
    // packet. They must be fewer than the packet holds.
    const int m = noiseLength >> m_nLevels;
    const int last = m_nLevelLength[m_nLevels];
    // Without one coefficient of the quiet start there is nothing to learn from.
    if (last <= 0 || m >= last || m < 1) return false;
    m_scratch.resize(std::size_t(last));
    for (int j = 0; j < packets; ++j) {
        const float* p = m_coef[std::size_t(m_nLevels)][std::size_t(j)].data();
        float mean = 0, sd = 0, top = 0;
        if (ippsAbs_32f(p, m_scratch.data(), m) != ippStsNoErr ||
            ippsMeanStdDev_32f(m_scratch.data(), m, &mean, &sd, ippAlgHintNone) != ippStsNoErr ||
            ippsMax_32f(m_scratch.data(), m, &top) != ippStsNoErr)
            return false;
        // The limit lies two standard deviations of the magnitudes above the largest one: 3 with a
        // deviation of 1 gives 5. If a later packet fails, the limits already computed stay.
        m_thresholds[std::size_t(j)] = top + 2.0f * sd;
    }
    return true;
}

bool COncePacketFDWT::ZeroBelowThresholds() {
    if (m_thresholds.empty() || int(m_coef.size()) != m_nLevels + 1 ||
        int(m_thresholds.size()) != int(m_coef[std::size_t(m_nLevels)].size()))
        return false;
    for (std::size_t j = 0; j < m_thresholds.size(); ++j) {
        const float t = m_thresholds[j];
        // Values equal to the limit go too, and larger ones stay unchanged: at a limit of 5, -5
        // becomes 0 and -5.1 remains. Only the deepest level is changed, since Inverse rebuilds
        // the others from it.
        for (float& c : m_coef[std::size_t(m_nLevels)][j])
            if (std::fabs(c) <= t) c = 0.0f;
    }
    return true;
}

bool COncePacketFDWT::Inverse(float* output, int room) {
    // The room needed is the padded length: 1000 samples at 4 levels need 1008 floats, the last 8
    // being padding.
    if (!m_bInvReady || !output || m_nLevels < 1 || room < m_nPaddedLength || m_nPaddedLength <= 0 ||
        int(m_coef.size()) != m_nLevels + 1)
        return false;
    // The number of coefficients by which the inverse filter lags. With 8 taps and an offset of 0
    // it would be (8 - 0 - 1) / 2 = 3.
    const int d = (m_nFilterLength - m_nInvOffset - 1) / 2;
    for (int k = m_nLevels; k >= 1; --k) {
        const int len = m_nLevelLength[k];
        // The deepest level has the shortest packets and comes first, so a packet that is too
        // short is refused before anything is written.
        if (len - d < 1) return false;
        for (int i = 0; i + 1 < m_nPacketsPerLevel[k]; i += 2) {
            const int p = i / 2;
            // Levels between the deepest and 0 are overwritten with rebuilt packets. The last step
            // writes to output instead of level 0, so the block given to Forward stays available
            // unless output is that buffer.
            float* parent = k == 1 ? output : m_coef[std::size_t(k) - 1][std::size_t(p)].data();
            const float* a = m_coef[std::size_t(k)][std::size_t(i)].data();
            const float* b = m_coef[std::size_t(k)][std::size_t(i) + 1].data();
            // Mirrors the swap in Forward: below parent 1, child 3 is the low-pass part and child
            // 2 the high-pass part.
            const float* low = p % 2 ? b : a;
            const float* high = p % 2 ? a : b;
            IppsWTInvState_32f* s = m_inv[std::size_t(k) - 1][std::size_t(p)];
            // The delay line starts with the packet's first coefficients, the run from d on yields
            // the first 2 * (len - d) samples, and feeding the first d again yields the last 2 *
            // d. The packet thus wraps round as one period: 63 coefficients with d = 3 give 120
            // samples, then 6. Loading the line for each packet also makes the result independent
            // of earlier calls.
            if (ippsWTInvSetDlyLine_32f(s, low, high) != ippStsNoErr) return false;
            if (ippsWTInv_32f(low + d, high + d, len - d, parent, s) != ippStsNoErr) return false;
            if (d > 0 && ippsWTInv_32f(low, high, d, parent + 2 * (len - d), s) != ippStsNoErr) return false;
        }
    }
    return true;
}

} // namespace kuv
