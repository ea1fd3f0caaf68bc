// The structure reader through the test host, on the stepped steady clock:
// files the writer made played back one structure per cycle with the time
// output, damaged and unplayable bytes, pulses, the file watch, and logger
// records read through CLogger (pulses, sorting, uniform playback). Workers
// are joined when the project stops.
#include "../structure_test_helpers.h"

#include <test_threads.h>

#include <KuvLoggerClient.h>

#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kReader = QStringLiteral("Kuv.StructureReader.1");
const QString kWriter = QStringLiteral("Kuv.StructureWriter.1");
// The file property takes either a recording with its index or a logger database, as the tests
// below use both. The filter test names ids 7 to 10 by number.
enum { FILE_NAME = 1, READ_MODE = 2, SYNCHRO_MODE = 3, SORT = 6, TYPE_FILTER = 11 };

// The order matters: the time goes in between opening and closing, and the tests that need damage
// change a byte after closing. A localDate of 0 leaves the time unset. The size counts the header
// and footer, so 48 means a structure without a body.
std::vector<std::uint8_t> makeStructure(std::uint32_t type, std::uint32_t size, std::uint8_t fill,
                                        double localDate = 0) {
    std::vector<std::uint8_t> b(size, fill);
    auto* h = reinterpret_cast<KuvHeader*>(b.data());
    ktOpenStructure(h, type, size);
    if (localDate != 0) ktSetStructureTimeLocal(h, localDate);
    ktCloseStructure(h);
    return b;
}

// Makes a deep copy, so the result does not depend on the vector's lifetime.
QByteArray bytesOf(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// One 16-byte index record for one structure: type at 0, byte offset in the data file at 4, time
// at 8 as a double counted in days. With two 48-byte structures in front, a third one has offset
// 96.
QByteArray indexEntry(std::uint32_t type, std::uint32_t offset, double time) {
    QByteArray e(16, '\0');
    std::memcpy(e.data(), &type, 4);
    std::memcpy(e.data() + 4, &offset, 4);
    std::memcpy(e.data() + 8, &time, 8);
    return e;
}

// The shared path of the tests: properties are set, the project starts, and a 1 on contact 2
// starts a worker. Its structures arrive at the probe's pin 8 and its time at pin 2 once pending
// events are processed. Its pauses follow the stepped clock, so playback moves on as a test
// advances that clock.
class StructureReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        registerComponentModule(QStringLiteral("KuvStructureReader"));
        registerComponentModule(QStringLiteral("KuvStructureWriter"));
        // The baseline is taken after the modules load and before the reader exists, so a later
        // count equal to it means that the reader's workers have ended.
        threads = threadCount();
        // Switched before the reader is created, so no worker of it starts a sleep on the real
        // clock.
        setSteppedSteadyTime(true);
        r = &host.create(kReader);
        TestHost::Component* c = nullptr;
        sink = &host.createLocal<StructureProbe>(QStringLiteral("Test.StructureProbe.1"), true, 0, &c);
        host.link(*r, 1, *c, 8);
        host.link(*r, 5, *c, 2);
    }
    // The project stops first, which joins the workers; the stepped clock is then switched off
    // with none of them asleep on it.
    void TearDown() override {
        host.stop();
        setSteppedSteadyTime(false);
    }
    QString file(const char* n) const { return tmp.filePath(QString::fromUtf8(n)); }
    // A failed assertion here leaves this helper and not the calling test, which goes on with the
    // property unset.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*r, id, v), S_OK); }
    void onOff(std::int32_t v) { host.sendValue(*r, 2, v, VT_KUV_LONG); }
    void pulse() { host.sendValue(*r, 4, 1, VT_KUV_LONG); }
    // Holds all that was sent since the test began or last cleared the probe. Stopping the project
    // does not empty it, so later counts include earlier runs.
    std::vector<QByteArray> played() const {
        std::vector<QByteArray> out;
        for (const auto& s : sink->structures) out.push_back(bytesOf(s.bytes));
        return out;
    }
    std::vector<double> times() const {
        std::vector<double> out;
        // The pin is the probe's own input 2, which is linked to the reader's output 5.
        for (const Received& g : sink->received)
            if (g.member == DISPID_KUV_REFRESHDATA5 && g.pin == 2) out.push_back(g.dvalue);
        return out;
    }
    // One playback cycle: the worker sleeps, the clock moves on, the worker's next sleep begins.
    void cycle(std::uint64_t ms = 20) {
        // Without a sleeper the step could pass before the worker starts its pause, and the pause
        // would then last until another step. The helper also needs the worker to sleep again
        // afterwards, so it does not suit the cycle in which the worker ends; the tests use
        // until() there.
        ASSERT_TRUE(waitForSteadySleepers(1));
        // Read before the clock moves. Read later, the count could already include the worker's
        // next sleep, and the wait would ask for one sleep too many.
        const std::uint64_t begun = steadySleepsBegun();
        advanceSteadyTime(ms);
        ASSERT_TRUE(waitForSteadySleepsBegun(begun + 1));
        processPending();
    }
    // The clock moves on until the condition holds (the workers' pace does not matter).
    bool until(const std::function<bool()>& done) {
        // This limit of ten seconds runs on real time, while the playback time moves 20 ms with
        // each pass. A condition that holds at the start moves nothing, and a timeout returns
        // false for the caller to report.
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 10000) return false;
            advanceSteadyTime(20);
            processPending(2);
            std::this_thread::yield();
        }
        return true;
    }

    QTemporaryDir tmp;
    TestHost host;
    TestHost::Component* r = nullptr;
    StructureProbe* sink = nullptr;
    int threads = 0;
};

} // namespace

