// Световой индикатор: a logic state as a round or square lamp in an on, off or disabled colour.
#include "LampMath.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <QLinearGradient>
#include <QPainter>

namespace kuv {

using namespace lamp;

// Draws a logic state as a lamp made of translucent layers over the page colour. A long value on
// contact 1 goes through SetStatus, the setter that the dispatch properties also use, and is
// stored as the contact's value as well. DrawControl picks one base colour from m_nActive and
// m_nState, derives lighter shades from it and paints glow, body, texture and highlight in that
// order. The outline depends on whether m_sFigure equals the square's name, which
// OnCreateComponent may replace with a translation.
class CKuvLampIndCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    CKuvLampIndCtrl() : m_sFigure(QStringLiteral("Круг")) {}

    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void DrawControl(QPainter& p, const QRect& r) override;

    std::int32_t GetDisableColor() const { return std::int32_t(m_crDisabled); }
    void SetDisableColor(std::int32_t v) { SetStore(m_crDisabled, std::uint32_t(v)); }
    bool GetStatus() const { return m_nState != 0; }
    // True is kept as -1 and false as 0, here, in SetEnable and after an exchange; readers test
    // only for non-zero.
    void SetStatus(bool v) { SetStore(m_nState, std::int32_t(v ? -1 : 0)); }
    std::int32_t GetOnColor() const { return std::int32_t(m_crOn); }
    void SetOnColor(std::int32_t v) { SetStore(m_crOn, std::uint32_t(v)); }
    std::int32_t GetOffColor() const { return std::int32_t(m_crOff); }
    void SetOffColor(std::int32_t v) { SetStore(m_crOff, std::uint32_t(v)); }
    bool GetEnable() const { return m_nActive != 0; }
    void SetEnable(bool v) { SetStore(m_nActive, std::int32_t(v ? -1 : 0)); }
    QString GetFigure() const { return m_sFigure; }
    // The name is not checked against the two known ones: whatever differs from m_sSquare is drawn
    // as a circle.
    void SetFigure(const QString& v) { SetCompare(m_sFigure, v); }

private:
    std::uint32_t m_crOn = 0x0000FF00, m_crOff = 0x000000FF, m_crDisabled = 0x00C0C0C0;
    std::int32_t m_nState = 0;
    // Starts at 0, so the lamp shows the disabled colour until an exchange or SetEnable changes
    // it; a signal on the contact does not.
    std::int32_t m_nActive = 0;
    QString m_sFigure;
    QString m_sCircle = QStringLiteral("Круг"), m_sSquare = QStringLiteral("Квадрат");
};

void CKuvLampIndCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The exchange needs signed colours and real bools, so it works on copies. They start from the
    // members, so a value that is not exchanged comes back unchanged.
    std::int32_t on = std::int32_t(m_crOn), off = std::int32_t(m_crOff), disabled = std::int32_t(m_crDisabled);
    bool state = m_nState != 0, active = m_nActive != 0;
    px.exchange(QStringLiteral("Цвет в включенном состоянии"), on, std::optional<std::int32_t>(0x0000FF00));
    px.exchange(QStringLiteral("Цвет в выключенном состоянии"), off, std::optional<std::int32_t>(0x000000FF));
    px.exchange(QStringLiteral("Состояние"), state, std::optional<bool>(true));
    // Data older than this version has neither value, and both members then keep what they held.
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Активность"), active, std::optional<bool>(true));
        px.exchange(QStringLiteral("Цвет в неактивном состоянии"), disabled, std::optional<std::int32_t>(0x00C0C0C0));
    }
    m_crOn = std::uint32_t(on);
    m_crOff = std::uint32_t(off);
    m_crDisabled = std::uint32_t(disabled);
    m_nState = state ? -1 : 0;
    m_nActive = active ? -1 : 0;
}

int CKuvLampIndCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Световой индикатор");
    if (OnCreate(caption) == -1) return -1;
    SetQueOnRun(3);
    SetModifiedFlag();
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 45, 50, 50, true);
    AddContact(1, QStringLiteral("Вкл/Выкл"), QStringLiteral("\"Выключатель\", состояния истина, ложь"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddPropertyManagerContact();
    // An empty translation leaves the built-in name, so neither figure name can become empty here.
    if (const QString s = LoadTranslatedString(3); !s.isEmpty()) m_sCircle = s;
    if (const QString s = LoadTranslatedString(4); !s.isEmpty()) m_sSquare = s;
    // Must follow the two loads above, so that the figure holds the same text the comparisons use.
    // A figure set before creation is replaced by the circle.
    m_sFigure = m_sCircle;
    return 0;
}

std::int32_t CKuvLampIndCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    // Other value types are passed to the base without touching the lamp, which keeps its last
    // state.
    if (pinNum == 1 && parametrType == VT_KUV_LONG) {
        // Any non-zero number means on, so 2 and -5 light the lamp just as 1 does.
        SetStatus(parametr != 0);
        // Index 0 goes with pin number 1. The number is converted, not reinterpreted: 1 is stored
        // as 1.0. The test covers a call made while there are no contacts yet.
        if (!m_contacts.empty()) StoreContactValue(0, float(parametr), helpString);
    }
    return CKuvDrawnControl::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

void CKuvLampIndCtrl::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const int w = r.width(), h = r.height();
    // Compared by text, so m_sFigure must hold exactly the name loaded at creation.
    const bool square = m_sFigure == m_sSquare;
    auto shape = [&](const QRectF& box, const QBrush& brush) {
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        if (square) p.drawRect(box);
        else p.drawEllipse(box);
    };
    auto withAlpha = [](std::uint32_t ref, int alpha) {
        QColor c = ColorFromRef(ref);
        c.setAlpha(alpha);
        return c;
    };
    auto gradient = [](QPointF from, QPointF to, QColor c0, QColor c1) {
        QLinearGradient g(from, to);
        g.setColorAt(0, c0);
        g.setColorAt(1, c1);
        return g;
    };

    // Inactive wins over the state: a lamp that is on but inactive shows m_crDisabled. The state
    // itself is kept, so enabling the lamp again brings back its on or off colour.
    const std::uint32_t C = !m_nActive ? m_crDisabled : m_nState ? m_crOn : m_crOff;
    const std::uint32_t lifted = LiftColor(C, false), lifted4 = LiftColor(C, true);
    // The page colour must go down first, because the layers above are partly transparent and a
    // circle leaves the corners bare.
    p.fillRect(QRect(0, 0, w, h), backColor());

    // Centre glow.
    const int A = int(w / 2 - 0.2 * w), B = int(h / 2 - 0.2 * h);
    // For a 50 by 50 lamp A and B are int(25 - 10) = 15 and the glow is 20 wide, so it spans 15 to
    // 35, in the centre. Its alpha runs only from 5 to 25 out of 255, and the body is painted over
    // it.
    shape(QRectF(A, B, int(0.4 * w), int(0.4 * h)),
          gradient(QPointF(0, 0), QPointF(w, h), withAlpha(lifted, 5), withAlpha(lifted, 25)));
    // Body.
    shape(QRectF(1, 1, w - 2, h - 2), gradient(QPointF(0, 0), QPointF(w, h), withAlpha(C, 120), withAlpha(lifted, 255)));
    // Texture.
    QLinearGradient texture = gradient(QPointF(0, 0), QPointF(w / 5, h / 5), Argb(0x00C8C8C8), Argb(0x0FE6E6E6));
    // The gradient spans a fifth of the lamp, 10 pixels at a size of 50, and repeating it makes
    // diagonal stripes. Without this its end colour would simply fill the rest.
    texture.setSpread(QGradient::RepeatSpread);
    // This box runs from -1 to w, beyond the body's 1 to w - 1, so the texture also covers the
    // body's edge.
    shape(QRectF(-1, -1, w + 1, h + 1), texture);
    // Highlight.
    shape(QRectF(A, B, 0.1 * w, 0.1 * h), gradient(QPointF(A, B), QPointF(int(A + 0.1 * w), int(B + 0.1 * w)),
                                                  Argb(0x64FFFFFF), withAlpha(lifted4, 10)));
}

const DispatchTable& CKuvLampIndCtrl::staticDispatchTable() {
    using C = CKuvLampIndCtrl;
    // Ids 2 and 6 are two names for one state and share the same accessors.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvLampInd"), {
        property<&C::GetDisableColor, &C::SetDisableColor>(1, "Color").libname(QStringLiteral("DisableColor"))
            .help(QStringLiteral("Цвет в неактивном состоянии")),
        property<&C::GetStatus, &C::SetStatus>(2, "currentStatus"),
        property<&C::GetOnColor, &C::SetOnColor>(3, "onColor"),
        property<&C::GetOffColor, &C::SetOffColor>(4, "offColor"),
        property<&C::GetEnable, &C::SetEnable>(5, "Enable"),
        property<&C::GetStatus, &C::SetStatus>(6, "status"),
        property<&C::GetFigure, &C::SetFigure>(7, "Figure").help(QStringLiteral("Фигура:Круг;Квадрат;")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    // String ids 3 and 4 are the ones OnCreateComponent asks for, so the numbers must stay the
    // same in both places.
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvLampInd"), "{1815AAD9-BCB4-4EC2-9ACE-F0DBF0BE3147}",
        kuv::componentClass<kuv::CKuvLampIndCtrl>("{F8EC7328-8CF6-437D-B745-DB00F70CF609}", QStringLiteral("Kuv.LampInd.1"),
                                                  QStringLiteral("Световой индикатор"), 1, 1, QStringLiteral("KuvLampInd")),
        {{3, QStringLiteral("Круг")}, {4, QStringLiteral("Квадрат")}});
    return def;
}
