// The watch pane, the configuration dialog and the component property binding
// in the main frame: menus, conversions, the dialog's tabs and rows, the watch
// nodes of scalars and arrays, and a running project watched.
#include "app_fixture.h"

#include <Flux.h>

#include <ConfigurationDlg.h>
#include <ProjectView.h>
#include <PropertiesWnd.h>
#include <SmallControls.h>
#include <WatchView.h>

#include <test_host.h>

#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

// A component with one property of each type the binding converts (and two it does not).
class BindProbe : public AppProbe {
    // Declares staticDispatchTable(), which is defined below and links this class to the property
    // table of AppProbe.
    KUV_DECLARE_DISPATCH()
public:
    // The start values differ from those the conversion test writes, so a property that was
    // refused can be recognised: m_wide must still be 1.5 and m_small still 3.
    std::int32_t m_long = 7;
    std::uint32_t m_count = 9;
    float m_level = 0.25f;
    bool m_flag = true;
    QString m_text = QStringLiteral("t");
    double m_wide = 1.5;
    std::int16_t m_small = 3;
};

// Naming the parent table first makes the properties of AppProbe available too. The table is a
// function static, built on the first call and shared by the instances.
const DispatchTable& BindProbe::staticDispatchTable() {
    using C = BindProbe;
    static const DispatchTable t(&AppProbe::staticDispatchTable(), QStringLiteral("_DBindProbe"), {
        property<&C::m_long>(10, "LongValue"),
        property<&C::m_count>(11, "Count"),
        property<&C::m_level>(12, "Level"),
        property<&C::m_flag>(13, "Flag"),
        property<&C::m_text>(14, "Text"),
        property<&C::m_wide>(15, "Wide"),
        property<&C::m_small>(16, "Small"),
    });
    return t;
}

// The class id comes in from outside, so the factory stamps it on each object it makes and does
// not rely on a fixed one.
class BindFactory : public IClassFactory {
public:
    explicit BindFactory(const CLSID& clsid) : m_clsid(clsid) {}
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        // The object gets its class id and its reset state before the caller sees it; the caller's
        // pointer then shares ownership, so it outlives this function.
        auto p = makeObject<BindProbe>();
        p->setClassId(m_clsid);
        p->OnResetState();
        *out = p;
        return S_OK;
    }

private:
    CLSID m_clsid;
};

// Fixed ids, because the file test looks for kGuidA in the saved text. kBindClsid identifies the
// class that SetUp() registers.
const char* const kBindClsid = "{7A0C4E10-1111-4C1B-9E21-0A6D2B0002A0}";
const char* const kGuidA = "{0B000000-0000-4000-8000-00000000000A}";
const char* const kGuidB = "{0B000000-0000-4000-8000-00000000000B}";

// Answers popup menus with the command of the given text (0 when there is none).
UINT commandNamed(const std::vector<MenuItem>& items, const QString& text) {
    // The search goes depth first and the first match wins, so a text that occurs twice leads to
    // the earlier command. Entries without an id are skipped, which keeps 0 free for "nothing
    // chosen".
    for (const MenuItem& i : items) {
        if (!i.submenu.empty())
            if (UINT id = commandNamed(i.submenu, text)) return id;
        if (i.id && i.text == text) return i.id;
    }
    return 0;
}

// Flattens the menu into paths such as "TAB 0/Второй", in menu order. A submenu adds its text to
// the prefix but gives no line itself, and entries without an id are left out.
QStringList commandTexts(const std::vector<MenuItem>& items, const QString& prefix = {}) {
    QStringList out;
    for (const MenuItem& i : items) {
        if (!i.submenu.empty()) out << commandTexts(i.submenu, prefix + i.text + QLatin1Char('/'));
        else if (i.id) out << prefix + i.text;
    }
    return out;
}

// The helpers follow two routes that the tests combine: popup menus answered by text, and watch
// tree nodes reached from a record index.
class WatchConfig : public AppTest {
public:
    // The class is registered under its ProgID before any project is opened, because the parts of
    // openPairs() are created by that name.
    void SetUp() override {
        AppTest::SetUp();
        const CLSID id = Guid::parse(QString::fromLatin1(kBindClsid));
        CoRegisterClassObject(id, makeObject<BindFactory>(id).get(), QStringLiteral("Kuv.TestBind.1"));
        makeFrame();
    }
    void TearDown() override {
        // The answerer is global and not part of the frame, so it is removed here; otherwise a
        // later test would have its menus answered.
        setPopupMenuAnswerer(nullptr);
        AppTest::TearDown();
    }
    CCommon& common() { return frame->common(); }
    CWatchView& watch() { return *frame->watchPane(); }
    CConfigurationDlg& dialog() { return *frame->configurationDialog(); }
    void answerMenu(const QString& text) {
        // The text is captured by value because the function outlives this call. A text that is
        // not in the menu gives 0, as if the menu had been dismissed.
        setPopupMenuAnswerer([text](const PopupMenuRequest& r) { return commandNamed(r.menu.items, text); });
    }
    // A page with a pair of each caption (design and operator records share the GUID).
    void openPairs(const QString& progId, const QStringList& captions, const QByteArray& tail = {}) {
        std::vector<Part> parts;
        const char* guids[] = {kGuidA, kGuidB};
        // The first two captions get the fixed ids, later ones a new id. Each caption yields a
        // design part and then an operator part, so n captions give 2n parts.
        for (int i = 0; i < captions.size(); ++i) {
            const QString g = i < 2 ? QString::fromLatin1(guids[i]) : Guid::create().toString();
            parts.push_back({progId, captions[i], false, g});
            parts.push_back({progId, captions[i], true, g});
        }
        QByteArray text = ProjectText({parts});
        // The extra XML is placed just before the closing tag, which makes it the last child of
        // the project.
        if (!tail.isEmpty()) text.replace("</Project>", tail + "</Project>");
        open(text);
    }
    BindProbe* bindProbe(std::int32_t index) { return probeOf<BindProbe>(common(), index); }
    // Without a parent the roots are listed, otherwise the children. Column 0 holds names, column
    // 1 values and column 2 the type.
    QStringList texts(HTREEITEM parent, int column = 0) {
        QStringList out;
        if (!parent) {
            for (HTREEITEM r = watch().tree().GetRootItem(); r; r = watch().tree().GetNextSiblingItem(r))
                out << watch().tree().GetItemText(r, column);
            return out;
        }
        for (HTREEITEM c : watch().children(parent)) out << watch().tree().GetItemText(c, column);
        return out;
    }
    // A component node has two children, contacts first and properties second. These helpers
    // depend on that order, which the first watch test checks.
    HTREEITEM contactsOf(std::int32_t index) { return watch().tree().GetChildItem(watch().FindItem(index)); }
    HTREEITEM propertiesOf(std::int32_t index) { return watch().tree().GetNextSiblingItem(contactsOf(index)); }
};

} // namespace

