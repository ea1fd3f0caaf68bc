#pragma once
// Qt widgets as child windows of a component's window, in Win32 shape: each is
// a window of its own (handle, control id, EnableWindow, ShowWindow, MoveWindow,
// SetWindowCursor) whose face is the widget, and what the user does with it
// reaches the parent as WM_COMMAND (commandParent) or WM_NOTIFY (notifyParent).
// Built-in classes (CreateWindowEx): "BUTTON" (push, radio and check buttons) and
// "msctls_progress32" (progress bar with marquee). A report table (QTableWidget)
// and any other widget are hosted with CreateTableWindow / WidgetWindow. The
// tooltip is "tooltips_class32" (commctrl.h). Window thread only.
#include <kuv/commctrl.h>

#include <functional>

class QAbstractButton;
class QProgressBar;
class QTableWidget;

namespace kuv {

// ---- BUTTON --------------------------------------------------------------------------------------

enum : DWORD {
    BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4,
    BS_AUTORADIOBUTTON = 0x9, BS_TYPEMASK = 0xF,
};
enum : UINT { BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_CLICK = 0x00F5 };
enum : WPARAM { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_PUSHED = 0x4, BST_FOCUS = 0x8 };
enum : WORD { BN_CLICKED = 0 };

// The face by style: QPushButton (BS_PUSHBUTTON, BS_DEFPUSHBUTTON), QCheckBox
// (BS_CHECKBOX, BS_AUTOCHECKBOX), QRadioButton (BS_RADIOBUTTON, BS_AUTORADIOBUTTON;
// auto radio buttons of one parent uncheck each other when clicked). The text is
// the window text (WM_SETTEXT changes it). A click (the user's, BM_CLICK, or a
// WM_LBUTTONDOWN then WM_LBUTTONUP inside it sent by program) on an enabled button
// sends BN_CLICKED; the auto styles change their check first, the others leave
// it to BM_SETCHECK. BM_SETCHECK sets only this button's check. BM_GETSTATE:
// the check, BST_PUSHED while held, BST_FOCUS.
class KUV_API Button : public Window {
public:
    Button();
    ~Button() override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;
    QAbstractButton* button() const;   // the face (null without one)

private:
    struct Impl;
    Impl* m_impl;
};

// ---- msctls_progress32 -----------------------------------------------------------------------------

enum : DWORD { PBS_SMOOTH = 0x01, PBS_VERTICAL = 0x04, PBS_MARQUEE = 0x08 };
enum : UINT {
    PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2, PBM_DELTAPOS = WM_USER + 3, PBM_SETSTEP = WM_USER + 4,
    PBM_STEPIT = WM_USER + 5, PBM_SETRANGE32 = WM_USER + 6, PBM_GETRANGE = WM_USER + 7, PBM_GETPOS = WM_USER + 8,
    PBM_SETMARQUEE = WM_USER + 10,
};
constexpr const char* PROGRESS_CLASS = "msctls_progress32";

// A QProgressBar. PBM_SETRANGE (lParam MAKELPARAM(min, max), 16 bits; returns the
// previous range packed), PBM_SETRANGE32 (wParam min, lParam max), PBM_GETRANGE
// (wParam nonzero: the minimum, else the maximum), PBM_SETPOS / PBM_DELTAPOS /
// PBM_STEPIT (the position kept in the range; return the previous), PBM_SETSTEP,
// PBM_GETPOS. PBM_SETMARQUEE (wParam on/off, lParam ms between steps, 0 = 30) runs
// the marquee only while the style has PBS_MARQUEE (also when SetWindowLong added
// it); returns whether the marquee runs. The marquee's block moves one step per
// interval on the window's timer, which runs only while the face is shown.
class KUV_API ProgressBar : public Window {
public:
    ProgressBar();
    ~ProgressBar() override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;
    QProgressBar* progressBar() const;   // the face (null without one)
    bool marqueeRunning() const;
    UINT marqueeIntervalMs() const;

private:
    struct Impl;
    Impl* m_impl;
};

// For tests and components: whether a progress bar window's marquee runs (false for
// other windows), and its interval.
KUV_API bool progressMarqueeRunning(HWND h, UINT* intervalMs = nullptr);

// ---- any widget ------------------------------------------------------------------------------------

// A child window whose face is the widget `make` builds (called on the GUI thread
// with the parent widget and the window, whose handle is set; without a face there
// is none). The widget belongs to the window and goes with it. Its signals reach
// the parent through commandParent / notifyParent with the window's handle (kept
// by value in the connection: nothing happens once the window is gone).
class KUV_API WidgetWindow : public Window {
public:
    using Factory = std::function<QWidget*(QWidget* parent, WidgetWindow& window)>;
    explicit WidgetWindow(Factory make);
    QWidget* createWidget(QWidget* parent) override;
    // WM_COMMAND(MAKEWPARAM(id, code), hwnd) to the parent; its answer.
    LRESULT command(WORD code) const;
    // WM_NOTIFY with rec (head filled here) to the parent; its answer.
    LRESULT notify(UINT code, NMHDR* rec) const;

private:
    Factory m_make;
};

// Creates a WidgetWindow child of parent (WS_CHILD added); owned by its handle as
// CreateWindowEx windows are. 0 when the parent is not a window of this thread.
KUV_API HWND CreateWidgetWindow(HWND parent, int id, const QRect& rect, DWORD style, WidgetWindow::Factory make);

// ---- report table ----------------------------------------------------------------------------------

enum : UINT { LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIF_STATE = 0x8 };
constexpr UINT LVN_ITEMCHANGED = UINT(-101);

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    QPoint ptAction;
    LPARAM lParam = 0;
};
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = -1;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    QPoint ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

// A QTableWidget in report shape (whole rows selected, single selection unless
// multi is set, not editable) as a child window. To the parent: LVN_ITEMCHANGED
// (NMLISTVIEW: iItem the row, uChanged LVIF_STATE, LVIS_SELECTED in uNewState or
// uOldState) for every row whose selection changed, by the user or by program;
// NM_CLICK / NM_DBLCLK (NMITEMACTIVATE: row and column, -1 off the rows);
// HDN_ITEMCHANGEDW (NMHEADERW: iItem the column, pitem HDI_WIDTH with the width)
// when a column's width changed. The rows and columns are the widget's own API.
KUV_API HWND CreateTableWindow(HWND parent, int id, const QRect& rect, DWORD style, bool multi = false);
// The table face of such a window (null for other windows or without a face).
KUV_API QTableWidget* tableOfWindow(HWND h);

} // namespace kuv
