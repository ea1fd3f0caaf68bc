// The wavelet-packet transforms: the wavelet table against pywt (and the
// table's own coif1), Setup codes, packet coefficients and a denoising pass
// against pywt's periodization transform, perfect reconstruction for every
// wavelet, and the thresholding.
#include <PacketFdwt.h>

#include "seismo_filter_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

using namespace kuv;

namespace {

// Gives 0 for n = 0, so relDiff needs its own floor before dividing by this.
double peak(const float* v, int n) {
    double m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(double(v[i])));
    return m;
}

// Largest difference relative to the reference's peak.
double relDiff(const float* got, const float* ref, int n) {
    // Double arithmetic keeps the rounding of the subtraction out of the result. The 1e-30 floor
    // avoids 0 / 0 for an all-zero reference; a real difference against such a reference still
    // fails, since 1e-6 / 1e-30 is 1e24.
    double e = 0;
    for (int i = 0; i < n; ++i) e = std::max(e, std::fabs(double(got[i]) - double(ref[i])));
    return e / std::max(1e-30, peak(ref, n));
}

// The same seed gives the same samples in every run, so a failure can be repeated; the tests use
// different seeds to get different signals.
std::vector<float> noise(int n, unsigned seed) {
    std::vector<float> v(static_cast<std::size_t>(n));
    unsigned s = seed;
    for (float& x : v) {
        // The unsigned product wraps instead of overflowing, which the recurrence relies on.
        s = s * 1664525u + 1013904223u;
        // The shift leaves at most 24 bits, so the int is never negative and the remainder is 0 to
        // 20000, giving samples from -1 to 1 in steps of 0.0001. Seed 7 steps to 1025555898,
        // shifted 4006077, remainder 5877, first sample -0.4123.
        x = float(int(s >> 8) % 20001 - 10000) / 10000.0f;
    }
    return v;
}

} // namespace

