// .3DS models from bytes: a file is read or refused with a reason and the
// model untouched; a read model has every face index inside its object,
// finite or zero unit normals, and draw arrays of three corners per face.
#include "fuzz_support.h"

#include <Model3ds.h>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kuv::Model3ds m;
    kuv::C3dsLoader l;
    if (!l.LoadBytes(m, data, size)) {
        if (l.LastError().isEmpty()) kuv::fuzz::fail("refused without a reason");
        if (m.objectCount() || m.materialCount()) kuv::fuzz::fail("refused but changed the model");
        return 0;
    }
    std::size_t faces = 0;
    for (const kuv::Object3ds& o : m.objects) {
        if (o.vertices.size() != std::size_t(o.vertexCount) * 3 || o.faces.size() != std::size_t(o.faceCount) * 3 ||
            o.normals.size() != o.vertices.size() || o.mapping.size() != std::size_t(o.mapCount) * 2)
            kuv::fuzz::fail("counts and arrays differ");
        if (o.name.size() > 254) kuv::fuzz::fail("an object name past its field");
        for (std::uint32_t f : o.faces)
            if (f >= std::uint32_t(o.vertexCount)) kuv::fuzz::fail("a face index past the vertices");
        for (std::size_t i = 0; i < o.normals.size(); i += 3) {
            const double len = std::hypot(o.normals[i], o.normals[i + 1], o.normals[i + 2]);
            if (!(len == 0 || std::fabs(len - 1) < 1e-3)) kuv::fuzz::fail("a normal neither unit nor zero");
        }
        faces += std::size_t(o.faceCount);
    }
    for (const kuv::Material3ds& mat : m.materials)
        if (mat.name.size() > 255 || mat.textureFile.size() > 255) kuv::fuzz::fail("a material name past its field");
    kuv::DrawArrays a;
    if (!kuv::BuildDrawArrays(m, a)) return 0;
    if (a.n != faces * 3 || a.positions.size() != a.n * 3 || a.spots.size() != a.n) kuv::fuzz::fail("draw arrays");
    if (!(a.D > 0)) kuv::fuzz::fail("view distance not positive");
    return 0;
}
