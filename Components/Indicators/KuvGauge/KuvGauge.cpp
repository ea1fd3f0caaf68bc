// Стрелочный индикатор №2: a round pointer instrument with a numbered scale,
// coloured zones and a glass highlight; a value on contact 1 moves the pointer.
// The drawing is the dial gauge model; the control keeps its properties there.
#include <ComponentModule.h>
#include <DrawnControl.h>
#include <DrawingHelpers.h>
#include <Gauge.h>

#include <kuv/numbers.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kuv {

// Shows a float as a pointer on a round dial, with nearly all state kept in m_gauge: the
// properties read and write the fields of its rim, face and pointer directly. Setters end in a
// repaint and the modified flag, either through Store or through a call on the model followed by
// Changed. Values from contact 1 come in through RefreshData, which stores them and repaints only
// on a noticeable change. DrawControl then hands over the background colour, lays the model out
// where the mode allows it, and draws. OnCreateComponent has to run before the properties chosen
// by name are used, since it fills the translated names they compare with.
class CKuvGaugeCtrl : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    gauge::Gauge m_gauge;
    // Index 0 is the name for a non-zero style and index 1 the name for style 0, so the index is
    // not the style number. In m_zoneNames the index is the zone type itself.
    QString m_styleNames[2];
    QString m_zoneNames[6];
    QString m_positionNames[2];
    // Holds m_crBack as last handed to the model, in its own form and not as ARGB, so DrawControl
    // can compare the two directly.
    std::uint32_t m_lastBackColor = 0;

    // The face paints in the design view as well (the frame paints the operator view).
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    // Longest accepted little-mark count per division.
    static constexpr std::int32_t kMaxLittlePerDivision = 1000;

