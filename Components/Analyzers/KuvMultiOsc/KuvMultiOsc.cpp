// Многоканальный осциллограф: up to 60 data-server channels as the traces of a
// hosted Tracefield chart (operator view only). Timer 2 (0.1 s or 1 s) reads the
// latest interval of every chosen channel into the component's sample buffer
// and hands it to the chart; an optional level trigger shifts each trace to its
// first rising sample above the level. X start and length follow the component
// or the chart, whichever changed last; Y start and length follow the chart.
// Contact 8 asks for a signal file, taken in the next pass and written by the
// module's file writer. The module's poll thread ticks every instance, which
// then polls its data-server control.
#include "OscSignalFile.h"

#include <CDFlux.h>
#include <ComponentModule.h>
#include <GuardedControl.h>
#include <KuvFile.h>
#include <ModuleThread.h>
#include <ResultNames.h>
#include <TracefieldInterface.h>

#include <kuv/commdlg.h>
#include <kuv/protocol.h>
#include <kuv/window.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuv {

using namespace tracefield;

namespace {

// OnTimer tells the two timers apart by these ids and passes any other id to the base class.
constexpr std::uintptr_t kChannelsTimer = 1;
constexpr std::uintptr_t kRefreshTimer = 2;
// Ids of the two hosted controls. OnEvent compares sourceId with them, since both report through
// the same sink.
constexpr int kServerId = 1000;
constexpr int kChartId = 1001;
constexpr std::int32_t kBufferFloats = 500000;
// With the trigger a trace is read twice as long, which must fit the buffer.
constexpr std::int32_t kMaxTriggeredPoints = kBufferFloats / 2;
// The decade is an exponent of ten, so 9 stands for a decimation of 1000000000.
constexpr int kMaxDecade = 9;

// Relative comparison: the difference may be about one ten-thousandth of the values. 1.0 and
// 1.00005 are equal (0.00005 against a limit near 0.0001), while 0 equals nothing but 0. It
// absorbs the rounding between the float members and the doubles of the chart.
bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= 5e-5 * std::fabs(a + b); }

// A text for the chart's read-out template: a "%" of a name stays a "%".
QString literal(QString s) { return s.replace(u'%', QStringLiteral("%%")); }

} // namespace

// Channels pass through three stages: the text of the selection, the positions found for it in the
// requested channel list, and the slots filled from those positions for one drawing pass. Property
// setters and contacts mostly just store values, and DrawTraces brings them, the server's limits
// and the chart into agreement on the next refresh tick.
class CKuvMultiOscCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    CKuvMultiOscCtrl();
    // Covers an instance destroyed without OnClose. After OnClose the call does nothing, because
    // m_listed is already 0.
    ~CKuvMultiOscCtrl() override { LeavePollList(); }

    std::uint32_t componentVersion() const override { return 0x30000; }
    int OnCreateComponent() override;
    void OnClose() override;
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT OnGetContacts(WPARAM w, LPARAM l) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(std::uintptr_t id) override;
    void ApplyChannels() override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- dispatch ----
    void SetChannelList(const QString& list);
    void CopyPicture() { if (m_bOperateView) chart().call(TF_COPYPICTURE); }
    void CopyData() { if (m_bOperateView) chart().call(TF_COPYDATA); }
    float GetInterval() const { return m_fInterval; }
    void SetInterval(float v);
    float GetXStart() const { return m_fXStart; }
    void SetXStart(float v);
    float GetXInterval() const { return m_fXLength; }
    void SetXInterval(float v);
    float GetYStart() const { return m_fYStart; }
    void SetYStart(float v);
    float GetYInterval() const { return m_fYLength; }
    void SetYInterval(float v);
    QString GetUpdate();
    void SetUpdate(const QString& v);
    bool GetSynchro() const { return m_bSynchro != 0; }
    // DrawTraces reads the flag on its next pass, where it doubles the samples read for each trace
    // and halves the largest point count.
    void SetSynchro(bool v) { m_bSynchro = v ? 1 : 0; SetModifiedFlag(); }
    float GetSynchroLevel() const { return m_fSynchroLevel; }
    void SetSynchroLevel(float v) { m_fSynchroLevel = v; SetModifiedFlag(); }
    bool GetActivate() const { return m_nActive != 0; }
    // True is stored as -1, while contact 2 stores its raw number and the stored property defaults
    // to 1. Tests of m_nActive therefore compare with 0.
    void SetActivate(bool v) { m_nActive = v ? -1 : 0; SetModifiedFlag(); }
    bool GetAutoscale() const { return m_nAutoscale != 0; }
    void SetAutoscale(bool v) { m_nAutoscale = v ? -1 : 0; SetModifiedFlag(); }
    QString GetFreqRange() const { return QString(); }
    void SetFreqRange(const QString&) { SetModifiedFlag(); }
    QString GetFileName() const { return m_sFileName; }
    // The name is not checked here. RequestWrite turns it into a path when contact 8 asks for a
    // file.
    void SetFileName(const QString& v) { m_sFileName = v; SetModifiedFlag(); }
    QString GetGraphColors();
    void SetGraphColors(const QString& v);
    QString GetDecimation() const;
    void SetDecimation(const QString& v);