// The control answers to one set of names through its dispatch map and to another through its type
// information. Both must lead to the same id, because callers may use either route.
TEST_F(StructureReader, FilterNamesDifferBetweenTheMapAndTheTypeLibrary) {
    struct Case {
        DISPID id;
        const char* map;
        const char* lib;
    } cases[] = {{7, "DevicesFilter", "FilterProgramID"},
                 {8, "ModulesFilter", "FilterModulesID"},
                 {9, "ProcessesFilter", "FilterProgramNumber"},
                 {10, "ChannelFilter", "FilterModuleNumber"},
                 {11, "FilterTypeStructure", "FilterTypeStructure"}};
    const TypeInfo* info = r->dispatch()->GetTypeInfo();
    ASSERT_NE(info, nullptr);
    for (const Case& c : cases) {
        DISPID id = 0;
        EXPECT_EQ(r->dispatch()->GetIDsOfNames(QString::fromLatin1(c.map), &id), S_OK) << c.map;
        EXPECT_EQ(id, c.id);
        // Cleared so that the second lookup cannot pass on the result of the first.
        id = 0;
        EXPECT_EQ(info->GetIDsOfNames(QString::fromLatin1(c.lib), &id), S_OK) << c.lib;
        EXPECT_EQ(id, c.id);
        // A range is kept as the text that was typed and is not normalised on reading back.
        put(c.id, Variant(QStringLiteral("0x10-0x20")));
        EXPECT_EQ(host.get(*r, c.id).toString(), QStringLiteral("0x10-0x20"));
    }
}

TEST_F(StructureReader, WriterFilesPlayBackOnePerCycleWithTheTimeOutput) {
    // Recorded by the writer: no structure time, so 0 in the index.
    TestHost::Component& w = host.create(kWriter);
    host.put(w, 1, Variant(file("rec.bin")));
    const auto a = makeStructure(7, 48, 1), b = makeStructure(8, 64, 2), c = makeStructure(7, 56, 3);
    // The writer alone enters run mode, so recording is over before the reader is given the file
    // and the project starts.
    host.runMode(w, true);
    host.sendValue(w, 2, 1, VT_KUV_LONG);
    for (const auto* s : {&a, &b, &c}) {
        ValueRecord rec;
        rec.type = RECORD_POINTER;
        rec.payload.pointer = s->data();
        host.sendRecord(w, 1, &rec);
    }
    host.runMode(w, false);

    put(FILE_NAME, Variant(file("rec.bin")));
    host.start();
    onOff(1);
    cycle();   // the first structure is due once time has passed
    EXPECT_EQ(played(), std::vector<QByteArray>{bytesOf(a)});
    EXPECT_EQ(times(), std::vector<double>{0.0});
    cycle(1000);   // a second later: the next structure and the next second
    EXPECT_EQ(played().size(), 2u);
    // Times are in days, so one second is 1/86400. All index times are 0 here, which shows that
    // the output follows the elapsed playback time.
    EXPECT_EQ(times(), (std::vector<double>{0.0, 1.0 / 86400}));
    advanceSteadyTime(20);   // the last one; then the end of the index ends the worker
    ASSERT_TRUE(until([&] { return played().size() == 3 && threadCount() == threads + 0; }));
    EXPECT_EQ(played(), (std::vector<QByteArray>{bytesOf(a), bytesOf(b), bytesOf(c)}));
    for (const auto& s : sink->structures) EXPECT_EQ(s.record.second, 0u);
    // At its end the reading stays ended until the project starts again.
    onOff(1);
    EXPECT_TRUE(until([&] { return threadCount() == threads; }));
    EXPECT_EQ(played().size(), 3u);
}

