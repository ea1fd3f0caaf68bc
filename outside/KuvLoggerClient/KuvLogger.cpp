/*
 * Parses the time and filter strings of a read, then runs the query on a background thread that
 * opens its own database connection. Read checks its arguments in the caller's thread, so bad
 * input is refused before a thread exists. The thread gathers matching rows privately and appends
 * them to the caller's list only at the end, just before it publishes the finished state. The
 * atomic state, stop flag and skip count cross threads without a lock, while the error text has a
 * mutex. Each new read, and the destructor, first joins the previous thread.
 */
#include <KuvLogger.h>

#include "LoggerStore.h"

#include <kuv/codepage.h>
#include <kuv/paths.h>

#include <QRegularExpression>

#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Accepts one whole number: toULongLong reports failure through ok when other characters remain or
// the value exceeds 64 bits.
bool parseNumber(const QString& text, std::uint64_t* v) {
    bool ok = false;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) *v = t.mid(2).toULongLong(&ok, 16);
    else *v = t.toULongLong(&ok, 10);
    return ok && !t.isEmpty();
}

} // namespace

// Turns each item into an inclusive pair, a single number becoming a range of one: "3, 0x10-0x1F"
// gives (3,3) and (16,31). Blanks separate items, so "1 - 5" is refused because its lone dash is
// not a number. After a refusal the ranges parsed so far stay in out, so use it only on true.
bool CLogger::ParseFilter(const QString& text, Ranges* out) {
    out->clear();
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("*")) return true;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString& item : t.split(separators, Qt::SkipEmptyParts)) {
        // Searching from index 1 keeps a leading dash from being taken as a range with an empty
        // start.
        const qsizetype dash = item.indexOf(QLatin1Char('-'), 1);
        std::uint64_t a = 0, b = 0;
        if (dash < 0) {
            if (!parseNumber(item, &a)) return false;
            b = a;
        } else if (!parseNumber(item.left(dash), &a) || !parseNumber(item.mid(dash + 1), &b) || b < a) {
            return false;
        }
        out->emplace_back(a, b);
    }
    // Text made of separators only, such as ",", has no items and is refused here; an empty result
    // returned with true would let everything pass.
    return !out->empty();
}

namespace {

bool passes(const Ranges& r, std::uint64_t v) {
    if (r.empty()) return true;
    for (const auto& [a, b] : r)
        if (v >= a && v <= b) return true;
    return false;
}

QString text(const char* s) { return s ? kuv::fromAnsi(s) : QString(); }

} // namespace

// What a read thread shares with its CLogger. The mutex guards error only; stop is atomic because
// the row loop polls it.
struct CLogger::ReadState {
    std::thread thread;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    QString error;
};

