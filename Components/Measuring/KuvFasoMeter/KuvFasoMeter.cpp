// Фазометр: the front-end of the phase-meter program. The block attaches its
// own unit to the program while the project runs, sends it the two channels,
// the averaging time and the angle unit, passes each phase difference on and
// publishes the program's phase channel ("Фаза" and the first channel's name).
#include <UnitMeter.h>

namespace kuv {

// Settings live in plain members and reach the unit as one list: a setter or an input changes a
// member, then SendParams is called. OnRunMode attaches the unit and starts it, and OnUnitResult
// handles what comes back.
class CKuvFasoMeterCtrl : public CKuvUnitMeterBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvFasoMeterCtrl() {
        // The lambda reads the members when it runs, not when it is installed, so code that
        // changes a setting must store it before calling SendParams. The parameter numbers 0 to 3
        // are the unit's order: first channel, second channel, averaging, angle unit.
        m_unit.sendList = [this](MeterUnit& u) {
            u.SetParam(0, m_nFirst);
            u.SetParam(1, m_nSecond);
            u.SetParam(2, m_nAverage);
            u.SetParam(3, m_nAngleUnit);
        };
        // At zero OnUnitResult drops every result. The stored "Состояние" value or contact 3 can
        // change it.
        m_nActive = 0;
    }
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnUnitResult() override;

    QString GetAverageTime() { return AverageText(m_nAverage, m_sSec); }
    void SetAverageTime(const QString& text) {
        m_nAverage = AverageIndex(text);
        m_unit.SendParams();
        SetModifiedFlag();
    }
    // Repairs the member as well as reading it, which is why it is not const: a stored 5 becomes 0
    // and reads back as degrees.
    QString GetMeasureType() {
        if (m_nAngleUnit != 0 && m_nAngleUnit != 1) m_nAngleUnit = 0;
        return m_nAngleUnit == 1 ? m_sRadians : m_sDegrees;
    }
    void SetMeasureType(const QString& text) {
        // Only an exact match with the loaded word for radians gives 1; any other text, even a
        // misspelled one, selects degrees.
        m_nAngleUnit = text == m_sRadians ? 1 : 0;
        m_unit.SendParams();
        SetModifiedFlag();
    }

    std::int32_t m_nFirst = 0;
    QString m_sFirstName;
    std::int32_t m_nSecond = 0;
    QString m_sSecondName;
    std::int32_t m_nAverage = 1;
    std::int32_t m_nAngleUnit = 0;
    // Handed to AnnounceChannel together with the virtual name. Neither is part of the stored
    // properties, as PublishChannel rebuilds the name at each start.
    std::int32_t m_nVirtualId = 0;
    QString m_sVirtualName;
    QString m_sSec, m_sDegrees, m_sRadians, m_sPrefix;

private:
    void PublishChannel();
};

const DispatchTable& CKuvFasoMeterCtrl::staticDispatchTable() {
    using C = CKuvFasoMeterCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFasoMeter"), {
        property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime").help("Усреднение:0.1 сек;1 сек;10 сек;"),
        property<&C::GetMeasureType, &C::SetMeasureType>(2, "MeasureType").help("Тип измерения:Градусы;Радианы;"),
        property<&C::GetActivate, &C::SetActivate>(3, "Activate").help("Состояние работы"),
    });
    return t;
}

