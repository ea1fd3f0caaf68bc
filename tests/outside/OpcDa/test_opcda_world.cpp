// The simulated OPC DA world: creation over its computers, the server
// enumerator, groups and items, synchronous reads and writes with their
// journal, data changes on the world's thread, browsing and item properties,
// slow computers and the release of everything a client took.
#include <OpcDaWorld.h>

#include <kuv/oletime.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace kuv;
using namespace kuv::opcda;

namespace {

// A sink that records every data change and the thread it came on.
class Sink final : public IOPCDataCallback {
public:
    struct Change {
        OPCHANDLE group;
        std::vector<OPCHANDLE> handles;
        std::vector<Variant> values;
        std::vector<WORD> qualities;
        std::thread::id thread;
    };
    HRESULT OnDataChange(std::uint32_t, OPCHANDLE hGroup, HRESULT, HRESULT, const std::vector<OPCHANDLE>& h,
                         const std::vector<Variant>& v, const std::vector<WORD>& q, const std::vector<FILETIME>&,
                         const std::vector<HRESULT>&) override {
        std::lock_guard lock(m);
        changes.push_back({hGroup, h, v, q, std::this_thread::get_id()});
        return S_OK;
    }
    HRESULT OnReadComplete(std::uint32_t, OPCHANDLE, HRESULT, HRESULT, const std::vector<OPCHANDLE>&,
                           const std::vector<Variant>&, const std::vector<WORD>&, const std::vector<FILETIME>&,
                           const std::vector<HRESULT>&) override {
        return S_OK;
    }
    HRESULT OnWriteComplete(std::uint32_t, OPCHANDLE, HRESULT, const std::vector<OPCHANDLE>&,
                            const std::vector<HRESULT>&) override {
        return S_OK;
    }
    HRESULT OnCancelComplete(std::uint32_t, OPCHANDLE) override { return S_OK; }
    std::vector<Change> taken() {
        std::lock_guard lock(m);
        std::vector<Change> out;
        out.swap(changes);
        return out;
    }

private:
    std::mutex m;
    std::vector<Change> changes;
};

OPCITEMDEF def(const QString& id, OPCHANDLE client, VARTYPE requested = VT_EMPTY) {
    OPCITEMDEF d;
    d.szItemID = id;
    d.hClient = client;
    d.vtRequestedDataType = requested;
    return d;
}

class DaWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world().reset();
        baseline = world().liveObjects();
        SimServer& s = world().addServer(QStringLiteral("pc1"), QStringLiteral("Sim.Server.1"));
        s.addItem(QStringLiteral("Line.Pump.Speed"), Variant(12.5f));
        s.addItem(QStringLiteral("Line.Pump.Run"), Variant(true), 192, QString(), OPC_READABLE);
        s.addItem(QStringLiteral("Line.Valve"), Variant(std::int32_t(3)), 0xC0, QStringLiteral("DEV:40001"));
        s.addItem(QStringLiteral("Line.Valve.Position"), Variant(0.5), 64);
        s.addBranch(QStringLiteral("Empty.Branch"));
        server = &s;
    }
    void TearDown() override { world().reset(); }
    static OpcDaWorld& world() { return OpcDaWorld::instance(); }

    // A connected group of the server.
    struct Connected {
        ComPtr<IOPCServer> server;
        ComPtr<IOPCItemMgt> group;
        OPCHANDLE hGroup = 0;
    };
    Connected connect(const QString& computer = QStringLiteral("pc1")) {
        Connected c;
        EXPECT_EQ(CoCreateInstanceEx(server->clsid(), computer, &c.server), S_OK);
        if (!c.server) return c;
        std::uint32_t rate = 0;
        EXPECT_EQ(c.server->AddGroup(QString(), 1, 1000, 77, nullptr, nullptr, 0x800, &c.hGroup, &rate, &c.group), S_OK);
        return c;
    }

    SimServer* server = nullptr;
    int baseline = 0;
};

} // namespace

