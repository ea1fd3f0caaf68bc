// The library's ignore list "_IgnoreInfo.inf" from bytes: its text (UTF-8 or
// UTF-16 by byte-order mark) and its blocks.
#include "fuzz_support.h"

#include <ClassView.h>

#include <hostcore/HostServices.h>

namespace {

struct Services : kuv::HostServices {
    // Answers at once with 1, so a complaint from the reader cannot hold up a run waiting for a
    // person.
    int ShowMessage(const QString&, const QString&, std::uint32_t) override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Services services;
    const QString name = QStringLiteral("_IgnoreInfo.inf");
    // The reader takes a folder and a name, not bytes, so the input has to be on disk first, under
    // the same name in the folder passed on below.
    if (!kuv::fuzz::writeFile(kuv::fuzz::file(name), data, size)) kuv::fuzz::fail("cannot write the input");
    const QString text = kuv::ReadIgnoreText(kuv::fuzz::folder(), name, services);
    const std::vector<kuv::IgnoreRecord> blocks = kuv::ParseIgnoreBlocks(text);
    // The limit itself is allowed: exactly kMaxIgnoreBlocks blocks pass, one more fails.
    if (blocks.size() > std::size_t(kuv::kMaxIgnoreBlocks)) kuv::fuzz::fail("more blocks than the limit");
    for (const kuv::IgnoreRecord& r : blocks)
        if (r.name.isEmpty()) kuv::fuzz::fail("a block without a name was kept");
    return 0;
}
