// The simulated DA world: computers, creation over "DCOM", the server
// enumerator, the delivery thread of data changes, identifiers and error texts.
#include "OpcDaInternal.h"

#include <kuv/oletime.h>

#include <QDateTime>

#include <chrono>

namespace kuv::opcda {

namespace {

// The text is plain ASCII in registry form, braces included, which is what Guid::parse is given
// throughout this file.
Guid id(const char* text) { return Guid::parse(QString::fromLatin1(text)); }

} // namespace

// ---- identifiers ------------------------------------------------------------------------------

const CATID& CATID_OPCDAServer20() {
    // Parsed once, on the first call, and kept for the life of the process, so callers may hold
    // the reference. Being a function-local static, it does not depend on the order in which files
    // initialize their globals.
    static const CATID g = id("{63D5F432-CFE4-11D1-B2C8-0060083BA1FB}");
    return g;
}
const CLSID& CLSID_OpcServerList() {
    static const CLSID g = id("{13486D51-4821-11D2-A494-3CB306C10000}");
    return g;
}

// Each use defines one interface's iid() with its own static, parsed on first use. QueryInterface
// passes this value to answers().
#define KUV_OPC_IID(Interface, text)                 \
    const IID& Interface::iid() {                    \
        static const IID g = id(text);               \
        return g;                                    \
    }
KUV_OPC_IID(IEnumGUID, "{0002E000-0000-0000-C000-000000000046}")
KUV_OPC_IID(IEnumString, "{00000101-0000-0000-C000-000000000046}")
KUV_OPC_IID(IOPCServerList, "{13486D50-4821-11D2-A494-3CB306C10000}")
KUV_OPC_IID(IOPCServer, "{39C13A4D-011E-11D0-9675-0020AFD8ADB3}")
KUV_OPC_IID(IOPCCommon, "{F31DFDE2-07B6-11D2-B2D8-0060083BA1FB}")
KUV_OPC_IID(IOPCBrowseServerAddressSpace, "{39C13A4F-011E-11D0-9675-0020AFD8ADB3}")
KUV_OPC_IID(IOPCItemProperties, "{39C13A72-011E-11D0-9675-0020AFD8ADB3}")
KUV_OPC_IID(IOPCItemMgt, "{39C13A54-011E-11D0-9675-0020AFD8ADB3}")
KUV_OPC_IID(IOPCSyncIO, "{39C13A52-011E-11D0-9675-0020AFD8ADB3}")
KUV_OPC_IID(IOPCSyncIO2, "{730F5F0F-55B1-4C81-9E18-FF8A0904E1FA}")
KUV_OPC_IID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}")
KUV_OPC_IID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}")
KUV_OPC_IID(IOPCDataCallback, "{39C13A70-011E-11D0-9675-0020AFD8ADB3}")
#undef KUV_OPC_IID

bool Unknown::answers(const IID&) const { return true; }

// ---- error texts --------------------------------------------------------------------------------

