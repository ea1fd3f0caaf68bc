// The D10 command exchange and settings block.
#include "D10Block.h"

#include <cstring>

namespace kuv::kadc {

// The low byte comes first: bytes 0x34, 0x12 give 0x1234, and 0xFF, 0xFF give -1 through the
// signed cast. An offset whose two bytes do not both fit reads as 0, so in the 72-byte block 70 is
// the last offset that is read.
std::int16_t d10Field(const D10Block& b, std::size_t offset) {
    if (offset + 2 > b.size()) return 0;
    return std::int16_t(std::uint16_t(b[offset] | (b[offset + 1] << 8)));
}

void setD10Field(D10Block& b, std::size_t offset, std::int16_t v) {
    if (offset + 2 > b.size()) return;
    b[offset] = std::uint8_t(std::uint16_t(v) & 0xFF);
    b[offset + 1] = std::uint8_t(std::uint16_t(v) >> 8);
}

std::optional<std::size_t> d10ProfileOffset(std::int32_t mode) {
    if (mode < 0 || mode > 2) return std::nullopt;
    // Mode 1 gives 52 + 2 = 54 and mode 2 gives 56, which ends just below the mode field at 58.
    return kD10Profile0 + 2 * std::size_t(mode);
}

void takeD10Settings(const D10Block& b, D10Settings& s) {
    s.typeCalc = d10Field(b, kD10TypeCalc);
    s.mode = d10Field(b, kD10Mode);
    // The mode has to be taken first, since it picks the profile and filter fields. In a mode
    // without such a field the member keeps the value the caller had.
    if (const auto at = d10ProfileOffset(s.mode)) s.profile = d10Field(b, *at);
    if (s.mode == 0) s.filter = d10Field(b, kD10FilterSound);
    else if (s.mode == 1) s.filter = d10Field(b, kD10FilterVibration);
}

std::optional<D10Block> d10Exchange(KadcLibrary& lib, std::int32_t number, std::uint16_t code, const D10Block* data) {
    std::uint8_t packet[KADC_PACKET_SIZE] = {};
    packet[0] = std::uint8_t(code & 0xFF);
    packet[1] = std::uint8_t(code >> 8);
    if (data) std::memcpy(packet + 8, data->data(), data->size());
    std::int32_t size = KADC_PACKET_SIZE;
    if (lib.KSendCommand(KADC_TYPE_D10, number, packet, &size) != KADC_OK) return std::nullopt;
    // The size goes to the library by pointer and the send may have changed it, so the full
    // capacity is set again before the receive.
    size = KADC_PACKET_SIZE;
    if (lib.KReceiveCommand(KADC_TYPE_D10, number, packet, &size) != KADC_OK) return std::nullopt;
    // The reply has overwritten the request in the same buffer, with its status at bytes 2-3.
    const std::uint16_t status = std::uint16_t(packet[2] | (packet[3] << 8));
    if (status != 0) return std::nullopt;
    D10Block out{};
    std::memcpy(out.data(), packet + 8, out.size());
    return out;
}

bool d10Write(KadcLibrary& lib, std::int32_t number, const D10Block& block) {
    std::uint8_t packet[KADC_PACKET_SIZE] = {};
    packet[0] = std::uint8_t(D10_CMD_WRITE_SETTINGS & 0xFF);
    packet[1] = std::uint8_t(D10_CMD_WRITE_SETTINGS >> 8);
    std::memcpy(packet + 8, block.data(), block.size());
    std::int32_t size = KADC_PACKET_SIZE;
    if (lib.KSendCommand(KADC_TYPE_D10, number, packet, &size) != KADC_OK) return false;
    size = KADC_PACKET_SIZE;
    lib.KReceiveCommand(KADC_TYPE_D10, number, packet, &size);
    return true;
}

float d10Value(const D10Block& b) {
    float v = 0.0f;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}

} // namespace kuv::kadc
