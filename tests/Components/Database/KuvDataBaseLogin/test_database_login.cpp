// The login point through the test host and its module on the private MariaDB
// server: run start, log-in, failed log-in and log-out as texts on both outputs
// and as Registration to the host; the buttons; the login window; the
// administration and group dialogs driven as an operator drives them.
#include "../DbUsers/login_db.h"

#include <component_rig.h>
#include <LoginDialogs.h>
#include <pane_lines.h>

#include <kuv/commdlg.h>
#include <kuv/msgbox.h>
#include <kuv/systemclock.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

// Texts in failure messages as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace kuv;
using namespace kuv::test;
using namespace kuv::dbtest;

namespace {

const QString kProgId = QStringLiteral("Kuv.KuvDataBaseLogin.1");
// Property numbers for host.put and host.get. They count up from 1, so ID_SERVERTYPE is 12, and a
// name put in between would shift those after it.
enum : DISPID {
    ID_IP = 1, ID_DSN, ID_USER, ID_PASSWORD, ID_TABLEUSERS, ID_NEEDLOGIN, ID_DATABASE, ID_TABLEGROUPS, ID_ENABLEEXIT,
    ID_SHOWUSERS, ID_COMPLEXPASSWORD, ID_SERVERTYPE
};
// Control ids of the two buttons on the component's face: the first opens the administration, the
// second logs in or out depending on whether somebody is logged in.
constexpr int kManage = 201, kEnter = 202;
// The name and group that stand on the outputs while nobody is logged in.
const QString kPseudo = QStringLiteral("Незарегистрированный, группа Не задана");

// Saves a picture of a widget when KUV_DBLOGIN_SHOTS names a folder.
void shot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("KUV_DBLOGIN_SHOTS");
    // Without the variable nothing is written, so the calls can stay in the tests.
    if (dir.isEmpty() || !w) return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A double-click on a cell as the mouse makes it.
void doubleClick(QTableWidget* list, int row, int column) {
    // A table receives its mouse events on the viewport, and visualRect counts in the viewport's
    // coordinates too. The position is good only once the list is laid out, which is why
    // administer shows the dialog first.
    QWidget* vp = list->viewport();
    const QPoint at = list->visualRect(list->model()->index(row, column)).center();
    const QPoint global = vp->mapToGlobal(at);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // On a release the left button is no longer among the pressed ones, as with a real mouse.
        QMouseEvent e(t, at, global, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
}

// sendEvent delivers at once, so whatever the key causes is done on return. The press may close
// the editor w, but w must outlive it, because the release goes to it as well.
void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

template <class W>
W* child(QWidget& d, const char* name) {
    // A missing child is recorded as a failure and null is returned, so a helper can go on only
    // after checking the pointer.
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// The texts of a list's rows, cell by cell.
QList<QStringList> cells(QTableWidget* list) {
    QList<QStringList> out;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList row;
        // A cell without an item reads as an empty text, the same as an item with no text.
        for (int c = 0; c < list->columnCount(); ++c) row << (list->item(r, c) ? list->item(r, c)->text() : QString());
        out << row;
    }
    return out;
}

// Sets up one login point in run mode on a fresh users database. Its two outputs go to a probe,
// its events stay with the host and its message boxes are answered and noted, so a test acts
// through the buttons and dialogs and then reads sent, registrations and shown.
class LoginPoint : public ::testing::Test {
protected:
    void SetUp() override {
        KUV_REQUIRE_MARIADB();
        registerComponentModule(QStringLiteral("KuvDataBaseLogin"));
        // Message boxes are answered with OK at once and their texts kept; otherwise a box would
        // wait for an operator.
        setMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            shown << r.text;
            return IDOK;
        });
        // The tables must exist before configure, which takes their names from db.
        db = makeLoginDb();
        // The tests count on these rows: Иванов in Администраторы with rights 2, Петров in
        // Операторы with rights 1, and Сидоров without a group.
        fillStandard(db);
        login = &host.create(kProgId, true, 0, QRect(10, 10, 280, 100));
        TestHost::Component* pc = nullptr;
        probe = &host.createProbe(true, 0, &pc);
        // Output 1, the current user, arrives at the probe as pin 6; output 2, the messages about
        // what happened, as pin 8. The tests ask for these pin numbers.
        host.link(*login, 1, *pc, 6);
        host.link(*login, 2, *pc, 8);
        configure();
    }
    void TearDown() override {
        // The answerers, the keyboard property and the stepped clock live outside the fixture. The
        // message box answerer holds this, so it must be gone before the object is.
        setModalDialogAnswerer(nullptr);
        setMessageBoxAnswerer(nullptr);
        qApp->setProperty(dbusers::kKeyboardLanguageProperty, QVariant());
        setSteppedSteadyTime(false);
    }