private:
    // The hosted chart; calls do nothing while it has no window.
    GuardedControl chart() const { return GuardedControl(m_pInnerWnd); }
    void PlaceChart();
    void PushColors();
    void ReadColors();
    void PushRanges();
    // Milliseconds. Any m_nUpdate other than 0 counts as the 1 s setting, which agrees with
    // GetUpdate.
    UINT RefreshPeriod() const { return m_nUpdate == 0 ? 100 : 1000; }
    // Both conditions are needed before drawing: the chart and the sample buffer are set up in the
    // operator view only.
    bool Live() const { return m_bRunning && m_bOperateView; }

    void ApplySelection();
    void ComputeLimits();
    void Refresh();
    void DrawTraces();
    void RequestWrite();
    void LeavePollList();

    CDFlux m_server;
    // 0 selects 0.1 s and 1 selects 1 s.
    std::int32_t m_nUpdate = 0;
    // Exponent of the decimation, 0 to kMaxDecade: 3 means 1000, so a 10000 Hz channel is handled
    // at 10 Hz.
    std::int32_t m_nDecade = 0;
    float m_fInterval = 0;
    std::uint8_t m_bSynchro = 0;
    float m_fSynchroLevel = 0;
    // Set when SetUpdate changes the period. DrawTraces then restarts the refresh timer and clears
    // it.
    std::int32_t m_bRearm = 0;
    // Runs parallel to m_selectionChannels: the same index gives the name and the position of one
    // channel. Both must be cleared and extended together.
    std::vector<QString> m_selectionNames;
    std::vector<std::int32_t> m_selectionChannels;
    std::array<QString, kOscSlots> m_slotNames;
    // Positions in the requested channel list, filled from index 0 without holes; -1 marks a free
    // slot. Refresh fills them and DrawTraces empties them again, so outside a pass they are free.
    std::array<std::int32_t, kOscSlots> m_slots;
    std::int32_t m_nTraces = 0;
    QString m_sUnit;
    std::int32_t m_nActive = 0;
    float m_fXStart = 0, m_fXLength = 0, m_fYStart = 0, m_fYLength = 0;
    // Earlier component values of X start and length. When chart and component disagree,
    // DrawTraces takes a member that differs from its earlier value as a change made on the
    // component side.
    float m_fPrevXStart = 0, m_fPrevXLength = 0;
    std::array<std::uint32_t, kOscSlots> m_colors{};
    float m_fMinInterval = 0, m_fMaxInterval = 0;
    double m_dChannelTime = 0;
    double m_dFrequency = 0;
    std::int32_t m_nPoints = 0;
    float* m_pSamples = nullptr;   // kBufferFloats, the base's private buffer in the operator view
    // Raised by RequestWrite and lowered once DrawTraces has submitted a snapshot, so a request
    // waits through passes that end early.
    bool m_bWrite = false;
    QString m_sFileName;
    QString m_sResultPath;
    std::int32_t m_nAutoscale = 1;
    // The selection as text is kept so that ApplySelection can resolve it again when the server's
    // channels change.
    QString m_sChannelText;
    QString m_sUnitWord;
    // The handle given to the poll list, kept so that exactly this one is removed; 0 means not
    // listed.
    HWND m_listed = 0;
};

// 0 is a valid channel position, so free slots need -1 from the start.
CKuvMultiOscCtrl::CKuvMultiOscCtrl() { m_slots.fill(-1); }

const DispatchTable& CKuvMultiOscCtrl::staticDispatchTable() {
    using C = CKuvMultiOscCtrl;
    // Built once, on the first call, and chained to the base class table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMultiOsc"), {
        method<&C::SetChannelList>(1, "SetChannelList").params({"chanlist"}).help("Установка списка каналов (список каналов)"),
        method<&C::CopyPicture>(2, "CopyPicture").help("Копирование графика в буфер обмена"),
        method<&C::CopyData>(3, "CopyData").help("Копирование данных в буфер обмена"),
        property<&C::GetInterval, &C::SetInterval>(4, "Interval").help("Интервал отображения, с"),
        property<&C::GetXStart, &C::SetXStart>(5, "XStart").help("Смещение нуля по оси Х, с"),
        property<&C::GetXInterval, &C::SetXInterval>(6, "XInterval").help("Длина отображения по оси Х, с"),
        property<&C::GetYStart, &C::SetYStart>(7, "YStart").help("Смещение нуля по оси Y, ед. изм."),
        property<&C::GetYInterval, &C::SetYInterval>(8, "YInterval").help("Интервал отображения по оси Y, ед. изм."),
        property<&C::GetUpdate, &C::SetUpdate>(9, "Update").help("Обновление:0.1 сек;1 сек;"),
        property<&C::GetSynchro, &C::SetSynchro>(10, "Synchro").help("Синхронизация"),
        property<&C::GetSynchroLevel, &C::SetSynchroLevel>(11, "SynchroLevel").help("Уровень синхронизации, ед. изм."),
        property<&C::GetActivate, &C::SetActivate>(12, "Activate").help("Состояние работы"),
        property<&C::GetAutoscale, &C::SetAutoscale>(13, "Autoscale").help("Автомасштаб"),
        property<&C::GetFreqRange, &C::SetFreqRange>(14, "FreqRange").hidden(),
        property<&C::GetFileName, &C::SetFileName>(15, "FileName").help("Имя файла для записи результатов"),
        property<&C::GetGraphColors, &C::SetGraphColors>(16, "GraphColors").help("Цвета графиков"),
        property<&C::GetDecimation, &C::SetDecimation>(17, "Decimation")
            .help("Децимация исходного сигнала:1;10;100;1000;10000;"),
    });
    return t;
}

// ---- creation and closing ---------------------------------------------------------------------------

int CKuvMultiOscCtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Многоканальный осциллограф");
    // A failure here leaves before the contacts, the hosted controls and the poll list entry
    // exist.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 148, 160, 160, true);
    // The contact numbers are the pinNum values that RefreshData switches on. The fractions are
    // positions in ninths and do not follow the numbers: contact 2 sits at 7/9, below contact 7 at
    // 6/9, and contact 8 at 8/9.
    AddContact(1, QStringLiteral("Каналы"), QStringLiteral("Список каналов"), 0, 1.0f / 9, CONTACT_INPUT,
               IN_POLYSIGNAL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/выкл"), QStringLiteral("Включение осциллографа"), 0, 7.0f / 9, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Интервал"), QStringLiteral("Интервал отображения"), 0, 2.0f / 9, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("X-смещение"), QStringLiteral("Смещение отображения по оси Х"), 0, 3.0f / 9,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(5, QStringLiteral("X-интервал"), QStringLiteral("Длина отображения по оси Х"), 0, 4.0f / 9,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(6, QStringLiteral("Y-смещение"), QStringLiteral("Начало отображения по оси Y"), 0, 5.0f / 9,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(7, QStringLiteral("Y-интервал"), QStringLiteral("Длина отображения по оси Y"), 0, 6.0f / 9,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(8, QStringLiteral("Запись"), QStringLiteral("Запись в файл"), 0, 8.0f / 9, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    m_nUpdate = 1;
    // Needed before the chart is set up, because the X read-out format contains the word.
    // GetUpdate and SetUpdate build their texts from it too.
    m_sUnitWord = LoadTranslatedString(4);
    // Unlike the chart, the server control is created outside the operator view as well.
    if (m_server.Create(QString(), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kServerId, this)) m_server.Connect();
    if (m_bOperateView) {
        // Outside the operator view the pointer stays null, and DrawTraces checks it before
        // reading.
        m_pSamples = AllocSharedBuffer();
        CreateInnerControl(QString::fromUtf16(TRACEFIELD_CLSID), false, QString());
        if (chart().alive()) {
            ShowWindow(m_pInnerWnd->hwnd(), SW_SHOW);
            chart().put(TF_CURSORCOLOR, std::uint32_t(0xFF0000));
            chart().put(TF_TEXTCOLOR, std::uint32_t(0x5A5A5A));
            chart().put(TF_BACKCOLOR, std::uint32_t(0xF0F0F0));
            chart().put(TF_GRIDCOLOR, std::uint32_t(0xC0C0C0));
            chart().put(TF_MARKCOLOR, std::uint32_t(0xC02020));
            chart().put(TF_OPTION21, std::int32_t(0));
            chart().put(TF_XFIRST, 0.0);
            PushRanges();
            // A starting value; DrawTraces replaces it with the count derived from rate and
            // interval.
            chart().put(TF_POINTS, std::int32_t(100));
            chart().put(TF_LINETYPE, std::int32_t(2));
            chart().put(TF_CURSOR, std::int32_t(0));
            // The text is a format with %.6f in it, so a "%" in the translated word has to be
            // doubled.
            chart().call(TF_SETXFORMAT, QStringLiteral("Time %.6f ") + literal(m_sUnitWord));
            chart().put(TF_XUNIT, QStringLiteral("t"));
            chart().put(TF_YUNIT, QStringLiteral("y"));
            PlaceChart();
        }
    }
    if (m_server.isWindow()) {
        // Channel 0 stands in until a selection exists. These limits are provisional: DrawTraces
        // computes them again from a checked rate before it applies them.
        m_dFrequency = m_server.GetChannelFrequency(0);
        ComputeLimits();
    }
    // Equal pairs tell DrawTraces that no change from the component side is pending.
    m_fPrevXStart = m_fXStart;
    m_fPrevXLength = m_fXLength;
    m_listed = hwnd();
    // Joined last, when the server control has already been set up for the ticks to poll.
    PollWindowsThread::instance().addWindow(m_listed);
    return 0;
}

// May be called repeatedly: OnClose and the destructor both do, and the cleared handle turns the
// second call into a no-op.
void CKuvMultiOscCtrl::LeavePollList() {
    if (!m_listed) return;
    PollWindowsThread::instance().removeWindow(m_listed);
    m_listed = 0;
}

// Sources of new work stop first: timers, server connection and poll ticks. Then the pending file
// is finished, and after that the hosted windows go. The base class closes last, when nothing of
// this class depends on it any more.
void CKuvMultiOscCtrl::OnClose() {
    KillTimer(hwnd(), kChannelsTimer);
    KillTimer(hwnd(), kRefreshTimer);
    if (m_server.isWindow()) m_server.Disconnect();
    LeavePollList();
    OscSignalWriter::instance().finish();
    m_selectionNames.clear();
    m_selectionChannels.clear();
    if (m_pInnerWnd) {
        // The event sink is detached before the window is destroyed, so the chart does not call
        // back into a closing component.
        m_pInnerWnd->Advise(nullptr, 0);
        if (IsWindow(m_pInnerWnd->hwnd())) DestroyWindow(m_pInnerWnd->hwnd());
        m_pInnerWnd.reset();
    }
    m_server.DestroyControl();
    CKuvBasicOle::OnClose();
}

// ---- persistence ------------------------------------------------------------------------------------

void CKuvMultiOscCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Each group of properties is exchanged only if the stored version reaches the step that
    // introduced it. Moving a property between groups changes how existing data is read.
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Частота"), m_nDecade, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Обновление"), m_nUpdate, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Интервал"), m_fInterval, std::optional<float>(1.0f));
        px.exchange(QStringLiteral("Начало отображения по Х"), m_fXStart, std::optional<float>(0.0f));
        px.exchange(QStringLiteral("Длина отображения по Х"), m_fXLength, std::optional<float>(1.0f));
        px.exchange(QStringLiteral("Начало отображения по Y"), m_fYStart, std::optional<float>(0.0f));
        px.exchange(QStringLiteral("Длина отображения по Y"), m_fYLength, std::optional<float>(1.0f));
        // The same name is exchanged for each slot, so only the loop order ties a colour to its
        // trace.
        for (std::uint32_t& c : m_colors) {
            std::int32_t v = std::int32_t(c);
            px.exchange(QStringLiteral("Цвет графика"), v, std::optional<std::int32_t>(255));
            c = std::uint32_t(v);
        }
    }
    if (versionsReach(0x10001)) {
        bool synchro = m_bSynchro != 0;
        px.exchange(QStringLiteral("Синхронизация"), synchro, std::optional<bool>(false));
        m_bSynchro = synchro ? 1 : 0;
        px.exchange(QStringLiteral("Уровень Синхронизации"), m_fSynchroLevel, std::optional<float>(0.0f));
    }
    if (versionsReach(0x10002)) px.exchange(QStringLiteral("Состояние работы"), m_nActive, std::optional<std::int32_t>(1));
    if (versionsReach(0x10003)) {
        bool autoscale = m_nAutoscale != 0;
        px.exchange(QStringLiteral("Автомасштаб"), autoscale, std::optional<bool>(false));
        // Written back only on load or reset. Saving goes through a bool, and without this test it
        // would turn the initial 1 into -1.
        if (px.isLoading() || px.isResetting()) m_nAutoscale = autoscale ? -1 : 0;
    }
    px.exchange(QStringLiteral("Имя файла для записи результатов"), m_sFileName, std::optional<QString>(QString()));
    // A stored decade is used as an exponent and passed to the server, so an out-of-range value
    // such as 12 becomes 9 here.
    m_nDecade = std::clamp(m_nDecade, 0, kMaxDecade);
    // The chart may already exist when properties arrive, and it would otherwise keep the ranges
    // from before.
    if (chart().alive()) PushRanges();
}

