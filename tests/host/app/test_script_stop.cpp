// Programs that never end, on the page of examples/script.kvx: the neighbour call
// loops for ever. The run ends by the time-out, by the run/stop key the user
// presses, by a close of the window and by a termination signal to a program of
// its own, each within a second and with one line in the message pane naming the
// component and the line; the frame answers again afterwards.
#include "user_hands.h"

#include <CompiledProject.h>
#include <pane_lines.h>
#include <test_host.h>
#include <test_paths.h>

#include <kuv/commdlg.h>
#include <kuv/settings.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <csignal>
#include <cstring>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

const char* const kModules[] = {"KuvTimer", "KuvIncrement", "KuvScript", "KuvStdLabelText", "KuvTable"};

// The example with a neighbour call that counts for ever (lines 9 to 11 of the program).
QByteArray endlessExample() {
    QByteArray text = readFile(QStringLiteral(KUV_EXAMPLES_DIR "/script.kvx"));
    const QByteArray head = "sub NeighborCall(pType, helpString, param)&#10;";
    EXPECT_EQ(text.count(head), 1);
    text.replace(head, head + "&#09;Do While param &gt;= 0&#10;&#09;&#09;total = total + 1&#10;&#09;Loop&#10;");
    return text;
}

// The pane line of the ended run: the component and a line of the loop.
const QRegularExpression kEnded(QStringLiteral("^KuvScript Программа: сценарий .*прерван.*, строка (9|10|11)\\b"));

constexpr int kHandAfterMs = 2500;   // after the run starts

void setTimeout(int ms) {
    Settings::instance().writeDword(QStringLiteral("Kuv\\KuvView\\Script"), QStringLiteral("TimeoutMs"), DWORD(ms));
}

// What a window manager sends when the user clicks the window's close box. Returns
// what went wrong on the way to the X server, empty when the server took it.
std::string closeBoxClicked(std::uint32_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (const int e = xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return "no X connection (" + std::to_string(e) + ")";
    }
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    xcb_client_message_event_t e {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    std::string failure;
    if (e.type == XCB_ATOM_NONE || e.data.data32[0] == XCB_ATOM_NONE) failure = "no protocol atoms";
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    if (xcb_generic_error_t* err = xcb_request_check(c, sent)) {
        failure = "send refused (X error " + std::to_string(err->error_code) + ")";
        free(err);
    }
    xcb_disconnect(c);
    return failure;
}

class NothingLost : public UserHandsTest {
public:
    void SetUp() override {
        UserHandsTest::SetUp();
        if (IsSkipped()) return;
        for (const char* m : kModules) registerComponentModule(QString::fromLatin1(m));
    }
    void TearDown() override {
        setModalDialogAnswerer(nullptr);
        Settings::instance().removeValue(QStringLiteral("Kuv\\KuvView\\Script"), QStringLiteral("TimeoutMs"));
        UserHandsTest::TearDown();
    }
};

} // namespace

