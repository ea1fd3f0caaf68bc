// The files the playback and generator programs play, as bytes written by hand
// from the formats' tables: a signal archive of every sample format, a WAVE file,
// a result file and a text of numbers. Each is read by the components' readers
// and by the programs' own, and every writer there is gives back the bytes, so a
// wrong keyword, offset, scale or field order on either side fails here.
#include <SimFiles.h>

#include <DetFileReader.h>
#include <ResultFile.h>
#include <SignalArchive.h>
#include <Dac.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace kuv;
namespace sim = kuv::unit::simfiles;

namespace {

// Feeds one set of bytes to two separate sets of readers, archive and detarray on one side and sim
// on the other, and compares both with literal expected numbers, so an error shared by the two
// still shows. Path-based readers get their files through a temporary folder, while the WAVE,
// result and number texts are parsed from memory. The sim and result-file writers must then
// rebuild the input byte for byte. The last tests follow an archive and a table through
// ReadPlayFile and try numbers too large for a float.
QByteArray bytesOf(std::initializer_list<int> v) {
    QByteArray out;
    for (int b : v) out.append(char(b));
    return out;
}

// True only if the file opened and took the full count. WriteOnly cuts an existing file to nothing
// first, so a path can be reused without an old tail, and leaving the function closes the file
// before a reader opens it.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A parameter file in the order of the keyword table; "Вход 3" in CP1251.
QByteArray parameterFile(const char* format) {
    // The spacing is part of the fixture: FRQ, START and DATE have two blanks and the first line
    // has its value before the keyword. The sim writer must reproduce this text exactly.
    return QByteArray("\xC2\xF5\xEE\xE4 3 COMMENT\r\n"
                      "GAIN 10\r\n"
                      "ABSVOLT 0.001\r\n"
                      "FRQ  1000\r\n"
                      "TMI 0\r\n"
                      "FRL 0\r\n"
                      "FRH 500\r\n"
                      "FORMAT ") + format + "\r\n"
           "START  10:00:00.250\r\n"
           "DATE  20.12.2016\r\n"
           "MAXLEVEL 10\r\n"
           "SENSE 1\r\n"
           "CONVERT ADC\r\n"
           "AMPL 1\r\n"
           "REFER 0\r\n"
           "DC 0.5\r\n"
           "CHANNEL 3\r\n";
}

// One format with its data in three shapes: raw goes to the writer, samples is what lies on disk,
// and values is what both readers must return. Several formats share a type, so format and type
// are checked separately.
struct ArchiveCase {
    const char* format;
    sim::SampleType type;
    std::vector<double> raw;       // the stored numbers
    QByteArray samples;            // their bytes
    std::vector<float> values;     // what the table makes of them
};

} // namespace