// ---- properties -------------------------------------------------------------------------------------

void CKuvMultiOscCtrl::PushRanges() {
    // First and last span the whole interval, from 0 to m_fInterval. Start and length describe the
    // part of it that is in view.
    chart().put(TF_XFIRST, 0.0);
    chart().put(TF_XLAST, double(m_fInterval));
    chart().put(TF_XSTART, double(m_fXStart));
    chart().put(TF_XLENGTH, double(m_fXLength));
    chart().put(TF_YSTART, double(m_fYStart));
    chart().put(TF_YLENGTH, double(m_fYLength));
}

// The value is not limited here. DrawTraces clamps it to what rate and server buffer allow, and if
// that changes it, the chart's last X differs and the view is reset to the full interval.
void CKuvMultiOscCtrl::SetInterval(float v) {
    m_fInterval = v;
    chart().put(TF_XFIRST, 0.0);
    chart().put(TF_XLAST, double(m_fInterval));
    SetModifiedFlag();
}

void CKuvMultiOscCtrl::SetXStart(float v) {
    // The view must end within the interval: with interval 10 and length 4, a start of 8 becomes
    // 6. When the view fills the interval the largest start is 0. Contact 4 differs: it keeps the
    // start and shortens the length.
    m_fXStart = std::min(v, m_fInterval - m_fXLength);
    chart().put(TF_XLENGTH, double(m_fXLength));
    chart().put(TF_XSTART, double(m_fXStart));
    SetModifiedFlag();
}

void CKuvMultiOscCtrl::SetXInterval(float v) {
    // The length gives way to the start: with interval 10 and start 4, a length of 8 becomes 6.
    m_fXLength = std::min(v, m_fInterval - m_fXStart);
    chart().put(TF_XLENGTH, double(m_fXLength));
    chart().put(TF_XSTART, double(m_fXStart));
    SetModifiedFlag();
}

void CKuvMultiOscCtrl::SetYStart(float v) {
    m_fYStart = v;
    chart().put(TF_YSTART, double(m_fYStart));
    SetModifiedFlag();
}

void CKuvMultiOscCtrl::SetYInterval(float v) {
    m_fYLength = v;
    chart().put(TF_YLENGTH, double(m_fYLength));
    SetModifiedFlag();
}

QString CKuvMultiOscCtrl::GetUpdate() {
    // Any other stored number is normalised to the 1 s setting, the period RefreshPeriod already
    // uses for it.
    if (m_nUpdate != 0 && m_nUpdate != 1) m_nUpdate = 1;
    return (m_nUpdate == 0 ? QStringLiteral("0.1 ") : QStringLiteral("1 ")) + m_sUnitWord;
}

void CKuvMultiOscCtrl::SetUpdate(const QString& v) {
    // Only the exact text that GetUpdate returns for 0.1 s selects it; anything else, an empty
    // text included, means 1 s.
    const std::int32_t update = v == QStringLiteral("0.1 ") + m_sUnitWord ? 0 : 1;
    // A running timer keeps its old period until the next pass, so going from 1 s to 0.1 s can
    // take up to a second to show.
    if (update != m_nUpdate) m_bRearm = 1;
    m_nUpdate = update;
    SetModifiedFlag();
}

QString CKuvMultiOscCtrl::GetGraphColors() {
    // The chart may hold newer colours than the component, so they are fetched first. Slots beyond
    // the chart's graph count keep their stored colours.
    if (chart().alive()) ReadColors();
    QString out;
    // Colours are written as signed numbers, each followed by ";", so the text ends with a
    // separator. SetGraphColors relies on that.
    for (std::uint32_t c : m_colors) out += QString::number(std::int32_t(c)) + u';';
    return out;
}

