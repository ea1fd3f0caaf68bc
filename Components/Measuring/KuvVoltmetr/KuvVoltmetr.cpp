// Вольтметр переменного тока: the front-end of the host's AC-voltmeter program.
// It announces itself and each setting to the host by events and puts every
// result the host hands back on contact 3, as a float and then as a
// time-stamped record, while it is on and has a channel.
#include <ComponentModule.h>
#include <MeterCommon.h>

namespace kuv {

// A setting travels to the host as an event with the window, this block's m_nIndex and the new
// index. The result comes the other way, as a host call to MultiVoltmeterACData. The base handles
// the contacts and the on/off state, and this class adds the measure type and the scale.
class CKuvVoltmetrCtrl final : public meter::CKuvVoltmeterBase {
    KUV_DECLARE_DISPATCH()
public:
    // The same constants are used for firing and for the event table below, so both stay in step.
    // EV_NEW and EV_CHANNEL are handed to the base, which fires them without knowing which
    // voltmeter it serves.
    enum : DISPID { EV_NEW = 173, EV_AVERAGE = 174, EV_CHANNEL = 175, EV_MEASURE = 176, EV_SCALE = 177 };

    CKuvVoltmetrCtrl() : CKuvVoltmeterBase(EV_CHANNEL) {}
    int OnCreateComponent() override;
    void ExchangeOwnProperties(PropExchange& px) override;

