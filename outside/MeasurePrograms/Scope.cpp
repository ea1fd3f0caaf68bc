// The oscilloscope program: sweeps, trigger, averaging and the IEEE 181 measures.
#include <MeasurePrograms.h>
#include <Scope.h>

#include <Flux.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kuv::unit::scope {

// Turns two channels of the data server into triggered oscilloscope sweeps. poll drives the work:
// it waits for the sweep period, lets sweep cut a trigger-aligned window out of the newest
// samples, averages that with the sweeps in m_history, runs Measure on the mean traces and pushes
// the traces and then the measures. onParam fills the settings that poll and sweep copy under
// m_mutex. Parameters 0 and 41 choose the input and the slot that the later ones write to, so they
// must come first.
KUV_MEASURE_PROGRAM(Kind::Client, kScopeProgram, ScopeProgram);

namespace {

constexpr int kLevelBins = 100;
constexpr std::size_t kMaxPending = 8;   // results the reader has not taken yet: no new sweep meanwhile

// Both directions fill all three instants. On a falling edge t90 comes before t10, which is why
// Measure subtracts them the other way round there.
struct Transition {
    bool rising = false;
    double t10 = 0, t50 = 0, t90 = 0;   // in samples
};

// The instant (in samples) of the last crossing of level inside [from, to], upward or downward.
double Crossing(const float* x, std::size_t from, std::size_t to, double level, bool rising) {
    // Goes backwards, so the crossing nearest to `to` wins; j starts at to - 1, which keeps x[j +
    // 1] inside the range. With x[7] = 0.2, x[8] = 0.6 and a level of 0.5 the answer is 7 + 0.3 /
    // 0.4 = 7.75.
    for (std::size_t j = to; j-- > from;) {
        const double a = x[j], b = x[j + 1];
        // Strict on one side and inclusive on the other: b - a cannot be zero in the division, and
        // a sample exactly at the level is not counted in two pairs.
        if (rising ? (a < level && level <= b) : (a > level && level >= b))
            return double(j) + (level - a) / (b - a);
    }
    return double(from);
}

// An edge counts only once the signal has gone from one outer zone to the other, so a pulse that
// turns back between 10 % and 90 % gives none. Samples 0, 5, 10 with levels 0 and 10 give t10 =
// 0.2, t50 = 1.0 and t90 = 1.8.
std::vector<Transition> Transitions(const float* x, std::size_t n, const StateLevels& s) {
    std::vector<Transition> out;
    const double amplitude = s.high - s.low;
    if (!(amplitude > 0)) return out;
    const double lo = s.low + 0.1 * amplitude, mid = s.low + 0.5 * amplitude, hi = s.low + 0.9 * amplitude;
    // Until the first outer zone is reached the direction is unknown, so a block that begins in
    // mid-edge does not report that edge.
    int state = -1;   // 0 low, 1 high
    std::size_t lastLow = 0, lastHigh = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = x[i];
        if (v >= hi) {
            if (state == 0) {
                Transition t;
                t.rising = true;
                t.t10 = Crossing(x, lastLow, i, lo, true);
                t.t50 = Crossing(x, lastLow, i, mid, true);
                t.t90 = Crossing(x, lastLow, i, hi, true);
                out.push_back(t);
            }
            state = 1;
            lastHigh = i;
        } else if (v <= lo) {
            if (state == 1) {
                Transition t;
                t.t90 = Crossing(x, lastHigh, i, hi, false);
                t.t50 = Crossing(x, lastHigh, i, mid, false);
                t.t10 = Crossing(x, lastHigh, i, lo, false);
                out.push_back(t);
            }
            state = 0;
            // Moves on with each low sample, so the search for the next rising edge begins at the
            // last low one and not at an earlier pulse.
            lastLow = i;
        }
    }
    return out;
}

double MeanOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

std::vector<double> RisingMidpoints(const std::vector<Transition>& edges) {
    std::vector<double> out;
    for (const Transition& t : edges)
        if (t.rising) out.push_back(t.t50);
    return out;
}

