// Масштабирование: maps the input linearly from [Min, Max] onto [-1, 1].
#include <ComponentModule.h>

#include <cmath>

namespace kuv {

class CKuvScalingCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    void OnBoundChanged() { SetModifiedFlag(); }

    float scale(float x) const;

    float m_min = 0;
    float m_max = 0;
};

const DispatchTable& CKuvScalingCtrl::staticDispatchTable() {
    using C = CKuvScalingCtrl;
    // Min and Max are not persisted by the block (the host keeps them as dispatch properties).
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvScaling"), {
        property<&C::m_min, &C::OnBoundChanged>(1, "Min").help("Минимальное значение при масштабировании"),
        property<&C::m_max, &C::OnBoundChanged>(2, "Max").help("Максимальное значение при масштабировании"),
    });
    return t;
}

int CKuvScalingCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Масштабирование");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("На вход подается число для масштабирования"), 0.0f, 0.5f,
               CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("На выходе результат масштабирования"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

float CKuvScalingCtrl::scale(float x) const {
    if (!std::isfinite(x)) return bitsFloat(std::int32_t(0xFFC00000u));
    // Min = Max is not guarded: the division gives an infinity or NaN, which is sent.
    return (m_min + m_max) / (m_min - m_max) + (x * 2.0f) / (m_max - m_min);
}

std::int32_t CKuvScalingCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                          std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        const float x = bitsFloat(parametr);
        StoreContactValue(0, x, helpString);
        const float result = scale(x);
        // Kept in the output record, so that a pull gets it again.
        StoreContactValue(1, result, m_sHelpString);
        SendFloat(2, result);
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvScalingCtrl, "KuvScaling", "{B8E29E35-632F-4BE9-A4C2-DF82C5BDE9CA}",
                     "{719A89E3-66AB-4CCA-9CD1-026FDF327610}", "Kuv.Scaling.1", "Масштабирование", 1, 0)
