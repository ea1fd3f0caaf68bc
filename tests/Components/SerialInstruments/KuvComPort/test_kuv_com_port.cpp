// The RS-232 port component against a raw peer on a pty: texts and byte arrays
// out while the exchange is on, received chunks as text records and byte
// arrays, bursts whole and in order, line settings at run start, the property
// texts, and a missing port that leaves the component silent.
#include <ComPort.h>
#include <SerialSim.h>

#include "../../../support/component_rig.h"

#include <kuv/window.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.ComPort.1");
enum : DISPID { PORT = 1, BODE = 2, PARITY = 3, DATA = 4, STOPBIT = 5, RTI = 6, RTM = 7, RTC = 8, WTM = 9, WTC = 10 };

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvComPort"));
        sim = std::make_unique<serialsim::SerialSim>(std::make_unique<serialsim::RawPeer>());
        ASSERT_TRUE(sim->ok());
        sim->mapToCom(5);
        rig = makeRig(host, kProgId, {{3, 6}, {6, 8}});
        host.put(*rig.block, PORT, Variant(std::int32_t(5)));
    }
    void TearDown() override { serialsim::installBackend(nullptr); }

    void sendText(const QString& text) {
        ValueRecord r = ValueRecord::text(&text);
        host.sendRecord(*rig.block, 1, &r);
    }
    // What contact 3 delivered, joined, and the floats of contact 6.
    QByteArray textOut() const {
        QByteArray out;
        for (const Received& r : rig.sink->received)
            if (r.pin == 6) for (QChar c : r.text) out += char(c.unicode());
        return out;
    }
    std::vector<float> floatsOut() const {
        std::vector<float> out;
        for (const Received& r : rig.sink->received)
            if (r.pin == 8) out.insert(out.end(), r.floats.begin(), r.floats.end());
        return out;
    }
    bool waitOut(int bytes, int timeoutMs = 5000) {
        return waitHandlingSent([&] { return textOut().size() >= bytes; }, timeoutMs);
    }

    TestHost host;
    std::unique_ptr<serialsim::SerialSim> sim;
    Rig rig;
};

