// График в полярных координатах: up to 60 named arrays, collected by name, drawn
// together on the POLAR control (inner control 1001, operator view only) at a
// synchronisation pulse; a pulse clears them and one appends the curves to a
// result file a second later.
#include <ComponentModule.h>
#include <ChartArrays.h>
#include <KuvFile.h>
#include <PolarInterface.h>
#include <ResultFile.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace kuv {

using namespace polar;

// Gathers named float arrays in slots and hands them to an inner chart control when a pulse asks
// for drawing. An array is copied on arrival together with its range, and the latest one sets the
// number of points for the whole chart. Calls to the control go through small helpers that do
// nothing when it does not exist, so the same paths run in both views. A graph's index is sent
// first, and the values, colour or formats that follow are meant for it. Saving has two steps: the
// data text is taken at the pulse and written when a timer fires.
struct GraphSlot {
    QString identifier;               // empty: a free slot
    std::uint32_t color = 255;
    std::vector<float> values;        // a copy of the last array
    // The range of the finite values, kept so that autoscaling need not scan the whole arrays
    // again.
    float minimum = 0, maximum = 10.0f;
};

// New names take the first free slot and no code frees a single slot in the middle, so the used
// ones stay at the front. The loops that run up to GraphCount() rely on this.
class CKuvPolarGridCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kSlots = 60;
    // Longer arrays are cut here, which bounds the values of one slot at 2 MB.
    static constexpr std::int32_t kMaxPoints = 500000;
    static constexpr std::uintptr_t kSaveTimer = 1;

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    bool GetYAutoscale() const { return m_bYAutoscale; }
    void SetYAutoscale(bool v);
    QString GetYString() const { return m_sYUnit; }
    void SetYString(const QString& v) { m_sYUnit = v; SetModifiedFlag(); }
    float GetYstart() const { return m_fYStart; }
    void SetYstart(float v);
    float GetYfinish() const { return m_fYEnd; }
    void SetYfinish(float v);
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) { m_sFileName = v; SetModifiedFlag(); }
    QString GetXPrecision();
    void SetXPrecision(const QString& v);
    QString GetYPrecision() const;
    void SetYPrecision(const QString& v);
    std::int32_t GetBackColor() const { return std::int32_t(m_crBackColor); }
    void SetBackColor(std::int32_t v);
    std::int32_t GetGridColor() const { return std::int32_t(m_crGridColor); }
    void SetGridColor(std::int32_t v);
    void CopyPicture();
    void CopyData();


private:
    // The data text is fixed at the pulse, so clearing the chart before the timer fires does not
    // change it.
    struct PendingSave {
        QString path;
        QString data;
    };

    // The pointer can outlive the window it stands for, so both are checked.
    bool HasPolar() const { return m_pInnerWnd && IsWindow(m_pInnerWnd->hwnd()); }
    // Without a live control the value is dropped silently, so callers need no test of their own.
    template <class T>
    void Polar(DISPID id, T value) {
        if (HasPolar()) putProperty(m_pInnerWnd.get(), id, value);
    }
    // Without the control the result is an empty Variant; callers pass a fallback when they turn
    // it into a number.
    Variant PolarGet(DISPID id) {
        Variant v;
        if (HasPolar()) getProperty(m_pInnerWnd.get(), id, &v);
        return v;
    }
    template <class... A>
    void PolarCall(DISPID id, A&&... a) {
        if (HasPolar()) callMethod(m_pInnerWnd.get(), id, nullptr, std::forward<A>(a)...);
    }
    // The number of graphs the control has (the drawn count without it).
    int GraphCount() {
        const int n = HasPolar() ? PolarGet(POLAR_GRAPHCOUNT).toInt(m_nDrawnGraphs) : m_nDrawnGraphs;
        // The result bounds indexes into m_slots, so whatever the control answers is held within
        // 0..60.
        return std::clamp(n, 0, kSlots);
    }
    void AddOrUpdateGraph(const QString& identifier, const float* values, std::int32_t count);
    void SetSlotData(GraphSlot& slot, const QString& identifier, const float* values, std::int32_t count);
    void ApplySlotColours();
    void Redraw();
    void AutoscaleY();
    void ClearGraphs();
    void EmptyIdentifiers();
    void StartSave();
    void WritePendingSaves();

    std::array<GraphSlot, kSlots> m_slots;
    // m_nPoints starts at 1 and Redraw needs at least 2, so a pulse before the first array draws
    // nothing.
    std::int32_t m_nPossibleGraphs = kSlots, m_nDrawnGraphs = 0, m_nPoints = 1;
    bool m_bYAutoscale = true;
    QString m_sYUnit;
    float m_fYStart = 0, m_fYEnd = 1;
    QString m_sFileName;
    std::int32_t m_nXPrecision = 2, m_nYPrecision = 2;
    std::uint32_t m_crBackColor = 0xD8E9EC, m_crGridColor = 0x00C0C0;
    // Saves asked for before the timer fires queue up here and are written in the order of their
    // pulses.
    std::deque<PendingSave> m_pendingSaves;
};

