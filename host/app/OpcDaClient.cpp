// The OPC DA client: connections, items, reads, checks, writes, data changes,
// the collection of the tag pins and the workers of the computers.
#include "OpcDaClient.h"

#include <hostcore/HostStrings.h>

#include <OpcDaWorld.h>
#include <Ping.h>

#include <unordered_map>

namespace kuv {

using namespace opcda;

namespace {

// Handed to CoCreateInstanceEx as the timeout for both the server list and the server itself,
// together with the caller's waiter; ProbeOpcEnum is the one that passes a real limit.
constexpr int kNoWait = -1;
// A server's enumerator is read to its end, but not without bound.
constexpr int kMaxEnumeratedClasses = 100000;

// An HRESULT is signed and failures are negative, so it goes through an unsigned 32-bit value
// first: E_FAIL gives "80004005" and not a minus sign with other digits. The "0x" is left to the
// message that uses it.
QString hex(HRESULT hr) { return QString::number(std::uint32_t(hr), 16).toUpper(); }

// Atomic because callbacks are created on whichever thread connects and destroyed on whichever
// drops the last reference.
std::atomic<int> g_liveCallbacks{0};

} // namespace

// The table is built once, at the first call, and that is safe from several threads because it is
// a function static. The translation is asked for at each call. An id that is not in the table,
// such as 411, gives an empty string, so a message just loses that part.
QString OpcString(int id) {
    static const std::unordered_map<int, const char*> texts = {
        {408, "Статус не определён"},
        {409, "Доступен"},
        {410, "Недоступен"},
        {412, "Значение"},
        {413, "Качество"},
        {414, "Временная метка"},
        {415, "Тип"},
        {558, "Сервер"},
        {559, "на хосте"},
        {560, "уже подключен"},
        {564, "Не могу создать объект"},
        {565, "Не могу получить получить перечислитель"},
        {566, "для"},
        {567, "получен"},
        {568, "Не могу добавить группу"},
        {569, "Отсутствует интерфейс"},
        {570, "Не могу найти интерфейс"},
        {571, "Не могу подписаться на изменения для"},
        {572, "Отсутствует интерфейс ввода-вывода для"},
        {573, "Подключение к"},
        {574, "произведено успешно"},
        {575, "Переинициализация подключения"},
        {576, "Хост"},
        {577, "недоступен"},
        {578, "доступен"},
        {579, "Операция чтения из"},
        {580, "произведена успешно"},
        {581, "не произведена"},
        {582, "Сбор информации об OPC из компонентов."},
        {583, "Запускаю поток"},
        {584, "запущен"},
        {585, "Дерево"},
        {586, "Добавить тег"},
        {587, "Изменить тег"},
        {588, "Просмотр тегов OPC-серверов"},
    };
    auto it = texts.find(id);
    return it == texts.end() ? QString() : TranslateText(QString::fromUtf8(it->second));
}

// ---- the pinger -------------------------------------------------------------------------------------

namespace {

class HostPinger final : public IOpcPinger {
public:
    explicit HostPinger(std::function<OpcPingResult(const QString&, int)> real) : m_real(std::move(real)) {}
    // An answer from OpcDaWorld wins over the real ping; only an empty optional lets the real
    // function run. Without a real function the result is CannotPing, which PingOpcHost counts as
    // an answering computer, so writes are not held back.
    OpcPingResult Ping(const QString& host, int timeoutMs) override {
        if (const std::optional<bool> answer = OpcDaWorld::instance().ping(host))
            return *answer ? OpcPingResult::Reachable : OpcPingResult::Unreachable;
        return m_real ? m_real(host, timeoutMs) : OpcPingResult::CannotPing;
    }

private:
    std::function<OpcPingResult(const QString&, int)> m_real;
};

} // namespace

std::shared_ptr<IOpcPinger> MakeOpcPinger(std::function<OpcPingResult(const QString&, int)> realPing) {
    return std::make_shared<HostPinger>(std::move(realPing));
}

OpcPingResult IcmpOpcPing(const QString& host, int timeoutMs) {
    // No ICMP socket for this process: nothing is known of the computer.
    QString why;
    if (!makeSystemIcmpTransport()->open(&why)) return OpcPingResult::CannotPing;
    CPing ping;
    EchoResult result;
    if (ping.Ping(host, &result, timeoutMs)) return OpcPingResult::Reachable;
    // A failed ping means Unreachable only if the ping could be carried out at all. The "not
    // implemented" error says nothing about the computer, so it must not stop the writes to it.
    return ping.lastError() == PING_ERROR_CALL_NOT_IMPLEMENTED ? OpcPingResult::CannotPing : OpcPingResult::Unreachable;
}

// ---- the data-change callback ------------------------------------------------------------------------

OPCDataCallback::OPCDataCallback() { ++g_liveCallbacks; }
OPCDataCallback::~OPCDataCallback() { --g_liveCallbacks; }
int OPCDataCallback::liveCount() { return g_liveCallbacks.load(); }

// The four fields change under one lock, so OnDataChange sees either the old set or the new one.
// The server is already subscribed when ConnectOpcServer binds, so a data change can arrive at the
// same moment. Don't call this with the record's lock held: OnDataChange takes this lock first and
// the record's second.
void OPCDataCallback::bind(COpcDaClient* client, OpcServerInfo* host, std::int32_t hostIndex, std::int32_t groupIndex) {
    std::lock_guard lock(m_lock);
    m_client = client;
    m_host = host;
    m_hostIndex = hostIndex;
    m_groupIndex = groupIndex;
}

// When this returns, no data change is inside the client through this callback and none can enter
// again, even if the server still holds a reference to it. Because it waits for a running call,
// and that call may be waiting for the record's lock, the caller must not hold that lock.
void OPCDataCallback::detach() {
    std::lock_guard lock(m_lock);
    m_client = nullptr;
    m_host = nullptr;
}

HRESULT OPCDataCallback::OnDataChange(std::uint32_t, OPCHANDLE, HRESULT, HRESULT,
                                      const std::vector<OPCHANDLE>& hClientItems, const std::vector<Variant>& values,
                                      const std::vector<WORD>& qualities, const std::vector<FILETIME>& timeStamps,
                                      const std::vector<HRESULT>&) {
    // The lock keeps the record bound while the call lasts; detach waits for it.
    std::lock_guard lock(m_lock);
    if (m_client && m_host)
        m_client->OnDataChange(*m_host, m_hostIndex, m_groupIndex, hClientItems, values, qualities, timeStamps);
    return S_OK;
}

// ---- a connection ----------------------------------------------------------------------------------------

OpcDaConnection::~OpcDaConnection() {
    // Done before the early return, so that a callback the server still references can't reach the
    // client whatever state the connection was in.
    if (callback) callback->detach();
    // A connection emptied by undo, or one whose AddGroup failed, has no group to give back, and
    // RemoveGroup must not be called for it.
    if (!server || !group) return;
    // The subscription ends first, then the interfaces taken from the group are dropped, and only
    // then is the group removed. The server goes last because RemoveGroup is called through it.
    if (connectionPoint) connectionPoint->Unadvise(adviseCookie);
    connectionPoint.reset();
    callback.reset();
    syncIo.reset();
    syncIo2.reset();
    group.reset();
    server->RemoveGroup(serverGroupHandle, 0);
    server.reset();
}

// Resetting the pointer alone would not be enough: a worker may hold its own copy from
// connectionOf, which keeps the connection and its subscription alive for a while. Detaching first
// cuts the data changes off at once, and the last holder's release then takes the group down.
void ReleaseOpcDaConnection(std::shared_ptr<OpcDaConnection>& connection) {
    if (connection && connection->callback) connection->callback->detach();
    connection.reset();
}

// ---- the worker of a computer ------------------------------------------------------------------------------

class COpcDaClient::Worker final : public OpcHostThread {
public:
    Worker(COpcDaClient& client, OpcServerInfo& host, std::int32_t h) {
        // Started in the constructor's body, when the sleeper and the flag already exist. The
        // thread works on references to the client and the record, so both must outlive it; that
        // is why the table is cleared only after a join.
        m_thread = std::thread([this, &client, &host, h] {
            client.OpcDaServerThread(host, h, m_sleeper);
            m_finished = true;
        });
    }
    ~Worker() override {
        // The stop has to come before the join, or the join would wait for a loop that nobody
        // ends. Destroying a std::thread that is still joinable would terminate the process.
        requestStop();
        join();
    }
    void requestStop() override { m_sleeper.stop(); }
    void join() override {
        // JoinOpcDaThreads joins and then destroys the worker, whose destructor joins again; the
        // test turns the second join into nothing.
        if (m_thread.joinable()) m_thread.join();
    }
    bool finished() const { return m_finished.load(); }

private:
    SteadySleeper m_sleeper;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// ---- the client ---------------------------------------------------------------------------------------------

COpcDaClient::COpcDaClient(OpcHostTable& table, Services services)
    : m_table(table), m_services(std::move(services)), m_mainThread(std::this_thread::get_id()),
      m_pinger(MakeOpcPinger(IcmpOpcPing)) {}

COpcDaClient::~COpcDaClient() {
    StopOpcDaThreads();
    JoinOpcDaThreads();
    // Records made by the dialogs keep their connections: none of them may call in here any more.
    for (auto& host : m_table) {
        std::vector<std::shared_ptr<OpcDaConnection>> gone;
        {
            std::lock_guard lock(host->lock);
            // The pointers are only moved out under the lock and released after it. Releasing
            // detaches the callback, which waits for a data change under way, and that one may
            // need this same lock to finish.
            for (auto& g : host->groups) gone.push_back(std::move(g->connection));
        }
        for (auto& c : gone) ReleaseOpcDaConnection(c);
    }
}

// A null pinger brings the ICMP one back. A ping already running keeps the pinger it started with,
// because PingOpcHost works on its own shared copy.
void COpcDaClient::setPinger(std::shared_ptr<IOpcPinger> pinger) {
    std::lock_guard lock(m_pingerLock);
    m_pinger = pinger ? std::move(pinger) : MakeOpcPinger(IcmpOpcPing);
}

// The log service is called straight away only on the thread that built the client. Lines queued
// by workers are flushed first, so that they come out ahead of the newer line. On other threads
// the line is queued and wake is called; it stays there until FlushLog runs.
void COpcDaClient::log(std::int32_t kind, std::uint32_t code, const QString& text) {
    if (std::this_thread::get_id() == m_mainThread) {
        FlushLog();
        if (m_services.log) m_services.log(kind, code, text);
        return;
    }
    {
        std::lock_guard lock(m_logLock);
        m_logQueue.push_back({kind, code, text});
    }
    if (m_services.wake) m_services.wake();
}

// With a list given, the line is held back so that the caller can decide later whether it is worth
// logging; with null it goes out at once.
void COpcDaClient::note(std::vector<LogLine>* held, std::int32_t kind, std::uint32_t code, const QString& text) {
    if (held) held->push_back({kind, code, text});
    else log(kind, code, text);
}

// The queue is swapped out under the lock and written after it, so workers can queue more
// meanwhile, and a log service that calls back into log doesn't meet a held lock. Without a log
// service the lines are dropped. Call it on the main thread, since it runs the service on the
// caller's.
void COpcDaClient::FlushLog() {
    std::vector<LogLine> lines;
    {
        std::lock_guard lock(m_logLock);
        lines.swap(m_logQueue);
    }
    if (m_services.log)
        for (const LogLine& l : lines) m_services.log(l.kind, l.code, l.text);
}

// Runs on the caller's thread, mostly a worker's or the server's. The callers here release the
// record's lock before posting, so the receiver may take it.
void COpcDaClient::post(std::int32_t h, std::int32_t g, std::int32_t i) {
    if (m_services.post) m_services.post(h, g, i);
}

QString COpcDaClient::GetHResultText(HRESULT hr) { return ErrorText(hr); }

// Returns a shared copy, so that slow server calls can run without the record's lock while another
// thread disconnects the group. Null stands for an index out of range, a removed group or one that
// isn't connected, and callers must test for it.
std::shared_ptr<OpcDaConnection> COpcDaClient::connectionOf(OpcServerInfo& host, std::int32_t g) {
    std::lock_guard lock(host.lock);
    if (g < 0 || std::size_t(g) >= host.groups.size() || host.groups[std::size_t(g)]->removed) return nullptr;
    return host.groups[std::size_t(g)]->connection;
}

// A snapshot: groups appended later are left for the next round. Groups are appended and skipped
// by their removed flag, not erased, so an index below the count stays valid until the table is
// cleared.
std::int32_t COpcDaClient::groupCount(OpcServerInfo& host) {
    std::lock_guard lock(host.lock);
    return std::int32_t(host.groups.size());
}

// Healthy means that GetStatus succeeded and didn't report the failed state; a success without a
// status block counts as healthy too. Without a connection the answer is false and *result keeps
// its old value, so the caller should set it beforehand.
bool COpcDaClient::serverHealthy(const std::shared_ptr<OpcDaConnection>& c, HRESULT* result) {
    if (!c || !c->server) return false;
    std::unique_ptr<OPCSERVERSTATUS> status;
    const HRESULT hr = c->server->GetStatus(&status);
    if (result) *result = hr;
    return SUCCEEDED(hr) && (!status || status->dwServerState != OPC_STATUS_FAILED);
}

// ---- connection -----------------------------------------------------------------------------------------------

CLSID COpcDaClient::GetOpcServerClsid(const QString& computer, const QString& progId, SteadySleeper* waiter,
                                      std::vector<LogLine>* held) {
    ComPtr<IOPCServerList> list;
    HRESULT hr = CoCreateInstanceEx(CLSID_OpcServerList(), computer, &list, kNoWait, waiter);
    if (FAILED(hr) || !list) {
        note(held, 1, kOpcErrorCode,
            OpcString(564) + QStringLiteral(" OpcEnum@%1 (0x%2 - %3).").arg(computer, hex(hr), GetHResultText(hr)));
        return {};
    }
    ComPtr<IEnumGUID> classes;
    // Asks only for classes that implement the OPC DA 2.0 category, so a server not registered
    // under it is not found, even with the right ProgID.
    hr = list->EnumClassesOfCategories({CATID_OPCDAServer20()}, {}, &classes);
    if (FAILED(hr) || !classes) {
        note(held, 1, kOpcErrorCode,
            OpcString(565) + QStringLiteral(" OpcEnum@%1 (0x%2 - %3).").arg(computer, hex(hr), GetHResultText(hr)));
        return {};
    }
    CLSID found;
    std::vector<Guid> next;
    // One class is fetched at a time; the loop ends when the enumerator has no more, when it
    // answers with anything but one class, or at the bound.
    for (int n = 0; n < kMaxEnumeratedClasses && classes->Next(1, &next) == S_OK && next.size() == 1; ++n) {
        QString name, userType;
        CLSID clsid;
        // A class matches only if its details can be read, its ProgID leads back to a CLSID and
        // the ProgID equals the wanted one, with case. A class that fails one of these is passed
        // over. Without a match the null CLSID set at the start is returned, and ConnectOpcServer
        // takes that as failure.
        if (SUCCEEDED(list->GetClassDetails(next[0], &name, &userType)) &&
            SUCCEEDED(list->CLSIDFromProgID(name, &clsid)) && name == progId) {
            found = clsid;
            break;
        }
    }
    classes.reset();
    list.reset();
    note(held, 4, kOpcInfoCode,
        QStringLiteral("CLSID ") + OpcString(566) + QStringLiteral(" %1@%2 ").arg(progId, computer) + OpcString(567) +
            QStringLiteral(" ."));
    return found;
}

// Only the result counts: the list is released on return and nothing is logged. No waiter is
// given, so the calling thread is held until an answer or the timeout.
HRESULT COpcDaClient::ProbeOpcEnum(const QString& computer, int timeoutMs) {
    ComPtr<IOPCServerList> list;
    return CoCreateInstanceEx(CLSID_OpcServerList(), computer, &list, timeoutMs);
}

std::shared_ptr<OpcDaConnection> COpcDaClient::ConnectOpcServer(const QString& computer, const QString& progId,
                                                                SteadySleeper* waiter, std::vector<LogLine>* held) {
    // Works without a record and takes no record lock, so it serves callers that have no group
    // yet. The connection it returns is subscribed but not bound: the caller must call bind with
    // the record and the indices, as the other ConnectOpcServer and AddConnectedServer do.
    const CLSID clsid = GetOpcServerClsid(computer, progId, waiter, held);
    if (clsid.isNull()) return nullptr;
    const QString where = QStringLiteral(" %1@%2").arg(progId, computer);
    auto failure = [&](int text, const QString& middle, HRESULT hr) {
        note(held, 1, kOpcErrorCode,
            OpcString(text) + middle + where + QStringLiteral(" (0x%1 - %2).").arg(hex(hr), GetHResultText(hr)));
    };

    auto c = std::make_shared<OpcDaConnection>();
    HRESULT hr = CoCreateInstanceEx(clsid, computer, &c->server, kNoWait, waiter);
    if (FAILED(hr) || !c->server) {
        // A call can succeed and still leave no pointer. E_NOINTERFACE then replaces the success
        // code, so that the log line shows an error; the later steps do the same.
        failure(564, QString(), FAILED(hr) ? hr : E_NOINTERFACE);
        return nullptr;
    }
    ComPtr<IOPCCommon> common;
    if (SUCCEEDED(QueryInterface(c->server, &common))) common->SetClientName(QStringLiteral("SCADA KuvView"));
    common.reset();

    std::uint32_t revisedRate = 0;
    // The empty name leaves the naming to the server. The client's group handle can be 0 because
    // data changes are told apart by the indices bound to each callback, not by this handle.
    hr = c->server->AddGroup(QString(), 1, 1000, 0, nullptr, nullptr, 0x800, &c->serverGroupHandle, &revisedRate,
                             &c->group);
    if (FAILED(hr) || !c->group) {
        failure(568, QString(), FAILED(hr) ? hr : E_NOINTERFACE);
        // With no group set, the destructor of the connection returns before RemoveGroup and just
        // releases the server.
        c->group.reset();
        return nullptr;
    }

    // A later step failed: what the earlier ones took goes back, the group is removed.
    auto undo = [&] {
        // A cookie of 0 marks a subscription that was never made. Dropping the server at the end
        // makes the destructor's test fail, so the group isn't removed a second time.
        if (c->connectionPoint && c->adviseCookie) c->connectionPoint->Unadvise(c->adviseCookie);
        c->connectionPoint.reset();
        if (c->callback) c->callback->detach();
        c->callback.reset();
        c->syncIo.reset();
        c->syncIo2.reset();
        c->group.reset();
        c->server->RemoveGroup(c->serverGroupHandle, 0);
        c->server.reset();
        return nullptr;
    };

    ComPtr<IConnectionPointContainer> container;
    hr = QueryInterface(c->group, &container);
    if (FAILED(hr) || !container) {
        failure(569, QStringLiteral(" IConnectionPointContainer ") + OpcString(566), FAILED(hr) ? hr : E_NOINTERFACE);
        return undo();
    }
    hr = container->FindConnectionPoint(IOPCDataCallback::iid(), &c->connectionPoint);
    container.reset();
    if (FAILED(hr) || !c->connectionPoint) {
        failure(570, QStringLiteral(" IConnectionPoint ") + OpcString(566), FAILED(hr) ? hr : E_NOINTERFACE);
        return undo();
    }
    c->callback = ComPtr<OPCDataCallback>(new OPCDataCallback);
    hr = c->connectionPoint->Advise(c->callback.get(), &c->adviseCookie);
    if (FAILED(hr)) {
        // The cookie may have been touched by the failed call; zero keeps undo from unadvising a
        // subscription that doesn't exist.
        c->adviseCookie = 0;
        failure(571, QString(), hr);
        return undo();
    }
    // IOPCSyncIO2 is preferred because it can write a quality along with the value; IOPCSyncIO is
    // asked for only if that is missing. So a finished connection has just one of the two, and
    // WriteOpcItems chooses its call by testing syncIo2.
    hr = QueryInterface(c->group, &c->syncIo2);
    if (FAILED(hr)) {
        hr = QueryInterface(c->group, &c->syncIo);
        if (FAILED(hr)) {
            failure(572, QString(), hr);
            return undo();
        }
    }
    note(held, 4, kOpcInfoCode, OpcString(573) + where + QLatin1Char(' ') + OpcString(574) + QStringLiteral(" ."));
    return c;
}

// Returns 0 only if the new connection was stored in the group, otherwise 1. The record's lock is
// taken in short steps around the connecting, which can be slow, so the group has to be looked at
// again afterwards.
int COpcDaClient::ConnectOpcServer(OpcServerInfo& host, std::int32_t h, std::int32_t g, SteadySleeper* waiter) {
    QString progId;
    {
        std::lock_guard lock(host.lock);
        if (g < 0 || std::size_t(g) >= host.groups.size() || host.groups[std::size_t(g)]->removed) return 1;
        progId = host.groups[std::size_t(g)]->serverName;
    }
    // The server's link: its first failure is one line (with the steps' own lines before
    // it), the failures after it are counted, and a connection ends the outage.
    std::vector<LogLine> held;
    std::shared_ptr<OpcDaConnection> c = ConnectOpcServer(host.host, progId, waiter, &held);
    LinkReport* link;
    {
        std::lock_guard lock(host.lock);
        // The pointer is used after the lock is gone. That holds because each group sits behind
        // its own unique_ptr, so its address survives a growing vector.
        link = &host.groups[std::size_t(g)]->link;
    }
    const QString who = progId + QLatin1Char('@') + host.host;
    if (!c) {
        QString why;
        // The last error line becomes the reason of the outage. If no class matched the ProgID,
        // there is no error line, just an informational one, and the fixed text below serves as
        // the reason.
        for (const LogLine& l : held)
            if (l.kind == 1) why = l.text;
        // The informational lines go out only at the first failure of an outage. The error line is
        // left out here because its text reaches the report through down.
        if (!link->isDown())
            for (const LogLine& l : held)
                if (l.kind != 1) log(l.kind, l.code, l.text);
        link->down(who, why.isEmpty() ? QStringLiteral("сервер не найден на компьютере") : why);
        return 1;
    }
    for (const LogLine& l : held) log(l.kind, l.code, l.text);
    link->up(who);
    // Bound before the connection is stored and outside the record's lock, because a data change
    // holds the callback's lock while it waits for the record's.
    c->callback->bind(this, &host, h, g);
    std::shared_ptr<OpcDaConnection> old;
    bool stored = false;
    {
        std::lock_guard lock(host.lock);
        OpcGroupInfo& group = *host.groups[std::size_t(g)];
        // The group may have been removed while the connection was being made. The new connection
        // then takes the place of the old one and is released below, and the result is 1.
        if (group.removed) {
            old = std::move(c);
        } else {
            old = std::move(group.connection);
            group.connection = std::move(c);
            group.connected = 1;
            stored = true;
        }
    }
    // Releases either the connection that was replaced or the one that came too late, after the
    // lock, since detaching can wait for a data change that needs it.
    ReleaseOpcDaConnection(old);
    return stored ? 0 : 1;
}

// The removed flag is not tested, so the connection of a removed group is given back too. Once the
// pointer is moved out, connectionOf returns null for this group, while a thread that already has
// a copy can finish its call.
void COpcDaClient::DisconnectOpcServer(OpcServerInfo& host, std::int32_t g) {
    std::shared_ptr<OpcDaConnection> c;
    {
        std::lock_guard lock(host.lock);
        if (g < 0 || std::size_t(g) >= host.groups.size()) return;
        OpcGroupInfo& group = *host.groups[std::size_t(g)];
        c = std::move(group.connection);
        group.connected = 0;
    }
    ReleaseOpcDaConnection(c);
}

// Appends a group even if the record already has one with this ProgID. The group goes in first
// because bind needs its index, and the connection is stored only once its callback knows where to
// deliver. Returns the new index.
std::int32_t COpcDaClient::AddConnectedServer(OpcServerInfo& host, std::int32_t h, const QString& progId,
                                              std::shared_ptr<OpcDaConnection> connection) {
    std::int32_t g;
    {
        std::lock_guard lock(host.lock);
        g = std::int32_t(host.groups.size());
        host.groups.push_back(std::make_unique<OpcGroupInfo>(progId));
    }
    // Bound outside the record's lock: a data change under way holds the callback's lock first.
    if (connection && connection->callback) connection->callback->bind(this, &host, h, g);
    std::lock_guard lock(host.lock);
    host.groups[std::size_t(g)]->connection = std::move(connection);
    host.groups[std::size_t(g)]->connected = 1;
    return g;
}

// ---- items --------------------------------------------------------------------------------------------------------

void COpcDaClient::markItemsBad(OpcServerInfo& host, std::int32_t h, std::int32_t g) {
    std::int32_t n = 0;
    {
        std::lock_guard lock(host.lock);
        if (g < 0 || std::size_t(g) >= host.groups.size()) return;
        for (auto& item : host.groups[std::size_t(g)]->items) item->quality = kOpcQualityBad;
        n = std::int32_t(host.groups[std::size_t(g)]->items.size());
    }
    for (std::int32_t i = 0; i < n; ++i) post(h, g, i);
}

// Offers every item of the group to the server as a new one, so it belongs after a new connection
// and not on a group that already has its items. Items refused here are appended to refusedItems,
// which CheckOpcHost hands to RetryOpcItems later.
void COpcDaClient::AddOpcItems(OpcServerInfo& host, std::int32_t h, std::int32_t g) {
    std::shared_ptr<OpcDaConnection> c = connectionOf(host, g);
    if (!c || !c->server || !c->group) return;
    std::vector<OPCITEMDEF> defs;
    {
        std::lock_guard lock(host.lock);
        OpcGroupInfo& group = *host.groups[std::size_t(g)];
        for (const auto& item : group.items) {
            OPCITEMDEF d;
            d.szItemID = item->tag;
            d.bActive = 1;
            // Handles are not reused within a group. With the counter at 7, three items get 7, 8
            // and 9, and after a reconnect 10, 11 and 12, so a late data change that still carries
            // 8 finds no item.
            d.hClient = OPCHANDLE(group.nextClientHandle++);
            d.vtRequestedDataType = VT_EMPTY;
            defs.push_back(std::move(d));
        }
    }
    if (!serverHealthy(c)) {
        {
            // Not added now: offered again at the first check that finds the server healthy.
            std::lock_guard lock(host.lock);
            OpcGroupInfo& group = *host.groups[std::size_t(g)];
            // Any value but 0 makes WriteOpcItems send every accepted item once the server's
            // status can be read again.
            group.rewriteAll = E_FAIL;
            group.refusedItems.clear();
            for (const auto& item : group.items)
                group.refusedItems.push_back(std::make_unique<OpcItemInfo>(item->tag, item->componentWindow));
        }
        markItemsBad(host, h, g);
        return;
    }
    if (defs.empty()) return;
    {
        // The handles are the items' before the call: a server's first data change may come before it returns.
        std::lock_guard lock(host.lock);
        OpcGroupInfo& group = *host.groups[std::size_t(g)];
        for (std::size_t k = 0; k < defs.size() && k < group.items.size(); ++k)
            group.items[k]->clientHandle = std::int32_t(defs[k].hClient);
    }
    std::vector<OPCITEMRESULT> results;
    std::vector<HRESULT> errors;
    const HRESULT hr = c->group->AddItems(defs, &results, &errors);
    // Success alone isn't enough: AddItems can succeed while refusing single items, and both
    // answers must match the request in length before they may be indexed. Otherwise all items
    // count as refused.
    const bool answered = SUCCEEDED(hr) && results.size() == defs.size() && errors.size() == defs.size();
    std::lock_guard lock(host.lock);
    OpcGroupInfo& group = *host.groups[std::size_t(g)];
    for (std::size_t k = 0; k < defs.size() && k < group.items.size(); ++k) {
        OpcItemInfo& item = *group.items[k];
        // For three items with the errors S_OK, a failure and S_OK, the first and third get their
        // server handles. The second loses its client handle, so no data change finds it, and a
        // copy of it goes into refusedItems.
        if (answered && errors[k] == S_OK) {
            item.serverHandle = results[k].hServer;
        } else {
            // Refused, or the call failed: offered again at the next check.
            item.clientHandle = 0;
            group.refusedItems.push_back(std::make_unique<OpcItemInfo>(item.tag, item.componentWindow));
        }
    }
}

// The refused entries are copies, tied to the live items by their tag alone. Accepted ones leave
// the list; the rest stay for the next check. An empty list ends the call before the server is
// asked for anything.
void COpcDaClient::RetryOpcItems(OpcServerInfo& host, std::int32_t h, std::int32_t g) {
    std::shared_ptr<OpcDaConnection> c = connectionOf(host, g);
    if (!c || !c->server || !c->group) return;
    std::vector<OPCITEMDEF> defs;
    {
        std::lock_guard lock(host.lock);
        OpcGroupInfo& group = *host.groups[std::size_t(g)];
        if (group.refusedItems.empty()) return;
        for (const auto& item : group.refusedItems) {
            OPCITEMDEF d;
            d.szItemID = item->tag;
            d.bActive = 1;
            d.hClient = OPCHANDLE(group.nextClientHandle++);
            defs.push_back(std::move(d));
        }
    }
    if (!serverHealthy(c)) {
        {
            std::lock_guard lock(host.lock);
            host.groups[std::size_t(g)]->rewriteAll = E_FAIL;
        }
        markItemsBad(host, h, g);
        return;
    }
    {
        // As in AddOpcItems: the handles before the call, for a data change that comes before it returns.
        std::lock_guard lock(host.lock);
        OpcGroupInfo& group = *host.groups[std::size_t(g)];
        // An item the server has already accepted keeps its client handle, since the server goes
        // on reporting it under that one.
        for (std::size_t k = 0; k < defs.size() && k < group.refusedItems.size(); ++k)
            if (OpcItemInfo* item = FindOpcItem(group, group.refusedItems[k]->tag); item && !item->serverHandle)
                item->clientHandle = std::int32_t(defs[k].hClient);
    }
    std::vector<OPCITEMRESULT> results;
    std::vector<HRESULT> errors;
    const HRESULT hr = c->group->AddItems(defs, &results, &errors);
    const bool answered = SUCCEEDED(hr) && results.size() == defs.size() && errors.size() == defs.size();
    std::lock_guard lock(host.lock);
    OpcGroupInfo& group = *host.groups[std::size_t(g)];
    std::vector<std::unique_ptr<OpcItemInfo>> still;
    for (std::size_t k = 0; k < group.refusedItems.size(); ++k) {
        OpcItemInfo* item = FindOpcItem(group, group.refusedItems[k]->tag);
        // The list may have grown while the lock was free: with two items offered and three in the
        // list now, the third has no answer and is kept. An entry whose live item can't be found
        // is kept as well.
        if (item && answered && k < defs.size() && errors[k] == S_OK) {
            item->clientHandle = std::int32_t(defs[k].hClient);
            item->serverHandle = results[k].hServer;
        } else {
            if (item && !item->serverHandle) item->clientHandle = 0;
            still.push_back(std::move(group.refusedItems[k]));
        }
    }
    group.refusedItems.swap(still);
}

void COpcDaClient::ReadOpcItems(OpcServerInfo& host, std::int32_t h) {
    const std::int32_t groups = groupCount(host);
    for (std::int32_t g = 0; g < groups; ++g) {
        std::shared_ptr<OpcDaConnection> c = connectionOf(host, g);
        if (!c || !c->server || !c->io()) continue;
        std::vector<OPCHANDLE> handles;
        {
            std::lock_guard lock(host.lock);
            // Items without a server handle are sent too, as 0, so that position k means the same
            // item in the request, the answers and the record.
            for (const auto& item : host.groups[std::size_t(g)]->items) handles.push_back(item->serverHandle);
        }
        if (handles.empty()) continue;
        std::vector<OPCITEMSTATE> values;
        std::vector<HRESULT> errors;
        // Reads from the device and not from the server's cache, so it can take a while and runs
        // without the record's lock. If the whole call fails, the items stay as they are and the
        // next group is tried.
        const HRESULT hr = c->io()->Read(OPC_DS_DEVICE, handles, &values, &errors);
        if (FAILED(hr)) {
            log(2, kOpcErrorCode,
                OpcString(579) + QStringLiteral(" OPC@%1 ").arg(host.host) + OpcString(581) +
                    QStringLiteral(" (0x%1 - %2)").arg(hex(hr), GetHResultText(hr)));
            continue;
        }
        if (values.size() != handles.size() || errors.size() != handles.size()) continue;
        std::vector<std::int32_t> changed;
        {
            std::lock_guard lock(host.lock);
            auto& items = host.groups[std::size_t(g)]->items;
            for (std::size_t k = 0; k < items.size() && k < handles.size(); ++k) {
                OpcItemInfo& item = *items[k];
                // A value that waits to be written must not be replaced by the one the device
                // still has, or the write would send the old value back.
                if (item.writePending) continue;
                if (errors[k] == S_OK) {
                    item.value = values[k].vDataValue;
                    item.quality = values[k].wQuality;
                    item.timeStamp = values[k].ftTimeStamp;
                } else {
                    item.value.clear();
                    item.quality = kOpcQualityBad;
                }
                changed.push_back(std::int32_t(k));
            }
        }
        for (std::int32_t i : changed) post(h, g, i);
        log(4, kOpcInfoCode, OpcString(579) + QStringLiteral(" OPC@%1 ").arg(host.host) + OpcString(580));
    }
}

// ---- the check, the ping and the writes -------------------------------------------------------------------------

int COpcDaClient::PingOpcHost(const QString& computer) {
    std::shared_ptr<IOpcPinger> pinger;
    {
        std::lock_guard lock(m_pingerLock);
        pinger = m_pinger;
    }
    // A ping that cannot run says nothing: the computer counts as answering.
    return pinger && pinger->Ping(computer, 2000) == OpcPingResult::Unreachable ? 1 : 0;
}

// The return value speaks of the ping alone. Groups are checked, and reconnected if need be, even
// when the computer didn't answer, and a failed connection doesn't change the result. The waiter
// may be null; with one, a stop ends the work between groups' steps.
int COpcDaClient::CheckOpcHost(OpcServerInfo& host, std::int32_t h, SteadySleeper* waiter) {
    const int ping = PingOpcHost(host.host);
    const std::int32_t groups = groupCount(host);
    for (std::int32_t g = 0; g < groups; ++g) {
        {
            std::lock_guard lock(host.lock);
            if (host.groups[std::size_t(g)]->removed) continue;
        }
        if (serverHealthy(connectionOf(host, g))) {
            RetryOpcItems(host, h, g);
            continue;
        }
        {
            // The handles belonged to the group that goes.
            std::lock_guard lock(host.lock);
            OpcGroupInfo& group = *host.groups[std::size_t(g)];
            // After the reconnect the server must get all current values again, not just those
            // waiting to be written.
            group.rewriteAll = E_FAIL;
            for (auto& item : group.items) {
                // A handle of 0 keeps WriteOpcItems and OnDataChange away from the item until the
                // new group has accepted it.
                item->clientHandle = 0;
                item->serverHandle = 0;
            }
        }
        DisconnectOpcServer(host, g);
        if (waiter && waiter->stopping()) break;
        if (ConnectOpcServer(host, h, g, waiter) != 0) {
            markItemsBad(host, h, g);
            continue;
        }
        SteadySleeper own;
        // Gives the new connection a moment before the items are added. Without a waiter the local
        // sleeper is used, which nobody stops, so the pause runs in full; with one, a stop leaves
        // the loop before any item is added.
        if (!(waiter ? *waiter : own).sleepFor(200)) break;
        {
            // The new connection adds every item again.
            std::lock_guard lock(host.lock);
            // AddOpcItems offers everything in items and appends what is refused; entries left
            // from before would put the same tag in the list twice.
            host.groups[std::size_t(g)]->refusedItems.clear();
        }
        AddOpcItems(host, h, g);
        log(4, kOpcInfoCode, OpcString(575) + QStringLiteral(" OPC@%1").arg(host.host));
    }
    std::int32_t before;
    {
        std::lock_guard lock(host.lock);
        // The state is swapped under the lock and reported only when it changes. Starting from 0,
        // the pings 0, 1, 1, 0 give two lines: lost at the second and available again at the
        // fourth.
        before = host.hostState;
        host.hostState = ping;
    }
    if (before != ping) {
        if (ping == 0)
            log(0, kOpcInfoCode, OpcString(576) + QStringLiteral(" %1 ").arg(host.host) + OpcString(578) +
                                     QStringLiteral(" (0x0)"));
        else
            log(1, kOpcHostLostCode, OpcString(576) + QStringLiteral(" %1 ").arg(host.host) + OpcString(577) +
                                         QStringLiteral(" (0x1)"));
    }
    return ping;
}

void COpcDaClient::WriteOpcItems(OpcServerInfo& host, std::int32_t) {
    const std::int32_t groups = groupCount(host);
    for (std::int32_t g = 0; g < groups; ++g) {
        std::shared_ptr<OpcDaConnection> c = connectionOf(host, g);
        if (!c || !c->server || !c->io()) continue;
        std::unique_ptr<OPCSERVERSTATUS> status;
        const HRESULT st = c->server->GetStatus(&status);
        std::vector<OPCHANDLE> handles;
        std::vector<OPCITEMVQT> vqt;
        std::vector<Variant> values;
        {
            std::lock_guard lock(host.lock);
            OpcGroupInfo& group = *host.groups[std::size_t(g)];
            // A forced rewrite waits until the status call succeeds, and the flag stays set until
            // then. Values that are pending or always written don't depend on it.
            const bool force = SUCCEEDED(st) && group.rewriteAll != 0;
            if (force) group.rewriteAll = 0;
            for (const auto& item : group.items) {
                // An item the server has not taken keeps its value for after its retry.
                if (!item->serverHandle) continue;
                if (!force && !item->writePending && !item->alwaysWrite) continue;
                handles.push_back(item->serverHandle);
                // With IOPCSyncIO2 the item's quality travels with its value and the time is left
                // to the server; with plain IOPCSyncIO only the value can be sent.
                if (c->syncIo2) {
                    OPCITEMVQT v;
                    v.vDataValue = item->value;
                    v.bQualitySpecified = 1;
                    v.wQuality = item->quality;
                    v.bTimeStampSpecified = 0;
                    vqt.push_back(std::move(v));
                } else {
                    values.push_back(item->value);
                }
            }
            if (handles.empty()) continue;
            // Cleared under the same lock that collected the values and before the call, so a
            // value set while the write is running keeps its own mark and goes out in the next
            // round. Every pending item with a server handle is in the request, so no mark is
            // lost.
            for (const auto& item : group.items)
                if (item->serverHandle) item->writePending = 0;
        }
        std::vector<HRESULT> errors;
        if (c->syncIo2) c->syncIo2->WriteVQT(handles, vqt, &errors);
        else c->syncIo->Write(handles, values, &errors);
    }
}

// ---- data changes ---------------------------------------------------------------------------------------------

void COpcDaClient::OnDataChange(OpcServerInfo& host, std::int32_t h, std::int32_t g,
                                const std::vector<OPCHANDLE>& hClientItems, const std::vector<Variant>& values,
                                const std::vector<WORD>& qualities, const std::vector<FILETIME>& timeStamps) {
    // The shortest of the three lists sets the count. The times are not included: an item without
    // one takes the new value and keeps its old time.
    const std::size_t n = std::min({hClientItems.size(), values.size(), qualities.size()});
    std::vector<std::int32_t> changed;
    {
        std::lock_guard lock(host.lock);
        if (g < 0 || std::size_t(g) >= host.groups.size()) return;
        auto& items = host.groups[std::size_t(g)]->items;
        for (std::size_t k = 0; k < n; ++k) {
            // Items the server hasn't accepted have the client handle 0, so a 0 from the server
            // would match the first of those.
            if (hClientItems[k] == 0) continue;
            for (std::size_t i = 0; i < items.size(); ++i) {
                OpcItemInfo& item = *items[i];
                if (OPCHANDLE(item.clientHandle) != hClientItems[k]) continue;
                // A value waiting to be written is not overwritten.
                if (!item.writePending) {
                    item.value = values[k];
                    item.quality = qualities[k];
                    if (k < timeStamps.size()) item.timeStamp = timeStamps[k];
                    // One item can serve several components, so the new value is marked
                    // undelivered for each of them.
                    for (std::size_t o = 0; o < item.ownerCount(); ++o) item.owner(o).delivered = 0;
                    changed.push_back(std::int32_t(i));
                }
                break;
            }
        }
    }
    // Posted after the record's lock is released, though the callback's lock is still held. A
    // handle that comes twice in one call is posted twice, and the later value stands.
    for (std::int32_t i : changed) post(h, g, i);
}

// ---- collection and workers ------------------------------------------------------------------------------------

void COpcDaClient::CollectOpcDaItems(const std::vector<OpcDaSource>& sources) {
    log(4, kOpcInfoCode, OpcString(582));
    // Destroys all records, their connections and item lists, so the workers must be stopped and
    // joined before; OpcDaCollectThread does this. No record is locked while the table is rebuilt.
    m_table.clear();
    // Counted up wherever the table is emptied, because host, group and item indices posted
    // earlier then no longer name the same items.
    ++m_generation;
    for (const OpcDaSource& s : sources) {
        if (s.hosts.isEmpty() || s.servers.isEmpty() || s.tags.isEmpty()) continue;
        const QStringList hosts = SplitOpcNames(s.hosts);
        const QStringList servers = SplitOpcNames(s.servers);
        const QStringList tags = SplitOpcNames(s.tags);
        // The longest list sets the number of rounds. One host, one server and three tags give n =
        // 3, and OpcNamePiece is asked for a piece of each list in every round.
        const int n = std::max({hosts.size(), servers.size(), tags.size()});
        // Links the pieces of one source in order. For three new tags in one empty group the items
        // are 0, 1 and 2, their previousItem values are -1, 0 and 1, and only the last carries
        // lastSource.
        std::int32_t prevHost = -1, prevGroup = -1, prevItem = -1;
        for (int i = 0; i < n; ++i) {
            const QString hostName = OpcNamePiece(hosts, i, n);
            const QString serverName = OpcNamePiece(servers, i, n);
            const QString tag = OpcNamePiece(tags, i, n);
            std::int32_t h = 0;
            while (std::size_t(h) < m_table.size() && m_table[std::size_t(h)]->host != hostName) ++h;
            // Hosts, and in the same way groups and items, are appended and not moved, so the
            // indices kept in the owners stay right while the table grows.
            if (std::size_t(h) == m_table.size()) m_table.push_back(std::make_unique<OpcServerInfo>(hostName));
            OpcServerInfo& host = *m_table[std::size_t(h)];
            std::int32_t g = 0;
            while (std::size_t(g) < host.groups.size() && host.groups[std::size_t(g)]->serverName != serverName) ++g;
            if (std::size_t(g) == host.groups.size()) host.groups.push_back(std::make_unique<OpcGroupInfo>(serverName));
            OpcGroupInfo& group = *host.groups[std::size_t(g)];
            std::int32_t k = 0;
            while (std::size_t(k) < group.items.size() && group.items[std::size_t(k)]->tag != tag) ++k;
            OpcItemOwner owner;
            owner.componentWindow = s.window;
            owner.previousHost = prevHost;
            owner.previousGroup = prevGroup;
            owner.previousItem = prevItem;
            owner.lastSource = i == n - 1 ? 1 : 0;
            if (std::size_t(k) == group.items.size()) {
                auto item = std::make_unique<OpcItemInfo>(tag, s.window);
                static_cast<OpcItemOwner&>(*item) = owner;
                item->hostTable = &m_table;
                item->alwaysWrite = s.autoUpdate ? 1 : 0;
                group.items.push_back(std::move(item));
            } else {
                // The tag has an item already: this component is served by it too.
                OpcItemInfo& item = *group.items[std::size_t(k)];
                // The same component names this tag a second time and is already served. The
                // previous indices are left alone, so the next piece links to the last one that
                // got an owner.
                if (item.ownerOf(s.window)) continue;
                item.sharers.push_back(owner);
                // One sharer that wants automatic updates is enough to switch them on for the
                // item; a sharer that doesn't want them never switches them off.
                if (s.autoUpdate) item.alwaysWrite = 1;
            }
            prevHost = h;
            prevGroup = g;
            prevItem = k;
        }
    }
}

void COpcDaClient::OpcDaCollectThread(const std::vector<OpcDaSource>& sources) {
    // The order matters: the workers hold references into the table, so they end before it is
    // rebuilt, and new ones start only when it is complete. The caller's thread waits until the
    // old workers are through.
    StopOpcDaThreads();
    JoinOpcDaThreads();
    CollectOpcDaItems(sources);
    for (std::size_t h = 0; h < m_table.size(); ++h) {
        OpcServerInfo& host = *m_table[h];
        host.thread = std::make_unique<Worker>(*this, host, std::int32_t(h));
        log(4, kOpcInfoCode, OpcString(583) + QStringLiteral(" OPC ") + OpcString(566) + QStringLiteral(" %1").arg(host.host));
    }
    log(4, kOpcInfoCode, QStringLiteral("OPC ") + OpcString(584) + QStringLiteral("."));
}

// Only signals, without waiting. Telling all workers before the first join lets them wind down at
// the same time instead of one after another.
void COpcDaClient::StopOpcDaThreads() {
    for (auto& host : m_table)
        if (host->thread) host->thread->requestStop();
}

// Needs StopOpcDaThreads before it, or the join waits for a loop that goes on. A record without a
// worker is skipped, so a second call does nothing.
void COpcDaClient::JoinOpcDaThreads() {
    for (auto& host : m_table)
        if (host->thread) {
            host->thread->join();
            host->thread.reset();
            host->threadId = 0;
        }
}

void COpcDaClient::Shutdown() {
    StopOpcDaThreads();
    JoinOpcDaThreads();
    m_table.clear();
    ++m_generation;
    // Comes last because workers may queue lines right up to their end, which is reached only
    // after the join.
    FlushLog();
}

int COpcDaClient::runningWorkers() const {
    int n = 0;
    for (const auto& host : m_table)
        if (auto* w = dynamic_cast<const Worker*>(host->thread.get()); w && !w->finished()) ++n;
    return n;
}

// First connects each group and adds its items, then reads all once, and after that checks and
// writes in a loop until the stop. A group that fails to connect here is not lost: AddOpcItems
// returns at once, and CheckOpcHost tries it again later.
void COpcDaClient::OpcDaServerThread(OpcServerInfo& host, std::int32_t h, SteadySleeper& sleeper) {
    {
        std::lock_guard lock(host.lock);
        host.threadId = GetCurrentThreadId();
    }
    const std::int32_t groups = groupCount(host);
    for (std::int32_t g = 0; g < groups && !sleeper.stopping(); ++g) {
        ConnectOpcServer(host, h, g, &sleeper);
        AddOpcItems(host, h, g);
    }
    if (!sleeper.stopping()) ReadOpcItems(host, h);
    int ticks = 0;
    while (sleeper.sleepFor(100)) {
        // Sleeps in steps of 100 ms and works at every tenth, so the rounds come about a second
        // apart plus the time the check and the write take.
        if (++ticks < 10) continue;
        ticks = 0;
        // Nothing is checked or written while running() is false. The write is also left out if
        // the ping found the computer unreachable or a stop came during the check.
        if (running() && CheckOpcHost(host, h, &sleeper) == 0 && !sleeper.stopping()) WriteOpcItems(host, h);
    }
    // Counted afresh, because AddConnectedServer may have added groups since the start, and their
    // connections have to be given back as well.
    const std::int32_t all = groupCount(host);
    for (std::int32_t g = 0; g < all; ++g) DisconnectOpcServer(host, g);
}

} // namespace kuv
