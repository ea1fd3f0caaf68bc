// Main of every test program: headless, and each process with its own
// temporary config, data and cache folders so that tests never share state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

// Mesa unmaps its DRI driver when the display closes, and a leak inside it would
// then be reported from an unknown module that no suppression can name: keep
// the drivers it loaded mapped to the end (scripts/sanitizers/lsan.supp).
static void keepGraphicsDriversMapped() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0)
                static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kuvtest-XXXXXX"));
    if (!home.isValid()) return 3;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, dir.toLocal8Bit());
    }
    qputenv("KUV_TEST_HOME", home.path().toLocal8Bit());
    // Shared-memory names are machine-wide: each test process gets its own.
    qputenv("KUV_SHM_PREFIX", QByteArray("kuvt") + QByteArray::number(QCoreApplication::applicationPid()) + '-');
    // Message boxes answer their default button instead of waiting for a user.
    qputenv("KUV_AUTO_ANSWER", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GL test without a display starts offscreen and skips itself.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    keepGraphicsDriversMapped();
#endif
    // The widgets of windows the tests destroyed wait for deleteLater: delete them
    // while the application stands, as its event loop would, so nothing is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