    // The ASSERT ends put alone; the test goes on with the failure recorded under the property's
    // number.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*login, id, v), S_OK) << id; }
    QString text(DISPID id) { return host.get(*login, id).toString(); }

    void configure() {
        MariaDbServer& server = MariaDbServer::instance();
        put(ID_IP, Variant(server.host()));
        put(ID_DSN, Variant(db.dsn));
        put(ID_DATABASE, Variant(db.database));
        put(ID_USER, Variant(server.user()));
        put(ID_PASSWORD, Variant(server.password()));
        put(ID_TABLEUSERS, Variant(db.users));
        put(ID_TABLEGROUPS, Variant(db.groups));
        put(ID_SERVERTYPE, Variant(QStringLiteral("MariaDB ODBC")));
    }

    // The main program enables the controls for the run (clicks reach them then).
    void start() {
        host.start();
        EnableWindow(login->wnd, true);
        // Work queued by the start is carried out here, so tests can look at outputs and windows
        // right after.
        processPending();
    }

    HWND button(int id) const { return GetDlgItem(login->wnd, id); }
    void click(int id) {
        // SendMessage returns only when the click has been dealt with, including a modal dialog
        // that it opens.
        SendMessage(button(id), BM_CLICK);
        processPending();
    }

    QDialog* loginWindow() const {
        // The window is looked up afresh on each call among the component's children, by object
        // name. The result is null as long as there is none.
        for (HWND h : GetChildWindows(login->wnd))
            if (Window* w = windowFromHandle(h))
                if (auto* d = qobject_cast<QDialog*>(w->widget()))
                    if (d->objectName() == QStringLiteral("KuvSingleLogin")) return d;
        return nullptr;
    }

    // Types a name and a password into the login window (opened with the enter button) and presses "Вход".
    void logIn(const QString& name, const QString& password) {
        // The enter button is pressed only when the window is not open. A window left by a failed
        // attempt is used again. Nobody may be logged in here, as the same button would then log
        // out.
        if (!loginWindow() || !loginWindow()->isVisible()) click(kEnter);
        QDialog* w = loginWindow();
        ASSERT_TRUE(w && w->isVisible());
        // The text is typed and not picked from the list, so names that the database does not know
        // can be tried too.
        child<QComboBox>(*w, "combo211")->setEditText(name);
        child<QLineEdit>(*w, "edit209")->setText(password);
        child<QPushButton>(*w, "button210")->click();
        processPending();
    }

    // The texts an output sent since the last clear.
    QStringList sent(int pin) const {
        // The pin is the probe's number, 6 or 8, not the number of the login point's output.
        QStringList out;
        for (const Received& r : probe->received)
            if (r.pin == pin) out << r.text;
        return out;
    }
    // Registration events since the last clear: (name, rights).
    std::vector<std::pair<QString, int>> registrations() const {
        std::vector<std::pair<QString, int>> out;
        // Limited to this login point; the design-view twin made in one test is asked for
        // separately.
        for (const FiredEvent* e : host.eventsOf(EVENT_KUV_REGISTRATION, login))
            out.emplace_back(e->args[0].toString(), e->args[1].toInt());
        return out;
    }
    // Empties all three records together, so that the next checks see only what happens after this
    // call.
    void clear() {
        probe->clear();
        host.clearEvents();
        shown.clear();
    }

