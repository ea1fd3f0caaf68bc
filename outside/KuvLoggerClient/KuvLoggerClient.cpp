#include <KuvLoggerClient.h>

#include <mutex>
#include <new>
#include <stdexcept>

namespace kuv::logger {
namespace {

struct State {
    std::mutex mutex;
    std::vector<JournalEntry> journal;
    bool creationFails = false;
    bool writesThrow = false;
    bool writesRefused = false;
};

State& state() {
    static State s;
    return s;
}

void add(JournalEntry e) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.push_back(std::move(e));
}

QByteArray copyOf(const KuvHeader* h) {
    return QByteArray(reinterpret_cast<const char*>(h), qsizetype(h->size));
}

} // namespace

std::vector<JournalEntry> journal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.journal;
}

std::vector<JournalEntry> journal(JournalEntry::Kind kind) {
    std::vector<JournalEntry> out;
    for (JournalEntry& e : journal())
        if (e.kind == kind) out.push_back(std::move(e));
    return out;
}

void clearJournal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
}

void setCreationFails(bool fails) {
    std::lock_guard lock(state().mutex);
    state().creationFails = fails;
}
void setWritesThrow(bool fails) {
    std::lock_guard lock(state().mutex);
    state().writesThrow = fails;
}
void setWritesRefused(bool refused) {
    std::lock_guard lock(state().mutex);
    state().writesRefused = refused;
}
void clearFaults() {
    std::lock_guard lock(state().mutex);
    state().creationFails = state().writesThrow = state().writesRefused = false;
}

} // namespace kuv::logger

using kuv::logger::JournalEntry;

CKuvLoggerClient::CKuvLoggerClient(bool startLogger) : m_startLogger(startLogger) {
    {
        std::lock_guard lock(kuv::logger::state().mutex);
        if (kuv::logger::state().creationFails) throw std::bad_alloc();
    }
    JournalEntry e;
    e.kind = JournalEntry::Created;
    e.client = this;
    kuv::logger::add(std::move(e));
}

CKuvLoggerClient::~CKuvLoggerClient() {
    JournalEntry e;
    e.kind = JournalEntry::Destroyed;
    e.client = this;
    kuv::logger::add(std::move(e));
}

long CKuvLoggerClient::saveStructureDefinition(const KuvHeader* definition, const SKuvLoggerStructureId& id) {
    if (ktIsStructureValid(definition) != KT_OK) return KLC_E_INVALID;
    if (!(definition->type & KT_DEFINITION_BIT)) return KLC_E_KIND;
    JournalEntry e;
    e.kind = JournalEntry::Definition;
    e.client = this;
    e.id = id;
    e.bytes = kuv::logger::copyOf(definition);
    kuv::logger::add(std::move(e));
    return KLC_OK;
}

long CKuvLoggerClient::writeStructureToBuff(const KuvHeader* structure) {
    {
        std::lock_guard lock(kuv::logger::state().mutex);
        if (kuv::logger::state().writesThrow) throw std::runtime_error("the logger is not reachable");
        if (kuv::logger::state().writesRefused) return KLC_E_FAILED;
    }
    if (ktIsStructureValid(structure) != KT_OK) return KLC_E_INVALID;
    if (structure->type & KT_DEFINITION_BIT) return KLC_E_KIND;
    JournalEntry e;
    e.kind = JournalEntry::Structure;
    e.client = this;
    e.id = structure->id;
    e.bytes = kuv::logger::copyOf(structure);
    kuv::logger::add(std::move(e));
    return KLC_OK;
}
