#pragma once
// The burst search of the event calculation: each component is denoised by a
// wavelet packet transform (db2, 4 levels) whose thresholds come from the
// first noise samples, and the energy of the denoised components is searched
// for its first non-zero sample and for the start of the run that holds its
// largest value.
namespace kuv {

// in: three arrays of n samples; out: three arrays of n samples for the
// denoised components, or null (the call then uses arrays of its own).
// first / last: wanted indexes, either may be null but not both. False when an
// input is missing, noise is below 1 or n or more, the transform refuses, or
// the index asked for last (last, else first) was not found.
bool FindBurstAfterNoise(const float* const in[3], float* const out[3], int n, int noise, int* first, int* last);

} // namespace kuv
