// Сейсмостанция Тремикс: the station over the seismic detectors of its sensors.
// Their event, fault and per-second records arrive on contact 1; the station
// keeps the sensors' states, sends its fault when it gains or loses all of
// them, its per-second record, and the station event once enough sensors saw
// an event in one window and the classifiers let it stand. The reasoning is
// CStationCore's; this control wires it to the contacts, the properties, the
// logger and the configuration timer.
#include <StationCore.h>
#include <StationDefinitions.h>

#include <ComponentModule.h>
#include <KuvBasicLogger.h>
#include <KuvLoggerClient.h>
#include <KuvStructure.h>
#include <KuvTime.h>
#include <StructureDefinitions.h>

#include <kuv/codepage.h>
#include <kuv/dispatch.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QDebug>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kuv {

namespace {

namespace ss = kuv::algorithm::dsp::seismo;

// OnTimer compares this id with the one it is given, so ticks of other timers pass through to the
// base untouched.
constexpr std::uintptr_t kConfigTimer = 1;
constexpr UINT kConfigTimerMs = 1000;

// The module keeps the definitions of the records it writes.
struct DefinitionTable {
    // The macro makes one function-local static per number, so each definition is added once
    // however often the constructor runs, and each adder stays alive until the module's statics
    // are destroyed.
    DefinitionTable() {
#define KUV_STATION_DEFINITION(n)                                                                                  \
    static const detail::StructureDefinitionAdder a##n(n, ss::StationDefinitionBytes(n).data(),                  \
                                                        ss::StationDefinitionBytes(n).size())
        KUV_STATION_DEFINITION(1001);
        KUV_STATION_DEFINITION(1002);
        KUV_STATION_DEFINITION(1003);
        KUV_STATION_DEFINITION(1004);
        KUV_STATION_DEFINITION(1005);
        KUV_STATION_DEFINITION(1008);
#undef KUV_STATION_DEFINITION
    }
};
// Exists only for its constructor, which runs while the module's statics are initialised, so no
// control has to register the definitions itself.
const DefinitionTable g_definitions;

} // namespace

