// The frame's library and project trees: the fill at creation, the ignore list,
// the project tree, and the library description the build generates.
#include "app_fixture.h"

#include <ConfigurationDlg.h>
#include <Panes.h>
#include <ProjectView.h>
#include <test_paths.h>

#include <hostcore/HostStrings.h>
#include <hostcore/LibraryInfo.h>

#include <kuv/commdlg.h>

#include <kuv/module.h>

#include <QDir>
#include <QLineEdit>

#include <set>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives the frame through creation, opening projects, filtering and removal, and compares its
// library tree, project tree and component menu with expected outlines. The fixture registers two
// component modules. A test that needs its own description writes it before makeFrame, because the
// frame fills its library while it is created. Trees are compared as flat lists of item texts,
// indented two spaces a level, so one comparison covers content, order and nesting. Filters take
// effect later than the edit, so the tests pump messages until no filter is pending. The last test
// needs no frame and holds the generated description against the modules that load.
QStringList shape(const QTreeWidget& tree) {
    QStringList out;
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        out << QString(depth * 2, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return out;
}

// Returns the first exact match in tree order, so "Сложение" does not find "Сложение 2". The
// iterator visits hidden items too: a null result means the item is not in the tree at all, not
// just out of sight.
QTreeWidgetItem* findItem(QTreeWidget& tree, const QString& text) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if ((*it)->text(0) == text) return *it;
    return nullptr;
}

// Four components on two pages, chosen for their edge cases. Kuv.NotThere.1 belongs to no module
// the fixture registers, and Kuv.Sum.1 is listed twice, the second time without a Property
// element.
const char kLibrary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Library>
  <Page root="Математика" icon="1">
    <Component name="Сложение" ProgID="Kuv.Sum.1"><Property inOperate="False" InDesign="True" help="сумма"/></Component>
    <Component name="Чужой" ProgID="Kuv.NotThere.1"/>
  </Page>
  <Page root="Индикаторы" icon="4">
    <Component name="Логарифм" ProgID="Kuv.Logarithm.1"><Property inOperate="True" InDesign="True"/></Component>
    <Component name="Сложение 2" ProgID="Kuv.Sum.1"/>
  </Page>
</Library>
)";

class LibraryFrame : public AppTest {
protected:
    // Registration has to come before a test makes the frame: an entry whose ProgID is not
    // registered by then gets no library item.
    void SetUp() override {
        AppTest::SetUp();
        registerModuleFile(componentModule(QStringLiteral("KuvSum")));
        registerModuleFile(componentModule(QStringLiteral("KuvLogarithm")));
    }
    void writeLibrary() { ASSERT_TRUE(writeFile(QDir(programFolder()).filePath(QStringLiteral("_LibInfo.xml")), kLibrary)); }
    // The caption comes from the translated strings rather than from a literal, so the expected
    // outlines follow the language in use.
    QString root() const { return LoadTranslatedString(IDS_LIBRARY_ROOT) + QStringLiteral(" KUVVIEW"); }
};

} // namespace

TEST_F(LibraryFrame, FillsTheLibraryAtCreationInTheDescriptionsOrder) {
    writeLibrary();
    makeFrame();
    EXPECT_TRUE(frame->creationSteps().contains(QStringLiteral("library")));
    EXPECT_TRUE(frame->libraryFilled());
    EXPECT_FALSE(frame->common().m_bWorking);
    const auto& items = frame->common().m_libraryItems;
    // Four components are described and three are kept. The indices checked below run 0, 1, 2, so
    // the entry left out leaves no gap in the numbering.
    ASSERT_EQ(items.size(), 3u);
    // The flags belong to the entry and not to the class: items 0 and 2 share Kuv.Sum.1, yet only
    // item 0 has inDesign set, since the entry of item 2 has no Property.
    struct Expect {
        const char* name;
        const char* progId;
        const char* group;
        bool design, operate;
    } expect[] = {{"Сложение", "Kuv.Sum.1", "Математика", true, false},
                  {"Логарифм", "Kuv.Logarithm.1", "Индикаторы", true, true},
                  {"Сложение 2", "Kuv.Sum.1", "Индикаторы", false, false}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].index, std::int32_t(i));
        EXPECT_EQ(items[i].name, QString::fromUtf8(expect[i].name));
        EXPECT_EQ(items[i].progId, QString::fromUtf8(expect[i].progId));
        EXPECT_EQ(items[i].groupName, QString::fromUtf8(expect[i].group));
        EXPECT_EQ(items[i].inDesign, expect[i].design);
        EXPECT_EQ(items[i].inOperate, expect[i].operate);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(items[i].progId, &clsid), S_OK);
        EXPECT_EQ(items[i].clsid, clsid);
    }
    EXPECT_EQ(items[0].help, QStringLiteral("сумма"));
    EXPECT_EQ(shape(*frame->libraryPane()->libraryTree()),
              (QStringList{root(), "  Математика", "    Сложение", "  Индикаторы", "    Логарифм", "    Сложение 2"}));
    // No project: the project tree has its root only.
    EXPECT_EQ(shape(*frame->projectPane()->libraryTree()), QStringList{root()});
    EXPECT_TRUE(boxes().empty());
}

