// Geometry and drawing of the tree-list: colours, fonts, item height, column
// widths and edges, scroll ranges, the paint pass, item rectangles, hit
// testing, the visibility test and drag images.
#include "TreeListData.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace kuv {

namespace {

QColor qc(COLORREF c) { return colorFromColorRef(c); }

// Each channel drops by 16 only if it holds at least 16, so no byte can borrow from its neighbour.
// 0xFFFFFF becomes 0xEFEFEF, while a channel of 0x0A stays as it is.
COLORREF darkened(COLORREF c) {
    COLORREF r = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        COLORREF b = (c >> shift) & 0xFF;
        if (b >= 16) b -= 16;
        r |= b << shift;
    }
    return r;
}

// Returns the sum of the squared channel differences without a square root, so thresholds must be
// squared too: a limit of 64 means a distance of 8.
int distance2(COLORREF a, COLORREF b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int x = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        d += x * x;
    }
    return d;
}

// Mixes seven parts of c with one part of h in each channel. The 0x1F1F1F mask removes bits
// shifted in from the next channel, and the largest sum, 7 * 31 + 31 = 248, still fits a byte, so
// all three channels are computed at once without carries. A channel of 0xFF mixed with 0x00 gives
// 217.
COLORREF markOf(COLORREF c, COLORREF h) { return 7 * ((c >> 3) & 0x1F1F1F) + ((h >> 3) & 0x1F1F1F); }

} // namespace

// ---- colours --------------------------------------------------------------------------------

void TreeListWnd::setupColors() {
    // Fills a slot only while the caller has not set it. The order of the calls below matters,
    // because later defaults read slots filled earlier: the odd row derives from the even row, and
    // both selection marks derive from the row colours.
    auto def = [this](int slot, COLORREF value) {
        if (!m_colorSet[slot]) m_colors[slot] = value;
    };
    COLORREF window = GetSysColor(COLOR_WINDOW);
    def(TLC_BACKGROUND, window);
    def(TLC_EVENROW, window);
    if (!m_colorSet[TLC_ODDROW]) {
        COLORREF odd = GetSysColor(COLOR_INFOBK);
        COLORREF even = m_colors[TLC_EVENROW];
        // When the system colour is too close to the even row to tell the stripes apart, the odd
        // row becomes the even colour with its blue byte, bits 16 to 23, lowered by 8. An even row
        // of 0xFFFFFF gives an odd row of 0xF7FFFF; a blue below 8 goes to 0.
        if (distance2(odd, even) < 64) {
            COLORREF blue = (even >> 16) & 0xFF;
            blue = blue >= 8 ? blue - 8 : 0;
            odd = (even & 0x00FFFF) | (blue << 16);
        }
        m_colors[TLC_ODDROW] = odd;
    }
    def(TLC_GRID, GetSysColor(COLOR_BTNFACE));
    def(TLC_TEXT, GetSysColor(COLOR_WINDOWTEXT));
    def(TLC_SIGN, GetSysColor(COLOR_WINDOWTEXT));
    def(TLC_BUTTONFRAME, GetSysColor(COLOR_BTNSHADOW));
    // The XOR inverts only the blue byte, so black window text yields pure blue for the hot item.
    def(TLC_TRACKTEXT, GetSysColor(COLOR_WINDOWTEXT) ^ 0xFF0000);
    COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    def(TLC_MARKODD, markOf(m_colors[TLC_ODDROW], hl));
    def(TLC_MARKEVEN, markOf(m_colors[TLC_EVENROW], hl));
    def(TLC_INSERTMARK, GetSysColor(COLOR_INFOBK));
    def(TLC_BUTTONFILL, window);
    def(TLC_COLUMNMARK, darkened(window));
    def(TLC_COLUMNMARKODD, darkened(m_colors[TLC_ODDROW]));
    def(TLC_COLUMNMARKEVEN, darkened(window));
    // Averages two colours per channel. Each is halved first and masked with 0x7F7F7F, so the low
    // bit of one channel does not leak into the next and the sum stays at or below 254.
    def(TLC_DISABLED, ((GetSysColor(COLOR_SCROLLBAR) >> 1) & 0x7F7F7F) + ((window >> 1) & 0x7F7F7F));
    // Setting any one of the three button colours turns off the style-drawn expand button, since
    // paint() can honour these colours only when it draws the box itself.
    m_themed = !m_colorSet[TLC_SIGN] && !m_colorSet[TLC_BUTTONFRAME] && !m_colorSet[TLC_BUTTONFILL];
}

// Returns the slot's former colour, which may be a derived default, or -1 for a slot outside 0 to
// 15. Passing -1 or CLR_NONE gives the slot back to its default.
LRESULT TreeListWnd::setColor(int slot, LPARAM colour) {
    if (slot < 0 || slot > 15) return -1;
    LRESULT prev = LRESULT(m_colors[slot]);
    if (colour == -1 || COLORREF(colour) == CLR_NONE) {
        m_colorSet[slot] = false;
    } else {
        m_colorSet[slot] = true;
        m_colors[slot] = COLORREF(colour) & 0xFFFFFF;
    }
    // The whole table is derived again because other unset slots may depend on this one: a new
    // even row colour, for instance, also changes its selection mark. This call also refills a
    // slot that was just released.
    setupColors();
    if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    return prev;
}

LRESULT TreeListWnd::getColor(int slot) const {
    if (slot < 0 || slot > 15) return -1;
    return LRESULT(m_colors[slot]);
}

// ---- fonts and heights -------------------------------------------------------------------------

void TreeListWnd::updateFont() {
    // With the application font the bold variant is derived from it. With a font supplied by the
    // caller both variants are the same, so bold items look no different there.
    if (!m_ownFont) {
        m_font = QApplication::font();
        m_boldFont = m_font;
        m_boldFont.setBold(true);
    } else {
        m_boldFont = m_font;
    }
    // paint() calls this on each pass, so an unchanged font must return here; otherwise every
    // cached text width would be thrown away and measured again each time.
    if (m_measured && m_measuredFont == m_font) return;
    m_measured = true;
    m_measuredFont = m_font;
    QFontMetrics fm(m_font);
    m_fontHeight = fm.height();
    m_underline = fm.ascent() + 1;
    m_textInset = QFontInfo(m_font).fixedPitch() ? -1 : 0;
    m_ellipsis = fm.horizontalAdvance(QStringLiteral("..."));
    m_ellipsisBold = QFontMetrics(m_boldFont).horizontalAdvance(QStringLiteral("..."));
    // A width of 0 means "not measured yet". Clearing the caches lets textWidth() measure each
    // text again on demand with the new font.
    for (auto& it : m_items)
        if (it) it->textWidth = 0;
    // Cell storage is walked from column 1 because the text of column 0 lives in the items,
    // handled just above.
    for (int c = 1; c < TL_MAXCOLUMNS; ++c)
        for (auto& cl : m_cells[c])
            if (cl) cl->textWidth = 0;
}

// Full rows are rounded down and page rows rounded up, so the two differ by one when the last row
// is cut off. An area of 100 pixels with rows of 18 gives 5 full rows and 6 page rows. Both inputs
// are bounded, so a header taller than the client or a height of 0 does no harm to the division.
void TreeListWnd::updatePageRows() {
    int area = std::max(0, m_clientH - m_headerH);
    int h = std::max(1, m_itemHeight);
    m_fullRows = area / h;
    m_pageRows = (area + h - 1) / h;
}

