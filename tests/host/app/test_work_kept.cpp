// Work the user has not saved is not dropped without a question: "Закрыть все окна",
// a merge cancelled in its file dialog, a project of the recent list opened over a
// changed one; a merge keeps the open project's own options. Stored passwords that
// this user's key does not open are named in the message pane. The commands are
// given by pointer and keys on an X display of the test's own, as a user gives them.
#include "user_hands.h"

#include <test_host.h>

#include <PropertiesWnd.h>
#include <Ribbon.h>

#include <hostcore/HostStrings.h>

#include <kuv/settings.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

Part probe(const QString& caption, int left) {
    Part p{QStringLiteral("Kuv.TestRun.1"), caption, false, {}, {}};
    p.left = left;
    p.top = 60;
    return p;
}

// The project a user works on: three blocks on one page.
QByteArray plant(const QString& compileParams = {}) {
    return ProjectText({{probe(QStringLiteral("Насос"), 40), probe(QStringLiteral("Клапан"), 200),
                         probe(QStringLiteral("Датчик"), 360)}},
                       {}, compileParams);
}

class NothingLost : public UserHandsTest {
public:
    // The steps of the user's hands run from a timer, so that they go on inside the
    // menus' and dialogs' own loops: each step is tried until it says it is done.
    using Step = std::function<bool()>;

    void perform(std::vector<Step> steps, int limitMs = 15000) {
        std::size_t next = 0;
        bool inStep = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (inStep || next >= steps.size()) return;
            inStep = true;
            if (steps[next]()) ++next;
            inStep = false;
        });
        timer.start(60);
        const bool done = pumpUntil([&] { return next >= steps.size(); }, limitMs);
        timer.stop();
        EXPECT_TRUE(done) << "the hands stopped at step " << next + 1 << " of " << steps.size();
        pump(200);
    }

    // xdotool without the event pump (the steps run inside other loops).
    static bool hands(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }
    static bool clickAt(QPoint g) {
        return hands({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())}) &&
               hands({QStringLiteral("click"), QStringLiteral("1")});
    }

    QMenu* applicationMenu() { return frame->ribbon()->applicationMenu(); }
    QAction* menuAction(QMenu* menu, const QString& plainCaption) {
        // A recent entry is shown with its number: "1 plant.kvx".
        for (QAction* a : menu->actions()) {
            const QString text = QString(a->text()).remove(u'&');
            if (text == plainCaption || text.endsWith(QLatin1Char(' ') + plainCaption)) return a;
        }
        return nullptr;
    }

    // A click on the application button.
    Step openApplicationMenu() {
        return [this] {
            auto* button = frame->ribbon()->findChild<QToolButton*>(QStringLiteral("ribbonApplicationButton"));
            return button && clickAt(centreOf(button));
        };
    }
    // A click on an item of a shown menu (the application menu, or the one its item opens).
    Step clickMenuItem(std::function<QMenu*()> menu, QString caption) {
        return [this, menu, caption] {
            QMenu* m = menu();
            if (!m || !m->isVisible()) return false;
            QAction* a = menuAction(m, caption);
            EXPECT_TRUE(a) << "no menu item " << caption.toStdString();
            if (!a) return true;
            EXPECT_TRUE(a->isEnabled()) << caption.toStdString() << " is disabled";
            return clickAt(m->mapToGlobal(m->actionGeometry(a).center()));
        };
    }
    // The application menu's item: the menu opened by a click, the item clicked.
    std::vector<Step> command(const QString& caption) {
        return {openApplicationMenu(), clickMenuItem([this] { return applicationMenu(); }, caption)};
    }
    // The file dialog, once shown: keys with the pointer over it (Escape, or a name and Return).
    static Step inFileDialog(QString text) {
        return [text] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return false;
            // The input focus goes to the new dialog, as a window manager gives it.
            const QPoint g = dialog->mapToGlobal(dialog->rect().center());
            hands({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())});
            hands({QStringLiteral("windowfocus"), QString::number(dialog->winId())});
            hands({QStringLiteral("sleep"), QStringLiteral("0.2")});
            if (!text.isEmpty())
                hands({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
            hands({QStringLiteral("key"), text.isEmpty() ? QStringLiteral("Escape") : QStringLiteral("Return")});
            return true;
        };
    }

    // A project opened in the frame and changed by the user: its first block's caption typed anew.
    void openAndChange(const QString& file, const QByteArray& text = plant()) {
        ASSERT_NO_FATAL_FAILURE(startFrame());
        // The open and merge commands show the real file dialog.
        frame->chooseFile = nullptr;
        open(text, file);
        ASSERT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), 3u);
        ASSERT_TRUE(pumpUntil([&] { return design() && design()->widget() && design()->widget()->isVisible(); }));
        click(blockOnScreen(recordOf(QStringLiteral("Насос"))));
        ASSERT_TRUE(pumpUntil([&] { return gridRow(QStringLiteral("Caption")) != nullptr; }))
            << "the property grid shows the selected block";
        ASSERT_TRUE(typeIntoGrid(QStringLiteral("Caption"), QStringLiteral("Pump_main")));
        ASSERT_TRUE(pumpUntil([&] { return recordOf(QStringLiteral("Pump_main")) >= 0; }));
        ASSERT_TRUE(frame->common().m_bModified);
        clearMessageBoxLog();
    }

    int saveQuestions() const {
        int n = 0;
        for (const MessageBoxRequest& b : boxes())
            n += b.text.endsWith(LoadTranslatedString(IDS_SAVE_CHANGES) + QLatin1Char('?')) ? 1 : 0;
        return n;
    }
    // The changed project is still open, under its own name, with the change.
    void expectKept(const QString& file, std::size_t blocks = 3) {
        EXPECT_EQ(frame->common().m_projectPath, path(file));
        EXPECT_GE(recordOf(QStringLiteral("Pump_main")), 0) << "the changed caption is gone";
        EXPECT_EQ(records(QStringLiteral("Kuv.TestRun.1")).size(), blocks);
        EXPECT_TRUE(frame->common().m_bModified);
    }
};