TEST_F(DaWorld, CreationFollowsTheComputersAndTheirServers) {
    world().addServer(QStringLiteral("pc2"), QStringLiteral("Other.Server.1"));
    world().setReachable(QStringLiteral("down"), false);
    world().setDcomError(QStringLiteral("firewalled"), E_ACCESSDENIED);
    world().setOpcEnum(QStringLiteral("bare"), false);
    SimServer& failing = world().addServer(QStringLiteral("pc3"), QStringLiteral("Broken.Server.1"));
    failing.setCreationError(CO_E_SERVER_EXEC_FAILURE);
    struct Case {
        const char* computer;
        CLSID clsid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"pc1", server->clsid(), S_OK},
        {"PC1", server->clsid(), S_OK},                         // computer names ignore case
        {"nobody", server->clsid(), RPC_S_SERVER_UNAVAILABLE},
        {"down", CLSID_OpcServerList(), RPC_S_SERVER_UNAVAILABLE},
        {"firewalled", CLSID_OpcServerList(), E_ACCESSDENIED},
        {"bare", CLSID_OpcServerList(), REGDB_E_CLASSNOTREG},
        {"pc1", CLSID_OpcServerList(), S_OK},
        {"pc2", server->clsid(), REGDB_E_CLASSNOTREG},          // installed on pc1 only
        {"pc3", failing.clsid(), CO_E_SERVER_EXEC_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        ComPtr<Object> object;
        EXPECT_EQ(CoCreateInstanceEx(c.clsid, QString::fromLatin1(c.computer), &object), c.expected);
        EXPECT_EQ(bool(object), SUCCEEDED(c.expected));
    }
    // Asking for an interface the object lacks.
    ComPtr<IOPCServer> wrong;
    EXPECT_EQ(CoCreateInstanceEx(CLSID_OpcServerList(), QStringLiteral("pc1"), &wrong), E_NOINTERFACE);
    EXPECT_EQ(world().ping(QStringLiteral("pc1")), true);
    EXPECT_EQ(world().ping(QStringLiteral("down")), false);
    EXPECT_EQ(world().ping(QStringLiteral("nobody")), std::nullopt);
    world().setAnswersPing(QStringLiteral("pc1"), false);
    EXPECT_EQ(world().ping(QStringLiteral("pc1")), false);
    EXPECT_EQ(CoCreateInstanceEx(server->clsid(), QStringLiteral("pc1"), &wrong), S_OK);   // DCOM still works
}

TEST_F(DaWorld, TheEnumeratorListsTheDaServersOfItsComputer) {
    world().addServer(QStringLiteral("pc1"), QStringLiteral("Sim.Classic.1"), false);
    SimServer& second = world().addServer(QStringLiteral("pc1"), QStringLiteral("Sim.Second.1"));
    ComPtr<IOPCServerList> list;
    ASSERT_EQ(CoCreateInstanceEx(CLSID_OpcServerList(), QStringLiteral("pc1"), &list), S_OK);
    ComPtr<IEnumGUID> e;
    ASSERT_EQ(list->EnumClassesOfCategories({CATID_OPCDAServer20()}, {}, &e), S_OK);
    std::vector<Guid> all;
    EXPECT_EQ(e->Next(10, &all), S_FALSE);
    EXPECT_EQ(all, (std::vector<Guid>{server->clsid(), second.clsid()}));
    std::vector<Guid> none;
    EXPECT_EQ(e->Next(1, &none), S_FALSE);
    EXPECT_TRUE(none.empty());
    QString progId, type;
    EXPECT_EQ(list->GetClassDetails(second.clsid(), &progId, &type), S_OK);
    EXPECT_EQ(progId, QStringLiteral("Sim.Second.1"));
    EXPECT_EQ(list->GetClassDetails(Guid::create(), &progId, &type), REGDB_E_CLASSNOTREG);
    CLSID clsid;
    EXPECT_EQ(list->CLSIDFromProgID(QStringLiteral("sim.server.1"), &clsid), S_OK);   // as the registry: any case
    EXPECT_EQ(clsid, server->clsid());
    EXPECT_EQ(list->CLSIDFromProgID(QStringLiteral("Sim.Unknown.1"), &clsid), CO_E_CLASSSTRING);
    world().setEnumError(QStringLiteral("pc1"), E_FAIL);
    EXPECT_EQ(list->EnumClassesOfCategories({CATID_OPCDAServer20()}, {}, &e), E_FAIL);
    EXPECT_FALSE(e);
}