// ---- binding -------------------------------------------------------------------------------------

TEST_F(WatchConfig, ComponentMenuMirrorsTheProjectTreeAndCarriesTheIndex) {
    // Root, pages, kinds, components; indices well beyond any small cap.
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("Компоненты KUVVIEW")});
    // The tree items store addresses of these elements. A deque does not move its elements on
    // push_back(); a vector could, and the stored pointers would dangle.
    std::deque<ProjectTreeItem> data;
    // The record's address goes into the item's instance data. The last item of the tree is added
    // without it, and so must not appear in the menu.
    auto component = [&](QTreeWidgetItem* kind, const QString& text, std::int32_t index) {
        auto* item = new QTreeWidgetItem(kind, {text});
        data.push_back({kind, text, index, {}});
        item->setData(0, CViewTree::kInstanceDataRole, QVariant::fromValue(quintptr(&data.back())));
    };
    auto* page = new QTreeWidgetItem(root, {QStringLiteral("Страница 1")});
    auto* sums = new QTreeWidgetItem(page, {QStringLiteral("Сложение")});
    component(sums, QStringLiteral("Сумма 1"), 3);
    component(sums, QStringLiteral("Сумма 2"), 25000);
    auto* page2 = new QTreeWidgetItem(root, {QStringLiteral("Страница 2")});
    auto* timers = new QTreeWidgetItem(page2, {QStringLiteral("Таймер")});
    component(timers, QStringLiteral("Таймер 1"), 0);
    new QTreeWidgetItem(timers, {QStringLiteral("без записи")});

    const BindingMenu m = BuildComponentMenu(&tree);
    // The root's own text is not part of the path, so the menu starts with the pages.
    EXPECT_EQ(commandTexts(m.menu.items), (QStringList{"Страница 1/Сложение/Сумма 1", "Страница 1/Сложение/Сумма 2",
                                                       "Страница 2/Таймер/Таймер 1"}));
    // The index is looked up from the command, so a large one like 25000 comes back whole, and 0
    // counts as a real component.
    struct Case { const char* text; std::int32_t index; };
    for (const Case& c : {Case{"Сумма 1", 3}, Case{"Сумма 2", 25000}, Case{"Таймер 1", 0}})
        EXPECT_EQ(m.targetOf(commandNamed(m.menu.items, QString::fromUtf8(c.text))).first, c.index) << c.text;
    // A dismissed menu (0) and a command that was not handed out (99) give -1, because 0 would
    // name the first record.
    EXPECT_EQ(m.targetOf(0).first, -1);
    EXPECT_EQ(m.targetOf(99).first, -1);
    EXPECT_TRUE(BuildComponentMenu(nullptr).empty());
}

// The strip goes through its states in order: nothing chosen, a component chosen, then a property
// chosen. The choices are made through the popup answerer, just as a user's click would make them.
TEST_F(WatchConfig, StripChoosesComponentAndPropertyThroughItsMenus) {
    openPairs(QStringLiteral("Kuv.TestBind.1"), {QStringLiteral("Типы")});
    const std::int32_t typed = recordOf(QStringLiteral("Типы"), true);
    ASSERT_GE(typed, 0);
    CConfigurationDlg& d = dialog();
    // A tab, a parameter and a binding are needed before there is a strip to test; each step works
    // inside what the one before created.
    d.AddTab();
    d.AddParameter();
    CConfigProperty& row = *d.sheets()[0]->rows()[0];
    row.AddBinding();
    CComponentProperty& strip = *row.bindings()[0];
    EXPECT_EQ(strip.componentText(), QStringLiteral("Новый компонент"));
    EXPECT_EQ(strip.propertyText(), QStringLiteral("Новый компонент"));
    // Without a component the property button does nothing.
    clearPopupMenuLog();
    // An empty popup log means that no menu was even shown, which is more than a menu without a
    // choice.
    strip.OnPropertyButton();
    EXPECT_TRUE(popupMenuLog().empty());

    // The component menu of a tree that holds the component under a page and a kind.
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("root")});
    auto* kind = new QTreeWidgetItem(new QTreeWidgetItem(root, {QStringLiteral("P")}), {QStringLiteral("K")});
    // The tree item refers to this local record, so the record must live as long as the dialog
    // uses the tree.
    ProjectTreeItem rec{kind, QStringLiteral("Типы"), typed, QStringLiteral("Kuv.TestBind.1")};
    (new QTreeWidgetItem(kind, {QStringLiteral("Типы")}))->setData(0, CViewTree::kInstanceDataRole, QVariant::fromValue(quintptr(&rec)));
    d.SetProjectTree(&tree);
    // The menu is built from the tree at this moment; setting the tree is followed by a rebuild so
    // that the new component can be offered.
    d.RebuildComponentMenu();
    answerMenu(QStringLiteral("Типы"));
    strip.componentButton().click();
    EXPECT_EQ(strip.binding().component, typed);
    EXPECT_EQ(strip.componentText(), QStringLiteral("Типы"));
    // Choosing a component replaces the property text with a prompt: no property has been picked
    // yet.
    EXPECT_EQ(strip.propertyText(), QStringLiteral("Свойство"));
    // The property menu lists the component's rows in order.
    answerMenu(QStringLiteral("Level"));
    strip.propertyButton().click();
    // The log's last entry is the property menu just answered. It has to offer one command for
    // each row of the strip's list.
    const QStringList rows = commandTexts(popupMenuLog().back().menu.items);
    EXPECT_TRUE(rows.contains(QStringLiteral("LongValue")) && rows.contains(QStringLiteral("Wide")));
    EXPECT_EQ(rows.size(), std::int32_t(strip.list().rows.size()));
    EXPECT_EQ(strip.propertyText(), QStringLiteral("Level"));
    // The choice is in the configuration model at once, not only on the button.
    EXPECT_EQ(common().m_configuration.tabs[0].parameters[0].bindings[0].property, QStringLiteral("Level"));
    // The tree is a local variable and the dialog is not, so the dialog must let go of it before
    // the test returns.
    d.SetProjectTree(nullptr);
}