TEST_F(NothingLost, CloseAllWindowsAsksBeforeAChangedProjectGoes) {
    ASSERT_NO_FATAL_FAILURE(openAndChange(QStringLiteral("plant.kvx")));
    journal().clear();
    answer(IDCANCEL);
    perform(command(LoadTranslatedString(115)));
    EXPECT_EQ(saveQuestions(), 1) << "\"Закрыть все окна\" dropped the change without a question";
    ASSERT_TRUE(frame->hwnd()) << "the frame closed";
    expectKept(QStringLiteral("plant.kvx"));
    EXPECT_TRUE(journalOf(QStringLiteral("start")).isEmpty()) << "the editor was started again";

    // Yes: the change is saved, then the editor starts again empty.
    answer(IDYES);
    perform(command(LoadTranslatedString(115)));
    EXPECT_EQ(saveQuestions(), 2);
    EXPECT_TRUE(readFile(path(QStringLiteral("plant.kvx"))).contains("Caption=\"Pump_main\""));
    EXPECT_EQ(journalOf(QStringLiteral("start")).size(), 1);
    EXPECT_FALSE(frame->hwnd());
}

TEST_F(NothingLost, AMergeCancelledWithEscapeLeavesTheProjectAndARecentOneAsksFirst) {
    const QString other = path(QStringLiteral("other.kvx"));
    ASSERT_TRUE(writeFile(other, ProjectText({{probe(QStringLiteral("Чужой"), 40)}})));
    // The other project was opened before: it is in the recent list, under the one opened now.
    Settings::instance().writeString(QStringLiteral("Kuv\\KuvView\\Last Projects"), QStringLiteral("File1"), other);
    ASSERT_NO_FATAL_FAILURE(openAndChange(QStringLiteral("plant.kvx")));

    std::vector<Step> merge = command(LoadTranslatedString(476));
    merge.push_back(inFileDialog({}));
    perform(merge);
    EXPECT_TRUE(boxes().empty());
    expectKept(QStringLiteral("plant.kvx"));

    // A recent project over the changed one: the question first; Cancel keeps it, No opens the other.
    struct Case { int answer; bool opened; };
    for (const Case c : {Case{IDCANCEL, false}, Case{IDNO, true}}) {
        SCOPED_TRACE(c.answer);
        clearMessageBoxLog();
        answer(c.answer);
        std::vector<Step> recent = {openApplicationMenu(),
                                    clickMenuItem([this] { return applicationMenu(); }, LoadTranslatedString(272))};
        recent.push_back(clickMenuItem(
            [this]() -> QMenu* {
                QAction* a = menuAction(applicationMenu(), LoadTranslatedString(272));
                return a ? a->menu() : nullptr;
            },
            QStringLiteral("other.kvx")));
        perform(recent);
        EXPECT_EQ(saveQuestions(), 1) << "a recent project replaced a changed one without a question";
        if (c.opened) {
            EXPECT_TRUE(pumpUntil([&] { return recordOf(QStringLiteral("Чужой")) >= 0; }));
            EXPECT_EQ(frame->common().m_projectPath, other);
            EXPECT_EQ(recordOf(QStringLiteral("Pump_main")), -1);
        } else {
            pump(300);
            expectKept(QStringLiteral("plant.kvx"));
            EXPECT_EQ(recordOf(QStringLiteral("Чужой")), -1);
        }
    }
}

