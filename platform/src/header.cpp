// "SysHeader32": a horizontal header over QHeaderView, driven by messages.
#include <kuv/commctrl.h>

#include "controls_internal.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include <algorithm>
#include <numeric>

namespace kuv {

namespace {

using HeaderFace = MessageFace<QHeaderView>;

// The header's own copy of one item, which sync pushes into the Qt view.
struct Item {
    int width = 0;
    QString text;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = 0;
};

// Reach of a divider on either side of an item's right edge: an edge at 100 is hit from 96 to 103.
constexpr int kDivider = 4;

// The items and their order here are the master copy, and the Qt view follows them through sync.
// The order must stay a permutation of 0 to count - 1, because its values index items without a
// check. The face and model are null until createWidget runs, so code that uses them tests first.
struct HeaderState {
    HeaderFace* face = nullptr;
    QStandardItemModel* model = nullptr;
    std::vector<Item> items;
    std::vector<int> order;          // display position -> index
    // Only stored here: replacing the list returns the old handle and destroys neither.
    HIMAGELIST images = 0;
    // tracking a divider
    int trackItem = -1;
    // The width is worked out from the start values on each move; trackWidth holds the latest
    // result, as the parent may have adjusted it.
    int trackStartX = 0, trackStartWidth = 0, trackWidth = 0;
    // a press on an item (click or drag)
    int pressItem = -1;
    QPoint pressPos;
    // A refused drag is remembered until the next press, so the parent is asked once and the
    // release does not count as a click.
    bool dragging = false, dragRefused = false;

