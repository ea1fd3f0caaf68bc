#pragma once
// Spectral tools of the simulated spectrum programs: the analyzer windows,
// window corrections, one-sided Welch spectra (density, power, RMS, peak),
// cross-spectra and coherence, running averages, dB scale, integration and
// differentiation in the frequency domain and a median filter. The transforms
// are FFTW's real-to-complex DFT in double precision with the signal library's
// plans per size (estimated at once, measured in the background after a few
// uses; executing a plan is thread-safe).
//
// The one-sided spectra follow scipy.signal's conventions: every bin except
// DC and (for an even segment) Nyquist is doubled; "density" divides by
// fs * sum(w^2), "spectrum" by sum(w)^2.
#include <kuv/types.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kuv::unit::spectral {

// The analyzer's windows in the order of its window choice. Periodic (DFT-even)
// forms as scipy.signal.get_window(name, n) gives them unless said:
//  0 Rectangular      boxcar
//  1 Hann             hann (periodic)
//  2 Hanning          hann(n, sym=False) is Hann; this is the symmetric Hann, hann(n, sym=True)
//  3 Hamming          hamming
//  4 Blackman         blackman
//  5 Bartlett         bartlett
//  6 Kaiser           ('kaiser', kKaiserBeta)
//  7 RifeVincent4     Rife-Vincent class I with 4 terms: general_cosine [1, 3/2, 3/5, 1/10] / 3.2
//  8 BlackmanHarris3  3-term Blackman-Harris (-67 dB): general_cosine [0.42323, 0.49755, 0.07922]
//  9 BlackmanHarris4  blackmanharris (4-term, -92 dB)
// 10 Nuttall          Nuttall's 4-term window with continuous first derivative:
//                     general_cosine [0.355768, 0.487396, 0.144232, 0.012604]
// 11 BlackmanNuttall  nuttall (scipy's: [0.3635819, 0.4891775, 0.1365995, 0.0106411])
// 12 FlatTop          flattop
enum class Window : std::int32_t {
    Rectangular = 0,
    Hann,
    Hanning,
    Hamming,
    Blackman,
    Bartlett,
    Kaiser,
    RifeVincent4,
    BlackmanHarris3,
    BlackmanHarris4,
    Nuttall,
    BlackmanNuttall,
    FlatTop,
};
constexpr std::int32_t kWindowCount = 13;
constexpr double kKaiserBeta = 6.0;

// The window of the choice index; an index outside 0..12 gives Hann.
KUV_API Window windowFromIndex(std::int32_t index);
KUV_API std::vector<double> makeWindow(Window w, std::size_t n);

struct WindowCorrection {
    double sum = 0;          // S1 = sum(w)
    double sumSquares = 0;   // S2 = sum(w^2)
    double coherentGain = 0; // S1 / n
    double enbwBins = 0;     // n * S2 / S1^2 (equivalent noise bandwidth in bins)
    double amplitude = 0;    // n / S1: corrects a tone's amplitude
    double energy = 0;       // sqrt(n / S2): corrects broadband RMS
};
KUV_API WindowCorrection windowCorrection(const std::vector<double>& w);

// Frequencies of the one-sided spectrum of an n-point transform (numpy.fft.rfftfreq).
KUV_API std::vector<double> rfftFrequencies(std::size_t n, double fs);

// A real-to-complex transform of one size through a cached FFTW plan.
// forward() writes n/2 + 1 bins; the buffers need not be aligned.
class KUV_API RealFft {
public:
    explicit RealFft(std::size_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return n_; }
    std::size_t bins() const { return n_ / 2 + 1; }
    void forward(const double* in, std::complex<double>* out);
    // The transform of the plan's own aligned buffers: fill input(), execute(), read output().
    double* input() { return in_; }
    const std::complex<double>* output() const { return static_cast<const std::complex<double>*>(out_); }
    void execute();

private:
    std::size_t n_;
    const void* plan_;  // the signal library's plan, kept for the process
    double* in_;  // aligned scratch
    void* out_;   // aligned fftw_complex scratch
};

// Number of plans in the cache (for tests and benchmarks).
KUV_API std::size_t cachedPlanCount();

enum class Scaling : std::int32_t { Density = 0, Spectrum = 1 };
enum class Detrend : std::int32_t { None = 0, Constant = 1 };

struct WelchOptions {
    std::size_t nperseg = 256;
    std::size_t noverlap = 128; // must be < nperseg
    Window window = Window::Hann;
    Scaling scaling = Scaling::Density;
    Detrend detrend = Detrend::Constant;
};