// In each row, set is what ApplyValue() should return, and check looks at the control afterwards.
// A conversion that falls back to zero still counts as set; an unsupported type or an unknown name
// does not.
TEST_F(WatchConfig, ApplyValueConvertsByThePropertyType) {
    openPairs(QStringLiteral("Kuv.TestBind.1"), {QStringLiteral("Типы")});
    const std::int32_t typed = recordOf(QStringLiteral("Типы"), true);
    BindProbe* p = bindProbe(typed);
    ASSERT_TRUE(p);
    struct Case {
        const char* property;
        const char* text;
        bool set;
        std::function<bool(const BindProbe&)> check;
    };
    // Numbers are read from the start of the text: "-42xyz" gives -42, "12.9" in a whole-number
    // property gives 12, and "abc" gives 0. A flag is true for "true" in any letter case, but
    // "True " with its trailing space is false. The rows share one control, so the flag is true
    // before the "True " row turns it off.
    const Case cases[] = {
        {"LongValue", "1.5", true, [](const BindProbe& b) { return b.m_long == 1; }},
        {"LongValue", "abc", true, [](const BindProbe& b) { return b.m_long == 0; }},
        {"LongValue", "-42xyz", true, [](const BindProbe& b) { return b.m_long == -42; }},
        {"Count", "12.9", true, [](const BindProbe& b) { return b.m_count == 12; }},
        {"Level", "2.5e1", true, [](const BindProbe& b) { return b.m_level == 25.0f; }},
        {"Level", "x", true, [](const BindProbe& b) { return b.m_level == 0.0f; }},
        {"Flag", "yes", true, [](const BindProbe& b) { return !b.m_flag; }},
        {"Flag", "TRUE", true, [](const BindProbe& b) { return b.m_flag; }},
        {"Flag", "True ", true, [](const BindProbe& b) { return !b.m_flag; }},
        {"Text", "Привет", true, [](const BindProbe& b) { return b.m_text == QStringLiteral("Привет"); }},
        {"Wide", "3", false, [](const BindProbe& b) { return b.m_wide == 1.5; }},
        {"Small", "4", false, [](const BindProbe& b) { return b.m_small == 3; }},
        {"NoSuchRow", "4", false, [](const BindProbe&) { return true; }},
    };
    dialog().AddTab();
    dialog().AddParameter();
    CConfigProperty& row = *dialog().sheets()[0]->rows()[0];
    row.AddBinding();
    CComponentProperty& strip = *row.bindings()[0];
    strip.ChooseComponent(typed);
    for (const Case& c : cases) {
        // The name is written straight into the binding, so ApplyValue() has to find the property
        // by name on each call and cannot reuse the previous one.
        strip.binding().property = QString::fromUtf8(c.property);
        EXPECT_EQ(strip.ApplyValue(QString::fromUtf8(c.text)), c.set) << c.property << " " << c.text;
        EXPECT_TRUE(c.check(*p)) << c.property << " " << c.text;
    }
}

TEST_F(WatchConfig, BindingsRoundTripThroughTheFileAndAnUnresolvedOneIsKept) {
    // No part of the project has the GUID ending in FF, so this binding cannot find its component.
    // The test follows it through loading, saving and loading again.
    const QByteArray config =
        QByteArray("<Configuration><Tab Name=\"Режимы\"><Property Name=\"Скорость\" Value=\"5\">"
                   "<Component GUID=\"{0B000000-0000-4000-8000-0000000000FF}\" ProgID=\"Kuv.TestBind.1\" "
                   "Caption=\"Пропавший\" Property=\"LongValue\"/></Property></Tab></Configuration>");
    openPairs(QStringLiteral("Kuv.TestBind.1"), {QStringLiteral("Типы")}, config);
    CConfigurationDlg& d = dialog();
    ASSERT_EQ(d.tabCount(), 1);
    EXPECT_EQ(d.tabText(0), QStringLiteral("Режимы"));
    CConfigProperty& row = *d.sheets()[0]->rows()[0];
    // The binding is kept although its component is missing; dropping it here would lose it from
    // the file at the next save.
    ASSERT_EQ(row.bindings().size(), 1u);
    EXPECT_EQ(row.bindings()[0]->componentText(), QStringLiteral("Пропавший")) << "the stored texts are shown";
    // A second binding, made through the strip, to the operator control.
    const std::int32_t typed = recordOf(QStringLiteral("Типы"), true);
    // The new binding takes the second place, after the unresolved one, and the file keeps this
    // order.
    row.AddBinding();
    row.bindings()[1]->ChooseComponent(typed);
    row.bindings()[1]->binding().property = QStringLiteral("Level");
    ASSERT_TRUE(frame->SaveProject());
    const QString saved = QString::fromUtf8(readFile(common().m_projectPath));
    EXPECT_TRUE(saved.contains(QStringLiteral("Caption=\"Пропавший\""))) << "the unresolved binding is written back";
    // The GUID written is the one both halves of the pair share, so the file does not say which
    // half was bound. After reading, the test expects the operator record.
    EXPECT_TRUE(saved.contains(QStringLiteral("GUID=\"%1\" ProgID=\"Kuv.TestBind.1\" Caption=\"Типы\" Property=\"Level\"")
                                   .arg(QLatin1String(kGuidA))));

    // Read again: the model and the dialog hold the same, and the run applies the value.
    const QString path = common().m_projectPath;
    frame->CloseProject(false);
    EXPECT_EQ(d.tabCount(), 0) << "closing the project empties the dialog";
    common().m_projectPath = path;
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
    ASSERT_EQ(common().m_configuration.tabs.size(), 1u);
    const ConfigParameter& p = common().m_configuration.tabs[0].parameters[0];
    ASSERT_EQ(p.bindings.size(), 2u);
    // -1 marks the binding whose component was not found. Code that indexes the records with this
    // value has to test for it first.
    EXPECT_EQ(p.bindings[0].component, -1);
    // The index is looked up again, as reading the project builds its records anew.
    EXPECT_EQ(p.bindings[1].component, recordOf(QStringLiteral("Типы"), true));
    EXPECT_EQ(d.sheets()[0]->rows()[0]->bindings()[1]->propertyText(), QStringLiteral("Level"));
    // The parameter's value "5" becomes 5.0 in the float property Level. The unresolved first
    // binding must not keep the second from being applied.
    common().m_configuration.Apply(common());
    EXPECT_EQ(bindProbe(recordOf(QStringLiteral("Типы"), true))->m_level, 5.0f);
}

