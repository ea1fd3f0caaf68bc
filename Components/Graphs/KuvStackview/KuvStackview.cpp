// Вертикальный график: an array of values against a vertical axis of positions,
// shown on the hosted Stackview control, which is made at the first drawing in
// the operator view. Arrays reach it only while the project runs; the last ones
// that came before it was made or before its run start (a page computed at run
// start) are kept and shown then, as is the last cursor position.
#include <ChartHost.h>
#include <ComponentModule.h>
#include <StackviewInterface.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kuv {

using namespace stackview;

// Feeds the chart from two array contacts and a cursor contact, and holds the axis settings that
// the property table exposes. An input goes straight to the chart when the state allows it,
// otherwise into a member. SetUpChart and OnRunMode both hand over the kept arrays, so whichever
// of first drawing and run start comes last delivers them. Positions go before values, because the
// first positions switch ShowValues from numbering by index to the given axis. Every input is also
// passed on to the base class, whether or not it was used here.
class CKuvStackviewCtrl final : public CKuvChartHost {
    KUV_DECLARE_DISPATCH()
public:
    // Longer arrays are cut to their first 500000 values, which also bounds each kept copy to
    // 2000000 bytes of floats.
    static constexpr std::int32_t kMaxCount = 500000;

    CKuvStackviewCtrl() : CKuvChartHost(STACKVIEW_CLSID, {SV_GRIDCOLOR, SV_BACKCOLOR, SV_PANELCOLOR, SV_PLACE}, false, true) {}

    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    float GetMinAxisX() const { return float(m_dMinX); }
    void SetMinAxisX(float v) { SetAxis(m_dMinX, v, true); }
    float GetIntervalAxisX() const { return float(m_dIntervalX); }
    void SetIntervalAxisX(float v) { SetAxis(m_dIntervalX, v, true); }
    float GetMinAxisY() const { return float(m_dMinY); }
    void SetMinAxisY(float v) { SetAxis(m_dMinY, v, false); }
    float GetIntervalAxisY() const { return float(m_dIntervalY); }
    void SetIntervalAxisY(float v) { SetAxis(m_dIntervalY, v, false); }
    bool GetAutoScaleX() const { return m_bAutoScaleX; }
    // Nothing is sent to the chart here: the flag takes effect when ShowValues next reads it.
    void SetAutoScaleX(bool v) { m_bAutoScaleX = v; SetModifiedFlag(); }
    bool GetAutoScaleY() const { return m_bAutoScaleY; }
    void SetAutoScaleY(bool v) { m_bAutoScaleY = v; SetModifiedFlag(); }

protected:
    void SetUpChart() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;

private:
    void SetAxis(double& member, float v, bool x);
    // The chart takes both ends of a range, while the members hold start and length: start 5 with
    // length 2 is sent as 5 and 7.
    void SendX() { Chart(SV_XRANGE, m_dMinX, m_dMinX + m_dIntervalX); }
    void SendY() { Chart(SV_YRANGE, m_dMinY, m_dMinY + m_dIntervalY); }
    // Arrays need all three conditions. The cursor does not ask for a running project, so it can
    // move in a stopped one.
    bool CanShow() const { return m_bRunning && m_bOperateView == 1 && ChartCreated(); }
    void ShowValues(const float* values, std::int32_t n);
    void ShowPositions(const float* values, std::int32_t n);
    void SendCursor(float v);
    // The arrays kept for the chart, then forgotten.
    void ShowKept();

    // At most one array per contact waits here, since a newer one replaces the older.
    std::vector<float> m_keptValues, m_keptPositions;
    // NaN means that no position is waiting; RefreshData never stores a NaN, so the mark cannot be
    // confused with a position.
    float m_fKeptCursor = std::numeric_limits<float>::quiet_NaN();
    // Set by the first positions shown and cleared nowhere in this class, so values keep the given
    // axis from then on, in later runs too.
    bool m_bYSeen = false;
    double m_dMinX = 0, m_dIntervalX = 2, m_dMinY = 0, m_dIntervalY = 40;
    bool m_bAutoScaleX = true, m_bAutoScaleY = true;
    double m_dTimeStart = 0.0, m_dTimeEnd = 40.0, m_dTimeStep = 10.0;
};

int CKuvStackviewCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Вертикальный график")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Вертикальный график"));
    ApplyStandardSize(115, 100, 220, 480, true);
    // The contact numbers are the ones RefreshData and RefreshData2 test: 1 and 2 bring arrays, 3
    // the cursor. Change them together.
    AddContact(1, QStringLiteral("{X}"), QStringLiteral("Данные X для отображения"), 0, 1.0f / 6, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("{Y}"), QStringLiteral("Данные Y для отображения"), 0, 1.0f / 3, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, true, false, true);
    AddContact(3, QStringLiteral("Курсор"), QStringLiteral("Положение горизонтального курсора"), 0, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false, true);
    AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Очистка графика"), 0, 2.0f / 3, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(5, QStringLiteral("Запись"), QStringLiteral("Запись информации в файл"), 0, 5.0f / 6, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvStackviewCtrl::SetUpChart() {
    Chart(SV_TIMERANGE, m_dTimeStart, m_dTimeEnd, m_dTimeStep);
    SendY();
    SendX();
    Chart(SV_SHOWCURSOR, std::int32_t(1));
    SendColor(SV_BACKCOLOR, m_crBackground);
    SendColor(SV_GRIDCOLOR, m_crGrid);
    Chart(SV_CURSOR, std::int32_t(1));
    // The kept position follows the default cursor of 1, which would otherwise overwrite it. It is
    // then reset to NaN, as later positions go directly to the chart.
    if (!std::isnan(m_fKeptCursor)) SendCursor(m_fKeptCursor);
    m_fKeptCursor = std::numeric_limits<float>::quiet_NaN();
    // Before the run start the arrays stay kept, and OnRunMode shows them.
    if (m_bRunning) ShowKept();
}

LRESULT CKuvStackviewCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // This class never sets m_bRunning itself, so the base handler goes first and the tests below
    // see the state it leaves.
    CKuvChartHost::OnRunMode(w, l);
    if (CanShow()) {
        ShowKept();
    } else if (!m_bRunning) {
        // Stopping drops arrays that were never shown, so they cannot turn up in the next run.
        // When the project runs but the chart is not made yet, neither branch is taken and they go
        // on waiting for SetUpChart.
        m_keptValues.clear();
        m_keptPositions.clear();
    }
    return 0;
}

void CKuvStackviewCtrl::ShowKept() {
    // Positions first: they set m_bYSeen, and ShowValues then leaves the vertical axis alone
    // instead of replacing it with indexes.
    if (!m_keptPositions.empty()) ShowPositions(m_keptPositions.data(), std::int32_t(m_keptPositions.size()));
    if (!m_keptValues.empty()) ShowValues(m_keptValues.data(), std::int32_t(m_keptValues.size()));
    // Swapping with an empty vector releases the memory, which clear() would keep reserved.
    std::vector<float>().swap(m_keptPositions);
    std::vector<float>().swap(m_keptValues);
}

void CKuvStackviewCtrl::ShowValues(const float* values, std::int32_t n) {
    Chart(SV_VALUES, Address(values), n, std::int32_t(0));
    if (!m_bYSeen) {
        // Without positions the axis is the index of each value: 5 values give an axis from 0 to 4
        // with 5 points.
        Chart(SV_VERTICALAXIS, 0.0, double(n - 1), n);
        if (m_bAutoScaleY) Chart(SV_YRANGE, 0.0, double(n - 1));
        if (m_bAutoScaleX) Chart(SV_AUTOSCALEX);
    }
}

void CKuvStackviewCtrl::ShowPositions(const float* values, std::int32_t n) {
    // The caller guarantees n of at least 1, since both ends of the array are read below.
    m_bYSeen = true;
    // Only the two end values describe the axis.
    const double first = values[0], last = values[n - 1];
    // For 1001 positions running from 200 to 300 the chart gets 200, 300 and 1001; uneven spacing
    // between them does not reach it.
    Chart(SV_VERTICALAXIS, first, last, n);
    if (m_bAutoScaleY) Chart(SV_YRANGE, first, last);
}

