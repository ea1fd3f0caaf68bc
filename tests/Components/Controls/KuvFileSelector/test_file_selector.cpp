// The file chooser through the test host, its open-file dialog answered by the test.
#include "../chooser_rig.h"

#include <kuv/paths.h>
#include <kuv/window.h>

#include <QDir>
#include <QTemporaryDir>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("KUV.FileSelector.1");
constexpr DISPID ID_FILENAME = 1;

// Each test begins with one chooser whose contact 2 is linked to contact 8 of a probe, so what the
// chooser sends can be read from probe->received. The host is not started here; a test that needs
// the running state calls host.start() itself. The raw pointers refer to components made by host
// and are not deleted by the fixture.
class FileSelector : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvFileSelector"));
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("proj")));
        // Relative file names are resolved against this directory, so it must point into tmp for
        // the expected absolute path to be known.
        ASSERT_TRUE(setWinCurrentDirectory(toWindows(tmp.filePath(QStringLiteral("proj")))));
        chooser = &host.create(kProgId, true);
        probe = &host.createLocal<NamedProbe>(QStringLiteral("Test.NamedProbe.1"), true, 0, &probeComponent);
        host.link(*chooser, 2, *probeComponent, 8);
        host.put(*chooser, DISPID_KUV_HELPSTRING, Variant(QStringLiteral("Файл1")));
    }
    // gtest calls this before the members are destroyed, so the directory setting is changed while
    // the folder of tmp still exists.
    void TearDown() override { setWinCurrentDirectory(QString()); }

    QString fileName() { return host.get(*chooser, ID_FILENAME).toString(); }
    // A failed ASSERT_EQ leaves only this helper; the calling test carries on.
    void setFileName(const QString& s) { ASSERT_EQ(host.put(*chooser, ID_FILENAME, Variant(s)), S_OK); }
    // Reads the probe without emptying it, so texts add up over a test until received and names
    // are both cleared. The two lists run in step: names[i] belongs to received[i] and must be the
    // help string given in SetUp. The checks are EXPECT because gtest's fatal assertions need a
    // void function.
    std::vector<QString> sent() {
        std::vector<QString> out;
        for (std::size_t i = 0; i < probe->received.size(); ++i) {
            const Received& r = probe->received[i];
            EXPECT_EQ(r.member, DISPID_KUV_REFRESHDATAU);
            EXPECT_EQ(r.record.type, std::uint32_t(RECORD_TEXT));
            EXPECT_EQ(probe->names.at(i), QStringLiteral("Файл1"));
            out.push_back(r.text);
        }
        return out;
    }

    // Members are destroyed in reverse order, so host goes before the dialog script and the
    // temporary folder.
    QTemporaryDir tmp;
    DialogScript dialogs;
    TestHost host;
    TestHost::Component* chooser = nullptr;
    TestHost::Component* probeComponent = nullptr;
    NamedProbe* probe = nullptr;
};

} // namespace

