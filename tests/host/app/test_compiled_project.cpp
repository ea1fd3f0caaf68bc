// Compiled projects: the payload in the executable, the target's name, the
// extraction into the private folder, compile failures, the single-copy
// lock, the start preferring a matching saved configuration, the saved
// configuration written only after the busy check, and a compiled copy run
// as a program of its own.
#include "app_fixture.h"

#include <CompiledProject.h>
#include <KuvPathCtrl.h>

#include <test_paths.h>

#include <kuv/paths.h>
#include <kuv/protocol.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::compiled;

namespace {

QString kuvview() { return binDir() + QStringLiteral("/kuvview"); }

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

QString compileParams(const QString& guid, bool saveConfig, bool allowMore = false) {
    return QStringLiteral("<CompileParams AsDialog=\"False\" AsFullWindowMax=\"False\" CX=\"640\" CY=\"480\" "
                          "SaveConfigOnClose=\"%1\" AllowMoreProjects=\"%2\" ProjectGUID=\"%3\" />")
        .arg(saveConfig ? QStringLiteral("True") : QStringLiteral("False"),
             allowMore ? QStringLiteral("True") : QStringLiteral("False"), guid);
}

} // namespace

TEST(CompiledPayload, RoundTripAndWhatCountsAsNone) {
    QTemporaryDir dir;
    const QByteArray image("\x7f" "ELF program image", 18);
    const QByteArray project("<Project ProjectXMLVersion=\"1.2\"/>");
    const QString exe = dir.filePath(QStringLiteral("plant.exe"));
    ASSERT_TRUE(writeFile(exe, AppendPayload(image, project)));
    EXPECT_EQ(ReadPayload(exe), project);
    QByteArray back;
    ASSERT_TRUE(ReadProgramImage(exe, &back));
    EXPECT_EQ(back, image);
    // A payload of 15 bytes is none; so is a file without the trailer or with a length beyond the file.
    ASSERT_TRUE(writeFile(exe, AppendPayload(image, QByteArray(15, 'x'))));
    EXPECT_TRUE(ReadPayload(exe).isEmpty());
    ASSERT_TRUE(writeFile(exe, AppendPayload(image, QByteArray(16, 'x'))));
    EXPECT_EQ(ReadPayload(exe).size(), 16);
    ASSERT_TRUE(writeFile(exe, image));
    EXPECT_TRUE(ReadPayload(exe).isEmpty());
    QByteArray broken = AppendPayload(image, project);
    broken[broken.size() - 2] = char(0x7F);
    ASSERT_TRUE(writeFile(exe, broken));
    EXPECT_TRUE(ReadPayload(exe).isEmpty());
    // The program itself carries none.
    EXPECT_TRUE(ReadPayload(kuvview()).isEmpty());
}

TEST(CompiledNames, TargetAndBaseNames) {
    EXPECT_EQ(TargetPath(QStringLiteral("/Work/Dir/Plant.KVX")), QStringLiteral("/Work/Dir/plant.exe"));
    EXPECT_EQ(TargetPath(QStringLiteral("/w/test")), QStringLiteral("/w/test.exe"));
    EXPECT_EQ(TargetPath(QStringLiteral("/w/a.kvx.kvx")), QStringLiteral("/w/a.kvx.exe"));
    EXPECT_EQ(BaseName(QStringLiteral("Plant.EXE")), QStringLiteral("plant"));
    EXPECT_EQ(BaseName(QStringLiteral("ab")), QStringLiteral("ab"));
    EXPECT_EQ(BaseName(QStringLiteral("station")), QStringLiteral("station"));
    EXPECT_TRUE(IsMainProgramName(QStringLiteral("kuvview")));
    EXPECT_TRUE(IsMainProgramName(QStringLiteral("KuvView.exe")));
    EXPECT_FALSE(IsMainProgramName(QStringLiteral("kuvview.exe")));
}

