/*
 * Builds small chunked binary files in memory, from the innermost piece outwards. The put
 * functions append little-endian values to a buffer, the chunk builders wrap such a buffer in a
 * header, and outer builders copy finished chunks into their own payload. A length is computed
 * once, from parts that are already complete, so a later change to the bytes leaves the lengths
 * around it as they were. Arguments are not checked, which lets tests compose files that break the
 * format.
 */
#pragma once
// Writes small .3DS files for tests: chunks built from the inside out.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace kuv::fixture3ds {

using Bytes = std::vector<std::uint8_t>;

// Low byte first: 0x4110 is stored as 10 41.
inline void put16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void putF(Bytes& b, float f) {
    std::uint32_t v;
    // Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000.
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
inline void putText(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// A chunk: header with the length of the payload parts that follow.
inline Bytes chunk(std::uint16_t id, std::initializer_list<Bytes> parts) {
    Bytes b;
    put16(b, id);
    // The length counts the header too, 2 bytes of id and 4 of length, so a payload of 4 bytes
    // gives 10.
    std::size_t len = 6;
    for (const Bytes& p : parts) len += p.size();
    put32(b, std::uint32_t(len));
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}
inline Bytes text(const std::string& s) {
    Bytes b;
    putText(b, s);
    return b;
}
inline Bytes vertices(const std::vector<float>& xyz) {
    Bytes b;
    // Counts points, not floats: 9 floats give 3. Counts above 65535 wrap.
    put16(b, std::uint16_t(xyz.size() / 3));
    for (float f : xyz) putF(b, f);
    return chunk(0x4110, {b});
}
// Faces (a, b, c triples) followed by the chunks nested in the face list.
inline Bytes faces(const std::vector<std::uint16_t>& abc, std::initializer_list<Bytes> nested = {}) {
    Bytes b;
    put16(b, std::uint16_t(abc.size() / 3));
    // The list must hold whole triples, since i + 1 and i + 2 are read unchecked.
    for (std::size_t i = 0; i < abc.size(); i += 3) {
        put16(b, abc[i]);
        put16(b, abc[i + 1]);
        put16(b, abc[i + 2]);
        // A fourth word follows the three corners, so each face takes 8 bytes.
        put16(b, 7);
    }
    for (const Bytes& n : nested) b.insert(b.end(), n.begin(), n.end());
    return chunk(0x4120, {b});
}
inline Bytes faceMaterial(const std::string& name, std::uint16_t count) {
    Bytes b;
    putText(b, name);
    put16(b, count);
    // Names faces 0 to count - 1, so count should not exceed the faces of the list it is nested
    // in.
    for (std::uint16_t i = 0; i < count; ++i) put16(b, i);
    return chunk(0x4130, {b});
}
inline Bytes smoothing(std::uint16_t count) {
    Bytes b;
    for (std::uint16_t i = 0; i < count; ++i) put32(b, 1);
    return chunk(0x4150, {b});
}
inline Bytes mapping(const std::vector<float>& uv) {
    Bytes b;
    put16(b, std::uint16_t(uv.size() / 2));
    for (float f : uv) putF(b, f);
    return chunk(0x4140, {b});
}
inline Bytes object(const std::string& name, std::initializer_list<Bytes> mesh) {
    Bytes m;
    for (const Bytes& p : mesh) m.insert(m.end(), p.begin(), p.end());
    // The name stands bare and zero-terminated before the mesh chunk, without a header of its own.
    return chunk(0x4000, {text(name), chunk(0x4100, {m})});
}
inline Bytes colour24(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return chunk(0x0011, {Bytes{r, g, b}});
}
inline Bytes colourFloat(float r, float g, float b) {
    Bytes p;
    putF(p, r);
    putF(p, g);
    putF(p, b);
    return chunk(0x0010, {p});
}
inline Bytes material(const std::string& name, std::initializer_list<Bytes> colours, const std::string& texture = {}) {
    Bytes d;
    for (const Bytes& c : colours) d.insert(d.end(), c.begin(), c.end());
    Bytes m = chunk(0xA000, {text(name)});
    Bytes dc = chunk(0xA020, {d});
    if (texture.empty()) return chunk(0xAFFF, {m, dc});
    return chunk(0xAFFF, {m, dc, chunk(0xA200, {chunk(0xA300, {text(texture)})})});
}
inline Bytes meshVersion() {
    Bytes b;
    put32(b, 3);
    return chunk(0x3D3E, {b});
}
inline Bytes version() {
    Bytes b;
    put32(b, 3);
    return chunk(0x0002, {b});
}
inline Bytes editor(std::initializer_list<Bytes> parts) {
    Bytes e;
    for (const Bytes& p : parts) e.insert(e.end(), p.begin(), p.end());
    return chunk(0x3D3D, {e});
}
inline Bytes mainChunk(std::initializer_list<Bytes> parts) {
    Bytes e;
    for (const Bytes& p : parts) e.insert(e.end(), p.begin(), p.end());
    return chunk(0x4D4D, {e});
}

// A cube of 8 vertices and 12 faces, edge `size`, from (x0, y0, z0) (file frame).
inline Bytes cube(const std::string& name, float size, float x0 = 0, float y0 = 0, float z0 = 0,
                  std::initializer_list<Bytes> nested = {}) {
    std::vector<float> v;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 (binary 101) gives (x0 + size, y0, z0 + size).
        v.push_back(x0 + ((i & 1) ? size : 0));
        v.push_back(y0 + ((i & 2) ? size : 0));
        v.push_back(z0 + ((i & 4) ? size : 0));
    }
    // Two triangles per side; the first six indices use vertices 0 to 3, the side at z0.
    std::vector<std::uint16_t> f = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return object(name, {vertices(v), faces(f, nested)});
}

} // namespace kuv::fixture3ds
