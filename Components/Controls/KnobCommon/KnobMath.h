#pragma once
// The arithmetic of the round knobs: the mouse angle around the knob's centre with
// the cut straight down, the signed fraction of a turn between two mouse moves, and
// the continuous and step moves of the value. No window, no drawing.
#include <cstdint>

namespace kuv::knob {

constexpr float kRelTolerance = 5e-5f;
constexpr float kLap = 6.28f;   // a turn, as the knobs count it

// |a - b| <= 5e-5 |a + b|.
bool RelEqual(float a, float b);
// |new - old| > 5e-5 |new + old| (never for a NaN).
bool RelDifferent(float v, float old);

// The body colour's shade: each channel + add, saturating at 255; opaque ARGB.
std::uint32_t Lighter(std::uint32_t colorref, int add);
// The three shades of a body colour (+ 15, + 35, + 55).
void BodyShades(std::uint32_t colorref, std::uint32_t out[3]);

// The cursor's direction and the quadrant of the last mouse position.
struct Dial {
    float angle = -1.57f, prevAngle = -1.57f;   // radians, clockwise from the x axis (y down)
    int quadrant = 0, prevQuadrant = 0;         // 1 upper left, 2 upper right, 3 lower left, 4 lower right

    // The mouse at (x, y) around the centre (c, c): the new angle, from -4.71 straight down
    // on the left to just under pi/2 straight down on the right, and the signed fraction of
    // a turn since the last position (clockwise positive; a move across the cut straight
    // down counts the short way). False, and nothing changes, for the centre itself.
    bool Turn(float c, float x, float y, float* fraction);
};

// The limits of a bounded knob.
struct Limits {
    float min, max;
};

// Continuous move by turn (= value per lap x fraction; f the fraction). A bounded
// value does not move on at a limit it has reached and is clamped to the limits.
void ContinuousMove(float& value, float turn, float f, const Limits* limits);

// Step mode: the turn goes into the accumulator; once that is at least a step away
// from the value, the value moves one step in the direction of f (none when f is 0)
// and true comes back. A NaN accumulator is never a step away.
bool StepMove(float& value, float& accumulator, float step, float turn, float f);

} // namespace kuv::knob
