/*
 * Keeps a round knob's settings, turns mouse drags into changes of its dial and paints it. A press
 * inside m_hit starts a drag and confines the pointer; each move then goes through m_dial.Turn to
 * OnTurn until EndDrag frees the pointer. Painting computes the geometry first, then lays down the
 * body from a cached image, the cursor at the dial's angle and the ruler. Mouse and painting share
 * m_hit and m_nSize, so both refresh them through UpdateGeometry before use. m_traits decides
 * where kinds of knob differ: their forms, fallbacks, drag endings and drawing details.
 */
#include "KnobBase.h"

#include <DrawingHelpers.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace kuv {

namespace {

QPainterPath EllipsePath(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

// A linear gradient over r from c1 at the top left to c2 at the bottom right.
QBrush DiagonalGradient(const QRectF& r, const QColor& c1, const QColor& c2) {
    QPointF from, to;
    GradientLine(r, 45, &from, &to);
    QLinearGradient g(from, to);
    g.setColorAt(0, c1);
    g.setColorAt(1, c2);
    return QBrush(g);
}

} // namespace

CKuvKnobBase::CKuvKnobBase(const KnobTraits& traits) : m_nForm(traits.formCode), m_traits(traits) {
    // The form texts go in first, so index i in m_texts belongs to m_traits.forms[i];
    // GetSelectorForm and SetSelectorForm rely on that. The shared texts follow in a fixed order.
    for (const KnobTraits::Form& f : traits.forms) m_texts << f.text;
    m_texts << QStringLiteral("Треугольник") << QStringLiteral("Окружность") << QStringLiteral("С заливкой")
            << QStringLiteral("Градиент") << QStringLiteral("Нет") << QStringLiteral("Темная")
            << QStringLiteral("Светлая") << QStringLiteral("Одной длины") << QStringLiteral("Разной длины");
}

// Replaces the texts in place, so from then on the text properties both return the translated
// words and compare against them.
void CKuvKnobBase::TranslateTexts() {
    for (QString& t : m_texts) t = Translate(t);
}

void CKuvKnobBase::OnClose() {
    // Set before the drag ends, so that a button press arriving during or after closing starts no
    // new one.
    m_bClosed = true;
    EndDrag();
    CKuvDrawnControl::OnClose();
}

// ---- properties -----------------------------------------------------------------------------------------------------

void CKuvKnobBase::SetGradientBackColor(std::int32_t v) {
    // The shades are derived from the body colour and must be renewed with it, before the repaint
    // that uses them. The same colour again only sets the modified flag.
    if (m_crBody != std::uint32_t(v)) {
        m_crBody = std::uint32_t(v);
        knob::BodyShades(m_crBody, m_argbShades);
        Repaint();
    }
    SetModifiedFlag();
}

const KnobTraits::Form* CKuvKnobBase::FormOf(int code) const {
    for (const KnobTraits::Form& f : m_traits.forms)
        if (f.code == code) return &f;
    return nullptr;
}

// An unknown code takes the body of formForUnknownCode; if that code is not in the list either,
// the knob is a sphere.
KnobBody CKuvKnobBase::BodyOf(int code) const {
    const KnobTraits::Form* f = FormOf(code);
    if (!f) f = FormOf(m_traits.formForUnknownCode);
    return f ? f->body : KnobBody::Sphere;
}

QString CKuvKnobBase::GetSelectorForm() {
    for (std::size_t i = 0; i < m_traits.forms.size(); ++i)
        if (m_traits.forms[i].code == m_nForm) return m_texts[int(i)];
    // A code outside the list is replaced for good, so this getter can change the stored form. The
    // result is empty only when the replacement is not listed either.
    m_nForm = m_traits.formForUnknownCode;
    for (std::size_t i = 0; i < m_traits.forms.size(); ++i)
        if (m_traits.forms[i].code == m_nForm) return m_texts[int(i)];
    return QString();
}

void CKuvKnobBase::SetSelectorForm(const QString& v) {
    // A text that matches no form selects formForOtherText, a fallback separate from the one for
    // unknown codes.
    int code = m_traits.formForOtherText;
    for (std::size_t i = 0; i < m_traits.forms.size(); ++i) {
        if (v == m_texts[int(i)]) {
            code = m_traits.forms[i].code;
            break;
        }
    }
    SetStore(m_nForm, code);
}

QString CKuvKnobBase::GetCursorForm() {
    // An unknown stored code becomes the circle here, in the member as well as in the answer.
    if (m_nCursorForm != CursorTriangle && m_nCursorForm != CursorCircle) m_nCursorForm = CursorCircle;
    return m_nCursorForm == CursorTriangle ? Text(TriangleText) : Text(CircleText);
}

void CKuvKnobBase::SetCursorForm(const QString& v) {
    SetStore(m_nCursorForm, v == Text(TriangleText) ? int(CursorTriangle) : int(CursorCircle));
}

QString CKuvKnobBase::GetCursorStyle() const {
    return m_nCursorStyle == StyleFilled ? Text(FilledText) : Text(GradientText);
}

void CKuvKnobBase::SetCursorStyle(const QString& v) {
    SetStore(m_nCursorStyle, v == Text(FilledText) ? int(StyleFilled) : int(StyleGradient));
}

// The order of the tests matters when the background is itself black or white. With a black
// background and shade 0, shadeDarkFirst answers dark, otherwise none; with both white, it answers
// light, otherwise none. A shade that matches nothing is overwritten with 0 and reads as dark.
QString CKuvKnobBase::GetShade() {
    if (m_traits.shadeDarkFirst && m_crShade == 0) return Text(DarkText);
    if (!m_traits.shadeDarkFirst && m_crShade == m_crBack) return Text(NoneText);
    if (m_crShade == 0xFFFFFF) return Text(LightText);
    if (m_traits.shadeDarkFirst && m_crShade == m_crBack) return Text(NoneText);
    m_crShade = 0;
    return Text(DarkText);
}

// "None" has no code of its own: it is stored as a copy of the present background colour, which
// makes the halo blend into it.
void CKuvKnobBase::SetShade(const QString& v) {
    SetStore(m_crShade, v == Text(NoneText)    ? m_crBack
                        : v == Text(LightText) ? std::uint32_t(0xFFFFFF)
                                               : std::uint32_t(0));
}

QString CKuvKnobBase::GetLinearStyle() {
    if (m_nRulerStyle != RulerEqual && m_nRulerStyle != RulerMixed) m_nRulerStyle = RulerMixed;
    return m_nRulerStyle == RulerEqual ? Text(EqualText) : Text(MixedText);
}

void CKuvKnobBase::SetLinearStyle(const QString& v) {
    SetStore(m_nRulerStyle, v == Text(EqualText) ? int(RulerEqual) : int(RulerMixed));
}

void CKuvKnobBase::SetValueOnLap(float v) {
    if (knob::RelDifferent(v, m_fValueOnLap)) m_fValueOnLap = v;
    SetModifiedFlag();
}

void CKuvKnobBase::SetStepMove(bool v) {
    if (m_bStepMove != v) {
        m_bStepMove = v;
        // Switching the mode starts the accumulator again from the current value, so nothing
        // gathered before the switch carries over.
        m_fAccumulator = m_fValue;
    }
    SetModifiedFlag();
}

void CKuvKnobBase::SetValueInStep(float v) {
    // A step is at most an eighth of the value on a lap: with 100 on a lap, a step of 20 is stored
    // as 12.5.
    if (knob::RelDifferent(v, m_fStep)) m_fStep = std::min(v, m_fValueOnLap * 0.125f);
    SetModifiedFlag();
}

// ---- mouse ----------------------------------------------------------------------------------------------------------

LRESULT CKuvKnobBase::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_LBUTTONDOWN: {
        // The hit box follows the dial's angle and the window's size, either of which may have
        // changed since the last paint, so it is computed afresh before the test.
        UpdateGeometryFromWindow();
        if (!m_bClosed && m_hit.contains(GET_X_LPARAM(l), GET_Y_LPARAM(l))) {
            m_bDragging = true;
            ConfinePointer();
        }
        break;
    }
    case WM_LBUTTONUP:
        EndDrag();
        break;
    case WM_MOUSELEAVE:
        if (m_traits.leaveEndsDrag) EndDrag();
        break;
    // The message also comes from the ReleaseCapture in FreePointer; m_bFreeing keeps that one
    // from ending the drag a second time. With leaveEndsDrag, losing the capture or the focus does
    // not end a drag; leaving the window does.
    case WM_CAPTURECHANGED:
        // Another window took the mouse: the drag cannot go on.
        if (!m_traits.leaveEndsDrag && !m_bFreeing && HWND(l) != hwnd()) EndDrag();
        break;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
        if (!m_traits.leaveEndsDrag) EndDrag();
        break;
    case WM_MOUSEMOVE:
        if (m_bDragging) {
            // The two centres differ for an odd size: with m_nSize 101 the first lies 50.5 pixels
            // past the margin, the second 50.
            const float c = m_traits.halfPixelCentre ? float(kMargin * 2 + m_nSize) * 0.5f
                                                     : float(kMargin + m_nSize / 2);
            float f = 0;
            if (m_dial.Turn(c, float(GET_X_LPARAM(l)), float(GET_Y_LPARAM(l)), &f)) OnTurn(f);   // not the centre
        }
        break;
    default:
        break;
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

// May be called with no drag under way: the pointer is then released only if this control still
// holds it.
void CKuvKnobBase::EndDrag() {
    m_bDragging = false;
    FreePointer();
}

// GetWindowRect gives screen coordinates, which ClipCursor expects. If the rectangle cannot be
// had, the drag goes on without clip or capture.
void CKuvKnobBase::ConfinePointer() {
    QRect r;
    if (!hwnd() || !GetWindowRect(hwnd(), &r)) return;
    ClipCursor(&r);
    m_bConfined = true;
    SetCapture(hwnd());
}

// ReleaseCapture sends WM_CAPTURECHANGED before it returns, which can lead back here, so
// m_bFreeing stops the nested call. The clip is shared by the whole desktop and is lifted only if
// this control has set it.
void CKuvKnobBase::FreePointer() {
    if (m_bFreeing) return;
    m_bFreeing = true;
    if (m_bConfined) {
        ClipCursor(nullptr);
        m_bConfined = false;
    }
    if (hwnd() && GetCapture() == hwnd()) ReleaseCapture();
    m_bFreeing = false;
}

// ---- the face -------------------------------------------------------------------------------------------------------

QColor CKuvKnobBase::Shade(int i) const { return Argb(m_argbShades[i]); }

bool CKuvKnobBase::UpdateGeometryFromWindow() {
    QRect r;
    if (!hwnd() || !GetClientRect(hwnd(), &r) || r.isEmpty()) return false;
    UpdateGeometry(r.width(), r.height());
    return true;
}

// Sizes come from the largest square inside the margins, in whole pixels. For d = 114 a gradient
// circle is 100 / 6 = 16 wide, other cursors 10, and the triangle size is 11.
void CKuvKnobBase::UpdateGeometry(int w, int h) {
    const int d = std::min(w, h) - 2 * kMargin;
    m_nSize = d;
    m_nCursorSize = m_nCursorForm == CursorCircle && m_nCursorStyle == StyleGradient ? (d - 14) / 6 : (d - 14) / 10;
    m_nTriangleSize = (d - 14) / 9;
    const int cs = m_nCursorSize;
    const float a = m_dial.angle;
    QPoint centre;
    if (m_nCursorForm == CursorTriangle) {
        const float r = float(d - 20) / 2.0f - float(cs) / 2.0f;
        const float c = float(kMargin) + float(d) / 2.0f;
        // Moves the box inwards from the triangle's reference radius, so that it sits over the
        // drawn shape rather than at its tip.
        const float rr = r - float(m_nTriangleSize / 2);
        centre = QPoint(int(c + rr * std::cos(a)), int(c + rr * std::sin(a)));
    } else {
        // For d = 114 and a 16 pixel cursor the radius is 47 - 8 = 39. At angle 0 the centre is
        // then 57 + 39 = 96 pixels past the margin, and the box begins at 88.
        const int r = (d - 20) / 2 - cs / 2;
        const int c = kMargin + d / 2;
        centre = QPoint(int(float(c) + float(r) * std::cos(a)), int(float(c) + float(r) * std::sin(a)));
    }
    m_hit = QRect(centre.x() - cs / 2, centre.y() - cs / 2, cs, cs);
}

void CKuvKnobBase::DrawControl(QPainter& p, const QRect& rect) {
    // QRect::right() and bottom() name the last pixel inside, so one is added to get the outer
    // edges.
    const int R = rect.right() + 1, B = rect.bottom() + 1;
    UpdateGeometry(R - rect.left(), B - rect.top());
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawKnob(p, R, B);
    if (m_nSize > 0) DrawCursor(p);
    if (m_bRulerVisible && m_nSize > 0) DrawRuler(p);
}

// The body is painted into an image and reused while the key stays equal. The dial's angle is not
// in the key because cursor and ruler are drawn over the image afterwards, so turning the knob
// does not repaint the body. Whatever else comes to affect the body must join the key, or an old
// image stays on show.
void CKuvKnobBase::DrawKnob(QPainter& target, int R, int B) {
    const KnobKey key{R, B, m_nForm, FaceBackground(), m_crBody, m_crShade};
    if (key == m_knobKey && !m_knob.isNull()) {
        target.drawImage(QPoint(0, 0), m_knob);
        return;
    }
    m_knobKey = key;
    m_knob = QImage(R, B, QImage::Format_ARGB32_Premultiplied);
    // The key is already stored, but the null test above makes the next paint try again after a
    // failed allocation.
    if (m_knob.isNull()) return;
    m_knob.fill(Qt::transparent);
    QPainter p(&m_knob);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QColor back = ColorFromRef(key.back);
    p.setPen(QPen(back, 1));
    p.setBrush(back);
    p.drawRect(QRect(0, 0, R, B));

    const int d = m_nSize;
    if (d > 0) {
        const qreal l = kMargin, t = kMargin;
        const QColor body = ColorFromRef(m_crBody);
        QColor clear = body;
        clear.setAlpha(0);
        const QPointF centre(l + d / 2, t + d / 2);
        const QRectF knobRect(l, t, d, d);

        // A halo fading outwards from the shade colour.
        const QPainterPath halo = EllipsePath(QRectF(0, 0, d + 2 * t, d + 2 * t));
        p.fillPath(halo, PathGradientBrush(halo, centre, ColorFromRef(m_crShade), clear, 0, 0));

        switch (BodyOf(m_nForm)) {
        case KnobBody::Cylinder: {
            // The layers go from the bottom up: the full disc, a gloss centred towards the top
            // left, then a cap 5 pixels in from the edge with its shaded top 7 pixels in. The
            // outline comes last, as the fills would cover it.
            p.setPen(QPen(body, 1));
            p.setBrush(body);
            p.drawEllipse(knobRect);
            const QPainterPath gloss = EllipsePath(QRectF(l + 1, t + 1, d - 8, d - 8));
            const QPointF glossCentre(l + d / 4, t + d / 4);
            for (qreal focus : {0.0, 0.5})
                p.fillPath(gloss, PathGradientBrush(gloss, glossCentre, Argb(0xE6FFFFFF), clear, focus, focus));
            p.setPen(QPen(Shade(1), 1));
            p.setBrush(Shade(0));
            p.drawEllipse(QRectF(l + 5, t + 5, d - 10, d - 10));
            const QPainterPath top = EllipsePath(QRectF(l + 7, t + 7, d - 14, d - 14));
            for (qreal focus : {0.0, 0.6})
                p.fillPath(top, PathGradientBrush(top, centre, Shade(2), Shade(0), focus, focus));
            p.setPen(QPen(Shade(0), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(top);
            break;
        }
        case KnobBody::Sphere: {
            p.setPen(QPen(body, 1));
            p.setBrush(body);
            p.drawEllipse(knobRect);
            const QPainterPath sphere = EllipsePath(knobRect);
            p.fillPath(sphere, PathGradientBrush(sphere, centre, Argb(0xFFFFFFFF), clear, 0, 0));
            break;
        }
        case KnobBody::GradientCircle: {
            const QBrush g = DiagonalGradient(knobRect, Argb(0xFFFFFFFF), body);
            p.setPen(QPen(g, 1));
            p.setBrush(g);
            p.drawEllipse(knobRect);
            break;
        }
        }
    }
    // The painter must let go of the image before the image is drawn elsewhere.
    p.end();
    target.drawImage(QPoint(0, 0), m_knob);
}

void CKuvKnobBase::DrawCursor(QPainter& p) {
    const int d = m_nSize, cs = m_nCursorSize, ts = m_nTriangleSize;
    const float a = m_dial.angle;
    const bool filled = m_nCursorStyle == StyleFilled;
    if (m_nCursorForm == CursorTriangle) {
        // Radius and centre repeat the triangle branch of UpdateGeometry; change both together, or
        // the hit box drifts off the drawn cursor. For d = 114 the tip lies 42 + 5 = 47 pixels
        // from the centre and the base corners 42 - 11 = 31.
        const float r = float(d - 20) / 2.0f - float(cs) / 2.0f;
        const float c = float(kMargin) + float(d) / 2.0f;
        const float spread = filled ? m_traits.filledTriangleSpread : 0.1f;
        auto at = [&](float angle, float radius) {
            return QPointF(int(c + radius * std::cos(angle)), int(c + radius * std::sin(angle)));
        };
        QPolygonF tri;
        tri << at(a - spread, r - float(ts)) << at(a, r + float(ts / 2)) << at(a + spread, r - float(ts));
        p.setPen(QPen(Shade(1), 1));
        p.setBrush(filled ? ColorFromRef(m_crCursor) : Shade(2));
        p.drawPolygon(tri);
        return;
    }
    // The circle is drawn exactly in the hit box, so what is seen is what can be grabbed.
    const QRectF circle(m_hit.left(), m_hit.top(), cs, cs);
    if (filled) {
        p.setPen(QPen(Shade(1), 2));
        p.setBrush(ColorFromRef(m_crCursor));
    } else {
        p.setPen(Qt::NoPen);
        if (m_traits.blendedRoundCursor && BodyOf(m_nForm) != KnobBody::Sphere)
            p.setBrush(DiagonalGradient(circle, ColorFromRef(m_crBody), Argb(0xFFFFFFFF)));
        else
            p.setBrush(Shade(1));
    }
    p.drawEllipse(circle);
}

void CKuvKnobBase::DrawRuler(QPainter& p) {
    // The cosines and sines of the tick directions k * 0.3925.
    static const auto table = [] {
        // The step is close to an eighth of pi, so 16 steps make almost a full turn and the last
        // entry nearly coincides with the first.
        std::array<std::pair<float, float>, 17> t{};
        for (int k = 0; k < 17; ++k) t[std::size_t(k)] = {std::cos(float(k) * 0.3925f), std::sin(float(k) * 0.3925f)};
        return t;
    }();
    const int d = m_nSize;
    const float c = float(kMargin + d / 2);
    const float inner = float(d / 2 + 3);
    // Keeps the loop inside the table whatever number of ticks the traits ask for.
    const int ticks = std::clamp(m_traits.rulerTicks, 0, int(table.size()));
    p.setPen(QPen(ColorFromRef(m_crRuler), 1));
    for (int k = 0; k < ticks; ++k) {
        // In the mixed style every fourth tick is longest, the other even ones are 4 pixels
        // shorter and the odd ones 8. The length depends on the margin alone, since inner and
        // outer both grow with d / 2.
        float outer = c - 5;
        if (m_nRulerStyle != RulerEqual && k % 4 != 0) outer = k % 2 == 0 ? c - 9 : c - 13;
        const auto [cs, sn] = table[std::size_t(k)];
        p.drawLine(QPointF(c + inner * cs, c + inner * sn), QPointF(c + outer * cs, c + outer * sn));
    }
}

} // namespace kuv
