// The frame's face: every ribbon command with its caption, the enable and
// check rules, the panes around run and stop and in the saved docking state,
// the property pane's selection rule, the looks, the title and the small
// frame messages.
#include "app_fixture.h"

#include <Panes.h>
#include <Ribbon.h>
#include <SmallControls.h>
#include <SplashWnd.h>

#include <hostcore/HostStrings.h>

#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/settings.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QApplication>
#include <QPalette>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace kuv;
using namespace kuv::test;

namespace {

// Every call in this file leaves operate at its default, false. The caption is what recordOf()
// later looks the component up by, so parts of one project need different captions.
Part probe(const QString& caption, bool operate = false) {
    return {QStringLiteral("Kuv.TestRun.1"), caption, operate, {}, {}};
}

// Each test calls makeFrame() first, since the helpers here dereference frame without a check. A
// test that needs a project then calls open() with a text made of probe() parts.
class FrameFace : public AppTest {
public:
    // Dereferences the pointer unchecked, so it must not be called in compiled mode, where
    // frame->ribbon() is null; the compiled-mode test asks the frame directly.
    Ribbon& ribbon() { return *frame->ribbon(); }
    // Runs or stops as the Run button does.
    void runStop() {
        // One command goes both ways: it starts a stopped project and stops a running one. A test
        // that depends on the direction checks isRunning() afterwards.
        frame->OnCommand(ID_RUN_STOP);
        pump();
    }
    // The order is library, properties, project tree, watch, and the expected arrays in the tests
    // rely on it: {true, false, false, true} means library and watch are shown. It needs a frame
    // that has panes, so not compiled mode.
    std::array<bool, 4> panes() {
        return {frame->libraryPane()->IsPaneVisible(), frame->propertiesPane()->IsPaneVisible(),
                frame->projectPane()->IsPaneVisible(), frame->watchPane()->IsPaneVisible()};
    }
};

} // namespace