// Derives the height from the tallest image list in use and the font, each with 2 pixels of
// spacing and never below 10. It relies on m_fontHeight from updateFont(). It refreshes the row
// counts but not the scroll bar, so callers follow it with updateVScroll().
void TreeListWnd::updateItemHeight() {
    if (m_heightFixed) return;
    int h = 10;
    if (m_images[3]) h = std::max(h, m_checkSize.height() + 2);
    if (m_images[2]) h = std::max(h, m_stateSize.height() + 2);
    if (m_images[4] || m_images[0]) h = std::max(h, m_cellSize.height() + 2);
    if (m_images[0]) h = std::max(h, m_normalSize.height() + 2);
    h = std::max(h, m_fontHeight + 2);
    if (m_exStyle & TLS_EX_GRIDLINES) ++h;
    if ((m_style & TVS_NONEVENHEIGHT) && (h & 1)) ++h;
    if (h != m_itemHeight) {
        m_itemHeight = h;
        updatePageRows();
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    }
}

// Returns the previous height. -1 hands control back to updateItemHeight(); other values are
// limited to 1 to 256.
LRESULT TreeListWnd::setItemHeight(int h) {
    int prev = m_itemHeight;
    if (h == -1) {
        m_heightFixed = false;
        updateItemHeight();
        updateVScroll();
        return prev;
    }
    // Without TLS_EX_STEPOUT odd heights are rounded down to even, so 17 becomes 16. The clamp
    // must come afterwards, because a request of 1 first turns into 0.
    if ((h & 1) && !(m_exStyle & TLS_EX_STEPOUT)) --h;
    h = std::clamp(h, 1, 256);
    if (h != m_itemHeight) {
        m_itemHeight = h;
        m_heightFixed = true;
        // The order matters: the row counts depend on the new height, and the scroll bar then
        // reports both the counts and the possibly corrected top row.
        updatePageRows();
        clampTop();
        updateVScroll();
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    }
    return prev;
}

// ---- columns: widths and edges --------------------------------------------------------------

void TreeListWnd::distributeWidth(int d) {
    // m_weightSum must equal the sum of the weights of the shown columns, since the shares below
    // are fractions of it. A sum of 0 would otherwise divide by zero.
    if (d == 0 || m_weightedCount == 0 || m_weightSum <= 0) return;
    std::vector<int> weighted;
    for (int c = 0; c < m_columnCount; ++c)
        if (m_columns[c].weight) weighted.push_back(c);
    std::vector<int> shares(TL_MAXCOLUMNS, 0);
    if (weighted.size() == 1) {
        shares[weighted[0]] = d;
    } else {
        // The walk starts at the column reached by the position modulo the sum of weights.
        long long pos = ((long long)m_clientW + (d < 0 ? -d : 0)) % m_weightSum;
        std::size_t start = 0;
        long long acc = 0;
        for (std::size_t i = 0; i < weighted.size(); ++i) {
            acc += m_columns[weighted[i]].weight;
            if (pos < acc) {
                start = i;
                break;
            }
        }
        long long carry = 0;
        for (std::size_t k = 0; k < weighted.size(); ++k) {
            int c = weighted[(start + k) % weighted.size()];
            // The remainder of each division moves on to the next column, so the shares add up to
            // exactly d. With d = 10 and three weights of 1 the carry runs 10, 11, 12 and the
            // shares are 3, 3 and 4. For a negative d the division truncates towards zero, which
            // mirrors the result.
            carry += (long long)d * m_columns[c].weight;
            long long share = carry / m_weightSum;
            carry -= share * m_weightSum;
            shares[c] = int(share);
        }
    }
    bool any = false;
    for (int c : weighted) {
        TreeListColumn& col = m_columns[c];
        // The nominal width takes the full share even below the minimum, and only the shown width
        // is limited. With a nominal width of 50 and a minimum of 40, a change of -20 leaves 30
        // nominal and 40 shown; a later +20 brings back 50. Changing the shown width alone would
        // make columns drift with repeated resizing.
        col.nominalWidth += shares[c];
        int shown = std::max(col.nominalWidth, col.minWidth);
        if (shown != col.width) {
            col.width = shown;
            any = true;
            if (m_header) {
                HDITEMW hd;
                hd.mask = HDI_WIDTH;
                hd.cxy = shown;
                SendMessage(m_header, HDM_SETITEMW, WPARAM(c), LPARAM(&hd));
            }
            columnChanged(c);
        }
    }
    // The totals are summed afresh from the shown widths, because columns held at their minimum do
    // not change by the share they were given.
    m_weightedTotal = 0;
    m_fixedTotal = 0;
    for (int c = 0; c < m_columnCount; ++c)
        (m_columns[c].weight ? m_weightedTotal : m_fixedTotal) += m_columns[c].width;
    if (any && d > 0 && m_header) InvalidateRect(m_header, nullptr, false);
}

// Lays the columns out in display order, but m_edges is indexed by column number and holds left
// edges before scrolling. The slot after the last column holds the total width. Returns the
// leftmost position where an edge moved, or -1 if none did. With widths 100 and 80 the edges are
// 0, 100 and 180; widening the first to 120 returns 100.
int TreeListWnd::computeEdges() {
    int first = -1;
    int x = 0;
    for (int i = 0; i < m_columnCount; ++i) {
        int c = m_order[i];
        // The smaller of the old and new positions is taken so that the repaint covers both the
        // area the column left and the area it now takes.
        if (m_edges[c] != x && first < 0) first = x < m_edges[c] ? x : m_edges[c];
        m_edges[c] = x;
        m_columns[c].displayPos = i;
        // The last displayed column points at slot m_columnCount, so m_edges[next] is a column's
        // right edge without a special case for the last one.
        m_columns[c].next = i + 1 < m_columnCount ? m_order[i + 1] : m_columnCount;
        x += m_columns[c].width;
    }
    if (m_edges[m_columnCount] != x && first < 0) first = std::min(x, m_edges[m_columnCount]);
    m_edges[m_columnCount] = x;
    m_edges[m_columnCount + 1] = m_clientW + 1;
    if (first >= 0 && hwnd()) {
        QRect r(first - m_scrollX, 0, m_clientW + m_scrollX - first + 1, m_clientH);
        InvalidateRect(hwnd(), &r, false);
    }
    return first;
}

// Column 0 is taken to be first in display order, so its right edge is the left edge of whatever
// comes second. Without columns it extends past the client area or the widest row, whichever is
// larger.
int TreeListWnd::col0Right() const {
    if (m_columnCount >= 2) return m_edges[m_order[1]] - m_scrollX;
    if (m_columnCount == 1) return m_edges[1] - m_scrollX;
    return std::max(m_clientW + 1, m_widestRow) - m_scrollX;
}

int TreeListWnd::maxScrollX() const {
    // The half width is subtracted twice, so an odd client width counts as one pixel less: a total
    // of 500 in a client of 301 allows 500 - 150 - 150 = 200. Without columns only one half is
    // subtracted, so the content can be scrolled further.
    if (m_columnCount) return std::max(0, m_edges[m_columnCount] - m_clientW / 2 - m_clientW / 2);
    return std::max(0, m_widestRow - m_clientW / 2);
}

void TreeListWnd::moveHeader() {
    if (!m_header) return;
    // The header window shifts left with the content and grows by the same amount, which keeps its
    // right end at the edge of the client area.
    MoveWindow(m_header, -m_scrollX, 0, m_clientW + m_scrollX, m_headerH, true);
}

// ---- scroll bars ---------------------------------------------------------------------------------

