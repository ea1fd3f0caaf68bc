// The password store of the shade dialog, the identification and password
// change dialogs, and the shade dialog's question.
#include <IdentDlg.h>
#include <ShadowDialog.h>

#include <kuv/msgbox.h>
#include <kuv/settings.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

using namespace kuv;

namespace {

// The two names the store accepts. They are also the value names under kUsersKey, so the
// comparisons depend on their exact spelling.
const QString kAdmin = QStringLiteral("Администратор");
const QString kOperator = QStringLiteral("Оператор");
// Shown when the current password is refused, and also for an unknown user or a failed
// identification, so the text does not tell these cases apart.
const QString kText550 = QStringLiteral("Текущий пароль не соответствует введенному");
// Shown when the current password was right but the two new ones differ.
const QString kText549 = QStringLiteral("Подтверждение пароля введено неверно");

// The texts of the boxes shown since the last call.
QStringList boxesShown() {
    QStringList texts;
    for (const MessageBoxRequest& r : messageBoxLog()) texts << r.text;
    // Emptying the log makes each call report just the boxes since the previous one. Without it a
    // later check would count earlier boxes again.
    clearMessageBoxLog();
    return texts;
}

// Settings and the box log are shared by the whole process, so each test begins by removing the
// users' entries and the logged boxes. After that neither user has a password.
class Passwords : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::instance().removeKey(CShadowDialog::kUsersKey);
        clearMessageBoxLog();
    }
    // An answerer set by a test captures that test's locals by reference, so it must not stay
    // installed once the test body has ended.
    void TearDown() override { setMessageBoxAnswerer(nullptr); }
    CShadowDialog shade;
};

} // namespace

TEST_F(Passwords, AbsentEntryMatchesOnlyTheEmptyPassword) {
    // An absent entry reads as an empty string, and the check below treats it as the empty
    // password.
    EXPECT_EQ(shade.GetPassword(kAdmin), QString());
    EXPECT_TRUE(shade.CheckPassword(kAdmin, QString()));
    // A single space is a password of its own; the input is not trimmed to empty.
    EXPECT_FALSE(shade.CheckPassword(kAdmin, QStringLiteral(" ")));

    // The two new texts agree, so the current password is the one reason for the refusal.
    EXPECT_FALSE(shade.ChangePassword(kAdmin, QStringLiteral("x"), QStringLiteral("new"), QStringLiteral("new")));
    EXPECT_EQ(boxesShown(), QStringList{kText550});
    // A refused change must not create an entry either, or the user would no longer count as
    // having no password.
    EXPECT_FALSE(Settings::instance().hasValue(CShadowDialog::kUsersKey, kAdmin));

    // With no entry the empty current password is the right one, which is how a user gets a first
    // password.
    EXPECT_TRUE(shade.ChangePassword(kAdmin, QString(), QStringLiteral("new"), QStringLiteral("new")));
    EXPECT_EQ(boxesShown(), QStringList());
    EXPECT_TRUE(shade.CheckPassword(kAdmin, QStringLiteral("new")));
    EXPECT_FALSE(shade.CheckPassword(kAdmin, QString()));
    EXPECT_FALSE(shade.CheckPassword(kAdmin, QStringLiteral("New")));
}

TEST_F(Passwords, FailedChangesStoreNothing) {
    ASSERT_TRUE(shade.ChangePassword(kOperator, QString(), QStringLiteral("Смена1"), QStringLiteral("Смена1")));
    // The whole entry is kept for comparison. Each successful change makes a new salt, so even
    // storing the same password again would show up as a difference.
    const QString entry = shade.GetPassword(kOperator);
    struct Case {
        const char* why;
        QString current, newPassword, confirmation, box;
    };
    // Each row fails for one reason. The first two have a wrong current password and matching new
    // ones; the last two have the right current password and a confirmation that differs by case
    // or by a trailing space.
    const Case cases[] = {
        {"wrong current", QStringLiteral("смена1"), QStringLiteral("a"), QStringLiteral("a"), kText550},
        {"empty current", QString(), QStringLiteral("a"), QStringLiteral("a"), kText550},
        {"confirmation differs in case", QStringLiteral("Смена1"), QStringLiteral("Пароль"), QStringLiteral("пароль"), kText549},
        {"confirmation longer", QStringLiteral("Смена1"), QStringLiteral("abc"), QStringLiteral("abc "), kText549},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(shade.ChangePassword(kOperator, c.current, c.newPassword, c.confirmation)) << c.why;
        // Reading the boxes here also empties the log for the next row.
        EXPECT_EQ(boxesShown(), QStringList{c.box}) << c.why;
        EXPECT_EQ(shade.GetPassword(kOperator), entry) << c.why;
    }
    const std::vector<MessageBoxRequest> none = messageBoxLog();
    EXPECT_TRUE(none.empty());
    // The boxes have no caption of their own and an OK button.
    shade.ChangePassword(kOperator, QStringLiteral("x"), QString(), QString());
    // The log is read directly because boxesShown() returns the texts alone and would lose the
    // caption and the type.
    const std::vector<MessageBoxRequest> log = messageBoxLog();
    // Fatal, because the next lines index the first element.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, QString());
    EXPECT_EQ(log[0].type, MB_OK);
}

