/*
 * Estimates power, cross and coherence spectra of sampled signals by Welch's method and shapes the
 * results for display. The welch and csd calls run through averageSegments, which cuts the input
 * into overlapping segments and hands them to a Periodogram; that one removes the mean if asked,
 * applies the window, runs RealFft and scales the bins. FFT plans and windows are shared by the
 * whole process through two caches, each behind its own mutex, while the work arrays belong to a
 * single RealFft. The functions after coherence work on finished spectra: units, averaging,
 * decibels, integration and smoothing.
 */
#include <Spectral.h>

#include <KuvIpp.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace kuv::unit::spectral {

namespace {

constexpr double kPi = std::numbers::pi;

// Symmetric generalised cosine window of m points (scipy.signal.windows.general_cosine).
std::vector<double> generalCosine(std::size_t m, std::initializer_list<double> a) {
    std::vector<double> w(m, 0.0);
    if (m == 1) {
        w[0] = 1.0;
        return w;
    }
    for (std::size_t i = 0; i < m; ++i) {
        // The angle runs from -pi to pi instead of 0 to 2 pi, which flips the sign of the odd
        // cosine terms and lets the coefficient lists be all positive. With m = 5 and {0.5, 0.5}
        // the points are 0, 0.5, 1, 0.5, 0. The case m = 1 is answered above because m - 1 is the
        // divisor here.
        const double fac = -kPi + 2.0 * kPi * double(i) / double(m - 1);
        double s = 0;
        int k = 0;
        for (double ak : a) s += ak * std::cos(double(k++) * fac);
        w[i] = s;
    }
    return w;
}

std::vector<double> symmetricWindow(Window kind, std::size_t m) {
    switch (kind) {
    case Window::Rectangular: return std::vector<double>(m, 1.0);
    case Window::Hann:
    case Window::Hanning: return generalCosine(m, {0.5, 0.5});
    case Window::Hamming: return generalCosine(m, {0.54, 0.46});
    case Window::Blackman: return generalCosine(m, {0.42, 0.50, 0.08});
    case Window::Bartlett: {
        std::vector<double> w(m, 1.0);
        if (m == 1) return w;
        const double h = double(m - 1);
        for (std::size_t i = 0; i < m; ++i) {
            const double n = double(i);
            w[i] = n <= h / 2.0 ? 2.0 * n / h : 2.0 - 2.0 * n / h;
        }
        return w;
    }
    case Window::Kaiser: {
        std::vector<double> w(m, 1.0);
        if (m == 1) return w;
        const double alpha = double(m - 1) / 2.0;
        const double den = std::cyl_bessel_i(0.0, kKaiserBeta);
        for (std::size_t i = 0; i < m; ++i) {
            // r runs from -1 to 1. Rounding could bring 1 - r * r just under zero, and the max
            // keeps the square root from making NaN of it.
            const double r = (double(i) - alpha) / alpha;
            w[i] = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / den;
        }
        return w;
    }
    // The terms 1, 1.5, 0.6 and 0.1 add up to 3.2, so the division puts the peak at 1.
    case Window::RifeVincent4: return generalCosine(m, {1.0 / 3.2, 1.5 / 3.2, 0.6 / 3.2, 0.1 / 3.2});
    case Window::BlackmanHarris3: return generalCosine(m, {0.42323, 0.49755, 0.07922});
    case Window::BlackmanHarris4: return generalCosine(m, {0.35875, 0.48829, 0.14128, 0.01168});
    case Window::Nuttall: return generalCosine(m, {0.355768, 0.487396, 0.144232, 0.012604});
    case Window::BlackmanNuttall: return generalCosine(m, {0.3635819, 0.4891775, 0.1365995, 0.0106411});
    case Window::FlatTop:
        return generalCosine(m, {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368});
    }
    return std::vector<double>(m, 1.0);
}

// The signal library's plans by size (estimated at once, measured in the
// background after a few uses; they live as long as the process).
std::mutex& planMutex() {
    static std::mutex m;
    return m;
}
std::map<std::size_t, const KuvIppRealPlan64f*>& planCache() {
    static std::map<std::size_t, const KuvIppRealPlan64f*> plans;
    return plans;
}

// The mutex is held while a plan is made, so two threads asking for the same new size get one
// plan. A failed plan is not stored, and the next call for that size tries again.
const KuvIppRealPlan64f* cachedPlan(std::size_t n) {
    std::lock_guard lock(planMutex());
    auto& cache = planCache();
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    const KuvIppRealPlan64f* p = kuvIppRealPlan64f(int(n));
    if (!p) throw std::runtime_error("FFTW plan failed");
    cache.emplace(n, p);
    return p;
}

// Windows by kind and size, so that repeated spectra do not compute their cosines again.
std::shared_ptr<const std::vector<double>> cachedWindow(Window w, std::size_t n) {
    static std::mutex lock;
    static std::map<std::pair<std::int32_t, std::size_t>, std::shared_ptr<const std::vector<double>>> cache;
    const std::pair<std::int32_t, std::size_t> key{std::int32_t(w), n};
    std::lock_guard guard(lock);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // The cache is emptied as a whole when a 33rd window would come in. Holders of a shared_ptr
    // keep their window alive through that.
    if (cache.size() >= 32) cache.clear();
    auto made = std::make_shared<const std::vector<double>>(makeWindow(w, n));
    cache.emplace(key, made);
    return made;
}

void checkOptions(const WelchOptions& o) {
    // The overlap must stay below the segment length, because segmentCount() divides by their
    // difference.
    if (o.nperseg == 0 || o.noverlap >= o.nperseg || o.nperseg > (std::size_t(1) << 28))
        throw std::invalid_argument("bad Welch segment");
}

std::size_t segmentCount(std::size_t n, const WelchOptions& o) {
    if (n < o.nperseg) return 0;
    // Only whole segments count; a shorter tail is left out. For n = 1000, nperseg = 256 and
    // noverlap = 128 the step is 128 and 744 / 128 + 1 gives 6 segments, the last of which ends
    // before sample 896.
    const std::size_t step = o.nperseg - o.noverlap;
    return (n - o.nperseg) / step + 1;
}

} // namespace

