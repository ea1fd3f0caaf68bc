/*
 * Keeps the values of OPC UA nodes current and writes to them, with worker threads that each serve
 * one or more endpoints. A pass over a connection reconnects it if it is down, reads the server's
 * clock as a heartbeat, sends the queued writes and tops up the publish requests; the pause
 * between passes handles values as they arrive. New values go from the client through the
 * connection's callback to the one callback of the work object, on the worker's thread. Other
 * threads only queue writes and look at atomic flags, and the maps of connections and nodes stay
 * unchanged once the constructor has filled them.
 */
#include <opcua/OpcUaWork.h>

#include <kuv/oletime.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace kuv {

namespace {

// The gap between two passes, not their period: the time the pass itself takes comes on top.
constexpr std::uint64_t kPassPauseMs = 100;
// The server's current time in namespace 0, a node that servers provide whatever their own address
// space holds, so it serves as the heartbeat.
constexpr std::uint32_t kServerCurrentTime = 2258;

QString nodeLine(const QString& node, const QString& why) { return node + QStringLiteral(": ") + why; }

// Only for types of up to 32 bits, whose limits a double holds exactly. NaN fails both
// comparisons.
template <class T>
bool inRange(double f) {
    return f >= double(std::numeric_limits<T>::min()) && f <= double(std::numeric_limits<T>::max());
}

// Rounds down before the range check, so 255.9 fits a Byte as 255, while -0.5 becomes -1 and is
// refused by the unsigned types. The check has to come before the cast, because casting a double
// that is out of range is undefined. Infinities fail it as well.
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

// Refuses rather than wraps: 300 does not go into a Byte, nor -1 into a UInt16. The upper limit is
// compared unsigned because the largest UInt64 does not fit in an int64; v > 0 keeps negative
// values out of that comparison.
template <class T>
bool fromLong(std::int64_t v, ua::BuiltIn target, ua::Variant* out) {
    if (v < std::int64_t(std::numeric_limits<T>::min())) return false;
    if (v > 0 && std::uint64_t(v) > std::uint64_t(std::numeric_limits<T>::max())) return false;
    *out = ua::Variant(target, T(v));
    return true;
}

} // namespace

const char kOpcUaSource[] = "KuvOpcUa";

// Gives the usual notation, such as "ns=2;s=Tank" or "ns=0;i=2258". An identifier type other than
// 1 is shown as numeric, as BuildNodeId takes it.
QString OpcUaNodeText(const OpcUaNodeKey& key) {
    return QStringLiteral("ns=%1;%2=%3").arg(key.namespaceIndex).arg(key.identifierType == 1 ? 's' : 'i').arg(key.identifier);
}

// Takes the leading digits and stops at the first other character: "12ab" gives 12, and a text
// without leading digits gives 0 and still fits.
std::uint32_t OpcUaNumericId(const QString& text, bool* fits) {
    std::uint64_t v = 0;
    bool ok = true;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = v * 10 + std::uint64_t(c.unicode() - '0');
        // Checked after each digit, so v is at most 32 bits wide before the next multiplication
        // and the 64-bit sum cannot overflow. "4294967296" ends here with fits false and 0.
        if (v > 0xFFFFFFFFull) {
            ok = false;
            break;
        }
    }
    if (fits) *fits = ok;
    return ok ? std::uint32_t(v) : 0;
}

// A key that cannot be expressed, with a namespace above 65535 or a number beyond 32 bits, gives
// the null node id. The reads, writes and monitored items below test for it and leave such a node
// out.
ua::NodeId BuildNodeId(const OpcUaNodeKey& key) {
    if (key.namespaceIndex > 0xFFFF) return {};
    const auto ns = std::uint16_t(key.namespaceIndex);
    if (key.identifierType == 1) return ua::NodeId::String(ns, key.identifier.toUtf8().toStdString());
    bool fits = true;
    const std::uint32_t id = OpcUaNumericId(key.identifier, &fits);
    return fits ? ua::NodeId::Numeric(ns, id) : ua::NodeId();
}

// Relies on the order of the enum: Boolean (1) to DateTime (13), without a gap. DateTime passes
// here, so it can be read and reported, but ConvertOpcUaWrite has no case for it and refuses a
// write to such a node.
bool IsOpcUaValueType(ua::BuiltIn type) { return type >= ua::BuiltIn::Boolean && type <= ua::BuiltIn::DateTime; }

