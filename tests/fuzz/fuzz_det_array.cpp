// The determinate array's file reading from bytes: a text (as UTF-8 and other
// encodings, or in the ANSI code page), a WAVE file, or a signal archive (the
// bytes up to the first NUL its parameter file, the rest its samples). A read gives
// as many X as Y values, at least one and at most 500000; a refusal says why and
// gives none.
#include "fuzz_support.h"

#include <DetFileReader.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

namespace {

void check(bool ok, const kuv::detarray::FileArrays& out, const QString& why, const char* what) {
    if (!ok) {
        if (why.isEmpty()) kuv::fuzz::fail("refused without a reason", QString::fromLatin1(what));
        if (!out.x.empty() || !out.y.empty()) kuv::fuzz::fail("refused but not emptied", QString::fromLatin1(what));
        return;
    }
    if (out.x.size() != out.y.size()) kuv::fuzz::fail("X and Y differ in length", QString::fromLatin1(what));
    if (out.y.empty() || out.y.size() > 500000) kuv::fuzz::fail("a count out of range", QString::number(out.y.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace kuv::detarray;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const std::int32_t column = std::int32_t(data[0] % 5) - 1;
    FileArrays out;
    QString why;
    switch (data[0] % 4) {
    case 0:
        check(readTextBytes(bytes, false, column, &out, &why), out, why, "text");
        break;
    case 1:
        check(readTextBytes(bytes, true, column, &out, &why), out, why, "ANSI text");
        break;
    case 2:
        check(readWaveBytes(bytes, &out, &why), out, why, "WAVE");
        break;
    default: {
        const qsizetype cut = bytes.indexOf('\0');
        const QString anp = kuv::fuzz::file(QStringLiteral("sig0001.anp"));
        const QString ana = kuv::fuzz::file(QStringLiteral("sig0001.ana"));
        if (!kuv::fuzz::writeFile(anp, cut < 0 ? bytes : bytes.left(cut)) ||
            !kuv::fuzz::writeFile(ana, cut < 0 ? QByteArray() : bytes.mid(cut + 1)))
            kuv::fuzz::fail("the archive cannot be written");
        check(readDeterminateFile(ana, column, &out, &why), out, why, "archive");
        break;
    }
    }
    return 0;
}
