// The .3DS reader on synthetic files, good and broken (cross-checked with
// assimp), vertex normals, draw arrays, the colour ramp, spots and the info file.
#include "Fixture3ds.h"

#include <Model3ds.h>
#include <ModelScene.h>
#include <XmlDocument.h>

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kuv;
using namespace kuv::fixture3ds;

namespace {

// Two objects (the first with a material list and smoothing nested in its face
// list, a texture-less material), two materials, a version chunk.
Bytes goodFile() {
    // Each editor chunk here starts with a mesh version because the reader drops the first
    // sub-chunk; without it the first material would be lost. The file holds 1 + 12 = 13 faces, a
    // number the draw array test relies on.
    return mainChunk({version(),
                      editor({meshVersion(), material("plain", {colour24(10, 20, 30)}),
                              material("wood", {colour24(200, 100, 50), colour24(1, 2, 3)}, "wood.png"),
                              object("first", {vertices({1, 2, 3, 4, 5, 6, -1, 0, 2}),
                                               faces({0, 1, 2}, {faceMaterial("wood", 1), smoothing(1)}),
                                               mapping({0, 0, 1, 0, 0, 1})}),
                              cube("second", 2, 0, 0, 1, {faceMaterial("plain", 12)})})});
}

bool load(const Bytes& b, Model3ds& m, QString* err = nullptr) {
    // A fresh loader for each call, so an error text cannot carry over from an earlier load. The
    // text is copied out on success as well as on failure.
    C3dsLoader l;
    bool ok = l.LoadBytes(m, b.data(), b.size());
    if (err) *err = l.LastError();
    return ok;
}

} // namespace

TEST(Model3ds, ReadsObjectsMaterialsAndNestedFaceChunks) {
    Model3ds m;
    QString err;
    ASSERT_TRUE(load(goodFile(), m, &err)) << err.toStdString();
    // These are assertions because the lines below index both lists; going on with a shorter list
    // would read past its end.
    ASSERT_EQ(m.objectCount(), 2);
    ASSERT_EQ(m.materialCount(), 2);
    EXPECT_EQ(m.materials[0].name, "plain");
    EXPECT_EQ(m.materials[0].color[0], 10);
    EXPECT_EQ(m.materials[0].color[2], 30);
    EXPECT_EQ(m.materials[1].textureFile, "wood.png");
    EXPECT_EQ(m.materials[1].color[1], 100);   // the first colour form, the second is skipped
    EXPECT_EQ(m.materials[1].index, 1);

    const Object3ds& a = m.objects[0];
    EXPECT_EQ(a.name, "first");
    ASSERT_EQ(a.vertexCount, 3);
    // (x, y, z) becomes (x, z, -y)
    EXPECT_EQ((std::vector<float>(a.vertices.begin(), a.vertices.begin() + 3)), (std::vector<float>{1, 3, -2}));
    EXPECT_EQ(a.faceCount, 1);
    EXPECT_EQ(a.mapCount, 3);
    EXPECT_TRUE(a.hasTexture);
    // The face list names its material by text, and the reader turns "wood" into its position in
    // the material list, here 1.
    EXPECT_EQ(a.materialIndex, 1);

    const Object3ds& b = m.objects[1];
    EXPECT_EQ(b.name, "second");
    EXPECT_EQ(b.vertexCount, 8);
    EXPECT_EQ(b.faceCount, 12);
    EXPECT_FALSE(b.hasTexture);
    EXPECT_EQ(b.materialIndex, -1);   // the material has no texture file
    // Three floats for each of the 8 vertices: normals belong to vertices, not to faces or
    // corners.
    EXPECT_EQ(b.normals.size(), 24u);
}

TEST(Model3ds, EditorChunkLosesItsFirstSubChunk) {
    Model3ds m;
    // With no mesh version in front, the cube "lost" is the first sub-chunk and takes the place of
    // the one that is passed over.
    ASSERT_TRUE(load(mainChunk({editor({cube("lost", 1), cube("kept", 1)})}), m));
    ASSERT_EQ(m.objectCount(), 1);
    EXPECT_EQ(m.objects[0].name, "kept");
}

