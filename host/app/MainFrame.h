#pragma once
// CMainFrame: the main program's frame. It holds the project (CCommon and its
// ProjectFile), the hidden service controls (message log, path service, data
// server, unit controls), the frame timers and the data-server watchdog
// thread; it opens, saves, runs, stops and closes projects, compiles them, and
// hosts the pages (CChildFrame with a design and an operator view). It is the
// model's HostServices and the sink of every event that the core does not
// answer itself: the service controls' events and, through the page views'
// event tables, the components' events.
#include "DeviceUnits.h"
#include "OpcRecords.h"
#include "StartInfo.h"

#include <CDFlux.h>
#include <DKuvPath.h>
#include <Logpane.h>

#include <hostcore/Common.h>
#include <hostcore/ProjectFile.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QStringList>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

class QAction;
class QDockWidget;
class QMainWindow;
class QTabBar;

namespace kuv {

class CBasic;
class CClassView;
class CConfigurationDlg;
struct IgnoreRecord;
class CSplashWnd;
class CStatusProgress;
class CFramePane;
class CProjectView;
class CPropertiesWnd;
class CWatchView;
class Ribbon;
class CChildFrame;
class CKuvView2View;
class CKuvView2ViewOperate;
class COpcDaClient;
class COPCTagsTreeListDlg;

// Frame timers.
enum FrameTimer : std::uintptr_t {
    TIMER_AUTOSAVE = 18,
    TIMER_COMPILED_START = 23,
    TIMER_READER = 27,
    TIMER_SHOW = 29,
    TIMER_DDE = 31,
    TIMER_CHANNELS = 33,
    TIMER_STATUS = 34,
};

// Commands.
enum FrameCommand : UINT {
    ID_LOOK_FIRST = 210,
    ID_LOOK_WINDOWS7 = 210,
    ID_LOOK_LAST = 218,
    ID_MERGE_PROJECTS = 324,
    ID_SWITCH_INTERFACE = 32772,
    ID_RUN_STOP = 32776,
    ID_LIBRARY_PANE = 32778,
    ID_SHOW_LOG = 32780,
    ID_PROPERTIES_PANE = 32781,
    ID_SCROLL_LINES = 32782,
    ID_FULL_SCREEN = 32783,
    ID_FULL_SCREEN_MENU = 32785,
    ID_FULL_SCREEN_PAGES = 32786,
    ID_WATCH_PANE = 32789,
    ID_SAVE = 32811,
    ID_CLOSE_ALL = 32814,
    ID_HELP_TOPIC = 32829,
    ID_COMPILE_TO_EXE = 32837,
    ID_CONFIGURATION = 32838,
    ID_ALLOW_MORE_PROJECTS = 32839,
    ID_UNUSED_32836 = 32836,
    ID_UNUSED_32845 = 32845,
    ID_ZOOM_TO_FIT = 32847,
    ID_SAVE_CONFIGURATION = 32849,
    ID_CHECK_CONFIGURATION = 32850,
    ID_AS_DIALOG = 32851,
    ID_CX = 32852,
    ID_CY = 32853,
    ID_SAVE_AS = 32854,
    ID_SAVE_CONFIG_ON_CLOSE = 32855,
    ID_EXIT = 32856,
    ID_ALIGN_LEFT = 32857,
    ID_ALIGN_TOP = 32858,
    ID_ALIGN_MIDDLE = 32859,
    ID_ALIGN_CENTER = 32860,
    ID_ALIGN_RIGHT = 32861,
    ID_ALIGN_BOTTOM = 32862,
    ID_SAME_WIDTH = 32863,
    ID_SAME_HEIGHT = 32864,
    ID_SPREAD_ACROSS = 32865,
    ID_SPREAD_DOWN = 32866,
    ID_NEXT_PAGE = 32869,
    ID_GRID_SNAP = 32870,
    ID_PROJECT_PANE = 32871,
    ID_OPC_TAGS = 32872,
    ID_FULL_WINDOW = 32890,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_HELP = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_STATUS_BAR = 59393,
};

// Messages of the frame besides those of kuv/protocol.h.
enum : UINT {
    WM_KUV_COPY = 1278,
    WM_KUV_PASTE_AT = 1279,
    WM_KUV_INVOKE_LIST = 1288,
    WM_KUV_RESTORE_ZORDER = 1291,
    WM_KUV_FRAME_VALUE = 1124,
    WM_KUV_FRAME_QUERY = 1426,
};

// Makes the hidden service controls (message log, path service, data server,
// unit controls) creatable in this process.
void RegisterServiceControls();

class CMainFrame : public Window, public HostServices, public IEventSink {
public:
    static constexpr int kFluxControlId = 33999;
    static constexpr std::uint32_t kLogCode = 0xC0020008u;

