// График: up to 240 graphs of float arrays arriving on contact 1, drawn by the
// hosted chart control Tracefield (inner control 1001, operator view only)
// against a common X axis: point numbers, a uniform or explicit X array, or
// date-times (contact 2). The component keeps its own copy of every array, so a
// sender may reuse or drop its buffer; the chart is given at least as many
// values as its point count (a shorter graph is padded with gaps). It sends the
// cursor position and the shown X range, offers a colour legend beside the
// chart and writes a result file through the chart.
#include <ComponentModule.h>
#include <GuardedControl.h>
#include <KuvFile.h>
#include <ResultFile.h>
#include <TracefieldInterface.h>
#include <TracefieldRange.h>

#include <kuv/commdlg.h>
#include <kuv/numbers.h>
#include <kuv/oletime.h>
#include <kuv/window.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace kuv {

using namespace tracefield;

namespace {

// The number of graph slots. It bounds the loops over m_graphs, caps what ChartGraphCount returns
// and fixes how many name and colour pairs ExchangeOwnProperties reads and writes, so changing it
// changes the saved layout.
constexpr int kSlots = 240;
// The shortest pause in milliseconds between two drawings started by arriving arrays. RefreshData2
// and OnTimer both measure it against m_nLastUpdate.
constexpr std::uint64_t kThrottleMs = 100;
constexpr std::uintptr_t kCursorTimer = 0;

// Starting colours with red in the lowest byte, as PaintPanel unpacks them: 0x86504E is red 0x4E,
// green 0x50, blue 0x86. Slots take them by index modulo 32, so slot index 32 has the colour of
// slot 0 again. The 32 in those expressions must follow the size of this table.
constexpr std::array<std::uint32_t, 32> kDefaultColors = {
    0x86504E, 0x2B3E88, 0x4C8841, 0x9F5881, 0x3F5E95, 0x606725, 0x693D70, 0xB47A56, 0x415659, 0x4C4A9A, 0x514E70,
    0x19810F, 0x533C6E, 0x855069, 0x676658, 0x414A6F, 0xA35B52, 0x4F7656, 0x58538D, 0x847530, 0x483A84, 0x8E5A4E,
    0x505B35, 0x485A80, 0x744A46, 0x35466E, 0x577836, 0x484E63, 0x7A6054, 0x436474, 0x5C7473, 0x305F8A,
};

// The choice texts, translated at creation.
enum Choice {
    // The order matters: the properties store the offset inside a run (kYUniform, kYLog, kYDecibel
    // are 0, 1, 2), and getters add it to the first member of the run. The modes are the
    // exception, with kModeUniform standing for m_nXMode 1, because 0 is "y(n)" and has no entry
    // here.
    kModeUniform, kModeTime, kModeReal, kYUniform, kYLog, kYDecibel, kXUniform, kXLog, kXOctave, kLineSteps,
    kLineBroken, kFillNone, kFillPositive, kFillAlternating, kChoiceCount
};
// One text per Choice, in the same order. The text for a uniform scale occurs twice, once for Y
// and once for X, which is why ChoiceIndex searches a single run and not the whole table.
const char* const kChoiceTexts[kChoiceCount] = {
    "y(x) - равномерно", "y(t) - длительно", "y(x) - реально", "Равномерная", "Логарифмическая", "Децибельная",
    "Равномерная", "Логарифмическая", "Долеоктавная", "Горизонтальные", "Ломаные", "Без заполнения",
    "Положительный", "Знакопеременный",
};

// The index is the precision number that is stored and put into the format strings: entry 2,
// "0.01", is precision 2. The ten X entries and seven Y entries match the limits 9 and 6 tested on
// loading and in the getters.
const char* const kXPrecisions[] = {"1", "0.1", "0.01", "0.001", "0.0001", "1.e-5", "1.e-6", "1.e-7", "1.e-8", "1.e-9"};
const char* const kYPrecisions[] = {"1", "0.1", "0.01", "0.001", "0.0001", "0.00001", "0.000001"};

// Two values differ when they are apart by more than 5e-5 of their sum.
bool Differs(double a, double b) { return std::fabs(a - b) > std::fabs(a + b) * 5e-5; }

// Names and units become part of printf-style format strings, where a single % would start a
// conversion. "50%" therefore goes in as "50%%" and is shown as "50%".
QString DoublePercent(QString s) { return s.replace(u'%', QStringLiteral("%%")); }

// Limits a count given by a sender before anything is copied. A longer array is cut to its first
// KUV_MAX_ARRAY values, and a negative count becomes 0.
std::int32_t BoundedCount(std::int32_t n) { return std::clamp<std::int32_t>(n, 0, KUV_MAX_ARRAY); }

// The array copied into `to` with its smallest and largest value on the way.
void CopyMinMax(const float* p, std::size_t n, std::vector<float>& to, float* lo, float* hi) {
    // The target must have its full size first, because FloatRange is handed its raw storage to
    // write the n values into.
    to.resize(n);
    FloatRange(p, n, lo, hi, to.data());
}

// Seconds since 1970 as a local OLE date.
double LocalOleDate(std::int32_t seconds) {
    // The time is split into local calendar fields and joined again as an OLE date, so the axis
    // shows local time. When the split fails, the seconds are converted directly, without the
    // local shift.
    bool ok = false;
    const LocalTimeFields f = localFieldsFromUnix(seconds, &ok);
    if (!ok) return oleDateFromUnix(double(seconds));
    return oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

} // namespace

// The component and the event sink of its chart. Arrays come in through RefreshData2 and are only
// stored there. UpdateGrafs later hands the stored state to the chart, whether it is started by an
// arrival, the timer, contact 3, a property or a script. The slot index in m_graphs is also the
// graph index in the chart, so the two must stay in step. While stopped, most settings are just
// remembered, and OnRunMode passes them on at the start.
class CKuvChartGridCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // One graph slot. An empty name marks the slot as free. The colour belongs to the slot and not
    // to the graph, so it outlives ClearGrafs and is saved with the component.
    struct GraphEntry {
        QString name;
        std::uint32_t colour = 0;
        std::vector<float> data;   // our copy of the array as received
        float minimum = 0, maximum = 10;
        std::int32_t spare = 0;
    };

