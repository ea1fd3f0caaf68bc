#pragma once
// The "TreeList" window class: a tree view whose rows carry up to 31 further
// text columns under a header. It speaks the tree-view protocol (TVM_*
// messages, TVITEMW and friends, TVN_*/NM_* notifications) and extends it with
// TLM_* messages, TLN_* notifications, insert positions, mask bits and
// extended styles of its own.
//
// Records are in-process only: every item handle, lParam and address is
// pointer-sized. Texts are QString: where a record has pszText/cchTextMax,
// pszText points at a QString buffer of the caller (the control writes at most
// cchTextMax - 1 characters into it; cchTextMax <= 0 copies nothing) and
// textCallbackPtr() (the address of LPSTR_TEXTCALLBACKW) is the marker "text
// by TVN_GETDISPINFOW". With
// TLIF_TEXTPTR, TVM_GETITEMW points pszText at the control's own text (valid
// until the item changes). Texts a parent hands back in TVN_GETDISPINFOW are
// copied at once. Everything runs on the window's thread.
#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kuv {

// An item handle: a small positive integer (the index of the item's record).
using HTREEITEM = std::uintptr_t;

// pszText of a text asked by TVN_GETDISPINFOW (the platform's LPSTR_TEXTCALLBACKW).
inline QString* textCallbackPtr() { return const_cast<QString*>(&LPSTR_TEXTCALLBACKW); }
inline bool isCallbackText(const QString* p) { return p && isTextCallback(*p); }

constexpr HTREEITEM TVI_ROOT = 0xFFFF0000u;
constexpr HTREEITEM TVI_FIRST = 0xFFFF0001u;
constexpr HTREEITEM TVI_LAST = 0xFFFF0002u;
constexpr HTREEITEM TVI_SORT = 0xFFFF0003u;
constexpr HTREEITEM TLI_BEHINDPARENT = 0xFFFF0005u;
constexpr HTREEITEM TLI_BEFOREPARENT = 0xFFFF0006u;
constexpr HTREEITEM TLI_SORTCB = 0xFFFF0007u;
constexpr HTREEITEM TLI_INDEX = 0xFFE00000u;   // + n, n < 0x100000
constexpr HTREEITEM TLI_INDEX_END = 0xFFF00000u;

constexpr int I_IMAGECALLBACK = -1;
constexpr int I_IMAGENONE = -2;
constexpr int I_CHILDRENCALLBACK = -1;

// ---- styles ---------------------------------------------------------------------
enum : DWORD {
    TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004, TVS_EDITLABELS = 0x0008,
    TVS_DISABLEDRAGDROP = 0x0010, TVS_SHOWSELALWAYS = 0x0020, TVS_NOTOOLTIPS = 0x0080,
    TVS_CHECKBOXES = 0x0100, TVS_TRACKSELECT = 0x0200, TVS_SINGLEEXPAND = 0x0400, TVS_INFOTIP = 0x0800,
    TVS_FULLROWSELECT = 0x1000, TVS_NOSCROLL = 0x2000, TVS_NONEVENHEIGHT = 0x4000,
};

enum : DWORD {
    TVS_EX_MULTISELECT = 0x00000002, TVS_EX_AUTOHSCROLL = 0x00000020,
    TLS_EX_VSCROLLALWAYS = 0x00000400, TLS_EX_COLUMNNOTIFY = 0x00000800, TLS_EX_DRAGCOLUMNS = 0x00001000,
    TLS_EX_SINGLECHECK = 0x00002000, TLS_EX_STEPOUT = 0x00004000, TLS_EX_BITCHECK = 0x00008000,
    TLS_EX_GRIDLINES = 0x00010000, TLS_EX_ALTERNATEROWS = 0x00020000, TLS_EX_CELLSELECT = 0x00040000,
    TLS_EX_FULLROWMARK = 0x00080000, TLS_EX_TOOLTIPNOTIFY = 0x00100000, TLS_EX_EXPANDEDIMAGE = 0x00200000,
    TLS_EX_NOINCSEARCH = 0x00400000, TLS_EX_FIXEDCOLUMNS = 0x00800000, TLS_EX_HIDEHEADER = 0x01000000,
    TLS_EX_GRAYEDDISABLED = 0x02000000, TLS_EX_ROWCOLORINDENT = 0x04000000,
    TLS_EX_FIXEDTOTALWIDTH = 0x08000000, TLS_EX_HOMEENDSELECT = 0x10000000,
    TLS_EX_SHAREDIMAGELISTS = 0x20000000, TLS_EX_EDITCLICK = 0x40000000, TLS_EX_EDITSELECTALL = 0x80000000,
};