TEST_F(LibraryFrame, TheIgnoreListKeepsComponentsOutOfAProject) {
    writeLibrary();
    // Two records are written and one is expected in the list. The second differs from the first
    // in its first two fields, and its ProgID must stay usable in the project opened below.
    ASSERT_TRUE(writeFile(QDir(programFolder()).filePath(QStringLiteral("_IgnoreInfo.inf")),
                          "<begin><1><Логарифм><Kuv.Logarithm.1><><end>\n<begin><2><><Kuv.Sum.1><><end>\n"));
    makeFrame();
    ASSERT_EQ(frame->ignoreList().size(), 1u);
    EXPECT_TRUE(frame->IsIgnored(QStringLiteral("Kuv.Logarithm.1")));
    EXPECT_FALSE(frame->IsIgnored(QStringLiteral("Kuv.Sum.1")));
    // The project names both components. Only the ignored one is missing from the records
    // afterwards, so opening skips that component and still loads the rest.
    open(ProjectText({{{"Kuv.Sum.1", "s"}, {"Kuv.Logarithm.1", "l"}}}));
    EXPECT_FALSE(records(QStringLiteral("Kuv.Sum.1")).empty());
    EXPECT_TRUE(records(QStringLiteral("Kuv.Logarithm.1")).empty());
    // The library still lists the ignored component.
    EXPECT_NE(findItem(*frame->libraryPane()->libraryTree(), QStringLiteral("Логарифм")), nullptr);
}

TEST_F(LibraryFrame, TheProjectTreeIsSortedBuiltFromTheCompleteLibraryAndLosesDeletedComponents) {
    writeLibrary();
    makeFrame();
    open(ProjectText({{{"Kuv.Sum.1", "b"}, {"Kuv.Sum.1", "a"}, {"Kuv.Logarithm.1", "x"}}}));
    CProjectView& project = *frame->projectPane();
    // The parts were given as b, a, x, but a stands before b here. Pages keep the description's
    // order instead: sorted by name, Индикаторы would come before Математика. Both Kuv.Sum.1 parts
    // go under "Сложение", the first entry with that ProgID, and the unused "Сложение 2" does not
    // appear.
    const QStringList full{root(), "  Математика", "    Сложение", "      a", "      b", "  Индикаторы", "    Логарифм", "      x"};
    EXPECT_EQ(shape(*project.libraryTree()), full);
    EXPECT_EQ(shape(*project.completeTree()), full);

    // A filter in the library pane does not hide kinds from a refill.
    frame->libraryPane()->filterEdit()->setText(QStringLiteral("ЛОГ"));
    // The filter is applied some time after the text changes, so checking the tree at once could
    // still see the old items. The upper-case ЛОГ also has to match Логарифм, so case does not
    // count.
    ASSERT_TRUE(pumpUntil([&] { return !frame->libraryPane()->filterPending(); }));
    EXPECT_EQ(findItem(*frame->libraryPane()->libraryTree(), QStringLiteral("Сложение")), nullptr);
    // Sent, not posted, so the refill is over when the call returns. Had it used the filtered
    // library, the kind Сложение would be missing together with a and b.
    EXPECT_EQ(SendMessage(frame->hwnd(), WM_KUV_REFRESH_PROJECT_TREE, 0, 0), 0);
    EXPECT_EQ(shape(*project.libraryTree()), full);

    // Removing an item removes it from both trees; a later filter does not bring it back.
    const std::int32_t a = recordOf(QStringLiteral("a"));
    // The record number is used as an argument next, so the test stops here if the lookup failed.
    ASSERT_GE(a, 0);
    project.RemoveComponentItem(a);
    // Only the item goes. Its kind and page stay because b still hangs under them.
    const QStringList withoutA{root(), "  Математика", "    Сложение", "      b", "  Индикаторы", "    Логарифм", "      x"};
    EXPECT_EQ(shape(*project.libraryTree()), withoutA);
    EXPECT_EQ(shape(*project.completeTree()), withoutA);
    // A match keeps its parents: x alone fits the filter, but its kind and page are shown above
    // it, while the whole Математика branch goes.
    project.filterEdit()->setText(QStringLiteral("X"));
    ASSERT_TRUE(pumpUntil([&] { return !project.filterPending(); }));
    EXPECT_EQ(shape(*project.libraryTree()), (QStringList{root(), "  Индикаторы", "    Логарифм", "      x"}));
    // Clearing the filter brings hidden items back. If the removal had reached only the shown
    // tree, a would return here.
    project.filterEdit()->clear();
    ASSERT_TRUE(pumpUntil([&] { return !project.filterPending(); }));
    EXPECT_EQ(shape(*project.libraryTree()), withoutA);

    // Deleting a component takes its item, its kind and its page when they are left empty.
    frame->common().DeleteComponent(recordOf(QStringLiteral("x")));
    EXPECT_EQ(shape(*project.libraryTree()), (QStringList{root(), "  Математика", "    Сложение", "      b"}));
    EXPECT_EQ(shape(*project.completeTree()), shape(*project.libraryTree()));

    // Closing the project leaves the root.
    frame->CloseProject(false);
    EXPECT_EQ(shape(*project.libraryTree()), QStringList{root()});
}

