/*
 * Runs LibreOffice as a child process to turn a document into another format and hands the result
 * back as bytes. convertBytes puts its input into a work file and passes on to convertFile. That
 * checks the program and the input, takes a process-wide lock, starts the child and polls it until
 * it ends, is cancelled or runs out of time, then reads the file left in a temporary folder.
 * Failures return false, with the reason in the ConvertError if one was given.
 */
#include "OfficeConvert.h"

#include <kuv/oletime.h>
#include <kuv/process.h>
#include <kuv/savefile.h>
#include <kuv/settings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <mutex>
#include <unistd.h>

namespace kuv::office {

namespace {

constexpr const char* kKey = "Kuv\\Office";
// 512 MiB, that is 536870912 bytes; a result of exactly this size still passes.
constexpr qint64 kMaxResult = 512ll << 20;

std::mutex& conversionMutex() {
    static std::mutex m;
    return m;
}

// The profile folder of this process, kept for its life (LibreOffice builds it
// once) and removed when the process ends.
struct ProfileFolder {
    QString path = QDir::tempPath() + QStringLiteral("/kuv-office-%1-%2").arg(getuid()).arg(getpid());
    ProfileFolder() { QDir().mkpath(path); }
    ~ProfileFolder() { QDir(path).removeRecursively(); }
};
// The folder is made on the first call, which convertFile does while holding conversionMutex.
const QString& profileFolder() {
    static const ProfileFolder folder;
    return folder.path;
}

} // namespace

QString sofficeProgram() {
    return Settings::instance().readString(QString::fromLatin1(kKey), QStringLiteral("Soffice"),
                                           QStringLiteral("/usr/bin/soffice"));
}

bool officeInstalled() {
    const QFileInfo f(sofficeProgram());
    return f.isFile() && f.isExecutable();
}

bool convertFile(const QString& input, const QString& filter, const QString& extension, QByteArray* out,
                 ConvertError* error, const std::atomic<bool>* cancel) {
    // Each failure leaves through here, so out is not touched unless the conversion succeeds.
    auto fail = [&](ConvertResult r, const QString& text) {
        if (error) *error = {r, text};
        return false;
    };
    const QString program = sofficeProgram();
    if (!officeInstalled())
        return fail(ConvertResult::NotInstalled,
                    QStringLiteral("LibreOffice is not installed (no program '%1'): the document cannot be converted").arg(program));
    if (!QFileInfo(input).isFile()) return fail(ConvertResult::Failed, QStringLiteral("'%1' could not be found").arg(input));

    // The deadline is set only once the child runs, so waiting here for another conversion does
    // not use up the time limit.
    std::lock_guard lock(conversionMutex());
    // Declared after the lock and before the child: on return the child object goes first, then
    // the folder with its contents, then the lock.
    QTemporaryDir outDir(QDir::tempPath() + QStringLiteral("/kuv-convert-XXXXXX"));
    if (!outDir.isValid()) return fail(ConvertResult::Failed, QStringLiteral("no work folder for the conversion"));
    const QStringList argv{program,
                           QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileFolder()).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                           QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outDir.path(), input};
    QString why;
    ChildProcess child = ChildProcess::start(program, argv, outDir.path(), &why);
    if (!child.valid()) return fail(ConvertResult::Failed, QStringLiteral("LibreOffice did not start: %1").arg(why));
    const std::uint64_t timeout =
        Settings::instance().readDword(QString::fromLatin1(kKey), QStringLiteral("TimeoutMs"), 120000);
    const std::uint64_t deadline = tickCount64() + timeout;
    bool timedOut = false, cancelled = false;
    while (!child.waitForEnd(50)) {
        // Tested before the deadline, so when both are due the result is Cancelled. A child that
        // has already ended beats both.
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        if (tickCount64() >= deadline) {
            timedOut = true;
            break;
        }
    }
    int status = 0;
    if (timedOut || cancelled) {
        // Asks first and forces only after 2 seconds; the further wait lets the child end before
        // reap collects its status.
        child.terminate();
        if (!child.waitForEnd(2000)) child.kill();
        child.waitForEnd(5000);
        child.reap(&status);
        child.release();
        return fail(cancelled ? ConvertResult::Cancelled : ConvertResult::TimedOut,
                    cancelled ? QStringLiteral("the conversion of '%1' was cancelled").arg(input)
                              : QStringLiteral("LibreOffice did not convert '%1' within %2 ms").arg(input).arg(timeout));
    }
    child.reap(&status);
    // Only the last suffix is replaced: "report.v2.docx" with extension "pdf" is looked for as
    // "report.v2.pdf".
    const QString result = outDir.path() + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QLatin1Char('.') + extension;
    QFile f(result);
    // The file decides about success; the exit status only goes into the message.
    if (!f.exists() || f.size() == 0)
        return fail(ConvertResult::Failed, QStringLiteral("LibreOffice could not convert '%1' to %2 (exit status %3)")
                                               .arg(input, extension)
                                               .arg(status));
    if (f.size() > kMaxResult) return fail(ConvertResult::Failed, QStringLiteral("the converted '%1' is too large").arg(input));
    if (!f.open(QIODevice::ReadOnly)) return fail(ConvertResult::Failed, f.errorString());
    *out = f.readAll();
    if (error) *error = {};
    return true;
}

bool convertBytes(const QByteArray& in, const QString& inExtension, const QString& filter, const QString& extension,
                  QByteArray* out, ConvertError* error, const std::atomic<bool>* cancel) {
    // Fails before any work file is written; convertFile supplies the NotInstalled error.
    if (!officeInstalled()) return convertFile(QString(), filter, extension, out, error, cancel);
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/kuv-convert-in-XXXXXX"));
    const QString path = work.path() + QStringLiteral("/document.") + inExtension;
    QFile f(path);
    if (!work.isValid() || !f.open(QIODevice::WriteOnly) || f.write(in) != in.size()) {
        if (error) *error = {ConvertResult::Failed, QStringLiteral("no work file for the conversion")};
        return false;
    }
    // Closing flushes the buffered bytes, which the child process would otherwise not see.
    f.close();
    return convertFile(path, filter, extension, out, error, cancel);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("no path");
        return false;
    }
    QString why;
    // On success error is left as it was, while convertFile resets its own.
    if (!SaveFileBytes(path, bytes, &why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

} // namespace kuv::office