TEST(ArchiveFixtures, EveryFormatReadsTheSameOnBothSidesAndWritesBackItsBytes) {
    // i2: integer x ABSVOLT / GAIN / SENSE / AMPL + DC; f2: DC + the float; the rest 16-bit as they are.
    const ArchiveCase cases[] = {
        {"i", sim::SampleType::Int16, {4660, -2}, bytesOf({0x34, 0x12, 0xFE, 0xFF}), {4660.0f, -2.0f}},
        {"f", sim::SampleType::Int16, {4660, -2}, bytesOf({0x34, 0x12, 0xFE, 0xFF}), {4660.0f, -2.0f}},
        {"x", sim::SampleType::Int16, {-32768, 1}, bytesOf({0x00, 0x80, 0x01, 0x00}), {-32768.0f, 1.0f}},
        {"i2", sim::SampleType::Int32, {5000, -1000}, bytesOf({0x88, 0x13, 0x00, 0x00, 0x18, 0xFC, 0xFF, 0xFF}),
         {float(5000 * (0.001 / 10) + 0.5), float(-1000 * (0.001 / 10) + 0.5)}},
        {"f2", sim::SampleType::Float32, {1.5, -1.0}, bytesOf({0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0xBF}),
         {2.0f, -0.5f}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString anpPath = dir.filePath(QStringLiteral("sig0003.anp")), anaPath = dir.filePath(QStringLiteral("sig0003.ana"));
    EXPECT_EQ(archive::channelPath(dir.path(), 3, ".anp"), anpPath);
    EXPECT_EQ(sim::archivePath(dir.path(), 3, ".anp"), anpPath);
    // Channel numbers are padded to four digits but a fifth is not cut off. A folder spelled with
    // backslashes is joined with a backslash, while the temporary folder above is joined with a
    // slash.
    EXPECT_EQ(sim::archivePath(QStringLiteral("C:\\rec"), 12345, ".ana"), QStringLiteral("C:\\rec\\sig12345.ana"));
    EXPECT_EQ(archive::channelPath(QStringLiteral("C:\\rec"), 12345, ".ana"), QStringLiteral("C:\\rec\\sig12345.ana"));

    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.format);
        const QByteArray anp = parameterFile(c.format);
        ASSERT_TRUE(writeBytes(anpPath, anp));
        ASSERT_TRUE(writeBytes(anaPath, c.samples));

        // The component's reader.
        archive::Parameters cp;
        ASSERT_TRUE(archive::readParameters(anpPath, &cp));
        EXPECT_TRUE(cp.complete);
        // The component's text fields are trimmed before comparing, so blanks around them are
        // tolerated here. The sim reader below has to return the same texts bare.
        EXPECT_EQ(cp.comment.trimmed(), QStringLiteral("Вход 3"));
        EXPECT_EQ(cp.rate, 1000.0);
        EXPECT_EQ(cp.dateText.trimmed(), QStringLiteral("20.12.2016"));
        EXPECT_EQ(cp.startText.trimmed(), QStringLiteral("10:00:00.250"));
        EXPECT_EQ(cp.sampleSize(), c.type == sim::SampleType::Int16 ? 2 : 4);
        archive::SampleFile cf;
        ASSERT_TRUE(cf.open(anaPath));
        // Room for one sample more than the file holds, so the read must report the shorter count,
        // 2 of the 3 asked for. The filler -99 is no expected value, so an element left unwritten
        // would show.
        std::vector<float> got(c.values.size() + 1, -99.0f);
        EXPECT_EQ(cf.read(cp, 0, std::int64_t(got.size()), got.data()), std::int64_t(c.values.size()));
        got.resize(c.values.size());
        EXPECT_EQ(got, c.values);

        // The programs' reader.
        sim::ArchiveParams sp;
        QString why;
        ASSERT_TRUE(sim::readArchiveParams(anpPath, &sp, &why)) << why.toStdString();
        EXPECT_TRUE(sp.valid);
        EXPECT_EQ(sp.lines, 17);
        EXPECT_EQ(sp.comment, QStringLiteral("Вход 3"));
        EXPECT_EQ(sp.gain, 10.0);
        EXPECT_EQ(sp.absVolt, 0.001);
        EXPECT_EQ(sp.frq, 1000.0);
        EXPECT_EQ(sp.frh, 500.0);
        EXPECT_EQ(sp.format, QString::fromLatin1(c.format));
        EXPECT_EQ(sp.start, QStringLiteral("10:00:00.250"));
        EXPECT_EQ(sp.date, QStringLiteral("20.12.2016"));
        EXPECT_EQ(sp.maxLevel, 10.0);
        EXPECT_EQ(sp.convert, QStringLiteral("ADC"));
        EXPECT_EQ(sp.dc, 0.5);
        EXPECT_EQ(sp.channel, 3);
        EXPECT_EQ(sp.type(), c.type);
        sim::ArchiveSamples sf;
        ASSERT_TRUE(sf.open(anaPath, &why)) << why.toStdString();
        // The count needs the parameters because the format sets the sample size: 4 bytes are two
        // samples of "i", 8 bytes are two of "i2".
        EXPECT_EQ(sf.count(sp), std::int64_t(c.values.size()));
        got.assign(c.values.size(), -99.0f);
        // Asks for one sample more than got can hold, which relies on the reader stopping at the
        // end of the file before it stores anything further.
        EXPECT_EQ(sf.read(sp, 0, std::int64_t(got.size()) + 1, got.data()), std::int64_t(c.values.size()));
        EXPECT_EQ(got, c.values);
        EXPECT_EQ(sim::archiveValues(sp, c.samples), c.values);

        // The programs' writer gives back the bytes.
        EXPECT_EQ(sim::archiveParamBytes(sp), anp);
        EXPECT_EQ(sim::archiveSampleBytes(c.type, c.raw), c.samples);
    }
}

