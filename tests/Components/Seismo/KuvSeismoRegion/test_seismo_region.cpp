// The seismic region through the test host: station events made from a known
// hypocentre (arrival = origin + WGS84 distance / velocity) are located; the
// rectangle with its bounds; grouping by operation code and the time window;
// the zero result of a small group after 100 ms; jobs one after another; a
// failed search sends nothing; closing while the worker runs.
#include <component_rig.h>
#include <test_threads.h>

#include <FindHypo.h>
#include <KuvStructure.h>
#include <RegionStructures.h>

#include <kuv/codepage.h>
#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kuv;
using namespace kuv::test;
namespace seismo = kuv::algorithm::dsp::seismo;
using seismo::Ssm_res_Region;
using seismo::Ssm_str_EventStation;

namespace {

const QString kProgId = QStringLiteral("Kuv.SeismoRegion.1");
enum : DISPID { ID_NAME = 1, ID_MINLAT = 2, ID_MINLON = 3, ID_MAXLAT = 4, ID_MAXLON = 5, ID_WINDOW = 6, ID_DEBUG = 7,
                ID_RESIDUAL = 21 };
constexpr double kDay = 86400.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kOrigin = 46000.25;   // UTC date of the synthetic origin

// Debug lines of every thread, and the results, in one log.
std::mutex g_logLock;
std::vector<std::string> g_log;

void captureDebug(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg) return;
    std::lock_guard lock(g_logLock);
    g_log.push_back(text.toStdString());
}

std::vector<std::string> logCopy() {
    std::lock_guard lock(g_logLock);
    return g_log;
}

int countLines(const std::string& head) {
    int n = 0;
    for (const auto& l : logCopy()) n += l.rfind(head, 0) == 0;
    return n;
}

// Copies the region results it receives and notes each in the log.
class ResultReader : public Probe {
public:
    std::vector<Ssm_res_Region> results;
    std::vector<double> stamps;
    std::int32_t RefreshDataU(std::int32_t w, std::int32_t pin, const QString& h, Address record) override {
        const ValueRecord* r = record.as<ValueRecord>();
        if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            const auto* s = static_cast<const KuvHeader*>(r->payload.pointer);
            EXPECT_EQ(s->type, seismo::kTypeResRegion);
            EXPECT_EQ(s->size, sizeof(Ssm_res_Region));
            EXPECT_EQ(ktIsStructureValidN(s, sizeof(Ssm_res_Region)), 0);
            Ssm_res_Region copy;
            std::memcpy(static_cast<void*>(&copy), s, sizeof copy);
            results.push_back(copy);
            stamps.push_back(r->stamp);
            std::lock_guard lock(g_logLock);
            g_log.push_back(copy.hypoLatitude == 0 ? "RESULT zero" : "RESULT located");
        }
        return Probe::RefreshDataU(w, pin, h, record);
    }
    std::vector<Ssm_res_Region> located() const {
        std::vector<Ssm_res_Region> out;
        for (const auto& r : results)
            if (r.hypoLatitude != 0 || r.hypoLongitude != 0) out.push_back(r);
        return out;
    }
};

struct Source {
    double lat, lon, alt;   // degrees, metres up
};

double km(double lat1, double lon1, double h1, double lat2, double lon2, double h2) {
    double a[3], b[3];
    EXPECT_TRUE(seismo::GeodeticToEcef(lat1, lon1, h1, a));
    EXPECT_TRUE(seismo::GeodeticToEcef(lat2, lon2, h2, b));
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
           1000.0;
}

// Structure times are whole seconds and nanoseconds: offsets from the origin exactly.
CKuvTime originTime() { return CKuvTime::FromDateUTC(kOrigin); }