// The period in samples from the rising mesial crossings; 0 with fewer than two.
double PeriodSamples(const std::vector<Transition>& edges) {
    // Only the ends matter, as the midpoints between them cancel out: 10, 30.5 and 50 give (50 -
    // 10) / 2 = 20 samples.
    const std::vector<double> r = RisingMidpoints(edges);
    return r.size() < 2 ? 0.0 : (r.back() - r.front()) / double(r.size() - 1);
}

} // namespace

// Takes the fullest histogram bin of the lower half of the range as the low level and that of the
// upper half as the high one, so short spikes hardly move the result. Each level is the mean of
// its bin's samples, finer than the bin width.
StateLevels Levels(const float* x, std::size_t n) {
    if (n == 0) return {};
    const auto [pmin, pmax] = std::minmax_element(x, x + n);
    const double lo = *pmin, hi = *pmax;
    // A flat block would divide by zero below. Equal levels also make Transitions return no edges.
    if (!(hi > lo)) return {lo, lo};
    std::array<std::int64_t, kLevelBins> bins{};
    std::array<double, kLevelBins> sums{};
    for (std::size_t i = 0; i < n; ++i) {
        // With a range of 0 to 10, the value 2.55 lands in bin 25; the maximum itself comes out as
        // 100 and is put into bin 99.
        const double b = std::floor((double(x[i]) - lo) / (hi - lo) * kLevelBins);
        // A value that is not a number counts in the lowest bin.
        const std::size_t k = b >= 0 ? (b < kLevelBins - 1 ? std::size_t(b) : std::size_t(kLevelBins - 1)) : 0;
        ++bins[k];
        sums[k] += x[i];
    }
    const auto half = bins.begin() + kLevelBins / 2;
    const auto lowBin = std::size_t(std::max_element(bins.begin(), half) - bins.begin());
    const auto highBin = std::size_t(std::max_element(half, bins.end()) - bins.begin());
    // For finite samples neither divisor is zero: the minimum lies in bin 0 and the maximum in the
    // last bin, so each half has a filled bin.
    return {sums[lowBin] / double(bins[lowBin]), sums[highBin] / double(bins[highBin])};
}

// Works in three stages of rising cost: plain statistics, then state levels, then edges, and
// returns as soon as the parameter is answered. rate is in samples per second and turns sample
// counts into seconds. Zero stands for an unknown parameter as well as for a signal without the
// edges needed.
double Measure(std::int32_t parameter, const float* x, const float* other, std::size_t n, double rate) {
    if (n == 0 || !x || !(rate > 0)) return 0;
    const auto [pmin, pmax] = std::minmax_element(x, x + n);
    switch (parameter) {
    case 2:
    case 4: {
        double s = 0;
        // Parameter 4 keeps the constant part in its root mean square: samples 3 and -3 give 0 for
        // parameter 2 and 3 for parameter 4.
        for (std::size_t i = 0; i < n; ++i) s += parameter == 2 ? double(x[i]) : double(x[i]) * double(x[i]);
        return parameter == 2 ? s / double(n) : std::sqrt(s / double(n));
    }
    case 3: return double(*pmax) - double(*pmin);
    case 5: return *pmin;
    case 6: return *pmax;
    default: break;
    }
    const StateLevels s = Levels(x, n);
    switch (parameter) {
    case 11: return double(*pmax) - s.high;
    case 12: return s.low - double(*pmin);
    case 13: return s.high;
    case 14: return s.low;
    default: break;
    }
    const std::vector<Transition> edges = Transitions(x, n, s);
    switch (parameter) {
    case 0:
    case 1: {
        // At 1000 samples per second a period of 20 samples gives 50 Hz for parameter 0 and 0.02 s
        // for parameter 1.
        const double p = PeriodSamples(edges);
        if (!(p > 0)) return 0;
        return parameter == 1 ? p / rate : rate / p;
    }
    case 7:
    case 8: {
        std::vector<double> d;
        for (const Transition& t : edges)
            if (t.rising == (parameter == 7)) d.push_back(t.rising ? t.t90 - t.t10 : t.t10 - t.t90);
        return MeanOf(d) / rate;
    }
    case 9:
    case 10: {
        std::vector<double> d;
        // A width runs between the midpoints of neighbouring opposite edges, from the rising one
        // for 9 and from the falling one for 10. Writing i + 1 < size keeps an empty list from
        // wrapping the unsigned count.
        for (std::size_t i = 0; i + 1 < edges.size(); ++i)
            if (edges[i].rising == (parameter == 9) && edges[i + 1].rising != edges[i].rising)
                d.push_back(edges[i + 1].t50 - edges[i].t50);
        return MeanOf(d) / rate;
    }
    case 15: {
        if (!other) return 0;
        const double period = PeriodSamples(edges);
        const std::vector<double> own = RisingMidpoints(edges);
        const std::vector<double> theirs = RisingMidpoints(Transitions(other, n, Levels(other, n)));
        if (!(period > 0) || own.empty() || theirs.empty()) return 0;
        const auto after = std::find_if(theirs.begin(), theirs.end(), [&](double t) { return t >= own.front(); });
        // When the other trace has no rising edge after this one's first, its own first edge is
        // used and the delay is negative.
        const double delay = (after != theirs.end() ? *after : theirs.front()) - own.front();
        // The result lies above -180 and up to 180 degrees, positive when the other trace is
        // later. A period of 20 samples and a delay of 15 give 270, brought to -90.
        double phase = std::fmod(360.0 * delay / period, 360.0);
        if (phase > 180.0) phase -= 360.0;
        if (phase <= -180.0) phase += 360.0;
        return phase;
    }
    default: return 0;
    }
}