TEST_F(FileSelector, RegistrationContactsAndDefaults) {
    expectRegistration(kProgId, "Выбор файла", 1, 0);
    TestHost::Component& design = host.create(kProgId, false);
    expectContacts(host, design,
                   {{1, "Импульс", "Показать проводник", 0.0f, 1.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false},
                    {2, "Файл", "Имя файла", 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, false},
                    {3, "Синхро", "Отправить имя файла", 0.0f, 2.0f / 3, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true,
                     false}},
                   true);
    // Only the prefix is compared, as what follows the underscore is not fixed by this test.
    EXPECT_TRUE(host.get(design, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Выбор файла_")));
    EXPECT_EQ(host.get(design, ID_FILENAME).toString(), QString());
    const TypeInfo* info = design.dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, QStringLiteral("_DKuvFileSelector"));
}

TEST_F(FileSelector, OkSendsTheChosenFileAndCancelSendsNothing) {
    // With the current directory at proj, data\in.wav becomes proj/data/in.wav under tmp, which is
    // the start the dialog must be given.
    setFileName(QStringLiteral("data\\in.wav"));
    host.start();
    // The answer has to be queued before the pulse, because the dialog is opened and answered
    // inside sendLong.
    dialogs.files.push_back(QStringLiteral("/srv/sounds/alarm.wav"));
    host.sendLong(*chooser, 1, 1);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const FileDialogRequest& r = dialogs.fileRequests[0];
    EXPECT_EQ(r.kind, FileDialogKind::Open);
    EXPECT_EQ(r.initial, tmp.filePath(QStringLiteral("proj/data/in.wav"))) << "made absolute";
    EXPECT_EQ(r.filter, QStringLiteral("Файл (*.*)|*.*"));
    // In Qt's pattern *.* would miss names without a dot, while the Windows filter means every
    // file; hence the shorter *.
    EXPECT_EQ(qtFileFilter(r.filter), QStringLiteral("Файл (*)")) << "every file shown";
    EXPECT_TRUE(r.defaultExt.isEmpty());
    EXPECT_EQ(sent(), std::vector<QString>{QStringLiteral("/srv/sounds/alarm.wav")});
    EXPECT_EQ(fileName(), QStringLiteral("/srv/sounds/alarm.wav"));

    // Both lists are emptied so that the check after Cancel sees only what the second pulse
    // caused.
    probe->clear();
    probe->names.clear();
    dialogs.files.push_back(std::nullopt);
    host.sendLong(*chooser, 1, 1);
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[1].initial, QStringLiteral("/srv/sounds/alarm.wav"));
    EXPECT_TRUE(probe->received.empty()) << "Cancel sends nothing";
    EXPECT_EQ(fileName(), QStringLiteral("/srv/sounds/alarm.wav")) << "and changes nothing";

    // The settings message opens the dialog too.
    dialogs.files.push_back(QStringLiteral("X:/b.txt"));
    SendMessage(chooser->wnd, WM_KUV_SHOW_SETTINGS, 0, 0);
    EXPECT_EQ(sent(), std::vector<QString>{QStringLiteral("X:/b.txt")});
}

TEST_F(FileSelector, PulsesThatOpenNothingAndContactThreeInTheDesignView) {
    setFileName(QStringLiteral("C:\\a.txt"));
    // The value 1 would open the dialog in a running host, so this line tests the running state
    // alone; the next two run and vary the value.
    host.sendLong(*chooser, 1, 1);            // not running
    host.start();
    host.sendLong(*chooser, 1, 2);
    // The bits of 1.0f read as an integer are 1065353216, not 1.
    host.sendFloat(*chooser, 1, 1.0f);
    EXPECT_EQ(dialogs.opened(), 0u);
    EXPECT_TRUE(probe->received.empty());

    TestHost::Component& design = host.create(kProgId, false);
    TestHost::Component* pc = nullptr;
    NamedProbe& p = host.createLocal<NamedProbe>(QStringLiteral("Test.NamedProbe.1"), false, 0, &pc);
    host.link(design, 2, *pc, 8);
    host.put(design, ID_FILENAME, Variant(QStringLiteral("/home/operator/x.csv")));
    // Contact 3 sends even for the value 0 and in a component made for the design view, and it
    // sends the stored name without a dialog.
    host.sendLong(design, 3, 0);
    ASSERT_EQ(p.received.size(), 1u);
    EXPECT_EQ(p.received[0].text, QStringLiteral("/home/operator/x.csv"));
    EXPECT_EQ(dialogs.opened(), 0u);
}

TEST_F(FileSelector, FileNamePersistsUnderPath) {
    setFileName(QStringLiteral("D:\\Отчёты\\май.dtu"));
    EXPECT_TRUE(host.get(*chooser, DISPID_KUV_IDENTMODIFY).toBool()) << "the setter marks the control modified";
    PropertyBag bag;
    ASSERT_EQ(persist(*chooser)->Save(bag), S_OK);
    ASSERT_TRUE(bag.find(QStringLiteral("Путь")));
    // 0x10000 holds 1 in the high word and 0 in the low one.
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x10000);
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_FILENAME).toString(), QStringLiteral("D:\\Отчёты\\май.dtu"));
}

TEST_F(FileSelector, ClosedWhileTheDialogIsOpenItSendsNothing) {
    host.start();
    // The chooser is destroyed while its own dialog call is still on the stack, and a file is then
    // returned to it. The chooser pointer must not be used after this; the probe is a separate
    // component and can still be read.
    dialogs.duringDialog = [&] { host.destroy(*chooser); };
    dialogs.files.push_back(QStringLiteral("/srv/a.txt"));
    host.sendLong(*chooser, 1, 1);
    // Runs work left in the queue, so a late send would show up in the probe too.
    processPending();
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(probe->received.empty());
}
