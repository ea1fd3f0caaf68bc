// The simulated device-access library: the device table behind the C calls,
// list iteration, set modes, the command channel and its D10 responder, UART,
// readings, the call log, the open balance, injected faults and unplugging.
#include <D10Responder.h>
#include <Kadc.h>
#include <KadcSim.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace kadcsim;

namespace {

// The simulator keeps its device table, call log, balances and faults outside the test object, so
// they would otherwise carry over from one test to the next. Resetting before each test makes
// exact counts such as three KOpen calls possible. Resetting afterwards also clears up when an
// ASSERT ends a test before its KClose.
class KadcSim : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

// Only the code is set here. The rest of the packet is as its constructor leaves it, and a test
// that sends data fills that in itself.
Packet request(std::uint16_t code) {
    Packet p;
    p.setCode(code);
    return p;
}

} // namespace

TEST_F(KadcSim, CallsNeedAnOpenDeviceAndEveryCloseBalancesAnOpen) {
    addDevice(makeDevice(KADC_TYPE_MXX_U2, 0, "Mx2", 12));
    // The value differs from the serial number 12, so a failed call that wrote to it would show.
    std::int32_t v = -7;
    EXPECT_EQ(KGetSerialNumberDSP(KADC_TYPE_MXX_U2, 0, &v), KADC_ERR_NOT_OPEN);
    EXPECT_EQ(v, -7); // untouched on failure
    // A device is found by type and number together: the right type with number 1 and an absent
    // type with number 0 both miss.
    EXPECT_EQ(KOpen(KADC_TYPE_MXX_U2, 1), KADC_ERR_NO_DEVICE);
    EXPECT_EQ(KOpen(KADC_TYPE_D21, 0), KADC_ERR_NO_DEVICE);
    ASSERT_EQ(KOpen(KADC_TYPE_MXX_U2, 0), KADC_OK);
    EXPECT_TRUE(isOpen(KADC_TYPE_MXX_U2, 0));
    EXPECT_EQ(KGetSerialNumberDSP(KADC_TYPE_MXX_U2, 0, &v), KADC_OK);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(KGetSerialNumberDSP(KADC_TYPE_MXX_U2, 0, nullptr), KADC_ERR_ARGUMENT);
    EXPECT_EQ(openBalance(KADC_TYPE_MXX_U2, 0), 1);
    EXPECT_EQ(KClose(KADC_TYPE_MXX_U2, 0), KADC_OK);
    EXPECT_EQ(totalOpenBalance(), 0);
    EXPECT_EQ(KClose(KADC_TYPE_MXX_U2, 0), KADC_ERR_NOT_OPEN);
    EXPECT_EQ(KClose(KADC_TYPE_D21, 3), KADC_ERR_NO_DEVICE);
    // The two are the second close of the Mx2 and the close of a D21 that is not in the table.
    // Neither pushes the open balance below zero.
    EXPECT_EQ(unmatchedCloses(), 2);
    // Failed opens count too: two found no device and one succeeded.
    EXPECT_EQ(callCount("KOpen"), 3);
    // The log is taken after the balance and count queries, yet its last entry is the KClose that
    // failed. The log therefore records failed calls with their result, and the query helpers
    // leave no entries of their own.
    const auto log = callLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().function, "KClose");
    EXPECT_EQ(log.back().result, KADC_ERR_NO_DEVICE);
}

