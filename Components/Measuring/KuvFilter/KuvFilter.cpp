// Фильтрация: the settings of a filtered copy of a data-server channel. The
// component filters nothing itself: every setting goes to the host by event
// 155 (the host keeps one record per filter and hands it to the filtering
// program), and the name of the output channel goes out on contact 4 so that
// linked measuring components can select it.
#include <ChannelPick.h>
#include <ComponentModule.h>

#include <kuv/protocol.h>

#include <cmath>

namespace kuv {

namespace {

constexpr DISPID kFilterParamChanged = 155;

// The numbers go to the host as they are, so new entries must not shift old ones. The order also
// serves OnRunMode, whose loop ends at PARAM_INTEGRATION (8) and so leaves out the resonator's 9
// to 11. High-pass comes before low-pass here (3, 4 and 5, 6), the reverse of the property ids.
enum Param : std::int32_t {
    PARAM_NAME = 0, PARAM_CHANNEL, PARAM_TYPE, PARAM_HPF_ON, PARAM_HPF, PARAM_LPF_ON, PARAM_LPF, PARAM_ENVELOPE_ON,
    PARAM_INTEGRATION, PARAM_RESONATOR_ON, PARAM_RESONATOR_FREQUENCY, PARAM_RESONATOR_DECREMENT
};

} // namespace

// Members hold the settings, and Declare is the one route by which a value reaches the host.
// Property setters, inputs on contacts 1 to 3 and OnRunMode all end in it. The output name travels
// separately, through SendAnnouncement, to whatever is linked to contact 4.
class CKuvFilterCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- properties ----
    QString GetFiltrName() const { return m_sFiltrName; }
    // A rename has two audiences: the host gets it as parameter 0, then the linked components get
    // it on contact 4, since they select the filtered channel by this name.
    void SetFiltrName(const QString& v) {
        m_sFiltrName = v;
        Declare(PARAM_NAME);
        AnnounceFilterChannel();
        SetModifiedFlag();
    }
    bool GetAddLPF() const { return m_nLpfOn != 0; }
    void SetAddLPF(bool v) { SetFlag(m_nLpfOn, v, PARAM_LPF_ON); }
    float GetLPFFrequency() const { return float(m_dLpf); }
    void SetLPFFrequency(float v) { SetNumber(m_dLpf, v, PARAM_LPF); }
    bool GetAddHPF() const { return m_nHpfOn != 0; }
    void SetAddHPF(bool v) { SetFlag(m_nHpfOn, v, PARAM_HPF_ON); }
    float GetHPFFrequency() const { return float(m_dHpf); }
    void SetHPFFrequency(float v) { SetNumber(m_dHpf, v, PARAM_HPF); }
    QString GetType();
    void SetType(const QString& v);
    bool GetAddEnvelope() const { return m_nEnvelopeOn != 0; }
    void SetAddEnvelope(bool v) { SetFlag(m_nEnvelopeOn, v, PARAM_ENVELOPE_ON); }
    float GetIntegrationTime() const { return float(m_dIntegration); }
    void SetIntegrationTime(float v) { SetNumber(m_dIntegration, v, PARAM_INTEGRATION); }
    bool GetAddResonator() const { return m_nResonatorOn != 0; }
    void SetAddResonator(bool v) { SetFlag(m_nResonatorOn, v, PARAM_RESONATOR_ON); }
    float GetResonatorFrequency() const { return float(m_dResonatorFrequency); }
    void SetResonatorFrequency(float v) { SetNumber(m_dResonatorFrequency, v, PARAM_RESONATOR_FREQUENCY); }
    float GetResonatorDecrement() const { return float(m_dResonatorDecrement); }
    void SetResonatorDecrement(float v) { SetNumber(m_dResonatorDecrement, v, PARAM_RESONATOR_DECREMENT); }

private:
    // The member must be set before Declare, which takes no value and reads the member itself.
    // Flags are kept as 0 or 1 in a 32-bit integer because ExchangeOwnProperties stores them in
    // that form. Setting the same value again still fires the event.
    void SetFlag(std::int32_t& member, bool v, Param p) {
        member = v ? 1 : 0;
        Declare(p);
        SetModifiedFlag();
    }
    // No range is checked, so the host receives exactly what was set. Widening float to double is
    // exact but keeps the float's rounding: 0.1f is stored as about 0.100000001, which the float
    // getter turns back into the same 0.1f.
    void SetNumber(double& member, float v, Param p) {
        member = double(v);
        Declare(p);
        SetModifiedFlag();
    }
    // Event 155 with the parameter's current value.
    void Declare(Param p);
    // The semicolon closes the name, so a filter called "Ф1" is announced as "Ф1;".
    void AnnounceFilterChannel() { SendAnnouncement(m_sFiltrName + QLatin1Char(';')); }
    void SendAnnouncement(const QString& text) { SendRefreshData(4, text, 0, VT_KUV_TEXT2); }

