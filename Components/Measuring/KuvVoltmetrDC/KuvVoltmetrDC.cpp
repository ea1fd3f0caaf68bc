// Вольтметр постоянного тока: the front-end of the host's DC-voltmeter program,
// as the AC voltmeter without measure type and scale.
#include <ComponentModule.h>
#include <MeterCommon.h>

namespace kuv {

class CKuvVoltmetrDCCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    enum : DISPID { EV_NEW = 165, EV_AVERAGE = 166, EV_CHANNEL = 167 };

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetAverageTime() { return meter::AverageText(m_nAverage, m_sSeconds); }
    void SetAverageTime(const QString& text) {
        m_nAverage = meter::AverageIndex(text);
        fireEvent(EV_AVERAGE, std::int32_t(hwnd()), m_nIndex, m_nAverage);
    }
    bool GetActivate() const { return m_bActive != 0; }
    void SetActivate(bool v) {
        m_bActive = v ? -1 : 0;
        SetModifiedFlag();
    }
    std::int32_t MultiVDCData(Address data);

private:
    std::int16_t m_bActive = -1;
    std::int32_t m_nAverage = 0;
    std::int32_t m_nChannel = 0;
    QString m_sChannelName;
    QString m_sSeconds = QStringLiteral("сек");
    ValueRecord m_last = meter::UnsentRecord();
    std::int32_t m_nIndex = 0;
};

namespace {
std::int32_t g_voltmeterCount = 0;   // DC voltmeters made in this module; never goes down
}

const DispatchTable& CKuvVoltmetrDCCtrl::staticDispatchTable() {
    using C = CKuvVoltmetrDCCtrl;
    static const DispatchTable t(
        &CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVoltmetrDC"),
        {
            property<&C::GetAverageTime, &C::SetAverageTime>(1, QStringLiteral("AverageTime"))
                .help(QStringLiteral("Усреднение:0.1 сек;1 сек;10 сек;")),
            property<&C::GetActivate, &C::SetActivate>(3, QStringLiteral("Activate"))
                .help(QStringLiteral("Состояние работы")),
            method<&C::MultiVDCData>(4, QStringLiteral("MultiVDCData")),
        },
        {
            event(EV_NEW, QStringLiteral("NewVoltmeter"), {VT_I4, VT_I4})
                .params({QStringLiteral("currNum"), QStringLiteral("handle")}),
            event(EV_AVERAGE, QStringLiteral("VoltmeterDCAverageTime"), {VT_I4, VT_I4, VT_I4})
                .params({QStringLiteral("handle"), QStringLiteral("vdcPos"), QStringLiteral("numID")}),
            event(EV_CHANNEL, QStringLiteral("VoltmeterDCFluxChanNum"), {VT_I4, VT_I4, VT_I4})
                .params({QStringLiteral("handle"), QStringLiteral("vdcPos"), QStringLiteral("param")}),
        });
    return t;
}

int CKuvVoltmetrDCCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Вольтметр постоянного тока");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("ID сигнального канала"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение вольтметра"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Число(Yn)"), QStringLiteral("Выходные значения вольтметра"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    fireEvent(EV_NEW, std::int32_t(hwnd()), g_voltmeterCount);
    m_nIndex = g_voltmeterCount++;
    m_sSeconds = LoadTranslatedString(3);
    return 0;
}

void CKuvVoltmetrDCCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Состояние"), m_bActive, std::optional<std::int16_t>(-1));
    px.exchange(QStringLiteral("Усреднение"), m_nAverage, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Канал"), m_nChannel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя канала"), m_sChannelName, std::optional<QString>(QString()));
}

std::int32_t CKuvVoltmetrDCCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        const meter::ChannelChoice choice = meter::ChooseChannel(*this, helpString);
        if (choice.kind == meter::ChannelChoice::Empty) {
            m_sChannelName.clear();
            SendFloat(3, 0.0f);
        } else if (choice.kind == meter::ChannelChoice::Found) {
            m_nChannel = choice.channel.position;
            m_sChannelName = choice.channel.name;
            fireEvent(EV_CHANNEL, std::int32_t(hwnd()), m_nIndex, m_nChannel);
        }
    } else if (pinNum == 2) {
        m_bActive = parametr != 0 ? -1 : 0;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvVoltmetrDCCtrl::MultiVDCData(Address data) {
    if (!m_bActive || m_sChannelName.isEmpty()) return 0;
    if (const auto m = meter::ReadMeasurement(data)) meter::SendMeasurement(*this, 3, *m, m_last);
    return 0;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvVoltmetrDC"), "{0A60F994-DC99-4B8D-A36A-B79BACF22C0C}",
        kuv::componentClass<kuv::CKuvVoltmetrDCCtrl>("{80CE4B1E-7A75-45F0-B9F0-123717CDB501}",
                                                     QStringLiteral("Kuv.VoltmetrDC.1"),
                                                     QStringLiteral("Вольтметр постоянного тока"), 1, 0,
                                                     QStringLiteral("KuvVoltmetrDC")),
        {{3, QStringLiteral("сек")}});
    return def;
}
