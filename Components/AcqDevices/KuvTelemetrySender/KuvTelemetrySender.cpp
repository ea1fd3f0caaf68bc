// Посылка телеметрии: the front end of the measuring program's unit
// "TelemetrySender", which sends telemetry packets over up to ten serial
// channels. The component keeps the general settings and ten channel records,
// sends them at run start and on every change while running (each change
// followed by the apply parameter), and takes the synchronisation channel, the
// mode and the sending switch from its three inputs.
#include <ComponentModule.h>
#include <Units.h>

#include <kuv/numbers.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kuv {

namespace {

constexpr char kUnitName[] = "TelemetrySender";
constexpr int kUnitId = 1001;
constexpr std::int32_t kChannels = 10;
enum : std::int32_t {
    P_COUNT = 0, P_FREQUENCY = 1, P_FILE = 2, P_MODE = 3, P_EXTERNAL = 4, P_SYNC_CHANNEL = 5, P_LEVEL = 6, P_FRONT = 7,
    P_APPLY = 8, P_CHANNEL = 10, P_LEADING = 11, P_BAUD = 12, P_PARITY = 13, P_BYTESIZE = 14, P_STOPBITS = 15,
    P_FLAG = 16, P_DELAY = 17, P_INNER_DELAY = 18, P_INNER_PLACE = 19, P_ON = 255, P_OFF = 127
};

struct TelemetryChannel {
    std::int32_t leading = 0;
    std::int32_t baud = 2400;
    std::int32_t parity = 0;
    std::int32_t byteSize = 8;
    std::int32_t stopBits = 0;
    std::uint8_t flag = 0;
    float delay = 0;
    float innerDelay = 0;
    std::int32_t innerPlace = 0;
};

// One field as "%d" / "%f" read it: the value changes only when the text starts with a number.
void ReadField(const QByteArray& field, std::int32_t& out) {
    long long v = 0;
    if (cScanNumber(field, &v)) out = std::int32_t(v);
}
void ReadField(const QByteArray& field, float& out) { cScanNumber(field, &out); }

} // namespace

class CKuvTelemetrySenderCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x10000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange&) override {}
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- properties ----
    std::int32_t GetChannelQuantity() const { return m_nCount; }
    void SetChannelQuantity(std::int32_t v);
    QString GetFileName() const { return m_sFile; }
    void SetFileName(const QString& t) {
        m_sFile = t;
        if (m_bRunning) {
            m_unit.SetParamString(P_FILE, t, 0.0);
            Apply();
        }
        SetModifiedFlag();
    }
    float GetFollowFrequency() const { return m_fFrequency; }
    void SetFollowFrequency(float v) { SetAndApply(m_fFrequency, v, P_FREQUENCY); }
    bool GetExternalSynchronization() const { return m_nExternal != 0; }
    void SetExternalSynchronization(bool v) { SetAndApply(m_nExternal, v ? 1 : 0, P_EXTERNAL); }
    float GetSynchroLevel() const { return m_fLevel; }
    void SetSynchroLevel(float v) { SetAndApply(m_fLevel, v, P_LEVEL); }
    QString GetSynchroFront() {
        if (m_nFront != 0 && m_nFront != 1) m_nFront = 0;
        return m_nFront == 0 ? QStringLiteral("Up") : QStringLiteral("Down");
    }
    void SetSynchroFront(const QString& t) {
        SetAndApply(m_nFront, t == QLatin1String("Down") && t != QLatin1String("Up") ? 1 : 0, P_FRONT);
    }
    QString GetParameters() const;
    void SetParameters(const QString& text);

    // ---- channel methods ----
    void SetBaudRate(std::int32_t c, std::int32_t v) { SetChannel(c, &TelemetryChannel::baud, v, P_BAUD); }
    void SetParity(std::int32_t c, std::int32_t v) { SetChannel(c, &TelemetryChannel::parity, v, P_PARITY); }
    void SetByteSize(std::int32_t c, std::int32_t v) { SetChannel(c, &TelemetryChannel::byteSize, v, P_BYTESIZE); }
    void SetStopBits(std::int32_t c, std::int32_t v) { SetChannel(c, &TelemetryChannel::stopBits, v, P_STOPBITS); }
    void SetTimeDelay(std::int32_t c, float v) { SetChannel(c, &TelemetryChannel::delay, v, P_DELAY); }
    void SetInternalTimeDelay(std::int32_t c, float v) { SetChannel(c, &TelemetryChannel::innerDelay, v, P_INNER_DELAY); }
    void SetInternalDelayPlace(std::int32_t c, std::int32_t v) {
        SetChannel(c, &TelemetryChannel::innerPlace, v, P_INNER_PLACE);
    }

