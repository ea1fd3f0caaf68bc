#include <hostcore/Common.h>

#include <kuv/protocol.h>

#include <QDir>
#include <QFile>

namespace kuv {

CCommon::CCommon(HostServices* services) { setServices(services); }

CCommon::~CCommon() {
    for (ComponentInfo& r : m_components) {
        r.twin.reset();
        if (!r.control) continue;
        r.control->Advise(nullptr, 0);
        if (IsWindow(r.control->hwnd())) DestroyWindow(r.control->hwnd());
        r.control.reset();
    }
    m_components.clear();
}

void CCommon::setServices(HostServices* services) {
    if (services) {
        m_services = services;
        return;
    }
    if (!m_ownServices) m_ownServices = std::make_unique<HostServices>();
    m_services = m_ownServices.get();
}

bool CCommon::isValidIndex(std::int32_t index) const {
    return index >= 0 && std::size_t(index) < m_components.size() && IsLiveWindow(m_components[std::size_t(index)].control.get());
}

Control* CCommon::GetLiveComponentWnd(std::int32_t index) const {
    return isValidIndex(index) ? m_components[std::size_t(index)].control.get() : nullptr;
}

std::int32_t CCommon::AppendComponent(ComponentInfo record) {
    // 65535 is the lookups' answer for no component: that index stays an empty record.
    if (m_components.size() == std::size_t(kNoComponent)) m_components.emplace_back();
    m_components.push_back(std::move(record));
    const std::int32_t index = std::int32_t(m_components.size()) - 1;
    indexRecord(index);
    return index;
}

void CCommon::SetWindowIdentifier(std::int32_t index, std::int32_t wnd) {
    if (index < 0 || std::size_t(index) >= m_components.size()) return;
    m_components[std::size_t(index)].wnd = wnd;
    indexRecord(index);
}

void CCommon::indexRecord(std::int32_t index) {
    const ComponentInfo& r = m_components[std::size_t(index)];
    if (r.wnd != 0) {
        auto it = m_byWnd.find(r.wnd);
        if (it == m_byWnd.end() || it->second > index || m_components.size() <= std::size_t(it->second) ||
            m_components[std::size_t(it->second)].wnd != r.wnd)
            m_byWnd[r.wnd] = index;
    }
}

void CCommon::placeGuid(const Guid& guid, std::int32_t index) const {
    m_guidSlots.reserve(m_guidSlots.takenCount() + 1, [](const GuidSlot& s) { return std::hash<Guid>()(s.guid); });
    GuidSlot* slot = m_guidSlots.find(std::hash<Guid>()(guid), [&](const GuidSlot& s) { return s.guid == guid; });
    if (!slot->taken()) {
        *slot = GuidSlot{guid, index, index};
        m_guidSlots.took();
        return;
    }
    m_guidNext[std::size_t(slot->last)] = index;
    slot->last = index;
}

std::int32_t CCommon::guidFirst(const Guid& guid) const {
    if (m_guidIndexed > m_components.size()) {
        // The table was emptied behind the index's back: start again.
        m_guidSlots.clear();
        m_guidNext.clear();
        m_guidIndexed = 0;
    }
    for (; m_guidIndexed < m_components.size(); ++m_guidIndexed) {
        m_guidNext.push_back(-1);
        placeGuid(m_components[m_guidIndexed].guid, std::int32_t(m_guidIndexed));
    }
    const GuidSlot* slot = m_guidSlots.find(std::hash<Guid>()(guid), [&](const GuidSlot& s) { return s.guid == guid; });
    return slot && slot->taken() ? slot->first : -1;
}

std::vector<std::int32_t> CCommon::FindByGuid(const Guid& guid) const {
    std::vector<std::int32_t> out;
    forEachByGuid(guid, [&](std::int32_t i) { out.push_back(i); });
    return out;
}

std::int32_t CCommon::FindTwinComponent(std::int32_t index) const {
    return isValidIndex(index) ? twinOfLive(index) : -1;
}

std::int32_t CCommon::twinOfLive(std::int32_t index) const {
    const ComponentInfo& r = m_components[std::size_t(index)];
    const std::int32_t first = guidFirst(r.guid);
    // Only the record itself was indexed under its GUID: no twin, whatever the page.
    if (first < 0 || (first == index && m_guidNext[std::size_t(first)] < 0)) return -1;
    // The twin lives in the other view of the same page (a GUID on another page is another component).
    const std::int32_t page = PageOfView(r.view);
    const HWND otherView = page < 0 ? HWND(0)
                           : m_pages[std::size_t(page)].design == r.view ? m_pages[std::size_t(page)].operate
                                                                          : m_pages[std::size_t(page)].design;
    // The latest record that qualifies.
    std::int32_t twin = -1;
    for (std::int32_t i = first; i >= 0; i = m_guidNext[std::size_t(i)]) {
        if (i == index || std::size_t(i) >= m_components.size()) continue;
        const ComponentInfo& o = m_components[std::size_t(i)];
        if (o.guid != r.guid || (page >= 0 && o.view != otherView)) continue;
        if (o.isOperatorView != r.isOperatorView && o.progId == r.progId && IsLiveWindow(o.control.get())) twin = i;
    }
    return twin;
}

std::int32_t CCommon::FindComponentByHwnd(std::int32_t ident) const {
    auto it = m_byWnd.find(ident);
    if (it != m_byWnd.end() && std::size_t(it->second) < m_components.size()) {
        const ComponentInfo& r = m_components[std::size_t(it->second)];
        if (r.wnd == ident && r.control) return it->second;
    }
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        const ComponentInfo& r = m_components[i];
        if (r.wnd == ident && r.control) {
            m_byWnd[ident] = std::int32_t(i);
            return std::int32_t(i);
        }
    }
    return kNoComponent;
}

