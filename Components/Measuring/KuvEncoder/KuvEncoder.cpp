// Энкодер: sets up the evaluation of a quadrature encoder recorded as
// data-server channels (phase A, optionally phase B and a mark). The encoder
// program, attached through the component's own unit control while the project
// runs, counts the marks and makes the displacement and speed channels; the
// component sends it the channels and settings, forwards a reset and, once the
// derived channels are in the pushed channel list, announces them on contacts 7
// and 8.
#include <ChannelPick.h>
#include <ComponentModule.h>
#include <Units.h>

#include <kuv/protocol.h>

#include <cmath>

namespace kuv {

namespace {

// The unit of the encoder program.
constexpr char kEncoderUnit[] = "KuvEncoder";
// Entry slot holds slot + 1, and OnTimer gets the slot back as id - 1. The ids must stay 1 to 3 in
// this order.
constexpr std::uintptr_t kResolveTimers[3] = {1, 2, 3};
// Kept outside 1 to 3, which OnTimer takes for channel slots.
constexpr std::uintptr_t kPathTimer = 4, kSpeedTimer = 5;
// The first is a single delay between a new channel name and its lookup. The second is a polling
// period, repeated until a derived channel is found or turns out to be switched off.
constexpr unsigned kResolveMs = 500, kAnnounceMs = 100;
constexpr std::int32_t kNoChannel = -1;

// The position of the first pushed channel named exactly name (one trailing
// ";" removed), -1 when none.
std::int32_t FindChannelIndex(const std::vector<ChannelRequest>& list, QString name) {
    // Just one separator is dropped: "A;" is compared as "A", but "A;;" as "A;".
    if (name.endsWith(QLatin1Char(';'))) name.chop(1);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return std::int32_t(i);
    return -1;
}

} // namespace

// The encoder program's parameters, sent in the program's order.
class CEncoderParams : public CsetParamS {
public:
    // Positions in the pushed channel list, not channel ids. A lookup in OnRunMode that finds
    // nothing stores -1.
    std::int32_t channelA = 0, channelB = 0, channelMark = 0;
    QString nameA, nameB, nameMark;
    // Flags are integers: 0 is off and any other value is on. The property setters store -1 for
    // on, while contacts 3 and 5 store the value they receive, so test against 0 and not against 1
    // or -1.
    std::int32_t enableB = 0, enableMark = 0;
    // Index into m_sUnitWords, 0 to 4.
    std::int32_t units = 0;
    std::int32_t resolution = 0;
    std::int32_t pathEnable = 0, speedEnable = 0, inversion = 0, autoLevel = 0;
    float lowLevel = 0, highLevel = 0;

protected:
    // Number 7 is absent because it is the reset, which RefreshData sends alone; in this list it
    // would reset the count with every changed setting. The channels of phases A and B go last,
    // after the settings.
    void SendParamList() override {
        SetParam(2, channelMark);
        SetParam(3, enableB);
        SetParam(4, enableMark);
        SetParam(5, units);
        SetParam(6, resolution);
        SetParam(8, pathEnable);
        SetParam(9, speedEnable);
        SetParam(10, inversion);
        SetParam(11, autoLevel);
        SetParam(12, highLevel);
        SetParam(13, lowLevel);
        SetParam(0, channelA);
        SetParam(1, channelB);
    }
};

class CKuvEncoderCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- properties ----
    QString GetChannelA() const { return m_params.nameA; }
    void SetChannelA(const QString& v) { SetChannelText(1, v); }
    QString GetChannelB() const { return m_params.nameB; }
    void SetChannelB(const QString& v) { SetChannelText(2, v); }
    QString GetChannelMark() const { return m_params.nameMark; }
    // Contact 4, not 3: contact 3 switches phase B on and off.
    void SetChannelMark(const QString& v) { SetChannelText(4, v); }
    bool GetEnableB() const { return m_params.enableB != 0; }
    void SetEnableB(bool v) { SetFlag(m_params.enableB, v); }
    bool GetEnableMark() const { return m_params.enableMark != 0; }
    void SetEnableMark(bool v) { SetFlag(m_params.enableMark, v); }
    bool GetPathEnable() const { return m_params.pathEnable != 0; }
    void SetPathEnable(bool v) { SetFlag(m_params.pathEnable, v); }
    bool GetSpeedEnable() const { return m_params.speedEnable != 0; }
    void SetSpeedEnable(bool v) { SetFlag(m_params.speedEnable, v); }
    // Not const, because it corrects a unit index that is out of range.
    QString GetUnits();
    void SetUnits(const QString& v);
    std::int32_t GetResolution() const { return m_params.resolution; }
    void SetResolution(std::int32_t v);
    bool GetAutoLevel() const { return m_params.autoLevel != 0; }
    void SetAutoLevel(bool v) { SetFlag(m_params.autoLevel, v); }
    float GetLowLevel() const { return m_params.lowLevel; }
    void SetLowLevel(float v) { SetLevel(m_params.lowLevel, v); }
    float GetHighLevel() const { return m_params.highLevel; }
    void SetHighLevel(float v) { SetLevel(m_params.highLevel, v); }
    bool GetInversion() const { return m_params.inversion != 0; }
    void SetInversion(bool v) { SetFlag(m_params.inversion, v); }

private:
    // Takes the same path as a name arriving on the contact, so selection, storing and the delayed
    // lookup are shared. The added ";" turns the single name into the list form that contacts
    // carry.
    void SetChannelText(std::int32_t contact, const QString& v) {
        RefreshData(std::int32_t(hwnd()), contact, v + QLatin1Char(';'), 0, VT_KUV_TEXT2);
        SetModifiedFlag();
    }
    void SetFlag(std::int32_t& member, bool v);
    void SetLevel(float& member, float v);
    // The channel number of a name: its position in the pushed list, none when absent.
    std::int32_t ChannelNumber(const QString& name) const;
    // Slots 0, 1 and 2 stand for phase A, phase B and the mark, which are contacts 1, 2 and 4.
    void ResolveChannel(int slot);
    void AnnounceDerivedChannel(bool speed);

