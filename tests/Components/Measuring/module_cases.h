#pragma once
// What the family's registration tests share: the contacts a class announces
// in the design view, and the registration tool's list of modules.
#include <component_rig.h>
#include <test_paths.h>

#include <QProcess>

#include <gtest/gtest.h>

namespace kuv::test {

struct Pin {
    std::int32_t number;
    const char* name;
    std::int32_t kind, type, valueKind;
    float x, y;
};

// The class of progId, made in the design view, announces exactly these contacts.
inline void expectPins(TestHost& host, const QString& progId, const std::vector<Pin>& expected) {
    TestHost::Component& c = host.create(progId, false);
    const auto& pins = announced(host, c);
    ASSERT_EQ(pins.size(), expected.size());
    for (const Pin& p : expected) {
        SCOPED_TRACE(p.number);
        ASSERT_TRUE(pins.count(p.number));
        const AnnouncedContact& a = pins.at(p.number);
        EXPECT_EQ(a.name, QString::fromUtf8(p.name));
        EXPECT_EQ(a.kind, p.kind);
        EXPECT_EQ(a.contactType, p.type);
        EXPECT_EQ(a.valueKind, p.valueKind);
        EXPECT_FLOAT_EQ(a.x, p.x);
        EXPECT_FLOAT_EQ(a.y, p.y);
    }
}

// What `kuvregsvr --list` prints.
inline void readRegisteredList(QString* listed) {
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/kuvregsvr"), {QStringLiteral("--list")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    *listed = QString::fromUtf8(tool.readAllStandardOutput());
}

// The list's line of a module: its file, its display name and version 1.0.
inline bool listsModule(const QString& listed, const char* module, const char* display) {
    return listed.contains(QString::fromUtf8(module) + QStringLiteral(".so\t") + QString::fromUtf8(display) +
                           QStringLiteral("\t1\t0"));
}

} // namespace kuv::test
