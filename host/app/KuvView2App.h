#pragma once
// CKuvView2App: the application object of the main program. Its construction
// looks for a project carried by the executable (a compiled project), extracts
// it and reads its compile options; InitInstance sets up translation, the
// single-copy rule of a compiled project, the settings, the registration of
// the program's own component modules, the main frame and the command line.
#include "CompiledProject.h"
#include "MainFrame.h"
#include "StartInfo.h"

#include <QStringList>

#include <memory>

namespace kuv {

// The compile options of a project file ("CompileParams"); false when the file cannot be read.
bool ReadCompileOptions(const QString& projectPath, StartInfo* start);

// How help is opened: a program and its arguments (never a shell).
struct HelpCommand {
    QString program;
    QStringList arguments;
};
// The help page of a topic in the DirScada folder ("Help/<topic>.htm"). False
// for a topic that is not a plain name (letters, digits, '_' and '-', not first).
bool HelpCommandFor(const QString& dirScada, const QString& topic, HelpCommand* out);
// The help topic of a compiled project: the executable's base name.
QString HelpTopic(const StartInfo& start, const QString& topic);

// Registers the modules of a components folder that are not registered from
// there yet; the number registered. Failures are named in *failures.
int RegisterMissingModules(const QString& folder, QStringList* failures = nullptr);
// The components folder of the running program ("<program folder>/../components").
QString ProgramComponentsFolder();

class CKuvView2App {
public:
    // executable: the running program's file (the tests pass a compiled copy).
    explicit CKuvView2App(const QString& executable);
    ~CKuvView2App();
    CKuvView2App(const CKuvView2App&) = delete;
    CKuvView2App& operator=(const CKuvView2App&) = delete;

    // TRUE to enter the message loop, FALSE to end the process.
    bool InitInstance(const QStringList& arguments);
    void ExitInstance();

    CMainFrame* mainFrame() const { return m_frame.get(); }
    const StartInfo& startInfo() const { return m_start; }
    // What InitInstance did, in order.
    const QStringList& steps() const { return m_steps; }
    // Where the program's own modules are (empty: none are registered).
    QString componentsFolder;
    // Called when the main frame has gone.
    std::function<void()> onQuit;
    void OpenHelp(const QString& topic);

private:
    StartInfo m_start;
    QStringList m_steps;
    QStringList m_frameFailures;
    compiled::InstanceLock m_lock;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace kuv
