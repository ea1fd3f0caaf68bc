// Мультиплексор: remembers the last value of every data input and passes the
// one the address selects to its output.
#include <ComponentModule.h>
#include <SwitchBlock.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kuv {

// Keeps one slot per data input and sends the slot chosen by the one-based address m_state. A
// handler first stores what arrived in the slot, then sends it if that input is selected; a new
// address or State sends the stored slot straight away, without waiting for its source. Three
// numberings meet here: input 3 is contact 5, position 4 in m_contacts and slot 2. The order in
// addContacts fixes the first two, so it cannot be changed alone.
class CKuvMultiplexerCtrl : public CKuvSwitchCtrl {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override { return CreateSwitch(QStringLiteral("Мультиплексор")); }
    void ExchangeOwnProperties(PropExchange& px) override { ExchangeLines(px, QStringLiteral("Количество входов")); }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;

    void SetState(std::int32_t s);

protected:
    void addContacts(bool atCreation) override;
    // Room for the inputs plus a fixed margin: 4 inputs give 16 * 4 + 36 = 100. Below one input
    // the height is 40.
    std::int32_t rebuiltHeight() const override { return m_lines >= 1 ? 16 * m_lines + 36 : 40; }

private:
    static constexpr std::int32_t kNoValue = -1;   // slot type before the first value

    // The last value of one data input. Arrays, texts and records are the
    // block's own copies: a sender's memory is valid only during its call.
    struct Slot {
        std::int32_t value = 0;
        // Tells which of the other fields is current: a word code goes with value, a double code
        // with dvalue, ARRAY_FLOAT with one of the two arrays and VT_KUV_TEXT with the record.
        std::int32_t type = kNoValue;
        // Matters while type is ARRAY_FLOAT, which marks arrays of both sorts; this field then
        // says whether floats or strings holds the data.
        std::int32_t arrayKind = ARRAY_FLOAT;
        // Shared with a send in progress, so that a new value arriving during
        // the walk does not pull the array from under it.
        std::shared_ptr<const std::vector<float>> floats;
        std::shared_ptr<const std::vector<QString>> strings;
        double dvalue = 0;
        QString name;
        ValueRecord record;          // type -1 until a text record came
        QString recordText;
    };

    bool selects(std::int32_t input) const { return addressValid() && input == m_state; }
    // One slot per data input; the input count never exceeds the slots.
    Slot* slotOfContact(std::int32_t pin) {
        // Contacts 1 and 2 are the address and the output. They give -1 and 0 here and so a null
        // slot, which the callers use as their test for a data input.
        const std::int32_t k = pin - 2;
        return k >= 1 && k <= kMaxLines ? &m_slots[std::size_t(k - 1)] : nullptr;
    }
    void passOn(const Slot& s);
    void sendRecord(const Slot& s);

    std::array<Slot, kMaxLines> m_slots;
};

const DispatchTable& CKuvMultiplexerCtrl::staticDispatchTable() {
    using C = CKuvMultiplexerCtrl;
    // The property named Input is the number of inputs, not a value. The parent table is that of
    // CKuvBasicOle, although the class derives from CKuvSwitchCtrl, so Lines and State are entered
    // here.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvMultiplexer"), {
        property<&C::GetLines, &C::SetLines>(1, "Input").help("Количество входов"),
        property<&C::GetState, &C::SetState>(2, "State").help("Состояние мультиплексора"),
    });
    return t;
}