void TreeListWnd::updateHScroll() {
    if (!hwnd()) return;
    int total = m_columnCount ? m_edges[m_columnCount] : m_widestRow;
    int max = total < 2 ? total - 1 : total - 3;
    if ((m_style & TVS_NOSCROLL) || (m_exStyle & TVS_EX_AUTOHSCROLL)) max = 0;
    max = std::max(0, max);
    // Content that fits needs no offset, so the position returns to 0 here. This must happen
    // before the comparison below, which decides whether the bar needs an update.
    if (max == 0 || m_clientW > max) {
        if (m_scrollX != 0) {
            m_scrollX = 0;
            invalidateRows();
            moveHeader();
        }
    }
    // Skips SetScrollInfo when range, page and position are all unchanged. The new values are
    // recorded before the call, so a nested update with the same numbers returns here.
    if (max == m_lastHMax && m_clientW == m_lastClientW && m_scrollX == m_lastHPos) return;
    m_lastHMax = max;
    m_lastClientW = m_clientW;
    m_lastHPos = m_scrollX;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = UINT(std::max(0, m_clientW));
    si.nPos = m_scrollX;
    SetScrollInfo(hwnd(), SB_HORZ, &si, true);
}

void TreeListWnd::updateVScroll() {
    if (!hwnd()) return;
    int rows = int(m_rows.size());
    // Once all rows fit, the list goes back to the first row; otherwise rows would stay hidden
    // above the top with no need to scroll.
    if (m_rows.size() < std::size_t(m_fullRows + 1) && m_topRow != 0 && rows <= m_fullRows) {
        m_topRow = 0;
        invalidateRows();
    }
    // The range ends at the row count, not at the last index, which lets the list scroll one blank
    // line past the end. With 20 rows and 6 full rows the last position is 20 - 6 + 1 = 15, the
    // same formula onSize() uses to pull the top row back.
    int max = (m_style & TVS_NOSCROLL) ? 0 : rows;
    if (max == m_lastRowCount && m_fullRows == m_lastPage && m_topRow == m_lastTop) return;
    m_lastRowCount = max;
    m_lastPage = m_fullRows;
    m_lastTop = m_topRow;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // This flag makes the platform show a disabled bar instead of hiding it when there is nothing
    // to scroll.
    if (m_exStyle & TLS_EX_VSCROLLALWAYS) si.fMask |= SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = UINT(std::max(0, m_fullRows));
    si.nPos = m_topRow;
    SetScrollInfo(hwnd(), SB_VERT, &si, true);
}

// Corrects the top row after the row count or row height has changed. It leaves the scroll bar
// alone, so the caller must run updateVScroll() afterwards.
void TreeListWnd::clampTop() {
    int top = std::clamp(m_topRow, 0, maxTop());
    if (top != m_topRow) {
        m_topRow = top;
        invalidateRows();
    }
}

void TreeListWnd::onSize(int w, int h) {
    // A width or height of 0 is ignored, so a collapsed window keeps its column widths and top row
    // for when it gets its size back.
    if (w != m_clientW && w != 0) {
        int d = w - m_clientW;
        int old = m_clientW;
        // The new width has to be stored first: distributeWidth() and computeEdges() both read it.
        // The edges in turn must be current before updateHScroll() takes the total width from
        // them.
        m_clientW = w;
        if (m_weightedCount) distributeWidth(d);
        computeEdges();
        if (w > old) {
            QRect r(old, 0, w - old, m_clientH);
            InvalidateRect(hwnd(), &r, false);
        }
        m_edges[m_columnCount + 1] = w + 1;
        moveHeader();
        updateHScroll();
    }
    if (h != m_clientH && h != 0) {
        int old = m_clientH;
        m_clientH = h;
        if (h > old) {
            QRect r(0, old, m_clientW, h - old);
            InvalidateRect(hwnd(), &r, false);
        }
        updatePageRows();
        // The row list has to be rebuilt before its size is used to correct the top row.
        ensureRows();
        int rows = int(m_rows.size());
        // Growing may open more than one blank line below the last row, so the top row moves back.
        // With 20 rows, 8 full rows and a top row of 15, 20 is below 24 and the top becomes 20 - 8
        // + 1 = 13.
        if (h > old && m_fullRows > 2 && m_topRow > 0 && rows < m_topRow + m_fullRows + 1)
            m_topRow = std::max(0, rows - m_fullRows + 1);
        updateVScroll();
    }
}

// ---- invalidation -------------------------------------------------------------------------------

void TreeListWnd::invalidateRow(HTREEITEM h) {
    TreeListItem* it = item(h);
    // The item's row is one-based, and 0 means it has no place in the list. Rows from
    // m_rowsDirtyFrom on have stale numbers, so no rectangle is computed from them. Unlike
    // itemRect(), this method does not rebuild the list.
    if (!it || !hwnd() || it->row <= 0 || std::size_t(it->row - 1) >= m_rowsDirtyFrom) return;
    int r = it->row - 1;
    // Testing against m_pageRows rather than m_fullRows includes the last row when only part of it
    // shows.
    if (r < m_topRow || r >= m_topRow + m_pageRows) return;
    QRect rc(0, m_headerH + (r - m_topRow) * m_itemHeight, m_clientW, m_itemHeight);
    InvalidateRect(hwnd(), &rc, false);
}

void TreeListWnd::invalidateCell(HTREEITEM h, int column) {
    TreeListItem* it = item(h);
    if (!it || !hwnd() || it->row <= 0 || std::size_t(it->row - 1) >= m_rowsDirtyFrom) return;
    int r = it->row - 1;
    if (r < m_topRow || r >= m_topRow + m_pageRows) return;
    // A column out of range, or a list without columns, falls back to the whole width of the row.
    int left = 0, right = m_clientW;
    if (m_columnCount > 0 && column >= 0 && column < m_columnCount) {
        left = colLeft(column);
        right = column == 0 ? col0Right() : colRight(column);
    }
    QRect rc(left, m_headerH + (r - m_topRow) * m_itemHeight, right - left, m_itemHeight);
    InvalidateRect(hwnd(), &rc, false);
}

void TreeListWnd::invalidateRows() {
    if (!hwnd()) return;
    QRect rc(0, m_headerH, m_clientW, std::max(0, m_clientH - m_headerH));
    InvalidateRect(hwnd(), &rc, false);
}

void TreeListWnd::invalidateColumn(int column) {
    if (!hwnd() || column < 0 || column >= m_columnCount) return;
    // Starts at 0 instead of m_headerH and so covers the full client height, unlike
    // invalidateRows(), which leaves the header strip out.
    QRect rc(colLeft(column), 0, colRight(column) - colLeft(column), m_clientH);
    InvalidateRect(hwnd(), &rc, false);
}

// ---- image lists ----------------------------------------------------------------------------------

void TreeListWnd::buildCheckImages(int index) {
    // The platform's style draws the check boxes: the slot holds the marker 1.
    if (index == 2) {
        // A value above 1 is a real image list and stays in place. The marker 1 is not a handle,
        // so setting it again is harmless.
        if (m_images[2] && m_images[2] != 1) return;
        m_images[2] = 1;
        m_ownState = true;
        m_stateSize = QSize(16, 16);
    } else {
        if (m_images[3] && m_images[3] != 1) return;
        m_images[3] = 1;
        m_ownChecks = true;
        m_checkSize = QSize(16, 16);
    }
}

