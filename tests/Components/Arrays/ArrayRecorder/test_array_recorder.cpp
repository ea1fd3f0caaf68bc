// The array recorder through the test host: the file byte for byte, its columns,
// names and paths, the dialog, one write at a time, copies of the arrays, and the
// file read back.
#include "../array_test_helpers.h"

#include <component_rig.h>
#include <test_paths.h>
#include <test_threads.h>

#include <ResultFile.h>

#include <kuv/commdlg.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/persist.h>
#include <kuv/systemclock.h>
#include <kuv/window.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kuv;
using namespace kuv::test;

namespace {

// Drives the array recorder in a test host: arrays go to contact 1 (Y) and contact 2 (X), and a
// non-zero word on contact 3 starts a write on a thread of its own. The fixture fixes the clock,
// the time zone and the current folder inside a temporary directory, so the file's header and path
// are known in advance. A test sends the arrays and the name, then pulses, then calls settle()
// before it looks at the disk, since the file may be unfinished until the writer has ended.
// Results are compared as bytes or read back with readResultFile(). Arrays and name stay in the
// component between pulses, so later steps depend on earlier ones.
const QString kRecorder = QStringLiteral("Kuv.ArrayRecorder.1");
enum { FILE_NAME = 1 };
// The first three bytes are the UTF-8 byte order mark. Minutes and seconds have two digits, the
// hour has no leading zero.
const char kHead[] = "\xEF\xBB\xBF"
                     "Массив данных\r\n"
                     "Дата:   21-05-2024\r\n"
                     "Время:   9:05:03\r\n";

// A file that cannot be opened gives an empty array, so the comparison fails with a readable
// difference.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ArrayRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        // The zone has to be set, and taken over by tzset(), before the local fields are converted
        // below; otherwise the instant would follow the zone of the machine running the test.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        bool ok = false;
        setSteppedSystemTime(double(unixFromLocalFields(2024, 5, 21, 9, 5, 3, &ok)));
        ASSERT_TRUE(ok);
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("run")));
        ASSERT_TRUE(setWinCurrentDirectory(toWindows(tmp.filePath(QStringLiteral("run")))));
        registerComponentModule(QStringLiteral("KuvArrayRecorder"));
        // Taken before the component exists and can start a writer. settle() waits with this
        // number as its goal, so a thread started earlier would count as part of the rest state.
        threads = threadCount();
        rec = &host.create(kRecorder);
        host.start();
    }
    // The answerer, the folder and the clock belong to the whole process and would leak into the
    // next test. The answerer also holds references to locals of the test body, which are gone by
    // now.
    void TearDown() override {
        host.stop();
        setFileDialogAnswerer(nullptr);
        setWinCurrentDirectory(QString());
        setSteppedSystemTime(std::nan(""));
    }
    QString file(const char* name) const { return tmp.filePath(QString::fromUtf8(name)); }
    void name(const QString& n) { host.put(*rec, FILE_NAME, Variant(n)); }
    void pulse(std::int32_t word = 1) { host.sendValue(*rec, 3, word, VT_KUV_LONG); }
    void y(const std::vector<float>& v, const char* n = "Sig") {
        host.sendArray(*rec, 1, v.data(), std::int32_t(v.size()), ARRAY_FLOAT, QString::fromUtf8(n));
    }
    void x(const std::vector<float>& v, const char* n = "Time") {
        host.sendArray(*rec, 2, v.data(), std::int32_t(v.size()), ARRAY_FLOAT, QString::fromUtf8(n));
    }
    // Until the writer has ended and the window has taken note of it.
    void settle() { settleThreads(threads); }
    // The text after the date and time lines of a file written by one pulse.
    QByteArray writtenBody(const QString& path) {
        pulse();
        settle();
        const QByteArray all = readAll(path);
        EXPECT_TRUE(all.startsWith(kHead)) << all.left(80).toStdString();
        // sizeof counts the terminating zero of the literal, which is not in the file, hence the -
        // 1.
        return all.mid(qsizetype(sizeof kHead) - 1);
    }

    // Declared before the host, so it is destroyed after it: the folder is removed once the host
    // is gone.
    QTemporaryDir tmp;
    TestHost host;
    TestHost::Component* rec = nullptr;
    int threads = 0;
};

} // namespace