TEST(Model3ds, ClipsLongNamesAndReadsTheFloatColourForm) {
    // 400 letters exceed both limits checked below, which differ by one: a material name keeps 255
    // characters, an object name 254.
    const std::string longName(400, 'n');
    Model3ds m;
    ASSERT_TRUE(load(mainChunk({editor({meshVersion(), material(longName, {colourFloat(1.0f, 0.5f, 0.0f)}),
                                         cube(longName, 1)})}),
                     m));
    EXPECT_EQ(m.materials[0].name.size(), 255u);
    EXPECT_EQ(m.materials[0].color[0], 255);
    // 0.5 x 255 is 127.5 and 128 is expected, so the conversion rounds where a plain cast would
    // give 127.
    EXPECT_EQ(m.materials[0].color[1], 128);
    EXPECT_EQ(m.materials[0].color[2], 0);
    EXPECT_EQ(m.objects[0].name.size(), 254u);
}

TEST(Model3ds, RefusesBrokenFilesAndKeepsTheModel) {
    const Bytes good = goodFile();
    Bytes pastParent = mainChunk({editor({meshVersion(), cube("c", 1)})});
    pastParent[pastParent.size() - 20] = 0;   // inside the face list
    // Overwrites the length of the chunk that starts at offset `at`, skipping its 2-byte id. The
    // bytes themselves stay, so only the stated length is wrong. The array is taken by value and
    // the source keeps its content.
    auto withLength = [](Bytes b, std::size_t at, std::uint32_t len) {
        for (int i = 0; i < 4; ++i) b[at + 2 + i] = std::uint8_t(len >> (8 * i));
        return b;
    };
    Bytes face = faces({0, 1, 2});
    Bytes deep = cube("d", 1);
    // Wraps the cube in 40 editor chunks. Each level needs its own mesh version in front, or the
    // reader would drop the nested chunk as the first one and never reach the depth limit.
    for (int i = 0; i < 40; ++i) deep = chunk(0x3D3D, {meshVersion(), deep});
    // The payload ends after three letters with no zero byte, so a search for the end of the name
    // must stop at the chunk's end.
    Bytes noNul = chunk(0x4000, {Bytes{'a', 'b', 'c'}});
    Bytes manyVertices;
    // Announces 500 vertices, which would need 500 x 12 = 6000 bytes, and supplies a single float
    // of 4 bytes.
    put16(manyVertices, 500);
    putF(manyVertices, 1);

    // `says` is a fragment the error text must contain, so each case has to fail for its own
    // reason and not merely fail. In the table, offset 6 of the good file is the version chunk,
    // right behind the main header, and its length 3 is less than a header. A face list cut to
    // length 10 has 4 bytes of payload: the count of 1 and one index, where a face needs 8.
    struct Case {
        const char* name;
        Bytes file;
        const char* says;
    } cases[] = {
        {"not a 3DS file", chunk(0x1234, {text("x")}), "main chunk"},
        {"empty", {}, "header"},
        {"truncated", Bytes(good.begin(), good.begin() + long(good.size() / 2)), "past"},
        {"bad face index", mainChunk({editor({meshVersion(), object("o", {vertices({0, 0, 0, 1, 0, 0, 0, 1, 0}),
                                                                         faces({0, 1, 3})})})}),
         "face index 3"},
        {"chunk length below 6", withLength(good, 6, 3), "length 3"},
        {"main chunk longer than the file", withLength(good, 0, std::uint32_t(good.size() + 1)), "past"},
        {"vertex count past its chunk", mainChunk({editor({meshVersion(), object("o", {chunk(0x4110, {manyVertices})})})}),
         "500 vertices"},
        {"face count past its chunk", mainChunk({editor({meshVersion(), object("o", {withLength(face, 0, 10)})})}),
         "faces"},
        {"name without end", mainChunk({editor({meshVersion(), noNul})}), "no end"},
        {"nesting too deep", mainChunk({deep}), "deeper"},
    };
    for (const Case& c : cases) {
        Model3ds m;
        // The model is filled beforehand to show that a refused load leaves it untouched: neither
        // cleared nor half replaced.
        m.objects.emplace_back();
        m.objects[0].name = "before";
        QString err;
        EXPECT_FALSE(load(c.file, m, &err)) << c.name;
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << c.name << ": " << err.toStdString();
        ASSERT_EQ(m.objectCount(), 1) << c.name;
        EXPECT_EQ(m.objects[0].name, "before") << c.name;
    }
    // Every prefix of a good file is refused (the main chunk says it is longer).
    for (std::size_t n = 0; n < good.size(); ++n) {
        // The lengths run from 0 to one byte short of the whole file, so even a cut of the last
        // byte must be noticed.
        Model3ds m;
        EXPECT_FALSE(load(Bytes(good.begin(), good.begin() + long(n)), m)) << n;
        EXPECT_EQ(m.objectCount(), 0);
    }
    C3dsLoader l;
    Model3ds m;
    // A file that cannot be opened is reported with its path, so the message makes sense without
    // the caller adding it.
    EXPECT_FALSE(l.Load(m, QStringLiteral("/nonexistent/model.3ds")));
    EXPECT_TRUE(l.LastError().contains(QLatin1String("/nonexistent/model.3ds")));
}

