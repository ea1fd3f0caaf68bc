// Стрелочный индикатор: the value on contact 1 as a pointer on a round dial with
// a 300-degree scale. While the project runs the pointer approaches a new value
// in steps of 100 ms (the control's own animation timer).
#include "AnalogPointer.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kuv {

namespace {

// Text can only be centred in a rectangle, so a point becomes the middle of a box large enough
// that ordinary texts stay clear of its edges.
constexpr int kTextBox = 4000;    // half size of the box a text is centred in

// A text centred horizontally and vertically on a point.
void DrawCentredText(QPainter& p, QPointF at, const QString& text) {
    p.drawText(QRectF(at.x() - kTextBox, at.y() - kTextBox, 2 * kTextBox, 2 * kTextBox), Qt::AlignCenter, text);
}

QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

} // namespace

// Input and drawing meet in m_pointer: RefreshData sets the target, AnimationStep moves the
// current value towards it, and DrawControl shows the displayed one. SetValue bypasses the
// approach by writing all three.
class CKuvAnalogIndicatorCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::uint32_t persistThreshold() const override { return 0x30000; }

    void ExchangeOwnProperties(PropExchange& px) override {
        // Below this version the members keep the values they already have.
        if (!versionsReach(0x30000)) return;
        px.exchange(QStringLiteral("property Max"), m_fMax, std::optional<float>(10.0f));
        px.exchange(QStringLiteral("property DivCount"), m_nDivCount, std::optional<std::int32_t>(10));
        px.exchange(QStringLiteral("property TextSize"), m_nTextSize, std::optional<std::int32_t>(9));
        px.exchange(QStringLiteral("property BackColor"), m_crBackColor, std::optional<std::int32_t>(0xFF0000));
        px.exchange(QStringLiteral("property ArrowColor"), m_crArrowColor, std::optional<std::int32_t>(255));
        // Both under one name: the first entry is the pointer width, the second the precision.
        px.exchange(QStringLiteral("Точность"), m_nArrowWidth, std::optional<std::int32_t>(4));
        px.exchange(QStringLiteral("Точность"), m_nDigits, std::optional<std::int32_t>(1));
        px.exchange(QStringLiteral("Активность"), m_bEnable, std::optional<bool>(true));
        px.exchange(QStringLiteral("Стиль текста"), m_sTextStyle,
                    std::optional<QString>(QStringLiteral("FontStyleBoldItalic")));
        px.exchange(QStringLiteral("Усиление"), m_nAmplifyer, std::optional<std::int32_t>(1));
        px.exchange(QStringLiteral("Разрешить стрелочку"), m_bHaveArrow, std::optional<bool>(false));
        // Only loading corrects the values. The amplifier divides the scale numbers, so it must be
        // at least 1, and the precision is a count of decimals from 0 to 6; a loaded precision of
        // 7 becomes 1.
        if (!px.isSaving()) {
            if (m_nAmplifyer <= 0) m_nAmplifyer = 1;
            if (m_nDigits < 0 || m_nDigits > 6) m_nDigits = 1;
        }
    }

    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Стрелочный индикатор")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Стрелочный индикатор"));
        ApplyStandardSize(115, 45, 200, 200, true);
        // The contact number 1 is the pinNum that RefreshData tests, so the two must change
        // together.
        AddContact(1, QStringLiteral("Данные"), QStringLiteral("Данные для отображения"), 0.0f, 0.5f, CONTACT_INPUT,
                   IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddPropertyManagerContact();
        m_sUnit = Translate(QStringLiteral("мВ"));
        return 0;
    }

    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_KUV_SHOW_SETTINGS) return 0;    // no settings window
        return CKuvDrawnControl::windowProc(msg, w, l);
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        const LRESULT r = CKuvDrawnControl::OnRunMode(w, l);
        // The flag is read after the base handler has run, so a change made there takes effect
        // here. The pointer's values are not reset by this method; a pointer caught half way keeps
        // its place.
        if (!m_bRunning) StopAnimation();
        return r;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        const float v = bitsFloat(parametr);
        // The parameter carries the bits of a float. NaN has to be stopped here, because
        // ClampTarget would turn it into the maximum: its test !(v < max) holds for NaN.
        // Infinities do pass and end at 0 or at the maximum.
        if (pinNum == 1 && m_bRunning && m_bEnable && !std::isnan(v)) {
            const float t = analog::ClampTarget(v, m_fMax);
            m_pointer.target = t;
            const float c = m_pointer.current;
            if (std::fabs(t - c) > 5e-5f * std::fabs(c + t)) m_bChanged = true;
            // A pointer that shows the value already stays as drawn.
            if (!animating() && !(t == m_pointer.displayed)) StartAnimation(analog::kTickMs);
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    // The result is true while there is still way to go. From 0 to a target of 10 the ticks give
    // 4, 6.4, 7.84, 8.704, 9.222, 9.533 and 9.720; the remaining 2.8 % is under the snap limit, so
    // the eighth tick shows 10 and returns false.
    bool AnimationStep() override {
        if (!m_bRunning) return false;
        const float before = m_pointer.displayed;
        const bool snapped = analog::ApproachStep(m_pointer, m_fMax);
        if (snapped) m_bChanged = false;
        if (!(m_pointer.displayed == before)) Repaint();
        return !snapped;
    }

    void DrawControl(QPainter& p, const QRect& r) override;

private:
    void DrawPointer(QPainter& p, QPointF from, QPointF to, const QColor& colour, int width) const;

    // ---- accessors ----
    std::int32_t GetDivCount() const { return m_nDivCount; }
    void SetDivCount(std::int32_t v) { SetStore(m_nDivCount, v); }
    std::int32_t GetTextSize() const { return m_nTextSize; }
    void SetTextSize(std::int32_t v) { SetStore(m_nTextSize, v); }
    float GetMax() const { return m_fMax; }
    void SetMax(float v) { SetStore(m_fMax, v); }
    float GetValue() const { return m_pointer.displayed; }
    void SetValue(float v) {
        if (std::isfinite(v)) {    // a value that has no place on the scale is refused
            // With all three values equal the pointer jumps at once, and a tick still to come
            // finds no distance left and snaps in place.
            m_pointer.target = m_pointer.current = m_pointer.displayed = v;
            Repaint();
        }
        SetModifiedFlag();
    }
    std::int32_t GetBackColor() const { return m_crBackColor; }
    void SetBackColor(std::int32_t v) { SetStore(m_crBackColor, v); }
    bool GetEnable() const { return m_bEnable; }
    void SetEnable(bool v) { SetStoreOnly(m_bEnable, v); }
    QString GetDigits() {
        // The stored index is brought into range before it is named, which is why this getter is
        // not const.
        if (m_nDigits < 0 || m_nDigits > 6) m_nDigits = 1;
        return AccuracyName(m_nDigits);
    }
    void SetDigits(const QString& v) { SetStore(m_nDigits, std::int32_t(AccuracyIndexFromName(v))); }
    std::int32_t GetArrowColor() const { return m_crArrowColor; }
    void SetArrowColor(std::int32_t v) { SetStore(m_crArrowColor, v); }
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v) { SetStore(m_sTextStyle, v); }
    std::int32_t GetArrowWidth() const { return m_nArrowWidth; }
    void SetArrowWidth(std::int32_t v) { SetStore(m_nArrowWidth, v); }
    std::int32_t GetAmplifyer() const { return m_nAmplifyer; }
    // The same lower bound as on loading, since the value is a divisor for the scale numbers.
    void SetAmplifyer(std::int32_t v) { SetStore(m_nAmplifyer, v > 0 ? v : std::int32_t(1)); }
    bool GetHaveArrow() const { return m_bHaveArrow; }
    void SetHaveArrow(bool v) { SetStore(m_bHaveArrow, v); }
    QString GetUnit() const { return m_sUnit; }
    void SetUnit(const QString& v) { SetStore(m_sUnit, v); }

    std::int32_t m_nDivCount = 10;
    std::int32_t m_nTextSize = 9;
    float m_fMax = 10.0f;
    std::int32_t m_crBackColor = 0xFF0000;
    bool m_bEnable = true;
    std::int32_t m_nDigits = 1;
    std::int32_t m_crArrowColor = 0x0000FF;
    QString m_sTextStyle = QStringLiteral("FontStyleBoldItalic");
    std::int32_t m_nArrowWidth = 4;
    std::int32_t m_nAmplifyer = 1;
    bool m_bHaveArrow = false;
    QString m_sUnit = QStringLiteral("мВ");
    analog::Pointer m_pointer;
    bool m_bChanged = false;
};