TEST_F(FrameFace, TheRibbonHoldsEveryCommandWithItsCaption) {
    makeFrame();
    // The ids are written as plain numbers, so a changed constant in the code shows up here as a
    // missing ribbon item.
    struct Case {
        UINT id;
        const char* caption;
        const char* where;   // category (or application, tab row)
    };
    // Captions are compared character for character: the ampersand of the access key, the trailing
    // blank in "CY " and the two blanks before "сетке" all count.
    const Case cases[] = {
        {57600, "&Новая страница", "application"},
        {57601, "&Открыть...", "application"},
        {324, "Объединить проекты", "application"},
        {32811, "&Сохранить", "application"},
        {32854, "Сохранить &Как...", "application"},
        {32814, "Закрыть все окна", "application"},
        {32856, "&Выход", "application"},
        {57665, "В&ыйти из программы", "application"},
        {57637, "&Вставить", "&Главная панель"},
        {57634, "Копировать", "&Главная панель"},
        {57642, "Выделить все", "&Главная панель"},
        {32772, "Интерфейс оператора", "&Главная панель"},
        {32776, "Запустить проект", "&Главная панель"},
        {32837, "Скомпилировать в *.EXE", "&Главная панель"},
        {32855, "Автосохранение параметров", "&Главная панель"},
        {32851, "Как диалоговое окно", "&Главная панель"},
        {32852, "CX", "&Главная панель"},
        {32853, "CY ", "&Главная панель"},
        {32890, "На весь экран", "&Главная панель"},
        {32857, "По левому краю", "&Главная панель"},
        {32860, "По центру вертикально", "&Главная панель"},
        {32861, "По правому краю", "&Главная панель"},
        {32858, "По верхней кромке", "&Главная панель"},
        {32859, "По центру горизонтально", "&Главная панель"},
        {32862, "По нижней кромке", "&Главная панель"},
        {32863, "По ширине", "&Главная панель"},
        {32864, "По высоте", "&Главная панель"},
        {32865, "Равнение по горизонтали", "&Главная панель"},
        {32866, "Равнение по вертикали", "&Главная панель"},
        {32847, "Автомасштаб", "&Главная панель"},
        {59393, "Строка состояния", "Рабочая среда"},
        {32778, "Перечень компонентов ВП", "Рабочая среда"},
        {32781, "Настраиваемые свойства", "Рабочая среда"},
        {32871, "Список добавленных компонентов", "Рабочая среда"},
        {32789, "Окно отладки", "Рабочая среда"},
        {32782, "Видимость полос прокрутки при запущенном проекте", "Рабочая среда"},
        {32785, "Полноэкранный режим программы", "Рабочая среда"},
        {32786, "Полноэкранный режим (постранично)", "Рабочая среда"},
        {32870, "Включить привязку  к сетке", "Рабочая среда"},
        {32872, "Теги OPC", "Рабочая среда"},
        {32838, "Конфигурация проекта", "Конфигурирование"},
        {32849, "Сохранить текущую конфигурацию", "Конфигурирование"},
        {32850, "Проверка конфигурации", "Конфигурирование"},
        {32839, "Разрешить запуск более одного проекта", "Конфигурирование"},
        {210, "Windows 7", "tab row"},
        {211, "Win XP-Style 1", "tab row"},
        {212, "Win XP-Style 2", "tab row"},
        {215, "Office 2007 (&Голубые тона)", "tab row"},
        {216, "Office 2007 (&Темные тона)", "tab row"},
        {217, "Office 2007 (&Серебристый цвет)", "tab row"},
        {218, "Office 2007 (&Цвет морской волны)", "tab row"},
        {57664, "", "tab row"},
    };
    for (const Case& c : cases) {
        // A command may sit in several places: 57600 is both in the application menu and in the
        // quick-access row. One item with the right caption in the right place is therefore
        // enough, and the others may differ.
        const auto items = ribbon().itemsOf(c.id);
        ASSERT_FALSE(items.empty()) << c.id;
        bool found = false;
        for (const Ribbon::Item* it : items)
            found = found || (it->caption == QString::fromUtf8(c.caption) && it->category == QString::fromUtf8(c.where));
        EXPECT_TRUE(found) << c.id << " " << c.caption;
    }
    // Both "Выделить все" buttons issue 57642, which nothing handles: both stay disabled.
    const auto selectAll = ribbon().itemsOf(57642);
    // The exact count guards the loop below, which would pass without checking anything if the
    // list were empty.
    ASSERT_EQ(selectAll.size(), 2u);
    for (const Ribbon::Item* it : selectAll) EXPECT_FALSE(it->widget->isEnabled());
    // The quick-access row: new page, open, save.
    std::vector<UINT> quick;
    // The ids are collected in the order in which the ribbon lists its items, and the comparison
    // is by order too, so swapping two quick-access buttons fails the test.
    for (const Ribbon::Item& it : ribbon().items())
        if (it.category == QLatin1String("quick access")) quick.push_back(it.id);
    EXPECT_EQ(quick, (std::vector<UINT>{57600, 57601, 32811}));
    // The three are the named tabs in the table above; the application menu, the tab row and the
    // quick-access row are places of their own and do not count as categories.
    EXPECT_EQ(ribbon().categoryCount(), 3);
    EXPECT_EQ(ribbon().editText(ID_CX), QStringLiteral("498"));
    EXPECT_EQ(ribbon().editText(ID_CY), QStringLiteral("200"));
    // The compile parameters must start with the text the edit shows, so that an untouched edit
    // and the stored value agree.
    EXPECT_EQ(frame->common().m_compile.cyText, QStringLiteral("200"));
}

