// The path service: folders by name, settings overrides, the control and its wrapper.
#include <DKuvPath.h>
#include <KuvPathCtrl.h>

#include <test_paths.h>

#include <kuv/paths.h>
#include <kuv/settings.h>
#include <kuv/window.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace kuv;

// Each name is looked up, checked for its closing backslash, then compared through toPosix with a
// path that has no separator at its end. The expected paths come from XDG_DATA_HOME and
// XDG_CONFIG_HOME, so both must be set before the test runs.
TEST(KuvPath, DefaultFoldersAreXdgFoldersEndingInASeparator) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kuvview");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kuvview");
    struct {
        const char* name;
        QString posix;
    } cases[] = {
        {"InstallLocation", data},
        {"DirScada", data + QStringLiteral("/scada")},
        {"Dirscada", data + QStringLiteral("/scada")},          // names compare case-insensitively
        {"Dirscadahelp", data + QStringLiteral("/scada/Help")},
        {"DirConfig", config + QStringLiteral("/Config")},
        {"DirResult", data + QStringLiteral("/Result")},
        {"DirSignal", data + QStringLiteral("/Signal")},
        {"DirCorrect", data + QStringLiteral("/Correct")},
        {"DirHelp", data + QStringLiteral("/Help")},
    };
    for (const auto& c : cases) {
        const QString f = path::folder(QString::fromLatin1(c.name));
        EXPECT_TRUE(f.endsWith(QLatin1Char('\\'))) << c.name << ": " << f.toStdString();
        EXPECT_EQ(toPosix(f), c.posix) << c.name;
        // The order counts here: the folder has to exist on disk after the lookup above, and
        // nothing else in the loop makes it.
        EXPECT_TRUE(QFileInfo(c.posix).isDir()) << c.name << " is made when asked for";
    }
    // An unknown name and a null name both give an empty text, not a lone separator.
    EXPECT_EQ(path::folder(QStringLiteral("DirNothing")), QString());
    EXPECT_EQ(path::folder(QString()), QString());
}

TEST(KuvPath, SettingsReplaceAndAddFolders) {
    const QString own = test::tempHome() + QStringLiteral("/results");
    // The override is written as DirResult and read back as dirresult, so stored names ignore case
    // just like the built-in ones.
    ASSERT_TRUE(path::setFolder(QStringLiteral("DirResult"), own));
    EXPECT_EQ(toPosix(path::folder(QStringLiteral("dirresult"))), own);
    // A name with no built-in default becomes a folder once a string value with that name stands
    // under this settings key.
    Settings::instance().writeString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("DirArchive"),
                                     QStringLiteral("D:\\Archive"));
    EXPECT_EQ(path::folder(QStringLiteral("DirArchive")), QStringLiteral("D:\\Archive\\"))
        << "Windows text is kept, with its separator";
    // An empty folder takes the override away and the default shows again. This also puts
    // DirResult back for tests that run later in the same process.
    ASSERT_TRUE(path::setFolder(QStringLiteral("DirResult"), QString()));
    EXPECT_EQ(toPosix(path::folder(QStringLiteral("DirResult"))),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kuvview/Result"));
}

// The folder decides the kind of slash. A separator is added only where the folder lacks one, and
// the extension, with or without its dot, only where the name lacks it in any case: plant.KVX with
// .kvx stays as it is. An empty name gives the bare folder without an extension.
TEST(KuvPath, ProposedFileNames) {
    struct {
        const char* folder;
        const char* name;
        const char* ext;
        const char* result;
    } cases[] = {
        {"C:\\P", "plant", "kvx", "C:\\P\\plant.kvx"},
        {"C:\\P\\", "plant.KVX", ".kvx", "C:\\P\\plant.KVX"},
        {"C:\\P", "plant", "", "C:\\P\\plant"},
        {"/tmp/p", "plant", "kvx", "/tmp/p/plant.kvx"},
        {"C:\\P", "", "kvx", "C:\\P\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path::proposeFileName(QString::fromUtf8(c.folder), QString::fromUtf8(c.name),
                                        QString::fromUtf8(c.ext)),
                  QString::fromUtf8(c.result))
            << c.folder << " " << c.name;
    // With no folder given, the proposal falls back to Projects under DirScada. The lookup already
    // ends in a separator, so Projects can follow it directly.
    EXPECT_EQ(path::proposeFileName(QString(), QStringLiteral("plant"), QString()),
              path::folder(QStringLiteral("DirScada")) + QStringLiteral("Projects\\plant"));
}

TEST(KuvPath, WrapperAsksTheControlAndAnswersEmptyWithoutIt) {
    // Until Create succeeds the wrapper has no control to ask, and both calls must answer with an
    // empty text.
    CDKuvPath none;
    EXPECT_EQ(none.GetFolder(QStringLiteral("DirConfig")), QString());
    EXPECT_EQ(none.GetPath(QStringLiteral("C:\\P"), QStringLiteral("x"), QString()), QString());

    Window owner;
    owner.create(0, QRect(0, 0, 10, 10), 0, 0, QStringLiteral("owner"));
    CDKuvPath p;
    ASSERT_TRUE(p.Create(owner.hwnd(), 1701));
    EXPECT_FALSE(IsWindowVisible(p.hwnd()));
    // Comparing with the direct call instead of a fixed path shows that the wrapper and the
    // service give the same answer.
    EXPECT_EQ(p.GetFolder(QStringLiteral("DirConfig")), path::folder(QStringLiteral("DirConfig")));
    EXPECT_EQ(p.GetPath(QStringLiteral("C:\\P"), QStringLiteral("plant"), QStringLiteral("kvx")),
              QStringLiteral("C:\\P\\plant.kvx"));

    ComPtr<Control> byProgId;
    ASSERT_EQ(CreateControl(QStringLiteral("KuvPath.KuvPathCtrl.1"), WS_CHILD, QRect(), owner.hwnd(), 0, nullptr,
                            &byProgId),
              S_OK)
        << "the control is found by its ProgID too";
    QString name = QStringLiteral("DirResult");
    Variant r;
    // Member 6 takes the folder name as its one argument and returns the path in the result, the
    // same answer as path::folder.
    ASSERT_EQ(callMethod(byProgId.get(), 6, &r, &name), S_OK);
    EXPECT_EQ(r.toString(), path::folder(QStringLiteral("DirResult")));
    // Destroying the window brings the wrapper back to the state of one never created, although
    // the control made by ProgID still exists.
    p.DestroyWindow();
    EXPECT_EQ(p.GetFolder(QStringLiteral("DirConfig")), QString());
}
