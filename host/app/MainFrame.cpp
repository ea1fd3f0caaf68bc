// The main frame: creation, timers, the watchdog, opening, saving and closing.
#include "MainFrame.h"

#include "CompiledProject.h"
#include "OpcDaClient.h"
#include "OpcDaDialogs.h"
#include "PageViews.h"

#include <ConfigurationDlg.h>
#include <Panes.h>
#include <Ribbon.h>
#include <SmallControls.h>
#include <SplashWnd.h>

#include <ChannelPush.h>
#include <CurveboardCtrl.h>
#include <DialfaceCtrl.h>
#include <HuebarCtrl.h>
#include <KuvTools.h>
#include <FluxCtrl.h>
#include <KuvPathCtrl.h>
#include <LinepickCtrl.h>
#include <LevelSliderCtrl.h>
#include <MSFlexGrid.h>
#include <PolarCtrl.h>
#include <GisMap.h>
#include <SonoviewCtrl.h>
#include <Spreadsheet.h>
#include <StackviewCtrl.h>
#include <TendlineCtrl.h>
#include <TracefieldCtrl.h>
#include <WordProcessor.h>
#include <Turnknob.h>
#include <MeasurePrograms.h>
#include <Unit.h>

#include <hostcore/HostStrings.h>
#include <hostcore/LibraryInfo.h>

#include <kuv/msgbox.h>
#include <kuv/paths.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/settings.h>

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace kuv {

namespace {

// Settings key of the frame's own values; OnCreate reads bScrollLines and bGridLinkage from it and
// writes them back.
constexpr char kAppKey[] = "Kuv\\KuvView";
// Holds the values File1 to File10, newest project first; addRecent writes them and recentProjects
// reads them back.
constexpr char kRecentKey[] = "Kuv\\KuvView\\Last Projects";
constexpr int kRecentCount = 10;

// The frame's face: a main window whose close box asks the frame.
class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(HWND owner) : m_owner(owner) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps Qt from hiding the window by itself. The decision belongs to
        // the frame's WM_CLOSE handler, which may leave everything open when the project is busy
        // or the user cancels.
        e->ignore();
        if (IsWindow(m_owner)) SendMessage(m_owner, WM_CLOSE, 0, 0);
    }
    void showEvent(QShowEvent* e) override {
        QMainWindow::showEvent(e);
        // The frame hears of the show only through this message; its handler then dismisses the
        // splash and gives the message dock its first height.
        if (IsWindow(m_owner)) SendMessage(m_owner, WM_SHOWWINDOW, 1, 0);
    }

private:
    HWND m_owner;
};

// The area that holds the page windows; they fill it.
class PageClient : public Window {
public:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_SIZE) {
            const int cx = GET_X_LPARAM(l), cy = GET_Y_LPARAM(l);
            // A size with an empty side is passed over, so the pages keep their last usable size
            // instead of being shrunk to nothing.
            if (cx > 0 && cy > 0)
                for (HWND page : GetChildWindows(hwnd())) MoveWindow(page, 0, 0, cx, cy, true);
            return 0;
        }
        // The grey shows wherever no page covers the area. Returning 1 is the Win32 answer for
        // "background already erased", and it is given even when there was no painter to draw
        // with.
        if (msg == WM_ERASEBKGND) {
            if (QPainter* p = paintPainter(); p && widget()) p->fillRect(widget()->rect(), QColor(0xAB, 0xAB, 0xAB));
            return 1;
        }
        return Window::windowProc(msg, w, l);
    }
};

// Converts a Windows folder text and drops trailing slashes, so that a folder has one spelling:
// "/opt/scada//" becomes "/opt/scada". A lone "/" stays, because the loop stops at one character.
// Empty text stays empty and is not converted.
QString posixFolder(const QString& windowsText) {
    if (windowsText.isEmpty()) return {};
    QString p = toPosix(windowsText);
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

} // namespace

void RegisterServiceControls() {
    LogpaneCtrl::registerClass();
    path::registerClasses();
    flux::registerFluxControl();
    unit::registerClasses();
    unit::registerMeasurePrograms(unit::UnitService::instance());
    dialface::registerDialfaceControl();
    linepick::registerLinepickControl();
    levelslider::registerLevelSliderControl();
    turnknob::registerTurnknobControl();
    sonoview::registerSonoviewControl();
    huebar::registerHuebarControl();
    polar::registerPolarControl();
    tracefield::registerTracefieldControl();
    gis::registerGisClasses();
    flexgrid::registerFlexGridControl();
    curveboard::registerCurveboardControl();
    stackview::registerStackviewControl();
    tendline::registerTendlineControl();
    excel::SpreadsheetServer::registerClass();
    word::WordProcessorServer::registerClass();
}

// Only objects and hooks are set up here; the window comes with LoadFrame. The order matters:
// ProjectFile is built on *m_common, so CCommon has to exist first.
CMainFrame::CMainFrame(StartInfo start) : m_start(std::move(start)) {
    m_common = std::make_unique<CCommon>(this);
    m_file = std::make_unique<ProjectFile>(*m_common);
    m_common->setEventForward(this);
    m_common->m_bCompiledMode = m_start.compiled;
    if (m_start.compiled) {
        CompileParams& cp = m_common->m_compile;
        cp.asDialog = m_start.asDialog;
        cp.asFullWindowMax = m_start.asFullWindowMax;
        cp.saveConfigOnClose = m_start.saveConfigOnClose;
        cp.allowMoreProjects = m_start.allowMoreProjects;
        cp.cx = m_start.cx;
        cp.cy = m_start.cy;
        Guid g;
        // A text that does not parse as a GUID leaves the parameter's own default in place; the
        // start goes on without an error.
        if (SUCCEEDED(Guid::fromString(m_start.projectGuid, &g))) cp.projectGuid = g;
    }
    // The host's texts in the user's language; a crash leaves a dump behind.
    SetupTranslation(QString());
    ktInitCreateDumpWhenException();
    m_applicationLook = int(
        Settings::instance().readDword(QLatin1String(kAppKey), QStringLiteral("ApplicationLook"), ID_LOOK_WINDOWS7));
    // The units ask through this hook each time instead of holding a copy, so they see the run
    // state as it is at the moment of the call. Both hooks capture the frame and are valid only
    // while it lives.
    m_units.isRunning = [this] { return m_common->m_bRunning; };
    m_units.log = [this](std::int32_t kind, std::uint32_t code, const QString& text) { AddLogMessage(kind, code, text); };
    // The starter is a replaceable function. This default launches the program detached, so it
    // goes on running after the host has ended.
    startProgram = [](const QString& program, const QStringList& args, const QString& folder) {
        return QProcess::startDetached(program, args, folder);
    };
}

CMainFrame::~CMainFrame() {
    // The watchdog thread uses m_flux and the frame's handle, so the destructor waits for its end
    // without a time limit before anything is taken down.
    stopWatchdog(-1);
    // When the window still exists here, the project is closed first, while its components still
    // have a frame around them, and the window goes after it.
    if (hwnd()) {
        m_common->CloseProject();
        destroy();
    }
    m_pages.clear();
}

bool CMainFrame::LoadFrame() {
    const QString title = QStringLiteral("KuvView");
    // Creating the window delivers WM_CREATE, so the whole of OnCreate has run when this returns.
    // Its -1 is the Win32 sign for a failed creation; the extra handle test makes sure that a
    // window really is there.
    return Window::create(0, QRect(0, 0, 1280, 800), WS_OVERLAPPED, 0, title) && hwnd();
}