int CKuvFasoMeterCtrl::OnCreateComponent() {
    // On failure creation stops here, before any contact exists. The contact numbers below are the
    // ones RefreshData tests (1 to 3) and the ones PublishChannel (5) and OnUnitResult (4) send
    // on, so renumbering means changing all of them.
    if (CreateMeter(QStringLiteral("Фазометр")) == -1) return -1;
    AddContact(1, QStringLiteral("Канал 1"), QStringLiteral("Измерительный канал 1"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал 2"), QStringLiteral("Измерительный канал 2"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Вкл/выкл"), QStringLiteral("Управление состоянием работы фазометра"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Фаза"), QStringLiteral("Измеренные значения разности фаз"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Канал"), QStringLiteral("Виртуальный канал измеренных значений разности фаз"), 1.0f,
               2.0f / 3.0f, CONTACT_OUTPUT, OUT_POLYSIGNAL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    // The ids 3 to 6 must match the string table in the module macro at the end. The radians word
    // is also what SetMeasureType compares with.
    m_sSec = LoadTranslatedString(3);
    m_sDegrees = LoadTranslatedString(4);
    m_sRadians = LoadTranslatedString(5);
    m_sPrefix = LoadTranslatedString(6);
    SetUpUnit(QStringLiteral("KuvFasoMeter"));
    SetQueue(10);
    return 0;
}

void CKuvFasoMeterCtrl::ExchangeOwnProperties(PropExchange& px) {
    // When the version test fails nothing is exchanged and the members keep the values they
    // already have.
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Порядковый номер первого канала"), m_nFirst, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя первого канала"), m_sFirstName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Порядковый номер второго канала"), m_nSecond, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя второго канала"), m_sSecondName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Усреднение"), m_nAverage, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Режим считывания данных в градусах или радианах"), m_nAngleUnit,
                std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Состояние"), m_nActive, std::optional<std::int32_t>(1));
}

// Runs for both start and stop. The base call comes first and m_bRunning is read after it, so
// AttachUnit gets the state the base leaves behind.
LRESULT CKuvFasoMeterCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (AttachUnit(m_bRunning) && m_bRunning) {
        // Both numbers pass through KeepInList before SendParams, so the list sent holds whatever
        // it leaves in them. Run comes last, when the unit has its parameters and the virtual
        // channel is announced.
        KeepInList(m_nFirst);
        KeepInList(m_nSecond);
        m_unit.SendParams();
        PublishChannel();
        m_unit.Run(0);
    }
    return 0;
}

std::int32_t CKuvFasoMeterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 || pinNum == 2) {
        const bool first = pinNum == 1;
        // TakeChannel gets the number and name of the side that matches the contact, so input on
        // contact 2 cannot touch the first channel.
        const ChannelText taken =
            TakeChannel(helpString, first ? m_nFirst : m_nSecond, first ? &m_sFirstName : &m_sSecondName);
        // While stopped the new channel just stays in the members and OnRunMode sends it later. A
        // found channel on contact 2 resends the parameters but republishes nothing, because the
        // virtual name is built from the first channel's name alone.
        if (taken == ChannelText::Found && m_bRunning) {
            m_unit.SendParams();
            if (first) PublishChannel();
        }
    } else if (pinNum == 3) {
        m_nActive = parametr;
    }
    // The base sees every contact, including the three handled above, and supplies the return
    // value.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvFasoMeterCtrl::PublishChannel() {
    m_sVirtualName = PrefixedName(m_sPrefix, m_sFirstName);
    AnnounceChannel(5, m_sVirtualName, m_nVirtualId);
}

void CKuvFasoMeterCtrl::OnUnitResult() {
    // The test comes before ReadUnit, so while switched off a result is not even read. A failed
    // read sends nothing, and linked components get no substitute value.
    if (m_nActive == 0) return;
    UnitReading r;
    if (ReadUnit(&r)) SendValue(4, r.value);
}

} // namespace kuv

KUV_METER_MODULE(kuv::CKuvFasoMeterCtrl, "KuvFasoMeter", "{BE8A422E-7D4A-4555-8497-269E09A84179}",
                 "{5D9CAE63-01BC-48AD-A8AA-7AB6D6BB9DD3}", "Kuv.FasoMeter.1", "Фазометр", 3,
                 {{3, QStringLiteral("сек")}, {4, QStringLiteral("Градусы")}, {5, QStringLiteral("Радианы")},
                  {6, QStringLiteral("Фаза")}})
