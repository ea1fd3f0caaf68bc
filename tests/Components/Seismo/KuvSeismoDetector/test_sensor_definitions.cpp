// The detector module's structure definitions: every resource builds, carries
// its structure's type with the definition bit and lays the structure out to
// the size the code uses.
#include "SensorDefinitions.h"

#include <KuvStructure.h>
#include <SensorStructures.h>

#include <gtest/gtest.h>

#include <cstring>

namespace kuv::seismo {
namespace {

// Rows are checked in one loop, so each check streams the resource number to show which row
// failed.
TEST(SensorDefinitions, EachResourceMatchesItsStructure) {
    struct Case {
        int resource;
        std::uint32_t type, size;
    };
    const Case cases[] = {
        {1001, SSM_CFG_DETECTOR_SENS, sizeof(Ssm_cfg_Detector_Sens)},
        {1002, SSM_CFG_DETECTOR_STA, sizeof(Ssm_cfg_Detector_STA)},
        {1003, SSM_STR_EVENT_PARAM, sizeof(Ssm_str_EventParam)},
        {1004, SSM_STR_FAULT_PARAM, sizeof(Ssm_str_FaultParam)},
        {1005, SSM_STR_PEAK_ACCEL, sizeof(Ssm_str_PeakAccel)},
        {1006, SSM_CFG_ALGR_POLAR, sizeof(Ssm_cfg_Algr_Polar)},
        {1007, SSM_CFG_ALGR_CORRELATION, sizeof(Ssm_cfg_Algr_Correlation)},
        {1008, SSM_CFG_ALGR_BROADBANDNOISE, sizeof(Ssm_cfg_Algr_BroadBandNoise)},
        {1009, SSM_CFG_ALGR_AMPLRATIO, sizeof(Ssm_cfg_Algr_AmplRatio)},
        {1010, SSM_CFG_ALGR_UNIPOLARCLICK, sizeof(Ssm_cfg_Algr_UnipolarClick)},
        {1011, SSM_CFG_ALGR_WAVELET, sizeof(Ssm_cfg_Algr_Wavelet)},
        {1012, SSM_RES_DETECTOR_STA, sizeof(Ssm_res_Detector_STA)},
        {1013, SSM_RES_ALGR_CUSTOM, sizeof(Ssm_res_Algr_Custom)},
        {1014, SSM_CFG_DETECTOR_CALC, sizeof(Ssm_cfg_Detector_Calc)},
    };
    // Equal counts make a resource added without a row here fail; being fatal, a mismatch ends the
    // test before the loop.
    ASSERT_EQ(SensorDefinitionResources().size(), std::size(cases));
    for (const Case& c : cases) {
        const auto& bytes = SensorDefinitionBytes(c.resource);
        // Fatal because the copy below reads a whole header: an unknown number gives an empty
        // buffer, which must not get that far.
        ASSERT_GE(bytes.size(), KT_MIN_STRUCTURE_SIZE) << c.resource;
        KuvHeader h{};
        // Copied rather than cast, since a byte buffer need not be aligned for KuvHeader.
        std::memcpy(&h, bytes.data(), sizeof h);
        EXPECT_EQ(h.type, c.type | KT_DEFINITION_BIT) << c.resource;
        // This is the length of the definition record itself; the next check concerns the
        // structure it describes, so the two sizes normally differ.
        EXPECT_EQ(h.size, bytes.size()) << c.resource;
        EXPECT_EQ(SensorDefinitionLayoutSize(c.resource), c.size) << c.resource;
    }
    // 1015 is one past the last row: an unknown number yields empty bytes, and for the text a null
    // pointer.
    EXPECT_TRUE(SensorDefinitionBytes(1015).empty());
    EXPECT_EQ(SensorDefinitionText(999), nullptr);
}

} // namespace
} // namespace kuv::seismo
