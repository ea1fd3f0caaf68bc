#pragma once
// Whole-file replacement: the file holds the new bytes, or stays as it was.
#include <kuv/types.h>
#include <QByteArray>
#include <QString>

namespace kuv {

// Writes bytes to a temporary file beside path and renames it over path. The
// write is unbuffered, so a full disk fails the write itself (a buffered one
// loses the bytes at commit and still reports success over an empty file).
// On failure path is untouched and why (when given) holds the reason.
KUV_API bool SaveFileBytes(const QString& path, const QByteArray& bytes, QString* why = nullptr);

} // namespace kuv
