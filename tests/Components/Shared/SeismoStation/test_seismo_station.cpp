// The station's records and blocks, its peak-ratio classifiers and their vote,
// the event detector (threshold, picking against numpy, the bounded search,
// refused records), the station event against the hand formulas, and the
// per-second collector with its lifetime pruning.
#include <StationClassifiers.h>
#include <StationCore.h>
#include <StationDefinitions.h>
#include <StationEventDetector.h>
#include <StructureSchema.h>

#include "station_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

using namespace kuv::algorithm::dsp::seismo;

namespace {

constexpr double kDay0 = 46000.5;   // a local date (days)
// Near 46000 days a double resolves about 0.6 microseconds, so times that come back are compared
// with a tolerance and not for equality.
double at(double seconds) { return kDay0 + seconds / 86400.0; }

// Builds a complete event record. Closing comes last because it seals the contents: a field
// changed afterwards no longer matches the CRC, and the record must be closed again before
// AddEvent or Receive will take it.
Ssm_str_EventParam makeEvent(std::uint32_t sensor, double seconds, float accelA = 0.1f, double dTps = -1.0) {
    Ssm_str_EventParam e{};
    ktOpenStructure(&e.header, kuv::seismo::SSM_STR_EVENT_PARAM, sizeof e);
    e.objectID = sensor;
    e.typeEvent = 1;
    e.peakAccelA = accelA;
    e.dTps = dTps;
    ktSetStructureTimeLocal(&e.header, at(seconds));
    ktCloseStructure(&e.header);
    return e;
}

// Takes the defaults from the parameter block itself, so the formula tests run with the same
// values a new station has.
Ssm_cfg_Station defaultStation() {
    CStationParameters block;
    Ssm_cfg_Station s{};
    EXPECT_EQ(block.WriteStructure(&s.header, sizeof s), KT_OK);
    return s;
}

int addEvent(CEventDetector& d, const Ssm_str_EventParam& e) { return d.AddEvent(&e.header); }

// The inverse of at(): seconds since kDay0, read from the record's header.
double eventTime(const Ssm_str_EventParam& e) {
    double t = 0;
    ktGetStructureTimeLocal(&e.header, &t);
    return (t - kDay0) * 86400.0;
}

} // namespace

TEST(StationStructures, BlocksWriteTheirDefaultsAndRefuseOtherTypes) {
    const Ssm_cfg_Station s = defaultStation();
    EXPECT_EQ(ktIsStructureValid(&s.header), KT_OK);
    EXPECT_EQ(s.header.type, kTypeCfgStation);
    EXPECT_EQ(s.objectID, 1u);
    EXPECT_STREQ(s.shortName, "Station 1");
    EXPECT_DOUBLE_EQ(s.latitude, 55.59);
    EXPECT_FLOAT_EQ(s.ratio_PS, 1.74f);
    EXPECT_FLOAT_EQ(s.timeLiveSecStructure, 10.0f);

    CEventDetectorStationParameters det;
    Ssm_cfg_EventDetector_Station d{};
    ASSERT_EQ(det.WriteStructure(&d.header, sizeof d), KT_OK);
    EXPECT_FLOAT_EQ(d.thresholdPercent, 49.0f);
    EXPECT_DOUBLE_EQ(d.timeLiveEvent, 600.0);
    EXPECT_DOUBLE_EQ(d.durationTimeWindow, 10.0);
    // A valid structure of another type is not loaded.
    d.thresholdPercent = 80.0f;
    // Closing again renews the CRC after the edit, so the refusal below is due to the type and not
    // to a damaged record.
    ktCloseStructure(&d.header);
    CStationParameters station;
    EXPECT_EQ(station.LoadValues(&d.header), ALG_E_STRUCTURE_TYPE);
    // The same bytes load into the block of their own type, which shows that the record itself was
    // in order.
    EXPECT_EQ(det.LoadValues(&d.header), KT_OK);
    EXPECT_FLOAT_EQ(det.thresholdPercent.GetValue(), 80.0f);

    // 31 characters fit the 32-byte name, 32 are refused and the old name stays.
    station.shortName.SetValue(std::string(31, 'a'));
    EXPECT_THROW(station.shortName.SetValue(std::string(32, 'b')), std::invalid_argument);
    EXPECT_EQ(station.shortName.GetValue(), std::string(31, 'a'));
}

