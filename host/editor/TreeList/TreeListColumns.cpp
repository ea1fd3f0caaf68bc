// Columns of the tree-list: insert, delete, read, change, reorder, and the
// header's notifications (tracking, dragging, clicks).
#include "TreeListData.h"

#include <QFontMetrics>

#include <algorithm>

namespace kuv {

// Adds a column at pos and returns its number, or -1 without a record, at TL_MAXCOLUMNS columns,
// or when the header refuses. The header window exists only while there are columns, so the first
// insertion creates it. Widths, cells, display order and the remembered column numbers are then
// brought in line with the new numbering before the edges are computed.
int TreeListWnd::insertColumn(int pos, const LVCOLUMNW* lv) {
    if (!lv) return -1;
    if (m_columnCount >= TL_MAXCOLUMNS) return -1;
    if (!m_header) {
        int height = (m_exStyle & TLS_EX_HIDEHEADER) ? 0 : GetSystemMetrics(SM_CYHSCROLL);
        // The header scrolls with the rows: it starts at -m_scrollX and is wider by the same
        // amount, so with a scroll of 40 and a client width of 300 it runs from -40 for 340 pixels
        // and still ends at the right border. A hidden header gets height 0 but is still created,
        // because getColumn reads titles, formats and widths back from it.
        m_header = CreateWindowEx(0, QStringLiteral("SysHeader32"), QString(),
                                  WS_CHILD | WS_VISIBLE | HDS_DRAGDROP | HDS_BUTTONS,
                                  QRect(-m_scrollX, 0, m_clientW + m_scrollX, height), hwnd(), TL_HEADER_ID);
        if (!m_header) return -1;
        m_headerH = height;
        HIMAGELIST hl = m_images[5] ? m_images[5] : m_images[0];
        if (hl) SendMessage(m_header, HDM_SETIMAGELIST, 0, LPARAM(hl));
        SendMessage(m_header, WM_SETFONT, WPARAM(fontHandle(false)), 0);
        updateItemHeight();
        updatePageRows();
        updateVScroll();
    }
    // cx has two meanings: pixels with LVCF_WIDTH, which wins, or a weight with TLCF_WEIGHT. With
    // neither bit the column is weighted with weight 1.
    bool fixed = lv->mask & LVCF_WIDTH;
    int weight = 0;
    int nominal = 0;
    if (fixed) {
        nominal = std::max(0, lv->cx);
    } else {
        weight = std::clamp((lv->mask & TLCF_WEIGHT) ? lv->cx : 1, 1, 255);
        if (m_weightedCount == 0) {
            // The first weighted column takes the client width that the fixed columns leave over.
            nominal = m_clientW - m_fixedTotal - m_weightedTotal;
        } else {
            // A later weighted column takes its share out of the existing ones, so their common
            // total stays about the same. With a total of 300, a weight sum of 2 and a new weight
            // of 1 it gets 300 * 1 / 3 = 100, and the others give up 100. The product is formed in
            // 64 bits so that it cannot overflow.
            nominal = int((long long)m_weightedTotal * weight / (m_weightSum + weight));
            distributeWidth(-nominal);
        }
    }
    int minWidth = 16;
    bool binds = false;
    if (lv->mask & TLCF_MINWIDTH) {
        // iOrder carries the minimum width here, not a position. Its sign is a switch: 40 and -40
        // both store 40, but only the positive one sets minBinds, which holds the column at its
        // minimum while its own divider is tracked or double-clicked.
        minWidth = std::abs(lv->iOrder);
        binds = lv->iOrder > 0;
    }
    // Only a weighted column is raised to its minimum at insertion; an explicit pixel width is
    // taken as given, even 0.
    int shown = weight ? std::max(nominal, minWidth) : nominal;
    HDITEMW hd;
    hd.mask = HDI_WIDTH | HDI_FORMAT;
    hd.cxy = shown;
    hd.fmt = HDF_STRING | ((lv->mask & LVCF_FMT) ? (lv->fmt & HDF_JUSTIFYMASK) : 0);
    if ((lv->mask & LVCF_TEXT) && lv->pszText) {
        hd.mask |= HDI_TEXT;
        hd.pszText = *lv->pszText;
    }
    if (lv->mask & LVCF_IMAGE) {
        hd.mask |= HDI_IMAGE;
        hd.fmt |= HDF_IMAGE;
        hd.iImage = lv->iImage;
    }
    // Column 0 stays the tree column: later columns go after it.
    int at = std::clamp(pos, m_columnCount ? 1 : 0, m_columnCount);
    // While this flag is set, headerNotify ignores HDN_ITEMCHANGEDW, so a width change the header
    // reports during the call is not applied to m_columns, which does not hold the new column yet.
    m_inHeaderSet = true;
    int index = int(SendMessage(m_header, HDM_INSERTITEMW, WPARAM(at), LPARAM(&hd)));
    m_inHeaderSet = false;
    if (index < 0) return -1;
    if (m_columnCount > 0) {
        // Runs from the last column down, so that each record is moved on before its slot is
        // overwritten.
        for (int c = m_columnCount; c > index; --c) {
            m_cells[c] = std::move(m_cells[c - 1]);
            m_columns[c] = m_columns[c - 1];
        }
        m_cells[index].clear();
        // The new column's cells are indexed by item like the others, so the vector must cover the
        // existing items at once.
        m_cells[index].resize(m_items.size());
    }
    TreeListColumn col;
    col.nominalWidth = nominal;
    col.width = shown;
    col.minWidth = minWidth;
    col.minBinds = binds;
    col.weight = weight;
    // The stored code is left 0, centre 1, right 2, while LVCFMT has right 1 and centre 2, so the
    // value is mapped and not copied.
    col.align = (lv->mask & LVCF_FMT) ? ((lv->fmt & 3) == LVCFMT_RIGHT ? 2 : (lv->fmt & 3) == LVCFMT_CENTER ? 1 : 0) : 0;
    // A nonzero autoValue is also what marks the column as automatic, so a column of width 0
    // stores 100 instead.
    if ((lv->mask & TLCF_AUTO) && (lv->fmt & TLCFMT_AUTO)) col.autoValue = shown ? shown : 100;
    if ((lv->mask & TLCF_MARK) && (lv->fmt & TLCFMT_MARK)) {
        col.marked = true;
        ++m_markedCount;
    }
    m_columns[index] = col;
    // Display order: later column numbers move up; the new one shows at its number.
    std::vector<int> order;
    // m_order maps display position to column number. With the order 0, 2, 1 and a new column 1,
    // the old numbers become 0, 3, 2, and inserting 1 at position 1 gives 0, 1, 3, 2.
    for (int i = 0; i < m_columnCount; ++i) order.push_back(m_order[i] >= index ? m_order[i] + 1 : m_order[i]);
    order.insert(order.begin() + std::min<int>(index, int(order.size())), index);
    ++m_columnCount;
    for (int i = 0; i < m_columnCount; ++i) m_order[i] = std::uint8_t(order[i]);
    if (weight) {
        m_weightSum += weight;
        ++m_weightedCount;
        m_weightedTotal += shown;
    } else {
        m_fixedTotal += shown;
    }
    // Remembered column numbers must keep pointing at the same column after the shift. The hot,
    // focus and edit columns move only while their item or edit is active.
    if (index > 0) {
        if (m_caretColumn >= index) ++m_caretColumn;
        if (m_hotColumn >= index && m_hotItem) ++m_hotColumn;
        if (m_focusColumn >= index && m_focusItem) ++m_focusColumn;
        if (m_editColumn >= index && m_editActive) ++m_editColumn;
    }
    if (m_columnCount > 1) {
        std::vector<int> ord(order.begin(), order.end());
        SendMessage(m_header, HDM_SETORDERARRAY, WPARAM(m_columnCount), LPARAM(ord.data()));
    }
    computeEdges();
    InvalidateRect(hwnd(), nullptr, false);
    updateHScroll();
    // The insert mark is a background colour set cell by cell, so a marked row needs it in the new
    // column too.
    if (m_insertMark && index > 0)
        if (TreeListCell* c = cell(m_insertMark, index, true)) {
            c->bkColor = m_colors[TLC_INSERTMARK];
            c->flags |= TLX_BKCOLOR;
        }
    columnChanged(index);
    return index;
}

// Removes a column and closes the gap in cells, records and display order. Removing the last
// remaining one also destroys the header, and the next insertColumn builds a new one.
bool TreeListWnd::deleteColumn(int column) {
    if (column < 0 || column >= m_columnCount) return false;
    if (column > 0) {
        if (m_caretColumn == column) m_caretColumn = 0;
        // The edit has to end before the arrays shift, while the column number still names the
        // edited cell.
        if (m_editActive && m_editColumn == column) endEdit(true, false);
        m_focusColumn = 0;
        if (m_hotColumn == column) {
            m_hotItem = 0;
            m_hotColumn = 0;
        }
    }
    m_inHeaderSet = true;
    SendMessage(m_header, HDM_DELETEITEM, WPARAM(column), 0);
    m_inHeaderSet = false;
    TreeListColumn gone = m_columns[column];
    if (m_columnCount > 1) {
        int freed = column == 0 ? 1 : column;
        m_cells[freed].clear();
        for (int c = freed; c + 1 < m_columnCount; ++c) m_cells[c] = std::move(m_cells[c + 1]);
        m_cells[m_columnCount - 1].clear();
        if (column == 0) {
            // The item texts stay in column 0; the record of column 1 takes its place.
            gone = m_columns[1];
            m_columns[0] = m_columns[1];
            for (int c = 1; c + 1 < m_columnCount; ++c) m_columns[c] = m_columns[c + 1];
        } else {
            for (int c = column; c + 1 < m_columnCount; ++c) m_columns[c] = m_columns[c + 1];
        }
        int removed = column == 0 ? 1 : column;
        std::vector<int> order;
        // Drops the removed number and closes the gap: removing 1 from 0, 2, 1, 3 leaves 0, 1, 2.
        for (int i = 0; i < m_columnCount; ++i)
            if (m_order[i] != removed) order.push_back(m_order[i] > removed ? m_order[i] - 1 : m_order[i]);
        m_columns[m_columnCount - 1] = TreeListColumn();
        --m_columnCount;
        for (int i = 0; i < m_columnCount; ++i) m_order[i] = std::uint8_t(order[i]);
        if (gone.marked) --m_markedCount;
        if (gone.weight) {
            m_weightSum -= gone.weight;
            --m_weightedCount;
            m_weightedTotal -= gone.width;
            // The remaining weighted columns share the freed width. As in insertColumn,
            // m_weightSum covers just the columns that take part when distributeWidth runs.
            if (m_weightedCount) distributeWidth(gone.width);
        } else {
            m_fixedTotal -= gone.width;
        }
        if (m_caretColumn > removed) --m_caretColumn;
        if (m_hotColumn > removed) --m_hotColumn;
        if (m_editColumn > removed) --m_editColumn;
    } else {
        m_columnCount = 0;
        m_columns[0] = TreeListColumn();
        m_weightSum = m_weightedCount = m_weightedTotal = m_fixedTotal = m_markedCount = 0;
        DestroyWindow(m_header);
        // The handle and height are cleared before the page size is computed again, since the rows
        // no longer share the client area with a header.
        m_header = 0;
        m_headerH = 0;
        updateItemHeight();
        updatePageRows();
    }
    computeEdges();
    InvalidateRect(hwnd(), nullptr, false);
    updateHScroll();
    return true;
}

// Reads the column back from the header and ignores the mask passed in. The text is cut to
// cchTextMax - 1 characters, so a limit of 10 yields at most 9.
LRESULT TreeListWnd::getColumn(int column, LVCOLUMNW* lv) {
    if (!m_header || !lv || column < 0 || column >= m_columnCount) return 0;
    HDITEMW hd;
    hd.mask = HDI_FORMAT | HDI_IMAGE | HDI_WIDTH | HDI_TEXT;
    hd.cchTextMax = lv->cchTextMax;
    LRESULT r = SendMessage(m_header, HDM_GETITEMW, WPARAM(column), LPARAM(&hd));
    lv->fmt = hd.fmt;
    lv->iImage = hd.iImage;
    lv->cx = hd.cxy;
    if (lv->pszText && lv->cchTextMax > 0) *lv->pszText = hd.pszText.left(lv->cchTextMax - 1);
    // The sum of LVCF_FMT, LVCF_WIDTH, LVCF_TEXT and LVCF_IMAGE.
    lv->mask = 0x17;
    return r;
}

// Changes only what the mask names. A new width is not stored here: the header reports it through
// HDN_ITEMCHANGEDW, and headerNotify then updates the record, totals and edges. For that reason
// m_inHeaderSet must stay clear during the HDM_SETITEMW call.
LRESULT TreeListWnd::setColumn(int column, const LVCOLUMNW* lv) {
    if (!m_header || !lv || column < 0 || column >= m_columnCount) return 0;
    TreeListColumn& col = m_columns[column];
    if (lv->mask & TLCF_AUTO) col.autoValue = (lv->fmt & TLCFMT_AUTO) ? (col.width ? col.width : 100) : 0;
    HDITEMW hd;
    if (lv->mask & LVCF_FMT) {
        hd.mask |= HDI_FORMAT;
        hd.fmt = HDF_STRING | (lv->fmt & HDF_JUSTIFYMASK);
        int align = (lv->fmt & 3) == LVCFMT_RIGHT ? 2 : (lv->fmt & 3) == LVCFMT_CENTER ? 1 : 0;
        if (align != col.align) {
            col.align = align;
            invalidateColumn(column);
        }
    }
    if (lv->mask & LVCF_IMAGE) {
        hd.mask |= HDI_IMAGE;
        hd.iImage = lv->iImage;
        hd.fmt |= HDF_IMAGE;
    }
    if (lv->mask & LVCF_WIDTH) {
        // TLCW_AUTOVALUE restores the remembered width. A column made automatic at 120 and later
        // set to 0 comes back at 120; without an auto value the current width stays.
        int cx = lv->cx == TLCW_AUTOVALUE ? (col.autoValue ? col.autoValue : col.width) : lv->cx;
        hd.mask |= HDI_WIDTH;
        hd.cxy = std::max(0, cx);
    }
    if ((lv->mask & LVCF_TEXT) && lv->pszText) {
        hd.mask |= HDI_TEXT;
        hd.pszText = *lv->pszText;
    }
    LRESULT r = 1;
    if (hd.mask) r = SendMessage(m_header, HDM_SETITEMW, WPARAM(column), LPARAM(&hd));
    if (lv->mask & TLCF_MARK) {
        bool mark = lv->fmt & TLCFMT_MARK;
        // The count moves only on a real change, so setting the same mark twice does not count the
        // column twice.
        if (mark != m_columns[column].marked) {
            m_columns[column].marked = mark;
            m_markedCount += mark ? 1 : -1;
            invalidateColumn(column);
        }
    }
    return r;
}

// Takes the display order from an array of exactly m_columnCount entries, from the header with
// TLCO_FROMHEADER, or, for any other null order, resets it to 0, 1, 2 and so on. An invalid order
// returns false before m_order is touched.
bool TreeListWnd::setColumnOrder(WPARAM count, const int* order) {
    std::vector<int> want;
    if (!order) {
        if (count == TLCO_FROMHEADER) {
            if (!m_header || m_columnCount == 0) return false;
            want.resize(std::size_t(m_columnCount));
            SendMessage(m_header, HDM_GETORDERARRAY, WPARAM(m_columnCount), LPARAM(want.data()));
        } else {
            for (int i = 0; i < m_columnCount; ++i) want.push_back(i);
        }
    } else {
        if (count == 0 || count != WPARAM(m_columnCount)) return false;
        want.assign(order, order + count);
    }
    // The tree column must stay first.
    if (want.empty() || want[0] != 0) return false;
    // The order must name each column once: for three columns, 0, 2, 2 fails at the second 2.
    std::vector<bool> seen(std::size_t(m_columnCount), false);
    for (int c : want) {
        if (c < 0 || c >= m_columnCount || seen[std::size_t(c)]) return false;
        seen[std::size_t(c)] = true;
    }
    bool same = true;
    for (int i = 0; i < m_columnCount; ++i)
        if (m_order[i] != want[std::size_t(i)]) same = false;
    if (same) return true;
    for (int i = 0; i < m_columnCount; ++i) m_order[i] = std::uint8_t(want[std::size_t(i)]);
    if (m_header) SendMessage(m_header, HDM_SETORDERARRAY, WPARAM(m_columnCount), LPARAM(want.data()));
    computeEdges();
    invalidateRows();
    if (m_exStyle & TLS_EX_COLUMNNOTIFY)
        for (int c = 0; c < m_columnCount; ++c) columnChanged(c);
    return true;
}

// ---- header notifications --------------------------------------------------------------------

void TreeListWnd::setColumnWidthByTrack(int column, int w, bool setHeader) {
    // Common path for width changes that come by way of the header. The width difference goes into
    // the weighted or the fixed total, which keeps the totals equal to the widths shown. setHeader
    // is false when the header already has the new width.
    if (column < 0 || column >= m_columnCount) return;
    TreeListColumn& col = m_columns[column];
    w = std::max(0, w);
    int old = col.width;
    (col.weight ? m_weightedTotal : m_fixedTotal) += w - old;
    col.nominalWidth = w;
    col.width = w;
    if (setHeader && m_header) {
        HDITEMW hd;
        hd.mask = HDI_WIDTH;
        hd.cxy = w;
        m_inHeaderSet = true;
        SendMessage(m_header, HDM_SETITEMW, WPARAM(column), LPARAM(&hd));
        m_inHeaderSet = false;
    }
    computeEdges();
    updateHScroll();
    if (w != old) columnChanged(column);
}

// Answers the header's notifications. For the begin notifications and the end of a drag, a nonzero
// result refuses the action. The item number may lie outside the columns, so cases that index
// m_columns test valid first.
LRESULT TreeListWnd::headerNotify(NMHDR* hdr) {
    auto* nm = reinterpret_cast<NMHEADERW*>(hdr);
    int column = nm->iItem;
    bool valid = column >= 0 && column < m_columnCount;
    switch (hdr->code) {
    case HDN_BEGINDRAG:
        return ((m_exStyle & TLS_EX_DRAGCOLUMNS) && column > 0) ? 0 : 1;
    case HDN_ENDDRAG: {
        int order = (nm->pitem && (nm->pitem->mask & HDI_ORDER)) ? nm->pitem->iOrder : -1;
        if ((m_exStyle & TLS_EX_DRAGCOLUMNS) && column > 0 && order > 0) {
            // The header applies the new order only after this notification returns, so the
            // request is posted; when it runs, TLCO_FROMHEADER reads the finished order. A drop at
            // position 0 is refused to keep the tree column first.
            PostMessage(hwnd(), TLM_SETCOLUMNORDER, TLCO_FROMHEADER, 0);
            return 0;
        }
        return 1;
    }
    case HDN_BEGINTRACKW: {
        takeFocus();
        if (!valid || (m_exStyle & TLS_EX_FIXEDCOLUMNS)) return 1;
        // With a fixed total width, a column can only trade width with a later non-automatic one
        // in display order; without such a partner, tracking is refused.
        if (m_exStyle & TLS_EX_FIXEDTOTALWIDTH) {
            bool later = false;
            for (int i = m_columns[column].displayPos + 1; i < m_columnCount; ++i)
                if (m_columns[m_order[i]].autoValue == 0) later = true;
            if (!later) return 1;
        }
        if (m_columns[column].autoValue) {
            // A collapsed automatic column has its divider on top of its left neighbour's. The
            // press is released and repeated 2 pixels further left, so with the edge at 200 it
            // lands at 198 and can catch the neighbour's divider.
            if (m_columns[column].width == 0 && m_columns[column].displayPos > 0) {
                int x = m_edges[column] - m_scrollX + m_scrollX;   // header coordinates
                PostMessage(m_header, WM_LBUTTONUP, 0, MAKELPARAM(x, 2));
                PostMessage(m_header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x - 2, 2));
            }
            return 1;
        }
        return 0;
    }
    // Fits the column to the widest entry in m_rows, with 8 as the lower limit. Automatic columns
    // keep their width.
    case HDN_DIVIDERDBLCLICKW: {
        takeFocus();
        if (!valid || (m_exStyle & TLS_EX_FIXEDCOLUMNS) || m_columns[column].autoValue) return 0;
        ensureRows();
        int widest = 8;
        for (HTREEITEM h : m_rows) {
            TreeListItem* it = item(h);
            if (!it) continue;
            int w;
            if (column == 0) {
                // Column 0 also needs room for the indentation: level 2, an indent of 19 and a
                // text of 60 give 38 + 60 + 8 = 106, and root lines add another 19.
                w = it->level * m_indent + textWidth(it) + 8;
                if (it->flags & TLX_IMAGEDRAWN) w += m_normalSize.width();
                if (m_exStyle & TLS_EX_GRIDLINES) ++w;
                if (m_rootLines) w += m_indent;
                if (m_images[2]) w += m_stateSize.width();
            } else {
                TreeListCell* c = cell(h, column, false);
                if (!c) continue;
                w = textWidth(c, h) + 8;
                if (c->flags & TLX_IMAGEDRAWN) w += m_cellSize.width();
            }
            widest = std::max(widest, w);
        }
        if (m_columns[column].minBinds) widest = std::max(widest, m_columns[column].minWidth);
        setColumnWidthByTrack(column, widest, true);
        return 0;
    }
    case HDN_ITEMCHANGEDW:
        // Handles widths set directly in the header, as setColumn does; the control's own writes
        // are filtered out by the flag.
        if (m_inHeaderSet || !valid || !nm->pitem || !(nm->pitem->mask & HDI_WIDTH)) return 0;
        if (nm->pitem->cxy != m_columns[column].width) setColumnWidthByTrack(column, nm->pitem->cxy, false);
        return 0;
    case HDN_TRACKW:
    case HDN_ENDTRACKW: {
        if (hdr->code == HDN_ENDTRACKW) takeFocus();
        if (!valid || !nm->pitem) return 0;
        TreeListColumn& col = m_columns[column];
        int w = nm->pitem->cxy;
        if (col.minBinds && w < col.minWidth) w = col.minWidth;
        if (m_exStyle & TLS_EX_FIXEDTOTALWIDTH) {
            if (column == 0) w = std::max(w, 1);
            int other = -1;
            for (int i = col.displayPos + 1; i < m_columnCount; ++i)
                if (m_columns[m_order[i]].autoValue == 0) {
                    other = m_order[i];
                    break;
                }
            if (other >= 0) {
                TreeListColumn& o = m_columns[other];
                // What one column gains the partner loses. Dragging from 100 to 130 beside a
                // column of 50 with minimum 40 would leave 20, so the drag is cut by 20: the
                // result is 110 and 40, still 150 together. The partner's minimum counts here even
                // without minBinds.
                int ow = o.width + (col.width - w);
                if (ow < o.minWidth) {
                    w -= o.minWidth - ow;
                    ow = o.minWidth;
                }
                if (ow != o.width) setColumnWidthByTrack(other, ow, true);
            }
        }
        // Written back so that the header goes on with the limited width and not with the raw
        // mouse position.
        nm->pitem->cxy = w;
        setColumnWidthByTrack(column, w, true);
        return 0;
    }
    case HDN_ITEMCLICKW:
    case HDN_ITEMDBLCLICKW: {
        takeFocus();
        // Passes the click on in a copy, so the header's own record stays unchanged whatever is
        // written into the NMHDR on the way.
        NMHEADERW copy = *nm;
        return notify(&copy.hdr, hdr->code);
    }
    default:
        return 0;
    }
}

} // namespace kuv
