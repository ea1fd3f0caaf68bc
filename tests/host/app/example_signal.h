#pragma once
// The sampled signal of the arrays and graphs examples: N samples at the rate Fs
// of A·sin(2π·f·t) plus a fixed interference, built of array blocks, and what the
// tests check it against (the signal and the low-pass filter's response).
#include "app_fixture.h"

#include <cmath>
#include <complex>

namespace kuv::test::example {

constexpr int N = 1024;
constexpr double Fs = 2048;   // the spectrum's bins lie Fs / N = 2 Hz apart
constexpr double kInterferenceHz = 700, kInterferenceAmplitude = 0.2;
constexpr double kCutoffHz = 200;
constexpr float kTwoPi = 6.2831855f;

// The slider's pixel of a value (the track runs from 27 to width - 29).
inline int sliderPixel(double v, double from, double to, int width) {
    return int(27 + (width - 56) * (v - from) / (to - from));
}

// The low-pass filter's response at f: a Butterworth of the sixth order (the order a cut-off of
// 200 Hz at 2048 Hz gets) through the bilinear transform, from the poles of the analog prototype.
inline std::complex<double> lowPass(double f) {
    constexpr int order = 6;
    const double w = std::tan(M_PI * f / Fs) / std::tan(M_PI * kCutoffHz / Fs);
    std::complex<double> h = 1;
    for (int k = 1; k <= order; ++k) {
        const std::complex<double> pole = std::polar(1.0, M_PI * (2 * k + order - 1) / (2 * order));
        h *= -pole / (std::complex<double>(0, w) - pole);
    }
    return h;
}

inline double signalAt(int n, double f, double a) {
    const double t = n / Fs;
    return a * std::sin(2 * M_PI * f * t) + kInterferenceAmplitude * std::sin(2 * M_PI * kInterferenceHz * t);
}

// The signal's blocks on the design page, fed by the time array (contacts 2: ones, 3: t) and the
// frequency and amplitude sliders; the record of the block whose contact 3 gives the signal.
inline std::int32_t buildSignal(ExampleTest& t, std::int32_t time, std::int32_t frequency, std::int32_t amplitude) {
    // The sine: magnitudes A and phases 2π f t through the polar-to-Cartesian conversion.
    const std::int32_t omega = t.times("2π·f", {150, 230}, kTwoPi);
    const std::int32_t magnitude = t.withConstant("Амплитуда синуса", {290, 40}, "Умножение", 1);
    const std::int32_t phase = t.withConstant("Фаза синуса", {290, 130}, "Умножение", kTwoPi * 50);
    const std::int32_t sine = t.block("Kuv.ArrayAnalyzerPolarToCart.1", "Синус", {430, 80});
    t.link(frequency, 1, omega, 1);
    t.link(omega, 3, phase, 3);
    t.link(amplitude, 1, magnitude, 3);
    t.link(time, 2, magnitude, 1);
    t.link(time, 3, phase, 1);
    t.link(magnitude, 2, sine, 1);
    t.link(phase, 2, sine, 2);
    // The interference, of fixed frequency and amplitude.
    const std::int32_t interferenceMagnitude =
        t.withConstant("Амплитуда помехи", {290, 230}, "Умножение", float(kInterferenceAmplitude));
    const std::int32_t interferencePhase =
        t.withConstant("Фаза помехи", {290, 320}, "Умножение", kTwoPi * float(kInterferenceHz));
    const std::int32_t interference = t.block("Kuv.ArrayAnalyzerPolarToCart.1", "Помеха", {430, 270});
    t.link(time, 2, interferenceMagnitude, 1);
    t.link(time, 3, interferencePhase, 1);
    t.link(interferenceMagnitude, 2, interference, 1);
    t.link(interferencePhase, 2, interference, 2);
    const std::int32_t sum = t.block("Kuv.ArrayMakerPoly.1", "Сигнал", {560, 170});
    t.set(sum, QStringLiteral("FormType"), Variant(QStringLiteral("Поэлементное сложение")));
    t.link(sine, 4, sum, 1);
    t.link(interference, 4, sum, 2);
    return sum;
}

} // namespace kuv::test::example