    // Both the storage behind the properties and the connection to the encoder program. Changing a
    // field sends nothing until SendParams is called.
    CEncoderParams m_params;
    // The order defines the unit index sent to the program. The words are translated in
    // OnCreateComponent, and GetUnits and SetUnits work with the translated forms.
    QString m_sUnitWords[5] = {QStringLiteral("мм"), QStringLiteral("см"), QStringLiteral("м"),
                               QStringLiteral("градус"), QStringLiteral("оборот")};
    // First words of the derived channels' names. AnnounceDerivedChannel finds a channel only if
    // the name in the pushed list starts with the same translated word.
    QString m_sPath = QStringLiteral("Перемещение"), m_sSpeed = QStringLiteral("Скорость");
};

const DispatchTable& CKuvEncoderCtrl::staticDispatchTable() {
    using C = CKuvEncoderCtrl;
    // Property ids are not contact numbers: the mark's name is property 3 but contact 4, and the
    // phase B switch is property 4 but contact 3.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvEncoder"), {
        property<&C::GetChannelA, &C::SetChannelA>(1, "channelA_name").help("Имя канала измерений фазы А"),
        property<&C::GetChannelB, &C::SetChannelB>(2, "channelB_name").help("Имя канала измерений фазы Б"),
        property<&C::GetChannelMark, &C::SetChannelMark>(3, "channelLabel_name").help("Имя канала измерений метки"),
        property<&C::GetEnableB, &C::SetEnableB>(4, "channelB_enable").help("Включение канала фазы Б"),
        property<&C::GetEnableMark, &C::SetEnableMark>(5, "channelLabel_enable").help("Включение канала метки"),
        property<&C::GetPathEnable, &C::SetPathEnable>(6, "channelPath_enable")
            .help("Включение виртуального канала перемещения"),
        property<&C::GetSpeedEnable, &C::SetSpeedEnable>(7, "channelSpeed_enable")
            .help("Включение виртуального канала скорости"),
        property<&C::GetUnits, &C::SetUnits>(8, "units").help("Выбор единицы измерения:мм;см;м;градус;оборот;"),
        property<&C::GetResolution, &C::SetResolution>(9, "resolution")
            .help("Разрешающая способность – задается в метках на единицу измерения"),
        property<&C::GetAutoLevel, &C::SetAutoLevel>(10, "Level_autoSet")
            .help("Включение/Выключение автоматической установки порога"),
        property<&C::GetLowLevel, &C::SetLowLevel>(11, "Level_low").help("Нижний порог, ед. измер. канала"),
        property<&C::GetHighLevel, &C::SetHighLevel>(12, "Level_hight").help("Верхний порог, ед. измер. канала"),
        property<&C::GetInversion, &C::SetInversion>(13, "Invertion")
            .help("Инвертировать направление перемещения (работает при включенной фазе Б)"),
    });
    return t;
}

int CKuvEncoderCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Энкодер");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    struct Pin {
        const char* name;
        const char* description;
        std::int32_t kind, type;
        float x, y;
        bool f1, f2;
    };
    // A row's place is its contact number, since the loop below counts from 1. Inserting or moving
    // a row shifts the numbers that RefreshData, the channel setters and AnnounceDerivedChannel
    // rely on; the two outputs must stay seventh and eighth.
    const Pin pins[] = {
        {"Канал A", "Канал фазы A", CONTACT_INPUT, IN_POLYSIGNAL, 0.0f, 1.0f / 7, false, false},
        {"Канал Б", "Канал фазы Б", CONTACT_INPUT, IN_POLYSIGNAL, 0.0f, 2.0f / 7, false, false},
        {"Канал Б", "Включение канала фазы Б", CONTACT_INPUT, IN_BOOL, 0.0f, 3.0f / 7, false, false},
        {"Метка", "Канал метки", CONTACT_INPUT, IN_POLYSIGNAL, 0.0f, 4.0f / 7, false, false},
        {"Метка", "Включение канала метки", CONTACT_INPUT, IN_BOOL, 0.0f, 5.0f / 7, false, false},
        {"Сброс", "Сброс в 0", CONTACT_INPUT, IN_BOOL, 0.0f, 6.0f / 7, false, false},
        {"Канал x", "Канал перемещения", CONTACT_OUTPUT, OUT_POLYSIGNAL, 1.0f, 1.0f / 3, true, true},
        {"Канал V", "Канал скорости", CONTACT_OUTPUT, OUT_POLYSIGNAL, 1.0f, 2.0f / 3, true, true},
    };
    std::int32_t n = 0;
    for (const Pin& p : pins)
        AddContact(++n, QString::fromUtf8(p.name), QString::fromUtf8(p.description), p.x, p.y, p.kind, p.type,
                   VALUE_LONG, p.f1, p.f2, true);
    AddPropertyManagerContact();
    for (QString& w : m_sUnitWords) w = Translate(w);
    m_sPath = Translate(QStringLiteral("Перемещение"));
    m_sSpeed = Translate(QStringLiteral("Скорость"));
    // Names the unit and the parent window only. The program is attached later, in OnRunMode.
    m_params.SetUnitName(QString::fromLatin1(kEncoderUnit));
    m_params.SetParent(hwnd());
    SetQueue(10);
    return 0;
}

void CKuvEncoderCtrl::OnClose() {
    // The timers stop before the parameter control's window goes, because their handlers send
    // parameters through it. Without a window there are no timers of this component to stop.
    if (hwnd())
        for (std::uintptr_t id : {std::uintptr_t(1), std::uintptr_t(2), std::uintptr_t(3), kPathTimer, kSpeedTimer})
            KillTimer(hwnd(), id);
    if (m_params.isWindow()) m_params.DestroyWindow();
    CKuvBasicOle::OnClose();
}

// ---- properties ----------------------------------------------------------------------------------------------------

void CKuvEncoderCtrl::SetFlag(std::int32_t& member, bool v) {
    // Compares on and off, not the raw numbers. With 1 stored from a contact, setting true changes
    // nothing and sends nothing, and the 1 stays. The component is marked as modified in either
    // case.
    if ((member != 0) != v) {
        member = v ? -1 : 0;
        m_params.SendParams();
    }
    SetModifiedFlag();
}

void CKuvEncoderCtrl::SetLevel(float& member, float v) {
    // The tolerance is relative, about one part in ten thousand for close values. From 2000 to
    // 2000.1 the difference 0.1 is below the limit of about 0.2, so the old level stays; 2001
    // differs by 1 and is taken. Two zeros give 0 > 0, so nothing is sent.
    if (std::fabs(member - v) > 5e-5f * std::fabs(member + v)) {
        member = v;
        m_params.SendParams();
    }
    SetModifiedFlag();
}

