/*
 * Translates texts from entries added at run time and from dictionary files, for one pair of
 * languages that the whole process shares. A look-up trims the text, asks the answer cache, and on
 * a miss goes through the run-time tables and then the file tables, which are parsed when a
 * language pair first needs them. One mutex guards the languages, tables and cache; a change to
 * them empties the cache and raises a generation number that is read without the lock. The last
 * answer is kept per thread, so a translation and the fetch of its result must run on the same
 * thread.
 */
#include <KuvDictionary.h>

#include <kuv/paths.h>
#include <kuv/settings.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// section (lower-cased) -> source core -> target
using Entries = QHash<QString, QHash<QString, QString>>;

std::mutex g_mutex;
QString g_src = QStringLiteral("ru-RU");
QString g_dst = QStringLiteral("ru-RU");
Entries g_runtime;                               // every target language
QHash<QString, Entries> g_runtimeByLanguage;     // normalised target language -> entries
QHash<QString, Entries> g_files;                 // "<src>|<dst>" -> what the files hold for that pair
// Answers already looked up (section -> core -> target, null when none); emptied by every
// change of languages or entries. By section and core, so that a look-up builds no key.
class Answers {
public:
    // A null pointer means the text was not looked up yet; a pointer to an empty optional means it
    // was, and has no translation. The pointer leads into the hash, so it holds only until the
    // next insert or clear.
    const std::optional<QString>* find(const QString& section, const QString& core) const {
        auto s = m_bySection.constFind(section);
        if (s == m_bySection.constEnd()) return nullptr;
        auto a = s->constFind(core);
        return a == s->constEnd() ? nullptr : &*a;
    }
    const std::optional<QString>* insert(const QString& section, const QString& core, std::optional<QString> answer) {
        // A full cache is dropped whole, which bounds its memory. This must come before the
        // insert, or the returned pointer would lead into a cleared table.
        if (m_count >= kMaxAnswers) clear();
        // Counts calls, not keys; the two agree because kdTranslate inserts only what find has
        // just missed, under the same lock.
        ++m_count;
        return &*m_bySection[section].insert(core, std::move(answer));
    }
    void clear() {
        m_bySection.clear();
        m_count = 0;
    }

private:
    static constexpr qsizetype kMaxAnswers = 65536;
    QHash<QString, QHash<QString, std::optional<QString>>> m_bySection;
    qsizetype m_count = 0;
};
Answers g_answers;
// Counts the changes of languages and entries (see kdGeneration).
std::atomic<unsigned> g_generation{1};
// Called with the lock held after a change that may alter answers.
void changed() {
    // Misses are cached too, so even a plain addition has to empty the cache, or a text already
    // asked for would stay untranslated.
    g_answers.clear();
    g_generation.fetch_add(1, std::memory_order_release);
}
thread_local QString t_result;
// Kept apart from t_result because a translation may itself be empty: a line with nothing after
// its tab gives one.
thread_local bool t_hasResult = false;

const QString kEverySection = QStringLiteral("*");

// " en_US " becomes "en-us".
QString normalizedLocale(const QString& l) { return l.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-')); }
QString primaryLanguage(const QString& l) { return normalizedLocale(l).section(QLatin1Char('-'), 0, 0); }

QString unescape(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        // Taking the escaped character here keeps it from being read again: two backslashes and an
        // n give a backslash and an n, not a line feed.
        const QChar c = s[++i];
        if (c == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (c == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (c == QLatin1Char('r')) out += QLatin1Char('\r');
        else out += c;
    }
    return out;
}

// Reads one dictionary file into `into`; entries already there stay.
void readFile(const QString& path, const QString& srcLanguage, Entries& into) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "KuvDictionary: cannot read %s\n", qPrintable(path));
        return;
    }
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QString section = kEverySection;
    bool sourceMatches = srcLanguage == QStringLiteral("ru");
    int lineNo = 0;
    int skipped = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('@'))) {
            const QStringView directive = line.mid(1).trimmed();
            // The 6 is the length of "source": "@source ru-RU" leaves " ru-RU", which reduces to
            // "ru". Other directives are ignored. The setting lasts across section headings until
            // the next @source.
            if (directive.startsWith(QLatin1String("source"), Qt::CaseInsensitive))
                sourceMatches = primaryLanguage(directive.mid(6).toString()) == srcLanguage;
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.trimmed().endsWith(QLatin1Char(']'))) {
            const QStringView t = line.trimmed();
            section = t.mid(1, t.size() - 2).trimmed().toString().toLower();
            continue;
        }
        // The first tab that is not escaped separates source and target.
        qsizetype tab = -1;
        // Splitting comes before unescaping, since an unescaped "\t" would look like the
        // separator.
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('\\')) ++i;
            else if (line[i] == QLatin1Char('\t')) { tab = i; break; }
        }
        if (tab < 0) {
            // Only the first three such lines of a file are reported. The test precedes the source
            // language test, so lines for other languages are reported too.
            if (++skipped <= 3) std::fprintf(stderr, "KuvDictionary: %s:%d: no tab, line skipped\n", qPrintable(path), lineNo);
            continue;
        }
        if (!sourceMatches) continue;
        // Trimmed after unescaping, to match the trimmed core that kdTranslate looks up; the
        // target keeps its white space.
        const QString source = unescape(line.left(tab)).trimmed();
        if (source.isEmpty()) continue;
        auto& sec = into[section];
        // The first entry wins, so the order in which files are read is their precedence.
        if (!sec.contains(source)) sec.insert(source, unescape(line.mid(tab + 1)));
    }
}

