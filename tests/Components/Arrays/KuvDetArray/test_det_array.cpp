// The determinate array through the test host: the formula sources, the table,
// the pulse rule, the properties and their persistence, every file kind from
// fixtures the test writes (result files, CP1251 tables, number lists, signal
// archives, WAVE files), files that fail, the resolution of stored names, and the
// settings sheet with its table, file and formula dialogs.
#include "../array_test_helpers.h"

#include <component_rig.h>

#include <KuvFile.h>
#include <MSFlexGrid.h>
#include <ResultFile.h>

#include <kuv/codepage.h>
#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/paths.h>
#include <kuv/persist.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <test_paths.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace kuv;
using namespace kuv::test;
using kuv::flexgrid::FlexGridCtrl;

namespace {

const QString kProgId = QStringLiteral("Kuv.DetArray.1");
// The numbers run on from ID_A = 1 to ID_READCHANNEL = 13, so a name inserted in the middle would
// shift all that follow.
enum : DISPID {
    ID_A = 1, ID_B, ID_C, ID_K, ID_FORMULAQUANTITY, ID_FORMULASTART, ID_FORMULAFINISH, ID_FILENAME, ID_FORMTYPE,
    ID_COLNUMBER, ID_TABLESIZE, ID_TABLEARRAY, ID_READCHANNEL,
};
using Floats = std::vector<float>;

// Both helpers copy the value's bytes as they lie in memory, which is little-endian order only on
// a little-endian machine.
QByteArray le16(std::int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray le32(std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

// A canonical one-channel or more PCM WAVE file of the given sample bytes.
QByteArray wave(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const QByteArray& data) {
    // The header takes 44 bytes: 12 for RIFF, 24 for the fmt chunk and 8 for the head of the data
    // chunk. FileKinds checks this with 1000 data bytes, 1044 in all.
    QByteArray w("RIFF");
    // The RIFF size counts what follows the size field: 4 bytes of WAVE, 24 of fmt, 8 of the data
    // head, then the samples.
    w += le32(36 + std::uint32_t(data.size()));
    w += "WAVEfmt ";
    w += le32(16);
    // Format tag 1 is plain PCM.
    w += le16(1);
    w += le16(std::int16_t(channels));
    w += le32(rate);
    // Bytes per second, then bytes per frame: 8000 Hz, one channel and 16 bits give 16000 and 2.
    w += le32(rate * channels * bits / 8);
    w += le16(std::int16_t(channels * bits / 8));
    w += le16(std::int16_t(bits));
    w += "data";
    w += le32(std::uint32_t(data.size()));
    return w + data;
}

// Builds the text header that goes with a signal archive, in the ANSI code page with CR LF line
// ends. Only the sample format and the sampling rate vary, since those are what the tests make
// good or bad.
QByteArray anp(const char* format, const char* frq = "FRQ  1000") {
    const char* lines[] = {"Канал COMMENT", "GAIN 1", "ABSVOLT 1", frq, "TMI 0", "FRL 0", "FRH 500", format,
                           "START  10:00:00.000", "DATE  01.02.2020", "MAXLEVEL 10", "SENSE 1", "CONVERT ADC-16",
                           "AMPL 1", "REFER 0", "DC 0"};
    QByteArray out;
    for (const char* l : lines) out += toAnsi(QString::fromUtf8(l)) + "\r\n";
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write counts as a failure. The file is closed when f goes out of scope, so a test
    // can read it right after the call.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One running block has its outputs linked to one probe: Y on contact 2 to pin 8, X on contact 3
// to pin 4, the reading word on contact 4 to pin 2. Tests put properties, send a pulse and take
// the result with out().
class DetArray : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // folder that was not made.
        ASSERT_TRUE(dir.isValid());
        registerComponentModule(QStringLiteral("KuvDetArray"));
        flexgrid::registerFlexGridControl();
        det = &host.create(kProgId, true);
        probe = &host.createProbe(true, 0, &probeComponent);
        host.link(*det, 2, *probeComponent, 8);
        host.link(*det, 3, *probeComponent, 4);
        host.link(*det, 4, *probeComponent, 2);
    }
    void TearDown() override {
        // The answerers outlive a test body, and their lambdas may refer to its local variables,
        // so they are dropped here.
        setModalDialogAnswerer(nullptr);
        setFileDialogAnswerer(nullptr);
    }

    // The assertion ends only this helper: a refused put is reported and the test goes on.
    void put(DISPID id, const Variant& v) { ASSERT_EQ(host.put(*det, id, v), S_OK) << id; }
    Variant get(DISPID id) { return host.get(*det, id); }
    void pulse() { host.sendValue(*det, 1, 1, VT_KUV_LONG); }
    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // What came out since the last call: Y and X arrays, and the words on contact 4.
    struct Out {
        std::vector<Floats> y, x;
        std::vector<std::int32_t> reading;
    };
    Out out() {
        // Sorts by both the member called and the pin, since arrays and single words reach the
        // same probe; whatever matches no pair is dropped. The probe is cleared at the end, so
        // each call reports only what is new.
        Out o;
        for (const Received& r : probe->received) {
            if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == 8) o.y.push_back(r.floats);
            else if (r.member == DISPID_KUV_REFRESHDATA2 && r.pin == 4) o.x.push_back(r.floats);
            else if (r.member == DISPID_KUV_REFRESHDATA && r.pin == 2) o.reading.push_back(r.value);
        }
        probe->clear();
        return o;
    }
    // A pulse on a file: the arrays sent (one Y and one X expected).
    bool readFile(const QString& name, Floats* y, Floats* x, std::int32_t column = 1) {
        put(ID_FORMTYPE, Variant(QStringLiteral("Файл")));
        put(ID_FILENAME, Variant(name));
        put(ID_COLNUMBER, Variant(column));
        pulse();
        const Out o = out();
        // On failure y and x keep what the caller had in them, and false tells the caller not to
        // use them.
        if (o.y.size() != 1 || o.x.size() != 1) return false;
        // Contact 4 goes to 1 when the reading starts and back to 0 with the result; a failed
        // reading leaves only the 1.
        EXPECT_EQ(o.reading, (std::vector<std::int32_t>{1, 0}));
        *y = o.y[0];
        *x = o.x[0];
        return true;
    }

    // Declared before host and so destroyed after it: the folder goes only when the blocks that
    // use its files are gone.
    QTemporaryDir dir;
    TestHost host;
    TestHost::Component* det = nullptr;
    Probe* probe = nullptr;
    TestHost::Component* probeComponent = nullptr;
};

// The tolerance is relative above 1 and absolute below it, so values near 0 do not demand an exact
// match. With 2e-7 and a wanted 19.952623 it is about 4e-6, some two float steps. The size is
// asserted first because the loop indexes got by want's length.
void expectNear(const Floats& got, const Floats& want, float relative, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], relative * std::max(1.0f, std::fabs(want[i]))) << what << " [" << i << "]";
}

