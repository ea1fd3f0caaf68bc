#pragma once
// Float arrays between the chart controls and their hosts: SAFEARRAYs of R4,
// copied on both sides.
#include <kuv/variant.h>

#include <algorithm>
#include <vector>

namespace kuv::chart {

// An R4 SAFEARRAY holding a copy of the values.
inline Variant floatArray(const float* values, std::size_t count) {
    SafeArray a(VT_R4, std::uint32_t(count));
    if (count) std::copy(values, values + count, a.data<float>());
    return Variant(std::move(a));
}
inline Variant floatArray(const std::vector<float>& v) { return floatArray(v.data(), v.size()); }

// The first `limit` values of an array (R4 as they are, other element types
// converted, unconvertible ones 0); false for a value that is no array.
inline bool floatsOfArray(const Variant& in, std::vector<float>* out, std::size_t limit) {
    const Variant v = in.isByRef() ? in.deref() : in;
    if (!v.isArray() || !v.array()) return false;
    const SafeArray& a = *v.array();
    const std::size_t n = std::min<std::size_t>(a.count(), limit);
    out->resize(n);
    if (a.elementType() == VT_R4) {
        std::copy(a.data<float>(), a.data<float>() + n, out->begin());
    } else {
        for (std::size_t i = 0; i < n; ++i) (*out)[i] = a.get(std::uint32_t(i)).toFloat();
    }
    return true;
}

} // namespace kuv::chart
