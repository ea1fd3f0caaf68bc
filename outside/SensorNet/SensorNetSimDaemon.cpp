// kuvsensornetd: the simulated device server as a process of its own.
//
//   kuvsensornetd [config.json]
//
// Creates the segments (names with $KUV_SHM_PREFIX), prints "ready" on stdout
// once they exist, serves the mailbox until SIGINT/SIGTERM or until stdin (a pipe) ends,
// then removes them. Configuration (every part optional):
//   {"nets":    [{"serial": "1a2b", "state": 1}],
//    "sensors": [{"type": 10, "serial": "c0ffee", "net": 0, "node": 1}],
//    "params":  [{"device": 0, "tag": 7, "type": 10, "serial": "c0ffee", "node": 3,
//                 "channels": ["T1", "T2"]}],
//    "events":  [{"net": 0, "node": 1, "channels": 2, "count": 5, "seconds": 1700000000}]}
// Serials are hexadecimal texts. A "params" entry answers reads of that mailbox
// device index with a set built by makeParamSet.
#include "SensorNetSim.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kuv::sensornet::sim {

namespace {

std::atomic<bool> g_quit{false};

void onSignal(int) { g_quit = true; }

std::uint64_t serialOf(const QJsonValue& v) {
    if (v.isDouble()) return std::uint64_t(v.toDouble());
    QString text = v.toString().trimmed();
    if (text.startsWith("0x", Qt::CaseInsensitive)) text = text.mid(2);
    bool ok = false;
    const qulonglong serial = text.toULongLong(&ok, 16);
    return ok ? serial : 0;
}

bool configure(SensorNetSim& sim, const QJsonObject& root, std::vector<QJsonObject>* events) {
    for (const QJsonValue& v : root.value("nets").toArray()) {
        const QJsonObject o = v.toObject();
        if (sim.addNetDevice(serialOf(o.value("serial")), std::int16_t(o.value("state").toInt(1))) < 0) return false;
    }
    for (const QJsonValue& v : root.value("sensors").toArray()) {
        const QJsonObject o = v.toObject();
        SimSensor s;
        s.type = o.value("type").toInt(10);
        s.serial = serialOf(o.value("serial"));
        s.netIndex = o.value("net").toInt(0);
        s.nodeIndex = o.value("node").toInt(0);
        if (sim.addSensor(s) < 0) return false;
    }
    for (const QJsonValue& v : root.value("params").toArray()) {
        const QJsonObject o = v.toObject();
        std::vector<std::string> names;
        for (const QJsonValue& n : o.value("channels").toArray()) names.push_back(n.toString().toStdString());
        // A thermometer's own settings: {"thermocouple": {"type": 9, "rate": 4}, "adc": {"correction": 1.01, "offset": 0}}
        std::vector<ParamEntry> extra;
        if (o.contains("thermocouple")) {
            const QJsonObject t = o.value("thermocouple").toObject();
            ParamEntry e = ParamEntry::make(wire::kTypeThermocouple, 8);
            e.setI32(0, t.value("type").toInt(0));
            e.setF32(4, float(t.value("rate").toDouble(1)));
            extra.push_back(e);
        }
        if (o.contains("adc")) {
            const QJsonObject a = o.value("adc").toObject();
            ParamEntry e = ParamEntry::make(wire::kTypeAdcCalibration, 20);
            e.setF32(12, float(a.value("correction").toDouble(1)));
            e.setF32(16, float(a.value("offset").toDouble(0)));
            extra.push_back(e);
        }
        sim.setParamSet(o.value("device").toInt(0),
                        makeParamSet(o.value("type").toInt(10), serialOf(o.value("serial")), o.value("node").toInt(0),
                                     names, extra),
                        o.value("tag").toInt(0));
    }
    for (const QJsonValue& v : root.value("events").toArray()) events->push_back(v.toObject());
    return true;
}

} // namespace

int runSensorNetDaemon(int argc, char** argv) {
    QJsonObject root;
    if (argc > 1) {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kuvsensornetd: cannot read %s\n", argv[1]);
            return 2;
        }
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        if (!doc.isObject()) {
            std::fprintf(stderr, "kuvsensornetd: %s: %s\n", argv[1], err.errorString().toLocal8Bit().constData());
            return 2;
        }
        root = doc.object();
    }
    SensorNetSim sim;
    std::vector<QJsonObject> events;
    if (!configure(sim, root, &events)) {
        std::fprintf(stderr, "kuvsensornetd: too many devices in the configuration\n");
        return 2;
    }
    // Every write a client makes, one line on stdout: what a device was set to.
    sim.setWriteHook([](std::int32_t device, ParamSet& set) {
        std::string line = "kuvsensornetd: device " + std::to_string(device) + " written";
        if (const ParamEntry* tc = set.findEntry(wire::kTypeThermocouple))
            line += ": thermocouple type " + std::to_string(tc->i32(0).value_or(-1)) + ", rate " +
                    std::to_string(tc->f32(4).value_or(-1.0f));
        if (const ParamEntry* adc = set.findEntry(wire::kTypeAdcCalibration))
            line += "; ADC correction " + std::to_string(adc->f32(12).value_or(0.0f)) + ", offset " +
                    std::to_string(adc->f32(16).value_or(0.0f));
        line += " (" + std::to_string(set.params.size()) + " entries)\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    });
    SimOptions options;
    options.publishChannels = false;   // the data server of this process is nobody's
    if (!sim.start(options)) {
        std::fprintf(stderr, "kuvsensornetd: cannot create the segments (errno %d)\n", sim.error());
        return 1;
    }
    for (const QJsonObject& o : events) {
        const int r = sim.addEventChannel(o.value("net").toInt(0), o.value("node").toInt(1),
                                          o.value("channels").toInt(1));
        const int count = o.value("count").toInt(0);
        const auto seconds = std::uint32_t(o.value("seconds").toDouble(1700000000));
        const int channels = o.value("channels").toInt(1);
        for (int n = 0; n < count && r >= 0; ++n) {
            std::vector<float> values;
            for (int i = 0; i < channels; ++i) values.push_back(float(n) + 0.5f * float(i));
            sim.pushEvent(r, seconds + std::uint32_t(n), 0, values);
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("ready\n");
    std::fflush(stdout);
    // Ends with a signal or, when stdin is a pipe, when the parent closes it.
    struct stat st {};
    const bool watchStdin = ::fstat(0, &st) == 0 && S_ISFIFO(st.st_mode);
    while (!g_quit) {
        pollfd p{watchStdin ? 0 : -1, POLLIN, 0};
        const int n = ::poll(&p, 1, 50);
        if (n > 0) {
            char buf[256];
            const ssize_t got = ::read(0, buf, sizeof buf);
            if (got <= 0) break;
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    sim.stop();
    return 0;
}

} // namespace kuv::sensornet::sim