// With the arrow on, the shaft stops one head length before the end and the head reaches as far
// beyond it. For width 4 from (0,0) to (100,0) the shaft ends at (96,0), the tip is (104,0) and
// the back corners are (96,4) and (96,-4).
void CKuvAnalogIndicatorCtrl::DrawPointer(QPainter& p, QPointF from, QPointF to, const QColor& colour,
                                          int width) const {
    // Flat caps end the shaft exactly at the arrow's base; a longer cap would overlap the head and
    // show darker in the translucent colour DrawControl passes.
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // A line without length has no direction, and the division by len below would fail, so it
    // takes the plain path.
    if (!m_bHaveArrow || len <= 0) {
        p.setPen(pen);
        p.drawLine(from, to);
        return;
    }
    // An arrow anchor centred on the end: its point one pen width beyond it.
    const qreal w = std::max(width, 2);
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    const QPointF base = to - u * w;
    p.setPen(pen);
    p.drawLine(from, base);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({to + u * w, base + n * w, base - n * w}));
}

// Paints from back to front: frame, dial, texts, pointer, then marks and numbers, so the scale
// lies over the pointer. A 200 x 200 rect at the origin gives centre 99, scale diameter D = 130
// and dial diameter d = 190.
void CKuvAnalogIndicatorCtrl::DrawControl(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
    const QColor background = backColor();
    // A disabled control shows fixed greys in place of both stored colours, which stay unchanged.
    const QColor dial = m_bEnable ? ColorFromRef(std::uint32_t(m_crBackColor)) : QColor(210, 210, 210);
    const QColor pointer = m_bEnable ? ColorFromRef(std::uint32_t(m_crArrowColor)) : QColor(192, 192, 192);
    // The lower bound keeps a negative property from reaching the pen and the hub's size; the
    // upper one bounds the hub, which is 4 * aw across.
    const int aw = std::clamp(m_nArrowWidth, 0, 1000);

    const int w = R - L + 1, h = B - T + 1, m = std::min(w, h);
    const int cx = (R - L - 1) / 2, cy = (B - T - 1) / 2;
    const int D = std::min(int(0.65 * (R - L)), int(0.65 * (B - T)));
    const int d = int(0.95 * (m - 1));
    const QRectF dialBox(int(cx - d / 2.0), int(cy - d / 2.0), d, d);

    // Frame.
    p.fillRect(QRect(L - 1, T - 1, w, h), background);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Argb(0x96000000), 1));
    p.drawRect(QRect(L + 2, T + 2, w - 5, h - 5));
    // The bright lines must follow the dark rectangle. At 200 x 200 its right and bottom edges lie
    // at 198, where the first pair covers them; the second pair runs at 199.
    p.setPen(QPen(Argb(0xE6FFFFFF), 1));
    p.drawLine(L + 1, T + h - 3, L + w - 3, T + h - 3);
    p.drawLine(L + w - 3, T + 1, L + w - 3, T + h - 3);
    p.setPen(QPen(Argb(0xC8FFFFFF), 1));
    p.drawLine(L, T + h - 2, L + w - 2, T + h - 2);
    p.drawLine(L + w - 2, T, L + w - 2, T + h - 2);

    // Dial, scale arc, rim, centre dot and hub.
    p.setPen(Qt::NoPen);
    p.setBrush(WithAlpha(dial, 10));
    p.drawEllipse(dialBox);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(WithAlpha(dial, 150), 8, Qt::SolidLine, Qt::FlatCap));
    // Qt takes sixteenths of a degree, counter-clockwise, so both values are negative. The arc
    // starts at 120 degrees and spans 300, the same figures that MarkAngle and PointerAngle use;
    // changing one alone would shift the scale against the pointer.
    p.drawArc(QRectF(cx - D / 2.0, cy - D / 2.0, D, D), -120 * 16, -300 * 16);
    p.setPen(QPen(WithAlpha(dial, 180), 5));
    p.drawEllipse(dialBox);
    p.setPen(Qt::NoPen);
    p.setBrush(dial);
    p.drawEllipse(QRectF(cx - 2, cy - 2, 4, 4));
    p.setBrush(WithAlpha(pointer, 190));
    p.drawEllipse(QRectF(cx - 2 * aw, cy - 2 * aw, 4 * aw, 4 * aw));

    // Multiplier and unit.
    const bool texts = m_nTextSize > 0;
    QFont font;
    if (texts) font = MakeFont(float(std::min(m_nTextSize, 1000)), FontStyleFromName(m_sTextStyle, 3));
    const QColor black = Argb(0xFF000000);
    if (texts) {
        p.setFont(font);
        p.setPen(black);
        // The scale numbers are divided by this factor, so the reader multiplies back: with Max
        // 1000 and factor 100 the last number is 10.
        DrawCentredText(p, QPointF(cx, cy - D / 4), QString::asprintf("x %d", int(m_nAmplifyer)));
        DrawCentredText(p, QPointF(cx, cy + 0.35 * D), m_sUnit);
    }

    // Pointer.
    const double theta = analog::PointerAngle(m_pointer.displayed, m_fMax);
    DrawPointer(p, QPointF(cx, cy), QPointF(cx + 0.45 * D * std::cos(theta), cy + 0.45 * D * std::sin(theta)),
                WithAlpha(pointer, 120), aw);

    const int n = analog::DrawnDivisions(m_nDivCount);
    if (n == 0) return;    // a scale without divisions has no marks and no numbers

    // Marks: whole divisions thick and dark with a light core, half divisions thin and light.
    const QPen dark(Argb(0xB4323232), 5), light(Argb(0xE6F0F0F0), 2);
    // Counting in half divisions puts whole ones at even i. Ten divisions give 21 marks, 15
    // degrees apart.
    for (int i = 0; i <= 2 * n; ++i) {
        const double phi = analog::MarkAngle(i, 2 * n);
        const QPointF outer(int(cx + 0.52 * D * std::cos(phi)), int(cy + 0.52 * D * std::sin(phi)));
        const QPointF inner(int(cx + 0.48 * D * std::cos(phi)), int(cy + 0.48 * D * std::sin(phi)));
        // The wide dark line goes first, so that the narrow light one drawn for every mark becomes
        // its core.
        if (i % 2 == 0) {
            p.setPen(dark);
            p.drawLine(outer, inner);
        }
        p.setPen(light);
        p.drawLine(outer, inner);
    }

    // Numbers and the end dots.
    for (int i = 0; i <= n; ++i) {
        const double phi = analog::MarkAngle(i, n);
        const QPointF at(int(cx + 0.6 * D * std::cos(phi)), int(cy + 0.6 * D * std::sin(phi)));
        const int dotX = int(cx + 0.4 * D * std::cos(phi)), dotY = int(cy + 0.4 * D * std::sin(phi));
        if (i == 0 || i == n) {
            p.setPen(Qt::NoPen);
            p.setBrush(Argb(0x96000000));
            // Half the pointer's width moves the first dot right and the last one left, towards
            // each other.
            p.drawEllipse(QRectF(i == 0 ? dotX + aw / 2 : dotX - aw / 2, dotY, 4, 4));
        }
        // Skipping only here keeps the end dots when the text size is 0 or less.
        if (!texts) continue;
        p.setFont(font);
        // The pen is set again on each pass because the end dot leaves it at NoPen, with which the
        // text would not show.
        p.setPen(black);
        DrawCentredText(p, at, analog::ScaleLabel(i, n, m_fMax, m_nAmplifyer, m_nDigits));
    }
}

