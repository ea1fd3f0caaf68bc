#pragma once
// What the array family's tests share: UTF-8 literals as texts, arrays compared
// within a tolerance and the registration tool's listing.
#include <test_paths.h>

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

} // namespace kuv::test