QString CKuvEncoderCtrl::GetUnits() {
    // The index can come from stored properties, which are read without a range check, so it is
    // corrected before it is used on the array of five words.
    if (m_params.units < 0 || m_params.units > 4) m_params.units = 0;
    return m_sUnitWords[m_params.units];
}

void CKuvEncoderCtrl::SetUnits(const QString& v) {
    // A word that matches none of the five leaves index 0, the first unit. The comparison is exact
    // and uses the translated words.
    m_params.units = 0;
    for (int i = 0; i < 5; ++i)
        if (v == m_sUnitWords[i]) m_params.units = i;
    m_params.SendParams();
    SetModifiedFlag();
}

void CKuvEncoderCtrl::SetResolution(std::int32_t v) {
    if (v != m_params.resolution) {
        m_params.resolution = v;
        m_params.SendParams();
    }
    SetModifiedFlag();
}

void CKuvEncoderCtrl::ExchangeOwnProperties(PropExchange& px) {
    // When the version test fails, no property is exchanged and the fields keep their present
    // values.
    if (!versionsReach(0x10000)) return;
    // Passes an integer flag through a bool and writes it back as -1 or 0 only on loading. Saving
    // thus leaves a value such as 1, received from a contact, as it is.
    auto flag = [&](const char* name, std::int32_t& member, bool def) {
        bool v = member != 0;
        px.exchange(QString::fromUtf8(name), v, std::optional<bool>(def));
        if (!px.isSaving()) member = v ? -1 : 0;
    };
    flag("Включение канала фазы Б", m_params.enableB, true);
    flag("Включение канала метки", m_params.enableMark, true);
    px.exchange(QStringLiteral("единица измерения"), m_params.units, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("разрешение"), m_params.resolution, std::optional<std::int32_t>(250));
    flag("Виртуальный канал перемещения", m_params.pathEnable, true);
    flag("Виртуальный канал скорости", m_params.speedEnable, true);
    flag("Инвертировать направление перемещения", m_params.inversion, false);
    flag("автопорог", m_params.autoLevel, true);
    // The strings identify the stored values, so they must keep their exact spelling for saved
    // projects to load. The channel names are not exchanged here.
    px.exchange(QStringLiteral("нижний порог срабатывания"), m_params.lowLevel, std::optional<float>(-2000.0f));
    px.exchange(QStringLiteral("верхний порог срабаотывания"), m_params.highLevel, std::optional<float>(2000.0f));
}

// ---- channels ------------------------------------------------------------------------------------------------------

std::int32_t CKuvEncoderCtrl::ChannelNumber(const QString& name) const {
    // Gives the position in the list, which is what the program is sent; AnnounceDerivedChannel
    // passes on the id of the found channel instead.
    const PickedChannel c = PickChannelByName(channelSetup().requestedChannels, name);
    return c.found() ? c.position : kNoChannel;
}

LRESULT CKuvEncoderCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Attach is called for every mode change with the mode as its argument, before the test below,
    // so the control also learns of a mode other than 1. Only mode 1 with a successful attach goes
    // on.
    const bool attached = m_params.Attach(int(w)) != 0;
    if (w != 1 || !attached) return 0;
    // Looked up afresh at each start, because a position is valid only for the current channel
    // list. The parameters must be sent before Run, so that the program starts with these channels
    // and settings.
    m_params.channelA = ChannelNumber(slotChannel(0).name);
    m_params.channelB = ChannelNumber(slotChannel(1).name);
    m_params.channelMark = ChannelNumber(slotChannel(2).name);
    m_params.SendParams();
    m_params.Run(0);
    // The program makes the derived channels only after it has started, so both are polled for
    // rather than announced here.
    SetTimer(hwnd(), kPathTimer, kAnnounceMs);
    SetTimer(hwnd(), kSpeedTimer, kAnnounceMs);
    return 0;
}