    CKuvChartGridCtrl();

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnGetContacts(WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void DrawInBuffer(Address image) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t value, std::int32_t type) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    // ---- dispatch members ----
    void ClearGrafs();
    void CopyPicture();
    void CopyData();
    void UpdateGrafs();
    void SetGrafCursorValue(float x);
    void SetGrafCursorPosition(std::int32_t i) { chart().put(TF_CURSOR, i); }
    void SaveGridToFile(const QString& name);
    bool GetXAutoscale() const { return m_bXAutoscale; }
    void SetXAutoscale(bool v);
    bool GetYAutoscale() const { return m_bYAutoscale; }
    void SetYAutoscale(bool v);
    QString GetXYState();
    void SetXYState(const QString& v);
    QString GetXString() const { return m_sXString; }
    void SetXString(const QString& v);
    QString GetYString() const { return m_sYString; }
    void SetYString(const QString& v);
    float GetReferense() const { return m_fReferense; }
    void SetReferense(float v);
    float GetYstart() const { return m_fYstart; }
    void SetYstart(float v);
    float GetYfinish() const { return m_fYfinish; }
    void SetYfinish(float v);
    float GetXstart() const { return m_fXstart; }
    void SetXstart(float v);
    float GetXfinish() const { return m_fXfinish; }
    void SetXfinish(float v);
    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) { m_sFileName = v; SetModifiedFlag(); }
    QString GetXPrecision();
    void SetXPrecision(const QString& v);
    QString GetYPrecision();
    void SetYPrecision(const QString& v);
    std::int32_t GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(std::int32_t v);
    std::int32_t GetBackColor() const { return std::int32_t(m_crBackColor); }
    void SetBackColor(std::int32_t v);
    std::int32_t GetGridColor() const { return std::int32_t(m_crGridColor); }
    void SetGridColor(std::int32_t v);
    // m_nLineType is an offset into the line run of Choice. The same text given back to
    // SetTypeLine finds the same offset.
    QString GetTypeLine() const { return m_choices[kLineSteps + m_nLineType]; }
    void SetTypeLine(const QString& v);
    QString GetTypeYAxis() const { return m_choices[kYUniform + m_nYScaleType]; }
    void SetTypeYAxis(const QString& v);
    QString GetTypeXAxis() const { return m_choices[kXUniform + m_nXScaleType]; }
    void SetTypeXAxis(const QString& v);
    bool GetColorAdjustment() const { return m_bColorAdjustment; }
    void SetColorAdjustment(bool v);
    QString GetGraphColors() const;
    void SetGraphColors(const QString& v);
    QString GetFilling() const { return m_choices[kFillNone + m_nFilling]; }
    void SetFilling(const QString& v);
    QString GetCommentToGraph() const { return m_sComment; }
    void SetCommentToGraph(const QString& v) { m_sComment = v; SetModifiedFlag(); }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    // The hosted chart; calls do nothing while it has no window.
    GuardedControl chart() const { return GuardedControl(m_pInnerWnd); }
    // Asks the chart how many graphs it has and forces the answer into 0..kSlots, so loops that
    // use it as a bound can index m_graphs without a further test.
    std::int32_t ChartGraphCount() { return std::clamp(chart().get(TF_GRAPHS).toInt(), 0, kSlots); }
    void PutPoints(std::int32_t n, bool both);
    // At least the chart's point count of values: the array itself or a padded copy.
    const float* ForChart(const std::vector<float>& data);
    // The result points into the given vector or into the shared pad buffer. It holds until that
    // vector changes or the next short array of the same type is padded.
    const double* ForChart(const std::vector<double>& data);

    bool StoreGraph(const float* p, std::int32_t n, const QString& name);
    void SendColors();
    void SetUpXAxis(std::int32_t m);
    void SetUpUniformX(std::int32_t n, bool margin);
    void ReadShownRange();
    void WriteResultFile();
    bool ContactLinked(std::int32_t contact) const;
    // Arrays, cursor values and file requests are acted on only in this state. In other states
    // RefreshData and RefreshData2 leave these to the base class.
    bool RunningInOperatorView() const { return m_bRunning && m_bOperateView == 1; }
    void PlaceChart();
    int LeadingNamedSlots() const;
    void PaintPanel(QPainter& p, int w, int h);
    std::int32_t ChoiceIndex(const QString& v, int first, int count) const;

    // Filled from the front: a new name takes the first free slot, and names are cleared all
    // together. The named slots therefore form an unbroken run from index 0 while running.
    std::array<GraphEntry, kSlots> m_graphs;
    // m_nDrawn counts the taken slots and is the graph count given to the chart, so it has to
    // change together with the names in m_graphs.
    std::int32_t m_nCapacity = kSlots, m_nDrawn = 0;
    float m_fLegacyYLength = 14, m_fLegacyYStart = -7.5f;
    // The X array from contact 2 as floats. m_bXFloats tells whether it holds anything usable;
    // m_nXCount is also set when dates arrive, so it does not prove that floats are there.
    std::vector<float> m_xFloats;
    bool m_bXFloats = false;
    std::int32_t m_nXCount = 0;
    // OLE dates for the time axis, either received as such or converted from seconds. Cleared by a
    // mode change, by ClearGrafs and at each start or stop.
    std::vector<double> m_xTimes;
    // Length of the longest graph, which is the upper limit of the point count in every X mode.
    std::int32_t m_nLargest = 0;
    bool m_bXAutoscale = true, m_bYAutoscale = true;
    // 0 is point numbers, 1 uniform X, 2 date-times, 3 an explicit X array. This is not the
    // numbering of the chart's TF_XMODE, where 0 serves uniform axes, 1 explicit values and 2
    // times; SetUpXAxis translates between them.
    std::int32_t m_nXMode = 0;
    QString m_sXString, m_sYString;
    float m_fReferense = 0.001f;
    // The shown ranges as start and finish, while the chart works with start and length. Each
    // transfer converts: start 10 and length 5 in the chart are 10 and 15 here.
    float m_fYstart = 0, m_fYfinish = 1, m_fXstart = 0, m_fXfinish = 100;
    QString m_sFileName;
    std::int32_t m_nXPrecision = 2, m_nYPrecision = 2;
    QString m_sXTitle = QStringLiteral("x");
    std::int32_t m_nLineWidth = 1;
    std::uint32_t m_crBackColor = 0xD8E9EC, m_crGridColor = 0xC0C0;
    std::int32_t m_nLineType = 0, m_nYScaleType = 0, m_nXScaleType = 0;
    bool m_bColorAdjustment = false;
    // The cursor position sent last on contact 6, so that the timer sends changes and not one
    // value per tick.
    std::int32_t m_nLastCursor = 0;
    std::int32_t m_nFilling = 0;
    QString m_sComment = QStringLiteral("Реализация сигнала");
    // m_nLegendFirst is the slot in the top row of the legend. m_nLegendScroll is a request of -1,
    // 0 or 1 row left by the mouse handlers and used up by PaintPanel, which alone knows the
    // limits.
    int m_nLegendFirst = 0, m_nLegendScroll = 0;
    std::uint64_t m_nLastUpdate = 0;
    // The texts that the choice properties return and compare with. The constructor puts in the
    // untranslated ones, so the getters work before the component is created.
    std::array<QString, kChoiceCount> m_choices;
    std::int32_t m_nChartPoints = 0;    // the point count the chart was last given
    bool m_bPending = false;            // arrays arrived since the last update
    // Shared by all short graphs in turn. A pointer from ForChart into this buffer is overwritten
    // by the next padded graph.
    std::vector<float> m_padFloats;
    std::vector<double> m_padDoubles;
};

CKuvChartGridCtrl::CKuvChartGridCtrl() {
    for (int i = 0; i < kSlots; ++i) m_graphs[std::size_t(i)].colour = kDefaultColors[std::size_t(i % 32)];
    for (int i = 0; i < kChoiceCount; ++i) m_choices[std::size_t(i)] = QString::fromUtf8(kChoiceTexts[i]);
}

// ---- creation ---------------------------------------------------------------------------------------