TEST(ArchiveFixtures, AParameterFileOfThirteenLinesIsNotTakenOnEitherSide) {
    // Splitting at LF leaves the CR on each line, so joining with LF restores the line ends.
    // Thirteen lines stop at CONVERT; the fourteenth is AMPL.
    QList<QByteArray> lines = parameterFile("f2").split('\n');
    const QByteArray thirteen = lines.mid(0, 13).join('\n') + '\n';
    const archive::Parameters cp = archive::parseParameters(thirteen);
    const sim::ArchiveParams sp = sim::parseArchiveParams(thirteen);
    EXPECT_FALSE(cp.complete);
    // FRQ stands in the fourth line and could be read, yet no rate is reported: a text below the
    // minimum length counts as having none.
    EXPECT_FALSE(cp.hasRate());
    EXPECT_FALSE(sp.valid);
    EXPECT_FALSE(sp.hasRate());
    EXPECT_EQ(sp.dc, 0.0);
    const QByteArray fourteen = lines.mid(0, 14).join('\n') + '\n';   // LF ends only
    EXPECT_TRUE(archive::parseParameters(fourteen).complete);
    EXPECT_TRUE(sim::parseArchiveParams(fourteen).valid);
    EXPECT_EQ(sim::parseArchiveParams(fourteen).frq, 1000.0);
}

TEST(PlayFileFixtures, WaveFileReadsTheSameOnBothSidesAndWritesBackItsBytes) {
    // 44-byte header: RIFF, 36 + data, WAVE, "fmt " 16, PCM 1, one channel, 1000 Hz,
    // 2000 bytes a second, 2 a sample, 16 bits, "data" 8; then 0, 16384, -16384, 8192.
    const QByteArray wav = QByteArray("RIFF") + bytesOf({0x2C, 0, 0, 0}) + "WAVEfmt " + bytesOf({0x10, 0, 0, 0}) +
                           bytesOf({0x01, 0x00, 0x01, 0x00, 0xE8, 0x03, 0, 0, 0xD0, 0x07, 0, 0, 0x02, 0x00, 0x10, 0x00}) +
                           "data" + bytesOf({0x08, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x20});
    ASSERT_EQ(wav.size(), 52);
    // A 16-bit sample is divided by 32768, so 16384 gives 0.5 and 8192 gives 0.25. These fractions
    // are exact in a float and can be compared for equality.
    const std::vector<float> values = {0.0f, 0.5f, -0.5f, 0.25f};

    detarray::FileArrays component;
    QString why;
    ASSERT_TRUE(detarray::readWaveBytes(wav, &component, &why)) << why.toStdString();
    EXPECT_EQ(component.y, values);
    // A WAVE file stores no X, so it is the sample index over the rate: index 2 at 1000 Hz is
    // 0.002 s.
    EXPECT_EQ(component.x, (std::vector<float>{0.0f, 0.001f, 0.002f, 0.003f}));

    sim::Wave w;
    ASSERT_TRUE(sim::parseWave(wav, &w, &why)) << why.toStdString();
    EXPECT_EQ(w.values, values);
    EXPECT_EQ(w.rate, 1000u);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(sim::waveBytes(1000, {0, 16384, -16384, 8192}), wav);

    // Two channels: neither side plays it.
    QByteArray stereo = wav;
    // Byte 22 is the low byte of the channel count in the header.
    stereo[22] = 2;
    EXPECT_FALSE(detarray::readWaveBytes(stereo, &component, &why));
    EXPECT_FALSE(sim::parseWave(stereo, &w, &why));
}

