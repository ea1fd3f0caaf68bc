/*
 * Reads a 3DS model from a tree of length-prefixed chunks, computes vertex normals and expands the
 * indexed faces into flat arrays for drawing. Load reads the file and hands its bytes to
 * LoadBytes, where a Parser fills a temporary model that joins the caller's model only after
 * parsing and normals have succeeded. Parser errors travel as a thrown Failure and end up in
 * m_error. BuildDrawArrays is a later, separate step: it copies the normals it finds, so they must
 * be computed before it runs.
 */
#include "Model3ds.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kuv {

namespace {

// Thrown by Parser::fail from any nesting depth and caught in LoadBytes, which copies the text to
// m_error.
struct Failure {
    QString text;
};

// Parses one model from bytes; every read is checked against the region that holds it.
class Parser {
public:
    Parser(const std::uint8_t* data, std::size_t size, Model3ds& model) : m_data(data), m_size(size), m_model(model) {}

    // Face indices are checked only after the whole tree is read, because a vertex chunk may
    // follow the face chunk or replace an earlier vertex list. Bytes after the main chunk's end
    // are ignored.
    void run() {
        Header main = header(0, m_size);
        if (main.id != kChunkMain) fail(0, QStringLiteral("the first chunk is 0x%1, not the main chunk 0x4D4D").arg(main.id, 4, 16, QChar('0')));
        chunkList(6, main.end, 0);
        for (const Object3ds& o : m_model.objects) {
            for (std::uint32_t f : o.faces)
                if (f >= std::uint32_t(o.vertexCount))
                    fail(main.end, QStringLiteral("object \"%1\": face index %2 at or past its %3 vertices")
                                       .arg(QString::fromLatin1(o.name.c_str())).arg(f).arg(o.vertexCount));
        }
    }

private:
    struct Header {
        std::uint16_t id;
        std::size_t start, end;   // the whole chunk, header included
    };