    explicit CMainFrame(StartInfo start = {});
    ~CMainFrame() override;

    // Creates the frame window (OnCreate); false when that failed.
    bool LoadFrame();
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;

    CCommon& common() { return *m_common; }
    ProjectFile& file() { return *m_file; }
    const StartInfo& start() const { return m_start; }
    StartInfo& start() { return m_start; }
    CDFlux& flux() { return m_flux; }
    CDeviceUnits& units() { return m_units; }
    CDLogpane& log() { return m_log; }
    // The message pane (editor mode; null in a compiled project).
    LogpaneView* logView() const { return m_logView; }
    OpcHostTable& opcHosts() { return m_opcHosts; }
    OpcUaValues& opcUaValues() { return m_opcUa; }
    // The OPC UA worker of the running project (not owned; null when none).
    void setOpcUaWorker(IOpcUaWorker* worker) { m_opcUaWorker = worker; }
    IOpcUaWorker* opcUaWorker() const { return m_opcUaWorker; }

    // What OnCreate did, in order (for the log and the tests).
    const QStringList& creationSteps() const { return m_steps; }

    // ---- host-wide state ----------------------------------------------------------------------
    bool isRunning() const { return m_common->m_bRunning; }
    bool isClosing() const { return m_bClosing; }
    bool isCompiledStart() const { return m_bCompiledStart; }
    bool dataServerLinked() const { return m_bLinkAlive.load(); }
    bool runSwitchComplete() const { return m_bRunSwitchComplete; }
    bool compileToExe() const { return m_bCompileToExe; }
    std::int32_t instanceNumber() const { return m_instance; }
    const QString& startedPath() const { return m_startedPath; }
    // The folders of the path service (POSIX, ending without a separator).
    const QString& dirScada() const { return m_dirScada; }
    const QString& dirConfig() const { return m_dirConfig; }
    const QString& installLocation() const { return m_installLocation; }
    // The folder of a name from the path service (POSIX); empty when it gives none.
    QString GetNamedPath(const QString& name);
    // The recent-project list (newest first).
    QStringList recentProjects() const;

    // ---- frame operations -----------------------------------------------------------------------
    int OnCreate();
    void OnTimer(std::uintptr_t id);
    void OnClose();
    // The question before a project with unsaved changes is given up (closed, replaced):
    // true when it may go (saved, or the user said No, or nothing to ask), false when it stays.
    bool ChangesMayGo();
    // A termination request (SIGTERM): the frame closes without asking; a
    // changed project is kept in its autosave copy.
    void RequestTermination();
    void CloseProject(bool remember);
    void RestartTimer();
    LRESULT OnOpenProjectMessage(WPARAM wParam);
    // What the document does for a file opened by the user or the command line.
    void OpenDocument(const QString& path);
    // Save (32811) and save-as (32854): false when nothing was written.
    bool SaveProject();
    bool SaveProjectAs(const QString& path);
    void OnCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    bool IsCommandChecked(UINT id) const;
    // The saved configuration of a compiled project: "<DirConfig><base><instance>.kcfg".
    QString SavedConfigurationPath() const;
    // The autosave copy of the current project.
    QString AutosavePath() const;

