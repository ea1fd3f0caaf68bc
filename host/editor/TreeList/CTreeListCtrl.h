#pragma once
// CTreeListCtrl: the thin wrapper over a "TreeList" window that the watch pane
// and the OPC browser use. Every call is one message to the control; the
// control's notifications go to the parent window as WM_NOTIFY. The Delete key
// posts WM_TREELIST_DELETEKEY (0x1000) to the parent with the caret item.
#include "TreeList.h"

namespace kuv {

class CTreeListCtrl {
public:
    CTreeListCtrl() = default;
    ~CTreeListCtrl();
    CTreeListCtrl(const CTreeListCtrl&) = delete;
    CTreeListCtrl& operator=(const CTreeListCtrl&) = delete;

    // Registers the class once per process and creates the window.
    bool Create(DWORD style, const QRect& rect, HWND parent, int id);
    // Takes an existing "TreeList" window (no ownership).
    void Attach(HWND hwnd);
    void DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return SendMessage(m_hWnd, msg, w, l); }

    // Columns. width >= 0: fixed width; negative: weight -width. format < 0: none;
    // minimum 0x8000: default.
    int InsertColumn(int column, const QString& caption, int format = -1, int width = -1, int minimum = 0x8000);
    bool DeleteColumn(int column);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    bool SetColumnOrder(const std::vector<int>& order);
    // Edit mode of a column (TLM_EDIT ... TLM_CHECKEDIT) with flags (TLE_*) and a list.
    bool SetColumnEdit(int column, UINT mode, UINT flags = 0, const QStringList& list = {});
    bool SetColumnImageBase(int column, int base);

    // Items.
    HTREEITEM InsertItem(UINT mask, const QString& text, int image, int selectedImage, UINT state, UINT stateMask,
                         LPARAM lParam, HTREEITEM parent, HTREEITEM insertAfter);
    HTREEITEM InsertItem(const QString& text, HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
    HTREEITEM InsertItem(const QString& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM insertAfter = TVI_LAST);
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems();
    UINT GetCount() const;
    bool SetItemText(HTREEITEM item, const QString& text, int column = 0);
    QString GetItemText(HTREEITEM item, int column = 0) const;
    bool SetItemData(HTREEITEM item, LPARAM data);
    LPARAM GetItemData(HTREEITEM item) const;
    bool SetItemState(HTREEITEM item, UINT state, UINT stateMask, int column = 0);
    UINT GetItemState(HTREEITEM item, UINT stateMask = 0xFFFFFFFF) const;
    bool SetItemImage(HTREEITEM item, int image, int selectedImage);
    bool SetCheck(HTREEITEM item, bool checked);
    bool GetCheck(HTREEITEM item) const;
    bool ItemHasChildren(HTREEITEM item) const;
    bool MoveItem(HTREEITEM item, HTREEITEM before);
    COLORREF SetItemTextColor(HTREEITEM item, int column, COLORREF colour);
    COLORREF SetItemBkColor(HTREEITEM item, int column, COLORREF colour);
    void* GetUserData(HTREEITEM item) const;
    bool SetUserDataSize(std::size_t size);

    // Navigation and selection.
    HTREEITEM GetNextItem(HTREEITEM item, WPARAM code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(0, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(0, TVGN_CARET); }
    int GetSelectedColumn() const { return int(GetNextItem(0, TLGN_CARETCOLUMN)); }
    HTREEITEM GetNextSelectedItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTSELECTED); }
    bool SelectItem(HTREEITEM item, int column = 0);
    bool Expand(HTREEITEM item, UINT code);
    int EnsureVisible(HTREEITEM item, int column = -1);
    bool SortChildren(HTREEITEM parent, bool recurse = false);
    bool SortChildrenCB(const TVSORTCB& sort, bool recurse = false);
    bool SortChildrenEx(const TVSORTEX& sort, bool recurse = false);
    HTREEITEM FindItem(HTREEITEM start, const TVFIND& find) const;
    HTREEITEM HitTest(QPoint pt, UINT* flags = nullptr) const;
    bool GetItemRect(HTREEITEM item, QRect* rect, bool textOnly = false, int column = -1) const;
    int GetItemRow(HTREEITEM item) const;
    HTREEITEM GetRowItem(int row) const;

    // Editing.
    HWND EditLabel(HTREEITEM item, int column = 0);
    bool EndEditLabelNow(bool cancel);
    HWND GetEditControl() const;

    // Looks.
    DWORD SetExtendedStyle(DWORD mask, DWORD bits);
    DWORD GetExtendedStyle() const;
    COLORREF SetBkColor(COLORREF colour, int slot = TLC_BACKGROUND);
    COLORREF SetTextColor(COLORREF colour);
    int SetItemHeight(int height);
    int GetItemHeight() const;
    HIMAGELIST SetImageList(HIMAGELIST list, int index);
    HWND GetHeader() const;

    // The reflected TVN_KEYDOWN: Delete posts WM_TREELIST_DELETEKEY to the parent.
    LRESULT OnKeyDown(WORD vk);

private:
    HWND m_hWnd = 0;
    bool m_owned = false;
};

} // namespace kuv
