// Мультиметр Agilent-34401a: at run start the meter goes into remote mode, is
// reset and configured for the chosen measurement; then "READ?" is asked as
// soon as the last reading came, and each reading goes out on contact 1. A
// changed measurement is queued and goes first, followed by 500 ms of quiet
// (AC voltage, AC current and frequency also get their trigger delay and
// detector band). A reading awaited for more than 10 s is given up. At stop
// the meter is reset and returned to local mode. A port change while running
// passes through stop and start on the new port; the frame's own running flag
// goes down meanwhile, never the base's.
#include <ComponentModule.h>
#include <SerialMeterCtrl.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <atomic>

namespace kuv {

namespace {

constexpr std::int32_t kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600};
struct Measurement {
    const char* name;
    const char* command;
};
constexpr Measurement kMeasurements[11] = {
    {"Постоянное напряжение", "CONF:VOLT:DC"},
    {"Отношение постоянных напряжений", "CONF:VOLT:DC:RAT"},
    {"Переменное напряжение", "CONF:VOLT:AC"},
    {"Постоянный ток", "CONF:CURR:DC"},
    {"Переменный ток", "CONF:CURR:AC"},
    {"Сопротивление (2 пр.)", "CONF:RES"},
    {"Сопротивление (4 пр.)", "CONF:FRES"},
    {"Частота", "CONF:FREQ"},
    {"Период", "CONF:PER"},
    {"Непрерывность эл. цепей", "CONF:CONT"},
    {"Испытание диодов", "CONF:DIOD"},
};

QString configureCommand(int type) { return QString::fromLatin1(kMeasurements[std::clamp(type, 0, 10)].command) + u'\n'; }
// AC voltage, AC current and frequency want a trigger delay and the slow detector band.
bool wantsSlowDetector(const QString& command) {
    return command == configureCommand(2) || command == configureCommand(4) || command == configureCommand(7);
}

kuvserial::PollingConfig agilentConfig() {
    kuvserial::PollingConfig c;
    c.tickMs = 100;
    c.startDelayMs = 100;
    c.watchdogMs = 10000;   // more than 10.0 s without a reading
    c.threadName = "kuvag34401";
    return c;
}

} // namespace

class CKuvAgillentCtrl : public CSerialMeterCtrl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvAgillentCtrl() : CSerialMeterCtrl(agilentConfig()) {
        for (int i = 0; i < 11; ++i) m_names[i] = QString::fromUtf8(kMeasurements[i].name);   // untranslated until created
    }
    ~CKuvAgillentCtrl() override { m_frame.stop(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;

    void SetPortNumber(std::int32_t v);
    std::int32_t GetBaudRate() const { return m_baudRate; }
    void SetBaudRate(std::int32_t v);
    QString GetMeasureType() const { return m_names[std::size_t(m_type.load())]; }
    void SetMeasureType(const QString& v);

private:
    void Shutdown() override;
    void Startup(kuvserial::PollingFrame& f);
    std::uint64_t Pass(kuvserial::PollingFrame& f);

    std::atomic<int> m_type{0};
    QString m_names[11];
};

const DispatchTable& CKuvAgillentCtrl::staticDispatchTable() {
    using C = CKuvAgillentCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvAgillent"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с генератором"),
        property<&C::GetBaudRate, &C::SetBaudRate>(2, "BaudRate")
            .help("Скорость обмена данными по последовательному (COM) порту с генератором, бит/с"),
        property<&C::GetMeasureType, &C::SetMeasureType>(3, "MeasureType")
            .help("Тип измеряемого значения:Постоянное напряжение;Отношение постоянных напряжений;Переменное "
                  "напряжение;Постоянный ток;Переменный ток;Сопротивление (2 пр.);Сопротивление (4 пр.);Частота;"
                  "Период;Непрерывность эл. цепей;Испытание диодов;"),
    });
    return t;
}

int CKuvAgillentCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Мультиметр Agilent-34401a");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    SetSideOffsets(0, 1, 0, 1);
    ApplyStandardSize(115, 45, 0, 0, true);
    AddContact(1, QStringLiteral("Значения"), QStringLiteral("Выходные значения мультиметра"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    for (int i = 0; i < 11; ++i) m_names[i] = Translate(QString::fromUtf8(kMeasurements[i].name));

    kuvserial::PollingHooks h;
    h.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    h.pass = [this](kuvserial::PollingFrame& f) { return Pass(f); };
    h.check = &kuvserial::meterLineCheck;
    h.reply = [this](const QByteArray& reply, int) { SendReading(reply, 1); };
    AttachPort(std::move(h));
    return 0;
}

// ---- properties --------------------------------------------------------------------

void CKuvAgillentCtrl::SetPortNumber(std::int32_t v) {
    v = std::clamp(v, 1, 100);
    SetModifiedFlag();
    if (v == m_portNumber) return;
    m_portNumber = v;
    if (!m_frame.running()) return;
    // The exchange moves to the new port without leaving run mode.
    m_frame.stop();
    Shutdown();
    m_port.SetPortNumber(m_portNumber);
    m_port.Open();   // with the line settings the driver holds
    ++m_run;
    m_frame.start();
}

void CKuvAgillentCtrl::SetBaudRate(std::int32_t v) {
    if (std::find(std::begin(kBaudRates), std::end(kBaudRates), v) == std::end(kBaudRates)) v = 9600;
    std::int32_t applied = v;
    m_port.SetBaudRate(v, &applied);
    m_baudRate = applied;
    SetModifiedFlag();
}

void CKuvAgillentCtrl::SetMeasureType(const QString& v) {
    int index = 0;
    for (int i = 0; i < 11; ++i)
        if (v == m_names[i]) index = i;
    m_type = index;
    if (m_bRunning) m_frame.queue().push(configureCommand(index), QStringLiteral("CONF"));
    SetModifiedFlag();
}

// ---- run and stop ----------------------------------------------------------------

// Reset and local mode, then the port closes.
void CKuvAgillentCtrl::Shutdown() {
    m_port.Write(QStringLiteral("*RST;*CLS;SYST:LOC\n"));
    m_port.WaitWritesDone(1000);
    waitHandlingSent([] { return false; }, 100);
    m_port.Close();
}

void CKuvAgillentCtrl::Startup(kuvserial::PollingFrame& f) {
    f.write(QStringLiteral("SYST:REM;*RST;*CLS\n"));
    if (!f.sleep(100)) return;
    const QString configure = configureCommand(m_type);
    f.write(configure);
    if (wantsSlowDetector(configure)) {
        if (!f.sleep(100)) return;
        f.write(QStringLiteral("TRIG:DEL 1\n"));
        if (!f.sleep(100)) return;
        f.write(QStringLiteral("DET:BAND MIN\n"));
    }
    StartReadingSoon();
    f.sleep(800);
}

std::uint64_t CKuvAgillentCtrl::Pass(kuvserial::PollingFrame& f) {
    if (f.takeQuietPass() || f.awaiting()) return 100;
    QString command, key;
    if (f.queue().take(&command, &key)) {
        if (f.write(command) != 0) {
            f.queue().restore(command, key);   // the port refused it: again at the next pass
            return 100;
        }
        if (wantsSlowDetector(command)) {
            if (!f.sleep(100)) return 0;
            f.write(QStringLiteral("TRIG:DEL 1\n"));
            if (!f.sleep(100)) return 0;
            f.write(QStringLiteral("DET:BAND MIN\n"));
        }
        return 600;   // 500 ms of quiet, then the pass's own 100 ms
    }
    f.sendQuery(QStringLiteral("READ?\n"));
    return 100;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvAgillentCtrl, "KuvAgillent", "{8B92387A-30FD-46D7-8450-FCE251142F2D}",
                     "{B6B75758-8AA2-4FE7-9C82-9C075D819CE0}", "Kuv.Agilent.1", "Мультиметр Agilent-34401a", 1, 0)
