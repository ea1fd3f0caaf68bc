#include "BurstSearch.h"

#include <PacketFdwt.h>

#include <algorithm>
#include <vector>

namespace kuv {

bool FindBurstAfterNoise(const float* const in[3], float* const out[3], int n, int noise, int* first, int* last) {
    if (!in || !in[0] || !in[1] || !in[2] || n < 2 || noise < 1 || noise >= n || (!first && !last)) return false;
    std::vector<std::vector<float>> own;
    float* dest[3];
    for (int c = 0; c < 3; ++c) {
        if (out && out[c]) {
            dest[c] = out[c];
        } else {
            own.emplace_back(std::size_t(n));
            dest[c] = own.back().data();
        }
    }
    COncePacketFDWT wt;
    if (wt.Setup(2, 4, true, n) < 0) return false; // db2, 4 levels, inverse wanted
    std::vector<float> rebuilt(std::size_t(std::max(wt.paddedLength(), n)));
    for (int c = 0; c < 3; ++c) {
        if (!wt.Forward(in[c]) || !wt.ComputeThresholds(noise) || !wt.ZeroBelowThresholds() ||
            !wt.Inverse(rebuilt.data(), int(rebuilt.size())))
            return false;
        std::copy(rebuilt.begin(), rebuilt.begin() + n, dest[c]);
        if (c < 2 && !wt.ResetAll()) return false;
    }
    std::vector<float> e(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        e[std::size_t(i)] = dest[0][i] * dest[0][i] + dest[1][i] * dest[1][i] + dest[2][i] * dest[2][i];
    bool foundFirst = false, foundLast = false;
    if (first) {
        const auto it = std::find_if(e.begin(), e.end(), [](float v) { return v != 0; });
        if (it != e.end()) {
            *first = int(it - e.begin());
            foundFirst = true;
        }
    }
    if (last) {
        const int j = int(std::max_element(e.begin(), e.end()) - e.begin());
        for (int i = j - 1; i >= 1; --i)
            if (e[std::size_t(i)] != 0) {
                *last = i + 1;
                foundLast = true;
                break;
            }
    }
    return last ? foundLast : foundFirst;
}

} // namespace kuv
