#pragma once
// One float array made of two: joined, combined element by element,
// correlated, or elements of the first picked by the indexes in the second.
#include <KuvIpp.h>

#include <kuv/numbers.h>
#include <kuv/protocol.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kuv::combine {

enum Operation : std::int32_t {
    Concatenation = 0,
    Sum = 1,
    Difference = 2,
    Product = 3,
    Quotient = 4,
    Correlation = 5,
    Mean = 6,
    Selection = 7,
    Maximum = 8,
    Minimum = 9,
    AbsMaximum = 10,
    AbsMinimum = 11,
    OperationCount = 12
};

// The longest correlated array: its 2n lags fill the output buffer.
inline constexpr std::int32_t kMaxCorrelated = KUV_MAX_ARRAY / 2;

// Forms the result of op from x (l1 elements) and y (l2) into out (room for
// KUV_MAX_ARRAY floats); returns its length, or -1 when there is no result.
// Where one array is longer, the element-wise forms of max(l1, l2) elements
// combine the common part and take the longer array's elements beyond it.
inline std::int32_t combine(std::int32_t op, const float* x, std::int32_t l1, const float* y, std::int32_t l2,
                            float* out) {
    if (op == Concatenation) {
        const std::int32_t first = std::min(l1, KUV_MAX_ARRAY);
        const std::int32_t second = std::min(l2, KUV_MAX_ARRAY - first);
        if (first > 0) ippsCopy_32f(x, out, first);
        if (second > 0) ippsCopy_32f(y, out + first, second);
        return first + second;
    }
    if (l1 <= 0 || l2 <= 0 || op < 0 || op >= OperationCount) return -1;
    const std::int32_t common = std::min(l1, l2);
    const std::int32_t longest = std::max(l1, l2);
    const float* longer = l1 >= l2 ? x : y;
    const auto withTail = [&] {
        if (longest > common) ippsCopy_32f(longer + common, out + common, longest - common);
        return longest;
    };
    switch (op) {
    case Sum:
        ippsAdd_32f(x, y, out, common);
        return withTail();
    case Difference:
        ippsSub_32f(y, x, out, common);   // x - y
        return common;
    case Product:
        ippsMul_32f(x, y, out, common);
        return withTail();
    case Quotient:
        ippsDiv_32f(y, x, out, common);   // x / y
        return common;
    case Correlation:
        if (l1 != l2 || l1 > kMaxCorrelated) return -1;
        ippsCrossCorr_32f(x, l1, y, l2, out, 2 * l1, -l1);
        return 2 * l1;
    case Mean:
        ippsAdd_32f(x, y, out, common);
        ippsMulC_32f_I(0.5f, out, common);
        return withTail();
    case Selection:
        for (std::int32_t k = 0; k < l2; ++k) {
            const std::int32_t j = x86Trunc(double(y[k]));
            out[k] = j >= 0 && j < l1 ? x[j] : 0.0f;
        }
        return l2;
    case Maximum:
        for (std::int32_t k = 0; k < common; ++k) out[k] = x[k] > y[k] ? x[k] : y[k];
        return withTail();
    case Minimum:
        for (std::int32_t k = 0; k < common; ++k) out[k] = x[k] < y[k] ? x[k] : y[k];
        return withTail();
    case AbsMaximum:
    case AbsMinimum: {
        // The base is the longer array, array 2 for equal lengths: its element
        // stays on equal magnitudes; a NaN on either side gives the other's.
        const float* base = l1 > l2 ? x : y;
        const float* other = l1 > l2 ? y : x;
        const bool larger = op == AbsMaximum;
        for (std::int32_t k = 0; k < common; ++k) {
            const float b = base[k], o = other[k];
            if (std::isnan(b)) out[k] = o;
            else if (std::isnan(o)) out[k] = b;
            else if (larger) out[k] = std::fabs(o) > std::fabs(b) ? o : b;
            else out[k] = std::fabs(o) < std::fabs(b) ? o : b;
        }
        return withTail();
    }
    default:
        return -1;
    }
}

} // namespace kuv::combine