// The table is built once, on the first call, and linked to the base class's table. Callers reach
// the properties by these numbers and names, so existing entries must keep both, and a new
// property needs a number of its own.
const DispatchTable& CKuvAnalogIndicatorCtrl::staticDispatchTable() {
    using C = CKuvAnalogIndicatorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvAnalogIndicator"), {
        property<&C::GetDivCount, &C::SetDivCount>(1, "DivCount").help(QStringLiteral("Количество делений на шкалу")),
        property<&C::GetTextSize, &C::SetTextSize>(2, "TextSize").help(QStringLiteral("Размер шрифта")),
        property<&C::GetMax, &C::SetMax>(3, "Max").help(QStringLiteral("Максимальное значение")),
        property<&C::GetValue, &C::SetValue>(4, "Value").help(QStringLiteral("Текущее значение")),
        property<&C::GetBackColor, &C::SetBackColor>(5, "BackColor").help(QStringLiteral("Цвет фона и ободков")),
        property<&C::GetEnable, &C::SetEnable>(6, "Enable").help(QStringLiteral("Активность")),
        property<&C::GetDigits, &C::SetDigits>(7, "Digits")
            .help(QStringLiteral("Точность:1;0.1;0.01;0.001;0.0001;0.00001;0.000001;")),
        property<&C::GetArrowColor, &C::SetArrowColor>(8, "ArrowColor").help(QStringLiteral("Цвет стрелочки")),
        property<&C::GetTextStyle, &C::SetTextStyle>(9, "TextStyle")
            .help(QStringLiteral("Стиль текста: FontStyleRegular; FontStyleBold; FontStyleItalic; "
                                 "FontStyleBoldItalic; FontStyleUnderline; FontStyleStrikeout;")),
        property<&C::GetArrowWidth, &C::SetArrowWidth>(10, "ArrowWidth").help(QStringLiteral("Толщина указателя")),
        property<&C::GetAmplifyer, &C::SetAmplifyer>(11, "Amplifyer").help(QStringLiteral("Множитель")),
        property<&C::GetHaveArrow, &C::SetHaveArrow>(12, "haveArrow")
            .help(QStringLiteral("Указатель в виде стрелочки")),
        property<&C::GetUnit, &C::SetUnit>(13, "Unit").help(QStringLiteral("Единица измерения")),
    });
    return t;
}

} // namespace kuv

// Hosts find the control by these identifiers, so they have to stay the same when the class is
// renamed or changed.
KUV_COMPONENT_MODULE(kuv::CKuvAnalogIndicatorCtrl, "KuvAnalogIndicator", "{7D0584E4-640B-40BF-AD61-B9A7EA64C55B}",
                     "{4CA95A43-78E4-4772-8339-0BDD2B36C071}", "Kuv.AnalogIndicator.1", "Стрелочный индикатор", 1, 1)