// ---- item masks and states --------------------------------------------------------
enum : UINT {
    TVIF_TEXT = 0x0001, TVIF_IMAGE = 0x0002, TVIF_PARAM = 0x0004, TVIF_STATE = 0x0008, TVIF_HANDLE = 0x0010,
    TVIF_SELECTEDIMAGE = 0x0020, TVIF_CHILDREN = 0x0040,
    TLIF_SUBITEM = 0x8000, TLIF_TEXTCHANGED = 0x10000000, TLIF_RETURNKEY = 0x20000000,
    TLIF_CANCELLED = 0x40000000, TLIF_TEXTPTR = 0x80000000,
};
enum : UINT {
    TVIS_FOCUSED = 0x0001, TVIS_SELECTED = 0x0002, TVIS_CUT = 0x0004, TVIS_DROPHILITED = 0x0008,
    TVIS_BOLD = 0x0010, TVIS_EXPANDED = 0x0020, TVIS_EXPANDEDONCE = 0x0040, TVIS_EXPANDPARTIAL = 0x0080,
    TVIS_OVERLAYMASK = 0x0F00, TVIS_STATEIMAGEMASK = 0xF000, TVIS_USERMASK = 0xF000,
};
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

// ---- colour slots ------------------------------------------------------------------
enum : int {
    TLC_BACKGROUND = 0, TLC_ODDROW = 1, TLC_EVENROW = 2, TLC_GRID = 3, TLC_TEXT = 4, TLC_SIGN = 5,
    TLC_BUTTONFRAME = 6, TLC_TRACKTEXT = 7, TLC_MARKODD = 8, TLC_MARKEVEN = 9, TLC_INSERTMARK = 10,
    TLC_BUTTONFILL = 11, TLC_COLUMNMARK = 12, TLC_COLUMNMARKODD = 13, TLC_COLUMNMARKEVEN = 14,
    TLC_DISABLED = 15,
};

// ---- messages ----------------------------------------------------------------------
enum : UINT {
    TVM_DELETEITEM = 0x1101, TVM_EXPAND = 0x1102, TVM_GETITEMRECT = 0x1104, TVM_GETCOUNT = 0x1105,
    TVM_GETINDENT = 0x1106, TVM_SETINDENT = 0x1107, TVM_GETIMAGELIST = 0x1108, TVM_SETIMAGELIST = 0x1109,
    TVM_GETNEXTITEM = 0x110A, TVM_SELECTITEM = 0x110B, TVM_GETEDITCONTROL = 0x110F,
    TVM_GETVISIBLECOUNT = 0x1110, TVM_HITTEST = 0x1111, TVM_CREATEDRAGIMAGE = 0x1112,
    TVM_SORTCHILDREN = 0x1113, TVM_ENSUREVISIBLE = 0x1114, TVM_SORTCHILDRENCB = 0x1115,
    TVM_ENDEDITLABELNOW = 0x1116, TVM_SETTOOLTIPS = 0x1118, TVM_GETTOOLTIPS = 0x1119,
    TVM_SETINSERTMARK = 0x111A, TVM_SETITEMHEIGHT = 0x111B, TVM_GETITEMHEIGHT = 0x111C,
    TVM_SETBKCOLOR = 0x111D, TVM_SETTEXTCOLOR = 0x111E, TVM_GETBKCOLOR = 0x111F, TVM_GETTEXTCOLOR = 0x1120,
    TVM_SETINSERTMARKCOLOR = 0x1125, TVM_GETINSERTMARKCOLOR = 0x1126, TVM_GETITEMSTATE = 0x1127,
    TVM_SETLINECOLOR = 0x1128, TVM_GETLINECOLOR = 0x1129, TVM_SETEXTENDEDSTYLE = 0x112C,
    TVM_GETEXTENDEDSTYLE = 0x112D, TVM_INSERTITEMW = 0x1132, TVM_GETITEMW = 0x113E, TVM_SETITEMW = 0x113F,
    TVM_GETISEARCHSTRINGW = 0x1140, TVM_EDITLABELW = 0x1141,