// An event `after` seconds after the origin.
Ssm_str_EventStation event(const std::string& name, double lat, double lon, double after, std::uint32_t code = 1,
                           double alt = 150, float distance = -1, float velocity = 6.8f) {
    Ssm_str_EventStation e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    ktOpenStructure(&e.header, seismo::kTypeEventStation, sizeof e);
    std::strncpy(e.shortName, name.c_str(), sizeof e.shortName - 1);
    e.latitude = lat;
    e.longitude = lon;
    e.altitude = alt;
    e.operationCode = code;
    e.velocityP = velocity;
    e.distance = distance;
    e.peakMotionA = 0.5f;
    e.mainPeriodZ = 0.5f;
    e.magn_A = 2.0f;
    e.magn_B = 2.3f;
    e.header.time = originTime() + CKuvTimeSpan(after);
    ktCloseStructure(&e.header);
    return e;
}

// n stations around a source, each with its exact distance as its own estimate
// and the arrival that distance gives at 6.8 km/s.
std::vector<Ssm_str_EventStation> quake(const Source& s, int n, double ringKm, std::uint32_t code, const char* prefix) {
    std::vector<Ssm_str_EventStation> v;
    for (int i = 0; i < n; ++i) {
        const double az = 2 * kPi * (i + 0.3) / n;
        const double r = ringKm * (1.0 + 0.15 * (i % 3));
        const double lat = s.lat + r / 111.135 * std::cos(az);
        const double lon = s.lon + r / (111.135 * std::cos(s.lat * kPi / 180)) * std::sin(az);
        const double alt = 100.0 + 20.0 * i;
        const double d = km(lat, lon, alt, s.lat, s.lon, s.alt);
        v.push_back(event(prefix + std::to_string(i + 1), lat, lon, d / double(6.8f), code, alt,
                          float(d)));
    }
    return v;
}

class Region : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvSeismoRegion"));
        setSteppedSteadyTime(true);
        {
            std::lock_guard lock(g_logLock);
            g_log.clear();
        }
        m_previousHandler = qInstallMessageHandler(captureDebug);
        c = &host.create(kProgId, true);
        processPending();
        TestHost::Component* rc = nullptr;
        reader = &host.createLocal<ResultReader>(QStringLiteral("Kuv.TestRegionReader.1"), true, 0, &rc);
        host.link(*c, 3, *rc, 8);
    }
    void TearDown() override {
        qInstallMessageHandler(m_previousHandler);
        setSteppedSteadyTime(false);
    }
    void send(const Ssm_str_EventStation& e) {
        ValueRecord r;
        r.type = RECORD_POINTER;
        r.payload.pointer = &e;
        host.sendRecord(*c, 1, &r);
    }
    void send(const std::vector<Ssm_str_EventStation>& list) {
        for (const auto& e : list) send(e);
    }
    static void tick(std::uint64_t ms = 100) {
        advanceSteadyTime(ms);
        processPending();
    }
    // Timer ticks until the worker's messages gave `n` results and `lines`
    // lines beginning with `head` (bounded in real time: the searches run on their thread).
    bool waitFor(std::size_t n, const std::string& head = {}, int lines = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            tick();
            processPending(5);
            if (reader->results.size() >= n && (head.empty() || countLines(head) >= lines)) return true;
            std::this_thread::yield();
        }
        return false;
    }
    void debugOn() { host.put(*c, ID_DEBUG, Variant(true)); }

    TestHost host;
    TestHost::Component* c = nullptr;
    ResultReader* reader = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

