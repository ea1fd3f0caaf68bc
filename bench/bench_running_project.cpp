// The real program on the demo project and on 10,000 sum blocks with 20,000
// links, each run under an Xvfb of its own with a scratch settings folder: once
// idle after the load, some seconds editing, then the same running (F5); the CPU
// seconds and the resident size of each, with OpenGL and without it
// (QT_XCB_GL_INTEGRATION=none), side by side with their ratio.
//   bench_running_project [seconds per phase, 10]
#include "large_project.h"
#include "real_program.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace kuv;

namespace {

// Each run gets its own virtual display, settings folder and program process, goes through two
// equally long phases and comes back as figures that start at -1 or false. The main function
// writes the large project once, runs each project first with OpenGL and then without, and prints
// a row for each mode and a row of ratios when both runs succeeded. The order within a run
// matters: the idle wait comes before the first phase, F5 between the phases and the termination
// request after the last reading.
struct Phase {
    double cpu = -1;    // seconds
    long kib = -1;      // resident at its end
};

// A run counts as ok only when both phases have a CPU figure; runShown and closed are printed but
// do not make it fail.
struct Run {
    bool ok = false;
    double idleMs = -1;        // from its first window (the frame being made) until idle with the project open
    Phase edit, run;
    bool runShown = false;     // the window showed something else after F5
    bool closed = false;       // ended by itself on the termination request
};

Run runOnce(const std::string& file, bool gl, double seconds) {
    Run r;
    bench::VirtualDisplay display;
    QTemporaryDir settings;
    if (!display.ok() || !settings.isValid()) {
        std::fprintf(stderr, "no Xvfb or no scratch folder\n");
        return r;
    }
    bench::RealProgram::Options o;
    o.program = bench::ownFolder() + "/kuvview";
    o.args = {file};
    o.display = display.name();
    o.settingsFolder = settings.path().toStdString();
    o.gl = gl;
    // Declared after the display and the settings folder, so on each return it is destroyed first,
    // while both still exist.
    bench::RealProgram program(o);
    if (!program.start()) return r;
    if (program.waitForWindow(".", 300000).empty()) {
        std::fprintf(stderr, "kuvview showed no window\n");
        return r;
    }
    const bench::Clock::time_point first = bench::Clock::now();
    // The title is matched as a pattern, so the file name passes through regexOf; the "." above
    // accepts a window with any non-empty title.
    const std::string window =
        program.waitForWindow(bench::regexOf(QFileInfo(QString::fromStdString(file)).fileName().toStdString()), 300000);
    if (window.empty()) {
        std::fprintf(stderr, "kuvview showed no window with %s open\n", file.c_str());
        return r;
    }
    const bench::Clock::time_point idle = program.waitForIdle(500, 0.25, 300000);
    if (idle == bench::Clock::time_point{}) {
        std::fprintf(stderr, "kuvview did not become idle with %s\n", file.c_str());
        return r;
    }
    // An idle moment earlier than the first reading counts as 0 ms, not as a negative time.
    r.idleMs = bench::msBetween(first, std::max(first, idle));
    // Takes the difference of two CPU totals around a sleep, so what the load used is left out:
    // 4.0 s before and 6.5 s after give 2.5 s. The size is a single reading at the end, not a
    // peak.
    const auto phase = [&](Phase* p) {
        const double c0 = program.cpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        p->cpu = program.cpuSeconds() - c0;
        p->kib = program.residentKiB();
    };
    phase(&r.edit);
    // Taken before the key press, as the picture to compare with after the second phase.
    const std::string editing = program.picture(window);
    // A failed key press is only reported: the second phase is still measured, on a program that
    // was not switched to running.
    if (!program.key(window, "F5")) std::fprintf(stderr, "xdotool could not press F5\n");
    phase(&r.run);
    r.runShown = program.picture(window) != editing;
    r.closed = program.stop(30000);
    r.ok = r.edit.cpu >= 0 && r.run.cpu >= 0;
    return r;
}

// The CPU time covers all threads, so the result can pass 100: 25 s of CPU in a 10 s phase gives
// 250.
double percentOf(double cpu, double seconds) { return 100 * cpu / seconds; }

void row(const char* project, const char* mode, const Run& r, double seconds) {
    std::printf("%-10s %-6s %10.0f %10.3f %8.1f %10.1f %10.3f %8.1f %10.1f %6s %6s\n", project, mode, r.idleMs, r.edit.cpu,
                percentOf(r.edit.cpu, seconds), double(r.edit.kib) / 1024, r.run.cpu, percentOf(r.run.cpu, seconds),
                double(r.run.kib) / 1024, r.runShown ? "yes" : "NO", r.closed ? "yes" : "NO");
}

// Gives -1 when the divisor is zero or negative, as with a phase that used no measurable CPU time.
double ratio(double a, double b) { return b > 0 ? a / b : -1; }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one second, which also covers text that is no number, since atof gives 0 for it.
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    QTemporaryDir home;
    const QString large = home.filePath(QStringLiteral("large10000.kvx"));
    if (!bench::writeLargeProject(large, 10000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(large));
        return 1;
    }
    struct Project {
        const char* label;
        std::string file;
    };
    const Project projects[] = {{"demo", KUV_SOURCE_DIR "/examples/demo.kvx"}, {"10000", large.toStdString()}};

    std::printf("%.0f s editing (idle after the load), then %.0f s running (F5); CPU of all threads, RSS at the end;\n"
                "idle ms from the first window until idle with the project open; run? the window changed after F5\n",
                seconds, seconds);
    std::printf("%-10s %-6s %10s %10s %8s %10s %10s %8s %10s %6s %6s\n", "project", "mode", "idle ms", "edit cpu s",
                "edit %", "edit MiB", "run cpu s", "run %", "run MiB", "run?", "closed");
    bool ok = true;
    for (const Project& p : projects) {
        const Run gl = runOnce(p.file, true, seconds);
        const Run none = runOnce(p.file, false, seconds);
        // One failed run drops the whole project, as the ratios need both modes; the next project
        // still runs and the exit code becomes 1.
        if (!gl.ok || !none.ok) {
            std::fprintf(stderr, "%s: a run failed\n", p.label);
            ok = false;
            continue;
        }
        row(p.label, "gl", gl, seconds);
        row(p.label, "no-gl", none, seconds);
        std::printf("%-10s %-6s %10.2f %10.2f %8s %10.2f %10.2f %8s %10.2f\n", p.label, "ratio", ratio(gl.idleMs, none.idleMs),
                    ratio(gl.edit.cpu, none.edit.cpu), "", ratio(double(gl.edit.kib), double(none.edit.kib)),
                    ratio(gl.run.cpu, none.run.cpu), "", ratio(double(gl.run.kib), double(none.run.kib)));
        if (p.file.find("demo.kvx") != std::string::npos) {
            std::printf("running cpu ratio gl/nogl: %.2f\n", ratio(gl.run.cpu, none.run.cpu));
            std::printf("running cpu percent gl: %.1f\n", percentOf(gl.run.cpu, seconds));
        } else {
            std::printf("%s blocks: run cpu gl/no-gl %.2f, run cpu %% gl %.1f\n", p.label, ratio(gl.run.cpu, none.run.cpu),
                        percentOf(gl.run.cpu, seconds));
        }
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
