// Signal generators of the simulated channels.
#include <Flux.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace kuv::flux {

namespace {

// Any d of 0 or less gives 1. The result fits 64 bits up to d = 18, so callers must keep the
// decade within that.
std::int64_t pow10i(int d) {
    std::int64_t m = 1;
    while (d-- > 0) m *= 10;
    return m;
}

// Fractional part in [0, 1).
double frac(double x) { return x - std::floor(x); }

// One SplitMix64 step: the additive constant keeps an input of 0 from mapping to 0, and the shifts
// and multiplications spread each input bit, so neighbouring sample numbers give unrelated words.
std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A standard normal value that depends only on (seed, stream, n).
double gaussian(std::uint64_t seed, std::uint64_t stream, std::int64_t n) {
    const std::uint64_t h1 = splitmix(seed ^ splitmix(stream * 0x100000001B3ull ^ std::uint64_t(n)));
    const std::uint64_t h2 = splitmix(h1);
    // The Box-Muller transform needs u1 above zero, or the logarithm would be infinite. The half
    // step guarantees that: the smallest u1 is 2^-54, which bounds the result to about 8.65 in
    // magnitude.
    const double u1 = (double(h1 >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = double(h2 >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

class Sine : public FluxSource {
public:
    Sine(double f, double a, double phaseDeg, double offset)
        : m_f(f), m_a(a), m_phase(phaseDeg / 360.0), m_offset(offset) {}
    double value(std::int64_t n, double rate) const override { return at(double(n), rate); }
    void fill(int decade, std::int64_t first, std::int32_t n, double rate, float* out) const override {
        const double m = double(pow10i(decade));
        // Decimation removes what the decade's rate cannot carry.
        const bool pass = decade == 0 || m_f < 0.45 * rate / m;
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = pass ? float(at(double(first + i) * m, rate)) : float(m_offset);
    }

private:
    double at(double n, double rate) const {
        // The phase in whole turns first, so that long runs keep their precision.
        const double turns = frac(frac(m_f / rate * n) + m_phase);
        return m_offset + m_a * std::sin(2.0 * std::numbers::pi * turns);
    }
    double m_f, m_a, m_phase, m_offset;
};

// Stateless noise: each sample is computed from the seed, decade and index, so rereading a range
// in any order or from several threads gives the same values. The decade selects the stream, so a
// deeper decade is a fresh draw with matching statistics, not the mean of the decade-0 samples.
class Noise : public FluxSource {
public:
    Noise(double sigma, double mean, std::uint64_t seed) : m_sigma(sigma), m_mean(mean), m_seed(seed) {}
    double value(std::int64_t n, double) const override { return m_mean + m_sigma * gaussian(m_seed, 0, n); }
    void fill(int decade, std::int64_t first, std::int32_t n, double, float* out) const override {
        // White noise through an ideal anti-alias filter keeps 1 / 10^d of its power.
        const double s = m_sigma / std::sqrt(double(pow10i(decade)));
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = float(m_mean + s * gaussian(m_seed, std::uint64_t(decade), first + i));
    }

private:
    double m_sigma, m_mean;
    std::uint64_t m_seed;
};

class Pulse : public FluxSource {
public:
    Pulse(double period, double width, double high, double low, double delay)
        : m_period(period > 0 ? period : 1), m_width(std::clamp(width, 0.0, m_period)), m_high(high), m_low(low),
          m_delay(delay) {}
    double value(std::int64_t n, double rate) const override {
        // frac() also wraps times before the delay, so the delay shifts the train without
        // silencing its beginning.
        const double phase = frac((double(n) / rate - m_delay) / m_period) * m_period;
        return phase < m_width ? m_high : m_low;
    }
    void fill(int decade, std::int64_t first, std::int32_t n, double rate, float* out) const override {
        if (decade == 0) return FluxSource::fill(decade, first, n, rate, out);
        // The mean over the interval that ends at each instant.
        const double span = double(pow10i(decade)) / rate;
        for (std::int32_t i = 0; i < n; ++i) {
            const double t = double(first + i) * span;
            // The difference of two running totals costs the same however many pulses the interval
            // covers. Example: period 1, width 0.25, high 5, low 0 over a span of 1 s gives 5 *
            // 0.25 = 1.25 at each instant.
            const double highTime = highUntil(t) - highUntil(t - span);
            out[i] = float(m_low + (m_high - m_low) * highTime / span);
        }
    }

private:
    // Time spent high between the first pulse and t.
    double highUntil(double t) const {
        // Whole periods contribute the full width, the started one at most the width: with period
        // 1, width 0.25 and no delay, t = 2.1 gives 2 * 0.25 + 0.1 = 0.6. Before the delay the
        // total is negative, and differences still come out right.
        const double x = (t - m_delay) / m_period;
        const double whole = std::floor(x);
        return whole * m_width + std::min((x - whole) * m_period, m_width);
    }
    // m_period must stay declared before m_width: members are initialised in this order, and the
    // width is clamped to the corrected period.
    double m_period, m_width, m_high, m_low, m_delay;
};

// Has no fill() of its own, so deeper decades take the base class's mean over the decade-0
// samples.
class Burst : public FluxSource {
public:
    Burst(double f, double a, double delay, double duration, double period, double phaseDeg)
        : m_f(f), m_a(a), m_delay(delay), m_duration(duration > 0 ? duration : 1),
          m_period(period > 0 ? std::max(period, m_duration) : 0), m_phase(phaseDeg / 360.0) {}
    double value(std::int64_t n, double rate) const override {
        double tau = double(n) / rate - m_delay;
        if (tau < 0) return 0;
        // Folds the time into the current repetition. With delay 1, duration 0.2 and period 1, t =
        // 3.1 gives 2.1, then 0.1, where the envelope is exp(-1.5), about 0.22. The constructor
        // keeps a nonzero period at least as long as the duration, so a burst is never cut by the
        // next.
        if (m_period > 0) tau -= std::floor(tau / m_period) * m_period;
        if (tau >= m_duration) return 0;
        return m_a * std::sin(2.0 * std::numbers::pi * frac(m_f * tau + m_phase)) * std::exp(-3.0 * tau / m_duration);
    }

private:
    // m_duration must stay declared before m_period, whose initialiser reads it.
    double m_f, m_a, m_delay, m_duration, m_period, m_phase;
};

class Counter : public FluxSource {
public:
    Counter(double step, double modulo, double start) : m_step(step), m_modulo(modulo), m_start(start) {}
    double value(std::int64_t n, double) const override {
        double v = m_start + m_step * double(n);
        // Rounding down, unlike std::fmod, also brings negative values into the range: -1 with
        // modulo 10 becomes 9. A modulo of 0 or less leaves the count unbounded.
        if (m_modulo > 0) v -= std::floor(v / m_modulo) * m_modulo;
        return v;
    }
    void fill(int decade, std::int64_t first, std::int32_t n, double rate, float* out) const override {
        const std::int64_t m = pow10i(decade);
        // Takes the count at the instant instead of a mean, which would produce values between
        // steps and blur the wrap.
        for (std::int32_t i = 0; i < n; ++i) out[i] = float(value((first + i) * m, rate));
    }

private:
    double m_step, m_modulo, m_start;
};

class Constant : public FluxSource {
public:
    explicit Constant(double v) : m_v(v) {}
    double value(std::int64_t, double) const override { return m_v; }
    void fill(int, std::int64_t, std::int32_t n, double, float* out) const override {
        std::fill(out, out + n, float(m_v));
    }

private:
    double m_v;
};

class Sum : public FluxSource {
public:
    explicit Sum(std::vector<std::shared_ptr<FluxSource>> parts) : m_parts(std::move(parts)) {}
    double value(std::int64_t n, double rate) const override {
        double v = 0;
        for (const auto& p : m_parts) v += p->value(n, rate);
        return v;
    }
    void fill(int decade, std::int64_t first, std::int32_t n, double rate, float* out) const override {
        std::fill(out, out + n, 0.0f);
        // The scratch buffer is local, so concurrent fills share nothing. Each part decimates by
        // its own rule before the addition, so a sum may mix averaged and point-sampled parts.
        std::vector<float> part(static_cast<std::size_t>(n));
        for (const auto& p : m_parts) {
            p->fill(decade, first, n, rate, part.data());
            for (std::int32_t i = 0; i < n; ++i) out[i] += part[std::size_t(i)];
        }
    }

private:
    std::vector<std::shared_ptr<FluxSource>> m_parts;
};

class Function : public FluxSource {
public:
    explicit Function(std::function<double(double)> fn) : m_fn(std::move(fn)) {}
    // An empty function reads as 0, since calling an empty std::function would throw. The stored
    // function runs on whichever thread asks for samples and must tolerate concurrent calls.
    double value(std::int64_t n, double rate) const override { return m_fn ? m_fn(double(n) / rate) : 0.0; }

private:
    std::function<double(double)> m_fn;
};

} // namespace

FluxSource::~FluxSource() = default;

// Costs 10^decade calls of value() per output sample, so a source used in deep decades benefits
// from an override with a closed form.
void FluxSource::fill(int decade, std::int64_t first, std::int32_t n, double rate, float* out) const {
    if (decade == 0) {
        for (std::int32_t i = 0; i < n; ++i) out[i] = float(value(first + i, rate));
        return;
    }
    const std::int64_t m = pow10i(decade);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int64_t end = (first + i) * m;
        double sum = 0;
        // Decade 1, index 3 averages samples 21 to 30. Index 0 averages -9 to 0, so value() must
        // accept negative sample numbers even though fill() is not asked for negative indices.
        for (std::int64_t k = end - m + 1; k <= end; ++k) sum += value(k, rate);
        out[i] = float(sum / double(m));
    }
}

std::shared_ptr<FluxSource> makeSine(double frequency, double amplitude, double phaseDeg, double offset) {
    return std::make_shared<Sine>(frequency, amplitude, phaseDeg, offset);
}
// Two sources with equal seeds draw identical sequences; give each channel its own seed where the
// noise should be independent.
std::shared_ptr<FluxSource> makeNoise(double sigma, double mean, std::uint64_t seed) {
    return std::make_shared<Noise>(sigma, mean, seed);
}
std::shared_ptr<FluxSource> makePulse(double period, double width, double high, double low, double delay) {
    return std::make_shared<Pulse>(period, width, high, low, delay);
}
std::shared_ptr<FluxSource> makeBurst(double frequency, double amplitude, double delay, double duration,
                                      double period, double phaseDeg) {
    return std::make_shared<Burst>(frequency, amplitude, delay, duration, period, phaseDeg);
}
std::shared_ptr<FluxSource> makeCounter(double step, double modulo, double start) {
    return std::make_shared<Counter>(step, modulo, start);
}
std::shared_ptr<FluxSource> makeConstant(double value) { return std::make_shared<Constant>(value); }
// The sum shares ownership of its parts, so they live at least as long as it does. An empty list
// gives zeros.
std::shared_ptr<FluxSource> makeSum(std::vector<std::shared_ptr<FluxSource>> parts) {
    return std::make_shared<Sum>(std::move(parts));
}
std::shared_ptr<FluxSource> makeFunction(std::function<double(double)> fn) {
    return std::make_shared<Function>(std::move(fn));
}

} // namespace kuv::flux
