// Энкодер: a round knob the operator turns with the mouse, whose value can also
// follow a real rotary encoder read as a data-server channel named on contact 1.
// The value stays within its limits, can move in steps and goes out on contact 2
// as a float from the 100 ms timer while the project runs in the operator view.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <DrawnControl.h>

#include <kuv/commctrl.h>
#include <kuv/window.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kuv {

namespace {

constexpr float kRelTolerance = 5e-5f;

// |a - b| <= 5e-5 |a + b|.
bool RelEqual(float a, float b) { return std::fabs(a - b) <= kRelTolerance * std::fabs(a + b); }

// Each channel + add, 255 when above limit; opaque ARGB.
std::uint32_t Lighter(std::uint32_t colorref, int add, int limit) {
    std::uint32_t out = 0xFF000000u;
    const int shifts[3] = {16, 8, 0};   // ARGB red, green, blue from COLORREF bytes 0, 1, 2
    for (int i = 0; i < 3; ++i) {
        const int c = int((colorref >> (8 * i)) & 0xFF);
        out |= std::uint32_t(c > limit ? 255 : c + add) << shifts[i];
    }
    return out;
}

// The quotient, +inf for a zero denominator (the arctangent then gives pi/2).
float Quotient(float num, float den) {
    return den == 0 ? std::numeric_limits<float>::infinity() : num / den;
}

float Atan(float q) { return float(std::atan(double(q))); }

} // namespace

class CKuvEncoderS43ECtrl final : public CKuvDrawnControl {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::uintptr_t kPollTimer = 1;
    static constexpr unsigned kPollMs = 100;
    static constexpr int kFluxId = 1000;

    // Codes of the choice properties.
    enum : int {
        FormSphere = 3, FormCylinder = 4, CursorCircle = 5, CursorTriangle = 6, StyleFilled = 8, StyleGradient = 7,
        RulerEqual = 9, RulerMixed = 10
    };

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;
    // Only the base properties are exchanged; the host keeps the rest.
    void ExchangeOwnProperties(PropExchange&) override {}

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- properties ---------------------------------------------------------------------------
    std::int32_t GetBackColor() const { return std::int32_t(m_crBackground); }
    void SetBackColor(std::int32_t v) { SetCompare(m_crBackground, std::uint32_t(v)); }
    std::int32_t GetGradientBackColor() const { return std::int32_t(m_crBody); }
    void SetGradientBackColor(std::int32_t v);
    QString GetSelectorForm();
    void SetSelectorForm(const QString& v) { SetStore(m_nForm, v == m_texts[0] ? int(FormCylinder) : int(FormSphere)); }
    QString GetCursorForm();
    void SetCursorForm(const QString& v) {
        SetStore(m_nCursorForm, v == m_texts[2] ? int(CursorTriangle) : int(CursorCircle));
    }
    std::int32_t GetCursorColor() const { return std::int32_t(m_crCursor); }
    void SetCursorColor(std::int32_t v) { SetStoreOnly(m_crCursor, std::uint32_t(v)); }
    QString GetCursorStyle() const { return m_nCursorStyle == StyleFilled ? m_texts[4] : m_texts[5]; }
    void SetCursorStyle(const QString& v) {
        SetStore(m_nCursorStyle, v == m_texts[4] ? int(StyleFilled) : int(StyleGradient));
    }
    QString GetShade();
    void SetShade(const QString& v);
    bool GetLinearVisible() const { return m_bRulerVisible; }
    void SetLinearVisible(bool v) { SetCompare(m_bRulerVisible, v); }
    QString GetLinearStyle();
    void SetLinearStyle(const QString& v) { SetStore(m_nRulerStyle, v == m_texts[9] ? int(RulerEqual) : int(RulerMixed)); }
    std::int32_t GetLinearColor() const { return std::int32_t(m_crRuler); }
    void SetLinearColor(std::int32_t v) { SetStoreOnly(m_crRuler, std::uint32_t(v)); }
    float GetValueOnLap() const { return m_fValueOnLap; }
    void SetValueOnLap(float v);
    float GetCurrentValue() const { return m_fValue; }
    void SetCurrentValue(float v);
    bool GetStepMove() const { return m_bStepMove; }
    void SetStepMove(bool v);
    float GetValueInStep() const { return m_fStep; }
    void SetValueInStep(float v);
    float GetMaxOutputValue() const { return m_fMax; }
    void SetMaxOutputValue(float v);
    float GetMinOutputValue() const { return m_fMin; }
    void SetMinOutputValue(float v);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;

private:
    // Knob size, cursor and triangle sizes and the cursor's hit square for a client of w x h.
    void UpdateGeometry(int w, int h);
    bool UpdateGeometryFromWindow();
    void OnMouseMove(int x, int y);
    void ConfinePointer();
    void FreePointer();
    // One sample of the bound channel at its current time; false when none was delivered.
    bool ReadSample(float* sample);
    // The bound channel's sample becomes the last and the reference one (no reference when none came).
    void TakeReference();
    void Poll();
    void DrawKnob(QPainter& p, int R, int B);
    void DrawCursor(QPainter& p);
    void DrawRuler(QPainter& p);
    QColor Shade(int i) const { return Argb(m_argbShades[i]); }

