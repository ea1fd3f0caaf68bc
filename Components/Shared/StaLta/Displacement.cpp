#include "Displacement.h"

#include <IirFiltr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kuv {

namespace {

void reinit(CIirFiltrBand& band) {
    if (band.HighPass() && band.HasHighPass()) band.HighPass()->Reinit();
    if (band.LowPass() && band.HasLowPass()) band.LowPass()->Reinit();
}

float windowMax(const std::vector<float>& m, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, int(m.size()));
    float best = 0;
    for (int i = from; i < to; ++i) best = std::max(best, m[std::size_t(i)]);
    return best;
}

} // namespace

bool ComputeDisplacement(const DisplacementSetup& setup, float* const raw[3], int n, float* const copies[3],
                         float* const work[3], float* magnitude, DisplacementResult* result) {
    DisplacementResult r;
    const bool usable = raw && raw[0] && raw[1] && raw[2] && n >= 1 && setup.fs > 0 && std::isfinite(setup.fs);
    if (!usable) {
        if (result) *result = r;
        return false;
    }
    if (copies)
        for (int c = 0; c < 3; ++c)
            if (copies[c]) std::copy(raw[c], raw[c] + n, copies[c]);

    float rate = float(setup.fs);
    CIirFiltrBand band;
    const bool haveBand = band.SetParameter(&rate) && band.SetBand(setup.fmin > 0 ? setup.fmin : 0.0f,
                                                                   setup.fmax > 0 ? setup.fmax : 0.0f);
    CIirFiltrSimple integrate;
    integrate.SetParameter(&rate);
    auto filterBand = [&](float* v) {
        if (haveBand && band.IsReady()) band.Filter(v, n);
    };
    for (int c = 0; c < 3; ++c) {
        float* v = raw[c];
        double mean = 0;
        for (int i = 0; i < n; ++i) mean += v[i];
        mean /= n;
        for (int i = 0; i < n; ++i) v[i] = float(v[i] - mean);
        if (c > 0 && haveBand && band.IsReady()) reinit(band);
        filterBand(v);
        if (integrate.SetType(setup.unitIsG ? IIR_INTEGRATE_G : IIR_INTEGRATE_MM, 0)) integrate.FilterInPlace(v, n);
        reinit(band);
        filterBand(v);
        if (integrate.SetType(IIR_INTEGRATE, 0)) integrate.FilterInPlace(v, n);
        reinit(band);
        filterBand(v);
    }

    std::vector<std::vector<float>> own;
    float best = -1;
    for (int c = 0; c < 3; ++c) {
        float* sq = work && work[c] ? work[c] : own.emplace_back(std::size_t(n)).data();
        for (int i = 0; i < n; ++i) sq[i] = raw[c][i] * raw[c][i];
        const int at = int(std::max_element(sq, sq + n) - sq);
        r.peakSquares[c] = sq[at];
        if (sq[at] > best) {
            best = sq[at];
            r.peakIndex = at;
        }
    }
    std::vector<float> m(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        m[std::size_t(i)] = std::sqrt(raw[0][i] * raw[0][i] + raw[1][i] * raw[1][i] + raw[2][i] * raw[2][i]);
    if (magnitude) std::copy(m.begin(), m.end(), magnitude);
    r.dp = windowMax(m, setup.pFrom, setup.pTo);
    r.ds = windowMax(m, setup.sFrom, setup.sTo);
    if (result) *result = r;
    return true;
}

} // namespace kuv