// Each rule is checked twice in each state: first by asking the frame, then by looking at the
// ribbon after a status update. A new command needs one row in the rules table, a new state needs
// one more column in every row.
TEST_F(FrameFace, OneTableOfStatesGivesEveryRule) {
    // The states: no page, a page, running, a .kvx path, a selection of two.
    struct State {
        const char* name;
        // The state is built by a function that takes the fixture, so it can be applied after
        // makeFrame() has made the frame of that round.
        std::function<void(FrameFace&)> make;
    };
    // Two parts are needed because the "selection" state selects records 0 and 1.
    auto withPage = [](FrameFace& t) {
        t.open(ProjectText({{probe(QStringLiteral("A")), probe(QStringLiteral("B"))}}));
    };
    const State states[] = {
        {"empty", [](FrameFace& t) { t.frame->common().m_projectPath.clear(); }},
        {"page", withPage},
        {"running", [&](FrameFace& t) { withPage(t); t.runStop(); }},
        {"selection", [&](FrameFace& t) {
             withPage(t);
             // The selection is written straight into the shared data, without a message to the
             // frame, so the rules have to read it at the time they are asked.
             t.frame->common().m_selection = {0, 1};
         }},
    };
    // Expected enabled per state, in the order above.
    struct Rule {
        UINT id;
        // The index is the position in states: 0 empty, 1 page, 2 running, 3 selection. For
        // ID_EDIT_COPY, {false, false, false, true} says that an open page is not enough and a
        // selection is needed.
        std::array<bool, 4> enabled;
    };
    // Most rows follow a few patterns. Pane toggles and settings go off during a run, saving also
    // needs a page, and aligning needs a selection. ID_EDIT_CUT and ID_EXIT stay on in all four
    // states.
    const Rule rules[] = {
        {ID_RUN_STOP, {false, true, true, true}},
        {ID_SAVE, {false, true, false, true}},
        {ID_SAVE_AS, {false, true, false, true}},
        {ID_COMPILE_TO_EXE, {false, true, false, true}},
        {ID_FILE_OPEN, {true, false, false, false}},        // a .kvx is open from "page" on
        {ID_MERGE_PROJECTS, {false, true, false, true}},
        {ID_EDIT_COPY, {false, false, false, true}},
        {ID_LIBRARY_PANE, {true, true, false, true}},
        {ID_PROPERTIES_PANE, {true, true, false, true}},
        {ID_PROJECT_PANE, {true, true, false, true}},
        {ID_WATCH_PANE, {true, true, false, true}},
        {ID_SCROLL_LINES, {true, true, false, true}},
        {ID_GRID_SNAP, {true, true, false, true}},
        {ID_FILE_NEW, {true, true, false, true}},
        {ID_CLOSE_ALL, {true, true, false, true}},
        {ID_CONFIGURATION, {true, true, false, true}},
        {ID_OPC_TAGS, {true, true, false, true}},
        {ID_UNUSED_32845, {true, true, false, true}},
        {ID_ZOOM_TO_FIT, {true, true, false, true}},
        {ID_SAVE_CONFIGURATION, {true, true, false, true}},
        {ID_ALIGN_LEFT, {false, false, false, true}},
        {ID_SPREAD_DOWN, {false, false, false, true}},
        {ID_FULL_SCREEN_MENU, {false, false, false, false}},
        {ID_FULL_SCREEN_PAGES, {false, false, false, false}},
        {ID_EDIT_SELECT_ALL, {false, false, false, false}},
        {ID_EDIT_CUT, {true, true, true, true}},
        {ID_EXIT, {true, true, true, true}},
    };
    for (std::size_t s = 0; s < std::size(states); ++s) {
        // Each state starts from a new frame, so a page, a run or a selection of the previous
        // round cannot affect the next column.
        makeFrame();
        states[s].make(*this);
        for (const Rule& r : rules)
            EXPECT_EQ(frame->IsCommandEnabled(r.id), r.enabled[s]) << states[s].name << " " << r.id;
        // The ribbon shows what the rules say.
        frame->OnTimer(TIMER_STATUS);
        // The widgets take over the rules when the status timer fires; calling OnTimer directly
        // spares the test the wait. Ids without a ribbon widget are skipped here, as only the
        // frame's own answer exists for them.
        for (const Rule& r : rules)
            if (ribbon().widgetOf(r.id)) EXPECT_EQ(ribbon().isEnabled(r.id), r.enabled[s]) << states[s].name << " " << r.id;
        // The "running" round is stopped before the next makeFrame() replaces the frame.
        if (frame->isRunning()) runStop();
    }
}

