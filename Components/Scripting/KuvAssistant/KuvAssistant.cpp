// Сценарий: the assistant component (see AssistantCtrl.h).
#include "AssistantCtrl.h"

#include "BreakBox.h"
#include "StepEditor.h"

#include <ComponentModule.h>

#include <kuv/eventlog.h>
#include <kuv/msgbox.h>
#include <kuv/numbers.h>
#include <kuv/registry.h>
#include <kuv/settings.h>
#include <kuv/sound.h>

#include <KuvFile.h>

#include <QCoreApplication>
#include <QDir>

#include <climits>
#include <cmath>

namespace kuv {

using namespace assistant;

namespace {

// One timer id serves both the Wait step and the pause between cycles, because at most one delay
// is pending at a time. OnTimer hands other ids to the base class.
constexpr std::uintptr_t kDelayTimer = 1;
// Nesting of runs on this thread: a run that starts another whose step starts the first again.
thread_local int t_runDepth = 0;

// Counts one RunNextStep call for as long as it is on the stack, so the depth is right again on
// each of that function's many returns. Copying is ruled out because a copy would decrement a
// second time.
struct DepthGuard {
    DepthGuard() { ++t_runDepth; }
    ~DepthGuard() { --t_runDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Cuts a pause in seconds down to whole milliseconds: 1.2345 gives 1234 and 0.0004 gives 0. The
// test is written as !(ms > 0) so that NaN ends up at 0 together with negative values, and the cap
// is applied before the cast because converting a larger double to an int is undefined.
std::int32_t delayMs(double seconds) {
    const double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0)) return 0;
    return ms >= double(INT_MAX) ? INT_MAX : std::int32_t(ms);
}

} // namespace

// The table is built on the first call and chained to the base class's table, which must stay its
// parent for inherited members to be found. Wait has no entry here: RunNextStep carries it out
// itself, and the step editor adds it to the function menu by hand.
const DispatchTable& CKuvAssistantCtrl::staticDispatchTable() {
    using C = CKuvAssistantCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvAssistant"), {
        method<&C::AboutBox>(DISPID_ABOUTBOX, "AboutBox").help(QStringLiteral("Дополнительная информация")),
        method<&C::FillNeighbourList>(1, "FillNeighbourList")
            .params({QStringLiteral("naibHWND"), QStringLiteral("name"), QStringLiteral("naibDisp")})
            .help(QStringLiteral("Заполнение списка компонентов проекта")),
        method<&C::Execute>(2, "Execute").help(QStringLiteral("Выполнение сценария")),
        property<&C::GetScriptText, &C::SetScriptText>(3, "SetScriptText").libname(QStringLiteral("ScriptText"))
            .help(QStringLiteral("Сценарий действий")),
        method<&C::Break>(6, "Break").help(QStringLiteral("Прервать выполнение сценария")),
        method<&C::BreakInfoBox>(8, "BreakInfoBox").params({QStringLiteral("info")}).help(QStringLiteral("Диалоговое окно")),
        method<&C::AlternativeInfoBox>(9, "AlternativeInfoBox").params({QStringLiteral("info")})
            .help(QStringLiteral("Диалоговое окно")),
        property<&C::GetCycleQuantity, &C::SetCycleQuantity>(10, "CycleQuantity")
            .help(QStringLiteral("Количество циклов выполнения")),
        property<&C::GetCycleWaitTime, &C::SetCycleWaitTime>(11, "CycleWaitTime")
            .help(QStringLiteral("Время ожидания между циклами, с")),
        property<&C::GetHappyEnd, &C::SetHappyEnd>(12, "HappyEndString")
            .help(QStringLiteral("Строка успешного выполнения сценария")),
        property<&C::GetBadEnd, &C::SetBadEnd>(13, "BadEndString").help(QStringLiteral("Строка прерывания сценария")),
        property<&C::GetProcess, &C::SetProcess>(14, "ProcessString").help(QStringLiteral("Строка выполнения сценария")),
        method<&C::BreakPictureBox>(15, "BreakPictureBox").params({QStringLiteral("fileName")})
            .help(QStringLiteral("Устанавливает название файла с рисунком для окна ошибок")),
        method<&C::Sound>(16, "Sound").help(QStringLiteral("Устанавливает звуковой сигнал")),
        property<&C::GetStopPosition, &C::SetStopPosition>(17, "StopPosition").help(QStringLiteral("Позиция останова")),
    });
    return t;
}

