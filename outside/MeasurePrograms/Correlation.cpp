/*
 * Estimates the lag between two channels from their cross-correlation and pushes the result once
 * per period for each enabled record. poll finds the records that are due and shows a countdown
 * for the others; publish reads the same stretch of both channels, Analyze averages block spectra
 * and turns them into lag functions and peak positions, and PackBlock lays these out as bytes. If
 * a file name is pending, writeFile also saves the result as text. AxisOf gives the lag scale to
 * both the peaks and the file, so the two agree. m_mutex guards the per-record maps and is not
 * held while samples are read and analysed.
 */
#include <Correlation.h>

#include <Flux.h>
#include <MeasurePrograms.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <KuvIpp.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>

namespace kuv::unit::corr {

namespace {

using cplx = std::complex<double>;

// Samples of both channels read for one block at most (averaged blocks included).
constexpr std::int64_t kMaxSamples = 1 << 22;

// FFTW buffers, from fftw_malloc as the shared plans want them. The plans are the
// shared ones: kept per length, measured in the background, with the kept wisdom.
struct RealBuf {
    explicit RealBuf(std::size_t n) : p(static_cast<double*>(fftw_malloc(sizeof(double) * std::max<std::size_t>(n, 1)))) {
        std::memset(p, 0, sizeof(double) * std::max<std::size_t>(n, 1));
    }
    ~RealBuf() { fftw_free(p); }
    // The destructor frees p, so a copy would free the same buffer twice.
    RealBuf(const RealBuf&) = delete;
    RealBuf& operator=(const RealBuf&) = delete;
    double* p;
};
struct CplxBuf {
    explicit CplxBuf(std::size_t n)
        : p(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * std::max<std::size_t>(n, 1)))) {
        std::memset(p, 0, sizeof(fftw_complex) * std::max<std::size_t>(n, 1));
    }
    ~CplxBuf() { fftw_free(p); }
    CplxBuf(const CplxBuf&) = delete;
    CplxBuf& operator=(const CplxBuf&) = delete;
    // std::complex<double> and fftw_complex have the same layout, two doubles, so the buffer FFTW
    // fills can be used with complex arithmetic directly.
    cplx& operator[](std::size_t i) { return reinterpret_cast<cplx*>(p)[i]; }
    fftw_complex* p;
};

// out[0..n/2] = rfft(in[0..n-1]).
void rfft(int n, RealBuf& in, CplxBuf& out) { kuvIppRealFft64f(kuvIppRealPlan64f(n), in.p, out.p); }
// out = n * irfft(in) (the sums, unscaled); in is overwritten.
void irfftSums(int n, CplxBuf& in, RealBuf& out) { kuvIppHalfToRealFft64f(kuvIppHalfToRealPlan64f(n), in.p, out.p); }

// The block made ready: DC handling, inversion, band filter.
void prepare(double* x, int n, const Settings& s, double rate, bool invert) {
    // Mode 0 takes off the block's mean, mode 1 runs a recursive high-pass, and any other value
    // leaves the samples as read.
    if (s.dcMode == 0) {
        double m = 0;
        for (int i = 0; i < n; ++i) m += x[i];
        m /= n;
        for (int i = 0; i < n; ++i) x[i] -= m;
    } else if (s.dcMode == 1) {
        // y[i] = (x[i] - x[i-1]) + a y[i-1], starting from the first sample.
        constexpr double a = 0.995;
        // With prev set to x[0] the first difference is 0, so a constant level makes no jump at
        // the start: 5, 5, 6, 6 becomes 0, 0, 1, 0.995.
        double prev = x[0], y = 0;
        for (int i = 0; i < n; ++i) {
            const double v = x[i];
            y = (v - prev) + a * y;
            prev = v;
            x[i] = y;
        }
    }
    if (invert)
        for (int i = 0; i < n; ++i) x[i] = -x[i];
    // The filter clears bins in the spectrum of the block itself. A limit of 0 or less is off, so
    // high-pass and low-pass can be used alone or together.
    if (s.filter && (s.highPass > 0 || s.lowPass > 0)) {
        RealBuf r{std::size_t(n)};
        CplxBuf c{std::size_t(n / 2 + 1)};
        std::memcpy(r.p, x, sizeof(double) * std::size_t(n));
        rfft(n, r, c);
        for (int k = 0; k <= n / 2; ++k) {
            // Bins lie rate / n apart. At rate 1000 and n = 500 that is 2 Hz, so a highPass of 5
            // clears 0, 2 and 4 Hz and keeps 6 Hz; a bin exactly on a limit is kept.
            const double f = double(k) * rate / double(n);
            if ((s.highPass > 0 && f < s.highPass) || (s.lowPass > 0 && f > s.lowPass)) c[std::size_t(k)] = 0;
        }
        irfftSums(n, c, r);
        // irfftSums does not scale, so without the division the block would come back n times too
        // large.
        for (int i = 0; i < n; ++i) x[i] = r.p[i] / double(n);
    }
}

