// The arithmometer through the test host and the arithmetic program: attach at
// run, the five parameters, Run(0), the result channel the program computes and
// the announcement of it by name and identifier.
#include "../unit_meter_rig.h"

#include <kuv/registry.h>

using namespace kuv;
using namespace kuv::test;

namespace {

const QString kProgId = QStringLiteral("Kuv.Arithmometr.1");
constexpr char kUnit[] = "KuvArithmometr";
enum : DISPID { OPERATION = 1, MULT_CONSTANT = 2, ADD_CONSTANT = 3 };

// The position of a name is its operation code: "Деление" stands at 3 and is sent as "2 3". The
// result table of the computing test follows the same order.
const char* const kOperations[] = {"Сложение", "Вычитание", "Умножение", "Деление", "Максимум", "Минимум",
                                   "Среднее арифметическое", "Модуль", "Среднее геометрическое"};

class Arithmometr : public UnitMeterTest {
protected:
    void SetUp() override {
        UnitMeterTest::SetUp();
        registerComponentModule(QStringLiteral("KuvArithmometr"));
        // The order matters, because parameters 0 and 1 carry positions in this list: x is 0, y is
        // 1, t is 2 and 10t is 3.
        serve({meterChannel(QStringLiteral("x"), 100, flux::makeConstant(6)),
               meterChannel(QStringLiteral("y"), 100, flux::makeConstant(-2)),
               meterChannel(QStringLiteral("t"), 100, flux::makeFunction([](double t) { return t; })),
               meterChannel(QStringLiteral("10t"), 50, flux::makeFunction([](double t) { return 10 * t; }))});
        rig = meter(kProgId, {{3, 6}});
        // Reading the call log also empties it, so this drops whatever creating the block has
        // logged and each test begins with an empty log.
        calls(kUnit);
    }
    // The newest n samples of a server channel.
    std::vector<float> newest(const QString& name, std::int32_t n) {
        // Reads back from the channel's own latest time. An unknown name or a failed read gives an
        // empty vector, so callers must check the size before they trust a loop over the samples.
        const std::int32_t i = meterServer().indexOf(name);
        if (i < 0) return {};
        std::vector<float> out(static_cast<std::size_t>(n));
        if (meterServer().readData(i, 0, meterServer().channelTime(i), n, out.data()) != 0) return {};
        return out;
    }
    Rig rig;
};

} // namespace

TEST_F(Arithmometr, RegistersWithItsContacts) {
    auto rec = ClassRegistry::instance().findProgId(kProgId);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->displayName, QStringLiteral("Арифмометр"));
    const auto& c = announced(h(), h().create(kProgId, false));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.at(1).description, QStringLiteral("ID сигнального канала 1."));
    EXPECT_EQ(c.at(2).description, QStringLiteral("ID сигнального канала 2."));
    EXPECT_EQ(c.at(2).contactType, IN_POLYSIGNAL);
    EXPECT_EQ(c.at(3).description, QStringLiteral("ID получившегося в результате работы канала"));
    EXPECT_EQ(c.at(3).contactType, OUT_POLYSIGNAL);
    EXPECT_FLOAT_EQ(c.at(3).y, 0.5f);
    EXPECT_EQ(c.at(4).contactType, IN_MANAGE);
    EXPECT_EQ(h().get(*rig.block, DISPID_KUV_QUEUE).toInt(), 10);
    EXPECT_EQ(h().get(*rig.block, OPERATION).toString(), QStringLiteral("Сложение"));
    EXPECT_EQ(h().get(*rig.block, MULT_CONSTANT).toFloat(), 1.0f);
}