    [[noreturn]] void fail(std::size_t at, const QString& why) const {
        throw Failure{QStringLiteral("byte %1: %2").arg(at).arg(why)};
    }
    // Little-endian read with its own bounds check: the bytes 34 12 give 0x1234.
    std::uint16_t u16(std::size_t at, std::size_t end) const {
        if (at + 2 > end) fail(at, QStringLiteral("a 16-bit count runs past its chunk"));
        return std::uint16_t(m_data[at] | (m_data[at + 1] << 8));
    }
    // No bounds check here: callers must already have made sure that four bytes are there, as
    // header does with its six-byte test and the vertex loop with its count test.
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t(m_data[at]) | (std::uint32_t(m_data[at + 1]) << 8) | (std::uint32_t(m_data[at + 2]) << 16) |
               (std::uint32_t(m_data[at + 3]) << 24);
    }
    float f32(std::size_t at) const {
        std::uint32_t b = u32(at);
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    // A chunk header at `at` whose chunk must end within `limit`.
    Header header(std::size_t at, std::size_t limit) const {
        if (at + 6 > limit) fail(at, QStringLiteral("a chunk header runs past its parent or the file"));
        Header h{std::uint16_t(m_data[at] | (m_data[at + 1] << 8)), at, 0};
        std::uint32_t len = u32(at + 2);
        // The length includes the six header bytes, so a smaller value is impossible. Rejecting it
        // also guarantees that every loop over chunks moves forward; a length of 0 would otherwise
        // repeat the same chunk forever.
        if (len < 6) fail(at, QStringLiteral("chunk 0x%1 has the length %2").arg(h.id, 4, 16, QChar('0')).arg(len));
        // Comparing with the space left, instead of adding len to at first, cannot overflow. The
        // test above has already ensured that limit is not below at.
        if (std::size_t(len) > limit - at)
            fail(at, QStringLiteral("chunk 0x%1 (%2 bytes) runs past its parent or the file")
                         .arg(h.id, 4, 16, QChar('0')).arg(len));
        h.end = at + len;
        return h;
    }
    // A NUL-terminated text inside [at, end); returns the position after the NUL.
    std::size_t text(std::size_t at, std::size_t end, std::string& out, std::size_t keep) const {
        const void* nul = std::memchr(m_data + at, 0, end - at);
        if (!nul) fail(at, QStringLiteral("a name has no end inside its chunk"));
        std::size_t len = static_cast<const std::uint8_t*>(nul) - (m_data + at);
        out.assign(reinterpret_cast<const char*>(m_data + at), std::min(len, keep));
        return at + len + 1;
    }
    // Each nesting level costs a stack frame, so the limit keeps a deeply nested file from
    // exhausting the stack.
    void depthCheck(int depth, std::size_t at) const {
        if (depth > C3dsLoader::kMaxDepth) fail(at, QStringLiteral("chunks nested deeper than %1").arg(C3dsLoader::kMaxDepth));
    }

    // Walks sibling chunks from pos to end. Each case finishes by setting pos to its chunk's end,
    // so bytes a case leaves unread cannot shift the next header. Unknown chunks are stepped over
    // in the same way.
    void chunkList(std::size_t pos, std::size_t end, int depth) {
        depthCheck(depth, pos);
        while (pos < end) {
            Header h = header(pos, end);
            pos = h.start + 6;
            switch (h.id) {
            case kChunkEditor: {
                // The editor chunk's first sub-chunk (the mesh version) is skipped whatever it is.
                if (pos < h.end) {
                    Header first = header(pos, h.end);
                    pos = first.end;
                }
                chunkList(pos, h.end, depth + 1);
                pos = h.end;
                break;
            }
            case kChunkObject: {
                m_model.objects.emplace_back();
                Object3ds& o = m_model.objects.back();
                pos = text(pos, h.end, o.name, 254);
                mesh(m_model.objects.size() - 1, pos, h.end, depth + 1);
                pos = h.end;
                break;
            }
            case kChunkMaterial:
                m_model.materials.emplace_back();
                material(m_model.materials.size() - 1, pos, h.end, depth + 1);
                pos = h.end;
                break;
            default:
                pos = h.end;
            }
        }
    }

    // Fills the object at index and calls itself for the containers inside it, so data at any
    // level lands in the same object. When a chunk kind occurs twice, the later vertices, faces or
    // mapping points replace the earlier ones.
    void mesh(std::size_t index, std::size_t pos, std::size_t end, int depth) {
        depthCheck(depth, pos);
        while (pos < end) {
            Header h = header(pos, end);
            pos = h.start + 6;
            Object3ds& o = m_model.objects[index];
            switch (h.id) {
            case kChunkTriMesh:
                mesh(index, pos, h.end, depth + 1);
                pos = h.end;
                break;
            case kChunkVertices: {
                std::size_t count = u16(pos, h.end);
                pos += 2;
                // A 16-bit count is at most 65535, so the product cannot overflow. This one test
                // covers all the unchecked f32 reads in the loop below.
                if (count * 12 > h.end - pos) fail(pos, QStringLiteral("%1 vertices do not fit their chunk").arg(count));
                o.vertices.resize(count * 3);
                for (std::size_t i = 0; i < count; ++i, pos += 12) {
                    // Turns the file's axes into the model's: y and z change places and the old y
                    // is negated, so (1, 2, 3) is stored as (1, 3, -2).
                    float x = f32(pos), y = f32(pos + 4), z = f32(pos + 8);
                    o.vertices[i * 3] = x;
                    o.vertices[i * 3 + 1] = z;
                    o.vertices[i * 3 + 2] = -y;
                }
                o.vertexCount = std::int32_t(count);
                // Normals belong to the vertex list just replaced; LoadBytes computes new ones
                // after parsing.
                o.normals.clear();
                pos = h.end;
                break;
            }
            case kChunkFaces: {
                std::size_t count = u16(pos, h.end);
                pos += 2;
                if (count * 8 > h.end - pos) fail(pos, QStringLiteral("%1 faces do not fit their chunk").arg(count));
                o.faces.resize(count * 3);
                // Each face takes eight bytes: three 16-bit vertex indices and a fourth word that
                // is passed over. The loop leaves pos at the first byte after the faces, where
                // nested sub-chunks begin.
                for (std::size_t i = 0; i < count; ++i, pos += 8) {
                    o.faces[i * 3] = u16(pos, h.end);
                    o.faces[i * 3 + 1] = u16(pos + 2, h.end);
                    o.faces[i * 3 + 2] = u16(pos + 4, h.end);
                }
                o.faceCount = std::int32_t(count);
                // The sub-chunks nested in the face list (materials, smoothing) follow
                // here and are met as siblings; each must still end inside the face list.
                mesh(index, pos, h.end, depth + 1);
                pos = h.end;
                break;
            }
            case kChunkFaceMaterial: {
                std::string name;
                text(pos, h.end, name, 255);
                // Only materials read so far can match, and the first one with the name ends the
                // search. A textured match sets the object's material and hasTexture; from then on
                // an untextured match changes nothing, while another textured one replaces it.
                // Without any textured match the index is -1.
                for (std::size_t m = 0; m < m_model.materials.size(); ++m) {
                    const Material3ds& mat = m_model.materials[m];
                    if (mat.name == name) {
                        if (!mat.textureFile.empty()) {
                            o.materialIndex = std::int32_t(m);
                            o.hasTexture = true;
                        } else if (!o.hasTexture) {
                            o.materialIndex = -1;
                        }
                        break;
                    }
                    if (!o.hasTexture) o.materialIndex = -1;
                }
                pos = h.end;
                break;
            }
            case kChunkMapping: {
                std::size_t count = u16(pos, h.end);
                pos += 2;
                if (count * 8 > h.end - pos) fail(pos, QStringLiteral("%1 mapping points do not fit their chunk").arg(count));
                // Two floats for each mapping point, stored in file order without the axis change
                // made for vertices.
                o.mapping.resize(count * 2);
                for (std::size_t i = 0; i < count * 2; ++i, pos += 4) o.mapping[i] = f32(pos);
                o.mapCount = std::int32_t(count);
                pos = h.end;
                break;
            }
            default:
                pos = h.end;
            }
        }
    }

    // Works like mesh, but for one material: the diffuse and texture chunks are containers whose
    // contents are read by a further call on the same index.
    void material(std::size_t index, std::size_t pos, std::size_t end, int depth) {
        depthCheck(depth, pos);
        while (pos < end) {
            Header h = header(pos, end);
            pos = h.start + 6;
            Material3ds& m = m_model.materials[index];
            switch (h.id) {
            case kChunkMaterialName:
                clippedText(pos, h.end, m.name);
                pos = h.end;
                break;
            case kChunkDiffuse: {
                // An empty diffuse chunk leaves the colour as it was. Otherwise the first
                // sub-chunk is taken as the colour, whatever its id.
                if (pos < h.end) {
                    Header c = header(pos, h.end);
                    readColour(c, m.color);
                    pos = c.end;
                }
                // A second colour form inside the diffuse chunk is met as a sibling and skipped.
                material(index, pos, h.end, depth + 1);
                pos = h.end;
                break;
            }
            case kChunkTexture1:
                material(index, pos, h.end, depth + 1);
                pos = h.end;
                break;
            case kChunkMapFile:
                clippedText(pos, h.end, m.textureFile);
                pos = h.end;
                break;
            default:
                pos = h.end;
            }
        }
    }

    // The rest of a chunk as a text: up to its NUL (or the chunk's end), at most 255 bytes kept.
    void clippedText(std::size_t pos, std::size_t end, std::string& out) const {
        const void* nul = std::memchr(m_data + pos, 0, end - pos);
        // Unlike text, a missing NUL is no error here: the string then runs to the chunk's end.
        std::size_t len = nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - (m_data + pos)) : end - pos;
        out.assign(reinterpret_cast<const char*>(m_data + pos), std::min<std::size_t>(len, 255));
    }