// The lags -N/2 .. N/2-1 of a circular function of length L.
std::vector<double> lagged(const double* c, int n, int l, double scale) {
    std::vector<double> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int k = i - n / 2;
        // Negative lags sit at the end of the circular function, and adding l keeps the index from
        // going below zero. For n = 4 and l = 8, i = 0 is lag -2 and reads c[6], while i = 2 is
        // lag 0 and reads c[0]. Lag 0 therefore always ends up at index n/2, which Analyze and
        // AxisOf rely on.
        out[std::size_t(i)] = c[(k + l) % l] * scale;
    }
    return out;
}

// |hilbert(x)| as scipy.signal.hilbert makes it (FFT of the length of x).
std::vector<double> envelope(const std::vector<double>& x) {
    const int n = int(x.size());
    RealBuf r{std::size_t(n)};
    // Room for n bins, though rfft fills only 0..n/2: the complex transform below works in place
    // over the full length.
    CplxBuf c{std::size_t(n)};
    std::memcpy(r.p, x.data(), sizeof(double) * std::size_t(n));
    rfft(n, r, c);
    // The one-sided spectrum doubled (0 and n/2 kept), the rest zero.
    for (int k = 1; k < (n + 1) / 2; ++k) c[std::size_t(k)] *= 2.0;
    for (int k = n / 2 + 1; k < n; ++k) c[std::size_t(k)] = 0;
    kuvIppComplexFft64f(kuvIppComplexPlan64f(n, 1, 1), c.p, c.p);
    std::vector<double> out(static_cast<std::size_t>(n));
    // The inverse transform is unscaled too, hence the division by n.
    for (int i = 0; i < n; ++i) out[std::size_t(i)] = std::abs(c[std::size_t(i)]) / double(n);
    return out;
}

// The position of the largest value, refined by a parabola through it and its neighbours.
double refinedPeak(const std::vector<double>& y, std::size_t i) {
    // A peak at either end has no neighbour on one side, so its whole index is returned.
    if (i == 0 || i + 1 >= y.size()) return double(i);
    const double a = y[i - 1], b = y[i], c = y[i + 1];
    const double d = a - 2 * b + c;
    // Three equal values have no curvature and would divide by zero.
    if (d == 0 || !std::isfinite(d)) return double(i);
    // Vertex of the parabola relative to i. For 1, 3, 2 the curvature d is -3 and delta is 0.5 *
    // (1 - 2) / -3, about 0.17, towards the higher neighbour. Around a largest value it stays
    // within half a sample, and the clamp below holds that bound against rounding.
    const double delta = 0.5 * (a - c) / d;
    return double(i) + std::clamp(delta, -0.5, 0.5);
}

// The strict comparison keeps the first of equal values, so an all-zero function gives index 0,
// the most negative lag. An empty vector gives 0 as well.
std::size_t argmax(const std::vector<double>& y) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < y.size(); ++i)
        if (y[i] > y[best]) best = i;
    return best;
}

std::vector<float> toFloats(const std::vector<double>& v) { return {v.begin(), v.end()}; }

} // namespace

Axis AxisOf(const Settings& s, double rate) {
    Axis a;
    const int n = s.length();
    // Written this way round the test also catches NaN, and the default axis is returned.
    if (!(rate > 0)) return a;
    if (s.distance) {
        // One lag is half the way covered in one sample: velocity 330 at rate 1000 gives 0.165.
        // The offset is chosen so that lag 0, at index n/2, reads exactly shiftDistance.
        a.step = s.velocity * 0.5 / rate;
        a.offset = s.shiftDistance - n * 0.5 * a.step;
    } else {
        // Milliseconds per lag, 1.0 at rate 1000; index n/2 then reads 0.
        a.step = 1000.0 / rate;
        a.offset = -n * 0.5 * a.step;
    }
    return a;
}

