// The device-access library as the components load it: loading by name (a
// missing library or symbol gives no device), the full and the single-type
// probe over device tables with gaps, the identity texts, the open balance
// after every probe (failures included), the device menu and the D10 block.
#include <D10Block.h>
#include <KadcClient.h>
#include <KadcSim.h>

#include <kuv/commdlg.h>

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstring>

using namespace kuv;
using namespace kuv::kadc;

namespace {

// The simulated devices, injected faults and call log live in kadcsim, outside the fixture object,
// so they would carry over from one test to the next. Clearing them on both sides of a test lets
// it count calls and open balances from zero.
class KadcClient : public ::testing::Test {
protected:
    // Points the shared library object at the simulator after clearing it. Probes called without a
    // library argument go through that shared object, so without the reload they would not be sure
    // to see the simulated devices.
    void SetUp() override {
        kadcsim::reset();
        reloadLibrary(QString::fromStdString(kadcsim::libraryPath()));
    }
    // The menu answerer installed by one test captures that test's local variables by reference.
    // It has to be removed here, or a later popup request would call into variables that no longer
    // exist.
    void TearDown() override {
        kadcsim::reset();
        setPopupMenuAnswerer(nullptr);
    }
    static void add(std::int32_t type, std::int32_t number, const char* name = "Dev", std::int32_t serial = 1) {
        kadcsim::addDevice(kadcsim::makeDevice(type, number, name, serial));
    }
    // The (type, number) pairs KOpen was tried with.
    static std::vector<std::pair<std::int32_t, std::int32_t>> opensTried(std::int32_t type) {
        // The log is filtered by function and type but not by outcome, so refused opens are
        // included. The gap and jump checks depend on that, because most of the numbers tried
        // there have no device. Log order is kept, which lets front, [1] and back stand for the
        // first, second and last attempt.
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const auto& r : kadcsim::callLog())
            if (r.function == "KOpen" && r.type == type) out.emplace_back(r.type, r.number);
        return out;
    }
    static std::vector<std::int32_t> numbers(const std::vector<KadcDeviceId>& ids) {
        std::vector<std::int32_t> out;
        for (const auto& id : ids) out.push_back(id.number);
        return out;
    }
};

} // namespace

TEST_F(KadcClient, TheLibraryIsFoundAndEveryCallGoesThrough) {
    KadcLibrary& lib = library();
    ASSERT_TRUE(lib.isLoaded()) << lib.error().toStdString();
    EXPECT_TRUE(lib.missingSymbols().isEmpty());
    // Serial 44 differs from the helper's default of 1 and from the zero the variable starts with,
    // so reading 44 shows that the value came from this device.
    add(KADC_TYPE_D21, 0, "D21", 44);
    EXPECT_EQ(lib.KOpen(KADC_TYPE_D21, 0), KADC_OK);
    std::int32_t serial = 0;
    EXPECT_EQ(lib.KGetSerialNumberDSP(KADC_TYPE_D21, 0, &serial), KADC_OK);
    EXPECT_EQ(serial, 44);
    EXPECT_EQ(lib.KClose(KADC_TYPE_D21, 0), KADC_OK);

    // The usual places: the environment variable first.
    qputenv("KUV_KADC_LIBRARY", QByteArray::fromStdString(kadcsim::libraryPath()));
    KadcLibrary fromEnv;
    EXPECT_TRUE(fromEnv.isLoaded());
    // The variable must be gone before the next library is constructed, otherwise fromBuild would
    // again be found through the environment and the fallback places would go untested.
    qunsetenv("KUV_KADC_LIBRARY");
    KadcLibrary fromBuild; // next to the test or in the build's library folder
    EXPECT_TRUE(fromBuild.isLoaded()) << fromBuild.error().toStdString();
}

