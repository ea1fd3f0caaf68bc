#include <opcua/OpcUaWork.h>

#include <kuv/oletime.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace kuv {

namespace {

constexpr std::uint64_t kPassPauseMs = 100;
constexpr std::uint32_t kServerCurrentTime = 2258;

template <class T>
bool inRange(double f) {
    return f >= double(std::numeric_limits<T>::min()) && f <= double(std::numeric_limits<T>::max());
}

template <class T>
bool fromDouble(double d, ua::BuiltIn target, ua::Variant* out) {
    if (std::isnan(d)) return false;
    const double f = std::floor(d);
    if constexpr (sizeof(T) == 8) {
        // 2^63 and 2^64 are the first values out of range (max() rounds up to them as doubles).
        const double upper = std::is_signed_v<T> ? 9223372036854775808.0 : 18446744073709551616.0;
        if (!(f >= double(std::numeric_limits<T>::min()) && f < upper)) return false;
    } else if (!inRange<T>(f)) {
        return false;
    }
    *out = ua::Variant(target, T(f));
    return true;
}

template <class T>
bool fromLong(std::int64_t v, ua::BuiltIn target, ua::Variant* out) {
    if (v < std::int64_t(std::numeric_limits<T>::min())) return false;
    if (v > 0 && std::uint64_t(v) > std::uint64_t(std::numeric_limits<T>::max())) return false;
    *out = ua::Variant(target, T(v));
    return true;
}

} // namespace

std::uint32_t OpcUaNumericId(const QString& text, bool* fits) {
    std::uint64_t v = 0;
    bool ok = true;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = v * 10 + std::uint64_t(c.unicode() - '0');
        if (v > 0xFFFFFFFFull) {
            ok = false;
            break;
        }
    }
    if (fits) *fits = ok;
    return ok ? std::uint32_t(v) : 0;
}

ua::NodeId BuildNodeId(const OpcUaNodeKey& key) {
    if (key.namespaceIndex > 0xFFFF) return {};
    const auto ns = std::uint16_t(key.namespaceIndex);
    if (key.identifierType == 1) return ua::NodeId::String(ns, key.identifier.toUtf8().toStdString());
    bool fits = true;
    const std::uint32_t id = OpcUaNumericId(key.identifier, &fits);
    return fits ? ua::NodeId::Numeric(ns, id) : ua::NodeId();
}

bool IsOpcUaValueType(ua::BuiltIn type) { return type >= ua::BuiltIn::Boolean && type <= ua::BuiltIn::DateTime; }

bool ConvertOpcUaWrite(const Variant& value, ua::BuiltIn target, ua::Variant* out) {
    using B = ua::BuiltIn;
    switch (value.vt()) {
    case VT_I4: {
        const std::int64_t v = value.i4();
        switch (target) {
        case B::Boolean: *out = ua::Variant(target, v != 0); return true;
        case B::SByte: return fromLong<std::int8_t>(v, target, out);
        case B::Byte: return fromLong<std::uint8_t>(v, target, out);
        case B::Int16: return fromLong<std::int16_t>(v, target, out);
        case B::UInt16: return fromLong<std::uint16_t>(v, target, out);
        case B::Int32: return fromLong<std::int32_t>(v, target, out);
        case B::UInt32: return fromLong<std::uint32_t>(v, target, out);
        case B::Int64: *out = ua::Variant(target, std::int64_t(v)); return true;
        case B::UInt64: return fromLong<std::uint64_t>(v, target, out);
        case B::Float: *out = ua::Variant(target, float(v)); return true;
        case B::Double: *out = ua::Variant(target, double(v)); return true;
        default: return false;
        }
    }
    case VT_R4:
    case VT_R8: {
        const double d = value.vt() == VT_R4 ? double(value.r4()) : value.r8();
        switch (target) {
        case B::Boolean:
            if (std::isnan(d)) return false;
            *out = ua::Variant(target, d != 0.0);
            return true;
        case B::SByte: return fromDouble<std::int8_t>(d, target, out);
        case B::Byte: return fromDouble<std::uint8_t>(d, target, out);
        case B::Int16: return fromDouble<std::int16_t>(d, target, out);
        case B::UInt16: return fromDouble<std::uint16_t>(d, target, out);
        case B::Int32: return fromDouble<std::int32_t>(d, target, out);
        case B::UInt32: return fromDouble<std::uint32_t>(d, target, out);
        case B::Int64: return fromDouble<std::int64_t>(d, target, out);
        case B::UInt64: return fromDouble<std::uint64_t>(d, target, out);
        case B::Float:
            if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX)) return false;
            *out = ua::Variant(target, float(d));
            return true;
        case B::Double: *out = ua::Variant(target, d); return true;
        default: return false;
        }
    }
    case VT_BSTR:
        if (target != B::String) return false;
        *out = ua::Variant(target, ua::Text(value.bstr().toUtf8().toStdString()));
        return true;
    default: return false;
    }
}

