#pragma once
// The polar chart control "POLAR.POLARCtrl.1": graphs whose point index runs
// over the angle and whose value is the radius, on rings and spokes with angle
// and radius labels. The operator clicks or drags to put the cursor on an angle;
// the read-out shows the angle and every graph's value there with the graph's
// templates. Every dispatch call is kept in its journal for tests.
#include <StandinControl.h>
#include <PolarInterface.h>

#include <kuv/control.h>

class QImage;

namespace kuv::polar {

class KUV_API PolarCtrl : public StandinControl<PolarCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kMaxGraphs = 256;
    static constexpr int kMaxPoints = 500000;

    struct Graph {
        std::uint32_t color = 0xFF;
        std::vector<float> values;
        QString valueFormat = QStringLiteral("%.2f");
        QString angleFormat = QStringLiteral("%.1f°");
    };

    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- dispatch members ----
    float GetAngleStart() const { return m_angleStart; }
    void SetAngleStart(float v) { m_angleStart = v; repaint(); }
    float GetAngleSpan() const { return m_angleSpan; }
    void SetAngleSpan(float v) { m_angleSpan = v; repaint(); }
    std::int32_t GetPoints() const { return m_points; }
    void SetPoints(std::int32_t v);
    std::int32_t GetGrid() const { return m_grid; }
    void SetGrid(std::int32_t v) { m_grid = v; repaint(); }
    std::int32_t GetLabels() const { return m_labels; }
    void SetLabels(std::int32_t v) { m_labels = v; repaint(); }
    std::int32_t GetGraph() const { return m_selected; }
    void SetGraph(std::int32_t v) { m_selected = v; }
    std::uint32_t GetBackColor() const { return m_back; }
    void SetBackColor(std::uint32_t v) { m_back = v; repaint(); }
    float GetRadiusSpan() const { return m_radiusSpan; }
    void SetRadiusSpan(float v) { m_radiusSpan = v; repaint(); }
    float GetRadiusStart() const { return m_radiusStart; }
    void SetRadiusStart(float v) { m_radiusStart = v; repaint(); }
    std::uint32_t GetCursorColor() const { return m_cursorColor; }
    void SetCursorColor(std::uint32_t v) { m_cursorColor = v; repaint(); }
    std::uint32_t GetTextColor() const { return m_textColor; }
    void SetTextColor(std::uint32_t v) { m_textColor = v; repaint(); }
    std::uint32_t GetGridColor() const { return m_gridColor; }
    void SetGridColor(std::uint32_t v) { m_gridColor = v; repaint(); }
    float GetZeroAngle() const { return m_zeroAngle; }
    void SetZeroAngle(float v) { m_zeroAngle = v; repaint(); }
    std::int32_t GetDirection() const { return m_direction; }
    void SetDirection(std::int32_t v) { m_direction = v; repaint(); }
    std::int32_t GetGraphCount() const { return std::int32_t(m_graphs.size()); }
    void SetGraphCount(std::int32_t v);
    std::uint32_t GetGraphColor() const;
    void SetGraphColor(std::uint32_t v);
    std::int32_t SetValueFormat(const QString& text);
    std::int32_t SetAngleFormat(const QString& text);
    std::int32_t SetValues(const Variant& values);
    void CopyPicture();
    void CopyData();
    // One row per point: the angle, then a tab and each graph's value ("%f"; an
    // empty field past a graph's last value), each row ending in "\n".
    QString GetDataText() const;

    // ---- for tests and pictures ----
    const std::vector<Graph>& graphs() const { return m_graphs; }
    double angleOf(int point) const;
    int cursorPoint() const { return m_cursor; }
    // Puts the cursor on the point whose angle is nearest the direction of a client point.
    bool placeCursor(QPoint p);
    QStringList readoutLines() const;
    QImage render(int width, int height) const;

private:
    void paintFace(QPainter& p, const QRect& client) const;
    Graph* selected();

    float m_angleStart = 0, m_angleSpan = 360, m_radiusSpan = 1, m_radiusStart = 0, m_zeroAngle = 0;
    std::int32_t m_points = 1, m_grid = 1, m_labels = 1, m_selected = 0, m_direction = 0;
    std::uint32_t m_back = 0xFFFFFF, m_cursorColor = 0x008000, m_textColor = 0, m_gridColor = 0xC0C0C0;
    std::vector<Graph> m_graphs;
    int m_cursor = -1;
};

KUV_API void registerPolarControl();

} // namespace kuv::polar
