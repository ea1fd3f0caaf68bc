// Парсер структур: sends the contents of the structures arriving on its input
// field by field: the time stamp first, then every supported field of the
// definition named by FileName on a contact of its own.
#include <ComponentModule.h>
#include <DKuvPath.h>
#include <KuvFile.h>
#include <KuvStructure.h>
#include <StructureDefinition.h>

#include <kuv/codepage.h>
#include <kuv/eventlog.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kuv {

namespace {

// Takes a structure apart and sends its fields as separate signals. Setting the file name loads a
// definition, and BuildContacts turns it into a list of pins, one output contact each, plus a
// buffer of the structure's size. Each structure arriving on contact 1 is checked, copied into
// that buffer and then walked pin by pin by SendField. The order of m_pins is the link between the
// two halves: the pin at index i belongs to contact 2 + i, so both must count alike.
constexpr DISPID EVENT_KUV_RELEASE_SHARED_BUFFER = 156;
constexpr std::int32_t VALUE_DOUBLE = 14;
constexpr std::int32_t VALUE_STRUCTURE = 26;
// Stands in fieldType beside the definition's own type codes, so it must differ from each of those
// that SendField handles.
constexpr std::uint8_t kTimestamp = 255;
constexpr int kPathControlId = 1701;

// buffer points either at memory lent by the host or at own. Moving a pin into m_pins keeps buffer
// valid, since the array behind own stays where it is on the heap.
struct ParserPin {
    QString name, description;
    std::int32_t contactType = 0;
    std::int32_t valueKind = 0;
    std::uint8_t fieldType = 0;
    std::uint8_t exponent = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    float* buffer = nullptr;          // an f32 array's output buffer
    std::int32_t bufferIndex = 0;
    bool lent = false;                // the host's (given back by event 156), else own
    std::unique_ptr<float[]> own;
};

} // namespace

class CKuvStructureParserCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    ~CKuvStructureParserCtrl() override;
    int OnCreateComponent() override;
    void OnClose() override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& name);
    bool GetConvertTimeFromUTCtoLocal() const { return m_bConvertTime; }
    // Takes effect with the next structure, as SendField reads the flag on each time stamp;
    // nothing already sent is repeated.
    void SetConvertTimeFromUTCtoLocal(bool v) { m_bConvertTime = v; SetModifiedFlag(); }

private:
    void AddInputContact();
    bool GetDefinitionsFolder();
    void LoadDefinition();
    void BuildContacts(const structdef::Definition& d);
    void ReleaseSharedBuffers();
    void SendField(const ParserPin& p, std::int32_t contact);
    const KuvHeader* header() const { return reinterpret_cast<const KuvHeader*>(m_buffer.data()); }
    KuvHeader* header() { return reinterpret_cast<KuvHeader*>(m_buffer.data()); }

    std::vector<std::uint64_t> m_buffer;   // the structure of the definition (8-aligned); empty until one loads
    std::unique_ptr<CDKuvPath> m_path;
    QString m_sFolder;
    bool m_bFolderKnown = false;
    std::vector<ParserPin> m_pins;
    QString m_sFileName;
    LinkReport m_loadReport{QStringLiteral("KuvStructureParser"), QStringLiteral("описание структуры не загружено"),
                            QStringLiteral("описание структуры загружено")};
    bool m_bConvertTime = true;
    // SendField passes out the address of m_textRecord, which in turn is built on the address of
    // m_sText, so both are members that outlive the call. Each text field overwrites the one
    // before.
    QString m_sText;
    ValueRecord m_textRecord;
};

const DispatchTable& CKuvStructureParserCtrl::staticDispatchTable() {
    using C = CKuvStructureParserCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStructureParser"), {
        property<&C::GetFileName, &C::SetFileName>(1, "FileName").help("Полное имя файла с описанием структуры"),
        property<&C::GetConvertTimeFromUTCtoLocal, &C::SetConvertTimeFromUTCtoLocal>(2, "ConvertTimeFromUTCtoLocal")
            .help("Преобразование времени заголовка структуры из UTC в локальное время"),
    });
    return t;
}

CKuvStructureParserCtrl::~CKuvStructureParserCtrl() = default;

int CKuvStructureParserCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Парсер структур");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddInputContact();
    return 0;
}

void CKuvStructureParserCtrl::OnClose() {
    // The path control's window was created as a child control of this component, so it is
    // destroyed before the base class closes.
    if (m_path) {
        m_path->DestroyWindow();
        m_path.reset();
    }
    CKuvBasicOle::OnClose();
}

