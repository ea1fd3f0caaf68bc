// The cross-spectrum program's estimate and arrays against numpy/scipy
// vectors, and the text of its result file.
#include "../cross_spectrum_vectors.h"

#include <CrossSpectrum.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

namespace cs = kuv::unit::cross;
namespace cv = cross_spectrum_vectors;

namespace {

// Within rel of the array's largest magnitude; bins in skip are not compared.
void expectArray(const std::vector<float>& got, const double* want, std::size_t n, double rel, const char* what,
                 const std::vector<bool>& skip = {}) {
    ASSERT_EQ(got.size(), n) << what;
    double scale = 0;
    for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(want[i]));
    for (std::size_t i = 0; i < n; ++i) {
        if (!skip.empty() && skip[i]) continue;
        ASSERT_NEAR(got[i], want[i], rel * scale + 2e-7 * std::fabs(want[i]) + 1e-30) << what << " at bin " << i;
    }
}

} // namespace

TEST(CrossSpectrum, ArraysMatchScipyCsdAndCoherence) {
    for (const cv::Case& c : cv::kCases) {
        SCOPED_TRACE("segment " + std::to_string(c.nperseg) + " window " + std::to_string(c.window) +
                     " processing " + std::to_string(c.processing));
        const cs::Spectra s =
            cs::estimate(cv::kX, cv::kY, cv::kN, cv::kFs, c.nperseg, kuv::unit::spectral::windowFromIndex(c.window));
        ASSERT_EQ(s.frequencies.size(), c.bins);
        EXPECT_EQ(s.segments, (cv::kN - c.nperseg) / (c.nperseg - c.nperseg / 2) + 1);
        // Phase and the ratios are compared where the powers are not vanishing
        // (a boxcar's DC bin is 0 after the detrend: the program answers 0 there).
        std::vector<bool> weak(c.bins, false);
        double peak = 0;
        for (std::size_t i = 0; i < c.bins; ++i) peak = std::max(peak, c.abs[i]);
        for (std::size_t i = 0; i < c.bins; ++i)
            weak[i] = s.pxx[i] <= 1e-20 || s.pyy[i] <= 1e-20 || c.abs[i] < 1e-9 * peak;
        const auto kind = [&](int k, bool selfNoise = false) { return cs::kindArray(s, k, c.processing, selfNoise); };
        expectArray(kind(0), c.freq, c.bins, 1e-12, "frequencies");
        expectArray(kind(1), c.abs, c.bins, 1e-6, "|Pxy|");
        expectArray(kind(2), c.re, c.bins, 1e-6, "Re Pxy");
        expectArray(kind(3), c.im, c.bins, 1e-6, "Im Pxy");
        expectArray(kind(4), c.phase, c.bins, 1e-5, "phase", weak);
        expectArray(kind(5), c.coherence, c.bins, 1e-5, "coherence", weak);
        expectArray(kind(5, true), c.selfNoise, c.bins, 1e-5, "self-noise", weak);
        expectArray(kind(6), c.reH, c.bins, 1e-5, "Re H12", weak);
        expectArray(kind(7), c.imH, c.bins, 1e-5, "Im H12", weak);
    }
}

TEST(CrossSpectrum, TheTransferFunctionAndCoherenceShowTheLink) {
    // y is x's 50 Hz tone doubled and 30 degrees ahead: H12 = 2 at +30 degrees there.
    const cs::Spectra s = cs::estimate(cv::kX, cv::kY, cv::kN, cv::kFs, 200, kuv::unit::spectral::Window::Hann);
    ASSERT_EQ(s.frequencies.size(), 101u);
    const std::size_t bin = 10;   // 5 Hz bins
    const std::vector<float> re = cs::kindArray(s, 6, 2, false), im = cs::kindArray(s, 7, 2, false);
    EXPECT_NEAR(std::hypot(re[bin], im[bin]), 2.0, 0.05);
    EXPECT_NEAR(cs::kindArray(s, 4, 2, false)[bin], 30.0, 2.0);
    EXPECT_GT(cs::kindArray(s, 5, 2, false)[bin], 0.99);
    EXPECT_LT(cs::kindArray(s, 5, 2, false)[24], 0.5) << "the 120 Hz tone is in x only";
}

TEST(CrossSpectrum, TooFewSamplesOrAnUnknownKindGiveNothing) {
    EXPECT_TRUE(cs::estimate(cv::kX, cv::kY, 100, cv::kFs, 128, kuv::unit::spectral::Window::Hann).empty());
    EXPECT_TRUE(cs::estimate(nullptr, cv::kY, cv::kN, cv::kFs, 128, kuv::unit::spectral::Window::Hann).empty());
    EXPECT_TRUE(cs::estimate(cv::kX, cv::kY, cv::kN, 0.0, 128, kuv::unit::spectral::Window::Hann).empty());
    const cs::Spectra s = cs::estimate(cv::kX, cv::kY, cv::kN, cv::kFs, 128, kuv::unit::spectral::Window::Hann);
    EXPECT_TRUE(cs::kindArray(s, 8, 2, false).empty());
    EXPECT_TRUE(cs::kindArray(s, -1, 2, false).empty());
    EXPECT_EQ(cs::kindArray(s, 1, 99, false), cs::kindArray(s, 1, 2, false)) << "an unknown processing is none";
}

TEST(CrossSpectrum, TheResultFileHasTheCommonLayout) {
    std::vector<std::vector<float>> arrays(8);
    arrays[0] = {0.0f, 10.0f, 20.0f};
    arrays[1] = {1.0f, 2.0f, 3.5f};
    arrays[5] = {0.25f, 0.5f, 1.0f};
    arrays[6] = {9.0f};   // of another length: left out
    const QByteArray bytes = cs::resultText(arrays, 500.0);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("Взаимный узкополосный спектр"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("Частотный диапазон - от 0Гц до 500.000000Гц"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Дата:   \\d\\d-\\d\\d-\\d{4}$")).match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Время:  [ \\d]\\d:\\d\\d:\\d\\d$")).match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_EQ(lines[5], QStringLiteral("Частота, Гц\tСпектр\tКоэф."));
    EXPECT_EQ(lines[6], QStringLiteral("0.000000\t1.000000\t0.250000"));
    EXPECT_EQ(lines[8], QStringLiteral("20.000000\t3.500000\t1.000000"));
    EXPECT_EQ(lines[9], QString()) << "the last line ends with a line feed";
}
