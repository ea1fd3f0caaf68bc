#pragma once
// The model view's geometry without OpenGL: the arcball (mouse drags turn
// the model), picking a sensor or light sphere under a window point by
// casting a ray, and the BMP picture file.
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace kuv {

class Arcball {
public:
    Arcball();
    // The sphere bounds for a client area of width x height pixels.
    void SetBounds(int width, int height);
    // A window point on the unit sphere.
    void Map(float x, float y, float out[3]) const;
    void Click(float x, float y);
    void Drag(float x, float y);
    // Sets the rotation (row by row) and the transform's 3 x 3 part to it times the current scale.
    void SetRotation(const float rotation[9]);

    const float* ThisRot() const { return m_thisRot; }      // row by row
    const float* LastRot() const { return m_lastRot; }
    // The 4 x 4 transform in OpenGL's column order.
    const float* Transform() const { return m_transform; }
    // The transform's current scale: sqrt(sum of the squares of its 3 x 3 part / 3).
    float Scale() const;
    float aw() const { return m_aw; }
    float ah() const { return m_ah; }

private:
    void ApplyThisRot();
    float m_aw, m_ah;
    float m_start[3] = {0, 0, 0};
    float m_thisRot[9], m_lastRot[9];
    float m_transform[16];
};

// A quaternion (x, y, z, w) as a rotation matrix, row by row (the identity for a zero quaternion).
void QuaternionMatrix(const float q[4], float m[9]);
// a x b of row-by-row 3 x 3 matrices.
void MultiplyRows(const float a[9], const float b[9], float out[9]);

// The camera of the view: at (0, 0, distance) looking at the origin, +y up,
// 45 degrees vertical field, near 0.1; the model turned by the arcball's transform.
struct PickCamera {
    int width = 400, height = 400;
    float distance = 50000;
    float farPlane = 200000;
    const float* transform = nullptr;   // column order, null for identity
};

struct PickSphere {
    float x = 0, y = 0, z = 0, radius = 0;
};

// The sphere first met by the ray through window point (x, y) (y down) whose
// surface lies between the near and far planes, within one pixel of the ray;
// -1 when none. Equal depths give the first in the list.
int PickNearestSphere(const PickCamera& camera, const std::vector<PickSphere>& spheres, float x, float y);

// A 24-bit bottom-up BMP of the picture (rows padded to 4 bytes, pixels blue,
// green, red). The file is replaced whole or not at all; false when it could not be written.
QByteArray BmpBytes(const QImage& picture);
bool WriteBmp(const QString& path, const QImage& picture, QString* error = nullptr);

} // namespace kuv