TEST_F(DetArray, AnnouncesItsContacts) {
    const auto& c = announced(host, host.create(kProgId, false));
    ASSERT_EQ(c.size(), 5u);
    const std::pair<const char*, std::int32_t> want[] = {
        {"Синхро", IN_BOOL}, {"{ Y }", OUT_PARRAY}, {"{ X }", OUT_PARRAY}, {"Синхро", OUT_BOOL}};
    // Contacts count from 1 and the table from 0, hence n - 1. The fifth contact, for the property
    // manager, is checked apart.
    for (std::int32_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(c.at(n).name, QString::fromUtf8(want[n - 1].first)) << n;
        EXPECT_EQ(c.at(n).contactType, want[n - 1].second) << n;
    }
    EXPECT_EQ(c.at(2).valueKind, ARRAY_FLOAT);
    EXPECT_EQ(c.at(4).valueKind, VALUE_LONG);
    EXPECT_EQ(c.at(5).contactType, IN_MANAGE);
}

TEST_F(DetArray, FormulaSources) {
    struct Case {
        const char* source;
        std::int32_t count;
        float start, end, a, b, c, k;
        Floats x, y;
    };
    // X is spread evenly from start to end, both included. The polynomial is a*x*x + b*x + c, so
    // 2, 3, 4 at x = -1 gives 2 - 3 + 4 = 3. The exponent is e to the power k*x. The series are
    // powers of ten: x/10 for the third-octave, 0.3*x for the octave, 0.15*x for the half-octave,
    // x/20 and x/40 for the last two; x = 11 in the first gives 12.589.
    const Case cases[] = {
        {"Полином", 3, 0, 2, 1, 0, 0, 1, {0, 1, 2}, {0, 1, 4}},
        {"Полином", 3, -1, 1, 2, 3, 4, 1, {-1, 0, 1}, {3, 4, 9}},
        {"Экспонента", 2, 0, 1, 0, 0, 0, 1, {0, 1}, {1, 2.7182817f}},
        {"Экспонента", 3, 0, 2, 0, 0, 0, -0.5f, {0, 1, 2}, {1, 0.60653066f, 0.36787944f}},
        {"Третьоктавный ряд", 4, 10, 13, 0, 0, 0, 1, {10, 11, 12, 13}, {10, 12.589254f, 15.848932f, 19.952623f}},
        {"Октавный ряд", 3, 0, 2, 0, 0, 0, 1, {0, 1, 2}, {1, 1.9952623f, 3.9810717f}},
        {"Полуоктавный ряд", 3, 0, 2, 0, 0, 0, 1, {0, 1, 2}, {1, 1.4125375f, 1.9952623f}},
        {"Шестьоктавный ряд", 2, 0, 20, 0, 0, 0, 1, {0, 20}, {1, 10}},
        {"Двенадцатьоктавный ряд", 2, 0, 40, 0, 0, 0, 1, {0, 40}, {1, 10}},
        {"Полином", 1, 5, 9, 1, 0, 0, 1, {5}, {25}},      // one element: the start
        {"Полином", 0, 0, 1, 1, 0, 0, 1, {}, {}},          // two empty arrays
    };
    for (const Case& c : cases) {
        // Each case puts all the properties, even those its source does not use, so nothing
        // carries over from the case before.
        put(ID_FORMTYPE, Variant(QString::fromUtf8(c.source)));
        put(ID_FORMULAQUANTITY, Variant(float(c.count)));
        put(ID_FORMULASTART, Variant(c.start));
        put(ID_FORMULAFINISH, Variant(c.end));
        put(ID_A, Variant(c.a));
        put(ID_B, Variant(c.b));
        put(ID_C, Variant(c.c));
        put(ID_K, Variant(c.k));
        pulse();
        const Out o = out();
        const std::string what = std::string(c.source) + " " + std::to_string(c.count);
        ASSERT_EQ(o.y.size(), 1u) << what;
        ASSERT_EQ(o.x.size(), 1u) << what;
        // X is compared exactly, while Y comes from powers and exponents and gets a small
        // tolerance.
        EXPECT_EQ(o.x[0], c.x) << what;
        expectNear(o.y[0], c.y, 2e-7f, what);
        // Contact 4 belongs to file reading; a formula leaves it silent.
        EXPECT_TRUE(o.reading.empty()) << what;
    }
    // A source stored beyond the list: X as for a formula, Y zeros.
    put(ID_FORMULAQUANTITY, Variant(2.0f));
    put(ID_FORMULAFINISH, Variant(40.0f));
    PropertyBag bag;
    ASSERT_EQ(persist(*det)->Save(bag), S_OK);
    // Such a number can come only from stored properties, because a put of an unknown text selects
    // the table. The start is still 0 from the last case, so two elements up to 40 give X = 0, 40.
    bag.set(QStringLiteral("Тип задания массива"), Variant(std::int32_t(12)));
    ASSERT_EQ(persist(*det)->Load(bag), S_OK);
    pulse();
    Out o = out();
    ASSERT_EQ(o.y.size(), 1u);
    EXPECT_EQ(o.y[0], (Floats{0, 0}));
    EXPECT_EQ(o.x[0], (Floats{0, 40}));
    EXPECT_EQ(get(ID_FORMTYPE).toString(), QStringLiteral("Таблица")) << "read back as the table";
}

