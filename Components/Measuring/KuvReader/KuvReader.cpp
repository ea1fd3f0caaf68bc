// Воспроизведение каналов: drives the playback program, which plays recorded
// signals back into the data server, through a unit control: the directory of
// the recordings, the speed and loop options, start, pause and stop. It restarts
// the program when it keeps reporting that it does not work. It shows nothing.
#include <ComponentModule.h>
#include <MeterCommon.h>
#include <Units.h>

#include <kuv/eventlog.h>

#include <cmath>
#include <memory>

namespace kuv {

namespace {
constexpr int kUnitId = 1001;
constexpr std::uintptr_t kSuperviseTimer = 1;
constexpr std::uintptr_t kStartTimer = 2;
// Play is commanded 3 s after the attach, and the state is checked once a second from then on.
constexpr UINT kSuperviseMs = 1000, kStartMs = 3000;
// The 11th faulty tick triggers the restart, so it takes about 11 s of faults at the least.
constexpr int kMaxFaultTicks = 10;
const QString kUnitName = QStringLiteral("KuvReader");

// Parameters and commands share one number space, since SetParam takes either.
enum : std::int32_t {
    PARAM_DIRECTORY = 0,
    PARAM_SPEED = 1,
    PARAM_ENDLESS = 2,
    COMMAND_STOP = 127,
    COMMAND_PLAY = 255,
    COMMAND_PAUSE = 256,
};

} // namespace

// The settings are kept here and pushed to the program. The setters store their value and send it
// only if playing(); SwitchOn sends directory, speed and loop option again, so changes made while
// stopped are not lost. A start has two steps: SwitchOn attaches and sets kStartTimer, whose tick
// sends play and begins the supervision. SwitchOn and SwitchOff are reached only through
// SetActivate.
class CKuvReaderCtrl : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_SERVICE_MODE) {
            if (m_unit) m_unit->Run(std::int16_t(w));
            return 0;
        }
        return CKuvBasicOle::windowProc(msg, w, l);
    }
    void OnTimer(std::uintptr_t id) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override {
        static const EventSinkMap<CKuvReaderCtrl> sinks = {onEvent<&CKuvReaderCtrl::OnUnitEvent>(1, kUnitId)};
        sinks.dispatch(this, sourceId, id, params);
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetDirectory() const { return m_directory; }
    void SetDirectory(const QString& v) {
        m_directory = v;
        SetModifiedFlag();
        if (playing()) m_unit->SetParamString(PARAM_DIRECTORY, m_directory, 0.0);
    }
    bool GetVelocity() const { return m_velocity; }
    void SetVelocity(bool v) {
        m_velocity = v;
        SetModifiedFlag();
        // Reversed against the loop option: the fast flag sends 0, its absence 1.
        if (playing()) m_unit->SetParam(PARAM_SPEED, m_velocity ? 0.0 : 1.0);
    }
    bool GetInfinite() const { return m_infinite; }
    void SetInfinite(bool v) {
        m_infinite = v;
        SetModifiedFlag();
        if (playing()) m_unit->SetParam(PARAM_ENDLESS, m_infinite ? 1.0 : 0.0);
    }
    bool GetUnitVisible() const { return m_unitVisible; }
    void SetUnitVisible(bool v) {
        m_unitVisible = v;
        SetModifiedFlag();
        if (playing()) m_unit->Run(m_unitVisible ? 1 : 0);
    }
    bool GetActivate() const { return m_active; }
    void SetActivate(bool v);
    bool GetPaused() const { return m_paused; }
    void SetPaused(bool v) {
        m_paused = v;
        SetModifiedFlag();
        // Play also serves as the command to resume.
        if (playing()) m_unit->SetParam(m_paused ? COMMAND_PAUSE : COMMAND_PLAY, 0.0);
    }

    void OnUnitEvent(std::int32_t status);

private:
    // Also the guard that lets the setters use m_unit without a null check of their own.
    bool playing() const { return m_bRunning && m_active && m_unit; }
    void SwitchOn();
    void SwitchOff();

    std::unique_ptr<CDUnit> m_unit;
    QString m_directory;
    bool m_velocity = true;
    bool m_infinite = false;
    bool m_unitVisible = false;
    // The wanted state, kept across runs: true while the project is stopped means that the next
    // run starts playing.
    bool m_active = false;
    bool m_paused = false;
    // Faulty supervision ticks since play was last sent by the start timer, in a row or not; a
    // good tick does not reset it.
    int m_faultCount = 0;
    // The last value record of contact 1 (its text copied).
    ValueRecord m_lastRecord{};
    QString m_lastText;
};

