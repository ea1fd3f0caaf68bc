// Разделитель строки на подстроки: the text of contact 1 cut into tokens at a set
// of delimiter characters goes out on contact 2 as one string array.
#include <TextBlocks.h>
#include <TextModule.h>

#include <algorithm>

namespace kuv {

// Each text record is cut up inside RefreshDataU, into one string buffer that the block keeps from
// OnCreateComponent on and sends by pointer together with the token count. The delimiter set is
// m_sDelimiter or m_sSpec, chosen by m_bUseSpec at every record, so a changed property shows from
// the next record and does not resend the last one. OnCreateComponent has to succeed first,
// because it obtains the buffer; without a buffer an incoming record is only handed to the base
// class.
class CKuvTextSplitterCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetDelimiter() const { return m_sDelimiter; }
    // Also asks for a repaint of the block, which the two setters below do not.
    void SetDelimiter(const QString& s) { m_sDelimiter = s; InvalidateRect(hwnd()); SetModifiedFlag(); }
    bool GetUseSpecDelimiter() const { return m_bUseSpec; }
    void SetUseSpecDelimiter(bool v) { m_bUseSpec = v; SetModifiedFlag(); }
    QString GetSpecDelimiter();
    // m_sSpec holds the character itself; its display name is translated on the way in here and on
    // the way out in GetSpecDelimiter.
    void SetSpecDelimiter(const QString& name) { m_sSpec = m_specials.characterOf(name, text::kTab); SetModifiedFlag(); }

    QString m_sDelimiter = QStringLiteral(";");
    bool m_bUseSpec = false;
    QString m_sSpec = text::kTab;
    text::SpecialCharacters m_specials;
    std::int32_t m_nBufferIndex = -1;
    QString* m_pBuffer = nullptr;      // KUV_MAX_ARRAY strings: the host's, or the block's own
    std::int32_t m_nFilled = 0;        // strings of the buffer that may hold a token
    ValueRecord m_input;
};

const DispatchTable& CKuvTextSplitterCtrl::staticDispatchTable() {
    using C = CKuvTextSplitterCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTextSplitter"), {
        property<&C::GetDelimiter, &C::SetDelimiter>(1, "Delimiter").help("Символ-разделитель"),
        property<&C::GetUseSpecDelimiter, &C::SetUseSpecDelimiter>(2, "UseSpecDelimiter")
            .help("Использовать специальный символ в качестве разделителя"),
        property<&C::GetSpecDelimiter, &C::SetSpecDelimiter>(3, "SpecDelimiter")
            .help("Специальный символ-разделитель:Пробел;Табуляция;Перенос строки;"),
    });
    return t;
}

int CKuvTextSplitterCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Разделитель строки на подстроки")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Формировщик массивов (деление строки)"));
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Входная строка"), 0.0f, 0.5f, CONTACT_INPUT, IN_STRING,
               VALUE_TEXT, false, false, true);
    AddContact(2, QStringLiteral("Массив"), QStringLiteral("Выходной массив"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_PARRAY_STRING, ARRAY_STRING, true, true, true);
    AddPropertyManagerContact();
    m_specials.load(*this, text::SpecialCharacters::Space | text::SpecialCharacters::Tab |
                               text::SpecialCharacters::LineBreak);
    m_sSpec = text::kTab;
    // The host's buffer; where it lends none, the base gives one of the same size.
    m_pBuffer = AllocStringBuffer(KUV_MAX_ARRAY, &m_nBufferIndex);
    // The whole buffer is emptied once, since later records clear only the first m_nFilled
    // strings.
    std::fill(m_pBuffer, m_pBuffer + KUV_MAX_ARRAY, QString());
    m_nFilled = 0;
    m_input.type = RECORD_TEXT;
    return 0;
}

void CKuvTextSplitterCtrl::ExchangeOwnProperties(PropExchange& px) {
    // The values given here equal the member initialisers, so change both together.
    px.exchange(QStringLiteral("Разделитель столбца"), m_sDelimiter, std::optional<QString>(QStringLiteral(";")));
    px.exchange(QString(), m_bUseSpec, std::optional<bool>(false));
}

QString CKuvTextSplitterCtrl::GetSpecDelimiter() { return m_specials.nameResetting(m_sSpec, text::kTab); }

std::int32_t CKuvTextSplitterCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r && m_pBuffer) {
        m_input = *r;
        std::int32_t count = 0;
        // A record without text leaves count at 0: an empty array still goes out, while the old
        // strings stay in the buffer, covered by m_nFilled until the next text.
        if (const QString* s = r->textPointer()) {
            // The limit handed over is the buffer's size; the copy below has no bounds check of
            // its own and relies on it.
            const QStringList tokens = text::tokenize(*s, m_bUseSpec ? m_sSpec : m_sDelimiter, KUV_MAX_ARRAY);
            // Clears what the previous text left: after five tokens and then two, strings 0 to 4
            // are emptied and 0 and 1 written, so 2 to 4 hold nothing stale.
            std::fill(m_pBuffer, m_pBuffer + m_nFilled, QString());
            count = std::int32_t(tokens.size());
            std::copy(tokens.begin(), tokens.end(), m_pBuffer);
            m_nFilled = count;
        }
        SendRefreshData2Kind(2, m_sHelpString, m_pBuffer, count, ARRAY_STRING);
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_TEXT_MODULE(kuv::CKuvTextSplitterCtrl, "KuvTextSplitter", "{BE20694B-F9CB-43FB-A86F-57F3886B98F9}",
                "{B03F4BD8-37FC-49D4-8668-E99F6E8E5FEC}", "Kuv.TextSplitter.1", "Разделитель строки на подстроки", 3, 0)