TEST(PlayFileFixtures, ResultFileAndNumberTextReadTheSameOnBothSides) {
    // The array recorder's layout: title, date, time, header, "%f\t%f" rows, CR LF, UTF-8 with its mark.
    const QByteArray dtu = QByteArray("\xEF\xBB\xBF") +
                           QStringLiteral("Массив данных\r\n"
                                          "Дата:   05-03-2026\r\n"
                                          "Время:   9:07:03\r\n"
                                          "X\tU\r\n"
                                          "0.000000\t1.000000\r\n"
                                          "0.002000\t3.000000\r\n"
                                          "0.004000\t-2.000000\r\n").toUtf8();
    ResultFileWriter writer;
    writer.line(QStringLiteral("Массив данных"));
    ResultStamp stamp;
    stamp.day = 5, stamp.month = 3, stamp.year = 2026, stamp.hour = 9, stamp.minute = 7, stamp.second = 3;
    writer.dateTime(stamp);
    writer.header({QStringLiteral("X"), QStringLiteral("U")});
    writer.row(0.0, 1.0);
    writer.row(0.002, 3.0);
    writer.row(0.004, -2.0);
    EXPECT_EQ(QByteArray::fromStdString(writer.bytes()), dtu);

    ResultFileContent content;
    QString why;
    ASSERT_TRUE(parseResultFile(dtu, &content, &why)) << why.toStdString();
    EXPECT_EQ(content.title, QStringLiteral("Массив данных"));
    EXPECT_EQ(content.stamp, stamp);
    EXPECT_EQ(content.columns, (QStringList{QStringLiteral("X"), QStringLiteral("U")}));
    // Values are stored row by row, X then U, not column by column.
    EXPECT_EQ(content.values, (std::vector<double>{0, 1, 0.002, 3, 0.004, -2}));

    const std::vector<float> x = {0.0f, 0.002f, 0.004f}, y = {1.0f, 3.0f, -2.0f};
    detarray::FileArrays component;
    ASSERT_TRUE(detarray::readTextBytes(dtu, false, 1, &component, &why)) << why.toStdString();
    EXPECT_EQ(component.x, x);
    EXPECT_EQ(component.y, y);
    // The title, date, time and column lines are passed to the parser as well and must add no
    // point, leaving the three number rows.
    sim::Table table;
    sim::parseTable(sim::tableText(dtu, false), &table);
    EXPECT_EQ(table.x, x);
    EXPECT_EQ(table.y, y);

    // Blank-separated numbers: one element each, numbered from 1.
    const QByteArray numbers("1.5 2.5 3.5\r\n");
    // The same output objects are used again, so both readers must replace the earlier points and
    // not append to them.
    ASSERT_TRUE(detarray::readTextBytes(numbers, false, 1, &component, &why)) << why.toStdString();
    EXPECT_EQ(component.x, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(component.y, (std::vector<float>{1.5f, 2.5f, 3.5f}));
    sim::parseTable(sim::tableText(numbers, false), &table);
    EXPECT_EQ(table.x, component.x);
    EXPECT_EQ(table.y, component.y);
}

TEST(PlayFileFixtures, TheGeneratorPlaysEachFixtureAtItsRate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString anp = dir.filePath(QStringLiteral("sig0001.anp")), ana = dir.filePath(QStringLiteral("sig0001.ana"));
    ASSERT_TRUE(writeBytes(anp, parameterFile("i2")));
    ASSERT_TRUE(writeBytes(ana, bytesOf({0x88, 0x13, 0x00, 0x00, 0x18, 0xFC, 0xFF, 0xFF})));
    const QString dtu = dir.filePath(QStringLiteral("t.dtu"));
    ASSERT_TRUE(writeBytes(dtu, QByteArray("X\tU\r\n0.000000\t1.000000\r\n0.002000\t3.000000\r\n")));
    struct Case {
        QString path;
        double rate;
        std::vector<float> samples;
    };
    // The archive is named by its .ana path alone, so its rate of 1000 has to come from the .anp
    // beside it. The table has no rate: X steps by 0.002, and 1 / 0.002 must come out as exactly
    // 500.
    const Case cases[] = {
        {ana, 1000, {float(5000 * (0.001 / 10) + 0.5), float(-1000 * (0.001 / 10) + 0.5)}},
        {dtu, 500, {1.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        unit::dac::FileSignal f;
        QString why;
        ASSERT_TRUE(unit::dac::ReadPlayFile(c.path, &f, &why)) << why.toStdString();
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.samples, c.samples);
    }
}

TEST(PlayFiles, NumbersBeyondAFloatAreNotPlayed) {
    sim::Table t;
    sim::parseTable(QStringLiteral("0\t1e39\n-1e39\t2\n0.5\t2\n1 4e38 3\n"), &t);
    EXPECT_EQ(t.x, (std::vector<float>{0.5f, 1.0f, 2.0f}));
    EXPECT_EQ(t.y, (std::vector<float>{2.0f, 1.0f, 3.0f}));
}