TEST_F(ArrayRecorder, TheFileByteForByte) {
    name(QStringLiteral("data"));
    // No X is sent, so the first column is the element index under the name X. Numbers have six
    // decimals, and the last row ends with a line end too.
    y({1.5f, -2.25f, 3.0f});
    pulse();
    settle();
    EXPECT_EQ(readAll(file("run/data.dtu")), QByteArray(kHead) + "X\tSig\r\n"
                                                             "0.000000\t1.500000\r\n"
                                                             "1.000000\t-2.250000\r\n"
                                                             "2.000000\t3.000000\r\n");
}

TEST_F(ArrayRecorder, Columns) {
    struct Case {
        const char* what;
        std::vector<float> y, x;   // empty with present false: not sent
        bool sendY, sendX;
        const char* body;
    };
    // An array sent with 0 elements differs from one not sent. An empty X still names its column
    // and, as the smaller count, leaves no rows; without X the index takes its place. With X
    // alone, Y is a column of zeros. With neither, the file holds just the head.
    const Case cases[] = {
        {"X and Y, the smaller count", {1, 2, 3}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f}, true, true,
         "Time\tSig\r\n0.500000\t1.000000\r\n1.500000\t2.000000\r\n2.500000\t3.000000\r\n"},
        {"X only", {}, {-1, 2}, false, true, "Time\tY\r\n-1.000000\t0.000000\r\n2.000000\t0.000000\r\n"},
        {"Y of 0 elements: a header, no row", {}, {}, true, false, "X\tSig\r\n"},
        {"X of 0 elements and Y", {4, 5}, {}, true, true, "Time\tSig\r\n"},
        {"neither", {}, {}, false, false, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        // The recorder keeps its arrays, so a case that sends no X or Y needs a component that has
        // not had one. rec is moved to it because the helpers send through rec.
        TestHost::Component& fresh = host.create(kRecorder);
        host.runMode(fresh, true);
        rec = &fresh;
        const QString n = QStringLiteral("columns%1").arg(++k);
        name(n);
        if (c.sendY) y(c.y);
        if (c.sendX) x(c.x);
        EXPECT_EQ(writtenBody(tmp.filePath(QStringLiteral("run/") + n + QStringLiteral(".dtu"))), QByteArray(c.body))
            << c.what;
    }
}

TEST_F(ArrayRecorder, NamesWithTabsOrLineEndsStayOneHeaderField) {
    name(QStringLiteral("names"));
    // Each tab, carriage return and line feed becomes one space, so \r\n leaves two. Left as they
    // are, they would split the header into more columns or lines.
    y({1}, "a\tb\r\nc");
    EXPECT_EQ(writtenBody(file("run/names.dtu")), QByteArray("X\ta b  c\r\n0.000000\t1.000000\r\n"));
}

TEST_F(ArrayRecorder, PulsesAndRunMode) {
    name(QStringLiteral("p"));
    y({1});
    pulse(0);
    settle();
    EXPECT_FALSE(QFile::exists(file("run/p.dtu"))) << "a zero word is no pulse";
    host.stop();
    pulse(1);
    settle();
    EXPECT_FALSE(QFile::exists(file("run/p.dtu"))) << "no writing in design mode";
    host.start();
    // The word holds the bits of a float and is tested for non-zero as it stands, whatever its
    // type.
    host.sendValue(*rec, 3, floatBits(1.0f), VT_KUV_FLOAT);
    settle();
    EXPECT_TRUE(QFile::exists(file("run/p.dtu"))) << "any non-zero word";
    // The arrays are kept across run and stop.
    QFile::remove(file("run/p.dtu"));
    host.stop();
    host.start();
    pulse();
    settle();
    EXPECT_TRUE(readAll(file("run/p.dtu")).endsWith("X\tSig\r\n0.000000\t1.000000\r\n"));
}

