// The leak-detection configuration file and the records the top level takes
// by pointer.
//
// The first byte picks the reader: even the configuration file (the rest, as
// lds.xml); odd a record (the rest, into an aligned buffer of the largest
// record size). A loaded configuration holds no more stations and no longer
// channel names than the components take, and only finite numbers; a refused
// one leaves the configuration as it was. A record is only taken with its own
// size and type.
#include "fuzz_support.h"

#include <LdsConfig.h>
#include <LdsStructures.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Goes by a hand-kept list, so a floating-point field added to a station is checked only once it
// is named here too. Integer fields have no such state and are range-checked by the caller
// instead.
bool finite(const kuv::lds::LdsParamSS& s) {
    const float v[] = {s.mileage, s.hdr.waveletAlfa, s.hdr.waveletMinBand, s.hdr.waveletCalibration,
                       s.hdr.spectrumAlfa, s.hdr.spectrumMinBand, s.hdr.octaveMinFreq, s.hdr.octaveAlfa,
                       s.hdr.octaveMinBand, s.prs.cutoff, s.prs.deltaPressure, s.prs.calibration};
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// Floats and doubles go through separate arrays, each tested in its own type, and the stations go
// through the overload above. One NaN or infinity anywhere in the lists is enough for false.
bool finite(const kuv::lds::LdsConfigData& d) {
    const kuv::lds::LdsConstLine& k = d.line.constLine;
    const float c[] = {k.soundSpeed, k.soundSpeedUncertainty, k.maxPressure, k.maxTrans, k.densityOil,
                       k.innerDiameter, k.minDeltaFreqPump, k.pressureStart, k.pressureStop};
    for (float x : c)
        if (!std::isfinite(x)) return false;
    const kuv::lds::LdsParamTopLevel& t = d.line.topLevel;
    const double tv[] = {t.lifeTime, t.maxPause, t.minDuration, t.timerResultFast, t.timerResultSlow,
                         t.timeSrmcBefore, t.timeSrmcAfter};
    for (double x : tv)
        if (!std::isfinite(x)) return false;
    for (const auto& s : d.line.stations)
        if (!finite(s)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::lds;
    if (size < 1) return 0;
    // The selector byte is not part of the file: an input of 0x02 followed by "<a/>" writes just
    // "<a/>" to lds.xml.
    if ((data[0] & 1) == 0) {
        const QString path = kuv::fuzz::file(QStringLiteral("lds.xml"));
        if (!kuv::fuzz::writeFile(path, data + 1, size - 1)) return 0;
        LdsConfig c;
        // Has to be copied before Load, as it is what a refused file is compared with further
        // down.
        const LdsConfigData before = c.data;
        const bool loaded = c.Load(path);
        if (loaded != c.loaded()) kuv::fuzz::fail("Load and loaded() disagree");
        if (c.data.line.stations.size() > kMaxStations) kuv::fuzz::fail("more stations than the components hold");
        for (const auto& s : c.data.line.stations) {
            if (s.channelName.size() > kMaxChannelName) kuv::fuzz::fail("a channel name too long", s.channelName);
            // The value is an index into kWaveletNames, so the list's size is already one too far;
            // the last name sits at size minus one.
            if (s.hdr.wavelet < 0 || s.hdr.wavelet >= int(kWaveletNames.size())) kuv::fuzz::fail("a wavelet index off the list");
            // Orders may be 0 and may equal kMaxTransformOrder, while the octave base below starts
            // at 1.
            if (s.hdr.waveletLevel < 0 || s.hdr.waveletLevel > kMaxTransformOrder ||
                s.hdr.spectrumOrder < 0 || s.hdr.spectrumOrder > kMaxTransformOrder)
                kuv::fuzz::fail("a transform order out of range");
            if (s.hdr.octaveBase < 1 || s.hdr.octaveBase > kMaxOctaveBase) kuv::fuzz::fail("an octave base out of range");
        }
        if (!finite(c.data)) kuv::fuzz::fail("a number that is not finite");
        // A refusal is recognised only by the word "refused" in the last message. If the loader's
        // wording changes, this turns false and the comparison below no longer runs, without any
        // failure to show it. The test for an empty list must come first, since back() needs an
        // element.
        const bool refused = !c.messages().isEmpty() && c.messages().back().contains(QStringLiteral("refused"));
        if (refused && !(c.data == before)) kuv::fuzz::fail("a refused file changed the configuration");
        if (loaded && !c.messages().isEmpty()) kuv::fuzz::fail("a loaded file with a complaint", c.messages().join('\n'));
        QString name;
        // The file's first byte doubles as the station number, so a file starting with '<' asks
        // for station 60. Numbers count from 1: with three stations a name may come back for 1 to
        // 3, but not for 0 or 4. The check goes one way only; no name for an existing station is
        // not a failure.
        const std::uint32_t n = size > 1 ? data[1] : 0;
        if (c.GetChannelName(n, true, &name) && (n < 1 || n > c.data.line.stations.size()))
            kuv::fuzz::fail("a channel name of a station that is not there");
        return 0;
    }
    // Zeroed so that a short input leaves a defined tail: after a 5-byte input the record holds 4
    // input bytes and zeros. Aligned to 8 because it is viewed as a KuvHeader below.
    alignas(8) unsigned char record[LdsHdrEvent::kSize] = {};
    std::memcpy(record, data + 1, std::min(size - 1, sizeof record));
    const LdsRecordKind k = ldsRecordKind(record);
    std::uint32_t words[2];
    std::memcpy(words, record, sizeof words);
    // Kinds other than the two event records and None share the size of LdsSensorValue. The 0 for
    // None is never compared, because both checks below skip that kind.
    const std::uint32_t expected = k == LdsRecordKind::SensorEvent   ? LdsSensorEvent::kSize
                                   : k == LdsRecordKind::HdrEvent    ? LdsHdrEvent::kSize
                                   : k == LdsRecordKind::None        ? 0
                                                                     : LdsSensorValue::kSize;
    if (k != LdsRecordKind::None && words[0] != expected) kuv::fuzz::fail("a record taken with another size");
    // Tests a range between two type constants, not that the type belongs to the kind found.
    if (k != LdsRecordKind::None && (words[1] < kTypeSensorEvent || words[1] > kTypeSensorStartMode))
        kuv::fuzz::fail("a record taken with another type");
    // The size word comes from the input, so a record claiming more bytes than the buffer has is
    // not passed on as a structure.
    if (words[0] <= sizeof record) {
        const auto* h = reinterpret_cast<const KuvHeader*>(record);
        if (words[0] >= KT_MIN_STRUCTURE_SIZE) {
            if (const auto* r = ldsStructureAs<Lds_res_Detector_Pressure>(h); r && r->header.type != kTypeResDetectorPressure)
                kuv::fuzz::fail("a result structure of another type");
            ldsStructureAs<Lds_res_Detector_Event>(h);
        }
    }
    return 0;
}