TEST_F(Arithmometr, RunAttachesSendsTheParametersRunsAndAnnounces) {
    h().sendText(*rig.block, 1, QStringLiteral("y"));
    h().sendText(*rig.block, 2, QStringLiteral("x"));
    put(*rig.block, MULT_CONSTANT, Variant(2.5f));
    // Waits longer than the 500 ms announcement delay, so a delayed action begun at design time
    // would have shown by now.
    settle(600);
    EXPECT_TRUE(calls(kUnit).empty()) << "at design nothing is sent";
    rig.sink->clear();

    h().start();
    // Parameters 0 and 1 are the list positions of y and x, 2 is the operation, 3 the multiplier
    // and 4 the added constant. The channels were chosen before the run, and the start sends them.
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 1", "1 0", "2 0", "3 2.5", "4 0"}, true));
    EXPECT_TRUE(announcementsAt(*rig.sink, 6).empty());
    settle(500);
    EXPECT_EQ(announcementsAt(*rig.sink, 6), (std::vector<Announcement>{{QStringLiteral("А+  y;"), 0, 0}}));

    struct Case {
        const char* operation;
        const char* param;
        const char* announced;
    };
    // The lower-case "деление" comes right after code 7 and yet sends 0, so an unmatched name
    // selects addition and does not keep the previous operation.
    const Case cases[] = {
        {"Деление", "2 3", "А: y;"},   {"Сложение", "2 0", "А+  y;"}, {"Вычитание", "2 1", "А-  y;"},
        {"Модуль", "2 7", "СР y;"},     {"деление", "2 0", "А+  y;"},  {"Среднее геометрическое", "2 8", "СГ y;"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operation);
        rig.sink->clear();
        put(*rig.block, OPERATION, Variant(QString::fromUtf8(k.operation)));
        const std::vector<QString> sent = calls(kUnit);
        // Changing one property sends all five parameters again, and the operation is the third of
        // them.
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(sent[2], QStringLiteral("SetParam %1").arg(QString::fromLatin1(k.param)));
        // 450 ms and then 100 ms more bracket the 500 ms delay: nothing may have come at 450, and
        // exactly one announcement at 550.
        settle(450);
        EXPECT_TRUE(announcementsAt(*rig.sink, 6).empty()) << "announced 500 ms later";
        settle(100);
        ASSERT_EQ(announcementsAt(*rig.sink, 6).size(), 1u);
        EXPECT_EQ(announcementsAt(*rig.sink, 6)[0].text, QString::fromUtf8(k.announced));
    }
    h().sendText(*rig.block, 2, QStringLiteral("nosuch"));
    EXPECT_TRUE(calls(kUnit).empty()) << "an unknown second channel changes nothing";
    // The next change sends the whole set, which shows what survived the unknown name: the second
    // channel is still position 0, and the operation is 8 from the last row of the table.
    put(*rig.block, ADD_CONSTANT, Variant(-1.0f));
    EXPECT_EQ(calls(kUnit), texts({"SetParam 0 1", "SetParam 1 0", "SetParam 2 8", "SetParam 3 2.5", "SetParam 4 -1"}));
    h().stop();
    EXPECT_EQ(calls(kUnit), texts({"Detach"}));
}

TEST_F(Arithmometr, AStoredChannelOutsideTheListBecomesTheFirstOne) {
    PropertyBag bag;
    // Saving first fills the bag with a complete set of values, so only the three entries replaced
    // below differ from the block's own state.
    ASSERT_EQ(persist(*rig.block)->Save(bag), S_OK);
    // With four channels the valid positions are 0 to 3. So 4 falls back to 0 and the stored name
    // "gone" gives way to "x", while the second channel's 2 is in range and stays.
    bag.set(QStringLiteral("Номер первого канала"), Variant(std::int32_t(4)));
    bag.set(QStringLiteral("Имя первого канала"), Variant(QStringLiteral("gone")));
    bag.set(QStringLiteral("Номер второго канала"), Variant(std::int32_t(2)));
    ASSERT_EQ(persist(*rig.block)->Load(bag), S_OK);
    h().start();
    EXPECT_EQ(calls(kUnit), startCalls(kUnit, {"0 0", "1 2", "2 0", "3 1", "4 0"}, true)) << "4 channels: 4 is none";
    settle(500);
    ASSERT_EQ(announcementsAt(*rig.sink, 6).size(), 1u);
    EXPECT_EQ(announcementsAt(*rig.sink, 6)[0].text, QStringLiteral("А+  x;")) << "named after the first entry";
}

