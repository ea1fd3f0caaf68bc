// The FFT plans' wisdom in the user's cache folder: a damaged file is reported
// once and written anew, and what a measurement found is kept there, so that a
// later process plans measured at once. A process of its own: the wisdom is
// read at the first FFT of the process.
#include <KuvIpp.h>

#include <kuv/eventlog.h>

#include <gtest/gtest.h>

#include <fftw3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

QString wisdomFile() { return qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/kuvview/fftw-wisdom-single"); }

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(KuvIppWisdom, DamagedWisdomIsReportedAndReplacedAndMeasuredPlansAreKept) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(wisdomFile()).absolutePath()));
    {
        QFile f(wisdomFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("(fftw-3.3.10 fftwf_wisdom #x0 #x0 #x0 #x0\n  (dft-ct-dit 0 #x40 #x40 #x0 garbage");
    }
    kuv::clearEventLog();
    constexpr int kOrder = 10, kN = 1 << kOrder;
    IppsFFTSpec_C_32fc* spec = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&spec, kOrder, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
    Ipp32fc* in = ippsMalloc_32fc(kN);
    Ipp32fc* out = ippsMalloc_32fc(kN);
    for (int i = 0; i < kN; ++i) in[i] = {float(i % 7), 0};
    ASSERT_EQ(ippsFFTFwd_CToC_32fc(in, out, spec, nullptr), ippStsNoErr);
    const std::vector<Ipp32fc> estimated(out, out + kN);
    // One line for the damaged file, and the file is FFTW's wisdom again.
    const auto records = kuv::eventLogRecords(QStringLiteral("KuvIpp"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kuv::EVENTLOG_WARNING_TYPE);
    EXPECT_TRUE(records[0].strings.join(QLatin1Char(' ')).contains(wisdomFile())) << records[0].strings.join(' ').toStdString();
    const QByteArray replaced = contents(wisdomFile());
    EXPECT_TRUE(replaced.startsWith("(fftw-3.3")) << replaced.toStdString();
    EXPECT_FALSE(replaced.contains("garbage"));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator is not fork-safe: their builds measure no plans";
#endif
    // Used enough to be measured: the measurement's wisdom is in the file.
    for (int k = 0; k < 8; ++k) ASSERT_EQ(ippsFFTFwd_CToC_32fc(in, out, spec, nullptr), ippStsNoErr);
    kuvIppFinishFftPlans();
    EXPECT_EQ(kuv::eventLogRecords(QStringLiteral("KuvIpp")).size(), 1u);
    // A fresh planner that reads the file has the measured plan without measuring.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fftwf_forget_wisdom();
        if (!fftwf_import_wisdom_from_filename(wisdomFile().toLocal8Bit().constData())) _exit(2);
        fftwf_complex* a = fftwf_alloc_complex(kN);
        fftwf_complex* b = fftwf_alloc_complex(kN);
        fftwf_plan p = fftwf_plan_dft_1d(kN, a, b, FFTW_FORWARD, FFTW_PATIENT | FFTW_WISDOM_ONLY);
        _exit(p ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The measured plan gives the estimated plan's results, to rounding.
    ASSERT_EQ(ippsFFTFwd_CToC_32fc(in, out, spec, nullptr), ippStsNoErr);
    for (int k = 0; k < kN; ++k) {
        EXPECT_NEAR(out[k].re, estimated[std::size_t(k)].re, 1e-3) << k;
        EXPECT_NEAR(out[k].im, estimated[std::size_t(k)].im, 1e-3) << k;
    }
    ippsFree(in);
    ippsFree(out);
    ippsFFTFree_C_32fc(spec);
}

TEST(KuvIppWisdom, DoublePrecisionRealPlansAreMeasuredAndKept) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator is not fork-safe: their builds measure no plans";
#endif
    // Any length, not only powers of two.
    constexpr int kN = 1000;
    const KuvIppRealPlan64f* plan = kuvIppRealPlan64f(kN);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(kuvIppRealPlan64f(0), nullptr);
    double* in = fftw_alloc_real(kN);
    fftw_complex* out = fftw_alloc_complex(kN / 2 + 1);
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < kN; ++i) in[i] = std::cos(2 * M_PI * 7 * i / kN) + 0.25;
        kuvIppRealFft64f(plan, in, out);
        // DC n / 4, bin 7 n / 2, every other bin 0.
        ASSERT_NEAR(out[0][0], kN * 0.25, 1e-9);
        ASSERT_NEAR(out[7][0], kN * 0.5, 1e-9);
        for (int k = 1; k <= kN / 2; ++k)
            if (k != 7) ASSERT_NEAR(std::hypot(out[k][0], out[k][1]), 0.0, 1e-9) << k;
    }
    kuvIppFinishFftPlans();
    const QString file = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/kuvview/fftw-wisdom-double");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fftw_forget_wisdom();
        if (!fftw_import_wisdom_from_filename(file.toLocal8Bit().constData())) _exit(2);
        double* a = fftw_alloc_real(kN);
        fftw_complex* b = fftw_alloc_complex(kN / 2 + 1);
        _exit(fftw_plan_dft_r2c_1d(kN, a, b, FFTW_PATIENT | FFTW_WISDOM_ONLY) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    kuvIppRealFft64f(plan, in, out);
    EXPECT_NEAR(out[7][0], kN * 0.5, 1e-9);
    fftw_free(in);
    fftw_free(out);
}

