#pragma once
// The host's OPC connection records: one host record per computer with OPC DA
// servers, one group record per server on it, one item record per tag; the
// OPC UA node and value records; the conversion of OPC UA values to variants.
// The OPC clients that fill them (a thread per DA host, the UA worker) come
// with the OPC client code; the records are written by those threads and by
// the main thread, so every host record and the UA value list carry a lock.
#include <kuv/eventlog.h>
#include <kuv/variant.h>
#include <kuv/window.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace kuv {

constexpr std::int32_t OLE_E_NOCACHE = std::int32_t(0x80040006u);
constexpr std::uint16_t kOpcQualityBad = 64;
constexpr std::uint16_t kOpcQualityGood = 192;

// A component that an item serves: its window, the item made for its
// previous position (-1 for its first), whether the item holds its last
// position, and whether the item's value was handed to it.
struct OpcItemOwner {
    HWND componentWindow = 0;              // 0 in a record built only as a search key
    std::int32_t previousHost = -1, previousGroup = -1, previousItem = -1;
    std::int32_t lastSource = 0;
    std::int32_t delivered = 0;
};

struct OpcItemInfo : OpcItemOwner {
    OpcItemInfo(const QString& tag, HWND window) : tag(tag) { componentWindow = window; }
    QString tag;
    Variant value;
    std::uint16_t quality = kOpcQualityBad;
    std::uint64_t timeStamp = 0;           // file time of the last data change
    const std::vector<std::unique_ptr<struct OpcServerInfo>>* hostTable = nullptr;
    std::int32_t clientHandle = 0;
    std::uint32_t serverHandle = 0;
    std::int32_t writePending = 0;
    std::int32_t alwaysWrite = 0;
    // Later components that name the same tag (the item's own fields are the first's).
    std::vector<OpcItemOwner> sharers;

    // The owner record of a component window (null when the item does not serve it).
    OpcItemOwner* ownerOf(HWND window);
    const OpcItemOwner* ownerOf(HWND window) const { return const_cast<OpcItemInfo*>(this)->ownerOf(window); }
    std::size_t ownerCount() const { return 1 + sharers.size(); }
    OpcItemOwner& owner(std::size_t i) { return i == 0 ? *this : sharers[i - 1]; }
};

// The connection of a server (the DA client's; OpcDaClient.h).
struct OpcDaConnection;
// Lets a group's connection go: its data-change callback no longer reaches the record.
void ReleaseOpcDaConnection(std::shared_ptr<OpcDaConnection>& connection);

struct OpcGroupInfo {
    explicit OpcGroupInfo(const QString& serverName)
        : serverName(serverName), link(QStringLiteral("KuvOpcDa"), QStringLiteral("нет связи с сервером OPC DA"),
                                       QStringLiteral("связь с сервером OPC DA восстановлена")) {}
    ~OpcGroupInfo();
    OpcGroupInfo(const OpcGroupInfo&) = delete;
    OpcGroupInfo& operator=(const OpcGroupInfo&) = delete;
    QString serverName;
    std::int32_t connected = 0;
    std::int32_t thirdWord = 1;
    // The server, its group and interfaces; null while not connected. Written by
    // the host's thread (or the connect dialog) under the host's lock.
    std::shared_ptr<OpcDaConnection> connection;
    std::vector<std::unique_ptr<OpcItemInfo>> items;
    std::vector<std::unique_ptr<OpcItemInfo>> refusedItems;
    std::int32_t nextClientHandle = 1;
    std::int32_t groupState = 0;
    // E_FAIL after the server was found failed: the next write pass writes every item.
    std::int32_t rewriteAll = 0;
    // A record given up (its index stays taken, so later indexes keep their records).
    bool removed = false;
    // The server's outages as the user is told them (the worker's connections).
    LinkReport link;
};

// A host's worker thread: asked to stop, then joined (never terminated).
class OpcHostThread {
public:
    virtual ~OpcHostThread() = default;
    virtual void requestStop() = 0;
    virtual void join() = 0;
};

struct OpcServerInfo {
    explicit OpcServerInfo(const QString& host) : host(host) {}
    // Stops and joins a thread that is still running.
    ~OpcServerInfo();
    QString host;
    std::unique_ptr<OpcHostThread> thread;  // null: no thread
    std::uint32_t threadId = 0;
    std::vector<std::unique_ptr<OpcGroupInfo>> groups;
    std::int32_t hostState = OLE_E_NOCACHE;
    // Guards the groups and items against the host's thread.
    mutable std::mutex lock;

