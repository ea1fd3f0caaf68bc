#pragma once
// The XYZ plotter control "Curveboard.CurveboardCtrl.1": up to three arrays of
// points drawn against time (the point's index times the time step) or against
// each other, in ten coordinate systems, with a colour gradient along the curve,
// a grid, axis labels, a cursor the operator sets by clicking and a read-out line
// rendered from the host's templates. Every dispatch call is kept in its journal.
#include <StandinControl.h>
#include <CurveboardInterface.h>

#include <kuv/control.h>

#include <QImage>
#include <QString>

#include <vector>

namespace kuv::curveboard {

class KUV_API CurveboardCtrl : public StandinControl<CurveboardCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kMaxPoints = 500000;

    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The arrays as copied (empty when absent).
    const std::vector<float>& xs() const { return m_data[0]; }
    const std::vector<float>& ys() const { return m_data[1]; }
    const std::vector<float>& zs() const { return m_data[2]; }
    bool present(int axis) const { return m_present[axis]; }
    // The read-out line as shown.
    QString readout() const;
    int cursor() const;
    // The face at the window's size (or the given one).
    QImage render(QSize size = {}) const;
    // The points as text (what CopyData puts on the clipboard).
    QString dataText() const;

    // ---- dispatch members ----
    std::int32_t SetXFormat(const QString& f) { m_format[0] = f; repaint(); return 0; }
    std::int32_t SetYFormat(const QString& f) { m_format[1] = f; repaint(); return 0; }
    std::int32_t SetZFormat(const QString& f) { m_format[2] = f; repaint(); return 0; }
    std::int32_t SetTFormat(const QString& f) { m_format[3] = f; repaint(); return 0; }
    std::int32_t SetX(Address a) { return take(0, a); }
    std::int32_t SetY(Address a) { return take(1, a); }
    std::int32_t SetZ(Address a) { return take(2, a); }
    std::int32_t SetXYZ(Address x, Address y, Address z);
    std::int32_t Clear();
    void CopyPicture();
    void Autoscale();
    void CopyData();

    std::uint32_t m_back = 0xFFFFFF, m_gradStart = 0xC0C0C0, m_gradEnd = 0x800000, m_grid = 0x808080;
    std::uint32_t m_title = 0x008000, m_digits = 0x000000, m_cursorColor = 0x0000FF;
    float m_xLen = 200, m_xStart = -100, m_yLen = 200, m_yStart = -100, m_zLen = 200, m_zStart = -100;
    float m_tLen = 1, m_tStart = 0;
    float m_xMin = -1e6f, m_xMax = 1e6f, m_yMin = -1e6f, m_yMax = 1e6f, m_zMin = -1e6f, m_zMax = 1e6f;
    float m_tMin = 0, m_tMax = 1;
    std::int32_t m_points = 0, m_system = 1, m_gridKind = 3;
    bool m_marks = false, m_timeAxis = true, m_joined = false;
    float m_timeStep = 1, m_minSpan = 1e-6f;

private:
    // Start and length of axis 0 X, 1 Y, 2 Z, 3 T.
    double startOf(int axis) const;
    double lengthOf(int axis) const;
    std::int32_t take(int axis, Address a);
    int count() const;
    double timeOf(int i) const { return double(m_tMin) + double(i) * double(m_timeStep); }
    void draw(QPainter& p, QSize size) const;
    void pickCursor(QPoint p);

    std::vector<float> m_data[3];
    bool m_present[3] = {false, false, false};
    QString m_format[4];
    int m_cursor = -1;   // -1: the last point
};

// Registers the class under its CLSID and ProgID (also done when the library loads).
KUV_API void registerCurveboardControl();

} // namespace kuv::curveboard
