#pragma once
// The base of the PID regulators: the coefficients and the output limits as
// properties, the integral sum and one regulation step.
#include "PidCommon.h"

#include <KuvBasicOle.h>

namespace kuv {

class CKuvPidCtrl : public CKuvBasicOle {
public:
    void ResetIntegr(std::int32_t v) {
        if (v == 1) m_integral = 0.0;
    }
    float GetPropKoef() const { return m_kp; }
    void SetPropKoef(float v) { setFloat(m_kp, v); }
    float GetIntegrKoef() const { return m_ki; }
    void SetIntegrKoef(float v) { setFloat(m_ki, v); }
    float GetDiffKoef() const { return m_kd; }
    void SetDiffKoef(float v) { setFloat(m_kd, v); }
    float GetMax() const { return m_max; }
    void SetMax(float v) { setFloat(m_max, v); }
    float GetMin() const { return m_min; }
    void SetMin(float v) { setFloat(m_min, v); }

protected:
    // A float property keeps its value unless the new one differs beyond the tolerance.
    void setFloat(float& member, float v) {
        if (pid::differs(member, v)) member = v;
        SetModifiedFlag();
    }
    // Forgets the previous error and the integral sum.
    void ResetRegulation() {
        m_previousError = 0;
        m_integral = 0.0;
    }
    // The output for an error: the sum kept below limit, the result within the limits.
    float Step(float error, double limit) {
        pid::accumulate(m_integral, error, limit);
        const float out = pid::output(m_integral, error, m_previousError, m_kp, m_ki, m_kd);
        m_previousError = error;
        return pid::clamp(out, m_min, m_max);
    }

    float m_kp = 1.0f, m_ki = 0.0f, m_kd = 0.0f;
    float m_max = 0.0f, m_min = 0.0f;
    float m_previousError = 0;
    double m_integral = 0.0;
};

} // namespace kuv
