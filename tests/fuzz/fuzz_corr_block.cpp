// The cross-correlation analyzer's reading of a result block from bytes: a
// block shorter than its header gives nothing; arrays count only when the
// header's total is the bytes read and m * n * 4 + 48 in 64 bits, with n within
// the lent buffers, and then every array it names lies inside the bytes.
#include "fuzz_support.h"

#include "../../Components/Analyzers/KuvCorr/CorrBlock.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace cb = kuv::corrblock;
    // A copy of exactly the bytes, so that a read past them is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    cb::Block b;
    const bool header = cb::Parse(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &b);
    if (header != (size >= cb::kHeader)) kuv::fuzz::fail("header test");
    if (!header) {
        if (b.arraysValid || b.n || b.m) kuv::fuzz::fail("a refused block keeps fields");
        return 0;
    }
    if (b.arraysValid) {
        if (b.n > cb::kMaxValues) kuv::fuzz::fail("more values than the buffers");
        if (std::uint64_t(b.m) * b.n * 4 + cb::kHeader != size) kuv::fuzz::fail("arrays beyond the bytes");
    }
    std::vector<float> dest(cb::kMaxValues);
    for (std::uint32_t k = 0; k < 4; ++k) {
        const bool copied = cb::CopyArray(b, k, dest.data());
        if (copied != (b.arraysValid && k < b.m)) kuv::fuzz::fail("array copy");
    }
    return 0;
}