// ---- the dialog ----------------------------------------------------------------------------------

TEST_F(WatchConfig, TabsAreNamedByCountAndTheLastOneIsDeletedAfterYes) {
    CConfigurationDlg& d = dialog();
    EXPECT_FALSE(IsWindowVisible(d.hwnd())) << "made hidden at creation";
    frame->OnCommand(ID_CONFIGURATION);
    EXPECT_TRUE(IsWindowVisible(d.hwnd()));
    // The commands go through the window's message handler, so the wiring of the buttons is tested
    // along with the action.
    for (int i = 0; i < 3; ++i) SendMessage(d.hwnd(), WM_COMMAND, IDC_ADD_TAB, 0);
    // The number in the name is the count of tabs before the new one, so the first is "TAB 0".
    EXPECT_EQ(d.tabText(0) + d.tabText(1) + d.tabText(2), QStringLiteral("TAB 0TAB 1TAB 2"));
    EXPECT_EQ(d.selectedTab(), 2);
    // The first tab is selected on purpose: deleting must take the last one and not the selected
    // one.
    d.SelectTab(0);
    struct Case { int answer; int tabs; const char* last; };
    // The order of the two answers matters. No leaves three tabs in place, and Yes then brings the
    // same dialog down to two.
    for (const Case& c : {Case{IDNO, 3, "TAB 2"}, Case{IDYES, 2, "TAB 1"}}) {
        answer(c.answer);
        clearMessageBoxLog();
        SendMessage(d.hwnd(), WM_COMMAND, IDC_DELETE_TAB, 0);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, QStringLiteral("Вы действительно хотите удалить последнюю вкладку?"));
        EXPECT_EQ(boxes()[0].type & MB_TYPEMASK, MB_YESNO);
        EXPECT_EQ(d.tabCount(), c.tabs);
        EXPECT_EQ(d.tabText(d.tabCount() - 1), QString::fromUtf8(c.last));
        // The tab control, the model and the list of sheets run in parallel by index, so all three
        // must shrink together.
        EXPECT_EQ(common().m_configuration.tabs.size(), std::size_t(c.tabs));
        EXPECT_EQ(d.sheets().size(), std::size_t(c.tabs));
    }
    EXPECT_EQ(d.selectedTab(), 0) << "the selected tab stays";
    // A new tab counts the tabs there are.
    d.AddTab();
    EXPECT_EQ(d.tabText(2), QStringLiteral("TAB 2"));

    // Parameters: added to the selected tab, the last one deleted after Yes only.
    d.SelectTab(1);
    d.AddParameter();
    d.AddParameter();
    EXPECT_EQ(common().m_configuration.tabs[1].parameters.size(), 2u);
    EXPECT_EQ(common().m_configuration.tabs[1].parameters[0].name, QStringLiteral("Название параметра"));
    // Case is used again here with its tabs member as the number of parameters; its last text
    // plays no part.
    for (const Case& c : {Case{IDNO, 2, ""}, Case{IDYES, 1, ""}}) {
        answer(c.answer);
        clearMessageBoxLog();
        SendMessage(d.hwnd(), WM_COMMAND, IDC_DELETE_PARAMETER, 0);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, QStringLiteral("Вы действительно хотите удалить последний параметр?"));
        EXPECT_EQ(d.sheets()[1]->rows().size(), std::size_t(c.tabs));
        EXPECT_EQ(common().m_configuration.tabs[1].parameters.size(), std::size_t(c.tabs));
    }
    // An empty page asks nothing.
    d.SelectTab(0);
    clearMessageBoxLog();
    // Deleting works on the selected tab. The other tab still has a parameter, so a question here
    // would mean the wrong one was used.
    SendMessage(d.hwnd(), WM_COMMAND, IDC_DELETE_PARAMETER, 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(WatchConfig, RowsGrowWithTheirBindingsAndFollowEachOther) {
    CConfigurationDlg& d = dialog();
    d.AddTab();
    d.AddParameter();
    d.AddParameter();
    CConfigSheet& sheet = *d.sheets()[0];
    CConfigProperty& first = *sheet.rows()[0];
    CConfigProperty& second = *sheet.rows()[1];
    // The second row starts where the first ends plus a gap of 4: 8 + 56 + 4 = 68. The content
    // then ends at 68 + 56 = 124.
    EXPECT_EQ(first.place(), QRect(4, 8, 756, 56));
    EXPECT_EQ(second.place(), QRect(4, 68, 756, 56));
    EXPECT_EQ(sheet.contentHeight(), 124);
    struct Step { UINT command; int height; std::size_t strips; };
    // A row is at least 56 high. One strip makes it 57 and each further strip adds 25, so two give
    // 82. The last step deletes from an empty row, and nothing may change.
    for (const Step& s : {Step{IDC_ADD_BINDING, 57, 1}, Step{IDC_ADD_BINDING, 82, 2}, Step{IDC_DELETE_BINDING, 57, 1},
                          Step{IDC_DELETE_BINDING, 56, 0}, Step{IDC_DELETE_BINDING, 56, 0}}) {
        SendMessage(first.hwnd(), WM_COMMAND, s.command, 0);
        // The neighbouring row is moved by a relayout, and its place is compared only after the
        // messages have been handled.
        pump();
        EXPECT_EQ(first.place().height(), s.height);
        EXPECT_EQ(first.bindings().size(), s.strips);
        EXPECT_EQ(common().m_configuration.tabs[0].parameters[0].bindings.size(), s.strips);
        // The relayout puts the next row 4 pixels below.
        EXPECT_EQ(second.place().top(), first.place().bottom() + 1 + 4);
        // QRect::bottom() is the last line inside the rectangle, one less than top plus height,
        // hence the + 1. With one strip, the first row ends at 8 + 57 = 65, the second starts at
        // 69, and the content is 125 high.
        EXPECT_EQ(sheet.contentHeight(), second.place().bottom() + 1);
    }
    SendMessage(first.hwnd(), WM_COMMAND, IDC_ADD_BINDING, 0);
    SendMessage(first.hwnd(), WM_COMMAND, IDC_ADD_BINDING, 0);
    QRect strip;
    GetWindowRect(first.bindings()[1]->hwnd(), &strip);
    QRect row;
    GetWindowRect(first.hwnd(), &row);
    // The second strip starts 57 below the top of the row. With its height of 23 it ends at 80,
    // inside the row's 82.
    EXPECT_EQ(strip.topLeft() - row.topLeft(), QPoint(248, 57));
    EXPECT_EQ(strip.size(), QSize(506, 23));
    // A parameter whose binding was never given a component has no child element.
    CXmlNode doc;
    ASSERT_TRUE(doc.Create(QStringLiteral("Project")));
    XmlNode config = doc.AddChild(doc.GetDocumentElement(), "Configuration");
    common().m_configuration.Save(doc, config, common());
    // The three steps lead from the configuration to its tab, the parameter and that parameter's
    // first child. Two strips exist at this point, but neither has a component, so nothing was
    // written for them.
    EXPECT_TRUE(doc.GetFirstChild(doc.GetFirstChild(doc.GetFirstChild(config))) == XmlNode());
}

TEST_F(WatchConfig, CloseHidesAndKeepsEverything) {
    CConfigurationDlg& d = dialog();
    frame->OnCommand(ID_CONFIGURATION);
    d.AddTab();
    d.AddParameter();
    CConfigProperty& row = *d.sheets()[0]->rows()[0];
    // Setting the text of the edit field is enough to update the model; there is no separate step
    // that accepts the value.
    SetWindowText(row.valueEdit().hwnd(), QStringLiteral("42"));
    EXPECT_EQ(common().m_configuration.tabs[0].parameters[0].value, QStringLiteral("42"));
    // Closing must hide the window and not destroy it: the frame goes on using the same dialog,
    // and the reference d is used again below.
    SendMessage(d.hwnd(), WM_CLOSE);
    pump();
    EXPECT_FALSE(IsWindowVisible(d.hwnd()));
    EXPECT_EQ(d.tabCount(), 1);
    ASSERT_EQ(d.sheets().size(), 1u);
    EXPECT_EQ(d.sheets()[0]->rows().size(), 1u);
    EXPECT_EQ(common().m_configuration.tabs[0].parameters[0].value, QStringLiteral("42"));
    frame->OnCommand(ID_CONFIGURATION);
    EXPECT_TRUE(IsWindowVisible(d.hwnd()));
    EXPECT_TRUE(IsWindowVisible(d.sheets()[0]->hwnd())) << "the selected page is shown again";
}

// Enter stores the typed name and Escape throws it away. The second row builds on the first, as
// Escape must leave the name that Enter has just stored.
TEST_F(WatchConfig, NameEditorTakesEnterAndDropsEscape) {
    CConfigurationDlg& d = dialog();
    frame->OnCommand(ID_CONFIGURATION);
    d.AddTab();
    d.AddParameter();
    CConfigProperty& row = *d.sheets()[0]->rows()[0];
    struct Case { WPARAM key; const char* typed; const char* name; };
    for (const Case& c : {Case{VK_RETURN, "Скорость", "Скорость"}, Case{VK_ESCAPE, "Другое", "Скорость"}}) {
        // A double click on the label swaps it for an edit field, so exactly one of the two is in
        // use at a time.
        SendMessage(row.nameLabel().hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
        pump();
        ASSERT_TRUE(row.editingName());
        EXPECT_FALSE(IsWindowVisible(row.nameLabel().hwnd()));
        // Editing starts from the present name, which lets the user correct it without typing it
        // again.
        EXPECT_EQ(GetWindowText(row.nameEditor().hwnd()), row.parameter().name);
        SetWindowText(row.nameEditor().hwnd(), QString::fromUtf8(c.typed));
        SendMessage(row.nameEditor().hwnd(), WM_KEYDOWN, c.key, 0);
        pump();
        EXPECT_FALSE(row.editingName());
        EXPECT_TRUE(IsWindowVisible(row.nameLabel().hwnd()));
        EXPECT_EQ(row.parameter().name, QString::fromUtf8(c.name));
        // The label is filled from the parameter again after editing, so the dropped text must not
        // show there either.
        EXPECT_EQ(GetWindowText(row.nameLabel().hwnd()), QString::fromUtf8(c.name));
    }
}

TEST_F(WatchConfig, GridRowBindsToAChosenParameter) {
    openPairs(QStringLiteral("Kuv.TestBind.1"), {QStringLiteral("Типы")});
    const std::int32_t typed = recordOf(QStringLiteral("Типы"), true);
    CConfigurationDlg& d = dialog();
    d.AddTab();
    d.AddParameter();
    d.AddParameter();
    common().m_configuration.tabs[0].parameters[1].name = QStringLiteral("Второй");
    const BindingMenu m = BuildParameterMenu(common().m_configuration);
    // The menu is built from the model, so the name changed there directly is offered without
    // touching the dialog.
    EXPECT_EQ(commandTexts(m.menu.items), (QStringList{"TAB 0/Название параметра", "TAB 0/Второй"}));
    answerMenu(QStringLiteral("Второй"));
    // A choice creates the binding and its strip in one step, under the parameter picked and not
    // under the selected row.
    EXPECT_TRUE(d.BindFromGrid(typed, QStringLiteral("Text"), d.hwnd()));
    const ConfigBinding& b = common().m_configuration.tabs[0].parameters[1].bindings.at(0);
    EXPECT_EQ(b.component, typed);
    EXPECT_EQ(b.property, QStringLiteral("Text"));
    EXPECT_EQ(d.sheets()[0]->rows()[1]->bindings().at(0)->propertyText(), QStringLiteral("Text"));
    // 0 stands for a dismissed menu: the call reports false.
    setPopupMenuAnswerer([](const PopupMenuRequest&) { return 0u; });
    EXPECT_FALSE(d.BindFromGrid(typed, QStringLiteral("Text"), d.hwnd()));
    // The tab has two parameters, so index 5 is out of range and is refused instead of being
    // created.
    EXPECT_FALSE(BindProperty(common(), 0, 5, typed, QStringLiteral("Text")));

    // The same through the property pane: the row's context menu offers the parameters.
    CPropertiesWnd& pane = *frame->propertiesPane();
    // The pane shows the properties of the selected component, so the selection is set before it
    // is filled.
    common().m_selection = {std::uint32_t(typed)};
    pane.FillProperties(false);
    ASSERT_TRUE(pane.list() && !pane.list()->rows.empty());
    // The row is found by name, as its number depends on how many properties the parent class puts
    // before it. -1 means not found and ends the test.
    std::int32_t row = -1;
    for (std::size_t i = 0; i < pane.list()->rows.size(); ++i)
        if (pane.list()->rows[i].name == QLatin1String("Text")) row = std::int32_t(i);
    ASSERT_GE(row, 0);
    answerMenu(QStringLiteral("Название параметра"));
    // The hook is called directly with the row and a position, in place of a right click. The
    // earlier binding went to the second parameter, so finding one under the first shows that this
    // call made it.
    pane.hooks.rowContextMenu(row, QPoint(10, 10));
    const auto& first = common().m_configuration.tabs[0].parameters[0].bindings;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].component, typed);
    EXPECT_EQ(first[0].property, QStringLiteral("Text"));
}

