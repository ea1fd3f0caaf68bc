// Синхронизация по GPS: the data of a GPS receiver in a project. The component
// registers with the host and names the receiver's port, the port the data go
// on to and the NMEA baud rate; while a project runs the host hands it every
// GPS record of its input port, and the time (as text and date), position,
// altitude, satellites and speed go out on its seven contacts.
#include <ComponentModule.h>
#include <GpsRecord.h>

#include <kuv/protocol.h>

#include <cstring>

namespace kuv {

namespace {

enum : DISPID { EV_REGISTER = 179, EV_INPUT_PORT = 180, EV_OUTPUT_PORT = 181, EV_BAUD_RATE = 182 };

// Instances in creation order, design and operate views alike.
std::int32_t g_instances = 0;

} // namespace

class CKuvGPSCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        return 0;
    }

    QString GetInputPort() const { return m_sInputPort; }
    void SetInputPort(const QString& s) {
        m_sInputPort = s;
        fireEvent(EV_INPUT_PORT, std::int32_t(hwnd()), m_nIndex, s);
        SetModifiedFlag();
    }
    QString GetOutputPort() const { return m_sOutputPort; }
    void SetOutputPort(const QString& s) {
        m_sOutputPort = s;
        fireEvent(EV_OUTPUT_PORT, std::int32_t(hwnd()), m_nIndex, s);
        SetModifiedFlag();
    }
    QString GetBaudRate() const { return QString::number(m_nBaudRate); }
    void SetBaudRate(const QString& s);
    std::int32_t MultiSynchronizationData(Address record);

private:
    std::int32_t m_nIndex = -1;
    QString m_sInputPort;
    QString m_sOutputPort = QStringLiteral("Нет");
    std::int32_t m_nBaudRate = 9600;
    GpsRecord m_last{};
    QString m_sNone;
};

const DispatchTable& CKuvGPSCtrl::staticDispatchTable() {
    using C = CKuvGPSCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGPS"), {
        property<&C::GetInputPort, &C::SetInputPort>(1, "InputPort")
            .help("Последовательный порт для обмена с GPS-приемником"),
        property<&C::GetOutputPort, &C::SetOutputPort>(2, "OutputPort").help("Последовательный порт для вывода данных GPS"),
        property<&C::GetBaudRate, &C::SetBaudRate>(3, "BaudRate")
            .help("Скорость приема данных NMEA потока, бит/с:57600;38400;19200;9600;4800;"),
        method<&C::MultiSynchronizationData>(4, "MultiSynchronizationData").params({"record"}),
    }, {
        event(EV_REGISTER, QStringLiteral("SynchroRegister"), {VT_I4, VT_I4}),
        event(EV_INPUT_PORT, QStringLiteral("SynchroSetInputPort"), {VT_I4, VT_I4, VT_BSTR}),
        event(EV_OUTPUT_PORT, QStringLiteral("SynchroSetOutputPort"), {VT_I4, VT_I4, VT_BSTR}),
        event(EV_BAUD_RATE, QStringLiteral("SynchroSetBaudRate"), {VT_I4, VT_I4, VT_I4}),
    });
    return t;
}

int CKuvGPSCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Синхронизация устройств");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        const char* name;
        const char* description;
        std::int32_t type, kind;
    };
    const Pin pins[] = {
        {"Время", "Время по GPS", OUT_STRING, VALUE_TEXT},
        {"Время", "Время по GPS", OUT_DOUBLE, VT_KUV_DOUBLE},
        {"Широта", "Широта расположения устройства, град.", OUT_SIGNAL, VALUE_FLOAT},
        {"Долгота", "Долгота расположения устройства, град.", OUT_SIGNAL, VALUE_FLOAT},
        {"Высота", "Высота расположения устройства, м", OUT_SIGNAL, VALUE_FLOAT},
        {"Спутники", "Количество спутников, по которым осуществляется работа", OUT_SIGNAL, VALUE_FLOAT},
        {"Скорость", "Скорость устройства, км/ч", OUT_SIGNAL, VALUE_FLOAT},
    };
    std::int32_t n = 0;
    for (const Pin& p : pins) {
        ++n;
        AddContact(n, QString::fromUtf8(p.name), QString::fromUtf8(p.description), 1.0f, 0.125f * float(n),
                   CONTACT_OUTPUT, p.type, p.kind, true, true, true);
    }
    AddPropertyManagerContact();
    m_sNone = Translate(QStringLiteral("Нет"));
    m_sOutputPort = m_sNone;
    m_nIndex = g_instances++;
    fireEvent(EV_REGISTER, std::int32_t(hwnd()), m_nIndex);
    return 0;
}

void CKuvGPSCtrl::SetBaudRate(const QString& s) {
    // A text without a number keeps the rate; the host still hears it.
    bool ok = false;
    const long v = s.trimmed().section(QLatin1Char(' '), 0, 0).toLong(&ok);
    if (ok && v >= INT32_MIN && v <= INT32_MAX) m_nBaudRate = std::int32_t(v);
    fireEvent(EV_BAUD_RATE, std::int32_t(hwnd()), m_nIndex, m_nBaudRate);
    SetModifiedFlag();
}

std::int32_t CKuvGPSCtrl::MultiSynchronizationData(Address record) {
    const auto* p = record.as<const GpsRecord>();
    if (!p) return 0;
    std::memcpy(&m_last, p, sizeof m_last);
    const GpsReading g = ReadGpsRecord(m_last);
    // A time without a local-time form sends nothing on the time contacts.
    if (g.hasTime) {
        ValueRecord r = ValueRecord::text(&g.timeText);
        SendRefreshDataU(1, m_sHelpString, &r);
        SendRefreshData5(2, m_sHelpString, VT_KUV_DOUBLE, g.date);
    }
    SendFloat(3, g.latitude);
    SendFloat(4, g.longitude);
    SendFloat(5, g.altitude);
    SendFloat(6, g.satellites);
    SendFloat(7, g.speed);
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvGPSCtrl, "KuvGPS", "{A668FF8F-A076-4342-A3BE-A33FB80394AB}",
                     "{E72A8BD8-C4AD-48D2-AE97-9356961E0090}", "Kuv.GPS.1", "Синхронизация по GPS", 1, 0)
