// ЖК индикатор: one number as a row of segment digits; places that changed at the
// last value are drawn in a colour of their own, unlit segments stay faintly visible.
#include "LcdDigits.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace kuv {

namespace {

constexpr std::uint32_t kGhost = 0x14323232;   // unlit segments and the unlit minus bar

// A segment with triangular caps: the line's ends are points half the width beyond its ends.
void drawTriangleCapped(QPainter& p, QPointF a, QPointF b, qreal width, const QColor& c) {
    const QPointF d = b - a;
    const qreal len = std::hypot(d.x(), d.y());
    if (len <= 0 || width <= 0) return;
    // Both offsets are half the width long, u along the line and n across it. From 0,0 to 10,0
    // with width 4, u is 2,0 and n is 0,2: the tips lie at -2 and 12 and the flanks run from 0 to
    // 10.
    const QPointF u = d / len * (width / 2);
    const QPointF n(-u.y(), u.x());
    const QPolygonF poly({a - u, a + n, b + n, b + u, b - n, a - n});
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(poly);
}

} // namespace

// A number from pin 1 or from IndValue is kept in m_fValue, and UpdateDigits() turns it into the
// characters and change marks of m_digits. DrawControl() lays those places out and DrawDigit()
// paints each one; the number itself is consulted again only for the minus bar. Setters that alter
// the number of places clear the old ones through ResetDigits() first.
class CKuvTableLCDCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (!versionsReach(0x10000)) return;
        bool bold = m_nBold != 0;
        px.exchange(QStringLiteral("Цвет Фона"), m_crBackColor, std::optional<std::int32_t>(0x007F7F));
        px.exchange(QStringLiteral("Цвет текста"), m_crTextColor, std::optional<std::int32_t>(0));
        // Two separate stored values cover the fraction: this one only decides, by being 0 or not,
        // whether the point and fraction are drawn, while fractionCount says how many places.
        // SetPrecision() sets both to the same index.
        px.exchange(QStringLiteral("Точность"), m_nPrecision, std::optional<std::int32_t>(2));
        px.exchange(QStringLiteral("Размер цифр"), m_nTextSize, std::optional<std::int32_t>(40));
        px.exchange(QStringLiteral("Стиль текста"), m_sTextStyle, std::optional<QString>(QStringLiteral("FontStyleBoldItalic")));
        px.exchange(QStringLiteral("Активность"), m_bEnable, std::optional<bool>(true));
        px.exchange(QStringLiteral("Цвет текста в неактивном состоянии"), m_crInactiveColor,
                    std::optional<std::int32_t>(0xC0C0C0));
        px.exchange(QStringLiteral("Цифр до запятой"), m_digits.integerCount, std::optional<int>(3));
        px.exchange(QStringLiteral("Цифр после запятой"), m_digits.fractionCount, std::optional<int>(2));
        px.exchange(QStringLiteral("Жирный шрифт"), bold, std::optional<bool>(true));
        px.exchange(QStringLiteral("Цвет измененного разряда"), m_crChangeColor, std::optional<std::int32_t>(0));
        // Only loading writes back, so saving cannot turn a held m_nBold of -1 into 1.
        if (!px.isSaving()) {
            m_nBold = bold ? 1 : 0;
            // The digit tables hold six places each: stored counts are kept inside them.
            m_digits.integerCount = lcd::ClampIntegerCount(m_digits.integerCount);
            m_digits.fractionCount = lcd::ClampFractionCount(m_digits.fractionCount);
        }
    }

    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Цифровой индикатор")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("ЖК индикатор"));
        ApplyStandardSize(115, 45, 320, 110, true);
        AddContact(1, QStringLiteral("Число"), QStringLiteral("Данные для отображения"), 0.0f, 0.5f, CONTACT_INPUT,
                   IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddPropertyManagerContact();
        m_nValueState = 1;
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) {
            // Bad and uncertain values are treated alike: 0 makes DrawControl() use the inactive
            // colour as ground. Other types leave the state unchanged.
            if (parametrType == VT_KUV_FLOAT) m_nValueState = 1;
            else if (parametrType == VT_KUV_FLOAT_BAD || parametrType == VT_KUV_FLOAT_UNCERTAIN) m_nValueState = 0;
            m_fValue = bitsFloat(parametr);
            UpdateDigits();
        }
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        return 0;
    }

    void DrawControl(QPainter& p, const QRect& r) override;