// Returns the slot's previous value, or 0 for index 1 and anything above 5. Slot 0 holds the
// normal images, 2 the state images, 3 the cell check boxes, 4 the cell images and 5 the header
// images; slots 4 and 5 fall back to slot 0 while empty.
LRESULT TreeListWnd::setImageList(WPARAM index, HIMAGELIST list) {
    if (index > 5 || index == 1) return 0;
    HIMAGELIST prev = m_images[index];
    auto sizeOf = [](HIMAGELIST l) {
        int cx = 0, cy = 0;
        // The marker 1 must not reach the image list functions, so it is given a fixed size of 16
        // by 16, the same that buildCheckImages() stores.
        if (l > 1 && ImageList_GetIconSize(l, &cx, &cy)) return QSize(cx, cy);
        return l == 1 ? QSize(16, 16) : QSize(0, 0);
    };
    switch (index) {
    case 0:
        if (prev == list) return LRESULT(prev);
        m_images[0] = list;
        m_normalSize = sizeOf(list);
        if (!m_ownCells) m_cellSize = m_normalSize;
        if (m_header && !m_images[5]) SendMessage(m_header, HDM_SETIMAGELIST, 0, LPARAM(list));
        break;
    case 2:
    case 3: {
        bool& own = index == 2 ? m_ownState : m_ownChecks;
        if (prev == list) return LRESULT(prev);
        if (own && prev > 1) ImageList_Destroy(prev);
        own = false;
        // The slot must be empty before buildCheckImages() runs, because that method returns at
        // once if it finds a real list there.
        m_images[index] = 0;
        if (list == 1) {
            buildCheckImages(int(index));
        } else if (list) {
            m_images[index] = list;
            (index == 2 ? m_stateSize : m_checkSize) = sizeOf(list);
        } else {
            // Clearing a slot whose check boxes are still needed puts the drawn ones back: for the
            // state images when TVS_CHECKBOXES is set, for the cell check boxes when any column
            // has an edit mode above 2.
            bool rebuild = index == 2 ? (m_style & TVS_CHECKBOXES) != 0 : false;
            if (index == 3)
                for (int c = 0; c < m_columnCount; ++c)
                    if (m_columns[c].editMode > 2) rebuild = true;
            if (rebuild) buildCheckImages(int(index));
            else (index == 2 ? m_stateSize : m_checkSize) = QSize();
        }
        break;
    }
    case 4:
        if (prev == list) return LRESULT(prev);
        if (m_ownCells && prev && prev != m_images[0]) ImageList_Destroy(prev);
        // Passing the list already held in slot 0 counts as clearing, so cells go back to sharing
        // that list and its size.
        if (list && list != m_images[0]) {
            m_images[4] = list;
            m_ownCells = true;
            m_cellSize = sizeOf(list);
        } else {
            m_images[4] = 0;
            m_ownCells = false;
            m_cellSize = m_normalSize;
        }
        break;
    case 5:
        m_images[5] = list;
        if (m_header) SendMessage(m_header, HDM_SETIMAGELIST, 0, LPARAM(list ? list : m_images[0]));
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
        // Returns early because header images have no influence on the row height.
        return LRESULT(prev);
    }
    if (m_heightFixed) {
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    } else {
        // A changed image size can alter the automatic row height and with it the number of full
        // rows, so the scroll bar is updated as well.
        updateItemHeight();
        updateVScroll();
        if (hwnd()) InvalidateRect(hwnd(), nullptr, false);
    }
    return LRESULT(prev);
}

// ---- measuring ----------------------------------------------------------------------------------

int TreeListWnd::textWidth(TreeListItem* it) {
    // Measured on first use and kept until updateFont() resets it to 0. An empty text stays at 0
    // and skips the measurement.
    if (it->textWidth == 0 && !it->text.isEmpty())
        it->textWidth = QFontMetrics(fontOf(it->state)).horizontalAdvance(it->text);
    return it->textWidth;
}

int TreeListWnd::textWidth(TreeListCell* c, HTREEITEM) {
    if (c->textWidth == 0 && !c->text.isEmpty())
        c->textWidth = QFontMetrics(fontOf(c->state)).horizontalAdvance(c->text.left(253));
    return c->textWidth;
}

int TreeListWnd::indentWidth(const TreeListItem* it) const {
    // A negative level stores its depth as -1 - level, so -1 means 0 and -3 means 2. Root lines
    // add one more step: depth 2 with root lines and an indent of 19 gives 57 pixels.
    int level = it->level < 0 ? -1 - it->level : it->level;
    return (level + (m_rootLines ? 1 : 0)) * m_indent;
}

// Column 0 layout of one item relative to the column's left edge.
namespace {
// The parts run from left to right. A part that is not shown has equal left and right edges, so a
// test for a point between them fails without a separate flag.
struct Layout0 {
    int indentEnd = 0;
    int stateLeft = 0, stateRight = 0;
    int iconLeft = 0, iconRight = 0;
    int textLeft = 0;
};
} // namespace

// Repeats the horizontal steps paint() takes for column 0, so that itemRect() and hitTest() agree
// with what is on screen. A change to the spacing in one place must be made in the other. x0 is
// the scrolled left edge of the column.
static Layout0 layout0(const TreeListWnd& w, const TreeListItem* it, int x0) {
    Layout0 l;
    l.indentEnd = x0 + w.indentWidth(it);
    int x = l.indentEnd;
    l.stateLeft = l.stateRight = x;
    if (w.m_images[2]) {
        l.stateRight = x + w.m_stateSize.width();
        x = l.stateRight;
    }
    l.iconLeft = l.iconRight = x;
    // TLX_IMAGEDRAWN is set by paint(), so an item that has not been painted yet is laid out
    // without its icon.
    if (w.m_images[0] && (it->flags & TLX_IMAGEDRAWN)) {
        if (w.m_exStyle & TLS_EX_GRIDLINES) ++x;
        l.iconLeft = x;
        l.iconRight = x + w.m_normalSize.width();
        x = l.iconRight;
        if (w.m_exStyle & TLS_EX_GRIDLINES) ++x;
    }
    // Without tree lines the text moves one pixel left if a state image or icon came before it.
    if (!(w.m_style & TVS_HASLINES) && x > l.indentEnd) --x;
    l.textLeft = x;
    return l;
}

// ---- paint --------------------------------------------------------------------------------------

