// The pty harness seen from the driver's side of the pair: the fault filter on
// the DS360 simulator's replies, the command log, the COM mapping and its
// restore, and the simulator's own check of the command set.
#include <ComPort.h>
#include <Ds360Sim.h>
#include <SerialSim.h>

#include <kuv/serialports.h>
#include <kuv/settings.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using serialsim::Fault;
using serialsim::LogEntry;

// The driver's side: the slave opened raw.
struct Host {
    // A failed open is not reported here; it shows in fd, which a test can check before it goes
    // on.
    explicit Host(const QByteArray& path) {
        fd = kuvserial::termiosBackend().open(path);
        kuvserial::LineSettings s;
        s.baudRate = 9600;
        kuvserial::termiosBackend().setLine(fd, s);
    }
    // The tests declare the Host after its simulator, so this end of the pair closes first.
    ~Host() { kuvserial::termiosBackend().close(fd); }
    // A short write counts as a failure, since the simulator would then see only part of a
    // command.
    void write(const QByteArray& b) const { EXPECT_EQ(::write(fd, b.constData(), std::size_t(b.size())), b.size()); }
    // Reads until `n` bytes came (bounded).
    QByteArray read(int n, int timeoutMs = 5000) const {
        QByteArray out;
        while (out.size() < n) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) break;
            char buf[256];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0) out.append(buf, r);
        }
        return out;
    }
    // A zero timeout looks at this moment only. An empty line means something only after the
    // simulator is known to have handled the command, so callers wait with logged() first.
    bool nothingWaiting() const {
        pollfd p = {fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    int fd = -1;
};

// Counts entries of one kind over the whole log, so n is a running total for the test and not a
// number per step.
bool logged(const serialsim::SerialSim& sim, LogEntry::Kind kind, int n) {
    return sim.waitFor([&](const std::vector<LogEntry>& log) {
        int c = 0;
        for (const LogEntry& e : log) c += e.kind == kind ? 1 : 0;
        return c >= n;
    });
}

TEST(SerialSim, FaultFilterOnReplies) {
    serialsim::SerialSim sim(std::make_unique<serialsim::Ds360Sim>());
    ASSERT_TRUE(sim.ok());
    Host host(sim.slavePath());
    ASSERT_GE(host.fd, 0);
    struct Case {
        Fault fault;
        QByteArray wire;   // what reaches the driver
    };
    // Each case sends the same query with status 0, so the plain reply is "0\n" and the
    // differences come from the fault. Split expects the same bytes because read() joins the
    // pieces. In the stray prefix the '#' also ends the \xff escape, as it is no hex digit.
    const Case cases[] = {
        {Fault::None, "0\n"},          {Fault::Split, "0\n"},    {Fault::StrayPrefix, "\x13\xff#0\n"},
        {Fault::Garbled, "#?!\n"},     {Fault::NoTerminator, "0"},
    };
    // Runs from 1 to 5 through the cases, because the log is not cleared between them.
    int replies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fault));
        sim.setFault(c.fault);
        host.write("STAT?\n");
        EXPECT_EQ(host.read(int(c.wire.size())), c.wire);
        ASSERT_TRUE(logged(sim, LogEntry::Reply, ++replies));
        // The read above stops at the expected length, so this catches bytes too many, such as a
        // terminator after the NoTerminator reply.
        EXPECT_TRUE(host.nothingWaiting());
    }
    // Silent: logged as dropped, nothing on the wire.
    sim.setFault(Fault::Silent);
    host.write("STAT?\n");
    ASSERT_TRUE(logged(sim, LogEntry::Dropped, 1));
    EXPECT_TRUE(host.nothingWaiting());
    // Late: held until released, then sent in order.
    sim.setFault(Fault::Late);
    // A new status tells the held replies apart from the "0" replies of the earlier cases.
    static_cast<serialsim::Ds360Sim&>(sim.instrument()).setStatus(7);
    // One line with two queries gives two separate replies, hence two held entries and four bytes
    // on release.
    host.write("STAT?;STAT?\n");
    ASSERT_TRUE(logged(sim, LogEntry::Held, 2));
    EXPECT_TRUE(host.nothingWaiting());
    EXPECT_EQ(sim.heldCount(), 2);
    sim.releaseHeld();
    EXPECT_EQ(host.read(4), QByteArray("7\n7\n"));
    EXPECT_EQ(sim.heldCount(), 0);
    // Five cases, one silent query and two late ones make 8: a command is counted even when its
    // reply is withheld.
    EXPECT_EQ(sim.commands().count("STAT?"), 8);
    const QString table = serialsim::formatLog(sim.log());
    EXPECT_TRUE(table.contains(QStringLiteral("held")));
    // The table writes unprintable bytes as escape text, so the doubled backslashes look for a
    // literal \x13 and \xff.
    EXPECT_TRUE(table.contains(QStringLiteral("\\x13\\xff#0\\n")));
}

