#pragma once
// The chart control "Tracefield.TracefieldCtrl.1": graphs of float arrays over
// a common X axis (point numbers, uniform X, explicit X values or date-times),
// with a grid, marked axes, units, a cursor with its read-outs and an optional
// filling. The data calls copy what they are given: TF_POINTS values from the
// address (the host's array must hold that many); values that are not numbers
// are gaps. The operator moves the cursor (click, arrows), zooms X (wheel) and
// shows everything again (double-click); a changed range fires event 1, every
// button release -607. It writes its data as a result file with the six header
// texts, saves its picture as BMP and copies picture or data to the clipboard.
// Every dispatch call is kept in its journal for tests.
#include <StandinControl.h>
#include <TracefieldInterface.h>

#include <kuv/control.h>
#include <kuv/dispatch_args.h>

#include <QImage>
#include <QString>

#include <array>
#include <vector>

class QPainter;

namespace kuv::tracefield {

class KUV_API TracefieldCtrl : public StandinControl<TracefieldCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    struct Graph {
        std::uint32_t color = 0x000000;
        bool shown = false;
        std::int32_t lineWidth = 1;
        QString format;
        std::vector<float> data;
        bool hasRange = false;   // lo and hi of data are known
        double lo = 0, hi = 0;
    };

    TracefieldCtrl();

    static const CLSID& classId();
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The journal holds at most kJournalLimit calls and starts again empty when
    // that many have come.
    static constexpr std::size_t kJournalLimit = std::size_t(1) << 18;

    // ---- what is shown ----
    const std::vector<Graph>& graphs() const { return m_graphs; }
    const std::vector<float>& xValues() const { return m_xValues; }
    const std::vector<double>& xTimes() const { return m_xTimes; }
    const std::array<QString, 6>& headers() const { return m_headers; }
    QString xFormat() const { return m_xFormat; }
    // X of point i in the current X mode.
    double xOfPoint(int i) const;
    // The point nearest to X (0 .. points - 1; 0 without points).
    int pointAtX(double x) const;
    // The face at a size (tests, screenshots).
    QImage render(int width, int height) const;
    // The plotting area within a face of that size.
    static QRect plotRect(int width, int height);
    // The cursor read-out lines as shown.
    QStringList readouts() const;

    // The operator gives a graph a colour (the stand-in's colour choice): event 2 follows.
    void chooseGraphColor(int graph, std::uint32_t color);