TEST(KuvIppWisdom, DoublePrecisionInverseAndComplexPlansAreMeasuredAndKept) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator is not fork-safe: their builds measure no plans";
#endif
    constexpr int kN = 1000, kBin = 7;
    const KuvIppHalfToRealPlan64f* inverse = kuvIppHalfToRealPlan64f(kN);
    const KuvIppComplexPlan64f* backward = kuvIppComplexPlan64f(kN, 1, 1);
    const KuvIppComplexPlan64f* forward = kuvIppComplexPlan64f(kN, 0, 0);
    ASSERT_NE(inverse, nullptr);
    ASSERT_NE(backward, nullptr);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(kuvIppHalfToRealPlan64f(0), nullptr);
    EXPECT_EQ(kuvIppComplexPlan64f(-1, 1, 1), nullptr);
    double* real = fftw_alloc_real(kN);
    fftw_complex* half = fftw_alloc_complex(kN / 2 + 1);
    fftw_complex* a = fftw_alloc_complex(kN);
    fftw_complex* b = fftw_alloc_complex(kN);
    const auto check = [&] {
        // The half spectrum of cos(2 pi 7 i / n) + 0.25 gives n times that signal.
        for (int k = 0; k <= kN / 2; ++k) half[k][0] = half[k][1] = 0;
        half[0][0] = kN * 0.25;
        half[kBin][0] = kN * 0.5;
        kuvIppHalfToRealFft64f(inverse, half, real);
        for (int i = 0; i < kN; ++i) ASSERT_NEAR(real[i], kN * (std::cos(2 * M_PI * kBin * i / kN) + 0.25), 1e-9) << i;
        // One bin backward in place: exp(+2 pi i 7 j / n); forward again out of place: n in that bin.
        for (int k = 0; k < kN; ++k) a[k][0] = a[k][1] = 0;
        a[kBin][0] = 1;
        kuvIppComplexFft64f(backward, a, a);
        for (int j = 0; j < kN; ++j) {
            ASSERT_NEAR(a[j][0], std::cos(2 * M_PI * kBin * j / kN), 1e-12) << j;
            ASSERT_NEAR(a[j][1], std::sin(2 * M_PI * kBin * j / kN), 1e-12) << j;
        }
        kuvIppComplexFft64f(forward, a, b);
        for (int k = 0; k < kN; ++k) ASSERT_NEAR(std::hypot(b[k][0] - (k == kBin ? kN : 0), b[k][1]), 0.0, 1e-9) << k;
    };
    for (int round = 0; round < 8; ++round) check();
    kuvIppFinishFftPlans();
    check();
    // The measured plans are in the wisdom kept on disk.
    const QString file = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/kuvview/fftw-wisdom-double");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fftw_forget_wisdom();
        if (!fftw_import_wisdom_from_filename(file.toLocal8Bit().constData())) _exit(2);
        fftw_complex* c = fftw_alloc_complex(kN);
        fftw_complex* d = fftw_alloc_complex(kN);
        double* r = fftw_alloc_real(kN);
        const unsigned f = FFTW_PATIENT | FFTW_WISDOM_ONLY;
        if (!fftw_plan_dft_c2r_1d(kN, c, r, f)) _exit(3);
        if (!fftw_plan_dft_1d(kN, c, c, FFTW_BACKWARD, f)) _exit(4);
        _exit(fftw_plan_dft_1d(kN, c, d, FFTW_FORWARD, f) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fftw_free(real);
    fftw_free(half);
    fftw_free(a);
    fftw_free(b);
}

