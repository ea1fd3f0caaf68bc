// Селектор №3: an integer knob position turned by the operator on the hosted
// rotary-knob control (child 1001); every position set goes out on contact 1 as
// the position times the scale factor (a float, type 1). The component draws
// nothing itself: it hands the knob its limits, position, unit, scale factor and
// background colour, and skips every call while the knob has no window.
#include <ComponentModule.h>

#include <kuv/commctrl.h>
#include <kuv/numbers.h>
#include <kuv/window.h>

#include <QPainter>

#include <algorithm>

namespace kuv {

namespace {
// The knob's dispatch ids and its event.
enum : DISPID { KNOB_MIN = 1, KNOB_MAX, KNOB_POSITION, KNOB_UNIT, KNOB_SCALE, KNOB_BACKCOLOR };
// Event number and source number together select the handler in OnEvent.
constexpr DISPID KNOB_EVENT_VALUE = 1;
constexpr int kInnerId = 1001;
const QString kTurnknobClsid = QStringLiteral("{3F1B8C52-7E4D-4A96-B0C1-5D2E8A7F9013}");

// Limits instead of cutting off the upper bits: 40000 becomes 32767, where a plain cast would give
// -25536.
std::int16_t Saturate16(std::int32_t v) { return std::int16_t(std::clamp<std::int32_t>(v, -32768, 32767)); }
std::int16_t Saturate16(double v) {
    // Only a NaN is unequal to itself; it has no nearest end, so it becomes 0.
    if (!(v == v)) return 0;
    // The inner clamp brings the number into range before the conversion to an integer, so even an
    // infinite value gives an end of the range; the outer one guards the narrowing to 16 bits.
    return std::int16_t(std::clamp(x86Trunc(std::clamp(v, -32768.0, 32767.0)), -32768, 32767));
}
} // namespace

// The members hold the settings, and the hosted knob receives copies of them. Each setter stores
// first and then passes the value on, so the properties keep working without the knob. Turns come
// back through OnEvent to OnTurnknobValue, the one place that computes and sends the output.
class CKuvKnobCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void OnClose() override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    std::int32_t GetMin() const { return m_nMin; }
    void SetMin(std::int32_t v);
    std::int32_t GetMax() const { return m_nMax; }
    void SetMax(std::int32_t v);
    bool GetStatus() const { return m_nStatus != 0; }
    void SetStatus(bool v);
    std::int32_t GetPosition() const { return x86Trunc(m_fValue); }
    void SetPosition(std::int32_t p);
    QString GetUnitName() const { return m_sUnitName; }
    void SetUnitName(const QString& v);
    float GetScale() const { return m_fScale; }
    void SetScale(float v);
    std::int32_t GetBackColor() const { return std::int32_t(m_crBackColor); }
    void SetBackColor(std::int32_t v);

private:
    // The operator set position n on the knob (also a Position put).
    void OnTurnknobValue(std::int16_t n);
    // Checks both the pointer and the window, as the window can be destroyed while the pointer
    // still exists. The result 0 means there is no knob to talk to.
    HWND Inner() const { return m_pInnerWnd && IsWindow(m_pInnerWnd->hwnd()) ? m_pInnerWnd->hwnd() : 0; }
    template <class T>
    void PutInner(DISPID id, T value) {
        // The type of the value decides what is handed to putProperty, so the callers pass the
        // limits and the position as 16-bit numbers.
        if (Inner()) putProperty(m_pInnerWnd.get(), id, value);
    }
    // The current value as the knob's position.
    std::int16_t ValuePosition() const { return Saturate16(double(m_fValue)); }
    void WriteAll();
    void EnableInner();

    std::uint32_t m_crBackColor = GetSysColor(COLOR_BTNFACE);
    float m_fValue = 1.0f;
    // Limits are kept in 16 bits, the width in which the knob's event also reports its position.
    std::int16_t m_nMax = 10, m_nMin = 0;
    float m_fScale = 1.0f;
    std::int32_t m_nStatus = 1;
    QString m_sUnitName;
};