namespace {

// The index is the number of decimals: "0.01" stands at 2 and becomes "%.2f" in the chart's
// formats.
const QString kPrecisionTexts[] = {QStringLiteral("1"),      QStringLiteral("0.1"),     QStringLiteral("0.01"),
                                   QStringLiteral("0.001"),  QStringLiteral("0.0001"),  QStringLiteral("0.00001"),
                                   QStringLiteral("0.000001")};

// Texts are compared exactly, so "0.010" or "0,01" is not found and the caller's fallback comes
// back.
int precisionOf(const QString& text, int otherwise) {
    for (int i = 0; i < 7; ++i)
        if (text == kPrecisionTexts[i]) return i;
    return otherwise;
}

// Given to the first 24 slots at each start in the operator view; slots 24 to 59 keep the colours
// they have.
constexpr std::uint32_t kRunPalette[24] = {
    0x000080, 0x008000, 0x800000, 0x0000FF, 0x00FF00, 0xFF0000, 0x008080, 0x808000, 0x800080, 0x00FFFF, 0xFFFF00, 0xFF00FF,
    0xFF0080, 0x00FF80, 0xFF8000, 0x80FF00, 0x8000FF, 0x0080FF, 0x80FF80, 0xFF8080, 0x8080FF, 0x80FFFF, 0xFFFF80, 0xFF80FF,
};

} // namespace

// ---- creation -----------------------------------------------------------------------------------------

int CKuvPolarGridCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("График в полярных координатах");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 84, 200, 200, true);
    // Contact numbers come back as pinNum: 1 in RefreshData2, 2 to 4 in RefreshData.
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Данные Y для отображения"), 0, 0.2f, CONTACT_INPUT, IN_PARRAY,
               101, true, false, true);
    AddContact(2, QStringLiteral("Синхро"), QStringLiteral("Синхронизация"), 0, 0.4f, CONTACT_INPUT, IN_BOOL, 0, false,
               false, true);
    AddContact(3, QStringLiteral("Сброс"), QStringLiteral("Очистка графика"), 0, 0.6f, CONTACT_INPUT, IN_BOOL, 0, false,
               false, true);
    AddContact(4, QStringLiteral("Запись"), QStringLiteral("Запись информации в файл"), 0, 0.8f, CONTACT_INPUT, IN_BOOL, 0,
               false, false, true);
    AddPropertyManagerContact();
    m_nPossibleGraphs = kSlots;
    // Only this view gets a chart; elsewhere the component just collects arrays.
    if (m_bOperateView == 1) {
        // The control has to exist before the settings below, since Polar drops values sent
        // without it.
        CreateInnerControl(QString::fromUtf16(POLAR_CLSID), false, QString());
        Polar(POLAR_TEXTCOLOR, std::uint32_t(0xC02020));
        Polar(POLAR_CURSORCOLOR, std::uint32_t(0x008000));
        Polar(POLAR_BACKCOLOR, std::uint32_t(0xD8E9EC));
        Polar(POLAR_GRIDCOLOR, std::uint32_t(0x00C0C0));
        Polar(POLAR_GRID, std::int32_t(1));
        Polar(POLAR_ANGLESPAN, 360.0f);
        // From -1000000 over a length of 2000000 the range ends at 1000000; it holds until a start
        // sends the stored range.
        Polar(POLAR_RADIUSSTART, -1000000.0f);
        Polar(POLAR_RADIUSSPAN, 2000000.0f);
        Polar(POLAR_LABELS, std::int32_t(1));
        Polar(POLAR_DIRECTION, std::int32_t(0));
        Polar(POLAR_ANGLESTART, 0.0f);
        Polar(POLAR_ZEROANGLE, 0.0f);
    }
    return 0;
}

