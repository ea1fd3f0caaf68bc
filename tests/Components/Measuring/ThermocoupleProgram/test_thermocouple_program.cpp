// The thermocouple program against the published reference tables: a constant
// thermocouple voltage on a channel reads the table's temperature, with and
// without a cold-junction compensator channel.
#include "../unit_meter_rig.h"

#include <pane_lines.h>
#include <kuv/window.h>

using namespace kuv;
using namespace kuv::test;

namespace {

QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) g_warnings << text;
}

class RightNumbers : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        g_warnings.clear();
        previous = qInstallMessageHandler(&collect);
        owner.create(0, QRect(), 0, 0, QStringLiteral("program owner"), true);
    }
    void TearDown() override {
        detach();
        qInstallMessageHandler(previous);
        UnitMeterTest::TearDown();
    }
    void detach() {
        if (program) program->onDetach();
        program.reset();
    }
    // The temperature the program publishes for emf (mV) on the measuring channel
    // and coldJunction (°C) on the compensator channel; NaN when it publishes none.
    double read(std::int32_t type, double emf, double coldJunction, bool compensated) {
        detach();
        serve({meterChannel(QStringLiteral("tc"), 100, flux::makeConstant(emf), QStringLiteral("мВ")),
               meterChannel(QStringLiteral("cj"), 100, flux::makeConstant(coldJunction), QStringLiteral("°C"))});
        std::int32_t code = 0;
        program = std::dynamic_pointer_cast<unit::ChannelMeterProgram>(
            units().create(unit::Kind::Unit, QString::fromLatin1(unit::kThermocoupleUnit), &code));
        if (!program) return std::nan("");
        program->bindControl(owner.hwnd());
        program->onAttach();
        const double params[] = {0, 1, double(type), compensated ? -1.0 : 0.0};
        for (std::int32_t i = 0; i < 4; ++i) program->onParam(i, params[i]);
        for (int i = 0; i < 3; ++i) {
            meterServer().advance(0.1);
            program->poll(meterServer().serverTime());
        }
        if (program->published() == 0) return std::nan("");
        return program->state().values.at(0);
    }
    std::shared_ptr<unit::ChannelMeterProgram> program;
    Window owner;
    QtMessageHandler previous = nullptr;
};

// Types in the program's numbering: 0 R, 1 S, 2 B, 3 J, 4 T, 5 E, 6 K, 7 N, 8 A-1, 9 L.
struct TablePoint {
    std::int32_t type;
    double celsius, millivolts;
};

// Published reference tables (reference junction at 0 °C): NIST Monograph 175 /
// IEC 60584-1 for R, S, B, J, T, E, K, N; GOST R 8.585 for A-1 and L.
constexpr TablePoint kTable[] = {
    {0, 500, 4.471},    {0, 1000, 10.506},  {0, 1500, 17.451},  {1, 100, 0.646},    {1, 500, 4.233},
    {1, 1000, 9.587},   {1, 1500, 15.582},  {2, 500, 1.242},    {2, 1000, 4.834},   {2, 1500, 10.099},
    {3, -200, -7.890},  {3, 100, 5.269},    {3, 500, 27.393},   {3, 1000, 57.953},  {4, -200, -5.603},
    {4, 100, 4.279},    {4, 200, 9.288},    {4, 400, 20.872},   {5, -200, -8.825},  {5, 100, 6.319},
    {5, 500, 37.005},   {5, 1000, 76.373},  {6, -200, -5.891},  {6, 100, 4.096},    {6, 500, 20.644},
    {6, 1000, 41.276},  {6, 1300, 52.410},  {7, -200, -3.990},  {7, 100, 2.774},    {7, 1000, 36.256},
    {7, 1300, 47.513},  {8, 2500, 33.640},  {9, -200, -9.488},  {9, 100, 6.862},    {9, 800, 66.466},
};

// The tables give microvolts: half a microvolt over the smallest sensitivity
// here (B near 500 °C, about 5 µV/°C) is 0.1 °C.
constexpr double kToleranceC = 0.15;

} // namespace

TEST_F(RightNumbers, ThermocoupleProgramReadsThePublishedTables) {
    for (const TablePoint& p : kTable) {
        SCOPED_TRACE(testing::Message() << "type " << p.type << ", " << p.millivolts << " mV");
        EXPECT_NEAR(read(p.type, p.millivolts, 0, false), p.celsius, kToleranceC);
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

// The compensator channel gives the cold junction's temperature: the measured
// voltage is E(hot) - E(cold), both from the tables.
TEST_F(RightNumbers, ThermocoupleColdJunctionIsCompensatedOnTheEmfScale) {
    struct Case {
        std::int32_t type;
        double hot, emfHot, cold, emfCold;
    };
    const Case cases[] = {{6, 500, 20.644, 25, 1.000},
                          {1, 1000, 9.587, 20, 0.113},
                          {3, 200, 10.779, 25, 1.277},
                          {4, 300, 14.862, 20, 0.790}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.hot << " °C");
        EXPECT_NEAR(read(c.type, c.emfHot - c.emfCold, c.cold, true), c.hot, kToleranceC);
        EXPECT_NEAR(read(c.type, c.emfHot, c.cold, false), c.hot, kToleranceC) << "compensator off: 0 °C";
    }
}

// A voltage beyond the type's range gives no temperature and one pane line naming
// the voltage and the type (each read is a program of its own).
TEST_F(RightNumbers, ThermocoupleVoltageOutsideTheTypesRangeIsRefused) {
    PaneLines pane;
    const struct {
        std::int32_t type;
        double millivolts, cold;
        bool compensated;
        const char* why;
        const char* said;
    } cases[] = {
        {6, 60.0, 0, false, "K ends at 1372 °C, 54.886 mV", "результат не выдан: напряжение 60 мВ при холодном спае 0 °C вне диапазона термопары типа 6"},
        {2, 0.0, 0, false, "B is not unique below 250 °C", "типа 2"},
        {6, 4.096, 2000, true, "a cold junction beyond the type's range", "холодном спае 2000 °C"},
        {6, std::nan(""), 0, false, "no voltage", "нечисловые значения"},
    };
    for (const auto& c : cases) {
        const qsizetype before = pane.lines().size();
        EXPECT_TRUE(std::isnan(read(c.type, c.millivolts, c.cold, c.compensated))) << c.why;
        ASSERT_EQ(pane.lines().size(), before + 1) << c.why << "\n" << pane.lines().join(u'\n').toStdString();
        EXPECT_TRUE(pane.lines().back().contains(QString::fromUtf8(c.said))) << pane.lines().back().toStdString();
    }
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}