    int count() const { return int(items.size()); }
    int positionOf(int index) const {
        auto it = std::find(order.begin(), order.end(), index);
        return it == order.end() ? -1 : int(it - order.begin());
    }
    // Adds up the widths shown before the item: with widths 50, 30, 20 and order {2, 0, 1}, item 1
    // starts at 20 + 50 = 70. An index not in the order gives the total width.
    int leftOf(int index) const {
        int x = 0;
        for (int i : order) {
            if (i == index) return x;
            x += items[i].width;
        }
        return x;
    }
    int height(Window* w) const {
        if (face) return face->height();
        QRect r;
        GetClientRect(w->hwnd(), &r);
        return r.height();
    }
};

} // namespace

// Lets the local functions take the state as HeaderState without naming Header::Impl.
struct Header::Impl : HeaderState {};

Header::Header() : m_impl(new Impl) {}

Header::~Header() {
    // The window goes first, because windowProc reads the state that is freed next.
    destroy();
    delete m_impl;
}

QHeaderView* Header::headerView() const { return widget() ? m_impl->face : nullptr; }

QWidget* Header::createWidget(QWidget* parent) {
    auto* face = new HeaderFace(this, Qt::Horizontal, parent);
    m_impl->face = face;
    m_impl->model = new QStandardItemModel(0, 0, face);
    face->setModel(m_impl->model);
    // Items may have zero width, which a larger Qt minimum would not allow.
    face->setMinimumSectionSize(0);
    face->setStretchLastSection(false);
    face->setSectionResizeMode(QHeaderView::Interactive);
    // Dragging by the user is handled in windowProc, where the parent can refuse it; sync can
    // still move sections from code.
    face->setSectionsMovable(false);
    face->setSortIndicatorShown(false);
    // Moves without a pressed button must arrive too, so that the cursor can change over a
    // divider.
    face->setMouseTracking(true);
    face->setFocusPolicy(Qt::NoFocus);
    face->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return face;
}

namespace {

// Puts the items into the Qt view.
void sync(HeaderState* d) {
    if (!d->face) return;
    QHeaderView* v = d->face;
    QStandardItemModel* m = d->model;
    const int n = d->count();
    if (m->columnCount() != n) m->setColumnCount(n);
    int sortCol = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    for (int i = 0; i < n; ++i) {
        const Item& it = d->items[i];
        // The text is hidden only for an item that is marked as an image and not as a string.
        m->setHeaderData(i, Qt::Horizontal, (it.fmt & HDF_STRING) || !(it.fmt & HDF_IMAGE) ? it.text : QString(), Qt::DisplayRole);
        Qt::Alignment a = Qt::AlignLeft;
        if ((it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) a = Qt::AlignHCenter;
        else if ((it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) a = Qt::AlignRight;
        m->setHeaderData(i, Qt::Horizontal, int(a | Qt::AlignVCenter), Qt::TextAlignmentRole);
        QVariant deco;
        if ((it.fmt & HDF_IMAGE) && d->images) {
            QPixmap p = ImageList_GetPixmap(d->images, it.image);
            if (!p.isNull()) deco = p;
        }
        m->setHeaderData(i, Qt::Horizontal, deco, Qt::DecorationRole);
        if (it.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
            // The view has a single sort indicator, so the last item with a sort flag gets it.
            sortCol = i;
            sortOrder = (it.fmt & HDF_SORTUP) ? Qt::AscendingOrder : Qt::DescendingOrder;
        }
        if (v->sectionSize(i) != it.width) v->resizeSection(i, it.width);
    }
    // Places sections from left to right. A move from a later position only shifts sections at pos
    // and beyond, so those already placed stay put: for {2, 0, 1}, moving section 2 to the front
    // settles all three.
    for (int pos = 0; pos < n; ++pos) {
        const int logical = d->order[pos];
        const int from = v->visualIndex(logical);
        if (from != pos && from >= 0) v->moveSection(from, pos);
    }
    v->setSortIndicatorShown(sortCol >= 0);
    if (sortCol >= 0) v->setSortIndicator(sortCol, sortOrder);
    v->viewport()->update();
}

HDHITTESTINFO hitTest(Header* h, HeaderState* d, QPoint pt) {
    HDHITTESTINFO r;
    r.pt = pt;
    QRect client;
    GetClientRect(h->hwnd(), &client);
    if (pt.y() < 0) r.flags |= HHT_ABOVE;
    if (pt.y() >= client.height()) r.flags |= HHT_BELOW;
    if (pt.x() < 0) r.flags |= HHT_TOLEFT;
    if (pt.x() >= client.width()) r.flags |= HHT_TORIGHT;
    // Outside the client area the flags alone tell the side, and two can combine at a corner; no
    // item is looked for.
    if (r.flags) return r;
    // Dividers first: left of an edge the item ending there, right of it the last zero-width one.
    int x = 0;
    int best = -1;
    for (int pos = 0; pos < d->count(); ++pos) {
        const int i = d->order[pos];
        const int right = x + d->items[i].width;
        if (pt.x() >= right - kDivider && pt.x() < right + kDivider) {
            if (pt.x() < right) {
                // Left of a shared edge the first item ending there wins, so zero-width items
                // after it do not hide it. With widths 100 and 0, x = 98 gives item 0, while x =
                // 101 goes on to item 1 and HHT_ONDIVOPEN.
                if (best < 0 || d->leftOf(best) + d->items[best].width != right) best = i;
            } else {
                best = i;
            }
        }
        x = right;
    }
    if (best >= 0) {
        r.iItem = best;
        r.flags = d->items[best].width == 0 && pt.x() >= d->leftOf(best) ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
        return r;
    }
    // Bodies come second, so beyond the first position an item of 8 pixels or less is covered by
    // the dividers at its two edges and never hit as a body.
    x = 0;
    for (int pos = 0; pos < d->count(); ++pos) {
        const int i = d->order[pos];
        if (pt.x() >= x && pt.x() < x + d->items[i].width) {
            r.iItem = i;
            r.flags = HHT_ONHEADER;
            return r;
        }
        x += d->items[i].width;
    }
    r.flags = HHT_NOWHERE;
    return r;
}

// Returns the parent's answer, which some callers treat as a refusal. The parent gets pitem by
// pointer and can change it. Its handler may also delete items or destroy the window, so callers
// check IsWindow and the count again before they touch the state.
LRESULT notifyItem(HWND h, UINT code, int item, HDITEMW* pitem, int button = 0) {
    NMHEADERW n;
    n.iItem = item;
    n.iButton = button;
    n.pitem = pitem;
    return notifyParent(h, code, &n.hdr);
}

// Applies the fields of it to item i; with notify, HDN_ITEMCHANGINGW may refuse.
bool setItem(Header* h, HeaderState* d, int i, HDITEMW* it, bool notify) {
    if (i < 0 || i >= d->count() || !it) return false;
    const HWND hwnd = h->hwnd();
    if (notify && notifyItem(hwnd, HDN_ITEMCHANGINGW, i, it)) return false;
    if (!IsWindow(hwnd) || i >= d->count()) return false;
    Item& item = d->items[i];
    if (it->mask & HDI_WIDTH) item.width = std::max(0, it->cxy);
    if (it->mask & HDI_TEXT) item.text = it->pszText;
    if (it->mask & HDI_FORMAT) item.fmt = it->fmt;
    if (it->mask & HDI_LPARAM) item.lParam = it->lParam;
    if (it->mask & HDI_IMAGE) item.image = it->iImage;
    if (it->mask & HDI_ORDER) {
        // The target is a position in the order without the item: moving item 0 of {0, 1, 2} to 2
        // leaves {1, 2}, then gives {1, 2, 0}.
        const int to = std::clamp(it->iOrder, 0, d->count() - 1);
        std::erase(d->order, i);
        d->order.insert(d->order.begin() + to, i);
    }
    // The view is updated before HDN_ITEMCHANGEDW, so the parent sees the new state in its
    // handler.
    sync(d);
    if (notify) notifyItem(hwnd, HDN_ITEMCHANGEDW, i, it);
    return true;
}

void setWidth(Header* h, HeaderState* d, int i, int width) {
    // An unchanged width stops here, so the parent gets no change notifications for it.
    if (i < 0 || i >= d->count() || d->items[i].width == width) return;
    HDITEMW it;
    it.mask = HDI_WIDTH;
    it.cxy = width;
    setItem(h, d, i, &it, true);
}

void endTrack(Header* h, HeaderState* d, bool cancel) {
    const int i = d->trackItem;
    if (i < 0) return;
    // Cleared before the capture is released: a WM_CAPTURECHANGED that follows then finds no
    // tracking and cannot cancel a normal finish.
    d->trackItem = -1;
    if (GetCapture() == h->hwnd()) ReleaseCapture();
    if (i >= d->count()) return;
    HDITEMW it;
    it.mask = HDI_WIDTH;
    // With HDS_FULLDRAG the item already has the dragged width, so a cancel has to put the
    // starting one back.
    it.cxy = cancel ? d->trackStartWidth : d->trackWidth;
    const HWND hwnd = h->hwnd();
    notifyItem(hwnd, HDN_ENDTRACKW, i, &it);
    if (!IsWindow(hwnd)) return;
    // Read back from the structure, since the parent may have changed the width during
    // HDN_ENDTRACKW.
    setWidth(h, d, i, std::max(0, it.cxy));
}

// Gives the first position whose middle lies right of x, or the last position. With widths 100 and
// 60, x = 49 gives 0 and x = 50 gives 1.
int dropPosition(HeaderState* d, int x) {
    int left = 0;
    for (int pos = 0; pos < d->count(); ++pos) {
        const int w = d->items[d->order[pos]].width;
        if (x < left + w / 2) return pos;
        left += w;
    }
    return std::max(0, d->count() - 1);
}

} // namespace

// Messages name items by index, while places on screen come from the order. A mouse press starts
// either tracking of a divider or a press on an item; moves and the release then act on whichever
// is set, and Escape, WM_CANCELMODE or a lost capture drops both.
LRESULT Header::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    Impl* d = m_impl;
    const HWND h = hwnd();
    const DWORD style = DWORD(GetWindowLong(h, GWL_STYLE));
    switch (msg) {
    case HDM_GETITEMCOUNT:
        return d->count();
    case HDM_INSERTITEMW: {
        auto* in = reinterpret_cast<const HDITEMW*>(lParam);
        if (!in || d->count() >= 0x7FFF) return -1;
        // A position past the end appends, and a negative one inserts at the front.
        const int at = std::clamp(int(std::intptr_t(wParam)), 0, d->count());
        Item item;
        if (in->mask & HDI_WIDTH) item.width = std::max(0, in->cxy);
        if (in->mask & HDI_TEXT) item.text = in->pszText;
        if (in->mask & HDI_FORMAT) item.fmt = in->fmt;
        if (in->mask & HDI_LPARAM) item.lParam = in->lParam;
        if (in->mask & HDI_IMAGE) item.image = in->iImage;
        d->items.insert(d->items.begin() + at, item);
        // Indexes from the new one upwards shift before it joins the order. Inserting at 1 into
        // {1, 0} gives {2, 0}, then {2, 1, 0} when no position was asked for.
        for (int& o : d->order)
            if (o >= at) ++o;
        const int pos = (in->mask & HDI_ORDER) ? std::clamp(in->iOrder, 0, int(d->order.size())) : std::min(at, int(d->order.size()));
        d->order.insert(d->order.begin() + pos, at);
        if (d->model) d->model->insertColumn(at);
        sync(d);
        return at;
    }
    case HDM_DELETEITEM: {
        const int i = int(std::intptr_t(wParam));
        if (i < 0 || i >= d->count()) return 0;
        // Tracking ends while the index still names this item.
        if (d->trackItem == i) endTrack(this, d, true);
        d->items.erase(d->items.begin() + i);
        std::erase(d->order, i);
        // Closes the gap in the numbering: deleting item 1 from {2, 0, 1} leaves {2, 0}, which
        // becomes {1, 0}.
        for (int& o : d->order)
            if (o > i) --o;
        if (d->model) d->model->removeColumn(i);
        // The remembered press is dropped, as its index may now name another item.
        d->pressItem = -1;
        d->dragging = false;
        sync(d);
        return 1;
    }
    case HDM_GETITEMW: {
        const int i = int(std::intptr_t(wParam));
        auto* out = reinterpret_cast<HDITEMW*>(lParam);
        if (!out || i < 0 || i >= d->count()) return 0;
        const Item& item = d->items[i];
        if (out->mask & HDI_WIDTH) out->cxy = item.width;
        if (out->mask & HDI_TEXT) {
            out->pszText = item.text;
            // The limit includes the terminating null: 10 leaves at most 9 characters. Zero or
            // less returns the text whole.
            if (out->cchTextMax > 0 && out->pszText.size() > out->cchTextMax - 1) out->pszText.truncate(out->cchTextMax - 1);
        }
        if (out->mask & HDI_FORMAT) out->fmt = item.fmt;
        if (out->mask & HDI_LPARAM) out->lParam = item.lParam;
        if (out->mask & HDI_IMAGE) out->iImage = item.image;
        if (out->mask & HDI_ORDER) out->iOrder = d->positionOf(i);
        return 1;
    }
    case HDM_SETITEMW:
        return setItem(this, d, int(std::intptr_t(wParam)), reinterpret_cast<HDITEMW*>(lParam), true) ? 1 : 0;
    case HDM_GETITEMRECT: {
        const int i = int(std::intptr_t(wParam));
        auto* r = reinterpret_cast<QRect*>(lParam);
        if (!r || i < 0 || i >= d->count()) return 0;
        *r = QRect(d->leftOf(i), 0, d->items[i].width, d->height(this));
        return 1;
    }
    case HDM_LAYOUT: {
        auto* l = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!l || !l->prc || !l->pwpos) return 0;
        int hh = 0;
        // A hidden header still answers, with height 0. Without a widget the height is estimated
        // from the font.
        if (!(style & HDS_HIDDEN)) hh = d->face ? d->face->sizeHint().height() : fontFromHandle(0).pointSize() + 12;
        const QRect rc = *l->prc;
        *l->pwpos = WINDOWPOS{h, 0, rc.left(), rc.top(), rc.width(), hh, SWP_NOZORDER | SWP_NOACTIVATE};
        // The rectangle is cut to what remains below the header: top 0 and height 24 leave it
        // starting at 24. The window is not moved here; the caller applies the returned position.
        l->prc->setTop(rc.top() + hh);
        return 1;
    }
    case HDM_HITTEST: {
        auto* hi = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!hi) return -1;
        *hi = hitTest(this, d, hi->pt);
        return hi->iItem;
    }
    case HDM_ORDERTOINDEX: {
        const int pos = int(std::intptr_t(wParam));
        return pos >= 0 && pos < d->count() ? d->order[pos] : pos;
    }
    case HDM_SETORDERARRAY: {
        auto* arr = reinterpret_cast<const int*>(lParam);
        if (!arr || wParam != WPARAM(d->count())) return 0;
        std::vector<int> o(arr, arr + d->count());
        // The sorted copy must read 0, 1, 2 and so on, which rejects duplicates and strays before
        // anything changes: {0, 2, 2} fails at its second value.
        std::vector<int> check = o;
        std::sort(check.begin(), check.end());
        for (int k = 0; k < d->count(); ++k)
            if (check[k] != k) return 0;
        d->order = o;
        sync(d);
        return 1;
    }
    case HDM_GETORDERARRAY: {
        auto* arr = reinterpret_cast<int*>(lParam);
        // A larger buffer is accepted, but only count values are written.
        if (!arr || wParam < WPARAM(d->count())) return 0;
        std::copy(d->order.begin(), d->order.end(), arr);
        return 1;
    }
    case HDM_SETIMAGELIST: {
        const HIMAGELIST old = d->images;
        d->images = HIMAGELIST(lParam);
        sync(d);
        return LRESULT(old);
    }
    case HDM_GETIMAGELIST:
        return LRESULT(d->images);
    case HDM_SETHOTDIVIDER:
        return -1;
    case WM_LBUTTONDOWN: {
        const QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        endTrack(this, d, true);
        d->pressItem = -1;
        d->dragging = d->dragRefused = false;
        const HDHITTESTINFO hit = hitTest(this, d, p);
        if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
            HDITEMW it;
            it.mask = HDI_WIDTH;
            it.cxy = d->items[hit.iItem].width;
            // A non-zero answer from the parent keeps the divider fixed.
            if (notifyItem(h, HDN_BEGINTRACKW, hit.iItem, &it)) return 0;
            if (!IsWindow(h) || hit.iItem >= d->count()) return 0;
            d->trackItem = hit.iItem;
            d->trackStartX = p.x();
            d->trackStartWidth = d->trackWidth = d->items[hit.iItem].width;
            SetCapture(h);
        } else if (hit.flags & HHT_ONHEADER) {
            // Whether this is a click or a drag is decided by later moves and the release.
            d->pressItem = hit.iItem;
            d->pressPos = p;
            SetCapture(h);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        const QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (d->trackItem >= 0) {
            HDITEMW it;
            it.mask = HDI_WIDTH;
            // Measured from the press, so returning to it restores the width. From width 80
            // pressed at x = 100, x = 130 gives 110, and x = 10 gives -10, held at 0.
            it.cxy = std::max(0, d->trackStartWidth + p.x() - d->trackStartX);
            notifyItem(h, HDN_TRACKW, d->trackItem, &it);
            // The handler may have ended the tracking, for example by taking the capture away.
            if (!IsWindow(h) || d->trackItem < 0) return 0;
            d->trackWidth = std::max(0, it.cxy);
            // Without HDS_FULLDRAG the item keeps its old width until endTrack.
            if (style & HDS_FULLDRAG) setWidth(this, d, d->trackItem, d->trackWidth);
        } else if (d->pressItem >= 0 && !d->dragging && !d->dragRefused && (style & HDS_DRAGDROP) &&
                   (std::abs(p.x() - d->pressPos.x()) > GetSystemMetrics(SM_CXDRAG) ||
                    std::abs(p.y() - d->pressPos.y()) > GetSystemMetrics(SM_CYDRAG))) {
            if (notifyItem(h, HDN_BEGINDRAG, d->pressItem, nullptr)) d->dragRefused = true;
            else d->dragging = true;
        } else if (d->trackItem < 0 && d->pressItem < 0) {
            const HDHITTESTINFO hit = hitTest(this, d, p);
            SetWindowCursor(h, (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? IDC_SIZEWE : IDC_ARROW);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        const QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (d->trackItem >= 0) {
            d->trackWidth = std::max(0, d->trackStartWidth + p.x() - d->trackStartX);
            endTrack(this, d, false);
            return 0;
        }
        const int item = d->pressItem;
        // Saved before the capture is released, because WM_CAPTURECHANGED clears the press and the
        // drag.
        const bool dragging = d->dragging, refused = d->dragRefused;
        d->pressItem = -1;
        d->dragging = false;
        if (GetCapture() == h) ReleaseCapture();
        if (item < 0 || item >= d->count()) return 0;
        if (dragging) {
            HDITEMW it;
            it.mask = HDI_ORDER;
            it.iOrder = dropPosition(d, p.x());
            if (notifyItem(h, HDN_ENDDRAG, item, &it)) return 0;
            if (!IsWindow(h) || item >= d->count()) return 0;
            std::erase(d->order, item);
            // The parent may have set another position, so it is clamped after the item is taken
            // out, when the size itself is a valid place at the end.
            d->order.insert(d->order.begin() + std::clamp(it.iOrder, 0, int(d->order.size())), item);
            sync(d);
            return 0;
        }
        if (refused) return 0;
        const HDHITTESTINFO hit = hitTest(this, d, p);
        // A click needs the release on the body of the item that was pressed; ending on a divider
        // does not count.
        if ((style & HDS_BUTTONS) && hit.iItem == item && (hit.flags & HHT_ONHEADER))
            notifyItem(h, HDN_ITEMCLICKW, item, nullptr, 0);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const HDHITTESTINFO hit = hitTest(this, d, p);
        if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) notifyItem(h, HDN_DIVIDERDBLCLICKW, hit.iItem, nullptr, 0);
        else if (hit.flags & HHT_ONHEADER) notifyItem(h, HDN_ITEMDBLCLICKW, hit.iItem, nullptr, 0);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMHDR n;
        notifyParent(h, NM_RCLICK, &n);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            if (d->trackItem >= 0) endTrack(this, d, true);
            d->dragging = false;
            d->pressItem = -1;
        }
        return 0;
    case WM_CANCELMODE:
        endTrack(this, d, true);
        d->dragging = false;
        d->pressItem = -1;
        if (GetCapture() == h) ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        // Capture passing to the header itself is ignored, so its own SetCapture does not abort
        // the action.
        if (HWND(lParam) != h) {
            if (d->trackItem >= 0) endTrack(this, d, true);
            d->pressItem = -1;
            d->dragging = false;
        }
        return 0;
    case WM_SETFONT: {
        // The base class handles the font first, and the view is refreshed after it.
        LRESULT r = Window::windowProc(msg, wParam, lParam);
        sync(d);
        return r;
    }
    default:
        return Window::windowProc(msg, wParam, lParam);
    }
}

} // namespace kuv