Analysis Analyze(std::vector<float> x1f, std::vector<float> x2f, const Settings& s, double rate) {
    Analysis out;
    const int n = s.length();
    // Blocks are zero-padded to twice their length. With a transform of only n the correlation
    // would wrap round, and products from the far end would add to the lags wanted.
    const int l = 2 * n;
    // Only whole blocks count: with n = 1000 and 2500 samples there are 2 blocks and the last 500
    // samples are not used.
    const std::size_t blocks = std::min(x1f.size(), x2f.size()) / std::size_t(n);
    out.n = n;
    // Returns with n set but no arrays. The averaging below divides by the block count, so it must
    // not get here with zero.
    if (blocks == 0 || !(rate > 0)) return out;
    // The transform would spread a single NaN or infinity over every lag.
    if (!AllFinite(x1f.data(), blocks * std::size_t(n)) || !AllFinite(x2f.data(), blocks * std::size_t(n))) return out;

    std::vector<cplx> g12(static_cast<std::size_t>(n) + 1), g11(static_cast<std::size_t>(n) + 1), g22(static_cast<std::size_t>(n) + 1);
    RealBuf r1{std::size_t(l)}, r2{std::size_t(l)};
    CplxBuf c1{std::size_t(n) + 1}, c2{std::size_t(n) + 1};
    for (std::size_t b = 0; b < blocks; ++b) {
        // The upper half has to be zero when the transform runs. Clearing the buffers for each
        // block does not depend on rfft leaving its input as it was.
        std::fill(r1.p, r1.p + l, 0.0);
        std::fill(r2.p, r2.p + l, 0.0);
        for (int i = 0; i < n; ++i) {
            const float a = x1f[b * std::size_t(n) + std::size_t(i)], c = x2f[b * std::size_t(n) + std::size_t(i)];
            r1.p[i] = a;
            r2.p[i] = c;
        }
        // Only the first n samples are prepared, which leaves the padding at zero. Inversion goes
        // to the second channel alone, as turning both would cancel out in the product.
        prepare(r1.p, n, s, rate, false);
        prepare(r2.p, n, s, rate, s.inversion);
        rfft(l, r1, c1);
        rfft(l, r2, c2);
        for (int k = 0; k <= n; ++k) {
            const cplx a = c1[std::size_t(k)], c = c2[std::size_t(k)];
            // The conjugate is on channel 1, so a signal that reaches channel 2 later peaks at a
            // positive lag.
            g12[std::size_t(k)] += std::conj(a) * c;
            g11[std::size_t(k)] += std::norm(a);
            g22[std::size_t(k)] += std::norm(c);
        }
    }
    const double kb = double(blocks);
    for (int k = 0; k <= n; ++k) {
        g12[std::size_t(k)] /= kb;
        g11[std::size_t(k)] /= kb;
        g22[std::size_t(k)] /= kb;
    }

    // Back to lags: c2r gives the sums; / L the inverse, / N the estimate.
    auto inverse = [&](const std::vector<cplx>& g, double scale) {
        CplxBuf c{std::size_t(n) + 1};
        RealBuf r{std::size_t(l)};
        for (int k = 0; k <= n; ++k) c[std::size_t(k)] = g[std::size_t(k)];
        irfftSums(l, c, r);
        return lagged(r.p, n, l, scale / double(l));
    };
    const std::vector<double> corr = inverse(g12, 1.0 / n);
    const std::vector<double> ac1 = inverse(g11, 1.0 / n);
    const std::vector<double> ac2 = inverse(g22, 1.0 / n);
    // Index n/2 is lag 0, where an autocorrelation is the channel's mean power.
    const double e1 = ac1[std::size_t(n / 2)], e2 = ac2[std::size_t(n / 2)];
    // Powers of 4 and 9 give 1/6. A silent channel gives 0, so the normalised views become zeros
    // instead of dividing by zero.
    const double norm = e1 > 0 && e2 > 0 ? 1.0 / std::sqrt(e1 * e2) : 0.0;

    const Axis axis = AxisOf(s, rate);
    auto timeAt = [&](double position) { return float(axis.offset + position * axis.step); };
    auto scaled = [](const std::vector<double>& v, double f) {
        std::vector<double> o(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) o[i] = v[i] * f;
        return o;
    };

    // Views outside the range fall to the nearest end, so the default branch below serves 4 and 5.
    switch (std::clamp(s.view, 0, 5)) {
    case 0:
    case 1: {
        const std::vector<double> env = envelope(corr);
        // Views 0 and 1 return the same two arrays and differ in which of them the main peak is
        // taken from.
        out.arrays = {toFloats(corr), toFloats(env)};
        const std::vector<double>& shown = s.view == 0 ? corr : env;
        const std::size_t top = argmax(shown);
        out.peaks[0] = timeAt(refinedPeak(shown, top));
        if (s.view == 0) {
            // The next two local maxima of the correlation by height.
            std::vector<std::size_t> maxima;
            // Greater than the left neighbour but only not less than the right one counts a flat
            // top once: 1, 2, 2, 1 gives just the first 2.
            for (std::size_t i = 1; i + 1 < corr.size(); ++i)
                if (i != top && corr[i] > corr[i - 1] && corr[i] >= corr[i + 1]) maxima.push_back(i);
            // The stable sort puts the smaller lag first among maxima of equal height.
            std::stable_sort(maxima.begin(), maxima.end(), [&](std::size_t a, std::size_t b) { return corr[a] > corr[b]; });
            if (maxima.size() > 0) out.peaks[2] = timeAt(refinedPeak(corr, maxima[0]));
            if (maxima.size() > 1) out.peaks[3] = timeAt(refinedPeak(corr, maxima[1]));
        }
        break;
    }
    case 2: {
        std::vector<cplx> w(static_cast<std::size_t>(n) + 1);
        for (int k = 0; k <= n; ++k) {
            const double m = std::abs(g12[std::size_t(k)]);
            const double p = g11[std::size_t(k)].real() * g22[std::size_t(k)].real();
            // Such a bin keeps the weight 0 it was created with, and the divisions below are never
            // by zero.
            if (!(m > 0) || !(p > 0)) continue;
            // Magnitude-squared coherence of the bin. The cap keeps 1 - g away from zero, and it
            // matters at once with a single block, where the coherence is 1 in every usable bin by
            // definition.
            const double g = std::min(m * m / p, 0.99);
            // Dividing by m leaves only the phase, and g / (1 - g) weighs it by how coherent the
            // bin is: 0.5 gives weight 1, the cap of 0.99 gives 99.
            w[std::size_t(k)] = g12[std::size_t(k)] * (g / (m * (1 - g)));
        }
        const std::vector<double> ml = inverse(w, 1.0);
        out.arrays = {toFloats(ml)};
        out.peaks[0] = timeAt(refinedPeak(ml, argmax(ml)));
        break;
    }
    case 3: {
        // Scaled by both powers the values stay within -1 and 1, apart from rounding; identical
        // channels give 1 at lag 0.
        const std::vector<double> rho = scaled(corr, norm);
        out.arrays = {toFloats(rho)};
        out.peaks[0] = timeAt(refinedPeak(rho, argmax(rho)));
        break;
    }
    default: {
        const std::vector<double> rho = scaled(corr, norm);
        const std::vector<double> a11 = scaled(ac1, e1 > 0 ? 1.0 / e1 : 0.0);
        const std::vector<double> a22 = scaled(ac2, e2 > 0 ? 1.0 / e2 : 0.0);
        const std::size_t top = argmax(rho);
        std::int64_t shift = 0;
        // View 5 moves the autocorrelation to the peak just found; view 4 moves it by
        // shiftFunction, given in axis units. A shift of 5 with a step of 0.5 is 10 lags. The
        // clamp to n comes before rounding, so the result always fits an integer.
        if (s.view == 5) shift = std::int64_t(top) - n / 2;
        else if (axis.step != 0 && std::isfinite(s.shiftFunction / axis.step))
            shift = std::int64_t(std::llround(std::clamp(s.shiftFunction / axis.step, -double(n), double(n))));
        std::vector<double> sub(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            // The autocorrelation of channel 1 peaks at n/2, so after the shift its peak lies at
            // n/2 + shift. Taking it away there uncovers weaker peaks beside the main one; where
            // the shifted copy has no value, nothing is subtracted.
            const std::int64_t j = i - shift;
            sub[std::size_t(i)] = rho[std::size_t(i)] - (j >= 0 && j < n ? a11[std::size_t(j)] : 0.0);
        }
        out.arrays = {toFloats(sub), toFloats(a11), toFloats(a22), toFloats(rho)};
        out.peaks[0] = timeAt(refinedPeak(rho, top));
        out.peaks[1] = timeAt(refinedPeak(sub, argmax(sub)));
        break;
    }
    }
    return out;
}

