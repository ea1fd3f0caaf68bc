/*
 * Turns mouse drags into a rotation matrix, finds the sphere under a pixel and packs a picture
 * into BMP bytes. In the Arcball, Click stores the start point and the rotation so far, and each
 * Drag computes the whole turn from those two, so a Click has to come before a series of drags.
 * Rotations are held as 3x3 rows, while the 4x4 transform is held by columns, the layout
 * PickNearestSphere also reads.
 */
#include "ModelView.h"

#include <kuv/savefile.h>


#include <algorithm>
#include <cmath>
#include <cstring>

namespace kuv {

namespace {
const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

Arcball::Arcball() {
    SetBounds(400, 400);
    std::memcpy(m_thisRot, kIdentity3, sizeof m_thisRot);
    std::memcpy(m_lastRot, kIdentity3, sizeof m_lastRot);
    for (int i = 0; i < 16; ++i) m_transform[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Scales pixels so that the window spans -1..1: a width of 401 gives 1/200, taking x = 0 to -1 and
// x = 400 to 1. Sizes of 1 or less would divide by zero or turn negative, so they get 1.
void Arcball::SetBounds(int width, int height) {
    m_aw = width > 1 ? 1.0f / ((float(width) - 1.0f) * 0.5f) : 1.0f;
    m_ah = height > 1 ? 1.0f / ((float(height) - 1.0f) * 0.5f) : 1.0f;
}

// Returns a unit vector either way: points inside the circle are lifted onto the sphere, points
// outside are pulled to its rim. In a 401 x 401 window the centre gives (0, 0, 1) and the top left
// corner (-0.707, 0.707, 0). Y is flipped because window rows count downwards.
void Arcball::Map(float x, float y, float out[3]) const {
    const float X = x * m_aw - 1.0f, Y = 1.0f - y * m_ah;
    const float L = X * X + Y * Y;
    if (L > 1.0f) {
        const float n = 1.0f / std::sqrt(L);
        out[0] = X * n;
        out[1] = Y * n;
        out[2] = 0;
    } else {
        out[0] = X;
        out[1] = Y;
        out[2] = std::sqrt(1.0f - L);
    }
}

void Arcball::Click(float x, float y) {
    Map(x, y, m_start);
    std::memcpy(m_lastRot, m_thisRot, sizeof m_lastRot);
}

// Dividing by the squared length means q need not be normalised. A zero quaternion gives s = 0 and
// so the identity, which Drag relies on.
void QuaternionMatrix(const float q[4], float m[9]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float n = x * x + y * y + z * z + w * w;
    const float s = n > 0 ? 2.0f / n : 0.0f;
    m[0] = 1 - s * (y * y + z * z);
    m[1] = s * (x * y - w * z);
    m[2] = s * (x * z + w * y);
    m[3] = s * (x * y + w * z);
    m[4] = 1 - s * (x * x + z * z);
    m[5] = s * (y * z - w * x);
    m[6] = s * (x * z - w * y);
    m[7] = s * (y * z + w * x);
    m[8] = 1 - s * (x * x + y * y);
}

void MultiplyRows(const float a[9], const float b[9], float out[9]) {
    // The product is built aside because out may be one of the inputs, as it is in Drag.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

// A rotation scaled by k has squares summing to 3k², so a scale of 2 gives sqrt(12 / 3) = 2.
float Arcball::Scale() const {
    float sum = 0;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) sum += m_transform[c * 4 + r] * m_transform[c * 4 + r];
    return std::sqrt(sum / 3.0f);
}

void Arcball::ApplyThisRot() {
    // Must be read before the loop overwrites the cells it is computed from. The loop turns rows
    // into columns and leaves the translation alone.
    const float scale = Scale();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_transform[c * 4 + r] = m_thisRot[r * 3 + c] * scale;
}

void Arcball::Drag(float x, float y) {
    float end[3];
    Map(x, y, end);
    const float* s = m_start;
    const float p[3] = {s[1] * end[2] - s[2] * end[1], s[2] * end[0] - s[0] * end[2], s[0] * end[1] - s[1] * end[0]};
    float q[4] = {0, 0, 0, 0};
    // With start and end nearly equal the cross product gives no usable axis; q stays zero and the
    // rotation returns to the one stored by Click. Otherwise cross and dot product form a
    // quaternion that turns by twice the arc, so a 90 degree arc turns the model by 180.
    if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) > 1e-5f) {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = s[0] * end[0] + s[1] * end[1] + s[2] * end[2];
    }
    QuaternionMatrix(q, m_thisRot);
    // The new turn goes on the left, so it acts after the stored rotation, about the view's axes
    // rather than the model's.
    MultiplyRows(m_thisRot, m_lastRot, m_thisRot);
    ApplyThisRot();
}

// Leaves m_lastRot as it is; the next Click takes the new rotation over as its base.
void Arcball::SetRotation(const float rotation[9]) {
    std::memcpy(m_thisRot, rotation, sizeof m_thisRot);
    ApplyThisRot();
}

// Casts a ray from the eye through the pixel, with a vertical field of 45 degrees, and returns the
// index of the nearest sphere hit, or -1.
int PickNearestSphere(const PickCamera& cam, const std::vector<PickSphere>& spheres, float x, float y) {
    if (cam.width < 1 || cam.height < 1) return -1;
    const double tanHalf = std::tan(22.5 * M_PI / 180.0);
    const double aspect = double(cam.width) / double(cam.height);
    const double nx = 2.0 * x / cam.width - 1.0, ny = 1.0 - 2.0 * y / cam.height;
    double d[3] = {nx * tanHalf * aspect, ny * tanHalf, -1.0};
    const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& v : d) v /= dl;
    // One pixel at unit depth: the pick region's half size.
    const double pixel = 2.0 * tanHalf / cam.height;
    const double nearPlane = 0.1, farPlane = cam.farPlane;
    int best = -1;
    double bestDepth = 0;
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        const PickSphere& s = spheres[i];
        double c[3] = {s.x, s.y, s.z};
        double r = s.radius;
        if (cam.transform) {
            const float* t = cam.transform;
            double e[3];
            for (int k = 0; k < 3; ++k) e[k] = t[k] * c[0] + t[4 + k] * c[1] + t[8 + k] * c[2] + t[12 + k];
            // The length of the first column stands for the scale of the radius, which holds for
            // uniform scaling.
            double sc = std::sqrt((double(t[0]) * t[0] + double(t[1]) * t[1] + double(t[2]) * t[2]));
            c[0] = e[0], c[1] = e[1], c[2] = e[2];
            r *= sc;
        }
        c[2] -= cam.distance;   // into eye space
        if (!(r > 0)) continue;
        const double along = c[0] * d[0] + c[1] * d[1] + c[2] * d[2];
        const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        // Squared distance from centre to ray by Pythagoras; rounding could make it slightly
        // negative, hence the max.
        const double dist2 = std::max(0.0, cc - along * along);
        // Widens the target by one pixel's size at the sphere's depth, so tiny distant spheres can
        // still be hit. At height 600 and depth 100 that is about 0.14 units.
        const double slack = pixel * std::max(-c[2], nearPlane);
        const double reach = r + slack;
        if (dist2 > reach * reach) continue;
        // The nearest depth of the sphere's part on the ray, and the farthest.
        const double half = std::sqrt(std::max(0.0, r * r - dist2));
        const double tIn = along - half, tOut = along + half;
        const double depthIn = tIn * -d[2], depthOut = tOut * -d[2];
        if (depthOut < nearPlane || depthIn > farPlane) continue;
        // When the sphere reaches in front of the near plane, its depth counts from that plane. On
        // equal depths the earlier sphere wins.
        const double depth = std::max(depthIn, nearPlane);
        if (best < 0 || depth < bestDepth) {
            best = int(i);
            bestDepth = depth;
        }
    }
    return best;
}

