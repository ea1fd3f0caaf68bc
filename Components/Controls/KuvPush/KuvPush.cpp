// Кнопка с фиксацией: an on/off button of the operator view. Each click toggles
// its state and sends it on contact 1 (1 or 0); partners set it with "setStatus".
// While the pointer is over it the colour can fade in on the animation timer.
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <PushButtonBase.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QPainter>

namespace kuv {

// m_nStatus is the latched state. Press and SetStatus write it, DrawControl and FadeBase read it,
// and contact 1 reports it. Hover, pressed state and the animated colour are kept by the base
// class and only affect the look.
class CKuvPushCtrl final : public CKuvPushButtonBase {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr unsigned kFadeStepMs = 20;
    static constexpr int kFadeFrom = 30;   // percent toward white at the fade's start

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    void Press(std::int32_t a);
    // Status, Enable and AnimationEnable are kept as 16-bit values, -1 for true and 0 for false,
    // so they are tested against 0 and never against 1.
    bool GetStatus() const { return m_nStatus != 0; }
    void SetStatus(bool v);
    std::int16_t GetTextSize() const { return m_nTextSize; }
    void SetTextSize(std::int16_t v) { SetStoreOnly(m_nTextSize, v); }
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v) { SetStoreOnly(m_sTextStyle, v); }
    std::int32_t GetOnBackColor() const { return std::int32_t(m_crOn); }
    void SetOnBackColor(std::int32_t v) { SetStore(m_crOn, std::uint32_t(v)); }
    std::int32_t GetOffBackColor() const { return std::int32_t(m_crOff); }
    void SetOffBackColor(std::int32_t v) { SetStore(m_crOff, std::uint32_t(v)); }
    bool GetEnable() const { return m_nEnable != 0; }
    void SetEnable(bool v);
    QString GetOnCaption() const { return m_sOnCaption; }
    void SetOnCaption(const QString& v) { SetStore(m_sOnCaption, v); }
    QString GetOffCaption() const { return m_sOffCaption; }
    void SetOffCaption(const QString& v) { SetStore(m_sOffCaption, v); }
    bool GetAnimationEnable() const { return m_nAnimation != 0; }
    void SetAnimationEnable(bool v) { SetStoreOnly(m_nAnimation, std::int16_t(v ? -1 : 0)); }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    // Follows the latched state, so a fade started after a toggle gets the colour of the new
    // state.
    std::uint32_t FadeBase() const override { return m_nStatus ? m_crOn : m_crOff; }

private:
    bool Enabled() const { return m_nEnable != 0; }
    void StartFade() { CKuvPushButtonBase::StartFade(kFadeFrom, 0, kFadeStepMs); }
    // Slot 0 is the record of contact 1, the only contact added here. It holds 1 or 0, not the -1
    // kept in m_nStatus.
    void UpdateContactRecord() { StoreContactLong(0, m_nStatus ? 1 : 0, m_sHelpString); }

    std::int16_t m_nStatus = 0;
    std::int16_t m_nTextSize = 12;
    QString m_sTextStyle = QStringLiteral("FontStyleRegular");
    // Both pass through ColorFromRef before painting, so they are not in the 0xAARRGGBB form of
    // the Argb() constants in DrawControl.
    std::uint32_t m_crOn = 0x00FF00, m_crOff = 0x0000FF;
    std::int16_t m_nEnable = -1;
    QString m_sOnCaption = QStringLiteral("Вкл"), m_sOffCaption = QStringLiteral("Выкл");
    std::int16_t m_nAnimation = 0;

    // Kept between paints because the disabled face takes over the geometry the button last had
    // when enabled, raised or sunk.
    QRect m_inner;                           // the inner face of the last paint
};

int CKuvPushCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Кнопка с фиксацией");
    if (OnCreate(title) == -1) return -1;
    SetQueOnRun(1);
    TrackHover();
    SetIndexedCaption(title);
    ApplyStandardSize(115, 45, 100, 30, true);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("На выходе управляющий сигнал"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    // An empty translation keeps the built-in caption, so the button is not left without a text.
    if (const QString s = LoadTranslatedString(3); !s.isEmpty()) m_sOnCaption = s;
    if (const QString s = LoadTranslatedString(4); !s.isEmpty()) m_sOffCaption = s;
    // Comes after AddContact, since it writes to that contact's record. The contact thus carries
    // the off state before the first click.
    UpdateContactRecord();
    return 0;
}

void CKuvPushCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Data older than this version has none of the three values below; the members then keep their
    // initial ones.
    if (!versionsReach(0x10002)) return;
    px.exchange(QStringLiteral("Размер шрифта"), m_nTextSize, std::optional<std::int16_t>(12));
    px.exchange(QStringLiteral("Стиль текста"), m_sTextStyle,
                std::optional<QString>(QStringLiteral("FontStyleRegular")));
    px.exchange(QStringLiteral("Доступность"), m_nEnable, std::optional<std::int16_t>(-1));
    // Brings any non-zero stored value, such as 1, to the -1 that SetEnable would have written.
    if (m_nEnable != 0) m_nEnable = -1;
}

// ---- state and output ---------------------------------------------------------------------------------------------

void CKuvPushCtrl::Press(std::int32_t a) {
    // The state and the contact's record change even if the button is disabled or the project
    // stands still. Only the repaint and the messages below depend on those conditions.
    m_nStatus = a != 0 ? -1 : 0;
    UpdateContactRecord();
    // Sending needs all three: an enabled button, the operator view and a running project.
    if (!Enabled() || m_bOperateView != 1 || !m_bRunning) return;
    Repaint();
    // Any non-zero argument is sent as 1, while the message below carries the argument itself:
    // Press(5) sends 1 on the contact and reports 5.
    SendRefreshData(1, m_sHelpString, a != 0 ? 1 : 0, VT_KUV_LONG);
    // The text is split by tabs into caption, kind, method name, argument type and value.
    FireMessageFromComponent(QStringLiteral("%1\tmethod\tPress\tlong\t%2").arg(m_sCaption).arg(a),
                             std::int32_t(hwnd()));
}

void CKuvPushCtrl::SetStatus(bool v) {
    // Set here as well because a disabled button skips Press. Its state still changes, but nothing
    // is sent to the partners.
    m_nStatus = v ? -1 : 0;
    // Press does not compare with the old state, so setting the same status again sends it again.
    if (Enabled()) Press(v ? 1 : 0);
    Repaint();
    UpdateContactRecord();
    SetModifiedFlag();
}

void CKuvPushCtrl::SetEnable(bool v) {
    m_nEnable = v ? -1 : 0;
    // A highlight from before the change is dropped; after enabling, the next mouse move brings it
    // back.
    m_bHover = false;
    Repaint();
    SetModifiedFlag();
}

