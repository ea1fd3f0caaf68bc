// Every file, journal and folder module registers with its own class, ProgID,
// display name and component information, and can be placed in either view.
#include <test_host.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <set>

using namespace kuv;
using namespace kuv::test;

// Loads eight component modules one after another and looks up the record each leaves in the class
// registry under its ProgID. The record's display name and flags are compared with a table row,
// and its class id goes into a set shared by all rows. Each component is then created twice
// through one host, with the operate flag off and on. A module has to be registered before its
// ProgID can be looked up.
TEST(FileModules, EachRegistersItsOwnClassAndNames) {
    struct Row { const char* module; const char* progId; const char* name; std::int32_t info2; };
    const Row rows[] = {
        {"KuvFileWrite", "Kuv.FileWrite.1", "Запись в файл", 0},
        {"KuvFileRead", "Kuv.KuvFileRead.1", "Чтение из файла", 0},
        {"KuvTextLog", "Kuv.TextLogCtrl.1", "Журнал событий", 1},
        {"KuvTextLogEx", "Kuv.TextLogEx.1", "Расширенный журнал", 1},
        {"KuvFindDirFiles", "Kuv.FindDirFilesCtrl.1", "Поиск файлов в директории", 0},
        {"KuvHashCalc", "Kuv.HashCalc.1", "Вычисление хэш-функции", 0},
        {"KuvWinLogRead", "Kuv.WinLogRead.1", "Чтение системного журнала", 0},
        {"KuvPathSettings", "Kuv.PathSettings.1", "Пути KuvLab", 0},
    };
    std::set<CLSID> classes;
    TestHost host;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.module);
        registerComponentModule(QString::fromLatin1(r.module));
        auto rec = ClassRegistry::instance().findProgId(QString::fromLatin1(r.progId));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(r.name));
        EXPECT_EQ(rec->compInfo1, 1);
        EXPECT_EQ(rec->compInfo2, r.info2);
        EXPECT_EQ(rec->miscStatus, 0x20191u);
        // The insertion fails when the id is already in the set, so two modules sharing a class id
        // are caught at the later row.
        EXPECT_TRUE(classes.insert(rec->clsid).second);
        TestHost::Component* c = nullptr;
        QString error;
        for (bool operate : {false, true})
            EXPECT_EQ(host.tryCreate(QString::fromLatin1(r.progId), operate, 0, QRect(10, 10, 62, 52), &c, &error), S_OK)
                << error.toStdString();
    }
}