TEST_F(Passwords, UsersHaveSeparateSaltedEntriesAndNoPlainText) {
    // Both users get the same password, so a difference between their hashes must come from the
    // salts.
    const QString plain = QStringLiteral("Секрет-Пароль-42");
    ASSERT_TRUE(shade.ChangePassword(kAdmin, QString(), plain, plain));
    ASSERT_TRUE(shade.ChangePassword(kOperator, QString(), plain, plain));
    const QString a = shade.GetPassword(kAdmin);
    const QString o = shade.GetPassword(kOperator);
    // Four fields separated by dollar signs: the scheme, the iteration count, a salt of 32 hex
    // digits (16 bytes) and a hash of 64 hex digits (32 bytes, the size of a SHA-256 result). Only
    // lowercase hex digits fit.
    const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$(\\d+)\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));
    const QRegularExpressionMatch ma = form.match(a);
    const QRegularExpressionMatch mo = form.match(o);
    ASSERT_TRUE(ma.hasMatch()) << a.toStdString();
    ASSERT_TRUE(mo.hasMatch()) << o.toStdString();
    // A lower bound instead of an exact count, so the work per check can be raised without
    // touching this test.
    EXPECT_GE(ma.captured(1).toInt(), 100000);
    EXPECT_NE(ma.captured(2), mo.captured(2)) << "salts";
    EXPECT_NE(ma.captured(3), mo.captured(3)) << "hashes";
    EXPECT_TRUE(shade.CheckPassword(kAdmin, plain));
    EXPECT_TRUE(shade.CheckPassword(kOperator, plain));

    // A new salt on every change, even for the same password.
    ASSERT_TRUE(shade.ChangePassword(kAdmin, plain, plain, plain));
    EXPECT_NE(shade.GetPassword(kAdmin), a);
    EXPECT_EQ(shade.GetPassword(kOperator), o);

    // Changing one user's password leaves the other's alone.
    ASSERT_TRUE(shade.ChangePassword(kAdmin, plain, QStringLiteral("другой"), QStringLiteral("другой")));
    EXPECT_TRUE(shade.CheckPassword(kOperator, plain));
    EXPECT_FALSE(shade.CheckPassword(kAdmin, plain));

    // The file is read from disk and not through Settings, so the changes must already have been
    // written at this point.
    QFile file(Settings::instance().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // The user's name may be stored as UTF-8 or as JSON escapes. Finding one of them shows that
    // the file has real content, so the searches below do not pass merely because it is empty.
    EXPECT_TRUE(json.contains(kAdmin.toUtf8()) || json.contains("\\u"));
    // Each password is looked for as UTF-8 and as the hex digits of that UTF-8. The last item is
    // the JSON escape of the first three letters of the first password.
    for (const QByteArray& secret : {plain.toUtf8(), plain.toUtf8().toHex(), QStringLiteral("другой").toUtf8(),
                                     QStringLiteral("другой").toUtf8().toHex(), QByteArray("\\u0421\\u0435\\u043a")})
        EXPECT_FALSE(json.contains(secret)) << secret.constData();
}

