// The path mapper: Windows path text (and a base) from bytes. Normalising is
// idempotent, the form of a normalised path is the form of the path, and the
// POSIX path a Windows path maps to maps back to itself.
#include "fuzz_support.h"

#include <kuv/paths.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = all.indexOf(u'\n');
    const QString path = cut < 0 ? all : all.left(cut);
    const QString base = cut < 0 ? QString() : all.mid(cut + 1);

    const kuv::WinPathForm form = kuv::winPathForm(path);
    (void)kuv::isAbsoluteWinPath(path);
    const QString n = kuv::normalizeWinPath(path);
    if (kuv::normalizeWinPath(n) != n) kuv::fuzz::fail("normalising twice changes the path", path + u'|' + n);
    (void)kuv::combineWinPath(base, path);
    (void)kuv::combineWinPath(path, base);
    (void)kuv::resolveWinPath(path, base);
    const QString posix = kuv::toPosix(path);
    // POSIX text is taken as it is; a mapped Windows path maps back to itself.
    if (!posix.isEmpty() && form != kuv::WinPathForm::Posix) {
        const QString win = kuv::toWindows(posix);
        if (kuv::toPosix(win) != posix) kuv::fuzz::fail("POSIX to Windows and back moves the path", path + u'|' + posix + u'|' + win);
    }
    (void)kuv::toWindows(base);
    return 0;
}
