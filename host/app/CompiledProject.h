#pragma once
// A compiled project: a copy of the main program's executable with the project
// file appended as a payload, followed by a 16-byte trailer (the marker
// "KUVPRJ01" and the payload length, 64-bit little-endian). The program finds
// the payload in its own file at start; a payload of fewer than 16 bytes
// counts as none.
#include <QByteArray>
#include <QString>

namespace kuv::compiled {

constexpr char kMarker[] = "KUVPRJ01";
constexpr int kTrailerSize = 16;
constexpr qint64 kMinimumPayload = 16;

// The payload an executable carries; empty when it carries none (or fewer than 16 bytes).
QByteArray ReadPayload(const QString& executable);
// The executable's bytes without a payload; false when it cannot be read.
bool ReadProgramImage(const QString& executable, QByteArray* image);
// The program image followed by the project and the trailer.
QByteArray AppendPayload(const QByteArray& image, const QByteArray& project);

// The executable of a project: the project's folder, its file name in lower
// case with ".kvx" (any case) replaced by ".exe", or ".exe" appended.
QString TargetPath(const QString& projectPath);
// An executable's file name without a trailing ".exe" (any case), in lower case.
QString BaseName(const QString& fileName);
// The main program's own file names ("kuvview", "KuvView.exe"): such a file
// never takes the single-copy lock.
bool IsMainProgramName(const QString& fileName);

// The per-user folder of extracted projects and instance locks: the runtime
// folder's "kuvview", else the cache folder's "kuvview/run"; created owner
// only, refused when it is a link or another user's. Empty on failure.
QString PrivateFolder(QString* error = nullptr);

// Writes project to folder/fileName: an existing file is deleted first, the new
// one is created exclusively (no link followed) with owner-only rights. The
// file's path, or empty with *error set (the translated message to show).
QString ExtractEmbeddedProject(const QString& folder, const QString& fileName, const QByteArray& project,
                               QString* error);

// Compiles a project: program image of programPath + the project file, written
// to the target beside the project under a temporary name and renamed over the
// target only when complete (an old target survives a failure). The target's
// path, or empty with *error set (the translated message to show).
QString CompileProject(const QString& programPath, const QString& projectPath, QString* error);

// A file that comes with the program, put into folder for a compiled copy there:
// written under a temporary name and renamed (a file with the same bytes stays as
// it is). False with *error set (the translated message) when it cannot be written.
bool CopyBeside(const QString& source, const QString& folder, QString* error);

// The single-copy rule of a compiled project: an exclusive lock on a file
// named after the executable in the private folder, held until the process ends.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // False when another process holds the lock of this name.
    bool acquire(const QString& executableFileName);
    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

} // namespace kuv::compiled
