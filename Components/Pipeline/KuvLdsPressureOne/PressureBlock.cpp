/*
 * Turns each block of pressure samples into a filtered mean, compares it with a band learned from
 * a sliding window of earlier means, and follows a departure from that band as an event.
 * CalculateBlock drives the rest: it checks the signal, feeds StationarityWindow and
 * DeviationStats, and asks EstimateEventStart when an event begins. All state lives in the
 * PressureJob and lasts from block to block, so the caller must hold the job's lock. Faults,
 * stationarity and new thresholds go out through job.post, while the return value tells whether
 * the block gave a result.
 */
#include "PressureBlock.h"

#include <PacketFdwt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kuv::lds {

namespace {

void trace(const PressureJob& job, const char* fmt, double time, double a, double b = 0) {
    if (!job.debug) return;
    char text[256];
    std::snprintf(text, sizeof text, fmt, int(job.params.sensor), time, a, b);
    std::fputs(text, stderr);
}

} // namespace

// ---- statistics and window -----------------------------------------------------------------------

void DeviationStats::Add(float x) {
    if (count == 0) intensity = 0;
    const std::uint32_t n = count + 1;
    // A running mean without stored values: an average of 2 over 3 values and a new 6 give (3 * 2
    // + 6) / 4 = 3. With count 0 the old average drops out, so clearing count is enough to start
    // afresh.
    average = float((double(count) * average + x) / n);
    count = n;
    if (mode >= 0) {
        if (x > peak || n == 1) peak = x;
        return;
    }
    // Drops dominate: a negative peak only goes lower, a positive one yields to a drop.
    if (peak == 0 || x == 0) {
        if (peak == 0) peak = x;
    } else if (x < 0) {
        if (peak > 0 || x < peak) peak = x;
    } else if (peak > 0 && x > peak) {
        peak = x;
    }
}

void StationarityWindow::rescan() {
    // Add calls this after writing at position but before advancing it, so a window still filling
    // holds position + 1 values.
    const int n = full ? length : std::min(position + 1, length);
    minimum = std::numeric_limits<float>::max();
    maximum = 0;
    minIndex = maxIndex = 0;
    for (int i = 0; i < n; ++i) {
        const float v = values[std::size_t(i)];
        if (v < minimum) {
            minimum = v;
            minIndex = i;
        }
        if (v > maximum || i == 0) {
            maximum = v;
            maxIndex = i;
        }
    }
}

bool StationarityWindow::Add(float value, std::int32_t* state, bool* changedOut) {
    if (length <= 0 || std::size_t(length) > values.size()) return false;
    values[std::size_t(position)] = value;
    // The value just overwritten was an extreme, so the remaining ones must be searched again. In
    // other cases a comparison with the new value is enough.
    if (position == minIndex || position == maxIndex) {
        rescan();
    } else {
        if (value < minimum) {
            minimum = value;
            minIndex = position;
        }
        if (value > maximum) {
            maximum = value;
            maxIndex = position;
        }
    }
    if (++position >= length) {
        position = 0;
        full = true;
    }
    std::int32_t s = 0;
    // The state is 0 until the window is full and thresholds have armed it, then 1 if the spread
    // is within the limit and -1 if not. With a limit of 0.04, means from 1.00 to 1.03 give 1, and
    // up to 1.05 give -1.
    if (full && armed) s = maximum - minimum <= limit ? 1 : -1;
    changed = s != lastState;
    lastState = s;
    if (state) *state = s;
    if (changedOut) *changedOut = changed;
    return true;
}

bool StationarityWindow::ComputeBand(float* lower, float* upper, float* centre, float* half) const {
    if (!full || length <= 0) return false;
    double sum = 0;
    for (int i = 0; i < length; ++i) sum += values[std::size_t(i)];
    const float mean = float(sum / length);
    // The half-width covers the farther extreme, so all means in the window lie inside the band. A
    // mean of 1.00 with extremes 0.99 and 1.02 and a floor of 0.015 gives 0.02.
    const float h = std::max({halfBandFloor, maximum - mean, mean - minimum});
    *lower = mean - h;
    *upper = mean + h;
    *centre = mean;
    *half = h;
    return true;
}

// Leaves floorParameter, noiseBase, halfBandFloor, limit and previousBlock as they were. Old
// values may stay in the buffer, because only those up to position are read until the window is
// full again.
void StationarityWindow::Reset() {
    if (length != kLength || values.size() != std::size_t(kLength)) {
        length = kLength;
        values.assign(std::size_t(kLength), 0.0f);
    }
    full = armed = changed = false;
    position = minIndex = maxIndex = 0;
    lastState = 0;
    minimum = std::numeric_limits<float>::max();
    maximum = 0;
}

// ---- checks and onset ----------------------------------------------------------------------------

