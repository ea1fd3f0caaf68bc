// The thin wrapper over the "TreeList" window.
#include "CTreeListCtrl.h"

namespace kuv {

namespace {
// Turns method calls into messages for one tree list window: arguments are packed into a local
// structure or straight into the two message words, Send delivers them, and the result is cast
// back. SendMessage returns only after the control has answered, so the local structures and text
// copies live long enough. The wrapper itself keeps just the handle and the ownership flag; items,
// columns and colours live in the control. Create also hooks the window under the id below so that
// the Delete key reaches the parent; Attach installs no such hook.
constexpr UINT_PTR kWrapperSubclass = 0x544C5752;
}

CTreeListCtrl::~CTreeListCtrl() {
    // An attached window outlives the wrapper; only one made by Create goes with it.
    if (m_owned) DestroyWindow();
}

bool CTreeListCtrl::Create(DWORD style, const QRect& rect, HWND parent, int id) {
    // A wrapper that already holds a handle, created or attached, refuses; DestroyWindow has to
    // clear it first.
    if (m_hWnd || !RegisterTreeListClass()) return false;
    m_hWnd = CreateWindowEx(0, QStringLiteral("TreeList"), QString(), style, rect, parent, id);
    if (!m_hWnd) return false;
    m_owned = true;
    // The lambda keeps this, so the object must stay at its address while the hook is installed;
    // the deleted copy operations help to ensure that.
    SetWindowSubclass(m_hWnd, kWrapperSubclass, [this](HWND h, UINT msg, WPARAM w, LPARAM l) {
        // The control handles the key first. That may destroy the window, hence the IsWindow test
        // before any member is touched, and the control's own result is what goes back.
        LRESULT r = DefSubclassProc(h, msg, w, l);
        if (msg == WM_KEYDOWN && IsWindow(h)) OnKeyDown(WORD(w));
        return r;
    });
    return true;
}

void CTreeListCtrl::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    m_owned = false;
}

void CTreeListCtrl::DestroyWindow() {
    // The window may already be gone, for example with its parent; then only the members are
    // reset. Called directly, this destroys an attached window too, since m_owned guards the
    // destructor alone.
    if (m_hWnd && IsWindow(m_hWnd)) {
        // Unhooked first, so that the messages sent during destruction no longer run the lambda.
        RemoveWindowSubclass(m_hWnd, kWrapperSubclass);
        ::kuv::DestroyWindow(m_hWnd);
    }
    m_hWnd = 0;
    m_owned = false;
}

LRESULT CTreeListCtrl::OnKeyDown(WORD vk) {
    // Posted, not sent, so the parent acts after the key handling has unwound. The item is the
    // caret at the time of the key press and is 0 when there is none.
    if (vk == VK_DELETE) PostMessage(GetParent(m_hWnd), WM_TREELIST_DELETEKEY, WPARAM(GetSelectedItem()), 0);
    return 0;
}

// Each optional argument adds its mask bit only when given, so the control can tell a missing
// value from a zero one.
int CTreeListCtrl::InsertColumn(int column, const QString& caption, int format, int width, int minimum) {
    LVCOLUMNW lv;
    QString text = caption.left(256);
    // A null caption leaves the text out, while an empty but non-null one sets an empty text.
    if (!caption.isNull()) {
        lv.mask |= LVCF_TEXT;
        lv.pszText = &text;
        lv.cchTextMax = 256;
    }
    if (format >= 0) {
        lv.mask |= LVCF_FMT | TLCF_MARK;
        lv.fmt = format;
    }
    if (minimum != 0x8000) {
        // The minimum width travels in iOrder, marked by TLCF_MINWIDTH.
        lv.mask |= TLCF_MINWIDTH;
        lv.iOrder = minimum;
    }
    if (width >= 0) {
        lv.mask |= LVCF_WIDTH;
        lv.cx = width;
    } else {
        // Here cx is a share and not pixels: width -3 is sent as weight 3, and the default -1 as
        // weight 1.
        lv.mask |= TLCF_WEIGHT;
        lv.cx = -width;
    }
    return int(Send(TLM_INSERTCOLUMN, WPARAM(column), LPARAM(&lv)));
}

