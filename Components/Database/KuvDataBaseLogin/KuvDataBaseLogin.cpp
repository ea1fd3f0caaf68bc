// Точка доступа: operators of a running project log in with a name and a
// password kept in the database; the component shows who is logged in, reports
// log-ins, log-outs, failed attempts and every change of users and groups as
// texts on its two outputs, and tells the host the operator's rights
// (Registration), which the host hands to every component.
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>
#include <LoginDialogs.h>
#include <SecretText.h>
#include <UserStore.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QAbstractButton>
#include <QPainter>

#include <memory>

namespace kuv {

using namespace dbusers;

// Drives an operator's log-in and log-out from one message, WM_KUV_LOGIN_EVENT, which carries a
// code and an index into the user or group list. Run mode and the enter/exit button post it,
// windowProc receives it, and OnLoginEvent turns it into button states, texts on outputs 1 and 2
// and the registration event. Connection settings, both lists and the current operator live in
// Store(), not in the control. User 0 stands for nobody logged in. Buttons and the log-in window
// exist just in the operator view, so the code tests their handles and pointers before use.
class CKuvDataBaseLoginCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    // The ids come back in the low word of WM_COMMAND, where windowProc tells the two buttons
    // apart, so they must stay different.
    static constexpr int kManageId = 201;
    static constexpr int kEnterId = 202;

    CKuvDataBaseLoginCtrl();
    ~CKuvDataBaseLoginCtrl() override;

    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void DrawControl(QPainter& p, const QRect& r) override;

    // Dispatch members.
    QString GetIP() const { return Store().server; }
    void SetIP(const QString& v) { SetConnectionText(Store().server, v); }
    QString GetDSN() const { return Store().dsn; }
    void SetDSN(const QString& v) { SetConnectionText(Store().dsn, v); }
    QString GetUser() const { return Store().user; }
    void SetUser(const QString& v) { SetConnectionText(Store().user, v); }
    QString GetPassword() const;
    void SetPassword(const QString& v);
    QString GetTableUsers() const { return Store().usersTable; }
    void SetTableUsers(const QString& v) { SetConnectionText(Store().usersTable, v); }
    QString GetDatabase() const { return Store().database; }
    void SetDatabase(const QString& v) { SetConnectionText(Store().database, v); }
    QString GetTableGroups() const { return Store().groupsTable; }
    void SetTableGroups(const QString& v);
    bool GetNeedLogin() const { return m_bNeedLogin; }
    void SetNeedLogin(bool v) { SetStoreOnly(m_bNeedLogin, v); }
    bool GetEnableExit() const { return m_bEnableExit; }
    void SetEnableExit(bool v);
    bool GetShowUsers() const { return m_bShowUsers; }
    void SetShowUsers(bool v);
    bool GetComplexPassword() const { return Store().complexPasswords; }
    void SetComplexPassword(bool v) { SetStoreOnly(Store().complexPasswords, v); }
    QString GetServerType() const { return db::serverTypeText(Store().serverType); }
    void SetServerType(const QString& v);

    // For tests: the windows of the operator view.
    CSingleLogin* loginWindow() const { return m_login.get(); }
    CLoginDlg* adminDialog() const { return m_admin; }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    DialogOwner Owner();
    void SetConnectionText(QString& member, const QString& v);
    void RefillLoginNames();
    void OnManage();
    void OnEnterExit();
    void OnLoginEvent(WPARAM code, LPARAM index);
    void SendUser(const QString& text);
    void SendEvent(const QString& text);
    void FireRegistration(const UserRecord& u);

    // These three are the control's own settings; the connection texts, table names, server type
    // and password rule are read and written straight in Store().
    bool m_bNeedLogin = false;
    bool m_bEnableExit = true;
    bool m_bShowUsers = false;
    // The records below are built on the addresses of these strings, so a new text is assigned to
    // the string and the same record is sent again.
    QString m_userText, m_eventText;
    ValueRecord m_userRecord, m_eventRecord;
    // Both stay 0 outside the operator view and go back to 0 in OnClose; a zero handle makes the
    // code skip that button.
    HWND m_hManage = 0, m_hEnter = 0;
    std::unique_ptr<CSingleLogin> m_login;
    // Not owned: it points at the dialog on OnManage's stack and is non-null just while that modal
    // dialog runs.
    CLoginDlg* m_admin = nullptr;
};

