#pragma once
// The autonomous recorder's command packets and its exchanges: clock, status
// time, file list, file read and write, and the configuration file CONFIG.PAR.
// RecorderSession runs the exchanges over any packet link (the device-access
// library in the component, a byte script in the fuzz target); everything it
// takes from the recorder is bounded before use.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QIODevice;

namespace kuv::kadc {

constexpr int REC_PACKET_SIZE = 512;
constexpr int REC_DATA_SIZE = 504;
constexpr int REC_NAME_MAX = 503;               // name bytes before the closing zero
constexpr int REC_LIST_ENTRY = 24;
constexpr int REC_LIST_CAPACITY = 239976;       // 9999 entries
constexpr int REC_CONFIG_SIZE = 80;

enum RecCommand : std::uint16_t {
    REC_CMD_LIST_FILES = 261,
    REC_CMD_STATUS = 264,
    REC_CMD_SET_CLOCK = 265,
    REC_CMD_READ_FILE = 272,
    REC_CMD_FILE_DATA = 273,
    REC_CMD_REMOVE_FILE = 276,
    REC_CMD_WRITE_FILE = 278,
    REC_CMD_WRITE_DATA = 279,
    REC_CMD_WRITE_END = 280,
};

#pragma pack(push, 1)
struct REC_PACKET {
    std::uint16_t code = 0;
    std::uint16_t status = 0;
    std::int32_t length = 0;
    std::uint8_t data[REC_DATA_SIZE] = {};
};
#pragma pack(pop)
static_assert(sizeof(REC_PACKET) == REC_PACKET_SIZE, "one 512-byte packet");

// Little-endian fields of the data area (offsets from the start of data).
std::uint16_t recU16(const REC_PACKET& p, int offset);
std::int32_t recI32(const REC_PACKET& p, int offset);
void recPutU16(REC_PACKET& p, int offset, std::uint16_t v);

// A fresh request: code set, everything else zero.
REC_PACKET recRequest(std::uint16_t code);
// A request carrying a file name (ANSI code page, closing zero); false (packet
// left without a name) when the name is empty or takes more than 503 bytes.
bool recRequestWithName(REC_PACKET& p, std::uint16_t code, const QString& name);

// Calendar fields (UTC or local as the caller says).
struct RecTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const RecTime&) const = default;
};
// The clock request for a moment given as seconds since 1970 (UTC).
REC_PACKET recClockRequest(double unixSeconds);
// The clock word of a clock request: hour * 4096 + minute * 64 + second.
std::uint32_t recClockWord(int hour, int minute, int second);
// The UTC time of a status reply (two-second resolution, fields masked).
RecTime recStatusTime(const REC_PACKET& reply);
// A status reply for a UTC time (what a recorder answers).
void recPutStatusTime(REC_PACKET& reply, const RecTime& utc);
// UTC fields to local fields by the zone rules; all zero when that fails.
RecTime recUtcToLocal(const RecTime& utc);
// "%04i-%02i-%02i %02i:%02i:%02i".
QString recTimeText(const RecTime& t);

// The names of a list buffer: count entries of 24 bytes, each name up to its
// first zero byte (at most the whole entry), each followed by ";".
QString recListText(const QByteArray& list, int count);

// The start-time text "year-month-day[ hour:minute:second]" as local time, to
// seconds since 1970; false when it has no date or the time does not exist.
bool recParseStartText(const QString& text, std::int64_t* seconds);

// CONFIG.PAR: 80 bytes, the component changes only these fields.
struct RecConfig {
    std::array<std::uint8_t, REC_CONFIG_SIZE> bytes{};

    std::int16_t gpsDelay() const;
    std::int32_t duration() const;
    std::int64_t start() const;
    void setGpsDelay(std::int32_t seconds);
    void setDuration(std::int32_t duration);
    void setStart(std::int64_t unixSeconds);
    // From exactly 80 bytes; false for any other size.
    bool assign(const QByteArray& file);
    QByteArray toBytes() const;
};

// The computer copy's name for CompFileName against a Windows current directory
// (at most 259 characters); empty means no copy.
QString recCopyFileName(const QString& name, const QString& currentDirectory);

// The packets as the recorder exchanges them.
class RecLink {
public:
    virtual ~RecLink() = default;
    // One packet out (true = accepted by the device-access library).
    virtual bool send(REC_PACKET& packet) = 0;
    // One reply into the packet (true = a reply stands there).
    virtual bool receive(REC_PACKET& packet) = 0;
    // The list's pause before its first reply.
    virtual void pause(int milliseconds) { (void)milliseconds; }
};

enum class RecReadResult {
    Complete,   // the file came to its end
    Absent,     // the recorder said it has no such file
    Broken,     // the transfer failed before the end
};

enum class RecWriteResult {
    Written,    // accepted, every chunk sent, ended
    Refused,    // the recorder did not accept the file (nothing changed)
    Broken,     // failed after the recorder accepted it (ended all the same)
};

class RecorderSession {
public:
    explicit RecorderSession(RecLink& link) : m_link(link) {}

    // Sets the clock to a UTC moment; true when a reply came.
    bool setClock(double unixSeconds);
    // The recorder's internal time (UTC); false when the exchange failed.
    bool status(RecTime* utc);
    // The file list text; "Диск пуст" for an empty disk, empty on failure.
    QString listFiles();
    // Reads a recorder file into local (and copy when not null).
    RecReadResult readFile(const QString& name, QIODevice* local, QIODevice* copy = nullptr);
    // Writes source to the recorder under name; a started write always ends with its end packet.
    RecWriteResult writeFile(const QString& name, QIODevice* source);
    // Removes a recorder file; true when a reply came.
    bool removeFile(const QString& name);

    // The whole file into memory (at most limit bytes are kept; more is Broken).
    RecReadResult readAll(const QString& name, QByteArray* out, qint64 limit = 64 * 1024 * 1024);

private:
    bool exchange(REC_PACKET& p);
    RecLink& m_link;
};

} // namespace kuv::kadc
