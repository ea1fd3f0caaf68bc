// Обмен с OPC UA: binds the project to one node of an OPC UA server. A value
// on the input goes to the host (event 179 with the node's address), which
// writes it; the values the host reads from the node come back by SetData and
// leave on the outputs with a good-quality flag. The OPC UA work is the host's.
#include <ComponentModule.h>

#include <kuv/numbers.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace kuv {

namespace {

constexpr DISPID EVENT_KUV_OPC_UA_WRITE = 179;
constexpr std::uint8_t kGood = 192;

enum class Quality { Good, Uncertain, Bad };
Quality classOf(std::uint8_t q) { return q >= 192 ? Quality::Good : q >= 64 ? Quality::Uncertain : Quality::Bad; }

// A double as the base's 32-bit word: truncated toward zero, saturated (NaN gives 0).
std::int32_t saturatedWord(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT_MAX;
    if (d <= -2147483648.0) return INT_MIN;
    return std::int32_t(d);
}

// The identifier of a numeric node: its leading decimal digits as an unsigned
// 32-bit number, 0 when there are none or they do not fit.
std::uint32_t numericId(const QString& text) {
    std::uint64_t v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = v * 10 + std::uint64_t(c.unicode() - '0');
        if (v > 0xFFFFFFFFull) return 0;
    }
    return std::uint32_t(v);
}

} // namespace

class CKuvOpcUaNodeCtrl : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    CKuvOpcUaNodeCtrl() { m_textRecord.stamp = -1.0; m_textRecord.payload.f64 = -1.0; }
    int OnCreateComponent() override;
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    std::int32_t RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString, double value,
                              std::int32_t type) override;
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override;

    QString GetEndpoint() const { return m_endpoint; }
    void SetEndpoint(const QString& v) {
        m_endpoint = v;
        SetModifiedFlag();
    }
    std::int32_t GetNamespaceIndex() const { return m_namespaceIndex; }
    void SetNamespaceIndex(std::int32_t v) {
        m_namespaceIndex = v;
        SetModifiedFlag();
    }
    QString GetNodeType();
    void SetNodeType(const QString& v);
    QString GetNodeId() const;
    void SetNodeId(const QString& v) {
        m_nodeId = v;
        SetModifiedFlag();
    }
    void SetData(Variant* value, std::uint8_t quality);

private:
    void FireInputDataChanged();
    void DeliverValue(const Variant& value, std::uint8_t quality);
    void SendDouble(double d, std::uint8_t quality);

    QString m_endpoint = QStringLiteral("opc.tcp://localhost:16665");
    std::int32_t m_namespaceIndex = 0;
    std::int32_t m_nodeType = 0;   // 0 numeric, 1 string
    QString m_nodeId = QStringLiteral("2262");
    Variant m_value;
    std::uint8_t m_quality = 0;
    ValueRecord m_textRecord;      // carries text values to contact 3
    QString m_text;                // the text the record points at
};

const DispatchTable& CKuvOpcUaNodeCtrl::staticDispatchTable() {
    using C = CKuvOpcUaNodeCtrl;
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvOpcUaNode"), {
        property<&C::GetEndpoint, &C::SetEndpoint>(1, "Endpoint").help("OPC UA Server endpoint"),
        property<&C::GetNamespaceIndex, &C::SetNamespaceIndex>(2, "NamespaceIndex").help("OPC UA node namespace index"),
        property<&C::GetNodeType, &C::SetNodeType>(3, "NodeType").help("OPC UA node type:Numeric;String;"),
        property<&C::GetNodeId, &C::SetNodeId>(4, "NodeId").help("OPC UA node identifier"),
        method<&C::SetData>(5, "SetData").params({"value", "quality"}),
    }, {
        event(EVENT_KUV_OPC_UA_WRITE, "InputDataChanged", {VT_VARIANT, VT_UI1, VT_BSTR, VT_I4, VT_I4, VT_BSTR})
            .params({"value", "quality", "endpoint", "namespaceIndex", "nodeType", "nodeId"}),
    });
    return t;
}

int CKuvOpcUaNodeCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("Обмен с OPC UA");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    SetSideOffsets(1, 1, 0, 1);
    ApplyStandardSize(180, 50, 0, 0, true);
    const float third = 1.0f / 3, twoThirds = 2.0f / 3;
    AddContact(1, QStringLiteral("Данные"), QStringLiteral("Значение для записи в OPC UA"), 0.0f, third, CONTACT_INPUT,
               IN_ALL, VALUE_FLOAT, true, false, true);
    AddContact(2, QStringLiteral("Качество"), QStringLiteral("Качество входных данных"), 0.0f, twoThirds, CONTACT_INPUT,
               IN_BOOL, VALUE_LONG, true, false, true);
    AddContact(3, QStringLiteral("Данные"), QStringLiteral("Значение из OPC UA"), 1.0f, third, CONTACT_OUTPUT, OUT_ALL,
               VALUE_FLOAT, true, true, true);
    AddContact(4, QStringLiteral("Качество"), QStringLiteral("Качество выходных данных"), 1.0f, twoThirds,
               CONTACT_OUTPUT, OUT_BOOL, VALUE_LONG, true, true, true);
    AddPropertyManagerContact();
    return 0;
}

QString CKuvOpcUaNodeCtrl::GetNodeType() {
    if (m_nodeType != 0 && m_nodeType != 1) m_nodeType = 0;
    return m_nodeType == 1 ? QStringLiteral("String") : QStringLiteral("Numeric");
}

