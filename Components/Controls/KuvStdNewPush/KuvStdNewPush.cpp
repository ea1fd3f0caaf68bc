// Кнопка без фиксации: a momentary button of the operator view. A release over it
// (or `press`) sends 1 and at once 0 on contact 1; it lights up under the pointer,
// optionally fading in on the animation timer, and shows a darker face while held.
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <PushButtonBase.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QPainter>

namespace kuv {

// Turns mouse messages and program calls into a short pulse on contact 1. windowProc keeps the
// inherited m_bHover and m_bPressed, and DrawControl picks one of three faces from them, so a
// handler that changes either flag repaints, directly or by starting the fade. A release inside
// ends in Click, a program call in Press; both switch the status on, send 1, switch it off and
// send 0, in that order. Enable gates the clicks and the change in SetStatus, but not the sending.
// The hover and pressed colours derive from m_crButton and must be recomputed whenever it changes.
class CKuvStdNewPushCtrl final : public CKuvPushButtonBase {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr unsigned kFadeStepMs = 15;
    // The fade ends at the same 60 that DeriveColours uses for m_crHover; change both together, or
    // the lit face will differ with animation on and off.
    static constexpr int kFadeFrom = 95, kFadeTo = 60;   // percent toward white

    CKuvStdNewPushCtrl() {
        m_crAnimated = 0xD2D2D2;
        DeriveColours();
    }

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void Press();
    bool GetStatus() const { return m_nStatus != 0; }
    void SetStatus(bool v);
    std::int16_t GetTextSize() const { return m_nTextSize; }
    void SetTextSize(std::int16_t v) { SetStoreOnly(m_nTextSize, v); }
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v) { SetStoreOnly(m_sTextStyle, v); }
    bool GetEnable() const { return m_nEnable != 0; }
    void SetEnable(bool v);
    QString GetOnCaption() const { return m_sOnCaption; }
    void SetOnCaption(const QString& v) { SetStore(m_sOnCaption, v); }
    std::int32_t GetBtnColor() const { return std::int32_t(m_crButton); }
    void SetBtnColor(std::int32_t v);
    bool GetAnimationEnabled() const { return m_nAnimation != 0; }
    void SetAnimationEnabled(bool v);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::uint32_t FadeBase() const override { return m_crButton; }

private:
    bool Enabled() const { return m_nEnable != 0; }
    void DeriveColours();
    // Takes the value as given and does not test Enable; callers send the 1 and the 0 as a pair.
    void SendPulseValue(std::int32_t v) { SendRefreshData(1, m_sHelpString, v, VT_KUV_LONG); }
    void Click();

    std::int16_t m_nStatus = 0;                // -1 or 1 while the pulse is on
    std::uint32_t m_crEnabledFace = 0xD2D2D2;  // lower gradient colour of the released face
    QString m_sOnCaption, m_sDefaultText;
    std::int16_t m_nTextSize = 12;
    QString m_sTextStyle = QStringLiteral("FontStyleRegular");
    // Flags in the OLE style, -1 for true and 0 for false. Tests compare with 0, so a 1 would
    // count as true as well.
    std::int16_t m_nEnable = -1;
    std::uint32_t m_crButton = 0x00E1D646;
    // Derived from m_crButton by DeriveColours, never set on their own. m_crPressedFill also
    // outlines the face that is lit but not pressed.
    std::uint32_t m_crHover = 0, m_crPressedFill = 0, m_crPressedFrame = 0;
    std::int16_t m_nAnimation = -1;
};

int CKuvStdNewPushCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Кнопка без фиксации");
    if (OnCreate(title) == -1) return -1;
    SetQueOnRun(1);
    SetModifiedFlag();
    TrackHover();
    SetIndexedCaption(title);
    ApplyStandardSize(115, 45, 100, 30, true);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("На выходе управляющий сигнал"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    // Id 3 must match the string listed in the module definition at the end of the file.
    m_sDefaultText = LoadTranslatedString(3);
    m_sOnCaption = m_sDefaultText;
    return 0;
}