// ---- the watch pane ------------------------------------------------------------------------------

TEST_F(WatchConfig, ComponentIsWatchedOnceWithItsContactsAndProperties) {
    openPairs(QStringLiteral("Kuv.TestPins.1"), {QStringLiteral("Контакты")});
    const std::int32_t design = recordOf(QStringLiteral("Контакты"));
    const std::int32_t operate = recordOf(QStringLiteral("Контакты"), true);
    // The component is entered with both of its halves, and adding it also brings the pane into
    // view.
    frame->AddToWatch(common(), design, operate);
    EXPECT_TRUE(watch().IsPaneVisible());
    // Either half alone, or both in reversed order, must lead to the node that is already there.
    for (auto [index, other] : {std::pair{design, operate}, std::pair{operate, -1}, std::pair{design, -1}, std::pair{operate, design}})
        watch().AddComponent(index, other);
    EXPECT_EQ(watch().watchedCount(), 1u);
    EXPECT_EQ(texts(0), QStringList{"Контакты"});
    EXPECT_EQ(texts(watch().FindItem(design)), (QStringList{"Контакты", "Свойства"}));
    EXPECT_EQ(watch().FindItem(design), watch().FindItem(operate));
    // Every contact but the two MANAGE ones, with its type name.
    QStringList expected;
    // The probe has one contact for each type number from 1 to 28, named after that number.
    // Without the two MANAGE types 26 rows remain.
    for (int t = 1; t <= 28; ++t)
        if (t != OUT_MANAGE && t != IN_MANAGE) expected << QStringLiteral("K%1").arg(t);
    EXPECT_EQ(texts(contactsOf(design)), expected);
    EXPECT_EQ(texts(contactsOf(design), 2).front(), PinTypeName(1));
    // Properties below dispatch id 200, in row order.
    PropertyList list(common());
    // The expected list comes from the same reader the property pane uses, so a new property of
    // the probe does not break the test.
    list.ReadComponentProperties(operate, common().GetLiveComponentWnd(operate), QStringLiteral("Kuv.TestPins.1"));
    QStringList below;
    for (const PropertyRow& r : list.rows)
        if (r.dispid < 200) below << r.name;
    EXPECT_EQ(texts(propertiesOf(design)), below);
    EXPECT_TRUE(below.contains(QStringLiteral("Order")));
    // Caption has an id of 200 or more and is filtered out; Order lies below the limit and stays.
    EXPECT_FALSE(below.contains(QStringLiteral("Caption")));
    // Group boxes and unknown indices are not watched.
    watch().AddComponent(9999);
    EXPECT_EQ(watch().watchedCount(), 1u);
}

