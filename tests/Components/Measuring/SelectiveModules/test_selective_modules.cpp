// The meters that attach their own unit: each module registers its class and
// type library under its own identifiers, the registration tool lists it, and
// every one leaves its unit alone until the first run and detaches it at stop.
#include "../module_cases.h"
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// Takes the modules of one table through registration, then through two start and stop rounds on
// the test host. A row carries the names to look up and the results expected, and both tests walk
// the same rows, so a row added here is covered by both. The units write their calls into one
// shared journal. The second test empties it before each phase and picks out one unit's calls by
// name, so a row's unit name must match the attached one exactly.
struct ModuleCase {
    const char* module;
    const char* progId;
    const char* display;
    WORD major;
    const char* unit;
    bool runs;   // Run(0) after the parameters at run start
};

const ModuleCase kModules[] = {
    {"KuvVoltmeterSel", "Kuv.VoltmeterSel.1", "Селективный вольтметр", 3, "KuvVoltmeterSel", true},
    {"KuvFreqmetr", "Kuv.Freqmetr.1", "Частотомер", 3, "KuvFreqmetr", false},
    {"KuvThermoMeter", "Kuv.ThermoMeter.1", "Термометр термосопротивления", 3, "KuvThermoMeter", true},
    {"KuvFasoMeter", "Kuv.FasoMeter.1", "Фазометр", 3, "KuvFasoMeter", true},
    {"KuvArithmometr", "Kuv.Arithmometr.1", "Арифмометр", 3, "KuvArithmometr", true},
    {"KuvTahoMeter", "Kuv.TahoMeter.1", "Тахометр", 1, "KuvTahoMeter", false},
    {"KuvTCouple", "Kuv.TCouple.1", "Термометр термопары", 3, "KuvTCouple", true},
};

class SelectiveModules : public UnitMeterTest {};

} // namespace

TEST_F(SelectiveModules, RegisterUnderTheirOwnIdentifiersAndAreListed) {
    std::set<QString> clsids, libids;
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(m.module);
        registerComponentModule(QString::fromUtf8(m.module));
        auto rec = ClassRegistry::instance().findProgId(QString::fromUtf8(m.progId));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->displayName, QString::fromUtf8(m.display));
        EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 0}));
        auto lib = ClassRegistry::instance().findTypeLib(rec->libid);
        ASSERT_TRUE(lib);
        EXPECT_EQ((std::pair{lib->major, lib->minor}), (std::pair{m.major, WORD(0)}));
        clsids.insert(rec->clsid.toString());
        libids.insert(rec->libid.toString());
        EXPECT_TRUE(units().hasProgram(unit::Kind::Unit, QString::fromLatin1(m.unit))) << "its program is served";
    }
    // A set drops duplicates, so its size reaches the table's length only when no two modules
    // share an identifier; one shared class id would leave six entries for seven rows.
    EXPECT_EQ(clsids.size(), std::size(kModules));
    EXPECT_EQ(libids.size(), std::size(kModules));
    QString listed;
    ASSERT_NO_FATAL_FAILURE(readRegisteredList(&listed));
    for (const ModuleCase& m : kModules) EXPECT_TRUE(listsModule(listed, m.module, m.display)) << m.module;
}

TEST_F(SelectiveModules, EachAttachesAtRunRunsWhereItShouldAndDetachesAtStop) {
    serve({meterChannel(QStringLiteral("a"), 100, flux::makeSine(5, 1))});
    for (const ModuleCase& m : kModules) registerComponentModule(QString::fromUtf8(m.module));
    std::vector<TestHost::Component*> meters;
    for (const ModuleCase& m : kModules) meters.push_back(&h().create(QString::fromUtf8(m.progId)));
    for (TestHost::Component* c : meters) {
        h().pushServerChannels(*c);
        h().sendText(*c, 1, QStringLiteral("a"));
        EXPECT_EQ(GetDlgItem(c->wnd, 1001), HWND(0)) << "no unit at design";
    }
    settle(1100);
    // Calls made while the meters were being set up must not count, since the first call seen
    // after the start has to be the attach.
    units().clearJournal();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        h().start();
        processPending(5);
        // The variable holds a copy, so emptying the journal on the next line leaves the calls
        // read in the loop intact.
        auto journal = units().journal();
        units().clearJournal();
        for (const ModuleCase& m : kModules) {
            SCOPED_TRACE(m.module);
            const std::vector<QString> sent = describeCalls(journal, QString::fromLatin1(m.unit));
            // Two calls at least make the first and the last different entries, and keep front()
            // and back() off an empty list.
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent.front(), QStringLiteral("Attach \"%1\"").arg(QString::fromLatin1(m.unit)));
            // Compares two truth values, so a module with runs false fails if its last call is the
            // run, just as one with runs true fails without it.
            EXPECT_EQ(sent.back() == QStringLiteral("Run 0 0"), m.runs);
            EXPECT_TRUE(units().program(QString::fromLatin1(m.unit))->isBound());
        }
        h().stop();
        processPending(5);
        journal = units().journal();
        units().clearJournal();
        for (const ModuleCase& m : kModules) {
            SCOPED_TRACE(m.module);
            EXPECT_EQ(describeCalls(journal, QString::fromLatin1(m.unit)), texts({"Detach"}));
            EXPECT_FALSE(units().program(QString::fromLatin1(m.unit))->isBound());
        }
    }
    for (TestHost::Component* c : meters) h().destroy(*c);
    // Destroying a component takes its unit along, so the lookup by name finds nothing afterwards.
    for (const ModuleCase& m : kModules) EXPECT_FALSE(units().program(QString::fromLatin1(m.unit))) << m.module;
}
