// Арифмометр: combines two data-server channels into a result channel through
// the arithmetic program, which the block attaches through its own unit while
// the project runs. The block selects the two channels, sends the program the
// operation and the two constants and announces the result channel (the
// operation's short name, blanks and the first channel's name).
#include <UnitMeter.h>

namespace kuv {

namespace {
constexpr std::uintptr_t kAnnounceTimer = 1;
// The delay merges bursts: starting a timer again under the same id restarts it, so several
// changes within half a second lead to one announcement.
constexpr UINT kAnnounceMs = 500;
constexpr std::int32_t kOperations = 9;

// The position in this table is the operation's number. It is persisted and sent to the program as
// parameter 2, so reordering the entries would change the meaning of stored projects. kShortNames
// has to keep the same order.
const char* const kLongNames[kOperations] = {"Сложение", "Вычитание", "Умножение", "Деление", "Максимум", "Минимум",
                                             "Среднее арифметическое", "Модуль", "Среднее геометрическое"};
const char* const kShortNames[kOperations] = {"А+", "А-", "А*", "А:", "Макс", "Мин", "Мо", "СР", "СГ"};
} // namespace

class CKuvArithmometrCtrl : public CKuvUnitMeterBase {
    KUV_DECLARE_DISPATCH()
public:
    // The list reads the members at the moment it is called, which is why the setters store the
    // new value before they call SendParams. The positions 0 to 4 are the program's parameter
    // numbers.
    CKuvArithmometrCtrl() {
        m_unit.sendList = [this](MeterUnit& u) {
            u.SetParam(0, m_nFirst);
            u.SetParam(1, m_nSecond);
            u.SetParam(2, m_nOperation);
            u.SetParam(3, m_fMult);
            u.SetParam(4, m_fAdd);
        };
    }
    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t OnChannelAdded(std::int32_t, std::int32_t) override { return ChannelsChanged(); }
    std::int32_t OnChannelRemoved(std::int32_t, std::int32_t) override { return ChannelsChanged(); }
    void OnUnitResult() override { ReadUnit(&m_state); }

    // A number outside 0 to 8, which a stored property can bring in, is set back to 0 in the
    // member itself, so reading the property can change the state. The names must already have
    // been filled in by OnCreateComponent.
    QString GetOperation() {
        if (m_nOperation < 0 || m_nOperation >= kOperations) m_nOperation = 0;
        return m_longNames[m_nOperation];
    }
    // The text is matched against the translated names. The operation's short name is part of the
    // result channel's name, so a new announcement is due; the two constants are not part of it,
    // and their setters start no timer.
    void SetOperation(const QString& text) {
        m_nOperation = IndexOfExact(m_longNames, text);
        m_unit.SendParams();
        SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
        SetModifiedFlag();
    }
    float GetMultConstant() const { return m_fMult; }
    void SetMultConstant(float v) {
        m_fMult = v;
        m_unit.SendParams();
        SetModifiedFlag();
    }
    float GetAddConstant() const { return m_fAdd; }
    void SetAddConstant(float v) {
        m_fAdd = v;
        m_unit.SendParams();
        SetModifiedFlag();
    }

    // The result channel's name for the operation and first channel.
    QString ResultName() const;

    // The channel's number goes to the program, while its name serves to find the channel again
    // and, for the first channel, to build the result name. Both are persisted.
    std::int32_t m_nFirst = 0;
    QString m_sFirstName;
    std::int32_t m_nSecond = 0;
    QString m_sSecondName;
    std::int32_t m_nOperation = 0;
    float m_fMult = 1.0f;
    float m_fAdd = 0.0f;
    QString m_sResultName;
    std::int32_t m_nResultId = 0;
    UnitReading m_state;
    QStringList m_longNames, m_shortNames;

private:
    // A change in the channel list matters here during a run, when the result channel has to be
    // announced again; a stopped block does that at its next start.
    std::int32_t ChannelsChanged() {
        if (m_bRunning) SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
        return 0;
    }
    void AnnounceResultChannel();
};

const DispatchTable& CKuvArithmometrCtrl::staticDispatchTable() {
    using C = CKuvArithmometrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArithmometr"), {
        property<&C::GetOperation, &C::SetOperation>(1, "Operation")
            .help("Вариант операции с каналами данных:Сложение;Вычитание;Умножение;Деление;Максимум;Минимум;"
                  "Среднее арифметическое;Модуль;Среднее геометрическое;"),
        property<&C::GetMultConstant, &C::SetMultConstant>(2, "MultConstant").help("Константа для умножения"),
        property<&C::GetAddConstant, &C::SetAddConstant>(3, "AddConstant").help("Константа для сложения"),
    });
    return t;
}

