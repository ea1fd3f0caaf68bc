// Цифровой индикатор: one number as text in a framed box, octal, decimal or hexadecimal.
#include "TableFormat.h"

#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <QFontMetricsF>
#include <QPainter>

namespace kuv {

namespace {
// The same three words serve m_nEnable and m_nValueState: -1 shows the number in the text colour,
// 13 shows it in the inactive colour, 0 replaces it with stars. Both fields must be -1 for the
// text colour.
constexpr std::int16_t kActive = -1, kDimmed = 13, kOff = 0;
} // namespace

// Numbers arrive as 32-bit words on pin 1, as doubles on pin 3 or as records on either, and each
// route ends in FormatValue(), which turns the held number into m_sText. DrawControl() paints that
// stored text, so a method that changes the number, the precision or the record type has to call
// FormatValue() before the screen can follow.
class CKuvTableCtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (versionsReach(0x10000)) {
            px.exchange(QStringLiteral("Цвет Фона"), m_crBackColor, std::optional<std::int32_t>(0x7F7F));
            px.exchange(QStringLiteral("Цвет текста"), m_crTextColor, std::optional<std::int32_t>(0));
            px.exchange(QStringLiteral("Точность"), m_nPrecision, std::optional<std::int32_t>(1));
            // The precision indexes a list of seven formats: a stored index outside it is one place.
            if (m_nPrecision < 0 || m_nPrecision > 6) m_nPrecision = 1;
        }
        if (versionsReach(0x10001)) {
            px.exchange(QStringLiteral("Размер цифр"), m_nTextSize, std::optional<std::int32_t>(14));
            px.exchange(QStringLiteral("Стиль текста"), m_sTextStyle,
                        std::optional<QString>(QStringLiteral("FontStyleBoldItalic")));
            px.exchange(QStringLiteral("Активность"), m_nEnable, std::optional<std::int16_t>(kActive));
            px.exchange(QStringLiteral("Цвет текста в неактивном состоянии"), m_crInactiveColor,
                        std::optional<std::int32_t>(0xC0C0C0));
        }
    }

    int OnCreateComponent() override {
        const QString stem = QStringLiteral("Цифровой индикатор");
        if (OnCreate(stem) == -1) return -1;
        SetQueOnRun(3);
        SetIndexedCaption(stem);
        ApplyStandardSize(115, 45, 100, 40, true);
        AddContact(1, QStringLiteral("Число"), QStringLiteral("Данные для отображения"), 0.0f, 1.0f / 3, CONTACT_INPUT,
                   IN_SIGNAL, VALUE_FLOAT, false, false, true);
        AddPropertyManagerContact();
        AddContact(3, QStringLiteral("Число"), QStringLiteral("Данные для отображения"), 0.0f, 2.0f / 3, CONTACT_INPUT,
                   IN_DOUBLE, 14, false, false, true);
        m_nEnable = kActive;
        m_nValueState = kActive;
        // Strings 3, 4 and 5 are the ones registered in the module definition below, in the order
        // of NumberFormat, so m_nFormat can index this array directly.
        for (int i = 0; i < 3; ++i) m_formatNames[i] = LoadTranslatedString(3 + i);
        m_nFormat = table::FormatDecimal;
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
        if (pinNum != 1) return 0;
        // The parameter is a bare 32-bit word whose meaning depends on the type: 0x3F800000 is
        // 1065353216 as VT_KUV_LONG, while for the other types its bits are taken as a float,
        // giving 1.0.
        const double v = parametrType == VT_KUV_LONG ? double(parametr) : double(bitsFloat(parametr));
        // A type outside these three, VT_KUV_LONG among them, leaves the state set by an earlier
        // value.
        if (parametrType == VT_KUV_FLOAT) m_nValueState = kActive;
        else if (parametrType == VT_KUV_FLOAT_BAD) m_nValueState = kDimmed;
        else if (parametrType == VT_KUV_FLOAT_UNCERTAIN) m_nValueState = kOff;
        m_dShown = v;
        // Only the type word matters here: it takes FormatValue() off the 64-bit path that a
        // former RECORD_INT64 had chosen, so m_dShown is what gets printed. The payload is left as
        // it was and is not read.
        m_held.type = RECORD_DOUBLE;
        FormatValue();
        return 0;
    }

    std::int32_t RefreshData5(std::int32_t, std::int32_t pinNum, const QString&, double value,
                              std::int32_t type) override {
        if (pinNum != 3) return 0;
        // Here the quality goes into m_nEnable, the field behind the Enable property, so a good
        // double also switches a disabled indicator on again. The value 1 is none of the three
        // states and marks a type that carries no quality, for which m_nEnable stays unchanged.
        const std::int16_t enable = type == VT_KUV_DOUBLE ? kActive
                                    : type == VT_KUV_DOUBLE_BAD ? kDimmed
                                    : type == VT_KUV_DOUBLE_UNCERTAIN ? kOff
                                    : std::int16_t(1);
        if (enable != 1) {
            m_nEnable = enable;
            FormatValue();
            SetModifiedFlag();
        }
        m_dShown = value;
        m_held.type = RECORD_DOUBLE;
        FormatValue();
        return 0;
    }

    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
        if ((pinNum != 1 && pinNum != 3) || !record) return 0;
        // The copy keeps the type word for later calls of FormatValue(), for instance from
        // SetDigits(). A pointer in the payload is followed only by ReadRecord() on the next line;
        // this class does not go back to it afterwards.
        m_held = *record.as<const ValueRecord>();
        const table::RecordValue v = table::ReadRecord(m_held);
        // A record that gives neither number keeps the former ones, yet its type is already held,
        // so the text is rebuilt on the floating path.
        if (v.hasShown) m_dShown = v.shown;
        if (v.hasInteger) m_nInteger = v.integer;
        FormatValue();
        return 0;
    }

    void DrawControl(QPainter& p, const QRect& r) override;

