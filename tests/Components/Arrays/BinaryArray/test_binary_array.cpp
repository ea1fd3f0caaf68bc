// The archive reader through the test host, on archives the test writes, in a
// fixed time zone: the stretch, its scaling and offset, the X times, requests
// that send nothing, one read at a time, and closing during a read.
#include "../array_test_helpers.h"

#include <component_rig.h>
#include <test_paths.h>
#include <test_threads.h>

#include <SignalArchive.h>

#include <kuv/codepage.h>
#include <kuv/window.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

// Runs the archive reader block against channel files written into a temporary folder and checks
// the arrays it sends. The fixture writes channel 1, wires the block's two outputs to a probe and
// sets the request properties. A test then alters properties or files, pulses contact 5 and calls
// settle() before looking at the probe, because the read runs on its own thread and its results
// arrive through the window. Sample k of channel 1 holds k, so a received value shows directly
// which position in the archive was read.
const QString kArchive = QStringLiteral("Kuv.BinaryArray.1");
enum { DIRECTORY = 1, NUMBER = 2, START_DATE = 3, START_TIME = 4, INTERVAL = 5 };

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // write() returns -1 on error, so comparing with the full size catches both a failure and a
    // short write.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A parameter file of the data server's layout.
QByteArray parameters(const char* format, const char* absVolt = "0.001", const char* gain = "1",
                      const char* dc = "0.5", int lines = 17) {
    const QString all[] = {QStringLiteral("Испытание COMMENT"), QStringLiteral("GAIN %1").arg(gain),
                           QStringLiteral("ABSVOLT %1").arg(absVolt), QStringLiteral("FRQ  1000"),
                           QStringLiteral("TMI 0"), QStringLiteral("FRL 0"), QStringLiteral("FRH 500"),
                           QStringLiteral("FORMAT %1").arg(format), QStringLiteral("START  10:00:00.250"),
                           QStringLiteral("DATE  20.12.2016"), QStringLiteral("MAXLEVEL 10"),
                           QStringLiteral("SENSE 0"), QStringLiteral("CONVERT 1"), QStringLiteral("AMPL 1"),
                           QStringLiteral("REFER 0"), QStringLiteral("DC %1").arg(dc), QStringLiteral("CHANNEL 1")};
    QByteArray out;
    // The first `lines` entries are kept. With 10, the file ends after DATE: format, rate and
    // start are present, while DC and CHANNEL are missing.
    for (int i = 0; i < lines && i < 17; ++i) out += toAnsi(all[i]) + "\r\n";
    return out;
}

// Owns the archive folder, the host and one running block. The block and sink pointers belong to
// the host's rig, and a test that destroys the block must not use that pointer again.
class BinaryArray : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the block is created, and tzset() makes the C library take it up. The setting
        // is process-wide. On the archive's date this zone is one hour off UTC, so confusing the
        // two would miss the 60 s recording altogether.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        ASSERT_TRUE(tmp.isValid());
        // Channel 1: 60 s of floats at 1000 Hz, sample k = k.
        std::vector<float> f(60000);
        for (std::size_t k = 0; k < f.size(); ++k) f[k] = float(k);
        writeChannel(1, parameters("f2"), QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size() * 4)));
        registerComponentModule(QStringLiteral("KuvBinaryArray"));
        // The resting thread count, taken after the module is loaded and before any read. settle()
        // and the closing test both compare against it.
        threads = threadCount();
        // Block contact 6 (Y) goes to probe contact 2 and contact 7 (X) to probe contact 4, hence
        // arrays(2) and arrays(4) in the tests.
        const Rig r = makeRig(host, kArchive, {{6, 2}, {7, 4}});
        block = r.block;
        sink = r.sink;
        // The default request is 10:00:10 for 2 s on channel 1, which is samples 10000 to 11999 at
        // 1000 Hz.
        host.put(*block, DIRECTORY, Variant(tmp.path()));
        host.put(*block, START_DATE, Variant(QStringLiteral("20.12.2016")));
        host.put(*block, START_TIME, Variant(QStringLiteral("10:00:10")));
        host.put(*block, INTERVAL, Variant(2.0f));
        host.start();
    }
    void TearDown() override { host.stop(); }

    // Writes the parameter file and the sample file of channel n. An ASSERT in here leaves only
    // this helper, not the calling test.
    void writeChannel(int n, const QByteArray& anp, const QByteArray& ana) {
        ASSERT_TRUE(writeAll(archive::channelPath(tmp.path(), n, ".anp"), anp));
        ASSERT_TRUE(writeAll(archive::channelPath(tmp.path(), n, ".ana"), ana));
    }
    void pulse(std::int32_t word = 1) { host.sendValue(*block, 5, word, VT_KUV_LONG); }
    // Until the reader has ended and the window has handled what it posted.
    void settle() { settleThreads(threads); }
    // Collects the array messages for one probe contact in order of arrival. The pointers lead
    // into the sink's own record, so take them after settle() and drop them before sink->clear().
    std::vector<const Received*> arrays(std::int32_t pin) const {
        std::vector<const Received*> out;
        for (const Received& r : sink->received)
            if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == pin) out.push_back(&r);
        return out;
    }

    QTemporaryDir tmp;
    TestHost host;
    TestHost::Component* block = nullptr;
    Probe* sink = nullptr;
    int threads = 0;
};

} // namespace