bool CTreeListCtrl::DeleteColumn(int column) { return Send(TLM_DELETECOLUMN, WPARAM(column)) != 0; }
int CTreeListCtrl::GetColumnCount() const { return int(Send(TLM_GETCOLUMNCOUNT)); }
int CTreeListCtrl::GetColumnWidth(int column) const { return int(Send(TLM_GETCOLUMNWIDTH, WPARAM(column))); }
bool CTreeListCtrl::SetColumnWidth(int column, int width) { return Send(TLM_SETCOLUMNWIDTH, WPARAM(column), width) != 0; }
bool CTreeListCtrl::SetColumnOrder(const std::vector<int>& order) {
    return Send(TLM_SETCOLUMNORDER, order.size(), LPARAM(order.data())) != 0;
}
bool CTreeListCtrl::SetColumnEdit(int column, UINT mode, UINT flags, const QStringList& list) {
    // Added whatever the caller passes, because lParam is the address of a QStringList.
    flags |= TLE_ARRAYLIST;
    return Send(TLM_SETCOLUMNEDIT, TLSETEDIT(UINT(column), mode, flags), LPARAM(&list)) != 0;
}
bool CTreeListCtrl::SetColumnImageBase(int column, int base) {
    return Send(TLM_SETCOLUMNIMAGEBASE, WPARAM(column), base) != 0;
}

HTREEITEM CTreeListCtrl::InsertItem(UINT mask, const QString& text, int image, int selectedImage, UINT state,
                                    UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM insertAfter) {
    TVINSERTSTRUCTW ins;
    // pszText wants a pointer to a modifiable string, so the const argument is copied.
    QString copy = text;
    ins.hParent = parent;
    ins.hInsertAfter = insertAfter;
    ins.item.mask = mask;
    ins.item.pszText = &copy;
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    ins.item.state = state;
    ins.item.stateMask = stateMask;
    ins.item.lParam = lParam;
    return HTREEITEM(Send(TVM_INSERTITEMW, 0, LPARAM(&ins)));
}

HTREEITEM CTreeListCtrl::InsertItem(const QString& text, HTREEITEM parent, HTREEITEM insertAfter) {
    // The zeros are placeholders; the mask names the text alone.
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, insertAfter);
}

HTREEITEM CTreeListCtrl::InsertItem(const QString& text, int image, int selectedImage, HTREEITEM parent,
                                    HTREEITEM insertAfter) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent,
                      insertAfter);
}

bool CTreeListCtrl::DeleteItem(HTREEITEM item) { return Send(TVM_DELETEITEM, 0, LPARAM(item)) != 0; }
bool CTreeListCtrl::DeleteAllItems() { return Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)) != 0; }
UINT CTreeListCtrl::GetCount() const { return UINT(Send(TVM_GETCOUNT)); }

// Sets one cell's text, cut to 256 characters. The column travels in cChildren, which TLIF_SUBITEM
// marks as a column number. A null text goes out as a null pointer, an empty one as a pointer to
// an empty string.
bool CTreeListCtrl::SetItemText(HTREEITEM item, const QString& text, int column) {
    TVITEMW tv;
    QString copy = text.left(256);
    tv.mask = TVIF_TEXT | TLIF_SUBITEM;
    tv.hItem = item;
    tv.pszText = text.isNull() ? nullptr : &copy;
    tv.cchTextMax = text.isNull() ? 0 : 256;
    tv.cChildren = column;
    return Send(TVM_SETITEMW, 0, LPARAM(&tv)) != 0;
}

QString CTreeListCtrl::GetItemText(HTREEITEM item, int column) const {
    TVITEMW tv;
    // With TLIF_TEXTPTR the control hands back a pointer to the text instead of filling a buffer,
    // so none is supplied here.
    tv.mask = TLIF_TEXTPTR | TVIF_TEXT | TLIF_SUBITEM;
    tv.hItem = item;
    tv.cChildren = column;
    // A callback marker is no real string and must not be dereferenced; it gives the null text,
    // just as a failed request does.
    if (!Send(TVM_GETITEMW, 0, LPARAM(&tv)) || !tv.pszText || isCallbackText(tv.pszText)) return QString();
    return *tv.pszText;
}

bool CTreeListCtrl::SetItemData(HTREEITEM item, LPARAM data) {
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    tv.lParam = data;
    return Send(TVM_SETITEMW, 0, LPARAM(&tv)) != 0;
}

LPARAM CTreeListCtrl::GetItemData(HTREEITEM item) const {
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    // A result of 0 can mean a failed request or a stored 0.
    return Send(TVM_GETITEMW, 0, LPARAM(&tv)) ? tv.lParam : 0;
}

