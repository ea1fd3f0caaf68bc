#pragma once
// A serial line that delivers text lines: boost.asio serial port, one reader
// thread (runs the port's I/O service), a boost.signals2 signal fired once per
// received non-empty line (delimiter removed) on the reader thread.
//
// Open maps "COMn" as CComPort does (kuvserial::comDevicePath). A line setting
// the port refuses during Open closes the port again and Open returns 1. A line
// longer than kMaxLine characters without a delimiter is dropped (counted).
// Close (also from the destructor) stops the reader and joins it; no handler
// runs after Close returns.
#include <kuv/types.h>

#include <QString>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace kuvserial {

// Received characters into lines ended by a delimiter (removed); empty lines are
// not delivered; a line longer than maxLine without a delimiter is dropped.
class LineAssembler {
public:
    explicit LineAssembler(int maxLine = 4096) : m_maxLine(maxLine) {}
    // True with *line when c completed a non-empty line.
    bool push(QChar c, const QString& delimiter, QString* line);
    const QString& pending() const { return m_line; }
    std::uint64_t dropped() const { return m_dropped; }

private:
    int m_maxLine;
    QString m_line;
    std::uint64_t m_dropped = 0;
};

} // namespace kuvserial

class CCOMPortDevice {
public:
    CCOMPortDevice();
    ~CCOMPortDevice();
    CCOMPortDevice(const CCOMPortDevice&) = delete;
    CCOMPortDevice& operator=(const CCOMPortDevice&) = delete;

    static constexpr int kMaxLine = 4096;
    // A write the port does not take within this time gives an error (ms, real time), and the
    // line is reported down until a write goes whole again.
    static constexpr int kWriteTimeoutMs = 2000;

    std::int32_t m_nPortNumber = 1;
    QString m_sDelimiter = QStringLiteral("\r");

    // 0 opened; 1 it did not open, is already open, or a line setting was refused.
    int Open();
    // 0 always; stops and joins the reader.
    int Close();
    // 0 when every byte went out; nonzero on a closed port, an error or a time-out.
    // The text goes through the ANSI code page; no terminator is added.
    int Write(const QString& text);

    // 0 always; *out gets the setting in force (a refused rate leaves the old one).
    int SetBaudRate(std::int32_t rate, std::int32_t* out);
    // The format is fixed at 8 data bits, no parity, one stop bit; the value is not used.
    int SetParity(std::int16_t value, std::int16_t* out);
    int SetCharacterSize(std::int16_t value, std::int16_t* out);
    int SetStopBits(std::int16_t value, std::int16_t* out);

    using LineHandler = std::function<int(QString)>;
    // Handlers run on the reader thread, in the order of connection.
    boost::signals2::connection ConnectLineHandler(LineHandler handler);

    bool IsOpen() const;
    std::uint64_t DroppedLines() const { return m_dropped.load(); }

    // The line as the user is told it (see kuvserial::PortReport): Open failures with the
    // system's reason and a hang-up here, what the owner adds through LinkDown/LinkUp.
    void SetReportAs(const QString& source, const QString& who);
    void LinkDown(const QString& why);
    void LinkUp();

private:
    struct Impl;
    void readLoop();
    void byteIn(unsigned char byte);

    std::int32_t m_baudRate = 2400;
    std::int16_t m_parity = 0;
    std::int16_t m_charSize = 8;
    std::int16_t m_stopBits = 0;
    kuvserial::LineAssembler m_assembler{kMaxLine};
    std::atomic<std::uint64_t> m_dropped{0};
    std::unique_ptr<Impl> d;
};
