/*
 * Shows two table dialogs for editing users and groups and a small window for logging in. Each
 * works on the CUserStore it is given and loads it when filling its list. In the tables a finished
 * cell edit changes the record and sets a flag bit, adding appends a flagged record, deleting only
 * flags one, and the Apply handlers pass the store on to ApplyUsers or ApplyGroups. Events reach
 * the owning window as posted messages through DialogOwner. The login window is hidden rather than
 * destroyed when closed; Show starts its timer and Hide stops it.
 */
#include "LoginDialogs.h"

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace kuv::dbusers {

namespace {

QString text(const char16_t* t) { return QString::fromUtf16(t); }
// The mask stands in the password cells instead of any real value. An edit that leaves it
// unchanged is therefore read as "password not changed".
const QString& passwordMask() {
    static const QString m = text(kPasswordMask);
    return m;
}

void selectAllOf(QLineEdit* e, const QString& cell) {
    e->setText(cell);
    e->selectAll();
}

// A list of the dialogs: report view, full-row select, grid lines, rows selected together.
CListCtrlEx* makeList(QWidget* parent) {
    auto* list = new CListCtrlEx(parent);
    list->setObjectName(QString::fromLatin1(names::kList));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// A hidden in-place editor owned by the dialog, with the list's font.
template <class W>
W* makeEditor(QWidget* parent, CListCtrlEx* list, const char* name) {
    // One editor serves many cells, so its content and mode must be set at the start of each edit.
    // The dialog as Qt parent deletes it.
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setFont(list->font());
    w->hide();
    return w;
}

// Adds a row at the end and returns its number, which callers use to tie a record to the row.
// Cells missing from the list become empty.
int appendRow(CListCtrlEx* list, const QStringList& cells) {
    const int row = list->rowCount();
    list->insertRow(row);
    for (int c = 0; c < list->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(cells.value(c));
        // Leaving out the editable flag keeps the table's own text editor from opening; editing
        // goes through the editors attached to the cells.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        list->setItem(row, c, item);
    }
    list->EnsureItemData(row);
    return row;
}

// Picks the combo entry equal to the text, else the first.
void selectEntry(QComboBox* c, const QString& t) {
    const int at = c->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An empty combo gets -1, which the end of an edit takes as "nothing chosen" and leaves the
    // cell alone.
    c->setCurrentIndex(at >= 0 ? at : (c->count() > 0 ? 0 : -1));
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& r) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    // In a QDialog the Enter key presses an auto-default button, so without this Enter could add
    // or delete a row.
    b->setAutoDefault(false);
    return b;
}

} // namespace

void DialogOwner::post(std::uint32_t code, std::int32_t index) const {
    // The message is queued, not handled within this call, so the dialog's own method finishes
    // first. Without an owner window the event is dropped.
    if (loginWnd) PostMessage(loginWnd, WM_KUV_LOGIN_EVENT, WPARAM(code), LPARAM(index));
}

// ---- the administration dialog ----------------------------------------------------------------------------------

CLoginDlg::CLoginDlg(CUserStore& store, DialogOwner owner, QWidget* parent)
    : QDialog(parent), m_store(store), m_owner(std::move(owner)) {
    setObjectName(QString::fromLatin1(names::kUsersDialog));
    setWindowTitle(m_owner.tr(QStringLiteral("Управление")));
    resize(dluX(463), dluY(209));
    // The list comes before the editors because they copy its font.
    m_list = makeList(this);
    m_list->setGeometry(2, 2, width() - 4, height() - 40);
    m_textEditor = makeEditor<QLineEdit>(this, m_list, names::kTextEditor);
    m_groupCombo = makeEditor<QComboBox>(this, m_list, names::kGroupCombo);
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderLabels({m_owner.tr(QStringLiteral("Пользователь")), m_owner.tr(QStringLiteral("Группа")),
                                       m_owner.tr(QStringLiteral("Пароль"))});
    // 20 pixels of the width are kept free and the rest is divided evenly; a very narrow list
    // still gets columns of 20 pixels.
    const int cw = std::max(20, (m_list->viewport()->width() - 20) / 3);
    for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, cw);
    const int y = dluY(188), h = dluY(14), w = dluX(50);
    m_add = makeButton(this, names::kAddUser, m_owner.tr(QStringLiteral("Добавить")), QRect(dluX(300), y, w, h));
    m_delete = makeButton(this, names::kDeleteUser, m_owner.tr(QStringLiteral("Удалить")), QRect(dluX(353), y, w, h));
    m_apply = makeButton(this, names::kApply, m_owner.tr(QStringLiteral("Применить")), QRect(dluX(406), y, w, h));
    m_groups = makeButton(this, names::kGroups, m_owner.tr(QStringLiteral("Группы")), QRect(dluX(7), y, w, h));
    // The buttons stay off until FillUserList knows the rights of the current user.
    for (QPushButton* b : {m_add, m_delete, m_apply, m_groups}) b->setEnabled(false);
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(m_groups, &QPushButton::clicked, this, [this] { OnGroups(); });
    FillUserList();
}