int CKuvChartGridCtrl::OnCreateComponent() {
    // The base window comes first: the caption, the contacts, the hosted control and the timer
    // below all need it, and -1 ends the creation.
    if (OnCreate(QStringLiteral("График")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("График"));
    ApplyStandardSize(115, 100, 350, 200, true);
    // The contact numbers are the link to the rest of the class: RefreshData and RefreshData2
    // switch on them, ContactLinked(3) looks for the synchronising input, and SendFloat uses 6, 9
    // and 10. Renumbering here means changing those places too.
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Данные Y для отображения"), 0, 1.0f / 7, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("{ X }"), QStringLiteral("Формат оси X"), 0, 2.0f / 7, CONTACT_INPUT, IN_PARRAY,
               ARRAY_FLOAT, false, false, true);
    AddContact(3, QStringLiteral("Синхро"), QStringLiteral("Синхронизация"), 0, 4.0f / 7, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Очистка графика"), 0, 5.0f / 7, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Запись"), QStringLiteral("Запись информации в файл"), 0, 6.0f / 7, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(6, QStringLiteral("Курсор"), QStringLiteral("Положение курсора на графике"), 1, 0.25f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(7, QStringLiteral("Курсор"), QStringLiteral("Положение курсора на графике"), 0, 3.0f / 7, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(9, QStringLiteral("Xstart"), QStringLiteral("Xstart"), 1, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT,
               true, true, true);
    AddContact(10, QStringLiteral("Xfinish"), QStringLiteral("Xfinish"), 1, 0.75f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
    m_nCapacity = kSlots;
    m_xTimes.clear();
    // In other views no chart exists. The rest of the class can still call chart() there, since
    // such calls do nothing.
    if (m_bOperateView == 1) {
        CreateInnerControl(QString::fromUtf16(TRACEFIELD_CLSID), false, QString());
        if (chart().alive()) {
            ShowWindow(m_pInnerWnd->hwnd(), SW_SHOW);
            chart().put(TF_CURSORCOLOR, std::uint32_t(0xFF0000));
            chart().put(TF_TEXTCOLOR, std::uint32_t(0x5A5A5A));
            chart().put(TF_BACKCOLOR, std::uint32_t(0xF0F0F0));
            chart().put(TF_GRIDCOLOR, std::uint32_t(0xC0C0C0));
            chart().put(TF_MARKCOLOR, std::uint32_t(0xC02020));
            chart().put(TF_OPTION51, std::int32_t(0));
            chart().put(TF_OPTION42, std::int32_t(0));
            chart().put(TF_YSCALE, std::int32_t(0));
            chart().put(TF_XSCALE, std::int32_t(0));
            chart().put(TF_LINETYPE, m_nLineType);
            chart().put(TF_OPTION62, false);
            chart().put(TF_OPTION77, true);
            PlaceChart();
        }
    }
    // One 100 ms timer does two jobs in OnTimer: it polls the chart's cursor and draws arrays that
    // the throttle held back.
    SetTimer(hwnd(), kCursorTimer, 100);
    // From here on the setters compare with translated texts. A text in another language matches
    // nothing and selects the default of its property.
    for (int i = 0; i < kChoiceCount; ++i) m_choices[std::size_t(i)] = Translate(QString::fromUtf8(kChoiceTexts[i]));
    m_sComment = Translate(QStringLiteral("Реализация сигнала"));
    if (versionsReach(0x10000)) m_nXMode = 0;
    if (versionsReach(0x30001)) m_nLineType = 0;
    m_nYScaleType = 0;
    m_nXScaleType = 0;
    return 0;
}

// The timer stops and the chart is taken down before the base class closes. After the reset,
// chart() refers to nothing and later calls through it have no effect.
void CKuvChartGridCtrl::OnClose() {
    KillTimer(hwnd(), kCursorTimer);
    if (m_pInnerWnd) {
        m_pInnerWnd->Advise(nullptr, 0);
        // The chart's window may already be gone, so its handle is tested before it is destroyed.
        if (IsWindow(m_pInnerWnd->hwnd())) DestroyWindow(m_pInnerWnd->hwnd());
        m_pInnerWnd.reset();
    }
    CKuvBasicOle::OnClose();
}

// ---- persistence ------------------------------------------------------------------------------------

void CKuvChartGridCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Saving puts the chart's own X mode back to 0. In modes 2 and 3 SetUpXAxis sets it again with
    // the next drawing.
    if (px.isSaving()) chart().put(TF_XMODE, std::int32_t(0));
    // Each block holds the properties that came with one version, and the sequence is the saved
    // format. The names alone do not identify a value: the graph name and colour repeat for every
    // slot, and the Y start occurs in two blocks. A new property therefore goes into a new block
    // at the end, with componentVersion() raised to match.
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Количество возможных графиков"), m_nCapacity, std::optional<std::int32_t>(kSlots));
        px.exchange(QStringLiteral("Количество нарисованных графиков"), m_nDrawn, std::optional<std::int32_t>(0));
        // These two values belong to the layout of this block and have to keep their place. The
        // limits given to the chart come from the 0x10004 block.
        px.exchange(QStringLiteral("Начало отображения по оси Y"), m_fLegacyYStart, std::optional<float>(-7.5f));
        px.exchange(QStringLiteral("Длина отображения по оси Y"), m_fLegacyYLength, std::optional<float>(14));
        for (int i = 0; i < kSlots; ++i) {
            GraphEntry& g = m_graphs[std::size_t(i)];
            px.exchange(QStringLiteral("Идентификатор графика"), g.name, std::optional<QString>(QString()));
            // The exchange takes a signed number by reference, so the colour passes through a
            // copy. Writing it back matters on loading and changes nothing on saving.
            std::int32_t colour = std::int32_t(g.colour);
            px.exchange(QStringLiteral("Цвет графика"), colour,
                        std::optional<std::int32_t>(std::int32_t(kDefaultColors[std::size_t(i % 32)])));
            g.colour = std::uint32_t(colour);
        }
        // A stored count is not trusted to fit the table and is brought into 0..240.
        m_nDrawn = std::clamp(m_nDrawn, 0, kSlots);
    }
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Автомасштаб по оси X"), m_bXAutoscale, std::optional<bool>(true));
        px.exchange(QStringLiteral("Автомасштаб по оси Y"), m_bYAutoscale, std::optional<bool>(true));
    }
    if (versionsReach(0x10002)) {
        px.exchange(QStringLiteral("Единица измерения по оси X"), m_sXString, std::optional<QString>(QString()));
        px.exchange(QStringLiteral("Единица измерения по оси Y"), m_sYString, std::optional<QString>(QString()));
    }
    if (versionsReach(0x10003))
        px.exchange(QStringLiteral("Значение для расчета уровней в дБ"), m_fReferense, std::optional<float>(0.001f));
    if (versionsReach(0x10004)) {
        px.exchange(QStringLiteral("Начало отображения по оси Y"), m_fYstart, std::optional<float>(0));
        px.exchange(QStringLiteral("Конец отображения по оси Y"), m_fYfinish, std::optional<float>(1));
        px.exchange(QStringLiteral("Начало отображения по оси X"), m_fXstart, std::optional<float>(0));
        px.exchange(QStringLiteral("Конец отображения по оси X"), m_fXfinish, std::optional<float>(100));
    }
    if (versionsReach(0x10005))
        px.exchange(QStringLiteral("Имя файла записи"), m_sFileName, std::optional<QString>(QString()));
    if (versionsReach(0x10006)) {
        px.exchange(QStringLiteral("Точность отображения по оси X"), m_nXPrecision, std::optional<std::int32_t>(2));
        px.exchange(QStringLiteral("Точность отображения по оси Y"), m_nYPrecision, std::optional<std::int32_t>(2));
        // The precision indexes the text tables directly, so a stored value outside them falls
        // back to 2, which is "0.01".
        if (m_nXPrecision < 0 || m_nXPrecision > 9) m_nXPrecision = 2;
        if (m_nYPrecision < 0 || m_nYPrecision > 6) m_nYPrecision = 2;
    }
    if (versionsReach(0x30000)) {
        px.exchange(QStringLiteral("Толщина линий графика"), m_nLineWidth, std::optional<std::int32_t>(1));
        std::int32_t back = std::int32_t(m_crBackColor), grid = std::int32_t(m_crGridColor);
        px.exchange(QStringLiteral("Цвет фона"), back, std::optional<std::int32_t>(0xD8E9EC));
        px.exchange(QStringLiteral("Цвет сетки"), grid, std::optional<std::int32_t>(0xC0C0));
        m_crBackColor = std::uint32_t(back);
        m_crGridColor = std::uint32_t(grid);
    }
    if (versionsReach(0x30001))
        px.exchange(QStringLiteral("Разрешение настройки цветов графика"), m_bColorAdjustment, std::optional<bool>(false));
    // The chart was given fixed colours at its creation, before the stored ones were known, so
    // these are passed on now.
    if (px.isLoading()) {
        chart().put(TF_GRIDCOLOR, m_crGridColor);
        chart().put(TF_BACKCOLOR, m_crBackColor);
        chart().put(TF_LINETYPE, m_nLineType);
    }
    m_bExchangeBase = false;
    SetModifiedFlag();
}

// ---- values in --------------------------------------------------------------------------------------

bool CKuvChartGridCtrl::ContactLinked(std::int32_t contact) const {
    // True when at least one link ends at the given contact. With contact 3 linked, that input
    // decides when to draw, and both the drawing on arrival and the timer's catch-up are off.
    return std::any_of(m_links.begin(), m_links.end(), [&](const ContactLink& l) { return l.ownContact == contact; });
}

std::int32_t CKuvChartGridCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t value, std::int32_t type) {
    // The inputs 3, 4 and 5 act on a non-zero value; zero, as when a signal is taken back, does
    // nothing. Whatever the contact, the call goes on to the base class afterwards.
    switch (pinNum) {
    case 3:
        // A synchronising signal draws at once. The 100 ms throttle does not apply to it.
        if (value != 0) UpdateGrafs();
        break;
    case 4:
        if (value != 0) ClearGrafs();
        break;
    case 5:
        if (value != 0 && RunningInOperatorView()) WriteResultFile();
        break;
    case 7:
        if (RunningInOperatorView()) {
            // The value arrives as the bit pattern of a float and is rounded down to a point
            // number: 7.9 gives point 7 and -3 ends at 0. NaN and infinity are dropped by the next
            // test, because converting them to an integer is undefined in C++.
            const double v = std::floor(double(bitsFloat(value)));
            if (std::isfinite(v))
                chart().put(TF_CURSOR, std::int32_t(std::clamp(v, 0.0, double(std::numeric_limits<std::int32_t>::max()))));
        }
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, value, type);
}

