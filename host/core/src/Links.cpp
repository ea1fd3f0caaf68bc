// Link wiring: the link table, connectionInfo on both ends, unwiring.
#include <hostcore/Common.h>

#include <kuv/protocol.h>

#include <algorithm>

namespace kuv {

// Mixes the two handles and contact numbers into one 64-bit value. Going through uint32 stops a
// negative number from spreading its sign into the upper half. With a = 1, b = 2 and both contacts
// 1, x is 0x20100020002 before the multiplication. Equal hashes do no harm, because look-ups
// compare the whole key.
std::size_t CCommon::LinkKeyHash::operator()(const LinkKey& k) const noexcept {
    std::uint64_t x = (std::uint64_t(std::uint32_t(k.a)) << 32) | std::uint32_t(k.b);
    x ^= (std::uint64_t(std::uint32_t(k.na)) << 17) ^ (std::uint64_t(std::uint32_t(k.nb)) << 41);
    return std::hash<std::uint64_t>()(x * 0x9E3779B97F4A7C15ull);
}

// Slots keep the key but not its hash, so growing the table has to work the hash out again.
void CCommon::growLinkSlots(std::size_t keys) {
    m_linkSlots.reserve(keys, [](const LinkSlot& s) { return LinkKeyHash()(s.key); });
}

// Enters a finished link into the look-up table. The key is copied from the record, so both ends
// must be final by now. Room is made first, because the search must end at a free slot; its test
// refuses every taken one, so an equal key gets a second slot.
void CCommon::indexLink(std::int32_t index) {
    const LinkInfo& l = m_links[std::size_t(index)];
    const LinkKey key{l.firstWnd, l.secondWnd, l.firstContNum, l.secondContNum};
    growLinkSlots(m_linkSlots.takenCount() + 1);
    *m_linkSlots.find(LinkKeyHash()(key), [](const LinkSlot&) { return false; }) = LinkSlot{key, index};
    m_linkSlots.took();
}

void CCommon::ReserveLinks(std::size_t more) {
    // Grown at least twofold, so that many small reads stay linear.
    const std::size_t need = m_links.size() + more + 1;   // and the empty record at 65535
    // With 90 links, capacity 100 and 20 more to come, need is 111 and the capacity becomes 200.
    if (need > m_links.capacity()) m_links.reserve(std::max(need, 2 * m_links.capacity()));
    growLinkSlots(m_linkSlots.takenCount() + more);
}

// Looks for another link with the same ends in the same direction; one drawn from b to a has a
// different key and is not found. The link being drawn, current, does not count as its own
// duplicate.
bool CCommon::isDuplicateLink(std::int32_t current, std::int32_t a, std::int32_t na, std::int32_t b,
                              std::int32_t nb) const {
    const LinkKey key{a, b, na, nb};
    const LinkSlot* slot = m_linkSlots.find(LinkKeyHash()(key), [&](const LinkSlot& s) {
        // A slot can outlive its link: removal blanks the record in m_links without touching the
        // slot. A matching key is therefore checked against the record itself.
        if (!(s.key == key) || s.index == current || std::size_t(s.index) >= m_links.size()) return false;
        const LinkInfo& l = m_links[std::size_t(s.index)];
        return l.firstWnd == a && l.secondWnd == b && l.firstContNum == na && l.secondContNum == nb;
    });
    // The search may also stop at a free slot, which means that nothing matched.
    return slot && slot->taken();
}

// Tells each control about the other, always passing the receiver's own handle and contact first.
// A missing or dead control gives 0 without any call, so callers may pass an absent twin. The
// result is -1 if the first call fails, in which case the second is not made, and -2 if the second
// fails.
std::int32_t CCommon::ConnectContacts(Control* first, std::int32_t firstContact, Control* second,
                                      std::int32_t secondContact) {
    if (!first || !second || !IsLiveWindow(first) || !IsLiveWindow(second)) return 0;
    const std::int32_t a = std::int32_t(first->hwnd()), b = std::int32_t(second->hwnd());
    try {
        if (FAILED(callMethod(first, DISPID_KUV_CONNECTIONINFO, nullptr, a, firstContact, b, secondContact))) return -1;
    } catch (...) {
        return -1;
    }
    try {
        if (FAILED(callMethod(second, DISPID_KUV_CONNECTIONINFO, nullptr, b, secondContact, a, firstContact))) return -2;
    } catch (...) {
        return -2;
    }
    return 0;
}

// Starts a link with only its first end filled in; EndLink completes the record at m_currentLink.
// An unknown contact is accepted and gives type 0.
std::int32_t CCommon::BeginLink(std::int32_t component, std::int32_t contact) {
    if (component == kNoComponent || !isValidIndex(component)) return -1;
    const ComponentInfo& r = m_components[std::size_t(component)];
    const std::int32_t index = AddLink();
    LinkInfo& link = m_links[std::size_t(index)];
    link.drawing = true;
    link.firstWnd = std::int32_t(r.control->hwnd());
    link.firstContNum = contact;
    link.firstIndex = component;
    if (const ContactInfo* c = r.contact(contact)) {
        link.firstKind = c->kind;
        m_firstContactType = c->type;
    } else {
        m_firstContactType = 0;
    }
    m_bLinkDrawing = true;
    return index;
}

// Returns the live control of the same component in the other view, or null. The index must be
// valid, as it is not checked here. A twin found through the GUID is stored in the record, so the
// search is not repeated while that control lives.
ComPtr<Control> CCommon::twinControl(std::int32_t index) {
    ComponentInfo& r = m_components[std::size_t(index)];
    if (IsLiveWindow(r.twin.get())) return r.twin;
    // Not known yet (a record that no view switch has paired): the same GUID in the other view of the page.
    const std::int32_t twin = twinOfLive(index);
    if (twin < 0) return {};
    ComPtr<Control> other = m_components[std::size_t(twin)].control;
    m_components[std::size_t(index)].twin = other;
    return other;
}

// Completes the link being drawn, or drops it if the same connection exists already. A return of
// false for bad arguments leaves the drawing state as it was; a duplicate ends the drawing.
bool CCommon::EndLink(std::int32_t first, std::int32_t second, std::int32_t secondContact) {
    if (first == kNoComponent || second == kNoComponent || !isValidIndex(first) || !isValidIndex(second)) return false;
    if (m_currentLink < 0 || std::size_t(m_currentLink) >= m_links.size()) return false;
    const std::int32_t current = m_currentLink;
    const ComponentInfo& A = m_components[std::size_t(first)];
    const ComponentInfo& B = m_components[std::size_t(second)];
    const std::int32_t firstContact = m_links[std::size_t(current)].firstContNum;
    if (isDuplicateLink(current, std::int32_t(A.control->hwnd()), firstContact, std::int32_t(B.control->hwnd()),
                        secondContact)) {
        LinkInfo& link = m_links[std::size_t(current)];
        link.secondWnd = 0;
        link.secondContNum = -1;
        // Only the last record can be removed without shifting the others. With 5 links, record 4
        // is popped, while record 2 would stay as an empty entry.
        if (std::size_t(current) + 1 == m_links.size()) m_links.pop_back();
        else link.firstWnd = 0;
        m_currentLink = kNoLink;
        m_bLinkDrawing = false;
        return false;
    }
    // Every pair of the two components' controls: (A, B), (A, B'), (A', B'), (A', B).
    // Both records were found live above and no component code ran since.
    ComPtr<Control> a = A.control, at = twinControl(first), b = B.control, bt = twinControl(second);
    // The local references keep all four controls alive while component code runs. If a component
    // has no twin, its calls do nothing and return 0.
    ConnectContacts(a.get(), firstContact, b.get(), secondContact);
    ConnectContacts(a.get(), firstContact, bt.get(), secondContact);
    ConnectContacts(at.get(), firstContact, bt.get(), secondContact);
    ConnectContacts(at.get(), firstContact, b.get(), secondContact);

    // The calls above ran component code, so the records are fetched again and A and B are not
    // used from here on.
    ComponentInfo& ra = m_components[std::size_t(first)];
    ComponentInfo& rb = m_components[std::size_t(second)];
    LinkInfo& link = m_links[std::size_t(current)];
    link.firstWnd = std::int32_t(a->hwnd());
    link.secondWnd = std::int32_t(b->hwnd());
    link.firstGuid = ra.guid;
    link.secondGuid = rb.guid;
    link.secondContNum = secondContact;
    link.firstIndex = first;
    link.secondIndex = second;
    link.drawing = false;
    if (ra.view != rb.view) link.sameView = false;
    // Unlike contact(), contactSlot makes room for a contact that has not been announced yet, so
    // linked can be recorded for it. It gives null only for a number outside the permitted range.
    ContactInfo* ca = ra.contactSlot(firstContact);
    ContactInfo* cb = rb.contactSlot(secondContact);
    if (cb) link.secondKind = cb->kind;
    m_firstContactType = ca ? ca->type : 0;
    m_secondContactType = cb ? cb->type : 0;
    SetLinkColor();
    if (ca) ca->linked = true;
    if (cb) cb->linked = true;
    m_bModified = true;
    m_bLinkDrawing = false;
    // Done last, because the index key is built from the handles and contact numbers stored above.
    indexLink(current);
    return true;
}

// Detaches a component from its links. Preserved links are matched by GUID and live ones by window
// handle, so a null GUID or a zero handle skips that kind. Records are blanked and not erased,
// which keeps the other link indices valid.
void CCommon::RemoveLinksOf(std::int32_t wnd, const Guid& guid) {
    for (LinkInfo& l : m_links) {
        if (l.preserved) {
            if (!guid.isNull() && (l.firstGuid == guid || l.secondGuid == guid)) {
                l.preserved.reset();
                l.firstGuid = l.secondGuid = Guid();
            }
            continue;
        }
        if (!wnd || !l.isLive() || (l.firstWnd != wnd && l.secondWnd != wnd)) continue;
        // The opposite end is told which window to forget, along with its own contact number. The
        // message is posted, so it is handled after this loop, when the named window may be gone;
        // the receiver gets its handle merely as a number.
        if (l.secondWnd == wnd) PostMessage(HWND(l.firstWnd), WM_KUV_REMOVE_LINK, WPARAM(std::uint32_t(wnd)), l.firstContNum);
        if (l.firstWnd == wnd) PostMessage(HWND(l.secondWnd), WM_KUV_REMOVE_LINK, WPARAM(std::uint32_t(wnd)), l.secondContNum);
        l.firstWnd = l.secondWnd = 0;
        l.firstGuid = l.secondGuid = Guid();
    }
}

void CCommon::RemoveSelectedLinks() {
    // Collects the controls at one end of a link: the component and its twin, if it has one. Among
    // the records with this GUID, the one whose wnd matches is preferred; without a match the
    // first valid one serves.
    auto ends = [this](const Guid& g, std::int32_t wnd) {
        std::vector<Control*> out;
        std::int32_t index = -1;
        for (std::int32_t i : FindByGuid(g)) {
            if (!isValidIndex(i)) continue;
            if (index < 0 || m_components[std::size_t(i)].wnd == wnd) index = i;
        }
        if (index < 0) return out;
        out.push_back(m_components[std::size_t(index)].control.get());
        const std::int32_t twin = FindTwinComponent(index);
        if (twin >= 0) out.push_back(m_components[std::size_t(twin)].control.get());
        return out;
    };
    for (std::uint32_t i : m_selectedLinks) {
        if (i >= m_links.size() || !m_links[i].isLive()) continue;
        LinkInfo& l = m_links[i];
        // Both ends are resolved before the record is blanked, since the look-up needs its GUIDs
        // and handles.
        const std::vector<Control*> F = ends(l.firstGuid, l.firstWnd), S = ends(l.secondGuid, l.secondWnd);
        // With twins on both sides this makes four pairs, and each pair gets a message in both
        // directions, eight in all. They mirror the four connections made by EndLink.
        for (Control* f : F)
            for (Control* s : S) PostMessage(f->hwnd(), WM_KUV_REMOVE_LINK, WPARAM(s->hwnd()), l.firstContNum);
        for (Control* f : F)
            for (Control* s : S) PostMessage(s->hwnd(), WM_KUV_REMOVE_LINK, WPARAM(f->hwnd()), l.secondContNum);
        l.firstWnd = l.secondWnd = 0;
        l.firstGuid = l.secondGuid = Guid();
    }
    ClearSelection();
    m_bModified = true;
}

} // namespace kuv