TEST_F(Passwords, OnlyTheTwoFixedUsersHaveEntries) {
    const QString guest = QStringLiteral("Гость");
    EXPECT_FALSE(CShadowDialog::IsKnownUser(guest));
    EXPECT_FALSE(CShadowDialog::IsKnownUser(QStringLiteral("Administrator")));
    // A known user without an entry matches the empty password. An unknown name must be refused
    // before that rule applies, or anybody could be identified with an empty field.
    EXPECT_FALSE(shade.CheckPassword(guest, QString()));
    EXPECT_FALSE(shade.ChangePassword(guest, QString(), QStringLiteral("a"), QStringLiteral("a")));
    // An unknown user gets the same box as a wrong password.
    EXPECT_EQ(boxesShown(), QStringList{kText550});
    EXPECT_TRUE(Settings::instance().valueNames(CShadowDialog::kUsersKey).isEmpty());
    // An entry written by hand for another name is not used.
    Settings::instance().writeString(CShadowDialog::kUsersKey, guest, QStringLiteral("x"));
    // The settings do hold a value for this name now, yet the store reports it as absent.
    EXPECT_EQ(shade.GetPassword(guest), QString());
}

TEST_F(Passwords, UnreadableEntriesMatchNothing) {
    // A real entry is made first, so that most of the rows below can differ from it in a single
    // field and their refusal can be traced to that field.
    const QString good = [&] {
        shade.ChangePassword(kAdmin, QString(), QStringLiteral("pw"), QStringLiteral("pw"));
        return shade.GetPassword(kAdmin);
    }();
    // Index 0 is the scheme, 1 the count, 2 the salt and 3 the hash.
    const QStringList parts = good.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    // The rows cover a missing structure, another scheme, counts that are zero, negative, too
    // large for a 32-bit int or too costly, a salt that is not hex, too short or in capitals, a
    // hash one byte short (62 digits) and a trailing separator that adds a fifth field.
    const QStringList bad = {
        QStringLiteral("pw"),
        QStringLiteral("md5$") + parts[1] + QLatin1Char('$') + parts[2] + QLatin1Char('$') + parts[3],
        parts[0] + QStringLiteral("$0$") + parts[2] + QLatin1Char('$') + parts[3],
        parts[0] + QStringLiteral("$99999999999$") + parts[2] + QLatin1Char('$') + parts[3],
        // More work than a check may take.
        parts[0] + QStringLiteral("$5681000$") + parts[2] + QLatin1Char('$') + parts[3],
        parts[0] + QStringLiteral("$-5$") + parts[2] + QLatin1Char('$') + parts[3],
        parts[0] + QLatin1Char('$') + parts[1] + QStringLiteral("$zz$") + parts[3],
        parts[0] + QLatin1Char('$') + parts[1] + QStringLiteral("$ab$") + parts[3],
        parts[0] + QLatin1Char('$') + parts[1] + QLatin1Char('$') + parts[2] + QLatin1Char('$') + parts[3].left(62),
        parts[0] + QLatin1Char('$') + parts[1] + QLatin1Char('$') + parts[2].toUpper() + QLatin1Char('$') + parts[3],
        good + QStringLiteral("$"),
    };
    for (const QString& entry : bad) {
        Settings::instance().writeString(CShadowDialog::kUsersKey, kAdmin, entry);
        EXPECT_FALSE(shade.CheckPassword(kAdmin, QStringLiteral("pw"))) << entry.toStdString();
        // The empty password is tried too, because an unreadable entry must not be taken for an
        // absent one, which the empty password would match.
        EXPECT_FALSE(shade.CheckPassword(kAdmin, QString())) << entry.toStdString();
    }
    // With the good entry back the same password matches, so the refusals came from the entries
    // and not from the user or the password.
    Settings::instance().writeString(CShadowDialog::kUsersKey, kAdmin, good);
    EXPECT_TRUE(shade.CheckPassword(kAdmin, QStringLiteral("pw")));
}

