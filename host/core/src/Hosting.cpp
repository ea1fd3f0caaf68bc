// Creating, notifying, ordering and deleting the hosted controls.
#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>
#include <hostcore/PropertyStore.h>

#include <kuv/protocol.h>
#include <kuv/registry.h>

#include <algorithm>
#include <unordered_map>

namespace kuv {

// Gives the record at index its control and returns 0, or -1 on failure. A failure leaves the
// record in the table without a control, so the callers still return its index. Exceptions thrown
// while the control is being made are turned into the same -1 and don't reach the caller.
std::int32_t CCommon::createControlFor(std::int32_t index, const CLSID& clsid, QString* error) {
    const HWND view = m_components[std::size_t(index)].view;
    // Child window ids run from KUV_FIRST_COMPONENT_ID to KUV_LAST_COMPONENT_ID, and index 0 takes
    // the first. The last index with an id of its own is therefore the difference of the two.
    if (index > KUV_LAST_COMPONENT_ID - KUV_FIRST_COMPONENT_ID) {
        if (error) *error = QStringLiteral("the project holds the largest number of components");
        return -1;
    }
    ComPtr<Control> control;
    HRESULT hr = E_FAIL;
    try {
        hr = CreateControl(clsid, WS_CHILD | WS_VISIBLE, QRect(0, 0, 0, 0), view, KUV_FIRST_COMPONENT_ID + index, this,
                           &control, error);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        hr = E_FAIL;
    } catch (...) {
        hr = E_FAIL;
    }
    if (FAILED(hr) || !control) return -1;
    m_components[std::size_t(index)].control = control;
    return 0;
}

// Recreates a component with a GUID and class supplied by the caller. A result of -1 for a bad
// view means that no record was added. When only the control fails, the index of the new record is
// returned, so a caller has to look at the record's control to tell the two outcomes apart.
std::int32_t CCommon::CreateLoadedComponent(HWND view, bool isOperatorView, const QString& progId,
                                            const Guid& instanceGuid, const CLSID& clsid, QString* error) {
    if (!view || !IsWindow(view)) return -1;
    ComponentInfo r;
    r.guid = instanceGuid;
    r.progId = progId;
    r.view = view;
    r.isOperatorView = isOperatorView;
    r.notOperator = !isOperatorView;
    const std::int32_t index = AppendComponent(std::move(r));
    if (createControlFor(index, clsid, error) != 0) return index;
    // A disabled child window takes no mouse or keyboard input; mouse messages go to the parent
    // view instead.
    EnableWindow(m_components[std::size_t(index)].control->hwnd(), false);
    services().OnComponentCreated(*this, index);
    return index;
}

// Creates the component described by m_pendingInsert. One that is present in both views needs two
// calls in a row: the operate half first with design 0, then the design half with design 1, which
// pairs itself with the record added just before it.
std::int32_t CCommon::CreateDroppedComponent(bool skipNotify, HWND view, std::int32_t x, std::int32_t y,
                                             std::int32_t design, std::int32_t scrollX, std::int32_t scrollY) {
    if (!view || !IsWindow(view)) return -1;
    QString progId;
    if (FAILED(ProgIDFromCLSID(m_pendingInsert.clsid, &progId))) return -1;
    ComponentInfo r;
    if (FAILED(CoCreateGuid(&r.guid))) return -1;
    ComPtr<Control> twin;
    std::int32_t twinIndex = -1;
    // The last record is taken as the other half, so nothing may be appended between the two
    // calls. Sharing its GUID, in place of the fresh one, is what lets twinOfLive match the
    // records later.
    if (m_pendingInsert.inOperate && design == 1 && !m_components.empty()) {
        twinIndex = std::int32_t(m_components.size()) - 1;
        twin = m_components.back().control;
        r.guid = m_components.back().guid;
    }
    r.progId = progId;
    r.view = view;
    r.isOperatorView = design == 0;
    r.notOperator = design != 0;
    // A new control's window is created on top: its stacking order says the same.
    for (std::size_t i = 0; i < m_components.size(); ++i)
        if (isValidIndex(std::int32_t(i))) r.sortIndex = std::max(r.sortIndex, m_components[i].sortIndex + 1);
    const std::int32_t index = AppendComponent(std::move(r));
    if (createControlFor(index, m_pendingInsert.clsid, nullptr) != 0) return index;
    Control* c = m_components[std::size_t(index)].control.get();
    EnableWindow(c->hwnd(), false);
    if (twin && IsLiveWindow(twin.get())) {
        // Each control is given the window handle of the other one, which needs both windows to
        // exist. That is why the pairing waits until the second control has been created.
        putProperty(c, DISPID_KUV_SECONDIDENT, std::int32_t(twin->hwnd()));
        putProperty(twin.get(), DISPID_KUV_SECONDIDENT, std::int32_t(c->hwnd()));
        // Both records name each other at once, so that a link completed before any view
        // switch is wired to both twins (all four pairs of controls).
        m_components[std::size_t(index)].twin = twin;
        m_components[std::size_t(twinIndex)].twin = m_components[std::size_t(index)].control;
    }
    // A view that belongs to no page gives colour -1, which NotifyComponent takes as no colour to
    // set.
    if (!skipNotify) {
        const std::int32_t page = PageOfView(view);
        const std::int32_t colour = page >= 0 ? std::int32_t(m_pages[std::size_t(page)].backColor) : -1;
        NotifyComponent(design, QStringLiteral("is_new"), index, x, y, std::int32_t(c->hwnd()), colour, scrollX, scrollY);
    }
    services().OnComponentCreated(*this, index);
    return index;
}

// Refreshes the record's caption from the control and asks the control for its contacts. Only the
// text "is_new" also places the control, sets its colour and hands it its identifier. The messages
// and property calls run component code, which could grow the table, so the record is looked up
// again by index after them, and the local reference keeps the control alive meanwhile.
void CCommon::NotifyComponent(std::int32_t design, const QString& text, std::int32_t index, std::int32_t x,
                              std::int32_t y, std::int32_t identifier, std::int32_t colour, std::int32_t scrollX,
                              std::int32_t scrollY) {
    if (index < 0 || std::size_t(index) >= m_components.size()) return;
    ComPtr<Control> control = m_components[std::size_t(index)].control;
    if (!IsLiveWindow(control.get())) return;
    const HWND hwnd = control->hwnd();
    {
        Variant caption;
        if (SUCCEEDED(getProperty(control.get(), DISPID_KUV_CAPTION, &caption)))
            m_components[std::size_t(index)].caption = caption.toString();
        ComponentInfo& r = m_components[std::size_t(index)];
        r.notOperator = !r.isOperatorView;
    }
    if (text == QLatin1String("is_new")) {
        ComponentInfo* r = &m_components[std::size_t(index)];
        const std::int32_t page = PageOfWindow(GetParent(r->view));
        if (page >= 0) {
            // The parent page decides which view this is, and may override the flag set at
            // creation. In the design view the scroll offset is added and y changes sign: a drop
            // at (30, 20) with scroll (100, 40) becomes (130, -60).
            if (m_pages[std::size_t(page)].design == r->view) {
                r->isOperatorView = false;
                x += scrollX;
                y = -(scrollY + y);
            } else {
                r->isOperatorView = true;
            }
        }
        m_bModified = true;
        if (colour != -1 && r->isOperatorView) {
            r->backColor = std::uint32_t(colour);
            SendMessage(hwnd, WM_KUV_SET_COLOR, WPARAM(std::uint32_t(colour)), 0);
            r = &m_components[std::size_t(index)];
        }
        // The colour message has run the control's own handler, so its window is checked once more
        // before it is used.
        if (IsLiveWindow(control.get())) {
            if (r->isOperatorView) {
                Variant w, h;
                getProperty(control.get(), DISPID_KUV_COMPWIDTH, &w);
                getProperty(control.get(), DISPID_KUV_COMPHEIGHT, &h);
                MoveWindow(hwnd, x, y, w.toInt(), h.toInt(), true);
                r = &m_components[std::size_t(index)];
                // The window is placed in visible coordinates, while main includes the scroll
                // offset. With x 30, scrollX 100 and a width of 80, the window starts at 30 and
                // main spans 130 to 210. The LEFTX and LEFTY properties get the visible position.
                r->main = {x + scrollX, y + scrollY, x + scrollX + w.toInt(), y + scrollY + h.toInt()};
                putProperty(control.get(), DISPID_KUV_LEFTX, x);
                putProperty(control.get(), DISPID_KUV_LEFTY, y);
            }
            // The control and the host must agree on the identifier, so both are told here.
            // CreateDroppedComponent passes the control's window handle.
            putProperty(control.get(), DISPID_KUV_UNIQUEIDENT, identifier);
            SetWindowIdentifier(index, identifier);
            PushChannelsIfSubscribed(hwnd);
        }
        r = &m_components[std::size_t(index)];
        // For the design view x and y were converted above, so the drop at (130, -60) gives a
        // block from (130, -60) to (192, -10). With a nonzero design the block is also the
        // component's main rectangle; otherwise main keeps the control's real size.
        r->block = {x, y, x + 62, y + 50};
        if (design != 0) r->main = r->block;
    }
    // Sent for every text, and last: SetContact places markers relative to main, so main has to be
    // set before contacts are announced.
    SendMessage(hwnd, WM_KUV_GET_CONTACTS, 0, 1);
}

// Refreshes a component only if it still lies in the given view. The zero coordinates and
// identifier are never applied, because a text other than "is_new" skips the placing branch.
void CCommon::UpdateComponent(std::int32_t index, HWND view, std::int32_t colour) {
    if (!isValidIndex(index) || m_components[std::size_t(index)].view != view) return;
    NotifyComponent(1, QStringLiteral("is_update"), index, 0, 0, 0, colour, 0, 0);
}

// The result tells whether the window is subscribed, not whether a list was sent: a subscriber
// whose window is gone, or is not a Control, still gives true.
bool CCommon::PushChannelsIfSubscribed(HWND wnd) {
    const bool found = std::any_of(m_channelSubscribers.begin(), m_channelSubscribers.end(),
                                   [wnd](const ChannelSubscriber& s) { return s.wnd == std::int32_t(wnd); });
    if (!found) return false;
    if (IsWindow(wnd)) {
        if (auto* control = dynamic_cast<Control*>(windowFromHandle(wnd))) services().SendChannelList(*this, control);
    }
    return true;
}

// A group has a record but no control. Its sortIndex is the table size before the append, so the
// sixth record gets 5. If no GUID can be made, the table stays unchanged and -1 is returned.
std::int32_t CCommon::InsertGroupRecord(HWND view) {
    ComponentInfo r;
    if (FAILED(CoCreateGuid(&r.guid))) return -1;
    r.progId = QStringLiteral("GroupBox");
    r.caption = LoadTranslatedString(IDS_GROUP);
    r.view = view;
    r.backColor = 0x3CDCDC;
    r.sortIndex = std::int32_t(m_components.size());
    return AppendComponent(std::move(r));
}

// Empties the record instead of erasing it, because links and the selection refer to components by
// index, and erasing would shift the later ones. The services are told first, while the record is
// still complete.
void CCommon::DeleteComponent(std::int32_t index) {
    if (index < 0 || std::size_t(index) >= m_components.size()) return;
    services().OnComponentDeleted(*this, index);
    ComponentInfo& r = m_components[std::size_t(index)];
    const Guid guid = r.guid;
    // The handle and the GUID are copied now, since RemoveLinksOf needs them after the window is
    // destroyed and the record is cleared.
    std::int32_t wnd = r.wnd;
    if (r.control) {
        Control* c = r.control.get();
        if (!wnd) wnd = std::int32_t(c->hwnd());
        // Another record's twin is a counted reference to this control. Left in place, it would
        // keep the object alive and offer it for new links.
        for (ComponentInfo& o : m_components)
            if (o.twin.get() == c) o.twin.reset();
        c->Advise(nullptr, 0);
        if (IsWindow(c->hwnd())) DestroyWindow(c->hwnd());
    }
    // Looked up again because destroying the window runs handlers that could have changed the
    // table.
    ComponentInfo& rec = m_components[std::size_t(index)];
    rec.control.reset();
    rec.twin.reset();
    rec.guid = Guid();
    rec.preserved.reset();
    rec.selected = false;
    RemoveLinksOf(wnd, guid);
}

// Deletes each selected component together with its twin in the other view. It walks a copy, so
// changes to m_selection during the deletions don't disturb the loop.
void CCommon::DeleteSelection() {
    const std::vector<std::uint32_t> selected = m_selection;
    for (std::uint32_t i : selected) {
        if (i >= m_components.size()) continue;
        // The twin has to be found before the first deletion, which clears the GUID that the two
        // records share.
        const std::int32_t twin = FindTwinComponent(std::int32_t(i));
        DeleteComponent(std::int32_t(i));
        if (twin >= 0) DeleteComponent(twin);
    }
    ClearSelection();
    m_bModified = true;
}

// Calls the post-run method of those controls outside the operate view whose QUEONRUN property
// equals pass; a caller gets an ordering by running the passes one after another. The loop goes by
// index and reads the size again each time, so a call may add records.
void CCommon::PostRunPass(std::int32_t pass) {
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        ComPtr<Control> c = m_components[i].control;
        if (!IsLiveWindow(c.get()) || !GetParent(c->hwnd()) || m_components[i].isOperatorView) continue;
        Variant q;
        if (FAILED(getProperty(c.get(), DISPID_KUV_QUEONRUN, &q)) || q.toInt() != pass) continue;
        try {
            // An exception from one component is swallowed here so that the remaining ones still
            // get their call.
            callMethod(c.get(), DISPID_KUV_POSTRUNFROMSCADA, nullptr, std::int32_t(0));
        } catch (...) {
        }
    }
}

