// Dictionary files: a target-language .dic from bytes; lookups of the texts
// it names, in its sections and in others.
#include "fuzz_support.h"

#include <KuvDictionary.h>

#include <QDir>
#include <QList>

// The dictionary folder is made once here because each input only rewrites en.dic inside it; the
// target language en-US goes with that file name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kuvview/dictionaries"));
    kdSetLanguageSrc(QStringLiteral("ru-RU"));
    kdSetLanguageDst(QStringLiteral("en-US"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kuvview/dictionaries/en.dic");
    if (!kuv::fuzz::writeFile(path, data, size)) kuv::fuzz::fail("cannot write the input", path);
    // The process outlives one input, so without a reload the lookups could still answer from the
    // previous input's file.
    kdReloadDictionaries();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString section = QStringLiteral("KuvSum.ocx");
    int n = 0;
    for (const QByteArray& raw : bytes.split('\n')) {
        // Bounds the lookups per input: section headers and blank lines count towards the 64,
        // while the reload above had the whole file.
        if (++n > 64) break;
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u'[') && line.contains(u']')) {
            // For "[Abc]x" the bracket is at 4, so mid(1, 3) gives "Abc"; "[]" gives an empty
            // section name.
            section = line.mid(1, line.indexOf(u']') - 1);
            continue;
        }
        // A line without a tab is looked up whole.
        const QString source = line.section(u'\t', 0, 0);
        QString buffer;
        // Starts at -1, which no string size equals, so a result of 2 that leaves the length unset
        // is caught.
        int length = -1;
        if (kdTranslate(source, section, &buffer, &length) == 2) {
            if (length != buffer.size()) kuv::fuzz::fail("a translation's length is not its own", source);
            QString again;
            // This call names no source text, so it has to follow its own kdTranslate before
            // another lookup is made.
            if (kdGetResultTranslate(&again, length) != 0 || again != buffer)
                kuv::fuzz::fail("the kept result differs", source);
        }
        (void)kdTranslateText(QStringLiteral("  ") + source + QStringLiteral(" \n"), QStringLiteral("Other.ocx"));
    }
    (void)kdTranslateText(QStringLiteral("Сумма"), QStringLiteral("KUVVIEW.exe"));
    return 0;
}
