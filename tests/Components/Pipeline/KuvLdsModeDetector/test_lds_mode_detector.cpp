// The mode detector through the test host: a synthetic profile whose gradient
// steps through three modes (slope and residuals against numpy.polyfit, the
// 11th-array rule, a mode dropped at once and found again after a whole
// history), overlapping ranges, a loose fit, the reload input, the result
// file on a stepped clock (never created, header once), the sensor file left
// as written, the file readers' line rules.
#include <component_rig.h>

#include "mode_vectors.h"

#include <kuv/protocol.h>
#include <kuv/registry.h>
#include <kuv/systemclock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.LdsModeDetector.1");
enum : DISPID { ID_CONFIG = 1, ID_MODES = 2, ID_RESULT = 3, ID_RESULT_TIME = 4, ID_HISTORY = 5 };

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LdsModeDetector : public ::testing::Test {
protected:
    void SetUp() override {
        registerComponentModule(QStringLiteral("KuvLdsModeDetector"));
        rig = makeRig(host, kProgId, {{3, 2}, {4, 3}, {5, 8}, {6, 9}, {7, 10}});
        processPending();
    }
    void TearDown() override { setSteppedSystemTime(std::numeric_limits<double>::quiet_NaN()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void configure(const QByteArray& sensors, const QByteArray& modes, int history = 20) {
        writeFile(path("sensors.txt"), sensors);
        writeFile(path("modes.txt"), modes);
        host.put(*rig.block, ID_HISTORY, Variant(float(history)));
        host.put(*rig.block, ID_CONFIG, Variant(path("sensors.txt")));
        host.put(*rig.block, ID_MODES, Variant(path("modes.txt")));
    }
    static QByteArray sensorText() {
        QByteArray s;
        for (int i = 0; i < mode_vectors::kSensors; ++i)
            s += "P" + QByteArray::number(i + 1) + ";" + QByteArray::number(double(mode_vectors::kCoordinates[i]), 'g', 9) +
                 ";" + QByteArray::number(double(mode_vectors::kReferences[i]), 'g', 9) + "\n";
        return s;
    }
    const Received* last(int probePin) const { return rig.sink->last(probePin); }
    float mode() const { return last(2)->asFloat(); }
    float gradient() const { return last(3)->asFloat(); }
    // A straight profile p = 6 - g x over the sensors at 0, 10, .., 10(n-1).
    void sendLine(double g, int n = 5, int bad = -1, float badOffset = 0) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i) v.push_back(float(6.0 - g * 10 * i) + (i == bad ? badOffset : 0.0f));
        host.sendArray(*rig.block, 1, v.data(), n);
    }
    static QByteArray evenSensors(int n) {
        QByteArray s;
        for (int i = 0; i < n; ++i) s += "S" + QByteArray::number(i) + ";" + QByteArray::number(10 * i) + ";0\n";
        return s;
    }

    QTemporaryDir dir;
    TestHost host;
    Rig rig;
};

} // namespace

TEST_F(LdsModeDetector, ModesAcrossAStepProfileWithSlopeAndResidualsFromNumpy) {
    namespace v = mode_vectors;
    configure(sensorText(), "1;0.010;0.020\n2;0.030;0.045\n3;0.050;0.070\n");
    // The sensor load sends the reference values and coordinates.
    ASSERT_NE(last(8), nullptr);
    EXPECT_EQ(last(8)->floats, std::vector<float>(std::begin(v::kReferences), std::end(v::kReferences)));
    EXPECT_EQ(last(9)->floats, std::vector<float>(std::begin(v::kCoordinates), std::end(v::kCoordinates)));
    host.start();
    for (int t = 0; t < v::kArrays; ++t) {
        SCOPED_TRACE(t);
        host.sendArray(*rig.block, 1, v::kInput + t * v::kSensors, v::kSensors);
        EXPECT_NEAR(gradient(), std::fabs(v::kSlope[t]), 2e-6);
        const std::vector<float>& r = last(10)->floats;
        ASSERT_EQ(r.size(), std::size_t(v::kSensors));
        for (int i = 0; i < v::kSensors; ++i) EXPECT_NEAR(r[std::size_t(i)], v::kResidual[t * v::kSensors + i], 2e-5);
        // -1 until the 11th array classifies the slope alone; a step out of the
        // range drops the mode at once; the next one needs a whole history (20).
        const float expected = t < 10 ? -1 : t < 60 ? 1 : t < 79 ? -1 : t < 110 ? 2 : t < 129 ? -1 : 3;
        ASSERT_EQ(mode(), expected);
    }
    EXPECT_FLOAT_EQ(v::kResidual[30 * v::kSensors + 3], 1.17549435e-38f) << "the missing reading's residual";
}

