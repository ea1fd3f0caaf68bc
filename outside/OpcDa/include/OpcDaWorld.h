#pragma once
// The simulated OPC DA world: computers (reachable or not, with or without the
// server enumerator, DCOM refusing with a chosen HRESULT) and OPC DA servers
// installed on them, each with an address space of branches and items. Clients
// reach them only through the interfaces of OpcDa.h (CoCreateInstanceEx,
// IOPCServerList, IOPCServer, groups, connection points, browsing, properties).
//
// Everything is scriptable: failing servers (GetStatus failing or reporting
// OPC_STATUS_FAILED), withheld interfaces, refused items that are accepted
// later, read and write failures, value changes. Data changes reach the
// advised IOPCDataCallback sinks on the world's delivery thread, as a server's
// thread calls them; waitIdle() waits until those queued so far are delivered.
// Every write is kept in a journal, and every call of a client in its server's
// call list. All of it is thread-safe.
#include <OpcDa.h>

#include <QStringList>

#include <optional>
#include <vector>

namespace kuv::opcda {

// One write a client made, in order.
struct WriteRecord {
    QString computer;
    QString progId;
    QString itemId;
    Variant value;
    bool vqt = false;                // through WriteVQT (else Write)
    bool qualitySpecified = false;
    WORD quality = 0;
};

// Interfaces a server may withhold.
enum class Facet {
    Common,                 // IOPCCommon of the server
    Browse,                 // IOPCBrowseServerAddressSpace
    Properties,             // IOPCItemProperties
    ConnectionPoints,       // IConnectionPointContainer of a group
    DataCallbackPoint,      // the group's connection point for IOPCDataCallback
    SyncIO,                 // IOPCSyncIO of a group (IOPCSyncIO2 goes with it)
    SyncIO2,                // IOPCSyncIO2 of a group
};

// A server class installed on a computer. The world owns it; the reference
// stays valid until OpcDaWorld::reset().
class KUV_API SimServer {
public:
    virtual ~SimServer();
    virtual QString computer() const = 0;
    virtual QString progId() const = 0;
    virtual CLSID clsid() const = 0;

    // ---- address space ----
    // An item at a browse path ("a.b.c": branches a and a.b, the item c), with
    // its item id (the path when empty), value, quality and access rights.
    // The canonical type is the value's (VT_EMPTY stays VT_EMPTY).
    virtual void addItem(const QString& path, const Variant& value, WORD quality = 192, const QString& itemId = {},
                         std::uint32_t rights = OPC_READABLE | OPC_WRITEABLE) = 0;
    // A branch without items.
    virtual void addBranch(const QString& path) = 0;
    // A new value (time stamp now when 0): every active item of it in an advised
    // group gets a data change.
    virtual void setValue(const QString& itemId, const Variant& value, WORD quality = 192, FILETIME stamp = 0) = 0;
    virtual Variant value(const QString& itemId) const = 0;
    virtual WORD quality(const QString& itemId) const = 0;

    // ---- faults ----
    virtual void setCreationError(HRESULT hr) = 0;            // CoCreateInstanceEx of the class fails
    virtual void setAddGroupError(HRESULT hr) = 0;
    virtual void setStatusError(HRESULT hr) = 0;              // GetStatus fails (S_OK: it answers)
    virtual void setState(OPCSERVERSTATE state) = 0;          // the state GetStatus reports
    virtual void setStatusMissing(bool missing) = 0;          // GetStatus succeeds without a status
    virtual void withhold(Facet facet, bool withheld = true) = 0;
    virtual void setAdviseError(HRESULT hr) = 0;
    // AddItems refuses the item with hr (S_OK accepts it again).
    virtual void refuseItem(const QString& itemId, HRESULT hr = OPC_E_UNKNOWNITEMID) = 0;
    virtual void setReadError(HRESULT hr) = 0;                // the whole Read call
    virtual void setItemReadError(const QString& itemId, HRESULT hr) = 0;
    virtual void setWriteError(HRESULT hr) = 0;               // the whole Write / WriteVQT call
    // Whether items added to an active, advised group get a first data change with
    // their current values (as servers send after AddItems); on by default.
    virtual void setInitialUpdates(bool on) = 0;

    // ---- what clients did ----
    virtual QString clientName() const = 0;                   // the last SetClientName
    virtual int instances() const = 0;                        // live server objects
    virtual int groups() const = 0;                           // groups not removed
    virtual int advised() const = 0;                          // callbacks advised on live groups
    // Calls in order: "AddGroup", "AddItems a b", "Read 2", "Write a", "WriteVQT a",
    // "GetStatus", "Advise", "Unadvise", "RemoveGroup", "SetClientName SCADA KuvView", ...
    virtual QStringList calls() const = 0;
    virtual void clearCalls() = 0;
};

class KUV_API OpcDaWorld {
public:
    static OpcDaWorld& instance();

    // Forgets every computer and server; queued data changes are dropped and the
    // delivery thread ends (objects that clients still hold answer as before, but
    // nothing new reaches them from the world).
    virtual void reset() = 0;

    // ---- computers (names compared ignoring case) ----
    // A computer that answers the ping, has DCOM and the server enumerator.
    virtual void addComputer(const QString& name) = 0;
    virtual bool hasComputer(const QString& name) const = 0;
    // A computer that is down: no ping answer, every DCOM call RPC_S_SERVER_UNAVAILABLE.
    virtual void setReachable(const QString& name, bool reachable) = 0;
    // Only the ping (ICMP) is blocked or let through.
    virtual void setAnswersPing(const QString& name, bool answers) = 0;
    // Every creation on the computer fails with hr (S_OK: DCOM works).
    virtual void setDcomError(const QString& name, HRESULT hr) = 0;
    virtual void setOpcEnum(const QString& name, bool installed) = 0;
    // Creations on the computer are answered after ms of steady time (0: at once).
    virtual void setResponseDelay(const QString& name, int ms) = 0;
    // EnumClassesOfCategories of the computer's enumerator fails with hr.
    virtual void setEnumError(const QString& name, HRESULT hr) = 0;
    // The ping answer of a computer of the world; nullopt for a name the world does not know.
    virtual std::optional<bool> ping(const QString& name) const = 0;

    // ---- servers ----
    // Installs a server class (with a new CLSID unless one is given), in the
    // DA 2.0 category unless daCategory is false; the computer is added when new.
    virtual SimServer& addServer(const QString& computer, const QString& progId, bool daCategory = true,
                                 const CLSID& clsid = {}) = 0;
    virtual SimServer* server(const QString& computer, const QString& progId) = 0;

    // ---- journal ----
    virtual std::vector<WriteRecord> writes() const = 0;
    virtual void clearWrites() = 0;
    // Objects of the world alive now (server lists, enumerators, servers, groups, points).
    virtual int liveObjects() const = 0;
    // Waits until every data change queued so far was delivered (false after timeoutMs).
    virtual bool waitIdle(int timeoutMs = 5000) = 0;

protected:
    OpcDaWorld() = default;
    virtual ~OpcDaWorld();
};

} // namespace kuv::opcda
