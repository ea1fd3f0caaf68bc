/*
 * Builds and decodes the packets exchanged with a recorder, converts its times and file lists,
 * edits its configuration bytes and works out the name of a copy. RecorderSession sends a request
 * over its link and receives the reply into a packet. The clock, status and remove commands end
 * with that one reply, while listing and file transfers go on with a run of data packets. Packet
 * and configuration numbers are stored low byte first, whatever the machine's own order.
 */
#include "RecPacket.h"
#include "KadcNumbers.h"

#include <kuv/codepage.h>
#include <kuv/oletime.h>

#include <QDate>
#include <QIODevice>

#include <cmath>
#include <cstring>
#include <ctime>

namespace kuv::kadc {

namespace {

// Put together byte by byte, so neither the machine's byte order nor the alignment of b matters:
// 0x34, 0x12 gives 0x1234.
std::uint16_t getU16(const std::uint8_t* b) { return std::uint16_t(b[0] | (b[1] << 8)); }
void putU16(std::uint8_t* b, std::uint16_t v) {
    b[0] = std::uint8_t(v);
    b[1] = std::uint8_t(v >> 8);
}
std::uint32_t getU32(const std::uint8_t* b) { return std::uint32_t(getU16(b)) | (std::uint32_t(getU16(b + 2)) << 16); }
void putU32(std::uint8_t* b, std::uint32_t v) {
    putU16(b, std::uint16_t(v));
    putU16(b + 2, std::uint16_t(v >> 16));
}

// The month is checked before QDate is asked for its length, and the length then settles the day:
// 30 February fails.
bool validFields(const RecTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= QDate(t.year, t.month, 1).daysInMonth() &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

const QString kEmptyDisk = QStringLiteral("Диск пуст");

} // namespace

std::uint16_t recU16(const REC_PACKET& p, int offset) { return getU16(p.data + offset); }
std::int32_t recI32(const REC_PACKET& p, int offset) { return std::int32_t(getU32(p.data + offset)); }
void recPutU16(REC_PACKET& p, int offset, std::uint16_t v) { putU16(p.data + offset, v); }

REC_PACKET recRequest(std::uint16_t code) {
    REC_PACKET p;
    p.code = code;
    return p;
}

// The length limit applies to the ANSI bytes, not to the characters of name, and text from the
// first zero on is dropped. On false, p is already reset to a request without a name, so the
// callers do not send it.
bool recRequestWithName(REC_PACKET& p, std::uint16_t code, const QString& name) {
    p = recRequest(code);
    QByteArray bytes = toAnsi(name);
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
    if (bytes.isEmpty() || bytes.size() > REC_NAME_MAX) return false;
    std::memcpy(p.data, bytes.constData(), std::size_t(bytes.size()));
    p.data[bytes.size()] = 0;
    return true;
}

// Minutes and seconds take six bits each, unlike the status word: 12:34:56 is 49152 + 2176 + 56 =
// 51384. From 16:00 on the value no longer fits 16 bits, hence the 32-bit field.
std::uint32_t recClockWord(int hour, int minute, int second) {
    return std::uint32_t(hour) * 4096u + std::uint32_t(minute) * 64u + std::uint32_t(second);
}

REC_PACKET recClockRequest(double unixSeconds) {
    REC_PACKET p = recRequest(REC_CMD_SET_CLOCK);
    // floor rounds down before 1970 too, where a plain cast would turn -0.5 into 0 instead of -1.
    // The fields sent are UTC.
    const std::time_t t = std::time_t(std::floor(unixSeconds));
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return p;
    putU32(p.data, recClockWord(tm.tm_hour, tm.tm_min, tm.tm_sec));
    putU16(p.data + 4, std::uint16_t(tm.tm_mday));
    putU16(p.data + 6, std::uint16_t(tm.tm_mon + 1));
    // tm_year counts from 1900 and the recorder from 1980: for 2024, 124 + 1900 - 1980 = 44.
    putU16(p.data + 8, std::uint16_t(tm.tm_year + 1900 - 1980));
    return p;
}

// The first word holds the hour in the top 5 bits, the minute in the next 6 and half the seconds
// in the low 5. 25692 gives hour 12, minute 34 and 28 * 2 = 56 seconds. The masks let impossible
// values through, such as minute 63; recUtcToLocal rejects those.
RecTime recStatusTime(const REC_PACKET& reply) {
    const std::uint16_t w = getU16(reply.data);
    RecTime t;
    t.hour = w >> 11;
    t.minute = (w >> 5) & 0x3F;
    t.second = (w & 0x1F) * 2;
    t.day = getU16(reply.data + 4) & 0x3F;
    t.month = getU16(reply.data + 6) & 0x0F;
    t.year = (getU16(reply.data + 8) & 0xFF) + 1980;
    return t;
}

// The reverse of recStatusTime. Seconds are halved, so an odd one comes back one lower: 57 is
// stored as 28 and read as 56.
void recPutStatusTime(REC_PACKET& reply, const RecTime& utc) {
    putU16(reply.data, std::uint16_t((utc.hour << 11) | (utc.minute << 5) | (utc.second / 2)));
    putU16(reply.data + 2, 0);
    putU16(reply.data + 4, std::uint16_t(utc.day));
    putU16(reply.data + 6, std::uint16_t(utc.month));
    putU16(reply.data + 8, std::uint16_t(utc.year - 1980));
}

RecTime recUtcToLocal(const RecTime& utc) {
    // Needed before timegm, which would carry an impossible date over into the next month instead
    // of failing.
    if (!validFields(utc)) return {};
    std::tm tm{};
    tm.tm_year = utc.year - 1900;
    tm.tm_mon = utc.month - 1;
    tm.tm_mday = utc.day;
    tm.tm_hour = utc.hour;
    tm.tm_min = utc.minute;
    tm.tm_sec = utc.second;
    // timegm reads the fields as UTC, where mktime would take them as local time.
    const std::time_t seconds = timegm(&tm);
    bool ok = false;
    const LocalTimeFields l = localFieldsFromUnix(std::int64_t(seconds), &ok);
    if (!ok) return {};
    return RecTime{l.year, l.month, l.day, l.hour, l.minute, l.second};
}

QString recTimeText(const RecTime& t) {
    return QString::asprintf("%04i-%02i-%02i %02i:%02i:%02i", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Entries have a fixed size, and a name ends at its first zero byte or fills the entry. The number
// read is limited by the bytes that really arrived, so an incomplete last entry is left out. A
// semicolon follows each name, the last one included: "a;b;".
QString recListText(const QByteArray& list, int count) {
    QString text;
    const int entries = int(std::min<qsizetype>(count, list.size() / REC_LIST_ENTRY));
    for (int i = 0; i < entries; ++i) {
        const char* e = list.constData() + qsizetype(i) * REC_LIST_ENTRY;
        const void* zero = std::memchr(e, 0, REC_LIST_ENTRY);
        const qsizetype n = zero ? static_cast<const char*>(zero) - e : REC_LIST_ENTRY;
        text += fromAnsi(QByteArray(e, n));
        text += u';';
    }
    return text;
}

bool recParseStartText(const QString& text, std::int64_t* seconds) {
    const QStringList date = text.split(u'-');
    if (date.size() != 3) return false;
    RecTime t;
    t.year = leadingInt(date[0]);
    t.month = leadingInt(date[1]);
    // The blank and the time still follow the day here; leadingInt stops at the blank, so "06
    // 07:08:09" gives 6.
    t.day = leadingInt(date[2]);
    const QStringList dayAndTime = date[2].split(u' ');
    // The time is optional. When it is absent or does not split into three parts, the date alone
    // is used with the time fields RecTime starts with, and the text is not refused.
    if (dayAndTime.size() == 2) {
        const QStringList hms = dayAndTime[1].split(u':');
        if (hms.size() == 3) {
            t.hour = leadingInt(hms[0]);
            t.minute = leadingInt(hms[1]);
            t.second = leadingInt(hms[2]);
        }
    }
    bool ok = false;
    // The fields are taken as local time, and *seconds is written only when they convert.
    const std::int64_t s = unixFromLocalFields(t.year, t.month, t.day, t.hour, t.minute, t.second, &ok);
    if (!ok) return false;
    if (seconds) *seconds = s;
    return true;
}

std::int16_t RecConfig::gpsDelay() const { return std::int16_t(getU16(bytes.data() + 2)); }
std::int32_t RecConfig::duration() const { return std::int32_t(getU32(bytes.data() + 38)); }
std::int64_t RecConfig::start() const {
    return std::int64_t(std::uint64_t(getU32(bytes.data() + 64)) | (std::uint64_t(getU32(bytes.data() + 68)) << 32));
}

// Only the low 16 bits are stored, and gpsDelay reads them back as signed: -1 is stored as 0xFFFF
// and returns as -1. Values from -32768 to 32767 survive.
void RecConfig::setGpsDelay(std::int32_t seconds) {
    putU16(bytes.data() + 2, std::uint16_t(seconds));
    putU16(bytes.data() + 72, 1);
}

void RecConfig::setDuration(std::int32_t duration) {
    putU32(bytes.data() + 14, 0x20001);
    putU32(bytes.data() + 38, std::uint32_t(duration));
    putU16(bytes.data() + 72, 1);
    // The bit is added with OR, so the other bits of this word keep what the loaded configuration
    // had.
    putU16(bytes.data() + 74, std::uint16_t(getU16(bytes.data() + 74) | 0x800));
}

void RecConfig::setStart(std::int64_t unixSeconds) {
    putU32(bytes.data() + 14, 0x20001);
    // The low half goes to offset 64 and the high half to 68, as start() joins them. The casts to
    // unsigned make negative times split cleanly: -1 fills both halves with ones and reads back as
    // -1.
    putU32(bytes.data() + 64, std::uint32_t(std::uint64_t(unixSeconds)));
    putU32(bytes.data() + 68, std::uint32_t(std::uint64_t(unixSeconds) >> 32));
    putU16(bytes.data() + 72, 1);
    putU16(bytes.data() + 74, std::uint16_t(getU16(bytes.data() + 74) | 0x800));
}

// A file of any other size is refused and leaves the present bytes unchanged.
bool RecConfig::assign(const QByteArray& file) {
    if (file.size() != REC_CONFIG_SIZE) return false;
    std::memcpy(bytes.data(), file.constData(), REC_CONFIG_SIZE);
    return true;
}

QByteArray RecConfig::toBytes() const { return QByteArray(reinterpret_cast<const char*>(bytes.data()), REC_CONFIG_SIZE); }

// With the current directory "C:\rec\a", "x.wav" gives "C:\rec\a\x.wav" and "..\x.wav" gives
// "C:\rec\x.wav". A leading backslash counts as relative to that directory, not to the drive's
// root. A name with a folder inside, such as "sub\x.wav", is returned as it is.
QString recCopyFileName(const QString& name, const QString& currentDirectory) {
    if (name.isEmpty()) return {};
    if (name.size() >= 3 && name[1] == u':' && name[2] == u'\\') return name;
    if (name.startsWith(u'/')) return name;   // a POSIX path stays one
    QString cur = currentDirectory;
    if (cur.isEmpty() || cur.size() > 259) return name;
    while (cur.size() > 3 && cur.endsWith(u'\\')) cur.chop(1);
    auto join = [](const QString& dir, const QString& rest) {
        return dir.endsWith(u'\\') ? dir + rest : dir + u'\\' + rest;
    };
    if (!name.contains(u'\\') || name.startsWith(u'\\')) {
        QString rest = name;
        while (rest.startsWith(u'\\')) rest.remove(0, 1);
        return join(cur, rest);
    }
    if (name.startsWith(QLatin1String("..\\"))) {
        QString rest = name;
        int levels = 0;
        while (rest.startsWith(QLatin1String("..\\"))) {
            rest.remove(0, 3);
            ++levels;
        }
        // The root is the drive ("C:\") or, without one, the first separator.
        const int rootLength = cur.size() >= 2 && cur[1] == u':' ? 3 : 1;
        // Surplus "..\" steps stop at the root: from "C:\rec", "..\..\x.wav" gives "C:\x.wav".
        for (int i = 0; i < levels && cur.size() > rootLength; ++i) {
            const qsizetype cut = cur.lastIndexOf(u'\\');
            if (cut < rootLength) cur.truncate(rootLength);
            else cur.truncate(cut);
        }
        return join(cur, rest);
    }
    return name;
}

// ---- the exchanges ------------------------------------------------------------------------

bool RecorderSession::exchange(REC_PACKET& p) {
    // The reply overwrites the request in p. True means that a reply arrived, whatever its status
    // holds.
    if (!m_link.send(p)) return false;
    return m_link.receive(p);
}

bool RecorderSession::setClock(double unixSeconds) {
    REC_PACKET p = recClockRequest(unixSeconds);
    return exchange(p);
}

bool RecorderSession::status(RecTime* utc) {
    REC_PACKET p = recRequest(REC_CMD_STATUS);
    if (!exchange(p)) return false;
    if (utc) *utc = recStatusTime(p);
    return true;
}

QString RecorderSession::listFiles() {
    REC_PACKET p = recRequest(REC_CMD_LIST_FILES);
    if (!m_link.send(p)) return {};
    m_link.pause(200);
    p.length = 0;
    if (!m_link.receive(p)) return {};
    // One packet with another code is passed over; the packet after it is taken as the answer
    // without a look at its code.
    if (p.code != REC_CMD_LIST_FILES) {
        p.length = 0;
        if (!m_link.receive(p)) return {};
    }
    const std::int32_t check = recI32(p, 0);
    // The answer's length is the size of the whole list in bytes, and the first number of its data
    // must lie in the given range. Otherwise there is no list to fetch, and status 1 alone yields
    // the text for an empty disk.
    if (p.length < 1 || check < 10 || check > 130000000) return p.status == 1 ? kEmptyDisk : QString();
    // A longer list than the buffer holds is cut to what it holds.
    const std::int32_t length = std::min(p.length, REC_LIST_CAPACITY);
    const int files = length / REC_LIST_ENTRY;
    // Rounds up: a list of exactly REC_DATA_SIZE bytes takes one packet, one byte more takes two.
    // This needs the length of at least 1 checked above.
    const int packets = (length - 1) / REC_DATA_SIZE + 1;
    QByteArray list;
    list.reserve(REC_LIST_CAPACITY);
    for (int i = 0; i < packets; ++i) {
        REC_PACKET part;
        // A failed receive still uses up one of the expected packets, so the loop ends even when
        // the recorder falls silent.
        if (!m_link.receive(part)) continue;
        const qsizetype room = REC_LIST_CAPACITY - list.size();
        // Packets are added at full size, the last one with its unused tail. The count in files,
        // taken from the length, keeps recListText from reading that tail as names.
        list.append(reinterpret_cast<const char*>(part.data), std::min<qsizetype>(REC_DATA_SIZE, room));
    }
    return recListText(list, files);
}

// Absent means the recorder answered the request with a nonzero status. Complete needs the empty
// data packet that marks the end; anything that stops earlier is Broken, and what was already
// written stays in local and copy.
RecReadResult RecorderSession::readFile(const QString& name, QIODevice* local, QIODevice* copy) {
    REC_PACKET p;
    if (!recRequestWithName(p, REC_CMD_READ_FILE, name)) return RecReadResult::Broken;
    if (!m_link.send(p)) return RecReadResult::Broken;
    if (!m_link.receive(p)) return RecReadResult::Broken;
    if (p.status != 0) return RecReadResult::Absent;
    int skipped = 0;
    for (;;) {
        if (!m_link.receive(p)) return RecReadResult::Broken;
        if (p.code == REC_CMD_READ_FILE) {
            // Repeated answers to the request come before the data; a recorder that sends only them has failed.
            if (++skipped > 64) return RecReadResult::Broken;
            continue;
        }
        if (p.code != REC_CMD_FILE_DATA) return RecReadResult::Broken;
        if (p.length == 0) break;
        // Checked before the bytes are used, since a length beyond REC_DATA_SIZE would read past
        // the packet's data.
        if (p.length < 0 || p.length > REC_DATA_SIZE) return RecReadResult::Broken;
        const char* bytes = reinterpret_cast<const char*>(p.data);
        // A short write to local ends the transfer, while the result of writing copy is ignored,
        // so a failing copy does not stop the main file. Either may be null.
        if (local && local->write(bytes, p.length) != p.length) return RecReadResult::Broken;
        if (copy) copy->write(bytes, p.length);
    }
    // The recorder closes a file with one more packet.
    m_link.receive(p);
    return RecReadResult::Complete;
}

RecReadResult RecorderSession::readAll(const QString& name, QByteArray* out, qint64 limit) {
    // A sink that refuses to grow past the limit breaks the transfer.
    class Limited : public QIODevice {
    public:
        Limited(QByteArray* b, qint64 lim) : m_b(b), m_limit(lim) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    protected:
        // QIODevice requires this override; the sink is only written to.
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* d, qint64 n) override {
            // The -1 differs from the length readFile expects, so it returns Broken. A file of
            // exactly limit bytes still fits, and after a refusal *out keeps the part received
            // before it.
            if (m_b->size() + n > m_limit) return -1;
            m_b->append(d, n);
            return n;
        }
    private:
        QByteArray* m_b;
        qint64 m_limit;
    };
    out->clear();
    Limited sink(out, limit);
    return readFile(name, &sink);
}

RecWriteResult RecorderSession::writeFile(const QString& name, QIODevice* source) {
    REC_PACKET p;
    if (!recRequestWithName(p, REC_CMD_WRITE_FILE, name)) return RecWriteResult::Refused;
    if (!m_link.send(p)) return RecWriteResult::Refused;
    const bool answered = m_link.receive(p);
    // Refused means no transfer began, so no end packet is sent. Without an answer the data is
    // skipped too, but the end still goes out and the result is Broken.
    if (answered && p.status != 0) return RecWriteResult::Refused;
    bool whole = answered;
    // A null source sends no data, only the request and the end.
    while (whole && source) {
        REC_PACKET chunk = recRequest(REC_CMD_WRITE_DATA);
        const qint64 n = source->read(reinterpret_cast<char*>(chunk.data), REC_DATA_SIZE);
        // A negative count is a read error and makes the result Broken; 0 is the normal end of the
        // source. The last chunk may be short, and its length field tells the recorder how much of
        // it counts.
        if (n < 0) whole = false;
        if (n <= 0) break;
        chunk.length = std::int32_t(n);
        if (!m_link.send(chunk)) whole = false;
    }
    // The end goes out whatever happened since the request, so that the recorder closes the file.
    REC_PACKET end = recRequest(REC_CMD_WRITE_END);
    if (!m_link.send(end)) whole = false;
    // Takes the recorder's answer to the end packet, which could otherwise be read as the reply to
    // the next request. Whether it comes does not change the result.
    m_link.receive(end);
    return whole ? RecWriteResult::Written : RecWriteResult::Broken;
}

bool RecorderSession::removeFile(const QString& name) {
    REC_PACKET p;
    // A name that is empty or too long is refused here, before anything is sent.
    if (!recRequestWithName(p, REC_CMD_REMOVE_FILE, name)) return false;
    return exchange(p);
}

} // namespace kuv::kadc