TEST_F(ArrayRecorder, FileNamesAgainstTheCurrentFolder) {
    y({1});
    struct Case { QString name; QString path; };
    const Case cases[] = {
        {QStringLiteral("data"), file("run/data.dtu")},
        {QStringLiteral("..\\out\\r.dtu"), file("out/r.dtu")},        // the folder is made
        {QStringLiteral("..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\") + tmp.path().mid(1) +
             QStringLiteral("\\deep\\r"),
         file("deep/r.dtu")},
        {QStringLiteral("sub\\r"), file("run/sub/r.dtu")},            // relative: under the current folder
        {tmp.filePath(QStringLiteral("abs")), file("abs.dtu")},       // a POSIX path counts as absolute
    };
    for (const Case& c : cases) {
        name(c.name);
        pulse();
        settle();
        EXPECT_TRUE(QFile::exists(c.path)) << c.name.toStdString() << " -> " << c.path.toStdString();
    }
}

TEST_F(ArrayRecorder, AnEmptyNameAsksEveryTime) {
    y({2});
    std::vector<FileDialogRequest> asked;
    // The answerer captures this by reference, so clearing it later turns the same answerer into a
    // user who cancels.
    QString answer = file("chosen.dtu");
    setFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        asked.push_back(r);
        if (answer.isEmpty()) return std::nullopt;
        return answer;
    });
    pulse();
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].owner, rec->wnd);
    EXPECT_EQ(asked[0].initial, QStringLiteral("arr.dtu"));
    EXPECT_EQ(asked[0].defaultExt, QStringLiteral("dtu"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"));
    EXPECT_TRUE(QFile::exists(file("chosen.dtu")));
    EXPECT_EQ(host.get(*rec, FILE_NAME).toString(), QString()) << "the choice is for this write only";

    answer.clear();   // cancelled: nothing written
    pulse();
    settle();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("chosen.dtu")});
}

TEST_F(ArrayRecorder, OneWriteAtATime) {
    // The array is large so that the write takes a while. The dropped pulse does not depend on
    // that: the recorder stays busy until its window handles the end of the write, which happens
    // in settle().
    std::vector<float> big(500000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = float(i) * 0.5f;
    y(big);
    name(QStringLiteral("first"));
    pulse();
    // The window has not taken note of the end yet, so these are dropped.
    name(QStringLiteral("second"));
    pulse();
    int asked = 0;
    setFileDialogAnswerer([&](const FileDialogRequest&) -> std::optional<QString> {
        ++asked;
        return file("third.dtu");
    });
    name(QString());
    pulse();
    // The name is settled before the busy state is looked at, so the user is asked although the
    // answer, third.dtu, is then dropped.
    EXPECT_EQ(asked, 1) << "the dialog comes also while a file is written";
    settle();
    EXPECT_TRUE(QFile::exists(file("run/first.dtu")));
    EXPECT_FALSE(QFile::exists(file("run/second.dtu")));
    EXPECT_FALSE(QFile::exists(file("third.dtu")));
    name(QStringLiteral("second"));
    pulse();
    settle();
    EXPECT_TRUE(QFile::exists(file("run/second.dtu")));

    ResultFileContent c;
    QString error;
    ASSERT_TRUE(readResultFile(file("run/first.dtu"), &c, &error)) << error.toStdString();
    ASSERT_EQ(c.rowCount(), 500000u);
    // Multiples of 0.5 up to 249999.5 are exact in a float and in six decimals, so the comparison
    // can be exact.
    EXPECT_EQ(c.column(1), big);
}

TEST_F(ArrayRecorder, WritesItsOwnCopies) {
    std::vector<float> v = {1, 2, 3};
    name(QStringLiteral("copy"));
    y(v);
    // Assigning the same number of elements reuses the storage, so the values change at the very
    // address that was sent.
    v.assign(3, -7.0f);   // the sender's buffer changes after the call
    EXPECT_EQ(writtenBody(file("run/copy.dtu")),
              QByteArray("X\tSig\r\n0.000000\t1.000000\r\n1.000000\t2.000000\r\n2.000000\t3.000000\r\n"));
    // A null array with a count is an empty one, not a read of address 0.
    host.sendArray(*rec, 1, nullptr, 100, ARRAY_FLOAT, QStringLiteral("Null"));
    // The name is unchanged, so this also shows that a second write replaces the file instead of
    // adding to it.
    EXPECT_EQ(writtenBody(file("run/copy.dtu")), QByteArray("X\tNull\r\n"));
}

TEST_F(ArrayRecorder, ReadsBackToTheSameArraysNegativeXIncluded) {
    // X is neither sorted nor positive, and the values survive six decimals: -3.5e-3 is written as
    // -0.003500 and reads back as the same float.
    const std::vector<float> xs = {-2.5f, -1.0f, 0.0f, 1.25f, 1e6f, -3.5e-3f};
    const std::vector<float> ys = {10.0f, -0.125f, 3.0f, 4.5f, -1e5f, 7.0f};
    name(QStringLiteral("round"));
    x(xs);
    y(ys);
    pulse();
    settle();
    ResultFileContent c;
    QString error;
    ASSERT_TRUE(readResultFile(file("run/round.dtu"), &c, &error)) << error.toStdString();
    EXPECT_EQ(c.title, QStringLiteral("Массив данных"));
    EXPECT_EQ(c.columns, (QStringList{QStringLiteral("Time"), QStringLiteral("Sig")}));
    EXPECT_EQ(c.column(0), xs);
    EXPECT_EQ(c.column(1), ys);
    // Every row is a data line of a table text, the negative ones too.
    const QStringList lines = QString::fromUtf8(readAll(file("run/round.dtu"))).split(QStringLiteral("\r\n"));
    int data = 0;
    for (const QString& l : lines) data += isDataLine(l) ? 1 : 0;
    // One line for each of the six elements; title, date, time and column names must not pass as
    // data.
    EXPECT_EQ(data, 6);
}

TEST_F(ArrayRecorder, AFailedWriteSaysWhyAndTheRecorderStaysReady) {
    y({1});
    // A folder that is not empty stands where the file should go, so the write cannot succeed, and
    // its content must still be there afterwards.
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("run/taken.dtu/inner")));
    name(QStringLiteral("taken.dtu"));
    pulse();
    settle();
    EXPECT_TRUE(QDir(file("run/taken.dtu/inner")).exists());
    // A failed write has to end the busy state like a good one, or this pulse would be dropped.
    name(QStringLiteral("ok"));
    pulse();
    settle();
    EXPECT_TRUE(QFile::exists(file("run/ok.dtu")));
}