void CKuvPolarGridCtrl::OnClose() {
    // The timer is stopped first, so that no save fires while the rest is being taken down.
    KillTimer(hwnd(), kSaveTimer);
    if (m_pInnerWnd) {
        // The event sink is taken away while the control still lives. After the reset HasPolar()
        // is false, and later calls through the helpers do nothing.
        m_pInnerWnd->Advise(nullptr, 0);
        if (IsWindow(m_pInnerWnd->hwnd())) DestroyWindow(m_pInnerWnd->hwnd());
        m_pInnerWnd.reset();
    }
    CKuvBasicOle::OnClose();
}

void CKuvPolarGridCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Below version 0x30000 nothing is exchanged, except on a reset, which has to put the defaults
    // in.
    if (!versionsReach(0x30000) && !px.isResetting()) return;
    px.exchange(QStringLiteral("Количество возможных графиков"), m_nPossibleGraphs, std::optional<std::int32_t>(kSlots));
    px.exchange(QStringLiteral("Количество нарисованных графиков"), m_nDrawnGraphs, std::optional<std::int32_t>(0));
    // The 60 slots use the same two names, and nothing in the calls but their order tells one slot
    // from another. The loop order and the number of slots are therefore part of the stored
    // layout. The arrays themselves are not stored.
    for (GraphSlot& s : m_slots) {
        px.exchange(QStringLiteral("Идентификатор графика"), s.identifier, std::optional<QString>(QString()));
        px.exchange(QStringLiteral("Цвет графика"), s.color, std::optional<std::uint32_t>(255));
    }
    px.exchange(QStringLiteral("Автомасштаб по оси Y"), m_bYAutoscale, std::optional<bool>(true));
    px.exchange(QStringLiteral("Единица измерения по оси Y"), m_sYUnit, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Начало отображения по оси Y"), m_fYStart, std::optional<float>(0.0f));
    px.exchange(QStringLiteral("Конец отображения по оси Y"), m_fYEnd, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Имя файла записи"), m_sFileName, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Точность отображения по оси X"), m_nXPrecision, std::optional<std::int32_t>(2));
    px.exchange(QStringLiteral("Точность отображения по оси Y"), m_nYPrecision, std::optional<std::int32_t>(2));
    px.exchange(QStringLiteral("Цвет фона"), m_crBackColor, std::optional<std::uint32_t>(0xD8E9EC));
    px.exchange(QStringLiteral("Цвет фона"), m_crGridColor, std::optional<std::uint32_t>(0x00C0C0));
    // The slots are a fixed array: stored counts come back within it.
    m_nPossibleGraphs = kSlots;
    m_nDrawnGraphs = std::clamp(m_nDrawnGraphs, 0, kSlots);
    // Loading fills the members without their setters, so the colours have to be sent to the
    // control here.
    if (px.isLoading()) {
        Polar(POLAR_BACKCOLOR, m_crBackColor);
        Polar(POLAR_GRIDCOLOR, m_crGridColor);
    }
}

// ---- properties ---------------------------------------------------------------------------------------

void CKuvPolarGridCtrl::SetYAutoscale(bool v) {
    m_bYAutoscale = v;
    // While running, the choice takes effect at once: switched on, the range is fitted to the
    // data; switched off, the control keeps the range it has.
    if (m_bRunning) Redraw();
    SetModifiedFlag();
}

void CKuvPolarGridCtrl::SetYstart(float v) {
    m_fYStart = v;
    // While stopped just the member changes, and OnRunMode sends it at the next start.
    if (m_bRunning) Polar(POLAR_RADIUSSTART, v);
    SetModifiedFlag();
}

