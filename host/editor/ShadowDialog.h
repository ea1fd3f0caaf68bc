#pragma once
// The shade dialog: a dark veil over the whole screen behind the question
// whether a page is to be deleted; it also keeps the users' passwords.
#include <kuv/window.h>

#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace kuv {

class CIdentDlg;

class CShadowDialog : public Window {
public:
    // Opacity of the veil, of 255.
    static constexpr int kAlpha = 205;

    explicit CShadowDialog(QWidget* owner = nullptr);
    ~CShadowDialog() override;

    // Covers the screen with the veil (top-most), asks the page question
    // (warning, OK/Cancel) and takes the veil away again. OK gives IDCANCEL,
    // anything else IDOK; -1 when the veil cannot be made.
    int DoModal();
    // The veil behind any question (caption "Внимание", the message box type given): the
    // box's answer, or -1 when the veil cannot be made.
    int Ask(const QString& question, std::uint32_t type);

    // The identification dialog, whose holder this dialog is.
    CIdentDlg& identDialog();

    // ---- the password store ------------------------------------------------------------
    // Entries live in the settings under kUsersKey, one value per user named
    // by the user text, as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
    // (PBKDF2-HMAC-SHA256, a random 16-byte salt per entry). Only the two
    // fixed users have entries; a user without one has the empty password.
    static const QString kUsersKey;
    static QStringList Users();          // "Администратор", "Оператор"
    static bool IsKnownUser(const QString& user);

    // The stored entry of the user (the salted hash, never the password);
    // empty when nothing is stored or the user is not one of the two.
    QString GetPassword(const QString& user) const;
    // Whether text is the user's password (an absent entry matches only "";
    // an unreadable entry and an unknown user match nothing).
    bool CheckPassword(const QString& user, const QString& text) const;
    // Replaces the user's entry by a new salted hash of newPassword when the
    // current password matches (else box 550) and the confirmation equals
    // newPassword exactly (else box 549). True when the entry was stored.
    bool ChangePassword(const QString& user, const QString& current, const QString& newPassword,
                        const QString& confirmation);

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    QWidget* createWidget(QWidget* parent) override;

private:
    QWidget* boxParent() const;

    QPointer<QWidget> m_owner;
    QPointer<CIdentDlg> m_ident;     // a child of the owner; deleted with this dialog
};

} // namespace kuv