TEST_F(KadcClient, AMissingLibraryOrSymbolGivesNoDevice) {
    add(KADC_TYPE_D21, 0);
    KadcLibrary none(QStringLiteral("/nonexistent/libkadc.so"));
    EXPECT_FALSE(none.isLoaded());
    EXPECT_FALSE(none.error().isEmpty());
    EXPECT_EQ(none.KOpen(KADC_TYPE_D21, 0), KADC_ERR_NO_DEVICE);
    // The count starts at 1 so that the zero checked afterwards proves the failed read cleared it.
    // A caller that looks at the count alone then sees no bytes received.
    std::int32_t count = 1;
    char b = 0;
    EXPECT_EQ(none.KReadFromUART(KADC_TYPE_D21, 0, &b, &count), KADC_ERR_NO_DEVICE);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(ProbeKadcDevices(0, kProbeLastNumber, {}, none).empty());

    // A library without the KADC symbols: loaded, but nothing opens.
    KadcLibrary other(QStringLiteral("libm.so.6"));
    ASSERT_TRUE(other.isLoaded());
    EXPECT_TRUE(other.missingSymbols().contains(QStringLiteral("KOpen")));
    EXPECT_EQ(other.KOpen(KADC_TYPE_D21, 0), KADC_ERR_NO_DEVICE);
    double v = 0;
    // The answer for an absent function depends on the function: opening reports no device, while
    // reading the frequency reports that the call is not supported.
    EXPECT_EQ(other.KGetFreqADC(KADC_TYPE_D21, 0, &v), KADC_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(ProbeKadcType(KADC_TYPE_D21, {}, other).empty());
    // The simulator does hold a D21 with number 0, so a zero call count shows that neither failing
    // library object fell back to the simulator loaded by the fixture.
    EXPECT_EQ(kadcsim::callCount("KOpen"), 0);
}

TEST_F(KadcClient, FullProbeWalksEveryTypeWithTheJumpTo67) {
    // No device: numbers 0 and 67..136 of every type code, nothing found.
    EXPECT_TRUE(ProbeKadcDevices().empty());
    for (std::int32_t t = 0; t < KADC_MAX_TYPES; ++t) {
        const auto tried = opensTried(t);
        // Number 0 is one attempt and 67 to 136 are seventy more, which gives 71 for a type
        // without devices. Over 20 types that makes the 1420 opens checked below.
        ASSERT_EQ(tried.size(), 71u) << t;
        EXPECT_EQ(tried.front().second, 0);
        EXPECT_EQ(tried[1].second, 67);
        EXPECT_EQ(tried.back().second, 136);
    }
    EXPECT_EQ(kadcsim::callCount("KOpen"), 20 * 71);

    // 0, 1 and 3 of one type: 2 is absent, so 3 is never tried; 70 is found after the jump.
    kadcsim::reset();
    // For D22 the walk finds 0 and 1, fails at 2 and jumps to 67. The gaps at 67, 68 and 69 do not
    // end this second stretch, so 70 is still reached.
    for (std::int32_t n : {0, 1, 3, 70}) add(KADC_TYPE_D22, n);
    add(KADC_TYPE_D21, 70);
    add(KADC_TYPE_M60, 136);
    add(KADC_TYPE_M60, 137); // past the last number
    const auto all = ProbeKadcDevices();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].type, KADC_TYPE_D21);
    // The result follows the type codes and not the order in which devices were added: 70 belongs
    // to D21, then 0, 1 and 70 to D22, then 136 to M60. D22 was added first but comes second.
    EXPECT_EQ(numbers(all), (std::vector<std::int32_t>{70, 0, 1, 70, 136}));
    EXPECT_EQ(kadcsim::callCount("KOpen", KADC_TYPE_D22, 3), 0);
    EXPECT_EQ(kadcsim::totalOpenBalance(), 0);

    // The calibration component's walk: types from 14, numbers to 130.
    const auto cal = ProbeKadcDevices(kProbeCalibrationFirstType, kProbeCalibrationLastNumber);
    EXPECT_EQ(numbers(cal), (std::vector<std::int32_t>{0, 1, 70}));
}