QByteArray BmpBytes(const QImage& picture) {
    const QImage img = picture.convertToFormat(QImage::Format_RGB888);
    const std::uint32_t w = std::uint32_t(img.width()), h = std::uint32_t(img.height());
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16.
    const std::uint32_t row = (w * 3 + 3) & ~3u;
    const std::uint32_t imageSize = row * h;
    QByteArray out;
    out.reserve(int(54 + imageSize));
    auto u16 = [&](std::uint16_t v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
    };
    out.append("BM", 2);
    u32(54 + imageSize);
    u16(0);
    u16(0);
    u32(54);
    u32(40);
    u32(w);
    u32(h);
    u16(1);
    u16(24);
    u32(0);
    u32(imageSize);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    QByteArray line(int(row), '\0');
    for (std::uint32_t y = 0; y < h; ++y) {
        // A positive height in the header means the bottom row comes first. Pixels are stored
        // blue, green, red, and the padding at the end of line keeps its zeros.
        const uchar* src = img.constScanLine(int(h - 1 - y));
        for (std::uint32_t x = 0; x < w; ++x) {
            line[int(x * 3)] = char(src[x * 3 + 2]);
            line[int(x * 3 + 1)] = char(src[x * 3 + 1]);
            line[int(x * 3 + 2)] = char(src[x * 3]);
        }
        out.append(line);
    }
    return out;
}

bool WriteBmp(const QString& path, const QImage& picture, QString* error) {
    if (picture.isNull()) {
        if (error) *error = QStringLiteral("no picture");
        return false;
    }
    const QByteArray bytes = BmpBytes(picture);
    QString why;
    if (!SaveFileBytes(path, bytes, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

} // namespace kuv
