// The word processor's package container from bytes: an archive it reads is
// written again, stored and deflated, and reads back to the same parts.
#include "fuzz_support.h"

#include <PackageZip.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::word;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<ZipPart> parts;
    QString why;
    if (!readZipParts(bytes, &parts, &why)) {
        // A refusal has to give its reason and leave the output vector empty.
        if (why.isEmpty()) kuv::fuzz::fail("an archive refused without a reason");
        if (!parts.empty()) kuv::fuzz::fail("a refused archive left parts");
        return 0;
    }
    // The sum is kept in 64 bits so that many large parts cannot wrap it below the bound.
    std::uint64_t total = 0;
    for (const ZipPart& p : parts) total += std::uint64_t(p.data.size());
    if (parts.size() > ZipBounds{}.maxEntries || total > ZipBounds{}.maxTotalBytes) kuv::fuzz::fail("beyond the bounds");
    // The same parts are written once stored and once deflated, each time read into a fresh
    // vector.
    for (bool deflate : {false, true}) {
        std::vector<ZipPart> again;
        if (!readZipParts(writeZipParts(parts, deflate), &again, &why)) kuv::fuzz::fail("a written archive does not read", why);
        if (again.size() != parts.size()) kuv::fuzz::fail("parts lost");
        // Parts are compared by position, so a changed order counts as a change too. The equal
        // sizes checked just above keep again[i] in range.
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (again[i].name != parts[i].name || again[i].data != parts[i].data) kuv::fuzz::fail("a part changed");
    }
    return 0;
}