// Files named "<name>.dic" in folder, case-insensitively and '_' as '-'.
QStringList filesNamed(const QString& folder, const QString& name) {
    QStringList out;
    // name arrives normalised, so only the file's name is normalised below: "en_US.DIC" matches
    // "en-us".
    const QString wanted = name + QStringLiteral(".dic");
    const QStringList all = QDir(folder).entryList({QStringLiteral("*.dic"), QStringLiteral("*.DIC")}, QDir::Files,
                                                   QDir::Name);
    for (const QString& f : all)
        if (normalizedLocale(f) == wanted && !out.contains(f)) out << QDir(folder).filePath(f);
    return out;
}

// The file entries for the current languages, read on first use. Called with the lock held.
const Entries& filesForLanguages() {
    const QString src = primaryLanguage(g_src);
    const QString dst = normalizedLocale(g_dst);
    // The source counts by language only, the target by locale: "ru-RU" and "en_US" give
    // "ru|en-us".
    const QString key = src + QLatin1Char('|') + dst;
    auto it = g_files.find(key);
    if (it != g_files.end()) return *it;
    // Stored before anything is read, so a pair without files is remembered as empty and the disk
    // is not searched again for it.
    Entries& e = g_files[key];
    if (src == primaryLanguage(dst) || dst.isEmpty()) return e;
    QStringList names{dst};
    if (primaryLanguage(dst) != dst) names << primaryLanguage(dst);
    // Runs with g_mutex held, so kdDictionaryFolders must not take that lock: std::mutex is not
    // recursive.
    const QStringList folders = kdDictionaryFolders();
    // Names are the outer loop: "en-us.dic" in the last folder still comes before "en.dic" in the
    // first.
    for (const QString& name : names)
        for (const QString& folder : folders)
            for (const QString& file : filesNamed(folder, name)) readFile(file, src, e);
    return e;
}

const QString* find(const Entries& e, const QString& section, const QString& core) {
    auto s = e.constFind(section);
    if (s != e.constEnd()) {
        auto t = s->constFind(core);
        if (t != s->constEnd()) return &*t;
    }
    return nullptr;
}

// Tries the run-time entries for the section, then those for "*", and only then the files in the
// same order; so a run-time "*" entry beats a file's entry for the exact section. The result
// points into the tables and must be copied before the lock is released.
const QString* lookup(const QString& sectionName, const QString& core) {
    const QString section = sectionName.trimmed().toLower();
    const QString dst = normalizedLocale(g_dst);
    std::vector<const Entries*> byLang;   // the locale's entries, then the language's
    // For a target such as "en" both names are equal, and the test on back() keeps its table from
    // being listed twice.
    for (const QString& l : {dst, primaryLanguage(dst)})
        if (auto it = g_runtimeByLanguage.constFind(l); it != g_runtimeByLanguage.constEnd())
            if (byLang.empty() || byLang.back() != &*it) byLang.push_back(&*it);
    for (const QString& sec : {section, kEverySection}) {
        for (const Entries* e : byLang)
            if (const QString* t = find(*e, sec, core)) return t;
        if (const QString* t = find(g_runtime, sec, core)) return t;
    }
    const Entries& files = filesForLanguages();
    for (const QString& sec : {section, kEverySection})
        if (const QString* t = find(files, sec, core)) return t;
    return nullptr;
}

} // namespace

