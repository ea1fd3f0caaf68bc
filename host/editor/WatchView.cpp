// The watch pane.
#include "WatchView.h"

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/numbers.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QLayout>

#include <algorithm>

namespace kuv {

namespace {

// These contacts hold arrays whatever their value kind says, whereas the ALL types below can hold
// an array or a single value, so callers also test valueKind for those.
bool isArrayType(std::int32_t type) { return type == OUT_PARRAY || type == IN_PARRAY; }
bool isAllType(std::int32_t type) { return type == OUT_ALL || type == IN_ALL; }

QString sizeText(std::size_t n) { return QStringLiteral("size = %1").arg(n); }
// %g keeps six significant digits, so the float 0.1 shows as "0.1" despite its widened tail, and
// 1234567 shows as "1.23457e+06".
QString elementText(float v) { return csprintf("%g", double(v)); }

} // namespace

// The pane's window: it holds the tree-list and receives its notices and the refresh timer.
struct CWatchView::Body : Window {
    explicit Body(CWatchView* p) : pane(p) {}
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        // The pane pointer is cleared before the window is destroyed, so late messages fall
        // through to the base handler instead of reaching a pane that is being torn down.
        if (pane) return pane->bodyProc(msg, w, l);
        return Window::windowProc(msg, w, l);
    }
    CWatchView* pane;
};

CWatchView::CWatchView(QWidget* parent)
    : CFramePane(IDS_WATCH_PANE, 202, QStringLiteral("WatchView"), parent), m_body(std::make_unique<Body>(this)) {
    // Without a body window no tree is created; the methods that touch the tree test GetSafeHwnd
    // or find no record, so the pane stays empty.
    if (!m_body->create(0, QRect(0, 0, 300, 200), WS_VISIBLE | WS_CLIPCHILDREN, 0, QStringLiteral("WatchBody"))) return;
    if (QWidget* face = m_body->widget(); face && widget() && widget()->layout()) {
        widget()->layout()->setContentsMargins(0, 0, 0, 0);
        widget()->layout()->addWidget(face);
    }
    QRect client;
    GetClientRect(m_body->hwnd(), &client);
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                           TVS_FULLROWSELECT,
                       client, m_body->hwnd(), kWatchTreeId))
        return;
    // The column numbers are fixed positions used throughout: 0 holds the name, 1 the value, 2 the
    // type.
    m_tree.InsertColumn(0, LoadTranslatedString(IDS_COMPONENT), 0, -1, 0);
    m_tree.InsertColumn(1, LoadTranslatedString(IDS_WATCH_VALUES), 0, -1, 0);
    m_tree.InsertColumn(2, LoadTranslatedString(IDS_WATCH_TYPES), 0, -1, 0);
    m_tree.SetExtendedStyle(0xFFFFFFFFu, TLS_EX_GRIDLINES | TLS_EX_ALTERNATEROWS | TLS_EX_CELLSELECT);
    m_tree.SetUserDataSize(20);
}

CWatchView::~CWatchView() {
    // Once the records are gone, recordOf finds no match for any item, so the pointers still
    // stored in the tree's items are never followed during teardown.
    m_records.clear();
    if (m_body) {
        m_body->pane = nullptr;
        m_tree.DestroyWindow();
        m_body->destroy();
    }
}

void CWatchView::Attach(CCommon* common) {
    m_common = common;
    // The property list is bound to one project and is replaced along with it. It exists exactly
    // when m_common is set, so a check of m_common also covers m_list.
    m_list = common ? std::make_unique<PropertyList>(*common) : nullptr;
}

HWND CWatchView::bodyWindow() const { return m_body ? m_body->hwnd() : 0; }

LRESULT CWatchView::bodyProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_SIZE:
        // The body can get its first size while it is being created, before the tree exists, hence
        // the handle test.
        if (m_tree.GetSafeHwnd()) MoveWindow(m_tree.GetSafeHwnd(), 0, 0, LOWORD(l), HIWORD(l));
        return 0;
    case WM_TREELIST_DELETEKEY:
        return OnDeleteItem(HTREEITEM(w));
    case WM_TIMER:
        if (w == TIMER_WATCH_REFRESH) {
            // The timer is used as a one-shot. The flag drops before the flush, so a value
            // reported during the flush can start the next period.
            KillTimer(bodyWindow(), TIMER_WATCH_REFRESH);
            m_timerRunning = false;
            FlushUpdates();
            return 0;
        }
        break;
    default:
        break;
    }
    // The qualified call goes straight to the base class; a plain windowProc call would enter
    // Body's override and come back here without end.
    return m_body->Window::windowProc(msg, w, l);
}