struct Spectrum {
    std::vector<double> frequencies;
    std::vector<double> values;
};
struct CrossSpectrum {
    std::vector<double> frequencies;
    std::vector<std::complex<double>> values;
};

// scipy.signal.welch(x, fs, window, nperseg, noverlap, detrend, scaling=..., average='mean').
// Only full segments are used; fewer than nperseg samples give empty results.
KUV_API Spectrum welch(const double* x, std::size_t n, double fs, const WelchOptions& o);
KUV_API Spectrum welch(const float* x, std::size_t n, double fs, const WelchOptions& o);
// scipy.signal.csd(x, y, ...): conj(X) * Y, one-sided.
KUV_API CrossSpectrum csd(const double* x, const double* y, std::size_t n, double fs, const WelchOptions& o);
// scipy.signal.coherence(x, y, ...) = |Pxy|^2 / (Pxx * Pyy); 0 where a power is 0.
KUV_API Spectrum coherence(const double* x, const double* y, std::size_t n, double fs, const WelchOptions& o);

// One segment's periodograms with a fixed window and scaling; the building
// block of the running spectra. The segment is nperseg samples.
class KUV_API Periodogram {
public:
    Periodogram(std::size_t nperseg, Window w, double fs, Scaling scaling, Detrend detrend);
    std::size_t size() const { return fft_.size(); }
    std::size_t bins() const { return fft_.bins(); }
    double fs() const { return fs_; }
    const WindowCorrection& correction() const { return corr_; }
    // One-sided auto spectrum of one segment into out (bins() values).
    void power(const double* segment, double* out);
    // One-sided cross spectrum conj(X) * Y of one segment pair.
    void cross(const double* x, const double* y, std::complex<double>* out);

private:
    // The windowed segment's transform, in the transform's own output.
    const std::complex<double>* transform(const double* segment);
    RealFft fft_;
    std::vector<double> window_;
    WindowCorrection corr_;
    double fs_;
    double scale_;
    Detrend detrend_;
    std::vector<std::complex<double>> spec_;
};

// The analyzer's presentations of a one-sided power spectrum (Scaling::Spectrum).
enum class CalcType : std::int32_t { Density = 0, Power = 1, Rms = 2, Peak = 3 };
// Density divides by the window's noise bandwidth fs * S2 / S1^2; RMS is the
// square root; peak is sqrt(2) * RMS except at DC and an even transform's Nyquist.
KUV_API void presentPower(std::vector<double>& power, CalcType type, const WindowCorrection& c, double fs,
                          std::size_t nfft);
// Whether values of this presentation are power-like (10 log10) or amplitude-like (20 log10).
inline bool isPowerLike(CalcType t) { return t == CalcType::Density || t == CalcType::Power; }

// Running averages of spectra of one length.
enum class Averaging : std::int32_t { Linear = 0, Exponential = 1 };
class KUV_API Averager {
public:
    // Exponential: y += (x - y) / depth after the first (which is taken as is);
    // linear: the running mean of everything added.
    Averager(Averaging kind = Averaging::Linear, double depth = 1.0);
    void reset();
    void add(const std::vector<double>& x);
    const std::vector<double>& value() const { return value_; }
    std::size_t count() const { return count_; }

private:
    Averaging kind_;
    double depth_;
    std::vector<double> value_;
    std::size_t count_ = 0;
};

// Running maximum of spectra of one length.
KUV_API void runningMax(std::vector<double>& acc, const std::vector<double>& x);

// dB: 10 log10 (power-like) or 20 log10 (amplitude-like) of v / reference;
// values at or below zero take the floor (kDbFloor).
constexpr double kDbFloor = -300.0;
KUV_API void toDb(std::vector<double>& v, bool powerLike, double reference = 1.0);

// Integration (order < 0) or differentiation (order > 0) in the frequency
// domain: each bin times (2 pi f)^order, squared for power-like values; the
// DC bin becomes 0 for integration. Order is -2..2.
KUV_API void integrateDifferentiate(std::vector<double>& v, const std::vector<double>& frequencies, int order,
                                    bool powerLike);

// scipy.signal.medfilt(v, kernel): odd kernel, zero-padded edges.
KUV_API std::vector<double> medianFilter(const std::vector<double>& v, std::size_t kernel);

} // namespace kuv::unit::spectral
