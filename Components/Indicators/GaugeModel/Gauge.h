#pragma once
// The dial gauge model: a rim, a scale face, a pointer and a glass highlight,
// each rendered once into a picture of its own and copied at every paint.
// Plain C++ and QPainter; it knows nothing of components or windows.
//
// Angles of the scale are degrees: 0 points from the centre to the left,
// positive angles turn clockwise on the screen. Colours are 0xAARRGGBB.
#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

namespace kuv::gauge {

using Picture = std::shared_ptr<QImage>;

// Bounds of the arithmetic (values from outside are kept within them).
constexpr std::int32_t kMaxBigMarks = 1000;       // the step grows tenfold until the scale fits
constexpr std::int32_t kMaxLittleMarks = 20000;   // little marks of one face at most
constexpr std::int32_t kMaxPictureSide = 4096;    // a larger part is not drawn

// The step between two big marks, the first numbered value and the number of big marks.
struct Scale {
    float step = 1.0f;
    float first = 0.0f;
    std::int32_t count = 1;
};
// The scale rule for a value range (from <= to). A range whose upper end is not
// above 0 takes its decade from the larger magnitude of the two ends.
Scale ScaleOf(float valueFrom, float valueTo);

class CircleObject {
public:
    virtual ~CircleObject() = default;
    // Renders the part's picture(s); the painter only serves as the reference target.
    virtual void Render(QPainter* reference) { (void)reference; }
    virtual void DropPicture() { picture.reset(); }
    // Stores v into a field of this part; a different value drops the part's picture.
    template <class T>
    bool Assign(T& field, const T& v) {
        if (field == v) return false;
        field = v;
        DropPicture();
        return true;
    }

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t size = 201;
    std::uint32_t borderColor = 0xFF003366;
    std::uint32_t color = 0;
    bool border = false;
    Picture picture;
    std::int32_t pictureSide = 203;
};

class BackCircle : public CircleObject {
public:
    BackCircle() { color = 0xFFB9B9B9; }
    void Render(QPainter* reference) override;
    void SetStyle(std::int32_t s) { Assign(style, s); }

    std::uint32_t innerColor = 0xFFE6E6E6;
    std::int32_t innerOffset = 4;
    std::int32_t innerDiameter = 193;
    std::int32_t style = 1;
};

class Dial : public CircleObject {
public:
    Dial();
    void Render(QPainter* reference) override;
    void SetStyle(std::int32_t s) { Assign(style, s); }
    // The angle of a value on the scale of the last render (the pointer formula).
    float AngleOfValue(float v) const;

    std::int32_t bigLength = 10;
    std::int32_t littleLength = 5;
    std::int32_t bigWidth = 2;
    std::int32_t littleWidth = 1;
    std::int32_t underlineWidth = 1;
    std::int32_t angleFrom = -40;
    std::int32_t angleTo = 220;
    float valueFrom = 0.0f;
    float valueTo = 260.0f;
    std::int32_t multiplier = 1000;
    bool underlineVisible = false;
    bool digitsVisible = true;
    std::int32_t zoneType = 1;       // 0 none, 1 gradient, 2 sharp borders, 3 red only, 4 on the marks, 5 marks red only
    std::int32_t zoneLineWidth = 10;
    float redZone = 78.0f;           // degrees, ending at angle to
    float yellowZone = 65.0f;        // degrees, ending where the red one begins
    float greenZone = 116.99999f;    // degrees, ending where the yellow one begins
    std::int32_t digitsAbove = 1;    // 1 numbers between rim and marks, 0 inside the marks
    std::int32_t littlePerDivision = 10;
    std::uint32_t bigColor = 0xFF003366;
    std::uint32_t littleColor = 0xFF003366;
    std::uint32_t digitsColor = 0xFF000000;
    std::uint32_t limitColor = 0xFF003366;
    std::uint32_t underlineColor = 0xFFFAFA0A;
    std::uint32_t zoneCentreColor = 0xFFA5A5A5;
    std::int32_t fontSize = 10;      // points
    std::int32_t fontStyle = 1;      // 0 regular, 1 bold, 2 italic, 3 bold italic, 4 underline, 8 strikeout
    QString fontFamily = QStringLiteral("Agency FB");
    static constexpr const char* kNumberFormat = "%.0f";   // the scale numbers and the sample number
    std::int32_t style = 1;          // 1 volumetric, 0 flat
    std::int32_t bigCount = 1;       // computed at each render
    float step = 1.0f;               // computed at each render