std::int32_t CCommon::PageOfWindow(HWND wnd) const {
    if (!wnd) return -1;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const PageInfo& p = m_pages[i];
        if (p.frame == wnd || p.design == wnd || p.operate == wnd) return std::int32_t(i);
    }
    return -1;
}

std::int32_t CCommon::PageOfView(HWND view) const {
    if (!view) return -1;
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].design == view || m_pages[i].operate == view) return std::int32_t(i);
    return -1;
}

void CCommon::ClearSelection() {
    for (std::uint32_t i : m_selection)
        if (i < m_components.size()) m_components[i].selected = false;
    m_selection.clear();
    for (std::uint32_t i : m_selectedLinks)
        if (i < m_links.size()) m_links[i].selected = false;
    m_selectedLinks.clear();
    if (m_mainFrame) PostMessage(m_mainFrame, WM_KUV_SELECTION_CHANGED, WPARAM(-1), 0);
}

void CCommon::BeginDrag(std::int32_t x, std::int32_t y, HWND view, bool useMainRectangle) {
    m_bPressOnSelection = false;
    const QPoint scroll = services().ScrollPosition(view);
    bool hit = false;
    for (std::size_t pos = 0; pos < m_selection.size(); ++pos) {
        const std::uint32_t i = m_selection[pos];
        if (i >= m_components.size() || !m_components[i].control) continue;
        ComponentInfo& r = m_components[i];
        const HostRect R = (useMainRectangle ? r.main : r.block).moved(-scroll.x(), -scroll.y());
        r.dragOffsets[0] = x - R.left;
        r.dragOffsets[1] = y - R.top;
        r.dragOffsets[4] = R.right - x;
        r.dragOffsets[5] = R.bottom - y;
        r.drag = R;
        if (R.inflated(10).contains(x, y)) {
            m_bPressOnSelection = true;
            m_nPrimary = std::int32_t(pos);
            hit = true;
        }
    }
    if (!hit) m_nPrimary = kNoComponent;
}

void CCommon::SetLinkColor() {
    if (m_currentLink < 0 || std::size_t(m_currentLink) >= m_links.size()) return;
    LinkInfo& link = m_links[std::size_t(m_currentLink)];
    const std::int32_t a = m_firstContactType, b = m_secondContactType;
    const bool aAll = a == 11 || a == 12, bAll = b == 11 || b == 12;
    link.linkColor = PinTypeLinkColor(aAll && !bAll ? b : a);
    if (a == 19 || a == 20 || b == 19 || b == 20) {
        link.isVertical = true;
        link.linkColor = 0x098AFF;
    }
}

std::int32_t CCommon::AppendLink(LinkInfo link) {
    // 65535 stands for no link: that index stays an empty record.
    if (m_links.size() == std::size_t(kNoLink)) m_links.emplace_back();
    m_links.push_back(std::move(link));
    return std::int32_t(m_links.size()) - 1;
}

std::int32_t CCommon::AddLink() {
    m_currentLink = AppendLink(LinkInfo());
    return m_currentLink;
}

// ---- events ---------------------------------------------------------------------------------

