#pragma once
// The host's string table and its translation through the dictionary.
#include <QString>

namespace kuv {

// Ids of the host's own texts.
enum HostStringId : int {
    IDS_SPLASH_NOTICE = 127,
    IDS_SPLASH_VERSION = 131,
    IDS_PROJECT_PANE = 133,
    IDS_WATCH_PANE = 136,
    IDS_FRAME_TITLE = 141,
    IDS_LIBRARY_PANE = 156,
    IDS_PROPERTIES_PANE = 158,
    IDS_SPLASH_PRODUCT = 186,
    IDS_SPLASH_COPYRIGHT = 187,
    IDS_STATUS_READY = 123,
    IDS_WATCH_PROPERTIES = 405,
    IDS_GROUP = 451,
    IDS_DELETE = 461,
    IDS_ATTENTION = 462,
    IDS_OUTDATED_COMPONENT = 463,
    IDS_CANNOT_CREATE_CONTROL = 464,
    IDS_DELETE_ERROR = 466,
    IDS_RESOURCE_LOAD_ERROR = 468,
    IDS_RESOURCE_LOCK_ERROR = 469,
    IDS_FILE_CREATE_ERROR = 470,
    IDS_RESOURCE_ERROR = 471,
    IDS_FILE_READ_ERROR = 472,
    IDS_RESOURCE_UPDATE_ERROR = 473,
    IDS_RESOURCE_SAVE_ERROR = 474,
    IDS_UNIT_CONNECTION_LOST = 475,
    IDS_COMPILE_TO = 477,
    IDS_EXECUTABLE_READY = 498,
    IDS_START_PROGRAM = 499,
    IDS_COMPILE_ERROR = 500,
    IDS_COMPONENT_COUNT = 501,
    IDS_LINK_COUNT = 502,
    IDS_LIBRARY_ROOT = 503,
    IDS_COMPONENT = 504,
    IDS_GROUP_ICON_ERROR = 505,
    IDS_FILE_NOT_FOUND = 508,
    IDS_NOT_REGISTERED = 509,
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
    IDS_LINEAR_SIZES = 534,
    IDS_UPPER_LEFT_CORNER = 535,
    IDS_LOWER_LEFT_CORNER = 536,
    IDS_PAGE_NAME_HELP = 537,
    IDS_PAGE_BACK_COLOR_HELP = 538,
    IDS_PAGE_GRID_COLOR_HELP = 539,
    IDS_PAGE_GRID_HELP = 540,
    IDS_PAGE_START_HELP = 541,
    IDS_GROUP_NAME_HELP = 542,
    IDS_GROUP_COLOR_HELP = 543,
    IDS_WATCH_CONTACTS = 544,
    IDS_WATCH_VALUES = 545,
    IDS_WATCH_TYPES = 546,
    IDS_SECOND_COPY = 547,
    IDS_PASSWORD_CONFIRM_MISMATCH = 549,
    IDS_PASSWORD_CURRENT_MISMATCH = 550,
    IDS_DELETE_PAGE_QUESTION = 551,
    IDS_NEW_COMPONENT = 552,
    IDS_PROPERTY = 553,
    IDS_PARAMETER_NAME = 554,
    IDS_ADD = 555,
    IDS_DELETE_TAB_QUESTION = 556,
    IDS_DELETE_PARAMETER_QUESTION = 557,
    IDS_RESOURCE_SIZE_ERROR = 589,
    IDS_RESOURCE_FIND_ERROR = 590,
    IDS_RESOURCE_ALLOC_ERROR = 591,
    IDS_LIBRARY_OPEN_ERROR = 592,
    IDS_XML_OPEN_ERROR = 593,
    IDS_SERVER_LOST = 597,
    IDS_PAGES = 101,
    IDS_COMMON_PROPERTIES = 103,
    IDS_MORE_COLORS = 104,
    IDS_OWN_PROPERTIES = 117,
    IDS_STOP_PROJECT = 447,
    IDS_GROUP_COMMENT = 448,
    IDS_MENU_COPY = 449,
    IDS_MENU_PASTE = 450,
    IDS_NEW_IDENTIFIER = 594,
    IDS_HEAP_DUMP_DONE = 598,
    IDS_HEAP_DUMP_CAPTION = 599,
    // Texts of this build's own checks.
    IDS_DUPLICATE_GUID = 9001,
    IDS_NOT_A_NUMBER = 9002,
    IDS_CLASS_MISMATCH = 9003,
    IDS_INVALID_GUID = 9004,
    IDS_BAD_HELP_TOPIC = 9005,
    IDS_HELP_NOT_FOUND = 9006,
    IDS_MODULE_NOT_REGISTERED = 9007,
    IDS_COMPILED_FOLDER_ERROR = 9008,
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