private:
    // Places from the value, in the operator view only.
    void UpdateDigits() {
        // Outside the operator view m_fValue has already been stored by the caller, but the places
        // stay as they were until a later update.
        if (!m_bOperateView) return;
        m_digits.update(m_fValue);
        Repaint();
    }
    void ResetDigits() { m_digits.reset(); }
    void DrawDigit(QPainter& p, const QBrush& ground, qreal lineHeight, QChar ch, std::uint32_t colour, int x1, int y1,
                   int x2, int y2);

    // ---- accessors ----
    void ResetValue() {
        m_fValue = 0;
        UpdateDigits();
    }
    // Unlike ResetValue() this clears the places and keeps m_fValue, so IndValue still returns the
    // last number.
    void ResetState() {
        ResetDigits();
        Repaint();
        SetModifiedFlag();
    }
    float GetIndValue() const { return m_fValue; }
    void SetIndValue(float v) {
        m_fValue = v;
        UpdateDigits();
        SetModifiedFlag();
    }
    std::int32_t GetBackColor() const { return m_crBackColor; }
    void SetBackColor(std::int32_t v) { SetStore(m_crBackColor, v); }
    std::int32_t GetTextColor() const { return m_crTextColor; }
    void SetTextColor(std::int32_t v) { SetStore(m_crTextColor, v); }
    std::int16_t GetTextSize() const { return std::int16_t(m_nTextSize); }
    void SetTextSize(std::int16_t v) { SetStore(m_nTextSize, std::int32_t(v)); }
    QString GetTextStyle() const { return m_sTextStyle; }
    void SetTextStyle(const QString& v) { SetStore(m_sTextStyle, v); }
    QString GetPrecision() {
        // The answer comes from the number of fraction places, not from m_nPrecision; the index in
        // the name list equals that number, 2 for 0.01.
        const int n = m_digits.fractionCount;
        if (n >= 0 && n <= 6) return AccuracyNames()[n];
        m_nPrecision = 2;
        return QStringLiteral("0.01");
    }
    void SetPrecision(const QString& text) {
        int index = int(AccuracyNames().indexOf(text));
        if (index < 0) index = 2;
        m_nPrecision = index;
        // The comparison has to precede the assignment below, which makes both sides equal. An
        // unchanged count keeps the digits on display.
        if (index != m_digits.fractionCount) ResetDigits();
        m_digits.fractionCount = index;
        Repaint();
        SetModifiedFlag();
    }
    bool GetEnable() const { return m_bEnable; }
    void SetEnable(bool v) { SetStore(m_bEnable, v); }
    std::int32_t GetInactiveColor() const { return m_crInactiveColor; }
    void SetInactiveColor(std::int32_t v) { SetStore(m_crInactiveColor, v); }
    QString GetIntegerDigits() const {
        const int n = m_digits.integerCount;
        return n >= 2 && n <= 6 ? QString::number(n) : QStringLiteral("1");
    }
    void SetIntegerDigits(const QString& text) {
        int n = 1;
        for (int i = 1; i <= 6; ++i)
            if (text == QString::number(i)) n = i;
        if (n != m_digits.integerCount) ResetDigits();
        SetStore(m_digits.integerCount, n);
    }
    bool GetBoldFont() const { return m_nBold != 0; }
    void SetBoldFont(bool v) {
        // A stored TRUE of -1 counts as different from the new value taken as 1.
        if (m_nBold != (v ? 1 : 0)) ResetDigits();
        SetStore(m_nBold, std::int32_t(v ? -1 : 0));
    }
    std::int32_t GetTextChangeColor() const { return m_crChangeColor; }
    void SetTextChangeColor(std::int32_t v) {
        m_crChangeColor = v;     // not a change of the project
        Repaint();
    }

    std::int32_t m_crBackColor = 0;
    std::int32_t m_crTextColor = 0;
    std::int32_t m_nPrecision = 2;
    float m_fValue = 0;
    std::int32_t m_nTextSize = 0;
    QString m_sTextStyle;
    bool m_bEnable = false;
    std::int32_t m_nValueState = 1;
    std::int32_t m_crInactiveColor = 0;
    lcd::Digits m_digits;
    // Non-zero means bold: it is 1 after loading and -1 after SetBoldFont(true), so painting tests
    // against 0, not 1.
    std::int32_t m_nBold = 1;
    std::int32_t m_crChangeColor = 0;
};

