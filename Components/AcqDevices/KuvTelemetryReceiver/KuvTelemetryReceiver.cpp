// Приемник телеметрии: the front end of the measuring program's unit
// "TelemetryReceiver". It keeps the receiving line's settings and the data
// source, hands them to the unit a second after the run starts (a one-shot
// timer) and one by one on change, switches reception from contact 1, forwards
// arrays from contact 4 as text, and puts the telemetry the unit reports on
// contact 2.
#include <ComponentModule.h>
#include <UnitFrontEnd.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kuv {

namespace {

constexpr char kUnitName[] = "TelemetryReceiver";
constexpr std::int32_t kBufferFloats = 500000;
constexpr std::uintptr_t kParamsTimer = 1;
constexpr unsigned kParamsDelayMs = 1000;
enum : std::int32_t {
    P_DEVICE = 0, P_BAUD = 1, P_BYTESIZE = 2, P_PARITY = 3, P_STOPBITS = 4, P_LINES = 5, P_RECEIVE = 6, P_SYNCHRO = 7,
    P_COUNT = 8, P_TYPE = 9, P_READ = 10, P_WRITE = 11, P_CYCLE = 12, P_FREQ = 13, P_FILE = 14, P_PACKET = 15,
    P_INPUT_TEXT = 16, P_ON = 255, P_OFF = 127
};

// The leading decimal number of a text as "%d" reads it; false when there is none.
bool ReadInt(const QString& text, std::int32_t* out) {
    long long v = 0;
    if (!cScanNumber(text, &v)) return false;
    *out = std::int32_t(v);
    return true;
}

} // namespace

class CKuvTelemetryReceiverCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void ExchangeOwnProperties(PropExchange&) override {}
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams&) override {
        if (id == 1 && IsOwnUnitEvent(m_unit, sourceId)) OnUnitData();
    }
    // DISPID 1 is "PortNumber" in the dispatch map and "DeviceNumber" in the type
    // library; both names reach it.
    HRESULT GetIDsOfNames(const QString& name, DISPID* id) override {
        if (id && name.compare(QLatin1String("DeviceNumber"), Qt::CaseInsensitive) == 0) {
            *id = 1;
            return S_OK;
        }
        return CKuvBasicOle::GetIDsOfNames(name, id);
    }

    // ---- properties ----
    std::int32_t GetDeviceNumber() const { return m_nDevice; }
    void SetDeviceNumber(std::int32_t v) { SetLong(m_nDevice, std::clamp(v, 0, 99), P_DEVICE); }
    QString GetBaudRate() const { return QString::number(m_nBaud); }
    void SetBaudRate(const QString& t) { SetNumberText(m_nBaud, t, P_BAUD); }
    QString GetByteSize() const { return QString::number(m_nByteSize); }
    void SetByteSize(const QString& t) { SetNumberText(m_nByteSize, t, P_BYTESIZE); }
    QString GetParity();
    void SetParity(const QString& t);
    QString GetStopBits() const {
        return m_nStopBits == 0 ? QStringLiteral("1") : m_nStopBits == 1 ? QStringLiteral("1.5") : QStringLiteral("2");
    }
    void SetStopBits(const QString& t) {
        SetLong(m_nStopBits, t == QLatin1String("1") ? 0 : t == QLatin1String("1.5") ? 1 : 2, P_STOPBITS);
    }
    QString GetReceiveType();
    void SetReceiveType(const QString& t) {
        SetLong(m_nReceiveType, t == m_sReceiveTypes[1] && t != m_sReceiveTypes[0] ? 1 : 0, P_RECEIVE);
    }
    QString GetSynchroBytes() const { return m_sSynchroBytes; }
    void SetSynchroBytes(const QString& t) { SetText(m_sSynchroBytes, t, P_SYNCHRO); }
    std::int32_t GetByteQuantity() const { return m_nByteCount; }
    void SetByteQuantity(std::int32_t v) { SetLong(m_nByteCount, v, P_COUNT); }
    QString GetTextFilter() const { return m_sTextFilter; }
    void SetTextFilter(const QString& t) {
        m_sTextFilter = t;
        SetModifiedFlag();
    }
    QString GetDeviceType() const { return m_nDeviceType == 0 ? QStringLiteral("COM") : QStringLiteral("FTDI"); }
    void SetDeviceType(const QString& t);
    QString GetPathToFile() const { return m_sPath; }
    void SetPathToFile(const QString& t) { SetText(m_sPath, t, P_FILE); }
    bool GetRead() const { return m_nRead != 0; }
    void SetRead(bool v) { SetLong(m_nRead, v ? -1 : 0, P_READ); }
    bool GetWrite() const { return m_nWrite != 0; }
    void SetWrite(bool v) { SetLong(m_nWrite, v ? -1 : 0, P_WRITE); }
    bool GetCycle() const { return m_nCycle != 0; }
    void SetCycle(bool v) { SetLong(m_nCycle, v ? -1 : 0, P_CYCLE); }
    std::int32_t GetStQuantity() const { return m_nLines; }
    void SetStQuantity(std::int32_t v) { SetLong(m_nLines, v, P_LINES); }
    std::int32_t GetFreq() const { return m_nFreq; }
    void SetFreq(std::int32_t v) { SetLong(m_nFreq, v, P_FREQ); }
    std::int32_t GetPackNum() const { return m_nPacket; }
    void SetPackNum(std::int32_t v) { SetLong(m_nPacket, v, P_PACKET); }
    QString GetDataSource();
    void SetDataSource(const QString& t) {
        m_nDataSource = t == m_sSources[0] ? 0 : t == m_sSources[1] ? 1 : 0;
    }

