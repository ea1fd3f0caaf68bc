#pragma once
// A peer a test needs (a database server, an OPC UA server, LibreOffice, a raw socket) that
// is not here: under CI (CI=true) the test fails and says how to get it; elsewhere it skips.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace kuv::test {

inline bool underCi() {
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return ci == "true" || ci == "1" || ci == "yes";
}

} // namespace kuv::test

// Ends the test: GTEST_FAIL under CI, GTEST_SKIP elsewhere; why says what is missing and how to install it.
#define KUV_PEER_MISSING(why)                                                                      \
    do {                                                                                           \
        if (::kuv::test::underCi()) GTEST_FAIL() << "needed under CI: " << (why);                  \
        else GTEST_SKIP() << (why);                                                                \
    } while (0)
