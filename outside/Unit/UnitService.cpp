/*
 * Keeps a table of named program factories, builds simulated programs from it on request, and
 * stores what is sent to them and what they hand back. Each Program guards its calls, parameters,
 * state and queued results with its own recursive mutex and tells bound controls of changes
 * through notify(). The service has a separate, non-recursive mutex over its table, faults, clock
 * and journal, so it is released before a factory, a clock function or poll() runs. Instances are
 * tracked by weak pointers only, so a program lives just as long as somebody else holds it.
 */
#include <Unit.h>
#include <UnitPrograms.h>

#include <kuv/window.h>

#include <chrono>
#include <cstring>

namespace kuv::unit {

namespace {
constexpr std::size_t kMaxCalls = 20000;      // per program; older calls are dropped
constexpr std::size_t kMaxJournal = 20000;

QString keyOf(Kind kind, const QString& name) {
    QString k = name.trimmed().toLower();
    if (kind == Kind::Client && k.endsWith(QLatin1String(".exe"))) k.chop(4);
    return QString(kind == Kind::Unit ? QLatin1Char('u') : QLatin1Char('c')) + k;
}
} // namespace

QString Call::describe() const {
    QString s = op;
    if (!text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(text);
    if (op.startsWith(QLatin1String("SetParam")) || op == QLatin1String("Run") || op == QLatin1String("ShowProgram"))
        s += QStringLiteral(" %1 %2").arg(index).arg(value);
    return s;
}

// ---- Result ------------------------------------------------------------------------------------

Result Result::withCode(std::uint32_t type, std::int32_t code, QByteArray payload, std::uint32_t count) {
    // Splits the code through unsigned arithmetic, which keeps negative codes well defined: 65538
    // (0x10002) gives kind 2 and instance 1, and -1 gives 65535 for both. Result::code() joins the
    // halves again.
    Result r;
    r.type = type;
    r.kind = std::uint16_t(std::uint32_t(code) & 0xFFFF);
    r.instance = std::uint16_t(std::uint32_t(code) >> 16);
    r.count = count;
    r.payload = std::move(payload);
    return r;
}

Result Result::text(std::uint16_t kind, std::uint16_t instance, const QString& text) {
    // The + 1 takes in the terminating zero and the * 2 turns UTF-16 units into bytes, so "abc"
    // makes an 8-byte payload.
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
    return withCode(2, std::int32_t(std::uint32_t(kind) | std::uint32_t(instance) << 16), bytes);
}

Result Result::floats(std::uint32_t type, std::uint16_t kind, std::uint16_t instance, const std::vector<float>& v) {
    QByteArray bytes(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(float)));
    return withCode(type, std::int32_t(std::uint32_t(kind) | std::uint32_t(instance) << 16), bytes,
                    std::uint32_t(v.size()));
}

Result Result::headerArray(std::uint32_t type, std::int32_t code, std::uint32_t word0, std::uint32_t word2,
                           const std::vector<float>& v) {
    // Three 32-bit words come before the elements, so two floats give 12 + 8 = 20 bytes. The
    // element count stands both here and in Result::count.
    const std::uint32_t header[3] = {word0, std::uint32_t(v.size()), word2};
    QByteArray bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * sizeof(float)));
    return withCode(type, code, bytes, std::uint32_t(v.size()));
}

Result Result::binary(std::int32_t code, QByteArray bytes) { return withCode(15, code, std::move(bytes)); }

Result Result::measurement(std::uint32_t type, std::int32_t code, std::int64_t stamp, std::uint32_t word, float value) {
    // Stamp at offset 0, word at 8, value at 12. memcpy is used because the byte buffer promises
    // no alignment for the wider types.
    QByteArray bytes(16, '\0');
    std::memcpy(bytes.data(), &stamp, 8);
    std::memcpy(bytes.data() + 8, &word, 4);
    std::memcpy(bytes.data() + 12, &value, 4);
    return withCode(type, code, bytes);
}

// ---- Program -----------------------------------------------------------------------------------

Program::Program(Kind kind, const QString& name) : m_kind(kind), m_name(name) {}
Program::~Program() = default;

std::int32_t Program::onAttach() { return 0; }
void Program::onDetach() {}
std::int32_t Program::onRun(std::int16_t) { return 0; }