QWidget* CMainFrame::createWidget(QWidget*) {
    // The face is given the frame's handle so that it can pass close and show events back as
    // messages.
    m_main = new FrameWidget(hwnd());
    m_main->setWindowTitle(QStringLiteral("KuvView"));
    return m_main;
}

HWND CMainFrame::clientWindow() const { return m_client ? m_client->hwnd() : 0; }

bool CMainFrame::IsComponentWindow(std::int32_t index) const {
    // The range is tested before the record is touched. A record may stand in the list without a
    // live control, so a valid index alone is not enough.
    return index >= 0 && std::size_t(index) < m_common->m_components.size() &&
           IsLiveWindow(m_common->m_components[std::size_t(index)].control.get());
}

// ---- creation ---------------------------------------------------------------------------------------

int CMainFrame::OnCreate() {
    // Used as "return fail(...)": one statement logs the missing part, records it among the steps
    // and gives -1, which ends the creation. Parts the host can do without do not use it.
    auto fail = [&](const QString& file) {
        AddLogMessage(1, kLogCode, LoadTranslatedString(IDS_CANNOT_CREATE_CONTROL) + QLatin1Char(' ') + file);
        m_steps << QStringLiteral("failed: ") + file;
        return -1;
    };
    m_common->m_mainFrame = hwnd();

    if (m_log.Create(hwnd(), 0)) {
        setLog(&m_log);
        // The hook is set long before the message pane is built, so the view is tested at each
        // message; what arrives earlier does not reach the view from here. The code is padded to
        // eight hex digits: kind 1 with code 31 is shown as "[1] 0x0000001f".
        m_log.control()->onMessage = [this](const LogMessage& m) {
            if (m_logView)
                m_logView->append(m.time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  [%1] 0x%2  ")
                                      .arg(m.kind)
                                      .arg(m.code, 8, 16, QLatin1Char('0')) +
                                  m.text);
        };
    }
    m_steps << QStringLiteral("message log");

    // A missing path control is logged but does not stop the creation. The folder members then
    // stay as they were, and GetNamedPath answers with empty text for as long as the control has
    // no window.
    if (m_path.Create(QString(), WS_CHILD, QRect(), hwnd(), 0)) {
        m_dirScada = GetNamedPath(QStringLiteral("DirScada"));
        m_installLocation = GetNamedPath(QStringLiteral("InstallLocation"));
        m_dirScada2 = GetNamedPath(QStringLiteral("DirScada"));
        m_dirConfig = GetNamedPath(QStringLiteral("DirConfig"));
    } else {
        AddLogMessage(2, kLogCode, LoadTranslatedString(IDS_CANNOT_CREATE_CONTROL) + QStringLiteral(" KuvPath.ocx"));
    }
    // The shared CCommon gets the folders now, before the library is filled and before a project
    // can be opened.
    m_common->m_programFolder = m_dirScada;
    m_common->m_installFolder = m_installLocation;
    m_common->m_projectsFolder = m_dirScada2;
    m_common->m_configFolder = m_dirConfig;
    m_steps << QStringLiteral("path service");

    // A host started by automation shows no splash. Otherwise the splash is closed early by the
    // WM_SHOWWINDOW handler as soon as the frame appears.
    if (!m_start.startedByAutomation) {
        m_splash = std::make_unique<CSplashWnd>();
        m_splash->ShowSplash(5000);
        m_steps << QStringLiteral("splash");
    }

    // The face: the ribbon in editor mode, the page area, the status line, the panes.
    installLook(ID_LOOK_WINDOWS7);
    // The page area is created ahead of the layout below, which takes its widget and gives it all
    // the height the tab row leaves.
    m_client = std::make_unique<PageClient>();
    m_client->create(hwnd(), QRect(0, 0, 1000, 600), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0xE900);
    if (m_main) {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_tabs = new QTabBar;
        m_tabs->setExpanding(false);
        m_tabs->setDocumentMode(true);
        m_tabs->setFocusPolicy(Qt::NoFocus);
        // Tabs added before the first show leave a stale size hint: the row decides the height.
        m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The page tabs with the list of pages at their right end.
        auto* tabRowWidget = new QWidget;
        auto* tabRow = new QHBoxLayout(tabRowWidget);
        tabRow->setContentsMargins(0, 0, 0, 0);
        tabRow->setSpacing(0);
        tabRow->addWidget(m_tabs, 1);
        auto* pagesButton = new QToolButton;
        pagesButton->setArrowType(Qt::DownArrow);
        pagesButton->setAutoRaise(true);
        pagesButton->setPopupMode(QToolButton::InstantPopup);
        pagesButton->setFocusPolicy(Qt::NoFocus);
        auto* pagesMenu = new QMenu(pagesButton);
        // The menu is rebuilt each time it opens, so it needs no upkeep when pages are added,
        // renamed or closed. Its check mark comes from m_activePage at that moment.
        QObject::connect(pagesMenu, &QMenu::aboutToShow, pagesMenu, [this, pagesMenu] {
            pagesMenu->clear();
            for (int i = 0; m_tabs && i < m_tabs->count(); ++i) {
                // A tab's data holds the page's window handle, and that is the tab's identity
                // throughout the frame: indexes shift when tabs are moved or removed. The action
                // captures the handle for the same reason.
                const HWND page = HWND(m_tabs->tabData(i).toUInt());
                QAction* a = pagesMenu->addAction(m_tabs->tabText(i));
                a->setCheckable(true);
                a->setChecked(page == m_activePage);
                QObject::connect(a, &QAction::triggered, pagesMenu, [this, page] { ActivatePage(page); });
            }
        });
        pagesButton->setMenu(pagesMenu);
        tabRow->addWidget(pagesButton);
        layout->addWidget(tabRowWidget);
        if (m_client->widget()) layout->addWidget(m_client->widget(), 1);
        m_main->setCentralWidget(central);
        QObject::connect(m_tabs, &QTabBar::currentChanged, m_main, [this](int i) {
            // Qt reports -1 when the last tab has gone, hence the test. Code that changes the tabs
            // itself blocks this signal, so that only the user's choice arrives here.
            if (i >= 0 && m_tabs) ActivatePage(HWND(m_tabs->tabData(i).toUInt()));
        });
        // A page closes by its tab's close box, as the page window's own close (after the click).
        m_tabs->setTabsClosable(!m_start.compiled);
        QObject::connect(m_tabs, &QTabBar::tabCloseRequested, m_main, [this](int i) {
            if (i >= 0 && m_tabs) PostMessage(HWND(m_tabs->tabData(i).toUInt()), WM_CLOSE, 0, 0);
        });
    }
    if (m_start.compiled) {
        // Full screen means a frameless window over the whole primary screen, including the part a
        // taskbar would take. The dialog form has priority: with asDialog set, the flag has no
        // effect here.
        if (!m_start.asDialog && m_start.asFullWindowMax && m_main) {
            m_main->setWindowFlag(Qt::FramelessWindowHint, true);
            if (QScreen* s = QGuiApplication::primaryScreen()) m_main->setGeometry(s->geometry());
        }
    } else {
        CreateRibbon();
        m_steps << QStringLiteral("ribbon");
    }
    // The progress object must exist before the first SetStatusText, because status text is shown
    // through it. Without a face the text is only kept in m_status.
    if (m_main) {
        m_progress = std::make_unique<CStatusProgress>();
        m_progress->SetStatusBar(m_main->statusBar());
        m_progress->Show(false);
    }
    SetStatusText(LoadTranslatedString(IDS_STATUS_READY));
    if (m_main && !m_start.compiled) {
        auto* dock = new QDockWidget(QStringLiteral("Сообщения"), m_main);
        // QMainWindow recognises a dock by its object name when it saves or restores its layout,
        // so the name has to stay the same from run to run.
        dock->setObjectName(QStringLiteral("messages"));
        m_logView = new LogpaneView(dock);
        m_logView->setMinimumHeight(40);
        m_logDock = dock;
        dock->setWidget(m_logView);
        m_main->addDockWidget(Qt::BottomDockWidgetArea, dock);
        if (!CreateDockingWindows()) return fail(QStringLiteral("panes"));
    }
    m_steps << QStringLiteral("panes");

    // The control's id and this frame are handed over together: events come back to OnEvent, where
    // the id tells the data server from units and components. Without the control the frame is not
    // created.
    if (!m_flux.Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxControlId, this)) return fail(QStringLiteral("Flux.ocx"));
    m_flux.Connect();
    m_steps << QStringLiteral("data server");

    int failedId = 0;
    if (!m_units.Create(hwnd(), this, &failedId)) return fail(QStringLiteral("Veze.doz"));
    m_steps << QStringLiteral("unit controls");

    if (m_flux.isWindow()) SetTimer(hwnd(), TIMER_STATUS, 1000);
    RestartTimer();
    // Both flags are cleared before the thread starts; a stop flag left set would end its loop at
    // once. The thread comes after m_flux has been created and connected, because polling that
    // control is its work.
    m_bStopWatchdog = false;
    m_bWatchdogDone = false;
    m_watchdog = std::thread([this] { watchdog(); });
    m_steps << QStringLiteral("watchdog");

    // Done after the docking windows, since it fills the library and project panes where they
    // exist.
    FillLibraryTree();
    m_steps << QStringLiteral("library");

    // The compiled start waits for a timer so that the project is opened from the message loop,
    // after the creation has finished, and not from inside WM_CREATE.
    SetTimer(hwnd(), TIMER_COMPILED_START, 50);
    m_opcUa.setFrame(hwnd());
    CreateOpcDa();
    SetTitle(QString());
    SetTimer(hwnd(), TIMER_SHOW, 500);
    // 300000 ms is five minutes. OnProjectRead sets the same timer again, so a newly read project
    // gets the full interval before its first automatic copy.
    SetTimer(hwnd(), TIMER_AUTOSAVE, 300000);
    m_steps << QStringLiteral("timers");

    if (m_start.compiled && m_start.asDialog && !m_start.asFullWindowMax)
        MoveWindow(hwnd(), 0, 0, m_start.cx, m_start.cy, true);

    Settings& s = Settings::instance();
    m_bScrollLines = s.readDword(QLatin1String(kAppKey), QStringLiteral("bScrollLines"), 0) != 0;
    m_bGridLinkage = s.readDword(QLatin1String(kAppKey), QStringLiteral("bGridLinkage"), 0) != 0;
    // Writing the values back leaves both entries present after the first run and brings them to 0
    // or 1: a stored 5 is read as true and written as 1.
    s.writeDword(QLatin1String(kAppKey), QStringLiteral("bScrollLines"), m_bScrollLines);
    s.writeDword(QLatin1String(kAppKey), QStringLiteral("bGridLinkage"), m_bGridLinkage);
    m_common->m_bSnapToGrid = m_bGridLinkage;

    // Asked only after the connection was made. The number becomes part of the saved
    // configuration's file name, so instances with different numbers write to different files.
    m_instance = m_flux.GetInstanceNumber();
    m_steps << QStringLiteral("instance number");

    // The modeless configuration dialog, hidden until the configuration command.
    if (m_main) {
        m_configDlg = std::make_unique<CConfigurationDlg>();
        // A dialog that could not be created is dropped and the frame goes on without it; later
        // code tests the pointer before each use.
        if (!m_configDlg->Create(*m_common)) m_configDlg.reset();
    }
    return 0;
}