TEST_F(FrameFace, TogglesExcludeEachOtherAndTheRunButtonFollowsTheCompileMode) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}));
    // A reference to the frame's own parameters, not a copy, so the checks below see what each
    // command has just changed.
    CompileParams& cp = frame->common().m_compile;
    // The size edits belong to the dialog mode: they are disabled until ID_AS_DIALOG is on and go
    // off again as soon as the full window is chosen.
    EXPECT_FALSE(frame->IsCommandEnabled(ID_CX));
    frame->OnCommand(ID_AS_DIALOG);
    EXPECT_TRUE(frame->IsCommandChecked(ID_AS_DIALOG));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_CY));
    // Turning one mode on has to clear the other; the test goes dialog, full window, dialog, so
    // the exclusion is checked in both directions.
    frame->OnCommand(ID_FULL_WINDOW);
    EXPECT_FALSE(cp.asDialog);
    EXPECT_TRUE(frame->IsCommandChecked(ID_FULL_WINDOW));
    EXPECT_FALSE(frame->IsCommandEnabled(ID_CX));
    frame->OnCommand(ID_AS_DIALOG);
    EXPECT_FALSE(cp.asFullWindowMax);
    EXPECT_FALSE(frame->IsCommandChecked(ID_FULL_WINDOW));

    // Typing into CX reaches the design size when the edit is left.
    auto* cx = qobject_cast<QLineEdit*>(ribbon().widgetOf(ID_CX));
    ASSERT_TRUE(cx);
    // QLineEdit::setText does not emit textEdited, which Qt keeps for user input. The test
    // therefore emits it and editingFinished by hand, in the order typing and leaving the field
    // would give.
    cx->setText(QStringLiteral("640"));
    emit cx->textEdited(cx->text());
    emit cx->editingFinished();
    // The parameters hold the size twice, as the edit's text and as a number, and both must
    // follow: "640" and 640.
    EXPECT_EQ(cp.cxText, QStringLiteral("640"));
    EXPECT_EQ(cp.cx, 640);

    // The run button's picture shows the compile mode: image 6 normally, 13 while compiling to an
    // executable is switched on, and 6 again after the second toggle.
    EXPECT_EQ(ribbon().imageIndex(ID_RUN_STOP), 6);
    frame->OnCommand(ID_COMPILE_TO_EXE);
    EXPECT_EQ(ribbon().imageIndex(ID_RUN_STOP), 13);
    EXPECT_TRUE(ribbon().isChecked(ID_COMPILE_TO_EXE));
    frame->OnCommand(ID_COMPILE_TO_EXE);
    EXPECT_EQ(ribbon().imageIndex(ID_RUN_STOP), 6);

    // Grid snap and the scroll-bar option are stored and reach the views.
    frame->OnCommand(ID_GRID_SNAP);
    EXPECT_TRUE(frame->common().m_bSnapToGrid);
    // Reading the setting back, besides the field, proves that the toggle is written out at once
    // and not just when the frame closes.
    EXPECT_EQ(Settings::instance().readDword(QStringLiteral("Kuv\\KuvView"), QStringLiteral("bGridLinkage")), 1u);
    frame->OnCommand(ID_SCROLL_LINES);
    EXPECT_EQ(Settings::instance().readDword(QStringLiteral("Kuv\\KuvView"), QStringLiteral("bScrollLines")), 1u);
    EXPECT_TRUE(ribbon().isChecked(ID_SCROLL_LINES));
}

