// Термометр термопары: the front-end of the thermocouple program, which turns a
// thermocouple's voltage channel, optionally corrected by a cold-junction
// compensator channel, into a temperature. The block attaches its own unit to
// the program while the project runs, sends it the channels, the type and the
// compensator flag, passes each temperature on and announces the program's
// temperature channel ("Темп." and the measuring channel's name) every 500 ms.
#include <UnitMeter.h>

namespace kuv {

namespace {
constexpr std::uintptr_t kAnnounceTimer = 1;
constexpr UINT kAnnounceMs = 500;
constexpr std::int32_t kTypes = 10;
// The index in this table is the type number sent to the program as parameter 2. The Type
// property's help lists the same texts in the same order, so an insertion or a swap has to be made
// in both and changes the meaning of the numbers.
const char* const kTypeNames[kTypes] = {
    "R-ТПП (13%родий/платина)", "R-ТПП (10%родий/платина)", "S-ТПР (платина/родий)", "J-ТЖК (железо/контантан)",
    "T-ТМК (медь/контантан)",   "E-ТХКн (хромель/контантан)", "K-ТХА (хромель/алюмель)", "N-ТНН (нихросил/нисил)",
    "A-ТВР (вольфрам/рений)",   "L-ТХК (хромель/копель)"};
} // namespace

class CKuvTCoupleCtrl : public CKuvUnitMeterBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvTCoupleCtrl() {
        // The list reads the members at the moment it is called, so each send carries the current
        // values. A setter therefore changes its member first and calls SendParams afterwards. The
        // captured pointer is good for as long as the block exists, and m_unit belongs to the same
        // object.
        m_unit.sendList = [this](MeterUnit& u) {
            u.SetParam(0, m_nChannel);
            u.SetParam(1, m_nCompensatorChannel);
            u.SetParam(2, m_nType);
            u.SetParam(3, m_nCompensator);
        };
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

    // An index outside 0 to 9 is replaced by 0 in the member itself, which is why the getter is
    // not const; the next send then carries the corrected number too. Before OnCreateComponent has
    // filled the names, value() returns an empty string.
    QString GetType() {
        if (m_nType < 0 || m_nType >= kTypes) m_nType = 0;
        return m_typeNames.value(m_nType);
    }
    void SetType(const QString& text) {
        // The text is compared with the translated names, the same ones GetType returns, so a text
        // read from the property can be written back.
        m_nType = IndexOfExact(m_typeNames, text);
        m_unit.SendParams();
        SetModifiedFlag();
    }
    bool GetCompensator() const { return m_nCompensator != 0; }
    void SetCompensator(bool v) {
        // True is stored as -1, all bits set, as VARIANT_BOOL has it. Readers compare with 0 and
        // not with 1.
        m_nCompensator = v ? -1 : 0;
        m_unit.SendParams();
        SetModifiedFlag();
    }

    std::int32_t m_nChannel = 0;
    std::int32_t m_nCompensatorChannel = 0;
    std::int32_t m_nType = 0;
    std::int32_t m_nCompensator = 0;
    // Name of the measuring channel, from which the announced temperature channel's name is built
    // at each tick.
    QString m_sChannelName;
    QStringList m_typeNames;
    QString m_sPrefix;

private:
    void AnnounceTemperatureChannel();
};

const DispatchTable& CKuvTCoupleCtrl::staticDispatchTable() {
    using C = CKuvTCoupleCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTCouple"), {
        property<&C::GetType, &C::SetType>(1, "Type")
            .help("Тип:R-ТПП (13%родий/платина);R-ТПП (10%родий/платина);S-ТПР (платина/родий);"
                  "J-ТЖК (железо/контантан);T-ТМК (медь/контантан);E-ТХКн (хромель/контантан);"
                  "K-ТХА (хромель/алюмель);N-ТНН (нихросил/нисил);A-ТВР (вольфрам/рений);L-ТХК (хромель/копель);"),
        property<&C::GetCompensator, &C::SetCompensator>(2, "Compensator")
            .help("Задействование канала компенсатора холодного спая"),
        property<&C::GetActivate, &C::SetActivate>(3, "Activate").help("Состояние работы"),
    });
    return t;
}

