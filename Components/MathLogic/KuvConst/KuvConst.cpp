// Константа: one constant in four forms; the value type selects the form its output sends.
#include <ComponentModule.h>

namespace kuv {

// Holds four independent constants and sends one of them on contact 1, picked by the type name in
// m_valueType. Sending is triggered by run mode, by a new connection, or by a change to the
// constant whose type is selected. All three paths end in send(), which alone decides the wire
// form. The constants are not converted into one another: setting the long leaves the float as it
// was.
class CKuvConstCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (!versionsReach(0x10000)) return;
        // The flag is kept as an integer but saved as a bool, hence the local copy. After the
        // exchange it is written back as 1 or 0, so a -1 from the setter becomes 1 even when
        // saving.
        bool b = m_bool != 0;
        px.exchange(QStringLiteral("Значение константы типа float"), m_float, std::optional<float>(0.0f));
        px.exchange(QStringLiteral("Значение константы типа bool"), b, std::optional<bool>(false));
        px.exchange(QStringLiteral("Значение константы типа long"), m_long, std::optional<std::int32_t>(0));
        px.exchange(QStringLiteral("Значение константы типа double"), m_double, std::optional<double>(0.0));
        // The type is saved by name, so renaming a type would make stored blocks fall through to
        // the float branch of send().
        px.exchange(QStringLiteral("Тип значения константы"), m_valueType, std::optional<QString>(QStringLiteral("float")));
        m_bool = b ? 1 : 0;
    }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("Константа");
        if (OnCreate(title) == -1) return -1;
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("Конст. {Yn}"), QStringLiteral("Выход"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_ALL,
                   VALUE_FLOAT, true, true, true);
        AddPropertyManagerContact();
        return 0;
    }

    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        // The flag is read after the base handler has run, and nothing is sent if it is clear.
        if (m_bRunning) send();
        return 0;
    }

    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override {
        CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
        // Sends on every connection notice without looking at m_bRunning, so a partner connected
        // outside run mode is sent the constant as well.
        send();
        return 0;
    }

    float GetValue() const { return m_float; }
    void SetValue(float v) { m_float = v; sendIf("float"); }
    bool GetValueBool() const { return m_bool != 0; }
    // True is stored as -1 here but as 1 after an exchange; readers compare with zero, and send()
    // puts out 1 in both cases.
    void SetValueBool(bool v) { m_bool = v ? -1 : 0; sendIf("bool"); }
    std::int32_t GetValueLong() const { return m_long; }
    void SetValueLong(std::int32_t v) { m_long = v; sendIf("long"); }
    double GetValueDouble() const { return m_double; }
    void SetValueDouble(double v) { m_double = v; sendIf("double"); }
    QString GetValueType() const { return m_valueType; }
    // Changing the type sends nothing by itself; the constant goes out in its new form at the next
    // send().
    void SetValueType(const QString& t) { m_valueType = t; SetModifiedFlag(); }

private:
    // Stores are silent unless the changed constant is the selected one: with type "bool", setting
    // the long to 7 only marks the block as modified. The caller must assign the value before
    // calling this.
    void sendIf(const char* form) {
        if (m_valueType == QLatin1String(form)) send();
        SetModifiedFlag();
    }
    // Names are compared exactly, and any name other than the first three is sent as float. The
    // double has its own call because its 64 bits do not fit the 32-bit parameter; the float
    // travels as its bit pattern, so 1.0 goes out as 0x3F800000.
    void send() {
        if (m_valueType == QLatin1String("bool")) SendRefreshData(1, m_sHelpString, m_bool != 0 ? 1 : 0, VT_KUV_LONG);
        else if (m_valueType == QLatin1String("long")) SendRefreshData(1, m_sHelpString, m_long, VT_KUV_LONG);
        else if (m_valueType == QLatin1String("double")) SendRefreshData5(1, m_sHelpString, VT_KUV_DOUBLE, m_double);
        else SendRefreshData(1, m_sHelpString, floatBits(m_float), VT_KUV_FLOAT);
    }

    float m_float = 0;
    std::int32_t m_bool = 0;
    std::int32_t m_long = 0;
    double m_double = 0;
    QString m_valueType = QStringLiteral("float");
};

const DispatchTable& CKuvConstCtrl::staticDispatchTable() {
    using C = CKuvConstCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvConst"), {
        property<&C::GetValue, &C::SetValue>(1, "Value").help(QStringLiteral("Значение константы типа float")),
        property<&C::GetValueBool, &C::SetValueBool>(2, "ValueBool").help(QStringLiteral("Значение константы типа bool")),
        property<&C::GetValueLong, &C::SetValueLong>(3, "ValueLong").help(QStringLiteral("Значение константы типа long")),
        property<&C::GetValueDouble, &C::SetValueDouble>(4, "ValueDouble").help(QStringLiteral("Значение константы типа double")),
        property<&C::GetValueType, &C::SetValueType>(5, "ValueType").help(QStringLiteral("Тип значения константы:float;bool;long;double;")),
    });
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvConstCtrl, "KuvConst", "{2A6C1BBC-0C8D-48FC-8AB2-9DC96B470673}", "{E0979285-87A6-48D8-9EB1-C0550504A902}", "Kuv.Const.1", "Константа", 1, 0)