// The store outlives the dialog, so the row numbers, which mean nothing without this list, are
// reset. The open edit is ended first, while the editors and this object still exist.
CLoginDlg::~CLoginDlg() {
    m_list->EndEdit(false);
    for (UserRecord& u : m_store.users) u.row = -1;
}

void CLoginDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    m_list->setGeometry(2, 2, std::max(0, width() - 4), std::max(0, height() - 40));
    // The distances are those of the constructor measured from the bottom right: 209 - 188 units
    // up, and 53 and 106 units left of the Apply button, which matches 353 and 300 against 406.
    // Changing a position there means changing it here.
    const int y = height() - dluY(209 - 188), right = width() - dluX(463 - 406);
    m_apply->move(right, y);
    m_delete->move(right - dluX(53), y);
    m_add->move(right - dluX(106), y);
    m_groups->move(dluX(7), y);
}

void CLoginDlg::showMessage(const QString& t) { messageBox(this, t, QString(), MB_OK); }

// Looks a record up by its stored row, since list and store need not run in parallel: a user
// without administration rights sees one row, whatever his index is. The pointer leads into
// m_store.users and should not be kept across an addition or a load.
UserRecord* CLoginDlg::recordOfRow(int row) {
    if (row < 0) return nullptr;
    for (UserRecord& u : m_store.users)
        if (u.row == row) return &u;
    return nullptr;
}

void CLoginDlg::attach(int row, int column, QWidget* editor) {
    ListCellInfo* c = m_list->SetCellEditor(row, column);
    if (!c) return;
    c->editor = editor;
    // The callbacks capture this and are told row and column on each call, so one pair of methods
    // serves all cells.
    c->begin = [this](QWidget*, int r, int col, const QString& cell, std::int32_t, CListCtrlEx*) {
        BeginEditUser(r, col, cell);
        return true;
    };
    c->end = [this](QWidget*, int r, int col, QString* cell, std::int32_t, CListCtrlEx*, bool accept) {
        return EndEditUser(r, col, cell, accept);
    };
}

// With all set, name, group and password can be edited; otherwise only the password, which is what
// a user may change on his own row.
void CLoginDlg::attachEditors(int row, bool all) {
    if (all) {
        attach(row, 0, m_textEditor);
        attach(row, 1, m_groupCombo);
    }
    attach(row, 2, m_textEditor);
}

void CLoginDlg::FillUserList() {
    // An open edit has to end before the load, because ending it looks up a record by its row.
    m_list->EndEdit(false);
    m_store.Load(m_owner.who());
    m_groupNames.clear();
    for (const GroupRecord& g : m_store.groups) m_groupNames << g.name;
    QStringList sorted = m_groupNames;
    // Only the combo is sorted; m_groupNames keeps the order of the store.
    sorted.sort(Qt::CaseSensitive);
    m_groupCombo->clear();
    m_groupCombo->addItems(sorted);
    // An index outside the loaded users falls back to record 0, which never counts as
    // administrator below.
    if (m_store.currentUser < 0 || std::size_t(m_store.currentUser) >= m_store.users.size()) m_store.currentUser = 0;
    m_list->setRowCount(0);
    // Records without a row must hold -1, or recordOfRow could find a user by a number left from
    // an earlier filling.
    for (UserRecord& u : m_store.users) u.row = -1;
    const std::size_t me = std::size_t(m_store.currentUser);
    const bool admin = me > 0 && m_store.users[me].rights == kRightsAdministration;
    if (admin) {
        for (std::size_t i = 0; i < m_store.users.size(); ++i) {
            UserRecord& u = m_store.users[i];
            u.row = appendRow(m_list, {u.name, u.group, passwordMask()});
            // Record 0 is shown but gets no editors, so it cannot be changed in the list.
            if (i != 0) attachEditors(u.row, true);
        }
    } else {
        UserRecord& u = m_store.users[me];
        u.row = appendRow(m_list, {u.name, u.group, passwordMask()});
        if (me != 0) attachEditors(u.row, false);
    }
    m_add->setEnabled(admin);
    m_delete->setEnabled(admin);
    m_groups->setEnabled(admin);
    // Apply is on for everyone, since a user without administration rights can still change his
    // own password.
    m_apply->setEnabled(true);
    // Marks the row of the current user, which both branches above have just filled in.
    m_list->SetRowColors(m_store.users[me].row, colours::kCurrentBack, colours::kCurrentText);
    m_list->scrollToBottom();
}