void CKuvOpcUaNodeCtrl::SetNodeType(const QString& v) {
    m_nodeType = v == QLatin1String("String") ? 1 : 0;
    SetModifiedFlag();
}

QString CKuvOpcUaNodeCtrl::GetNodeId() const {
    // Node identifiers are unsigned 32-bit numbers.
    return m_nodeType == 1 ? m_nodeId : QString::number(numericId(m_nodeId));
}

void CKuvOpcUaNodeCtrl::FireInputDataChanged() {
    fireEvent(EVENT_KUV_OPC_UA_WRITE, m_value, m_quality, m_endpoint, m_namespaceIndex, m_nodeType, m_nodeId);
}

std::int32_t CKuvOpcUaNodeCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                            std::int32_t parametr, std::int32_t parametrType) {
    if (pinNum == 1) {
        if (parametrType == VT_KUV_LONG || (parametrType >= 10 && parametrType <= 12)) {
            m_value = Variant(parametr);
        } else if (parametrType == VT_KUV_FLOAT || parametrType == VT_KUV_FLOAT_BAD ||
                   parametrType == VT_KUV_FLOAT_UNCERTAIN) {
            float f;
            std::memcpy(&f, &parametr, sizeof f);
            m_value = Variant(f);
        }
        FireInputDataChanged();
    } else if (pinNum == 2) {
        m_quality = parametr != 0 ? kGood : 0;
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

std::int32_t CKuvOpcUaNodeCtrl::RefreshData5(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             double value, std::int32_t type) {
    if (pinNum == 1 && (type == VT_KUV_DOUBLE || type == VT_KUV_DOUBLE_BAD || type == VT_KUV_DOUBLE_UNCERTAIN))
        m_value = Variant(value);
    if (pinNum == 2) m_quality = value == 0 ? 0 : kGood;
    if (pinNum == 1 || pinNum == 2) FireInputDataChanged();
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, saturatedWord(value), type);
}

std::int32_t CKuvOpcUaNodeCtrl::RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                             Address record) {
    const auto* r = record.as<const ValueRecord>();
    if (pinNum == 1 && r && r->textPointer()) {
        m_value = Variant(QString(*r->textPointer()));   // a copy: the sender's text lives only during the call
        FireInputDataChanged();
    }
    return CKuvBasicOle::RefreshDataU(sourceWnd, pinNum, helpString, record);
}

void CKuvOpcUaNodeCtrl::SetData(Variant* value, std::uint8_t quality) {
    m_value = value ? (value->isByRef() ? value->deref() : *value) : Variant();
    m_quality = quality;
    DeliverValue(m_value, m_quality);
    SetModifiedFlag();
}

void CKuvOpcUaNodeCtrl::SendDouble(double d, std::uint8_t quality) {
    // Doubles of every quality go as doubles, with the code of their quality.
    const Quality q = classOf(quality);
    SendRefreshData5(3, m_sHelpString,
                     q == Quality::Good ? VT_KUV_DOUBLE : q == Quality::Uncertain ? VT_KUV_DOUBLE_UNCERTAIN
                                                                                  : VT_KUV_DOUBLE_BAD,
                     d);
}

void CKuvOpcUaNodeCtrl::DeliverValue(const Variant& value, std::uint8_t quality) {
    const QString& name = m_sHelpString;
    switch (value.vt()) {
    case VT_R4: {
        const Quality q = classOf(quality);
        SendRefreshData(3, name, floatBits(value.r4()),
                        q == Quality::Good ? VT_KUV_FLOAT : q == Quality::Uncertain ? VT_KUV_FLOAT_UNCERTAIN
                                                                                    : VT_KUV_FLOAT_BAD);
        break;
    }
    case VT_R8: SendDouble(value.r8(), quality); break;
    // 64-bit integers do not fit the 32-bit word: they go as doubles.
    case VT_I8: SendDouble(double(value.i8()), quality); break;
    case VT_UI8: SendDouble(double(value.ui8()), quality); break;
    case VT_BSTR:
        m_text = value.bstr();
        m_textRecord = ValueRecord::text(&m_text);
        SendRefreshDataU(3, m_text, &m_textRecord);
        break;
    case VT_I2: SendRefreshData(3, name, std::int32_t(std::int16_t(value.i4())), VT_KUV_LONG); break;
    case VT_BOOL: SendRefreshData(3, name, std::int32_t(value.boolVal()), VT_KUV_LONG); break;
    case VT_I1: SendRefreshData(3, name, std::int32_t(std::int8_t(value.i4())), VT_KUV_LONG); break;
    case VT_UI1: SendRefreshData(3, name, std::int32_t(std::uint8_t(value.ui4())), VT_KUV_LONG); break;
    case VT_UI2: SendRefreshData(3, name, std::int32_t(std::uint16_t(value.ui4())), VT_KUV_LONG); break;
    case VT_I4:
    case VT_UI4: SendRefreshData(3, name, std::int32_t(value.ui4()), VT_KUV_LONG); break;
    default: SendRefreshData(3, name, 0, VT_KUV_LONG); break;
    }
    SendRefreshData(4, name, classOf(quality) == Quality::Good ? 1 : 0, VT_KUV_LONG);
}

} // namespace kuv

KUV_COMPONENT_MODULE(kuv::CKuvOpcUaNodeCtrl, "KuvOpcUaNode", "{B86CD807-E8DB-49E2-BB30-F89E312E244D}",
                     "{A7AC6373-F413-4B16-BD5F-69312F5697C7}", "Kuv.OpcUaNode.1", "Обмен с OPC UA", 1, 0)