// Properties have two sources. During a run the getters read the configuration the core works
// with; otherwise they read the parameter blocks. The setters write the blocks in both cases, so a
// value set during a run is read back only after Restart has built the configuration again. The
// classifier switches are the exception: they have one copy, used directly.
class CKuvSeismoStationCtrl final : public CKuvBasicLogger {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // ---- station ----
    std::int32_t GetStationID() const { return std::int32_t(running() ? cfg().objectID : block().objectID.GetValue()); }
    // The dispatch side is signed and the block unsigned. The casts undo each other: -1 is stored
    // as 4294967295 and read back as -1.
    void SetStationID(std::int32_t v) { set(block().objectID, std::uint32_t(v)); }
    // The record's name is 8-bit text in the ANSI code page, as the region and the logger read it.
    QString GetStationName() const {
        // The length is bounded by the field, so a name that fills shortName without a terminating
        // zero is still read whole and no further.
        if (running()) return fromAnsi(QByteArray(cfg().shortName, qsizetype(strnlen(cfg().shortName, sizeof cfg().shortName))));
        const std::string& v = block().shortName.GetValue();
        return fromAnsi(QByteArray(v.data(), qsizetype(v.size())));
    }
    void SetStationName(const QString& v);
    double GetStationLatitude() const { return running() ? cfg().latitude : block().latitude.GetValue(); }
    void SetStationLatitude(double v) { set(block().latitude, v); }
    double GetStationLongitude() const { return running() ? cfg().longitude : block().longitude.GetValue(); }
    void SetStationLongitude(double v) { set(block().longitude, v); }
    double GetStationAltitude() const { return running() ? cfg().altitude : block().altitude.GetValue(); }
    void SetStationAltitude(double v) { set(block().altitude, v); }
    double GetStationMileage() const { return running() ? cfg().mileage : block().mileage.GetValue(); }
    void SetStationMileage(double v) { set(block().mileage, v); }
    bool GetNeedCopySecStrToLogger() const {
        // Stored as a number, where anything but zero counts as on; the setter writes only 0 or 1.
        return (running() ? cfg().bNeedCopySecStrToLogger : block().bNeedCopySecStrToLogger.GetValue()) != 0;
    }
    void SetNeedCopySecStrToLogger(bool v) { set(block().bNeedCopySecStrToLogger, v ? 1u : 0u); }
    bool GetNeedDebug() const { return (running() ? cfg().bNeedOutputDebug : block().bNeedOutputDebug.GetValue()) != 0; }
    void SetNeedDebug(bool v) { set(block().bNeedOutputDebug, v ? 1u : 0u); }
    QString GetOperationMode() const {
        const std::uint32_t m = running() ? cfg().work_mode : block().work_mode.GetValue();
        // Only 1 to 3 pick their own name. A stored 0, or a value out of range such as 7, shows as
        // the first mode, so the array is never read past its end.
        return m_modeNames[m >= 1 && m <= 3 ? m : 0];
    }
    // The text is compared with the translated names made in OnCreateComponent, so it must be in
    // the same translation. Text that matches none of them selects mode 0 without an error.
    void SetOperationMode(const QString& v) {
        std::uint32_t mode = 0;
        for (std::uint32_t m = 0; m < 4; ++m)
            if (v == m_modeNames[m]) mode = m;
        set(block().work_mode, mode);
    }
    float GetVelocityPhaseP() const { return running() ? cfg().velocity_P : block().velocity_P.GetValue(); }
    void SetVelocityPhaseP(float v) { set(block().velocity_P, v); }
    float GetVelocityRatio() const { return running() ? cfg().ratio_PS : block().ratio_PS.GetValue(); }
    void SetVelocityRatio(float v) { set(block().ratio_PS, v); }
    float GetCoefficientA() const { return running() ? cfg().magn_A : block().magn_A.GetValue(); }
    void SetCoefficientA(float v) { set(block().magn_A, v); }
    float GetCoefficientB() const { return running() ? cfg().magn_B : block().magn_B.GetValue(); }
    void SetCoefficientB(float v) { set(block().magn_B, v); }
    float GetCoefficientC() const { return running() ? cfg().magn_C : block().magn_C.GetValue(); }
    void SetCoefficientC(float v) { set(block().magn_C, v); }
    float GetThresholdAccel() const { return running() ? cfg().threshold : block().threshold.GetValue(); }
    void SetThresholdAccel(float v) { set(block().threshold, v); }
    float GetTimeLiveSecStructure() const {
        return running() ? cfg().timeLiveSecStructure : block().timeLiveSecStructure.GetValue();
    }
    void SetTimeLiveSecStructure(float v) { set(block().timeLiveSecStructure, v); }

    // ---- event detector ----
    QString GetDtctType() const {
        const std::uint32_t t = running() ? detectorCfg().typeDetector : detectorBlock().typeDetector.GetValue();
        // Every type other than the external one reads as the event detector, so an unknown stored
        // value still gives a valid name.
        return m_detectorNames[t == ss::STATION_DETECTOR_EXTERNAL ? 1 : 0];
    }
    void SetDtctType(const QString& v) {
        set(detectorBlock().typeDetector, v == m_detectorNames[1] ? ss::STATION_DETECTOR_EXTERNAL : ss::STATION_DETECTOR_BY_EVENT);
    }
    float GetDtctThresholdNumberSens() const {
        return running() ? detectorCfg().thresholdPercent : detectorBlock().thresholdPercent.GetValue();
    }
    void SetDtctThresholdNumberSens(float v) { set(detectorBlock().thresholdPercent, v); }
    float GetDtctTimeLiveEvent() const {
        return float(running() ? detectorCfg().timeLiveEvent : detectorBlock().timeLiveEvent.GetValue());
    }
    // The block holds a double but the property is a float, so the value carries float precision:
    // 0.1 is stored as about 0.10000000149, and the getter narrows it back to the same float.
    void SetDtctTimeLiveEvent(float v) { set(detectorBlock().timeLiveEvent, double(v)); }
    float GetDtctDurationTimeWindow() const {
        return float(running() ? detectorCfg().durationTimeWindow : detectorBlock().durationTimeWindow.GetValue());
    }
    void SetDtctDurationTimeWindow(float v) { set(detectorBlock().durationTimeWindow, double(v)); }