// "255;128;" splits into three parts, of which the first two are taken; "255;128" sets only the
// first slot. Slots the text does not reach keep their colours. The chart receives the result when
// PushColors next runs, at run start or when the trace count changes.
void CKuvMultiOscCtrl::SetGraphColors(const QString& v) {
    const QStringList parts = v.split(u';');
    // The text after the last ";" is no value.
    for (qsizetype i = 0; i + 1 < parts.size() && i < kOscSlots; ++i) {
        // The decimal integer at the front of the part, as atoi reads it.
        const QString p = parts[i].trimmed();
        // Accepts one sign and the digits after it, so "12abc" gives 12. Text without digits fails
        // the conversion and gives 0.
        qsizetype end = 0;
        if (end < p.size() && (p[end] == u'-' || p[end] == u'+')) ++end;
        while (end < p.size() && p[end].isDigit()) ++end;
        bool ok = false;
        const long long n = p.left(end).toLongLong(&ok);
        // Values beyond 32 signed bits are clamped: 4294967295 becomes 2147483647. A colour with
        // its top bit set must therefore be given as a negative number, as GetGraphColors writes
        // it.
        m_colors[std::size_t(i)] = ok ? std::uint32_t(std::int32_t(std::clamp<long long>(n, INT32_MIN, INT32_MAX))) : 0;
    }
    SetModifiedFlag();
}

QString CKuvMultiOscCtrl::GetDecimation() const {
    // Rounding removes any small error of pow before the number becomes text.
    return QString::number(std::llround(std::pow(10.0, m_nDecade)));
}

// The nearest decade on a logarithmic scale is taken: 30 has log10 1.48 and gives 10, while 50 has
// 1.70 and gives 100. Values below 1 end at decade 0. Rejected text leaves the decade as it was.
void CKuvMultiOscCtrl::SetDecimation(const QString& v) {
    bool ok = false;
    const double n = v.trimmed().toDouble(&ok);
    // Only a positive number names a decimation; the decade stays within 0 .. 9.
    if (ok && std::isfinite(n) && n > 0) m_nDecade = std::clamp(int(std::lround(std::log10(n))), 0, kMaxDecade);
    SetModifiedFlag();
}

void CKuvMultiOscCtrl::SetChannelList(const QString& list) {
    // Outside the operator view the list is not stored, but the contact event below is still fired
    // if events are enabled.
    if (m_bOperateView) {
        m_sChannelText = list;
        ApplySelection();
    }
    if (m_bValueEvents) fireEvent(EVENT_KUV_CONTACT_VALUE_LONG, std::int32_t(m_hParentWnd), std::int32_t(1), std::int32_t(0));
}

// ---- chart ------------------------------------------------------------------------------------------

void CKuvMultiOscCtrl::PlaceChart() {
    if (!chart().alive()) return;
    QRect r;
    GetClientRect(hwnd(), &r);
    MoveWindow(m_pInnerWnd->hwnd(), 0, 0, r.width(), r.height(), true);
}

void CKuvMultiOscCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    PlaceChart();
}

LRESULT CKuvMultiOscCtrl::OnGetContacts(WPARAM w, LPARAM l) {
    const LRESULT r = CKuvBasicOle::OnGetContacts(w, l);
    PlaceChart();
    return r;
}

void CKuvMultiOscCtrl::PushColors() {
    if (!chart().alive()) return;
    // The count comes from the chart and indexes m_colors, hence the clamp.
    const std::int32_t n = std::clamp(chart().get(TF_GRAPHS).toInt(), 0, kOscSlots);
    for (std::int32_t i = 0; i < n; ++i) {
        // TF_GRAPHCOLOR applies to the selected graph, so the selection comes first. The last
        // graph stays selected afterwards; DrawTraces selects each trace itself.
        chart().put(TF_SELECTED, i);
        chart().put(TF_GRAPHCOLOR, m_colors[std::size_t(i)]);
    }
}

void CKuvMultiOscCtrl::ReadColors() {
    if (!chart().alive()) return;
    // Only as many slots as the chart has graphs are overwritten, so colours of traces not shown
    // now survive for later.
    const std::int32_t n = std::clamp(chart().get(TF_GRAPHS).toInt(), 0, kOscSlots);
    for (std::int32_t i = 0; i < n; ++i) {
        chart().put(TF_SELECTED, i);
        m_colors[std::size_t(i)] = std::uint32_t(chart().get(TF_GRAPHCOLOR).toInt());
    }
}

void CKuvMultiOscCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    if (sourceId == kChartId && id == TF_EVENT_COLORS) ReadColors();
    // The selection is not resolved inside the event. The timer does it 100 ms later, when OnTimer
    // stops the timer on its first tick.
    if (sourceId == kServerId && id == flux::FLUX_EVENT_CHANNELS) SetTimer(hwnd(), kChannelsTimer, 100);
}

// ---- run, timers and polling ------------------------------------------------------------------------

LRESULT CKuvMultiOscCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base class handles the mode change first; m_bRunning is read only afterwards.
    CKuvBasicOle::OnRunMode(w, l);
    if (chart().alive()) EnableWindow(m_pInnerWnd->hwnd(), m_bRunning);
    if (m_bRunning) {
        // An inactive scope starts no timer here; contact 2 starts it later during the run.
        if (m_nActive != 0) SetTimer(hwnd(), kRefreshTimer, RefreshPeriod());
        PushColors();
    } else {
        KillTimer(hwnd(), kRefreshTimer);
        // Takes over the chart's colours at the end of the run, so that the next PushColors does
        // not undo a change made in the chart.
        ReadColors();
        // A file asked for is on disk once the run has stopped.
        OscSignalWriter::instance().finish();
    }
    if (m_bOperateView) SetCompSize(m_nWidth, m_nHeight);
    return 0;
}

