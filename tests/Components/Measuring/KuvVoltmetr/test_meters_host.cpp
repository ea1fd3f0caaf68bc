// The voltmeters, the tensometer and the vibrometer in the main program: they
// announce themselves and their settings, the host configures the measuring
// programs at run start, the programs measure the data server's channels and
// the results come back through the host to each component's outputs.
#include <app_fixture.h>
#include <test_host.h>

#include <Flux.h>
#include <Meters.h>
#include <UnitPrograms.h>

#include <kuv/registry.h>

#include <cmath>
#include <numbers>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxServer;

namespace {

// What a recorder received on its contact 1, in order.
struct Got {
    // Tells which of the two delivery calls made this entry. RefreshData fills type and value,
    // RefreshDataU fills record, and the other fields stay at their defaults.
    DISPID member = 0;
    std::int32_t type = 0;
    float value = 0;
    ValueRecord record;
};

// A component of this test program with one input that keeps what arrives.
class CRecorder : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    // Gives up with -1 when the base creation fails, so the caption and the contact are set only
    // on a component that was created.
    int OnCreateComponent() override {
        if (OnCreate(QStringLiteral("Запись")) == -1) return -1;
        SetIndexedCaption(QStringLiteral("Запись"));
        AddContact(1, QStringLiteral("Вход"), QString(), 0.0f, 0.5f, CONTACT_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
                   false, false);
        return 0;
    }
    std::int32_t RefreshData(std::int32_t s, std::int32_t pin, const QString& t, std::int32_t v,
                             std::int32_t type) override {
        // The 32-bit word is read as the bits of a float whatever the type says, so value means
        // something only when type is VT_KUV_FLOAT. The tests check the type first.
        if (pin == 1) got.push_back(Got{DISPID_KUV_REFRESHDATA, type, bitsFloat(v), {}});
        return CKuvBasicOle::RefreshData(s, pin, t, v, type);
    }
    // The record is copied out of the caller's memory, so an entry stays valid after the call
    // returns. A null record leaves no entry but is still passed on to the base class.
    std::int32_t RefreshDataU(std::int32_t s, std::int32_t pin, const QString& t, Address record) override {
        if (pin == 1 && record) got.push_back(Got{DISPID_KUV_REFRESHDATAU, 0, 0, *record.as<const ValueRecord>()});
        return CKuvBasicOle::RefreshDataU(s, pin, t, record);
    }
    // Grows with each delivery; the component never empties it. A test clears it when only later
    // deliveries should count.
    std::vector<Got> got;
};

// Built once, on the first call, and chained to the base table. Its own member list is empty, so
// calls from outside are resolved through the base table and reach the overrides above.
const DispatchTable& CRecorder::staticDispatchTable() {
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DRecorder"), {});
    return t;
}

class RecorderFactory : public IClassFactory {
public:
    explicit RecorderFactory(const CLSID& clsid) : m_clsid(clsid) {}
    // Each call makes a new recorder, gives it the class id this factory was built with and then
    // resets its state before handing it out.
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        auto p = makeObject<CRecorder>();
        p->setClassId(m_clsid);
        p->OnResetState();
        *out = p;
        return S_OK;
    }

private:
    CLSID m_clsid;
};