std::int32_t CKuvChartGridCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t kind) {
    // Empty or null arrays change nothing here, so the last good array stays on show. The base
    // class still receives the original arguments below.
    if (RunningInOperatorView() && data && count > 0) {
        const std::int32_t n = BoundedCount(count);
        if (pinNum == 1 && kind == ARRAY_FLOAT) {
            // The help string of the sending contact is the graph's name and its identity. A newly
            // taken slot adds a legend row, hence the repaint; new data for a known name does not
            // touch the legend.
            const bool newSlot = StoreGraph(data.as<const float>(), n, helpString);
            // Worked out again over the named slots instead of only being raised, so it can also
            // shrink. With graphs of 1000 and 200 points, sending the first again with 300 points
            // gives 300.
            std::int32_t largest = n;
            for (const GraphEntry& g : m_graphs)
                if (!g.name.isEmpty()) largest = std::max(largest, std::int32_t(g.data.size()));
            m_nLargest = largest;
            // Set before the throttle is tested. If the drawing below is skipped, this flag makes
            // OnTimer do it later.
            m_bPending = true;
            if (newSlot) InvalidateRect(hwnd(), nullptr, false);
            if (!ContactLinked(3)) {
                const std::uint64_t now = tickCount64();
                // After a drawing at tick 1000, arrays arriving at 1050 and 1100 are only stored.
                // From 1101 on, the next arrival or the next timer tick draws what is stored by
                // then.
                if (now - m_nLastUpdate > kThrottleMs) {
                    m_nLastUpdate = now;
                    UpdateGrafs();
                }
            }
        } else if (pinNum == 2 && kind == 0) {
            // OLE dates.
            m_nXMode = 2;
            // Dates switch the axis to time mode by themselves, whatever mode was chosen before,
            // and replace a float X array.
            m_xFloats.clear();
            m_bXFloats = false;
            m_nXCount = n;
            // Precision 2, the name "t" and the unit "s" give "t = %.2g s". The argument is put
            // into the literal alone, so a %1 inside the name or the unit is left as it stands.
            // The second format has six integer fields for a date-time.
            chart().call(TF_SETXFORMAT, DoublePercent(helpString) + QStringLiteral(" = %.%1g ").arg(m_nXPrecision) +
                                         DoublePercent(m_sXString));
            chart().call(TF_SETXFORMAT, QStringLiteral("%d:%02d:%02d %d/%02d/%02d"));
            const double* p = data.as<const double>();
            m_xTimes.assign(p, p + n);
        } else if (pinNum == 2 && kind == ARRAY_FLOAT) {
            const float* p = data.as<const float>();
            m_xFloats.assign(p, p + n);
            m_bXFloats = true;
            m_nXCount = n;
            m_sXTitle = helpString;
            chart().call(TF_SETXFORMAT, DoublePercent(helpString) + QStringLiteral(" = %.%1f ").arg(m_nXPrecision) +
                                         DoublePercent(m_sXString));
            // Only a component already set to date-times reads the array as seconds, so the mode
            // has to be chosen before the data arrives.
            if (m_nXMode == 2) {
                chart().call(TF_SETXFORMAT, QStringLiteral("%d:%02d:%02d %d/%02d/%02d"));
                m_xTimes.clear();
                m_xTimes.reserve(std::size_t(n));
                // In time mode the same 4-byte items are whole seconds since 1970, so the buffer
                // is read again as integers and each one is converted to a local OLE date.
                const std::int32_t* seconds = data.as<const std::int32_t>();
                for (std::int32_t i = 0; i < n; ++i) m_xTimes.push_back(LocalOleDate(seconds[i]));
            }
        }
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

// True when a slot was newly taken.
bool CKuvChartGridCtrl::StoreGraph(const float* p, std::int32_t n, const QString& name) {
    // False has several meanings: nothing usable was given, a known graph got new data, or no slot
    // was free. Callers may take it only as "no new legend row".
    if (!p || n <= 0 || name.isEmpty()) return false;
    auto fill = [&](GraphEntry& g) {
        g.name = name;
        CopyMinMax(p, std::size_t(n), g.data, &g.minimum, &g.maximum);
    };
    // The whole table is searched for the name before a free slot is taken, so one name cannot end
    // up in two slots. Two senders using the same name write to the same graph, and the later
    // array wins.
    for (GraphEntry& g : m_graphs) {
        if (g.name == name) {
            fill(g);
            return false;
        }
    }
    bool taken = false;
    for (GraphEntry& g : m_graphs) {
        if (g.name.isEmpty()) {
            fill(g);
            taken = true;
            break;
        }
    }
    // With all 240 slots taken, the array is dropped and the count stays as it is.
    if (taken) ++m_nDrawn;
    // The chart must know the new count before SendColors runs, because that loop takes its bound
    // from the chart.
    chart().put(TF_GRAPHS, m_nDrawn);
    SendColors();
    return taken;
}

void CKuvChartGridCtrl::SendColors() {
    if (!chart().alive()) return;
    const std::int32_t n = ChartGraphCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const GraphEntry& g = m_graphs[std::size_t(i)];
        if (g.name.isEmpty()) continue;
        // The chart applies graph properties to the selected graph, so the selection has to come
        // before the colour. It stays on the last named graph afterwards; other code selects again
        // for itself.
        chart().put(TF_SELECTED, i);
        chart().put(TF_GRAPHCOLOR, g.colour);
    }
}

// ---- drawing through the chart ----------------------------------------------------------------------

void CKuvChartGridCtrl::PutPoints(std::int32_t n, bool both) {
    chart().put(TF_POINTS, n);
    if (both) chart().put(TF_POINTS2, n);
    // Remembered only when the chart really received it. ForChart pads to this number, so each
    // change of the chart's point count has to go through here.
    if (chart().alive()) m_nChartPoints = n;
}

const float* CKuvChartGridCtrl::ForChart(const std::vector<float>& data) {
    // The test for empty is needed for a point count of 0, where an empty vector would otherwise
    // pass and might give a null pointer.
    if (std::int32_t(data.size()) >= m_nChartPoints && !data.empty()) return data.data();
    // With 1000 chart points and 600 values, the buffer gets the 600 values followed by 400 NaN,
    // which are the gaps. Refilling the whole buffer also removes what an earlier graph left in
    // it. At least one element is made, so the pointer is valid even for no data.
    m_padFloats.assign(std::size_t(std::max(1, m_nChartPoints)), std::numeric_limits<float>::quiet_NaN());
    // This fits, because the data is either shorter than the point count or empty when this line
    // is reached.
    std::copy(data.begin(), data.end(), m_padFloats.begin());
    return m_padFloats.data();
}

const double* CKuvChartGridCtrl::ForChart(const std::vector<double>& data) {
    // The same rule for date-times, with a buffer of its own, so padding the X axis does not
    // disturb a padded graph.
    if (std::int32_t(data.size()) >= m_nChartPoints && !data.empty()) return data.data();
    m_padDoubles.assign(std::size_t(std::max(1, m_nChartPoints)), std::numeric_limits<double>::quiet_NaN());
    std::copy(data.begin(), data.end(), m_padDoubles.begin());
    return m_padDoubles.data();
}

void CKuvChartGridCtrl::UpdateGrafs() {
    // Without a chart nothing is drawn, and m_bPending keeps its state.
    if (!chart().alive()) return;
    m_bPending = false;
    // The point count starts from the longest graph and is cut to the X values present in the
    // modes that need them. Graphs of 1000 points with 800 X values are drawn with 800; with no X
    // array yet the count is 0 and nothing is shown.
    std::int32_t m = m_nLargest;
    if (m_nXMode == 2) m = std::min(std::int32_t(m_xTimes.size()), m_nLargest);
    else if (m_nXMode == 1 || m_nXMode == 3) m = std::min(m_nXCount, m_nLargest);
    const std::int32_t graphs = ChartGraphCount();
    // One point makes no line, so fewer than two points count as no data: the graphs are hidden
    // and the chart is told so.
    if (m > 1) {
        // Has to come before the data: it sets the chart's point count, and ForChart pads each
        // graph to that count.
        SetUpXAxis(m);
        const QString unit = DoublePercent(m_sYString);
        for (std::int32_t i = 0; i < graphs; ++i) {
            const GraphEntry& g = m_graphs[std::size_t(i)];
            if (g.name.isEmpty()) continue;
            // Selecting the graph comes first; the lines after it apply to the selected graph.
            chart().put(TF_SELECTED, i);
            chart().put(TF_SHOWN, std::int32_t(1));
            chart().put(TF_LINEWIDTH, m_nLineWidth);
            chart().call(TF_SETDATA, Address(ForChart(g.data)));
            // %g counts significant digits, so the number is one higher than the precision. The
            // name "U", precision 2 and the unit "V" give "U = %.3g V".
            chart().call(TF_SETYFORMAT, QStringLiteral("%1 = %.%2g %3").arg(DoublePercent(g.name)).arg(m_nYPrecision + 1).arg(unit));
        }
    } else {
        for (std::int32_t i = 0; i < graphs; ++i) {
            chart().put(TF_SELECTED, i);
            chart().put(TF_SHOWN, std::int32_t(0));
        }
        chart().call(TF_NODATA);
    }
    // Last, so that the automatic Y range is worked out from the data just given.
    if (m_bYAutoscale) chart().call(TF_AUTOSCALEY);
}

// Uniform X from the X floats over n points (n >= 2); margin: one and a half steps more in the autoscale length.
void CKuvChartGridCtrl::SetUpUniformX(std::int32_t n, bool margin) {
    const std::vector<float>& x = m_xFloats;
    const double x0 = x[0], xl = x[std::size_t(n - 1)];
    // The step is the average over the whole range, and the axis ends one step after the last
    // value. For X of 0, 1, 2, 3, 4 the step is 1, the first value 0 and the last 5. When X falls
    // or is constant, the end would not lie beyond the start and is not set.
    const double step = (xl - x0) / double(n - 1);
    chart().put(TF_XFIRST, x0);
    if (xl + step > x0) chart().put(TF_XLAST, xl + step);
    if (m_bXAutoscale && x0 < xl) {
        // Written only when it has really changed. Around 100 the tolerance is about 0.01, so
        // 100.005 leaves the axis alone and 100.02 moves it. Compared with 0, each non-zero value
        // counts as different.
        if (Differs(chart().get(TF_XSTART).toDouble(), x0)) chart().put(TF_XSTART, x0);
        // For X of 0 to 4 in steps of 1, the shown length is 5.5 with the margin and 4 without it.
        const double length = margin ? xl - x0 + 1.5 * (double(x[1]) - x0) : xl - x0;
        if (Differs(chart().get(TF_XLENGTH).toDouble(), length)) chart().put(TF_XLENGTH, length);
    }
}

void CKuvChartGridCtrl::SetUpXAxis(std::int32_t m) {
    switch (m_nXMode) {
    case 0:
        // Points are numbered from 1. With 500 points the axis runs from 1 to 501, and autoscale
        // shows 501 units from 0.
        PutPoints(m, true);
        if (m > 0) {
            chart().put(TF_XFIRST, 1.0);
            chart().put(TF_XLAST, double(m) + 1);
            if (m_bXAutoscale) {
                if (Differs(chart().get(TF_XSTART).toDouble(), 0)) chart().put(TF_XSTART, 0.0);
                if (Differs(chart().get(TF_XLENGTH).toDouble(), double(m) + 1)) chart().put(TF_XLENGTH, double(m) + 1);
            }
        }
        break;
    case 1: {
        if (!m_bXFloats) break;
        // The smallest of the three keeps x[n - 1] in SetUpUniformX inside the array and the axis
        // no longer than the graphs.
        const std::int32_t n = std::min(std::min(m_nXCount, std::int32_t(m_xFloats.size())), m);
        if (n > 0) PutPoints(n, true);
        chart().put(TF_XMODE, std::int32_t(0));
        // A uniform step needs two values.
        if (n >= 2) SetUpUniformX(n, true);
        break;
    }
    case 2: {
        const std::int32_t n = std::min(std::int32_t(m_xTimes.size()), m);
        if (n != 0) PutPoints(n, false);
        // After PutPoints, because the padding depends on the point count set there.
        chart().call(TF_SETXTIMES, Address(ForChart(m_xTimes)));
        // The chart is put into its time mode only while running in the operator view, and after
        // it has been given the times.
        chart().put(TF_XMODE, std::int32_t(RunningInOperatorView() ? 2 : 0));
        if (m_xTimes.size() > 1 && m_xTimes.back() > m_xTimes.front()) {
            chart().put(TF_XFIRST, m_xTimes.front());
            chart().put(TF_XLAST, m_xTimes.back());
            if (m_bXAutoscale) {
                // Written without the Differs test. For OLE dates around 45000 its tolerance is
                // 5e-5 of 90000, which is 4.5 days, so a moving time window would be taken as
                // unchanged.
                chart().put(TF_XSTART, m_xTimes.front());
                chart().put(TF_XLENGTH, m_xTimes.back() - m_xTimes.front());
            }
        }
        break;
    }
    case 3: {
        if (!m_bXFloats) break;
        const std::vector<float>& x = m_xFloats;
        const std::int32_t count = std::min(m_nXCount, std::int32_t(x.size()));
        const std::int32_t n = std::min(count, m);
        PutPoints(n, true);
        // Neighbouring steps may differ by about 1 percent. 0, 1, 2.005 has steps 1 and 1.005 and
        // is uniform; 0, 1, 3 has 1 and 2 and is not. Evenly falling values fail the test as well,
        // since -0.99 is greater than -1. Fewer than three values leave nothing to compare and
        // count as uniform.
        bool uniform = true;
        for (std::int32_t k = 1; k + 1 < count && uniform; ++k) {
            const double d0 = double(x[std::size_t(k)]) - x[std::size_t(k - 1)];
            const double d1 = double(x[std::size_t(k + 1)]) - x[std::size_t(k)];
            if (0.99 * d1 > d0 || d0 > 1.01 * d1) uniform = false;
        }
        // An explicit X array needs the chart's mode 1; a uniform one is drawn as a plain axis
        // from its first value and step.
        chart().put(TF_XMODE, std::int32_t(!uniform && RunningInOperatorView() ? 1 : 0));
        if (!uniform) {
            chart().call(TF_SETXVALUES, Address(ForChart(x)));
            // The limits are set only when the last X used is greater than the first. Otherwise
            // the chart keeps the range it had.
            if (n >= 2 && x[0] < x[std::size_t(n - 1)]) {
                chart().put(TF_XFIRST, double(x[0]));
                chart().put(TF_XLAST, double(x[std::size_t(n - 1)]));
                if (m_bXAutoscale) {
                    chart().put(TF_XSTART, double(x[0]));
                    chart().put(TF_XLENGTH, double(x[std::size_t(n - 1)]) - x[0]);
                }
            }
        } else if (n >= 2) {
            SetUpUniformX(n, false);
        }
        break;
    }
    default:
        break;
    }
}

void CKuvChartGridCtrl::ClearGrafs() {
    // Names go and colours stay, so the first graph to arrive afterwards has the colour of slot 0
    // again.
    for (GraphEntry& g : m_graphs) {
        g.name.clear();
        g.data = {};
        g.minimum = 0;
        g.maximum = 0;
        g.spare = 0;
    }
    m_nDrawn = 0;
    chart().put(TF_GRAPHS, std::int32_t(0));
    m_nXCount = 0;
    m_xFloats = {};
    m_bXFloats = false;
    m_nLargest = 0;
    m_xTimes.clear();
    m_sXTitle = QStringLiteral("x");
    // With the longest length at 0, this call takes the no-data branch in any X mode and so
    // empties the chart.
    UpdateGrafs();
    InvalidateRect(hwnd(), nullptr, false);
}

// Takes over the X range after the user has zoomed or moved the chart. The stored values feed the
// Xstart and Xfinish properties as well as the outputs 9 and 10.
void CKuvChartGridCtrl::ReadShownRange() {
    if (!chart().alive()) return;
    const double start = chart().get(TF_XSTART).toDouble();
    const double end = start + chart().get(TF_XLENGTH).toDouble();
    // The two ends are compared and sent separately, so a zoom that moves the right end alone
    // sends only contact 10. The tolerance also absorbs the rounding between the chart's double
    // and the float kept here.
    if (Differs(start, m_fXstart)) {
        m_fXstart = float(start);
        SendFloat(9, m_fXstart);
    }
    if (Differs(end, m_fXfinish)) {
        m_fXfinish = float(end);
        SendFloat(10, m_fXfinish);
    }
}

void CKuvChartGridCtrl::OnTimer(std::uintptr_t id) {
    // The last arrays of a burst are drawn too, once the 100 ms have passed.
    if (id == kCursorTimer && m_bPending && RunningInOperatorView() && !ContactLinked(3)) {
        // The same test and the same time stamp as in RefreshData2, so arrivals and timer together
        // keep to one drawing per interval.
        const std::uint64_t now = tickCount64();
        if (now - m_nLastUpdate > kThrottleMs) {
            m_nLastUpdate = now;
            UpdateGrafs();
        }
    }
    if (id == kCursorTimer && chart().alive()) {
        // The cursor is polled, so each way of moving it is noticed: the user, contact 7 or a
        // script. Moves between two ticks are sent as one value, the latest.
        const std::int32_t cursor = chart().get(TF_CURSOR).toInt();
        if (cursor != m_nLastCursor) {
            m_nLastCursor = cursor;
            SendFloat(6, float(cursor));
        }
    }
    CKuvBasicOle::OnTimer(id);
}

void CKuvChartGridCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams&) {
    // The end of a mouse action is handled like a range change. ReadShownRange sends nothing when
    // the range is as before.
    if (sourceId == 1001 && (id == TF_EVENT_RANGE || id == TF_EVENT_MOUSEUP)) ReadShownRange();
}

