#include <KuvDictionary.h>

#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
QString g_src = QStringLiteral("ru-RU");
QString g_dst = QStringLiteral("ru-RU");
// section -> source -> target
std::map<QString, std::map<QString, QString>>& entries() {
    static auto* e = new std::map<QString, std::map<QString, QString>>;
    return *e;
}
thread_local QString t_result;
thread_local bool t_hasResult = false;

} // namespace

int kdSetLanguageSrc(const QString& locale) {
    std::lock_guard lock(g_mutex);
    g_src = locale;
    return 0;
}

int kdSetLanguageDst(const QString& locale) {
    std::lock_guard lock(g_mutex);
    g_dst = locale;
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

int kdTranslate(const QString& text, const QString& section, QString*, int* length) {
    std::lock_guard lock(g_mutex);
    t_hasResult = false;
    auto s = entries().find(section.toLower());
    if (s == entries().end()) return 1;
    auto e = s->second.find(text.trimmed());
    if (e == s->second.end()) return 1;
    t_result = e->second;
    t_hasResult = true;
    if (length) *length = int(t_result.size());
    return 2;
}

int kdGetResultTranslate(QString* out, int length) {
    if (!t_hasResult || !out || length < t_result.size()) return 1;
    *out = t_result;
    return 0;
}

void kdAddTranslation(const QString& section, const QString& source, const QString& target) {
    std::lock_guard lock(g_mutex);
    entries()[section.toLower()][source] = target;
}

void kdClearTranslations() {
    std::lock_guard lock(g_mutex);
    entries().clear();
}