TEST_F(DetArray, PulseIsTheInteger1) {
    put(ID_FORMTYPE, Variant(QStringLiteral("Полином")));
    put(ID_FORMULAQUANTITY, Variant(2.0f));
    const std::pair<std::int32_t, std::int32_t> words[] = {
        {floatBits(1.0f), VT_KUV_FLOAT}, {2, VT_KUV_LONG}, {0, VT_KUV_LONG}, {1, VT_KUV_FLOAT}, {1, VT_KUV_LONG}};
    std::vector<std::size_t> sent;
    for (const auto& [word, type] : words) {
        // Only the word is compared with 1, not its type: the float 1.0 has other bits and is no
        // pulse, while the bare word 1 marked as a float is one.
        host.sendValue(*det, 1, word, type);
        sent.push_back(out().y.size());
        host.sendValue(*det, 2, 1, VT_KUV_LONG);   // another contact
        EXPECT_TRUE(out().y.empty());
    }
    EXPECT_EQ(sent, (std::vector<std::size_t>{0, 0, 0, 1, 1}));
}

TEST_F(DetArray, TableSource) {
    struct Case {
        const char* what;
        QString text;
        std::int32_t size;
        Floats x, y;
    };
    // Fields are split by a tab. A missing or unreadable field becomes 0, and blank lines make no
    // row, so the third text gives three rows: 5 and 0, 0 and 0, 7.5 and -20.
    const Case cases[] = {
        {"three rows", QStringLiteral("1\t10\n2\t20\n3\t30"), 3, {1, 2, 3}, {10, 20, 30}},
        {"the first two", QStringLiteral("1\t10\n2\t20\n3\t30"), 2, {1, 2}, {10, 20}},
        {"one field and letters", QStringLiteral("5\na\tb\n\n\r\n7.5\t-2e1\r\n"), 3, {5, 0, 7.5f}, {0, 0, -20}},
        {"rows beyond the table are zeros", QStringLiteral("1\t2\n"), 3, {1, 0, 0}, {2, 0, 0}},
        {"none", QStringLiteral("1\t2\n"), 0, {}, {}},
    };
    // The block runs and the table is the chosen source before any text is put; in that state a
    // new text takes effect at the next pulse.
    host.start();
    put(ID_FORMTYPE, Variant(QStringLiteral("Таблица")));
    for (const Case& c : cases) {
        put(ID_TABLEARRAY, Variant(c.text));
        put(ID_TABLESIZE, Variant(c.size));
        pulse();
        const Out o = out();
        ASSERT_EQ(o.y.size(), 1u) << c.what;
        EXPECT_EQ(o.x[0], c.x) << c.what;
        EXPECT_EQ(o.y[0], c.y) << c.what;
    }
    // Written while another source is chosen, the table is parsed at the next run start.
    put(ID_FORMTYPE, Variant(QStringLiteral("Полином")));
    put(ID_TABLEARRAY, Variant(QStringLiteral("4\t40\n")));
    put(ID_FORMTYPE, Variant(QStringLiteral("Таблица")));
    put(ID_TABLESIZE, Variant(std::int32_t(1)));
    pulse();
    // Still the row of the last case, 1 and 2: the new text is stored but the values in use are
    // the old ones.
    EXPECT_EQ(out().y, (std::vector<Floats>{{2}}));
    host.stop();
    host.start();
    pulse();
    EXPECT_EQ(out().y, (std::vector<Floats>{{40}}));
}

TEST_F(DetArray, Properties) {
    // Counts are cut to whole numbers and held within 0 to 500000. NaN needs its own answer, 0,
    // because converting it to an integer is undefined in C++.
    const std::pair<float, float> quantities[] = {{-3, 0}, {2.9f, 2}, {600000, 500000}, {std::nanf(""), 0}};
    for (const auto& [given, read] : quantities) {
        put(ID_FORMULAQUANTITY, Variant(given));
        EXPECT_EQ(get(ID_FORMULAQUANTITY).toFloat(), read) << given;
    }
    for (const auto& [given, read] : std::vector<std::pair<std::int32_t, std::int32_t>>{{-5, 0}, {7, 7}, {600000, 500000}}) {
        put(ID_TABLESIZE, Variant(given));
        EXPECT_EQ(get(ID_TABLESIZE).toInt(), read) << given;
    }
    // Source names must match in letter case too, so the lower-case form of the file source ends
    // up as the table.
    const std::pair<const char*, const char*> types[] = {
        {"Двенадцатьоктавный ряд", "Двенадцатьоктавный ряд"}, {"abc", "Таблица"}, {"Файл", "Файл"},
        {"файл", "Таблица"}, {"Экспонента", "Экспонента"}};
    for (const auto& [given, read] : types) {
        put(ID_FORMTYPE, Variant(QString::fromUtf8(given)));
        EXPECT_EQ(get(ID_FORMTYPE).toString(), QString::fromUtf8(read)) << given;
    }
    // An unknown channel does not keep the previous one: after Sig_1_4, putting Sig_1_7 reads back
    // as Sig_1_1.
    const std::pair<const char*, const char*> channels[] = {
        {"Sig_1_4", "Sig_1_4"}, {"Sig_1_7", "Sig_1_1"}, {"Sig_1_6", "Sig_1_6"}, {"x", "Sig_1_1"}};
    for (const auto& [given, read] : channels) {
        put(ID_READCHANNEL, Variant(QString::fromLatin1(given)));
        EXPECT_EQ(get(ID_READCHANNEL).toString(), QString::fromLatin1(read)) << given;
    }
    EXPECT_EQ(get(ID_K).toFloat(), 1.0f);
    EXPECT_EQ(get(ID_COLNUMBER).toInt(), 1);
    put(ID_COLNUMBER, Variant(std::int32_t(-2)));
    // The column is stored as given; the choice of a usable one is made when a file is read, as
    // FileKinds shows.
    EXPECT_EQ(get(ID_COLNUMBER).toInt(), -2) << "no range check";
}

