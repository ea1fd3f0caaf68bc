// The frame's face: the ribbon, the accelerators, the docking panes and their
// layout for run and design, the property pane's selection rule, the looks.
#include "MainFrame.h"

#include "PageViews.h"

#include <ConfigurationDlg.h>
#include <Panes.h>
#include <Ribbon.h>

#include <hostcore/HostStrings.h>

#include <kuv/commctrl.h>
#include <kuv/settings.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>

namespace kuv {

namespace {

constexpr char kAppKey[] = "Kuv\\KuvView";
constexpr char kWorkspaceKey[] = "Kuv\\KuvView\\Workspace";

struct Accelerator {
    const char* key;
    UINT id;
};

// The frame's accelerators (Tab is the page area's own, below).
const Accelerator kAccelerators[] = {
    {"F1", ID_HELP_TOPIC},         {"F6", ID_SWITCH_INTERFACE}, {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+Ins", ID_EDIT_COPY},    {"Shift+Del", ID_EDIT_CUT},  {"Ctrl+X", ID_EDIT_CUT},
    {"Ctrl+V", ID_EDIT_PASTE},     {"Shift+Ins", ID_EDIT_PASTE}, {"Ctrl+N", ID_FILE_NEW},
    {"Ctrl+O", ID_FILE_OPEN},      {"Ctrl+S", ID_SAVE},         {"Ctrl+T", ID_ALIGN_LEFT},
    {"Ctrl+G", ID_ALIGN_CENTER},   {"Ctrl+B", ID_ALIGN_RIGHT},  {"Ctrl+U", ID_ALIGN_TOP},
    {"Ctrl+J", ID_ALIGN_MIDDLE},   {"Ctrl+M", ID_ALIGN_BOTTOM}, {"Ctrl+I", ID_SAME_WIDTH},
    {"Ctrl+K", ID_SAME_HEIGHT},    {"F5", ID_RUN_STOP},
};

// A look: the Qt style and the palette's window, button and highlight colours.
struct Look {
    int id;
    const char* style;
    QRgb window, button, highlight, text;
};

const Look kLooks[] = {
    {210, "Fusion", 0xffdfe9f5, 0xffeef3fa, 0xff3399ff, 0xff1e1e1e},   // Windows 7
    {211, "Fusion", 0xfff0f0f0, 0xfff7f7f7, 0xff316ac5, 0xff000000},   // Office XP
    {212, "Windows", 0xffd4d0c8, 0xffd4d0c8, 0xff0a246a, 0xff000000},  // native Windows
    {213, "Fusion", 0xffc4daf8, 0xffdde9fb, 0xff3b6fb6, 0xff000000},   // Office 2003
    {214, "Fusion", 0xffebe9ed, 0xfff5f4f6, 0xff4b6ea9, 0xff000000},   // Visual Studio 2005
    {215, "Fusion", 0xffbfdbff, 0xffdae6f4, 0xff3d7bce, 0xff15428b},   // Office 2007 blue
    {216, "Fusion", 0xff535353, 0xff6a6a6a, 0xffe3a21a, 0xfff0f0f0},   // Office 2007 black
    {217, "Fusion", 0xffd0d4dd, 0xffe6e9ee, 0xff5d6b84, 0xff1e1e1e},   // Office 2007 silver
    {218, "Fusion", 0xffc6e3e8, 0xffe0f0f2, 0xff3a8f9c, 0xff1e1e1e},   // Office 2007 aqua
};

// The accelerators once more, by virtual key, for keys that reach a widget of the
// frame untranslated: the frame was not the active window when the key came (an X
// server without a window manager gives it to the window under the pointer), or the
// keyboard layout has no Latin letter on the key. A Windows frame translates those
// by virtual key too, whatever the layout.
class AcceleratorFilter final : public QObject {
public:
    struct Entry {
        WPARAM vk;
        Qt::KeyboardModifiers modifiers;
        UINT id;
        bool widgetOnly;         // works on one widget only (the page area's Tab), else on the frame
        QPointer<QWidget> on;
    };
    AcceleratorFilter(QMainWindow* main, HWND frame) : QObject(main), m_main(main), m_frame(frame) {}
    void add(const QString& key, UINT id, QWidget* only) {
        const QKeySequence sequence(key);
        if (sequence.isEmpty()) return;
        const QKeyCombination c = sequence[0];
        const QKeyEvent probe(QEvent::KeyPress, int(c.key()), c.keyboardModifiers());
        if (const WPARAM vk = virtualKeyFromKeyEvent(probe))
            m_entries.push_back({vk, significant(c.keyboardModifiers()), id, only != nullptr, only});
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !o->isWidgetType() || !m_main) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!belongsToFrame(w)) return false;
        // Tried once, on the widget the key goes to first (not again while it travels up).
        QWidget* first = QWidget::keyboardGrabber();
        if (!first) first = w->window()->focusWidget();
        if (!first) first = w->window();
        if (w != first) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const WPARAM vk = virtualKeyFromKeyEvent(*k);
        const Qt::KeyboardModifiers modifiers = significant(k->modifiers());
        for (const Entry& a : m_entries) {
            if (a.vk != vk || a.modifiers != modifiers || (a.widgetOnly && a.on != w)) continue;
            // A widget that keeps the key for itself (an edit's own Ctrl+C) gets it, as with the shortcuts.
            QKeyEvent ask(QEvent::ShortcutOverride, k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                          k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count());
            ask.ignore();
            QCoreApplication::sendEvent(w, &ask);
            if (ask.isAccepted()) return false;
            k->accept();
            if (IsWindow(m_frame)) SendMessage(m_frame, WM_COMMAND, a.id, 0);
            return true;
        }
        return false;
    }

private:
    static Qt::KeyboardModifiers significant(Qt::KeyboardModifiers m) {
        return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    }
    // The frame's window or a pane floating off it.
    bool belongsToFrame(const QWidget* w) const {
        const QWidget* top = w->window();
        if (top == m_main) return true;
        return top->windowType() == Qt::Tool && top->parentWidget() && top->parentWidget()->window() == m_main;
    }
    QPointer<QMainWindow> m_main;
    HWND m_frame;
    std::vector<Entry> m_entries;
};

const Look& lookOf(int id) {
    for (const Look& l : kLooks)
        if (l.id == id) return l;
    return kLooks[0];
}

} // namespace

