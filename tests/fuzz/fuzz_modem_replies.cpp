// The acoustic modem's byte protocol from bytes: UART answers (bytes and the
// counts the library reports) drive the read, the set and the sleep; no byte
// is tried more than 70 times, and the texts and their parse hold together.
#include "fuzz_support.h"

#include <ModemProtocol.h>

using namespace kuv::kadc;

namespace {

class ScriptLink : public ModemLink {
public:
    ScriptLink(const std::uint8_t* d, std::size_t n) : m_d(d), m_n(n) {}
    int writeByte(std::uint8_t) override {
        ++m_writes;
        if (++m_sameWrite > MODEM_TRIES) kuv::fuzz::fail("a byte written more than 70 times");
        m_sameRead = 0;
        const bool ok = take() % 5 != 0;
        if (ok) m_sameWrite = 0;
        return ok ? 1 : 0;
    }
    int readByte(std::uint8_t* byte) override {
        if (++m_sameRead > MODEM_TRIES) kuv::fuzz::fail("a byte read more than 70 times");
        m_sameWrite = 0;
        const std::uint8_t control = take();
        if (control % 3 == 0) return control % 2 ? -1 : 0;
        *byte = take();
        m_sameRead = 0;
        return 1 + control % 4;
    }
    void drain() override {
        take();
        next();
    }
    // The exchange is between two bytes: tries start again.
    void next() { m_sameRead = m_sameWrite = 0; }
    int m_writes = 0;

private:
    std::uint8_t take() { return m_at < m_n ? m_d[m_at++] : 0; }
    const std::uint8_t* m_d;
    std::size_t m_n;
    std::size_t m_at = 0;
    int m_sameRead = 0, m_sameWrite = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptLink link(data, size);
    AcousticModemSession s(link);
    const ModemReading r = s.read();
    ModemTime t;
    const QString clock = modemTimeText(r.clock());
    if (!parseModemTime(clock, &t)) kuv::fuzz::fail("a clock text that does not parse", clock);
    link.next();
    const ModemTime surfacing = r.surfacing();
    s.set(r.found() ? &t : nullptr, surfacing);
    link.next();
    s.sleep();
    if (link.m_writes > 30 * MODEM_TRIES) kuv::fuzz::fail("more writes than the exchanges need");
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(std::min<std::size_t>(size, 64)));
    if (parseModemTime(text, &t)) modemYearByte(t.year);
    return 0;
}