TEST_F(BinaryArray, TheStretchWithItsOffsetAndTimes) {
    pulse();
    settle();
    const auto ys = arrays(2), xs = arrays(4);
    ASSERT_EQ(ys.size(), 1u);
    ASSERT_EQ(xs.size(), 1u);
    // For arrays the value field carries the number of points: 2 s at 1000 Hz gives 2000.
    ASSERT_EQ(ys[0]->value, 2000);
    ASSERT_EQ(xs[0]->value, 2000);
    EXPECT_EQ(ys[0]->type, ARRAY_FLOAT);
    EXPECT_EQ(ys[0]->text, helpOf(host, *block));
    for (int i = 0; i < 2000; ++i) {
        // DC 0.5 is added to the float samples, but ABSVOLT 0.001 is not applied, so the first
        // value is 10000.5. The index counts from 10:00:00 although START says 10:00:00.250. These
        // values are exact in a float, so plain equality holds.
        ASSERT_EQ(ys[0]->floats[std::size_t(i)], float(10000 + i) + 0.5f) << i;
        // X is in seconds from the start of the stretch, not of the archive: 0, 0.001, up to
        // 1.999.
        ASSERT_EQ(xs[0]->floats[std::size_t(i)], float(i / 1000.0)) << i;
    }
}

TEST_F(BinaryArray, IntegerSamplesScaled) {
    // 32-bit integers: ABSVOLT 0.001 / GAIN 10 (SENSE 0 counts as 1) plus DC.
    std::vector<std::int32_t> s(20000, 5000);
    // A different first sample shows the sign and that reading begins at sample 0: -2000 * 0.001 /
    // 10 = -0.2, while 5000 gives 0.5.
    s[0] = -2000;
    writeChannel(2, parameters("i2", "0.001", "10", "0"),
                 QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size() * 4)));
    // 16-bit integers as they are, DC not added.
    std::vector<std::int16_t> h(20000, -7);
    writeChannel(3, parameters("i", "0.001", "10", "3"),
                 QByteArray(reinterpret_cast<const char*>(h.data()), qsizetype(h.size() * 2)));
    host.put(*block, START_TIME, Variant(QStringLiteral("10:00:00")));
    // 0.1 s at 1000 Hz is 100 samples, well inside the 20000 written.
    host.put(*block, INTERVAL, Variant(0.1f));
    host.put(*block, NUMBER, Variant(std::int32_t(2)));
    pulse();
    // The first read has to finish before the second pulse, since a pulse during a read is
    // dropped.
    settle();
    host.put(*block, NUMBER, Variant(std::int32_t(3)));
    pulse();
    settle();
    const auto ys = arrays(2);
    ASSERT_EQ(ys.size(), 2u);
    ASSERT_EQ(ys[0]->value, 100);
    EXPECT_FLOAT_EQ(ys[0]->floats[0], -0.2f);
    EXPECT_FLOAT_EQ(ys[0]->floats[1], 0.5f);
    ASSERT_EQ(ys[1]->value, 100);
    // Neither the gain of 10 nor the DC of 3 shows in the 16-bit result; the last of the 100
    // points is still the raw -7.
    EXPECT_EQ(ys[1]->floats[99], -7.0f);
}