    bool hasThread() const { return thread != nullptr; }
    OpcGroupInfo* findGroup(const QString& serverName) const;
};

using OpcHostTable = std::vector<std::unique_ptr<OpcServerInfo>>;

OpcServerInfo* FindOpcServer(const OpcHostTable& table, const QString& host);
OpcItemInfo* FindOpcItem(const OpcGroupInfo& group, const QString& tag);

// The names of a ";"-list: every piece, empty ones too, except an empty last
// piece after a final ";". The OPC DA collection and the write handler cut with it.
QStringList SplitOpcNames(const QString& text);
// Position i of n: piece i of a list of n pieces, else the list's first piece.
QString OpcNamePiece(const QStringList& pieces, int i, int n);

// Stores a component's write in the item of (host, server, tag) and marks it
// pending; false (nothing stored) when any of the three is missing.
bool WriteOpcDaValue(OpcHostTable& table, const Variant& value, std::uint8_t quality, const QString& serverName,
                     const QString& tag, const QString& host);

// Whether an item's value goes to its component: a good quality (low byte 192
// or more) or the last source, unless an item on its previous-source chain was
// delivered already.
bool OpcDaShouldDeliver(const OpcItemInfo& item);
// Whether an item before this owner's position on its chain stands delivered.
// Each earlier host's lock is taken in turn: the caller holds none.
bool OpcDaEarlierDelivered(const OpcHostTable& table, const OpcItemOwner& owner);

// ---- OPC UA --------------------------------------------------------------------------------

struct OpcUaNodeRecord {
    QString endpoint;
    QString nodeId;
    std::int32_t identifierKind = 0;       // 1 "String", 0 otherwise
    std::int32_t namespaceIndex = 0;

    OpcUaNodeRecord() = default;
    OpcUaNodeRecord(QString endpoint, QString nodeId, std::int32_t kind, std::int32_t ns)
        : endpoint(std::move(endpoint)), nodeId(std::move(nodeId)), identifierKind(kind), namespaceIndex(ns) {}
    bool operator==(const OpcUaNodeRecord&) const = default;
};

struct OpcUaValueRecord {
    OpcUaNodeRecord node;
    HWND componentWindow = 0;
    QString caption;                       // the component's, for the lines about its node
    Variant value;
    std::uint16_t quality = 0;
};

// OPC UA built-in data types (their numeric node ids).
enum class OpcUaType : std::int32_t {
    Boolean = 1, SByte = 2, Byte = 3, Int16 = 4, UInt16 = 5, Int32 = 6, UInt32 = 7, Int64 = 8, UInt64 = 9,
    Float = 10, Double = 11, String = 12, DateTime = 13,
};

// One value as the worker reports it: the type and its bytes (a String's bytes
// are UTF-8 without a terminator).
struct OpcUaValue {
    OpcUaType type = OpcUaType::Boolean;
    const void* data = nullptr;
    std::size_t length = 0;
};

// The variant of a value; *supported false (and an empty variant) for a type not converted.
Variant OpcUaToVariant(const OpcUaValue& value, bool* supported);

// What the main frame asks the OPC UA worker.
class IOpcUaWorker {
public:
    virtual ~IOpcUaWorker() = default;
    virtual bool isConnected(const QString& endpoint) const = 0;
    virtual bool monitors(const QString& endpoint, const OpcUaNodeRecord& node) const = 0;
    virtual void write(const QString& endpoint, const OpcUaNodeRecord& node, const Variant& value,
                       std::uint8_t quality) = 0;
};

// The OPC UA values of the running project: written by the worker's thread,
// delivered by the main thread. A value is queued as a copy and the frame is
// told by window message 1297 (carrying no address); the frame takes the
// queue and gives each value to its component.
class OpcUaValues {
public:
    struct Delivery {
        HWND window = 0;
        Variant value;
        std::uint8_t quality = 0;
    };
    void setFrame(HWND frame) { m_frame = frame; }
    // Replaces the records (the OPC UA start).
    void reset(std::vector<OpcUaValueRecord> records);
    std::vector<OpcUaValueRecord> records() const;
    // The worker's value callback; false when the node is not one of the records or there is no worker.
    bool OnValue(const IOpcUaWorker* worker, const QString& endpoint, const OpcUaNodeRecord& node,
                 const OpcUaValue& value);
    std::vector<Delivery> take();

private:
    mutable std::mutex m_lock;
    std::vector<OpcUaValueRecord> m_records;
    std::vector<Delivery> m_pending;
    HWND m_frame = 0;
};

} // namespace kuv