// Chooses by the type of the source first and then by the node's type. *out is set only when the
// result is true.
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
        // A float has 24 significant bits, so a large integer is rounded: 16777217 becomes
        // 16777216.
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
            // NaN would otherwise compare unequal to 0 and be written as true.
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
            // A finite value too large for a float, such as 1e39, is refused, while infinities and
            // NaN pass because a float can hold them.
            if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX)) return false;
            *out = ua::Variant(target, float(d));
            return true;
        case B::Double: *out = ua::Variant(target, d); return true;
        default: return false;
        }
    }
    case VT_BSTR:
        // Text is not parsed into numbers: "5" for an Int32 node is refused.
        if (target != B::String) return false;
        *out = ua::Variant(target, ua::Text(value.bstr().toUtf8().toStdString()));
        return true;
    default: return false;
    }
}

// The node id is worked out once here. A key that does not fit leaves it null, which ReadAllValues
// reports instead of asking the server.
COPCUANode::COPCUANode(const OpcUaNodeKey& key, std::uint32_t handle)
    : identifier(key.identifier),
      valueLink(QString::fromLatin1(kOpcUaSource), QStringLiteral("нет значения узла OPC UA"),
                QStringLiteral("значение узла OPC UA получено")),
      writeLink(QString::fromLatin1(kOpcUaSource), QStringLiteral("запись в узел OPC UA отклонена"),
                QStringLiteral("запись в узел OPC UA принята")),
      identifierType(key.identifierType), namespaceIndex(key.namespaceIndex), nodeId(BuildNodeId(key)),
      clientHandle(handle) {}

// ---- connection ----------------------------------------------------------------------------------

COPCUAConnection::COPCUAConnection(QString endpoint, ua::Waiter& waiter, ua::ClientConfig config)
    : m_endpoint(std::move(endpoint)), m_waiter(waiter), m_config(std::move(config)),
      m_link(QString::fromLatin1(kOpcUaSource), QStringLiteral("нет связи с сервером OPC UA"),
             QStringLiteral("связь с сервером OPC UA восстановлена")) {}

COPCUAConnection::~COPCUAConnection() {
    if (m_client) m_client->close();   // the session and its subscription end with it
}

// The first callback stays and later ones are ignored. It has to be set before the worker starts,
// as Report reads it without a lock.
void COPCUAConnection::SetCallback(OpcUaValueCallback callback) {
    if (m_callbackSet) return;
    m_callback = std::move(callback);
    m_callbackSet = true;
}

// Adding a known key again only extends the list of its users. Handles are the node count plus
// one, so they start at 1 and stay unique while no node is removed. The map has no lock, so nodes
// must be added before the worker runs.
void COPCUAConnection::AddNode(const OpcUaNodeKey& key, const QString& who) {
    auto it = m_nodes.find(key);
    if (it == m_nodes.end())
        it = m_nodes.emplace(key, std::make_unique<COPCUANode>(key, std::uint32_t(m_nodes.size() + 1))).first;
    COPCUANode& node = *it->second;
    // Compares whole entries of the list, so a user "Tank1" is still added beside "Tank10".
    if (!who.isEmpty() && !node.who.split(QStringLiteral(", ")).contains(who))
        node.who = node.who.isEmpty() ? who : node.who + QStringLiteral(", ") + who;
}

QString COPCUAConnection::Reason(std::uint32_t code) const {
    // A connection that ended says why and with which status; a call that failed on its own, its status.
    if (m_client && !m_client->isConnected() && !m_client->lastError().empty())
        return QString::fromStdString(m_client->lastError()) + QStringLiteral("; ") +
               QString::fromStdString(ua::status::text(m_client->lastErrorCode()));
    return QString::fromStdString(ua::status::text(code));
}

// The line goes under the node's users, or under the endpoint when none were named.
void COPCUAConnection::ReportNoValue(COPCUANode& node, const QString& why) {
    const OpcUaNodeKey key{node.namespaceIndex, node.identifierType, node.identifier};
    node.valueLink.down(node.who.isEmpty() ? m_endpoint : node.who, nodeLine(OpcUaNodeText(key), why));
}