TEST_F(KadcClient, SingleTypeProbeStopsAtTheFirstGap) {
    for (std::int32_t n : {0, 1, 3, 70}) add(KADC_TYPE_D22, n);
    std::vector<std::int32_t> readerSaw;
    const auto ids = ProbeKadcType(KADC_TYPE_D22, [&](KadcLibrary&, const KadcDeviceId& id) {
        readerSaw.push_back(id.number);
        EXPECT_TRUE(kadcsim::isOpen(id.type, id.number)); // the reader runs while the device is open
    });
    EXPECT_EQ(numbers(ids), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(readerSaw, (std::vector<std::int32_t>{0, 1}));
    // The three opens are 0, 1 and the failing 2. There is no jump in this probe, so the device at
    // 70 stays unseen, unlike in the full walk.
    EXPECT_EQ(kadcsim::callCount("KOpen", KADC_TYPE_D22), 3);
    // Every device is closed again (the D22 included).
    EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
    // Ten numbers at most.
    kadcsim::reset();
    // Twelve devices without a gap leave the number limit as the sole reason to stop, so 0 to 9
    // are returned and 10 and 11 are left out.
    for (std::int32_t n = 0; n < 12; ++n) add(KADC_TYPE_D23, n);
    EXPECT_EQ(ProbeKadcType(KADC_TYPE_D23).size(), 10u);
}

TEST_F(KadcClient, IdentityTextsFromNamesAndSerials) {
    kadcsim::DeviceSpec full = kadcsim::makeDevice(KADC_TYPE_MXX_U2, 0, "", 0);
    // With sixteen characters and no terminator, the name has to be bounded by the field length;
    // reading on to a zero byte would run into whatever follows it.
    std::memcpy(full.name.data(), "ABCDEFGHIJKLMNOP", 16); // no zero byte
    kadcsim::addDevice(full);
    kadcsim::DeviceSpec cyr = kadcsim::makeDevice(KADC_TYPE_MXX_U2, 1, "", 305);
    // The bytes are not valid UTF-8 and would give other letters as Latin-1, so the expected text
    // appears only when the name is decoded as CP1251.
    std::memcpy(cyr.name.data(), "\xCC\xEE\xE4\xF3\xEB\xFC", 6); // "Модуль" in CP1251
    kadcsim::addDevice(cyr);
    add(KADC_TYPE_MXX_U2, 2, "Mx2", 99);
    // The device has serial 99, but the failing call must not let it or a leftover value through.
    // The name is still delivered, so the entry stays in the list with serial 0.
    kadcsim::injectFault({"KGetSerialNumberDSP", KADC_TYPE_MXX_U2, 2, KADC_ERR_FAULT, 0, 1});
    const auto ids = ProbeKadcDevices();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].name, QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(ids[0].display, QStringLiteral("ABCDEFGHIJKLMNOP №0"));
    EXPECT_EQ(ids[1].display, QStringLiteral("Модуль №305"));
    EXPECT_EQ(ids[2].serial, 0); // the call delivered none
    EXPECT_EQ(ids[2].display, QStringLiteral("Mx2 №0"));
    EXPECT_EQ(deviceDisplayText(QStringLiteral("D24"), 7, QStringLiteral(" № ")), QStringLiteral("D24 № 7"));
    EXPECT_EQ(displayTexts(ids).size(), 3);
}

TEST_F(KadcClient, ProbesStayBalancedWhenCallsFailOrTheDeviceGoes) {
    for (std::int32_t n : {0, 1, 2}) add(KADC_TYPE_D10, n);
    // A failed name read leaves the name empty but does not drop the device. The same holds for
    // number 2, which disappears after its open: it is listed with an empty name and serial 0,
    // hence the text \" №0\".
    kadcsim::injectFault({"KGetNameDevice", KADC_TYPE_D10, 0, KADC_ERR_FAULT, 0, 1});
    kadcsim::injectFault({"KClose", KADC_TYPE_D10, 1, KADC_ERR_FAULT, 0, 1});
    kadcsim::unplug(KADC_TYPE_D10, 2, 1); // gone after its open
    const auto ids = ProbeKadcDevices();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].name, QString());
    EXPECT_EQ(ids[2].display, QStringLiteral(" №0"));
    EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
    // The balance alone could hide one device left open behind another closed twice. Counting the
    // closes without a matching open rules that out.
    EXPECT_EQ(kadcsim::unmatchedCloses(), 0);
}

TEST_F(KadcClient, KadcOpenClosesOnceAndOnlyWhatOpened) {
    // Number 5 has no device, so b fails to open and must not close anything. The inner block ends
    // before the counts are read, so both destructors have run by then; the single KClose is the
    // explicit one on a, and neither the second close() nor the destructor repeats it.
    add(KADC_TYPE_D21, 0);
    {
        KadcOpen a(library(), KADC_TYPE_D21, 0);
        KadcOpen b(library(), KADC_TYPE_D21, 5);
        EXPECT_TRUE(a.ok());
        EXPECT_FALSE(b.ok());
        EXPECT_EQ(a.close(), KADC_OK);
        EXPECT_EQ(a.close(), 0);
    }
    EXPECT_EQ(kadcsim::callCount("KClose"), 1);
    EXPECT_EQ(kadcsim::totalOpenBalance(), 0);
}

// An index past the end becomes the last position, as 5 of 3 gives 2, and a negative one becomes
// 0. An empty list also gives 0, which is no valid position there, so a caller must check the
// count before using the result.
TEST_F(KadcClient, ClampsOfASelectedPosition) {
    struct Case {
        std::int32_t index;
        std::size_t count;
        std::int32_t clamped;
    };
    for (const Case& c : {Case{5, 3, 2}, Case{3, 3, 2}, Case{-4, 3, 0}, Case{1, 3, 1}, Case{2, 0, 0}, Case{-1, 0, 0}})
        EXPECT_EQ(clampDeviceIndex(c.index, c.count), c.clamped) << c.index << " of " << c.count;
}