TEST_F(DaWorld, ItemsAreAddedReadAndWritten) {
    Connected c = connect();
    ASSERT_TRUE(c.group);
    server->refuseItem(QStringLiteral("Line.Pump.Speed"), OPC_E_BADRIGHTS);
    std::vector<OPCITEMRESULT> results;
    std::vector<HRESULT> errors;
    EXPECT_EQ(c.group->AddItems({def(QStringLiteral("Line.Pump.Speed"), 1), def(QStringLiteral("DEV:40001"), 2),
                                 def(QStringLiteral("Line.Nothing"), 3), def(QString(), 4),
                                 def(QStringLiteral("Line.Pump.Run"), 5, VT_BSTR),
                                 def(QStringLiteral("Line.Valve.Position"), 6)},
                                &results, &errors),
              S_FALSE);
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors, (std::vector<HRESULT>{OPC_E_BADRIGHTS, S_OK, OPC_E_UNKNOWNITEMID, OPC_E_INVALIDITEMID, S_OK, S_OK}));
    EXPECT_EQ(results[1].vtCanonicalDataType, VT_I4);
    EXPECT_EQ(results[4].dwAccessRights, std::uint32_t(OPC_READABLE));
    // Refused until the server accepts it again.
    server->refuseItem(QStringLiteral("Line.Pump.Speed"), S_OK);
    std::vector<OPCITEMRESULT> again;
    EXPECT_EQ(c.group->AddItems({def(QStringLiteral("Line.Pump.Speed"), 7)}, &again, &errors), S_OK);
    EXPECT_EQ(c.group->AddItems({}, &again, &errors), E_INVALIDARG);

    ComPtr<IOPCSyncIO2> io;
    ASSERT_EQ(QueryInterface(c.group, &io), S_OK);
    server->setItemReadError(QStringLiteral("Line.Valve.Position"), E_FAIL);
    std::vector<OPCITEMSTATE> values;
    EXPECT_EQ(io->Read(OPC_DS_DEVICE, {results[1].hServer, results[4].hServer, results[5].hServer, 999}, &values, &errors),
              S_FALSE);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].vDataValue, Variant(std::int32_t(3)));
    EXPECT_EQ(values[0].hClient, 2u);
    EXPECT_EQ(values[0].wQuality, 0xC0);
    EXPECT_EQ(values[1].vDataValue.vt(), VT_BSTR);   // in the requested type
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, S_OK, E_FAIL, OPC_E_INVALIDHANDLE}));
    server->setReadError(RPC_S_CALL_FAILED);
    EXPECT_EQ(io->Read(OPC_DS_DEVICE, {results[1].hServer}, &values, &errors), RPC_S_CALL_FAILED);
    server->setReadError(S_OK);

    // Writes: the journal keeps what was written, with the quality WriteVQT gave.
    OPCITEMVQT v;
    v.vDataValue = Variant(QStringLiteral("17"));
    v.bQualitySpecified = 1;
    v.wQuality = 0xC1;
    EXPECT_EQ(io->WriteVQT({results[1].hServer}, {v}, &errors), S_OK);
    EXPECT_EQ(server->value(QStringLiteral("DEV:40001")), Variant(std::int32_t(17)));   // the canonical type
    EXPECT_EQ(server->quality(QStringLiteral("DEV:40001")), 0xC1);
    EXPECT_EQ(io->Write({results[1].hServer, results[4].hServer}, {Variant(5.0), Variant(false)}, &errors), S_FALSE);
    EXPECT_EQ(errors, (std::vector<HRESULT>{S_OK, OPC_E_BADRIGHTS}));
    const std::vector<WriteRecord> writes = world().writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].itemId, QStringLiteral("DEV:40001"));
    EXPECT_TRUE(writes[0].vqt && writes[0].qualitySpecified);
    EXPECT_EQ(writes[0].quality, 0xC1);
    EXPECT_EQ(writes[1].value, Variant(5.0));
    EXPECT_FALSE(writes[1].vqt);
    EXPECT_EQ(server->quality(QStringLiteral("DEV:40001")), 192);
    EXPECT_TRUE(server->calls().contains(QStringLiteral("WriteVQT DEV:40001")));

    // A computer that goes down answers nothing.
    world().setReachable(QStringLiteral("pc1"), false);
    std::unique_ptr<OPCSERVERSTATUS> status;
    EXPECT_EQ(c.server->GetStatus(&status), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(io->Read(OPC_DS_DEVICE, {results[1].hServer}, &values, &errors), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(io->Write({results[1].hServer}, {Variant(1)}, &errors), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(DaWorld, StatusAndWithheldInterfacesAreScripted) {
    Connected c = connect();
    std::unique_ptr<OPCSERVERSTATUS> status;
    ASSERT_EQ(c.server->GetStatus(&status), S_OK);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dwServerState, OPC_STATUS_RUNNING);
    EXPECT_EQ(status->dwGroupCount, 1u);
    server->setState(OPC_STATUS_FAILED);
    c.server->GetStatus(&status);
    EXPECT_EQ(status->dwServerState, OPC_STATUS_FAILED);
    server->setStatusMissing(true);
    EXPECT_EQ(c.server->GetStatus(&status), S_OK);
    EXPECT_FALSE(status);
    server->setStatusError(E_FAIL);
    EXPECT_EQ(c.server->GetStatus(&status), E_FAIL);

    ComPtr<IOPCCommon> common;
    ComPtr<IOPCBrowseServerAddressSpace> browse;
    ComPtr<IOPCItemProperties> properties;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IOPCSyncIO> io;
    ComPtr<IOPCSyncIO2> io2;
    EXPECT_EQ(QueryInterface(c.server, &common), S_OK);
    EXPECT_EQ(QueryInterface(c.group, &io2), S_OK);
    server->withhold(Facet::Common);
    server->withhold(Facet::Browse);
    server->withhold(Facet::Properties);
    server->withhold(Facet::ConnectionPoints);
    server->withhold(Facet::SyncIO2);
    EXPECT_EQ(QueryInterface(c.server, &common), E_NOINTERFACE);
    EXPECT_EQ(QueryInterface(c.server, &browse), E_NOINTERFACE);
    EXPECT_EQ(QueryInterface(c.server, &properties), E_NOINTERFACE);
    EXPECT_EQ(QueryInterface(c.group, &container), E_NOINTERFACE);
    EXPECT_EQ(QueryInterface(c.group, &io2), E_NOINTERFACE);
    EXPECT_EQ(QueryInterface(c.group, &io), S_OK);
    server->withhold(Facet::SyncIO);
    EXPECT_EQ(QueryInterface(c.group, &io), E_NOINTERFACE);
    server->withhold(Facet::ConnectionPoints, false);
    ASSERT_EQ(QueryInterface(c.group, &container), S_OK);
    server->withhold(Facet::DataCallbackPoint);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IOPCDataCallback::iid(), &point), CONNECT_E_NOCONNECTION);
    server->withhold(Facet::DataCallbackPoint, false);
    EXPECT_EQ(container->FindConnectionPoint(IOPCItemMgt::iid(), &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(IOPCDataCallback::iid(), &point), S_OK);
    server->setAdviseError(CONNECT_E_ADVISELIMIT);
    ComPtr<Sink> sink(new Sink);
    std::uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(sink.get(), &cookie), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(server->advised(), 0);
    server->setAddGroupError(E_OUTOFMEMORY);
    OPCHANDLE h = 0;
    std::uint32_t rate = 0;
    ComPtr<IOPCItemMgt> group;
    EXPECT_EQ(c.server->AddGroup(QString(), 1, 1000, 0, nullptr, nullptr, 0x800, &h, &rate, &group), E_OUTOFMEMORY);
    EXPECT_FALSE(group);
}

TEST_F(DaWorld, DataChangesReachTheAdvisedSinkOnTheWorldsThread) {
    Connected c = connect();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(QueryInterface(c.group, &container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IOPCDataCallback::iid(), &point), S_OK);
    ComPtr<Sink> sink(new Sink);
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    EXPECT_EQ(server->advised(), 1);
    std::vector<OPCITEMRESULT> results;
    std::vector<HRESULT> errors;
    c.group->AddItems({def(QStringLiteral("DEV:40001"), 11), def(QStringLiteral("Line.Pump.Speed"), 12)}, &results,
                      &errors);
    ASSERT_TRUE(world().waitIdle());
    // The first change carries the items just added, with their values.
    std::vector<Sink::Change> got = sink->taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].group, 77u);
    EXPECT_EQ(got[0].handles, (std::vector<OPCHANDLE>{11, 12}));
    EXPECT_EQ(got[0].values[1], Variant(12.5f));
    EXPECT_NE(got[0].thread, std::this_thread::get_id());

    server->setValue(QStringLiteral("Line.Pump.Speed"), Variant(13.0f), 0x40);
    server->setValue(QStringLiteral("Line.Pump.Run"), Variant(false));   // not in the group
    ASSERT_TRUE(world().waitIdle());
    got = sink->taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handles, std::vector<OPCHANDLE>{12});
    EXPECT_EQ(got[0].qualities, std::vector<WORD>{0x40});

    // An inactive item changes silently; a down computer sends nothing.
    std::vector<HRESULT> e;
    c.group->SetActiveState({results[1].hServer}, 0, &e);
    server->setValue(QStringLiteral("Line.Pump.Speed"), Variant(14.0f));
    world().setReachable(QStringLiteral("pc1"), false);
    server->setValue(QStringLiteral("DEV:40001"), Variant(1));
    ASSERT_TRUE(world().waitIdle());
    EXPECT_TRUE(sink->taken().empty());
    world().setReachable(QStringLiteral("pc1"), true);

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(server->advised(), 0);
    server->setValue(QStringLiteral("DEV:40001"), Variant(2));
    ASSERT_TRUE(world().waitIdle());
    EXPECT_TRUE(sink->taken().empty());
}