// Values that differ from the defaults go through a bag into a second block. The stored names and
// types are checked one by one because saved documents depend on them.
TEST_F(DetArray, Persistence) {
    put(ID_TABLEARRAY, Variant(QStringLiteral("1\t2\n")));
    put(ID_FILENAME, Variant(QStringLiteral("a.dtu")));
    put(ID_FORMTYPE, Variant(QStringLiteral("Полуоктавный ряд")));
    put(ID_TABLESIZE, Variant(std::int32_t(1)));
    put(ID_FORMULAQUANTITY, Variant(4.0f));
    put(ID_FORMULASTART, Variant(1.5f));
    put(ID_FORMULAFINISH, Variant(2.5f));
    put(ID_A, Variant(3.0f));
    put(ID_B, Variant(4.0f));
    put(ID_C, Variant(5.0f));
    put(ID_K, Variant(6.0f));
    put(ID_COLNUMBER, Variant(std::int32_t(2)));
    put(ID_READCHANNEL, Variant(QStringLiteral("Sig_1_3")));
    PropertyBag bag;
    ASSERT_EQ(persist(*det)->Save(bag), S_OK);
    EXPECT_EQ(bag.find(QStringLiteral("_Version"))->toInt(), 0x30000);
    // The source is stored as its number, 5 for the half-octave series, not as its text. The
    // formula count is a float as a property but a 32 bit integer in the bag, which the type check
    // below would catch.
    const std::pair<const char*, Variant> stored[] = {
        {"Массив из таблицы", Variant(QStringLiteral("1\t2\n"))},
        {"Имя файла", Variant(QStringLiteral("a.dtu"))},
        {"Тип задания массива", Variant(std::int32_t(5))},
        {"Количество элементов в табличном массиве", Variant(std::int32_t(1))},
        {"Количество элементов в массиве по формуле", Variant(std::int32_t(4))},
        {"Начальное значение расчета массива по формуле", Variant(1.5f)},
        {"Конечное значение расчета массива по формуле", Variant(2.5f)},
        {"Значение коэффициента a при квадратичной зависимости", Variant(3.0f)},
        {"Значение коэффициента b при квадратичной зависимости", Variant(4.0f)},
        {"Значение коэффициента c при квадратичной зависимости", Variant(5.0f)},
        {"Номер столбца массива из файла", Variant(std::int32_t(2))},
    };
    for (const auto& [name, v] : stored) {
        const Variant* got = bag.find(QString::fromUtf8(name));
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(got->toString(), v.toString()) << name;
        EXPECT_EQ(got->vt(), v.vt()) << name;
    }
    EXPECT_FALSE(bag.contains(QStringLiteral("Kexponenta")));

    // The counts are spoiled in the bag, past the checks of the property setters, so that loading
    // has to bound them itself.
    bag.set(QStringLiteral("Количество элементов в табличном массиве"), Variant(std::int32_t(900000)));
    bag.set(QStringLiteral("Количество элементов в массиве по формуле"), Variant(std::int32_t(-7)));
    // A fresh block has only its defaults, so whatever else it reads back must have come from the
    // bag. K was put as 6 and the channel as Sig_1_3, yet both show their defaults.
    TestHost::Component& other = host.create(kProgId, true);
    ASSERT_EQ(persist(other)->Load(bag), S_OK);
    EXPECT_EQ(host.get(other, ID_FORMTYPE).toString(), QStringLiteral("Полуоктавный ряд"));
    EXPECT_EQ(host.get(other, ID_TABLESIZE).toInt(), 500000) << "stored counts are bounded";
    EXPECT_EQ(host.get(other, ID_FORMULAQUANTITY).toFloat(), 0.0f);
    EXPECT_EQ(host.get(other, ID_FILENAME).toString(), QStringLiteral("a.dtu"));
    EXPECT_EQ(host.get(other, ID_COLNUMBER).toInt(), 2);
    EXPECT_EQ(host.get(other, ID_K).toFloat(), 1.0f) << "k is not stored";
    EXPECT_EQ(host.get(other, ID_READCHANNEL).toString(), QStringLiteral("Sig_1_1")) << "nor the read channel";
}