TEST_F(KadcClient, OnlyValidMenuIdsSelect) {
    const QStringList items = {QStringLiteral("A №1"), QStringLiteral("B №2"), QStringLiteral("C №3")};
    // An item's id is 1000 plus its index. With three items 1000 to 1002 are accepted, so 1002
    // gives 2, while 1003 is one past the end and gives -1 like any foreign id.
    for (auto [id, index] : std::vector<std::pair<int, int>>{
             {999, -1}, {1000, 0}, {1002, 2}, {1003, -1}, {1060, -1}, {0, -1}, {-5, -1}})
        EXPECT_EQ(DeviceMenu::indexOf(id, int(items.size())), index) << id;
    EXPECT_EQ(DeviceMenu::indexOf(1000, 0), -1);

    const Menu m = deviceMenu(items, 1);
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[0].id, 1000u);
    EXPECT_FALSE(m.items[0].checked);
    EXPECT_TRUE(m.items[1].checked);
    EXPECT_EQ(m.items[2].text, QStringLiteral("C №3"));

    UINT answer = 1002;
    QPoint shownAt;
    // The answer is captured by reference, so changing the variable below changes the simulated
    // choice without installing a new answerer.
    setPopupMenuAnswerer([&](const PopupMenuRequest& r) {
        shownAt = r.pos;
        return answer;
    });
    EXPECT_EQ(chooseDevice(0, items, 0, QPoint(40, 50)), 2);
    EXPECT_EQ(shownAt, QPoint(40, 50));
    answer = 1003; // no item of the menu
    EXPECT_EQ(chooseDevice(0, items, 0, QPoint()), -1);
    answer = 0;
    EXPECT_EQ(chooseDevice(0, items, 0, QPoint()), -1);
    EXPECT_EQ(chooseDevice(0, {}, 0, QPoint()), -1);

    DeviceMenu menu;
    QMenu* q = menu.build(0, items, 2);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->actions().size(), 3);
    EXPECT_TRUE(q->actions()[2]->isChecked());
    // The action carries the menu id and not the bare index, so the second entry holds 1001 and
    // still has to be converted with indexOf.
    EXPECT_EQ(q->actions()[1]->data().toInt(), 1001);
}

TEST_F(KadcClient, D10BlockFieldsAndExchange) {
    D10Block b{};
    // Filling each byte with its own offset makes untouched bytes recognizable. That is how b[71]
    // later shows that the write of 5 did not land.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i);
    setD10Field(b, kD10TypeCalc, 17);
    setD10Field(b, kD10Mode, 1);
    // In mode 1 the profile is taken from this byte. The other bytes still hold their offsets, so
    // reading a different one would be unlikely to give 4.
    setD10Field(b, kD10Profile0 + 2, 4);
    setD10Field(b, kD10FilterVibration, 12);
    setD10Field(b, 71, 5); // past the block: ignored
    EXPECT_EQ(b[71], 71);
    D10Settings s;
    // The value 99 is a marker: seeing 12 afterwards proves that mode 1 replaced the filter with
    // the vibration field.
    s.filter = 99;
    takeD10Settings(b, s);
    EXPECT_EQ(s.typeCalc, 17);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.profile, 4);
    EXPECT_EQ(s.filter, 12);
    setD10Field(b, kD10Mode, 2);
    takeD10Settings(b, s);
    EXPECT_EQ(s.filter, 12); // the recorder mode keeps the filter
    setD10Field(b, kD10Mode, 7);
    // Mode 7 has no profile offset, so the 3 planted here must survive the call instead of being
    // overwritten from some default position.
    s.profile = 3;
    takeD10Settings(b, s);
    EXPECT_EQ(s.profile, 3); // a mode without a profile field
    EXPECT_FALSE(d10ProfileOffset(-1));

    add(KADC_TYPE_D10, 0);
    // This object keeps device 0 open for the exchanges below and closes it when the test ends.
    // Number 1 has neither a device nor an open, so the last exchange gives no block.
    KadcOpen open(library(), KADC_TYPE_D10, 0);
    const auto got = d10Exchange(library(), 0, D10_CMD_READ_SETTINGS);
    ASSERT_TRUE(got);
    EXPECT_EQ(d10Field(*got, kD10FilterSound), 21);
    EXPECT_TRUE(d10Write(library(), 0, b));
    // A reply left waiting could be mistaken for the answer to the next command, so a write has to
    // collect its own reply as well.
    EXPECT_EQ(kadcsim::pendingReplies(KADC_TYPE_D10, 0), 0u); // the write's reply was taken
    EXPECT_FALSE(d10Exchange(library(), 0, 999)); // refused
    EXPECT_FALSE(d10Exchange(library(), 1, D10_CMD_READ_SETTINGS));
}
