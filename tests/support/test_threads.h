#pragma once
// Threads of the test process, for tests that check a worker starts and is joined.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

namespace kuv::test {

// The first call starts and joins one thread before counting: a sanitizer's
// runtime starts a helper thread of its own with the process's first thread,
// and it must not count as a worker.
// A joined thread can stay listed under /proc for a moment after the join has
// returned (longer on a loaded machine), so the count is read until it holds
// for three readings a millisecond apart. Threads only start synchronously, so
// a count that settles is the true one.
namespace detail {
// Reads a count until it holds for three readings a millisecond apart.
template <class Count>
int settledCount(Count listed) {
    int n = listed();
    for (int same = 0, tries = 0; same < 2 && tries < 500; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int m = listed();
        same = m == n ? same + 1 : 0;
        n = m;
    }
    return n;
}
} // namespace detail

inline int threadCount() {
    auto listed = [] {
        return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    };
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    return detail::settledCount(listed);
}

// Threads of the process with this name (settled as threadCount is).
inline int namedThreadCount(const QByteArray& name) {
    return detail::settledCount([&name] {
        int n = 0;
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == name) ++n;
        }
        return n;
    });
}

} // namespace kuv::test
