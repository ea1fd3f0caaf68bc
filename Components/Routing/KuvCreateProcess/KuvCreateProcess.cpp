// Запуск программы по имени: a pulse while the project runs starts a program
// (never through a shell: argv[0] is the program itself and its parameter text,
// split by the Windows rules, follows as argv[1...]) and watches it through its
// pidfd; its end sends a pulse. Run stop and closing ask it to end
// (SIGTERM) and kill it 10 s later if it still runs (SIGKILL); it is always
// reaped. A batch file is started on every pulse, left running and only reaped.
// A program that cannot be started, and one that ends with a code other than 0
// or by a signal it was not sent, give a line in the message pane.
#include <ComponentModule.h>

#include <kuv/cmdline.h>
#include <kuv/eventlog.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/process.h>

#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace kuv {

namespace {
constexpr std::uintptr_t kWatchTimer = 1;
constexpr std::uintptr_t kStopTimer = 2;
constexpr UINT kWatchMs = 1000;
constexpr UINT kStopLookMs = 100;
constexpr std::uint64_t kStopGraceMs = 10000;   // SIGTERM, then SIGKILL this much later
constexpr int kKillWaitMs = 1000;
} // namespace

class CKuvCreateProcessCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0; }   // the two names at every version
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetFileName() const { return m_fileName; }
    void SetFileName(const QString& s) {
        m_fileName = s;
        SetModifiedFlag();
    }
    QString GetFileParametr() const { return m_fileParametr; }
    void SetFileParametr(const QString& s) {
        m_fileParametr = s;
        SetModifiedFlag();
    }

    // The POSIX path a file name starts. A name with ".exe" is taken as given,
    // another one as the current folder's "<name>.exe"; an absolute one (Linux
    // programs carry no ".exe") and a batch file's name as given. A path ending
    // in ".exe" that does not exist is tried without it.
    static QString ProgramPath(const QString& fileName, bool batch);

private:
    void StartProgram();
    void StopProgram();
    void StopStep();
    void Forget();
    void SendEndPulse();
    void ReportEnd(int status);

    std::int32_t m_startKind = 0;   // 0 nothing started, 1 a program (watched), 2 a batch file
    QString m_fileName;
    QString m_fileParametr;
    ChildProcess m_child;           // the watched program
    QString m_program;              // its path
    bool m_stopping = false;        // asked to end, killed at m_killAt
    std::uint64_t m_killAt = 0;
};

const DispatchTable& CKuvCreateProcessCtrl::staticDispatchTable() {
    using C = CKuvCreateProcessCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvCreateProcess"), {
        property<&C::GetFileName, &C::SetFileName>(1, "fileName")
            .help("Имя файла для запуска")
            .persist(QStringLiteral("Имя файла для запуска"), Variant(QString())),
        property<&C::GetFileParametr, &C::SetFileParametr>(2, "fileParametr")
            .help("Параметр к запускаемому файлу")
            .persist(QStringLiteral("Параметр к запускаемому файлу"), Variant(QString())),
    });
    return t;
}

int CKuvCreateProcessCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Запуск программы по имени");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Команда на запуск программы"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    AddContact(3, QStringLiteral("Импульс"), QStringLiteral("Программа завершила работу"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, false, true);
    return 0;
}

QString CKuvCreateProcessCtrl::ProgramPath(const QString& fileName, bool batch) {
    const QString exe = QStringLiteral(".exe");
    QString app = fileName;
    if (!batch && !fileName.contains(exe) && !isAbsoluteWinPath(fileName))
        app = combineWinPath(winCurrentDirectory(), fileName + exe);
    const QString path = toPosix(app);
    if (!QFileInfo::exists(path) && path.endsWith(exe, Qt::CaseInsensitive)) {
        const QString bare = path.chopped(exe.size());
        if (QFileInfo::exists(bare)) return bare;
    }
    return path;
}

void CKuvCreateProcessCtrl::StartProgram() {
    if (m_fileName.isEmpty()) return;
    const bool batch = m_fileName.contains(QStringLiteral(".bat"));
    m_startKind = batch ? 2 : 1;
    const QString program = ProgramPath(m_fileName, batch);
    QString error;
    const QStringList argv = QStringList{program} + splitArguments(m_fileParametr);
    ChildProcess child = ChildProcess::start(program, argv, toPosix(winCurrentDirectory()), &error);
    if (!child.valid()) {
        ReportToUser(EVENTLOG_ERROR_TYPE, QStringLiteral("программа не запущена: %1").arg(error));
        return;
    }
    if (batch) {
        child.release();   // left alone; the reaper takes it when it ends
        return;
    }
    m_child = std::move(child);
    m_program = program;
    SetTimer(hwnd(), kWatchTimer, kWatchMs);
}