private:
    bool active() const { return m_nEnable == kActive && m_nValueState == kActive; }

    // The text is rebuilt even outside the operator view, so it is current when painting next
    // happens; only the repaint request is tied to that view.
    void FormatValue() {
        m_sText = table::FormatValue(m_dShown, m_nInteger, m_held.type == RECORD_INT64, m_nFormat, m_nPrecision);
        if (m_bOperateView) Repaint();
    }

    // ---- accessors ----
    void ResetValue() {
        m_dShown = 0;
        FormatValue();
    }
    float GetIndValue() const { return float(m_dShown); }
    void SetIndValue(float v) {
        m_dShown = v;
        FormatValue();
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
    // Not const because it repairs the index: AccuracyName() must get 0 to 6, the same range the
    // loading code enforces.
    QString GetDigits() {
        if (m_nPrecision < 0 || m_nPrecision > 6) m_nPrecision = 1;
        return AccuracyName(m_nPrecision);
    }
    void SetDigits(const QString& text) {
        m_nPrecision = AccuracyIndexFromName(text);
        FormatValue();
        SetModifiedFlag();
    }
    // A BOOL at the interface; the 16-bit word it takes may also be 13 (dimmed), which
    // is kept and persisted but reads back as TRUE (a VARIANT_BOOL holds -1 or 0).
    bool GetEnable() const { return m_nEnable != kOff; }
    void SetEnable(std::int16_t v) {
        // A caller's TRUE may come as 1; it is turned into -1 because active() compares with
        // exactly that word. 0 and 13 pass unchanged.
        m_nEnable = v == kOff || v == kDimmed ? v : kActive;
        FormatValue();
        SetModifiedFlag();
    }
    std::int32_t GetInactiveColor() const { return m_crInactiveColor; }
    void SetInactiveColor(std::int32_t v) { SetStore(m_crInactiveColor, v); }
    QString GetValueType() {
        if (m_nFormat < 0 || m_nFormat > 2) m_nFormat = table::FormatDecimal;
        return m_formatNames[m_nFormat];
    }
    void SetValueType(const QString& name) {
        // Decimal is set first and so remains the result for a name that matches none of the
        // loaded strings.
        m_nFormat = table::FormatDecimal;
        for (int i = 0; i < 3; ++i)
            if (name == m_formatNames[i]) m_nFormat = i;
        SetModifiedFlag();
    }

    double m_dShown = 0;
    // Kept apart from m_dShown because a double holds all whole numbers exactly only up to 2^53.
    std::int64_t m_nInteger = 0;
    ValueRecord m_held;                 // type word RECORD_EMPTY (-1) until a value arrives
    QString m_sText = QStringLiteral("* * *");
    std::int16_t m_nValueState = kActive;
    std::int32_t m_crBackColor = 0;
    std::int32_t m_crTextColor = 0;
    std::int32_t m_crInactiveColor = 0;
    std::int32_t m_nPrecision = 1;
    std::int32_t m_nTextSize = 0;
    QString m_sTextStyle;
    std::int16_t m_nEnable = kActive;
    std::int32_t m_nFormat = table::FormatDecimal;
    QString m_formatNames[3] = {QStringLiteral("Восьмеричный"), QStringLiteral("Десятичный"),
                                QStringLiteral("Шестнадцатеричный")};
};

