// XYZ осциллограф: three data-server channels against each other or against
// time on the hosted Curveboard plotter. While the project runs (operator view)
// a reader thread waits until all three channels have data up to the next read
// time, fetches one block of each ending there into its own buffers and hands
// them over under the lock; the window thread gives them to the plotter. The
// read time then moves on by the update step. A second thread posts keep-alive
// ticks once a second for the component's life; both are stopped and joined.
#include <ComponentModule.h>
#include <CDFlux.h>
#include <XyzBase.h>
#include <XyzResultFile.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace kuv {

using namespace curveboard;

// Moves blocks from the data server to the plotter and keeps the time window and read-out texts in
// step with the chosen channels. The window thread owns the settings and publishes them with
// SyncParams; the reader works from that copy, and so each change of a setting it uses must be
// followed by a SyncParams call. Finished blocks come back through m_blocks and a posted message
// that ends in OnBlocks. RecomputeLimits has to run whenever a channel, rate or interval changes,
// as it fits the interval and detects unequal rates. Both threads must be joined before the server
// object is released.
class CKuvXYControlCtrl final : public CKuvXyzBase, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // Upper limit for the points of one block. All block buffers are allocated at this size once,
    // so every point count must stay within it.
    static constexpr int kBlock = 100000;
    // This timer polls the server while the project is stopped; OnRunMode turns it off for the
    // run.
    static constexpr UINT kTimerPoll = 1;

    CKuvXYControlCtrl();
    ~CKuvXYControlCtrl() override;

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    QString GetFreqRange();
    void SetFreqRange(const QString& text);
    QString GetUpdate();
    void SetUpdate(const QString& text);
    float GetInterval() const { return m_fInterval; }
    void SetInterval(float v);
    float GetTStart();
    void SetTStart(float v);
    float GetTInterval();
    void SetTInterval(float v);
    void CopyPicture();
    void CopyData();
    bool GetActivate() const { return m_bActivate; }
    void SetActivate(bool v);

    // The interval's limits from the channels' rates and the server's buffer.
    void RecomputeLimits();
    void WriteResultFile(const QString& path);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    // The reader takes the whole set under one lock, so a pass never mixes old and new settings.
    struct ReadParams {
        std::int32_t channel[3] = {0, 0, 0};
        std::int32_t decade = 0;
        float interval = 1.0f;
        std::int32_t update = 1;
        bool activate = true;
        bool mismatch = false;
    };
    bool HasServer() const { return m_pFlux && m_pFlux->isWindow(); }
    // Without a server the time and the rate are -101. The negative rate fails the rate > 0 tests
    // and gives blocks of 0 points, so nothing is fetched.
    double ChannelTime(std::int32_t channel) { return HasServer() ? m_pFlux->GetChannelTime(channel) : -101.0; }
    float ChannelRate(std::int32_t channel) { return HasServer() ? m_pFlux->GetChannelFrequency(channel) : -101.0f; }
    // Points per block at a rate (0 for a rate that is not positive), at most a block.
    std::int32_t PointsAt(double rate) const;
    void SyncParams();
    void StartReading();
    void StopReading();
    void ReaderLoop();
    void KeepAliveLoop(HWND wnd);
    void StopKeepAlive();
    void OnBlocks();
    void OnServerEvent();
    QString ChannelName(std::int32_t position) const;
    QString ChannelUnit(std::int32_t position) const;
    // The X, Y and Z read-out formats from the channels' names and units, each sent
    // when it differs from the one the plotter has (reading only; force: all).
    void SendFormats(bool force = false);
    void ApplyChannels() override;

    // Power of ten by which the channel rate is divided, from 0 to 4: a rate of 10000 with 2 here
    // gives 100 points a second.
    std::int32_t m_nDecade = 0;
    float m_fInterval = 1.0f;
    // 1 moves the read time by one second, 0 by 0.1 second. It is not among the exchanged
    // properties and starts at 1 each time.
    std::int32_t m_nUpdate = 1;
    std::int32_t m_nChannel[3] = {0, 0, 0};
    bool m_bActivate = true;
    float m_fTStart = 0, m_fTInterval = 1.0f;
    // The two time setters limit each other, so neither trims its value nor sends it until the
    // other has been set once.
    bool m_bTStartSet = false, m_bTIntervalSet = false;
    bool m_bMismatch = false;
    std::unique_ptr<CDFlux> m_pFlux;
    QString m_sSeconds = QStringLiteral("сек");
    // The texts last sent to the plotter, by which SendFormats recognises a change.
    QString m_sFormat[3];

    // Shared with the reader thread under m_lock.
    std::mutex m_lock;
    ReadParams m_params;
    // End time of the next block on the server's channel clock. The reader advances it; the window
    // thread sets it anew at start and on server events.
    double m_dReadTime = 0;
    std::vector<float> m_blocks[3];
    // Number of leading points in each block that belong to the latest fetch; 0 until the first
    // one.
    std::int32_t m_nBlockCount = 0;
    // True while a notice is on its way to the window, so that a slow window does not collect a
    // queue of them.
    std::atomic<bool> m_bBlocksPosted{false};

    std::thread m_reader, m_keepAlive;
    SteadySleeper m_readerSleep, m_keepAliveSleep;
};

