// Селектор №1: the operator sets a number on the digit display Dialface that the
// component hosts (inner control 1001, operator view only). Every change made by
// the operator, by Increment or (while the project runs) by Value goes out on
// contact 1 as a float. Without Dialface the properties only store their values.
#include <ComponentModule.h>
#include <DialfaceInterface.h>

#include <kuv/commctrl.h>
#include <kuv/oletime.h>
#include <kuv/window.h>

#include <QPainter>

#include <algorithm>

namespace kuv {

using namespace dialface;

// The members hold the settings and the display is only a view of them. Setters store first and
// then pass the value on through Inner(), while the display's own changes come back through
// OnEvent to OnInnerChange.
class CKuvSelectorCtrl final : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // Shown on the display while the state is 0. The configured colours stay in m_crFonColor and
    // m_crColor and return with the next non-zero state.
    static constexpr std::uint32_t kGreyBack = 0xD2D2D2, kGreyText = 0x646464;

    int OnCreateComponent() override;
    void OnClose() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnGetContacts(WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void DrawInBuffer(Address image) override;
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) override;

    float GetMin() const { return m_fMin; }
    void SetMin(float v);
    float GetMax() const { return m_fMax; }
    void SetMax(float v);
    std::int32_t GetNumCount() const { return m_nNumCount; }
    void SetNumCount(std::int32_t v);
    std::int32_t GetNumDivCount() const { return m_nNumDivCount; }
    void SetNumDivCount(std::int32_t v);
    float GetValue() const { return m_fValue; }
    void SetValue(float v);
    void Increment(float delta);
    std::int32_t GetColor() const { return std::int32_t(m_crColor); }
    void SetColor(std::int32_t v);
    std::int32_t GetFonColor() const { return std::int32_t(m_crFonColor); }
    void SetFonColor(std::int32_t v);
    std::int32_t GetStatus() const { return m_nState; }
    // Status and Activate share m_nState. Status keeps any number, whereas Activate writes only 1
    // or 0, so setting Activate to true turns a status of 5 into 1.
    void SetStatus(std::int32_t v) { SetWorkingState(v); }
    bool GetActivate() const { return m_nState != 0; }
    void SetActivate(bool v) { SetWorkingState(v ? 1 : 0); }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    void SetWorkingState(std::int32_t state);
    void SendValue();
    // The window can be gone while the pointer is still held, so both are tested.
    bool HasInner() const { return m_pInnerWnd && IsWindow(m_pInnerWnd->hwnd()); }
    template <class T>
    void Inner(DISPID id, T value) {
        // The one gate for properties sent to the display. Without the operator view or the
        // display it does nothing, which lets setters and loading call it at any time.
        if (m_bOperateView == 1 && HasInner()) putProperty(m_pInnerWnd.get(), id, value);
    }
    void InnerDigits() { Inner(DIALFACE_DIGITS, DigitTotal()); }
    // Digits before plus after the point, held within 16 bits.
    std::int16_t DigitTotal() const {
        // Added in 64 bits because two 32-bit counts can overflow: 2147483647 + 1 stays a correct
        // sum here and is then held to 32767.
        const std::int64_t sum = std::int64_t(m_nNumCount) + m_nNumDivCount;
        return std::int16_t(std::clamp<std::int64_t>(sum, INT16_MIN, INT16_MAX));
    }
    void PushAll();
    void FillInner();
    void OnInnerChange(double value);
    void OnInnerMouseMove(std::int16_t button, std::int16_t shift, std::int32_t x, std::int32_t y);

    // The zeros are only placeholders until ExchangeOwnProperties supplies the stored values or
    // their defaults.
    std::uint32_t m_crFonColor = 0, m_crColor = 0;
    std::int32_t m_nNumDivCount = 0, m_nNumCount = 0, m_nState = 0;
    float m_fMax = 0, m_fMin = 0, m_fValue = 0;
    HWND m_hTip = 0;
};

int CKuvSelectorCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Селектор")) == -1) return -1;
    SetQueOnRun(1);
    SetIndexedCaption(QStringLiteral("Селектор №1"));
    ApplyStandardSize(115, 45, 100, 40, true);
    AddContact(1, QStringLiteral("Число (Yn)"), QStringLiteral("Выходное значение"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    // The order matters: the display has to exist before FillInner can size it and PushAll can
    // hand it the properties, which may have been loaded before there was a window.
    if (m_bOperateView == 1) {
        // The tooltip belongs to the component's window and goes with it.
        m_hTip = CreateWindowEx(0, QStringLiteral("tooltips_class32"), QString(), WS_POPUP, QRect(), hwnd(), 0);
        // Its events are expected under the id 1001, which the sink table in OnEvent names.
        CreateInnerControl(QString::fromUtf16(DIALFACE_CLSID), false, QString());
        FillInner();
        PushAll();
        if (m_hTip) SendMessage(m_hTip, TTM_ACTIVATE, 1, 0);
    }
    return 0;
}

void CKuvSelectorCtrl::OnClose() {
    if (m_pInnerWnd) {
        // The event sink is taken off first, so that the display raises no events into a component
        // that is closing. Then its window goes, and the holder last, since the window handle is
        // read from it.
        m_pInnerWnd->Advise(nullptr, 0);
        if (IsWindow(m_pInnerWnd->hwnd())) DestroyWindow(m_pInnerWnd->hwnd());
        m_pInnerWnd.reset();
    }
    if (m_hTip && IsWindow(m_hTip)) DestroyWindow(m_hTip);
    m_hTip = 0;
    CKuvBasicOle::OnClose();
}

// The inner control covers the whole component.
void CKuvSelectorCtrl::FillInner() {
    // Also covers the case that the display could not be created.
    if (!HasInner()) return;
    QRect r;
    GetClientRect(hwnd(), &r);
    MoveWindow(m_pInnerWnd->hwnd(), 0, 0, r.width(), r.height(), true);
}

// Brings a new display up to date with all the members. The value goes last, when the limits and
// digit counts it is shown with are already set.
void CKuvSelectorCtrl::PushAll() {
    Inner(DIALFACE_BACKCOLOR, m_crFonColor);
    Inner(DIALFACE_FORECOLOR, m_crColor);
    // The display takes a 16-bit count; clamping prevents a large number from wrapping into a
    // negative one.
    Inner(DIALFACE_DECIMALS, std::int16_t(std::clamp<std::int32_t>(m_nNumDivCount, INT16_MIN, INT16_MAX)));
    Inner(DIALFACE_MAX, m_fMax);
    Inner(DIALFACE_MIN, m_fMin);
    InnerDigits();
    Inner(DIALFACE_VALUE, m_fValue);
}

void CKuvSelectorCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The second arguments of optional are the values of a new component: active, 5 digits before
    // and 2 after the point, the range 0 to 1000 and the value 1.
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Состояние"), m_nState, std::optional<std::int32_t>(1));
        px.exchange(QStringLiteral("Цвет Фона"), m_crFonColor, std::optional<std::uint32_t>(0));
        px.exchange(QStringLiteral("Цвет текста"), m_crColor, std::optional<std::uint32_t>(0x8000));
        px.exchange(QStringLiteral("Точность"), m_nNumDivCount, std::optional<std::int32_t>(2));
        px.exchange(QStringLiteral("Верхний предел"), m_fMax, std::optional<float>(1000));
        px.exchange(QStringLiteral("Нижний предел"), m_fMin, std::optional<float>(0));
        px.exchange(QStringLiteral("Количество знаков до запятой"), m_nNumCount, std::optional<std::int32_t>(5));
        px.exchange(QStringLiteral("Текущее значение"), m_fValue, std::optional<float>(1));
    }
    // Runs whether or not anything was exchanged; before the display exists it has no effect, and
    // OnCreateComponent repeats it.
    PushAll();
}

// ---- value out -------------------------------------------------------------------------------------

void CKuvSelectorCtrl::SendValue() {
    // The contact's record and the message carry the same number. The message takes the float's
    // raw bits in an integer parameter, and VT_KUV_FLOAT tells the receiver to read them as a
    // float.
    StoreContactValue(0, m_fValue, m_sHelpString);
    SendRefreshData(1, m_sHelpString, floatBits(m_fValue), VT_KUV_FLOAT);
}

// ---- properties ------------------------------------------------------------------------------------

void CKuvSelectorCtrl::SetMin(float v) {
    m_fMin = v;
    Inner(DIALFACE_MIN, m_fMin);
    // A limit moved past the value takes the value along: with a value of 5, a minimum of 10 leads
    // to SetValue(10), which also sends it while the project runs. The display gets the limit
    // before the value.
    if (m_fMin > m_fValue) SetValue(m_fMin);
    SetModifiedFlag();
}

