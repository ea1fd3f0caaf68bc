// The voltmeters, the tensometer and the vibrometer: each registers its class,
// the registration tool lists it, and in the design view it announces its
// contacts with their names, kinds, types and places.
#include "../module_cases.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// What one module is expected to register and announce. miscStatus is compared as a whole word, so
// a single changed bit fails the test.
struct ModuleCase {
    const char* module;
    const char* progId;
    const char* display;
    std::uint32_t miscStatus;
    std::vector<Pin> pins;
};

// The manager contact shared by both voltmeters. It has to be defined before the list below, which
// copies it: objects in one file are initialized from top to bottom.
const Pin kManager4{4, "", CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, 0.5f, 1};
const std::vector<Pin> kVoltmeterPins = {{1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 1.0f / 3},
                                         {2, "Вкл/Выкл", CONTACT_INPUT, IN_BOOL, 0, 0, 2.0f / 3},
                                         {3, "Число(Yn)", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 0.5f},
                                         kManager4};

// The two voltmeters announce the same contacts and differ here in names and in one bit of the
// status word. The tensometer's contact 9 is announced last, after the manager, yet stands third
// among its six inputs: they are spaced in sevenths, and 3/7 lies between contact 2 at 2/7 and
// contact 3 at 4/7.
const ModuleCase kModules[] = {
    {"KuvVoltmetr", "Kuv.VoltmetrAC.1", "Вольтметр переменного тока", 0x30191, kVoltmeterPins},
    {"KuvVoltmetrDC", "Kuv.VoltmetrDC.1", "Вольтметр постоянного тока", 0x20191, kVoltmeterPins},
    {"KuvTenzoMeter", "Kuv.TenzoMeter.1", "Тензометр", 0x20191,
     {{1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 1.0f / 7},
      {2, "Опора", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 2.0f / 7},
      {3, "Сброс", CONTACT_INPUT, IN_SIGNAL, 1, 0, 4.0f / 7},
      {4, "Сброс", CONTACT_INPUT, IN_BOOL, 0, 0, 5.0f / 7},
      {5, "Вкл/выкл", CONTACT_INPUT, IN_BOOL, 0, 0, 6.0f / 7},
      {6, "Число(Yn)", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 1.0f / 3},
      {7, "Канал", CONTACT_OUTPUT, OUT_POLYSIGNAL, 0, 1, 2.0f / 3},
      {8, "", CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, 0.5f, 1},
      {9, "Температура", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 3.0f / 7}}},
    {"KuvVibroMetr", "Kuv.VibroMetr.1", "Виброметр", 0x20191,
     {{1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 1.0f / 3},
      {2, "Вкл/Выкл", CONTACT_INPUT, IN_BOOL, 0, 0, 2.0f / 3},
      {3, "Ускор(a)", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 0.25f},
      {4, "Скор(v)", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 0.5f},
      {5, "Перем(s)", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 0.75f},
      {6, "", CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, 0.5f, 1}}},
};

} // namespace

TEST(MeterModules, RegisterListAndAnnounceTheirContacts) {
    TestHost host;
    for (const ModuleCase& m : kModules) {
        // Names the module in failures from this pass, as the checks are the same for each one.
        SCOPED_TRACE(m.module);
        registerComponentModule(QString::fromUtf8(m.module));
        // The lookup by ProgID depends on the registration just above. A missing record stops the
        // test before its fields are read.
        auto rec = ClassRegistry::instance().findProgId(QString::fromUtf8(m.progId));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(m.display));
        EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 0}));
        EXPECT_EQ(rec->miscStatus, m.miscStatus);

        // Stops the test when the helper fails fatally; without the wrapper the loop would go on
        // to the next module.
        ASSERT_NO_FATAL_FAILURE(expectPins(host, QString::fromUtf8(m.progId), m.pins));
    }
    // Taken after all the modules are registered, so one reading serves the whole search. The full
    // list is printed with a module that is not found.
    QString listed;
    ASSERT_NO_FATAL_FAILURE(readRegisteredList(&listed));
    for (const ModuleCase& m : kModules) EXPECT_TRUE(listsModule(listed, m.module, m.display)) << listed.toStdString();
}
