#pragma once
// The translation dictionary: texts looked up by section (a module's
// "<name>.ocx", the program's own) from the source language to the target one.
#include <kuv/types.h>

#include <QString>

// Languages as locale names ("ru-RU", "en-US"); 0 on success.
KUV_API int kdSetLanguageSrc(const QString& locale);
KUV_API int kdSetLanguageDst(const QString& locale);
KUV_API QString kdLanguageSrc();
KUV_API QString kdLanguageDst();

// Looks text up in section. Answers 2 with the length of the translation in
// *length when there is one (the result is kept for the calling thread), 1 when
// there is none. The buffer argument is not written.
KUV_API int kdTranslate(const QString& text, const QString& section, QString* buffer, int* length);
// Copies the calling thread's last result into *out; 0 on success, 1 when there
// is no result or length is smaller than it.
KUV_API int kdGetResultTranslate(QString* out, int length);

// Adds an entry at run time (the loaded dictionary files add theirs the same way).
KUV_API void kdAddTranslation(const QString& section, const QString& source, const QString& target);
KUV_API void kdClearTranslations();