// May be called from another thread. Only the newest value per node is kept: 5 and then 7 before
// the next pass sends just 7.
void COPCUAConnection::QueueWrite(const OpcUaNodeKey& key, const Variant& value) {
    std::lock_guard lock(m_lock);
    m_pendingWrites[key] = value;
}

bool COPCUAConnection::HasValue(const OpcUaNodeKey& key) const {
    const auto it = m_nodes.find(key);
    return it != m_nodes.end() && it->second->hasValue.load();
}

// The -1 tells Pause to leave this connection out of its wait.
int COPCUAConnection::Socket() const { return m_client && m_client->isConnected() ? m_client->socket() : -1; }

void COPCUAConnection::Report(const COPCUANode& node, const ua::Variant& value) {
    if (!m_callbackSet) return;
    m_callback(m_endpoint, OpcUaNodeKey{node.namespaceIndex, node.identifierType, node.identifier}, value);
}

// Starts from nothing each time. A failure is only remembered here; CheckState, which the worker
// calls next, turns it into the reason of the outage.
void COPCUAConnection::Connect() {
    if (m_client) {
        m_client->close();
        m_client.reset();
    }
    m_subscriptionId = 0;
    // Item ids belong to the old session. Left in place, they would make AddMonitoredItems skip
    // the nodes as already monitored.
    for (auto& [key, node] : m_nodes) node->monitoredItemId = 0;
    m_client = std::make_unique<ua::Client>(m_config, m_waiter);
    // Set before connecting, so it is there for the first publish response, whichever client call
    // happens to receive it.
    m_client->setDataChangeHandler(
        [this](std::uint32_t handle, const ua::DataValue& value) { OnMonitoredItem(handle, value); });
    // The endpoint goes as it is (UTF-8, any length the transport takes).
    const std::uint32_t code = m_client->connect(m_endpoint.toUtf8().toStdString());
    if (!ua::status::isGood(code)) {
        m_connectFailure = Reason(code);
        return;
    }
    m_connectFailure.clear();
    // The read must come first: only nodes that have a value get a monitored item.
    ReadAllValues();
    CreateSubscription();
}

// Asks only for nodes that have no value yet, so calling it on every live pass costs nothing once
// all have one, and a node that appears later on the server is picked up.
void COPCUAConnection::ReadAllValues() {
    if (!m_client || !m_client->isConnected()) return;
    std::vector<COPCUANode*> nodes;
    std::vector<ua::ReadValueId> ids;
    for (auto& [key, node] : m_nodes) {
        if (node->hasValue.load()) continue;
        if (node->nodeId.isNull()) {
            ReportNoValue(*node, QStringLiteral("идентификатор узла не подходит"));
            continue;
        }
        // Both lists grow together, so index i ties a node to its result after nodes were left
        // out.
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
        // The status must be good, not merely not bad: an uncertain one, such as 0x40000000,
        // counts as no value. Arrays and types after DateTime are refused too.
        if (ua::status::isGood(r.statusCode()) && r.value && r.value->isScalar() && IsOpcUaValueType(r.value->type)) {
            node.value = *r.value;
            node.hasValue.store(true);
            valued.push_back(&node);
            node.valueLink.up(node.who.isEmpty() ? m_endpoint : node.who);
        } else {
            node.value = ua::Variant();
            node.hasValue.store(false);
            if (!ua::status::isGood(r.statusCode()))
                ReportNoValue(node, QString::fromStdString(ua::status::text(r.statusCode())));
            else if (!r.value || r.value->isEmpty())
                ReportNoValue(node, QStringLiteral("узел без значения"));
            else
                ReportNoValue(node, QStringLiteral("тип значения %1%2 не поддерживается")
                                        .arg(int(r.value->type))
                                        .arg(r.value->array ? QStringLiteral(" (массив)") : QString()));
        }
    }
    // A node that has a value only now is monitored from now on.
    if (m_subscriptionId && !valued.empty()) AddMonitoredItems(valued);
}

