// Нановольтметр Keithley 2182a: at run start the meter is reset and set up
// (reading rate and channel by front-panel keys, the range by SCPI); then
// "READ?" is asked as soon as the last reading came, every 100 ms, queued
// settings going first, and each reading goes out on contact 1. A reading
// awaited for more than 5 s is given up. At stop the LOCAL key is pressed and
// the port closed.
#include <ComPort.h>
#include <ComponentModule.h>
#include <MeterReplies.h>
#include <PollingFrame.h>

#include <kuv/numbers.h>
#include <kuv/window.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kuv {

namespace {

// Posted by the start-up thread: the port starts reading on the window thread (wParam: the run).
constexpr UINT WM_KUV_METER_START_READING = WM_USER + 302;

constexpr std::int32_t kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200};
struct Range {
    const char* number;
    int unit;   // 0 mV, 1 V
    const char* command;
};
constexpr Range kRanges[5] = {{"10", 0, "SENS:VOLT:RANG 0.01"},
                              {"100", 0, "SENS:VOLT:RANG 0.1"},
                              {"1", 1, "SENS:VOLT:RANG 1"},
                              {"10", 1, "SENS:VOLT:RANG 10"},
                              {"100", 1, "SENS:VOLT:RANG 100"}};
const char* const kChannels[3] = {"DCV1", "DCV2", "V1/V22"};
const char* const kRates[3] = {"Fast", "Medium", "Slow"};

kuvserial::PollingConfig keithleyConfig() {
    kuvserial::PollingConfig c;
    c.tickMs = 100;
    c.startDelayMs = 100;
    c.watchdogMs = 5000;   // more than 5.0 s without a reading
    c.threadName = "kuvk2182";
    return c;
}

} // namespace

class CKuvKeithley2182aCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvKeithley2182aCtrl() : m_frame(keithleyConfig()) {
        m_units[0] = QStringLiteral("мВ");   // the string resources' texts, translated when created
        m_units[1] = QStringLiteral("В");
    }
    ~CKuvKeithley2182aCtrl() override { m_frame.stop(); }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    std::int32_t GetPortNumber() const { return m_portNumber; }
    void SetPortNumber(std::int32_t v);
    std::int32_t GetBaudRate() const { return m_baudRate; }
    void SetBaudRate(std::int32_t v);
    QString GetChannel() const { return QString::fromLatin1(kChannels[m_channel]); }
    void SetChannel(const QString& v);
    QString GetRange() const { return RangeText(m_range); }
    void SetRange(const QString& v);
    QString GetRate() const { return QString::fromLatin1(kRates[m_rate]); }
    void SetRate(const QString& v);

private:
    QString RangeText(int index) const;
    void Startup(kuvserial::PollingFrame& f);
    void Reply(const QByteArray& reply);
    void Shutdown();

    CComPort m_port;
    kuvserial::PollingFrame m_frame;
    std::int32_t m_portNumber = 1;
    std::int32_t m_baudRate = 9600;
    std::atomic<int> m_channel{1}, m_range{0}, m_rate{0};
    float m_measured = 0;
    QString m_units[2];
    unsigned char m_receive[kComBufferSize] = {};
    std::atomic<int> m_run{0};   // counts frame starts; a start-reading post of an older one is ignored
};

const DispatchTable& CKuvKeithley2182aCtrl::staticDispatchTable() {
    using C = CKuvKeithley2182aCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvKeithley2182a"), {
        property<&C::GetPortNumber, &C::SetPortNumber>(1, "PortNumber")
            .help("Номер последовательного (COM) порта для работы с генератором"),
        property<&C::GetBaudRate, &C::SetBaudRate>(2, "BaudRate")
            .help("Скорость обмена данными по последовательному (COM) порту с генератором, бит/с"),
        property<&C::GetChannel, &C::SetChannel>(3, "Channel").help("Измеряемый канал:DCV1;DCV2;V1/V2;"),
        property<&C::GetRange, &C::SetRange>(4, "Range").help("Диапазон измерений:10 мВ;100 мВ;1 В;10 В;100 В;"),
        property<&C::GetRate, &C::SetRate>(5, "Rate").help("Скорость обновления данных:Fast;Medium;Slow;"),
    });
    return t;
}

int CKuvKeithley2182aCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Нановольтметр Keithley 2182a");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Значения"), QStringLiteral("Выходные значения нановольтметра"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    if (const QString u = LoadTranslatedString(3); !u.isEmpty()) m_units[0] = u;
    if (const QString u = LoadTranslatedString(4); !u.isEmpty()) m_units[1] = u;
    m_port.SetOwnerWindow(hwnd());

    kuvserial::PollingHooks h;
    h.write = [this](const QString& text) { return m_port.Write(text); };
    h.startup = [this](kuvserial::PollingFrame& f) { Startup(f); };
    h.queries = {QStringLiteral("READ?\n")};
    h.check = &kuvserial::meterLineCheck;
    h.reply = [this](const QByteArray& reply, int) { Reply(reply); };
    m_frame.setHooks(std::move(h));
    return 0;
}

void CKuvKeithley2182aCtrl::OnClose() {
    // Closed while running: the meter is given back to its front panel all the same.
    const bool running = m_frame.running();
    m_frame.stop();
    if (running) Shutdown();
    m_port.Close();
    CKuvBasicOle::OnClose();
}