TEST_F(DaWorld, TheAddressSpaceIsBrowsedAndItsItemsDescribed) {
    Connected c = connect();
    ComPtr<IOPCBrowseServerAddressSpace> browse;
    ComPtr<IOPCItemProperties> properties;
    ASSERT_EQ(QueryInterface(c.server, &browse), S_OK);
    ASSERT_EQ(QueryInterface(c.server, &properties), S_OK);
    auto list = [&](OPCBROWSETYPE type, const QString& filter = {}) {
        ComPtr<IEnumString> e;
        std::vector<QString> names;
        if (FAILED(browse->BrowseOPCItemIDs(type, filter, VT_EMPTY, 0, &e)) || !e) return names;
        e->Next(100, &names);
        return names;
    };
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, QString()), S_OK);
    EXPECT_EQ(list(OPC_BRANCH), (std::vector<QString>{QStringLiteral("Line"), QStringLiteral("Empty")}));
    EXPECT_TRUE(list(OPC_LEAF).empty());
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, QStringLiteral("Line")), S_OK);
    // Valve is a branch and an item; its item id is the server's own.
    EXPECT_EQ(list(OPC_BRANCH), (std::vector<QString>{QStringLiteral("Pump"), QStringLiteral("Valve")}));
    QString id;
    ASSERT_EQ(browse->GetItemID(QStringLiteral("Valve"), &id), S_OK);
    EXPECT_EQ(id, QStringLiteral("DEV:40001"));
    ASSERT_EQ(browse->GetItemID(QStringLiteral("Pump"), &id), S_OK);
    EXPECT_EQ(id, QStringLiteral("Line.Pump"));
    EXPECT_EQ(browse->GetItemID(QStringLiteral("Nothing"), &id), E_INVALIDARG);
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, QStringLiteral("Pump")), S_OK);
    EXPECT_EQ(list(OPC_LEAF), (std::vector<QString>{QStringLiteral("Speed"), QStringLiteral("Run")}));
    EXPECT_EQ(list(OPC_LEAF, QStringLiteral("S*")), std::vector<QString>{QStringLiteral("Speed")});
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_UP, QString()), S_OK);
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, QStringLiteral("Line.Pump.Speed")), E_INVALIDARG);
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, QStringLiteral("No.Where")), E_INVALIDARG);
    EXPECT_EQ(list(OPC_FLAT).size(), 4u);

    std::vector<Variant> data;
    std::vector<HRESULT> errors;
    ASSERT_EQ(properties->GetItemProperties(QStringLiteral("Line.Valve.Position"), {1, 2, 3, 4, 5, 99}, &data, &errors),
              S_FALSE);
    EXPECT_EQ(data[0], Variant(std::int16_t(VT_R8)));
    EXPECT_EQ(data[1], Variant(0.5));
    EXPECT_EQ(data[2], Variant(std::int16_t(64)));
    EXPECT_EQ(data[3].vt(), VT_DATE);
    EXPECT_EQ(data[4], Variant(std::int32_t(OPC_READABLE | OPC_WRITEABLE)));
    EXPECT_EQ(errors[5], OPC_E_INVALID_PID);
    EXPECT_EQ(properties->GetItemProperties(QStringLiteral("Line.Pump"), {1}, &data, &errors), OPC_E_UNKNOWNITEMID);
}