TEST(CompiledExtraction, PrivateFolderOwnerOnlyAndNoLinkFollowed) {
    QString error;
    const QString folder = PrivateFolder(&error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    // A link planted under the name is replaced, its target left alone.
    QTemporaryDir other;
    const QString victim = other.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(writeFile(victim, "keep"));
    const QString name = QStringLiteral("plant.tmp");
    QFile::remove(QDir(folder).filePath(name));
    ASSERT_TRUE(QFile::link(victim, QDir(folder).filePath(name)));
    const QString path = ExtractEmbeddedProject(folder, name, "<Project/> and more bytes", &error);
    ASSERT_EQ(path, QDir(folder).filePath(name)) << error.toStdString();
    EXPECT_EQ(readFile(victim), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(readFile(path), QByteArray("<Project/> and more bytes"));
    // A second extraction replaces the first.
    EXPECT_EQ(ExtractEmbeddedProject(folder, name, "second", &error), path);
    EXPECT_EQ(readFile(path), QByteArray("second"));
}

TEST(CompiledCompile, AFailureKeepsTheOldTarget) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant.kvx"));
    const QString target = dir.filePath(QStringLiteral("plant.exe"));
    ASSERT_TRUE(writeFile(target, "old"));
    QString error;
    EXPECT_TRUE(CompileProject(kuvview(), project, &error).isEmpty());
    EXPECT_TRUE(error.contains(project));
    EXPECT_EQ(readFile(target), QByteArray("old"));
    ASSERT_TRUE(writeFile(project, ""));
    EXPECT_TRUE(CompileProject(kuvview(), project, &error).isEmpty());
    EXPECT_EQ(readFile(target), QByteArray("old"));
    ASSERT_TRUE(writeFile(project, "<Project/> of enough bytes"));
    EXPECT_TRUE(CompileProject(dir.filePath(QStringLiteral("no-program")), project, &error).isEmpty());
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(CompileProject(kuvview(), project, &error), target);
    EXPECT_EQ(ReadPayload(target), QByteArray("<Project/> of enough bytes"));
    // Compiling a compiled copy's program again carries one project, not two.
    EXPECT_EQ(CompileProject(target, project, &error), target);
    QByteArray image, original;
    ASSERT_TRUE(ReadProgramImage(target, &image));
    ASSERT_TRUE(ReadProgramImage(kuvview(), &original));
    EXPECT_EQ(image.size(), original.size());
}

TEST(CompiledLock, OneCopyOfAName) {
    InstanceLock first, second, other;
    ASSERT_TRUE(first.acquire(QStringLiteral("plant.exe")));
    EXPECT_FALSE(second.acquire(QStringLiteral("plant.exe")));
    EXPECT_TRUE(other.acquire(QStringLiteral("station.exe")));
    first.release();
    EXPECT_TRUE(second.acquire(QStringLiteral("plant.exe")));
}

TEST_F(AppTest, CompiledAppReadsItsOptionsAndRefusesASecondCopy) {
    const QString exe = path(QStringLiteral("plant.exe"));
    QByteArray image;
    ASSERT_TRUE(ReadProgramImage(kuvview(), &image));
    const QString guid = Guid::create().toString();
    const QByteArray project = ProjectText({{}}, {},
                                           QStringLiteral("<CompileParams AsDialog=\"true\" AsFullWindowMax=\"True\" CX=\"abc\" "
                                                          "CY=\"480\" SaveConfigOnClose=\"True\" ProjectGUID=\"%1\" />")
                                               .arg(guid));
    ASSERT_TRUE(writeFile(exe, AppendPayload(image, project)));
    CKuvView2App first(exe);
    const StartInfo& s = first.startInfo();
    EXPECT_TRUE(s.compiled);
    EXPECT_EQ(s.baseName, QStringLiteral("plant"));
    EXPECT_FALSE(s.asDialog);           // "true" is not "True"
    EXPECT_TRUE(s.asFullWindowMax);
    EXPECT_EQ(s.cx, 0);
    EXPECT_EQ(s.cy, 480);
    EXPECT_TRUE(s.saveConfigOnClose);
    EXPECT_FALSE(s.allowMoreProjects);
    EXPECT_EQ(s.projectGuid, guid);
    EXPECT_EQ(readFile(s.extractedPath), project);
    EXPECT_EQ(QFileInfo(s.extractedPath).fileName(), QStringLiteral("plant.tmp"));
    ASSERT_TRUE(first.InitInstance({}));
    EXPECT_TRUE(first.steps().contains(QStringLiteral("single copy")));

    CKuvView2App second(exe);
    EXPECT_FALSE(second.InitInstance({}));
    EXPECT_TRUE(second.steps().contains(QStringLiteral("second copy refused")));
    EXPECT_EQ(boxes().back().text, QStringLiteral("Нельзя запустить ещё одну копию проекта"));

    // A copy that allows more projects, and one named as the main program, take no lock.
    const QString more = path(QStringLiteral("more.exe"));
    ASSERT_TRUE(writeFile(more, AppendPayload(image, ProjectText({{}}, {}, compileParams(guid, false, true)))));
    CKuvView2App a(more), b(more);
    EXPECT_TRUE(a.InitInstance({}));
    EXPECT_TRUE(b.InitInstance({}));
    QDir().mkpath(path(QStringLiteral("named")));
    const QString named = path(QStringLiteral("named/kuvview"));
    ASSERT_TRUE(writeFile(named, AppendPayload(image, ProjectText({{}}, {}, compileParams(guid, false)))));
    CKuvView2App c(named), d(named);
    EXPECT_TRUE(c.InitInstance({}));
    EXPECT_TRUE(d.InitInstance({}));
    EXPECT_FALSE(d.steps().contains(QStringLiteral("single copy")));
}

TEST_F(AppTest, CompiledStartPrefersASavedConfigurationOfTheSameProject) {
    const QString guid = Guid::create().toString();
    const QString extracted = path(QStringLiteral("plant.tmp"));
    ASSERT_TRUE(writeFile(extracted, ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("Встроенный"), false, {}, {}}}}, {},
                                                 compileParams(guid, true))));
    StartInfo s;
    s.compiled = true;
    s.exeFileName = QStringLiteral("plant.exe");
    s.baseName = QStringLiteral("plant");
    s.extractedPath = extracted;
    s.saveConfigOnClose = true;
    s.projectGuid = guid;
    makeFrame(s);
    const QString saved = frame->SavedConfigurationPath();
    EXPECT_EQ(saved, QDir(frame->dirConfig()).filePath(QStringLiteral("plant%1.kcfg").arg(frame->instanceNumber())));
    auto startWith = [&](const QString& savedGuid) {
        ASSERT_TRUE(writeFile(saved, ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("Сохранённый"), false, {}, {}}}},
                                                 {}, compileParams(savedGuid, true))));
        SendMessage(frame->hwnd(), WM_TIMER, TIMER_COMPILED_START, 0);
        ASSERT_TRUE(pumpUntil([&] { return frame->isRunning(); }));
    };
    startWith(guid);
    EXPECT_GE(recordOf(QStringLiteral("Сохранённый")), 0);
    EXPECT_EQ(frame->startedPath(), saved);

    makeFrame(s);
    startWith(Guid::create().toString());
    EXPECT_GE(recordOf(QStringLiteral("Встроенный")), 0);
    EXPECT_EQ(frame->startedPath(), extracted);
}

