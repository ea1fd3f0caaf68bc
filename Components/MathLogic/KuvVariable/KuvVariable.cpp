// Переменная: keeps one scalar value of any kind and passes it on.
#include <ComponentModule.h>

namespace kuv {

// Holds four separate values, one per kind; writing one converts nothing into the others. A value
// comes in through RefreshData or RefreshData5, or from a property setter, and an accepted one
// updates its member, then the record of the input, and then goes out through contact 2. Stores
// take the zero-based index of a contact but sends take its number, so 0 and 2 name the input and
// the output.
class CKuvVariableCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t GetUncertainData(std::int32_t requesterWnd, std::int32_t requesterContact,
                                  std::int32_t ownContact) override;

    float GetValueFloat() const { return m_float; }
    void SetValueFloat(float v) {
        // The record at index 0 must be written as well: GetUncertainData answers from it, not
        // from m_float.
        m_float = v;
        StoreContactValue(0, v, m_sHelpString);
        SendRefreshData(2, m_sHelpString, floatBits(v), VT_KUV_FLOAT);
        SetModifiedFlag();
    }
    bool GetValueBool() const { return m_bool != 0; }
    void SetValueBool(bool v) {
        // Kept as -1 or 0 in the manner of VARIANT_BOOL, while the record and the link get 1 or 0:
        // true is stored as -1 and sent as 1.
        m_bool = v ? -1 : 0;
        StoreContactLong(0, v ? 1 : 0, m_sHelpString);
        SendRefreshData(2, m_sHelpString, v ? 1 : 0, VT_KUV_LONG);
        SetModifiedFlag();
    }
    std::int32_t GetValueLong() const { return m_long; }
    void SetValueLong(std::int32_t v) {
        m_long = v;
        StoreContactLong(0, v, m_sHelpString);
        SendRefreshData(2, m_sHelpString, v, VT_KUV_LONG);
        SetModifiedFlag();
    }
    double GetValueDouble() const { return m_double; }
    void SetValueDouble(double v) {
        m_double = v;
        StoreContactDouble(0, v, m_sHelpString);
        // A double does not fit the 32-bit parametr of RefreshData, so doubles have a way of their
        // own: out by this call, in by RefreshData5.
        SendRefreshData5(2, m_sHelpString, VT_KUV_DOUBLE, v);
        SetModifiedFlag();
    }

private:
    std::int16_t m_bool = 0;
    std::int32_t m_long = 0;
    float m_float = 0;
    double m_double = 0;
};

const DispatchTable& CKuvVariableCtrl::staticDispatchTable() {
    using C = CKuvVariableCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvVariable"), {
        property<&C::GetValueFloat, &C::SetValueFloat>(1, "ValueFloat").help("Текущее значение типа float"),
        property<&C::GetValueBool, &C::SetValueBool>(2, "ValueBool").help("Текущее значение типа bool"),
        property<&C::GetValueLong, &C::SetValueLong>(3, "ValueLong").help("Текущее значение типа long"),
        property<&C::GetValueDouble, &C::SetValueDouble>(4, "ValueDouble").help("Текущее значение типа double"),
    });
    return t;
}

int CKuvVariableCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Переменная");
    // No contact is added when creation fails. Contact 1 must be added first, since the other
    // methods reach it at index 0.
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Знач. {Yn}"), QStringLiteral("Вход"), 0.0f, 0.5f, CONTACT_INPUT, IN_ALL, VALUE_FLOAT,
               true, false, true);
    AddContact(2, QStringLiteral("Знач. {Yn}"), QStringLiteral("Выход"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_ALL, 8, true,
               true, true);
    AddPropertyManagerContact();
    return 0;
}

std::int32_t CKuvVariableCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                           std::int32_t parametr, std::int32_t parametrType) {
    // The type is passed on unchanged, so a float marked bad or uncertain stays marked at the
    // output. A kind not listed changes no member and is not sent, but still reaches the base
    // class.
    switch (parametrType) {
    case VT_KUV_LONG:
    case 10:
    case 11:
        m_long = parametr;
        StoreContactLong(0, parametr, helpString);
        SendRefreshData(2, m_sHelpString, parametr, parametrType);
        break;
    case VT_KUV_FLOAT:
    case VT_KUV_FLOAT_BAD:
    case VT_KUV_FLOAT_UNCERTAIN:
        m_float = bitsFloat(parametr);
        StoreContactValue(0, m_float, helpString);
        SendRefreshData(2, m_sHelpString, parametr, parametrType);
        break;
    default:
        break;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvVariableCtrl::RefreshData5(std::int32_t, std::int32_t, const QString& helpString, double value,
                                            std::int32_t type) {
    // Other types are dropped. Unlike RefreshData, this way does not call the base class.
    if (type == VT_KUV_DOUBLE || type == VT_KUV_DOUBLE_BAD || type == VT_KUV_DOUBLE_UNCERTAIN) {
        m_double = value;
        StoreContactDouble(0, value, helpString);
        SendRefreshData5(2, m_sHelpString, type, value);
    }
    return 0;
}

std::int32_t CKuvVariableCtrl::GetUncertainData(std::int32_t, std::int32_t, std::int32_t) {
    // The emptiness test comes first, as it guards the access to index 0. A known value is sent
    // through contact 2 whoever asked; otherwise the question is handed on to the input.
    if (!m_contacts.empty() && m_contacts[0].hasValue)
        SendRefreshData(2, m_sHelpString, floatBits(m_contacts[0].floatValue), VT_KUV_FLOAT);
    else
        RequestContactData(0);
    return 0;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvVariableCtrl, "KuvVariable", "{77252BDF-CDBA-4FA5-98C7-497C3CDC196E}",
                     "{02C3511B-55E4-4854-A0A3-570517FE4550}", "Kuv.VariableCtrl.1", "Переменная", 1, 0)
