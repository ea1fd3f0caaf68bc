// Разделитель строки: the text of contact 1 cut at a delimiter, one part to each
// of up to 49 outputs (contacts 2 ...); outputs without a part get an empty text.
#include <TextBlocks.h>
#include <TextModule.h>

#include <algorithm>

namespace kuv {

// Cuts the text of contact 1 at the delimiter and sends one part to each output. RefreshDataU
// stores the parts in m_parts and sendParts distributes them, with part 0 going to contact 2. The
// number of outputs can change by property or by loading, and RebuildContacts then makes the
// contact list anew. m_nOutputs is the wanted count and m_nBuilt the count the contacts were last
// built for; a difference between them means that a rebuild is due.
class CKuvTextDemultiplexerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::int32_t kMaxOutputs = 49;

    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30001; }
    void ExchangeOwnProperties(PropExchange& px) override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetDelimiter() const { return m_sDelimiter; }
    void SetDelimiter(const QString& s);
    std::int32_t GetOutputs() const { return m_nOutputs; }
    void SetOutputs(std::int32_t n);

    void RebuildContacts();
    void addInput();
    void sendParts();

    QString m_sDelimiter = QStringLiteral("|");
    std::int32_t m_nOutputs = 2;
    // RebuildContacts needs the old count here to know which contacts to withdraw, so its callers
    // update this field after the call, not before.
    std::int32_t m_nBuilt = 0;
    QStringList m_parts;
    // A member rather than a temporary, so that a record can point at it while it is being sent.
    const QString m_sEmpty;
    ValueRecord m_input;
};

const DispatchTable& CKuvTextDemultiplexerCtrl::staticDispatchTable() {
    using C = CKuvTextDemultiplexerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTextDemultiplexer"), {
        property<&C::GetDelimiter, &C::SetDelimiter>(1, "Delimiter").help("Символ-разделитель"),
        property<&C::GetOutputs, &C::SetOutputs>(2, "Outputs").help("Количество выходов"),
    });
    return t;
}

void CKuvTextDemultiplexerCtrl::addInput() {
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Входная строка"), 0.0f, 0.5f, CONTACT_INPUT, IN_STRING,
               VALUE_TEXT, false, false, true);
}

int CKuvTextDemultiplexerCtrl::OnCreateComponent() {
    if (OnCreate(QStringLiteral("Разделитель строки")) == -1) return -1;
    SetIndexedCaption(QStringLiteral("Разделитель строки на подстроки"));
    addInput();
    const QString name = Translate(QStringLiteral("Выход "));
    const QString description = Translate(QStringLiteral("Выходная строка"));
    // The positions 1/3 and 2/3 are what RebuildContacts computes for two outputs.
    AddContact(2, name + QStringLiteral("2"), description, 1.0f, 1.0f / 3.0f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT,
               true, true, false);
    AddContact(3, name + QStringLiteral("3"), description, 1.0f, 2.0f / 3.0f, CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT,
               true, true, false);
    // Set before the check below, so that a rebuild knows that contacts 2 and 3 already exist.
    m_nBuilt = 2;
    m_input.type = RECORD_TEXT;
    // A count restored before the window existed is built at once.
    if (m_nOutputs != 2) {
        RebuildContacts();
        m_nBuilt = m_nOutputs;
    }
    return 0;
}

void CKuvTextDemultiplexerCtrl::ExchangeOwnProperties(PropExchange& px) {
    px.exchange(QStringLiteral("Разделитель столбца"), m_sDelimiter, std::optional<QString>(QStringLiteral("|")));
    px.exchange(QStringLiteral("Количество выходов"), m_nOutputs, std::optional<std::int32_t>(2));
    // A stored count is limited just as in SetOutputs: -1 becomes 0 and 60 becomes 49. Zero is
    // allowed and leaves the input alone.
    m_nOutputs = std::clamp(m_nOutputs, 0, kMaxOutputs);
    // Without a window the rebuild is left to OnCreateComponent, or to ConnectionInfo, which also
    // compares the two counts.
    if (px.isLoading() && hwnd() && m_nBuilt != m_nOutputs) {
        RebuildContacts();
        m_nBuilt = m_nOutputs;
    }
}

