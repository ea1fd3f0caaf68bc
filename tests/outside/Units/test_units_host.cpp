// A component of the test program drives a measuring program through the test
// host's unit service, as analyzer and generator components do.
#include <UnitPrograms.h>
#include <Units.h>

#include <test_host.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::test;

namespace {

// Attaches its unit at run start, sends its block, passes the vibrometer's first
// value on at unit event 1 and detaches at run stop.
class UnitUser : public CKuvBasicOle, public IEventSink {
    KUV_DECLARE_DISPATCH()
public:
    // The base creation comes first and its -1 is passed on, so nothing is set up on a failed
    // component. SetField only stores values: the test finds the journal empty until the run
    // starts.
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Блок юнита")) == -1) return -1;
        AddContact(1, QStringLiteral("Выход"), QString(), 1.0f, 0.5f, CONTACT_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
                   false, false);
        m_unit.SetParent(hwnd(), this);
        m_unit.SetUnitName(QString::fromLatin1(unit::kVibrometerUnit));
        m_unit.SetField(-1, 1);
        m_unit.SetField(-2, 0);
        m_unit.SetField(7, 12.5);
        return 0;
    }
    // m_bRunning is read after the base handler has run. Attach here answers true on success,
    // unlike CDUnit::Attach with its 0, and parameters are sent only to an attached unit.
    LRESULT OnRunMode(WPARAM w, LPARAM l) override {
        CKuvBasicOle::OnRunMode(w, l);
        if (m_bRunning && m_unit.Attach(1)) m_unit.SendAllParams();
        if (!m_bRunning) m_unit.Attach(0);
        return 0;
    }
    void OnEvent(std::int32_t sourceId, DISPID id, DispParams& p) override { sinks.dispatch(this, sourceId, id, p); }
    // Reads at most three values and sends the first to contact 1. If GetState fails nothing is
    // sent, but the child is still noted.
    void OnUnitState(std::int32_t childId, std::int32_t) {
        std::int32_t count = 0, record = 0;
        float values[3] = {};
        if (m_unit.GetState(&count, values, &record, 3) == 0) SendFloat(1, values[0]);
        lastChild = childId;
    }
    CsetParamS m_unit;
    std::int32_t lastChild = 0;
    // Routes event 1 from child ids 1001 to 1101 to OnUnitState; the test's unit reports as 1001.
    EventSinkMap<UnitUser> sinks{onEventRange<&UnitUser::OnUnitState>(1, 1001, 1101)};
};

// Adds no entries of its own and falls back on the base class's table.
const DispatchTable& UnitUser::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DUnitUser"), {});
    return t;
}

} // namespace

TEST(UnitsThroughTheTestHost, ComponentAttachesSendsAndAnswersUnitEvents) {
    TestHost host;
    unit::UnitService& service = units();
    TestHost::Component* c = nullptr;
    UnitUser& user = host.createLocal<UnitUser>(QStringLiteral("Kuv.UnitUser.1"), true, 0, &c);
    TestHost::Component* sinkComponent = nullptr;
    Probe& probe = host.createProbe(true, 0, &sinkComponent);
    host.link(*c, 1, *sinkComponent, 2);

    EXPECT_TRUE(service.journal().empty()) << "in design mode nothing reaches a unit";
    host.start();
    auto vib = service.program<unit::VibrometerProgram>(QString::fromLatin1(unit::kVibrometerUnit));
    ASSERT_TRUE(vib);
    EXPECT_EQ(vib->params(QStringLiteral("SetParam")),
              (std::vector<std::pair<std::int32_t, double>>{{-1, 1}, {-2, 0}, {7, 12.5}}));
    EXPECT_EQ(vib->recordParam(0, 7), 12.5);

    // The value passes through event 1, OnEvent, the sink map, OnUnitState and contact 1 to the
    // probe's contact 2, all before measure returns.
    vib->measure(0, 4.25f, 0, 0);
    EXPECT_EQ(user.lastChild, 1001);
    ASSERT_TRUE(probe.last(2));
    EXPECT_EQ(probe.last(2)->asFloat(), 4.25f);

    host.stop();
    // Stopping the run calls Attach(0), which reaches the program as Detach.
    EXPECT_EQ(vib->calls().back().op, QStringLiteral("Detach"));
    EXPECT_EQ(CUnit::UnitCount(), 0);
}
