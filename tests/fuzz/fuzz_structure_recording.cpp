// Structure recordings and logger reads from outside bytes: the reader's walk
// over a data file never takes a structure that is not whole and valid and
// stops at a size word out of bounds; the logger's time and filter strings
// parse or refuse without fault; a logger database made of the bytes reads
// without fault and delivers only valid structures.
#include "fuzz_support.h"

#include "StructureRecording.h"

#include <KuvLogger.h>

#include <QFile>

#include <chrono>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::None);
    return 0;
}

namespace {

void walkDataFile(const std::uint8_t* data, std::size_t size) {
    const QString path = kuv::fuzz::file(QStringLiteral("rec.bin"));
    if (!kuv::fuzz::writeFile(path, data, size)) return;
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f) return;
    std::vector<std::uint8_t> bytes;
    std::size_t taken = 0;
    int rc = 0;
    while ((rc = kuv::recording::ReadStructure(f, &bytes)) == 1) {
        taken += bytes.size();
        if (taken > size) kuv::fuzz::fail("read more bytes than the file holds");
        if (kuv::recording::ValidStructure(bytes) &&
            ktIsStructureValidN(bytes.data(), bytes.size()) != KT_OK)
            kuv::fuzz::fail("took an invalid structure");
    }
    std::fclose(f);
}

void parseStrings(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    std::int64_t from = 0, to = 0;
    if (CLogger::ParseTime(text, false, &from) && CLogger::ParseTime(text, true, &to) && to < from)
        kuv::fuzz::fail("a finish bound before its start", text);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (CLogger::ParseFilter(text, &ranges))
        for (const auto& [a, b] : ranges)
            if (b < a) kuv::fuzz::fail("a range that ends before it begins", text);
}

void readDatabase(const std::uint8_t* data, std::size_t size) {
    const QString path = kuv::fuzz::file(QStringLiteral("log.sqlite"));
    if (!kuv::fuzz::writeFile(path, data, size)) return;
    std::vector<kuv::sql::KuvRecord> list;
    {
        CLogger log("Logger_fuzz", path.toLocal8Bit().constData(), "");
        if (log.Read(list, "", "", "", "", "", "", "") != KLG_OK) return;
        while (log.GetReadResult(2) == KLG_READ_RUNNING) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    for (const auto& r : list)
        if (!kuv::recording::ValidStructure(r.bytes)) kuv::fuzz::fail("the logger delivered an invalid structure");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
    case 0: walkDataFile(data + 1, size - 1); break;
    case 1: parseStrings(data + 1, size - 1); break;
    default: readDatabase(data + 1, size - 1); break;
    }
    return 0;
}