QString CMainFrame::GetNamedPath(const QString& name) {
    if (!m_path.isWindow()) return {};
    return posixFolder(m_path.GetFolder(name));
}

void CMainFrame::RestartTimer() {
    // Killing and setting the timer starts the 100 ms again. Several server events in quick
    // succession therefore lead to one push of the channel list, 100 ms after the last of them.
    KillTimer(hwnd(), TIMER_CHANNELS);
    SetTimer(hwnd(), TIMER_CHANNELS, 100);
}

// Runs on its own thread, with about 20 ms between two polls. An answer of -1 means the link is
// lost: the flag is cleared, so the close is asked for once, and polling rests until ChangesMayGo
// sets the flag again. WM_CLOSE is posted because the closing has to run on the window's thread.
void CMainFrame::watchdog() {
    using namespace std::chrono_literals;
    while (!m_bStopWatchdog) {
        if (m_bLinkAlive) {
            std::optional<std::int32_t> answer;
            {
                // The lock covers just the copy of the prepared answer. Poll runs outside it, so
                // setPollAnswer is not held up by a slow server.
                std::lock_guard lock(m_pollLock);
                answer = m_pollAnswer;
            }
            const std::int32_t r = answer ? *answer : m_flux.Poll(0);
            // The stop flag is tested again because the poll may have taken a while: a frame that
            // is already closing must not get a second WM_CLOSE from here.
            if (r == -1 && !m_bStopWatchdog) {
                m_bLinkAlive = false;
                PostMessage(hwnd(), WM_CLOSE, 0, 0);
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    // std::thread::join has no time limit, so this flag is what lets stopWatchdog wait for a
    // limited time.
    m_bWatchdogDone = true;
}

void CMainFrame::setPollAnswer(std::optional<std::int32_t> answer) {
    // A value set here is used in place of the real poll until it is replaced; an empty optional
    // brings the real poll back. The lock is needed because the watchdog thread reads it.
    std::lock_guard lock(m_pollLock);
    m_pollAnswer = answer;
}

// With a negative waitMs this blocks until the thread has ended. Otherwise it waits that long at
// most and may return with the thread still running and still joinable, so a later call with -1 is
// needed. Calling it again after a join does nothing.
void CMainFrame::stopWatchdog(int waitMs) {
    m_bStopWatchdog = true;
    if (!m_watchdog.joinable()) return;
    if (waitMs >= 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!m_bWatchdogDone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!m_bWatchdogDone) return;
    }
    m_watchdog.join();
}

// ---- messages -----------------------------------------------------------------------------------------

LRESULT CMainFrame::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate();
    case WM_TIMER:
        OnTimer(w);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        onFrameDestroyed();
        return 0;
    case WM_COMMAND:
        OnCommand(UINT(LOWORD(w)));
        return 0;
    case WM_KUV_OPEN_PROJECT:
        return OnOpenProjectMessage(w);
    case WM_KUV_CLOSE_BY_AUTOMATION:
        ShowMessage(QStringLiteral("close by automation"));
        OnClose();
        return 0;
    case WM_KUV_SELECTION_CHANGED:
        OnSelectionChanged(w, l);
        return 0;
    case WM_KUV_APPLY_PROPERTIES:
    case WM_KUV_REREAD_PROPERTIES:
        // The property pane's messages, for senders that know only the frame.
        if (m_propertiesPane) return SendMessage(m_propertiesPane->hwnd(), msg, w, l);
        return 0;
    case WM_KUV_REFRESH_PROJECT_TREE:
        if (m_projectPane) m_projectPane->Refill();
        return 0;
    case WM_SHOWWINDOW:
        if (w && m_splash && m_splash->isShown()) PostMessage(m_splash->hwnd(), WM_CLOSE, 0, 0);
        // Only the first show sets the height of 110; later shows leave the dock as the user has
        // sized it.
        if (w && m_logDock && !m_bShownOnce) {
            m_bShownOnce = true;
            m_main->resizeDocks({m_logDock}, {110}, Qt::Vertical);
        }
        return 0;
    case WM_KUV_FRAME_VALUE:
        m_frameValue = w;
        return 1;
    case WM_KUV_FRAME_QUERY:
        return 0;
    case WM_KUV_COPY:
        OnCommand(ID_EDIT_COPY);
        return 0;
    case WM_KUV_PASTE_AT:
        pasteAt(std::int32_t(w), std::int32_t(l), true);
        return 0;
    case WM_KUV_RESTORE_ZORDER:
        m_common->RestoreZOrder();
        return 0;
    case WM_KUV_INVOKE_LIST:
        // The loop runs over a copy, because a called control may subscribe or unsubscribe and so
        // change the list. A handle that leads to no Control is passed over by the cast.
        for (const CCommon::ChannelSubscriber& s : std::vector<CCommon::ChannelSubscriber>(m_common->m_channelSubscribers))
            if (auto* c = dynamic_cast<Control*>(windowFromHandle(HWND(s.wnd)))) callMethod(c, 4, nullptr);
        return 0;
    case WM_KUV_OPC_DA_VALUE:
        return OnOpcDaMessage();
    case WM_KUV_OPC_UA_VALUE:
        return OnOpcUaMessage();
    default:
        return Window::windowProc(msg, w, l);
    }
}

