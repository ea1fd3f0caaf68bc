// Регион Тремикс: the station events of the stations inside a rectangle of
// latitude and longitude are grouped by operation code and time; a group of
// three or more stations is located by the hypocentre finder in a worker
// thread (one job at a time, queued), a smaller group gives a zero result. The
// region result goes to contact 3 and to the logger; a solution whose residual
// exceeds ResidualThreshold, or whose altitude lies outside the searched range,
// is not sent (the message pane says so once a run).
#include "RegionEvents.h"

#include <CustomKuvThread.h>
#include <FindHypo.h>
#include <KuvBasicLogger.h>
#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <RegionDefinitions.h>
#include <RegionStructures.h>
#include <StructureDefinitions.h>

#include <ComponentModule.h>
#include <kuv/codepage.h>
#include <kuv/eventlog.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kuv {

using algorithm::dsp::seismo::CFindHypo;
using algorithm::dsp::seismo::CFindHypoParameters;
using algorithm::dsp::seismo::CRegionParameters;
using algorithm::dsp::seismo::Ssm_cfg_Region;
using algorithm::dsp::seismo::Ssm_res_Region;
using algorithm::dsp::seismo::Ssm_str_EventStation;
namespace seismo = algorithm::dsp::seismo;

namespace {

// The job timer keeps ticking until the queue is empty; the small group timer is killed in its
// first tick, so it works as a single shot. SetTimer needs an id of its own for each, because a
// second call with the same id replaces the timer already running.
constexpr std::uintptr_t kJobTimer = 1, kSmallGroupTimer = 2;
constexpr UINT kTimerPeriodMs = 100;
// Jobs waiting for the worker, at most.
constexpr std::size_t kMaxQueuedJobs = 64;

// Registers the two structure definitions as a side effect of being constructed. The adders are
// function statics, so they are built once and stay alive until the program ends, not just while
// the constructor runs.
struct DefinitionTable {
    DefinitionTable() {
        static const detail::StructureDefinitionAdder config(
            seismo::kRegionDefinitionConfig, seismo::RegionDefinitionBytes(seismo::kRegionDefinitionConfig).data(),
            seismo::RegionDefinitionBytes(seismo::kRegionDefinitionConfig).size());
        static const detail::StructureDefinitionAdder result(
            seismo::kRegionDefinitionResult, seismo::RegionDefinitionBytes(seismo::kRegionDefinitionResult).data(),
            seismo::RegionDefinitionBytes(seismo::kRegionDefinitionResult).size());
    }
};
// A namespace-scope object, so the registration happens during static initialisation, before code
// in this module can open a region structure.
const DefinitionTable g_definitions;

// The format attribute lets the compiler check the arguments against the format string. Text that
// is not a literal of this code must go through "%s", otherwise a percent sign in it would be read
// as a conversion.
void debugLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void debugLine(const char* fmt, ...) {
    // vsnprintf cuts the text to 511 characters and the terminator; a longer line is shortened,
    // not split.
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    // Station names come in the 8-bit code page: so does the whole line. Its own end is the debug stream's.
    QString text = fromAnsi(line);
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    qDebug().noquote().nospace() << text;
}

// One search: its stations (copies) and a finder of its own, so the window
// thread never touches what the worker uses.
struct RegionJob {
    std::vector<Ssm_str_EventStation> stations;
    CFindHypo finder;
    // Until Calculate has returned this is non-zero, and OnJobDone takes any non-zero value as a
    // search without a solution.
    int result = -9;
};

} // namespace

