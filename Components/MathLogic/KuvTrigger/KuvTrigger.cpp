// D-триггер: latches what arrives on D and sends it from Q on every synchro.
// Everything latched is a copy: a sender's arrays, records and structures are
// valid only during its call.
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kuv {

// Keeps the latest data from contact D and repeats it on contact Q when a 1 arrives on the synchro
// contact or Synchro is called. The receiving methods differ by data form: plain values and text,
// float arrays, doubles, and records. Each fills a held member of its own and sets m_dataType, by
// which Synchro picks the member to send, so older data may remain in the other members without
// being sent. The valueKind of the Q contact serves as the kind for sending numbers and for
// answering requests.
class CKuvTriggerCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // The largest structure copied on receipt; its first u32 gives its size in bytes.
    static constexpr std::uint32_t kMaxStructure = 64u << 20;

    std::uint32_t componentVersion() const override { return 0x30000; }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (!versionsReach(0x10001)) return;
        // Just zero or non-zero is exchanged: a held 5 is saved as true and comes back as 1 on
        // loading.
        bool state = m_heldLong != 0;
        px.exchange(QStringLiteral("Состояние выхода"), state, std::optional<bool>(false));
        if (px.isLoading() || px.isResetting()) m_heldLong = state ? 1 : 0;   // a save keeps the latched long
    }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("D-триггер");
        if (OnCreate(title) == -1) return -1;
        SetQueOnRun(2);
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("D"), QStringLiteral("Информационный вход"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT,
                   IN_ALL, VALUE_FLOAT, false, false, true);
        AddContact(2, QStringLiteral("Синхро"), QStringLiteral("Вход синхронизации"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT,
                   IN_BOOL, VALUE_LONG, true, false, true);
        AddContact(3, QStringLiteral("Q"), QStringLiteral("Выход"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_ALL,
                   VT_KUV_FLOAT_UNCERTAIN, true, true, true);
        AddPropertyManagerContact();
        m_heldRecord.type = RECORD_TEXT;
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) {
            m_dataType = parametrType;
            switch (parametrType) {
            // Types 10 to 12 are held as longs too; the exact type is not lost, because
            // setOutputKind records it on Q.
            case VT_KUV_LONG: case 10: case 11: case 12:
                m_heldLong = parametr;
                StoreContactLong(0, parametr, helpString);
                break;
            case VT_KUV_FLOAT: case VT_KUV_FLOAT_BAD: case VT_KUV_FLOAT_UNCERTAIN:
                // The parameter carries the bit pattern of the float, not a number to be
                // converted.
                m_heldFloat = bitsFloat(parametr);
                StoreContactValue(0, m_heldFloat, helpString);
                break;
            case VT_KUV_TEXT:
                // For this type the text itself arrives in helpString. The record is pointed at
                // the member copy, so Synchro can send text in record form.
                m_heldText = helpString;
                m_heldRecord.type = RECORD_TEXT;
                m_heldRecord.payload.pointer = &m_heldText;
                StoreContactString(0, helpString + m_sHelpString, m_sHelpString);
                break;
            default:
                break;
            }
            setOutputKind(m_dataType);
        } else if (pinNum == 2 && parametrType == VT_KUV_LONG) {
            StoreContactLong(1, parametr, helpString);
            // Exactly 1 triggers; other values are stored without sending. There is no edge
            // detection, so a second 1 sends the latched data again.
            if (parametr == 1) Synchro();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinNum, const QString&, Address data, std::int32_t count,
                              std::int32_t kind) override {
        // Numbers only: a string array's elements are no floats.
        if (pinNum != 1 || kind == ARRAY_STRING) return 0;
        // A negative count, or a null address with elements announced, leaves the former data
        // latched. A count of 0 is accepted and latches an empty array.
        if (count < 0 || (count > 0 && !data)) return 0;
        // Elements beyond KUV_MAX_ARRAY are dropped.
        const std::size_t n = std::size_t(std::min(count, KUV_MAX_ARRAY));
        const float* p = data.as<const float>();
        m_array.assign(p, p + n);
        m_dataType = ARRAY_FLOAT;
        return 0;
    }

    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override {
        m_heldDouble = value;
        m_dataType = type;
        StoreContactDouble(0, value, helpString);
        setOutputKind(m_dataType);
        // The base handler takes a 32-bit parameter, so it gets the truncated value; the full
        // double stays in m_heldDouble.
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, x86Trunc(value), type);
    }

    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        const ValueRecord* r = record.as<const ValueRecord>();
        // A null record latches nothing, but the call is still passed on to the base class.
        if (pinNum == 1 && r) latchRecord(*r, helpString);
        return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
    }

    // Answers from the fields of the Q contact, not from the held members, so a newer number
    // waiting on D is not given out before a synchro.
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownContact) override {
        for (std::size_t i = 0; i < 2 && i < m_contacts.size(); ++i)
            if (!m_contacts[i].hasValue) RequestContactData(i);
        // The inputs requested above may have been filled by now; if either still has no value, no
        // answer is sent.
        if (m_contacts.size() < 3 || !m_contacts[0].hasValue || !m_contacts[1].hasValue) return 0;
        const ContactPin& q = m_contacts[2];
        // Kinds not listed, such as doubles and text, get no answer here.
        switch (q.valueKind) {
        case VT_KUV_LONG: case 10: case 11: case 12:
            SendRefreshData(ownContact, q.valueHelpText, q.longValue, q.valueKind);
            break;
        case VT_KUV_FLOAT: case VT_KUV_FLOAT_BAD: case VT_KUV_FLOAT_UNCERTAIN:
            SendRefreshData(ownContact, q.valueHelpText, floatBits(q.floatValue), q.valueKind);
            break;
        default:
            break;
        }
        return 0;
    }

    // Sends the latched data on Q.
    void Synchro() {
        // Read before the Store calls below touch the Q contact, so the kind sent is the one it
        // had on entry.
        const std::int32_t kind = outputKind();
        switch (m_dataType) {
        case VT_KUV_LONG: case 10: case 11: case 12:
            StoreContactLong(2, m_heldLong, m_sHelpString);
            SendRefreshData(3, m_sHelpString, m_heldLong, kind);
            break;
        // A time-stamped value was reduced to its float on receipt and goes out like any other
        // float.
        case VT_KUV_FLOAT: case VT_KUV_FLOAT_BAD: case VT_KUV_FLOAT_UNCERTAIN: case RECORD_STAMPED_VALUE:
            StoreContactValue(2, m_heldFloat, m_sHelpString);
            SendRefreshData(3, m_sHelpString, floatBits(m_heldFloat), kind);
            break;
        case VT_KUV_DOUBLE: case VT_KUV_DOUBLE_BAD: case VT_KUV_DOUBLE_UNCERTAIN:
            StoreContactDouble(2, m_heldDouble, m_sHelpString);
            SendRefreshData5(3, m_sHelpString, kind, m_heldDouble);
            break;
        case ARRAY_FLOAT:
            SendRefreshData2(3, m_sHelpString, m_array.data(), std::int32_t(m_array.size()));
            break;
        // These share m_heldRecord. Where its payload is an address, latching has pointed it at
        // m_heldText, m_structure or m_list.
        case VT_KUV_TEXT: case kOtherRecord: case RECORD_POINTER:
            SendRefreshDataU(3, m_sHelpString, &m_heldRecord);
            break;
        default:
            break;
        }
    }