QByteArray PackBlock(const Analysis& a) {
    const std::uint32_t m = std::uint32_t(a.arrays.size());
    const std::uint32_t n = std::uint32_t(a.n);
    // Computed in 64 bits so that the size check comes before the value is narrowed to 32.
    const std::uint64_t total = kBlockHeader + std::uint64_t(m) * n * 4;
    if (total > kMaxBlockBytes) return {};
    QByteArray b(qsizetype(total), '\0');
    const std::uint32_t size = std::uint32_t(total);
    const std::uint16_t arrays = std::uint16_t(m);
    // Layout: total size at byte 0, n at 4, the number of arrays at 12, the peaks at 16, and the
    // arrays one after another from kBlockHeader. Bytes not written stay zero.
    std::memcpy(b.data(), &size, 4);
    std::memcpy(b.data() + 4, &n, 4);
    std::memcpy(b.data() + 12, &arrays, 2);
    std::memcpy(b.data() + 16, a.peaks.data(), 16);
    for (std::uint32_t k = 0; k < m; ++k) {
        const std::vector<float>& v = a.arrays[k];
        // Every array takes n floats in the block: a shorter one leaves zeros at its end, a longer
        // one is cut.
        std::memcpy(b.data() + kBlockHeader + std::size_t(k) * n * 4, v.data(), std::min<std::size_t>(v.size(), n) * 4);
    }
    return b;
}