// assimp reads the same files to the same corners (in the file's z-up frame).
TEST(Model3ds, AgreesWithAssimp) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("good.3ds"));
    {
        // The inner scope closes the file before either reader opens it; otherwise the last bytes
        // could still sit in the write buffer.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The two objects have 12 and 1 faces. The numbers must differ, because the meshes are
        // paired by face count below.
        const Bytes b = mainChunk({editor({meshVersion(), cube("box", 3, 1, 2, 3),
                                            object("tri", {vertices({1, 2, 3, 4, 5, 6, -1, 0, 2}),
                                                           faces({0, 1, 2}, {smoothing(1)})})})});
        f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
    }
    Model3ds ours;
    C3dsLoader l;
    ASSERT_TRUE(l.Load(ours, path));

    Assimp::Importer imp;
    // Flags of 0 ask for no post-processing, so the importer does not join vertices or reorder
    // faces on request.
    const aiScene* scene = imp.ReadFile(path.toStdString(), 0);
    ASSERT_NE(scene, nullptr) << imp.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 2u);
    for (unsigned mi = 0; mi < scene->mNumMeshes; ++mi) {
        const aiMesh* mesh = scene->mMeshes[mi];
        // Pairs the meshes by face count and not by position, so the importer may list them in
        // another order.
        const Object3ds* o = nullptr;
        for (const Object3ds& c : ours.objects)
            if (std::uint32_t(c.faceCount) == mesh->mNumFaces) o = &c;
        ASSERT_NE(o, nullptr);
        // Compare the sets of face corners (assimp keeps its own vertex order).
        std::vector<std::array<float, 3>> a, b;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            for (unsigned k = 0; k < 3; ++k) {
                const aiVector3D& v = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                a.push_back({v.x, v.y, v.z});
            }
        for (std::uint32_t idx : o->faces) {
            // An index names a vertex, and its coordinates start at three times that index in the
            // flat array.
            const float* p = &o->vertices[idx * 3];
            // Undoes the reader's (x, z, -y): the stored (1, 3, -2) gives (1, 2, 3) again.
            b.push_back({p[0], -p[2], p[1]});   // back to the file's frame
        }
        // Sorting both lists removes the order of faces and corners from the comparison. It shows
        // that the same points are used equally often, not that they form the same triangles.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[i][k], b[i][k], 1e-5f) << mi << " " << i;
    }
}