private:
    bool Sending() const { return m_bRunning && m_unit.IsAttached(); }
    void SetLong(std::int32_t& member, std::int32_t v, std::int32_t param) {
        member = v;
        if (Sending()) m_unit.SetParam(param, v);
        SetModifiedFlag();
    }
    void SetNumberText(std::int32_t& member, const QString& t, std::int32_t param) {
        std::int32_t v = member;
        ReadInt(t, &v);
        SetLong(member, v, param);
    }
    void SetText(QString& member, const QString& t, std::int32_t param) {
        member = t;
        if (Sending()) m_unit.SetParamString(param, t, 0.0);
        SetModifiedFlag();
    }
    void SendReception() { m_unit.SetParam(m_nOn != 0 ? P_ON : P_OFF, 0.0); }
    void SendParamsToUnit();
    void OnUnitData();

    CsetParamS m_unit;
    std::int32_t m_nDevice = 1, m_nBaud = 2400, m_nByteSize = 8, m_nParity = 0, m_nStopBits = 0, m_nReceiveType = 0;
    QString m_sSynchroBytes = QStringLiteral("00;");
    std::int32_t m_nByteCount = 10;
    QString m_sTextFilter;
    std::int32_t m_nOn = 1, m_nDeviceType = 0;
    QString m_sPath;
    std::int32_t m_nRead = 1, m_nWrite = 1, m_nCycle = 1, m_nLines = 10, m_nFreq = 50, m_nPacket = 1, m_nDataSource = 0;
    float* m_pBuffer = nullptr;
    QByteArray m_inputText;
    QString m_sParities[5] = {QStringLiteral("Нет"), QStringLiteral("Нечет"), QStringLiteral("Чет"),
                              QStringLiteral("Маркер"), QStringLiteral("Пробел")};
    QString m_sSources[2] = {QStringLiteral("Файл"), QStringLiteral("Вход компонента")};
    QString m_sReceiveTypes[2] = {QStringLiteral("Синхронизация по байтам"), QStringLiteral("По количеству байт")};
};