TEST_F(Region, RegistersWithItsContactsAndProperties) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Регион Тремикс"));
    TestHost::Component& design = host.create(kProgId, false);
    processPending();
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 3u);
    EXPECT_EQ(pins.at(1).name, QStringLiteral("Данные"));
    EXPECT_EQ(pins.at(2).name, QStringLiteral("Перезапуск"));
    EXPECT_EQ(pins.at(3).description, QStringLiteral("Выходные данные AddManagerContact();с рассчитанным гипоцентром"));
    EXPECT_EQ(host.get(*c, ID_NAME).toString(), QStringLiteral("Region MSK"));
    EXPECT_EQ(host.get(*c, ID_MAXLAT).toDouble(), 60.0);
    EXPECT_EQ(host.get(*c, ID_WINDOW).toFloat(), 300.0f);

    // The window is rounded down and kept within 10..500; a negative or NaN value converts safely.
    const struct {
        float in, out;
    } windows[] = {{299.9f, 299}, {-5, 10}, {1e30f, 500}, {NAN, 300}, {10.5f, 10}};
    for (const auto& w : windows) {
        host.put(*c, ID_WINDOW, Variant(w.in));
        EXPECT_EQ(host.get(*c, ID_WINDOW).toFloat(), w.out) << w.in;
    }
    // A name of 32 bytes does not fit its field: refused, the old one stays.
    host.put(*c, ID_NAME, Variant(QStringLiteral("Кавказ")));
    host.put(*c, ID_NAME, Variant(QString(32, QLatin1Char('x'))));
    EXPECT_EQ(host.get(*c, ID_NAME).toString(), QStringLiteral("Кавказ"));

    // While running the getters read the running configuration; the reset pin takes the new values.
    host.put(*c, ID_WINDOW, Variant(300.0f));
    host.start();
    host.put(*c, ID_WINDOW, Variant(120.0f));
    host.put(*c, ID_MAXLAT, Variant(61.5));
    EXPECT_EQ(host.get(*c, ID_WINDOW).toFloat(), 300.0f);
    EXPECT_EQ(host.get(*c, ID_MAXLAT).toDouble(), 60.0);
    host.sendLong(*c, 2, 1);
    EXPECT_EQ(host.get(*c, ID_WINDOW).toFloat(), 120.0f);
    EXPECT_EQ(host.get(*c, ID_MAXLAT).toDouble(), 61.5);
    host.stop();
}

// Five stations of one earthquake, one event after the other: the first two
// make a small group (a zero result), then groups of 3, 4 and 5 stations are
// located one job after the other; the last is within the grid step.
TEST_F(Region, LocatesAKnownHypocentreJobAfterJob) {
    debugOn();
    host.put(*c, ID_NAME, Variant(QStringLiteral("Подмосковье")));
    host.start();
    const Source s{55.537, 37.462, -12300};
    send(quake(s, 5, 50, 1, "ST"));
    ASSERT_TRUE(waitFor(4, "Tremix: Region: no hypocentre", 0));
    for (int i = 0; i < 20; ++i) tick();
    ASSERT_EQ(reader->results.size(), 4u);
    EXPECT_EQ(reader->located().size(), 3u);
    EXPECT_EQ(countLines("Tremix: Region: job of 3 stations: ST1 ST2 ST3"), 1);
    EXPECT_EQ(countLines("Tremix: Region: job of 4 stations: ST1 ST2 ST3 ST4"), 1);
    EXPECT_EQ(countLines("Tremix: Region: job of 5 stations: ST1 ST2 ST3 ST4 ST5"), 1);
    EXPECT_EQ(countLines("Tremix: Region: obtained data from station ST"), 5);

    // One search at a time: every start is followed by its result before the next.
    std::vector<std::string> order;
    for (const auto& l : logCopy())
        if (l.rfind("Tremix: Region AfxBeginThread", 0) == 0) order.push_back("begin");
        else if (l == "RESULT located") order.push_back("located");
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "located", "begin", "located", "begin", "located"}));

    const Ssm_res_Region& r = reader->results.back();
    EXPECT_NEAR(r.hypoLatitude, s.lat, 0.1);
    EXPECT_NEAR(r.hypoLongitude, s.lon, 0.1);
    EXPECT_GE(r.hypoDepth, 1.0);   // positive down
    EXPECT_LE(r.hypoDepth, 50.0);
    double t = 0;
    ASSERT_EQ(ktGetStructureTimeUTC(&r.header, &t), 0);
    EXPECT_NEAR((t - kOrigin) * kDay, 0.0, 0.5);
    EXPECT_STREQ(r.regionShortName, toAnsi(QStringLiteral("Подмосковье")).constData());
    EXPECT_GT(r.magnitude, 0.0f);
    EXPECT_LE(r.magnitude, 9.0f);
    double local = 0;
    ktGetStructureTimeLocal(&r.header, &local);
    EXPECT_EQ(reader->stamps.back(), local);
    host.stop();
}