Window windowFromIndex(std::int32_t index) {
    return index >= 0 && index < kWindowCount ? static_cast<Window>(index) : Window::Hann;
}

// Hanning is the one kind made symmetric; Hann and the rest are periodic. For n = 4 Hann gives 0,
// 0.5, 1, 0.5 and Hanning gives 0, 0.75, 0.75, 0.
std::vector<double> makeWindow(Window w, std::size_t n) {
    if (n == 0) return {};
    if (n == 1) return {1.0};
    if (w == Window::Hanning) return symmetricWindow(w, n);
    // Periodic form: the symmetric window of n + 1 points without its last.
    std::vector<double> s = symmetricWindow(w, n + 1);
    s.pop_back();
    return s;
}

WindowCorrection windowCorrection(const std::vector<double>& w) {
    WindowCorrection c;
    for (double v : w) {
        c.sum += v;
        c.sumSquares += v * v;
    }
    const double n = double(w.size());
    if (w.empty() || c.sum == 0 || c.sumSquares == 0) return c;
    c.coherentGain = c.sum / n;
    c.enbwBins = n * c.sumSquares / (c.sum * c.sum);
    c.amplitude = n / c.sum;
    c.energy = std::sqrt(n / c.sumSquares);
    return c;
}

std::vector<double> rfftFrequencies(std::size_t n, double fs) {
    std::vector<double> f(n / 2 + 1);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = double(i) * fs / double(n);
    return f;
}

RealFft::RealFft(std::size_t n) : n_(n) {
    if (n == 0 || n > (std::size_t(1) << 28)) throw std::invalid_argument("bad FFT size");
    in_ = fftw_alloc_real(n);
    out_ = fftw_alloc_complex(n / 2 + 1);
    if (!in_ || !out_) {
        fftw_free(in_);
        fftw_free(out_);
        throw std::bad_alloc();
    }
    plan_ = cachedPlan(n);
}

