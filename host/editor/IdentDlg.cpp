/*
 * Asks for a user name and password and keeps the dialog open until the password store accepts the
 * pair or the user cancels. CIdentDlg::accept() puts the pair to m_holder and closes the dialog
 * only on success. The "..." button runs a CChangePassDlg, which just collects the passwords;
 * CIdentDlg passes them on to the same holder. That second dialog is created on first use and then
 * reused, so its password fields are cleared around each run.
 */
#include "IdentDlg.h"

#include "ShadowDialog.h"

#include <hostcore/HostStrings.h>
#include <kuv/msgbox.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kuv {

namespace {

// The numeric id becomes the object name, so the field can be looked up by control number. The
// parent owns the returned widget.
QLineEdit* passwordEdit(int id, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// The object names "1" and "2" equal IDOK and IDCANCEL. The box itself only emits accepted and
// rejected, so each dialog has to connect both signals or its buttons do nothing.
QDialogButtonBox* okCancel(QDialog* dlg) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    return box;
}

} // namespace

// ---- CChangePassDlg --------------------------------------------------------------------

CChangePassDlg::CChangePassDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Смена пароля")));
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("1002"));
    // The name can't be edited here; it comes in through setUser().
    m_user->setEnabled(false);
    // The new password and its confirmation stay hidden too.
    m_current = passwordEdit(1003, this);
    m_new = passwordEdit(1004, this);
    m_confirm = passwordEdit(1005, this);

    auto* grid = new QGridLayout(this);
    int row = 0;
    // row is captured by reference and grows with each call, so after the four fields it is 4, the
    // grid row the buttons take below.
    auto add = [&](const QString& label, QWidget* field) {
        auto* l = new QLabel(TranslateText(label), this);
        l->setBuddy(field);
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    add(QStringLiteral("Пользователь:"), m_user);
    add(QStringLiteral("Текущий пароль"), m_current);
    add(QStringLiteral("Новый пароль"), m_new);
    add(QStringLiteral("Подтверждение нового пароля"), m_confirm);
    QDialogButtonBox* buttons = okCancel(this);
    grid->addWidget(buttons, row, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    m_current->setFocus();
}

// Any result other than Accepted, such as closing with Escape, comes back as IDCANCEL.
int CChangePassDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Clearing first leaves exactly one entry, so a reused dialog does not collect the names of
// earlier runs.
void CChangePassDlg::setUser(const QString& user) {
    m_user->clear();
    m_user->addItem(user);
    m_user->setCurrentIndex(0);
}

QString CChangePassDlg::user() const { return m_user->currentText(); }
QString CChangePassDlg::currentPassword() const { return m_current->text(); }
QString CChangePassDlg::newPassword() const { return m_new->text(); }
QString CChangePassDlg::confirmation() const { return m_confirm->text(); }
void CChangePassDlg::setCurrentPassword(const QString& text) { m_current->setText(text); }
void CChangePassDlg::setNewPassword(const QString& text) { m_new->setText(text); }
void CChangePassDlg::setConfirmation(const QString& text) { m_confirm->setText(text); }

void CChangePassDlg::clearPasswords() {
    m_current->clear();
    m_new->clear();
    m_confirm->clear();
}

// ---- CIdentDlg ---------------------------------------------------------------------------

CIdentDlg::CIdentDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Идентификация пользователя")));
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("1002"));
    m_user->setEditable(true);
    m_user->setInsertPolicy(QComboBox::NoInsert);    // typed names are not added to the list
    QStringList users = CShadowDialog::Users();
    users.sort();
    m_user->addItems(users);
    // Adding items to an empty combo box selects the first one. Resetting the index after
    // addItems() makes the dialog open with no user preselected.
    m_user->setCurrentIndex(-1);
    m_user->setEditText({});
    m_password = passwordEdit(1003, this);
    m_change = new QPushButton(QStringLiteral("..."), this);
    // The change dialog uses "1004" for its new password field, and it is a child of this dialog
    // once created. A recursive lookup by name from here can therefore reach both.
    m_change->setObjectName(QStringLiteral("1004"));
    // Push buttons in a dialog are auto-default unless told otherwise, which would let Enter open
    // the password change instead of confirming.
    m_change->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    auto* userLabel = new QLabel(TranslateText(QStringLiteral("Пользователь:")), this);
    userLabel->setBuddy(m_user);
    auto* passwordLabel = new QLabel(TranslateText(QStringLiteral("Пароль:")), this);
    passwordLabel->setBuddy(m_password);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(m_change, 0, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1, 1, 2);
    QDialogButtonBox* buttons = okCancel(this);
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(m_change, &QPushButton::clicked, this, [this] { OnChangePassword(); });
}

// Members go before the QDialog base, so m_changeDlg deletes the change dialog first and it
// detaches from its parent. The base destructor then does not delete it a second time.
CIdentDlg::~CIdentDlg() = default;

int CIdentDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CIdentDlg::setUser(const QString& user) { m_user->setEditText(user); }
QString CIdentDlg::user() const { return m_user->currentText(); }
void CIdentDlg::setPassword(const QString& text) { m_password->setText(text); }
QString CIdentDlg::password() const { return m_password->text(); }
void CIdentDlg::clearPassword() { m_password->clear(); }

// Selecting the old text lets the next typed password replace it. This runs on each show and again
// after a refused attempt.
void CIdentDlg::OnInitDialog() {
    m_password->setFocus();
    m_password->selectAll();
}

void CIdentDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    OnInitDialog();
}

// The early return skips QDialog::accept(), so after a refusal the modal loop goes on with the
// typed name still in place.
void CIdentDlg::accept() {
    // Without a store to ask nobody is identified.
    if (!m_holder || !m_holder->CheckPassword(user(), password())) {
        messageBox(this, LoadTranslatedString(IDS_PASSWORD_CURRENT_MISMATCH), QString(), MB_OK);
        OnInitDialog();
        return;
    }
    QDialog::accept();
}

CChangePassDlg& CIdentDlg::changeDialog() {
    if (!m_changeDlg) m_changeDlg = std::make_unique<CChangePassDlg>(this);
    return *m_changeDlg;
}

// A set m_runner takes the place of the modal run and must return IDOK for the change to go ahead.
void CIdentDlg::OnChangePassword() {
    CChangePassDlg& dlg = changeDialog();
    dlg.setUser(user());
    dlg.clearPasswords();
    const int result = m_runner ? m_runner(dlg) : dlg.DoModal();
    if (result == IDOK && m_holder)
        m_holder->ChangePassword(dlg.user(), dlg.currentPassword(), dlg.newPassword(), dlg.confirmation());
    // Must come after ChangePassword(), which takes its arguments from these fields. The dialog
    // object outlives the run, and without this the passwords would stay in it.
    dlg.clearPasswords();
}

} // namespace kuv
