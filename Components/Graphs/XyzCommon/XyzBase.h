#pragma once
// What the XYZ oscilloscope and the XYZ plotter share over the Curveboard
// control (inner control 1001, operator view only): the seven colours, the
// coordinate system and grid by their texts, the X, Y and Z ranges with their
// paired limits, the settings read back from the plotter, its placement, and
// the completion of the result-file name.
#include <CurveboardInterface.h>
#include <KuvBasicOle.h>

#include <kuv/dispatch.h>

#include <QString>

namespace kuv {

class CKuvXyzBase : public CKuvBasicOle {
public:
    // The smallest gap between a range's start and end.
    static constexpr float kMinGap = 1e-6f;

    // ---- colours (read back from the plotter in the operator view) ----
    std::int32_t GetGridColor() { return GetColor(m_crGrid, curveboard::CB_GRIDCOLOR); }
    void SetGridColor(std::int32_t v) { SetColor(m_crGrid, v, curveboard::CB_GRIDCOLOR); }
    std::int32_t GetCursorColor() { return GetColor(m_crCursor, curveboard::CB_CURSORCOLOR); }
    void SetCursorColor(std::int32_t v) { SetColor(m_crCursor, v, curveboard::CB_CURSORCOLOR); }
    std::int32_t GetBackColor() { return GetColor(m_crBackColor, curveboard::CB_BACKCOLOR); }
    void SetBackColor(std::int32_t v) { SetColor(m_crBackColor, v, curveboard::CB_BACKCOLOR); }
    std::int32_t GetStartGraphColor() { return GetColor(m_crStartGraph, curveboard::CB_GRADSTART); }
    void SetStartGraphColor(std::int32_t v) { SetColor(m_crStartGraph, v, curveboard::CB_GRADSTART); }
    std::int32_t GetEndGraphColor() { return GetColor(m_crEndGraph, curveboard::CB_GRADEND); }
    void SetEndGraphColor(std::int32_t v) { SetColor(m_crEndGraph, v, curveboard::CB_GRADEND); }
    std::int32_t GetDigitsColor() { return GetColor(m_crDigits, curveboard::CB_DIGITSCOLOR); }
    void SetDigitsColor(std::int32_t v) { SetColor(m_crDigits, v, curveboard::CB_DIGITSCOLOR); }
    std::int32_t GetLegendColor() { return GetColor(m_crLegend, curveboard::CB_TITLECOLOR); }
    void SetLegendColor(std::int32_t v) { SetColor(m_crLegend, v, curveboard::CB_TITLECOLOR); }

    // ---- coordinate system and grid ----
    QString GetCoordinateSystem();
    void SetCoordinateSystem(const QString& text);
    QString GetCoordinateGrid();
    void SetCoordinateGrid(const QString& text);
    // "XT" ... "XYZ" as 1..10; any other text 1.
    static std::int32_t SystemOfText(const QString& text);
    static QString TextOfSystem(std::int32_t system);

    // ---- ranges ----
    float GetXstart() { return GetStart(m_fXstart, curveboard::CB_XSTART); }
    void SetXstart(float v) { SetStart(m_fXstart, m_bXstartSet, m_fXend, m_bXendSet, v, 0); }
    float GetXend() { return GetEnd(m_fXend, curveboard::CB_XSTART, curveboard::CB_XLENGTH); }
    void SetXend(float v) { SetEnd(m_fXend, m_bXendSet, m_fXstart, m_bXstartSet, v, 0); }
    float GetYstart() { return GetStart(m_fYstart, curveboard::CB_YSTART); }
    void SetYstart(float v) { SetStart(m_fYstart, m_bYstartSet, m_fYend, m_bYendSet, v, 1); }
    float GetYend() { return GetEnd(m_fYend, curveboard::CB_YSTART, curveboard::CB_YLENGTH); }
    void SetYend(float v) { SetEnd(m_fYend, m_bYendSet, m_fYstart, m_bYstartSet, v, 1); }
    float GetZstart() { return GetStart(m_fZstart, curveboard::CB_ZSTART); }
    void SetZstart(float v) { SetStart(m_fZstart, m_bZstartSet, m_fZend, m_bZendSet, v, 2); }
    float GetZend() { return GetEnd(m_fZend, curveboard::CB_ZSTART, curveboard::CB_ZLENGTH); }
    void SetZend(float v) { SetEnd(m_fZend, m_bZendSet, m_fZstart, m_bZstartSet, v, 2); }

    QString GetFileName() const { return m_sFileName; }
    void SetFileName(const QString& v) { m_sFileName = v; SetModifiedFlag(); }

    void OnSize(UINT type, int cx, int cy) override;
    LRESULT OnGetContacts(WPARAM w, LPARAM l) override;

protected:
    CKuvXyzBase();

    bool HasPlotter() const { return m_pInnerWnd && IsWindow(m_pInnerWnd->hwnd()); }
    bool Operating() const { return m_bOperateView == 1 && HasPlotter(); }
    template <class T>
    void Put(DISPID id, T value) {
        if (HasPlotter()) putProperty(m_pInnerWnd.get(), id, value);
    }
    Variant Read(DISPID id);
    template <class... A>
    Variant Call(DISPID id, A&&... args) {
        Variant result;
        if (HasPlotter()) callMethod(m_pInnerWnd.get(), id, &result, std::forward<A>(args)...);
        return result;
    }

    // Creates the plotter (disabled and shown) in the operator view.
    void CreatePlotter();
    void DestroyPlotter();
    // Sends the seven colours in the order both components use.
    void SendColors();
    // Sends the X, Y and Z starts, then their lengths.
    void SendRanges();
    // The settings the operator may have changed on the plotter (ranges, system, grid, colours).
    void ReadBackSettings();
    void TranslateGridTexts();
    // The hook of a coordinate-system change (the plotter shows its points again).
    virtual void OnCoordinateSystemChanged() {}
    // The colours, system and grid exchanged as longs under their persisted names.
    void ExchangeColorsSystemGrid(PropExchange& px);
    void ExchangeRanges(PropExchange& px);

    // The completed result-file name (GetFullResultFileName, a save dialog for an
    // empty name offering the writer's default), its folders made. Empty when
    // nothing may be written.
    QString ResultFilePath(const QString& defaultName);

    std::uint32_t m_crGrid = 0x20BFBF, m_crCursor = 0x800000, m_crBackColor = 0xF0FBFF, m_crDigits = 0xBE0000;
    std::uint32_t m_crStartGraph, m_crEndGraph = 0x101060, m_crLegend = 0x9400;
    std::int32_t m_nCoordSystem = 1, m_nGrid = 5;
    float m_fXstart = -100, m_fXend = 100, m_fYstart = -100, m_fYend = 100, m_fZstart = -100, m_fZend = 100;
    bool m_bXstartSet = false, m_bXendSet = false, m_bYstartSet = false, m_bYendSet = false;
    bool m_bZstartSet = false, m_bZendSet = false;
    QString m_sFileName;
    QString m_sGridTexts[4];

private:
    std::int32_t GetColor(std::uint32_t& member, DISPID id);
    void SetColor(std::uint32_t& member, std::int32_t v, DISPID id);
    float GetStart(float& member, DISPID startId);
    float GetEnd(float& member, DISPID startId, DISPID lengthId);
    void SetStart(float& start, bool& startSet, float& end, bool endSet, float v, int axis);
    void SetEnd(float& end, bool& endSet, float& start, bool startSet, float v, int axis);
    void SendAxis(int axis);
    void PlacePlotter();
};

} // namespace kuv
