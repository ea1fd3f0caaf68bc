/*
 * Builds and unpacks stand-alone copies of the program that carry a project behind their own
 * bytes. When compiling, CompileProject strips any payload from the running program with
 * ReadProgramImage, joins the parts with AppendPayload and saves the result. At start, ReadPayload
 * returns the project bytes, and ExtractEmbeddedProject turns such bytes into a file in a folder
 * the caller names. Both readers rely on readTrailer, so the trailer layout there must match
 * AppendPayload. PrivateFolder supplies the directory in which InstanceLock keeps its lock files.
 * Failures come back as an empty value or false, with a translated message where the caller passes
 * an error string.
 */
#include "CompiledProject.h"

#include <kuv/savefile.h>

#include <hostcore/HostStrings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kuv::compiled {

namespace {

// payloadLength means something only when valid is true; readTrailer sets both together after its
// last check.
struct Trailer {
    bool valid = false;
    qint64 payloadLength = 0;
};

// Moves the file position, so callers must seek before they read anything else.
Trailer readTrailer(QFile& f) {
    Trailer t;
    const qint64 size = f.size();
    if (size < kTrailerSize || !f.seek(size - kTrailerSize)) return t;
    const QByteArray bytes = f.read(kTrailerSize);
    if (bytes.size() != kTrailerSize || std::memcmp(bytes.constData(), kMarker, 8) != 0) return t;
    // Little-endian, lowest byte first: bytes 2C 01 and six zeros give 0x2C + (0x01 << 8) = 300.
    // The quint8 cast keeps a byte above 0x7F from being sign-extended over the higher bits.
    quint64 length = 0;
    for (int i = 0; i < 8; ++i) length |= quint64(quint8(bytes[8 + i])) << (8 * i);
    // Compared unsigned, so a huge length cannot turn negative. It also keeps the payload's start
    // offset at 0 or more: a file of 1016 bytes allows at most 1000.
    if (length > quint64(size - kTrailerSize)) return t;
    t.valid = true;
    t.payloadLength = qint64(length);
    return t;
}

QString withPath(int id, const QString& path) { return LoadTranslatedString(id) + QStringLiteral(": ") + path; }

} // namespace

QByteArray ReadPayload(const QString& executable) {
    QFile f(executable);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const Trailer t = readTrailer(f);
    if (!t.valid || t.payloadLength < kMinimumPayload) return {};
    // With a file of 1316 bytes and a payload of 300, the payload starts at 1316 - 16 - 300 =
    // 1000.
    if (!f.seek(f.size() - kTrailerSize - t.payloadLength)) return {};
    QByteArray payload = f.read(t.payloadLength);
    return payload.size() == t.payloadLength ? payload : QByteArray();
}

bool ReadProgramImage(const QString& executable, QByteArray* image) {
    QFile f(executable);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const Trailer t = readTrailer(f);
    // Leaving out an existing payload keeps projects from piling up when a compiled copy is itself
    // used to compile. This holds for payloads below kMinimumPayload too.
    const qint64 length = t.valid ? f.size() - kTrailerSize - t.payloadLength : f.size();
    if (!f.seek(0)) return false;
    *image = f.read(length);
    return image->size() == length && length > 0;
}

QByteArray AppendPayload(const QByteArray& image, const QByteArray& project) {
    QByteArray out = image;
    out += project;
    // The explicit 8 leaves out the terminating null of kMarker, which would shift the length
    // field.
    out.append(kMarker, 8);
    const quint64 length = quint64(project.size());
    for (int i = 0; i < 8; ++i) out.append(char((length >> (8 * i)) & 0xFF));
    return out;
}

QString TargetPath(const QString& projectPath) {
    const QFileInfo info(projectPath);
    QString name = info.fileName().toLower();
    // The name is already in lower case, so this matches any spelling: "Demo.KVX" becomes
    // "demo.exe", while "demo.txt" becomes "demo.txt.exe".
    if (name.endsWith(QLatin1String(".kvx"))) name.chop(4);
    name += QLatin1String(".exe");
    return QDir(info.path()).filePath(name);
}

QString BaseName(const QString& fileName) {
    QString name = QFileInfo(fileName).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
    return name.toLower();
}

bool IsMainProgramName(const QString& fileName) {
    return fileName == QLatin1String("kuvview") || fileName == QLatin1String("KuvView.exe");
}

