/*
 * Turns the blocks of three axes into one common second, derives acceleration, velocity and
 * displacement from it, and feeds the event detector. SetupChannelFilters builds the filter chain
 * for the sensor type, and DeriveQuantities runs the same chain, so their switches must stay in
 * step. FunctionFirst drives the rest for each block: it checks the block, queues it in the
 * synchroniser and, once each axis has one, filters, takes peaks and calls the detector. Filters,
 * queues, ratings and the start counter live in the job block and carry over from call to call.
 */
#include "SensorSignalStage.h"

#include <CDFlux.h>

#include <kuv/window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kuv::seismo {

// ---- synchroniser ----------------------------------------------------------

void CSynchroniser::Add(int list, ChannelPacket packet)
{
    if (list < 0 || list >= int(m_lists.size()))
        return;
    auto& l = m_lists[std::size_t(list)];
    l.push_back(std::move(packet));
    // Age is measured from the newest packet, which itself always stays. With m_age 5, adding time
    // 16 to a list that starts at 10 drops that front, since 6 exceeds 5.
    while (l.size() > 1 && l.back().time - l.front().time > m_age)
        l.pop_front();
}

bool CSynchroniser::Take(Second& out)
{
    for (const auto& l : m_lists)
        if (l.empty())
            return false;
    // Needs at least one list; the earliest front decides the time of the second.
    double t = m_lists[0].front().time;
    for (const auto& l : m_lists)
        t = std::min(t, l.front().time);
    out.time = t;
    out.quality = 0;
    out.samples.resize(m_lists.size());
    for (std::size_t k = 0; k < m_lists.size(); ++k) {
        auto& front = m_lists[k].front();
        // Quality bits are merged, so a fault on one axis marks the whole second.
        out.quality |= front.quality;
        out.samples[k] = front.samples;
        // Exact comparison works because t was copied from one of the fronts, so each successful
        // Take removes at least one packet. A front with a later time lends its samples and stays
        // queued.
        if (front.time == t)
            m_lists[k].pop_front();
    }
    return true;
}

void CSynchroniser::Clear()
{
    for (auto& l : m_lists)
        l.clear();
}

// ---- filters ---------------------------------------------------------------

void ChannelProcessing::ResetFilters()
{
    // The low pass is reinitialised only after the high pass has succeeded. Null filters are
    // skipped here and below because the sensor type decides which ones exist.
    auto band = [](CIirFiltrBandDouble* b) {
        if (!b || !b->IsReady())
            return;
        if (b->HighPass() && b->HighPass()->Reinit() && b->LowPass())
            b->LowPass()->Reinit();
    };
    band(inputBand.get());
    for (auto* f : {diff1.get(), diff2.get(), integ1.get(), integ2.get()})
        if (f)
            f->Reinit();
    band(band1.get());
    band(band2.get());
}

namespace {

bool setBand(std::unique_ptr<CIirFiltrBandDouble>& b, double* rate, const Ssm_cfg_Detector_Sens& cfg)
{
    if (!b)
        b = std::make_unique<CIirFiltrBandDouble>();
    if (!b->SetParameter(rate))
        return false;
    // A frequency that is zero, negative or NaN is passed on as 0.
    return b->SetBand(cfg.bandFreq_F1 > 0 ? cfg.bandFreq_F1 : 0.0, cfg.bandFreq_F2 > 0 ? cfg.bandFreq_F2 : 0.0);
}

bool setSimple(std::unique_ptr<CIirFiltrSimpleDouble>& f, double* rate, std::uint32_t type)
{
    if (!f)
        f = std::make_unique<CIirFiltrSimpleDouble>();
    f->SetParameter(rate);
    return f->SetType(type, 0.0);
}

} // namespace

bool SetupChannelFilters(SensorJobBlock& job, const QString units[3])
{
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        auto& ch = job.channels[std::size_t(k)];
        // The call stands to the left of ok, so every filter is still set up after an earlier one
        // has failed, and the failure is kept for the return value.
        ok = setBand(ch.inputBand, &job.rate, job.cfg) && ok;
        switch (job.cfg.sensorType) {
        case 0:
            // The input is acceleration here, velocity in case 1 and displacement otherwise. A
            // unit containing a lower-case g selects integrator type 5 instead of 6.
            ok = setSimple(ch.integ1, &job.rate, units[k].contains(QLatin1Char('g')) ? 5 : 6) && ok;
            ok = setSimple(ch.integ2, &job.rate, 4) && ok;
            ok = setBand(ch.band1, &job.rate, job.cfg) && ok;
            ok = setBand(ch.band2, &job.rate, job.cfg) && ok;
            // Filters this sensor type doesn't use are dropped, so nothing from an earlier setup
            // with another type remains.
            ch.diff1.reset();
            ch.diff2.reset();
            break;
        case 1:
            ok = setSimple(ch.diff1, &job.rate, 2) && ok;
            ok = setSimple(ch.integ1, &job.rate, 6) && ok;
            ok = setBand(ch.band1, &job.rate, job.cfg) && ok;
            ch.diff2.reset();
            ch.integ2.reset();
            ch.band2.reset();
            break;
        default:
            ok = setSimple(ch.diff1, &job.rate, 2) && ok;
            ok = setSimple(ch.diff2, &job.rate, 2) && ok;
            ch.integ1.reset();
            ch.integ2.reset();
            ch.band1.reset();
            ch.band2.reset();
            break;
        }
    }
    return ok;
}

