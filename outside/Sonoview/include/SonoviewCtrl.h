#pragma once
// The time-frequency picture control "Sonoview.SonoviewCtrl.1": a waterfall of
// lines of values (the newest on top), coloured by value between the lower and
// the upper level, with X and Y axes, a cursor the operator places with the
// mouse or the arrow keys and a read-out of the cursor's X, Y and value. It saves
// and shows ".gru" pictures (GruFile.h). Every dispatch call is kept in its
// journal for tests.
#include <StandinControl.h>
#include <GruFile.h>
#include <SonoviewInterface.h>

#include <kuv/control.h>

#include <deque>

class QImage;

namespace kuv::sonoview {

class KUV_API SonoviewCtrl : public StandinControl<SonoviewCtrl> {
    KUV_DECLARE_DISPATCH()
public:
    static const CLSID& classId();

    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- dispatch members ----
    double GetXStart() const { return m_xStart; }
    void SetXStart(double v) { m_xStart = v; repaint(); }
    double GetXEnd() const { return m_xEnd; }
    void SetXEnd(double v) { m_xEnd = v; repaint(); }
    std::int32_t GetBlackWhite() const { return m_blackWhite; }
    void SetBlackWhite(std::int32_t v) { m_blackWhite = v; repaint(); }
    double GetLineInterval() const { return m_lineInterval; }
    void SetLineInterval(double v) { m_lineInterval = v; repaint(); }
    double GetXScaleStart() const { return m_xScaleStart; }
    void SetXScaleStart(double v) { m_xScaleStart = v; repaint(); }
    double GetXScaleSpan() const { return m_xScaleSpan; }
    void SetXScaleSpan(double v) { m_xScaleSpan = v; repaint(); }
    double GetYScaleStart() const { return m_yScaleStart; }
    void SetYScaleStart(double v) { m_yScaleStart = v; repaint(); }
    double GetYScaleSpan() const { return m_yScaleSpan; }
    void SetYScaleSpan(double v) { m_yScaleSpan = v; repaint(); }
    std::int32_t GetPoints() const { return m_points; }
    void SetPoints(std::int32_t v);
    std::int32_t AddLine(const Variant& values);
    std::int32_t GetLevelMode() const { return m_levelMode; }
    void SetLevelMode(std::int32_t v) { m_levelMode = v; }
    std::int32_t GetNonUniform() const { return m_nonUniform; }
    void SetNonUniform(std::int32_t v) { m_nonUniform = v; repaint(); }
    std::int32_t GetLines() const { return m_lines; }
    void SetLines(std::int32_t v);
    void SetReadout(const QString& text) { m_readout = text; repaint(); }
    void Clear();
    std::int32_t GetTextIndex() const { return m_textIndex; }
    void SetTextIndex(std::int32_t v) { m_textIndex = v; }
    QString GetText() const;
    void SetText(const QString& text);
    std::int32_t Save(const QString& path);
    std::int32_t ApplyLevels();
    std::int32_t GetCursorColumn() const { return m_cursorCol; }
    std::int32_t GetCursorRow() const { return m_cursorRow; }
    void SetXValues(const Variant& values);
    float GetLowLevel() const { return m_low; }
    void SetLowLevel(float v) { m_low = v; repaint(); }
    float GetHighLevel() const { return m_high; }
    void SetHighLevel(float v) { m_high = v; repaint(); }
    std::int32_t LoadPicture(const Variant& values, std::int32_t points, std::int32_t lines);
    std::int32_t GetAllowPicture() const { return m_allowPicture; }
    void SetAllowPicture(std::int32_t v);
    QString GetPictureFile() const { return m_pictureFile; }
    void SetPictureFile(const QString& path);
    void CopyPicture();
    Variant LineValues(std::int32_t line, std::int32_t count);
    bool GetDateTime() const { return m_dateTime; }
    void SetDateTime(bool v) { m_dateTime = v; repaint(); }
    void StampLine(double seconds);

    // ---- for tests and pictures ----
    // Lines kept at most: the lines asked for within the file bounds.
    std::size_t capacity() const;
    std::size_t lineCount() const { return m_picture.size(); }
    const GruLine* line(std::size_t row) const { return row < m_picture.size() ? &m_picture[row] : nullptr; }
    const std::vector<float>& xValues() const { return m_xValues; }
    // The read-out as shown.
    QString readoutText() const;
    // The reason the last save or picture file failed (empty after a success).
    const QString& lastError() const { return m_lastError; }
    // Moves the cursor to the column and line under a client point (false outside the picture).
    bool placeCursor(QPoint p);
    QRect plotRect() const;
    QImage render(int width, int height) const;

private:
    void paintFace(QPainter& p, const QRect& client) const;
    void trim();
    void loadPictureFile();
    double columnX(double c) const;       // the X value at the left edge of column c (c may be points)
    double xShownStart() const;
    double xShownSpan() const;
    double yShownStart() const;
    double yShownSpan() const;
    double cellValue(int row, int col) const;

    double m_xStart = 0, m_xEnd = 1, m_lineInterval = 1;
    double m_xScaleStart = 0, m_xScaleSpan = 1, m_yScaleStart = 0, m_yScaleSpan = 10;
    std::int32_t m_blackWhite = 0, m_points = 1, m_levelMode = 0, m_nonUniform = 0, m_lines = 10;
    std::int32_t m_textIndex = 0, m_allowPicture = 0;
    std::int32_t m_cursorCol = 0, m_cursorRow = 0;
    float m_low = 0, m_high = 1;
    bool m_dateTime = false;
    QString m_readout, m_pictureFile, m_lastError;
    QStringList m_texts;
    std::vector<float> m_xValues;
    std::deque<GruLine> m_picture;   // newest first
};

KUV_API void registerSonoviewControl();

} // namespace kuv::sonoview
