/*
 * Defines the records a tree-list window keeps for its items, cells and columns, and the window
 * class that owns them and holds all of its state. Items refer to each other by handle, a handle
 * being an index into m_items, and 0 stands for no item or for the root level. Messages enter
 * through windowProc. The list of visible rows is brought up to date on demand, so ensureRows has
 * to run before a row number or m_rows is read. Notifications go to the parent window, whose
 * handler may delete items, so code looks a handle up again after each one.
 */
#pragma once
// The tree-list window's own records and state (inside the library only).
#include "TreeList.h"

#include <QFont>
#include <QPoint>
#include <QRect>

#include <algorithm>

#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace kuv {

// Callback marks of items and cells
enum : std::uint8_t { TLX_CBTEXT = 0x01, TLX_CBIMAGE = 0x02, TLX_CBSELIMAGE = 0x20, TLX_CBCHILDREN = 0x40 };
// Flags of items and cells
enum : std::uint8_t {
    // Each flag has its own bit in one byte and is used for items and cells alike. TLX_IMAGEDRAWN
    // tells createEditor that the cell shows an image which a full-cell editor must not cover.
    TLX_AUTOBUTTON = 0x01, TLX_BUTTON = 0x02, TLX_IMAGEDRAWN = 0x04, TLX_HOT = 0x08, TLX_TEXTCOLOR = 0x10,
    TLX_BKCOLOR = 0x20, TLX_FOCUS = 0x40,
};
// The four state bits add up as 0x02 + 0x20 + 0x40 + 0x80 = 0xE2.
constexpr UINT TLX_ITEMBITS = 0xE2;   // selected, expanded, expanded once, expanded partially

// Holds one tree node together with the text of column 0; later columns have TreeListCell records.
// The links are handles rather than pointers, so a link is followed through item().
struct TreeListItem {
    LPARAM lParam = 0;
    QString text;
    UINT state = 0;
    int image = 0;
    int selectedImage = 0;
    // As an index into m_rows this number points one row further down: an item at index 4 has row
    // 5, and m_rows[5] is the item below it. endEdit relies on this.
    int row = 0;                       // row + 1 in the visible-row list, 0 = not listed
    HTREEITEM firstChild = 0, lastChild = 0, prevSibling = 0, nextSibling = 0, parent = 0;
    int level = 0;
    int textWidth = 0;                 // 0 = measure when next painted
    std::uint8_t callbacks = 0;
    std::uint8_t flags = 0;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    // The item owns this block, so it is freed together with the record.
    std::unique_ptr<std::uint8_t[]> user;
};

// Text, state and image of one item in a column after the first. A cell need not exist: cell()
// called with create false can give null, and callers then fall back to defaults or to the item.
struct TreeListCell {
    QString text;
    UINT state = 0;
    int image = I_IMAGENONE;
    int textWidth = 0;
    std::uint8_t callbacks = 0;
    std::uint8_t flags = 0;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
};

struct TreeListColumn {
    QStringList editList;              // a copy of the caller's list
    // Image number of the first list entry, or -1 when images do not follow the text. With base
    // 10, choosing entry 2 gives image 12. setColumnEdit puts it back to -1, so it has to be set
    // after the edit mode.
    int imageBase = -1;
    int nominalWidth = 0;
    int width = 0;
    int minWidth = 16;
    int autoValue = 0;
    bool minBinds = false;
    int weight = 0;
    // Index into m_edges of the entry that holds this column's right edge. Going through it keeps
    // colRight correct when the display order differs from the column numbers.
    int next = 0;
    int displayPos = 0;
    int align = 0;
    // 0 = no editing, 1 = edit box, 2 = combo with free text, 3 = combo limited to its list, 4 =
    // each action steps to the next entry, 5 = steps on an icon click and otherwise opens an edit
    // box, 6 = check box, 7 = check box on an icon click and otherwise an edit box. Modes 6 and 7
    // are refused for column 0.
    int editMode = 0;
    int editFlags = 0;
    // Highest number of list entries offered; 0 means the general cap of 1024 entries in
    // limited().
    int listLimit = 0;
    QChar separator;
    bool marked = false;
};

