#pragma once
// What the tests of the file blocks share: a temporary current directory, text
// records as partners send them, and files read back through the file library.
#include <component_rig.h>

#include <KuvFile.h>

#include <kuv/paths.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kuv::test {

inline std::int32_t sendTextRecord(const TestHost::Component& c, std::int32_t pin, const QString& text) {
    const ValueRecord record = ValueRecord::text(&text);
    return sendRecord(c, pin, &record);
}

// The texts a probe received on one of its contacts, in order.
inline std::vector<QString> textsOn(const Probe& p, std::int32_t pin) {
    std::vector<QString> out;
    for (const Received& r : p.received)
        if (r.pin == pin) out.push_back(r.text);
    return out;
}

// The words a probe received on one of its contacts, in order.
inline std::vector<std::int32_t> wordsOn(const Probe& p, std::int32_t pin) {
    std::vector<std::int32_t> out;
    for (const Received& r : p.received)
        if (r.pin == pin) out.push_back(r.value);
    return out;
}

// A temporary folder "run" that is the Windows current directory while it lives.
class TempCurrentDir {
public:
    TempCurrentDir() {
        EXPECT_TRUE(m_tmp.isValid());
        EXPECT_TRUE(QDir(m_tmp.path()).mkpath(QStringLiteral("run")));
        EXPECT_TRUE(setWinCurrentDirectory(toWindows(m_tmp.filePath(QStringLiteral("run")))));
    }
    ~TempCurrentDir() { setWinCurrentDirectory(QString()); }
    // A POSIX path under the current directory.
    QString path(const QString& relative) const { return m_tmp.filePath(QStringLiteral("run/") + relative); }
    QString root() const { return m_tmp.path(); }
    // Windows text of a path under the current directory.
    QString windows(const QString& relative) const { return toWindows(path(relative)); }

private:
    QTemporaryDir m_tmp;
};

// The text of a file as the file library reads it; nullopt when it does not read.
inline std::optional<QString> libraryText(const QString& path) {
    QString text;
    if (kfReadFileTextW(path, &text) != 0) return std::nullopt;
    return text;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace kuv::test
