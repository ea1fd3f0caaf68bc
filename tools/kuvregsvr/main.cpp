// kuvregsvr: registers and unregisters component modules in the class registry.
//   kuvregsvr MODULE...        register
//   kuvregsvr -u MODULE...     unregister
//   kuvregsvr --list           one line per registered class:
//                              ProgID, CLSID, module path, display name, two GetCompInfo numbers
#include <kuv/module.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Codes other than the two named ones, such as a general failure, fall through to the plain word
// "registration".
QString stepOf(kuv::HRESULT hr) {
    if (hr == kuv::SELFREG_E_TYPELIB) return QStringLiteral("type library");
    if (hr == kuv::SELFREG_E_CLASS) return QStringLiteral("class registration");
    return QStringLiteral("registration");
}

// Returns 1 on failure and 0 on success, so that main can add the results up. The module is loaded
// for unregistering too, because its own entry point does the work in both directions.
int processModule(const QString& path, bool unregister) {
    std::shared_ptr<kuv::Module> mod;
    QString error;
    kuv::HRESULT hr = kuv::Module::load(path, &mod, &error);
    if (kuv::FAILED(hr)) {
        err() << "kuvregsvr: " << error << Qt::endl;
        return 1;
    }
    QString file = QFileInfo(path).fileName();
    hr = unregister ? mod->unregisterServer() : mod->registerServer();
    if (kuv::FAILED(hr)) {
        // The detail text is optional; when it is empty, the message ends after the text for the
        // result code.
        QString detail = kuv::lastModuleError();
        err() << "kuvregsvr: " << file << ": " << (unregister ? "DllUnregisterServer" : "DllRegisterServer")
              << " failed at the " << stepOf(hr) << " step: " << kuv::hresultText(hr)
              << (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail) << Qt::endl;
        return 1;
    }
    out() << (unregister ? "unregistered " : "registered ") << file << Qt::endl;
    return 0;
}

// Rows end in a plain newline and are flushed once at the end. An empty registry prints nothing
// and still returns 0.
int list() {
    for (const kuv::ClassRecord& r : kuv::ClassRegistry::instance().classes()) {
        out() << r.progId << '\t' << r.clsid.toString() << '\t' << r.modulePath << '\t' << r.displayName << '\t'
              << r.compInfo1 << '\t' << r.compInfo2 << '\n';
    }
    out().flush();
    return 0;
}

void usage() {
    err() << "usage: kuvregsvr MODULE...      register modules\n"
             "       kuvregsvr -u MODULE...   unregister modules\n"
             "       kuvregsvr --list         list the registered classes\n";
    err().flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // A help flag wins wherever it stands, even among module paths, and exits with 0; no arguments
    // at all is a usage error, 2.
    if (args.isEmpty() || args.contains(u"-h") || args.contains(u"--help")) {
        usage();
        return args.isEmpty() ? 2 : 0;
    }
    if (args.size() == 1 && args[0] == u"--list") return list();
    bool unregister = false;
    // Only a leading -u is recognised, and it applies to every module after it.
    if (args[0] == u"-u") {
        unregister = true;
        args.removeFirst();
        if (args.isEmpty()) {
            usage();
            return 2;
        }
    }
    int failures = 0;
    // A failing module doesn't stop the rest: with three paths and one failure, the other two are
    // still processed and the exit code is 1.
    for (const QString& a : args) failures += processModule(a, unregister);
    return failures ? 1 : 0;
}