TEST_F(FrameFace, TheRunButtonAndThePageMenuItemAreCheckedWhileTheProjectRuns) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}));
    pump();
    auto* run = qobject_cast<QToolButton*>(ribbon().widgetOf(ID_RUN_STOP));
    ASSERT_TRUE(run);
    std::vector<PopupMenuRequest> menus;
    // The answerer stands in for the user: it keeps a copy of each requested menu and returns 0 in
    // place of a command id, so looking at a menu starts nothing.
    setPopupMenuAnswerer([&](const PopupMenuRequest& r) {
        menus.push_back(r);
        return 0u;
    });
    // The page menu's run item, from a right click on the page's view shown.
    auto runItem = [&]() -> MenuItem {
        // Clearing first makes sure that the menu found below comes from this click and not from
        // an earlier call.
        menus.clear();
        const PageInfo& page = frame->common().m_pages.at(0);
        // A page has a design and an operate view. The one shown is looked up at each call, since
        // runs and the interface switch come between the calls.
        const HWND view = page.showsOperate() ? page.operate : page.design;
        SendMessage(view, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
        SendMessage(view, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
        // If no menu came or it lacks the item, the check fails but an empty item is returned, so
        // the test goes on without following a null pointer.
        const MenuItem* item = menus.empty() ? nullptr : menus.back().menu.find(ID_RUN_STOP);
        EXPECT_TRUE(item);
        return item ? *item : MenuItem{};
    };
    // The same mark is read in four places: the frame's rule, the ribbon's state, the button
    // widget and the page menu. All have to agree before, during and after a run.
    EXPECT_FALSE(frame->IsCommandChecked(ID_RUN_STOP));
    EXPECT_FALSE(ribbon().isChecked(ID_RUN_STOP));
    EXPECT_FALSE(run->isChecked());
    EXPECT_FALSE(runItem().checked);

    runStop();
    ASSERT_TRUE(frame->isRunning());
    EXPECT_TRUE(frame->IsCommandChecked(ID_RUN_STOP));
    EXPECT_TRUE(ribbon().isChecked(ID_RUN_STOP));
    EXPECT_TRUE(run->isCheckable() && run->isChecked()) << "the button shows itself pressed in";
    EXPECT_FALSE(ribbon().isChecked(ID_SWITCH_INTERFACE)) << "the operator interface is disabled, not checked, while running";
    // Kept as a copy, because the next runItem() call clears the recorded menus.
    const MenuItem running = runItem();
    EXPECT_TRUE(running.checked);
    EXPECT_FALSE(running.disabled);
    EXPECT_EQ(running.text, LoadTranslatedString(IDS_STOP_PROJECT));

    // The button stops the run; the rules, not the click, set its mark.
    run->click();
    pump();
    ASSERT_FALSE(frame->isRunning());
    // A checkable button also flips its own mark when clicked, so the mark is checked again after
    // the frame has handled the command.
    EXPECT_FALSE(run->isChecked());
    EXPECT_FALSE(ribbon().isChecked(ID_RUN_STOP));
    EXPECT_FALSE(runItem().checked);
    // The operator interface button shows the view the page shows, outside a run.
    frame->OnCommand(ID_SWITCH_INTERFACE);
    EXPECT_TRUE(ribbon().isChecked(ID_SWITCH_INTERFACE));
    frame->OnCommand(ID_SWITCH_INTERFACE);
    EXPECT_FALSE(ribbon().isChecked(ID_SWITCH_INTERFACE));
    // A click that starts it checks it again.
    run->click();
    pump();
    EXPECT_TRUE(frame->isRunning());
    EXPECT_TRUE(run->isChecked());
    runStop();
    EXPECT_FALSE(run->isChecked());
    // The answerer refers to the local menus vector, so it has to be removed before the test
    // returns.
    setPopupMenuAnswerer(nullptr);
}

// Compares the visible panes before, during and after one run, along with the folded state of the
// ribbon.
TEST_F(FrameFace, PanesHideOnRunAndExactlyTheVisibleOnesComeBack) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}));
    // At start: library and properties shown, project tree and watch hidden.
    EXPECT_EQ(panes(), (std::array<bool, 4>{true, true, false, false}));
    // The layout is moved away from the start one, from {true, true, false, false} to {true,
    // false, false, true}. Restoring the defaults after the run would therefore not pass for
    // restoring what was visible.
    frame->OnCommand(ID_WATCH_PANE);
    frame->OnCommand(ID_PROPERTIES_PANE);
    EXPECT_EQ(panes(), (std::array<bool, 4>{true, false, false, true}));
    EXPECT_FALSE(ribbon().isMinimized());

    runStop();
    ASSERT_TRUE(frame->isRunning());
    // The watch pane keeps its state; the others hide; the ribbon folds.
    EXPECT_EQ(panes(), (std::array<bool, 4>{false, false, false, true}));
    EXPECT_TRUE(ribbon().isMinimized());
    // Toggles are disabled and keep the marks of before the run.
    frame->OnCommand(ID_LIBRARY_PANE);
    EXPECT_FALSE(frame->libraryPane()->IsPaneVisible());
    EXPECT_TRUE(frame->IsCommandChecked(ID_LIBRARY_PANE));
    EXPECT_FALSE(frame->IsCommandChecked(ID_PROPERTIES_PANE));

    // The watch pane closed during the run stays closed; the library returns.
    frame->watchPane()->HidePane();
    runStop();
    // The expected array is the one from before the run: library and watch shown, properties and
    // project tree hidden.
    EXPECT_EQ(panes(), (std::array<bool, 4>{true, false, false, true}));
    EXPECT_FALSE(ribbon().isMinimized());
}