TEST(Model3ds, NormalsByAccumulationEqualTheSearch) {
    // A fixed seed gives the same mesh on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-10, 10);
    Object3ds o;
    o.vertexCount = 300;
    for (int i = 0; i < o.vertexCount * 3; ++i) o.vertices.push_back(coord(rng));
    std::uniform_int_distribution<std::uint32_t> idx(0, 289);   // vertices 290.. belong to no face
    o.faceCount = 1000;
    for (int i = 0; i < o.faceCount * 3; ++i) o.faces.push_back(idx(rng));
    o.faces[0] = o.faces[1];   // a degenerate face naming one vertex twice
    // The copy must be taken before the first computation, so that both methods start from the
    // same mesh with no normals yet.
    Object3ds p = o;
    C3dsLoader::ComputeNormals(o);
    C3dsLoader::ComputeNormalsBySearch(p);
    ASSERT_EQ(o.normals.size(), p.normals.size());
    for (std::size_t i = 0; i < o.normals.size(); ++i) {
        // Compared exactly, without a tolerance. Float sums depend on the order of additions, so a
        // change in the order in which one method visits the faces can break this test even if its
        // normals are still good.
        EXPECT_EQ(o.normals[i], p.normals[i]) << i;
        EXPECT_TRUE(std::isfinite(o.normals[i]));
    }
    // Vertex 295 is outside the range of drawn indices. Its sum stays zero, and the finite check
    // above shows that it was not divided by a zero length.
    EXPECT_EQ(o.normals[295 * 3], 0.0f);

    // One triangle in the x-z plane of the view: N = (P0 - P2) x (P2 - P1), normal = -N / |N|.
    Object3ds t;
    t.vertexCount = 3;
    // Here P0 - P2 = (0, 0, -1) and P2 - P1 = (-1, 0, 1). Their cross product is (0, 1, 0), and
    // the minus sign turns the normal to (0, -1, 0).
    t.vertices = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    t.faceCount = 1;
    t.faces = {0, 1, 2};
    C3dsLoader::ComputeNormals(t);
    EXPECT_FLOAT_EQ(t.normals[0], 0);
    EXPECT_FLOAT_EQ(t.normals[1], -1);
    EXPECT_FLOAT_EQ(t.normals[2], 0);

    // Coordinates near the ends of float: the normals are still of unit length.
    for (float scale : {1e-19f, 1e-22f, 1e18f}) {
        Object3ds e = t;
        // The cross product is about as long as `scale`. For 1e-22 its square is near 1e-44, where
        // a float has only a few representable steps left, so a length taken from squares in
        // single precision would miss the tolerance of 1e-6.
        e.vertices = {0, 2.35e-38f, 0, 1, 0, 0, 0, -1.2e-38f, -scale};
        C3dsLoader::ComputeNormals(e);
        for (int v = 0; v < 3; ++v) {
            const double len = std::hypot(e.normals[v * 3], e.normals[v * 3 + 1], e.normals[v * 3 + 2]);
            EXPECT_NEAR(len, 1.0, 1e-6) << scale << " vertex " << v;
        }
    }
}

TEST(Model3ds, DrawArraysBoxAndViewDistance) {
    Model3ds m;
    ASSERT_TRUE(load(goodFile(), m));
    DrawArrays a;
    ASSERT_TRUE(BuildDrawArrays(m, a));
    // 13 faces with 3 corners each give 39. Corners are not shared between faces, so positions and
    // colours both hold 39 x 3 = 117 floats.
    EXPECT_EQ(a.n, 3u * 13u);
    EXPECT_EQ(a.positions.size(), a.n * 3);
    // Before any colour pass each corner is white, 1.0 in all three channels.
    EXPECT_EQ(a.colours, std::vector<float>(a.n * 3, 1.0f));
    EXPECT_EQ(a.spots.size(), a.n);
    // The first corner is vertex (1, 3, -2) of the first object.
    EXPECT_EQ(a.positions[0], 1);
    EXPECT_EQ(a.positions[1], 3);
    EXPECT_EQ(a.positions[2], -2);
    // The limits come from the first object: x = -1 from its third vertex and height 6 from the
    // file's z of its second. The cube spans only 0 to 2 in x and 1 to 3 in height.
    EXPECT_EQ(a.minimum[0], -1);
    EXPECT_EQ(a.maximum[1], 6);
    EXPECT_EQ(a.maximum[2], 0);   // every z (= -y of the file) is <= 0: the box holds the origin
    // 5 x maximum z would be 0: the diagonal stands in.
    EXPECT_GT(a.D, 0);
    EXPECT_FLOAT_EQ(a.D, ViewDistanceUnit(a.minimum, a.maximum));

    // The greatest z is 2, and 5 x 2 = 10.
    EXPECT_FLOAT_EQ(ViewDistanceUnit({0, 0, 0}, {1, 1, 2}), 10.0f);
    // A box without any extent has no diagonal to fall back on, so a fixed distance is returned in
    // place of zero.
    EXPECT_FLOAT_EQ(ViewDistanceUnit({0, 0, 0}, {0, 0, 0}), 100000.0f);

    Model3ds empty;
    // The arrays still hold the 39 corners of the previous model. Building from an empty model
    // succeeds and clears them.
    ASSERT_TRUE(BuildDrawArrays(empty, a));
    EXPECT_TRUE(a.empty());
}