// ---- the program ---------------------------------------------------------------------------------------

ScopeProgram::ScopeProgram(const QString& name) : Program(Kind::Client, name) {
    declareMaxResultSize(std::uint32_t(2 * kMaxSweep * sizeof(float)));
}

// A negative m_last lets the first poll sweep at once. The history goes too, so sweeps of an
// earlier attach do not enter the new mean.
std::int32_t ScopeProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_last = -1;
    m_sweeps = 0;
    m_history.clear();
    return 0;
}

std::int32_t ScopeProgram::onRun(std::int16_t flag) {
    std::lock_guard lock(m_mutex);
    m_visible = flag != 0;
    return 0;
}

std::int32_t ScopeProgram::onParam(std::int32_t index, double value) {
    // The base class gets the value first, and outside the lock, even if it is refused further
    // down.
    Program::onParam(index, value);
    std::lock_guard lock(m_mutex);
    const auto whole = [&](std::int32_t lo, std::int32_t hi) {
        return std::isfinite(value) && value >= lo && value <= hi && value == std::floor(value);
    };
    const auto number = [&] { return std::isfinite(value) ? value : 0.0; };
    Settings& s = m_settings;
    if (index == 0) {
        // A bad choice clears the selection, so parameters 1 to 6 are then refused until a valid
        // input is chosen, instead of changing the previous one.
        m_selected = whole(1, 2) ? std::int32_t(value) : 0;
        return m_selected ? 0 : UNIT_E_FAILED;
    }
    if (index == 41) {
        m_slot = whole(0, 4) ? std::int32_t(value) : -1;
        return m_slot >= 0 ? 0 : UNIT_E_FAILED;
    }
    if (index >= 1 && index <= 6) {
        if (m_selected < 1) return UNIT_E_FAILED;
        Input& in = s.inputs[std::size_t(m_selected - 1)];
        switch (index) {
        case 1: in.on = value != 0 ? 1 : 0; break;
        case 2: in.resolution = float(number()); break;
        case 3: in.coupling = value != 0 ? 1 : 0; break;
        case 4: in.probe = value != 0 ? 1 : 0; break;
        case 5: in.inversion = value != 0 ? 1 : 0; break;
        default: in.position = float(number()); break;
        }
    } else if (index == 42 || index == 43) {
        if (m_slot < 0) return UNIT_E_FAILED;
        if (index == 42) {
            if (!whole(0, 1)) return UNIT_E_FAILED;
            s.slotChannel[std::size_t(m_slot)] = std::int32_t(value);
        } else {
            if (!whole(0, kMeasureCount - 1)) return UNIT_E_FAILED;
            s.slotParameter[std::size_t(m_slot)] = std::int32_t(value);
        }
        return 0;   // measures change, the sweeps stay
    } else {
        switch (index) {
        case 20: s.timePosition = float(number()); break;
        case 21:
            // sweep derives its length from the time base, so a value that is not positive and
            // finite is refused and the old one stays.
            if (!(value > 0) || !std::isfinite(value)) return UNIT_E_FAILED;
            s.timeBase = value;
            break;
        case 22: s.level = float(number()); break;
        case 23: s.syncChannel = value != 0 ? 1 : 0; break;
        case 24: s.edge = value != 0 ? 1 : 0; break;
        case 25: s.mode = value != 0 ? 1 : 0; break;
        case 29: s.averaging = whole(0, 4) ? std::int32_t(value) : 4; break;
        default: return 0;
        }
    }
    // Sweeps taken under the old settings would blur the mean, so averaging starts again.
    m_history.clear();
    return 0;
}

