// The pipe-section control's outside inputs: records from partners taken as
// station events or region results (nothing read past a record; a taken one
// is exactly its bytes), and results of the outside program routed to a
// contact (array counts within the payload and 500000, texts within it).
#include <PipeControlCore.h>

#include <KuvStructure.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace pc = kuv::pipecontrol;
namespace seis = kuv::algorithm::dsp::seismo;

namespace {

// A record of n bytes from the input (zero-padded), with its size and type
// words set and closed when asked.
template <class S>
void offer(const std::uint8_t* data, std::size_t size, std::uint32_t type, bool fix) {
    constexpr std::size_t n = sizeof(S);
    auto* record = static_cast<std::uint8_t*>(std::malloc(n));
    std::memset(record, 0, n);
    std::memcpy(record, data, std::min(n, size));
    if (fix) {
        const std::uint32_t sz = std::uint32_t(n);
        std::memcpy(record, &sz, 4);
        std::memcpy(record + 4, &type, 4);
        ktCloseStructure(reinterpret_cast<KuvHeader*>(record));
    }
    S out{};
    bool taken = false;
    if constexpr (std::is_same_v<S, seis::Ssm_str_EventStation>) {
        taken = pc::TakeStationEvent(record, &out);
        if (taken && pc::StationParameters(out).size() != 15) std::abort();
        if (taken && pc::StationParameters(out).front().text.size() > 32) std::abort();
    } else {
        taken = pc::TakeRegionResult(record, &out);
        if (taken && pc::RegionParameters(out).size() != 5) std::abort();
    }
    if (taken && std::memcmp(&out, record, n) != 0) std::abort();
    std::free(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t mode = data[0], subtype = data[1];
    data += 2;
    size -= 2;
    switch (mode % 3) {
    case 0: offer<seis::Ssm_str_EventStation>(data, size, seis::kTypeEventStation, mode & 4); break;
    case 1: offer<seis::Ssm_res_Region>(data, size, seis::kTypeResRegion, mode & 4); break;
    default: {
        const std::uint32_t type = (mode >> 2) % 9;
        // The payload as a buffer of exactly its bytes.
        std::vector<std::uint8_t> payload(data, data + size);
        const pc::PipeOutput out =
            pc::RoutePipeResult(type, subtype % 10, payload.data(), std::uint32_t(payload.size()));
        if (out.count < 0 || out.count > pc::kMaxArray || std::size_t(out.count) * 4 > payload.size()) std::abort();
        if (std::size_t(out.text.size()) * 2 > payload.size()) std::abort();
        if (out.what == pc::PipeOutput::Array && (out.buffer < 0 || out.buffer > 5)) std::abort();
        break;
    }
    }
    return 0;
}