// ---- records ------------------------------------------------------------------------------------

const WatchRecord* CWatchView::recordOf(HTREEITEM item) const {
    if (!item || !m_tree.GetSafeHwnd()) return nullptr;
    // The item data is only compared with the addresses of the live records and not dereferenced
    // until one matches, so an unrelated or stale value gives null.
    const auto* rec = reinterpret_cast<const WatchRecord*>(m_tree.GetItemData(item));
    // Only the pane's own records count (child items carry 0).
    for (const auto& r : m_records)
        if (r.get() == rec) return rec;
    return nullptr;
}

HTREEITEM CWatchView::FindItem(std::int32_t index) const {
    // Roots in tree order; an index is watched at most once.
    for (const auto& r : m_records)
        if (r->index == index || r->other == index) return r->root;
    return 0;
}

// Picks the design side of a pair whichever way round it was added. With index 7 an operator view
// and other 3 it gives 3; with index 3 and other 7 it gives 3 again. Without a pair it is the
// record itself.
std::int32_t CWatchView::designOf(const WatchRecord& rec) const {
    if (rec.other >= 0 && m_common && m_common->isValidIndex(rec.index) &&
        m_common->m_components[std::size_t(rec.index)].isOperatorView)
        return rec.other;
    return rec.index;
}

// The opposite side of the pair from designOf: 7 in both of those cases. A single record serves as
// both sides.
std::int32_t CWatchView::operateOf(const WatchRecord& rec) const {
    const std::int32_t design = designOf(rec);
    return rec.other >= 0 ? (design == rec.index ? rec.other : rec.index) : rec.index;
}

// Returns contact numbers counted from 1, so users subtract 1 to index contacts. For float,
// MANAGE, float, absent, float the result is 1 and 3: MANAGE is passed over but keeps its number,
// and the absent entry ends the list.
std::vector<std::int32_t> CWatchView::listedContacts(const ComponentInfo& r) {
    std::vector<std::int32_t> out;
    const std::size_t n = std::min<std::size_t>(r.contacts.size(), kMaxContacts);
    for (std::size_t i = 0; i < n; ++i) {
        const ContactInfo& c = r.contacts[i];
        if (!c.present) break;
        if (c.type == OUT_MANAGE || c.type == IN_MANAGE) continue;
        out.push_back(std::int32_t(i) + 1);
    }
    return out;
}

// The copies may be filed under either record of the pair, so the other one is asked when the
// first has none.
const std::vector<float>* CWatchView::arrayOf(const WatchRecord& rec, std::int32_t contact) const {
    if (!m_arrays) return nullptr;
    if (const auto* v = m_arrays(rec.index, contact)) return v;
    return rec.other >= 0 ? m_arrays(rec.other, contact) : nullptr;
}

// A snapshot of the handles, so that callers can delete the items while looping over them.
std::vector<HTREEITEM> CWatchView::children(HTREEITEM parent) const {
    std::vector<HTREEITEM> out;
    for (HTREEITEM c = m_tree.GetChildItem(parent); c; c = m_tree.GetNextSiblingItem(c)) out.push_back(c);
    return out;
}

HTREEITEM CWatchView::childNamed(HTREEITEM parent, const QString& text) const {
    for (HTREEITEM c = m_tree.GetChildItem(parent); c; c = m_tree.GetNextSiblingItem(c))
        if (m_tree.GetItemText(c) == text) return c;
    return 0;
}

// Reuses the rows already there and touches only the difference: going from 5 values to 3 rewrites
// rows 0 to 2 and deletes 3 and 4. Null values show "size = 0" and remove every row.
void CWatchView::fillArray(HTREEITEM item, const std::vector<float>* values) {
    const std::size_t n = values ? values->size() : 0;
    m_tree.SetItemText(item, sizeText(n), 1);
    std::vector<HTREEITEM> rows = children(item);
    for (std::size_t i = 0; i < n; ++i) {
        HTREEITEM row = i < rows.size() ? rows[i] : m_tree.InsertItem(QString::number(i), item);
        if (i >= rows.size()) m_tree.SetItemText(row, QString::number(i), 0);
        m_tree.SetItemText(row, elementText((*values)[i]), 1);
    }
    for (std::size_t i = n; i < rows.size(); ++i) m_tree.DeleteItem(rows[i]);
}

