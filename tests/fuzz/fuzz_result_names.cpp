// The analyzers' result-file names from bytes (a name, a line feed, a current
// folder): both rules answer for every text, an empty name stays empty, any
// other answer holds ".dtu", and a name taken as it is keeps its text in front.
#include "fuzz_support.h"

#include <ResultNames.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuv::analyzers;
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = all.indexOf(u'\n');
    const QString name = cut < 0 ? all : all.left(cut);
    const QString dir = cut < 0 ? QString() : all.mid(cut + 1);
    for (ResultNameRule rule : {ResultNameRule::Levels, ResultNameRule::NameOnly}) {
        const QString full = GetFullResultFileName(name, rule, dir);
        if (name.isEmpty() != full.isEmpty()) kuv::fuzz::fail("an empty name and only it gives an empty answer", name + u'|' + full);
        if (!name.isEmpty() && !full.contains(QStringLiteral(".dtu"))) kuv::fuzz::fail("no .dtu", name + u'|' + full);
        const bool kept = name.startsWith(u'/') || (name.size() >= 3 && name[1] == u':' &&
                                                    (name[2] == u'\\' || name[2] == u'/'));
        if (kept && !full.startsWith(name)) kuv::fuzz::fail("an absolute name is changed", name + u'|' + full);
        // A name without folders under a usable folder lands in it.
        if (rule == ResultNameRule::NameOnly && !kept && !name.isEmpty() && !dir.isEmpty() && dir.size() < 260 &&
            !full.startsWith(dir))
            kuv::fuzz::fail("the file name is not under the folder", name + u'|' + dir + u'|' + full);
    }
    return 0;
}
