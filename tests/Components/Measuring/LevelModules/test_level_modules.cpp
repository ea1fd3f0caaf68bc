// The level, instantaneous value, server time and channel survey modules: each
// registers its class and type library, the registration tool lists it, and in
// the design view it announces its contacts in order with their names, kinds,
// types and places.
#include "../module_cases.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// What one module is expected to register and announce. major and minor are the version of its
// type library, and pins are in the order of announcement, which need not be the order of their
// places.
struct ModuleCase {
    const char* module;
    const char* progId;
    const char* display;
    WORD major, minor;
    std::vector<Pin> pins;
};

// Builds the 19 contacts of the survey module: two inputs, sixteen outputs and the manager.
std::vector<Pin> surveyPins() {
    std::vector<Pin> pins = {{1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 1.0f / 3},
                             {2, "Импульс", CONTACT_INPUT, IN_BOOL, 0, 0, 2.0f / 3}};
    const char* names[] = {"T общее", "T канала", "Частота", "Ед. измер.", "Макс. ур.", "Мин. ур.", "Опора", "Смещ.",
                           "Файл", "Чувствит.", "Статус", "Название", "Гр. имя", "Data Q", "Power Q", "Synchro Q"};
    // Output k is contact k + 2, because the inputs take 1 and 2, and it stands at k / 17 so that
    // sixteen outputs are evenly spaced. For k = 4 that is contact 6, "Ед. измер.", a text at
    // 4/17; for k = 11 it is contact 13, "Статус", the only BOOL output.
    for (std::int32_t k = 1; k <= 16; ++k) {
        const std::int32_t n = k + 2;
        const bool text = n == 6 || n == 11 || n == 14 || n == 15;
        pins.push_back({n, names[k - 1], CONTACT_OUTPUT, text ? OUT_STRING : n == 13 ? OUT_BOOL : OUT_SIGNAL,
                        text ? 4 : n == 13 ? 0 : 1, 1, float(k) / 17});
    }
    pins.push_back({19, "", CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, 0.5f, 1});
    return pins;
}

// Places are even fractions of a side: n contacts stand at 1/(n+1), 2/(n+1) and so on. The five
// outputs of the server time module use sixths, but from first to last they are contacts 3, 6, 9,
// 7 and 8, so a place cannot be worked out from the contact number.
const ModuleCase kModules[] = {
    {"KuvCurrenlLevel", "KuvCurrenlLevelCtrl.1", "Текущий уровень", 1, 0,
     {{1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 0.5f},
      {2, "Уровень", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 0.5f},
      {3, "", CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, 0.5f, 1}}},
    {"KuvTimeValue", "Kuv.TimeValue.1", "Мгновенное значение", 3, 0,
     {{1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 0, 0, 1.0f / 3},
      {2, "Время", CONTACT_INPUT, IN_SIGNAL, 1, 0, 2.0f / 3},
      {3, "Число(Yn)", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 0.5f},
      {4, "", CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, 0.5f, 1}}},
    {"KuvServerTime", "Kuv.ServerTime.1", "Время сервера", 3, 1,
     {{1, "Канал", CONTACT_INPUT, IN_POLYSIGNAL, 5, 0, 0.25f},
      {2, "Синхро", CONTACT_INPUT, IN_BOOL, 0, 0, 0.5f},
      {3, "Время", CONTACT_OUTPUT, OUT_SIGNAL, 1, 1, 1.0f / 6},
      {4, "", CONTACT_MANAGER, IN_MANAGE, VALUE_MANAGER, 0.5f, 1},
      {5, "Старт", CONTACT_INPUT, IN_BOOL, 0, 0, 0.75f},
      {6, "Время", CONTACT_OUTPUT, OUT_DOUBLE, 14, 1, 1.0f / 3},
      {7, "Время", CONTACT_OUTPUT, OUT_STRING, 4, 1, 2.0f / 3},
      {8, "Т старта", CONTACT_OUTPUT, OUT_STRING, 4, 1, 5.0f / 6},
      {9, "Время сервера", CONTACT_OUTPUT, OUT_DOUBLE, 14, 1, 0.5f}}},
    {"KuvChanActivity", "Kuv.ChanActivity.1", "Опрос параметров канала", 3, 0, surveyPins()},
};

} // namespace

TEST(LevelModules, RegisterListAndAnnounceTheirContacts) {
    TestHost host;
    for (const ModuleCase& m : kModules) {
        // Adds the module's name to a failure reported inside this pass, since the same checks run
        // for each module.
        SCOPED_TRACE(m.module);
        registerComponentModule(QString::fromUtf8(m.module));
        auto rec = ClassRegistry::instance().findProgId(QString::fromUtf8(m.progId));
        // The record is dereferenced next, so a missing class has to end the test here. The same
        // holds for the type library, which is found through the record's libid.
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(m.display));
        EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 0}));
        auto lib = ClassRegistry::instance().findTypeLib(rec->libid);
        ASSERT_TRUE(lib);
        EXPECT_EQ((std::pair{lib->major, lib->minor}), (std::pair{m.major, m.minor}));

        // An assertion in the helper leaves only the helper. This wrapper turns its fatal failure
        // into the end of the test.
        ASSERT_NO_FATAL_FAILURE(expectPins(host, QString::fromUtf8(m.progId), m.pins));
    }
    // Read once, after the loop has registered all the modules, and then searched for each of
    // them.
    QString listed;
    ASSERT_NO_FATAL_FAILURE(readRegisteredList(&listed));
    for (const ModuleCase& m : kModules) EXPECT_TRUE(listsModule(listed, m.module, m.display)) << listed.toStdString();
}
