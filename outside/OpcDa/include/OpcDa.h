#pragma once
// The OPC Data Access custom interfaces (DA 2.0 and 3.0), the OPC Common
// interfaces and the server enumerator, in this system's object model: an
// interface is an abstract class on Object (IUnknown), QueryInterface is
// opcda::QueryInterface<T>, and the arrays that DCOM hands out in task memory
// are owned containers (std::vector, QString) filled by the callee.
//
// On Linux there is no DCOM: objects behind these interfaces come from the
// simulated DA world (OpcDaWorld.h) through opcda::CoCreateInstanceEx; a bridge
// to real servers would sit behind the same interfaces.
#include <kuv/guid.h>
#include <kuv/object.h>
#include <kuv/systemclock.h>
#include <kuv/variant.h>

#include <QString>

#include <memory>
#include <vector>

namespace kuv::opcda {

using OPCHANDLE = std::uint32_t;
using CATID = Guid;
// Time stamps are FILETIMEs: 100 ns units since 1601-01-01 UTC.
using FILETIME = std::uint64_t;

// ---- results ----------------------------------------------------------------------------------

constexpr HRESULT OPC_E_INVALIDHANDLE = std::int32_t(0xC0040001u);
constexpr HRESULT OPC_E_BADTYPE = std::int32_t(0xC0040004u);
constexpr HRESULT OPC_E_PUBLIC = std::int32_t(0xC0040005u);
constexpr HRESULT OPC_E_BADRIGHTS = std::int32_t(0xC0040006u);
constexpr HRESULT OPC_E_UNKNOWNITEMID = std::int32_t(0xC0040007u);
constexpr HRESULT OPC_E_INVALIDITEMID = std::int32_t(0xC0040008u);
constexpr HRESULT OPC_E_INVALIDFILTER = std::int32_t(0xC0040009u);
constexpr HRESULT OPC_E_UNKNOWNPATH = std::int32_t(0xC004000Au);
constexpr HRESULT OPC_E_RANGE = std::int32_t(0xC004000Bu);
constexpr HRESULT OPC_E_DUPLICATENAME = std::int32_t(0xC004000Cu);
constexpr HRESULT OPC_E_INVALID_PID = std::int32_t(0xC0040203u);
constexpr HRESULT OPC_S_INUSE = std::int32_t(0x0004000Fu);
constexpr HRESULT CONNECT_E_NOCONNECTION = std::int32_t(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = std::int32_t(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = std::int32_t(0x80040202u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = std::int32_t(0x80080005u);
constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = std::int32_t(0x800706BAu);   // HRESULT form
constexpr HRESULT RPC_S_CALL_FAILED = std::int32_t(0x800706BEu);
constexpr HRESULT RPC_E_TIMEOUT = std::int32_t(0x8001011Fu);
constexpr HRESULT RPC_E_CALL_CANCELED = std::int32_t(0x80010002u);
constexpr HRESULT E_BAD_NETPATH = std::int32_t(0x80070035u);               // HRESULT of ERROR_BAD_NETPATH
constexpr HRESULT OLE_E_NOCACHE = std::int32_t(0x80040006u);

// The text of an HRESULT as the system gives it; empty for a code it does not know.
KUV_API QString ErrorText(HRESULT hr);

// ---- identifiers ------------------------------------------------------------------------------

// The category of DA 2.0 servers and the class of the server enumerator (OpcEnum).
KUV_API const CATID& CATID_OPCDAServer20();
KUV_API const CLSID& CLSID_OpcServerList();

// ---- enumerations and records -----------------------------------------------------------------

enum OPCSERVERSTATE : std::uint32_t {
    OPC_STATUS_RUNNING = 1, OPC_STATUS_FAILED = 2, OPC_STATUS_NOCONFIG = 3, OPC_STATUS_SUSPENDED = 4,
    OPC_STATUS_TEST = 5, OPC_STATUS_COMM_FAULT = 6,
};
enum OPCDATASOURCE : std::uint32_t { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };
enum OPCBROWSETYPE : std::uint32_t { OPC_BRANCH = 1, OPC_LEAF = 2, OPC_FLAT = 3 };
enum OPCBROWSEDIRECTION : std::uint32_t { OPC_BROWSE_UP = 1, OPC_BROWSE_DOWN = 2, OPC_BROWSE_TO = 3 };
enum OPCNAMESPACETYPE : std::uint32_t { OPC_NS_HIERARCHIAL = 1, OPC_NS_FLAT = 2 };
enum : std::uint32_t { OPC_READABLE = 1, OPC_WRITEABLE = 2 };

// Item property ids of a DA server (canonical type, value, quality, time, rights, scan rate).
enum : std::uint32_t {
    OPC_PROP_CDT = 1, OPC_PROP_VALUE = 2, OPC_PROP_QUALITY = 3, OPC_PROP_TIME = 4, OPC_PROP_RIGHTS = 5,
    OPC_PROP_SCANRATE = 6,
};

struct OPCSERVERSTATUS {
    FILETIME ftStartTime = 0;
    FILETIME ftCurrentTime = 0;
    FILETIME ftLastUpdateTime = 0;
    OPCSERVERSTATE dwServerState = OPC_STATUS_RUNNING;
    std::uint32_t dwGroupCount = 0;
    std::uint32_t dwBandWidth = 0;
    std::uint16_t wMajorVersion = 0, wMinorVersion = 0, wBuildNumber = 0;
    QString szVendorInfo;
};

struct OPCITEMDEF {
    QString szAccessPath;
    QString szItemID;
    BOOL bActive = 1;
    OPCHANDLE hClient = 0;
    std::vector<std::uint8_t> blob;
    VARTYPE vtRequestedDataType = VT_EMPTY;
};

struct OPCITEMRESULT {
    OPCHANDLE hServer = 0;
    VARTYPE vtCanonicalDataType = VT_EMPTY;
    std::uint32_t dwAccessRights = 0;
    std::vector<std::uint8_t> blob;
};

struct OPCITEMSTATE {
    OPCHANDLE hClient = 0;
    FILETIME ftTimeStamp = 0;
    WORD wQuality = 0;
    Variant vDataValue;
};

struct OPCITEMVQT {
    Variant vDataValue;
    BOOL bQualitySpecified = 0;
    WORD wQuality = 0;
    BOOL bTimeStampSpecified = 0;
    FILETIME ftTimeStamp = 0;
};

// ---- the base of every interface ---------------------------------------------------------------

class KUV_API Unknown : public virtual Object {
public:
    // Whether QueryInterface answers for this interface; an object may decline
    // an interface its class implements (a server without it, in the world).
    virtual bool answers(const IID& iid) const;
};

// QueryInterface: the interface T of an object, null (E_NOINTERFACE) when it has none.
template <class T>
HRESULT QueryInterface(Object* object, ComPtr<T>* out) {
    if (!out) return E_INVALIDARG;
    out->reset();
    T* p = object ? dynamic_cast<T*>(object) : nullptr;
    if (!p || !p->answers(T::iid())) return E_NOINTERFACE;
    *out = ComPtr<T>(p);
    return S_OK;
}
template <class T, class U>
HRESULT QueryInterface(const ComPtr<U>& object, ComPtr<T>* out) {
    return QueryInterface<T>(static_cast<Object*>(object.get()), out);
}

// ---- enumerators ---------------------------------------------------------------------------------

class KUV_API IEnumGUID : public virtual Unknown {
public:
    static const IID& iid();
    // Up to count GUIDs; S_OK when count came, S_FALSE when fewer (the end).
    virtual HRESULT Next(std::uint32_t count, std::vector<Guid>* out) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
};

class KUV_API IEnumString : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT Next(std::uint32_t count, std::vector<QString>* out) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
};

// ---- the server enumerator (OPC Common) ------------------------------------------------------------

class KUV_API IOPCServerList : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT EnumClassesOfCategories(const std::vector<CATID>& implemented, const std::vector<CATID>& required,
                                            ComPtr<IEnumGUID>* out) = 0;
    virtual HRESULT GetClassDetails(const CLSID& clsid, QString* progId, QString* userType) = 0;
    virtual HRESULT CLSIDFromProgID(const QString& progId, CLSID* clsid) = 0;
};

// ---- server ---------------------------------------------------------------------------------------

class IOPCItemMgt;

class KUV_API IOPCServer : public virtual Unknown {
public:
    static const IID& iid();
    // Makes a group and gives its IOPCItemMgt.
    virtual HRESULT AddGroup(const QString& name, BOOL active, std::uint32_t requestedUpdateRate,
                             OPCHANDLE hClientGroup, const std::int32_t* timeBias, const float* percentDeadband,
                             LCID lcid, OPCHANDLE* phServerGroup, std::uint32_t* revisedUpdateRate,
                             ComPtr<IOPCItemMgt>* group) = 0;
    virtual HRESULT GetErrorString(HRESULT error, LCID lcid, QString* text) = 0;
    // *status may stay null on success (a server that gives none).
    virtual HRESULT GetStatus(std::unique_ptr<OPCSERVERSTATUS>* status) = 0;
    virtual HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL force) = 0;
};

class KUV_API IOPCCommon : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT SetLocaleID(LCID lcid) = 0;
    virtual HRESULT GetLocaleID(LCID* lcid) = 0;
    virtual HRESULT GetErrorString(HRESULT error, QString* text) = 0;
    virtual HRESULT SetClientName(const QString& name) = 0;
};