void CMainFrame::onFrameDestroyed() {
    // The pane's widget goes later than the frame (deleteLater): a message posted
    // to it meanwhile must find neither the frame's hooks nor its project.
    if (m_propertiesPane) {
        m_propertiesPane->hooks = {};
        m_propertiesPane->Attach(nullptr);
    }
    // Called last, after the pane has been cut off from the project, so that the listener may let
    // go of what belongs to the frame.
    if (onDestroyed) onDestroyed();
}

void CMainFrame::OnTimer(std::uintptr_t id) {
    switch (id) {
    case TIMER_AUTOSAVE:
        // An automatic copy is made only while the project is stopped, has pages and is not being
        // read or written. It goes to a file of its own, never to the path of the project.
        if (!m_common->m_bRunning && !m_common->m_pages.empty() && !m_common->isBusy())
            m_file->SaveProject(AutosavePath(), SaveKind::Copy);
        break;
    case TIMER_COMPILED_START: {
        // Makes the timer fire once: the start must not be repeated every 50 ms.
        KillTimer(hwnd(), TIMER_COMPILED_START);
        if (!m_start.compiled) break;
        CloseProject(true);
        QString toOpen = m_start.extractedPath;
        const QString saved = SavedConfigurationPath();
        // A configuration saved at an earlier close is taken instead of the extracted project only
        // when its CompileParams element carries this start's GUID. The file name alone is no
        // proof, since another project with the same base name and instance number would use it
        // too.
        if (m_start.saveConfigOnClose && QFileInfo::exists(saved)) {
            CXmlNode doc;
            if (!doc.Load(saved)) break;
            for (XmlNode c = doc.GetFirstChild(doc.GetDocumentElement()); c; c = doc.GetNextSibling(c)) {
                if (!CXmlNode::NameIs(c, "CompileParams")) continue;
                const QString guid = CXmlNode::AttributeText(c, "ProjectGUID");
                if (!guid.isEmpty() && guid == m_start.projectGuid) toOpen = saved;
            }
        }
        // The open message carries no path, so the file is named here before the message is
        // posted. m_startedPath keeps the name for OnClose, which deletes that file unless it is a
        // saved configuration.
        m_common->m_projectPath = toOpen;
        m_startedPath = toOpen;
        if (!toOpen.isEmpty() && QFileInfo::exists(toOpen)) {
            // Tells OnOpenProjectMessage to show the program's path in the title and to start the
            // run; it also makes ChangesMayGo skip its question.
            m_bCompiledStart = true;
            PostMessage(hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
        }
        break;
    }
    case TIMER_READER:
        KillTimer(hwnd(), TIMER_READER);
        break;
    case TIMER_SHOW:
        ShowWindow(hwnd(), SW_SHOW);
        break;
    case TIMER_DDE:
        break;
    case TIMER_CHANNELS: {
        KillTimer(hwnd(), TIMER_CHANNELS);
        // The list is copied because SendChannelList can show a warning box. Messages go on being
        // handled while that box is open, and subscribers may come or go. Windows that have died
        // in the meantime are skipped.
        for (const CCommon::ChannelSubscriber& s : std::vector<CCommon::ChannelSubscriber>(m_common->m_channelSubscribers)) {
            if (!IsWindow(HWND(s.wnd))) continue;
            if (auto* c = dynamic_cast<Control*>(windowFromHandle(HWND(s.wnd)))) SendChannelList(*m_common, c);
        }
        m_units.ResendDcMeterRecords();
        break;
    }
    case TIMER_STATUS:
        // Setting the title every second brings in path changes made elsewhere; SetTitle leaves
        // the window alone when the text is the same.
        SetTitle(m_start.compiled ? m_start.exePath : m_common->m_projectPath);
        break;
    default:
        break;
    }
    // Runs after every timer, not just the status timer, so the counts and the state of the
    // commands follow within about a second.
    if (!m_start.compiled) showStatusCounts();
}

void CMainFrame::showStatusCounts() {
    std::int32_t components = 0, links = 0;
    // Records without a control are not counted, so the number shown can be smaller than the
    // length of the list: three records of which one has lost its control give 2.
    for (const ComponentInfo& r : m_common->m_components) components += r.control ? 1 : 0;
    for (const LinkInfo& l : m_common->m_links) links += l.isLive() ? 1 : 0;
    QRect client;
    GetClientRect(hwnd(), &client);
    SetStatusText(LoadTranslatedString(IDS_COMPONENT_COUNT) + QStringLiteral(" = %1; ").arg(components) +
                  LoadTranslatedString(IDS_LINK_COUNT) +
                  QStringLiteral(" = %1. cx = %2; cy = %3").arg(links).arg(client.width()).arg(client.height()));
    updateCommands();
}

QString CMainFrame::SavedConfigurationPath() const {
    // Base name, instance number and ending are joined without a separator: "plant" in instance 2
    // gives "plant2.kcfg".
    return QDir(m_dirConfig).filePath(m_start.baseName + QString::number(m_instance) + QStringLiteral(".kcfg"));
}

QString CMainFrame::AutosavePath() const {
    // The ending is added to the full file name: "plant.kvx" becomes "plant.kvx_autosave". A
    // project without a path gives just "_autosave".
    return QDir(m_dirConfig).filePath(QFileInfo(m_common->m_projectPath).fileName() + QStringLiteral("_autosave"));
}

// ---- opening and closing ----------------------------------------------------------------------------

void CMainFrame::OpenDocument(const QString& path) {
    // A file that is not a project leaves the open project as it is.
    const QString foreign = ProjectFile::ForeignFile(path);
    if (!foreign.isEmpty()) {
        AddLogMessage(1, kLogCode, LoadTranslatedString(IDS_PROJECT_OPEN_ERROR) + QStringLiteral(": ") + foreign);
        return;
    }
    // Opening replaces the project: its changes go only after the question.
    if (!ChangesMayGo()) return;
    // The message carries only the way of opening (0: replace the open project), so the path
    // travels in m_projectPath. Posting lets the caller return before the old project is taken
    // down. Without a window the path is just noted.
    m_common->m_projectPath = path;
    if (hwnd()) PostMessage(hwnd(), WM_KUV_OPEN_PROJECT, 0, 0);
}

LRESULT CMainFrame::OnOpenProjectMessage(WPARAM w) {
    // w chooses the way: 0 closes the open project and reads the file, any other value merges the
    // file into it, and 2 also sets m_bReplace. Nothing is opened during a run; -1 reports that.
    if (m_common->m_bRunning) return -1;
    m_bMerge = w != 0;
    m_bReplace = w == 2;
    // The path already names the file about to be read, so the closing must not put it among the
    // recent projects. That happens further down, once the reading has worked.
    if (w == 0) CloseProject(false);
    if (!m_bLibraryFilled) FillLibraryTree();
    const QString path = m_common->m_projectPath;
    // Relative file names in the project's components (pictures, ...) are found beside it,
    // as after choosing the file in an open dialog.
    if (!m_bMerge && QFileInfo(path).isFile()) setWinCurrentDirectory(toWindows(QFileInfo(path).absolutePath()));
    const ReadResult r = m_bMerge ? m_file->MergeProject(path) : m_file->OpenProject(path);
    // A failed merge keeps the open project and its path. For a file of a newer version no message
    // is shown from here.
    if (r == ReadResult::OpenFailed || r == ReadResult::NewerVersion || r == ReadResult::Ignored) {
        // Nothing was read: the path is not kept, so that no save replaces the file.
        if (!m_bMerge) m_common->m_projectPath.clear();
        if (r != ReadResult::NewerVersion)
            ShowMessage(LoadTranslatedString(IDS_PROJECT_OPEN_ERROR) + QStringLiteral(": ") + path +
                        (m_file->readError().isEmpty() ? QString() : QStringLiteral("\n") + m_file->readError()));
        m_bCompiledStart = false;
        SetTitle(m_common->m_projectPath);
        return 0;
    }
    // A read that stopped early keeps what was read open, but the file is never replaced
    // by that part: without the path a save asks for a new name.
    if (r == ReadResult::Aborted && !m_bMerge) m_common->m_projectPath.clear();
    if (m_bCompiledStart) {
        SetTitle(m_start.exePath);
        if (m_start.compiled) OnRunStop();
        ShowWindow(hwnd(), SW_SHOW);
    } else if (w == 0) {
        // After a read that stopped early the path is empty here; addRecent ignores it and the
        // title shows no file. Merged files do not reach this branch.
        SetTitle(m_common->m_projectPath);
        addRecent(m_common->m_projectPath);
    }
    // A copy of the pages keeps the loop sound if activating one changes the list. When several
    // pages are marked visible at the start, the last of them ends up on top.
    for (const PageInfo& p : std::vector<PageInfo>(m_common->m_pages))
        if (p.startVisibility && IsWindow(p.frame)) ActivatePage(p.frame);
    return 0;
}

void CMainFrame::CloseProject(bool remember) {
    // While this is set, followActivePage does nothing, so pages that vanish one after another do
    // not fill the property pane again.
    m_bClosing = true;
    // The project goes first; the panes are emptied or rebuilt afterwards, so that what they show
    // is already the empty project.
    m_common->CloseProject();
    m_units.Clear();
    m_watchArrays.clear();
    if (m_watchPane) m_watchPane->Clear();
    if (m_propertiesPane) m_propertiesPane->Clear();
    if (m_configDlg) m_configDlg->Rebuild();
    if (m_projectPane) m_projectPane->Refill();
    if (remember && !m_common->m_projectPath.isEmpty()) addRecent(m_common->m_projectPath);
    m_bClosing = false;
    updateCommands();
}

void CMainFrame::OnClose() {
    // A request that comes while a project is being read or written is dropped, not kept for
    // later.
    if (m_common->isBusy()) return;
    // The saved configuration is written only when no project is being read or written.
    if (m_start.compiled && m_start.saveConfigOnClose && !m_common->m_pages.empty())
        m_file->SaveProject(SavedConfigurationPath(), SaveKind::Copy);
    // A forced termination asks nothing. Unsaved changes of an editor project go to the automatic
    // copy, and the project file itself stays as it is.
    if (m_bTerminating && !m_start.compiled && m_common->m_bModified && !m_common->m_pages.empty())
        m_file->SaveProject(AutosavePath(), SaveKind::Copy);
    if (!m_bTerminating && !ChangesMayGo()) return;
    const QString path = m_common->m_projectPath;
    // Only a path that names a real project joins the recent list; an untitled project or a bare
    // ending would be a useless entry.
    if (!path.isEmpty() && path != LoadTranslatedString(IDS_UNTITLED) && path != QLatin1String(".kvx")) addRecent(path);

    // The first wait is limited to 100 ms, so a poll still under way does not hold up the
    // disconnecting. The call with -1 further down then waits for the thread's real end, before
    // the window is destroyed.
    stopWatchdog(100);
    if (m_flux.isWindow()) m_flux.Disconnect();
    deleteTempFiles();
    // A running project is brought to a stop in order: panes, components, device units, and only
    // then the flag, so the steps before it still see the project as running.
    if (m_common->m_bRunning) {
        m_bClosing = true;
        RelayoutPanes(false);
        SetComponentsRunState(false);
        StopDeviceUnits();
        m_common->m_bRunning = false;
    }
    // m_startedPath is set only by the compiled start. A saved configuration, known by ".kcfg",
    // has to survive for the next start and is left alone.
    if (!m_startedPath.isEmpty() && !m_startedPath.contains(QLatin1String(".kcfg")) && QFileInfo::exists(m_startedPath))
        QFile::remove(m_startedPath);
    ShutdownOpcDa();
    StopOpcUa();
    if (m_watchPane) m_watchPane->RemoveAll();
    if (m_libraryPane) m_libraryPane->ResetTree();
    if (m_projectPane) m_projectPane->ResetTree();
    SaveDockingState();
    // Clears every timer id from 0 to 34, so that no tick works on a project that is being taken
    // apart. Killing a timer that is not set does no harm.
    for (std::uintptr_t t = 0; t <= 34; ++t) KillTimer(hwnd(), t);
    // Only the extracted copy of an embedded project is deleted, never a file the user opened.
    if (!m_start.extractedPath.isEmpty() && path == m_start.extractedPath && QFileInfo::exists(path)) QFile::remove(path);
    stopWatchdog(-1);
    if (m_flux.isWindow()) m_flux.Disconnect();
    m_bClosing = true;
    // The log is still there at this point, so messages from components being closed can be shown.
    // It is destroyed after that, and the shared pointer is cleared so that nothing writes to a
    // dead log.
    m_common->CloseProject();
    m_bClosing = false;
    if (m_splash) m_splash->Close();
    m_log.Destroy();
    setLog(nullptr);
    // Comes last because it brings WM_DESTROY and with it onFrameDestroyed, after which the owner
    // may release the frame.
    destroy();
}

bool CMainFrame::ChangesMayGo() {
    std::int32_t records = 0;
    // A preserved record counts although it has no control: it is still content that would be
    // lost.
    for (const ComponentInfo& r : m_common->m_components) records += (r.control || r.preserved) ? 1 : 0;
    // True means the changes may be dropped. No question is asked for a compiled or unmodified
    // project, one without pages, or one with fewer than two records: a project with a single
    // changed component goes without a word.
    if (m_start.compiled || !m_common->m_bModified || records < 2 || m_common->m_pages.empty() || m_bCompiledStart ||
        m_bCloseRequestedByReader)
        return true;
    QString text;
    if (!m_bLinkAlive) text = LoadTranslatedString(IDS_SERVER_LOST) + QStringLiteral(".\n");
    text += LoadTranslatedString(IDS_SAVE_CHANGES) + QLatin1Char('?');
    const int answer = ShowMessage(text, LoadTranslatedString(IDS_ATTENTION), MB_YESNOCANCEL | MB_ICONQUESTION);
    // Cancelled, or a project that could not be saved: it stays as it is.
    if (answer == IDCANCEL || (answer == IDYES && !SaveProject())) {
        // Setting the flag lets the watchdog poll again. If the server is still gone, the next
        // poll posts another WM_CLOSE and the question returns, with its text about the lost
        // server.
        m_bLinkAlive = true;
        return false;
    }
    return true;
}

void CMainFrame::RequestTermination() {
    // Must be set before the message is posted: OnClose then skips the question and goes through.
    m_bTerminating = true;
    PostMessage(hwnd(), WM_CLOSE, 0, 0);
}

void CMainFrame::deleteTempFiles() {
    for (const QString& name : {QStringLiteral("copy.tmp"), QStringLiteral("copy.xml"), QStringLiteral("compare.tmp")}) {
        const QString p = QDir(m_common->tempFolder()).filePath(name);
        if (QFileInfo::exists(p)) QFile::remove(p);
    }
}

bool CMainFrame::SaveProject() {
    const QString path = m_common->m_projectPath;
    // A new name is asked for when there is no path, when the file has disappeared, or when the
    // project came from a ".tmp" file. Cancelling the dialog gives false, which ChangesMayGo takes
    // as "not saved" and keeps the project open.
    if (path.isEmpty() || !QFileInfo::exists(path) || path.endsWith(QLatin1String(".tmp"))) {
        const QString chosen = fileDialog(true, LoadTranslatedString(IDS_SAVE_TITLE));
        if (chosen.isEmpty()) return false;
        return SaveProjectAs(chosen);
    }
    return m_file->SaveProject(path, SaveKind::Project);
}

bool CMainFrame::SaveProjectAs(const QString& path) {
    const QString target = ProjectFile::ProjectFileName(path);
    // Path, title and recent list change only after the file has been written; a failed save
    // leaves the project under its old name.
    if (!m_file->SaveProject(target, SaveKind::Project)) return false;
    m_common->m_projectPath = target;
    SetTitle(target);
    addRecent(target);
    return true;
}

QString CMainFrame::fileDialog(bool save, const QString& title) {
    const QString folder = m_dirScada2.isEmpty() ? QDir::homePath() : QDir(m_dirScada2).filePath(QStringLiteral("Projects"));
    // When the chooseFile hook is set it replaces the dialog altogether, with the same title and
    // starting folder. Either way an empty result means that nothing was chosen.
    if (chooseFile) return chooseFile(save, title, folder);
    const QString filter = LoadTranslatedString(IDS_PROJECT_FILTER) + QStringLiteral(" KUVVIEW 3.0 (*.kvx);;All files(*.*) (*)");
    return save ? QFileDialog::getSaveFileName(m_main, title, folder, filter)
                : QFileDialog::getOpenFileName(m_main, title, folder, filter);
}

void CMainFrame::addRecent(const QString& path) {
    if (path.isEmpty()) return;
    QStringList list = recentProjects();
    // Removing the path before putting it in front keeps it unique: adding B to A, B, C gives B,
    // A, C. Past ten entries the oldest drops out, and stored values beyond the end of the list
    // are deleted.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kRecentCount) list.removeLast();
    Settings& s = Settings::instance();
    for (int i = 0; i < kRecentCount; ++i) {
        const QString name = QStringLiteral("File%1").arg(i + 1);
        if (i < list.size()) s.writeString(QLatin1String(kRecentKey), name, list[i]);
        else s.removeValue(QLatin1String(kRecentKey), name);
    }
}

QStringList CMainFrame::recentProjects() const {
    QStringList out;
    const Settings& s = Settings::instance();
    for (int i = 0; i < kRecentCount; ++i) {
        const QString v = s.readString(QLatin1String(kRecentKey), QStringLiteral("File%1").arg(i + 1));
        // Gaps in the stored numbers are skipped, so the result has no empty entries; the next
        // addRecent writes it back without gaps.
        if (!v.isEmpty()) out << v;
    }
    return out;
}

// ---- pages --------------------------------------------------------------------------------------------

CChildFrame* CMainFrame::NewPage(const QString& name) {
    // The page joins m_pages only after its window has been created. If that fails, the unique_ptr
    // disposes of it and the caller gets nullptr; until then pageFrame does not find the new page.
    auto page = std::make_unique<CChildFrame>(*this);
    QString title = name;
    if (title.isEmpty())
        title = LoadTranslatedString(IDS_PAGE) + QString::asprintf(" %2d", int(m_common->m_pages.size() + 1));
    if (!page->Create(clientWindow(), title)) return nullptr;
    CChildFrame* out = page.get();
    m_pages.push_back(std::move(page));
    return out;
}

CChildFrame* CMainFrame::pageFrame(HWND frame) const {
    // The handle must not be zero: a page without a window also has the handle 0 and would
    // otherwise match.
    for (const auto& p : m_pages)
        if (p->hwnd() == frame && frame) return p.get();
    return nullptr;
}

CBasic* CMainFrame::viewOf(HWND view) const {
    if (!view) return nullptr;
    // A page can have a design view and an operator view; either may be missing, so both are
    // tested before their handles are compared.
    for (const auto& p : m_pages) {
        if (p->design() && p->design()->hwnd() == view) return p->design();
        if (p->operate() && p->operate()->hwnd() == view) return p->operate();
    }
    return nullptr;
}

void CMainFrame::ActivatePage(HWND frame) {
    // The handle may come from a tab or a menu entry older than the page's end, so dead windows
    // and windows that are not pages are refused here.
    if (!IsWindow(frame) || !pageFrame(frame)) return;
    ShowWindow(frame, SW_SHOW);
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    setActivePage(frame);
}

void CMainFrame::setActivePage(HWND frame) {
    const bool changed = frame != m_activePage;
    m_activePage = frame;
    m_common->m_lastActivePage = frame;
    if (m_tabs) {
        // Without the block, setting the current tab would raise currentChanged and lead through
        // ActivatePage straight back into this method.
        const QSignalBlocker block(m_tabs);
        for (int i = 0; i < m_tabs->count(); ++i)
            if (HWND(m_tabs->tabData(i).toUInt()) == frame) m_tabs->setCurrentIndex(i);
    }
    if (changed) followActivePage();
}

void CMainFrame::followActivePage() {
    CCommon& c = *m_common;
    const std::int32_t page = c.PageOfWindow(m_activePage);
    // While a project is loaded, run or closed, pages change without the user's doing, and neither
    // the selection nor the pane may follow them.
    if (!m_propertiesPane || page < 0 || c.m_bLoading || c.m_bRunning || m_bClosing) return;
    // A selection on another page is out of sight: it goes, and the pane shows the page now shown.
    const PageInfo& p = c.m_pages[std::size_t(page)];
    // An empty selection gives the largest unsigned value, which fails the range test in the next
    // line, so the view becomes 0. Only the first selected component is looked at to decide which
    // page the selection is on.
    const std::uint32_t first = c.m_selection.empty() ? std::uint32_t(-1) : c.m_selection.front();
    const HWND view = first < c.m_components.size() ? c.m_components[first].view : HWND(0);
    // The selection stays when it lies in either view of the page now shown.
    if (view && (view == p.design || view == p.operate)) return;
    if (!c.m_selection.empty() || !c.m_selectedLinks.empty()) c.ClearSelection();
    m_propertiesPane->ShowPageProperties();
}

void CMainFrame::UpdatePageTab(HWND frame) {
    const std::int32_t page = m_common->PageOfWindow(frame);
    if (!m_tabs || page < 0) return;
    const QString& name = m_common->m_pages[std::size_t(page)].name;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (HWND(m_tabs->tabData(i).toUInt()) == frame && m_tabs->tabText(i) != name) m_tabs->setTabText(i, name);
}

HWND CMainFrame::topPage() const {
    for (HWND w : GetChildWindows(clientWindow()))
        if (pageFrame(w)) return w;
    return 0;
}

void CMainFrame::RemovePageFrame(CChildFrame* page) {
    if (m_tabs) {
        const QSignalBlocker block(m_tabs);
        // Counted from the end, because removing a tab moves those after it. Tabs are dropped when
        // their window is dead, so the page's window has to be destroyed before this method is
        // called.
        for (int i = m_tabs->count() - 1; i >= 0; --i)
            if (!IsWindow(HWND(m_tabs->tabData(i).toUInt()))) m_tabs->removeTab(i);
    }
    // Cleared before the next page is chosen, so that setActivePage sees a change and the property
    // pane follows.
    if (m_activePage && !IsWindow(m_activePage)) m_activePage = 0;
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->get() != page) continue;
        // The object may be on the stack of its own handler: it goes after the message.
        std::shared_ptr<CChildFrame> keep(it->release());
        m_pages.erase(it);
        // The queued call does nothing but hold the last reference; the page is deleted when the
        // event loop has run it and lets go of it. Without a face the application object serves as
        // receiver.
        QMetaObject::invokeMethod(m_main ? static_cast<QObject*>(m_main) : qApp, [keep] {}, Qt::QueuedConnection);
        break;
    }
    const HWND top = topPage();
    if (top) setActivePage(top);
}

