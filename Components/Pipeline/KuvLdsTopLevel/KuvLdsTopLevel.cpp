// СОУ-верхний уровень: the upper level of a pipeline leak-detection system.
// The stations' pressure-sensor components send it their event, fault,
// stationarity and start-mode records; operator commands come from the
// dispatch system. A result timer on the data-server clock decides whether the
// stations' events amount to a leak and where and when it began
// (LdsTopLevelCore.h). Every parameter comes from the "lds.xml" configuration,
// loaded at each run start; a file that cannot be taken leaves the component
// idle for that run with fault 256 on its fault output.
#include "LdsTopLevelCore.h"

#include <CDFlux.h>
#include <ComponentModule.h>
#include <DKuvPath.h>
#include <KuvBasicOle.h>
#include <KuvTime.h>

#include <kuv/protocol.h>
#include <kuv/window.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <memory>

namespace kuv {

namespace {

constexpr int kFluxId = 1700;
constexpr int kPathId = 1701;
// OnTimer tells the two window timers apart by these ids, so they must differ. Both tick every
// kCheckMs: one polls the data server, the other looks whether a result is due.
constexpr std::uintptr_t kPollTimer = 1;
constexpr std::uintptr_t kResultTimer = 2;
constexpr UINT kCheckMs = 100;

} // namespace

class CKuvLdsTopLevelCtrl;

// A window timer that fires by the data-server clock: checked every 100 ms,
// due when the server time passed the due time.
class CTimerOnTimeFlux {
public:
    // The timer is enabled only if the flux control is already a window at this moment, so Init
    // has to follow CDFlux::Create. Called with 0 and nullptr it drops both pointers and turns
    // Start and Check into no-ops.
    void Init(HWND wnd, CDFlux* flux) {
        m_wnd = wnd;
        m_flux = flux;
        m_bEnabled = wnd && flux && flux->isWindow();
    }
    // A second call while the timer runs is ignored and leaves the period and the due time as they
    // are. Clearing m_bOneShot makes Check re-arm itself after a firing instead of killing the
    // window timer.
    void Start(double period) {
        if (!m_bEnabled || m_bRunning) return;
        m_bOneShot = false;
        m_dPeriod = period;
        m_dDue = Now() + period;
        m_bRunning = SetTimer(m_wnd, kResultTimer, kCheckMs) != 0;
    }
    bool Check() {
        if (!m_bEnabled || !m_bRunning) return false;
        const double t = Now();
        // Written as a negated comparison so that a NaN time does not fire. With the server gone
        // Now gives -101, which stays below a due time taken from a running server, so the timer
        // waits.
        if (!(t > m_dDue)) return false;
        if (m_bOneShot) {
            KillTimer(m_wnd, kResultTimer);
            m_bRunning = false;
        } else {
            // The next due time counts from the firing, not from the old due time, so a late check
            // causes no burst of catch-up firings. With a period of 10 and a due time of 100, a
            // check at 103.2 sets the next one to 113.2.
            m_dDue = t + m_dPeriod;
        }
        return true;
    }
    // Needs the window handle, so it has to run before Init clears it.
    void Stop() {
        if (m_wnd) KillTimer(m_wnd, kResultTimer);
        m_bRunning = false;
    }
    // Changes the stored period alone. A due time that is already set stands, and the new period
    // is first used when Check computes the next one.
    void SetPeriod(double period) { m_dPeriod = period; }
    bool running() const { return m_bRunning; }

private:
    double Now() const { return m_flux && m_flux->isWindow() ? m_flux->GetServerTime() : -101.0; }