void CKuvMultiplexerCtrl::addContacts(bool atCreation) {
    const std::int32_t n = m_lines;
    // Divides the height for the address and n inputs with a margin at both ends. For 2 inputs the
    // step is 1/4: after a rebuild the address sits at 1/4 and the inputs at 2/4 and 3/4.
    const float step = 1.0f / float(n + 2);
    AddContact(1, QStringLiteral("Адрес"),
               atCreation ? QStringLiteral("Адрес коммутации линии") : QStringLiteral("Состояние мультиплексора"), 0.0f,
               atCreation ? 1.0f / 3.0f : step, CONTACT_INPUT, IN_ALL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("Выход мультиплексора"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_ALL,
               VALUE_LONG, true, true, true);
    for (std::int32_t k = 1; k <= n; ++k) {
        // One input at creation sits at 2/3; more are spread as when rebuilt.
        const float y = atCreation && n == 1 ? 2.0f / 3.0f : float(k + 1) * step;
        AddContact(k + 2, QStringLiteral("Вход %1").arg(k), QStringLiteral("Вход мультиплексора"), 0.0f, y,
                   CONTACT_INPUT, IN_ALL, VALUE_LONG, false, false, true);
    }
}

void CKuvMultiplexerCtrl::SetState(std::int32_t s) {
    // An equal state sends nothing, unlike an address on contact 1, which sends the slot again
    // even when it repeats.
    if (s != m_state) {
        m_state = s;
        // m_state is set before the check because the check and the index both work from it. State
        // 3 sends slot 2; an invalid state is kept but sends nothing, and the check keeps it from
        // being used as an index.
        if (addressValid()) passOn(m_slots[std::size_t(m_state - 1)]);
    }
    SetModifiedFlag();
}

void CKuvMultiplexerCtrl::sendRecord(const Slot& s) {
    // The record and its text are copied to locals, so a new text arriving in the slot during the
    // send does not change what the receivers read.
    const QString text = s.recordText;
    ValueRecord r = s.record;
    // The pointer stored in the slot is still the one the sender gave and may be stale by now, so
    // it is replaced by the block's own copy before sending.
    if (r.type == RECORD_TEXT) r.payload.pointer = &text;
    SendRefreshDataU(2, m_sHelpString, &r);
}

// The selected slot goes to the output by the type of its last value.
void CKuvMultiplexerCtrl::passOn(const Slot& s) {
    switch (s.type) {
    case VT_KUV_TEXT:
        StoreContactString(1, s.name, m_sHelpString);
        sendRecord(s);
        break;
    case ARRAY_FLOAT:
        if (s.arrayKind == ARRAY_STRING) {
            // Holding the shared pointer in a local keeps the array alive even if RefreshData2
            // puts a new one in the slot while receivers are still reading.
            const auto strings = s.strings;
            if (strings)
                SendRefreshData2Kind(2, m_sHelpString, strings->data(), std::int32_t(strings->size()), ARRAY_STRING);
        } else {
            const auto floats = s.floats;
            if (floats) SendRefreshData2(2, m_sHelpString, floats->data(), std::int32_t(floats->size()));
        }
        break;
    default:
        PassOnWord(1, 2, s.name, s.value, s.type);
        break;
    }
}

std::int32_t CKuvMultiplexerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        // The address is taken first and checked afterwards, so the slot sent is that of the new
        // address.
        TakeAddress(parametr, parametrType, helpString);
        if (addressValid()) passOn(m_slots[std::size_t(m_state - 1)]);
    } else if (Slot* s = slotOfContact(pinNum)) {
        // Contact numbers start at 1 and positions in m_contacts at 0, so contact 3, the first
        // data input, is position 2.
        const std::size_t pos = std::size_t(pinNum - 1);
        // A text word carries its text in helpString, so that is what is stored for the contact.
        if (!StoreWord(pos, parametr, parametrType, helpString) && parametrType == VT_KUV_TEXT)
            StoreContactString(pos, helpString, helpString);
        s->name = helpString;
        s->value = parametr;
        s->type = parametrType;
        // The slot is filled before this test, so an input that is not selected still has its last
        // value ready for a later address.
        if (selects(pinNum - 2)) {
            switch (parametrType) {
            case VT_KUV_LONG:
            case VT_KUV_FLOAT:
            case VT_KUV_FLOAT_BAD:
            case VT_KUV_FLOAT_UNCERTAIN:
            case VT_KUV_TEXT:
            case VT_KUV_TEXT2:
                passOn(*s);
                break;
            // Other codes stay in the slot, but their arrival sends nothing.
            default:
                break;
            }
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvMultiplexerCtrl::RefreshData2(std::int32_t, std::int32_t pinNum, const QString& helpString,
                                               Address data, std::int32_t count, std::int32_t kind) {
    Slot* s = slotOfContact(pinNum);
    if (!s) return 0;
    // A null address or a negative count gives an empty array, and a count above KUV_MAX_ARRAY is
    // cut to it, so the copies below stay within the limit.
    const std::size_t n = data ? std::size_t(std::clamp(count, std::int32_t(0), KUV_MAX_ARRAY)) : 0;
    // Kept as copies; string arrays stay string arrays.
    s->arrayKind = kind == ARRAY_STRING ? ARRAY_STRING : ARRAY_FLOAT;
    if (s->arrayKind == ARRAY_STRING) {
        s->floats.reset();
        // A new vector is made rather than the old one refilled; a send in progress goes on
        // reading the old one. The other sort's array is released first, so a slot holds one array
        // at a time.
        s->strings = std::make_shared<const std::vector<QString>>(data.as<const QString>(), data.as<const QString>() + n);
    } else {
        s->strings.reset();
        s->floats = std::make_shared<const std::vector<float>>(data.as<const float>(), data.as<const float>() + n);
    }
    s->name = helpString;
    s->type = ARRAY_FLOAT;
    if (selects(pinNum - 2)) passOn(*s);
    return 0;
}

std::int32_t CKuvMultiplexerCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               double value, std::int32_t type) {
    if (Slot* s = slotOfContact(pinNum)) {
        if (isDouble(type)) StoreContactDouble(std::size_t(pinNum - 1), value, helpString);
        s->name = helpString;
        s->dvalue = value;
        s->type = type;
        // The double is sent from here in full precision, with its type code, and is recorded for
        // the output contact, position 1, first.
        if (selects(pinNum - 2) && isDouble(type)) {
            StoreContactDouble(1, value, m_sHelpString);
            SendRefreshData5(2, m_sHelpString, s->type, s->dvalue);
        }
    }
    // The base gets the value through its word handler, cut to an integer, with the double's type
    // code unchanged.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, x86Trunc(value), type);
}

std::int32_t CKuvMultiplexerCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                               Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    Slot* s = slotOfContact(pinNum);
    // The pointers are tested before the text is read. Texts are taken only while the block is
    // running, and a record of another type goes to the base alone.
    if (m_bRunning && s && r && r->type == RECORD_TEXT && r->payload.pointer) {
        const QString& text = *r->textPointer();
        StoreContactString(std::size_t(pinNum - 1), text, helpString);
        s->type = VT_KUV_TEXT;
        s->name = helpString;
        // This copies the record with the sender's pointer in it. The text itself is kept in
        // recordText on the next line, and sendRecord joins the two again.
        s->record = *r;
        s->recordText = text;
        if (selects(pinNum - 2)) sendRecord(*s);
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

std::int32_t CKuvMultiplexerCtrl::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    // The block asks its own sources instead of re-sending its output.
    if (!m_contacts.empty() && !m_contacts[0].hasValue) RequestContactData(0);
    for (std::int32_t k = 1; k <= m_lines; ++k) {
        // Input k is at position k + 1, so the loop starts at position 2 and passes over the
        // output at position 1. The size check covers a moment when fewer contacts exist than
        // m_lines says.
        const std::size_t pos = std::size_t(k + 1);
        if (pos < m_contacts.size() && !m_contacts[pos].hasValue) RequestContactData(pos);
    }
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvMultiplexerCtrl, "KuvMultiplexer", "{9024043A-3CCF-48A3-8BCD-8E8B9726D14D}",
                     "{2CC6B12F-D762-494D-BA46-DADE5B85E53A}", "Kuv.Multiplexer.1", "Мультиплексор", 1, 0)
