// Ключ: a switch in a data line; values pass from the input to the output only
// while the key is on.
#include <ComponentModule.h>

namespace kuv {

// Gates a data line with one flag, m_on, which the control contact and the Status property both
// write. The three handlers for words, arrays and records look at the flag when data arrives and
// either send it on contact 3 at once or let it go. Nothing is stored, so switching the key on
// does not bring back a value that came while it was off; the output waits for the next one.
class CKuvKeyConnectorCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    bool GetStatus() const { return m_on; }
    // Changes the flag for the data that follows; nothing is sent on the output from here.
    void SetStatus(bool on) {
        m_on = on;
        SetModifiedFlag();
    }

private:
    // A new block starts switched off and passes nothing until the control contact or Status turns
    // it on.
    bool m_on = false;
};

const DispatchTable& CKuvKeyConnectorCtrl::staticDispatchTable() {
    using C = CKuvKeyConnectorCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvKeyConnector"), {
        property<&C::GetStatus, &C::SetStatus>(1, "Status").help("Текущее состояние"),
    });
    return t;
}

// The contact numbers given here are the ones the handlers test: 1 is the data, 2 the control and
// 3 the output. If OnCreate fails, the method ends before a contact is added.
int CKuvKeyConnectorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Ключ");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Входные или выходные данные"), 0.0f, 1.0f / 3.0f,
               CONTACT_INPUT, IN_ALL, VALUE_LONG, false, false, true);
    AddContact(2, QStringLiteral("Вкл/Выкл"), QStringLiteral("Управление потоком данных"), 0.0f, 2.0f / 3.0f,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, false, false, true);
    AddContact(3, QStringLiteral("Выход"), QStringLiteral("Входные или выходные данные"), 1.0f, 0.5f, CONTACT_OUTPUT,
               OUT_ALL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvKeyConnectorCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               std::int32_t parametr, std::int32_t parametrType) {
    // The key takes whole numbers only: 0 switches off and any other value, such as 5 or -1,
    // switches on. A float on contact 2 leaves the state as it was, which matters because its bits
    // would otherwise be read as an integer.
    if (pinNum == 2 && parametrType == VT_KUV_LONG) m_on = parametr != 0;
    else if (pinNum == 1 && m_on) SendRefreshData(3, helpString, parametr, parametrType);
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvKeyConnectorCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                                Address data, std::int32_t count, std::int32_t) {
    // An array that comes while the key is off is not kept. This handler ends with 0 and, unlike
    // the other two, does not go on to the base.
    if (pinNum == 1 && m_on) SendRefreshData2(3, helpString, data.as<const float>(), count);
    return 0;
}

std::int32_t CKuvKeyConnectorCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                                Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // The payload pointer is tested before the type, so the text branch can follow it without a
    // check of its own. A record of a type other than text or pointer is not sent, whatever the
    // key says, but still reaches the base.
    if (pinNum == 1 && m_on && r && r->payload.pointer) {
        // Only the kind and the payload pass; the time words stay empty. The
        // record and its text copy live for this call.
        if (r->type == RECORD_TEXT) {
            // The text is copied, so the record sent on does not depend on the sender's string. In
            // the pointer branch the address itself goes on, and what it points at stays the
            // sender's.
            const QString text = *r->textPointer();
            const ValueRecord out = ValueRecord::text(&text);
            SendRefreshDataU(3, helpString, &out);
        } else if (r->type == RECORD_POINTER) {
            ValueRecord out;
            out.type = RECORD_POINTER;
            out.payload.pointer = r->payload.pointer;
            SendRefreshDataU(3, helpString, &out);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvKeyConnectorCtrl, "KuvKeyConnector", "{D3A5EAC9-D96B-404F-9682-D8CD679E906C}",
                     "{634F085B-E422-4DAA-8DDC-E368B25E0AA3}", "Kuv.KeyConnectorCtrl.1", "Ключ", 1, 0)