TEST_F(WatchConfig, ArrayRowsFollowTheCopiedValues) {
    openPairs(QStringLiteral("Kuv.TestPins.1"), {QStringLiteral("Контакты")});
    const std::int32_t design = recordOf(QStringLiteral("Контакты"));
    const std::int32_t operate = recordOf(QStringLiteral("Контакты"), true);
    frame->AddToWatch(common(), design, operate);
    auto* probe = probeOf<PinProbe>(common(), design);
    ASSERT_TRUE(probe);
    // Contact 17 (OUT_PARRAY) is the 17th listed row.
    HTREEITEM array = watch().children(contactsOf(design)).at(16);
    ASSERT_EQ(watch().tree().GetItemText(array), QStringLiteral("K17"));
    // An array contact that has received nothing yet shows a size of 0 and not an empty cell.
    EXPECT_EQ(watch().tree().GetItemText(array, 1), QStringLiteral("size = 0"));
    // The sizes go from 3 to 5 to 2, so rows have to be added and then taken away. The numbers use
    // the short form: 1.5 stays as it is and 5000000 becomes "5e+06".
    struct Step { std::vector<float> values; QStringList rows; };
    const Step steps[] = {{{1, 2, 3}, {"1", "2", "3"}}, {{1.5f, 2, 3, 4, 5e6f}, {"1.5", "2", "3", "4", "5e+06"}}, {{7, 8}, {"7", "8"}}};
    for (const Step& s : steps) {
        std::vector<float> sender = s.values;
        probe->fire(EVENT_KUV_CONTACT_VALUE_ARRAY, std::int32_t(0), std::int32_t(17), std::int32_t(sender.size()),
                    Address(sender.data()));
        // The sender's memory changes (or goes) before the pane refreshes: the copy is shown.
        std::fill(sender.begin(), sender.end(), -1.0f);
        // Updates wait for a timer, so the test pumps until none is pending before it reads the
        // rows.
        ASSERT_TRUE(pumpUntil([&] { return !watch().updatePending(); }));
        EXPECT_EQ(watch().tree().GetItemText(array, 1), QStringLiteral("size = %1").arg(s.values.size()));
        EXPECT_EQ(texts(array, 1), s.rows);
        QStringList numbers;
        for (std::size_t i = 0; i < s.values.size(); ++i) numbers << QString::number(i);
        EXPECT_EQ(texts(array, 0), numbers);
    }
    // A contact of any type that carried an array loses its rows with a plain value.
    HTREEITEM any = watch().children(contactsOf(design)).at(10);
    ASSERT_EQ(watch().tree().GetItemText(any), QStringLiteral("K11"));
    std::vector<float> two{1, 2};
    probe->fire(EVENT_KUV_CONTACT_VALUE_ARRAY, std::int32_t(0), std::int32_t(11), std::int32_t(2), Address(two.data()));
    // Refreshes the pane at once, so the test need not wait for the timer.
    watch().FlushUpdates();
    EXPECT_EQ(texts(any, 1), (QStringList{"1", "2"}));
    probe->fire(EVENT_KUV_CONTACT_VALUE_LONG, std::int32_t(0), std::int32_t(11), std::int32_t(1));
    watch().FlushUpdates();
    // The plain value must remove the element rows as well as replace the "size" text; otherwise
    // old elements would stay under a scalar.
    EXPECT_TRUE(texts(any).isEmpty());
    EXPECT_EQ(watch().tree().GetItemText(any, 1), QStringLiteral("1"));
}

