// The autonomous recorder's replies from bytes: a script of reply packets (and
// of failed sends and receives) drives the list, file read, status and write
// exchanges; the list text stays within the list buffer's entries, a read
// keeps within its limit and a write always ends with its end packet. The same
// bytes go through CONFIG.PAR, the start-time text and the copy-file name.
#include "fuzz_support.h"

#include <RecPacket.h>

#include <QBuffer>

#include <algorithm>
#include <cstring>

using namespace kuv::kadc;

namespace {

// Replies taken from the input: a control byte, then a packet's bytes (short packets are zero-filled).
class ScriptLink : public RecLink {
public:
    ScriptLink(const std::uint8_t* d, std::size_t n) : m_d(d), m_n(n) {}
    bool send(REC_PACKET& p) override {
        sent.push_back(p.code);
        if (p.code == REC_CMD_WRITE_DATA && (p.length < 1 || p.length > REC_DATA_SIZE))
            kuv::fuzz::fail("a data packet out of its bounds");
        return take() % 7 != 0;
    }
    bool receive(REC_PACKET& p) override {
        if (m_at >= m_n || ++m_receives > 4000) return false;
        const std::uint8_t control = take();
        if (control % 11 == 0) return false;
        p = REC_PACKET();
        const std::size_t n = std::min<std::size_t>(control % 2 ? 16 : REC_PACKET_SIZE, m_n - m_at);
        std::memcpy(&p, m_d + m_at, n);
        m_at += n;
        return true;
    }
    std::vector<std::uint16_t> sent;

private:
    std::uint8_t take() { return m_at < m_n ? m_d[m_at++] : 0; }
    const std::uint8_t* m_d;
    std::size_t m_n;
    std::size_t m_at = 0;
    int m_receives = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        ScriptLink link(data, size);
        RecorderSession s(link);
        const QString list = s.listFiles();
        if (list.count(u';') > REC_LIST_CAPACITY / REC_LIST_ENTRY) kuv::fuzz::fail("more names than the buffer holds");
        QByteArray file;
        const RecReadResult r = s.readAll(QStringLiteral("LOG.log"), &file, 4096);
        if (file.size() > 4096) kuv::fuzz::fail("a read past its limit");
        if (r != RecReadResult::Complete && !file.isEmpty() && r != RecReadResult::Broken)
            kuv::fuzz::fail("an absent file with bytes");
        RecTime t;
        if (s.status(&t)) recTimeText(recUtcToLocal(t));
        QByteArray content(1500, 'x');
        QBuffer source(&content);
        source.open(QIODevice::ReadOnly);
        link.sent.clear();
        if (s.writeFile(QStringLiteral("LOG.log"), &source) != RecWriteResult::Refused &&
            (link.sent.empty() || link.sent.back() != REC_CMD_WRITE_END))
            kuv::fuzz::fail("a started write without its end");
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RecConfig c;
    if (c.assign(bytes.left(REC_CONFIG_SIZE))) {
        const RecConfig before = c;
        c.setGpsDelay(c.duration());
        c.setDuration(c.gpsDelay());
        c.setStart(c.start());
        if (c.toBytes().size() != REC_CONFIG_SIZE) kuv::fuzz::fail("CONFIG.PAR changed its size");
        if (std::memcmp(c.bytes.data(), before.bytes.data(), 2) != 0) kuv::fuzz::fail("a byte outside the fields changed");
    }
    const QString text = QString::fromUtf8(bytes.left(64));
    std::int64_t seconds = 0;
    recParseStartText(text, &seconds);
    recCopyFileName(text, QStringLiteral("C:\\A\\B"));
    recCopyFileName(text, QString(300, u'x'));
    REC_PACKET p;
    recRequestWithName(p, REC_CMD_READ_FILE, QString::fromLatin1(bytes));
    return 0;
}
