// Виброметр: the front-end of the host's vibration program. Each result brings
// acceleration, velocity and displacement for contacts 3, 4 and 5. Results are
// ignored for a settling time after every run start, switch-on and channel-list
// change, counted in one-second ticks that one thread of the module posts to
// every vibrometer window.
#include <ComponentModule.h>
#include <MeterCommon.h>
#include <ModuleThread.h>

#include <kuv/systemclock.h>

namespace kuv {

namespace {

std::int32_t g_vibrometerCount = 0;   // vibrometers made in this module; never goes down

// One vibrometer window of the tick list.
struct TickEntry {
    // Handle of the window to tick. It is also the key by which the component takes its entry off
    // the list again, and a zero owner is skipped.
    HWND owner = 0;
    std::uint64_t periodMs = 1000;
    std::uint64_t lastPost = 0;
    // Posted before it is increased, so the first tick carries 0, the second 1000, the third 2000.
    std::int32_t accumulatedMs = 0;
    std::int32_t toggle = 0;
};

// The function-local static builds the list, and with it the worker, on the first call, so all
// vibrometers of the module share it. The worker does not touch a component: it posts messages,
// and the waiting time is counted where the window handles them.
ModuleThread<TickEntry>& tickList() {
    static ModuleThread<TickEntry> list("kuv-vibro-ticks", 100, [](std::vector<TickEntry>& entries, std::uint64_t& last) {
        const std::uint64_t now = tickCount64();
        // Passes that follow the last accepted one by less than 6 ms are skipped for the whole
        // list, not per entry.
        if (now - last < 6) return;
        last = now;
        for (TickEntry& e : entries) {
            if (!e.owner || now - e.lastPost < e.periodMs) continue;
            // The next period counts from the actual post, so a delayed pass shifts the later
            // ticks and does not cause a burst. A post at 6040 ms makes the next one due at 7040
            // ms, even if the one before was at 5000 ms.
            e.lastPost = now;
            if (IsWindow(e.owner)) PostMessage(e.owner, WM_KUV_THREAD_TICK, WPARAM(e.toggle), LPARAM(e.accumulatedMs));
            e.accumulatedMs += std::int32_t(e.periodMs);
            e.toggle = e.toggle ? 0 : 1;
        }
    });
    return list;
}

} // namespace

// Settings come in through properties and contacts and are passed to the host as events. Results
// come back through MultiVibrometerData, which is gated by the waiting flag, the on/off state and
// the channel name.
class CKuvVibroMetrCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    enum : DISPID { EV_NEW = 168, EV_AVERAGE = 169, EV_CHANNEL = 170, EV_MEASURE = 171, EV_FILTER = 172 };

