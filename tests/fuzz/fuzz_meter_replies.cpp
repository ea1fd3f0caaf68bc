// Reply lines of the serial meters and the PSH-3610 from bytes: every line,
// whatever its bytes, reads as a finite float or as nothing, and a number the
// reader accepts reads back the same when printed again in the C locale; the
// seven status answers keep their kinds and only the seventh ends the query.
#include "fuzz_support.h"

#include <MeterReplies.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>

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
    return 0;
}