    // ---- classifiers (the switches apply at once) ----
    bool GetAccelOn() const { return m_core.m_accel.m_bEnabled; }
    // Goes straight to the classifier and not through a block, so it needs no Restart. The
    // thresholds below do go through their blocks and wait for one.
    void SetAccelOn(bool v) { m_core.m_accel.m_bEnabled = v; SetModifiedFlag(); }
    float GetAccelThreshold() const { return threshold(m_core.m_accel); }
    void SetAccelThreshold(float v) { set(m_core.m_accel.m_block.thresholdRatio, v); }
    bool GetVelocityOn() const { return m_core.m_velocity.m_bEnabled; }
    void SetVelocityOn(bool v) { m_core.m_velocity.m_bEnabled = v; SetModifiedFlag(); }
    float GetVelocityThreshold() const { return threshold(m_core.m_velocity); }
    void SetVelocityThreshold(float v) { set(m_core.m_velocity.m_block.thresholdRatio, v); }
    bool GetMotionOn() const { return m_core.m_motion.m_bEnabled; }
    void SetMotionOn(bool v) { m_core.m_motion.m_bEnabled = v; SetModifiedFlag(); }
    float GetMotionThreshold() const { return threshold(m_core.m_motion); }
    void SetMotionThreshold(float v) { set(m_core.m_motion.m_block.thresholdRatio, v); }

private:
    bool running() const { return m_bRunning; }
    const ss::Ssm_cfg_Station& cfg() const { return m_core.Config(); }
    const ss::CStationParameters& block() const { return m_core.m_block; }
    ss::CStationParameters& block() { return m_core.m_block; }
    const ss::Ssm_cfg_EventDetector_Station& detectorCfg() const { return m_core.m_detector.Config(); }
    const ss::CEventDetectorStationParameters& detectorBlock() const { return m_core.m_detector.m_block; }
    ss::CEventDetectorStationParameters& detectorBlock() { return m_core.m_detector.m_block; }
    // Gives the threshold in force: the one in the classifier's configuration record during a run,
    // its own Threshold() when there is no run or the record is absent or of another size.
    float threshold(const ss::CFalseEventStationPeak& c) const {
        if (!running()) return c.Threshold();
        ss::Ssm_cfg_AlgrStation_Peak s{};
        const KuvHeader* h = c.ConfigStructure();
        // The size must match exactly before the copy, so that the copy never reads beyond a
        // shorter record or takes a different layout for this one.
        if (!h || h->size != sizeof s) return c.Threshold();
        // Copied out rather than cast, so neither the alignment of the record nor its real type
        // matters.
        std::memcpy(static_cast<void*>(&s), h, sizeof s);
        return s.thresholdRatio;
    }
    // Common path of the block setters. The flag comes after SetValue, so a value refused with an
    // exception does not mark the control as modified.
    template <class P, class V>
    void set(P& parameter, V v) {
        parameter.SetValue(v);
        SetModifiedFlag();
    }

    // Run start and the reset contact: configurations from the blocks, sensors,
    // events, queues and the latest data time cleared; the configurations go to
    // the logger once a data time is known.
    void Restart();
    // The core's sink: record goes to the logger if toLogger is set, and to contact pin unless
    // that is PIN_NONE. Both may apply to one record.
    void Send(const KuvHeader* record, bool toLogger, int pin);
    void Debug(const QString& line) const;

    // Holds callbacks that capture this control, set in OnCreateComponent and taken out in
    // OnClose.
    ss::CStationCore m_core;
    // Indexed by the work_mode value itself, so the order of the names is part of the stored
    // setting.
    QString m_modeNames[4];
    QString m_detectorNames[2];
    // True from SetTimer to the matching KillTimer, that is while the configurations still wait
    // for a data time. OnTimer tests it too, so a late tick after the timer was stopped sends
    // nothing.
    bool m_bTimer = false;
};