void CKuvTableLCDCtrl::DrawControl(QPainter& p, const QRect& r) {
    if (m_nTextSize <= 0) return;    // no font of that size: nothing is drawn
    const int left = r.left(), top = r.top();
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = MakeFont(float(m_nTextSize), FontStyleFromName(m_sTextStyle, 3));
    const qreal F = m_nTextSize;
    const qreal H = QFontMetricsF(font).lineSpacing();
    const bool bold = m_nBold != 0;
    // A tenth of the line height for bold, a fifteenth otherwise, cut to whole pixels: 45 gives 4
    // or 3. DrawDigit() computes its stroke width by the same formula; here it sets the depth of
    // the shaded rim.
    const int s = int(H / (bold ? 10 : 15));

    // The inactive colour replaces the ground, not the digits, both for a disabled indicator and
    // for a value of poor quality.
    const std::uint32_t groundRef =
        std::uint32_t(!m_bEnable || m_nValueState == 0 ? m_crInactiveColor : m_crBackColor);
    const QColor text = ColorFromRef(std::uint32_t(m_crTextColor));
    const QColor ground = ColorFromRef(groundRef);
    const QBrush textBrush(text), groundBrush(ground), ghostBrush(Argb(kGhost));
    p.fillRect(QRectF(0, 0, right, bottom), groundBrush);

    if (s > 0) {
        QColor edge = text, clear = ground;
        edge.setAlpha(155);
        clear.setAlpha(0);
        // Each call fills one rim strip, fading from the partly transparent text colour at the
        // border to full transparency about 2 * s further in.
        auto shade = [&](QPointF from, QPointF to, QColor c0, QColor c1, QRectF area) {
            QLinearGradient g(from, to);
            g.setColorAt(0, c0);
            g.setColorAt(1, c1);
            p.fillRect(area, QBrush(g));
        };
        const int h = bottom - top;
        shade({0, 0}, {0, qreal(2 * s)}, edge, clear, QRectF(0, -1, right, 2 * s));
        shade({0, qreal(h - 2 * s - 1)}, {0, qreal(h)}, clear, edge, QRectF(0, bottom - 2 * s - top, right, 2 * s));
        shade({0, 0}, {qreal(2 * s), 0}, edge, clear, QRectF(-1, 0, 2 * s, bottom));
        shade({qreal(right - 2 * s - 1), 0}, {qreal(right), 0}, clear, edge, QRectF(right - 2 * s, 0, right, bottom));
    }

    // g is the gap unit and step the distance between digits. Size 40 gives 10 and 50: with left
    // at 0 the first digit spans 30 to 60 and the second 80 to 110, and the 30 pixels in front
    // leave room for the minus bar.
    const int g = int(F * 0.25);
    const int step = int(F + g);
    const int mid = (bottom - top) / 2;
    const int hh = int(H * 0.5);
    const int n = lcd::ClampIntegerCount(m_digits.integerCount);
    const std::uint32_t textRef = std::uint32_t(m_crTextColor), changeRef = std::uint32_t(m_crChangeColor);
    for (int i = 0; i < n; ++i) {
        DrawDigit(p, groundBrush, H, m_digits.integer[i], m_digits.integerChanged[i] ? changeRef : textRef,
                  left + 3 * g + i * step, mid - hh, left + g + (i + 1) * step, mid + hh);
        if (i == 0) {
            const QRectF bar(left + g / 2, mid - g / 2, 2 * g, g);
            const bool dash = m_digits.integer[0] == QLatin1Char('-');
            // The bar is lit only if the first place does not already show a minus, so the sign is
            // not shown twice. For NaN both comparisons fail and no bar is drawn, not even the
            // unlit one.
            if (m_fValue < 0 && !dash) p.fillRect(bar, textBrush);
            else if (m_fValue >= 0 || (m_fValue < 0 && dash)) p.fillRect(bar, ghostBrush);
        }
    }
    if (m_nPrecision == 0) return;
    // This is the left edge of the final integer digit. Continuing the example of size 40 with
    // three digits, it is 130 and that digit ends at 160; the point covers 175 to 185, B is 180
    // and the first fraction digit starts at 210.
    const qreal last = left + 3 * g + (n - 1) * step;
    p.fillRect(QRectF(int(last + F + g / 2), mid + hh - g / 2, g, g), textBrush);
    const int B = int(last + F + g);
    const int nf = lcd::ClampFractionCount(m_digits.fractionCount);
    for (int j = 0; j < nf; ++j)
        DrawDigit(p, groundBrush, H, m_digits.fraction[j], m_digits.fractionChanged[j] ? changeRef : textRef,
                  B + 3 * g + j * step, mid - hh, B + g + (j + 1) * step, mid + hh);
}