    // Properties.
    std::uint32_t m_crBackground = 0xFFFFFF;
    std::uint32_t m_crBody = 0x373737;
    std::uint32_t m_argbShades[3] = {0xFF464646, 0xFF5A5A5A, 0xFF6E6E6E};
    int m_nForm = FormSphere, m_nCursorForm = CursorCircle, m_nCursorStyle = StyleGradient, m_nRulerStyle = RulerMixed;
    std::uint32_t m_crCursor = 0xFF5E00;
    std::uint32_t m_crShade = 0;
    bool m_bRulerVisible = true;
    std::uint32_t m_crRuler = 0xA4A0A0;
    float m_fValueOnLap = 1.0f, m_fValue = 0.0f, m_fStep = 0.05f, m_fMax = 10.0f, m_fMin = -10.0f;
    bool m_bStepMove = true;
    float m_fAccumulator = 0.0f;

    // Geometry (the knob's left and top are both 20).
    static constexpr int kKnobLeft = 20, kKnobTop = 20;
    int m_nSize = 110, m_nCursorSize = 10, m_nTriangleSize = 10;
    QRect m_hit = QRect(QPoint(69, 29), QPoint(78, 38));   // (69, 29) to (79, 39), right and bottom outside

    // Turning.
    float m_fAngle = -1.57f, m_fPrevAngle = -1.57f;
    int m_nQuadrant = 0, m_nPrevQuadrant = 0;
    bool m_bDragging = false, m_bConfined = false;

    // Channel.
    std::int32_t m_nChannel = -1;
    float m_fLastSample = 0.0f;
    float m_fReference = std::numeric_limits<float>::quiet_NaN();   // NaN: no reading taken yet
    float m_fLastSent = std::numeric_limits<float>::quiet_NaN();    // NaN: nothing sent yet
    std::unique_ptr<CDFlux> m_flux;
    bool m_bClosed = false;

    // The translated choice texts: Цилиндр, Сфера, Треугольник, Окружность, С заливкой,
    // Градиент, Нет, Темная, Светлая, Одной длины, Разной длины.
    QString m_texts[11] = {QStringLiteral("Цилиндр"),     QStringLiteral("Сфера"),       QStringLiteral("Треугольник"),
                           QStringLiteral("Окружность"),  QStringLiteral("С заливкой"),  QStringLiteral("Градиент"),
                           QStringLiteral("Нет"),         QStringLiteral("Темная"),      QStringLiteral("Светлая"),
                           QStringLiteral("Одной длины"), QStringLiteral("Разной длины")};

    // The knob without cursor, ruler and indicator, kept while its key holds.
    struct KnobKey {
        int w = -1, h = -1, form = 0;
        std::uint32_t back = 0, body = 0, shade = 0;
        bool operator==(const KnobKey&) const = default;
    };
    KnobKey m_knobKey;
    QImage m_knob;
};