constexpr int TL_MAXCOLUMNS = 32;
constexpr int TL_INDENT = 19;
constexpr int TL_LINEOFFSET = 7;
constexpr int TL_TIMER_ID = 14610;
constexpr int TL_HEADER_ID = 1;
constexpr int TL_TOOLTIP_ID = 2;
// onCommand ignores every command that does not carry this identifier.
constexpr int TL_EDITOR_ID = 3;

// The incremental-search string shared by all tree-list windows and the tick of its last key.
QString treeListSearchText(std::uint64_t* last);

// Owns the item, cell and column records and drives the header, tooltip and editor child windows.
// Many methods send messages or notifications halfway through, and these can come back into the
// same object, so state must be consistent before each such call.
class TreeListWnd : public Window {
public:
    TreeListWnd();
    ~TreeListWnd() override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- state ----
    HWND m_header = 0, m_tooltip = 0, m_editor = 0;
    // setColumnEdit has the list in slot 3 built when the first check-box column is set up and the
    // slot is still empty.
    HIMAGELIST m_images[6] = {};       // 0 normal, 2 state, 3 column checks, 4 cells, 5 header
    bool m_ownState = false, m_ownChecks = false, m_ownCells = false;
    QSize m_stateSize, m_normalSize, m_checkSize, m_cellSize;
    QFont m_font, m_boldFont;
    bool m_ownFont = false;
    QFont m_measuredFont;
    bool m_measured = false;
    COLORREF m_colors[16] = {};
    bool m_colorSet[16] = {};
    int m_fontHeight = 0, m_underline = 0, m_textInset = 0, m_ellipsis = 0, m_ellipsisBold = 0;
    int m_itemHeight = 16;
    bool m_heightFixed = false;
    int m_weightSum = 0, m_weightedTotal = 0, m_fixedTotal = 0, m_weightedCount = 0;
    int m_indent = TL_INDENT, m_lineOffset = TL_LINEOFFSET, m_expandedImageOffset = 1;
    int m_widestRow = 0;

    // Read this only after ensureRows, since a rebuild may be pending.
    std::vector<HTREEITEM> m_rows;     // visible-row list
    std::size_t m_rowsDirtyFrom = SIZE_MAX;   // pending rebuild from this row
    // The records are held by pointer, so they keep their address when the table grows. Leaving
    // slot 0 unused lets handle 0 mean none.
    std::vector<std::unique_ptr<TreeListItem>> m_items;   // by handle, slot 0 unused
    // The array is indexed by column number; entry 0 stays unused because column 0 lives in the
    // item record.
    std::vector<std::unique_ptr<TreeListCell>> m_cells[TL_MAXCOLUMNS];   // columns 1..31
    std::size_t m_itemCount = 0;
    HTREEITEM m_nextHint = 0;
    std::size_t m_userDataSize = 0;
    HTREEITEM m_firstRoot = 0, m_lastRoot = 0, m_checkedItem = 0;

    int m_scrollX = 0, m_topRow = 0, m_clientW = 0, m_clientH = 0, m_headerH = 0;
    int m_pageRows = 0, m_fullRows = 0;
    DWORD m_style = 0, m_exStyle = 0;
    int m_columnCount = 0;
    std::size_t m_selectedCount = 0;
    HTREEITEM m_anchor = 0, m_caret = 0, m_focusItem = 0;
    int m_caretColumn = 0, m_focusColumn = 0;

    HTREEITEM m_tipItem = 0;
    // m_tipDelay counts the 500 ms timer ticks left before a waiting tip appears; 0 means nothing
    // is waiting.
    int m_tipColumn = 0, m_tipDelay = 0;
    QPoint m_tipPos;
    QString m_tipText;
    bool m_tipShown = false, m_tipBold = false;