COPCUANode::COPCUANode(const OpcUaNodeKey& key, std::uint32_t handle)
    : identifier(key.identifier), identifierType(key.identifierType), namespaceIndex(key.namespaceIndex),
      nodeId(BuildNodeId(key)), clientHandle(handle) {}

// ---- connection ----------------------------------------------------------------------------------

COPCUAConnection::COPCUAConnection(QString endpoint, ua::Waiter& waiter, ua::ClientConfig config)
    : m_endpoint(std::move(endpoint)), m_waiter(waiter), m_config(std::move(config)) {}

COPCUAConnection::~COPCUAConnection() {
    if (m_client) m_client->close();   // the session and its subscription end with it
}

void COPCUAConnection::SetCallback(OpcUaValueCallback callback) {
    if (m_callbackSet) return;
    m_callback = std::move(callback);
    m_callbackSet = true;
}

void COPCUAConnection::AddNode(const OpcUaNodeKey& key) {
    if (m_nodes.count(key)) return;
    m_nodes.emplace(key, std::make_unique<COPCUANode>(key, std::uint32_t(m_nodes.size() + 1)));
}

void COPCUAConnection::QueueWrite(const OpcUaNodeKey& key, const Variant& value) {
    std::lock_guard lock(m_lock);
    m_pendingWrites[key] = value;
}

bool COPCUAConnection::HasValue(const OpcUaNodeKey& key) const {
    const auto it = m_nodes.find(key);
    return it != m_nodes.end() && it->second->hasValue.load();
}

int COPCUAConnection::Socket() const { return m_client && m_client->isConnected() ? m_client->socket() : -1; }

void COPCUAConnection::Report(const COPCUANode& node, const ua::Variant& value) {
    if (!m_callbackSet) return;
    m_callback(m_endpoint, OpcUaNodeKey{node.namespaceIndex, node.identifierType, node.identifier}, value);
}

void COPCUAConnection::Connect() {
    if (m_client) {
        m_client->close();
        m_client.reset();
    }
    m_subscriptionId = 0;
    for (auto& [key, node] : m_nodes) node->monitoredItemId = 0;
    m_client = std::make_unique<ua::Client>(m_config, m_waiter);
    m_client->setDataChangeHandler(
        [this](std::uint32_t handle, const ua::DataValue& value) { OnMonitoredItem(handle, value); });
    // The endpoint goes as it is (UTF-8, any length the transport takes).
    if (!ua::status::isGood(m_client->connect(m_endpoint.toUtf8().toStdString()))) return;
    ReadAllValues();
    CreateSubscription();
}