    // ---- the face: ribbon, panes, looks ---------------------------------------------------------
    // Builds the ribbon (editor mode) and the accelerators.
    void CreateRibbon();
    // Makes the four panes and restores the saved docking state; false when one failed.
    bool CreateDockingWindows();
    Ribbon* ribbon() const { return m_ribbon; }
    CClassView* libraryPane() const { return m_libraryPane; }
    CProjectView* projectPane() const { return m_projectPane; }
    CWatchView* watchPane() const { return m_watchPane; }
    CPropertiesWnd* propertiesPane() const { return m_propertiesPane; }
    // "Конфигурация проекта" (modeless, made hidden at creation; null in a compiled start's face).
    CConfigurationDlg* configurationDialog() const { return m_configDlg.get(); }
    QMainWindow* face() const { return m_main; }
    CSplashWnd* splash() const { return m_splash.get(); }
    CStatusProgress* progress() const { return m_progress.get(); }
    // Shows a hidden pane or hides a shown one.
    void TogglePane(CFramePane* pane);
    // On run: the ribbon folds, the library, property and project panes hide (the
    // watch pane keeps its state). On stop and close: the panes that were visible come back.
    void RelayoutPanes(bool running);
    void RestorePanes();
    // Message 1275: the property pane follows the selection (index, mode 0/1/2).
    void OnSelectionChanged(WPARAM index, LPARAM mode);
    // Looks 210-218: the stored choice (marked in the style menu) and the one installed.
    void OnApplicationLook(UINT id);
    int applicationLook() const { return m_applicationLook; }
    int installedLook() const { return m_installedLook; }
    // The state of the docking panes, as kept in the settings.
    void SaveDockingState();
    // The value that message 1124 stored.
    WPARAM frameValue() const { return m_frameValue; }

    // ---- run and stop --------------------------------------------------------------------------
    struct RunEntry {
        ComPtr<Control> control;
        std::int32_t loadOrder = 20;
        std::int32_t zero = 0;
        QString caption;
    };
    void OnRunStop();
    void EnterOperateMode();
    void LeaveOperateMode();
    void SetComponentsRunState(bool run);
    // Sorts by load order with the fixed shell sort (equal orders keep what its passes give them).
    static void SortRunList(std::vector<RunEntry>& list);
    void SendRunStateToComponents(bool run);
    void SendRunStateToScripts(bool run);
    void PostRunPass(std::int32_t pass);
    void WireAssistantComponents();
    void WireScriptComponents();
    void ConfigureDeviceUnits();
    void StopDeviceUnits();
    const std::vector<RunEntry>& runList() const { return m_runList; }
    const std::vector<RunEntry>& scriptRunList() const { return m_scriptRunList; }
    // Compiles the current project next to it; the executable's path or empty.
    QString CompileProject(QString* error = nullptr);

    // ---- the compile options being edited -------------------------------------------------------
    void setCompileToExe(bool on) { m_bCompileToExe = on; }

    // ---- pages ---------------------------------------------------------------------------------
    CChildFrame* NewPage(const QString& name = {});
    CChildFrame* pageFrame(HWND frame) const;
    CBasic* viewOf(HWND view) const;
    // Brings a page to the top and makes it the active page.
    void ActivatePage(HWND frame);
    HWND activePage() const { return m_activePage; }
    // Makes frame the active page; the property pane follows a change of page.
    void setActivePage(HWND frame);
    // The page's tab shows its record's name.
    void UpdatePageTab(HWND frame);
    // The tabs of the pages, one per shown page (the frame's handle as the tab's data).
    QTabBar* pageTabs() const { return m_tabs; }
    // The page frame on top of the others (0 when none).
    HWND topPage() const;
    void RemovePageFrame(CChildFrame* page);
    HWND clientWindow() const;
    // True when index names a component whose control window exists.
    bool IsComponentWindow(std::int32_t index) const;

