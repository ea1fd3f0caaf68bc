/*
 * Converts slider values to pixels and back, chooses the step of a button press, and works out
 * which marks and labels a ruler shows. The ruler layout places its marks through
 * HorScale::ValueToPixel, so they follow the same mapping as the scale. On a logarithmic scale,
 * reading a value from a pixel uses the stored ratio, so UpdateRatio has to run after an end or
 * the length changes. Several guards give fixed results for empty lengths and non-finite numbers.
 */
#include "SliderMath.h"

#include <DrawingHelpers.h>
#include <ScaleMarks.h>

#include <algorithm>
#include <cmath>

namespace kuv::slider {

float RoundToSignificant(float value, int digits) {
    if (value == 0 || !std::isfinite(value)) return 0;
    digits = std::clamp(digits, 1, 9);
    const float upper = float(std::pow(10.0, digits));
    const float lower = float(std::pow(10.0, digits - 1));
    int k = 0;
    if (std::fabs(value) > upper) {
        // k counts the shifts so that the last line can undo them: 1234 with two digits becomes
        // 123.4, then 12.34 with k = 2, is cut to 12 and returns as 1200.
        while (std::fabs(value) > upper) {
            value /= 10.0f;
            ++k;
        }
    } else if (std::fabs(value) < lower) {
        while (std::fabs(value) < lower) {
            value *= 10.0f;
            --k;
        }
    }
    return float(std::pow(10.0, k) * double(std::trunc(value + 0.5f)));
}

float DecadeStep(float v, bool up) {
    // The exponent of 0, a negative value or infinity has no integer: no step.
    if (!(v > 0) || !std::isfinite(v)) return 0;
    const double l = std::log10(double(v));
    double a;
    // The small offsets settle the exact powers of ten. For v = 100 going up, 2 + 1.000001 is cut
    // to 3 and the step is 10; going down, 2 + 0.99999 is cut to 2 and the step is 1.
    if (up) a = v >= 1 ? l + 1.000001 : l + 0.000001;
    else a = v >= 1 ? l + 0.99999 : l;
    const int e = int(std::trunc(a));
    return float(std::pow(10.0, e) / 100.0);
}

float GrowStep(float step, float from, float to) {
    // A step of 0.0005 against an end of 1000000 lies below 0.001 and grows once, to 0.005. The
    // bound on n ends the loop for every input.
    for (int n = 0; n < 80 && step != 0 && (step < std::fabs(to) / 1e9f || step < std::fabs(from) / 1e9f); ++n)
        step *= 10.0f;
    return step;
}

float ClampToRange(float v, float from, float to) {
    const float lo = std::min(from, to), hi = std::max(from, to);
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

float RangeHundredth(float from, float to) {
    const float s = (std::max(from, to) - std::min(from, to)) / 100.0f;
    return from > to ? -s : s;
}

float ButtonStep(float v, bool up, float from, float to) {
    float s = DecadeStep(v, up);
    if (from > to) s = -s;
    // The fallback comes after the sign change because RangeHundredth already carries the sign of
    // a reversed range.
    if (s == 0) s = RangeHundredth(from, to);
    return s;
}

int TruncPixel(double v) {
    constexpr double limit = double(1 << 24);
    if (std::isnan(v)) return 0;
    // The limits are tested before the cast, since converting a double outside the range of int is
    // undefined in C++.
    if (v >= limit) return 1 << 24;
    if (v <= -limit) return -(1 << 24);
    return int(v);
}

// ---- the horizontal scale -----------------------------------------------------------------------------------------

float HorScale::PixelRatio(float from, float to, int length) {
    if (length <= 1) return 1;   // a scale of one pixel has no step
    // N pixels have N - 1 gaps: from 1 to 100 over 3 pixels the ratio is 10, and the pixels stand
    // for 1, 10 and 100.
    const float r = std::exp((std::log(to) - std::log(from)) / float(length - 1));
    return std::isfinite(r) && r > 0 ? r : 1;
}

int HorScale::ValueToPixel(float v) const {
    if (!log) {
        if (to == from) return TruncPixel(TruncPixel(double(left) + double(right())) * 0.5);
        const float x = float(left) + float(length) * (v - from) / (to - from);
        return TruncPixel(x);
    }
    if (length <= 0) return left;
    const float lf = std::log(from);
    const float perPixel = std::log(std::exp((std::log(to) - lf) / float(length)));
    // Equal ends make perPixel 0, which cannot divide, so the middle of the scale is returned as
    // on the linear scale.
    if (perPixel == 0 || !std::isfinite(perPixel)) return TruncPixel(TruncPixel(double(left) + double(right())) * 0.5);
    return TruncPixel(float(left) + (std::log(v) - lf) / perPixel);
}

float HorScale::ValueAtPixel(int x) const {
    if (!log) {
        if (length <= 0) return from;
        return from + float(x - left) / float(length) * (to - from);
    }
    return float(double(from) * std::pow(double(ratio), double(x - left)));
}

float HorScale::PixelToValue(int c, int cursorWidth) const {
    return ValueAtPixel(c + cursorWidth / 2);
}

// ---- the ruler ----------------------------------------------------------------------------------------------------

namespace {

bool markDrawn(int pitch, int i) {
    if (pitch >= 11) return true;
    // The thinning keeps long marks about 10 pixels apart or more: a pitch of 6 draws every second
    // mark (12 pixels), a pitch of 2 every fifth (10 pixels).
    if (pitch >= 6) return i % 2 == 0;
    if (pitch >= 2) return i % 5 == 0;
    return i % 10 == 0;
}

} // namespace

HorRuler LayoutHorRuler(const HorScale& scale, int accuracy, const std::function<int(const QString&)>& measure) {
    HorRuler r;
    const float from = scale.from, to = scale.to;
    // Ends that are not numbers (or not positive on the logarithmic scale) give no ruler.
    if (!std::isfinite(from) || !std::isfinite(to)) return r;
    if (scale.log && !(from > 0 && to > 0)) return r;

    int K = 10;
    double E = 0;
    float step = 0;
    if (!scale.log) {
        step = (to - from) * 0.1f;
    } else {
        const double k = std::fabs(double(std::log10(to)) - double(std::log10(from))) + 0.5;
        // From 3 to 900 the logarithms differ by 2.48, so k is 2.98 and K starts at 2; the loop
        // below may still add intervals.
        K = std::max(1, int(std::min(k, double(kMaxRulerIntervals))));
        E = std::round(double(std::log10(from)));
    }
    r.pitch = scale.length / K;
    const QString toText = FormatByAccuracy(to, accuracy);
    r.labelLimit = scale.ValueToPixel(to) + TruncPixel(-double(measure(toText)) * 0.5);
    r.intervals = K;
    // A length of 8 pixels over 10 intervals gives pitch 0: the result then has no marks.
    if (r.pitch <= 0) return r;
    r.baselineFrom = scale.ValueToPixel(from);
    r.baselineTo = scale.ValueToPixel(to);

    float carried = from;
    for (int i = 0; i <= K; ++i) {
        HorRuler::Mark m;
        m.index = i;
        // The last mark takes the end itself, so rounding gathered by the repeated additions
        // cannot move it.
        m.value = i == 0 ? from : i == K ? to : carried;
        m.x = scale.ValueToPixel(m.value);
        m.drawn = markDrawn(r.pitch, i);
        if (m.drawn) {
            m.text = FormatByAccuracy(m.value, accuracy);
            m.textWidth = measure(m.text);
            m.labelled = i == K || (m.x - m.textWidth / 2 >= 0 && m.x + m.textWidth / 2 <= r.labelLimit);
        }
        r.marks.push_back(m);
        if (i == K) break;

        float next;
        if (!scale.log) {
            next = m.value + step;
        } else {
            next = float(std::pow(10.0, E + i + 1));
            // A decade is added when the next power of ten is still more than 5 % below the end.
            // From 3 to 900, 100 is such a power, so K becomes 3 and the marks are 3, 10, 100 and
            // 900.
            if (i == K - 1 && next + next / 20 < to && K < kMaxRulerIntervals) ++K;
        }
        const int x2 = scale.ValueToPixel(next);
        if (!scale.log) {
            const std::vector<int> minor = ScaleMarkRows(m.x, x2);
            r.minorX.insert(r.minorX.end(), minor.begin(), minor.end());
        } else if ((x2 - m.x) / 8 > 1) {
            // The short marks are 2 to 9 tenths of the next power: 20 to 90 before 100. Those
            // below the current mark or beyond the end are dropped, so a scale starting at 3
            // begins with 3, not 2.
            const float c = next / 10;
            float v = c;
            for (int j = 2; j <= 9; ++j) {
                v += c;
                if (v >= m.value && v <= to) {
                    r.minorX.push_back(scale.ValueToPixel(v));
                    r.minorValues.push_back(v);
                }
            }
        }
        carried = next;
    }
    r.intervals = K;
    return r;
}

} // namespace kuv::slider
