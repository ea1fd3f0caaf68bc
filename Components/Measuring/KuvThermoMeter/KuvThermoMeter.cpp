// Термометр термосопротивления: the front-end of the resistance-thermometer
// program. The block attaches its own unit to the program while the project
// runs, sends it the measuring and reference channels, the thermometer type and
// the correction, passes each temperature on and publishes the program's
// temperature channel ("Темп." and the measuring channel's name).
#include <UnitMeter.h>

namespace kuv {

namespace {
constexpr std::uintptr_t kPublishTimer = 1;
// A delay before the channel is published. Setting a timer again under the same number restarts
// the wait, so several channel changes within 500 ms end in one publication.
constexpr UINT kPublishMs = 500;

// The position in this list is the type's code: it is sent to the unit as parameter 2 and saved
// with the project. Reordering the names would change the meaning of saved settings, and the help
// text of Type repeats the same list.
const QStringList& typeNames() {
    static const QStringList names = {QStringLiteral("Pt W = 1.391"), QStringLiteral("Pt W = 1.385"),
                                      QStringLiteral("Cu W = 1.428"), QStringLiteral("Cu W = 1.426"),
                                      QStringLiteral("Nc W = 1.617")};
    return names;
}
} // namespace

// Control runs from OnRunMode, which attaches the unit and starts it, to OnUnitResult, which
// passes each reading to contact 4. A channel or correction changed in between is sent to the unit
// again, and a timer publishes the temperature channel on contact 5.
class CKuvThermoMeterCtrl : public CKuvUnitMeterBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvThermoMeterCtrl() {
        // The callback reads the fields when it runs, not now, so each sending carries the current
        // settings. A field must therefore be stored before SendParams is called.
        m_unit.sendList = [this](MeterUnit& u) {
            u.SetParam(0, m_nChannel);
            u.SetParam(1, m_nReference);
            u.SetParam(2, m_nType);
            u.SetParam(3, m_fCorrection);
        };
        m_nActive = 0;
        m_serviceModeRunsUnit = true;
    }
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnUnitResult() override;

    QString GetType() {
        // Repairs the field itself before the lookup: a number outside 0 to 4 becomes 0, the first
        // type.
        if (m_nType < 0 || m_nType >= typeNames().size()) m_nType = 0;
        return typeNames()[m_nType];
    }
    void SetType(const QString& text) {
        m_nType = IndexOfExact(typeNames(), text);
        SetModifiedFlag();
    }
    float GetCorrection() const { return m_fCorrection; }
    void SetCorrection(float v) {
        // Stored first, because the parameter callback takes the correction from this field.
        m_fCorrection = v;
        m_unit.SendParams();
        SetModifiedFlag();
    }

    std::int32_t m_nChannel = 0;
    QString m_sChannelName;
    std::int32_t m_nReference = 0;
    QString m_sReferenceName;
    std::int32_t m_nType = 0;
    float m_fCorrection = 0;
    std::int32_t m_nVirtualId = 0;
    QString m_sVirtualName;
    // The translated beginning of the published channel's name, set once at creation.
    QString m_sPrefix;

private:
    void PublishChannel();
};

const DispatchTable& CKuvThermoMeterCtrl::staticDispatchTable() {
    using C = CKuvThermoMeterCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvThermoMeter"), {
        property<&C::GetType, &C::SetType>(1, "Type")
            .help("Тип:Pt W = 1.391;Pt W = 1.385;Cu W = 1.428;Cu W = 1.426;Nc W = 1.617;"),
        property<&C::GetCorrection, &C::SetCorrection>(2, "Correction").help("Поправка в градусах"),
        property<&C::GetActivate, &C::SetActivate>(3, "Activate").help("Состояние работы"),
    });
    return t;
}