    TLM_MOVEITEM = 0x115B, TLM_SETCOLUMNORDER = 0x115C, TLM_GETCOLUMNORDER = 0x115D,
    TLM_SETFOCUSITEM = 0x115E, TLM_ISITEMVISIBLE = 0x115F, TLM_EXPANDEDIMAGEOFFSET = 0x1160,
    TLM_SELECTSIBLINGS = 0x1161, TLM_FINDITEM = 0x1162, TLM_GETVISIBLECOUNTPARTIAL = 0x1164,
    TLM_SETCOLUMNIMAGEBASE = 0x1165, TLM_SETCOLUMNEDIT = 0x1166, TLM_SORTCHILDRENEX = 0x1168,
    TLM_GETUSERDATA = 0x1169, TLM_GETUSERDATASIZE = 0x116A, TLM_SETUSERDATASIZE = 0x116B,
    TLM_GETCOLUMNWIDTH = 0x116C, TLM_SETCOLUMNWIDTH = 0x116D, TLM_GETCOLUMN = 0x116E,
    TLM_SETCOLUMN = 0x1170, TLM_GETITEMROW = 0x1172, TLM_GETROWCOUNT = 0x1173, TLM_GETROWITEM = 0x1174,
    TLM_GETITEMTEXTCOLOR = 0x1175, TLM_SETITEMTEXTCOLOR = 0x1176, TLM_GETITEMBKCOLOR = 0x1177,
    TLM_SETITEMBKCOLOR = 0x1178, TLM_SETTRACKITEM = 0x1179, TLM_SELECTCELL = 0x117A,
    TLM_INSERTCOLUMN = 0x117B, TLM_DELETECOLUMN = 0x117D, TLM_GETCOLUMNCOUNT = 0x117E,
    TLM_GETHEADER = 0x117F,

    WM_TREELIST_DELETEKEY = 0x1000,   // CTreeListCtrl posts it to its parent on Delete (wParam caret)
};

constexpr UINT CCM_GETUNICODEFORMAT = 0x2006;
constexpr WPARAM TVDI_CHILDREN = 0x88;               // TVM_DELETEITEM: only the children
constexpr WPARAM TLCO_FROMHEADER = 0x88776655;       // TLM_SETCOLUMNORDER: take the header's order
constexpr WPARAM TVEL_ASKPARENT = 0xF5A5A500;        // TVM_EDITLABELW: + column, ask TLN_STARTEDIT
constexpr WPARAM TVIR_TEXT = 0x0001;                 // TVM_GETITEMRECT: text part only
constexpr WPARAM TVIR_COLUMN = 0x0080;               // TVM_GETITEMRECT: + (column << 24)
constexpr WPARAM TLEO_READ = 1, TLEO_SET = 0x80000001u;

// TVM_EXPAND codes and own flags
enum : UINT {
    TVE_COLLAPSE = 0x0001, TVE_EXPAND = 0x0002, TVE_TOGGLE = 0x0003, TVE_ACTIONMASK = 0x0003,
    TVE_ONLYCHILDREN = 0x0008, TVE_EXPANDPARTIAL = 0x4000, TVE_COLLAPSERESET = 0x8000,
    TVE_EXPANDRECURSIVE = 0x10000000, TVE_EXPANDPARENT = 0x20000000, TVE_EXPANDFORCE = 0x40000000,
    TVE_EXPANDUPWARDS = 0x80000000,
};

// TVM_GETNEXTITEM codes
enum : WPARAM {
    TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4,
    TVGN_FIRSTVISIBLE = 5, TVGN_NEXTVISIBLE = 6, TVGN_PREVIOUSVISIBLE = 7, TVGN_DROPHILITE = 8,
    TVGN_CARET = 9, TVGN_LASTVISIBLE = 10, TVGN_NEXTSELECTED = 11, TLGN_TRACKCOLUMN = 12,
    TLGN_CARETCOLUMN = 13, TLGN_FOCUS = 15, TLGN_FOCUSCOLUMN = 16, TLGN_NEXTSELECTEDCHILD = 17,
    TLGN_LASTCHILD = 18, TLGN_NEXTITEM = 19,
};

// Selection action codes
enum : UINT {
    TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2,
    TVC_DESELECT = 0x4000, TVC_EXCLUSIVE = 0x8000, TVC_ALREADYSELECTED = 0x800000,
};