void CLoginDlg::BeginEditUser(int, int column, const QString& cell) {
    if (column == 1) {
        selectEntry(m_groupCombo, cell);
        return;
    }
    // Name and password share this editor, so the echo mode is set on every edit; otherwise a
    // password could appear in plain text after a name was edited.
    m_textEditor->setEchoMode(column == 2 ? QLineEdit::Password : QLineEdit::Normal);
    // The text is selected as a whole, so the first key typed replaces it, the password mask
    // included.
    selectAllOf(m_textEditor, cell);
}

// Takes the text from the editor, updates the cell and, if the value differs, the record.
// Returning false leaves the cell alone. Flags are added with OR, so a user can be renamed and
// regrouped before one Apply.
bool CLoginDlg::EndEditUser(int row, int column, QString* cell, bool accept) {
    // Escape leaves the cell and the record as they were.
    const QString typed = column == 1 ? m_groupCombo->currentText() : m_textEditor->text();
    if (column != 1) m_textEditor->clear();   // a password typed stays nowhere
    if (!accept) return false;
    UserRecord* u = recordOfRow(row);
    if (column == 0) {
        *cell = typed;
        // Typing the same name again sets no flag, so an edit without effect leaves nothing to
        // apply.
        if (u && typed != passwordMask() && typed != u->name) {
            u->name = typed;
            u->flags |= kUserRenamed;
        }
    } else if (column == 1) {
        if (m_groupCombo->currentIndex() < 0) return false;
        *cell = typed;
        if (u && typed != u->group) {
            u->group = typed;
            u->flags |= kUserRegrouped;
        }
    } else {
        *cell = passwordMask();
        if (u && typed != passwordMask()) {
            const QString hash = HashPassword(typed);
            // Only hashes are compared: entering the current password again counts as no change.
            if (!HashesEqual(hash, u->hash)) {
                u->hash = (!m_store.complexPasswords || IsComplexPassword(typed)) ? hash : HashPassword(QString());
                u->flags |= kUserPassword;
            }
        }
    }
    return true;
}

void CLoginDlg::OnAdd() {
    // The open edit is taken over first, so that a value still in the editor reaches its own
    // record before the list grows.
    m_list->EndEdit(true);
    UserRecord u;
    // The record gets -1 as its id and is told apart by kUserAdded.
    u.id = -1;
    u.row = appendRow(m_list, {QString(), QString(), QString()});
    u.flags = kUserAdded;
    attachEditors(u.row, true);
    m_list->scrollToItem(m_list->item(u.row, 0));
    m_list->SetRowColors(u.row, colours::kAddedBack, colours::kAddedText);
    // The record moves into the store last because the lines above still read u.row.
    m_store.users.push_back(std::move(u));
}

void CLoginDlg::OnDelete() {
    m_list->EndEdit(true);
    // The selection gives one index per cell, so a fully selected row appears three times; the set
    // leaves each row number once.
    std::set<int> rows;
    for (const QModelIndex& i : m_list->selectionModel()->selectedIndexes()) rows.insert(i.row());
    for (int row : rows)
        if (UserRecord* u = recordOfRow(row)) {
            // The row and the record stay in place, only flagged and recoloured. Removing them
            // here would shift the row numbers stored in the other records.
            u->flags |= kUserDeleted;
            m_list->SetRowColors(row, colours::kDeletedBack, colours::kDeletedText);
        }
}