// The data server and the unit service are process-wide instances, so what SetUp configures in
// them is seen by the frame, by the measuring programs and by the test itself. Both clocks are
// under the test's control, which makes the measured values and times repeatable.
class Meters : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : {"KuvVoltmetr", "KuvVoltmetrDC", "KuvTenzoMeter", "KuvVibroMetr"})
            registerComponentModule(QString::fromLatin1(m));
        const CLSID id = Guid::parse(QStringLiteral("{3F1B6E20-7C55-4A8E-9D0B-5C6E7F8A9B01}"));
        CoRegisterClassObject(id, makeObject<RecorderFactory>(id).get(), QStringLiteral("Kuv.TestRecorder.1"));
        flux::FluxConfig config;
        flux::FluxChannelConfig ch;
        // The same ch is filled twice. The second push changes only the name and the source, so
        // the constant channel keeps the frequency 1000 of the sine. The order of the pushes fixes
        // the indexes: the sine is 0, the constant is 1.
        ch.name = QStringLiteral("Синус");
        ch.frequency = 1000;
        ch.source = flux::makeSine(50, 2);
        config.channels.push_back(ch);
        ch.name = QStringLiteral("Постоянный");
        ch.source = flux::makeConstant(1.25);
        config.channels.push_back(ch);
        server().configure(config);
        // With a stepped clock the channel time moves by advance alone. Starting from 20 seconds
        // of data gives the time of 20.0 that the stamped records are checked against.
        server().setClock(flux::FluxClock::Stepped);
        server().advance(20);
        // The programs' clock is manual too and starts at 0, so nothing is measured until a test
        // advances it. The frame is made last, when the classes, the channels and both clocks are
        // in place.
        unit::UnitService::instance().setManualClock(0);
        makeFrame();
    }
    void TearDown() override {
        AppTest::TearDown();
        // The server outlives the fixture, so the stepped clock would otherwise carry over into
        // whatever test runs next in this process.
        server().setClock(flux::FluxClock::RealTime);
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // A meter and a recorder on each of its outputs: "<name>" and "<name>-<contact>".
    void project(const std::vector<std::tuple<QString, QString, std::vector<int>>>& meters) {
        std::vector<Part> parts;
        std::vector<Connection> links;
        for (const auto& [progId, name, outputs] : meters) {
            // Taken before the push, so it is the index the meter is about to get.
            const int meter = int(parts.size());
            parts.push_back({progId, name, false, {}, {}});
            for (int o : outputs) {
                // The link is written before its recorder is pushed, so parts.size() is the
                // recorder's index. With AC {3} and DC {3} the parts are AC 0, AC-3 1, DC 2, DC-3
                // 3, and the links are {0, 3, 1, 1} and {2, 3, 3, 1}. Swapping the two pushes
                // would link each meter to the wrong part.
                links.push_back({meter, o, int(parts.size()), 1});
                parts.push_back({QStringLiteral("Kuv.TestRecorder.1"), name + QStringLiteral("-%1").arg(o), false, {}, {}});
            }
        }
        open(ProjectText({parts}, links));
        pump(150);   // the channel list reaches the meters
    }
    // An unknown caption fails the expectation and gives null instead of indexing the component
    // list with a negative number.
    Control* control(const QString& caption) {
        const std::int32_t i = recordOf(caption);
        EXPECT_GE(i, 0) << caption.toStdString();
        return i < 0 ? nullptr : frame->common().m_components[std::size_t(i)].control.get();
    }
    // Null also when the caption belongs to a component that is not a recorder.
    CRecorder* recorder(const QString& caption) { return dynamic_cast<CRecorder*>(control(caption)); }
    // The assertion leaves only this helper. A failed put marks the test as failed, but the test
    // body goes on.
    void put(const QString& caption, DISPID id, const Variant& v) { ASSERT_EQ(putProperty(control(caption), id, v), S_OK); }
    // The channel text a partner sends on a meter's contact 1.
    void choose(const QString& caption, const QString& channel) {
        // The arguments stand in the order of RefreshData's parameters: source, contact, text,
        // value, type. For a text the value word is unused and stays 0.
        std::vector<Variant> a = {Variant(std::int32_t(0)), Variant(std::int32_t(1)), Variant(channel),
                                  Variant(std::int32_t(0)), Variant(std::int32_t(VT_KUV_TEXT2))};
        DispParams p{a.data(), unsigned(a.size())};
        Variant r;
        ASSERT_EQ(control(caption)->Invoke(DISPID_KUV_REFRESHDATA, DISPATCH_METHOD, p, &r), S_OK);
    }
    // One command both starts and stops, so the second call in a test ends the run.
    void run() {
        frame->OnCommand(ID_RUN_STOP);
        pump();
    }
    // Steps the programs' clock until every recorder named has something, at most a few seconds.
    bool measureUntil(const std::vector<QString>& recorders) {
        return pumpUntil([&] {
            unit::UnitService::instance().advance(0.1);
            pump(10);
            for (const QString& r : recorders)
                if (recorder(r)->got.empty()) return false;
            return true;
        }, 4000);
    }
};