// Because the two panes have the same control id, a saved state found by that id alone would mix
// them up. The test puts them on different sides and expects each back on its own side.
TEST_F(FrameFace, SavedDockingStateRestoresBothPanesThatShareAnId) {
    makeFrame();
    EXPECT_EQ(frame->libraryPane()->controlId(), frame->projectPane()->controlId());
    frame->OnCommand(ID_PROJECT_PANE);
    frame->face()->removeDockWidget(frame->libraryPane());
    frame->face()->addDockWidget(Qt::RightDockWidgetArea, frame->libraryPane());
    // removeDockWidget hides the pane as well as taking it out of the layout, so it has to be
    // shown again after it has been added on the right.
    frame->libraryPane()->show();
    frame->SaveDockingState();
    frame->OnClose();

    // The second frame has no project open; what it shows comes from its start layout and the
    // saved state. The project tree is hidden by default, so its being visible proves that the
    // state was read.
    makeFrame();
    EXPECT_TRUE(frame->projectPane()->IsPaneVisible());
    EXPECT_TRUE(frame->libraryPane()->IsPaneVisible());
    EXPECT_EQ(frame->face()->dockWidgetArea(frame->libraryPane()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame->face()->dockWidgetArea(frame->projectPane()), Qt::LeftDockWidgetArea);
}

TEST_F(FrameFace, SelectionChangesDriveThePropertyPane) {
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}));
    CPropertiesWnd& props = *frame->propertiesPane();
    // The index of the component's record, which the selection message carries as its WPARAM; a
    // negative value would mean that the component was not found.
    const std::int32_t a = recordOf(QStringLiteral("A"));
    ASSERT_GE(a, 0);

    // An index beyond the table: the page's properties.
    SendMessage(frame->hwnd(), WM_KUV_SELECTION_CHANGED, 999, 0);
    EXPECT_EQ(props.shown(), CPropertiesWnd::Shown::Page);

    // Mode 0 shows a hidden pane; modes 1 and 2 refresh only a visible one.
    props.HidePane();
    // The pane counts its refreshes. An unchanged count shows that modes 1 and 2 did no work on
    // the hidden pane, which its visibility alone would not tell.
    int before = props.updates();
    SendMessage(frame->hwnd(), WM_KUV_SELECTION_CHANGED, WPARAM(a), 1);
    SendMessage(frame->hwnd(), WM_KUV_SELECTION_CHANGED, WPARAM(a), 2);
    EXPECT_EQ(props.updates(), before);
    EXPECT_FALSE(props.IsPaneVisible());
    SendMessage(frame->hwnd(), WM_KUV_SELECTION_CHANGED, WPARAM(a), 0);
    EXPECT_TRUE(props.IsPaneVisible());
    EXPECT_EQ(props.shown(), CPropertiesWnd::Shown::Selection);
    before = props.updates();
    SendMessage(frame->hwnd(), WM_KUV_SELECTION_CHANGED, WPARAM(a), 2);
    // Exactly one more: a single message must not refresh the visible pane twice.
    EXPECT_EQ(props.updates(), before + 1);
}

// In compiled mode the ribbon and pane pointers are null, so the selection handler must not reach
// for the property pane. It still records the message, which lastSelectionChange shows.
TEST_F(FrameFace, CompiledModeHasNoRibbonNoPanesAndIgnoresSelections) {
    StartInfo s;
    s.compiled = true;
    makeFrame(s);
    EXPECT_EQ(frame->ribbon(), nullptr);
    EXPECT_EQ(frame->propertiesPane(), nullptr);
    SendMessage(frame->hwnd(), WM_KUV_SELECTION_CHANGED, 999, 0);
    EXPECT_EQ(frame->lastSelectionChange.first, WPARAM(999));
}