// ---- result file ------------------------------------------------------------------------------------

void CKuvChartGridCtrl::WriteResultFile() {
    const QString name = ChooseResultFileName(m_sFileName, QStringLiteral("graph.dtu"),
                                              Translate(QString::fromUtf16(kResultFileFilter)), hwnd());
    // An empty name means that no file was chosen, so nothing is written.
    if (name.isEmpty() || !chart().alive()) return;
    if (kfCreatePath(name) != 0) return;
    // What arrived since the last drawing goes into the file too.
    if (m_bPending) UpdateGrafs();
    const ResultStamp s = ResultStamp::now();
    // Titles and units are built side by side so that their tab-separated columns match. X comes
    // first, then the named graphs in slot order: "x", "U", "I" above "s", "V", "V".
    QString titles = m_sXTitle, units = m_sXString;
    for (const GraphEntry& g : m_graphs) {
        if (g.name.isEmpty()) continue;
        titles += u'\t' + g.name;
        units += u'\t' + m_sYString;
    }
    // The position in this array is the header index given to the chart, so the order is the order
    // of the header, and the loop bound below must follow the size.
    const QString texts[6] = {
        m_sComment,
        QStringLiteral("\n"),
        QStringLiteral("Дата:   ") + csprintf("%02d-%02d-%4d\n", s.day, s.month, s.year),
        QStringLiteral("Время:  ") + csprintf("%2d:%02d:%02d\n", s.hour, s.minute, s.second),
        titles,
        units,
    };
    for (std::int32_t i = 0; i < 6; ++i) {
        // The index selects which header line the next text fills, so it has to be put first.
        chart().put(TF_HEADERINDEX, i);
        chart().put(TF_HEADERTEXT, texts[i]);
    }
    chart().call(TF_WRITEFILE, name);
}