// Runs the initialization components before the subscribers get their channel lists. SendMessage
// returns only after the handler has finished, so each component is initialized and switched into
// run mode and out again before the next one begins.
void CCommon::StartInitializationComponents() {
    const std::int32_t instance = services().DataServerInstance();
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_components[i].progId != QLatin1String("Kuv.Initialization.1")) continue;
        ComPtr<Control> c = m_components[i].control;
        if (!IsLiveWindow(c.get())) continue;
        SendMessage(c->hwnd(), WM_KUV_INITIALIZE, 0, 0);
        SendMessage(c->hwnd(), WM_KUV_RUN_MODE, 1, instance);
        SendMessage(c->hwnd(), WM_KUV_RUN_MODE, 0, instance);
    }
    // Copied because sending a list runs other code, which could change the subscriptions during
    // the loop.
    const std::vector<ChannelSubscriber> subscribers = m_channelSubscribers;
    for (const ChannelSubscriber& s : subscribers) {
        if (!IsWindow(HWND(s.wnd))) continue;
        if (auto* control = dynamic_cast<Control*>(windowFromHandle(HWND(s.wnd))))
            services().SendChannelList(*this, control);
    }
}

// Puts the controls back into their saved stacking order, then numbers the operate ones without
// gaps.
void CCommon::RestoreZOrder() {
    struct Entry {
        std::int32_t key;
        std::int32_t index;
    };
    std::vector<Entry> order;
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (!isValidIndex(std::int32_t(i))) continue;
        const ComponentInfo& r = m_components[i];
        // Controls outside the operate view all get key 0. The stable sort then leaves them in
        // table order, as it does with operate controls that have equal numbers.
        order.push_back({r.isOperatorView ? r.sortIndex : 0, std::int32_t(i)});
    }
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // A view whose topmost children are already these controls in this order keeps its
    // stacking: raising each control moves it in its parent's list, quadratic on a long page.
    std::unordered_map<HWND, std::vector<HWND>> byView;
    for (const Entry& e : order) {
        const ComponentInfo& r = m_components[std::size_t(e.index)];
        byView[r.view].push_back(r.control->hwnd());
    }
    std::unordered_map<HWND, bool> stacked;
    // Raising A, B and C in turn leaves C on top, so the wanted list runs bottom to top while the
    // children run top first. Hence the reversed comparison: the view is already in order when its
    // children begin C, B, A.
    for (const auto& [view, wanted] : byView) {
        const std::vector<HWND> children = GetChildWindows(view);    // top first
        stacked[view] = children.size() >= wanted.size() &&
                        std::equal(wanted.rbegin(), wanted.rend(), children.begin());
    }
    // Only the operate controls are stacked: they are renumbered in stacking order, so
    // that reading a saved project gives the same numbers again.
    std::int32_t position = 0;
    // Each control goes to the top in ascending order, so the one with the highest key ends up
    // uppermost. Saved numbers 3, 7 and 9 become 0, 1 and 2; the count runs on across all views.
    for (const Entry& e : order) {
        ComponentInfo& r = m_components[std::size_t(e.index)];
        if (!stacked[r.view])
            SetWindowPos(r.control->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (r.isOperatorView) r.sortIndex = position++;
    }
}

