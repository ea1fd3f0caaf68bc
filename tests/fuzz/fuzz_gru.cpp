// ".gru" pictures from bytes: a file is read or refused with a reason; what is
// read keeps the bounds, and written again it reads back to the same bytes.
#include "fuzz_support.h"

#include <GruFile.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::sonoview;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    GruPicture p;
    QString why;
    if (!readGru(bytes, &p, &why)) {
        if (why.isEmpty()) kuv::fuzz::fail("refused without a reason");
        return 0;
    }
    if (p.points < 1 || p.points > kGruMaxPoints || p.lines.size() > kGruMaxLines ||
        std::uint64_t(p.points) * p.lines.size() > kGruMaxValues || std::uint32_t(p.texts.size()) > kGruMaxTexts)
        kuv::fuzz::fail("a bound is broken");
    for (const GruLine& l : p.lines)
        if (l.values.size() != p.points) kuv::fuzz::fail("a line is not points long");
    if (!p.xValues.empty() && p.xValues.size() != p.points) kuv::fuzz::fail("the X values are not one per point");
    QByteArray once;
    if (!writeGru(p, &once, &why)) kuv::fuzz::fail("what was read cannot be written", why);
    GruPicture again;
    if (!readGru(once, &again, &why)) kuv::fuzz::fail("written again it does not read", why);
    QByteArray twice;
    if (!writeGru(again, &twice, &why) || twice != once) kuv::fuzz::fail("written a second time the bytes differ");
    return 0;
}