CKuvXYControlCtrl::CKuvXYControlCtrl() {
    for (auto& b : m_blocks) b.assign(kBlock, 0.0f);
}

CKuvXYControlCtrl::~CKuvXYControlCtrl() {
    // Destroying a std::thread that is still joinable ends the program, so both are joined here as
    // well. After OnClose these calls do nothing.
    StopReading();
    StopKeepAlive();
}

int CKuvXYControlCtrl::OnCreateComponent() {
    SetConnectToServer();
    if (OnCreate(QStringLiteral("XYZ осциллограф")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("XYZ осциллограф"));
    ApplyStandardSize(115, 100, 160, 140, true);
    AddContact(1, QStringLiteral("Канал X"), QStringLiteral("Имя канала X"), 0, 1.0f / 6, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Канал Y"), QStringLiteral("Имя канала Y"), 0, 1.0f / 3, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Канал Z"), QStringLiteral("Имя канала Z"), 0, 0.5f, CONTACT_INPUT, IN_POLYSIGNAL,
               VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Вкл/Выкл"), QStringLiteral("Включение осциллографа"), 0, 2.0f / 3, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Запись"), QStringLiteral("Сохранить запись в файл"), 0, 5.0f / 6, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    TranslateGridTexts();
    m_sSeconds = Translate(QStringLiteral("сек"));
    m_nUpdate = 1;
    m_pFlux = std::make_unique<CDFlux>();
    // The number 1000 marks events from this server object and is what OnEvent compares with.
    if (m_pFlux->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), 1000, this) && HasServer())
        m_pFlux->Connect();
    SetTimer(hwnd(), kTimerPoll, 100);
    m_keepAliveSleep.reset();
    m_keepAlive = std::thread(&CKuvXYControlCtrl::KeepAliveLoop, this, hwnd());
    pthread_setname_np(m_keepAlive.native_handle(), "xyzosc-alive");
    // The plotter exists in the operator view only; elsewhere the settings stay in the members.
    if (m_bOperateView == 1) {
        CreatePlotter();
        Put(CB_GRIDCOLOR, m_crGrid);
        Put(CB_BACKCOLOR, m_crBackColor);
        Put(CB_CURSORCOLOR, m_crCursor);
        Put(CB_DIGITSCOLOR, m_crDigits);
        Put(CB_TITLECOLOR, m_crLegend);
        Put(CB_GRADSTART, m_crStartGraph);
        Put(CB_GRADEND, m_crEndGraph);
        Put(CB_COORDSYSTEM, m_nCoordSystem);
        Put(CB_GRID, m_nGrid);
        Put(CB_TIMEAXIS, true);
        // These are the outer limits: a million either way for X, Y and Z, and the length of one
        // block for time. The visible part is set by the starts and lengths further down.
        Put(CB_XMIN, -1e6f);
        Put(CB_YMIN, -1e6f);
        Put(CB_TMIN, 0.0f);
        Put(CB_ZMIN, -1e6f);
        Put(CB_XMAX, 1e6f);
        Put(CB_YMAX, 1e6f);
        Put(CB_TMAX, m_fInterval);
        Put(CB_ZMAX, 1e6f);
        Put(CB_MINSPAN, 1e-6f);
        Put(CB_XSTART, m_fXstart);
        Put(CB_YSTART, m_fYstart);
        Put(CB_TSTART, m_fTStart);
        Put(CB_ZSTART, m_fZstart);
        // The plotter wants a length, while the members hold both ends: -10 to 10 is sent as start
        // -10 and length 20.
        Put(CB_XLENGTH, m_fXend - m_fXstart);
        Put(CB_YLENGTH, m_fYend - m_fYstart);
        Put(CB_TLENGTH, m_fTInterval);
        Put(CB_ZLENGTH, m_fZend - m_fZstart);
    }
    SyncParams();
    return 0;
}

