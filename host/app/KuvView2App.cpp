/*
 * Starts the main program around one shared StartInfo: the constructor fills it from a project
 * embedded in the executable, InitInstance completes it and hands it to the main frame.
 * InitInstance is a fixed sequence of translation, single-copy lock, arguments, component modules,
 * frame and project file, each noted in m_steps. Problems met before the frame exists are shown in
 * message boxes or kept until its log can take them. ExitInstance undoes the start by dropping the
 * frame first and the lock last.
 */
#include "KuvView2App.h"

#include <hostcore/HostStrings.h>
#include <hostcore/XmlNode.h>

#include <kuv/module.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/registry.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <set>

namespace kuv {

// Values are written straight into *start, so attributes that are absent or empty leave what was
// there. A readable project without a CompileParams element still returns true, with nothing
// changed.
bool ReadCompileOptions(const QString& projectPath, StartInfo* start) {
    CXmlNode doc;
    if (projectPath.isEmpty() || !doc.Load(projectPath)) return false;
    // The loop does not stop at the first match: with two CompileParams elements, the later one
    // overrides the attributes it sets.
    for (XmlNode c = doc.GetFirstChild(doc.GetDocumentElement()); c; c = doc.GetNextSibling(c)) {
        if (!CXmlNode::NameIs(c, "CompileParams")) continue;
        // The comparison is exact: "True" gives true, while any other non-empty text, "true" and
        // "1" included, gives false.
        auto flag = [&](const char* name, bool* out) {
            QString t;
            if (doc.GetAttribute(c, name, &t) && !t.isEmpty()) *out = t == QLatin1String("True");
        };
        auto number = [&](const char* name, int* out) {
            QString t;
            if (doc.GetAttribute(c, name, &t) && !t.isEmpty()) *out = cAtoi(t);
        };
        flag("AsDialog", &start->asDialog);
        flag("AsFullWindowMax", &start->asFullWindowMax);
        number("CX", &start->cx);
        number("CY", &start->cy);
        flag("SaveConfigOnClose", &start->saveConfigOnClose);
        flag("AllowMoreProjects", &start->allowMoreProjects);
        QString guid;
        if (doc.GetAttribute(c, "ProjectGUID", &guid) && !guid.isEmpty()) start->projectGuid = guid;
    }
    return true;
}

bool HelpCommandFor(const QString& dirScada, const QString& topic, HelpCommand* out) {
    // The first character may not be '-', and neither '/' nor '.' is accepted anywhere, so the
    // topic cannot lead out of the Help folder. "alarm-list" becomes Help/alarm-list.htm,
    // "../alarm" is refused, and the length limit is 128 characters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]{0,127}$"));
    if (!plain.match(topic).hasMatch()) return false;
    out->program = QStringLiteral("xdg-open");
    out->arguments = {QDir(dirScada).filePath(QStringLiteral("Help/") + topic + QStringLiteral(".htm"))};
    return true;
}

// The base name goes through the same check in HelpCommandFor, so an executable whose base name
// contains a space gets the bad-topic message instead of a page.
QString HelpTopic(const StartInfo& start, const QString& topic) { return start.compiled ? start.baseName : topic; }

QString ProgramComponentsFolder() {
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../components")).absolutePath();
}

int RegisterMissingModules(const QString& folder, QStringList* failures) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return 0;
    ClassRegistry& registry = ClassRegistry::instance();
    // Reloaded first so that the comparison below uses the current registrations.
    registry.reload();
    std::set<QString> known;
    for (const ClassRecord& r : registry.classes()) {
        // Both sides are compared as canonical paths, so links or ".." do not make one file look
        // like two. canonicalFilePath is empty for a file that no longer exists; the recorded path
        // then stands in.
        const QString canonical = QFileInfo(r.modulePath).canonicalFilePath();
        known.insert(canonical.isEmpty() ? r.modulePath : canonical);
    }
    int registered = 0;
    const QStringList files = dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString path = QFileInfo(dir.filePath(name)).canonicalFilePath();
        if (known.count(path)) continue;
        std::shared_ptr<Module> module;
        QString error;
        // A module that fails to load or register is reported and skipped, and the remaining ones
        // still get their turn.
        if (FAILED(Module::load(path, &module, &error))) {
            if (failures) *failures << error;
            continue;
        }
        const HRESULT hr = module->registerServer();
        if (FAILED(hr)) {
            if (failures) *failures << name + QStringLiteral(": ") + hresultText(hr) + QStringLiteral(" ") + lastModuleError();
            continue;
        }
        ++registered;
    }
    return registered;
}