bool CTreeListCtrl::SetItemState(HTREEITEM item, UINT state, UINT stateMask, int column) {
    TVITEMW tv;
    // Column 0 goes without TLIF_SUBITEM, as a plain item request.
    tv.mask = TVIF_STATE | (column ? UINT(TLIF_SUBITEM) : 0u);
    tv.hItem = item;
    tv.state = state;
    tv.stateMask = stateMask;
    tv.cChildren = column;
    return Send(TVM_SETITEMW, 0, LPARAM(&tv)) != 0;
}

UINT CTreeListCtrl::GetItemState(HTREEITEM item, UINT stateMask) const {
    // The control answers TVM_GETITEMSTATE with the whole state and ignores lParam, so the mask
    // has to be applied here.
    return UINT(Send(TVM_GETITEMSTATE, WPARAM(item), LPARAM(stateMask))) & stateMask;
}

bool CTreeListCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    TVITEMW tv;
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = image;
    tv.iSelectedImage = selectedImage;
    return Send(TVM_SETITEMW, 0, LPARAM(&tv)) != 0;
}

// The state image number depends on the style: with TLS_EX_BITCHECK it is 0 or 1, otherwise 1 or
// 2. The index sits in bits 12 to 15, so a plain checked item gets 0x2000.
bool CTreeListCtrl::SetCheck(HTREEITEM item, bool checked) {
    bool bit = GetExtendedStyle() & TLS_EX_BITCHECK;
    UINT image = checked ? (bit ? 1 : 2) : (bit ? 0 : 1);
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
}

bool CTreeListCtrl::GetCheck(HTREEITEM item) const {
    // Reverses SetCheck: 0x2000 >> 12 is 2, checked without TLS_EX_BITCHECK. Other image numbers
    // count as unchecked.
    UINT image = (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) & 0xF;
    return image == ((GetExtendedStyle() & TLS_EX_BITCHECK) ? 1u : 2u);
}

bool CTreeListCtrl::ItemHasChildren(HTREEITEM item) const {
    TVITEMW tv;
    tv.mask = TVIF_CHILDREN;
    tv.hItem = item;
    return Send(TVM_GETITEMW, 0, LPARAM(&tv)) && tv.cChildren != 0;
}

bool CTreeListCtrl::MoveItem(HTREEITEM item, HTREEITEM before) {
    return Send(TLM_MOVEITEM, WPARAM(item), LPARAM(before)) != 0;
}

COLORREF CTreeListCtrl::SetItemTextColor(HTREEITEM item, int column, COLORREF colour) {
    // The column shares wParam with the handle, in bits 24 to 31: handle 5 and column 2 give
    // 0x02000005. Handles therefore have to stay below 0x01000000.
    return COLORREF(Send(TLM_SETITEMTEXTCOLOR, WPARAM(item) | (WPARAM(column & 0xFF) << 24),
                         colour == CLR_NONE ? -1 : LPARAM(colour)));
}

COLORREF CTreeListCtrl::SetItemBkColor(HTREEITEM item, int column, COLORREF colour) {
    return COLORREF(Send(TLM_SETITEMBKCOLOR, WPARAM(item) | (WPARAM(column & 0xFF) << 24),
                         colour == CLR_NONE ? -1 : LPARAM(colour)));
}

void* CTreeListCtrl::GetUserData(HTREEITEM item) const {
    return reinterpret_cast<void*>(Send(TLM_GETUSERDATA, 0, LPARAM(item)));
}

bool CTreeListCtrl::SetUserDataSize(std::size_t size) {
    // The control echoes a size it accepts. It answers -1 above 0x1000000 and 0 once items exist,
    // so the size belongs before the first insertion.
    return Send(TLM_SETUSERDATASIZE, 0, LPARAM(size)) == LPARAM(size);
}

HTREEITEM CTreeListCtrl::GetNextItem(HTREEITEM item, WPARAM code) const {
    return HTREEITEM(Send(TVM_GETNEXTITEM, code, LPARAM(item)));
}

bool CTreeListCtrl::SelectItem(HTREEITEM item, int column) {
    // Without TLS_EX_CELLSELECT the control replaces this column by 0.
    if (column) return Send(TLM_SELECTCELL, WPARAM(column), LPARAM(item)) != 0;
    return Send(TVM_SELECTITEM, TVGN_CARET, LPARAM(item)) != 0;
}

