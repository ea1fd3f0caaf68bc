// Вольтметр постоянного тока: the front-end of the host's DC-voltmeter program,
// as the AC voltmeter without measure type and scale.
#include <ComponentModule.h>
#include <MeterCommon.h>

namespace kuv {

// Averaging is the one setting added here; channel, on/off and the checks on a result come from
// the base. The contacts and the window are made by the base's CreateVoltmeter.
class CKuvVoltmetrDCCtrl final : public meter::CKuvVoltmeterBase {
    KUV_DECLARE_DISPATCH()
public:
    enum : DISPID { EV_NEW = 165, EV_AVERAGE = 166, EV_CHANNEL = 167 };

    // The base keeps this id and fires it when contact 1 brings a channel that is found in the
    // list.
    CKuvVoltmetrDCCtrl() : CKuvVoltmeterBase(EV_CHANNEL) {}
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;

    void SetAverageTime(const QString& text) {
        // The index is stored before the event goes out, so a host that reads the property while
        // handling it sees the new value. "10 сек" is sent as 2, and an unknown text as 0.
        m_nAverage = meter::AverageIndex(text);
        fireEvent(EV_AVERAGE, std::int32_t(hwnd()), m_nIndex, m_nAverage);
    }
    // Held back while the block is off or has no channel name; the return value is 0 in those
    // cases too.
    std::int32_t MultiVDCData(Address data) { return TakeMeasurement(data); }
};

namespace {
// The unnamed namespace keeps this counter apart from the one of the same name in the AC
// voltmeter. CreateVoltmeter takes it by reference: the first block gets 0, the second 1, and
// closing a block does not free its number.
std::int32_t g_voltmeterCount = 0;   // DC voltmeters made in this module; never goes down
}

const DispatchTable& CKuvVoltmetrDCCtrl::staticDispatchTable() {
    using C = CKuvVoltmetrDCCtrl;
    // The ids are what automation clients call by, so an existing entry must keep its number; 2 is
    // simply not used here.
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
    // Passes on -1 when the window failed, and the counter has not moved in that case. No further
    // texts are needed, since the base loads the seconds word.
    return CreateVoltmeter(QStringLiteral("Вольтметр постоянного тока"), EV_NEW, g_voltmeterCount);
}

void CKuvVoltmetrDCCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // -1 is the automation form of true, so a block without a stored state starts switched on.
    px.exchange(QStringLiteral("Состояние"), m_bActive, std::optional<std::int16_t>(-1));
    px.exchange(QStringLiteral("Усреднение"), m_nAverage, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Канал"), m_nChannel, std::optional<std::int32_t>(0));
    // The name is kept beside the position because an empty name is what marks a block without a
    // channel.
    px.exchange(QStringLiteral("Имя канала"), m_sChannelName, std::optional<QString>(QString()));
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // The definition is made on the first call and kept for the life of the module. String 3 is
    // the seconds word that CreateVoltmeter asks for by that number.
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvVoltmetrDC"), "{0A60F994-DC99-4B8D-A36A-B79BACF22C0C}",
        kuv::componentClass<kuv::CKuvVoltmetrDCCtrl>("{80CE4B1E-7A75-45F0-B9F0-123717CDB501}",
                                                     QStringLiteral("Kuv.VoltmetrDC.1"),
                                                     QStringLiteral("Вольтметр постоянного тока"), 1, 0,
                                                     QStringLiteral("KuvVoltmetrDC")),
        {{3, QStringLiteral("сек")}});
    return def;
}