    // Opens "Управление" and lets act work on it (shown, so it lays out as on screen).
    void administer(const std::function<void(QDialog&)>& act, const std::function<void(QDialog&)>& groups = {}) {
        bool opened = false;
        // The references captured here stay good because the dialog runs inside click, and the
        // answerer is taken away before this function ends. A group dialog opened by act comes
        // back into this same lambda while the outer dialog is still being worked on.
        setModalDialogAnswerer([&](QDialog& d, const ModalDialogRequest&) {
            d.show();
            if (d.objectName() == QStringLiteral("KuvLoginDlg")) {
                opened = true;
                act(d);
            } else if (d.objectName() == QStringLiteral("KuvGroupDlg") && groups) {
                groups(d);
            }
            processPending();
            // The dialogs end as if cancelled, so a change reaches the database only if act or
            // groups pressed the button that writes it.
            return int(QDialog::Rejected);
        });
        click(kManage);
        processPending();
        setModalDialogAnswerer(nullptr);
        // Catches the case where the button opened nothing, in which act, with its checks inside,
        // would never have run.
        EXPECT_TRUE(opened);
    }

    // Edits one cell of a dialog's list: a double-click, the text or choice, then Enter (or Escape).
    static void editCell(QDialog& d, int row, int column, const QString& value, int endKey = Qt::Key_Return) {
        auto* list = child<QTableWidget>(d, "list203");
        ASSERT_TRUE(list);
        doubleClick(list, row, column);
        QWidget* editor = nullptr;
        // Which editor opens depends on the cell, so the visible one of the three is taken.
        for (const char* name : {"edit", "combo213", "edit205"})
            if (QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(name)); w && w->isVisible()) editor = w;
        ASSERT_TRUE(editor) << "no editor at " << row << "," << column;
        // For a choice that the list does not have, findText gives -1 and the combo is left
        // without a selection.
        if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(value);
        else if (auto* c = qobject_cast<QComboBox*>(editor)) c->setCurrentIndex(c->findText(value));
        key(editor, endKey);
        // The editor has to close on Enter and on Escape alike; what differs is whether the cell
        // takes the value.
        EXPECT_FALSE(editor->isVisible());
    }
    static void press(QDialog& d, const char* name) {
        if (auto* b = child<QPushButton>(d, name)) {
            // click on a disabled button does nothing, so without this check a later expectation
            // would fail with no hint of the cause.
            EXPECT_TRUE(b->isEnabled()) << name;
            b->click();
        }
        processPending();
    }
    static int rowOf(QDialog& d, const QString& name) {
        auto* list = d.findChild<QTableWidget*>(QStringLiteral("list203"));
        // Names stand in column 0. A missing list skips the loop and ends in the same failure as a
        // missing name, with -1 returned.
        for (int r = 0; list && r < list->rowCount(); ++r)
            if (list->item(r, 0) && list->item(r, 0)->text() == name) return r;
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }

    TestHost host;
    LoginDb db;
    // Both pointers refer to components that the host made in SetUp; the fixture does not delete
    // them.
    TestHost::Component* login = nullptr;
    Probe* probe = nullptr;
    QStringList shown;
};

