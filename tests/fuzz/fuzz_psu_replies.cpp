// Replies of the serial power supplies from bytes, cut into chunks as the port
// hands them over: each instrument's check assembles replies no longer than
// the bound (the B5-85/1's exactly 23 characters with a matching checksum),
// and what a reply holds reads as finite values or as nothing. Any text made
// into a B5-85/1 settings frame keeps its five-digit fields.
#include "fuzz_support.h"

#include <PsuReplies.h>

#include <kuv/numbers.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>

namespace {

using namespace kuvserial;
using namespace kuvserial::psu;

constexpr int kBound = 512;

void checkReply(int instrument, const QByteArray& reply) {
    if (reply.isEmpty() || reply.size() > kBound) kuv::fuzz::fail("a reply of a wrong length");
    float v = 0;
    switch (instrument) {
    case 0:
        if (!reply.endsWith('\r')) kuv::fuzz::fail("a PPE reply without its CR");
        if (ppeValue(reply, &v) && !std::isfinite(v)) kuv::fuzz::fail("a PPE value that is not finite");
        break;
    case 1:
        // Without its OK a reply is a line that is no number, and reads as nothing.
        if (!reply.endsWith('\n')) kuv::fuzz::fail("an LPS reply without its line feed");
        if (!reply.contains("OK\r\n") && lpsValue(reply, &v)) kuv::fuzz::fail("an LPS value without its OK");
        if (lpsValue(reply, &v) && !std::isfinite(v)) kuv::fuzz::fail("an LPS value that is not finite");
        break;
    case 2:
        if (!reply.endsWith("VN") && !reply.endsWith("AN")) kuv::fuzz::fail("an MCA reply without its unit");
        for (int step = 0; step < 2; ++step)
            if (mcaValue(reply, step, &v) && !std::isfinite(v)) kuv::fuzz::fail("an MCA value that is not finite");
        break;
    case 3: {
        B5Reading r;
        if (reply.size() != kB5ReplyLength || !b5Reading(reply, &r)) kuv::fuzz::fail("a B5 frame that does not check");
        if (!(r.voltage >= 0 && r.voltage <= 100 && r.current >= 0 && r.current <= 100 && r.temperature >= 0 &&
              r.temperature <= 99))
            kuv::fuzz::fail("a B5 reading out of its fields");
        if (b5Checksum(reply.left(21)) != reply.mid(21).toUpper()) kuv::fuzz::fail("a B5 checksum");
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    std::setlocale(LC_ALL, "ru_RU.UTF-8");   // a decimal comma must not change what is read
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReplyAssembler::Check checks[] = {&ppeCheck, &lpsCheck, &mcaCheck, &b5Check};
    const int chunk = size ? 1 + data[0] % 64 : 1;
    for (int instrument = 0; instrument < 4; ++instrument) {
        ReplyAssembler assembler(checks[instrument], kBound);
        for (std::size_t at = 0; at < size; at += std::size_t(chunk)) {
            const int n = int(std::min<std::size_t>(std::size_t(chunk), size - at));
            int used = 0;
            while (used < n) {
                QByteArray reply;
                bool complete = false;
                const int took = assembler.append(data + at + std::size_t(used), n - used, &reply, &complete);
                if (took <= 0 || took > n - used) kuv::fuzz::fail("the assembler took a wrong count");
                used += took;
                if (complete) checkReply(instrument, reply);
                if (assembler.text().size() > kBound) kuv::fuzz::fail("a reply text past the bound");
            }
        }
    }

    // The settings frame from two floats of the input.
    if (size >= 8) {
        float volts = 0, amps = 0;
        std::memcpy(&volts, data, 4);
        std::memcpy(&amps, data + 4, 4);
        const QByteArray frame = b5SettingsFrame(volts, amps).toLatin1();
        if (frame.size() != 16 || frame[0] != 's' || frame[1] != '*' || frame[7] != '*' || frame[13] != '*')
            kuv::fuzz::fail("a settings frame of a wrong shape", QString::fromLatin1(frame));
        int mv = 0, ma = 0;
        if (!parseDigits(frame, 2, 5, &mv) || !parseDigits(frame, 8, 5, &ma))
            kuv::fuzz::fail("a settings frame field that is not five digits", QString::fromLatin1(frame));
        if (frame.mid(14) != b5Checksum(frame.left(14))) kuv::fuzz::fail("a settings frame checksum");
    }
    return 0;
}
