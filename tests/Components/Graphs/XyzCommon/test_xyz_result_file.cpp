// The result-file texts of the XYZ plotter and oscilloscope, byte for byte,
// against files written by make_vectors.py (Python's own "%f" formatting of the
// same inputs, rounded to float32 as the components keep them).
#include <XyzResultFile.h>

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kuv;
using namespace kuv::xyz;

namespace {

// One fixed stamp for all texts, so that the byte comparison does not depend on the clock.
const ResultStamp kStamp{5, 3, 2026, 9, 7, 3};

// Read in binary mode, so the CR LF line ends reach the comparison unchanged. A file that cannot
// be opened gives a marker with its name, which makes the comparison fail with a readable cause.
std::string vector(const char* name) {
    QFile f(QStringLiteral(XYZ_VECTORS "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return "(missing " + std::string(name) + ")";
    return f.readAll().toStdString();
}

// X, Y and Z have 5, 6 and 3 values, so the tables also cover columns of unequal length. The last
// X value rounds to zero in six decimals but keeps its sign: -0.000000.
const std::vector<float> X = {0.5f, -1.25f, 3.1415927f, 1234567.875f, -0.0000004f};
const std::vector<float> Y = {10.0f, 20.5f, -30.25f, 0.1f, 2.0f, 7.0f};
const std::vector<float> Z = {-1.0f, 0.333333f, 1e-7f};

// A negative count takes the whole vector; 0 is passed on as 0. The result points into v, so v
// must outlive it. The last field marks the input as present, unlike a default PlotterInput.
PlotterInput in(const char* name, const std::vector<float>& v, int count = -1) {
    return {QString::fromUtf8(name), v.data(), count < 0 ? int(v.size()) : count, true};
}

} // namespace

TEST(XyzResultFile, PlotterTablesMatchTheVectors) {
    struct Case { const char* file; std::array<PlotterInput, 3> inputs; };
    // The second case cuts Y to 5 of its 6 values, so the count given and not the vector's size
    // must bound the column.
    const Case cases[] = {
        {"plot_xyz.dtu", {in("Ось X", X), in("Y", Y), in("Z-канал", Z)}},
        {"plot_yz.dtu", {PlotterInput{}, in("Y", Y, 5), in("Z", Z)}},
        {"plot_x.dtu", {in("X", X), PlotterInput{}, PlotterInput{}}},
        {"plot_none.dtu", {PlotterInput{}, PlotterInput{}, PlotterInput{}}},
    };
    for (const Case& k : cases) EXPECT_EQ(PlotterResultText(ResultWords{}, kStamp, k.inputs), vector(k.file)) << k.file;
}

TEST(XyzResultFile, PlotterCountsAPresentEmptyInputAsNoRows) {
    // The data pointer is null but the input is present: E keeps its heading, and its count of 0
    // leaves no rows although X has five values. The absent third input gets no heading.
    const std::string text = PlotterResultText(ResultWords{}, kStamp, {in("X", X), PlotterInput{"E", nullptr, 0, true}, {}});
    EXPECT_NE(text.find("Количество точек = 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("Точка\tX\tE\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Точка\tX\tE\r\n"));
}

TEST(XyzResultFile, OscilloscopeTablesMatchTheVectors) {
    // A channel carries a pointer without a length, so each array must hold rate times interval
    // values: 1000 x 0.004 = 4.
    const std::vector<float> a = {0.5f, -0.5f, 1.5f, 2.25f}, b = {1, 2, 3, 4}, c = {-7.125f, 0, 0, 1e6f};
    EXPECT_EQ(OscResultText(ResultWords{}, kStamp, 1000.0, 0.004,
                            {OscChannel{"A", "В", a.data()}, OscChannel{"Бэ", "м/с", b.data()}, OscChannel{"C", "", c.data()}}),
              vector("osc_small.dtu"));
    std::vector<float> ramp(500);
    for (int i = 0; i < 500; ++i) ramp[std::size_t(i)] = float(i * 0.001);
    const OscChannel x{"X", "V", ramp.data()}, y{"Y", "V", ramp.data()}, z{"Z", "V", ramp.data()};
    // 50000 Hz one decade down, 0.1 s: 500 rows from 0.000000 to 0.099800.
    EXPECT_EQ(OscResultText(ResultWords{}, kStamp, 50000.0 / 10, 0.1, {x, y, z}), vector("osc_decade.dtu"));
}

TEST(XyzResultFile, OscilloscopeRowCountsAreBounded) {
    struct Case { double rate, interval; int maxRows, rows; };
    // The product is cut to a whole number (1000 x 0.0015 = 1.5 gives 1) and held to maxRows
    // (50000 x 5 gives 100000). It has to be bounded before it becomes an int, as 1e303 does not
    // fit one.
    const Case cases[] = {{50000, 1, 100000, 50000}, {50000, 5, 100000, 100000}, {0, 1, 100000, 0},
                          {-101, 1, 100000, 0},      {1000, 0, 100000, 0},       {NAN, 1, 100000, 0},
                          {INFINITY, 1, 100000, 0},  {1000, 1e300, 100000, 100000}, {1000, 0.0015, 100000, 1}};
    for (const Case& k : cases) EXPECT_EQ(OscRowCount(k.rate, k.interval, k.maxRows), k.rows) << k.rate << " " << k.interval;
    // A rate that is not positive writes the header and no rows.
    const std::string text = OscResultText(ResultWords{}, kStamp, -101, 1, {OscChannel{}, OscChannel{}, OscChannel{}});
    // The default channels have empty names and no samples, so the heading ends in bare tabs and
    // nothing may be read.
    EXPECT_TRUE(text.ends_with("сек\t\t\t\r\n"));
}
