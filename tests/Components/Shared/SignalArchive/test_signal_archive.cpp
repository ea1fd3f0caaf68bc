// Signal archives: the parameter file, the sample formats, the moments of the
// date and time texts, the stretch arithmetic and the sample reading.
#include <SignalArchive.h>

#include <kuv/codepage.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kuv;
using namespace kuv::archive;

namespace {

// A parameter file in the data server's order; `format` and `extra` replace or add lines.
QByteArray parameterText(const char* format, const char* dc = "DC 0.5", const char* lineEnd = "\n") {
    // There are 17 lines, and the DC line comes after "CONVERT ADC-16", so a search for "DC"
    // anywhere in the text would meet the wrong one first. The callers' replace() calls match
    // these strings exactly, including the two spaces after FRQ.
    const char* lines[] = {"Канал вибрации COMMENT", "GAIN 1", "ABSVOLT 0.001", "FRQ  1000", "TMI 0", "FRL 0",
                           "FRH 500", format, "START  10:00:00.250", "DATE  20.12.2016", "MAXLEVEL 10",
                           "SENSE 1", "CONVERT ADC-16", "AMPL 1", "REFER 0", dc, "CHANNEL 3"};
    QByteArray out;
    // The literals are UTF-8 but the parser is given ANSI bytes, hence the conversion of each line
    // before its line end is added.
    for (const char* l : lines) out += toAnsi(QString::fromUtf8(l)) + lineEnd;
    return out;
}

// A short write counts as failure. Opening with WriteOnly truncates an existing file, and the
// QFile destructor closes it on return, so a reader opened afterwards sees exactly these bytes.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

template <class T>
QByteArray samplesOf(const std::vector<T>& v) {
    // The samples are copied as they lie in memory, in the byte order of the machine running the
    // test.
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(T)));
}

// The zone is process-wide and stays set until the next call, so a test that depends on local time
// sets its own first. tzset makes the C library take up the changed variable.
void setZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

} // namespace

TEST(SignalArchive, ParameterFile) {
    for (const char* lineEnd : {"\n", "\r\n"}) {
        const Parameters p = parseParameters(parameterText("FORMAT f2", "DC 0.5", lineEnd));
        EXPECT_TRUE(p.complete);
        EXPECT_EQ(p.lineCount, 17);
        EXPECT_EQ(p.comment, QStringLiteral("Канал вибрации"));
        EXPECT_EQ(p.dateText, QStringLiteral("20.12.2016"));
        EXPECT_EQ(p.startText, QStringLiteral("10:00:00.250"));
        EXPECT_EQ(p.formatText, QStringLiteral("f2"));
        EXPECT_EQ(p.format, SampleFormat::Float32);
        EXPECT_EQ(p.rate, 1000);
        EXPECT_EQ(p.absVolt, 0.001);
        EXPECT_EQ(p.dc, 0.5);   // not taken from "CONVERT ADC-16"
        EXPECT_EQ(p.gain, 1);
        EXPECT_EQ(p.channel, 3);
        EXPECT_EQ(p.sampleSize(), 4);
    }
    // Without a DC line the word inside "ADC" sets nothing.
    EXPECT_EQ(parseParameters(parameterText("FORMAT f2", "REFER 1")).dc, 0);

    struct Case { const char* line; SampleFormat format; int size; };
    // Only "i2" and "f2" select four-byte samples. A bare "f", an unknown letter and a file with
    // no FORMAT line (the "TMI 1" row replaces it) all fall back to 16-bit integers, and a
    // trailing space does not matter.
    const Case formats[] = {
        {"FORMAT i", SampleFormat::Int16, 2},   {"FORMAT f", SampleFormat::Int16, 2},
        {"FORMAT i2", SampleFormat::Int32, 4},  {"FORMAT f2", SampleFormat::Float32, 4},
        {"FORMAT x", SampleFormat::Int16, 2},   {"TMI 1", SampleFormat::Int16, 2},
        {"FORMAT f2 ", SampleFormat::Float32, 4},
    };
    for (const Case& c : formats) {
        const Parameters p = parseParameters(parameterText(c.line));
        EXPECT_EQ(p.format, c.format) << c.line;
        EXPECT_EQ(p.sampleSize(), c.size) << c.line;
    }

    // Fewer than 14 lines: nothing is taken, so there is no rate.
    QByteArray shortFile;
    // Every line carries a valid rate, so hasRate() can be false only because the short file is
    // rejected as a whole.
    for (int i = 0; i < 10; ++i) shortFile += "FRQ  1000\n";
    const Parameters s = parseParameters(shortFile);
    EXPECT_FALSE(s.complete);
    EXPECT_EQ(s.lineCount, 10);
    EXPECT_FALSE(s.hasRate());
    // A complete file with a rate of 0 also counts as having none.
    EXPECT_FALSE(parseParameters(parameterText("FORMAT f2").replace("FRQ  1000", "FRQ  0")).hasRate());
}

