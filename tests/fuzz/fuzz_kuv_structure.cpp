// Structures from bytes: the bounded check never reads past the bytes given,
// agrees with the check of an aligned copy, closing a valid structure again
// changes nothing, a receiver's copy takes it whole only into a buffer of its
// type and size (times then read from the copy), and the logger client keeps
// exactly the bytes of what it took.
#include "fuzz_support.h"

#include <KuvLoggerClient.h>
#include <KuvStructure.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes exactly as long as given (the sanitizer sees any read past them).
    std::vector<std::uint8_t> exact(data, data + size);
    const int valid = ktIsStructureValidN(exact.data(), exact.size());
    if (valid != KT_OK) return 0;
    std::vector<std::uint64_t> aligned((size + 7) / 8);
    std::memcpy(aligned.data(), data, size);
    auto* h = reinterpret_cast<KuvHeader*>(aligned.data());
    if (h->size > size || h->size % 8 != 0) kuv::fuzz::fail("accepted a size that does not fit");
    if (ktIsStructureValid(h) != KT_OK) kuv::fuzz::fail("the aligned copy is not valid");
    std::vector<std::uint64_t> again(aligned);
    if (ktCloseStructure(reinterpret_cast<KuvHeader*>(again.data())) != KT_OK ||
        std::memcmp(again.data(), aligned.data(), h->size) != 0)
        kuv::fuzz::fail("closing a valid structure changed it");
    // A receiver (the structure parser) copies what arrives into its own buffer
    // of the definition's type and size, then reads fields and times from it.
    if (!(h->type & KT_DEFINITION_BIT)) {
        std::vector<std::uint64_t> own(h->size / 8);
        auto* dest = reinterpret_cast<KuvHeader*>(own.data());
        if (ktOpenStructure(dest, h->type, h->size) == KT_OK) {
            ktCloseStructure(dest);
            if (ktCopyStructure(dest, h) != KT_OK || std::memcmp(own.data(), aligned.data(), h->size) != 0)
                kuv::fuzz::fail("a valid structure was not copied whole into a buffer of its type and size");
            double local = 0, utc = 0;
            ktGetStructureTimeLocal(dest, &local);
            ktGetStructureTimeUTC(dest, &utc);
        }
        std::vector<std::uint64_t> other(h->size / 8 + 1);
        auto* larger = reinterpret_cast<KuvHeader*>(other.data());
        if (ktOpenStructure(larger, h->type, h->size + 8) == KT_OK) {
            ktCloseStructure(larger);
            const std::vector<std::uint64_t> before(other);
            if (ktCopyStructure(larger, h) == KT_OK || other != before)
                kuv::fuzz::fail("a structure was copied into a buffer of another size");
        }
    }
    kuv::logger::clearJournal();
    CKuvLoggerClient client(false);
    const long r = (h->type & KT_DEFINITION_BIT) ? client.saveStructureDefinition(h, SKuvLoggerStructureId{})
                                                 : client.writeStructureToBuff(h);
    if (r != KLC_OK) kuv::fuzz::fail("a valid structure was refused");
    const auto kept = kuv::logger::journal((h->type & KT_DEFINITION_BIT) ? kuv::logger::JournalEntry::Definition
                                                                          : kuv::logger::JournalEntry::Structure);
    if (kept.size() != 1 || kept[0].bytes != QByteArray(reinterpret_cast<const char*>(data), qsizetype(h->size)))
        kuv::fuzz::fail("the client kept other bytes");
    return 0;
}
