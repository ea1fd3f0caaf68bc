#pragma once
// What the tests of the analyzers that read data-server channels share: the
// stepped server of the level tests, the contacts a block announced and the
// registration line kuvregsvr lists.
#include "../Measuring/level_test_support.h"

#include <test_paths.h>

#include <QProcess>

#include <iterator>

namespace kuv::test {

struct PinSpec {
    std::int32_t number;
    const char* name;
    const char* description;
    float x, y;
    std::int32_t kind, type, value;
    bool flag1, flag2;
};

// The block's announced contacts are exactly these plus the property manager's
// (the last number unless given).
template <std::size_t N>
void expectContacts(TestHost& host, const TestHost::Component& c, const PinSpec (&pins)[N],
                    std::int32_t manager = std::int32_t(N + 1)) {
    const auto& got = announced(host, c);
    ASSERT_EQ(got.size(), N + 1);
    for (const PinSpec& p : pins) {
        ASSERT_TRUE(got.count(p.number)) << p.number;
        const AnnouncedContact& a = got.at(p.number);
        EXPECT_EQ(a.name, QString::fromUtf8(p.name)) << p.number;
        EXPECT_EQ(a.description, QString::fromUtf8(p.description)) << p.number;
        EXPECT_FLOAT_EQ(a.x, p.x) << p.number;
        EXPECT_FLOAT_EQ(a.y, p.y) << p.number;
        EXPECT_EQ(a.kind, p.kind) << p.number;
        EXPECT_EQ(a.contactType, p.type) << p.number;
        EXPECT_EQ(a.valueKind, p.value) << p.number;
        EXPECT_EQ(a.flag1, p.flag1) << p.number;
        EXPECT_EQ(a.flag2, p.flag2) << p.number;
    }
    EXPECT_EQ(got.at(manager).kind, CONTACT_MANAGER) << manager;
}

// What `kuvregsvr --list` prints.
inline QString listedRegistrations() {
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    EXPECT_TRUE(tool.waitForFinished(30000));
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace kuv::test
