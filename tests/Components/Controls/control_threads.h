#pragma once
// Threads of the test process except the pooled ones that Qt's image functions
// start and end by themselves (named "Thread (pooled)").
#include <QByteArray>
#include <QDir>
#include <QFile>

namespace kuv::test {

inline int threadsButPooled() {
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        if (comm.readAll().trimmed() != "Thread (pooled)") ++n;
    }
    return n;
}

} // namespace kuv::test
