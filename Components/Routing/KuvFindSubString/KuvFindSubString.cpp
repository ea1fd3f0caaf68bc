// Поиск слова в строке: while the project runs, the position of the word of
// contact 2 in the text of contact 1 goes out on contact 3 and whether it was
// found on contact 4.
#include <TextModule.h>

namespace kuv {

// Looks for a stored word in a stored string and sends the outcome. Texts from the contacts and
// from the properties take the same path: RefreshDataU hands them to SetString or SetWord, which
// store the text and call search if the reaction flag of that side is on. With the flag off the
// text is just kept, and the next search started from the other side uses it. search reads both
// texts and the reaction type, then answers through sendPosition and sendFound.
class CKuvFindSubStringCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetString() const { return m_sString; }
    void SetString(const QString& s);
    QString GetWord() const { return m_sWord; }
    void SetWord(const QString& s);
    bool GetFirstReaction() const { return m_bFirstReaction; }
    void SetFirstReaction(bool v) { m_bFirstReaction = v; SetModifiedFlag(); }
    bool GetSecondReaction() const { return m_bSecondReaction; }
    void SetSecondReaction(bool v) { m_bSecondReaction = v; SetModifiedFlag(); }
    QString GetReactionType() const { return m_sReactionType; }
    void SetReactionType(const QString& s) { m_sReactionType = s; SetModifiedFlag(); }

    void search();
    // The float travels as its bit pattern in the integer parameter, with VT_KUV_FLOAT telling the
    // receiver how to read it.
    void sendPosition(float p) { SendRefreshData(3, m_sHelpString, floatBits(p), VT_KUV_FLOAT); }
    void sendFound(bool found) { SendRefreshData(4, m_sHelpString, found ? 1 : 0, VT_KUV_LONG); }

    QString m_sString, m_sWord, m_sReactionType;
    bool m_bFirstReaction = false, m_bSecondReaction = false;
    // Translated names of the reaction types. search compares m_sReactionType with them as text,
    // so they must be loaded before it runs.
    QString m_sBoth, m_sMatch, m_sMismatch;
    ValueRecord m_input[2];
};

const DispatchTable& CKuvFindSubStringCtrl::staticDispatchTable() {
    using C = CKuvFindSubStringCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvFindSubString"), {
        property<&C::GetString, &C::SetString>(1, "String").help("Строка для поиска слова"),
        property<&C::GetWord, &C::SetWord>(2, "Word").help("Слово для поиска в строке"),
        property<&C::GetFirstReaction, &C::SetFirstReaction>(3, "FirstReaction").help("Реакция на первый контакт"),
        property<&C::GetSecondReaction, &C::SetSecondReaction>(4, "SecondReaction").help("Реакция на второй контакт"),
        property<&C::GetReactionType, &C::SetReactionType>(5, "ReactionType")
            .help("Тип реакции на:Соответствие;Несоответствие;Оба события;"),
    });
    return t;
}

int CKuvFindSubStringCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Поиск слова в строке");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Строка"), QStringLiteral("Строка"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_STRING,
               VALUE_TEXT, false, false, true);
    AddContact(2, QStringLiteral("Слово"), QStringLiteral("Слово"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_STRING,
               VALUE_TEXT, false, false, true);
    AddContact(3, QStringLiteral("Символ"), QStringLiteral("Номер символа в случае совпадения"), 1.0f, 1.0f / 3.0f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Импульс"), QStringLiteral("Логическое значение (слово есть в строке или его нет)"),
               1.0f, 2.0f / 3.0f, CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    for (ValueRecord& r : m_input) r.type = RECORD_TEXT;
    // The numbers 3, 4 and 5 are those given with the texts in KUV_TEXT_MODULE at the end; the two
    // lists must stay in step.
    m_sBoth = LoadTranslatedString(3);
    m_sMatch = LoadTranslatedString(4);
    m_sMismatch = LoadTranslatedString(5);
    // Has to follow the loads, since it copies one of the loaded names.
    m_sReactionType = m_sBoth;
    return 0;
}

void CKuvFindSubStringCtrl::ExchangeOwnProperties(PropExchange& px) {
    if (!versionsReach(0x10000)) return;
    px.exchange(QStringLiteral("Строка для поиска слова"), m_sString, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("слово для поиска в строке"), m_sWord, std::optional<QString>(QString()));
    px.exchange(QStringLiteral("Реакция на первый контакт"), m_bFirstReaction, std::optional<bool>(true));
    px.exchange(QStringLiteral("Реакция на второй контакт"), m_bSecondReaction, std::optional<bool>(true));
}

// The string is stored before the search because search reads the member. It is stored with the
// project stopped too, although search then returns at once.
void CKuvFindSubStringCtrl::SetString(const QString& s) {
    m_sString = s;
    if (m_bFirstReaction) search();
    SetModifiedFlag();
}

void CKuvFindSubStringCtrl::SetWord(const QString& s) {
    m_sWord = s;
    if (m_bSecondReaction) search();
    SetModifiedFlag();
}

void CKuvFindSubStringCtrl::search() {
    if (!m_bRunning) return;
    // A type that equals none of the three names leaves both flags false, and the search sends
    // nothing.
    const bool both = m_sReactionType == m_sBoth;
    const bool matches = both || m_sReactionType == m_sMatch;
    const bool mismatches = both || m_sReactionType == m_sMismatch;
    // An empty word must be caught here: indexOf finds an empty text at position 0, which would be
    // reported as a match.
    if (m_sWord.isEmpty() || m_sString.isEmpty()) {
        if (mismatches) {
            // The position goes out before the flag here, while after a real search the flag goes
            // first. A receiver that reads one contact when the other changes depends on this
            // order.
            sendPosition(-1.0f);
            sendFound(false);
        }
        return;
    }
    // Gives the first occurrence, counted from 0 and case-sensitive: "two" in "one two two" gives
    // 4, and "Two" gives -1.
    const qsizetype p = m_sString.indexOf(m_sWord);
    if (p >= 0) {
        if (matches) {
            sendFound(true);
            sendPosition(float(p));
        }
    } else if (mismatches) {
        sendFound(false);
        // -1 stands for not found, because 0 is a real position: a word at the very start of the
        // string.
        sendPosition(-1.0f);
    }
}

std::int32_t CKuvFindSubStringCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                 const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // There is no running check here, so texts received while stopped are still kept for later
    // searches. A null record skips the block but still reaches the base.
    if ((pinNum == 1 || pinNum == 2) && r) {
        m_input[pinNum - 1] = *r;
        if (const QString* s = r->textPointer()) {
            const QString copy = *s;
            if (pinNum == 1) SetString(copy);
            else SetWord(copy);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvFindSubStringCtrl, "KuvFindSubString", "{E27A0B9F-D544-45A5-8DE1-A13A7FCED5B2}",
                "{39382FF2-9E71-447A-857A-29F59C89EAFE}", "Kuv.FindSubStringCtrl.1", "Поиск слова в строке", 3, 0,
                {3, QStringLiteral("Оба события")}, {4, QStringLiteral("Соответствие")},
                {5, QStringLiteral("Несоответствие")})
