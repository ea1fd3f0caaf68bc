#pragma once
// Common controls and the input helpers around windows, in Win32 shape:
// notification records (WM_NOTIFY), window classes by name (CreateWindowEx),
// subclassing, fonts by handle, the controls "EDIT", "COMBOBOX", "SysHeader32"
// and "tooltips_class32", image lists, the standard scroll bars of a window,
// mouse capture, key state, cursors, system colours and metrics.
//
// Strings are QString: where a Win32 message carries a character buffer, it
// carries a QString* here (const QString* for texts going in, QString* for
// texts coming out); buffer sizes (cchTextMax, wParam of WM_GETTEXT) still
// limit how much is copied out when they are positive. Records with addresses
// and handles are pointer-sized. Controls have their Qt face only on the GUI
// thread; everything here is called on the window's thread unless said
// otherwise (calls from other threads run on the owner thread and wait).
#include <kuv/window.h>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QComboBox;
class QHeaderView;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPainter;

namespace kuv {

// ---- notifications -----------------------------------------------------------------------------

// Head of every WM_NOTIFY record: SendMessage(parent, WM_NOTIFY, idFrom, LPARAM(&rec)).
struct NMHDR {
    HWND hwndFrom = 0;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

constexpr UINT NM_FIRST = 0;
constexpr UINT NM_OUTOFMEMORY = UINT(-1);
constexpr UINT NM_CLICK = UINT(-2);
constexpr UINT NM_DBLCLK = UINT(-3);
constexpr UINT NM_RETURN = UINT(-4);
constexpr UINT NM_RCLICK = UINT(-5);
constexpr UINT NM_RDBLCLK = UINT(-6);
constexpr UINT NM_SETFOCUS = UINT(-7);
constexpr UINT NM_KILLFOCUS = UINT(-8);
constexpr UINT NM_CUSTOMDRAW = UINT(-12);
constexpr UINT NM_HOVER = UINT(-13);
constexpr UINT NM_NCHITTEST = UINT(-14);
constexpr UINT NM_KEYDOWN = UINT(-15);
constexpr UINT NM_RELEASEDCAPTURE = UINT(-16);
constexpr UINT NM_SETCURSOR = UINT(-17);
constexpr UINT NM_CHAR = UINT(-18);
constexpr UINT NM_TOOLTIPSCREATED = UINT(-19);
constexpr UINT NM_LDOWN = UINT(-20);
constexpr UINT NM_RDOWN = UINT(-21);

// NM_CUSTOMDRAW record (hdc is the painter in use).
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    QPainter* hdc = nullptr;
    QRect rc;
    DWORD_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};
enum : DWORD {
    CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_PREERASE = 0x3, CDDS_POSTERASE = 0x4,
    CDDS_ITEM = 0x10000, CDDS_ITEMPREPAINT = 0x10001, CDDS_ITEMPOSTPAINT = 0x10002, CDDS_SUBITEM = 0x20000,
};
enum : LRESULT {
    CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4, CDRF_NOTIFYPOSTPAINT = 0x10,
    CDRF_NOTIFYITEMDRAW = 0x20, CDRF_NOTIFYSUBITEMDRAW = 0x20, CDRF_NOTIFYPOSTERASE = 0x40,
};

// Fills rec's head (hwndFrom = from, idFrom = its control id, code) and sends
// WM_NOTIFY to from's parent; the parent's answer, 0 without a parent.
KUV_API LRESULT notifyParent(HWND from, UINT code, NMHDR* rec);
// WM_COMMAND(MAKEWPARAM(id of from, code), from) to from's parent; the answer.
KUV_API LRESULT commandParent(HWND from, WORD code);

// The text of a record that the receiver is to ask for by notification
// (Win32's LPSTR_TEXTCALLBACKW): compare with isTextCallback.
KUV_API const QString& textCallbackMarker();
#define LPSTR_TEXTCALLBACKW (::kuv::textCallbackMarker())
#define LPSTR_TEXTCALLBACK (::kuv::textCallbackMarker())
KUV_API bool isTextCallback(const QString& text);

// ---- window classes ----------------------------------------------------------------------------

// Makes a new, not yet created window object of a class.
using WindowFactory = std::function<Window*()>;

// Process-wide table of window classes by name (compared case-insensitively).
// False when the name is empty, the factory null or the name taken. The
// built-in classes "EDIT", "COMBOBOX", "SysHeader32", "tooltips_class32",
// "BUTTON" and "msctls_progress32" (kuv/widgethost.h)
// are always there.
KUV_API bool RegisterWindowClass(const QString& className, WindowFactory factory);
KUV_API bool UnregisterWindowClass(const QString& className);   // built-ins stay
KUV_API bool IsWindowClassRegistered(const QString& className);

// Creates a window of a registered class: the object comes from the class's
// factory, gets exStyle (GWL_EXSTYLE) and its class name, and is created with
// Window::create(parent, rect, style, id, text). The window owns the object:
// it is deleted after WM_NCDESTROY, when the last message being handled by it
// has returned (never delete it yourself). 0 for an unknown class or when
// creation fails (the object is deleted then).
KUV_API HWND CreateWindowEx(DWORD exStyle, const QString& className, const QString& text, DWORD style,
                            const QRect& rect, HWND parent, int id);
// The class name the window was created with ("" for windows made with Window::create).
KUV_API QString GetClassName(HWND h);

// ---- subclassing ---------------------------------------------------------------------------------

// Sees a message before the window does. Call DefSubclassProc to pass it on
// (to the next older subclass, finally to the window's windowProc); not
// calling it swallows the message.
using SubclassProc = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Every message delivered to a window (sent, posted, timers, and the ones made
// from Qt events of its face) passes its subclasses first, newest first. Setting
// an id that is already there replaces its procedure in place. Removing one
// while it runs is allowed. All are removed after WM_NCDESTROY. Owner thread only.
KUV_API bool SetWindowSubclass(HWND h, UINT_PTR id, SubclassProc proc);
KUV_API bool RemoveWindowSubclass(HWND h, UINT_PTR id);
KUV_API bool GetWindowSubclass(HWND h, UINT_PTR id);            // true when the id is set
// Passes the message being handled by a subclass procedure on; call only from
// inside one (elsewhere it sends the message to the window's windowProc).
KUV_API LRESULT DefSubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers a message to a window object through its subclasses (what
// SendMessage does on the window's thread).
KUV_API LRESULT callWindowChain(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- fonts ---------------------------------------------------------------------------------------

// A font by handle (never reused). 0 stands for the application font.
using HFONT = std::uintptr_t;
KUV_API HFONT CreateFontHandle(const QFont& font);
KUV_API bool DeleteFont(HFONT font);                // false for 0 and unknown handles
KUV_API bool IsFontHandle(HFONT font);
// The font of a handle; the application font for 0 and dead handles.
KUV_API QFont fontFromHandle(HFONT font);
// WM_SETFONT (wParam HFONT, LoWord(lParam) redraw) and WM_GETFONT are handled by
// defWindowProc for every window: the face widget gets the font; WM_GETFONT
// returns the handle last set (0 at first).

// ---- window styles of the controls ----------------------------------------------------------------

enum : DWORD {
    ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004,
    ES_UPPERCASE = 0x0008, ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080, ES_NOHIDESEL = 0x0100, ES_READONLY = 0x0800, ES_WANTRETURN = 0x1000,
    ES_NUMBER = 0x2000,
};

enum : UINT {
    EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8,
    EM_SETMODIFY = 0x00B9, EM_REPLACESEL = 0x00C2, EM_LIMITTEXT = 0x00C5, EM_SETLIMITTEXT = 0x00C5,
    EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_SETPASSWORDCHAR = 0x00CC, EM_SETREADONLY = 0x00CF,
    EM_GETPASSWORDCHAR = 0x00D2, EM_SETMARGINS = 0x00D3, EM_GETMARGINS = 0x00D4, EM_GETLIMITTEXT = 0x00D5,
};
enum : WPARAM { EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2, EC_USEFONTINFO = 0xFFFF };
// Edit notifications (high word of WM_COMMAND's wParam).
enum : WORD {
    EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
    EN_ERRSPACE = 0x0500, EN_MAXTEXT = 0x0501,
};

enum : DWORD {
    CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003, CBS_OWNERDRAWFIXED = 0x0010,
    CBS_AUTOHSCROLL = 0x0040, CBS_SORT = 0x0100, CBS_HASSTRINGS = 0x0200, CBS_NOINTEGRALHEIGHT = 0x0400,
    CBS_DISABLENOSCROLL = 0x0800, CBS_UPPERCASE = 0x2000, CBS_LOWERCASE = 0x4000,
};
enum : UINT {
    CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C,
    CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151, CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158,
    CB_GETDROPPEDWIDTH = 0x015F, CB_SETDROPPEDWIDTH = 0x0160,
};
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
// Combo box notifications (high word of WM_COMMAND's wParam).
enum : WORD {
    CBN_ERRSPACE = WORD(-1), CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9,
    CBN_SELENDCANCEL = 10,
};

// ---- EDIT ----------------------------------------------------------------------------------------
//
// A single-line edit over QLineEdit. Styles: ES_LEFT/CENTER/RIGHT, ES_PASSWORD,
// ES_READONLY, ES_NUMBER (typed characters other than digits are refused; pasted
// and set texts are not checked), ES_AUTOHSCROLL (always on), ES_UPPERCASE /
// ES_LOWERCASE (typed characters), WS_BORDER (a frame).
// Messages (strings as said at the top):
//   WM_SETTEXT (lParam const QString*; cut at the limit; EN_UPDATE, EN_CHANGE follow),
//   WM_GETTEXT (wParam buffer size in characters incl. the terminator, lParam
//   QString*; returns the characters copied), WM_GETTEXTLENGTH,
//   EM_SETSEL (wParam start, lParam end; start -1 removes the selection, end -1
//   means the end; the caret goes to end), EM_GETSEL (wParam DWORD* start,
//   lParam DWORD* end, both may be null; returns MAKELONG(start, end)),
//   EM_LIMITTEXT / EM_SETLIMITTEXT (wParam characters, 0 = no practical limit;
//   a longer text is cut), EM_GETLIMITTEXT, EM_SETMARGINS (wParam EC_* bits,
//   lParam MAKELONG(left, right)), EM_GETMARGINS, EM_SETREADONLY (wParam bool,
//   also sets ES_READONLY), EM_REPLACESEL (lParam const QString*),
//   EM_GETMODIFY / EM_SETMODIFY, EM_CANUNDO / EM_UNDO, EM_SETPASSWORDCHAR,
//   WM_GETDLGCODE (DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS),
//   WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, WM_UNDO, WM_SETFONT.
// Notifications to the parent by WM_COMMAND (MAKEWPARAM(id, code), lParam the
// edit's handle): EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE and EN_CHANGE (after every
// change of the text, typed or set).
// Input: key presses and mouse buttons of the face arrive as WM_KEYDOWN, WM_CHAR,
// WM_KEYUP, WM_LBUTTONDOWN ... first (through the subclasses); the line edit's own
// processing runs only when such a message reaches Edit::windowProc, so a subclass
// or derived class that does not pass it on swallows it. WM_KEYDOWN does the
// editing keys (caret, selection, Delete, clipboard shortcuts); WM_CHAR inserts the
// character (Backspace 0x08 deletes). Both also work when sent by program.
class KUV_API Edit : public Window {
public:
    Edit();
    ~Edit() override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;
    // The face (null without one).
    QLineEdit* lineEdit() const;

private:
    struct Impl;
    Impl* m_impl;
};

// ---- COMBOBOX ------------------------------------------------------------------------------------
//
// A combo box over QComboBox: CBS_DROPDOWN and CBS_SIMPLE are editable, CBS_DROPDOWNLIST
// is a list only; CBS_SORT keeps CB_ADDSTRING's entries in case-insensitive order;
// CBS_AUTOHSCROLL is always on; WS_VSCROLL and WS_HSCROLL of a combo are the list's own.
// Messages: CB_ADDSTRING (lParam const QString*; returns the index), CB_INSERTSTRING
// (wParam index, -1 = at the end), CB_DELETESTRING (returns the count left),
// CB_RESETCONTENT, CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL (-1 clears; returns the
// index, CB_ERR when cleared or out of range), CB_GETLBTEXT (wParam index, lParam
// QString* out; returns the length), CB_GETLBTEXTLEN, CB_FINDSTRING (prefix) and
// CB_FINDSTRINGEXACT (whole text), both case-insensitive, wParam the index to start
// after (-1 = from the top), wrapping round, lParam const QString*, CB_SELECTSTRING
// (as CB_FINDSTRING, then selects), CB_SHOWDROPDOWN (wParam bool), CB_GETDROPPEDSTATE,
// CB_LIMITTEXT (wParam characters, 0 = no limit), CB_SETEDITSEL (lParam
// MAKELPARAM(start, end), -1 as for EM_SETSEL), CB_GETEDITSEL (as EM_GETSEL),
// CB_SETITEMDATA / CB_GETITEMDATA (an LPARAM per entry), CB_SETDROPPEDWIDTH /
// CB_GETDROPPEDWIDTH, WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH (the edit field; a
// list-only combo selects the entry equal to the text, else CB_ERR), WM_SETFONT.
// Programmatic selection sends no notification. Notifications by WM_COMMAND:
// CBN_SELCHANGE (the user changed the selection), CBN_SELENDOK (the user chose an
// entry), CBN_SELENDCANCEL, CBN_EDITUPDATE and CBN_EDITCHANGE (the user changed the
// edit text), CBN_DROPDOWN (before the list opens), CBN_CLOSEUP, CBN_SETFOCUS,
// CBN_KILLFOCUS (opening the list does not take the focus away).
// Input as for EDIT: keys and mouse buttons arrive at windowProc first; the editable
// combo's edit field is part of the combo window (no window of its own), so its keys
// arrive at the combo's windowProc and subclasses of the combo see them.
class KUV_API ComboBox : public Window {
public:
    ComboBox();
    ~ComboBox() override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;
    QComboBox* comboBox() const;     // the face (null without one)

private:
    struct Impl;
    Impl* m_impl;
};

// ---- image lists ---------------------------------------------------------------------------------

// An image list by handle (never reused; 0 = none; values below 0x100 are never handles, so
// callers may use 1 as a marker). Images are kept as ARGB; any thread.
using HIMAGELIST = std::uintptr_t;

enum : UINT {
    ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLORDDB = 0x00FE, ILC_COLOR4 = 0x0004, ILC_COLOR8 = 0x0008,
    ILC_COLOR16 = 0x0010, ILC_COLOR24 = 0x0018, ILC_COLOR32 = 0x0020,
};
enum : UINT {
    ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_BLEND25 = 0x0002, ILD_FOCUS = 0x0002,
    ILD_BLEND50 = 0x0004, ILD_SELECTED = 0x0004, ILD_BLEND = 0x0004, ILD_MASK = 0x0010, ILD_IMAGE = 0x0020,
    ILD_OVERLAYMASK = 0x0F00,
};
constexpr UINT INDEXTOOVERLAYMASK(UINT i) { return i << 8; }
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// cx, cy: image size (at least 1, at most 4096); flags ILC_*; initial and grow are
// reserve hints. 0 on bad sizes.
KUV_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
KUV_API bool ImageList_Destroy(HIMAGELIST list);
KUV_API bool ImageList_IsValid(HIMAGELIST list);
// Adds the images of a strip (width / cx images side by side; a strip narrower than cx
// gives one image, padded). mask (optional, same size): white pixels are transparent,
// used when the list has ILC_MASK. Returns the first new index, -1 on failure.
KUV_API int ImageList_Add(HIMAGELIST list, const QPixmap& image, const QPixmap* mask = nullptr);
// As ImageList_Add, pixels of maskColour made transparent (with ILC_MASK).
KUV_API int ImageList_AddMasked(HIMAGELIST list, const QPixmap& image, COLORREF maskColour);
KUV_API bool ImageList_Replace(HIMAGELIST list, int i, const QPixmap& image, const QPixmap* mask = nullptr);
// i = -1 removes all images.
KUV_API bool ImageList_Remove(HIMAGELIST list, int i);
KUV_API int ImageList_GetImageCount(HIMAGELIST list);          // 0 for a bad handle
KUV_API bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
KUV_API bool ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);   // removes all images
KUV_API COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);  // CLR_NONE (default) = none
KUV_API COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Makes image i the overlay image number overlay (1..15), drawn by INDEXTOOVERLAYMASK(overlay).
KUV_API bool ImageList_SetOverlayImage(HIMAGELIST list, int i, int overlay);
// Draws image i with its top-left at (x, y). ILD_NORMAL paints the background colour
// behind it when one is set; ILD_TRANSPARENT never does; ILD_BLEND25 / ILD_BLEND50 blend
// it with COLOR_HIGHLIGHT; ILD_MASK draws the mask in black; the overlay bits draw the
// overlay image on top. False for a bad list, index or painter.
KUV_API bool ImageList_Draw(HIMAGELIST list, int i, QPainter* painter, int x, int y, UINT style);
// Image i with transparency applied (null pixmap for a bad index).
KUV_API QPixmap ImageList_GetPixmap(HIMAGELIST list, int i);

// ---- header "SysHeader32" -------------------------------------------------------------------------

enum : DWORD {
    HDS_HORZ = 0x0000, HDS_BUTTONS = 0x0002, HDS_HOTTRACK = 0x0004, HDS_HIDDEN = 0x0008,
    HDS_DRAGDROP = 0x0040, HDS_FULLDRAG = 0x0080, HDS_FLAT = 0x0200,
};
enum : UINT {
    HDI_WIDTH = 0x0001, HDI_HEIGHT = 0x0001, HDI_TEXT = 0x0002, HDI_FORMAT = 0x0004, HDI_LPARAM = 0x0008,
    HDI_IMAGE = 0x0020, HDI_ORDER = 0x0080,
};
enum : int {
    HDF_LEFT = 0x0000, HDF_RIGHT = 0x0001, HDF_CENTER = 0x0002, HDF_JUSTIFYMASK = 0x0003,
    HDF_SORTDOWN = 0x0200, HDF_SORTUP = 0x0400, HDF_IMAGE = 0x0800, HDF_BITMAP_ON_RIGHT = 0x1000,
    HDF_STRING = 0x4000, HDF_OWNERDRAW = 0x8000,
};
enum : UINT {
    HDM_GETITEMCOUNT = 0x1200, HDM_DELETEITEM = 0x1202, HDM_LAYOUT = 0x1205, HDM_HITTEST = 0x1206,
    HDM_GETITEMRECT = 0x1207, HDM_SETIMAGELIST = 0x1208, HDM_GETIMAGELIST = 0x1209, HDM_INSERTITEMW = 0x120A,
    HDM_GETITEMW = 0x120B, HDM_SETITEMW = 0x120C, HDM_ORDERTOINDEX = 0x120F, HDM_GETORDERARRAY = 0x1211,
    HDM_SETORDERARRAY = 0x1212, HDM_SETHOTDIVIDER = 0x1213,
};
constexpr UINT HDN_FIRST = UINT(-300);
constexpr UINT HDN_BEGINDRAG = UINT(-310);
constexpr UINT HDN_ENDDRAG = UINT(-311);
constexpr UINT HDN_ITEMCHANGINGW = UINT(-320);
constexpr UINT HDN_ITEMCHANGEDW = UINT(-321);
constexpr UINT HDN_ITEMCLICKW = UINT(-322);
constexpr UINT HDN_ITEMDBLCLICKW = UINT(-323);
constexpr UINT HDN_DIVIDERDBLCLICKW = UINT(-325);
constexpr UINT HDN_BEGINTRACKW = UINT(-326);
constexpr UINT HDN_ENDTRACKW = UINT(-327);
constexpr UINT HDN_TRACKW = UINT(-328);

// One header item. Only the fields named in mask are read or written. HDM_GETITEMW
// with HDI_TEXT writes pszText, cut to cchTextMax - 1 characters when cchTextMax > 0.
struct HDITEMW {
    UINT mask = 0;
    int cxy = 0;            // width (at least 0)
    QString pszText;
    int cchTextMax = 0;
    int fmt = 0;            // HDF_*
    LPARAM lParam = 0;
    int iImage = 0;         // index into the header's image list (HDF_IMAGE)
    int iOrder = 0;         // display position
};
struct HDLAYOUT {
    QRect* prc = nullptr;          // in: the parent's area; out: what is left below the header
    WINDOWPOS* pwpos = nullptr;    // out: where the header goes
};
enum : UINT {
    HHT_NOWHERE = 0x0001, HHT_ONHEADER = 0x0002, HHT_ONDIVIDER = 0x0004, HHT_ONDIVOPEN = 0x0008,
    HHT_ABOVE = 0x0100, HHT_BELOW = 0x0200, HHT_TORIGHT = 0x0400, HHT_TOLEFT = 0x0800,
};
struct HDHITTESTINFO {
    QPoint pt;              // in, client coordinates
    UINT flags = 0;         // out, HHT_*
    int iItem = -1;         // out, the item (for a divider: the item left of it)
};
struct NMHEADERW {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;        // 0 left, 1 right, 2 middle
    HDITEMW* pitem = nullptr;
};

// A horizontal header over QHeaderView, driven entirely by messages (Qt's mouse
// events become WM_LBUTTONDOWN ... of the header, and messages posted or sent to it
// act the same).
// HDM_INSERTITEMW (wParam position, clamped; lParam const HDITEMW*; returns the index,
// -1 on failure), HDM_DELETEITEM, HDM_GETITEMW / HDM_SETITEMW (wParam index, lParam
// HDITEMW*), HDM_GETITEMCOUNT, HDM_GETITEMRECT (lParam QRect*), HDM_LAYOUT (lParam
// HDLAYOUT*; height 0 with HDS_HIDDEN), HDM_HITTEST (lParam HDHITTESTINFO*; returns the
// item or -1), HDM_ORDERTOINDEX, HDM_SETORDERARRAY / HDM_GETORDERARRAY (wParam count
// = item count, lParam int*), HDM_SETIMAGELIST (lParam HIMAGELIST; returns the previous),
// HDM_GETIMAGELIST, HDM_SETHOTDIVIDER (accepted, no mark drawn), WM_SETFONT.
// HDM_SETITEMW sends HDN_ITEMCHANGINGW (nonzero refuses, result 0) and HDN_ITEMCHANGEDW;
// HDM_INSERTITEMW and HDM_DELETEITEM send no notifications.
// The user (left button): a press within 4 pixels of a divider (left of it: the item
// ending there; right of it: a zero-width item starting there) starts tracking: HDN_BEGINTRACKW (nonzero refuses: nothing happens), then
// for every move HDN_TRACKW and, with HDS_FULLDRAG, HDN_ITEMCHANGINGW /
// HDN_ITEMCHANGEDW; the release HDN_ENDTRACKW, then HDN_ITEMCHANGINGW /
// HDN_ITEMCHANGEDW for the final width. pitem carries HDI_WIDTH with the new width;
// a width the parent writes back into pitem->cxy during HDN_TRACKW, HDN_ENDTRACKW or
// HDN_ITEMCHANGINGW is the one used. A double click on a divider sends
// HDN_DIVIDERDBLCLICKW. With HDS_BUTTONS a click on an item sends HDN_ITEMCLICKW on
// release over it (HDN_ITEMDBLCLICKW for a double click). With HDS_DRAGDROP a press
// on an item moved more than the drag distance sends HDN_BEGINDRAG (nonzero refuses:
// no drag); the release sends HDN_ENDDRAG with pitem HDI_ORDER = the drop position
// (nonzero refuses: the order stays), then the order changes. Escape, WM_CANCELMODE
// or a lost capture while tracking sends HDN_ENDTRACKW with the old width (kept); a
// drag so ended sends no HDN_ENDDRAG. Right button up: NM_RCLICK.
class KUV_API Header : public Window {
public:
    Header();
    ~Header() override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;
    QHeaderView* headerView() const;   // the face (null without one)

private:
    struct Impl;
    Impl* m_impl;
};

// ---- tooltip "tooltips_class32" ---------------------------------------------------------------------

enum : DWORD { TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02, TTS_NOANIMATE = 0x10, TTS_NOFADE = 0x20, TTS_BALLOON = 0x40 };
enum : UINT {
    TTF_IDISHWND = 0x0001, TTF_CENTERTIP = 0x0002, TTF_RTLREADING = 0x0004, TTF_SUBCLASS = 0x0010,
    TTF_TRACK = 0x0020, TTF_ABSOLUTE = 0x0080, TTF_TRANSPARENT = 0x0100, TTF_DI_SETITEM = 0x8000,
};
enum : WPARAM { TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3 };
enum : UINT {
    TTM_ACTIVATE = 0x0401, TTM_SETDELAYTIME = 0x0403, TTM_RELAYEVENT = 0x0407, TTM_GETTOOLCOUNT = 0x040D,
    TTM_TRACKACTIVATE = 0x0411, TTM_TRACKPOSITION = 0x0412, TTM_SETTIPBKCOLOR = 0x0413,
    TTM_SETTIPTEXTCOLOR = 0x0414, TTM_GETDELAYTIME = 0x0415, TTM_SETMAXTIPWIDTH = 0x0418,
    TTM_GETMAXTIPWIDTH = 0x0419, TTM_POP = 0x041C, TTM_UPDATE = 0x041D,
    TTM_ADDTOOLW = 0x0432, TTM_DELTOOLW = 0x0433, TTM_NEWTOOLRECTW = 0x0434, TTM_GETTOOLINFOW = 0x0435,
    TTM_SETTOOLINFOW = 0x0436, TTM_GETTEXTW = 0x0438, TTM_UPDATETIPTEXTW = 0x0439,
};
constexpr UINT TTN_FIRST = UINT(-520);
constexpr UINT TTN_GETDISPINFOW = UINT(-530);
constexpr UINT TTN_NEEDTEXTW = UINT(-530);
constexpr UINT TTN_SHOW = UINT(-521);
constexpr UINT TTN_POP = UINT(-522);

// One tool. A tool is named by (hwnd, uId); with TTF_IDISHWND uId is a window handle
// and the tool's area is that window's client area. cbSize is not checked.
struct TOOLINFOW {
    UINT cbSize = sizeof(TOOLINFOW);
    UINT uFlags = 0;
    HWND hwnd = 0;              // the window that owns the tool and gets its notifications
    UINT_PTR uId = 0;
    QRect rect;                 // in hwnd's client coordinates (not with TTF_IDISHWND)
    QString lpszText;           // or LPSTR_TEXTCALLBACKW: asked by TTN_GETDISPINFOW
    LPARAM lParam = 0;
};
// TTN_GETDISPINFOW: the owner fills lpszText (used when not empty) or szText; with
// TTF_DI_SETITEM in uFlags the tooltip keeps the text for the tool.
struct NMTTDISPINFOW {
    NMHDR hdr;                  // idFrom = the tool's uId
    QString lpszText;
    QString szText;
    UINT uFlags = 0;            // the tool's flags
    LPARAM lParam = 0;          // the tool's lParam
};

// A frameless top-level label that lets the mouse through to what is under it.
// Messages: TTM_ADDTOOLW / TTM_DELTOOLW / TTM_SETTOOLINFOW / TTM_GETTOOLINFOW (lParam
// TOOLINFOW*; get fills by hwnd and uId), TTM_NEWTOOLRECTW, TTM_UPDATETIPTEXTW
// (lParam TOOLINFOW* with the new text; a shown tip changes at once), TTM_GETTEXTW
// (lParam TOOLINFOW*, text into lpszText), TTM_GETTOOLCOUNT,
// TTM_TRACKACTIVATE (wParam on/off, lParam TOOLINFOW* naming the tool: shows or hides
// a TTF_TRACK tool), TTM_TRACKPOSITION (lParam MAKELPARAM(x, y), screen; with
// TTF_ABSOLUTE the tip's top-left, else the tip goes just below-right of it; moves a
// shown tip), TTM_SETMAXTIPWIDTH (lParam pixels, -1 = none; longer lines wrap; returns
// the previous), TTM_GETMAXTIPWIDTH, TTM_SETDELAYTIME (wParam TTDT_*, LoWord(lParam) ms,
// -1 = default), TTM_GETDELAYTIME, TTM_ACTIVATE (wParam bool), TTM_POP (hides the tip),
// TTM_UPDATE, TTM_SETTIPBKCOLOR / TTM_SETTIPTEXTCOLOR (wParam COLORREF), TTM_RELAYEVENT
// (lParam const Msg* of a mouse message of a tool window), WM_SETFONT.
// Showing asks the text of a callback tool with TTN_GETDISPINFOW and sends TTN_SHOW;
// hiding sends TTN_POP, all to the tool's hwnd (NMHDR.idFrom = uId). An empty text shows
// nothing. TTF_SUBCLASS tools (and TTM_RELAYEVENT) show the tip after the initial delay
// of resting over the tool, near the pointer, and hide it when the pointer leaves, a
// button is pressed or the auto-pop delay passes.
class KUV_API ToolTip : public Window {
public:
    ToolTip();
    ~ToolTip() override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;
    QLabel* label() const;     // the face (null without one)

private:
    struct Impl;
    Impl* m_impl;
};

// For tests: whether a tooltip window shows a tip, its text and its top-left (screen).
KUV_API bool tooltipIsShown(HWND tooltip);
KUV_API QString tooltipText(HWND tooltip);
KUV_API QPoint tooltipPosition(HWND tooltip);

// ---- scroll bars of a window --------------------------------------------------------------------

enum : UINT {
    SIF_RANGE = 0x0001, SIF_PAGE = 0x0002, SIF_POS = 0x0004, SIF_DISABLENOSCROLL = 0x0008,
    SIF_TRACKPOS = 0x0010, SIF_ALL = 0x0017,
};
enum : UINT { ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2, ESB_DISABLE_BOTH = 3 };

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;           // inclusive
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;      // out only: the thumb's place while it is dragged, else nPos
};

// The standard bars (SB_HORZ, SB_VERT, SB_BOTH) of a window with WS_HSCROLL /
// WS_VSCROLL. They are QScrollBar children at the right and bottom of the face; the
// client rectangle (GetClientRect, WM_SIZE) is the face without them. Values use the
// full int range: nPage is clamped to 0..nMax - nMin + 1 and nPos to
// nMin..nMax - max(nPage - 1, 0). Setting a range a bar cannot scroll in (nPage greater
// than nMax - nMin, or nMin >= nMax) hides the bar and clears its style bit, or with
// SIF_DISABLENOSCROLL disables it; a range it can scroll in shows it. A change of
// which bars are shown sends WM_SIZE. SB_CTL is not supported (false / 0).
// The user's action sends WM_HSCROLL / WM_VSCROLL (lParam 0) with SB_LINEUP/DOWN,
// SB_PAGEUP/DOWN, SB_TOP/BOTTOM, SB_THUMBTRACK while the thumb is dragged (nTrackPos
// holds its place), SB_THUMBPOSITION when it is let go, then SB_ENDSCROLL; HIWORD(wParam)
// carries the thumb place cut to 16 bits as in Win32, so read GetScrollInfo(SIF_TRACKPOS).
// The bar itself moves only when the window sets the position.
KUV_API int SetScrollInfo(HWND h, int bar, const SCROLLINFO* info, bool redraw = true);  // the new position
KUV_API bool GetScrollInfo(HWND h, int bar, SCROLLINFO* info);                           // reads fMask's fields
KUV_API int SetScrollPos(HWND h, int bar, int pos, bool redraw = true);                  // the previous position
KUV_API int GetScrollPos(HWND h, int bar);
KUV_API bool SetScrollRange(HWND h, int bar, int minPos, int maxPos, bool redraw = true);
KUV_API bool GetScrollRange(HWND h, int bar, int* minPos, int* maxPos);
KUV_API bool ShowScrollBar(HWND h, int bar, bool show);
KUV_API bool EnableScrollBar(HWND h, UINT bar, UINT arrows);   // ESB_*
// For tests: the bar's widget (null when the window has none).
KUV_API QWidget* scrollBarWidget(HWND h, int bar);

// ---- mouse capture ---------------------------------------------------------------------------------

// The window that gets the mouse messages while a button is held outside it
// (QWidget::grabMouse while it is shown). The window losing the capture gets
// WM_CAPTURECHANGED (lParam = the new one, 0 on release). A destroyed window loses it
// silently. GUI thread.
KUV_API HWND SetCapture(HWND h);      // the previous capture window
KUV_API bool ReleaseCapture();
KUV_API HWND GetCapture();

// Confines the pointer to a screen rectangle (null or empty: free again). There is
// no true confinement: mouse messages made from Qt events and GetCursorPos give
// positions kept inside the rectangle, and the pointer is put back into it where
// the windowing system allows. Pair it with SetCapture so that the window keeps
// getting the mouse. Process-wide, like Win32's. GetClipCursor: the rectangle, or
// the virtual desktop when none is set.
KUV_API bool ClipCursor(const QRect* screenRect);
KUV_API bool GetClipCursor(QRect* screenRect);

// ---- hover and leave tracking ----------------------------------------------------------------------

enum : DWORD { TME_HOVER = 0x1, TME_LEAVE = 0x2, TME_QUERY = 0x40000000, TME_CANCEL = 0x80000000 };
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = 0;
    DWORD dwHoverTime = HOVER_DEFAULT;
};
// Win32's TrackMouseEvent for a window of the calling thread. TME_HOVER: one
// WM_MOUSEHOVER (wParam MK_* keys, lParam the client position) once the pointer
// has rested for the hover time (HOVER_DEFAULT = GetMouseHoverTime, 400 ms) within
// 2 pixels; moving further starts the time again; a window timer of steady time, so
// a stepped clock drives it. TME_LEAVE: WM_MOUSELEAVE when the pointer leaves
// (posted at once when it is not over the window now). Both end with the leave or
// the hover; ask again after them. TME_CANCEL with the flags ends them,
// TME_QUERY fills dwFlags and dwHoverTime with what is armed. The pointer counts
// as over the window after a WM_MOUSEMOVE inside its client area (also one a test
// sends) until a WM_MOUSELEAVE or a move outside. A face also gets WM_MOUSELEAVE
// whenever Qt's pointer leaves it, tracked or not.
KUV_API bool TrackMouseEvent(TRACKMOUSEEVENT* tme);
KUV_API UINT GetMouseHoverTime();

