// The frame's part of the OPC DA client: the client and the OPC browser, the
// run start and stop of the client, the delivery of DA values to the tag pins
// and the commands of the browser.
#include "MainFrame.h"

#include "OpcDaClient.h"
#include "OpcDaDialogs.h"

#include <QMainWindow>

namespace kuv {

namespace {

constexpr char kTagPin[] = "Kuv.OPCInput.1";

} // namespace

void CMainFrame::CreateOpcDa() {
    if (m_opcDa) return;
    COpcDaClient::Services services;
    services.post = [this](std::int32_t h, std::int32_t g, std::int32_t i) { QueueOpcDaValue(h, g, i); };
    services.log = [this](std::int32_t kind, std::uint32_t code, const QString& text) { AddLogMessage(kind, code, text); };
    const HWND frame = hwnd();
    services.wake = [frame] { PostMessage(frame, WM_KUV_OPC_DA_VALUE, 0, 0); };
    m_opcDa = std::make_unique<COpcDaClient>(m_opcHosts, std::move(services));
    // The browser belongs to the editor's face (a compiled start has none); a window of its
    // own, which the frame, not Qt, owns.
    if (m_main && !m_start.compiled) m_opcTagsDlg = std::make_unique<COPCTagsTreeListDlg>(*this, *m_opcDa);
}

void CMainFrame::StopOpcDaThreads() {
    if (m_opcDa) m_opcDa->StopOpcDaThreads();
}

void CMainFrame::StartOpcDa() {
    CCommon& c = *m_common;
    if (!m_opcDa) CreateOpcDa();
    std::vector<OpcDaSource> sources;
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        Control* w = c.GetLiveComponentWnd(std::int32_t(i));
        if (!w || c.m_components[i].progId != QLatin1String(kTagPin)) continue;
        Variant host, server, tag, autoUpdate;
        getProperty(w, 12, &host);
        getProperty(w, 10, &server);
        getProperty(w, 9, &tag);
        getProperty(w, 16, &autoUpdate);
        sources.push_back({w->hwnd(), host.toString(), server.toString(), tag.toString(), autoUpdate.toBool()});
    }
    m_opcDa->OpcDaCollectThread(sources);
    m_opcDa->setRunning(true);
}

void CMainFrame::PauseOpcDa() {
    // The workers go on (data changes still arrive); checks and writes wait for the next run.
    if (m_opcDa) m_opcDa->setRunning(false);
}

void CMainFrame::ShutdownOpcDa() {
    if (m_opcTagsDlg) {
        m_opcTagsDlg->Clear();
        m_opcTagsDlg->hide();
    }
    if (m_opcDa) {
        m_opcDa->setRunning(false);
        m_opcDa->Shutdown();
    } else {
        m_opcHosts.clear();
    }
    std::lock_guard lock(m_opcDaLock);
    m_opcDaQueue.clear();
}

void CMainFrame::ShowOpcTagsDialog() {
    if (!m_opcTagsDlg) return;
    m_opcTagsDlg->show();
    m_opcTagsDlg->raise();
}

// ---- delivery ---------------------------------------------------------------------------------------------------

void CMainFrame::QueueOpcDaValue(std::int32_t host, std::int32_t group, std::int32_t item) {
    {
        std::lock_guard lock(m_opcDaLock);
        m_opcDaQueue.push_back({host, group, item});
    }
    PostMessage(hwnd(), WM_KUV_OPC_DA_VALUE, 0, 0);
}

LRESULT CMainFrame::OnOpcDaMessage() {
    if (m_opcDa) m_opcDa->FlushLog();
    std::vector<std::array<std::int32_t, 3>> queue;
    {
        std::lock_guard lock(m_opcDaLock);
        queue.swap(m_opcDaQueue);
    }
    for (const auto& [h, g, i] : queue) OnOpcDaValue(h, g, i);
    return 0;
}

void CMainFrame::OnOpcDaValue(std::int32_t h, std::int32_t g, std::int32_t i) {
    if (h < 0 || std::size_t(h) >= m_opcHosts.size()) return;
    OpcServerInfo& host = *m_opcHosts[std::size_t(h)];
    Variant value;
    std::uint16_t quality = 0;
    std::vector<OpcItemOwner> owners;
    {
        std::lock_guard lock(host.lock);
        if (g < 0 || std::size_t(g) >= host.groups.size()) return;
        OpcGroupInfo& group = *host.groups[std::size_t(g)];
        if (i < 0 || std::size_t(i) >= group.items.size()) return;
        OpcItemInfo& item = *group.items[std::size_t(i)];
        value = item.value;
        quality = item.quality;
        for (std::size_t o = 0; o < item.ownerCount(); ++o) owners.push_back(item.owner(o));
    }
    const bool good = (quality & 0xC0) == 0xC0;
    for (const OpcItemOwner& owner : owners) {
        if (!owner.componentWindow || (!good && !owner.lastSource)) continue;
        // A hosted control of this program whose window still exists.
        ComPtr<Control> c(dynamic_cast<Control*>(windowFromHandle(owner.componentWindow)));
        if (!c) continue;
        Variant tag, server;
        getProperty(c.get(), 9, &tag);
        getProperty(c.get(), 10, &server);
        if (tag.toString().isEmpty() || server.toString().isEmpty()) continue;
        if (OpcDaEarlierDelivered(m_opcHosts, owner)) continue;
        Variant copy = value;
        callMethod(c.get(), 15, nullptr, &copy, std::uint8_t(quality & 0xFF));
        // Marked only once the value reached the component.
        std::lock_guard lock(host.lock);
        if (std::size_t(g) < host.groups.size() && std::size_t(i) < host.groups[std::size_t(g)]->items.size())
            if (OpcItemOwner* o = host.groups[std::size_t(g)]->items[std::size_t(i)]->ownerOf(owner.componentWindow))
                o->delivered = 1;
    }
}

} // namespace kuv