TEST_F(WatchConfig, RefreshIsCoalescedAndPerEventWhenAsked) {
    openPairs(QStringLiteral("Kuv.TestPins.1"), {QStringLiteral("Контакты")});
    const std::int32_t design = recordOf(QStringLiteral("Контакты"));
    const std::int32_t operate = recordOf(QStringLiteral("Контакты"), true);
    frame->AddToWatch(common(), design, operate);
    auto* probe = probeOf<PinProbe>(common(), operate);
    HTREEITEM k3 = watch().children(contactsOf(design)).at(2);
    // refreshes is the expected number of pane refreshes for a burst of 50 events at the given
    // interval.
    struct Case { UINT interval; std::int64_t refreshes; };
    // With the normal interval the burst ends in one refresh; with 0 each event causes its own, 50
    // in all.
    for (const Case& c : {Case{kWatchRefreshMs, 1}, Case{0, 50}}) {
        watch().setRefreshInterval(c.interval);
        const std::int64_t before = watch().refreshCount();
        // From the operator control: the values go to the design record's contacts.
        for (int i = 1; i <= 50; ++i)
            probe->fire(EVENT_KUV_CONTACT_VALUE_LONG, std::int32_t(0), std::int32_t(3), std::int32_t(i % 2));
        // With a timer the events just mark the contact as changed; drawing happens once messages
        // are pumped.
        if (c.interval) EXPECT_EQ(watch().refreshCount(), before) << "nothing before the timer";
        ASSERT_TRUE(pumpUntil([&] { return !watch().updatePending(); }));
        EXPECT_EQ(watch().refreshCount() - before, c.refreshes);
        // The last event has i = 50 and sends 50 % 2 = 0, so FALSE shows that the newest value is
        // the one displayed.
        EXPECT_EQ(watch().tree().GetItemText(k3, 1), QStringLiteral("FALSE"));
    }
}

