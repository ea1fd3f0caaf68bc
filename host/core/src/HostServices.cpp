#include <hostcore/HostServices.h>

#include <hostcore/Common.h>

#include <Logpane.h>
#include <kuv/eventlog.h>
#include <kuv/msgbox.h>

#include <QCoreApplication>
#include <QThread>

namespace kuv {

namespace {
// A page window that makes its widget only when it is needed.
struct PageWindow : Window {
    PageWindow() { makeFaceOnDemand(); }
};
} // namespace

struct HostServices::PageWindows {
    PageWindow frame;
    PageWindow design;
    PageWindow operate;
};

HostServices::HostServices() = default;

HostServices::~HostServices() { setLog(nullptr); }

void HostServices::AddLogMessage(std::int32_t kind, std::uint32_t code, const QString& text) {
    if (m_log) m_log->AddMessage(kind, code, text);
}

void HostServices::setLog(CDLogpane* log) {
    m_log = log;
    if (!log) {
        clearUserReportReceiver(this);
        m_alive.reset();
        return;
    }
    m_alive = std::make_shared<int>(0);
    setUserReportReceiver(this, [this, alive = std::weak_ptr<int>(m_alive)](WORD type, const QString& line) {
        // The pane's kinds: 1 error, 2 warning, 4 information.
        const std::int32_t kind = type == EVENTLOG_ERROR_TYPE ? 1 : type == EVENTLOG_WARNING_TYPE ? 2 : 4;
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(app, [this, alive, kind, line] {
                if (alive.lock()) AddLogMessage(kind, KUV_EVENT_ERROR_CODE, line);
            }, Qt::QueuedConnection);
            return;
        }
        AddLogMessage(kind, KUV_EVENT_ERROR_CODE, line);
    });
}

int HostServices::ShowMessage(const QString& text, const QString& caption, std::uint32_t type) {
    return messageBox(nullptr, text, caption, type);
}

int HostServices::NewHiddenPage(CCommon& common, const QString& name) {
    auto w = std::make_unique<PageWindows>();
    if (!w->frame.create(0, QRect(0, 0, 800, 600), 0, 0, name)) return -1;
    if (!w->design.create(w->frame.hwnd(), QRect(0, 0, 800, 600), WS_CHILD | WS_VISIBLE, 1)) return -1;
    if (!w->operate.create(w->frame.hwnd(), QRect(0, 0, 800, 600), WS_CHILD, 2)) return -1;
    PageInfo p;
    p.frame = w->frame.hwnd();
    p.design = w->design.hwnd();
    p.operate = w->operate.hwnd();
    p.name = name;
    common.m_pages.push_back(p);
    common.m_lastActivePage = p.frame;
    m_pageWindows.push_back(std::move(w));
    return int(common.m_pages.size()) - 1;
}

void HostServices::ClosePage(CCommon& common, int page) {
    if (page < 0 || std::size_t(page) >= common.m_pages.size()) return;
    const HWND frame = common.m_pages[std::size_t(page)].frame;
    for (auto it = m_pageWindows.begin(); it != m_pageWindows.end(); ++it) {
        if ((*it)->frame.hwnd() == frame) {
            m_pageWindows.erase(it);
            return;
        }
    }
}

void HostServices::ShowPage(CCommon& common, int page) {
    if (page >= 0 && std::size_t(page) < common.m_pages.size()) ShowWindow(common.m_pages[std::size_t(page)].frame, SW_SHOW);
}

QPoint HostServices::ScrollPosition(HWND) const { return {}; }
void HostServices::ShowProgress(bool, const QString&) {}
void HostServices::SetProgressRange(int) {}
void HostServices::SetProgressPosition(int) {}
bool HostServices::IsIgnored(const QString&) const { return false; }
void HostServices::SendChannelList(CCommon&, Control*) {}
void HostServices::AddToWatch(CCommon&, int, int) {}
void HostServices::ShowWatchPane(CCommon&) {}
void HostServices::OnComponentCreated(CCommon&, int) {}
void HostServices::OnComponentDeleted(CCommon&, int) {}
void HostServices::ReadLibraryBlocks(CCommon&) {}
void HostServices::AddLibraryComponent(const LibraryComponentInfo&, std::int32_t, std::int32_t) {}
void HostServices::OnProjectRead(CCommon&, bool) {}

} // namespace kuv
