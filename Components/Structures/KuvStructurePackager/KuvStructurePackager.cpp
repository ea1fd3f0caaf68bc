// Сборщик структур: assembles one structure of the definition named by FileName
// from the values on its input contacts (one per field it can fill) and, on an
// impulse, stamps its time, closes it and sends it; after a binary definition
// file it also sends the definition's bytes.
#include <ComponentModule.h>
#include <KuvFile.h>
#include <KuvStructure.h>
#include <StructureDefinition.h>

#include <kuv/codepage.h>
#include <kuv/eventlog.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kuv {

namespace {

// Collects separate values into one binary structure and sends it on demand. Setting the file name
// loads a definition, from which RebuildPins sizes m_buffer and gives each supported field a
// contact and a pin that records its place in the buffer. The RefreshData overrides then find the
// pin by contact number and write the converted value straight into m_buffer. A 1 on contact 1
// makes SendStructure stamp, close and send that same buffer. Nothing here clears the fields
// between two sends, so an input that stays quiet does not reset its field.
constexpr std::uint32_t kDefinitionMarker = 0xFFFF0001u;
// Field contacts are numbered straight after these, so the first field is contact 4; pinOf and
// RebuildPins both rely on that.
constexpr std::int32_t kFixedContacts = 3;
constexpr std::int32_t VALUE_DOUBLE = 14;

// Pin i of m_pins belongs to contact kFixedContacts + 1 + i. valueKind tells what the contact
// accepts and fieldType how the bytes are stored; the overrides need both, since U64 and F64 share
// one valueKind but are written differently.
struct PackagerPin {
    QString name, description;
    std::int32_t contactType = 0;
    std::int32_t valueKind = 0;
    std::uint8_t fieldType = 0;
    std::uint32_t offset = 0;
    std::uint32_t space = 0;   // bytes the field may take from its offset
};

// Truncates a float to 32 bits and saturates, because converting an out-of-range float to an
// integer is undefined in C++. The negated test also catches NaN: 3.9 gives 3, -2 and NaN give 0,
// and 5e9 gives 4294967295.
std::uint32_t toU32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

// A double truncated to a 64-bit integer (saturated; NaN gives 0).
std::uint64_t toU64(double v) {
    if (std::isnan(v)) return 0;
    // The limit is 2^64 itself, since the largest 64-bit integer has no exact double; any double
    // below it converts without overflow.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    if (v >= 0) return std::uint64_t(v);
    // Negative values keep their two's complement bits instead of becoming 0 as in toU32: -1.0 is
    // stored with all 64 bits set, and anything at or below -2^63 becomes the bits of the smallest
    // signed integer.
    if (v <= -9223372036854775808.0) return std::uint64_t(std::numeric_limits<std::int64_t>::min());
    return std::uint64_t(std::int64_t(v));
}

} // namespace

class CKuvStructurePackagerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, Address data,
                              std::int32_t count, std::int32_t kind) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& name);

private:
    void LoadSchema();
    void RebuildPins();
    void AddFixedContacts(std::int32_t n);
    void SendStructure();
    // Contacts 1 to 3 give a negative k and so null, as does a number past the last pin. With two
    // pins, contacts 4 and 5 are found and 6 is not.
    const PackagerPin* pinOf(std::int32_t contact) const {
        const std::int32_t k = contact - kFixedContacts - 1;
        return k >= 0 && std::size_t(k) < m_pins.size() ? &m_pins[std::size_t(k)] : nullptr;
    }
    void putText(const PackagerPin& p, const QString& text);
    void putBytes(const PackagerPin& p, const void* bytes, std::size_t count);
    std::uint8_t* buffer() { return reinterpret_cast<std::uint8_t*>(m_buffer.data()); }
    std::size_t bufferSize() const { return m_buffer.size() * sizeof(std::uint64_t); }

    QString m_sFileName;
    LinkReport m_loadReport{QStringLiteral("KuvStructurePackager"), QStringLiteral("описание структуры не загружено"),
                            QStringLiteral("описание структуры загружено")};
    bool m_bSendDefinition = false;
    structdef::Definition m_def;
    QByteArray m_definitionBytes;
    double m_dTime = 0;
    std::vector<PackagerPin> m_pins;
    std::vector<std::uint64_t> m_buffer;   // the structure (8-aligned)
    // Members rather than locals because their addresses are passed to SendRefreshDataU. Their
    // payloads point into m_buffer and m_definitionBytes and own nothing, so they are good only
    // while those buffers stay in place.
    ValueRecord m_structureRecord, m_definitionRecord;
};

