// Фиксация изменений: while a project runs, reports channels that appear or
// disappear on the data server and devices that come and go, and sends the
// current lists of channels by kind and of the devices present.
#include <ComponentModule.h>
#include <KadcClient.h>

#include <map>

namespace kuv {

using namespace kuv::kadc;

namespace {

// Sizes both the table of contacts and the array of records; contact n uses record n - 1.
constexpr int kOutputs = 12;
// DAC outputs the host may report; more are not listed.
constexpr std::int32_t kMaxDacOutputs = 1024;

} // namespace

// Two kinds of output come from here. Contact 1 carries single messages about channels and devices
// that appear or go, driven by the base's callbacks and posted messages. Contacts 2 to 12 carry
// whole lists, sent when the run mode changes and after each tick of the channel timer. Both are
// held back while no project runs. The probes for the device list also fill m_known, from which
// the messages take device names.
class CKuvChanWatchCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvChanWatchCtrl();

    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t OnChannelAdded(std::int32_t, std::int32_t) override;
    std::int32_t OnChannelRemoved(std::int32_t, std::int32_t) override;

    bool GetAdc() const { return m_bAdc; }
    void SetAdc(bool v) { m_bAdc = v; SetModifiedFlag(); }
    bool GetDac() const { return m_bDac; }
    void SetDac(bool v) { m_bDac = v; SetModifiedFlag(); }
    bool GetVirtual() const { return m_bVirtual; }
    void SetVirtual(bool v) { m_bVirtual = v; SetModifiedFlag(); }
    bool GetDevices() const { return m_bDevices; }
    void SetDevices(bool v) { m_bDevices = v; SetModifiedFlag(); }

private:
    void SendDeviceList();
    void SendChannelLists();
    void SendText(std::int32_t contact, const QString& text);
    void ChannelEvent(const ChannelRequest& c, bool added);
    void DeviceEvents(bool added);
    QString DeviceText(const DeviceRequest& d, bool added) const;

    // These switches affect the messages on contact 1 only; the lists on the other contacts are
    // sent whatever they say.
    bool m_bAdc = true, m_bDac = true, m_bVirtual = true, m_bDevices = true;
    ValueRecord m_records[kOutputs];
    QString m_sGenerator;
    // Names and serials of the devices seen by the probes: a removed device can no longer be asked.
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<QString, std::int32_t>> m_known;
    // How many entries of the base's lists of added and removed devices have been dealt with. They
    // are valid only for the present lists and return to 0 when those are rebuilt.
    std::size_t m_addedReported = 0, m_removedReported = 0;
    DeviceUse m_use{moduleName()};
};

const DispatchTable& CKuvChanWatchCtrl::staticDispatchTable() {
    using C = CKuvChanWatchCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvChanWatch"), {
        property<&C::GetAdc, &C::SetAdc>(1, "ADCChannels").help("Мониторинг каналов АЦП"),
        property<&C::GetDac, &C::SetDac>(2, "DACChannels").help("Мониторинг каналов ЦАП"),
        property<&C::GetVirtual, &C::SetVirtual>(3, "VirtualChannels").help("Мониторинг виртуальных каналов"),
        property<&C::GetDevices, &C::SetDevices>(4, "Devices").help("Мониторинг устройств"),
    });
    return t;
}

CKuvChanWatchCtrl::CKuvChanWatchCtrl() {
    for (ValueRecord& r : m_records) r.type = RECORD_TEXT;
}

void CKuvChanWatchCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The names are the keys of the stored values, so changing one would lose that setting. If a
    // version test fails, the switches under it keep their initial true.
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Реакция на реальный канал"), m_bAdc, std::optional<bool>(true));
        px.exchange(QStringLiteral("Реакция на виртуальный канал"), m_bVirtual, std::optional<bool>(true));
        px.exchange(QStringLiteral("Реакция на ЦАП"), m_bDac, std::optional<bool>(true));
    }
    if (versionsReach(0x30000)) px.exchange(QStringLiteral("Реакция на устройства"), m_bDevices, std::optional<bool>(true));
}

int CKuvChanWatchCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Фиксация изменений");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    static const char* const contacts[kOutputs][2] = {
        {"Инфо", "Информация о каналах"},
        {"Устройства", "Текущий список устройств"},
        {"Кан. АЦП", "Текущий список включенных каналов АЦП"},
        {"Кан. ЦАП", "Текущий список включенных каналов ЦАП"},
        {"Вирт. кан.", "Текущий список включенных виртуальных каналов"},
        {"Дост. ЦАП", "Текущий список доступных каналов ЦАП"},
        {"Неакт. Кан", "Список отключенных каналов АЦП"},
        {"Откл. АЦП", "Канал отключенного АЦП"},
        {"Инт. Датч.", "Интелектуальный датчик"},
        {"Откл. ИД", "Откл. интелектуальный датчик"},
        {"Быст. кан.", "Быстрый канал"},
        {"Все каналы", "Полный список каналов по порядку присутствующих на сервере"},
    };
    // Contacts are numbered from 1 and spaced by thirteenths, so contact 12 sits at 12/13.
    for (int i = 0; i < kOutputs; ++i)
        AddContact(i + 1, QString::fromUtf8(contacts[i][0]), QString::fromUtf8(contacts[i][1]), 1.0f,
                   float(i + 1) / 13.0f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    for (ValueRecord& r : m_records) r.type = RECORD_TEXT;
    // The number refers to the string table in the module definition at the end, and the two have
    // to match.
    m_sGenerator = LoadTranslatedString(3);
    return 0;
}

void CKuvChanWatchCtrl::SendText(std::int32_t contact, const QString& text) {
    ValueRecord& r = m_records[contact - 1];
    r = ValueRecord::text(&text);
    SendRefreshDataU(contact, m_sHelpString, &r);
    // The record is a member and outlives the call, but the text belongs to the caller, so its
    // address is dropped after sending.
    r.payload.pointer = nullptr;
}

void CKuvChanWatchCtrl::SendDeviceList() {
    if (!m_bRunning) return;
    // Without the library no device can be seen: no list rather than an empty one.
    if (!library().isLoaded()) {
        m_use.failed(GetCaption(), deviceUnusableReason(library(), 0, 0));
        return;
    }
    m_use.worked(GetCaption());
    QString text;
    for (const KadcDeviceId& id : ProbeKadcDevices()) {
        // Each device adds its name, its serial number and a semicolon, so serial 12 ends the
        // entry with "№12;".
        text += id.name + QStringLiteral(" №%1;").arg(id.serial);
        // Entries are added or overwritten but not erased here, so a device that has gone can
        // still be named in its removal message.
        m_known[{id.type, id.number}] = {id.name, id.serial};
    }
    SendText(2, text);
}

void CKuvChanWatchCtrl::SendChannelLists() {
    if (!m_bRunning) return;
    // Kinds 0, 1, 2, 4 to 8 on contacts 3, 4, 5, 7 to 11; the generator list on 6; all on 12.
    QString byKind[9];
    QString all;
    for (const ChannelRequest& c : channelSetup().requestedChannels) {
        const QString entry = c.name + u';';
        // The range test protects the array index. A channel of kind 3, or of a kind outside 0 to
        // 8, still appears in the full list on contact 12.
        if (c.sourceKind >= 0 && c.sourceKind <= 8 && c.sourceKind != 3) byKind[c.sourceKind] += entry;
        all += entry;
    }
    // Starts at 0, so if the host gives no answer the list of generators is empty.
    std::int32_t dacs = 0;
    fireEvent(EVENT_KUV_GET_MAX_QUAN_DAC, &dacs);
    QString generators;
    // Outputs are numbered from 1: with two of them the untranslated list reads "Генератор
    // 1;Генератор 2;". The limit bounds the length of the text whatever number the host reports.
    for (std::int32_t n = 1; n <= std::min(dacs, kMaxDacOutputs); ++n) generators += m_sGenerator + QStringLiteral(" %1;").arg(n);
    // Empty lists are sent as well, so a receiver learns that the last channel of a kind has gone.
    SendText(3, byKind[0]);
    SendText(4, byKind[1]);
    SendText(5, byKind[2]);
    SendText(6, generators);
    // Kind 4 goes to contact 7 and kind 8 to contact 11; contact 6 in between is taken by the
    // generators.
    for (int kind = 4; kind <= 8; ++kind) SendText(kind + 3, byKind[kind]);
    SendText(12, all);
}