int kdSetLanguageSrc(const QString& locale) {
    std::lock_guard lock(g_mutex);
    // Stored as given and normalised on use, so the getter returns the caller's own spelling.
    g_src = locale;
    changed();
    return 0;
}

int kdSetLanguageDst(const QString& locale) {
    std::lock_guard lock(g_mutex);
    g_dst = locale;
    changed();
    return 0;
}

QString kdLanguageSrc() {
    std::lock_guard lock(g_mutex);
    return g_src;
}

QString kdLanguageDst() {
    std::lock_guard lock(g_mutex);
    return g_dst;
}

int kdTranslate(const QString& text, const QString& section, QString* buffer, int* length) {
    // Cleared first, so that after a miss kdGetResultTranslate cannot hand out an earlier
    // translation.
    t_hasResult = false;
    const QString core = text.trimmed();
    if (core.isEmpty()) return 1;
    std::lock_guard lock(g_mutex);
    // The cache takes the section as spelled, while lookup normalises it; two spellings only cost
    // two cached answers.
    const std::optional<QString>* known = g_answers.find(section, core);
    if (!known) {
        const QString* found = lookup(section, core);
        known = g_answers.insert(section, core, found ? std::optional<QString>(*found) : std::nullopt);
    }
    const QString* t = known->has_value() ? &**known : nullptr;
    if (!t) return 1;
    t_result = *t;
    t_hasResult = true;
    if (length) *length = int(t_result.size());
    if (buffer) *buffer = t_result;
    return 2;
}

int kdGetResultTranslate(QString* out, int length) {
    // The result is not used up: after a failure for length the caller can ask again with a larger
    // one.
    if (!t_hasResult || !out || length < t_result.size()) return 1;
    *out = t_result;
    return 0;
}

// Only the core is replaced: "  Сумма\n" with the entry "Sum" gives "  Sum\n".
QString kdTranslateText(const QString& text, const QString& section) {
    int length = 0;
    if (kdTranslate(text, section, nullptr, &length) != 2) return text;
    QString core;
    if (kdGetResultTranslate(&core, length) != 0) return text;
    qsizetype leading = 0;
    while (leading < text.size() && text[leading].isSpace()) ++leading;
    qsizetype trailing = 0;
    while (trailing < text.size() - leading && text[text.size() - 1 - trailing].isSpace()) ++trailing;
    return text.left(leading) + core + text.right(trailing);
}

void kdAddTranslation(const QString& section, const QString& source, const QString& target) {
    std::lock_guard lock(g_mutex);
    // Replaces an earlier target for the same key, unlike the files, where the first one stays.
    g_runtime[section.trimmed().toLower()][source.trimmed()] = target;
    changed();
}

void kdAddTranslation(const QString& language, const QString& section, const QString& source, const QString& target) {
    std::lock_guard lock(g_mutex);
    g_runtimeByLanguage[normalizedLocale(language)][section.trimmed().toLower()][source.trimmed()] = target;
    changed();
}

void kdClearTranslations() {
    std::lock_guard lock(g_mutex);
    g_runtime.clear();
    g_runtimeByLanguage.clear();
    changed();
}

void kdReloadDictionaries() {
    std::lock_guard lock(g_mutex);
    // Nothing is read here; the next look-up that gets past the run-time entries reads the files.
    g_files.clear();
    changed();
}

// The acquire pairs with the release in changed().
unsigned kdGeneration() { return g_generation.load(std::memory_order_acquire); }

QStringList kdDictionaryFolders() {
    QStringList out;
    const QString own = kuv::Settings::instance().readString(QStringLiteral("Kuv\\KuvView\\Dictionary"),
                                                             QStringLiteral("Folder"));
    if (!own.trimmed().isEmpty()) {
        const QString posix = kuv::toPosix(own.trimmed());
        if (!posix.isEmpty()) out << posix;
    }
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative value gives way to the default; relative items of XDG_DATA_DIRS are
    // left out below.
    if (!home.startsWith(QLatin1Char('/'))) home = QDir::homePath() + QStringLiteral("/.local/share");
    out << home + QStringLiteral("/kuvview/dictionaries");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (d.startsWith(QLatin1Char('/'))) out << d + QStringLiteral("/kuvview/dictionaries");
    // Keeps the first of equal folders, so the search order stands.
    out.removeDuplicates();
    return out;
}