void COPCUAConnection::ReadAllValues() {
    if (!m_client || !m_client->isConnected()) return;
    std::vector<COPCUANode*> nodes;
    std::vector<ua::ReadValueId> ids;
    for (auto& [key, node] : m_nodes)
        if (!node->hasValue.load() && !node->nodeId.isNull()) {
            nodes.push_back(node.get());
            ids.push_back({node->nodeId, ua::kAttributeValue});
        }
    if (ids.empty()) return;
    std::vector<ua::DataValue> results;
    if (!ua::status::isGood(m_client->read(ids, &results))) return;
    std::vector<COPCUANode*> valued;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        COPCUANode& node = *nodes[i];
        const ua::DataValue& r = results[i];
        if (ua::status::isGood(r.statusCode()) && r.value && r.value->isScalar() && IsOpcUaValueType(r.value->type)) {
            node.value = *r.value;
            node.hasValue.store(true);
            valued.push_back(&node);
        } else {
            node.value = ua::Variant();
            node.hasValue.store(false);
        }
    }
    // A node that has a value only now is monitored from now on.
    if (m_subscriptionId && !valued.empty()) AddMonitoredItems(valued);
}

void COPCUAConnection::AddMonitoredItems(const std::vector<COPCUANode*>& nodes) {
    std::vector<ua::MonitoredItemRequest> items;
    std::vector<COPCUANode*> asked;
    for (COPCUANode* n : nodes) {
        if (n->nodeId.isNull() || !n->hasValue.load() || n->monitoredItemId) continue;
        ua::MonitoredItemRequest r;
        r.item.node = n->nodeId;
        r.clientHandle = n->clientHandle;
        items.push_back(std::move(r));
        asked.push_back(n);
    }
    if (items.empty()) return;
    std::vector<ua::MonitoredItemResult> results;
    if (!ua::status::isGood(m_client->createMonitoredItems(m_subscriptionId, items, &results))) return;
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (ua::status::isGood(results[i].status)) asked[i]->monitoredItemId = results[i].monitoredItemId;
}

void COPCUAConnection::CreateSubscription() {
    if (!m_client) return;
    std::uint32_t id = 0;
    if (!ua::status::isGood(m_client->createSubscription(ua::SubscriptionParameters(), &id))) {
        SetState(0);
        return;
    }
    m_subscriptionId = id;
    std::vector<COPCUANode*> nodes;
    for (auto& [key, node] : m_nodes) nodes.push_back(node.get());
    AddMonitoredItems(nodes);
    m_client->publish();
}

void COPCUAConnection::CheckState() {
    if (!m_client) return;
    std::vector<ua::DataValue> results;
    const std::uint32_t code = m_client->read({{ua::NodeId::Numeric(0, kServerCurrentTime), ua::kAttributeValue}}, &results);
    const bool alive = ua::status::isGood(code) && !results.empty() && results[0].value &&
                       ua::status::isGood(results[0].statusCode()) && results[0].value->isScalar() &&
                       results[0].value->type == ua::BuiltIn::DateTime;
    if (alive) {
        ReadAllValues();
        SetState(1);
    } else {
        SetState(0);
    }
}

void COPCUAConnection::SetState(int state) {
    if (m_state.load() == state) return;
    m_state.store(state);
    for (auto& [key, node] : m_nodes) Report(*node, node->value);
    if (state == 0)
        for (auto& [key, node] : m_nodes) {
            node->value = ua::Variant();
            node->hasValue.store(false);
        }
}

void COPCUAConnection::Publish() {
    if (!m_client || !m_client->isConnected()) return;
    m_client->publish();
    m_client->pump(0);
}

void COPCUAConnection::Pump() {
    if (m_client && m_client->isConnected()) m_client->pump(0);
}

void COPCUAConnection::OnMonitoredItem(std::uint32_t clientHandle, const ua::DataValue& value) {
    for (auto& [key, node] : m_nodes)
        if (node->clientHandle == clientHandle && node->monitoredItemId) {
            // The node keeps the newest value, so a later change of state reports that one.
            if (value.value && value.value->isScalar() && IsOpcUaValueType(value.value->type)) node->value = *value.value;
            Report(*node, value.value ? *value.value : ua::Variant());
            return;
        }
}