    // 0 = edit box, 1 = combo with free text, 2 = combo limited to its list. onCommand needs it to
    // tell which set of notification codes applies.
    int m_editKind = 0;
    HTREEITEM m_editItem = 0;
    int m_editColumn = 0;
    UINT m_editSel = 0;
    // Set as the last step of createEditor and cleared as the first step of endEdit, so focus
    // messages raised while an editor is being set up or hidden do not end an edit.
    bool m_editActive = false;

    int m_lastClientW = -1, m_lastHMax = -1, m_lastPage = -1, m_lastRowCount = -1, m_lastTop = -1, m_lastHPos = -1;
    HTREEITEM m_hotItem = 0;
    int m_hotColumn = 0;
    HTREEITEM m_insertMark = 0;
    int m_markedCount = 0;

    int m_pendingButton = 0;
    HTREEITEM m_pendingItem = 0;
    int m_pendingColumn = 0;
    QPoint m_restPos;

    std::array<TreeListColumn, TL_MAXCOLUMNS> m_columns;
    int m_edges[TL_MAXCOLUMNS + 2] = {};
    std::uint8_t m_order[TL_MAXCOLUMNS + 2] = {};

    // m_textChanged is set by any change message from the editor, including those caused by
    // filling it, so code that fills the editor saves the flag and puts it back.
    bool m_textChanged = false, m_busy = false, m_rootLines = false, m_keyResult = false;
    bool m_multiClickPending = false, m_editOnRelease = false, m_enabled = true, m_hasFocus = false;
    bool m_rangePending = false, m_themed = false, m_editFromCallback = false;
    HFONT m_fontHandle = 0;            // the handle last set by WM_SETFONT
    HFONT m_hNormal = 0, m_hBold = 0;  // handles of the fonts in use (for the children)
    bool m_inHeaderSet = false;
    HFONT fontHandle(bool bold);
    LRESULT searchString(QString* out);