TEST_F(AppTest, SavedConfigurationIsWrittenOnlyAfterTheBusyCheck) {
    const QString extracted = path(QStringLiteral("plant.tmp"));
    ASSERT_TRUE(writeFile(extracted, ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}}}})));
    StartInfo s;
    s.compiled = true;
    s.exeFileName = QStringLiteral("plant.exe");
    s.baseName = QStringLiteral("plant");
    s.extractedPath = extracted;
    s.saveConfigOnClose = true;
    makeFrame(s);
    SendMessage(frame->hwnd(), WM_TIMER, TIMER_COMPILED_START, 0);
    ASSERT_TRUE(pumpUntil([&] { return frame->isRunning(); }));
    const QString saved = frame->SavedConfigurationPath();
    QFile::remove(saved);
    frame->common().m_bLoading = true;
    frame->OnClose();
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_TRUE(frame->hwnd());
    frame->common().m_bLoading = false;
    frame->OnClose();
    EXPECT_FALSE(frame->hwnd());
    EXPECT_TRUE(readFile(saved).contains("Kuv.TestRun.1"));
    // The extracted copy goes at close.
    EXPECT_FALSE(QFileInfo::exists(extracted));
}

TEST_F(AppTest, ACompiledCopyRunsItsProjectAsAProgramOfItsOwn) {
    registerModuleFile(testModule(QStringLiteral("KuvRunMarker")));
    const QString marker = path(QStringLiteral("marker.txt"));
    const QString guid = Guid::create().toString();
    const QString project = path(QStringLiteral("Station.kvx"));
    ASSERT_TRUE(writeFile(project, ProjectText({{Part{QStringLiteral("Kuv.RunMarker.1"), QStringLiteral("Отметка"), false, {},
                                                      {{QStringLiteral("Path"), marker}}}}},
                                               {}, compileParams(guid, true))));
    QString error;
    const QString target = CompileProject(kuvview(), project, &error);
    ASSERT_EQ(target, path(QStringLiteral("station.exe"))) << error.toStdString();

    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(target, {});
    ASSERT_TRUE(copy.waitForStarted(5000));
    ASSERT_TRUE(pumpUntil([&] { return readFile(marker).contains("run"); }, 20000)) << copy.readAll().toStdString();

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(target, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAll().contains("Нельзя запустить ещё одну копию проекта"));

    copy.terminate();
    ASSERT_TRUE(copy.waitForFinished(20000));
    EXPECT_EQ(copy.exitCode(), 0) << copy.readAll().toStdString();
    EXPECT_EQ(readFile(marker), QByteArray("run\ndesign\n"));
    // The configuration was saved at close and the extracted project removed.
    const QString saved = QDir(path::folder(QStringLiteral("DirConfig"))).path();
    const QStringList configs = QDir(toPosix(path::folder(QStringLiteral("DirConfig")))).entryList({QStringLiteral("station*.kcfg")});
    ASSERT_EQ(configs.size(), 1) << saved.toStdString();
    EXPECT_TRUE(readFile(QDir(toPosix(path::folder(QStringLiteral("DirConfig")))).filePath(configs[0])).contains(guid.toUtf8()));
    EXPECT_FALSE(QFileInfo::exists(QDir(PrivateFolder()).filePath(QStringLiteral("station.tmp"))));
}

