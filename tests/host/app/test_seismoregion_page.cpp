// The example examples/seismoregion.kvx: four seismic stations and a region
// wired as a project wires them. Each station is fed by a structure reader that
// plays the records its two sensors' detectors would send (per-second records,
// then the P arrival of one earthquake of known hypocentre with the S-P delay
// its distance gives); the stations send their station events to the region,
// which locates the earthquake; a structure parser shows the region's result on
// four indicators. The recordings are made from the hypocentre: arrival =
// origin + WGS84 distance / 6.8 km/s, S-P = distance x 0.74 / 6.8. The test
// opens the example, runs it on the stepped steady clock, checks the located
// event and writes the page as seismoregion-page.png into the build folder.
// With KUV_WRITE_EXAMPLES=<folder> the example, its recordings and the result's
// definition are written there instead.
#include "app_fixture.h"

#include <test_host.h>

#include <FindHypo.h>
#include <RegionDefinitions.h>
#include <SensorStructures.h>

#include <KuvStructure.h>

#include <kuv/control.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace kuv;
using namespace kuv::test;
namespace hypo = kuv::algorithm::dsp::seismo;

namespace {

const char* const kModules[] = {"KuvStructureReader", "KuvSeismoStation", "KuvSeismoRegion", "KuvStructureParser",
                                "KuvConst", "KuvStdLabelText", "KuvTable"};

QString examplePath() { return QStringLiteral(KUV_EXAMPLES_DIR "/seismoregion.kvx"); }

// The earthquake: origin time (local date), epicentre and depth.
constexpr double kOriginLocal = 46388.4375;   // 2027-01-01 10:30 local
constexpr double kLat = 55.62, kLon = 37.81, kAlt = -14000.0;
constexpr double kVelocity = 6.8, kRatio = 1.74;

struct StationSpec {
    const char* name;
    double lat, lon, alt;
};
const StationSpec kStations[4] = {{"Ст-Север", 56.18, 37.62, 180},
                                  {"Ст-Восток", 55.71, 38.86, 140},
                                  {"Ст-Юг", 55.05, 37.95, 210},
                                  {"Ст-Запад", 55.48, 36.72, 230}};

double distanceKm(const StationSpec& s) {
    double a[3], b[3];
    hypo::GeodeticToEcef(s.lat, s.lon, s.alt, a);
    hypo::GeodeticToEcef(kLat, kLon, kAlt, b);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) /
           1000.0;
}

// One station's recording: the structure writer's data file and its index.
bool writeRecording(const QString& path, const StationSpec& s) {
    QByteArray data, index;
    const auto put = [&](const KuvHeader& h) {
        double local = 0;
        ktGetStructureTimeLocal(&h, &local);
        const std::uint32_t type = h.type, offset = std::uint32_t(data.size());
        index.append(reinterpret_cast<const char*>(&type), 4);
        index.append(reinterpret_cast<const char*>(&offset), 4);
        index.append(reinterpret_cast<const char*>(&local), 8);
        data.append(reinterpret_cast<const char*>(&h), qsizetype(h.size));
    };
    const double d = distanceKm(s);
    const double arrival = kOriginLocal + d / kVelocity / 86400.0;
    for (std::uint32_t sensor = 1; sensor <= 2; ++sensor) {
        seismo::Ssm_str_PeakAccel r{};
        ktOpenStructure(&r.header, 0x1003B, sizeof r);
        r.objectID = sensor;
        r.peakAccelA = 0.004f;
        r.peakVelocityA = 0.0004f;
        ktSetStructureTimeLocal(&r.header, arrival - 3.0 / 86400.0);
        ktCloseStructure(&r.header);
        put(r.header);
    }
    for (std::uint32_t sensor = 1; sensor <= 2; ++sensor) {
        seismo::Ssm_str_EventParam e{};
        ktOpenStructure(&e.header, 0x10019, sizeof e);
        e.objectID = sensor;
        e.typeEvent = 1;
        e.peakAccelA = 0.03f;
        e.peakMotionA = 0.002f;
        e.mainPeriodZ = 0.8f;
        e.dTps = d * (kRatio - 1.0) / kVelocity;
        ktSetStructureTimeLocal(&e.header, arrival);
        ktCloseStructure(&e.header);
        put(e.header);
    }
    return writeFile(path, data) && writeFile(path + QStringLiteral(".idx"), index);
}

const QRect kTitle(20, 8, 720, 32), kHow(20, 44, 720, 40);
const QRect kShown[4] = {{20, 116, 160, 44}, {190, 116, 160, 44}, {360, 116, 160, 44}, {530, 116, 160, 44}};
const char* const kShownNames[4] = {"Широта, °", "Долгота, °", "Глубина, км", "Магнитуда"};
QRect above(const QRect& r) { return {r.left(), r.top() - 22, r.width(), 20}; }