// An event travels from RefreshDataU through AddStationEvent and QueueJob into m_jobs; the job
// timer starts a worker, whose posted WM_KUV_JOB_DONE brings the outcome back to OnJobDone and
// SendResult. Members are used without a lock because the worker gets just a pointer to its own
// job, a window handle and a number. Settings exist twice: m_block and the finder's parameters
// hold what the user edits, m_config and the finder's configuration hold what a run works with.
class CKuvSeismoRegionCtrl final : public CKuvBasicLogger {
    KUV_DECLARE_DISPATCH()
public:
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // here even if OnClose was not called.
    ~CKuvSeismoRegionCtrl() override { StopWorker(); }
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // During a run the name comes from the fixed-size field of m_config. The search for the
    // terminator is bounded by the field size, so a name that fills the field completely is still
    // read within its limits.
    QString GetShortName() const {
        if (m_bRunning) {
            const void* end = std::memchr(m_config.regionShortName, 0, sizeof m_config.regionShortName);
            const std::size_t n = end ? std::size_t(static_cast<const char*>(end) - m_config.regionShortName)
                                      : sizeof m_config.regionShortName;
            return fromAnsi(QByteArray(m_config.regionShortName, qsizetype(n)));
        }
        const std::string& v = m_block.regionShortName.GetValue();
        return fromAnsi(QByteArray(v.data(), qsizetype(v.size())));
    }
    // SetValue may throw to refuse a name. The exception is caught here, so the caller of the
    // property does not see it; the warning shows both the refused name and the one GetShortName
    // still returns.
    void SetShortName(const QString& v) {
        const QByteArray bytes = toAnsi(v);
        try {
            m_block.regionShortName.SetValue(std::string(bytes.constData(), std::size_t(bytes.size())));
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("%1: ShortName \"%2\" refused (%3), kept \"%4\"")
                                        .arg(GetCaption(), v, QString::fromUtf8(e.what()), GetShortName());
        }
        SetModifiedFlag();
    }
    // A getter reads the running configuration during a run, while its setter writes the editable
    // block. If 40 is in effect and 50 is set during the run, the property reads back 40 until
    // ApplyConfiguration copies the block again. The other properties below follow the same
    // pattern.
    double GetMinLatitude() const { return m_bRunning ? m_config.minLatitude : m_block.minLatitude.GetValue(); }
    void SetMinLatitude(double v) { m_block.minLatitude.SetValue(v); SetModifiedFlag(); }
    double GetMinLongitude() const { return m_bRunning ? m_config.minLongitude : m_block.minLongitude.GetValue(); }
    void SetMinLongitude(double v) { m_block.minLongitude.SetValue(v); SetModifiedFlag(); }
    double GetMaxLatitude() const { return m_bRunning ? m_config.maxLatitude : m_block.maxLatitude.GetValue(); }
    void SetMaxLatitude(double v) { m_block.maxLatitude.SetValue(v); SetModifiedFlag(); }
    double GetMaxLongitude() const { return m_bRunning ? m_config.maxLongitude : m_block.maxLongitude.GetValue(); }
    void SetMaxLongitude(double v) { m_block.maxLongitude.SetValue(v); SetModifiedFlag(); }
    float GetEventTimeWindow() const {
        return float(m_bRunning ? m_config.eventTimeWindow : m_block.eventTimeWindow.GetValue());
    }
    void SetEventTimeWindow(float v) { m_block.SetEventTimeWindow(v); SetModifiedFlag(); }
    // The flag is kept as a number in both places: the setter stores 1 or 0, the getter accepts
    // any non-zero value as on.
    bool GetNeedOutputDebug() const {
        return (m_bRunning ? m_config.bNeedOutputDebug : m_block.bNeedOutputDebug.GetValue()) != 0;
    }
    void SetNeedOutputDebug(bool v) { m_block.bNeedOutputDebug.SetValue(v ? 1u : 0u); SetModifiedFlag(); }
    float GetPrecisionLatitude() const { return finderValue(&seismo::Ssm_cfg_FindHypo::precisionLatitude, &CFindHypoParameters::precisionLatitude); }
    void SetPrecisionLatitude(float v) { m_finder.Parameters().precisionLatitude.SetValue(v); SetModifiedFlag(); }
    float GetPrecisionLongitude() const { return finderValue(&seismo::Ssm_cfg_FindHypo::precisionLongitude, &CFindHypoParameters::precisionLongitude); }
    void SetPrecisionLongitude(float v) { m_finder.Parameters().precisionLongitude.SetValue(v); SetModifiedFlag(); }
    float GetPrecisionDepth() const { return finderValue(&seismo::Ssm_cfg_FindHypo::precisionDepth, &CFindHypoParameters::precisionDepth); }
    void SetPrecisionDepth(float v) { m_finder.Parameters().precisionDepth.SetValue(v); SetModifiedFlag(); }
    float GetPrecisionT0() const { return finderValue(&seismo::Ssm_cfg_FindHypo::precisionT0, &CFindHypoParameters::precisionT0); }
    void SetPrecisionT0(float v) { m_finder.Parameters().precisionT0.SetValue(v); SetModifiedFlag(); }
    float GetResidualThreshold() const { return finderValue(&seismo::Ssm_cfg_FindHypo::residualThreshold, &CFindHypoParameters::residualThreshold); }
    void SetResidualThreshold(float v) { m_finder.Parameters().residualThreshold.SetValue(v); SetModifiedFlag(); }

private:
    // The two member pointers name the same setting in its two homes: the plain field of the
    // finder's configuration for a run, and the parameter object for design time. The const_cast
    // is there because Parameters() is not callable on a const finder; the value is just read
    // through it.
    float finderValue(float seismo::Ssm_cfg_FindHypo::*running,
                      seismo::CAlgorithmParameter<float> CFindHypoParameters::*design) const {
        if (m_bRunning) return m_finder.Config().*running;
        return (const_cast<CFindHypo&>(m_finder).Parameters().*design).GetValue();
    }
    // Reads the applied configuration, not the block, so switching debug output during a run takes
    // effect with the next ApplyConfiguration.
    bool debugOn() const { return m_config.bNeedOutputDebug != 0; }
    void ApplyConfiguration();
    void AddStationEvent(const Ssm_str_EventStation& e);
    void QueueJob(std::vector<Ssm_str_EventStation> group);
    void StartNextJob();
    void OnJobDone(WPARAM w, LPARAM generation);
    void SmallGroupResult();
    void SendResult();
    void StopWorker();

