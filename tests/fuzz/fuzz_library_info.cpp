// The component library description "_LibInfo.xml" of the program folder,
// from bytes: pages and components, handed to the library tree.
#include "fuzz_support.h"

#include <hostcore/Common.h>
#include <hostcore/LibraryInfo.h>

namespace {

struct Services : kuv::HostServices {
    std::size_t entries = 0;
    int ShowMessage(const QString&, const QString&, std::uint32_t) override { return 1; }
    // Counts the calls only; the total is compared with the library's own list after the read.
    void AddLibraryComponent(const kuv::LibraryComponentInfo&, std::int32_t, std::int32_t) override { ++entries; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Services services;
    kuv::CCommon common(&services);
    // Must name the folder the input is written to, and be set before ReadLibraryXml, which gets
    // its settings through common alone.
    common.m_programFolder = kuv::fuzz::folder();
    if (!kuv::fuzz::writeFile(kuv::fuzz::file(common.m_libInfoFile), data, size)) kuv::fuzz::fail("cannot write the input");
    // The services object is static and lives on from input to input, while common is new each
    // time; without this reset the second input would be compared with a running total.
    services.entries = 0;
    kuv::ReadLibraryXml(common, true);
    if (services.entries != common.m_library.size()) kuv::fuzz::fail("the tree did not get every entry");
    for (const kuv::LibraryComponentInfo& e : common.m_library)
        if (e.progId.isEmpty()) kuv::fuzz::fail("an entry without a ProgID was taken");
    return 0;
}
