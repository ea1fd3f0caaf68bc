// The configuration check's readers of outside bytes: the checking program's
// configuration file, and the results the component reads from the program
// (a verdict must come from at least one whole word, a message stops at the
// record's size and its first zero).
//
// The first byte picks the reader: even the file; odd a result record whose type
// is byte 1, code byte 2 and payload the rest.
#include "fuzz_support.h"

#include <ConfigAnswer.h>
#include <Sync.h>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if ((data[0] & 1) == 0) {
        const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
        const kuv::unit::CheckConfiguration c = kuv::unit::parseCheckConfiguration(bytes);
        const qsizetype entries = c.channels.size() + c.programs.size() + qsizetype(c.devices.size());
        if (entries > kuv::unit::kMaxCheckEntries) kuv::fuzz::fail("more entries than allowed", QString());
        for (const QString& n : c.channels + c.programs)
            if (n.isEmpty() || n != n.trimmed()) kuv::fuzz::fail("a name with blanks around or none", n);
        return 0;
    }
    if (size < 3) return 0;
    kuv::CUnitResult r;
    r.type = data[1];
    r.kind = data[2];
    const std::uint32_t payload = std::uint32_t(size - 3);
    if (r.Reserve(payload) != 0) return 0;
    if (payload) std::memcpy(r.data, data + 3, payload);
    r.size = payload;
    const kuv::configcheck::Answer a = kuv::configcheck::ReadAnswer(r);
    if (a.kind == kuv::configcheck::Answer::Verdict && payload < 4) kuv::fuzz::fail("a verdict from part of a word", QString());
    if (a.kind == kuv::configcheck::Answer::Message && a.text.size() > qsizetype(payload / 2))
        kuv::fuzz::fail("a message longer than its record", a.text);
    return 0;
}
