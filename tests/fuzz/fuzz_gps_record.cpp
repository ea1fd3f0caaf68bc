// GPS synchronisation records from bytes: any 312 bytes give a reading whose
// time text, when there is one, has its fixed form, in a zone with an offset.
#include "fuzz_support.h"

#include <GpsRecord.h>

#include <QRegularExpression>

#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    setenv("TZ", "MSK-3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kuv::GpsRecord r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, data, std::min(size, sizeof r));
    const kuv::GpsReading g = kuv::ReadGpsRecord(r);
    static const QRegularExpression form(QStringLiteral("^\\d{2}\\.\\d{2}\\.-?\\d+\\s\\d{2}:\\d{2}:\\d{2}$"));
    if (g.hasTime && !form.match(g.timeText).hasMatch()) kuv::fuzz::fail("a time text out of form", g.timeText);
    if (!g.hasTime && !g.timeText.isEmpty()) kuv::fuzz::fail("a time text without a time");
    return 0;
}