void TreeListWnd::paint(QPainter& p, const QRect& rect) {
    // Fonts and rows are brought up to date first, because everything below uses the cached
    // metrics and indexes m_rows.
    updateFont();
    ensureRows();
    const bool grayed = !m_enabled && (m_exStyle & TLS_EX_GRAYEDDISABLED);
    const bool alternate = m_exStyle & TLS_EX_ALTERNATEROWS;
    const bool grid = m_exStyle & TLS_EX_GRIDLINES;
    const bool fullMark = m_exStyle & TLS_EX_FULLROWMARK;
    const QColor background = qc(m_colors[grayed ? TLC_DISABLED : TLC_BACKGROUND]);
    const int rowsEnd = std::min(int(m_rows.size()), m_topRow + m_pageRows);
    // The grid line takes the bottom pixel of a row, so images and text are centred in the height
    // that remains.
    const int usable = m_itemHeight - (grid ? 1 : 0);
    QStyle* style = QApplication::style();
    QWidget* face = widget();
    QPen dotted(qc(GetSysColor(COLOR_BTNSHADOW)), 1, Qt::DotLine);

    // One entry per column, clipped to the area to repaint. Column -1 stands for the space to the
    // right of the last column, which only gets the background.
    struct Region {
        int column;
        QRect clip;
    };
    std::vector<Region> regions;
    if (m_columnCount == 0) {
        regions.push_back({0, QRect(0, m_headerH, m_clientW, m_clientH - m_headerH) & rect});
    } else {
        for (int i = 0; i < m_columnCount; ++i) {
            int c = m_order[i];
            int l = m_edges[c] - m_scrollX, r = m_edges[m_columns[c].next] - m_scrollX;
            regions.push_back({c, QRect(l, m_headerH, r - l, m_clientH - m_headerH) & rect});
        }
        int l = m_edges[m_columnCount] - m_scrollX;
        regions.push_back({-1, QRect(l, m_headerH, m_clientW - l, m_clientH - m_headerH) & rect});
    }
    int widest = m_widestRow;

    // The first matching case wins: full-row selection, then the greyed look, then alternating
    // rows, then a marked column or the plain background. Odd and even refer to the zero-based row
    // index, so the first row uses the even colour. Without alternation the selection uses the odd
    // mark for each row.
    auto rowColour = [&](int r, bool marked, bool selected) -> QColor {
        if (selected && fullMark) return qc(m_colors[(!alternate || (r & 1)) ? TLC_MARKODD : TLC_MARKEVEN]);
        if (grayed) return qc(m_colors[alternate ? ((r & 1) ? TLC_COLUMNMARKODD : TLC_COLUMNMARKEVEN) : TLC_COLUMNMARK]);
        if (alternate) {
            if (marked) return qc(m_colors[(r & 1) ? TLC_COLUMNMARKODD : TLC_COLUMNMARKEVEN]);
            return qc(m_colors[(r & 1) ? TLC_ODDROW : TLC_EVENROW]);
        }
        return qc(m_colors[marked ? TLC_COLUMNMARK : TLC_BACKGROUND]);
    };

    auto drawText = [&](const QString& text, int textW, QRect box, int align, QFont font, QColor fg, QColor hi,
                        bool highlight, bool underline, bool frame) {
        int avail = box.width();
        QString shown = text;
        int w = textW;
        QFontMetrics fm(font);
        // Shortens the text character by character, keeping room for the dots. In a box of 50 with
        // dots of 9 and characters of 8, five fit because 40 <= 41, and the drawn width becomes
        // 49. A box narrower than the dots keeps no characters and relies on the clip region.
        if (w > avail) {
            int ell = fm.horizontalAdvance(QStringLiteral("..."));
            int keep = 0;
            int acc = 0;
            for (; keep < text.size(); ++keep) {
                int cw = fm.horizontalAdvance(text[keep]);
                if (acc + cw > avail - ell) break;
                acc += cw;
            }
            shown = text.left(keep) + QStringLiteral("...");
            w = acc + ell;
        }
        int x = box.left();
        // 1 centres the text and 2 puts it at the right. QRect::right() is the last pixel inside
        // the box, hence the + 1.
        if (align == 1) x = box.left() + (box.width() - w) / 2;
        else if (align == 2) x = box.right() + 1 - w;
        QRect tr(x, box.top(), w, box.height());
        if (highlight) p.fillRect(tr.adjusted(-2, 1, 2, -1), hi);
        p.setFont(font);
        p.setPen(fg);
        p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        // The text is centred vertically, so its top lies at half the spare height; m_underline
        // then leads to just below the baseline.
        if (underline) p.drawLine(tr.left(), box.top() + (box.height() - m_fontHeight) / 2 + m_underline,
                                  tr.right(), box.top() + (box.height() - m_fontHeight) / 2 + m_underline);
        if (frame) {
            p.setPen(QPen(fg, 1, Qt::DotLine));
            p.drawRect(tr.adjusted(-2, 1, 1, -2));
        }
    };

    for (const Region& region : regions) {
        if (region.clip.isEmpty()) continue;
        // Each column draws under its own clip, so highlights and focus frames that reach past the
        // text cannot spill into the neighbouring column.
        p.setClipRect(region.clip);
        int c = region.column;
        if (c < 0) {
            p.fillRect(region.clip, background);
            continue;
        }
        const TreeListColumn& col = m_columns[c];
        if (c > 0 && !m_header) continue;
        bool marked = col.marked && !grayed;
        int left = m_columnCount ? m_edges[c] - m_scrollX : -m_scrollX;
        int right = m_columnCount ? (c == 0 ? col0Right() : m_edges[col.next] - m_scrollX) : m_clientW;
        for (int r = m_topRow; r < rowsEnd; ++r) {
            // Checked again for each row because a dispInfo() call made for an earlier row may
            // have shortened the list after rowsEnd was computed.
            if (r >= int(m_rows.size())) break;
            int y = m_headerH + (r - m_topRow) * m_itemHeight;
            if (y > region.clip.bottom()) break;
            if (y + m_itemHeight <= region.clip.top()) continue;
            HTREEITEM h = m_rows[r];
            TreeListItem* it = item(h);
            if (!it) break;
            bool editing = m_editActive && m_editItem == h;
            // The item being edited loses its selected look, except under cell selection with two
            // or more selected items.
            bool selected = (it->state & TVIS_SELECTED) &&
                            !(editing && (m_selectedCount < 2 || !(m_exStyle & TLS_EX_CELLSELECT)));
            // Under cell selection the caret's mark shows only in the caret column.
            bool shownSelected = selected && !((m_exStyle & TLS_EX_CELLSELECT) && h == m_caret && m_caretColumn != 0);
            QColor rowBg = rowColour(r, marked && !(selected && fullMark), selected);
            QRect rowRect(left, y, right - left, m_itemHeight);
            if (c == 0) {
                if (it->callbacks & (TLX_CBTEXT | TLX_CBIMAGE | TLX_CBSELIMAGE | TLX_CBCHILDREN)) {
                    UINT mask = 0;
                    if (it->callbacks & TLX_CBTEXT) mask |= TVIF_TEXT;
                    if (it->callbacks & TLX_CBIMAGE) mask |= TVIF_IMAGE;
                    if (it->callbacks & TLX_CBSELIMAGE) mask |= TVIF_SELECTEDIMAGE;
                    if (it->callbacks & TLX_CBCHILDREN) mask |= TVIF_CHILDREN;
                    // Asks the owner for the values marked as callbacks. The handler may change
                    // the tree, so the rows are rebuilt and the item is looked up again. If this
                    // row no longer holds the same item, the whole pass ends, since the earlier
                    // pointers and positions no longer apply.
                    if (!dispInfo(h, 0, mask)) return;
                    ensureRows();
                    it = item(h);
                    if (!it || r >= int(m_rows.size()) || m_rows[r] != h) return;
                }
                int image = selected ? it->selectedImage : it->image;
                int steps = (it->level < 0 ? -1 - it->level : it->level) + (m_rootLines ? 1 : 0);
                int indentEnd = left + steps * m_indent;
                QColor indentBg = (m_exStyle & TLS_EX_ROWCOLORINDENT) ? rowBg
                                  : (marked ? rowColour(r, true, false) : background);
                p.fillRect(QRect(left, y, indentEnd - left, m_itemHeight), indentBg);
                // The item's own background colour wins over the row colour, but not over a
                // full-row selection mark.
                p.fillRect(QRect(indentEnd, y, right - indentEnd, m_itemHeight),
                           (it->flags & TLX_BKCOLOR) && !(selected && fullMark) ? qc(it->bkColor) : rowBg);
                int mid = y + usable / 2;
                bool own = steps > 0 && (m_style & (TVS_HASBUTTONS | TVS_HASLINES));
                if ((m_style & TVS_HASLINES) && steps > 0) {
                    p.setPen(dotted);
                    // Walks up the parents, one indent step to the left each time, and draws a
                    // vertical line where an ancestor has a following sibling. For an item three
                    // steps deep the parent's line is in step 1 and the grandparent's in step 0.
                    // Stopping at s < 0 covers lists without root lines, where the top level has
                    // no step of its own.
                    int s = steps - 2;
                    for (HTREEITEM a = it->parent; a && s >= 0; a = item(a)->parent, --s)
                        if (item(a)->nextSibling) {
                            int lx = left + s * m_indent + m_lineOffset;
                            p.drawLine(lx, y, lx, y + m_itemHeight - 1);
                        }
                    int sx = left + (steps - 1) * m_indent + m_lineOffset;
                    // The item's own line runs through to the next row if a sibling follows; for
                    // the last child it ends at the middle.
                    p.drawLine(sx, y, sx, it->nextSibling ? y + m_itemHeight - 1 : mid);
                    p.drawLine(sx, mid, indentEnd - 1, mid);
                }
                if ((m_style & TVS_HASBUTTONS) && own && showsButton(it)) {
                    int bx = left + (steps - 1) * m_indent + m_lineOffset;
                    QRect box(bx - 4, mid - 4, 9, 9);
                    // A partly expanded item still shows the closed sign.
                    bool open = (it->state & TVIS_EXPANDED) && !(it->state & TVIS_EXPANDPARTIAL);
                    if (m_themed) {
                        QStyleOption opt;
                        if (face) opt.initFrom(face);
                        opt.rect = box.adjusted(-3, -3, 3, 3);
                        opt.state = QStyle::State_Children | QStyle::State_Item | QStyle::State_Enabled;
                        if (open) opt.state |= QStyle::State_Open;
                        style->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, &p, face);
                    } else {
                        p.fillRect(box, qc(m_colors[TLC_BUTTONFRAME]));
                        p.fillRect(box.adjusted(1, 1, -1, -1), qc(m_colors[TLC_BUTTONFILL]));
                        p.fillRect(QRect(bx - 2, mid, 5, 1), qc(m_colors[TLC_SIGN]));
                        // The horizontal bar is always drawn, so leaving out this vertical one
                        // turns the plus into a minus.
                        if (!open) p.fillRect(QRect(bx, mid - 2, 1, 5), qc(m_colors[TLC_SIGN]));
                    }
                }
                int x = indentEnd;
                if (grid) {
                    p.fillRect(QRect(indentEnd, y, 1, m_itemHeight), qc(m_colors[TLC_GRID]));
                    if (m_exStyle & TLS_EX_ROWCOLORINDENT)
                        p.fillRect(QRect(left, y + m_itemHeight - 3, indentEnd - left, 3), qc(m_colors[TLC_GRID]));
                }
                if (m_images[2]) {
                    // The state image index sits in bits 12 to 15 of the state. The drawn check
                    // box uses 1 and 2 for off and on, or 0 and 1 with TLS_EX_BITCHECK. Other
                    // values draw nothing, yet the width is still reserved, so the texts stay in
                    // line.
                    UINT index = (it->state >> 12) & 0xF;
                    if (m_images[2] == 1) {
                        bool bit = m_exStyle & TLS_EX_BITCHECK;
                        UINT off = bit ? 0 : 1, on = bit ? 1 : 2;
                        if (index == off || index == on) {
                            QStyleOptionButton opt;
                            if (face) opt.initFrom(face);
                            opt.rect = QRect(x + 1, y + (usable - 14) / 2, 14, 14);
                            opt.state = QStyle::State_Enabled | (index == on ? QStyle::State_On : QStyle::State_Off);
                            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, face);
                        }
                    } else {
                        ImageList_Draw(m_images[2], int(index), &p, x, y + (usable - m_stateSize.height()) / 2,
                                       ILD_TRANSPARENT);
                    }
                    x += m_stateSize.width();
                }
                // Cleared first and set again only if the icon is drawn, so that layout0() and hit
                // testing follow the latest paint.
                it->flags &= ~TLX_IMAGEDRAWN;
                if (m_images[0] && image != I_IMAGENONE) {
                    if (grid) ++x;
                    HIMAGELIST list = m_images[0];
                    int index = image;
                    // Bit 0x40000000 selects the cell image list: 0x40000003 draws image 3 from
                    // slot 4, or from slot 0 if slot 4 is empty. Bit 0x20000000 keeps the expanded
                    // offset from being added and is removed before drawing.
                    if (image & 0x40000000) {
                        index = image - 0x40000000;
                        list = m_images[4] ? m_images[4] : m_images[0];
                    } else if ((m_exStyle & TLS_EX_EXPANDEDIMAGE) && (it->state & TVIS_EXPANDED) && it->firstChild &&
                               !(image & 0x20000000)) {
                        index += m_expandedImageOffset;
                    }
                    index &= ~0x20000000;
                    UINT st = ILD_TRANSPARENT | (it->state & TVIS_OVERLAYMASK) | ((it->state & TVIS_CUT) ? UINT(ILD_BLEND50) : 0u);
                    ImageList_Draw(list, index, &p, x, y + (usable - m_normalSize.height()) / 2, st);
                    it->flags |= TLX_IMAGEDRAWN;
                    x += m_normalSize.width();
                    if (grid) ++x;
                }
                if (!(m_style & TVS_HASLINES) && x > indentEnd) --x;
                bool focused = m_hasFocus && !(editing);
                bool hot = it->flags & TLX_HOT;
                bool drop = it->state & TVIS_DROPHILITED;
                bool frame = (it->flags & TLX_FOCUS) && multiSelect();
                // The full highlight needs the focus or a drop target. A selected item without
                // focus gets the button face colour instead, unless the full-row mark already
                // shows the selection.
                bool highlight = (shownSelected && focused && !editing) || drop;
                QColor fg = (it->flags & TLX_TEXTCOLOR) ? qc(it->textColor) : qc(m_colors[TLC_TEXT]);
                QColor hi = qc(GetSysColor(COLOR_HIGHLIGHT));
                if (highlight) fg = qc(GetSysColor(COLOR_HIGHLIGHTTEXT));
                else if (shownSelected && !fullMark) {
                    hi = qc(GetSysColor(COLOR_BTNFACE));
                    highlight = true;
                } else if (hot) fg = qc(m_colors[TLC_TRACKTEXT]);
                int tw = textWidth(it);
                // The highlight and the frame reach 2 pixels left of the text, so the text moves
                // right to make room for them. A fixed-pitch font takes one pixel less through
                // m_textInset.
                int tx = x + 2 + ((highlight || hot || frame || (it->flags & TLX_TEXTCOLOR)) ? 2 + m_textInset : 0);
                QRect box(tx, y, std::max(0, right - tx - 2), usable);
                drawText(it->text, tw, box, 0, fontOf(it->state), fg, hi, highlight && !editing,
                         hot || (it->state & TVIS_FOCUSED), frame);
                // Adding m_scrollX converts the right end back to a position in the content, so
                // the widest row does not depend on how far the list is scrolled.
                widest = std::max(widest, tx + tw + 4 + m_scrollX);
                if (grid) p.fillRect(QRect(left, y + m_itemHeight - 1, right - left, 1), qc(m_colors[TLC_GRID]));
            } else {
                if (col.width == 0) continue;
                TreeListCell* cl = cell(h, c, false);
                QRect cellRect(left, y, right - left, m_itemHeight);
                // A cell without stored data still needs its background and grid lines, or old
                // pixels would remain.
                if (!cl) {
                    p.fillRect(cellRect, rowBg);
                    if (grid) {
                        p.fillRect(QRect(left, y + m_itemHeight - 1, right - left, 1), qc(m_colors[TLC_GRID]));
                        p.fillRect(QRect(right - 1, y, 1, m_itemHeight), qc(m_colors[TLC_GRID]));
                    }
                    continue;
                }
                if (cl->callbacks & (TLX_CBTEXT | TLX_CBIMAGE)) {
                    UINT mask = ((cl->callbacks & TLX_CBTEXT) ? UINT(TVIF_TEXT) : 0u) | ((cl->callbacks & TLX_CBIMAGE) ? UINT(TVIF_IMAGE) : 0u);
                    // The same rule as for column 0: after the callback both the item and the cell
                    // are fetched again, and the pass ends if either is gone or the row has
                    // changed.
                    if (!dispInfo(h, c, mask)) return;
                    ensureRows();
                    it = item(h);
                    cl = cell(h, c, false);
                    if (!it || !cl || r >= int(m_rows.size()) || m_rows[r] != h) return;
                }
                // The bits in TLX_ITEMBITS are taken from the item and the rest from the cell, so
                // item-wide states apply to each of its cells.
                UINT state = (cl->state & ~TLX_ITEMBITS) | (it->state & TLX_ITEMBITS);
                bool cellSelected = (state & TVIS_SELECTED) && (c == m_caretColumn || !(m_exStyle & TLS_EX_CELLSELECT)) &&
                                    !(editing && m_editColumn == c);
                // Without cell selection a cell gets no highlight of its own; a selected row then
                // shows through the colour from rowColour().
                if (!(m_exStyle & TLS_EX_CELLSELECT)) cellSelected = false;
                p.fillRect(cellRect, (cl->flags & TLX_BKCOLOR) && !(selected && fullMark) ? qc(cl->bkColor) : rowBg);
                int x = left;
                cl->flags &= ~TLX_IMAGEDRAWN;
                if (col.editMode >= 6 && m_images[3]) {
                    UINT index = (cl->state >> 12) & 0xF;
                    // With TLE_LOCKBIT the fourth index bit is a flag and not part of the image
                    // number, so 9 draws image 1.
                    if (col.editFlags & TLE_LOCKBIT) index &= ~8u;
                    if (m_images[3] == 1) {
                        // Shifts the 0 and 1 of TLS_EX_BITCHECK to 1 and 2, so one test handles
                        // both numberings.
                        UINT shownIndex = (m_exStyle & TLS_EX_BITCHECK) ? index + 1 : index;
                        if (shownIndex == 1 || shownIndex == 2) {
                            QStyleOptionButton opt;
                            if (face) opt.initFrom(face);
                            opt.rect = QRect(x + 1, y + (usable - 14) / 2, 14, 14);
                            opt.state = QStyle::State_Enabled | (shownIndex == 2 ? QStyle::State_On : QStyle::State_Off);
                            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, face);
                        }
                    } else {
                        ImageList_Draw(m_images[3], int(index), &p, x, y + (usable - m_checkSize.height()) / 2,
                                       ILD_TRANSPARENT);
                    }
                    x += m_checkSize.width();
                } else if (cl->image >= 0 && (m_images[4] || m_images[0])) {
                    ImageList_Draw(m_images[4] ? m_images[4] : m_images[0], cl->image, &p, x,
                                   y + (usable - m_cellSize.height()) / 2, ILD_TRANSPARENT | (cl->state & TVIS_OVERLAYMASK));
                    cl->flags |= TLX_IMAGEDRAWN;
                    x += m_cellSize.width();
                }
                bool hot = cl->flags & TLX_HOT;
                bool highlight = (cellSelected && m_hasFocus) || (state & TVIS_DROPHILITED);
                QColor fg = (cl->flags & TLX_TEXTCOLOR) ? qc(cl->textColor) : qc(m_colors[TLC_TEXT]);
                QColor hi = qc(GetSysColor(COLOR_HIGHLIGHT));
                if (highlight) fg = qc(GetSysColor(COLOR_HIGHLIGHTTEXT));
                else if (cellSelected && !fullMark) {
                    hi = qc(GetSysColor(COLOR_BTNFACE));
                    highlight = true;
                } else if (hot) fg = qc(m_colors[TLC_TRACKTEXT]);
                int tw = textWidth(cl, h);
                QRect box(x + 2, y, std::max(0, right - x - 4), usable);
                drawText(cl->text.left(253), tw, box, col.align, fontOf(cl->state), fg, hi, highlight, hot,
                         (cl->flags & TLX_FOCUS) && multiSelect());
                if (grid) {
                    p.fillRect(QRect(left, y + m_itemHeight - 1, right - left, 1), qc(m_colors[TLC_GRID]));
                    p.fillRect(QRect(right - 1, y, 1, m_itemHeight), qc(m_colors[TLC_GRID]));
                }
            }
            if (left > m_clientW) break;
        }
        // Whatever lies below the last row is filled here, with the column mark continuing to the
        // bottom in a marked column.
        int below = m_headerH + (rowsEnd - m_topRow) * m_itemHeight;
        if (below < m_clientH) {
            QRect rest(region.clip.left(), below, region.clip.width(), m_clientH - below);
            p.fillRect(rest, marked ? qc(m_colors[TLC_COLUMNMARK]) : background);
        }
    }
    p.setClipping(false);
    if (widest != m_widestRow) {
        m_widestRow = widest;
        // The widest row sets the scroll range only when there are no columns; otherwise the range
        // comes from the column edges. This happens after drawing, once all visible rows have been
        // measured.
        if (m_columnCount == 0) updateHScroll();
    }
}