std::int32_t CKuvEncoderCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    // The three channel contacts differ only in slot, and the slot selects the stored name, the
    // timer and later the channel number.
    case 1: case 2: case 4: {
        const int slot = pinNum == 1 ? 0 : pinNum == 2 ? 1 : 2;
        SelectChannelsByName(helpString, slot);
        const std::vector<QString> names = ChannelNames(helpString);
        QString& stored = slot == 0 ? m_params.nameA : slot == 1 ? m_params.nameB : m_params.nameMark;
        // Only the first name of the list is kept. An empty list or the name already stored
        // changes nothing and starts no timer, so repeated refreshes do not delay a lookup that is
        // already pending.
        if (!names.empty() && names.front() != stored) {
            stored = names.front();
            // A further new name within the 500 ms restarts the same timer, so only the last one
            // is looked up.
            SetTimer(hwnd(), kResolveTimers[slot], kResolveMs);
        }
        break;
    }
    case 3:
        // The received value is stored as it is and sent even if unchanged, unlike in SetFlag.
        m_params.enableB = parametr;
        m_params.SendParams();
        break;
    case 5:
        m_params.enableMark = parametr;
        m_params.SendParams();
        break;
    // Sent directly and not through SendParams, so the settings are not repeated with it.
    case 6:
        // The reset, whatever the value.
        m_params.SetParam(7, 0.0);
        break;
    default: break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvEncoderCtrl::ResolveChannel(int slot) {
    // Timers repeat until killed; stopping this one first makes the lookup happen once per new
    // name.
    KillTimer(hwnd(), kResolveTimers[slot]);
    const QString& name = slot == 0 ? m_params.nameA : slot == 1 ? m_params.nameB : m_params.nameMark;
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    // A name missing from the pushed list sends nothing and leaves the previous channel number in
    // place.
    if (FindChannelIndex(list, name) >= 0) {
        std::int32_t& number = slot == 0 ? m_params.channelA : slot == 1 ? m_params.channelB : m_params.channelMark;
        number = ChannelNumber(name);
        m_params.SendParams();
    }
    // The names of the derived channels contain the name of phase A, so a new phase A means new
    // channels to find and announce. Phase B and the mark do not appear in those names. The
    // polling starts even if phase A itself was not found.
    if (slot == 0) {
        SetTimer(hwnd(), kPathTimer, kAnnounceMs);
        SetTimer(hwnd(), kSpeedTimer, kAnnounceMs);
    }
}

void CKuvEncoderCtrl::AnnounceDerivedChannel(bool speed) {
    const std::uintptr_t timer = speed ? kSpeedTimer : kPathTimer;
    // A channel that is switched off will not appear in the list, so its polling ends here instead
    // of running on.
    if ((speed ? m_params.speedEnable : m_params.pathEnable) == 0) {
        KillTimer(hwnd(), timer);
        return;
    }
    // With phase A named "K1", the displacement channel is looked for as "Перемещение K1" and
    // announced as "Перемещение K1;". The words must match the program's own naming, including the
    // single space.
    const QString name = (speed ? m_sSpeed : m_sPath) + QLatin1Char(' ') + m_params.nameA;
    const PickedChannel c = PickChannelByName(channelSetup().requestedChannels, name);
    if (!c.found()) return;    // not made by the program yet
    // Killed once the channel is found, so each start of the timer leads to at most one
    // announcement. Until then the timer keeps running and the search repeats every 100 ms.
    KillTimer(hwnd(), timer);
    SendRefreshData(speed ? 8 : 7, name + QLatin1Char(';'), c.id, VT_KUV_TEXT2);
}

void CKuvEncoderCtrl::OnTimer(std::uintptr_t id) {
    // Ids 1 to 3 become slots 0 to 2. The base class is given every id afterwards, including those
    // handled here.
    if (id >= 1 && id <= 3) ResolveChannel(int(id - 1));
    else if (id == kPathTimer) AnnounceDerivedChannel(false);
    else if (id == kSpeedTimer) AnnounceDerivedChannel(true);
    CKuvBasicOle::OnTimer(id);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvEncoderCtrl, "KuvEncoder", "{EA6AD60F-C85B-4262-B38A-6A39B75F6731}",
                     "{256B1E9A-175E-41B2-8C85-9734AC7090E6}", "Kuv.Encoder.1", "Энкодер", 1, 0)