TEST_F(StructureReader, DamagedStructuresAreSkippedAndBadSizesEndTheFile) {
    const auto a = makeStructure(7, 48, 1), b = makeStructure(7, 48, 2), c = makeStructure(9, 56, 3);
    auto damaged = makeStructure(7, 48, 4);
    // The flip comes after closing, so the footer no longer agrees with the structure.
    damaged[44] ^= 0x10;
    // Offsets: a at 0, the damaged one at 48, b at 96 and c at 144. As c has 56 bytes, the next
    // block starts at 200. The reader must step over the damaged one and still find b.
    QByteArray data = bytesOf(a) + bytesOf(damaged) + bytesOf(b) + bytesOf(c);
    QByteArray index = indexEntry(7, 0, 0) + indexEntry(7, 48, 0) + indexEntry(7, 96, 0) +
                       indexEntry(5, 144, 0);   // an index that names another type
    // Then a size word far beyond the bytes, then one too small: the reading ends there.
    const std::uint32_t huge = 0x7FFFFFF8u;
    // The first word of a header is the structure's size. With the 44 zero bytes it makes a block
    // of 48 bytes at offset 200.
    data.append(reinterpret_cast<const char*>(&huge), 4).append(QByteArray(44, '\0'));
    index += indexEntry(7, 200, 0) + indexEntry(7, 248, 0);
    ASSERT_TRUE(writeFile(file("bad.bin"), data));
    ASSERT_TRUE(writeFile(file("bad.bin.idx"), index));
    put(FILE_NAME, Variant(file("bad.bin")));
    host.start();
    onOff(1);
    // Waiting for the worker's end as well gives a wrongly accepted third structure the time to
    // show up.
    ASSERT_TRUE(until([&] { return played().size() >= 2 && threadCount() == threads; }));
    EXPECT_EQ(played(), (std::vector<QByteArray>{bytesOf(a), bytesOf(b)}));

    // Files that are not there end the reading at once.
    host.stop();
    put(FILE_NAME, Variant(file("none.bin")));
    host.start();
    onOff(1);
    EXPECT_TRUE(until([&] { return threadCount() == threads; }));
    // Still the two from the first run, since the probe was not cleared.
    EXPECT_EQ(played().size(), 2u);
}

// Here a pulse releases each structure and the time output repeats the index times, noon of day
// 46082 and one second later.
TEST_F(StructureReader, PulsesPaceTheFilesInExternalMode) {
    const auto a = makeStructure(7, 48, 1), b = makeStructure(7, 48, 2);
    const double t0 = 46082.5;
    ASSERT_TRUE(writeFile(file("p.bin"), bytesOf(a) + bytesOf(b)));
    ASSERT_TRUE(writeFile(file("p.bin.idx"), indexEntry(7, 0, t0) + indexEntry(7, 48, t0 + 1.0 / 86400)));
    put(FILE_NAME, Variant(file("p.bin")));
    put(SYNCHRO_MODE, Variant(QStringLiteral("Внешние импульсы")));
    EXPECT_EQ(host.get(*r, SYNCHRO_MODE).toString(), QStringLiteral("Внешние импульсы"));
    host.start();
    put(SYNCHRO_MODE, Variant(QStringLiteral("Равномерная подача")));   // ignored while running
    EXPECT_EQ(host.get(*r, SYNCHRO_MODE).toString(), QStringLiteral("Внешние импульсы"));
    onOff(1);
    cycle(1000);
    EXPECT_TRUE(played().empty());   // no pulse, nothing sent however long
    pulse();
    ASSERT_TRUE(until([&] { return played().size() == 1; }));
    // Sent after the first structure has arrived, so the test does not depend on how pulses that
    // come close together are counted.
    pulse();
    ASSERT_TRUE(until([&] { return played().size() == 2; }));
    EXPECT_EQ(times(), (std::vector<double>{t0, t0 + 1.0 / 86400}));
    onOff(0);
    EXPECT_TRUE(until([&] { return threadCount() == threads; }));
}