TEST(SeismoWavelets, TableEqualsPublishedFilters) {
    const char* names[] = {"Haar", "db1",  "db2",  "db3",  "db4",  "db5",  "db6",  "db7",
                           "db8",  "db9",  "db10", "sym1", "sym2", "sym3", "sym4", "sym5",
                           "sym6", "sym7", "coif1", "coif2", "coif3", "coif4", "coif5"};
    // The position in names is the type code that Setup and WaveletTaps take, so reordering the
    // table would change which wavelet a stored code selects.
    for (int t = 0; t < CCustomFDWT::kWaveletCount; ++t) EXPECT_STREQ(CCustomFDWT::WaveletName(t), names[t]);
    EXPECT_EQ(CCustomFDWT::WaveletName(23), nullptr);

    // The reference table has neither Haar (type 0) nor coif1 (type 18), so type is counted beside
    // the loop: the entry compared with sym7 at 17 is followed by coif2 at 19. The reference
    // entries must stay in type order.
    int type = 1;
    for (const WaveletRef& w : kWavelets) {
        if (type == 18) ++type; // coif1 is the table's own
        SCOPED_TRACE(w.name);
        int n = 0;
        const float* taps = CCustomFDWT::WaveletTaps(type, &n);
        ASSERT_NE(taps, nullptr);
        // The count has to match before the taps are read, because a reversed reference is indexed
        // from n. With 4 taps, tap 0 is then compared with the reference at w.first + 3.
        ASSERT_EQ(n, w.taps);
        for (int i = 0; i < n; ++i) {
            const double ref = kWaveletTaps[w.first + (w.reversed ? n - 1 - i : i)];
            EXPECT_NEAR(taps[i], ref, 1e-7) << "tap " << i;
        }
        ++type;
    }
    // coif1 as tabulated (six decimals), orthonormal and of sum sqrt 2.
    const double coif1[] = {0.226584, 0.745688, 0.607492, -0.077162, -0.126969, 0.038581};
    int n = 0;
    const float* c = CCustomFDWT::WaveletTaps(18, &n);
    ASSERT_EQ(n, 6);
    // Orthonormality of a six-tap filter needs unit energy and zero correlation with itself at the
    // even shifts that still overlap, which are 2 and 4. At shift 4 only two products remain:
    // 0.226584 * -0.126969 + 0.745688 * 0.038581, which cancel.
    double sum = 0, sq = 0, s2 = 0, s4 = 0;
    for (int i = 0; i < 6; ++i) {
        // Half a unit of the sixth decimal, so the tap must round to the tabulated value.
        EXPECT_NEAR(c[i], coif1[i], 5e-7) << i;
        sum += c[i];
        sq += double(c[i]) * c[i];
        if (i + 2 < 6) s2 += double(c[i]) * c[i + 2];
        if (i + 4 < 6) s4 += double(c[i]) * c[i + 4];
    }
    EXPECT_NEAR(sum, std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(sq, 1.0, 1e-6);
    EXPECT_NEAR(s2, 0.0, 1e-6);
    EXPECT_NEAR(s4, 0.0, 1e-6);
}

TEST(SeismoWavelets, DerivedFiltersFormAnOrthogonalBank) {
    for (int t = 0; t < CCustomFDWT::kWaveletCount; ++t) {
        SCOPED_TRACE(CCustomFDWT::WaveletName(t));
        COncePacketFDWT w;
        // 64 is even, so one level needs no padding and the code is plain 0.
        ASSERT_EQ(w.Setup(t, 1, true, 64), 0);
        const int n = w.filterLength();
        const float *lo = w.forwardLow(), *hi = w.forwardHigh(), *ilo = w.inverseLow(), *ihi = w.inverseHigh();
        // Haar is scaled differently: the forward pair takes half the sum and half the difference,
        // the inverse adds and subtracts with taps of 1. The reversal rules below would fail for
        // it (0.5 against 1), hence the literal comparison and the continue.
        if (t == 0) {
            const float fl[] = {0.5f, 0.5f}, fh[] = {-0.5f, 0.5f}, il[] = {1, 1}, ih[] = {1, -1};
            ASSERT_EQ(n, 2);
            EXPECT_TRUE(std::equal(fl, fl + 2, lo) && std::equal(fh, fh + 2, hi) && std::equal(il, il + 2, ilo) &&
                        std::equal(ih, ih + 2, ihi));
            continue;
        }
        for (int i = 0; i < n; ++i) {
            // The high-pass is the low-pass reversed with alternating signs; for n = 4, hi is
            // {-lo[3], lo[2], -lo[1], lo[0]}. Only order and sign change, so exact equality holds
            // even in float.
            EXPECT_EQ(hi[n - 1 - i], (i % 2 ? -1.0f : 1.0f) * lo[i]);
            EXPECT_EQ(ilo[i], lo[n - 1 - i]);
            EXPECT_EQ(ihi[i], hi[n - 1 - i]);
        }
        // The high-pass is orthogonal to the low-pass at every even shift.
        for (int s = -n + 2; s < n; s += 2) {
            double dot = 0;
            for (int i = 0; i < n; ++i)
                if (i + s >= 0 && i + s < n) dot += double(lo[i]) * hi[i + s];
            EXPECT_NEAR(dot, 0.0, 1e-6) << "shift " << s;
        }
    }
}

TEST(SeismoWavelets, SetupCodes) {
    struct Case {
        int type, levels, length;
        std::int32_t code;
        int usedType, usedLevels, padded;
    };
    // The last three columns are what Setup settles on. An unknown type falls back to 0, levels
    // are held between 1 and 13 for a nonzero length, and the length is rounded up to a multiple
    // of 2^levels: 1000 at 4 levels becomes 63 * 16 = 1008. A short length does not lower the
    // levels: 100 at 13 levels is padded to 8192.
    const Case cases[] = {
        {30, 4, 1024, FDWT_UNKNOWN_TYPE, 0, 4, 1024},
        {-1, 4, 1024, FDWT_UNKNOWN_TYPE, 0, 4, 1024},
        {2, 4, 1000, FDWT_PADDED, 2, 4, 1008},
        {2, 20, 8192, FDWT_LEVELS_CHANGED, 2, 13, 8192},
        {2, 0, 64, FDWT_LEVELS_CHANGED, 2, 1, 64},
        {2, 1, 63, FDWT_PADDED, 2, 1, 64},
        {2, 4, 0, FDWT_LEVELS_CHANGED, 2, 0, 0},
        {22, 13, 100, FDWT_PADDED, 22, 13, 8192},
        {5, 3, 512, 0, 5, 3, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << ", " << c.levels << " levels, " << c.length);
        COncePacketFDWT w;
        EXPECT_EQ(w.Setup(c.type, c.levels, true, c.length), c.code);
        EXPECT_EQ(w.waveletType(), c.usedType);
        EXPECT_EQ(w.levels(), c.usedLevels);
        EXPECT_EQ(w.paddedLength(), c.padded);
    }
    COncePacketFDWT w;
    ASSERT_EQ(w.Setup(2, 4, true, 1000), FDWT_PADDED);
    // Each level halves the one before, 1008 >> 4 being 63. Index 5 lies past the last level and
    // reports 0.
    const int lengths[] = {1008, 504, 252, 126, 63, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(w.levelLength(k), lengths[k]) << k;
    EXPECT_EQ(w.levelsPossible(), 10);
    // Both halves are split again at each level, so 4 levels end in 2^4 packets.
    EXPECT_EQ(w.packetsAtLastLevel(), 16);

    // Without a length: states only, every level length 0, nothing to transform.
    COncePacketFDWT open;
    EXPECT_GE(open.Setup(3, 5, true, -1), 0);
    EXPECT_EQ(open.levelsPossible(), 13);
    EXPECT_EQ(open.levelLength(0), 0);
    // Only four samples: the two Forward calls that get this array must refuse before reading a
    // block from it.
    const float x[4] = {};
    EXPECT_FALSE(open.Forward(x));
    // A length past the bound is refused with a negative code.
    COncePacketFDWT huge;
    EXPECT_LT(huge.Setup(2, 4, true, CCustomFDWT::kMaxSignal + 1), 0);
    EXPECT_FALSE(huge.Forward(x));
}

TEST(SeismoWavelets, PacketsEqualPywtPeriodization) {
    for (const PacketRef& r : kPacketRefs) {
        SCOPED_TRACE(CCustomFDWT::WaveletName(r.type));
        COncePacketFDWT w;
        // Code 0 also confirms that the length was not padded, which the packet length computed
        // below depends on.
        ASSERT_EQ(w.Setup(r.type, kPacketLevels, true, kPacketLength), 0);
        ASSERT_TRUE(w.Forward(kPacketInput));
        // The packets share the block evenly, and the reference stores them back to back in index
        // order, so a changed packet order fails here. Each packet is measured against its own
        // peak, which keeps weak packets as strictly tested as strong ones.
        const int packets = 1 << kPacketLevels, len = kPacketLength >> kPacketLevels;
        for (int j = 0; j < packets; ++j)
            EXPECT_LT(relDiff(w.packet(kPacketLevels, j), kPacketCoefs + r.first + j * len, len), 2e-5)
                << "packet " << j;
    }
}

TEST(SeismoWavelets, EveryWaveletRebuildsItsInput) {
    const std::vector<float> x = noise(1000, 7);
    for (int t = 0; t < CCustomFDWT::kWaveletCount; ++t) {
        SCOPED_TRACE(CCustomFDWT::WaveletName(t));
        COncePacketFDWT w;
        ASSERT_EQ(w.Setup(t, 4, true, 1000), FDWT_PADDED);
        ASSERT_TRUE(w.Forward(x.data()));
        // Room for the padded length, 1008 at 4 levels. The fill of -9 lies outside the noise's
        // range of -1 to 1, so a sample Inverse failed to write would show up.
        std::vector<float> y(1008, -9.0f);
        ASSERT_TRUE(w.Inverse(y.data(), int(y.size())));
        EXPECT_LT(relDiff(y.data(), x.data(), 1000), 2e-5);
        EXPECT_LT(peak(y.data() + 1000, 8), 2e-5) << "the padding rebuilds to 0";
        // Into the signal buffer itself, after a reset, as the classifier reads it.
        ASSERT_TRUE(w.ResetAll());
        ASSERT_TRUE(w.Forward(x.data()));
        // The output overwrites the block that Forward was given room for, so the comparison needs
        // the separate x.
        ASSERT_TRUE(w.Inverse(w.level0(), w.paddedLength()));
        EXPECT_LT(relDiff(w.level0(), x.data(), 1000), 2e-5);
    }
}

TEST(SeismoWavelets, DenoisingPassEqualsTheReference) {
    const int n = int(std::size(kDenoiseInput));
    COncePacketFDWT w;
    ASSERT_EQ(w.Setup(kDenoiseType, kDenoiseLevels, true, n), 0);
    std::vector<float> y(static_cast<std::size_t>(n));
    // The second pass must meet the same references as the first, which it can only do if ResetAll
    // leaves nothing behind that alters a later block.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(w.Forward(kDenoiseInput));
        // The order is fixed: Forward fills the packets, the thresholds are learned from the quiet
        // start of the block, the packets are cut by them, and only then does Inverse rebuild.
        ASSERT_TRUE(w.ComputeThresholds(kDenoiseQuiet));
        ASSERT_EQ(w.thresholds().size(), std::size(kDenoiseThresholds));
        // The tolerance scales with the reference: a threshold of 0.5 may be off by 0.00005.
        for (std::size_t j = 0; j < w.thresholds().size(); ++j)
            EXPECT_NEAR(w.thresholds()[j], kDenoiseThresholds[j], 1e-4 * kDenoiseThresholds[j]) << j;
        ASSERT_TRUE(w.ZeroBelowThresholds());
        ASSERT_TRUE(w.Inverse(y.data(), n));
        EXPECT_LT(relDiff(y.data(), kDenoiseOutput, n), 1e-4);
        // The next block starts without the history of this one.
        ASSERT_TRUE(w.ResetAll());
    }
}

TEST(SeismoWavelets, AQuietBlockRebuildsToZeros) {
    // Period 64: the quiet first half holds every value the packets take.
    std::vector<float> x(1024);
    const std::vector<float> period = noise(64, 3);
    // 1024 samples are 16 whole periods, so the block also continues itself across its ends. Four
    // levels thin the signal by 16, turning a period into 4 coefficients, and the quiet 512
    // samples cover 32 coefficients of each packet.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = period[i % 64];
    COncePacketFDWT w;
    ASSERT_EQ(w.Setup(3, 4, true, 1024), 0);
    ASSERT_TRUE(w.Forward(x.data()));
    ASSERT_TRUE(w.ComputeThresholds(512));
    ASSERT_TRUE(w.ZeroBelowThresholds());
    std::vector<float> y(1024, 1.0f);
    ASSERT_TRUE(w.Inverse(y.data(), 1024));
    // Exact zero is intended: one surviving coefficient would leave a trace, and y starts at 1 so
    // that an unwritten output fails too.
    EXPECT_EQ(peak(y.data(), 1024), 0.0);
}

TEST(SeismoWavelets, RefusalsLoseNothing) {
    const std::vector<float> x = noise(256, 11);
    COncePacketFDWT w;
    // The fill of 5 lets the all_of check below prove that neither the Inverse before Setup nor
    // the one with too little room wrote anything.
    std::vector<float> y(256, 5.0f);
    EXPECT_FALSE(w.Forward(x.data())) << "before Setup";
    EXPECT_FALSE(w.Inverse(y.data(), 256));
    ASSERT_EQ(w.Setup(2, 3, true, 256), 0);
    ASSERT_TRUE(w.Forward(x.data()));
    EXPECT_FALSE(w.ZeroBelowThresholds()) << "no thresholds yet";
    // With 3 levels a noise length must be at least 2^3 = 8 and below the block's 256. The refused
    // calls do no harm to the packets, as 64 is accepted right after them.
    EXPECT_FALSE(w.ComputeThresholds(0));
    EXPECT_FALSE(w.ComputeThresholds(256)) << "a noise length as long as the block";
    EXPECT_FALSE(w.ComputeThresholds(7)) << "below 2^levels: nothing to learn from";
    EXPECT_TRUE(w.ComputeThresholds(64));
    EXPECT_FALSE(w.Inverse(y.data(), 255)) << "too little room";
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return v == 5.0f; }));
    EXPECT_FALSE(w.Forward(nullptr));

    // The third Setup argument asks for the inverse. Without it Forward and ResetAll work as
    // usual, and only Inverse refuses.
    COncePacketFDWT fwdOnly;
    ASSERT_EQ(fwdOnly.Setup(2, 3, false, 256), 0);
    ASSERT_TRUE(fwdOnly.Forward(x.data()));
    EXPECT_FALSE(fwdOnly.Inverse(y.data(), 256)) << "no inverse wanted";
    EXPECT_TRUE(fwdOnly.ResetAll());
    EXPECT_TRUE(fwdOnly.Forward(x.data()));

    // Packets too short for the filter cannot be rebuilt: refused, not garbage.
    COncePacketFDWT deep;
    // coif5 has 30 taps, while 256 >> 5 leaves 8 coefficients in a last-level packet. Setup and
    // Forward accept this shape, so the refusal comes only from Inverse.
    ASSERT_EQ(deep.Setup(22, 5, true, 256), 0);
    ASSERT_TRUE(deep.Forward(x.data()));
    EXPECT_FALSE(deep.Inverse(y.data(), 256));
}