void CLoginDlg::OnApply() {
    m_list->EndEdit(true);
    ApplySink sink;
    sink.who = m_owner.who();
    // The callbacks hand codes to the owner window and messages to the user, so ApplyUsers needs
    // to know nothing about this dialog.
    sink.post = [this](std::uint32_t code, std::int32_t index) { m_owner.post(code, index); };
    sink.show = [this](const QString& t, const QString& detail) {
        // A detail is added after a colon and is not translated; only the message text goes
        // through tr.
        showMessage(detail.isEmpty() ? m_owner.tr(t) : m_owner.tr(t) + QStringLiteral(": ") + detail);
    };
    const ApplyResult r = ApplyUsers(m_store, m_connection, sink);
    // Reported when applying ended the current login; the dialog then closes itself.
    if (r.loggedOut) reject();
}

void CLoginDlg::OnGroups() {
    m_list->EndEdit(true);
    CGroupDlg dlg(m_store, m_owner, this);
    // The pointer is valid only while the modal call runs, because dlg lives on the stack; it is
    // cleared right after.
    m_groupDlg = &dlg;
    ExecModalDialog(dlg, m_owner.loginWnd);
    m_groupDlg = nullptr;
}

// ---- the group dialog -------------------------------------------------------------------------------------------

CGroupDlg::CGroupDlg(CUserStore& store, DialogOwner owner, QWidget* parent)
    : QDialog(parent), m_store(store), m_owner(std::move(owner)) {
    setObjectName(QString::fromLatin1(names::kGroupsDialog));
    setWindowTitle(m_owner.tr(QStringLiteral("Группы")));
    resize(dluX(320), dluY(200));
    m_list = makeList(this);
    m_list->setGeometry(2, 2, width() - 4, height() - 40);
    m_rightsCombo = makeEditor<QComboBox>(this, m_list, names::kGroupCombo);
    m_nameEditor = makeEditor<QLineEdit>(this, m_list, names::kNameEditor);
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({m_owner.tr(QStringLiteral("Группа")), m_owner.tr(QStringLiteral("Права"))});
    const int cw = std::max(20, (m_list->viewport()->width() - 20) / 2);
    for (int c = 0; c < 2; ++c) m_list->setColumnWidth(c, cw);
    const int y = dluY(180), h = dluY(14), w = dluX(50);
    m_add = makeButton(this, names::kAddGroup, m_owner.tr(QStringLiteral("Добавить")), QRect(dluX(156), y, w, h));
    m_delete = makeButton(this, names::kDeleteGroup, m_owner.tr(QStringLiteral("Удалить")), QRect(dluX(210), y, w, h));
    m_apply = makeButton(this, names::kApply, m_owner.tr(QStringLiteral("Применить")), QRect(dluX(264), y, w, h));
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    // Filling comes last because it uses the list, both editors and the buttons.
    FillGroupList();
}

void CGroupDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    m_list->setGeometry(2, 2, std::max(0, width() - 4), std::max(0, height() - 40));
    // Offsets from the bottom right as in the constructor: 54 and 108 units are the distances of
    // 210 and 156 from 264.
    const int y = height() - dluY(200 - 180), right = width() - dluX(320 - 264);
    m_apply->move(right, y);
    m_delete->move(right - dluX(54), y);
    m_add->move(right - dluX(108), y);
}

void CGroupDlg::showMessage(const QString& t) { messageBox(this, t, QString(), MB_OK); }

void CGroupDlg::attachEditors(int row) {
    for (int column = 0; column < 2; ++column) {
        ListCellInfo* c = m_list->SetCellEditor(row, column);
        if (!c) continue;
        // Both choices need one common type, hence the cast of the first editor to QWidget*.
        c->editor = column == 0 ? static_cast<QWidget*>(m_nameEditor) : m_rightsCombo;
        c->begin = [this](QWidget*, int r, int col, const QString& cell, std::int32_t, CListCtrlEx*) {
            BeginEditGroup(r, col, cell);
            return true;
        };
        c->end = [this](QWidget*, int r, int col, QString* cell, std::int32_t, CListCtrlEx*, bool accept) {
            return EndEditGroup(r, col, cell, accept);
        };
    }
}