    CRegionParameters m_block;
    Ssm_cfg_Region m_config{};
    CFindHypo m_finder;   // its block and configuration; every job has a finder of its own
    // Station events waiting to be grouped. Cleared on a run mode change, on a restart through
    // contact 2 and on close, so that events from before and after are not grouped together.
    RegionEvents m_events;
    std::deque<std::vector<Ssm_str_EventStation>> m_jobs;
    // Also the busy mark: while it is set, OnTimer starts no further job. It must outlive the
    // thread, which works through a raw pointer to it.
    std::unique_ptr<RegionJob> m_job;   // the running one
    // Must be joined before StartNextJob assigns a new thread, since assigning over a joinable
    // std::thread terminates the program. OnJobDone and StopWorker both do this.
    std::thread m_worker;
    // Number of the current job, raised at each start and each stop. If job 5 is running and
    // StopWorker raises this to 6, a completion message carrying 5 no longer matches and OnJobDone
    // ignores it.
    LPARAM m_nGeneration = 0;
    bool m_bSaidResidual = false, m_bSaidDepth = false;   // a refused solution is reported once a run
    // Reused for each result. The region name stays in it from ApplyConfiguration, while the
    // solution fields are overwritten before each send. It is a member because SendResult hands
    // out its address.
    Ssm_res_Region m_result{};
    ValueRecord m_record;
};