// ---- ribbon and accelerators ---------------------------------------------------------------------

void CMainFrame::CreateRibbon() {
    if (!m_main || m_ribbon) return;
    const HWND frame = hwnd();
    Ribbon::Rules rules;
    rules.command = [frame](UINT id) {
        if (IsWindow(frame)) SendMessage(frame, WM_COMMAND, id, 0);
    };
    rules.enabled = [this](UINT id) { return IsCommandEnabled(id); };
    rules.checked = [this](UINT id) { return IsCommandChecked(id); };
    rules.editChanged = [this](UINT id, const QString& text) {
        if (id == ID_CX) m_common->m_compile.cxText = text;
        if (id == ID_CY) m_common->m_compile.cyText = text;
    };
    rules.recentFiles = [this] { return recentProjects(); };
    rules.openRecent = [this](const QString& path) {
        // Also over an open project, as the open message does, after the unsaved-changes question.
        if (!m_common->m_bRunning) OpenDocument(path);
    };
    m_ribbon = new Ribbon(FrameRibbonTable(), std::move(rules));
    m_main->setMenuWidget(m_ribbon);
    // The edits start as the ribbon shows them.
    m_common->m_compile.cxText = m_ribbon->editText(ID_CX);
    m_common->m_compile.cyText = m_ribbon->editText(ID_CY);
    m_ribbon->setImageIndex(ID_RUN_STOP, 6);
    createAccelerators();
}

