// Тахометр: the front-end of the tachometer program, which measures the speed
// of rotation and counts revolutions from a pulse channel. The block attaches
// its own unit to the program while the project runs, sends it the channel, the
// shaft parameters, the thresholds and the units, forwards a reset and passes
// the speed and the revolution count on.
#include <UnitMeter.h>

namespace kuv {

namespace {
// These numbers are the agreement with the tachometer program and cannot be renumbered on this
// side alone. The two shaft entries are the first of three: the driving shafts take 3 to 5 and the
// driven ones 6 to 8, which is why the next name starts at 9.
enum : std::int32_t {
    PARAM_CHANNEL = 0,
    PARAM_RESET = 2,
    PARAM_DRIVE1 = 3,
    PARAM_DRIVEN1 = 6,
    PARAM_AUTO_LEVEL = 9,
    PARAM_LOW = 10,
    PARAM_HIGH = 11,
    PARAM_AMPLIFY = 12,
    PARAM_RPS = 13,
    PARAM_REVS_CHANNEL = 14,
};
// Tells which quantity a result carries; OnUnitResult chooses the output pin by it.
enum : std::int32_t { KIND_SPEED = 0, KIND_REVOLUTIONS = 1 };
} // namespace

class CKuvTahoMeterCtrl : public CKuvUnitMeterBase {
    KUV_DECLARE_DISPATCH()
public:
    CKuvTahoMeterCtrl() {
        // The full list, read from the members when it is sent. The reset is left out on purpose
        // of the list's use: it is a command, and sending it here would clear the revolution count
        // with every resend of the settings.
        m_unit.sendList = [this](MeterUnit& u) {
            u.SetParam(PARAM_CHANNEL, m_nChannel);
            // Index i goes out as parameter 3 + i, so the third driving shaft, i = 2, is parameter
            // 5.
            for (int i = 0; i < 3; ++i) u.SetParam(PARAM_DRIVE1 + i, m_nDrive[i]);
            for (int i = 0; i < 3; ++i) u.SetParam(PARAM_DRIVEN1 + i, m_nDriven[i]);
            u.SetParam(PARAM_AUTO_LEVEL, m_bAutoLevel);
            u.SetParam(PARAM_LOW, m_fLow);
            u.SetParam(PARAM_HIGH, m_fHigh);
            u.SetParam(PARAM_AMPLIFY, m_nAmplify);
            u.SetParam(PARAM_RPS, m_nRps);
            u.SetParam(PARAM_REVS_CHANNEL, m_nRevsChannel);
        };
    }
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange&) override {}
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnUnitResult() override;

