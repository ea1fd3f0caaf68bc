#pragma once
// The OPC UA work of a running project: one connection per endpoint the node
// pins name, each served by a worker thread of its own (connect when not
// connected, the server's current time as a heartbeat, the queued writes,
// publishing), so an endpoint that blocks does not hold up the others; past
// kMaxOpcUaWorkers endpoints, workers serve several in turn. Values reach the
// owner through the callback on a worker's thread; writes come from the main
// thread into a queue under a lock. Stopping wakes every wait of every worker
// (a connect under way included) and joins them. A link that goes down or
// comes back, a node without a value and a refused write are told to the user
// (ReportToUser), once per state.
#include <opcua/UaClient.h>

#include <kuv/eventlog.h>
#include <kuv/variant.h>

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kuv {

struct OpcUaNodeKey {
    std::uint32_t namespaceIndex = 0;
    std::uint32_t identifierType = 0;   // 0 numeric, 1 string
    QString identifier;

    bool operator==(const OpcUaNodeKey&) const = default;
    bool operator<(const OpcUaNodeKey& o) const {
        if (namespaceIndex != o.namespaceIndex) return namespaceIndex < o.namespaceIndex;
        if (identifierType != o.identifierType) return identifierType < o.identifierType;
        return identifier < o.identifier;   // ordinal, by UTF-16 code units
    }
};

struct OpcUaWorkNode {
    QString endpoint;
    OpcUaNodeKey key;
    QString who;   // the caption of the component that names the node (for its lines)
};

// The most worker threads one work runs.
constexpr std::size_t kMaxOpcUaWorkers = 64;
// The event source of the OPC UA client's lines.
extern const char kOpcUaSource[];
// The node as the lines name it ("ns=1;s=Int16", "ns=0;i=2258").
QString OpcUaNodeText(const OpcUaNodeKey& key);

using OpcUaValueCallback =
    std::function<void(const QString& endpoint, const OpcUaNodeKey& key, const ua::Variant& value)>;

// The numeric identifier of a text: its leading decimal digits (0 when there
// are none); *fits false when they exceed 32 bits.
std::uint32_t OpcUaNumericId(const QString& text, bool* fits = nullptr);
// The node id of a key; null when the namespace index or the number does not fit.
ua::NodeId BuildNodeId(const OpcUaNodeKey& key);
// A component's value converted for a node of the given type (the type of the
// value read from it): false when it is not written (a type that does not
// convert, NaN or a value out of the type's range).
bool ConvertOpcUaWrite(const Variant& value, ua::BuiltIn target, ua::Variant* out);
// Whether a type is one of the thirteen value types the nodes carry.
bool IsOpcUaValueType(ua::BuiltIn type);

class COPCUANode {
public:
    explicit COPCUANode(const OpcUaNodeKey& key, std::uint32_t clientHandle);
    QString identifier;
    QString who;                  // the captions of the components that name it
    LinkReport valueLink;         // the node has no value (missing, unreadable type)
    LinkReport writeLink;         // the server refuses the writes
    std::uint32_t identifierType = 0;
    std::uint32_t namespaceIndex = 0;
    ua::NodeId nodeId;
    std::atomic<bool> hasValue{false};
    std::uint32_t monitoredItemId = 0;
    std::uint32_t clientHandle = 0;
    ua::Variant value;
};

class COPCUAConnection {
public:
    COPCUAConnection(QString endpoint, ua::Waiter& waiter, ua::ClientConfig config);
    ~COPCUAConnection();

    // Only the first call has an effect.
    void SetCallback(OpcUaValueCallback callback);
    void AddNode(const OpcUaNodeKey& key, const QString& who = {});
    // Main thread: the value waits for the next pass (a newer one replaces it).
    void QueueWrite(const OpcUaNodeKey& key, const Variant& value);

    // The steps of a pass (worker thread).
    void Connect();
    void ReadAllValues();
    void CreateSubscription();
    void CheckState();
    void SetState(int state, const QString& why = {});
    void Publish();
    void FlushWrites();
    // Handles the answers that have arrived (publish answers with values).
    void Pump();

    int State() const { return m_state.load(); }
    bool HasValue(const OpcUaNodeKey& key) const;
    const QString& Endpoint() const { return m_endpoint; }
    // The socket of a connected client, else -1.
    int Socket() const;
    ua::Client* client() const { return m_client.get(); }

private:
    void OnMonitoredItem(std::uint32_t clientHandle, const ua::DataValue& value);
    void AddMonitoredItems(const std::vector<COPCUANode*>& nodes);
    void Report(const COPCUANode& node, const ua::Variant& value);
    // Why the client failed: its own text and the status code.
    QString Reason(std::uint32_t code) const;
    void ReportNoValue(COPCUANode& node, const QString& why);

    QString m_endpoint;
    ua::Waiter& m_waiter;
    ua::ClientConfig m_config;
    std::atomic<int> m_state{-1};
    std::map<OpcUaNodeKey, std::unique_ptr<COPCUANode>> m_nodes;
    bool m_callbackSet = false;
    OpcUaValueCallback m_callback;
    std::mutex m_lock;                                 // guards the pending writes
    std::map<OpcUaNodeKey, Variant> m_pendingWrites;
    std::unique_ptr<ua::Client> m_client;
    std::uint32_t m_subscriptionId = 0;
    LinkReport m_link;                                 // the endpoint's outages, as the user is told
    QString m_connectFailure;                          // why the last connect failed
    QString m_outage;                                  // the first reason of the outage under way
};

class COPCUAWork {
public:
    explicit COPCUAWork(const std::vector<OpcUaWorkNode>& nodes, ua::ClientConfig config = {});
    ~COPCUAWork();
    COPCUAWork(const COPCUAWork&) = delete;
    COPCUAWork& operator=(const COPCUAWork&) = delete;

    // Only the first call has an effect; before StartThread.
    void SetCallback(OpcUaValueCallback callback);
    void StartThread();
    // Ends every wait of the worker and joins it.
    void StopThread();
    bool IsRunning() const { return m_running.load(); }

    void OnNodeValue(const QString& endpoint, const OpcUaNodeKey& key, const ua::Variant& value);
    void Write(const QString& endpoint, const OpcUaNodeKey& key, const Variant& value);
    bool IsConnected(const QString& endpoint) const;
    bool HasValue(const QString& endpoint, const OpcUaNodeKey& key) const;
    // Passes done so far by the worker of an endpoint; without one, the fewest of any worker (tests).
    std::uint64_t Passes(const QString& endpoint = {}) const;
    std::size_t Workers() const { return m_workers.size(); }
    COPCUAConnection* Connection(const QString& endpoint) const;

private:
    struct Worker {
        ua::Waiter waiter;
        std::vector<COPCUAConnection*> connections;   // in endpoint order
        std::thread thread;
        std::atomic<std::uint64_t> passes{0};
    };
    void WorkerThread(Worker& worker);
    // The pause between passes; answers that arrive meanwhile are handled at once.
    void Pause(Worker& worker, std::uint64_t ms);

    std::vector<std::unique_ptr<Worker>> m_workers;
    std::map<QString, std::unique_ptr<COPCUAConnection>> m_connections;
    std::mutex m_callbackLock;
    bool m_callbackSet = false;
    OpcUaValueCallback m_callback;
    std::atomic<bool> m_running{false};
};

} // namespace kuv