// ---- geometry queries ---------------------------------------------------------------------------

bool TreeListWnd::itemRect(HTREEITEM h, WPARAM code, QRect* out) {
    *out = QRect();
    TreeListItem* it = item(h);
    if (!it) return false;
    // The item's row number is valid only after the list has been rebuilt. An item that is hidden
    // or scrolled out of view returns false with an empty rectangle; a partly visible bottom row
    // still counts.
    ensureRows();
    int r = it->row - 1;
    if (r < 0 || r < m_topRow || r >= m_topRow + m_pageRows) return false;
    int top = m_headerH + (r - m_topRow) * m_itemHeight;
    int bottom = top + m_itemHeight;
    int left = -m_scrollX, right = m_clientW;
    int column = 0;
    // The low byte holds the request and the top byte the column, so column 2 arrives as 2 << 24.
    // A column out of range is treated as column 0.
    if ((code & 0xFF & ~TVIR_TEXT) == TVIR_COLUMN) {
        column = int((code >> 24) & 0xFF);
        if (column >= std::max(1, m_columnCount)) column = 0;
        if (m_columnCount) {
            left = colLeft(column);
            right = column == 0 ? col0Right() : colRight(column);
        }
    }
    if (code & TVIR_TEXT) {
        if (column == 0) {
            Layout0 l = layout0(*this, it, m_columnCount ? colLeft(0) : -m_scrollX);
            left = l.textLeft;
        } else {
            const TreeListColumn& col = m_columns[column];
            TreeListCell* c = cell(h, column, false);
            // Follows the order in paint(): a check box column reserves the box width, and
            // otherwise an icon counts only if it was drawn.
            if (col.editMode >= 6 && m_images[3]) left += m_checkSize.width();
            else if (c && (c->flags & TLX_IMAGEDRAWN)) left += m_cellSize.width();
        }
        // In a very narrow column the text would start beyond the right edge; limiting it gives a
        // width of 0 instead of a negative one.
        left = std::min(left, right);
    }
    *out = QRect(left, top, right - left, bottom - top);
    return true;
}