void CGroupDlg::FillGroupList() {
    m_list->EndEdit(false);
    m_store.Load(m_owner.who());
    m_rightsCombo->clear();
    // Each entry carries its rights value as item data, which EndEditGroup reads back, so the
    // visible name is never parsed.
    for (const auto& [value, name] : RightsNames()) m_rightsCombo->addItem(name, value);
    m_list->setRowCount(0);
    // Rows are added in store order without gaps; lookups by row number depend on this.
    for (const GroupRecord& g : m_store.groups) attachEditors(appendRow(m_list, {g.name, RightsName(g.rights)}));
    for (QPushButton* b : {m_add, m_delete, m_apply}) b->setEnabled(true);
    m_list->scrollToBottom();
}

void CGroupDlg::BeginEditGroup(int, int column, const QString& cell) {
    if (column == 1) selectEntry(m_rightsCombo, cell);
    else selectAllOf(m_nameEditor, cell);
}

bool CGroupDlg::EndEditGroup(int row, int column, QString* cell, bool accept) {
    if (!accept) return false;
    // A row without a group gives null: the cell still takes the new text, but no record changes.
    GroupRecord* g = row >= 0 && std::size_t(row) < m_store.groups.size() ? &m_store.groups[std::size_t(row)] : nullptr;
    if (column == 1) {
        if (m_rightsCombo->currentIndex() < 0) return false;
        const std::int32_t rights = m_rightsCombo->currentData().toInt();
        *cell = m_rightsCombo->currentText();
        // The flag is set only for a real change; choosing the same rights again leaves the group
        // untouched.
        if (g && rights != g->rights) {
            g->rights = rights;
            g->flags |= kGroupRights;
        }
        return true;
    }
    const QString typed = m_nameEditor->text();
    *cell = typed;
    if (g && typed != g->name) {
        g->name = typed;
        g->flags |= kGroupRenamed;
    }
    return true;
}

void CGroupDlg::OnAdd() {
    // Taking over the open edit first matters here too, because the records are resized below.
    m_list->EndEdit(true);
    const int row = appendRow(m_list, {QString(), QString()});
    attachEditors(row);
    m_list->scrollToItem(m_list->item(row, 0));
    m_list->SetRowColors(row, colours::kAddedBack, colours::kAddedText);
    GroupRecord g;
    g.flags = kGroupAdded;
    // Rows and records stay in step: every row of the list is the group of its index.
    m_store.groups.resize(std::size_t(row));
    m_store.groups.push_back(std::move(g));
}

void CGroupDlg::OnDelete() {
    m_list->EndEdit(true);
    std::set<int> rows;
    for (const QModelIndex& i : m_list->selectionModel()->selectedIndexes()) rows.insert(i.row());
    for (int row : rows) {
        if (row < 0 || std::size_t(row) >= m_store.groups.size()) continue;
        // As with users, deleting only sets a flag. Erasing the entry would break the match
        // between row and index for all groups after it.
        m_store.groups[std::size_t(row)].flags |= kGroupDeleted;
        m_list->SetRowColors(row, colours::kDeletedBack, colours::kDeletedText);
    }
}

void CGroupDlg::OnApply() {
    m_list->EndEdit(true);
    ApplySink sink;
    sink.who = m_owner.who();
    sink.post = [this](std::uint32_t code, std::int32_t index) { m_owner.post(code, index); };
    sink.show = [this](const QString& t, const QString& detail) {
        showMessage(detail.isEmpty() ? m_owner.tr(t) : m_owner.tr(t) + QStringLiteral(": ") + detail);
    };
    ApplyGroups(m_store, m_connection, sink);
}

// Accepting and rejecting a QDialog both end here, so this one place covers every way of closing.
// m_closed makes sure the owner gets the refresh event only once even if done runs again.
void CGroupDlg::done(int result) {
    m_list->EndEdit(false);
    if (!m_closed) {
        m_closed = true;
        m_owner.post(kCodeRefresh, 0);
    }
    QDialog::done(result);
}

// ---- the login window -------------------------------------------------------------------------------------------

int KeyboardLanguageId() {
    // A value set on the application takes precedence over the detected language. Without an
    // application object the property is skipped.
    const QVariant set = qApp ? qApp->property(kKeyboardLanguageProperty) : QVariant();
    if (set.isValid()) return set.toInt();
    const QInputMethod* im = QGuiApplication::inputMethod();
    QLocale::Language language = im ? im->locale().language() : QLocale::C;
    if (language == QLocale::C) language = QLocale::system().language();   // an input method without a language
    switch (language) {
    case QLocale::English: return 1033;
    case QLocale::Russian: return 1049;
    // Any other language gives 0, which the login window shows as "?".
    default: return 0;
    }
}