    ~CKuvVibroMetrCtrl() override {
        // Covers a component destroyed without OnClose. OnClose zeroes the handle, so the entry is
        // not removed twice.
        if (m_tickOwner) tickList().remove(m_tickOwner);
    }
    // Equals the highest version tested in ExchangeOwnProperties. A newly stored value needs a
    // higher number here and a test of its own there.
    std::uint32_t componentVersion() const override { return 0x30003; }
    int OnCreateComponent() override;
    void OnClose() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void ApplyChannels() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetAverageTime() { return meter::AverageText(m_nAverage, m_sTexts[0]); }
    void SetAverageTime(const QString& text) {
        m_nAverage = meter::AverageIndex(text);
        changed(EV_AVERAGE, m_nAverage);
    }
    QString GetMeasureType() {
        // The index may come unchecked from stored data, so it is brought back into range before
        // it is used on the table.
        if (m_nMeasure < 0 || m_nMeasure > 2) m_nMeasure = 0;
        static const int text[3] = {2, 1, 3};   // Пик, СКЗ, Амплитуда
        return m_sTexts[text[m_nMeasure]];
    }
    void SetMeasureType(const QString& v) {
        // The order of this list defines the stored index: 0 peak, 1 RMS, 2 amplitude. It differs
        // from the order in m_sTexts and must match the table in GetMeasureType, or a value would
        // read back as another one.
        m_nMeasure = meter::ChoiceIndex(v, {m_sTexts[2], m_sTexts[1], m_sTexts[3]}, 0);
        changed(EV_MEASURE, m_nMeasure);
    }
    float GetReactionTime() const { return m_fReaction; }
    void SetReactionTime(float v) {
        m_fReaction = v;
        SetModifiedFlag();
    }
    bool GetActivate() const { return m_nActive != 0; }
    void SetActivate(bool v) {
        // Stores the automation form of true, -1. Contact 2 and stored data may put other nonzero
        // values here, so tests must compare with 0 and not with 1 or -1.
        const std::int32_t value = v ? -1 : 0;
        if (value != m_nActive) {
            m_nActive = value;
            if (m_bRunning) RestartWait();
        }
        SetModifiedFlag();
    }
    QString GetFIR() {
        if (m_nFilter < 0 || m_nFilter > 3) m_nFilter = 0;
        // Filter texts occupy entries 4 to 7, so index 2 reads entry 6, "3 - 10000 Гц".
        return m_sTexts[4 + m_nFilter];
    }
    void SetFIR(const QString& v) {
        m_nFilter = meter::ChoiceIndex(v, {m_sTexts[4], m_sTexts[5], m_sTexts[6], m_sTexts[7]}, 0);
        changed(EV_FILTER, m_nFilter);
    }
    std::int32_t MultiVibrometerData(float acceleration, float velocity, float displacement);
    bool GetNeedVelocity() const { return m_bNeedVelocity; }
    void SetNeedVelocity(bool v) {
        m_bNeedVelocity = v;
        SetModifiedFlag();
    }
    bool GetNeedMotion() const { return m_bNeedMotion; }
    void SetNeedMotion(bool v) {
        m_bNeedMotion = v;
        SetModifiedFlag();
    }

    bool waiting() const { return m_bWaiting; }

private:
    void changed(DISPID event, std::int32_t value) {
        // The window handle and the module-wide number tell the host which vibrometer changed. The
        // three arguments match the three VT_I4 declared for these events in the dispatch table.
        fireEvent(event, std::int32_t(hwnd()), m_nIndex, value);
        SetModifiedFlag();
    }
    // Drops the time already waited, so two restarts in a row give one full wait counted from the
    // second. Ticks handled in windowProc end it.
    void RestartWait() {
        m_fWaited = 0;
        m_bWaiting = true;
    }

    std::int32_t m_nActive = 1;
    std::int32_t m_nAverage = 0;
    std::int32_t m_nChannel = 0;
    std::int32_t m_nMeasure = 0;
    std::int32_t m_nFilter = 0;
    // In seconds, because each tick adds 1.0 to the time it is compared with.
    float m_fReaction = 0.0f;
    // An empty name means that no channel is chosen, and MultiVibrometerData then sends nothing.
    QString m_sChannelName;
    bool m_bNeedVelocity = false;
    bool m_bNeedMotion = false;
    // Entry 0 is the unit of the averaging time, 1 to 3 are measurement types, 4 to 7 are filters.
    // OnCreateComponent translates them in place, and both getters and setters use the translated
    // texts.
    QString m_sTexts[8] = {QStringLiteral("сек"),          QStringLiteral("СКЗ"),
                           QStringLiteral("Пик"),          QStringLiteral("Амплитуда"),
                           QStringLiteral("0.5 - 200 Гц"), QStringLiteral("10 - 1000 Гц"),
                           QStringLiteral("3 - 10000 Гц"), QStringLiteral("1 - 10 Гц")};
    bool m_bWaiting = false;
    float m_fWaited = 0.0f;
    std::int32_t m_nIndex = 0;
    HWND m_tickOwner = 0;
};

