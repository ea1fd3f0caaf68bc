// Разность: for every value received, its difference from the previous one.
#include <ComponentModule.h>

namespace kuv {

// Sends the change between successive values: each value on contact 1 is compared with the one
// before it, and the difference goes out on contact 2. The previous value lives in m_previous
// between calls and is cleared by every run mode change.
class CKuvDeltaMeterCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::uint32_t componentVersion() const override { return 0x30000; }
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    float m_previous = 0;
    float m_current = 0;
    float m_delta = 0;
};

// Adds no properties of its own; the link to the base table keeps the inherited ones reachable.
const DispatchTable& CKuvDeltaMeterCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvDeltaMeter"), {});
    return t;
}

int CKuvDeltaMeterCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Разность");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QStringLiteral("Вход"), QStringLiteral("Вход"), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT,
               true, false, true);
    AddContact(2, QStringLiteral("Выход"), QStringLiteral("Выход"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL,
               VALUE_FLOAT, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

LRESULT CKuvDeltaMeterCtrl::OnRunMode(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRunMode(w, l);
    // After this reset the first value is compared with 0 and so goes out unchanged: 5, 8, 6 send
    // 5, 3, -2.
    m_previous = m_current = m_delta = 0;
    return 0;
}

std::int32_t CKuvDeltaMeterCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        m_current = bitsFloat(parametr);
        m_delta = m_current - m_previous;
        SendFloat(2, m_delta);
        // Has to follow the subtraction, or every difference would be 0. A NaN stored here makes
        // the next difference NaN too, after which finite values recover.
        m_previous = m_current;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvDeltaMeterCtrl, "KuvDeltaMeter", "{C33985CB-BD8D-43BF-B4B2-88D73C64918C}",
                     "{4C5FBD15-73F3-4109-B2D4-5867159C38B2}", "Kuv.DeltaMeter.1", "Разность", 1, 0)