void CKuvXYControlCtrl::OnClose() {
    // The reader uses m_pFlux and both threads post to this window, so they are joined before
    // either goes away.
    StopReading();
    StopKeepAlive();
    KillTimer(hwnd(), kTimerPoll);
    releaseFlux(m_pFlux);
    DestroyPlotter();
    CKuvBasicOle::OnClose();
}

void CKuvXYControlCtrl::ExchangeOwnProperties(PropExchange& px) {
    ExchangeColorsSystemGrid(px);
    px.exchange(QStringLiteral("Частотный диапазон"), m_nDecade, std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Интервал"), m_fInterval, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Первый канал"), m_nChannel[0], std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Второй канал"), m_nChannel[1], std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Третий канал"), m_nChannel[2], std::optional<std::int32_t>(0));
    px.exchange(QStringLiteral("Состояние работы"), m_bActivate, std::optional<bool>(true));
    ExchangeRanges(px);
    px.exchange(QStringLiteral("Начало отображения по оси времени"), m_fTStart, std::optional<float>(0));
    px.exchange(QStringLiteral("Интервал отображения по оси времени"), m_fTInterval, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Имя файла для сохранения результатов"), m_sFileName, std::optional<QString>(QString()));
    // A stored value may lie outside the five steps, and it is used as an exponent in the rate
    // calculations.
    m_nDecade = std::clamp(m_nDecade, 0, 4);
    // The exchange may have changed the members, so the reader's copy has to follow.
    SyncParams();
}

// ---- the interval and its limits ----------------------------------------------------------------

void CKuvXYControlCtrl::RecomputeLimits() {
    // Rates count as equal when they differ by at most about one part in ten thousand: 1000 and
    // 1000.05 differ by 0.05 against a tolerance of about 0.1 and pass, 1000 and 1000.2 do not.
    const double rx = ChannelRate(m_nChannel[0]), ry = ChannelRate(m_nChannel[1]), rz = ChannelRate(m_nChannel[2]);
    // Channels of different rates stop the drawing; equal ones start it again.
    m_bMismatch = std::fabs(rx - ry) > std::fabs(rx + ry) * 5e-5 || std::fabs(ry - rz) > std::fabs(ry + rz) * 5e-5;
    const std::int32_t b = HasServer() ? m_pFlux->GetBufferSize() : -101;
    const double rate = rx * std::pow(0.1, m_nDecade);
    if (rate > 0 && std::isfinite(rate)) {
        const std::int32_t half = b / 2;
        // A block may take at most half the server's buffer. At 1000 points a second, a buffer of
        // 20000 allows 10 seconds; a half that is zero, negative or above kBlock is replaced by
        // kBlock, here 100 seconds.
        const double longest = (half > 0 && half <= kBlock ? double(half) : double(kBlock)) / rate;
        // At least ten points, and never under a millisecond: 0.01 second at 1000 points a second.
        const double shortest = std::max(10.0 / rate, 0.001);
        double interval = m_fInterval;
        // The negated comparison also catches NaN, which would pass an ordinary less-than test.
        if (!(interval >= shortest)) interval = shortest;
        // The upper limit is applied last, so it wins if the two limits cross.
        if (longest < interval) interval = longest;
        m_fInterval = float(interval);
    }
    // Done even when the rate is unusable, because the mismatch flag may have changed.
    SyncParams();
}