TEST_F(Meters, ResultsOfTheProgramsReachTheOutputsAsAFloatThenATimeStampedRecord) {
    const QString ac = QStringLiteral("Kuv.VoltmetrAC.1"), dc = QStringLiteral("Kuv.VoltmetrDC.1");
    project({{ac, QStringLiteral("AC"), {3}}, {dc, QStringLiteral("DC"), {3}},
             {QStringLiteral("Kuv.TenzoMeter.1"), QStringLiteral("T"), {6}},
             {QStringLiteral("Kuv.VibroMetr.1"), QStringLiteral("W"), {3, 4}}});
    // Lower case and the trailing semicolon are deliberate: the host must still end up with the
    // index of the channel named in upper case, which is checked below.
    choose(QStringLiteral("AC"), QStringLiteral("синус;"));
    choose(QStringLiteral("DC"), QStringLiteral("Постоянный"));
    choose(QStringLiteral("T"), QStringLiteral("Постоянный"));
    choose(QStringLiteral("W"), QStringLiteral("Синус"));
    put(QStringLiteral("T"), 12, true);        // the tensometer starts off
    put(QStringLiteral("W"), 7, true);         // velocity too
    put(QStringLiteral("AC"), 2, QStringLiteral("Амплитуда"));
    // The host keeps what the events told it.
    const auto& acRecords = frame->units().records(CDeviceUnits::VoltmeterAC);
    ASSERT_EQ(acRecords.size(), 1u);
    // Number 0 of a record is the channel's index and number 2 is the kind of value, where
    // amplitude is 2. The constant channel was configured second, hence the 1 for the DC voltmeter
    // and the tensometer.
    EXPECT_EQ(acRecords[0].number(0), server().indexOf(QStringLiteral("Синус")));
    EXPECT_EQ(acRecords[0].number(2), 2);
    EXPECT_EQ(frame->units().records(CDeviceUnits::VoltmeterDC).at(0).number(0), 1);
    EXPECT_EQ(frame->units().records(CDeviceUnits::Tensometer).at(0).number(0), 1);
    EXPECT_EQ(frame->units().records(CDeviceUnits::Vibrometer).at(0).number(0), 0);
    run();
    ASSERT_TRUE(measureUntil({QStringLiteral("AC-3"), QStringLiteral("DC-3"), QStringLiteral("T-6"),
                              QStringLiteral("W-3"), QStringLiteral("W-4")}));
    struct Expect {
        const char* recorder;
        double value;
        double tolerance;
        bool stamped;   // the time-stamped record follows
    };
    // Integrating A sin(2πft) divides the amplitude by 2πf: 2 / 314.16 is about 0.00637. The
    // tolerance for it is relative, 2 percent or about 0.00013, because the 1e-3 used for the
    // sine's own amplitude would be too coarse here.
    const double velocityPeak = 2.0 / (2 * std::numbers::pi * 50);   // the sine integrated once
    const Expect expects[] = {{"AC-3", 2.0, 1e-3, true},    {"DC-3", 1.25, 1e-6, true}, {"T-6", 1.25, 1e-6, true},
                              {"W-3", 2.0, 1e-3, false},    {"W-4", velocityPeak, velocityPeak * 0.02, false}};
    for (const Expect& e : expects) {
        const std::vector<Got>& got = recorder(QString::fromLatin1(e.recorder))->got;
        // Guards the indexing below: got[1] is read only for the stamped outputs, which need two
        // entries.
        ASSERT_GE(got.size(), e.stamped ? 2u : 1u) << e.recorder;
        EXPECT_EQ(got[0].member, DISPID_KUV_REFRESHDATA) << e.recorder;
        EXPECT_EQ(got[0].type, VT_KUV_FLOAT) << e.recorder;
        EXPECT_NEAR(got[0].value, e.value, e.tolerance) << e.recorder;
        if (!e.stamped) continue;
        EXPECT_EQ(got[1].member, DISPID_KUV_REFRESHDATAU) << e.recorder;
        EXPECT_EQ(got[1].record.type, std::uint32_t(RECORD_STAMPED_VALUE)) << e.recorder;
        // Compared exactly, since both deliveries carry the same float and not two separate
        // measurements.
        EXPECT_EQ(got[1].record.payload.f32, got[0].value) << e.recorder;
        EXPECT_NEAR(got[1].record.stamp, 20.0, 0.01) << e.recorder << ": the channel time";
        // The channel runs at 1000 samples a second, so a window of 0.1 s holds 1000 * 0.1 = 100
        // samples.
        EXPECT_EQ(got[1].record.second, 100u) << e.recorder << ": samples of the 0.1 s window";
    }
    // Stopped, the programs deliver nothing more.
    run();
    // Results from before the stop are dropped first, so an empty list speaks only of the time
    // after it. The following step of 1 s is ten windows long, enough for a program still running
    // to deliver.
    for (const char* r : {"AC-3", "DC-3"}) recorder(QString::fromLatin1(r))->got.clear();
    unit::UnitService::instance().advance(1);
    pump(20);
    EXPECT_TRUE(recorder(QStringLiteral("AC-3"))->got.empty());
    EXPECT_TRUE(recorder(QStringLiteral("DC-3"))->got.empty());
}