bool DeriveQuantities(ChannelProcessing& ch, std::uint32_t sensorType, const double* input, int n)
{
    if (!input || n < 1 || !ch.accel.Resize(std::uint64_t(n)) || !ch.velocity.Resize(std::uint64_t(n)) ||
        !ch.motion.Resize(std::uint64_t(n)))
        return false;
    // Data also passes unchanged when a filter exists but its Filter call returns false, so the
    // output is filled in either case.
    auto run = [n](CIirFiltrSimpleDouble* f, const double* src, double* dst) {
        if (f && f->Filter(src, dst, n))
            return;
        std::copy(src, src + n, dst); // a filter that is not there passes the data
    };
    auto band = [n](CIirFiltrBandDouble* b, double* v) {
        if (b)
            b->Filter(v, n);
    };
    double* a = ch.accel.Data();
    double* v = ch.velocity.Data();
    double* d = ch.motion.Data();
    switch (sensorType) {
    case 0:
        std::copy(input, input + n, a);
        // Order matters: velocity is band-filtered before it is integrated again, so displacement
        // is built from the filtered velocity and then filtered itself.
        run(ch.integ1.get(), a, v);
        band(ch.band1.get(), v);
        run(ch.integ2.get(), v, d);
        band(ch.band2.get(), d);
        break;
    case 1:
        std::copy(input, input + n, v);
        // Both other quantities come straight from the velocity; only the integrated one gets a
        // band filter.
        run(ch.diff1.get(), v, a);
        run(ch.integ1.get(), v, d);
        band(ch.band1.get(), d);
        break;
    default:
        std::copy(input, input + n, d);
        run(ch.diff1.get(), d, v);
        run(ch.diff2.get(), v, a);
        break;
    }
    return true;
}

namespace {

// The format must take the sensor number first. A format with a single placeholder is fine, since
// printf ignores surplus arguments.
void trace(const SensorJobBlock& job, const char* fmt, int value = 0)
{
    if (!job.cfg.bNeedOutputDebug)
        return;
    char text[256];
    std::snprintf(text, sizeof text, fmt, job.sensorNumber, value);
    std::fputs(text, stderr);
}

} // namespace

