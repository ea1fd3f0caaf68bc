#pragma once
// Popup menus, the colour, file, folder and date dialogs and the dialogs components
// build themselves, answerable by tests as message boxes are.
//
// Who answers, first match:
//   1. the answerer set by the program or a test;
//   2. the environment variable KUV_AUTO_ANSWER is set: dismissed (menu 0,
//      colour dialog cancelled); the request goes to stderr;
//   3. outside the GUI thread (or without a QApplication): dismissed, with a
//      warning, nothing shown;
//   4. a QMenu::exec / a modal QColorDialog, QFileDialog or date dialog.
// Every request is recorded with its answer (the newest 1000 are kept).
#include <kuv/messages.h>

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QDialog;

namespace kuv {

// ---- popup menus ---------------------------------------------------------------------------------

enum : UINT {
    MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_UNCHECKED = 0x0000,
    MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_SEPARATOR = 0x0800, MF_DEFAULT = 0x1000,
};
enum : UINT {
    TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000, TPM_CENTERALIGN = 0x0004,
    TPM_RIGHTALIGN = 0x0008, TPM_TOPALIGN = 0x0000, TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020,
    TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100,
};

// One entry of a menu: a command (id, text), a separator, or a submenu.
struct MenuItem {
    UINT id = 0;                  // the command; 0 for separators and submenus
    QString text;                 // '&' marks the access key
    bool checked = false;
    bool disabled = false;        // MF_GRAYED / MF_DISABLED
    bool separator = false;
    bool isDefault = false;       // shown bold
    std::vector<MenuItem> submenu;  // a submenu when not empty (or when popup is set)
    bool popup = false;
};

// A popup menu as a value (CreatePopupMenu / AppendMenu shaped).
struct KUV_API Menu {
    std::vector<MenuItem> items;
    // flags MF_*; with MF_POPUP, sub is the submenu and id is ignored; with MF_SEPARATOR text is ignored.
    Menu& append(UINT flags, UINT id, const QString& text, const Menu* sub = nullptr);
    Menu& appendSeparator();
    // The item with a command id (searching submenus), null when none.
    const MenuItem* find(UINT id) const;
    // True when id names an enabled command (in an enabled submenu).
    bool isEnabledCommand(UINT id) const;
};

struct PopupMenuRequest {
    Menu menu;
    UINT flags = 0;               // TPM_*
    QPoint pos;                   // screen
    HWND owner = 0;
    UINT answer = 0;              // in the log: the command chosen, 0 for none
};

// Returns the command chosen, 0 for none. Answers that are no enabled command of the
// menu count as 0 (with a warning). Null restores the default.
using PopupMenuAnswerer = std::function<UINT(const PopupMenuRequest&)>;

// Shows the menu at (x, y) (screen) for owner. With TPM_RETURNCMD returns the command
// chosen (0 for none) and sends nothing. Otherwise a chosen command is posted to the
// owner as WM_COMMAND(MAKEWPARAM(id, 0), 0) (not with TPM_NONOTIFY), and the result is
// nonzero unless the menu could not be shown (0 also when nothing was chosen, as Win32).
KUV_API LRESULT TrackPopupMenu(const Menu& menu, UINT flags, int x, int y, HWND owner);

KUV_API void setPopupMenuAnswerer(PopupMenuAnswerer answerer);
KUV_API std::vector<PopupMenuRequest> popupMenuLog();
KUV_API void clearPopupMenuLog();

// ---- colour dialog ---------------------------------------------------------------------------------

enum : DWORD {
    CC_RGBINIT = 0x0001, CC_FULLOPEN = 0x0002, CC_PREVENTFULLOPEN = 0x0004, CC_SHOWHELP = 0x0008,
    CC_SOLIDCOLOR = 0x0080, CC_ANYCOLOR = 0x0100,
};

struct CHOOSECOLORW {
    DWORD lStructSize = sizeof(CHOOSECOLORW);
    HWND hwndOwner = 0;
    COLORREF rgbResult = 0;            // in with CC_RGBINIT (else black), out when chosen
    COLORREF* lpCustColors = nullptr;  // 16 custom colours, in and out; may be null
    DWORD Flags = 0;
};

struct ColorDialogRequest {
    HWND owner = 0;
    COLORREF initial = 0;         // the colour offered
    DWORD flags = 0;
    bool chosen = false;          // in the log: OK pressed
    COLORREF result = 0;          // in the log: the colour chosen
};

// Returns the colour chosen, or nullopt for Cancel. Null restores the default.
using ColorDialogAnswerer = std::function<std::optional<COLORREF>(const ColorDialogRequest&)>;

// True when a colour was chosen (cc->rgbResult set, alpha dropped); false on Cancel
// or a null record.
KUV_API bool ChooseColor(CHOOSECOLORW* cc);

KUV_API void setColorDialogAnswerer(ColorDialogAnswerer answerer);
KUV_API std::vector<ColorDialogRequest> colorDialogLog();
KUV_API void clearColorDialogLog();

// ---- file and folder dialogs ------------------------------------------------------------------------

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    HWND owner = 0;
    QString title;
    QString initial;              // the folder or file offered
    // Win32's "Text files|*.txt;*.csv|All files|*.*|" or Qt's "Text (*.txt);;All (*)".
    QString filter;
    QString defaultExt;           // Save: appended (with a dot) to a chosen name that has no suffix
    bool chosen = false;          // in the log: OK pressed
    QString result;               // in the log: the path chosen
};

