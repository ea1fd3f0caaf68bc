#pragma once
// 3D Studio (.3DS) models: the reader, vertex normals and the flat draw arrays
// of the model view. The reader checks every chunk length, count and face
// index against the bytes that hold them; a file that breaks any of them is
// refused whole (the model stays as it was) with a text that says where.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kuv {

struct Material3ds {
    std::string name;          // at most 255 bytes
    std::string textureFile;   // at most 255 bytes
    std::uint8_t color[3] = {0, 0, 0};
    std::int32_t index = 0;
};

struct Object3ds {
    std::int32_t vertexCount = 0, faceCount = 0, mapCount = 0;
    std::int32_t materialIndex = 0;   // -1 or the textured material bound to the object
    bool hasTexture = false;
    std::string name;                 // at most 254 characters
    std::vector<float> vertices;      // x, y, z in the y-up frame
    std::vector<float> normals;       // x, y, z per vertex
    std::vector<float> mapping;       // u, v
    std::vector<std::uint32_t> faces; // a, b, c
};

struct Model3ds {
    std::vector<Material3ds> materials;
    std::vector<Object3ds> objects;
    std::int32_t objectCount() const { return std::int32_t(objects.size()); }
    std::int32_t materialCount() const { return std::int32_t(materials.size()); }
    void clear() {
        materials.clear();
        materials.shrink_to_fit();
        objects.clear();
        objects.shrink_to_fit();
    }
};

// Chunk ids the reader knows.
enum : std::uint16_t {
    kChunkMain = 0x4D4D, kChunkEditor = 0x3D3D, kChunkMeshVersion = 0x3D3E, kChunkVersion = 0x0002,
    kChunkObject = 0x4000, kChunkTriMesh = 0x4100, kChunkVertices = 0x4110, kChunkFaces = 0x4120,
    kChunkFaceMaterial = 0x4130, kChunkMapping = 0x4140, kChunkSmoothing = 0x4150,
    kChunkMaterial = 0xAFFF, kChunkMaterialName = 0xA000, kChunkDiffuse = 0xA020, kChunkTexture1 = 0xA200,
    kChunkMapFile = 0xA300, kChunkColorFloat = 0x0010, kChunkColor24 = 0x0011, kChunkLinColor24 = 0x0012,
    kChunkLinColorFloat = 0x0013,
};

class C3dsLoader {
public:
    static constexpr std::size_t kMaxFileBytes = 256u * 1024u * 1024u;
    static constexpr int kMaxDepth = 32;

    // Reads the file (a POSIX path) into the model and computes its normals.
    // False when the file cannot be read, does not start with the main chunk,
    // or breaks its own structure; the model is then left as it was and
    // LastError() tells why.
    bool Load(Model3ds& model, const QString& path);
    // The same from bytes in memory.
    bool LoadBytes(Model3ds& model, const std::uint8_t* data, std::size_t size);
    QString LastError() const { return m_error; }

    // Smooth vertex normals of every object (per-face accumulation).
    static void ComputeNormals(Model3ds& model);
    static void ComputeNormals(Object3ds& object);
    // The same sums found the plain way: every face searched for every vertex.
    static void ComputeNormalsBySearch(Object3ds& object);

private:
    QString m_error;
};

// One face corner's spot: covered-once flag and the sensors that cover it.
struct SpotList {
    std::uint8_t covered = 0;
    std::vector<std::int32_t> sensors;
};

// The view's flat arrays: one entry per face corner, objects, faces and corners in order.
struct DrawArrays {
    std::size_t n = 0;
    std::vector<float> positions, normals, colours, colourCopy;
    std::vector<SpotList> spots;
    std::array<float, 3> minimum{0, 0, 0}, maximum{0, 0, 0};
    float D = 100000.0f;   // view distance unit: 5 x maximum z (kept positive)

    void clear();
    bool empty() const { return n == 0; }
};

// Builds the arrays, the bounding box (always holding the origin) and D from
// the model, and numbers the materials. False (arrays empty) when memory fails.
bool BuildDrawArrays(Model3ds& model, DrawArrays& arrays);

// D for a box: 5 x maximum z; a box wholly at or below z = 0 gives 5 x its
// diagonal instead (so the camera never stands at the origin and the far
// plane is never 0), an empty one 100000.
float ViewDistanceUnit(const std::array<float, 3>& minimum, const std::array<float, 3>& maximum);

} // namespace kuv
