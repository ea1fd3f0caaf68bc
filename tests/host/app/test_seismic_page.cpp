// The example examples/seismic.kvx: the whole seismic chain on simulated channels.
// Five stations of one three-component sensor each (four 65..72 km from the
// epicentre, one near it so that the depth is resolved): three channel buttons pick
// the sensor's X, Y, Z channels of the data server for its seismic detector, the
// detector's results go to its station, the stations' events to the region,
// which locates the earthquake; a structure parser shows the region's result on
// four indicators and the origin time. examples/seismic-flux.json gives the data server the fifteen
// channels: a quiet background and, every two minutes from the first minute, the
// P and S waves of one earthquake of known hypocentre, arriving at each sensor
// after origin + WGS84 distance / velocity (P along the ray on the three axes,
// then S on the three axes).
// The test puts that file where kuvview reads it, opens the example, runs it on
// the stepped server and steady clocks, checks the located event (epicentre,
// depth within 5 km, origin within 1 s, each station's S - P within 0.3 s of the
// simulation's, from make_right_numbers.py) and writes
// the page as seismic-page.png into the build folder. With
// KUV_WRITE_EXAMPLES=<folder> the example and its channels are written there.
#include "app_fixture.h"
// S - P of the example's earthquake at its stations (numpy, make_right_numbers.py).
#include "../../Components/Shared/Hypocentre/right_numbers_vectors.h"

#include <test_host.h>

#include <FindHypo.h>
#include <Flux.h>
#include <KuvTime.h>

#include <kuv/control.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

using namespace kuv;
using namespace kuv::test;
using kuv::flux::FluxClock;
using kuv::flux::FluxConfig;
using kuv::flux::FluxServer;
namespace hypo = kuv::algorithm::dsp::seismo;