    // A stored value, sent while running.
    template <class T>
    void Store(T& member, T value, std::int32_t param) {
        // The member is changed in either state, but the program hears of it at once only during a
        // run. A value set while stopped goes out with the full list at the next start. For
        // example, SetDrive2(5) in a run stores 5 in m_nDrive[1] and sends parameter 4 with 5.0.
        member = value;
        SetModifiedFlag();
        if (m_bRunning) SendParam(param, double(value));
    }
    std::int32_t GetDrive1() const { return m_nDrive[0]; }
    void SetDrive1(std::int32_t v) { Store(m_nDrive[0], v, PARAM_DRIVE1); }
    std::int32_t GetDrive2() const { return m_nDrive[1]; }
    // The second and third shafts are reached by adding 1 and 2 to the first one's number, the
    // same sums as in the full list.
    void SetDrive2(std::int32_t v) { Store(m_nDrive[1], v, PARAM_DRIVE1 + 1); }
    std::int32_t GetDrive3() const { return m_nDrive[2]; }
    void SetDrive3(std::int32_t v) { Store(m_nDrive[2], v, PARAM_DRIVE1 + 2); }
    std::int32_t GetDriven1() const { return m_nDriven[0]; }
    void SetDriven1(std::int32_t v) { Store(m_nDriven[0], v, PARAM_DRIVEN1); }
    std::int32_t GetDriven2() const { return m_nDriven[1]; }
    void SetDriven2(std::int32_t v) { Store(m_nDriven[1], v, PARAM_DRIVEN1 + 1); }
    std::int32_t GetDriven3() const { return m_nDriven[2]; }
    void SetDriven3(std::int32_t v) { Store(m_nDriven[2], v, PARAM_DRIVEN1 + 2); }
    // True: the program sets its thresholds itself (getter, setter and parameter 9 agree).
    bool GetAutoLevel() const { return m_bAutoLevel != 0; }
    // Store deduces one type from both the member and the value, so the flag is cast to the
    // member's own type; a plain bool or int would not compile. The program receives 1.0 or 0.0.
    void SetAutoLevel(bool v) { Store(m_bAutoLevel, std::uint8_t(v ? 1 : 0), PARAM_AUTO_LEVEL); }
    float GetLowLevel() const { return m_fLow; }
    void SetLowLevel(float v) { Store(m_fLow, v, PARAM_LOW); }
    float GetHighLevel() const { return m_fHigh; }
    void SetHighLevel(float v) { Store(m_fHigh, v, PARAM_HIGH); }
    std::int32_t GetRps() const { return m_nRps; }
    void SetRps(std::int32_t v) { Store(m_nRps, v, PARAM_RPS); }
    std::int32_t GetVirtChanRevs() const { return m_nRevsChannel; }
    void SetVirtChanRevs(std::int32_t v) { Store(m_nRevsChannel, v, PARAM_REVS_CHANNEL); }
    std::int32_t GetAmplify() const { return m_nAmplify; }
    void SetAmplify(std::int32_t v) { Store(m_nAmplify, v, PARAM_AMPLIFY); }

    std::int32_t m_nChannel = 0;
    QString m_sChannelName;
    // Shaft parameters start at 1 and not at 0, as does the multiplier below, so an untouched
    // block sends neutral factors.
    std::int32_t m_nDrive[3] = {1, 1, 1};
    std::int32_t m_nDriven[3] = {1, 1, 1};
    std::uint8_t m_bAutoLevel = 0;
    float m_fLow = 0;
    float m_fHigh = 0;
    std::int32_t m_nRps = 0;
    std::int32_t m_nRevsChannel = 0;
    std::int32_t m_nAmplify = 1;
};

const DispatchTable& CKuvTahoMeterCtrl::staticDispatchTable() {
    using C = CKuvTahoMeterCtrl;
    // The ids 1 to 13 are what automation clients bind to. They are separate from the parameter
    // numbers above: DriveParametr1 has id 1 but is sent as parameter 3.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTahoMeter"), {
        property<&C::GetDrive1, &C::SetDrive1>(1, "DriveParametr1").help("Кинематический параметр ведущего вала 1"),
        property<&C::GetDrive2, &C::SetDrive2>(2, "DriveParametr2").help("Кинематический параметр ведущего вала 2"),
        property<&C::GetDrive3, &C::SetDrive3>(3, "DriveParametr3").help("Кинематический параметр ведущего вала 3"),
        property<&C::GetDriven1, &C::SetDriven1>(4, "DrivenParametr1").help("Кинематический параметр ведомого вала 1"),
        property<&C::GetDriven2, &C::SetDriven2>(5, "DrivenParametr2").help("Кинематический параметр ведомого вала 2"),
        property<&C::GetDriven3, &C::SetDriven3>(6, "DrivenParametr3").help("Кинематический параметр ведомого вала 3"),
        property<&C::GetAutoLevel, &C::SetAutoLevel>(7, "AutoLevel").help("Автоматическая установка порога"),
        property<&C::GetLowLevel, &C::SetLowLevel>(8, "LowLevel").help("Нижний порог, ед. изм."),
        property<&C::GetHighLevel, &C::SetHighLevel>(9, "HighLevel").help("Верхний порог, ед. изм."),
        property<&C::GetActivate, &C::SetActivate>(10, "Activate").help("Состояние работы тахометра"),
        property<&C::GetRps, &C::SetRps>(11, "RPS").help("Единица измерений: 0 - об/мин, 1 - об/сек"),
        property<&C::GetVirtChanRevs, &C::SetVirtChanRevs>(12, "VirtChanRevs")
            .help("Создание виртуального канала кол-ва оборотов"),
        property<&C::GetAmplify, &C::SetAmplify>(13, "Amplify").help("Множитель"),
    });
    return t;
}