QString ErrorText(HRESULT hr) {
    // Codes are stored unsigned because the failure values do not fit a signed 32-bit literal.
    struct Entry {
        std::uint32_t code;
        const char* text;
    };
    static const Entry table[] = {
        {0x00000000u, "The operation completed successfully."},
        {0x00000001u, "Incorrect function."},
        {0x80004001u, "Not implemented"},
        {0x80004002u, "No such interface supported"},
        {0x80004003u, "Invalid pointer"},
        {0x80004004u, "Operation aborted"},
        {0x80004005u, "Unspecified error"},
        {0x8000FFFFu, "Catastrophic failure"},
        {0x80070005u, "Access is denied."},
        {0x80070006u, "The handle is invalid."},
        {0x8007000Eu, "Not enough storage is available to complete this operation."},
        {0x80070035u, "The network path was not found."},
        {0x80070057u, "The parameter is incorrect."},
        {0x80040006u, "There is no cache to operate on."},
        {0x80040111u, "ClassFactory cannot supply requested class"},
        {0x80040154u, "Class not registered"},
        {0x80040200u, "There is no connection for this connection ID."},
        {0x80040201u, "This implementation's limit for advisory connections has been reached."},
        {0x80040202u, "Connection attempt failed."},
        {0x800401F3u, "Invalid class string"},
        {0x80010108u, "The object invoked has disconnected from its clients."},
        {0x8001011Fu, "This operation returned because the timeout period expired."},
        {0x80010002u, "Call was canceled by the message filter."},
        {0x80080005u, "Server execution failed"},
        {0x800706BAu, "The RPC server is unavailable."},
        {0x800706BEu, "The remote procedure call failed."},
        {0x800706D9u, "There are no more endpoints available from the endpoint mapper."},
        {0x80070776u, "The object exporter specified was not found."},
    };
    // HRESULT is signed, so it is cast before comparing: E_FAIL is -2147467259 as a signed number
    // and 0x80004005 after the cast, which finds "Unspecified error". A linear scan is enough for
    // a table this short.
    for (const Entry& e : table)
        if (e.code == std::uint32_t(hr)) return QString::fromLatin1(e.text);
    // Unknown codes give a null QString. The OPC_E_ codes (0xC004....) are not in the table, so
    // they end here as well.
    return {};
}

OpcDaWorld::~OpcDaWorld() = default;
SimServer::~SimServer() = default;

// Hands out the same object that the rest of the code reaches through detail::world(), so settings
// made here act on the objects clients already hold.
OpcDaWorld& OpcDaWorld::instance() { return detail::world(); }

HRESULT CoCreateInstanceEx(const CLSID& clsid, const QString& computer, ComPtr<Object>* out, int timeoutMs,
                           SteadySleeper* waiter) {
    using namespace detail;
    if (!out) return E_INVALIDARG;
    // Cleared before anything can fail, so an error after this point leaves the caller with a null
    // pointer and not with an old object.
    out->reset();
    int delay = 0;
    {
        // The lock covers only the reading of the delay. Holding it through the sleep below would
        // block every other user of the world for that long.
        Lock lock(worldLock());
        if (const ComputerState* c = world().computer(computer)) delay = c->responseDelay;
    }
    if (delay > 0) {
        SteadySleeper own;
        SteadySleeper& sleeper = waiter ? *waiter : own;
        // With a delay of 500 and a timeout of 200 this sleeps 200 ms and then returns
        // RPC_E_TIMEOUT; with 200 and 500 it sleeps 200 ms and goes on. A negative timeout waits
        // out the whole delay.
        const int wait = timeoutMs >= 0 ? std::min(delay, timeoutMs) : delay;
        if (!sleeper.sleepFor(std::uint64_t(wait))) return RPC_E_CALL_CANCELED;
        if (timeoutMs >= 0 && timeoutMs < delay) return RPC_E_TIMEOUT;
    }
    std::shared_ptr<ServerState> state;
    {
        Lock lock(worldLock());
        // Looked up again, because the computer may have been changed or removed during the wait.
        // The order of the checks decides which error wins: unreachable first, then the DCOM
        // error, then anything about the class.
        ComputerState* c = world().computer(computer);
        if (!c || !c->reachable) return RPC_S_SERVER_UNAVAILABLE;
        if (FAILED(c->dcomError)) return c->dcomError;
        if (clsid == CLSID_OpcServerList()) {
            if (!c->opcEnum) return REGDB_E_CLASSNOTREG;
            *out = makeServerList(c->name);
            return S_OK;
        }
        for (const auto& s : c->servers)
            if (s->m_clsid == clsid) state = s;
        if (!state) return REGDB_E_CLASSNOTREG;
        // The shared_ptr copied from the list keeps the server's state alive once the lock is
        // released, even if the world is reset before the object is made.
        if (FAILED(state->m_creationError)) return state->m_creationError;
    }
    *out = makeServerObject(state);
    return S_OK;
}