    // What the last render laid out (for tests and the pointer).
    struct Band {
        float sampleWidth = 0, sampleHeight = 0;  // W, H of the sample number
        std::int32_t pad = 0;
        std::int32_t T = 0;
    } band;
    std::int32_t littleDrawn = 0;    // little marks of the last render
    std::int32_t numbersDrawn = 0;   // numbers of the last render
    bool limitFromDrawn = false;

private:
    void Normalise();
};

class Needle : public CircleObject {
public:
    Needle();
    void Render(QPainter* reference) override;
    // Releases the body and hub pictures (the pointer keeps no picture of its own).
    void DropImages();
    // The body outline for the current fields, pointing to angle 0.
    QVector<QPoint> OutlinePoints() const;
    // The half-width of the body at the hub (the width divisor kept at 1 or more).
    std::int32_t HalfWidth() const;

    std::int32_t length = 74;
    std::int32_t widthDivisor = 6;
    std::int32_t tipHalfWidth = 1;
    std::int32_t style = 1;          // 0..6 "Style_1".."Style_7"
    std::int32_t hub = 34;
    std::optional<float> angle;
    std::uint32_t needleColor = 0xFFFA000A;
    QVector<QPoint> outline;
    // The two pictures hold only the part of the pointer's square that they cover,
    // with its place in that square.
    Picture body;
    Picture hubPicture;
    QPoint bodyOrigin, hubOrigin;

private:
    void RenderBody();
    void RenderHub();
};

class Gauge {
public:
    Gauge();
    ~Gauge();
    Gauge(const Gauge&) = delete;
    Gauge& operator=(const Gauge&) = delete;

    void Layout(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    void Draw(QPainter& g);
    void SetBackColor(std::uint32_t argb) { backColor = std::make_shared<std::uint32_t>(argb); }
    void SetZoneDialType(std::int32_t v) { face->Assign(face->zoneType, v); }
    void SetDigitsPos(std::int32_t v) { face->Assign(face->digitsAbove, v); }
    void SetFontStyle(std::int32_t v) { face->Assign(face->fontStyle, v); }
    void SetNeedleStyle(std::int32_t v);
    // Drops every picture (the next draw renders all parts again).
    void DropAllPictures();
    // The side of the square the instrument is drawn in: the rim's diameter.
    std::int32_t Side() const { return rim->size; }
    // The pointer angle for the current value and scale.
    float PointerAngle() const;

    std::shared_ptr<BackCircle> rim;
    std::shared_ptr<Dial> face;
    std::shared_ptr<Needle> pointer;
    Picture glass;
    std::int32_t layoutLeft = 0, layoutTop = 0, layoutWidth = 0, layoutHeight = 0;
    float value = 0.0f;
    std::int32_t style = 1;
    std::shared_ptr<std::uint32_t> backColor;
    std::uint32_t fallbackColor = 0xFFF0F0F0;

    // Pointer renders so far (tests and benchmarks see that a same-angle value costs none).
    std::uint64_t pointerRenders = 0;

private:
    void RenderGlass();
    void DropGlass() {
        glass.reset();
        m_glassView.reset();
    }
    // The glass as it is drawn (turned for the volumetric face), made once per glass picture and face style.
    Picture m_glassView;
    std::int32_t m_glassViewStyle = -1;
};

} // namespace kuv::gauge