void CKuvStdNewPushCtrl::ExchangeOwnProperties(PropExchange& px) {
    // With versions below 0x10001 nothing is exchanged and the fields keep the values they have.
    if (!versionsReach(0x10001)) return;
    // Locals stand in for fields of another type (unsigned, 16-bit, -1/0 flag) and are copied back
    // afterwards, so a value read by the exchange reaches the field. The size is narrowed to 16
    // bits, and Enable comes back as exactly -1 or 0. None of these feeds DeriveColours, so no
    // recomputing is needed here.
    std::int32_t face = std::int32_t(m_crEnabledFace), size = m_nTextSize;
    bool enable = m_nEnable != 0;
    px.exchange(QStringLiteral("Цвет Фона во включенном состоянии"), face, std::optional<std::int32_t>(0xD2D2D2));
    px.exchange(QStringLiteral("Размер шрифта"), size, std::optional<std::int32_t>(12));
    px.exchange(QStringLiteral("Стиль текста"), m_sTextStyle,
                std::optional<QString>(QStringLiteral("FontStyleRegular")));
    px.exchange(QStringLiteral("Доступность"), enable, std::optional<bool>(true));
    m_crEnabledFace = std::uint32_t(face);
    m_nTextSize = std::int16_t(size);
    m_nEnable = enable ? -1 : 0;
}

// Must run after each change of m_crButton and before the repaint, since DrawControl reads only
// the stored results.
void CKuvStdNewPushCtrl::DeriveColours() {
    m_crHover = LightenColor(m_crButton, 60);
    m_crPressedFill = DarkenColor(m_crButton, 40);
    m_crPressedFrame = DarkenColor(m_crButton, 60);
}

// ---- state and output ---------------------------------------------------------------------------------------------

void CKuvStdNewPushCtrl::SetStatus(bool v) {
    // A disabled button keeps its old status, and an unchanged one is not repainted. The
    // comparison is by truth, so a status of 1 counts as already on and is not turned into -1.
    if (Enabled() && (m_nStatus != 0) != v) {
        m_nStatus = v ? -1 : 0;
        Repaint();
    }
    // Runs even when nothing changed, and stores the field itself: -1 after a normal switch-on, 1
    // after a setStatus command, while the pulse that is sent carries 1. The test covers calls
    // made before a contact has been added.
    if (!m_contacts.empty()) StoreContactLong(0, m_nStatus, m_sHelpString);
    SetModifiedFlag();
}

// Sends regardless of Enable: a disabled button still pulses when told to by program.
void CKuvStdNewPushCtrl::Press() {
    // The status changes before each value goes out, so a receiver that reads Status while
    // handling the 1 finds it on, and off while handling the 0. On a disabled button the status
    // stays as it was, yet 1 and 0 are still sent.
    SetStatus(true);
    if (hwnd()) SetFocus(hwnd());
    SendPulseValue(1);
    SetStatus(false);
    SendPulseValue(0);
}

void CKuvStdNewPushCtrl::Click() {
    SetStatus(true);
    if (hwnd()) SetFocus(hwnd());
    SendPulseValue(1);
    // Cleared only after the 1 has gone out, so the button is drawn held until then, and before
    // SetStatus, whose repaint should already show the released face.
    m_bPressed = false;
    SetStatus(false);
    SendPulseValue(0);
    // SetStatus repaints only on a change. If the status was already off by then, for example
    // reset through setStatus while the 1 was handled, this call is what brings the released face
    // back.
    Repaint();
}

void CKuvStdNewPushCtrl::SetEnable(bool v) {
    if ((m_nEnable != 0) != v) {
        m_nEnable = v ? -1 : 0;
        // Dropping the hover makes the next mouse move count as a fresh entry: once enabled again,
        // the button lights up, with the fade if it is on, although the pointer never left.
        m_bHover = false;
        Repaint();
    }
    SetModifiedFlag();
}

void CKuvStdNewPushCtrl::SetBtnColor(std::int32_t v) {
    if (m_crButton != std::uint32_t(v)) {
        m_crButton = std::uint32_t(v);
        // Before Repaint, or the hover and pressed faces would be drawn in shades of the old
        // colour.
        DeriveColours();
        Repaint();
    }
    SetModifiedFlag();
}