private:
    // Data type of a latched record other than text, time-stamped value and structure.
    static constexpr std::int32_t kOtherRecord = 13;

    // Falls back to an uncertain float while the Q contact has not been added yet.
    std::int32_t outputKind() const { return m_contacts.size() > 2 ? m_contacts[2].valueKind : VT_KUV_FLOAT_UNCERTAIN; }
    void setOutputKind(std::int32_t kind) {
        if (m_contacts.size() > 2) m_contacts[2].valueKind = kind;
    }

    // A record that cannot be copied is left before m_dataType changes, so the previous data stays
    // latched and can still be sent.
    void latchRecord(const ValueRecord& r, const QString& helpString) {
        switch (r.type) {
        case RECORD_TEXT:
            if (!r.payload.pointer) return;
            m_dataType = VT_KUV_TEXT;
            m_heldText = *r.textPointer();
            m_heldRecord.type = RECORD_TEXT;
            m_heldRecord.payload.pointer = &m_heldText;
            return;
        case RECORD_STAMPED_VALUE:
            m_dataType = RECORD_STAMPED_VALUE;
            m_heldFloat = r.payload.f32;
            StoreContactValue(0, m_heldFloat, helpString);
            return;
        case RECORD_POINTER:
            if (!copyStructure(r.payload.pointer)) return;
            m_dataType = RECORD_POINTER;
            m_heldRecord.type = RECORD_POINTER;
            // Set after each copy, because copyStructure may have replaced the buffer and left the
            // old address dangling.
            m_heldRecord.payload.pointer = m_structure.data();
            return;
        case RECORD_STAMPED_LIST: {
            // The payload addresses `second` 32-bit elements of the sender's.
            if (r.second > std::uint32_t(KUV_MAX_ARRAY) || (r.second > 0 && !r.payload.pointer)) return;
            const auto* p = static_cast<const std::uint32_t*>(r.payload.pointer);
            m_list.assign(p, p + r.second);
            m_dataType = kOtherRecord;
            // Copies the whole record including the sender's address, which the next line must
            // replace with that of the list copied above.
            m_heldRecord = r;
            m_heldRecord.payload.pointer = m_list.data();
            return;
        }
        default:
            // A value record: its payload is a value, kept as it is.
            m_dataType = kOtherRecord;
            m_heldRecord = r;
            return;
        }
    }

    // Copies a structure whose first u32 is its size in bytes; false (and the
    // previous copy kept) when it cannot be copied.
    bool copyStructure(const void* p) {
        if (!p) return false;
        std::uint32_t size = 0;
        // Read with memcpy because p need not be aligned for a 32-bit access.
        std::memcpy(&size, p, sizeof size);
        // A size below 4 could not even cover its own size field; a size above kMaxStructure is
        // refused before memory is requested.
        if (size < sizeof size || size > kMaxStructure) return false;
        // Resizing within the capacity does not move the buffer, so p stays valid even if it
        // points into m_structure, as when Q is fed back to D. memmove allows for that overlap.
        if (size <= m_structure.capacity()) {
            m_structure.resize(size);
            std::memmove(m_structure.data(), p, size);
            return true;
        }
        // Growth goes to a separate vector: if memory runs out the previous copy is untouched, and
        // p stays readable until the swap.
        std::vector<std::uint8_t> fresh;
        try {
            fresh.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::memcpy(fresh.data(), p, size);
        m_structure.swap(fresh);
        return true;
    }

    // Starts as a float together with a held 0, so a synchro before any data sends 0.0.
    std::int32_t m_dataType = VT_KUV_FLOAT;
    std::int32_t m_heldLong = 0;
    float m_heldFloat = 0;
    double m_heldDouble = -1.0;
    QString m_heldText;
    // Where its payload is an address, it has to lead to one of the copies below or to m_heldText,
    // never to the sender's memory.
    ValueRecord m_heldRecord;
    std::vector<std::uint8_t> m_structure;
    std::vector<float> m_array;
    std::vector<std::uint32_t> m_list;
};

const DispatchTable& CKuvTriggerCtrl::staticDispatchTable() {
    using C = CKuvTriggerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvTrigger"), {
        method<&C::Synchro>(1, "Synchro"),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvTriggerCtrl, "KuvTrigger", "{0BB49812-9C5F-423F-BDA7-BACD528068F5}", "{E0052082-CBC2-41BD-B756-3750B38A600F}", "Kuv.DTrigger.1", "D-триггер", 1, 0)
