// The OPC UA client of a running project: the node pins are collected at run
// start and served by kuvopcua's COPCUAWork (a worker per endpoint) until run
// stop or the frame's close; its lines name the endpoint or the pin's caption. Values from the worker's thread are queued as copies in
// the frame's OpcUaValues and announced by message 1297.
#include "MainFrame.h"

#include <opcua/OpcUaWork.h>

namespace kuv {

namespace {

constexpr char kOpcUaNode[] = "Kuv.OpcUaNode.1";

OpcUaNodeKey keyOf(const OpcUaNodeRecord& r) {
    return {std::uint32_t(r.namespaceIndex), r.identifierKind == 1 ? 1u : 0u, r.nodeId};
}

OpcUaNodeRecord recordOf(const OpcUaNodeKey& k) {
    return OpcUaNodeRecord(QString(), k.identifier, std::int32_t(k.identifierType), std::int32_t(k.namespaceIndex));
}

// A worker's value in the form the frame's records convert (the bytes of one
// of the thirteen types; any other value converts to nothing).
OpcUaValue valueOf(const ua::Variant& v, std::string* text) {
    OpcUaValue out;
    out.type = OpcUaType(0);
    if (!v.isScalar() || !IsOpcUaValueType(v.type)) return out;
    out.type = OpcUaType(std::int32_t(v.type));
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_arithmetic_v<T>) {
                out.data = &x;
                out.length = sizeof x;
            } else if constexpr (std::is_same_v<T, ua::Text>) {
                *text = x.bytes;
                out.data = text->data();
                out.length = text->size();
            }
        },
        v.value);
    if (!out.data && out.type != OpcUaType::String) out.type = OpcUaType(0);
    return out;
}

// The frame's view of the worker: the worker it owns, asked as IOpcUaWorker.
class OpcUaWorkLink final : public IOpcUaWorker {
public:
    OpcUaWorkLink(const std::vector<OpcUaWorkNode>& nodes, OpcUaValues& values) : m_work(nodes), m_values(values) {
        m_work.SetCallback([this](const QString& endpoint, const OpcUaNodeKey& key, const ua::Variant& value) {
            OnOpcUaNodeValue(endpoint, key, value);
        });
    }
    ~OpcUaWorkLink() override { m_work.StopThread(); }

    void start() { m_work.StartThread(); }
    bool isConnected(const QString& endpoint) const override { return m_work.IsConnected(endpoint); }
    bool monitors(const QString& endpoint, const OpcUaNodeRecord& node) const override {
        return m_work.HasValue(endpoint, keyOf(node));
    }
    void write(const QString& endpoint, const OpcUaNodeRecord& node, const Variant& value, std::uint8_t) override {
        m_work.Write(endpoint, keyOf(node), value);   // the quality is not used
    }

private:
    // On the worker's thread: the value goes to the frame's records as a copy.
    void OnOpcUaNodeValue(const QString& endpoint, const OpcUaNodeKey& key, const ua::Variant& value) {
        std::string text;
        m_values.OnValue(this, endpoint, recordOf(key), valueOf(value, &text));
    }

    COPCUAWork m_work;
    OpcUaValues& m_values;
};

} // namespace

std::vector<OpcUaValueRecord> CMainFrame::CollectOpcUaNodes() {
    CCommon& c = *m_common;
    std::vector<OpcUaValueRecord> nodes;
    for (std::size_t i = 0; i < c.m_components.size(); ++i) {
        const ComponentInfo& r = c.m_components[i];
        Control* w = c.GetLiveComponentWnd(std::int32_t(i));
        if (!w || r.progId != QLatin1String(kOpcUaNode)) continue;
        Variant endpoint, ns, type, node;
        getProperty(w, 1, &endpoint);
        getProperty(w, 2, &ns);
        getProperty(w, 3, &type);
        getProperty(w, 4, &node);
        if (endpoint.toString().isEmpty() || node.toString().isEmpty()) continue;
        OpcUaValueRecord v;
        v.node = OpcUaNodeRecord(endpoint.toString(), node.toString(),
                                 type.toString() == QLatin1String("String") ? 1 : 0, ns.toInt());
        v.componentWindow = w->hwnd();
        v.caption = r.caption;
        nodes.push_back(std::move(v));
    }
    return nodes;
}

void CMainFrame::StartOpcUa() {
    std::vector<OpcUaValueRecord> records = CollectOpcUaNodes();
    StopOpcUa();
    std::vector<OpcUaWorkNode> nodes;
    for (const OpcUaValueRecord& r : records) nodes.push_back({r.node.endpoint, keyOf(r.node), r.caption});
    m_opcUa.reset(std::move(records));
    if (nodes.empty()) return;   // nothing to serve: no worker
    auto link = std::make_unique<OpcUaWorkLink>(nodes, m_opcUa);
    link->start();
    m_opcUaWorker = link.get();
    m_opcUaWork = std::move(link);
}

void CMainFrame::StopOpcUa() {
    // The worker ends its waits at once and is joined before it goes.
    m_opcUaWorker = nullptr;
    m_opcUaWork.reset();
}

} // namespace kuv