const DispatchTable& CKuvReaderCtrl::staticDispatchTable() {
    using C = CKuvReaderCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvReader"), {
        property<&C::GetDirectory, &C::SetDirectory>(1, "Directory")
            .help("Директория, из которой берутся файлы для воспроизведения"),
        property<&C::GetVelocity, &C::SetVelocity>(2, "Velocity").help("Флаг увеличенной скорости воспроизведения"),
        property<&C::GetInfinite, &C::SetInfinite>(3, "Infinite").help("Флаг непрерывного воспроизведения"),
        property<&C::GetUnitVisible, &C::SetUnitVisible>(4, "UnitVisible")
            .help("Видимость окна программы воспроизведения KuvReader"),
        property<&C::GetActivate, &C::SetActivate>(5, "Activate").help("Состояние работы"),
        property<&C::GetPaused, &C::SetPaused>(6, "Paused").help("Приостановка воспроизведения"),
    });
    return t;
}

int CKuvReaderCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Воспроизведение каналов");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Директория"), QStringLiteral("Директория, в которой хранятся записи для воспроизведения"),
               0.0f, 0.25f, CONTACT_INPUT, IN_STRING, VALUE_TEXT, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение и выключение воспроизведения сигналов"), 0.0f,
               0.5f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Приостанов"), QStringLiteral("Останов и продолжение воспроизведения"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    m_lastRecord.type = std::uint32_t(-1);
    m_lastRecord.stamp = -1.0;
    m_unit = std::make_unique<CDUnit>();
    m_unit->Create(hwnd(), kUnitId, this);
    return 0;
}

void CKuvReaderCtrl::OnClose() {
    // The timers go first, so that none is still running once the unit is destroyed.
    KillTimer(hwnd(), kSuperviseTimer);
    KillTimer(hwnd(), kStartTimer);
    if (m_unit) {
        m_unit->DestroyWindow();
        m_unit.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvReaderCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        if (m_active) {
            // SetActivate ignores a value equal to m_active, so the flag is cleared first to let
            // the call reach SwitchOn.
            m_active = false;
            SetActivate(true);
        }
    } else if (m_active && m_unit) {
        // Stopped while switched on: the next run starts playing again.
        m_unit->SetParam(COMMAND_STOP, 0.0);
        // The steps of SwitchOff, written out here because going through SetActivate(false) would
        // clear m_active.
        m_unit->Detach();
        KillTimer(hwnd(), kSuperviseTimer);
        KillTimer(hwnd(), kStartTimer);
    }
    return 0;
}

// Stores the wish in any case but touches the program only during a run. A repeated value ends
// early, so a second true neither attaches again nor restarts the start delay.
void CKuvReaderCtrl::SetActivate(bool v) {
    SetModifiedFlag();
    if (v == m_active) return;
    m_active = v;
    if (!m_bRunning || !m_unit) return;
    if (v) SwitchOn();
    else SwitchOff();
}