std::int32_t CKuvXYControlCtrl::PointsAt(double rate) const {
    // ReaderLoop computes its count with the same formula. Keep them alike, so that the count set
    // at the start fits the blocks that follow. A rate of 1000 with decade 1 and interval 2 gives
    // just over 200, rounded down to 200.
    const double n = std::pow(double(0.1f), m_nDecade) * rate * double(m_fInterval);
    if (!(n > 0) || !std::isfinite(n)) return 0;
    return std::int32_t(std::min(std::floor(n), double(kBlock)));
}

void CKuvXYControlCtrl::SyncParams() {
    // The mutex is not recursive, so callers must not hold m_lock when they come here, directly or
    // through RecomputeLimits.
    std::lock_guard lock(m_lock);
    for (int i = 0; i < 3; ++i) m_params.channel[i] = m_nChannel[i];
    m_params.decade = m_nDecade;
    m_params.interval = m_fInterval;
    m_params.update = m_nUpdate;
    m_params.activate = m_bActivate;
    m_params.mismatch = m_bMismatch;
}

// ---- properties -------------------------------------------------------------------------------

QString CKuvXYControlCtrl::GetFreqRange() {
    const double rate = ChannelRate(0);
    const int d = m_nDecade >= 0 && m_nDecade <= 4 ? m_nDecade : 0;
    // With a rate of 1000 and decade 2 the text is "10.000".
    return QString::asprintf("%.3f", rate / std::pow(10.0, d));
}

void CKuvXYControlCtrl::SetFreqRange(const QString& text) {
    const double rate = ChannelRate(0);
    m_nDecade = 0;
    // The text is compared with the five that GetFreqRange can produce, so both must print alike.
    // At a rate of 10000, "100.000" selects 2. The first match wins, and text that matches none
    // leaves 0.
    for (int d = 0; d < 5; ++d)
        if (QString::asprintf("%.3f", rate / std::pow(10.0, d)) == text) {
            m_nDecade = d;
            break;
        }
    RecomputeLimits();
    SetModifiedFlag();
}

QString CKuvXYControlCtrl::GetUpdate() {
    if (m_nUpdate < 0 || m_nUpdate > 1) m_nUpdate = 1;
    // The blank after the number matters: SetUpdate searches for "0.1 " including it.
    return (m_nUpdate == 0 ? QStringLiteral("0.1 ") : QStringLiteral("1 ")) + m_sSeconds;
}

void CKuvXYControlCtrl::SetUpdate(const QString& text) {
    // Any text without "0.1 " selects the one-second step.
    m_nUpdate = text.contains(QStringLiteral("0.1 ")) ? 0 : 1;
    SyncParams();
    SetModifiedFlag();
}

void CKuvXYControlCtrl::SetInterval(float v) {
    m_fInterval = v;
    // Runs before the plotter is told, because it may shorten or lengthen the interval just
    // stored.
    RecomputeLimits();
    if (m_bOperateView == 1) {
        Put(CB_TMIN, 0.0f);
        Put(CB_TMAX, m_fInterval);
    }
    SetModifiedFlag();
}

float CKuvXYControlCtrl::GetTStart() {
    // The plotter holds the current value while operating, so the member is refreshed from it
    // before being returned.
    if (Operating()) m_fTStart = Read(CB_TSTART).toFloat(m_fTStart);
    return m_fTStart;
}

float CKuvXYControlCtrl::GetTInterval() {
    if (Operating()) m_fTInterval = Read(CB_TLENGTH).toFloat(m_fTInterval);
    return m_fTInterval;
}

void CKuvXYControlCtrl::SetTStart(float v) {
    m_fTStart = v;
    m_bTStartSet = true;
    if (m_bTIntervalSet) {
        // The window is moved back to end with the block: with an interval of 5 and a length of 2,
        // a start of 4 becomes 3.
        if (m_fInterval < m_fTInterval + v) m_fTStart = m_fInterval - m_fTInterval;
        // A window longer than the interval would give a negative start, so it begins at 0.
        m_fTStart = std::max(m_fTStart, 0.0f);
        if (m_bOperateView == 1) {
            Put(CB_TLENGTH, m_fTInterval);
            Put(CB_TSTART, m_fTStart);
        }
    }
    SetModifiedFlag();
}