// Blank text gives the lowest or highest 64-bit value, so the query can use BETWEEN in every case.
// With finish set, the result is the last nanosecond of the unit the text names: "2024-05-01
// 10:30" ends at 10:30:59.999999999 local time.
bool CLogger::ParseTime(const QString& source, bool finish, std::int64_t* ns) {
    const QString t = source.trimmed();
    if (t.isEmpty()) {
        *ns = finish ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
        return true;
    }
    static const QRegularExpression form(QStringLiteral(
        "^(?:(\\d{4})-(\\d{1,2})-(\\d{1,2})|(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}))"
        "(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch()) return false;
    const bool iso = !m.captured(1).isEmpty();
    const int year = (iso ? m.captured(1) : m.captured(6)).toInt();
    const int month = (iso ? m.captured(2) : m.captured(5)).toInt();
    const int day = (iso ? m.captured(3) : m.captured(4)).toInt();
    // Parts missing from the text are captured empty and convert to 0, so a date alone means
    // midnight.
    const int hour = m.captured(7).toInt(), minute = m.captured(8).toInt(), second = m.captured(9).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    QString fraction = m.captured(10);
    std::int64_t unit = 86400LL * 1000000000;   // what the text leaves open, for the finish bound
    if (!m.captured(7).isEmpty()) unit = 60LL * 1000000000;
    if (!m.captured(9).isEmpty()) unit = 1000000000;
    // Each fraction digit narrows the open unit tenfold: ".25" leaves 10000000 ns, so the finish
    // bound ends in .259999999.
    for (qsizetype i = 0; i < fraction.size(); ++i) unit /= 10;
    // Padding on the right turns the digits into nanoseconds: "25" becomes 250000000.
    fraction = fraction.leftJustified(9, QLatin1Char('0'));
    CKuvTime at;
    if (!CKuvTime::FromLocalFields(year, month, day, hour, minute, second, fraction.toUInt(), &at)) return false;
    // A day that does not exist in its month comes back moved: refused.
    if (at.GetDay() != day || at.GetMonth() != month) return false;
    // Nanoseconds since 1970 in 64 bits reach the years 1678 to 2262; a time beyond is refused.
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000000000 - 86400;
    // The limit stays a day below the 64-bit maximum, which leaves room for adding the nanoseconds
    // and a finish unit of up to one day.
    if (at.GetSeconds() > kMaxSeconds || at.GetSeconds() < -kMaxSeconds) return false;
    *ns = at.GetSeconds() * 1000000000 + std::int64_t(at.GetNanoseconds()) + (finish ? unit - 1 : 0);
    return true;
}

// Opens nothing; a blank path stays empty and makes Read return KLG_E_DATABASE.
CLogger::CLogger(const char* name, const char* database, const char* /*options*/)
    : m_name(text(name)), m_read(std::make_unique<ReadState>()) {
    const QString file = text(database).trimmed();
    m_path = file.isEmpty() ? QString() : kuv::toPosix(file);
}

CLogger::~CLogger() { join(); }

// Asks the thread to stop and waits for it. The flag is cleared afterwards, since a later read
// would otherwise end before its first row.
void CLogger::join() {
    m_read->stop.store(true);
    if (m_read->thread.joinable()) m_read->thread.join();
    m_read->stop.store(false);
}

QString CLogger::lastError() const {
    std::lock_guard lock(m_read->mutex);
    return m_read->error;
}

long CLogger::GetReadResult(int threadId) const { return threadId == 2 ? m_state.load() : long(KLG_READ_NONE); }

long CLogger::Read(std::vector<kuv::sql::KuvRecord>& list, const char* startTime, const char* finishTime,
                   const char* types, const char* programIds, const char* programNumbers, const char* moduleIds,
                   const char* moduleNumbers) {
    // Refusals from here to the join leave the list and the state of the previous read as they
    // were.
    if (m_state.load() == KLG_READ_RUNNING) return KLG_E_BUSY;
    auto setError = [this](const QString& e) {
        std::lock_guard lock(m_read->mutex);
        m_read->error = e;
    };
    std::int64_t from = 0, to = 0;
    if (!ParseTime(text(startTime), false, &from) || !ParseTime(text(finishTime), true, &to)) {
        setError(QStringLiteral("not a time: \"%1\" / \"%2\"").arg(text(startTime), text(finishTime)));
        return KLG_E_TIME;
    }
    Ranges filters[5];
    const char* filterTexts[5] = {types, programIds, programNumbers, moduleIds, moduleNumbers};
    for (int i = 0; i < 5; ++i)
        if (!ParseFilter(text(filterTexts[i]), &filters[i])) {
            setError(QStringLiteral("not a filter: \"%1\"").arg(text(filterTexts[i])));
            return KLG_E_FILTER;
        }
    if (m_path.isEmpty()) {
        setError(QStringLiteral("no database file"));
        return KLG_E_DATABASE;
    }
    // A finished thread is still joinable, and assigning over a joinable std::thread would
    // terminate the program.
    join();
    setError({});
    m_skipped.store(0);
    // Set before the thread starts, so a caller polling right after Read cannot take the previous
    // result for this one.
    m_state.store(KLG_READ_RUNNING);
    std::vector<Ranges> f(std::begin(filters), std::end(filters));
    m_read->thread = std::thread([this, &list, from, to, f = std::move(f)] {
        kuv::logger::detail::Database db(m_path, false);
        if (!db.db()) {
            std::lock_guard lock(m_read->mutex);
            m_read->error = db.error();
            m_state.store(KLG_READ_FAILED);
            return;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.db(),
                               "SELECT write_ns, type, program_id, program_number, module_id, module_instance,"
                               " time_s, time_ns, bytes FROM structures WHERE write_ns BETWEEN ? AND ?"
                               " ORDER BY write_ns, id",
                               -1, &st, nullptr) != SQLITE_OK) {
            std::lock_guard lock(m_read->mutex);
            m_read->error = QString::fromUtf8(sqlite3_errmsg(db.db()));
            m_state.store(KLG_READ_FAILED);
            return;
        }
        sqlite3_bind_int64(st, 1, from);
        sqlite3_bind_int64(st, 2, to);
        std::vector<kuv::sql::KuvRecord> found;
        std::size_t skipped = 0;
        int rc = SQLITE_ROW;
        // The stop flag and the record limit are tested before stepping, so leaving through either
        // keeps rc at SQLITE_ROW and does not count as a database error below.
        while (!m_read->stop.load() && found.size() < KLG_MAX_RECORDS && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const std::uint64_t type = std::uint64_t(sqlite3_column_int64(st, 1));
            bool keep = passes(f[0], type & 0x7FFFFFFFu);
            // Filters 1 to 4 are matched with columns 2 to 5, so the SELECT's column order must
            // stay the order of filterTexts.
            for (int i = 1; i < 5 && keep; ++i) keep = passes(f[std::size_t(i)], std::uint64_t(sqlite3_column_int64(st, i + 1)));
            if (!keep) continue;
            const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 8));
            const int n = sqlite3_column_bytes(st, 8);
            // The length is checked before the header fields are read, and the header must agree
            // with both the blob's length and the type column.
            if (!blob || n < int(KT_MIN_STRUCTURE_SIZE) || ktIsStructureValidN(blob, std::size_t(n)) != KT_OK ||
                reinterpret_cast<const KuvHeader*>(blob)->size != std::uint32_t(n) ||
                reinterpret_cast<const KuvHeader*>(blob)->type != std::uint32_t(type)) {
                ++skipped;
                continue;
            }
            kuv::sql::KuvRecord r;
            const std::int64_t ns = sqlite3_column_int64(st, 0);
            std::int64_t s = ns / 1000000000, sub = ns % 1000000000;
            // Division truncates toward zero, so times before 1970 are corrected to a non-negative
            // fraction: -1 ns becomes second -1 plus 999999999 ns.
            if (sub < 0) { sub += 1000000000; --s; }
            r.writeInstant = CKuvTime(s, std::uint32_t(sub));
            const std::time_t tt = std::time_t(s);
            localtime_r(&tt, &r.writeTime);
            r.timeSeconds = sqlite3_column_int64(st, 6);
            r.timeNanoseconds = std::uint32_t(sqlite3_column_int64(st, 7));
            r.bytes.assign(blob, blob + n);
            found.push_back(std::move(r));
        }
        const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        if (failed) {
            std::lock_guard lock(m_read->mutex);
            m_read->error = QString::fromUtf8(sqlite3_errmsg(db.db()));
        }
        // Finalized after the error text is taken and before db closes, as sqlite3_close refuses a
        // connection with open statements.
        sqlite3_finalize(st);
        m_skipped.store(skipped);
        // A stopped read also ends as KLG_READ_FAILED, and the rows in found are dropped.
        if (failed || m_read->stop.load()) {
            m_state.store(KLG_READ_FAILED);
            return;
        }
        // The list is filled before the state changes, so a caller that sees KLG_READ_FINISHED
        // also sees the records.
        for (kuv::sql::KuvRecord& r : found) list.push_back(std::move(r));
        m_state.store(KLG_READ_FINISHED);
    });
    return KLG_OK;
}
