// Информация об устройстве: a channel name on the input gives the serial number
// and type name of the device the channel comes from. Acquisition-device
// channels carry both in their identifier; a sensor-network channel is looked
// up in the device server's sensor table (by its identifier and the node index
// "(n)" in its name).
#include <ComponentModule.h>
#include <SensorNet.h>

namespace kuv {

using namespace sensornet;

namespace {

// Turns the type byte of an acquisition channel's identifier into a device name. A byte without a
// case gives an empty string, which Handle then sends as an empty type name.
QString acquisitionTypeName(int typeByte) {
    switch (typeByte) {
    case 10: return QStringLiteral("KuvD21");
    case 14: return QStringLiteral("KuvM50-U4/8");
    case 15: return QStringLiteral("KuvM50-U2");
    case 16: return QStringLiteral("KuvD22");
    case 17: return QStringLiteral("KuvD23");
    case 19: return QStringLiteral("KuvD24");
    default: return {};
    }
}

} // namespace

// One pin value drives the whole component: RefreshData passes the text of input 1 to Handle,
// Handle finds the matching channel request, Decode fills the two text members, and Handle sends
// them to outputs 3 and 2.
class CKuvChanInfoCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override {
        SetConnectToServer();
        const QString title = QStringLiteral("Информация об устройстве");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Канал"), QStringLiteral("Канал устройства, по которому требуется узнать информацию"),
                   0.0f, 0.5f, CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false, true);
        AddContact(2, QStringLiteral("Сер. ном."), QStringLiteral("Серийный номер устройства"), 1.0f, 1.0f / 3.0f,
                   CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
        AddContact(3, QStringLiteral("Тип"), QStringLiteral("Название устройства"), 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT,
                   OUT_STRING, VALUE_TEXT, true, true, true);
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) Handle(helpString);
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

private:
    // The text may hold several names separated by ';', but the first one decides the result. Both
    // texts are emptied beforehand and sent in every case, so an unknown channel clears what the
    // outputs showed before.
    void Handle(const QString& text) {
        m_parsed.clear();
        for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_parsed.push_back(SelectedChannel{FindChannelByName(piece), piece});
        m_typeText.clear();
        m_serialText.clear();
        const auto& list = channelSetup().requestedChannels;
        // front() needs a non-empty list, and a text of nothing but separators leaves m_parsed
        // empty.
        if (!m_parsed.empty() && !list.empty()) {
            const SelectedChannel& first = m_parsed.front();
            for (const ChannelRequest& c : list) {
                // Identifier and name must both agree. The request is needed because Decode
                // chooses its branch by the request's sourceKind.
                if (c.id != first.id || c.name != first.name) continue;
                Decode(c);
                break;
            }
        }
        const ValueRecord type = ValueRecord::text(&m_typeText);
        SendRefreshDataU(3, m_sHelpString, &type);
        const ValueRecord serial = ValueRecord::text(&m_serialText);
        SendRefreshDataU(2, m_sHelpString, &serial);
    }

    void Decode(const ChannelRequest& c) {
        switch (c.sourceKind) {
        case 6: case 7: case 8: {
            SensorNetMemory mem;
            // Without the device server's memory both texts stay empty, and Handle still sends
            // them.
            if (!mem.openReadOnly()) return;
            for (int i = 0; i < kSensorRecordCount; ++i) {
                const SensorDeviceRecord r = mem.sensorDevice(i);
                if (r.serialNumber == 0) continue;   // an empty record is no device
                if (!channelOfSensor(c.id, sensorChannelId(r.serialNumber, r.type, 0))) continue;
                // The brackets belong to the search text, so node 1 looks for "(1)" and does not
                // match a name with "(12)". If several records pass all the tests, the serial
                // number of the last one stays.
                if (!c.name.contains(QStringLiteral("(%1)").arg(r.nodeIndex))) continue;
                m_serialText = QString::fromStdString(formatSerial(r.serialNumber));
            }
            mem.close();
            break;
        }
        case 0: case 1: case 4: case 5:
            // The upper 16 bits are the serial number and bits 8 to 15 the type: 0x04D20E00 gives
            // serial 1234 and type byte 14, "KuvM50-U4/8".
            m_serialText = QString::number(c.id >> 16);
            // The unsigned subtraction checks both bounds at once: a low word under 2560 wraps to
            // a huge value and fails. What passes is 2560 to 5119, that is type bytes 10 to 19.
            if (std::uint32_t(c.id & 0xFFFF) - 2560u < 2560u) m_typeText = acquisitionTypeName((c.id >> 8) & 0xFF);
            break;
        default: break;
        }
    }

    std::vector<SelectedChannel> m_parsed;
    QString m_typeText, m_serialText;
};

// The component adds no properties of its own, so its list is empty and the base class table is
// given as the parent.
const DispatchTable& CKuvChanInfoCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvChanInfo"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvChanInfoCtrl, "KuvChanInfo", "{4893E3E7-9009-40D7-B24D-06E25F205EB9}", "{831C6E38-FFCC-4E2F-AAD6-1BE8E6475B01}", "Kuv.ChanInfo.1", "Информация об устройстве", 1, 0)