TEST_F(LibraryFrame, TheConfigurationDialogListsEveryComponentWhateverTheProjectTreeFilterShows) {
    writeLibrary();
    makeFrame();
    open(ProjectText({{{"Kuv.Sum.1", "b"}, {"Kuv.Sum.1", "a"}, {"Kuv.Logarithm.1", "x"}}}));
    CProjectView& project = *frame->projectPane();
    CConfigurationDlg& dialog = *frame->configurationDialog();
    // Flattens the menu into paths: each submenu adds its text and a slash to the prefix, and a
    // leaf is listed only when it has a nonzero id. Component a thus becomes
    // "Математика/Сложение/a". It reads the menu the dialog holds at that moment, so call it after
    // the command that shows the dialog.
    const auto menuTexts = [&] {
        QStringList out;
        std::function<void(const std::vector<MenuItem>&, const QString&)> walk = [&](const std::vector<MenuItem>& items,
                                                                                     const QString& prefix) {
            for (const MenuItem& i : items) {
                if (!i.submenu.empty()) walk(i.submenu, prefix + i.text + QLatin1Char('/'));
                else if (i.id) out << prefix + i.text;
            }
        };
        walk(dialog.componentMenu().menu.items, {});
        return out;
    };
    // Sets the filter and waits until it is applied. The result is false when the wait fails, so
    // callers assert it before they look at the tree.
    const auto filter = [&](const QString& text) {
        project.filterEdit()->setText(text);
        return pumpUntil([&] { return !project.filterPending(); });
    };
    const QStringList all{"Математика/Сложение/a", "Математика/Сложение/b", "Индикаторы/Логарифм/x"};
    // The menu is made as the dialog shows, from the project tree whatever its filter hides.
    struct Case {
        const char* filter;
        QStringList shown;
    };
    // The order matters. The filter first narrows, then widens, then narrows again, and A comes
    // last so that x is still hidden when it is removed after the loop. The A is Latin and matches
    // component a, not the Cyrillic names.
    for (const Case& c : {Case{"X", {root(), "  Индикаторы", "    Логарифм", "      x"}},
                          Case{"", {root(), "  Математика", "    Сложение", "      a", "      b", "  Индикаторы",
                                    "    Логарифм", "      x"}},
                          Case{"A", {root(), "  Математика", "    Сложение", "      a"}}}) {
        ASSERT_TRUE(filter(QString::fromUtf8(c.filter)));
        EXPECT_EQ(shape(*project.libraryTree()), c.shown) << c.filter;
        // The menu is made when the dialog shows. Hiding it first makes the command show it anew
        // instead of meeting a dialog with the previous menu.
        dialog.Hide();
        frame->OnCommand(ID_CONFIGURATION);
        EXPECT_EQ(menuTexts(), all) << c.filter;
    }
    // A component removed while the filter hides it is gone from the menu and from the tree
    // the filter comes back to.
    project.RemoveComponentItem(recordOf(QStringLiteral("x")));
    dialog.Hide();
    frame->OnCommand(ID_CONFIGURATION);
    EXPECT_EQ(menuTexts(), (QStringList{"Математика/Сложение/a", "Математика/Сложение/b"}));
    // Widening from A to everything would bring x back with its kind and page if the hidden item
    // had survived the removal.
    ASSERT_TRUE(filter(QString()));
    EXPECT_EQ(shape(*project.libraryTree()), (QStringList{root(), "  Математика", "    Сложение", "      a", "      b"}));
    dialog.Hide();
}