    // Float colours are clamped to 0..1 and scaled to a byte: 0.5 gives 127.5, which lround makes
    // 128. Any other chunk, or a float chunk with fewer than 12 bytes, is read as up to three raw
    // bytes, with 0 for those absent.
    void readColour(const Header& c, std::uint8_t rgb[3]) const {
        std::size_t pos = c.start + 6, len = c.end - pos;
        if ((c.id == kChunkColorFloat || c.id == kChunkLinColorFloat) && len >= 12) {
            for (int i = 0; i < 3; ++i) {
                float v = f32(pos + 4 * i);
                // Written as a negation so that NaN, which fails every comparison, becomes 0 as
                // well as negative values.
                if (!(v > 0)) v = 0;
                rgb[i] = std::uint8_t(std::lround(std::min(v, 1.0f) * 255.0f));
            }
            return;
        }
        for (std::size_t i = 0; i < 3; ++i) rgb[i] = i < len ? m_data[pos + i] : 0;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    Model3ds& m_model;
};

} // namespace

bool C3dsLoader::LoadBytes(Model3ds& model, const std::uint8_t* data, std::size_t size) {
    // Parsing into a local model means that a Failure halfway leaves the caller's model unchanged.
    Model3ds read;
    try {
        Parser(data, size, read).run();
        ComputeNormals(read);
    } catch (const Failure& f) {
        m_error = f.text;
        return false;
    } catch (const std::bad_alloc&) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    for (std::size_t i = 0; i < read.materials.size(); ++i) read.materials[i].index = std::int32_t(i);
    for (Material3ds& m : read.materials) model.materials.push_back(std::move(m));
    for (Object3ds& o : read.objects) model.objects.push_back(std::move(o));
    m_error.clear();
    return true;
}

