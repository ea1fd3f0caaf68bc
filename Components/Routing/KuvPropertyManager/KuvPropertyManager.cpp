// Менеджер свойств: grows one input per own property of the component linked to
// its first contact (read from that component's type information) and asks the
// host to set the property when a value arrives.
#include <ComponentModule.h>

#include <cmath>

namespace kuv {

class CKuvPropertyManagerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override;
    LRESULT OnRemoveLink(WPARAM w, LPARAM l) override;
    LRESULT OnRunMode(WPARAM w, LPARAM l) override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

private:
    // One own property of the controlled component.
    struct Property {
        std::int32_t contactType = IN_ALL;
        QString name;
        QString description;
        QString typeName;
        VARTYPE vt = VT_EMPTY;
        DISPID id = 0;
    };
    // Contact numbers stay within the host's 1 to 100: contact 1 and at most 99 properties.
    static constexpr std::size_t kMaxProperties = 99;
    enum class Kind { None, Integer, Real, Logic, Text };
    static Kind kindOf(const QString& typeName);

    void BuildPropertyTable(IDispatch* partner);
    void RebuildContacts();
    const Property* propertyOf(std::int32_t pin) const {
        const std::int32_t e = pin - 2;
        return e >= 0 && std::size_t(e) < m_table.size() ? &m_table[std::size_t(e)] : nullptr;
    }
    template <class V>
    void setOnControlled(DISPID event, DISPID property, V value) {
        for (const ContactLink& link : std::vector<ContactLink>(m_links))
            if (link.ownContact == 1) fireEvent(event, std::int32_t(link.partnerWnd), std::int32_t(property), value);
    }

    std::vector<Property> m_table;
    std::int32_t m_builtProperties = 0;
};

const DispatchTable& CKuvPropertyManagerCtrl::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvPropertyManager"), {}, {
        event(EVENT_KUV_SET_PROPERTY_BOOL, "setCompPropertyBOOL", {VT_I4, VT_I4, VT_BOOL}).params({"handle", "id", "parametr"}),
        event(EVENT_KUV_SET_PROPERTY_LONG, "setCompPropertyLONG", {VT_I4, VT_I4, VT_I4}).params({"handle", "id", "parametr"}),
        event(EVENT_KUV_SET_PROPERTY_FLOAT, "setCompPropertyFLOAT", {VT_I4, VT_I4, VT_R4}).params({"handle", "id", "parametr"}),
        event(EVENT_KUV_SET_PROPERTY_BSTR, "setCompPropertyBSTR", {VT_I4, VT_I4, VT_BSTR}).params({"handle", "id", "parametr"}),
    });
    return t;
}

int CKuvPropertyManagerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Менеджер свойств");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    m_table.clear();
    RebuildContacts();
    return 0;
}

CKuvPropertyManagerCtrl::Kind CKuvPropertyManagerCtrl::kindOf(const QString& t) {
    static const char* const integers[] = {"short", "long", "WORD", "DWORD", "LONGLONG", "ULONGLONG", "int", "UINT",
                                           "OLE_COLOR"};
    for (const char* n : integers)
        if (t == QLatin1String(n)) return Kind::Integer;
    if (t == QLatin1String("float") || t == QLatin1String("double")) return Kind::Real;
    if (t == QLatin1String("VARIANT_BOOL")) return Kind::Logic;
    if (t == QLatin1String("LPCOLESTR") || t == QLatin1String("VT_LPSTR") || t == QLatin1String("VT_LPWSTR"))
        return Kind::Text;
    return Kind::None;
}

void CKuvPropertyManagerCtrl::BuildPropertyTable(IDispatch* partner) {
    m_table.clear();
    const TypeInfo* info = partner ? partner->GetTypeInfo() : nullptr;
    if (!info) return;
    for (unsigned index = 0; index <= 1000 && m_table.size() < kMaxProperties; ++index) {
        const VarDesc* var = info->GetVarDesc(index);
        if (!var) break;
        // Ids from 200 on are the base's properties, common to every component.
        if (var->memid >= 200) continue;
        QString name = var->name, help = var->doc;
        info->GetDocumentation(var->memid, &name, &help);
        Property p;
        p.vt = var->vt;
        p.id = var->memid;
        p.name = name;
        p.description = help.section(QLatin1Char(':'), 0, 0);
        p.typeName = typeName(var->vt);
        if (var->vt == VT_I4 && name.toLower().contains(QLatin1String("color"))) p.typeName = QStringLiteral("OLE_COLOR");
        switch (kindOf(p.typeName)) {
        case Kind::Integer:
            p.contactType = (var->vt == VT_I2 || var->vt == VT_I4 || var->vt == VT_INT) ? IN_SIGNAL : IN_POLYSIGNAL;
            break;
        case Kind::Real:
            p.contactType = IN_SIGNAL;
            break;
        case Kind::Logic:
            p.contactType = IN_BOOL;
            break;
        case Kind::Text:
            p.contactType = IN_STRING;
            break;
        case Kind::None:
            continue;
        }
        m_table.push_back(p);
    }
}