// The contact numbers are used as literals elsewhere: 1 and 2 in RefreshData, 3 in
// AnnounceResultChannel. A failed CreateMeter ends creation before any contact is added.
int CKuvArithmometrCtrl::OnCreateComponent() {
    if (CreateMeter(QStringLiteral("Арифмометр")) == -1) return -1;
    AddContact(1, QStringLiteral("Канал 1"), QStringLiteral("ID сигнального канала 1."), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал 2"), QStringLiteral("ID сигнального канала 2."), 0.0f, 2.0f / 3.0f,
               CONTACT_INPUT, IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Канал"), QStringLiteral("ID получившегося в результате работы канала"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_POLYSIGNAL, VALUE_LONG, true, true, true);
    SetUpUnit(QStringLiteral("KuvArithmometr"));
    AddPropertyManagerContact();
    SetQueue(10);
    // Both lists are filled in table order, so m_nOperation indexes either of them directly.
    for (std::int32_t i = 0; i < kOperations; ++i) {
        m_longNames << Translate(QString::fromUtf8(kLongNames[i]));
        m_shortNames << Translate(QString::fromUtf8(kShortNames[i]));
    }
    return 0;
}

// The result channel's name and id are left out, as the name is built anew at each announcement.
void CKuvArithmometrCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Номер первого канала"), m_nFirst, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя первого канала"), m_sFirstName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Номер второго канала"), m_nSecond, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Имя второго канала"), m_sSecondName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Операция"), m_nOperation, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Константа для умножения"), m_fMult, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Константа для сложения"), m_fAdd, std::optional<float>(0.0f));
}

LRESULT CKuvArithmometrCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_CHANNEL_ADDED) return OnChannelAdded(std::int32_t(w), std::int32_t(l));
    if (msg == WM_KUV_CHANNEL_REMOVED) return OnChannelRemoved(std::int32_t(w), std::int32_t(l));
    return CKuvUnitMeterBase::windowProc(msg, w, l);
}

// AttachUnit stands first in the condition because it has to be called on stopping as well, with
// false; testing m_bRunning first would skip that call. The steps inside belong to the start
// alone.
LRESULT CKuvArithmometrCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (AttachUnit(m_bRunning) && m_bRunning) {
        // A stored channel the list does not hold becomes its first entry.
        KeepInList(m_nFirst, &m_sFirstName);
        KeepInList(m_nSecond, &m_sSecondName);
        // The parameters go out after KeepInList, which may have replaced a stored channel, and
        // before Run, so the program starts with channels that are in the list.
        m_unit.SendParams();
        m_unit.Run(0);
        SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
    }
    return 0;
}

std::int32_t CKuvArithmometrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    // The channel arrives as text in helpString, not in parametr. While the block is stopped
    // nothing is sent, since OnRunMode sends the parameters at the start. A new second channel
    // needs no announcement, because the result name holds the first channel's name alone.
    if (pinNum == 1 || pinNum == 2) {
        const bool first = pinNum == 1;
        const ChannelText taken =
            TakeChannel(helpString, first ? m_nFirst : m_nSecond, first ? &m_sFirstName : &m_sSecondName);
        if (taken == ChannelText::Found && m_bRunning) {
            m_unit.SendParams();
            if (first) SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvArithmometrCtrl::OnTimer(std::uintptr_t id) {
    if (id == kAnnounceTimer) AnnounceResultChannel();
    CKuvBasicOle::OnTimer(id);
}

// Corrects a wrong operation number for this call without touching the member. Addition and
// subtraction get two blanks, the others one: a first channel "X" gives "А+  X" for operation 0
// and "Макс X" for operation 4.
QString CKuvArithmometrCtrl::ResultName() const {
    const std::int32_t op = m_nOperation >= 0 && m_nOperation < kOperations ? m_nOperation : 0;
    const QString separator = op <= 1 ? QStringLiteral("  ") : QStringLiteral(" ");
    return m_shortNames.value(op) + separator + m_sFirstName;
}

void CKuvArithmometrCtrl::AnnounceResultChannel() {
    // Windows timers repeat, so stopping it here makes the announcement a single one.
    KillTimer(hwnd(), kAnnounceTimer);
    // Has to come before ResultName, which reads m_sFirstName.
    FillFromFirstChannel(m_sFirstName);
    m_sResultName = ResultName();
    AnnounceChannel(3, m_sResultName, m_nResultId);
}

} // namespace kuv

KUV_METER_MODULE(kuv::CKuvArithmometrCtrl, "KuvArithmometr", "{95351DB7-2804-4F92-8B7A-EE8C6A5CE724}",
                 "{D999DDCD-BFD3-451B-94F3-46F8593F76FD}", "Kuv.Arithmometr.1", "Арифмометр", 3, {})
