// The compiled project's trailer: an executable's bytes; the payload found,
// the program image before it, and the two put together again give the file.
#include "fuzz_support.h"

#include "CompiledProject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = kuv::fuzz::file(QStringLiteral("project.exe"));
    if (!kuv::fuzz::writeFile(path, data, size)) kuv::fuzz::fail("cannot write the input");
    const QByteArray payload = kuv::compiled::ReadPayload(path);
    QByteArray image;
    const bool hasImage = kuv::compiled::ReadProgramImage(path, &image);
    if (payload.isEmpty()) return 0;
    if (payload.size() < kuv::compiled::kMinimumPayload) kuv::fuzz::fail("a payload below the minimum was taken");
    const QByteArray whole(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!hasImage && size > std::size_t(payload.size() + kuv::compiled::kTrailerSize))
        kuv::fuzz::fail("the image before a payload was not read");
    if (kuv::compiled::AppendPayload(image, payload) != whole) kuv::fuzz::fail("image, payload and trailer are not the file");
    return 0;
}