// Writes one fixture for each kind of file, then reads each by a pulse and compares both arrays
// exactly. The expected values are worked out here in the same precision, so a difference in the
// last bit fails.
TEST_F(DetArray, FileKinds) {
    // A result file as the array recorder writes it, negative X included.
    ResultFileWriter w;
    w.line(QStringLiteral("Массив данных"));
    w.dateTime(ResultStamp{1, 2, 2020, 10, 20, 30});
    w.header({QStringLiteral("X"), QStringLiteral("Сигнал")});
    const double rows[][2] = {{-1.5, 2.25}, {0, -3}, {1.5, 1e6}};
    for (const auto& r : rows) w.row(r[0], r[1]);
    ASSERT_TRUE(w.save(file("rec.dtu")));

    // The writer returns 0 for success.
    ASSERT_EQ(kfWriteFileTextW(file("tabs.dtu"), QStringLiteral("X\tY\n1\t10\n2\t20\n")), 0);
    ASSERT_EQ(kfWriteFileTextW(file("three.txt"), QStringLiteral("1\t2\t3\n4\t5\t6\n")), 0);
    ASSERT_EQ(kfWriteFileTextW(file("comma.txt"), QStringLiteral("1,5\t2,25\n")), 0);
    ASSERT_EQ(kfWriteFileTextW(file("list.txt"), QStringLiteral("1.5 2.5  3.5\n-4\n")), 0);
    // Two lines of words stand before the numbers, one of them with a tab, so heading lines have
    // to be told from data by their content.
    ASSERT_TRUE(writeBytes(file("cp.dtn"), toAnsi(QStringLiteral("Заголовок\nX\tЗначение\n1\t7\n2\t8\n"))));

    std::vector<float> samples(2000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) * 0.5f - 3.0f;
    // An archive is a pair with one base name: the .anp text gives format and rate, the .ana file
    // holds the bare samples. Here 2000 floats make 8000 bytes, and 1000 Hz sets X one millisecond
    // apart.
    ASSERT_TRUE(writeBytes(file("sig0001.anp"), anp("FORMAT f2")));
    ASSERT_TRUE(writeBytes(file("sig0001.ana"), QByteArray(reinterpret_cast<const char*>(samples.data()), 8000)));

    QByteArray pcm16, pcm8, pcm32;
    // The samples run from -16000 to 499 * 64 - 16000 = 15936, inside the 16 bit range.
    for (int i = 0; i < 500; ++i) pcm16 += le16(std::int16_t(i * 64 - 16000));
    // WAVE samples of 8 bits are unsigned with 128 as zero: 0, 127 and 254 become -1, -1/128 and
    // 126/128.
    for (int i = 0; i < 3; ++i) pcm8 += char(std::uint8_t(i * 127));
    // As signed numbers over 2 to the power 31 these words are -1, 0 and 0.5.
    for (std::uint32_t v : {0x80000000u, 0u, 0x40000000u}) pcm32 += le32(v);
    const QByteArray mono16 = wave(1, 8000, 16, pcm16);
    ASSERT_EQ(mono16.size(), 1044);
    ASSERT_TRUE(writeBytes(file("mono16.wav"), mono16));
    ASSERT_TRUE(writeBytes(file("mono8.wav"), wave(1, 4, 8, pcm8)));
    ASSERT_TRUE(writeBytes(file("mono32.wav"), wave(1, 2, 32, pcm32)));

    struct Case {
        const char* name;
        std::int32_t column;
        Floats x, y;
    };
    Floats wavY(500), wavX(500);
    for (int i = 0; i < 500; ++i) {
        wavY[std::size_t(i)] = float(i * 64 - 16000) / 32768.0f;
        // Divided as a double and rounded to float once; a float step added up would drift away
        // from this.
        wavX[std::size_t(i)] = float(i / 8000.0);
    }
    Floats anaX(2000);
    for (int i = 0; i < 2000; ++i) anaX[std::size_t(i)] = float(i / 1000.0);
    // The column counts from 0 and X is always column 0. For three.txt, column 2 gives 3 and 6,
    // column 0 gives X itself, and 3 and 5, past the last field, fall back to column 1. A plain
    // list of numbers has no X of its own and gets 1, 2, 3, 4. A comma is read as a decimal point.
    const Case cases[] = {
        {"rec.dtu", 1, {-1.5f, 0, 1.5f}, {2.25f, -3, 1e6f}},
        {"tabs.dtu", 1, {1, 2}, {10, 20}},
        {"three.txt", 2, {1, 4}, {3, 6}},
        {"three.txt", 5, {1, 4}, {2, 5}},
        {"three.txt", 3, {1, 4}, {2, 5}},
        {"three.txt", 0, {1, 4}, {1, 4}},
        {"comma.txt", 1, {1.5f}, {2.25f}},
        {"list.txt", 1, {1, 2, 3, 4}, {1.5f, 2.5f, 3.5f, -4}},
        {"cp.dtn", 1, {1, 2}, {7, 8}},
        {"sig0001.ana", 1, anaX, samples},
        {"mono16.wav", 1, wavX, wavY},
        {"mono8.wav", 1, {0, 0.25f, 0.5f}, {-1, -1.0f / 128, 126.0f / 128}},
        {"mono32.wav", 1, {0, 0.5f, 1}, {-1, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        Floats y, x;
        ASSERT_TRUE(readFile(file(c.name), &y, &x, c.column)) << c.name;
        EXPECT_EQ(x, c.x) << c.name << " column " << c.column;
        EXPECT_EQ(y, c.y) << c.name << " column " << c.column;
    }
    put(ID_FILENAME, Variant(file("tabs.dtu")));
    // Putting the name alone reads nothing. The 3 comes from mono32.wav, the last file read, whose
    // sample count went into the table size; tabs.dtu has only two rows.
    EXPECT_EQ(get(ID_TABLESIZE).toInt(), 3) << "the last WAVE file's count";
}

TEST_F(DetArray, FilesThatFailSendNothing) {
    ASSERT_EQ(kfWriteFileTextW(file("good.txt"), QStringLiteral("1\t2\n3\t4\n")), 0);
    ASSERT_TRUE(writeBytes(file("empty.dtu"), QByteArray()));
    ASSERT_TRUE(writeBytes(file("words.txt"), "no numbers here\n"));
    // The whole header is 44 bytes; cut to 40 it keeps the word data but loses the four bytes of
    // its size.
    ASSERT_TRUE(writeBytes(file("short.wav"), wave(1, 8000, 16, QByteArray()).left(40)));
    ASSERT_TRUE(writeBytes(file("stereo.wav"), wave(2, 8000, 16, QByteArray(400, '\1'))));
    ASSERT_TRUE(writeBytes(file("bits24.wav"), wave(1, 8000, 24, QByteArray(300, '\1'))));
    ASSERT_TRUE(writeBytes(file("sig0002.anp"), anp("FORMAT i2")));
    ASSERT_TRUE(writeBytes(file("sig0002.ana"), QByteArray(400, '\1')));
    // This archive has no .anp beside it, and the message must name the file that was looked for.
    ASSERT_TRUE(writeBytes(file("sig0003.ana"), QByteArray(400, '\1')));
    ASSERT_TRUE(writeBytes(file("sig0004.anp"), anp("FORMAT f2", "FRQ  0")));
    ASSERT_TRUE(writeBytes(file("sig0004.ana"), QByteArray(400, '\1')));
    // Three bytes are fewer than one 4 byte float, so a valid header still leaves no sample.
    ASSERT_TRUE(writeBytes(file("sig0005.anp"), anp("FORMAT f2")));
    ASSERT_TRUE(writeBytes(file("sig0005.ana"), QByteArray(3, '\1')));

    Floats y, x;
    // A good reading comes first, so that the buffers hold 2 and 4 and the loop can show that a
    // failure leaves them alone.
    ASSERT_TRUE(readFile(file("good.txt"), &y, &x));
    // Each file is paired with a piece of text that the log record must contain.
    const std::pair<const char*, const char*> bad[] = {
        {"empty.dtu", "empty"}, {"words.txt", "no data lines"}, {"short.wav", "no data chunk"},
        {"stereo.wav", "2 channels"}, {"bits24.wav", "24 bits"}, {"sig0002.ana", "FORMAT i2"},
        {"sig0003.ana", "sig0003.anp"}, {"sig0004.ana", "sampling rate"}, {"sig0005.ana", "no sample"},
    };
    for (const auto& [name, reason] : bad) {
        // Emptied for each file, so that exactly one record can be demanded below.
        clearEventLog();
        put(ID_FORMTYPE, Variant(QStringLiteral("Файл")));
        put(ID_FILENAME, Variant(file(name)));
        pulse();
        const Out o = out();
        EXPECT_TRUE(o.y.empty() && o.x.empty()) << name;
        EXPECT_EQ(o.reading, (std::vector<std::int32_t>{1})) << name << ": contact 4 stays 1";
        const std::vector<EventLogRecord> log = eventLogRecords();
        ASSERT_EQ(log.size(), 1u) << name;
        EXPECT_TRUE(log[0].strings.join(u' ').contains(QString::fromUtf8(reason))) << name << ": "
            << log[0].strings.join(u' ').toStdString();
        // The buffers keep the arrays of the last good read.
        SendMessage(det->wnd, WM_USER + 1);
        const Out again = out();
        ASSERT_EQ(again.y.size(), 1u) << name;
        EXPECT_EQ(again.y[0], (Floats{2, 4})) << name;
        EXPECT_EQ(again.reading, (std::vector<std::int32_t>{0})) << name;
    }
    clearEventLog();
    // The name is still the last one of the list, whose failure was logged in the loop; two more
    // tries add no record.
    pulse();
    pulse();
    EXPECT_EQ(eventLogRecords().size(), 0u) << "the same failure is logged once";
    // Takes away what these two pulses put on contact 4, so the checks below start from an empty
    // probe.
    out();
    // A missing file and an empty name: nothing, contact 4 untouched.
    for (const QString& name : {file("missing.dtu"), QString()}) {
        put(ID_FILENAME, Variant(name));
        pulse();
        const Out o = out();
        EXPECT_TRUE(o.y.empty() && o.reading.empty()) << name.toStdString();
    }
}

TEST_F(DetArray, StoredNamesResolveAgainstTheCurrentFolder) {
    ASSERT_TRUE(QDir().mkpath(file("run/sub")));
    ASSERT_EQ(kfWriteFileTextW(file("run/here.txt"), QStringLiteral("1\t1\n")), 0);
    ASSERT_EQ(kfWriteFileTextW(file("up.txt"), QStringLiteral("2\t2\n")), 0);
    ASSERT_EQ(kfWriteFileTextW(file("run/sub/in.txt"), QStringLiteral("3\t3\n")), 0);
    // The current folder belongs to the whole process; it is put back at the end, before the
    // temporary folder disappears.
    const QString before = winCurrentDirectory();
    ASSERT_TRUE(setWinCurrentDirectory(file("run")));
    // Each file holds its own number, so the value read tells which file was opened. A name with a
    // leading backslash is taken from the current folder, not from a root: it finds
    // run/sub/in.txt.
    const std::pair<QString, float> names[] = {
        {QStringLiteral("here.txt"), 1}, {QStringLiteral("..\\up.txt"), 2}, {QStringLiteral("\\sub\\in.txt"), 3},
        {file("up.txt"), 2}};
    for (const auto& [name, value] : names) {
        Floats y, x;
        EXPECT_TRUE(readFile(name, &y, &x)) << name.toStdString();
        EXPECT_EQ(y, (Floats{value})) << name.toStdString();
    }
    setWinCurrentDirectory(before);
}

// Sends a table through the recorder into a file and reads the file with a second block. Both
// arrays must come back bit for bit, so the written text has to keep enough digits for small,
// large and negative values.
TEST_F(DetArray, ReadsBackWhatTheRecorderWrote) {
    registerComponentModule(QStringLiteral("KuvArrayRecorder"));
    TestHost::Component& rec = host.create(QStringLiteral("Kuv.ArrayRecorder.1"), true);
    // The recorder takes Y on its contact 1 and X on 2, and gets them by the same pulse that feeds
    // the probe.
    host.link(*det, 2, rec, 1);
    host.link(*det, 3, rec, 2);
    const QString path = file("round.dtu");
    ASSERT_EQ(host.put(rec, 1, Variant(path)), S_OK);
    host.start();
    put(ID_FORMTYPE, Variant(QStringLiteral("Таблица")));
    put(ID_TABLEARRAY, Variant(QStringLiteral("-2.5\t1\n-0.125\t-7.75\n0\t100000\n3\t0.000001\n")));
    put(ID_TABLESIZE, Variant(std::int32_t(4)));
    pulse();
    const Out sent = out();
    ASSERT_EQ(sent.y.size(), 1u);
    // Contact 3 makes the recorder save. The file appears some time later, so the loop below runs
    // messages until it exists, for ten seconds at most.
    host.sendValue(rec, 3, 1, VT_KUV_LONG);
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path) && t.elapsed() < 10000) processPending(2);
    // A file that exists may not be complete yet, so messages run a little longer before it is
    // read.
    processPending(20);

    // Another block, because the first still holds the sent arrays and could hide a failed
    // reading. It shares the probe's pins, which works since the first gets no more pulses.
    TestHost::Component& reader = host.create(kProgId, true);
    host.link(reader, 2, *probeComponent, 8);
    host.link(reader, 3, *probeComponent, 4);
    ASSERT_EQ(host.put(reader, ID_FORMTYPE, Variant(QStringLiteral("Файл"))), S_OK);
    ASSERT_EQ(host.put(reader, ID_FILENAME, Variant(path)), S_OK);
    host.sendValue(reader, 1, 1, VT_KUV_LONG);
    const Out back = out();
    ASSERT_EQ(back.y.size(), 1u);
    EXPECT_EQ(back.y[0], sent.y[0]);
    EXPECT_EQ(back.x[0], sent.x[0]);
}