std::int32_t Program::onParam(std::int32_t index, double value) {
    // The mutex is recursive, so an override may already hold it when it calls this base version.
    std::lock_guard lock(m_mutex);
    m_params[index] = value;
    return 0;
}

std::int32_t Program::onText(std::int32_t index, const QString& text) {
    std::lock_guard lock(m_mutex);
    m_texts[index] = text;
    return 0;
}

// Answers 0 only while the connection is up and at least one control is bound.
double Program::workState() const {
    std::lock_guard lock(m_mutex);
    return m_lost || m_controls.empty() ? -2.0 : 0.0;
}

// Counts payload bytes only. With 24 declared and a 40-byte result queued the answer is 40, and it
// drops back to 24 once that result is taken.
std::uint32_t Program::maxResultSize() const {
    std::lock_guard lock(m_mutex);
    std::uint32_t m = m_declaredMax;
    for (const Result& r : m_results) m = std::max(m, std::uint32_t(r.payload.size()));
    return m;
}

void Program::poll(double) {}

std::vector<Call> Program::calls() const {
    std::lock_guard lock(m_mutex);
    return {m_calls.begin(), m_calls.end()};
}

std::vector<Call> Program::calls(const QString& op) const {
    std::lock_guard lock(m_mutex);
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::vector<std::pair<std::int32_t, double>> Program::params(const QString& op) const {
    std::vector<std::pair<std::int32_t, double>> out;
    for (const Call& c : calls(op)) out.emplace_back(c.index, c.value);
    return out;
}

void Program::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void Program::record(const Call& c) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(c);
    if (m_calls.size() > kMaxCalls) m_calls.pop_front();
}

bool Program::hasParam(std::int32_t index) const {
    std::lock_guard lock(m_mutex);
    return m_params.count(index) != 0;
}

double Program::param(std::int32_t index, double def) const {
    std::lock_guard lock(m_mutex);
    auto it = m_params.find(index);
    return it == m_params.end() ? def : it->second;
}

QString Program::text(std::int32_t index) const {
    std::lock_guard lock(m_mutex);
    auto it = m_texts.find(index);
    return it == m_texts.end() ? QString() : it->second;
}

State Program::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Program::setState(const State& s) {
    std::lock_guard lock(m_mutex);
    m_state = s;
}

// The state is stored before the event goes out, so a handler that reads it back on event 1 finds
// the new values.
void Program::publishState(const State& s) {
    setState(s);
    notify(1, stateEventArgs(s));
}

// The inner scope releases the lock before notify(), because handlers run on the controls' threads
// and may need the same mutex to read the result.
void Program::pushResult(const Result& r, bool fire) {
    {
        std::lock_guard lock(m_mutex);
        m_results.push_back(r);
    }
    if (fire) notify(1);
}

std::size_t Program::pendingResults() const {
    std::lock_guard lock(m_mutex);
    return m_results.size();
}

// Leaves the result in the queue, unlike takeResult(). A null out just asks whether one is
// waiting.
bool Program::peekResult(Result* out) const {
    std::lock_guard lock(m_mutex);
    if (m_results.empty()) return false;
    if (out) *out = m_results.front();
    return true;
}

bool Program::takeResult(Result* out) {
    std::lock_guard lock(m_mutex);
    if (m_results.empty()) return false;
    if (out) *out = std::move(m_results.front());
    m_results.pop_front();
    return true;
}

void Program::declareMaxResultSize(std::uint32_t bytes) {
    std::lock_guard lock(m_mutex);
    m_declaredMax = bytes;
}

// The flag is set before event 2 fires, so handlers already see isLost(). Nothing in the class
// clears it again: a lost program stays lost and a new instance is needed.
void Program::loseConnection() {
    {
        std::lock_guard lock(m_mutex);
        m_lost = true;
    }
    notify(2);
}

bool Program::isLost() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

bool Program::isBound() const {
    std::lock_guard lock(m_mutex);
    return !m_controls.empty();
}

double Program::now() const { return UnitService::instance().now(); }

