// The hydraulic slope component through the test host: the scipy vectors of
// the shared filter arrive as arrays and leave as differences (priming on the
// first array and after the reset input), arrays of another length or kind are
// ignored, the reset needs a long 1, properties are limited, equal cut-offs
// give 0.
#include <component_rig.h>

#include "../../Shared/Hydroslope/hydroslope_vectors.h"

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.LdsHydroslope.1");
// Property identifiers, numbered separately from the contacts: below, the same 1 and 2 passed to
// the send calls mean the array input and the reset input.
enum : DISPID { ID_POINTS = 1, ID_CUT1 = 2, ID_CUT2 = 3, ID_FS = 4 };

// Googletest builds a new fixture for each test, so every test starts with an unprimed filter and
// can count outputs from zero.
class LdsHydroslope : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes first because makeRig asks for the class by its ProgID.
        registerComponentModule(QStringLiteral("KuvLdsHydroslope"));
        rig = makeRig(host, kProgId, 3, 8);
        processPending();
    }
    std::size_t outputs() const { return rig.sink->received.size(); }
    // Differs only by case from the googletest hook SetUp and is not run by the framework; a test
    // calls it with the point count, input rate and both cut-offs.
    void setUp(int points, float fs, float fc1, float fc2) {
        host.put(*rig.block, ID_POINTS, Variant(std::int32_t(points)));
        host.put(*rig.block, ID_FS, Variant(fs));
        host.put(*rig.block, ID_CUT1, Variant(fc1));
        host.put(*rig.block, ID_CUT2, Variant(fc2));
    }
    // Declared before the rig, so it is destroyed after the rig that was made from it.
    TestHost host;
    Rig rig;
};

} // namespace

TEST_F(LdsHydroslope, DifferencesMatchScipyWithPrimingAndReset) {
    namespace v = hydroslope_vectors::slow;
    host.start();
    setUp(v::kPoints, float(v::kInputFrequency), float(v::kCutoff1), float(v::kCutoff2));
    for (int t = 0; t < v::kArrays; ++t) {
        // The reset goes out ahead of the array with the same index, so that array is the one that
        // primes.
        if (std::find(std::begin(v::kResets), std::end(v::kResets), t) != std::end(v::kResets))
            host.sendLong(*rig.block, 2, 1);
        // Counted after any reset, so the difference covers this array's output alone.
        const std::size_t before = outputs();
        host.sendArray(*rig.block, 1, v::kInput + t * v::kPoints, v::kPoints);
        ASSERT_EQ(outputs() - before, v::kValid[t] ? 1u : 0u) << "array " << t;
        if (!v::kValid[t]) continue;
        const Received& got = rig.sink->received.back();
        ASSERT_EQ(got.type, ARRAY_FLOAT);
        ASSERT_EQ(got.floats.size(), std::size_t(v::kPoints));
        for (int i = 0; i < v::kPoints; ++i) {
            const double ref = v::kOutput[t * v::kPoints + i];
            // The absolute part carries references near zero, the relative part larger ones: a
            // reference of 0.2 allows 5e-5 + 2e-4 = 2.5e-4.
            ASSERT_NEAR(got.floats[std::size_t(i)], ref, 5e-5 + 1e-3 * std::fabs(ref)) << "array " << t << " point " << i;
        }
    }
}

