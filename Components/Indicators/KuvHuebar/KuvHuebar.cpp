// Индикатор уровня: a level between 0 and 1 as a bar on a logarithmic axis of
// four decades, coloured by its height, with a latching overload box.
#include "HuebarMath.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <kuv/commctrl.h>

#include <QLinearGradient>
#include <QPainter>

namespace kuv {

using namespace huebar;

// Shows a float level as a horizontal bar whose length and colour both follow its place on the
// scale, beside a "!" box that latches on overload. A level from contact 1 goes through TakeLevel,
// which stores the raw level, the limited level and the new hold and then requests a repaint;
// DrawControl only reads that state. Creation and ExchangeOwnProperties fill the same fields by
// their own routes. The hold outlasts lower levels until a left click clears it.
class CKuvHuebarCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    // The frame colour is read from the system once, at construction, so a later change of the
    // system colours does not reach it.
    CKuvHuebarCtrl() : m_crFrame(GetSysColor(COLOR_MENU)) {}

    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    int OnCreateComponent() override;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void DrawControl(QPainter& p, const QRect& r) override;

    bool GetEnable() const { return m_nActive != 0; }
    void SetEnable(bool v) { SetStore(m_nActive, std::int32_t(v ? 1 : 0)); }
    std::int32_t GetInactiveColor() const { return std::int32_t(m_crInactive); }
    void SetInactiveColor(std::int32_t v) { SetStore(m_crInactive, std::uint32_t(v)); }

private:
    void TakeLevel(float level);

    float m_fLevel = 0;
    double m_dShown = 0;
    std::int32_t m_nActive = 1;
    std::uint32_t m_crInactive = 0;
    std::uint32_t m_crBackground = 0x00000000;
    std::uint32_t m_crFrame;
    int m_nBevel = 2;
    std::int32_t m_bLogarithmic = 0;
    double m_dHold = 0;
};

void CKuvHuebarCtrl::ExchangeOwnProperties(PropExchange& px) {
    // When this test fails nothing is exchanged, and the level, its shown value and the hold stay
    // as they were.
    if (!versionsReach(0x10000)) return;
    bool active = m_nActive != 0;
    std::int32_t inactive = std::int32_t(m_crInactive);
    px.exchange(QStringLiteral("Текущий уровень"), m_fLevel, std::optional<float>(0.1f));
    px.exchange(QStringLiteral("Активность"), active, std::optional<bool>(true));
    px.exchange(QStringLiteral("Цвет текста в неактивном состоянии"), inactive, std::optional<std::int32_t>(0x00C0C0C0));
    m_nActive = active ? 1 : 0;
    m_crInactive = std::uint32_t(inactive);
    // The shown level is derived and not stored, so it must be recomputed after each exchange;
    // m_fLevel keeps the unlimited value.
    m_dShown = ShownLevel(m_fLevel);
    // A level loaded into a live control counts as one that arrived.
    if (hwnd()) m_dHold = NextHold(m_dHold, m_dShown);
}

int CKuvHuebarCtrl::OnCreateComponent() {
    const QString caption = QStringLiteral("Индикатор уровня");
    if (OnCreate(caption) == -1) return -1;
    SetIndexedCaption(caption);
    ApplyStandardSize(115, 40, 100, 20, true);
    AddContact(1, QStringLiteral("Уровень"), QStringLiteral("Текущий уровень"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, false, false, true);
    AddPropertyManagerContact();
    m_dShown = ShownLevel(m_fLevel);
    // Nothing in this class sets it back to 0, so a created control uses the logarithmic axis.
    m_bLogarithmic = 1;
    // The seed 0.5 is below the 0.93 threshold, so NextHold drops it and follows the shown level:
    // 0.3 gives a hold of 0.3, while 0.95 latches to 1 at once.
    m_dHold = NextHold(0.5, m_dShown);
    SetModifiedFlag();
    return 0;
}

LRESULT CKuvHuebarCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_LBUTTONDOWN) {
        // Clears the latch, not the level: if the next level is still above 0.93, the box comes
        // back.
        m_dHold = 0;
        Repaint();
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

std::int32_t CKuvHuebarCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                         std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        // The value's type decides the active state, so an arriving value can override what Enable
        // set; a type not named here leaves it alone. The level is taken even from a bad or
        // uncertain value and is then drawn in the inactive colours.
        if (parametrType == VT_KUV_FLOAT) m_nActive = 1;
        else if (parametrType == VT_KUV_FLOAT_BAD || parametrType == VT_KUV_FLOAT_UNCERTAIN) m_nActive = 0;
        TakeLevel(bitsFloat(parametr));
    }
    return CKuvDrawnControl::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// The overload is decided here, when the level arrives: one between two paints is not lost.
void CKuvHuebarCtrl::TakeLevel(float level) {
    m_fLevel = level;
    m_dShown = ShownLevel(level);
    // Levels 0.5, 0.95 and 0.2 in turn give holds of 0.5, 1 and 1: the bar falls back to 0.2 while
    // the box stays.
    m_dHold = NextHold(m_dHold, m_dShown);
    Repaint();
    SetModifiedFlag();
}