// ---- the program -----------------------------------------------------------------------------------------

CorrelationProgram::CorrelationProgram(const QString& name) : RecordTableProgram(Kind::Client, name) {}

std::int32_t CorrelationProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_refusal.reset();
    // Stands in for the last result time of records that have none yet, so a record's first result
    // comes one full period after attaching.
    m_started = now();
    m_last.clear();
    m_shownSeconds.clear();
    m_pendingFile.clear();
    m_warned.clear();
    m_published = 0;
    declareMaxResultSize(kMaxBlockBytes);
    return 0;
}

std::int32_t CorrelationProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    if (index == -5) {
        // One record more, selected.
        const std::int32_t n = recordCount();
        // The calls go to the base class because this override would react to -1 by selecting
        // record 0. With n records the count becomes n + 1 and the new one has index n; if the
        // base refuses the count, its code is returned and no selection is made.
        if (const std::int32_t rc = RecordTableProgram::onParam(-1, double(n) + 1)) return rc;
        return RecordTableProgram::onParam(-2, double(n));
    }
    const std::int32_t rc = RecordTableProgram::onParam(index, value);
    // After the number of records is set, record 0 is selected, so later parameters have a record
    // to go to.
    if (rc == 0 && index == -1 && value >= 1) RecordTableProgram::onParam(-2, 0);
    return rc;
}

std::int32_t CorrelationProgram::onText(std::int32_t index, const QString& text) {
    std::lock_guard lock(m_mutex);
    const std::int32_t rc = RecordTableProgram::onText(index, text);
    // The name waits under the selected record until publish has a result for it; a second name
    // sent before that replaces the first.
    if (rc == 0 && index == 11 && selected() >= 0 && !text.isEmpty()) m_pendingFile[selected()] = text;
    return rc;
}

Settings CorrelationProgram::settingsOf(std::int32_t r) const {
    Settings s;
    // Non-finite values give the default and others are clamped before the cast, so a view of 9
    // becomes 5 and a huge value cannot overflow the integer.
    auto whole = [&](std::int32_t index, std::int32_t def, std::int32_t lo, std::int32_t hi) {
        const double v = recordParam(r, index, def);
        return std::isfinite(v) ? std::int32_t(std::clamp(v, double(lo), double(hi))) : def;
    };
    auto real = [&](std::int32_t index, double def) {
        const double v = recordParam(r, index, def);
        return std::isfinite(v) ? v : def;
    };
    s.lengthCode = whole(3, 5, 0, 11);
    s.decimation = whole(12, 0, 0, 1);
    s.dcMode = whole(9, 2, 0, 2);
    s.view = whole(16, 0, 0, 5);
    s.inversion = real(8, 0) != 0;
    s.filter = real(4, 0) != 0;
    s.highPass = real(5, 0);
    s.lowPass = real(6, 0);
    s.distance = real(15, 0) != 0;
    s.velocity = real(17, 330);
    s.shiftDistance = real(13, 0);
    s.shiftFunction = real(18, 0);
    return s;
}