void CKuvCreateProcessCtrl::StopProgram() {
    if (m_startKind != 1 || !m_child.valid() || m_stopping) return;
    KillTimer(hwnd(), kWatchTimer);
    m_child.terminate();
    m_stopping = true;
    m_killAt = tickCount64() + kStopGraceMs;
    SetTimer(hwnd(), kStopTimer, kStopLookMs);
}

void CKuvCreateProcessCtrl::StopStep() {
    if (!m_child.ended()) {
        if (tickCount64() < m_killAt) return;
        m_child.kill();
        m_child.waitForEnd(kKillWaitMs);
    }
    KillTimer(hwnd(), kStopTimer);
    m_stopping = false;
    if (!m_child.reap()) m_child.release();
    SendEndPulse();
}

// The program is no longer watched; one being stopped still gets its SIGKILL.
void CKuvCreateProcessCtrl::Forget() {
    KillTimer(hwnd(), kWatchTimer);
    KillTimer(hwnd(), kStopTimer);
    m_child.release(m_stopping ? m_killAt : ChildProcess::kNever);
    m_stopping = false;
}

void CKuvCreateProcessCtrl::SendEndPulse() {
    SendRefreshData(3, m_sHelpString, 1, VT_KUV_LONG);
    SendRefreshData(3, m_sHelpString, 0, VT_KUV_LONG);
}

// A program that ended by itself: a code other than 0 or a signal is a failure the user sees.
void CKuvCreateProcessCtrl::ReportEnd(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        ReportToUser(EVENTLOG_ERROR_TYPE,
                     QStringLiteral("программа %1 завершилась с кодом %2").arg(m_program).arg(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
        ReportToUser(EVENTLOG_ERROR_TYPE, QStringLiteral("программа %1 завершилась по сигналу %2 (%3)")
                                              .arg(m_program)
                                              .arg(WTERMSIG(status))
                                              .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status)))));
}

void CKuvCreateProcessCtrl::OnTimer(std::uintptr_t id) {
    if (id == kWatchTimer) {
        if (!m_child.valid()) {
            KillTimer(hwnd(), kWatchTimer);
        } else if (m_child.ended()) {
            KillTimer(hwnd(), kWatchTimer);
            int status = 0;
            if (m_child.reap(&status)) ReportEnd(status);
            // Cleared before the pulse: a start from inside it is kept.
            SendEndPulse();
        }
    } else if (id == kStopTimer) {
        StopStep();
    }
    CKuvBasicOle::OnTimer(id);
}

LRESULT CKuvCreateProcessCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) Forget();   // a program of an earlier run is no longer watched
    else StopProgram();
    return 0;
}

void CKuvCreateProcessCtrl::OnClose() {
    if (m_child.valid()) {
        KillTimer(hwnd(), kWatchTimer);
        KillTimer(hwnd(), kStopTimer);
        if (!m_stopping) {
            m_child.terminate();
            m_killAt = tickCount64() + kStopGraceMs;
        }
        // The control goes now: the reaper kills the program at its moment if need be.
        m_child.release(m_killAt);
        m_stopping = false;
        SendEndPulse();
    }
    CKuvBasicOle::OnClose();
}

std::int32_t CKuvCreateProcessCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, std::int32_t parametr,
                                                std::int32_t parametrType) {
    if (m_bRunning && pinNum == 1 && parametr == 1 && !m_child.valid()) StartProgram();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = [] {
        kuv::ModuleDefinition d = kuv::componentModule(
            QStringLiteral("KuvCreateProcess"), "{CE3AE419-2342-41C1-8D5C-9AD22F23BA48}",
            kuv::componentClass<kuv::CKuvCreateProcessCtrl>(
                "{7BF9A45F-0362-4775-A2D5-1EF7FBC0F2D2}", QStringLiteral("Kuv.KuvCreateProcessCtrl.1"),
                QStringLiteral("Запуск программы по имени"), 1, 0, QStringLiteral("KuvCreateProcess")));
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