    void SetAverageTime(const QString& text) {
        // This is the meter:: version, where an unknown text gives 0 (0.1 s); the function of the
        // same name for unit meters falls back to 1.
        m_nAverage = meter::AverageIndex(text);
        fireEvent(EV_AVERAGE, std::int32_t(hwnd()), m_nIndex, m_nAverage);
        SetModifiedFlag();
    }
    QString GetMeasureType() {
        // The stored index may come from a saved project, so it is brought into range before it
        // indexes the array of three: 7 becomes 0 and reads as the first text. The correction
        // stays in the member, hence no const.
        if (m_nMeasure < 0 || m_nMeasure > 2) m_nMeasure = 0;
        return m_sMeasure[m_nMeasure];
    }
    void SetMeasureType(const QString& text) {
        // Compares the whole text with the texts now loaded, so the caller must use the same
        // language as GetMeasureType returns. With the built-in texts "Пик" gives 1; an unknown
        // text gives 0.
        m_nMeasure = meter::ChoiceIndex(text, {m_sMeasure[0], m_sMeasure[1], m_sMeasure[2]}, 0);
        fireEvent(EV_MEASURE, std::int32_t(hwnd()), m_nIndex, m_nMeasure);
        SetModifiedFlag();
    }
    QString GetScale() {
        // Just 1 selects the second text; any other stored number is reset to 0.
        if (m_nScale != 1) m_nScale = 0;
        return m_sScale[m_nScale];
    }
    void SetScale(const QString& text) {
        // Exact comparison with the second text alone, so an unknown or differently written text
        // selects 0, the first scale.
        m_nScale = text == m_sScale[1] ? 1 : 0;
        fireEvent(EV_SCALE, std::int32_t(hwnd()), m_nIndex, m_nScale);
        SetModifiedFlag();
    }
    // The address must point to a 16-byte record or be null. The host gets 0 back whether or not
    // the result was passed on.
    std::int32_t MultiVoltmeterACData(Address data) { return TakeMeasurement(data); }

private:
    std::int32_t m_nMeasure = 0;
    std::int32_t m_nScale = 0;
    // These texts serve until OnCreateComponent replaces them with the translated ones. Their
    // order defines the index that is saved and sent to the host, so reordering them would change
    // the meaning of existing projects.
    QString m_sMeasure[3] = {QStringLiteral("СКЗ"), QStringLiteral("Пик"), QStringLiteral("Амплитуда")};
    QString m_sScale[2] = {QStringLiteral("Линейный"), QStringLiteral("Децибельный")};
};

namespace {
std::int32_t g_voltmeterCount = 0;   // AC voltmeters made in this module; never goes down
}

const DispatchTable& CKuvVoltmetrCtrl::staticDispatchTable() {
    using C = CKuvVoltmetrCtrl;
    static const DispatchTable t(
        &CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVoltmetr"),
        {
            property<&C::GetAverageTime, &C::SetAverageTime>(1, QStringLiteral("AverageTime"))
                .help(QStringLiteral("Усреднение:0.1 сек;1 сек;10 сек;")),
            property<&C::GetMeasureType, &C::SetMeasureType>(2, QStringLiteral("MeasureType"))
                .help(QStringLiteral("Тип измерения:СКЗ;Пик;Амплитуда;")),
            property<&C::GetActivate, &C::SetActivate>(3, QStringLiteral("Activate"))
                .help(QStringLiteral("Состояние работы")),
            property<&C::GetScale, &C::SetScale>(4, QStringLiteral("Scale"))
                .help(QStringLiteral("Масштаб считывания данных:Линейный;Децибельный;")),
            method<&C::MultiVoltmeterACData>(10, QStringLiteral("MultiVoltmeterACData")),
        },
        {
            event(EV_NEW, QStringLiteral("NewVoltmeterAC"), {VT_I4, VT_I4})
                .params({QStringLiteral("currNum"), QStringLiteral("handle")}),
            event(EV_AVERAGE, QStringLiteral("VoltmeterACAverageTime"), {VT_I4, VT_I4, VT_I4})
                .params({QStringLiteral("handle"), QStringLiteral("vdcPos"), QStringLiteral("numID")}),
            event(EV_CHANNEL, QStringLiteral("VoltmeterACFluxChanNum"), {VT_I4, VT_I4, VT_I4})
                .params({QStringLiteral("handle"), QStringLiteral("vdcPos"), QStringLiteral("param")}),
            event(EV_MEASURE, QStringLiteral("VoltmeterACMeasureType"), {VT_I4, VT_I4, VT_I4})
                .params({QStringLiteral("handle"), QStringLiteral("vdcPos"), QStringLiteral("numID")}),
            event(EV_SCALE, QStringLiteral("VoltmeterACScale"), {VT_I4, VT_I4, VT_I4})
                .params({QStringLiteral("handle"), QStringLiteral("vdcPos"), QStringLiteral("numID")}),
        });
    return t;
}

int CKuvVoltmetrCtrl::OnCreateComponent() {
    if (CreateVoltmeter(QStringLiteral("Вольтметр переменного тока"), EV_NEW, g_voltmeterCount) == -1) return -1;
    // String ids run on from 5 and from 8 in index order, so i = 1 loads 6 for the measure type
    // and 9 for the scale. The table in the module definition must keep this numbering.
    for (int i = 0; i < 3; ++i) m_sMeasure[i] = LoadTranslatedString(5 + i);
    for (int i = 0; i < 2; ++i) m_sScale[i] = LoadTranslatedString(8 + i);
    return 0;
}

void CKuvVoltmetrCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    // Indexes are exchanged as they stand; the getters correct those out of range when they are
    // read. m_nIndex is left out because the block is numbered anew at each creation.
    px.exchange(QStringLiteral("Усреднение"), m_nAverage, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Канал"), m_nChannel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("СКЗ - пик - амплитуда"), m_nMeasure, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Состояние"), m_bActive, std::optional<std::int16_t>(-1));
    px.exchange(QStringLiteral("Имя канала"), m_sChannelName, std::optional<QString>(QString()));
    // The scale takes part only from version 0x10001 on. With 0x10000 data m_nScale is not touched
    // and stays at its initial 0, the linear scale.
    if (versionsReach(0x10001)) px.exchange(QStringLiteral("Масштаб"), m_nScale, std::optional<std::int32_t>(0));
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, on the first call, and then shared by later calls.
    static const kuv::ModuleDefinition def = [] {
        auto cls = kuv::componentClass<kuv::CKuvVoltmetrCtrl>(
            "{2CC4710B-43F1-4DB2-997E-58A94A9106A8}", QStringLiteral("Kuv.VoltmetrAC.1"),
            QStringLiteral("Вольтметр переменного тока"), 1, 0, QStringLiteral("KuvVoltmetr"));
        // Has to be set before cls goes to componentModule, which builds the definition from it.
        cls.miscStatus = 0x30191;
        return kuv::componentModule(QStringLiteral("KuvVoltmetr"), "{83FCB7E6-C825-4311-9376-B12BDD1BAD61}", cls,
                                    {{3, QStringLiteral("сек")},
                                     {5, QStringLiteral("СКЗ")},
                                     {6, QStringLiteral("Пик")},
                                     {7, QStringLiteral("Амплитуда")},
                                     {8, QStringLiteral("Линейный")},
                                     {9, QStringLiteral("Децибельный")}});
    }();
    return def;
}