TEST(StationClassifiers, PeakRatiosAndThresholds) {
    CFalseEventStationAccel accel;
    CFalseEventStationVelocity velocity;
    CFalseEventStationMotion motion;
    EXPECT_STREQ(accel.Result().name, "Accel");
    EXPECT_STREQ(velocity.Result().name, "Velocity");
    EXPECT_STREQ(motion.Result().name, "Motion");

    // The peaks, then the expected ratio of largest to smallest, the rejection flag and the return
    // code of Classify.
    struct Case { std::vector<float> peaks; float value; unsigned result; int rc; };
    const Case cases[] = {
        {{0.3f}, 0.0f, 0, -1},               // a single sensor is never rejected
        {{0.02f, 0.5f}, 25.0f, 1, 0},        // 25x spread
        {{0.0f, 3.0f}, 0.0f, 0, 0},          // a zero peak is left out
        {{-1.0f, 2.0f, 4.0f}, 2.0f, 0, 0},
        {{1.0f, 10.0f, 5.0f}, 10.0f, 1, 0},  // equal to the threshold rejects
    };
    // One classifier object runs through the cases in order, so each call must replace the
    // previous result. The third case would otherwise still show 25 and 1 from the second. In the
    // fourth, the negative peak is left out and 4 / 2 = 2 remains.
    for (const Case& c : cases) {
        std::vector<Ssm_str_EventParam> ev;
        for (float p : c.peaks) ev.push_back(makeEvent(1, 0, p));
        EXPECT_EQ(accel.Classify(ev), c.rc);
        EXPECT_FLOAT_EQ(accel.Result().value, c.value);
        EXPECT_EQ(accel.Result().result, c.result);
        // The result record is sealed even when Classify returns -1 for a single sensor.
        EXPECT_EQ(ktIsStructureValid(&accel.Result().header), KT_OK);
    }
    // Each classifier reads its own field.
    std::vector<Ssm_str_EventParam> ev{makeEvent(1, 0), makeEvent(2, 0)};
    ev[0].peakMotionA = 1.0f;
    ev[1].peakMotionA = 50.0f;
    motion.Classify(ev);
    // The velocity peaks are still 0 in both events, so no ratio can be formed, although the
    // motion peaks differ by 50.
    velocity.Classify(ev);
    EXPECT_EQ(motion.Result().result, 1u);
    EXPECT_EQ(velocity.Result().value, 0.0f);

    // The threshold parameter clamps; SetConfig takes only its own type.
    accel.m_block.thresholdRatio.SetValue(150.0f);
    EXPECT_FLOAT_EQ(accel.Threshold(), 100.0f);
    accel.m_block.thresholdRatio.SetValue(1.0f);
    EXPECT_FLOAT_EQ(accel.Threshold(), 2.0f);
    // UpdateConfig brings the parameter into the result and into the configuration structure that
    // is handed to the other classifiers below.
    ASSERT_EQ(accel.UpdateConfig(at(0)), KT_OK);
    EXPECT_FLOAT_EQ(accel.Result().valueThreshold, 2.0f);
    EXPECT_NE(velocity.SetConfig(accel.ConfigStructure(), at(0)), KT_OK);
    // After the refusal velocity still has its own threshold of 10.
    EXPECT_FLOAT_EQ(velocity.Threshold(), 10.0f);
    CFalseEventStationAccel other;
    EXPECT_EQ(other.SetConfig(accel.ConfigStructure(), at(0)), KT_OK);
    EXPECT_FLOAT_EQ(other.Threshold(), 2.0f);
}

TEST(StationClassifiers, Vote) {
    CFalseEventStationAccel a;
    CFalseEventStationVelocity v;
    CFalseEventStationMotion m;
    std::vector<CCustomFalseEventStation*> list{&a, &v, &m};
    // The accel ratio is 0.2 / 0.1 = 2 here and 0.5 / 0.02 = 25 in the next list, against a
    // threshold of 10. The velocity and motion peaks are 0 in both, so a rejection by accel alone
    // decides the vote.
    std::vector<Ssm_str_EventParam> alike{makeEvent(1, 0, 0.1f), makeEvent(2, 0, 0.2f)};
    std::vector<Ssm_str_EventParam> apart{makeEvent(1, 0, 0.02f), makeEvent(2, 0, 0.5f)};
    EXPECT_TRUE(VoteStationClassifiers(list, alike).bEvent);
    EXPECT_FALSE(VoteStationClassifiers(list, apart).bEvent);
    // An empty list clears the results and passes.
    a.Result().value = 7;
    EXPECT_TRUE(VoteStationClassifiers(list, {}).bEvent);
    EXPECT_EQ(a.Result().value, 0.0f);
    // Every classifier off: no test exists, no station event.
    a.m_bEnabled = v.m_bEnabled = m.m_bEnabled = false;
    EXPECT_FALSE(VoteStationClassifiers(list, alike).bEvent);
}

