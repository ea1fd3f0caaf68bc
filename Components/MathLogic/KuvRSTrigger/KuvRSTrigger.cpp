// RS-триггер: Set with Reset zero sets Q, Reset with Set zero resets it; Q is sent when it changes.
#include <ComponentModule.h>

namespace kuv {

// Keeps one bit of state between two level inputs. Each message on an input pin stores its word,
// copies it to the contact record and runs evaluate, which goes through setQ only when the state
// really flips. GetUncertainData serves the pull direction: it asks for inputs not yet known and
// answers from the output's record.
class CKuvRSTriggerCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    std::uint32_t componentVersion() const override { return 0x30000; }

    void ExchangeOwnProperties(PropExchange& px) override {
        if (!versionsReach(0x10000)) return;
        // Going through bool leaves m_q as exactly 0 or 1. evaluate compares with these two
        // values, so any other number would block both transitions.
        bool q = m_q != 0;
        px.exchange(QStringLiteral("Состояние выхода"), q, std::optional<bool>(false));
        m_q = q ? 1 : 0;
    }

    int OnCreateComponent() override {
        const QString title = QStringLiteral("RS-триггер");
        if (OnCreate(title) == -1) return -1;
        SetQueOnRun(2);
        SetIndexedCaption(title);
        AddContact(1, QStringLiteral("S"), QStringLiteral("Set"), 0.0f, 1.0f / 3.0f, CONTACT_INPUT, IN_BOOL, VALUE_FLOAT,
                   false, false, true);
        AddContact(2, QStringLiteral("R"), QStringLiteral("Reset"), 0.0f, 2.0f / 3.0f, CONTACT_INPUT, IN_BOOL,
                   VALUE_LONG, true, false, true);
        AddContact(3, QStringLiteral("Q"), QStringLiteral("Выход"), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_BOOL, VALUE_FLOAT,
                   true, true, true);
        AddPropertyManagerContact();
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        if (pinNum == 1) {
            m_s = parametr;
            StoreContactLong(0, parametr, m_sHelpString);
            evaluate();
        } else if (pinNum == 2) {
            m_r = parametr;
            StoreContactLong(1, parametr, m_sHelpString);
            evaluate();
        }
        return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownContact) override {
        for (std::size_t i = 0; i < 2 && i < m_contacts.size(); ++i)
            if (!m_contacts[i].hasValue) RequestContactData(i);
        // Tested after the requests, so an input that answered during them already counts. With
        // either input still unknown nothing is sent.
        if (m_contacts.size() > 2 && m_contacts[0].hasValue && m_contacts[1].hasValue)
            SendRefreshData(ownContact, m_contacts[2].valueHelpText, m_contacts[2].longValue, VT_KUV_LONG);
        return 0;
    }

private:
    // Levels, not edges: the input just received together with the other input's last word.
    void evaluate() {
        // Equal levels hold the state. From Q=0, S=1 with R=0 gives 1; R=1 as well keeps 1; S back
        // to 0 then gives 0.
        if (m_r != 0 && m_s == 0 && m_q == 1) setQ(0);
        else if (m_r == 0 && m_s != 0 && m_q == 0) setQ(1);
    }
    void setQ(std::int32_t q) {
        // State and record are updated before sending, so a pull or feedback caused by the send
        // meets the new value. Record index 2 belongs to pin 3, as records count from zero.
        m_q = q;
        StoreContactLong(2, m_q, m_sHelpString);
        SendRefreshData(3, m_sHelpString, m_q, VT_KUV_LONG);
    }

    std::int32_t m_r = 0;
    std::int32_t m_s = 0;
    std::int32_t m_q = 0;
};

const DispatchTable& CKuvRSTriggerCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvRSTrigger"), {});
    return t;
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvRSTriggerCtrl, "KuvRSTrigger", "{3B76852F-BAD9-402C-9839-D6B5F8738496}", "{5F74C54E-E951-45BF-BA3C-FA2646790E3A}", "Kuv.RSTrigger.1", "RS-триггер", 1, 0)
