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
        {IDS_SPLASH_NOTICE, "Программное обеспечение защищено законом об авторском праве."},
        {IDS_SPLASH_VERSION, "Версия"},
        {IDS_FRAME_TITLE, "SCADA-система KUVVIEW"},
        {IDS_SPLASH_PRODUCT, "SCADA-система KUVVIEW"},
        {IDS_SPLASH_COPYRIGHT, "Все права защищены."},
        {IDS_PASSWORD_CONFIRM_MISMATCH, "Подтверждение пароля введено неверно"},
        {IDS_PASSWORD_CURRENT_MISMATCH, "Текущий пароль не соответствует введенному"},
        // Captions of the frame's ribbon, panes and menus.
        {106, "Работа с проектом KUVVIEW"},
        {108, "Интерфейс оператора"},
        {110, "Запустить проект"},
        {111, "Рабочая среда"},
        {112, "Полноэкранный режим программы"},
        {113, "Режим работы"},
        {114, "Полноэкранный режим (постранично)"},
        {115, "Закрыть все окна"},
        {119, "Видимость полос прокрутки при запущенном проекте"},
        {120, "Автомасштаб"},
        {126, "Конфигурирование"},
        {IDS_PROJECT_PANE, "Компоненты в проекте"},
        {134, "Включить привязку  к сетке"},
        {135, "Список добавленных компонентов"},
        {IDS_WATCH_PANE, "Окно отладки"},
        {138, "Теги OPC"},
        {IDS_LIBRARY_PANE, "Перечень компонентов ВП"},
        {IDS_PROPERTIES_PANE, "Настраиваемые свойства"},
        {159, "Конфигурация проекта"},
        {260, "Файл"},
        {262, "&Новая страница"},
        {263, "&Открыть..."},
        {264, "&Сохранить"},
        {265, "Сохранить &Как..."},
        {271, "&Выход"},
        {272, "Недавно открытые документы"},
        {273, "В&ыйти из программы"},
        {274, "&Главная панель"},
        {275, "Копирование\\вставка"},
        {276, "&Вставить"},
        {278, "Копировать"},
        {279, "Выделить все"},
        {284, "Масштабирование"},
        {286, "Стили KUVVIEW 3.2"},
        {287, "Изменить стиль"},
        {288, "Выберите одну из тем оформления программы"},
        {289, "Строка состояния"},
        {290, "Отображение"},
        {476, "Объединить проекты"},
        {478, "Автосохранение параметров"},
        {479, "Как диалоговое окно"},
        {480, "На весь экран"},
        {481, "Выравнивание компонентов"},
        {482, "По левому краю"},
        {483, "По центру вертикально"},
        {484, "По правому краю"},
        {485, "По верхней кромке"},
        {486, "По центру горизонтально"},
        {487, "По нижней кромке"},
        {488, "По ширине"},
        {489, "По высоте"},
        {490, "Равнение по горизонтали"},
        {491, "Равнение по вертикали"},
        {492, "Протоколы обмена"},
        {493, "Конфигурация"},
        {494, "Сохранить текущую конфигурацию"},
        {495, "Проверка конфигурации"},
        {496, "Разрешить запуск более одного проекта"},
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
        {IDS_LIBRARY_ROOT, "Компоненты"},
        {IDS_COMPONENT, "Компонент"},
        {IDS_GROUP_ICON_ERROR, "Ошибка загрузки иконки группы компонентов"},
        {IDS_FILE_NOT_FOUND, "файл не найден"},
        {IDS_NOT_REGISTERED, "не зарегистрирован"},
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
        {IDS_LINEAR_SIZES, "Линейные размеры"},
        {IDS_UPPER_LEFT_CORNER, "Координата ЛВ угла"},
        {IDS_LOWER_LEFT_CORNER, "Координата ЛН угла"},
        {IDS_COMMON_PROPERTIES, "Общие свойства"},
        {IDS_MORE_COLORS, "Другие цвета..."},
        {IDS_OWN_PROPERTIES, "Частные свойства"},
        {IDS_PAGES, "Страницы"},
        {IDS_STOP_PROJECT, "Остановить проект"},
        {IDS_GROUP_COMMENT, "Групповой комментарий"},
        {IDS_MENU_COPY, "Копировать"},
        {IDS_MENU_PASTE, "Вставить"},
        {IDS_NEW_IDENTIFIER, "Введите новый идентификатор"},
        {IDS_HEAP_DUMP_DONE, "Дамп состояний динамически выделенной памяти SCADA компонент снят!"},
        {IDS_HEAP_DUMP_CAPTION, "Состояние динамически выделенной памяти SCADA компонент"},
        {IDS_PAGE_NAME_HELP, "Название страницы"},
        {IDS_PAGE_BACK_COLOR_HELP, "Цвет фона"},
        {IDS_PAGE_GRID_COLOR_HELP, "Цвет сетки"},
        {IDS_PAGE_GRID_HELP, "Отображать сетку"},
        {IDS_PAGE_START_HELP, "Отображать страницу при старте"},
        {IDS_GROUP_NAME_HELP, "Название группировки"},
        {IDS_GROUP_COLOR_HELP, "Цвет группировки"},
        {IDS_SECOND_COPY, "Нельзя запустить ещё одну копию проекта"},
        {IDS_DELETE_PAGE_QUESTION, "Вы действительно хотите удалить страницу из проекта?"},
        {IDS_WATCH_PROPERTIES, "Свойства"},
        {IDS_WATCH_CONTACTS, "Контакты"},
        {IDS_WATCH_VALUES, "Значения"},
        {IDS_WATCH_TYPES, "Типы"},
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
        {IDS_REGISTRATION_REFUSED, "событие 139 отклонено: пользователя регистрирует только Kuv.KuvDataBaseLogin.1"},
        {IDS_PROJECT_NOT_FOUND, "Файл проекта не найден"},
        {IDS_NEW_GUID, "новый GUID"},
        {IDS_NO_GUID, "не имеет GUID"},
        {IDS_PAGE_COMPONENTS_GO, "Вместе со страницей будут удалены компоненты"},
        {IDS_SECRET_NOT_OPENED,
         "пароль, сохранённый в проекте, не открывается ключом этого пользователя и не действует: введите его заново "
         "или перенесите ключ с компьютера, где проект сохранён"},
        {IDS_LINE, "строка"},
        {IDS_ELEMENT, "элемент"},
        {IDS_COMPONENTS_NOT_READ, "не прочитано компонентов"},
        {IDS_LINKS_NOT_READ, "соединений"},
        {IDS_OF, "из"},
        {IDS_SAVED_UNDER_NEW_NAME, "файл не будет перезаписан прочитанной частью, проект сохраняется только под новым именем"},
        {IDS_READING_STOPPED, "чтение прервано: окно закрывается или программа завершается"},
        {IDS_NUMBER_CHANGED, "число вне допустимых значений, взято ближайшее"},
        {IDS_NUMBER_REFUSED, "значение не определено (NaN) и не применено"},
        {IDS_BAD_CONTACT, "номер контакта вне допустимых значений, соединение не загружено"},
        {IDS_LINK, "Соединение"},
        {IDS_NOT_A_PROJECT, "файл не является проектом"},
        {IDS_CONFIGURATION_RECORDS_REFUSED, "Конфигурация проекта: не загружены элементы, не являющиеся её записями"},
        {IDS_ATTRIBUTE, "атрибут"},
        {IDS_ATTRIBUTE_MATCHES_NOTHING, "не соответствует ни одному свойству компонента и не загружен из проекта"},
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