// Gives up with -1 before any contact is added if the meter itself cannot be created.
int CKuvThermoMeterCtrl::OnCreateComponent() {
    if (CreateMeter(QStringLiteral("Термометр термосопротивления")) == -1) return -1;
    AddContact(1, QStringLiteral("Канал 1"), QStringLiteral("Измерительный канал 1"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал 2"), QStringLiteral("Измерительный канал 2"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение термометра"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Число(Т)"), QStringLiteral("Выходные значения термометра"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Канал"), QStringLiteral("Виртуальный канал значений температуры"), 1.0f, 2.0f / 3.0f,
               CONTACT_OUTPUT, OUT_POLYSIGNAL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    m_sPrefix = Translate(QStringLiteral("Темп."));
    SetUpUnit(QStringLiteral("KuvThermoMeter"));
    SetQueue(10);
    return 0;
}

// Skipped for versions below 0x10000, which leaves the fields as they were. The texts are the
// names the values are exchanged under, so rewording one would lose the saved value.
void CKuvThermoMeterCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Порядковый номер канала измерений"), m_nChannel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя канала измерений"), m_sChannelName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Порядковый номер опорного канала"), m_nReference, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя опорного канала"), m_sReferenceName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Тип термометра"), m_nType, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Поправка в градусах"), m_fCorrection, std::optional<float>(0.0f));
    // The default here is 1, while the constructor sets 0: a new block starts switched off, but a
    // project that lacks this value is offered the switched-on state.
    px.exchange(QStringLiteral("Состояние"), m_nActive, std::optional<std::int32_t>(1));
}

// Called for both the start and the end of a run. AttachUnit gets the state either way, and the
// rest is done only when the run starts and the unit is attached.
LRESULT CKuvThermoMeterCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (AttachUnit(m_bRunning) && m_bRunning) {
        KeepInList(m_nChannel);
        KeepInList(m_nReference);
        // The unit gets its channels, type and correction before it is started, so it does not
        // begin with other settings.
        m_unit.SendParams();
        m_unit.Run(0);
        // Publishes the channel even if nothing changes on contact 1 during the run.
        SetTimer(hwnd(), kPublishTimer, kPublishMs);
    }
    return 0;
}

std::int32_t CKuvThermoMeterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 || pinNum == 2) {
        const bool first = pinNum == 1;
        const ChannelText taken =
            TakeChannel(helpString, first ? m_nChannel : m_nReference, first ? &m_sChannelName : &m_sReferenceName);
        // Outside a run the choice is only stored, and OnRunMode sends it at the next start.
        if (taken == ChannelText::Found && m_bRunning) {
            m_unit.SendParams();
            // Only the measuring channel gives the published channel its name, so a new reference
            // channel does not need publishing again.
            if (first) SetTimer(hwnd(), kPublishTimer, kPublishMs);
        }
    } else if (pinNum == 3) {
        m_nActive = parametr;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvThermoMeterCtrl::OnTimer(std::uintptr_t id) {
    if (id == kPublishTimer) {
        // Window timers repeat until killed, so this makes the publication happen once per
        // request.
        KillTimer(hwnd(), kPublishTimer);
        PublishChannel();
    }
    CKuvBasicOle::OnTimer(id);
}

// The name is built anew each time, so it follows the measuring channel chosen last.
void CKuvThermoMeterCtrl::PublishChannel() {
    m_sVirtualName = PrefixedName(m_sPrefix, m_sChannelName);
    AnnounceChannel(5, m_sVirtualName, m_nVirtualId);
}

void CKuvThermoMeterCtrl::OnUnitResult() {
    UnitReading r;
    // No reading, or a block that is switched off, sends nothing, so contact 4 keeps quiet instead
    // of repeating an old temperature.
    if (!ReadWhileActive(&r)) return;
    SendValue(4, r.value);
}

} // namespace kuv

// Clients and saved projects find the class by these identifiers, so they have to stay unchanged.
KUV_METER_MODULE(kuv::CKuvThermoMeterCtrl, "KuvThermoMeter", "{4B33DFBC-C0DE-4CE8-8A46-1BFA2D00B6AC}",
                 "{BE69F998-3704-4A78-92F7-C1C287DAFCFF}", "Kuv.ThermoMeter.1", "Термометр термосопротивления", 3, {})