void CKuvPolarGridCtrl::SetYfinish(float v) {
    m_fYEnd = v;
    // The control takes a length, not an end: start 2 and finish 10 send 8. A zero or negative
    // length stays in the member but is not sent.
    if (m_bRunning && m_fYEnd - m_fYStart > 0) Polar(POLAR_RADIUSSPAN, m_fYEnd - m_fYStart);
    SetModifiedFlag();
}

QString CKuvPolarGridCtrl::GetXPrecision() {
    // A number outside the table is put right in the member itself, which is why this getter is
    // not const. It also keeps the index below within the seven texts.
    if (m_nXPrecision < 0 || m_nXPrecision > 6) m_nXPrecision = 2;
    return kPrecisionTexts[m_nXPrecision];
}

void CKuvPolarGridCtrl::SetXPrecision(const QString& v) {
    // An unknown text falls back to 2 decimals here, but to 6 in SetYPrecision.
    m_nXPrecision = precisionOf(v, 2);
    SetModifiedFlag();
}

QString CKuvPolarGridCtrl::GetYPrecision() const {
    // Clamped for reading only: a stored 9 reads as "0.000001" and the member stays 9.
    return kPrecisionTexts[std::clamp(m_nYPrecision, 0, 6)];
}

void CKuvPolarGridCtrl::SetYPrecision(const QString& v) {
    m_nYPrecision = precisionOf(v, 6);
    SetModifiedFlag();
}

void CKuvPolarGridCtrl::SetBackColor(std::int32_t v) {
    // An equal colour returns before the modified flag, so setting it again does not mark the
    // project as changed.
    if (std::uint32_t(v) == m_crBackColor) return;
    m_crBackColor = std::uint32_t(v);
    Polar(POLAR_BACKCOLOR, m_crBackColor);
    SetModifiedFlag();
}

void CKuvPolarGridCtrl::SetGridColor(std::int32_t v) {
    if (std::uint32_t(v) == m_crGridColor) return;
    m_crGridColor = std::uint32_t(v);
    Polar(POLAR_GRIDCOLOR, m_crGridColor);
    SetModifiedFlag();
}

void CKuvPolarGridCtrl::CopyPicture() {
    if (m_bOperateView == 1) PolarCall(POLAR_COPYPICTURE);
}

void CKuvPolarGridCtrl::CopyData() {
    if (m_bOperateView == 1) PolarCall(POLAR_COPYDATA);
}

// ---- inputs -------------------------------------------------------------------------------------------