class SeismoRegionPage : public ExampleTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
        makeFrame();
    }

    void build(const QString& folder) {
        // The recordings and the result's definition beside the project (names relative to it).
        ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("seismoregion")));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(writeRecording(QDir(folder).filePath(QStringLiteral("seismoregion/station%1.str").arg(i + 1)),
                                       kStations[i]));
        ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("seismoregion/Ssm_res_Region.schema")),
                              QByteArray(hypo::RegionDefinitionText(hypo::kRegionDefinitionResult)) + "\n"));
        setWinCurrentDirectory(toWindows(folder));

        CChildFrame* page = frame->NewPage(QStringLiteral("Сейсмический регион"));
        ASSERT_TRUE(page);
        frame->common().m_pages.front().rect = {0, 0, 720, 180};
        frame->common().m_pages.front().startVisibility = true;
        const std::int32_t title = label("Заголовок", kTitle, "Регион Тремикс: гипоцентр по событиям четырёх станций", 13);
        set(title, QStringLiteral("TextStyle"), Variant(QStringLiteral("FontStyleBold")));
        label("Как устроено", kHow,
              "Чтение структур воспроизводит записи датчиков каждой станции (seismoregion\\station*.str), "
              "станции передают события региону, парсер показывает найденный гипоцентр (пуск F5).",
              9);
        std::int32_t readers[4], stations[4];
        for (int i = 0; i < 4; ++i) {
            readers[i] = block("Kuv.StructureReader.1", QStringLiteral("Датчики %1").arg(i + 1).toUtf8().constData(),
                               {20, 20 + 90 * i});
            set(readers[i], QStringLiteral("FileName"), Variant(QStringLiteral("seismoregion\\station%1.str").arg(i + 1)));
            set(readers[i], QStringLiteral("SynchroMode"), Variant(QStringLiteral("Время в структурах")));
        }
        for (int i = 0; i < 4; ++i) {
            stations[i] = block("Kuv.SeismoStation.1", kStations[i].name, {160, 20 + 90 * i});
            set(stations[i], QStringLiteral("StationID"), Variant(std::int32_t(i + 1)));
            set(stations[i], QStringLiteral("StationName"), Variant(QString::fromUtf8(kStations[i].name)));
            set(stations[i], QStringLiteral("StationLatitude"), Variant(kStations[i].lat));
            set(stations[i], QStringLiteral("StationLongitude"), Variant(kStations[i].lon));
            set(stations[i], QStringLiteral("StationAltitude"), Variant(kStations[i].alt));
            link(readers[i], 1, stations[i], 1);
        }
        const std::int32_t region = block("Kuv.SeismoRegion.1", "Регион", {320, 150});
        set(region, QStringLiteral("ShortName"), Variant(QStringLiteral("Подмосковье")));
        for (int i = 0; i < 4; ++i) link(stations[i], 5, region, 1);
        const std::int32_t parser = block("Kuv.StructureParser.1", "Гипоцентр", {460, 150});
        set(parser, QStringLiteral("FileName"), Variant(QStringLiteral("seismoregion\\Ssm_res_Region.schema")));
        link(region, 3, parser, 1);
        for (int i = 0; i < 4; ++i) {
            const std::int32_t v = shown("Kuv.TableCtrl.1", kShownNames[i], {600, 20 + 70 * i}, kShown[i]);
            set(v, QStringLiteral("Digits"), Variant(i < 2 ? QStringLiteral("0.01") : QStringLiteral("0.1")));
            link(parser, 4 + i, v, i < 3 ? 3 : 1);   // doubles on contact 3, the float magnitude on 1
            label(QStringLiteral("Подпись %1").arg(i + 1).toUtf8().constData(), above(kShown[i]), kShownNames[i], 10);
        }
        // Last in the load order: at run start it switches the readers on, which are running by then.
        const std::int32_t on = block("Kuv.Const.1", "Пуск чтения", {20, 380});
        set(on, QStringLiteral("ValueType"), Variant(QStringLiteral("long")));
        set(on, QStringLiteral("ValueLong"), Variant(std::int32_t(1)));
        for (int i = 0; i < 4; ++i) link(on, 1, readers[i], 2);
    }
};

} // namespace

TEST_F(SeismoRegionPage, Write) {
    const QString out = qEnvironmentVariable("KUV_WRITE_EXAMPLES");
    if (!writeExample("seismoregion.kvx", [&] { build(out); }))
        GTEST_SKIP() << "set KUV_WRITE_EXAMPLES to a folder to write the example";
}

TEST_F(SeismoRegionPage, StationEventsOfAKnownEarthquakeAreLocated) {
    setSteppedSteadyTime(true);
    openCleanly(examplePath());
    frame->OnCommand(ID_RUN_STOP);
    ASSERT_TRUE(frame->isRunning());
    // The readers play on the steady clock; the region's timers and its worker follow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (shownValue("Широта, °") == 0.0f && std::chrono::steady_clock::now() < deadline) {
        advanceSteadyTime(100);
        pump(5);
        std::this_thread::yield();
    }
    // The later jobs (four stations) follow the first located result.
    for (int i = 0; i < 30; ++i) {
        advanceSteadyTime(100);
        pump(5);
    }
    EXPECT_NEAR(shownValue("Широта, °"), kLat, 0.1);
    EXPECT_NEAR(shownValue("Долгота, °"), kLon, 0.1);
    EXPECT_GE(shownValue("Глубина, км"), 1.0f);
    EXPECT_LE(shownValue("Глубина, км"), 50.0f);
    EXPECT_GT(shownValue("Магнитуда"), 0.0f);

    frame->widget()->resize(760, 400);
    frame->widget()->show();
    pump(30);
    const QImage page = shot();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(QDir(QStringLiteral(KUV_BUILD_DIR)).filePath(QStringLiteral("seismoregion-page.png"))));
    EXPECT_GE(colours(page, kShown[0]), 2);

    frame->OnCommand(ID_RUN_STOP);
    EXPECT_FALSE(frame->isRunning());
    EXPECT_TRUE(boxes().empty());
    setSteppedSteadyTime(false);
}