    // ---- event sink ----------------------------------------------------------------------------
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    // The OPC values handed to the main thread.
    void QueueOpcDaValue(std::int32_t host, std::int32_t group, std::int32_t item);
    // Hands the value of item (host, group, item) to the tag pins it serves.
    void OnOpcDaValue(std::int32_t host, std::int32_t group, std::int32_t item);
    LRESULT OnOpcDaMessage();
    // The OPC DA client and the OPC browser (MainFrameOpcDa.cpp).
    COpcDaClient* opcDa() const { return m_opcDa.get(); }
    COPCTagsTreeListDlg* opcTagsDialog() const { return m_opcTagsDlg.get(); }
    void CreateOpcDa();
    // Run start: the old workers are asked to stop; after the pages run, the collection and new workers.
    void StopOpcDaThreads();
    void StartOpcDa();
    // Run stop: the workers stay, their checks and writes pause.
    void PauseOpcDa();
    // Close: the workers are stopped and joined, the table emptied.
    void ShutdownOpcDa();
    void ShowOpcTagsDialog();
    LRESULT OnOpcUaMessage();
    // The OPC UA client of the running project (OpcUaRun.cpp): the node pins' records, and
    // the worker started at run start and stopped (joined) at run stop and at the close.
    std::vector<OpcUaValueRecord> CollectOpcUaNodes();
    void StartOpcUa();
    void StopOpcUa();
    // Watch values of array contacts (copied when the notice arrives).
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<float>> m_watchArrays;
    void OnWatchValue(std::int32_t index);
    // The last selection change the views reported (message 1275: index, mode).
    std::pair<WPARAM, LPARAM> lastSelectionChange{WPARAM(-1), 0};

    // ---- HostServices --------------------------------------------------------------------------
    void AddLogMessage(std::int32_t kind, std::uint32_t code, const QString& text) override;
    int ShowMessage(const QString& text, const QString& caption = {}, std::uint32_t type = 0) override;
    int NewHiddenPage(CCommon& common, const QString& name) override;
    void ClosePage(CCommon& common, int page) override;
    void ShowPage(CCommon& common, int page) override;
    QPoint ScrollPosition(HWND view) const override;
    void ShowProgress(bool show, const QString& status = {}) override;
    void SetProgressRange(int range) override;
    void SetProgressPosition(int position) override;
    void SendChannelList(CCommon& common, Control* control) override;
    void OnComponentCreated(CCommon& common, int index) override;
    void OnComponentDeleted(CCommon& common, int index) override;
    // The watch pane: the component (and its other view's record) is added; the pane is shown.
    void AddToWatch(CCommon& common, int index, int other) override;
    void ShowWatchPane(CCommon& common) override;
    void OnProjectRead(CCommon& common, bool complete) override;
    // The library: the ignore list "_IgnoreInfo.inf" and the entries of the description.
    bool IsIgnored(const QString& progId) const override;
    void ReadLibraryBlocks(CCommon& common) override;
    void AddLibraryComponent(const LibraryComponentInfo& entry, std::int32_t a, std::int32_t b) override;

    // ---- the library ---------------------------------------------------------------------------
    // Fills the library pane from the description and the registered classes (busy while
    // it runs); the project pane follows. Without panes only the lists are read.
    void FillLibraryTree();
    bool libraryFilled() const { return m_bLibraryFilled; }
    // The text of the ignore list (a missing file is reported in a box).
    QString ReadIgnoreFile();
    const std::vector<IgnoreRecord>& ignoreList() const { return m_ignore; }
    // Where a file that comes with the program is read: the DirScada folder when it holds
    // one, else the program's own folder when that does, else DirScada.
    QString ProgramFileFolder(const QString& name) const;
    std::int32_t DataServerInstance() const override { return m_instance; }

    // The status line's text.
    QString statusText() const;
    void SetStatusText(const QString& text);
    void SetTitle(const QString& path);

    // Lets tests answer the file dialogs: (save, title, folder) -> path, empty for Cancel.
    std::function<QString(bool save, const QString& title, const QString& folder)> chooseFile;
    // Called when the frame window has gone (the application ends its loop).
    std::function<void()> onDestroyed;
    // Starts a program (the compiled copy, the restart); argument lists only, never a shell.
    std::function<bool(const QString& program, const QStringList& args, const QString& folder)> startProgram;
    // Opens help (32829, 57664).
    std::function<void(const QString& topic)> openHelp;