// Hit-test flags
enum : UINT {
    TVHT_NOWHERE = 0x0001, TVHT_ONITEMICON = 0x0002, TVHT_ONITEMLABEL = 0x0004,
    TVHT_ONITEM = 0x0046, TVHT_ONITEMINDENT = 0x0008, TVHT_ONITEMBUTTON = 0x0010,
    TVHT_ONITEMRIGHT = 0x0020, TVHT_ONITEMSTATEICON = 0x0040, TVHT_ABOVE = 0x0100, TVHT_BELOW = 0x0200,
    TVHT_TORIGHT = 0x0400, TVHT_TOLEFT = 0x0800,
    TVHT_ONSUBICON = 0x00200000, TVHT_ONSUBLABEL = 0x00400000, TVHT_ONSUBRIGHT = 0x00100000,
    TVHT_ONRIGHTSPACE = 0x00800000, TVHT_SUBMASK = 0x00F00000,
};
constexpr int TVHT_SUBTOCOL(UINT flags) { return int(flags >> 24); }

// ---- notifications -------------------------------------------------------------------
enum : UINT {
    TVN_KEYDOWN = UINT(-412), TVN_SINGLEEXPAND = UINT(-415),
    TVN_SELCHANGINGW = UINT(-450), TVN_SELCHANGEDW = UINT(-451), TVN_GETDISPINFOW = UINT(-452),
    TVN_SETDISPINFOW = UINT(-453), TVN_ITEMEXPANDINGW = UINT(-454), TVN_ITEMEXPANDEDW = UINT(-455),
    TVN_BEGINDRAGW = UINT(-456), TVN_DELETEITEMW = UINT(-458), TVN_BEGINLABELEDITW = UINT(-459),
    TVN_ENDLABELEDITW = UINT(-460),
    TLN_GETTOOLTIP = UINT(-432), TLN_CHECKCHANGED = UINT(-433), TLN_STEPCHANGED = UINT(-434),
    TLN_STARTEDIT = UINT(-435), TLN_LBUTTONUP = UINT(-436), TLN_RBUTTONUP = UINT(-437),
    TLN_COLUMNCHANGED = UINT(-438),
};
constexpr UINT TVNRET_KEEPOLD = 1, TVNRET_NOEXPANDNEW = 2;   // TVN_SINGLEEXPAND result bits

// Editor commands (WM_COMMAND from the editor, id 3)
enum : WORD { TLCN_TEXTSET = 0x1000, TLCN_ACCEPT = 0x1578, TLCN_CANCEL = 0x1579 };

// Column description mask bits and formats (LVCOLUMNW)
enum : UINT {
    LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, TLCF_WEIGHT = 0x8, LVCF_IMAGE = 0x10,
    TLCF_MINWIDTH = 0x20, TLCF_AUTO = 0x40000000, TLCF_MARK = 0x80000000,
};
enum : int {
    LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2, TLCFMT_MARK = 0x10000000, TLCFMT_AUTO = 0x20000000,
};
constexpr int TLCW_AUTOVALUE = 0x44332211;   // TLM_SETCOLUMN cx: the auto value

// TLM_FINDITEM flags
enum : UINT {
    TLFIND_TEXT = 0x1, TLFIND_PARAM = 0x4, TLFIND_STATE = 0x8, TLFIND_CHILD = 0x2000000,
    TLFIND_NEXT = 0x4000000, TLFIND_NOCASE = 0x8000000,
};

// Column edit modes, flags and start reasons
enum : UINT {
    TLM_EDIT_NONE = 0, TLM_EDIT = 1, TLM_COMBO = 2, TLM_LIST = 3, TLM_STEP = 4, TLM_STEPEDIT = 5,
    TLM_CHECK = 6, TLM_CHECKEDIT = 7,
};
enum : UINT {
    TLE_ONLYCHANGED = 0x01, TLE_DBLCLICK = 0x02, TLE_FULLCELL = 0x04, TLE_ARRAYLIST = 0x08,
    TLE_NOCHARS = 0x10, TLE_LOCKBIT = 0x20, TLE_ICONCLICK = 0x40, TLE_OPENLIST = 0x80,
};
enum : UINT {
    TLR_ENTER = 13, TLR_DBLCLICK = 0x10000, TLR_ICONCLICK = 0x10001, TLR_CLICK = 0x10002, TLR_CHARFLAG = 0x1000000,
};
// Editor options word (TVM_EDITLABELW) and TLN_STARTEDIT results
constexpr UINT TLEO_COLUMNMASK = 0xFF, TLEO_COMBO = 0x20000000, TLEO_LIST = 0x40000000, TLEO_FULLCELL = 0x80000000;
constexpr UINT TLSE_COMBO = 0x20000000, TLSE_LIST = 0x40000000, TLSE_OPENLIST = 0x10000000,
               TLSE_FULLCELL = 0x80000000, TLSE_FREELIST = 0x80;
