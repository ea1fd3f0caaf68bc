/*
 * Static adder objects put the module's structure definitions into one sorted table, and each
 * component later turns that table into registrations with its own logger client. OnCreate has to
 * come first, because it fills m_id, which goes out with each registration. OnRunMode then makes
 * the client and calls RegisterStructureDefinitions, which keeps pointers to the valid blocks and
 * sends them on.
 */
#include "KuvBasicLogger.h"

#include <kuv/eventlog.h>

#include <algorithm>
#include <mutex>

namespace kuv {

namespace {

// A function-local static is built on first use, so adders in different sources can insert during
// static initialisation in whatever order those sources are initialised.
std::vector<StructureDefinitionEntry>& definitionTable() {
    static std::vector<StructureDefinitionEntry> table;
    return table;
}

constexpr DWORD kLogEventId = 0xC0020008u;

// A zero-terminated copy of at most 255 characters, lower-cased, hashed.
std::uint32_t nameCrc(QString name) {
    name.truncate(255);
    name = name.toLower();
    return ktCRC32(reinterpret_cast<const char16_t*>(name.utf16()));
}

} // namespace

detail::StructureDefinitionAdder::StructureDefinitionAdder(std::int32_t name, const std::uint8_t* bytes,
                                                           std::size_t size) {
    std::vector<StructureDefinitionEntry>& t = definitionTable();
    const StructureDefinitionEntry e{name, bytes, size};
    // upper_bound puts an entry after those with the same number, so duplicates stay in order of
    // arrival: adding 5, 3, 5 gives 3, 5, 5.
    t.insert(std::upper_bound(t.begin(), t.end(), e, [](const auto& a, const auto& b) { return a.name < b.name; }), e);
}

std::vector<StructureDefinitionEntry> ModuleStructureDefinitions() { return definitionTable(); }

CKuvBasicLogger::CKuvBasicLogger() = default;

CKuvBasicLogger::~CKuvBasicLogger() {
    m_pLoggerClient.reset();
    m_definitions.clear();
    m_definitions.shrink_to_fit();
}

int CKuvBasicLogger::OnCreate(const QString& name) {
    if (CKuvBasicOle::OnCreate(name) == -1) return -1;
    char16_t buffer[256] = {};
    ktGetNameSelfExe(buffer, 256);
    m_id.programId = nameCrc(QString::fromUtf16(buffer));   // the high half stays 0
    ktGetNumberSelfExe(&m_id.programNumber);
    m_id.moduleId = nameCrc(moduleName());
    // Only the low 16 bits are kept: instance 65537 is stored as 1.
    m_id.moduleInstance = std::uint16_t(m_nInstance & 0xFFFF);
    return 0;
}

LRESULT CKuvBasicLogger::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // An existing client means registration has already run; running it again would append the
    // same definitions to m_definitions a second time.
    if (w != 1 || m_pLoggerClient) return 0;
    try {
        m_pLoggerClient = std::make_unique<CKuvLoggerClient>(false);
    } catch (const std::exception&) {
        return 0;   // tried again at the next run start
    }
    RegisterStructureDefinitions();
    return 0;
}

bool CKuvBasicLogger::EnumStructureResource(const StructureDefinitionEntry& entry) {
    try {
        const int valid = ktIsStructureValidN(entry.bytes, entry.size);
        const auto* h = reinterpret_cast<const KuvHeader*>(entry.bytes);
        if (valid != KT_OK || !(h->type & KT_DEFINITION_BIT)) return false;
        // Only the pointer is kept, so the definition's bytes must outlive this component.
        m_definitions.push_back(h);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CKuvBasicLogger::RegisterStructureDefinitions() {
    for (const StructureDefinitionEntry& e : ModuleStructureDefinitions()) {
        // An unusable definition is skipped; the ones after it still count.
        if (!EnumStructureResource(e))
            ReportEvent(QStringLiteral("KUV"), EVENTLOG_ERROR_TYPE, 0, kLogEventId,
                        {moduleName() + QStringLiteral(": structure definition %1 (type %2) is not valid, skipped")
                                            .arg(e.name)
                                            .arg(RT_KUV_STRUCTURE)});
    }
    if (!m_pLoggerClient) return;
    for (const KuvHeader* d : m_definitions)
        if (ktIsStructureValid(d) == KT_OK) m_pLoggerClient->saveStructureDefinition(d, m_id);
}

} // namespace kuv