TEST_F(BinaryArray, RequestsThatSendNothing) {
    // 4000 bytes are 1000 floats, exactly the 1 s that the case asks for, so the amount of data is
    // no reason to refuse it.
    writeChannel(4, parameters("f2", "0.001", "1", "0", 10), QByteArray(4000, '\0'));   // 10 parameter lines
    struct Case { const char* what; const char* date; const char* time; float interval; std::int32_t number; };
    // Times are judged against a 60 s recording from 10:00:00. The first case, for example, would
    // run from second 10 to second 70.
    const Case cases[] = {
        {"ends after the archive", "20.12.2016", "10:00:10", 60, 1},
        {"starts before it", "20.12.2016", "09:59:59", 1, 1},
        {"600000 samples", "20.12.2016", "10:00:00", 600, 1},
        {"a short parameter file", "20.12.2016", "10:00:00", 1, 4},
        {"no such channel", "20.12.2016", "10:00:00", 1, 9},
        {"no month in 01.2.2016", "01.2.2016", "10:00:00", 1, 1},
        {"another day", "21.12.2016", "10:00:00", 1, 1},
        {"no time", "20.12.2016", "", 1, 1},
        {"no date", "", "10:00:00", 1, 1},
        {"interval 0", "20.12.2016", "10:00:00", 0, 1},
    };
    for (const Case& c : cases) {
        host.put(*block, START_DATE, Variant(QString::fromUtf8(c.date)));
        host.put(*block, START_TIME, Variant(QString::fromUtf8(c.time)));
        host.put(*block, INTERVAL, Variant(c.interval));
        host.put(*block, NUMBER, Variant(c.number));
        pulse();
        // An empty sink means something only once the reader has ended; checked earlier, it would
        // pass even if arrays were still on their way.
        settle();
        EXPECT_TRUE(sink->received.empty()) << c.what;
        sink->clear();
    }
    host.put(*block, DIRECTORY, Variant(QString()));
    host.put(*block, START_DATE, Variant(QStringLiteral("20.12.2016")));
    host.put(*block, START_TIME, Variant(QStringLiteral("10:00:00")));
    pulse();
    settle();
    EXPECT_TRUE(sink->received.empty()) << "no folder";
}

TEST_F(BinaryArray, PulsesAndInputs) {
    pulse(0);
    settle();
    EXPECT_TRUE(sink->received.empty()) << "a zero word is no pulse";
    host.stop();
    pulse();
    settle();
    EXPECT_TRUE(sink->received.empty()) << "nothing in design mode";
    host.start();

    // The texts of contacts 1 to 3 and the float of contact 4 become the properties.
    const QString dir = tmp.path(), date = QStringLiteral("20.12.2016"), time = QStringLiteral("10:00:30");
    // Emptied first, so that the folder read back below can only have come through contact 1.
    host.put(*block, DIRECTORY, Variant(QString()));
    // The records are built from the addresses of these strings, so the strings must be named
    // locals that outlive the sends.
    const ValueRecord rd = ValueRecord::text(&dir), rt = ValueRecord::text(&date), rm = ValueRecord::text(&time);
    host.sendRecord(*block, 1, &rd);
    host.sendRecord(*block, 2, &rt);
    host.sendRecord(*block, 3, &rm);
    host.sendValue(*block, 4, floatBits(0.5f), VT_KUV_FLOAT);
    EXPECT_EQ(host.get(*block, DIRECTORY).toString(), dir);
    EXPECT_EQ(host.get(*block, START_TIME).toString(), time);
    EXPECT_EQ(host.get(*block, INTERVAL).toFloat(), 0.5f);
    // Sent last, as the pulse starts the read with the properties set by the contacts before it.
    host.sendValue(*block, 5, floatBits(1.0f), VT_KUV_FLOAT);   // any non-zero word
    settle();
    const auto ys = arrays(2);
    ASSERT_EQ(ys.size(), 1u);
    // 0.5 s gives 500 points, and 30 s into the archive is sample 30000, plus DC 0.5.
    ASSERT_EQ(ys[0]->value, 500);
    EXPECT_EQ(ys[0]->floats[0], 30000.5f);

    // The setters' bounds.
    host.put(*block, NUMBER, Variant(std::int32_t(-4)));
    // Out-of-range values are clamped rather than refused: a channel below 1 becomes 1, a negative
    // interval becomes 0.
    EXPECT_EQ(host.get(*block, NUMBER).toInt(), 1);
    host.put(*block, INTERVAL, Variant(-3.0f));
    EXPECT_EQ(host.get(*block, INTERVAL).toFloat(), 0.0f);
}

