// Концентратор: a junction for links; whatever comes in goes out unchanged with
// the sender's name. The input and output contacts sit on the chosen sides.
#include <ComponentModule.h>

namespace kuv {

// Passes words, arrays and records from contact 1 to contact 2 through three handlers of the same
// shape: forward first, then let the base class handle the call. Nothing is kept of the data, so a
// value goes on within the call that brought it. The rest of the class is about layout: the Input
// and Output properties both lead to placeContact, which moves the drawn contacts but not their
// numbers, so forwarding works the same on whatever side they sit.
class CKuvHubCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    void ExchangeOwnProperties(PropExchange& px) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetInput() const { return m_inputSide; }
    void SetInput(const QString& side) { placeContact(true, side); }
    QString GetOutput() const { return m_outputSide; }
    void SetOutput(const QString& side) { placeContact(false, side); }

private:
    ContactPin* contactNamed(const QString& name);
    void placeContact(bool input, const QString& side);

    // The translated side names. placeContact compares with them, so a side has to be given in
    // this same wording.
    QString m_left, m_right;
    QString m_inputSide, m_outputSide;
    // Makes the first exchange leave the contacts alone; see ExchangeOwnProperties.
    bool m_firstExchange = true;
};

const DispatchTable& CKuvHubCtrl::staticDispatchTable() {
    using C = CKuvHubCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvHub"), {
        property<&C::GetInput, &C::SetInput>(1, "Input").help("Вход:Слева;Справа;"),
        property<&C::GetOutput, &C::SetOutput>(2, "Output").help("Выход:Слева;Справа;"),
    });
    return t;
}

int CKuvHubCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Концентратор");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // Ids 3 and 4 belong to the string table in the module definition at the end. The names are
    // loaded before the two sides are set from them, and the sides match the x positions 0 and 1
    // given to the contacts below.
    m_left = LoadTranslatedString(3);
    m_right = LoadTranslatedString(4);
    m_inputSide = m_left;
    m_outputSide = m_right;
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Данные на входе"), 0.0f, 0.5f, CONTACT_INPUT, IN_ALL,
               VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("Данные на выходе"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_ALL,
               VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

void CKuvHubCtrl::ExchangeOwnProperties(PropExchange&) {
    // The sides come back as dispatch properties; a later exchange places the contacts again.
    if (!m_firstExchange) {
        const QString input = m_inputSide, output = m_outputSide;
        // The order decides the layout when both contacts share a side. With both on the left, the
        // first call puts the input at 2/3 and the output at 1/3, then the second puts the output
        // at 2/3 and the input at 1/3.
        SetInput(input);
        SetOutput(output);
    }
    m_firstExchange = false;
}

// The search goes by the names given to AddContact, so renaming a contact there means renaming it
// in placeContact too. The result points into m_contacts and is good until contacts are added or
// removed; it is null when there is no such contact.
ContactPin* CKuvHubCtrl::contactNamed(const QString& name) {
    for (ContactPin& c : m_contacts)
        if (c.name == name) return &c;
    return nullptr;
}

// Stores the side first and then moves the contact, if it exists already. A text that is neither
// of the two side names is stored but moves nothing.
void CKuvHubCtrl::placeContact(bool input, const QString& side) {
    (input ? m_inputSide : m_outputSide) = side;
    const QString& otherSide = input ? m_outputSide : m_inputSide;
    ContactPin* moved = contactNamed(input ? QStringLiteral("Вход") : QStringLiteral("Выход"));
    ContactPin* other = contactNamed(input ? QStringLiteral("Выход") : QStringLiteral("Вход"));
    const bool left = side == m_left, right = side == m_right;
    if (moved && (left || right)) {
        // The kind follows the side and not the role: a contact on the left becomes CONTACT_INPUT
        // and one on the right CONTACT_OUTPUT. The handlers go by contact number, so this does not
        // turn the data round.
        moved->kind = left ? CONTACT_INPUT : CONTACT_OUTPUT;
        moved->x = left ? 0.0f : 1.0f;
        if (side != otherSide) {
            // Alone on its side a contact sits in the middle. The other one goes back to the
            // middle as well, since it may still be at 1/3 or 2/3 from a time when both shared a
            // side.
            moved->y = 0.5f;
            if (other && otherSide == (left ? m_right : m_left)) other->y = 0.5f;
        } else {
            moved->y = 2.0f / 3.0f;
            if (other) other->y = 1.0f / 3.0f;
        }
    }
    // The contacts are changed in place above, so the new layout is announced after the last
    // change.
    OnGetContacts(0, 0);
    FireWindowGeometry();
    SetModifiedFlag();
}

std::int32_t CKuvHubCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                      std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) SendRefreshData(2, helpString, parametr, parametrType);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvHubCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       Address data, std::int32_t count, std::int32_t kind) {
    // The kind travels with the array, so a string array leaves as a string array.
    if (pinNum == 1) SendRefreshData2Kind(2, helpString, data.as<const void>(), count, kind);
    // The base reports the array with its own count.
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

std::int32_t CKuvHubCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                       Address record) {
    // An empty record address is not forwarded, but the base still gets the call.
    if (pinNum == 1 && record) SendRefreshDataU(2, helpString, record.as<const ValueRecord>());
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

// The definition is a function static, built on the first call and reused. The last argument is
// the string table that LoadTranslatedString(3) and (4) draw on.
KUV_MODULE_DEFINITION() {
    static const kuv::ModuleDefinition def = kuv::componentModule(
        QStringLiteral("KuvHub"), "{DE556397-1038-4F4C-B41C-58021C226853}",
        kuv::componentClass<kuv::CKuvHubCtrl>("{1CC87687-4032-4688-9AF7-1644811FB35E}", QStringLiteral("Kuv.Hub.1"),
                                              QStringLiteral("Концентратор"), 1, 0, QStringLiteral("KuvHub")),
        {{3, QStringLiteral("Слева")}, {4, QStringLiteral("Справа")}});
    return def;
}
