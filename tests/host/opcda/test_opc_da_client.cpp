// The OPC DA client's operations against the simulated world: connection steps
// and their messages, items added and retried, reads, data changes, the check
// with reconnection and reachability, write passes, the collection of the tag
// pins, the workers of the computers, and what the user is told of an outage.
#include <OpcDaClient.h>
#include <OpcDaWorld.h>

#include <kuv/eventlog.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <thread>

using namespace kuv;
using namespace kuv::opcda;

namespace {

// Spelling matters: the connection table asks for "sim.server.1" too and gets the CLSID line but
// neither a connection nor an error line.
constexpr char kServer[] = "Sim.Server.1";

// One call of the log service, its fields in the order of the service's arguments, so an expected
// line can be written as a braced triple.
struct Line {
    std::int32_t kind;
    std::uint32_t code;
    QString text;
};

// Gives the client a fixed ping answer whatever host it is asked about. The answer is atomic
// because tests replace it from their own thread, while Ping can run on the thread that check()
// starts.
class FixedPinger final : public IOpcPinger {
public:
    explicit FixedPinger(OpcPingResult r) : result(r) {}
    OpcPingResult Ping(const QString&, int) override { return result; }
    std::atomic<OpcPingResult> result;
};

// The client works on the table by reference, so a test can fill the table by hand through
// record() and pass the record to single operations, or let the collection fill it. Servers, clock
// and callback counts belong to the process, which is why both SetUp and TearDown reset the world.
class DaClient : public ::testing::Test {
protected:
    void SetUp() override {
        world().reset();
        SimServer& s = world().addServer(QStringLiteral("pc1"), QString::fromLatin1(kServer));
        s.addItem(QStringLiteral("Line.Speed"), Variant(12.5f));
        s.addItem(QStringLiteral("Line.Count"), Variant(std::int32_t(3)), 0xC0);
        s.addItem(QStringLiteral("Line.Name"), Variant(QStringLiteral("Насос")));
        // With initial updates on, adding items would already bring data changes and posts. Off,
        // the posts a test counts come from the operation it calls; the data-change test turns
        // them on again.
        s.setInitialUpdates(false);
        server = &s;
        // Counted before a connection exists, so a later count above it means that a connection
        // attempt kept an interface or object.
        baseline = world().liveObjects();
        COpcDaClient::Services services;
        // Posts are recorded under a lock because they can come from a thread other than the
        // test's, such as a worker or the one in check().
        services.post = [this](std::int32_t h, std::int32_t g, std::int32_t i) {
            std::lock_guard lock(m_lock);
            m_posts.push_back({h, g, i});
        };
        services.log = [this](std::int32_t kind, std::uint32_t code, const QString& text) {
            logs.push_back({kind, code, text});
        };
        services.wake = [] {};
        client = std::make_unique<COpcDaClient>(table, std::move(services));
    }
    // The order matters: the client goes first because it refers to the table, then the table,
    // whose groups hold the connections, while the simulated servers still exist. By the end no
    // callback object may be left, so a leaked subscription fails the test that caused it.
    void TearDown() override {
        client.reset();
        table.clear();
        world().reset();
        setSteppedSteadyTime(false);
        EXPECT_EQ(OPCDataCallback::liveCount(), 0);
    }
    static OpcDaWorld& world() { return OpcDaWorld::instance(); }

    // A computer record with one server of the given tags.
    OpcServerInfo& record(const QStringList& tags, const QString& computer = QStringLiteral("pc1"),
                          const QString& progId = QString::fromLatin1(kServer)) {
        // The table holds its records by pointer, so the returned reference stays good when a
        // later call makes the table grow.
        table.push_back(std::make_unique<OpcServerInfo>(computer));
        OpcServerInfo& h = *table.back();
        h.groups.push_back(std::make_unique<OpcGroupInfo>(progId));
        for (const QString& t : tags) h.groups[0]->items.push_back(std::make_unique<OpcItemInfo>(t, 0));
        return h;
    }
    OpcItemInfo& item(OpcServerInfo& h, int i) { return *h.groups[0]->items[std::size_t(i)]; }
    // Takes the posts and leaves the list empty, so a call sees just what came since the previous
    // one. A bare posts() statement throws away what earlier steps produced.
    std::vector<std::array<std::int32_t, 3>> posts() {
        std::lock_guard lock(m_lock);
        std::vector<std::array<std::int32_t, 3>> out;
        out.swap(m_posts);
        return out;
    }
    QStringList texts() const {
        QStringList out;
        for (const Line& l : logs) out << l.text;
        return out;
    }
    // The check on a thread of its own, the steady clock stepped over its waits.
    int check(OpcServerInfo& h) {
        // -1 stands for "still running". The loop below relies on CheckOpcHost returning something
        // else; the tests expect 0 or 1 from it.
        std::atomic<int> result{-1};
        std::thread t([&] { result = client->CheckOpcHost(h, 0); });
        // The wait for a sleeper is short and may fail, because a check that does not sleep must
        // end the loop as well. Time moves just when somebody sleeps on it, so the calling test
        // has to turn the stepped clock on first.
        while (result == -1)
            if (waitForSteadySleepers(1, 10)) advanceSteadyTime(200);
        t.join();
        // Lines logged on the check's thread may still be held by the client. Flushing after the
        // join brings them to logs on the test's thread, before the test looks at them.
        client->FlushLog();
        return result;
    }