TEST_F(LibraryFrame, SelectingAComponentBringsItsPageForward) {
    writeLibrary();
    makeFrame();
    // Two pages with one component each, so that the two components have different pages to bring
    // forward.
    open(ProjectText({{{"Kuv.Sum.1", "first"}}, {{"Kuv.Logarithm.1", "second"}}}));
    const std::int32_t second = recordOf(QStringLiteral("second"));
    ASSERT_GE(second, 0);
    // The way from a component to its page goes through its view. The result is an index into
    // m_pages, checked for a negative value before it is used.
    const std::int32_t page = frame->common().PageOfView(frame->common().m_components[std::size_t(second)].view);
    ASSERT_GE(page, 0);
    CViewTree& tree = *frame->projectPane()->libraryTree();
    QTreeWidgetItem* item = findItem(tree, QStringLiteral("second"));
    ASSERT_NE(item, nullptr);
    tree.setCurrentItem(item);
    pump(50);
    EXPECT_EQ(frame->activePage(), frame->common().m_pages[std::size_t(page)].frame);
    EXPECT_EQ(frame->lastSelectionChange.first, WPARAM(second));
    // A kind item selects nothing.
    frame->lastSelectionChange = {WPARAM(-1), 0};
    // The -1 set above is a marker. Had the kind item reported a record, its number would have
    // replaced the marker during the pump.
    tree.setCurrentItem(findItem(tree, QStringLiteral("Сложение")));
    pump(50);
    EXPECT_EQ(frame->lastSelectionChange.first, WPARAM(-1));
}

TEST_F(LibraryFrame, WithoutADescriptionInDirScadaTheProgramsOwnIsRead) {
    // The build writes its description beside the programs (build/bin).
    ASSERT_TRUE(QFileInfo::exists(QDir(binDir()).filePath(QStringLiteral("_LibInfo.xml"))));
    makeFrame();
    const auto& items = frame->common().m_libraryItems;
    // The registered ones: two blocks, the block frame, the filter and formula channels, the
    // script, assistant and login point, and the twelve generators the fixture's probes stand in for.
    ASSERT_EQ(items.size(), 20u);
    // Tells the two descriptions apart: the one the other tests write starts with the page
    // "Математика", the build's with this one.
    EXPECT_EQ(items[0].groupName, QStringLiteral("Математика и логика"));
    EXPECT_TRUE(boxes().empty());
}

TEST(GeneratedLibraryDescription, ListsEveryComponentModuleOfTheBuild) {
    CCommon common;
    common.m_programFolder = binDir();
    ReadLibraryXml(common, false);
    std::set<QString> listed;
    std::map<QString, LibraryComponentInfo> byProgId;
    QStringList pages;
    for (const LibraryComponentInfo& e : common.m_library) {
        // The list is flat. Pages stand in it as entries with the ProgID ROOT, so they are split
        // off here and do not count as components.
        if (e.progId == QLatin1String("ROOT")) {
            pages << e.name;
            EXPECT_GT(e.icon, 0) << e.name.toStdString();
            continue;
        }
        listed.insert(e.progId);
        byProgId[e.progId] = e;
    }
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.front(), QStringLiteral("Математика и логика"));
    EXPECT_TRUE(pages.contains(QStringLiteral("Маршрутизация и преобразование")));
    int modules = 0;
    for (const QString& file : QDir(componentsDir()).entryList({QStringLiteral("*.so")}, QDir::Files)) {
        std::shared_ptr<Module> m;
        QString error;
        ASSERT_EQ(Module::load(QDir(componentsDir()).filePath(file), &m, &error), S_OK) << error.toStdString();
        QString progId, name;
        std::int32_t a = 0, b = 0;
        // Only the name and the two flags of this call are compared: a with inDesign, b with
        // inOperate. The ProgID it returns is overwritten below.
        ASSERT_EQ(m->getCompInfo(&progId, &name, &a, &b), S_OK);
        // Listed under the registered ProgID, which GetCompInfo may not report.
        ASSERT_TRUE(m->definition && !m->definition().classes.empty());
        progId = m->definition().classes.front().progId;
        ASSERT_TRUE(listed.count(progId)) << progId.toStdString();
        EXPECT_EQ(byProgId[progId].name, name);
        EXPECT_EQ(byProgId[progId].inDesign, a != 0);
        EXPECT_EQ(byProgId[progId].inOperate, b != 0);
        ++modules;
    }
    // Every module was found in the list above, so this closes the other direction: an entry
    // without a module would make the list one longer than the count.
    EXPECT_EQ(std::size_t(modules), listed.size());
    // A component missing from both the build and the description would pass the loop unnoticed,
    // so some are required by name.
    for (const char* known : {"Kuv.Sum.1", "Kuv.Increment.1", "Kuv.Timer.1", "Kuv.FloatToStr.1", "Kuv.ExternalConnect.1",
                              "Kuv.TermometrCtrl.1", "Kuv.KuvGaugeCtrl.1"})
        EXPECT_TRUE(listed.count(QString::fromLatin1(known))) << known;
    EXPECT_FALSE(listed.count(QStringLiteral("Kuv.Termometr.1"))) << "what the thermometer reports, not its registration";
    EXPECT_TRUE(pages.contains(QStringLiteral("Индикаторы")));
    EXPECT_EQ(byProgId[QStringLiteral("Kuv.Sum.1")].page, 1);
}