std::int32_t CKuvPushCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       std::int32_t parametr, std::int32_t parametrType) {
    // Contact 1 is an output, but a partner can answer on it with this help string. Any non-zero
    // parameter means on. An enabled button in the operator view then sends the new state out
    // through Press, so the partner hears its own request back.
    if (pinNum == 1 && m_bRunning && helpString == QStringLiteral("setStatus")) SetStatus(parametr != 0);
    return CKuvPushButtonBase::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// ---- mouse, focus and the fade ------------------------------------------------------------------------------------

LRESULT CKuvPushCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        // Noted for a disabled button too; whether the click has an effect is decided on release.
        m_bPressed = true;
        if (Enabled()) Repaint();
        break;
    case WM_LBUTTONUP: {
        // Only a release over the button after a press on it is a click.
        const bool click = m_bPressed && ReleasedInside(l);
        // Cleared only after click has been worked out from it, and before Press, whose repaint
        // must no longer show the button held down.
        m_bPressed = false;
        if (click) {
            // Toggles: 0 leads to Press(1) and a state of -1, and -1 leads to Press(0) and a state
            // of 0.
            if (Enabled()) Press(m_nStatus == 0 ? 1 : 0);
            // Follows Press so that FadeBase already returns the new state's colour.
            if (m_nAnimation != 0) StartFade();
        }
        Repaint();
        break;
    }
    case WM_MOUSEMOVE:
        // Windows reports a mouse leave once per request, so tracking is asked for again with each
        // move.
        TrackHover();
        if (Enabled()) {
            SetWindowCursor(hwnd(), IDC_HAND);
            // Only the first move after entering starts the fade; otherwise each further move
            // would start it anew.
            if (!m_bHover) {
                m_bHover = true;
                if (m_nAnimation != 0) StartFade();
                else Repaint();
            }
        } else {
            SetWindowCursor(hwnd(), IDC_ARROW);
        }
        break;
    // Leaving also cancels a press: after dragging out and back in, the release is no click,
    // because m_bPressed is already false.
    case WM_MOUSELEAVE:
        m_bHover = false;
        m_bPressed = false;
        Repaint();
        break;
    case WM_KILLFOCUS:
        // The latched state stays: the partners keep what they were last sent.
        m_bPressed = false;
        m_bHover = false;
        Repaint();
        break;
    default:
        break;
    }
    // The cases above break instead of returning, so the base class sees every message, after this
    // class has updated its state.
    return CKuvPushButtonBase::windowProc(msg, w, l);
}

// ---- the face -------------------------------------------------------------------------------------------------------