    // Declared before the client, so that it is also destroyed after it.
    OpcHostTable table;
    std::unique_ptr<COpcDaClient> client;
    // Owned by the world. The connection-step test resets the world in its loop and therefore uses
    // the reference that addServer returns, not this pointer.
    SimServer* server = nullptr;
    int baseline = 0;
    std::vector<Line> logs;
    std::mutex m_lock;
    // Host, group and item index of the posted item: {0, 0, 2} is the third item of the first
    // server on the first computer.
    std::vector<std::array<std::int32_t, 3>> m_posts;
};

} // namespace

TEST_F(DaClient, ConnectionStepsLogTheirFailureAndGiveBackWhatTheyTook) {
    // Two computers on which the lookup stops at different points: on "noenum" OpcEnum is created
    // but the enumeration fails, on "bare" OpcEnum itself cannot be created.
    world().setEnumError(QStringLiteral("noenum"), E_FAIL);
    world().setOpcEnum(QStringLiteral("bare"), false);
    // The script spoils a fresh server before the connection is tried; a null script leaves it
    // healthy. The expected lines are the complete log of the attempt, so an extra line fails the
    // row as surely as a missing one.
    struct Case {
        const char* name;
        const char* computer;
        const char* progId;
        std::function<void(SimServer&)> script;
        std::vector<Line> expected;
        bool connects;
    };
    const QString rpc = QStringLiteral("(0x800706BA - The RPC server is unavailable.).");
    const QString found = QStringLiteral("CLSID для Sim.Server.1@pc1 получен .");
    const QString at = QStringLiteral("Sim.Server.1@pc1");
    // The rows follow the order of the connection steps: OpcEnum, enumeration, CLSID, creation of
    // the server, group, connection point, subscription, synchronous I/O. From the CLSID step on,
    // the "получен" line comes first in the log and shows that the attempt got past the lookup.
    const Case cases[] = {
        {"no such computer", "nobody", kServer, nullptr,
         {{1, kOpcErrorCode, QStringLiteral("Не могу создать объект OpcEnum@nobody ") + rpc}}, false},
        {"no enumerator", "bare", kServer, nullptr,
         {{1, kOpcErrorCode, QStringLiteral("Не могу создать объект OpcEnum@bare (0x80040154 - Class not registered).")}},
         false},
        {"enumeration fails", "noenum", kServer, nullptr,
         {{1, kOpcErrorCode,
           QStringLiteral("Не могу получить получить перечислитель OpcEnum@noenum (0x80004005 - Unspecified error).")}},
         false},
        {"ProgID in another case", "pc1", "sim.server.1", nullptr,
         {{4, kOpcInfoCode, QStringLiteral("CLSID для sim.server.1@pc1 получен .")}}, false},
        {"creation fails", "pc1", kServer, [](SimServer& s) { s.setCreationError(CO_E_SERVER_EXEC_FAILURE); },
         {{4, kOpcInfoCode, found},
          {1, kOpcErrorCode, QStringLiteral("Не могу создать объект ") + at + QStringLiteral(" (0x80080005 - Server execution failed).")}},
         false},
        {"AddGroup fails", "pc1", kServer, [](SimServer& s) { s.setAddGroupError(E_OUTOFMEMORY); },
         {{4, kOpcInfoCode, found},
          {1, kOpcErrorCode,
           QStringLiteral("Не могу добавить группу ") + at +
               QStringLiteral(" (0x8007000E - Not enough storage is available to complete this operation.).")}},
         false},
        {"no point container", "pc1", kServer, [](SimServer& s) { s.withhold(Facet::ConnectionPoints); },
         {{4, kOpcInfoCode, found},
          {1, kOpcErrorCode,
           QStringLiteral("Отсутствует интерфейс IConnectionPointContainer для ") + at +
               QStringLiteral(" (0x80004002 - No such interface supported).")}},
         false},
        {"no data-callback point", "pc1", kServer, [](SimServer& s) { s.withhold(Facet::DataCallbackPoint); },
         {{4, kOpcInfoCode, found},
          {1, kOpcErrorCode,
           QStringLiteral("Не могу найти интерфейс IConnectionPoint для ") + at +
               QStringLiteral(" (0x80040200 - There is no connection for this connection ID.).")}},
         false},
        {"Advise fails", "pc1", kServer, [](SimServer& s) { s.setAdviseError(CONNECT_E_ADVISELIMIT); },
         {{4, kOpcInfoCode, found},
          {1, kOpcErrorCode,
           QStringLiteral("Не могу подписаться на изменения для ") + at +
               QStringLiteral(" (0x80040201 - This implementation's limit for advisory connections has been reached.).")}},
         false},
        {"no synchronous I/O", "pc1", kServer, [](SimServer& s) { s.withhold(Facet::SyncIO); },
         {{4, kOpcInfoCode, found},
          {1, kOpcErrorCode,
           QStringLiteral("Отсутствует интерфейс ввода-вывода для ") + at +
               QStringLiteral(" (0x80004002 - No such interface supported).")}},
         false},
        {"connects", "pc1", kServer, nullptr,
         {{4, kOpcInfoCode, found}, {4, kOpcInfoCode, QStringLiteral("Подключение к ") + at + QStringLiteral(" произведено успешно .")}},
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        logs.clear();
        SimServer& s = world().addServer(QStringLiteral("pc1"), QString::fromLatin1(kServer));
        if (k.script) k.script(s);
        std::shared_ptr<OpcDaConnection> c =
            client->ConnectOpcServer(QString::fromLatin1(k.computer), QString::fromLatin1(k.progId));
        EXPECT_EQ(bool(c), k.connects);
        // An ASSERT, because the loop below indexes both lists with the same i and would run past
        // the shorter one.
        ASSERT_EQ(logs.size(), k.expected.size());
        for (std::size_t i = 0; i < logs.size(); ++i) {
            EXPECT_EQ(logs[i].kind, k.expected[i].kind);
            EXPECT_EQ(logs[i].code, k.expected[i].code);
            EXPECT_EQ(logs[i].text, k.expected[i].text);
        }
        if (c) {
            EXPECT_EQ(s.groups(), 1);
            EXPECT_EQ(s.advised(), 1);
            EXPECT_EQ(s.clientName(), QStringLiteral("SCADA KuvView"));
            // With both interfaces offered the connection takes IOPCSyncIO2 and leaves the older
            // pointer null; a connection uses one of the two.
            EXPECT_TRUE(c->syncIo2);
            EXPECT_FALSE(c->syncIo);
            // This is the last reference, so dropping it disconnects. Removing the group has to be
            // the final call the server sees, after the subscription is given up.
            c.reset();
            EXPECT_TRUE(s.calls().endsWith(QStringLiteral("RemoveGroup")));
        }
        // Every step that failed gave back what the earlier ones took.
        EXPECT_EQ(s.instances(), 0);
        EXPECT_EQ(s.groups(), 0);
        EXPECT_EQ(s.advised(), 0);
        EXPECT_EQ(world().liveObjects(), baseline);
        EXPECT_EQ(OPCDataCallback::liveCount(), 0);
        // The reset also wipes the scripted computers, so they are set up again, and the baseline
        // is counted anew for the next row.
        world().reset();
        world().setEnumError(QStringLiteral("noenum"), E_FAIL);
        world().setOpcEnum(QStringLiteral("bare"), false);
        baseline = world().liveObjects();
    }

    // Without IOPCCommon nor IOPCSyncIO2: connected, no client name, the DA 2.0 I/O.
    SimServer& s = world().addServer(QStringLiteral("pc1"), QString::fromLatin1(kServer));
    // Both facets are optional, unlike Facet::SyncIO, whose absence fails the connection in the
    // table above.
    s.withhold(Facet::Common);
    s.withhold(Facet::SyncIO2);
    std::shared_ptr<OpcDaConnection> c = client->ConnectOpcServer(QStringLiteral("pc1"), QString::fromLatin1(kServer));
    ASSERT_TRUE(c);
    EXPECT_TRUE(s.clientName().isEmpty());
    EXPECT_TRUE(c->syncIo && !c->syncIo2);
}

TEST_F(DaClient, RefusedItemsAreOfferedAgainAtEachHealthyCheck) {
    setSteppedSteadyTime(true);
    OpcServerInfo& h = record({QStringLiteral("Line.Speed"), QStringLiteral("Line.Later"), QStringLiteral("Line.Count")});
    ASSERT_EQ(client->ConnectOpcServer(h, 0, 0), 0);
    // The server knows Speed and Count but not Later. A server handle of 0 marks an item the
    // server has not taken; a copy of it goes to refusedItems, from where later checks offer it
    // again.
    client->AddOpcItems(h, 0, 0);
    EXPECT_NE(item(h, 0).serverHandle, 0u);
    EXPECT_EQ(item(h, 1).serverHandle, 0u);
    EXPECT_NE(item(h, 2).serverHandle, 0u);
    EXPECT_EQ(item(h, 0).clientHandle, 1);
    EXPECT_EQ(item(h, 2).clientHandle, 3);
    ASSERT_EQ(h.groups[0]->refusedItems.size(), 1u);
    EXPECT_EQ(h.groups[0]->refusedItems[0]->tag, QStringLiteral("Line.Later"));

    server->clearCalls();
    EXPECT_EQ(check(h), 0);
    // With a refused item waiting, the check asks for the status twice and then offers that item
    // alone. Once the list is empty, the last check of this test makes a single GetStatus call.
    EXPECT_EQ(server->calls(), (QStringList{QStringLiteral("GetStatus"), QStringLiteral("GetStatus"),
                                            QStringLiteral("AddItems Line.Later")}));
    EXPECT_EQ(h.groups[0]->refusedItems.size(), 1u);
    // Accepted once the server has it: the item takes the new handles, the copy goes.
    server->addItem(QStringLiteral("Line.Later"), Variant(1.0));
    EXPECT_EQ(check(h), 0);
    EXPECT_TRUE(h.groups[0]->refusedItems.empty());
    EXPECT_NE(item(h, 1).serverHandle, 0u);
    // Client handles are not reused: 1 to 3 went to the first add, 4 to the retry that was refused
    // again, so the accepted offer has 5. The item must take this number over, since data changes
    // are matched to items by client handle.
    EXPECT_EQ(item(h, 1).clientHandle, 5);
    server->clearCalls();
    EXPECT_EQ(check(h), 0);
    EXPECT_EQ(server->calls(), QStringList{QStringLiteral("GetStatus")});
}

TEST_F(DaClient, ReadGivesEachItemItsValueOrBadAndEmpty) {
    OpcServerInfo& h = record({QStringLiteral("Line.Speed"), QStringLiteral("Line.Count"), QStringLiteral("Line.None"),
                               QStringLiteral("Line.Name")});
    ASSERT_EQ(client->ConnectOpcServer(h, 0, 0), 0);
    client->AddOpcItems(h, 0, 0);
    // Makes this one item fail inside a read call that succeeds as a whole, which is a different
    // path from setReadError further down.
    server->setItemReadError(QStringLiteral("Line.Count"), E_FAIL);
    // A value waiting to be written belongs to the project, so the read must neither overwrite it
    // nor post the item.
    item(h, 3).writePending = 1;
    item(h, 3).value = Variant(QStringLiteral("to write"));
    posts();
    logs.clear();
    client->ReadOpcItems(h, 0);
    EXPECT_EQ(item(h, 0).value, Variant(12.5f));
    EXPECT_EQ(item(h, 0).quality, 192);
    // Its own error, or never added (server handle 0): empty and quality 64.
    EXPECT_TRUE(item(h, 1).value.isEmpty());
    EXPECT_EQ(item(h, 1).quality, 64);
    EXPECT_TRUE(item(h, 2).value.isEmpty());
    EXPECT_EQ(item(h, 2).quality, 64);
    EXPECT_EQ(item(h, 3).value, Variant(QStringLiteral("to write")));
    // Items 1 and 2 are posted although they have no value, so that their components learn of the
    // bad quality. Item 3 is missing because its write is pending.
    EXPECT_EQ(posts(), (std::vector<std::array<std::int32_t, 3>>{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].kind, 4);
    // One successful line for the computer even though single items failed; their failure shows in
    // their quality.
    EXPECT_EQ(logs[0].text, QStringLiteral("Операция чтения из OPC@pc1 произведена успешно"));

    // Now the call itself fails. That gives one line of kind 2 with the reason, and no item is
    // posted.
    server->setReadError(RPC_S_CALL_FAILED);
    logs.clear();
    client->ReadOpcItems(h, 0);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].kind, 2);
    EXPECT_EQ(logs[0].code, kOpcErrorCode);
    EXPECT_EQ(logs[0].text,
              QStringLiteral("Операция чтения из OPC@pc1 не произведена (0x800706BE - The remote procedure call failed.)"));
    EXPECT_TRUE(posts().empty());
}