// The plan is left alone: it belongs to the shared cache, and other objects of the same size may
// be using it.
RealFft::~RealFft() {
    fftw_free(in_);
    fftw_free(out_);
}

// Needs size() samples at in and room for bins() values at out. Arrays aligned as the plan expects
// are used directly; others are copied through in_ and out_, which overwrites what those held.
void RealFft::forward(const double* in, std::complex<double>* out) {
    auto* o = reinterpret_cast<fftw_complex*>(out);
    auto* i = const_cast<double*>(in);
    const auto* plan = static_cast<const KuvIppRealPlan64f*>(plan_);
    // The plan was made on fftw_malloc'd arrays; other arrays go through the scratch.
    if (fftw_alignment_of(i) == 0 && fftw_alignment_of(reinterpret_cast<double*>(o)) == 0) {
        kuvIppRealFft64f(plan, i, o);
        return;
    }
    std::memcpy(in_, in, n_ * sizeof(double));
    kuvIppRealFft64f(plan, in_, out_);
    std::memcpy(out, out_, bins() * sizeof(fftw_complex));
}

void RealFft::execute() { kuvIppRealFft64f(static_cast<const KuvIppRealPlan64f*>(plan_), in_, out_); }

std::size_t cachedPlanCount() {
    std::lock_guard lock(planMutex());
    return planCache().size();
}

// corr_ is computed from window_, and members are initialised in the order the class declares
// them, so window_ has to be declared before corr_.
Periodogram::Periodogram(std::size_t nperseg, Window w, double fs, Scaling scaling, Detrend detrend)
    : fft_(nperseg), window_(*cachedWindow(w, nperseg)), corr_(windowCorrection(window_)), fs_(fs),
      detrend_(detrend), spec_(nperseg / 2 + 1) {
    // Written as !(fs > 0) so that NaN is refused too. A two-point Hanning window is all zeros and
    // also ends here, since its sums are divisors below.
    if (!(fs > 0) || corr_.sumSquares == 0) throw std::invalid_argument("bad periodogram");
    scale_ = scaling == Scaling::Density ? 1.0 / (fs * corr_.sumSquares) : 1.0 / (corr_.sum * corr_.sum);
}

// Returns a pointer into the FFT's own output, valid until the next transform() on this object.
// The mean is removed before the window is applied, so that an offset does not leak into the low
// bins.
const std::complex<double>* Periodogram::transform(const double* segment) {
    const std::size_t n = fft_.size();
    double mean = 0;
    if (detrend_ == Detrend::Constant) {
        for (std::size_t i = 0; i < n; ++i) mean += segment[i];
        mean /= double(n);
    }
    double* in = fft_.input();
    for (std::size_t i = 0; i < n; ++i) in[i] = (segment[i] - mean) * window_[i];
    fft_.execute();
    return fft_.output();
}

void Periodogram::power(const double* segment, double* out) {
    const std::complex<double>* x = transform(segment);
    const std::size_t b = bins();
    // Bins between 0 and half the sampling rate stand for a positive and a negative frequency and
    // are doubled; bin 0 and, for an even size, the last bin have no twin. Size 8 has 5 bins, size
    // 7 has 4, and both double bins 1 to 3. In the squared-sum scaling a sine of amplitude 2
    // centred on such a bin gives 1, doubled to 2, its mean square.
    const std::size_t last = fft_.size() % 2 == 0 ? b - 1 : b;
    for (std::size_t k = 0; k < b; ++k) {
        const double p = std::norm(x[k]) * scale_;
        out[k] = k >= 1 && k < last ? 2.0 * p : p;
    }
}