namespace {

const char* const kModules[] = {"KuvChannelList",     "KuvSeismoDetector", "KuvSeismoStation",     "KuvSeismoRegion",
                                "KuvStructureParser", "KuvStdLabelText",   "KuvTable",             "KuvLabelText",
                                "KuvConverterDATEtoStr"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/seismic.kvx"); }
QString channelsPath() { return QStringLiteral(KUV_EXAMPLES_DIR "/seismic-flux.json"); }

// The earthquake: epicentre, depth, first origin (server seconds) and repetition.
constexpr double kLat = 55.62, kLon = 37.81, kAlt = -14000.0;
constexpr double kFirstOrigin = 60.0, kPeriod = 120.0;
constexpr double kVelocity = 6.8, kRatio = 1.74;

struct StationSpec {
    const char* name;
    const char* tag;
    double lat, lon, alt;
};
constexpr int kStationCount = 5;
const StationSpec kStations[kStationCount] = {{"Ст-Север", "С1", 56.18, 37.62, 180},
                                              {"Ст-Восток", "С2", 55.71, 38.86, 140},
                                              {"Ст-Юг", "С3", 55.05, 37.95, 210},
                                              {"Ст-Запад", "С4", 55.48, 36.72, 230},
                                              {"Ст-Центр", "С5", 55.66, 37.84, 160}};
const char* const kAxes[3] = {"X", "Y", "Z"};

double distanceKm(const StationSpec& s) {
    double a[3], b[3];
    hypo::GeodeticToEcef(s.lat, s.lon, s.alt, a);
    hypo::GeodeticToEcef(kLat, kLon, kAlt, b);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
           1000.0;
}
QString channelName(int station, int axis) {
    return QString::fromUtf8(kStations[station].tag) + QLatin1Char(' ') + QLatin1String(kAxes[axis]);
}

QJsonObject sine(double f, double a, double phase) {
    return {{"kind", "sine"}, {"frequency", f}, {"amplitude", a}, {"phase", phase}};
}
QJsonObject burst(double f, double a, double delay, double duration, double phase = 0) {
    return {{"kind", "burst"}, {"frequency", f},     {"amplitude", a},
            {"delay", delay},  {"duration", duration}, {"period", kPeriod}, {"phase", phase}};
}

// The P wave's motion at a station: along the straight ray from the source, as
// east (X), north (Y) and up (Z) shares.
void rayShares(const StationSpec& s, double out[3]) {
    double a[3], b[3];
    hypo::GeodeticToEcef(s.lat, s.lon, s.alt, a);
    hypo::GeodeticToEcef(kLat, kLon, kAlt, b);
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double phi = s.lat * M_PI / 180, lam = s.lon * M_PI / 180;
    const double e = -std::sin(lam) * d[0] + std::cos(lam) * d[1];
    const double n = -std::sin(phi) * std::cos(lam) * d[0] - std::sin(phi) * std::sin(lam) * d[1] + std::cos(phi) * d[2];
    const double u = std::cos(phi) * std::cos(lam) * d[0] + std::cos(phi) * std::sin(lam) * d[1] + std::sin(phi) * d[2];
    const double len = std::sqrt(e * e + n * n + u * u);
    out[0] = e / len;
    out[1] = n / len;
    out[2] = u / len;
}

// The data server's channels: per station X, Y, Z at 100 Hz in m/s². Every wave
// starts from rest (no step: a step would be a click): the P burst on the three
// axes along the ray, the S bursts out of step by a quarter period on Y.
QByteArray channelsJson() {
    QJsonArray channels;
    std::int32_t id = 0x501;
    for (int s = 0; s < kStationCount; ++s) {
        const double d = distanceKm(kStations[s]);
        const double p = kFirstOrigin + d / kVelocity, sWave = kFirstOrigin + d * kRatio / kVelocity;
        double ray[3];
        rayShares(kStations[s], ray);
        for (int axis = 0; axis < 3; ++axis) {
            QJsonArray source{sine(3.1, 0.001, 57.3 * axis), sine(7.3, 0.001, 114.6 * axis),
                              sine(13.7, 0.001, 171.9 * axis)};
            source.append(burst(5, 0.06 * ray[axis], p, 9));
            source.append(axis == 0   ? burst(2, 0.2, sWave, 12)
                          : axis == 1 ? burst(2, 0.15, sWave + 0.125, 12)
                                      : burst(3, 0.1, sWave, 12));
            channels.append(QJsonObject{{"name", channelName(s, axis)},
                                        {"unit", QStringLiteral("м/с^2")},
                                        {"frequency", 100},
                                        {"id", id++},
                                        {"maxLevel", 100},
                                        {"minLevel", -100},
                                        {"group", QString::fromUtf8(kStations[s].name)},
                                        {"source", source}});
        }
    }
    return QJsonDocument(QJsonObject{{"bufferLength", 60000}, {"channels", channels}}).toJson();
}

const QRect kTitle(20, 8, 720, 32), kHow(20, 44, 720, 54);
const QRect kShown[4] = {{20, 130, 130, 44}, {160, 130, 130, 44}, {300, 130, 130, 44}, {440, 130, 130, 44}};
const char* const kShownNames[4] = {"Широта, °", "Долгота, °", "Глубина, км", "Магнитуда"};
const QRect kOrigin(580, 130, 140, 44);
QRect above(const QRect& r) { return {r.left(), r.top() - 22, r.width(), 20}; }

// The region's debug lines: each station's first distance estimate (km), by name.
std::mutex g_linesLock;
QStringList g_lines;
void keepDebug(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg) return;
    std::lock_guard lock(g_linesLock);
    g_lines << text;
}
std::map<QString, double> firstDistances() {
    std::lock_guard lock(g_linesLock);
    std::map<QString, double> out;
    const QString from = QStringLiteral("Tremix: Region: obtained data from station ");
    const QString distance = QStringLiteral("Tremix: Region: station distance  = ");
    QString station;
    for (const QString& l : g_lines) {
        if (l.startsWith(from)) station = l.mid(from.size());
        else if (l.startsWith(distance) && !station.isEmpty() && !out.count(station))
            out[station] = l.mid(distance.size()).toDouble();
    }
    return out;
}
// Seconds of the day of a text ending in hh:mm:ss.ss; -1 when it has none.
double secondsOfDay(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(' ')).last().split(QLatin1Char(':'));
    if (parts.size() != 3) return -1;
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

class SeismicPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
    void TearDown() override {
        server().setClock(FluxClock::RealTime);
        AppTest::TearDown();
    }
    static FluxServer& server() { return FluxServer::instance(); }