void CKuvChanWatchCtrl::ChannelEvent(const ChannelRequest& c, bool added) {
    if (!m_bRunning) return;
    // Kinds 0, 1 and 2 each follow their own switch. Other kinds give no message, although they
    // appear in the lists.
    const bool watched = (c.sourceKind == 0 && m_bAdc) || (c.sourceKind == 1 && m_bDac) ||
                         (c.sourceKind == 2 && m_bVirtual);
    if (watched) SendText(1, c.name + (added ? QStringLiteral(" - подключен") : QStringLiteral(" - отключен")));
}

std::int32_t CKuvChanWatchCtrl::OnChannelAdded(std::int32_t, std::int32_t) {
    // The arguments are ignored: the new channel is taken to be the last in the list, so the base
    // must have appended it before this call. The test is needed because back() on an empty vector
    // is undefined.
    if (!channelSetup().addedChannels.empty()) ChannelEvent(channelSetup().addedChannels.back(), true);
    return 0;
}

std::int32_t CKuvChanWatchCtrl::OnChannelRemoved(std::int32_t, std::int32_t) {
    if (!channelSetup().removedChannels.empty()) ChannelEvent(channelSetup().removedChannels.back(), false);
    return 0;
}

QString CKuvChanWatchCtrl::DeviceText(const DeviceRequest& d, bool added) const {
    QString name;
    // Used when no probe has seen the device; the message then has an empty name and the channel
    // group in place of the serial number.
    std::int32_t serial = d.channelGroup;
    if (auto it = m_known.find({d.deviceType, d.deviceNumber}); it != m_known.end()) {
        name = it->second.first;
        serial = it->second.second;
    }
    return (added ? QStringLiteral("Устройство %1 №%2 подключено") : QStringLiteral("Устройство %1 №%2 отключено"))
        .arg(name)
        .arg(serial);
}

void CKuvChanWatchCtrl::DeviceEvents(bool added) {
    // One message is posted per device; each device is reported once.
    const std::vector<DeviceRequest>& list = added ? channelSetup().addedDevices : channelSetup().removedDevices;
    // A reference, so the loop below advances the member itself and the next message continues
    // from there.
    std::size_t& reported = added ? m_addedReported : m_removedReported;
    if (!m_bRunning || !m_bDevices) {
        // Counts the devices as dealt with although nothing was sent. Otherwise switching the
        // option on later would report old changes.
        reported = list.size();
        return;
    }
    // If three devices are already listed when the first of their messages arrives, it reports all
    // three, and the other two find nothing left.
    for (; reported < list.size(); ++reported) SendText(1, DeviceText(list[reported], added));
}

LRESULT CKuvChanWatchCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_KUV_DEVICE_ADDED:
        DeviceEvents(true);
        return 0;
    case WM_KUV_DEVICE_REMOVED:
        DeviceEvents(false);
        return 0;
    default:
        return CKuvBasicOle::windowProc(msg, w, l);
    }
}

LRESULT CKuvChanWatchCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base comes first because both lists test m_bRunning, which this class does not set. When
    // the run has ended they return without sending.
    CKuvBasicOle::OnRunMode(w, l);
    SendDeviceList();
    SendChannelLists();
    return 0;
}

void CKuvChanWatchCtrl::OnTimer(std::uintptr_t id) {
    if (id == IDT_KUV_CHANNELS) {
        // The base makes the lists of added and removed devices anew.
        m_addedReported = 0;
        m_removedReported = 0;
    }
    CKuvBasicOle::OnTimer(id);
    if (id != IDT_KUV_CHANNELS) return;
    // Comes after the base's handler, so the lists show the new state. Device messages the base
    // posts are handled after this method returns, when the probe here has already entered new
    // devices in m_known.
    SendDeviceList();
    SendChannelLists();
}

} // namespace kuv

// The string with number 3 is the word put before each DAC output number; OnCreateComponent loads
// it by that number.
KUV_MODULE_DEFINITION() {
    static const ::kuv::ModuleDefinition def = ::kuv::componentModule(
        QStringLiteral("KuvChanWatch"), "{3083B788-AF73-4F35-A806-652EC4C5473D}",
        ::kuv::componentClass<kuv::CKuvChanWatchCtrl>("{DE86493E-62C8-4D78-80DE-DFA8133AC147}", QStringLiteral("Kuv.ChanWatch.1"),
                                                      QStringLiteral("Фиксация изменений"), 1, 0,
                                                      QStringLiteral("KuvChanWatch")),
        {{3, QStringLiteral("Генератор")}});
    return def;
}