// ---- adding and removing ------------------------------------------------------------------------

void CWatchView::AddComponent(std::int32_t index, std::int32_t other) {
    if (!m_common || !m_tree.GetSafeHwnd() || !m_common->isValidIndex(index)) return;
    const ComponentInfo& given = m_common->m_components[std::size_t(index)];
    if (given.isGroupBox() || FindItem(index)) return;
    // Both indexes must be new to the pane, since FindItem matches either one and must lead to a
    // single root.
    if (other >= 0 && (!m_common->isValidIndex(other) || FindItem(other))) return;
    auto rec = std::make_unique<WatchRecord>();
    rec->index = index;
    rec->other = other;
    rec->caption = given.caption;
    rec->progId = given.progId;
    const std::int32_t design = designOf(*rec);
    const std::int32_t operate = operateOf(*rec);

    HTREEITEM root = m_tree.InsertItem(rec->caption);
    rec->root = root;
    // The item keeps a raw pointer to the record. It stays valid when m_records grows, because the
    // vector moves the owning pointers and not the records.
    m_tree.SetItemData(root, LPARAM(rec.get()));
    const WatchRecord* r = rec.get();
    m_records.push_back(std::move(rec));

    // The contacts group must be inserted before the properties group: UpdateComponentNode takes
    // the first child of the root as contacts and its next sibling as properties.
    HTREEITEM contacts = m_tree.InsertItem(LoadTranslatedString(IDS_WATCH_CONTACTS), root);
    const ComponentInfo& d = m_common->m_components[std::size_t(design)];
    for (std::int32_t n : listedContacts(d)) {
        const ContactInfo& c = d.contacts[std::size_t(n) - 1];
        HTREEITEM item = m_tree.InsertItem(c.name(), contacts);
        m_tree.SetItemText(item, PinTypeName(c.type), 2);
        m_tree.SetItemBkColor(item, 2, PinTypeWatchColor(c.type));
        if (isArrayType(c.type) || (isAllType(c.type) && c.valueKind == ARRAY_FLOAT)) fillArray(item, arrayOf(*r, n));
        else m_tree.SetItemText(item, FormatContactValue(c), 1);
    }

    HTREEITEM props = m_tree.InsertItem(LoadTranslatedString(IDS_WATCH_PROPERTIES), root);
    const ComponentInfo& o = m_common->m_components[std::size_t(operate)];
    // The rows of m_list are shared by all nodes and read anew for each one, so they must be used
    // before the next read.
    m_list->ReadComponentProperties(operate, o.control.get(), o.progId);
    for (std::size_t i = 0; i < m_list->rows.size(); ++i) {
        const PropertyRow& row = m_list->rows[i];
        // The refresh applies the same limit; if the two differed, values would land beside the
        // wrong names.
        if (row.dispid >= 200) continue;
        HTREEITEM item = m_tree.InsertItem(row.name, props);
        m_tree.SetItemText(item, m_list->ValueText(i), 1);
        m_tree.SetItemText(item, row.typeName, 2);
    }
    InvalidateRect(m_tree.GetSafeHwnd());
}

void CWatchView::removeRecord(HTREEITEM root) {
    // Looked up before the item is deleted, because the lookup reads the item's data.
    const WatchRecord* rec = recordOf(root);
    if (rec) {
        // Drops pending marks for both indexes, so updatePending does not report a node that is
        // gone.
        m_dirty.erase(rec->index);
        if (rec->other >= 0) m_dirty.erase(rec->other);
    }
    m_tree.DeleteItem(root);
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(), [&](const auto& r) { return r.get() == rec; }),
                    m_records.end());
}

void CWatchView::RemoveComponent(std::int32_t index) {
    if (m_common && m_common->isValidIndex(index) && m_common->m_components[std::size_t(index)].isGroupBox()) return;
    if (HTREEITEM item = FindItem(index)) {
        removeRecord(item);
        InvalidateRect(m_tree.GetSafeHwnd());
    }
}

void CWatchView::Clear() {
    m_dirty.clear();
    if (m_tree.GetSafeHwnd()) m_tree.DeleteAllItems();
    m_records.clear();
}