bool CTreeListCtrl::Expand(HTREEITEM item, UINT code) { return Send(TVM_EXPAND, code, LPARAM(item)) != 0; }
int CTreeListCtrl::EnsureVisible(HTREEITEM item, int column) {
    // Widened with its sign, so that -1 (no particular column) is still -1 when the control casts
    // it back to int.
    return int(Send(TVM_ENSUREVISIBLE, WPARAM(std::intptr_t(column)), LPARAM(item)));
}
bool CTreeListCtrl::SortChildren(HTREEITEM parent, bool recurse) {
    return Send(TVM_SORTCHILDREN, recurse, LPARAM(parent)) != 0;
}
bool CTreeListCtrl::SortChildrenCB(const TVSORTCB& sort, bool recurse) {
    return Send(TVM_SORTCHILDRENCB, recurse, LPARAM(&sort)) != 0;
}
bool CTreeListCtrl::SortChildrenEx(const TVSORTEX& sort, bool recurse) {
    return Send(TLM_SORTCHILDRENEX, recurse, LPARAM(&sort)) != 0;
}
HTREEITEM CTreeListCtrl::FindItem(HTREEITEM start, const TVFIND& find) const {
    return HTREEITEM(Send(TLM_FINDITEM, WPARAM(start), LPARAM(&find)));
}

HTREEITEM CTreeListCtrl::HitTest(QPoint pt, UINT* flags) const {
    TVHITTESTINFO ht;
    ht.pt = pt;
    HTREEITEM h = HTREEITEM(Send(TVM_HITTEST, 0, LPARAM(&ht)));
    if (flags) *flags = ht.flags;
    return h;
}

bool CTreeListCtrl::GetItemRect(HTREEITEM item, QRect* rect, bool textOnly, int column) const {
    TVITEMRECT r;
    r.hItem = item;
    // Column 2 adds TVIR_COLUMN and 0x02000000; a negative column adds neither.
    WPARAM code = (textOnly ? TVIR_TEXT : 0) | (column >= 0 ? (TVIR_COLUMN | (WPARAM(column) << 24)) : 0);
    bool ok = Send(TVM_GETITEMRECT, code, LPARAM(&r)) != 0;
    // Written on failure as well, so callers must go by the result and not by the rectangle.
    if (rect) *rect = r.rc;
    return ok;
}

int CTreeListCtrl::GetItemRow(HTREEITEM item) const { return int(Send(TLM_GETITEMROW, 0, LPARAM(item))); }
HTREEITEM CTreeListCtrl::GetRowItem(int row) const { return HTREEITEM(Send(TLM_GETROWITEM, 0, row)); }

HWND CTreeListCtrl::EditLabel(HTREEITEM item, int column) {
    return HWND(Send(TVM_EDITLABELW, WPARAM(column & 0xFF), LPARAM(item)));
}
bool CTreeListCtrl::EndEditLabelNow(bool cancel) { return Send(TVM_ENDEDITLABELNOW, cancel) != 0; }
HWND CTreeListCtrl::GetEditControl() const { return HWND(Send(TVM_GETEDITCONTROL)); }

// A mask of 0 means all bits. The result is the style after the change, not the one before it.
DWORD CTreeListCtrl::SetExtendedStyle(DWORD mask, DWORD bits) { return DWORD(Send(TVM_SETEXTENDEDSTYLE, mask, bits)); }
DWORD CTreeListCtrl::GetExtendedStyle() const { return DWORD(Send(TVM_GETEXTENDEDSTYLE)); }
COLORREF CTreeListCtrl::SetBkColor(COLORREF colour, int slot) {
    return COLORREF(Send(TVM_SETBKCOLOR, WPARAM(slot), colour == CLR_NONE ? -1 : LPARAM(colour)));
}
COLORREF CTreeListCtrl::SetTextColor(COLORREF colour) {
    return COLORREF(Send(TVM_SETTEXTCOLOR, 0, colour == CLR_NONE ? -1 : LPARAM(colour)));
}
int CTreeListCtrl::SetItemHeight(int height) { return int(Send(TVM_SETITEMHEIGHT, WPARAM(std::intptr_t(height)))); }
int CTreeListCtrl::GetItemHeight() const { return int(Send(TVM_GETITEMHEIGHT)); }
HIMAGELIST CTreeListCtrl::SetImageList(HIMAGELIST list, int index) {
    return HIMAGELIST(Send(TVM_SETIMAGELIST, WPARAM(index), LPARAM(list)));
}
HWND CTreeListCtrl::GetHeader() const { return HWND(Send(TLM_GETHEADER)); }

} // namespace kuv
