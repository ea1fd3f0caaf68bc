// Signal archives from bytes: the parameter file read from them, its moments and
// stretches, and the same bytes read as samples, keep within what is there.
#include "fuzz_support.h"

#include <SignalArchive.h>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::archive;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Parameters p = parseParameters(bytes);
    if (p.lineCount < 0) kuv::fuzz::fail("a negative line count");
    // Fourteen lines is the threshold: 13 must come back incomplete, 14 complete.
    if (p.complete != (p.lineCount >= 14)) kuv::fuzz::fail("complete does not follow the line count");
    // An incomplete file must leave the rate, dc and date text unset, so a caller never gets half
    // a parameter set.
    if (!p.complete && (p.hasRate() || p.dc != 0 || !p.dateText.isEmpty()))
        kuv::fuzz::fail("a short file set parameters");
    if (p.sampleSize() != 2 && p.sampleSize() != 4) kuv::fuzz::fail("sample size");

    // The same bytes as the channel's samples.
    const QString ana = kuv::fuzz::file(QStringLiteral("sig0001.ana"));
    if (!kuv::fuzz::writeFile(ana, data, size)) kuv::fuzz::fail("cannot write the sample file");
    SampleFile file;
    QString why;
    if (!file.open(ana, &why)) kuv::fuzz::fail("the sample file does not open", why);
    const std::int64_t samples = file.sampleCount(p);
    // The division drops a trailing partial sample: 7 bytes at 2 bytes each count as 3 samples.
    if (samples != std::int64_t(size) / p.sampleSize()) kuv::fuzz::fail("sample count");
    // The buffer holds the whole request below, 8 more than exist, so a reader that returns too
    // much shows up in its count before it overruns the buffer.
    std::vector<float> out(std::size_t(samples) + 8);
    const std::int64_t first = size ? data[0] % 8 : 0;
    const std::int64_t got = file.read(p, first, samples + 8, out.data());
    // A start past the end must read nothing: with 3 samples and first 5, 3 - 5 is clamped to 0.
    if (got != std::max<std::int64_t>(samples - first, 0)) kuv::fuzz::fail("read more or less than there is");

    const std::optional<std::int64_t> t0 = archiveMoment(p.dateText, p.startText);
    if (!t0) return 0;
    // Sixteenths give intervals from 0 to 15.9375, so zero and fractional ones are tried too.
    const double interval = size > 1 ? data[1] / 16.0 : 1.0;
    const std::int64_t offset = size > 2 ? data[2] % 64 : 0;
    const std::optional<Stretch> s = locateStretch(p, std::int64_t(size), *t0, *t0 + offset, interval, &why);
    if (!s) {
        if (why.isEmpty()) kuv::fuzz::fail("no stretch without a reason");
        return 0;
    }
    if (s->first < 0 || s->count < 1 || s->count > kMaxStretch || s->first > samples)
        kuv::fuzz::fail("a stretch outside the archive");
    return 0;
}
