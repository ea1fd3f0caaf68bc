// The data server's channel configuration: flux.json from bytes, through the
// file reader; every channel's source gives finite-time answers for the
// decades the configuration asks for.
#include "fuzz_support.h"

#include <Flux.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    QDir().mkpath(QFileInfo(kuv::flux::FluxConfig::defaultFilePath()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kuv::flux::FluxConfig;
    const QString path = FluxConfig::defaultFilePath();
    if (!kuv::fuzz::writeFile(path, data, size)) kuv::fuzz::fail("cannot write the input", path);
    QString error;
    const FluxConfig c = FluxConfig::load(path, &error);
    if (c.bufferLength < 16 || c.bufferLength > (1 << 26) || c.decades < 1 || c.decades > 8 || c.dacOutputs < 0 ||
        c.dacOutputs > 1024)
        kuv::fuzz::fail("a setting out of its range was taken");
    float out[8];
    for (const kuv::flux::FluxChannelConfig& ch : c.channels) {
        if (!(ch.frequency > 0)) kuv::fuzz::fail("a channel without a usable frequency was taken", ch.name);
        if (!ch.source) continue;
        // The first decades sample by sample; deeper ones average 10^d samples each.
        for (int d = 0; d < std::min(c.decades, 3); ++d) {
            ch.source->fill(d, 0, 8, ch.frequency, out);
            ch.source->fill(d, 1'000'000'007, 8, ch.frequency, out);
        }
        (void)ch.source->value(123456789, ch.frequency);
    }
    for (const kuv::flux::FluxDigitalPort& p : c.digitalPorts)
        if (p.pins < 0 || p.pins > 32) kuv::fuzz::fail("a digital port with a bad pin count was taken");
    return 0;
}