TEST_F(WatchConfig, DeleteRemovesARootAndTurnsItsValuesOff) {
    openPairs(QStringLiteral("Kuv.TestRun.1"), {QStringLiteral("А"), QStringLiteral("Б")});
    // "А" is watched by its record with index 0 (the twin found from it).
    std::int32_t a = recordOf(QStringLiteral("А")), ao = recordOf(QStringLiteral("А"), true);
    // Which half is read first is not assumed: after the swap a is the record with index 0 and ao
    // its twin.
    if (ao == 0) std::swap(a, ao);
    const std::int32_t b = recordOf(QStringLiteral("Б")), bo = recordOf(QStringLiteral("Б"), true);
    // Index 0 is tested on purpose, since code that takes 0 for "no component" would fail on it.
    ASSERT_EQ(a, 0) << "the component with index 0";
    // Through the component menu of the design view (1041), both twins.
    CBasic* view = frame->viewOf(common().m_pages[0].design);
    for (std::int32_t i : {a, b}) {
        // The command acts on the selection, so each component is selected alone before it is
        // added.
        common().m_selection = {std::uint32_t(i)};
        common().m_nPrimary = 0;
        ASSERT_TRUE(view->OnViewCommand(1041));
    }
    pump();
    EXPECT_EQ(watch().watchedCount(), 2u);
    // Watching the design record has switched on the twin as well, as that is the half that sends
    // values in the operator view.
    EXPECT_TRUE(common().m_components[std::size_t(ao)].isDebug);
    // result is the answer to the delete message: -1 for no item, -2 for an item that is not a
    // root, and 0 for a root that was removed. left is the number of components still watched.
    struct Case { HTREEITEM item; LRESULT result; std::size_t left; };
    HTREEITEM childOfB = contactsOf(b);
    // The items are looked up when the table is built, before anything is removed, so they are
    // valid when the messages are sent.
    const Case cases[] = {{0, -1, 2}, {childOfB, -2, 2}, {watch().FindItem(a), 0, 1}};
    for (const Case& c : cases) {
        // Emptied before each message, so that the check after the loop sees just the entries of
        // the last one.
        journal().clear();
        EXPECT_EQ(SendMessage(watch().bodyWindow(), WM_TREELIST_DELETEKEY, WPARAM(c.item), 0), c.result);
        EXPECT_EQ(watch().watchedCount(), c.left);
    }
    pump();
    EXPECT_FALSE(common().m_components[std::size_t(a)].isDebug);
    EXPECT_FALSE(common().m_components[std::size_t(ao)].isDebug);
    // Two equal lines, one from each half: both are told to stop sending values.
    EXPECT_EQ(journalOf(QStringLiteral("values")), (QStringList{"values А 0", "values А 0"}));
    EXPECT_FALSE(watch().FindItem(a));
    // The Delete key of the tree-list on the caret root does the same.
    watch().tree().SelectItem(watch().FindItem(b));
    // The key goes to the tree itself and acts on the item selected just before.
    SendMessage(watch().tree().GetSafeHwnd(), WM_KEYDOWN, VK_DELETE, 0);
    pump();
    EXPECT_EQ(watch().watchedCount(), 0u);
    EXPECT_FALSE(common().m_components[std::size_t(bo)].isDebug);
    // 1042 removes the node as well; deleting a component too.
    common().m_selection = {std::uint32_t(b)};
    // The component is added again before each way of removing it, so that each starts from a
    // count of one.
    view->OnViewCommand(1041);
    EXPECT_EQ(watch().watchedCount(), 1u);
    view->OnViewCommand(1042);
    EXPECT_EQ(watch().watchedCount(), 0u);
    view->OnViewCommand(1041);
    // Deleting the component has to take its node along, or the tree would keep a node whose
    // record is gone.
    common().DeleteComponent(b);
    EXPECT_EQ(watch().watchedCount(), 0u);
}

TEST_F(WatchConfig, RunningProjectShowsLiveScalarsAndArrays) {
    // The classes used by the demo project must be known before it is opened, or its components
    // could not be created.
    registerDemoModules();
    common().m_projectPath = QStringLiteral(KUV_EXAMPLES_DIR "/demo.kvx");
    SendMessage(frame->hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
    const std::int32_t counter = recordOf(QStringLiteral("Счётчик"));
    const std::int32_t sum = recordOf(QStringLiteral("Сумма"));
    ASSERT_GE(counter, 0);
    // An array source on the page: a pin probe that sends its arrays while the project runs.
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("Kuv.TestPins.1"), &clsid), S_OK);
    // CreateDroppedComponent() has no class argument; it takes the class from this pending insert,
    // which is therefore filled in first.
    common().m_pendingInsert.clsid = clsid;
    common().m_pendingInsert.inDesign = true;
    const std::int32_t pins = common().CreateDroppedComponent(false, common().m_pages[0].design, 600, 300, 1, 0, 0);
    ASSERT_GE(pins, 0);
    CBasic* view = frame->viewOf(common().m_pages[0].design);
    // Only the design records are selected; the command itself takes care of a twin.
    for (std::int32_t i : {counter, sum, pins}) {
        common().m_selection = {std::uint32_t(i)};
        common().m_nPrimary = 0;
        view->OnViewCommand(1041);
    }
    pump();
    ASSERT_EQ(watch().watchedCount(), 3u);

    flux::FluxServer& server = flux::FluxServer::instance();
    // The clock is stepped before the project starts, so the run does not advance on its own while
    // the test prepares its samples.
    server.setClock(flux::FluxClock::Stepped);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    // The node is looked up on each call, by record and row, so the helper stays right when the
    // tree changes between refreshes.
    auto value = [&](std::int32_t index, int row) {
        return watch().tree().GetItemText(watch().children(contactsOf(index)).at(std::size_t(row)), 1);
    };
    auto* probe = probeOf<PinProbe>(common(), pins);
    std::vector<float> samples;
    for (int i = 0; i < 4; ++i) {
        server.advance(1.0);
        samples.push_back(float(i) * 0.5f);
        // The whole list is sent each time and grows by one value, so the pane should end with
        // four rows. The pointer is taken anew because push_back() may move the samples.
        probe->SendRefreshData2(17, QString(), samples.data(), std::int32_t(samples.size()));
        // Pumping for a while gives both the project and the watch timer a chance to work before
        // the next step.
        pump(60);
    }
    // The first output can take several refreshes to arrive, so the test waits for up to 3000 for
    // a value other than zero, and for the pane to be up to date.
    ASSERT_TRUE(pumpUntil([&] { return value(sum, 2) != QStringLiteral("0.000000") && !watch().updatePending(); }, 3000))
        << value(sum, 2).toStdString();
    // The sum's output is offset 10 plus half the count.
    bool ok = false;
    // The text must parse as a number. 10.5 is the offset with a count of one, the least that
    // proves the counter's value went through the sum.
    const double out = value(sum, 2).toDouble(&ok);
    EXPECT_TRUE(ok && out >= 10.5) << value(sum, 2).toStdString();
    HTREEITEM array = watch().children(contactsOf(pins)).at(16);
    EXPECT_EQ(watch().tree().GetItemText(array, 1), QStringLiteral("size = 4"));
    // The samples are i * 0.5 for i from 0 to 3, which the pane shows without trailing zeros.
    EXPECT_EQ(texts(array, 1), (QStringList{"0", "0.5", "1", "1.5"}));
    // The same command stops the project. The shared server then gets its real-time clock back, in
    // that order, so nothing is still running when the clock changes.
    frame->OnCommand(ID_RUN_STOP);
    server.setClock(flux::FluxClock::RealTime);
}
