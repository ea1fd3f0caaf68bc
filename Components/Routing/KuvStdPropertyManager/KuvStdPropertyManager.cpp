// Менеджер стандартных свойств: sets position, size, run-time visibility and
// tooltip of the components linked to its first contact, through the host.
#include <ComponentModule.h>

#include <kuv/numbers.h>

namespace kuv {

// Turns values that arrive on contacts 2 to 7 into host events, each setting one standard property
// on the components linked to contact 1. Numeric inputs come in through RefreshData and the text
// input through RefreshDataU. Both pass the event and property numbers to setOnControlled, which
// walks the links and fires once for each match. The class has no fields of its own, so no input
// value is remembered here for a component that is linked later. Both handlers finish by passing
// the unchanged arguments to the base class.
class CKuvStdPropertyManagerCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

private:
    // V has to agree with the third parameter the event declares in the dispatch table: bool for
    // the BOOL event, a 32-bit integer for LONG, QString for BSTR. With nothing linked to contact
    // 1 no event is fired.
    template <class V>
    void setOnControlled(DISPID event, DISPID property, V value) {
        // The loop runs over a copy of m_links, because fireEvent calls out of this class and a
        // link added or dropped meanwhile would invalidate an iteration over the member itself.
        for (const ContactLink& link : std::vector<ContactLink>(m_links))
            if (link.ownContact == 1) fireEvent(event, std::int32_t(link.partnerWnd), std::int32_t(property), value);
    }
};

const DispatchTable& CKuvStdPropertyManagerCtrl::staticDispatchTable() {
    // The parameter order handle, id, parametr is the order in which setOnControlled passes the
    // partner window, the property number and the value.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvStdPropertyManager"), {}, {
        event(EVENT_KUV_SET_PROPERTY_BOOL, "setCompPropertyBOOL", {VT_I4, VT_I4, VT_BOOL}).params({"handle", "id", "parametr"}),
        event(EVENT_KUV_SET_PROPERTY_LONG, "setCompPropertyLONG", {VT_I4, VT_I4, VT_I4}).params({"handle", "id", "parametr"}),
        event(EVENT_KUV_SET_PROPERTY_FLOAT, "setCompPropertyFLOAT", {VT_I4, VT_I4, VT_R4}).params({"handle", "id", "parametr"}),
        event(EVENT_KUV_SET_PROPERTY_BSTR, "setCompPropertyBSTR", {VT_I4, VT_I4, VT_BSTR}).params({"handle", "id", "parametr"}),
    });
    return t;
}

namespace {
// The inputs 2 to 5 and the base property each sets.
constexpr DISPID kGeometry[] = {DISPID_KUV_LEFT, DISPID_KUV_TOP, DISPID_KUV_WIDTH, DISPID_KUV_HEIGHT};
} // namespace

int CKuvStdPropertyManagerCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Менеджер стандартных свойств");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    AddContact(1, QString(), QStringLiteral("Контакт соединения с управляемым компонентом"), 0.5f, 0.0f, CONTACT_TOP,
               OUT_MANAGE, VALUE_MANAGER, true, false, true);
    struct Input {
        const char* name;
        const char* description;
        std::int32_t type, valueKind;
    };
    static const Input inputs[] = {
        {"Left", "Координата X ЛВ угла", IN_SIGNAL, VALUE_FLOAT},
        {"Top", "Координата Y ЛВ угла", IN_SIGNAL, VALUE_FLOAT},
        {"Width", "Ширина компонента", IN_SIGNAL, VALUE_FLOAT},
        {"Height", "Высота компонента", IN_SIGNAL, VALUE_FLOAT},
        {"Visibility", "Видимость компонента в режиме запуска", IN_BOOL, VALUE_LONG},
        {"ToolTip", "Подсказка для компонента", IN_STRING, VALUE_LONG},
    };
    // Numbering starts at 2 because contact 1 is the managing one. The row order therefore fixes
    // the pin numbers tested in RefreshData and RefreshDataU: Left is 2, Visibility 6, ToolTip 7.
    // A row inserted in the middle would shift those after it.
    std::int32_t number = 2;
    for (const Input& in : inputs) {
        // Sevenths space the six inputs evenly: contact 2 sits at 1/7 and contact 7 at 6/7.
        AddContact(number, QString::fromUtf8(in.name), QString::fromUtf8(in.description), 0.0f,
                   float(number - 1) / 7.0f, CONTACT_INPUT, in.type, in.valueKind, true, false, true);
        ++number;
    }
    return 0;
}

std::int32_t CKuvStdPropertyManagerCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum,
                                                     const QString& helpString, std::int32_t parametr,
                                                     std::int32_t parametrType) {
    if (m_bRunning) {
        // The range check keeps the index into kGeometry within 0 to 3; pin 4, for example, takes
        // entry 2, the width.
        if (pinNum >= 2 && pinNum <= 5) {
            // The word is read as a float whatever its type code.
            setOnControlled(EVENT_KUV_SET_PROPERTY_LONG, kGeometry[pinNum - 2], x86Trunc(bitsFloat(parametr)));
        } else if (pinNum == 6) {
            // Just the value 1 means visible; 0, 2 or -1 all give false.
            setOnControlled(EVENT_KUV_SET_PROPERTY_BOOL, DISPID_KUV_VISIBLEATRUNTIME, parametr == 1);
        }
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvStdPropertyManagerCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum,
                                                      const QString& helpString, Address record) {
    const ValueRecord* r = record.as<const ValueRecord>();
    // The tests run in this order so that textPointer() is dereferenced only for a record that is
    // present, marked as text and carrying a pointer.
    if (pinNum == 7 && r && r->type == RECORD_TEXT && r->payload.pointer)
        setOnControlled(EVENT_KUV_SET_PROPERTY_BSTR, DISPID_KUV_TOOLTIP, QString(*r->textPointer()));
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvStdPropertyManagerCtrl, "KuvStdPropertyManager",
                     "{DAEBA1B8-8B2C-437C-92F2-7DE31FF299D7}", "{34A98B9B-5BF6-4594-8037-CE4E402D42B2}",
                     "Kuv.StdPropertyManager.1", "Менеджер стандартных свойств", 1, 0)