// Bounds belong to the rectangle; outside, NaN, another type or size, a broken
// CRC and events in design are not taken.
TEST_F(Region, RectangleWithItsBoundsAndRefusedRecords) {
    debugOn();
    host.put(*c, ID_MINLAT, Variant(50.0));
    host.put(*c, ID_MAXLAT, Variant(60.0));
    host.put(*c, ID_MINLON, Variant(32.0));
    host.put(*c, ID_MAXLON, Variant(42.0));
    host.start();
    const struct {
        const char* name;
        double lat, lon;
        bool inside;
    } cases[] = {
        {"maxLat", 60.0, 37.0, true},          {"minLat", 50.0, 37.0, true},      {"maxLon", 55.0, 42.0, true},
        {"minLon", 55.0, 32.0, true},          {"corner", 60.0, 42.0, true},      {"corner2", 50.0, 32.0, true},
        {"north", 60.000001, 37.0, false},     {"south", 49.999999, 37.0, false}, {"east", 55.0, 42.000001, false},
        {"west", 55.0, 31.999999, false},      {"nanLat", NAN, 37.0, false},      {"nanLon", 55.0, NAN, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        send(event(k.name, k.lat, k.lon, double(i) * 400, std::uint32_t(100 + i)));
        EXPECT_EQ(countLines(std::string("Tremix: Region: obtained data from station ") + k.name), k.inside ? 1 : 0)
            << k.name;
    }
    const int taken = countLines("Tremix: Region: obtained data from station ");
    {
        auto e = event("wrongType", 55, 37, 0);
        e.header.type = 0x1002E;
        ktCloseStructure(&e.header);
        send(e);
    }
    {
        auto e = event("badCrc", 55, 37, 0);
        e.latitude = 55.5;   // changed after closing
        send(e);
    }
    {
        // A record that claims more bytes than a station event: not read beyond its 224.
        auto e = event("tooLong", 55, 37, 0);
        e.header.size = 0x7FFFFFF8u;
        send(e);
    }
    {
        ValueRecord text;
        text.type = RECORD_TEXT;
        const QString s = QStringLiteral("text");
        text.payload.pointer = &s;
        host.sendRecord(*c, 1, &text);
        ValueRecord null;
        null.type = RECORD_POINTER;
        host.sendRecord(*c, 1, &null);
    }
    EXPECT_EQ(countLines("Tremix: Region: obtained data from station "), taken);
    host.stop();
    send(event("design", 55, 37, 0));
    EXPECT_EQ(countLines("Tremix: Region: obtained data from station "), taken);
    // The debug lines of a taken event.
    const auto log = logCopy();
    const auto at = std::find(log.begin(), log.end(), "Tremix: Region: obtained data from station maxLat");
    ASSERT_NE(at, log.end());
    ASSERT_GE(log.end() - at, 6);
    EXPECT_EQ(at[1], "Tremix: Region: station latitude  = 60.000000");
    EXPECT_EQ(at[2], "Tremix: Region: station longitude = 37.000000");
    EXPECT_EQ(at[3], "Tremix: Region: station altitude  = 150.000000");
    EXPECT_EQ(at[4], "Tremix: Region: station distance  = -1.000000");
    EXPECT_EQ(at[5].rfind("Tremix: Region: station Tp = ", 0), 0u);
}

// The nearest event of each station within the window joins (299 s does, 300 s
// does not); operation codes are never mixed; run start and reset forget events.
TEST_F(Region, GroupsByOperationCodeAndWindow) {
    debugOn();
    host.put(*c, ID_WINDOW, Variant(300.0f));
    host.start();
    const auto jobs = [] { return countLines("Tremix: Region: job of "); };
    struct Case {
        const char* what;
        double firstAgo;   // S1's event before the new one, s
        std::uint32_t codeS2, codeS3;
        bool job;
    };
    const Case cases[] = {
        {"299 s joins", 299.0, 1, 1, true},
        {"299.9 s counts as 299", 299.9, 1, 1, true},
        {"300 s does not", 300.0, 1, 1, false},
        {"another code for S3", 10.0, 1, 2, false},
        {"another code for S2", 10.0, 7, 1, false},
    };
    // Stations far apart at a slow P velocity: one source can give arrivals 299 s
    // apart, so the window alone decides.
    const auto far = [](const char* name, int at, double after, std::uint32_t code = 1) {
        static const double pos[3][2] = {{50.5, 32.5}, {59.5, 41.0}, {50.5, 41.5}};
        return event(name, pos[at][0], pos[at][1], after, code, 150, -1, 2.0f);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        host.sendLong(*c, 2, 1);   // forget the events of the case before
        const int before = jobs();
        send(far("S1", 0, -k.firstAgo));
        send(far("S2", 1, -2, k.codeS2));
        send(far("S2", 1, -1, k.codeS2));
        send(far("S3", 2, 0, k.codeS3));
        EXPECT_EQ(jobs() - before, k.job ? 1 : 0);
        if (k.job) {
            const auto log = logCopy();
            EXPECT_EQ(log.back(), "Tremix: Region: job of 3 stations: S1 S2 S3");
        }
    }
    // Reset and run start forget what came before.
    for (const bool restart : {false, true}) {
        host.sendLong(*c, 2, 1);
        const int before = jobs();
        send(event("A1", 55, 37, 0));
        send(event("A2", 55.2, 37.1, 0));
        if (restart) {
            host.stop();
            host.start();
        } else {
            host.sendLong(*c, 2, 1);
        }
        send(event("A3", 55.1, 37.3, 0));
        EXPECT_EQ(jobs(), before) << restart;
        host.sendLong(*c, 2, 0);   // zero on the reset pin does nothing
        send(event("A1", 55, 37, 0));
        send(event("A2", 55.2, 37.1, 0));
        EXPECT_EQ(jobs(), before + 1) << restart;
        host.sendLong(*c, 2, 1);
    }
    // An event 301 s after S1 forgets it: a late event between them no longer finds it.
    send(far("L1", 0, 0));
    send(far("L2", 1, 301));
    const int before = jobs();
    send(far("L3", 2, 150));
    EXPECT_EQ(jobs(), before);
    host.stop();
}

// Two stations: nothing before 100 ms, then one result with zero hypocentre
// and magnitude whose time stays as it was; the timer fires once.
TEST_F(Region, SmallGroupGivesAZeroResultAfter100ms) {
    host.start();
    send(event("S1", 55, 37, 0));
    send(event("S2", 55.2, 37.1, 3));
    tick(99);
    EXPECT_TRUE(reader->results.empty());
    tick(1);
    ASSERT_EQ(reader->results.size(), 1u);
    const Ssm_res_Region& r = reader->results.front();
    EXPECT_EQ(r.hypoLatitude, 0.0);
    EXPECT_EQ(r.hypoLongitude, 0.0);
    EXPECT_EQ(r.hypoDepth, 0.0);
    EXPECT_EQ(r.magnitude, 0.0f);
    EXPECT_STREQ(r.regionShortName, "Region MSK");
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(reader->results.size(), 1u);
    // One station alone also gives one.
    send(event("S9", 55.3, 37.2, 1, 2));
    tick();
    EXPECT_EQ(reader->results.size(), 2u);
    host.stop();
}

// A worker runs while two further groups come: they wait and are handled one
// after the other, in their order; a search that finds nothing sends nothing
// (not the last result again).
TEST_F(Region, QueuedJobsAndAFailedSearch) {
    debugOn();
    host.start();
    const Source a{55.5, 37.4, -10000}, b{52.0, 35.0, -20000}, cc{58.0, 40.0, -8000};
    send(quake(a, 3, 40, 1, "A"));
    tick();
    ASSERT_EQ(countLines("Tremix: Region AfxBeginThread"), 1);
    // Until the worker's message is handled the job is running: these two wait.
    auto failing = quake(b, 3, 40, 2, "F");
    for (auto& e : failing) {
        e.velocityP = 0;   // no travel time: the finder gives -9
        ktCloseStructure(&e.header);
    }
    send(failing);
    send(quake(b, 3, 40, 3, "B"));
    send(quake(cc, 3, 40, 4, "C"));
    ASSERT_TRUE(waitFor(0, "Tremix: Region AfxBeginThread", 4));
    ASSERT_TRUE(waitFor(0, "RESULT located", 3));
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(countLines("Tremix: Region: no hypocentre for 3 stations (-9)"), 1);
    const auto located = reader->located();
    ASSERT_EQ(located.size(), 3u);
    EXPECT_NEAR(located[0].hypoLatitude, a.lat, 0.1);
    EXPECT_NEAR(located[1].hypoLatitude, b.lat, 0.1);
    EXPECT_NEAR(located[1].hypoLongitude, b.lon, 0.1);
    EXPECT_NEAR(located[2].hypoLatitude, cc.lat, 0.1);
    std::vector<std::string> order;
    for (const auto& l : logCopy())
        if (l.rfind("Tremix: Region AfxBeginThread", 0) == 0) order.push_back("begin");
        else if (l == "RESULT located" || l.rfind("Tremix: Region: no hypocentre", 0) == 0) order.push_back("end");
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "end", "begin", "end", "begin", "end", "begin", "end"}));
    host.stop();
}

