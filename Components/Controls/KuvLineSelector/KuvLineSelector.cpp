// Селектор №2: the operator picks a number on the linear scale Linepick that the
// component hosts (inner control 1001, hidden in the design view). A pick goes
// out on contact 1 as a float; the Value property moves the scale and sends the
// value on the property-manager contact. Without Linepick the properties only
// store their values.
#include <ComponentModule.h>
#include <LinepickInterface.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QPainter>

namespace kuv {

using namespace linepick;

// The members are the lasting copy of the settings, and Linepick is brought up to date from them,
// one by one through the setters or all at once through PushAll. Only the value also flows back,
// through OnEvent and OnInnerPick.
class CKuvLineSelectorCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void DrawInBuffer(Address image) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    float GetValue() const { return m_fValue; }
    void SetValue(float v);
    bool GetStatus() const { return m_nStatus != 0; }
    // Store takes one type for both the member and the value, which is why the flag is cast to a
    // 32-bit integer here and in the other flag setters.
    void SetStatus(bool v) { Store(m_nStatus, std::int32_t(v ? 1 : 0), LINEPICK_STATUS); }
    float GetMin() const { return m_fMin; }
    // Does not go through Store, because the member is a float while the scale is given a double;
    // the same holds for SetMax.
    void SetMin(float v) { m_fMin = v; Inner(LINEPICK_MIN, double(v)); SetModifiedFlag(); }
    float GetMax() const { return m_fMax; }
    void SetMax(float v) { m_fMax = v; Inner(LINEPICK_MAX, double(v)); SetModifiedFlag(); }
    bool GetFix() const { return m_nFix != 0; }
    void SetFix(bool v) { Store(m_nFix, std::int32_t(v ? 1 : 0), LINEPICK_FIX); }
    QString GetFontName() const { return m_sFontName; }
    void SetFontName(const QString& v) { Store(m_sFontName, v, LINEPICK_FONT_NAME); }
    std::int32_t GetFontSize() const { return m_nFontSize; }
    void SetFontSize(std::int32_t v) { Store(m_nFontSize, v, LINEPICK_FONT_SIZE); }
    std::int32_t GetMark() const { return m_nMark; }
    void SetMark(std::int32_t v) { Store(m_nMark, v, LINEPICK_MARK); }
    std::int32_t GetLine() const { return m_nLine; }
    void SetLine(std::int32_t v) { Store(m_nLine, v, LINEPICK_LINE); }
    bool GetPoint() const { return m_nPoint != 0; }
    void SetPoint(bool v) { Store(m_nPoint, std::int32_t(v ? 1 : 0), LINEPICK_POINT); }
    QString GetUnit() const { return m_sUnit; }
    void SetUnit(const QString& v) { Store(m_sUnit, v, LINEPICK_UNIT); }
    std::int32_t GetFonColor() const { return std::int32_t(m_crFonColor); }
    void SetFonColor(std::int32_t v) { Store(m_crFonColor, v, LINEPICK_BACK_COLOR); }
    std::int32_t GetColor() const { return std::int32_t(m_crColor); }
    void SetColor(std::int32_t v) { Store(m_crColor, v, LINEPICK_COLOR); }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    // True only while both the pointer and its window exist, so a scale whose window has been
    // destroyed is no longer written to.
    bool HasInner() const { return m_pInnerWnd && IsWindow(m_pInnerWnd->hwnd()); }
    template <class T>
    void Inner(DISPID id, T value) {
        if (HasInner()) putProperty(m_pInnerWnd.get(), id, value);
    }
    template <class T>
    void Store(T& member, const T& value, DISPID id) {
        // The member is written before the push and whether or not a scale exists, so the value is
        // kept for a later PushAll.
        member = value;
        Inner(id, value);
        SetModifiedFlag();
    }
    void PushAll();
    void OnInnerPick(double value);

    // The zeros last until a state is exchanged; the defaults in use, such as a maximum of 9 and
    // 10 main divisions, stand in ExchangeOwnProperties. m_nScaleKind has no property: it comes
    // from the saved state and only PushAll passes it on.
    std::int32_t m_nStatus = 0, m_nFix = 0, m_nScaleKind = 0;
    float m_fValue = 0, m_fMax = 0, m_fMin = 0;
    std::int32_t m_nMark = 0, m_nLine = 0, m_nPoint = 0, m_nFontSize = 0;
    QString m_sUnit, m_sFontName;
    std::int32_t m_crFonColor = 0, m_crColor = 0;
};