namespace detail {

// Recursive, so a thread that already holds it can call another function that locks it. The mutex
// is left on the heap for the same reason as the world: destructors running at exit may still need
// it.
std::recursive_mutex& worldLock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

World& world() {
    // Never destroyed: objects that clients still hold at exit reach it from their destructors.
    static auto* w = new World;
    return *w;
}

// Constructor and destructor keep a tally of the objects alive, so a class takes part simply by
// deriving from Counted.
Counted::Counted() { ++world().m_live; }
Counted::~Counted() { --world().m_live; }

// Dividing by 1000.0 and not by 1000 keeps the milliseconds as a fraction of the seconds passed
// on.
FILETIME fileTimeNow() { return fileTimeFromUnix(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0); }

// ---- the server enumerator ---------------------------------------------------------------------

namespace {

// Walks a private copy of the class ids, so servers added or removed later do not disturb an
// enumeration under way, and no world lock is needed.
class EnumGuid final : public IEnumGUID, Counted {
public:
    explicit EnumGuid(std::vector<Guid> items) : m_items(std::move(items)) {}
    HRESULT Next(std::uint32_t count, std::vector<Guid>* out) override {
        if (!out) return E_INVALIDARG;
        out->clear();
        while (out->size() < count && m_next < m_items.size()) out->push_back(m_items[m_next++]);
        // With three items, Next(2) gives two and S_OK, and a second Next(2) gives the last one
        // and S_FALSE. A caller must therefore use what is in out even on S_FALSE.
        return out->size() == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(std::uint32_t count) override {
        // Clamped so that m_next never passes the end: at position 1 of 3, Skip(5) leaves it at 3.
        m_next = std::min(m_items.size(), m_next + count);
        return m_next < m_items.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }

private:
    std::vector<Guid> m_items;
    std::size_t m_next = 0;
};

// Keeps the computer's name, not a pointer, and looks it up on each call. An enumerator held
// across a reset thus gets an error instead of touching a freed computer, and a computer that
// becomes unreachable later fails its calls too.
class ServerList final : public IOPCServerList, Counted {
public:
    explicit ServerList(QString computer) : m_computer(std::move(computer)) {}

    HRESULT EnumClassesOfCategories(const std::vector<CATID>& implemented, const std::vector<CATID>& required,
                                    ComPtr<IEnumGUID>* out) override {
        if (!out) return E_INVALIDARG;
        out->reset();
        Lock lock(worldLock());
        ComputerState* c = alive();
        if (!c) return RPC_S_SERVER_UNAVAILABLE;
        // This error affects enumeration alone; GetClassDetails and CLSIDFromProgID do not look at
        // it.
        if (FAILED(c->enumError)) return c->enumError;
        // A server belongs to the DA 2.0 category or to none.
        auto member = [](const ServerState& s, const CATID& cat) { return s.m_daCategory && cat == CATID_OPCDAServer20(); };
        std::vector<Guid> found;
        for (const auto& s : c->servers) {
            // An empty implemented list accepts any server, and an empty required list demands
            // nothing. With implemented holding the DA 2.0 category only flagged servers are
            // found; with both lists empty every server is, flagged or not.
            bool any = implemented.empty();
            for (const CATID& cat : implemented) any = any || member(*s, cat);
            bool all = true;
            for (const CATID& cat : required) all = all && member(*s, cat);
            if (any && all) found.push_back(s->m_clsid);
        }
        *out = ComPtr<IEnumGUID>(new EnumGuid(std::move(found)));
        return S_OK;
    }

    // The outputs are written only when the class is found; on an error they keep the caller's
    // values.
    HRESULT GetClassDetails(const CLSID& clsid, QString* progId, QString* userType) override {
        if (!progId || !userType) return E_INVALIDARG;
        Lock lock(worldLock());
        ComputerState* c = alive();
        if (!c) return RPC_S_SERVER_UNAVAILABLE;
        for (const auto& s : c->servers)
            if (s->m_clsid == clsid) {
                *progId = s->m_progId;
                *userType = s->m_progId + QStringLiteral(" (simulated)");
                return S_OK;
            }
        return REGDB_E_CLASSNOTREG;
    }