TEST(SerialSim, CommandSetAndRawPeer) {
    serialsim::SerialSim sim(std::make_unique<serialsim::Ds360Sim>());
    Host host(sim.slavePath());
    host.write("*RST;*CLS;FUNC 1;FREQ 2500.250;AMPL 0.5VR;OFFS -1.5;OUTE 1;OUTM 1\n");
    host.write("FUNC 2;FREQ abc;AMPL 1.0;FREQ 300000;BOGUS\n;;\n");
    // Eight commands on the first line and five on the second make 13; the empty ones between the
    // semicolons are not part of the sum.
    ASSERT_TRUE(sim.waitForCommands(13));
    const serialsim::Ds360Sim::State s = static_cast<serialsim::Ds360Sim&>(sim.instrument()).state();
    EXPECT_EQ(s.func, 1);
    EXPECT_DOUBLE_EQ(s.freq, 2500.25);
    EXPECT_DOUBLE_EQ(s.ampl, 0.5);
    EXPECT_DOUBLE_EQ(s.offs, -1.5);
    EXPECT_EQ(s.oute, 1);
    EXPECT_EQ(s.outm, 1);
    EXPECT_EQ(s.resets, 1);
    // Refused commands are kept in order and leave the state alone: FUNC is still 1, FREQ 2500.25
    // and AMPL 0.5. AMPL 1.0 is refused for lack of the unit that 0.5VR has, and the empty
    // commands are no errors.
    EXPECT_EQ(s.errors, (QList<QByteArray>{"FUNC 2", "FREQ abc", "AMPL 1.0", "FREQ 300000", "BOGUS"}));

    serialsim::SerialSim raw(std::make_unique<serialsim::RawPeer>(true));
    Host peer(raw.slavePath());
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    const QByteArray bytes("\x00\xff\x80 x", 5);
    peer.write(bytes);
    EXPECT_EQ(peer.read(5), bytes);   // echoed
    EXPECT_EQ(raw.received(), bytes);
    // Unasked output larger than the pty holds never blocks the caller.
    const QByteArray big(256 * 1024, 'z');
    // The reading starts only after this call and on the same thread, so a sendRaw that waited for
    // the reader would hang here.
    EXPECT_TRUE(raw.sendRaw(big));
    EXPECT_EQ(peer.read(int(big.size())), big);
    EXPECT_TRUE(raw.waitOutboxEmpty());
}

TEST(SerialSim, ComMappingIsRestored) {
    // COM12 gets a mapping of its own beforehand, so there is something to put back; COM13 is left
    // without one to cover the other case.
    kuv::Settings::instance().writeString(QStringLiteral("Kuv\\SerialPorts"), QStringLiteral("COM12"),
                                          QStringLiteral("/dev/ttyUSB3"));
    {
        // The inner scope ends the simulator's life, and its destruction is what restores the
        // mappings checked below.
        serialsim::SerialSim sim(std::make_unique<serialsim::RawPeer>());
        sim.mapToCom(12);
        sim.mapToCom(13);
        EXPECT_EQ(kuv::comPortDevice(13), QString::fromLocal8Bit(sim.slavePath()));
        EXPECT_EQ(kuvserial::comDevicePath(12), sim.slavePath());
    }
    EXPECT_EQ(kuv::comPortDevice(12), QStringLiteral("/dev/ttyUSB3"));
    // With no mapping, COM n falls back to ttyS(n - 1): 13 gives ttyS12 and 100 gives ttyS99. Zero
    // is no port and gives an empty path.
    EXPECT_EQ(kuv::comPortDevice(13), QStringLiteral("/dev/ttyS12"));
    EXPECT_EQ(kuvserial::comDevicePath(100), QByteArray("/dev/ttyS99"));
    EXPECT_TRUE(kuvserial::comDevicePath(0).isEmpty());
}

} // namespace