// The table is built on the first call and chained to the base class table. The number in each
// entry is the dispatch id of the property; automation clients may bind to it, so existing numbers
// should not be reassigned.
const DispatchTable& CKuvSeismoRegionCtrl::staticDispatchTable() {
    using C = CKuvSeismoRegionCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSeismoRegion"), {
        property<&C::GetShortName, &C::SetShortName>(1, "ShortName").help("Краткое название региона"),
        property<&C::GetMinLatitude, &C::SetMinLatitude>(2, "MinLatitude").help("Широта левого верхнего угла региона, град."),
        property<&C::GetMinLongitude, &C::SetMinLongitude>(3, "MinLongitude").help("Долгота левого верхнего угла региона, град."),
        property<&C::GetMaxLatitude, &C::SetMaxLatitude>(4, "MaxLatitude").help("Широта правого нижнего угла региона, град."),
        property<&C::GetMaxLongitude, &C::SetMaxLongitude>(5, "MaxLongitude").help("Долгота правого нижнего угла региона, град."),
        property<&C::GetEventTimeWindow, &C::SetEventTimeWindow>(6, "EventTimeWindow")
            .help("Временное окно событий станций для идентификации источника этих событий, сек"),
        property<&C::GetNeedOutputDebug, &C::SetNeedOutputDebug>(7, "bNeedOutputDebug").help("Выдача Debug информации"),
        property<&C::GetPrecisionLatitude, &C::SetPrecisionLatitude>(17, "PrecisionLatitude")
            .help("Точность определения широты гипоцентра землетрясения, град."),
        property<&C::GetPrecisionLongitude, &C::SetPrecisionLongitude>(18, "PrecisionLongitude")
            .help("Точность определения долготы гипоцентра землетрясения, град."),
        property<&C::GetPrecisionDepth, &C::SetPrecisionDepth>(19, "PrecisionDepth")
            .help("Точность определения глубины гипоцентра землетрясения, км."),
        property<&C::GetPrecisionT0, &C::SetPrecisionT0>(20, "PrecisionT0")
            .help("Точность определения времени начала землетрясения, сек"),
        property<&C::GetResidualThreshold, &C::SetResidualThreshold>(21, "ResidualThreshold")
            .help("Пороговое значение невязки при определении эпицентра землетрясений, км"),
    });
    return t;
}

int CKuvSeismoRegionCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Регион Тремикс");
    // If the base class fails, creation stops before any contact is added.
    if (CKuvBasicLogger::OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact numbers matter beyond this method: RefreshDataU accepts station records on 1,
    // RefreshData takes the restart on 2, and SendResult sends on 3.
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Входные данные от сейсмостанций для расчета гипоцентра"), 0.0f,
               1.0f / 3, CONTACT_INPUT, 28, RECORD_POINTER, true, false, true);
    AddContact(2, QStringLiteral("Перезапуск"), QStringLiteral("Перезапуск компонента"), 0.0f, 2.0f / 3, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Данные"),
               QStringLiteral("Выходные данные AddManagerContact();с рассчитанным гипоцентром"), 1.0f, 0.5f,
               CONTACT_OUTPUT, 27, RECORD_POINTER, true, true, true);
    // Both headers get their type and size before ApplyConfiguration writes into the structures.
    // The result is opened but not closed here, because SendResult closes it each time its fields
    // have been filled.
    ktOpenStructure(&m_config.header, seismo::kTypeCfgRegion, sizeof m_config);
    ktCloseStructure(&m_config.header);
    ktOpenStructure(&m_result.header, seismo::kTypeResRegion, sizeof m_result);
    ApplyConfiguration();
    return 0;
}

// Copies the edited settings into the structures a run uses. Called at creation, when a run starts
// and on a restart through contact 2.
void CKuvSeismoRegionCtrl::ApplyConfiguration() {
    try {
        m_block.WriteStructure(&m_config.header, sizeof m_config);
    } catch (const std::exception& e) {
        // A refused configuration is reported and the method goes on, so the steps below work with
        // whatever m_config holds at that point.
        qWarning().noquote() << QStringLiteral("%1: %2").arg(GetCaption(), QString::fromUtf8(e.what()));
    }
    m_finder.WriteConfig();
    // Has to come after WriteStructure, since debugOn reads the flag from m_config.
    m_finder.SetDebug(debugOn());
    static_assert(sizeof m_result.regionShortName == sizeof m_config.regionShortName);
    std::memcpy(m_result.regionShortName, m_config.regionShortName, sizeof m_result.regionShortName);
    // Guarantees a terminator in the result. A name that fills the whole field loses its last
    // character here, while the copy in m_config keeps it.
    m_result.regionShortName[sizeof m_result.regionShortName - 1] = '\0';
}

// Asks the search to stop, then waits for the thread, so the caller is blocked until Calculate
// returns. The job is freed after the join because the thread uses it until its end. With no
// worker this just raises the generation, so repeated calls do no harm.
void CKuvSeismoRegionCtrl::StopWorker() {
    if (m_worker.joinable()) {
        if (m_job) m_job->finder.RequestStop();
        m_worker.join();
    }
    m_job.reset();
    ++m_nGeneration;   // a message of the joined worker still queued is dropped
}

