// Инкрементирование: adds Step to the held value on every pulse.
#include <ComponentModule.h>

namespace kuv {

// Keeps a running float and moves it by a step. Pin 1 replaces the value without sending, pin 2
// adds the step and pin 4 sets zero, and both of these send the new value on pin 3. For example, 5
// on pin 1 and then a pulse with step 1 sends 6. Each call then goes on to the base class.
class CKuvIncrementCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    // Marks the control as modified and sends nothing, so a new Value or Step shows at the output
    // with the next pulse.
    void OnPropertyChanged() { SetModifiedFlag(); }

    float m_value = 0;     // not persisted, and kept across runs
    // Starts at 0, while the dispatch table gives 1.0 as the persisted default. With 0 a pulse
    // resends the unchanged value.
    float m_step = 0;
};

const DispatchTable& CKuvIncrementCtrl::staticDispatchTable() {
    using C = CKuvIncrementCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvIncrement"), {
        property<&C::m_value, &C::OnPropertyChanged>(1, "Value").help("Текущее значение"),
        property<&C::m_step, &C::OnPropertyChanged>(2, "Step").help("Шаг инкрементирования")
            .persist(QStringLiteral("Шаг инкрементирования"), Variant(1.0f)),
    });
    return t;
}

int CKuvIncrementCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Инкрементирование");
    // A failed creation ends here, before contacts are added.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    // The contact ids must match the pin numbers switched on in RefreshData.
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("На вход подается значение"), 0.0f, 0.25f, CONTACT_INPUT,
               IN_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Импульс"), QStringLiteral("Импульс"), 0.0f, 0.5f, CONTACT_INPUT, IN_BOOL,
               VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Выход"), QStringLiteral("На выходе результат инкрементирования"), 1.0f, 0.5f,
               CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false, true);
    AddContact(4, QStringLiteral("Сброс"), QStringLiteral("Сброс"), 0.0f, 0.75f, CONTACT_INPUT, IN_BOOL, VALUE_LONG,
               true, false, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvIncrementCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    switch (pinNum) {
    case 1:
        m_value = bitsFloat(parametr);
        break;
    case 2:
        // A pulse is the word 1 (a float 1.0 has other bits).
        if (parametr == 1) {
            // Added before the send, so the output carries the value after this pulse.
            m_value += m_step;
            SendFloat(3, m_value);
        }
        break;
    case 4:
        if (parametr == 1) {
            m_value = 0;
            SendFloat(3, m_value);
        }
        break;
    default:
        break;
    }
    // Reached for handled pins too, after their own state has changed.
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvIncrementCtrl, "KuvIncrement", "{59BE7528-1DC1-4D3D-81EA-5FD5A5206EE0}",
                     "{27043DCD-5D5A-4967-A555-3D63D84408D8}", "Kuv.Increment.1", "Инкрементирование", 1, 0)