// ---- the settings sheet ----------------------------------------------------------------------------------------------

struct Sheet {
    // A thin view of an open dialog that finds its widgets by object name. The dialog stays the
    // caller's, and choose and press need a name that exists in it.
    QDialog* d = nullptr;
    template <class W>
    W* find(const char* name) const { return d->findChild<W*>(QString::fromLatin1(name)); }
    // A click goes the way of a user's: it sends the button's signals, and a disabled button does
    // not react to it.
    void choose(const char* name) const { find<QRadioButton>(name)->click(); }
    void press(const char* name) const { find<QPushButton>(name)->click(); }
};

// Adds the settings sheet to the fixture. The dialogs nest: the act for the sheet presses a
// button, the next dialog comes to the same answerer by its own name, and its act ends before the
// press returns.
class DetArraySheet : public DetArray {
protected:
    // Runs the settings; each dialog goes to its act by object name.
    LRESULT settings(std::map<QString, std::function<int(QDialog&)>> acts) {
        seen.clear();
        // The acts are copied into the lambda, because it stays installed after this call returns.
        setModalDialogAnswerer([this, acts](QDialog& d, const ModalDialogRequest& r) {
            seen.push_back(r.name);
            const auto it = acts.find(r.name);
            // A dialog without an act is cancelled, but its name is already in seen, so an
            // unexpected one can be noticed.
            if (it == acts.end()) return int(QDialog::Rejected);
            return it->second(d);
        });
        // Returns only after the sheet has closed; TableDialogEditsTheRows gets 1 for an accepted
        // sheet.
        return SendMessage(det->wnd, WM_KUV_SHOW_SETTINGS);
    }
    std::vector<QString> seen;
};

