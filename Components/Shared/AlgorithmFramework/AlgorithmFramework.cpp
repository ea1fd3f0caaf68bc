/*
 * Moves values between a configuration structure in raw memory and a block's typed parameters, and
 * rebuilds an algorithm's own structure from a received one. Reading and writing both walk the
 * list from Fields() and copy bytes at each offset, so that list must describe the layout exactly.
 * No field is read before check() accepts the structure, and each value passes through SetValue,
 * so the stored value may differ from the one received. ApplyConfig joins both directions: load
 * under the own limits, write out again, stamp the time and close.
 */
#include "AlgorithmFramework.h"

#include <KuvTools.h>

#include <cstring>

namespace kuv::algorithm::dsp::seismo {

namespace {

// A text counts with its full width in the structure, since its m_value is a std::string whose
// sizeof says nothing about the field.
std::size_t fieldBytes(const CAlgorithmParameterSet::ParameterRef& p) {
    return std::visit(
        [](auto* q) -> std::size_t {
            using P = std::remove_pointer_t<decltype(q)>;
            if constexpr (std::is_same_v<P, CTextParameter32>) return 32;
            else if constexpr (std::is_same_v<P, CTextParameter64>) return 64;
            else return sizeof(q->m_value);
        },
        p);
}

// The sum is made in 64 bits because offset 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and pass.
// The minimum size is tested first, before the footer is subtracted.
bool inside(const CAlgorithmParameterSet::Field& f, std::uint32_t size) {
    return size >= KT_MIN_STRUCTURE_SIZE && f.offset >= KT_HEADER_SIZE &&
           std::uint64_t(f.offset) + fieldBytes(f.parameter) <= std::uint64_t(size) - KT_FOOTER_SIZE;
}

} // namespace

int CAlgorithmParameterSet::check(const KuvHeader* structure) const {
    if (const int rc = ktIsStructureValid(structure); rc != KT_OK) return rc;
    if (structure->type != m_type) return ALG_E_STRUCTURE_TYPE;
    // A longer structure is accepted; the fields are still read only within the block's own
    // m_size.
    if (structure->size < m_size) return ALG_E_STRUCTURE_SIZE;
    return KT_OK;
}

void CAlgorithmParameterSet::copyIdentity(const KuvHeader* structure) {
    const std::uint64_t program = structure->id.programId;
    m_programIdLow = std::uint32_t(program);
    m_programIdHigh = std::uint32_t(program >> 32);
    m_moduleId = structure->id.moduleId;
    m_programNumber = structure->id.programNumber;
    m_moduleInstance = structure->id.moduleInstance;
}

// Call only after check() has returned KT_OK: the bounds test uses m_size, and check() is what
// ensures the structure is at least that long.
void CAlgorithmParameterSet::takeValues(const KuvHeader* structure) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(structure);
    for (const Field& f : Fields()) {
        // A field the block places outside its own size is left alone.
        if (!inside(f, m_size)) continue;
        std::visit(
            [&](auto* p) {
                using P = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<P, CTextParameter32> || std::is_same_v<P, CTextParameter64>) {
                    const char* t = reinterpret_cast<const char*>(bytes + f.offset);
                    const void* end = std::memchr(t, 0, P::Size);
                    if (!end) return;   // no terminator inside the field: the old text stays
                    try {
                        // A refused text is swallowed here so that the fields after it are still
                        // loaded.
                        p->SetValue(std::string(t, static_cast<const char*>(end) - t));
                    } catch (const std::invalid_argument&) {
                        // not an allowed text: the old one stays
                    }
                } else {
                    decltype(p->m_value) v;
                    // Copied rather than read through a typed pointer, since nothing here
                    // guarantees that the offset is aligned for the type.
                    std::memcpy(&v, bytes + f.offset, sizeof v);
                    p->SetValue(v);
                }
            },
            f.parameter);
    }
}