    // ---- items (TreeListItems.cpp) ----
    TreeListItem* item(HTREEITEM h) const {
        // Zero and out-of-range handles give null as well as empty slots, which makes this the
        // test for whether an item still exists after a notification.
        return (h && h < m_items.size()) ? m_items[h].get() : nullptr;
    }
    TreeListCell* cell(HTREEITEM h, int column, bool create);
    bool growTables();
    HTREEITEM insertItem(const TVINSERTSTRUCTW* ins);
    bool deleteItem(HTREEITEM h, bool onlyChildren);
    void deleteOne(HTREEITEM h);
    void deleteAll();
    bool setItem(const TVITEMW* tv);
    bool getItem(TVITEMW* tv);
    bool moveItem(HTREEITEM h, HTREEITEM before);
    bool sortChildren(HTREEITEM parent, bool recurse, int kind, const void* rec, bool refresh);
    HTREEITEM findItem(HTREEITEM start, const TVFIND* f);
    HTREEITEM nextItem(HTREEITEM h, WPARAM code);
    HTREEITEM nextInTree(HTREEITEM h, HTREEITEM within = 0) const;
    HTREEITEM setInsertMark(bool before, HTREEITEM target);
    LRESULT setItemColor(WPARAM w, LPARAM colour, bool text);
    LRESULT getItemColor(HTREEITEM h, int column, bool text);
    int insertColumn(int pos, const LVCOLUMNW* col);
    bool deleteColumn(int column);
    LRESULT getColumn(int column, LVCOLUMNW* col);
    LRESULT setColumn(int column, const LVCOLUMNW* col);
    bool setColumnOrder(WPARAM count, const int* order);
    void rebuildNext();
    bool isListed(HTREEITEM h) const;
    void rowsChangedFrom(HTREEITEM h);   // rebuild the rows from a listed item (0 = from the top)
    void ensureRows();
    int rowOf(HTREEITEM h) {
        // Row numbers may be out of date until the pending rebuild has run. The result is -1 for
        // an unknown handle and also for an item that is not listed, whose row is 0.
        ensureRows();
        TreeListItem* it = item(h);
        return it ? it->row - 1 : -1;
    }
    void unlink(HTREEITEM h);
    void linkAfter(HTREEITEM h, HTREEITEM parent, HTREEITEM after);   // after 0 = first
    void relinkChildren(HTREEITEM parent, const std::vector<HTREEITEM>& order);
    std::vector<HTREEITEM> children(HTREEITEM parent) const;
    // The children of one parent in order, kept between inserts into the same parent.
    const std::vector<std::uint32_t>& siblings(HTREEITEM parent);
    std::vector<std::uint32_t> m_sibCache;
    // The cached children belong to this parent and count only while m_sibValid is set. Parent 0
    // is the root level.
    HTREEITEM m_sibParent = 0;
    bool m_sibValid = false;
    void dropSiblings(HTREEITEM parent) {
        // Only a change under the cached parent makes the cache stale; changes elsewhere leave it
        // usable.
        if (m_sibValid && m_sibParent == parent) m_sibValid = false;
    }
    HTREEITEM firstChildOf(HTREEITEM parent) const {
        // A parent other than 0 must exist, because the looked-up record is used without a test.
        return parent ? item(parent)->firstChild : m_firstRoot;
    }
    // The text stays the property of this class, so callers copy it at once. Finding it can
    // involve the parent window, so they also look the item up again afterwards.
    QString* itemText(HTREEITEM h, int column);   // resolves callbacks (null when gone)
    bool dispInfo(HTREEITEM h, int column, UINT mask);   // false when the item went away
    bool hasChildren(const TreeListItem* it) const { return it->firstChild != 0; }
    bool showsButton(const TreeListItem* it) const { return (it->flags & TLX_BUTTON) != 0; }
    int compareText(const QString& a, const QString& b) const;
    QString m_dispBuffer[2];
    int m_dispIndex = 0;

    // ---- geometry and painting (TreeListPaint.cpp) ----
    void setupColors();
    void updateFont();
    void updateItemHeight();
    LRESULT setItemHeight(int h);
    void updatePageRows();
    void distributeWidth(int d);
    int computeEdges();
    void updateHScroll();
    void updateVScroll();
    void clampTop();
    // With 100 rows and m_fullRows at 20 the last top row is 81; with 5 rows the result would be
    // negative and becomes 0. It reads m_rows as it stands, so the list must be current.
    int maxTop() const { return std::max(0, int(m_rows.size()) - m_fullRows + 1); }
    int maxScrollX() const;
    void onSize(int w, int h);
    void paint(QPainter& p, const QRect& rect);
    bool itemRect(HTREEITEM h, WPARAM code, QRect* r);
    HTREEITEM hitTest(QPoint pt, UINT* flags);
    int isItemVisible(HTREEITEM h, int column);
    HIMAGELIST createDragImage(HTREEITEM h, int column);
    int col0Right() const;
    // m_edges holds positions before scrolling. With an edge at 100 and m_scrollX at 30 the column
    // starts at 70 in the client area.
    int colLeft(int c) const { return m_edges[c] - m_scrollX; }
    int colRight(int c) const { return m_edges[m_columns[c].next] - m_scrollX; }
    int textWidth(TreeListItem* it);
    int textWidth(TreeListCell* c, HTREEITEM h);
    int indentWidth(const TreeListItem* it) const;
    void invalidateRow(HTREEITEM h);
    void invalidateCell(HTREEITEM h, int column);
    void invalidateRows();
    void invalidateColumn(int column);
    void buildCheckImages(int index);
    LRESULT setImageList(WPARAM index, HIMAGELIST list);
    void moveHeader();
    QFont fontOf(UINT state) const { return (state & TVIS_BOLD) ? m_boldFont : m_font; }