std::int32_t CKuvPolarGridCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    // Drawing and clearing take any non-zero value as the pulse, saving exactly 1 and only while
    // running. Arrays are not drawn on arrival but together here, so the curves change at the same
    // moment.
    if (pinNum == 2 && parametr != 0 && m_bOperateView == 1) Redraw();
    else if (pinNum == 3 && parametr != 0) ClearGraphs();
    else if (pinNum == 4 && parametr == 1 && m_bRunning && m_bOperateView == 1) StartSave();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvPolarGridCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t kind) {
    // Nothing is read of an array without values.
    if (pinNum == 1 && count >= 1 && data) {
        const std::int32_t n = std::min(count, kMaxPoints);
        // helpString carries the graph's name, which picks the slot.
        AddOrUpdateGraph(helpString, data.as<const float>(), n);
        // The chart has one number of points, so the latest array sets it for all graphs.
        m_nPoints = n;
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

// ---- slots --------------------------------------------------------------------------------------------

void CKuvPolarGridCtrl::SetSlotData(GraphSlot& slot, const QString& identifier, const float* values, std::int32_t count) {
    slot.identifier = identifier;
    // The values are copied, so the caller's buffer is not needed after this call.
    slot.values.assign(values, values + count);
    // The range of the finite values (NaN would make the autoscale NaN); 0 when there is none.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (float v : slot.values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // With no finite value lo is still +infinity and hi -infinity, so the comparison fails and 0
    // is taken. The values 3, NaN, -1 give -1 and 3.
    slot.minimum = lo <= hi ? lo : 0.0f;
    slot.maximum = lo <= hi ? hi : 0.0f;
}

void CKuvPolarGridCtrl::AddOrUpdateGraph(const QString& identifier, const float* values, std::int32_t count) {
    // An empty name marks a free slot, so an array without a name could not be kept.
    if (count < 1 || identifier.isEmpty()) return;
    // The name is looked for in all slots before a free one is taken, so a repeated name replaces
    // its data instead of filling a second slot.
    for (GraphSlot& s : m_slots)
        if (s.identifier == identifier) {
            SetSlotData(s, identifier, values, count);
            return;
        }
    for (GraphSlot& s : m_slots)
        if (s.identifier.isEmpty()) {
            SetSlotData(s, identifier, values, count);
            ++m_nDrawnGraphs;
            // The count has to go before the colours: ApplySlotColours asks the control how many
            // graphs it has and would miss the new one.
            Polar(POLAR_GRAPHCOUNT, m_nDrawnGraphs);
            ApplySlotColours();
            return;
        }
    // All slots taken: the array is dropped.
    Polar(POLAR_GRAPHCOUNT, m_nDrawnGraphs);
    ApplySlotColours();
}

void CKuvPolarGridCtrl::ApplySlotColours() {
    if (!HasPolar()) return;
    const int n = GraphCount();
    for (int i = 0; i < n; ++i) {
        // The index selects the graph the next call is for, so these two must stay in this order.
        Polar(POLAR_GRAPH, std::int32_t(i));
        Polar(POLAR_GRAPHCOLOR, m_slots[std::size_t(i)].color);
    }
}

void CKuvPolarGridCtrl::AutoscaleY() {
    // If the control gives no number, the fallback m_nPoints + 1 is sure to differ and the count
    // is sent. This comes before the autoscale test because a fixed range needs the right count
    // too.
    if (PolarGet(POLAR_POINTS).toInt(m_nPoints + 1) != m_nPoints) Polar(POLAR_POINTS, m_nPoints);
    if (!m_bYAutoscale) return;
    // The bounds start the wrong way round, so without a named graph largest stays below smallest
    // and the range is left alone.
    float largest = -1000000.0f, smallest = 1000000.0f;
    const int n = GraphCount();
    for (int i = 0; i < n; ++i) {
        const GraphSlot& s = m_slots[std::size_t(i)];
        if (s.identifier.isEmpty()) continue;
        largest = std::max(largest, s.maximum);
        smallest = std::min(smallest, s.minimum);
    }
    // A tenth of the span is left free at each end: data from 0 to 10 give a length of 12 from -1,
    // so the chart shows -1 to 11. If all values are equal there is no span, and the present range
    // stays.
    if (largest > smallest) {
        Polar(POLAR_RADIUSSPAN, (largest - smallest) * 1.2f);
        Polar(POLAR_RADIUSSTART, smallest - (largest - smallest) * 0.1f);
    }
}

void CKuvPolarGridCtrl::Redraw() {
    // One point makes no curve, and 0 is the state after ClearGraphs.
    if (m_nPoints <= 1) return;
    // Also brings the control's point count up to date, so it has to come before the values are
    // handed over.
    AutoscaleY();
    if (!HasPolar()) return;
    // A printf-style text for the control: 2 decimals give "Угол = %.2f°".
    const QString angleFormat = QStringLiteral("Угол = %.") + QString::number(m_nXPrecision) + QStringLiteral("f°");
    const int n = GraphCount();
    for (int i = 0; i < n; ++i) {
        const GraphSlot& s = m_slots[std::size_t(i)];
        if (s.identifier.isEmpty()) continue;
        Polar(POLAR_GRAPH, std::int32_t(i));
        PolarCall(POLAR_VALUES, chart::floatArray(s.values));
        PolarCall(POLAR_ANGLEFORMAT, angleFormat);
        // Graph "A" with 2 decimals and the unit "V" gives "A = %.2f V".
        PolarCall(POLAR_VALUEFORMAT, s.identifier + QStringLiteral(" = %.") + QString::number(m_nYPrecision) +
                                         QStringLiteral("f ") + m_sYUnit);
    }
}

void CKuvPolarGridCtrl::ClearGraphs() {
    // Read before the control's count is set to 0 below; read after that, it would be 0 and no
    // slot would be emptied.
    const int n = GraphCount();
    for (int i = 0; i < n; ++i) {
        GraphSlot& s = m_slots[std::size_t(i)];
        s.identifier.clear();
        // Swapping with an empty vector gives the memory back, while clear() would keep the
        // capacity.
        std::vector<float>().swap(s.values);
    }
    m_nDrawnGraphs = 0;
    Polar(POLAR_GRAPHCOUNT, std::int32_t(0));
    m_nPoints = 0;
    Redraw();
}

// Unlike ClearGraphs, this empties all 60 slots whatever count the control reports, and it sends
// nothing to the control.
void CKuvPolarGridCtrl::EmptyIdentifiers() {
    for (GraphSlot& s : m_slots) {
        s.identifier.clear();
        std::vector<float>().swap(s.values);
    }
}

LRESULT CKuvPolarGridCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // The base class goes first: m_bRunning is tested from here on and is not set in this method.
    CKuvBasicOle::OnRunMode(w, l);
    // The control accepts mouse and keyboard only while running.
    if (HasPolar()) EnableWindow(m_pInnerWnd->hwnd(), m_bRunning);
    if (m_bOperateView == 1 && !m_bRunning) {
        // The range the operator may have changed in the control survives the stop.
        if (HasPolar()) {
            // The control holds a start and a length, so -1 and 12 give back the end 11. A value
            // that cannot be read falls back to the member, and the range stays as it was.
            const float start = PolarGet(POLAR_RADIUSSTART).toFloat(m_fYStart);
            const float span = PolarGet(POLAR_RADIUSSPAN).toFloat(m_fYEnd - m_fYStart);
            m_fYStart = start;
            m_fYEnd = start + span;
        }
    }
    // Each start and each stop begins without graphs, whatever names were loaded or left over.
    m_nDrawnGraphs = 0;
    EmptyIdentifiers();
    Polar(POLAR_GRAPHCOUNT, std::int32_t(0));
    if (m_bRunning) {
        if (m_bOperateView != 1) {
            ClearGraphs();
        } else {
            // Set before any graph arrives; AddOrUpdateGraph sends the colours when a name takes
            // its slot.
            for (std::size_t i = 0; i < std::size(kRunPalette); ++i) m_slots[i].color = kRunPalette[i];
            ApplySlotColours();
            ClearGraphs();
            // The setters pass the range on only while running, so each start has to send it. With
            // autoscaling on, the next drawing can replace it.
            Polar(POLAR_RADIUSSTART, m_fYStart);
            if (m_fYEnd - m_fYStart > 0) Polar(POLAR_RADIUSSPAN, m_fYEnd - m_fYStart);
        }
    }
    return 0;
}

// ---- saving -------------------------------------------------------------------------------------------

// Each save resolves its own path and takes the control's data text at once; the
// blocks are appended a second later, one per save. The user's clipboard is not used.
void CKuvPolarGridCtrl::StartSave() {
    const QString path =
        ChooseResultFileName(m_sFileName, QStringLiteral("polar.dtu"), Translate(QString::fromUtf16(kResultFileFilter)), hwnd());
    // Without a path, or if kfCreatePath does not return 0, nothing is queued, and the timer then
    // finds no work.
    if (!path.isEmpty() && kfCreatePath(path) == 0) {
        PendingSave save;
        save.path = path;
        if (HasPolar()) save.data = PolarGet(POLAR_DATATEXT).toString();
        m_pendingSaves.push_back(std::move(save));
    }
    // Setting a timer with the same id restarts its second, so pulses close together are written
    // in one go.
    SetTimer(hwnd(), kSaveTimer, 1000);
}

void CKuvPolarGridCtrl::WritePendingSaves() {
    // The time is in seconds, hence the factor 1000 for Qt. Finiteness is tested first because
    // llround has no defined result for NaN or infinity.
    const double now = systemTimeNow();
    const qint64 ms = std::isfinite(now) ? qint64(std::llround(now * 1000)) : 0;
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms);
    const bool known = std::isfinite(now) && moment.isValid();
    const QDate utc = moment.toUTC().date();
    const QTime local = moment.time();
    // A part that cannot be had shows -1.
    const int year = known ? utc.year() : -1, month = known ? utc.month() : -1, day = known ? utc.day() : -1;
    const int hour = known ? local.hour() : -1, minute = known ? local.minute() : -1, second = known ? local.second() : -1;
    QString head = QStringLiteral("Данные эксперимента\nДата:   ");
    // "%.2d" pads to at least two digits: 7 becomes 07, and a four-digit year stays whole.
    head += QString::asprintf("%.2d-%.2d-%.2d", year, month, day);
    head += QStringLiteral("\nВремя:  ");
    head += QString::asprintf("%.2d:%.2d:%.2d\n", hour, minute, second);
    head += QStringLiteral("Угол");
    // One loop fills both heading rows so that their columns match: graphs A and B with the unit V
    // give an angle column, then A and B above V and V.
    QString units = QStringLiteral("\n°");
    for (const GraphSlot& s : m_slots)
        if (!s.identifier.isEmpty()) {
            head += u'\t' + s.identifier;
            units += u'\t' + m_sYUnit;
        }
    head += units + u'\n';
    while (!m_pendingSaves.empty()) {
        // Taken off the queue before the file is touched, so an entry is not written twice.
        PendingSave save = std::move(m_pendingSaves.front());
        m_pendingSaves.pop_front();
        QString text = head + save.data;
        // Line ends are first made a bare "\n" and then "\r\n". In a single step a "\r\n" already
        // in the data would become "\r\r\n".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\n', QStringLiteral("\r\n"));
        kfAddTextToFileW(save.path, text);
    }
}

