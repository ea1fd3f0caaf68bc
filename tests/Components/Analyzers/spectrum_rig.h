#pragma once
// What the tests of the spectrum front-ends with a unit of their own share:
// what reached one probe contact and a scripted result of the unit.
#include "analyzer_rig.h"
#include "../Measuring/unit_meter_rig.h"

#include <algorithm>
#include <vector>

namespace kuv::test {

// What a probe received on one of its contacts, in order.
inline std::vector<Received> receivedOn(const Probe& p, std::int32_t pin) {
    std::vector<Received> r;
    for (const Received& x : p.received)
        if (x.pin == pin) r.push_back(x);
    return r;
}

// The unit publishes a result of count floats (0, 1, 2, ... up to 3000 unless given).
inline void publishCount(const char* unitName, std::int32_t count, std::vector<float> values = {}) {
    if (values.empty())
        for (std::int32_t i = 0; i < std::min(count, 3000); ++i) values.push_back(float(i));
    auto p = units().program(QString::fromLatin1(unitName));
    ASSERT_TRUE(p);
    p->publishState(unit::State{count, values, 0});
    processPending(5);
}

} // namespace kuv::test