// The options go out before play, which the start timer sends 3 s later. A failed attach is
// reported and the remaining steps still run.
void CKuvReaderCtrl::SwitchOn() {
    if (m_unit->Attach(kUnitName) != 0)
        meter::ReportModuleEvent(Translate(QStringLiteral("Не удалось подключиться к программе воспроизведения")) +
                 QStringLiteral(" ") + kUnitName);
    m_unit->Run(m_unitVisible ? 1 : 0);
    m_unit->SetParamString(PARAM_DIRECTORY, m_directory, 0.0);
    m_unit->SetParam(PARAM_SPEED, m_velocity ? 0.0 : 1.0);
    m_unit->SetParam(PARAM_ENDLESS, m_infinite ? 1.0 : 0.0);
    SetTimer(hwnd(), kStartTimer, kStartMs);
}

void CKuvReaderCtrl::SwitchOff() {
    // Stop has to go out while the unit is still attached.
    m_unit->SetParam(COMMAND_STOP, 0.0);
    m_unit->Detach();
    KillTimer(hwnd(), kSuperviseTimer);
    KillTimer(hwnd(), kStartTimer);
}

void CKuvReaderCtrl::OnTimer(std::uintptr_t id) {
    if (id == kStartTimer) {
        // A timer repeats until it is killed, and this one must act once per start.
        KillTimer(hwnd(), kStartTimer);
        if (playing()) {
            m_unit->SetParam(COMMAND_PLAY, 0.0);
            // Pause follows play, so a component that was paused beforehand starts the program and
            // then holds it.
            if (m_paused) m_unit->SetParam(COMMAND_PAUSE, 0.0);
            m_faultCount = 0;
            SetTimer(hwnd(), kSuperviseTimer, kSuperviseMs);
        }
    } else if (id == kSuperviseTimer && m_unit) {
        const double r = m_unit->GetRunState();
        // A relative comparison with -2, the state counted as a fault: -1.9999 matches (0.0001
        // against about 0.0002), -1.999 does not (0.001). The increment stands behind the other
        // conditions, so it happens only on a faulty tick while switched on.
        if (std::fabs(r + 2.0) <= 0.00005 * std::fabs(r - 2.0) && m_active && ++m_faultCount > kMaxFaultTicks) {
            // Off and on runs the whole cycle: stop, detach, attach, options and a new start
            // delay. SwitchOff ends the supervision, which resumes after the next play.
            SetActivate(false);
            SetActivate(true);
        }
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvReaderCtrl::OnUnitEvent(std::int32_t) {
    if (!m_unit) return;
    // The start values of state and value do not read as the end of playback, should GetState
    // leave them untouched.
    std::int32_t count = 0, state = -1;
    float value = -1.0f;
    if (m_unit->GetState(&count, &value, &state, 1) != 0) return;
    // Switching off also clears m_active, so the next run does not start by itself. With the loop
    // option on, the report is ignored.
    if (state == 0 && value == 0.0f && !m_infinite) SetActivate(false);   // played to the end
}

std::int32_t CKuvReaderCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 2) {
        // Outside a run only the flag is kept, without SetModifiedFlag; OnRunMode acts on it when
        // the run starts.
        if (m_bRunning) SetActivate(parametr != 0);
        else m_active = parametr != 0;
    } else if (pinNum == 3) {
        SetPaused(parametr != 0);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvReaderCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          Address record) {
    const auto* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r) {
        m_lastRecord = *r;
        m_lastRecord.payload.raw = 0;   // the sender's text is copied, not kept
        m_lastText.clear();
        // A record of another type, or without a text, leaves m_lastText empty and the directory
        // as it was.
        if (r->type == VT_KUV_TEXT && r->payload.pointer) {
            m_lastText = *static_cast<const QString*>(r->payload.pointer);
            SetDirectory(m_lastText);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvReader"), "{5400E753-C24C-4E07-8790-D369E7A64D40}",
        kuv::componentClass<kuv::CKuvReaderCtrl>("{B49DD2C4-61FB-497E-AF27-5CFF29A50A36}",
                                                 QStringLiteral("Kuv.Reader.1"),
                                                 QStringLiteral("Воспроизведение сигналов"), 1, 0,
                                                 QStringLiteral("KuvReader")));
    return def;
}
