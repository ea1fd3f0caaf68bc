// Конвертер (число - строка): a number on contact 1 goes out as text on contact 2,
// in octal, decimal or hexadecimal.
#include <TextBlocks.h>
#include <TextModule.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <cmath>

namespace kuv {

// Turns the number on the input contact into text and sends it as a text record. RefreshData
// rebuilds the float from its bits, drops a repeat when repeats are switched off, lets convert
// build the text and hands it to the output. The properties steer convert through shared fields,
// so a changed setting shows from the next number on and does not resend the last one.
// OnCreateComponent has to run before the Type property is used, because GetType and SetType work
// with the translated names it fills in.
class CKuvFloatToStrCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    enum : std::int32_t { Octal = 0, Decimal = 1, Hexadecimal = 2 };

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30002; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetType();
    void SetType(const QString& name);
    bool GetRepeatData() const { return m_bRepeatData; }
    void SetRepeatData(bool v) { m_bRepeatData = v; SetModifiedFlag(); }
    std::int32_t GetPrecision() const { return m_nPrecision; }
    // Held to 0..6 digits, so 9 is stored as 6 and -1 as 0; convert relies on this and does not
    // check the range again.
    void SetPrecision(std::int32_t v) { m_nPrecision = std::clamp(v, 0, 6); SetModifiedFlag(); }
    std::int32_t GetResultStringLength() const { return m_nResultLength; }
    // The length counts only while m_bLimitLength is set. With the limit on and a length of 0,
    // convert gives an empty text for a finite number.
    void SetResultStringLength(std::int32_t v) { m_nResultLength = std::clamp(v, 0, 24); SetModifiedFlag(); }
    bool GetFillLeadingZeros() const { return m_bFillZeros; }
    void SetFillLeadingZeros(bool v) { m_bFillZeros = v; SetModifiedFlag(); }
    bool GetLimitStringLength() const { return m_bLimitLength; }
    void SetLimitStringLength(bool v) { m_bLimitLength = v; SetModifiedFlag(); }

    QString convert(float v);

    std::int32_t m_nType = Decimal;
    std::int32_t m_nPrecision = 6;
    std::int32_t m_nResultLength = 0;
    bool m_bLimitLength = false;
    bool m_bFillZeros = false;
    bool m_bRepeatData = true;
    // The last finite number converted, kept by convert and compared in RefreshData to recognise a
    // repeat.
    float m_fLast = 0.0f;
    // Indexed by the type codes 0 to 2, so the enum values and the array size have to change
    // together.
    QString m_typeNames[3];
    QString m_result;
    ValueRecord m_output;
};

const DispatchTable& CKuvFloatToStrCtrl::staticDispatchTable() {
    using C = CKuvFloatToStrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFloatToStr"), {
        property<&C::GetType, &C::SetType>(1, "Type")
            .help("Тип конвертации:Восьмеричный;Десятичный;Шестнадцатеричный;"),
        property<&C::GetRepeatData, &C::SetRepeatData>(2, "RepeatData").help("Реакция на повторное сообщение"),
        property<&C::GetPrecision, &C::SetPrecision>(3, "Precision").help("Количество знаков после запятой"),
        property<&C::GetResultStringLength, &C::SetResultStringLength>(4, "ResultStringLength")
            .help("Ограничение максимальной длины строки после конвертации"),
        property<&C::GetFillLeadingZeros, &C::SetFillLeadingZeros>(5, "FillLeadingZeros")
            .help("Дополнить ведущими нулями"),
        property<&C::GetLimitStringLength, &C::SetLimitStringLength>(6, "LimitStringLength")
            .help("Включение/отключение ограничения длины строки после конвертации"),
    });
    return t;
}

int CKuvFloatToStrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (число - строка)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Число"), QStringLiteral("Числовая информация"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL,
               VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Строка"), QStringLiteral("Текстовая информация"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    m_typeNames[Octal] = Translate(QStringLiteral("Восьмеричный"));
    m_typeNames[Decimal] = Translate(QStringLiteral("Десятичный"));
    m_typeNames[Hexadecimal] = Translate(QStringLiteral("Шестнадцатеричный"));
    m_output.type = RECORD_TEXT;
    return 0;
}

void CKuvFloatToStrCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The value 1 given here is the code of Decimal, the same as the field's initial value;
    // renumbering the enum would change what stored settings mean.
    if (versionsReach(0x30001)) px.exchange(QStringLiteral("Тип преобразования"), m_nType, std::optional<std::int32_t>(1));
    if (versionsReach(0x30002))
        px.exchange(QStringLiteral("Реакция на повторные данные"), m_bRepeatData, std::optional<bool>(true));
}

QString CKuvFloatToStrCtrl::GetType() {
    // A stored type outside 0..2 is put back to Decimal before it serves as an index, so reading
    // the property can also correct the field.
    if (m_nType < Octal || m_nType > Hexadecimal) m_nType = Decimal;
    return m_typeNames[m_nType];
}

void CKuvFloatToStrCtrl::SetType(const QString& name) {
    // The comparison is with the translated names, so the caller has to pass the text GetType
    // would return. A name that matches neither octal nor hexadecimal selects Decimal.
    if (name == m_typeNames[Octal]) m_nType = Octal;
    else if (name == m_typeNames[Hexadecimal]) m_nType = Hexadecimal;
    else m_nType = Decimal;
    SetModifiedFlag();
}

QString CKuvFloatToStrCtrl::convert(float v) {
    // NaN and the infinities give three asterisks and leave m_fLast alone. The length limit does
    // not touch this text, because the return comes first.
    if (!std::isfinite(v)) return QStringLiteral("***");
    m_fLast = v;
    QString s;
    // Magnitudes from 2^63 up truncate to the x86 "integer indefinite"; the low
    // 32 bits of such a float are 0 anyway.
    const std::uint32_t low = std::uint32_t(std::uint64_t(x86Trunc64(double(v))));
    switch (m_nType) {
    case Octal:
        // Octal and hexadecimal drop the fraction and show the low 32 bits as unsigned: 255.9
        // becomes 377 or ff, and -1 becomes 37777777777 or ffffffff.
        s = csprintf("%o", low);
        break;
    case Hexadecimal:
        s = csprintf("%x", low);
        break;
    case Decimal:
        s = text::fixedText(double(v), m_nPrecision, m_bFillZeros);
        break;
    default:
        break;
    }
    // The cut keeps the left end: 12345 with a length of 3 becomes 123, so the lowest digits are
    // lost and not the highest.
    if (m_bLimitLength) s.truncate(m_nResultLength);
    return s;
}

std::int32_t CKuvFloatToStrCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        const float v = bitsFloat(parametr);
        // The tolerance matters near zero. Around 100 neighbouring floats lie further apart than
        // 1e-7, so there a repeat has to be exactly equal. NaN fails both comparisons and is
        // converted again. A dropped repeat returns here, without the call to the base.
        if (!m_bRepeatData && v >= m_fLast - 1e-7f && v <= m_fLast + 1e-7f) return 0;
        m_result = convert(v);
        // The text and the record are members, so both outlive this call.
        text::sendTextRecord(*this, 2, m_result, m_output);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvFloatToStrCtrl, "KuvFloatToStr", "{79232442-85AE-4073-B5C6-20F7055AAA33}",
                "{C22DDD1A-5CA2-499F-BD66-2F81755AAAF0}", "Kuv.FloatToStr.1", "Конвертер (число - строка)", 3, 2)
