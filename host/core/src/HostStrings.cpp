#include <hostcore/HostStrings.h>

#include <KuvDictionary.h>

#include <QLocale>

#include <mutex>
#include <unordered_map>

namespace kuv {

namespace {

const std::unordered_map<int, const char*>& table() {
    static const std::unordered_map<int, const char*> t = {
        {IDS_STATUS_READY, "Строка состояния"},
        {IDS_GROUP, "Группа"},
        {IDS_DELETE, "Удалить"},
        {IDS_ATTENTION, "Внимание"},
        {IDS_OUTDATED_COMPONENT, "Вы используете устаревшую версию компонента"},
        {IDS_CANNOT_CREATE_CONTROL, "Невозможно создать ActiveX компонент"},
        {IDS_DELETE_ERROR, "Ошибка удаления"},
        {IDS_RESOURCE_LOAD_ERROR, "Ошибка загрузки ресурса"},
        {IDS_RESOURCE_LOCK_ERROR, "Ошибка выделения места для HGlobal"},
        {IDS_FILE_CREATE_ERROR, "Ошибка создания файла"},
        {IDS_RESOURCE_ERROR, "Ошибка ресурса у файла"},
        {IDS_FILE_READ_ERROR, "Ошибка чтения файла"},
        {IDS_RESOURCE_UPDATE_ERROR, "Ошибка обновления ресурса"},
        {IDS_RESOURCE_SAVE_ERROR, "Ошибка сохранения ресурса"},
        {IDS_UNIT_CONNECTION_LOST, "Потеряна связь с юнитом"},
        {IDS_COMPILE_TO, "Скомпилировать в"},
        {IDS_EXECUTABLE_READY, "Подготовлен исполняемый модуль программы"},
        {IDS_START_PROGRAM, "Запустить программу"},
        {IDS_COMPILE_ERROR, "Ошибка создания исполняемого модуля. Попробуйте ещё раз."},
        {IDS_COMPONENT_COUNT, "Количество компонентов"},
        {IDS_LINK_COUNT, "соединительных линий"},
        {IDS_COMPONENT, "Компонент"},
        {IDS_SAVE_CHANGES, "Сохранить изменения в проекте"},
        {IDS_UNTITLED, "Без имени"},
        {IDS_PROJECT_OPEN_ERROR, "Ошибка открытия файла проекта"},
        {IDS_SAVE_TITLE, "Сохранение проекта"},
        {IDS_PROJECT_FILTER, "Файл проекта"},
        {IDS_OPEN_TITLE, "Открытие проекта"},
        {IDS_PROPERTY_NOT_SUPPORTED, "Свойство не поддерживается"},
        {IDS_IGNORED_COMPONENT, "не загружен, как компонент занесенный в список игнорируемых"},
        {IDS_NOT_LOADED, "не загружен из проекта"},
        {IDS_LOADING_LINKS, "Загрузка соединений"},
        {IDS_LOADING_COMPONENTS, "Загрузка компонентов"},
        {IDS_NEWER_VERSION, "Загружаемый проект имеет более новую версию"},
        {IDS_THAN, "чем"},
        {IDS_PAGE_CREATE_ERROR, "Ошибка создания страницы"},
        {IDS_COMPONENT_OUTDATED, "Компонент устарел"},
        {IDS_CANNOT_SAVE_PROJECT, "Невозможно сохранить проект"},
        {IDS_CANNOT_SAVE_FILE, "Невозможно сохранить файл проекта"},
        {IDS_PAGE, "Страница"},
        {IDS_PAGE_NAME_HELP, "Название страницы"},
        {IDS_PAGE_BACK_COLOR_HELP, "Цвет фона"},
        {IDS_PAGE_GRID_COLOR_HELP, "Цвет сетки"},
        {IDS_PAGE_GRID_HELP, "Отображать сетку"},
        {IDS_PAGE_START_HELP, "Отображать страницу при старте"},
        {IDS_GROUP_NAME_HELP, "Название группировки"},
        {IDS_GROUP_COLOR_HELP, "Цвет группировки"},
        {IDS_SECOND_COPY, "Нельзя запустить ещё одну копию проекта"},
        {IDS_DELETE_PAGE_QUESTION, "Вы действительно хотите удалить страницу из проекта?"},
        {IDS_NEW_COMPONENT, "Новый компонент"},
        {IDS_PROPERTY, "Свойство"},
        {IDS_PARAMETER_NAME, "Название параметра"},
        {IDS_ADD, "Добавить"},
        {IDS_DELETE_TAB_QUESTION, "Вы действительно хотите удалить последнюю вкладку?"},
        {IDS_DELETE_PARAMETER_QUESTION, "Вы действительно хотите удалить последний параметр?"},
        {IDS_RESOURCE_SIZE_ERROR, "Не могу прочитать размер ресурса"},
        {IDS_RESOURCE_FIND_ERROR, "Не могу загрузить ресурс"},
        {IDS_RESOURCE_ALLOC_ERROR, "Невозможно выделить место для HGlobal"},
        {IDS_LIBRARY_OPEN_ERROR, "Ошибка открытия библиотеки компонентов"},
        {IDS_XML_OPEN_ERROR, "Ошибка открытия XML"},
        {IDS_SERVER_LOST, "Пропала связь с Kuv-сервером"},
        {IDS_DUPLICATE_GUID, "повторяет GUID другого компонента страницы"},
        {IDS_NOT_A_NUMBER, "значение не является числом"},
        {IDS_CLASS_MISMATCH, "не загружен: класс CLSID зарегистрирован для другого ProgID"},
        {IDS_INVALID_GUID, "неверный GUID, чтение проекта прервано"},
        {IDS_BAD_HELP_TOPIC, "Недопустимое имя раздела справки"},
        {IDS_HELP_NOT_FOUND, "Раздел справки не найден"},
        {IDS_MODULE_NOT_REGISTERED, "Модуль компонентов не зарегистрирован"},
        {IDS_COMPILED_FOLDER_ERROR, "Нет личной папки для файла проекта"},
    };
    return t;
}

std::mutex g_mutex;
QString g_dictionary = QStringLiteral("KUVVIEW.exe");

} // namespace

QString HostString(int id) {
    auto it = table().find(id);
    return it == table().end() ? QString() : QString::fromUtf8(it->second);
}

void SetupTranslation(const QString& name) {
    kdSetLanguageSrc(QStringLiteral("ru-RU"));
    kdSetLanguageDst(QLocale::system().name().replace(u'_', u'-'));
    std::lock_guard lock(g_mutex);
    g_dictionary = name.isEmpty() ? QStringLiteral("KUVVIEW.exe") : name;
}

QString DictionaryName() {
    std::lock_guard lock(g_mutex);
    return g_dictionary;
}

QString TranslateText(const QString& text, const QString& section) {
    int length = 0;
    if (kdTranslate(text, section.isEmpty() ? DictionaryName() : section, nullptr, &length) != 2) return text;
    QString result;
    result.reserve(length);
    if (kdGetResultTranslate(&result, length) != 0) return text;
    int leading = 0;
    while (leading < text.size() && text[leading].isSpace()) ++leading;
    int trailing = 0;
    while (trailing < text.size() - leading && text[text.size() - 1 - trailing].isSpace()) ++trailing;
    return text.left(leading) + result + text.right(trailing);
}

QString LoadTranslatedString(int id) {
    const QString s = HostString(id);
    return s.isEmpty() ? s : TranslateText(s);
}

} // namespace kuv
