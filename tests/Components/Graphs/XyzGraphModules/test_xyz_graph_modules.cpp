// The vertical graph, the trend graph, the XYZ oscilloscope and the XYZ plotter
// as modules: each registers its class under its own identifiers and the
// registration tool lists it with its display name and flags.
#include <component_rig.h>
#include <test_paths.h>

#include <kuv/registry.h>

#include <QProcess>

#include <gtest/gtest.h>

#include <set>

using namespace kuv;
using namespace kuv::test;

TEST(XyzGraphModules, RegisterUnderTheirOwnIdentifiersAndAreListed) {
    struct ModuleCase { const char* module; const char* progId; const char* display; };
    const ModuleCase modules[] = {{"KuvStackview", "Kuv.Stackview.1", "Вертикальный график"},
                                  {"KuvGraph", "Kuv.Graph.1", "График трендов"},
                                  {"KuvXYZOsc", "Kuv.XYZOsc.1", "XYZ осциллограф"},
                                  {"KuvXYZPlot", "Kuv.XYZPlot.1", "XYZ плоттер"}};
    std::set<QString> classIds;
    for (const ModuleCase& m : modules) {
        SCOPED_TRACE(m.module);
        registerComponentModule(QString::fromUtf8(m.module));
        auto rec = ClassRegistry::instance().findProgId(QString::fromUtf8(m.progId));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(m.display));
        EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 1}));
        EXPECT_EQ(rec->miscStatus, 0x20191u);
        classIds.insert(rec->clsid.toString());
    }
    EXPECT_EQ(classIds.size(), 4u);
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listed = QString::fromUtf8(tool.readAllStandardOutput());
    for (const ModuleCase& m : modules)
        EXPECT_TRUE(listed.contains(QString::fromUtf8(m.module) + QStringLiteral(".so\t") + QString::fromUtf8(m.display) +
                                    QStringLiteral("\t1\t1")))
            << listed.toStdString();
}