    // ---- input (TreeListInput.cpp) ----
    LRESULT selectItem(HTREEITEM h, int column, UINT action);
    bool toggleSelect(HTREEITEM h, UINT action);
    LRESULT expandItem(HTREEITEM h, UINT code);
    LRESULT expandMessage(UINT code, HTREEITEM h);
    LRESULT ensureVisible(HTREEITEM h, int column);
    void scrollTo(int top);
    void mouseButton(UINT msg, WPARAM keys, QPoint pt);
    void mouseMove(WPARAM keys, QPoint pt);
    LRESULT setTrackItem(HTREEITEM h, int column);
    void toggleCheck(HTREEITEM h, QPoint pt);
    LRESULT selectSiblings(WPARAM w, HTREEITEM h);
    LRESULT setFocusItem(int column, HTREEITEM h);
    void keyDown(WPARAM vk, LPARAM lParam);
    void charTyped(WPARAM ch, LPARAM lParam);
    void incrementalSearch(QChar ch);
    void onVScroll(int code, int pos);
    void onHScroll(int code, int pos);
    LRESULT onWheel(WPARAM w);
    void setFocusState(bool focus);
    LRESULT headerNotify(NMHDR* hdr);
    void setColumnWidthByTrack(int column, int w, bool notifyOthers);
    void selectRange(HTREEITEM from, HTREEITEM to);
    void toggleRows(int fromRow, int toRow, HTREEITEM except);
    void shiftRange(int oldRow, int targetRow);
    void clearFocusItem();
    bool takeFocus();

    // ---- editing and tooltips (TreeListEdit.cpp) ----
    HWND createEditor(UINT options, HTREEITEM h, const QStringList* entries = nullptr, int selectIndex = -2);
    LRESULT editLabel(WPARAM w, HTREEITEM h);
    LRESULT columnEdit(HTREEITEM h, int column, UINT reason, QPoint pt = {});
    LRESULT startEditNotify(HTREEITEM h, int column, UINT reason, QPoint pt = {});
    LRESULT endEdit(bool cancel, bool enter);
    LRESULT onCommand(WPARAM w, LPARAM l);
    LRESULT setColumnEdit(WPARAM w, LPARAM l);
    LRESULT editorProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool isCombo, bool inner);
    void createTooltip();
    void updateTooltip(QPoint pt, bool fromTimer);
    void hideTooltip();
    void onTimer();
    void showTip(const QString& text, QPoint clientPos, bool bold);

    // ---- notifications ----
    LRESULT notify(NMHDR* hdr, UINT code);
    LRESULT notifyTree(UINT code, UINT action, HTREEITEM oldItem, int oldColumn, HTREEITEM newItem, int newColumn,
                       UINT mask, QPoint pt = {});
    void fillTv(TVITEMW& tv, HTREEITEM h, int column, UINT mask);
    void columnChanged(int column);
    HWND parentHwnd() const { return GetParent(hwnd()); }
    int id() const { return GetDlgCtrlID(hwnd()); }
    bool multiSelect() const { return (m_exStyle & TVS_EX_MULTISELECT) != 0; }
    // Number of the state image for a ticked box: normally 1 is unticked and 2 is ticked, with
    // TLS_EX_BITCHECK 0 and 1. columnEdit makes the same choice when it toggles a cell, so both
    // have to agree.
    UINT checkedState() const { return (m_exStyle & TLS_EX_BITCHECK) ? 1u : 2u; }
    UINT uncheckedState() const { return (m_exStyle & TLS_EX_BITCHECK) ? 0u : 1u; }

private:
    LRESULT onCreate();
    void onDestroy();
    LRESULT setExtendedStyle(DWORD mask, DWORD bits);
    void styleChanged(DWORD oldStyle);
    LRESULT setColor(int slot, LPARAM colour);
    LRESULT getColor(int slot) const;
};

} // namespace kuv
