// kuvview: the main program, editor and runtime in one.
#include "KuvView2App.h"
#include "PageViews.h"

#include <module_state.h>

#include <kuv/window.h>

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler at end 1 and read by the event loop at end 0; both stay -1 until
// socketpair succeeds, and the handlers are installed only after that.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    kuv::requestStop();    // a script that holds the window thread ends first
    const char c = 1;
    // Qt may not be called in signal context, so one byte wakes the event loop, which does the
    // closing.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KuvView"));
    // Closing the last window does not end the event loop; it runs until QCoreApplication::exit,
    // reached through onQuit or the termination notifier.
    app.setQuitOnLastWindowClosed(false);

    kuv::CBasic::hostHeapCounters = [] { return std::pair{kuv::module::allocBlocks(), kuv::module::allocBytes()}; };
    kuv::CKuvView2App kuvview(QCoreApplication::applicationFilePath());
    kuvview.componentsFolder = kuv::ProgramComponentsFolder();
    kuvview.onQuit = [] { QCoreApplication::exit(0); };
    // mid(1) drops the program's own path from the arguments. On failure the event loop and
    // ExitInstance are both skipped.
    if (!kuvview.InitInstance(app.arguments().mid(1))) return 1;

    // A termination request closes the frame as its close box does.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&kuvview] {
            char c;
            // Takes one byte per activation; two signals leave two bytes, so the notifier fires
            // again for the second.
            [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
            if (kuv::CMainFrame* frame = kuvview.mainFrame(); frame && frame->hwnd())
                frame->RequestTermination();
            else
                QCoreApplication::exit(0);
        });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        // System calls that support restarting resume after the handler instead of failing with
        // EINTR.
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    const int rc = app.exec();
    kuvview.ExitInstance();
    return rc;
}
