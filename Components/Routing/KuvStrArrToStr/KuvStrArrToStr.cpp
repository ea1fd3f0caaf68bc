// Конвертер (стр. мас. - строка): the elements of the string array of contact 1,
// each followed by a separator, go out as one text on contact 2.
#include <TextBlocks.h>
#include <TextModule.h>

#include <algorithm>

namespace kuv {

// Joins the strings of an incoming array into one text and sends it on contact 2. RefreshData2
// does the whole job in one call, taking the separator from m_sSeparator or m_sSpec as m_bUseSpec
// says. The special separator is stored as the character itself, while its property is read and
// written by name through m_specials, which OnCreateComponent loads. The property setters send
// nothing, so a new separator shows in the output from the next array on.
class CKuvStrArrToStrCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;

    QString GetSeparator() const { return m_sSeparator; }
    void SetSeparator(const QString& s) { m_sSeparator = s; SetModifiedFlag(); }
    bool GetUseSpecSeparator() const { return m_bUseSpec; }
    void SetUseSpecSeparator(bool v) { m_bUseSpec = v; SetModifiedFlag(); }
    QString GetSpecSeparator() const;
    void SetSpecSeparator(const QString& name) { m_sSpec = m_specials.characterOf(name, text::kSpace); SetModifiedFlag(); }

    Address m_lastData;
    std::int32_t m_nLastCount = 0;
    QString m_sResult;
    QString m_sSeparator;
    // Holds the character that is inserted, not the name shown in the property list.
    QString m_sSpec = text::kSpace;
    bool m_bUseSpec = false;
    text::SpecialCharacters m_specials;
};

const DispatchTable& CKuvStrArrToStrCtrl::staticDispatchTable() {
    using C = CKuvStrArrToStrCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStrArrToStr"), {
        property<&C::GetSeparator, &C::SetSeparator>(1, "Separator").help("Символ разделитель"),
        property<&C::GetUseSpecSeparator, &C::SetUseSpecSeparator>(2, "UseSpecSeparator")
            .help("Использовать специальный символ разделитель"),
        property<&C::GetSpecSeparator, &C::SetSpecSeparator>(3, "SpecSeparator")
            .help("Специальный символ разделитель:Пробел;Табуляция;Перенос строки;"),
    });
    return t;
}

int CKuvStrArrToStrCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Конвертер (стр. мас. - строка)");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("{ Y }"), QStringLiteral("Строковый массив"), 0.0f, 0.5f, CONTACT_INPUT,
               IN_PARRAY_STRING, ARRAY_FLOAT, false, false, true);
    AddContact(2, QStringLiteral("Текст"), QStringLiteral("Конвертированная строка"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_STRING, VALUE_TEXT, true, true, true);
    AddPropertyManagerContact();
    // The three characters loaded here match the choices listed in the help text of SpecSeparator.
    m_specials.load(*this, text::SpecialCharacters::Space | text::SpecialCharacters::Tab |
                               text::SpecialCharacters::LineBreak);
    m_sSpec = text::kSpace;
    return 0;
}

QString CKuvStrArrToStrCtrl::GetSpecSeparator() const {
    // A character without a name is reported as the space, and as an empty string if the space has
    // no name either. m_sSpec itself is left as it is.
    if (std::optional<QString> name = m_specials.nameOf(m_sSpec)) return *name;
    return m_specials.nameOf(text::kSpace).value_or(QString());
}

std::int32_t CKuvStrArrToStrCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data,
                                               std::int32_t count, std::int32_t kind) {
    if (pinNum != 1) return 0;
    // Only a string array holds strings; anything else is not read as one.
    if (kind != ARRAY_STRING) return 0;
    m_lastData = data;
    m_nLastCount = count;
    const QString* strings = data.as<const QString>();
    // A null address or a negative count gives 0 and a count above KUV_MAX_ARRAY is cut to it.
    // With n at 0 the loop is skipped and an empty text still goes out.
    const std::int32_t n = strings ? std::clamp(count, 0, KUV_MAX_ARRAY) : 0;
    // A reference is enough, since no call leaves the block before the joining is done.
    const QString& separator = m_bUseSpec ? m_sSpec : m_sSeparator;
    QString result;
    for (std::int32_t i = 0; i < n; ++i) {
        result += strings[i];
        // The separator follows the last element too: "a" and "b" with ";" give "a;b;".
        result += separator;
    }
    m_sResult = result;
    // A copy is sent: a partner may send a new array back into this block while it is called.
    const QString sending = m_sResult;
    // The record is built on the address of the local string, which therefore has to live until
    // SendRefreshDataU returns.
    const ValueRecord record = ValueRecord::text(&sending);
    SendRefreshDataU(2, m_sHelpString, &record);
    return 0;
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvStrArrToStrCtrl, "KuvStrArrToStr", "{7CBEA31C-F0B3-400C-BC59-F29D9A24421F}",
                "{86B6DD3A-A11E-4723-BEB2-051D99D2340A}", "Kuv.StrArrToStr.1", "Конвертер (стр. мас. - строка)", 1, 0)