void ScopeProgram::setSources(std::int32_t first, std::int32_t second) {
    std::lock_guard lock(m_mutex);
    m_sources = {first, second};
    m_history.clear();
}

bool ScopeProgram::visible() const {
    std::lock_guard lock(m_mutex);
    return m_visible;
}

std::int32_t ScopeProgram::sweeps() const {
    std::lock_guard lock(m_mutex);
    return m_sweeps;
}

ScopeProgram::Settings ScopeProgram::settings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

// Returns false, with a and b untouched, when there is no sweep to show. The data server is read
// without m_mutex, from copies of the settings and sources.
bool ScopeProgram::sweep(std::vector<float>& a, std::vector<float>& b, double* rate) {
    flux::FluxServer& server = flux::FluxServer::instance();
    const Settings s = settings();
    std::array<std::int32_t, 2> sources;
    {
        std::lock_guard lock(m_mutex);
        sources = m_sources;
    }
    const auto first = server.channel(sources[0]);
    if (!first || !(first->config.frequency > 0)) return false;
    const double f = first->config.frequency;
    // A sweep is ten time bases long; the cap keeps llround within the integer range.
    const double span = std::min(10.0 * s.timeBase * f, 1e12);
    const std::int64_t m = std::max<std::int64_t>(2, std::llround(span));
    // Each shown point is the mean of k samples, with k rounded up so that n cannot exceed
    // kMaxSweep. If that were 1000, a span of 2500 samples would give k = 3 and n = 833.
    const std::int64_t k = std::max<std::int64_t>(1, (m + kMaxSweep - 1) / kMaxSweep);
    const std::int64_t limit = std::max(2, server.bufferLength(0));
    std::int64_t n = std::max<std::int64_t>(2, m / k);
    n = std::min(n, limit / k);
    if (n < 2) return false;
    // Room for the trigger search: up to one sweep more than shown.
    const std::int64_t blocks = std::min<std::int64_t>(2 * n, limit / k);
    const double end = server.channelTime(sources[0]);
    std::vector<float> raw(std::size_t(blocks * k));
    std::array<std::vector<double>, 2> window;
    for (int c = 0; c < 2; ++c) {
        window[std::size_t(c)].assign(std::size_t(blocks), 0.0);
        const auto info = server.channel(sources[std::size_t(c)]);
        // A second channel that is missing or runs at another rate stays a line of zeros, since
        // its points would not match the first one's in time.
        if (!info || info->config.frequency != f) continue;
        const std::int32_t rc = server.readData(sources[std::size_t(c)], 0, end, std::int32_t(raw.size()), raw.data());
        if (rc != flux::FLUX_OK && rc != flux::FLUX_PARTIAL) {
            if (c == 0) return false;
            continue;
        }
        const Input& in = s.inputs[std::size_t(c)];
        double sum = 0;
        for (std::int64_t j = 0; j < blocks; ++j) {
            double v = 0;
            for (std::int64_t i = 0; i < k; ++i) {
                const float r = raw[std::size_t(j * k + i)];
                v += std::isfinite(r) ? r : 0.0f;
            }
            v /= double(k);
            window[std::size_t(c)][std::size_t(j)] = v;
            sum += v;
        }
        // The mean is taken over the whole search window, not just the part shown. A switched-off
        // input becomes all zeros, so triggering on it finds no crossing.
        const double mean = sum / double(blocks);
        for (double& v : window[std::size_t(c)]) {
            if (in.coupling) v -= mean;
            if (in.inversion) v = -v;
            if (!in.on) v = 0;
        }
    }
    const std::int64_t pre = std::clamp<std::int64_t>(std::llround(std::clamp(double(s.timePosition), 0.0, 10.0) / 10.0 * double(n)), 0, n - 1);
    const std::vector<double>& sync = window[std::size_t(s.syncChannel)];
    const double level = double(s.level) * double(s.inputs[std::size_t(s.syncChannel)].resolution);
    std::int64_t start = -1;
    // Starts at the latest point that still leaves n - pre points to show, so the newest trigger
    // wins; the lower bound keeps start from going negative. With blocks = 1000, n = 500 and pre =
    // 250, j runs from 750 down to 250.
    for (std::int64_t j = blocks - (n - pre); j >= std::max<std::int64_t>(pre, 1); --j) {
        const double x0 = sync[std::size_t(j - 1)], x1 = sync[std::size_t(j)];
        if (s.edge == 0 ? (x0 < level && level <= x1) : (x0 > level && level >= x1)) {
            start = j - pre;
            break;
        }
    }
    if (start < 0) {
        // A nonzero mode shows nothing without a trigger; otherwise the newest n points are shown
        // untriggered.
        if (s.mode != 0) return false;
        start = blocks - n;
    }
    a.resize(std::size_t(n));
    b.resize(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) {
        a[std::size_t(i)] = float(window[0][std::size_t(start + i)]);
        b[std::size_t(i)] = float(window[1][std::size_t(start + i)]);
    }
    *rate = f / double(k);
    return true;
}

