#pragma once
// The one-operand trigonometric blocks: a value on input 1, the function's
// result on output 2, the angle in degrees or radians. One class serves every
// member; each member module supplies its TrigonometrySpec.
#include <KuvBasicOle.h>

namespace kuv {

struct TrigonometrySpec {
    const char* module;                  // "KuvArcsinus"
    const char* title;                   // display name, also the caption stem
    const char* inputName;
    const char* inputDescription;
    const char* outputName;
    const char* outputDescription;
    float (*function)(float input, bool degrees);
    bool unknownMeansRadians = false;    // AngleType: a text that is neither name selects radians
};

// Supplied by each member module.
const TrigonometrySpec& trigonometrySpec();

class CKuvTrigonometryCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvTrigonometryCtrl();

    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void ExchangeOwnProperties(PropExchange& px) override;

    QString GetAngleType();
    void SetAngleType(const QString& name);

    const TrigonometrySpec& m_spec;
    std::int32_t m_angleType = 0;        // 0 degrees, anything else radians
    float m_input = 0;
    float m_result = 0;
    QString m_degreesName;
    QString m_radiansName;
};

} // namespace kuv
