// The D10 device's answers on the command channel.
#include "D10Responder.h"

namespace kadcsim {

// Simulates the device by holding a settings block in memory and answering write, read and value
// requests with reply packets put on the caller's queue. The block starts with a running byte
// pattern, over which known 16-bit fields are set, low byte first. Written settings come back on
// later reads.
D10Responder::D10Responder() {
    for (std::size_t i = 0; i < settings.size(); ++i) settings[i] = std::uint8_t(0xA0 + i);
    setField(26, 1);  // RMS
    setField(44, 3);  // vibration filter Vel1
    setField(46, 21); // sound filter A
    setField(52, 0);
    setField(54, 1);
    setField(56, 2);
    setField(58, 0);  // sound level meter
}

// An offset whose two bytes do not fit in the block reads as 0.
std::int16_t D10Responder::field(std::size_t offset) const {
    if (offset + 2 > settings.size()) return 0;
    return std::int16_t(settings[offset] | (settings[offset + 1] << 8));
}

void D10Responder::setField(std::size_t offset, std::int16_t v) {
    if (offset + 2 > settings.size()) return;
    settings[offset] = std::uint8_t(std::uint16_t(v));
    settings[offset + 1] = std::uint8_t(std::uint16_t(v) >> 8);
}

std::int32_t D10Responder::command(const Packet& request, std::deque<Packet>& out) {
    Packet reply;
    reply.setCode(request.code());
    switch (request.code()) {
    case kWriteSettings:
        // With a non-zero replyStatus the write is refused: settings and count stay as they were,
        // and the reply carries that status.
        if (replyStatus == 0) {
            std::memcpy(settings.data(), request.data(), kBlockSize);
            ++writes;
        }
        break;
    case kReadSettings:
        ++reads;
        std::memcpy(reply.data(), settings.data(), kBlockSize);
        reply.setLength(std::int32_t(kBlockSize));
        break;
    case kReadValue: {
        std::memcpy(reply.data(), &value, sizeof value);
        // The reply has full block length although only the value's bytes are filled in here.
        reply.setLength(std::int32_t(kBlockSize));
        break;
    }
    default:
        reply.setStatus(0xFFFF);
        // With replies off nothing is queued, yet the call still returns KADC_OK, so the caller
        // sees silence rather than an error.
        if (replies) out.push_back(reply);
        return KADC_OK;
    }
    reply.setStatus(replyStatus);
    if (replies) out.push_back(reply);
    return KADC_OK;
}

static ResponderRegistration registration("d10", [] { return std::make_unique<D10Responder>(); });

} // namespace kadcsim
