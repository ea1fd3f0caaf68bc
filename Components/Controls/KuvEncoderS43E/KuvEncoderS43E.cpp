// Энкодер: a round knob the operator turns with the mouse, whose value can also
// follow a real rotary encoder read as a data-server channel named on contact 1.
// The value stays within its limits, can move in steps and goes out on contact 2
// as a float from the 100 ms timer while the project runs in the operator view.
#include <CDFlux.h>
#include <ComponentModule.h>
#include <DrawingHelpers.h>
#include <KnobBase.h>

#include <kuv/window.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuv {

namespace {

using knob::RelEqual;

// Both fallback form codes are 3, the code paired with the sphere in the list above them.
const KnobTraits kEncoderTraits{
    {{4, KnobBody::Cylinder, QStringLiteral("Цилиндр")}, {3, KnobBody::Sphere, QStringLiteral("Сфера")}},
    /*formCode*/ 3, /*formForOtherText*/ 3, /*formForUnknownCode*/ 3,
    /*shadeDarkFirst*/ false, /*rulerTicks*/ 16, /*filledTriangleSpread*/ 0.08f,
    /*blendedRoundCursor*/ false, /*halfPixelCentre*/ false, /*leaveEndsDrag*/ true,
};

} // namespace

// The value has two sources, the mouse through OnTurn and the channel through Poll, and both
// change m_fValue in place. Only Poll sends it, so several turns between two ticks go out as one
// value, the latest.
class CKuvEncoderS43ECtrl final : public CKuvKnobBase {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr std::uintptr_t kPollTimer = 1;
    static constexpr unsigned kPollMs = 100;
    static constexpr int kFluxId = 1000;

    CKuvEncoderS43ECtrl() : CKuvKnobBase(kEncoderTraits) {}

    int OnCreateComponent() override;
    void DrawControl(QPainter& p, const QRect& r) override;

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    // ---- own properties -----------------------------------------------------------------------
    std::int32_t GetBackColor() const { return std::int32_t(m_crBackground); }
    void SetBackColor(std::int32_t v) { SetCompare(m_crBackground, std::uint32_t(v)); }
    void SetCurrentValue(float v);
    float GetMaxOutputValue() const { return m_fMax; }
    void SetMaxOutputValue(float v);
    float GetMinOutputValue() const { return m_fMin; }
    void SetMinOutputValue(float v);

protected:
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;
    void OnTurn(float f) override;
    std::uint32_t FaceBackground() const override { return m_crBackground; }

private:
    // One sample of the bound channel at its current time; false when none was delivered.
    bool ReadSample(float* sample);
    // The bound channel's sample becomes the last and the reference one (no reference when none came).
    void TakeReference();
    // One timer tick: reads the channel, moves the value by the change since the reference, then
    // sends the value if it differs from the last one sent.
    void Poll();

    std::uint32_t m_crBackground = 0xFFFFFF;
    float m_fMax = 10.0f, m_fMin = -10.0f;

    // Channel.
    std::int32_t m_nChannel = -1;
    float m_fLastSample = 0.0f;
    float m_fReference = std::numeric_limits<float>::quiet_NaN();   // NaN: no reading taken yet
    float m_fLastSent = std::numeric_limits<float>::quiet_NaN();    // NaN: nothing sent yet
    // Owned here; null before OnCreateComponent and again after OnClose, so the methods that use
    // it test it first.
    std::unique_ptr<CDFlux> m_flux;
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
    TranslateTexts();
    // The data-server control: no size, not connected until the project runs.
    m_flux = std::make_unique<CDFlux>();
    // It is a child of this window, so the window must already exist: OnCreate has to succeed
    // before this call.
    m_flux->Create(QString(), WS_CHILD | WS_VISIBLE, QRect(), hwnd(), kFluxId);
    return 0;
}

void CKuvEncoderS43ECtrl::OnClose() {
    // Set before anything is torn down, so a timer tick or a change of run mode arriving meanwhile
    // finds the control closed and leaves the channel alone.
    m_bClosed = true;
    if (hwnd()) KillTimer(hwnd(), kPollTimer);
    EndDrag();
    if (m_flux) {
        // Disconnected and its window destroyed while the object still exists; only then is the
        // object released.
        m_flux->Disconnect();
        m_flux->DestroyControl();
        m_flux.reset();
    }
    CKuvKnobBase::OnClose();
}

