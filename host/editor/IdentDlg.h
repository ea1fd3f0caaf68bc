#pragma once
// User identification ("Идентификация пользователя") and password change
// ("Смена пароля"). Every action is a method, so that tests can drive the
// dialogs without a modal loop; the nested change dialog is run through a
// replaceable runner.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kuv {

class CShadowDialog;

class CChangePassDlg : public QDialog {
public:
    explicit CChangePassDlg(QWidget* parent = nullptr);

    // exec(): IDOK or IDCANCEL.
    int DoModal();

    // The user shown (disabled box 1002) and the three texts (edits 1003-1005).
    void setUser(const QString& user);
    QString user() const;
    QString currentPassword() const;
    QString newPassword() const;
    QString confirmation() const;
    void setCurrentPassword(const QString& text);
    void setNewPassword(const QString& text);
    void setConfirmation(const QString& text);
    void clearPasswords();

    void OnOK() { accept(); }
    void OnCancel() { reject(); }

private:
    QComboBox* m_user;
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
};

class CIdentDlg : public QDialog {
public:
    // Runs the change dialog modally and returns IDOK or IDCANCEL.
    using ChangeDialogRunner = std::function<int(CChangePassDlg&)>;

    explicit CIdentDlg(QWidget* parent = nullptr);
    ~CIdentDlg() override;

    // exec(): IDOK or IDCANCEL. After IDOK user() and password() hold what
    // was entered; clearPassword() drops the typed password.
    int DoModal();

    // The shade dialog that keeps the passwords (set when it makes this dialog).
    void setHolder(CShadowDialog* holder) { m_holder = holder; }
    CShadowDialog* holder() const { return m_holder; }

    void setUser(const QString& user);
    QString user() const;
    void setPassword(const QString& text);
    QString password() const;
    void clearPassword();

    // Focus on the password, its whole text selected (also when shown).
    void OnInitDialog();
    // OK: ends with IDOK only when the password is the user's (the holder's
    // CheckPassword); otherwise box 550 and the dialog stays.
    void OnOK() { accept(); }
    void OnCancel() { reject(); }
    // Button "...": the change dialog for the user; on OK the holder's
    // ChangePassword with the user and the three texts.
    void OnChangePassword();

    CChangePassDlg& changeDialog();
    // Null restores the modal run.
    void setChangeDialogRunner(ChangeDialogRunner runner) { m_runner = std::move(runner); }

    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QComboBox* m_user;
    QLineEdit* m_password;
    QPushButton* m_change;
    CShadowDialog* m_holder = nullptr;
    std::unique_ptr<CChangePassDlg> m_changeDlg;
    ChangeDialogRunner m_runner;
};

} // namespace kuv