TEST_F(LdsHydroslope, OtherLengthsKindsAndResetFormsAreIgnored) {
    host.start();
    const float early[2] = {1, 2};
    host.sendArray(*rig.block, 1, early, 0);
    // Two is the smallest count the property accepts, so this array fails only because no count
    // has been set.
    host.sendArray(*rig.block, 1, early, 2);
    EXPECT_EQ(outputs(), 0u) << "no point count set yet";
    // Cut-offs well below the input rate: priming round(1 / cut-off) samples settles both banks.
    setUp(3, 0.01f, 0.001f, 0.0002f);
    // Four values, so the length 4 sent below stays within the buffer; length 3 uses 5, 6, 7.
    const float a[4] = {5, 6, 7, 8};
    host.sendArray(*rig.block, 1, a, 3);   // primes
    EXPECT_EQ(outputs(), 0u);
    host.sendArray(*rig.block, 1, a, 3);
    ASSERT_EQ(outputs(), 1u);
    for (float d : rig.sink->received.back().floats) EXPECT_NEAR(d, 0.0f, 1e-2f) << "primed to the level";

    host.sendArray(*rig.block, 1, a, 4);
    host.sendArray(*rig.block, 1, a, 2);
    host.sendArray(*rig.block, 1, a, 0);
    // The length is right here and only the data pointer is missing; the next call has good data
    // and length but the wrong element type.
    host.sendArray(*rig.block, 1, nullptr, 3);
    host.sendArray(*rig.block, 1, a, 3, ARRAY_STRING);
    EXPECT_EQ(outputs(), 1u) << "only arrays of the point count";

    host.sendFloat(*rig.block, 2, 1.0f);   // a float 1 is not the reset
    host.sendLong(*rig.block, 2, 2);
    // Had either message above primed the filter, this array would give no output and the count
    // would stay at 1.
    host.sendArray(*rig.block, 1, a, 3);
    EXPECT_EQ(outputs(), 2u);
    host.sendLong(*rig.block, 2, 1);
    host.sendArray(*rig.block, 1, a, 3);
    EXPECT_EQ(outputs(), 2u) << "the reset primes the next array";
    host.sendArray(*rig.block, 1, a, 3);
    EXPECT_EQ(outputs(), 3u);
}

TEST_F(LdsHydroslope, PropertiesAreLimitedAndEqualCutoffsGiveZero) {
    struct Case {
        DISPID id;
        Variant in;
        double out;
    };
    // Each case writes a value outside the limits and reads back the nearest bound, for example 25
    // points become 20.
    for (const Case& k : {Case{ID_POINTS, Variant(std::int32_t(1)), 2}, Case{ID_POINTS, Variant(std::int32_t(25)), 20},
                          Case{ID_CUT1, Variant(0.0f), 0.0001}, Case{ID_CUT2, Variant(-3.0f), 0.0001},
                          Case{ID_FS, Variant(50.0f), 10}, Case{ID_FS, Variant(0.0f), 0.0001}}) {
        host.put(*rig.block, k.id, k.in);
        EXPECT_NEAR(host.get(*rig.block, k.id).toDouble(), k.out, 1e-7) << k.id;
    }
    host.start();
    // Sets all four properties again, since the cases above leave them at their limits.
    setUp(5, 2.0f, 0.05f, 0.05f);
    std::vector<float> x(5);
    for (int t = 0; t < 60; ++t) {
        // Every point gets its own amplitude and phase plus a common drift, so a zero result
        // cannot come from a constant input.
        for (int i = 0; i < 5; ++i) x[std::size_t(i)] = float(std::sin(0.3 * t + i) * (i + 1) + 0.1 * t);
        host.sendArray(*rig.block, 1, x.data(), 5);
    }
    // Of the 60 arrays the first only primes, which leaves 59 outputs.
    ASSERT_EQ(outputs(), 59u);
    for (const Received& r : rig.sink->received)
        for (float d : r.floats) EXPECT_EQ(d, 0.0f);
}

TEST_F(LdsHydroslope, ContactsAndRegistration) {
    // A second instance made in the design view, where the contacts are announced; the rig's own
    // block is not used here.
    TestHost::Component& design = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Отклонения"));
    EXPECT_EQ(pins.at(3).name, QStringLiteral("Дельта"));
    EXPECT_EQ(pins.at(3).contactType, OUT_PARRAY);
    EXPECT_TRUE(helpOf(host, design).startsWith(QStringLiteral("Дельта-гидроуклона_")));
}
