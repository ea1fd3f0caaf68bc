// Конвертер (числ. мас. - стр. мас.): each float of the array of contact 1 goes
// out on contact 2 as one string of a string array: the number, or the character
// of that code.
#include <TextBlocks.h>
#include <TextModule.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>

#include <algorithm>

namespace kuv {

// Converts a whole float array each time one arrives on contact 1. OnCreateComponent obtains the
// string buffer and the translated type names; RefreshData2 then limits the count, fills the
// buffer by the chosen type and sends its pointer with the count. The same buffer serves each
// array, so the next one overwrites the strings sent before. The setters change how later arrays
// are converted and send nothing themselves.
class CKuvFloatArrToStrArrCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    enum : std::int32_t { TextType = 0, CharacterType = 1 };

    int OnCreateComponent() override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t PostRunFromScada(std::int32_t) override { return 0; }
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override { return 0; }

    std::int32_t GetPrecision() const { return m_nPrecision; }
    // Out-of-range values are pulled to the nearest limit rather than refused: 9 becomes 6 and -2
    // becomes 0.
    void SetPrecision(std::int32_t v) { m_nPrecision = std::clamp(v, 0, 6); SetModifiedFlag(); }
    QString GetType();
    // A name that is not the translated character type, a misspelled one included, selects
    // TextType.
    void SetType(const QString& name) { m_nType = name == m_typeNames[CharacterType] ? CharacterType : TextType; SetModifiedFlag(); }

    std::int32_t m_nPrecision = 0;
    std::int32_t m_nType = TextType;
    QString m_typeNames[2];
    Address m_lastData;
    std::int32_t m_nLastCount = 0;
    std::int32_t m_nBufferIndex = -1;
    QString* m_pBuffer = nullptr;      // KUV_MAX_ARRAY strings: the host's, or the block's own
};

const DispatchTable& CKuvFloatArrToStrArrCtrl::staticDispatchTable() {
    using C = CKuvFloatArrToStrArrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFloatArrToStrArr"), {
        property<&C::GetPrecision, &C::SetPrecision>(1, "Precision")
            .help("Количество знаков после запятой (точность конвертации)"),
        property<&C::GetType, &C::SetType>(2, "Type").help("Тип конвертации:Текстовый;Символьный;"),
    });
    return t;
}

int CKuvFloatArrToStrArrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (числ. мас. - стр. мас.)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Численная информация"), 0.0f, 0.5f, CONTACT_INPUT, IN_PARRAY,
               ARRAY_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("{ Y }"), QStringLiteral("Строковый массив"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_PARRAY_STRING, ARRAY_STRING, true, true, true);
    AddPropertyManagerContact();
    // The host's buffer; where it lends none, the base gives one of the same size.
    m_pBuffer = AllocStringBuffer(KUV_MAX_ARRAY, &m_nBufferIndex);
    std::fill(m_pBuffer, m_pBuffer + KUV_MAX_ARRAY, QString());
    m_typeNames[TextType] = Translate(QStringLiteral("Текстовый"));
    m_typeNames[CharacterType] = Translate(QStringLiteral("Символьный"));
    m_nType = TextType;
    return 0;
}

QString CKuvFloatArrToStrArrCtrl::GetType() {
    // m_nType indexes an array of two names, so any other value is reset to TextType before the
    // lookup.
    if (m_nType != TextType && m_nType != CharacterType) m_nType = TextType;
    return m_typeNames[m_nType];
}

std::int32_t CKuvFloatArrToStrArrCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data,
                                                    std::int32_t count, std::int32_t) {
    // The buffer is null until OnCreateComponent has run, and the loops below write to it
    // unchecked.
    if (pinNum != 1 || !m_pBuffer) return 0;
    m_lastData = data;
    m_nLastCount = count;
    const float* values = data.as<const float>();
    // Null data or a negative count gives 0, and an empty array is still sent. A count above
    // KUV_MAX_ARRAY is cut to the size of the buffer.
    const std::int32_t n = values ? std::clamp(count, 0, KUV_MAX_ARRAY) : 0;
    if (m_nType == CharacterType) {
        // One character of the ANSI code page per low byte of the truncated value.
        QString characters[256];
        // Starts at 1, so code 0 keeps the default empty string. Building the table once per array
        // leaves a plain lookup for each value.
        for (int b = 1; b < 256; ++b) characters[b] = fromAnsi(QByteArray(1, char(b)));
        // 65.9 is cut to 65 and gives "A"; 321 is 0x141, whose low byte 0x41 gives "A" as well; -1
        // ends up at entry 255.
        for (std::int32_t i = 0; i < n; ++i)
            m_pBuffer[i] = characters[std::uint32_t(x86Trunc(double(values[i]))) & 0xFF];
    } else {
        for (std::int32_t i = 0; i < n; ++i) m_pBuffer[i] = text::fixedText(double(values[i]), m_nPrecision, false);
    }
    // Slots from n on are not cleared: after an array of 5 and then one of 2, slots 2 to 4 still
    // hold old strings, so the receiver must go by the count.
    SendRefreshData2Kind(2, m_sHelpString, m_pBuffer, n, ARRAY_STRING);
    return 0;
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvFloatArrToStrArrCtrl, "KuvFloatArrToStrArr", "{5F65ABFB-D181-45DD-8CB9-6DE7E394C0BF}",
                "{A5FF7A59-D4FF-408E-8594-D95F4A8A6DA7}", "Kuv.FloatArrToStrArr.1", "Конвертер (числ. мас. - стр. мас.)",
                1, 0)