TEST_F(DaClient, DataChangesSkipItemsWaitingToBeWritten) {
    // Turned on before the items are added, so the server sends their current values as the first
    // data change: two items, two posts.
    server->setInitialUpdates(true);
    OpcServerInfo& h = record({QStringLiteral("Line.Speed"), QStringLiteral("Line.Count")});
    ASSERT_EQ(client->ConnectOpcServer(h, 0, 0), 0);
    client->AddOpcItems(h, 0, 0);
    // Data changes arrive on their own time. Without this wait the values and the post count could
    // be looked at before the callback has run.
    ASSERT_TRUE(world().waitIdle());
    EXPECT_EQ(item(h, 1).value, Variant(std::int32_t(3)));
    EXPECT_EQ(posts().size(), 2u);

    {
        // Callbacks change the items while the test runs, so the item fields are set under the
        // record's lock.
        std::lock_guard lock(h.lock);
        item(h, 0).delivered = 1;
        // A second component on the same item, marked as having received the value, to show that a
        // data change clears the sharers' marks and not just the item's own.
        item(h, 0).sharers.push_back(OpcItemOwner{42, -1, -1, -1, 1, 1});
        item(h, 1).writePending = 1;
        item(h, 1).value = Variant(std::int32_t(9));
    }
    server->setValue(QStringLiteral("Line.Speed"), Variant(1.5f), 0x40);
    server->setValue(QStringLiteral("Line.Count"), Variant(std::int32_t(4)));
    ASSERT_TRUE(world().waitIdle());
    std::lock_guard lock(h.lock);
    EXPECT_EQ(item(h, 0).value, Variant(1.5f));
    EXPECT_EQ(item(h, 0).quality, 0x40);
    // A new value: every component the item serves may take it again.
    EXPECT_EQ(item(h, 0).delivered, 0);
    EXPECT_EQ(item(h, 0).sharers[0].delivered, 0);
    // The server sent 4, but 9 still waits to be written. Taking the 4 would lose the project's
    // value, so the change is dropped and no post is made for item 1.
    EXPECT_EQ(item(h, 1).value, Variant(std::int32_t(9)));
    EXPECT_EQ(posts(), (std::vector<std::array<std::int32_t, 3>>{{0, 0, 0}}));
}