TEST(StationEventDetector, PercentOfActiveSensors) {
    // Two of three active sensors have an event, which is 66.67 percent: above 49 and below 70.
    for (float threshold : {49.0f, 70.0f}) {
        CEventDetector d;
        d.m_block.thresholdPercent.SetValue(threshold);
        ASSERT_EQ(d.UpdateConfig(at(0)), KT_OK);
        for (std::uint32_t s : {1u, 2u, 3u}) d.SetSensorState(s, 1);
        ASSERT_EQ(addEvent(d, makeEvent(1, 0)), KT_OK);
        ASSERT_EQ(addEvent(d, makeEvent(2, 1)), KT_OK);
        // If sensor 9 were counted, the share would be 3 of 3 and the threshold of 70 would be
        // passed too.
        ASSERT_EQ(addEvent(d, makeEvent(9, 1)), KT_OK);   // not a sensor of the map
        std::vector<Ssm_str_EventParam> out;
        // The share is reported in the result either way, but events are handed out only on a
        // detection.
        const bool detected = d.Calculation(at(1), out);
        EXPECT_NEAR(d.Result().value, 66.6667f, 1e-3f);
        EXPECT_EQ(detected, threshold == 49.0f);
        EXPECT_EQ(d.Result().result, detected ? 1u : 0u);
        EXPECT_EQ(out.size(), detected ? 2u : 0u);
        EXPECT_EQ(ktIsStructureValid(&d.Result().header), KT_OK);
    }
    // A faulty sensor does not count as active; an event outside the window is not seen.
    CEventDetector d;
    d.UpdateConfig(at(0));
    d.SetSensorState(1, 1);
    // With sensor 2 out of the count, the one event of sensor 1 is 100 percent of the active
    // sensors.
    d.SetSensorState(2, -1);
    EXPECT_EQ(d.ActiveSensorCount(), 1u);
    addEvent(d, makeEvent(1, 0));
    std::vector<Ssm_str_EventParam> out;
    // The default window of 10 s is centred on the given time and so reaches 5 s to each side. The
    // event at 0 s is just outside for 5.01 and just inside for 5.0.
    EXPECT_FALSE(d.Calculation(at(5.01), out));
    EXPECT_TRUE(d.Calculation(at(5.0), out));   // the window's end is included
}