private:
    void Apply() { m_unit.SetParam(P_APPLY, 0.0); }
    template <class T>
    void SetAndApply(T& member, T v, std::int32_t param) {
        member = v;
        if (m_bRunning) {
            m_unit.SetParam(param, double(v));
            Apply();
        }
        SetModifiedFlag();
    }
    // Channels outside the ten records are ignored.
    template <class T>
    void SetChannel(std::int32_t c, T TelemetryChannel::*field, T v, std::int32_t param) {
        if (c < 0 || c >= kChannels) return;
        m_channels[c].*field = v;
        if (m_bRunning) {
            m_unit.SetParam(P_CHANNEL, c);
            m_unit.SetParam(param, double(v));
            Apply();
        }
    }
    void SendGeneral();
    void SendChannels();

    CDUnit m_unit;
    std::int32_t m_nCount = 1;
    QString m_sFile;
    float m_fFrequency = 1.0f;
    std::int32_t m_nMode = 0;
    std::int32_t m_nExternal = 0;
    std::int32_t m_nSyncChannel = 0;
    std::int32_t m_nFront = 0;
    float m_fLevel = 0.0f;
    std::int32_t m_nSending = 0;
    TelemetryChannel m_channels[kChannels];
};

const DispatchTable& CKuvTelemetrySenderCtrl::staticDispatchTable() {
    using C = CKuvTelemetrySenderCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTelemetrySender"), {
        property<&C::GetChannelQuantity, &C::SetChannelQuantity>(1, "ChannelQuantity").help("Количество каналов телеметрии"),
        property<&C::GetFileName, &C::SetFileName>(2, "FileName").help("Имя файла телеметрической информации"),
        property<&C::GetFollowFrequency, &C::SetFollowFrequency>(3, "FollowFrequency")
            .help("Частота следования пакетов данных"),
        property<&C::GetExternalSynchronization, &C::SetExternalSynchronization>(4, "ExternalSynchronization")
            .help("Внешняя синхронизация"),
        property<&C::GetSynchroLevel, &C::SetSynchroLevel>(5, "SynchroLevel").help("Уровень синхронизации, ед. изм."),
        property<&C::GetSynchroFront, &C::SetSynchroFront>(6, "SynchroFront").help("Фронт синхронизации:Up;Down;"),
        property<&C::GetParameters, &C::SetParameters>(7, "Parameters").help("Параметры телеметрических каналов"),
        method<&C::SetBaudRate>(8, "SetBaudRate").params({"nChannel", "nBaudRate"})
            .help("Установка скорости обмена по каналу телеметрии, бит/с"),
        method<&C::SetParity>(9, "SetParity").params({"nChannel", "nParity"})
            .help("Установка контроля четности по каналу телеметрии"),
        method<&C::SetByteSize>(10, "SetByteSize").params({"nChannel", "nByteSize"})
            .help("Установка размера байта данных при передаче, бит"),
        method<&C::SetStopBits>(11, "SetStopBits").params({"nChannel", "nStopBits"}).help("Установка стоповых битов"),
        method<&C::SetTimeDelay>(12, "SetTimeDelay").params({"nChannel", "fTimeDelay"})
            .help("Время задержки отправки пакета данных, мс"),
        method<&C::SetInternalTimeDelay>(13, "SetInternalTimeDelay").params({"nChannel", "fTimeDelay"})
            .help("Временная задержка передачи данных внутра пакета, мс"),
        method<&C::SetInternalDelayPlace>(14, "SetInternalDelayPlace").params({"nChannel", "nPlace"})
            .help("Номер байта осуществления внутренней задежки передачи внутри пакета"),
    });
    return t;
}

int CKuvTelemetrySenderCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Посылка телеметрии");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Канал для внешней синхронизации"), 0.0f, 0.25f,
               CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Режим"), QStringLiteral("Текущий режим"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение посылки телеметрии"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    m_unit.Create(hwnd(), kUnitId);
    return 0;
}

void CKuvTelemetrySenderCtrl::OnClose() {
    if (m_unit.isWindow()) m_unit.DestroyWindow();
    CKuvBasicOle::OnClose();
}

void CKuvTelemetrySenderCtrl::SetChannelQuantity(std::int32_t v) {
    // The table holds ten channels: a larger count sends ten.
    m_nCount = v;
    if (m_bRunning) {
        m_unit.SetParam(P_COUNT, v);
        Apply();
        SendChannels();
    }
    SetModifiedFlag();
}