namespace {

// The login window's face: Escape and the close box hide it, never destroy it.
// It may outlive its window by a moment (widgets go later): then it does nothing.
class LoginFace final : public QDialog {
public:
    explicit LoginFace(CSingleLogin* owner) : m_owner(owner) {}
    CSingleLogin* owner() const { return m_owner; }
    void detach() { m_owner = nullptr; }
    void reject() override {
        if (m_owner) m_owner->Hide();
    }
    // Does nothing, so the dialog cannot end as accepted; logging in runs through the button and
    // OnLogin.
    void accept() override {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event stops Qt from closing the widget; hiding goes through the owner,
        // which also stops the timer and clears the password.
        e->ignore();
        if (m_owner) m_owner->Hide();
    }

private:
    CSingleLogin* m_owner;
};

} // namespace

CSingleLogin::CSingleLogin(CUserStore& store, DialogOwner owner) : m_store(store), m_owner(std::move(owner)) {}

CSingleLogin::~CSingleLogin() {
    // The link is cut before destroy, since the face may live a little longer and would otherwise
    // call an object that is gone.
    if (auto* face = dynamic_cast<LoginFace*>(widget())) face->detach();
    destroy();
}

QDialog* CSingleLogin::dialog() const { return qobject_cast<QDialog*>(widget()); }

// Builds the face and keeps pointers to the controls used later; the face is their Qt parent.
// Until this has run m_name is null, which several methods test before doing anything.
QWidget* CSingleLogin::createWidget(QWidget*) {
    auto* face = new LoginFace(this);
    face->setObjectName(QString::fromLatin1(names::kLoginWindow));
    face->setFixedSize(dluX(189), dluY(70));
    m_name = new QComboBox(face);
    m_name->setObjectName(QString::fromLatin1(names::kNameCombo));
    m_name->setEditable(true);
    // A typed name is only used for the login attempt and never becomes an entry of the list.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->setGeometry(dluX(7), dluY(7), dluX(175), dluY(14));
    m_password = new QLineEdit(face);
    m_password->setObjectName(QString::fromLatin1(names::kPasswordEdit));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(dluX(7), dluY(30), dluX(175), dluY(14));
    auto* login = new QPushButton(m_owner.tr(QStringLiteral("Вход")), face);
    login->setObjectName(QString::fromLatin1(names::kLoginButton));
    login->setGeometry(dluX(77), dluY(49), dluX(50), dluY(14));
    // Enter in either field therefore logs in.
    login->setDefault(true);
    auto* cancel = new QPushButton(m_owner.tr(QStringLiteral("Отмена")), face);
    cancel->setObjectName(QString::fromLatin1(names::kCancelButton));
    cancel->setGeometry(dluX(132), dluY(49), dluX(50), dluY(14));
    cancel->setAutoDefault(false);
    m_layout = new QLabel(face);
    m_layout->setObjectName(QString::fromLatin1(names::kLayoutLabel));
    m_layout->setAlignment(Qt::AlignCenter);
    m_layout->setGeometry(dluX(7), dluY(49), dluX(19), dluY(14));
    m_layout->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 255, 255); background: rgb(0, 0, 128); }"));
    // The handler asks the face for its owner at the moment of the click instead of capturing
    // this, so a click after detach does nothing. With face as context the connection ends
    // together with it.
    QObject::connect(login, &QPushButton::clicked, face, [face] {
        if (CSingleLogin* owner = face->owner()) owner->OnLogin();
    });
    QObject::connect(cancel, &QPushButton::clicked, face, [face] {
        if (CSingleLogin* owner = face->owner()) owner->Hide();
    });
    QWidget::setTabOrder(m_name, m_password);
    QWidget::setTabOrder(m_password, login);
    QWidget::setTabOrder(login, cancel);
    return face;
}

bool CSingleLogin::Create(HWND parent) {
    // The size equals the fixed size of the face. The window goes 20 pixels right of and below the
    // parent's corner, or to 0,0 when there is no parent rectangle.
    QRect at(QPoint(0, 0), QSize(dluX(189), dluY(70)));
    QRect owner;
    if (parent && GetWindowRect(parent, &owner)) at.moveTopLeft(owner.topLeft() + QPoint(20, 20));
    return create(parent, at, DWORD(WS_POPUP) | WS_CAPTION | WS_SYSMENU, 0, m_owner.tr(QStringLiteral("Вход")));
}