void CKuvStdNewPushCtrl::SetAnimationEnabled(bool v) {
    // No repaint: the flag is read when the pointer next enters and at the next paint of the lit
    // face.
    if ((m_nAnimation != 0) != v) m_nAnimation = v ? -1 : 0;
    SetModifiedFlag();
}

std::int32_t CKuvStdNewPushCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1 && helpString == QStringLiteral("setStatus")) {
        // Writing the field first makes SetStatus see no change, so the command neither repaints
        // nor depends on Enable; SetStatus then only stores the value in the contact and marks the
        // control modified. A parameter of 5 gives status 1, not -1. The call goes on to the base
        // class in either case.
        m_nStatus = parametr != 0 ? 1 : 0;
        SetStatus(parametr != 0);
    }
    return CKuvPushButtonBase::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// ---- mouse and focus ----------------------------------------------------------------------------------------------

LRESULT CKuvStdNewPushCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_MOUSEMOVE:
        TrackHover();
        if (Enabled()) {
            SetWindowCursor(hwnd(), IDC_HAND);
            // Only the first move after entering starts the fade; without this test every move
            // would start it anew.
            if (!m_bHover) {
                m_bHover = true;
                if (m_nAnimation != 0) StartFade(kFadeFrom, kFadeTo, kFadeStepMs);
                else Repaint();
            }
        } else {
            SetWindowCursor(hwnd(), IDC_ARROW);
        }
        break;
    case WM_LBUTTONDOWN:
        if (Enabled()) {
            m_bPressed = true;
            Repaint();
            // Ends here, so the base class does not see the press of an enabled button; a disabled
            // one passes it on.
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        // A release carried off the button is no click (the leave would have ended the press).
        if (Enabled() && m_bPressed) {
            if (ReleasedInside(l)) {
                Click();
            } else {
                m_bPressed = false;
                Repaint();
            }
        }
        break;
    case WM_KILLFOCUS:
        // Losing the focus cancels a held press. The 1 goes out only on release, so the 0 sent
        // here follows no 1 from this press, and receivers must accept a 0 on its own.
        if (Enabled() && m_bPressed) {
            m_bPressed = false;
            m_bHover = false;
            SetStatus(false);
            SendPulseValue(0);
            Repaint();
        }
        break;
    case WM_MOUSELEAVE:
        // Unlike the loss of focus, leaving sends nothing. It clears the flags even when the
        // button is disabled, so no press outlives the pointer.
        m_bHover = false;
        m_bPressed = false;
        Repaint();
        break;
    default:
        break;
    }
    return CKuvPushButtonBase::windowProc(msg, w, l);
}

// ---- the face -------------------------------------------------------------------------------------------------------