TEST(StationEventDetector, PickingAgainstNumpy) {
    // The Part's case: A at t-2 s and t, B at t-0.5 s gives (t, t-0.5 s).
    {
        CEventDetector d;
        d.UpdateConfig(at(0));
        d.SetSensorState(1, 1);
        d.SetSensorState(2, 1);
        // The combination with the smallest spread is picked: 98 with 99.5 is 1.5 s apart, 100
        // with 99.5 only 0.5 s.
        addEvent(d, makeEvent(1, 98));
        addEvent(d, makeEvent(2, 99.5));
        addEvent(d, makeEvent(1, 100));
        std::vector<Ssm_str_EventParam> out;
        ASSERT_TRUE(d.Calculation(at(100), out));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_NEAR(eventTime(out[0]), 100.0, 1e-3);
        EXPECT_NEAR(eventTime(out[1]), 99.5, 1e-3);
    }
    // One sensor: its last event in the window.
    {
        CEventDetector d;
        d.UpdateConfig(at(0));
        d.SetSensorState(4, 1);
        addEvent(d, makeEvent(4, 10));
        addEvent(d, makeEvent(4, 12));
        std::vector<Ssm_str_EventParam> out;
        // Around 11 s both 10 and 12 lie in the window and equally far from its centre; the later
        // one is taken.
        ASSERT_TRUE(d.Calculation(at(11), out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(eventTime(out[0]), 12.0, 1e-3);
    }
    // The times in these cases are offsets from 100 s, and best gives for each sensor the index of
    // the expected event among its times.
    for (const auto& c : station_vectors::kPickCases) {
        CEventDetector d;
        d.UpdateConfig(at(0));
        for (int s = 0; s < c.sensors; ++s) d.SetSensorState(std::uint32_t(s + 1), 1);
        for (int s = 0; s < c.sensors; ++s)
            for (int k = 0; k < c.counts[s]; ++k) addEvent(d, makeEvent(std::uint32_t(s + 1), 100 + c.times[s][k]));
        std::vector<Ssm_str_EventParam> out;
        ASSERT_TRUE(d.Calculation(at(100), out));
        // Each sensor contributes exactly one event, and the output is ordered by sensor number.
        ASSERT_EQ(int(out.size()), c.sensors);
        for (int s = 0; s < c.sensors; ++s) {
            EXPECT_EQ(out[s].objectID, std::uint32_t(s + 1));
            EXPECT_NEAR(eventTime(out[s]), 100 + c.times[s][c.best[s]], 1e-3);
        }
    }
}

TEST(StationEventDetector, BoundedSearchOnManySensors) {
    // 271 sensors with 40 events each: only the latest 16 per sensor take part and
    // the search descends instead of trying 16^271 combinations. Each sensor has
    // one event near 100 s among scattered ones; the descent finds that cluster.
    CEventDetector d;
    // 60 s gives a window from 70 to 130 s. The scattered times lie from 75 up to 125 s, so none
    // of them is left out for being outside.
    d.m_block.durationTimeWindow.SetValue(60.0);
    d.UpdateConfig(at(0));
    for (std::uint32_t s = 1; s <= 271; ++s) d.SetSensorState(s, 1);
    for (int k = 0; k < 40; ++k)
        for (std::uint32_t s = 1; s <= 271; ++s) {
            // The event for k = 30 lies between 100.001 and 100.271 s, depending on the sensor. At
            // most nine more are added after it for the same sensor, so in order of arrival it is
            // among the latest 16.
            const double t = k == 30 ? 100.0 + 0.001 * s : 75.0 + std::fmod(7.3 * k + 1.7 * s, 50.0);
            // Scattered times within 3 s of the centre are dropped, which leaves a single cluster
            // that the search can settle on.
            if (std::fabs(t - 100.0) < 3.0 && k != 30) continue;
            addEvent(d, makeEvent(s, t));
        }
    std::vector<Ssm_str_EventParam> out;
    ASSERT_TRUE(d.Calculation(at(100), out));
    ASSERT_EQ(out.size(), 271u);
    // The tolerance of 0.5 s covers the spread of the cluster, 0.271 s, and excludes the scattered
    // events, which are at least 3 s away.
    for (const auto& e : out) EXPECT_NEAR(eventTime(e), 100.0, 0.5);
}

TEST(StationEventDetector, RefusedRecordsAndLifetime) {
    CEventDetector d;
    d.UpdateConfig(at(0));
    Ssm_str_EventParam e = makeEvent(1, 0);
    // The change is made on a copy; e stays intact and is added further down.
    Ssm_str_EventParam bad = e;
    bad.peakAccelA = 5;   // CRC no longer matches
    EXPECT_EQ(d.AddEvent(&bad.header), KT_E_CRC);
    Ssm_str_FaultParam f{};
    ktOpenStructure(&f.header, kuv::seismo::SSM_STR_FAULT_PARAM, sizeof f);
    ktCloseStructure(&f.header);
    EXPECT_EQ(d.AddEvent(&f.header), STATION_E_TYPE);
    // This record is properly closed, so its CRC matches and only its size can give it away.
    // Without the size check, fields beyond the 56 bytes would be read as event data.
    Ssm_str_FaultParam shortEvent{};   // the event's type in a 56-byte record
    ktOpenStructure(&shortEvent.header, kuv::seismo::SSM_STR_EVENT_PARAM, sizeof shortEvent);
    ktCloseStructure(&shortEvent.header);
    EXPECT_EQ(d.AddEvent(&shortEvent.header), STATION_E_TYPE);
    EXPECT_EQ(d.AddEvent(nullptr), KT_E_ARGUMENT);
    EXPECT_EQ(d.EventCount(), 0u);

    // Events older than the newest minus the lifetime (600 s) leave when a new one comes.
    EXPECT_EQ(d.AddEvent(&e.header), KT_OK);
    // The limit is now 600 - 600 = 0, and an event exactly at the limit stays, so both remain.
    addEvent(d, makeEvent(1, 600));
    EXPECT_EQ(d.EventCount(), 2u);
    // The limit moves to 0.5 and the event at 0 leaves as the new one enters: again two.
    addEvent(d, makeEvent(1, 600.5));
    EXPECT_EQ(d.EventCount(), 2u);
}

TEST(StationEvent, FieldsAgainstHandFormulas) {
    Ssm_cfg_Station cfg = defaultStation();
    // distance 111.135 km, peakMotionA 0.001 mm, T 1 s, A 2, B 2.3, C 0: M = 2.3.
    const double dTps = 111.135 * (1.74 - 1.0) / 6.8;
    std::vector<Ssm_str_EventParam> ev{makeEvent(1, 10, 0.02f, dTps), makeEvent(2, 12, 0.05f, dTps)};
    // These fields are set after the record was closed. ComputeStationEvent still returns KT_OK,
    // unlike AddEvent, which refuses a record whose CRC no longer matches.
    ev[0].peakMotionA = 0.001f;
    ev[0].mainPeriodZ = 1.0f;
    ev[1].mainPeriodZ = 1.0f;
    ev[1].peakAccelX = -3.0f;
    Ssm_str_EventStation out{};
    ASSERT_EQ(ComputeStationEvent(cfg, ev, 0, out), KT_OK);
    EXPECT_EQ(ktIsStructureValid(&out.header), KT_OK);
    EXPECT_EQ(out.header.type, kTypeEventStation);
    EXPECT_NEAR(out.distance, 111.135f, 1e-3f);
    // 2 * log10(111.135 / 111.135) is 0 and log10(0.001 * 1000 / 1) is 0, so just the constant 2.3
    // remains.
    EXPECT_NEAR(out.magnitude, 2.3f, 1e-4f);
    EXPECT_FLOAT_EQ(out.peakAccelA, 0.05f);
    EXPECT_EQ(out.peakAccelX, 0.0f);   // the maximum starts from 0
    EXPECT_EQ(out.typeEvent, 2u);      // 0.05 >= 0.03: strong
    EXPECT_EQ(out.intensity, 3.0f);
    EXPECT_STREQ(out.shortName, "Station 1");
    EXPECT_FLOAT_EQ(out.velocityP, 6.8f);
    double t = 0;
    ktGetStructureTimeLocal(&out.header, &t);
    // The station event takes the mean of the event times: 10 and 12 give 11.
    EXPECT_NEAR((t - kDay0) * 86400.0, 11.0, 1e-3);

    // dTps -1 everywhere: no distance, no magnitude; type and intensity still set.
    ev = {makeEvent(1, 10, 0.02f), makeEvent(2, 10, 0.01f)};
    // A period and a motion peak are present, so the magnitude is missing only because there is no
    // distance.
    ev[0].mainPeriodZ = 1;
    ev[0].peakMotionA = 1;
    ComputeStationEvent(cfg, ev, 0, out);
    EXPECT_EQ(out.distance, -1.0f);
    EXPECT_EQ(out.magnitude, -1.0f);
    EXPECT_EQ(out.typeEvent, 1u);
    EXPECT_EQ(out.intensity, 1.0f);
    // dTps 0: distance 0, magnitude -1.
    ev[0].dTps = 0;
    ktCloseStructure(&ev[0].header);
    ComputeStationEvent(cfg, ev, 0, out);
    EXPECT_EQ(out.distance, 0.0f);
    EXPECT_EQ(out.magnitude, -1.0f);
    // No Z period: the mean Y period (the magnitude uses it); limited to 0..9.
    ev = {makeEvent(1, 10, 0.02f, 2.0), makeEvent(2, 10, 0.02f, 2.0)};
    // The periods 0.5 and 1.5 have a mean of 1.0, which stands in for the missing Z period in the
    // formula.
    ev[0].mainPeriodY = 0.5f;
    ev[1].mainPeriodY = 1.5f;
    ev[0].peakMotionA = 0.002f;
    ComputeStationEvent(cfg, ev, 0, out);
    EXPECT_FLOAT_EQ(out.mainPeriodY, 1.0f);
    EXPECT_EQ(out.mainPeriodZ, 0.0f);
    // The distance is about 18.38 km, so m is about -1.56 + 0.30 + 2.3 = 1.04.
    const double dist = 2.0 * 6.8 / 0.74;
    const double m = 2 * std::log10(dist / 111.135) + std::log10(0.002 * 1000 / 1.0) + 2.3;
    EXPECT_NEAR(out.magnitude, std::max(m, 0.0), 1e-4);
    // The formula would now give about 9.74, which the upper limit cuts to 9.
    ev[0].peakMotionA = 1e6f;
    ComputeStationEvent(cfg, ev, 0, out);
    EXPECT_EQ(out.magnitude, 9.0f);

    // Work modes: 1 emits, 2 and 3 emit nothing.
    for (std::uint32_t mode : {1u, 2u, 3u}) {
        // The events are unchanged between the passes, so the return code depends on the mode
        // alone.
        cfg.work_mode = mode;
        EXPECT_EQ(ComputeStationEvent(cfg, ev, 0, out), mode == 1 ? KT_OK : 1) << mode;
    }
}

TEST(StationHelpers, Msk64PointsAndRounding) {
    struct Case { double a; std::uint32_t p; };
    // A limit belongs to the lower grade: 0.02 still gives 1 and 0.15 still gives 4, while the
    // values just above give 2 and 5. Nothing goes beyond 12, and a NaN counts as 0.
    for (const Case& c : {Case{0.0, 0}, Case{0.0099, 0}, Case{0.01, 1}, Case{0.02, 1}, Case{0.0201, 2},
                          Case{0.15, 4}, Case{0.1501, 5}, Case{19.2, 11}, Case{19.21, 12}, Case{25, 12},
                          Case{std::nan(""), 0}})
        EXPECT_EQ(AccelToMsk64Points(c.a), c.p) << c.a;
    float v = 1.23456f;
    EXPECT_TRUE(RoundToDigits(v, 3));
    EXPECT_FLOAT_EQ(v, 1.235f);
    v = 1.23456f;
    // With 0 digits the function reports that it did nothing and leaves the value as it was.
    EXPECT_FALSE(RoundToDigits(v, 0));
    EXPECT_FLOAT_EQ(v, 1.23456f);
}

TEST(StationSecondCollector, HeadsAndLifetime) {
    // The records carry no time of their own; Push gets the time as a separate argument.
    auto rec = [](float accel) {
        Ssm_str_PeakAccel r{};
        r.peakAccelA = accel;
        r.peakAccelX = -1.0f;
        r.peakVelocityA = 0.123456f;
        return r;
    };
    CSecondCollector c;
    c.SetQueueCount(2);
    // With two queues the valid indexes are 0 and 1.
    EXPECT_FALSE(c.Push(2, rec(1), at(0), 10));
    // A at t and t+1, B at t+1: the second has time t, takes both heads, removes A's.
    c.Push(0, rec(0.2f), at(0), 10);
    c.Push(0, rec(0.1f), at(1), 10);
    Ssm_str_PeakAccel out{};
    double t = 0;
    // Queue 1 is still empty, and a second needs a head in each queue.
    EXPECT_FALSE(c.TakeSecond(out, 7, t));
    c.Push(1, rec(0.5f), at(1), 10);
    ASSERT_TRUE(c.TakeSecond(out, 7, t));
    // The second gets the earliest time among the heads, that of A.
    EXPECT_NEAR((t - kDay0) * 86400, 0.0, 1e-4);
    EXPECT_EQ(ktIsStructureValid(&out.header), KT_OK);
    EXPECT_EQ(out.objectID, 7u);
    EXPECT_FLOAT_EQ(out.peakAccelA, 0.5f);
    EXPECT_EQ(out.peakAccelX, 0.0f);
    // The output is rounded to four digits: 0.123456 becomes 0.1235.
    EXPECT_FLOAT_EQ(out.peakVelocityA, 0.1235f);
    // The intensity comes from the larger acceleration, 0.5.
    EXPECT_EQ(out.intensity, 6u);
    // A's record for t+1 is left. B's head was used for its peak but is later than the second, so
    // it stays for the next one.
    EXPECT_EQ(c.QueueSize(0), 1u);
    EXPECT_EQ(c.QueueSize(1), 1u);

    // One sensor silent: the other's queue spans at most the lifetime (10 s).
    CSecondCollector q;
    q.SetQueueCount(2);
    // After the last push the newest time is 999, so 989 to 999 remain, which are 11 records.
    for (int s = 0; s < 1000; ++s) q.Push(0, rec(0.1f), at(s), 10);
    EXPECT_EQ(q.QueueSize(0), 11u);
    // 0 and more than 271 queues leave the queues as they were.
    q.SetQueueCount(0);
    q.SetQueueCount(272);
    EXPECT_EQ(q.QueueCount(), 2u);
    EXPECT_EQ(q.QueueSize(0), 11u);
    // A valid new count rebuilds the queues, and what was waiting in them is lost.
    q.SetQueueCount(3);
    EXPECT_EQ(q.QueueSize(0), 0u);
}

TEST(StationDefinitions, LayoutsAgreeWithTheRecords) {
    // What a definition must yield: type, total size, some field offsets and the number of fields.
    // The records are exchanged as raw bytes, so a definition that disagrees with the structure
    // would make a reader take values from the wrong place.
    struct Def {
        int resource;
        std::uint32_t type, size;
        std::vector<std::pair<std::string, std::uint32_t>> some;   // name and offset
        std::size_t fields;
    };
    const Def defs[] = {
        {1001, kTypeCfgStation, 160, {{"shortName", 44}, {"latitude", 80}, {"work_mode", 112}, {"timeLiveSecStructure", 148}}, 16},
        {1002, kTypeCfgEventDetectorStation, 136, {{"timeLiveEvent", 48}, {"nameTopObject", 64}}, 5},
        {1003, kTypeCfgAlgrStationAccel, 56, {{"thresholdRatio", 40}}, 1},
        {1004, kTypeCfgAlgrStationVelocity, 56, {{"thresholdRatio", 40}}, 1},
        {1005, kTypeCfgAlgrStationMotion, 56, {{"thresholdRatio", 40}}, 1},
        {1008, kTypeEventStation, 224,
         {{"typeEvent", 104}, {"peakAccelX", 128}, {"signalSrcSNR", 188}, {"mileage", 192}, {"magn_C", 208}}, 31},
    };
    for (const auto& d : defs) {
        SCOPED_TRACE(d.resource);
        const auto& bytes = StationDefinitionBytes(d.resource);
        ASSERT_FALSE(bytes.empty());
        kuv::schema::SchemaStruct s;
        kuv::schema::SchemaReader reader;
        ASSERT_TRUE(reader.Read(&s, bytes)) << reader.ErrorText();
        // The offsets and the total size are read only after this call has worked them out.
        s.ComputeLayout();
        EXPECT_EQ(s.StructId(), d.type);
        EXPECT_EQ(s.totalSize, d.size);
        std::map<std::string, std::uint32_t> got;
        for (const auto& f : s.fields)
            if (f.IsField()) got[std::string(f.name.begin(), f.name.end())] = f.offset;
        // The count must be checked before the loop below, because got[name] inserts an entry for
        // a missing name. Such an entry is 0, which matches none of the offsets listed, so a
        // missing field still fails.
        EXPECT_EQ(got.size(), d.fields);
        for (const auto& [name, off] : d.some) EXPECT_EQ(got[name], off) << name;
    }
    EXPECT_TRUE(StationDefinitionBytes(1006).empty());
    EXPECT_EQ(StationDefinitionText(1010), nullptr);
}

namespace {
// One record as it left the core, with its bytes copied so that it can be examined after the sink
// call has ended.
struct Sent {
    std::uint32_t type;
    int pin;
    bool logger;
    std::vector<std::uint8_t> bytes;
    // Copies no more than the smaller of the two sizes; if the record is shorter than T, the rest
    // stays zero.
    template <class T> T as() const {
        T t{};
        std::memcpy(static_cast<void*>(&t), bytes.data(), std::min(bytes.size(), sizeof t));
        return t;
    }
};

// The sink captures this, so a Harness must not be copied or moved once it is built.
struct Harness {
    CStationCore core;
    std::vector<Sent> sent;
    Harness() {
        core.SetSink([this](const KuvHeader* h, bool logger, int pin) {
            // Checked on each record, so every test with a Harness also verifies that the core
            // sends only sealed records.
            EXPECT_EQ(ktIsStructureValid(h), KT_OK);
            const auto* b = reinterpret_cast<const std::uint8_t*>(h);
            sent.push_back({h->type, pin, logger, std::vector<std::uint8_t>(b, b + h->size)});
        });
        core.Reset();
    }
    // Returns copies and removes nothing from sent, so the counts in the tests include the records
    // of all earlier steps.
    std::vector<Sent> take(std::uint32_t type) {
        std::vector<Sent> r;
        for (const auto& s : sent)
            if (s.type == type) r.push_back(s);
        return r;
    }
};

Ssm_str_PeakAccel second(std::uint32_t sensor, double seconds, float accel) {
    Ssm_str_PeakAccel r{};
    ktOpenStructure(&r.header, kuv::seismo::SSM_STR_PEAK_ACCEL, sizeof r);
    r.objectID = sensor;
    r.peakAccelA = accel;
    ktSetStructureTimeLocal(&r.header, at(seconds));
    ktCloseStructure(&r.header);
    return r;
}

Ssm_str_FaultParam fault(std::uint32_t sensor, double seconds, std::uint32_t type) {
    Ssm_str_FaultParam f{};
    ktOpenStructure(&f.header, kuv::seismo::SSM_STR_FAULT_PARAM, sizeof f);
    f.objectID = sensor;
    f.typeFault = type;
    ktSetStructureTimeLocal(&f.header, at(seconds));
    ktCloseStructure(&f.header);
    return f;
}
} // namespace

TEST(StationCore, SensorStatesAndStationFault) {
    Harness h;
    const auto f1 = fault(3, 0, 0);
    // A fault record of type 0 reports a working sensor, so it makes sensor 3 active. The station
    // then sends a record of the same kind under its own number, 1.
    h.core.Receive(&f1.header);
    auto faults = h.take(kuv::seismo::SSM_STR_FAULT_PARAM);
    ASSERT_EQ(faults.size(), 1u);   // 0 -> 1 sensor
    EXPECT_EQ(faults[0].pin, CStationCore::PIN_SECOND);
    EXPECT_EQ(faults[0].as<Ssm_str_FaultParam>().typeFault, 0u);
    EXPECT_EQ(faults[0].as<Ssm_str_FaultParam>().objectID, 1u);
    const auto s4 = second(4, 1, 0.1f);
    // A peak record is enough to make its sensor active; no fault record has to come first.
    h.core.Receive(&s4.header);
    EXPECT_EQ(h.core.ActiveSensors(), 2u);
    EXPECT_EQ(h.take(kuv::seismo::SSM_STR_FAULT_PARAM).size(), 1u);   // 1 -> 2: nothing
    // Type 1 takes a sensor out. Losing sensor 3 leaves one active and sends nothing; only the
    // loss of sensor 4 adds the second station record.
    const auto f3 = fault(3, 2, 1), f4 = fault(4, 2, 1);
    h.core.Receive(&f3.header);
    h.core.Receive(&f4.header);
    faults = h.take(kuv::seismo::SSM_STR_FAULT_PARAM);
    ASSERT_EQ(faults.size(), 2u);   // all lost
    EXPECT_EQ(faults[1].as<Ssm_str_FaultParam>().typeFault, 1u);
    // A typeEvent 0 changes the state and reaches no detector.
    auto e = makeEvent(3, 3);
    // The type is changed after makeEvent closed the record, so it must be closed again or Receive
    // would refuse it.
    e.typeEvent = 0;
    ktCloseStructure(&e.header);
    h.core.Receive(&e.header);
    EXPECT_EQ(h.core.ActiveSensors(), 1u);
    EXPECT_EQ(h.core.m_detector.EventCount(), 0u);
    // Invalid records change nothing.
    e.objectID = 9;
    EXPECT_FALSE(h.core.Receive(&e.header));
    EXPECT_FALSE(h.core.Receive(nullptr));
}

TEST(StationCore, SecondFromTwoSensors) {
    Harness h;
    const auto a0 = second(1, 0, 0.2f), b1 = second(2, 1, 0.5f), a1 = second(1, 1, 0.1f);
    // The order matters: a0 goes out alone while sensor 1 is the only one. After b1 there are two
    // queues and one is empty, so the core waits until a1 arrives for the same time.
    h.core.Receive(&a0.header);   // one sensor: its second at once
    h.core.Receive(&b1.header);   // second sensor: queues cleared
    h.core.Receive(&a1.header);
    const auto seconds = h.take(kuv::seismo::SSM_STR_PEAK_ACCEL);
    ASSERT_EQ(seconds.size(), 2u);
    const auto s = seconds[1].as<Ssm_str_PeakAccel>();
    // The larger of 0.1 and 0.5, so this second was really built from both sensors.
    EXPECT_FLOAT_EQ(s.peakAccelA, 0.5f);
    EXPECT_EQ(seconds[1].pin, CStationCore::PIN_SECOND);
    EXPECT_FALSE(seconds[1].logger);
    EXPECT_EQ(s.header.id.moduleId, CStationCore::kModuleId);
}

TEST(StationCore, StationEventFromTwoSensors) {
    for (std::uint32_t mode : {0u, 1u, 2u, 3u}) {
        Harness h;
        h.core.m_block.work_mode.SetValue(mode);
        // Reset runs again because the Harness already did it with the default mode.
        h.core.Reset();
        const auto a = second(1, 99, 0.1f), b = second(2, 99, 0.1f);
        // Both sensors must be active before the events arrive, since the detector's share is
        // counted against the active sensors.
        h.core.Receive(&a.header);
        h.core.Receive(&b.header);
        const auto e1 = makeEvent(1, 100, 0.1f, 2.0), e2 = makeEvent(2, 101, 0.2f, 2.0);
        h.core.Receive(&e1.header);
        h.core.Receive(&e2.header);
        const auto events = h.take(kTypeEventStation);
        SCOPED_TRACE(mode);
        if (mode >= 2) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_FALSE(events.empty());
        // The last record is the one to check: the first event alone is already 50 percent of two
        // sensors, above the threshold of 49, and can produce a station event before the pair
        // does.
        const auto ev = events.back().as<Ssm_str_EventStation>();
        EXPECT_EQ(events.back().pin, CStationCore::PIN_EVENT);
        EXPECT_EQ(ev.operationCode, mode);
        // 0.2 / 0.1 = 2 is far below the classifier's threshold of 10, so the pair passes and the
        // larger peak is reported.
        EXPECT_FLOAT_EQ(ev.peakAccelA, 0.2f);
        EXPECT_NEAR(ev.distance, 2.0 * 6.8 / 0.74, 1e-3);
    }
    // A 25x spread is rejected by the accel classifier: no station event.
    Harness h;
    const auto a = second(1, 99, 0.1f), b = second(2, 99, 0.1f);
    h.core.Receive(&a.header);
    h.core.Receive(&b.header);
    const auto e1 = makeEvent(1, 100, 0.02f), e2 = makeEvent(2, 100.5, 0.5f);
    h.core.Receive(&e1.header);
    h.core.Receive(&e2.header);
    // The first event alone (50 % of two sensors) passes; the pair is rejected.
    EXPECT_EQ(h.take(kTypeEventStation).size(), 1u);
    // The classifier keeps the result of its last run, which was the rejected pair.
    EXPECT_EQ(h.core.m_accel.Result().result, 1u);
}