void CMainFrame::createAccelerators() {
    const HWND frame = hwnd();
    auto* byKey = new AcceleratorFilter(m_main, frame);
    auto add = [&](QWidget* on, const QString& key, UINT id, Qt::ShortcutContext context) {
        auto* a = new QAction(on);
        a->setShortcut(QKeySequence(key));
        a->setShortcutContext(context);
        QObject::connect(a, &QAction::triggered, on, [frame, id] {
            if (IsWindow(frame)) SendMessage(frame, WM_COMMAND, id, 0);
        });
        on->addAction(a);
        byKey->add(key, id, context == Qt::WidgetShortcut ? on : nullptr);
    };
    for (const Accelerator& a : kAccelerators) add(m_main, QString::fromLatin1(a.key), a.id, Qt::WindowShortcut);
    // The run/stop key also ends a script that holds the window thread (kuv/window.h).
    std::vector<int> stopKeys;
    for (const Accelerator& a : kAccelerators)
        if (a.id == ID_RUN_STOP) stopKeys.push_back(int(QKeySequence(QString::fromLatin1(a.key))[0].key()));
    setStopKeys(stopKeys);
    // Tab switches pages only from the page area, so that edits keep their Tab.
    if (m_client && m_client->widget())
        add(m_client->widget(), QStringLiteral("Tab"), ID_NEXT_PAGE, Qt::WidgetShortcut);
    qApp->installEventFilter(byKey);
}

void CMainFrame::updateCommands() {
    if (!m_ribbon) return;
    const CompileParams& cp = m_common->m_compile;
    // The size edits mirror the project's options unless the user is typing in them.
    for (auto [id, text] : {std::pair{UINT(ID_CX), cp.cxText}, std::pair{UINT(ID_CY), cp.cyText}}) {
        QWidget* w = m_ribbon->widgetOf(id);
        if (w && !w->hasFocus() && m_ribbon->editText(id) != text) m_ribbon->setEditText(id, text);
    }
    m_ribbon->setImageIndex(ID_RUN_STOP, m_bCompileToExe ? 13 : 6);
    m_ribbon->updateStates();
}

// ---- panes ------------------------------------------------------------------------------------------