// ---- properties -----------------------------------------------------------------------------------------------------

void CKuvEncoderS43ECtrl::SetCurrentValue(float v) {
    // Clamped to the limits: with limits -10 and 10, a value of 12 is stored as 10. It is not sent
    // here but by the next Poll.
    m_fValue = std::max(std::min(v, m_fMax), m_fMin);
    SetModifiedFlag();
}

void CKuvEncoderS43ECtrl::SetMaxOutputValue(float v) {
    // The maximum cannot go below the minimum: with a minimum of -10, asking for -20 gives -10. To
    // move the range from -10..10 to 20..30, set the maximum first; a minimum of 20 set first
    // would be cut to 10.
    m_fMax = std::max(v, m_fMin);
    // A value left outside by the new limit is pulled onto it, and the next Poll sends the change.
    if (m_fValue > m_fMax) m_fValue = m_fMax;
    SetModifiedFlag();
}

void CKuvEncoderS43ECtrl::SetMinOutputValue(float v) {
    // The mirror of SetMaxOutputValue: to move the range wholly below the present minimum, set the
    // minimum first.
    m_fMin = std::min(v, m_fMax);
    if (m_fValue < m_fMin) m_fValue = m_fMin;
    SetModifiedFlag();
}

// ---- the channel ----------------------------------------------------------------------------------------------------

std::int32_t CKuvEncoderS43ECtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    // Contact 1 carries the channel's name in helpString. The base class gets the call too,
    // whatever the contact.
    if (pinNum == 1) {
        SelectChannelsByName(helpString, 0);
        // Only the first channel the name selects is used.
        const std::vector<SelectedChannel>& wanted = selectedChannels();
        const std::vector<ChannelRequest>& list = channelSetup().requestedChannels;
        std::int32_t found = -1;
        // Identifier 0 is what a name that no channel bears resolves to: no match.
        if (!wanted.empty() && wanted.front().id != 0) {
            // The data-server control is addressed by the position in the list of requested
            // channels, not by the identifier, so the identifier is looked up here.
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i].id == wanted.front().id) {
                    found = std::int32_t(i);
                    break;
                }
            }
        }
        if (found >= 0) {
            m_nChannel = found;
            // Without a new reference the next poll would take the difference between the old
            // channel's count and the new one's as a turn of the knob.
            TakeReference();
            Repaint();
        } else if (m_nChannel >= 0) {
            // A name that finds nothing unbinds the channel, but the value stays where it is and
            // the mouse can still turn it.
            m_nChannel = -1;
            Repaint();
        }
    }
    return CKuvKnobBase::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

bool CKuvEncoderS43ECtrl::ReadSample(float* sample) {
    if (m_nChannel < 0 || !m_flux) return false;
    const double time = m_flux->GetChannelTime(m_nChannel);
    float s = 0;
    // A non-zero result means no data. Infinite and NaN samples are refused as well, since a NaN
    // in m_fReference stands for "no reading yet". On failure the caller's variable is left
    // untouched.
    if (m_flux->GetChannelData(m_nChannel, 0, time, 1, &s) != 0 || !std::isfinite(s)) return false;
    *sample = s;
    return true;
}

// Changes only the origin from which movement is counted, not the knob's value. When no sample
// comes, the reference becomes NaN and the first good reading in Poll sets it.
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
    // m_bRunning is read below only after the base class has handled the message.
    CKuvKnobBase::OnRunMode(w, l);
    if (m_bClosed || !m_flux) return 0;
    if (!m_bRunning) {
        m_flux->Disconnect();
        KillTimer(hwnd(), kPollTimer);
    } else {
        m_flux->Connect();
        // Taken again at each start, after connecting, so that turns of the real encoder made
        // while the project stood still are not added to the value.
        if (m_nChannel >= 0) TakeReference();
        SetTimer(hwnd(), kPollTimer, kPollMs);
    }
    return 0;
}

