#pragma once
// The blocks with one value input, each with a probe on its output.
#include <component_rig.h>

#include <gtest/gtest.h>

namespace kuv::test {

class SingleInput : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvScaling", "KuvRound", "KuvModule", "KuvDeltaMeter", "KuvIntegrator", "KuvIncrement",
                              "KuvTimeAverage", "KuvRange"})
            registerComponentModule(QString::fromLatin1(m));
    }

    // The probe takes the output on its contact 2.
    Rig rig(const QString& progId, std::int32_t output, bool operate = true) {
        return makeRig(host, progId, output, 2, operate);
    }

    TestHost host;
};

} // namespace kuv::test