TEST_F(Passwords, IdentificationOkChecksThePassword) {
    // Only the operator gets a password; the administrator keeps none, and the second part of the
    // test relies on that.
    ASSERT_TRUE(shade.ChangePassword(kOperator, QString(), QStringLiteral("op"), QStringLiteral("op")));
    CIdentDlg& dlg = shade.identDialog();
    EXPECT_EQ(dlg.holder(), &shade);
    dlg.show();
    dlg.setUser(kOperator);
    dlg.setPassword(QStringLiteral("wrong"));
    // The handler is called directly, without a modal loop. A refusal must leave the dialog open
    // for another attempt, so its visibility and result are checked as well as the box.
    dlg.OnOK();
    EXPECT_EQ(boxesShown(), QStringList{kText550});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // The user's text decides: the administrator has no password yet.
    dlg.setUser(kAdmin);
    dlg.setPassword(QString());
    dlg.OnOK();
    EXPECT_EQ(boxesShown(), QStringList());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.user(), kAdmin);

    // The same dialog object is used again; accepting only hid it.
    dlg.show();
    dlg.setUser(kOperator);
    dlg.setPassword(QStringLiteral("op"));
    dlg.OnOK();
    EXPECT_FALSE(dlg.isVisible());
    // The typed password can still be read after the dialog is accepted. Dropping it is a separate
    // step, done by clearPassword().
    EXPECT_EQ(dlg.password(), QStringLiteral("op"));
    dlg.clearPassword();
    EXPECT_EQ(dlg.password(), QString());

    // A name that is not one of the users is refused.
    dlg.show();
    dlg.setUser(QStringLiteral("Гость"));
    dlg.setPassword(QString());
    dlg.OnOK();
    EXPECT_EQ(boxesShown(), QStringList{kText550});
    EXPECT_TRUE(dlg.isVisible());
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(Passwords, IdentificationWithoutStoreIdentifiesNobody) {
    // Built without a holder, so there is no store to ask. The administrator with an empty
    // password is accepted when a store is present but refused here.
    CIdentDlg dlg;
    dlg.show();
    dlg.setUser(kAdmin);
    dlg.OnOK();
    EXPECT_EQ(boxesShown(), QStringList{kText550});
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(Passwords, ChangeButtonRunsTheChangeDialogForTheUser) {
    CIdentDlg& dlg = shade.identDialog();
    dlg.setUser(kAdmin);
    // This text belongs to the identification dialog. The last check makes sure that no run of the
    // change dialog alters it.
    dlg.setPassword(QStringLiteral("typed"));
    int runs = 0;
    QString shownUser;
    QStringList fieldsAtStart;
    // Captured by reference, so later steps can switch the runner from OK to Cancel without
    // installing another one.
    int answer = IDOK;
    // Stands in for the modal run of the change dialog. It notes the fields as it finds them, then
    // types an empty current password and a new one. That empty password is right only on the
    // first run, while the administrator has no entry.
    dlg.setChangeDialogRunner([&](CChangePassDlg& change) {
        ++runs;
        shownUser = change.user();
        fieldsAtStart = {change.currentPassword(), change.newPassword(), change.confirmation()};
        change.setCurrentPassword(QString());
        change.setNewPassword(QStringLiteral("adm1n"));
        change.setConfirmation(QStringLiteral("adm1n"));
        return answer;
    });
    // Text left from an earlier use must be gone when the runner starts; the snapshot checked
    // below shows whether it is.
    dlg.changeDialog().setCurrentPassword(QStringLiteral("left over"));
    dlg.OnChangePassword();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shownUser, kAdmin);
    EXPECT_EQ(fieldsAtStart, (QStringList{QString(), QString(), QString()}));
    EXPECT_TRUE(shade.CheckPassword(kAdmin, QStringLiteral("adm1n")));
    // The operator still matches the empty password, so the change went to the named user alone.
    EXPECT_TRUE(shade.CheckPassword(kOperator, QString()));
    EXPECT_EQ(dlg.changeDialog().newPassword(), QString()) << "texts are dropped after the change";

    // Cancel changes nothing; the wrong current password shows 550 and keeps the entry.
    const QString entry = shade.GetPassword(kAdmin);
    answer = IDCANCEL;
    // The runner fills in the fields on this run too, so its answer alone keeps the new password
    // from being stored.
    dlg.OnChangePassword();
    EXPECT_EQ(shade.GetPassword(kAdmin), entry);
    answer = IDOK;
    dlg.OnChangePassword();    // the runner types an empty current password
    // The log has not been read since the test began, so this one box covers all three runs: the
    // successful one and the cancelled one showed none.
    EXPECT_EQ(boxesShown(), QStringList{kText550});
    EXPECT_EQ(shade.GetPassword(kAdmin), entry);
    EXPECT_EQ(dlg.password(), QStringLiteral("typed"));
}

