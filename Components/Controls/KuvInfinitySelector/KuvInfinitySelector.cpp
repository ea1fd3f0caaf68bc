// Селектор: an endless round knob. The operator drags its cursor around the centre
// without end stops; each turn changes the value by ValueOnLap per lap, continuously
// or in steps of ValueInStep, and every change goes out on contact 1 as a float.
#include <ComponentModule.h>
#include <KnobBase.h>

#include <kuv/window.h>

#include <cmath>

namespace kuv {

namespace {

// The settings in which this knob differs are handed to the shared knob base as data. Each of the
// first three entries ties a form code to a body and its name; the form codes further down refer
// to these entries, 3 being the circle and 4 the cylinder. Their order is also the order of the
// options in the help text of SelectorForm.
const KnobTraits kSelectorTraits{
    {{4, KnobBody::Cylinder, QStringLiteral("Цилиндр")},
     {3, KnobBody::GradientCircle, QStringLiteral("Окружность")},
     {11, KnobBody::Sphere, QStringLiteral("Сфера")}},
    /*formCode*/ 3, /*formForOtherText*/ 4, /*formForUnknownCode*/ 4,
    /*shadeDarkFirst*/ true, /*rulerTicks*/ 17, /*filledTriangleSpread*/ 0.1f,
    /*blendedRoundCursor*/ true, /*halfPixelCentre*/ true, /*leaveEndsDrag*/ false,
};

} // namespace

class CKuvInfinitySelectorCtrl final : public CKuvKnobBase {
    KUV_DECLARE_DISPATCH()
public:
    // The traits must go to the base constructor, since the base has no form table of its own to
    // start with here. The starting values give 10 / 0.5 = 20 steps per lap, and 0.5 lies within
    // the limit of ValueOnLap / 8 = 1.25 named in the help text. Step mode starts off.
    CKuvInfinitySelectorCtrl() : CKuvKnobBase(kSelectorTraits) {
        m_fValueOnLap = 10.0f;
        m_fStep = 0.5f;
        m_bStepMove = false;
    }

    int OnCreateComponent() override;

    // Stored when relatively different; nothing is sent and the cursor stays.
    void SetCurrentValue(float v) {
        // A difference too small for RelDifferent leaves the old value in place, yet the modified
        // flag is set in either case.
        if (knob::RelDifferent(v, m_fValue)) m_fValue = v;
        SetModifiedFlag();
    }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_CLOSE) return 0;   // the host closes it by destroying the window
        return CKuvKnobBase::windowProc(msg, w, l);
    }
    void OnTurn(float f) override;
    std::uint32_t FaceBackground() const override { return m_crBack; }
};

// Only the window, the contacts and the texts are set up here; the first value goes out when the
// knob is turned.
int CKuvInfinitySelectorCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Селектор №4");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 45, 150, 150, true);
    AddContact(1, QStringLiteral("Значение"), QStringLiteral("На выходе управляющий сигнал"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    TranslateTexts();
    return 0;
}

void CKuvInfinitySelectorCtrl::OnTurn(float f) {
    // f is the turn as a part of a lap, so with 10 per lap a quarter turn of 0.25 gives 2.5.
    const float turn = m_fValueOnLap * f;
    if (!m_bStepMove) {
        knob::ContinuousMove(m_fValue, turn, f, nullptr);
    } else {
        // A false result means the turn has not completed a step: nothing is sent and nothing is
        // repainted. With 10 per lap and steps of 0.5, one step takes 0.05 of a lap, or 18
        // degrees.
        if (!knob::StepMove(m_fValue, m_fAccumulator, m_fStep, turn, f)) return;
        // Counting towards the next step starts again from the value just reached.
        m_fAccumulator = m_fValue;
    }
    // A value that is not a number is neither sent to the receivers nor drawn.
    if (std::isnan(m_fValue)) return;
    SendFloat(1, m_fValue);
    Repaint();
}

const DispatchTable& CKuvInfinitySelectorCtrl::staticDispatchTable() {
    using C = CKuvInfinitySelectorCtrl;
    // The parent table is that of CKuvDrawnControl, so the knob's properties have to be listed
    // here one by one. Apart from SetCurrentValue their accessors are inherited. The option lists
    // inside the help texts follow a fixed form: title, colon, then each option closed by a
    // semicolon.
    static const DispatchTable t(&CKuvDrawnControl::staticDispatchTable(), QStringLiteral("_DKuvInfinitySelector"), {
        property<&C::GetGradientBackColor, &C::SetGradientBackColor>(1, QStringLiteral("GradientBackColor"))
            .help(QStringLiteral("Цвет селектора")),
        property<&C::GetSelectorForm, &C::SetSelectorForm>(2, QStringLiteral("SelectorForm"))
            .help(QStringLiteral("Форма селектора:Цилиндр;Окружность;Сфера;")),
        property<&C::GetCursorForm, &C::SetCursorForm>(3, QStringLiteral("CursorForm"))
            .help(QStringLiteral("Форма курсора:Треугольник;Окружность;")),
        property<&C::GetCursorColor, &C::SetCursorColor>(4, QStringLiteral("CursorColor"))
            .help(QStringLiteral("Цвет курсора (для стиля \"С заливкой\" )")),
        property<&C::GetCursorStyle, &C::SetCursorStyle>(5, QStringLiteral("CursorStyle"))
            .help(QStringLiteral("Стиль курсора:С заливкой;Градиент;")),
        property<&C::GetShade, &C::SetShade>(6, QStringLiteral("Shade")).help(QStringLiteral("Тень:Нет;Темная;Светлая;")),
        property<&C::GetLinearVisible, &C::SetLinearVisible>(7, QStringLiteral("LinearVisible"))
            .help(QStringLiteral("Видимость линейки")),
        property<&C::GetLinearStyle, &C::SetLinearStyle>(8, QStringLiteral("LinearStyle"))
            .help(QStringLiteral("Стиль линейки:Одной длины;Разной длины;")),
        property<&C::GetLinearColor, &C::SetLinearColor>(9, QStringLiteral("LinearColor"))
            .help(QStringLiteral("Цвет линейки")),
        property<&C::GetValueOnLap, &C::SetValueOnLap>(10, QStringLiteral("ValueOnLap"))
            .help(QStringLiteral("Изменение значения при повороте на 360 градусов")),
        property<&C::GetCurrentValue, &C::SetCurrentValue>(11, QStringLiteral("CurrentValue"))
            .help(QStringLiteral("Текущее значение")),
        property<&C::GetStepMove, &C::SetStepMove>(12, QStringLiteral("StepMove"))
            .help(QStringLiteral("Движение по шагам (Вкл/Выкл)")),
        property<&C::GetValueInStep, &C::SetValueInStep>(13, QStringLiteral("ValueInStep"))
            .help(QStringLiteral("Дискретность шага (не может быть больше, чем ValueOnLap / 8)")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvInfinitySelectorCtrl, "KuvInfinitySelector", "{5525DE7E-3A47-4236-9489-5484A5E5DC43}",
                     "{01F9AD06-AE1E-4048-99B1-044B95CC3F87}", "Kuv.InfinitySelectorCtrl.1", "Селектор", 1, 1)
