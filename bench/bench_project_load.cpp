// Loading projects of 2,500 to 100,000 sum blocks on 10 pages and twice as many
// links through the host core, each size in a fresh process, against pugixml
// parsing the same file alone. Prints both times, their ratio and the resident
// size after loading, and beside them the real program's time from its start
// until it is idle with the project open and its size per component.
//   bench_project_load [repetitions]
//   bench_project_load --write <file> <components>     (the project alone)
#include "bench_host.h"
#include "large_project.h"
#include "real_program.h"

#include <hostcore/Common.h>
#include <hostcore/ProjectFile.h>
#include <hostcore/XmlNode.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace kuv;

namespace {

// Resident set size in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// One size: its file written, parsed, loaded and closed; the best of the repetitions.
struct Figures {
    double parse = 1e300, load = 1e300, close = 1e300;
    double kibPerComponent = 0;
};

bool measure(const QString& path, int components, int repetitions, Figures* f) {
    for (int r = 0; r < repetitions; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        pugi::xml_document doc;
        if (!doc.load_file(path.toLocal8Bit().constData())) return false;
        f->parse = std::min(f->parse, msSince(t0));
    }
    for (int r = 0; r < repetitions; ++r) {
        const long before = residentKiB();
        CCommon common;
        ProjectFile file(common);
        auto t0 = std::chrono::steady_clock::now();
        const ReadResult result = file.ReadProject(path);
        QCoreApplication::sendPostedEvents();   // the first turn of the event loop: the new windows are polished
        f->load = std::min(f->load, msSince(t0));
        // Counted by their controls: the model may hold empty records besides.
        const auto made = std::count_if(common.m_components.begin(), common.m_components.end(),
                                        [](const ComponentInfo& c) { return bool(c.control); });
        if (result != ReadResult::Read || made != components) {
            std::fprintf(stderr, "the project was not read (result %d, %ld of %d components)\n", int(result),
                         long(made), components);
            return false;
        }
        if (r == 0) f->kibPerComponent = double(residentKiB() - before) / components;
        t0 = std::chrono::steady_clock::now();
        common.CloseProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the widgets go as well
        f->close = std::min(f->close, msSince(t0));
    }
    return true;
}

// The real program on the file: the time from its first window until it is idle
// with the project open, and its resident size then. Its first window comes as
// the frame is made, right before the read (the seconds before it, registering
// the modules of the components folder, vary with the machine and are left
// out). The project is open when the frame's title names the file (set after
// the read); idle is the first 500 ms in which it used less than 25 % of a core
// after that, for the pages are laid out and painted once the read returns (a
// read runs a whole core; the idle editor takes a few per cent with its status
// timer and repaints).
struct RealFigures {
    double idleMs = -1;
    double cpuMs = -1;      // CPU time of all its threads over the same stretch
    long kib = -1;
};

RealFigures runRealOnce(const bench::VirtualDisplay& display, const std::string& folder, const QString& file) {
    static int run = 0;
    const std::string settings = folder + "/real" + std::to_string(++run);
    QDir().mkpath(QString::fromStdString(settings));
    bench::RealProgram::Options o;
    o.program = bench::ownFolder() + "/kuvview";
    o.args.push_back(file.toStdString());
    o.display = display.name();
    o.settingsFolder = settings;
    bench::RealProgram program(o);
    RealFigures r;
    if (!program.start()) return r;
    if (program.waitForWindow(".", 600000).empty()) {
        std::fprintf(stderr, "kuvview showed no window\n");
        return r;
    }
    const bench::Clock::time_point first = bench::Clock::now();
    const double cpuFirst = program.cpuSeconds();
    const std::string title = bench::regexOf(QFileInfo(file).fileName().toStdString());
    if (program.waitForWindow(title, 600000).empty()) {
        std::fprintf(stderr, "kuvview showed no window named %s\n", title.c_str());
        return r;
    }
    double cpuIdle = 0;
    const bench::Clock::time_point idle = program.waitForIdle(500, 0.25, 600000, &cpuIdle);
    if (idle == bench::Clock::time_point{}) return r;
    r.idleMs = bench::msBetween(first, std::max(first, idle));
    r.cpuMs = std::max(0.0, cpuIdle - cpuFirst) * 1000;
    r.kib = program.residentKiB();
    if (!program.stop(20000)) std::fprintf(stderr, "kuvview did not close by itself\n");
    return r;
}

// The least time and size of several runs, as the host core's figures are taken.
RealFigures runReal(const bench::VirtualDisplay& display, const std::string& folder, const QString& file, int runs) {
    RealFigures best;
    for (int i = 0; i < runs; ++i) {
        const RealFigures r = runRealOnce(display, folder, file);
        if (r.idleMs < 0 || r.kib < 0) continue;
        if (best.idleMs < 0 || r.idleMs < best.idleMs) best.idleMs = r.idleMs;
        if (best.cpuMs < 0 || r.cpuMs < best.cpuMs) best.cpuMs = r.cpuMs;
        if (best.kib < 0 || r.kib < best.kib) best.kib = r.kib;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // bench_project_load --one <file> <components> <repetitions>: one size in this fresh process.
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        QTemporaryDir home;
        bench::prepareEnvironment(home.path());
        QApplication app(argc, argv);
        if (!bench::registerModule(QStringLiteral("KuvSum"))) return 1;
        Figures f;
        if (!measure(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), &f)) return 1;
        std::printf("%.17g %.17g %.17g %.17g\n", f.parse, f.load, f.close, f.kibPerComponent);
        return 0;
    }
    // bench_project_load --write <file> <components>: only the project, to open by hand.
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        QCoreApplication app(argc, argv);
        return bench::writeLargeProject(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3])) ? 0 : 1;
    }
    QTemporaryDir home;
    bench::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // bench_project_load [repetitions [sizes...]]: the sizes given, or the whole range.
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        if (std::atoi(argv[i]) > 0) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {2500, 5000, 10000, 20000, 40000, 100000};
    const QString path = home.filePath(QStringLiteral("large.kvx"));
    bench::VirtualDisplay display;
    if (!display.ok()) std::fprintf(stderr, "no Xvfb: the real program's columns are left out\n");
    // The real program's start with the same pages and no blocks, taken from its times and sizes.
    const QString emptyPath = home.filePath(QStringLiteral("empty.kvx"));
    if (!bench::writeLargeProject(emptyPath, 0)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(emptyPath));
        return 1;
    }
    const RealFigures empty = display.ok() ? runReal(display, home.path().toStdString(), emptyPath, repetitions) : RealFigures{};

    // Load and close should grow linearly: per component they stay flat across the sizes.
    // Each size is measured in a process of its own, so no size reuses the heap another one left.
    std::printf("%10s %10s %10s %10s %12s %12s %10s %12s %14s %14s %14s %14s %12s\n", "components", "parse ms",
                "load ms", "close ms", "load us/comp", "close us/comp", "load/parse", "KiB/comp", "kuvview ms",
                "load-idle ms", "load cpu ms", "kuvview KiB/c", "cpu/load");
    for (int components : sizes) {
        if (!bench::writeLargeProject(path, components)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        const std::string command = bench::shellWord(bench::ownFolder() + "/bench_project_load") + " --one " +
                                    bench::shellWord(path.toStdString()) + " " + std::to_string(components) + " " +
                                    std::to_string(repetitions);
        Figures f;
        const std::string out = bench::commandOutput(command);
        if (std::sscanf(out.c_str(), "%lf %lf %lf %lf", &f.parse, &f.load, &f.close, &f.kibPerComponent) != 4) {
            std::fprintf(stderr, "the measuring process failed at %d components: %s\n", components, out.c_str());
            return 1;
        }
        const RealFigures real = display.ok() ? runReal(display, home.path().toStdString(), path, repetitions) : RealFigures{};
        const double loadToIdle = real.idleMs >= 0 && empty.idleMs >= 0 ? real.idleMs - empty.idleMs : -1;
        const double loadCpu = real.cpuMs >= 0 && empty.cpuMs >= 0 ? real.cpuMs - empty.cpuMs : -1;
        const double realKib = real.kib >= 0 && empty.kib >= 0 ? double(real.kib - empty.kib) / components : -1;
        std::printf("%10d %10.2f %10.2f %10.2f %12.1f %12.1f %10.1f %12.2f %14.0f %14.0f %14.0f %14.2f %12.2f\n",
                    components, f.parse, f.load, f.close, 1000 * f.load / components, 1000 * f.close / components,
                    f.load / f.parse, f.kibPerComponent, real.idleMs, loadToIdle, loadCpu, realKib,
                    loadCpu >= 0 ? loadCpu / f.load : -1);
        std::fflush(stdout);
    }
    std::printf("kuvview ms: from its first window until idle with the project open; load-idle ms, load cpu ms\n"
                "(the CPU time of all its threads over that stretch) and kuvview KiB/c less kuvview on the same\n"
                "10 pages without blocks: idle %.0f ms after its first window, %.0f ms of CPU, %ld KiB;\n"
                "cpu/load: load cpu ms over the host core's load ms. Each figure: the least of the runs.\n",
                empty.idleMs, empty.cpuMs, empty.kib);
    std::printf("goal at 10000 components (20000 links): load <= 150 ms and <= 20x the parse, <= 4 KiB per component;\n"
                "the real program <= 2x the load and <= 6 KiB per component\n");
    return 0;
}