void Program::notify(DISPID event, std::vector<std::int32_t> args) {
    std::vector<HWND> controls;
    {
        std::lock_guard lock(m_mutex);
        // Works on a copy, so a handler can bind or unbind controls without disturbing the loop,
        // and no lock is held while handlers run.
        controls = m_controls;
    }
    for (HWND h : controls) {
        // args is captured by reference, so this depends on the lambda having finished before
        // runOnWindowThread returns. The cast skips a handle that no longer leads to a unit
        // control.
        runOnWindowThread(h, [h, event, &args] {
            if (auto* c = dynamic_cast<UnitControlBase*>(windowFromHandle(h))) c->fireProgramEvent(event, args);
        });
    }
}

void Program::bindControl(HWND control) {
    std::lock_guard lock(m_mutex);
    // A control is listed once however often it binds, so each event reaches it once and a single
    // unbind removes it.
    if (std::find(m_controls.begin(), m_controls.end(), control) == m_controls.end()) m_controls.push_back(control);
}

void Program::unbindControl(HWND control) {
    std::lock_guard lock(m_mutex);
    std::erase(m_controls, control);
}

// ---- UnitService ----------------------------------------------------------------------------------

struct UnitService::Impl {
    mutable std::mutex mutex;
    struct Entry {
        Kind kind;
        QString name;
        Factory factory;
    };
    std::map<QString, Entry> table;                 // by keyOf
    std::vector<std::weak_ptr<Program>> instances;
    bool creationFails = false;
    std::map<QString, std::int32_t> refused;        // lower-cased name -> answer
    std::function<double()> clock;
    bool manual = false;
    double manualNow = 0;
    // Zero point of the real clock: realNow() counts seconds from the creation of the service and
    // is not affected by changes of the system time.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::deque<JournalEntry> journal;

    double realNow() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void prune() {
        std::erase_if(instances, [](const std::weak_ptr<Program>& w) { return w.expired(); });
    }
};

UnitService& UnitService::instance() {
    // Never deleted, so the service can still be used while other static objects are destroyed at
    // exit.
    static UnitService* s = new UnitService;
    return *s;
}

// Runs inside the initialisation of the static in instance(), so the registration has to work
// through the reference it is given; calling instance() from here would re-enter that
// initialisation.
UnitService::UnitService() : d(new Impl) { registerBuiltInPrograms(*this); }

void UnitService::registerProgram(Kind kind, const QString& name, Factory factory) {
    // Blank names and empty factories are dropped silently, which lets create() call a table
    // entry's factory without checking it.
    if (name.trimmed().isEmpty() || !factory) return;
    std::lock_guard lock(d->mutex);
    d->table[keyOf(kind, name)] = Impl::Entry{kind, name.trimmed(), std::move(factory)};
}

bool UnitService::unregisterProgram(Kind kind, const QString& name) {
    std::lock_guard lock(d->mutex);
    return d->table.erase(keyOf(kind, name)) != 0;
}

bool UnitService::hasProgram(Kind kind, const QString& name) const {
    std::lock_guard lock(d->mutex);
    return d->table.count(keyOf(kind, name)) != 0;
}

QStringList UnitService::programNames(Kind kind) const {
    std::lock_guard lock(d->mutex);
    QStringList out;
    // The map is sorted by key, so names come out in the order of their lower-cased form, not in
    // order of registration.
    for (const auto& [k, e] : d->table)
        if (e.kind == kind) out << e.name;
    return out;
}

void UnitService::restoreBuiltInPrograms() { registerBuiltInPrograms(*this); }

std::shared_ptr<Program> UnitService::create(Kind kind, const QString& name, std::int32_t* code) {
    Factory factory;
    QString registered;
    {
        std::lock_guard lock(d->mutex);
        // The table is checked before the refusals, so a refused name that is not registered still
        // answers UNIT_E_UNKNOWN.
        auto it = d->table.find(keyOf(kind, name));
        if (it == d->table.end()) {
            if (code) *code = UNIT_E_UNKNOWN;
            return nullptr;
        }
        auto r = d->refused.find(keyOf(kind, name));
        if (r != d->refused.end()) {
            if (code) *code = r->second;
            return nullptr;
        }
        // Factory and name are copied out so the factory runs unlocked; it may call the service,
        // and the entry may be replaced meanwhile.
        factory = it->second.factory;
        registered = it->second.name;
    }
    // The factory gets the spelling used at registration, not the caller's.
    std::shared_ptr<Program> p = factory(registered);
    if (!p) {
        if (code) *code = UNIT_E_FAILED;
        return nullptr;
    }
    std::lock_guard lock(d->mutex);
    d->prune();
    d->instances.push_back(p);
    if (code) *code = 0;
    return p;
}

