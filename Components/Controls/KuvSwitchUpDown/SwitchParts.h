/*
 * Builds the geometry of a two-position switch as a map from part name to a flat list of floats,
 * worked out afresh on each call. The off branch gives one set of figures; the on branch mirrors
 * part_2 to part_5 top to bottom through h - y and has its own figures for part_6 to part_8. In
 * part_2, part_4 and part_5 the numbers pair up as x and y: part_5 starts where part_4 ends and
 * closes on the start of part_2, so a shared point has to be changed in both parts.
 */
#pragma once
// The toggle switch's part table: each named part's parameters for the client
// size W x H and the position. Products with a fraction are taken in floating
// point from the integer size; a division of two integers truncates.
#include <QString>

#include <map>
#include <vector>

namespace kuv {

using SwitchPartTable = std::map<QString, std::vector<float>>;

inline SwitchPartTable SwitchParts(int W, int H, bool on) {
    const float w = float(W), h = float(H);
    SwitchPartTable t;
    t[QStringLiteral("part_1")] = {float(W / 2 - W / 7), float(H / 2 - H / 7), float(2 * (W / 7)), float(2 * (H / 7))};
    auto arc = [&](float start, float sweep) {
        // The box is centred on the truncated middle: W = 105 gives left 52 - 10 = 42 and width
        // 20.
        return std::vector<float>{float(W / 2 - W / 10), float(H / 2 - H / 10), float(2 * (W / 10)),
                                  float(2 * (H / 10)), start, sweep};
    };
    if (!on) {
        t[QStringLiteral("part_2")] = {0.371f * w, 0.793f * h, 0.4f * w, 0.501f * h};
        t[QStringLiteral("part_3")] = arc(180, 180);
        t[QStringLiteral("part_4")] = {0.6f * w, 0.501f * h, 0.637f * w, 0.793f * h};
        t[QStringLiteral("part_5")] = {0.637f * w, 0.793f * h, 0.639f * w, 0.793f * 1.2f * h,
                                       0.637f * w / 1.9f, 0.793f * 1.2f * h, 0.371f * w, 0.793f * h};
        t[QStringLiteral("part_6")] = {0.5f * w, 0.8f * h, 0.6f * w, 0.943f * h};
        t[QStringLiteral("part_7")] = {0.6f * w, 0.943f * h, w / 1.6f, h, w / 1.3f, h, 0.766f * w, 0.943f * h};
        t[QStringLiteral("part_8")] = {0.766f * w, 0.943f * h, 0.59f * w, 0.47f * h};
    } else {
        t[QStringLiteral("part_2")] = {0.371f * w, h - 0.793f * h, 0.4f * w, h - 0.501f * h};
        t[QStringLiteral("part_3")] = arc(-180, -180);
        t[QStringLiteral("part_4")] = {0.6f * w, h - 0.501f * h, 0.637f * w, h - 0.793f * h};
        t[QStringLiteral("part_5")] = {0.637f * w, h - 0.793f * h, 0.637f * w, h - 0.793f * 1.2f * h,
                                       0.637f * w / 1.9f, h - 0.793f * 1.2f * h, 0.371f * w, h - 0.793f * h};
        t[QStringLiteral("part_6")] = {0.395f * w, 0.5f * h, 0.5f * w, 0.75f * h};
        t[QStringLiteral("part_7")] = {0.5f * w, 0.75f * h, 0.65f * w, 0.8f * h, 0.75f * w, 0.8f * h, 0.766f * w, 0.7f * h};
        t[QStringLiteral("part_8")] = {0.766f * w, 0.7f * h, 0.59f * w, 0.47f * h};
    }
    // An empty list, so that the key exists in both positions.
    t[QStringLiteral("part_9")] = {};   // not drawn
    return t;
}

} // namespace kuv