const DispatchTable& CKuvVibroMetrCtrl::staticDispatchTable() {
    using C = CKuvVibroMetrCtrl;
    // The numbers are the dispatch identifiers by which callers reach the members, so existing
    // ones must keep their meaning. The argument lists of the events must follow the fireEvent
    // calls.
    static const DispatchTable t(
        &CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVibroMetr"),
        {
            property<&C::GetAverageTime, &C::SetAverageTime>(1, QStringLiteral("AverageTime"))
                .help(QStringLiteral("Усреднение:0.1 сек;1 сек;10 сек;")),
            property<&C::GetMeasureType, &C::SetMeasureType>(2, QStringLiteral("MeasureType"))
                .help(QStringLiteral("Тип измерения:СКЗ;Пик;Амплитуда;")),
            property<&C::GetReactionTime, &C::SetReactionTime>(3, QStringLiteral("ReactionTime"))
                .help(QStringLiteral("Минимальное время сервера для работы, с")),
            property<&C::GetActivate, &C::SetActivate>(4, QStringLiteral("Activate"))
                .help(QStringLiteral("Состояние работы")),
            property<&C::GetFIR, &C::SetFIR>(5, QStringLiteral("FIR"))
                .help(QStringLiteral("Фильтрация:0.5 - 200 Гц;10 - 1000 Гц;3 - 10000 Гц;1 - 10 Гц;")),
            method<&C::MultiVibrometerData>(6, QStringLiteral("MultiVibrometerData")).hidden(),
            property<&C::GetNeedVelocity, &C::SetNeedVelocity>(7, QStringLiteral("NeedVelocity"))
                .help(QStringLiteral("Требуются данные по скорости")),
            property<&C::GetNeedMotion, &C::SetNeedMotion>(8, QStringLiteral("NeedMotion"))
                .help(QStringLiteral("Требуются данные по перемещению")),
        },
        {
            event(EV_NEW, QStringLiteral("NewVibrometer"), {VT_I4, VT_I4}).hidden(),
            event(EV_AVERAGE, QStringLiteral("VibrometerAverageTime"), {VT_I4, VT_I4, VT_I4}).hidden(),
            event(EV_CHANNEL, QStringLiteral("VibrometerFluxChanNum"), {VT_I4, VT_I4, VT_I4}).hidden(),
            event(EV_MEASURE, QStringLiteral("VibrometerAverageType"), {VT_I4, VT_I4, VT_I4}).hidden(),
            event(EV_FILTER, QStringLiteral("VibrometerFilter"), {VT_I4, VT_I4, VT_I4}).hidden(),
        });
    return t;
}

int CKuvVibroMetrCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Виброметр");
    // Everything below needs the window: contacts, the tick entry and the event all depend on it.
    // On failure nothing has been registered yet, so there is nothing to undo.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("ID сигнального канала"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение виброметра"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Ускор(a)"), QStringLiteral("Ускорение"), 1.0f, 0.25f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Скор(v)"), QStringLiteral("Скорость"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
    AddContact(5, QStringLiteral("Перем(s)"), QStringLiteral("Перемещение"), 1.0f, 0.75f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    for (QString& t : m_sTexts) t = Translate(t);
    m_tickOwner = hwnd();
    // The remaining fields keep their defaults: a period of 1000 ms and a last post at 0, which
    // makes the first tick due at once on a system that has been up for more than a second.
    tickList().add(TickEntry{m_tickOwner});
    SetQueue(10);
    // Numbers start at 0, and closing a vibrometer does not free its number. The index must be set
    // before EV_NEW, which reports it.
    m_nIndex = g_vibrometerCount++;
    fireEvent(EV_NEW, std::int32_t(hwnd()), m_nIndex);
    return 0;
}

void CKuvVibroMetrCtrl::OnClose() {
    // The entry leaves the list before the base class closes the window, so the worker stops
    // posting to it first.
    if (m_tickOwner) {
        tickList().remove(m_tickOwner);   // the last one stops and joins the thread
        m_tickOwner = 0;
    }
    CKuvBasicOle::OnClose();
}

void CKuvVibroMetrCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Усреднение"), m_nAverage, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Канал"), m_nChannel, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("СКЗ - пик - амплитуда"), m_nMeasure, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Состояние"), m_nActive, std::optional<std::int32_t>(1));
    px.exchange(QStringLiteral("Имя канала"), m_sChannelName, std::optional<QString>(QString()));
    // No member stands behind this entry. The reaction time itself is stored under another key
    // from version 0x30003 on.
    if (versionsReach(0x10001))
        px.exchangeDropped(QStringLiteral("Минимальное время сервера в секундах для работы виброметра"), Variant(0.0f));
    if (versionsReach(0x10002))
        px.exchange(QStringLiteral("Фильтрация:0.5 - 200 Гц;10 - 1000 Гц;3 - 10000 Гц;1 - 10 Гц;"), m_nFilter,
                    std::optional<std::int32_t>(0));
    if (versionsReach(0x30003))
        px.exchange(QStringLiteral("Минимальное время сервера для работы"), m_fReaction, std::optional<float>(0.0f));
}

LRESULT CKuvVibroMetrCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_THREAD_TICK) {
        if (m_bRunning && m_bWaiting) {
            // Ticks run freely, so the first one may come at any moment within a second after the
            // restart. With a reaction time of 2.5 the third tick ends the wait (3.0 >= 2.5),
            // after about 2 to 3 seconds; with 0 the next tick ends it.
            m_fWaited += 1.0f;
            if (m_fWaited >= m_fReaction) m_bWaiting = false;
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

LRESULT CKuvVibroMetrCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Done whatever the mode parameter says. Ticks count only while m_bRunning is set, so a wait
    // restarted with the flag clear lasts into the next run.
    RestartWait();
    return 0;
}

void CKuvVibroMetrCtrl::ApplyChannels() {
    if (m_bRunning) RestartWait();
    CKuvBasicOle::ApplyChannels();
}

std::int32_t CKuvVibroMetrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        // A result that is neither Empty nor Found leaves the previous channel in force.
        const meter::ChannelChoice choice = meter::ChooseChannel(*this, helpString);
        if (choice.kind == meter::ChannelChoice::Empty) {
            m_sChannelName.clear();
            // Zeros go to all three outputs, whatever the Need flags say, so that no reading of
            // the former channel remains there.
            for (std::int32_t c : {3, 4, 5}) SendFloat(c, 0.0f);
        } else if (choice.kind == meter::ChannelChoice::Found) {
            m_nChannel = choice.channel.position;
            m_sChannelName = choice.channel.name;
            fireEvent(EV_CHANNEL, std::int32_t(hwnd()), m_nIndex, m_nChannel);
        }
    } else if (pinNum == 2) {
        m_nActive = parametr;
        // Each nonzero value restarts the wait, even if the vibrometer was already on. Switching
        // off needs no restart, because MultiVibrometerData tests m_nActive itself.
        if (parametr != 0) RestartWait();
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvVibroMetrCtrl::MultiVibrometerData(float acceleration, float velocity, float displacement) {
    // Rejected results are dropped, not kept for later, and the return value is 0 in either case,
    // so the caller cannot tell them apart.
    if (m_bWaiting || !m_nActive || m_sChannelName.isEmpty()) return 0;
    SendFloat(3, acceleration);
    // Without its flag a contact gets no value at all, not a zero. Acceleration goes out
    // unconditionally.
    if (m_bNeedVelocity) SendFloat(4, velocity);
    if (m_bNeedMotion) SendFloat(5, displacement);
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE_INFO(kuv::CKuvVibroMetrCtrl, "KuvVibroMetr", "{1ABA384B-41BD-44F7-AFCB-26D25DD098AD}",
                          "{BD0EB46B-A022-4D53-9505-7D4A76FF5EAB}", "Kuv.VibroMetr.1", "Kuv.Vibrometr.1", "Виброметр",
                          1, 0)