TEST_F(DaClient, WritePassesWriteDirtyAutoUpdateAndAfterAFailureEveryItem) {
    setSteppedSteadyTime(true);
    OpcServerInfo& h = record({QStringLiteral("Line.Speed"), QStringLiteral("Line.Count"), QStringLiteral("Line.Name"),
                               QStringLiteral("Line.Refused")});
    ASSERT_EQ(client->ConnectOpcServer(h, 0, 0), 0);
    client->AddOpcItems(h, 0, 0);
    // Turns the recorded writes into short lines, such as "Line.Speed 2.5 192", with " Write"
    // added when the write did not go through IOPCSyncIO2. Clearing the records afterwards makes
    // each call show one pass.
    auto written = [&] {
        QStringList out;
        for (const WriteRecord& w : world().writes())
            out << QStringLiteral("%1 %2 %3%4").arg(w.itemId, w.value.toString()).arg(w.quality).arg(w.vqt ? "" : " Write");
        world().clearWrites();
        return out;
    };
    {
        // Each item stands for one case: 0 is dirty, 1 is written at every pass, 2 has a value but
        // no reason to be written, and 3 is dirty but unknown to the server.
        std::lock_guard lock(h.lock);
        item(h, 0).value = Variant(2.5f);
        item(h, 0).quality = 0xC0;
        item(h, 0).writePending = 1;
        item(h, 1).value = Variant(std::int32_t(7));
        // 0xD8 is 216, which shows that the item's own quality goes to the server and not a fixed
        // 192.
        item(h, 1).quality = 0xD8;
        item(h, 1).alwaysWrite = 1;
        item(h, 2).value = Variant(QStringLiteral("x"));
        // An item the server has not taken keeps its value for later.
        item(h, 3).value = Variant(1);
        item(h, 3).writePending = 1;
    }
    client->WriteOpcItems(h, 0);
    EXPECT_EQ(written(), (QStringList{QStringLiteral("Line.Speed 2.5 192"), QStringLiteral("Line.Count 7 216")}));
    // A successful write clears the mark, while the refused item keeps its own until the server
    // takes it. The second pass therefore writes just the item with alwaysWrite.
    EXPECT_EQ(item(h, 0).writePending, 0);
    EXPECT_EQ(item(h, 3).writePending, 1);
    client->WriteOpcItems(h, 0);
    EXPECT_EQ(written(), QStringList{QStringLiteral("Line.Count 7 216")});

    // The server fails: the check reconnects, finds it failed again and marks every item.
    server->setStatusError(E_FAIL);
    // An echo that arrived during the check could post items and change their quality after the
    // check had marked them, so the echoes are let through first and their posts thrown away.
    ASSERT_TRUE(world().waitIdle());   // the echoes of the writes
    posts();
    logs.clear();
    // The result is 0 although the server failed: it tells about the computer, not its servers.
    // The server's failure is kept in the group's rewriteAll as the error code, which stays
    // nonzero until a complete write pass has succeeded.
    EXPECT_EQ(check(h), 0);
    EXPECT_EQ(h.groups[0]->rewriteAll, E_FAIL);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(item(h, i).quality, 64) << i;
    EXPECT_EQ(posts().size(), 4u);
    EXPECT_TRUE(texts().contains(QStringLiteral("Переинициализация подключения OPC@pc1")));
    // While the server is failed a pass writes nothing, and it must leave rewriteAll set, or the
    // full rewrite after the recovery would be lost.
    client->WriteOpcItems(h, 0);
    EXPECT_TRUE(written().isEmpty());
    // Recovered: the next healthy check adds the items again, the next pass writes them all.
    server->setStatusError(S_OK);
    server->addItem(QStringLiteral("Line.Refused"), Variant(0));
    EXPECT_EQ(check(h), 0);
    EXPECT_NE(item(h, 0).serverHandle, 0u);
    client->WriteOpcItems(h, 0);
    // The values survived the outage and go out with the quality 64 that the failure gave them.
    // Line.Name was never dirty and is written because of rewriteAll; Line.Refused has been
    // accepted meanwhile.
    EXPECT_EQ(written(), (QStringList{QStringLiteral("Line.Speed 2.5 64"), QStringLiteral("Line.Count 7 64"),
                                      QStringLiteral("Line.Name x 64"), QStringLiteral("Line.Refused 1 64")}));
    EXPECT_EQ(h.groups[0]->rewriteAll, 0);
    client->WriteOpcItems(h, 0);
    EXPECT_EQ(written(), QStringList{QStringLiteral("Line.Count 7 64")});

    // A server without IOPCSyncIO2 is written through IOPCSyncIO.
    client->DisconnectOpcServer(h, 0);
    server->withhold(Facet::SyncIO2);
    ASSERT_EQ(client->ConnectOpcServer(h, 0, 0), 0);
    client->AddOpcItems(h, 0, 0);
    client->WriteOpcItems(h, 0);
    // IOPCSyncIO's Write takes no quality, hence the 0 in the record. An orderly reconnection does
    // not ask for a full rewrite: the other three items stay unwritten.
    EXPECT_EQ(written(), QStringList{QStringLiteral("Line.Count 7 0 Write")});
}