// The numbers and names are what callers from outside address the properties by; changing either
// breaks those callers even though the C++ side still compiles.
const DispatchTable& CKuvSeismoStationCtrl::staticDispatchTable() {
    using C = CKuvSeismoStationCtrl;
    // Built on the first call and shared by all instances, so nothing that belongs to one control
    // may go in here.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSeismoStation"), {
        property<&C::GetStationID, &C::SetStationID>(1, "StationID").help("Идентификатор сейсмостанции"),
        property<&C::GetStationName, &C::SetStationName>(2, "StationName").help("Краткое имя сейсмостанции"),
        property<&C::GetStationLatitude, &C::SetStationLatitude>(3, "StationLatitude")
            .help("Широта сейсмостанции, градусы"),
        property<&C::GetStationLongitude, &C::SetStationLongitude>(4, "StationLongitude")
            .help("Долгота сейсмостанции, градусы"),
        property<&C::GetStationAltitude, &C::SetStationAltitude>(5, "StationAltitude")
            .help("Высота сейсмостанции над уровнем моря, м"),
        property<&C::GetStationMileage, &C::SetStationMileage>(6, "StationMileage")
            .help("Километраж сейсмостанции по трубопроводу, км"),
        property<&C::GetNeedCopySecStrToLogger, &C::SetNeedCopySecStrToLogger>(7, "NeedCopySecStrToLogger")
            .help("Копировать ежесекундные структуры в логгер"),
        property<&C::GetNeedDebug, &C::SetNeedDebug>(8, "NeedDebug").help("Вывод отладочной информации"),
        property<&C::GetOperationMode, &C::SetOperationMode>(9, "OperationMode")
            .help("Режим работы сейсмостанции:Обнаружение;Моделирование;Проверка датчиков;Отключена"),
        property<&C::GetVelocityPhaseP, &C::SetVelocityPhaseP>(20, "VelocityPhaseP")
            .help("Скорость P-волны, км/с"),
        property<&C::GetVelocityRatio, &C::SetVelocityRatio>(21, "VelocityRatio")
            .help("Отношение скоростей P- и S-волн"),
        property<&C::GetCoefficientA, &C::SetCoefficientA>(22, "CoefficientA")
            .help("Множитель в формуле магнитуды"),
        property<&C::GetCoefficientB, &C::SetCoefficientB>(23, "CoefficientB")
            .help("Слагаемое в формуле магнитуды"),
        property<&C::GetCoefficientC, &C::SetCoefficientC>(24, "CoefficientC")
            .help("Поправка в формуле магнитуды"),
        property<&C::GetThresholdAccel, &C::SetThresholdAccel>(25, "ThresholdAccel")
            .help("Порог ускорения сильного события, м/с2"),
        property<&C::GetTimeLiveSecStructure, &C::SetTimeLiveSecStructure>(26, "TimeLiveSecStructure")
            .help("Время жизни ежесекундных структур, с"),
        property<&C::GetDtctType, &C::SetDtctType>(40, "Dtct_Type")
            .help("Детектирование. Тип детектора:Событийный;По внешнему запуску;"),
        property<&C::GetDtctThresholdNumberSens, &C::SetDtctThresholdNumberSens>(41, "Dtct_ThresoldNumberSens")
            .help("Детектирование. Порог числа датчиков с событием, %"),
        property<&C::GetDtctTimeLiveEvent, &C::SetDtctTimeLiveEvent>(42, "Dtct_TimeLiveEvent")
            .help("Детектирование. Время жизни события, с"),
        property<&C::GetDtctDurationTimeWindow, &C::SetDtctDurationTimeWindow>(43, "Dtct_DurationTimeWindow")
            .help("Детектирование. Длительность временного окна, с"),
        property<&C::GetAccelOn, &C::SetAccelOn>(50, "Algr_Accel_OnOff")
            .help("Классификатор по пиковому ускорению включён"),
        property<&C::GetAccelThreshold, &C::SetAccelThreshold>(51, "Algr_Accel_Threshold")
            .help("Порог отношения пиковых ускорений"),
        property<&C::GetVelocityOn, &C::SetVelocityOn>(52, "Algr_Velocity_OnOff")
            .help("Классификатор по пиковой скорости включён"),
        property<&C::GetVelocityThreshold, &C::SetVelocityThreshold>(53, "Algr_Velocity_Threshold")
            .help("Порог отношения пиковых скоростей"),
        property<&C::GetMotionOn, &C::SetMotionOn>(54, "Algr_Motion_OnOff")
            .help("Классификатор по пиковому смещению включён"),
        property<&C::GetMotionThreshold, &C::SetMotionThreshold>(55, "Algr_Motion_Threshold")
            .help("Порог отношения пиковых смещений"),
    });
    return t;
}