// A missing knob does not make creation fail: 0 is returned and the component lives on with its
// stored settings. The unit text is translated before the knob is created, so that WriteAll can
// already pass it on.
int CKuvKnobCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Селектор №3");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 45, 70, 70, true);
    AddContact(1, QStringLiteral("Число (Yn)"), QStringLiteral("Выходное значение"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    m_sUnitName = Translate(QStringLiteral("мВ"));
    CreateInnerControl(kTurnknobClsid, false, QString());
    if (Inner()) {
        // In the design view the knob exists but stays hidden, so it still receives its settings.
        if (!m_bOperateView) ShowWindow(Inner(), SW_HIDE);
        WriteAll();
    }
    return 0;
}

// Background colour, upper and lower limit, position, scale factor, unit: the knob's order.
void CKuvKnobCtrl::WriteAll() {
    // Called after creation and after loading. Each put checks the window for itself, so the whole
    // sequence has no effect without a knob.
    PutInner(KNOB_BACKCOLOR, m_crBackColor);
    PutInner(KNOB_MAX, m_nMax);
    PutInner(KNOB_MIN, m_nMin);
    PutInner(KNOB_POSITION, ValuePosition());
    PutInner(KNOB_SCALE, m_fScale);
    PutInner(KNOB_UNIT, m_sUnitName);
}

void CKuvKnobCtrl::EnableInner() {
    // Status acts on the window alone and is not part of WriteAll. A loaded Status therefore takes
    // effect at the next OnRunMode or SetStatus.
    if (Inner()) EnableWindow(Inner(), m_nStatus != 0);
}

void CKuvKnobCtrl::OnClose() {
    if (m_pInnerWnd) {
        // The window goes before the pointer, because Inner() reaches the handle through that
        // pointer. The base class closes last.
        if (Inner()) DestroyWindow(Inner());
        m_pInnerWnd.reset();
    }
    CKuvBasicOle::OnClose();
}

LRESULT CKuvKnobCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // Whether the knob can be used depends on Status, not on the run mode itself; the mode change
    // is only the moment at which it is applied again.
    EnableInner();
    return 0;
}

LRESULT CKuvKnobCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
        // In the design view nothing is painted. WM_PAINT ends here in both views and does not
        // reach the base class.
        if (m_bOperateView)
            if (QPainter* p = paintPainter()) {
                QRect r;
                GetClientRect(hwnd(), &r);
                // The fill goes one pixel past each side, so no edge of the client area stays
                // unpainted. The colour is the component's own, not m_crBackColor, which is meant
                // for the knob.
                p->fillRect(r.adjusted(-1, -1, 1, 1), backColor());
            }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