TEST_F(DaClient, TheCheckReconnectsAndLogsEachChangeOfReachabilityOnce) {
    setSteppedSteadyTime(true);
    auto pinger = std::make_shared<FixedPinger>(OpcPingResult::Reachable);
    client->setPinger(pinger);
    OpcServerInfo& h = record({QStringLiteral("Line.Speed")});
    // The starting state equals neither the reachable 0 nor the unreachable 1, so the first check
    // counts as a change and is logged.
    EXPECT_EQ(h.hostState, kuv::OLE_E_NOCACHE);
    // Not connected yet: the first check connects and logs that the computer answers.
    EXPECT_EQ(check(h), 0);
    EXPECT_TRUE(h.groups[0]->connection);
    EXPECT_NE(item(h, 0).serverHandle, 0u);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().kind, 0);
    EXPECT_EQ(logs.back().code, kOpcInfoCode);
    EXPECT_EQ(logs.back().text, QStringLiteral("Хост pc1 доступен (0x0)"));
    logs.clear();
    EXPECT_EQ(check(h), 0);
    EXPECT_TRUE(logs.empty());

    // No answer: logged once, and the servers are still checked.
    pinger->result = OpcPingResult::Unreachable;
    // The server still answers GetStatus but reports itself failed, and that too makes the check
    // reconnect. The "Переинициализация" line below proves that an unanswered ping did not stop
    // the server check.
    server->setState(OPC_STATUS_FAILED);
    EXPECT_EQ(check(h), 1);
    EXPECT_EQ(h.hostState, 1);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().kind, 1);
    EXPECT_EQ(logs.back().code, kOpcHostLostCode);
    EXPECT_EQ(logs.back().text, QStringLiteral("Хост pc1 недоступен (0x1)"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Переинициализация подключения OPC@pc1")));
    logs.clear();
    EXPECT_EQ(check(h), 1);
    // The state was already 1, so the host line is not repeated, while lines about the server
    // itself may be.
    EXPECT_FALSE(texts().contains(QStringLiteral("Хост pc1 недоступен (0x1)")));

    // A ping that cannot be made here gates nothing.
    pinger->result = OpcPingResult::CannotPing;
    server->setState(OPC_STATUS_RUNNING);
    EXPECT_EQ(check(h), 0);

    // A reconnection that fails marks the items at every check.
    world().setDcomError(QStringLiteral("pc1"), E_ACCESSDENIED);
    posts();
    EXPECT_EQ(check(h), 0);
    EXPECT_FALSE(h.groups[0]->connection);
    EXPECT_EQ(item(h, 0).quality, 64);
    // posts() empties the list, so the count of 1 after the next check is a new post and not the
    // same one seen twice.
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_EQ(check(h), 0);
    EXPECT_EQ(posts().size(), 1u);
}

// A computer that stops answering: its server's connection fails at every check (each second
// while the project runs), and the user is told once, with the reason, and once when it is back.
using FailuresShown = DaClient;

TEST_F(FailuresShown, OpcDaComputerUnreachableOnce) {
    setSteppedSteadyTime(true);
    std::mutex lock;
    QStringList pane;
    // The receiver captures locals and is registered under the address of pane, which
    // clearUserReportReceiver needs at the end. An ASSERT in between would return early and leave
    // a receiver that refers to dead variables.
    setUserReportReceiver(&pane, [&](WORD, const QString& line) {
        std::lock_guard l(lock);
        pane << line;
    });
    auto lines = [&] {
        std::lock_guard l(lock);
        // Keeps just the lines about this server, so other reports to the user do not disturb the
        // comparison.
        return pane.filter(QRegularExpression(QStringLiteral("^Sim\\.Server\\.1@pc1: ")));
    };
    auto pinger = std::make_shared<FixedPinger>(OpcPingResult::Reachable);
    client->setPinger(pinger);
    OpcServerInfo& h = record({QStringLiteral("Line.Speed")});
    EXPECT_EQ(check(h), 0);
    EXPECT_TRUE(h.groups[0]->connection);
    EXPECT_TRUE(lines().isEmpty());
    logs.clear();

    // The ping and the COM calls are simulated apart, so both have to be switched for a computer
    // that is really gone, and both again when it comes back.
    world().setReachable(QStringLiteral("pc1"), false);
    pinger->result = OpcPingResult::Unreachable;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(check(h), 1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Sim.Server.1@pc1: нет связи с сервером OPC DA: Не могу создать объект "
                                                  "OpcEnum@pc1 (0x800706BA - The RPC server is unavailable.).")});
    // The log has the computer's change once, and no error line of each try.
    EXPECT_EQ(texts().count(QStringLiteral("Хост pc1 недоступен (0x1)")), 1);
    int errors = 0;
    for (const Line& l : logs)
        if (l.kind == 1) ++errors;
    // The one line of kind 1 is the computer's change to unreachable. The reason of the failed
    // connection goes to the user's pane and not to the log at each try.
    EXPECT_EQ(errors, 1);

    world().setReachable(QStringLiteral("pc1"), true);
    pinger->result = OpcPingResult::Reachable;
    EXPECT_EQ(check(h), 0);
    EXPECT_EQ(check(h), 0);
    EXPECT_TRUE(h.groups[0]->connection);
    // Five checks failed: the first was shown, and the other four are counted in the closing line
    // as "повторов: 4". The second healthy check adds nothing.
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("Sim.Server.1@pc1: нет связи с сервером OPC DA: Не могу создать объект "
                                                   "OpcEnum@pc1 (0x800706BA - The RPC server is unavailable.)."),
                                    QStringLiteral("Sim.Server.1@pc1: связь с сервером OPC DA восстановлена (повторов: 4)")}));
    EXPECT_EQ(texts().count(QStringLiteral("Хост pc1 доступен (0x0)")), 1);
    clearUserReportReceiver(&pane);
}