// A scale that cannot be created is no failure of the component; it still returns 0. Only a failed
// base creation gives -1.
int CKuvLineSelectorCtrl::OnCreateComponent() {
    const QString name = QStringLiteral("Селектор №2");
    if (OnCreate(name) == -1) return -1;
    SetIndexedCaption(name);
    ApplyStandardSize(115, 45, 110, 110, true);
    AddContact(1, QStringLiteral("Число (Yn)"), QStringLiteral("Выходное значение селектора"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // Set before the first PushAll, which would otherwise hand the scale an empty unit.
    m_sUnit = Translate(QStringLiteral("сек"));
    CreateInnerControl(QString::fromUtf16(LINEPICK_CLSID), false, QString());
    if (HasInner()) {
        // Hidden in the design view, the scale still receives its settings through the PushAll
        // that follows.
        if (m_bOperateView != 1) ShowWindow(m_pInnerWnd->hwnd(), SW_HIDE);
        PushAll();
    }
    return 0;
}

void CKuvLineSelectorCtrl::OnClose() {
    if (m_pInnerWnd) {
        // The event connection is cut first, so that the scale cannot report to this component
        // while it is being destroyed. Then the window goes, then the pointer that leads to it,
        // and the base class closes last.
        m_pInnerWnd->Advise(nullptr, 0);
        if (IsWindow(m_pInnerWnd->hwnd())) DestroyWindow(m_pInnerWnd->hwnd());
        m_pInnerWnd.reset();
    }
    CKuvBasicOle::OnClose();
}

void CKuvLineSelectorCtrl::PushAll() {
    // The limits go before the value. Limits and value are widened to double, the type their
    // setters use as well. Each put tests for the scale itself, so the sequence does nothing
    // without one.
    Inner(LINEPICK_STATUS, m_nStatus);
    Inner(LINEPICK_FIX, m_nFix);
    Inner(LINEPICK_MAX, double(m_fMax));
    Inner(LINEPICK_MIN, double(m_fMin));
    Inner(LINEPICK_VALUE, double(m_fValue));
    Inner(LINEPICK_SCALE_KIND, m_nScaleKind);
    Inner(LINEPICK_MARK, m_nMark);
    Inner(LINEPICK_LINE, m_nLine);
    Inner(LINEPICK_POINT, m_nPoint);
    Inner(LINEPICK_UNIT, m_sUnit);
    Inner(LINEPICK_BACK_COLOR, m_crFonColor);
    Inner(LINEPICK_COLOR, m_crColor);
    Inner(LINEPICK_FONT_NAME, m_sFontName);
    Inner(LINEPICK_FONT_SIZE, m_nFontSize);
}

void CKuvLineSelectorCtrl::ExchangeOwnProperties(PropExchange& px) {
    // A state below this version leaves the members as they are; PushAll after the block still
    // runs. It runs when saving too, where it only repeats the values the scale was already given.
    if (versionsReach(0x10000)) {
        // The names identify the values in the saved state and must stay as they are for older
        // states to load. The third argument is the default, which differs from the member's
        // initial zero in most cases.
        px.exchange(QStringLiteral("Состояние"), m_nStatus, std::optional<std::int32_t>(1));
        px.exchange(QStringLiteral("Фиксация"), m_nFix, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Текущее значение"), m_fValue, std::optional<float>(1));
        px.exchange(QStringLiteral("Максимальное значение"), m_fMax, std::optional<float>(9));
        px.exchange(QStringLiteral("Минимальное значение"), m_fMin, std::optional<float>(0));
        px.exchange(QStringLiteral("Вид шкалы"), m_nScaleKind, std::optional<std::int32_t>(1));
        px.exchange(QStringLiteral("Количество основных делений шкалы"), m_nMark, std::optional<std::int32_t>(10));
        px.exchange(QStringLiteral("Количество промежуточных делений между основными"), m_nLine,
                    std::optional<std::int32_t>(5));
        px.exchange(QStringLiteral("Цвет фона"), m_crFonColor, std::optional<std::int32_t>(std::int32_t(GetSysColor(COLOR_BTNFACE))));
        // All three colour parts are equal, so this is a light grey in whichever order they are
        // read.
        px.exchange(QStringLiteral("Цвет"), m_crColor, std::optional<std::int32_t>(0xCCCCCC));
        px.exchange(QStringLiteral("Шрифт"), m_sFontName, std::optional<QString>(QStringLiteral("Arial")));
        px.exchange(QStringLiteral("Размер шрифта"), m_nFontSize, std::optional<std::int32_t>(14));
        px.exchange(QStringLiteral("Малые метки"), m_nPoint, std::optional<std::int32_t>(0));
    }
    // A state loaded into a live component reaches the scale as well.
    PushAll();
}

void CKuvLineSelectorCtrl::SetValue(float v) {
    // Unlike a pick on the scale, this goes out on contact 2, the property-manager contact added
    // after contact 1.
    m_fValue = v;
    Inner(LINEPICK_VALUE, double(v));
    // The parameter is an integer, so the float travels as its bit pattern, marked by
    // VT_KUV_FLOAT: 1.0 is sent as 0x3F800000. A receiver must turn the bits back and not convert
    // the number.
    SendRefreshData(2, m_sHelpString, floatBits(m_fValue), VT_KUV_FLOAT);
    SetModifiedFlag();
}

LRESULT CKuvLineSelectorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // The scale can be used only while the page runs. m_bRunning is read after the base class has
    // handled the mode change. Status is a separate setting that the scale receives as a property.
    if (HasInner()) EnableWindow(m_pInnerWnd->hwnd(), m_bRunning);
    return 0;
}

void CKuvLineSelectorCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // Shared by all instances and built at the first event. The source number 1001 is that of the
    // hosted scale, so events from any other source find no handler here.
    static const EventSinkMap<CKuvLineSelectorCtrl> sinks = {
        onEvent<&CKuvLineSelectorCtrl::OnInnerPick>(LINEPICK_EVENT_PICK, 1001),
    };
    sinks.dispatch(this, sourceId, id, params);
}

void CKuvLineSelectorCtrl::OnInnerPick(double value) {
    // The scale reports a double and the component keeps a float, so digits beyond float precision
    // are lost. The value is not written back, as the scale already shows it.
    m_fValue = float(value);
    SendRefreshData(1, m_sHelpString, floatBits(m_fValue), VT_KUV_FLOAT);
}

LRESULT CKuvLineSelectorCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // The message is finished here in both views and does not reach the base class; the painter is
    // requested before the view is tested.
    if (msg == WM_PAINT) {
        // The page colour around the inner control (the design view draws nothing).
        if (QPainter* p = paintPainter(); p && m_bOperateView == 1) {
            QRect r;
            GetClientRect(hwnd(), &r);
            // Widened by one pixel on each side so that the fill reaches every edge of the client
            // area.
            p->fillRect(r.adjusted(-1, -1, 1, 1), backColor());
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// The design view's page picture shows nothing of the component.
void CKuvLineSelectorCtrl::DrawInBuffer(Address) {}

const DispatchTable& CKuvLineSelectorCtrl::staticDispatchTable() {
    using C = CKuvLineSelectorCtrl;
    // Built once and chained to the base class's table. Puts through these entries reach the scale
    // at once when it exists, by way of Store or the setters written out in the class; the numbers
    // are the component's own and are translated to the LINEPICK ones there.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvLineSelector"), {
        property<&C::GetValue, &C::SetValue>(1, "Value").help(QStringLiteral("Текущее значение")),
        property<&C::GetStatus, &C::SetStatus>(2, "Status").help(QStringLiteral("Статус")),
        property<&C::GetMin, &C::SetMin>(3, "Min").help(QStringLiteral("Минимальное значение")),
        property<&C::GetMax, &C::SetMax>(4, "Max").help(QStringLiteral("Максимальное значение")),
        property<&C::GetFix, &C::SetFix>(5, "Fix").help(QStringLiteral("Фиксация")),
        property<&C::GetFontName, &C::SetFontName>(6, "FontName").help(QStringLiteral("Шрифт")),
        property<&C::GetFontSize, &C::SetFontSize>(7, "FontSize").help(QStringLiteral("Размер шрифта")),
        property<&C::GetMark, &C::SetMark>(8, "Mark").help(QStringLiteral("Количество основных делений шкалы")),
        property<&C::GetLine, &C::SetLine>(9, "Line").help(QStringLiteral("Количество дополнительных делений шкалы")),
        property<&C::GetPoint, &C::SetPoint>(10, "Point").help(QStringLiteral("Малые метки")),
        property<&C::GetUnit, &C::SetUnit>(11, "Unit").help(QStringLiteral("Единица измерения")),
        property<&C::GetFonColor, &C::SetFonColor>(12, "FonColor").help(QStringLiteral("Цвет фона")),
        property<&C::GetColor, &C::SetColor>(13, "Color").help(QStringLiteral("Цвет")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvLineSelectorCtrl, "KuvLineSelector", "{A61D2A23-4155-453E-8A7A-F5B2426E5DAA}",
                     "{28BDE480-1B5D-48A9-B57B-E8661210D167}", "Kuv.LineSelector.1", "Селектор №2", 1, 1)