TEST_F(LdsModeDetector, RangesInFileOrderLooseFitsAndNoLine) {
    struct Case {
        const char* what;
        const char* modes;
        double g;
        int bad;
        float offset;
        float expected;   // after 25 arrays
    };
    const Case cases[] = {
        {"first listed of overlapping ranges", "5;0;0.001\n6;0;0.01\n", 0.0005, -1, 0, 5},
        {"second range", "5;0;0.001\n6;0;0.01\n", 0.004, -1, 0, 6},
        {"points far from the line", "6;0;0.01\n", 0.004, 2, 0.5f, -1},
        {"no range", "6;0;0.001\n", 0.004, -1, 0, -1},
    };
    host.start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        configure(evenSensors(5), k.modes);
        host.sendLong(*rig.block, 2, 1);
        for (int t = 0; t < 25; ++t) sendLine(k.g, 5, k.bad, k.offset);
        EXPECT_EQ(mode(), k.expected);
        EXPECT_NEAR(gradient(), k.bad < 0 ? k.g : gradient(), 1e-6);
    }
    // One array out of 0..0.001 drops mode 5 at once.
    configure(evenSensors(5), "5;0;0.001\n");
    host.sendLong(*rig.block, 2, 1);
    for (int t = 0; t < 25; ++t) sendLine(0.0005);
    ASSERT_EQ(mode(), 5);
    sendLine(0.002);
    EXPECT_EQ(mode(), -1);
    // All sensors at one place: no line, no mode, nothing divided by zero.
    configure("a;3;0\nb;3;0\nc;3;0\n", "1;0;1000\n");
    host.sendLong(*rig.block, 2, 1);
    for (int t = 0; t < 25; ++t) sendLine(0.001, 3);
    EXPECT_EQ(mode(), -1);
    EXPECT_TRUE(std::isnan(gradient()));
}

TEST_F(LdsModeDetector, ReloadInputResetsWhileRunningOnly) {
    configure(evenSensors(5), "4;0;0.01\n");
    host.start();
    for (int t = 0; t < 12; ++t) sendLine(0.002);
    ASSERT_EQ(mode(), 4);
    writeFile(path("modes.txt"), "7;0;0.01\n");
    host.sendFloat(*rig.block, 2, 1.0f);   // not a long 1
    sendLine(0.002);
    EXPECT_EQ(mode(), 4);
    host.sendLong(*rig.block, 2, 1);
    for (int t = 0; t < 10; ++t) {
        sendLine(0.002);
        EXPECT_EQ(mode(), -1) << t;
    }
    sendLine(0.002);
    EXPECT_EQ(mode(), 7) << "the reloaded table, from the 11th array";
    host.stop();
    writeFile(path("modes.txt"), "8;0;0.01\n");
    host.sendLong(*rig.block, 2, 1);
    sendLine(0.002);
    EXPECT_EQ(mode(), 7) << "no reload in design";
}

TEST_F(LdsModeDetector, ResultFileOnTheIntervalNeverCreated) {
    configure(evenSensors(3), "1;0;1\n");
    host.put(*rig.block, ID_RESULT, Variant(path("missing/result.txt")));
    host.put(*rig.block, ID_RESULT_TIME, Variant(1.0f));
    host.start();
    setSteppedSystemTime(1.7e9);
    sendLine(0.001, 3);
    EXPECT_FALSE(QFile::exists(path("missing/result.txt")));
    EXPECT_TRUE(QDir(path("missing")).exists()) << "the folders of the path are made";

    writeFile(path("result.txt"), "");
    host.put(*rig.block, ID_RESULT, Variant(path("result.txt")));
    sendLine(0.001, 3);
    const QByteArray first = readFile(path("result.txt"));
    const QList<QByteArray> lines = first.split('\n');
    ASSERT_EQ(lines.size(), 5);   // header, three sensors, the empty rest
    EXPECT_EQ(QString::fromUtf8(lines[0]), QStringLiteral("Название датчика;Время;Показания датчика"));
    const QList<QByteArray> f = lines[2].split(';');
    ASSERT_EQ(f.size(), 4);
    EXPECT_EQ(f[0], "S1");
    EXPECT_EQ(f[2], "5.990000");
    EXPECT_TRUE(f[3].isEmpty());

    setSteppedSystemTime(1.7e9 + 59);
    sendLine(0.001, 3);
    EXPECT_EQ(readFile(path("result.txt")), first) << "within the interval";
    setSteppedSystemTime(1.7e9 + 60);
    sendLine(0.001, 3);
    const QByteArray second = readFile(path("result.txt"));
    EXPECT_EQ(second.count('\n'), 7) << "three more lines, no second header";
    EXPECT_EQ(second.count("Название"), 1);
}

TEST_F(LdsModeDetector, FilesReadByTheirLineRulesAndSensorFileLeftAlone) {
    // CRLF, lines without ';', missing values, a last line without "\n", digits in fixed and exponent form.
    const QByteArray sensors = "# header\r\nA;0;1.5\r\nB;1e1\nno separator\nC;20;-0.25;extra\nD;+30;2";
    configure(sensors, "junk\n3;0;1\n");
    const std::vector<float> refs = {1.5f, 0.0f, -0.25f, 2.0f};
    const std::vector<float> coords = {0, 10, 20, 30};
    EXPECT_EQ(last(8)->floats, refs);
    EXPECT_EQ(last(9)->floats, coords);
    host.put(*rig.block, ID_HISTORY, Variant(5.0f));
    EXPECT_EQ(host.get(*rig.block, ID_HISTORY).toDouble(), 20.0);
    host.put(*rig.block, ID_HISTORY, Variant(37.9f));
    EXPECT_EQ(host.get(*rig.block, ID_HISTORY).toDouble(), 37.0);
    // A missing file gives empty lists: nothing is fitted.
    host.put(*rig.block, ID_CONFIG, Variant(path("none.txt")));
    EXPECT_TRUE(last(8)->floats.empty());
    host.put(*rig.block, ID_CONFIG, Variant(path("sensors.txt")));
    host.start();
    host.stop();
    host.destroy(*rig.block);
    processPending();
    EXPECT_EQ(readFile(path("sensors.txt")), sensors) << "the sensor list is never written back";
}