TEST_F(KadcSim, NamesAreSixteenRawBytes) {
    DeviceSpec d = makeDevice(KADC_TYPE_D21, 0, "", 1);
    std::memcpy(d.name.data(), "ABCDEFGHIJKLMNOP", 16); // no zero byte
    addDevice(d);
    ASSERT_EQ(KOpen(KADC_TYPE_D21, 0), KADC_OK);
    // Four bytes more than a name needs, filled with a marker, so that a write past the given size
    // can be seen.
    char buf[20];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(KGetNameDevice(KADC_TYPE_D21, 0, buf, 16), KADC_OK);
    EXPECT_EQ(std::string(buf, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(buf[16], 'x'); // never past the size
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(KGetNameDevice(KADC_TYPE_D21, 0, buf, 4), KADC_OK);
    // With a size of 4 the name is cut to ABCD and no terminating zero is added: the fifth byte
    // still holds the marker. Callers must not treat the buffer as a C string.
    EXPECT_EQ(std::string(buf, 5), "ABCDx");
    EXPECT_EQ(KGetNameDevice(KADC_TYPE_D21, 0, buf, 0), KADC_ERR_ARGUMENT);
    KClose(KADC_TYPE_D21, 0);
    // The text has 21 characters and the field holds 16, so the last five are dropped.
    d.setName("Kuv-D21-long-name-cut");
    EXPECT_EQ(d.nameText(), "Kuv-D21-long-nam");
}

TEST_F(KadcSim, ListsIterateFromFirstToEndOfList) {
    // Two rates and an empty gain list cover both a list that runs out and one that has nothing to
    // give.
    DeviceSpec d = makeDevice(KADC_TYPE_MXX_U2, 0, "Mx2", 1);
    d.adcRates = {100, 200};
    d.gains = {};
    addDevice(d);
    ASSERT_EQ(KOpen(KADC_TYPE_MXX_U2, 0), KADC_OK);
    double v = -1;
    EXPECT_EQ(KGetListFreqADC(KADC_TYPE_MXX_U2, 0, KADC_LIST_FIRST, &v), KADC_OK);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(KGetListFreqADC(KADC_TYPE_MXX_U2, 0, KADC_LIST_NEXT, &v), KADC_OK);
    EXPECT_EQ(v, 200);
    // Set back so that the next checks show that reaching the end writes no value. The second
    // KADC_LIST_NEXT shows that the list stays at its end and does not wrap round to 100.
    v = -1;
    EXPECT_EQ(KGetListFreqADC(KADC_TYPE_MXX_U2, 0, KADC_LIST_NEXT, &v), KADC_END_OF_LIST);
    EXPECT_EQ(KGetListFreqADC(KADC_TYPE_MXX_U2, 0, KADC_LIST_NEXT, &v), KADC_END_OF_LIST);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(KGetListFreqADC(KADC_TYPE_MXX_U2, 0, KADC_LIST_FIRST, &v), KADC_OK); // restarts
    EXPECT_EQ(v, 100);
    EXPECT_EQ(KGetListFreqADC(KADC_TYPE_MXX_U2, 0, 2, &v), KADC_ERR_ARGUMENT);
    // An empty list reports its end on the very first request, so a caller cannot count on
    // KADC_LIST_FIRST giving a value.
    EXPECT_EQ(KGetListInputGainAdc(KADC_TYPE_MXX_U2, 0, KADC_LIST_FIRST, &v), KADC_END_OF_LIST);
    KClose(KADC_TYPE_MXX_U2, 0);
}

TEST_F(KadcSim, SetModesDecideWhatTheDeviceTakes) {
    struct Case {
        SetMode mode;
        double asked, taken;
    };
    // Exact takes 3000 as asked. Nearest goes to the closest rate the device has, down to 2000 for
    // 3000 and up to 50000 for 40000. Never stays at the 5000 it started with, yet the call still
    // returns KADC_OK, so only the value handed back tells a caller what is in force.
    const Case cases[] = {
        {SetMode::Exact, 3000, 3000}, {SetMode::Nearest, 3000, 2000}, {SetMode::Nearest, 40000, 50000},
        {SetMode::Never, 10000, 5000},
    };
    for (const Case& c : cases) {
        DeviceSpec d = makeDevice(KADC_TYPE_MXX_U2, 0, "Mx2", 1);
        d.rateMode = c.mode;
        d.gainMode = c.mode;
        // Each pass adds a device under the same type and number, so the new spec with its own
        // mode has to take the place of the previous one.
        addDevice(d);
        ASSERT_EQ(KOpen(KADC_TYPE_MXX_U2, 0), KADC_OK);
        double taken = 0, now = 0;
        EXPECT_EQ(KSetFreqADC(KADC_TYPE_MXX_U2, 0, c.asked, &taken), KADC_OK);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(KGetFreqADC(KADC_TYPE_MXX_U2, 0, &now), KADC_OK);
        EXPECT_EQ(now, c.taken);
        EXPECT_EQ(KSetInputGainAdc(KADC_TYPE_MXX_U2, 0, 1, 10, &taken), KADC_OK);
        // The same mode is set for gains. A gain of 10 is taken by both Exact and Nearest, while
        // Never keeps 5.
        EXPECT_EQ(taken, c.mode == SetMode::Never ? 5.0 : 10.0);
        EXPECT_EQ(KGetInputGainAdc(KADC_TYPE_MXX_U2, 0, 1, &now), KADC_OK);
        EXPECT_EQ(now, taken);
        // Channels run from 0 to 3, so 4 is the first one out of range.
        EXPECT_EQ(KSetInputGainAdc(KADC_TYPE_MXX_U2, 0, 4, 10, &taken), KADC_ERR_ARGUMENT); // 4 channels
        // A negative rate is refused in each of the modes tried, Exact included.
        EXPECT_EQ(KSetFreqADC(KADC_TYPE_MXX_U2, 0, -1, &taken), KADC_ERR_ARGUMENT);
        KClose(KADC_TYPE_MXX_U2, 0);
    }
}

TEST_F(KadcSim, CalibrationAttenuationAndReadings) {
    DeviceSpec d = makeDevice(KADC_TYPE_M50, 0, "M50", 1);
    d.softAtten = 1;
    // The default differs from the 1.5 and -0.25 set below, so reading 2.0 later proves that the
    // defaults were really loaded.
    d.adcCalibrationDefault[2] = {2.0, 0.5};
    d.ut = {1.f, 2.f, 3.f, 4.f, 25.f};
    d.info[KADC_INFO_GPS_BYTE] = 0x80;
    addDevice(d);
    ASSERT_EQ(KOpen(KADC_TYPE_M50, 0), KADC_OK);
    EXPECT_EQ(KSetCalibrDataADC(KADC_TYPE_M50, 0, 2, 1.5, -0.25), KADC_OK);
    double f = 0, o = 0;
    EXPECT_EQ(KGetCalibrDataADC(KADC_TYPE_M50, 0, 2, &f, &o), KADC_OK);
    EXPECT_EQ(f, 1.5);
    EXPECT_EQ(o, -0.25);
    EXPECT_EQ(KSaveCalibrData(KADC_TYPE_M50, 0), KADC_OK);
    // The defaults are loaded after a save, and the values read next are the defaults and not the
    // saved ones.
    EXPECT_EQ(KSetDefaultCalibrData(KADC_TYPE_M50, 0), KADC_OK);
    EXPECT_EQ(KGetCalibrDataADC(KADC_TYPE_M50, 0, 2, &f, &o), KADC_OK);
    EXPECT_EQ(f, 2.0);
    EXPECT_EQ(KGetCalibrDataDAC(KADC_TYPE_M50, 0, 2, &f, &o), KADC_ERR_ARGUMENT); // two DAC channels
    double a = 0;
    EXPECT_EQ(KSetAttenDAC(KADC_TYPE_M50, 0, 1, 0.25, &a), KADC_OK);
    // The variable is read again from the device, so 0.25 is what the channel holds and not just
    // the echo of the set call.
    EXPECT_EQ(KGetAttenDAC(KADC_TYPE_M50, 0, 1, &a), KADC_OK);
    EXPECT_EQ(a, 0.25);
    float u[5] = {};
    EXPECT_EQ(KReadUT(KADC_TYPE_M50, 0, &u[0], &u[1], &u[2], &u[3], &u[4]), KADC_OK);
    EXPECT_EQ(u[4], 25.f);
    // The four extra bytes stand guard behind the record. The call is given no size, so the caller
    // must supply KADC_INFO_SIZE bytes.
    std::uint8_t info[KADC_INFO_SIZE + 4];
    std::memset(info, 0xEE, sizeof info);
    EXPECT_EQ(KGetInfo(KADC_TYPE_M50, 0, info), KADC_OK);
    EXPECT_EQ(info[KADC_INFO_GPS_BYTE], 0x80);
    EXPECT_EQ(info[KADC_INFO_SIZE], 0xEE); // exactly the record's size
    EXPECT_EQ(KSetRegistratorMode(KADC_TYPE_M50, 0), KADC_OK);
    KClose(KADC_TYPE_M50, 0);
    // The counters belong to the device in the table, so they can still be read after the close.
    EXPECT_EQ(device(KADC_TYPE_M50, 0)->calibrationSaves, 1);
    EXPECT_EQ(device(KADC_TYPE_M50, 0)->registratorModeCount, 1);
}

TEST_F(KadcSim, TheD10AnswersItsCommands) {
    addDevice(makeDevice(KADC_TYPE_D10, 0, "D10", 5));
    // Adding a D10 gives it a D10Responder. The pointer is borrowed from the simulator, and the
    // test uses it to set what the device answers and to look at what a write stored.
    auto* d10 = dynamic_cast<D10Responder*>(responder(KADC_TYPE_D10, 0));
    ASSERT_NE(d10, nullptr);
    d10->value = 12.5f;
    ASSERT_EQ(KOpen(KADC_TYPE_D10, 0), KADC_OK);
    std::int32_t size = KADC_PACKET_SIZE;
    Packet p = request(D10Responder::kReadSettings);
    // Nothing has been sent yet, so there is nothing to collect. Sending queues the reply and
    // receiving takes it, so the order is send first, then receive.
    EXPECT_EQ(KReceiveCommand(KADC_TYPE_D10, 0, p.bytes.data(), &size), KADC_ERR_NO_REPLY);
    EXPECT_EQ(KSendCommand(KADC_TYPE_D10, 0, p.bytes.data(), &size), KADC_OK);
    EXPECT_EQ(pendingReplies(KADC_TYPE_D10, 0), 1u);
    Packet r;
    EXPECT_EQ(KReceiveCommand(KADC_TYPE_D10, 0, r.bytes.data(), &size), KADC_OK);
    EXPECT_EQ(r.code(), D10Responder::kReadSettings);
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(std::memcmp(r.data(), d10->settings.data(), D10Responder::kBlockSize), 0);

    // A write stores the block as sent; the value request answers the float.
    Packet w = request(D10Responder::kWriteSettings);
    // The settings block begins 8 bytes into the packet, so field 58 of the block lies at byte 66.
    // The responder's own field(58) leaves out those 8 bytes.
    w.setI16(8 + 58, 2);
    EXPECT_EQ(KSendCommand(KADC_TYPE_D10, 0, w.bytes.data(), &size), KADC_OK);
    EXPECT_EQ(d10->field(58), 2);
    EXPECT_EQ(d10->writes, 1);
    // The write queues a reply as well. It is taken here so that the next receive gets the answer
    // to the value request.
    EXPECT_EQ(KReceiveCommand(KADC_TYPE_D10, 0, r.bytes.data(), &size), KADC_OK);
    Packet v = request(D10Responder::kReadValue);
    EXPECT_EQ(KSendCommand(KADC_TYPE_D10, 0, v.bytes.data(), &size), KADC_OK);
    EXPECT_EQ(KReceiveCommand(KADC_TYPE_D10, 0, r.bytes.data(), &size), KADC_OK);
    float got = 0;
    std::memcpy(&got, r.data(), 4);
    EXPECT_EQ(got, 12.5f);

    // The size must be 512; a device without a responder takes no command.
    size = 100;
    EXPECT_EQ(KSendCommand(KADC_TYPE_D10, 0, p.bytes.data(), &size), KADC_ERR_ARGUMENT);
    KClose(KADC_TYPE_D10, 0);
    addDevice(makeDevice(KADC_TYPE_D21, 0, "D21", 1));
    KOpen(KADC_TYPE_D21, 0);
    size = KADC_PACKET_SIZE;
    EXPECT_EQ(KSendCommand(KADC_TYPE_D21, 0, p.bytes.data(), &size), KADC_ERR_NOT_SUPPORTED);
    char byte = 'R';
    std::int32_t count = 1;
    EXPECT_EQ(KWriteUART(KADC_TYPE_D21, 0, &byte, &count), KADC_OK);
    EXPECT_EQ(count, 0); // nobody on the line
    KClose(KADC_TYPE_D21, 0);
    // Set to 1 again so that the 0 found after the failed read must have come from the call.
    count = 1;
    EXPECT_EQ(KReadFromUART(KADC_TYPE_D21, 0, &byte, &count), KADC_ERR_NOT_OPEN);
    EXPECT_EQ(count, 0); // a failed call moved nothing
}

TEST_F(KadcSim, ExclusiveChannelIsHeldOnce) {
    // The only device in the table has number 3, so the number is a key and not a position in the
    // list.
    addDevice(makeDevice(KADC_TYPE_M60, 3, "M60", 1));
    KOpen(KADC_TYPE_M60, 3);
    EXPECT_EQ(KExclusive1Open(KADC_TYPE_M60, 3), KADC_OK);
    EXPECT_EQ(KExclusive1Open(KADC_TYPE_M60, 3), KADC_ERR_BUSY);
    EXPECT_EQ(exclusiveBalance(), 1);
    EXPECT_EQ(KExclusive1Close(KADC_TYPE_M60, 3), KADC_OK);
    // The extra close is refused and the balance stays at 0 instead of falling to -1.
    EXPECT_EQ(KExclusive1Close(KADC_TYPE_M60, 3), KADC_ERR_NOT_OPEN);
    EXPECT_EQ(exclusiveBalance(), 0);
    KClose(KADC_TYPE_M60, 3);
}

TEST_F(KadcSim, InjectedFaultsSkipThenFailAGivenNumberOfCalls) {
    addDevice(makeDevice(KADC_TYPE_D22, 0, "D22", 9));
    // One call passes and the next two fail, after which the fault is used up. The four calls
    // below therefore give OK, fault, fault, OK.
    injectFault({"KGetSerialNumberDSP", KADC_TYPE_D22, 0, KADC_ERR_FAULT, /*skip*/ 1, /*times*/ 2});
    injectFault({"KOpen", KADC_TYPE_D22, 1, KADC_ERR_FAULT, 0, -1}); // another device: never matches here
    KOpen(KADC_TYPE_D22, 0);
    std::int32_t results[4];
    for (std::int32_t& r : results) {
        std::int32_t v = 0;
        r = KGetSerialNumberDSP(KADC_TYPE_D22, 0, &v);
    }
    EXPECT_EQ(results[0], KADC_OK);
    EXPECT_EQ(results[1], KADC_ERR_FAULT);
    EXPECT_EQ(results[2], KADC_ERR_FAULT);
    EXPECT_EQ(results[3], KADC_OK);
    // A close that fails still balances its open.
    injectFault({"KClose", -1, -1, KADC_ERR_FAULT, 0, 1});
    EXPECT_EQ(KClose(KADC_TYPE_D22, 0), KADC_ERR_FAULT);
    EXPECT_EQ(totalOpenBalance(), 0);
    EXPECT_EQ(unmatchedCloses(), 0);
}

TEST_F(KadcSim, AnUnpluggedDeviceAnswersNothingButItsClose) {
    addDevice(makeDevice(KADC_TYPE_D23, 0, "D23", 4));
    // The budget is set before the open, so KOpen uses the first call and the serial number the
    // second. The device drops out on the third call: isPlugged is still true just before it, and
    // asking isPlugged uses up nothing.
    unplug(KADC_TYPE_D23, 0, 2); // two more calls work
    ASSERT_EQ(KOpen(KADC_TYPE_D23, 0), KADC_OK);
    std::int32_t v = 0;
    EXPECT_EQ(KGetSerialNumberDSP(KADC_TYPE_D23, 0, &v), KADC_OK);
    EXPECT_TRUE(isPlugged(KADC_TYPE_D23, 0));
    v = -3;
    EXPECT_EQ(KGetSerialNumberDSP(KADC_TYPE_D23, 0, &v), KADC_ERR_UNPLUGGED);
    EXPECT_EQ(v, -3);
    EXPECT_FALSE(isPlugged(KADC_TYPE_D23, 0));
    // The close reports the unplugged device but still counts against its open, so the balance
    // returns to 0. The refused open that follows must not count, or the total at the end would be
    // 1.
    EXPECT_EQ(KClose(KADC_TYPE_D23, 0), KADC_ERR_UNPLUGGED);
    EXPECT_EQ(totalOpenBalance(), 0);
    EXPECT_EQ(KOpen(KADC_TYPE_D23, 0), KADC_ERR_UNPLUGGED);
    replug(KADC_TYPE_D23, 0);
    EXPECT_EQ(KOpen(KADC_TYPE_D23, 0), KADC_OK);
    KClose(KADC_TYPE_D23, 0);
    EXPECT_EQ(totalOpenBalance(), 0);
}

TEST_F(KadcSim, UpdatesKeepTheDeviceIdentityAndResponder) {
    addDevice(makeDevice(KADC_TYPE_D10, 2, "D10", 5));
    // Kept to compare the address after the update: a responder built anew would lose whatever
    // state a test had put into it.
    Responder* before = responder(KADC_TYPE_D10, 2);
    EXPECT_TRUE(updateDevice(KADC_TYPE_D10, 2, [](DeviceSpec& d) {
        d.serial = 77;
        d.number = 9; // ignored: the key stays
    }));
    EXPECT_EQ(device(KADC_TYPE_D10, 2)->serial, 77);
    EXPECT_EQ(device(KADC_TYPE_D10, 2)->number, 2);
    EXPECT_EQ(responder(KADC_TYPE_D10, 2), before);
    // No D10 has number 3, so the update reports false and the empty callback has nothing to work
    // on.
    EXPECT_FALSE(updateDevice(KADC_TYPE_D10, 3, {}));
    EXPECT_TRUE(removeDevice(KADC_TYPE_D10, 2));
    EXPECT_EQ(responder(KADC_TYPE_D10, 2), nullptr);
    EXPECT_FALSE(libraryPath().empty());
}