const DispatchTable& CKuvTelemetryReceiverCtrl::staticDispatchTable() {
    using C = CKuvTelemetryReceiverCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTelemetryReceiver"), {
        property<&C::GetDeviceNumber, &C::SetDeviceNumber>(1, "PortNumber").libname(QStringLiteral("DeviceNumber"))
            .help("Номер последовательно порта/номер устройства в системе"),
        property<&C::GetBaudRate, &C::SetBaudRate>(2, "BaudRate")
            .help("Скорость обмена данными, бит/с:110;300;600;1200;2400;4800;9600;14400;19200;38400;56000;57600;115200;"
                  "128000;250000;256000;"),
        property<&C::GetByteSize, &C::SetByteSize>(3, "ByteSize").help("Размер байта, бит:4;5;6;7;8;"),
        property<&C::GetParity, &C::SetParity>(4, "Parity").help("Четность:Нет;Нечет;Чет;Маркер;Пробел;"),
        property<&C::GetStopBits, &C::SetStopBits>(5, "StopBits").help("Стоповые биты:1;1.5;2;"),
        property<&C::GetReceiveType, &C::SetReceiveType>(6, "ReceiveType")
            .help("Тип приема информации:Синхронизация по байтам;По количеству байт;"),
        property<&C::GetSynchroBytes, &C::SetSynchroBytes>(7, "SynchroBytes")
            .help("Синхронизирующие байты при приеме телеметрии с синронизацией начала"),
        property<&C::GetByteQuantity, &C::SetByteQuantity>(8, "ByteQuantity")
            .help("Количество принимаемых байт при приеме телеметрии без синхронизации"),
        property<&C::GetTextFilter, &C::SetTextFilter>(9, "TextFilter").help("Текстовый фильтр телеметрического сообщения"),
        property<&C::GetDeviceType, &C::SetDeviceType>(10, "DeviceType").help("Тип устройства:COM;FTDI;"),
        property<&C::GetPathToFile, &C::SetPathToFile>(11, "PathToFile").help("Путь к файлу данных"),
        property<&C::GetRead, &C::SetRead>(12, "Read").help("Чтение"),
        property<&C::GetWrite, &C::SetWrite>(13, "Write").help("Запись"),
        property<&C::GetCycle, &C::SetCycle>(14, "Cycle").help("Цикличность"),
        property<&C::GetStQuantity, &C::SetStQuantity>(15, "StQuantity").help("Количество отображаемых строк"),
        property<&C::GetFreq, &C::SetFreq>(16, "Freq").help("Частота следования пакетов"),
        property<&C::GetPackNum, &C::SetPackNum>(17, "PackNum").help("Номер пакета текущей посылки"),
        property<&C::GetDataSource, &C::SetDataSource>(18, "DataSource")
            .help("Источник передаваемых данных:Файл;Вход компонента;"),
    });
    return t;
}

int CKuvTelemetryReceiverCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Приемник телеметрии");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение приемника"), 0.0f, 1.0f / 3, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("{ Данные }"), QStringLiteral("Текущая телеметрическая информация"), 1.0f, 1.0f / 3,
               CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(3, QStringLiteral("{ Данные }"), QStringLiteral("Текущая телеметрическая информация"), 1.0f, 2.0f / 3,
               CONTACT_OUTPUT, OUT_PARRAY_STRING, ARRAY_STRING, true, true, true);
    AddContact(4, QStringLiteral("Данные"), QStringLiteral("Входная информация"), 0.0f, 2.0f / 3, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, true, false, true);
    AddPropertyManagerContact();
    m_unit.SetUnitName(QString::fromLatin1(kUnitName));
    m_unit.SetParent(hwnd(), this);
    m_pBuffer = AllocSharedBuffer();
    for (QString& s : m_sParities) s = Translate(s);
    for (QString& s : m_sSources) s = Translate(s);
    for (QString& s : m_sReceiveTypes) s = Translate(s);
    return 0;
}

