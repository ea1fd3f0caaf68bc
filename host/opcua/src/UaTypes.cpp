#include <opcua/UaTypes.h>

#include <kuv/systemclock.h>

#include <cmath>

namespace kuv::ua {

bool Variant::operator==(const Variant& o) const {
    if (type != o.type || array != o.array || arrayLength != o.arrayLength || dimensions != o.dimensions) return false;
    const auto* a = get<std::shared_ptr<const DataValue>>();
    const auto* b = o.get<std::shared_ptr<const DataValue>>();
    if (a && b) return (*a && *b) ? **a == **b : *a == *b;
    return value == o.value;
}

std::int64_t dateTimeFromUnixSeconds(double seconds) {
    constexpr double kEpochDifference = 11644473600.0;   // 1601-01-01 to 1970-01-01
    return std::int64_t(std::llround((seconds + kEpochDifference) * 1e7));
}

std::int64_t dateTimeNow() { return dateTimeFromUnixSeconds(systemTimeNow()); }

} // namespace kuv::ua