void CKuvPropertyManagerCtrl::RebuildContacts() {
    const std::int32_t n = std::int32_t(m_table.size());
    m_contacts.clear();
    AddContact(1, QString(), QStringLiteral("Контакт соединения с управляемым компонентом"), 0.5f, 0.0f, CONTACT_TOP,
               OUT_MANAGE, VALUE_MANAGER, true, false, true);
    for (std::int32_t i = 0; i < n; ++i) {
        const Property& p = m_table[std::size_t(i)];
        AddContact(i + 2, p.name, p.description, 0.0f, float(i + 1) / float(n + 1), CONTACT_INPUT, p.contactType,
                   VALUE_LONG, true, false, true);
    }
    // Withdraw the numbers that no longer exist (contact 1 always stays).
    for (std::int32_t number = n + 2; number <= m_builtProperties + 1; ++number) {
        WithdrawContact(number);
    }
    m_builtProperties = n;
    const std::int32_t height = 14 * n + 50;
    SetHeight(std::uint32_t(height));
    m_nStdHeight = height;
}

std::int32_t CKuvPropertyManagerCtrl::ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact,
                                                     std::int32_t partnerWnd, std::int32_t partnerContact) {
    CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
    if (ownContact != 1) return 0;
    m_table.clear();
    for (const ContactLink& link : m_links) {
        // Each partner's run starts from an empty table: the last one wins.
        if (link.ownContact == 1 && link.partnerDispatch && IsWindow(link.partnerWnd))
            BuildPropertyTable(link.partnerDispatch);
    }
    RebuildContacts();
    if (m_contacts.size() > 1) OnGetContacts(0, 0);
    return 0;
}

LRESULT CKuvPropertyManagerCtrl::OnRemoveLink(WPARAM w, LPARAM l) {
    CKuvBasicOle::OnRemoveLink(w, l);
    if (std::int32_t(l) == 1) {
        bool left = false;
        for (const ContactLink& link : m_links) left = left || link.ownContact == 1;
        if (!left) {
            m_table.clear();
            RebuildContacts();
        }
    }
    OnGetContacts(0, 0);
    return 0;
}

LRESULT CKuvPropertyManagerCtrl::OnRunMode(WPARAM w, LPARAM) {
    // Not the base's handling: the inputs work in design and run alike.
    HideControl(w != 0);
    return 0;
}

std::int32_t CKuvPropertyManagerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                  const QString& helpString, std::int32_t parametr,
                                                  std::int32_t parametrType) {
    if (const Property* p = propertyOf(pinNum)) {
        const bool isLong = parametrType == VT_KUV_LONG, isFloat = parametrType == VT_KUV_FLOAT;
        const float f = bitsFloat(parametr);
        switch (kindOf(p->typeName)) {
        case Kind::Integer:
            if (isLong) setOnControlled(EVENT_KUV_SET_PROPERTY_LONG, p->id, parametr);
            else if (isFloat) setOnControlled(EVENT_KUV_SET_PROPERTY_FLOAT, p->id, std::floor(f));
            break;
        case Kind::Real:
            if (isLong) setOnControlled(EVENT_KUV_SET_PROPERTY_FLOAT, p->id, float(parametr));
            else if (isFloat) setOnControlled(EVENT_KUV_SET_PROPERTY_FLOAT, p->id, f);
            break;
        case Kind::Logic:
            if (isLong) setOnControlled(EVENT_KUV_SET_PROPERTY_BOOL, p->id, parametr != 0);
            break;
        default:
            break;
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvPropertyManagerCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                   const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    const Property* p = propertyOf(pinNum);
    if (p && kindOf(p->typeName) == Kind::Text && r && r->type == RECORD_TEXT && r->payload.pointer)
        setOnControlled(EVENT_KUV_SET_PROPERTY_BSTR, p->id, QString(*r->textPointer()));
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvPropertyManagerCtrl, "KuvPropertyManager", "{3F65C4D0-B3BF-470F-8C6C-A8C238337732}",
                     "{7761E389-E88A-4DB2-85B9-0E7807E15714}", "Kuv.PropertyManage.1", "Менеджер свойств", 1, 0)
