// Every routing, navigation and property-manager module registers with its own
// class, ProgID, display name and component information.
#include <test_host.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <set>

using namespace kuv;
using namespace kuv::test;

TEST(RoutingModules, EachRegistersItsOwnClassAndNames) {
    // The last column is the expected compInfo2, which is 1 for the exit block and 0 for the other
    // rows. Names are Cyrillic and go through fromUtf8; modules and ProgIDs are plain ASCII.
    struct Row { const char* module; const char* progId; const char* name; std::int32_t info2; };
    const Row rows[] = {
        {"KuvMultiplexer", "Kuv.Multiplexer.1", "Мультиплексор", 0},
        {"KuvDemultiplexer", "Kuv.Demultiplexer.1", "Демультиплексор", 0},
        {"KuvHub", "Kuv.Hub.1", "Концентратор", 0},
        {"KuvKeyConnector", "Kuv.KeyConnectorCtrl.1", "Ключ", 0},
        {"KuvTimeDelay", "Kuv.TimeDelay.1", "Временная задержка", 0},
        {"KuvCycleFor", "Kuv.CycleFor.1", "Цикл for", 0},
        {"KuvCycleWhile", "Kuv.CycleWhile.1", "Цикл while", 0},
        {"KuvExternalConnect", "Kuv.ExternalConnect.1", "Межстраничная связь", 0},
        {"KuvPageNavigator", "Kuv.PageNavigator.1", "Переход на страницу", 0},
        {"KuvPropertyManager", "Kuv.PropertyManage.1", "Менеджер свойств", 0},
        {"KuvStdPropertyManager", "Kuv.StdPropertyManager.1", "Менеджер стандартных свойств", 0},
        {"KuvExit", "Kuv.Exit.1", "Выход из программы", 1},
    };
    // Gathers the class ids over the whole loop; insert reports false in second when two modules
    // share one.
    std::set<CLSID> classes;
    // One host takes the components of all the rows, so they must also get along side by side.
    TestHost host;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.module);
        // Registration comes before the lookup, which would otherwise find no record.
        registerComponentModule(QString::fromLatin1(r.module));
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(r.progId));
        // Has to be an ASSERT, because the lines below dereference the record.
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(r.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, r.info2);
        EXPECT_EQ(rec->miscStatus, 0x20191u);
        EXPECT_TRUE(classes.insert(rec->clsid).second);
        // Each can be placed on a page of either view.
        TestHost::Component* c = nullptr;
        QString error;
        // False stands for the design view and true for the operate view.
        for (bool operate : {false, true})
            EXPECT_EQ(host.tryCreate(QString::fromLatin1(r.progId), operate, 0, QRect(10, 10, 62, 52), &c, &error), S_OK)
                << error.toStdString();
    }
}
