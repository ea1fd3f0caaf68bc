// Shape files for the GIS map from bytes: the input is cut into a .shp, a .shx
// and a .dbf (two 16-bit little-endian lengths first, the rest an attribute
// expression); the layer opens or is refused, never read past, and every shape
// it keeps has part starts that rise from 0 inside its points. The expression
// bytes also serve as the world file of a small picture, which places it with
// finite, positive pixel sizes or not at all.
#include "fuzz_support.h"

#include <GisMap.h>

#include <QImage>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::size_t a = std::size_t(data[0] | data[1] << 8), b = std::size_t(data[2] | data[3] << 8);
    data += 4;
    size -= 4;
    a = std::min(a, size);
    b = std::min(b, size - a);
    const QString base = kuv::fuzz::file(QStringLiteral("layer"));
    kuv::fuzz::writeFile(base + QStringLiteral(".shp"), data, a);
    kuv::fuzz::writeFile(base + QStringLiteral(".shx"), data + a, b);
    const std::size_t rest = size - a - b;
    const std::size_t dbf = rest / 2;
    kuv::fuzz::writeFile(base + QStringLiteral(".dbf"), data + a + b, dbf);
    const QString expr = QString::fromUtf8(reinterpret_cast<const char*>(data + a + b + dbf), qsizetype(rest - dbf));

    {
        static const bool picture = [] {
            QImage img(3, 2, QImage::Format_ARGB32);
            img.fill(0xFF336699);
            return img.save(kuv::fuzz::file(QStringLiteral("pic.png")), "PNG");
        }();
        const QByteArray world = expr.toUtf8();
        kuv::fuzz::writeFile(kuv::fuzz::file(QStringLiteral("pic.pgw")), world);
        auto im = kuv::makeObject<kuv::gis::GisImage>();
        if (picture && im->Open(kuv::fuzz::file(QStringLiteral("pic.png")))) {
            if (!(im->GetDX() > 0) || !(im->GetDY() > 0) || !std::isfinite(im->GetDX()) || !std::isfinite(im->GetDY()) ||
                !std::isfinite(im->GetXllCenter()) || !std::isfinite(im->GetYllCenter()))
                kuv::fuzz::fail("a picture placed by an unsound world file", expr);
        }
    }

    auto sf = kuv::makeObject<kuv::gis::GisShapefile>();
    if (!sf->Open(base + QStringLiteral(".shp"))) {
        if (sf->GetLastError().isEmpty()) kuv::fuzz::fail("a refusal without a reason");
        return 0;
    }
    const auto& recs = sf->records();
    if (recs.size() > std::size_t(kuv::gis::GIS_MAX_SHAPES)) kuv::fuzz::fail("more shapes than the bound");
    for (const auto& r : recs) {
        if (r.points.size() > std::size_t(kuv::gis::GIS_MAX_POINTS)) kuv::fuzz::fail("more points than the bound");
        for (std::size_t i = 0; i < r.parts.size(); ++i) {
            const auto p = r.parts[i];
            if (p < 0 || std::size_t(p) >= r.points.size() || (i == 0 && p != 0) || (i > 0 && p <= r.parts[i - 1]))
                kuv::fuzz::fail("a part start outside its shape");
        }
        for (const QPointF& q : r.points)
            if (!std::isfinite(q.x()) || !std::isfinite(q.y())) kuv::fuzz::fail("a point that is no number");
        if (std::size_t(r.values.size()) != std::size_t(sf->fields().size())) kuv::fuzz::fail("a record without all its fields");
    }
    for (std::int32_t i = 0; i < sf->GetNumShapes() && i < 64; ++i) (void)sf->matches(expr, i);
    sf->labels().Generate(expr, 6, true);
    return 0;
}
