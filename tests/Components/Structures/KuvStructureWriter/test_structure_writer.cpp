// The structure writer through the test host: append files and their index
// (offsets continue across runs, the structure's local time in bytes 8-15),
// overwrite mode, the on/off contact, what it ignores, files that cannot be
// opened (nothing queued is lost), and the logger path into the SQLite file.
#include <component_rig.h>
#include <test_threads.h>

#include <KuvLogger.h>
#include <KuvLoggerClient.h>
#include <KuvStructure.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kWriter = QStringLiteral("Kuv.StructureWriter.1");
enum { FILE_NAME = 1, WRITE_METHOD = 2, WRITE_SQLITE = 3 };
constexpr std::uint32_t kDefinitionMarker = 0xFFFF0001u;

// A valid structure of the type and size, payload bytes `fill`, local time `date`.
std::vector<std::uint8_t> makeStructure(std::uint32_t type, std::uint32_t size, std::uint8_t fill, double date = 0) {
    std::vector<std::uint8_t> b(size, fill);
    auto* h = reinterpret_cast<KuvHeader*>(b.data());
    ktOpenStructure(h, type, size);
    if (date != 0) ktSetStructureTimeLocal(h, date);
    ktCloseStructure(h);
    return b;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Index {
    std::uint32_t type, offset;
    double time;
};
std::vector<Index> indexOf(const QString& path) {
    const QByteArray b = readAll(path);
    std::vector<Index> out(std::size_t(b.size()) / 16);
    std::memcpy(out.data(), b.constData(), out.size() * 16);
    return out;
}

class StructureWriter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        kuv::logger::setDatabasePath(tmp.filePath(QStringLiteral("log.sqlite")));
        kuv::logger::clearJournal();
        registerComponentModule(QStringLiteral("KuvStructureWriter"));
        threads = threadCount();
        w = &host.create(kWriter);
    }
    void TearDown() override {
        host.stop();
        kuv::logger::resetDatabasePath();
    }
    QString file(const char* n) const { return tmp.filePath(QString::fromUtf8(n)); }
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*w, id, v), S_OK); }
    void onOff(std::int32_t v) { host.sendValue(*w, 2, v, VT_KUV_LONG); }
    void send(const std::vector<std::uint8_t>& s, std::uint32_t marker = 0, std::int32_t pin = 1,
              std::uint32_t recordType = RECORD_POINTER) {
        ValueRecord r;
        r.type = recordType;
        r.second = marker;
        r.payload.pointer = s.data();
        host.sendRecord(*w, pin, &r);
    }

    QTemporaryDir tmp;
    TestHost host;
    TestHost::Component* w = nullptr;
    int threads = 0;
};

} // namespace

TEST_F(StructureWriter, ContactsAndDefaults) {
    TestHost::Component& design = host.create(kWriter, false);
    const auto& c = announced(host, design);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at(1).name, QStringLiteral("Данные"));
    EXPECT_EQ(c.at(1).contactType, 28);
    EXPECT_EQ(c.at(2).name, QStringLiteral("Вкл/Выкл"));
    EXPECT_EQ(c.at(2).contactType, IN_BOOL);
    EXPECT_EQ(c.at(3).kind, CONTACT_MANAGER);
    EXPECT_EQ(host.get(*w, WRITE_SQLITE).toBool(), false);
    EXPECT_TRUE(host.get(*w, DISPID_KUV_CAPTION).toString().startsWith(QStringLiteral("Структурная запись_")));
}

TEST_F(StructureWriter, AppendRunsContinueTheIndexOffsetsAtTheDataFileSize) {
    put(FILE_NAME, Variant(file("rec.bin")));
    const double t1 = 46082.5, t2 = 46082.75;   // local OLE dates
    const auto a = makeStructure(7, 104, 0xA1, t1), b = makeStructure(8, 200, 0xB2, t2), c = makeStructure(7, 296, 0xC3);
    const auto early = makeStructure(9, 48, 0xEE);
    host.start();
    send(early);   // recording is still off
    onOff(1);
    send(a);
    send(b);
    send(c);
    onOff(0);
    EXPECT_EQ(threadCount(), threads);   // the worker was joined
    host.stop();
    QByteArray expected;
    for (const auto* s : {&a, &b, &c}) expected.append(reinterpret_cast<const char*>(s->data()), qsizetype(s->size()));
    EXPECT_EQ(readAll(file("rec.bin")), expected);
    auto idx = indexOf(file("rec.bin.idx"));
    ASSERT_EQ(idx.size(), 3u);
    EXPECT_EQ(idx[0].type, 7u);
    EXPECT_EQ(idx[0].offset, 0u);
    EXPECT_EQ(idx[1].offset, 104u);
    EXPECT_EQ(idx[2].offset, 304u);
    EXPECT_NEAR(idx[0].time, t1, 1e-9);
    EXPECT_NEAR(idx[1].time, t2, 1e-9);
    EXPECT_EQ(idx[2].time, 0.0);   // no time in the structure: played back as now

    // A second run appends; its offsets point where its structures lie.
    host.start();
    onOff(1);
    send(b);
    onOff(0);
    host.stop();
    EXPECT_EQ(readAll(file("rec.bin")).size(), 800);
    idx = indexOf(file("rec.bin.idx"));
    ASSERT_EQ(idx.size(), 4u);
    EXPECT_EQ(idx[3].offset, 600u);
    EXPECT_EQ(readAll(file("rec.bin")).mid(600), QByteArray(reinterpret_cast<const char*>(b.data()), 200));
}