HTREEITEM TreeListWnd::hitTest(QPoint pt, UINT* flagsOut) {
    UINT flags = 0;
    HTREEITEM result = 0;
    ensureRows();
    int x = pt.x(), y = pt.y();
    if (x < 0) flags |= TVHT_TOLEFT;
    else if (x >= m_clientW) flags |= TVHT_TORIGHT;
    if (y < 0) flags |= TVHT_ABOVE;
    else if (y >= m_clientH) flags |= TVHT_BELOW;
    // Points outside the client area return only direction flags and no item; a corner can combine
    // two of them.
    if (flags) {
        *flagsOut = flags;
        return 0;
    }
    // A point over the header gives -1 and ends as "nowhere". With a header of 20, rows of 18 and
    // a top row of 5, y = 60 gives 5 + 40 / 18 = 7.
    int r = y < m_headerH ? -1 : m_topRow + (y - m_headerH) / std::max(1, m_itemHeight);
    if (r < 0 || r >= int(m_rows.size())) {
        *flagsOut = TVHT_NOWHERE;
        return 0;
    }
    HTREEITEM h = m_rows[r];
    TreeListItem* it = item(h);
    result = h;
    int top = m_headerH + (r - m_topRow) * m_itemHeight;
    int c0r = col0Right();
    if (m_columnCount == 0 || x < c0r) {
        int x0 = m_columnCount ? colLeft(0) : -m_scrollX;
        Layout0 l = layout0(*this, it, x0);
        int tw = textWidth(it);
        if (x < l.indentEnd) {
            int steps = indentWidth(it) / std::max(1, m_indent);
            // The same centre paint() uses for the expand button. The accepted area is 14 pixels
            // square, a little larger than the 9 pixel box, so the button is easier to hit.
            int cx = x0 + (steps - 1) * m_indent + m_lineOffset;
            int cy = top + (m_itemHeight - ((m_exStyle & TLS_EX_GRIDLINES) ? 1 : 0)) / 2;
            if ((m_style & TVS_HASBUTTONS) && steps > 0 && showsButton(it) && x - cx >= -6 && x - cx <= 7 &&
                y - cy >= -6 && y - cy <= 7)
                flags = TVHT_ONITEMBUTTON;
            else
                flags = TVHT_ONITEMINDENT;
        } else if (x < l.stateRight) {
            flags = TVHT_ONITEMSTATEICON;
        } else if (x >= l.iconLeft && x < l.iconRight) {
            flags = TVHT_ONITEMICON;
        } else if (x < l.textLeft + tw + 5 || it->text.isEmpty()) {
            // An item with an empty text reports its label across the rest of column 0, so it can
            // still be clicked there.
            flags = (x < l.textLeft + tw + 5 || it->text.isEmpty()) ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
        } else {
            flags = TVHT_ONITEMRIGHT;
        }
        if (it->text.isEmpty() && flags == TVHT_ONITEMRIGHT) flags = TVHT_ONITEMLABEL;
        *flagsOut = flags;
        return result;
    }
    int column = -1;
    // Starts at 1 because column 0, the first in display order, has been handled above.
    for (int i = 1; i < m_columnCount; ++i) {
        int c = m_order[i];
        if (x >= colLeft(c) && x < colRight(c)) {
            column = c;
            break;
        }
    }
    if (column < 0) {
        *flagsOut = TVHT_ONRIGHTSPACE;
        return result;
    }
    const TreeListColumn& col = m_columns[column];
    int left = colLeft(column), right = colRight(column);
    TreeListCell* c = cell(h, column, false);
    // The column number goes into the top byte beside the flag, in the same position where
    // itemRect() reads it.
    flags = UINT(column) << 24;
    int textLeft = left;
    if (col.editMode >= 6 && m_images[3]) {
        if (x < left + m_checkSize.width()) {
            *flagsOut = flags | TVHT_ONSUBICON;
            return result;
        }
        textLeft += m_checkSize.width();
    } else if (c && (c->flags & TLX_IMAGEDRAWN)) {
        if (x < left + m_cellSize.width()) {
            *flagsOut = flags | TVHT_ONSUBICON;
            return result;
        }
        textLeft += m_cellSize.width();
    }
    if (!c || c->text.isEmpty()) {
        *flagsOut = flags | TVHT_ONSUBLABEL;
        return result;
    }
    int tw = textWidth(c, h);
    int a, b;
    if (col.align == 1) {
        // Follows the centred drawing with 3 pixels to spare on each side. Text starting at 100, a
        // right edge of 200 and a width of 40 accept x from 127 up to 172.
        int mid = (textLeft + right) / 2;
        a = mid - tw / 2 - 3;
        b = mid + tw / 2 + 3;
    } else if (col.align == 2) {
        a = right - 2 - tw - 5;
        b = right;
    } else {
        a = textLeft;
        b = textLeft + 2 + tw + 5;
    }
    *flagsOut = flags | ((x >= a && x < b) ? TVHT_ONSUBLABEL : TVHT_ONSUBRIGHT);
    return result;
}