TEST_F(NothingLost, AMergeKeepsTheOpenProjectsOwnOptions) {
    const QString own = QStringLiteral("<CompileParams AsDialog=\"False\" AsFullWindowMax=\"False\" CX=\"640\" "
                                       "CY=\"480\" SaveConfigOnClose=\"False\" AllowMoreProjects=\"False\" />");
    const QString theirs = QStringLiteral("<CompileParams AsDialog=\"False\" AsFullWindowMax=\"True\" CX=\"1920\" "
                                          "CY=\"1080\" SaveConfigOnClose=\"True\" AllowMoreProjects=\"True\" />");
    const QString other = path(QStringLiteral("other.kvx"));
    ASSERT_TRUE(writeFile(other, ProjectText({{probe(QStringLiteral("Чужой"), 40)}}, {}, theirs)));
    ASSERT_NO_FATAL_FAILURE(openAndChange(QStringLiteral("plant.kvx"), plant(own)));
    const CompileParams before = frame->common().m_compile;
    ASSERT_FALSE(before.asFullWindowMax);
    ASSERT_EQ(before.cxText, QStringLiteral("640"));

    std::vector<Step> merge = command(LoadTranslatedString(476));
    merge.push_back(inFileDialog(other));
    perform(merge);
    ASSERT_TRUE(pumpUntil([&] { return recordOf(QStringLiteral("Чужой")) >= 0; })) << "nothing was merged";
    expectKept(QStringLiteral("plant.kvx"), 4);

    const CompileParams& now = frame->common().m_compile;
    EXPECT_EQ(now.asFullWindowMax, before.asFullWindowMax) << "На весь экран";
    EXPECT_EQ(now.saveConfigOnClose, before.saveConfigOnClose) << "Автосохранение параметров";
    EXPECT_EQ(now.allowMoreProjects, before.allowMoreProjects);
    EXPECT_EQ(now.cx, before.cx);
    EXPECT_EQ(now.cy, before.cy);
    // What the ribbon shows is what the project keeps (its states follow the frame's timers).
    pump(1200);
    EXPECT_EQ(frame->ribbon()->isChecked(ID_FULL_WINDOW), before.asFullWindowMax);
    EXPECT_EQ(frame->ribbon()->isChecked(ID_SAVE_CONFIG_ON_CLOSE), before.saveConfigOnClose);
    EXPECT_EQ(frame->ribbon()->editText(ID_CX), QStringLiteral("640"));
    EXPECT_EQ(frame->ribbon()->editText(ID_CY), QStringLiteral("480"));
}