int CKuvEncoderS43ECtrl::OnCreateComponent() {
    SetConnectToServer();
    const QString title = QStringLiteral("Энкодер");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(180, 50, 150, 150, true);
    AddContact(1, QStringLiteral("Канал"), QStringLiteral("Канал связи с реальным энкодером"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_POLYSIGNAL, 5, false, false, true);
    AddContact(2, QStringLiteral("Значение"), QStringLiteral("На выходе управляющий сигнал"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    for (QString& t : m_texts) t = Translate(t);
    // The data-server control: no size, not connected until the project runs.
    m_flux = std::make_unique<CDFlux>();
    m_flux->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kFluxId);
    return 0;
}

void CKuvEncoderS43ECtrl::OnClose() {
    m_bClosed = true;
    if (hwnd()) KillTimer(hwnd(), kPollTimer);
    m_bDragging = false;
    FreePointer();
    if (m_flux) {
        m_flux->Disconnect();
        m_flux->DestroyControl();
        m_flux.reset();
    }
    CKuvDrawnControl::OnClose();
}

// ---- properties -----------------------------------------------------------------------------------------------------

void CKuvEncoderS43ECtrl::SetGradientBackColor(std::int32_t v) {
    if (m_crBody != std::uint32_t(v)) {
        m_crBody = std::uint32_t(v);
        m_argbShades[0] = Lighter(m_crBody, 15, 240);
        m_argbShades[1] = Lighter(m_crBody, 35, 220);
        m_argbShades[2] = Lighter(m_crBody, 55, 200);
        Repaint();
    }
    SetModifiedFlag();
}

QString CKuvEncoderS43ECtrl::GetSelectorForm() {
    if (m_nForm != FormCylinder && m_nForm != FormSphere) m_nForm = FormSphere;
    return m_nForm == FormCylinder ? m_texts[0] : m_texts[1];
}

QString CKuvEncoderS43ECtrl::GetCursorForm() {
    if (m_nCursorForm != CursorTriangle && m_nCursorForm != CursorCircle) m_nCursorForm = CursorCircle;
    return m_nCursorForm == CursorTriangle ? m_texts[2] : m_texts[3];
}

QString CKuvEncoderS43ECtrl::GetShade() {
    if (m_crShade == m_crBack) return m_texts[6];
    if (m_crShade == 0xFFFFFF) return m_texts[8];
    m_crShade = 0;
    return m_texts[7];
}

void CKuvEncoderS43ECtrl::SetShade(const QString& v) {
    SetStore(m_crShade, v == m_texts[6] ? m_crBack : v == m_texts[8] ? std::uint32_t(0xFFFFFF) : std::uint32_t(0));
}

QString CKuvEncoderS43ECtrl::GetLinearStyle() {
    if (m_nRulerStyle != RulerEqual && m_nRulerStyle != RulerMixed) m_nRulerStyle = RulerMixed;
    return m_nRulerStyle == RulerEqual ? m_texts[9] : m_texts[10];
}

void CKuvEncoderS43ECtrl::SetValueOnLap(float v) {
    if (std::fabs(v - m_fValueOnLap) > kRelTolerance * std::fabs(v + m_fValueOnLap)) m_fValueOnLap = v;
    SetModifiedFlag();
}

void CKuvEncoderS43ECtrl::SetCurrentValue(float v) {
    m_fValue = std::max(std::min(v, m_fMax), m_fMin);
    SetModifiedFlag();
}

void CKuvEncoderS43ECtrl::SetStepMove(bool v) {
    if (m_bStepMove != v) {
        m_bStepMove = v;
        m_fAccumulator = m_fValue;
    }
    SetModifiedFlag();
}

void CKuvEncoderS43ECtrl::SetValueInStep(float v) {
    if (std::fabs(v - m_fStep) > kRelTolerance * std::fabs(v + m_fStep)) m_fStep = std::min(v, m_fValueOnLap * 0.125f);
    SetModifiedFlag();
}

void CKuvEncoderS43ECtrl::SetMaxOutputValue(float v) {
    m_fMax = std::max(v, m_fMin);
    if (m_fValue > m_fMax) m_fValue = m_fMax;
    SetModifiedFlag();
}

void CKuvEncoderS43ECtrl::SetMinOutputValue(float v) {
    m_fMin = std::min(v, m_fMax);
    if (m_fValue < m_fMin) m_fValue = m_fMin;
    SetModifiedFlag();
}

// ---- the channel ----------------------------------------------------------------------------------------------------

std::int32_t CKuvEncoderS43ECtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        SelectChannelsByName(helpString, 0);
        const std::vector<SelectedChannel>& wanted = selectedChannels();
        const std::vector<ChannelRequest>& list = m_channelSetup.requestedChannels;
        std::int32_t found = -1;
        // Identifier 0 is what a name that no channel bears resolves to: no match.
        if (!wanted.empty() && wanted.front().id != 0) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i].id == wanted.front().id) {
                    found = std::int32_t(i);
                    break;
                }
            }
        }
        if (found >= 0) {
            m_nChannel = found;
            TakeReference();
            Repaint();
        } else if (m_nChannel >= 0) {
            m_nChannel = -1;
            Repaint();
        }
    }
    return CKuvDrawnControl::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