TEST_F(Meters, SettingsWhileRunningGoToTheProgramAndAMutedMeterShowsNothing) {
    project({{QStringLiteral("Kuv.VoltmetrAC.1"), QStringLiteral("AC"), {3}}});
    choose(QStringLiteral("AC"), QStringLiteral("Синус"));
    run();
    // The program is fetched after the start, and the null check comes before its parameters are
    // read.
    auto program = unit::UnitService::instance().program<unit::meters::AcVoltmeterProgram>(
        QString::fromLatin1(unit::kVoltmeterAC));
    ASSERT_TRUE(program);
    put(QStringLiteral("AC"), 4, QStringLiteral("Децибельный"));
    // Parameter 3 of the first record is the scale, 1 for decibels. The programs' clock has not
    // moved since the start, so the first result delivered is already on the new scale.
    EXPECT_EQ(program->recordParam(0, 3), 1);
    ASSERT_TRUE(measureUntil({QStringLiteral("AC-3")}));
    // RMS of the sine against the reference 1, in decibels.
    EXPECT_NEAR(recorder(QStringLiteral("AC-3"))->got[0].value, 20 * std::log10(std::sqrt(2.0)), 1e-2);
    // Switched off on contact 2 nothing is shown; the program goes on, so on again shows at once.
    auto onOff = [&](std::int32_t word) {
        std::vector<Variant> a = {Variant(std::int32_t(0)), Variant(std::int32_t(2)), Variant(QString()),
                                  Variant(word), Variant(std::int32_t(VT_KUV_FLOAT))};
        DispParams p{a.data(), unsigned(a.size())};
        Variant r;
        ASSERT_EQ(control(QStringLiteral("AC"))->Invoke(DISPID_KUV_REFRESHDATA, DISPATCH_METHOD, p, &r), S_OK);
    };
    onOff(floatBits(0.0f));
    // Emptied after switching off, so neither earlier results nor anything sent by the switching
    // itself is counted.
    recorder(QStringLiteral("AC-3"))->got.clear();
    // Five steps of 0.1 s give the program several windows in which an unmuted meter would have
    // shown results.
    for (int i = 0; i < 5; ++i) {
        unit::UnitService::instance().advance(0.1);
        pump(10);
    }
    EXPECT_TRUE(recorder(QStringLiteral("AC-3"))->got.empty());
    onOff(floatBits(1.0f));
    unit::UnitService::instance().advance(0.1);
    pump(10);
    // One further step brings one result, and one result is two deliveries: the float and the
    // stamped record.
    EXPECT_EQ(recorder(QStringLiteral("AC-3"))->got.size(), 2u);
}

} // namespace