bool CSingleLogin::IsShown() const { return hwnd() && IsWindowVisible(hwnd()); }

// Every opening starts from empty fields and a fresh list of names. It needs Create to have
// succeeded first and returns without effect otherwise.
void CSingleLogin::Show() {
    if (!hwnd() || !m_name) return;
    m_name->clear();
    m_name->setEditText(QString());
    m_password->clear();
    FillUserNames();
    // KeyboardLanguageId gives 1033, 1049 or 0 unless the property says otherwise, so -1 differs
    // from the detected values and the direct call below sets the label at once instead of after
    // the first timer tick.
    m_lastLanguage = -1;
    OnLayoutTimer();
    SetTimer(hwnd(), kLayoutTimer, kLayoutTimerMs);
    ShowWindow(hwnd(), SW_SHOW);
    if (QDialog* d = dialog(); d && QGuiApplication::platformName() != QLatin1String("offscreen")) d->raise();
    // Focus is set after the window is shown, so typing starts in the name field.
    m_name->setFocus();
}

void CSingleLogin::Hide() {
    if (!hwnd()) return;
    // Show starts this timer, so it runs only while the window can be seen.
    KillTimer(hwnd(), kLayoutTimer);
    // The password is wiped on every way out: login, cancel, Escape and the close box all come
    // here.
    if (m_password) m_password->clear();
    ShowWindow(hwnd(), SW_HIDE);
}

void CSingleLogin::FillUserNames() {
    // The tests run from left to right, so the store is loaded only if names are wanted and there
    // is a list to fill. If the load fails the old names stay.
    if (!showUsers || !hwnd() || !m_name || !m_store.Load(m_owner.who())) return;
    m_name->clear();
    // Entries keep the order of the store, so a position in the list is also the user's index.
    for (std::size_t i = 0; i < m_store.users.size(); ++i) m_name->insertItem(int(i), m_store.users[i].name);
    // The list may have become shorter since the last attempt, so the remembered position is
    // checked; outside the list the field is left empty.
    if (rememberedSelection >= 0 && rememberedSelection < m_name->count()) m_name->setCurrentIndex(rememberedSelection);
    else m_name->setEditText(QString());
}

// The list is emptied only once the users could be read.
void CSingleLogin::RefillUserNames() { FillUserNames(); }

void CSingleLogin::showMessage(const QString& t) { messageBox(dialog(), m_owner.tr(t), QString(), MB_OK); }

void CSingleLogin::OnLogin() {
    if (!m_name || !m_password) return;
    // Saved before the attempt, so the next opening offers the same entry whether or not the login
    // succeeds.
    rememberedSelection = m_name->currentIndex();
    // The users are loaded again for every attempt, so the check does not rely on the records from
    // the time the window opened.
    if (!m_store.Load(m_owner.who())) {
        showMessage(text(texts::kNoConnection));
        return;
    }
    const QString name = m_name->currentText();
    std::int32_t lastMatch = 0;
    const std::int32_t found = m_store.FindLogin(name, m_password->text(), &lastMatch);
    if (found >= 0) {
        // The owner receives the index of the user in the store just loaded, and the window hides
        // itself.
        m_owner.post(kCodeLogin, found);
        Hide();
        return;
    }
    showMessage(text(texts::kWrongPassword));
    // The failure is posted after the message box has been answered. lastMatch stays 0 unless
    // FindLogin sets it.
    m_owner.post(kCodeFailedLogin, lastMatch);
}

void CSingleLogin::OnLayoutTimer() {
    const int language = KeyboardLanguageId();
    // The timer calls this again and again; the label is touched only when the language has
    // changed.
    if (language == m_lastLanguage || !m_layout) return;
    m_lastLanguage = language;
    m_layout->setText(language == 1033 ? QStringLiteral("En") : language == 1049 ? QStringLiteral("Ru") : QStringLiteral("?"));
}

LRESULT CSingleLogin::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_TIMER:
        // Timers with another number go on to the base class.
        if (w == kLayoutTimer) {
            OnLayoutTimer();
            return 0;
        }
        break;
    case WM_CLOSE:
        // Hiding and returning 0 keeps the message from the base class, so the window survives and
        // Show can bring it back.
        Hide();
        return 0;
    default:
        break;
    }
    return Window::windowProc(msg, w, l);
}

} // namespace kuv::dbusers