void CKuvTelemetryReceiverCtrl::OnClose() {
    if (hwnd()) KillTimer(hwnd(), kParamsTimer);
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

QString CKuvTelemetryReceiverCtrl::GetParity() {
    if (m_nParity < 0 || m_nParity > 4) m_nParity = 0;
    return m_sParities[m_nParity];
}

void CKuvTelemetryReceiverCtrl::SetParity(const QString& t) {
    std::int32_t code = 0;
    for (std::int32_t i = 0; i < 5; ++i)
        if (t == m_sParities[i]) {
            code = i;
            break;
        }
    SetLong(m_nParity, code, P_PARITY);
}

QString CKuvTelemetryReceiverCtrl::GetReceiveType() {
    if (m_nReceiveType != 0 && m_nReceiveType != 1) m_nReceiveType = 0;
    return m_sReceiveTypes[m_nReceiveType];
}

QString CKuvTelemetryReceiverCtrl::GetDataSource() {
    if (m_nDataSource != 0 && m_nDataSource != 1) m_nDataSource = 0;
    return m_sSources[m_nDataSource];
}

void CKuvTelemetryReceiverCtrl::SetDeviceType(const QString& t) {
    if (t == QLatin1String("COM")) m_nDeviceType = 0;
    else if (t == QLatin1String("FTDI")) m_nDeviceType = 1;
    else return;
    if (Sending()) {
        m_unit.SetParam(P_TYPE, m_nDeviceType);
        m_unit.SetParam(P_DEVICE, m_nDevice);
        m_unit.SetParam(P_BAUD, m_nBaud);
        m_unit.SetParam(P_BYTESIZE, m_nByteSize);
        m_unit.SetParam(P_PARITY, m_nParity);
        m_unit.SetParam(P_STOPBITS, m_nStopBits);
    }
    SetModifiedFlag();
}

void CKuvTelemetryReceiverCtrl::SendParamsToUnit() {
    if (!m_unit.IsAttached()) return;
    m_unit.SetParam(P_TYPE, m_nDeviceType);
    m_unit.SetParam(P_DEVICE, m_nDevice);
    m_unit.SetParam(P_BAUD, m_nBaud);
    m_unit.SetParam(P_BYTESIZE, m_nByteSize);
    m_unit.SetParam(P_PARITY, m_nParity);
    m_unit.SetParam(P_STOPBITS, m_nStopBits);
    m_unit.SetParam(P_RECEIVE, m_nReceiveType);
    m_unit.SetParamString(P_SYNCHRO, m_sSynchroBytes, 0.0);
    m_unit.SetParam(P_COUNT, m_nByteCount);
    m_unit.SetParam(P_READ, m_nRead);
    m_unit.SetParam(P_WRITE, m_nWrite);
    m_unit.SetParam(P_CYCLE, m_nCycle);
    m_unit.SetParam(P_FREQ, m_nFreq);
    m_unit.SetParamString(P_FILE, m_sPath, 0.0);
    m_unit.SetParam(P_PACKET, m_nPacket);
    SendReception();
}

LRESULT CKuvTelemetryReceiverCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    KillTimer(hwnd(), kParamsTimer);
    if (m_unit.Attach(int(w)) && w == 1) {
        m_unit.Run(0);
        // The unit takes the settings a second after its start; the window thread is not held meanwhile.
        SetTimer(hwnd(), kParamsTimer, kParamsDelayMs);
    }
    return 0;
}

void CKuvTelemetryReceiverCtrl::OnTimer(std::uintptr_t id) {
    if (id == kParamsTimer) {
        KillTimer(hwnd(), kParamsTimer);
        if (m_bRunning) SendParamsToUnit();
    }
    CKuvBasicOle::OnTimer(id);
}

LRESULT CKuvTelemetryReceiverCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVICE_MODE) {
        m_unit.Run(std::int16_t(w));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvTelemetryReceiverCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                    const QString& helpString, std::int32_t parametr,
                                                    std::int32_t parametrType) {
    if (pinNum == 1) {
        m_nOn = parametr;
        if (Sending()) SendReception();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvTelemetryReceiverCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, Address data, std::int32_t count,
                                                     std::int32_t kind) {
    if (pinNum == 4) {
        // The sender's array stays as it is: the limits apply to what is read from it.
        const float* values = data.as<const float>();
        const std::int32_t n = values ? std::clamp(count, 0, kBufferFloats) : 0;
        m_inputText.resize(n);
        for (std::int32_t i = 0; i < n; ++i) {
            const float v = std::isnan(values[i]) ? 0.0f : std::min(values[i], 255.0f);
            m_inputText[i] = char(std::uint8_t(std::int64_t(std::trunc(double(v) + 1.0)) & 0xFF));
        }
        if (m_nDataSource == 1 && m_unit.IsAttached())
            m_unit.SetParamString(P_INPUT_TEXT, fromAnsi(QByteArray(m_inputText.constData())), 0.0);
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

void CKuvTelemetryReceiverCtrl::OnUnitData() {
    if (m_nOn == 0) return;
    std::int32_t count = 0, error = 0;
    if (!ReadUnitState(m_unit, m_pBuffer, kBufferFloats, &count, &error) || error != 0 || count == 0) return;
    SendRefreshData2(2, m_sHelpString, m_pBuffer, count);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTelemetryReceiverCtrl, "KuvTelemetryReceiver", "{9CA8C14D-EB97-499D-A869-5C26C1F2AD64}",
                     "{EAF590C8-5EA9-4CFD-BB9D-A57D82C0382A}", "Kuv.TelemetryReceiver.1", "Приемник телеметрии", 1, 0)
