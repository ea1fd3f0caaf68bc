// The files the playback and generator programs read, from bytes: an archive's
// parameters (written back and read again to the same numbers) and samples, a
// WAVE file, a number table; each keeps within what is there.
#include "fuzz_support.h"

#include <SimFiles.h>

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

// There is no selector: the same bytes go through each reader in turn. The first byte also picks
// the read offset and the table's text flag while staying part of the data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::unit::simfiles;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const ArchiveParams p = parseArchiveParams(bytes);
    if (p.lines < 0 || p.valid != (p.lines >= kMinArchiveLines)) kuv::fuzz::fail("validity does not follow the lines");
    if (!p.valid && (p.frq != 0 || p.dc != 0 || !p.format.isEmpty())) kuv::fuzz::fail("a short file set parameters");
    if (p.sampleBytes() != 2 && p.sampleBytes() != 4) kuv::fuzz::fail("sample size");
    // The division drops a partial last sample: 11 bytes at 2 bytes a sample give 5. The sample
    // size is checked first because it is the divisor.
    if (archiveValues(p, bytes).size() != std::size_t(size) / std::size_t(p.sampleBytes())) kuv::fuzz::fail("sample count");
    if (p.valid) {
        const ArchiveParams q = parseArchiveParams(archiveParamBytes(p));
        // Compared without a tolerance, so the written text has to carry enough digits to give
        // back the same numbers.
        if (!q.valid || q.gain != p.gain || q.absVolt != p.absVolt || q.frq != p.frq || q.frh != p.frh ||
            q.sense != p.sense || q.ampl != p.ampl || q.dc != p.dc || q.channel != p.channel || q.type() != p.type())
            kuv::fuzz::fail("the written parameters read back otherwise");
    }
    const QString ana = kuv::fuzz::file(QStringLiteral("sig0001.ana"));
    if (!kuv::fuzz::writeFile(ana, bytes)) kuv::fuzz::fail("cannot write the sample file");
    ArchiveSamples samples;
    QString why;
    if (!samples.open(ana, &why)) kuv::fuzz::fail("the sample file does not open", why);
    const std::int64_t n = samples.count(p);
    std::vector<float> out(std::size_t(n) + 4);
    const std::int64_t first = size ? data[0] % 4 : 0;
    // The read asks for more than there is. With 10 samples and first = 3 it asks for 14 and must
    // get 7; with 2 samples the start lies past the end and it must get 0, not a negative count.
    if (samples.read(p, first, n + 4, out.data()) != std::max<std::int64_t>(n - first, 0))
        kuv::fuzz::fail("read more or less than there is");

    Wave w;
    if (parseWave(bytes, &w, &why)) {
        // 44 bytes is the smallest usual header of a PCM WAVE file, so 100 values of 16 bits need
        // at least 244 bytes.
        if (w.rate == 0 || w.values.size() > kMaxPlaySamples || w.values.size() * std::size_t(w.bits / 8) + 44 > size)
            kuv::fuzz::fail("a WAVE file beyond its bytes");
        for (float v : w.values)
            if (!(v >= -1.0f && v <= 1.0f)) kuv::fuzz::fail("a WAVE sample outside -1 .. 1");
    } else if (why.isEmpty()) {
        kuv::fuzz::fail("a WAVE file refused without a reason");
    }

    Table t;
    // The result is ignored on purpose: the column and finiteness checks must hold for a refused
    // table too.
    parseTable(tableText(bytes, size && (data[0] & 1)), &t);
    if (t.x.size() != t.y.size() || t.y.size() > kMaxPlaySamples) kuv::fuzz::fail("table columns");
    for (std::size_t i = 0; i < t.y.size(); ++i)
        if (!std::isfinite(t.x[i]) || !std::isfinite(t.y[i])) kuv::fuzz::fail("a table value that is no float");
    return 0;
}