void CKuvSelectorCtrl::SetMax(float v) {
    m_fMax = v;
    Inner(DIALFACE_MAX, m_fMax);
    // The mirror case of SetMin: with a value of 50, a maximum of 20 sets the value to 20. An
    // equal limit changes nothing.
    if (m_fMax < m_fValue) SetValue(m_fMax);
    SetModifiedFlag();
}

void CKuvSelectorCtrl::SetNumCount(std::int32_t v) {
    m_nNumCount = v;
    // The display wants the total count, not the digits before the point: 5 and 2 go out as 7.
    InnerDigits();
    SetModifiedFlag();
}

void CKuvSelectorCtrl::SetNumDivCount(std::int32_t v) {
    m_nNumDivCount = v;
    // The total includes the decimals, so a change of this count has to update both properties of
    // the display.
    InnerDigits();
    Inner(DIALFACE_DECIMALS, std::int16_t(std::clamp<std::int32_t>(m_nNumDivCount, INT16_MIN, INT16_MAX)));
    SetModifiedFlag();
}

void CKuvSelectorCtrl::SetValue(float v) {
    // The value is stored as given. The limits act on it only in SetMin and SetMax, so callers
    // have to pass a number within them.
    m_fValue = v;
    // Keeps the contact's record current even while the project stands still and nothing is sent.
    StoreContactValue(0, m_fValue, m_sHelpString);
    if (m_bRunning) SendValue();
    Inner(DIALFACE_VALUE, m_fValue);
    SetModifiedFlag();
}

void CKuvSelectorCtrl::Increment(float delta) {
    // Differs from SetValue in two ways: it sends without asking whether the project runs, and it
    // does not mark the project as modified. The delta may be negative: 1 and -0.25 give 0.75.
    m_fValue += delta;
    SendValue();
    Inner(DIALFACE_VALUE, m_fValue);
}

void CKuvSelectorCtrl::SetColor(std::int32_t v) {
    m_crColor = std::uint32_t(v);
    Inner(DIALFACE_FORECOLOR, m_crColor);
    SetModifiedFlag();
}

void CKuvSelectorCtrl::SetFonColor(std::int32_t v) {
    m_crFonColor = std::uint32_t(v);
    Inner(DIALFACE_BACKCOLOR, m_crFonColor);
    SetModifiedFlag();
}

void CKuvSelectorCtrl::SetWorkingState(std::int32_t state) {
    m_nState = state;
    if (m_bOperateView == 1) {
        // While the project stands still only the colours change here; OnRunMode sets the window's
        // enabled state from m_nState at the next start.
        if (m_bRunning && HasInner()) EnableWindow(m_pInnerWnd->hwnd(), m_nState != 0);
        // The grey goes only to the display and not into the members, so GetColor and GetFonColor
        // still return the configured colours.
        Inner(DIALFACE_BACKCOLOR, m_nState != 0 ? m_crFonColor : kGreyBack);
        Inner(DIALFACE_FORECOLOR, m_nState != 0 ? m_crColor : kGreyText);
    }
    SetModifiedFlag();
}

// ---- window and events -----------------------------------------------------------------------------

void CKuvSelectorCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (HasInner()) {
        MoveWindow(m_pInnerWnd->hwnd(), 0, 0, cx, cy, true);
        InvalidateRect(m_pInnerWnd->hwnd(), nullptr, false);
    }
}

LRESULT CKuvSelectorCtrl::OnGetContacts(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnGetContacts(w, l);
    if (HasInner()) {
        FillInner();
        InvalidateRect(m_pInnerWnd->hwnd(), nullptr, false);
    }
    // The base class's result is not passed on; the answer is 0 in every case.
    return 0;
}

LRESULT CKuvSelectorCtrl::OnRunMode(WPARAM w, LPARAM l) {
    // Called first, because the code below reads m_bRunning for the new mode.
    CKuvBasicOle::OnRunMode(w, l);
    // Applied on every change of mode, so a state set while the project stood still takes effect
    // here.
    if (HasInner()) EnableWindow(m_pInnerWnd->hwnd(), m_nState != 0);
    if (m_bOperateView == 1 && m_bRunning) {
        SetCompSize(m_nWidth, m_nHeight);
        if (m_hTip && HasInner()) {
            TOOLINFOW ti;
            // With this flag uId is a window handle and the tool is that whole window, so no
            // rectangle is needed and resizing the display requires no update.
            ti.uFlags = TTF_IDISHWND;
            ti.hwnd = hwnd();
            ti.uId = UINT_PTR(m_pInnerWnd->hwnd());
            ti.lpszText = m_sToolTip;
            // A later run finds the tool there and gives it the current text.
            if (!SendMessage(m_hTip, TTM_ADDTOOLW, 0, LPARAM(&ti))) SendMessage(m_hTip, TTM_UPDATETIPTEXTW, 0, LPARAM(&ti));
        }
    }
    return 0;
}