void CKuvStdNewPushCtrl::DrawControl(QPainter& p, const QRect& rect) {
    // QRect::right() and bottom() name the last pixel inside, hence the +1. A 100 x 30 rect at the
    // origin gives R = W = 100 and B = H = 30, so the outer frame is 96 x 26.
    const int R = rect.right() + 1, B = rect.bottom() + 1, L = rect.left(), T = rect.top();
    const int W = R - L, H = B - T;
    std::uint32_t face = Enabled() ? m_crEnabledFace : 0xC0C0C0;
    if (m_bPressed) face = m_crButton;

    ButtonFace f;
    f.outer = QRectF(2, 2, R - 4, B - 4);
    f.innerEdge = ButtonFace::GradientEdge;
    f.gloss = Argb(0x82FFFFFF);
    // Hover is tested first: a held button without hover gets the grey outline of the released
    // face, but is filled with m_crButton.
    if (!m_bHover) {
        f.outerPen = QPen(Argb(0xFF808080), 1);
        f.inner = f.gradient = QRectF(3, 3, W - 6, H - 6);
        f.bottom = ColorFromRef(face);
        f.glossHeight = (H - 6) / 2;
    } else if (!m_bPressed) {
        f.outerPen = QPen(ColorFromRef(m_crPressedFill), 1);
        f.inner = QRectF(3, 3, W - 6, H - 6);
        f.gradient = QRectF(3, 3, W - 5, H - 5);
        // With animation the colour comes from the running fade, otherwise from the fixed hover
        // shade.
        f.bottom = ColorFromRef(m_nAnimation != 0 ? m_crAnimated : m_crHover);
        f.glossHeight = (H - 6) / 2;
    } else {
        f.outerFill = QBrush(ColorFromRef(m_crPressedFill));
        f.outerPen = QPen(ColorFromRef(m_crPressedFrame), 1);
        // Starts one pixel further in than the released face, so the thicker dark border makes the
        // button look pushed in. At 100 x 30 it is 93 x 23, and the gloss is 23 / 2 = 11 high by
        // integer division, against 12 when released.
        f.inner = QRectF(4, 4, W - 7, H - 7);
        f.gradient = QRectF(3, 3, W - 6, H - 6);
        f.bottom = ColorFromRef(face);
        f.glossHeight = (H - 7) / 2;
    }
    DrawButtonFace(p, R, B, f);
    // The caption shrinks by one while held, from 12 to 11 by default.
    DrawButtonCaption(p, R, B, m_sOnCaption, float(m_nTextSize) - (m_bPressed ? 1.0f : 0.0f), m_sTextStyle, Enabled());
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvStdNewPushCtrl::staticDispatchTable() {
    using C = CKuvStdNewPushCtrl;
    // Built once, on the first call, and chained to the base class's table. The numbers are
    // dispatch ids that clients may hold on to, so existing ones should stay and new members take
    // unused ones.
    static const DispatchTable t(&CKuvPushButtonBase::staticDispatchTable(), QStringLiteral("_DKuvPush"), {
        property<&C::GetStatus, &C::SetStatus>(2, QStringLiteral("Статус")).hidden(),
        property<&C::GetTextSize, &C::SetTextSize>(4, QStringLiteral("Размер текста надписей"))
            .libname(QStringLiteral("TextSize")).help(QStringLiteral("Размер текста")),
        property<&C::GetTextStyle, &C::SetTextStyle>(5, QStringLiteral("Стиль текста надписей"))
            .libname(QStringLiteral("TextStyle"))
            .help(QStringLiteral("Стиль текста:FontStyleRegular;FontStyleBold;FontStyleItalic;FontStyleBoldItalic;"
                                 "FontStyleUnderline;FontStyleStrikeout;")),
        property<&C::GetEnable, &C::SetEnable>(8, QStringLiteral("Доступность")).libname(QStringLiteral("Enable"))
            .help(QStringLiteral("Доступность")),
        property<&C::GetOnCaption, &C::SetOnCaption>(9, QStringLiteral("Текст во включенном состоянии"))
            .libname(QStringLiteral("OnCaption")).help(QStringLiteral("Название во включенном состоянии")),
        property<&C::GetBtnColor, &C::SetBtnColor>(10, QStringLiteral("BtnColor")).help(QStringLiteral("Цвет")),
        method<&C::Press>(11, QStringLiteral("Нажатие")).libname(QStringLiteral("press"))
            .help(QStringLiteral("Программно нажать на кнопку")),
        property<&C::GetAnimationEnabled, &C::SetAnimationEnabled>(12, QStringLiteral("Анимация"))
            .libname(QStringLiteral("AnimationEnabled")).help(QStringLiteral("Включение/Выключение анимации")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvStdNewPush"), "{37F6F89D-5E63-4470-AFB1-DA4AE4448A78}",
        kuv::componentClass<kuv::CKuvStdNewPushCtrl>("{8EE8CDF3-18AF-4446-813C-1591105A18E4}",
                                                     QStringLiteral("Kuv.StdPush.1"), QStringLiteral("Кнопка Windows"),
                                                     1, 1, QStringLiteral("KuvStdNewPush")),
        {{3, QStringLiteral("Кнопка")}});
    return def;
}