void CKuvXYControlCtrl::SetTInterval(float v) {
    m_fTInterval = v;
    m_bTIntervalSet = true;
    if (m_bTStartSet) {
        // Here the start stays and the length gives way: with an interval of 5 and a start of 3, a
        // length of 4 becomes 2.
        if (m_fInterval < m_fTStart + v) m_fTInterval = m_fInterval - m_fTStart;
        // Keeps the length positive even when the start lies at or beyond the end of the interval.
        m_fTInterval = std::max(m_fTInterval, 0.001f);
        if (m_bOperateView == 1) {
            Put(CB_TLENGTH, m_fTInterval);
            Put(CB_TSTART, m_fTStart);
        }
    }
    SetModifiedFlag();
}

void CKuvXYControlCtrl::CopyPicture() {
    if (m_bOperateView == 1) Call(CB_COPYPICTURE);
    SetModifiedFlag();
}

void CKuvXYControlCtrl::CopyData() {
    if (m_bOperateView == 1) Call(CB_COPYDATA);
    SetModifiedFlag();
}

void CKuvXYControlCtrl::SetActivate(bool v) {
    m_bActivate = v;
    SyncParams();
    SetModifiedFlag();
}

// ---- values in ----------------------------------------------------------------------------------

std::int32_t CKuvXYControlCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum >= 1 && pinNum <= 3) {
        SelectChannelsByName(helpString, 0);
        const std::vector<SelectedChannel>& wanted = selectedChannels();
        const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
        // Identifier 0 is what a name that no channel bears resolves to: the channel stays.
        if (!wanted.empty() && wanted.front().id != 0 && !list.empty()) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].id == wanted.front().id) {
                    // The position in the list is stored, not the identifier, since positions are
                    // what ChannelName and the server calls here take. Contacts 1 to 3 map to
                    // indexes 0 to 2.
                    m_nChannel[pinNum - 1] = std::int32_t(i);
                    // The new channel may have another rate, which affects both the mismatch flag
                    // and the interval.
                    RecomputeLimits();
                    SendFormats();
                    break;
                }
        }
    } else if (pinNum == 4) {
        // Unlike SetActivate, switching by contact does not set the modified flag.
        m_bActivate = parametr != 0;
        SyncParams();
    } else if (pinNum == 5) {
        // Each nonzero value that arrives during a run in the operator view writes the file again.
        if (parametr != 0 && m_bRunning && m_bOperateView == 1) {
            const QString path = ResultFilePath(QStringLiteral("xyzosc.dtu"));
            if (!path.isEmpty()) WriteResultFile(path);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

QString CKuvXYControlCtrl::ChannelName(std::int32_t position) const {
    const auto& list = channelSetup().requestedChannels;
    // A position outside the list gives an empty name, so a stored channel number that no longer
    // fits is tolerated.
    return position >= 0 && std::size_t(position) < list.size() ? list[std::size_t(position)].name : QString();
}

QString CKuvXYControlCtrl::ChannelUnit(std::int32_t position) const {
    const auto& list = channelSetup().requestedChannels;
    return position >= 0 && std::size_t(position) < list.size() ? list[std::size_t(position)].unit : QString();
}

void CKuvXYControlCtrl::WriteResultFile(const QString& path) {
    xyz::ResultWords w;
    // The words are replaced in place by their translations before the text is built from them.
    for (QString* word : {&w.oscTitle, &w.rangeFrom, &w.hertz, &w.upTo, &w.date, &w.time, &w.seconds})
        *word = Translate(*word);
    std::array<xyz::OscChannel, 3> channels;
    for (int i = 0; i < 3; ++i) {
        channels[std::size_t(i)].name = HasServer() ? m_pFlux->GetChannelName(m_nChannel[i]) : QString();
        channels[std::size_t(i)].unit = HasServer() ? m_pFlux->GetChannelUnit(m_nChannel[i]) : QString();
    }
    const double rate = double(ChannelRate(m_nChannel[0])) / std::pow(10.0, m_nDecade);
    std::string text;
    {
        // The blocks as the reader left them, whole.
        std::lock_guard lock(m_lock);
        // The channels point into the shared blocks, so the text is composed before the lock is
        // released. Writing to disk happens after that and does not hold up the reader.
        for (int i = 0; i < 3; ++i) channels[std::size_t(i)].block = m_blocks[i].data();
        text = xyz::OscResultText(w, ResultStamp::now(), rate, double(m_fInterval), channels, kBlock);
    }
    // A failed write is logged and changes nothing else; reading goes on.
    if (const int r = xyz::SaveResultText(path, text); r != 0)
        qWarning("XYZ oscilloscope: \"%s\" not written (%d)", qUtf8Printable(path), r);
}

// ---- reading ------------------------------------------------------------------------------------

void CKuvXYControlCtrl::StartReading() {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier reader is
    // joined first.
    StopReading();
    RecomputeLimits();
    const double rate = ChannelRate(m_nChannel[0]);
    {
        std::lock_guard lock(m_lock);
        // The first block ends at the present time of the X channel; the reader waits until the
        // other two have reached it.
        m_dReadTime = ChannelTime(m_nChannel[0]);
    }
    Put(CB_POINTS, PointsAt(rate));
    // Seconds between points after the division of the rate: 1000 with decade 1 gives 0.01.
    if (rate > 0 && std::isfinite(rate)) Put(CB_TIMESTEP, float(std::pow(10.0, m_nDecade) / rate));
    // Forced, because the reader is not running yet and the plain call would return at once.
    SendFormats(true);
    Call(CB_TFORMAT, Translate(QStringLiteral("Время = %.6f с")));
    // Must precede the thread: a stop request left from the previous run would end the loop
    // immediately.
    m_readerSleep.reset();
    m_reader = std::thread(&CKuvXYControlCtrl::ReaderLoop, this);
    pthread_setname_np(m_reader.native_handle(), "xyzosc-reader");
}

void CKuvXYControlCtrl::SendFormats(bool force) {
    // The names and units come with the channel list and the channel texts, also after the start.
    if (!force && !m_reader.joinable()) return;
    static const DISPID formats[] = {CB_XFORMAT, CB_YFORMAT, CB_ZFORMAT};
    for (int i = 0; i < 3; ++i) {
        // A channel named "P" with the unit "bar" gives "P = %f bar".
        const QString f = ChannelName(m_nChannel[i]) + QStringLiteral(" = %f ") + ChannelUnit(m_nChannel[i]);
        if (!force && f == m_sFormat[i]) continue;
        m_sFormat[i] = f;
        Call(formats[i], f);
    }
}

void CKuvXYControlCtrl::ApplyChannels() {
    CKuvBasicOle::ApplyChannels();
    SendFormats();
}

void CKuvXYControlCtrl::StopReading() {
    if (!m_reader.joinable()) return;
    // Stop first, then join, which waits for the pass in progress. Do not call this with m_lock
    // held: the reader takes that lock and would never finish.
    m_readerSleep.stop();
    m_reader.join();
}

void CKuvXYControlCtrl::ReaderLoop() {
    // Fetching goes into these buffers without the lock, so the window thread is not kept waiting
    // by the server.
    std::vector<float> local[3];
    for (auto& b : local) b.assign(kBlock, 0.0f);
    const HWND wnd = hwnd();
    while (!m_readerSleep.stopping()) {
        ReadParams p;
        double readTime;
        {
            std::lock_guard lock(m_lock);
            p = m_params;
            readTime = m_dReadTime;
        }
        bool ready = true;
        for (int i = 0; i < 3; ++i) {
            // Polling continues for all three channels even when drawing is switched off or the
            // rates differ.
            if (HasServer()) m_pFlux->Poll(p.channel[i]);
            // Written as a negation so that a NaN time counts as not ready. With a read time of
            // 12.0 and channel times 12.4, 12.1 and 11.9, the third holds everything back until a
            // later pass.
            if (!(readTime <= ChannelTime(p.channel[i]))) ready = false;
        }
        if (ready && !p.mismatch && p.activate) {
            const double rate = ChannelRate(p.channel[0]);
            // Uses the snapshot rather than the members, which the window thread may be changing.
            const double raw = std::pow(double(0.1f), p.decade) * rate * double(p.interval);
            const std::int32_t n = raw > 0 && std::isfinite(raw) ? std::int32_t(std::min(std::floor(raw), double(kBlock))) : 0;
            if (n > 0) {
                for (int i = 0; i < 3; ++i)
                    if (HasServer()) m_pFlux->GetChannelData(p.channel[i], p.decade, readTime, n, local[i].data());
                {
                    std::lock_guard lock(m_lock);
                    // Points and count change under the same lock, so OnBlocks cannot see a count
                    // that belongs to other data.
                    for (int i = 0; i < 3; ++i) std::copy_n(local[i].begin(), n, m_blocks[i].begin());
                    m_nBlockCount = n;
                }
                // One notice at a time; the window takes whatever the blocks hold then.
                if (!m_bBlocksPosted.exchange(true)) PostMessage(wnd, WM_KUV_THREAD_TICK, 0, 0);
            }
        }
        // The time moves on even if drawing is off, the rates differ or the block was empty, so a
        // later switch-on does not replay old data.
        if (ready) {
            std::lock_guard lock(m_lock);
            // The step is added to the shared value, not to the copy taken above, so that a new
            // time set by OnServerEvent during this pass is not overwritten.
            m_dReadTime += p.update == 1 ? 1.0 : 0.1;
        }
        // One step per pass, with 20 ms between passes, lets a reader that has fallen behind catch
        // up quickly. A stop request ends the loop here.
        if (!m_readerSleep.sleepFor(20)) break;
    }
}

void CKuvXYControlCtrl::OnBlocks() {
    // Cleared before the blocks are read: if the reader stores new ones afterwards, it posts
    // another notice and they are not missed.
    m_bBlocksPosted = false;
    if (!HasPlotter()) return;
    // Held through the plotter call, since it gets the addresses of the shared blocks and the
    // reader must not write to them meanwhile.
    std::lock_guard lock(m_lock);
    if (m_nBlockCount <= 0) return;
    // The point count goes ahead of the data it describes, and only when it differs. The fallback
    // of -1 never equals a valid count, so it leads to sending.
    if (Read(CB_POINTS).toInt(-1) != m_nBlockCount) Put(CB_POINTS, m_nBlockCount);
    Call(CB_SETXYZ, Address(m_blocks[0].data()), Address(m_blocks[1].data()), Address(m_blocks[2].data()));
}

void CKuvXYControlCtrl::KeepAliveLoop(HWND wnd) {
    std::uint64_t last = tickCount64();
    while (m_keepAliveSleep.sleepFor(100)) {
        // The time is checked after each nap of 100 ms and must exceed 1000, so ticks come
        // slightly more than a second apart. The polling itself is done by the window thread in
        // windowProc.
        if (tickCount64() - last > 1000) {
            PostMessage(wnd, WM_KUV_POLL_TICK, 0, 0);
            last = tickCount64();
        }
    }
}

void CKuvXYControlCtrl::StopKeepAlive() {
    // Makes a second call harmless, as OnClose and the destructor both come here.
    if (!m_keepAlive.joinable()) return;
    m_keepAliveSleep.stop();
    m_keepAlive.join();
}

// ---- run, timers, events ---------------------------------------------------------------------------

LRESULT CKuvXYControlCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // The plotter window accepts mouse and keyboard input only during a run.
    if (m_bOperateView == 1 && HasPlotter()) EnableWindow(m_pInnerWnd->hwnd(), m_bRunning);
    if (m_bRunning) {
        // During a run in the operator view the reader does the polling instead.
        KillTimer(hwnd(), kTimerPoll);
        if (m_bOperateView == 1) StartReading();
    } else {
        SetTimer(hwnd(), kTimerPoll, 100);
        StopReading();
        if (m_bOperateView == 1 && HasPlotter()) {
            // The view may have been moved in the plotter during the run, so its state is copied
            // back into the members before they are used again.
            m_fTStart = Read(CB_TSTART).toFloat(m_fTStart);
            m_fTInterval = Read(CB_TLENGTH).toFloat(m_fTInterval);
            ReadBackSettings();
        }
    }
    return 0;
}

void CKuvXYControlCtrl::OnTimer(std::uintptr_t id) {
    // Position 0 is polled whatever channels are chosen.
    if (id == kTimerPoll && HasServer()) m_pFlux->Poll(0);
    CKuvBasicOle::OnTimer(id);
}

void CKuvXYControlCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    // The four event numbers are treated alike: each restarts the read time and recomputes the
    // limits.
    if (sourceId == 1000 && id >= 1 && id <= 4) OnServerEvent();
}

