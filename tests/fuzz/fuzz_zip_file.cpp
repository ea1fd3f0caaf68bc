// Zip archives kept record by record: bytes that open are saved, open again
// with the same members and data, and save to the same image; bytes refused
// say why and leave nothing.
#include "fuzz_support.h"

#include <ZipFile.h>

using namespace kuv::ooxml;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CZipFile z;
    z.limits.maxEntrySize = 4u << 20;
    z.limits.maxTotalSize = 16u << 20;
    if (z.OpenBytes(bytes) != 0) {
        if (z.lastError().isEmpty()) kuv::fuzz::fail("refused without a reason");
        if (!z.m_localEntries.empty() || !z.m_centralEntries.empty()) kuv::fuzz::fail("refused but not emptied");
        return 0;
    }
    QByteArray saved;
    if (z.SaveBytes(&saved) != 0) {
        if (z.lastError().isEmpty()) kuv::fuzz::fail("not saved and no reason");
        return 0;
    }
    CZipFile again;
    if (again.OpenBytes(saved) != 0) kuv::fuzz::fail("what was saved does not open", again.lastError());
    if (again.m_localEntries.size() != z.m_localEntries.size()) kuv::fuzz::fail("members lost");
    for (std::size_t k = 0; k < z.m_localEntries.size(); ++k) {
        const ZipLocalEntry& a = z.m_localEntries[k];
        const ZipLocalEntry& b = again.m_localEntries[k];
        if (a.name != b.name || a.extra != b.extra || a.data != b.data) kuv::fuzz::fail("a member changed");
        if (z.m_centralEntries[k].comment != again.m_centralEntries[k].comment) kuv::fuzz::fail("a comment changed");
    }
    QByteArray twice;
    if (again.SaveBytes(&twice) != 0 || twice != saved) kuv::fuzz::fail("a second save differs");
    return 0;
}