    bool m_bEnabled = false;
    bool m_bOneShot = true;
    bool m_bRunning = false;
    HWND m_wnd = 0;
    CDFlux* m_flux = nullptr;
    double m_dDue = 0;
    double m_dPeriod = 1.0;
};

// Joins the component window with its pins and properties, the owner of the configuration and the
// clock, and the sink of the core. Pin data and timer ticks go into m_core with the current server
// time; the core answers within the same call through the LdsTopLevelSink overrides, which write
// to the output pins.
class CKuvLdsTopLevelCtrl final : public CKuvBasicOle, public lds::LdsTopLevelSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    void DrawInBuffer(Address image) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    // ---- properties ----
    bool GetActivate() const { return m_bActive; }
    // Switching on during a run starts the core afresh: stored events and intervals are dropped
    // and the start mode is reported again.
    void SetActivate(bool v) {
        const bool changed = v != m_bActive;
        m_bActive = v;
        if (changed && v && m_bRunning) Start();
        else if (changed) Banner(QStringLiteral("Stop"));
        SetModifiedFlag();
    }
    QString GetXmlFileName() const { return m_config.path(); }
    // The path is frozen during a run. A name given then is dropped, not kept for the next start.
    void SetXmlFileName(const QString& v) {
        if (!m_bRunning) m_config.setPath(v);
        SetModifiedFlag();
    }
    bool GetDebugMode() const { return m_bDebug; }
    void SetDebugMode(bool v) {
        m_bDebug = v;
        SetModifiedFlag();
    }
    // The time properties read as 0 while no configuration is loaded, and their setters then
    // ignore the value.
    double GetMaxPause() const { return m_config.loaded() ? m_core.topLevel().maxPause : 0.0; }
    void SetMaxPause(double v) { SetTime(v, &lds::LdsParamTopLevel::maxPause); }
    double GetPreliminary() const { return m_config.loaded() ? m_core.preliminaryTime() : 0.0; }
    // Goes to the core alone, unlike the properties that use SetTime. Configure takes this time
    // from the file again, so a value set here lasts until the next successful load.
    void SetPreliminary(double v) {
        if (m_config.loaded() && v > 0) m_core.setPreliminaryTime(v);
        SetModifiedFlag();
    }
    double GetDecision() const { return m_config.loaded() ? m_core.decisionTime() : 0.0; }
    void SetDecision(double v) {
        if (m_config.loaded() && v > 0) m_core.setDecisionTime(v);
        SetModifiedFlag();
    }
    double GetLifeTime() const { return m_config.loaded() ? m_core.topLevel().lifeTime : 0.0; }
    void SetLifeTime(double v) { SetTime(v, &lds::LdsParamTopLevel::lifeTime); }
    double GetSrmcBefore() const { return m_config.loaded() ? m_core.topLevel().timeSrmcBefore : 0.0; }
    void SetSrmcBefore(double v) { SetTime(v, &lds::LdsParamTopLevel::timeSrmcBefore); }
    double GetSrmcAfter() const { return m_config.loaded() ? m_core.topLevel().timeSrmcAfter : 0.0; }
    void SetSrmcAfter(double v) { SetTime(v, &lds::LdsParamTopLevel::timeSrmcAfter); }

    // ---- what the core sends ----
    void command(std::int32_t value) override { SendLong(19, value); }
    void eventType(std::int32_t type) override { SendFloat(8, float(type)); }
    void leak(const lds::LdsLeakResult& r) override;
    void faultChannel(const QString& name) override {
        m_sFaultChannel = name;
        // The record is built from the address of the member string, so the name is stored first.
        // A local string would be gone once this method returns.
        m_textRecord = ValueRecord::text(&m_sFaultChannel);
        SendRefreshDataU(15, m_sHelpString, &m_textRecord);
    }
    void faultType(std::int32_t code) override { SendFloat(16, float(code)); }
    void stationary(bool v) override { SendLong(17, v ? 1 : 0); }
    void startMode(bool v) override { SendLong(18, v ? 1 : 0); }
    void debug(const QString& line) override {
        if (!m_bDebug) return;
        const QByteArray text = (QStringLiteral("LDS - TopLevel: ") + line + QLatin1Char('\n')).toUtf8();
        std::fputs(text.constData(), stderr);
    }

private:
    bool HasServer() const { return m_flux && m_flux->isWindow(); }
    double Now() const { return HasServer() ? m_flux->GetServerTime() : -101.0; }
    void Banner(const QString& word) {
        debug(QStringLiteral("-------"));
        debug(word);
        debug(QStringLiteral("-------"));
    }
    void Start() { m_core.Start(Now()); }
    // The core works on its own copy of the line parameters, made by Configure. The value is
    // therefore written twice: to the core, where it acts at once, and to the configuration data,
    // so that the two stay equal. Zero, negative and NaN values fail the test and change nothing.
    // The member pointer lets four properties share this code.
    void SetTime(double v, double lds::LdsParamTopLevel::*field) {
        if (m_config.loaded() && v > 0) {
            m_core.topLevel().*field = v;
            m_config.data.line.topLevel.*field = v;
        }
        SetModifiedFlag();
    }
    double ServerTimeToDate(double t);