void CKuvStructureParserCtrl::AddInputContact() {
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Входные данные"), 0.0f, 0.5f, CONTACT_INPUT, 28,
               VALUE_STRUCTURE, true, false, true);
}

void CKuvStructureParserCtrl::SetFileName(const QString& name) {
    // An empty name is ignored and the previous name and contacts stay. Setting the same name
    // again does not reload the file.
    if (!name.isEmpty() && name != m_sFileName) {
        m_sFileName = name;
        LoadDefinition();
    }
    SetModifiedFlag();
}

// Looks the folder up once. The flag is set before the attempt, so a failed lookup is not repeated
// and later calls simply return false. The control made for it lives until OnClose.
bool CKuvStructureParserCtrl::GetDefinitionsFolder() {
    if (!m_bFolderKnown) {
        m_bFolderKnown = true;
        m_path = std::make_unique<CDKuvPath>();
        if (m_path->Create(hwnd(), kPathControlId)) {
            const QString install = m_path->GetFolder(QStringLiteral("InstallLocation"));
            if (!install.isEmpty()) m_sFolder = install + QStringLiteral("structures_definitions\\");
        }
    }
    return !m_sFolder.isEmpty();
}

// A definition that does not load leaves the contacts as they were and says why in the message pane.
void CKuvStructureParserCtrl::LoadDefinition() {
    auto fail = [this](const QString& why) { m_loadReport.down(GetCaption(), m_sFileName + QStringLiteral(": ") + why); };
    // strerror wants a positive errno value, so the file functions' codes are negated first.
    auto fileFailed = [&](int code) { fail(QString::fromLocal8Bit(std::strerror(-code))); };
    const QString ext = structdef::extensionOf(m_sFileName);
    if (structdef::formOf(ext) == structdef::Form::None) {
        fail(QStringLiteral("не файл описания структуры (.schema, .kschema1, .bin, .kbinary1)"));
        return;
    }
    if (kfFileExistsW(m_sFileName) != 1) {
        const QString binary = QStringLiteral(".kbinary1");
        // Only the .kbinary1 form has a second place to look; for other forms a missing file ends
        // the load.
        if (ext != binary || !GetDefinitionsFolder()) {
            fileFailed(KF_E_NOT_FOUND);
            return;
        }
        // Not where named: the same name in the definitions folder.
        const QString stem = m_sFileName.left(m_sFileName.size() - binary.size());
        // With a second extension, that extension becomes the file's name:
        // "C:\x\data.pump.kbinary1" turns into "pump.kbinary1" in the definitions folder. mid(1)
        // drops its dot.
        const QString inner = structdef::extensionOf(stem);
        if (!inner.isEmpty()) {
            m_sFileName = m_sFolder + inner.mid(1) + binary;
        } else {
            // Without a slash of either kind the index is -1, and mid(0) below keeps the whole
            // name. "C:\x\pump.kbinary1" is cut to "pump.kbinary1". The result replaces
            // m_sFileName, so GetFileName reports the path really tried, even if reading it then
            // fails.
            const qsizetype slash = std::max(m_sFileName.lastIndexOf(QLatin1Char('\\')),
                                             m_sFileName.lastIndexOf(QLatin1Char('/')));
            m_sFileName = m_sFolder + m_sFileName.mid(slash + 1);
        }
    }
    std::uint64_t size = 0;
    if (const int rc = kfGetFileSizeInBytes(m_sFileName, &size); rc != 0) return fileFailed(rc);
    const structdef::Form form = structdef::formOf(structdef::extensionOf(m_sFileName));
    QByteArray bytes;
    if (const int rc = kfReadFileBinary(m_sFileName, &bytes); rc != 0) return fileFailed(rc);
    structdef::Definition d;
    QString why;
    if (!structdef::readDefinition(bytes, form, &d, &why)) return fail(why);
    m_loadReport.up(GetCaption());
    // Reached only with a definition that was read in full, so the contacts and buffers of the
    // previous one are not touched earlier.
    BuildContacts(d);
}