// Replaces the selection with the components from index first onwards that lie in the active view,
// which leaves out twins pasted into the other view. A negative first counts as 0. Without an
// active page the old selection is kept.
void CCommon::SelectPastedComponents(std::int32_t first) {
    const std::int32_t page = PageOfWindow(m_lastActivePage);
    if (page < 0) return;
    for (std::uint32_t i : m_selection)
        if (i < m_components.size()) m_components[i].selected = false;
    m_selection.clear();
    const HWND active = m_pages[std::size_t(page)].activeView();
    for (std::size_t i = std::size_t(std::max(first, 0)); i < m_components.size(); ++i) {
        if (!isValidIndex(std::int32_t(i)) || m_components[i].view != active) continue;
        m_selection.push_back(std::uint32_t(i));
        m_components[i].selected = true;
    }
}

// CollectPairs has to run first, since the transfer works with what the store has gathered for
// this view.
void CCommon::TransferTwinProperties(HWND view) {
    CPropertyStore store(*this);
    store.CollectPairs(view);
    store.TransferProperties(view);
}

void CCommon::SaveInterfaceState() {
    // Walks a copy of the pages, as the transfer could run component code that changes m_pages.
    for (const PageInfo& p : std::vector<PageInfo>(m_pages)) TransferTwinProperties(p.activeView());
}

} // namespace kuv
