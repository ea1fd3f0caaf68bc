// Thermocouple reference functions E(t) (mV, °C) per type and their inverses.
#include <Thermocouples.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace kuv::unit::measure {

namespace {

// Stands for every refusal here: an unknown type, a non-finite argument, a temperature no segment
// covers, or an EMF outside the range that can be inverted.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One range of a reference function: E = sum c[i] t^i for from <= t <= to.
struct Segment {
    // Both ends belong to the segment. Neighbours share their boundary, and emf() takes the first
    // match, so the boundary temperature is computed with the lower segment.
    double from, to;
    // The index is the power of t, so c[0] is the constant term and a missing power must be
    // written as 0.
    std::vector<double> c;
};

// Segments must stand in rising order without gaps: a gap would make emf() return NaN inside the
// range, and the inverse takes the upper end of the last segment as its limit.
struct Characteristic {
    std::vector<Segment> segments;
    double inverseFrom;   // the inverse is unique above this temperature
};

// The index is used unchecked, so callers must first confirm that it is 0 to 9. The table is built
// once, on the first call, and the returned reference stays valid afterwards.
const Characteristic& characteristic(std::int32_t type) {
    // The position in the table is the type number. A change of its size also has to reach the
    // bound 10 in both public conversions, and a change of order has to reach kTypeK.
    static const Characteristic table[10] = {
        // 0 R
        {{{-50, 1064.18, {0, 5.28961729765e-3, 1.39166589782e-5, -2.38855693017e-8, 3.56916001063e-11,
                          -4.62347666298e-14, 5.00777441034e-17, -3.73105886191e-20, 1.57716482367e-23,
                          -2.81038625251e-27}},
          {1064.18, 1664.5, {2.95157925316, -2.52061251332e-3, 1.59564501865e-5, -7.64085947576e-9,
                             2.05305291024e-12, -2.93359668173e-16}},
          {1664.5, 1768.1, {1.52232118209e2, -2.68819888545e-1, 1.71280280471e-4, -3.45895706453e-8,
                            -9.34633971046e-15}}},
         -50},
        // 1 S
        {{{-50, 1064.18, {0, 5.40313308631e-3, 1.25934289740e-5, -2.32477968689e-8, 3.22028823036e-11,
                          -3.31465196389e-14, 2.55744251786e-17, -1.25068871393e-20, 2.71443176145e-24}},
          {1064.18, 1664.5, {1.32900444085, 3.34509311344e-3, 6.54805192818e-6, -1.64856259209e-9,
                             1.29989605174e-14}},
          {1664.5, 1768.1, {1.46628232636e2, -2.58430516752e-1, 1.63693574641e-4, -3.30439046987e-8,
                            -9.43223690612e-15}}},
         -50},
        // 2 B: E dips below zero near room temperature, so only 250 °C and above is inverted
        {{{0, 630.615, {0, -2.46508183460e-4, 5.90404211710e-6, -1.32579316360e-9, 1.56682919010e-12,
                        -1.69445292400e-15, 6.29903470940e-19}},
          {630.615, 1820, {-3.89381686210, 2.85717474700e-2, -8.48851047850e-5, 1.57852801640e-7,
                           -1.68353448640e-10, 1.11097940130e-13, -4.45154310330e-17, 9.89756408210e-21,
                           -9.37913302890e-25}}},
         250},
        // 3 J
        {{{-210, 760, {0, 5.03811878150e-2, 3.04758369300e-5, -8.56810657200e-8, 1.32281952950e-10,
                       -1.70529583370e-13, 2.09480906970e-16, -1.25383953360e-19, 1.56317256970e-23}},
          {760, 1200, {2.96456256810e2, -1.49761277860, 3.17871039240e-3, -3.18476867010e-6, 1.57208190040e-9,
                       -3.06913690560e-13}}},
         -210},
        // 4 T
        {{{-270, 0, {0, 3.87481063640e-2, 4.41944343470e-5, 1.18443231050e-7, 2.00329735540e-8,
                     9.01380195590e-10, 2.26511565930e-11, 3.60711542050e-13, 3.84939398830e-15,
                     2.82135219250e-17, 1.42515947790e-19, 4.87686622860e-22, 1.07955392700e-24,
                     1.39450270620e-27, 7.97951539270e-31}},
          {0, 400, {0, 3.87481063640e-2, 3.32922278800e-5, 2.06182434040e-7, -2.18822568460e-9,
                    1.09968809280e-11, -3.08157587720e-14, 4.54791352900e-17, -2.75129016730e-20}}},
         -270},
        // 5 E
        {{{-270, 0, {0, 5.86655087080e-2, 4.54109771240e-5, -7.79980486860e-7, -2.58001608430e-8,
                     -5.94525830570e-10, -9.32140586670e-12, -1.02876055340e-13, -8.03701236210e-16,
                     -4.39794973910e-18, -1.64147763550e-20, -3.96736195160e-23, -5.58273287210e-26,
                     -3.46578420130e-29}},
          {0, 1000, {0, 5.86655087100e-2, 4.50322755820e-5, 2.89084072120e-8, -3.30568966520e-10,
                     6.50244032700e-13, -1.91974955040e-16, -1.25366004970e-18, 2.14892175690e-21,
                     -1.43880417820e-24, 3.59608994810e-28}}},
         -270},
        // 6 K (above 0 °C plus an exponential term, in emf())
        {{{-270, 0, {0, 3.94501280250e-2, 2.36223735980e-5, -3.28589067840e-7, -4.99048287770e-9,
                     -6.75090591730e-11, -5.74103274280e-13, -3.10888728940e-15, -1.04516093650e-17,
                     -1.98892668780e-20, -1.63226974860e-23}},
          {0, 1372, {-1.76004136860e-2, 3.89212049750e-2, 1.85587700320e-5, -9.94575928740e-8,
                     3.18409457190e-10, -5.60728448890e-13, 5.60750590590e-16, -3.20207200030e-19,
                     9.71511471520e-23, -1.21047212750e-26}}},
         -270},
        // 7 N
        {{{-270, 0, {0, 2.61591059620e-2, 1.09574842280e-5, -9.38411115540e-8, -4.64120397590e-11,
                     -2.63033577160e-12, -2.26534380030e-14, -7.60893007910e-17, -9.34196678350e-20}},
          {0, 1300, {0, 2.59293946010e-2, 1.57101418800e-5, 4.38256272370e-8, -2.52611697940e-10,
                     6.43118193390e-13, -1.00634715190e-15, 9.97453389920e-19, -6.08632456070e-22,
                     2.08492293390e-25, -3.06821961510e-29}}},
         -270},
        // 8 A-1
        {{{0, 2500, {7.1564735e-4, 1.1951905e-2, 1.6672625e-5, -2.8287807e-8, 2.8397839e-11, -1.8505007e-14,
                     7.3632123e-18, -1.6148878e-21, 1.4901679e-25}}},
         0},
        // 9 L
        {{{-200, 0, {-5.8952244e-5, 6.3391502e-2, 6.7592964e-5, 2.0672566e-7, 5.5720884e-9, 5.7133860e-11,
                     3.2995593e-13, 9.9232420e-16, 1.2079584e-18}},
          {0, 800, {-1.8656953e-5, 6.3310975e-2, 6.0153091e-5, -8.0073134e-8, 9.6946071e-11, -3.6047289e-14,
                    -2.4694775e-16, 4.2880341e-19, -2.0725297e-22}}},
         -200},
    };
    return table[type];
}

constexpr std::int32_t kTypeK = 6;

// Horner's scheme, from the highest power down. With c = {1, 2, 3} and t = 2 the sum goes 3, 8,
// 17. The loop tests i before decrementing it, so the unsigned index cannot wrap and an empty list
// gives 0.
double polynomial(const std::vector<double>& c, double t) {
    double s = 0;
    for (auto i = c.size(); i-- > 0;) s = s * t + c[i];
    return s;
}

double emf(const Characteristic& k, std::int32_t type, double t) {
    for (const Segment& s : k.segments) {
        if (t < s.from || t > s.to) continue;
        double e = polynomial(s.c, t);
        // The condition is t > 0 because exactly 0 °C is served by the lower segment, which has no
        // such term. Just above 0 the term is about 0.0176 mV and cancels the upper polynomial's
        // constant of -0.0176, so the curve stays continuous.
        if (type == kTypeK && t > 0) e += 0.118597600000 * std::exp(-1.183432e-4 * (t - 126.9686) * (t - 126.9686));
        return e;
    }
    return kNaN;
}

} // namespace