// The base must be created first, since the contacts and the caption are added to it. If that
// fails, -1 is returned before the core gets its sinks.
int CKuvSeismoStationCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Сейсмостанция Тремикс");
    if (CKuvBasicLogger::OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // One row of arguments for AddContact, in the order it takes them. In the table below inputs
    // have x = 0 and outputs x = 1, with y spacing them along the side.
    struct Pin {
        std::int32_t n;
        const char16_t* name;
        const char16_t* description;
        float x, y;
        std::int32_t kind, type, valueKind;
        bool f1, f2;
    };
    // The numbers are used elsewhere: RefreshDataU takes records on 1, RefreshData restarts on 3,
    // and Send uses the pin chosen by the core as the contact number unchanged. Renumbering a row
    // here means changing those places as well.
    static const Pin pins[] = {
        {1, u"Структуры", u"Структуры от датчиков", 0, 0.25f, CONTACT_INPUT, 28, 1, true, false},
        {2, u"Время", u"Время принудительного старта (DATE)", 0, 0.5f, CONTACT_INPUT, 26, 14, false, false},
        {3, u"Сброс", u"Перезапуск компонента", 0, 0.75f, CONTACT_INPUT, IN_BOOL, 0, false, false},
        {4, u"Структуры", u"Ежесекундные структуры от компонента", 1, 0.25f, CONTACT_OUTPUT, 27, 1, true, true},
        {5, u"События", u"Структуры события от компонента", 1, 0.5f, CONTACT_OUTPUT, 27, 1, true, true},
        {6, u"Тренажёр", u"Данные для тренажёра", 1, 0.75f, CONTACT_OUTPUT, 27, 1, true, true},
    };
    for (const Pin& p : pins)
        AddContact(p.n, QString::fromUtf16(p.name), QString::fromUtf16(p.description), p.x, p.y, p.kind, p.type,
                   p.valueKind, p.f1, p.f2, true);
    // The position is the work_mode value: the third name, for example, is stored as 2. Reordering
    // the list would change the meaning of settings already stored.
    const char16_t* const modes[4] = {u"Обнаружение", u"Моделирование", u"Проверка датчиков", u"Отключена"};
    for (int m = 0; m < 4; ++m) m_modeNames[m] = Translate(QString::fromUtf16(modes[m]));
    // Index 0 stands for STATION_DETECTOR_BY_EVENT and 1 for STATION_DETECTOR_EXTERNAL, as
    // GetDtctType and SetDtctType expect.
    m_detectorNames[0] = Translate(QStringLiteral("Событийный"));
    m_detectorNames[1] = Translate(QStringLiteral("По внешнему запуску"));

    // The detector's result is named after the station's level.
    ss::Ssm_res_Algr_Custom& result = m_core.m_detector.Result();
    // Cleared first because the copy below brings seven letters without a terminating zero; the
    // cleared rest of the field ends the name and leaves nothing of an earlier one.
    std::memset(result.name, 0, sizeof result.name);
    std::memcpy(result.name, "Station", 7);
    // Comes after the last change to the record; any later edit of its fields has to be followed
    // by another close.
    ktCloseStructure(&result.header);
    m_core.SetSink([this](const KuvHeader* record, bool toLogger, int pin) { Send(record, toLogger, pin); });
    m_core.SetDebugSink([this](const std::string& line) { Debug(QString::fromStdString(line)); });
    // Last on purpose: the sinks are already in place, so anything the core reports while it
    // applies the configuration has somewhere to go.
    m_core.ApplyConfiguration();
    return 0;
}