TEST_F(StructureWriter, OnOffIgnoredInputsAndOverwrite) {
    put(WRITE_METHOD, Variant(QStringLiteral("Перезаписывать")));
    EXPECT_EQ(host.get(*w, WRITE_METHOD).toString(), QStringLiteral("Перезаписывать"));
    put(FILE_NAME, Variant(file("last.bin")));
    host.start();
    put(WRITE_METHOD, Variant(QStringLiteral("Добавлять в конец")));   // ignored while running
    EXPECT_EQ(host.get(*w, WRITE_METHOD).toString(), QStringLiteral("Перезаписывать"));
    onOff(1);
    auto bad = makeStructure(5, 64, 0x11);
    bad[45] ^= 1;   // the CRC no longer matches
    const auto other = makeStructure(5, 64, 0x22), last = makeStructure(6, 56, 0x33);
    send(makeStructure(5, 48, 0x44));
    send(makeStructure(5, 48, 0x55));
    send(last);
    send(bad);
    send(other, 0, 2);                   // another contact
    send(other, 0, 1, RECORD_TEXT);      // another record type
    onOff(2);                            // any value but 1 switches off
    EXPECT_EQ(readAll(file("last.bin")), QByteArray(reinterpret_cast<const char*>(last.data()), 56));
    EXPECT_FALSE(QFile::exists(file("last.bin.idx")));
    // 1 twice: on, then off.
    onOff(1);
    send(other);
    onOff(1);
    send(last);
    EXPECT_EQ(readAll(file("last.bin")), QByteArray(reinterpret_cast<const char*>(other.data()), 64));
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(StructureWriter, UnopenableFilesKeepTheQueueUntilANameWorks) {
    put(FILE_NAME, Variant(file("missing/folder/rec.bin")));
    host.start();
    onOff(1);
    const auto a = makeStructure(7, 48, 1), b = makeStructure(7, 56, 2);
    send(a);
    send(b);
    onOff(0);
    EXPECT_FALSE(QFile::exists(file("missing/folder/rec.bin")));
    // A name that works, while running: what was queued is written there.
    put(FILE_NAME, Variant(file("good.bin")));
    onOff(1);
    onOff(0);
    EXPECT_EQ(readAll(file("good.bin")).size(), 104);
    ASSERT_EQ(indexOf(file("good.bin.idx")).size(), 2u);
    EXPECT_EQ(indexOf(file("good.bin.idx"))[1].offset, 48u);
    // A new name while running closes the old pair and opens the new one.
    put(FILE_NAME, Variant(file("next.bin")));
    onOff(1);
    send(a);
    onOff(0);
    EXPECT_EQ(readAll(file("good.bin")).size(), 104);
    EXPECT_EQ(readAll(file("next.bin")).size(), 48);
}

TEST_F(StructureWriter, TheLoggerPathStoresDataStructuresOnly) {
    put(WRITE_SQLITE, Variant(true));
    put(FILE_NAME, Variant(file("unused.bin")));
    host.start();
    onOff(1);
    const auto def = makeStructure(0x11, 56, 0x01), a = makeStructure(0x11, 64, 0x02, 46082.5),
               b = makeStructure(0x12, 48, 0x03);
    send(def, kDefinitionMarker);
    send(a);
    send(b);
    host.stop();   // recording stays on with the logger
    EXPECT_FALSE(QFile::exists(file("unused.bin")));
    const auto j = kuv::logger::journal(kuv::logger::JournalEntry::Structure);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0].result, KLC_OK);

    std::vector<kuv::sql::KuvRecord> list;
    CLogger log("Logger_test", tmp.filePath(QStringLiteral("log.sqlite")).toLocal8Bit().constData(), "");
    ASSERT_EQ(log.Read(list, "", "", "0x11", "", "", "", ""), KLG_OK);
    while (log.GetReadResult(2) == KLG_READ_RUNNING) std::this_thread::yield();
    ASSERT_EQ(log.GetReadResult(2), KLG_READ_FINISHED);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].bytes, a);

    host.start();
    onOff(1);   // still on from the last run: this switches it off
    send(b);
    EXPECT_EQ(kuv::logger::journal(kuv::logger::JournalEntry::Structure).size(), 2u);
}