const DispatchTable& CKuvStructurePackagerCtrl::staticDispatchTable() {
    using C = CKuvStructurePackagerCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStructurePackager"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Путь к файлу с описанием структуры"),
    });
    return t;
}

int CKuvStructurePackagerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Сборщик структур");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // With no definition there are no field contacts yet; RebuildPins later clears the list and
    // adds the fixed ones again with the real row count.
    AddFixedContacts(0);
    return 0;
}

// n is the number of field contacts, needed because the inputs share one edge evenly. With n = 2
// there are 5 rows: the impulse sits at 0.2, the time at 0.4, and RebuildPins puts the fields at
// 0.6 and 0.8. The output is alone on the other edge, at the middle.
void CKuvStructurePackagerCtrl::AddFixedContacts(std::int32_t n) {
    const float rows = float(n + kFixedContacts);
    AddContact(1, QStringLiteral("Импульс"), QStringLiteral("Сигнал для задания структуры"), 0.0f, 1.0f / rows,
               CONTACT_INPUT, IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(2, QStringLiteral("Структуры"), QStringLiteral("Собранная из входных данных структура"), 1.0f, 0.5f,
               CONTACT_OUTPUT, 27, VALUE_LONG, true, true, true);
    AddContact(3, QStringLiteral("Время"), QStringLiteral("Время для собранной структуры"), 0.0f, 2.0f / rows,
               CONTACT_INPUT, IN_DOUBLE, VALUE_DOUBLE, true, false, true);
}

void CKuvStructurePackagerCtrl::SetFileName(const QString& name) {
    if (name != m_sFileName) {
        m_sFileName = name;
        if (!m_def.fields.empty()) m_def = structdef::Definition();
        // The definition goes out only while a binary definition file is named.
        m_bSendDefinition = false;
        // Must come before LoadSchema, which fills the bytes again; otherwise the bytes of the
        // previous file could pass for those of the new one.
        m_definitionBytes.clear();
        LoadSchema();
        if (m_sFileName.indexOf(QLatin1String(".kbinary1")) > 0) m_bSendDefinition = !m_definitionBytes.isEmpty();
    }
    SetModifiedFlag();
}

void CKuvStructurePackagerCtrl::LoadSchema() {
    const structdef::Form form = structdef::formOf(structdef::extensionOf(m_sFileName));
    // Returning here or on a read error skips RebuildPins, so the contacts and the buffer of the
    // previous definition stay in use.
    if (form == structdef::Form::None) return;
    QByteArray bytes;
    if (kfReadFileBinary(m_sFileName, &bytes) != 0) return;
    structdef::Definition d;
    QString why;
    const bool read = structdef::readDefinition(bytes, form, &d, &why);
    if (read) m_loadReport.up(GetCaption());
    else m_loadReport.down(GetCaption(), m_sFileName + QStringLiteral(": ") + why);
    if (form == structdef::Form::Text) {
        if (read) m_def = std::move(d);
    } else {
        // Kept even when the definition could not be read, so the raw bytes can still be sent on;
        // the text form never fills them.
        if (!bytes.isEmpty()) m_definitionBytes = bytes;
        m_def = read ? std::move(d) : structdef::Definition();
    }
    RebuildPins();
}

// Builds pins and buffer in locals first and swaps them in only after ktOpenStructure accepts the
// layout. A refused definition therefore leaves the old pins, contacts and buffer together and
// still matching each other.
void CKuvStructurePackagerCtrl::RebuildPins() {
    std::vector<PackagerPin> pins;
    for (const structdef::Field& f : m_def.fields) {
        PackagerPin p;
        p.name = f.displayName;
        p.description = f.description;
        p.fieldType = f.type;
        p.offset = f.offset;
        switch (f.type) {
        case structdef::FT_CHAR: p.contactType = IN_STRING; p.valueKind = VALUE_TEXT; break;
        case structdef::FT_U32:
            p.contactType = f.control == structdef::kControlCheckbox ? IN_BOOL : IN_SIGNAL;
            p.valueKind = VALUE_LONG;
            break;
        case structdef::FT_F32:
            p.contactType = f.exponent == 0 ? IN_SIGNAL : IN_PARRAY;
            p.valueKind = VALUE_FLOAT;
            break;
        case structdef::FT_U64:
        case structdef::FT_F64: p.contactType = IN_DOUBLE; p.valueKind = VALUE_DOUBLE; break;
        // A field of another type gets no pin and uses up no contact number, so contact numbers
        // follow the pins and not the field positions in the definition.
        default: continue;
        }
        // A field takes its own bytes; the variable part runs to the footer.
        const std::uint32_t payloadEnd = m_def.totalSize >= KT_FOOTER_SIZE ? m_def.totalSize - KT_FOOTER_SIZE : 0;
        // Keeps writes out of the footer. If the payload ends at byte 100, a field at offset 96
        // with size 8 gets 4 bytes, and one at offset 100 or beyond gets none.
        const std::uint32_t limit = f.offset < payloadEnd ? payloadEnd - f.offset : 0;
        p.space = std::min(f.exponent == structdef::kVariableExponent ? limit : f.size, limit);
        pins.push_back(p);
    }
    std::vector<std::uint64_t> words = m_buffer;
    // The size is rounded up to whole 8-byte words: 100 bytes take 13 words, that is 104 bytes.
    words.resize((m_def.totalSize + 7) / 8, 0);
    if (ktOpenStructure(reinterpret_cast<KuvHeader*>(words.data()), m_def.structureType(), m_def.totalSize) != KT_OK)
        return;
    m_buffer = std::move(words);
    m_pins = std::move(pins);

    // Taken before the list is cleared, because the loop at the end needs to know how many
    // contacts existed.
    const std::int32_t old = std::int32_t(m_contacts.size());
    const auto n = std::int32_t(m_pins.size());
    m_contacts.clear();
    AddFixedContacts(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const PackagerPin& p = m_pins[std::size_t(i)];
        AddContact(kFixedContacts + 1 + i, p.name, p.description, 0.0f, float(kFixedContacts + i) / float(n + 3),
                   CONTACT_INPUT, p.contactType, p.valueKind, true, false, true);
    }
    SetHeight(std::uint32_t(16 * n + 4));
    m_nStdHeight = 16 * n + 4;
    // Withdraws the numbers the new definition no longer uses. Going from 8 contacts to 2 fields
    // leaves 5, so 6, 7 and 8 are withdrawn.
    for (std::int32_t number = n + kFixedContacts + 1; number <= old; ++number) WithdrawContact(number);
    OnGetContacts(0, 0);
}

// Writes nothing if the field does not lie wholly inside the buffer, and cuts longer input to the
// field's space. Shorter input leaves the rest of the field as it was, unlike putText. The sum is
// formed in size_t so that it does not wrap at 32 bits on a 64-bit build.
void CKuvStructurePackagerCtrl::putBytes(const PackagerPin& p, const void* bytes, std::size_t count) {
    if (std::size_t(p.offset) + p.space > bufferSize()) return;
    std::memcpy(buffer() + p.offset, bytes, std::min<std::size_t>(count, p.space));
}

void CKuvStructurePackagerCtrl::putText(const PackagerPin& p, const QString& text) {
    if (std::size_t(p.offset) + p.space > bufferSize()) return;
    const QByteArray ansi = toAnsi(text);
    const std::size_t n = std::min<std::size_t>(std::size_t(ansi.size()), p.space);
    std::memcpy(buffer() + p.offset, ansi.constData(), n);
    // Without the zero fill, a short text would keep the tail of a longer earlier one. With 8
    // bytes of space, "abc" is followed by five zeros, while a text of 8 or more bytes fills the
    // field and has no terminating zero.
    std::memset(buffer() + p.offset + n, 0, p.space - n);
}

std::int32_t CKuvStructurePackagerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                    const QString& helpString, std::int32_t parametr,
                                                    std::int32_t parametrType) {
    if (pinNum == 1) {
        // Only the value 1 sends; the 0 that ends an impulse does nothing here.
        if (parametr == 1) SendStructure();
    } else if (const PackagerPin* p = pinOf(pinNum)) {
        if (parametrType == VT_KUV_TEXT) {
            putText(*p, helpString);
        } else if (p->valueKind == VALUE_LONG || p->valueKind == VALUE_FLOAT) {
            // Stored by the field's type: a float signal into a u32 field is converted, and a long into an f32.
            const bool floatValue = parametrType == VT_KUV_FLOAT || parametrType == VT_KUV_FLOAT_BAD ||
                                    parametrType == VT_KUV_FLOAT_UNCERTAIN;
            // A float arrives as its bit pattern inside the integer, so a float for an F32 field
            // is stored unchanged. Float 2.7 into a U32 field becomes 2, and long 3 into an F32
            // field becomes the bits of 3.0.
            std::uint32_t word = std::uint32_t(parametr);
            if (p->fieldType == structdef::FT_U32 && floatValue) word = toU32(bitsFloat(parametr));
            if (p->fieldType == structdef::FT_F32 && parametrType == VT_KUV_LONG)
                word = std::uint32_t(floatBits(float(parametr)));
            putBytes(*p, &word, 4);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvStructurePackagerCtrl::RefreshData2(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, Address data, std::int32_t count,
                                                     std::int32_t kind) {
    if (const PackagerPin* p = pinOf(pinNum); p && kind == ARRAY_FLOAT && data && count > 0) {
        const std::size_t n = std::size_t(std::min(count, KUV_MAX_ARRAY));
        putBytes(*p, data.as<const float>(), n * sizeof(float));
    }
    return CKuvBasicOle::RefreshData2(sourceWnd, pinNum, helpString, data, count, kind);
}

std::int32_t CKuvStructurePackagerCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, double value, std::int32_t type) {
    if (pinNum == 3) {
        // Zero is ignored, so the last non-zero time stays in force for the structures that
        // follow.
        if (value != 0) m_dTime = value;
    } else if (const PackagerPin* p = pinOf(pinNum)) {
        if (p->fieldType == structdef::FT_U64) {
            const std::uint64_t v = toU64(value);
            putBytes(*p, &v, 8);
        } else if (p->valueKind == VALUE_DOUBLE) {
            putBytes(*p, &value, 8);
        }
    }
    return CKuvBasicOle::RefreshData5(sourceWnd, pinNum, helpString, value, type);
}

std::int32_t CKuvStructurePackagerCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, Address record) {
    const auto* r = record.as<const ValueRecord>();
    if (const PackagerPin* p = pinOf(pinNum); p && r)
        if (const QString* text = r->textPointer()) putText(*p, *text);
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvStructurePackagerCtrl::SendStructure() {
    // Before a definition has loaded the buffer is empty and has no header to stamp.
    if (bufferSize() <= 8) return;
    auto* header = reinterpret_cast<KuvHeader*>(buffer());
    // The stamp goes in before ktCloseStructure, so the structure is closed over its final
    // contents. If closing fails, the structure is not sent.
    ktSetStructureTimeLocal(header, m_dTime);
    if (ktCloseStructure(header) == KT_OK) {
        m_structureRecord = ValueRecord();
        m_structureRecord.type = RECORD_POINTER;
        m_structureRecord.payload.pointer = header;
        SendRefreshDataU(2, m_sHelpString, &m_structureRecord);
    }
    if (m_bSendDefinition && !m_definitionBytes.isEmpty()) {
        m_definitionRecord = ValueRecord();
        m_definitionRecord.type = RECORD_POINTER;
        // The definition leaves on the same contact as the structure and with the same record
        // type; this marker in second is what sets it apart for the receiver.
        m_definitionRecord.second = kDefinitionMarker;
        m_definitionRecord.payload.pointer = m_definitionBytes.constData();
        SendRefreshDataU(2, m_sHelpString, &m_definitionRecord);
    }
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStructurePackagerCtrl, "KuvStructurePackager",
                     "{6C778F1B-C76D-4F59-AF8D-BB29A6A3A646}", "{EA39ACD0-F758-438E-971A-7D5E9CD73BCD}",
                     "Kuv.StructurePackager.1", "Сборщик структур", 1, 0)
