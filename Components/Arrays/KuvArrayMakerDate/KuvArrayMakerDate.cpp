// Формировщик массивов (дата-массив): every pulse appends the current moment
// (seconds since 1970 UTC, an integer in the element's 32 bits) to an array and
// sends it: growing (auto size; at 500000 moments the oldest drops out) or as a
// sliding window of a fixed length. The moment comes from the computer's clock,
// the data server's clock or one channel's clock. The module's blocks keep their
// data-server controls alive from one poll thread.
#include <ArrayCommon.h>
#include <ArrayMakerBase.h>
#include <ComponentModule.h>
#include <KuvIpp.h>
#include <KuvTools.h>
#include <ServerPoll.h>

#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>

namespace kuv {

namespace {

// Poll(0) on every registered data-server control whose window exists.
void pollControls(const std::vector<PollEntry>& entries, std::uint64_t&) {
    for (const PollEntry& e : entries)
        if (e.enabled && e.flux && e.flux->isWindow()) e.flux->Poll(0);
}

ModulePollList& pollList() {
    static ModulePollList list("kuv-datepoll", &pollControls);
    return list;
}

} // namespace

class CKuvArrayMakerDateCtrl : public CKuvArrayMakerBase {
    KUV_DECLARE_DISPATCH()
public:
    enum Source : int { Computer = 0, DataServer = 1, Channel = 2 };
    static constexpr const char* kSources = "Источник времени:Компьютер;Kuv-сервер;Измерительный канал;";

    CKuvArrayMakerDateCtrl() {
        ippInit();
        m_source.setIndex(Computer);   // unknown texts select the data server; the start is the computer
    }

    ~CKuvArrayMakerDateCtrl() override {
        if (m_bPolled) pollList().remove(m_pollOwner);
    }

    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetTimeSource() {
        if (m_source.index() < Computer || m_source.index() > Channel) m_source.setIndex(DataServer);
        return m_source.text();
    }
    void SetTimeSource(const QString& text) {
        m_source.select(text);
        SetModifiedFlag();
    }

private:
    void Clear() override {
        if (m_pBuffer) ippsZero_32f(m_pBuffer, KUV_MAX_ARRAY);
        m_window.clear();
        m_window.shrink_to_fit();
        m_nCount = 0;
    }
    // The moment by the chosen clock; none when the clock cannot be read.
    std::optional<std::int32_t> Moment();
    // Seconds since 1970 of a server clock reading: the server's start plus the
    // reading, through local time as the tools library converts it.
    static std::optional<std::int32_t> ServerMoment(double start, double reading);
    void Store(std::int32_t index, std::int32_t moment) { std::memcpy(m_pBuffer + index, &moment, sizeof moment); }
    void Pulse();
    void SelectChannel(const QString& text);

    std::deque<std::int32_t> m_window;    // the sliding window of fixed-size mode, oldest first
    ChoiceProperty m_source{kSources, DataServer};
    std::int32_t m_nChannel = -1;         // position in the pushed channel list; -1 until a name matched
    float* m_pBuffer = nullptr;
    std::int32_t m_nBufferIndex = -1;
    CDFlux m_flux;
    HWND m_pollOwner = 0;
    std::size_t m_nPollIndex = 0;
    bool m_bPolled = false;
};

const DispatchTable& CKuvArrayMakerDateCtrl::staticDispatchTable() {
    using C = CKuvArrayMakerDateCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvArrayMakerDate"), {
        property<&C::GetArrayAutoSize, &C::SetArrayAutoSize>(1, "ArrayAutoSize").help("Авторазмер массива"),
        property<&C::GetArraySize, &C::SetArraySize>(2, "ArraySize").help("Размер массива"),
        method<&C::ClearArray>(3, "ClearArray").help("Очистить массив"),
        property<&C::GetTimeSource, &C::SetTimeSource>(4, "TimeSource").help(kSources),
    });
    return t;
}

int CKuvArrayMakerDateCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Формировщик массивов (дата-массив)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Импульс для записи текущего значения времени-даты в массив"),
               0.0f, 0.4f, CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("{ Y }"), QStringLiteral("Сформированный массив времени-даты"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_PARRAY, ARRAY_FLOAT, true, true, true);
    AddContact(3, QStringLiteral("Сброс"), QStringLiteral("Сброс массива"), 0.0f, 0.6f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(4, QStringLiteral("Размер"), QStringLiteral("Размер массива"), 0.0f, 0.8f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    m_pBuffer = AllocSharedBuffer(&m_nBufferIndex);
    AddPropertyManagerContact();
    AddContact(6, QStringLiteral("Канал"), QStringLiteral("Измерительный канал"), 0.0f, 0.2f, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, true, false, true);
    CreateFluxControl(m_flux, hwnd());
    if (m_flux.isWindow()) m_flux.Connect();
    m_pollOwner = hwnd();
    m_nPollIndex = pollList().add(m_pollOwner, &m_flux);
    m_bPolled = true;
    m_source.translate(*this);
    return 0;
}

void CKuvArrayMakerDateCtrl::OnClose() {
    if (m_flux.isWindow()) m_flux.Disconnect();
    if (m_bPolled) {
        pollList().remove(m_pollOwner);   // no pass uses the control after this
        m_bPolled = false;
    }
    m_flux.DestroyControl();
    CKuvBasicOle::OnClose();
}

LRESULT CKuvArrayMakerDateCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    if (m_bRunning) Clear();
    m_nCount = 0;
    return 0;
}

std::optional<std::int32_t> CKuvArrayMakerDateCtrl::ServerMoment(double start, double reading) {
    // A failed read (no control window, a gone server, no such channel) is negative.
    if (!(start >= 0) || !(reading >= 0)) return std::nullopt;
    const std::int64_t t0 = x86Trunc64(start);
    bool ok = false;
    const LocalTimeFields f = localFieldsFromUnix(t0, &ok);
    const double startDate = ok ? oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second) : 0.0;
    const double utc = ktTimeLocalToTimeUTC(startDate + reading / 86400.0);
    // The date the conversion gives is a UTC one, and read as such.
    return std::int32_t(std::uint32_t(std::uint64_t(CKuvTime::FromDateUTC(utc).GetTime())));
}

std::optional<std::int32_t> CKuvArrayMakerDateCtrl::Moment() {
    switch (m_source.index()) {
    case Computer: {
        const double now = std::floor(systemTimeNow());
        return std::int32_t(std::uint32_t(std::uint64_t(std::int64_t(now))));
    }
    case Channel:
        if (m_nChannel < 0) return std::nullopt;   // no channel chosen yet
        return ServerMoment(m_flux.GetStartTime(), m_flux.GetChannelTime(m_nChannel));
    default:
        return ServerMoment(m_flux.GetStartTime(), m_flux.GetServerTime());
    }
}

void CKuvArrayMakerDateCtrl::Pulse() {
    if (!m_pBuffer) return;
    std::optional<std::int32_t> m = Moment();
    if (!m) return;   // the clock could not be read: the pulse is skipped
    if (m_bAutoSize) {
        Store(NextAutoSlot(m_pBuffer, KUV_MAX_ARRAY), *m);
        SendRefreshData2(2, m_sHelpString, m_pBuffer, m_nCount);
        return;
    }
    const std::size_t n = std::size_t(m_nFixedSize);
    if (m_window.size() < n) {
        // Consecutive seconds that end at the moment.
        m_window.clear();
        for (std::size_t i = 0; i < n; ++i)
            m_window.push_back(std::int32_t(std::uint32_t(*m) - std::uint32_t(n - 1 - i)));
        m = Moment();
        if (!m) return;
    }
    while (m_window.size() >= n) m_window.pop_front();
    m_window.push_back(*m);
    for (std::size_t i = 0; i < n; ++i) Store(std::int32_t(i), m_window[i]);
    SendRefreshData2(2, m_sHelpString, m_pBuffer, m_nFixedSize);
}

void CKuvArrayMakerDateCtrl::SelectChannel(const QString& text) {
    SelectChannelsByName(text, 0);
    const std::vector<SelectedChannel>& wanted = selectedChannels();
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    // Identifier 0 is what a name no pushed channel bears resolves to: no match.
    if (wanted.empty() || list.empty() || wanted.front().id == 0) return;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == wanted.front().id) m_nChannel = std::int32_t(i);   // the last one wins
}

std::int32_t CKuvArrayMakerDateCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, std::int32_t parametr,
                                                 std::int32_t parametrType) {
    if (pinNum == 1 && parametrType == VT_KUV_LONG && parametr == 1) {
        Pulse();
    } else if (pinNum == 3 && parametr == 1) {
        Clear();
    } else if (pinNum == 4 && parametrType == VT_KUV_FLOAT) {
        SetArraySizeFromContact(parametr);
    } else if (pinNum == 6 && parametrType == VT_KUV_TEXT2) {
        SelectChannel(helpString);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvArrayMakerDateCtrl, "KuvArrayMakerDate", "{48387554-4C09-4728-B30A-9E24AE4C3B2F}",
                     "{2FD24CBE-1D3B-4136-B039-FE986BFE2A05}", "Kuv.ArrayMakerDate.1",
                     "Формировщик массивов (дата-массив)", 1, 0)
