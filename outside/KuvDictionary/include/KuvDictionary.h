#pragma once
// The translation dictionary: texts looked up by section (a module's
// "<name>.ocx", the program's "KUVVIEW.exe") from the source language to the
// target one. What has no entry stays as written (callers show the text itself).
//
// Dictionary files: "<target>.dic" and then "<primary language>.dic" (for
// "en-US": "en-US.dic", then "en.dic"; names compared case-insensitively, '_'
// and '-' alike), searched in the folder of the setting "Kuv\KuvView\Dictionary"
// value "Folder", in $XDG_DATA_HOME/kuvview/dictionaries and in
// <each of $XDG_DATA_DIRS>/kuvview/dictionaries, the first found entry winning.
// They are read on the first lookup for a pair of languages and kept until
// kdReloadDictionaries. Format: UTF-8 text (a BOM is skipped), one item a line:
//   # comment                 (also empty lines)
//   @source ru                the source language of the entries below (default "ru")
//   [KuvSum.ocx]              a section; "[*]" (and what comes before the first
//                             section) holds entries for every section
//   Сумма<TAB>Sum             source text, a tab, its translation
// In both texts "\t", "\n", "\r" and "\\" stand for a tab, a line feed, a
// carriage return and a backslash; a backslash before any other character
// keeps that character (so "\[" and "\#" start an entry with '[' or '#').
// A line without a tab is skipped and reported on stderr. Sources are matched
// without their leading and trailing white space; sections case-insensitively.
// Files are used only when the source and target languages differ.
#include <kuv/types.h>

#include <QString>
#include <QStringList>

// Languages as locale names ("ru-RU", "en-US"); 0 on success.
KUV_API int kdSetLanguageSrc(const QString& locale);
KUV_API int kdSetLanguageDst(const QString& locale);
KUV_API QString kdLanguageSrc();
KUV_API QString kdLanguageDst();

// Looks text up in section. Answers 2 with the length of the translation in
// *length when there is one (the result is kept for the calling thread, and
// written to *buffer when a buffer is given), 1 when there is none.
KUV_API int kdTranslate(const QString& text, const QString& section, QString* buffer, int* length);
// Copies the calling thread's last result into *out; 0 on success, 1 when there
// is no result or length is smaller than it.
KUV_API int kdGetResultTranslate(QString* out, int length);
// The two calls in one: leading and trailing white space of text kept around
// the translation of its core; the text itself when there is none.
KUV_API QString kdTranslateText(const QString& text, const QString& section);

// Adds an entry at run time, for every target language (the 4-argument form
// for one target: a locale, or a language for all its locales); run-time
// entries come before the files.
KUV_API void kdAddTranslation(const QString& section, const QString& source, const QString& target);
KUV_API void kdAddTranslation(const QString& language, const QString& section, const QString& source,
                              const QString& target);
// Forgets the run-time entries.
KUV_API void kdClearTranslations();
// Reads the dictionary files again on the next lookup.
KUV_API void kdReloadDictionaries();
// A number that changes with every change of languages or entries (and every
// kdReloadDictionaries): an answer kept by a caller holds while it stays the same.
KUV_API unsigned kdGeneration();
// The folders searched for dictionary files, in order.
KUV_API QStringList kdDictionaryFolders();