void CKuvSelectorCtrl::OnEvent(std::int32_t sourceId, DISPID id, DispParams& params) {
    // One table serves all instances, which is why dispatch receives this. Events with another id
    // or source match no entry.
    static const EventSinkMap<CKuvSelectorCtrl> sinks = {
        onEvent<&CKuvSelectorCtrl::OnInnerChange>(DIALFACE_EVENT_CHANGE, 1001),
        onEvent<&CKuvSelectorCtrl::OnInnerMouseMove>(DIALFACE_EVENT_MOUSEMOVE, 1001),
    };
    sinks.dispatch(this, sourceId, id, params);
}

void CKuvSelectorCtrl::OnInnerChange(double value) {
    // The display reports a double; it is narrowed to the float that is stored and sent. The value
    // is not written back with Inner(), since the display already shows it and a write could raise
    // another change.
    m_fValue = float(value);
    SendValue();
}

void CKuvSelectorCtrl::OnInnerMouseMove(std::int16_t, std::int16_t, std::int32_t x, std::int32_t y) {
    // The mouse messages go to the display's window, so the tooltip has to be told of them to know
    // when to appear. Without either window there is nothing to relay.
    if (!m_hTip || !HasInner()) return;
    // The point travels in lParam, where the tooltip reads it.
    Msg relayed{m_pInnerWnd->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y), tickCount()};
    // The local message may be passed by address because SendMessage returns only after the
    // tooltip has handled it.
    SendMessage(m_hTip, TTM_RELAYEVENT, 0, LPARAM(&relayed));
}

LRESULT CKuvSelectorCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Ends here in both views, so the base class never gets WM_PAINT.
    if (msg == WM_PAINT) {
        // The page colour under the inner control (the design view draws nothing).
        if (QPainter* p = paintPainter(); p && m_bOperateView == 1) {
            QRect r;
            GetClientRect(hwnd(), &r);
            // Grown by a pixel on each side so that the edges are covered too: a 100 x 40 area is
            // filled as 102 x 42 from -1, -1.
            p->fillRect(r.adjusted(-1, -1, 1, 1), backColor());
        }
        return 0;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// The design view's page picture shows nothing of the component.
void CKuvSelectorCtrl::DrawInBuffer(Address) {}

// ---- dispatch ---------------------------------------------------------------------------------------

const DispatchTable& CKuvSelectorCtrl::staticDispatchTable() {
    using C = CKuvSelectorCtrl;
    // Ids 9 and 10 lead to the same m_nState, as a number and as a yes/no value. Increment is the
    // only method; the rest are properties.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvSelector"), {
        property<&C::GetMin, &C::SetMin>(1, "Min").help(QStringLiteral("Минимальное значение")),
        property<&C::GetMax, &C::SetMax>(2, "Max").help(QStringLiteral("Максимальное значение")),
        property<&C::GetNumCount, &C::SetNumCount>(3, "NumCount")
            .help(QStringLiteral("Количество отображаемых целых знаков")),
        property<&C::GetNumDivCount, &C::SetNumDivCount>(4, "NumDivCount")
            .help(QStringLiteral("Количество отображаемых десятичных знаков после запятой")),
        property<&C::GetValue, &C::SetValue>(5, "Value").help(QStringLiteral("Текущее значение")),
        method<&C::Increment>(6, "Increment").params({"Value"}).help(QStringLiteral("Инкремент")),
        property<&C::GetColor, &C::SetColor>(7, "Color").help(QStringLiteral("Цвет текста")),
        property<&C::GetFonColor, &C::SetFonColor>(8, "FonColor").help(QStringLiteral("Цвет фона")),
        property<&C::GetStatus, &C::SetStatus>(9, "Status").help(QStringLiteral("Статус")),
        property<&C::GetActivate, &C::SetActivate>(10, "Activate").help(QStringLiteral("Состояние работы")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvSelectorCtrl, "KuvSelector", "{21ED7757-066B-4768-92A7-99E9640005C9}",
                     "{0F0A83EA-7EB7-4317-9AD9-BC84275D1B7C}", "Kuv.Selector.1", "Селектор №1", 1, 1)