TEST_F(BinaryArray, OneReadAtATime) {
    pulse();
    // Changed while the first read is pending. That read still delivers 10000.5, so it works with
    // the start time in force at its pulse.
    host.put(*block, START_TIME, Variant(QStringLiteral("10:00:20")));
    pulse();   // the first read's arrays are not sent yet: dropped
    settle();
    ASSERT_EQ(arrays(2).size(), 1u);
    EXPECT_EQ(arrays(2)[0]->floats[0], 10000.5f);
    // The dropped pulse was not queued, but the new start time stayed, so this read begins at
    // sample 20000.
    pulse();
    settle();
    ASSERT_EQ(arrays(2).size(), 2u);
    EXPECT_EQ(arrays(2)[1]->floats[0], 20000.5f);
}

TEST_F(BinaryArray, ClosingDuringARead) {
    host.put(*block, START_TIME, Variant(QStringLiteral("10:00:00")));
    // 59000 samples, a long read that still fits the recording, so it would deliver arrays if the
    // block stayed open.
    host.put(*block, INTERVAL, Variant(59.0f));
    pulse();
    host.destroy(*block);
    // Checked without settle(): destroy() itself must not return before the reader thread has
    // ended.
    EXPECT_EQ(threadCount(), threads);
    // Gives anything already posted a chance to be handled; none of it may reach the sink once the
    // block is gone.
    processPending(20);
    EXPECT_TRUE(arrays(2).empty());
}

TEST_F(BinaryArray, IdentityAndContacts) {
    // The registration tool lists the module.
    QString listed;
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.BinaryArray.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvBinaryArray.so\tДетерминированный массив из архива\t1\t0"))) << listed.toStdString();

    // A fresh block, because the fixture's has had its properties changed and could not show the
    // defaults checked below.
    TestHost::Component& design = host.create(kArchive, false);
    EXPECT_EQ(helpOf(host, design), QStringLiteral("Детерминированный массив из архива_1"));
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 8u);
    const struct { std::int32_t n; const char* name; std::int32_t type, kind; bool f2; } want[] = {
        {1, "Директория", IN_STRING, VALUE_TEXT, false}, {2, "Дата", IN_STRING, VALUE_TEXT, false},
        {3, "Время", IN_STRING, VALUE_TEXT, false},      {4, "Интервал", IN_SIGNAL, VALUE_FLOAT, false},
        {5, "Импульс", IN_BOOL, VALUE_LONG, false},      {6, "{ Y }", OUT_PARRAY, ARRAY_FLOAT, true},
        {7, "{ X }", OUT_PARRAY, ARRAY_FLOAT, true},     {8, "", IN_MANAGE, VALUE_MANAGER, false},
    };
    for (const auto& w : want) {
        const AnnouncedContact& a = pins.at(w.n);
        EXPECT_EQ(a.name, QString::fromUtf8(w.name)) << w.n;
        EXPECT_EQ(a.contactType, w.type) << w.n;
        EXPECT_EQ(a.valueKind, w.kind) << w.n;
        EXPECT_EQ(a.flag2, w.f2) << w.n;
    }
    EXPECT_EQ(host.get(design, NUMBER).toInt(), 1);
    EXPECT_EQ(host.get(design, INTERVAL).toFloat(), 1.0f);
    // The block asks the host for its two buffers.
    EXPECT_EQ(host.eventsOf(140, &design).size(), 2u);
}