TEST_F(ArrayRecorder, ClosingWaitsForTheWriter) {
    std::vector<float> big(500000, 1.0f);
    y(big);
    name(QStringLiteral("closing"));
    pulse();
    // No settle() before this: destroying the component must itself wait for the writer. The
    // thread count is checked at once, and the file must hold all its rows.
    host.destroy(*rec);
    EXPECT_EQ(threadCount(), threads);
    // Handles what is still queued after the component is gone, such as a late notice from the
    // writer.
    processPending(20);
    ResultFileContent c;
    EXPECT_TRUE(readResultFile(file("run/closing.dtu"), &c));
    EXPECT_EQ(c.rowCount(), 500000u);
}

TEST_F(ArrayRecorder, IdentityContactsAndPersistence) {
    // The registration tool lists the module.
    QString listed;
    // A fatal failure inside the helper returns from the helper alone; the macro makes it end this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.ArrayRecorder.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvArrayRecorder.so\tЗапись массива\t1\t0"))) << listed.toStdString();

    TestHost::Component& design = host.create(kRecorder, false);
    const auto& pins = announced(host, design);
    ASSERT_EQ(pins.size(), 4u);
    const struct { std::int32_t n; const char* name; std::int32_t type; std::int32_t kind; bool f1, f2; } want[] = {
        {1, "{Y}", IN_PARRAY, ARRAY_FLOAT, true, false},
        {2, "{X}", IN_PARRAY, ARRAY_FLOAT, true, false},
        {3, "Импульс", IN_BOOL, VALUE_LONG, true, true},
        {4, "", IN_MANAGE, VALUE_MANAGER, false, false},
    };
    for (const auto& w : want) {
        const AnnouncedContact& a = pins.at(w.n);
        EXPECT_EQ(a.name, QString::fromUtf8(w.name)) << w.n;
        EXPECT_EQ(a.contactType, w.type) << w.n;
        EXPECT_EQ(a.valueKind, w.kind) << w.n;
        EXPECT_EQ(a.flag1, w.f1) << w.n;
        EXPECT_EQ(a.flag2, w.f2) << w.n;
    }
    EXPECT_EQ(helpOf(host, design), QStringLiteral("Запись массива_1"));
    name(QStringLiteral("..\\x"));
    PropertyBag bag;
    ASSERT_EQ(persist(*rec)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The name is saved as it was entered, not as the path it resolves to, so a loaded recorder
    // resolves it against its own current folder.
    EXPECT_EQ(bag.find(QStringLiteral("Имя файла"))->toString(), QStringLiteral("..\\x"));
    auto& other = host.create(kRecorder);
    persist(other)->Load(bag);
    EXPECT_EQ(host.get(other, FILE_NAME).toString(), QStringLiteral("..\\x"));
    // No array notice: the host sees no event 164.
    host.valueEvents(*rec, true);
    // Events were switched on before this send, so the empty list means that none was raised, not
    // that the host was not listening.
    y({1});
    EXPECT_TRUE(host.eventsOf(EVENT_KUV_CONTACT_VALUE_ARRAY, rec).empty());
}
