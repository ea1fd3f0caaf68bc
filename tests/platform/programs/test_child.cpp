// A program that tests start: it reports how it was started and then exits,
// waits for a signal, or ignores SIGTERM, as its first argument says.
//   <any> report [code]   report, exit with code (0)
//   <any> wait            report, wait for a signal (SIGTERM ends it)
//   <any> stubborn        ignore SIGTERM, report, wait (only SIGKILL ends it)
//   <any> exit code       exit at once
// The report goes to "<$KUV_CHILD_REPORT>/<pid>" (written whole, then renamed
// into place), each field ended by a NUL: the pid, the working folder, the
// blocked and the ignored signals (hexadecimal, as /proc shows them), the open
// descriptors (comma-separated), then every argument.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string statusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) {
            std::string v = line.substr(key.size());
            v.erase(0, v.find_first_not_of(" \t"));
            return v;
        }
    return "?";
}

std::string openDescriptors() {
    std::string out;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return "?";
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (std::atoi(e->d_name) == own) continue;
        if (!out.empty()) out += ',';
        out += e->d_name;
    }
    closedir(d);
    return out;
}

void report(int argc, char** argv) {
    const char* dir = std::getenv("KUV_CHILD_REPORT");
    if (!dir || !*dir) return;
    std::string text;
    auto field = [&](const std::string& s) {
        text += s;
        text.push_back('\0');
    };
    field(std::to_string(getpid()));
    char cwd[4096] = {};
    field(getcwd(cwd, sizeof cwd) ? cwd : "?");
    field(statusField("SigBlk"));
    field(statusField("SigIgn"));
    field(openDescriptors());
    for (int i = 0; i < argc; ++i) field(argv[i]);
    const std::string final = std::string(dir) + "/" + std::to_string(getpid());
    const std::string temp = final + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(text.data(), std::streamsize(text.size()));
    }
    std::rename(temp.c_str(), final.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exit") return argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "stubborn") signal(SIGTERM, SIG_IGN);
    report(argc, argv);
    if (mode == "wait" || mode == "stubborn")
        for (;;) pause();
    return argc > 2 ? std::atoi(argv[2]) : 0;
}
