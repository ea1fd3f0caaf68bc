#pragma once
// What the array analyzer tests share: the blocks on a test host with a probe on
// their outputs, arrays compared within a tolerance, the array notices a block fired,
// the registration, contacts and versions of the members.
#include "../array_test_helpers.h"

#include <component_rig.h>

#include <kuv/persist.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace kuv::test {

// Probe inputs: 2 takes floats, 6 texts, 8 anything (arrays).
constexpr std::int32_t kProbeFloat = 2;
constexpr std::int32_t kProbeText = 6;
constexpr std::int32_t kProbeArray = 8;
constexpr std::int32_t kProbeArray2 = 4;

// Each element within tol times the largest magnitude expected (at least 1); NaN only for NaN.
inline void expectArrayNear(const std::vector<float>& got, const std::vector<float>& want, float tol,
                            const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    float scale = 1.0f;
    for (float w : want)
        if (std::isfinite(w)) scale = std::max(scale, std::fabs(w));
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "]";
        } else if (std::isinf(want[i])) {
            EXPECT_EQ(got[i], want[i]) << what << " [" << i << "]";
        } else {
            EXPECT_NEAR(got[i], want[i], tol * scale) << what << " [" << i << "]";
        }
    }
}

// The arrays a probe received on one contact, in order.
inline std::vector<const Received*> arraysOn(const Probe& p, std::int32_t pin) {
    std::vector<const Received*> out;
    for (const Received& r : p.received)
        if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == pin) out.push_back(&r);
    return out;
}

// The (contact, count) of every array notice (event 164) a block fired.
inline std::vector<std::pair<std::int32_t, std::int32_t>> arrayNotices(TestHost& host, const TestHost::Component& c) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const FiredEvent* e : host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, &c))
        out.emplace_back(e->args[1].toInt(), e->args[2].toInt());
    return out;
}

// The class of progId registered under name as a component (1, 0); its CLSID joins clsids.
inline void expectRegistered(const char* progId, const char* name, std::set<QString>& clsids) {
    auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(progId));
    ASSERT_TRUE(rec) << progId;
    EXPECT_EQ(rec->displayName, u(name)) << progId;
    EXPECT_EQ(rec->compInfo1, 1);
    EXPECT_EQ(rec->compInfo2, 0);
    clsids.insert(rec->clsid.toString());
}

// A contact as announced: number, name, description, contact type.
using ContactRow = std::tuple<std::int32_t, const char*, const char*, std::int32_t>;

inline void expectContacts(TestHost& host, const TestHost::Component& c, const char* progId,
                           const std::vector<ContactRow>& contacts) {
    const auto& pins = announced(host, c);
    for (const auto& [number, name, description, type] : contacts) {
        auto it = pins.find(number);
        ASSERT_NE(it, pins.end()) << progId << " contact " << number;
        EXPECT_EQ(it->second.name, u(name)) << progId << " contact " << number;
        EXPECT_EQ(it->second.description, u(description)) << progId << " contact " << number;
        EXPECT_EQ(it->second.contactType, type) << progId << " contact " << number;
    }
}

// The version word a block saves, and its type library's major version from it.
inline void expectVersion(const TestHost::Component& c, const char* progId, std::int32_t version) {
    PropertyBag bag;
    ASSERT_EQ(persist(c)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), version) << progId;
    auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(progId));
    ASSERT_TRUE(rec) << progId;
    auto lib = ClassRegistry::instance().findTypeLib(rec->libid);
    ASSERT_TRUE(lib) << progId;
    EXPECT_EQ(lib->major, version >> 16) << progId << ": type library version";
}

inline void registerModules(std::initializer_list<const char*> names) {
    for (const char* m : names) registerComponentModule(QString::fromLatin1(m));
}

} // namespace kuv::test