bool CheckSignalRange(const float* samples, std::int32_t count, float lower, float upper, std::int32_t* fault) {
    if (!samples || count <= 0) {
        *fault = 0x08;
        return false;
    }
    *fault = 0;
    // These two extreme float values mean "no limit". CalculateBlock passes the lower one and so
    // checks only against the maximum pressure.
    const bool checkLower = lower != std::numeric_limits<float>::min();
    const bool checkUpper = upper < std::numeric_limits<float>::max();
    if (!checkLower && !checkUpper) return true;
    const auto [lo, hi] = std::minmax_element(samples, samples + count);
    bool ok = true;
    if (checkLower && *lo < lower) {
        *fault = 0x60;
        ok = false;
    }
    if (checkUpper && *hi > upper) {
        *fault |= 0xA0;
        ok = false;
    }
    return ok;
}

// Reads ten blocks of history ending at the block's time, removes small wavelet coefficients, and
// takes the first sample that is still not zero as the start. It returns false when any step
// fails, and the caller then uses the middle of the block.
bool EstimateEventStart(PressureJob& job, const PressureBlockIn& block, double* start) {
    const std::int64_t total = 10 * std::int64_t(block.count);
    if (block.count <= 0 || total > CCustomFDWT::kMaxSignal || !job.readHistory || !(job.frequency > 0)) return false;
    std::vector<float> history;
    try {
        history.resize(std::size_t(total));
    } catch (...) {
        return false;
    }
    if (!job.readHistory(block.time, std::int32_t(total), history.data())) return false;
    for (float v : history)
        if (!std::isfinite(v) || std::fabs(v) > 1e30f) return false;   // no pressure: nothing to rebuild
    // The line through the history's two ends is taken off: the transform sees
    // the signal as periodic and pads it with zeros, so a pressure level (or a
    // drop that lasts to the end) would otherwise give a jump of its own there.
    const std::int64_t k = std::max<std::int64_t>(1, block.count / 10);
    double head = 0, tail = 0;
    for (std::int64_t i = 0; i < k; ++i) {
        head += history[std::size_t(i)];
        tail += history[std::size_t(total - 1 - i)];
    }
    head /= double(k);
    tail /= double(k);
    for (std::int64_t i = 0; i < total; ++i)
        history[std::size_t(i)] -= float(head + (tail - head) * double(i) / double(total - 1));
    COncePacketFDWT wt;
    if (wt.Setup(2, 4, true, int(total)) < 0) return false;
    if (!wt.Forward(history.data()) || !wt.ComputeThresholds(8 * block.count) || !wt.ZeroBelowThresholds()) return false;
    std::vector<float> rebuilt;
    try {
        // The inverse transform may need the padded length and the search below reads total
        // samples, so the buffer takes the larger.
        rebuilt.assign(std::size_t(std::max<std::int64_t>(wt.paddedLength(), total)), 0.0f);
    } catch (...) {
        return false;
    }
    if (!wt.Inverse(rebuilt.data(), int(rebuilt.size()))) return false;
    // Where no coefficient survived, the rebuilt signal is zero. With 1000 samples at 100 Hz and
    // an onset at 950, the start lies 50 / 100 = 0.5 seconds before the block's time.
    std::int64_t onset = -1;
    for (std::int64_t i = 0; i < total; ++i)
        if (double(rebuilt[std::size_t(i)]) * rebuilt[std::size_t(i)] != 0.0) {
            onset = i;
            break;
        }
    if (onset < 0) return false;
    *start = block.time - double(total - onset) / job.frequency;
    return true;
}

// ---- the block ------------------------------------------------------------------------------------

