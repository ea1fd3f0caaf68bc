// Word documents from bytes as the word-processor server reads them: a package
// that opens is searched, edited and written, and reads again. Input that is no
// zip archive is the document part of a small sound package; its first line is
// the text searched.
#include "fuzz_support.h"

#include <WordProcessor.h>
#include <Zip.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString find = QStringLiteral("&x/&");
    if (!bytes.startsWith("PK")) {
        const qsizetype nl = bytes.indexOf('\n');
        if (nl >= 0 && nl < 64) {
            find = QString::fromUtf8(bytes.left(nl));
            bytes = bytes.mid(nl + 1);
        }
        kuv::ooxml::ZipWriter zip;
        zip.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
        zip.add(QStringLiteral("word/document.xml"), bytes);
        bytes = zip.finish();
    }
    QString story, error;
    const bool ok = kuv::word::WordProcessorServer::editPackage(bytes, find, QStringLiteral("a\tb\nc"), &story, &error);
    if (!ok && error.isEmpty()) std::abort();   // a refusal always says why
    return 0;
}
