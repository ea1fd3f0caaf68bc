// Run and stop of a project, the compile command, and the frame's commands.
#include "MainFrame.h"

#include "CompiledProject.h"
#include "PageViews.h"

#include <ConfigurationDlg.h>
#include <Panes.h>

#include <hostcore/HostStrings.h>

#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/protocol.h>
#include <kuv/settings.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyleFactory>
#include <QToolBar>

namespace kuv {

namespace {

constexpr char kInitialization[] = "Kuv.Initialization.1";
constexpr char kScript[] = "Kuv.Script.1";
constexpr char kAssistant[] = "Kuv.Assistant.1";

// The whole id is compared, the trailing number included, so "Kuv.Script.2" would not count as a
// script component here.
bool isProgId(const ComponentInfo& r, const char* progId) { return r.progId == QLatin1String(progId); }

} // namespace

// ---- run and stop ---------------------------------------------------------------------------------------

void CMainFrame::OnRunStop() {
    // One command serves both directions: the running flag is flipped first and the rest of the
    // method follows its new value. The panes, the OPC clients, the components and the device
    // units are then switched in a fixed order. While the common state reports busy, the command
    // does nothing at all.
    CCommon& c = *m_common;
    if (c.isBusy()) return;
    c.ClearSelection();
    // The loop walks a copy of the page list, so a view that reacts by changing the list can't
    // invalidate the iteration. The same pattern is used for the other page loops of the run
    // switch.
    for (const PageInfo& p : std::vector<PageInfo>(c.m_pages))
        if (CBasic* v = viewOf(p.operate)) v->SetBackColor(p.backColor);
    // A compiled start can be set running by this command but not stopped by it. The selection and
    // the back colours above are still refreshed in that case.
    if (m_bCompiledStart && c.m_bRunning) return;
    c.m_bRunning = !c.m_bRunning;
    const bool starting = c.m_bRunning;

    // With the compile mark set, the command builds an executable instead of running the project.
    // The flag goes back to false before saving, because no run begins on this path and each exit
    // below must leave the project stopped.
    if (starting && m_bCompileToExe) {
        c.m_bRunning = false;
        // A project that already has a file is saved in place; otherwise a name is asked for.
        // Cancelling the dialog gives an empty path, so saved is false and nothing is compiled.
        const bool saved = QFileInfo::exists(c.m_projectPath) ? SaveProject()
                                                               : [&] {
                                                                     const QString p = fileDialog(true, LoadTranslatedString(IDS_SAVE_TITLE));
                                                                     return !p.isEmpty() && SaveProjectAs(p);
                                                                 }();
        // The compiler is given the path of the project file, not the project in memory, so the
        // file must really exist on disk as well as the save having succeeded.
        if (!saved || !QFileInfo::exists(c.m_projectPath)) return;
        QString error;
        const QString target = CompileProject(&error);
        // An empty target is the sign of failure. The error text is optional and goes on a second
        // line when there is one.
        if (target.isEmpty()) {
            ShowMessage(error.isEmpty() ? LoadTranslatedString(IDS_COMPILE_ERROR)
                                        : LoadTranslatedString(IDS_COMPILE_ERROR) + QLatin1Char('\n') + error);
            return;
        }
        const QString text = LoadTranslatedString(IDS_EXECUTABLE_READY) + QStringLiteral(": ") + target +
                             QStringLiteral(", ") + LoadTranslatedString(IDS_START_PROGRAM) + QLatin1Char('?');
        // The question is asked in any case, but a yes has an effect only if a startProgram
        // handler is set. The new program gets the project's folder as its last argument.
        if (ShowMessage(text, LoadTranslatedString(IDS_ATTENTION), MB_YESNO | MB_ICONINFORMATION) == IDYES && startProgram)
            startProgram(target, {}, QFileInfo(c.m_projectPath).absolutePath());
        return;
    }

    // The grid: emptied for the run, the page's again after it.
    if (m_propertiesPane && starting) m_propertiesPane->Clear();
    else if (m_propertiesPane && m_propertiesPane->IsPaneVisible()) m_propertiesPane->ShowPageProperties();
    updateCommands();

    // The flag stays false until the components, the clients and the panes have all been switched,
    // so code that reads it meanwhile can tell a half-done switch from a finished one.
    m_bRunSwitchComplete = false;
    c.m_bWorking = true;
    RelayoutPanes(starting);
    if (starting) {
        // Both OPC clients are stopped before the components change over. StartOpcDa comes after
        // EnterOperateMode because it reads host, server and tag from the live tag pins, which
        // should have received their run state by then.
        StopOpcUa();
        StopOpcDaThreads();
        EnterOperateMode();
        ConfigureDeviceUnits();
        StartOpcDa();
        StartOpcUa();
    } else {
        // On a stop the DA client is only paused: its workers go on, and the next start stops them
        // through StopOpcDaThreads before collecting the tags again.
        StopOpcUa();
        LeaveOperateMode();
        StopDeviceUnits();
        PauseOpcDa();
    }
    c.m_bWorking = false;
    // The active page is brought to the front without being moved or resized, since the layout of
    // the panes was just changed around it.
    if (m_activePage) SetWindowPos(m_activePage, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(hwnd(), SW_SHOW);
    // A look chosen but not yet installed is caught up with here, once the switch is through. A
    // compiled start skips this.
    if (!m_start.compiled && m_installedLook != m_applicationLook) installLook(m_applicationLook);
    m_bRunSwitchComplete = true;

    // In a compiled start the pages marked as visible at start have both their views switched once
    // more, after EnterOperateMode has already switched them. The focus message is posted, so it
    // doesn't interrupt the loop.
    if (m_start.compiled && c.m_bRunning) {
        for (const PageInfo& p : std::vector<PageInfo>(c.m_pages)) {
            if (!p.startVisibility || !IsWindow(p.design)) continue;
            if (CBasic* d = viewOf(p.design)) d->SwitchInterface();
            if (CBasic* o = viewOf(p.operate)) o->SwitchInterface();
            PostMessage(p.frame, WM_SETFOCUS, 0, 0);
        }
    }
    // The commands were already updated before the switch; this second call picks up what the
    // switch itself changed, such as the visible panes and views.
    updateCommands();
}

// Assistants and scripts are wired to the other components before any component is told to run, so
// a script that acts on its run message already knows its partners. The project's configuration is
// applied last, to components that have their run state.
void CMainFrame::EnterOperateMode() {
    CCommon& c = *m_common;
    WireAssistantComponents();
    WireScriptComponents();
    m_bScrollLines = Settings::instance().readDword(QStringLiteral("Kuv\\KuvView"), QStringLiteral("bScrollLines"), 0) != 0;
    for (const PageInfo& p : std::vector<PageInfo>(c.m_pages)) {
        if (!IsWindow(p.frame)) continue;
        CBasic* design = viewOf(p.design);
        CBasic* operate = viewOf(p.operate);
        // The operator view is switched first if it is the one showing, and the design view is
        // switched after it in either case. Pages whose frame window is gone are skipped.
        if (p.showsOperate() && operate) operate->SwitchInterface();
        if (design) design->SwitchInterface();
        if (!m_bScrollLines && operate) operate->SetScrollPosition(0, 0);
    }
    // Initialization components get their run message posted, not sent, so the switch doesn't wait
    // for them to handle it. SetComponentsRunState leaves them out, which keeps them from being
    // told twice.
    const std::int32_t instance = m_instance;
    for (std::size_t i = 0; i < c.m_components.size(); ++i)
        if (isProgId(c.m_components[i], kInitialization))
            if (Control* w = c.GetLiveComponentWnd(std::int32_t(i))) PostMessage(w->hwnd(), WM_KUV_RUN_MODE, 1, instance);
    SetComponentsRunState(true);
    for (const PageInfo& p : std::vector<PageInfo>(c.m_pages))
        if (IsWindow(p.operate)) ShowWindow(p.operate, SW_SHOW);
    c.m_configuration.Apply(c);
}

// This undoes EnterOperateMode: the operator views are switched, then the scripts and components
// are stopped, and the Initialization components are notified by a posted message with 0.
void CMainFrame::LeaveOperateMode() {
    CCommon& c = *m_common;
    for (const PageInfo& p : std::vector<PageInfo>(c.m_pages))
        if (CBasic* operate = viewOf(p.operate); operate && IsWindow(p.frame)) operate->SwitchInterface();
    SetComponentsRunState(false);
    for (std::size_t i = 0; i < c.m_components.size(); ++i)
        if (isProgId(c.m_components[i], kInitialization))
            if (Control* w = c.GetLiveComponentWnd(std::int32_t(i))) PostMessage(w->hwnd(), WM_KUV_RUN_MODE, 0, m_instance);
    // OnRunStop has already cleared the flag; clearing it here too means this method ends with the
    // project stopped whoever calls it.
    c.m_bRunning = false;
}

// A start fills the two run lists and a stop reuses them, so a stop reaches the components that
// were started, not ones added since. Scripts start last and stop first, so the components they
// work with are running for as long as the scripts are.
void CMainFrame::SetComponentsRunState(bool run) {
    CCommon& c = *m_common;
    if (run) {
        m_runList.clear();
        m_scriptRunList.clear();
        for (std::size_t i = 0; i < c.m_components.size(); ++i) {
            // The counted pointer is moved on into the run entry by copy, so the control object
            // outlives a component record that is removed during the run. Its window may still go,
            // which the senders check.
            ComPtr<Control> w(c.GetLiveComponentWnd(std::int32_t(i)));
            if (!w || isProgId(c.m_components[i], kInitialization)) continue;
            Variant q;
            // The load order stored in the record is replaced only when the control answers the
            // property; otherwise the stored value decides.
            if (SUCCEEDED(getProperty(w.get(), DISPID_KUV_QUEUE, &q))) c.m_components[i].loadOrder = q.toInt();
            const ComponentInfo& r = c.m_components[i];
            RunEntry e{w, r.loadOrder, 0, r.caption};
            (isProgId(r, kScript) ? m_scriptRunList : m_runList).push_back(std::move(e));
        }
        // Only the ordinary components are sorted. Scripts are started in the order of the
        // component list.
        SortRunList(m_runList);
        SendRunStateToComponents(true);
        SendRunStateToScripts(true);
    } else {
        SendRunStateToScripts(false);
        SendRunStateToComponents(false);
    }
}

// A Shell sort, ascending by load order, with the gap halved each round. Orders 3, 1, 2 give gap
// 1: 3 and 1 swap to 1, 3, 2, then 3 and 2 swap to 1, 2, 3. Empty and one-element lists give gap 0
// and are left alone.
void CMainFrame::SortRunList(std::vector<RunEntry>& list) {
    const std::ptrdiff_t n = std::ptrdiff_t(list.size());
    for (std::ptrdiff_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::ptrdiff_t i = gap; i < n; ++i) {
            const std::ptrdiff_t k = i - gap;
            for (std::ptrdiff_t t = 0; t <= k; ++t) {
                RunEntry& left = list[std::size_t(k - t)];
                RunEntry& right = list[std::size_t(i - t)];
                // Equal orders are not swapped with each other, yet they can still change places
                // through a larger gap: 2a, 2b, 1, 3 becomes 1, 2b, 2a, 3. Don't rely on list
                // order among components of equal load order.
                if (left.loadOrder <= right.loadOrder) break;
                std::swap(left, right);
            }
        }
    }
}

void CMainFrame::SendRunStateToComponents(bool run) {
    // The list is copied because a component may react to the message by causing the run list to
    // change. The copied entries also hold the controls while the loop runs.
    for (const RunEntry& e : std::vector<RunEntry>(m_runList)) {
        if (!IsLiveWindow(e.control.get())) continue;
        EnableWindow(e.control->hwnd(), run);
        // The message is sent, so each component has handled it before the next one in load order
        // gets its turn. That is what makes the sorting effective.
        SendMessage(e.control->hwnd(), WM_KUV_RUN_MODE, run ? 1 : 0, m_instance);
    }
    // The passes are posted in the order 3, 2, 1, after the whole list has had its run message,
    // and on a stop as well as on a start.
    PostRunPass(3);
    PostRunPass(2);
    PostRunPass(1);
}

// Unlike the ordinary components, scripts are followed by no run passes.
void CMainFrame::SendRunStateToScripts(bool run) {
    for (const RunEntry& e : std::vector<RunEntry>(m_scriptRunList)) {
        if (!IsLiveWindow(e.control.get())) continue;
        EnableWindow(e.control->hwnd(), run);
        SendMessage(e.control->hwnd(), WM_KUV_RUN_MODE, run ? 1 : 0, m_instance);
    }
}

void CMainFrame::PostRunPass(std::int32_t pass) { m_common->PostRunPass(pass); }

// Each assistant is offered the components one at a time through its method 1, as window handle,
// caption and dispatch pointer. A call with zero, an empty text and a null pointer comes before
// the offers.
void CMainFrame::WireAssistantComponents() {
    CCommon& c = *m_common;
    for (std::size_t j = 0; j < c.m_components.size(); ++j) {
        if (!isProgId(c.m_components[j], kAssistant)) continue;
        ComPtr<Control> assistant(c.GetLiveComponentWnd(std::int32_t(j)));
        if (!assistant) continue;
        try {
            callMethod(assistant.get(), 1, nullptr, std::int32_t(0), QString(), static_cast<IDispatch*>(nullptr));
        } catch (...) {
        }
        for (std::size_t i = 0; i < c.m_components.size(); ++i) {
            const ComponentInfo& r = c.m_components[i];
            if (!r.control || r.progId == QLatin1String("Kuv.KuvConnLink.1") ||
                r.progId == QLatin1String("Kuv.BlockCtrl.1") || r.isGroupBox())
                continue;
            // The try block covers one component, so one that throws is passed over and the rest
            // are still offered.
            try {
                ComPtr<Control> w = r.control;
                Variant caption, dispatch;
                getProperty(w.get(), DISPID_KUV_CAPTION, &caption);
                getProperty(w.get(), DISPID_KUV_MEDISPATCH, &dispatch);
                const QString text = caption.toString();
                // The pointer is taken only if the variant really holds a dispatch; any other type
                // counts as no object and the component is skipped.
                IDispatch* d = dispatch.vt() == VT_DISPATCH ? dispatch.dispatch() : nullptr;
                if (text == QLatin1String("-.-") || text.isEmpty() || !d) continue;
                // A component with a design and an operator record must not be offered twice. The
                // operator record is offered, while a design record is offered only if no twin is
                // found for it.
                if (c.m_components[i].isOperatorView || c.FindTwinComponent(std::int32_t(i)) < 0)
                    callMethod(assistant.get(), 1, nullptr, std::int32_t(w->hwnd()), text, d);
            } catch (...) {
            }
        }
    }
}

// This follows the same protocol as the assistants, but offers the control itself as the dispatch
// pointer and takes in group boxes and block controls too.
void CMainFrame::WireScriptComponents() {
    CCommon& c = *m_common;
    for (std::size_t j = 0; j < c.m_components.size(); ++j) {
        if (!isProgId(c.m_components[j], kScript)) continue;
        ComPtr<Control> script(c.GetLiveComponentWnd(std::int32_t(j)));
        if (!script) continue;
        try {
            callMethod(script.get(), 1, nullptr, std::int32_t(0), QString(), static_cast<IDispatch*>(nullptr));
        } catch (...) {
        }
        // Every component, the script component itself included.
        for (std::size_t i = 0; i < c.m_components.size(); ++i) {
            ComPtr<Control> w(c.GetLiveComponentWnd(std::int32_t(i)));
            const ComponentInfo& r = c.m_components[i];
            if (!w || r.progId == QLatin1String("Kuv.KuvConnLink.1")) continue;
            // A design record whose operator twin lives is offered through the twin.
            if (!r.isOperatorView && c.FindTwinComponent(std::int32_t(i)) >= 0) continue;
            Variant caption;
            getProperty(w.get(), DISPID_KUV_CAPTION, &caption);
            const QString text = caption.toString();
            // The caption is the name under which a script gets the component, so components with
            // an empty caption or the placeholder "-.-" are left out.
            if (text == QLatin1String("-.-") || text.isEmpty()) continue;
            try {
                callMethod(script.get(), 1, nullptr, std::int32_t(w->hwnd()), text, static_cast<IDispatch*>(w.get()));
            } catch (...) {
            }
        }
    }
}

void CMainFrame::ConfigureDeviceUnits() { m_units.ConfigureDeviceUnits(); }

void CMainFrame::StopDeviceUnits() { m_units.StopDeviceUnits(); }

QString CMainFrame::CompileProject(QString* error) {
    // An empty result means the build failed, with the reason in error. The caller saves the
    // project first, because the path given here is read from disk.
    const QString target = compiled::CompileProject(m_start.exePath, m_common->m_projectPath, error);
    // The copy finds the ignore list in its own folder: the one this program reads goes with it.
    const QString list = QDir(ProgramFileFolder(m_common->m_ignoreFile)).filePath(m_common->m_ignoreFile);
    QString failed;
    if (!target.isEmpty() && QFileInfo(list).isFile() &&
        !compiled::CopyBeside(list, QFileInfo(target).absolutePath(), &failed))
        AddLogMessage(1, kLogCode, failed);
    // A failed copy of the ignore list is only logged. The executable exists by then, so its path
    // is still returned as a success.
    return target;
}

// ---- commands ---------------------------------------------------------------------------------------------

bool CMainFrame::projectOpenable() const {
    // Open and Merge exclude each other through this test on the path. With "plant.kvx" loaded,
    // Open is off and Merge on; with an empty path it is the other way round.
    const QString& p = m_common->m_projectPath;
    return !p.contains(QLatin1String(".kvx")) && !p.contains(QLatin1String(".tmp"));
}

// OnCommand asks this method again before it acts, so a rule added here also blocks a command that
// arrives by a shortcut or from other code, not just its menu entry.
bool CMainFrame::IsCommandEnabled(UINT id) const {
    const CCommon& c = *m_common;
    const bool running = c.m_bRunning;
    const bool pages = !c.m_pages.empty();
    switch (id) {
    // Being in a run doesn't disable this command, since the same command has to stop it.
    case ID_RUN_STOP: return pages && !m_start.startedByAutomation;
    case ID_SAVE:
    case ID_SAVE_AS: return !running && pages;
    case ID_COMPILE_TO_EXE: return !running && pages;
    case ID_FILE_OPEN: return projectOpenable() && !running;
    case ID_MERGE_PROJECTS:
        return (c.m_projectPath.contains(QLatin1String(".kvx")) || c.m_projectPath.contains(QLatin1String(".tmp"))) &&
               !running;
    case ID_EDIT_COPY: return !c.m_selection.empty();
    // Paste depends on the clipboard file existing, and it isn't tied to the run state here; the
    // paste code checks that for itself.
    case ID_EDIT_PASTE: return pages && QFileInfo::exists(m_file->clipboardPath());
    case ID_FILE_NEW:
    case ID_CLOSE_ALL:
    case ID_CONFIGURATION:
    case ID_UNUSED_32845:
        return !running;
    case ID_OPC_TAGS: return m_opcTagsDlg && !running;
    case ID_ALLOW_MORE_PROJECTS:
    case ID_CHECK_CONFIGURATION:
    case ID_SCROLL_LINES: return !running;
    case ID_SWITCH_INTERFACE: return !running && m_activePage;
    case ID_CX:
    case ID_CY: return c.m_compile.asDialog;
    case ID_LIBRARY_PANE:
    case ID_PROPERTIES_PANE:
    case ID_PROJECT_PANE:
    case ID_WATCH_PANE: return !running && paneOfCommand(id);
    case ID_FULL_SCREEN_MENU:
    case ID_FULL_SCREEN_PAGES:
    case ID_EDIT_SELECT_ALL: return false;
    case ID_ZOOM_TO_FIT:
    case ID_SAVE_CONFIGURATION:
    case ID_GRID_SNAP: return !running;
    default:
        // Aligning needs at least two selected components. The test takes all ids from
        // ID_ALIGN_LEFT to ID_SPREAD_DOWN, so a new id placed between them falls under it too.
        if (id >= ID_ALIGN_LEFT && id <= ID_SPREAD_DOWN) return c.m_selection.size() >= 2;
        return true;
    }
}

bool CMainFrame::IsCommandChecked(UINT id) const {
    const CCommon& c = *m_common;
    switch (id) {
    case ID_RUN_STOP: return c.m_bRunning;
    case ID_COMPILE_TO_EXE: return !c.m_pages.empty() && m_bCompileToExe;
    case ID_ALLOW_MORE_PROJECTS: return c.m_compile.allowMoreProjects;
    case ID_CHECK_CONFIGURATION: return c.m_bCheckConfiguration;
    // The two window modes exclude each other, and a mark shows only if exactly its own mode is
    // set.
    case ID_AS_DIALOG: return c.m_compile.asDialog && !c.m_compile.asFullWindowMax;
    case ID_FULL_WINDOW: return c.m_compile.asFullWindowMax && !c.m_compile.asDialog;
    case ID_SAVE_CONFIG_ON_CLOSE: return c.m_compile.saveConfigOnClose;
    case ID_SCROLL_LINES: return m_bScrollLines;
    case ID_GRID_SNAP: return m_bGridLinkage;
    case ID_FULL_SCREEN: return m_main && m_main->isFullScreen();
    case ID_VIEW_STATUS_BAR: return m_main && !m_main->statusBar()->isHidden();
    case ID_LIBRARY_PANE:
    case ID_PROPERTIES_PANE:
    case ID_PROJECT_PANE:
    case ID_WATCH_PANE: {
        // While running the marks stay as they were before the run.
        static constexpr UINT order[4] = {ID_LIBRARY_PANE, ID_PROPERTIES_PANE, ID_PROJECT_PANE, ID_WATCH_PANE};
        // The index in order is also the index in m_paneWasVisible, so both must keep the same
        // sequence of panes.
        if (c.m_bRunning)
            for (std::size_t i = 0; i < 4; ++i)
                if (order[i] == id) return m_paneWasVisible[i];
        const CFramePane* pane = paneOfCommand(id);
        return pane && pane->IsPaneVisible();
    }
    case ID_SWITCH_INTERFACE: {
        // Disabled while running, else checked while the operator view shows.
        const std::int32_t page = c.PageOfWindow(m_activePage);
        return !c.m_bRunning && page >= 0 && c.m_pages[std::size_t(page)].showsOperate();
    }
    default:
        if (id >= ID_LOOK_FIRST && id <= ID_LOOK_LAST) return int(id) == m_applicationLook;
        return false;
    }
}

void CMainFrame::OnCommand(UINT id) {
    // Disabled commands end here, without even the update of the commands at the bottom.
    if (!IsCommandEnabled(id)) return;
    CCommon& c = *m_common;
    CompileParams& cp = c.m_compile;
    switch (id) {
    case ID_FILE_OPEN: {
        const QString path = fileDialog(false, LoadTranslatedString(IDS_OPEN_TITLE));
        if (!path.isEmpty()) OpenDocument(path);
        break;
    }
    case ID_SAVE: SaveProject(); break;
    case ID_SAVE_AS: {
        const QString path = fileDialog(true, LoadTranslatedString(IDS_SAVE_TITLE));
        if (!path.isEmpty()) SaveProjectAs(path);
        break;
    }
    case ID_RUN_STOP: OnRunStop(); break;
    case ID_FILE_NEW:
        // If no page could be made, the project isn't marked as modified.
        if (CChildFrame* page = NewPage()) {
            ShowPage(c, page->pageIndex());
            ActivatePage(page->hwnd());
            c.SetModified(true);
        }
        break;
    case ID_SWITCH_INTERFACE: {
        const std::int32_t page = c.PageOfWindow(m_activePage);
        if (page >= 0) {
            const PageInfo& p = c.m_pages[std::size_t(page)];
            if (CBasic* v = viewOf(p.showsOperate() ? p.operate : p.design)) v->SwitchInterface();
        }
        break;
    }
    case ID_EXIT:
    case ID_APP_EXIT: OnClose(); break;
    case ID_CLOSE_ALL:
        // A refusal must come before anything is closed. After it, a fresh instance of this
        // program is started and this one closes, so the user gets an empty start instead of a
        // cleared frame.
        if (!ChangesMayGo()) break;
        CloseProject(true);
        if (startProgram) startProgram(m_start.exePath, {}, m_installLocation);
        OnClose();
        break;
    // This only flips the mark; the build happens at the next ID_RUN_STOP.
    case ID_COMPILE_TO_EXE: m_bCompileToExe = !m_bCompileToExe; break;
    case ID_OPC_TAGS: ShowOpcTagsDialog(); break;
    case ID_CONFIGURATION:
        if (m_configDlg) {
            m_configDlg->SetProjectPane(m_projectPane);
            m_configDlg->Show();
        }
        break;
    case ID_ALLOW_MORE_PROJECTS: cp.allowMoreProjects = !cp.allowMoreProjects; break;
    case ID_CHECK_CONFIGURATION: c.m_bCheckConfiguration = !c.m_bCheckConfiguration; break;
    case ID_AS_DIALOG:
        cp.asDialog = !cp.asDialog;
        // The flag must already be set at this point: ID_CX and ID_CY are enabled only while
        // asDialog is true, and the nested calls would otherwise return without reading the two
        // size texts.
        if (cp.asDialog) {
            OnCommand(ID_CX);
            OnCommand(ID_CY);
        }
        cp.asFullWindowMax = false;
        if (c.m_lastActivePage) InvalidateRect(c.m_lastActivePage);
        break;
    case ID_FULL_WINDOW:
        cp.asFullWindowMax = !cp.asFullWindowMax;
        cp.asDialog = false;
        break;
    case ID_CX:
        cp.cx = cAtoi(cp.cxText);
        if (c.m_lastActivePage) InvalidateRect(c.m_lastActivePage);
        break;
    case ID_CY:
        cp.cy = cAtoi(cp.cyText);
        if (c.m_lastActivePage) InvalidateRect(c.m_lastActivePage);
        break;
    case ID_SAVE_CONFIG_ON_CLOSE:
        cp.saveConfigOnClose = !cp.saveConfigOnClose;
        // A compiled start keeps its own copy of this choice in the start parameters, which has to
        // follow the project's.
        if (m_start.compiled) m_start.saveConfigOnClose = cp.saveConfigOnClose;
        break;
    case ID_SCROLL_LINES:
        m_bScrollLines = !m_bScrollLines;
        Settings::instance().writeDword(QStringLiteral("Kuv\\KuvView"), QStringLiteral("bScrollLines"), m_bScrollLines);
        break;
    case ID_NEXT_PAGE: {
        const std::vector<HWND> order = GetChildWindows(clientWindow());
        // The search ends one before the last window, so there is no wrap: with pages A, B, C and
        // B active, C comes up, and with C active nothing happens.
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            if (order[i] == m_activePage) {
                ActivatePage(order[i + 1]);
                break;
            }
        break;
    }
    case ID_EDIT_COPY: m_file->CopyObjects(); break;
    case ID_EDIT_PASTE:
        c.ClearSelection();
        // Paste can be enabled during a run, so the run state is checked here. The selection is
        // dropped in either case.
        if (!c.m_bRunning) pasteAt(0, 0, false);
        break;
    case ID_MERGE_PROJECTS: mergeProjects(); break;
    case ID_HELP_TOPIC:
    case ID_HELP: {
        QString topic = QStringLiteral("1_About");
        // The help topic follows the first selected component, with dots turned into underscores:
        // "Kuv.Script.1" gives "Kuv_Script_1". The replacement works on a copy, so the record
        // keeps its id. A selection index beyond the list leaves the general topic.
        if (!c.m_selection.empty() && c.m_selection.front() < c.m_components.size())
            topic = QString(c.m_components[c.m_selection.front()].progId).replace(u'.', u'_');
        if (openHelp) openHelp(topic);
        break;
    }
    case ID_LIBRARY_PANE:
    case ID_PROPERTIES_PANE:
    case ID_PROJECT_PANE:
    case ID_WATCH_PANE: TogglePane(paneOfCommand(id)); break;
    case ID_GRID_SNAP:
        m_bGridLinkage = !m_bGridLinkage;
        Settings::instance().writeDword(QStringLiteral("Kuv\\KuvView"), QStringLiteral("bGridLinkage"), m_bGridLinkage);
        // The snap setting lives in the frame, the stored settings and the common state; all three
        // are changed together.
        c.m_bSnapToGrid = m_bGridLinkage;
        break;
    case ID_VIEW_STATUS_BAR:
        if (m_main) m_main->statusBar()->setVisible(!!m_main->statusBar()->isHidden());
        break;
    case ID_ZOOM_TO_FIT: {
        const std::int32_t page = c.PageOfWindow(m_activePage);
        // Only a design view of the type CKuvView2View can zoom to fit; for any other the cast
        // gives null and the command has no effect.
        if (page >= 0)
            if (auto* v = dynamic_cast<CKuvView2View*>(viewOf(c.m_pages[std::size_t(page)].design))) v->ZoomToFit();
        break;
    }
    case ID_ALIGN_LEFT:
    case ID_ALIGN_TOP:
    case ID_ALIGN_MIDDLE:
    case ID_ALIGN_CENTER:
    case ID_ALIGN_RIGHT:
    case ID_ALIGN_BOTTOM:
    case ID_SAME_WIDTH:
    case ID_SAME_HEIGHT:
    case ID_SPREAD_ACROSS:
    case ID_SPREAD_DOWN: {
        // The active view of the active page aligns its selection.
        const std::int32_t page = c.PageOfWindow(m_activePage);
        if (page >= 0)
            if (CBasic* v = viewOf(c.m_pages[std::size_t(page)].activeView())) v->OnAlignCommand(id);
        break;
    }
    default:
        if (id >= ID_LOOK_FIRST && id <= ID_LOOK_LAST) OnApplicationLook(id);
        break;
    }
    updateCommands();
}

void CMainFrame::mergeProjects() {
    CCommon& c = *m_common;
    // The open project keeps its path and name, also when the dialog is cancelled: a save must
    // neither overwrite the merged-in file nor lose the project's own.
    const QString path = fileDialog(false, LoadTranslatedString(IDS_OPEN_TITLE));
    if (!path.isEmpty()) {
        // The autosave timer is off while the merge changes the project, so no autosave can catch
        // it half merged. It is set again to 300000 ms, five minutes, even after an exception; a
        // cancelled dialog leaves the running timer untouched.
        KillTimer(hwnd(), TIMER_AUTOSAVE);
        try {
            m_file->MergeProject(path);
        } catch (...) {
        }
        SetTimer(hwnd(), TIMER_AUTOSAVE, 300000);
    }
    c.m_bLibraryFlag = false;
}

void CMainFrame::pasteAt(std::int32_t x, std::int32_t y, bool atPoint) {
    if (m_common->m_bRunning) return;
    m_common->ClearSelection();
    // The count before the paste is the index of the first new component, as pasted ones go to the
    // end: with 12 components and 3 pasted, the selection starts at index 12. If nothing was
    // pasted, the selection stays empty.
    const std::int32_t first = std::int32_t(m_common->m_components.size());
    if (m_file->PasteObjects(x, y, atPoint) > 0) m_common->SelectPastedComponents(first);
}

} // namespace kuv