// A long search (twelve stations, estimates of 1000 km, one arrival 30 s off):
// closing the region stops and joins its worker; nothing comes after.
TEST_F(Region, ClosingWhileTheWorkerRuns) {
    const int threadsBefore = threadCount();
    debugOn();
    host.start();
    auto list = quake({55.5, 37.4, -10000}, 12, 150, 1, "W");
    for (auto& e : list) {
        e.distance = 1000;
        ktCloseStructure(&e.header);
    }
    send(list);   // jobs of 3 to 12 stations queued
    tick();
    ASSERT_EQ(countLines("Tremix: Region AfxBeginThread"), 1);
    const std::size_t sent = reader->results.size();
    host.destroy(*c);
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(reader->results.size(), sent);
    EXPECT_EQ(countLines("Tremix: Region AfxBeginThread"), 1);
    EXPECT_EQ(threadCount(), threadsBefore);
}

// Reference numbers of make_right_numbers.py (numpy/scipy, WGS84 straight lines).
#include "../../Shared/Hypocentre/right_numbers_vectors.h"
#include <pane_lines.h>

namespace {
namespace rn = right_numbers;

class RightNumbers : public Region {
protected:
    // The example's stations, the arrivals of its earthquake `origin` seconds
    // after the synthetic origin, each with its hypocentral distance as estimate.
    static std::vector<Ssm_str_EventStation> example(double origin) {
        std::vector<Ssm_str_EventStation> v;
        for (int i = 0; i < rn::kStations; ++i)
            v.push_back(event("EX" + std::to_string(i + 1), rn::kStationLat[i], rn::kStationLon[i],
                              origin + rn::kP[i], 1, rn::kStationAlt[i], float(rn::kP[i] * double(6.8f))));
        return v;
    }
    // Located results after the n-th search start, in order.
    static std::vector<std::string> ends() {
        std::vector<std::string> out;
        for (const auto& l : logCopy())
            if (l.rfind("Tremix: Region AfxBeginThread", 0) == 0) out.push_back("begin");
            else if (l == "RESULT located") out.push_back("located");
            else if (l.rfind("Tremix: Region: solution of ", 0) == 0) out.push_back("refused");
        return out;
    }
};

} // namespace