// ---- keyboard --------------------------------------------------------------------------------------

// High bit (0x8000 as SHORT, i.e. negative) when the key is down. VK_SHIFT,
// VK_CONTROL, VK_MENU (and their L/R forms) from QGuiApplication::queryKeyboardModifiers,
// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1/2 from QGuiApplication::mouseButtons,
// other keys from the key events the faces have seen. A test override wins.
KUV_API SHORT GetKeyState(int vk);
KUV_API SHORT GetAsyncKeyState(int vk);
// For tests: makes a key read as down or up until cleared.
KUV_API void setKeyStateForTest(int vk, bool down);
KUV_API void clearKeyStateForTest();
// The virtual key of a Qt key event, layout-independent for letters as on Windows:
// when the Qt key is not a Latin letter (a Cyrillic one, say) the key's place from
// the native key code (X11/xkb: evdev code + 8) gives 'A'..'Z', the digits and the OEM
// keys of the US layout; without a native code the Russian layout's letters are mapped
// by place. 0 for keys without a virtual key.
KUV_API WPARAM virtualKeyFromKeyEvent(const QKeyEvent& e);

// ---- cursors and pointer ---------------------------------------------------------------------------

enum CursorShape : int {
    IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_UPARROW = 32516,
    IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645,
    IDC_SIZEALL = 32646, IDC_NO = 32648, IDC_HAND = 32649, IDC_APPSTARTING = 32650, IDC_HELP = 32651,
};
// The cursor shown over the window's face from now on (unknown shapes give the arrow).
KUV_API bool SetWindowCursor(HWND h, CursorShape shape);
KUV_API CursorShape GetWindowCursor(HWND h);
// The pointer in screen coordinates (a test override wins).
KUV_API QPoint GetCursorPos();
KUV_API void setCursorPosForTest(const QPoint* pos);   // null clears the override
// The window whose face is under a screen point (the innermost), 0 for none. GUI thread.
KUV_API HWND WindowFromPoint(QPoint screen);

// ---- system colours and metrics --------------------------------------------------------------------

enum : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
    COLOR_DESKTOP = 1, COLOR_3DFACE = 15, COLOR_3DSHADOW = 16, COLOR_3DHIGHLIGHT = 20, COLOR_3DHILIGHT = 20,
    COLOR_BTNHILIGHT = 20,
};
// From the application palette (QApplication::palette()); the classic Windows colours
// without a GUI application; 0 for unknown indices.
KUV_API COLORREF GetSysColor(int index);
KUV_API QColor colorFromColorRef(COLORREF c);     // alpha 255
KUV_API COLORREF colorRefFromColor(const QColor& c);

enum : int {
    SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
    SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXICON = 11, SM_CYICON = 12, SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXEDGE = 45, SM_CYEDGE = 46,
    SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXDRAG = 68, SM_CYDRAG = 69,
};
// Scroll bar sizes from the style, double-click and drag distances from the style hints,
// edges 2, borders 1, icons 32 and 16, the primary screen's size; 0 for unknown indices.
KUV_API int GetSystemMetrics(int index);
KUV_API UINT GetDoubleClickTime();   // ms
KUV_API void MessageBeep(UINT type = 0);

} // namespace kuv