private:
    // The accessors return references into the model, so a setter can give Store both the part and
    // one of its fields. They dereference the part pointers directly, so the parts must exist
    // before any property is used.
    gauge::BackCircle& rim() { return *m_gauge.rim; }
    gauge::Dial& face() { return *m_gauge.face; }
    gauge::Needle& needle() { return *m_gauge.pointer; }
    const gauge::BackCircle& rim() const { return *m_gauge.rim; }
    const gauge::Dial& face() const { return *m_gauge.face; }
    const gauge::Needle& needle() const { return *m_gauge.pointer; }

    // The setter pattern: store into a part (a changed value drops its picture), repaint, mark modified.
    template <class T>
    void Store(gauge::CircleObject& part, T& field, const T& v) {
        // The field must belong to the part passed with it, because the part named here is the one
        // whose picture is dropped.
        part.Assign(field, v);
        // The pointer has images of its own besides the part's picture. The part is recognised by
        // address, and the images are dropped even when the new value equals the old one.
        if (&part == m_gauge.pointer.get()) needle().DropImages();
        Repaint();
        SetModifiedFlag();
    }
    // Second half of a setter that has already changed the model by another way than Store.
    void Changed() {
        Repaint();
        SetModifiedFlag();
    }
    // Swaps the red and blue bytes and makes the colour opaque: 0x00112233 becomes 0xFF332211. The
    // top byte of the input is ignored.
    static std::uint32_t ToArgb(std::int32_t colorref) {
        const std::uint32_t c = std::uint32_t(colorref);
        return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    // The way back drops the alpha: 0xFF332211 gives 0x00112233 again.
    static std::int32_t ToColorRef(std::uint32_t argb) {
        return std::int32_t(((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
    }
    // Each angle becomes a float before the subtraction, so the difference cannot overflow an
    // integer. It is negative when angleTo lies below angleFrom.
    float SpanDegrees() const { return float(face().angleTo) - float(face().angleFrom); }
    // The zones are held in degrees, so the percentage follows the angles in force when it is
    // read: 54 degrees are 20% of a span of 270 but 30% of a span of 180. A zero span gives 0
    // instead of a division by zero.
    float PercentOf(float degrees) const {
        const float span = SpanDegrees();
        return span != 0.0f ? degrees / span * 100.0f : 0.0f;
    }
    // Uses the span at the moment of the call, so set the angles before the zone percentages: 20%
    // of 270 is stored as 54 degrees.
    float DegreesOf(float percent) const { return SpanDegrees() / 100.0f * percent; }

public:
    // ---- properties -----------------------------------------------------------------------------
    float GetCurrentValue() const { return m_gauge.value; }
    // Stores the value as given, without the tolerance test of RefreshData, and marks the control
    // modified, which the contact branch there does not do.
    void SetCurrentValue(float v) { m_gauge.value = v; Changed(); }
    QString GetStyle() const { return m_gauge.style ? m_styleNames[0] : m_styleNames[1]; }
    void SetStyle(const QString& name) {
        // Only the second name gives 0; the first name and unknown text give 1. The extra
        // comparison settles the case where both names are the same text, for example before they
        // are filled in: the result is then 1.
        const std::int32_t s = name == m_styleNames[1] && name != m_styleNames[0] ? 0 : 1;
        if (s != m_gauge.style) {
            // The model, the rim and the dial each take the style, so the three have to change
            // together.
            m_gauge.style = s;
            rim().SetStyle(s);
            face().SetStyle(s);
        }
        Changed();
    }
    bool GetDrawBorder() const { return rim().border; }
    void SetDrawBorder(bool v) { Store(rim(), rim().border, v); }
    // Colours cross this interface as COLORREF and are kept in the model as ARGB, so each colour
    // property converts in both directions.
    std::int32_t GetBorderColor() const { return ToColorRef(rim().borderColor); }
    void SetBorderColor(std::int32_t c) { Store(rim(), rim().borderColor, ToArgb(c)); }
    std::int32_t GetGaugeColor() const { return ToColorRef(rim().color); }
    void SetGaugeColor(std::int32_t c) { Store(rim(), rim().color, ToArgb(c)); }
    std::int32_t GetDialBackColor() const { return ToColorRef(face().color); }
    void SetDialBackColor(std::int32_t c) { Store(face(), face().color, ToArgb(c)); }
    std::int32_t GetDigitsColor() const { return ToColorRef(face().digitsColor); }
    void SetDigitsColor(std::int32_t c) { Store(face(), face().digitsColor, ToArgb(c)); }
    std::int32_t GetBigLinesColor() const { return ToColorRef(face().bigColor); }
    void SetBigLinesColor(std::int32_t c) { Store(face(), face().bigColor, ToArgb(c)); }
    std::int32_t GetLittleLinesColor() const { return ToColorRef(face().littleColor); }
    void SetLittleLinesColor(std::int32_t c) { Store(face(), face().littleColor, ToArgb(c)); }
    std::int32_t GetNeedleColor() const { return ToColorRef(needle().needleColor); }
    void SetNeedleColor(std::int32_t c) { Store(needle(), needle().needleColor, ToArgb(c)); }
    std::int32_t GetUnderlineColor() const { return ToColorRef(face().underlineColor); }
    void SetUnderlineColor(std::int32_t c) { Store(face(), face().underlineColor, ToArgb(c)); }
    bool GetUnderlineVisible() const { return face().underlineVisible; }
    void SetUnderlineVisible(bool v) { Store(face(), face().underlineVisible, v); }
    bool GetDigitsVisible() const { return face().digitsVisible; }
    void SetDigitsVisible(bool v) { Store(face(), face().digitsVisible, v); }
    std::int32_t GetBigLinesLength() const { return face().bigLength; }
    void SetBigLinesLength(std::int32_t v) { Store(face(), face().bigLength, v); }
    std::int32_t GetLittleLinesLength() const { return face().littleLength; }
    void SetLittleLinesLength(std::int32_t v) { Store(face(), face().littleLength, v); }
    std::int32_t GetBiglinesWidth() const { return face().bigWidth; }
    void SetBiglinesWidth(std::int32_t v) { Store(face(), face().bigWidth, v); }
    std::int32_t GetLittleLinesWidth() const { return face().littleWidth; }
    void SetLittleLinesWidth(std::int32_t v) { Store(face(), face().littleWidth, v); }
    std::int32_t GetUnderlineWidth() const { return face().underlineWidth; }
    void SetUnderlineWidth(std::int32_t v) { Store(face(), face().underlineWidth, v); }
    // Setters for the pointer go through Store like the others, but there they also discard its
    // images.
    std::int32_t GetNeedleLength() const { return needle().length; }
    void SetNeedleLength(std::int32_t v) { Store(needle(), needle().length, v); }
    QString GetNeedleWidth() const { return csprintf("%d", needle().widthDivisor); }
    // Not a number or below 1 gives 1: the divisor of the body width.
    void SetNeedleWidth(const QString& text) { Store(needle(), needle().widthDivisor, std::max(cAtoi(text), 1)); }
    std::int32_t GetNeedleArrowWidth() const { return needle().tipHalfWidth; }
    void SetNeedleArrowWidth(std::int32_t v) { Store(needle(), needle().tipHalfWidth, v); }
    std::int32_t GetAngleFrom() const { return face().angleFrom; }
    void SetAngleFrom(std::int32_t v) { Store(face(), face().angleFrom, v); }
    std::int32_t GetAngleTo() const { return face().angleTo; }
    void SetAngleTo(std::int32_t v) { Store(face(), face().angleTo, v); }
    float GetValueFrom() const { return face().valueFrom; }
    void SetValueFrom(float v) { Store(face(), face().valueFrom, v); }
    float GetValueTo() const { return face().valueTo; }
    void SetValueTo(float v) { Store(face(), face().valueTo, v); }
    std::int32_t GetMultiplexor() const { return face().multiplier; }
    void SetMultiplexor(std::int32_t v) { Store(face(), face().multiplier, v); }
    QString GetFontStyle();
    void SetFontStyle(const QString& name);
    std::int32_t GetFontSize() const { return face().fontSize; }
    void SetFontSize(std::int32_t v) { Store(face(), face().fontSize, v); }
    std::int32_t GetWidthZoneLine() const { return face().zoneLineWidth; }
    void SetWidthZoneLine(std::int32_t v) { Store(face(), face().zoneLineWidth, v); }
    // The three zone properties convert between the percentages seen outside and the degrees in
    // the dial, using the current span.
    float GetRedZonePercent() const { return PercentOf(face().redZone); }
    void SetRedZonePercent(float v) { Store(face(), face().redZone, DegreesOf(v)); }
    float GetYellowZonePercent() const { return PercentOf(face().yellowZone); }
    void SetYellowZonePercent(float v) { Store(face(), face().yellowZone, DegreesOf(v)); }
    float GetGreenZonePercent() const { return PercentOf(face().greenZone); }
    void SetGreenZonePercent(float v) { Store(face(), face().greenZone, DegreesOf(v)); }
    std::int32_t GetGradientZoneColorTone() const { return ToColorRef(face().zoneCentreColor); }
    void SetGradientZoneColorTone(std::int32_t c) { Store(face(), face().zoneCentreColor, ToArgb(c)); }
    QString GetDigitsPos() const { return face().digitsAbove ? m_positionNames[0] : m_positionNames[1]; }
    void SetDigitsPos(const QString& name) {
        // The first name and any unknown text give 1, numbers above the marks; only the second
        // name gives 0.
        m_gauge.SetDigitsPos(name == m_positionNames[0] ? 1 : name == m_positionNames[1] ? 0 : 1);
        Changed();
    }
    QString GetLLVS() const { return csprintf("%d", face().littlePerDivision); }
    // Not a number or below 1 gives 1; a count above the bound is held at it.
    void SetLLVS(const QString& text) {
        Store(face(), face().littlePerDivision, std::clamp(cAtoi(text), 1, kMaxLittlePerDivision));
    }
    QString GetZoneDialType();
    void SetZoneDialType(const QString& name);
    QString GetNeedleStyle() const;
    void SetNeedleStyle(const QString& name);
};

namespace {

// This array and kFontStyleValues are parallel: entry i of one belongs to entry i of the other, so
// extend both together and adjust the loops that count to 6.
const char* const kFontStyleNames[] = {"FontStyleRegular", "FontStyleBold", "FontStyleItalic", "FontStyleBoldItalic",
                                       "FontStyleUnderline", "FontStyleStrikeout"};
// The values are flag bits, not positions: 3 is bold and italic together, and strikeout is 8 at
// index 5.
const std::int32_t kFontStyleValues[] = {0, 1, 2, 3, 4, 8};

} // namespace

const DispatchTable& CKuvGaugeCtrl::staticDispatchTable() {
    using C = CKuvGaugeCtrl;
    // The table is built once, on the first call, and is chained to that of CKuvBasicOle. The help
    // texts for Style, DigitsPos and ZoneDialType repeat the choices that OnCreateComponent passes
    // to Translate, in the same order, so a renamed choice has to be changed in both places.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGauge"), {
        property<&C::GetCurrentValue, &C::SetCurrentValue>(1, "CurrentValue"),
        property<&C::GetStyle, &C::SetStyle>(2, "Style").help("Стиль:Объемный;Плоский;"),
        property<&C::GetDrawBorder, &C::SetDrawBorder>(3, "DrawBorder"),
        property<&C::GetBorderColor, &C::SetBorderColor>(4, "BorderColor"),
        property<&C::GetGaugeColor, &C::SetGaugeColor>(5, "GaugeColor"),
        property<&C::GetDialBackColor, &C::SetDialBackColor>(6, "DialBackColor"),
        property<&C::GetDigitsColor, &C::SetDigitsColor>(7, "DigitsColor"),
        property<&C::GetBigLinesColor, &C::SetBigLinesColor>(8, "BigLinesColor"),
        property<&C::GetLittleLinesColor, &C::SetLittleLinesColor>(9, "LittleLinesColor"),
        property<&C::GetNeedleColor, &C::SetNeedleColor>(10, "NeedleColor"),
        property<&C::GetUnderlineColor, &C::SetUnderlineColor>(11, "UnderlineColor"),
        property<&C::GetUnderlineVisible, &C::SetUnderlineVisible>(12, "UnderlineVisible"),
        property<&C::GetDigitsVisible, &C::SetDigitsVisible>(13, "DigitsVisible"),
        property<&C::GetBigLinesLength, &C::SetBigLinesLength>(14, "BigLinesLength"),
        property<&C::GetLittleLinesLength, &C::SetLittleLinesLength>(15, "LittleLinesLength"),
        property<&C::GetBiglinesWidth, &C::SetBiglinesWidth>(16, "BiglinesWidth"),
        property<&C::GetLittleLinesWidth, &C::SetLittleLinesWidth>(17, "LittleLinesWidth"),
        property<&C::GetUnderlineWidth, &C::SetUnderlineWidth>(18, "UnderlineWidth"),
        property<&C::GetNeedleLength, &C::SetNeedleLength>(19, "NeedleLength"),
        property<&C::GetNeedleWidth, &C::SetNeedleWidth>(20, "NeedleWidth")
            .help("Параметр, показывающий, во сколько раз ширина половины стрелки меньше ширины круглого основания "
                  "стрелки:2;4;6;8;10;12;16;20;24;"),
        property<&C::GetNeedleArrowWidth, &C::SetNeedleArrowWidth>(21, "NeedleArrowWidth"),
        property<&C::GetAngleFrom, &C::SetAngleFrom>(22, "AngleFrom"),
        property<&C::GetAngleTo, &C::SetAngleTo>(23, "AngleTo"),
        property<&C::GetValueFrom, &C::SetValueFrom>(24, "ValueFrom"),
        property<&C::GetValueTo, &C::SetValueTo>(25, "ValueTo"),
        property<&C::GetMultiplexor, &C::SetMultiplexor>(26, "Multiplexor").help("Число, отображаемое под стрелкой"),
        property<&C::GetFontStyle, &C::SetFontStyle>(27, "FontStyle")
            .help("Стиль шрифта: FontStyleRegular; FontStyleBold; FontStyleItalic; FontStyleBoldItalic; "
                  "FontStyleUnderline; FontStyleStrikeout;"),
        property<&C::GetFontSize, &C::SetFontSize>(28, "FontSize"),
        property<&C::GetWidthZoneLine, &C::SetWidthZoneLine>(29, "WidthZoneLine"),
        property<&C::GetRedZonePercent, &C::SetRedZonePercent>(30, "RedZonePercent"),
        property<&C::GetYellowZonePercent, &C::SetYellowZonePercent>(31, "YellowZonePercent"),
        property<&C::GetGreenZonePercent, &C::SetGreenZonePercent>(32, "GreenZonePercent"),
        property<&C::GetGradientZoneColorTone, &C::SetGradientZoneColorTone>(33, "GradientZoneColorTone"),
        property<&C::GetDigitsPos, &C::SetDigitsPos>(34, "DigitsPos")
            .help("Расположение чисел относительно рисок:Числа над рисками;Числа под рисками;"),
        property<&C::GetLLVS, &C::SetLLVS>(35, "LLVS").help("Частота расположения маленьких рисок:1;2;4;5;10;"),
        property<&C::GetZoneDialType, &C::SetZoneDialType>(36, "ZoneDialType")
            .help("Тип линии, которая отображает зоны:Отсутствует;Отдельно градиентная;Отдельно четкие границы;"
                  "Отдельно только красная;На рисках;На рисках только красная;"),
        property<&C::GetNeedleStyle, &C::SetNeedleStyle>(37, "NeedleStyle")
            .help("Стиль стрелки:Style_1;Style_2;Style_3;Style_4;Style_5;Style_6;Style_7;"),
    });
    return t;
}

int CKuvGaugeCtrl::OnCreateComponent() {
    const QString stem = QStringLiteral("Стрелочный индикатор №2");
    // On failure nothing further is set up: no contacts are added and the name arrays stay empty.
    if (OnCreate(stem) == -1) return -1;
    SetIndexedCaption(stem);
    ApplyStandardSize(115, 45, 260, 260, true);
    // RefreshData tests for this contact number, 1, and decodes its parameter as a float, so
    // number and value type must agree with the code there.
    AddContact(1, QStringLiteral("Число (Yn)"), QStringLiteral("Входное значение"), 1.0f, 0.5f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddPropertyManagerContact();
    // The setters compare with these translated texts exactly, so a property takes the name in the
    // translated form, not necessarily the one written here.
    m_styleNames[0] = Translate(QStringLiteral("Объемный"));
    m_styleNames[1] = Translate(QStringLiteral("Плоский"));
    const QString zones[] = {QStringLiteral("Отсутствует"), QStringLiteral("Отдельно градиентная"),
                             QStringLiteral("Отдельно четкие границы"), QStringLiteral("Отдельно только красная"),
                             QStringLiteral("На рисках"), QStringLiteral("На рисках только красная")};
    // The order of the list defines the zone type numbers: SetZoneDialType stores the index of the
    // matching name.
    for (int i = 0; i < 6; ++i) m_zoneNames[i] = Translate(zones[i]);
    m_positionNames[0] = Translate(QStringLiteral("Числа над рисками"));
    m_positionNames[1] = Translate(QStringLiteral("Числа под рисками"));
    return 0;
}

// Not const, because a style outside the table is replaced in the model by bold. A combination
// such as 5, bold and underlined, has no name here, so reading it resets it to 1.
QString CKuvGaugeCtrl::GetFontStyle() {
    for (int i = 0; i < 6; ++i)
        if (face().fontStyle == kFontStyleValues[i]) return QString::fromLatin1(kFontStyleNames[i]);
    m_gauge.SetFontStyle(1);
    return QStringLiteral("FontStyleBold");
}

void CKuvGaugeCtrl::SetFontStyle(const QString& name) {
    std::int32_t style = 1;   // an unknown name means bold
    for (int i = 0; i < 6; ++i)
        if (name == QLatin1String(kFontStyleNames[i])) style = kFontStyleValues[i];
    // Goes through the model's own setter and not Store, so the repaint and the modified flag come
    // from Changed.
    m_gauge.SetFontStyle(style);
    Changed();
}

QString CKuvGaugeCtrl::GetZoneDialType() {
    // The range check must come before the lookup: m_zoneNames has six entries, and another type
    // would index past them. A type out of range is first set to 1 in the model.
    if (face().zoneType < 0 || face().zoneType > 5) m_gauge.SetZoneDialType(1);
    return m_zoneNames[face().zoneType];
}

void CKuvGaugeCtrl::SetZoneDialType(const QString& name) {
    // Unknown text selects type 1, the same fallback as in GetZoneDialType.
    std::int32_t type = 1;
    for (int i = 0; i < 6; ++i)
        if (name == m_zoneNames[i]) {
            type = i;
            // The first match wins, so if two names translate to the same text the lower type is
            // chosen.
            break;
        }
    m_gauge.SetZoneDialType(type);
    Changed();
}

// Styles count from 0 and names from 1: style 0 reads as Style_1 and style 6 as Style_7. Anything
// else reads as Style_2, which matches the default of SetNeedleStyle.
QString CKuvGaugeCtrl::GetNeedleStyle() const {
    const std::int32_t s = needle().style;
    return QStringLiteral("Style_%1").arg(s >= 0 && s <= 6 ? s + 1 : 2);
}

void CKuvGaugeCtrl::SetNeedleStyle(const QString& name) {
    // An unknown name keeps 1, that is Style_2; "Style_3" gives 2.
    std::int32_t style = 1;
    for (int i = 0; i < 7; ++i)
        if (name == QStringLiteral("Style_%1").arg(i + 1)) style = i;
    m_gauge.SetNeedleStyle(style);
    Changed();
}

void CKuvGaugeCtrl::DrawControl(QPainter& p, const QRect& r) {
    // The first test covers a model that has no background yet. m_lastBackColor starts at 0, so a
    // black m_crBack, also 0, would otherwise look unchanged and never be passed on.
    if (!m_gauge.backColor || m_crBack != m_lastBackColor) {
        m_lastBackColor = m_crBack;
        m_gauge.SetBackColor(ToArgb(std::int32_t(m_crBack)));
    }
    // The operator view lays the model out for its size while stopped; a running
    // gauge keeps the last layout (or makes its first one), the design view the
    // model's own geometry.
    const bool laidOut = m_gauge.layoutWidth != 0 || m_gauge.layoutHeight != 0;
    // The size comparison avoids a new layout on each paint. A gauge laid out at 260 x 260 and
    // resized to 300 x 300 while running keeps the old layout until a paint after it has stopped.
    if ((!m_bRunning || !laidOut) && m_bOperateView == 1 &&
        (m_gauge.layoutWidth != r.width() || m_gauge.layoutHeight != r.height()))
        m_gauge.Layout(0, 0, r.width(), r.height());
    p.save();
    // The layout starts at 0, 0, so the painter is moved to the corner of r; save and restore keep
    // that shift from the caller.
    p.translate(r.topLeft());
    m_gauge.Draw(p);
    p.restore();
}

LRESULT CKuvGaugeCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    // Only WM_PAINT outside the operator view is handled below; everything else goes to the base
    // class.
    if (msg != WM_PAINT || m_bOperateView == 1) return CKuvDrawnControl::windowProc(msg, w, l);
    QPainter* target = paintPainter();
    QRect client;
    // Without a painter or a client area there is nothing to draw on, and the message still counts
    // as handled.
    if (!target || !GetClientRect(hwnd(), &client)) return 0;
    const QImage face = RenderFace(client.width(), client.height());
    // A null image means no face could be made; the window is then left as it is.
    if (!face.isNull()) target->drawImage(QPoint(0, 0), face);
    return 0;
}

std::int32_t CKuvGaugeCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                        std::int32_t parametr, std::int32_t parametrType) {
    // Input moves the pointer only while the control is running; in the stopped state the value
    // stays as it was.
    if (pinNum == 1 && m_bRunning) {
        const float current = m_gauge.value, v = bitsFloat(parametr);
        // The tolerance is relative, about 0.01% of the value: at 100 the limit is 0.01, so
        // 100.005 is skipped and 100.02 is taken. The comparison is with the last stored value, so
        // small steps add up until they pass. Comparisons with NaN are false, so a NaN input is
        // skipped, and without the isnan test a NaN already stored could never be replaced.
        if (std::isnan(current) || std::fabs(current - v) > std::fabs(current + v) * 0.00005f) {
            m_gauge.value = v;
            Repaint();
        }
    }
    // The base class gets the call for every contact, running or not, and also when the value was
    // skipped. Its result is not used; the method returns 0.
    CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    return 0;
}

} // namespace kuv

// Stands outside the namespace, so the class name is written in full.
KUV_COMPONENT_MODULE(kuv::CKuvGaugeCtrl, "KuvGauge", "{653AC2AC-67E9-4CC6-A830-E40EDE8549CD}",
                     "{AEED7B10-933B-47A6-88D4-B1EF6FF5402A}", "Kuv.KuvGaugeCtrl.1", "Стрелочный индикатор №2", 1, 1)