void COPCUAConnection::FlushWrites() {
    std::map<OpcUaNodeKey, Variant> writes;
    {
        std::lock_guard lock(m_lock);
        writes.swap(m_pendingWrites);
    }
    if (!m_client || m_state.load() == 0) return;
    std::vector<ua::WriteValue> values;
    for (const auto& [key, value] : writes) {
        const auto it = m_nodes.find(key);
        if (it == m_nodes.end() || !it->second->hasValue.load() || it->second->nodeId.isNull()) continue;
        ua::WriteValue w;
        ua::Variant converted;
        if (!ConvertOpcUaWrite(value, it->second->value.type, &converted)) continue;
        w.node = it->second->nodeId;
        w.value.value = std::move(converted);
        values.push_back(std::move(w));
    }
    if (!values.empty()) m_client->write(values, nullptr);   // the results are not looked at
}

// ---- work --------------------------------------------------------------------------------------------

COPCUAWork::COPCUAWork(const std::vector<OpcUaWorkNode>& nodes, ua::ClientConfig config) {
    for (const OpcUaWorkNode& n : nodes) {
        auto& c = m_connections[n.endpoint];
        if (!c) {
            c = std::make_unique<COPCUAConnection>(n.endpoint, m_waiter, config);
            c->SetCallback([this](const QString& e, const OpcUaNodeKey& k, const ua::Variant& v) { OnNodeValue(e, k, v); });
        }
        c->AddNode(n.key);
    }
}

COPCUAWork::~COPCUAWork() {
    StopThread();
    m_connections.clear();
}

void COPCUAWork::SetCallback(OpcUaValueCallback callback) {
    std::lock_guard lock(m_callbackLock);
    if (m_callbackSet) return;
    m_callback = std::move(callback);
    m_callbackSet = true;
}

void COPCUAWork::StartThread() {
    if (m_running.load() || m_thread.joinable()) return;
    m_waiter.reset();
    m_running.store(true);
    m_thread = std::thread([this] { WorkerThread(); });
}

void COPCUAWork::StopThread() {
    m_running.store(false);
    m_waiter.wake();
    if (m_thread.joinable()) m_thread.join();
}

void COPCUAWork::OnNodeValue(const QString& endpoint, const OpcUaNodeKey& key, const ua::Variant& value) {
    OpcUaValueCallback callback;
    {
        std::lock_guard lock(m_callbackLock);
        if (!m_callbackSet) return;
        callback = m_callback;
    }
    callback(endpoint, key, value);
}

void COPCUAWork::Write(const QString& endpoint, const OpcUaNodeKey& key, const Variant& value) {
    if (COPCUAConnection* c = Connection(endpoint)) c->QueueWrite(key, value);
}

COPCUAConnection* COPCUAWork::Connection(const QString& endpoint) const {
    const auto it = m_connections.find(endpoint);
    return it == m_connections.end() ? nullptr : it->second.get();
}

bool COPCUAWork::IsConnected(const QString& endpoint) const {
    const COPCUAConnection* c = Connection(endpoint);
    return c && c->State() != 0;
}

bool COPCUAWork::HasValue(const QString& endpoint, const OpcUaNodeKey& key) const {
    const COPCUAConnection* c = Connection(endpoint);
    return c && c->HasValue(key);
}

void COPCUAWork::WorkerThread() {
    while (m_running.load()) {
        for (auto& [endpoint, c] : m_connections) {
            if (!m_running.load()) break;
            if (c->State() != 1) c->Connect();
            c->CheckState();
            c->FlushWrites();
            c->Publish();
        }
        m_passes.fetch_add(1);
        Pause(kPassPauseMs);
    }
}

void COPCUAWork::Pause(std::uint64_t ms) {
    const std::uint64_t due = tickCount64() + ms;
    while (m_running.load()) {
        std::vector<int> sockets;
        std::vector<COPCUAConnection*> owners;
        for (auto& [endpoint, c] : m_connections)
            if (const int fd = c->Socket(); fd >= 0) {
                sockets.push_back(fd);
                owners.push_back(c.get());
            }
        std::size_t ready = 0;
        const ua::Waiter::Result r = m_waiter.waitAny(sockets, due, &ready);
        if (r != ua::Waiter::Result::Ready) return;
        owners[ready]->Pump();
    }
}

} // namespace kuv