class KUV_API IOPCBrowseServerAddressSpace : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT QueryOrganization(OPCNAMESPACETYPE* type) = 0;
    // OPC_BROWSE_TO takes a branch's fully qualified id ("" = the root).
    virtual HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION direction, const QString& name) = 0;
    virtual HRESULT BrowseOPCItemIDs(OPCBROWSETYPE type, const QString& filter, VARTYPE dataTypeFilter,
                                     std::uint32_t accessRightsFilter, ComPtr<IEnumString>* out) = 0;
    // The fully qualified id of a name at the current position.
    virtual HRESULT GetItemID(const QString& itemDataId, QString* itemId) = 0;
};

class KUV_API IOPCItemProperties : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT QueryAvailableProperties(const QString& itemId, std::vector<std::uint32_t>* ids,
                                             std::vector<QString>* descriptions, std::vector<VARTYPE>* types) = 0;
    // One value and one error per id; S_FALSE when some id failed.
    virtual HRESULT GetItemProperties(const QString& itemId, const std::vector<std::uint32_t>& ids,
                                      std::vector<Variant>* data, std::vector<HRESULT>* errors) = 0;
};

// ---- group ------------------------------------------------------------------------------------------

class KUV_API IOPCItemMgt : public virtual Unknown {
public:
    static const IID& iid();
    // One result and one error per definition; S_FALSE when some item was refused.
    virtual HRESULT AddItems(const std::vector<OPCITEMDEF>& items, std::vector<OPCITEMRESULT>* results,
                             std::vector<HRESULT>* errors) = 0;
    virtual HRESULT RemoveItems(const std::vector<OPCHANDLE>& hServer, std::vector<HRESULT>* errors) = 0;
    virtual HRESULT SetActiveState(const std::vector<OPCHANDLE>& hServer, BOOL active, std::vector<HRESULT>* errors) = 0;
};