TEST_F(DaWorld, ASlowComputerIsWaitedForOnSteadyTime) {
    setSteppedSteadyTime(true);
    world().setResponseDelay(QStringLiteral("pc1"), 3000);
    struct Case {
        int timeout;
        std::uint64_t step;
        HRESULT expected;
    };
    for (const Case& k : {Case{500, 500, RPC_E_TIMEOUT}, Case{-1, 3000, S_OK}, Case{5000, 3000, S_OK}}) {
        SCOPED_TRACE(k.timeout);
        HRESULT hr = E_UNEXPECTED;
        std::thread t([&] {
            ComPtr<IOPCServerList> list;
            hr = CoCreateInstanceEx(CLSID_OpcServerList(), QStringLiteral("pc1"), &list, k.timeout);
        });
        ASSERT_TRUE(waitForSteadySleepers(1));
        advanceSteadyTime(k.step);
        t.join();
        EXPECT_EQ(hr, k.expected);
    }
    // The caller's waiter ends the wait at once.
    SteadySleeper waiter;
    HRESULT hr = E_UNEXPECTED;
    std::thread t([&] {
        ComPtr<IOPCServerList> list;
        hr = CoCreateInstanceEx(CLSID_OpcServerList(), QStringLiteral("pc1"), &list, -1, &waiter);
    });
    ASSERT_TRUE(waitForSteadySleepers(1));
    waiter.stop();
    t.join();
    EXPECT_EQ(hr, RPC_E_CALL_CANCELED);
    setSteppedSteadyTime(false);
}

TEST_F(DaWorld, WhatAClientTakesGoesWhenItLetsGo) {
    {
        Connected c = connect();
        ComPtr<IConnectionPointContainer> container;
        QueryInterface(c.group, &container);
        ComPtr<IConnectionPoint> point;
        container->FindConnectionPoint(IOPCDataCallback::iid(), &point);
        ComPtr<Sink> sink(new Sink);
        std::uint32_t cookie = 0;
        point->Advise(sink.get(), &cookie);
        EXPECT_EQ(server->instances(), 1);
        EXPECT_EQ(server->groups(), 1);
        // Removed while the client holds it: in use until it lets go.
        EXPECT_EQ(c.server->RemoveGroup(c.hGroup, 0), OPC_S_INUSE);
        EXPECT_EQ(server->groups(), 0);
        EXPECT_EQ(c.server->RemoveGroup(c.hGroup, 0), E_INVALIDARG);
        EXPECT_GT(world().liveObjects(), baseline);
    }
    EXPECT_EQ(server->instances(), 0);
    EXPECT_EQ(server->advised(), 0);
    EXPECT_EQ(world().liveObjects(), baseline);
}