    HRESULT CLSIDFromProgID(const QString& progId, CLSID* clsid) override {
        if (!clsid) return E_INVALIDARG;
        Lock lock(worldLock());
        ComputerState* c = alive();
        if (!c) return RPC_S_SERVER_UNAVAILABLE;
        // As the registry: ProgIDs ignoring case.
        for (const auto& s : c->servers)
            if (s->m_progId.compare(progId, Qt::CaseInsensitive) == 0) {
                *clsid = s->m_clsid;
                return S_OK;
            }
        return CO_E_CLASSSTRING;
    }

private:
    // The caller must hold the world lock for as long as it uses the result, since the pointer
    // leads into the world's own list.
    ComputerState* alive() const {
        ComputerState* c = world().computer(m_computer);
        return c && c->reachable && SUCCEEDED(c->dcomError) ? c : nullptr;
    }
    QString m_computer;
};

} // namespace

ComPtr<Object> makeServerList(const QString& computer) { return ComPtr<Object>(new ServerList(computer)); }

// ---- the world ----------------------------------------------------------------------------------

ComputerState* World::computer(const QString& name) const {
    // Callers hold the world lock. Names ignore case, so "PLC1" and "plc1" are one computer. The
    // pointer survives additions, because the vector holds unique_ptrs and only these move when it
    // grows.
    for (const auto& c : m_computers)
        if (c->name.compare(name, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

// The spelling of the first call stays as the computer's name. Each setter below goes through
// here, so setting a property of an unknown computer creates it.
ComputerState& World::ensureComputer(const QString& name) {
    if (ComputerState* c = computer(name)) return *c;
    m_computers.push_back(std::make_unique<ComputerState>());
    m_computers.back()->name = name;
    return *m_computers.back();
}

void World::reset() {
    // Must come before the world lock is taken: this may wait for a sink call to end, and a sink
    // that needs the world lock would then never finish.
    stopDelivery();
    std::vector<std::unique_ptr<ComputerState>> gone;
    {
        Lock lock(worldLock());
        // The computers are swapped out under the lock but destroyed when gone leaves scope, after
        // the lock is released.
        gone.swap(m_computers);
        m_writes.clear();
    }
}

void World::addComputer(const QString& name) {
    Lock lock(worldLock());
    ensureComputer(name);
}

bool World::hasComputer(const QString& name) const {
    Lock lock(worldLock());
    return computer(name) != nullptr;
}

void World::setReachable(const QString& name, bool reachable) {
    Lock lock(worldLock());
    ensureComputer(name).reachable = reachable;
}

void World::setAnswersPing(const QString& name, bool answers) {
    Lock lock(worldLock());
    ensureComputer(name).answersPing = answers;
}

void World::setDcomError(const QString& name, HRESULT hr) {
    Lock lock(worldLock());
    ensureComputer(name).dcomError = hr;
}

void World::setOpcEnum(const QString& name, bool installed) {
    Lock lock(worldLock());
    ensureComputer(name).opcEnum = installed;
}

void World::setResponseDelay(const QString& name, int ms) {
    Lock lock(worldLock());
    // Negative delays count as none.
    ensureComputer(name).responseDelay = std::max(0, ms);
}

void World::setEnumError(const QString& name, HRESULT hr) {
    Lock lock(worldLock());
    ensureComputer(name).enumError = hr;
}

std::optional<bool> World::ping(const QString& name) const {
    Lock lock(worldLock());
    const ComputerState* c = computer(name);
    // An unknown computer gives no value at all, which callers can tell from false, a known
    // computer that does not answer.
    if (!c) return std::nullopt;
    return c->reachable && c->answersPing;
}

SimServer& World::addServer(const QString& computerName, const QString& progId, bool daCategory, const CLSID& clsid) {
    Lock lock(worldLock());
    ComputerState& c = ensureComputer(computerName);
    // The ProgID is compared exactly, case included. A repeated call returns the existing server
    // unchanged and ignores the category and class id given; a null class id on a new server gets
    // a fresh one.
    for (const auto& s : c.servers)
        if (s->m_progId == progId) return *s;
    c.servers.push_back(
        std::make_shared<ServerState>(c.name, progId, clsid.isNull() ? Guid::create() : clsid, daCategory));
    return *c.servers.back();
}

SimServer* World::server(const QString& computerName, const QString& progId) {
    Lock lock(worldLock());
    ComputerState* c = computer(computerName);
    if (!c) return nullptr;
    // The pointer is not owning; the world's list keeps the server, so it should not be used after
    // a reset.
    for (const auto& s : c->servers)
        if (s->m_progId == progId) return s.get();
    return nullptr;
}

std::vector<WriteRecord> World::writes() const {
    Lock lock(worldLock());
    // Returns a copy, so the caller can go through it without the lock while further writes are
    // recorded.
    return m_writes;
}

void World::clearWrites() {
    Lock lock(worldLock());
    m_writes.clear();
}

// ---- the delivery thread ----------------------------------------------------------------------------

void World::deliver(Delivery d) {
    std::lock_guard lock(m_queueLock);
    // The thread starts with the first delivery, and again with the first one after stopDelivery,
    // which leaves m_thread empty.
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread([this] { run(); });
        // Set while the queue lock is held. run() begins by taking that lock, so the id is in
        // place before any sink is called and forget() can compare against it.
        m_threadId = m_thread.get_id();
    }
    m_queue.push_back(std::move(d));
    // One condition variable serves the delivery thread, forget() and waitIdle(), so all waiters
    // are woken and each checks its own condition.
    m_queueChanged.notify_all();
}

void World::run() {
    std::unique_lock lock(m_queueLock);
    for (;;) {
        m_queueChanged.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        // Tested before the queue, so deliveries still waiting at a stop are not made.
        if (m_stop) return;
        Delivery d = std::move(m_queue.front());
        m_queue.pop_front();
        // Marks whose sink is being called, for forget() and waitIdle(). Zero means no call, so an
        // advise id must not be zero.
        m_inFlight = d.adviseId;
        // The sink runs without the queue lock, so it may call deliver() or forget() itself, and
        // other threads can go on queueing.
        lock.unlock();
        d.sink->OnDataChange(0, d.hGroup, S_OK, S_OK, d.handles, d.values, d.qualities, d.stamps, d.errors);
        d = Delivery();   // the sink's reference goes outside the lock
        lock.lock();
        m_inFlight = 0;
        m_queueChanged.notify_all();
    }
}

void World::forget(std::uint64_t adviseId) {
    std::unique_lock lock(m_queueLock);
    // Collects the removed deliveries so that their sink references are not released while the
    // queue lock is held; a sink's destructor could call back into here.
    std::deque<Delivery> dropped;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->adviseId == adviseId) {
            dropped.push_back(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    // A sink that unadvises itself from inside its own call does not wait for itself.
    if (std::this_thread::get_id() != m_threadId)
        m_queueChanged.wait(lock, [&] { return m_inFlight != adviseId; });
    // Explicit because dropped was declared after lock and so is destroyed before it; without this
    // line the sinks would be released under the lock.
    lock.unlock();
}

bool World::waitIdle(int timeoutMs) {
    std::unique_lock lock(m_queueLock);
    // Idle means nothing queued and no call under way; false means the time ran out first. Called
    // from inside a sink it can only time out, as that very call is in flight.
    return m_queueChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return m_queue.empty() && m_inFlight == 0; });
}

void World::stopDelivery() {
    std::thread t;
    std::deque<Delivery> dropped;
    {
        std::lock_guard lock(m_queueLock);
        m_stop = true;
        // Undelivered entries are discarded. dropped is declared ahead of the last lock in this
        // function, so it is destroyed after that lock is released.
        dropped.swap(m_queue);
        m_queueChanged.notify_all();
        t.swap(m_thread);
    }
    // Joined outside the queue lock, which run() needs in order to see m_stop and return. When a
    // sink itself causes the stop, the thread cannot join itself and is detached.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    else if (t.joinable()) t.detach();
    std::lock_guard lock(m_queueLock);
    m_threadId = {};
    m_inFlight = 0;
}

} // namespace detail

} // namespace kuv::opcda
