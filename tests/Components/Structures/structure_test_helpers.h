#pragma once
// What the structure component tests share: structures built and stamped here,
// definition files written into a folder, and a probe that keeps a copy of every
// structure it receives (a structure is valid only during the call).
#include <component_rig.h>

#include <KuvStructure.h>

#include <kuv/registry.h>

#include <QFile>
#include <QProcess>
#include <QString>

#include <test_paths.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kuv::test {

// The class is registered under its display name with the numbers 1, 0, and `kuvregsvr --list`
// prints its module's line.
inline void expectRegistered(const QString& progId, const QString& module, const QString& displayName) {
    auto rec = ClassRegistry::instance().findProgId(progId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, displayName);
    EXPECT_EQ((std::pair{rec->compInfo1, rec->compInfo2}), (std::pair{1, 0}));
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput())
                    .contains(QStringLiteral("%1.so\t%2\t1\t0").arg(module, displayName)));
}

// A structure of a type and size in 8-aligned storage; fields are put at their offsets.
class TestStructure {
public:
    TestStructure(std::uint32_t type, std::uint32_t size) : m_words((size + 7) / 8, 0) {
        ktOpenStructure(header(), type, size);
    }
    KuvHeader* header() { return reinterpret_cast<KuvHeader*>(m_words.data()); }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(m_words.data()); }
    template <class T>
    TestStructure& put(std::size_t offset, const T& v) {
        std::memcpy(bytes() + offset, &v, sizeof v);
        return *this;
    }
    TestStructure& putText(std::size_t offset, const char* text) {
        std::memcpy(bytes() + offset, text, std::strlen(text));
        return *this;
    }
    TestStructure& timeUTC(double date) {
        ktSetStructureTimeUTC(header(), date);
        return *this;
    }
    // Closed (footer and CRC written), ready to send.
    const KuvHeader* closed() {
        ktCloseStructure(header());
        return header();
    }
    ValueRecord record() {
        ValueRecord r;
        r.type = RECORD_POINTER;
        r.payload.pointer = closed();
        return r;
    }

private:
    std::vector<std::uint64_t> m_words;
};

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(bytes) == bytes.size();
}

// One structure record as received: the record's words and a copy of the bytes it pointed to.
struct ReceivedStructure {
    std::int32_t pin = 0;
    ValueRecord record;
    std::vector<std::uint8_t> bytes;
    template <class T>
    T at(std::size_t offset) const {
        T v{};
        if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
};

class StructureProbe : public Probe {
public:
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        const auto* r = record.as<const ValueRecord>();
        if (r && r->type == RECORD_POINTER && r->payload.pointer) {
            ReceivedStructure s;
            s.pin = pinNum;
            s.record = *r;
            const auto* h = static_cast<const KuvHeader*>(r->payload.pointer);
            if (ktIsStructureValid(h) == KT_OK) {
                const auto* b = static_cast<const std::uint8_t*>(r->payload.pointer);
                s.bytes.assign(b, b + h->size);
            }
            structures.push_back(std::move(s));
        }
        return Probe::RefreshDataU(sourceWnd, pinNum, helpString, record);
    }
    std::vector<ReceivedStructure> structures;
};

} // namespace kuv::test