class KUV_API IOPCSyncIO : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT Read(OPCDATASOURCE source, const std::vector<OPCHANDLE>& hServer,
                         std::vector<OPCITEMSTATE>* values, std::vector<HRESULT>* errors) = 0;
    virtual HRESULT Write(const std::vector<OPCHANDLE>& hServer, const std::vector<Variant>& values,
                          std::vector<HRESULT>* errors) = 0;
};

class KUV_API IOPCSyncIO2 : public IOPCSyncIO {
public:
    static const IID& iid();
    virtual HRESULT WriteVQT(const std::vector<OPCHANDLE>& hServer, const std::vector<OPCITEMVQT>& values,
                             std::vector<HRESULT>* errors) = 0;
};

// ---- connection points ----------------------------------------------------------------------------

class KUV_API IConnectionPoint : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT Advise(Object* sink, std::uint32_t* cookie) = 0;
    // After Unadvise returns, no call of the sink is under way or follows
    // (unless Unadvise is called from inside the sink's own call).
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
};

class KUV_API IConnectionPointContainer : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT FindConnectionPoint(const IID& iid, ComPtr<IConnectionPoint>* out) = 0;
};

// The client's sink of a group's data changes; called on a thread of the server.
class KUV_API IOPCDataCallback : public virtual Unknown {
public:
    static const IID& iid();
    virtual HRESULT OnDataChange(std::uint32_t transactionId, OPCHANDLE hGroup, HRESULT masterQuality,
                                 HRESULT masterError, const std::vector<OPCHANDLE>& hClientItems,
                                 const std::vector<Variant>& values, const std::vector<WORD>& qualities,
                                 const std::vector<FILETIME>& timeStamps, const std::vector<HRESULT>& errors) = 0;
    virtual HRESULT OnReadComplete(std::uint32_t transactionId, OPCHANDLE hGroup, HRESULT masterQuality,
                                   HRESULT masterError, const std::vector<OPCHANDLE>& hClientItems,
                                   const std::vector<Variant>& values, const std::vector<WORD>& qualities,
                                   const std::vector<FILETIME>& timeStamps, const std::vector<HRESULT>& errors) = 0;
    virtual HRESULT OnWriteComplete(std::uint32_t transactionId, OPCHANDLE hGroup, HRESULT masterError,
                                    const std::vector<OPCHANDLE>& hClientItems, const std::vector<HRESULT>& errors) = 0;
    virtual HRESULT OnCancelComplete(std::uint32_t transactionId, OPCHANDLE hGroup) = 0;
};

// ---- creation ---------------------------------------------------------------------------------------

// CoCreateInstanceEx (CLSCTX_SERVER) of a class on a computer, asking for one
// interface (one MULTI_QI): E_NOINTERFACE when the object lacks it. A computer
// that answers slowly is waited for at most timeoutMs (-1: as long as it takes;
// RPC_E_TIMEOUT after that) on the waiter's steady-time sleep, whose stop()
// ends the wait (RPC_E_CALL_CANCELED).
KUV_API HRESULT CoCreateInstanceEx(const CLSID& clsid, const QString& computer, ComPtr<Object>* out,
                                   int timeoutMs = -1, SteadySleeper* waiter = nullptr);
template <class T>
HRESULT CoCreateInstanceEx(const CLSID& clsid, const QString& computer, ComPtr<T>* out, int timeoutMs = -1,
                           SteadySleeper* waiter = nullptr) {
    if (!out) return E_INVALIDARG;
    out->reset();
    ComPtr<Object> object;
    const HRESULT hr = CoCreateInstanceEx(clsid, computer, &object, timeoutMs, waiter);
    if (FAILED(hr)) return hr;
    return QueryInterface<T>(object.get(), out);
}

} // namespace kuv::opcda