int CKuvTahoMeterCtrl::OnCreateComponent() {
    // A failed creation ends here, before any contact is added or the unit is set up.
    if (CreateMeter(QStringLiteral("Тахометр")) == -1) return -1;
    // Pins 1 to 3 are the inputs RefreshData tells apart by number, and pins 4 and 5 are the
    // outputs OnUnitResult sends to, so the numbers must agree in all three places.
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Сброс"), QStringLiteral("Сброс накопленного числа оборотов в ноль"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Вкл/выкл"), QStringLiteral("Управление состоянием работы тахометра"), 0.0f, 0.75f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Скорость"), QStringLiteral("Измеренное значение скорости вращения, об./мин."), 1.0f,
               1.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Обороты"), QStringLiteral("Количество совершенных оборотов с момента последнего сброса"),
               1.0f, 2.0f / 3.0f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    SetUpUnit(QStringLiteral("KuvTahoMeter"));
    SetQueue(15);
    return 0;
}

LRESULT CKuvTahoMeterCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // AttachUnit gets the new state at the start and at the end of a run. The full list follows a
    // successful start, and this is how settings changed while stopped reach the program.
    if (AttachUnit(m_bRunning) && m_bRunning) m_unit.SendParams();
    return 0;
}

std::int32_t CKuvTahoMeterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        const ChannelText taken = TakeChannel(helpString, m_nChannel, &m_sChannelName);
        if (taken == ChannelText::Empty) {
            // Both outputs are set to 0 when the channel is taken away, so that neither the speed
            // nor the count of the old channel stays on show.
            m_sChannelName.clear();
            SendValue(4, 0.0f);
            SendValue(5, 0.0f);
        } else if (taken == ChannelText::Found && m_bRunning) {
            // The channel number goes out alone, since a new channel leaves the other settings as
            // they were.
            SendParam(PARAM_CHANNEL, m_nChannel);
        }
    } else if (pinNum == 2) {
        // A nonzero level sends the reset and the return to 0 does not, so a pulse of 1 and then 0
        // resets once. Outside a run the request is dropped and not kept for the next start.
        if (m_bRunning && parametr != 0) SendParam(PARAM_RESET, 0.0);
    } else if (pinNum == 3) {
        // The state is just stored here, as any number; nonzero means on.
        m_nActive = parametr;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvTahoMeterCtrl::OnUnitResult() {
    UnitReading r;
    if (!ReadWhileActive(&r, &m_sChannelName)) return;
    // Speed and revolutions come as separate results, each with one value, so a call updates one
    // pin and leaves the other as it was. A result of another kind is passed over.
    if (r.kind == KIND_SPEED) SendValue(4, r.value);
    else if (r.kind == KIND_REVOLUTIONS) SendValue(5, r.value);
}

} // namespace kuv

// The GUIDs and Kuv.TahoMeter.1 identify the block to COM clients and have to differ from those of
// the other blocks.
KUV_METER_MODULE(kuv::CKuvTahoMeterCtrl, "KuvTahoMeter", "{5CC10DF0-C738-4E9F-8DC8-00C3845669B1}",
                 "{33E393E3-F490-4FC0-8C91-42B02B9379B5}", "Kuv.TahoMeter.1", "Тахометр", 1, {})
