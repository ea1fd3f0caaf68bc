/*
 * Sets up the process a fuzz target runs in and gives it file helpers and a way to report failure.
 * init makes a temporary home, points the XDG variables into it and then creates the Qt
 * application if one is asked for. The path helpers build on that home through a shared pointer,
 * so they need init to have run. fail prints and aborts, which ends the run on that input.
 */
#include "fuzz_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace kuv::fuzz {

namespace {

// Set once by init and dereferenced unchecked by folder and file; the exit handler deletes it.
QTemporaryDir* g_home = nullptr;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qUtf8Printable(text));
        std::abort();
    }
}

} // namespace

void init(App app) {
    // /dev/shm keeps the readers' file round trips off the disk.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() && qEnvironmentVariableIsEmpty("KUV_FUZZ_TMP")
                             ? QStringLiteral("/dev/shm")
                             : (qEnvironmentVariableIsEmpty("KUV_FUZZ_TMP") ? QDir::tempPath()
                                                                             : qEnvironmentVariable("KUV_FUZZ_TMP"));
    // QTemporaryDir replaces the XXXXXX with random letters, so parallel processes don't share
    // files.
    g_home = new QTemporaryDir(base + QStringLiteral("/kuvfuzz-XXXXXX"));
    if (!g_home->isValid()) fail("no temporary folder", base);
    // KUV_FUZZ_KEEP keeps the folder (the files of the last input) for a look.
    if (!qEnvironmentVariableIsEmpty("KUV_FUZZ_KEEP")) {
        g_home->setAutoRemove(false);
        std::fprintf(stderr, "fuzz: files in %s\n", qUtf8Printable(g_home->path()));
    }
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = g_home->path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, dir.toLocal8Bit());
    }
    qputenv("KUV_AUTO_ANSWER", "1");
    // Must be set before the QApplication below, which picks its platform while being constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KUV_FUZZ_VERBOSE")) qInstallMessageHandler(quiet);
    // Runs on a normal exit but not after abort, so a failing input leaves its files behind.
    std::atexit([] { delete g_home; });   // removes the folder
    // Qt keeps references to argc and argv, so they must be static to outlive init.
    static int argc = 1;
    static char name[] = "kuvfuzz";
    static char* argv[] = {name, nullptr};
    // The application object lives as long as the process.
    if (app == App::Widgets) new QApplication(argc, argv);
    else if (app == App::Core) new QCoreApplication(argc, argv);
}

QString folder() { return g_home->path(); }

QString file(const QString& name) { return g_home->path() + QLatin1Char('/') + name; }

bool writeFile(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure too.
    return f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    return writeFile(path, reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that can't be opened looks the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "fuzz: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", qUtf8Printable(detail));
    std::abort();
}

} // namespace kuv::fuzz