// Returns -1 for no item, 0 if it is not in the row list, 1 if it is outside the view, 2 if the
// bottom cuts the row off, 3 if the column is cut off at a side and 4 if it is fully visible.
int TreeListWnd::isItemVisible(HTREEITEM h, int column) {
    TreeListItem* it = item(h);
    if (!it) return -1;
    ensureRows();
    if (it->row <= 0) return 0;
    int r = it->row - 1;
    if (r < m_topRow || r >= m_topRow + m_pageRows) return 1;
    bool inRange = column >= 0 && column < m_columnCount;
    int left = 0, right = 0;
    if (inRange) {
        left = colLeft(column);
        right = column == 0 ? col0Right() : colRight(column);
        if (right <= 0 || left >= m_clientW) return 1;
    }
    // A cut-off row is reported before the column is looked at. With a top row of 10 and 5 full
    // rows, row index 15 gives 2 even if its column is also cut off.
    if (r >= m_topRow + m_fullRows) return 2;
    if (!inRange) return 4;
    return (left >= 0 && right <= m_clientW) ? 4 : 3;
}

HIMAGELIST TreeListWnd::createDragImage(HTREEITEM h, int column) {
    TreeListItem* it = item(h);
    if (!it) return 0;
    QString text;
    UINT state = it->state;
    if (column > 0) {
        TreeListCell* c = cell(h, column, false);
        if (!c || column >= m_columnCount) text = QStringLiteral("????");
        else {
            QString* t = itemText(h, column);
            text = t ? *t : QString();
            if (TreeListCell* cc = cell(h, column, false)) state = cc->state;
        }
    } else {
        QString* t = itemText(h, 0);
        text = t ? *t : QString();
    }
    // The item is looked up again after itemText() instead of reusing the earlier pointer, and a
    // vanished item ends the call.
    if (!(it = item(h))) return 0;
    updateFont();
    QFont font = fontOf(state);
    QFontMetrics fm(font);
    int imageW = 0, imageH = 0;
    bool withImage = m_images[0] && column == 0 && it->image >= 0;
    if (withImage) {
        imageW = m_normalSize.width() + 2;
        imageH = m_normalSize.height();
    }
    // The image is limited to 240 by 32 pixels. The lower limit of 1 keeps the pixmap valid for an
    // empty text.
    int w = std::min(240, std::max(1, fm.horizontalAdvance(text) + imageW));
    int hgt = std::min(32, std::max({1, fm.height(), imageH}));
    QPixmap pix(w, hgt);
    // This fill is the transparent colour and must equal the mask given to ImageList_AddMasked()
    // below, or the background would show while dragging.
    pix.fill(colorFromColorRef(0x5B4D7B));
    {
        // The inner block ends the painter before the pixmap is handed on; a pixmap should not be
        // read while a painter is still active on it.
        QPainter p(&pix);
        int x = 0;
        if (withImage) {
            // Puts the window colour behind the icon, so its transparent parts show that instead
            // of becoming see-through with the mask.
            p.fillRect(QRect(0, 0, m_normalSize.width(), hgt), qc(GetSysColor(COLOR_WINDOW)));
            ImageList_Draw(m_images[0], it->image, &p, 0, (hgt - imageH) / 2, ILD_TRANSPARENT);
            x = imageW;
        }
        p.setFont(font);
        p.setPen(qc(m_colors[TLC_TEXT]));
        p.drawText(QRect(x, 0, w - x, hgt), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
    HIMAGELIST list = ImageList_Create(w, hgt, ILC_MASK | ILC_COLOR32, 1, 0);
    if (!list) return 0;
    // On failure the new list is destroyed here. On success it passes to the caller, as the
    // control keeps no reference to it.
    if (ImageList_AddMasked(list, pix, 0x5B4D7B) < 0) {
        ImageList_Destroy(list);
        return 0;
    }
    return list;
}

} // namespace kuv