TEST_F(LoginPoint, RunStartLogInFailureAndLogOut) {
    start();
    // Left logged in when the run stops, so the next start has a user to forget.
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    host.stop();
    clear();
    // A new run makes the pseudo-user current again and says so.
    start();
    EXPECT_EQ(sent(6), QStringList{kPseudo});
    EXPECT_EQ(sent(8), QStringList{QStringLiteral("Вход пользователя ") + kPseudo});
    // The pseudo-user is reported with rights 0, so the host takes away what an earlier user was
    // allowed.
    EXPECT_EQ(registrations(), (std::vector<std::pair<QString, int>>{{QStringLiteral("Незарегистрированный"), 0}}));
    EXPECT_EQ(GetWindowText(button(kEnter)), QStringLiteral("Вход"));
    EXPECT_TRUE(IsWindowEnabled(button(kEnter)));
    EXPECT_FALSE(IsWindowEnabled(button(kManage)));

    clear();
    logIn(QStringLiteral("Петров"), QStringLiteral("wrong"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Введен неверный пароль")});
    // The name is known, so the message gives the user's real group. For a name that the database
    // does not hold, further below, the pseudo-user is named instead.
    EXPECT_EQ(sent(8), QStringList{QStringLiteral("Безуспешная попытка входа, пользователь Петров, группа Операторы")});
    EXPECT_TRUE(sent(6).isEmpty());
    // A failed attempt leaves the current user as it was, so neither the user output nor the host
    // hears of it.
    EXPECT_TRUE(registrations().empty());
    EXPECT_TRUE(loginWindow()->isVisible());   // the window stays for another try
    clear();
    logIn(QStringLiteral("Кто-то"), QStringLiteral("Admin#2024"));
    EXPECT_EQ(sent(8), QStringList{QStringLiteral("Безуспешная попытка входа, пользователь ") + kPseudo});

    clear();
    // With value events on, the host records the outputs in the same list as Registration, which
    // makes their order visible.
    host.valueEvents(*login, true);
    logIn(QStringLiteral("Петров"), QStringLiteral("Petrov!99"));
    // Both outputs are sent before the host hears of the rights.
    std::vector<DISPID> order;
    for (const FiredEvent& e : host.events)
        if (e.id == EVENT_KUV_CONTACT_VALUE_STRING || e.id == EVENT_KUV_REGISTRATION) order.push_back(e.id);
    EXPECT_EQ(order, (std::vector<DISPID>{EVENT_KUV_CONTACT_VALUE_STRING, EVENT_KUV_CONTACT_VALUE_STRING,
                                          EVENT_KUV_REGISTRATION}));
    host.valueEvents(*login, false);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(loginWindow()->isVisible());
    EXPECT_EQ(sent(6), QStringList{QStringLiteral("Петров, группа Операторы")});
    EXPECT_EQ(sent(8), QStringList{QStringLiteral("Вход пользователя Петров, группа Операторы")});
    // The number is the rights of the user's group, 1 for Операторы.
    EXPECT_EQ(registrations(), (std::vector<std::pair<QString, int>>{{QStringLiteral("Петров"), 1}}));
    EXPECT_EQ(GetWindowText(button(kEnter)), QStringLiteral("Выход"));
    EXPECT_TRUE(IsWindowEnabled(button(kManage)));

    clear();
    click(kEnter);   // log-out
    // The log-out message still names the user who leaves, while the user output already gives the
    // pseudo-user.
    EXPECT_EQ(sent(8), QStringList{QStringLiteral("Выход пользователя Петров, группа Операторы")});
    EXPECT_EQ(sent(6), QStringList{kPseudo});
    EXPECT_EQ(registrations(), (std::vector<std::pair<QString, int>>{{QStringLiteral("Незарегистрированный"), 0}}));
    EXPECT_EQ(GetWindowText(button(kEnter)), QStringLiteral("Вход"));
    EXPECT_FALSE(IsWindowEnabled(button(kManage)));
    EXPECT_FALSE(loginWindow()->isVisible());
    // The face shows the current user.
    shot(windowFromHandle(login->wnd)->widget(), QStringLiteral("face"));
    host.stop();
}

TEST_F(LoginPoint, LoginWindowNamesLayoutAndNoDatabase) {
    // Both properties are set before the start, because the window is already shown, with its
    // names filled in, when the run begins.
    put(ID_SHOWUSERS, Variant(true));
    put(ID_NEEDLOGIN, Variant(true));
    qApp->setProperty(dbusers::kKeyboardLanguageProperty, 1049);
    // From here time moves only through advanceSteadyTime, so the label's refresh can be checked
    // to the step.
    setSteppedSteadyTime(true);
    start();
    QDialog* w = loginWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());   // need login: shown at the start
    auto* names = child<QComboBox>(*w, "combo211");
    // The pseudo-user and the three users of the standard database.
    ASSERT_EQ(names->count(), 4);
    EXPECT_EQ(names->itemText(0), QStringLiteral("Незарегистрированный"));
    EXPECT_EQ(names->itemText(2), QStringLiteral("Петров"));
    auto* layout = child<QLabel>(*w, "static219");
    EXPECT_EQ(layout->text(), QStringLiteral("Ru"));
    qApp->setProperty(dbusers::kKeyboardLanguageProperty, 1033);
    // 400 is not enough for the label to be read again; with the 100 below it comes to 500 and the
    // new layout shows. A language without a label of its own gives "?".
    advanceSteadyTime(400);
    processPending();
    EXPECT_EQ(layout->text(), QStringLiteral("Ru"));
    advanceSteadyTime(100);
    processPending();
    EXPECT_EQ(layout->text(), QStringLiteral("En"));
    qApp->setProperty(dbusers::kKeyboardLanguageProperty, 1031);
    advanceSteadyTime(500);
    processPending();
    EXPECT_EQ(layout->text(), QStringLiteral("?"));
    shot(w, QStringLiteral("login-window"));

    // The picked name is remembered for the next showing.
    names->setCurrentIndex(2);
    // The name was picked from the list, so only the password has to be typed.
    child<QLineEdit>(*w, "edit209")->setText(QStringLiteral("Petrov!99"));
    child<QPushButton>(*w, "button210")->click();
    processPending();
    EXPECT_FALSE(w->isVisible());
    // The first click logs Петров out, the second opens the window again; the button does one or
    // the other, never both.
    click(kEnter);   // out
    click(kEnter);   // the window again
    EXPECT_EQ(names->currentIndex(), 2);
    // The name is kept between showings, the password is not.
    EXPECT_TRUE(child<QLineEdit>(*w, "edit209")->text().isEmpty());

    // Without the database the attempt fails with its text and the window stays.
    clear();
    // This is the password of the database, not of the user. It is changed while the window is
    // open and must count from the next attempt on.
    put(ID_PASSWORD, Variant(QStringLiteral("not-the-password")));
    child<QLineEdit>(*w, "edit209")->setText(QStringLiteral("Petrov!99"));
    child<QPushButton>(*w, "button210")->click();
    processPending();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Нет подключения к БД пользователей")});
    EXPECT_TRUE(w->isVisible());
    // Without the database the user cannot be looked up, so this is not reported as a failed
    // log-in.
    EXPECT_TRUE(sent(8).isEmpty());
    child<QPushButton>(*w, "button2")->click();   // "Отмена"
    EXPECT_FALSE(w->isVisible());
    host.stop();
}

TEST_F(LoginPoint, PropertiesAndProtectedPassword) {
    // The host keeps the property's value in the project: the protected form only.
    const QString stored = text(ID_PASSWORD);
    // Reading the property gives the protected form, and the helper checks that it belongs to the
    // password set in configure.
    EXPECT_TRUE(kuv::dbtest::isProtectedFormOf(stored, MariaDbServer::instance().password()));
    // An empty address falls back to the local machine and an unknown server type to MySQL, while
    // an empty name for the groups table, further below, is kept as it is.
    put(ID_IP, Variant(QString()));
    EXPECT_EQ(text(ID_IP), QStringLiteral("127.0.0.1"));
    put(ID_SERVERTYPE, Variant(QStringLiteral("Oracle")));
    EXPECT_EQ(text(ID_SERVERTYPE), QStringLiteral("MySQL"));
    put(ID_SERVERTYPE, Variant(QStringLiteral("Firebird/Interbase")));
    EXPECT_EQ(text(ID_SERVERTYPE), QStringLiteral("Firebird/Interbase"));
    // No Firebird driver here: the attempt fails as without a database.
    start();
    clear();
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Нет подключения к БД пользователей")});
    EXPECT_TRUE(registrations().empty());
    host.stop();
    put(ID_SERVERTYPE, Variant(QStringLiteral("MariaDB ODBC")));
    put(ID_TABLEGROUPS, Variant(QString()));
    EXPECT_EQ(text(ID_TABLEGROUPS), QString());
    // Put back because the log-in below expects rights 2, and these come from the group.
    put(ID_TABLEGROUPS, Variant(db.groups));
    // The project's token brings the password back.
    put(ID_PASSWORD, Variant(QStringLiteral("other")));
    // The property takes the plain password as well as the stored form. "other" is set in between,
    // so the log-in below can only succeed if the stored form was turned back.
    put(ID_PASSWORD, Variant(stored));
    start();
    clear();
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    EXPECT_EQ(registrations(), (std::vector<std::pair<QString, int>>{{QStringLiteral("Иванов"), 2}}));
    host.stop();

    // The design view's twin has neither buttons nor a login window and sends nothing at a start.
    TestHost::Component& design = host.create(kProgId, false);
    // Created with false, the component stays in design view, and runMode alone must not make it
    // act.
    EXPECT_TRUE(GetChildWindows(design.wnd).empty());
    clear();
    host.runMode(design, true);
    processPending();
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_REGISTRATION, &design).empty());
    host.runMode(design, false);
}