// Paints in layers whose order matters: diagonals first, then bands of ground that cut them back,
// then the straight segments over the bands. The ground brush must match the one that filled the
// face, or the bands would show.
void CKuvTableLCDCtrl::DrawDigit(QPainter& p, const QBrush& ground, qreal lineHeight, QChar ch, std::uint32_t colour,
                                 int x1, int y1, int x2, int y2) {
    const int w = int(lineHeight / (m_nBold != 0 ? 10 : 15));
    const int h = w / 2;
    const int dx = (x2 - x1) / 2, dy = (y2 - y1) / 2;
    const int cx = x1 + dx, cy = y1 + dy;
    const QColor lit = ColorFromRef(colour), unlit = Argb(kGhost);
    auto colourOf = [&](int segment) { return lcd::SegmentLit(segment, ch) ? lit : unlit; };

    QPen pen(unlit, w, Qt::SolidLine, Qt::FlatCap);
    auto flat = [&](QPointF a, QPointF b, const QColor& c) {
        pen.setColor(c);
        p.setPen(pen);
        p.drawLine(a, b);
    };
    // Three of the four half diagonals share this one test; only the upper right one is a segment
    // of its own.
    const QColor other = lcd::OtherDiagonalLit(ch) ? lit : unlit;
    flat({qreal(x1), qreal(y1)}, {qreal(cx), qreal(cy)}, other);
    flat({qreal(cx), qreal(cy)}, {qreal(x2), qreal(y2)}, other);
    flat({qreal(cx), qreal(cy)}, {qreal(x2), qreal(y1)}, colourOf(lcd::SegDiagonalUpperRight));
    flat({qreal(x1), qreal(y2)}, {qreal(cx), qreal(cy)}, other);

    // The bands cover the columns of the left, right and centre verticals. The centre one is
    // wider, so a gap stays between diagonal and segment: with w 6 it runs from cx - 4 to cx + 4,
    // the stroke itself from cx - 3 to cx + 3.
    p.fillRect(QRectF(x1 - h, y1 - h, w, y2 - y1 + w), ground);
    p.fillRect(QRectF(x2 - h, y1 - h, w, y2 - y1 + w), ground);
    p.fillRect(QRectF(x1 + dx - (2 * w) / 3, y1, w / 3 + w, y2 - y1), ground);

    struct Seg { int segment; int ax, ay, bx, by; };
    // Ends are pulled in because drawTriangleCapped() adds w / 2 at each. With x1 30, x2 60 and w
    // 4, h is 2 and the upper left segment goes from 32 to 42, its tips reaching 30 and 44; the
    // upper right one has tips at 46 and 60, so 2 pixels stay free in the middle.
    const Seg segs[] = {
        {lcd::SegTopLeft, x1 + h, y1, x2 - dx - h - 1, y1},
        {lcd::SegTopRight, x2 - dx + h + 1, y1, x2 - h, y1},
        {lcd::SegRightUpper, x2, y1 + h, x2, y1 + dy - h - 1},
        {lcd::SegRightLower, x2, y1 + dy + h + 1, x2, y2 - h},
        {lcd::SegBottomRight, x1 + dx + h + 1, y2, x2 - h, y2},
        {lcd::SegBottomLeft, x1 + h, y2, x2 - dx - h - 1, y2},
        {lcd::SegLeftLower, x1, y1 + dy + h + 1, x1, y2 - h},
        {lcd::SegLeftUpper, x1, y1 + h, x1, y1 + dy - h - 1},
        {lcd::SegMiddleRight, x1 + dx + h + 1, cy, x2 - w, cy},
        {lcd::SegMiddleLeft, x1 + w, cy, x2 - dx - h - 1, cy},
        {lcd::SegCentreUpper, cx, y1 + w, cx, y1 + dy - w},
        {lcd::SegCentreLower, cx, cy + w, cx, y2 - w},
    };
    for (const Seg& sg : segs)
        drawTriangleCapped(p, QPointF(sg.ax, sg.ay), QPointF(sg.bx, sg.by), w, colourOf(sg.segment));
}

