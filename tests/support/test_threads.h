#pragma once
// Threads of the test process, for tests that check a worker starts and is joined.
#include <QDir>
#include <QString>

#include <thread>

namespace kuv::test {

// The first call starts and joins one thread before counting: a sanitizer's
// runtime starts a helper thread of its own with the process's first thread,
// and it must not count as a worker.
inline int threadCount() {
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace kuv::test
