// Records from the station's partners through its readers: sensor events,
// faults and configurations, raw (checked within the bytes there are) or made
// valid around the fuzzer's payload. Whatever arrives, the detector keeps only
// 144-byte events, picks at most one event per sensor, and the station event
// is a valid record with a magnitude of -1 or within 0..9; the station's
// core sends only valid records.
#include "fuzz_support.h"

#include <StationClassifiers.h>
#include <StationCore.h>
#include <StationEventDetector.h>
#include <KuvTools.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace kuv::algorithm::dsp::seismo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kChunk = 1 + sizeof(Ssm_str_EventParam);
    static constexpr std::uint32_t kTypes[] = {kuv::seismo::SSM_STR_EVENT_PARAM, kuv::seismo::SSM_STR_FAULT_PARAM,
                                               kTypeCfgEventDetectorStation, kTypeCfgAlgrStationAccel,
                                               kTypeCfgStation};
    CEventDetector detector;
    CFalseEventStationAccel accel;
    CStationParameters station;
    CStationCore core;
    std::size_t outputs = 0;
    core.SetSink([&](const KuvHeader* r, bool, int) {
        if (ktIsStructureValid(r) != KT_OK) kuv::fuzz::fail("the station sent an invalid record");
        ++outputs;
    });
    // The debug lines on: they are built from the records' fields too.
    core.m_block.bNeedOutputDebug.SetValue(1u);
    core.ApplyConfiguration();
    core.SetDebugSink([](const std::string& line) {
        if (line.empty()) kuv::fuzz::fail("an empty debug line");
    });
    std::set<std::uint32_t> sensors;
    double last = 0;
    for (std::size_t at = 0; at + kChunk <= size && at < 64 * kChunk; at += kChunk) {
        const std::uint8_t mode = data[at];
        alignas(8) std::uint8_t buf[sizeof(Ssm_cfg_Station)] = {};
        auto* h = reinterpret_cast<KuvHeader*>(buf);
        if (mode & 1) {
            // A valid record of one of the types, sized as its type or as the byte says.
            const std::uint32_t type = kTypes[(mode >> 1) % std::size(kTypes)];
            const std::uint32_t sz = (mode & 0x80) ? 48u + 8u * ((mode >> 4) & 7u) : 0u;
            std::uint32_t want = type == kTypeCfgStation ? 160u : type == kuv::seismo::SSM_STR_FAULT_PARAM ? 56u
                                 : type == kTypeCfgEventDetectorStation ? 136u : type == kTypeCfgAlgrStationAccel ? 56u
                                 : 144u;
            if (sz) want = sz;
            std::memcpy(buf + 40, data + at + 1 + 40, std::min<std::size_t>(want - 48, kChunk - 41));
            ktOpenStructure(h, type, want);
            ktSetStructureTimeLocal(h, 46000.0 + double(data[at + 1 + 24]) / 86400.0);
            ktCloseStructure(h);
        } else {
            std::memcpy(buf, data + at + 1, kChunk - 1);
            if (ktIsStructureValidN(buf, kChunk - 1) != KT_OK) continue;
        }
        if (h->type == kuv::seismo::SSM_STR_EVENT_PARAM && h->size >= 48) {
            const std::uint32_t id = reinterpret_cast<const Ssm_str_EventParam*>(buf)->objectID % 300u;
            if (detector.AddEvent(h) == KT_OK) {
                detector.SetSensorState(id, 1);
                sensors.insert(id);
                ktGetStructureTimeLocal(h, &last);
            }
        }
        detector.SetConfig(h, 46000.0);
        accel.SetConfig(h, 46000.0);
        station.LoadValues(h);
        core.Receive(h);
    }
    // Detector events only ever come from 144-byte records (objectID may exceed the map).
    std::vector<Ssm_str_EventParam> picked;
    if (detector.Calculation(last, picked)) {
        std::set<std::uint32_t> seen;
        for (const auto& e : picked)
            if (!seen.insert(e.objectID).second) kuv::fuzz::fail("two picked events of one sensor");
        accel.Classify(picked);
        Ssm_cfg_Station cfg{};
        if (station.WriteStructure(&cfg.header, sizeof cfg) != KT_OK) kuv::fuzz::fail("the station block does not write");
        Ssm_str_EventStation out{};
        const int rc = ComputeStationEvent(cfg, picked, last, out);
        if (rc == KT_OK) {
            if (ktIsStructureValid(&out.header) != KT_OK) kuv::fuzz::fail("the station event is no valid record");
            if (!(out.magnitude == -1.0f || (out.magnitude >= 0 && out.magnitude <= 9)))
                kuv::fuzz::fail("the magnitude left -1 and 0..9");
        }
    }
    // The configurations, stamped with whatever latest time the records gave.
    core.SendConfigurations();
    (void)outputs;
    return 0;
}