TEST_F(AppTest, ACompiledCopyTakesTheIgnoreListAlongAndStartsWithoutABox) {
    registerModuleFile(testModule(QStringLiteral("KuvRunMarker")));
    const QString list = QDir(programFolder()).filePath(QStringLiteral("_IgnoreInfo.inf"));
    const QByteArray ignored("<begin><1><Логарифм><Kuv.Logarithm.1><><end>\n");
    ASSERT_TRUE(writeFile(list, ignored));
    const QString marker = path(QStringLiteral("marker.txt"));
    makeFrame();
    open(ProjectText({{Part{QStringLiteral("Kuv.RunMarker.1"), QStringLiteral("Отметка"), false, {}, {{QStringLiteral("Path"), marker}}}}}),
         QStringLiteral("Station.kvx"));
    // Compiled by the run command in the compile mode; the copy is not started from here.
    frame->OnCommand(ID_COMPILE_TO_EXE);
    answer(IDNO);
    frame->OnCommand(ID_RUN_STOP);
    const QString target = path(QStringLiteral("station.exe"));
    ASSERT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(readFile(path(QStringLiteral("_IgnoreInfo.inf"))), ignored);
    frame.reset();

    // On the station only what the copy carries is there; without it the list is empty.
    ASSERT_TRUE(QFile::remove(list));
    for (bool shipped : {true, false}) {
        SCOPED_TRACE(shipped ? "the list beside the copy" : "no list anywhere");
        if (!shipped) ASSERT_TRUE(QFile::remove(path(QStringLiteral("_IgnoreInfo.inf"))));
        QFile::remove(marker);
        QProcess copy;
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(target, {});
        ASSERT_TRUE(copy.waitForStarted(5000));
        ASSERT_TRUE(pumpUntil([&] { return readFile(marker).contains("run"); }, 20000)) << copy.readAll().toStdString();
        copy.terminate();
        ASSERT_TRUE(copy.waitForFinished(20000));
        const QByteArray output = copy.readAll();
        EXPECT_FALSE(output.contains("kuv message box")) << output.toStdString();
        EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
    }
}

TEST_F(AppTest, AMissingIgnoreListIsEmptyWithOneLineInTheMessagePane) {
    frame = std::make_unique<CMainFrame>();
    // A list of a name found in no folder the frame reads.
    frame->common().m_ignoreFile = QStringLiteral("_IgnoreInfo-absent.inf");
    ASSERT_TRUE(frame->LoadFrame());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(frame->ignoreList().empty());
    const QString line = QDir(frame->dirScada()).filePath(QStringLiteral("_IgnoreInfo-absent.inf")) + QStringLiteral(": файл не найден");
    int lines = 0;
    for (const LogMessage& m : frame->log().messages()) lines += m.text == line ? 1 : 0;
    EXPECT_EQ(lines, 1);
    // The project opens as with an empty list.
    open(ProjectText({{Part{QStringLiteral("Kuv.TestRun.1"), QStringLiteral("A"), false, {}, {}}}}));
    EXPECT_GE(recordOf(QStringLiteral("A")), 0);
    EXPECT_TRUE(boxes().empty());
}