TEST_F(ComPortTest, PropertyTextsAndClamps) {
    struct Case {
        DISPID id;
        QString set;
        QString get;
    };
    const Case cases[] = {
        {BODE, QStringLiteral("57600"), QStringLiteral("57600")},     // not in the list, accepted
        {BODE, QStringLiteral("abc"), QStringLiteral("57600")},       // not a number: unchanged
        {BODE, QStringLiteral("4800 baud"), QStringLiteral("4800")},  // the leading number
        {PARITY, QStringLiteral("Even"), QStringLiteral("Even")},
        {PARITY, QStringLiteral("Space"), QStringLiteral("Space")},
        {PARITY, QStringLiteral("even"), QStringLiteral("No")},       // none of the five names
        {DATA, QStringLiteral("7"), QStringLiteral("7")},
        {DATA, QStringLiteral("x"), QStringLiteral("7")},
        {STOPBIT, QStringLiteral("2"), QStringLiteral("2")},
        {STOPBIT, QStringLiteral("1.5"), QStringLiteral("1.5")},
        {STOPBIT, QStringLiteral("3"), QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        ASSERT_EQ(host.put(*rig.block, c.id, Variant(c.set)), S_OK);
        EXPECT_EQ(host.get(*rig.block, c.id).toString(), c.get);
    }
    for (DISPID id : {RTI, RTM, RTC, WTM, WTC}) {
        host.put(*rig.block, id, Variant(std::int32_t(100 + id)));
        EXPECT_EQ(host.get(*rig.block, id).toInt(), 100 + id);
    }
}

TEST_F(ComPortTest, ExchangeOnlyWhileEnabled) {
    host.start();
    // Contact 2 at 0: the port is open, nothing goes either way.
    sendText(QStringLiteral("quiet\n"));
    const float arr[] = {1, 2};
    host.sendArray(*rig.block, 5, arr, 2);
    sim->sendRaw("ignored");
    processPending(20);
    waitHandlingSent([] { return false; }, 100);
    EXPECT_TRUE(rig.sink->received.empty());

    host.sendLong(*rig.block, 2, 1);
    sendText(QStringLiteral("Hi there\n"));
    ASSERT_TRUE(sim->waitForReceived(9));
    const float values[] = {3.4f, 3.5f, -2.0f, 300.0f, std::nanf(""), 254.49f};
    host.sendArray(*rig.block, 5, values, 6);
    ASSERT_TRUE(sim->waitForReceived(15));
    EXPECT_EQ(sim->received(), QByteArray("Hi there\n\x03\x04\x00\xff\x00\xfe", 15));

    // Received bytes: H, i, line feed -> a three-character text and the floats 72, 105, 10.
    sim->sendRaw("Hi\n");
    ASSERT_TRUE(waitOut(3));
    EXPECT_EQ(textOut(), QByteArray("Hi\n"));
    EXPECT_EQ(floatsOut(), (std::vector<float>{72, 105, 10}));
    const Received* rec = rig.sink->last(6);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->record.type, std::uint32_t(RECORD_TEXT));

    // Bursts over 512 bytes arrive whole and in order, NUL and high bytes included.
    rig.sink->clear();
    QByteArray burst(3000, '\0');
    for (int i = 0; i < burst.size(); ++i) burst[i] = char((i * 13) & 0xff);
    sim->sendRaw(burst);
    ASSERT_TRUE(waitOut(int(burst.size())));
    EXPECT_EQ(textOut(), burst);
    const std::vector<float> f = floatsOut();
    ASSERT_EQ(f.size(), std::size_t(burst.size()));
    for (int i = 0; i < burst.size(); ++i) ASSERT_EQ(f[std::size_t(i)], float(static_cast<unsigned char>(burst[i])));

    // Stop: the port closes; nothing after it.
    host.stop();
    rig.sink->clear();
    sim->sendRaw("after");
    processPending(20);
    waitHandlingSent([] { return false; }, 100);
    EXPECT_TRUE(rig.sink->received.empty());
}

TEST_F(ComPortTest, LineSettingsReachThePortAtRunStart) {
    kuvserial::RecordingBackend recorder;
    serialsim::installBackend(&recorder);
    host.put(*rig.block, BODE, Variant(QStringLiteral("19200")));
    host.put(*rig.block, PARITY, Variant(QStringLiteral("Odd")));
    host.put(*rig.block, DATA, Variant(QStringLiteral("7")));
    host.put(*rig.block, STOPBIT, Variant(QStringLiteral("2")));
    host.start();
    const kuvserial::LineSettings now = recorder.current(sim->slavePath());
    EXPECT_EQ(now.baudRate, 19200);
    EXPECT_EQ(now.parity, 1);
    EXPECT_EQ(now.byteSize, 7);
    EXPECT_EQ(now.stopBits, 2);
    int baud = 0;
    bool two = false;
    ASSERT_TRUE(sim->lineSettings(&baud, &two));
    EXPECT_EQ(baud, 19200);
    EXPECT_TRUE(two);

    // Refused while open (1.5 stop bits): the port closes, the property keeps the requested value.
    host.put(*rig.block, STOPBIT, Variant(QStringLiteral("1.5")));
    EXPECT_EQ(host.get(*rig.block, STOPBIT).toString(), QStringLiteral("1.5"));
    host.sendLong(*rig.block, 2, 1);
    sendText(QStringLiteral("x"));
    processPending(20);
    EXPECT_TRUE(sim->received().isEmpty());
    host.stop();
}

TEST_F(ComPortTest, AMissingPortLeavesTheComponentSilent) {
    host.put(*rig.block, PORT, Variant(std::int32_t(90)));
    host.start();
    host.sendLong(*rig.block, 2, 1);
    sendText(QStringLiteral("nowhere\n"));
    const float values[] = {1, 2, 3};
    host.sendArray(*rig.block, 5, values, 3);
    processPending(20);
    EXPECT_TRUE(rig.sink->received.empty());
    host.stop();
    EXPECT_TRUE(sim->received().isEmpty());
}

} // namespace
