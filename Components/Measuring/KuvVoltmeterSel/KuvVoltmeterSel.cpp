// Селективный вольтметр: the front-end of the selective-voltmeter program. The
// block attaches its own unit to the program while the project runs, sends it
// the channel, averaging, frequency mode, frequency and band, and passes each
// measured voltage on.
#include <UnitMeter.h>

namespace kuv {

// The setters for averaging, frequency mode, frequency and band store their value and then have
// the unit resend its list, so the members below are the single source of what the unit is given.
// Measurements return by event through OnUnitResult.
class CKuvVoltmeterSelCtrl : public CKuvUnitMeterBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvVoltmeterSelCtrl() {
        // The list reads the members when it runs, not when it is built here, so a setter must
        // store its value before it calls SendParams. The lambda holds a bare this;
        // CKuvUnitMeterBase::OnClose empties sendList so that it is not run for a closed block.
        // The indexes 0 to 4 tell the unit which setting it receives.
        m_unit.sendList = [this](MeterUnit& u) {
            u.SetParam(0, m_nChannel);
            u.SetParam(1, m_nAverage);
            u.SetParam(2, m_nFreqMode);
            u.SetParam(3, m_fFrequency);
            u.SetParam(4, m_fBand);
        };
    }
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnUnitResult() override;

    // Not const, because AverageText corrects an index outside 0 to 2 in the member itself: a
    // stored 5 becomes 1 and reads as "1 " plus the seconds word.
    QString GetAverageTime() { return AverageText(m_nAverage, m_sSec); }
    void SetAverageTime(const QString& text) {
        // The match looks at the number and the space after it, so the translated seconds word
        // plays no part: "10 сек" gives 2, and a text with no known number gives 1.
        m_nAverage = AverageIndex(text);
        m_unit.SendParams();
    }
    bool GetAutoFrequency() const { return m_nFreqMode != 0; }
    void SetAutoFrequency(bool v) {
        m_nFreqMode = v ? -1 : 0;
        m_unit.SendParams();
        SetModifiedFlag();
    }
    float GetFrequency() const { return m_fFrequency; }
    void SetFrequency(float v) {
        m_fFrequency = v;
        m_unit.SendParams();
        SetModifiedFlag();
    }
    float GetFrequencyBar() const { return m_fBand; }
    void SetFrequencyBar(float v) {
        m_fBand = v;
        m_unit.SendParams();
        SetModifiedFlag();
    }

    std::int32_t m_nAverage = 0;
    std::int32_t m_nChannel = 0;
    std::int32_t m_nFreqMode = 0;
    float m_fFrequency = 0;
    float m_fBand = 0;
    // Empty means that no channel is chosen, and results are then held back whatever m_nChannel
    // says.
    QString m_sChannelName;
    QString m_sSec;
};

const DispatchTable& CKuvVoltmeterSelCtrl::staticDispatchTable() {
    using C = CKuvVoltmeterSelCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVoltmeterSel"), {
        property<&C::GetAverageTime, &C::SetAverageTime>(1, "AverageTime").help("Усреднение:0.1 сек;1 сек;10 сек;"),
        property<&C::GetAutoFrequency, &C::SetAutoFrequency>(2, "AutoFrequency").help("Автоустановка частоты"),
        property<&C::GetFrequency, &C::SetFrequency>(3, "Frequency").help("Частота измерений, Гц"),
        property<&C::GetFrequencyBar, &C::SetFrequencyBar>(4, "FrequencyBar").help("Полоса частоты измерений, Гц (0 — линия частоты измерений и по одной соседней с каждой стороны)"),
        property<&C::GetActivate, &C::SetActivate>(6, "Activate").help("Состояние работы"),
    });
    return t;
}

int CKuvVoltmeterSelCtrl::OnCreateComponent() {
    if (CreateMeter(QStringLiteral("Селективный вольтметр")) == -1) return -1;
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Управление состоянием работы селективного вольтметра"),
               0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Напр."), QStringLiteral("Измеренные значения напряжения"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    // Must follow CreateMeter, because the unit is given hwnd() as its parent.
    SetUpUnit(QStringLiteral("KuvVoltmeterSel"));
    AddPropertyManagerContact();
    SetQueue(15);
    m_sSec = LoadTranslatedString(3);
    return 0;
}

void CKuvVoltmeterSelCtrl::ExchangeOwnProperties(PropExchange& px) {
    // For data older than 0x10000 the members keep the values they already have.
    if (!versionsReach(0x10000)) return;
    // The default 1 is the 1 second entry, the same one that AverageText and AverageIndex fall
    // back to.
    px.exchange(QStringLiteral("Усреднение"), m_nAverage, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Канал измерений"), m_nChannel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Ручной или автоматический выбор частоты"), m_nFreqMode, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Частота"), m_fFrequency, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Полоса"), m_fBand, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Состояние"), m_nActive, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Имя канала"), m_sChannelName, std::optional<QString>(QString()));
}

LRESULT CKuvVoltmeterSelCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // AttachUnit has to stay the left operand: it also detaches when the project stops, and
    // testing m_bRunning first would skip that call. The second test then keeps a stopped project
    // from going on to Run.
    if (AttachUnit(m_bRunning) && m_bRunning) {
        m_unit.SendParams();
        m_unit.Run(0);
    }
    return 0;
}

std::int32_t CKuvVoltmeterSelCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        // Position and name change only when the channel is found. An unknown name therefore
        // leaves the previous channel measuring, with nothing resent to the unit.
        const ChannelText taken = TakeChannel(helpString, m_nChannel, &m_sChannelName);
        if (taken == ChannelText::Empty) {
            m_sChannelName.clear();
            // Partners get a zero at once instead of keeping the last voltage; later results are
            // held back by the empty name.
            SendValue(3, 0.0f);
        } else if (taken == ChannelText::Found && m_bRunning) {
            m_unit.SendParams();
        }
    } else if (pinNum == 2) {
        // Any number is stored as it comes and nonzero counts as on. The unit itself keeps
        // running; just the passing on of its results changes.
        m_nActive = parametr;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvVoltmeterSelCtrl::OnUnitResult() {
    UnitReading r;
    // False covers three cases: the unit gave no reading, the block is off, or no channel name is
    // set. The contact then keeps what was sent last.
    if (!ReadWhileActive(&r, &m_sChannelName)) return;
    SendValue(3, r.value);
}

} // namespace kuv

// The 3 becomes the major version of the type library and agrees with the high half of
// componentVersion, 0x30000. String 3 is the one OnCreateComponent loads, so the table and that
// call must change together.
KUV_METER_MODULE(kuv::CKuvVoltmeterSelCtrl, "KuvVoltmeterSel", "{72C655FF-7293-40C5-96CC-75A12CEAAD4E}",
                 "{C13D438D-DD94-4476-A9AC-D9674FE45259}", "Kuv.VoltmeterSel.1", "Селективный вольтметр", 3,
                 {{3, QStringLiteral("сек")}})