// Two values are kept apart here: the look installed and the look marked in the menu. After a
// start they may differ, and a pick brings them together.
TEST_F(FrameFace, TheStoredLookIsMarkedWhileTheStartLookIsWindows7) {
    makeFrame();
    EXPECT_TRUE(frame->IsCommandChecked(210));   // nothing stored
    frame->OnClose();

    // Written between the two frames, so the second one finds it when it starts. It marks 215
    // while 210 stays installed.
    Settings::instance().writeDword(QStringLiteral("Kuv\\KuvView"), QStringLiteral("ApplicationLook"), 215);
    makeFrame();
    EXPECT_EQ(frame->installedLook(), 210);
    EXPECT_TRUE(frame->IsCommandChecked(215));
    EXPECT_FALSE(frame->IsCommandChecked(210));
    // Qt emits this signal just before a menu opens; emitting it by hand updates the marks without
    // showing the menu.
    ribbon().styleMenu()->aboutToShow();
    // Each action carries its look id as its data, so the loop checks both that 215 is marked and
    // that no other entry is.
    for (QAction* a : ribbon().styleMenu()->actions()) EXPECT_EQ(a->isChecked(), a->data().toUInt() == 215u);

    // A pick installs the look at once and is stored.
    frame->OnCommand(216);
    EXPECT_EQ(frame->installedLook(), 216);
    EXPECT_EQ(Settings::instance().readDword(QStringLiteral("Kuv\\KuvView"), QStringLiteral("ApplicationLook")), 216u);
    EXPECT_TRUE(frame->IsCommandChecked(216));

    // Every look greys disabled texts: a disabled button does not read as enabled.
    for (UINT look : {210u, 215u, 216u}) {
        // The palette belongs to the whole application, so it is read again after each look has
        // been installed.
        frame->OnCommand(look);
        const QPalette pal = QApplication::palette();
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            EXPECT_NE(pal.color(QPalette::Disabled, role), pal.color(QPalette::Active, role)) << look << " " << role;
    }
}

TEST_F(FrameFace, TitleAndTheSmallFrameMessages) {
    makeFrame();
    frame->SetTitle(QStringLiteral("/p/plant.kvx"));
    EXPECT_EQ(frame->face()->windowTitle(), QStringLiteral("SCADA-система KUVVIEW /p/plant.kvx"));
    // The value message stores its WPARAM and answers 1, while the query below answers 0; senders
    // can see these results, so they are part of the check.
    EXPECT_EQ(SendMessage(frame->hwnd(), WM_KUV_FRAME_VALUE, 77, 0), 1);
    EXPECT_EQ(frame->frameValue(), WPARAM(77));
    EXPECT_EQ(SendMessage(frame->hwnd(), WM_KUV_FRAME_QUERY, 1, 1), 0);
    // The count is taken just before the message, since the tree may have been filled earlier; one
    // message has to add exactly one refill.
    const int refills = frame->projectPane()->refills();
    EXPECT_EQ(SendMessage(frame->hwnd(), WM_KUV_REFRESH_PROJECT_TREE, 0, 0), 0);
    EXPECT_EQ(frame->projectPane()->refills(), refills + 1);
    // The status bar toggle.
    EXPECT_TRUE(frame->IsCommandChecked(ID_VIEW_STATUS_BAR));
    frame->OnCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame->IsCommandChecked(ID_VIEW_STATUS_BAR));
}

TEST_F(FrameFace, TheSplashShowsUntilTheFrameDoesAndNotWhenAutomated) {
    makeFrame();
    ASSERT_TRUE(frame->splash());
    EXPECT_TRUE(frame->splash()->isShown());
    frame->face()->show();
    // The splash need not go in the same call that shows the frame, so the test runs the event
    // loop until it is hidden.
    EXPECT_TRUE(pumpUntil([&] { return !frame->splash()->isShown(); }));

    StartInfo automated;
    automated.startedByAutomation = true;
    makeFrame(automated);
    // An automated start creates no splash at all, rather than a hidden one, so code that uses
    // splash() has to expect null. The creation steps must not list it either.
    EXPECT_EQ(frame->splash(), nullptr);
    EXPECT_FALSE(frame->creationSteps().contains(QStringLiteral("splash")));
}