    // ---- properties ----
    std::uint32_t GetBackColor() const { return m_back; }
    void SetBackColor(std::uint32_t v) { m_back = v; repaint(); }
    std::uint32_t GetGraphColor() const;
    void SetGraphColor(std::uint32_t v);
    std::uint32_t GetGridColor() const { return m_grid; }
    void SetGridColor(std::uint32_t v) { m_grid = v; repaint(); }
    std::uint32_t GetCursorColor() const { return m_cursorColor; }
    void SetCursorColor(std::uint32_t v) { m_cursorColor = v; repaint(); }
    std::uint32_t GetTextColor() const { return m_text; }
    void SetTextColor(std::uint32_t v) { m_text = v; repaint(); }
    std::uint32_t GetMarkColor() const { return m_mark; }
    void SetMarkColor(std::uint32_t v) { m_mark = v; repaint(); }
    std::int32_t GetPoints() const { return m_points; }
    void SetPoints(std::int32_t v);
    std::int32_t GetGraphs() const { return std::int32_t(m_graphs.size()); }
    void SetGraphs(std::int32_t v);
    std::int32_t GetLineType() const { return m_lineType; }
    void SetLineType(std::int32_t v) { m_lineType = v; repaint(); }
    std::int32_t GetAltFill() const { return m_altFill; }
    void SetAltFill(std::int32_t v) { m_altFill = v; repaint(); }
    double GetXFirst() const { return m_xFirst; }
    void SetXFirst(double v) { m_xFirst = v; repaint(); }
    double GetXLast() const { return m_xLast; }
    void SetXLast(double v) { m_xLast = v; repaint(); }
    double GetXStart() const { return m_xStart; }
    void SetXStart(double v);
    double GetXLength() const { return m_xLength; }
    void SetXLength(double v);
    double GetYStart() const { return m_yStart; }
    void SetYStart(double v);
    double GetYLength() const { return m_yLength; }
    void SetYLength(double v);
    std::int32_t GetCursor() const { return m_cursor; }
    void SetCursor(std::int32_t v);
    std::int32_t GetSelected() const { return m_selected; }
    void SetSelected(std::int32_t v) { m_selected = v; }
    std::int32_t GetShown() const;
    void SetShown(std::int32_t v);
    std::int32_t GetXScale() const { return m_xScale; }
    void SetXScale(std::int32_t v) { m_xScale = v; repaint(); }
    std::int32_t GetYScale() const { return m_yScale; }
    void SetYScale(std::int32_t v) { m_yScale = v; repaint(); }
    std::int32_t GetFillType() const { return m_fillType; }
    void SetFillType(std::int32_t v) { m_fillType = v; repaint(); }
    std::int32_t GetLineWidth() const;
    void SetLineWidth(std::int32_t v);
    std::int32_t GetOption42() const { return m_option42; }
    void SetOption42(std::int32_t v) { m_option42 = v; }
    std::int32_t GetOption21() const { return m_option21; }
    void SetOption21(std::int32_t v) { m_option21 = v; }
    std::int32_t GetOption51() const { return m_option51; }
    void SetOption51(std::int32_t v) { m_option51 = v; }
    double GetDbReference() const { return m_dbReference; }
    void SetDbReference(double v) { m_dbReference = v; repaint(); }
    QString GetYUnit() const { return m_yUnit; }
    void SetYUnit(const QString& v) { m_yUnit = v; repaint(); }
    QString GetXUnit() const { return m_xUnit; }
    void SetXUnit(const QString& v) { m_xUnit = v; repaint(); }
    std::int32_t GetXMode() const { return m_xMode; }
    void SetXMode(std::int32_t v) { m_xMode = v; repaint(); }
    std::int32_t GetHeaderIndex() const { return m_headerIndex; }
    void SetHeaderIndex(std::int32_t v) { m_headerIndex = v; }
    QString GetHeaderText() const;
    void SetHeaderText(const QString& v);
    bool GetOption62() const { return m_option62; }
    void SetOption62(bool v) { m_option62 = v; }
    bool GetOption77() const { return m_option77; }
    void SetOption77(bool v) { m_option77 = v; }

    // ---- methods ----
    std::int16_t NoData();
    std::int32_t SetData(Address values);
    std::int32_t SetXFormat(const QString& format);
    std::int32_t SetYFormat(const QString& format);
    void SetXValues(Address values);
    void SetXTimes(Address dates);
    void CopyPicture();
    void CopyData();
    void AutoscaleY();
    std::int32_t WriteFile(const QString& fullName);
    std::int32_t SavePicture(const QString& name);

private:
    Graph* selectedGraph();
    const Graph* selectedGraph() const;
    void paintFace(QPainter& p, int width, int height) const;
    void drawGraph(QPainter& p, const QRect& plot, const Graph& g) const;
    double xToPixel(double x, const QRect& plot) const;
    double yToPixel(double y, const QRect& plot) const;
    QString xMarkText(double x, double step) const;
    QString dataText() const;
    void showAll();

    std::vector<Graph> m_graphs;
    std::vector<float> m_xValues;
    std::vector<double> m_xTimes;
    std::array<QString, 6> m_headers;
    QString m_xFormat, m_yUnit, m_xUnit;
    std::uint32_t m_back = 0xFFFFFF, m_grid = 0xC0C0C0, m_cursorColor = 0xFF0000, m_text = 0x5A5A5A, m_mark = 0xC02020;
    std::int32_t m_points = 0, m_lineType = 0, m_altFill = 0, m_cursor = 0, m_selected = 0;
    std::int32_t m_xScale = 0, m_yScale = 0, m_fillType = 0, m_option42 = 0, m_option51 = 0, m_xMode = 0;
    std::int32_t m_headerIndex = 0, m_option21 = 0;
    double m_xFirst = 0, m_xLast = 1, m_xStart = 0, m_xLength = 1, m_yStart = 0, m_yLength = 1, m_dbReference = 0.001;
    bool m_option62 = false, m_option77 = false;
    int m_wheelRest = 0;
};

// Registers the class under its CLSID and ProgID (also done when the library loads).
KUV_API void registerTracefieldControl();

} // namespace kuv::tracefield