void CKuvTextDemultiplexerCtrl::SetDelimiter(const QString& s) {
    // The parts already held are not cut again; the new delimiter applies to the next text.
    m_sDelimiter = s;
    InvalidateRect(hwnd());
    SetModifiedFlag();
}

void CKuvTextDemultiplexerCtrl::SetOutputs(std::int32_t n) {
    m_nOutputs = std::clamp(n, 0, kMaxOutputs);
    RebuildContacts();
    m_nBuilt = m_nOutputs;
    QRect rc;
    GetClientRect(hwnd(), &rc);
    // Sent after the rebuild, which has set the new height. The size comes from the client area if
    // there is a window and from the stored fields otherwise.
    FireGeometryChanged(m_nUniqueIdent, m_nLeft, m_nTop, hwnd() ? rc.width() : m_nWidth,
                        hwnd() ? rc.height() : m_nHeight);
    InvalidateRect(hwnd());
    SetModifiedFlag();
}

void CKuvTextDemultiplexerCtrl::RebuildContacts() {
    m_contacts.clear();
    addInput();
    for (std::int32_t k = 1; k <= m_nOutputs; ++k) {
        // Dividing by one more than the count keeps outputs off the ends of the edge: three of
        // them sit at 0.25, 0.5 and 0.75.
        AddContact(k + 1, QStringLiteral("Выход %1").arg(k), QStringLiteral("Выходная строка"), 1.0f,
                   float(k) / float(m_nOutputs + 1), CONTACT_OUTPUT, OUT_STRING, VALUE_TEXT, true, true, false);
    }
    // Each output takes 16 units and one more is added as margin: 2 outputs give 48, 5 give 96.
    // None or one gives 40.
    const std::int32_t height = m_nOutputs > 1 ? (m_nOutputs + 1) * 16 : 40;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    // The host forgets the contacts that went away, then learns the current ones.
    if (!m_bOperateView && m_nUniqueIdent != 0) {
        // Going from 5 outputs to 2 withdraws contacts 4, 5 and 6. If the count grows or stays,
        // the loop does not run.
        for (std::int32_t number = m_nOutputs + 2; number <= m_nBuilt + 1; ++number)
            WithdrawContact(number);
    }
    OnGetContacts(0, 0);
}

std::int32_t CKuvTextDemultiplexerCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact,
                                                       std::int32_t partnerWnd, std::int32_t partnerContact) {
    const std::int32_t r = CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    // Catches a count that changed without a rebuild. The result of the base call is returned
    // unchanged.
    if (m_nBuilt != m_nOutputs) {
        RebuildContacts();
        m_nBuilt = m_nOutputs;
    }
    return r;
}

void CKuvTextDemultiplexerCtrl::sendParts() {
    // Copies: a partner may send a new text back into this block while it is called.
    const QStringList parts = m_parts;
    // The count is copied as well, so a change made by a partner during the loop does not affect
    // this round.
    const std::int32_t outputs = m_nOutputs;
    for (std::int32_t i = 0; i < outputs; ++i) {
        // With three outputs and the parts "a" and "b", contact 4 gets the empty text. Parts
        // beyond the last output are not sent.
        const QString& part = i < parts.size() ? parts[i] : m_sEmpty;
        const ValueRecord record = ValueRecord::text(&part);
        SendRefreshDataU(i + 2, m_sHelpString, &record);
    }
}

std::int32_t CKuvTextDemultiplexerCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r) {
        m_input = *r;
        if (const QString* s = r->textPointer()) {
            if (!s->isEmpty() && !m_sDelimiter.isEmpty()) m_parts = text::splitAtDelimiter(*s, m_sDelimiter);
            sendParts();
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

// The closing 3, 1 agree with the 0x30001 returned by componentVersion.
KUV_TEXT_MODULE(kuv::CKuvTextDemultiplexerCtrl, "KuvTextDemultiplexer", "{05E40A8C-AF96-4029-B3EF-6350DF0E78B6}",
                "{7A9948A7-D906-4908-B5C0-D8983ED61513}", "Kuv.TextDemultiplexer.1", "Разделитель строки", 3, 1)
