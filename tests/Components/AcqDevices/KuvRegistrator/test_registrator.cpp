// The autonomous recorder against the simulated recorder: clock set and poll,
// list, log append and read, delete, CONFIG.PAR settings, broken transfers and
// unplugging, the device menu and the work folder.
#include "../kadc_test.h"
#include "../kadc_vectors.h"

#include <RecPacket.h>

#include <kuv/codepage.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <ctime>

using namespace kuv;
using namespace kuv::test;
using namespace kuv::kadc;

namespace {

// Device type used for every simulated recorder in these tests. Faults, unplugging and lookups
// name the device by this type and its number, so all of them must use the same pair.
constexpr std::int32_t T = KADC_TYPE_MXX_U2;

// Sets the process time zone for one scope and puts the former one back on leaving it, also when
// an ASSERT returns early. Scopes may nest, because each restores what it found.
struct ZoneScope {
    explicit ZoneScope(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied before setenv, which may invalidate the pointer. m_had keeps a TZ that was not
        // set apart from an empty one, so that the destructor can remove the variable again.
        if (old) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope() {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    bool m_had = false;
    std::string m_old;
};

// Fixture with one simulated recorder, number 0 and serial number 77, present before any component
// is created. Tests drive the component through its contacts and compare its outputs with the
// files, clock and request list of the simulated recorder.
class Registrator : public KadcComponentTest {
protected:
    void SetUp() override {
        KadcComponentTest::SetUp();
        registerComponentModule(QStringLiteral("KuvRegistrator"));
        kadcsim::addDevice(kadcDevice(T, 0, "Registrator", 77, "recorder"));
    }
    // Single tests switch the steady and system clocks to stepped time. Undoing it here and not at
    // the end of a test covers tests that stop early at an ASSERT.
    void TearDown() override {
        setSteppedSteadyTime(false);
        setSteppedSystemTime(std::nan(""));
        KadcComponentTest::TearDown();
    }
    // Gives the simulated recorder behind a device number. Number 0 comes from SetUp; a test that
    // asks for another must add that device first.
    kadcsim::RecorderResponder& rec(std::int32_t number = 0) {
        auto* r = dynamic_cast<kadcsim::RecorderResponder*>(kadcsim::responder(T, number));
        EXPECT_NE(r, nullptr);
        return *r;
    }
    TestHost::Component& make() {
        TestHost::Component& c = host.create(QStringLiteral("Kuv.Registrator.1"), false);
        // The probes are keyed by output contact and sit on every output the tests read. A second
        // make() in one test would replace the map, so earlier probes would no longer be reachable
        // through outs.
        outs = watch(c, {5, 8, 11, 12, 15, 16});
        return c;
    }
    // A missing file gives an empty vector, so the size checks in the tests report it instead of
    // an access to an empty optional.
    std::vector<std::uint8_t> config() { return rec().file("CONFIG.PAR").value_or(std::vector<std::uint8_t>{}); }

    std::map<std::int32_t, Probe*> outs;
};

TEST(RecorderPackets, ClockWordsAndStatusTimesMatchTheReference) {
    for (const auto& c : kadc_vectors::kClock) {
        const REC_PACKET p = recClockRequest(double(c.unix));
        EXPECT_EQ(p.code, REC_CMD_SET_CLOCK);
        // The 32-bit clock word is split into two 16-bit fields: bits 0-15 at offset 0 and bits
        // 16-31 at offset 2. Day, month and year follow at 4, 6 and 8.
        EXPECT_EQ(recU16(p, 0), c.word & 0xFFFF) << c.unix;   // low half first
        EXPECT_EQ(recU16(p, 2), c.word >> 16) << c.unix;
        EXPECT_EQ(recU16(p, 4), c.day);
        EXPECT_EQ(recU16(p, 6), c.month);
        EXPECT_EQ(recU16(p, 8), c.yearField);
    }
    for (const auto& c : kadc_vectors::kStatus) {
        // The zone changes with each row and must be in force while the UTC time of the packet is
        // turned into local text.
        ZoneScope zone(c.tz);
        REC_PACKET p;
        recPutU16(p, 0, c.word);
        recPutU16(p, 4, std::uint16_t(c.day));
        recPutU16(p, 6, std::uint16_t(c.month));
        recPutU16(p, 8, std::uint16_t(c.yearField));
        EXPECT_EQ(recTimeText(recUtcToLocal(recStatusTime(p))), QString::fromLatin1(c.local)) << c.tz;
    }
    // Fields no clock has give zeros, not a wrapped date.
    REC_PACKET bad;
    recPutU16(bad, 0, 0xFFFF);
    EXPECT_EQ(recTimeText(recUtcToLocal(recStatusTime(bad))), QStringLiteral("0000-00-00 00:00:00"));
}

TEST(RecorderPackets, StartTextsAndCopyNames) {
    for (const auto& c : kadc_vectors::kStart) {
        ZoneScope zone(c.tz);
        std::int64_t s = 0;
        ASSERT_TRUE(recParseStartText(QString::fromLatin1(c.text), &s)) << c.text;
        EXPECT_EQ(s, c.seconds) << c.tz << " " << c.text;
    }
    // 42 is a marker: a text without a date, or no text, must return false and leave the caller's
    // value untouched.
    std::int64_t s = 42;
    EXPECT_FALSE(recParseStartText(QStringLiteral("12:30:00"), &s));
    EXPECT_FALSE(recParseStartText(QString(), &s));
    EXPECT_EQ(s, 42);

    const QString cur = QStringLiteral("C:\\A\\B");
    // Each leading "..\" takes one folder off the current one. From C:\A\B the first gives C:\A
    // and the second C:\; a third has nothing left to remove and stays at the root. A bare name
    // goes into the current folder, while a name with a folder or drive of its own is returned
    // unchanged.
    EXPECT_EQ(recCopyFileName(QStringLiteral("..\\copy.log"), cur), QStringLiteral("C:\\A\\copy.log"));
    EXPECT_EQ(recCopyFileName(QStringLiteral("..\\..\\..\\copy.log"), cur), QStringLiteral("C:\\copy.log"));
    EXPECT_EQ(recCopyFileName(QStringLiteral("copy.log"), cur), QStringLiteral("C:\\A\\B\\copy.log"));
    EXPECT_EQ(recCopyFileName(QStringLiteral("sub\\copy.log"), cur), QStringLiteral("sub\\copy.log"));
    EXPECT_EQ(recCopyFileName(QStringLiteral("D:\\x.log"), cur), QStringLiteral("D:\\x.log"));
    EXPECT_EQ(recCopyFileName(QString(), cur), QString());

    REC_PACKET p;
    // The name travels with a terminating zero in the 504-byte data field, so 503 characters are
    // the longest that fit.
    EXPECT_TRUE(recRequestWithName(p, REC_CMD_READ_FILE, QString(503, u'a')));
    EXPECT_FALSE(recRequestWithName(p, REC_CMD_READ_FILE, QString(504, u'a')));
}

// Replies from a list; every packet sent is kept.
class ScriptedLink : public RecLink {
public:
    std::deque<REC_PACKET> replies;
    std::vector<REC_PACKET> sent;
    int receives = 0;
    bool send(REC_PACKET& p) override {
        // A copy is stored, so a session that reuses its packet object for the next request does
        // not change what was recorded.
        sent.push_back(p);
        return true;
    }
    bool receive(REC_PACKET& p) override {
        // Counts the attempts, also those that find the list empty. An exhausted list acts as a
        // failed receive, so a session that waits for one reply too many gets an error and does
        // not hang.
        ++receives;
        if (replies.empty()) return false;
        p = replies.front();
        replies.pop_front();
        return true;
    }
    static REC_PACKET packet(std::uint16_t code, std::uint16_t status = 0, std::int32_t length = 0) {
        REC_PACKET p = recRequest(code);
        p.status = status;
        p.length = length;
        return p;
    }
};

TEST(RecorderPackets, ReadAndWriteExchanges) {
    ScriptedLink link;
    RecorderSession s(link);
    // The first packet answers the request and the second, with no file data, is passed over. Then
    // come 10 bytes, the packet of length 0 that ends the file, and one more that is taken after
    // the end. That makes five receives, and the status packet stays in the list.
    link.replies = {ScriptedLink::packet(REC_CMD_READ_FILE), ScriptedLink::packet(REC_CMD_READ_FILE),
                    ScriptedLink::packet(REC_CMD_FILE_DATA, 0, 10), ScriptedLink::packet(REC_CMD_FILE_DATA, 0, 0),
                    ScriptedLink::packet(REC_CMD_READ_FILE), ScriptedLink::packet(REC_CMD_STATUS)};
    QByteArray file;
    EXPECT_EQ(s.readAll(QStringLiteral("A.LOG"), &file), RecReadResult::Complete);
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(link.receives, 5);   // one further packet after the end
    EXPECT_EQ(link.replies.size(), 1u);

    // A data packet longer than its field breaks the read; a first reply with a status is an absent file.
    link.replies = {ScriptedLink::packet(REC_CMD_READ_FILE), ScriptedLink::packet(REC_CMD_FILE_DATA, 0, 505)};
    EXPECT_EQ(s.readAll(QStringLiteral("A.LOG"), &file), RecReadResult::Broken);
    link.replies = {ScriptedLink::packet(REC_CMD_READ_FILE, 1)};
    EXPECT_EQ(s.readAll(QStringLiteral("A.LOG"), &file), RecReadResult::Absent);

    // 1008 is exactly two full packets of 504 bytes, the edge case where an extra empty data
    // packet could slip in. Expected are the opening request, two data packets and the end packet.
    // Only two replies are scripted, so waiting for an answer to a data packet would run the list
    // dry.
    QByteArray bytes(1008, 'z');
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    link.sent.clear();
    link.replies = {ScriptedLink::packet(REC_CMD_WRITE_FILE), ScriptedLink::packet(REC_CMD_WRITE_END)};
    EXPECT_EQ(s.writeFile(QStringLiteral("A.LOG"), &source), RecWriteResult::Written);
    ASSERT_EQ(link.sent.size(), 4u);
    EXPECT_EQ(link.sent[0].code, REC_CMD_WRITE_FILE);
    // Building the array from a plain char pointer stops at the first zero, so this also checks
    // that the name is terminated.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(link.sent[0].data)), QByteArray("A.LOG"));
    for (int i : {1, 2}) {
        EXPECT_EQ(link.sent[std::size_t(i)].code, REC_CMD_WRITE_DATA);
        EXPECT_EQ(link.sent[std::size_t(i)].length, 504);
    }
    EXPECT_EQ(link.sent[3].code, REC_CMD_WRITE_END);
    EXPECT_EQ(link.sent[3].length, 0);

    // A list reply longer than the buffer is read only as far as the buffer holds.
    link.replies.clear();
    // The announced length is the largest 32-bit value, so only the capacity of the buffer can end
    // the reading.
    REC_PACKET first = ScriptedLink::packet(REC_CMD_LIST_FILES, 0, 0x7FFFFFFF);
    first.data[0] = 100;
    link.replies.push_back(first);
    REC_PACKET names = ScriptedLink::packet(REC_CMD_LIST_FILES);
    // Each packet is filled with 21 entries of 24 bytes, 504 in all. Copying two bytes takes the
    // letter and its terminating zero.
    for (int e = 0; e < 21; ++e) std::memcpy(names.data + e * 24, "N", 2);
    for (int i = 0; i < 600; ++i) link.replies.push_back(names);
    const QString list = s.listFiles();
    EXPECT_EQ(list.count(u';'), REC_LIST_CAPACITY / REC_LIST_ENTRY);
    // 477 packets carry up to 10017 entries, just enough to fill the buffer; the other 123 must
    // remain unread. The number follows from REC_LIST_CAPACITY and has to change with it.
    EXPECT_EQ(link.replies.size(), 600u - 477u);
}

TEST_F(Registrator, ClockIsSetAndPolledInLocalTime) {
    ZoneScope zone("Europe/Moscow");
    TestHost::Component& c = make();
    // Switched before the run starts, so that the poll is driven by the steps below and not by
    // real time.
    setSteppedSteadyTime(true);
    host.start();
    // Before a clock setting the poll stays silent.
    advanceSteadyTime(2100);
    processPending();
    EXPECT_TRUE(outs[16]->received.empty());

    // The component takes the time from the system clock, stepped to a known second. The recorder
    // must hold it in UTC, although the test runs in Moscow time.
    setSteppedSystemTime(double(kadc_vectors::kClock[0].unix));   // 2017-06-05 23:59:59 UTC
    pulse(c, 1);
    EXPECT_EQ(rec().clock, (kadcsim::RecorderResponder::Clock{2017, 6, 5, 23, 59, 59}));

    // A value other than the one just set shows that the poll reads the recorder and does not
    // repeat the time that was sent. 17:33:30 UTC is 20:33:30 in Moscow.
    rec().clock = {2017, 6, 5, 17, 33, 30};
    advanceSteadyTime(2100);
    processPending();
    ASSERT_EQ(outs[16]->received.size(), 1u);
    EXPECT_EQ(outs[16]->received[0].text, QStringLiteral("2017-06-05 20:33:30"));

    // AllowUpdateTime(0) stops the poll.
    host.call(c, 3, {Variant(std::uint8_t(0))});
    advanceSteadyTime(2100);
    processPending();
    // The count is still the one message from before, so the poll stopped although the component
    // is still running.
    EXPECT_EQ(outs[16]->received.size(), 1u);
    host.stop();
}

TEST_F(Registrator, ListsTheDiskAndAnEmptyDisk) {
    TestHost::Component& c = make();
    setSteppedSteadyTime(true);   // the list's pause passes at once
    rec().putText("LOG.log", "x");
    // With CONFIG.PAR, which the simulated recorder has from the start, and the log this makes 42
    // names. At 21 entries a packet that fills two packets exactly.
    for (int i = 0; i < 40; ++i) rec().putFile(QStringLiteral("D%1.BIN").arg(i, 3, 10, QChar(u'0')).toStdString(), {1});
    pulse(c, 7);
    ASSERT_EQ(outs[8]->received.size(), 1u);
    QString expected = QStringLiteral("CONFIG.PAR;LOG.log;");
    for (int i = 0; i < 40; ++i) expected += QStringLiteral("D%1.BIN;").arg(i, 3, 10, QChar(u'0'));
    EXPECT_EQ(outs[8]->received[0].text, expected);   // 42 entries over two list packets

    rec().clearDisk();
    pulse(c, 7);
    ASSERT_EQ(outs[8]->received.size(), 2u);
    EXPECT_EQ(outs[8]->received[1].text, QStringLiteral("Диск пуст"));
}

TEST_F(Registrator, LogIsAppendedAndReadBack) {
    TestHost::Component& c = make();
    EXPECT_EQ(host.get(c, 1).toString(), QStringLiteral("LOG.log"));
    rec().putText("LOG.log", "first\r\n");
    // Contact 2 only hands over the line; the pulse on contact 3 does the append.
    sendText(c, 2, QStringLiteral("вторая строка"));
    pulse(c, 3);
    // On the recorder the line is stored in the ANSI code page and ends in CR LF. The read at
    // contact 4 turns it back into Unicode with a single LF, so the two expected texts differ.
    const QByteArray line = toAnsi(QStringLiteral("вторая строка"));
    EXPECT_EQ(rec().text("LOG.log"), "first\r\n" + line.toStdString() + "\r\n");
    pulse(c, 4);
    ASSERT_EQ(outs[5]->received.size(), 1u);
    EXPECT_EQ(outs[5]->received[0].text, QStringLiteral("first\nвторая строка\n"));

    // Without a log on the recorder the append makes one with the new line only.
    rec().eraseFile("LOG.log");
    sendText(c, 2, QStringLiteral("only"));
    pulse(c, 3);
    EXPECT_EQ(rec().text("LOG.log"), std::string("only\r\n"));

    // A read of a log that is not there sends an empty text and goes on.
    pulse(c, 6);
    // Contact 6 removes the log named by property 1. This is checked first, so that the empty text
    // below really comes from an absent file.
    EXPECT_FALSE(rec().file("LOG.log"));
    pulse(c, 4);
    ASSERT_EQ(outs[5]->received.size(), 2u);
    EXPECT_EQ(outs[5]->received[1].text, QString());
}

TEST_F(Registrator, AnOverwriteRefusingRecorderGetsTheLogRemovedFirst) {
    TestHost::Component& c = make();
    rec().refuseOverwrite = true;
    rec().putText("LOG.log", "a\r\n");
    sendText(c, 2, QStringLiteral("b"));
    pulse(c, 3);
    // The old line survives the removal because the log is read before it is deleted and then
    // written back whole with the new line. Exactly one removal is expected.
    EXPECT_EQ(rec().text("LOG.log"), std::string("a\r\nb\r\n"));
    const auto& r = rec().requests;
    EXPECT_EQ(std::count(r.begin(), r.end(), std::uint16_t(REC_CMD_REMOVE_FILE)), 1);
}

TEST_F(Registrator, BrokenTransfersLoseNoLog) {
    TestHost::Component& c = make();
    // 1200 bytes need three data packets of 504, 504 and 192, so a transfer can break in the
    // middle.
    rec().putText("LOG.log", std::string(1200, 'k'));
    // Sent once for the whole test: each later pulse on contact 3 appends this same text.
    sendText(c, 2, QStringLiteral("new"));

    // The read breaks after its second data packet: nothing on the recorder changes.
    kadcsim::injectFault({"KReceiveCommand", T, 0, KADC_ERR_FAULT, 3, 1});
    // Three receives succeed, the reply and two data packets, and the fourth fails. The component
    // then holds 1008 of 1200 bytes, and writing those back would cut the log.
    pulse(c, 3);
    EXPECT_EQ(rec().text("LOG.log"), std::string(1200, 'k'));
    for (std::uint16_t code : rec().requests) {
        EXPECT_NE(code, REC_CMD_REMOVE_FILE);
        EXPECT_NE(code, REC_CMD_WRITE_FILE);
    }

    // A data packet that fails: the write still ends, and is made again whole.
    rec().requests.clear();
    // Two sends succeed, the read request and the write request; the third, the first data packet,
    // fails once. The retry therefore meets a working device.
    kadcsim::injectFault({"KSendCommand", T, 0, KADC_ERR_FAULT, 2, 1});
    pulse(c, 3);
    EXPECT_EQ(rec().text("LOG.log"), std::string(1200, 'k') + "new\r\n");
    // A write that was opened must also be ended when its data failed; otherwise the recorder
    // would count it as abandoned.
    EXPECT_EQ(rec().abandonedWrites, 0);

    // Unplugged in the middle of the read: the log stays, the component answers later calls.
    const std::string before = *rec().text("LOG.log");
    // Six more device calls work and then the device is gone, which falls inside the read of this
    // log.
    kadcsim::unplug(T, 0, 6);
    pulse(c, 3);
    kadcsim::replug(T, 0);
    EXPECT_EQ(rec().text("LOG.log"), before);
    pulse(c, 4);
    ASSERT_FALSE(outs[5]->received.empty());
    EXPECT_EQ(outs[5]->received.back().text.toStdString(), std::string(1200, 'k') + "new\n");
}

TEST_F(Registrator, ConfigFieldsAreWrittenKeepingEveryOtherByte) {
    ZoneScope zone("Europe/Moscow");
    TestHost::Component& c = make();
    const std::vector<std::uint8_t> original = config();
    ASSERT_EQ(original.size(), 80u);

    sendFloatValue(c, 9, 2.9f);
    std::vector<std::uint8_t> now = config();
    ASSERT_EQ(now.size(), 80u);
    // The value is a 16-bit field, low byte first, and the fraction is cut toward zero: 2.9
    // becomes 2 and, below, -2.9 becomes -2. Contact 11 still passes on the uncut value.
    EXPECT_EQ(now[2] | (now[3] << 8), 2);
    EXPECT_EQ(now[72] | (now[73] << 8), 1);
    ASSERT_EQ(outs[11]->received.size(), 1u);
    EXPECT_FLOAT_EQ(outs[11]->received[0].asFloat(), 2.9f);

    sendFloatValue(c, 9, -2.9f);
    now = config();
    EXPECT_EQ(std::int16_t(now[2] | (now[3] << 8)), -2);

    sendFloatValue(c, 13, 7200.7f);
    now = config();
    EXPECT_EQ(now[38] | (now[39] << 8) | (now[40] << 16) | (now[41] << 24), 7200);
    EXPECT_EQ(now[14] | (now[15] << 8) | (now[16] << 16) | (now[17] << 24), 0x20001);
    // Only bit 0x800 is added to this word; the other bits keep what the recorder had, so the
    // component has to read the word before it writes it.
    EXPECT_EQ((now[74] | (now[75] << 8)), (original[74] | (original[75] << 8)) | 0x800);

    sendText(c, 14, QString::fromLatin1(kadc_vectors::kStart[0].text));
    now = config();
    std::int64_t start = 0;
    // The start time is a 64-bit number with its lowest byte at 64, so the loop begins at byte 71
    // and shifts down to it.
    for (int i = 7; i >= 0; --i) start = (start << 8) | now[64 + i];
    EXPECT_EQ(start, kadc_vectors::kStart[0].seconds);
    ASSERT_EQ(outs[15]->received.size(), 1u);
    EXPECT_EQ(outs[15]->received[0].text, QString());

    // Every byte outside the fields is the recorder's own.
    for (int i = 0; i < 80; ++i) {
        // The ranges are the bytes that the three settings may touch: 2-3, 14-17, 38-41, and 64-75
        // for the start time with the two words after it. The check comes after all the writes, so
        // a stray change by one of them would show.
        const bool field = (i >= 2 && i < 4) || (i >= 14 && i < 18) || (i >= 38 && i < 42) || (i >= 64 && i < 76);
        if (!field) {
            EXPECT_EQ(now[i], original[i]) << i;
        }
    }

    // A start text that gives no time writes nothing.
    sendText(c, 14, QStringLiteral("now"));
    EXPECT_EQ(config(), now);

    // Contact 10 reads the three settings back.
    pulse(c, 10);
    // The counts include the earlier messages: two values and this read at contact 11, one and one
    // at contact 12. At contact 15 the refused text also produced a message, which makes three.
    ASSERT_EQ(outs[11]->received.size(), 3u);
    // The read gives the stored whole number -2, not the -2.9 that was passed on when it was set.
    EXPECT_EQ(outs[11]->received.back().asFloat(), -2.0f);
    ASSERT_EQ(outs[12]->received.size(), 2u);
    EXPECT_EQ(outs[12]->received.back().asFloat(), 7200.0f);
    ASSERT_EQ(outs[15]->received.size(), 3u);
    EXPECT_EQ(outs[15]->received.back().text, QString::fromLatin1(kadc_vectors::kStart[0].text));
}

TEST_F(Registrator, ConfigIsNeverWrittenWithoutTheRecordersOwnBytes) {
    TestHost::Component& c = make();
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // Four ways of not getting the full 80 bytes: no file, one byte too few, a receive that fails
    // after two good ones, and a device that vanishes after three calls.
    const std::vector<Case> cases = {
        {"absent", [&] { rec().eraseFile("CONFIG.PAR"); }},
        {"short", [&] { rec().putFile("CONFIG.PAR", std::vector<std::uint8_t>(79, 5)); }},
        {"read broken", [&] { kadcsim::injectFault({"KReceiveCommand", T, 0, KADC_ERR_FAULT, 2, 1}); }},
        {"unplugged", [&] { kadcsim::unplug(T, 0, 3); }},
    };
    for (const Case& k : cases) {
        rec().putFile("CONFIG.PAR", kadcsim::RecorderResponder::defaultConfig());
        k.arrange();
        // Taken after the disturbance, so the absent case expects the file to stay absent and the
        // short case expects its 79 bytes.
        const auto before = rec().file("CONFIG.PAR");
        rec().requests.clear();
        sendFloatValue(c, 9, 11.0f);
        // Both are undone before the next case, since a fault that was not used up would otherwise
        // strike there.
        kadcsim::replug(T, 0);
        kadcsim::clearFaults();
        EXPECT_EQ(rec().file("CONFIG.PAR"), before) << k.what;
        // Comparing the content alone would miss a write of identical bytes, so the requests are
        // checked as well.
        for (std::uint16_t code : rec().requests) EXPECT_NE(code, REC_CMD_WRITE_FILE) << k.what;
        ASSERT_FALSE(outs[11]->received.empty());
        EXPECT_EQ(outs[11]->received.back().asFloat(), 11.0f) << k.what;   // the value goes on all the same
    }
    // Contact 10 stops at the first setting it cannot read.
    rec().eraseFile("CONFIG.PAR");
    // The count before the pulse is kept because the four cases already left messages at contact
    // 11. Contact 12 has had none so far and must stay empty.
    const std::size_t gps = outs[11]->received.size();
    pulse(c, 10);
    EXPECT_EQ(outs[11]->received.size(), gps);
    EXPECT_TRUE(outs[12]->received.empty());
}

TEST_F(Registrator, ReadsAreCopiedToTheComputerFileAndWorkFilesStayPrivate) {
    const QString dir = toPosix(QStringLiteral("C:\\A\\B"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(setWinCurrentDirectory(QStringLiteral("C:\\A\\B")));
    TestHost::Component& c = make();
    // Property 2 names the copy on the computer. It is relative, so from C:\A\B it ends up in
    // C:\A.
    host.put(c, 2, Variant(QStringLiteral("..\\copy.log")));
    rec().putText("LOG.log", "abc\r\n");
    pulse(c, 4);
    QFile copy(toPosix(QStringLiteral("C:\\A\\copy.log")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy holds the recorder's bytes as they are, CR LF included, unlike the text sent to
    // contact 5.
    EXPECT_EQ(copy.readAll(), QByteArray("abc\r\n"));
    sendText(c, 2, QStringLiteral("d"));
    pulse(c, 3);
    // The current directory is shared by the whole process, so it is given back before the checks;
    // dir still holds the path used during the run.
    setWinCurrentDirectory(QString());

    // No work file in the current directory; the private folder is the owner's only and left empty.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/wtemp.log")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("wtemp.log")));
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
    const QFileInfo folder(cache + QStringLiteral("/kuvview/registrator"));
    ASSERT_TRUE(folder.isDir());
    // Group and others must not be able to read the folder, because the log passes through it
    // during an append.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_TRUE(QDir(folder.filePath()).entryList(QDir::Files).isEmpty());

    // A log name with separators stays a name inside the folder.
    host.put(c, 1, Variant(QStringLiteral("../up.log")));
    sendText(c, 2, QStringLiteral("e"));
    pulse(c, 3);
    // The recorder gets the name exactly as set, while the work file on the computer must not
    // follow the "..". That log did not exist, so it holds the new line only.
    EXPECT_EQ(rec().text("../up.log"), std::string("e\r\n"));
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/kuvview/up.log")));
    EXPECT_TRUE(QDir(folder.filePath()).entryList(QDir::Files).isEmpty());
}

TEST_F(Registrator, ZeroValuesOnlyEcho) {
    TestHost::Component& c = make();
    // All command contacts are tried with the value 0, and none may reach the recorder.
    for (std::int32_t pin : {1, 3, 4, 6, 7, 10}) pulse(c, pin, 0);
    EXPECT_TRUE(rec().requests.empty());
    // Any other word starts the command, a float's bit pattern included.
    pulse(c, 6, floatBits(0.5f));
    EXPECT_EQ(rec().requests, std::vector<std::uint16_t>{REC_CMD_REMOVE_FILE});
}

TEST_F(Registrator, DeviceMenuSelectsOnlyListedDevices) {
    kadcsim::addDevice(kadcDevice(T, 1, "Second", 78, "recorder"));
    kadcsim::addDevice(kadcDevice(T, 2, "Third", 79, "recorder"));
    TestHost::Component& c = make();
    LRESULT result = 0;
    // Opens the menu and picks identifier 1001. Identifiers are 1000 plus the position in the
    // list, so this is the second device, while the check mark still shows the first one as
    // current.
    const PopupMenuRequest m = showMenu(c, 1001, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(m.menu.items.size(), 3u);
    EXPECT_EQ(m.menu.items[0].text, QStringLiteral("Registrator №77"));
    EXPECT_TRUE(m.menu.items[0].checked);
    EXPECT_EQ(m.menu.items[2].id, 1002u);
    // A delete is used as the marker: it sends a single request even without a log, so the request
    // counts tell which recorder is selected.
    pulse(c, 6);
    EXPECT_EQ(rec(1).requests.size(), 1u);
    EXPECT_TRUE(rec(0).requests.empty());

    // Identifiers outside 1000 .. 1000 + n - 1 leave the choice as it was.
    for (WPARAM id : {999, 1003, 1060}) SendMessage(c.wnd, WM_COMMAND, id, 0);
    pulse(c, 6);
    EXPECT_EQ(rec(1).requests.size(), 2u);
    SendMessage(c.wnd, WM_COMMAND, 1002, 0);
    pulse(c, 6);
    EXPECT_EQ(rec(2).requests.size(), 1u);
}

TEST_F(Registrator, WithoutADeviceNothingIsSentAndNothingIsLeftOpen) {
    // Removed before the component is created, so it never gets to see a device.
    kadcsim::removeDevice(T, 0);
    TestHost::Component& c = make();
    for (std::int32_t pin : {1, 3, 4, 6, 7, 10}) pulse(c, pin);
    sendFloatValue(c, 9, 1.0f);
    // Not even the value at contact 9 is passed on here, unlike the case where a device was
    // present at the start and then vanished during the transfer.
    for (const auto& [pin, probe] : outs) EXPECT_TRUE(probe->received.empty()) << pin;
    EXPECT_EQ(kadcsim::callCount("KSendCommand"), 0);
}

} // namespace