CKuvView2App::CKuvView2App(const QString& executable) {
    m_start.exePath = executable;
    if (executable.isEmpty()) return;
    const QByteArray project = compiled::ReadPayload(executable);
    if (project.isEmpty()) return;
    // Set before extraction, so the program counts as compiled even if unpacking the project fails
    // below.
    m_start.compiled = true;
    m_start.exeFileName = QFileInfo(executable).fileName();
    m_start.baseName = compiled::BaseName(m_start.exeFileName);
    QString error;
    const QString folder = compiled::PrivateFolder(&error);
    if (!folder.isEmpty())
        m_start.extractedPath =
            compiled::ExtractEmbeddedProject(folder, m_start.baseName + QStringLiteral(".tmp"), project, &error);
    if (!error.isEmpty()) messageBox(nullptr, error, QString(), MB_OK);
    // An empty path also makes this fail, so a failed extraction can show two messages: its own
    // error, then this one.
    if (!ReadCompileOptions(m_start.extractedPath, &m_start))
        messageBox(nullptr, LoadTranslatedString(IDS_PROJECT_OPEN_ERROR), QString(), MB_OK);
}

CKuvView2App::~CKuvView2App() { ExitInstance(); }

// Qt's own texts (dialog buttons, file dialogs) in the language the host's texts
// are shown in: the user's when the dictionary translates them, else Russian.
static void InstallQtTranslation() {
    static QTranslator* installed = nullptr;
    // Translators are installed on the application object, so one must exist. The static pointer
    // keeps a second InitInstance in the same process from installing another.
    if (!QCoreApplication::instance() || installed) return;
    const QString probe = HostString(IDS_FRAME_TITLE);
    const QString language = TranslateText(probe) != probe ? QLocale::system().name() : QStringLiteral("ru");
    auto* t = new QTranslator(QCoreApplication::instance());
    // The full locale name is tried first, then its two-letter language: "de_AT", then "de".
    if (t->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        t->load(QStringLiteral("qtbase_") + language.left(2), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        installed = t;
    } else {
        delete t;
    }
}

bool CKuvView2App::InitInstance(const QStringList& arguments) {
    // Must come before InstallQtTranslation, which translates a probe text to choose the language.
    SetupTranslation(QStringLiteral("KUVVIEW.exe"));
    InstallQtTranslation();
    m_steps << QStringLiteral("translation");

    if (m_start.compiled && !compiled::IsMainProgramName(m_start.exeFileName) && !m_start.allowMoreProjects) {
        // The lock is keyed by file name and held until ExitInstance, so differently named
        // executables do not exclude each other.
        if (!m_lock.acquire(m_start.exeFileName)) {
            messageBox(nullptr, LoadTranslatedString(IDS_SECOND_COPY), QString(), MB_OK);
            m_steps << QStringLiteral("second copy refused");
            return false;
        }
        m_steps << QStringLiteral("single copy");
    }

    // Settings under "Kuv\KuvView": the recent list ("Last Projects", File1..File10) is the frame's.
    m_steps << QStringLiteral("settings");

    QString file;
    bool automation = false;
    for (const QString& a : arguments) {
        const QString s = a.toLower();
        // Switches are tested before paths because "/embedding" also counts as an absolute path on
        // Unix. Other arguments starting with '-' are ignored, and the first remaining one is the
        // project file.
        if (s == QLatin1String("-embedding") || s == QLatin1String("/embedding") || s == QLatin1String("-automation") ||
            s == QLatin1String("/automation"))
            automation = true;
        else if (s.startsWith(u'-') || (s.startsWith(u'/') && !QFileInfo(a).isAbsolute()))
            continue;
        else if (file.isEmpty())
            file = a;
    }
    m_start.startedByAutomation = automation;

    if (!componentsFolder.isEmpty()) {
        QStringList failures;
        RegisterMissingModules(componentsFolder, &failures);
        m_steps << QStringLiteral("modules");
        // There is no frame to log to yet; these are written to its message log once it has
        // loaded.
        m_frameFailures = failures;
    }

    RegisterServiceControls();
    m_frame = std::make_unique<CMainFrame>(m_start);
    m_frame->openHelp = [this](const QString& topic) { OpenHelp(topic); };
    m_frame->onDestroyed = [this] {
        // onQuit is looked up when the frame goes, so it may be assigned after InitInstance.
        if (onQuit) onQuit();
    };
    if (!m_frame->LoadFrame()) {
        m_steps << QStringLiteral("frame failed");
        return false;
    }
    m_steps << QStringLiteral("frame");
    for (const QString& f : m_frameFailures)
        m_frame->AddLogMessage(1, CMainFrame::kLogCode, LoadTranslatedString(IDS_MODULE_NOT_REGISTERED) +
                                                            QStringLiteral(": ") + f);

    if (!file.isEmpty() && !QFileInfo::exists(file)) {
        const QString help = m_frame->GetNamedPath(QStringLiteral("DirScadaHelp"));
        // Only the file name is kept: a missing "/a/b/demo.x" is looked for as "demo.x" directly
        // in the DirScadaHelp folder.
        const QString other = QDir(help).filePath(QFileInfo(file).fileName());
        if (help.isEmpty() || !QFileInfo::exists(other)) {
            m_frame->AddLogMessage(1, CMainFrame::kLogCode,
                                   LoadTranslatedString(IDS_PROJECT_NOT_FOUND) + QStringLiteral(": ") + file);
            m_steps << QStringLiteral("command line: no project");
            // A missing project is not fatal; the program runs on with the frame and a log entry.
            return true;
        }
        file = other;
    }
    // Under automation a file on the command line is checked but not opened.
    if (automation) return true;
    if (!file.isEmpty()) {
        m_frame->OpenDocument(QFileInfo(file).absoluteFilePath());
        m_steps << QStringLiteral("command line: ") + file;
    }
    return true;
}

void CKuvView2App::ExitInstance() {
    if (m_frame) {
        // Cleared first so that destroying the frame here does not call onQuit. A second call, as
        // from the destructor, finds no frame and only repeats the lock release.
        m_frame->onDestroyed = nullptr;
        m_frame.reset();
    }
    m_lock.release();
}

void CKuvView2App::OpenHelp(const QString& topic) {
    const QString t = HelpTopic(m_start, topic);
    HelpCommand command;
    const QString folder = m_frame ? m_frame->dirScada() : QString();
    if (!HelpCommandFor(folder, t, &command)) {
        if (m_frame)
            m_frame->AddLogMessage(2, CMainFrame::kLogCode, LoadTranslatedString(IDS_BAD_HELP_TOPIC) + QStringLiteral(": ") + t);
        return;
    }
    // Checked here so that a missing page is logged under its full path instead of being passed to
    // the viewer.
    if (!QFileInfo::exists(command.arguments.front())) {
        if (m_frame)
            m_frame->AddLogMessage(2, CMainFrame::kLogCode,
                                   LoadTranslatedString(IDS_HELP_NOT_FOUND) + QStringLiteral(": ") + command.arguments.front());
        return;
    }
    QProcess::startDetached(command.program, command.arguments);
}

} // namespace kuv