TEST_F(LoginPoint, EnterIsAlwaysThereWithExitOff) {
    put(ID_ENABLEEXIT, Variant(false));
    start();
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    EXPECT_EQ(GetWindowText(button(kEnter)), QStringLiteral("Выход"));
    // With exit off the button is blocked only while somebody is logged in. The property works at
    // once during the run, in both directions, as the next lines show.
    EXPECT_FALSE(IsWindowEnabled(button(kEnter)));
    put(ID_ENABLEEXIT, Variant(true));
    EXPECT_TRUE(IsWindowEnabled(button(kEnter)));
    put(ID_ENABLEEXIT, Variant(false));
    EXPECT_FALSE(IsWindowEnabled(button(kEnter)));
    // The administrator deletes himself: logged out, the dialog closes, and "Вход" can be pressed.
    clear();
    bool closed = false;
    administer([&](QDialog& d) {
        auto* list = child<QTableWidget>(d, "list203");
        // The delete button works on the selected row, and the user is gone from the database only
        // after button208 writes the list back.
        list->selectRow(rowOf(d, QStringLiteral("Иванов")));
        press(d, "button207");
        press(d, "button208");
        // Noted before the answerer returns, so it shows that the dialog closed by itself.
        closed = !d.isVisible();
    });
    EXPECT_TRUE(closed);
    // The deletion is reported first, while its user is still the current one, and the log-out
    // follows from it.
    EXPECT_EQ(sent(8), (QStringList{QStringLiteral("Удаление пользователя Иванов, группа Администраторы"),
                                    QStringLiteral("Выход пользователя Иванов, группа Администраторы")}));
    EXPECT_EQ(registrations(), (std::vector<std::pair<QString, int>>{{QStringLiteral("Незарегистрированный"), 0}}));
    EXPECT_EQ(GetWindowText(button(kEnter)), QStringLiteral("Вход"));
    // Exit is still off, but nobody is logged in now. If the button stayed blocked, no one could
    // log in any more.
    EXPECT_TRUE(IsWindowEnabled(button(kEnter)));
    EXPECT_EQ(db.userRows().size(), 2);
    host.stop();
}