TEST(SignalArchive, SampleValues) {
    // Removing the SENSE and AMPL lines leaves 15, still enough for a complete file. The scale is
    // ABSVOLT / GAIN = 0.001 / 10 = 0.0001, so the raw value 5000 becomes 0.5.
    Parameters p = parseParameters(parameterText("FORMAT i2", "DC 0").replace("GAIN 1", "GAIN 10").replace("SENSE 1\n", "").replace("AMPL 1\n", ""));
    EXPECT_DOUBLE_EQ(p.scale(), 0.0001);
    const std::int32_t i32 = 5000;
    EXPECT_FLOAT_EQ(p.value(reinterpret_cast<const unsigned char*>(&i32)), 0.5f);
    p.gain = 0;   // counts as 1
    EXPECT_FLOAT_EQ(p.value(reinterpret_cast<const unsigned char*>(&i32)), 5.0f);
    // The offset is added after scaling: 5000 * 0.001 + 1 = 6.
    p.dc = 1;
    EXPECT_FLOAT_EQ(p.value(reinterpret_cast<const unsigned char*>(&i32)), 6.0f);

    p.format = SampleFormat::Float32;
    p.dc = 0.5;
    const float f = 3.25f;
    // Float samples get the offset but not the scale: 3.25 + 0.5 = 3.75.
    EXPECT_EQ(p.value(reinterpret_cast<const unsigned char*>(&f)), 3.75f);

    p.format = SampleFormat::Int16;
    const std::int16_t i16 = -1234;
    // 16-bit samples get neither scale nor offset, although dc is still 0.5 here.
    EXPECT_EQ(p.value(reinterpret_cast<const unsigned char*>(&i16)), -1234.0f);
}

TEST(SignalArchive, FileNames) {
    // The number is padded to four digits and simply grows wider beyond that; it is not cut.
    EXPECT_EQ(channelFileName(1, ".anp"), QStringLiteral("sig0001.anp"));
    EXPECT_EQ(channelFileName(12345, ".ana"), QStringLiteral("sig12345.ana"));
    // The separator follows the style of the directory text, is not doubled when already there,
    // and is left out for an empty directory.
    EXPECT_EQ(channelPath(QStringLiteral("C:\\arch"), 7, ".anp"), QStringLiteral("C:\\arch\\sig0007.anp"));
    EXPECT_EQ(channelPath(QStringLiteral("C:\\arch\\"), 7, ".anp"), QStringLiteral("C:\\arch\\sig0007.anp"));
    EXPECT_EQ(channelPath(QStringLiteral("/data/arch"), 7, ".ana"), QStringLiteral("/data/arch/sig0007.ana"));
    EXPECT_EQ(channelPath(QString(), 7, ".ana"), QStringLiteral("sig0007.ana"));
}

TEST(SignalArchive, MomentsOfTheDateAndTimeTexts) {
    setZone("UTC");
    struct Case { const char* date; const char* time; std::int64_t expected; };   // -1: none
    const Case cases[] = {
        {"20.12.2016", "10:00:00.250", 1482228000},
        {" 20.12.2016 ", " 10:00:00.999 ", 1482228000},
        {"20.12.2016", "10:00:10.000", 1482228010},
        {"1.12.2016", "10:00:10.000", 1480586410},   // the day is the leading number of "1."
        {"01.2.2016", "10:00:00.000", -1},           // the month piece is ".2"
        {"20.13.2016", "10:00:00.000", -1},
        {"20.12.1899", "10:00:00.000", -1},
        {"00.12.2016", "10:00:00.000", -1},
        {"20.12.2016", "24:00:00.000", -1},
        {"20.12.2016", "10:60:00.000", -1},
        {"20.12.2016", "10:00:60.000", -1},
        {"20.12.2016", "10:00.000", -1},             // too short for its pieces
        {"1.1.2016", "10:00:00.000", -1},
        {"", "", -1},
    };
    // Fractions of a second are dropped, not rounded: .250 and .999 give the same moment. The row
    // for 1 December is 19 days before the one for 20 December at 10:00:10, 1482228010 - 19 *
    // 86400 = 1480586410.
    for (const Case& c : cases) {
        const std::optional<std::int64_t> t = archiveMoment(QString::fromUtf8(c.date), QString::fromUtf8(c.time));
        if (c.expected < 0) EXPECT_FALSE(t.has_value()) << c.date << " " << c.time;
        else EXPECT_EQ(t.value_or(-1), c.expected) << c.date << " " << c.time;
    }
    // Local time: summer and winter in Berlin.
    setZone("Europe/Berlin");
    // Summer time is two hours ahead of UTC, so noon is 10:00 UTC. The winter date below is one
    // hour ahead, which puts it 3600 s before the UTC result for the same texts.
    EXPECT_EQ(archiveMoment(QStringLiteral("01.07.2024"), QStringLiteral("12:00:00.000")).value_or(-1), 1719828000);
    EXPECT_EQ(archiveMoment(QStringLiteral("20.12.2016"), QStringLiteral("10:00:00.000")).value_or(-1), 1482224400);
}