    // The example's channels where kuvview reads them, on the stepped server clock.
    void useExampleChannels() {
        const QString target = FluxConfig::defaultFilePath();
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(channelsPath(), target));
        ASSERT_TRUE(server().reloadConfig());
        ASSERT_EQ(server().channelCount(), 3 * kStationCount);
        server().setClock(FluxClock::Stepped);
        server().setServerTime(10.0);
    }

    void build(const QString& folder) {
        ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("seismic-flux.json")), channelsJson()));
        CChildFrame* page = frame->NewPage(QStringLiteral("Сейсмическая сеть"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 740, 190};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title =
            label("Заголовок", kTitle, "Тремикс: датчики, станции и регион на каналах сервера данных", 13);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Как устроено", kHow,
              "Каналы сервера данных: examples/seismic-flux.json как ~/.config/kuvview/flux.json (землетрясение "
              "каждые две минуты). Детекторы находят вступления P и S, станции передают события региону, "
              "парсер показывает найденный гипоцентр (пуск F5).",
              9);
        std::int32_t stations[kStationCount];
        for (int s = 0; s < kStationCount; ++s) {
            const int y = 20 + 200 * s;
            const std::int32_t detector = block("Kuv.SeismoDetector.1",
                                                QStringLiteral("Датчик %1").arg(s + 1).toUtf8().constData(),
                                                {200, y});
            set(detector, QStringLiteral("Sens_ID"), Variant(std::int32_t(1)));
            set(detector, QStringLiteral("Dtct_PreHistory"), Variant(10.0f));
            set(detector, QStringLiteral("Dtct_STA_TimeSTA"), Variant(1.0f));
            set(detector, QStringLiteral("Dtct_STA_TimeLTA"), Variant(20.0f));
            set(detector, QStringLiteral("Dtct_STA_MinDurationEvent"), Variant(10.0f));
            set(detector, QStringLiteral("Algr_Polar_TimeAver_MaxAxis"), Variant(1.0f));
            for (int axis = 0; axis < 3; ++axis) {
                const std::int32_t pick =
                    block("KUV.KuvChanList.1",
                          QStringLiteral("Канал %1 %2").arg(s + 1).arg(QLatin1String(kAxes[axis])).toUtf8().constData(),
                          {20, y + 60 * axis});
                set(pick, QStringLiteral("Channel"), Variant(channelName(s, axis)));
                link(pick, 1, detector, 1 + axis);
            }
            stations[s] = block("Kuv.SeismoStation.1", kStations[s].name, {400, y + 20});
            set(stations[s], QStringLiteral("StationID"), Variant(std::int32_t(s + 1)));
            set(stations[s], QStringLiteral("StationName"), Variant(QString::fromUtf8(kStations[s].name)));
            set(stations[s], QStringLiteral("StationLatitude"), Variant(kStations[s].lat));
            set(stations[s], QStringLiteral("StationLongitude"), Variant(kStations[s].lon));
            set(stations[s], QStringLiteral("StationAltitude"), Variant(kStations[s].alt));
            link(detector, 9, stations[s], 1);
            link(detector, 10, stations[s], 1);
        }
        const std::int32_t region = block("Kuv.SeismoRegion.1", "Регион", {580, 320});
        set(region, QStringLiteral("ShortName"), Variant(QStringLiteral("Подмосковье")));
        // Below the earthquakes' repetition: the stations' events of one belong together.
        set(region, QStringLiteral("EventTimeWindow"), Variant(60.0f));
        for (int s = 0; s < kStationCount; ++s) link(stations[s], 5, region, 1);
        const std::int32_t parser = block("Kuv.StructureParser.1", "Гипоцентр", {740, 320});
        set(parser, QStringLiteral("FileName"), Variant(QStringLiteral("seismoregion\\Ssm_res_Region.schema")));
        link(region, 3, parser, 1);
        for (int i = 0; i < 4; ++i) {
            const std::int32_t v = shown("Kuv.TableCtrl.1", kShownNames[i], {920, 200 + 90 * i}, kShown[i]);
            set(v, QStringLiteral("Digits"), Variant(i < 2 ? QStringLiteral("0.01") : QStringLiteral("0.1")));
            link(parser, 4 + i, v, i < 3 ? 3 : 1);   // doubles on contact 3, the float magnitude on 1
            label(QStringLiteral("Подпись %1").arg(i + 1).toUtf8().constData(), above(kShown[i]), kShownNames[i], 10);
        }
        // The origin time: the result's time stamp as local time of day.
        const std::int32_t toText = block("Kuv.ConverterDATEtoStr.1", "Время начала", {920, 560});
        set(toText, QStringLiteral("Precision"), Variant(0.01f));
        set(toText, QStringLiteral("NeedData"), Variant(false));
        link(parser, 2, toText, 1);
        const std::int32_t origin = shown("Kuv.LabelText.1", "Время в очаге", {1100, 560}, kOrigin);
        set(origin, QStringLiteral("TextSize"), Variant(std::int16_t(14)));
        set(origin, QStringLiteral("String"), Variant(QStringLiteral(" ")));   // nothing until an earthquake is located
        link(toText, 2, origin, 1);
        label("Подпись 5", above(kOrigin), "Время в очаге", 10);
    }
};

} // namespace