void CKuvTelemetrySenderCtrl::SendGeneral() {
    m_unit.SetParam(P_COUNT, m_nCount);
    m_unit.SetParam(P_FREQUENCY, m_fFrequency);
    m_unit.SetParamString(P_FILE, m_sFile, 0.0);
    m_unit.SetParam(P_MODE, m_nMode);
    m_unit.SetParam(P_EXTERNAL, m_nExternal);
    m_unit.SetParam(P_SYNC_CHANNEL, m_nSyncChannel);
    m_unit.SetParam(P_LEVEL, m_fLevel);
    m_unit.SetParam(P_FRONT, m_nFront);
    Apply();
}

void CKuvTelemetrySenderCtrl::SendChannels() {
    const std::int32_t n = std::clamp(m_nCount, 0, kChannels);
    for (std::int32_t c = 0; c < n; ++c) {
        const TelemetryChannel& ch = m_channels[c];
        m_unit.SetParam(P_CHANNEL, c);
        m_unit.SetParam(P_LEADING, ch.leading);
        m_unit.SetParam(P_BAUD, ch.baud);
        m_unit.SetParam(P_PARITY, ch.parity);
        m_unit.SetParam(P_BYTESIZE, ch.byteSize);
        m_unit.SetParam(P_STOPBITS, ch.stopBits);
        m_unit.SetParam(P_FLAG, ch.flag);
        m_unit.SetParam(P_DELAY, ch.delay);
        m_unit.SetParam(P_INNER_DELAY, ch.innerDelay);
        m_unit.SetParam(P_INNER_PLACE, ch.innerPlace);
        Apply();
    }
}

QString CKuvTelemetrySenderCtrl::GetParameters() const {
    QString out;
    for (const TelemetryChannel& c : m_channels)
        out += QString::asprintf("%d\t%d\t%d\t%d\t%d\t%d\t%f\t%f\t%d\n", c.leading, c.baud, c.parity, c.byteSize,
                                 c.stopBits, int(c.flag), double(c.delay), double(c.innerDelay), c.innerPlace);
    return out;
}

void CKuvTelemetrySenderCtrl::SetParameters(const QString& text) {
    std::int32_t channel = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) continue;
        // Lines past the tenth have no record.
        if (channel >= kChannels) break;
        TelemetryChannel& c = m_channels[channel++];
        std::int32_t field = 0;
        for (const QString& f : line.split(QLatin1Char('\t'))) {
            if (f.isEmpty()) continue;
            const QByteArray b = f.toLatin1();
            switch (field++) {
            case 0: ReadField(b, c.leading); break;
            case 1: ReadField(b, c.baud); break;
            case 2: ReadField(b, c.parity); break;
            case 3: ReadField(b, c.byteSize); break;
            case 4: ReadField(b, c.stopBits); break;
            case 5: {
                std::int32_t flag = c.flag;
                ReadField(b, flag);
                c.flag = flag != 0 ? 1 : 0;
                break;
            }
            case 6: ReadField(b, c.delay); break;
            case 7: ReadField(b, c.innerDelay); break;
            case 8: ReadField(b, c.innerPlace); break;
            default: break;
            }
        }
    }
    if (m_bRunning) SendChannels();
}

LRESULT CKuvTelemetrySenderCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) {
        m_unit.Attach(QString::fromLatin1(kUnitName));
        SendGeneral();
        SendChannels();
    } else {
        m_unit.Detach();
    }
    return 0;
}

LRESULT CKuvTelemetrySenderCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_SERVICE_MODE) {
        m_unit.Run(std::int16_t(w));
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

std::int32_t CKuvTelemetrySenderCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, std::int32_t parametr,
                                                  std::int32_t parametrType) {
    switch (pinNum) {
    case 1: {
        SelectChannelsByName(helpString, 0);
        const std::vector<SelectedChannel>& resolved = selectedChannels();
        if (resolved.empty()) {
            m_nSyncChannel = 0;
            break;
        }
        const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].id == resolved.front().id) {
                m_nSyncChannel = std::int32_t(i);
                if (m_bRunning) {
                    m_unit.SetParam(P_SYNC_CHANNEL, m_nSyncChannel);
                    Apply();
                }
            }
        break;
    }
    case 2: {
        m_nMode = x86Trunc(bitsFloat(parametr));
        if (m_bRunning) {
            m_unit.SetParam(P_MODE, m_nMode);
            Apply();
        }
        break;
    }
    case 3:
        m_nSending = parametr != 0 ? 1 : 0;
        if (m_bRunning) m_unit.SetParam(m_nSending ? P_ON : P_OFF, 0.0);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTelemetrySenderCtrl, "KuvTelemetrySender", "{691CB72B-90DB-4D6F-954B-F6E9E2819D37}",
                     "{8CF2F7F1-4081-458A-8BA5-D076B950A4D4}", "Kuv.TelemetrySender.1", "Посылка телеметрии", 1, 0)