void CKuvXYControlCtrl::OnServerEvent() {
    {
        // The inner scope releases the lock before RecomputeLimits, which takes it again in
        // SyncParams and would otherwise block forever.
        std::lock_guard lock(m_lock);
        m_dReadTime = ChannelTime(m_nChannel[0]);
    }
    RecomputeLimits();
}

LRESULT CKuvXYControlCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Both messages are posted by the threads, which brings the plotter calls and the member
    // access onto the window thread.
    if (msg == WM_KUV_THREAD_TICK) {
        OnBlocks();
        return 0;
    }
    if (msg == WM_KUV_POLL_TICK) {
        for (std::int32_t c : m_nChannel)
            if (HasServer()) m_pFlux->Poll(c);
        return 0;
    }
    return CKuvXyzBase::windowProc(msg, w, l);
}

// ---- dispatch -----------------------------------------------------------------------------------------

const DispatchTable& CKuvXYControlCtrl::staticDispatchTable() {
    using C = CKuvXYControlCtrl;
    using B = CKuvXyzBase;
    // The parent is the table of CKuvBasicOle, so the properties implemented in CKuvXyzBase are
    // listed here with this component's own numbers.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvXYControl"), {
        property<&B::GetGridColor, &B::SetGridColor>(1, "GridColor"),
        property<&B::GetCursorColor, &B::SetCursorColor>(2, "CursorColor"),
        property<&B::GetBackColor, &B::SetBackColor>(3, "BackColor"),
        property<&B::GetStartGraphColor, &B::SetStartGraphColor>(4, "StartGraphColor"),
        property<&B::GetEndGraphColor, &B::SetEndGraphColor>(5, "EndGraphColor"),
        property<&B::GetDigitsColor, &B::SetDigitsColor>(6, "DigitsColor"),
        property<&B::GetLegendColor, &B::SetLegendColor>(7, "LegendColor"),
        property<&C::GetFreqRange, &C::SetFreqRange>(8, "FreqRange"),
        property<&B::GetCoordinateSystem, &B::SetCoordinateSystem>(9, "CoordinateSystem"),
        property<&B::GetCoordinateGrid, &B::SetCoordinateGrid>(10, "CoordinateGrid"),
        property<&C::GetUpdate, &C::SetUpdate>(11, "Update"),
        property<&C::GetInterval, &C::SetInterval>(12, "Interval"),
        property<&C::GetTStart, &C::SetTStart>(13, "TStart"),
        property<&C::GetTInterval, &C::SetTInterval>(14, "TInterval"),
        property<&B::GetXstart, &B::SetXstart>(15, "Xstart"),
        property<&B::GetXend, &B::SetXend>(16, "Xend"),
        property<&B::GetYstart, &B::SetYstart>(17, "Ystart"),
        property<&B::GetYend, &B::SetYend>(18, "Yend"),
        property<&B::GetZstart, &B::SetZstart>(19, "Zstart"),
        property<&B::GetZend, &B::SetZend>(20, "Zend"),
        method<&C::CopyPicture>(21, "CopyPicture"),
        method<&C::CopyData>(22, "CopyData"),
        property<&B::GetFileName, &B::SetFileName>(23, "FileName"),
        property<&C::GetActivate, &C::SetActivate>(24, "Activate"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvXYControlCtrl, "KuvXYZOsc", "{69C0E29E-14E4-4C65-8942-A20B6F13A282}",
                     "{DF4AEB93-2040-4856-B6B5-ABAF85C146AA}", "Kuv.XYZOsc.1", "XYZ осциллограф", 1, 1)