// Two earthquakes of one source 120 s apart, within the 300 s window: the
// events of the second never join the first's (the stations are 60..130 km
// apart: one source gives arrivals at most ~20 s apart). Every published
// location is the source (within the grid step; depth 1..50 km), two per
// earthquake (groups of 3 and 4).
TEST_F(RightNumbers, TwoEarthquakesOfTheWindowAreNotGrouped) {
    debugOn();
    host.put(*c, ID_WINDOW, Variant(300.0f));
    host.start();
    send(example(0));
    ASSERT_TRUE(waitFor(0, "RESULT located", 2));
    send(example(120));
    ASSERT_TRUE(waitFor(0, "RESULT located", 4));
    for (int i = 0; i < 20; ++i) tick();
    const auto located = reader->located();
    ASSERT_EQ(located.size(), 4u);
    for (const auto& r : located) {
        EXPECT_NEAR(r.hypoLatitude, rn::kQuakeLat, 0.1);
        EXPECT_NEAR(r.hypoLongitude, rn::kQuakeLon, 0.1);
        EXPECT_GE(r.hypoDepth, 1.0);
        EXPECT_LE(r.hypoDepth, 50.0);
    }
    EXPECT_EQ(countLines("Tremix: Region: job of 4 stations: EX1 EX2 EX3 EX4"), 2);
    host.stop();
}