// The timers go first, so no later tick can start a job while the component shuts down. The base
// class closes last, after the worker that posts to this window has been joined.
void CKuvSeismoRegionCtrl::OnClose() {
    if (hwnd()) {
        KillTimer(hwnd(), kJobTimer);
        KillTimer(hwnd(), kSmallGroupTimer);
    }
    StopWorker();
    m_jobs.clear();
    m_events.Clear();
    CKuvBasicLogger::OnClose();
}

// The base class handles the change first and m_bRunning is tested after that. Settings are
// applied and the two report flags reset when running; station events are discarded on both start
// and stop.
LRESULT CKuvSeismoRegionCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicLogger::OnRunMode(w, l);
    if (m_bRunning) {
        ApplyConfiguration();
        m_bSaidResidual = m_bSaidDepth = false;
    }
    m_events.Clear();
    return 0;
}

std::int32_t CKuvSeismoRegionCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    // A non-zero value on contact 2 during a run applies the edited settings and forgets the
    // gathered events. The report flags are left alone, so a refusal already reported in this run
    // is not reported again after such a restart.
    if (m_bRunning && pinNum == 2 && parametr != 0) {
        ApplyConfiguration();
        m_events.Clear();
    }
    return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Takes a record from contact 1 during a run if it holds a non-null structure pointer. Take
// decides against m_config whether the event counts for this region and fills the local e, which
// the rest works with. The base class gets the record in every case.
std::int32_t CKuvSeismoRegionCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (m_bRunning && pinNum == 1 && r && r->type == RECORD_POINTER && r->payload.pointer) {
        Ssm_str_EventStation e;
        if (RegionEvents::Take(r->payload.pointer, m_config, &e)) {
            if (debugOn()) {
                debugLine("Tremix: Region: obtained data from station %s\n", RegionEvents::NameOf(e).c_str());
                debugLine("Tremix: Region: station latitude  = %f\n", e.latitude);
                debugLine("Tremix: Region: station longitude = %f\n", e.longitude);
                debugLine("Tremix: Region: station altitude  = %f\n", e.altitude);
                debugLine("Tremix: Region: station distance  = %f\n", double(e.distance));
                debugLine("Tremix: Region: station Tp = %s\n", qPrintable(e.header.time.ConvertToString(0.01)));
            }
            AddStationEvent(e);
        }
    }
    return CKuvBasicLogger::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// Passes the event to the grouping and acts on what comes back. An empty group means there is
// nothing to process yet; one or two stations lead to a zero result; three or more become a job.
void CKuvSeismoRegionCtrl::AddStationEvent(const Ssm_str_EventStation& e) {
    std::vector<Ssm_str_EventStation> group;
    std::string why;
    if (m_events.Add(e, m_config.eventTimeWindow, group, &why) == RegionEvents::Added::Dropped) {
        if (debugOn())
            debugLine("Tremix: Region: %s, event of %s dropped\n", why.c_str(), RegionEvents::NameOf(e).c_str());
        return;
    }
    if (group.empty()) return;
    if (group.size() < 3) {
        // The stations of the small group are not kept, just the fact that there was one. A second
        // small group within 100 ms restarts the timer, so the two together give one zero result.
        SetTimer(hwnd(), kSmallGroupTimer, kTimerPeriodMs);
        return;
    }
    QueueJob(std::move(group));
}

void CKuvSeismoRegionCtrl::QueueJob(std::vector<Ssm_str_EventStation> group) {
    // A full queue refuses the new group and keeps the older ones. The running job has already
    // left the queue, so with 64 waiting there can be 65 groups in hand.
    if (m_jobs.size() >= kMaxQueuedJobs) {
        if (debugOn()) debugLine("Tremix: Region: %zu jobs wait, a group of %zu stations dropped\n", m_jobs.size(), group.size());
        return;
    }
    if (debugOn()) {
        std::string names;
        for (const auto& s : group) names += " " + RegionEvents::NameOf(s);
        debugLine("Tremix: Region: job of %zu stations:%s\n", group.size(), names.c_str());
    }
    // The group is moved, so its size and names have to be logged before this line.
    m_jobs.push_back(std::move(group));
    SetTimer(hwnd(), kJobTimer, kTimerPeriodMs);
}