// ---- HostServices -------------------------------------------------------------------------------------

void CMainFrame::AddLogMessage(std::int32_t kind, std::uint32_t code, const QString& text) {
    // Before the log window exists and after OnClose has destroyed it, messages go to the base
    // class instead of being lost here.
    if (m_log.isWindow()) m_log.AddMessage(kind, code, text);
    else HostServices::AddLogMessage(kind, code, text);
}

int CMainFrame::ShowMessage(const QString& text, const QString& caption, std::uint32_t type) {
    return messageBox(m_main, text, caption, type);
}

int CMainFrame::NewHiddenPage(CCommon&, const QString& name) {
    CChildFrame* page = NewPage(name);
    return page ? page->pageIndex() : -1;
}

void CMainFrame::ClosePage(CCommon& common, int page) {
    if (page < 0 || std::size_t(page) >= common.m_pages.size()) return;
    // The frame is looked up first and kept as a pointer, since the page's record may not outlast
    // DestroyPage. RemovePageFrame comes second because it recognises the tab by its dead window.
    CChildFrame* frame = pageFrame(common.m_pages[std::size_t(page)].frame);
    if (!frame) return;
    frame->DestroyPage();
    RemovePageFrame(frame);
}

void CMainFrame::ShowPage(CCommon& common, int page) {
    if (page < 0 || std::size_t(page) >= common.m_pages.size()) return;
    const PageInfo& p = common.m_pages[std::size_t(page)];
    if (!IsWindow(p.frame)) return;
    if (m_tabs) {
        // A page gets its tab the first time it is shown; one made by NewHiddenPage has none until
        // then.
        bool listed = false;
        for (int i = 0; i < m_tabs->count(); ++i) listed = listed || HWND(m_tabs->tabData(i).toUInt()) == p.frame;
        if (!listed) {
            // Qt makes the first tab of an empty bar current and signals it at once, before the
            // handle has been stored in the tab. The block keeps the handler from reading that
            // empty data.
            const QSignalBlocker block(m_tabs);
            const int i = m_tabs->addTab(p.name);
            m_tabs->setTabData(i, QVariant(uint(p.frame)));
        }
    }
    ShowWindow(p.frame, SW_SHOW);
    // The page becomes active only if no other live page is. Otherwise the active page is raised
    // again, so the new one appears behind it.
    if (!m_activePage || !IsWindow(m_activePage)) ActivatePage(p.frame);
    else SetWindowPos(m_activePage, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

QPoint CMainFrame::ScrollPosition(HWND view) const {
    const CBasic* v = viewOf(view);
    return v ? v->scrollPosition() : QPoint();
}

void CMainFrame::ShowProgress(bool show, const QString& status) {
    if (m_progress) m_progress->Show(show);
    // An empty status means "leave the text as it is", not "clear it".
    if (!status.isEmpty()) SetStatusText(status);
}

void CMainFrame::SetProgressRange(int range) {
    if (m_progress) m_progress->SetRange(0, range);
}

void CMainFrame::SetProgressPosition(int position) {
    if (m_progress) m_progress->SetPos(position);
}

void CMainFrame::SendChannelList(CCommon&, Control* control) {
    if (!control || !IsWindow(control->hwnd())) return;
    // Held for the length of the push: the warning box lets other messages through, and the
    // control could be deleted while this code still uses it.
    ComPtr<Control> keep(control);
    PushChannelList(control, m_flux, [&](const FluxDevice&) { showFillDevicesWarning(control); });
}

void CMainFrame::showFillDevicesWarning(Control* control) {
    CLSID clsid;
    QString progId;
    // The warning names the component by its ProgID; if that cannot be found, no box is shown.
    if (FAILED(control->GetClassID(&clsid)) || FAILED(ProgIDFromCLSID(clsid, &progId)) || progId.isEmpty()) return;
    messageBox(control->widget(),
               LoadTranslatedString(IDS_OUTDATED_COMPONENT) + QLatin1Char(' ') + progId,
               LoadTranslatedString(IDS_ATTENTION) + QLatin1Char('!'), MB_OK);
}

void CMainFrame::OnComponentCreated(CCommon& common, int index) {
    if (index < 0 || std::size_t(index) >= common.m_components.size()) return;
    // A placed component joins the project tree (a project read or pasted refills it once).
    if (m_projectPane && !common.m_bLoading && !common.m_bBulkUpdate)
        PostMessage(hwnd(), WM_KUV_REFRESH_PROJECT_TREE, 0, 0);
    const ComponentInfo& r = common.m_components[std::size_t(index)];
    if (!IsLiveWindow(r.control.get())) return;
    const std::int32_t wnd = std::int32_t(r.control->hwnd());
    // The second argument is 0 for a component that has come and 1 in OnComponentDeleted for one
    // that goes.
    if (r.progId == QLatin1String("Kuv.Filter.1")) m_units.UpdateFilterUnit(wnd, 0, 0);
    else if (r.progId == QLatin1String("Kuv.FormulaChannel.1")) m_units.UpdateFormulaUnit(wnd, 0, 0);
}

void CMainFrame::OnComponentDeleted(CCommon& common, int index) {
    if (index < 0 || std::size_t(index) >= common.m_components.size()) return;
    // The panes hold components by index, so they are told while the record is still in its place,
    // even when it has no control.
    if (m_projectPane) m_projectPane->RemoveComponentItem(index);
    if (m_propertiesPane) m_propertiesPane->OnComponentDeleted(index);
    if (m_watchPane) m_watchPane->RemoveComponent(index);
    const ComponentInfo& r = common.m_components[std::size_t(index)];
    if (!r.control) return;
    const std::int32_t wnd = std::int32_t(r.control->hwnd());
    if (r.progId == QLatin1String("Kuv.Filter.1")) m_units.UpdateFilterUnit(wnd, 1, 0);
    else if (r.progId == QLatin1String("Kuv.FormulaChannel.1")) m_units.UpdateFormulaUnit(wnd, 1, 0);
    // Buffers the component borrowed go after it has gone.
    if (CBasic* v = viewOf(r.view); v && !v->isOperatorView())
        PostMessage(v->hwnd(), WM_APP + 17, WPARAM(KUV_FIRST_COMPONENT_ID + index), 0);
    // The keys are pairs ordered by component first. For index 4 the range runs from {4, 0} up to,
    // but not including, {5, 0}, which takes that component's entries and leaves its neighbours.
    m_watchArrays.erase(m_watchArrays.lower_bound({index, 0}), m_watchArrays.lower_bound({index + 1, 0}));
}

void CMainFrame::OnProjectRead(CCommon&, bool) {
    if (m_projectPane) m_projectPane->Refill();
    // The configuration read (added to what was held) is shown.
    if (m_configDlg) m_configDlg->Rebuild();
    SetTimer(hwnd(), TIMER_AUTOSAVE, 300000);
    SetTimer(hwnd(), TIMER_READER, 500);
    updateCommands();
}

void CMainFrame::OnWatchValue(std::int32_t index) {
    // The node is refreshed with the pane's next refresh, after the values are stored.
    if (m_watchPane) m_watchPane->ScheduleUpdate(index);
}

void CMainFrame::AddToWatch(CCommon&, int index, int other) {
    if (!m_watchPane) return;
    m_watchPane->AddComponent(index, other);
    m_watchPane->ShowPane();
}

void CMainFrame::ShowWatchPane(CCommon&) {
    if (m_watchPane) m_watchPane->ShowPane();
}

// ---- the library --------------------------------------------------------------------------------------

QString CMainFrame::ProgramFileFolder(const QString& name) const {
    // The SCADA folder wins over the program's own folder. If the file is in neither, the SCADA
    // folder is returned all the same, so a result does not prove that the file exists.
    if (!m_dirScada.isEmpty() && QFileInfo(QDir(m_dirScada).filePath(name)).isFile()) return m_dirScada;
    const QString own = QCoreApplication::applicationDirPath();
    if (!own.isEmpty() && QFileInfo(QDir(own).filePath(name)).isFile()) return own;
    return m_dirScada;
}

void CMainFrame::FillLibraryTree() {
    CCommon& c = *m_common;
    // Cut down to the bare name first, so a second call starts from the same name even if the
    // first one stored a full path. The full path is kept only when the file was found outside the
    // SCADA folder.
    const QString name = QFileInfo(c.m_libInfoFile).fileName();
    const QString folder = ProgramFileFolder(name);
    c.m_libInfoFile = folder == m_dirScada ? name : QDir(folder).filePath(name);
    // Marks the host as working until the end of this method. The project pane is attached to the
    // library pane before the reading and refilled after it, when the library is complete.
    c.m_bWorking = true;
    if (m_libraryPane) m_libraryPane->BeginFill(c);
    if (m_projectPane) {
        m_projectPane->Attach(&c, m_libraryPane);
        m_projectPane->activatePage = [this](HWND page) { ActivatePage(page); };
    }
    ReadLibraryXml(c, true);
    m_bLibraryFilled = true;
    if (m_libraryPane) m_libraryPane->EndFill();
    if (m_projectPane) m_projectPane->Refill();
    c.m_bWorking = false;
}

QString CMainFrame::ReadIgnoreFile() {
    return ReadIgnoreText(ProgramFileFolder(m_common->m_ignoreFile), m_common->m_ignoreFile, *this);
}

void CMainFrame::ReadLibraryBlocks(CCommon&) {
    // Cleared before the reading, so a missing or empty file leaves no old entries in force.
    m_ignore.clear();
    const QString text = ReadIgnoreFile();
    if (!text.isEmpty()) m_ignore = ParseIgnoreBlocks(text);
}

bool CMainFrame::IsIgnored(const QString& progId) const {
    // COM treats ProgIDs without regard to case, so the comparison does the same.
    return std::any_of(m_ignore.begin(), m_ignore.end(),
                       [&](const IgnoreRecord& r) { return r.progId.compare(progId, Qt::CaseInsensitive) == 0; });
}

void CMainFrame::AddLibraryComponent(const LibraryComponentInfo& entry, std::int32_t, std::int32_t) {
    // Entries are dropped when there is no library pane to show them, as in compiled mode, where
    // no docking windows are created.
    if (!hwnd() || !m_libraryPane) return;
    m_libraryPane->AddLibraryComponent(*m_common, entry);
}

// ---- face ------------------------------------------------------------------------------------------

QString CMainFrame::statusText() const { return m_status; }

void CMainFrame::SetStatusText(const QString& text) {
    // The text is kept even when there is no status line, so statusText answers in every mode.
    m_status = text;
    if (m_progress) m_progress->SetText(text, true, false);
}

void CMainFrame::SetTitle(const QString& path) {
    // Trimming removes the space left at the end when there is no path.
    const QString title = (LoadTranslatedString(IDS_FRAME_TITLE) + QLatin1Char(' ') + path).trimmed();
    if (m_main && m_main->windowTitle() != title) m_main->setWindowTitle(title);
}

// ---- the OPC values --------------------------------------------------------------------------------

LRESULT CMainFrame::OnOpcUaMessage() {
    for (OpcUaValues::Delivery& d : m_opcUa.take()) {
        auto* c = dynamic_cast<Control*>(windowFromHandle(d.window));
        // The window may have gone between the arrival of the value and this message; its delivery
        // is then dropped.
        if (!c) continue;
        callMethod(c, 5, nullptr, &d.value, d.quality);
    }
    return 0;
}

// ---- the component and service-control events --------------------------------------------------

void CMainFrame::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    if (sourceId == kFluxControlId) {
        // These server events only restart the short timer; the channel list itself is sent when
        // it fires.
        if (id >= 1 && id <= 4) RestartTimer();
        return;
    }
    // The range test relies on the unit ids lying without a gap between these two, clear of the
    // component ids.
    if (sourceId >= CDeviceUnits::kTensometerId && sourceId <= CDeviceUnits::kFilterId) {
        m_units.OnUnitEvent(sourceId, id, params);
        return;
    }
    // A component's control id is the first component id plus its index, so subtracting gives the
    // record. An event from an id outside the list, or from a component whose view is gone, is
    // ignored.
    const std::int32_t index = sourceId - KUV_FIRST_COMPONENT_ID;
    if (index < 0 || std::size_t(index) >= m_common->m_components.size()) return;
    if (CBasic* view = viewOf(m_common->m_components[std::size_t(index)].view))
        view->OnComponentEvent(sourceId, id, params);
}

} // namespace kuv