// The type is checked before it is used as an index. A temperature outside the segments also comes
// back as NaN, from emf().
double ThermocoupleEmf(std::int32_t type, double t) {
    if (type < 0 || type >= 10 || !std::isfinite(t)) return kNaN;
    return emf(characteristic(type), type, t);
}

// Inverts E(t) numerically by bisection on emf(), so it needs no separate inverse coefficients and
// agrees with the forward function by construction.
double ThermocoupleTemperature(std::int32_t type, double e) {
    if (type < 0 || type >= 10 || !std::isfinite(e)) return kNaN;
    const Characteristic& k = characteristic(type);
    // The lower limit is inverseFrom rather than the start of the first segment. For type B that
    // is 250 °C, although its segments start at 0.
    double lo = k.inverseFrom, hi = k.segments.back().to;
    // An EMF within half a microvolt (the tables' resolution) of a range end reads as that end.
    constexpr double kResolution = 0.5e-3;
    const double eLo = emf(k, type, lo), eHi = emf(k, type, hi);
    // An EMF 0.0003 mV below eLo is accepted and read as lo, while one 0.0006 mV below it gives
    // NaN.
    if (e < eLo - kResolution || e > eHi + kResolution) return kNaN;
    // These two returns absorb the tolerance band and leave eLo < e < eHi, which the bisection
    // needs to have the answer between lo and hi.
    if (e <= eLo) return lo;
    if (e >= eHi) return hi;
    // E rises over [lo, hi]: halve the bracket down to the double's resolution.
    for (int i = 0; i < 200 && hi - lo > 1e-12; ++i) {
        // Each step keeps E(lo) < e <= E(hi): a midpoint whose EMF is too small becomes the new
        // lower end, any other the new upper end.
        const double mid = (lo + hi) / 2;
        (emf(k, type, mid) < e ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// Shifts the measured EMF by the EMF of the cold junction and inverts the sum. Adding temperatures
// instead would be wrong, because E(t) is not linear.
double ThermocoupleCompensated(std::int32_t type, double e, double coldJunction) {
    // Relative to 0 °C: some national functions are not exactly 0 there.
    const double reference = ThermocoupleEmf(type, coldJunction) - ThermocoupleEmf(type, 0);
    // A cold junction outside the type's range makes the reference NaN, which ends here as NaN.
    return std::isfinite(reference) ? ThermocoupleTemperature(type, e + reference) : kNaN;
}

} // namespace kuv::unit::measure