bool C3dsLoader::Load(Model3ds& model, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    // Checked before readAll so that an oversized file is refused without being loaded into
    // memory.
    if (f.size() > qint64(kMaxFileBytes)) {
        m_error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(kMaxFileBytes);
        return false;
    }
    QByteArray bytes;
    try {
        bytes = f.readAll();
    } catch (const std::bad_alloc&) {
        m_error = QStringLiteral("%1: out of memory").arg(path);
        return false;
    }
    if (!LoadBytes(model, reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()))) {
        m_error = QStringLiteral("%1: %2").arg(path, m_error);
        return false;
    }
    return true;
}

namespace {

// In double: the products of float coordinates neither underflow nor overflow.
inline void rawFaceNormal(const Object3ds& o, std::size_t f, double n[3]) {
    const float* p0 = &o.vertices[o.faces[f * 3] * 3];
    const float* p1 = &o.vertices[o.faces[f * 3 + 1] * 3];
    const float* p2 = &o.vertices[o.faces[f * 3 + 2] * 3];
    const double u[3] = {double(p0[0]) - p2[0], double(p0[1]) - p2[1], double(p0[2]) - p2[2]};
    const double v[3] = {double(p2[0]) - p1[0], double(p2[1]) - p1[1], double(p2[2]) - p1[2]};
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
}

// S / (-k) normalised; a vertex of no face, or a zero sum, gets the zero normal.
inline void finishNormal(float* out, const double s[3], std::int32_t k) {
    if (k == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // The minus sign reverses the raw face normals. Dividing by the count changes only the length,
    // which the normalisation below removes.
    const double x = s[0] / double(-k), y = s[1] / double(-k), z = s[2] / double(-k);
    const double len = std::sqrt(x * x + y * y + z * z);
    // The negated test catches NaN too, so coordinates that are not finite give a zero normal
    // instead of spreading NaN.
    if (!(len > 0) || !std::isfinite(len)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = float(x / len);
    out[1] = float(y / len);
    out[2] = float(z / len);
}

// Guards the indexing in the functions below: both lists must hold three entries per counted item,
// and each face index must name an existing vertex.
bool facesValid(const Object3ds& o) {
    if (o.vertices.size() != std::size_t(o.vertexCount) * 3 || o.faces.size() != std::size_t(o.faceCount) * 3)
        return false;
    for (std::uint32_t f : o.faces)
        if (f >= std::uint32_t(o.vertexCount)) return false;
    return true;
}

} // namespace

// One pass over the faces adds each raw normal to its vertices, and a second pass over the
// vertices normalises the sums. An object that fails facesValid keeps the zero normals assigned
// first.
void C3dsLoader::ComputeNormals(Object3ds& o) {
    o.normals.assign(std::size_t(o.vertexCount) * 3, 0.0f);
    if (!facesValid(o)) return;
    std::vector<double> sums(std::size_t(o.vertexCount) * 3, 0.0);
    std::vector<std::int32_t> counts(std::size_t(o.vertexCount), 0);
    for (std::size_t f = 0; f < std::size_t(o.faceCount); ++f) {
        double n[3];
        rawFaceNormal(o, f, n);
        const std::uint32_t a = o.faces[f * 3], b = o.faces[f * 3 + 1], c = o.faces[f * 3 + 2];
        // A face counts once for each distinct vertex it names.
        const std::uint32_t ids[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            // Skips a repeated index: the face (5, 7, 7) adds to vertex 5 once and to vertex 7
            // once. ComputeNormalsBySearch counts such a face the same way.
            if ((i >= 1 && ids[i] == ids[0]) || (i == 2 && ids[2] == ids[1])) continue;
            double* s = &sums[ids[i] * 3];
            s[0] += n[0];
            s[1] += n[1];
            s[2] += n[2];
            ++counts[ids[i]];
        }
    }
    for (std::size_t i = 0; i < std::size_t(o.vertexCount); ++i) finishNormal(&o.normals[i * 3], &sums[i * 3], counts[i]);
}

// Gives the same normals as ComputeNormals, adding the faces in the same order, but scans the
// whole face list for every vertex. The work grows with vertices times faces, while no table of
// sums is needed.
void C3dsLoader::ComputeNormalsBySearch(Object3ds& o) {
    o.normals.assign(std::size_t(o.vertexCount) * 3, 0.0f);
    if (!facesValid(o)) return;
    for (std::size_t i = 0; i < std::size_t(o.vertexCount); ++i) {
        double s[3] = {0, 0, 0};
        std::int32_t k = 0;
        for (std::size_t f = 0; f < std::size_t(o.faceCount); ++f) {
            if (o.faces[f * 3] != i && o.faces[f * 3 + 1] != i && o.faces[f * 3 + 2] != i) continue;
            double n[3];
            rawFaceNormal(o, f, n);
            s[0] += n[0];
            s[1] += n[1];
            s[2] += n[2];
            ++k;
        }
        finishNormal(&o.normals[i * 3], s, k);
    }
}

void C3dsLoader::ComputeNormals(Model3ds& model) {
    for (Object3ds& o : model.objects) ComputeNormals(o);
}

// shrink_to_fit follows clear because clear alone keeps the capacity; it asks the vectors to give
// the memory back. D keeps its former value.
void DrawArrays::clear() {
    n = 0;
    for (std::vector<float>* v : {&positions, &normals, &colours, &colourCopy}) {
        v->clear();
        v->shrink_to_fit();
    }
    spots.clear();
    spots.shrink_to_fit();
    minimum = {0, 0, 0};
    maximum = {0, 0, 0};
}

// Uses five times the upper z bound when that is positive: 20 gives 100. Otherwise it takes five
// times the box diagonal, so a flat box of 3 by 4 at z = 0 gives 25. A box of no size, or one that
// is not finite, gives 100000, so the result is always positive and finite for ordinary bounds.
float ViewDistanceUnit(const std::array<float, 3>& minimum, const std::array<float, 3>& maximum) {
    float d = 5.0f * maximum[2];
    if (d > 0 && std::isfinite(d)) return d;
    double g = 0;
    for (int i = 0; i < 3; ++i) g += double(maximum[i] - minimum[i]) * double(maximum[i] - minimum[i]);
    g = std::sqrt(g);
    if (g > 0 && std::isfinite(g)) return float(5.0 * g);
    return 100000.0f;
}

// Writes one entry per face corner instead of sharing vertices: two triangles over four vertices
// give n = 6 and 18 floats in each coordinate and colour array. The first pass measures and
// counts, the second copies.
bool BuildDrawArrays(Model3ds& model, DrawArrays& a) {
    a.clear();
    std::size_t n = 0;
    for (const Object3ds& o : model.objects) {
        if (!facesValid(o)) continue;
        for (std::uint32_t v : o.faces) {
            const float* p = &o.vertices[v * 3];
            for (int k = 0; k < 3; ++k) {
                // The bounds start at zero from clear, so the box always includes the origin:
                // coordinates from 10 to 20 give a minimum of 0 and a maximum of 20.
                if (p[k] > a.maximum[k]) a.maximum[k] = p[k];
                if (p[k] <= a.minimum[k]) a.minimum[k] = p[k];
            }
        }
        n += o.faces.size();
    }
    try {
        a.positions.resize(n * 3);
        a.normals.resize(n * 3);
        a.colours.assign(n * 3, 1.0f);
        a.colourCopy.assign(n * 3, 1.0f);
        a.spots.resize(n);
    } catch (const std::bad_alloc&) {
        a.clear();
        return false;
    }
    std::size_t e = 0;
    for (const Object3ds& o : model.objects) {
        // This must skip exactly the objects the counting pass skipped; otherwise e would run past
        // the arrays sized from n.
        if (!facesValid(o)) continue;
        // Normals are used only when there is one per vertex; otherwise zeros are written, which
        // keeps the arrays the same length.
        const bool haveNormals = o.normals.size() == o.vertices.size();
        for (std::uint32_t v : o.faces) {
            for (int k = 0; k < 3; ++k) {
                a.positions[e * 3 + k] = o.vertices[v * 3 + k];
                a.normals[e * 3 + k] = haveNormals ? o.normals[v * 3 + k] : 0.0f;
            }
            ++e;
        }
    }
    a.n = n;
    a.D = ViewDistanceUnit(a.minimum, a.maximum);
    // Numbers the materials by their place in the whole model, since LoadBytes numbers them from 0
    // within each load.
    for (std::size_t i = 0; i < model.materials.size(); ++i) model.materials[i].index = std::int32_t(i);
    return true;
}

} // namespace kuv