bool CKuvEncoderS43ECtrl::ReadSample(float* sample) {
    if (m_nChannel < 0 || !m_flux) return false;
    const double time = m_flux->GetChannelTime(m_nChannel);
    float s = 0;
    if (m_flux->GetChannelData(m_nChannel, 0, time, 1, &s) != 0 || !std::isfinite(s)) return false;
    *sample = s;
    return true;
}

void CKuvEncoderS43ECtrl::TakeReference() {
    float s = 0;
    if (ReadSample(&s)) {
        m_fLastSample = s;
        m_fReference = s;
    } else {
        m_fReference = std::numeric_limits<float>::quiet_NaN();
    }
}

LRESULT CKuvEncoderS43ECtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvDrawnControl::OnRunMode(w, l);
    if (m_bClosed || !m_flux) return 0;
    if (!m_bRunning) {
        m_flux->Disconnect();
        KillTimer(hwnd(), kPollTimer);
    } else {
        m_flux->Connect();
        if (m_nChannel >= 0) TakeReference();
        SetTimer(hwnd(), kPollTimer, kPollMs);
    }
    return 0;
}

void CKuvEncoderS43ECtrl::OnTimer(std::uintptr_t id) {
    if (id == kPollTimer && !m_bClosed && m_bRunning && m_bOperateView == 1) Poll();
    CKuvDrawnControl::OnTimer(id);
}

void CKuvEncoderS43ECtrl::Poll() {
    if (!m_flux) return;
    if (m_nChannel < 0) {
        if (m_flux->isWindow()) m_flux->Poll(0);
    } else {
        m_flux->Poll(m_nChannel);
        float s = 0;
        if (ReadSample(&s)) {
            m_fLastSample = s;
            if (std::isnan(m_fReference)) {
                m_fReference = s;    // the first reading of the channel only sets the count's origin
            } else if (!RelEqual(s, m_fReference)) {
                const float delta = s - m_fReference;
                if (!((delta > 0 && RelEqual(m_fValue, m_fMax)) || (delta < 0 && RelEqual(m_fValue, m_fMin))))
                    m_fValue = std::max(std::min(m_fValue + delta, m_fMax), m_fMin);
                m_fReference = s;
            }
        }
    }
    if (!std::isnan(m_fValue) && !(m_fValue == m_fLastSent)) {
        SendFloat(2, m_fValue);
        m_fLastSent = m_fValue;
    }
}

// ---- mouse ----------------------------------------------------------------------------------------------------------

LRESULT CKuvEncoderS43ECtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_LBUTTONDOWN: {
        UpdateGeometryFromWindow();
        const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
        if (!m_bClosed && m_hit.contains(x, y)) {
            m_bDragging = true;
            ConfinePointer();
        }
        break;
    }
    case WM_LBUTTONUP:
        m_bDragging = false;
        FreePointer();
        break;
    case WM_MOUSELEAVE:
        // The drag ends; so does the pointer's confinement, which only serves it.
        m_bDragging = false;
        FreePointer();
        break;
    case WM_MOUSEMOVE:
        if (m_bDragging) OnMouseMove(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        break;
    default:
        break;
    }
    return CKuvDrawnControl::windowProc(msg, w, l);
}

void CKuvEncoderS43ECtrl::ConfinePointer() {
    QRect r;
    if (!hwnd() || !GetWindowRect(hwnd(), &r)) return;
    ClipCursor(&r);
    m_bConfined = true;
    SetCapture(hwnd());
}

void CKuvEncoderS43ECtrl::FreePointer() {
    if (m_bConfined) {
        ClipCursor(nullptr);
        m_bConfined = false;
    }
    if (hwnd() && GetCapture() == hwnd()) ReleaseCapture();
}