// Gives each lent buffer back with its index and its first four bytes, which are read before the
// event because the memory is no longer ours afterwards. Clearing the pins frees the buffers held
// in own. It must run before new pins are added, since it empties the whole list.
void CKuvStructureParserCtrl::ReleaseSharedBuffers() {
    for (ParserPin& p : m_pins) {
        if (!p.lent || !p.buffer) continue;
        std::int32_t first = 0;
        std::memcpy(&first, p.buffer, sizeof first);
        fireEvent(EVENT_KUV_RELEASE_SHARED_BUFFER, std::int32_t(hwnd()), p.bufferIndex, first);
        p.buffer = nullptr;
        p.lent = false;
    }
    m_pins.clear();
}

void CKuvStructureParserCtrl::BuildContacts(const structdef::Definition& d) {
    // Remembered before clearing, for the withdrawal loop at the end.
    const std::int32_t old = std::int32_t(m_contacts.size());
    m_contacts.clear();
    AddInputContact();

    m_buffer.assign((d.totalSize + 7) / 8, 0);
    // Opening and closing the zeroed buffer gives it the definition's type and size, so that
    // ktCopyStructure later has a proper structure as its target.
    if (ktOpenStructure(header(), d.structureType(), d.totalSize) == KT_OK) ktCloseStructure(header());

    ReleaseSharedBuffers();
    ParserPin stamp;
    stamp.name = stamp.description = QStringLiteral("Timestamp");
    stamp.fieldType = kTimestamp;
    // Used only by the range check in SendField, which needs 24 + 16 = 40 to lie below the
    // structure's size; the time itself is read through the header functions.
    stamp.offset = 24;
    stamp.size = 16;
    stamp.contactType = OUT_DOUBLE;
    stamp.valueKind = VALUE_DOUBLE;
    m_pins.push_back(std::move(stamp));
    for (const structdef::Field& f : d.fields) {
        ParserPin p;
        p.name = f.displayName;
        p.description = f.description;
        p.fieldType = f.type;
        p.exponent = f.exponent;
        p.offset = f.offset;
        p.size = f.size;
        switch (f.type) {
        case structdef::FT_CHAR: p.contactType = OUT_STRING; p.valueKind = VALUE_TEXT; break;
        case structdef::FT_U32:
        case structdef::FT_S32:
            p.contactType = f.control == structdef::kControlCheckbox ? OUT_BOOL : OUT_SIGNAL;
            p.valueKind = VALUE_FLOAT;
            break;
        case structdef::FT_F32:
            p.valueKind = VALUE_FLOAT;
            p.contactType = f.exponent == 0 ? OUT_SIGNAL : OUT_PARRAY;
            if (f.exponent != 0) {
                Address address;
                std::int32_t index = 0;
                // The size is asked for in bytes. If no address comes back, the pin falls through
                // to a buffer of its own.
                fireEvent(EVENT_KUV_ALLOC_SHARED_BUFFER, std::int32_t(hwnd()), std::int32_t(-1),
                          std::int32_t(f.size), &index, &address);
                if (address) {
                    p.buffer = address.as<float>();
                    p.bufferIndex = index;
                    p.lent = true;
                } else if (f.size >= 4) {
                    // The operator view lends no buffers: the contact sends from its own.
                    const std::size_t n = std::min<std::size_t>(f.size / 4, std::size_t(KUV_MAX_ARRAY));
                    p.own.reset(new float[n]());
                    p.buffer = p.own.get();
                }
            }
            break;
        case structdef::FT_U64:
        case structdef::FT_F64: p.contactType = OUT_DOUBLE; p.valueKind = VALUE_DOUBLE; break;
        // Skipped before a pin is added, so an unsupported field leaves no gap in the contact
        // numbers.
        default: continue;
        }
        m_pins.push_back(std::move(p));
    }
    const auto n = std::int32_t(m_pins.size());
    for (std::int32_t i = 0; i < n; ++i) {
        const ParserPin& p = m_pins[std::size_t(i)];
        // The outputs are spread evenly down the edge: three pins sit at 0.25, 0.5 and 0.75.
        AddContact(2 + i, p.name, p.description, 1.0f, float(i + 1) / float(n + 1), CONTACT_OUTPUT, p.contactType,
                   p.valueKind, true, true, true);
    }
    // The time stamp is always present, so n is at least 1, and the height never falls below that
    // of two rows: one pin gives 52, five give 100.
    const std::int32_t height = std::max(n, 2) * 16 + 20;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
    for (std::int32_t number = std::int32_t(m_contacts.size()) + 1; number <= old; ++number) WithdrawContact(number);
    OnGetContacts(0, 0);
}

