#pragma once
// What the array family's tests share: UTF-8 literals as texts, arrays compared
// within a tolerance, the registration tool's listing and the threads of the process.
#include <test_paths.h>
#include <test_threads.h>

#include <kuv/window.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kuv::test {

inline QString u(const char* s) { return QString::fromUtf8(s); }

// Element by element within an absolute plus relative tolerance; NaN matches NaN.
inline ::testing::AssertionResult near(const std::vector<float>& got, const std::vector<float>& want,
                                       double tolerance) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.size() << ", expected " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i]))) continue;
        if (!(std::fabs(double(got[i]) - double(want[i])) <= tolerance * (1.0 + std::fabs(double(want[i])))))
            return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << ", expected " << want[i];
    }
    return ::testing::AssertionSuccess();
}

// What `kuvregsvr --list` prints; a fatal failure when the tool does not finish within 30 s.
inline void listRegistrations(QString* listed) {
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    *listed = QString::fromUtf8(tool.readAllStandardOutput());
}

// Threads of the process that bear a name.
// A joined thread can stay listed for a moment while the kernel finishes its
// exit; those (flag PF_EXITING in their stat line) are not counted.
inline int threadsNamed(const char* name) {
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile stat(tasks.filePath(t + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        constexpr unsigned kExiting = 0x4;
        if (fields.size() > 6 && (fields[6].toUInt() & kExiting)) continue;
        ++n;
    }
    return n;
}

// Until the process is back to `threads` threads (10 s at most) and the windows
// have handled what the ended workers posted.
inline void settleThreads(int threads) {
    QElapsedTimer t;
    t.start();
    while (threadCount() > threads && t.elapsed() < 10000) processPending(2);
    processPending(20);
    EXPECT_EQ(threadCount(), threads);
}

} // namespace kuv::test