// Filters for itself, so it can be given all nodes or just the new ones: a node without a value,
// or one already monitored, is passed over and never gets a second item.
void COPCUAConnection::AddMonitoredItems(const std::vector<COPCUANode*>& nodes) {
    std::vector<ua::MonitoredItemRequest> items;
    std::vector<COPCUANode*> asked;
    for (COPCUANode* n : nodes) {
        if (n->nodeId.isNull() || !n->hasValue.load() || n->monitoredItemId) continue;
        ua::MonitoredItemRequest r;
        r.item.node = n->nodeId;
        // This handle is what comes back with each change, and OnMonitoredItem finds the node by
        // it.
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
    const std::uint32_t code = m_client->createSubscription(ua::SubscriptionParameters(), &id);
    if (!ua::status::isGood(code)) {
        SetState(0, QStringLiteral("подписка не создана: ") + Reason(code));
        return;
    }
    m_subscriptionId = id;
    std::vector<COPCUANode*> nodes;
    for (auto& [key, node] : m_nodes) nodes.push_back(node.get());
    AddMonitoredItems(nodes);
    // A server sends notifications only in answer to publish requests, so some must be waiting
    // there from the start.
    m_client->publish();
}

// The connection is alive only if the clock node gives a good scalar DateTime; a call that merely
// succeeds is not enough.
void COPCUAConnection::CheckState() {
    if (!m_client) return;
    std::vector<ua::DataValue> results;
    const std::uint32_t code = m_client->read({{ua::NodeId::Numeric(0, kServerCurrentTime), ua::kAttributeValue}}, &results);
    const bool alive = ua::status::isGood(code) && !results.empty() && results[0].value &&
                       ua::status::isGood(results[0].statusCode()) && results[0].value->isScalar() &&
                       results[0].value->type == ua::BuiltIn::DateTime;
    if (alive) {
        // Reads before the state changes, so that the reports SetState makes on coming up already
        // carry the fresh values.
        ReadAllValues();
        SetState(1);
        return;
    }
    // The reason the connect gave, else the heartbeat's.
    QString why = m_connectFailure;
    // Without a connect failure the most specific reason is used: the status of the call, then
    // that of the value. If both are good but the value is not a DateTime, BadUnexpectedError
    // stands in.
    if (why.isEmpty())
        why = Reason(!ua::status::isGood(code) ? code
                     : !results.empty() && !ua::status::isGood(results[0].statusCode()) ? results[0].statusCode()
                                                                                         : ua::status::BadUnexpectedError);
    SetState(0, why);
}

void COPCUAConnection::SetState(int state, const QString& why) {
    // An outage is one line with its first reason; the later failures of it are counted.
    if (state == 0) {
        if (m_outage.isEmpty()) m_outage = why.isEmpty() ? QStringLiteral("нет ответа") : why;
        m_link.down(m_endpoint, m_outage);
    } else if (state == 1) {
        m_outage.clear();
        m_link.up(m_endpoint);
    }
    // The link above is told about every check, but the nodes are reported only when the state
    // changes.
    if (m_state.load() == state) return;
    // Stored before the reports, so a callback that asks IsConnected sees the new state.
    m_state.store(state);
    // On a loss this still hands out the last known values, which is why they are cleared only
    // afterwards. Clearing hasValue then makes ReadAllValues ask again and keeps FlushWrites from
    // using a stale type.
    for (auto& [key, node] : m_nodes) Report(*node, node->value);
    if (state == 0)
        for (auto& [key, node] : m_nodes) {
            node->value = ua::Variant();
            node->hasValue.store(false);
        }
}

// Tops up the outstanding requests, then handles what has already arrived without waiting for
// more.
void COPCUAConnection::Publish() {
    if (!m_client || !m_client->isConnected()) return;
    m_client->publish();
    m_client->pump(0);
}

void COPCUAConnection::Pump() {
    if (m_client && m_client->isConnected()) m_client->pump(0);
}

// Runs on the worker's thread inside a client call. A handle whose item was not created is
// ignored.
void COPCUAConnection::OnMonitoredItem(std::uint32_t clientHandle, const ua::DataValue& value) {
    for (auto& [key, node] : m_nodes)
        if (node->clientHandle == clientHandle && node->monitoredItemId) {
            // The node keeps the newest value, so a later change of state reports that one.
            if (value.value && value.value->isScalar() && IsOpcUaValueType(value.value->type)) node->value = *value.value;
            // Passes on what came, even a type the node does not keep, and an empty variant when
            // the notification has no value.
            Report(*node, value.value ? *value.value : ua::Variant());
            return;
        }
}

// Sends the queued values in one write request and reports the outcome for each node.
void COPCUAConnection::FlushWrites() {
    std::map<OpcUaNodeKey, Variant> writes;
    {
        std::lock_guard lock(m_lock);
        // Takes the whole queue at once, so the lock is not held during the network call and
        // QueueWrite does not wait for the server.
        writes.swap(m_pendingWrites);
    }
    // The queue is already empty here, so values queued during an outage are dropped and not sent
    // after the reconnection.
    if (!m_client || m_state.load() == 0) return;
    std::vector<ua::WriteValue> values;
    std::vector<COPCUANode*> written;
    for (const auto& [key, value] : writes) {
        const auto it = m_nodes.find(key);
        // The type to convert to comes from the value last read, so a node without one cannot be
        // written.
        if (it == m_nodes.end() || !it->second->hasValue.load() || it->second->nodeId.isNull()) continue;
        COPCUANode& node = *it->second;
        ua::WriteValue w;
        ua::Variant converted;
        if (!ConvertOpcUaWrite(value, node.value.type, &converted)) {
            node.writeLink.down(node.who.isEmpty() ? m_endpoint : node.who,
                                nodeLine(OpcUaNodeText(key), QStringLiteral("значение не приводится к типу узла")),
                                EVENTLOG_WARNING_TYPE);
            continue;
        }
        w.node = node.nodeId;
        // Only the value is filled in. Status and timestamps stay absent, as many servers refuse a
        // write that sets them.
        w.value.value = std::move(converted);
        values.push_back(std::move(w));
        written.push_back(&node);
    }
    if (values.empty()) return;
    std::vector<std::uint32_t> results;
    const std::uint32_t code = m_client->write(values, &results);
    // A connection that broke is the endpoint's line (the heartbeat finds it).
    if (!ua::status::isGood(code) && !m_client->isConnected()) return;
    for (std::size_t i = 0; i < written.size(); ++i) {
        COPCUANode& node = *written[i];
        // A call that failed as a whole gives its status to every node in it; otherwise each node
        // has its own.
        const std::uint32_t r = !ua::status::isGood(code) ? code : i < results.size() ? results[i] : ua::status::Good;
        const QString who = node.who.isEmpty() ? m_endpoint : node.who;
        if (ua::status::isGood(r)) {
            node.writeLink.up(who);
        } else {
            const OpcUaNodeKey key{node.namespaceIndex, node.identifierType, node.identifier};
            node.writeLink.down(who, nodeLine(OpcUaNodeText(key), QString::fromStdString(ua::status::text(r))));
        }
    }
}

// ---- work --------------------------------------------------------------------------------------------

COPCUAWork::COPCUAWork(const std::vector<OpcUaWorkNode>& nodes, ua::ClientConfig config) {
    // One worker per endpoint (in endpoint order); past the bound, workers take several in turn.
    std::map<QString, std::size_t> index;
    for (const OpcUaWorkNode& n : nodes) index.emplace(n.endpoint, 0);
    std::size_t k = 0;
    for (auto& [endpoint, i] : index) i = k++;
    // With no nodes this is 0, and the divisions by it below are not reached because the loops
    // have nothing to run over.
    const std::size_t workers = std::min(index.size(), kMaxOpcUaWorkers);
    for (std::size_t w = 0; w < workers; ++w) m_workers.push_back(std::make_unique<Worker>());
    for (const OpcUaWorkNode& n : nodes) {
        auto& c = m_connections[n.endpoint];
        if (!c) {
            // Spreads endpoints by their sorted position: with five endpoints and three workers,
            // positions 0 to 4 go to workers 0, 1, 2, 0, 1. The connection keeps a reference to
            // this worker's waiter, so the worker has to outlive it.
            Worker& worker = *m_workers[index[n.endpoint] % workers];
            c = std::make_unique<COPCUAConnection>(n.endpoint, worker.waiter, config);
            c->SetCallback([this](const QString& e, const OpcUaNodeKey& k, const ua::Variant& v) { OnNodeValue(e, k, v); });
        }
        c->AddNode(n.key, n.who);
    }
    for (auto& [endpoint, c] : m_connections) m_workers[index[endpoint] % workers]->connections.push_back(c.get());
}

// The threads must end before the connections they use are destroyed. The connections go while the
// workers still exist, because closing a client may need its waiter.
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

// Does nothing while running, or while a thread has not been joined: assigning to a joinable
// std::thread would end the program.
void COPCUAWork::StartThread() {
    if (m_running.load()) return;
    for (const auto& w : m_workers)
        if (w->thread.joinable()) return;
    m_running.store(true);
    for (const auto& w : m_workers) {
        // A wake lasts until it is reset, so without this a restart after StopThread would find
        // its waits ending at once.
        w->waiter.reset();
        w->thread = std::thread([this, worker = w.get()] { WorkerThread(*worker); });
    }
}

void COPCUAWork::StopThread() {
    // Cleared before the wakes, so that a woken worker sees it and leaves its loop. All are woken
    // before the first join, so they wind down together and not one after another.
    m_running.store(false);
    for (const auto& w : m_workers) w->waiter.wake();
    for (const auto& w : m_workers)
        if (w->thread.joinable()) w->thread.join();
}

// For a named endpoint this is the count of its worker, and 0 if there is none. For an empty name
// it is the smallest count, so counts of 7 and 5 give 5: each worker has finished at least that
// many passes.
std::uint64_t COPCUAWork::Passes(const QString& endpoint) const {
    std::uint64_t fewest = 0;
    bool first = true;
    for (const auto& w : m_workers) {
        const std::uint64_t n = w->passes.load();
        if (!endpoint.isEmpty()) {
            for (const COPCUAConnection* c : w->connections)
                if (c->Endpoint() == endpoint) return n;
            continue;
        }
        fewest = first ? n : std::min(fewest, n);
        first = false;
    }
    return fewest;
}

void COPCUAWork::OnNodeValue(const QString& endpoint, const OpcUaNodeKey& key, const ua::Variant& value) {
    OpcUaValueCallback callback;
    {
        std::lock_guard lock(m_callbackLock);
        if (!m_callbackSet) return;
        // Copied so that the call runs without the lock; the callback may then take its time or
        // call SetCallback itself. Several workers can be in it at once.
        callback = m_callback;
    }
    callback(endpoint, key, value);
}

void COPCUAWork::Write(const QString& endpoint, const OpcUaNodeKey& key, const Variant& value) {
    // A write to an unknown endpoint is ignored.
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

// The order within a pass matters: the heartbeat settles the state and the node types that the
// writes depend on, and publishing comes last to collect what arrived meanwhile.
void COPCUAWork::WorkerThread(Worker& worker) {
    while (m_running.load()) {
        for (COPCUAConnection* c : worker.connections) {
            // Checked for each connection, so that stopping does not go through the rest of the
            // endpoints first.
            if (!m_running.load()) break;
            if (c->State() != 1) c->Connect();
            c->CheckState();
            c->FlushWrites();
            c->Publish();
        }
        // Counted only after the loop over the connections, so a rise in the count means they have
        // had their turn.
        worker.passes.fetch_add(1);
        Pause(worker, kPassPauseMs);
    }
}

// Waits on the sockets instead of sleeping, so a change of value is reported as it comes and not
// at the next pass. The end is fixed at the start, so messages do not prolong the pause.
void COPCUAWork::Pause(Worker& worker, std::uint64_t ms) {
    const std::uint64_t due = tickCount64() + ms;
    while (m_running.load()) {
        // Built anew for each wait, because handling a message can end a connection and its
        // socket. The two lists run in parallel, so the index of the ready socket also finds its
        // owner.
        std::vector<int> sockets;
        std::vector<COPCUAConnection*> owners;
        for (COPCUAConnection* c : worker.connections)
            if (const int fd = c->Socket(); fd >= 0) {
                sockets.push_back(fd);
                owners.push_back(c);
            }
        std::size_t ready = 0;
        const ua::Waiter::Result r = worker.waiter.waitAny(sockets, due, &ready);
        // The due tick, a wake or a failed wait all end the pause; the pass that follows looks at
        // the connections again.
        if (r != ua::Waiter::Result::Ready) return;
        owners[ready]->Pump();
    }
}

} // namespace kuv
