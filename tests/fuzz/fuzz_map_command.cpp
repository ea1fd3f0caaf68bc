// Map command texts from bytes (UTF-8, also UTF-16 when the first byte is odd):
// every text gives a command whose numbers are finite where it asks for
// coordinates, and a snapshot name that is a plain file name.
#include "fuzz_support.h"

#include <Geo.h>
#include <MapCommand.h>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kuv::geo::MapCommandKind;
    QString text;
    // An odd first byte only selects UTF-16 and is dropped, whereas an even one stays as the first
    // byte of the UTF-8 text. So 'P' (0x50) can open a UTF-8 text, but 'C' (0x43) switches to
    // UTF-16. An odd byte left at the end is ignored: 6 bytes give 2 units.
    if (size > 0 && (data[0] & 1))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 1), qsizetype((size - 1) / 2));
    else
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const kuv::geo::MapCommand c = kuv::geo::parseMapCommand(text);
    const bool located = c.kind == MapCommandKind::Point || c.kind == MapCommandKind::Circle ||
                         c.kind == MapCommandKind::Text || c.kind == MapCommandKind::GotoExtents ||
                         c.kind == MapCommandKind::DeletePoint || c.kind == MapCommandKind::DeleteText ||
                         c.kind == MapCommandKind::DeleteCircle;
    if (located && (!std::isfinite(c.lat) || !std::isfinite(c.lon))) kuv::fuzz::fail("a coordinate that is no number", text);
    if (c.kind == MapCommandKind::GotoExtents && (!std::isfinite(c.lat2) || !std::isfinite(c.lon2)))
        kuv::fuzz::fail("a corner that is no number", text);
    // Written as a negated "greater than 0" so that a NaN radius fails as well. The width need
    // only be finite; its sign is not checked.
    if (c.kind == MapCommandKind::Circle && !(c.radius > 0 && std::isfinite(c.radius) && std::isfinite(c.width)))
        kuv::fuzz::fail("a circle without a finite radius", text);
    // Only a name that is exactly ".." is refused; dots inside a longer name, as in "a..b", pass.
    if (c.kind == MapCommandKind::Snapshot && (c.name.contains(u'/') || c.name.contains(u'\\') || c.name == u".."))
        kuv::fuzz::fail("a snapshot name with a folder in it", text);
    if (c.kind == MapCommandKind::Mouse && (c.mouseMode < -1 || c.mouseMode > 4)) kuv::fuzz::fail("a mouse mode out of range", text);
    if (c.kind == MapCommandKind::Circle) {
        kuv::geo::GeoRing ring;
        // circleRing may decline a circle, which is no failure; its points are looked at only when
        // it returns true. Latitudes and longitudes are parallel lists, walked by the length of
        // the first.
        if (kuv::geo::circleRing(c.lat, c.lon, c.radius, c.width, &ring))
            for (std::size_t i = 0; i < ring.lat.size(); ++i)
                if (!std::isfinite(ring.lat[i]) || !std::isfinite(ring.lon[i])) kuv::fuzz::fail("a ring point that is no number", text);
    }
    return 0;
}