CKuvAssistantCtrl::CKuvAssistantCtrl() {
    m_recIn.type = RECORD_EMPTY;
    m_recOut.type = RECORD_EMPTY;
}

CKuvAssistantCtrl::~CKuvAssistantCtrl() = default;

// ---- creation ---------------------------------------------------------------------------------------------------------

int CKuvAssistantCtrl::OnCreateComponent() {
    m_bScriptNaming = true;
    const QString title = QStringLiteral("Сценарий");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact numbers are fixed by other code here: RefreshData switches on 1, 3 and 4,
    // RefreshDataU reads 5, SendInfo sends on 2, and Break and FinishRun report 0 or 1 on 6. A
    // changed number has to be changed there too.
    AddContact(1, QStringLiteral("Выполнить"), QStringLiteral("Выполнить Сценарий"), 0.0f, 0.2f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Инфо"), QStringLiteral("Информация о выполнении сценария"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Циклы"), QStringLiteral("Количество циклов выполнения \"программы\" сценария"), 0.0f,
               0.4f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Время"), QStringLiteral("Пауза между двумя циклами выполнения сценария (в с)"), 0.0f,
               0.6f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(5, QStringLiteral("Список"), QStringLiteral("Список переменных для работы"), 0.0f, 0.8f, CONTACT_INPUT,
               IN_STRING, VALUE_LONG, true, false, true);
    AddContact(6, QStringLiteral("Состояние"), QStringLiteral("Конец работы сценария"), 1.0f, 2.0f / 3.0f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    // NotifyFinished compares neighbours with this class id to find the other assistants among
    // them.
    GetClassID(&m_clsidAssistant);
    // The folder has to be known before the next call, which builds its file path from it.
    m_sFolder = GetScadaFolder();
    ReadExcludedProgIds();
    m_recIn.type = RECORD_TEXT;
    m_recOut.type = RECORD_TEXT;
    return 0;
}

// Ends a run silently: unlike Break it sends no text and no end notice. Raising the generation
// makes a RunNextStep loop that is still on the stack stop after its current step.
void CKuvAssistantCtrl::OnClose() {
    CancelDelay();
    m_bRunUnderWay = false;
    ++m_runGeneration;
    CKuvBasicOle::OnClose();
}

// An install location of C:\KUV gives C:\KUV\scada\, the separator being added only if it is
// absent. Without an install location the program's own folder counts only if _LibInfo.xml lies in
// it; otherwise the result is empty. Callers append a bare file name, so a folder returned here
// must end in a separator.
QString CKuvAssistantCtrl::GetScadaFolder() {
    // The installation's folder; a build without one keeps its files beside the program.
    const QString install =
        Settings::instance().readString(QStringLiteral("SOFTWARE\\KUV\\KUVLAB"), QStringLiteral("InstallLocation")).left(255);
    if (!install.isEmpty()) {
        QString f = install;
        if (!f.endsWith(QLatin1Char('\\')) && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('\\');
        return f + QStringLiteral("scada\\");
    }
    if (QCoreApplication::instance()) {
        const QString own = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        if (kfFileExistsW(own + QStringLiteral("_LibInfo.xml")) == 1) return own;
    }
    return {};
}

// The list is cleared first, so a file that is absent, too large or unreadable means that no
// component is excluded. The size is in bytes and the limit in characters, hence the factor 4; the
// limit is widened to 64 bits before it is multiplied.
void CKuvAssistantCtrl::ReadExcludedProgIds() {
    m_aExcludedProgIds.clear();
    const QString path = m_sFolder + QStringLiteral("_IDlist.inf");
    std::uint64_t size = 0;
    if (kfFileExistsW(path) != 1 || kfGetFileSizeInBytes(path, &size) != 0 || size > std::uint64_t(kMaxFileChars) * 4)
        return;
    QString text;
    if (kfReadFileTextW(path, &text) != 0) return;
    m_aExcludedProgIds = ParseExcludedProgIds(text);
}

// ---- persistence ------------------------------------------------------------------------------------------------------

void CKuvAssistantCtrl::ExchangeOwnProperties(PropExchange& px) {
    static const char* const widths[5] = {"Ширина первого столбца", "Ширина второго столбца", "Ширина третьего столбца",
                                          "Ширина четвертого столбца", "Ширина пятого столбца"};
    for (int i = 0; i < 5; ++i)
        px.exchange(QString::fromUtf8(widths[i]), m_nColWidth[std::size_t(i)], std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Количество циклов"), m_nCycleQuantity, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Время ожидания между циклами"), m_fCycleWaitTime, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Строка успешного выполнения сценария"), m_sHappyEnd,
                std::optional<QString>(QStringLiteral("Сценарий успешно выполнен!")));
    px.exchange(QStringLiteral("Строка прерывания сценария"), m_sBadEnd,
                std::optional<QString>(QStringLiteral("Выполнение сценария прервано!")));
    px.exchange(QStringLiteral("Строка процесса выполнения сценария"), m_sProcess,
                std::optional<QString>(QStringLiteral("Сценарий выполняется...")));
    px.exchange(QStringLiteral("Позиция останова"), m_nStopPosition, std::optional<std::int32_t>(500));
}

// The text is rebuilt from the steps on each read, so it reflects edits made in the sheet since
// the last SetScriptText.
QString CKuvAssistantCtrl::GetScriptText() {
    m_sScriptText = WriteScriptText(m_aSteps);
    return m_sScriptText;
}

// Replaces the whole table. The text carries no live windows, so the new steps are matched with
// components by BindSteps, which runs when run mode starts and when the editor opens.
void CKuvAssistantCtrl::SetScriptText(const QString& text) {
    m_sScriptText = text;
    m_aSteps = ParseScriptText(text);
    SetModifiedFlag();
}

// ---- messages and values ----------------------------------------------------------------------------------------------

LRESULT CKuvAssistantCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_SHOW_SETTINGS:
        EditSteps();
        return 0;
    case WM_KUV_ASSISTANT_TICK:
        return OnStepTimer(w, l);
    case WM_KUV_ASSISTANT_DONE:
        return OnPartnerFinished(w, l);
    default:
        return CKuvBasicOle::windowProc(msg, w, l);
    }
}