TEST(SeismoWavelets, ASecondSetupTakesTheNewShape) {
    COncePacketFDWT w;
    ASSERT_EQ(w.Setup(2, 3, true, 256), 0);
    const std::vector<float> a = noise(256, 1);
    ASSERT_TRUE(w.Forward(a.data()));
    const std::vector<float> b = noise(1000, 2);
    // No ResetAll in between: Setup itself has to drop the old filter, history and buffer sizes.
    // Five levels need a multiple of 32, so 1000 becomes 1024.
    ASSERT_EQ(w.Setup(19, 5, true, 1000), FDWT_PADDED);
    EXPECT_EQ(w.filterLength(), 12);
    ASSERT_TRUE(w.Forward(b.data()));
    std::vector<float> y(1024);
    ASSERT_TRUE(w.Inverse(y.data(), 1024));
    EXPECT_LT(relDiff(y.data(), b.data(), 1000), 2e-5);
}

TEST(SeismoWavelets, WaveletStatesStreamAcrossCallsAndRefuseBadArguments) {
    int n = 0;
    const float* lo = CCustomFDWT::WaveletTaps(3, &n); // db3
    // Serves only to derive db3's other three filters; it transforms nothing here.
    COncePacketFDWT bank;
    ASSERT_EQ(bank.Setup(3, 1, true, 64), 0);
    const float* hi = bank.forwardHigh();
    const std::vector<float> x = noise(96, 5);

    // One call over 96 samples equals calls of 40 and 56 (the delay line carries the history).
    IppsWTFwdState_32f *a = nullptr, *b = nullptr;
    ASSERT_EQ(ippsWTFwdInitAlloc_32f(&a, lo, n, -1, hi, n, -1), ippStsNoErr);
    ASSERT_EQ(ippsWTFwdInitAlloc_32f(&b, lo, n, -1, hi, n, -1), ippStsNoErr);
    std::vector<float> l1(48), h1(48), l2(48), h2(48);
    // The length counts outputs per band, half the samples read: 48 consumes 96. The split calls
    // of 20 and 28 therefore read 40 and 56 samples, and the second starts at x + 40 but writes at
    // + 20.
    ASSERT_EQ(ippsWTFwd_32f(x.data(), l1.data(), h1.data(), 48, a), ippStsNoErr);
    ASSERT_EQ(ippsWTFwd_32f(x.data(), l2.data(), h2.data(), 20, b), ippStsNoErr);
    ASSERT_EQ(ippsWTFwd_32f(x.data() + 40, l2.data() + 20, h2.data() + 20, 28, b), ippStsNoErr);
    for (int i = 0; i < 48; ++i) {
        EXPECT_FLOAT_EQ(l1[std::size_t(i)], l2[std::size_t(i)]) << i;
        EXPECT_FLOAT_EQ(h1[std::size_t(i)], h2[std::size_t(i)]) << i;
    }
    // The delay line holds the last L - 2 samples, oldest first.
    std::vector<float> dl(std::size_t(n) - 2), dh(std::size_t(n) - 2);
    ASSERT_EQ(ippsWTFwdGetDlyLine_32f(b, dl.data(), dh.data()), ippStsNoErr);
    EXPECT_TRUE(std::equal(dl.begin(), dl.end(), x.end() - (n - 2)));

    // The inverse streams the same way.
    IppsWTInvState_32f *c = nullptr, *d = nullptr;
    ASSERT_EQ(ippsWTInvInitAlloc_32f(&c, bank.inverseLow(), n, 0, bank.inverseHigh(), n, 0), ippStsNoErr);
    ASSERT_EQ(ippsWTInvInitAlloc_32f(&d, bank.inverseLow(), n, 0, bank.inverseHigh(), n, 0), ippStsNoErr);
    std::vector<float> y1(96), y2(96);
    // Here the length counts coefficient pairs, each giving two samples: 17 pairs fill 34 outputs,
    // so the second call continues at y2 + 34 and its 31 pairs complete the 96.
    ASSERT_EQ(ippsWTInv_32f(l1.data(), h1.data(), 48, y1.data(), c), ippStsNoErr);
    ASSERT_EQ(ippsWTInv_32f(l1.data(), h1.data(), 17, y2.data(), d), ippStsNoErr);
    ASSERT_EQ(ippsWTInv_32f(l1.data() + 17, h1.data() + 17, 31, y2.data() + 34, d), ippStsNoErr);
    for (int i = 0; i < 96; ++i) EXPECT_FLOAT_EQ(y1[std::size_t(i)], y2[std::size_t(i)]) << i;
    // Streamed, the rebuilt signal is the input delayed by L - 2 samples.
    for (int i = n - 2; i < 96; ++i) EXPECT_NEAR(y1[std::size_t(i)], x[std::size_t(i - (n - 2))], 2e-5) << i;

    EXPECT_EQ(ippsWTFwd_32f(x.data(), l1.data(), h1.data(), 0, a), ippStsSizeErr);
    EXPECT_EQ(ippsWTFwd_32f(nullptr, l1.data(), h1.data(), 4, a), ippStsNullPtrErr);
    // A state knows its own kind, so a cast one is rejected. The refused free must leave a intact,
    // since it is properly freed at the end.
    EXPECT_EQ(ippsWTFwd_32f(x.data(), l1.data(), h1.data(), 4, reinterpret_cast<IppsWTFwdState_32f*>(c)),
              ippStsContextMatchErr);
    EXPECT_EQ(ippsWTInvFree_32f(reinterpret_cast<IppsWTInvState_32f*>(a)), ippStsContextMatchErr);
    IppsWTFwdState_32f* none = nullptr;
    // An offset of -1 is valid for the forward transform but not for the inverse, where 0 was used
    // above. A failed init must leave the caller's pointer null.
    EXPECT_EQ(ippsWTFwdInitAlloc_32f(&none, lo, n, -2, hi, n, -1), ippStsBadArgErr);
    EXPECT_EQ(ippsWTFwdInitAlloc_32f(&none, lo, 0, -1, hi, n, -1), ippStsSizeErr);
    EXPECT_EQ(ippsWTFwdInitAlloc_32f(&none, nullptr, n, -1, hi, n, -1), ippStsNullPtrErr);
    IppsWTInvState_32f* noInv = nullptr;
    EXPECT_EQ(ippsWTInvInitAlloc_32f(&noInv, lo, n, -1, hi, n, -1), ippStsBadArgErr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(noInv, nullptr);
    EXPECT_EQ(ippsWTFwdFree_32f(a), ippStsNoErr);
    EXPECT_EQ(ippsWTFwdFree_32f(b), ippStsNoErr);
    EXPECT_EQ(ippsWTInvFree_32f(c), ippStsNoErr);
    EXPECT_EQ(ippsWTInvFree_32f(d), ippStsNoErr);
}
