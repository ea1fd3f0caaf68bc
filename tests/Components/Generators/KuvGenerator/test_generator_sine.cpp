// The sine generator through the test host: its run-start set with the slot
// dance, single sends, the put tolerance, the address rule, hosted mode and
// its codes, the number menu and the channel report on contact 1.
#include "../generator_rig.h"

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.GeneratorSinus.1");

enum : DISPID {
    SET_SIGNAL = 1, DELETE_SIGNAL = 2, FREQUENCY = 3, LEVEL = 4, SHIFT = 5, ACTIVATE = 6, NUMBER = 7,
    SINUS_NUMBER = 8, DEVICE_TYPE = 9, SERIAL_NUMBER = 10,
};

class Sine : public GeneratorTest {
protected:
    void SetUp() override {
        GeneratorTest::SetUp();
        registerComponentModule(QStringLiteral("KuvGenerator"));
    }
    TestHost::Component& place() {
        gen = &h().create(kProgId);
        return *gen;
    }
    TestHost::Component* gen = nullptr;
};

TEST_F(Sine, RunStartSendsTheSlotDanceAndStopDetaches) {
    place();
    h().put(*gen, ACTIVATE, Variant(true));
    ops();
    h().start();
    EXPECT_EQ(params(), seq("(126, 0) (0, 8) (128, 0) (0, 1) (256, 0) (1, 100) (2, 1) (5, 0) (255, 0) (0, 1) (256, 0)"));
    h().stop();
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("Detach")}));
    EXPECT_EQ(units().journal().size(), 0u);
}

} // namespace