// Entering run mode matches the steps with the current neighbours, since the list may have been
// filled after the steps were loaded. Leaving it aborts a run under way, which would otherwise go
// on at its next tick.
LRESULT CKuvAssistantCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (w) BindSteps();
    else if (m_bRunUnderWay) Break();
    return 0;
}

std::int32_t CKuvAssistantCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        // A start signal during a run is ignored here, whereas a direct call of Execute starts the
        // run afresh.
        if (m_bRunning && parametr == 1 && !m_bRunUnderWay) Execute();
        break;
    case 3: {
        // The float travels as its bit pattern in the integer argument. INT_MAX has no exact float
        // form, so the comparison is with 2 to the 31st. A value of 2.7 gives 2 cycles; 0.5 gives
        // 0, which RunNextStep treats like 1, because its check comes after a finished pass.
        const float v = bitsFloat(parametr);
        if (v > 0) {
            m_nCycleQuantity = v >= 2147483648.0f ? INT_MAX : std::int32_t(v);
        } else {
            // Zero, negative values and NaN arrive here, and the corrected count is reported back
            // on the same contact.
            m_nCycleQuantity = 1;
            SendRefreshData(3, QStringLiteral("SetCurrent"), 1, VT_KUV_FLOAT);
        }
        break;
    }
    case 4:
        // Taken unchecked: delayMs turns negative values and NaN into no pause when the value is
        // used. A new time counts from the next pause between cycles, not for one already running.
        m_fCycleWaitTime = bitsFloat(parametr);
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvAssistantCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 5 && r) {
        // The record is the sender's and valid only now: its fields are copied, its text read at once.
        m_recIn.type = r->type;
        m_recIn.second = r->second;
        m_recIn.stamp = r->stamp;
        // The sender's text pointer is not kept, as it would dangle after this call. A record
        // without text leaves the variables as they were.
        m_recIn.payload.raw = 0;
        if (const QString* text = r->textPointer()) m_aVariables = ParseVariables(*text);
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// ---- the neighbour list -----------------------------------------------------------------------------------------------

std::int32_t CKuvAssistantCtrl::FillNeighbourList(std::int32_t naibHWND, const QString& name, IDispatch* naibDisp) {
    if (naibHWND == 0 && name.isEmpty()) {
        m_aNeighbours.clear();
        if (hwnd()) m_aNeighbours.push_back({hwnd(), GetCaption(), kThis, ownDispatch()});
        return 0;
    }
    if (HWND(naibHWND) == hwnd() || !naibDisp) return 0;
    if (m_aNeighbours.size() >= kMaxNeighbours) return 0;
    CLSID clsid;
    QString progId;
    if (FAILED(naibDisp->GetClassID(&clsid)) || FAILED(ProgIDFromCLSID(clsid, &progId))) return 0;
    for (const QString& excluded : m_aExcludedProgIds)
        if (excluded == progId) return 0;
    m_aNeighbours.push_back({HWND(naibHWND), name, Transliterate(name), naibDisp});
    return 0;
}

// Steps are tied to components by caption alone. If two neighbours share a caption the later one
// wins, and a step without a match keeps the binding it had.
void CKuvAssistantCtrl::BindSteps() {
    for (const naibInfoS& n : m_aNeighbours)
        for (ChosenObjectS& s : m_aSteps)
            if (s.sCaption == n.sCaption) {
                s.hWnd = n.hWnd;
                s.pDispatch = n.pDispatch;
            }
}

// ---- the run ------------------------------------------------------------------------------------------------------------

void CKuvAssistantCtrl::SendInfo(const QString& text) {
    // A copy of its own: a partner may start another send while this one goes out.
    const QString copy = text;
    // m_recOut outlives this call and is therefore built on a member, while the record that goes
    // out is built on the local copy and holds good only until the send returns.
    m_sInfoText = text;
    m_recOut = ValueRecord::text(&m_sInfoText);
    const ValueRecord record = ValueRecord::text(&copy);
    SendRefreshDataU(2, m_sHelpString, &record);
}

// Starts from the first step even if a run is under way. The new generation makes an older
// RunNextStep loop on the stack give up, and the partner flags are reset so that a late notice
// from the earlier run is ignored. Steps run inside this call until the first delay or wait for a
// partner.
void CKuvAssistantCtrl::Execute() {
    CancelDelay();
    ++m_runGeneration;
    m_bWaitPartner = false;
    m_hPartner = 0;
    m_bInPartnerCall = false;
    m_bPartnerDoneEarly = false;
    SendInfo(m_sProcess);
    m_bRunUnderWay = true;
    m_nStep = 0;
    m_nCycle = 1;
    RunNextStep();
}

// Aborts the run and does nothing if there is none. The state is settled before anything is sent,
// because receivers may call back into this object; a nested Break then returns at once.
// Assistants waiting for this one get the same notice as after a success, and only the 0 on
// contact 6 tells the two apart.
void CKuvAssistantCtrl::Break() {
    if (!m_bRunUnderWay) return;
    CancelDelay();
    ++m_runGeneration;
    m_nStep = std::int32_t(std::min<std::size_t>(m_aSteps.size(), INT_MAX));
    m_nCycle = m_nCycleQuantity;
    m_bRunUnderWay = false;
    m_bWaitPartner = false;
    m_hPartner = 0;
    m_bInPartnerCall = false;
    m_bPartnerDoneEarly = false;
    SendInfo(m_sBadEnd);
    NotifyFinished();
    SendRefreshData(6, m_sHelpString, 0, VT_KUV_LONG);
}

// The counterpart of Break for a run that got to its end or to the stop position. It cancels no
// delay, as RunNextStep calls it only when none is pending.
void CKuvAssistantCtrl::FinishRun() {
    m_nStep = 0;
    m_bRunUnderWay = false;
    ++m_runGeneration;
    NotifyFinished();
    SendInfo(m_sHappyEnd);
    SendRefreshData(6, m_sHelpString, 1, VT_KUV_LONG);
}

// Carries the run forward from m_nStep until it meets a delay, an unfinished partner or the end,
// then returns; OnStepTimer or OnPartnerFinished calls it again. With Wait as step 1 of 0 to 2,
// step 0 runs, the delay starts with m_nStep already at 2, and the tick resumes there. Partners on
// the same thread nest these calls, hence the depth limit.
void CKuvAssistantCtrl::RunNextStep() {
    DepthGuard depth;
    if (t_runDepth > kMaxRunNesting) {
        ReportEvent(QStringLiteral("KuvAssistant"), 2, 0, 1,
                    {GetCaption(), QStringLiteral("runs that start each other nest too deep; the run is aborted")});
        Break();
        return;
    }
    // Execute, Break, FinishRun and OnClose raise m_runGeneration. A difference after a step's
    // call therefore means that this loop no longer owns the run and must not touch m_nStep.
    const std::uint64_t generation = m_runGeneration;
    // Counted anew at each test, because a step's call may change the table.
    auto count = [this] { return std::int32_t(std::min<std::size_t>(m_aSteps.size(), INT_MAX)); };
    auto isNamed = [](const QString& f) {
        return f == QLatin1String("Wait") || f == QLatin1String("Execute") || f == QLatin1String("Break");
    };
    for (;;) {
        while (m_nStep < count()) {
            // Ordinary steps run in this inner loop; the three named ones and the stop position
            // leave it for the checks below.
            if (isNamed(m_aSteps[std::size_t(m_nStep)].sFunction) || m_nStep == m_nStopPosition) break;
            ExecuteStep(std::size_t(m_nStep));
            if (generation != m_runGeneration) return;   // the step restarted or aborted the run
            ++m_nStep;
        }
        // Tested before the end of the table and before the named steps, so the step at the stop
        // position is not carried out and remaining cycles are dropped.
        if (m_nStep == m_nStopPosition) {
            FinishRun();
            return;
        }
        if (m_nStep >= count()) {
            m_nStep = 0;
            // m_nCycle starts at 1. With 2 cycles the first end of the table finds 1 >= 2 false
            // and starts the pause; the second finds 2 >= 2 and finishes.
            if (m_nCycle >= m_nCycleQuantity) {
                FinishRun();
                return;
            }
            ++m_nCycle;
            m_bRunUnderWay = true;
            StartDelay(delayMs(double(m_fCycleWaitTime)));
            return;
        }
        const ChosenObjectS step = m_aSteps[std::size_t(m_nStep)];
        const bool self = step.hWnd != 0 && step.hWnd == hwnd();
        if (step.sFunction == QLatin1String("Wait")) {
            if (self) {
                const std::int32_t ms = WaitMilliseconds(SubstituteVariables(step.sParams, m_aVariables));
                // Moved on before the delay starts, since the tick resumes at m_nStep; otherwise
                // the same Wait would repeat for good.
                ++m_nStep;
                StartDelay(ms);
                return;
            }
        } else if (step.sFunction == QLatin1String("Execute")) {
            // An Execute addressed to the assistant itself would restart the run at step 0 again
            // and again, so it ends the run as aborted instead.
            if (self) {
                Break();
                return;
            }
            // Set before the call because the partner may finish inside it, and OnPartnerFinished
            // accepts a notice only from the handle stored here.
            m_hPartner = step.hWnd;
            m_bWaitPartner = true;
            m_bInPartnerCall = true;
            m_bPartnerDoneEarly = false;
            ExecuteStep(std::size_t(m_nStep));
            m_bInPartnerCall = false;
            if (generation != m_runGeneration) return;
            if (!m_bPartnerDoneEarly) return;   // the partner's end notice continues the run
            // The partner finished inside the call: go on here rather than one call deeper.
            m_bPartnerDoneEarly = false;
            ++m_nStep;
            continue;
        } else if (self) {   // Break addressed to the assistant itself
            ExecuteStep(std::size_t(m_nStep));
            return;
        }
        // Wait or Break addressed to another component is an ordinary call to that component.
        ExecuteStep(std::size_t(m_nStep));
        if (generation != m_runGeneration) return;
        ++m_nStep;
    }
}

// Looks the step's function up by name in the component's type information and calls it. A step
// that is unbound, whose window is gone, whose name is unknown or which has too many arguments is
// passed over without notice, and so is a failed call, so the run continues.
void CKuvAssistantCtrl::ExecuteStep(std::size_t index) {
    if (index >= m_aSteps.size()) return;
    const ChosenObjectS step = m_aSteps[index];   // the call may change the table
    if (!step.hWnd || !IsWindow(step.hWnd) || !step.pDispatch) return;
    const QString params = SubstituteVariables(step.sParams, m_aVariables);
    const TypeInfo* ti = step.pDispatch->GetTypeInfo();
    if (!ti) return;
    const bool method = step.sKind == kMethod;
    if (!method && step.sKind != kProperty) return;
    DISPID member = 0;
    bool found = false;
    if (method) {
        for (const FuncDesc& f : ti->funcs)
            if (f.name == step.sFunction) {
                member = f.memid;
                found = true;
                break;
            }
    } else {
        for (const VarDesc& v : ti->vars)
            if (v.name == step.sFunction) {
                member = v.memid;
                found = true;
                break;
            }
    }
    if (!found) return;
    const int n = ArgumentCount(step.sArgTypes);
    if (n > kMaxArguments) return;
    std::vector<Variant> args = ConvertArguments(step.sArgTypes, params, n);
    // The type label kVoid means no arguments; the count passed must then be 0 whatever the vector
    // holds.
    const bool none = step.sArgTypes == kVoid;
    Variant result;
    try {
        if (method) {
            DispParams p{args.data(), none ? 0u : unsigned(args.size())};
            step.pDispatch->Invoke(member, DISPATCH_METHOD, p, &result);
        } else {
            // A property takes a single value, so only the last converted argument is passed on.
            DispParams p{args.empty() ? nullptr : &args.back(), none || args.empty() ? 0u : 1u};
            step.pDispatch->Invoke(member, DISPATCH_PROPERTYPUT, p, nullptr);
        }
    } catch (const std::exception&) {
        // a failing step is passed over
    }
}

// Tells each neighbouring assistant that this one has ended; the receiver decides by the handle
// whether it was waiting. SendMessage runs the receiver's code before it returns, and that may
// refill the neighbour list, so the loop goes over a copy.
void CKuvAssistantCtrl::NotifyFinished() {
    const std::vector<naibInfoS> list = m_aNeighbours;
    const HWND own = hwnd();
    for (const naibInfoS& n : list) {
        if (!n.pDispatch || !IsWindow(n.hWnd)) continue;
        CLSID clsid;
        if (FAILED(n.pDispatch->GetClassID(&clsid)) || clsid != m_clsidAssistant) continue;
        SendMessage(n.hWnd, WM_KUV_ASSISTANT_DONE, WPARAM(own), 0);
    }
}

// A notice from anyone but the awaited partner is ignored. If it comes while the Execute step's
// call is still on the stack, it is only noted and the loop in RunNextStep goes on; otherwise the
// run continues from here.
LRESULT CKuvAssistantCtrl::OnPartnerFinished(WPARAM w, LPARAM) {
    if (!m_bWaitPartner || HWND(w) != m_hPartner) return 0;
    m_bWaitPartner = false;
    m_hPartner = 0;
    if (m_bInPartnerCall) {
        m_bPartnerDoneEarly = true;
        return 0;
    }
    ++m_nStep;
    RunNextStep();
    return 0;
}

// ---- delays -----------------------------------------------------------------------------------------------------------

void CKuvAssistantCtrl::StartDelay(std::int32_t ms) {
    CancelDelay();
    m_nWaitMs = ms < 0 ? 0 : ms;
    m_bDelayPending = true;
    if (m_nWaitMs == 0) {
        KillTimer(hwnd(), kDelayTimer);
        PostMessage(hwnd(), WM_KUV_ASSISTANT_TICK, WPARAM(m_delayGeneration), 0);
        m_bDelayPending = false;
        return;
    }
    SetTimer(hwnd(), kDelayTimer, UINT(m_nWaitMs));
}

// Killing the timer does not take back a tick already posted. Raising the generation does the same
// job, as the old tick no longer matches.
void CKuvAssistantCtrl::CancelDelay() {
    if (m_bDelayPending) KillTimer(hwnd(), kDelayTimer);
    m_bDelayPending = false;
    ++m_delayGeneration;
}

void CKuvAssistantCtrl::OnTimer(std::uintptr_t id) {
    if (id != kDelayTimer) {
        CKuvBasicOle::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, and a delay must fire once.
    KillTimer(hwnd(), kDelayTimer);
    if (!m_bDelayPending) return;
    m_bDelayPending = false;
    PostMessage(hwnd(), WM_KUV_ASSISTANT_TICK, WPARAM(m_delayGeneration), 0);
}

LRESULT CKuvAssistantCtrl::OnStepTimer(WPARAM w, LPARAM) {
    // A tick of a delay that a restart or an abort cancelled meanwhile does nothing.
    if (std::uint64_t(w) != m_delayGeneration || !m_bRunUnderWay || m_bDelayPending) return 0;
    // Uses the tick up, so a second one with the same number is ignored.
    ++m_delayGeneration;
    RunNextStep();
    return 0;
}

// ---- message boxes ----------------------------------------------------------------------------------------------------

void CKuvAssistantCtrl::BreakInfoBox(const QString& info) {
    messageBox(widget(), info, Translate(QStringLiteral("Сообщение")), MB_OK | MB_ICONINFORMATION);
}

// Cancel aborts the run. If a step opened this box, Break has changed the run generation by the
// time the call returns, and RunNextStep stops there.
void CKuvAssistantCtrl::AlternativeInfoBox(const QString& info) {
    CBreakBox box(info, 1, QString(), m_sFolder, [this](const QString& t) { return Translate(t); });
    if (box.DoModal(hwnd()) == IDCANCEL) Break();
}

void CKuvAssistantCtrl::BreakPictureBox(const QString& fileName) {
    CBreakBox box(QString(), 2, fileName, m_sFolder, [this](const QString& t) { return Translate(t); });
    box.DoModal(hwnd());
}

void CKuvAssistantCtrl::Sound() { Beep(500, 1000); }

// ---- settings ---------------------------------------------------------------------------------------------------------

void CKuvAssistantCtrl::EditSteps() {
    BindSteps();
    CStepSheet sheet(*this);
    if (sheet.DoModal(hwnd()) != IDOK) return;
    std::vector<ChosenObjectS> kept;
    for (const ChosenObjectS& s : sheet.steps())
        if (!s.sCaption.isEmpty() && !s.bDeleted) kept.push_back(s);
    m_aSteps = std::move(kept);
    SetModifiedFlag();
    BindSteps();
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvAssistantCtrl, "KuvAssistant", "{DE91332C-1825-41AC-A36C-D62A1146236E}",
                     "{EE86A2EB-BEEF-465D-8E67-1F8663F051CF}", "Kuv.Assistant.1", "Сценарий", 1, 0)