QString PrivateFolder(QString* error) {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString dir;
    // A relative path is ignored here and for the cache folder, since it would depend on the
    // current directory.
    if (!base.isEmpty() && QDir::isAbsolutePath(base)) {
        dir = base + QStringLiteral("/kuvview");
    } else {
        base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
        dir = base + QStringLiteral("/kuvview/run");
    }
    QDir().mkpath(dir);
    struct stat st {};
    const QByteArray local = QFile::encodeName(dir);
    // lstat looks at the link itself, so a link to a directory fails S_ISDIR. A folder that mkpath
    // could not create is caught here as well.
    if (::lstat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (error) *error = withPath(IDS_COMPILED_FOLDER_ERROR, dir);
        return {};
    }
    // mkpath creates the folder with rights that depend on the umask, so they are narrowed to the
    // owner here.
    if ((st.st_mode & 0777) != 0700) ::chmod(local.constData(), 0700);
    return dir;
}

QString ExtractEmbeddedProject(const QString& folder, const QString& fileName, const QByteArray& project,
                               QString* error) {
    const QString path = QDir(folder).filePath(fileName);
    const QByteArray local = QFile::encodeName(path);
    QString deleteError;
    struct stat st {};
    // A missing file is no error. A failed delete is only remembered, to be shown ahead of the
    // create error that follows from it.
    if (::lstat(local.constData(), &st) == 0 && ::unlink(local.constData()) != 0)
        deleteError = withPath(IDS_DELETE_ERROR, path);
    if (project.isEmpty()) {
        if (error) *error = LoadTranslatedString(IDS_RESOURCE_SIZE_ERROR);
        return {};
    }
    // O_EXCL makes the open fail if anything has appeared under this name since the delete.
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    qint64 written = 0;
    while (ok && written < project.size()) {
        const ssize_t n = ::write(fd, project.constData() + written, std::size_t(project.size() - written));
        // A signal interrupted the call before any byte was written, so the same range is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else written += n;
    }
    // close can still report a write error, so its result counts too.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) {
        // Removes the partial file, but only when this call created it.
        if (fd >= 0) ::unlink(local.constData());
        if (error) *error = (deleteError.isEmpty() ? QString() : deleteError + QLatin1Char('\n')) +
                            withPath(IDS_FILE_CREATE_ERROR, path);
        return {};
    }
    if (error) *error = deleteError;
    return path;
}

QString CompileProject(const QString& programPath, const QString& projectPath, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return QString();
    };
    QByteArray image;
    if (!ReadProgramImage(programPath, &image)) return fail(withPath(IDS_RESOURCE_ERROR, programPath));
    QFile project(projectPath);
    if (!project.open(QIODevice::ReadOnly)) {
        // Saved at once, because loading the translated text may change errno.
        const int code = errno;
        return fail(LoadTranslatedString(IDS_FILE_READ_ERROR) + QLatin1Char(' ') + projectPath +
                    QStringLiteral("\nError number %1").arg(code));
    }
    const QByteArray bytes = project.readAll();
    if (bytes.isEmpty()) return fail(LoadTranslatedString(IDS_FILE_READ_ERROR) + QLatin1Char(' ') + projectPath);

    const QString target = TargetPath(projectPath);
    if (!SaveFileBytes(target, AppendPayload(image, bytes))) return fail(withPath(IDS_RESOURCE_UPDATE_ERROR, target));
    // The saved file need not be executable, so it takes the program's rights plus read, write and
    // execute for the owner.
    QFile::setPermissions(target, QFile::permissions(programPath) | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    if (error) error->clear();
    return target;
}

bool CopyBeside(const QString& source, const QString& folder, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = withPath(IDS_FILE_READ_ERROR, source);
        return false;
    }
    const QByteArray bytes = in.readAll();
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    // The source already lies in the folder. A target that does not exist has an empty canonical
    // path and so never matches.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(source).canonicalFilePath()) return true;
    QFile old(target);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) return true;
    if (!SaveFileBytes(target, bytes)) {
        if (error) *error = withPath(IDS_FILE_CREATE_ERROR, target);
        return false;
    }
    return true;
}

InstanceLock::~InstanceLock() { release(); }

// Drops a lock this object already holds before trying for the new one, so a failed call leaves it
// holding none.
bool InstanceLock::acquire(const QString& executableFileName) {
    release();
    const QString folder = PrivateFolder();
    if (folder.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(executableFileName + QStringLiteral(".lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // LOCK_NB returns at once instead of waiting for the other holder. The lock belongs to the
    // open descriptor, so the system drops it when the process ends, even after a crash.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

// Can be called repeatedly: m_fd is -1 when nothing is held. The lock file itself stays in the
// folder.
void InstanceLock::release() {
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace kuv::compiled
