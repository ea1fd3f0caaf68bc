#pragma once
// The file library: whole-file text and binary helpers and simple streams.
//
// Paths are Windows text ("C:\KuvLab\x.txt", "..\x", mapped by kuv::toPosix) or
// POSIX paths. Every function returns 0 on success (kfFileExistsW: 1 or 0);
// failures are the negative KF_E_* codes below.
//
// Text encoding:
//   - writing: UTF-8; a file the library creates (or finds empty) starts with
//     the UTF-8 byte-order mark EF BB BF. kfAddTextToFileW appends in the
//     encoding the file's mark names (UTF-16LE or UTF-16BE), else in UTF-8.
//   - reading: a UTF-8 mark means UTF-8, FF FE UTF-16LE, FE FF UTF-16BE (the mark
//     is not part of the text); without a mark, a file holding NUL bytes is
//     UTF-16 (LE or BE by where the NULs stand), valid UTF-8 is UTF-8, and so is
//     UTF-8 with some bad bytes (they read as U+FFFD); anything else (no more
//     UTF-8 sequences than bytes that start none) is the ANSI code page (CP1251
//     by default).
//   - the text is returned as stored: line ends are not converted (streams
//     opened in text mode read "\r\n" as "\n" and write "\n").
// Text written by kfWriteFileTextW or kfAddTextToFileW reads back unchanged.
#include <kuv/types.h>

#include <QByteArray>
#include <QString>

#include <cstddef>

enum : int {
    KF_OK = 0,
    KF_EOF = 1,                 // kfReadFromFileW / kfReadFromFile: nothing left to read
    KF_E_NOT_FOUND = -2,        // the file or a folder of its path does not exist
    KF_E_IO = -5,               // reading or writing failed
    KF_E_ACCESS = -13,          // not allowed
    KF_E_EXISTS = -17,          // exclusive creation of an existing file
    KF_E_NOT_DIR = -20,         // a part of the path is a file
    KF_E_IS_DIR = -21,          // the path names a folder
    KF_E_ARGUMENT = -22,        // empty or unmappable path, null buffer, unknown mode
    KF_E_TOO_BIG = -27,         // larger than the caller's type can hold
};

// 1 when path names an existing file (not a folder), else 0.
KUV_API int kfFileExistsW(const QString& path);
// Creates every missing folder on the way to the file `path` names (a path
// ending in a separator names a folder, which is created too). 0 when the
// folder exists afterwards; an empty path is KF_E_ARGUMENT.
KUV_API int kfCreatePath(const QString& path);
// The file's size in bytes (KF_E_TOO_BIG for more than 4 GiB in the 32-bit form).
KUV_API int kfGetFileSizeInBytes(const QString& path, std::uint32_t* size);
KUV_API int kfGetFileSizeInBytes(const QString& path, std::uint64_t* size);

// The file's text decoded as above: at most `capacity` characters and a
// terminating zero, so the buffer holds capacity + 1 characters (callers pass
// the size in bytes, which is never less than the characters it decodes to).
// A pair of surrogates is never cut in two.
KUV_API int kfReadFileTextW(const QString& path, QChar* buffer, std::size_t capacity);
inline int kfReadFileTextW(const QString& path, char16_t* buffer, std::size_t capacity) {
    return kfReadFileTextW(path, reinterpret_cast<QChar*>(buffer), capacity);
}
KUV_API int kfReadFileTextW(const QString& path, QString* text);
// The file's bytes unchanged: at most `capacity` bytes and a zero (capacity + 1 bytes).
KUV_API int kfReadFileTextA(const QString& path, char* buffer, std::size_t capacity);
// The first `count` bytes of the file (KF_E_IO when the file is shorter).
KUV_API int kfReadFileBinary(const QString& path, void* buffer, std::size_t count);
KUV_API int kfReadFileBinary(const QString& path, QByteArray* bytes);

// Creates or replaces the file with the text (UTF-8 with its mark). The old
// file stays whole until the new one is complete. The folder must exist.
KUV_API int kfWriteFileTextW(const QString& path, const QString& text);
KUV_API int kfWriteFileBinary(const QString& path, const void* data, std::size_t count);
KUV_API int kfWriteFileBinary(const QString& path, const QByteArray& bytes);
// Appends the text; a missing file is created (the folder must exist).
KUV_API int kfAddTextToFileW(const QString& path, const QString& text);

// Streams. Modes as fopen: "r", "w", "a", with "+" (binary only), "b" or "t",
// "x" (create only), and ", ccs=UTF-8", ", ccs=UTF-16LE" or ", ccs=UNICODE"
// for the text encoding. Text modes read by the rules above; they write UTF-8
// unless UTF-16LE is asked for, and with a ccs the mark when the file is new or
// empty (appending follows the mark the file has).
struct KfFile;
KUV_API int kfOpenFile(const QString& path, const QString& mode, KfFile** stream);
// Reads up to count characters; *read (when given) gets how many. 0 when at
// least one was read, KF_EOF at the end; a zero follows them when room is left.
KUV_API int kfReadFromFileW(KfFile* stream, QChar* buffer, std::size_t count, std::size_t* read = nullptr);
inline int kfReadFromFileW(KfFile* stream, char16_t* buffer, std::size_t count, std::size_t* read = nullptr) {
    return kfReadFromFileW(stream, reinterpret_cast<QChar*>(buffer), count, read);
}
KUV_API int kfWriteIntoFileW(KfFile* stream, const QString& text);
// Bytes of a binary stream.
KUV_API int kfReadFromFile(KfFile* stream, void* buffer, std::size_t count, std::size_t* read = nullptr);
KUV_API int kfWriteIntoFile(KfFile* stream, const void* data, std::size_t count);
// Flushes and closes; the stream is gone afterwards (also on failure).
KUV_API int kfCloseFile(KfFile* stream);

// The reading rules on bytes already in memory.
KUV_API QString kfDecodeText(const QByteArray& bytes);