void CKuvHuebarCtrl::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // QRect::right() and bottom() name the last pixel inside, so adding 1 gives exclusive edges: a
    // 100 by 20 control at the origin has R = 100 and B = 20.
    const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1, m = m_nBevel;
    const bool active = m_nActive != 0;
    p.fillRect(QRect(0, 0, R, B), ColorFromRef(active ? m_crBackground : m_crInactive));

    // Bevel: from the frame colour at each edge to the transparent background 2m inside.
    const QColor edge = ColorFromRef(active ? m_crFrame : m_crInactive);
    QColor clear = ColorFromRef(m_crBackground);
    clear.setAlpha(0);
    // The gradient's axis and the filled area are given separately; where the area reaches past
    // the axis, the nearer end colour continues.
    auto band = [&](QPointF from, QPointF to, QColor c0, QColor c1, QRectF area) {
        QLinearGradient g(from, to);
        g.setColorAt(0, c0);
        g.setColorAt(1, c1);
        p.fillRect(area, g);
    };
    band(QPointF(0, 0), QPointF(0, 2 * m), edge, clear, QRectF(0, -1, R, 2 * m));
    band(QPointF(0, B - T - 2 * m - 1), QPointF(0, B - T), clear, edge, QRectF(0, B - T - 2 * m, R, 2 * m));
    band(QPointF(0, 0), QPointF(2 * m, 0), edge, clear, QRectF(-1, 0, 2 * m, B));
    band(QPointF(R - 2 * m - 1, 0), QPointF(R, 0), clear, edge, QRectF(R - 2 * m, 0, R, B));

    // A level of 0.1 has logarithm -1, so x = (-1 + 4) * 0.25 = 0.75. In a control 100 wide, w is
    // 99, the bar area 75 and barEnd 1 + int(56.25) = 57. A level of 0.0001 would give 0 and is
    // raised to 0.1, so a short bar stays visible.
    const double x = BarFraction(m_dShown, m_bLogarithmic != 0);
    const int w = R - L - 1;
    const int wBar = BarAreaWidth(w);
    const int barEnd = BarEnd(L, w, x);
    // x lies between 0.1 and 1, so x * 5 lies between 0.5 and 5. For x = 0.75 it is 3.75, a
    // yellowish green with red at 221; full scale is pure red.
    const int band5 = int(x * 5);
    const std::uint32_t barRef = band5 >= 0 && band5 <= 5 ? LevelColor(x * 5) : 0;
    const QColor bar = ColorFromRef(barRef);
    const QColor dark = ColorFromRef(DarkenColor(barRef, 50));
    p.fillRect(QRectF(L + 1 + m, 2 * m, barEnd - 3 * m, B - 4 * m - T), bar);

    // The top and bottom thirds get half-transparent gradients over the solid bar, dark at the
    // outer edge, which shades it like a rounded rod.
    const int third = (B - T) / 3;
    QColor bar155 = bar, dark155 = dark;
    bar155.setAlpha(155);
    dark155.setAlpha(155);
    band(QPointF(0, m), QPointF(0, third + m), dark155, bar155, QRectF(L + 1 + m, 2 * m, barEnd - 3 * m, third - 2 * m));
    band(QPointF(0, (B - T) - third), QPointF(0, B - T), bar155, dark155,
         QRectF(L + 1 + m, (B - T) - third, barEnd - 3 * m, third - 2 * m));

    if (Overloaded(m_dHold)) {
        // The box uses the quarter that the bar area leaves free: at a width of 100 it starts at
        // 77 and is 99 - 6 - 75 = 18 wide.
        const QRectF box(wBar + m, T + 1 + m, (R - 1) - 3 * m - wBar, (B - 1) - 3 * m);
        p.fillRect(box, ColorFromRef(LevelColor(5)));
        p.setFont(MakeFont(10, 0));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("!"));
    }
    // Drawn last, so it covers the left end of the bar: 24 pixels at a width of 100, by integer
    // division.
    if (!active) p.fillRect(QRectF(L + 1, T + 1, (R - 1) / 4, B - 1), ColorFromRef(DarkenColor(m_crInactive, 30)));
}

const DispatchTable& CKuvHuebarCtrl::staticDispatchTable() {
    using C = CKuvHuebarCtrl;
    // The level has no property in this table; it comes in by contact or by load.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvHuebar"), {
        property<&C::GetEnable, &C::SetEnable>(1, "Enable").help(QStringLiteral("Активен/Неактивен")),
        property<&C::GetInactiveColor, &C::SetInactiveColor>(2, "InactiveColor")
            .help(QStringLiteral("Цвет в неактивном состоянии")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvHuebarCtrl, "KuvHuebar", "{80611C03-2C95-473B-9120-D31B93ABB144}",
                     "{13DC4EED-7CB0-4E19-8100-127353B92F00}", "Kuv.HuebarCtrl.1", "Индикатор уровня", 1, 1)