const DispatchTable& CKuvTableLCDCtrl::staticDispatchTable() {
    using C = CKuvTableLCDCtrl;
    // Two names cross: id 8, the accuracy, is Digits with the libname Precision, while id 11, the
    // integer places, is Digits_ with the libname Digits. Mixing them up would swap what a caller
    // sets.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTableLCD"), {
        method<&C::ResetValue>(1, "ResetValue").libname("resetValue").help(QStringLiteral("Сброс в Нуль")),
        method<&C::ResetState>(2, "ResetState").libname("resetState").help(QStringLiteral("Сброс в неопределённость")),
        property<&C::GetIndValue, &C::SetIndValue>(3, "IndValue"),
        property<&C::GetBackColor, &C::SetBackColor>(4, "BackColor"),
        property<&C::GetTextColor, &C::SetTextColor>(5, "TextColor"),
        property<&C::GetTextSize, &C::SetTextSize>(6, "TextSize"),
        property<&C::GetTextStyle, &C::SetTextStyle>(7, "TextStyle").hidden(),
        property<&C::GetPrecision, &C::SetPrecision>(8, "Digits").libname("Precision")
            .help(QStringLiteral("Точность:1;0.1;0.01;0.001;0.0001;0.00001;0.000001;")),
        property<&C::GetEnable, &C::SetEnable>(9, "Enable"),
        property<&C::GetInactiveColor, &C::SetInactiveColor>(10, "InactiveColor"),
        property<&C::GetIntegerDigits, &C::SetIntegerDigits>(11, "Digits_").libname("Digits")
            .help(QStringLiteral("Цифр до запятой:1;2;3;4;5;6;")),
        property<&C::GetBoldFont, &C::SetBoldFont>(12, "BoldFont"),
        property<&C::GetTextChangeColor, &C::SetTextChangeColor>(13, "TextChangeColor"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTableLCDCtrl, "KuvTableLCD", "{6BCEEA2E-CDEC-487D-9FF5-0995248656C2}",
                     "{6E40DD34-3558-48CC-BCF6-0DD935E7FC53}", "Kuv.TableLCDCtrl.1", "ЖК индикатор", 1, 1)