// Eight stations whose arrivals no hypocentre explains to within 40.8 km (the
// script's least squares over all stations and without each one), each two of
// them within the travel time between the stations: the group forms, but its
// solution is above ResidualThreshold (20 km) and is not published; the message
// pane says so once.
TEST_F(RightNumbers, ASolutionAboveTheResidualThresholdIsNotPublished) {
    ASSERT_GT(rn::kEightBestResidual, 20.0);
    ASSERT_LT(rn::kEightLargestExcess, 2.0);
    PaneLines pane;
    debugOn();
    host.start();
    for (int i = 0; i < 8; ++i)
        send(event("R" + std::to_string(i + 1), rn::kEightLat[i], rn::kEightLon[i], 10 + rn::kEightP[i], 1, 150, -1,
                   float(rn::kEightVelocity)));
    ASSERT_EQ(countLines("Tremix: Region: job of 8 stations:"), 1);
    ASSERT_TRUE(waitFor(0, "Tremix: Region AfxBeginThread", 6));
    // The last search (eight stations) ends without a result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline && countLines("Tremix: Region: solution of 8 stations") == 0) tick();
    for (int i = 0; i < 10; ++i) tick();
    const auto order = ends();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "refused");
    EXPECT_EQ(countLines("Tremix: Region: solution of 8 stations not sent"), 1);
    EXPECT_EQ(pane.matching(QStringLiteral("больше порога 20.0 км")).size(), 1);
    host.stop();
}

// The station's name is held in the 8-bit code page; its debug lines show it as written.
TEST_F(RightNumbers, DebugLinesNameTheStationAsWritten) {
    debugOn();
    host.start();
    const QString names[3] = {QStringLiteral("Ст-Север"), QStringLiteral("Ст-Восток"), QStringLiteral("Ст-Юг")};
    for (int i = 0; i < 3; ++i) {
        auto e = event("", rn::kStationLat[i], rn::kStationLon[i], rn::kP[i], 1, rn::kStationAlt[i]);
        const QByteArray ansi = toAnsi(names[i]);
        std::memcpy(e.shortName, ansi.constData(), std::size_t(ansi.size()));
        ktCloseStructure(&e.header);
        send(e);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(countLines("Tremix: Region: obtained data from station " + names[i].toStdString()), 1)
            << names[i].toStdString();
    EXPECT_EQ(countLines("Tremix: Region: job of 3 stations: Ст-Восток Ст-Север Ст-Юг"), 1);
    host.stop();
}