namespace {

// The database password of the module's store in its protected form, for the project.
SecretProperty& passwordSecret() {
    // One static object serves every control of the module, matching the password in Store(),
    // which is not kept per control either.
    static SecretProperty secret;
    return secret;
}

// Builds the text shared by the user output and the user events: name "A" in group "B" gives "A,
// группа B".
QString userText(const UserRecord& u) { return u.name + QStringLiteral(", группа ") + u.group; }

} // namespace

CKuvDataBaseLoginCtrl::CKuvDataBaseLoginCtrl() {
    // Both records hold type 0xFFFFFFFF until OnCreateComponent binds them to their texts.
    m_userRecord.type = std::uint32_t(-1);
    m_eventRecord.type = std::uint32_t(-1);
}

// The log-in window holds callbacks that capture this control, so it is destroyed first, while the
// members and the base are still whole. After OnClose the pointer is already empty and the reset
// does nothing.
CKuvDataBaseLoginCtrl::~CKuvDataBaseLoginCtrl() { m_login.reset(); }

// Both callbacks capture this, so whoever keeps the result must be gone before the control is. The
// window handle is read at the time of the call, so call it once the window exists.
DialogOwner CKuvDataBaseLoginCtrl::Owner() {
    DialogOwner o;
    o.loginWnd = hwnd();
    o.translate = [this](const QString& t) { return Translate(t); };
    o.caption = [this] { return GetCaption(); };
    return o;
}

