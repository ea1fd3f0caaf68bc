// The folder chooser through the test host, its folder browser answered by the test.
#include "../chooser_rig.h"

#include <kuv/paths.h>
#include <kuv/window.h>

#include <QDir>
#include <QTemporaryDir>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.FolderSelector.1");
constexpr DISPID ID_FOLDERNAME = 1;

class FolderSelector : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvFolderSelector"));
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("work/proj")));
        // The directory lies two levels below tmp so that a name starting with .. still resolves
        // inside it.
        ASSERT_TRUE(setWinCurrentDirectory(toWindows(tmp.filePath(QStringLiteral("work/proj")))));
        chooser = &host.create(kProgId, true);
        probe = &host.createLocal<NamedProbe>(QStringLiteral("Test.NamedProbe.1"), true, 0, &probeComponent);
        host.link(*chooser, 2, *probeComponent, 8);
        host.put(*chooser, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("Папка")));
    }
    void TearDown() override { setWinCurrentDirectory(QString()); }

    QString folderName() { return host.get(*chooser, ID_FOLDERNAME).toString(); }
    // Sets the stored name through the property; nothing here resolves a relative name or adds a
    // separator, which the tests below rely on.
    void setFolderName(const QString& s) { ASSERT_EQ(host.put(*chooser, ID_FOLDERNAME, Variant(s)), S_OK); }
    // The texts contact 2 sent, each checked to be a text record named by the help string.
    std::vector<QString> sent() {
        std::vector<QString> out;
        for (std::size_t i = 0; i < probe->received.size(); ++i) {
            const Received& r = probe->received[i];
            EXPECT_EQ(r.member, DISPID_KUV_REFRESHDATAU);
            EXPECT_EQ(r.record.type, std::uint32_t(RECORD_TEXT));
            EXPECT_EQ(probe->names.at(i), QStringLiteral("Папка"));
            out.push_back(r.text);
        }
        return out;
    }
    // Gives the Windows form of a path below tmp, the form in which the chooser sends a resolved
    // folder.
    QString inTmp(const char* rel) { return toWindows(tmp.filePath(QString::fromUtf8(rel))); }

    QTemporaryDir tmp;
    DialogScript dialogs;
    // Declared after dialogs and tmp, so it is destroyed first, and its components go while both
    // still exist.
    TestHost host;
    TestHost::Component* chooser = nullptr;
    TestHost::Component* probeComponent = nullptr;
    NamedProbe* probe = nullptr;
};

} // namespace

