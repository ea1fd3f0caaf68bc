// Частотомер: the front-end of the frequency-meter program. The block attaches
// its own unit to the program while the project runs, sends it the channel and
// the averaging time and passes each measured frequency on.
#include <UnitMeter.h>

namespace kuv {

// Settings reach the unit in two ways: the whole list through SendParams at a start, and single
// values through SendParam while running. A change made while stopped stays in the members until
// the next start.
class CKuvFreqmetrCtrl : public CKuvUnitMeterBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvFreqmetrCtrl() {
        // Parameter 0 is the channel and 1 the averaging. UseChannel and SetAverageTime send the
        // same numbers singly, so the three places have to agree.
        m_unit.sendList = [this](MeterUnit& u) {
            u.SetParam(0, m_nChannel);
            u.SetParam(1, m_nAverage);
        };
    }
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    void ApplyChannels() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnUnitResult() override;

    QString GetAverageTime() { return AverageText(m_nAverage, m_sSec); }
    void SetAverageTime(const QString& text) {
        m_nAverage = AverageIndex(text);
        if (m_bRunning) SendParam(1, m_nAverage);
    }

    std::int32_t m_nAverage = 0;
    std::int32_t m_nChannel = 0;
    QString m_sChannelName;
    QString m_sSec;

private:
    // The channel number and name of a pick; parameter 0 while running.
    void UseChannel(const PickedChannel& picked) {
        // A failed search leaves the number and name as they were, so the meter keeps its previous
        // channel instead of falling to another one.
        if (!picked.found()) return;
        m_nChannel = picked.position;
        m_sChannelName = picked.name;
        if (m_bRunning) SendParam(0, m_nChannel);
    }
};

const DispatchTable& CKuvFreqmetrCtrl::staticDispatchTable() {
    using C = CKuvFreqmetrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFreqmetr"), {
        property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime")
            .help("Время усреднения:0.1 сек;1 сек;10 сек;"),
        property<&C::GetActivate, &C::SetActivate>(2, "Activate").help("Состояние работы"),
    });
    return t;
}

int CKuvFreqmetrCtrl::OnCreateComponent() {
    // On failure there are no contacts and no unit set up. Contacts 1 and 2 are handled by
    // RefreshData, and contact 3 is where OnUnitResult sends.
    if (CreateMeter(QStringLiteral("Частотомер")) == -1) return -1;
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/выкл"), QStringLiteral("Управление состоянием работы частотомера"), 0.0f,
               2.0f / 3.0f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Частота"), QStringLiteral("Измеренные значения частоты"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    SetUpUnit(QStringLiteral("KuvFreqmetr"));
    AddPropertyManagerContact();
    // Id 3 is the entry for seconds in the module's string table; GetAverageTime passes the word
    // to AverageText.
    m_sSec = LoadTranslatedString(3);
    return 0;
}

void CKuvFreqmetrCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Усреднение"), m_nAverage, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Канал"), m_nChannel, std::optional<std::int32_t>(0));
    // The name is stored along with the number because a position can change between sessions.
    // ApplyChannels uses this name to find the channel again.
    px.exchange(QStringLiteral("Имя канала"), m_sChannelName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Состояние"), m_nActive, std::optional<std::int32_t>(1));
}

LRESULT CKuvFreqmetrCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // AttachUnit is called at a start and at a stop, with the state read after the base call. The
    // list is sent only when it succeeds and the project is running.
    if (AttachUnit(m_bRunning) && m_bRunning) m_unit.SendParams();
    return 0;
}

// Looks the channel up by name whenever the list is applied, because its position may have moved.
// If two channels are inserted ahead of the one at position 2, the search yields 4, and UseChannel
// stores that and sends it to a running unit.
void CKuvFreqmetrCtrl::ApplyChannels() {
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    if (!selectedChannels().empty()) {
        // The selection by name, found again in the new list.
        UseChannel(PickChannelByName(list, selectedChannels().front().name));
    } else if (!m_sChannelName.isEmpty()) {
        // Nothing selected since loading: the stored name is looked up instead of being dropped.
        UseChannel(PickChannelByName(list, m_sChannelName));
    }
    CKuvBasicOle::ApplyChannels();
}

std::int32_t CKuvFreqmetrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        const PickedChannel picked = PickByName(helpString);
        // The selection is examined after PickByName. When it is empty the name is cleared too,
        // otherwise ApplyChannels would take it for a stored name and bring the dropped channel
        // back. The number is left unchanged.
        if (selectedChannels().empty()) m_sChannelName.clear();
        else UseChannel(picked);
    } else if (pinNum == 2) {
        // The state is just recorded here; nothing is sent to the unit from this branch.
        m_nActive = parametr;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvFreqmetrCtrl::OnUnitResult() {
    UnitReading r;
    // When the read is refused, nothing goes out on contact 3 and partners get no new value.
    if (!ReadWhileActive(&r, &m_sChannelName)) return;
    SendValue(3, r.value);
}

} // namespace kuv

KUV_METER_MODULE(kuv::CKuvFreqmetrCtrl, "KuvFreqmetr", "{DF8E4FB7-F7C8-43B5-B74C-F0F4101EDD01}",
                 "{D1431EA9-E843-4A47-9139-C4A8C26E2A0D}", "Kuv.Freqmetr.1", "Частотомер", 3,
                 {{3, QStringLiteral("сек")}})
