#pragma once
// What the test child (test_child.cpp) reports about how it was started.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <thread>

namespace kuv::test {

struct ChildReport {
    qint64 pid = 0;
    QString folder;
    QString blockedSignals;   // hexadecimal mask
    QString ignoredSignals;
    QStringList descriptors;
    QStringList arguments;
};

inline std::optional<ChildReport> readChildReport(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QList<QByteArray> fields = f.readAll().split('\0');
    if (!fields.isEmpty() && fields.back().isEmpty()) fields.removeLast();
    if (fields.size() < 5) return std::nullopt;
    ChildReport r;
    r.pid = fields[0].toLongLong();
    r.folder = QFile::decodeName(fields[1]);
    r.blockedSignals = QString::fromLatin1(fields[2]);
    r.ignoredSignals = QString::fromLatin1(fields[3]);
    r.descriptors = QString::fromLatin1(fields[4]).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype i = 5; i < fields.size(); ++i) r.arguments << QString::fromLocal8Bit(fields[i]);
    return r;
}

// The reports in a folder, once there are at least n (real time, bounded).
inline QList<ChildReport> waitForChildReports(const QString& dir, int n, int timeoutMs = 10000) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QList<ChildReport> out;
        for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
            if (!name.endsWith(QLatin1String(".part")))
                if (auto r = readChildReport(dir + QLatin1Char('/') + name)) out << *r;
        if (out.size() >= n || std::chrono::steady_clock::now() >= due) return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Whether a process of that id still exists and is not a zombie.
inline bool processAlive(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = f.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && close + 2 < s.size() && s[close + 2] != 'Z';
}

// Whether a process of that id exists at all (a zombie counts: not yet reaped).
inline bool processExists(qint64 pid) { return QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

} // namespace kuv::test
