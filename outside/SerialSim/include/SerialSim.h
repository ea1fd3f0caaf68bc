#pragma once
// Instruments on pseudo-terminal pairs, for the serial components' tests.
//
// A SerialSim opens a pty pair, puts the line into raw mode and runs one
// thread that reads what the driver writes to the slave side, hands it to
// its Instrument, and writes the instrument's replies back through the
// fault filter. Every framed command and every reply is logged with the
// steady tick (kuv::tickCount64, stepped in tests) and real milliseconds.
// mapToCom(n) points the setting of "COMn" at the slave device, so a
// component opening COMn reaches the simulator.
#include <kuv/types.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kuvserial {
class SerialBackend;
}

namespace serialsim {

enum class Fault {
    None,
    Silent,         // replies are dropped (logged as dropped)
    Split,          // each reply goes in two parts, splitGapMs apart
    StrayPrefix,    // a stray byte sequence precedes each reply
    Garbled,        // the reply text is replaced by junk, its terminator kept
    NoTerminator,   // the reply's terminator is left off
    Late,           // replies are held until releaseHeld()
};

struct LogEntry {
    enum Kind { Command, Reply, Dropped, Held, Raw };
    Kind kind = Command;
    std::uint64_t tick = 0;    // kuv::tickCount64 at the moment
    std::int64_t realMs = 0;   // real milliseconds since the simulator started
    QByteArray bytes;          // the command without its terminator; replies as sent
};

// What an instrument can do while it handles bytes (on the simulator thread).
class Port {
public:
    virtual ~Port() = default;
    virtual void command(const QByteArray& text) = 0;   // logs one framed command
    virtual void reply(const QByteArray& bytes) = 0;    // answers, through the fault filter
    virtual void raw(const QByteArray& bytes) { command(bytes); }   // logs unframed bytes (kind Raw)
};

// The command logic of one instrument.
class KUV_API Instrument {
public:
    virtual ~Instrument();
    // Bytes as they came from the host; frame, log (port.command) and answer (port.reply).
    virtual void onBytes(const QByteArray& bytes, Port& port) = 0;
    // How its replies end (for NoTerminator and Garbled).
    virtual QByteArray replyTerminator() const { return QByteArrayLiteral("\n"); }
};

// Text instruments: commands end with `terminator`, a line may hold several
// items separated by `separator` (0: none); handle() answers one item
// (empty: no reply). Lines longer than maxLine bytes are dropped.
class KUV_API LineInstrument : public Instrument {
public:
    LineInstrument(QByteArray terminator, char separator, QByteArray replyTerminator);
    void onBytes(const QByteArray& bytes, Port& port) override;
    QByteArray replyTerminator() const override { return m_replyTerminator; }
    static constexpr int maxLine = 4096;

protected:
    virtual QByteArray handle(const QByteArray& item) = 0;

private:
    QByteArray m_terminator;
    char m_separator;
    QByteArray m_replyTerminator;
    QByteArray m_pending;
};

// A raw peer: logs every chunk it gets (kind Raw) and answers nothing,
// unless echo is on.
class KUV_API RawPeer : public Instrument {
public:
    explicit RawPeer(bool echo = false) : m_echo(echo) {}
    void onBytes(const QByteArray& bytes, Port& port) override;

private:
    bool m_echo;
};

class KUV_API SerialSim {
public:
    explicit SerialSim(std::unique_ptr<Instrument> instrument);
    ~SerialSim();   // stops and joins its thread, closes the pair, unmaps the COM setting
    SerialSim(const SerialSim&) = delete;
    SerialSim& operator=(const SerialSim&) = delete;

    bool ok() const;                  // the pair opened
    QByteArray slavePath() const;     // device file the driver opens
    int masterFd() const;
    Instrument& instrument();

    // "COMn" -> slavePath() in the settings (restored at destruction).
    void mapToCom(int n);

    void setFault(Fault f);
    Fault fault() const;
    void setSplitGapMs(int ms);         // default 60
    void setStrayPrefix(const QByteArray& bytes);   // default "\x13\xff#"
    // Sends the replies held while Late was on, in order.
    void releaseHeld();
    int heldCount() const;

    // Pushes bytes to the host unasked (a raw peer's output, bursts): queued for the
    // simulator thread, which writes them as the host takes them; never blocks.
    bool sendRaw(const QByteArray& bytes);
    bool waitOutboxEmpty(int timeoutMs = 5000) const;
    // Bytes on their way to the host: in the outbox or in the pty, not yet read by the driver.
    int pendingToHost() const;
    // Stops reading from the host (its output piles up in the pty) until resumed.
    void pauseReading(bool on);

    std::vector<LogEntry> log() const;
    QList<QByteArray> commands() const;   // the logged commands, in order
    QList<QByteArray> replies() const;    // the replies that went out, in order
    QByteArray received() const;          // every byte the host wrote, in order
    void clearLog();
    // Real-time waits (bounded) for the simulator thread to have logged enough.
    bool waitForCommands(int n, int timeoutMs = 5000) const;
    bool waitForReceived(int bytes, int timeoutMs = 5000) const;
    bool waitFor(const std::function<bool(const std::vector<LogEntry>&)>& done, int timeoutMs = 5000) const;

    // The line as the pty keeps it (baud rate and stop bits survive; size and parity do not).
    bool lineSettings(int* baud, bool* twoStopBits) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A log as a table (steady ms from its first entry, kind, bytes with control characters escaped).
KUV_API QString formatLog(const std::vector<LogEntry>& log);
// Bytes with \r, \n, \t and non-printing bytes escaped.
KUV_API QString escaped(const QByteArray& bytes);

// The back end the serial drivers of every module in this process use instead
// of termios (null: termios again). The caller keeps it alive while ports use it.
KUV_API void installBackend(kuvserial::SerialBackend* backend);

} // namespace serialsim

// Looked up at run time by the serial drivers (also inside modules).
extern "C" KUV_API kuvserial::SerialBackend* kuvSerialBackendOverride();