void CKuvEncoderS43ECtrl::OnMouseMove(int x, int y) {
    const float c = float(kKnobLeft + m_nSize / 2);
    const float fx = float(x), fy = float(y);
    if (std::fabs(fx - c) <= kRelTolerance * std::fabs(fx + c) && std::fabs(fy - c) <= kRelTolerance * std::fabs(fy + c))
        return;   // the centre has no direction

    m_fPrevAngle = m_fAngle;
    m_nPrevQuadrant = m_nQuadrant;
    // Clockwise from the x axis (y down), from -4.71 straight down on the left to pi/2 straight down on the right.
    float a;
    if (c <= fy) {
        if (fx > c) {
            m_nQuadrant = 4;
            a = Atan(Quotient(fy - c, fx - c));
        } else {
            m_nQuadrant = 3;
            a = Atan(Quotient(c - fx, fy - c)) - 4.71f;
        }
    } else if (fx > c) {
        m_nQuadrant = 2;
        a = Atan(Quotient(fx - c, c - fy)) - 1.57f;
    } else {
        m_nQuadrant = 1;
        a = Atan(Quotient(c - fy, c - fx)) - 3.14f;
    }

    // The signed fraction of a turn since the last move, clockwise positive; across the cut
    // straight down the angle jumps by a turn, which the fraction takes back out.
    float f;
    if (m_nQuadrant == 3 && m_nPrevQuadrant == 4) f = (a + 6.28f - m_fPrevAngle) / 6.28f;
    else if (m_nQuadrant == 4 && m_nPrevQuadrant == 3) f = (a - 6.28f - m_fPrevAngle) / 6.28f;
    else f = (m_fPrevAngle - a) / -6.28f;
    m_fAngle = a;

    if (!m_bStepMove) {
        if (!((f > 0 && RelEqual(m_fValue, m_fMax)) || (f < 0 && RelEqual(m_fValue, m_fMin))))
            m_fValue = std::max(std::min(m_fValue + m_fValueOnLap * f, m_fMax), m_fMin);
        Repaint();
        return;
    }
    m_fAccumulator += m_fValueOnLap * f;
    if (std::fabs(m_fAccumulator - m_fValue) < m_fStep || f == 0) return;
    m_fValue += f > 0 ? m_fStep : -m_fStep;
    if (m_fValue > m_fMax) {
        m_fValue -= m_fStep;
        m_fAccumulator -= m_fStep;
    } else if (m_fValue < m_fMin) {
        m_fValue += m_fStep;
        m_fAccumulator += m_fStep;
    }
    Repaint();
}

// ---- the face -------------------------------------------------------------------------------------------------------

bool CKuvEncoderS43ECtrl::UpdateGeometryFromWindow() {
    QRect r;
    if (!hwnd() || !GetClientRect(hwnd(), &r) || r.isEmpty()) return false;
    UpdateGeometry(r.width(), r.height());
    return true;
}

void CKuvEncoderS43ECtrl::UpdateGeometry(int w, int h) {
    const int d = std::min(w, h) - 2 * kKnobTop;
    m_nSize = d;
    m_nCursorSize = m_nCursorForm == CursorCircle && m_nCursorStyle == StyleGradient ? (d - 14) / 6 : (d - 14) / 10;
    m_nTriangleSize = (d - 14) / 9;
    const int cs = m_nCursorSize;
    QPoint centre;
    if (m_nCursorForm == CursorTriangle) {
        const float r = float(d - 20) / 2.0f - float(cs) / 2.0f;
        const float c = float(kKnobLeft) + float(d) / 2.0f;
        const float rr = r - float(m_nTriangleSize / 2);
        centre = QPoint(int(c + rr * std::cos(m_fAngle)), int(c + rr * std::sin(m_fAngle)));
    } else {
        const int r = (d - 20) / 2 - cs / 2;
        const int c = kKnobLeft + d / 2;
        centre = QPoint(int(float(c) + float(r) * std::cos(m_fAngle)), int(float(c) + float(r) * std::sin(m_fAngle)));
    }
    m_hit = QRect(centre.x() - cs / 2, centre.y() - cs / 2, cs, cs);
}

void CKuvEncoderS43ECtrl::DrawControl(QPainter& p, const QRect& rect) {
    const int R = rect.right() + 1, B = rect.bottom() + 1;
    UpdateGeometry(R - rect.left(), B - rect.top());
    p.setRenderHint(QPainter::Antialiasing, true);

    DrawKnob(p, R, B);
    if (m_nSize > 0) DrawCursor(p);
    if (m_bRulerVisible && m_nSize > 0) DrawRuler(p);

    // The channel indicator: green while a channel is bound.
    p.setPen(QPen(ColorFromRef(m_crRuler), 1));
    p.setBrush(Argb(m_nChannel >= 0 ? 0xFF02C03C : 0xFFC41E3A));
    p.drawEllipse(QRectF(5, 5, 10, 10));
}

