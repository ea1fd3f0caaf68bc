#pragma once
// The arithmetic of the sliders: value steps, rounding to significant digits,
// the horizontal scale's mapping between values and pixels, and its ruler.
#include <QString>

#include <functional>
#include <vector>

namespace kuv::slider {

// The value rounded to `digits` significant digits (0, infinity and NaN give 0):
// scaled by powers of ten into [10^(digits-1), 10^digits], then 10^k * trunc(v + 0.5).
float RoundToSignificant(float value, int digits = 1);

// One hundredth of the power of ten chosen from v for a step down or up; 0 when
// v is 0, negative or not finite (its exponent cannot be represented).
float DecadeStep(float v, bool up);

// A step grown by tens while it is below a billionth of either end (0 stays 0).
float GrowStep(float step, float from, float to);

// The value limited to the range between the smaller and the larger end.
float ClampToRange(float v, float from, float to);

// The signed step of a button: DecadeStep, negated for a reversed range, and
// 1 % of the range where the decade step is 0.
float ButtonStep(float v, bool up, float from, float to);
// 1 % of the range, negated for a reversed range.
float RangeHundredth(float from, float to);

// Float to a pixel: truncation toward zero, saturated to +-2^24; NaN gives 0.
int TruncPixel(double v);

// The horizontal scale: L is its left end, N its length in pixels, R = L + N.
struct HorScale {
    float from = 0, to = 10;
    bool log = false;
    int left = 27;        // L
    int length = 444;     // N
    float ratio = 1;      // the logarithmic pixel ratio over N - 1 steps

    int right() const { return left + length; }
    // exp((ln to - ln from) / (N - 1)); 1 where N <= 1 or the ends give no finite ratio.
    static float PixelRatio(float from, float to, int length);
    void UpdateRatio() { ratio = PixelRatio(from, to, length); }
    // The pixel of a value: linear trunc(L + (R - L)(v - from)/(to - from)), the
    // middle for equal ends; logarithmic L + N ln(v / from) / ln(to / from).
    int ValueToPixel(float v) const;
    // The value under the cursor centre for the cursor left c.
    float PixelToValue(int c, int cursorWidth) const;
    // The value under pixel x.
    float ValueAtPixel(int x) const;
};

// Growing geometry with a cap: at most this many ruler intervals.
constexpr int kMaxRulerIntervals = 400;

// The ruler of the horizontal slider, worked out.
struct HorRuler {
    struct Mark {
        int index = 0;
        float value = 0;
        int x = 0;
        bool drawn = false;     // long mark (thinning by pitch)
        bool labelled = false;  // its label is drawn
        QString text;
        int textWidth = 0;
    };
    int intervals = 0;          // K (after growth)
    int pitch = 0;              // P = N / K; nothing is drawn when <= 0
    int labelLimit = 0;         // right limit of labels other than the last
    int baselineFrom = 0, baselineTo = 0;
    std::vector<Mark> marks;    // i = 0 .. K
    std::vector<int> minorX;    // short marks
    std::vector<float> minorValues;   // logarithmic short marks: their values
};

// The ruler for the scale; measure gives a label's width, accuracy the label format.
HorRuler LayoutHorRuler(const HorScale& scale, int accuracy, const std::function<int(const QString&)>& measure);

} // namespace kuv::slider