int CKuvTCoupleCtrl::OnCreateComponent() {
    if (CreateMeter(QStringLiteral("Термометр термопары")) == -1) return -1;
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, 5, false, false, true);
    AddContact(2, QStringLiteral("КХС"), QStringLiteral("Канал компенсатора холодного спая"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_POLYSIGNAL, 5, false, false, true);
    AddContact(3, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение термометра термопар"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Число(T)"), QStringLiteral("Измеренное значение температуры"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Канал"), QStringLiteral("Виртуальный канал значений температуры"), 1.0f, 2.0f / 3.0f,
               CONTACT_OUTPUT, OUT_POLYSIGNAL, 5, true, true, true);
    AddPropertyManagerContact();
    SetUpUnit(QStringLiteral("KuvTCouple"));
    // The names are translated once, here, in table order, so an index means the same in both
    // lists.
    for (const char* name : kTypeNames) m_typeNames << Translate(QString::fromUtf8(name));
    m_sPrefix = Translate(QStringLiteral("Темп."));
    m_nType = 0;
    SetQueue(10);
    return 0;
}

void CKuvTCoupleCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Номер измерительного канала"), m_nChannel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Номер канала компенсатора"), m_nCompensatorChannel, std::optional<std::int32_t>(0));
    // Flags are kept as the VARIANT_BOOL numbers the setters store.
    bool compensator = m_nCompensator != 0, active = m_nActive != 0;
    px.exchange(QStringLiteral("Поправка от ТП ХС"), compensator, std::optional<bool>(false));
    px.exchange(QStringLiteral("Запущено ли устройство"), active, std::optional<bool>(true));
    // The members are written back on loading alone, so saving leaves them as they were. An
    // m_nActive of 1 set through pin 3 is saved as true and comes back as -1.
    if (!px.isSaving()) {
        m_nCompensator = compensator ? -1 : 0;
        m_nActive = active ? -1 : 0;
    }
    px.exchange(QStringLiteral("Имя измерительного канала"), m_sChannelName, std::optional<QString>(QString()));
}

LRESULT CKuvTCoupleCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // AttachUnit is called at the start and at the end of a run, with the new state; the second
    // condition keeps the rest for a start that succeeded.
    if (AttachUnit(m_bRunning) && m_bRunning) {
        SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
        // The parameters go before Run, so the unit starts with its channels and type already set.
        m_unit.SendParams();
        m_unit.Run(0);
    }
    return 0;
}

std::int32_t CKuvTCoupleCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        const ChannelText taken = TakeChannel(helpString, m_nChannel, &m_sChannelName);
        if (taken == ChannelText::Empty) {
            // With the channel gone, the name is cleared and the output set to 0, so that it does
            // not go on showing the last temperature.
            m_sChannelName.clear();
            SendValue(4, 0.0f);
        } else if (taken == ChannelText::Found && m_bRunning) {
            // A new channel during a run sends the full list again and restarts the announcement
            // under the new name. Outside a run the number is just kept, and OnRunMode sends it at
            // the next start.
            m_unit.SendParams();
            SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
        }
    } else if (pinNum == 2) {
        // The compensator's name is not needed for any announcement, so no place to store it is
        // given.
        if (TakeChannel(helpString, m_nCompensatorChannel, nullptr) == ChannelText::Found && m_bRunning)
            m_unit.SendParams();
    } else if (pinNum == 3) {
        // The number is stored as it comes, so "on" may be 1 here and -1 after loading; both count
        // as on when compared with 0.
        m_nActive = parametr;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvTCoupleCtrl::OnTimer(std::uintptr_t id) {
    if (id == kAnnounceTimer) AnnounceTemperatureChannel();
    CKuvBasicOle::OnTimer(id);
}

void CKuvTCoupleCtrl::AnnounceTemperatureChannel() {
    // The id starts from 0 at each call and is not kept, so one announcement does not depend on
    // the one before.
    std::int32_t id = 0;
    AnnounceChannel(5, PrefixedName(m_sPrefix, m_sChannelName), id, VT_KUV_TEXT2);
}

void CKuvTCoupleCtrl::OnUnitResult() {
    UnitReading r;
    // When no reading is to be passed on, nothing is sent and pin 4 keeps its last value.
    if (!ReadWhileActive(&r)) return;
    SendValue(4, r.value);
}

} // namespace kuv

// The GUIDs and the name Kuv.TCouple.1 are how COM clients find the block, so a change cuts off
// those that already use it.
KUV_METER_MODULE(kuv::CKuvTCoupleCtrl, "KuvTCouple", "{EDDF6EF8-C13A-4384-A948-CB3EB38E0D34}",
                 "{3F2B8214-7DD8-4ECD-8595-1D3987722F0F}", "Kuv.TCouple.1", "Термометр термопары", 3, {})
