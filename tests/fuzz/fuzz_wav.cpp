// WAV files from bytes: a file read gives samples at a rate of the reader's
// range, within the length limit, and one written back from them reads as the
// same samples.
#include "fuzz_support.h"

#include <kuv/wavfile.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    kuv::WavSound s;
    QString why;
    if (!kuv::readWav(bytes, &s, &why)) {
        if (why.isEmpty()) kuv::fuzz::fail("refused without a reason");
        if (!s.samples.empty() || s.sampleRate != 0) kuv::fuzz::fail("refused but not emptied");
        return 0;
    }
    if (s.samples.empty()) kuv::fuzz::fail("read without samples");
    if (s.sampleRate < kuv::kWavMinRate || s.sampleRate > kuv::kWavMaxRate)
        kuv::fuzz::fail("a rate outside the range", QString::number(s.sampleRate));
    if (s.samples.size() > std::size_t(kuv::kMaxWavSeconds) * s.sampleRate) kuv::fuzz::fail("longer than the limit");
    if (s.channels != 1 && s.channels != 2) kuv::fuzz::fail("channels", QString::number(s.channels));
    kuv::WavSound again;
    if (!kuv::readWav(kuv::makeWav(s.samples, 1, s.sampleRate, 16), &again, &why))
        kuv::fuzz::fail("the samples written back do not read", why);
    if (again.samples != s.samples || again.sampleRate != s.sampleRate || again.truncated)
        kuv::fuzz::fail("the samples written back read otherwise");
    return 0;
}