TEST_F(FolderSelector, RegistrationContactsAndDefaults) {
    expectRegistration(kProgId, "Выбор каталога", 1, 0);
    TestHost::Component& design = host.create(kProgId, false);
    expectContacts(host, design,
                   {{1, "Импульс", "Показать проводник", 0.0f, 1.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false},
                    {2, "Путь", "Имя директории", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, false},
                    {3, "Синхро", "Отправить имя директории", 0.0f, 2.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true,
                     false}},
                   true);
    EXPECT_TRUE(host.get(design, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Выбор каталога_")));
    // Unlike the file chooser, whose name starts out empty, this one starts with a real folder.
    EXPECT_EQ(host.get(design, ID_FOLDERNAME).toString(), QStringLiteral("C:\\")) << "the stored default";
    const TypeInfo* info = design.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvFolderSelector"));
    DISPID id = 0;
    EXPECT_EQ(design.dispatch()->GetIDsOfNames(QStringLiteral("FolderName"), &id), S_OK);
    EXPECT_EQ(id, ID_FOLDERNAME);
}

// Each row changes the running state, the raw 32-bit value or its type code. Comparing rows one
// and two shows that the type code does not matter; row three carries 1065353216, the bits of
// 1.0f, and so fails the test for 1.
TEST_F(FolderSelector, OnlyTheIntegerOneWhileRunningOpensTheBrowser) {
    struct Case { bool running; std::int32_t value, type; bool opens; };
    const Case cases[] = {
        {true, 1, VT_KUV_LONG, true},
        {true, 1, VT_KUV_FLOAT, true},               // the word 1, whatever its type code
        {true, floatBits(1.0f), VT_KUV_FLOAT, false}, // the bits of 1.0 are no pulse
        {true, 2, VT_KUV_LONG, false},
        {true, 0, VT_KUV_LONG, false},
        {false, 1, VT_KUV_LONG, false},
    };
    for (const Case& c : cases) {
        host.runMode(*chooser, c.running);
        // opened() counts over the whole test, so each row is judged by the difference.
        const std::size_t before = dialogs.opened();
        // An answer is queued only for rows that should open the browser, so none is left over for
        // a later row.
        if (c.opens) dialogs.files.push_back(std::nullopt);
        host.sendValue(*chooser, 1, c.value, c.type);
        EXPECT_EQ(dialogs.opened() - before, c.opens ? 1u : 0u) << c.running << " " << c.value << " " << c.type;
    }
}

// Cancel here is not silent as it is in the file chooser: the start folder is sent and stored.
// From work/proj, ..\data goes up to work and down to data, so the relative name is replaced by an
// absolute one.
TEST_F(FolderSelector, CancelSendsTheResolvedStartFolderAndKeepsIt) {
    setFolderName(QStringLiteral("..\\data"));
    host.start();
    dialogs.files.push_back(std::nullopt);
    host.sendLong(*chooser, 1, 1);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const FileDialogRequest& r = dialogs.fileRequests[0];
    EXPECT_EQ(r.kind, FileDialogKind::Folder);
    EXPECT_EQ(r.title, QStringLiteral("Выбор директории..."));
    EXPECT_EQ(r.owner, HWND(0));
    // The browser gets the path in the host's own form, while the text sent and stored is in
    // Windows form. The fixture never creates data, so the folder need not exist for the name to
    // be resolved.
    EXPECT_EQ(r.initial, tmp.filePath(QStringLiteral("work/data"))) << "the parent of the current directory";
    const QString resolved = inTmp("work") + QStringLiteral("\\data");
    EXPECT_EQ(sent(), std::vector<QString>{resolved});
    EXPECT_EQ(folderName(), resolved);
}

// The added separator follows the style of the path: a slash for /srv/data, a backslash for
// D:\Проекты. A path that already ends with one, such as D:\, is left alone and not doubled.
TEST_F(FolderSelector, AChosenFolderEndsWithASeparator) {
    struct Case { const char* chosen; const char* sent; };
    const Case cases[] = {
        {"/srv/data", "/srv/data/"},
        {"/srv/data/", "/srv/data/"},
        {"D:\\Проекты", "D:\\Проекты\\"},
        {"D:\\", "D:\\"},
    };
    host.start();
    for (const Case& c : cases) {
        // The probe is emptied for each row, since sent() is compared with a list of exactly one
        // text.
        probe->clear();
        probe->names.clear();
        dialogs.files.push_back(QString::fromUtf8(c.chosen));
        host.sendLong(*chooser, 1, 1);
        EXPECT_EQ(sent(), std::vector<QString>{QString::fromUtf8(c.sent)}) << c.chosen;
        EXPECT_EQ(folderName(), QString::fromUtf8(c.sent));
    }
    // The next opening starts where the last choice was.
    dialogs.files.push_back(std::nullopt);
    setFolderName(QStringLiteral("/srv/data/"));
    host.sendLong(*chooser, 1, 1);
    EXPECT_EQ(dialogs.fileRequests.back().initial, QStringLiteral("/srv/data/"));
}

TEST_F(FolderSelector, TheSettingsMessageOpensTheBrowserInEitherView) {
    TestHost::Component& design = host.create(kProgId, false);
    TestHost::Component* pc = nullptr;
    NamedProbe& p = host.createLocal<NamedProbe>(QStringLiteral("Test.NamedProbe.1"), false, 0, &pc);
    host.link(design, 2, *pc, 8);
    dialogs.files.push_back(QStringLiteral("/opt/kuv"));
    // The host was never started and the component is a design one, a state in which a pulse on
    // contact 1 opens nothing; the settings message does not depend on it. The chosen folder still
    // gets its closing separator.
    SendMessage(design.wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    ASSERT_EQ(p.received.size(), 1u);
    EXPECT_EQ(p.received[0].text, QStringLiteral("/opt/kuv/"));
    EXPECT_EQ(host.get(design, ID_FOLDERNAME).toString(), QStringLiteral("/opt/kuv/"));
}

TEST_F(FolderSelector, ContactThreeSendsTheFolderNameWithoutABrowser) {
    setFolderName(QStringLiteral("..\\data"));
    // Value events are switched on and the list cleared after the name is set, so only the two
    // sends below are counted.
    host.valueEvents(*chooser, true);
    host.clearEvents();
    host.sendLong(*chooser, 3, 0);   // any value, not running
    host.start();
    // Neither the value, the type code nor the running state matters for contact 3. The name goes
    // out as stored: ..\data is not resolved, as it would be by opening the browser.
    host.sendValue(*chooser, 3, floatBits(7.5f), VT_KUV_FLOAT);
    EXPECT_EQ(dialogs.opened(), 0u);
    EXPECT_EQ(sent(), (std::vector<QString>{QStringLiteral("..\\data"), QStringLiteral("..\\data")})) << "as it is";
    const auto events = host.eventsOf(EVENT_KUV_CONTACT_VALUE_STRING, chooser);
    ASSERT_EQ(events.size(), 2u);
    // Argument 1 is the number of the sending contact and argument 2 the text, so the event
    // reports output 2 and not the input 3 that was pulsed.
    EXPECT_EQ(events[0]->args.at(1).toInt(), 2);
    EXPECT_EQ(events[0]->args.at(2).toString(), QStringLiteral("..\\data"));
}

TEST_F(FolderSelector, APulseWhileTheBrowserIsOpenOpensNoSecondOne) {
    host.start();
    dialogs.duringDialog = [&] {
        dialogs.duringDialog = nullptr;
        host.sendLong(*chooser, 1, 1);
    };
    dialogs.files.push_back(QStringLiteral("/srv/a"));
    // The second pulse arrives while this call is still waiting for its answer. It must be
    // dropped, not kept for later: one request and one sent text remain.
    host.sendLong(*chooser, 1, 1);
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(sent(), std::vector<QString>{QStringLiteral("/srv/a/")});
}

TEST_F(FolderSelector, ClosedWhileTheBrowserIsOpenItSendsNothing) {
    host.start();
    // The probe outlives the chooser, so it can show that the folder returned after the
    // destruction is not sent on.
    dialogs.duringDialog = [&] { host.destroy(*chooser); };
    dialogs.files.push_back(QStringLiteral("/srv/a"));
    host.sendLong(*chooser, 1, 1);
    processPending();
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(probe->received.empty());
}

TEST_F(FolderSelector, PathPersistsFromVersion10001) {
    setFolderName(QStringLiteral("D:\\Архив\\"));
    PropertyBag bag;
    ASSERT_EQ(persist(*chooser)->Save(bag), S_OK);
    ASSERT_TRUE(bag.find(QStringLiteral("Путь")));
    EXPECT_EQ(bag.find(QStringLiteral("Путь"))->toString(), QStringLiteral("D:\\Архив\\"));
    ASSERT_TRUE(bag.find(QStringLiteral("_Version")));
    // The stored version is 3 in the high word, although the class is registered as 1.0; the two
    // numbers are separate.
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_FOLDERNAME).toString(), QStringLiteral("D:\\Архив\\"));

    // Stored before version 1.1: the path is not read.
    PropertyBag old = bag;
    old.set(QStringLiteral("_Version"), Variant(std::int32_t(0x10000)));
    TestHost::Component& older = host.create(kProgId, true);
    ASSERT_EQ(persist(older)->Load(old), S_OK);
    EXPECT_EQ(host.get(older, ID_FOLDERNAME).toString(), QStringLiteral("C:\\"));
}
