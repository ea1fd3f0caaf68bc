// The "TreeList" window class: creation, destruction, styles and the message
// table of the control.
#include "TreeListData.h"

#include <QPainter>
#include <QWidget>

namespace kuv {

// Receives the control's messages and hands each to the member that does the work. Creation reads
// the window style, then sets up fonts, sizes, colours and scroll bars; WM_DESTROY gives up the
// children, images and fonts, and WM_NCDESTROY the item storage. The two style methods compare old
// and new bits and redo only what the changed ones touch. The flat row list may be out of date
// between messages, so code that reads it for an answer calls ensureRows first. Scroll bar updates
// work against remembered m_last values, which are set to -1 to force a full update.
TreeListWnd::TreeListWnd() = default;

TreeListWnd::~TreeListWnd() = default;

// Succeeds at once when the class is known, whoever registered it. A failure is not remembered, so
// the next call tries again.
bool RegisterTreeListClass() {
    static bool registered = false;
    if (registered) return true;
    if (IsWindowClassRegistered(QStringLiteral("TreeList"))) return registered = true;
    registered = RegisterWindowClass(QStringLiteral("TreeList"), [] { return new TreeListWnd(); });
    return registered;
}

LRESULT TreeListWnd::onCreate() {
    try {
        // Slot 0 exists before the first insertion and holds no item, so loops over m_items have
        // to test each entry.
        m_items.resize(1);
        m_rows.reserve(1);
    } catch (const std::bad_alloc&) {
        // A result of -1 from WM_CREATE makes the window creation fail.
        return -1;
    }
    m_indent = TL_INDENT;
    m_lineOffset = TL_LINEOFFSET;
    // Read before the rest, as the root lines, the tooltip and the check images below depend on
    // it.
    m_style = DWORD(GetWindowLong(hwnd(), GWL_STYLE));
    m_enabled = IsWindowEnabled(hwnd());
    m_expandedImageOffset = 1;
    m_order[0] = 0;
    m_order[1] = 1;
    // Lines at the root need TVS_LINESATROOT together with buttons or lines; alone it has no
    // effect.
    m_rootLines = (m_style & (TVS_HASBUTTONS | TVS_HASLINES)) && (m_style & TVS_LINESATROOT);
    QRect client;
    GetClientRect(hwnd(), &client);
    m_clientW = client.width();
    m_clientH = client.height();
    // An entry of m_edges is a column's left position, so edge 1 ends column 0. Before there are
    // columns, column 0 fills the client area: a width of 300 gives 301.
    m_edges[1] = m_clientW + 1;
    if (!(m_style & TVS_NOTOOLTIPS)) createTooltip();
    updateFont();
    updateItemHeight();
    updatePageRows();
    setupColors();
    updateVScroll();
    if (m_style & TVS_CHECKBOXES) buildCheckImages(2);
    // Qt then no longer clears the background before a paint, so paint must cover the whole area
    // it is given. The answer to WM_ERASEBKGND follows the same rule.
    if (QWidget* w = widget()) w->setAttribute(Qt::WA_OpaquePaintEvent);
    return 0;
}

void TreeListWnd::onDestroy() {
    m_busy = false;
    deleteAll();
    if (m_editor) DestroyWindow(m_editor);
    if (m_header) DestroyWindow(m_header);
    if (m_tooltip) DestroyWindow(m_tooltip);
    m_editor = m_header = m_tooltip = 0;
    bool shared = m_exStyle & TLS_EX_SHAREDIMAGELISTS;
    for (int i = 0; i < 6; ++i) {
        HIMAGELIST l = m_images[i];
        // The values 0 and 1 are no image lists that could be destroyed.
        if (l <= 1) continue;
        // Slots 2 and 3 can hold lists the control made itself. Those are destroyed even under
        // TLS_EX_SHAREDIMAGELISTS, which only spares the lists supplied by the application.
        bool own = (i == 2 && m_ownState) || (i == 3 && m_ownChecks);
        if (!shared || own) {
            bool usedElsewhere = false;
            for (int j = 0; j < i; ++j)
                if (m_images[j] == l) usedElsewhere = true;
            if (!usedElsewhere) ImageList_Destroy(l);
        }
        m_images[i] = 0;
    }
    for (auto& table : m_cells) table.clear();
    if (m_hNormal) DeleteFont(m_hNormal);
    if (m_hBold) DeleteFont(m_hBold);
    m_hNormal = m_hBold = 0;
}

// Gives a handle for the normal or bold font, made on first use and kept while the font stays
// equal. After a font change the old handle is deleted here, so callers should ask again rather
// than store it.
HFONT TreeListWnd::fontHandle(bool bold) {
    HFONT& h = bold ? m_hBold : m_hNormal;
    const QFont& f = bold ? m_boldFont : m_font;
    if (h && fontFromHandle(h) == f) return h;
    if (h) DeleteFont(h);
    h = CreateFontHandle(f);
    return h;
}

// Expects m_style to hold the new style already and takes the old one as argument. The exclusive
// or leaves the bits that differ: 0x1 against 0x3 gives 0x2.
void TreeListWnd::styleChanged(DWORD oldStyle) {
    DWORD changed = oldStyle ^ m_style;
    if (changed & (TVS_CHECKBOXES | 0x4000)) {
        if (m_style & TVS_CHECKBOXES) {
            buildCheckImages(2);
        } else if (m_ownState) {
            if (m_images[2] > 1) ImageList_Destroy(m_images[2]);
            m_images[2] = 0;
            m_ownState = false;
            m_stateSize = QSize();
        }
        // State images can change the height of a row, and with it the scroll ranges.
        updateItemHeight();
        updateVScroll();
        updateHScroll();
    }
    if (changed & 0x347) {
        m_rootLines = (m_style & (TVS_HASBUTTONS | TVS_HASLINES)) && (m_style & TVS_LINESATROOT);
        for (auto& it : m_items)
            if (it) it->flags &= ~TLX_IMAGEDRAWN;
        InvalidateRect(hwnd(), nullptr, false);
    }
    if (changed & TVS_NOSCROLL) {
        // No real range or row count is -1, so the updates below cannot take the old values for
        // current ones.
        m_lastHMax = m_lastRowCount = -1;
        updateHScroll();
        updateVScroll();
    }
    if (changed & TVS_NOTOOLTIPS) {
        // The tooltip is only hidden, not destroyed, and is used again when the style bit is
        // cleared.
        if (m_style & TVS_NOTOOLTIPS) hideTooltip();
        else if (!m_tooltip) createTooltip();
    }
    if (changed & WS_DISABLED) {
        m_enabled = !(m_style & WS_DISABLED);
        InvalidateRect(hwnd(), nullptr, false);
        if (!m_enabled) hideTooltip();
    }
}

// Replaces the bits selected by mask and leaves the others: style 0x5 with mask 0x4 and bits 0x2
// becomes 0x1, since bit 0x2 lies outside the mask. The result is the style now in force, whether
// or not anything changed.
LRESULT TreeListWnd::setExtendedStyle(DWORD mask, DWORD bits) {
    if (mask == 0) mask = 0xFFFFFFFF;
    DWORD next = (m_exStyle & ~mask) | (bits & mask);
    DWORD changed = next ^ m_exStyle;
    if (!changed) return LRESULT(m_exStyle);
    m_exStyle = next;
    if (changed & TVS_EX_AUTOHSCROLL) {
        m_lastHMax = -1;
        updateHScroll();
    }
    // The style shows only on a disabled control, so an enabled one needs no repaint.
    if ((changed & TLS_EX_GRAYEDDISABLED) && !m_enabled) InvalidateRect(hwnd(), nullptr, false);
    if (changed & TLS_EX_VSCROLLALWAYS) {
        m_lastRowCount = -1;
        if (next & TLS_EX_VSCROLLALWAYS) {
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
            si.nMax = 100;
            si.nPage = 10;
            // When the style goes, the bar is hidden only if the rows fit; otherwise it is still
            // needed.
            SetScrollInfo(hwnd(), SB_VERT, &si, true);
        } else if (int(m_rows.size()) <= m_fullRows) {
            ShowScrollBar(hwnd(), SB_VERT, false);
        }
        updateItemHeight();
        updateVScroll();
    }
    if (changed & TLS_EX_GRIDLINES) {
        updateItemHeight();
        updateVScroll();
    }
    if (changed & 0x040E0002) InvalidateRect(hwnd(), nullptr, false);
    // Without cell selection the caret can only be in column 0. The row is invalidated so that the
    // old cell's mark disappears.
    if ((changed & TLS_EX_CELLSELECT) && !(next & TLS_EX_CELLSELECT) && m_caretColumn) {
        invalidateRow(m_caret);
        m_caretColumn = 0;
    }
    if ((changed & TLS_EX_HIDEHEADER) && m_header) {
        // The header window stays alive when hidden; it only gets height 0. The space for rows
        // changes with it, so the page size is worked out again before the scroll bar.
        m_headerH = (next & TLS_EX_HIDEHEADER) ? 0 : GetSystemMetrics(SM_CYHSCROLL);
        moveHeader();
        updatePageRows();
        updateVScroll();
        InvalidateRect(hwnd(), nullptr, false);
    }
    return LRESULT(m_exStyle);
}

// Tells the parent about a column, but only under TLS_EX_COLUMNNOTIFY. iColumn is the fixed index
// and iOrder the place on screen, which differ once columns have been reordered.
void TreeListWnd::columnChanged(int column) {
    if (!(m_exStyle & TLS_EX_COLUMNNOTIFY) || column < 0 || column >= m_columnCount) return;
    NMTLCOLUMN nm;
    nm.hwndHeader = m_header;
    nm.iColumn = column;
    nm.iOrder = m_columns[column].displayPos;
    nm.iPosX = m_edges[column];
    nm.iWidth = m_columns[column].width;
    notify(&nm.hdr, TLN_COLUMNCHANGED);
}

// Tree-view messages usually carry the item or a structure's address in lParam and options in
// wParam; several of the control's own messages put the item in wParam instead. Messages not
// listed go to defWindowProc.
LRESULT TreeListWnd::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_CREATE: return onCreate();
    case WM_DESTROY:
        onDestroy();
        return 0;
    case WM_NCDESTROY:
        // The last message of a window; the item storage goes only now, after onDestroy has used
        // it.
        m_items.clear();
        m_rows.clear();
        return 0;
    case WM_SIZE:
        onSize(LOWORD(std::uintptr_t(l)), HIWORD(std::uintptr_t(l)));
        return 0;
    case WM_SHOWWINDOW:
        if (w) {
            // Forgets what was last given to the scroll bars, so that both are set afresh. The
            // rows come first because the vertical range counts them.
            m_lastHMax = m_lastRowCount = m_lastClientW = m_lastPage = m_lastTop = m_lastHPos = -1;
            ensureRows();
            updateHScroll();
            updateVScroll();
        }
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        // A caller can pass its own QPainter in wParam to have the control drawn elsewhere. The
        // whole client area is painted then, otherwise only the part that needs it.
        QPainter* p = w ? reinterpret_cast<QPainter*>(w) : paintPainter();
        if (p) paint(*p, w ? QRect(0, 0, m_clientW, m_clientH) : paintRect());
        return 0;
    }
    case WM_SETFONT: {
        HFONT f = HFONT(w);
        m_fontHandle = f;
        m_ownFont = f != 0;
        // With a zero handle m_font is left alone and updateFont settles which font applies.
        if (m_ownFont) m_font = fontFromHandle(f);
        QFont before = m_measuredFont;
        updateFont();
        if (m_header && !m_ownFont) SendMessage(m_header, WM_SETFONT, 0, 0);
        // Setting an equal font again causes no repaint.
        if (before != m_measuredFont) InvalidateRect(hwnd(), nullptr, false);
        return 0;
    }
    case WM_GETFONT: return LRESULT(m_fontHandle);
    case WM_SYSCOLORCHANGE:
        if (m_header) SendMessage(m_header, WM_SYSCOLORCHANGE, w, l);
        setupColors();
        InvalidateRect(hwnd(), nullptr, false);
        return 0;
    case WM_STYLECHANGED:
        // Changes of the extended window style arrive through the same message and are ignored
        // here.
        if (int(std::intptr_t(w)) == GWL_STYLE && l) {
            DWORD old = m_style;
            m_style = reinterpret_cast<const STYLESTRUCT*>(l)->styleNew;
            styleChanged(old);
        }
        return 0;
    case WM_SETFOCUS:
        setFocusState(true);
        return 0;
    case WM_KILLFOCUS:
        setFocusState(false);
        return 0;
    case WM_ENABLE: {
        bool enable = w != 0;
        // Routed through styleChanged by way of the WS_DISABLED bit, so both ways of disabling the
        // control share one path. When WM_STYLECHANGED has already done the work, nothing is left
        // to do.
        if (enable != m_enabled) {
            DWORD old = m_style;
            m_style = enable ? (m_style & ~WS_DISABLED) : (m_style | WS_DISABLED);
            styleChanged(old);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        if (l) {
            const Msg* m = reinterpret_cast<const Msg*>(l);
            // Claims Enter, which a dialog would otherwise use to press its default button.
            if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN) return DLGC_WANTMESSAGE;
        }
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        keyDown(w, l);
        return 0;
    case WM_KEYUP:
        defWindowProc(msg, w, l);
        return 1;
    case WM_CHAR:
        charTyped(w, l);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        // A double click or a right click cancels the single selection that was waiting for the
        // button's release.
        if (msg != WM_LBUTTONDOWN) m_multiClickPending = false;
        mouseButton(msg, w, QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return 0;
    case WM_LBUTTONUP: {
        QPoint pt(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        if (m_pendingButton == 1) m_pendingButton = 0;
        // Two actions can wait for the release: reducing a multiple selection to the clicked item,
        // and starting an edit.
        if (m_multiClickPending || m_editOnRelease) {
            bool multi = m_multiClickPending, edit = m_editOnRelease;
            // Cleared before the calls below, so that code they run does not find the actions
            // still waiting.
            m_multiClickPending = m_editOnRelease = false;
            UINT flags = 0;
            HTREEITEM h = hitTest(pt, &flags);
            int column = ((m_exStyle & TLS_EX_CELLSELECT) && (flags & TVHT_SUBMASK)) ? TVHT_SUBTOCOL(flags) : 0;
            if (multi && item(h)) {
                clearFocusItem();
                selectItem(h, column, TVC_BYMOUSE | TVC_EXCLUSIVE | TVC_ALREADYSELECTED);
                m_anchor = m_caret;
            }
            // An edit starts only if the button is released over the caret item. A column with an
            // edit mode opens its own editor; others go through startEditNotify.
            if (edit && item(h) && h == m_caret) {
                if (m_columns[column].editMode) columnEdit(h, column, TLR_CLICK, pt);
                else startEditNotify(h, column, TLR_CLICK, pt);
            }
        }
        UINT flags = 0;
        // Tested again, because the selection or the edit may have changed what lies under the
        // mouse.
        HTREEITEM h = hitTest(pt, &flags);
        notifyTree(TLN_LBUTTONUP, 0, 0, 0, h, (flags & TVHT_SUBMASK) ? TVHT_SUBTOCOL(flags) : 0, 0x401C, pt);
        return 0;
    }
    case WM_RBUTTONUP: {
        QPoint pt(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        if (m_pendingButton == 2) m_pendingButton = 0;
        UINT flags = 0;
        HTREEITEM h = hitTest(pt, &flags);
        notifyTree(TLN_RBUTTONUP, 0, 0, 0, h, (flags & TVHT_SUBMASK) ? TVHT_SUBTOCOL(flags) : 0, 0x401C, pt);
        // Default handling comes after the notification; in Win32 it is what raises
        // WM_CONTEXTMENU.
        return defWindowProc(msg, w, l);
    }
    case WM_MOUSEMOVE:
        mouseMove(w, QPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
        return 0;
    case WM_MOUSEWHEEL: return onWheel(w);
    case WM_VSCROLL: {
        int code = LOWORD(w);
        int pos = HIWORD(w);
        // The message has only 16 bits for the position, so row 70000 would arrive as 4464. The
        // full value comes from the scroll bar, with the short one kept as a fallback.
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(hwnd(), SB_VERT, &si)) pos = si.nTrackPos;
        }
        onVScroll(code, pos);
        return 0;
    }
    case WM_HSCROLL: {
        int code = LOWORD(w);
        int pos = HIWORD(w);
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(hwnd(), SB_HORZ, &si)) pos = si.nTrackPos;
        }
        onHScroll(code, pos);
        return 0;
    }
    case WM_NOTIFY: {
        NMHDR* hdr = reinterpret_cast<NMHDR*>(l);
        if (!hdr) return 0;
        // The second test matters without a header: m_header is 0 then, and a notification with no
        // sender would match it.
        if (hdr->hwndFrom == m_header && m_header) return headerNotify(hdr);
        if (hdr->code == TTN_GETDISPINFOW && m_tooltip) {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
            di->lpszText = m_tipText;
            // Tips can be normal or bold, so the font is set each time a text is requested.
            SendMessage(m_tooltip, WM_SETFONT, WPARAM(fontHandle(m_tipBold)), 0);
            return 0;
        }
        return 0;
    }
    case WM_COMMAND: return onCommand(w, l);
    case WM_TIMER:
        if (w == TL_TIMER_ID) onTimer();
        return 0;
    case WM_DRAWITEM:
        // The header is unknown to the parent, so the request goes on under the control's own id.
        if (w == TL_HEADER_ID) return SendMessage(parentHwnd(), WM_DRAWITEM, WPARAM(id()), l);
        return 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
        // While an editor is open, clipboard commands belong to its text.
        if (m_editor) {
            PostMessage(m_editor, msg, w, l);
            return 0;
        }
        return defWindowProc(msg, w, l);
    case CCM_GETUNICODEFORMAT: return 1;

    // ---- tree-view messages ----
    case TVM_INSERTITEMW: return LRESULT(insertItem(reinterpret_cast<const TVINSERTSTRUCTW*>(l)));
    case TVM_DELETEITEM: return deleteItem(HTREEITEM(l), w == TVDI_CHILDREN);
    case TVM_EXPAND: return expandMessage(UINT(w), HTREEITEM(l));
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<TVITEMRECT*>(l);
        if (!r) return 0;
        QRect rc;
        bool ok = itemRect(r->hItem, w, &rc);
        r->rc = rc;
        return ok;
    }
    case TVM_GETCOUNT: return LRESULT(m_itemCount);
    case TVM_GETINDENT: return m_indent;
    case TVM_SETINDENT: {
        int prev = m_indent;
        // Out of range values are pulled in, not refused: 2 becomes 5 and 100 becomes 64. The
        // answer is the previous indent.
        m_indent = std::clamp(int(w), 5, 64);
        InvalidateRect(hwnd(), nullptr, false);
        return prev;
    }
    case TVM_GETIMAGELIST: return w <= 5 ? LRESULT(m_images[w]) : 0;
    case TVM_SETIMAGELIST: return setImageList(w, HIMAGELIST(l));
    case TVM_GETNEXTITEM: return LRESULT(nextItem(HTREEITEM(l), w));
    case TVM_SELECTITEM:
        switch (w) {
        case TVGN_CARET: return selectItem(HTREEITEM(l), 0, 0);
        case TVGN_DROPHILITE: return setTrackItem(HTREEITEM(l), 0);
        case TVGN_FIRSTVISIBLE: {
            if (!item(HTREEITEM(l))) return 0;
            // Comes before rowOf, since making the item visible can change its row.
            if (ensureVisible(HTREEITEM(l), -1) < 0) return 0;
            int r = rowOf(HTREEITEM(l));
            if (r >= 0) scrollTo(r);
            return 1;
        }
        default: return 0;
        }
    case TVM_GETEDITCONTROL: return LRESULT(m_editor);
    case TVM_GETVISIBLECOUNT: return m_fullRows;
    case TVM_HITTEST: {
        auto* ht = reinterpret_cast<TVHITTESTINFO*>(l);
        if (!ht) return 0;
        ht->hItem = hitTest(ht->pt, &ht->flags);
        return LRESULT(ht->hItem);
    }
    case TVM_CREATEDRAGIMAGE: return LRESULT(createDragImage(HTREEITEM(l), int(w)));
    case TVM_SORTCHILDREN: return sortChildren(HTREEITEM(l), w != 0, 0, nullptr, true);
    case TVM_SORTCHILDRENCB: {
        auto* cb = reinterpret_cast<const TVSORTCB*>(l);
        // Without a compare function there is nothing to sort by, so the request is refused before
        // the tree is touched.
        if (!cb || !cb->lpfnCompare) return 0;
        return sortChildren(cb->hParent, w != 0, 1, cb, true);
    }
    case TLM_SORTCHILDRENEX: {
        auto* ex = reinterpret_cast<const TVSORTEX*>(l);
        if (!ex || !ex->lpfnCompare) return 0;
        return sortChildren(ex->hParent, w != 0, 2, ex, true);
    }
    case TVM_ENSUREVISIBLE: return ensureVisible(HTREEITEM(l), int(w));
    case TVM_ENDEDITLABELNOW: return endEdit(w != 0, false);
    case TVM_SETTOOLTIPS: {
        HWND prev = m_tooltip;
        // The previous tooltip goes back to the caller and is not destroyed here; the new one is
        // destroyed together with the control.
        m_tooltip = HWND(w);
        return LRESULT(prev);
    }
    case TVM_GETTOOLTIPS: return LRESULT(m_tooltip);
    case TVM_SETINSERTMARK: return LRESULT(setInsertMark(w != 0, HTREEITEM(l)));
    case TVM_SETITEMHEIGHT: return setItemHeight(int(std::intptr_t(w)));
    case TVM_GETITEMHEIGHT: return m_itemHeight;
    case TVM_SETBKCOLOR: return setColor(int(w), l);
    case TVM_GETBKCOLOR: return getColor(int(w));
    case TVM_SETTEXTCOLOR: return setColor(TLC_TEXT, l);
    case TVM_GETTEXTCOLOR: return getColor(TLC_TEXT);
    case TVM_SETLINECOLOR: return setColor(TLC_SIGN, l);
    case TVM_GETLINECOLOR: return getColor(TLC_SIGN);
    case TVM_SETINSERTMARKCOLOR: return setColor(TLC_INSERTMARK, l);
    case TVM_GETINSERTMARKCOLOR: return getColor(TLC_INSERTMARK);
    case TVM_GETITEMSTATE: {
        TreeListItem* it = item(HTREEITEM(w));
        return it ? LRESULT(it->state) : 0;
    }
    case TVM_SETEXTENDEDSTYLE: return setExtendedStyle(DWORD(w), DWORD(l));
    case TVM_GETEXTENDEDSTYLE: return LRESULT(m_exStyle);
    case TVM_GETITEMW: return getItem(reinterpret_cast<TVITEMW*>(l));
    case TVM_SETITEMW: return setItem(reinterpret_cast<const TVITEMW*>(l));
    case TVM_GETISEARCHSTRINGW: return searchString(reinterpret_cast<QString*>(l));
    case TVM_EDITLABELW: return editLabel(w, HTREEITEM(l));

    // ---- own messages ----
    case TLM_MOVEITEM: return moveItem(HTREEITEM(w), HTREEITEM(l));
    case TLM_SETCOLUMNORDER: return setColumnOrder(w, reinterpret_cast<const int*>(l));
    case TLM_GETCOLUMNORDER:
        if (!m_header || !l) return 0;
        return SendMessage(m_header, HDM_GETORDERARRAY, w, l);
    case TLM_SETFOCUSITEM: return setFocusItem(int(std::intptr_t(w)), HTREEITEM(l));
    case TLM_ISITEMVISIBLE: return isItemVisible(HTREEITEM(l), int(w));
    case TLM_EXPANDEDIMAGEOFFSET: {
        int prev = m_expandedImageOffset;
        if (w == TLEO_READ) return prev;
        if (w == TLEO_SET) {
            m_expandedImageOffset = int(l);
            InvalidateRect(hwnd(), nullptr, false);
            return prev;
        }
        return 0;
    }
    case TLM_SELECTSIBLINGS: return selectSiblings(w, HTREEITEM(l));
    case TLM_FINDITEM: return LRESULT(findItem(HTREEITEM(w), reinterpret_cast<const TVFIND*>(l)));
    case TLM_GETVISIBLECOUNTPARTIAL: return m_pageRows;
    case TLM_SETCOLUMNIMAGEBASE:
        // Column 0 exists even when no columns were inserted, hence at least 1. The edit mode has
        // to be set first, or the image base is refused.
        if (w >= WPARAM(std::max(1, m_columnCount)) || !m_columns[w].editMode) return 0;
        m_columns[w].imageBase = int(l);
        return 1;
    case TLM_SETCOLUMNEDIT: return setColumnEdit(w, l);
    case TLM_GETUSERDATA: {
        TreeListItem* it = item(HTREEITEM(l));
        // Gives 0 for an unknown item and also when no user data size was set.
        return (it && m_userDataSize) ? LRESULT(it->user.get()) : 0;
    }
    case TLM_GETUSERDATASIZE: return LRESULT(m_userDataSize);
    case TLM_SETUSERDATASIZE:
        // The limit is 16 MiB per item. A bad size gives -1 and a control that already has items
        // gives 0, because their blocks were sized by the old value.
        if (l < 0 || l > 0x1000000) return -1;
        if (m_itemCount) return 0;
        m_userDataSize = std::size_t(l);
        return l;
    case TLM_GETCOLUMNWIDTH: {
        if (!m_header || w >= WPARAM(m_columnCount)) return 0;
        HDITEMW hd;
        hd.mask = HDI_WIDTH;
        // The width is taken from the header; 0 also stands for a failed request.
        if (!SendMessage(m_header, HDM_GETITEMW, w, LPARAM(&hd))) return 0;
        return hd.cxy;
    }
    case TLM_SETCOLUMNWIDTH: {
        if (!m_header || w >= WPARAM(m_columnCount) || l < 0) return 0;
        HDITEMW hd;
        hd.mask = HDI_WIDTH;
        hd.cxy = int(l);
        return SendMessage(m_header, HDM_SETITEMW, w, LPARAM(&hd));
    }
    case TLM_GETCOLUMN: return getColumn(int(w), reinterpret_cast<LVCOLUMNW*>(l));
    case TLM_SETCOLUMN: return setColumn(int(w), reinterpret_cast<const LVCOLUMNW*>(l));
    case TLM_GETITEMROW: return rowOf(HTREEITEM(l));
    case TLM_GETROWCOUNT:
        // Brings the row list up to date, so that the count and the row numbers below match the
        // tree as it is now.
        ensureRows();
        return LRESULT(m_rows.size());
    case TLM_GETROWITEM:
        ensureRows();
        // The sign is tested before the cast, which would turn a negative row into a huge index.
        return (l >= 0 && std::size_t(l) < m_rows.size()) ? LRESULT(m_rows[std::size_t(l)]) : 0;
    case TLM_GETITEMTEXTCOLOR: return getItemColor(HTREEITEM(w), int(l), true);
    case TLM_GETITEMBKCOLOR: return getItemColor(HTREEITEM(w), int(l), false);
    case TLM_SETITEMTEXTCOLOR: return setItemColor(w, l, true);
    case TLM_SETITEMBKCOLOR: return setItemColor(w, l, false);
    case TLM_SETTRACKITEM: return setTrackItem(HTREEITEM(l), int(w));
    case TLM_SELECTCELL:
        // The column counts only with cell selection; otherwise column 0 is selected.
        return selectItem(HTREEITEM(l), (m_exStyle & TLS_EX_CELLSELECT) ? int(w) : 0, 0);
    case TLM_INSERTCOLUMN: return insertColumn(int(w), reinterpret_cast<const LVCOLUMNW*>(l));
    case TLM_DELETECOLUMN: return deleteColumn(int(w));
    case TLM_GETCOLUMNCOUNT: return m_columnCount;
    case TLM_GETHEADER: return LRESULT(m_header);
    default:
        return defWindowProc(msg, w, l);
    }
}

} // namespace kuv
