// Picture-map object texts from bytes (UTF-8): the static-object list and the
// dynamic records. Every object read has finite numbers and six or seven fields.
#include "fuzz_support.h"

#include <MapObjectText.h>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& piece : text.split(u';')) {
        const QStringList fields = piece.split(u',');
        const auto o = kuv::mapobjects::readFields(fields);
        if (!o) continue;
        if (fields.size() != 6 && fields.size() != 7) kuv::fuzz::fail("an object of another field count", piece);
        if (!std::isfinite(o->latitude) || !std::isfinite(o->longitude) || !std::isfinite(o->radius1) ||
            !std::isfinite(o->radius2))
            kuv::fuzz::fail("a number that is no number", piece);
        if (o->tip.has_value() != (fields.size() == 7)) kuv::fuzz::fail("a tooltip without its field", piece);
    }
    return 0;
}