TEST(SignalArchive, Stretches) {
    const Parameters p = parseParameters(parameterText("FORMAT f2"));
    const std::int64_t t0 = 1482228000;          // 10:00:00 (whole seconds of the start)
    const std::int64_t bytes = 60000 * 4;        // 60 s at 1000 Hz
    struct Case { std::int64_t start; double interval; std::int64_t first, count; const char* reason; };
    // Counts are rounded to the nearest sample: 0.0015 s at 1000 Hz is 1.5 samples and gives 2,
    // while 0.1f, slightly more than 0.1, still gives 100. Ten seconds in plus 50 s ends at sample
    // 60000, exactly the archive's end, and is accepted. The 600 s request also runs past the end,
    // but the error must name the limit of 500000 samples.
    const Case cases[] = {
        {t0 + 10, 2, 10000, 2000, nullptr},
        {t0 + 10, 50, 10000, 50000, nullptr},     // up to the archive's end
        {t0, 0.1f, 0, 100, nullptr},              // a float interval still gives whole samples
        {t0 + 59, 0.0015, 59000, 2, nullptr},
        {t0 + 10, 60, 0, 0, "ends after"},
        {t0 - 1, 1, 0, 0, "before"},
        {t0, 600, 0, 0, "500000"},
        {t0, 0, 0, 0, "above 0"},
        {t0, -1, 0, 0, "above 0"},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<Stretch> s = locateStretch(p, bytes, t0, c.start, c.interval, &error);
        if (!c.reason) {
            ASSERT_TRUE(s.has_value()) << c.interval << " " << error.toStdString();
            EXPECT_EQ(s->first, c.first) << c.interval;
            EXPECT_EQ(s->count, c.count) << c.interval;
        } else {
            EXPECT_FALSE(s.has_value()) << c.interval;
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
    }
    // The stretch itself would fit, so the missing rate is the only ground for refusal.
    Parameters noRate = p;
    noRate.rate = 0;
    QString error;
    EXPECT_FALSE(locateStretch(noRate, bytes, t0, t0, 1, &error));
    EXPECT_TRUE(error.contains(QLatin1String("rate")));
}

TEST(SignalArchive, ReadsSamples) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    std::vector<float> f(60000);
    // Each sample equals its own index, so a wrong offset shows up directly in the values; floats
    // hold whole numbers of this size exactly.
    for (std::size_t k = 0; k < f.size(); ++k) f[k] = float(k);
    const QString anp = channelPath(tmp.path(), 1, ".anp"), ana = channelPath(tmp.path(), 1, ".ana");
    ASSERT_TRUE(writeAll(anp, parameterText("FORMAT f2")));
    ASSERT_TRUE(writeAll(ana, samplesOf(f)));

    Parameters p;
    QString error;
    ASSERT_TRUE(readParameters(anp, &p, &error)) << error.toStdString();
    SampleFile file;
    ASSERT_TRUE(file.open(ana, &error)) << error.toStdString();
    EXPECT_EQ(file.sampleCount(p), 60000);
    // The caller provides the room. The largest count requested below is 2000, well within this
    // buffer.
    std::vector<float> out(50000, -1);
    ASSERT_EQ(file.read(p, 10000, 2000, out.data()), 2000);
    // The extra 0.5 is the DC line of the parameter file, applied during the read.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(out[std::size_t(i)], float(10000 + i) + 0.5f) << i;
    // Past the end: what is there; beyond it nothing.
    EXPECT_EQ(file.read(p, 59990, 100, out.data()), 10);
    EXPECT_EQ(out[9], 59999.5f);
    EXPECT_EQ(file.read(p, 60000, 10, out.data()), 0);
    // A negative first sample yields nothing; it is not moved up to 0.
    EXPECT_EQ(file.read(p, -1, 10, out.data()), 0);

    // A sample cut off at the end is not read; 16-bit samples as they are.
    std::vector<std::int16_t> s = {-3, 7, 32767, -32768};
    QByteArray bytes = samplesOf(s);
    bytes.append('\x01');
    ASSERT_TRUE(writeAll(ana, bytes));
    p = parseParameters(parameterText("FORMAT i"));
    // The same object is opened again on the rewritten file, and its count must follow the new
    // length: 9 bytes hold four whole 16-bit samples and one spare byte.
    ASSERT_TRUE(file.open(ana, &error));
    EXPECT_EQ(file.sampleCount(p), 4);
    ASSERT_EQ(file.read(p, 0, 10, out.data()), 4);
    // Both ends of the 16-bit range pass through unchanged, even though the parameter text still
    // has a DC of 0.5.
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{-3, 7, 32767, -32768}));

    // Missing and empty files say why.
    EXPECT_FALSE(file.open(channelPath(tmp.path(), 2, ".ana"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("does not exist")));
    // Writing no bytes still truncates the file, so the path exists but holds nothing, which is
    // reported differently from a missing file.
    ASSERT_TRUE(writeAll(anp, QByteArray()));
    EXPECT_FALSE(readParameters(anp, &p, &error));
    EXPECT_TRUE(error.contains(QLatin1String("empty")));
}