// Stops the timer and detaches the core before the base closes, so that neither a tick nor a
// callback uses a control that is partly shut down.
void CKuvSeismoStationCtrl::OnClose() {
    if (m_bTimer) KillTimer(hwnd(), kConfigTimer);
    m_bTimer = false;
    // Nothing is sent from a closing control.
    m_core.SetSink({});
    m_core.SetDebugSink({});
    CKuvBasicLogger::OnClose();
}

// m_bRunning is read only after the base has handled the change. A start resets the core and gets
// the configurations on their way; a stop only ends a pending wait, and the core's state is left
// as it is until the next Restart.
LRESULT CKuvSeismoStationCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicLogger::OnRunMode(w, l);
    if (m_bRunning) {
        Restart();
    } else if (m_bTimer) {
        KillTimer(hwnd(), kConfigTimer);
        m_bTimer = false;
    }
    return 0;
}

void CKuvSeismoStationCtrl::Restart() {
    m_core.Reset();
    // The reset contact can lead here outside a run. The core is then cleared, but no
    // configuration is sent and no timer started.
    if (!m_bRunning) return;
    // Reset clears the latest data time, so the configurations wait for the first record.
    if (m_core.LatestDataTime() > 0) {
        m_core.SendConfigurations();
    } else {
        // A further reset during the wait sets the same timer id again, so the single KillTimer in
        // OnTimer, OnRunMode or OnClose still ends it.
        SetTimer(hwnd(), kConfigTimer, kConfigTimerMs);
        m_bTimer = true;
    }
}

void CKuvSeismoStationCtrl::OnTimer(std::uintptr_t id) {
    // Polls for the first data time. If the record that brings it arrives 2.4 s after the start,
    // the ticks at 1 s and 2 s do nothing and the one at 3 s sends the configurations.
    if (id == kConfigTimer && m_bTimer && m_core.LatestDataTime() > 0) {
        // Stopped before sending, so the configurations go out once per Restart and not again on
        // every following tick.
        KillTimer(hwnd(), kConfigTimer);
        m_bTimer = false;
        m_core.SendConfigurations();
    }
    CKuvBasicLogger::OnTimer(id);
}