void CKuvEncoderS43ECtrl::OnTimer(std::uintptr_t id) {
    // A tick outside a run, after closing or outside the operator view does no polling, though the
    // base class still receives it.
    if (id == kPollTimer && !m_bClosed && m_bRunning && m_bOperateView == 1) Poll();
    CKuvKnobBase::OnTimer(id);
}

void CKuvEncoderS43ECtrl::Poll() {
    if (!m_flux) return;
    if (m_nChannel < 0) {
        // With no channel bound the control is still polled, provided its window exists.
        if (m_flux->isWindow()) m_flux->Poll(0);
    } else {
        m_flux->Poll(m_nChannel);
        float s = 0;
        if (ReadSample(&s)) {
            m_fLastSample = s;
            if (std::isnan(m_fReference)) {
                m_fReference = s;    // the first reading of the channel only sets the count's origin
            } else if (!RelEqual(s, m_fReference)) {
                // Only the change counts, not the absolute reading: reference 100, sample 103 and
                // value 5 give 8. A value of 9 with a maximum of 10 would stop at 10.
                const float delta = s - m_fReference;
                // At a limit, further turning the same way is ignored, yet the reference moves on
                // below. So with a value of 10 at the maximum, readings of 103, 110 and then 108
                // give 8 at once; the 7 lost need not be turned back first.
                if (!((delta > 0 && RelEqual(m_fValue, m_fMax)) || (delta < 0 && RelEqual(m_fValue, m_fMin))))
                    m_fValue = std::max(std::min(m_fValue + delta, m_fMax), m_fMin);
                // Moved only when the sample differed by RelEqual's measure, so changes too small
                // to count add up against the old reference until they do.
                m_fReference = s;
            }
        }
    }
    // NaN equals nothing, so the initial m_fLastSent lets the first value through. After that an
    // unchanged value is not repeated, and a NaN value is not sent at all.
    if (!std::isnan(m_fValue) && !(m_fValue == m_fLastSent)) {
        SendFloat(2, m_fValue);
        m_fLastSent = m_fValue;
    }
}

// ---- turning and the face ------------------------------------------------------------------------------------------

void CKuvEncoderS43ECtrl::OnTurn(float f) {
    const knob::Limits limits{m_fMin, m_fMax};
    // f is the part of a full turn: with 20 per lap, f = 0.25 makes a change of 5.
    const float turn = m_fValueOnLap * f;
    if (!m_bStepMove) {
        knob::ContinuousMove(m_fValue, turn, f, &limits);
        Repaint();
        return;
    }
    // StepMove alters the value and the accumulator in place and gets no limits, unlike
    // ContinuousMove above; the limits are therefore applied afterwards.
    if (!knob::StepMove(m_fValue, m_fAccumulator, m_fStep, turn, f) || f == 0) return;
    // A step past a limit is taken back, and the accumulator with it.
    if (m_fValue > m_fMax) {
        // Taking the step back, and not clamping, keeps the value on its grid of steps: maximum
        // 10, step 3 and value 9 give 12 and then 9 again, not 10.
        m_fValue -= m_fStep;
        m_fAccumulator -= m_fStep;
    } else if (m_fValue < m_fMin) {
        m_fValue += m_fStep;
        m_fAccumulator += m_fStep;
    }
    Repaint();
}

void CKuvEncoderS43ECtrl::DrawControl(QPainter& p, const QRect& rect) {
    CKuvKnobBase::DrawControl(p, rect);
    // The channel indicator: green while a channel is bound.
    p.setPen(QPen(ColorFromRef(m_crRuler), 1));
    // Red while none is bound. The colour follows the binding by name, not whether samples arrive.
    p.setBrush(Argb(m_nChannel >= 0 ? 0xFF02C03C : 0xFFC41E3A));
    p.drawEllipse(QRectF(5, 5, 10, 10));
}

// ---- dispatch -------------------------------------------------------------------------------------------------------

const DispatchTable& CKuvEncoderS43ECtrl::staticDispatchTable() {
    using C = CKuvEncoderS43ECtrl;
    // The table continues that of CKuvDrawnControl, not one of the knob base, so the properties
    // inherited from the knob are listed here beside the control's own.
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