    // A position in the pushed channel list, as PickChannel returned it, so it has meaning only
    // against that list.
    std::int32_t m_nChannel = 0;
    QString m_sChannelName, m_sChannelName2;
    // 0 is linear, 1 and 2 are the differentiating types, 3 and 4 the integrating ones. GetType
    // and SetType translate between these numbers and the words.
    std::int32_t m_nType = 0;
    QString m_sFiltrName;
    std::int32_t m_nLpfOn = 0;
    double m_dLpf = 0;
    std::int32_t m_nHpfOn = 0;
    double m_dHpf = 0;
    std::int32_t m_nEnvelopeOn = 0;
    double m_dIntegration = 0;
    std::int32_t m_nResonatorOn = 0;
    double m_dResonatorFrequency = 1.0;
    double m_dResonatorDecrement = 0.1;
    // Type words: linear, differentiating, integrating.
    QString m_sLinear = QStringLiteral("Линейный"), m_sDiff = QStringLiteral("Дифференцирующий"),
            m_sInt = QStringLiteral("Интегрирующий");
};

const DispatchTable& CKuvFilterCtrl::staticDispatchTable() {
    using C = CKuvFilterCtrl;
    // Properties 2 to 5 carry two names each: FNCH is the low-pass filter (LPF) and FVCH the
    // high-pass one (HPF). The choices in the help of Type repeat the five texts that GetType
    // builds from the Russian words, so a new type has to be added in both places and in SetType.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFilter"), {
        property<&C::GetFiltrName, &C::SetFiltrName>(1, "FiltrName").help("Имя канала фильтра"),
        property<&C::GetAddLPF, &C::SetAddLPF>(2, "AddFNCH").libname("AddLPF").help("Разрешение ФНЧ"),
        property<&C::GetLPFFrequency, &C::SetLPFFrequency>(3, "FNCHFrequency").libname("LPFFrequency")
            .help("Частота среза ФНЧ, Гц"),
        property<&C::GetAddHPF, &C::SetAddHPF>(4, "AddFVCH").libname("AddHPF").help("Разрешение ФВЧ"),
        property<&C::GetHPFFrequency, &C::SetHPFFrequency>(5, "FVCHFrequency").libname("HPFFrequency")
            .help("Частота среза ФВЧ, Гц"),
        property<&C::GetType, &C::SetType>(6, "Type")
            .help("Тип фильтра:Линейный;Дифференцирующий 1;Дифференцирующий 2;Интегрирующий 1;Интегрирующий 2;"),
        property<&C::GetAddEnvelope, &C::SetAddEnvelope>(7, "AddEnvelope").help("Разрешение огибающей"),
        property<&C::GetIntegrationTime, &C::SetIntegrationTime>(8, "IntegrationTime").help("Время интегрирования, мс"),
        property<&C::GetAddResonator, &C::SetAddResonator>(9, "AddResonator")
            .help("Разрешение действительного резонатора"),
        property<&C::GetResonatorFrequency, &C::SetResonatorFrequency>(10, "ResonatorFrequency")
            .help("Частота резонанса, Гц"),
        property<&C::GetResonatorDecrement, &C::SetResonatorDecrement>(11, "ResonatorDecrement")
            .help("Декремент затухания"),
    });
    return t;
}

int CKuvFilterCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Фильтрация");
    // A failed base creation ends here, before the caption and the contacts are made.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Фильтруемый канал"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    // Contacts 2 and 3 are declared with float values, and RefreshData accordingly decodes their
    // parameter from float bits.
    AddContact(2, QStringLiteral("Част. ФНЧ"), QStringLiteral("Частота среза ФНЧ"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Част. ФВЧ"), QStringLiteral("Частота среза ФВЧ"), 0.0f, 0.75f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Ф. канал"), QStringLiteral("Выходной канал фильтра"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, 5, true, true, true);
    AddPropertyManagerContact();
    SetQueue(10);
    // The loaded words replace the Russian initialisers. From here on GetType returns them and
    // SetType expects them, so in a translated program the translated text is what selects a type.
    m_sLinear = LoadTranslatedString(8);
    m_sDiff = LoadTranslatedString(9);
    m_sInt = LoadTranslatedString(10);
    return 0;
}

// ---- type ----------------------------------------------------------------------------------------------------------

QString CKuvFilterCtrl::GetType() {
    // Writes the correction back, so the method cannot be const: a value of 7 would become 0 and
    // read as linear. The host is not told about it here.
    if (m_nType < 0 || m_nType > 4) m_nType = 0;
    switch (m_nType) {
    case 1: return m_sDiff + QStringLiteral(" 1");
    case 2: return m_sDiff + QStringLiteral(" 2");
    case 3: return m_sInt + QStringLiteral(" 1");
    case 4: return m_sInt + QStringLiteral(" 2");
    default: return m_sLinear;
    }
}

// The whole text must match, word, space and digit. "Интегрирующий 2" gives 4, while
// "Интегрирующий" without a digit fits no branch and gives 0, the linear type.
void CKuvFilterCtrl::SetType(const QString& v) {
    if (v == m_sDiff + QStringLiteral(" 1")) m_nType = 1;
    else if (v == m_sDiff + QStringLiteral(" 2")) m_nType = 2;
    else if (v == m_sInt + QStringLiteral(" 1")) m_nType = 3;
    else if (v == m_sInt + QStringLiteral(" 2")) m_nType = 4;
    else m_nType = 0;
    // Sent for unrecognised text too, so the host's record follows the fallback to 0 and agrees
    // with what GetType shows.
    Declare(PARAM_TYPE);
    SetModifiedFlag();
}

// ---- the host's record -----------------------------------------------------------------------------------------------

void CKuvFilterCtrl::Declare(Param p) {
    // The event has room for a number and a text, and a parameter fills one of them. The other
    // keeps its initial 0 or empty string, so the receiver has to choose by parameter number.
    float value = 0;
    QString text;
    switch (p) {
    case PARAM_NAME: text = m_sFiltrName; break;
    case PARAM_CHANNEL: value = float(m_nChannel); break;
    case PARAM_TYPE: value = float(m_nType); break;
    // Any non-zero flag goes out as exactly 1, whatever integer the stored properties supplied.
    case PARAM_HPF_ON: value = m_nHpfOn ? 1.0f : 0.0f; break;
    case PARAM_HPF: value = float(m_dHpf); break;
    case PARAM_LPF_ON: value = m_nLpfOn ? 1.0f : 0.0f; break;
    case PARAM_LPF: value = float(m_dLpf); break;
    case PARAM_ENVELOPE_ON: value = m_nEnvelopeOn ? 1.0f : 0.0f; break;
    case PARAM_INTEGRATION: value = float(m_dIntegration); break;
    case PARAM_RESONATOR_ON: value = m_nResonatorOn ? 1.0f : 0.0f; break;
    case PARAM_RESONATOR_FREQUENCY: value = float(m_dResonatorFrequency); break;
    case PARAM_RESONATOR_DECREMENT: value = float(m_dResonatorDecrement); break;
    }
    // Several filters can fire the same event, so the window handle goes first to tell the host
    // which one is speaking.
    fireEvent(kFilterParamChanged, std::int32_t(hwnd()), std::int32_t(p), value, text);
}

// There is no test of the running state, so the nine settings are declared on every call, at a
// stop as well as at a start. This brings values loaded from the project to the host, because
// loading writes the members without passing through the setters.
LRESULT CKuvFilterCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Parameters 0 to 8; the resonator's go only with their setters.
    for (std::int32_t p = PARAM_NAME; p <= PARAM_INTEGRATION; ++p) Declare(Param(p));
    return 0;
}

void CKuvFilterCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Разрешение ФНЧ"), m_nLpfOn, std::optional<std::int32_t>(0));
    // The defaults for a missing value differ from the initialisers of the members: 1000 here and
    // 100 for the high-pass frequency, against 0 in a new object. The resonator's 1.0 and 0.1 are
    // the same in both places.
    px.exchange(QStringLiteral("Частота среза ФНЧ"), m_dLpf, std::optional<double>(1000.0));
    px.exchange(QStringLiteral("Разрешение ФВЧ"), m_nHpfOn, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Частота среза ФВЧ"), m_dHpf, std::optional<double>(100.0));
    px.exchange(QStringLiteral("Разрешение огибающей"), m_nEnvelopeOn, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Время интегрирования"), m_dIntegration, std::optional<double>(0.0));
    px.exchange(QStringLiteral("Разрешение Резонатора"), m_nResonatorOn, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Частота резонанса"), m_dResonatorFrequency, std::optional<double>(1.0));
    px.exchange(QStringLiteral("Декремент затухания"), m_dResonatorDecrement, std::optional<double>(0.1));
}

// ---- links and inputs ------------------------------------------------------------------------------------------------

std::int32_t CKuvFilterCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                            std::int32_t partnerContact) {
    // The base handles the link first and its result is returned unchanged. The name is then sent
    // again so that a partner linked just now learns it without waiting for a rename or a new
    // input.
    const std::int32_t r = CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    AnnounceFilterChannel();
    return r;
}

std::int32_t CKuvFilterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1: {
        // The selection is made before the list is examined. Three cases follow: a text without
        // names, names with no channel list pushed yet, and names that can be looked up.
        SelectChannelsByName(helpString, 0);
        const std::vector<QString> names = ChannelNames(helpString);
        if (names.empty()) {
            // A bare semicolon tells the linked components that there is no channel to select. The
            // channel number and names stay as they were, and the host hears nothing.
            SendAnnouncement(QStringLiteral(";"));
        } else if (channelSetup().requestedChannels.empty()) {
            // With no list there is no position to take, so m_nChannel is left alone. The output
            // name does not depend on the position and can go out already.
            AnnounceFilterChannel();
        } else {
            // A name the pushed list lacks selects nothing.
            const PickedChannel picked = PickChannel(channelSetup().requestedChannels, helpString);
            if (picked.found()) {
                // The number must be stored before Declare reads it. The host gets the new source
                // channel first, and the output name is announced after that.
                m_nChannel = picked.position;
                m_sChannelName = names.front();
                m_sChannelName2 = names.front();
                Declare(PARAM_CHANNEL);
                AnnounceFilterChannel();
            }
        }
        break;
    }
    case 2:
        // The integer carries the bits of a float, not a rounded number: 0x447A0000 means 1000.0,
        // whereas a plain conversion would give 1148846080.
        m_dLpf = double(bitsFloat(parametr));
        // Unlike SetLPFFrequency, an incoming value does not set the modified flag, so a signal
        // driving the contact does not by itself mark the project as changed. Contact 3 works the
        // same way.
        Declare(PARAM_LPF);
        break;
    case 3:
        m_dHpf = double(bitsFloat(parametr));
        Declare(PARAM_HPF);
        break;
    default: break;
    }
    // Reached for every contact, since each case breaks out of the switch instead of returning.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built once, at the first call, and returned by reference from then on. The string ids 8 to
    // 10 in it are the ones OnCreateComponent loads as the type words.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ClassDefinition cls = ::kuv::componentClass<kuv::CKuvFilterCtrl>(
            "{09EE5356-E78C-4EF3-8B29-B165DACB032D}", QStringLiteral("Kuv.Filter.1"), QStringLiteral("Фильтрация"), 1,
            0, QStringLiteral("KuvFilter"));
        cls.miscStatus = 0x30191;    // the usual status and the simple frame
        return ::kuv::componentModule(QStringLiteral("KuvFilter"), "{0AFB4644-EBDB-4CC4-B55B-2284EF2920B4}",
                                      std::move(cls),
                                      {{8, QStringLiteral("Линейный")},
                                       {9, QStringLiteral("Дифференцирующий")},
                                       {10, QStringLiteral("Интегрирующий")}});
    }();
    return def;
}