void CKuvTableCtrl::DrawControl(QPainter& p, const QRect& r) {
    const qreal left = r.left(), top = r.top();
    const qreal right = r.left() + r.width(), bottom = r.top() + r.height();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRectF(left - 1, top - 1, right - left + 1, bottom - top + 1), ColorFromRef(std::uint32_t(m_crBackColor)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Argb(0x96000000), 1));
    p.drawRect(QRectF(left + 2, top + 2, right - left - 4, bottom - top - 4));
    p.setPen(QPen(Argb(0xE6FFFFFF), 1));
    // These lines fall on the frame's bottom and right edges, at 38 and 98 for a 100 by 40 area,
    // so they must come after it: dark stays at the top and left, light covers the other two, and
    // the box looks sunken.
    p.drawLine(QPointF(left + 1, bottom - 2), QPointF(right - 2, bottom - 2));
    p.drawLine(QPointF(right - 2, top + 1), QPointF(right - 2, bottom - 2));
    p.setPen(QPen(Argb(0xC8FFFFFF), 1));
    p.drawLine(QPointF(left, bottom - 1), QPointF(right - 1, bottom - 1));
    p.drawLine(QPointF(right - 1, top), QPointF(right - 1, bottom - 1));

    if (m_nTextSize <= 0) return;    // no font of that size: no text
    const QFont font = MakeFont(float(m_nTextSize), FontStyleFromName(m_sTextStyle, 3));
    // 0 in either field hides the number, whatever m_sText holds; 13 lets it through and only the
    // colour below changes.
    const QString text = m_nEnable == kOff || m_nValueState == kOff ? QStringLiteral("* * *") : m_sText;
    const QColor colour = ColorFromRef(std::uint32_t(active() ? m_crTextColor : m_crInactiveColor));
    const qreal H = QFontMetricsF(font).boundingRect(text.left(1)).height();
    // The digits are taken to fill the band from 0.15 to 0.75 of the line height, and that band is
    // centred, not the line. With bottom 40 and H 20, y is (40 - 12) / 2 - 3 = 11, so the band
    // runs from 14 to 26 with 14 free on both sides. Bottom serves as the height, which holds for
    // an area starting at 0.
    const qreal y = (bottom - (0.75 * H - 0.15 * H)) * 0.5 - 0.15 * H;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(2, y, right - 4, H), Qt::AlignHCenter | Qt::AlignTop, text);
}

const DispatchTable& CKuvTableCtrl::staticDispatchTable() {
    using C = CKuvTableCtrl;
    // Built once on the first call and linked to the base table, so the reference returned stays
    // good for later calls.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTable"), {
        method<&C::ResetValue>(1, "resetValue").help(QStringLiteral("Сброс в Нуль")),
        property<&C::GetIndValue, &C::SetIndValue>(2, "IndValue").help(QStringLiteral("Отображаемое значение")),
        property<&C::GetBackColor, &C::SetBackColor>(3, "BackColor"),
        property<&C::GetTextColor, &C::SetTextColor>(4, "TextColor"),
        property<&C::GetTextSize, &C::SetTextSize>(5, "TextSize"),
        property<&C::GetTextStyle, &C::SetTextStyle>(6, "TextStyle")
            .help(QStringLiteral("Стиль текста:FontStyleRegular;FontStyleBold;FontStyleItalic;FontStyleBoldItalic;"
                                 "FontStyleUnderline;FontStyleStrikeout;")),
        property<&C::GetDigits, &C::SetDigits>(7, "Digits")
            .help(QStringLiteral("Точность:1;0.1;0.01;0.001;0.0001;0.00001;0.000001;")),
        property<&C::GetEnable, &C::SetEnable>(8, "Enable").help(QStringLiteral("Активен/Неактивен")),
        property<&C::GetInactiveColor, &C::SetInactiveColor>(9, "InactiveColor"),
        property<&C::GetValueType, &C::SetValueType>(10, "ValueType")
            .help(QStringLiteral("Формат отображения числа:Восьмеричный;Десятичный;Шестнадцатеричный;")),
    });
    return t;
}

} // namespace kuv

KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvTable"), "{B9A7F076-3829-4159-A5FC-B0446A35A7D8}",
        kuv::componentClass<kuv::CKuvTableCtrl>("{D33D45E8-B587-4232-837A-652CC001FED3}", QStringLiteral("Kuv.TableCtrl.1"),
                                                QStringLiteral("Цифровой индикатор"), 1, 1, QStringLiteral("KuvTable")),
        {{3, QStringLiteral("Восьмеричный")}, {4, QStringLiteral("Десятичный")}, {5, QStringLiteral("Шестнадцатеричный")}});
    return def;
}