TEST_F(Passwords, DialogTextsAndFields) {
    CIdentDlg& dlg = shade.identDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Идентификация пользователя"));
    QStringList labels;
    // The direct children come in the order they were added, so the comparison fixes the order of
    // the labels as well as their texts.
    for (QLabel* l : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) labels << l->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Пользователь:"), QStringLiteral("Пароль:")}));
    // The controls are found by object name, which is the control number written as text.
    auto* users = dlg.findChild<QComboBox*>(QStringLiteral("1002"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(users, nullptr);
    EXPECT_TRUE(users->isEditable());
    ASSERT_EQ(users->count(), 2);
    EXPECT_EQ(users->itemText(0), kAdmin);
    EXPECT_EQ(users->itemText(1), kOperator);
    users->lineEdit()->setText(QStringLiteral("Гость"));
    // By default an editable combo box adds the typed text to its list when Return is pressed, so
    // the count is checked after a real key event.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(users->lineEdit(), &enter);
    EXPECT_EQ(users->count(), 2) << "a typed name is not added";
    EXPECT_EQ(dlg.user(), QStringLiteral("Гость"));
    auto* password = dlg.findChild<QLineEdit*>(QStringLiteral("1003"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto* change = dlg.findChild<QPushButton*>(QStringLiteral("1004"));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->text(), QStringLiteral("..."));

    // Initialisation selects the whole password.
    dlg.setPassword(QStringLiteral("abc"));
    // Called after the text is set, because the selection covers what the field holds at that
    // moment. The user can then type straight over it.
    dlg.OnInitDialog();
    EXPECT_EQ(password->selectedText(), QStringLiteral("abc"));

    CChangePassDlg& cp = dlg.changeDialog();
    EXPECT_EQ(cp.windowTitle(), QStringLiteral("Смена пароля"));
    labels.clear();
    for (QLabel* l : cp.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) labels << l->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Пользователь:"), QStringLiteral("Текущий пароль"),
                                   QStringLiteral("Новый пароль"), QStringLiteral("Подтверждение нового пароля")}));
    cp.setUser(kOperator);
    auto* shown = cp.findChild<QComboBox*>(QStringLiteral("1002"));
    ASSERT_NE(shown, nullptr);
    // The user is shown here but cannot be changed; the name comes from setUser().
    EXPECT_FALSE(shown->isEnabled());
    EXPECT_EQ(shown->currentText(), kOperator);
    for (const char* id : {"1003", "1004", "1005"}) {
        auto* e = cp.findChild<QLineEdit*>(QString::fromLatin1(id));
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->echoMode(), QLineEdit::Password) << id;
    }
}

TEST_F(Passwords, ShadeOkGivesCancelAndCancelGivesOk) {
    // What the veil looks like while the question is open. It must be recorded from inside the
    // answerer, because the window is gone once DoModal() returns. The defaults make the checks
    // fail if the answerer is never called.
    struct Seen {
        bool shown = false;
        QRect geometry;
        qreal opacity = 0;
        bool onTop = false;
        MessageBoxRequest request;
    } seen;
    int answer = IDOK;
    setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        seen.request = r;
        // The pointer is tested before it is used, so a missing widget gives false instead of a
        // crash.
        seen.shown = shade.isWindow() && shade.widget() && shade.widget()->isVisible();
        if (shade.widget()) {
            seen.geometry = shade.widget()->geometry();
            seen.opacity = shade.widget()->windowOpacity();
            seen.onTop = shade.widget()->windowFlags() & Qt::WindowStaysOnTopHint;
        }
        return answer;
    });
    // The result is the reverse of the button: OK in the box, which confirms the deletion, returns
    // IDCANCEL, and the other answers tried here return IDOK. Callers must read it that way round.
    EXPECT_EQ(shade.DoModal(), IDCANCEL);
    EXPECT_TRUE(seen.shown);
    // The virtual geometry spans all screens of the desktop, not just the primary one.
    EXPECT_EQ(seen.geometry, QGuiApplication::primaryScreen()->virtualGeometry());
    // 205 / 255 is about 0.804; the tolerance leaves room for an opacity kept in coarser steps.
    EXPECT_NEAR(seen.opacity, 205 / 255.0, 0.01);
    EXPECT_TRUE(seen.onTop);
    EXPECT_EQ(seen.request.text, QStringLiteral("Вы действительно хотите удалить страницу из проекта?"));
    EXPECT_EQ(seen.request.caption, QStringLiteral("Внимание"));
    EXPECT_EQ(seen.request.type, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_FALSE(shade.isWindow()) << "the veil goes with the answer";

    answer = IDCANCEL;
    EXPECT_EQ(shade.DoModal(), IDOK);
    // The box closed some other way: the page is not deleted either.
    answer = 0;
    EXPECT_EQ(shade.DoModal(), IDOK);
}