// No index file is written here: this mode works from the data file alone. The worker also has to
// outlast a file that does not exist yet.
TEST_F(StructureReader, TheFileWatchSendsTheWholeFileOnEachChange) {
    const auto a = makeStructure(7, 48, 1), b = makeStructure(7, 56, 2);
    put(READ_MODE, Variant(QStringLiteral("По изменению")));
    EXPECT_EQ(host.get(*r, READ_MODE).toString(), QStringLiteral("По изменению"));
    put(FILE_NAME, Variant(file("watch.bin")));   // not there yet
    host.start();
    onOff(1);
    cycle(1000);
    EXPECT_TRUE(played().empty());
    ASSERT_TRUE(writeFile(file("watch.bin"), bytesOf(a)));
    ASSERT_TRUE(until([&] { return played().size() == 1; }));
    ASSERT_TRUE(writeFile(file("watch.bin"), bytesOf(a) + bytesOf(b)));
    {
        QFile f(file("watch.bin"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Two writes in quick succession may get the same modification time. Moving it five
        // seconds ahead makes the second change visible to the watch.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(until([&] { return played().size() == 3; }));
    // The first structure appears twice because a change sends the file again from its start, not
    // just the added part: 1 + 2 = 3.
    EXPECT_EQ(played(), (std::vector<QByteArray>{bytesOf(a), bytesOf(a), bytesOf(b)}));
    pulse();   // pulses do nothing in this mode
    host.stop();
    // Checked without waiting, since stopping must have joined the watching worker.
    EXPECT_EQ(threadCount(), threads);
}

// Adds a logger database with four records whose write order, structure times and types all differ
// in order, so each test can tell which of them decided the playback.
class StructureReaderLogger : public StructureReader {
protected:
    void SetUp() override {
        StructureReader::SetUp();
        db = file("log.sqlite");
        kuv::logger::setDatabasePath(db);
        // Shared so that copies of the clock function count on together, and so that the counter
        // outlives this method.
        auto step = std::make_shared<int>(0);
        kuv::logger::setWriteClock([step] {
            CKuvTime t;
            CKuvTime::FromLocalFields(2026, 3, 1, 12, 0, 0, 0, &t);
            // The counter rises after use, so the first call gives exactly 12:00:00 and each later
            // one half a second more.
            return t + CKuvTimeSpan(0.5 * (*step)++);
        });
        CKuvLoggerClient client(false);
        // Structure times out of order; two equal ones keep their write order.
        const double day = 46082.0;
        const double at[] = {day + 0.3, day + 0.1, day + 0.2, day + 0.1};
        for (int i = 0; i < 4; ++i) {
            logged.push_back(makeStructure(i == 2 ? 6 : 5, 48, std::uint8_t(i + 1), at[i]));
            ASSERT_EQ(client.writeStructureToBuff(reinterpret_cast<const KuvHeader*>(logged.back().data())), KLC_OK);
        }
        put(FILE_NAME, Variant(db));
    }
    void TearDown() override {
        // The reader is stopped while the database path and write clock still hold, and they are
        // reset after that.
        StructureReader::TearDown();
        kuv::logger::setWriteClock({});
        kuv::logger::resetDatabasePath();
    }
    QString db;
    std::vector<std::vector<std::uint8_t>> logged;
};

// The filter for type 5 drops record 2. The others have day fractions 0.3, 0.1 and 0.1, so sorting
// gives 1, 3, 0, with the equal pair in write order.
TEST_F(StructureReaderLogger, PulsesTakeTheRecordsSortedByStructureTime) {
    put(SYNCHRO_MODE, Variant(QStringLiteral("Внешние импульсы")));
    put(SORT, Variant(true));
    put(TYPE_FILTER, Variant(QStringLiteral("5")));
    host.start();
    pulse();   // an empty list: nothing
    onOff(1);
    ASSERT_TRUE(until([&] { return threadCount() == threads; }));   // the logger read has ended
    processPending();
    // Four pulses for three records: the last finds the list at its end and does not start it
    // again. The result is read without moving the clock, as a pulse sends its record directly.
    for (int i = 0; i < 4; ++i) pulse();
    EXPECT_EQ(played(), (std::vector<QByteArray>{bytesOf(logged[1]), bytesOf(logged[3]), bytesOf(logged[0])}));
}

// Neither the synchronisation mode nor the sorting is set, so this also fixes their defaults:
// uniform playback, unsorted.
TEST_F(StructureReaderLogger, UniformPlaybackSendsTheListInWriteOrder) {
    host.start();
    onOff(1);
    ASSERT_TRUE(until([&] { return played().size() == 4 && threadCount() == threads; }));
    EXPECT_EQ(played(), (std::vector<QByteArray>{bytesOf(logged[0]), bytesOf(logged[1]), bytesOf(logged[2]),
                                                 bytesOf(logged[3])}));
    // Write times 12:00:00.0, .5, 01.0, 01.5: the time output moves at each whole second reached.
    ASSERT_EQ(times().size(), 2u);
    double first = 0, second = 0;
    auto h = reinterpret_cast<const KuvHeader*>(logged[0].data());
    KuvHeader t = *h;
    ktGetStructureTimeLocal(&t, &first);
    t.time = CKuvTime(h->time.GetSeconds() + 1, 0u);
    ktGetStructureTimeLocal(&t, &second);
    // The time output starts from the first structure's own time, day 46082.3, and not from its
    // write time. The tolerance of 1e-9 days is less than a tenth of a millisecond.
    EXPECT_NEAR(times()[0], std::floor(first * 86400) / 86400, 1e-9);   // the first structure's whole second
    EXPECT_NEAR(times()[1], times()[0] + 1.0 / 86400, 1e-9);
}

// A filter that cannot be parsed must play nothing rather than count as no filter.
TEST_F(StructureReaderLogger, BadFiltersAndMissingDatabasesPlayNothing) {
    put(TYPE_FILTER, Variant(QStringLiteral("five")));
    host.start();
    onOff(1);
    ASSERT_TRUE(until([&] { return threadCount() == threads; }));
    processPending();
    EXPECT_TRUE(played().empty());
    // The bad filter is taken away first, so that the absent database is the one reason left for
    // silence.
    put(TYPE_FILTER, Variant(QString()));
    put(FILE_NAME, Variant(file("nothing.sqlite")));
    onOff(1);
    ASSERT_TRUE(until([&] { return threadCount() == threads; }));
    processPending();
    EXPECT_TRUE(played().empty());
    // SQLite by default creates a database that it is asked to open, so this checks that reading
    // leaves no empty file behind.
    EXPECT_FALSE(QFile::exists(file("nothing.sqlite")));
}

TEST_F(StructureReaderLogger, DestroyingTheControlEndsItsWorkersAtOnce) {
    host.start();
    onOff(1);
    ASSERT_TRUE(until([&] { return played().size() >= 2; }));
    // The list playback sleeps on the stepped clock, which no longer moves: the end must not wait for it.
    ASSERT_TRUE(waitForSteadySleepers(1));
    host.destroy(*r);
    // Checked at once, so the destruction itself must wake and join the sleeping worker. From here
    // on r points to a destroyed component.
    EXPECT_EQ(threadCount(), threads);
    // Runs what the workers may have left queued, now that the control is gone.
    processPending();
}

TEST_F(StructureReaderLogger, StructureTimeModeSendsTheFirstAndASwitchOffEndsUniformPlayback) {
    put(SYNCHRO_MODE, Variant(QStringLiteral("Время в структурах")));
    host.start();
    onOff(1);
    ASSERT_TRUE(until([&] { return played().size() == 1 && threadCount() == threads; }));
    // Two more seconds of playback time bring nothing further: this mode sends the first record
    // and its worker is done.
    for (int i = 0; i < 20; ++i) advanceSteadyTime(100), processPending();
    EXPECT_EQ(played(), std::vector<QByteArray>{bytesOf(logged[0])});
    // The stop is needed because the synchronisation mode cannot be changed while the project
    // runs.
    host.stop();

    put(SYNCHRO_MODE, Variant(QStringLiteral("Равномерная подача")));
    sink->structures.clear();
    host.start();
    onOff(1);
    ASSERT_TRUE(until([&] { return played().size() >= 2; }));
    ASSERT_TRUE(waitForSteadySleepers(1));
    processPending();
    // Counted while the worker sleeps and with the queue processed, so no record is on its way at
    // this moment.
    const std::size_t n = played().size();
    onOff(0);   // the playback ends after the record it is at
    // The wait keeps moving the clock, which would bring out further records if the switch-off had
    // no effect.
    ASSERT_TRUE(until([&] { return threadCount() == threads; }));
    processPending();
    EXPECT_EQ(played().size(), n);
    // Shows that the switch-off came in the middle of the list; with all four already sent, the
    // check above would prove nothing.
    EXPECT_LT(n, 4u);
}