TEST_F(Arithmometr, TheProgramComputesTheResultChannel) {
    h().sendText(*rig.block, 1, QStringLiteral("x"));
    h().sendText(*rig.block, 2, QStringLiteral("y"));
    put(*rig.block, MULT_CONSTANT, Variant(2.0f));
    put(*rig.block, ADD_CONSTANT, Variant(1.0f));
    h().start();
    // Values before scaling, in operation order. Code 7 is the root of the sum of squares, sqrt(36
    // + 4), and code 8 takes the root of the product without its sign, sqrt(12).
    const float results[] = {4, 8, -12, -3, 6, -2, 2, std::sqrt(40.0f), std::sqrt(12.0f)};   // x = 6, y = -2
    for (int op = 0; op < 9; ++op) {
        SCOPED_TRACE(kOperations[op]);
        put(*rig.block, OPERATION, Variant(QString::fromUtf8(kOperations[op])));
        measureFor(0.5);
        // The result channel's name depends on the operation, so each pass looks for a different
        // channel.
        const QString name = unit::measure::ArithmeticName(op, QStringLiteral("x"));
        // Thirty samples at 100 Hz cover 0.3 s, which lies inside the 0.5 s measured since the
        // operation was changed.
        const std::vector<float> got = newest(name, 30);
        ASSERT_EQ(got.size(), 30u) << name.toStdString();
        // The multiplier is applied before the constant: subtraction gives 6 - (-2) = 8, then 8 *
        // 2 + 1 = 17.
        for (float v : got) EXPECT_NEAR(v, results[op] * 2 + 1, 1e-4f);
    }
}

TEST_F(Arithmometr, SamplesOfTheSecondChannelAreTakenNearestInTime) {
    h().sendText(*rig.block, 1, QStringLiteral("t"));
    h().sendText(*rig.block, 2, QStringLiteral("10t"));
    put(*rig.block, OPERATION, Variant(QStringLiteral("Вычитание")));
    h().start();
    measureFor(1.0);
    const std::int32_t index = meterServer().indexOf(QStringLiteral("А-  t"));
    // Must hold before the index is used, since indexOf gives a negative number for a missing
    // channel.
    ASSERT_GE(index, 0);
    const double end = meterServer().channelTime(index);
    std::vector<float> got(50);
    ASSERT_EQ(meterServer().readData(index, 0, end, 50, got.data()), 0);
    EXPECT_EQ(meterServer().channel(index)->config.frequency, 100.0) << "at the first channel's rate";
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The last sample lies at the channel's end time and each earlier one 10 ms before its
        // neighbour, so sample 0 of 50 is 0.49 s older.
        const double t = end - double(got.size() - 1 - i) / 100;
        // The second channel rises by 10 a second and has a sample every 20 ms. The nearest one is
        // at most 10 ms away, which makes an error of up to 0.1, plus 0.001 for rounding.
        EXPECT_NEAR(got[i], t - 10 * t, 10.0 / 50 / 2 + 1e-3) << i;   // y within half a sample of 50 Hz
    }
}

TEST_F(Arithmometr, TheResultChannelIsAnnouncedWithItsIdentifierAfterAListChange) {
    h().sendText(*rig.block, 1, QStringLiteral("x"));
    h().sendText(*rig.block, 2, QStringLiteral("y"));
    put(*rig.block, OPERATION, Variant(QStringLiteral("Максимум")));
    h().start();
    measureFor(0.6);
    const std::int32_t index = meterServer().indexOf(QStringLiteral("Макс x"));
    ASSERT_GE(index, 0) << "the program made its channel";
    const std::int32_t id = meterServer().channel(index)->config.id;
    rig.sink->clear();
    h().pushServerChannels(*rig.block);
    // Two delays add up here, one second until the list is compared and 500 ms until the
    // announcement. Silence at 1400 ms and a result at 1600 ms enclose the sum of 1500.
    settle(1400);
    EXPECT_TRUE(announcementsAt(*rig.sink, 6).empty()) << "the list is compared a second after it came";
    settle(200);
    EXPECT_EQ(announcementsAt(*rig.sink, 6), (std::vector<Announcement>{{QStringLiteral("Макс x;"), id, 0}}));

    rig.sink->clear();
    // A channel message skips the one-second comparison, so 550 ms is enough for the announcement.
    SendMessage(rig.block->wnd, WM_KUV_CHANNEL_REMOVED, 0, 0);
    settle(550);
    EXPECT_EQ(announcementsAt(*rig.sink, 6), (std::vector<Announcement>{{QStringLiteral("Макс x;"), id, 0}}))
        << "the channel messages start the announcement too";
    h().stop();
    // Emptied after the stop, so anything found below could only come from the message sent to the
    // stopped block.
    rig.sink->clear();
    SendMessage(rig.block->wnd, WM_KUV_CHANNEL_ADDED, 0, 0);
    settle(550);
    EXPECT_TRUE(announcementsAt(*rig.sink, 6).empty()) << "not while stopped";
    EXPECT_LT(meterServer().indexOf(QStringLiteral("Макс x")), 0) << "the detached program releases its channel";
}
