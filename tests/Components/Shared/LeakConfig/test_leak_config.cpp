/*
 * Checks how LdsConfig turns an XML file into its data, and what it keeps when a file is partial,
 * out of range or unreadable. The file cases mostly build their text with goodText, bend a piece
 * of it with replaced, write it into the fixture's temporary directory and hand the path to Load.
 * They then compare the return value, loaded(), messages() and the public data. Some cases load
 * one object twice, because the data left by one load is the starting point of the next. The last
 * test calls the text parsers directly, without a file.
 */
#include <LdsConfig.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <string>

namespace kuv::lds {
namespace {

// A whole configuration of three stations; placeholders @N@, @PIPEID@,
// @TIMEFILTR@, @STATION1@ and @NAME0@ let a case change one piece.
const char* const kGood = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a section of the line -->
<Pipe>
  <ID Value="0x1FF"/>
  <bOnOff Value="yes"/>
  <ParamLine>
    <ID Value=" 7"/>
    <bOnOff Value="True"/>
    <NumberSensorsSystem Value="@N@"/>
    <ConstLine>
      <SoundSpeed Value_km_c="1.2" Uncertainty_km_c="0.1" bTable="0"/>
      <MaxPressure Value_MPa="6.3"/>
      <MaxTrans Value_m3_h="200"/>
      <DensityOil Value_kg_m3="850.5"/>
      <InnerDiameter Value_m="0.5"/>
      <MinDeltaFreqPump Value_Hz="0.1"/>
      <PressureForDetect Value_Start_MPa="1.5" Value_Stop_MPa="0.5"/>
    </ConstLine>
    <ParamTopLevel>
      @TIMEFILTR@
      <ParamAcst bOnOff="1"/>
      <ParamProf bOnOff="on"/>
      <ParamWave bOnOff="y"/>
    </ParamTopLevel>
    <ParamSS_1>@STATION1@</ParamSS_1>
    <ParamSS_0>
      <ID Value="0x102"/>
      <bOnOff Value="1"/>
      <Mileage Value_km="12.5"/>
      <NameFlux Value="@NAME0@"/>
      <ParamHdr>
        <bOnOff Value="0"/>
        <FDWT bOnOff="1" type="sym3" level="5" alfa="2.5" minNumBand_Percent="7" FactorCalibrLine2="0.04"/>
        <FFT bOnOff="1" type="Hann" order="0x0A" alfa="3" minNumBand_Percent="4"/>
        <FOFT bOnOff="1" base="1/3" minFreq="0.5" alfa="1.5" minNumBand_Percent="6"/>
      </ParamHdr>
      <ParamPrs>
        <bOnOff Value="1"/>
        <Press bOnOff="0" FreqFiltr_Hz="2" DeltaPress_MPa="0.02" FactorCalibrLine="-1000"/>
      </ParamPrs>
    </ParamSS_0>
  </ParamLine>
</Pipe>
)";

// Kept apart from kGood because SectionAndAttributeRules searches for this exact text in order to
// swap the whole element.
const char* const kTimeFiltr =
    R"(<ParamTimeFiltr LifeTime_sec="900" MaxPause_sec="5" MinDuration_sec="30" TimerResultFast_sec="2" )"
    R"(TimerResultSlow_sec="20" TimeSRMC_before_sec="1" TimeSRMC_after_sec="50"/>)";

// Station 1: its elements out of order, so only ID and bOnOff are taken.
const char* const kStation1 = R"(<ID Value="9"/><bOnOff Value="0"/><NameFlux Value="late"/><Mileage Value_km="3"/>)";

// Goes on searching behind the inserted text, so a value may contain its own key: "\n" to "\r\n"
// ends, where a search from the same place would find the new "\n" again and again. A key that
// does not occur leaves the text unchanged without a sign. The key must not be empty, since an
// empty one is found at every position and the loop would not end.
std::string replaced(std::string s, const std::string& key, const std::string& value) {
    for (std::size_t p = 0; (p = s.find(key, p)) != std::string::npos; p += value.size()) s.replace(p, key.size(), value);
    return s;
}

// Only the count follows n. The elements ParamSS_0 and ParamSS_1 stay in the text whatever n is,
// so "1" leaves a station element beyond the count. The default name holds a Cyrillic letter, and
// a case that replaces or compares it must use the same bytes.
std::string goodText(const std::string& n = "3", const std::string& name0 = "PRS-А1") {
    std::string s = replaced(kGood, "@N@", n);
    s = replaced(s, "@TIMEFILTR@", kTimeFiltr);
    s = replaced(s, "@STATION1@", kStation1);
    return replaced(s, "@NAME0@", name0);
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty
// directory, which is deleted with the object.
class LeakConfig : public ::testing::Test {
protected:
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller
    // passes the path to Load. Writing the same name again replaces the former content. The mode
    // has no Text flag, so line ends reach the file as given.
    QString write(const std::string& text, const char* name = "lds.xml") {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(LeakConfig, WholeFileIsRead) {
    LdsConfig c;
    EXPECT_EQ(c.path(), QStringLiteral("c:\\KuvLab\\Config\\lds.xml"));
    ASSERT_TRUE(c.Load(write(goodText()))) << c.messages().join('\n').toStdString();
    EXPECT_TRUE(c.loaded());
    EXPECT_TRUE(c.messages().isEmpty());
    const LdsConfigData& d = c.data;
    // The file says 0x1FF, and 0x1FF & 0xFF is 0xFF. Station 0 follows the same rule below: 0x102
    // leaves 2.
    EXPECT_EQ(d.pipeId, 0xFF) << "IDs keep the low byte";
    EXPECT_TRUE(d.pipeOn);
    EXPECT_EQ(d.line.id, 7);
    EXPECT_TRUE(d.line.on);
    EXPECT_FALSE(d.line.detectionEnabled);

    const LdsConstLine& k = d.line.constLine;
    EXPECT_FLOAT_EQ(k.soundSpeed, 1.2f);
    EXPECT_FLOAT_EQ(k.soundSpeedUncertainty, 0.1f);
    EXPECT_FALSE(k.soundSpeedTable);
    EXPECT_FLOAT_EQ(k.maxPressure, 6.3f);
    EXPECT_FLOAT_EQ(k.maxTrans, 200.0f);
    EXPECT_FLOAT_EQ(k.densityOil, 850.5f);
    EXPECT_FLOAT_EQ(k.innerDiameter, 0.5f);
    EXPECT_FLOAT_EQ(k.minDeltaFreqPump, 0.1f);
    EXPECT_FLOAT_EQ(k.pressureStart, 1.5f);
    EXPECT_FLOAT_EQ(k.pressureStop, 0.5f);
    EXPECT_EQ(k.pumpStartMinutes, 20);
    // the line's tables follow MaxTrans; the configuration's own ones do not
    EXPECT_FLOAT_EQ(d.line.table1.entries[0].value, 18.0f);
    // Both tables are compared with a MaxTrans of 200 in the file; with the default of 100 the
    // first entry of table1 is 9 and not 18.
    EXPECT_FLOAT_EQ(d.line.table2.entries[4].value, 12.0f);
    EXPECT_EQ(d.decisionTable.entries[0].key, 300u);
    EXPECT_EQ(d.decisionTable.entries[0].value, 0.0f);

    // The size comes from the count, not from the elements: the file has two station elements and
    // says 3. ParamSS_1 also stands before ParamSS_0, so a station finds its element by the number
    // in the name and not by its place.
    ASSERT_EQ(d.line.stations.size(), 3u);
    const LdsParamSS& s0 = d.line.stations[0];
    EXPECT_EQ(s0.id, 2);
    EXPECT_TRUE(s0.on);
    EXPECT_FLOAT_EQ(s0.mileage, 12.5f);
    EXPECT_EQ(s0.channelName, QStringLiteral("PRS-А1"));
    // The section's own switch is off, yet the switches and values inside it are still read as
    // they stand.
    EXPECT_FALSE(s0.hdr.on);
    EXPECT_TRUE(s0.hdr.waveletOn);
    EXPECT_EQ(s0.hdr.wavelet, 13) << "sym3";
    EXPECT_EQ(s0.hdr.waveletLevel, 5);
    EXPECT_FLOAT_EQ(s0.hdr.waveletAlfa, 2.5f);
    EXPECT_FLOAT_EQ(s0.hdr.waveletMinBand, 7.0f);
    EXPECT_FLOAT_EQ(s0.hdr.waveletCalibration, 0.04f);
    EXPECT_TRUE(s0.hdr.spectrumOn);
    EXPECT_EQ(s0.hdr.spectrumWindow, 2);
    // Written as 0x0A in the file, so the order accepts hexadecimal text.
    EXPECT_EQ(s0.hdr.spectrumOrder, 10);
    // Of "1/3" the number behind the slash is kept.
    EXPECT_EQ(s0.hdr.octaveBase, 3);
    EXPECT_FLOAT_EQ(s0.hdr.octaveMinFreq, 0.5f);
    EXPECT_TRUE(s0.prs.on);
    EXPECT_FALSE(s0.prs.pressureOn);
    EXPECT_FLOAT_EQ(s0.prs.cutoff, 2.0f);
    EXPECT_FLOAT_EQ(s0.prs.deltaPressure, 0.02f);
    EXPECT_FLOAT_EQ(s0.prs.calibration, -1000.0f);

    // station 1 stops at its out-of-order element; station 2 has no element
    const LdsParamSS& s1 = d.line.stations[1];
    EXPECT_EQ(s1.id, 9);
    EXPECT_FALSE(s1.on);
    // The file does give 3 km, but behind NameFlux, which stands where Mileage is expected;
    // reading of the station has ended by then.
    EXPECT_EQ(s1.mileage, 0.0f);
    EXPECT_TRUE(s1.channelName.isEmpty());
    EXPECT_EQ(d.line.stations[2], LdsParamSS{});

    const LdsParamTopLevel& t = d.line.topLevel;
    // Whole numbers of this size are exact in floating point, so plain equality is enough here,
    // unlike for 1.2 or 0.1 above.
    EXPECT_EQ(t.lifeTime, 900.0);
    EXPECT_EQ(t.maxPause, 5.0);
    EXPECT_EQ(t.minDuration, 30.0);
    EXPECT_EQ(t.timerResultFast, 2.0);
    EXPECT_EQ(t.timerResultSlow, 20.0);
    EXPECT_EQ(t.timeSrmcBefore, 1.0);
    EXPECT_EQ(t.timeSrmcAfter, 50.0);
    EXPECT_TRUE(t.acousticOn);
    EXPECT_FALSE(t.profileOn) << "\"on\" is not a true flag";
    EXPECT_TRUE(t.waveOn);

    QString name;
    // Channels count from 1, so 1 is stations[0]. The suffix is "-1S" for true and "-1D" for
    // false. Channel 3 has an empty name and still succeeds, leaving the suffix alone; 0 and 4 lie
    // outside 1 to 3.
    EXPECT_TRUE(c.GetChannelName(1, true, &name));
    EXPECT_EQ(name, QStringLiteral("PRS-А1-1S"));
    EXPECT_TRUE(c.GetChannelName(3, false, &name));
    EXPECT_EQ(name, QStringLiteral("-1D"));
    EXPECT_FALSE(c.GetChannelName(0, true, &name));
    EXPECT_FALSE(c.GetChannelName(4, true, &name));
}

// Section rules: a mismatch skips the rest of its section only; a missing
// attribute reads as 0; unknown type texts and a base without "/" keep the
// value before.
TEST_F(LeakConfig, SectionAndAttributeRules) {
    std::string s = goodText("1");
    // Only the case of one letter differs, and that is enough for a mismatch.
    s = replaced(s, R"(<MaxTrans Value_m3_h="200"/>)", R"(<Maxtrans Value_m3_h="200"/>)");
    s = replaced(s, kTimeFiltr, R"(<ParamTimeFiltr LifeTime_sec="900"/>)");
    s = replaced(s, R"(type="sym3")", R"(type="db12")");
    s = replaced(s, R"(type="Hann")", "");
    s = replaced(s, R"(base="1/3")", R"(base="12")");
    s = replaced(s, R"(level="5")", "");
    LdsConfig c;
    ASSERT_TRUE(c.Load(write(s)));
    const LdsConfigData& d = c.data;
    // MaxPressure stands before the changed element and is taken from the file. DensityOil stands
    // behind it, so 840.2 remains in place of the file's 850.5.
    EXPECT_FLOAT_EQ(d.line.constLine.maxPressure, 6.3f);
    EXPECT_FLOAT_EQ(d.line.constLine.maxTrans, 100.0f) << "the rest of ConstLine keeps its values";
    EXPECT_FLOAT_EQ(d.line.constLine.densityOil, 840.2f);
    EXPECT_FLOAT_EQ(d.line.table1.entries[0].value, 9.0f);
    EXPECT_EQ(d.line.topLevel.lifeTime, 900.0);
    EXPECT_EQ(d.line.topLevel.maxPause, 0.0) << "a missing attribute is 0, not the default";
    ASSERT_EQ(d.line.stations.size(), 1u);
    const LdsParamHdr& h = d.line.stations[0].hdr;
    EXPECT_EQ(h.wavelet, 4) << "db12 is no wavelet of the list";
    // A type that is absent acts like an unknown one and leaves the window alone, while the absent
    // level below becomes 0.
    EXPECT_EQ(h.spectrumWindow, 1);
    EXPECT_EQ(h.octaveBase, 12);
    EXPECT_EQ(h.waveletLevel, 0);

    // ParamLine stops at a missing count: stations and the top level stay
    std::string t = replaced(goodText(), R"(<NumberSensorsSystem Value="3"/>)", "");
    LdsConfig c2;
    ASSERT_TRUE(c2.Load(write(t)));
    // The ID stands before the missing count and is taken; ConstLine, ParamTopLevel and the
    // stations stand behind it and keep their defaults.
    EXPECT_EQ(c2.data.line.id, 7);
    EXPECT_TRUE(c2.data.line.stations.empty());
    EXPECT_EQ(c2.data.line.topLevel, LdsParamTopLevel{});
    EXPECT_EQ(c2.data.line.constLine, LdsConstLine{});
}

// Load does not start from defaults: what a file leaves out keeps the value of the load before.
// The station list is the exception, as it takes the size the new file gives.
TEST_F(LeakConfig, ValuesCarryOverBetweenLoads) {
    LdsConfig c;
    ASSERT_TRUE(c.Load(write(goodText())));
    // a second file without ConstLine and with fewer stations
    std::string s = goodText("1", "second");
    // 12 is the length of "</ConstLine>", so the erased range includes the closing tag.
    const std::size_t a = s.find("<ConstLine>"), b = s.find("</ConstLine>") + 12;
    s.erase(a, b - a);
    ASSERT_TRUE(c.Load(write(s, "second.xml")));
    // 200 comes from the first file; the default would be 100. The station is read all the same,
    // so a missing ConstLine does not end ParamLine as a missing count does.
    EXPECT_FLOAT_EQ(c.data.line.constLine.maxTrans, 200.0f);
    ASSERT_EQ(c.data.line.stations.size(), 1u);
    EXPECT_EQ(c.data.line.stations[0].channelName, QStringLiteral("second"));
    // the empty path argument reloads the stored path
    EXPECT_TRUE(c.path().endsWith(QStringLiteral("second.xml")));
    EXPECT_TRUE(c.Load());
}

// Files the components could not hold are refused whole: false, a message,
// and the configuration as it was.
TEST_F(LeakConfig, OutOfRangeFilesAreRefused) {
    // The text in from must occur in goodText() as written, and to takes its place. The numbers
    // sit at or past an edge: 256 is one more than the 255 stations accepted below, 1e39 fits a
    // double but not a float, whose largest value is about 3.4e38, and 1e400 does not even fit a
    // double.
    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"256 stations", R"(<NumberSensorsSystem Value="3"/>)", R"(<NumberSensorsSystem Value="256"/>)"},
        {"a huge count", R"(<NumberSensorsSystem Value="3"/>)", R"(<NumberSensorsSystem Value="99999999999"/>)"},
        {"a negative count", R"(<NumberSensorsSystem Value="3"/>)", R"(<NumberSensorsSystem Value="-1"/>)"},
        {"a hex count", R"(<NumberSensorsSystem Value="3"/>)", R"(<NumberSensorsSystem Value="0xFFFFFFFF"/>)"},
        {"a long channel name", "PRS-А1", std::string(300, 'x')},
        {"NaN", R"(alfa="2.5")", R"(alfa="nan")"},
        {"an infinite pause", R"(MaxPause_sec="5")", R"(MaxPause_sec="1e400")"},
        {"beyond a float", R"(Value_MPa="6.3")", R"(Value_MPa="1e39")"},
        {"a level of 31", R"(level="5")", R"(level="31")"},
        {"a negative order", R"(order="0x0A")", R"(order="-1")"},
        {"an octave base 0", R"(base="1/3")", R"(base="1/0")"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LdsConfig c;
        // Two stations and the name "first" make this state differ both from the defaults and from
        // the refused file, so a reset or a partial take would show in the comparison.
        ASSERT_TRUE(c.Load(write(goodText("2", "first"))));
        const LdsConfigData before = c.data;
        const std::string bad = replaced(goodText(), k.from, k.to);
        // Stops the case when its search text no longer matches, as the unchanged good file would
        // load.
        ASSERT_NE(bad, goodText());
        EXPECT_FALSE(c.Load(write(bad, "bad.xml")));
        EXPECT_FALSE(c.loaded());
        EXPECT_EQ(c.data, before) << "nothing of a refused file is taken";
        ASSERT_EQ(c.messages().size(), 1);
        EXPECT_TRUE(c.messages()[0].contains(QStringLiteral("refused"))) << c.messages()[0].toStdString();
        QString name;
        // The two stations of the first load are still in data, so the name is withheld because
        // the last load failed and not for want of a station.
        EXPECT_FALSE(c.GetChannelName(1, true, &name));
    }
    // 255 stations are held
    LdsConfig c;
    EXPECT_TRUE(c.Load(write(replaced(goodText(), R"(<NumberSensorsSystem Value="3"/>)",
                                      R"(<NumberSensorsSystem Value="255"/>)"))));
    EXPECT_EQ(c.data.line.stations.size(), 255u);
}

TEST_F(LeakConfig, UnreadableFiles) {
    LdsConfig c;
    EXPECT_FALSE(c.Load(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_FALSE(c.loaded());
    EXPECT_EQ(c.data, LdsConfigData{});
    ASSERT_FALSE(c.messages().isEmpty());

    // With no stored path and no argument, Load has no file name to fall back on.
    c.setPath(QString());
    EXPECT_FALSE(c.Load());

    // a file cut short does not load, but what parsed before the cut is walked
    std::string s = goodText();
    // The cut falls 20 characters after the start of the tag: 11 for the tag, 7 for the line end
    // and indent, and 2 for "<S" of the next element.
    s.resize(s.find("<ConstLine>") + 20);
    EXPECT_FALSE(c.Load(write(s)));
    EXPECT_FALSE(c.loaded());
    EXPECT_EQ(c.data.pipeId, 0xFF);
    EXPECT_EQ(c.data.line.id, 7);
    // The count stood before the cut, so the list has its size although no station element was
    // reached. Unlike a refused file, a broken one does change data.
    EXPECT_EQ(c.data.line.stations.size(), 3u);

    // no Pipe element: parsed, nothing taken
    LdsConfig e;
    // True means that the text parsed, not that a value was found in it.
    EXPECT_TRUE(e.Load(write("<Other/>")));
    EXPECT_EQ(e.data, LdsConfigData{});
}

// Bytes as they are: a byte-order mark, CRLF line ends and UTF-8 names.
TEST_F(LeakConfig, FileIsReadAsBytes) {
    std::string s = "\xEF\xBB\xBF" + replaced(goodText(), "\n", "\r\n");
    LdsConfig c;
    ASSERT_TRUE(c.Load(write(s)));
    EXPECT_EQ(c.data.line.stations[0].channelName, QStringLiteral("PRS-А1"));
}

// Digits are read up to the first character that does not fit, so "12abc" gives 12 and "abc" gives
// 0. A minus sign wraps in the unsigned parser: "-0x10" is 0 - 16, or 0xFFFFFFF0. Too large a
// number stops at the largest value, and a plus sign is not accepted, so "+5" gives 0.
TEST(LeakConfigText, Parsers) {
    struct U {
        const char* text;
        std::uint32_t value;
    } us[] = {{nullptr, 0},       {"", 0},           {"12", 12},          {"  0x1F", 31},
              {"0XfF", 255},      {"-1", 0xFFFFFFFFu}, {"12abc", 12},     {"abc", 0},
              {"99999999999", 0xFFFFFFFFu}, {"-0x10", 0xFFFFFFF0u}, {"+5", 0}};
    for (const U& u : us) EXPECT_EQ(parseUnsigned(u.text), u.value) << (u.text ? u.text : "null");
    EXPECT_EQ(parseSigned("-0x10"), -16);
    EXPECT_EQ(parseSigned("99999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be spelled as one int literal.
    EXPECT_EQ(parseSigned("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(parseReal(" 2.5"), 2.5);
    EXPECT_EQ(parseReal("-1e3x"), -1000.0);
    EXPECT_EQ(parseReal("abc"), 0.0);
    EXPECT_EQ(parseReal(nullptr), 0.0);
    // A real that overflows becomes infinity, where the integer parsers stop at their limit.
    EXPECT_TRUE(std::isinf(parseReal("1e400")));
    for (const char* t : {"1", "t", "T", "y", "Yes", "true"}) EXPECT_TRUE(parseFlag(t)) << t;
    // A leading blank makes a flag false, though the number parsers skip it.
    for (const char* t : {"0", "on", "", "n", " 1"}) EXPECT_FALSE(parseFlag(t)) << t;
    EXPECT_FALSE(parseFlag(nullptr));
}

}  // namespace
}  // namespace kuv::lds