LRESULT CKuvMultiOscCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_KUV_POLL_TICK) {
        // The tick carries the window it is meant for, and one for another window is swallowed
        // without polling.
        if (w == WPARAM(hwnd()) && m_server.isWindow()) {
            const std::int32_t n = std::int32_t(channelSetup().requestedChannels.size());
            // The server window is tested again before each channel, so the loop ends if a poll
            // leads to its closing.
            for (std::int32_t i = 0; i < n && m_server.isWindow(); ++i) m_server.Poll(i);
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvMultiOscCtrl::ApplyChannels() {
    ApplySelection();
    CKuvBasicOle::ApplyChannels();
}

void CKuvMultiOscCtrl::OnTimer(std::uintptr_t id) {
    if (id == kChannelsTimer) {
        // Stopping the timer makes the delayed selection run once per request.
        KillTimer(hwnd(), kChannelsTimer);
        if (Live()) ApplySelection();
        return;
    }
    if (id == kRefreshTimer) {
        if (Live()) Refresh();
        return;
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvMultiOscCtrl::ApplySelection() {
    SelectChannelsByName(m_sChannelText, 0);
    // Without a server the earlier names and positions stay in place.
    if (!m_server.isWindow()) return;
    m_selectionNames.clear();
    m_selectionChannels.clear();
    const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
    // The order of the selection decides the order of the traces: choosing B, A from a list A, B,
    // C gives positions 1, 0. A name missing from the list adds no trace, and one listed twice
    // adds two.
    for (const SelectedChannel& wanted : selectedChannels())
        for (std::size_t pos = 0; pos < list.size(); ++pos)
            if (list[pos].name == wanted.name) {
                m_selectionNames.push_back(list[pos].name);
                m_selectionChannels.push_back(std::int32_t(pos));
            }
}

// A 10000 Hz channel at decade 1 has a rate of 1000 Hz. If the server's buffer length there is
// 40000, 20000 samples count and the longest interval is 20 s. The shortest holds ten samples,
// 0.01 s here, but never goes below 0.001 s.
void CKuvMultiOscCtrl::ComputeLimits() {
    const double rate = m_dFrequency / std::pow(10.0, m_nDecade);
    // Only half the length is used, because the trigger reads twice the displayed points.
    const std::int32_t kept = m_server.GetBufferLength(m_nDecade) / 2;
    m_fMaxInterval = float(double(std::min(kept, kBufferFloats)) / rate);
    m_fMinInterval = std::max(float(10.0 / rate), 0.001f);
}

// Copies the current selection into the slots for one pass. Channels beyond kOscSlots are left
// out.
void CKuvMultiOscCtrl::Refresh() {
    if (!m_server.isWindow()) return;
    const std::size_t n = std::min<std::size_t>(m_selectionChannels.size(), kOscSlots);
    for (std::size_t i = 0; i < n; ++i) {
        m_slots[i] = m_selectionChannels[i];
        m_slotNames[i] = m_selectionNames[i];
    }
    m_dFrequency = m_server.GetChannelFrequency(0);
    // The first chosen channel sets the rate for the whole pass; point count and limits of the
    // other traces follow it.
    if (m_slots[0] >= 0) m_dFrequency = m_server.GetChannelFrequency(m_slots[0]);
    if (m_slots[0] < 0) {
        // No channel: one empty trace.
        chart().put(TF_GRAPHS, std::int32_t(1));
        chart().put(TF_SELECTED, std::int32_t(0));
        chart().put(TF_SHOWN, std::int32_t(0));
        return;
    }
    DrawTraces();
}

// One drawing pass: settle timer, interval and view, then read and show the traces one after
// another through the same buffer. The order matters, since the point count must be known to the
// chart before it gets sample addresses. The slots are emptied at the end, so Refresh has to fill
// them before each pass.
void CKuvMultiOscCtrl::DrawTraces() {
    if (!Live()) return;
    if (m_nActive != 0 && m_bRearm) {
        KillTimer(hwnd(), kRefreshTimer);
        SetTimer(hwnd(), kRefreshTimer, RefreshPeriod());
        m_bRearm = 0;
    }
    const double rate = m_dFrequency / std::pow(10.0, m_nDecade);
    // A channel without a rate (or no server) has nothing to show.
    if (!(rate > 0) || !std::isfinite(rate) || !m_pSamples) {
        m_slots.fill(-1);
        return;
    }
    ComputeLimits();
    // The minimum is applied last, so it wins if the two limits should cross.
    if (m_fInterval > m_fMaxInterval) m_fInterval = m_fMaxInterval;
    if (m_fInterval < m_fMinInterval) m_fInterval = m_fMinInterval;
    // Whole samples in the interval: 1000 Hz over 0.5 s gives 500.
    const double points = std::trunc(rate * double(m_fInterval));
    const std::int32_t cap = m_bSynchro ? kMaxTriggeredPoints : kBufferFloats;
    // The clamp works on doubles before the cast, because converting a double too large for 32
    // bits is undefined. With the trigger the cap is 250000, whose doubled read fills the buffer
    // exactly.
    m_nPoints = std::int32_t(std::clamp(points, 1.0, double(cap)));

    // X start and length: the side that changed since the last pass wins.
    const double chartXStart = chart().get(TF_XSTART).toDouble();
    if (!nearlyEqual(chartXStart, m_fXStart)) {
        if (!nearlyEqual(m_fXStart, m_fPrevXStart)) {
            m_fPrevXStart = m_fXStart;
            // A start changed by the component keeps its value and the length yields: with
            // interval 1 and length 1, a start of 0.5 leaves a length of 0.5.
            if (m_fXLength + m_fXStart > m_fInterval) m_fXLength = m_fInterval - m_fXStart;
            chart().put(TF_XLENGTH, double(m_fXLength));
            chart().put(TF_XSTART, double(m_fXStart));
        } else {
            m_fXStart = float(chartXStart);
        }
    }
    const double chartXLength = chart().get(TF_XLENGTH).toDouble();
    if (!nearlyEqual(chartXLength, m_fXLength)) {
        if (!nearlyEqual(m_fXLength, m_fPrevXLength)) {
            m_fPrevXLength = m_fXLength;
            // Here the length has priority and the start yields: with interval 1 and start 0.5, a
            // length of 0.8 moves the start to 0.2.
            if (m_fXStart + m_fXLength > m_fInterval) m_fXStart = m_fInterval - m_fXLength;
            chart().put(TF_XLENGTH, double(m_fXLength));
            chart().put(TF_XSTART, double(m_fXStart));
        } else {
            m_fXLength = float(chartXLength);
        }
    }
    const double chartYStart = chart().get(TF_YSTART).toDouble();
    // Y has no earlier values to compare, so the chart always prevails. A component-side change
    // lasts only if it reached the chart before this pass, as it does in SetYStart and
    // SetYInterval.
    if (!nearlyEqual(chartYStart, m_fYStart)) m_fYStart = float(chartYStart);
    const double chartYLength = chart().get(TF_YLENGTH).toDouble();
    if (!nearlyEqual(chartYLength, m_fYLength)) m_fYLength = float(chartYLength);
    if (chart().get(TF_POINTS).toInt() != m_nPoints) chart().put(TF_POINTS, m_nPoints);
    // A new interval, whether clamped above or stored by contact 3, reaches the chart here and
    // resets the view to its full length.
    if (!nearlyEqual(chart().get(TF_XLAST).toDouble(), m_fInterval)) {
        chart().put(TF_XLAST, double(m_fInterval));
        m_fXLength = m_fInterval;
        m_fXStart = 0;
        chart().put(TF_XSTART, 0.0);
        chart().put(TF_XLENGTH, double(m_fXLength));
    }
    // Slots are filled from 0 without holes, so the first free one gives the number of traces.
    m_nTraces = 0;
    while (m_nTraces < kOscSlots && m_slots[std::size_t(m_nTraces)] >= 0) ++m_nTraces;
    if (chart().get(TF_GRAPHS).toInt() != m_nTraces) {
        chart().put(TF_GRAPHS, m_nTraces);
        PushColors();
    }

    std::unique_ptr<OscSnapshot> snapshot;
    if (m_bWrite) snapshot = std::make_unique<OscSnapshot>();
    std::int32_t start = 0;
    for (int k = 0; k < m_nTraces; ++k) {
        const std::int32_t channel = m_slots[std::size_t(k)];
        m_dChannelTime = m_server.GetChannelTime(channel);
        m_sUnit = m_server.GetChannelUnit(channel);
        // The trigger can start a trace as late as sample m_nPoints - 1, and m_nPoints samples
        // must still follow. With 500 points, 1000 are read, and a start at 499 uses samples 499
        // to 998.
        const std::int32_t read = m_bSynchro ? 2 * m_nPoints : m_nPoints;
        const std::int32_t status = m_server.GetChannelData(channel, m_nDecade, m_dChannelTime, read, m_pSamples);
        // A failed read shows a gap, not what the buffer held from another channel.
        if (status != flux::FLUX_OK && status != flux::FLUX_PARTIAL)
            std::fill(m_pSamples, m_pSamples + read, std::numeric_limits<float>::quiet_NaN());
        if (m_bSynchro) {
            // Looks for a rising sample, not strictly a crossing. With level 0.5 and samples 0.7,
            // 0.6, 0.4, 0.8 it stops at index 3, as 0.6 is above the level but falling. The search
            // begins at 1 because it needs a predecessor, and NaN gaps never match.
            for (std::int32_t i = 1; i < m_nPoints; ++i)
                if (m_pSamples[i] > m_fSynchroLevel && m_pSamples[i] > m_pSamples[i - 1]) {
                    start = i;
                    break;
                }
        } else {
            start = 0;
        }
        if (snapshot) {
            std::vector<float>& column = snapshot->samples[std::size_t(k)];
            column.assign(std::size_t(m_nPoints), 0.0f);
            // The file gets its own read with the same channel time, so its column holds m_nPoints
            // samples without the trigger shift.
            const std::int32_t s = m_server.GetChannelData(channel, m_nDecade, m_dChannelTime, m_nPoints, column.data());
            if (s != flux::FLUX_OK && s != flux::FLUX_PARTIAL)
                std::fill(column.begin(), column.end(), std::numeric_limits<float>::quiet_NaN());
            snapshot->used[std::size_t(k)] = true;
            snapshot->units[std::size_t(k)] = m_server.GetChannelUnit(channel);
            snapshot->names[std::size_t(k)] = m_slotNames[std::size_t(k)];
        }
        // The calls below apply to the selected graph, so this must stay first.
        chart().put(TF_SELECTED, std::int32_t(k));
        chart().put(TF_SHOWN, std::int32_t(1));
        // The next channel's read overwrites this buffer, so the address describes this trace only
        // until the loop goes round.
        chart().call(TF_SETDATA, Address(m_pSamples + start));
        // Name and unit are escaped because the text is a template: a channel named "50%" becomes
        // "50%% = %.2f ".
        chart().call(TF_SETYFORMAT, literal(m_slotNames[std::size_t(k)]) + QStringLiteral(" = %.2f ") + literal(m_sUnit));
    }
    // Runs once, after the last trace has its data. The Y range it leaves in the chart is taken
    // into the component on the next pass.
    if (m_nAutoscale != 0) chart().call(TF_AUTOSCALEY);
    if (snapshot) {
        snapshot->count = m_nPoints;
        snapshot->interval = m_fInterval;
        snapshot->path = m_sResultPath;
        snapshot->frequency = float(double(m_server.GetChannelFrequency(m_slots[0])) * std::pow(0.1, m_nDecade));
        // Ownership passes to the writer, so the snapshot must be complete by now and is not
        // touched afterwards.
        OscSignalWriter::instance().submit(std::move(snapshot));
        m_bWrite = false;
    }
    m_slots.fill(-1);
}

// ---- inputs -----------------------------------------------------------------------------------------

void CKuvMultiOscCtrl::RequestWrite() {
    m_sResultPath = analyzers::GetFullResultFileName(m_sFileName, analyzers::ResultNameRule::Levels);
    // A dialog appears only if the configured name gives no path; cancelling it leaves the path
    // empty and ends the request.
    if (m_sResultPath.isEmpty()) {
        FileDialogRequest request;
        request.kind = FileDialogKind::Save;
        request.owner = hwnd();
        request.initial = QStringLiteral("osc.dtu");
        request.filter = Translate(QString::fromUtf16(kResultFileFilter));
        request.defaultExt = QStringLiteral("dtu");
        m_sResultPath = FileDialog(request).value_or(QString());
    }
    // No name, no file.
    if (m_sResultPath.isEmpty()) return;
    // The request is raised only if the path could be created. The samples come from the next
    // drawing pass, not from the moment of the contact.
    if (kfCreatePath(m_sResultPath) == 0) m_bWrite = true;
}

// Takes a value arriving at a contact. Its effect here comes first, and the base class then
// receives the call unchanged for any pinNum.
std::int32_t CKuvMultiOscCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    const bool isFloat = parametrType == VT_KUV_FLOAT;
    // Numbers arrive as 32 raw bits. The float reading is meaningful only when isFloat holds, so
    // the float contacts test it before using v.
    const float v = bitsFloat(parametr);
    switch (pinNum) {
    case 1:
        if (m_bOperateView) {
            m_sChannelText = helpString;
            ApplySelection();
        }
        break;
    case 2:
        m_nActive = parametr;
        // While stopped the state is only stored, and OnRunMode decides about the timer at the
        // next start.
        if (m_bRunning) {
            if (parametr == 1) SetTimer(hwnd(), kRefreshTimer, RefreshPeriod());
            else KillTimer(hwnd(), kRefreshTimer);
        }
        break;
    case 3:
        if (isFloat && m_bRunning) {
            // The old values go into the earlier pair, so the next pass sees the new view as the
            // component's change and not as a difference made by the chart.
            m_fPrevXLength = m_fXLength;
            m_fPrevXStart = m_fXStart;
            m_fInterval = m_fXLength = v;
            m_fXStart = 0;
        }
        break;
    case 4:
        if (isFloat && m_fInterval > m_fXStart) {
            // Nothing is put to the chart here: the earlier value marks the change for DrawTraces.
            // With interval 10 and length 8, a start of 4 shortens the length to 6.
            m_fPrevXStart = m_fXStart;
            m_fXStart = v;
            if (m_fXLength > m_fInterval - v) {
                m_fPrevXLength = m_fXLength;
                m_fXLength = m_fInterval - v;
            }
        }
        break;
    case 5:
        if (isFloat && m_fInterval >= m_fXLength) {
            // The mirror case of contact 4: with interval 10 and start 6, a length of 8 moves the
            // start back to 2.
            m_fPrevXLength = m_fXLength;
            m_fXLength = v;
            if (m_fXStart > m_fInterval - v) {
                m_fPrevXStart = m_fXStart;
                m_fXStart = m_fInterval - v;
            }
        }
        break;
    case 6:
    case 7:
        if (isFloat) {
            (pinNum == 6 ? m_fYStart : m_fYLength) = v;
            // Y values go to the chart at once, because the next pass would otherwise replace them
            // with the chart's own.
            if (m_bRunning && m_nActive != 0) {
                chart().put(TF_YLENGTH, double(m_fYLength));
                chart().put(TF_YSTART, double(m_fYStart));
            }
        }
        break;
    case 8:
        // Requests need a running operator view, since only there does a drawing pass take the
        // samples.
        if (m_bRunning && m_bOperateView && parametr != 0) RequestWrite();
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // Built on the first call and kept for the life of the module. String 4 in it is the unit word
    // that OnCreateComponent loads by that number.
    static const ::kuv::ModuleDefinition def = [] {
        ::kuv::ModuleDefinition d = ::kuv::componentModule(
            QStringLiteral("KuvMultiOsc"), "{2A8D72FD-6341-4F37-96A4-4D1BC7B67141}",
            ::kuv::componentClass<kuv::CKuvMultiOscCtrl>("{649DB5FC-1C13-4FF9-B1A7-C112326E4D99}",
                                                         QStringLiteral("Kuv.MultiOsc.1"),
                                                         QStringLiteral("Многоканальный осциллограф"), 1, 1,
                                                         QStringLiteral("KuvMultiOsc")),
            {{4, QStringLiteral("сек")}});
        d.libMajor = 3;
        d.libMinor = 0;
        return d;
    }();
    return def;
}