TEST_F(LoginPoint, AdministrationWritesBack) {
    start();
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    clear();
    administer([&](QDialog& d) {
        auto* list = child<QTableWidget>(d, "list203");
        // Passwords are shown as a fixed row of twelve asterisks, whatever their length. A user
        // without a group has an empty cell, which differs from the pseudo-user's "Не задана".
        EXPECT_EQ(cells(list), (QList<QStringList>{{"Незарегистрированный", "Не задана", "************"},
                                                   {"Иванов", "Администраторы", "************"},
                                                   {"Петров", "Операторы", "************"},
                                                   {"Сидоров", "", "************"}}));
        for (const char* b : {"button206", "button207", "button208", "button216"})
            EXPECT_TRUE(child<QPushButton>(d, b)->isEnabled()) << b;
        // The pseudo-user's row opens no editor.
        doubleClick(list, 0, 0);
        EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("edit"))->isVisible());
        // Escape in the password cell changes nothing.
        editCell(d, 2, 2, QStringLiteral("Changed#99"), Qt::Key_Escape);
        EXPECT_EQ(list->item(2, 2)->text(), QStringLiteral("************"));
        // Rename and re-password the user without a group; regroup another.
        editCell(d, 3, 0, QStringLiteral("Сидоров-Младший"));
        editCell(d, 3, 2, QStringLiteral("Sidorov#New2"));
        editCell(d, 2, 1, QStringLiteral("Администраторы"));
        // Two new users of one name; one more with a weak password.
        for (const QString& name : {QStringLiteral("Новый"), QStringLiteral("Новый"), QStringLiteral("Слабый")}) {
            press(d, "button206");
            // A new user is added at the end. The three rounds make rows 4, 5 and 6, and nothing
            // is checked against the database until button208.
            const int row = list->rowCount() - 1;
            editCell(d, row, 0, name);
            editCell(d, row, 1, QStringLiteral("Операторы"));
            editCell(d, row, 2, name == QStringLiteral("Слабый") ? QStringLiteral("abc") : QStringLiteral("Novyi#123"));
        }
        shot(&d, QStringLiteral("administration"));
        press(d, "button208");
        // The refresh shows what the database holds.
        EXPECT_EQ(cells(list), (QList<QStringList>{{"Незарегистрированный", "Не задана", "************"},
                                                   {"Иванов", "Администраторы", "************"},
                                                   {"Петров", "Администраторы", "************"},
                                                   {"Сидоров-Младший", "", "************"},
                                                   {"Новый", "Операторы", "************"}}));
    });
    // The second "Новый" and the weak password are refused with one box each; the other changes in
    // the same list are still written.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Пользователь с таким именем уже существует"),
                                  QStringLiteral("Недостаточно сложный пароль!!!")}));
    // A new name or group and a new password are separate messages, so Сидоров has two. They
    // already use the new name and group.
    EXPECT_EQ(sent(8), (QStringList{QStringLiteral("Изменение данных пользователя Петров, группа Администраторы"),
                                    QStringLiteral("Изменение данных пользователя Сидоров-Младший, группа "),
                                    QStringLiteral("Изменение пароля пользователя Сидоров-Младший, группа "),
                                    QStringLiteral("Добавление пользователя Новый, группа Операторы")}));
    const auto rows = db.userRows();
    ASSERT_EQ(rows.size(), 4);
    // A row is id, name, group id and password hash. Only the group of Петров changed, so the hash
    // must still be that of the old password, not of the asterisks in the cell.
    EXPECT_EQ(rows[1], (QStringList{"2", "Петров", "2", dbusers::HashPassword(QStringLiteral("Petrov!99"))}));
    EXPECT_EQ(rows[2], (QStringList{"3", "Сидоров-Младший", "", dbusers::HashPassword(QStringLiteral("Sidorov#New2"))}));
    EXPECT_EQ(rows[3], (QStringList{"4", "Новый", "1", dbusers::HashPassword(QStringLiteral("Novyi#123"))}));
    host.stop();
}

