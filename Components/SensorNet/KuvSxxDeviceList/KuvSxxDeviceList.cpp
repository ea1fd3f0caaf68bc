// Список устройств KuvSxx: the sensors of one device type that the device
// server lists in "MyDataS00", with their data-server channels from the host's
// channel list. Contact 1 gets the channel names, contact 2 the serial numbers
// ("%I64x;"), as text records, at run start, after each channel-list push and
// when the type changes while running. No thread, no drawing.
#include <ComponentModule.h>
#include <SensorNet.h>

#include <kuv/protocol.h>

#include <map>
#include <set>

namespace kuv {

using namespace sensornet;

class CKuvSxxDeviceListCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvSxxDeviceListCtrl();

    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;

    QString GetDeviceType() const { return m_types.count(m_type) ? m_types.at(m_type) : QString(); }
    void SetDeviceType(const QString& text);

    // Tests: the selected code.
    std::int32_t typeCode() const { return m_type; }

private:
    void BuildAndSend();

    SensorNetMemory m_memory;
    std::int32_t m_type = 3;
    std::map<std::int32_t, QString> m_types;   // codes 3-75: short names
    QString m_channelsText, m_serialsText;
    ValueRecord m_channelsRecord, m_serialsRecord;
};

const DispatchTable& CKuvSxxDeviceListCtrl::staticDispatchTable() {
    using C = CKuvSxxDeviceListCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSxxDeviceList"), {
        property<&C::GetDeviceType, &C::SetDeviceType>(1, "DeviceType").help("Тип устройства"),
    });
    return t;
}

CKuvSxxDeviceListCtrl::CKuvSxxDeviceListCtrl() {
    // A server that is not running yet leaves the component without the mapping;
    // the lists try again whenever they are built.
    m_memory.open();
    for (int code = 3; code <= kMaxSensorType; ++code)
        m_types[code] = QString::fromStdString(sensorShortName(code));
    m_channelsRecord = ValueRecord::text(&m_channelsText);
    m_serialsRecord = ValueRecord::text(&m_serialsText);
}

int CKuvSxxDeviceListCtrl::OnCreateComponent() {
    SetConnectToServer();   // the host pushes its channel list
    const QString title = QStringLiteral("Список устройств KuvSxx");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Каналы устройств"), QStringLiteral("Каналы устройств KuvSxx"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, false, true);
    AddContact(2, QStringLiteral("Устройства"), QStringLiteral("Список серийных номеров устройств KuvSxx"), 1.0f,
               2.0f / 3.0f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, false, true);
    return 0;
}

LRESULT CKuvSxxDeviceListCtrl::OnRunMode(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) BuildAndSend();
    return r;
}

void CKuvSxxDeviceListCtrl::OnTimer(std::uintptr_t id) {
    CKuvBasicOle::OnTimer(id);
    if (id == IDT_KUV_CHANNELS) BuildAndSend();
}

void CKuvSxxDeviceListCtrl::SetDeviceType(const QString& text) {
    QString t = text;
    if (const qsizetype blank = t.indexOf(QLatin1Char(' ')); blank >= 0) t = t.mid(blank + 1);
    t = t.toUpper();
    if (const qsizetype kuv = t.indexOf(QStringLiteral("KUV")); kuv >= 0) t = t.mid(kuv + 3);
    t.remove(QLatin1Char('-'));
    std::int32_t code = 3;
    for (const auto& [c, name] : m_types)
        if (name == t) {
            code = c;
            break;
        }
    if (code != m_type) {
        m_type = code;
        if (m_bRunning) BuildAndSend();
    }
    SetModifiedFlag();
}

void CKuvSxxDeviceListCtrl::BuildAndSend() {
    m_channelsText.clear();
    m_serialsText.clear();
    if (!m_memory.isOpen()) m_memory.open();
    if (m_memory.isOpen()) {
        std::set<std::uint64_t> handled;
        for (int i = 0; i < kSensorRecordCount; ++i) {
            const SensorDeviceRecord rec = m_memory.sensorDevice(i);
            if (rec.type != m_type || !handled.insert(rec.serialNumber).second) continue;
            const std::int32_t base = sensorChannelId(rec.serialNumber, m_type, 0);
            bool listed = false;
            for (const ChannelRequest& ch : channelSetup().requestedChannels) {
                if (ch.sourceKind < 6 || ch.sourceKind > 8 || !channelOfSensor(ch.id, base)) continue;
                m_channelsText += ch.name + QLatin1Char(';');
                if (!listed) m_serialsText += QString::fromStdString(formatSerial(rec.serialNumber)) + QLatin1Char(';');
                listed = true;
            }
        }
    }
    SendRefreshDataU(1, m_sHelpString, &m_channelsRecord);
    SendRefreshDataU(2, m_sHelpString, &m_serialsRecord);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSxxDeviceListCtrl, "KuvSxxDeviceList", "{462BE6FA-6F54-4607-8216-042051619E20}",
                     "{DEB16964-467B-4C7D-AC6F-C3A946242FC0}", "Kuv.SxxDeviceList.1", "Список устройств KuvSxx", 1, 0)