// A key with the pointer over the page area, where an X server without a window manager sends it.
bool pressOverPage(CMainFrame& frame, const QString& k) {
    QWidget* area = frame.face()->centralWidget();
    const QPoint g = UserHandsTest::centreOf(area ? area : frame.face());
    return NothingLost::hands({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())}) &&
           NothingLost::hands({QStringLiteral("key"), k});
}

TEST_F(NothingLost, PasswordsThisUsersKeyDoesNotOpenAreNamedInThePane) {
    struct Secret {
        const char* module;
        const char* progId;
        const char* caption;
        std::vector<const char*> properties;
    };
    const std::vector<Secret> secrets = {
        {"KuvDataBase", "Kuv.DataBase.1", "Архив", {"Password"}},
        {"KuvDataBaseLogin", "Kuv.KuvDataBaseLogin.1", "Вход", {"Password"}},
        {"KuvOPCHistory", "Kuv.OPCHistory.1", "История OPC", {"Password"}},
        {"KuvExcelDocument", "Kuv.ExcelDocumentCtrl.1", "Книга", {"Password_read", "Password_write"}},
    };
    std::vector<Part> parts = {probe(QStringLiteral("Без пароля"), 40)};
    for (const Secret& s : secrets) {
        registerComponentModule(QString::fromLatin1(s.module));
        Part p{QString::fromLatin1(s.progId), QString::fromUtf8(s.caption), false, {}, {}};
        p.left = 40 + 160 * int(parts.size());
        for (const char* name : s.properties) p.attributes.push_back({QString::fromLatin1(name), QStringLiteral("тайна-7")});
        parts.push_back(p);
    }

    // Saved by this user: the passwords in the protected form of this user's key.
    ASSERT_NO_FATAL_FAILURE(startFrame());
    open(ProjectText({parts}), QStringLiteral("secrets.kvx"));
    const QString saved = path(QStringLiteral("secrets.kvx"));
    for (const Secret& s : secrets) ASSERT_GE(recordOf(QString::fromUtf8(s.caption)), 0) << s.progId;
    frame->common().SetModified(true);
    ASSERT_TRUE(pressOverPage(*frame, QStringLiteral("ctrl+s")));
    ASSERT_TRUE(pumpUntil([&] { return !frame->common().m_bModified; }, 3000)) << "Ctrl+S did not save";
    ASSERT_FALSE(readFile(saved).contains("тайна-7")) << "a password was saved in the clear";
    frame->OnClose();
    ASSERT_FALSE(frame->hwnd());

    // Opened by the user of another configuration folder (another machine's key).
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(elsewhere.path()));
    ASSERT_NO_FATAL_FAILURE(startFrame());
    frame->chooseFile = nullptr;
    perform({[this] { return pressOverPage(*frame, QStringLiteral("ctrl+o")); }, inFileDialog(saved)});
    ASSERT_TRUE(pumpUntil([&] { return recordOf(QStringLiteral("Книга")) >= 0; })) << "the project did not open";

    QStringList lines;
    for (const LogMessage& m : frame->log().messages())
        if (m.text.contains(LoadTranslatedString(IDS_SECRET_NOT_OPENED))) lines << m.text;
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    for (const Secret& s : secrets)
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(s.caption))) << s.caption << " is not named: " << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("Без пароля")));
    EXPECT_TRUE(lines[0].contains(QDir(elsewhere.path()).filePath(QStringLiteral("kuvview/secret.key"))))
        << lines[0].toStdString();
    // The protected form is kept as read, so the owner of the key still has it.
    frame->common().SetModified(false);
}

} // namespace