TEST(ModelScene, ColourRamp) {
    // Each row gives a value and its red, green and blue. The ramp runs from black through blue,
    // cyan, green and yellow to red. Values above 1 stay at the red end, and so does NAN, which
    // compares false with every number and therefore needs a defined outcome.
    struct {
        double t;
        unsigned r, g, b;
    } rows[] = {{0, 0, 0, 0}, {0.1, 0, 0, 180}, {0.2, 0, 0, 255}, {0.3, 0, 180, 255}, {0.5, 0, 255, 180},
                {0.7, 180, 255, 0}, {0.9, 255, 180, 0}, {1, 255, 0, 0}, {2, 255, 0, 0}, {NAN, 255, 0, 0}};
    for (const auto& r : rows) {
        // Red sits in the lowest byte, green in the next and blue in the third, so full red is
        // 0x0000FF. The sensor colours in the spot test use the same layout.
        const std::uint32_t c = ValueToColour(r.t);
        EXPECT_EQ(c & 0xFF, r.r) << r.t;
        EXPECT_EQ((c >> 8) & 0xFF, r.g) << r.t;
        EXPECT_EQ((c >> 16) & 0xFF, r.b) << r.t;
    }
}

TEST(ModelScene, SpotsCoverCornersNearTheirSensors) {
    DrawArrays a;
    a.n = 3;
    // Three corners on the x axis at 0, 10 and 100. The box below is set by hand to match, since
    // no model is loaded that would supply it.
    a.positions = {0, 0, 0, 10, 0, 0, 100, 0, 0};
    a.colours.assign(9, 1.0f);
    a.spots.resize(3);
    a.minimum = {0, 0, 0};
    a.maximum = {100, 0, 0};
    const SceneMeasures sm = MeasureScene(a);
    EXPECT_FLOAT_EQ(sm.G, 100);
    EXPECT_FLOAT_EQ(sm.E, 100.0f / 3);
    std::vector<ModelSensor> s(2);
    s[0].colour = 0x0000FF;                 // red at the origin
    s[1].x = 10, s[1].colour = 0xFF0000;    // blue at x = 10
    std::atomic<bool> run{true};

    // The size is a percentage: 10 percent of 100 gives the radius. Each sensor is exactly 10 from
    // the other's corner and is still listed, so the border counts as covered, while the corner at
    // 100 is 90 away from the nearest sensor.
    RebuildSpots(a, s, 10, false, sm.G, run);   // radius 10
    EXPECT_EQ(a.spots[0].sensors, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(a.spots[1].sensors, (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(a.spots[2].sensors.empty());
    EXPECT_EQ(a.spots[2].covered, 0);
    // Colouring is a separate step that reads the sensor lists made by the rebuild, so the rebuild
    // has to come first.
    ColourPass(a, s, run);
    // Red and blue average to (0.5, 0, 0.5). The first corner lies on the red sensor and 10 away
    // from the blue one, so distance gives no extra weight.
    EXPECT_EQ((std::vector<float>(a.colours.begin(), a.colours.begin() + 3)), (std::vector<float>{0.5f, 0, 0.5f}));
    EXPECT_EQ((std::vector<float>(a.colours.begin() + 6, a.colours.end())), (std::vector<float>{1, 1, 1}));

    RebuildSpots(a, s, 0, false, sm.G, run);   // only corners exactly at a sensor
    EXPECT_EQ(a.spots[0].sensors, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(a.spots[1].sensors, (std::vector<std::int32_t>{1}));

    RebuildSpots(a, s, 0, true, sm.G, run);    // all-sensors mode
    // In this mode the radius of 0 does not matter, and even the far corner lists both sensors.
    EXPECT_EQ(a.spots[2].sensors, (std::vector<std::int32_t>{0, 1}));
    s[0].colour = s[1].colour = 0;               // all black shows white
    ColourPass(a, s, run);
    EXPECT_EQ(a.colours, std::vector<float>(9, 1.0f));

    // A spot naming a sensor the table no longer has is passed over.
    s.resize(1);
    s[0].colour = 0x00FF00;
    ColourPass(a, s, run);
    EXPECT_EQ((std::vector<float>(a.colours.begin(), a.colours.begin() + 3)), (std::vector<float>{0, 1, 0}));

    std::atomic<bool> stopped{false};
    // Cleared first, because the list still holds both sensors from the earlier rebuild. It can
    // stay empty only if the stopped run fills nothing.
    a.spots[2].sensors.clear();
    RebuildSpots(a, s, 100, true, sm.G, stopped);
    EXPECT_TRUE(a.spots[2].sensors.empty());
}

TEST(ModelScene, InfoFileRoundTrip) {
    QTemporaryDir dir;
    // The Cyrillic file name checks that the path reaches the file system undamaged.
    const QString path = dir.filePath(QStringLiteral("модель.xml"));
    ModelInfo info;
    info.offset[0] = 1.5f, info.offset[1] = -2, info.offset[2] = 0.1f;
    info.depth = 73.25f;
    info.rotateX = 3, info.rotateY = 4;
    // The matrix is not symmetric: element 1 is 1 and element 3 is -1. Swapping rows and columns
    // would show in the text and again after reading.
    const float rot[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(rot, rot + 9, info.rotation);
    std::vector<ModelSensor> sensors(3);
    sensors[2].x = 7, sensors[2].y = 8.5f, sensors[2].z = -9;
    std::vector<ModelLight> lights{{1, 2, 3}};
    ASSERT_TRUE(WriteInfoFile(path, info, sensors, lights));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Compares the text itself, so attribute names, their order, the tab indentation and the
    // number format are all fixed. Numbers use a decimal point and the short form: 0.1f is written
    // as 0.1, without the digits of its binary value.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Model>\n\t<Info xCoord=\"1.5\" "
                                "yCoord=\"-2\" zCoord=\"0.1\" PercentDepth=\"73.25\" gRotateX=\"3\" gRotateY=\"4\" "
                                "RotM00=\"0\" RotM01=\"1\""))
        << text.toStdString();
    // Numbering starts at 1, so the sensor at index 2 is written as number 3.
    EXPECT_TRUE(text.contains("<Sensor number=\"3\" xCoord=\"7\" yCoord=\"8.5\" zCoord=\"-9\" />"));
    EXPECT_TRUE(text.contains("<Light number=\"1\" xCoord=\"1\" yCoord=\"2\" zCoord=\"3\" />"));

    ModelInfo back;
    // Starts with one sensor to show that reading replaces the list: 3 entries are expected
    // afterwards, not 4.
    std::vector<ModelSensor> s2(1);
    std::vector<ModelLight> l2;
    ASSERT_EQ(ReadInfoFile(path, back, s2, l2), InfoRead::Read);
    // Exact equality holds only if the written text leads back to the same float.
    EXPECT_EQ(back.offset[2], 0.1f);
    EXPECT_EQ(back.depth, 73.25f);
    EXPECT_EQ(back.rotation[3], -1);
    ASSERT_EQ(s2.size(), 3u);
    EXPECT_EQ(s2[2].y, 8.5f);
    // The sensor element has no colour attribute, so a sensor that was read gets 255, which is red
    // in this byte order.
    EXPECT_EQ(s2[2].colour, 255u);
    ASSERT_EQ(l2.size(), 1u);
    EXPECT_EQ(l2[0].z, 3);
}

TEST(ModelScene, InfoFileReadingRules) {
    // `depth` and `x` are the values expected after the call, and the last two fields are the
    // expected list sizes. Each case starts with x = 9, one sensor and one light. Where the file
    // is refused, exactly these starting values and a depth of 50 must remain. The text " 12.5abc"
    // reads as 12.5, while "x" ends as depth 1, the lower limit.
    struct Case {
        const char* name;
        const char* xml;
        InfoRead result;
        float depth, x;
        std::size_t sensors, lights;
    } cases[] = {
        {"depth below 1 becomes 1, absent fields stay",
         "<Model><Info PercentDepth=\"0.5\"/><Sensor xCoord=\"\" yCoord=\"2\"/><Light/><Other/><Sensor/></Model>",
         InfoRead::Read, 1, 9, 2, 1},
        {"plain decimal reading", "<Model><Info xCoord=\" 12.5abc\" PercentDepth=\"x\"/></Model>", InfoRead::Read, 1,
         12.5f, 0, 0},
        {"first element not Info", "<Model><Sensor/><Info xCoord=\"1\"/></Model>", InfoRead::NotInfo, 50, 9, 1, 1},
        {"not XML", "<Model><Info", InfoRead::NotXml, 50, 9, 1, 1},
        {"empty", "", InfoRead::NotXml, 50, 9, 1, 1},
    };
    for (const Case& c : cases) {
        ModelInfo info;
        info.offset[0] = 9;
        std::vector<ModelSensor> s(1);
        std::vector<ModelLight> l(1);
        QString err;
        EXPECT_EQ(ReadInfoBytes(QByteArray(c.xml), info, s, l, &err), c.result) << c.name;
        EXPECT_EQ(info.depth, c.depth) << c.name;
        EXPECT_EQ(info.offset[0], c.x) << c.name;
        EXPECT_EQ(s.size(), c.sensors) << c.name;
        EXPECT_EQ(l.size(), c.lights) << c.name;
        if (c.result != InfoRead::Read) EXPECT_FALSE(err.isEmpty()) << c.name;
        // Only the first case has two sensors. The empty xCoord of its first sensor must not keep
        // the following yCoord from being read.
        if (c.sensors == 2) EXPECT_EQ(s[0].y, 2);
    }
    ModelInfo info;
    std::vector<ModelSensor> s(1);
    std::vector<ModelLight> l;
    // A file that does not exist has its own result, apart from a file that exists but cannot be
    // parsed.
    EXPECT_EQ(ReadInfoFile(QStringLiteral("/nonexistent/info.xml"), info, s, l), InfoRead::Missing);
    // A save that cannot be made leaves nothing and says so.
    QString err;
    EXPECT_FALSE(WriteInfoFile(QStringLiteral("/nonexistent/dir/info.xml"), info, s, l, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(XmlDocument, FailsSoftlyWithoutADocument) {
    CXmlDocument d;
    QString v;
    // Until Create has run there is no document. Each call below must report that through its
    // return value, even when handed an empty node.
    EXPECT_FALSE(d.GetLastChild());
    EXPECT_FALSE(d.GetAttribute(XmlNode(), QStringLiteral("a"), v));
    EXPECT_FALSE(d.SetAttribute(XmlNode(), QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(d.AddChild(XmlNode(), QStringLiteral("a")));
    EXPECT_TRUE(d.GetNodeName(XmlNode()).isEmpty());
    EXPECT_FALSE(d.Save(QStringLiteral("/tmp/never.xml")));
    ASSERT_TRUE(d.Create(QStringLiteral("Корень")));
    // The root element is the last child of the document itself.
    XmlNode root = d.GetLastChild();
    EXPECT_EQ(d.GetNodeName(root), QStringLiteral("Корень"));
    XmlNode c = d.AddChild(root, QStringLiteral("Узел"));
    EXPECT_TRUE(d.SetAttribute(c, QStringLiteral("имя"), QStringLiteral("значение")));
    EXPECT_TRUE(d.GetAttribute(c, QStringLiteral("имя"), v));
    EXPECT_EQ(v, QStringLiteral("значение"));
    // An attribute that does not exist gives false, so a caller can tell it from one with an empty
    // value.
    EXPECT_FALSE(d.GetAttribute(c, QStringLiteral("нет"), v));
    // Nodes compare by the element they refer to: the handle from AddChild equals the one found by
    // walking the tree.
    EXPECT_EQ(d.GetFirstChild(root), c);
    EXPECT_FALSE(d.GetNextSibling(c));
}
