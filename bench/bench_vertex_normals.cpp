// Smooth vertex normals of a 50,000-face mesh (a 126 x 201 grid, 25,326
// vertices): the plain search (every face looked at for every vertex,
// O(vertices x faces)) against the per-face accumulation the 3DS reader uses,
// which gives the same sums (the normals are compared bit for bit), and
// against numpy (np.add.at) on the same mesh, run by /usr/bin/python3 with
// vertex_normals_numpy.py when it is there; without it the figure recorded
// from that script is printed and marked so.
#include "bench_timing.h"

#include <Model3ds.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace kuv;

namespace {

// numpy's best time on this machine's build host (vertex_normals_numpy.py run by hand).
constexpr double kRecordedNumpyMs = 75.6;

Object3ds grid(int nx, int ny) {
    Object3ds o;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const float x = float(i), y = float(j);
            const float z = float(std::sin(double(x * 0.11f)) * std::cos(double(y * 0.07f)) * 5);
            o.vertices.insert(o.vertices.end(), {x, z, y});
        }
    for (int i = 0; i < nx - 1; ++i)
        for (int j = 0; j < ny - 1; ++j) {
            const std::uint32_t a = std::uint32_t(i * ny + j), b = std::uint32_t((i + 1) * ny + j),
                                c = std::uint32_t(i * ny + j + 1), d = std::uint32_t((i + 1) * ny + j + 1);
            o.faces.insert(o.faces.end(), {a, b, c, b, d, c});
        }
    o.vertexCount = nx * ny;
    o.faceCount = std::int32_t(o.faces.size() / 3);
    return o;
}

bool writeBytes(const QString& path, const void* p, std::size_t n) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(static_cast<const char*>(p), qint64(n)) == qint64(n);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Object3ds mesh = grid(126, 201);
    std::printf("Vertex normals, %d faces, %d vertices\n", mesh.faceCount, mesh.vertexCount);

    Object3ds fast = mesh, slow = mesh;
    const double accumulate = bench::bestMs([&] { C3dsLoader::ComputeNormals(fast); }, 10);
    const double search = bench::bestMs([&] { C3dsLoader::ComputeNormalsBySearch(slow); }, 1);
    const bool same = fast.normals.size() == slow.normals.size() &&
                      std::memcmp(fast.normals.data(), slow.normals.data(), fast.normals.size() * sizeof(float)) == 0;
    std::printf("  search (every face per vertex): %10.2f ms\n", search);
    std::printf("  per-face accumulation (ours):   %10.2f ms  (normals %s the search's)\n", accumulate,
                same ? "bit for bit equal to" : "DIFFERENT FROM");
    std::printf("  ratio search / ours:            %10.1fx\n", search / accumulate);

    double numpy = 0;
    bool measured = false;
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString script = QStringLiteral(KUV_SOURCE_DIR "/bench/vertex_normals_numpy.py");
    QTemporaryDir work;
    const QString vf = work.filePath(QStringLiteral("v.f32")), ff = work.filePath(QStringLiteral("f.u32")),
                  nf = work.filePath(QStringLiteral("n.f32"));
    QString why;
    if (!QFileInfo::exists(python)) {
        why = QStringLiteral("no ") + python;
    } else if (writeBytes(vf, mesh.vertices.data(), mesh.vertices.size() * 4) &&
               writeBytes(ff, mesh.faces.data(), mesh.faces.size() * 4)) {
        QProcess p;
        p.start(python, {script, vf, ff, nf});
        if (p.waitForFinished(300000) && p.exitCode() == 0) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("ms: ([0-9.e+-]+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
            if (m.hasMatch()) {
                numpy = m.captured(1).toDouble();
                measured = true;
            }
        } else {
            why = QString::fromUtf8(p.readAllStandardError()).trimmed().left(200);
        }
    }
    if (measured) {
        QFile n(nf);
        double worst = 0;
        if (n.open(QIODevice::ReadOnly)) {
            const QByteArray b = n.readAll();
            const std::size_t count = std::min(std::size_t(b.size()) / 4, fast.normals.size());
            const float* theirs = reinterpret_cast<const float*>(b.constData());
            for (std::size_t i = 0; i < count; ++i) worst = std::max(worst, double(std::fabs(theirs[i] - fast.normals[i])));
        }
        std::printf("  numpy np.add.at (measured now): %10.2f ms  (largest difference from ours %.2g)\n", numpy, worst);
    } else {
        numpy = kRecordedNumpyMs;
        std::printf("  numpy np.add.at (RECORDED, not run: %s): %10.2f ms\n", qPrintable(why), numpy);
    }
    std::printf("  ratio numpy / ours:             %10.2fx\n", numpy / accumulate);
    return same ? 0 : 1;
}
