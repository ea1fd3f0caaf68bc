// График трендов: arriving arrays shown as a trend over a time axis on the hosted
// Tendline control, which is made at the first drawing in the operator view.
// The axis (OLE dates) starts one hour before and ends one hour after creation,
// one value a second, until the start, end and step contacts change it.
#include <ChartHost.h>
#include <ComponentModule.h>
#include <TendlineInterface.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <algorithm>
#include <cmath>

namespace kuv {

using namespace tendline;

namespace {

// The current local time as an OLE date; 0 when it cannot be had.
double oleNow() {
    // The whole seconds give the calendar fields and the rest is added to the seconds: 1000.25 is
    // split into 1000 and 0.25. The finite test comes first because casting NaN or infinity to an
    // integer is undefined.
    bool ok = false;
    const double t = systemTimeNow();
    if (!std::isfinite(t)) return 0;
    const LocalTimeFields f = localFieldsFromUnix(std::int64_t(std::floor(t)), &ok);
    if (!ok) return 0;
    return oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second + (t - std::floor(t)));
}

} // namespace

// Keeps the time axis in members and passes it on when the control exists. Axis values that come
// in a run before the first drawing are kept for SetUpChart; Y arrays that come before it are not
// kept here.
class CKuvGraphCtrl final : public CKuvChartHost {
    KUV_DECLARE_DISPATCH()
public:
    // Longer arrays are cut to their first 500000 values.
    static constexpr std::int32_t kMaxCount = 500000;

    CKuvGraphCtrl() : CKuvChartHost(TENDLINE_CLSID, {TL_GRIDCOLOR, TL_BACKCOLOR, TL_PANELCOLOR, TL_PLACE}, true, false) {
        // OLE dates count days, so 1.0 / 24 is one hour and 1.0 / 86400 one second. The two hours
        // around creation make 7200 steps. The second pair starts out equal to the axis but is not
        // changed by the contacts.
        const double now = oleNow();
        m_dStart = m_dSecondFrom = now - 1.0 / 24;
        m_dEnd = m_dSecondTo = now + 1.0 / 24;
        m_dStep = 1.0 / 86400;
    }

    int OnCreateComponent() override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;

protected:
    void SetUpChart() override;

private:
    double m_dStart = 0, m_dEnd = 0, m_dStep = 0, m_dSecondFrom = 0, m_dSecondTo = 0;
};

int CKuvGraphCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("График трендов")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("График трендов"));
    ApplyStandardSize(115, 100, 350, 300, true);
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Данные Y для отображения"), 0, 0.125f, CONTACT_INPUT,
               IN_PARRAY, ARRAY_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Начало X"), QStringLiteral("Стартовое значение по оси Х"), 0, 0.25f, CONTACT_INPUT,
               IN_DOUBLE, VT_KUV_DOUBLE, false, false, true);
    AddContact(3, QStringLiteral("Конец X"), QStringLiteral("Последнее значение по оси X"), 0, 0.375f, CONTACT_INPUT,
               IN_DOUBLE, VT_KUV_DOUBLE, false, false, true);
    AddContact(4, QStringLiteral("Шаг"), QStringLiteral("Шаг разбиения данных по оси X"), 0, 0.5f, CONTACT_INPUT,
               IN_DOUBLE, VT_KUV_DOUBLE, false, false, true);
    AddContact(5, QStringLiteral("Количество точек"), QStringLiteral("Количество точек по оси X"), 0, 0.625f,
               CONTACT_INPUT, IN_DOUBLE, VT_KUV_DOUBLE, false, false, true);
    AddContact(6, QStringLiteral("Сброс"), QStringLiteral("Очистка графика"), 0, 0.75f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, false, false, true);
    AddContact(7, QStringLiteral("Запись"), QStringLiteral("Запись информации в файл"), 0, 0.875f, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvGraphCtrl::SetUpChart() {
    // Gives the new control all the state gathered so far, so an axis changed before the first
    // drawing shows from the start. The view is still the two hours around creation, whatever the
    // contacts sent.
    Chart(TL_TIMEAXIS, m_dStart, m_dEnd, m_dStep);
    Chart(TL_LIMITS, m_dStart, m_dEnd);
    Chart(TL_VIEW, m_dSecondFrom, m_dSecondTo);
    Chart(TL_MARKS, std::int32_t(1));
    SendColor(TL_BACKCOLOR, m_crBackground);
    SendColor(TL_GRIDCOLOR, m_crGrid);
}

std::int32_t CKuvGraphCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         Address data, std::int32_t count, std::int32_t kind) {
    const float* values = data.as<float>();
    const std::int32_t n = std::min(count, kMaxCount);
    // An array reaches the control only in a run of the operator view, with the control made and
    // the values being floats. The test for n > 0 also turns away a negative count. The control
    // gets the sender's address, as no copy is made here. The base is called in every case.
    if (pinNum == 1 && m_bRunning && m_bOperateView == 1 && ChartCreated() && kind == ARRAY_FLOAT && values && n > 0)
        Chart(TL_VALUES, Address(values), n, std::int32_t(0));
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

std::int32_t CKuvGraphCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         double value, std::int32_t type) {
    // Start, end and step arrive one by one, so each is stored first and the axis is sent only
    // while the start lies before the end. Moving from 10..12 to 20..22, start 20 is only stored
    // because 20 is not below 12; end 22 then sends both. Moving back to 5..7 sends 5..12 first
    // and then 5..7.
    if (m_bRunning && m_bOperateView == 1) {
        switch (pinNum) {
        case 2:
            m_dStart = value;
            if (m_dStart < m_dEnd && ChartCreated()) Chart(TL_TIMEAXIS, m_dStart, m_dEnd, m_dStep);
            break;
        case 3:
            m_dEnd = value;
            if (m_dStart < m_dEnd && ChartCreated()) Chart(TL_TIMEAXIS, m_dStart, m_dEnd, m_dStep);
            break;
        case 4:
            // The step is kept even when the ends are out of order, and goes out with the next
            // start or end that puts them right.
            m_dStep = value;
            if (m_dEnd > m_dStart && ChartCreated()) Chart(TL_TIMEAXIS, m_dStart, m_dEnd, m_dStep);
            break;
        default:
            break;
        }
    }
    return CKuvBasicOle::RefreshData5(sourceWnd, pinNum, helpString, value, type);
}

const DispatchTable& CKuvGraphCtrl::staticDispatchTable() {
    using H = CKuvChartHost;
    // The parent table is that of CKuvBasicOle, so the colour properties are listed here although
    // their accessors belong to CKuvChartHost.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGraph"), {
        property<&H::GetBackgroundColor, &H::SetBackgroundColor>(1, "BackgroundColor").help(QStringLiteral("Цвет фона графика")),
        property<&H::GetGridColor, &H::SetGridColor>(2, "GridColor").help(QStringLiteral("Цвет сетки")),
        property<&H::GetPanelColor, &H::SetPanelColor>(3, "PanelColor").help(QStringLiteral("Цвет панели")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvGraphCtrl, "KuvGraph", "{B76771F8-FCDD-4AAD-B52E-A041D62ECBD6}",
                     "{22DACF74-68D7-4B62-8D9C-7E92480D8061}", "Kuv.Graph.1", "График трендов", 1, 1)