bool CMainFrame::CreateDockingWindows() {
    if (!m_main) return false;
    m_libraryPane = new CClassView(m_main);
    m_main->addDockWidget(Qt::LeftDockWidgetArea, m_libraryPane);
    m_projectPane = new CProjectView(m_main);
    m_main->addDockWidget(Qt::LeftDockWidgetArea, m_projectPane);
    m_projectPane->hide();
    m_watchPane = new CWatchView(m_main);
    m_watchPane->Attach(m_common.get());
    // Arrays are shown from the frame's copies of the last values.
    m_watchPane->setArraySource([this](std::int32_t index, std::int32_t contact) -> const std::vector<float>* {
        const auto it = m_watchArrays.find({index, contact});
        return it == m_watchArrays.end() ? nullptr : &it->second;
    });
    m_main->addDockWidget(Qt::LeftDockWidgetArea, m_watchPane);
    m_watchPane->hide();
    m_propertiesPane = new CPropertiesWnd(m_main);
    m_propertiesPane->Attach(m_common.get());
    m_propertiesPane->setDataServer(&m_flux);
    m_propertiesPane->setWatchPane(m_watchPane);
    // The active page when its design view is one; the page events 117/116/115 on the view of the mode.
    m_propertiesPane->hooks.activePage = [this]() -> std::int32_t {
        const std::int32_t page = m_common->PageOfWindow(m_activePage);
        if (page < 0 || !pageFrame(m_activePage)) return -1;
        return dynamic_cast<CKuvView2View*>(viewOf(m_common->m_pages[std::size_t(page)].design)) ? page : -1;
    };
    m_propertiesPane->hooks.pageApplied = [this](std::int32_t page, bool operate) {
        if (page < 0 || std::size_t(page) >= m_common->m_pages.size()) return;
        const PageInfo p = m_common->m_pages[std::size_t(page)];
        CBasic* v = viewOf(operate ? p.operate : p.design);
        if (!v) return;
        v->OnRenamePage(0, p.name);
        v->OnSetPageBackColor(0, 0, std::int32_t(p.backColor));
        v->OnSetPageHighlightColor(0, 0, std::int32_t(p.foreColor));
    };
    m_propertiesPane->hooks.blocksChanged = [this](std::int32_t page) {
        if (page < 0 || std::size_t(page) >= m_common->m_pages.size()) return;
        if (auto* design = dynamic_cast<CKuvView2View*>(viewOf(m_common->m_pages[std::size_t(page)].design))) design->Redraw();
    };
    m_propertiesPane->hooks.chooseFile = [this](const QString& initial, const QString&, const QString&) {
        const QString folder = initial.isEmpty() ? QString() : QFileInfo(initial).absolutePath();
        if (chooseFile) return chooseFile(false, QString(), folder);
        return QFileDialog::getOpenFileName(m_main, QString(), initial, QStringLiteral("All Files(*.*) (*)"));
    };
    // A row's context menu binds the shown component's property to a configuration parameter.
    m_propertiesPane->hooks.rowContextMenu = [this](std::int32_t row, const QPoint&) {
        const PropertyList* list = m_propertiesPane ? m_propertiesPane->list() : nullptr;
        if (!m_configDlg || !list || row < 0 || std::size_t(row) >= list->rows.size() || !list->progId.size()) return;
        const std::int32_t component = list->rows.front().ownerIndex;
        if (!m_common->isValidIndex(component)) return;
        m_configDlg->BindFromGrid(component, list->rows[std::size_t(row)].name, hwnd());
    };
    m_main->addDockWidget(Qt::RightDockWidgetArea, m_propertiesPane);
    m_main->tabifyDockWidget(m_libraryPane, m_projectPane);
    m_main->resizeDocks({m_libraryPane, m_propertiesPane}, {260, 340}, Qt::Horizontal);
    for (CFramePane* p : panes())
        QObject::connect(p, &QDockWidget::visibilityChanged, m_main, [this](bool) { updateCommands(); });
    const QByteArray state = Settings::instance().readBinary(QLatin1String(kWorkspaceKey), QStringLiteral("DockingState"));
    if (!state.isEmpty()) m_main->restoreState(state);
    return m_libraryPane && m_projectPane && m_watchPane && m_propertiesPane;
}

void CMainFrame::SaveDockingState() {
    if (!m_main || !m_libraryPane) return;
    Settings::instance().writeBinary(QLatin1String(kWorkspaceKey), QStringLiteral("DockingState"), m_main->saveState());
}

std::vector<CFramePane*> CMainFrame::panes() const {
    std::vector<CFramePane*> out;
    for (CFramePane* p : {static_cast<CFramePane*>(m_libraryPane), static_cast<CFramePane*>(m_propertiesPane),
                          static_cast<CFramePane*>(m_projectPane), static_cast<CFramePane*>(m_watchPane)})
        if (p) out.push_back(p);
    return out;
}

CFramePane* CMainFrame::paneOfCommand(UINT id) const {
    switch (id) {
    case ID_LIBRARY_PANE: return m_libraryPane;
    case ID_PROPERTIES_PANE: return m_propertiesPane;
    case ID_PROJECT_PANE: return m_projectPane;
    case ID_WATCH_PANE: return m_watchPane;
    default: return nullptr;
    }
}

void CMainFrame::TogglePane(CFramePane* pane) {
    if (!pane) return;
    if (pane->IsPaneVisible()) pane->HidePane();
    else pane->ShowPane();
}