TEST_F(DetArraySheet, TableDialogEditsTheRows) {
    put(ID_FORMTYPE, Variant(QStringLiteral("Таблица")));
    put(ID_TABLEARRAY, Variant(QStringLiteral("1\t10\n2\t20\n")));
    put(ID_TABLESIZE, Variant(std::int32_t(2)));
    const LRESULT r = settings({
        {QStringLiteral("CDetArraySheet"),
         [](QDialog& d) {
             Sheet s{&d};
             EXPECT_EQ(d.windowTitle(), QStringLiteral("Детерминированный массив"));
             EXPECT_TRUE(s.find<QRadioButton>("fromTable")->isChecked());
             EXPECT_TRUE(s.find<QPushButton>("tableButton")->isEnabled());
             EXPECT_FALSE(s.find<QPushButton>("fileButton")->isEnabled());
             EXPECT_FALSE(s.find<QPushButton>("formulaButton")->isEnabled());
             s.press("tableButton");
             return int(QDialog::Accepted);
         }},
        {QStringLiteral("CArrayTableDlg"),
         [](QDialog& d) {
             const HWND w = HWND(d.property("kuvHwnd").toUInt());
             auto* grid = dynamic_cast<FlexGridCtrl*>(windowFromHandle(GetDlgItem(w, 1)));
             auto* count = d.findChild<QLineEdit*>(QStringLiteral("count"));
             // A missing widget ends the act with Cancel instead of a null access further down.
             if (!grid || !count) {
                 ADD_FAILURE() << "no grid or count";
                 return int(QDialog::Rejected);
             }
             EXPECT_EQ(d.windowTitle(), QStringLiteral("Массив"));
             EXPECT_EQ(count->text(), QStringLiteral("2"));
             // Two rows of data and the heading row make 3; the columns are the row number, X and
             // Y.
             EXPECT_EQ(grid->GetRows(), 3);
             EXPECT_EQ(grid->GetCols(), 3);
             const QString head[] = {QStringLiteral("№"), QStringLiteral("X"), QStringLiteral("Y")};
             for (int k = 0; k < 3; ++k) EXPECT_EQ(grid->GetTextMatrix(0, k), head[k]);
             EXPECT_EQ(grid->GetTextMatrix(2, 0), QStringLiteral("2"));
             EXPECT_EQ(grid->GetTextMatrix(2, 2), QStringLiteral("20.000000"));
             count->setText(QStringLiteral("3"));
             // Setting a text does not send editingFinished, so the signal is sent by hand, as
             // when the user leaves the field.
             emit count->editingFinished();
             EXPECT_EQ(grid->GetRows(), 4);
             EXPECT_EQ(grid->GetTextMatrix(3, 1), QStringLiteral("0.000000"));
             // Edit the new row's Y in place.
             const QPoint at = grid->cellRect(3, 2).center();
             // A real double click is press, release, double click, release, and all four are sent
             // to the middle of the cell.
             for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
                 SendMessage(grid->hwnd(), m, 0, MAKELPARAM(at.x(), at.y()));
             // The editor is the grid's child window number 2 and is looked up after the double
             // click that opens it.
             const HWND editor = GetDlgItem(grid->hwnd(), 2);
             EXPECT_TRUE(editor);
             // The number ends at the comma here, unlike in a file: 30,5 is stored as 30.000000.
             const QString typed = QStringLiteral("30,5");
             SendMessage(editor, WM_SETTEXT, 0, LPARAM(&typed));
             count->setText(QStringLiteral("1"));   // fewer: the rows stay
             emit count->editingFinished();
             // No signal this time: Accept has to read the field itself. Had the count of 1
             // removed rows, the 30 just typed would be lost.
             count->setText(QStringLiteral("3"));
             return int(QDialog::Accepted);
         }},
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("CDetArraySheet"), QStringLiteral("CArrayTableDlg")}));
    EXPECT_EQ(get(ID_TABLESIZE).toInt(), 3);
    // The text is written anew from the grid with six decimals, so 1 and 10 come back as 1.000000
    // and 10.000000.
    EXPECT_EQ(get(ID_TABLEARRAY).toString(),
              QStringLiteral("1.000000\t10.000000\n2.000000\t20.000000\n0.000000\t30.000000\n"));
}