TEST(KuvIppWisdom, ShortSplitPlansAreMeasuredAndKeptForTheirArrayDistances) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator is not fork-safe: their builds measure no plans";
#endif
    // Real and imaginary parts in one block at a distance; out of place the
    // output's parts in another. The block is freed before the measurement
    // runs: the measurement does not need the caller's arrays.
    constexpr int kOrder = 9, kN = 1 << kOrder, kGap = kN + 48;
    struct Case {
        bool inPlace;
        int inOffset, outOffset;  // floats from the block's start
    };
    const Case cases[] = {{false, 0, 4 * kN}, {true, 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inPlace ? "in place" : "out of place");
        kuv::clearEventLog();
        IppsFFTSpec_C_32f* spec = nullptr;
        ASSERT_EQ(ippsFFTInitAlloc_C_32f(&spec, kOrder, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
        float* block = fftwf_alloc_real(8 * kN);
        float *re = block + c.inOffset, *im = re + kGap, *ore = block + c.outOffset, *oim = ore + kGap;
        for (int round = 0; round < 8; ++round) {
            for (int i = 0; i < kN; ++i) {
                re[i] = float(std::cos(2 * M_PI * 5 * i / kN));
                im[i] = float(std::sin(2 * M_PI * 5 * i / kN));
            }
            ASSERT_EQ(c.inPlace ? ippsFFTFwd_CToC_32f_I(re, im, spec, nullptr)
                                : ippsFFTFwd_CToC_32f(re, im, ore, oim, spec, nullptr),
                      ippStsNoErr);
            // exp(2 pi i 5 j / n): n in bin 5 and nothing elsewhere.
            for (int k = 0; k < kN; ++k)
                ASSERT_NEAR(std::hypot(ore[k] - (k == 5 ? kN : 0), oim[k]), 0.0, 2e-3) << k;
        }
        const std::uintptr_t at[4] = {reinterpret_cast<std::uintptr_t>(re), reinterpret_cast<std::uintptr_t>(im),
                                      reinterpret_cast<std::uintptr_t>(ore), reinterpret_cast<std::uintptr_t>(oim)};
        fftwf_free(block);
        kuvIppFinishFftPlans();
        EXPECT_TRUE(kuv::eventLogRecords(QStringLiteral("KuvIpp")).empty());
        // A fresh planner reading the file plans the same distances measured at once.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            fftwf_forget_wisdom();
            if (!fftwf_import_wisdom_from_filename(wisdomFile().toLocal8Bit().constData())) _exit(2);
            float* p[4];
            for (int i = 0; i < 4; ++i) p[i] = reinterpret_cast<float*>(at[i]);  // planned on, never touched
            fftwf_iodim dim{kN, 1, 1};
            _exit(fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, p[0], p[1], p[2], p[3], FFTW_PATIENT | FFTW_WISDOM_ONLY)
                      ? 0
                      : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ippsFFTFree_C_32f(spec);
    }
}
