#pragma once
// The D10 measuring device's command channel: 305 reads the 72-byte settings
// block, 304 stores it, 316 reads the measurement block (a float at bytes 0-3).
#include "KadcSim.h"

namespace kadcsim {

class KADCSIM_API D10Responder : public Responder {
public:
    static constexpr std::size_t kBlockSize = 72;
    static constexpr std::uint16_t kWriteSettings = 304;
    static constexpr std::uint16_t kReadSettings = 305;
    static constexpr std::uint16_t kReadValue = 316;

    D10Responder();
    std::int32_t command(const Packet& request, std::deque<Packet>& replies) override;

    // The settings block as the device holds it (the bytes no field names are
    // filled with a pattern at construction, so a writer that loses them shows).
    std::array<std::uint8_t, kBlockSize> settings;
    float value = 0.0f;
    // Status of every reply (0 = accepted); nonzero makes the device refuse.
    std::uint16_t replyStatus = 0;
    // When false, requests are taken but no reply is queued.
    bool replies = true;
    std::int32_t writes = 0; // 304 requests taken
    std::int32_t reads = 0;  // 305 requests taken

    std::int16_t field(std::size_t offset) const;
    void setField(std::size_t offset, std::int16_t v);
};

} // namespace kadcsim