LRESULT CWatchView::OnDeleteItem(HTREEITEM item) {
    if (!item) return -1;
    const WatchRecord* rec = recordOf(item);
    if (!rec) return -2;
    if (m_common) {
        for (std::int32_t i : {rec->index, rec->other}) {
            if (!m_common->isValidIndex(i)) continue;
            ComponentInfo& r = m_common->m_components[std::size_t(i)];
            r.isDebug = false;
            // The component stops reporting values it no longer has a node for.
            if (IsLiveWindow(r.control.get())) PostMessage(r.control->hwnd(), WM_KUV_VALUE_EVENTS, 0, 0);
        }
        m_common->SetModified(true);
    }
    // This frees the record behind rec, so the loop over its two indexes has to come first.
    removeRecord(item);
    InvalidateRect(m_tree.GetSafeHwnd());
    return 0;
}

// ---- refreshing ---------------------------------------------------------------------------------

void CWatchView::UpdateComponentNode(std::int32_t index) {
    if (!m_common || !m_common->isValidIndex(index)) return;
    const ComponentInfo& given = m_common->m_components[std::size_t(index)];
    if (given.isGroupBox()) return;
    HTREEITEM root = FindItem(index);
    const WatchRecord* rec = recordOf(root);
    if (!rec) return;
    // Counts only calls that reach a watched node; the early returns above leave it unchanged.
    ++m_refreshes;
    // Contacts: matched with the listed contacts by position.
    if (HTREEITEM contacts = m_tree.GetChildItem(root)) {
        const std::vector<std::int32_t> listed = listedContacts(given);
        std::size_t k = 0;
        for (HTREEITEM item = m_tree.GetChildItem(contacts); item && k < listed.size();
             item = m_tree.GetNextSiblingItem(item), ++k) {
            const ContactInfo& c = given.contacts[std::size_t(listed[k]) - 1];
            const bool allArray = isAllType(c.type) && c.valueKind == ARRAY_FLOAT;
            if (isArrayType(c.type) || allArray) {
                fillArray(item, arrayOf(*rec, listed[k]));
            } else {
                // An ALL contact may have held an array at the last refresh, so its element rows
                // go before the single value is shown.
                if (isAllType(c.type))
                    for (HTREEITEM e : children(item)) m_tree.DeleteItem(e);
                m_tree.SetItemText(item, FormatContactValue(c), 1);
            }
        }
        // Properties: matched with the rows below 200 by position.
        if (HTREEITEM props = m_tree.GetNextSiblingItem(contacts)) {
            // From the record the rows were made from, so they match by position.
            const std::int32_t operate = operateOf(*rec);
            const ComponentInfo& o = m_common->m_components[std::size_t(operate)];
            m_list->ReadComponentProperties(operate, o.control.get(), o.progId);
            HTREEITEM item = m_tree.GetChildItem(props);
            for (std::size_t i = 0; i < m_list->rows.size() && item; ++i) {
                // Skips the row without advancing the item: with ids 5, 200 and 12, the second
                // item receives the third row.
                if (m_list->rows[i].dispid >= 200) continue;
                m_tree.SetItemText(item, m_list->ValueText(i), 1);
                item = m_tree.GetNextSiblingItem(item);
            }
        }
    }
    InvalidateRect(m_tree.GetSafeHwnd());
}

void CWatchView::ScheduleUpdate(std::int32_t index) {
    const WatchRecord* rec = recordOf(FindItem(index));
    if (!rec) return;
    // The values live in the design record (an operator record learns no contacts).
    const std::int32_t design = designOf(*rec);
    // Interval 0 refreshes inside the call and leaves nothing marked.
    if (m_intervalMs == 0) {
        UpdateComponentNode(design);
        return;
    }
    // Events from either view mark the same design index, and the set keeps it once, so a pair is
    // refreshed once per period.
    m_dirty.insert(design);
    // A running timer is not restarted, so steady events cannot keep pushing the refresh back.
    if (!m_timerRunning && bodyWindow()) {
        m_timerRunning = SetTimer(bodyWindow(), TIMER_WATCH_REFRESH, m_intervalMs);
        // If no timer could be started, the marks are flushed at once rather than left waiting.
        if (!m_timerRunning) FlushUpdates();
    }
}

void CWatchView::FlushUpdates() {
    // The marks are taken out first, so any added during the refresh go into the emptied set and
    // do not disturb this loop.
    const std::set<std::int32_t> dirty = std::move(m_dirty);
    m_dirty.clear();
    for (std::int32_t i : dirty) UpdateComponentNode(i);
}

} // namespace kuv
