// Reply lines of the serial meters and the PSH-3610 from bytes: every line,
// whatever its bytes, reads as a finite float or as nothing, and a number the
// reader accepts reads back the same when printed again in the C locale; the
// seven status answers keep their kinds and only the seventh ends the query.
// The same bytes, cut into chunks as the port hands them over, assemble into
// LF-ended replies no longer than the bound, each read as a finite float or nothing.
#include "fuzz_support.h"

#include <MeterReplies.h>
#include <PollingFrame.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>

#include <QList>

#include <algorithm>
#include <clocale>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    std::setlocale(LC_ALL, "ru_RU.UTF-8");   // a decimal comma must not change what is read
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    int index = 0;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = kuv::fromAnsi(raw);
        if (const auto f = kuvserial::scanFloat(line)) {
            if (!std::isfinite(*f)) kuv::fuzz::fail("a value that is not finite", line);
            const auto again = kuvserial::scanFloat(kuv::csprintf("%.9g", double(*f)));
            if (!again || *again != *f) kuv::fuzz::fail("a value printed again reads otherwise", line);
        }
        if (const auto n = kuvserial::scanInt(line)) {
            const auto again = kuvserial::scanInt(QString::number(*n));
            if (!again || *again != *n) kuv::fuzz::fail("an integer printed again reads otherwise", line);
        }
        const kuvserial::PshAnswer a = kuvserial::readPshAnswer(index % 9 - 1, line);
        const int i = index % 9 - 1;
        if ((i < 0 || i > 6) != (a.kind == kuvserial::PshAnswer::Beyond)) kuv::fuzz::fail("an answer number");
        if (a.last != (i == 6)) kuv::fuzz::fail("the query ended at the wrong answer");
        if (a.value && !std::isfinite(*a.value)) kuv::fuzz::fail("an answer that is not finite", line);
        ++index;
    }

    // Chunks of 1..64 bytes (the first byte of the input picks the size).
    kuvserial::ReplyAssembler assembler(&kuvserial::meterLineCheck, 512);
    const int chunk = size ? 1 + data[0] % 64 : 1;
    for (std::size_t at = 0; at < size; at += std::size_t(chunk)) {
        const int n = int(std::min<std::size_t>(std::size_t(chunk), size - at));
        int used = 0;
        while (used < n) {
            QByteArray reply;
            bool complete = false;
            const int took = assembler.append(data + at + std::size_t(used), n - used, &reply, &complete);
            if (took <= 0 || took > n - used) kuv::fuzz::fail("the assembler took a wrong count");
            used += took;
            if (!complete) continue;
            if (reply.isEmpty() || reply.back() != '\n' || reply.size() > 512)
                kuv::fuzz::fail("a reply without its end or beyond the bound");
            if (reply.indexOf('\n') != reply.size() - 1) kuv::fuzz::fail("two replies in one");
            const auto v = kuvserial::readMeterReply(reply);
            if (v && !std::isfinite(*v)) kuv::fuzz::fail("a reply that is not finite");
        }
        if (assembler.text().size() > 512) kuv::fuzz::fail("the reply text grew past its bound");
    }
    return 0;
}