void CKuvPolarGridCtrl::OnTimer(std::uintptr_t id) {
    if (id == kSaveTimer) {
        // A window timer repeats until it is killed, and the saves should be written once.
        KillTimer(hwnd(), kSaveTimer);
        WritePendingSaves();
        return;
    }
    CKuvBasicOle::OnTimer(id);
}

// ---- dispatch -----------------------------------------------------------------------------------------

const DispatchTable& CKuvPolarGridCtrl::staticDispatchTable() {
    using C = CKuvPolarGridCtrl;
    // Built at the first call and chained to the base class's table. Automation callers reach
    // these members by id and name, so existing numbers should not be reused for something else.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPolarGrid"), {
        property<&C::GetYAutoscale, &C::SetYAutoscale>(1, "Autoscale").libname(QStringLiteral("YAutoscale"))
            .help(QStringLiteral("Автомасштаб по оси Y")),
        property<&C::GetYString, &C::SetYString>(2, "YString").help(QStringLiteral("Единица измерения по оси Y")),
        property<&C::GetYstart, &C::SetYstart>(3, "Ystart").help(QStringLiteral("Начало отображения по оси Y")),
        property<&C::GetYfinish, &C::SetYfinish>(4, "Yfinish").help(QStringLiteral("Конец отображения по оси Y")),
        property<&C::GetFileName, &C::SetFileName>(5, "FileName").help(QStringLiteral("Имя файла записи")),
        property<&C::GetXPrecision, &C::SetXPrecision>(6, "XPrecision")
            .help(QStringLiteral("Точность отображения по оси Х:1;0.1;0.01;0.001;0.0001;0.00001;0.000001;")),
        property<&C::GetYPrecision, &C::SetYPrecision>(7, "YPrecision")
            .help(QStringLiteral("Точность отображения по оси Y:1;0.1;0.01;0.001;0.0001;0.00001;0.000001;")),
        property<&C::GetBackColor, &C::SetBackColor>(8, "BackColor").help(QStringLiteral("Цвет заднего фона")),
        property<&C::GetGridColor, &C::SetGridColor>(9, "GridColor").help(QStringLiteral("Цвет координатной сетки")),
        method<&C::CopyPicture>(10, "CopyPicture").help(QStringLiteral("Копировать график в буфер обмена")),
        method<&C::CopyData>(11, "CopyData").help(QStringLiteral("Копировать данные в буфер обмена")),
    });
    return t;
}

} // namespace kuv

// Stands outside the namespace, so the class is named in full. As COM identifiers, these strings
// have to stay the same for projects that already use the component.
KUV_COMPONENT_MODULE(kuv::CKuvPolarGridCtrl, "KuvPolarGrid", "{F60D2FA0-4636-4E92-9DA8-9D9950C8684B}",
                     "{692AD7E4-0CB1-4298-8E3D-F9BF691537E4}", "Kuv.PolarGrid.1", "График в полярных координатах", 1, 1)