void CKuvStackviewCtrl::SendCursor(float v) {
    // The position is a whole number of the axis; NaN moves nothing, far values stop at the ends.
    if (std::isnan(v)) return;
    // The clamp is done in double, which holds both 32-bit limits exactly, so the cast below
    // cannot overflow even for infinity. Truncation goes toward zero: 12.9 becomes 12 and -3.7
    // becomes -3.
    const double t = std::trunc(std::clamp(double(v), double(std::numeric_limits<std::int32_t>::min()),
                                           double(std::numeric_limits<std::int32_t>::max())));
    Chart(SV_CURSOR, std::int32_t(t));
}

void CKuvStackviewCtrl::SetAxis(double& member, float v, bool x) {
    // A change too small for Noticeable is neither stored nor sent, though the modified flag is
    // still set. Before the chart exists only the member changes, and SetUpChart sends it later.
    if (Noticeable(member, double(v))) {
        member = double(v);
        if (ChartCreated()) x ? SendX() : SendY();
    }
    SetModifiedFlag();
}

std::int32_t CKuvStackviewCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 3 && m_bOperateView == 1) {
        // The integer parameter carries the bits of a float, not a converted number. A NaN that
        // comes before the chart is made leaves the earlier kept position in place.
        if (ChartCreated()) SendCursor(bitsFloat(parametr));
        else if (!std::isnan(bitsFloat(parametr))) m_fKeptCursor = bitsFloat(parametr);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvStackviewCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address data, std::int32_t count, std::int32_t kind) {
    const float* values = data.as<float>();
    // A zero or negative count stays as it is and fails the n > 0 test below.
    const std::int32_t n = std::min(count, kMaxCount);
    if (m_bOperateView == 1 && kind == ARRAY_FLOAT && values && n > 0 && (pinNum == 1 || pinNum == 2)) {
        std::vector<float>& kept = pinNum == 1 ? m_keptValues : m_keptPositions;
        if (CanShow()) {
            // A kept array is older than the one arriving now, so it is dropped rather than shown
            // later over newer data.
            std::vector<float>().swap(kept);
            pinNum == 1 ? ShowValues(values, n) : ShowPositions(values, n);
        } else {
            // The values are copied because the sender's pointer is not held beyond this call.
            kept.assign(values, values + n);
        }
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

const DispatchTable& CKuvStackviewCtrl::staticDispatchTable() {
    using C = CKuvStackviewCtrl;
    using H = CKuvChartHost;
    // The parent is the table of CKuvBasicOle, so the colour properties of the chart host are
    // listed here under this component's own numbers.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStackview"), {
        property<&H::GetBackgroundColor, &H::SetBackgroundColor>(1, "BackgroundColor").help(QStringLiteral("Цвет фона графика")),
        property<&H::GetGridColor, &H::SetGridColor>(2, "GridColor").help(QStringLiteral("Цвет сетки")),
        property<&H::GetPanelColor, &H::SetPanelColor>(3, "PanelColor").help(QStringLiteral("Цвет панели")),
        property<&C::GetMinAxisX, &C::SetMinAxisX>(4, "MinAxisX").help(QStringLiteral("Левая граница по оси X")),
        property<&C::GetIntervalAxisX, &C::SetIntervalAxisX>(5, "IntervalAxisX")
            .help(QStringLiteral("Интервал видимого окна по оси X")),
        property<&C::GetMinAxisY, &C::SetMinAxisY>(6, "MinAxisY").help(QStringLiteral("Нижняя граница по оси Y")),
        property<&C::GetIntervalAxisY, &C::SetIntervalAxisY>(7, "IntervalAxisY")
            .help(QStringLiteral("Интервал видимого окна по оси Y")),
        property<&C::GetAutoScaleX, &C::SetAutoScaleX>(8, "AutoScaleX").help(QStringLiteral("Автомасштаб по оси X")),
        property<&C::GetAutoScaleY, &C::SetAutoScaleY>(9, "AutoScaleY").help(QStringLiteral("Автомасштаб по оси Y")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStackviewCtrl, "KuvStackview", "{E4350110-8DAF-4C20-B60E-61EC3B10C9D1}",
                     "{01FCDE9E-D560-45FA-B937-5C4C967CF343}", "Kuv.Stackview.1", "Вертикальный график", 1, 1)