int CalculateBlock(PressureJob& job, PressureBlockIn& block) {
    PressureSensorState& s = job.state;
    const PressureParams& p = job.params;
    if (!p.stationOn || !p.prsOn || !p.pressOn) return kNoResult;

    std::int32_t fault = 0;
    bool good = false;
    if (block.status == 1) fault = 0x10;
    else if (block.status != 0) fault = 0x08;
    else good = CheckSignalRange(block.samples, block.count, std::numeric_limits<float>::min(), p.maxPressure, &fault);
    if (good && block.samples)
        for (std::int32_t i = 0; i < block.count; ++i)
            if (!std::isfinite(block.samples[i])) {
                // A sample that is not a number is a block without data.
                fault = 0x08;
                good = false;
                break;
            }
    if (fault != 0) {
        trace(job, "LDS - Prs = %2d: time = %.1f, WM_FAULT flags Fault = %.0f\n", block.time, fault);
        if (job.post) job.post(WM_KUV_LDS_FAULT, fault);
    }
    // A bad block stops here, before the filter and the window, so neither is disturbed and the
    // counters do not move.
    if (!good) return kNoResult;

    const std::size_t n = std::size_t(block.count);
    if (job.work.size() < n) {
        try {
            job.work.resize(n);
        } catch (...) {
            return kNoResult;
        }
    }
    for (std::size_t i = 0; i < n; ++i) job.work[i] = block.samples[i];
    if (job.filter && job.filter->IsReady()) job.filter->FilterInPlace(job.work.data(), int(n));
    for (std::size_t i = 0; i < n; ++i) block.samples[i] = float(job.work[i]);
    if (s.discard) {
        s.discard = false;
        return kNoResult;
    }

    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += job.work[i];
    s.mean = float(sum / double(n));
    s.blockTime = block.time;

    StationarityWindow& w = s.window;
    // Taken before Add, so the block that fills the window does not post a state change.
    const bool wasFull = w.full;
    std::int32_t stationarity = 0;
    bool changed = false;
    if (w.Add(s.mean, &stationarity, &changed) && wasFull && changed && job.post)
        job.post(WM_KUV_LDS_STATIONARITY, stationarity);

    if (s.thresholdsReady) {
        s.deviation = s.mean - s.centre;
        const bool inside = s.upper - s.lower > 0 && s.upper >= s.lower && s.lower <= s.mean && s.mean <= s.upper;
        if (inside) {
            // Event states run 0, 1 for the first block outside, 2 while it lasts, 3 for the first
            // block back inside, then 0. Leaving the band again from 3 starts a new event.
            if (s.eventState == 1 || s.eventState == 2) {
                s.eventState = 3;
                // Only the count is cleared: the report of the end still needs average, peak and
                // intensity.
                s.stats.count = 0;
                s.report = true;
                s.eventEnd = block.time - 1.0;
            } else if (s.eventState == 3) {
                s.eventState = 0;
            }
        } else {
            s.stats.Add(s.deviation);
            if (s.eventState == 0 || s.eventState == 3) {
                s.eventState = 1;
                s.report = true;
                double start = 0;
                s.eventStart = EstimateEventStart(job, block, &start) ? start : block.time - 0.5 * block.step;
            } else {
                if (s.eventState == 1) s.eventState = 2;
                // A lasting event is reported again on every tenth block, at counts 10, 20 and so
                // on.
                if (s.stats.count % 10 == 0) s.report = true;
            }
        }
    } else {
        s.deviation = std::numeric_limits<float>::quiet_NaN();
    }
    if (s.report && s.stats.average < 0) s.stats.intensity = p.calibration * s.stats.average;

    // An event holds the counter at 0, so the band is not relearned from the very pressure that
    // left it. Warm-up and countThrough let the counting go on regardless.
    if (s.warmUp || s.countThrough || s.eventState == 0) ++s.blockCounter;
    else s.blockCounter = 0;

    if ((s.blockCounter >= std::uint32_t(w.length) || s.recomputeNow) && w.full && w.length > 0) {
        w.range = w.maximum - w.minimum;
        // The floor is the largest of the three: 0.01, 0.03 and 0.02 give 0.03, and the
        // stationarity limit becomes 0.06.
        w.halfBandFloor = std::max({w.floorParameter, w.range, w.noiseBase});
        w.armed = true;
        w.limit = 2 * w.halfBandFloor;
        s.thresholdsReady = w.ComputeBand(&s.lower, &s.upper, &s.centre, &s.half);
        if (s.thresholdsReady) {
            trace(job, "LDS - Prs = %2d: time = %.1f: GlobalFunctionCalc. New thresholds: mean = %f, half = %f\n",
                  block.time, s.centre, s.half);
            s.blockCounter = 0;
            s.recomputeNow = false;
            s.countThrough = false;
            bool post = true;
            if (s.warmUp) {
                ++s.warmUpCount;
                // With a limit of 3 the first three calculations in warm-up set the band without a
                // message; the fourth ends warm-up and posts.
                if (s.warmUpCount <= s.warmUpLimit) post = false;
                else s.warmUp = false;
            }
            if (post && job.post) job.post(WM_KUV_LDS_THRESHOLDS, 0);
        }
    }
    return job.resultWord;
}

// The caller holds the job's lock. Command 1 delays the next thresholds by a full count, 2 asks
// for them at once, 3 restarts the count and lets it run through events, 5 ends warm-up, and 6
// begins it unless it is already running.
void ApplySensorCommand(PressureSensorState& s, std::uint16_t command) {
    switch (command) {
    case 1: s.blockCounter = 0; break;
    case 2: s.recomputeNow = true; break;
    case 3:
        s.blockCounter = 0;
        s.countThrough = true;
        break;
    case 5:
        s.warmUp = false;
        s.warmUpCount = 0;
        break;
    case 6:
        if (!s.warmUp) {
            s.blockCounter = 0;
            s.warmUpCount = 0;
            s.warmUp = true;
        }
        break;
    default: break;
    }
}

} // namespace kuv::lds