std::int32_t CorrelationProgram::published() const {
    std::lock_guard lock(m_mutex);
    return m_published;
}

std::vector<QString> CorrelationProgram::writtenFiles() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

void CorrelationProgram::poll(double t) {
    const std::int32_t records = recordCount();
    for (std::int32_t r = 0; r < records; ++r) {
        // A record that never had this parameter counts as enabled.
        if (recordParam(r, 10, 1) == 0) continue;
        double period = recordParam(r, 2, 1.0);
        // The same bounds are applied in publish, so the stretch analysed matches the interval
        // between results.
        period = std::isfinite(period) ? std::clamp(period, 0.1, 86400.0) : 1.0;
        double left;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_last.find(r);
            const double last = it == m_last.end() ? m_started : it->second;
            left = last + period - t;
            // Marked before publish runs, so a record whose publish returns early waits a whole
            // period for its next try. The small margin absorbs rounding in the times.
            if (left <= 1e-9) m_last[r] = t;
        }
        if (left > 1e-9) {
            // Rounded up, so 2.3 s left shows as 3; the margin keeps 2.0000000001 from showing as
            // 3 too.
            const auto seconds = std::int32_t(std::ceil(left - 1e-9));
            bool changed;
            {
                std::lock_guard lock(m_mutex);
                auto it = m_shownSeconds.find(r);
                changed = it == m_shownSeconds.end() || it->second != seconds;
                m_shownSeconds[r] = seconds;
            }
            // Pushed only when the whole second changes, however often poll is called.
            if (changed) pushResult(Result::text(1, std::uint16_t(r), QStringLiteral("%1 с").arg(seconds)));
            continue;
        }
        publish(r, t);
    }
}