// The queue is polled. With two groups waiting, one tick starts the first, ticks during its search
// do nothing, a tick after OnJobDone starts the second, and the next one finds the queue empty and
// kills the timer.
void CKuvSeismoRegionCtrl::OnTimer(std::uintptr_t id) {
    if (id == kJobTimer) {
        if (m_jobs.empty()) KillTimer(hwnd(), kJobTimer);
        else if (!m_job) StartNextJob();
    } else if (id == kSmallGroupTimer) {
        // A window timer repeats until killed; without this a zero result would go out every 100
        // ms.
        KillTimer(hwnd(), kSmallGroupTimer);
        SmallGroupResult();
    }
    CKuvBasicLogger::OnTimer(id);
}

// Expects a non-empty queue, no current job and a joined worker. OnTimer checks the first two, and
// OnJobDone or StopWorker joins the thread whenever m_job is emptied.
void CKuvSeismoRegionCtrl::StartNextJob() {
    auto job = std::make_unique<RegionJob>();
    job->stations = std::move(m_jobs.front());
    m_jobs.pop_front();
    // The finder is configured when the job starts, not when it was queued: a group that waited
    // through a restart on contact 2 is searched with the new settings.
    job->finder.LoadConfig(&m_finder.Config().header);
    job->finder.SetDebug(debugOn());
    // The sink captures nothing, and debugLine works on its own local buffer, so the search can
    // log without reaching into the control.
    job->finder.SetDebugSink([](const std::string& line) { debugLine("%s", line.c_str()); });
    if (debugOn()) debugLine("Tremix: Region AfxBeginThread for Calc\n");
    m_job = std::move(job);
    // Everything the thread needs is copied into locals first, so the lambda captures no this and
    // does not read members that the window thread may change.
    const LPARAM generation = ++m_nGeneration;
    const HWND owner = hwnd();
    RegionJob* work = m_job.get();
    m_worker = std::thread([work, owner, generation] {
        work->result = work->finder.Calculate(work->stations);
        // Posted, not sent: SendMessage would wait for the window thread, which may itself be
        // waiting in StopWorker for this thread to end. The result is stored in the job before the
        // message goes out.
        PostMessage(owner, WM_KUV_JOB_DONE, WPARAM(std::intptr_t(work->result)), generation);
    });
}

// Runs on the window thread through windowProc. A message of an earlier generation, or one without
// a current job, is ignored. The code is read from the job itself, so the first argument is
// unused.
void CKuvSeismoRegionCtrl::OnJobDone(WPARAM, LPARAM generation) {
    if (generation != m_nGeneration || !m_job) return;
    // The thread has already posted its message and has nothing left to do, so this wait is short.
    if (m_worker.joinable()) m_worker.join();
    // Taking the job out of m_job lets the next timer tick start another one, and the local
    // pointer frees this job on every return path below.
    const std::unique_ptr<RegionJob> job = std::move(m_job);
    if (job->result != 0) {
        // Nothing is sent for a search that found nothing: the last result is not repeated.
        if (debugOn()) debugLine("Tremix: Region: no hypocentre for %zu stations (%d)\n", job->stations.size(), job->result);
        return;
    }
    const seismo::Ssm_res_FindHypo& found = job->finder.Result();
    // A solution the stations' times do not support, or one outside the depths searched, is not an earthquake.
    const double residual = job->finder.ResultResidual();
    const double threshold = job->finder.Config().residualThreshold;
    // The finder's limits are divided by 1000 to compare them in kilometres with the altitude
    // found.
    const double low = CFindHypo::kAltitudeLow / 1000.0, high = CFindHypo::kAltitudeHigh / 1000.0;
    // The conditions are written as negated acceptances so that a NaN residual or altitude is
    // refused as well. Limits are inclusive: a residual of exactly 10.0 passes a threshold of
    // 10.0.
    if (!(residual <= threshold) || !(found.depth >= low && found.depth <= high)) {
        // True if the residual was acceptable, which leaves the altitude as the reason. When both
        // are out of bounds, the residual is the one reported.
        const bool deep = residual <= threshold;
        if (debugOn())
            debugLine("Tremix: Region: solution of %zu stations not sent: residual %.1f km, altitude %.1f km\n",
                      job->stations.size(), residual, found.depth);
        // Each reason has its own flag, so a residual report does not suppress the first altitude
        // report of the same run.
        bool& said = deep ? m_bSaidDepth : m_bSaidResidual;
        if (!said) {
            said = true;
            ReportToUser(EVENTLOG_WARNING_TYPE,
                         deep ? QStringLiteral("гипоцентр по %1 станциям не выдан: высота %2 км вне диапазона %3 … %4 км")
                                    .arg(job->stations.size())
                                    .arg(found.depth, 0, 'f', 1)
                                    .arg(low, 0, 'f', 0)
                                    .arg(high, 0, 'f', 0)
                              : QStringLiteral("гипоцентр по %1 станциям не выдан: невязка %2 км больше порога %3 км")
                                    .arg(job->stations.size())
                                    .arg(residual, 0, 'f', 1)
                                    .arg(threshold, 0, 'f', 1));
        }
        return;
    }
    m_result.hypoLatitude = found.latitude;
    m_result.hypoLongitude = found.longitude;
    // The finder gives an altitude, negative below the surface, and the result wants a depth: an
    // altitude of -12.5 km is sent as a depth of 12.5 km.
    m_result.hypoDepth = -found.depth;
    m_result.magnitude = found.magnitude;
    m_result.header.time = found.header.time;
    SendResult();
}