void Periodogram::cross(const double* x, const double* y, std::complex<double>* out) {
    const std::complex<double>* fx = transform(x);
    // Copied because the second transform() writes over the output fx points to. The conjugate
    // below is on x, so the phase is that of y relative to x, and a small lag of y gives a
    // negative angle.
    std::copy(fx, fx + bins(), spec_.begin());
    const std::complex<double>* fy = transform(y);
    const std::size_t b = bins();
    const std::size_t last = fft_.size() % 2 == 0 ? b - 1 : b;
    for (std::size_t k = 0; k < b; ++k) {
        const std::complex<double> p = std::conj(spec_[k]) * fy[k] * scale_;
        out[k] = k >= 1 && k < last ? 2.0 * p : p;
    }
}

namespace {

// The mean over the Welch segments of what `segment` makes of each one (from
// its first sample's offset), a value a bin.
template <class Result, class Segment>
Result averageSegments(std::size_t n, double fs, const WelchOptions& o, Segment segment) {
    checkOptions(o);
    Result r;
    const std::size_t segs = segmentCount(n, o);
    // Input shorter than one segment gives an empty result, not an exception.
    if (segs == 0) return r;
    Periodogram pg(o.nperseg, o.window, fs, o.scaling, o.detrend);
    r.frequencies = rfftFrequencies(o.nperseg, fs);
    using Value = typename decltype(r.values)::value_type;
    r.values.assign(pg.bins(), Value(0.0));
    std::vector<Value> one(pg.bins());
    const std::size_t step = o.nperseg - o.noverlap;
    for (std::size_t s = 0; s < segs; ++s) {
        segment(pg, s * step, one.data());
        for (std::size_t k = 0; k < one.size(); ++k) r.values[k] += one[k];
    }
    for (auto& v : r.values) v /= double(segs);
    return r;
}

} // namespace

Spectrum welch(const double* x, std::size_t n, double fs, const WelchOptions& o) {
    return averageSegments<Spectrum>(n, fs, o,
                                     [x](Periodogram& pg, std::size_t at, double* out) { pg.power(x + at, out); });
}

Spectrum welch(const float* x, std::size_t n, double fs, const WelchOptions& o) {
    std::vector<double> d(x, x + n);
    return welch(d.data(), n, fs, o);
}

CrossSpectrum csd(const double* x, const double* y, std::size_t n, double fs, const WelchOptions& o) {
    return averageSegments<CrossSpectrum>(n, fs, o, [x, y](Periodogram& pg, std::size_t at, std::complex<double>* out) {
        pg.cross(x + at, y + at, out);
    });
}

// The scaling cancels out, so values run from 0 to 1. The averaging gives them their meaning: with
// a single segment, a bin with power in both signals comes out as 1 whatever the input. A bin
// without power in one of them reads 0.
Spectrum coherence(const double* x, const double* y, std::size_t n, double fs, const WelchOptions& o) {
    const Spectrum pxx = welch(x, n, fs, o);
    const Spectrum pyy = welch(y, n, fs, o);
    const CrossSpectrum pxy = csd(x, y, n, fs, o);
    Spectrum r;
    r.frequencies = pxx.frequencies;
    r.values.resize(pxx.values.size());
    for (std::size_t k = 0; k < r.values.size(); ++k) {
        const double d = pxx.values[k] * pyy.values[k];
        r.values[k] = d > 0 ? std::norm(pxy.values[k]) / d : 0.0;
    }
    return r;
}

void presentPower(std::vector<double>& power, CalcType type, const WindowCorrection& c, double fs,
                  std::size_t nfft) {
    switch (type) {
    case CalcType::Power: return;
    case CalcType::Density: {
        // Expects power in the squared-sum scaling; dividing by the noise bandwidth in hertz turns
        // it into density. Sum 2, sumSquares 1.5 and fs = 1000 give 1000 * 1.5 / 4 = 375 Hz.
        const double enbwHz = c.sum != 0 ? fs * c.sumSquares / (c.sum * c.sum) : 0.0;
        for (double& v : power) v = enbwHz > 0 ? v / enbwHz : 0.0;
        return;
    }
    case CalcType::Rms:
        for (double& v : power) v = std::sqrt(std::max(0.0, v));
        return;
    case CalcType::Peak: {
        // Follows the doubling in Periodogram::power(): a doubled bin with power 2 has rms 1.41
        // and peak 2, while the others have peak equal to rms. Sizes 8 and 9 both have 5 bins, so
        // nfft is needed to tell them apart.
        const std::size_t last = nfft % 2 == 0 && !power.empty() ? power.size() - 1 : power.size();
        for (std::size_t k = 0; k < power.size(); ++k) {
            const double r = std::sqrt(std::max(0.0, power[k]));
            power[k] = k >= 1 && k < last ? std::numbers::sqrt2 * r : r;
        }
        return;
    }
    }
}