void CKuvPushCtrl::DrawControl(QPainter& p, const QRect& rect) {
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to get the edges just
    // outside. A 115 pixel wide button at 0 has right() 114, hence R = 115 and w = 115.
    const int R = rect.right() + 1, B = rect.bottom() + 1, L = rect.left(), T = rect.top();
    const int w = R - L, h = B - T;
    const bool on = m_nStatus != 0;

    ButtonFace f;
    f.strokeThenFill = true;
    if (!Enabled()) {
        f.bottom = QColor(192, 192, 192);
        f.outerFill = QBrush(Argb(0xFFC0C0C0));
        // A button that is disabled from its first paint has no earlier face to reuse, so it gets
        // the raised one.
        if (m_inner.isNull()) m_inner = QRect(3, 3, w - 6, h - 6);
    } else {
        const std::uint32_t base = on ? m_crOn : m_crOff;
        // Three looks: lightened by 30 percent without the pointer, the timer's colour while
        // animated, the plain colour otherwise. The 30 equals kFadeFrom, so a fade starts from the
        // idle colour; changing only one of them would make the colour jump.
        const std::uint32_t shown = !m_bHover ? LightenColor(base, 30) : m_nAnimation != 0 ? m_crAnimated : base;
        f.bottom = ColorFromRef(shown);
        // An off button looks sunk while it is held down, an on button permanently.
        if (on || m_bPressed) {
            f.outerFill = QBrush(ColorFromRef(DarkenColor(base, 60)));
            // Only the left and top edges move in by a pixel. At 115 x 45 the raised face is (3,
            // 3, 109, 39) and the sunk one (4, 4, 108, 38); both end at 112 and 42.
            m_inner = QRect(4, 4, w - 7, h - 7);
        } else {
            f.outerFill = QBrush(Qt::transparent);
            m_inner = QRect(3, 3, w - 6, h - 6);
        }
    }
    f.outer = QRectF(2, 2, w - 4, h - 4);
    f.outerPen = QPen(Argb(0xFF646464), 1);
    f.inner = f.gradient = QRectF(m_inner);
    f.innerEdge = on ? ButtonFace::NoEdge : ButtonFace::SolidEdge;
    f.gloss = Argb(0x64FFFFFF);
    // Integer division: a face 39 pixels high gets a gloss of 19.
    f.glossHeight = m_inner.height() / 2;
    DrawButtonFace(p, R, B, f);

    // The caption shrinks by one unit in the on state, from 12 to 11 by default, in keeping with
    // the sunk face.
    DrawButtonCaption(p, R, B, on ? m_sOnCaption : m_sOffCaption, float(m_nTextSize) - (on ? 1.0f : 0.0f), m_sTextStyle,
                      Enabled());
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvPushCtrl::staticDispatchTable() {
    using C = CKuvPushCtrl;
    // The numbers are the dispatch ids of the members and have to stay unique within this table.
    static const DispatchTable t(&CKuvPushButtonBase::staticDispatchTable(), QStringLiteral("_DKuvPush"), {
        method<&C::Press>(1, QStringLiteral("Нажатие")).libname(QStringLiteral("Press"))
            .help(QStringLiteral("Программно нажать на кнопку")),
        property<&C::GetStatus, &C::SetStatus>(2, QStringLiteral("Статус")).libname(QStringLiteral("status"))
            .help(QStringLiteral("Статус")),
        property<&C::GetTextSize, &C::SetTextSize>(3, QStringLiteral("Размер текста надписей"))
            .libname(QStringLiteral("TextSize")).help(QStringLiteral("Размер текста")),
        property<&C::GetTextStyle, &C::SetTextStyle>(4, QStringLiteral("Стиль текста надписей"))
            .libname(QStringLiteral("TextStyle"))
            .help(QStringLiteral("Стиль текста: FontStyleRegular; FontStyleBold; FontStyleItalic; FontStyleBoldItalic; "
                                 "FontStyleUnderline; FontStyleStrikeout;")),
        property<&C::GetOnBackColor, &C::SetOnBackColor>(5, QStringLiteral("Цвет во включенном состоянии"))
            .libname(QStringLiteral("OnBackColor")).help(QStringLiteral("Цвет во включенном состоянии")),
        property<&C::GetOffBackColor, &C::SetOffBackColor>(6, QStringLiteral("Цвет в выключенном состоянии"))
            .libname(QStringLiteral("OffBackColor")).help(QStringLiteral("Цвет в выключенном состоянии")),
        property<&C::GetEnable, &C::SetEnable>(7, QStringLiteral("Доступность")).libname(QStringLiteral("Enable"))
            .help(QStringLiteral("Доступность")),
        property<&C::GetOnCaption, &C::SetOnCaption>(8, QStringLiteral("Текст во включенном состоянии"))
            .libname(QStringLiteral("OnCaption")).help(QStringLiteral("Название во включенном состоянии")),
        property<&C::GetOffCaption, &C::SetOffCaption>(9, QStringLiteral("Текст в выключенном состоянии"))
            .libname(QStringLiteral("OffCaption")).help(QStringLiteral("Название в выключенном состоянии")),
        property<&C::GetAnimationEnable, &C::SetAnimationEnable>(10, QStringLiteral("AnimationEnable"))
            .help(QStringLiteral("Включение/Выключение анимации")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // A lambda is used because the class definition needs one more field set before it is moved
    // into the module; the static keeps the result for later calls.
    static const kuv::ModuleDefinition def = [] {
        kuv::ClassDefinition cls = kuv::componentClass<kuv::CKuvPushCtrl>(
            "{7A5F7D3B-5E03-44F0-901F-C35864678821}", QStringLiteral("Kuv.Push.1"),
            QStringLiteral("Кнопка с фиксацией"), 1, 1, QStringLiteral("KuvPush"));
        // Differs from the ProgID passed to componentClass above, so the two texts are not
        // interchangeable.
        cls.compInfoProgId = QStringLiteral("Kuv.KuvPush.1");
        // Ids 3 and 4 are the ones OnCreateComponent loads as the on and off captions.
        return kuv::componentModule(QStringLiteral("KuvPush"), "{BF309B18-6EA8-4246-8E50-9CCE75910684}",
                                    std::move(cls), {{3, QStringLiteral("Вкл")}, {4, QStringLiteral("Выкл")}});
    }();
    return def;
}