TEST(OpcNames, ListsAreCutAtEverySemicolon) {
    struct Case {
        const char* text;
        QStringList pieces;
    };
    const Case cases[] = {
        {"a", {QStringLiteral("a")}},
        {"a;b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a;b;", {QStringLiteral("a"), QStringLiteral("b")}},                    // a final ";" adds nothing
        {"a;;b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},         // a middle empty piece stays
        {";a", {QString(), QStringLiteral("a")}},
        {"", {QString()}},
    };
    // The empty text still gives one empty piece, so a list has at least one, and OpcNamePiece can
    // fall back to the first.
    for (const Case& c : cases) EXPECT_EQ(SplitOpcNames(QString::fromLatin1(c.text)), c.pieces) << c.text;
    const QStringList three = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    // The arguments are the list, the position and the number of positions. A list whose length
    // equals that number gives the piece at the position; with 3 names for 4 positions it gives
    // the first, "x".
    EXPECT_EQ(OpcNamePiece(three, 2, 3), QStringLiteral("z"));
    EXPECT_EQ(OpcNamePiece(three, 2, 4), QStringLiteral("x"));
}

TEST_F(DaClient, CollectionMakesOneItemPerPositionAndShares) {
    auto src = [](HWND w, const char* hosts, const char* servers, const char* tags, bool autoUpdate = false) {
        return OpcDaSource{w, QString::fromLatin1(hosts), QString::fromLatin1(servers), QString::fromLatin1(tags), autoUpdate};
    };
    // The longest list sets the number of positions. Source 11 has one host, two servers and two
    // tags, which makes pc1/A/t1 and pc1/B/t2.
    client->CollectOpcDaItems({
        src(11, "pc1", "A;B", "t1;t2"),
        src(12, "pc1;pc2;pc3", "S;S2", "u1;u2;u3", true),
        src(13, "pc1", "A", "t1", true),       // the same tag as the first: served by its item too
        src(14, "", "A", "t9"),                // an empty name: nothing
        src(15, "pc1", "A", "t1;t1"),          // its own tag twice: one position
    });
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(logs.front().text, QStringLiteral("Сбор информации об OPC из компонентов."));
    OpcServerInfo& pc1 = *table[0];
    ASSERT_EQ(pc1.groups.size(), 3u);
    EXPECT_EQ(pc1.groups[0]->serverName, QStringLiteral("A"));
    EXPECT_EQ(pc1.groups[1]->serverName, QStringLiteral("B"));
    EXPECT_EQ(pc1.groups[2]->serverName, QStringLiteral("S"));
    ASSERT_EQ(pc1.groups[0]->items.size(), 1u);
    const OpcItemInfo& t1 = *pc1.groups[0]->items[0];
    const OpcItemInfo& t2 = *pc1.groups[1]->items[0];
    EXPECT_EQ(t1.componentWindow, 11u);
    EXPECT_EQ(t1.lastSource, 0);
    EXPECT_EQ(t1.previousHost, -1);
    EXPECT_EQ(t2.lastSource, 1);
    // The positions of one component form a chain through these three indices: t2 points back to
    // host 0, group 0, item 0, which is t1. A previousHost of -1 marks the start, and lastSource
    // the end.
    EXPECT_EQ(std::tie(t2.previousHost, t2.previousGroup, t2.previousItem), std::make_tuple(0, 0, 0));
    EXPECT_EQ(t2.hostTable, &table);
    // Lists of 3, 2 and 3 pieces: the two-piece list always gives its first piece.
    EXPECT_EQ(pc1.groups[2]->items[0]->tag, QStringLiteral("u1"));
    ASSERT_EQ(table[1]->groups.size(), 1u);
    EXPECT_EQ(table[1]->host, QStringLiteral("pc2"));
    EXPECT_EQ(table[1]->groups[0]->serverName, QStringLiteral("S"));
    EXPECT_EQ(table[1]->groups[0]->items[0]->tag, QStringLiteral("u2"));
    EXPECT_EQ(table[2]->groups[0]->items[0]->tag, QStringLiteral("u3"));
    EXPECT_EQ(table[2]->groups[0]->items[0]->lastSource, 1);
    EXPECT_EQ(table[2]->groups[0]->items[0]->alwaysWrite, 1);
    // Later components of the same tag share the item, each with its own chain.
    ASSERT_EQ(t1.sharers.size(), 2u);
    EXPECT_EQ(t1.sharers[0].componentWindow, 13u);
    EXPECT_EQ(t1.sharers[0].lastSource, 1);
    EXPECT_EQ(t1.sharers[1].componentWindow, 15u);
    EXPECT_EQ(t1.sharers[1].lastSource, 0);
    // The first source of t1 did not ask for automatic update, but a later sharer did. One such
    // request is enough for the shared item.
    EXPECT_EQ(t1.alwaysWrite, 1);
    EXPECT_EQ(client->tableGeneration(), 1u);
}

TEST_F(DaClient, WorkersConnectReadAndCheckWhileTheProjectRuns) {
    setSteppedSteadyTime(true);
    world().addServer(QStringLiteral("pc2"), QStringLiteral("Sim.Other.1"));
    std::atomic<int> wakes{0};
    // The client from SetUp goes before its replacement is made, so that two clients do not work
    // on the same table. The new one differs in counting the wakes.
    client.reset();
    COpcDaClient::Services services;
    services.post = [this](std::int32_t h, std::int32_t g, std::int32_t i) {
        std::lock_guard lock(m_lock);
        m_posts.push_back({h, g, i});
    };
    services.log = [this](std::int32_t kind, std::uint32_t code, const QString& text) { logs.push_back({kind, code, text}); };
    services.wake = [&wakes] { ++wakes; };
    client = std::make_unique<COpcDaClient>(table, std::move(services));
    // Position 0 is Line.Speed on pc1 and position 1 is Nothing on pc2, so two computers get a
    // worker each. No server has the tag Nothing; its worker must keep running all the same.
    client->OpcDaCollectThread({{11, QStringLiteral("pc1;pc2"), QStringLiteral("Sim.Server.1;Sim.Other.1"),
                                 QStringLiteral("Line.Speed;Nothing"), false}});
    // The collector's lines in order (the workers' own may come between them).
    const QStringList collector = {QStringLiteral("Сбор информации об OPC из компонентов."),
                                   QStringLiteral("Запускаю поток OPC для pc1"), QStringLiteral("Запускаю поток OPC для pc2"),
                                   QStringLiteral("OPC запущен.")};
    QStringList seen;
    for (const QString& t : texts())
        if (collector.contains(t)) seen << t;
    EXPECT_EQ(seen, collector);
    // Each worker connects, adds and reads, then sleeps its ticks.
    ASSERT_TRUE(waitForSteadySleepers(2));
    EXPECT_EQ(client->runningWorkers(), 2);
    EXPECT_GT(wakes.load(), 0);
    client->FlushLog();
    EXPECT_TRUE(texts().contains(QStringLiteral("Операция чтения из OPC@pc1 произведена успешно")));
    {
        std::lock_guard lock(table[0]->lock);
        EXPECT_EQ(table[0]->groups[0]->items[0]->value, Variant(12.5f));
    }
    // Not running: ten ticks and no check.
    server->clearCalls();
    for (int i = 0; i < 10; ++i) {
        // The count is taken before time moves. Waiting for two more sleeps means that both
        // workers have finished this tick; stepping on earlier could run several ticks together
        // and spoil the count of ten.
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(100);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 2));
    }
    EXPECT_TRUE(server->calls().isEmpty());
    // Running: the tenth tick checks (and writes).
    client->setRunning(true);
    {
        // The worker for pc1 is alive, so the new value and its mark are set together under the
        // lock, and a write pass cannot see one without the other.
        std::lock_guard lock(table[0]->lock);
        table[0]->groups[0]->items[0]->value = Variant(3.0f);
        table[0]->groups[0]->items[0]->writePending = 1;
    }
    for (int i = 0; i < 10; ++i) {
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(100);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 2));
    }
    // Exactly one record: a single pass fell within the ten ticks, and the successful write
    // cleared the mark.
    ASSERT_EQ(world().writes().size(), 1u);
    EXPECT_EQ(world().writes()[0].value, Variant(3.0f));
    // The next run start joins the old workers before it empties the table.
    client->OpcDaCollectThread({});
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(server->instances(), 0);
    EXPECT_EQ(world().server(QStringLiteral("pc2"), QStringLiteral("Sim.Other.1"))->instances(), 0);
    EXPECT_EQ(OPCDataCallback::liveCount(), 0);
}