std::int32_t CKuvSeismoStationCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                std::int32_t parametr, std::int32_t parametrType) {
    // Only the value 1 restarts, so a contact going back to 0 does nothing. There is no edge
    // detection: each 1 that arrives is another restart.
    if (pinNum == 3 && parametr == 1) Restart();
    return CKuvBasicLogger::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvSeismoStationCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // Outside a run records are ignored here. The type is tested before the payload, because the
    // pointer member means something only in a RECORD_POINTER record.
    if (m_bRunning && pinNum == 1 && r && r->type == RECORD_POINTER && r->payload.pointer) {
        const auto* h = static_cast<const KuvHeader*>(r->payload.pointer);
        // Checked before the type and size in the header are relied on below. A record that fails
        // is dropped without a message and still passed to the base.
        if (ktIsStructureValid(h) == KT_OK) {
            // Tested first so that the time conversion and the copies are not done for every
            // record when debugging is off. The flag is the running one, so switching it takes
            // effect after the next Restart.
            if (cfg().bNeedOutputDebug) {
                double t = 0;
                const QString when =
                    ktGetStructureTimeLocal(h, &t) == KT_OK ? CKuvTime(t).ConvertToString(0.001) : QString();
                // The first argument serves twice: it is printed, and it decides whether the code
                // is labelled typeFault or typeEvent. It must therefore stay exactly "FaultParam"
                // for faults.
                const auto line = [&](const char* what, std::uint32_t sensor, std::uint32_t code) {
                    Debug(QStringLiteral("SS %1, RefreshDataU, %2 from sensor %3, %4 = %5 time = %6\n")
                              .arg(cfg().objectID)
                              .arg(QLatin1String(what))
                              .arg(sensor)
                              .arg(QLatin1String(std::strcmp(what, "FaultParam") == 0 ? "typeFault" : "typeEvent"))
                              .arg(code)
                              .arg(when));
                };
                // Type and size must both fit before the copy, since the copy takes the full size
                // of the structure. Valid records of other kinds print nothing.
                if (h->type == kuv::seismo::SSM_STR_FAULT_PARAM && h->size == sizeof(ss::Ssm_str_FaultParam)) {
                    ss::Ssm_str_FaultParam f;
                    std::memcpy(static_cast<void*>(&f), h, sizeof f);
                    line("FaultParam", f.objectID, f.typeFault);
                } else if (h->type == kuv::seismo::SSM_STR_EVENT_PARAM && h->size == sizeof(ss::Ssm_str_EventParam)) {
                    ss::Ssm_str_EventParam e;
                    std::memcpy(static_cast<void*>(&e), h, sizeof e);
                    line("EventParam", e.objectID, e.typeEvent);
                }
            }
            // Outside the debug branch: each valid record reaches the core, whatever its type and
            // whether or not a line was printed.
            m_core.Receive(h);
        }
    }
    return CKuvBasicLogger::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

// All checks come before the modified flag, so a refused name leaves the control unmarked.
void CKuvSeismoStationCtrl::SetStationName(const QString& v) {
    // A refused name leaves the old one.
    const QByteArray bytes = toAnsi(v);
    // Converting there and back shows a loss: a character that the code page lacks cannot return
    // as itself, so the two texts differ.
    if (fromAnsi(bytes) != v)
        throw DispatchException(QStringLiteral("Имя сейсмостанции \"%1\" содержит знаки вне кодовой страницы %2")
                                    .arg(v, ansiCodePage()));
    // A name too long for the field is reported by SetValue as invalid_argument; it is turned into
    // a DispatchException so that the caller of the property gets a readable message.
    try {
        block().shortName.SetValue(std::string(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::invalid_argument&) {
        throw DispatchException(QStringLiteral("Имя сейсмостанции \"%1\" длиннее 31 знака").arg(v));
    }
    SetModifiedFlag();
}

void CKuvSeismoStationCtrl::Send(const KuvHeader* record, bool toLogger, int pin) {
    if (toLogger) {
        if (CKuvLoggerClient* client = loggerClient()) {
            // An exception must not leave this block, or the contact below would miss the record
            // and the error would run back into the core that is sending it.
            try {
                client->writeStructureToBuff(record);
            } catch (...) {
                // the logger's trouble is not the station's
            }
        }
    }
    // The record was meant for the logger alone.
    if (pin == ss::CStationCore::PIN_NONE) return;
    ValueRecord out;
    out.type = RECORD_POINTER;
    ktGetStructureTimeLocal(record, &out.stamp);
    // Only the pointer is passed on. The ValueRecord around it is a local, so a receiver that
    // needs it after the call has to make its own copy.
    out.payload.pointer = record;
    SendRefreshDataU(pin, m_sHelpString, &out);
}

void CKuvSeismoStationCtrl::Debug(const QString& line) const {
    QString text = line;
    // qDebug ends each line itself, so one trailing newline is taken off to avoid blank lines;
    // noquote keeps the text free of added quotes and escapes.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    qDebug().noquote() << text;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, on the first call; later calls return a reference to the same object, which
    // lives as long as the module.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvSeismoStationCtrl>(
            "{A3FF1A63-7CAE-44ED-B2B6-325F1EB30BB3}", QStringLiteral("Kuv.SeismoStation.1"),
            QStringLiteral("Сейсмостанция Тремикс"), 1, 0, QStringLiteral("KuvSeismoStation"));
        cls.miscStatus = 0x30191;
        return ::kuv::componentModule(QStringLiteral("KuvSeismoStation"), "{F3840862-7063-44CC-8866-85C7CEB64FED}",
                                      std::move(cls), {});
    }();
    return def;
}