TEST_F(LoginPoint, OrdinaryUserChangesOnlyTheOwnPassword) {
    start();
    logIn(QStringLiteral("Петров"), QStringLiteral("Petrov!99"));
    clear();
    administer([&](QDialog& d) {
        auto* list = child<QTableWidget>(d, "list203");
        // A user with rights 1 sees no row but the own one, and the buttons for adding, deleting
        // and groups are blocked.
        EXPECT_EQ(cells(list), (QList<QStringList>{{"Петров", "Операторы", "************"}}));
        for (const char* b : {"button206", "button207", "button216"})
            EXPECT_FALSE(child<QPushButton>(d, b)->isEnabled()) << b;
        doubleClick(list, 0, 0);
        EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("edit"))->isVisible());
        // Leaving "************" as it is changes nothing; a new one is written.
        editCell(d, 0, 2, QStringLiteral("************"));
        // Nothing may come of this first save: the twelve asterisks stand for an unchanged
        // password. The single message expected below belongs to the second one.
        press(d, "button208");
        editCell(d, 0, 2, QStringLiteral("Petrov#2025"));
        press(d, "button208");
    });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sent(8), QStringList{QStringLiteral("Изменение пароля пользователя Петров, группа Операторы")});
    EXPECT_EQ(db.userRows()[1][3], dbusers::HashPassword(QStringLiteral("Petrov#2025")));
    host.stop();
}