// The keyOf comparison, made with each program's own kind, lets "kuvwattmeter.exe" find the client
// "KuvWattmeter". The returned pointers keep the programs alive while the caller holds them.
std::vector<std::shared_ptr<Program>> UnitService::programs(const QString& name) const {
    std::lock_guard lock(d->mutex);
    std::vector<std::shared_ptr<Program>> out;
    for (const auto& w : d->instances)
        if (auto p = w.lock())
            if (name.isEmpty() || p->name().compare(name, Qt::CaseInsensitive) == 0 ||
                keyOf(p->kind(), p->name()) == keyOf(p->kind(), name))
                out.push_back(p);
    return out;
}

std::shared_ptr<Program> UnitService::program(const QString& name) const {
    auto all = programs(name);
    return all.empty() ? nullptr : all.back();
}

void UnitService::setCreationFails(bool fails) {
    std::lock_guard lock(d->mutex);
    d->creationFails = fails;
}

bool UnitService::creationFails() const {
    std::lock_guard lock(d->mutex);
    return d->creationFails;
}

void UnitService::refuse(const QString& name, std::int32_t code) {
    std::lock_guard lock(d->mutex);
    // No kind is given, so the refusal is stored under both keys and create() finds it for either.
    d->refused[keyOf(Kind::Unit, name)] = code;
    d->refused[keyOf(Kind::Client, name)] = code;
}

void UnitService::clearFaults() {
    std::lock_guard lock(d->mutex);
    d->creationFails = false;
    d->refused.clear();
}

// A manual clock comes first, then one set by setClock(), then the real one. The function is
// copied and called unlocked, so it may itself use the service.
double UnitService::now() const {
    std::function<double()> clock;
    {
        std::lock_guard lock(d->mutex);
        if (d->manual) return d->manualNow;
        clock = d->clock;
    }
    return clock ? clock() : d->realNow();
}

void UnitService::setClock(std::function<double()> clock) {
    std::lock_guard lock(d->mutex);
    d->clock = std::move(clock);
    d->manual = false;
}

void UnitService::setManualClock(double start) {
    std::lock_guard lock(d->mutex);
    d->manual = true;
    d->manualNow = start;
}

void UnitService::advance(double seconds) {
    // Switching starts from the current time, so the clock does not jump: at 12.5 s, advance(2)
    // leads to 14.5.
    if (!manualClock()) setManualClock(now());
    {
        std::lock_guard lock(d->mutex);
        d->manualNow += seconds;
    }
    pollAll();
}

bool UnitService::manualClock() const {
    std::lock_guard lock(d->mutex);
    return d->manual;
}

void UnitService::pollAll() {
    // Read once, so all programs in this round see the same time, even if a poll() moves the
    // clock.
    const double t = now();
    for (const auto& p : programs()) p->poll(t);
}

std::vector<UnitService::JournalEntry> UnitService::journal() const {
    std::lock_guard lock(d->mutex);
    return {d->journal.begin(), d->journal.end()};
}

void UnitService::clearJournal() {
    std::lock_guard lock(d->mutex);
    d->journal.clear();
}

void UnitService::addJournal(std::int32_t controlId, const QString& program, const Call& call) {
    std::lock_guard lock(d->mutex);
    d->journal.push_back({controlId, program, call});
    if (d->journal.size() > kMaxJournal) d->journal.pop_front();
}

// Live instances and programs registered under other names are left as they are.
void UnitService::reset() {
    {
        std::lock_guard lock(d->mutex);
        d->creationFails = false;
        d->refused.clear();
        d->clock = nullptr;
        d->manual = false;
        d->journal.clear();
    }
    // Must stay outside the locked scope, since registerProgram() takes the same non-recursive
    // mutex.
    restoreBuiltInPrograms();
}

} // namespace kuv::unit