int CAlgorithmParameterSet::ReadStructure(const KuvHeader* structure) {
    // The identity is taken before the check, so a refused structure still leaves its identity
    // here; LoadValues checks first.
    if (structure) copyIdentity(structure);
    // Every parameter loses its limits, name and allowed set, even when the check then fails. Use
    // LoadValues for a block whose limits must survive.
    for (const Field& f : Fields())
        std::visit(
            [](auto* p) {
                using P = std::remove_pointer_t<decltype(p)>;
                *p = P();
            },
            f.parameter);
    const int rc = check(structure);
    if (rc == KT_OK) takeValues(structure);
    return rc;
}

int CAlgorithmParameterSet::LoadValues(const KuvHeader* structure) {
    const int rc = check(structure);
    if (rc != KT_OK) return rc;
    copyIdentity(structure);
    takeValues(structure);
    return KT_OK;
}

int CAlgorithmParameterSet::WriteStructure(KuvHeader* buffer, std::size_t capacity) {
    if (!buffer || capacity < m_size) return KT_E_SIZE;
    // The text copy below writes no terminator and relies on these zeros for it.
    std::memset(static_cast<void*>(buffer), 0, m_size);
    if (const int rc = ktOpenStructure(buffer, m_type, m_size); rc != KT_OK) return rc;
    // Only when both words are all ones does the program id stay as ktOpenStructure left it.
    if (!(m_programIdLow == 0xFFFFFFFFu && m_programIdHigh == 0xFFFFFFFFu))
        buffer->id.programId = std::uint64_t(m_programIdHigh) << 32 | m_programIdLow;
    buffer->id.moduleId = m_moduleId;
    buffer->id.programNumber = m_programNumber;
    buffer->id.moduleInstance = m_moduleInstance;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
    for (const Field& f : Fields()) {
        if (!inside(f, m_size)) continue;
        std::visit(
            [&](auto* p) {
                using P = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<P, CTextParameter32> || std::is_same_v<P, CTextParameter64>) {
                    // One byte is kept for the terminator: 31 characters fit a 32-byte field, 32
                    // throw. m_value is public, so a text can get here without the size test in
                    // SetValue.
                    if (p->m_value.size() >= P::Size)
                        throw std::runtime_error(std::string("strcpy_s for ") + f.name + " failed");
                    std::memcpy(bytes + f.offset, p->m_value.data(), p->m_value.size());
                } else {
                    std::memcpy(bytes + f.offset, &p->m_value, sizeof p->m_value);
                }
            },
            f.parameter);
    }
    return ktCloseStructure(buffer);
}

std::vector<std::uint64_t> CAlgorithmParameterSet::WriteStructure() {
    // Rounds up to whole words: 100 bytes need 13 words, 104 bytes.
    std::vector<std::uint64_t> words((m_size + 7) / 8);
    // An empty vector is the only sign of failure; the code itself is lost.
    if (WriteStructure(reinterpret_cast<KuvHeader*>(words.data()), words.size() * 8) != KT_OK) words.clear();
    return words;
}

CCustomAlgorithm::~CCustomAlgorithm() = default;

int CCustomAlgorithm::SetConfig(const KuvHeader* config, double) { return ktIsStructureValid(config); }

int CCustomAlgorithm::ApplyConfig(CAlgorithmParameterSet& own, const KuvHeader* config, double time,
                                  CAlgorithmStructure& ownStructure) {
    // LoadValues changes nothing when it refuses.
    if (const int rc = own.LoadValues(config); rc != KT_OK) return rc;
    // Written from the block and not copied from config, so the own structure holds the values
    // after clamping and snapping.
    ownStructure.words = own.WriteStructure();
    KuvHeader* h = ownStructure.Header();
    if (!h) return KT_E_SIZE;
    const int rc = ktSetStructureTimeLocal(h, time);
    // The time is set after WriteStructure has closed the structure, so it is closed a second
    // time.
    ktCloseStructure(h);
    return rc;
}

} // namespace kuv::algorithm::dsp::seismo