    bool m_bActive = false;
    bool m_bDebug = false;
    lds::LdsConfig m_config;
    lds::CLdsTopLevelCore m_core{*this};
    // Owned here, while m_resultTimer holds a raw pointer to the same object. Whoever destroys it
    // must detach the timer too, as OnClose does.
    std::unique_ptr<CDFlux> m_flux;
    CTimerOnTimeFlux m_resultTimer;
    bool m_bPolling = false;
    QString m_sFaultChannel;
    ValueRecord m_textRecord = ValueRecord::text(&m_sFaultChannel);
};

const DispatchTable& CKuvLdsTopLevelCtrl::staticDispatchTable() {
    using C = CKuvLdsTopLevelCtrl;
    // Built once on first use and chained to the table of the base class. The numbers are the
    // dispatch ids by which clients address the properties, so renumbering one breaks existing
    // callers.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLdsTopLevel"), {
        property<&C::GetActivate, &C::SetActivate>(1, "Activate").help("Работа компонента"),
        property<&C::GetXmlFileName, &C::SetXmlFileName>(2, "XmlFileName").help("Имя конфигурационного xml-файла"),
        property<&C::GetDebugMode, &C::SetDebugMode>(3, "DebugMode").help("Режим отображения debug-информации"),
        property<&C::GetMaxPause, &C::SetMaxPause>(4, "MaxPauseInLeak"),
        property<&C::GetPreliminary, &C::SetPreliminary>(5, "TimeForPreliminarySolution"),
        property<&C::GetDecision, &C::SetDecision>(6, "TimeForDecisionSolution"),
        property<&C::GetLifeTime, &C::SetLifeTime>(7, "LifeTime"),
        property<&C::GetSrmcBefore, &C::SetSrmcBefore>(8, "TimeSRMC_before"),
        property<&C::GetSrmcAfter, &C::SetSrmcAfter>(9, "TimeSRMC_after"),
    });
    return t;
}

int CKuvLdsTopLevelCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("СОУ - верхний уровень");
    if (CKuvBasicOle::OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        std::int32_t n;
        const char16_t* name;
        const char16_t* description;
        std::int32_t type, kind;
    };
    // Pins 1 to 4 carry pointer records and are handled in RefreshDataU; pins 5 to 7 carry plain
    // values and are handled in RefreshData. A changed number has to be changed in those switches
    // as well.
    static const Pin inputs[] = {
        {1, u"Событие", u"Параметры событий от датчиков", IN_SIGNAL, 1},
        {2, u"Неисправн.", u"Параметры неисправности датчиков", IN_SIGNAL, 1},
        {3, u"Стационарн.", u"Параметры стационарности от датчиков", IN_SIGNAL, 1},
        {4, u"Старт. режим", u"Режим с ухудшенными характеристиками", IN_SIGNAL, 1},
        {5, u"СДКУ", u"Информация от СДКУ", IN_SIGNAL, 0},
        {6, u"Маскиров.", u"Маскирование событий СОУ", IN_BOOL, 0},
        {7, u"Перезапуск", u"Перезапуск всех компонентов", IN_BOOL, 0},
    };
    static const Pin outputs[] = {
        {8, u"Событие", u"Тип события", OUT_SIGNAL, 0},
        {9, u"Время", u"Время утечки", OUT_DOUBLE, 14},
        {10, u"dT", u"Погрешность времени утечки", OUT_SIGNAL, 1},
        {11, u"Координата", u"Координата утечки", OUT_SIGNAL, 1},
        {12, u"dL", u"Погрешность координаты утечки", OUT_SIGNAL, 1},
        {13, u"Интенсивн.", u"Интенсивность утечки, м^3/час", OUT_SIGNAL, 1},
        {14, u"dG", u"Погрешность интенсивности утечки", OUT_SIGNAL, 1},
        {15, u"Н. датчик", u"Неисправный датчик", OUT_STRING, 4},
        {16, u"Неисправн.", u"Тип неисправности", OUT_SIGNAL, 0},
        {17, u"Стационарн.", u"Стационарность в трубопроводе", OUT_BOOL, 0},
        {18, u"Старт. режим", u"Стартовый режим", OUT_BOOL, 0},
        {19, u"Перезапуск", u"Перезапуск датчиков", OUT_BOOL, 0},
    };
    // The pins are spread evenly along each edge: seven inputs at 1/8 to 7/8, twelve outputs at
    // 1/13 to 12/13. A further pin needs a larger divisor, or the last one lands on the corner.
    for (const Pin& p : inputs)
        AddContact(p.n, QString::fromUtf16(p.name), QString::fromUtf16(p.description), 0.0f, float(p.n) / 8.0f,
                   CONTACT_INPUT, p.type, p.kind, true, false, true);
    for (const Pin& p : outputs)
        AddContact(p.n, QString::fromUtf16(p.name), QString::fromUtf16(p.description), 1.0f,
                   float(p.n - 7) / 13.0f, CONTACT_OUTPUT, p.type, p.kind, true, true, true);
    AddPropertyManagerContact();

    // The configuration: "DirConfig" of the path service followed by the name.
    {
        // The path service serves this one lookup and its window is destroyed right after it. If
        // it cannot be created, m_config keeps the path it has.
        CDKuvPath path;
        if (path.Create(hwnd(), kPathId)) m_config.setPath(path.GetFolder(QStringLiteral("DirConfig")) +
                                                            QStringLiteral("lds.xml"));
        path.DestroyWindow();
    }
    m_flux = std::make_unique<CDFlux>();
    m_flux->Create(QString(), WS_CHILD, QRect(), hwnd(), kFluxId);
    m_resultTimer.Init(hwnd(), m_flux.get());
    return 0;
}

void CKuvLdsTopLevelCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0) return;
    QPainter p(page);
    DrawBlockFace(p, QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight));
}

LRESULT CKuvLdsTopLevelCtrl::OnRunMode(WPARAM w, LPARAM l) {
    if (w != 0) {
        debug(QStringLiteral("----------"));
        debug(QStringLiteral("OnStartAll"));
        debug(QStringLiteral("----------"));
        if (m_config.Load()) {
            const lds::LdsConfigData& d = m_config.data;
            // Configure comes before Start because it builds the station list that Start then
            // clears. The first key of the decision table serves as the decision time.
            m_core.Configure(d.line, double(d.decisionTable.entries[0].key));
            Start();
            if (HasServer()) m_flux->Connect();
            m_bPolling = SetTimer(hwnd(), kPollTimer, kCheckMs) != 0;
            // The run begins with the slow period; from the first firing on, OnTimerResult chooses
            // it.
            m_resultTimer.Start(d.line.topLevel.timerResultSlow);
        } else {
            // Nothing of the file is acted on in this run.
            for (const QString& m : m_config.messages()) debug(m);
            m_core.Unconfigure();
            // Sensor 0 matches no station, so NewFault sends the fault code without a channel
            // name.
            m_core.NewFault(0, 0, lds::LDS_FAULT_CONFIG, Now());
        }
    } else {
        Banner(QStringLiteral("Stop"));
        if (HasServer()) m_flux->Disconnect();
    }
    return CKuvBasicOle::OnRunMode(w, l);
}

void CKuvLdsTopLevelCtrl::OnTimer(std::uintptr_t id) {
    if (id == kPollTimer) {
        if (HasServer()) m_flux->Poll(0);
    } else if (id == kResultTimer) {
        // Check has already set the next due time with the old period, so a change shows one
        // firing later. With slow 10 and fast 2, a switch to fast at 100 still leaves the next
        // firing due at 110, and only the one after it follows 2 seconds later.
        if (m_resultTimer.Check()) m_resultTimer.SetPeriod(m_core.OnTimerResult(Now()));
    }
    CKuvBasicOle::OnTimer(id);
}

std::int32_t CKuvLdsTopLevelCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // Other record types and null addresses are passed to the base class only. The core copies
    // what it needs during the call, so the sender's record does not have to outlive it.
    if (m_bRunning && r && r->type == RECORD_POINTER && r->payload.pointer) {
        const void* p = r->payload.pointer;
        switch (pinNum) {
        case 1: m_core.OnEventRecord(p, Now()); break;
        case 2: m_core.OnFaultRecord(p, Now()); break;
        case 3: m_core.OnStationaryRecord(p, Now()); break;
        case 4: m_core.OnStartModeRecord(p, Now()); break;
        default: break;
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvLdsTopLevelCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    // The raw 32 bits travel with their type because the core decides whether they hold an integer
    // or a float. Masking is the exception and looks at the raw value alone.
    if (m_bRunning) {
        switch (pinNum) {
        case 5: m_core.OnSrmc(parametr, parametrType, Now()); break;
        case 6: m_core.OnMasking(parametr, Now()); break;
        case 7: m_core.OnRestartInput(parametr, parametrType, Now()); break;
        default: break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// Turns seconds since the server's start into a date counted in days: 43200 seconds add 0.5 to the
// date of the start. Without a server the start is -101, which fails the range test, and the
// result is just the elapsed days.
double CKuvLdsTopLevelCtrl::ServerTimeToDate(double t) {
    const double start = HasServer() ? m_flux->GetStartTime() : -101.0;
    double date = 0;
    if (std::isfinite(start) && start >= 0 && start < 253402300800.0)
        date = CKuvTime::FromUnixSeconds(std::trunc(start)).GetDateLocal();
    return t / 86400.0 + date;
}

// The core offers the event type to pin 8 before it calls this. Its leak time is on the server
// clock and becomes a calendar date here, so pin 9 and the debug line show the same moment.
void CKuvLdsTopLevelCtrl::leak(const lds::LdsLeakResult& r) {
    const double date = ServerTimeToDate(r.leakTime);
    debug(QStringLiteral("time = %1: PinOut Tx = %2, Lx = %3, Gx = %4")
              .arg(QString::number(Now(), 'f', 1), CKuvTime(date).ConvertToString(0.001, QStringLiteral("%d.%m.%Y %H:%M:%S.%f")),
                   QString::number(double(r.coordinate), 'f', 6), QString::number(double(r.intensity), 'f', 6)));
    SendDoubleToLinks(9, m_sHelpString, date);
    SendFloat(11, r.coordinate);
    SendFloat(13, r.intensity);
}

void CKuvLdsTopLevelCtrl::OnClose() {
    Banner(QStringLiteral("OnClose"));
    if (hwnd()) KillTimer(hwnd(), kPollTimer);
    m_bPolling = false;
    // The order matters. The timer is stopped while it still knows its window, then the flux
    // control is destroyed, and Init clears the raw pointer that would otherwise dangle. The base
    // class closes last, after both timers are gone.
    m_resultTimer.Stop();
    if (m_flux) {
        m_flux->DestroyControl();
        m_flux.reset();
    }
    m_resultTimer.Init(0, nullptr);
    CKuvBasicOle::OnClose();
}

} // namespace kuv

// Built once on the first call. Hosts find the component by these GUIDs and the program id, so
// they have to stay the same for saved projects to load.
KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvLdsTopLevel"), "{5538B7F8-0B03-4AF5-B136-352F6E4A47CF}",
        ::kuv::componentClass<kuv::CKuvLdsTopLevelCtrl>("{F3A950D4-491B-45C3-8C60-DC78FA3D65A6}", QStringLiteral("Kuv.LdsTopLevel.1"),
                                                        QStringLiteral("СОУ-верхний уровень"), 1, 0,
                                                        QStringLiteral("KuvLdsTopLevel")),
        {});
    return def;
}
