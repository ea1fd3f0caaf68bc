#pragma once
// The D10 measuring device's command exchange and its 72-byte settings block.
// Only the named fields are read or changed; every other byte of a block read
// from the device goes back as it came.
#include "KadcClient.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kuv::kadc {

constexpr std::uint16_t D10_CMD_WRITE_SETTINGS = 304;
constexpr std::uint16_t D10_CMD_READ_SETTINGS = 305;
constexpr std::uint16_t D10_CMD_READ_VALUE = 316;
constexpr std::size_t kD10BlockSize = 72;

using D10Block = std::array<std::uint8_t, kD10BlockSize>;

// Field offsets of the settings block (i16, little-endian).
enum D10Field : std::size_t {
    kD10TypeCalc = 26,
    kD10FilterVibration = 44,
    kD10FilterSound = 46,
    kD10Profile0 = 52, // profile of mode m at 52 + 2 m
    kD10Mode = 58,
};

std::int16_t d10Field(const D10Block& b, std::size_t offset);
void setD10Field(D10Block& b, std::size_t offset, std::int16_t v);
// The profile field of a mode (modes outside 0..2 have none: nullopt).
std::optional<std::size_t> d10ProfileOffset(std::int32_t mode);

// The members a block gives: type of computed value, mode, profile of that
// mode, filter (sound field in mode 0, vibration field in mode 1, unchanged otherwise).
struct D10Settings {
    std::int32_t typeCalc = 0;
    std::int32_t filter = 0;
    std::int32_t mode = 0;
    std::int32_t profile = 0;
};
void takeD10Settings(const D10Block& b, D10Settings& s);

// One exchange on an open device: the request (code, status 0, length 0, the
// data given) goes out with KSendCommand, the reply comes back with
// KReceiveCommand. The reply's first 72 data bytes when it arrived with status
// 0, nullopt otherwise.
std::optional<D10Block> d10Exchange(KadcLibrary& lib, std::int32_t number, std::uint16_t code,
                                    const D10Block* data = nullptr);
// A write of the settings block: true when KSendCommand took it; its one
// reply is received and not examined.
bool d10Write(KadcLibrary& lib, std::int32_t number, const D10Block& block);
// The measured value of a reply block (a float at bytes 0-3).
float d10Value(const D10Block& b);

} // namespace kuv::kadc
