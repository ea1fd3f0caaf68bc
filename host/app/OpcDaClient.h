#pragma once
// The main program's OPC DA client: the connection of one server (its group,
// the data-change callback, synchronous I/O), the operations on the servers of
// a computer (items added and retried, reads, the periodic check with
// reconnection, writes), the collection of the project's tag pins into the OPC
// DA table at run start and one worker thread per computer.
//
// Threads: a computer's worker makes the calls for its servers; the servers
// call the data-change callbacks on their own threads; the main thread runs
// the collection, the dialogs and the delivery. Item values and flags, group
// connections and the group list of a computer are used under the computer
// record's lock, which is never held across a call into a server or a
// component. Records are never removed while workers run (a given-up group
// stays as a tombstone); the table is emptied only after every worker was
// joined. Values reach the main thread as (computer, group, item) indexes
// through the frame's queue (message 1284); log lines from other threads are
// queued and written on the main thread.
#include "OpcRecords.h"

#include <OpcDa.h>

#include <kuv/systemclock.h>

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kuv {

// Texts of the OPC clients and their dialogs (translated through the host's dictionary).
QString OpcString(int id);

// Message-log kinds and codes of the OPC DA client.
constexpr std::uint32_t kOpcInfoCode = 0x000200D8u;
constexpr std::uint32_t kOpcErrorCode = 0xC002000Cu;
constexpr std::uint32_t kOpcHostLostCode = 0xC0020008u;

// What a ping found. A ping that cannot be made here says nothing about the
// computer and gates nothing.
enum class OpcPingResult { Reachable, Unreachable, CannotPing };

class IOpcPinger {
public:
    virtual ~IOpcPinger() = default;
    virtual OpcPingResult Ping(const QString& host, int timeoutMs) = 0;
};

// The host pinger: the simulated world answers for its own computers, real
// names and addresses go to realPing (CannotPing without one).
std::shared_ptr<IOpcPinger> MakeOpcPinger(std::function<OpcPingResult(const QString&, int)> realPing = {});
// One ICMP echo (32 bytes, 2000 ms in the check) through CPing; CannotPing where
// this process gets no ICMP socket.
OpcPingResult IcmpOpcPing(const QString& host, int timeoutMs);

class COpcDaClient;

// The sink advised on a server's group: data changes go into the items of the
// group record it is bound to.
class OPCDataCallback final : public opcda::IOPCDataCallback {
public:
    OPCDataCallback();
    ~OPCDataCallback() override;
    void bind(COpcDaClient* client, OpcServerInfo* host, std::int32_t hostIndex, std::int32_t groupIndex);
    // From now on (and once a call under way has ended) data changes go nowhere.
    void detach();

    HRESULT OnDataChange(std::uint32_t transactionId, opcda::OPCHANDLE hGroup, HRESULT masterQuality,
                         HRESULT masterError, const std::vector<opcda::OPCHANDLE>& hClientItems,
                         const std::vector<Variant>& values, const std::vector<WORD>& qualities,
                         const std::vector<opcda::FILETIME>& timeStamps, const std::vector<HRESULT>& errors) override;
    HRESULT OnReadComplete(std::uint32_t, opcda::OPCHANDLE, HRESULT, HRESULT, const std::vector<opcda::OPCHANDLE>&,
                           const std::vector<Variant>&, const std::vector<WORD>&, const std::vector<opcda::FILETIME>&,
                           const std::vector<HRESULT>&) override {
        return S_OK;
    }
    HRESULT OnWriteComplete(std::uint32_t, opcda::OPCHANDLE, HRESULT, const std::vector<opcda::OPCHANDLE>&,
                            const std::vector<HRESULT>&) override {
        return S_OK;
    }
    HRESULT OnCancelComplete(std::uint32_t, opcda::OPCHANDLE) override { return S_OK; }

    // Callbacks alive in the process (tests).
    static int liveCount();

private:
    std::mutex m_lock;
    COpcDaClient* m_client = nullptr;
    OpcServerInfo* m_host = nullptr;
    std::int32_t m_hostIndex = -1, m_groupIndex = -1;
};

// One connected server: the server, the group made in it and the group's interfaces.
struct OpcDaConnection {
    ComPtr<opcda::IOPCServer> server;
    ComPtr<opcda::IOPCItemMgt> group;
    opcda::OPCHANDLE serverGroupHandle = 0;
    ComPtr<opcda::IConnectionPoint> connectionPoint;
    std::uint32_t adviseCookie = 0;
    ComPtr<OPCDataCallback> callback;
    ComPtr<opcda::IOPCSyncIO> syncIo;      // only when the group has no IOPCSyncIO2
    ComPtr<opcda::IOPCSyncIO2> syncIo2;

    // The disconnection: Unadvise, the interfaces released, RemoveGroup, the server released.
    ~OpcDaConnection();
    opcda::IOPCSyncIO* io() const { return syncIo2 ? syncIo2.get() : syncIo.get(); }
};

// A tag pin of the project as the collection reads it.
struct OpcDaSource {
    HWND window = 0;
    QString hosts, servers, tags;
    bool autoUpdate = false;
};

class COpcDaClient {
public:
    struct Services {
        // A value of the item (computer, group, item) is ready; any thread.
        std::function<void(std::int32_t, std::int32_t, std::int32_t)> post;
        // A message-log line; on the main thread.
        std::function<void(std::int32_t kind, std::uint32_t code, const QString& text)> log;
        // Log lines wait: the main thread should call FlushLog; any thread.
        std::function<void()> wake;
    };

    // Made on the main thread (the thread whose log calls go straight through).
    COpcDaClient(OpcHostTable& table, Services services);
    // Stops and joins the workers and lets every connection go.
    ~COpcDaClient();
    COpcDaClient(const COpcDaClient&) = delete;
    COpcDaClient& operator=(const COpcDaClient&) = delete;

    OpcHostTable& table() { return m_table; }
    void setPinger(std::shared_ptr<IOpcPinger> pinger);
    // The project runs: the workers check and write.
    void setRunning(bool running) { m_running = running; }
    bool running() const { return m_running.load(); }
    // Writes the log lines the other threads queued (main thread).
    void FlushLog();

    // ---- connections ----
    // A message-log line.
    struct LogLine {
        std::int32_t kind;
        std::uint32_t code;
        QString text;
    };
    // The connection steps on a computer (logging each failure and the success, or keeping the
    // lines in held); null when they failed, everything taken on the way released.
    std::shared_ptr<OpcDaConnection> ConnectOpcServer(const QString& computer, const QString& progId,
                                                      SteadySleeper* waiter = nullptr,
                                                      std::vector<LogLine>* held = nullptr);
    // Connects group g of a computer record and stores the connection in it; 0 when connected.
    // Its failures go to the user as the server's link (LinkReport): one line per outage.
    int ConnectOpcServer(OpcServerInfo& host, std::int32_t h, std::int32_t g, SteadySleeper* waiter = nullptr);
    // Takes the record's connection out and lets it go.
    void DisconnectOpcServer(OpcServerInfo& host, std::int32_t g);
    // Appends a group record holding a connection made on the main thread; its index.
    std::int32_t AddConnectedServer(OpcServerInfo& host, std::int32_t h, const QString& progId,
                                    std::shared_ptr<OpcDaConnection> connection);
    // The connection of group g (null when none).
    std::shared_ptr<OpcDaConnection> connectionOf(OpcServerInfo& host, std::int32_t g);
    // Counts the emptyings of the table: indexes taken before another one mean nothing.
    std::uint64_t tableGeneration() const { return m_generation; }
    CLSID GetOpcServerClsid(const QString& computer, const QString& progId, SteadySleeper* waiter = nullptr,
                            std::vector<LogLine>* held = nullptr);
    // Creates the server enumerator on the computer; only the result counts.
    HRESULT ProbeOpcEnum(const QString& computer, int timeoutMs = -1);
    static QString GetHResultText(HRESULT hr);

    // ---- operations of a computer's worker ----
    void AddOpcItems(OpcServerInfo& host, std::int32_t h, std::int32_t g);
    void RetryOpcItems(OpcServerInfo& host, std::int32_t h, std::int32_t g);
    void ReadOpcItems(OpcServerInfo& host, std::int32_t h);
    // 0 when the computer answered the ping (or no ping can be made), 1 when not.
    int CheckOpcHost(OpcServerInfo& host, std::int32_t h, SteadySleeper* waiter = nullptr);
    int PingOpcHost(const QString& computer);
    void WriteOpcItems(OpcServerInfo& host, std::int32_t h);

    // A data change of a group (the callback's).
    void OnDataChange(OpcServerInfo& host, std::int32_t h, std::int32_t g,
                      const std::vector<opcda::OPCHANDLE>& hClientItems, const std::vector<Variant>& values,
                      const std::vector<WORD>& qualities, const std::vector<opcda::FILETIME>& timeStamps);

    // ---- collection and workers (main thread) ----
    // Empties the table (the workers must be joined) and fills it from the tag pins.
    void CollectOpcDaItems(const std::vector<OpcDaSource>& sources);
    // The run start: the old workers asked to stop and joined, the collection, a worker per computer.
    void OpcDaCollectThread(const std::vector<OpcDaSource>& sources);
    // Asks every worker to stop (without waiting).
    void StopOpcDaThreads();
    // Waits for every worker asked to stop.
    void JoinOpcDaThreads();
    // Stops and joins the workers and empties the table.
    void Shutdown();
    int runningWorkers() const;

private:
    class Worker;
    void OpcDaServerThread(OpcServerInfo& host, std::int32_t h, SteadySleeper& sleeper);
    void log(std::int32_t kind, std::uint32_t code, const QString& text);
    // To held when given, else to the log.
    void note(std::vector<LogLine>* held, std::int32_t kind, std::uint32_t code, const QString& text);
    void post(std::int32_t h, std::int32_t g, std::int32_t i);
    // Every item of group g gets quality 64 and is posted.
    void markItemsBad(OpcServerInfo& host, std::int32_t h, std::int32_t g);
    // True when the server answers GetStatus with a state other than failed.
    bool serverHealthy(const std::shared_ptr<OpcDaConnection>& c, HRESULT* hr = nullptr);
    std::int32_t groupCount(OpcServerInfo& host);

    OpcHostTable& m_table;
    Services m_services;
    std::thread::id m_mainThread;
    std::atomic<bool> m_running{false};
    std::uint64_t m_generation = 0;
    std::shared_ptr<IOpcPinger> m_pinger;
    mutable std::mutex m_pingerLock;
    std::mutex m_logLock;
    std::vector<LogLine> m_logQueue;
};

} // namespace kuv