    // Fault injection for the tests: what the watchdog's Poll answers (nullopt: the data server).
    void setPollAnswer(std::optional<std::int32_t> answer);

private:
    friend class CBasic;
    void watchdog();
    void stopWatchdog(int waitMs);
    void createAccelerators();
    void installLook(int id);
    std::vector<CFramePane*> panes() const;
    CFramePane* paneOfCommand(UINT id) const;
    void updateCommands();
    void showStatusCounts();
    void deleteTempFiles();
    void addRecent(const QString& path);
    void onFrameDestroyed();
    bool projectOpenable() const;
    QString fileDialog(bool save, const QString& title);
    void mergeProjects();
    void pasteAt(std::int32_t x, std::int32_t y, bool atPoint);
    void followActivePage();
    void showFillDevicesWarning(Control* control);

    StartInfo m_start;
    std::unique_ptr<CCommon> m_common;
    std::unique_ptr<ProjectFile> m_file;
    CDLogpane m_log;
    CDKuvPath m_path;
    CDFlux m_flux;
    CDeviceUnits m_units;
    QStringList m_steps;

    QString m_dirScada, m_installLocation, m_dirScada2, m_dirConfig;
    std::int32_t m_instance = 1;
    QString m_startedPath;
    bool m_bClosing = false;
    bool m_bCompiledStart = false;
    bool m_bRunSwitchComplete = true;
    bool m_bCompileToExe = false;
    bool m_bCloseRequestedByReader = false;
    bool m_bTerminating = false;
    bool m_bLibraryFilled = false;
    std::vector<IgnoreRecord> m_ignore;
    bool m_bMerge = false, m_bReplace = false;
    bool m_bScrollLines = false, m_bGridLinkage = false;
    bool m_bPanesVisible = true;
    std::atomic<bool> m_bLinkAlive{true};
    std::atomic<bool> m_bStopWatchdog{false};
    std::thread m_watchdog;
    std::atomic<bool> m_bWatchdogDone{false};
    std::mutex m_pollLock;
    std::optional<std::int32_t> m_pollAnswer;

    std::vector<RunEntry> m_runList, m_scriptRunList;

    OpcHostTable m_opcHosts;
    OpcUaValues m_opcUa;
    IOpcUaWorker* m_opcUaWorker = nullptr;
    std::unique_ptr<IOpcUaWorker> m_opcUaWork;   // the worker StartOpcUa made
    std::mutex m_opcDaLock;
    std::vector<std::array<std::int32_t, 3>> m_opcDaQueue;
    std::unique_ptr<COpcDaClient> m_opcDa;
    std::unique_ptr<COPCTagsTreeListDlg> m_opcTagsDlg;

    std::vector<std::unique_ptr<CChildFrame>> m_pages;
    HWND m_activePage = 0;
    std::unique_ptr<Window> m_client;

    QMainWindow* m_main = nullptr;
    QTabBar* m_tabs = nullptr;
    LogpaneView* m_logView = nullptr;
    QDockWidget* m_logDock = nullptr;
    bool m_bShownOnce = false;
    QString m_status;
    std::unique_ptr<CSplashWnd> m_splash;
    std::unique_ptr<CStatusProgress> m_progress;
    Ribbon* m_ribbon = nullptr;
    CClassView* m_libraryPane = nullptr;
    CProjectView* m_projectPane = nullptr;
    CWatchView* m_watchPane = nullptr;
    CPropertiesWnd* m_propertiesPane = nullptr;
    std::unique_ptr<CConfigurationDlg> m_configDlg;
    // Library, properties, project, watch: visible before the run.
    std::array<bool, 4> m_paneWasVisible{};
    int m_applicationLook = 210;
    int m_installedLook = 0;
    WPARAM m_frameValue = 0;
};

} // namespace kuv