// TLM_SETCOLUMNEDIT word: flags | mode << 8 | column << 11 | separator << 17 | limit << 25
constexpr WPARAM TLSETEDIT(UINT column, UINT mode, UINT flags, UINT separator = 0, UINT limit = 0) {
    return WPARAM((flags & 0xFF) | (mode & 7) << 8 | (column & 0x3F) << 11 | (separator & 0xFF) << 17 |
                  (limit & 0x7F) << 25);
}

// ---- records -------------------------------------------------------------------------
struct TVITEMW {
    UINT mask = 0;
    HTREEITEM hItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    QString* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;   // the column with TLIF_SUBITEM and in notifications
    LPARAM lParam = 0;
};

// TLI_SORTCB: the compare function travels in item.hItem.
using PFNTLINSERTCOMPARE = int (*)(HWND hwnd, HTREEITEM sibling, const QString* siblingText,
                                   const QString* newText, LPARAM siblingParam, LPARAM newParam);

struct TVINSERTSTRUCTW {
    HTREEITEM hParent = 0;
    HTREEITEM hInsertAfter = TVI_LAST;
    TVITEMW item;
};

struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action = 0;
    TVITEMW itemOld;
    TVITEMW itemNew;
    QPoint ptDrag;
};

struct NMTVDISPINFOW {
    NMHDR hdr;
    TVITEMW item;
};

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

struct TVHITTESTINFO {
    QPoint pt;
    UINT flags = 0;
    HTREEITEM hItem = 0;
};

// TVM_GETITEMRECT: the item goes in, the rectangle comes out.
struct TVITEMRECT {
    HTREEITEM hItem = 0;
    QRect rc;
};

using PFNTVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
struct TVSORTCB {
    HTREEITEM hParent = 0;
    PFNTVCOMPARE lpfnCompare = nullptr;
    LPARAM lParam = 0;
};

using PFNTLCOMPARE = int (*)(HWND hwnd, HTREEITEM item, HTREEITEM other, LPARAM itemParam, LPARAM otherParam,
                             LPARAM lParamSort);
struct TVSORTEX {
    HTREEITEM hParent = 0;
    PFNTLCOMPARE lpfnCompare = nullptr;
    LPARAM lParamSort = 0;
};

struct TVFIND {
    UINT uFlags = 0;
    UINT uColumn = 0;
    UINT uState = 0;
    UINT uStateMask = 0;
    LPARAM lParam = 0;
    const QString* pText = nullptr;
};

struct LVCOLUMNW {
    UINT mask = 0;
    int fmt = 0;
    int cx = 0;
    QString* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
    int iImage = 0;
    int iOrder = 0;
};

// TLN_STARTEDIT: the item's values, then the parent's answers.
struct NMTLSTARTEDIT {
    NMHDR hdr;
    TVITEMW item;
    UINT uAction = 0;          // start reason
    UINT uMaxEntries = 255;    // list limit (in 255, out)
    UINT uDroppedWidth = 0;    // out
    QString* pTextList = nullptr;        // out: entries split by the result's separator
    const QStringList* pTextEntries = nullptr;   // out: the entries
    UINT uPosX = 0, uPosY = 0;
};

// TLN_COLUMNCHANGED
struct NMTLCOLUMN {
    NMHDR hdr;
    HWND hwndHeader = 0;
    int iColumn = 0;
    int iOrder = 0;
    int iPosX = 0;
    int iWidth = 0;
};

// The injectable millisecond clock of incremental search and tooltips (null: the tick count).
void setTreeListClock(std::function<std::uint64_t()> clock);
std::uint64_t treeListTicks();

// Registers the "TreeList" window class once per process; true when registered.
bool RegisterTreeListClass();

} // namespace kuv