Averager::Averager(Averaging kind, double depth) : kind_(kind), depth_(depth >= 1.0 ? depth : 1.0) {}

void Averager::reset() {
    value_.clear();
    count_ = 0;
}

// The first spectrum, or one of another size, starts the average afresh. After 4, a value of 8
// gives 6 in linear averaging (weight 1 / 2) and 5 in the other branch at depth 4.
void Averager::add(const std::vector<double>& x) {
    if (count_ == 0 || value_.size() != x.size()) {
        value_ = x;
        count_ = 1;
        return;
    }
    ++count_;
    const double a = kind_ == Averaging::Linear ? 1.0 / double(count_) : 1.0 / depth_;
    for (std::size_t k = 0; k < x.size(); ++k) value_[k] += (x[k] - value_[k]) * a;
}

void runningMax(std::vector<double>& acc, const std::vector<double>& x) {
    if (acc.size() != x.size()) {
        acc = x;
        return;
    }
    for (std::size_t k = 0; k < x.size(); ++k) acc[k] = std::max(acc[k], x[k]);
}

// Zero, negative and non-finite values land on kDbFloor. A value of 100 against reference 1 is 20
// dB as power and 40 dB as amplitude.
void toDb(std::vector<double>& v, bool powerLike, double reference) {
    const double m = powerLike ? 10.0 : 20.0;
    const double ref = reference > 0 ? reference : 1.0;
    for (double& x : v) {
        const double r = x / ref;
        x = r > 0 && std::isfinite(r) ? std::max(kDbFloor, m * std::log10(r)) : kDbFloor;
    }
}

// Positive orders differentiate, negative ones integrate, and power takes twice the exponent: at
// 50 Hz order 1 multiplies amplitudes by 314.16 and powers by about 98696. Bin 0 becomes zero, as
// integration would divide by zero there; order 0 returns early and leaves it as it is.
void integrateDifferentiate(std::vector<double>& v, const std::vector<double>& frequencies, int order,
                            bool powerLike) {
    if (order == 0) return;
    order = std::clamp(order, -2, 2);
    const int e = powerLike ? 2 * order : order;
    for (std::size_t k = 0; k < v.size() && k < frequencies.size(); ++k) {
        const double w = 2.0 * kPi * frequencies[k];
        v[k] = w > 0 ? v[k] * std::pow(w, double(e)) : 0.0;
    }
}

// An even kernel grows by one to have a middle. Places beyond the ends count as 0, so {5, 1, 9}
// with kernel 3 becomes {1, 5, 1}.
std::vector<double> medianFilter(const std::vector<double>& v, std::size_t kernel) {
    if (kernel < 1) kernel = 1;
    if (kernel % 2 == 0) ++kernel;
    const std::ptrdiff_t h = std::ptrdiff_t(kernel / 2);
    const std::ptrdiff_t n = std::ptrdiff_t(v.size());
    std::vector<double> out(v.size());
    std::vector<double> win(kernel);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        for (std::ptrdiff_t j = -h; j <= h; ++j) {
            const std::ptrdiff_t p = i + j;
            win[std::size_t(j + h)] = p >= 0 && p < n ? v[std::size_t(p)] : 0.0;
        }
        std::nth_element(win.begin(), win.begin() + h, win.end());
        out[std::size_t(i)] = win[std::size_t(h)];
    }
    return out;
}

} // namespace kuv::unit::spectral