void CKuvEncoderS43ECtrl::DrawKnob(QPainter& target, int R, int B) {
    const KnobKey key{R, B, m_nForm, m_crBackground, m_crBody, m_crShade};
    if (key == m_knobKey && !m_knob.isNull()) {
        target.drawImage(QPoint(0, 0), m_knob);
        return;
    }
    m_knobKey = key;
    m_knob = QImage(R, B, QImage::Format_ARGB32_Premultiplied);
    if (m_knob.isNull()) return;
    m_knob.fill(Qt::transparent);
    QPainter p(&m_knob);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QColor back = ColorFromRef(m_crBackground);
    p.setPen(QPen(back, 1));
    p.setBrush(back);
    p.drawRect(QRect(0, 0, R, B));

    const int d = m_nSize;
    if (d > 0) {
        const qreal l = kKnobLeft, t = kKnobTop;
        const QColor body = ColorFromRef(m_crBody);
        QColor clear = body;
        clear.setAlpha(0);
        const QPointF centre(l + d / 2, t + d / 2);
        auto ellipse = [](const QRectF& r) {
            QPainterPath path;
            path.addEllipse(r);
            return path;
        };

        // A halo fading outwards from the shade colour.
        const QPainterPath halo = ellipse(QRectF(0, 0, d + 2 * t, d + 2 * t));
        p.fillPath(halo, PathGradientBrush(halo, centre, ColorFromRef(m_crShade), clear, 0, 0));

        // The body.
        p.setPen(QPen(body, 1));
        p.setBrush(body);
        p.drawEllipse(QRectF(l, t, d, d));

        if (m_nForm == FormCylinder) {
            const QPainterPath gloss = ellipse(QRectF(l + 1, t + 1, d - 8, d - 8));
            const QPointF glossCentre(l + d / 4, t + d / 4);
            for (qreal focus : {0.0, 0.5})
                p.fillPath(gloss, PathGradientBrush(gloss, glossCentre, Argb(0xE6FFFFFF), clear, focus, focus));
            p.setPen(QPen(Shade(1), 1));
            p.setBrush(Shade(0));
            p.drawEllipse(QRectF(l + 5, t + 5, d - 10, d - 10));
            const QPainterPath top = ellipse(QRectF(l + 7, t + 7, d - 14, d - 14));
            for (qreal focus : {0.0, 0.6})
                p.fillPath(top, PathGradientBrush(top, centre, Shade(2), Shade(0), focus, focus));
            p.setPen(QPen(Shade(0), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(top);
        } else {
            const QPainterPath sphere = ellipse(QRectF(l, t, d, d));
            p.fillPath(sphere, PathGradientBrush(sphere, centre, Argb(0xFFFFFFFF), clear, 0, 0));
        }
    }
    p.end();
    target.drawImage(QPoint(0, 0), m_knob);
}

void CKuvEncoderS43ECtrl::DrawCursor(QPainter& p) {
    const int d = m_nSize, cs = m_nCursorSize, ts = m_nTriangleSize;
    const bool filled = m_nCursorStyle == StyleFilled;
    if (m_nCursorForm == CursorTriangle) {
        const float r = float(d - 20) / 2.0f - float(cs) / 2.0f;
        const float c = float(kKnobLeft) + float(d) / 2.0f;
        const float delta = filled ? 0.08f : 0.1f;
        auto at = [&](float angle, float radius) {
            return QPointF(int(c + radius * std::cos(angle)), int(c + radius * std::sin(angle)));
        };
        QPolygonF tri;
        tri << at(m_fAngle - delta, r - float(ts)) << at(m_fAngle, r + float(ts / 2))
            << at(m_fAngle + delta, r - float(ts));
        p.setPen(QPen(Shade(1), 1));
        p.setBrush(filled ? ColorFromRef(m_crCursor) : Shade(2));
        p.drawPolygon(tri);
        return;
    }
    const QRectF circle(m_hit.left(), m_hit.top(), cs, cs);
    if (filled) {
        p.setPen(QPen(Shade(1), 2));
        p.setBrush(ColorFromRef(m_crCursor));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(Shade(1));
    }
    p.drawEllipse(circle);
}

void CKuvEncoderS43ECtrl::DrawRuler(QPainter& p) {
    // The cosines and sines of the 16 tick directions k * 0.3925.
    static const auto table = [] {
        std::array<std::pair<float, float>, 16> t{};
        for (int k = 0; k < 16; ++k) t[std::size_t(k)] = {std::cos(float(k) * 0.3925f), std::sin(float(k) * 0.3925f)};
        return t;
    }();
    const int d = m_nSize;
    const float c = float(kKnobLeft + d / 2);
    const float inner = float(d / 2 + 3);
    p.setPen(QPen(ColorFromRef(m_crRuler), 1));
    for (int k = 0; k < 16; ++k) {
        float outer = c - 5;
        if (m_nRulerStyle != RulerEqual && k % 4 != 0) outer = k % 2 == 0 ? c - 9 : c - 13;
        const auto [cs, sn] = table[std::size_t(k)];
        p.drawLine(QPointF(c + inner * cs, c + inner * sn), QPointF(c + outer * cs, c + outer * sn));
    }
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvEncoderS43ECtrl::staticDispatchTable() {
    using C = CKuvEncoderS43ECtrl;
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvEncoderS43E"), {
        property<&C::GetBackColor, &C::SetBackColor>(1, QStringLiteral("BackColor"))
            .help(QStringLiteral("Цвет фона селектора")),
        property<&C::GetGradientBackColor, &C::SetGradientBackColor>(2, QStringLiteral("GradientBackColor"))
            .help(QStringLiteral("Цвет селектора")),
        property<&C::GetSelectorForm, &C::SetSelectorForm>(3, QStringLiteral("SelectorForm"))
            .help(QStringLiteral("Форма селектора:Цилиндр;Сфера;")),
        property<&C::GetCursorForm, &C::SetCursorForm>(4, QStringLiteral("CursorForm"))
            .help(QStringLiteral("Форма курсора:Треугольник;Окружность;")),
        property<&C::GetCursorColor, &C::SetCursorColor>(5, QStringLiteral("CursorColor"))
            .help(QStringLiteral("Цвет курсора (для стиля \"С заливкой\" )")),
        property<&C::GetCursorStyle, &C::SetCursorStyle>(6, QStringLiteral("CursorStyle"))
            .help(QStringLiteral("Стиль курсора:С заливкой;Градиент;")),
        property<&C::GetShade, &C::SetShade>(7, QStringLiteral("Shade")).help(QStringLiteral("Тень:Нет;Темная;Светлая;")),
        property<&C::GetLinearVisible, &C::SetLinearVisible>(8, QStringLiteral("LinearVisible"))
            .help(QStringLiteral("Видимость линейки")),
        property<&C::GetLinearStyle, &C::SetLinearStyle>(9, QStringLiteral("LinearStyle"))
            .help(QStringLiteral("Стиль линейки:Одной длины;Разной длины;")),
        property<&C::GetLinearColor, &C::SetLinearColor>(10, QStringLiteral("LinearColor"))
            .help(QStringLiteral("Цвет линейки")),
        property<&C::GetValueOnLap, &C::SetValueOnLap>(11, QStringLiteral("ValueOnLap"))
            .help(QStringLiteral("Изменение значения при повороте на 360 градусов")),
        property<&C::GetCurrentValue, &C::SetCurrentValue>(12, QStringLiteral("CurrentValue"))
            .help(QStringLiteral("Текущее значение")),
        property<&C::GetStepMove, &C::SetStepMove>(13, QStringLiteral("StepMove"))
            .help(QStringLiteral("Движение по шагам (Вкл/Выкл)")),
        property<&C::GetValueInStep, &C::SetValueInStep>(14, QStringLiteral("ValueInStep"))
            .help(QStringLiteral("Дискретность шага (не может быть больше, чем ValueOnLap / 8)")),
        property<&C::GetMaxOutputValue, &C::SetMaxOutputValue>(15, QStringLiteral("MaxOutputValue"))
            .help(QStringLiteral("Максимальное выходное значение")),
        property<&C::GetMinOutputValue, &C::SetMinOutputValue>(16, QStringLiteral("MinOutputValue"))
            .help(QStringLiteral("Минимальное выходное значение")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvEncoderS43ECtrl, "KuvEncoderS43E", "{21AD336A-FEFB-43D4-9C03-BDA0071EC74C}",
                     "{EE401A00-E188-4F3D-9410-2CDAB5C528C9}", "Kuv.KuvEncoderS43ECtrl.1", "Энкодер S43E", 1, 1)