TEST_F(SeismicPage, Write) {
    const QString out = qEnvironmentVariable("KUV_WRITE_EXAMPLES");
    if (out.isEmpty()) GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
    // The components find their channels in the list the host pushes.
    ASSERT_TRUE(writeFile(FluxConfig::defaultFilePath(), channelsJson()));
    ASSERT_TRUE(server().reloadConfig());
    makeFrame();
    ASSERT_TRUE(writeExample("seismic.kvx", [&] { build(out); }));
}

TEST_F(SeismicPage, AnEarthquakeOnTheChannelsIsDetectedAndLocated) {
    useExampleChannels();
    setSteppedSteadyTime(true);
    makeFrame();
    openCleanly(examplePath());
    // The region's debug lines carry each station's distance estimate.
    set(recordOf(QStringLiteral("Регион")), QStringLiteral("bNeedOutputDebug"), Variant(true));
    {
        std::lock_guard lock(g_linesLock);
        g_lines.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(keepDebug);
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    // A second of server time, then a second of steady time in 100 ms steps for
    // the timers, the readers' hand-over, the event stages and the region's worker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    // Until every station has reported the first earthquake and a hypocentre is shown.
    while ((shownValue("Широта, °") == 0.0f || firstDistances().size() < std::size_t(kStationCount)) &&
           server().serverTime() < kFirstOrigin + 100 && std::chrono::steady_clock::now() < deadline) {
        server().advance(1.0);
        for (int i = 0; i < 10; ++i) {
            advanceSteadyTime(100);
            pump(2);
        }
    }
    for (int i = 0; i < 30; ++i) {
        advanceSteadyTime(100);
        pump(5);
    }
    qInstallMessageHandler(previous);
    EXPECT_NEAR(shownValue("Широта, °"), kLat, 0.2);
    EXPECT_NEAR(shownValue("Долгота, °"), kLon, 0.2);
    EXPECT_NEAR(shownValue("Глубина, км"), -right_numbers::kQuakeAlt / 1000.0, 5.0);
    EXPECT_GT(shownValue("Магнитуда"), 0.0f);
    // The origin within 1 s of the simulation's (its time of day as the page shows it).
    const double originDate = 25569.0 + (server().startTime() + kFirstOrigin) / 86400.0;
    const double want = secondsOfDay(CKuvTime(originDate).ConvertToString(0.01));
    const QString shownOrigin = shownProperty("Время в очаге", 5).toString();
    const double got = secondsOfDay(shownOrigin);
    EXPECT_GE(got, 0.0) << shownOrigin.toStdString();
    EXPECT_NEAR(std::remainder(got - want, 86400.0), 0.0, 1.0) << shownOrigin.toStdString();
    // Each station's S - P (its distance estimate over the velocities) within 0.3 s of the simulation's.
    const auto distances = firstDistances();
    const double sMinusP[kStationCount] = {right_numbers::kSMinusP[0], right_numbers::kSMinusP[1],
                                           right_numbers::kSMinusP[2], right_numbers::kSMinusP[3],
                                           right_numbers::kCentreSMinusP};
    for (int s = 0; s < kStationCount; ++s) {
        const QString name = QString::fromUtf8(kStations[s].name);
        ASSERT_TRUE(distances.count(name)) << kStations[s].name;
        EXPECT_NEAR(distances.at(name) * (kRatio - 1) / kVelocity, sMinusP[s], 0.3) << kStations[s].name;
    }

    frame->widget()->resize(760, 420);
    frame->widget()->show();
    pump(30);
    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("seismic-page.png"))));
    EXPECT_GE(colours(page, kShown[0]), 2);
    EXPECT_GE(colours(page, kOrigin), 2);

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    EXPECT_TRUE(boxes().empty());
    setSteppedSteadyTime(false);
}