// Returns 0 only when the detector has processed a full second, and defaultResult on every other
// path. For a reader that uses this as its job, 0 has bit 30 clear, so the owner is sent the
// second and reading waits for the data event.
int FunctionFirst(const ReadBlock& block, SensorJobBlock& job)
{
    ReadSlot* slot = block.slot;
    const int k = block.slotNumber;
    if (!slot || k < 0 || k > 2)
        return job.defaultResult;
    ChannelPacket packet;
    packet.time = slot->schedule.time;
    const unsigned n = std::min<unsigned>(slot->count, unsigned(slot->buffer.size()));
    bool good = false;
    // A result of 1 keeps its samples but carries a fault bit, and a negative one sends an empty
    // packet. Both are still queued, so the axis keeps its place in time and the second is
    // rejected later as a whole.
    if (slot->result == 1) {
        packet.quality = 0x10;
        packet.samples.assign(slot->buffer.begin(), slot->buffer.begin() + n);
    } else if (slot->result < 0) {
        packet.quality = 0x10;
    } else {
        packet.samples.assign(slot->buffer.begin(), slot->buffer.begin() + n);
        int fault = 0;
        good = RangeCheck(packet.samples.data(), packet.samples.size(), -job.cfg.maxValueXYZ, job.cfg.maxValueXYZ,
                          fault);
        packet.quality = fault;
    }
    SensorChannelRating* rating = job.channels[std::size_t(k)].rating;
    if (rating) {
        // It takes 11 bad blocks in a row to lose the good rating, and a single good block
        // restores it. While it is lost, the message below goes out for each block, with 15, 18 or
        // 21 for axes 0, 1 and 2.
        if (good) {
            rating->good = 1;
            rating->badCount = 0;
        } else {
            if (rating->badCount < 255)
                ++rating->badCount;
            if (rating->badCount > 10)
                rating->good = 0;
        }
        if (!rating->good && job.owner)
            PostMessage(job.owner, WM_KUV_SENSOR_FAULT, WPARAM(15 + 3 * k), 0);
    }
    job.synchroniser.Add(k, std::move(packet));
    CSynchroniser::Second second;
    if (!job.synchroniser.Take(second))
        return job.defaultResult;
    // Rejecting here, before any filter runs, keeps faulty samples out of the filters'
    // carried-over state.
    if (second.quality != 0) {
        trace(job, "Tremix sens %d: FunctionFirst: quality of SynchroResult = %d\n", second.quality);
        return job.defaultResult;
    }
    // One block length for the three axes (the shortest, so nothing past a block is read).
    std::size_t len = second.samples[0].size();
    for (const auto& s : second.samples)
        len = std::min(len, s.size());
    if (len == 0)
        return job.defaultResult;
    const int nn = int(len);
    bool memOk = true;
    // The lengths are set for each second, as Size() must match the block in use; the buffers
    // reallocate only when a block is longer than their capacity.
    for (auto& b : job.xyz)
        memOk = b.Resize(len) && memOk;
    for (auto& b : job.scratch)
        memOk = b.Resize(len) && memOk;
    memOk = job.amplitude.Resize(len) && memOk;
    if (!memOk) {
        trace(job, "Tremix sens %d: FunctionFirst: problems with memory allocation\n");
        return job.defaultResult;
    }
    std::vector<float> af[3];
    // Rows are axes; columns are acceleration, velocity and displacement, the order in which the
    // loop below stores the peaks.
    float* peaks[3][3] = {{&job.peak.peakAccelX, &job.peak.peakVelocityX, &job.peak.peakMotionX},
                          {&job.peak.peakAccelY, &job.peak.peakVelocityY, &job.peak.peakMotionY},
                          {&job.peak.peakAccelZ, &job.peak.peakVelocityZ, &job.peak.peakMotionZ}};
    for (int a = 0; a < 3; ++a) {
        double* x = job.xyz[a].Data();
        for (int i = 0; i < nn; ++i)
            x[i] = second.samples[std::size_t(a)][std::size_t(i)];
        auto& ch = job.channels[std::size_t(a)];
        // Filters in place, so all three quantities and the detector's input derive from the
        // band-limited signal.
        if (ch.inputBand && ch.inputBand->IsReady())
            ch.inputBand->Filter(x, nn);
        if (!DeriveQuantities(ch, job.cfg.sensorType, x, nn))
            return job.defaultResult;
        *peaks[a][0] = float(MaxAbsFinite(ch.accel.Data(), len));
        *peaks[a][1] = float(MaxAbsFinite(ch.velocity.Data(), len));
        *peaks[a][2] = float(MaxAbsFinite(ch.motion.Data(), len));
        // The detector takes floats, so each axis's acceleration is copied out of the double
        // buffer.
        af[a].assign(ch.accel.Data(), ch.accel.Data() + nn);
    }
    // Takes the peak of the vector length sample by sample, not of the axis peaks: 3 on X in one
    // sample and 4 on Y in another give 4, not 5. Each call overwrites job.amplitude, which ends
    // up holding the displacement lengths.
    auto vecPeak = [&](CDataBuffer<double> ChannelProcessing::*q) {
        VectorMagnitude((job.channels[0].*q).Data(), (job.channels[1].*q).Data(), (job.channels[2].*q).Data(), len,
                        job.amplitude.Data());
        return float(MaxAbsFinite(job.amplitude.Data(), len));
    };
    job.peak.peakAccelA = vecPeak(&ChannelProcessing::accel);
    job.peak.peakVelocityA = vecPeak(&ChannelProcessing::velocity);
    job.peak.peakMotionA = vecPeak(&ChannelProcessing::motion);
    job.peak.quality = 0;

    // Counting from 0, the first 11 valid seconds run through the filters and update the peaks but
    // never reach the detector. The counter then rests at 11.
    if (job.startModeCounter <= 10) {
        ++job.startModeCounter;
        if (job.startModeCounter == 11)
            trace(job, "Tremix sens %d: FunctionFirst: end of start mode\n");
        return job.defaultResult;
    }
    job.lastSecondTime = second.time;
    if (!job.detector)
        return job.defaultResult;
    // Read before Process, so the change to initialized is traced once, in the second where it
    // happens.
    const bool wasInitialized = job.detector->Initialized();
    const bool withPeaks = job.detector->Kind() != DETECTOR_STA_LTA;
    if (!job.detector->Process(af[0].data(), af[1].data(), af[2].data(), nn, withPeaks))
        return job.defaultResult;
    if (!wasInitialized && job.detector->Initialized())
        trace(job, "Tremix sens %d: FunctionFirst: initialized detector\n");
    job.peak.intensity = AccelToMsk64Points(job.peak.peakAccelA);
    if (job.flux) {
        const double start = job.flux->GetStartTime();
        // A start time of -101 or less leaves the headers unstamped. Otherwise 129600 seconds in
        // all, a day and a half, give the date 25570.5.
        if (start > -101.0) {
            // Seconds since 1970 (local) to a date: 25569 is 1970-01-01.
            const double date = 25569.0 + (start + second.time) / 86400.0;
            ktSetStructureTimeLocal(&job.peak.header, date);
            // The cast gives null for other detector types, which are then skipped.
            if (auto* sta = dynamic_cast<CDetector_STA_LTA*>(job.detector))
                ktSetStructureTimeLocal(&sta->Diagnostics().header, date);
        }
    }
    // The window gets its time only in a second where the detector reports it ready, so that time
    // is the second that completed it.
    if (job.detector->Initialized() && job.detector->WindowReady())
        job.detector->Window().time = second.time;
    return 0;
}

} // namespace kuv::seismo
