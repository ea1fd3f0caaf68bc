/*
 * Checks how raw memory is recognized as one of several typed records or structures before it is
 * used as such. Records are told apart by the size and type at their start. Structures also have a
 * footer and a CRC, so they must be opened, filled and closed before a typed access accepts them.
 * A separate check limits a requested sensor count and reports when it was changed.
 */
#include <LdsStructures.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kuv::lds {
namespace {

TEST(LdsRecords, KindFromSizeAndType) {
    LdsSensorEvent ev;
    initLdsRecord(&ev);
    LdsHdrEvent hdr;
    initLdsRecord(&hdr);
    LdsSensorFault fault;
    initLdsRecord(&fault);
    LdsSensorStationarity stat;
    initLdsRecord(&stat);
    LdsSensorStartMode start;
    initLdsRecord(&start);
    EXPECT_EQ(ldsRecordKind(&ev), LdsRecordKind::SensorEvent);
    EXPECT_EQ(ldsRecordKind(&hdr), LdsRecordKind::HdrEvent);
    EXPECT_EQ(ldsRecordKind(&fault), LdsRecordKind::Fault);
    EXPECT_EQ(ldsRecordKind(&stat), LdsRecordKind::Stationarity);
    EXPECT_EQ(ldsRecordKind(&start), LdsRecordKind::StartMode);
    EXPECT_EQ(ldsRecordKind(nullptr), LdsRecordKind::None);
    EXPECT_EQ(ldsRecordAs<LdsHdrEvent>(&hdr), &hdr);
    // A typed access gives the same address on a match and null otherwise, so callers must test
    // the pointer before using it.
    EXPECT_EQ(ldsRecordAs<LdsSensorEvent>(&hdr), nullptr) << "an Hdr record is no Prs record";

    // a wrong size with the right type, and the right size with another type
    struct Bad {
        std::uint32_t size, type;
    } bads[] = {{72, 0x10011}, {88, 0x10010}, {24, 0x10010}, {16, 0x10012}, {24, 0x10015}, {0, 0}, {24, 0x10092}};
    for (const Bad& b : bads) {
        // The size and type overwrite the first eight bytes and the rest stays zero. The buffer
        // has 88 bytes, as many as the largest size claimed in the table, and is aligned for
        // 8-byte fields.
        alignas(8) unsigned char bytes[88] = {};
        std::memcpy(bytes, &b, sizeof b);
        EXPECT_EQ(ldsRecordKind(bytes), LdsRecordKind::None) << b.size << " " << b.type;
    }
}

TEST(LdsStructuresTest, OpenCloseAndCheck) {
    Lds_res_Detector_Pressure r;
    ASSERT_EQ(openLdsStructure(&r), KT_OK);
    EXPECT_EQ(r.header.size, 88u);
    EXPECT_EQ(r.header.type, kTypeResDetectorPressure);
    r.objectID = 5;
    r.peakSignal = -3.5f;
    ASSERT_EQ(ktCloseStructure(&r.header), KT_OK);
    EXPECT_EQ(ldsStructureAs<Lds_res_Detector_Pressure>(&r.header), &r);
    EXPECT_EQ(ldsStructureAs<Lds_cfg_Pressure_Sensor>(&r.header), nullptr) << "same size, other type";
    EXPECT_EQ(ldsStructureAs<Lds_res_Detector_Pressure>(nullptr), nullptr);
    // Closing sealed the contents, so changing a field afterwards makes the structure unacceptable
    // until it is closed again. Fields have to be filled between open and close.
    r.peakSignal = 1.0f;
    EXPECT_EQ(ldsStructureAs<Lds_res_Detector_Pressure>(&r.header), nullptr) << "the CRC no longer agrees";

    Lds_res_Detector_Event e;
    ASSERT_EQ(openLdsStructure(&e), KT_OK);
    e.direction = 1;
    ASSERT_EQ(ktCloseStructure(&e.header), KT_OK);
    EXPECT_EQ(ldsStructureAs<Lds_res_Detector_Event>(&e.header), &e);
    Lds_cfg_Detector_Pressure d;
    ASSERT_EQ(openLdsStructure(&d), KT_OK);
    ASSERT_EQ(ktCloseStructure(&d.header), KT_OK);
    EXPECT_EQ(ldsStructureAs<Lds_cfg_Detector_Pressure>(&d.header), &d);
    EXPECT_EQ(d.footer.size, 80u);
}

// Zero becomes 1 without a message, but a negative request keeps the current count and reports it:
// -3 with 7 gives 7. Anything above 94 is cut to 94 with a message, so 95 and 100000 end alike.
TEST(LdsStructuresTest, SensorQuantityStaysWithinTheContacts) {
    struct Case {
        std::int32_t requested, current, result;
        bool message;
    } cases[] = {{1, 5, 1, false},    {94, 5, 94, false}, {0, 5, 1, false},  {95, 5, 94, true},
                 {200, 5, 94, true},  {201, 5, 94, true}, {100000, 5, 94, true}, {-3, 7, 7, true},
                 {50, 94, 50, false}};
    for (const Case& c : cases) {
        // The old text shows that an accepted request clears the message and does not merely leave
        // it alone.
        QString m = QStringLiteral("old");
        EXPECT_EQ(boundSensorQuantity(c.requested, c.current, &m), c.result) << c.requested;
        EXPECT_EQ(!m.isEmpty(), c.message) << c.requested;
    }
    // The message pointer is optional; with null the count is still limited.
    EXPECT_EQ(boundSensorQuantity(150, 1, nullptr), kMaxDetectorSensors);
}

}  // namespace
}  // namespace kuv::lds