// Returns the path chosen, or nullopt for Cancel. Null restores the default.
using FileDialogAnswerer = std::function<std::optional<QString>(const FileDialogRequest&)>;

// The path chosen (an empty answer counts as Cancel), nullopt on Cancel.
KUV_API std::optional<QString> FileDialog(const FileDialogRequest& request);
// Win32's filter form in Qt's ("A|*.a;*.b|" -> "A (*.a *.b)"); a Qt filter is kept.
KUV_API QString qtFileFilter(const QString& filter);

KUV_API void setFileDialogAnswerer(FileDialogAnswerer answerer);
KUV_API std::vector<FileDialogRequest> fileDialogLog();
KUV_API void clearFileDialogLog();

// ---- date and time dialog ---------------------------------------------------------------------------

struct DateDialogRequest {
    HWND owner = 0;
    QString title;
    QDateTime initial;            // the moment offered (now when invalid)
    bool withTime = false;        // the time of day is chosen too
    bool chosen = false;          // in the log: OK pressed
    QDateTime result;             // in the log: the moment chosen
};

// Returns the moment chosen, or nullopt for Cancel. Null restores the default.
using DateDialogAnswerer = std::function<std::optional<QDateTime>(const DateDialogRequest&)>;

// The moment chosen (without withTime: its date at 00:00), nullopt on Cancel or an invalid answer.
KUV_API std::optional<QDateTime> DateDialog(const DateDialogRequest& request);

KUV_API void setDateDialogAnswerer(DateDialogAnswerer answerer);
KUV_API std::vector<DateDialogRequest> dateDialogLog();
KUV_API void clearDateDialogLog();

// ---- dialogs a component builds itself -----------------------------------------------------------------

struct ModalDialogRequest {
    HWND owner = 0;
    QString name;                 // the dialog's object name
    QString title;                // its window title
    int answer = 0;               // in the log: QDialog::Accepted (1) or Rejected (0)
};

// Acts on the dialog as a user would (it is built but not shown: find its widgets, use
// them) and returns QDialog::Accepted or QDialog::Rejected. Null restores the default.
using ModalDialogAnswerer = std::function<int(QDialog& dialog, const ModalDialogRequest& request)>;

// Runs the dialog modally (exec) for owner, or lets the answerer act on it and ends it
// with the answer (done, so its accept and reject handling runs); rejected under
// KUV_AUTO_ANSWER and off the GUI thread. Returns the dialog's result.
KUV_API int ExecModalDialog(QDialog& dialog, HWND owner);

KUV_API void setModalDialogAnswerer(ModalDialogAnswerer answerer);
KUV_API std::vector<ModalDialogRequest> modalDialogLog();
KUV_API void clearModalDialogLog();

} // namespace kuv
