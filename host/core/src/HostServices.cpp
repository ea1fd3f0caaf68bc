#include <hostcore/HostServices.h>

#include <hostcore/Common.h>

#include <Logpane.h>
#include <kuv/msgbox.h>

namespace kuv {

struct HostServices::PageWindows {
    Window frame;
    Window design;
    Window operate;
};

HostServices::HostServices() = default;

HostServices::~HostServices() = default;

void HostServices::AddLogMessage(std::int32_t kind, std::uint32_t code, const QString& text) {
    if (m_log) m_log->AddMessage(kind, code, text);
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
