// Канал формулы: declares a data-server channel computed from other channels
// by a formula. The component computes nothing: its seven parameters go to the
// host by event 160 (the host hands them to the formula program), and while the
// project runs it waits for the channel of its name in the pushed channel list
// and then announces it once on contact 1.
#include <ComponentModule.h>

#include <kuv/protocol.h>

namespace kuv {

namespace {

constexpr DISPID kFormulaParamChanged = 160;
// Both timers belong to the same window, so the ids must differ: OnTimer tells them apart by
// nothing else.
constexpr std::uintptr_t kAnnounceTimer = 1, kDeclareTimer = 2;
constexpr unsigned kAnnounceMs = 1000, kDeclareMs = 1000;

// The numbers are sent to the host, and DeclareParameters walks them from first to last, so a new
// entry after PARAM_FREQUENCY also needs the loop's end moved. Each is one less than its property
// id: the formula is parameter 4 and property 5.
enum Param : std::int32_t {
    PARAM_NAME = 0, PARAM_UNIT, PARAM_MAX, PARAM_REFERENCE, PARAM_FORMULA, PARAM_MIN, PARAM_FREQUENCY
};

// The position of the first pushed channel named exactly name (one trailing
// ";" removed), -1 when none.
std::int32_t FindChannelIndex(const std::vector<ChannelRequest>& list, QString name) {
    // The name is taken by value, so chop leaves the caller's string alone. One separator goes at
    // most: "А;;" is searched for as "А;".
    if (name.endsWith(QLatin1Char(';'))) name.chop(1);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return std::int32_t(i);
    return -1;
}

} // namespace

// Two independent paths run here. Parameters go to the host from the setters at once and from a
// timer after creation; the finished channel goes to linked components from a second timer, which
// repeats until the channel turns up.
class CKuvFormulaChannelCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;
    void ExchangeOwnProperties(PropExchange&) override {}

    QString GetChannelName() const { return m_sName; }
    void SetChannelName(const QString& v) { SetText(m_sName, v, PARAM_NAME); }
    QString GetConversion() const { return m_sUnit; }
    void SetConversion(const QString& v) { SetText(m_sUnit, v, PARAM_UNIT); }
    float GetMaxLevel() const { return m_fMax; }
    void SetMaxLevel(float v) { SetNumber(m_fMax, v, PARAM_MAX); }
    float GetReferense() const { return m_fReference; }
    void SetReferense(float v) { SetNumber(m_fReference, v, PARAM_REFERENCE); }
    QString GetFormula() const { return m_sFormula; }
    void SetFormula(const QString& v) { SetText(m_sFormula, v, PARAM_FORMULA); }
    float GetMinLevel() const { return m_fMin; }
    void SetMinLevel(float v) { SetNumber(m_fMin, v, PARAM_MIN); }
    float GetFrequency() const { return m_fFrequency; }
    void SetFrequency(float v) { SetNumber(m_fFrequency, v, PARAM_FREQUENCY); }

private:
    // The member is stored first because Declare reads it from there. The event is fired at once,
    // running or not, and without comparing old and new values.
    void SetText(QString& member, const QString& v, Param p) {
        member = v;
        Declare(p);
        SetModifiedFlag();
    }
    // Each number is taken as given; the minimum and maximum are not compared with each other.
    void SetNumber(float& member, float v, Param p) {
        member = v;
        Declare(p);
        SetModifiedFlag();
    }
    void Declare(Param p);
    void DeclareParameters();
    void AnnounceChannel();

    QString m_sName, m_sUnit;
    float m_fMax = 1000.0f, m_fReference = 0.001f;
    QString m_sFormula = QStringLiteral("0");
    float m_fMin = 0.001f, m_fFrequency = 100.0f;
    QString m_sDefaultName, m_sDefaultUnit;
};

const DispatchTable& CKuvFormulaChannelCtrl::staticDispatchTable() {
    using C = CKuvFormulaChannelCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFormulaChannel"), {
        property<&C::GetChannelName, &C::SetChannelName>(1, "ChannelName").help("Имя канала"),
        property<&C::GetConversion, &C::SetConversion>(2, "Conversion").help("Единица измерения по каналу"),
        property<&C::GetMaxLevel, &C::SetMaxLevel>(3, "MaxLevel").help("Максимальный уровень по каналу, ед. изм."),
        property<&C::GetReferense, &C::SetReferense>(4, "Referense").help("Опорное значение для вычисления децибел"),
        property<&C::GetFormula, &C::SetFormula>(5, "Formula").help("Формула"),
        property<&C::GetMinLevel, &C::SetMinLevel>(6, "MinLevel").help("Минимальный уровень по каналу, ед. изм."),
        property<&C::GetFrequency, &C::SetFrequency>(7, "Frequency").help("Частота дискретизации канала, Гц"),
    });
    return t;
}

int CKuvFormulaChannelCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Канал формулы");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Полученный канал формулы"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_POLYSIGNAL, VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    m_sDefaultName = Translate(QStringLiteral("Канал"));
    m_sDefaultUnit = Translate(QStringLiteral("мВ"));
    // The translated defaults are in place before the declaring timer starts, so the first full
    // set already has a name and a unit. A property set within that first second is sent by its
    // setter and then again with the set.
    m_sName = m_sDefaultName;
    m_sUnit = m_sDefaultUnit;
    SetQueue(10);
    // The host first hears of the parameters a second after creation.
    SetTimer(hwnd(), kDeclareTimer, kDeclareMs);
    return 0;
}

void CKuvFormulaChannelCtrl::OnClose() {
    // The timers are tied to the window, so they are removed while the handle still exists and
    // before the base closes. Without a window there is nothing to remove.
    if (hwnd()) {
        KillTimer(hwnd(), kAnnounceTimer);
        KillTimer(hwnd(), kDeclareTimer);
    }
    CKuvBasicOle::OnClose();
}

void CKuvFormulaChannelCtrl::Declare(Param p) {
    // Name, unit and formula travel as text and the other four as a number; the unused half of the
    // event stays 0 or empty.
    float value = 0;
    QString text;
    switch (p) {
    case PARAM_NAME: text = m_sName; break;
    case PARAM_UNIT: text = m_sUnit; break;
    case PARAM_MAX: value = m_fMax; break;
    case PARAM_REFERENCE: value = m_fReference; break;
    case PARAM_FORMULA: text = m_sFormula; break;
    case PARAM_MIN: value = m_fMin; break;
    case PARAM_FREQUENCY: value = m_fFrequency; break;
    }
    fireEvent(kFormulaParamChanged, std::int32_t(hwnd()), std::int32_t(p), value, text);
}

void CKuvFormulaChannelCtrl::DeclareParameters() {
    // A window timer repeats until it is killed. Without this line the seven events would be fired
    // again every second.
    KillTimer(hwnd(), kDeclareTimer);
    for (std::int32_t p = PARAM_NAME; p <= PARAM_FREQUENCY; ++p) Declare(Param(p));
}

LRESULT CKuvFormulaChannelCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // A stop does not remove a pending timer here. AnnounceChannel does that at its next tick,
    // when it finds the project no longer running.
    if (m_bRunning) SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
    return 0;
}

void CKuvFormulaChannelCtrl::AnnounceChannel() {
    // Each tick counts as a single shot, and the timer is set again below when the channel is
    // still missing. If it appears 2.5 seconds after the start, the ticks at about 1 and 2 seconds
    // miss it, the one at 3 announces it, and no further tick follows.
    KillTimer(hwnd(), kAnnounceTimer);
    if (!m_bRunning) return;
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    const std::int32_t i = FindChannelIndex(list, m_sName);
    if (i < 0) {
        SetTimer(hwnd(), kAnnounceTimer, kAnnounceMs);
        return;
    }
    // Name and id come from the list entry, so partners get the id the list gives to this channel.
    // The separator is put back for them.
    SendRefreshData(1, list[std::size_t(i)].name + QLatin1Char(';'), list[std::size_t(i)].id, VT_KUV_TEXT2);
}

void CKuvFormulaChannelCtrl::OnTimer(std::uintptr_t id) {
    if (id == kDeclareTimer) DeclareParameters();
    else if (id == kAnnounceTimer) AnnounceChannel();
    CKuvBasicOle::OnTimer(id);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvFormulaChannelCtrl, "KuvFormulaChannel", "{B6037A30-A858-4FB1-82D3-05D56A7061A9}",
                     "{BE85D38B-32BA-4390-94AD-375DDA7FAF69}", "Kuv.FormulaChannel.1", "Канал формулы", 1, 0)
