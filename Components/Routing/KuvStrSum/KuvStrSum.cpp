// Сложение строк: the texts of contacts 1 and 2 joined with a divider go out on contact 3.
#include <TextBlocks.h>
#include <TextModule.h>

namespace kuv {

// Keeps the latest text of each of two inputs and sends first text, divider and second text as one
// string on contact 3. RefreshDataU stores an arriving text and calls sendSum if the reaction flag
// of that input is set; otherwise the text waits until the other input triggers a sum. The terms
// can also be set as properties, which stores them without sending. The divider is either the free
// text m_sDivider or the character m_sSpecial, chosen by m_bSpecSymbol at the moment of the sum.
class CKuvStrSumCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetText() const { return m_sText; }
    // Replaces the stored result alone; the next sendSum overwrites it from the two terms.
    void SetText(const QString& s) { m_sText = s; SetModifiedFlag(); }
    QString GetFirstString() const { return m_sFirst; }
    // Nothing is sent here. The new term takes effect with the next sum, as does one set through
    // SetSecondString.
    void SetFirstString(const QString& s) { m_sFirst = s; SetModifiedFlag(); }
    QString GetSecondString() const { return m_sSecond; }
    void SetSecondString(const QString& s) { m_sSecond = s; SetModifiedFlag(); }
    bool GetFirstReaction() const { return m_bFirstReaction; }
    void SetFirstReaction(bool v) { m_bFirstReaction = v; SetModifiedFlag(); }
    bool GetSecondReaction() const { return m_bSecondReaction; }
    void SetSecondReaction(bool v) { m_bSecondReaction = v; SetModifiedFlag(); }
    QString GetSpecialDivider();
    void SetSpecialDivider(const QString& name);
    bool GetSpecSymbol() const { return m_bSpecSymbol; }
    void SetSpecSymbol(bool v) { m_bSpecSymbol = v; SetModifiedFlag(); }
    QString GetDivider() const { return m_sDivider; }
    void SetDivider(const QString& s) { m_sDivider = s; SetModifiedFlag(); }

    void sendSum();

    QString m_sText, m_sFirst, m_sSecond, m_sDivider;
    // The divider character itself; SetSpecialDivider translates the chosen name into it.
    QString m_sSpecial = text::kTab;
    bool m_bFirstReaction = true, m_bSecondReaction = true, m_bSpecSymbol = false;
    ValueRecord m_input[2];
    ValueRecord m_output;
    QString m_sending;
    text::SpecialCharacters m_specials;
};

const DispatchTable& CKuvStrSumCtrl::staticDispatchTable() {
    using C = CKuvStrSumCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStrSum"), {
        property<&C::GetText, &C::SetText>(1, "Text").help("Текущий результат сложения"),
        property<&C::GetFirstString, &C::SetFirstString>(2, "FirstString").help("Первая строка-слагаемое"),
        property<&C::GetSecondString, &C::SetSecondString>(3, "SecondString").help("Вторая строка-слагаемое"),
        property<&C::GetFirstReaction, &C::SetFirstReaction>(4, "FirstReaction").help("Реакция на изменение первой строки"),
        property<&C::GetSecondReaction, &C::SetSecondReaction>(5, "SecondReaction").help("Реакция на изменение второй строки"),
        property<&C::GetSpecialDivider, &C::SetSpecialDivider>(6, "SpecialDivider")
            .help("Специальный символ-разделитель:Табуляция;Пробел;Перенос строки;"),
        property<&C::GetSpecSymbol, &C::SetSpecSymbol>(7, "SpecSymbol").help("Использование спецсимвола"),
        property<&C::GetDivider, &C::SetDivider>(8, "Divider").help("Символ-разделитель"),
    });
    return t;
}

int CKuvStrSumCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Сложение строк");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Строка 1"), QStringLiteral("Строка 1"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_STRING,
               VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Строка 2"), QStringLiteral("Строка 2"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_STRING,
               VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Текст"), QStringLiteral("Сумма 1 и 2 строки"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_STRING,
               VALUE_LONG, true, false, true);
    AddPropertyManagerContact();
    // The stored records are marked as text from the start, before a partner has sent anything.
    for (ValueRecord& r : m_input) r.type = RECORD_TEXT;
    m_output.type = RECORD_TEXT;
    m_specials.load(*this, text::SpecialCharacters::Tab | text::SpecialCharacters::Space |
                               text::SpecialCharacters::LineBreak);
    m_sSpecial = text::kTab;
    return 0;
}

void CKuvStrSumCtrl::ExchangeOwnProperties(PropExchange& px) {
    // Each group of values is exchanged under its own version number: the divider and reactions
    // from 0x10000, the two terms from 0x10001, the special character switch from 0x10002. The
    // defaults given repeat the initial values of the fields, so both have to be changed together.
    if (versionsReach(0x10000)) {
        px.exchange(QStringLiteral("Разделяющий символ"), m_sDivider, std::optional<QString>(QString()));
        px.exchange(QStringLiteral("Реагировать на 1 вход"), m_bFirstReaction, std::optional<bool>(true));
        px.exchange(QStringLiteral("Реагировать на 2 вход"), m_bSecondReaction, std::optional<bool>(true));
    }
    if (versionsReach(0x10001)) {
        px.exchange(QStringLiteral("Первая строка-слагаемое"), m_sFirst, std::optional<QString>(QString()));
        px.exchange(QStringLiteral("Вторая строка-слагаемое"), m_sSecond, std::optional<QString>(QString()));
    }
    if (versionsReach(0x10002))
        px.exchange(QStringLiteral("Использование спецсимвола"), m_bSpecSymbol, std::optional<bool>(false));
}

QString CKuvStrSumCtrl::GetSpecialDivider() { return m_specials.nameResetting(m_sSpecial, text::kTab); }

void CKuvStrSumCtrl::SetSpecialDivider(const QString& name) {
    m_sSpecial = m_specials.characterOf(name, text::kTab);
    SetModifiedFlag();
}

void CKuvStrSumCtrl::sendSum() {
    // The divider goes in even if a term is empty: "ab" and "cd" with "-" give "ab-cd", while "ab"
    // and an empty second term give "ab-". An empty divider simply puts the terms side by side.
    m_sText = m_sFirst + (m_bSpecSymbol ? m_sSpecial : m_sDivider) + m_sSecond;
    // The text to send is held apart from m_sText, so a SetText call made during the send does not
    // change it.
    m_sending = m_sText;
    text::sendTextRecord(*this, 3, m_sending, m_output);
}

std::int32_t CKuvStrSumCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if ((pinNum == 1 || pinNum == 2) && r) {
        // The check on pinNum keeps this index at 0 or 1. The sum does not read these records; it
        // uses the strings copied below.
        m_input[pinNum - 1] = *r;
        // A record without a text pointer leaves the stored term unchanged and triggers no sum.
        if (const QString* s = r->textPointer()) {
            (pinNum == 1 ? m_sFirst : m_sSecond) = *s;
            // The term is already stored when the flag is tested. With the first reaction off, "x"
            // on contact 1 sends nothing, but a later "y" on contact 2 sends "x", the divider and
            // "y".
            if (pinNum == 1 ? m_bFirstReaction : m_bSecondReaction) sendSum();
        }
    }
    // The base class sees the record after any sum has gone out, and sees it for other pins as
    // well.
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

// The closing 3, 0 agree with componentVersion: 0x30000 has 3 in its high word and 0 in its low
// word.
KUV_TEXT_MODULE(kuv::CKuvStrSumCtrl, "KuvStrSum", "{660D02BB-975D-4D78-BFF7-57EAC4FCDF50}",
                "{35944843-0DCC-4463-A2AE-B66D236B749B}", "Kuv.StrSum.1", "Сложение строк", 3, 0)