// ---- dispatch members -------------------------------------------------------------------------------

void CKuvChartGridCtrl::CopyPicture() {
    if (m_bOperateView == 1) chart().call(TF_COPYPICTURE);
}

void CKuvChartGridCtrl::CopyData() {
    if (m_bOperateView == 1) chart().call(TF_COPYDATA);
}

void CKuvChartGridCtrl::SetGrafCursorValue(float x) {
    // Finds the interval that contains x, its lower end included and its upper end not: for X of
    // 0, 10, 20 the value 15 gives point 1. An x below the first value, or at or above the last,
    // is in no interval and gives 0, as does having no float X array.
    std::int32_t index = 0;
    if (m_bXFloats) {
        const std::int32_t count = std::min(m_nXCount, std::int32_t(m_xFloats.size()));
        for (std::int32_t i = 0; i + 1 < count; ++i) {
            if (m_xFloats[std::size_t(i)] <= x && x < m_xFloats[std::size_t(i + 1)]) {
                index = i;
                break;
            }
        }
    }
    chart().put(TF_CURSOR, index);
}

void CKuvChartGridCtrl::SaveGridToFile(const QString& name) { chart().call(TF_SAVEPICTURE, name); }

void CKuvChartGridCtrl::SetXAutoscale(bool v) {
    m_bXAutoscale = v;
    // While stopped the flag is only stored; it takes effect at the next drawing.
    if (m_bRunning) UpdateGrafs();
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetYAutoscale(bool v) {
    m_bYAutoscale = v;
    if (m_bRunning) UpdateGrafs();
    SetModifiedFlag();
}

QString CKuvChartGridCtrl::GetXYState() {
    // The mode is used as an index into the texts, so a value out of range is set to 0 first.
    if (m_nXMode < 0 || m_nXMode > 3) m_nXMode = 0;
    return m_nXMode == 0 ? QStringLiteral("y(n)") : m_choices[std::size_t(kModeUniform + m_nXMode - 1)];
}

void CKuvChartGridCtrl::SetXYState(const QString& v) {
    // "y(n)" is not in the table. It is chosen by matching none of the three texts, just as an
    // unknown text is.
    m_nXMode = 0;
    for (int k = 0; k < 3; ++k)
        if (v == m_choices[std::size_t(kModeUniform + k)]) m_nXMode = k + 1;
    // The dates are dropped with the mode. After a change to date-times, nothing is shown until
    // contact 2 sends its array again.
    m_xTimes.clear();
    if (m_bRunning) UpdateGrafs();
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetXString(const QString& v) {
    m_sXString = v;
    // While stopped the unit is only stored, and OnRunMode gives it to the chart at the start. The
    // other setters that test m_bRunning follow the same pattern.
    if (m_bRunning) chart().put(TF_XUNIT, v);
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetYString(const QString& v) {
    m_sYString = v;
    if (m_bRunning) chart().put(TF_YUNIT, v);
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetReferense(float v) {
    m_fReferense = v;
    if (m_bRunning) chart().put(TF_DBREFERENCE, double(v));
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetYstart(float v) {
    m_fYstart = v;
    if (m_bRunning) chart().put(TF_YSTART, double(v));
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetYfinish(float v) {
    m_fYfinish = v;
    // The length is worked out from the current start, so set the start first: 2 and then 7 gives
    // the length 5. A finish at or below the start is stored but not sent, so the chart does not
    // get a zero or negative length.
    if (m_bRunning && m_fYfinish - m_fYstart > 0) chart().put(TF_YLENGTH, double(m_fYfinish - m_fYstart));
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetXstart(float v) {
    m_fXstart = v;
    if (m_bRunning) chart().put(TF_XSTART, double(v));
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetXfinish(float v) {
    m_fXfinish = v;
    // As for Y, a range that is not positive is kept in the property and the chart's length stays
    // unchanged.
    if (m_bRunning && m_fXfinish - m_fXstart > 0) chart().put(TF_XLENGTH, double(m_fXfinish - m_fXstart));
    SetModifiedFlag();
}

QString CKuvChartGridCtrl::GetXPrecision() {
    if (m_nXPrecision < 0 || m_nXPrecision > 9) m_nXPrecision = 2;
    return QString::fromLatin1(kXPrecisions[m_nXPrecision]);
}

void CKuvChartGridCtrl::SetXPrecision(const QString& v) {
    // The texts are compared exactly, so X knows "1.e-5" but not "0.00001", which is the Y
    // spelling. An unknown text gives 2, that is "0.01".
    m_nXPrecision = 2;
    for (int i = 0; i < 10; ++i)
        if (v == QLatin1String(kXPrecisions[i])) m_nXPrecision = i;
    SetModifiedFlag();
}

QString CKuvChartGridCtrl::GetYPrecision() {
    if (m_nYPrecision < 0 || m_nYPrecision > 6) m_nYPrecision = 2;
    return QString::fromLatin1(kYPrecisions[m_nYPrecision]);
}

void CKuvChartGridCtrl::SetYPrecision(const QString& v) {
    m_nYPrecision = 2;
    for (int i = 0; i < 7; ++i)
        if (v == QLatin1String(kYPrecisions[i])) m_nYPrecision = i;
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetLineWidth(std::int32_t v) {
    if (v != m_nLineWidth) {
        m_nLineWidth = v;
        // Passed on at once for the graph selected in the chart; UpdateGrafs puts the width for
        // each named graph when it draws.
        chart().put(TF_LINEWIDTH, v);
    }
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetBackColor(std::int32_t v) {
    if (std::uint32_t(v) != m_crBackColor) {
        m_crBackColor = std::uint32_t(v);
        chart().put(TF_BACKCOLOR, m_crBackColor);
    }
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetGridColor(std::int32_t v) {
    if (std::uint32_t(v) != m_crGridColor) {
        m_crGridColor = std::uint32_t(v);
        chart().put(TF_GRIDCOLOR, m_crGridColor);
    }
    SetModifiedFlag();
}

// The offset of a text within its run, which is the number the chart receives for that property.
// The caller gives the length of the run, and an unknown text gives 0, the first choice.
std::int32_t CKuvChartGridCtrl::ChoiceIndex(const QString& v, int first, int count) const {
    for (int k = 0; k < count; ++k)
        if (v == m_choices[std::size_t(first + k)]) return k;
    return 0;
}

void CKuvChartGridCtrl::SetTypeLine(const QString& v) {
    m_nLineType = ChoiceIndex(v, kLineSteps, 2);
    chart().put(TF_LINETYPE, m_nLineType);
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetTypeYAxis(const QString& v) {
    m_nYScaleType = ChoiceIndex(v, kYUniform, 3);
    chart().put(TF_YSCALE, m_nYScaleType);
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetTypeXAxis(const QString& v) {
    m_nXScaleType = ChoiceIndex(v, kXUniform, 3);
    chart().put(TF_XSCALE, m_nXScaleType);
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetFilling(const QString& v) {
    m_nFilling = ChoiceIndex(v, kFillNone, 3);
    chart().put(TF_FILLTYPE, m_nFilling);
    // The alternating fill needs a switch of its own in the chart, set for the third choice and
    // cleared for the other two.
    chart().put(TF_ALTFILL, std::int32_t(m_nFilling == 2 ? 1 : 0));
    SetModifiedFlag();
}

void CKuvChartGridCtrl::SetColorAdjustment(bool v) {
    m_bColorAdjustment = v;
    // The chart gives up or takes back the right third of the window, and the repaint then draws
    // or removes the legend there.
    PlaceChart();
    InvalidateRect(hwnd(), nullptr, false);
    SetModifiedFlag();
}

QString CKuvChartGridCtrl::GetGraphColors() const {
    QString out;
    // Slots without a graph are included, so the position in the text is the slot number. Each
    // item ends with ";", as SetGraphColors requires; with the default colours the text starts
    // with "8802382;".
    for (const GraphEntry& g : m_graphs) out += QString::number(std::int32_t(g.colour)) + u';';
    return out;
}

void CKuvChartGridCtrl::SetGraphColors(const QString& v) {
    int slot = 0;
    qsizetype start = 0;
    // "5;;7;" sets slots 0 and 2 and leaves slot 1 as it was. Items beyond the last slot are
    // ignored, and slots beyond the last item keep their colours.
    while (slot < kSlots) {
        const qsizetype end = v.indexOf(u';', start);
        if (end < 0) break;   // a last item without ";" is not read
        // "%d": blanks, a sign and digits at the start of the item; an item without a number keeps the colour.
        const QString item = v.mid(start, end - start).trimmed();
        // Finds the end of the leading number, so "12abc" is read as 12. A sign alone or an empty
        // item does not convert and changes nothing.
        qsizetype digits = item.startsWith(u'-') || item.startsWith(u'+') ? 1 : 0;
        while (digits < item.size() && item[digits].isDigit()) ++digits;
        bool ok = false;
        const qint64 colour = item.left(digits).toLongLong(&ok);
        // Through a signed 32-bit number, since GetGraphColors writes colours with the top bit set
        // as negative numbers; they come back unchanged.
        if (ok) m_graphs[std::size_t(slot)].colour = std::uint32_t(std::int32_t(colour));
        ++slot;
        start = end + 1;
    }
    InvalidateRect(hwnd(), nullptr, false);
    SetModifiedFlag();
}

// ---- window -----------------------------------------------------------------------------------------

void CKuvChartGridCtrl::PlaceChart() {
    if (!chart().alive()) return;
    QRect r;
    GetClientRect(hwnd(), &r);
    // A client width of 600 gives 400 to the chart and 200 to the legend. PaintPanel and the mouse
    // handling work with the same two thirds, so the three places have to change together.
    const int width = m_bColorAdjustment ? 2 * r.width() / 3 : r.width();
    MoveWindow(m_pInnerWnd->hwnd(), 0, 0, width, r.height(), true);
}

void CKuvChartGridCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    PlaceChart();
}

LRESULT CKuvChartGridCtrl::OnGetContacts(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnGetContacts(w, l);
    PlaceChart();
    return 0;
}

LRESULT CKuvChartGridCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // On stopping, the chart leaves its time or explicit X mode, whose arrays go with the graphs.
    if ((m_nXMode == 2 || m_nXMode == 3) && !m_bRunning) chart().put(TF_XMODE, std::int32_t(0));
    // The chart takes mouse and keyboard input only while running.
    if (chart().alive()) EnableWindow(m_pInnerWnd->hwnd(), m_bRunning);
    // Both starting and stopping drop the graphs, so a run does not show data of the one before.
    // The count and the chart's graph number are reset together with the names.
    m_nDrawn = 0;
    for (GraphEntry& g : m_graphs) {
        g.name.clear();
        g.data = {};
    }
    chart().put(TF_GRAPHS, std::int32_t(0));
    if (m_bOperateView == 1 && chart().alive() && m_bRunning) {
        SendColors();
        // Units and dB reference may have been changed while stopped, when their setters do not
        // reach the chart, so they are passed on here.
        chart().put(TF_XUNIT, m_sXString);
        chart().put(TF_YUNIT, m_sYString);
        chart().put(TF_DBREFERENCE, double(m_fReferense));
        SetCompSize(m_nWidth, m_nHeight);
        ClearGrafs();
    } else if (m_bOperateView != 1 && m_bRunning) {
        ClearGrafs();
    }
    if (m_bOperateView == 1 && chart().alive()) {
        if (m_bRunning) {
            // After ClearGrafs on purpose: its UpdateGrafs may autoscale Y, which would otherwise
            // replace the stored range.
            chart().put(TF_YSTART, double(m_fYstart));
            if (m_fYfinish - m_fYstart > 0) chart().put(TF_YLENGTH, double(m_fYfinish - m_fYstart));
            chart().put(TF_XSTART, double(m_fXstart));
            if (m_fXfinish - m_fXstart > 0) chart().put(TF_XLENGTH, double(m_fXfinish - m_fXstart));
        } else {
            // On stopping, the range the user last had on the screen becomes the stored one. It is
            // saved with the component and shown again at the next start.
            const double ys = chart().get(TF_YSTART).toDouble(), yl = chart().get(TF_YLENGTH).toDouble();
            const double xs = chart().get(TF_XSTART).toDouble(), xl = chart().get(TF_XLENGTH).toDouble();
            m_fYstart = float(ys);
            m_fYfinish = float(ys + yl);
            m_fXstart = float(xs);
            m_fXfinish = float(xs + xl);
        }
    }
    m_xTimes.clear();
    m_sXTitle = QStringLiteral("x");
    // With 0 here, the first array after the start is drawn without waiting for the throttle.
    m_nLastUpdate = 0;
    InvalidateRect(hwnd(), nullptr, false);
    return 0;
}

int CKuvChartGridCtrl::LeadingNamedSlots() const {
    // The slots fill from the front, so the first free one ends the list and n is the number of
    // legend rows in use.
    int n = 0;
    while (n < kSlots && !m_graphs[std::size_t(n)].name.isEmpty()) ++n;
    return n;
}

// Draws the component's own surface from (0, 0), for the window and for DrawInBuffer alike. It
// also carries out the waiting legend scroll, so painting changes state.
void CKuvChartGridCtrl::PaintPanel(QPainter& p, int w, int h) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor back = backColor();
    // The callers pass an image whose pixels are not set yet. The opaque fill over the full size
    // gives each of them a value.
    back.setAlpha(255);
    p.fillRect(QRect(0, 0, w, h), back);
    if (!m_bColorAdjustment || !m_bRunning) return;
    const int left = 2 * w / 3;
    p.setPen(QPen(QColor::fromRgba(0x96000000), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(left, 0, w / 3 - 1, h - 1));
    // 30 pixels are kept for the two arrows and each row takes 30: a height of 200 leaves 170 and
    // shows 5 rows. A window lower than 30 shows none.
    const int visible = std::max(0, (h - 30) / 30);
    const int leading = LeadingNamedSlots();
    // One row per painting, however many clicks or wheel steps came before it. The request is
    // cleared next, so a later repaint does not scroll further.
    if (m_nLegendScroll > 0) ++m_nLegendFirst;
    else if (m_nLegendScroll < 0) --m_nLegendFirst;
    m_nLegendScroll = 0;
    // The upper limit is applied first and 0 second, so a list shorter than the panel stays at the
    // top: 3 graphs and 5 rows give -2 and then 0. With 12 graphs the first row runs from 0 to 7.
    m_nLegendFirst = std::max(0, std::min(m_nLegendFirst, leading - visible));
    if (leading == kSlots) m_nLegendFirst = 0;
    // The centre of the right third. The mouse handling finds the arrows with the same expression.
    const int cx = 5 * w / 6;
    // A filled arrow means that there are more rows in that direction.
    const bool canUp = m_nLegendFirst > 0, canDown = m_nLegendFirst < leading - visible;
    auto arrow = [&](const QPolygonF& tri, bool filled) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(filled ? QBrush(QColor::fromRgba(0xFF000000)) : Qt::NoBrush);
        p.drawPolygon(tri);
    };
    // The boxes around the arrows, 10 pixels to each side and from 3 to 13 at the top or h - 14 to
    // h - 4 at the bottom, are the click areas in windowProc.
    arrow(QPolygonF({QPointF(cx, 3), QPointF(cx - 10, 13), QPointF(cx + 10, 13)}), canUp);
    arrow(QPolygonF({QPointF(cx, h - 4), QPointF(cx - 10, h - 14), QPointF(cx + 10, h - 14)}), canDown);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);   // 12 points
    p.setFont(font);
    for (int i = m_nLegendFirst; i < kSlots && i < m_nLegendFirst + visible; ++i) {
        const GraphEntry& g = m_graphs[std::size_t(i)];
        if (g.name.isEmpty()) continue;
        // With slot 5 in the top row, slot 7 is at 2 * 30 + 20 = 80. The WM_LBUTTONUP branch
        // reverses this calculation, so the two must change together.
        const int y = (i - m_nLegendFirst) * 30 + 20;
        // The colour has red in its lowest byte, the reverse of the usual 0xRRGGBB, so it is taken
        // apart by hand.
        const QColor c(int(g.colour & 0xFF), int((g.colour >> 8) & 0xFF), int((g.colour >> 16) & 0xFF));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(c);
        p.drawRect(QRect(left + 10, y, 50, 20));
        p.setPen(QColor::fromRgba(0xFF3C3C3C));
        p.drawText(QRect(left + 70, y, w / 3 - 70, 20), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("%1 - %2").arg(i + 1).arg(g.name));
    }
}

LRESULT CKuvChartGridCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    QRect r;
    switch (msg) {
    case WM_PAINT:
        if (QPainter* p = paintPainter(); p && m_bOperateView == 1 && GetClientRect(hwnd(), &r)) {
            // Drawn into an image first and copied in one step, which avoids flicker. The size is
            // at least 1 by 1, because a QPainter cannot start on an empty image.
            QImage face(std::max(1, r.width()), std::max(1, r.height()), QImage::Format_ARGB32_Premultiplied);
            {
                // This painter lives in its own block so that it has finished with the image
                // before the image is drawn.
                QPainter fp(&face);
                PaintPanel(fp, r.width(), r.height());
            }
            p->drawImage(0, 0, face);
        }
        return 0;
    case WM_LBUTTONDOWN: {
        if (!m_bColorAdjustment || !GetClientRect(hwnd(), &r)) break;
        const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l), cx = 5 * r.width() / 6, h = r.height();
        // A click only leaves a request and asks for a repaint; PaintPanel moves the list and
        // keeps it within its limits. Clicks outside both arrows go to the base class.
        if (x >= cx - 10 && x <= cx + 10 && y >= 3 && y <= 13) m_nLegendScroll = -1;
        else if (x >= cx - 10 && x <= cx + 10 && y >= h - 14 && y <= h - 4) m_nLegendScroll = 1;
        else break;
        InvalidateRect(hwnd(), nullptr, false);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        const int delta = GET_WHEEL_DELTA_WPARAM(w);
        if (delta != 0) {
            // One row per message, whatever the size of the turn. Turning the wheel forward goes
            // towards the first graph.
            m_nLegendScroll = delta > 0 ? -1 : 1;
            InvalidateRect(hwnd(), nullptr, false);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!m_bColorAdjustment || !GetClientRect(hwnd(), &r)) break;
        // The left edge of the colour boxes as PaintPanel draws them, 10 pixels inside the panel
        // and 50 wide.
        const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l), left = 2 * r.width() / 3 + 10;
        if (x < left || x >= left + 50 || y < 20) break;
        // Finds the row under the mouse. At y = 85 it is row 2, 5 pixels into the box, which with
        // slot 5 on top means slot 7. At y = 75 it is row 1, but 25 pixels down, in the gap below
        // the 20-pixel box, so the click goes to the base class.
        const int k = (y - 20) / 30;
        if (y - 20 - k * 30 >= 20) break;
        const int slot = k + m_nLegendFirst;
        if (slot < 0 || slot >= kSlots) break;
        CHOOSECOLORW cc;
        cc.hwndOwner = hwnd();
        // The dialog uses the same byte order as the slots, so the colour passes both ways
        // unchanged. CC_RGBINIT makes the dialog start from it.
        cc.rgbResult = m_graphs[std::size_t(slot)].colour;
        cc.Flags = CC_RGBINIT | CC_FULLOPEN;
        // A cancelled dialog returns false and the slot keeps its colour.
        if (ChooseColor(&cc)) {
            m_graphs[std::size_t(slot)].colour = cc.rgbResult;
            // The chart holds its own copy of the colours, so the lines change only when they are
            // sent again.
            SendColors();
            InvalidateRect(hwnd(), nullptr, false);
        }
        return 0;
    }
    default:
        break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvChartGridCtrl::DrawInBuffer(Address image) {
    // The address is that of a QImage of the whole page, onto which the component is drawn at its
    // own position.
    QImage* page = image.as<QImage>();
    if (!page || m_nWidth <= 0 || m_nHeight <= 0) return;
    // A separate image lets PaintPanel work from (0, 0) and cuts off whatever would reach beyond
    // the component's size.
    QImage face(m_nWidth, m_nHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter fp(&face);
        PaintPanel(fp, m_nWidth, m_nHeight);
    }
    QPainter p(page);
    p.drawImage(m_nLeft, m_nTop, face);
}

// ---- dispatch ---------------------------------------------------------------------------------------

const DispatchTable& CKuvChartGridCtrl::staticDispatchTable() {
    using C = CKuvChartGridCtrl;
    // The numbers are the dispatch ids by which callers reach the members, so existing ones must
    // keep their number and a new member needs an unused one; the order of the entries follows the
    // topic and not the id. For properties with fixed texts, the help lists the texts after the
    // colon, and they should match what the setters compare with. The table is built once, at the
    // first call, on top of the base class's table.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvChartGrid"), {
        method<&C::ClearGrafs>(1, "ClearGrafs").help(QStringLiteral("Очистка графиков")),
        method<&C::CopyPicture>(2, "CopyPicture").help(QStringLiteral("Копировать изображение в буфер обмена")),
        method<&C::CopyData>(3, "CopyData").help(QStringLiteral("Копировать данные в буфер обмена")),
        method<&C::UpdateGrafs>(4, "UpdateGrafs").help(QStringLiteral("Перерисовка графиков")),
        method<&C::SetGrafCursorValue>(5, "SetGrafCursorValue").params({"x"})
            .help(QStringLiteral("Установить курсор по значению X")),
        method<&C::SetGrafCursorPosition>(6, "SetGrafCursorPosition").params({"position"})
            .help(QStringLiteral("Установить курсор по номеру точки")),
        method<&C::SaveGridToFile>(26, "SaveGridToFile").params({"name"})
            .help(QStringLiteral("Сохранить изображение в файл")),
        property<&C::GetXAutoscale, &C::SetXAutoscale>(7, "XAutoscale").help(QStringLiteral("Автомасштаб по оси X")),
        property<&C::GetYAutoscale, &C::SetYAutoscale>(8, "YAutoscale").help(QStringLiteral("Автомасштаб по оси Y")),
        property<&C::GetXYState, &C::SetXYState>(9, "XYState")
            .help(QStringLiteral("Тип оси X:y(n),y(x) - равномерно,y(t) - длительно,y(x) - реально")),
        property<&C::GetXString, &C::SetXString>(10, "XString").help(QStringLiteral("Единица измерения по оси X")),
        property<&C::GetYString, &C::SetYString>(11, "YString").help(QStringLiteral("Единица измерения по оси Y")),
        property<&C::GetReferense, &C::SetReferense>(12, "Referense")
            .help(QStringLiteral("Значение для расчета уровней в дБ")),
        property<&C::GetYstart, &C::SetYstart>(13, "Ystart").help(QStringLiteral("Начало отображения по оси Y")),
        property<&C::GetYfinish, &C::SetYfinish>(14, "Yfinish").help(QStringLiteral("Конец отображения по оси Y")),
        property<&C::GetFileName, &C::SetFileName>(15, "FileName").help(QStringLiteral("Имя файла записи")),
        property<&C::GetXPrecision, &C::SetXPrecision>(16, "XPrecision")
            .help(QStringLiteral("Точность отображения по оси X:1,0.1,0.01,0.001,0.0001,1.e-5,1.e-6,1.e-7,1.e-8,1.e-9")),
        property<&C::GetYPrecision, &C::SetYPrecision>(17, "YPrecision")
            .help(QStringLiteral("Точность отображения по оси Y:1,0.1,0.01,0.001,0.0001,0.00001,0.000001")),
        property<&C::GetLineWidth, &C::SetLineWidth>(18, "LineWidth").help(QStringLiteral("Толщина линий графика")),
        property<&C::GetBackColor, &C::SetBackColor>(19, "BackColor").help(QStringLiteral("Цвет фона")),
        property<&C::GetGridColor, &C::SetGridColor>(20, "GridColor").help(QStringLiteral("Цвет сетки")),
        property<&C::GetTypeLine, &C::SetTypeLine>(21, "TypeLine")
            .help(QStringLiteral("Тип линий:Горизонтальные,Ломаные")),
        property<&C::GetTypeYAxis, &C::SetTypeYAxis>(22, "TypeYAxis")
            .help(QStringLiteral("Шкала по оси Y:Равномерная,Логарифмическая,Децибельная")),
        property<&C::GetTypeXAxis, &C::SetTypeXAxis>(23, "TypeXAxis")
            .help(QStringLiteral("Шкала по оси X:Равномерная,Логарифмическая,Долеоктавная")),
        property<&C::GetColorAdjustment, &C::SetColorAdjustment>(24, "ColorAdjustment")
            .help(QStringLiteral("Разрешение настройки цветов графика")),
        property<&C::GetGraphColors, &C::SetGraphColors>(25, "GraphColors").help(QStringLiteral("Цвета графиков")),
        property<&C::GetXstart, &C::SetXstart>(27, "Xstart").help(QStringLiteral("Начало отображения по оси X")),
        property<&C::GetXfinish, &C::SetXfinish>(28, "Xfinish").help(QStringLiteral("Конец отображения по оси X")),
        property<&C::GetFilling, &C::SetFilling>(29, "Filling")
            .help(QStringLiteral("Заполнение:Без заполнения,Положительный,Знакопеременный")),
        property<&C::GetCommentToGraph, &C::SetCommentToGraph>(30, "CommentToGraph")
            .help(QStringLiteral("Комментарий к файлу записи")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvChartGridCtrl, "KuvChartGrid", "{4922B778-0906-413E-A224-E4BC239FD068}",
                     "{54114139-A983-42DA-9FD0-ED1E1C5BF134}", "Kuv.ChartGrid.1", "График", 1, 1)