void CMainFrame::RelayoutPanes(bool running) {
    // No page closes while the project runs: the tabs lose their close boxes.
    if (m_tabs) m_tabs->setTabsClosable(!running && !m_start.compiled);
    if (running) {
        if (m_ribbon && !m_ribbon->isMinimized()) m_ribbon->setMinimized(true);
        const CFramePane* order[4] = {m_libraryPane, m_propertiesPane, m_projectPane, m_watchPane};
        for (int i = 0; i < 4; ++i) m_paneWasVisible[std::size_t(i)] = order[i] && order[i]->IsPaneVisible();
        SaveDockingState();
        for (CFramePane* p : {static_cast<CFramePane*>(m_libraryPane), static_cast<CFramePane*>(m_propertiesPane),
                              static_cast<CFramePane*>(m_projectPane)})
            if (p) p->HidePane();
    } else {
        if (m_ribbon && m_ribbon->isMinimized()) m_ribbon->setMinimized(false);
        RestorePanes();
    }
    updateCommands();
}

void CMainFrame::RestorePanes() {
    CFramePane* order[4] = {m_libraryPane, m_propertiesPane, m_projectPane, m_watchPane};
    for (int i = 0; i < 4; ++i)
        if (order[i] && m_paneWasVisible[std::size_t(i)]) order[i]->ShowPane();
}

void CMainFrame::OnSelectionChanged(WPARAM index, LPARAM mode) {
    lastSelectionChange = {index, mode};
    if (m_start.compiled || !m_propertiesPane) return;
    const CCommon& c = *m_common;
    if (index >= c.m_components.size()) {
        m_propertiesPane->ShowPageProperties();
        return;
    }
    const ComponentInfo& r = c.m_components[index];
    if (!r.control && r.progId != QLatin1String("GroupBox")) return;
    if (mode == 0) {
        if (!m_propertiesPane->IsPaneVisible()) m_propertiesPane->ShowPane();
        m_propertiesPane->UpdateSelection();
    } else if (m_propertiesPane->IsPaneVisible()) {
        m_propertiesPane->UpdateSelection();
    }
}

// ---- looks ------------------------------------------------------------------------------------------

void CMainFrame::OnApplicationLook(UINT id) {
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) QApplication::setOverrideCursor(Qt::WaitCursor);
    m_applicationLook = int(id);
    installLook(int(id));
    Settings::instance().writeDword(QLatin1String(kAppKey), QStringLiteral("ApplicationLook"), id);
    if (app) QApplication::restoreOverrideCursor();
}

void CMainFrame::installLook(int id) {
    const Look& l = lookOf(id);
    m_installedLook = l.id;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QString style = QString::fromLatin1(l.style);
    if (QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) QApplication::setStyle(style);
    QPalette pal = QApplication::style()->standardPalette();
    pal.setColor(QPalette::Window, QColor::fromRgba(l.window));
    pal.setColor(QPalette::Button, QColor::fromRgba(l.button));
    pal.setColor(QPalette::Highlight, QColor::fromRgba(l.highlight));
    pal.setColor(QPalette::WindowText, QColor::fromRgba(l.text));
    pal.setColor(QPalette::ButtonText, QColor::fromRgba(l.text));
    if (qGray(l.window) < 128) {
        pal.setColor(QPalette::Base, QColor(0x3c, 0x3c, 0x3c));
        pal.setColor(QPalette::AlternateBase, QColor(0x45, 0x45, 0x45));
        pal.setColor(QPalette::Text, QColor::fromRgba(l.text));
        pal.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
        pal.setColor(QPalette::Dark, QColor(0xc8, 0xc8, 0xc8));
    }
    // Disabled texts halfway between the text and the window colour, so that a
    // disabled control reads as disabled in every look.
    const QColor text = QColor::fromRgba(l.text), window = QColor::fromRgba(l.window);
    const QColor disabled((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                          (text.blue() + window.blue()) / 2);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(pal);
}

} // namespace kuv
