// RTF documents from bytes: one refused says why and is empty; one read is
// filled and its text changes exactly as the plain text would, and what is
// written reads again with that text.
#include "fuzz_support.h"

#include <RichText.h>

using namespace kuv::rtf;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RtfLimits limits;
    limits.maxDepth = 200;
    RtfDocument doc;
    QString why;
    if (!doc.setRtf(bytes, &why, limits)) {
        if (why.isEmpty()) kuv::fuzz::fail("refused without a reason");
        if (!doc.isEmpty() || !doc.text().isEmpty()) kuv::fuzz::fail("refused but not emptied");
        return 0;
    }
    const qsizetype n = doc.text().size();
    if (n > 0) doc.find(doc.text().mid(n / 2, 3));
    QString expected = doc.text();
    expected.replace(QStringLiteral("&"), QStringLiteral("Zя{\\ \t"));
    doc.replaceAll(QStringLiteral("&"), QStringLiteral("Zя{\\ \t"));
    if (doc.text() != expected) kuv::fuzz::fail("the text after a replacement is not the replaced text", doc.text());
    const QString before = doc.text();
    removeLeftoverMarkers(doc, QStringLiteral("k"));
    RtfDocument again;
    if (!again.setRtf(doc.rtf(), &why, limits)) kuv::fuzz::fail("a filled document does not read", why);
    if (again.text() != doc.text()) kuv::fuzz::fail("the written text reads back otherwise", again.text());
    if (n > 2) {
        if (!doc.replace(1, 2, QStringLiteral("q"))) kuv::fuzz::fail("a range inside the text was refused");
        (void)before;
    }
    return 0;
}
