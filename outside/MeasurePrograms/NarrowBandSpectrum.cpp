// The host's narrow-band spectrum program, computing from the data server's channels.
#include <MeasurePrograms.h>
#include <NarrowBandSpectrum.h>

#include <Flux.h>

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace kuv::unit {

// Computes averaged narrow-band spectra for several records, each with its own settings and a
// Track holding its schedule, transform and running averages. poll() finds the records that are
// due, compute() reads their newest samples from the data server, and process() turns overlapping
// segments into four rows of floats. Results are collected under m_mutex and sent after it is
// released. blockSpectrum() takes the same path for samples handed in by a caller, with a
// temporary Track, so it leaves the records' averages alone.
KUV_MEASURE_PROGRAM(Kind::Client, kNarrowBandSpectrum, NarrowBandSpectrumProgram);

namespace sp = spectral;

namespace {

flux::FluxServer& server() { return flux::FluxServer::instance(); }

std::int32_t powerOfTwoAtLeast(double x) {
    // Counts in 64 bits and stops at 2^30, so the result fits an int32; 3000 gives 4096.
    std::int64_t n = 1;
    while (double(n) < x && n < (std::int64_t(1) << 30)) n <<= 1;
    return std::int32_t(std::min<std::int64_t>(n, std::int64_t(1) << 30));
}

std::int32_t powerOfTwoAtMost(std::int32_t x) {
    // Comparing with x / 2 instead of doubling first keeps n from overflowing; 3000 gives 2048,
    // and an x below 1 gives 1.
    std::int32_t n = 1;
    while (n <= x / 2) n <<= 1;
    return n;
}

// The order of the frequency-domain integration (<0) or differentiation (>0) of a choice 0..4.
int orderOf(std::int32_t intDiff) { return 2 - std::clamp(intDiff, 0, 4); }

double finiteOr(double v, double def) { return std::isfinite(v) ? v : def; }

std::int32_t longOf(double v, std::int32_t def) {
    // The bound lies inside the int32 range, so the cast is defined. Fractions are cut off, 2.9
    // becoming 2, and a NaN gives the default.
    return std::isfinite(v) && std::fabs(v) < 2e9 ? std::int32_t(v) : def;
}

} // namespace

// Two clocks meet here: next is compared with the time given to poll(), consumed with the
// channel's own time. A negative value in either means not yet set.
struct NarrowBandSpectrumProgram::Track {
    bool on = false;
    double next = -1;        // service time of the next result
    double consumed = -1;    // channel time up to which samples were used
    double calcStart = -1;   // start of the maximum and mean
    // The transform in use and what it was made for.
    std::unique_ptr<sp::Periodogram> periodogram;
    std::int32_t nfft = 0, window = -1, channel = -1;
    double rate = 0;
    sp::Averager exponential;
    // Computed depths are at least 1, so 0 never matches and makes process() build a new averager.
    double depth = 0;
    std::vector<double> maximum;
    sp::Averager mean;

    // Leaves on as it is, so a changed setting restarts the averages without stopping the record.
    void reset() {
        next = -1;
        consumed = -1;
        calcStart = -1;
        periodogram.reset();
        nfft = 0;
        window = -1;
        channel = -1;
        rate = 0;
        exponential.reset();
        depth = 0;
        maximum.clear();
        mean.reset();
    }
};

// A given resolution takes precedence over the number of bands. At 10000 Hz and a resolution of 2
// Hz, 5000 points are wanted; within the limits the FFT rounds this up to 8192, a finer step than
// asked, while the other analysis keeps 5000.
std::int32_t NarrowBandSpectrumProgram::transformSize(const Settings& s, double rate) {
    const bool fft = s.analysis == 0;
    double wanted = 0;
    if (s.resolution > 0 && std::isfinite(s.resolution) && rate > 0) wanted = rate / s.resolution;
    else wanted = 2.0 * double(s.bands > 0 ? std::min(s.bands, kMaxBins) : 400);
    if (!std::isfinite(wanted)) wanted = kMaxTransform;
    wanted = std::clamp(wanted, double(kMinTransform), double(kMaxTransform));
    std::int32_t n = fft ? powerOfTwoAtLeast(wanted) : std::int32_t(std::lround(wanted));
    n = std::clamp(n, kMinTransform, kMaxTransform);
    // The length is made even so that the half-length hop is exact.
    return fft ? n : n & ~1;
}

NarrowBandSpectrumProgram::NarrowBandSpectrumProgram(const QString& name) : SpectrumProgram(name) {
    // Four rows of at most kMaxBins four-byte floats, as process() lays them out, and 12 bytes
    // more.
    declareMaxResultSize(12 + 4u * 4u * std::uint32_t(kMaxBins));
}

std::int32_t NarrowBandSpectrumProgram::onAttach() {
    std::lock_guard lock(m_mutex);
    m_tracks.clear();
    return SpectrumProgram::onAttach();
}

void NarrowBandSpectrumProgram::onDetach() {
    {
        std::lock_guard lock(m_mutex);
        m_tracks.clear();
    }
    SpectrumProgram::onDetach();
}

std::int32_t NarrowBandSpectrumProgram::onParam(std::int32_t index, double value) {
    std::lock_guard lock(m_mutex);
    const std::int32_t rc = SpectrumProgram::onParam(index, value);
    // Index -1 discards every track, which also stops all records, since the on flag lives in the
    // track.
    if (index == -1) {
        m_tracks.clear();
        return rc;
    }
    const std::int32_t r = selected();
    if (index < 0 || r < 0 || r >= recordCount()) return rc;
    std::unique_ptr<Track>& t = m_tracks[r];
    if (!t) t = std::make_unique<Track>();
    if (index == 255) t->on = true;
    else if (index == 127) t->on = false;
    // A new setting starts the record's averages again.
    if (index != 255) t->reset();
    return rc;
}

NarrowBandSpectrumProgram::Settings NarrowBandSpectrumProgram::settings(std::int32_t record) const {
    // poll() calls this with m_mutex already held, so the mutex has to be a recursive one.
    std::lock_guard lock(m_mutex);
    Settings s;
    auto L = [&](std::int32_t i, std::int32_t def) { return longOf(recordParam(record, i, def), def); };
    s.channel = L(0, 0);
    s.decimation = std::clamp(L(1, 0), 0, 9);
    s.averageTime = std::clamp(finiteOr(recordParam(record, 3, 1.0), 1.0), 0.01, 100000.0);
    s.calcType = std::clamp(L(4, 2), 0, 3);
    s.bands = L(8, 0);
    s.resolution = finiteOr(recordParam(record, 27, 0.0), 0.0);
    s.median = L(9, 0) != 0;
    s.analysis = L(10, 1) == 0 ? 0 : 1;
    s.window = L(11, 2);
    // Choice 2, the default, means neither integration nor differentiation: orderOf() maps 0..4 to
    // 2..-2.
    s.intDiff = std::clamp(L(13, 2), 0, 4);
    s.scale = L(14, 1) == 0 ? 0 : 1;
    s.max = L(20, 0) != 0;
    s.mean = L(21, 0) != 0;
    s.calcTime = std::clamp(finiteOr(recordParam(record, 22, 100.0), 100.0), 0.01, 1e7);
    s.averaging = L(28, 0) == 1 ? 1 : 0;
    auto it = m_tracks.find(record);
    s.on = it != m_tracks.end() && it->second->on;
    return s;
}

std::int32_t NarrowBandSpectrumProgram::published() const {
    std::lock_guard lock(m_mutex);
    return m_published;
}

QString NarrowBandSpectrumProgram::problem() const {
    std::lock_guard lock(m_mutex);
    return m_problem;
}

void NarrowBandSpectrumProgram::setProblem(const QString& text) {
    // A fault that persists over many polls is logged once, when its text first appears. An empty
    // text clears it, so the same fault is logged again if it returns.
    if (text == m_problem) return;
    m_problem = text;
    if (!text.isEmpty()) qWarning().noquote() << name() << ":" << text;
}

void NarrowBandSpectrumProgram::poll(double now) {
    std::vector<std::pair<std::int32_t, std::pair<std::vector<float>, std::uint32_t>>> results;
    {
        std::lock_guard lock(m_mutex);
        if (!isBound() || !std::isfinite(now)) return;
        const std::int32_t records = recordCount();
        for (auto& [record, track] : m_tracks) {
            // A track can outlast its record when the record count shrinks; such a track is passed
            // over.
            if (record >= records || !track->on) continue;
            const Settings s = settings(record);
            // The first result is due one averaging time after the start, not at once.
            if (track->next < 0) track->next = now + s.averageTime;
            if (now < track->next) continue;
            // One result a poll; after a long pause the grid starts again from now.
            track->next = now - track->next > s.averageTime ? now + s.averageTime : track->next + s.averageTime;
            std::vector<float> out;
            std::uint32_t nfft = 0;
            compute(record, s, *track, now, &out, &nfft);
            if (!out.empty()) results.push_back({record, {std::move(out), nfft}});
        }
    }
    for (auto& [record, r] : results) {
        // spectrum() runs without m_mutex, which is why the results were gathered first; the lock
        // below covers just the counter.
        spectrum(record, r.first, r.second, 0);
        std::lock_guard lock(m_mutex);
        ++m_published;
    }
}

namespace {
std::int32_t boundedBy(std::int32_t n, std::int64_t room, bool fft) {
    // Shrinks a transform that does not fit the samples at hand: 8192 points with room for 5000
    // become 4096 for the FFT and 5000 otherwise.
    if (n <= room) return n;
    const std::int32_t r = std::int32_t(std::min<std::int64_t>(room, NarrowBandSpectrumProgram::kMaxTransform));
    return fft ? powerOfTwoAtMost(r) : r & ~1;
}
} // namespace

bool NarrowBandSpectrumProgram::preparePeriodogram(const Settings& s, Track& t, std::int32_t n, double rate) {
    const sp::Window window = sp::windowFromIndex(s.window);
    // Compares the decoded window rather than the raw setting, so two settings that decode to the
    // same window do not force a rebuild.
    if (t.periodogram && t.nfft == n && t.window == std::int32_t(window) && t.rate == rate && t.channel == s.channel)
        return false;
    t.periodogram = std::make_unique<sp::Periodogram>(std::size_t(n), window, rate, sp::Scaling::Spectrum,
                                                      sp::Detrend::None);
    t.nfft = n;
    t.window = std::int32_t(window);
    t.rate = rate;
    t.channel = s.channel;
    // Spectra of another length, rate, window or channel cannot be averaged together, so
    // everything accumulated goes along with the old transform.
    t.consumed = -1;
    t.exponential.reset();
    t.depth = 0;
    t.maximum.clear();
    t.mean.reset();
    t.calcStart = -1;
    return true;
}

std::vector<float> NarrowBandSpectrumProgram::blockSpectrum(const Settings& s, const float* samples, std::size_t count,
                                                            double rate, std::uint32_t* nfft) {
    if (!samples || !(rate > 0) || !std::isfinite(rate)) return {};
    // Blocks with samples that are no numbers are skipped, as the channel reads are.
    if (std::any_of(samples, samples + count, [](float v) { return !std::isfinite(v); })) return {};
    const std::int32_t n = boundedBy(transformSize(s, rate), std::int64_t(std::min<std::size_t>(count, kMaxRead)),
                                     s.analysis == 0);
    if (n < kMinTransform) return {};
    const std::int64_t hop = n / 2;
    const std::int64_t segments = (std::int64_t(std::min<std::size_t>(count, kMaxRead)) - n) / hop + 1;
    // Segments overlap by half, and the samples left over are dropped at the front so that the
    // newest are used. If 10000 samples and n = 4096 are within the limits, hop is 2048, there are
    // 3 segments using 8192 samples, and the first 1808 are skipped.
    const std::int64_t used = n + (segments - 1) * hop;
    Track t;
    preparePeriodogram(s, t, n, rate);
    std::vector<float> out;
    process(s, t, samples + (count - std::size_t(used)), segments, 0.0, &out);
    if (nfft) *nfft = std::uint32_t(n);
    return out;
}

void NarrowBandSpectrumProgram::compute(std::int32_t record, const Settings& s, Track& t, double now,
                                        std::vector<float>* out, std::uint32_t* nfftOut) {
    (void)record;
    const auto info = server().channel(s.channel);
    if (!info || !(info->config.frequency > 0)) {
        setProblem(QStringLiteral("no channel %1 on the data server").arg(s.channel));
        return;
    }
    const double rate = double(info->config.frequency) / std::pow(10.0, double(s.decimation));
    std::int32_t n = transformSize(s, rate);
    const std::int32_t buffer = server().bufferLength(s.decimation);
    if (buffer < kMinTransform) {
        setProblem(QStringLiteral("channel %1 keeps no samples at decimation %2").arg(s.channel).arg(s.decimation));
        return;
    }
    n = boundedBy(n, buffer, s.analysis == 0);
    preparePeriodogram(s, t, n, rate);
    const std::int32_t hop = n / 2;
    const double time = server().channelTime(s.channel);
    if (!std::isfinite(time)) return;
    // On the first run, or when the channel's time has gone back, start far enough in the past for
    // a full averaging time or one transform, whichever is longer.
    if (t.consumed < 0 || t.consumed > time) t.consumed = time - std::max(s.averageTime, double(n) / rate);
    // The segments of the samples that came since the last result (at least the newest one).
    const double fresh = std::floor((time - t.consumed) * rate + 0.5);
    const std::int64_t limit = std::min<std::int64_t>(kMaxRead, buffer);
    // With 5000 fresh samples, n = 1024 and hop = 512 this gives 7 + 1 = 8 segments. With fewer
    // than n fresh samples one segment is still made, reusing some older samples.
    std::int64_t segments = fresh >= double(n) ? std::int64_t((fresh - double(n)) / double(hop)) + 1 : 1;
    // After a long gap the buffer and kMaxRead cap the count; the read ends at the newest time, so
    // the oldest samples are the ones left out.
    segments = std::clamp<std::int64_t>(segments, 1, std::max<std::int64_t>(1, (limit - n) / hop + 1));
    const std::int64_t count = std::int64_t(n) + (segments - 1) * hop;
    std::vector<float> samples(static_cast<std::size_t>(count));
    const std::int32_t rc = server().readData(s.channel, s.decimation, time, std::int32_t(count), samples.data());
    // Returning before consumed is set leaves these samples to be counted as fresh by the next
    // attempt.
    if (rc == flux::FLUX_NOT_YET || rc == flux::FLUX_PARTIAL) return;   // not enough data yet
    if (rc != flux::FLUX_OK) {
        setProblem(QStringLiteral("channel %1 could not be read (%2)").arg(s.channel).arg(rc));
        return;
    }
    if (std::any_of(samples.begin(), samples.end(), [](float v) { return !std::isfinite(v); })) return;
    setProblem(QString());
    t.consumed = time;
    process(s, t, samples.data(), segments, now, out);
    *nfftOut = std::uint32_t(n);
}

void NarrowBandSpectrumProgram::process(const Settings& s, Track& t, const float* samples, std::int64_t segments,
                                        double now, std::vector<float>* out) {
    sp::Periodogram& pg = *t.periodogram;
    const std::int32_t n = t.nfft;
    const std::int32_t hop = n / 2;
    const double rate = t.rate;
    const std::size_t bins = pg.bins();
    std::vector<double> seg(static_cast<std::size_t>(n)), one(bins), power(bins, 0.0);
    // The averaging time expressed in hops: 1 s at 10000 Hz with a hop of 500 gives a depth of 20.
    const double depth = std::max(1.0, s.averageTime * rate / double(hop));
    if (s.averaging == 1 && depth != t.depth) {
        t.exponential = sp::Averager(sp::Averaging::Exponential, depth);
        t.depth = depth;
    }
    for (std::int64_t k = 0; k < segments; ++k) {
        const float* from = samples + k * hop;
        std::copy(from, from + n, seg.begin());
        pg.power(seg.data(), one.data());
        // The exponential averager lives in the track and carries over from one result to the
        // next; the linear average starts from zero in each call.
        if (s.averaging == 1) t.exponential.add(one);
        else
            for (std::size_t b = 0; b < bins; ++b) power[b] += one[b];
    }
    if (s.averaging == 1) power = t.exponential.value();
    else
        for (double& v : power) v /= double(segments);

    const auto calc = sp::CalcType(s.calcType);
    const bool powerLike = sp::isPowerLike(calc);
    sp::presentPower(power, calc, pg.correction(), rate, std::size_t(n));
    const std::vector<double> frequencies = sp::rfftFrequencies(std::size_t(n), rate);
    sp::integrateDifferentiate(power, frequencies, orderOf(s.intDiff), powerLike);
    if (s.median) power = sp::medianFilter(power, kMedianKernel);
    // A real transform of an even n has n / 2 + 1 bins; the one at half the rate is left out, so
    // 800 points show 400 bins.
    const std::size_t shown = std::min<std::size_t>(std::size_t(n / 2), std::size_t(kMaxBins));
    power.resize(shown);

    // Clearing comes before the current spectrum is added, so a new period already contains this
    // result and is never shown empty.
    if (t.calcStart < 0 || now - t.calcStart >= s.calcTime) {
        t.maximum.clear();
        t.mean.reset();
        t.calcStart = now;
    }
    if (s.max) sp::runningMax(t.maximum, power);
    if (s.mean) t.mean.add(power);

    // Takes its argument by value: decibels are made on a copy, while the stored maximum and mean
    // stay linear for later results.
    auto scaled = [&](std::vector<double> v) {
        if (s.scale == 1) sp::toDb(v, powerLike);
        return v;
    };
    const std::vector<double> instant = scaled(power);
    const std::vector<double> maximum = s.max ? scaled(t.maximum) : std::vector<double>(shown, 0.0);
    const std::vector<double> mean = s.mean ? scaled(t.mean.value()) : std::vector<double>(shown, 0.0);
    // The rows are frequencies, current spectrum, maximum and mean, each shown values long. A
    // maximum or mean that is switched off is sent as zeros, so the layout does not change.
    out->resize(4 * shown);
    float* o = out->data();
    for (std::size_t k = 0; k < shown; ++k) o[k] = float(frequencies[k]);
    for (std::size_t k = 0; k < shown; ++k) o[shown + k] = float(instant[k]);
    for (std::size_t k = 0; k < shown; ++k) o[2 * shown + k] = float(k < maximum.size() ? maximum[k] : 0.0);
    for (std::size_t k = 0; k < shown; ++k) o[3 * shown + k] = float(k < mean.size() ? mean[k] : 0.0);
}

} // namespace kuv::unit