void CKuvKnobCtrl::ExchangeOwnProperties(PropExchange& px) {
    // For a state below this version nothing is exchanged and the members keep their values.
    if (!versionsReach(0x10000)) return;
    // The texts name the values in the saved state, so changing one would cut the link to states
    // already saved. The defaults repeat the initial values of the members and should be changed
    // together with them.
    px.exchange(QStringLiteral("Цвет фона"), m_crBackColor, std::optional<std::uint32_t>(GetSysColor(COLOR_BTNFACE)));
    px.exchange(QStringLiteral("Текущее значение"), m_fValue, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Максимальное значение"), m_nMax, std::optional<std::int16_t>(10));
    px.exchange(QStringLiteral("Минимальное значение"), m_nMin, std::optional<std::int16_t>(0));
    px.exchange(QStringLiteral("Множитель"), m_fScale, std::optional<float>(1.0f));
    px.exchange(QStringLiteral("Состояние"), m_nStatus, std::optional<std::int32_t>(1));
    // Only loading has to update the knob; when saving, it already has these values.
    if (px.isLoading() && Inner()) WriteAll();
}

// ---- properties -----------------------------------------------------------------------------------------------------

void CKuvKnobCtrl::SetMin(std::int32_t v) {
    // The limited number is what gets stored, so after a put of 100000 Min returns 32767.
    m_nMin = Saturate16(v);
    PutInner(KNOB_MIN, m_nMin);
    SetModifiedFlag();
}

void CKuvKnobCtrl::SetMax(std::int32_t v) {
    m_nMax = Saturate16(v);
    PutInner(KNOB_MAX, m_nMax);
    SetModifiedFlag();
}

void CKuvKnobCtrl::SetStatus(bool v) {
    m_nStatus = v ? 1 : 0;
    // The member is set first, as EnableInner reads it.
    EnableInner();
    SetModifiedFlag();
}

// A position beyond 16 bits is taken to the nearer end, never wrapped.
void CKuvKnobCtrl::SetPosition(std::int32_t p) {
    // A put goes through the same handler as a turn by the operator, so it is sent even when there
    // is no knob window. With a scale factor of 0.5, a put of 40000 is limited to 32767 and goes
    // out as 16383.5.
    const std::int16_t n = Saturate16(p);
    m_fValue = float(p);
    PutInner(KNOB_POSITION, n);
    OnTurnknobValue(n);
    SetModifiedFlag();
}

void CKuvKnobCtrl::SetUnitName(const QString& v) {
    m_sUnitName = v;
    PutInner(KNOB_UNIT, m_sUnitName);
    SetModifiedFlag();
}

void CKuvKnobCtrl::SetScale(float v) {
    // Nothing is sent here; the new factor enters the output with the next position.
    m_fScale = v;
    PutInner(KNOB_SCALE, m_fScale);
    SetModifiedFlag();
}

void CKuvKnobCtrl::SetBackColor(std::int32_t v) {
    // The property is signed and the member unsigned; the casts keep the bits, so a colour reads
    // back as it was put.
    m_crBackColor = std::uint32_t(v);
    PutInner(KNOB_BACKCOLOR, m_crBackColor);
    SetModifiedFlag();
}

// ---- the knob's event -----------------------------------------------------------------------------------------------

void CKuvKnobCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // One map serves all instances, as it holds only the handler and its two numbers; the instance
    // is passed in at each dispatch.
    static const EventSinkMap<CKuvKnobCtrl> sinks = {
        onEvent<&CKuvKnobCtrl::OnTurnknobValue>(KNOB_EVENT_VALUE, kInnerId),
    };
    sinks.dispatch(this, sourceId, id, params);
}

void CKuvKnobCtrl::OnTurnknobValue(std::int16_t n) {
    // Position 7 with a scale factor of 0.5 gives 3.5. The product is stored before it is sent, so
    // a receiver asking back finds the new value.
    m_fValue = float(n) * m_fScale;
    SendFloat(1, m_fValue);
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvKnobCtrl::staticDispatchTable() {
    using C = CKuvKnobCtrl;
    // The numbers 1 to 7 are separate from the knob's own dispatch numbers at the top, where for
    // instance 3 is the position and not Status.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvKnob"), {
        property<&C::GetMin, &C::SetMin>(1, QStringLiteral("Min")).help(QStringLiteral("Минимальное значение селектора")),
        property<&C::GetMax, &C::SetMax>(2, QStringLiteral("Max")).help(QStringLiteral("Максимальное значение селектора")),
        property<&C::GetStatus, &C::SetStatus>(3, QStringLiteral("Status")).help(QStringLiteral("Состояние работы селектора")),
        property<&C::GetPosition, &C::SetPosition>(4, QStringLiteral("Position")).help(QStringLiteral("Текущее значение селектора")),
        property<&C::GetUnitName, &C::SetUnitName>(5, QStringLiteral("UnitName")).help(QStringLiteral("Единица измерения")),
        property<&C::GetScale, &C::SetScale>(6, QStringLiteral("Scale")).help(QStringLiteral("Множитель значений")),
        property<&C::GetBackColor, &C::SetBackColor>(7, QStringLiteral("FonColor"))
            .libname(QStringLiteral("BackColor")).help(QStringLiteral("Цвет фона")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvKnobCtrl, "KuvKnob", "{B7967111-ED8E-4541-B956-0E56BEB5FC1F}",
                     "{3C467753-4A56-48BE-909B-8313FA6CE3FF}", "Kuv.Knob.1", "Селектор №3", 1, 1)