void CCommon::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    using Map = EventSinkMap<CCommon>;
    constexpr std::int32_t first = KUV_FIRST_COMPONENT_ID, last = KUV_LAST_COMPONENT_ID;
    static const Map design = {
        onEventRange<&CCommon::OnGetComponentDispatch>(EVENT_KUV_GET_DISPATCH, first, last),
        onEventRange<&CCommon::OnConnectToServer>(EVENT_KUV_CONNECT_TO_SERVER, first, last),
        onEventRange<&CCommon::OnDeclareContact>(EVENT_KUV_CONTACT_PIN_INFORMATION, first, last),
    };
    static const Map operate = {
        onEventRange<&CCommon::OnQueryOperateMode>(EVENT_KUV_DEFINE_VIEW, first, last),
        onEventRange<&CCommon::OnGetComponentDispatch>(EVENT_KUV_GET_DISPATCH, first, last),
        onEventRange<&CCommon::OnConnectToServer>(EVENT_KUV_CONNECT_TO_SERVER, first, last),
    };
    const std::int32_t index = sourceId - first;
    const bool operateView =
        index >= 0 && std::size_t(index) < m_components.size() && m_components[std::size_t(index)].isOperatorView;
    // A contact announcement of the usual types (every block sends a few at load) goes
    // straight to its handler; others are converted through the table.
    if (id == EVENT_KUV_CONTACT_PIN_INFORMATION && !operateView && sourceId >= first && sourceId <= last &&
        declareContactDirectly(sourceId, params))
        return;
    if ((operateView ? operate : design).dispatch(this, sourceId, id, params)) return;
    if (m_forward) m_forward->OnEvent(sourceId, id, params);
}

bool CCommon::declareContactDirectly(std::int32_t sourceId, const DispParams& p) {
    static constexpr VARTYPE kTypes[] = {VT_I4, VT_I4, VT_BSTR, VT_BSTR, VT_R4, VT_R4, VT_I4, VT_I4, VT_I4, VT_BOOL, VT_BOOL};
    if (p.count != std::size(kTypes)) return false;
    for (unsigned i = 0; i < p.count; ++i)
        if (p.args[i].vt() != kTypes[i]) return false;
    const Variant* a = p.args;
    OnDeclareContact(sourceId, a[0].i4(), a[1].i4(), a[2].bstr(), a[3].bstr(), a[4].r4(), a[5].r4(), a[6].i4(), a[7].i4(),
                     a[8].i4(), a[9].boolVal() != 0, a[10].boolVal() != 0);
    return true;
}

void CCommon::OnQueryOperateMode(std::int32_t, std::int32_t* result) {
    if (result) *result = 1;
}

void CCommon::OnGetComponentDispatch(std::int32_t, std::int32_t wnd, ComPtr<IDispatch>* dispatch, QString* caption) {
    Control* c = GetLiveComponentWnd(FindComponentByHwnd(wnd));
    if (!c) return;
    Variant d, text;
    if (dispatch && SUCCEEDED(getProperty(c, DISPID_KUV_MEDISPATCH, &d)) && d.vt() == VT_DISPATCH)
        *dispatch = ComPtr<IDispatch>(d.dispatch());
    if (caption && SUCCEEDED(getProperty(c, DISPID_KUV_CAPTION, &text))) *caption = text.toString();
}

void CCommon::OnConnectToServer(std::int32_t, std::int32_t mode, std::int32_t value) {
    if (mode == 1) m_channelSubscribers.push_back({value, 0});
    else if (mode == 0)
        std::erase_if(m_channelSubscribers, [value](const ChannelSubscriber& s) { return s.wnd == value; });
}

void CCommon::OnDeclareContact(std::int32_t, std::int32_t identifier, std::int32_t number, const QString& name,
                               const QString& description, float x, float y, std::int32_t kind, std::int32_t type,
                               std::int32_t valueKind, bool flag1, bool flag2) {
    std::int32_t index = m_lastContactOwner;
    if (index < 0 || std::size_t(index) >= m_components.size() || m_components[std::size_t(index)].wnd != identifier ||
        !m_components[std::size_t(index)].control)
        index = FindComponentByHwnd(identifier);
    if (index == kNoComponent) return;
    m_lastContactOwner = index;
    m_components[std::size_t(index)].SetContact(number, name, description, x, y, kind, type, valueKind, flag1, flag2,
                                                m_bBulkUpdate);
}

// ---- project ------------------------------------------------------------------------------------

void CCommon::CloseProject() {
    m_bClosingWindows = true;
    for (ComponentInfo& r : m_components) {
        r.twin.reset();
        if (!r.control) continue;
        r.control->Advise(nullptr, 0);
        if (IsWindow(r.control->hwnd())) DestroyWindow(r.control->hwnd());
        r.control.reset();
    }
    m_components.clear();
    for (std::int32_t i = std::int32_t(m_pages.size()) - 1; i >= 0; --i) services().ClosePage(*this, i);
    m_pages.clear();
    m_links.clear();
    m_selection.clear();
    m_selectedLinks.clear();
    m_channelSubscribers.clear();
    m_invokeList.clear();
    m_configuration.clear();
    m_byWnd.clear();
    m_guidSlots.clear();
    m_guidNext.clear();
    m_guidIndexed = 0;
    m_linkSlots.clear();
    m_lastContactOwner = -1;
    m_currentLink = kNoLink;
    m_nPrimary = kNoComponent;
    m_lastActivePage = 0;
    m_bLinkDrawing = false;
    m_bModified = false;
    m_bClosingWindows = false;
}

QString CCommon::tempFolder() const {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
    const QString dir = base + QStringLiteral("/kuvview");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

} // namespace kuv