// ---- properties --------------------------------------------------------------------

QString CKuvKeithley2182aCtrl::RangeText(int index) const {
    const Range& r = kRanges[std::clamp(index, 0, 4)];
    return QString::fromLatin1(r.number) + u' ' + m_units[r.unit];
}

void CKuvKeithley2182aCtrl::SetPortNumber(std::int32_t v) {
    m_portNumber = std::clamp(v, 1, 100);
    m_port.SetPortNumber(m_portNumber);
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetBaudRate(std::int32_t v) {
    if (std::find(std::begin(kBaudRates), std::end(kBaudRates), v) == std::end(kBaudRates)) v = 9600;
    std::int32_t applied = v;
    m_port.SetBaudRate(v, &applied);
    m_baudRate = applied;
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetChannel(const QString& v) {
    // Projects hold either form of the ratio channel's text.
    int index = 1;
    if (v == QLatin1String("DCV1")) index = 0;
    else if (v == QLatin1String("V1/V22") || v == QLatin1String("V1/V2")) index = 2;
    m_channel = index;
    if (m_bRunning) m_frame.queue().push(csprintf("SYST:KEY %d\n", index + 2), QStringLiteral("KEY"));
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetRange(const QString& v) {
    int index = 0;
    for (int i = 0; i < 5; ++i)
        if (v == RangeText(i)) index = i;
    m_range = index;
    if (m_bRunning)
        m_frame.queue().push(QString::fromLatin1(kRanges[index].command) + u'\n', QStringLiteral("RANG"));
    SetModifiedFlag();
}

void CKuvKeithley2182aCtrl::SetRate(const QString& v) {
    int index = 0;
    for (int i = 0; i < 3; ++i)
        if (v == QLatin1String(kRates[i])) index = i;
    m_rate = index;   // takes effect at the next run
    SetModifiedFlag();
}

// ---- run and stop ----------------------------------------------------------------

LRESULT CKuvKeithley2182aCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    if (w && !m_frame.running()) {
        m_port.SetPortNumber(m_portNumber);
        m_port.Open();   // a missing port leaves the meter silent
        std::int32_t rate = m_baudRate;
        m_port.SetBaudRate(m_baudRate, &rate);
        m_baudRate = rate;
        std::int16_t code = 0;
        m_port.SetParity(0, &code);
        m_port.SetByteSize(8, &code);
        m_port.SetStopBits(0, &code);
        ++m_run;
        m_frame.start();
    } else if (!w && m_frame.running()) {
        m_frame.stop();
        Shutdown();
    }
    return r;
}

void CKuvKeithley2182aCtrl::Startup(kuvserial::PollingFrame& f) {
    f.write(QStringLiteral("SYST:PRES;*RST;*CLS\n"));
    if (!f.sleep(100)) return;
    // The rate key: once for Fast, twice for Medium, three times for Slow.
    for (int i = 0; i <= m_rate; ++i) {
        f.write(QStringLiteral("SYST:KEY 31\n"));
        if (!f.sleep(150)) return;
    }
    f.write(csprintf("SYST:KEY %d\n", m_channel + 2));
    if (!f.sleep(100)) return;
    f.write(QString::fromLatin1(kRanges[m_range].command) + u'\n');
    if (!f.sleep(800)) return;
    PostMessage(hwnd(), WM_KUV_METER_START_READING, WPARAM(m_run.load()), 0);
}

// The LOCAL key, then the port closes.
void CKuvKeithley2182aCtrl::Shutdown() {
    m_port.Write(QStringLiteral("SYST:KEY 17\n"));
    m_port.WaitWritesDone(1000);
    waitHandlingSent([] { return false; }, 100);
    m_port.Close();
}

// Window thread: a reading. One that does not read as a number sends nothing.
void CKuvKeithley2182aCtrl::Reply(const QByteArray& reply) {
    if (const auto v = kuvserial::readMeterReply(reply)) {
        m_measured = *v;
        SendRefreshData(1, m_sHelpString, floatBits(m_measured), VT_KUV_FLOAT);
    }
}

LRESULT CKuvKeithley2182aCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_METER_START_READING) {
        if (m_frame.running() && int(w) == m_run.load()) m_port.StartReading();
        return 0;
    }
    if (msg == WM_KUV_COM_DATA) {
        const int n = std::clamp(int(w), 0, kComBufferSize);
        if (n > 0 && m_port.ReadBuffer()) {
            std::memcpy(m_receive, m_port.ReadBuffer(), std::size_t(n));
            m_frame.feed(m_receive, n);
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvKeithley2182a"), "{10FD5AB9-C896-4D03-A712-1F2F12DDB79A}",
        ::kuv::componentClass<kuv::CKuvKeithley2182aCtrl>("{E6E4B8AD-C27A-4C30-B40E-DB87E0B3991F}",
                                                          QStringLiteral("Kuv.Keithley2182a.1"),
                                                          QStringLiteral("Нановольтметр Keithley 2182a"), 1, 0,
                                                          QStringLiteral("KuvKeithley2182a")),
        {{3, QStringLiteral("мВ")}, {4, QStringLiteral("В")}});
    return def;
}