int CKuvDataBaseLoginCtrl::OnCreateComponent() {
    const QString stem = QStringLiteral("Точка доступа");
    if (OnCreate(stem) == -1) return -1;
    SetIndexedCaption(stem);
    ApplyStandardSize(190, 112, 280, 100, true);
    AddContact(1, QStringLiteral("Пользователь"), QStringLiteral("Данные о пользователе"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddContact(2, QStringLiteral("Событие"), QStringLiteral("Данные о событии"), 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, true, true, true);
    // From here on the records refer to the member strings; SendUser and SendEvent change the
    // strings and need not rebuild the records.
    m_userRecord = ValueRecord::text(&m_userText);
    m_eventRecord = ValueRecord::text(&m_eventText);
    if (m_bOperateView == 1) {
        // The buttons are created with an empty rectangle; the OnSize call at the end of this
        // block gives them their place.
        m_hManage = CreateWindowEx(0, QStringLiteral("BUTTON"), QStringLiteral("Управление"),
                                   WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, QRect(), hwnd(), kManageId);
        m_hEnter = CreateWindowEx(0, QStringLiteral("BUTTON"), QStringLiteral("Выход"),
                                  WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, QRect(), hwnd(), kEnterId);
        QFont font(QStringLiteral("Courier New"));
        // The hint steers Qt's choice of a substitute where Courier New is not installed.
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(15);
        for (HWND h : {m_hManage, m_hEnter}) {
            SetWindowCursor(h, IDC_HAND);
            // The font goes to the Qt button behind the handle. If the handle is not a Button, or
            // it has no face, the step is skipped.
            if (auto* b = dynamic_cast<Button*>(windowFromHandle(h)))
                if (QAbstractButton* face = b->button()) face->setFont(font);
        }
        m_login = std::make_unique<CSingleLogin>(Store(), Owner());
        // Set before Create so that the window is built with the chosen way of showing users;
        // later changes come through SetShowUsers.
        m_login->showUsers = m_bShowUsers;
        m_login->Create(hwnd());
        QRect client;
        GetClientRect(hwnd(), &client);
        // Called by hand because the buttons did not exist at any earlier sizing; without it they
        // would keep their empty rectangles until the next resize.
        OnSize(0, client.width(), client.height());
    }
    return 0;
}

void CKuvDataBaseLoginCtrl::OnClose() {
    // An open administration dialog is rejected first, so that its modal loop can end and OnManage
    // can clear m_admin. The pointer is not cleared here because the dialog belongs to OnManage.
    if (m_admin) m_admin->reject();
    m_login.reset();
    m_hManage = m_hEnter = 0;
    CKuvDrawnControl::OnClose();
}

void CKuvDataBaseLoginCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvDrawnControl::OnSize(type, cx, cy);
    if (m_bOperateView != 1) return;
    // The buttons share the bottom 40 pixels. With a client of 280 by 100 the left one covers x 3
    // to 139 and the right one 142 to 277, both from y 60, exactly where the rows drawn by
    // DrawControl end.
    if (m_hManage) MoveWindow(m_hManage, 3, cy - 40, cx / 2 - 3, 40);
    if (m_hEnter) MoveWindow(m_hEnter, cx / 2 + 2, cy - 40, cx / 2 - 4, 40);
}

// ---- properties -------------------------------------------------------------------------------------------------

void CKuvDataBaseLoginCtrl::SetConnectionText(QString& member, const QString& v) {
    // An empty text is ignored, so these properties can be replaced but not cleared. An equal text
    // returns early too, which avoids refilling the names and marking the project as modified.
    if (v.isEmpty() || v == member) return;
    member = v;
    RefillLoginNames();
    Repaint();
    SetModifiedFlag();
}

QString CKuvDataBaseLoginCtrl::GetPassword() const {
    // The project keeps the protected form only.
    SecretProperty& s = passwordSecret();
    // The store may have received another password since the secret was last set; the secret is
    // brought up to date before its stored form is handed out.
    if (s.clear() != Store().password) s.set(Store().password);
    return s.stored();
}

void CKuvDataBaseLoginCtrl::SetPassword(const QString& v) {
    // The text is opened in a local secret first, so one that opens to nothing, or to the password
    // already in use, leaves both the shared secret and the store as they were.
    SecretProperty opened;
    opened.set(v);
    if (opened.clear().isEmpty() || opened.clear() == Store().password) return;
    // Secret and store change together, which keeps the comparison in GetPassword equal until the
    // store's password changes again.
    passwordSecret() = opened;
    Store().password = opened.clear();
    RefillLoginNames();
    Repaint();
    SetModifiedFlag();
}

// Unlike the texts set through SetConnectionText, an empty value is accepted here, and the log-in
// names are not refilled.
void CKuvDataBaseLoginCtrl::SetTableGroups(const QString& v) {
    Store().groupsTable = v;
    Repaint();
    SetModifiedFlag();
}

void CKuvDataBaseLoginCtrl::SetEnableExit(bool v) {
    // The button is touched just while it reads "Выход"; under "Вход" it must stay enabled or
    // nobody could log in. The test compares with the old setting, so it has to come before the
    // assignment below.
    if (v != m_bEnableExit && m_hEnter && GetWindowText(m_hEnter) == QStringLiteral("Выход")) EnableWindow(m_hEnter, v);
    m_bEnableExit = v;
    SetModifiedFlag();
}

void CKuvDataBaseLoginCtrl::SetShowUsers(bool v) {
    m_bShowUsers = v;
    // The member keeps the choice for a window created later; an existing window is told at once.
    if (m_login) m_login->showUsers = v;
    SetModifiedFlag();
}

void CKuvDataBaseLoginCtrl::SetServerType(const QString& v) {
    const int index = db::serverTypeFromText(v);
    if (index == Store().serverType) return;
    Store().serverType = index;
    SetModifiedFlag();
}

void CKuvDataBaseLoginCtrl::RefillLoginNames() {
    // Names are refilled just in a running operator view that has its log-in window. Elsewhere a
    // changed property is merely stored.
    if (m_bRunning && m_bOperateView == 1 && m_login) m_login->RefillUserNames();
}

// ---- run mode and buttons ----------------------------------------------------------------------------------------

LRESULT CKuvDataBaseLoginCtrl::OnRunMode(WPARAM w, LPARAM) {
    m_bRunning = w != 0;
    if (m_bRunning && m_bOperateView == 1) {
        // A start is treated as a log-in of user 0: the button turns to "Вход" and management is
        // disabled. The outputs and the registration event follow only if the current user was not
        // already 0. The message is posted, so the message loop handles it rather than this call.
        PostMessage(hwnd(), WM_KUV_LOGIN_EVENT, kCodeLogin, 0);
        if (m_bNeedLogin && m_login) m_login->Show();
    }
    return 0;
}

void CKuvDataBaseLoginCtrl::OnManage() {
    // The modal dialog runs its own message loop, so this method can be entered again while it is
    // open; the pointer test stops a second dialog.
    if (m_admin) return;
    CLoginDlg dlg(Store(), Owner());
    // Published for the time of the modal loop, so that kCodeRefresh can refill the open lists and
    // OnClose can end the dialog. It must be cleared before dlg goes out of scope.
    m_admin = &dlg;
    ExecModalDialog(dlg, hwnd());
    m_admin = nullptr;
    Repaint();
}

void CKuvDataBaseLoginCtrl::OnEnterExit() {
    if (Store().currentUser != 0) {
        // The index of the operator leaving travels with the message, since the logout branch
        // names that user before it resets the current one to 0.
        PostMessage(hwnd(), WM_KUV_LOGIN_EVENT, kCodeLogout, LPARAM(Store().currentUser));
        Repaint();
    } else if (m_login) {
        m_login->Show();
    }
}

// ---- login events ------------------------------------------------------------------------------------------------

void CKuvDataBaseLoginCtrl::SendUser(const QString& text) {
    // The text is assigned before sending because the record refers to this string; the other
    // order would send the previous user.
    m_userText = text;
    SendRefreshDataU(1, m_sHelpString, &m_userRecord);
}

void CKuvDataBaseLoginCtrl::SendEvent(const QString& text) {
    m_eventText = text;
    SendRefreshDataU(2, m_sHelpString, &m_eventRecord);
}

void CKuvDataBaseLoginCtrl::FireRegistration(const UserRecord& u) {
    // The cast gives the null argument the type of a pointer to a 32-bit integer; a bare nullptr
    // would reach the call as std::nullptr_t.
    fireEvent(EVENT_KUV_REGISTRATION, u.name, u.rights, static_cast<std::int32_t*>(nullptr));
}

void CKuvDataBaseLoginCtrl::OnLoginEvent(WPARAM wCode, LPARAM lIndex) {
    CUserStore& s = Store();
    const auto code = std::uint32_t(wCode);
    const auto index = std::int64_t(lIndex);
    // The numeric order of the codes matters: those up to kCodeUserDeleted index the users, higher
    // ones the groups. A new code must be placed on the matching side, or its index is checked
    // against the wrong list.
    const bool userCode = code <= kCodeUserDeleted;
    const std::size_t count = userCode ? s.users.size() : s.groups.size();
    // The sign is tested before the unsigned comparison. With 3 users, indexes 0 to 2 pass, while
    // -1 and 3 drop the message. This holds for every code, even for kCodeRefresh, which makes no
    // use of the index.
    if (index < 0 || std::uint64_t(index) >= count) return;
    const std::size_t i = std::size_t(index);
    switch (code) {
    case kCodeFailedLogin:
        SendEvent(QStringLiteral("Безуспешная попытка входа, пользователь ") + userText(s.users[i]));
        return;
    case kCodeLogin:
        if (m_hEnter) {
            SetWindowText(m_hEnter, i != 0 ? QStringLiteral("Выход") : QStringLiteral("Вход"));
            // "Вход" is always there to be pressed; "Выход" only when the operator may log out.
            if (i == 0) EnableWindow(m_hEnter, true);
            else if (!m_bEnableExit) EnableWindow(m_hEnter, false);
        }
        // Management is open to a logged-in operator and closed to user 0.
        if (m_hManage) EnableWindow(m_hManage, i != 0);
        // A log-in of the user who is already current refreshes the buttons and sends nothing:
        // with current user 2, a second log-in of 2 ends here.
        if (std::int32_t(i) != s.currentUser) {
            // The store is switched before anything is sent, so code that reads it in response to
            // the texts or the event finds the new operator.
            s.currentUser = std::int32_t(i);
            // A copy, so the three calls below work on the same name, group and rights even if the
            // user list changes meanwhile.
            const UserRecord u = s.users[i];
            SendUser(userText(u));
            SendEvent(QStringLiteral("Вход пользователя ") + userText(u));
            FireRegistration(u);
            Repaint();
        }
        return;
    case kCodeLogout: {
        if (m_hEnter) {
            SetWindowText(m_hEnter, QStringLiteral("Вход"));
            EnableWindow(m_hEnter, true);
        }
        if (m_hManage) EnableWindow(m_hManage, false);
        // The event comes first, while the store still names the operator leaving; then user 0
        // becomes current and is announced on output 1 and through the registration event, which
        // replaces the former rights.
        SendEvent(QStringLiteral("Выход пользователя ") + userText(s.users[i]));
        s.currentUser = 0;
        // The range check above guarantees at least one user here, so front() has an element to
        // return.
        const UserRecord pseudo = s.users.front();
        SendUser(userText(pseudo));
        FireRegistration(pseudo);
        Repaint();
        return;
    }
    case kCodeRefresh:
        // Lists exist to be refilled just while the administration dialog is open; the group list
        // also needs its own dialog open.
        if (m_admin) {
            m_admin->FillUserList();
            if (CGroupDlg* g = m_admin->groupDialog()) g->FillGroupList();
        }
        return;
    case kCodeUserAdded:
        SendEvent(QStringLiteral("Добавление пользователя ") + userText(s.users[i]));
        return;
    case kCodeUserRenamed:
    case kCodeUserRegrouped:
        SendEvent(QStringLiteral("Изменение данных пользователя ") + userText(s.users[i]));
        return;
    case kCodeUserPassword:
        SendEvent(QStringLiteral("Изменение пароля пользователя ") + userText(s.users[i]));
        return;
    case kCodeUserDeleted:
        // The name is read from the list at this point, so the record must still stand at its
        // index when the message is handled. The group deletion below relies on the same.
        SendEvent(QStringLiteral("Удаление пользователя ") + userText(s.users[i]));
        return;
    case kCodeGroupAdded:
        SendEvent(QStringLiteral("Добавление группы ") + s.groups[i].name);
        return;
    case kCodeGroupRenamed:
    case kCodeGroupRights:
        SendEvent(QStringLiteral("Изменение данных группы ") + s.groups[i].name);
        return;
    case kCodeGroupDeleted:
        SendEvent(QStringLiteral("Удаление группы ") + s.groups[i].name);
        return;
    default:
        return;
    }
}

LRESULT CKuvDataBaseLoginCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_LOGIN_EVENT) {
        OnLoginEvent(w, l);
        return 0;
    }
    if (msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        // A click ends here whatever its id; the base class receives other notifications and
        // messages.
        if (LOWORD(w) == kManageId) OnManage();
        else if (LOWORD(w) == kEnterId) OnEnterExit();
        return 0;
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

// ---- face ----------------------------------------------------------------------------------------------------------

namespace {

// A sunken frame: a dark rectangle inset by 3, light lines along the bottom and right.
void sunken(QPainter& p, const QRect& r) {
    // A QRect outline is drawn one pixel beyond right() and bottom(), hence -4 against +3. For a
    // square of 100 at the origin the dark lines run at 3 and 96, and the light ones at 97 and 98.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Argb(0x96000000), 1));
    p.drawRect(r.adjusted(3, 3, -4, -4));
    p.setPen(QPen(Argb(0xE6FFFFFF), 1));
    p.drawLine(r.left() + 2, r.bottom() - 2, r.right() - 2, r.bottom() - 2);
    p.drawLine(r.right() - 2, r.top() + 2, r.right() - 2, r.bottom() - 2);
    p.setPen(QPen(Argb(0xC8FFFFFF), 1));
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

} // namespace

void CKuvDataBaseLoginCtrl::DrawControl(QPainter& p, const QRect& r) {
    if (m_bOperateView != 1) return;
    const int w = r.width();
    p.fillRect(r, backColor());
    sunken(p, QRect(0, 0, w, r.height()));
    // At a width of 280, w / 3 is 93: labels cover x 3 to 92 and values 93 to 276. The rows cover
    // y 3 to 29 and 30 to 59.
    const QRect labels[2] = {QRect(3, 3, w / 3 - 3, 27), QRect(3, 30, w / 3 - 3, 30)};
    const QRect values[2] = {QRect(w / 3, 3, w - 3 - w / 3, 27), QRect(w / 3, 30, w - 3 - w / 3, 30)};
    for (const QRect& c : labels) sunken(p, c);
    for (const QRect& c : values) sunken(p, c);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::black);
    p.setFont(MakeFont(10.0f, 0));
    p.drawText(QRect(5, 3, w / 3 - 5, 27), int(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("Имя:"));
    p.drawText(QRect(5, 30, w / 3 - 5, 30), int(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("Группа:"));
    const CUserStore& s = Store();
    // A negative index means no current user yet: the frames and labels are drawn and the values
    // stay blank, since current() needs a valid index.
    if (s.currentUser < 0) return;
    const UserRecord& u = s.current();
    QFont italic = MakeFont(10.0f, 0);
    italic.setItalic(true);
    p.setFont(italic);
    const int boxWidth = 2 * w / 3 - 3;
    p.drawText(QRect(w / 3, 3, boxWidth, 27), int(Qt::AlignCenter), u.name);
    p.drawText(QRect(w / 3, 30, boxWidth, 30), int(Qt::AlignCenter), u.group);
}

// ---- dispatch --------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvDataBaseLoginCtrl::staticDispatchTable() {
    using C = CKuvDataBaseLoginCtrl;
    // Built once, on the first call, and chained to the base class's table. Callers reach a
    // property by its number, so a number must keep its property even if the rows are reordered.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvDataBaseLogin"), {
        property<&C::GetIP, &C::SetIP>(1, "IP").help(QStringLiteral("IP-адрес сервера")),
        property<&C::GetDSN, &C::SetDSN>(2, "DSN").help(QStringLiteral("Источник данных (DSN)")),
        property<&C::GetUser, &C::SetUser>(3, "User").help(QStringLiteral("Имя пользователя БД")),
        property<&C::GetPassword, &C::SetPassword>(4, "Password").help(QStringLiteral("Пароль пользователя БД")),
        property<&C::GetTableUsers, &C::SetTableUsers>(5, "TableUsers").help(QStringLiteral("Таблица пользователей ")),
        property<&C::GetNeedLogin, &C::SetNeedLogin>(6, "NeedLogin").help(QStringLiteral("Окно авторизации при запуске")),
        property<&C::GetDatabase, &C::SetDatabase>(7, "Database").help(QStringLiteral("База данных")),
        property<&C::GetTableGroups, &C::SetTableGroups>(8, "TableGroups").help(QStringLiteral("Таблица групп")),
        property<&C::GetEnableExit, &C::SetEnableExit>(9, "EnableExit").help(QStringLiteral("Включить возможность выхода")),
        property<&C::GetShowUsers, &C::SetShowUsers>(10, "ShowUsers")
            .help(QStringLiteral("Показывать список пользователей при входе")),
        property<&C::GetComplexPassword, &C::SetComplexPassword>(11, "ComplexPassword")
            .help(QStringLiteral("Требовать сложный пароль")),
        property<&C::GetServerType, &C::SetServerType>(12, "ServerType")
            .help(QStringLiteral("Сервер БД:MySQL;Firebird/Interbase;MariaDB ODBC;")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDataBaseLoginCtrl, "KuvDataBaseLogin", "{F75F5688-2922-4392-8CDD-EC91D40FCA5B}",
                     "{016E546A-D2AD-44DE-95F3-0C65F5DE947B}", "Kuv.KuvDataBaseLogin.1", "Точка доступа", 1, 1)