TEST_F(DetArraySheet, FileAndFormulaChoices) {
    put(ID_FORMTYPE, Variant(QStringLiteral("Таблица")));
    put(ID_FILENAME, Variant(QStringLiteral("old.dtu")));
    std::vector<FileDialogRequest> asked;
    // An empty optional stands for a cancelled file dialog. The lambda refers to this variable, so
    // an act can change the answer between two presses.
    std::optional<QString> answer = QStringLiteral("/data/new.wav");
    setFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    // The file: a chosen path is taken, a cancelled dialog keeps it.
    settings({{QStringLiteral("CDetArraySheet"), [&](QDialog& d) {
                   Sheet s{&d};
                   s.choose("fromFile");
                   EXPECT_TRUE(s.find<QPushButton>("fileButton")->isEnabled());
                   EXPECT_FALSE(s.find<QPushButton>("tableButton")->isEnabled());
                   s.press("fileButton");
                   answer.reset();
                   s.press("fileButton");
                   return int(QDialog::Accepted);
               }}});
    EXPECT_EQ(get(ID_FORMTYPE).toString(), QStringLiteral("Файл"));
    EXPECT_EQ(get(ID_FILENAME).toString(), QStringLiteral("/data/new.wav"));
    // Both presses did open the dialog; the second was cancelled, and the path is still the first
    // answer.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].filter, QStringLiteral("Файл массива (*.dtu)|*.dtu|Файл массива (*.dtn)|*.dtn|"
                                              "Файл массива (*.ana)|*.ana|Файл записи (*.wav)|*.wav|"));

    // The formula: the exponent, then a linear polynomial.
    struct Case {
        const char* dependency;
        std::vector<std::pair<const char*, const char*>> fields;
        const char* source;
        float a, b, c, k;
    };
    // The cases build on each other. Only the fields of the chosen dependency count: the 9 typed
    // for the quadratic a is ignored under the exponent, so a stays 0. The linear case sets a = 0,
    // b = 3, c = -1, the constant one only c = 7. K keeps the 2 of the first case throughout.
    const Case cases[] = {
        {"exponent", {{"exponentK", "2"}, {"quadraticA", "9"}}, "Экспонента", 0, 0, 0, 2},
        {"linear", {{"linearK", "3"}, {"linearB", "-1"}}, "Полином", 0, 3, -1, 2},
        {"constant", {{"constantA", "7"}}, "Полином", 0, 0, 7, 2},
        {"quadratic", {{"quadraticA", "1"}, {"quadraticB", "2"}, {"quadraticC", "3"}}, "Полином", 1, 2, 3, 2},
    };
    for (const Case& c : cases) {
        settings({{QStringLiteral("CDetArraySheet"),
                   [](QDialog& d) {
                       Sheet s{&d};
                       s.choose("fromFormula");
                       s.press("formulaButton");
                       return int(QDialog::Accepted);
                   }},
                  {QStringLiteral("CFormulaDlg"), [&c](QDialog& d) {
                       Sheet s{&d};
                       EXPECT_EQ(d.windowTitle(), QStringLiteral("Формула"));
                       s.choose(c.dependency);
                       // A text can be set from code in a disabled field too, which is how the
                       // first case fills one that must not count.
                       for (const auto& [name, text] : c.fields) s.find<QLineEdit>(name)->setText(QString::fromLatin1(text));
                       // Only the first field is checked for being enabled; in each case it
                       // belongs to the chosen dependency.
                       EXPECT_EQ(s.find<QLineEdit>(c.fields[0].first)->isEnabled(), true) << c.dependency;
                       s.find<QLineEdit>("count")->setText(QStringLiteral("5"));
                       s.find<QLineEdit>("start")->setText(QStringLiteral("0"));
                       s.find<QLineEdit>("end")->setText(QStringLiteral("4"));
                       return int(QDialog::Accepted);
                   }}});
        EXPECT_EQ(get(ID_FORMTYPE).toString(), QString::fromUtf8(c.source)) << c.dependency;
        EXPECT_EQ(get(ID_FORMULAQUANTITY).toFloat(), 5.0f) << c.dependency;
        EXPECT_EQ(get(ID_FORMULAFINISH).toFloat(), 4.0f) << c.dependency;
        EXPECT_EQ(get(ID_A).toFloat(), c.a) << c.dependency;
        EXPECT_EQ(get(ID_B).toFloat(), c.b) << c.dependency;
        EXPECT_EQ(get(ID_C).toFloat(), c.c) << c.dependency;
        EXPECT_EQ(get(ID_K).toFloat(), c.k) << c.dependency;
    }
    // The fields of other dependencies are disabled; Cancel changes nothing.
    settings({{QStringLiteral("CDetArraySheet"),
               [](QDialog& d) {
                   // The formula dialog is accepted with a = 100 but the sheet around it is
                   // cancelled, so the new value must not reach the block.
                   Sheet{&d}.press("formulaButton");
                   return int(QDialog::Rejected);
               }},
              {QStringLiteral("CFormulaDlg"), [](QDialog& d) {
                   Sheet s{&d};
                   // The last case left a = 1, and the dialog picks the dependency from the stored
                   // coefficients.
                   EXPECT_TRUE(s.find<QRadioButton>("quadratic")->isChecked());
                   EXPECT_FALSE(s.find<QLineEdit>("exponentK")->isEnabled());
                   EXPECT_FALSE(s.find<QLineEdit>("linearK")->isEnabled());
                   s.find<QLineEdit>("quadraticA")->setText(QStringLiteral("100"));
                   return int(QDialog::Accepted);
               }}});
    EXPECT_EQ(get(ID_A).toFloat(), 1.0f);
}

// A series has no radio button of its own. Accepting the sheet untouched must neither switch the
// source to one of the three choices nor change the count.
TEST_F(DetArraySheet, SeriesSourceWithoutAChoiceStays) {
    put(ID_FORMTYPE, Variant(QStringLiteral("Третьоктавный ряд")));
    put(ID_FORMULAQUANTITY, Variant(4.0f));
    settings({{QStringLiteral("CDetArraySheet"), [](QDialog& d) {
                   Sheet s{&d};
                   for (const char* c : {"fromTable", "fromFile", "fromFormula"})
                       EXPECT_FALSE(s.find<QRadioButton>(c)->isChecked()) << c;
                   for (const char* b : {"tableButton", "fileButton", "formulaButton"})
                       EXPECT_TRUE(s.find<QPushButton>(b)->isEnabled()) << b;
                   return int(QDialog::Accepted);
               }}});
    EXPECT_EQ(get(ID_FORMTYPE).toString(), QStringLiteral("Третьоктавный ряд"));
    EXPECT_EQ(get(ID_FORMULAQUANTITY).toFloat(), 4.0f);
}

TEST(DetArrayRegistration, ListedByTheRegistrationTool) {
    registerComponentModule(QStringLiteral("KuvDetArray"));
    QString listed;
    // An assertion inside the helper ends only the helper; this wrapper ends the test as well,
    // before an unfilled list is searched.
    ASSERT_NO_FATAL_FAILURE(listRegistrations(&listed));
    // The fields are split by tabs, and the tab after the name keeps a longer name from matching.
    EXPECT_TRUE(listed.contains(QStringLiteral("Kuv.DetArray.1\t"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("KuvDetArray.so\tДетерминированный массив\t1\t0"))) << listed.toStdString();
}

} // namespace
