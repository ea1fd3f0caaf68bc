#pragma once
// The blocks with one value input, each with a probe on its output.
#include <test_host.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kuv::test {

class SingleInput : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* m : {"KuvScaling", "KuvRound", "KuvModule", "KuvDeltaMeter", "KuvIntegrator", "KuvIncrement",
                              "KuvTimeAverage", "KuvRange"})
            registerComponentModule(QString::fromLatin1(m));
    }

    struct Rig {
        TestHost::Component* block;
        Probe* sink;
        TestHost::Component* sinkComponent;
        std::int32_t output;
    };
    Rig rig(const QString& progId, std::int32_t output, bool operate = true) {
        Rig r;
        r.block = &host.create(progId, operate);
        r.sink = &host.createProbe(true, 0, &r.sinkComponent);
        r.output = output;
        host.link(*r.block, output, *r.sinkComponent, 2);
        return r;
    }
    // The sink asks the block for the value of its output.
    void pull(const Rig& r) {
        Variant res;
        callMethod(r.block->dispatch(), DISPID_KUV_GETUNCERTAINDATA, &res, std::int32_t(r.sinkComponent->wnd),
                   std::int32_t(2), r.output);
    }
    static std::vector<float> floatsOf(const Probe& p) {
        std::vector<float> out;
        for (const Received& got : p.received) out.push_back(got.asFloat());
        return out;
    }
    static IPersistPropertyBag* persist(TestHost::Component& c) {
        return dynamic_cast<IPersistPropertyBag*>(c.dispatch());
    }
    static bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

    TestHost host;
};

} // namespace kuv::test