void ScopeProgram::poll(double now) {
    if (!isBound() || isLost() || !std::isfinite(now) || pendingResults() >= kMaxPending) return;
    const Settings s = settings();
    {
        std::lock_guard lock(m_mutex);
        const double period = std::max(10.0 * s.timeBase, 0.02);
        if (m_last >= 0 && now - m_last < period - 1e-9) return;
        // Set before the sweep is tried, so one without data or trigger also waits a full period,
        // at least 20 ms, before the next attempt.
        m_last = now;
    }
    std::vector<float> a, b;
    double rate = 0;
    if (!sweep(a, b, &rate)) return;
    const std::size_t n = a.size();
    std::vector<float> both(2 * n);
    {
        std::lock_guard lock(m_mutex);
        std::copy(a.begin(), a.end(), both.begin());
        std::copy(b.begin(), b.end(), both.begin() + std::ptrdiff_t(n));
        if (!m_history.empty() && m_history.front().size() != both.size()) m_history.clear();
        // The history keeps the sweep as taken; `both` is overwritten with the mean below. The
        // depth is 4, 8, 16, 32 or 64 sweeps for averaging 0 to 4.
        m_history.push_back(both);
        const std::size_t depth = std::size_t(4) << std::clamp(s.averaging, 0, 4);
        while (m_history.size() > depth) m_history.pop_front();
        std::vector<double> sum(both.size(), 0.0);
        for (const auto& h : m_history)
            for (std::size_t i = 0; i < h.size(); ++i) sum[i] += h[i];
        for (std::size_t i = 0; i < both.size(); ++i) both[i] = float(sum[i] / double(m_history.size()));
        ++m_sweeps;
    }
    std::vector<float> measured(5);
    for (std::size_t slot = 0; slot < 5; ++slot) {
        const bool second = s.slotChannel[slot] == 1;
        const float* x = both.data() + (second ? n : 0);
        const float* other = both.data() + (second ? 0 : n);
        measured[slot] = float(Measure(s.slotParameter[slot], x, other, n, rate));
    }
    pushResult(Result::floats(7, 0, 0, both));
    pushResult(Result::floats(7, 3, 0, measured));
}

} // namespace kuv::unit::scope
