// D10 replies and device names from bytes: a reply packet (code, status,
// length, data) read as the D10 component reads it. The settings taken from
// any block stay within the 16-bit fields, a profile field exists only for the
// three modes, a change of one field leaves every other byte as it was, and a
// 16-byte device name decodes without reading past its buffer.
#include "fuzz_support.h"

#include <D10Block.h>
#include <KadcClient.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::kadc;
    std::uint8_t packet[KADC_PACKET_SIZE] = {};
    std::memcpy(packet, data, std::min<std::size_t>(size, sizeof packet));
    D10Block block{};
    std::memcpy(block.data(), packet + 8, block.size());

    D10Settings s;
    s.filter = 1234567; // kept unless the mode names a filter field
    takeD10Settings(block, s);
    for (std::int32_t v : {s.typeCalc, s.mode, s.profile})
        if (v < -32768 || v > 32767) kuv::fuzz::fail("a field outside 16 bits");
    if ((s.mode == 0 || s.mode == 1) == (s.filter == 1234567)) kuv::fuzz::fail("the filter of the wrong mode");
    if (d10ProfileOffset(s.mode).has_value() != (s.mode >= 0 && s.mode <= 2)) kuv::fuzz::fail("a profile field");

    // A read-modify-write of the profile of the block's mode, as the component does it.
    D10Block changed = block;
    if (const auto at = d10ProfileOffset(d10Field(block, kD10Mode))) {
        setD10Field(changed, *at, std::int16_t(size));
        for (std::size_t i = 0; i < block.size(); ++i)
            if (i != *at && i != *at + 1 && changed[i] != block[i]) kuv::fuzz::fail("a byte not owned was changed");
        if (d10Field(changed, *at) != std::int16_t(size)) kuv::fuzz::fail("the field did not take its value");
    }
    (void)d10Value(block);

    // The name bytes of a device.
    const QString name = decodeDeviceName(reinterpret_cast<const char*>(packet), KADC_NAME_SIZE);
    if (name.size() > KADC_NAME_SIZE) kuv::fuzz::fail("a name longer than its 16 bytes", name);
    const QString display = deviceDisplayText(name, std::int32_t(packet[16] | (packet[17] << 8)));
    if (!display.startsWith(name)) kuv::fuzz::fail("a display text without its name", display);
    return 0;
}
