#pragma once
// The world's own types, shared by its two sources.
#include <OpcDaWorld.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace kuv::opcda::detail {

// One lock over the whole world (recursive: releasing an object may reach the world again).
std::recursive_mutex& worldLock();
using Lock = std::lock_guard<std::recursive_mutex>;

// Every object of the world counts itself while it lives.
struct Counted {
    Counted();
    ~Counted();
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

FILETIME fileTimeNow();

// A node of a server's address space: a branch, an item, or both.
struct Node {
    QString name;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool isItem = false;
    bool isBranch = false;          // made as a branch (it may have no children yet)
    QString itemId;
    Variant value;
    WORD quality = 192;
    FILETIME stamp = 0;
    VARTYPE canonical = VT_EMPTY;
    std::uint32_t rights = OPC_READABLE | OPC_WRITEABLE;
    HRESULT refused = S_OK;
    HRESULT readError = S_OK;

    Node* child(const QString& n) const;
    bool branch() const { return isBranch || !children.empty(); }
    // The fully qualified id of a branch: the names from the root joined by ".".
    QString branchId() const;
};

class GroupObject;

class ServerState final : public SimServer {
public:
    ServerState(QString computer, QString progId, CLSID clsid, bool daCategory);

    QString computer() const override;
    QString progId() const override;
    CLSID clsid() const override;
    void addItem(const QString& path, const Variant& value, WORD quality, const QString& itemId,
                 std::uint32_t rights) override;
    void addBranch(const QString& path) override;
    void setValue(const QString& itemId, const Variant& value, WORD quality, FILETIME stamp) override;
    Variant value(const QString& itemId) const override;
    WORD quality(const QString& itemId) const override;
    void setCreationError(HRESULT hr) override;
    void setAddGroupError(HRESULT hr) override;
    void setStatusError(HRESULT hr) override;
    void setState(OPCSERVERSTATE state) override;
    void setStatusMissing(bool missing) override;
    void withhold(Facet facet, bool withheld) override;
    void setAdviseError(HRESULT hr) override;
    void refuseItem(const QString& itemId, HRESULT hr) override;
    void setReadError(HRESULT hr) override;
    void setItemReadError(const QString& itemId, HRESULT hr) override;
    void setWriteError(HRESULT hr) override;
    void setInitialUpdates(bool on) override;
    QString clientName() const override;
    int instances() const override;
    int groups() const override;
    int advised() const override;
    QStringList calls() const override;
    void clearCalls() override;

    // ---- used by the objects (under the world lock) ----
    Node* findItem(const QString& itemId) const;
    // The node at a browse path (the root for an empty path), null when there is none.
    Node* findPath(const QStringList& path) const;
    void call(const QString& text) { m_calls << text; }
    bool withheld(Facet f) const { return m_withheld.count(f) != 0; }
    // The node at a path, made with the nodes above it (branches) when missing.
    Node* ensurePath(const QStringList& path, bool lastIsBranch);
    // Stores a written value; data changes follow.
    void store(Node& item, const Variant& value, WORD quality, FILETIME stamp);

    QString m_computer, m_progId;
    CLSID m_clsid;
    bool m_daCategory = true;
    Node m_root;
    std::map<QString, Node*> m_items;
    HRESULT m_creationError = S_OK, m_addGroupError = S_OK, m_statusError = S_OK, m_adviseError = S_OK;
    HRESULT m_readError = S_OK, m_writeError = S_OK;
    OPCSERVERSTATE m_state = OPC_STATUS_RUNNING;
    bool m_statusMissing = false;
    bool m_initialUpdates = true;
    std::set<Facet> m_withheld;
    FILETIME m_startTime = 0;
    QString m_clientName;
    QStringList m_calls;
    int m_instances = 0;
    std::vector<GroupObject*> m_liveGroups;
};

struct ComputerState {
    QString name;
    bool reachable = true;
    bool answersPing = true;
    HRESULT dcomError = S_OK;
    bool opcEnum = true;
    HRESULT enumError = S_OK;
    int responseDelay = 0;
    std::vector<std::shared_ptr<ServerState>> servers;
};

// A data change on its way to a sink.
struct Delivery {
    std::uint64_t adviseId = 0;
    ComPtr<IOPCDataCallback> sink;
    OPCHANDLE hGroup = 0;
    std::vector<OPCHANDLE> handles;
    std::vector<Variant> values;
    std::vector<WORD> qualities;
    std::vector<FILETIME> stamps;
    std::vector<HRESULT> errors;
};

class World final : public OpcDaWorld {
public:
    void reset() override;
    void addComputer(const QString& name) override;
    bool hasComputer(const QString& name) const override;
    void setReachable(const QString& name, bool reachable) override;
    void setAnswersPing(const QString& name, bool answers) override;
    void setDcomError(const QString& name, HRESULT hr) override;
    void setOpcEnum(const QString& name, bool installed) override;
    void setResponseDelay(const QString& name, int ms) override;
    void setEnumError(const QString& name, HRESULT hr) override;
    std::optional<bool> ping(const QString& name) const override;
    SimServer& addServer(const QString& computer, const QString& progId, bool daCategory, const CLSID& clsid) override;
    SimServer* server(const QString& computer, const QString& progId) override;
    std::vector<WriteRecord> writes() const override;
    void clearWrites() override;
    int liveObjects() const override { return m_live.load(); }
    bool waitIdle(int timeoutMs) override;

    // ---- used by the objects ----
    ComputerState* computer(const QString& name) const;
    ComputerState& ensureComputer(const QString& name);
    void journal(WriteRecord record) { m_writes.push_back(std::move(record)); }
    // Queues a data change (under the world lock); the delivery thread calls the sink.
    void deliver(Delivery d);
    // Drops what is queued for an advise and waits until no call of it is under way.
    void forget(std::uint64_t adviseId);
    std::uint64_t nextAdviseId() { return ++m_adviseIds; }

    std::atomic<int> m_live{0};

private:
    void run();
    void stopDelivery();

    std::vector<std::unique_ptr<ComputerState>> m_computers;
    std::vector<WriteRecord> m_writes;
    std::uint64_t m_adviseIds = 0;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Delivery> m_queue;
    std::uint64_t m_inFlight = 0;
    bool m_stop = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

World& world();

// A server object as CoCreateInstanceEx gives it.
ComPtr<Object> makeServerObject(const std::shared_ptr<ServerState>& state);
// The enumerator of a computer.
ComPtr<Object> makeServerList(const QString& computer);

} // namespace kuv::opcda::detail