TEST_F(FrameFace, ProgressOfTheReaderShowsInTheStatusBar) {
    makeFrame();
    CStatusProgress& progress = *frame->progress();
    // The frame is not shown in this test, so isVisible() would be false in any case;
    // isVisibleTo() tells whether the bar would appear along with the frame.
    EXPECT_FALSE(progress.progressBar()->isVisibleTo(frame->face()));
    frame->ShowProgress(true, QStringLiteral("Загрузка компонентов"));
    frame->SetProgressRange(200);
    frame->SetProgressPosition(50);
    // The percentage has one decimal and comes from position and range: 50 of 200 gives 25.0,
    // placed before the caption.
    EXPECT_EQ(progress.text(), QStringLiteral("25.0 | Загрузка компонентов"));
    frame->ShowProgress(false, LoadTranslatedString(IDS_STATUS_READY));
    // Resetting the position and the range to zero after the progress has ended must leave the
    // ready text as it is, with no percentage in front.
    frame->SetProgressPosition(0);
    frame->SetProgressRange(0);
    EXPECT_EQ(progress.text(), LoadTranslatedString(IDS_STATUS_READY));
}

TEST_F(FrameFace, AcceleratorsGoByKeyWhereverInTheFrameTheKeyArrives) {
    // Keys the shortcuts do not take (the frame is not the active window, or the
    // layout has no Latin letter there) come to the widget with the focus; the
    // frame's accelerators still work on them by virtual key.
    makeFrame();
    open(ProjectText({{probe(QStringLiteral("A"))}}));
    frame->face()->show();
    // A second top-level window takes the activation, so the frame's shortcuts do not apply; the
    // assertion below makes sure of that before any key is sent.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    pump();
    ASSERT_NE(QApplication::activeWindow(), frame->face());
    const QString saved = path(QStringLiteral("project.kvx"));
    // A save is recognised by the file's content: the marker is written before each key, and a
    // save replaces it with the real project.
    const QByteArray marker("<Project/>");
    QWidget* pageView = frame->viewOf(frame->common().m_pages.at(0).design)->widget();
    QWidget* grid = &frame->propertiesPane()->grid();
    auto* filter = frame->libraryPane()->findChild<QLineEdit*>();
    ASSERT_TRUE(pageView && filter);
    struct Case {
        const char* where;
        QWidget* target;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool saves;
    };
    // The Russian rows send 0x042B, the code of the letter Ы, which sits on the S key of that
    // layout. The last three rows are the negative cases: an extra Shift, no Ctrl, and a window
    // outside the frame.
    const Case cases[] = {
        {"page view, Ctrl+S", pageView, Qt::Key_S, Qt::ControlModifier, true},
        {"page view, Ctrl+S on a Russian layout", pageView, 0x042B, Qt::ControlModifier, true},
        {"property grid, Ctrl+S", grid, Qt::Key_S, Qt::ControlModifier, true},
        {"library filter edit, Ctrl+S on a Russian layout", filter, 0x042B, Qt::ControlModifier, true},
        {"page view, Ctrl+Shift+S", pageView, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"page view, S", pageView, Qt::Key_S, Qt::NoModifier, false},
        {"another window, Ctrl+S", &elsewhere, Qt::Key_S, Qt::ControlModifier, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        // Rewritten for each case, otherwise a save from an earlier row would still count in the
        // next.
        ASSERT_TRUE(writeFile(saved, marker));
        k.target->setFocus();
        // The native scan code, virtual key and modifiers are all 0 and the text is empty, so the
        // frame has to work out the key from the Qt key code alone.
        QKeyEvent down(QEvent::KeyPress, k.key, k.modifiers, 0, 0, 0, QString());
        QKeyEvent up(QEvent::KeyRelease, k.key, k.modifiers, 0, 0, 0, QString());
        // sendEvent hands the key straight to the widget, past Qt's shortcut handling, which is
        // the route described at the top of this test.
        QCoreApplication::sendEvent(k.target, &down);
        QCoreApplication::sendEvent(k.target, &up);
        pump();
        EXPECT_EQ(readFile(saved) != marker, k.saves);
    }

    // An edit keeps the keys it uses itself: Ctrl+C copies its text, not the selected component.
    frame->common().m_selection = {std::uint32_t(recordOf(QStringLiteral("A")))};
    filter->setText(QStringLiteral("512"));
    filter->selectAll();
    filter->setFocus();
    // A known text beforehand tells the outcomes apart: "before" means nothing was copied, "512"
    // that the edit copied its selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, 0, 0, 0, QString());
    QCoreApplication::sendEvent(filter, &copy);
    pump();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("512"));
    filter->clear();
}