TEST_F(LoginPoint, GroupDialogWritesBack) {
    start();
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    clear();
    QStringList groupChoices;
    administer(
        [&](QDialog& d) {
            // The group dialog opens and closes within this press, with the second lambda working
            // on it, so the lines after it already see the changed groups.
            press(d, "button216");
            // The group dialog's close refreshed the users list: the new group is offered.
            editCell(d, rowOf(d, QStringLiteral("Сидоров")), 1, QStringLiteral("Наблюдатели"));
            press(d, "button208");
        },
        [&](QDialog& g) {
            auto* list = child<QTableWidget>(g, "list203");
            EXPECT_EQ(cells(list), (QList<QStringList>{{"Операторы", "Квитирование"}, {"Администраторы", "Администрирование"}}));
            editCell(g, 0, 0, QStringLiteral("Дежурные"));
            editCell(g, 0, 1, QStringLiteral("Нет"));
            editCell(g, 1, 1, QStringLiteral("Квитирование"), Qt::Key_Escape);
            // Adds an empty group row at the end, index 2 here and index 3 the next time.
            press(g, "button214");
            editCell(g, 2, 0, QStringLiteral("Наблюдатели"));
            editCell(g, 2, 1, QStringLiteral("Квитирование"));
            press(g, "button214");
            editCell(g, 3, 0, QStringLiteral("Администраторы"));   // taken
            shot(&g, QStringLiteral("groups"));
            // The row with the name already taken is refused with a box and missing after the
            // refresh, while the other rows are written.
            press(g, "button208");
            EXPECT_EQ(cells(list), (QList<QStringList>{{"Дежурные", "Нет"},
                                                       {"Администраторы", "Администрирование"},
                                                       {"Наблюдатели", "Квитирование"}}));
        });
    EXPECT_EQ(shown, QStringList{QStringLiteral("Такая группа уже существует")});
    // Name and rights of the first group were both changed, which gives two messages of the same
    // text, both with the new name.
    EXPECT_EQ(sent(8), (QStringList{QStringLiteral("Изменение данных группы Дежурные"),
                                    QStringLiteral("Изменение данных группы Дежурные"),
                                    QStringLiteral("Добавление группы Наблюдатели"),
                                    QStringLiteral("Изменение данных пользователя Сидоров, группа Наблюдатели")}));
    // Rights are stored as numbers: "Нет" is 0, "Квитирование" 1 and "Администрирование" 2. The
    // group keeps its id when renamed, so its users still belong to it.
    EXPECT_EQ(db.groupRows(), (QList<QStringList>{{"1", "Дежурные", "0"}, {"2", "Администраторы", "2"},
                                                 {"3", "Наблюдатели", "1"}}));
    // The user's row refers to the new group by its id, not by its name.
    EXPECT_EQ(db.userRows()[2][2], QStringLiteral("3"));
    host.stop();
}

// The users database as the message pane tells it: a wrong password is one line with the
// driver's reason and the login point's caption, however often the operator tries; the first
// attempt that connects again is one line more.
class FailuresShown : public LoginPoint {};

TEST_F(FailuresShown, AWrongDatabasePasswordIsOneLineAndItsMendingAnother) {
    PaneLines pane;
    start();
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));   // the store's link is up
    ASSERT_FALSE(sent(8).isEmpty());
    ASSERT_TRUE(sent(8).last().startsWith(QStringLiteral("Вход пользователя Иванов")));   // the log-in went through
    // Needed so that logIn can open the window again, since the button logs out while a user is
    // current.
    click(kEnter);                  // log-out
    // Leaves out whatever the first, successful connection may have put into the pane, so the
    // counts below start from nothing.
    pane.clear();
    const QString caption = host.get(*login, 210).toString();
    ASSERT_FALSE(caption.isEmpty());

    put(ID_PASSWORD, Variant(QStringLiteral("not-the-password")));
    // The window stays open after a failure, so the second and third round type into the same one.
    for (int i = 0; i < 3; ++i) logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    EXPECT_EQ(shown.count(QStringLiteral("Нет подключения к БД пользователей")), 3);   // the window's own answer stays
    processPending();
    QStringList lines = pane.lines();
    // Three attempts and three boxes, but a single line: repeats of the same failure are counted,
    // not written.
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(caption + QStringLiteral(": нет связи с базой данных «%1»: ").arg(db.database)))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Access denied for user 'kuvuser'"))) << lines[0].toStdString();
    // The reason comes from the driver, and the password that was tried must not appear in it.
    EXPECT_FALSE(lines[0].contains(QStringLiteral("not-the-password")));

    put(ID_PASSWORD, Variant(MariaDbServer::instance().password()));
    logIn(QStringLiteral("Иванов"), QStringLiteral("Admin#2024"));
    processPending();
    lines = pane.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    // The first of the three failures had its own line, so the two that followed are the repeats
    // counted here.
    EXPECT_EQ(lines[1], caption + QStringLiteral(": связь с базой данных «%1» восстановлена (повторов: 2)").arg(db.database));
    host.stop();
}

} // namespace
