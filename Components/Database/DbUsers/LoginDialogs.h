#pragma once
// The login point's windows: the login window (a name and a password), the
// administration dialog "Управление" (users) and the group dialog "Группы".
// The two administration dialogs edit the store's records in place in an
// editable list, mark what changed and write it on "Применить"; all three
// report to the login point's window with WM_KUV_LOGIN_EVENT.
#include "UserStore.h"

#include <DbConnection.h>
#include <ListCtrlEx.h>

#include <kuv/window.h>

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kuv::dbusers {

// The login point's own message (wParam a LoginCode, lParam an index).
constexpr UINT WM_KUV_LOGIN_EVENT = 1034;

// The text that stands for a password in the lists.
inline constexpr char16_t kPasswordMask[] = u"************";

// Who the dialogs report to, and how they translate their texts.
struct DialogOwner {
    HWND loginWnd = 0;
    std::function<QString(const QString&)> translate;
    std::function<QString()> caption;   // the login point's, for the message pane's lines
    QString who() const { return caption ? caption() : QString(); }
    QString tr(const QString& t) const { return translate ? translate(t) : t; }
    void post(std::uint32_t code, std::int32_t index) const;
};

// Object names of the dialogs and their widgets (tests find them by these).
namespace names {
inline constexpr char kLoginWindow[] = "KuvSingleLogin";
inline constexpr char kUsersDialog[] = "KuvLoginDlg";
inline constexpr char kGroupsDialog[] = "KuvGroupDlg";
inline constexpr char kList[] = "list203";
inline constexpr char kTextEditor[] = "edit";          // the in-place text editor of the users list
inline constexpr char kGroupCombo[] = "combo213";      // the in-place group (users) or rights (groups) editor
inline constexpr char kNameEditor[] = "edit205";       // the in-place name editor of the groups list
inline constexpr char kNameCombo[] = "combo211";
inline constexpr char kPasswordEdit[] = "edit209";
inline constexpr char kLoginButton[] = "button210";
inline constexpr char kCancelButton[] = "button2";
inline constexpr char kLayoutLabel[] = "static219";
inline constexpr char kAddUser[] = "button206";
inline constexpr char kDeleteUser[] = "button207";
inline constexpr char kApply[] = "button208";
inline constexpr char kGroups[] = "button216";
inline constexpr char kAddGroup[] = "button214";
inline constexpr char kDeleteGroup[] = "button215";
} // namespace names

// Row colours of both lists (COLORREF 0x00BBGGRR).
namespace colours {
constexpr std::int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
inline constexpr std::int32_t kAddedText = rgb(0, 0, 0), kAddedBack = rgb(255, 255, 160);
inline constexpr std::int32_t kDeletedText = rgb(0, 0, 0), kDeletedBack = rgb(240, 190, 190);
inline constexpr std::int32_t kCurrentText = rgb(58, 12, 45), kCurrentBack = rgb(197, 243, 210);
} // namespace colours

class CGroupDlg;

// "Управление": the users of the store.
class CLoginDlg final : public QDialog {
public:
    CLoginDlg(CUserStore& store, DialogOwner owner, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    void FillUserList();
    void OnAdd();
    void OnDelete();
    void OnApply();
    void OnGroups();

    CListCtrlEx* list() const { return m_list; }
    // The group dialog while it is open.
    CGroupDlg* groupDialog() const { return m_groupDlg; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void BeginEditUser(int row, int column, const QString& cell);
    bool EndEditUser(int row, int column, QString* cell, bool accept);
    UserRecord* recordOfRow(int row);
    void attachEditors(int row, bool all);
    void attach(int row, int column, QWidget* editor);
    void showMessage(const QString& text);

    CUserStore& m_store;
    DialogOwner m_owner;
    db::CDbConnection m_connection;
    CListCtrlEx* m_list = nullptr;
    QLineEdit* m_textEditor = nullptr;
    QComboBox* m_groupCombo = nullptr;
    QPushButton *m_add = nullptr, *m_delete = nullptr, *m_apply = nullptr, *m_groups = nullptr;
    QStringList m_groupNames;
    CGroupDlg* m_groupDlg = nullptr;
};

// "Группы": the groups of the store and their rights.
class CGroupDlg final : public QDialog {
public:
    CGroupDlg(CUserStore& store, DialogOwner owner, QWidget* parent = nullptr);

    void FillGroupList();
    void OnAdd();
    void OnDelete();
    void OnApply();

    CListCtrlEx* list() const { return m_list; }

    // Closing posts a refresh first, so the users list shows the new group names.
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void BeginEditGroup(int row, int column, const QString& cell);
    bool EndEditGroup(int row, int column, QString* cell, bool accept);
    void attachEditors(int row);
    void showMessage(const QString& text);

    CUserStore& m_store;
    DialogOwner m_owner;
    db::CDbConnection m_connection;
    CListCtrlEx* m_list = nullptr;
    QLineEdit* m_nameEditor = nullptr;
    QComboBox* m_rightsCombo = nullptr;
    QPushButton *m_add = nullptr, *m_delete = nullptr, *m_apply = nullptr;
    bool m_closed = false;
};

// The keyboard layout's language as a Windows language id (1033 English, 1049
// Russian, 0 unknown): the input method's, unless the application object
// carries the property below (tests set it).
inline constexpr char kKeyboardLanguageProperty[] = "kuvKeyboardLanguage";
int KeyboardLanguageId();

// The login window: a pop-up of the login point, hidden until shown.
class CSingleLogin final : public Window {
public:
    static constexpr std::uintptr_t kLayoutTimer = 1;
    static constexpr UINT kLayoutTimerMs = 500;

    CSingleLogin(CUserStore& store, DialogOwner owner);
    ~CSingleLogin() override;

    // Creates the hidden window owned by parent.
    bool Create(HWND parent);
    void Show();
    void Hide();
    bool IsShown() const;

    void OnLogin();
    void FillUserNames();
    // Empties the name list and fills it again (a property changed at run time).
    void RefillUserNames();

    bool showUsers = false;
    int rememberedSelection = -1;

    QDialog* dialog() const;
    QComboBox* nameCombo() const { return m_name; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLabel* layoutLabel() const { return m_layout; }

    QWidget* createWidget(QWidget* parent) override;

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    void OnLayoutTimer();
    void showMessage(const QString& text);

    CUserStore& m_store;
    DialogOwner m_owner;
    QComboBox* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_layout = nullptr;
    int m_lastLanguage = -1;
};

// Dialog units of "MS Shell Dlg" 8 in pixels.
inline int dluX(int x) { return (x * 3 + 1) / 2; }
inline int dluY(int y) { return (y * 13 + 4) / 8; }

} // namespace kuv::dbusers
