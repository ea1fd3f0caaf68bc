#pragma once
// The host's string table and its translation through the dictionary.
#include <QString>

namespace kuv {

// Ids of the host's own texts.
enum HostStringId : int {
    IDS_STATUS_READY = 123,
    IDS_GROUP = 451,
    IDS_DELETE = 461,
    IDS_ATTENTION = 462,
    IDS_OUTDATED_COMPONENT = 463,
    IDS_CANNOT_CREATE_CONTROL = 464,
    IDS_COMPONENT = 504,
    IDS_SAVE_CHANGES = 510,
    IDS_UNTITLED = 511,
    IDS_PROJECT_OPEN_ERROR = 512,
    IDS_SAVE_TITLE = 517,
    IDS_PROJECT_FILTER = 518,
    IDS_OPEN_TITLE = 519,
    IDS_PROPERTY_NOT_SUPPORTED = 520,
    IDS_IGNORED_COMPONENT = 521,
    IDS_NOT_LOADED = 522,
    IDS_LOADING_LINKS = 523,
    IDS_LOADING_COMPONENTS = 524,
    IDS_NEWER_VERSION = 525,
    IDS_THAN = 526,
    IDS_PAGE_CREATE_ERROR = 527,
    IDS_COMPONENT_OUTDATED = 528,
    IDS_CANNOT_SAVE_PROJECT = 529,
    IDS_CANNOT_SAVE_FILE = 530,
    IDS_PAGE = 531,
    IDS_PAGE_NAME_HELP = 537,
    IDS_PAGE_BACK_COLOR_HELP = 538,
    IDS_PAGE_GRID_COLOR_HELP = 539,
    IDS_PAGE_GRID_HELP = 540,
    IDS_PAGE_START_HELP = 541,
    IDS_GROUP_NAME_HELP = 542,
    IDS_GROUP_COLOR_HELP = 543,
    IDS_NEW_COMPONENT = 552,
    IDS_PROPERTY = 553,
    IDS_PARAMETER_NAME = 554,
    IDS_ADD = 555,
    IDS_DELETE_TAB_QUESTION = 556,
    IDS_DELETE_PARAMETER_QUESTION = 557,
    IDS_LIBRARY_OPEN_ERROR = 592,
    IDS_XML_OPEN_ERROR = 593,
    IDS_SERVER_LOST = 597,
    // Texts of this build's own checks.
    IDS_DUPLICATE_GUID = 9001,
    IDS_NOT_A_NUMBER = 9002,
    IDS_CLASS_MISMATCH = 9003,
    IDS_INVALID_GUID = 9004,
};

// The text of a string-table id, untranslated; empty when the id has none.
QString HostString(int id);

// Source language "ru-RU", target the user's locale; the dictionary section
// of the host's texts is name, or "KUVVIEW.exe" when name is empty.
void SetupTranslation(const QString& name = {});
QString DictionaryName();

// The translation of text in section (empty: the host's dictionary), keeping
// the text's leading and trailing white space; the text itself when there is none.
QString TranslateText(const QString& text, const QString& section = {});

// HostString(id) translated; empty when the id has no string.
QString LoadTranslatedString(int id);

} // namespace kuv