// m_result still holds the last solution, so its coordinates, depth and magnitude have to be
// zeroed or an old hypocentre would be sent again.
void CKuvSeismoRegionCtrl::SmallGroupResult() {
    m_result.hypoLatitude = 0;
    m_result.hypoLongitude = 0;
    m_result.hypoDepth = 0;
    m_result.magnitude = 0;
    if (!m_jobs.empty() && !m_jobs.back().empty()) m_result.header.time = m_jobs.back().back().header.time;
    SendResult();
}

// Sends whatever the caller has put into m_result, so the fields must be complete before the call.
// If closing the structure fails, neither contact 3 nor the logger gets anything.
void CKuvSeismoRegionCtrl::SendResult() {
    m_result.header.id = loggerId();
    if (ktCloseStructure(&m_result.header) != KT_OK) return;
    m_record = ValueRecord();
    m_record.type = RECORD_POINTER;
    // The record is stamped with the time held in the structure, not with the moment of sending.
    ktGetStructureTimeLocal(&m_result.header, &m_record.stamp);
    // The record carries the address of the member, not a copy; the next result overwrites the
    // same memory.
    m_record.payload.pointer = &m_result;
    SendRefreshDataU(3, m_sHelpString, &m_record);
    // Without a logger client the result still goes out through contact 3.
    if (CKuvLoggerClient* client = loggerClient()) {
        try {
            client->writeStructureToBuff(&m_result.header);
        } catch (...) {
            // the logger's trouble is not the region's
        }
    }
}

// The worker's message is handled here and not passed on to the base class; this is where the
// outcome of a search returns to the window thread.
LRESULT CKuvSeismoRegionCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_JOB_DONE) {
        OnJobDone(w, l);
        return 0;
    }
    return CKuvBasicLogger::windowProc(msg, w, l);
}

} // namespace kuv

// The definition is built once, on the first call, and the same object is returned afterwards. The
// class id, program id and module id identify the component to whatever has stored them, so
// changing one breaks existing references.
KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvSeismoRegionCtrl>(
            "{8B12D393-E0DB-4ACC-97C4-039310553599}", QStringLiteral("Kuv.SeismoRegion.1"),
            QStringLiteral("Регион Тремикс"), 1, 0, QStringLiteral("KuvSeismoRegion"));
        cls.miscStatus = 0x30191;
        return ::kuv::componentModule(QStringLiteral("KuvSeismoRegion"), "{8249639A-CA55-464E-8575-18ACA8EA861F}",
                                      std::move(cls), {});
    }();
    return def;
}