void CorrelationProgram::publish(std::int32_t r, double) {
    auto channel = [&](std::int32_t index) {
        const double c = recordParam(r, index, -1);
        // The upper bound keeps the cast within 32 bits; -1 stands for a channel not set, on which
        // publish returns without a warning.
        return std::isfinite(c) && c >= 0 && c < 1e9 ? std::int32_t(c) : -1;
    };
    auto warn = [&](const QString& why) {
        std::lock_guard lock(m_mutex);
        // One warning per record until onAttach clears the map; otherwise a wrong setting would
        // log once per period.
        if (m_warned[r]) return;
        m_warned[r] = true;
        qWarning().noquote() << name() << ": record" << r << ":" << why;
    };
    const std::int32_t ch1 = channel(0), ch2 = channel(1);
    if (ch1 < 0 || ch2 < 0) return;
    const Settings s = settingsOf(r);
    flux::FluxServer& server = flux::FluxServer::instance();
    const auto i1 = server.channel(ch1), i2 = server.channel(ch2);
    if (!i1 || !i2) return warn(QStringLiteral("no such channel"));
    if (!(i1->config.frequency > 0) || i1->config.frequency != i2->config.frequency)
        return warn(QStringLiteral("the channels' rates differ"));
    // Each decimation step divides the rate by ten: 10000 becomes 1000 at decimation 1.
    const double rate = i1->config.frequency / std::pow(10.0, s.decimation);
    const std::int64_t n = s.length();
    const std::int64_t room = std::min<std::int64_t>(server.bufferLength(s.decimation), kMaxSamples);
    if (room < n) return warn(QStringLiteral("the server keeps fewer samples than the function's length"));
    double period = recordParam(r, 2, 1.0);
    period = std::isfinite(period) ? std::clamp(period, 0.1, 86400.0) : 1.0;
    // As many whole blocks as the period holds: 1 s at rate 10000 with n = 1024 gives 9. There is
    // at least one, even if the period is shorter than a block, and the check of room above
    // ensures that one fits.
    const std::int64_t blocks = std::clamp<std::int64_t>(std::int64_t(std::floor(period * rate / double(n))), 1,
                                                         std::min<std::int64_t>(kMaxBlocks, room / n));
    const std::int32_t count = std::int32_t(blocks * n);
    // Both reads end at the time of the channel that is behind. Different end times would show up
    // as a false lag.
    const double end = std::min(server.channelTime(ch1), server.channelTime(ch2));
    std::vector<float> x1(std::size_t(count), 0.0f), x2(std::size_t(count), 0.0f);
    for (auto [ch, buf] : {std::pair{ch1, &x1}, std::pair{ch2, &x2}}) {
        const std::int32_t rc = server.readData(ch, s.decimation, end, count, buf->data());
        // A partial read is the channel not holding the blocks yet: no result so far.
        if (rc != flux::FLUX_OK) return;
    }
    // Analyze returns no arrays for such input, and PackBlock would still make a bare header of
    // that, so it has to stop here.
    if (!AllFinite(x1.data(), x1.size()) || !AllFinite(x2.data(), x2.size())) {
        m_refusal.refuse(name(), NonFiniteReason());
        return;
    }
    m_refusal.accept(name());
    const Analysis a = Analyze(std::move(x1), std::move(x2), s, rate);
    const QByteArray block = PackBlock(a);
    if (block.isEmpty()) return;
    QString file;
    {
        std::lock_guard lock(m_mutex);
        ++m_published;
        // The name is taken out together with the lookup, so one request writes one file, and a
        // name that arrives during the writing waits for the next result.
        auto it = m_pendingFile.find(r);
        if (it != m_pendingFile.end()) {
            file = it->second;
            m_pendingFile.erase(it);
        }
    }
    if (!file.isEmpty() && writeFile(file, a, s, rate)) {
        std::lock_guard lock(m_mutex);
        m_written.push_back(file);
    }
    // The record number goes in the upper 16 bits of the index: record 2 gives 131072.
    pushResult(Result::binary(std::int32_t(std::uint32_t(r) << 16), block));
}

bool CorrelationProgram::writeFile(const QString& path, const Analysis& a, const Settings& s, double rate) const {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Column titles by view. Their number and order must match the arrays Analyze fills for that
    // view, since the rows below print those arrays in turn.
    static const char* const names[6] = {"Func_corr\tEnvelope", "Func_corr\tEnvelope", "MaxTrue", "Func_Norm",
                                         "Func_Sub\tAC11\tAC22\tFunc_Norm", "Func_Sub\tAC11\tAC22\tFunc_Norm"};
    const QDateTime now = QDateTime::currentDateTime();
    // The UTF-8 byte order mark, so that programs reading the file can recognise the encoding of
    // the Cyrillic text.
    QByteArray text("\xEF\xBB\xBF");
    text += "Взаимная корреляционная функция\n\n";
    text += QStringLiteral("Дата:   %1-%2-%3\n")
                .arg(now.date().day(), 2, 10, QLatin1Char('0'))
                .arg(now.date().month(), 2, 10, QLatin1Char('0'))
                .arg(now.date().year(), 4)
                .toUtf8();
    text += QStringLiteral("Время:  %1:%2:%3\n")
                .arg(now.time().hour(), 2)
                .arg(now.time().minute(), 2, 10, QLatin1Char('0'))
                .arg(now.time().second(), 2, 10, QLatin1Char('0'))
                .toUtf8();
    text += s.distance ? "Дистанция" : "Задержка, мс";
    text += '\t';
    text += names[std::clamp(s.view, 0, 5)];
    text += '\n';
    const Axis axis = AxisOf(s, rate);
    for (std::int32_t i = 0; i < a.n; ++i) {
        text += QByteArray::number(axis.offset + i * axis.step, 'f', 6);
        for (const std::vector<float>& v : a.arrays) {
            text += '\t';
            // Indexing needs a.n values in every array, which holds for what Analyze returns.
            text += QByteArray::number(double(v[std::size_t(i)]), 'f', 6);
        }
        text += '\n';
    }
    // True only if the whole text was accepted, and publish lists the file as written only then.
    return f.write(text) == text.size();
}

KUV_MEASURE_PROGRAM(Kind::Client, kCorrelationProgram, CorrelationProgram);

} // namespace kuv::unit::corr