std::int32_t CKuvStructureParserCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, Address record) {
    const auto* r = record.as<const ValueRecord>();
    // An empty m_buffer means no definition has been loaded, so there are no pins to serve and no
    // header to copy into.
    if (pinNum == 1 && r && r->type == RECORD_POINTER && r->payload.pointer && !m_buffer.empty()) {
        const auto* source = static_cast<const KuvHeader*>(r->payload.pointer);
        if (ktIsStructureValid(source) == KT_OK && ktCopyStructure(header(), source) == KT_OK) {
            std::int32_t contact = 2;
            // The number advances even when SendField sends nothing, which keeps later fields on
            // their own contacts.
            for (const ParserPin& p : m_pins) SendField(p, contact++);
        }
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvStructureParserCtrl::SendField(const ParserPin& p, std::int32_t contact) {
    const std::uint32_t structureSize = header()->size;
    // The sum is taken in 64 bits so that a large offset cannot wrap round and pass. A field must
    // end before the structure's last byte boundary: in 100 bytes, offset 96 with size 4 is left
    // out.
    if (std::uint64_t(p.offset) + p.size >= structureSize) return;
    const auto* at = reinterpret_cast<const std::uint8_t*>(m_buffer.data()) + p.offset;
    switch (p.fieldType) {
    case kTimestamp: {
        double date = 0;
        if (m_bConvertTime) ktGetStructureTimeLocal(header(), &date);
        else ktGetStructureTimeUTC(header(), &date);
        SendRefreshData5(contact, m_sHelpString, VALUE_DOUBLE, date);
        break;
    }
    case structdef::FT_CHAR: {
        // A text that fills its field has no terminating zero, as the packager's putText can
        // produce, so the search stops at the field's size.
        const void* zero = std::memchr(at, 0, p.size);
        const std::size_t n = zero ? std::size_t(static_cast<const std::uint8_t*>(zero) - at) : p.size;
        m_sText = fromAnsi(QByteArray(reinterpret_cast<const char*>(at), qsizetype(n)));
        m_textRecord = ValueRecord::text(&m_sText);
        SendRefreshDataU(contact, m_sHelpString, &m_textRecord);
        break;
    }
    case structdef::FT_U32:
    case structdef::FT_S32: {
        if (p.size < 4) return;
        std::uint32_t u = 0;
        // Copied rather than read through a cast pointer, because a field's offset need not be
        // aligned.
        std::memcpy(&u, at, 4);
        // The same bits differ by type: all ones is 4294967296.0 as U32 after rounding, but -1.0
        // as S32. Above 2^24 a float no longer holds every integer, so 16777217 goes out as
        // 16777216.
        const float v = p.fieldType == structdef::FT_U32 ? float(u) : float(std::int32_t(u));
        SendRefreshData(contact, m_sHelpString, floatBits(v), VT_KUV_FLOAT);
        break;
    }
    case structdef::FT_F32: {
        if (p.size < 4) return;
        if (p.exponent == 0) {
            // The float travels as its bit pattern, so no numeric conversion may take place here.
            std::int32_t word = 0;
            std::memcpy(&word, at, 4);
            SendRefreshData(contact, m_sHelpString, word, VT_KUV_FLOAT);
        } else if (p.buffer) {
            const std::size_t n = std::min<std::size_t>(p.size / 4, std::size_t(KUV_MAX_ARRAY));
            std::memcpy(p.buffer, at, n * sizeof(float));
            SendRefreshData2(contact, m_sHelpString, p.buffer, std::int32_t(n));
        }
        break;
    }
    case structdef::FT_U64:
    case structdef::FT_F64: {
        if (p.size < 8) return;
        double v = 0;
        if (p.fieldType == structdef::FT_U64) {
            std::uint64_t u = 0;
            std::memcpy(&u, at, 8);
            // Exact up to 2^53; larger integers are rounded to the nearest double, so
            // 9007199254740993 goes out as 9007199254740992.
            v = double(u);
        } else {
            std::memcpy(&v, at, 8);
        }
        SendRefreshData5(contact, m_sHelpString, VALUE_DOUBLE, v);
        break;
    }
    default: break;
    }
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStructureParserCtrl, "KuvStructureParser", "{175FB2BC-4B5D-4971-A51C-7A5CB0C94194}",
                     "{FDBA7D59-F07F-437A-9898-14A72A89E103}", "Kuv.StructureParser.1", "Парсер структур", 1, 0)