TEST_F(NothingLost, AnEndlessNeighbourCallEndsByTheTimeOutTheStopKeyOrTheCloseBox) {
    enum class End { TimeOut, StopKey, CloseBox };
    struct Case {
        const char* name;
        End end;
        int timeoutMs;     // the time-out of the test's settings (a safety net for the other ends)
    };
    const Case cases[] = {
        {"the time-out", End::TimeOut, 1500},
        {"F5 pressed", End::StopKey, 8000},
        {"the close box", End::CloseBox, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTimeout(c.timeoutMs);
        const QString project = path(QStringLiteral("endless.kvx"));
        ASSERT_TRUE(writeFile(project, endlessExample()));
        startFrame();
        frame->OpenDocument(project);
        ASSERT_TRUE(pumpUntil([&] { return frame->common().m_components.size() >= 7; }, 5000));
        pump(200);
        std::vector<QString> editors;
        setModalDialogAnswerer([&](QDialog&, const ModalDialogRequest& r) {
            editors.push_back(r.title);
            return int(QDialog::Rejected);
        });
        PaneLines pane;

        key(QStringLiteral("F5"));
        ASSERT_TRUE(frame->isRunning());
        // The timer's first beat (1 s) starts the loop; the user's hand comes a while later.
        QElapsedTimer clock;
        clock.start();
        std::thread hand;
        std::string handFailure;
        const std::uint64_t stopsBefore = stopRequests();
        if (c.end == End::StopKey)
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("sleep"), QString::number(kHandAfterMs / 1000.0), QStringLiteral("key"),
                                     QStringLiteral("F5")});
        if (c.end == End::CloseBox) {
            const auto window = std::uint32_t(frame->face()->winId());
            hand = std::thread([window, &handFailure] {
                std::this_thread::sleep_for(std::chrono::milliseconds(kHandAfterMs));
                // a send the X server did not take is tried again; one it took must close
                for (int attempt = 0; attempt < 5; ++attempt) {
                    handFailure = closeBoxClicked(window);
                    if (handFailure.empty()) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
        const bool ended = pumpUntil([&] { return !pane.matching(QStringLiteral("прерван")).isEmpty(); }, 15000);
        const qint64 at = clock.elapsed();
        if (hand.joinable()) hand.join();
        const QStringList lines = pane.matching(QStringLiteral("прерван"));
        EXPECT_TRUE(handFailure.empty()) << handFailure;
        EXPECT_TRUE(ended && lines.size() == 1) << pane.lines().join(u'\n').toStdString();
        if (!ended || lines.size() != 1) {
            frame.reset();
            pump(100);
            continue;
        }
        EXPECT_TRUE(kEnded.match(lines[0]).hasMatch()) << lines[0].toStdString();

        switch (c.end) {
        case End::TimeOut:
            EXPECT_TRUE(lines[0].contains(QStringLiteral("дольше 1500 мс"))) << lines[0].toStdString();
            EXPECT_EQ(editors.size(), 1u) << "the editor opens at the error row";
            // The counter keeps beating; the program is called no more in this run.
            pump(2500);
            EXPECT_EQ(pane.matching(QStringLiteral("прерван")).size(), 1);
            EXPECT_EQ(editors.size(), 1u);
            EXPECT_TRUE(frame->isRunning());
            frame->OnCommand(ID_RUN_STOP);
            break;
        case End::StopKey:
            // within a second of the key (and a second's room for the hand to start)
            EXPECT_LT(at, kHandAfterMs + 2000) << "ended " << at - kHandAfterMs << " ms after the key";
            EXPECT_TRUE(editors.empty()) << "no editor holds up the stop";
            // The key that stopped the program also stops the run.
            EXPECT_TRUE(pumpUntil([&] { return !frame->isRunning(); }, 3000));
            break;
        case End::CloseBox:
            EXPECT_LT(at, kHandAfterMs + 2000) << "ended " << at - kHandAfterMs << " ms after the click; stop requests "
                                               << stopRequests() - stopsBefore;
            EXPECT_TRUE(editors.empty()) << editors.front().toStdString();
            // The close goes on once the program has ended: the frame closes.
            EXPECT_TRUE(pumpUntil([&] { return !frame->hwnd(); }, 3000));
            break;
        }
        setModalDialogAnswerer(nullptr);
        frame.reset();
        pump(100);
    }
}

TEST_F(NothingLost, AnEndlessNeighbourCallEndsAtATerminationSignal) {
    // A compiled copy runs its project at once, in a process of its own.
    setTimeout(60000);
    const QString project = path(QStringLiteral("Station.kvx"));
    ASSERT_TRUE(writeFile(project, endlessExample()));
    QString error;
    const QString target = compiled::CompileProject(binDir() + QStringLiteral("/kuvview"), project, &error);
    ASSERT_FALSE(target.isEmpty()) << error.toStdString();

    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(target, {});
    ASSERT_TRUE(copy.waitForStarted(5000));
    // Started, run and caught in the loop (the first beat comes a second after the start).
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 6000 && copy.state() == QProcess::Running) {
        copy.waitForReadyRead(100);
        output += copy.readAll();
    }
    ASSERT_EQ(copy.state(), QProcess::Running) << output.toStdString();

    clock.restart();
    copy.terminate();
    const bool exited = copy.waitForFinished(5000);
    output += copy.readAll();
    if (!exited) {
        copy.kill();
        copy.waitForFinished(5000);
    }
    ASSERT_TRUE(exited) << "still running 5 s after the signal:\n" << output.toStdString();
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
    const QString text = QString::fromUtf8(output);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("KuvScript Программа.*сценарий прерван по команде останова, строка (9|10|11)"))))
        << output.toStdString();
}
